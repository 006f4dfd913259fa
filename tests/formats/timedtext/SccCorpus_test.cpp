// Batch conversions of every SCC file of the public corpus to SubRip (65) and WebVTT (91), compared with what
// ffmpeg makes of the same file, and every WebVTT file checked by the webvtt-parser validator.
//
// Pop-on timing rules of the two sides:
//  - ours: the SCC reader paces the bytes of a line one pair per frame from the line's time code, so a caption
//    starts at the frame of its End Of Caption pair and ends at the frame of the pair that clears it (Erase
//    Displayed Memory or the next End Of Caption); times are the frame labels as clock time (exported at 30
//    frames per second for non-drop files, 29.97 for drop frame, where labels follow clock time).
//  - ffmpeg: every SCC line is one packet at its time code, read as hh:mm:ss plus 33 ms per frame, so a caption
//    starts at the time code of the line holding its End Of Caption and ends at the line that clears it.
// The test maps each of our times back to the line whose pairs hold it and compares that line's time with
// ffmpeg's within one frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <cctype>
#include <iostream>

#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/timedtext/SrtVttReader.h"
#include "formats/timedtext/SubRipFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "TestTools.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CorpusSccFiles() {
  std::vector<fs::path> files;
  const fs::path root = QUILLO_CORPUS_DIR;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (e.is_regular_file() && ext == ".scc") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// An SCC line: its time code as ffmpeg reads it, the time our export writes for its frame, its pair count.
struct SccLine {
  int64_t ffmpegMs;
  int64_t ourMs;
  int pairs;
};

// The first "hh:mm:ss:ff" time code of a line (";", "." or "," may stand before the frames) that white space
// and groups of four hex digits follow: its four numbers, the separator and the groups. False when none.
bool FindSccTimeCode(const std::string& line, int tc[4], char& sep, std::string& words) {
  const auto digit = [&](size_t i) { return isdigit(static_cast<unsigned char>(line[i])) != 0; };
  const auto digits2 = [&](size_t i) { return digit(i) && digit(i + 1); };
  const auto space = [&](size_t i) { return i < line.size() && isspace(static_cast<unsigned char>(line[i])); };
  const auto hex4 = [&](size_t i) {
    return i + 4 <= line.size() && std::all_of(line.begin() + i, line.begin() + i + 4, ::isxdigit);
  };
  for (size_t p = 0; p + 11 <= line.size(); ++p) {
    if (!digits2(p) || line[p + 2] != ':' || !digits2(p + 3) || line[p + 5] != ':' || !digits2(p + 6) ||
        std::string_view(":;.,").find(line[p + 8]) == std::string_view::npos || !digits2(p + 9))
      continue;
    size_t i = p + 11;
    while (space(i)) ++i;
    if (i == p + 11 || !hex4(i)) continue;
    const size_t begin = i;
    while (hex4(i)) {
      i += 4;
      while (space(i)) ++i;
    }
    for (int k = 0; k < 4; ++k) tc[k] = std::stoi(line.substr(p + 3 * k, 2));
    sep = line[p + 8];
    words = line.substr(begin, i - begin);
    return true;
  }
  return false;
}

std::vector<SccLine> SccLines(const std::string& bytes) {
  std::vector<SccLine> lines;
  std::stringstream ss(bytes);
  std::string line;
  while (std::getline(ss, line)) {
    int tc[4];
    char sep;
    std::string words;
    if (!FindSccTimeCode(line, tc, sep, words)) continue;
    const int h = tc[0], mi = tc[1], s = tc[2], ff = tc[3];
    const int64_t hms = (h * 3600 + mi * 60 + s) * 1000LL;
    const bool drop = sep == ';' || sep == ',' || sep == '.';
    int pairs = static_cast<int>(std::count_if(words.begin(), words.end(), ::isxdigit) / 4);
    // Ours: the frame count of the label; drop frame at 29.97 frames a second, non-drop at 30.
    int64_t frames = (h * 3600LL + mi * 60 + s) * 30 + ff;
    int64_t ourMs;
    if (drop) {
      const int64_t minutes = h * 60LL + mi;
      frames -= 2 * (minutes - minutes / 10);
      ourMs = frames * 1001 / 30;
    } else {
      ourMs = frames * 1000 / 30;
    }
    lines.push_back({hms + ff * 33, ourMs, pairs});
  }
  return lines;
}

