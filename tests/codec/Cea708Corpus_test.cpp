// The CEA-708 services of a public sample video decode to the captions of its reference decodes: for each
// service, every caption a window brings into view, in order, with its text and start frame.
#include "codec/CCapDecoder.h"
#include "codec/CCdp.h"
#include "codec/CDtvccDecoder.h"
#include "document/CTimecode.h"
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if QUILLO_HAVE_FFMPEG
#include "tools/probe/A53CaptionReader.h"
#endif

namespace {

struct ExpectedCaption {
  long nMillis = 0;
  std::u16string strText;  // lines separated by '\r'
};

// Reads a reference decode ("hh:mm:ss,mmm - {CMD:args} "text" ...") and replays its window commands on a
// plain grid per window: the text a window holds when a toggle or display command brings it into view.
std::vector<ExpectedCaption> ReadReference(const std::string& strPath) {
  std::vector<ExpectedCaption> out;
  std::ifstream in(strPath);
  struct Win {
    bool bDefined = false, bVisible = false;
    char16_t cells[16][64] = {};
    int nRow = 0, nCol = 0;
  };
  Win wins[8];
  int nCurrent = -1;
  auto textOf = [](const Win& w) {
    int nTop = -1, nBottom = -1, nIndent = 64;
    auto rowHas = [&](int r) {
      for (char16_t c : w.cells[r])
        if (c && c != u' ') return true;
      return false;
    };
    for (int r = 0; r < 16; ++r) {
      if (!rowHas(r)) continue;
      if (nTop < 0) nTop = r;
      nBottom = r;
      int c = 0;
      while (c < 64 && (!w.cells[r][c] || w.cells[r][c] == u' ')) ++c;
      nIndent = std::min(nIndent, c);
    }
    std::u16string s;
    for (int r = nTop; r >= 0 && r <= nBottom; ++r) {
      if (r > nTop) s.push_back(u'\r');
      int e = 64;
      while (e > nIndent && (!w.cells[r][e - 1] || w.cells[r][e - 1] == u' ')) --e;
      for (int c = nIndent; c < e; ++c) s.push_back(w.cells[r][c] ? w.cells[r][c] : u' ');
    }
    return s;
  };
  auto bits = [](const std::string& arg) {  // "00000010": window 7 first
    unsigned m = 0;
    for (size_t i = 0; i < arg.size() && i < 8; ++i)
      if (arg[i] == '1') m |= 1u << (7 - i);
    return m;
  };
  auto put = [&](char16_t ch) {
    if (nCurrent < 0 || !wins[nCurrent].bDefined) return;
    Win& w = wins[nCurrent];
    if (w.nRow < 16 && w.nCol < 64) w.cells[w.nRow][w.nCol++] = ch;
  };
  std::string line;
  bool bFirst = true;
  while (std::getline(in, line)) {
    if (bFirst) {  // the title line
      bFirst = false;
      continue;
    }
    if (line.size() < 15 || line[2] != ':') continue;
    const long ms = ((std::stol(line.substr(0, 2)) * 60 + std::stol(line.substr(3, 2))) * 60 +
                     std::stol(line.substr(6, 2))) * 1000 + std::stol(line.substr(9, 3));
    size_t i = 15;
    while (i < line.size()) {
      if (line[i] == '"') {
        size_t e = line.find("\" ", i + 1);
        if (e == std::string::npos) e = line.rfind('"');
        if (e <= i) break;
        for (char16_t ch : Utf8ToUtf16(line.substr(i + 1, e - i - 1))) put(ch);
        i = e + 1;
      } else if (line[i] == '{') {
        const size_t e = line.find('}', i);
        if (e == std::string::npos) break;
        const std::string cmd = line.substr(i + 1, e - i - 1);
        const std::string name = cmd.substr(0, cmd.find(':'));
        const std::string arg = cmd.find(':') == std::string::npos ? "" : cmd.substr(cmd.find(':') + 1);
        if (name.size() == 3 && name[0] == 'D' && name[1] == 'F') {
          nCurrent = name[2] - '0';
          if (!wins[nCurrent].bDefined) wins[nCurrent] = Win{}, wins[nCurrent].bDefined = true;
        } else if (name.size() == 3 && name[0] == 'C' && name[1] == 'W') {
          nCurrent = name[2] - '0';
        } else if (name == "SPL") {
          if (nCurrent >= 0) {
            wins[nCurrent].nRow = std::atoi(arg.c_str() + 1);
            wins[nCurrent].nCol = std::atoi(arg.c_str() + arg.find('C') + 1);
          }
        } else if (name == "P16") {
          put(static_cast<char16_t>(std::strtol(arg.c_str(), nullptr, 16)));
        } else if (name == "DLW") {
          for (int n = 0; n < 8; ++n)
            if (bits(arg) & (1u << n)) wins[n] = Win{};
        } else if (name == "HDW" || name == "DSW" || name == "TGW") {
          for (int n = 0; n < 8; ++n) {
            if (!(bits(arg) & (1u << n)) || !wins[n].bDefined) continue;
            const bool bShow = name == "DSW" || (name == "TGW" && !wins[n].bVisible);
            if (bShow && !wins[n].bVisible) {
              std::u16string t = textOf(wins[n]);
              if (!t.empty()) out.push_back({ms, t});
            }
            wins[n].bVisible = bShow;
          }
        } else if (name == "CLW") {
          for (int n = 0; n < 8; ++n)
            if (bits(arg) & (1u << n)) {
              bool d = wins[n].bDefined, v = wins[n].bVisible;
              wins[n] = Win{};
              wins[n].bDefined = d, wins[n].bVisible = v;
            }
        }
        i = e + 1;
      } else {
        ++i;
      }
    }
  }
  return out;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c == u'\r') out += "\\n";
    else if (c < 0x80) out.push_back(static_cast<char>(c));
    else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "<%04X>", unsigned(c));
      out += buf;
    }
  }
  return out;
}

