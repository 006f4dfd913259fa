// Caption Center TDS file: the reader's sections, streams and data lines, and the writer (see CTdsFile.h).
#include "formats/broadcast/CTdsFile.h"

#include <algorithm>
#include <cctype>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/ICaptionDataService.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CaptionDataText.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Turns a Caption Center text file into program rows and a caption cache back into such a file.
// Read checks the title and then walks the lines as a small state machine: section marks choose
// how a line is taken, header lines fill a list of streams, and the first data line fixes which
// stream is imported. After that a time line sets the frame for the data lines that follow it,
// whose text DecodeDataText turns into line-21 bytes for the 608 decoder. Write goes the other
// way, through EncodeCaptionCache and WriteCache, and both directions share the marks and a shift
// of 3 frames.
bool Contains(std::string_view line, std::string_view what) { return line.find(what) != std::string_view::npos; }

std::string_view TrimBoth(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Channel names in the order they are looked for, with their cache channel.
constexpr const char* kChannelNames[8] = {"CC1", "CC2", "CC3", "CC4", "T1", "T2", "T3", "T4"};

bool IsField2Channel(int nChannel) { return nChannel == 2 || nChannel == 3 || nChannel == 6 || nChannel == 7; }

// What the header section says about one stream: the letter its data lines carry after the mark,
// its index in kChannelNames (-1 until a channel line names one), and whether each control pair is
// to be sent twice.
struct TdsStream {
  char cId = 0;
  int nChannel = -1;
  bool bDoubled = false;
};

}  // namespace