// Our time (a label read as clock time) back on the line whose pairs it falls in: that line's ffmpeg time.
int64_t LineTimeOf(const std::vector<SccLine>& lines, int64_t ourMs) {
  int64_t best = -1;
  for (const auto& l : lines) {
    if (l.ourMs <= ourMs + 17 && ourMs <= l.ourMs + (l.pairs + 1) * 1001 / 30 + 17) best = l.ffmpegMs;
  }
  return best;
}

// One line as both sides compare it: ffmpeg's font tags, ASS overrides and hard spaces ("\h") go, runs of
// spaces become one, and ffmpeg's right single quote for the caption apostrophe reads as the apostrophe.
std::u16string NormalisedLine(std::u16string_view line) {
  std::u16string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'<' || line[i] == u'{') {
      size_t e = line.find(line[i] == u'<' ? u'>' : u'}', i);
      if (e != std::u16string::npos) {
        i = e;
        continue;
      }
    }
    char16_t c = line[i];
    if (c == u'\\' && i + 1 < line.size() && line[i + 1] == u'h') {
      c = u' ';
      ++i;
    }
    // The caption text's special blanks 0x7E and 0x7F and its transparent-space symbol 0xB6: the WebVTT
    // writer shows them as spaces.
    if (c == u'\u00A0' || c == u'\u00B6' || c == 0x7E || c == 0x7F) c = u' ';
    if (c == u'\u2019') c = u'\'';
    if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

std::vector<std::u16string> NormalisedLines(const CCueText& text) {
  std::vector<std::u16string> lines;
  for (const auto& l : text) {
    std::u16string n = NormalisedLine(l.PlainText());
    if (!n.empty()) lines.push_back(n);
  }
  return lines;
}

std::u16string NormalisedText(const CCueText& text) {
  std::u16string s;
  for (const auto& l : NormalisedLines(text)) s += (s.empty() ? u"" : u" ") + l;
  return s;
}

// TRUE when `shorter` is `longer` with one character left out.
bool OneCharacterLess(const std::u16string& shorter, const std::u16string& longer) {
  if (shorter.size() + 1 != longer.size()) return false;
  size_t i = 0;
  while (i < shorter.size() && shorter[i] == longer[i]) ++i;
  return shorter.compare(i, std::u16string::npos, longer, i + 1, std::u16string::npos) == 0;
}

// How one of our cues agrees with ffmpeg's. Where the decoders differ by design, the difference is named:
//  - RollUpWindow: a roll-up row of ours is one line; ffmpeg's cue is the whole visible window, whose newest
//    line is ours.
//  - OneCell: one character cell differs. A character written past column 32 replaces the last one on the
//    screen, and a background attribute code backs up over the space before it (CEA-608, our decoder);
//    ffmpeg drops what passes the edge, gives attribute codes no cell and never backs up.
//  - ParityBlock: ffmpeg shows a character whose byte fails the odd parity check as a solid block; our
//    decoder reads the seven data bits.
enum class TextMatch { Equal, RollUpWindow, OneCell, ParityBlock, Different };

bool SameButBlocks(const std::u16string& ours, const std::u16string& theirs) {
  if (ours.size() != theirs.size()) return false;
  for (size_t i = 0; i < ours.size(); ++i)
    if (ours[i] != theirs[i] && theirs[i] != u'\u2588') return false;
  return true;
}

bool OneCellApart(const std::u16string& ours, const std::u16string& theirs) {
  if (OneCharacterLess(ours, theirs)) return true;
  if (ours.size() != theirs.size() || ours.empty()) return false;
  size_t diffs = 0;
  for (size_t i = 0; i < ours.size(); ++i) diffs += ours[i] != theirs[i];
  return diffs == 1;
}

TextMatch CompareCueText(const CCueText& ours, const CCueText& theirs) {
  const std::u16string a = NormalisedText(ours), b = NormalisedText(theirs);
  if (a == b) return TextMatch::Equal;
  auto theirLines = NormalisedLines(theirs);
  auto ourLines = NormalisedLines(ours);
  if (SameButBlocks(a, b)) return TextMatch::ParityBlock;
  if (theirLines.size() > 1 && ourLines.size() == 1 &&
      (theirLines.back() == ourLines.back() || SameButBlocks(ourLines.back(), theirLines.back()) ||
       OneCellApart(ourLines.back(), theirLines.back())))
    return TextMatch::RollUpWindow;
  if (ourLines.size() == theirLines.size()) {
    int cells = 0;
    for (size_t i = 0; i < ourLines.size(); ++i) {
      if (ourLines[i] == theirLines[i]) continue;
      if (!OneCellApart(ourLines[i], theirLines[i])) return TextMatch::Different;
      ++cells;
    }
    if (cells == 1) return TextMatch::OneCell;
  }
  return TextMatch::Different;
}