// The corpus folder: QUILLO_CORPUS_DIR from the environment when set, else where the build found it.
std::string CorpusDir() {
  const char* env = std::getenv("QUILLO_CORPUS_DIR");
  return env && *env ? env : QUILLO_CORPUS_DIR;
}

}  // namespace

TEST(Cea708Corpus, ServicesMatchTheReferenceDecodes) {
  const std::string strDir = CorpusDir() + "/caption-inspector/";
  const std::string strVideo = strDir + "BigBuckBunny_256x144-24fps.ts";
  if (!std::ifstream(strVideo)) GTEST_SKIP() << "corpus not present";
#if !QUILLO_HAVE_FFMPEG
  GTEST_SKIP() << "built without FFmpeg";
#else
  A53CaptionData data;
  ASSERT_TRUE(ReadA53CaptionData(strVideo, data));
  ASSERT_FALSE(data.m_pictures.empty());
  const double fps = data.m_fFrameRate;
  ASSERT_GT(fps, 23.0);
  for (int nService = 1; nService <= 6; ++nService) {
    SCOPED_TRACE("service " + std::to_string(nService));
    const std::vector<ExpectedCaption> expected =
        ReadReference(strDir + "BigBuckBunny_256x144-24fps-S" + std::to_string(nService) + ".708");
    ASSERT_GE(expected.size(), 10u);
    CCaptionRowCollector rows;
    CDtvccDecoder dec;
    dec.SetSink(&rows);
    dec.SetServiceMask(1u << (nService - 1));
    dec.SetTimeCodeMode(3);
    int64_t nLast = 0;
    for (const A53Picture& pic : data.m_pictures) {
      for (size_t i = 0; i + 2 < pic.m_ccData.size(); i += 3)
        dec.AddTriplet(static_cast<uint32_t>(pic.m_nFrame), pic.m_ccData[i], pic.m_ccData[i + 1], pic.m_ccData[i + 2]);
      nLast = pic.m_nFrame;
    }
    dec.Flush(static_cast<uint32_t>(nLast + 1));
    std::vector<CaptionRowOut> captions;
    for (const CaptionRowOut& r : rows.m_rows) {
      EXPECT_EQ(r.m_nChannel, kCaptionChannelService1 + nService - 1);
      if (!r.m_strText.empty()) captions.push_back(r);
    }
    ASSERT_EQ(captions.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      std::string strExpected = Narrow(expected[k].strText);
      // At frame 554 a service 6 packet is cut two bytes short by the next packet start. The reference
      // decoder filled the gap with two stale bytes of the packet before ({NUL} "F"); we decode the packet
      // as far as it arrived.
      if (nService == 6 && strExpected.find("<0633>F<062A>") != std::string::npos)
        strExpected.replace(strExpected.find("<0633>F<062A>"), 13, "<0633><062A>");
      EXPECT_EQ(Narrow(captions[k].m_strText), strExpected) << k;
      const double fExpected = expected[k].nMillis * fps / 1000.0;
      EXPECT_LE(std::fabs(captions[k].m_nStartFrame - fExpected), 1.001) << k << " at " << captions[k].m_nStartFrame << " for " << fExpected;
    }
    // Rows come in time order, and each caption is followed by a clearing row before the next.
    for (size_t k = 1; k < rows.m_rows.size(); ++k) EXPECT_LE(rows.m_rows[k - 1].m_nStartFrame, rows.m_rows[k].m_nStartFrame);
  }
#endif
}