void CTdsFile::DecodeDataText(std::string_view text, bool bField2, bool bDoubled, std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    // A mark with fewer than two characters after it fails this test and goes out as an ordinary
    // byte.
    if (c == kPairMark && i + 2 < text.size()) {
      const int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
      uint8_t b1 = static_cast<uint8_t>((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
      uint8_t b2 = i + 3 < text.size() ? static_cast<uint8_t>(text[i + 3]) : 0;
      // The loop's own ++i steps over the mark, so only the characters after it are added here:
      // two digits and, if present, the second byte.
      i += i + 3 < text.size() ? 3 : 2;
      if (bField2 && (b1 == 0x14 || b1 == 0x1C) && b2 >= 0x20 && b2 <= 0x2F) ++b1;
      // Example: the text A, 0xFB, 1, 4, comma gives 41 00 14 2C. Without the 00 the pair would
      // straddle two byte pairs. With bDoubled the result is 41 00 14 2C 14 2C.
      if (bytes.size() % 2) bytes.push_back(0);
      for (int k = bDoubled ? 2 : 1; k > 0; --k) {
        bytes.push_back(b1);
        bytes.push_back(b2);
      }
      continue;
    }
    bytes.push_back(c);
  }
}

int CTdsFile::Read(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const std::string_view all = source.View();
  // The title line: bytes up to CR or LF, at most 3000.
  size_t end = 0;
  while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
  // An empty file, or one that starts with a line break, has end 0 and is turned away here.
  if (end == 0 || end > kMaxLineBytes) return kErrInvalidFile;
  std::string title(TrimBoth(all.substr(0, end)));
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (title != "TIMECODED DATA SERVICES") return kErrInvalidFile;

  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, doc.GetTimeCodeMode());
  decoder.m_bCorrectOverIndent = options.Correct608OverIndent != 0;
  decoder.SetOptions(Cea608ServiceMask(options.ImportService), false, false, false, false, false);
  decoder.BeginDecoding();
  // A service outside 0 to 3 falls back to CC1. Since the result is at most 3, a stream declared
  // as T1 to T4 is never the one imported.
  const int nWantedChannel = options.ImportService >= 0 && options.ImportService <= 3 ? options.ImportService : 0;
  const bool bProgress = reporter.BeginProgress(0, static_cast<int>(std::min<size_t>(all.size(), 0x7FFFFFFF)), 176);

  enum Section { None, Headers, Messages, Comments, Data } section = None;
  std::vector<TdsStream> streams;
  bool bDataStarted = false, bRefused = false;
  int nSelected = -1;  // the stream whose channel is the chosen service's
  CTimecode tc(0, doc.GetTimeCodeMode());
  std::vector<uint8_t> bytes;
  ForEachTextLine(all.substr(end), kMaxLineBytes, [&](std::string_view raw, bool bCut) {
    std::string_view line = raw;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == ';') return !bCut;
    if (bProgress) reporter.StepProgress(static_cast<int>(line.data() - all.data()));
    const uint8_t mark = static_cast<uint8_t>(line.front());
    if (mark == kSectionMark) {
      // A section with another name gives None, so its lines are passed over until the next mark.
      section = Contains(line, "BeginHeaders")    ? Headers
                : Contains(line, "BeginMessages") ? Messages
                : Contains(line, "BeginComments") ? Comments
                : Contains(line, "BeginData")     ? Data
                                                  : None;
      return !bCut;
    }
    if (section == Headers) {
      if (Contains(line, "FramesPerSecond")) {
        // "30d" has to be looked for before "30", which it contains; the other way round a
        // drop-frame file would be taken for mode 0.
        const int mode = Contains(line, "30d") ? 1 : Contains(line, "30") ? 0 : Contains(line, "25") ? 2
                         : Contains(line, "24") ? 3 : doc.GetTimeCodeMode();
        if (mode != doc.GetTimeCodeMode()) {
          // Returning false ends the line loop, so the data lines after the header are not decoded
          // in the wrong mode.
          if (!doc.SetTimeCodeMode(mode, !reporter.IsBatchMode(), true)) {
            bRefused = true;
            return false;
          }
          // The decoder was set up with the document's earlier mode and has to follow the change
          // before data reaches it.
          decoder.SetTimeCodeMode(mode);
        }
      } else if (Contains(line, "L21F1Stm") || Contains(line, "L21F2Stm")) {
        if (static_cast<int>(streams.size()) < kMaxStreams) {
          TdsStream s;
          const size_t eq = line.find('=');
          // The id is the first hexadecimal digit after the equals sign, so "L21F1Stm = F" gives
          // F. Without an equals sign the loop does not run and the id stays 0.
          for (size_t i = eq == std::string_view::npos ? line.size() : eq + 1; i < line.size(); ++i)
            if (HexDigitValue(line[i]) >= 0) {
              s.cId = line[i];
              break;
            }
          streams.push_back(s);
        }
      } else if (Contains(line, "L21F1Chn") || Contains(line, "L21F2Chn")) {
        // Channel and doubling lines carry no stream id: they belong to the stream declared last,
        // so a stream line must come before them.
        if (!streams.empty())
          for (int c = 0; c < 8; ++c)
            if (Contains(line, kChannelNames[c])) {
              streams.back().nChannel = c;
              break;
            }
      } else if (Contains(line, "L21F1APD") || Contains(line, "L21F2APD")) {
        if (!streams.empty() && Contains(line, "YES")) streams.back().bDoubled = true;
      }
      return !bCut;
    }
    if (section != Data) return !bCut;
    // The choice is made once, at the first line of the data section, when the headers have been
    // read. If several streams name the wanted channel the last one wins; if none does, nSelected
    // stays -1 and the data lines are skipped.
    if (!bDataStarted) {
      bDataStarted = true;
      for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].nChannel == nWantedChannel) nSelected = static_cast<int>(i);
    }
    if (mark == kTimeMark && line.size() >= 9) {
      // The eight digits after the mark get their colons back: 01020304 becomes 01:02:03:04. The
      // value stays in tc for each data line up to the next time line.
      char text[12] = {line[1], line[2], ':', line[3], line[4], ':', line[5], line[6], ':', line[7], line[8], 0};
      tc = CTimecode(std::string_view(text, 11), doc.GetTimeCodeMode());
      // WriteCache takes these 3 frames off again, so a cache frame of 100 is written as 97 and
      // read back as 100.
      tc += 3;
    } else if (mark == kDataMark && line.size() >= 2 && nSelected >= 0 &&
               line[1] == streams[static_cast<size_t>(nSelected)].cId) {
      const TdsStream& selected = streams[static_cast<size_t>(nSelected)];
      bytes.clear();
      const bool bField2 = IsField2Channel(selected.nChannel);
      DecodeDataText(line.substr(2), bField2, selected.bDoubled, bytes);
      DecodeLineBytes(decoder, static_cast<uint32_t>(tc.GetFrames()), bytes, bField2 ? 1 : 0);
    }
    // A line longer than 3000 bytes ends the reading after it.
    return !bCut;
  });
  decoder.EndDecoding();
  if (bProgress) reporter.EndProgress();
  (void)bRefused;  // a refused mode change imports nothing and is no error
  return 0;
}