std::vector<CReadCue> ReadSrt(const std::string& bytes) {
  CByteSource src(bytes);
  CSilentReporter rep;
  return ReadCueBlocks(src, CueFormat::SubRip, rep).cues;
}

class SccCorpus : public ::testing::Test {
protected:
  void SetUp() override {
    m_files = CorpusSccFiles();
    if (m_files.empty()) GTEST_SKIP() << "the public corpus is not there: " << QUILLO_CORPUS_DIR;
    if (!FindImportFormat(4)) GTEST_SKIP() << "the SCC reader is not in the format table";
    m_out = fs::path(QUILLO_BINARY_DIR) / "scc-corpus";
    fs::create_directories(m_out);
  }

  // Imports the SCC file and writes it as `exportId`; returns the bytes written. `frameRate` is the export
  // frame-rate index, by default the one that writes the labels as clock time.
  // With `facade` the document has a caption device facade as in the application (its blank frames apply);
  // without, it stands alone (no blank frames, as ffmpeg has none).
  std::string Convert(const fs::path& scc, int exportId, int frameRate = -1, bool facade = false) {
    std::string bytes = testtools::ReadFile(scc);
    CQuilloDoc doc;
    CCaptionControl control;
    CSilentReporter rep;
    FormatContext ctx(rep);
    if (facade) control.FillFormatContext(ctx);
    doc.GetProgram()->RemoveAllRows();
    ImportOptions io;
    CByteSource src(bytes);
    EXPECT_EQ(FindImportFormat(4)->Reader()(src, io, doc, ctx), 0) << scc;
    ExportOptions eo;
    eo.ExportFrameRate = frameRate >= 0 ? frameRate : doc.GetTimeCodeMode() == TC_MODE_NTSC_DF ? 1 : 0;
    eo.OmitCueSettings = 0;
    CByteSink sink;
    EXPECT_EQ(FindExportFormat(exportId)->Writer()(doc, eo, sink, ctx), 0) << scc;
    return sink.Bytes();
  }

  std::vector<fs::path> m_files;
  fs::path m_out;
};

TEST_F(SccCorpus, SubRipMatchesFfmpeg) {
  const std::string ffmpeg = testtools::FindProgram("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not installed";
  for (const auto& scc : m_files) {
    SCOPED_TRACE(scc.string());
    const std::string ours = Convert(scc, 65);
    const fs::path oursPath = m_out / (scc.stem().string() + ".srt");
    const fs::path theirsPath = m_out / (scc.stem().string() + ".ffmpeg.srt");
    testtools::WriteFile(oursPath, ours);
    ASSERT_EQ(testtools::Run({ffmpeg, "-v", "error", "-y", "-i", scc.string(), theirsPath.string()},
                             (m_out / "ffmpeg.log").string()),
              0);
    auto a = ReadSrt(ours);
    auto b = ReadSrt(testtools::ReadFile(theirsPath));
    const auto lines = SccLines(testtools::ReadFile(scc));
    const bool mixedChannels = scc.filename() == "608-all-features.scc";
    if (mixedChannels) {
      // ffmpeg decodes both caption channels of field 1 into one track: its CC2 captions (the file names the
      // channel in the text) interrupt the CC1 ones. Its CC1 captions must be ours, in order.
      size_t k = 0, matched = 0, theirsCc1 = 0;
      for (const auto& cue : b) {
        if (NormalisedText(cue.text).rfind(u"(CC2)", 0) == 0) continue;
        ++theirsCc1;
        for (size_t j = k; j < a.size(); ++j) {
          if (CompareCueText(a[j].text, cue.text) != TextMatch::Different) {
            ++matched;
            k = j + 1;
            break;
          }
        }
      }
      std::cout << scc.filename() << ": " << matched << " of ffmpeg's " << theirsCc1 << " CC1 cues found among our "
                << a.size() << "\n";
      EXPECT_GE(matched * 10, theirsCc1 * 9);
      continue;
    }
    if (scc.filename() == "paint-on.scc") {
      // ffmpeg writes a paint-on caption only once it is erased, and this file never erases: it has no
      // cue. Ours are the three paint-on captions (their words: Cea608Corpus.WordsOfEverySccFileMatchFfmpeg).
      EXPECT_TRUE(b.empty());
      EXPECT_EQ(a.size(), 3u);
      continue;
    }
    // ffmpeg writes no cue for a caption still on screen when the file ends; ours ends it after
    // kOpenEndedCaptionMs.
    if (a.size() == b.size() + 1 && std::abs(a.back().nEndMs - a.back().nStartMs - kOpenEndedCaptionMs) < 40) a.pop_back();
    EXPECT_EQ(a.size(), b.size());
    std::map<TextMatch, int> kinds;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      TextMatch m = CompareCueText(a[i].text, b[i].text);
      ++kinds[m];
      EXPECT_NE(m, TextMatch::Different) << "cue " << i + 1 << ": ours \"" << Utf16ToUtf8(NormalisedText(a[i].text))
                                         << "\", ffmpeg \"" << Utf16ToUtf8(NormalisedText(b[i].text)) << "\"";
      EXPECT_NEAR(LineTimeOf(lines, a[i].nStartMs), b[i].nStartMs, 34) << "start of cue " << i + 1;
      EXPECT_NEAR(LineTimeOf(lines, a[i].nEndMs), b[i].nEndMs, 34) << "end of cue " << i + 1;
    }
    std::cout << scc.filename() << ": " << a.size() << " cues, " << kinds[TextMatch::Equal] << " equal, "
              << kinds[TextMatch::RollUpWindow] << " roll-up windows, " << kinds[TextMatch::OneCell]
              << " one cell apart, " << kinds[TextMatch::ParityBlock] << " parity blocks\n";
  }
}