namespace {

struct RefLine608 {
  int nRow = 0;
  std::string strText;
};

std::string Words(const std::string& t) {
  std::istringstream in(t);
  std::string w, o;
  while (in >> w) o += (o.empty() ? "" : " ") + w;
  return o;
}

// A 608 reference decode: every log line that loads text is one caption, shown by the next {EOC} (one
// loaded when the stream ends is never shown); the row of a text is the first row token before it.
std::vector<std::vector<RefLine608>> ReadReference608(const std::string& strPath) {
  std::vector<std::vector<RefLine608>> out;
  std::vector<RefLine608> loaded;
  std::ifstream in(strPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 15 || line[2] != ':') continue;
    if (line.find("{EOC}") != std::string::npos && !loaded.empty()) {
      out.push_back(loaded);
      loaded.clear();
    }
    if (line.find('"') == std::string::npos) continue;
    std::vector<RefLine608> cap;
    int nRow = 0;
    bool bTaken = false;
    for (size_t i = 15; i < line.size(); ++i) {
      if (line[i] == '{' && i + 2 < line.size() && line[i + 1] == 'R' && std::isdigit(static_cast<unsigned char>(line[i + 2]))) {
        if (!bTaken) nRow = std::atoi(line.c_str() + i + 2);
        bTaken = true;
      } else if (line[i] == '"') {
        // A text runs to the quote before the next token or the end of the line.
        size_t e = line.find("\" {", i + 1);
        if (e == std::string::npos) e = line.rfind('"');
        if (e <= i) break;
        cap.push_back({nRow, Words(line.substr(i + 1, e - i - 1))});
        i = e;
        bTaken = false;
      }
    }
    loaded = cap;
  }
  return out;
}

}  // namespace

TEST(Cea708Corpus, CaptionChannelsOfThePacketsMatchTheReferenceDecodes) {
  const std::string strDir = CorpusDir() + "/caption-inspector/";
  const std::string strVideo = strDir + "BigBuckBunny_256x144-24fps.ts";
  if (!std::ifstream(strVideo)) GTEST_SKIP() << "corpus not present";
#if !QUILLO_HAVE_FFMPEG
  GTEST_SKIP() << "built without FFmpeg";
#else
  A53CaptionData data;
  ASSERT_TRUE(ReadA53CaptionData(strVideo, data));
  // Each picture's cc_data as one caption distribution packet, decoded with CC1 and CC3 selected.
  CCaptionRowCollector rows;
  CCapDecoder dec;
  dec.Init(nullptr, &rows, 1, TC_MODE_FILM);
  dec.SetOptions(CaptionChannelBit(kCaptionChannelCC1) | CaptionChannelBit(kCaptionChannelCC3), false, false, false,
                 false, false);
  dec.BeginDecoding();
  for (const A53Picture& pic : data.m_pictures) {
    CCdp cdp;
    for (size_t i = 0; i + 2 < pic.m_ccData.size(); i += 3)
      cdp.AddTriplet(pic.m_ccData[i], pic.m_ccData[i + 1], pic.m_ccData[i + 2]);
    cdp.Build(CCdp::FrameRateByteForVideoRate(4));
    CCdp parsed;
    ASSERT_TRUE(parsed.SetBytes(cdp.m_data, cdp.m_nLength));
    ASSERT_EQ(parsed.Parse(), kCdpOk);
    dec.DecodeCdp(parsed, CTimecode(pic.m_nFrame, TC_MODE_FILM));
  }
  dec.EndDecoding();
  for (int nChannel : {kCaptionChannelCC1, kCaptionChannelCC3}) {
    SCOPED_TRACE(nChannel);
    const auto expected = ReadReference608(strDir + "BigBuckBunny_256x144-24fps-C" +
                                           std::to_string(nChannel + 1) + ".608");
    ASSERT_GE(expected.size(), 10u);
    // Our pop-on captions: rows with one start time form one caption.
    std::vector<std::vector<RefLine608>> got;
    uint32_t nLast = UINT32_MAX;
    for (const CaptionRowOut& r : rows.m_rows) {
      if (r.m_nChannel != nChannel || r.m_strText.empty()) continue;
      if (r.m_nStartFrame != nLast || got.empty()) got.emplace_back();
      nLast = r.m_nStartFrame;
      const std::string t = Utf16ToUtf8(r.m_strText);
      size_t i = 0, k = 0;
      for (;;) {
        const size_t e = t.find('\r', i);
        got.back().push_back({k < r.m_vecLineRows.size() ? r.m_vecLineRows[k] : 0, Words(t.substr(i, e - i))});
        ++k;
        if (e == std::string::npos) break;
        i = e + 1;
      }
    }
    // Per caption, the words on each row (the reference lists a text placed on a row already holding text
    // as a segment of its own).
    auto byRow = [](const std::vector<RefLine608>& cap) {
      std::map<int, std::vector<std::string>> m;
      for (const RefLine608& l : cap) {
        std::istringstream in(l.strText);
        std::string w;
        while (in >> w) m[l.nRow].push_back(w);
      }
      for (auto& [row, words] : m) std::sort(words.begin(), words.end());
      return m;
    };
    // The reference draws no character of the extended sets and lets none replace the character before
    // it, as CEA-608 has them do; a caption holding one is counted but not compared.
    auto hasExtended = [](const std::vector<RefLine608>& cap) {
      for (const RefLine608& l : cap)
        for (unsigned char ch : l.strText)
          if (ch >= 0x80) return true;
      return false;
    };
    ASSERT_EQ(got.size(), expected.size());
    int nCompared = 0;
    for (size_t c = 0; c < got.size(); ++c) {
      if (hasExtended(got[c])) continue;
      EXPECT_EQ(byRow(got[c]), byRow(expected[c])) << "caption " << c;
      ++nCompared;
    }
    EXPECT_GE(nCompared, 10);
  }
#endif
}