void CTdsFile::WriteCache(const CCaptionCache& cache, int nMode, std::string& out) {
  int nChannel = -1;
  // A channel must be marked as used and also have bytes in some entry; the first that meets both
  // is the only one exported.
  for (int c = 0; c < 8 && nChannel < 0; ++c) {
    if (!cache.IsChannelUsed(c)) continue;
    for (const CCaptionCacheEntry& e : cache.GetEntries())
      if (!e.m_data[static_cast<size_t>(c)].empty()) {
        nChannel = c;
        break;
      }
  }
  if (nChannel < 0) return;
  const bool bField2 = IsField2Channel(nChannel);
  auto line = [&out](std::string_view s) {
    out.append(s);
    out.append("\r\n");
  };
  line("Timecoded Data Services");
  // The literal is split because a hexadecimal escape takes in every hex digit that follows:
  // written in one piece, the B and e of "BeginHeaders" would become part of the escape.
  line("\xF8" "BeginHeaders");
  line("Title = Quillora Exported File");
  line(nMode == 1 ? "FramesPerSecond = 30d" : nMode == 2 ? "FramesPerSecond = 25" : nMode == 3 ? "FramesPerSecond = 24"
                                                                                               : "FramesPerSecond = 30");
  line(bField2 ? "L21F2Stm = F" : "L21F1Stm = F");
  line("L21F1Lev = TC1");
  line(std::string(bField2 ? "L21F2Chn = " : "L21F1Chn = ") + kChannelNames[nChannel]);
  line(nChannel == 0 && !cache.m_bSingleControlCodes ? "L21F1APD = YES" : "L21F1APD = NO");
  line("L21F1XparBreaks = NO");
  line("L21F1TakeOnStartup = YES");
  line("");
  line("\xF8" "BeginMessages");
  line("\xF8" "BeginComments");
  line("");
  line("\xF8" "BeginData");
  for (const CCaptionCacheEntry& e : cache.GetEntries()) {
    const std::vector<uint8_t>& b = e.m_data[static_cast<size_t>(nChannel)];
    if (b.empty()) continue;
    CTimecode t(static_cast<int64_t>(e.m_nFrame), nMode);
    // Frames 0 to 2 are left as they are, since taking 3 off would go below zero.
    if (t.GetFrames() > 2) t -= 3;
    std::string time = "\xF9";
    // Only the digits are kept, whichever separators the time code uses: 01:00:10:05 becomes
    // 01001005.
    for (char c : t.GetText())
      if (c >= '0' && c <= '9') time.push_back(c);
    line(time);
    // The letter F is the stream id declared in the header lines above; Read matches data lines by
    // it.
    std::string data = "\xFA" "F";
    for (size_t i = 0; i < b.size(); ++i) {
      if (b[i] == 0) continue;
      // A control byte takes the byte after it along: 14 2C becomes 0xFB, the digits 14 and a
      // comma. If it is the last byte only the digits are written, and DecodeDataText supplies 0
      // for the missing one.
      if (b[i] < 0x20) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", b[i]);
        data.push_back(static_cast<char>(kPairMark));
        data.append(hex);
        if (i + 1 < b.size()) data.push_back(static_cast<char>(b[++i]));
        continue;
      }
      data.push_back(static_cast<char>(b[i]));
    }
    line(data);
  }
}

int CTdsFile::Write(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext& ctx) {
  CCaptionCache cache;
  CaptionCacheEncodeRequest request;
  request.bDuplicateControlCodes = ctx.device.bDuplicateControlCodes;
  const int built = EncodeCaptionCache(doc, request, cache, ctx);
  // A cache that cannot be built fails the export: no file.
  if (built == kFormatNoOutput) return kErrExportFailed;
  if (built != 0) return built;
  std::string out;
  // When no channel holds data the text stays empty, and the export still returns 0.
  WriteCache(cache, doc.GetTimeCodeMode(), out);
  sink.Write(out);
  return 0;
}

namespace {

// Makes the same title comparison as Read, but without its length limit. The min covers a file
// with no line break, where the search returns npos.
bool ProbeTds(const CByteSource& source) {
  std::string_view all = source.View();
  std::string first(TrimBoth(all.substr(0, std::min(all.find_first_of("\r\n"), all.size()))));
  for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return first == "TIMECODED DATA SERVICES";
}

}  // namespace

const FormatFunctions g_TdsFunctions = {
    ProbeTds, CTdsFile::Read, CTdsFile::Write,
    FormatCap_Channels,
    FormatOpt_None};