TEST_F(SccCorpus, WebVttFilesPassTheValidatorAndMatchTheSubRipCues) {
  std::vector<std::string> written;
  for (const auto& scc : m_files) {
    SCOPED_TRACE(scc.string());
    const std::string vtt = Convert(scc, 91);
    const fs::path path = m_out / (scc.stem().string() + ".vtt");
    testtools::WriteFile(path, vtt);
    written.push_back(path.string());
    // Every row is a cue of its own; together they hold the text of the SubRip cues.
    CByteSource src(vtt);
    CSilentReporter rep;
    auto cues = ReadCueBlocks(src, CueFormat::WebVtt, rep).cues;
    auto srt = ReadSrt(Convert(scc, 65));
    std::u16string vttText, srtText;
    for (const auto& c : cues) vttText += NormalisedText(c.text) + u" ";
    for (const auto& c : srt) srtText += NormalisedText(c.text) + u" ";
    EXPECT_EQ(Utf16ToUtf8(vttText), Utf16ToUtf8(srtText));
  }
  std::string why;
  const std::string folder = testtools::WebVttValidatorFolder(why);
  if (folder.empty()) GTEST_SKIP() << "WebVTT validator not available: " << why;
  bool ok = false;
  std::string report = testtools::ValidateWebVtt(folder, written, ok);
  EXPECT_TRUE(ok) << report;
}

}  // namespace

namespace {

// The batch converter itself (the quillo executable) gives the same files as the conversions above at its
// default export frame rate (29.97).
TEST_F(SccCorpus, BatchConverterWritesTheSameFiles) {
  const fs::path quillo = fs::path(QUILLO_BINARY_DIR) / "quillo";
  if (!fs::exists(quillo)) GTEST_SKIP() << "the quillo executable is not built";
  std::vector<std::string> vtts;
  for (const auto& scc : m_files) {
    for (int id : {65, 91}) {
      SCOPED_TRACE(scc.string() + " to " + std::to_string(id));
      const fs::path out = m_out / (scc.stem().string() + ".batch." + (id == 65 ? "srt" : "vtt"));
      fs::remove(out);
      char type[32];
      snprintf(type, sizeof type, "-ExportType=%02d", id);
      int rc = testtools::Run({quillo.string(), "-ImportType=04", "-ImportFile=" + scc.string(), type,
                               "-ExportOutFile=" + out.string()},
                              (m_out / "batch.log").string());
      EXPECT_EQ(rc, 0) << testtools::ReadFile(m_out / "batch.log");
      EXPECT_EQ(testtools::ReadFile(out), Convert(scc, id, 1, true));
      if (id == 91) vtts.push_back(out.string());
    }
  }
  std::string why;
  const std::string folder = testtools::WebVttValidatorFolder(why);
  if (folder.empty()) GTEST_SKIP() << "WebVTT validator not available: " << why;
  bool ok = false;
  std::string report = testtools::ValidateWebVtt(folder, vtts, ok);
  EXPECT_TRUE(ok) << report;
}

}  // namespace
