// QuickTime text and Flash script.
#include "formats/timedtext/QuickTimeText.h"

#include <algorithm>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/common/CaptionTextLineReader.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/common/XmlTree.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "formats/common/TimedRows.h"

namespace {

// Reads bracketed time stamps with their text into rows, and writes rows back in the same form. On
// import a stamp and the text after it are held until the next stamp or the end of the file, when
// they become one row. On export SaveQuickTimeText serves both formats, with the format id
// choosing the header, the line prefix and the spacing; for QuickTime it also hands the sink a
// SMIL side file. The import changes the document's line-break settings while it runs and puts
// them back before returning.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

int LoadQuickTimeText(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.ImportFrameRate);
  // Imported lines keep their breaks.
  const int32_t savedBreak = doc.m_nBreakOption, savedChars = doc.m_nCharsPerLine;
  // Both settings belong to the document and outlive this call, so any new early return must
  // restore them as the end of the function does.
  doc.m_nBreakOption &= ~0xFF;
  doc.m_nCharsPerLine = 9999;
  // Progress takes an int, so sizes and positions are capped at 0x7FFFFFFF.
  const bool bProgress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 174);
  source.Seek(0);
  TextImportRecord record;
  std::u16string pendingText;
  std::string pendingTime;
  auto flush = [&]() {
    // An empty time means no stamp has been seen yet, which is how header lines are dropped. A
    // stamp without text still makes a row.
    if (pendingTime.empty()) return;
    record.m_strText = pendingText;
    // Rows are numbered from 1, so the row count is the number of the row just appended.
    if (doc.AppendImportedTextRow(record)) doc.SetStartTimeText(doc.GetRowCount(), pendingTime);
  };
  std::u16string raw;
  while (ReadAnsiLine(source, raw, true)) {
    if (bProgress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
    // The line is narrowed back to bytes so that it can be decoded as Windows-1252, where 0x93 is
    // a curly quote (U+201C) and not a control character.
    std::string bytes(raw.begin(), raw.end());
    std::u16string line = Cp1252ToUtf16(bytes);
    size_t a = 0, b = line.size();
    while (a < b && IsBlank(line[a])) ++a;
    while (b > a && IsBlank(line[b - 1])) --b;
    line = line.substr(a, b - a);
    if (line.empty()) continue;
    const size_t o = line.find(u'[');
    // In "[00:01:02.50]" the colons stand 3 and 6 places after the bracket and the point 9 places
    // after it. The size test comes first because it makes those reads and the 11-character copy
    // below valid. A line that does not match is treated as text.
    if (o != std::u16string::npos && line.size() > o + 11 && line[o + 3] == u':' && line[o + 6] == u':' &&
        line[o + 9] == u'.') {
      flush();
      pendingText.clear();
      pendingTime.clear();
      std::string stamp(line.begin() + static_cast<ptrdiff_t>(o) + 1, line.begin() + static_cast<ptrdiff_t>(o) + 12);
      // Characters outside ASCII become "0", so the parser gets plain ASCII.
      for (char& c : stamp)
        if (static_cast<unsigned char>(c) > 0x7F) c = '0';
      CTimecode tc(0, mode);
      tc.ParseRealTime(RT_FORM_HUNDREDTHS, stamp, rate);
      pendingTime = tc.GetText();
      continue;
    }
    // The break goes in before the descriptors are removed, so a later line holding only
    // descriptors still adds a break.
    if (!pendingText.empty()) pendingText.push_back(u'\r');
    // Descriptors in braces are left out; a brace that is never closed stays.
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == u'{') {
        const size_t close = line.find(u'}', i);
        if (close != std::u16string::npos) {
          // The index lands on the closing brace and the loop's own step moves past it, so
          // "{bold}Hi" leaves "Hi".
          i = close;
          continue;
        }
      }
      pendingText.push_back(line[i]);
    }
  }
  // The last stamp has no successor to trigger it.
  flush();
  if (bProgress) reporter.EndProgress();
  doc.m_nBreakOption = savedBreak;
  doc.m_nCharsPerLine = savedChars;
  return 0;
}

std::string QuickTimeSmil(const ExportOptions& options, const std::string& strTextName, const std::string& strVideoName) {
  const WebCastOptions& w = options.WebCast;
  const std::string height = std::to_string(w.nVideoBottom - w.nVideoTop);
  const std::string width = std::to_string(w.nVideoRight - w.nVideoLeft);
  // A height of zero or less falls back to 100.
  const std::string regionHeight = std::to_string(w.QtRegionHeight > 0 ? w.QtRegionHeight : 100);
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  s += "<smil xmlns:qt=\"http://www.apple.com/quicktime/resources/smilextensions\"\r\n";
  s += "  xmlns=\"http://www.w3.org/2001/SMIL20/Language\" qt:time-slider=\"true\">\r\n";
  s += "  <head>\r\n";
  s += "    <meta name=\"title\" content=\"\"/>\r\n";
  s += "    <meta name=\"author\" content=\"\"/>\r\n";
  s += "    <meta name=\"copyright\" content=\"\"/>\r\n";
  s += "      <layout>\r\n";
  s += "        <root-layout height=\"" + height + "\" width=\"" + width + "\" background-color=\"#000000\"/>\r\n";
  s += "        <region height=\"" + height + "\" width=\"" + width +
       "\" background-color=\"black\" id=\"videoregion\"/>\r\n";
  // The text region's top equals the video height, which puts the text directly under the picture.
  s += "        <region height=\"" + regionHeight + "\" width=\"" + width + "\" background-color=\"black\" left=\"0\" top=\"" +
       height + "\" id=\"textregion\"/>\r\n";
  s += "      </layout>\r\n";
  s += "  </head>\r\n";
  s += "  <body>\r\n";
  s += "    <par>\r\n";
  // The names end up inside XML attributes, so characters such as "&" must be escaped.
  s += "      <video region=\"videoregion\" src=\"" + XmlEscapeUtf8(strVideoName) + "\"/>\r\n";
  s += "      <textstream region=\"textregion\" src=\"" + XmlEscapeUtf8(strTextName) + "\"/>\r\n";
  s += "    </par>\r\n";
  s += "  </body>\r\n";
  s += "</smil>\r\n";
  return s;
}

