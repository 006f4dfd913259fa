// PowerPixel, EZTITLE, AVID DS and DVD Architect Pro scripts: readers and writers.
#include "formats/broadcast/CSubtitleScripts.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/capdev/CapDevCharTable.h"
#include "document/CQuilloDoc.h"
#include "formats/broadcast/ScriptSupport.h"
#include "formats/common/CaptionTextLineReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "formats/common/TimedRows.h"

namespace {

// Reads three kinds of subtitle text script and writes four, through one loader and one saver that
// are told the format id. The loaders keep an open entry: a time line starts it, text lines
// collect in it, and an empty line, the next time line or the end marker stores it as a row, with
// empty rows where the screen goes blank in between. The saver walks the rows in order, builds the
// script in memory and writes it to the sink at the end, or not at all when a start runs
// backwards. The document keeps a music note as U+00A7, scripts in Unicode as U+266A.
constexpr char16_t kMusicNote = 0x00A7;
constexpr char16_t kMusicNoteUnicode = 0x266A;


bool IsTimeSeparator(char16_t c) { return c == u':' || c == u'.'; }

// PowerPixel text: UTF-8 where the line holds a whole sequence, any other byte its own value; a four-byte
// sequence becomes its surrogate pair.
std::u16string DecodeUtf8Line(std::string_view line) {
  std::u16string out;
  for (size_t i = 0; i < line.size();) {
    const uint8_t b = static_cast<uint8_t>(line[i]);
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    bool whole = extra > 0 && i + static_cast<size_t>(extra) < line.size();
    for (int k = 1; whole && k <= extra; ++k) whole = (static_cast<uint8_t>(line[i + static_cast<size_t>(k)]) & 0xC0) == 0x80;
    // A broken sequence gives up its first byte only, and the rest is looked at again. In a
    // Latin-1 word, E9 promises two more bytes; if a plain "t" follows, E9 stays U+00E9 and the
    // "t" is read normally.
    if (!whole) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The lead byte keeps 5, 4 or 3 bits and each further byte adds 6: E2 99 AA gives 0x2, 0x19
    // and 0x2A, together 0x266A.
    char32_t cp = b & (extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<uint8_t>(line[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // For example, 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else if (cp < 0x10000) {
      out.push_back(cp == kMusicNoteUnicode ? kMusicNote : static_cast<char16_t>(cp));
    } else {
      out.push_back(0xFFFD);
    }
  }
  return out;
}

// Keeps the byte values, so a line can be trimmed and searched before it is decoded; Narrow undoes
// it without loss. The cast to uint8_t stops a signed char from turning 0xE9 into 0xFFE9.
std::u16string Widen(std::string_view line) {
  std::u16string out;
  for (char c : line) out.push_back(static_cast<uint8_t>(c));
  return out;
}

std::string Narrow(std::u16string_view line) {
  std::string out;
  for (char16_t c : line) out.push_back(static_cast<char>(c & 0xFF));
  return out;
}

std::u16string DecodeAnsiLine(std::string_view line) {
  std::u16string out;
  for (char c : line) out.push_back(CapDevAnsiToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// The 30 frames-per-second time code of these scripts, as a normalised text.
CTimecode ScriptTime(std::u16string_view text) { return CTimecode(text, TC_MODE_NTSC_NDF); }

// PowerPixel and EZTITLE: time lines, text lines, an empty line after each entry.
int LoadPowerPixelOrEzTitle(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx, bool bEzTitle) {
  IReporter& reporter = ctx.Reporter();
  const std::string_view all = source.View();
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(all.size(), 0x7FFFFFFF)), 174);
  CBreakSettingsScope scope(doc, 0x07);
  TextImportRecord record;
  // Doubles as the state: while it is empty a time line is awaited, and once filled, further lines
  // are text of the open entry.
  std::string inText;
  CTimecode out(0, TC_MODE_NTSC_NDF), prevOut(0, TC_MODE_NTSC_NDF);
  std::u16string collected;
  size_t pos = 0;
  std::string_view raw;
  while (NextByteLine(all, pos, raw)) {
    const std::u16string line = TrimWhite(bEzTitle ? DecodeAnsiLine(raw) : Widen(raw));
    if (line.empty()) {
      if (!inText.empty()) {
        record.m_strText = collected;
        record.m_bKeepLines = !bEzTitle;
        if (doc.AppendImportedTextRow(record)) doc.GetRow(doc.GetRowCount())->SetStartTimeText(inText);
      }
      // This runs without an open entry too, so lines before the first time line are dropped if an
      // empty line ends them.
      inText.clear();
      out = CTimecode(0, TC_MODE_NTSC_NDF);
      collected.clear();
      continue;
    }
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(pos, 0x7FFFFFFF)));
    bool timeLine = false;
    size_t inStart = 0;
    // Lines are tested for times only while no entry is open, so caption text that looks like a
    // time stays text. 11 is the length of one time code and covers the fixed indexes 2, 5 and 8
    // below.
    if (inText.empty() && line.size() >= 11) {
      if (!bEzTitle) {
        timeLine = IsTimeSeparator(line[2]) && IsTimeSeparator(line[5]) && IsTimeSeparator(line[8]);
      } else {
        // The second ":" or "." of the line; the in time starts two characters before it.
        size_t i = std::u16string::npos;
        int seen = 0;
        for (size_t k = 0; k < line.size(); ++k)
          if (IsTimeSeparator(line[k]) && ++seen == 2) {
            i = k;
            break;
          }
        // In "0001 : 00:00:01:00 00:00:03:00" the colon after the number is at 5 and the second
        // one at 9, so the in time starts at 7 and its other separators are at 12 and 15.
        timeLine = i != std::u16string::npos && i >= 2 && i + 6 < line.size() && IsTimeSeparator(line[i]) &&
                   IsTimeSeparator(line[i + 3]) && IsTimeSeparator(line[i + 6]);
        inStart = timeLine ? i - 2 : 0;
      }
    }
    if (timeLine) {
      size_t k = inStart;
      while (k < line.size() && line[k] != u'\t' && line[k] != u' ') ++k;
      const CTimecode in = ScriptTime(std::u16string_view(line).substr(inStart, k - inStart));
      inText = in.GetText();
      // Added now, before the entry itself is stored at its closing empty line, so the rows stay
      // in time order. The gap must exceed 5 frames; after a shorter one the next caption follows
      // directly.
      if (prevOut.GetFrames() != 0 && in.GetFrames() - prevOut.GetFrames() > 5) AppendTimedRow(doc, prevOut.GetText());
      if (bEzTitle) {
        while (k < line.size() && (line[k] == u'\t' || line[k] == u' ')) ++k;
      } else {
        if (k < line.size() && line[k] == u'\t') ++k;
        while (k < line.size() && line[k] == u' ') ++k;
      }
      size_t e = k;
      while (e < line.size() && line[e] != u'\t' && (!bEzTitle || line[e] != u' ')) ++e;
      out = ScriptTime(std::u16string_view(line).substr(k, e - k));
      prevOut = out;
      continue;
    }
    if (!collected.empty()) collected.push_back(u'\r');
    // Decoding waits until here because a UTF-8 sequence has to be seen as neighbouring bytes,
    // which Widen and Narrow have kept.
    collected += bEzTitle ? line : DecodeUtf8Line(Narrow(line));
  }
  // An entry that no empty line closed is dropped.
  reporter.EndProgress();
  return 0;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Folds A to Z only, and b has to be ASCII, as both block markers are.
bool EqualsNoCase(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    char d = b[i];
    if (d >= 'A' && d <= 'Z') d = static_cast<char>(d + 32);
    if (c != static_cast<char16_t>(d)) return false;
  }
  return true;
}

int LoadAvidDs(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) {
  source.Seek(0);
  uint8_t bom[2];
  // This format is read as UTF-16 little-endian only. Without FF FE the import fails before the
  // document is changed or the progress display starts.
  if (!source.Read(bom, 2) || bom[0] != 0xFF || bom[1] != 0xFE) return kErrImportFailed;
  IReporter& reporter = ctx.Reporter();
  const int mode = doc.GetTimeCodeMode();
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 174);
  CBreakSettingsScope scope(doc, 0x0F);
  TextImportRecord record;
  CTimecode in(0, mode), out(0, mode), prevOut(0, mode);
  std::string inText;
  std::u16string collected;
  bool inBlock = false;
  std::u16string raw;
  while (ReadTextLine(source, raw, 1)) {
    for (char16_t& c : raw)
      if (c == kMusicNoteUnicode) c = kMusicNote;
    const std::u16string line = TrimWhite(raw);
    if (line.empty()) continue;
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
    // Lines outside the markers are skipped. The end marker merely clears the flag, so a file may
    // hold several blocks.
    if (!inBlock) {
      inBlock = EqualsNoCase(line, "<begin subtitles>");
      continue;
    }
    // Positions 2, 5 and 8 accept any character up to ';', which takes in '.', ':' and the ';'
    // that the writer uses for drop-frame times.
    const bool timeLine = line.size() >= 11 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[3]) &&
                          IsDigit(line[4]) && IsDigit(line[6]) && IsDigit(line[7]) && IsDigit(line[9]) &&
                          IsDigit(line[10]) && line[2] <= u';' && line[5] <= u';' && line[8] <= u';';
    const bool end = EqualsNoCase(line, "<end subtitles>");
    if (timeLine || end) {
      // The finished caption has to be stored before the new time line overwrites in, out and
      // inText. A time line that no text followed stores nothing.
      if (!inText.empty() && !collected.empty()) {
        // Any gap gives an empty row here, without the 5 frames of tolerance that
        // LoadPowerPixelOrEzTitle allows.
        if (prevOut.GetFrames() != 0 && in > prevOut) AppendTimedRow(doc, prevOut.GetText());
        record.m_strText = collected;
        record.m_bKeepLines = false;
        if (doc.AppendImportedTextRow(record)) doc.GetRow(doc.GetRowCount())->SetStartTimeText(inText);
        prevOut = out;
        in = CTimecode(0, mode);
        out = CTimecode(0, mode);
        inText.clear();
        collected.clear();
      }
    }
    if (end) {
      inBlock = false;
      continue;
    }
    if (timeLine) {
      in = CTimecode(std::u16string_view(line).substr(0, 11), mode);
      inText = in.GetText();
      // Index 11 holds the separator, so the out time starts at 12. The length test is needed
      // because substr throws when it starts beyond the end.
      out = CTimecode(line.size() > 12 ? std::u16string_view(line).substr(12) : std::u16string_view(), mode);
      continue;
    }
    if (!collected.empty()) collected.push_back(u'\r');
    collected += line;
  }
  // Ends the last caption, as no later cue does it.
  if (prevOut.GetFrames() != 0) AppendTimedRow(doc, prevOut.GetText());
  reporter.EndProgress();
  return 0;
}

// --- writers --------------------------------------------------------------------------------------------

struct ScriptWriter {
  const char* abortQuestion;
  int progressText;
};

std::u16string MusicToUnicode(std::u16string s) {
  for (char16_t& c : s)
    if (c == kMusicNote) c = kMusicNoteUnicode;
  return s;
}

// The music note has no exception here: U+00A7 goes through the device table like every other
// character outside ASCII.
std::string AnsiBytes(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(static_cast<char>(c < 0x80 ? c : CapDevUnicodeToAnsi(c)));
  return out;
}

}  // namespace

int LoadSubtitleScript(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx, int nFormatId) {
  if (nFormatId == ScriptFormat_AvidDs) return LoadAvidDs(source, doc, ctx);
  source.Seek(0);
  return LoadPowerPixelOrEzTitle(source, doc, ctx, nFormatId == ScriptFormat_EzTitle);
}

int SaveSubtitleScript(const CQuilloDoc& doc, CByteSink& sink, const FormatContext& ctx, int nFormatId) {
  IReporter& reporter = ctx.Reporter();
  const ScriptWriter w = nFormatId == ScriptFormat_PowerPixel ? ScriptWriter{"Abort PowerPixel file generation ?", 183}
                         : nFormatId == ScriptFormat_EzTitle  ? ScriptWriter{"Abort EZTITLE file generation ?", 230}
                                                              : ScriptWriter{"Abort Avid Sub Cap file generation ?", 188};
  const bool wide = nFormatId == ScriptFormat_AvidDs || nFormatId == ScriptFormat_DvdArchitect;
  const int mode = doc.GetTimeCodeMode();
  const int count = doc.GetRowCount();
  const bool progress = reporter.BeginProgress(1, count, w.progressText);
  std::string out;
  std::u16string text;  // the UTF-16 writers' text
  // LoadAvidDs refuses a file that lacks this mark.
  if (wide) out = "\xFF\xFE";
  if (nFormatId == ScriptFormat_AvidDs) text = u"@ This file written with BWK Quillora\r\n\r\n<begin subtitles>\r\n";
  COrderCheck order;
  bool outOfOrder = false;
  int entry = 0;
  std::vector<std::u16string> lines;
  for (int r = 1; r <= count; ++r) {
    if (progress) reporter.StepProgress(r);
    const bool stop = EscapeStopsAfterRow(reporter, doc, r, w.abortQuestion);
    std::string rtf;
    doc.GetRowText(r, rtf);
    // These rows are left out ahead of the order check, so their start times are not compared.
    if (nFormatId == ScriptFormat_PowerPixel && (rtf.empty() || doc.IsRichTextEmpty(rtf))) {
      if (stop) break;
      continue;
    }
    CTimecode start(0, mode), stopTime(0, mode);
    const bool hasStart = doc.GetStartTime(r, start);
    // A caption can span several rows; the entry takes the text of them all and the stop time of
    // the last. std::max keeps last from falling below r, since r = last further down would
    // otherwise send the loop back over the same rows.
    const int last = nFormatId == ScriptFormat_AvidDs && hasStart ? std::max(r, doc.GetCaptionLastRow(r)) : r;
    std::string in = hasStart ? start.GetText() : std::string();
    std::string outTime = doc.GetStopTime(last, stopTime) ? stopTime.GetText() : std::string();
    if (hasStart && !order.Check(start)) {
      ReportOrderError(reporter, r);
      outOfOrder = true;
    }
    int nLines = 0;
    switch (nFormatId) {
      case ScriptFormat_PowerPixel: {
        // 00:00:01:00 becomes 00:00:01.00. The length test covers a row without a time, whose
        // empty string has no index 8.
        if (in.size() == 11) in[8] = '.';
        if (outTime.size() == 11) outTime[8] = '.';
        out += in + "\t" + outTime + "\r\n";
        nLines = doc.GetRowTextLines(r, lines);
        for (int i = 0; i < nLines; ++i) out += ToUtf8Bytes(lines[static_cast<size_t>(i)]) + "\r\n";
        out += "\r\n";
        break;
      }
      case ScriptFormat_EzTitle: {
        char number[16];
        // The number goes up for each row, with text or without. The loader needs the colon behind
        // it to find the in time.
        std::snprintf(number, sizeof number, "%04d : ", ++entry);
        out += number + in + " " + outTime + "\r\n";
        nLines = doc.GetRowTextLines(r, lines);
        for (int i = 0; i < nLines; ++i) out += AnsiBytes(lines[static_cast<size_t>(i)]) + "\r\n";
        out += "\r\n";
        break;
      }
      case ScriptFormat_AvidDs: {
        std::u16string joined;
        for (int k = r; k <= last; ++k) {
          nLines = doc.GetRowTextLines(k, lines);
          for (int i = 0; i < nLines; ++i) {
            if (lines[static_cast<size_t>(i)].empty()) continue;
            if (!joined.empty()) joined += u" \n";
            joined += MusicToUnicode(lines[static_cast<size_t>(i)]);
          }
        }
        if (!joined.empty()) {
          std::string timeLine = in + " " + outTime;
          // Replaces the colons of both times, as they already stand on one line.
          if (mode == TC_MODE_NTSC_DF) std::replace(timeLine.begin(), timeLine.end(), ':', ';');
          text += std::u16string(timeLine.begin(), timeLine.end()) + u"\r\n" + joined + u"\r\n\r\n";
        }
        // The loop's own step then goes on with the row after the merged ones.
        r = last;
        break;
      }
      default: {  // DVD Architect Pro
        std::u16string joined;
        nLines = doc.GetRowTextLines(r, lines);
        for (int i = 0; i < nLines; ++i) {
          if (lines[static_cast<size_t>(i)].empty()) continue;
          if (!joined.empty()) joined += u" ";
          joined += MusicToUnicode(lines[static_cast<size_t>(i)]);
        }
        if (!joined.empty()) {
          char number[16];
          // Counted only for rows with text, so the numbers run without gaps.
          std::snprintf(number, sizeof number, "%04d\t", ++entry);
          const std::string head = number + in + "\t" + outTime + "\t";
          text += std::u16string(head.begin(), head.end()) + joined + u"\r\n\r\n";
        }
        break;
      }
    }
    if (outOfOrder || stop) break;
  }
  reporter.EndProgress();
  if (outOfOrder) return kErrFormatOrder;
  // Added after the loop, so an aborted export is closed as well. LoadAvidDs stores the last
  // caption of a block when it meets this line.
  if (nFormatId == ScriptFormat_AvidDs) text += u"<end subtitles>\r\n";
  if (wide) AppendUtf16Le(out, text);
  sink.Write(out);
  return 0;
}

namespace {

template <int Id>
int ReadAs(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadSubtitleScript(source, doc, ctx, Id);
}
template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext& ctx) {
  return SaveSubtitleScript(doc, sink, ctx, Id);
}

constexpr uint32_t kCaps = FormatCap_None;

}  // namespace

const FormatFunctions g_PowerPixelFunctions = {nullptr, ReadAs<ScriptFormat_PowerPixel>, WriteAs<ScriptFormat_PowerPixel>,
                                               kCaps, FormatOpt_None};
const FormatFunctions g_EzTitleFunctions = {nullptr, ReadAs<ScriptFormat_EzTitle>, WriteAs<ScriptFormat_EzTitle>, kCaps,
                                            FormatOpt_None};
const FormatFunctions g_AvidDsFunctions = {nullptr, ReadAs<ScriptFormat_AvidDs>, WriteAs<ScriptFormat_AvidDs>, kCaps,
                                           FormatOpt_None};
// There is no reader for this id; LoadSubtitleScript would take it down the PowerPixel path.
const FormatFunctions g_DvdArchitectFunctions = {nullptr, nullptr, WriteAs<ScriptFormat_DvdArchitect>, kCaps,
                                                 FormatOpt_None};