int SaveQuickTimeText(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                      int nId) {
  IReporter& reporter = ctx.Reporter();
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.ExportFrameRate);
  const WebCastOptions& web = options.WebCast;
  CTimecode offset(0, mode);
  if (!web.FirstSubtitleOffset.empty()) offset = CTimecode(web.FirstSubtitleOffset, mode);
  const int count = doc.GetRowCount();
  if (nId == QtFormat_QuickTime) {
    // Only the bare names go into the SMIL, so it refers to files lying beside it and not to full
    // paths.
    const std::string textName = FileNameOf(options.ExportFile);
    sink.AddSideFile(".smi", QuickTimeSmil(options, textName, FileNameOf(web.VideoFilename)));
  }
  std::string out = nId == QtFormat_Flash
                        ? "{QTtext}{font: Arial}{justify: center}{size:  14}{backcolor:0, 0, 0}\r\n"
                        : "{QTtext}{font: Arial}{justify: center}{size:  12}{backcolor:0, 0, 0}\r\n";
  out += "{timescale:  100}{width:  286}{height: 0}\r\n\r\n";
  const bool bProgress = reporter.BeginProgress(1, std::max(count, 1), 183);
  bool bHaveFirst = false;
  CTimecode first(0, mode);
  // The loop has no step of its own: r moves to the row after the caption's last row, so a caption
  // spanning several rows is written once, under its first row's stamp.
  for (int r = 1; r <= count;) {
    if (bProgress) reporter.StepProgress(r);
    // The answer is kept until the caption has been written, so stopping never cuts one in half,
    // and what was gathered is still sent to the sink.
    const bool bStop = EscapeStopsAfterRow(reporter, doc, r, "Abort QuickTime/Flash text file generation ?");
    CTimecode start(0, mode);
    int last = r;
    if (doc.GetStartTime(r, start)) {
      if (!bHaveFirst) {
        first = start;
        bHaveFirst = true;
      }
      // Stamps count from the first row that has a start time. If that is 01:00:00:00, a row five
      // seconds later with a zero offset is written as [00:00:05.00].
      const CTimecode stamp = (start - first) + offset;
      out += "[" + stamp.FormatRealTime(RT_FORM_HUNDREDTHS, rate) + "]\r\n";
      // The lower bound guarantees that the loop advances; the upper one keeps it within the
      // existing rows.
      last = std::clamp(doc.GetCaptionLastRow(r), r, count);
      std::u16string text;
      for (int k = r; k <= last; ++k) {
        std::vector<std::u16string> lines;
        const int n = doc.GetRowTextLines(k, lines);
        for (int i = 0; i < n; ++i) {
          // Lines "A" and "B" of one row join as "A", space, line feed, "B". An empty line adds no
          // line feed.
          if (!text.empty() && !lines[static_cast<size_t>(i)].empty()) text += u'\n';
          text += lines[static_cast<size_t>(i)];
          if (i + 1 < n) text += u' ';
        }
        if (k != last) text += u' ';
      }
      // Trailing blanks a last line may leave.
      while (!text.empty() && text.back() == u' ') text.pop_back();
      if (!text.empty()) {
        std::string bytes = Utf16ToCp1252(text);
        std::string lineEnds;
        for (char c : bytes) {
          // Line feeds become CR LF only now, after the conversion to bytes, so the joining above
          // deals with one character per break.
          if (c == '\n') lineEnds += "\r\n";
          else lineEnds += c;
        }
        out += (nId == QtFormat_QuickTime ? "{justify:center}" : "") + lineEnds + "\r\n";
      }
    } else {
      // A row without a start time gives just an empty line; its text is not written.
      out += "\r\n";
    }
    if (nId == QtFormat_Flash) out += "\r\n";
    r = last + 1;
    if (bStop) break;
  }
  if (bProgress) reporter.EndProgress();
  sink.Write(out);
  return 0;
}

namespace {

// The function table's writer takes no format id, so this and WriteFlash each supply their own.
int WriteQuickTime(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveQuickTimeText(doc, options, sink, ctx, QtFormat_QuickTime);
}

int WriteFlash(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveQuickTimeText(doc, options, sink, ctx, QtFormat_Flash);
}

}  // namespace

const FormatFunctions g_QuickTimeTextFunctions = {nullptr, LoadQuickTimeText, WriteQuickTime,
                                                  FormatCap_None, FormatOpt_None};
// The reader slot is null, as Flash script is export only.
const FormatFunctions g_FlashScriptFunctions = {nullptr, nullptr, WriteFlash, FormatCap_None,
                                                FormatOpt_None};
