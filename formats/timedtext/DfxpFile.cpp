// DFXP and Mijo XML caption export.
#include "formats/common/TimedRows.h"
#include "formats/timedtext/DfxpFile.h"

#include <algorithm>
#include <cstdio>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/RichTextContent.h"
#include "document/RtfReader.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/common/XmlTree.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Writes a program's visible rows as timed XML paragraphs, one for each caption, in one of three
// variants chosen by an id. The function tables at the end each bind one id to SaveDfxp through
// WriteAs. SaveDfxp writes the header with its styles, then walks the rows, gathers those that
// belong to one caption, has FormatDfxpLine turn each row's RTF into spans and TimeText print the
// times, and ends with the closing tags. The text gathers in one string that is passed on to the
// sink in pieces.
std::string Hex(COLORREF cr) {
  char buf[16];
  // A COLORREF keeps red in its lowest byte and blue in its third, so the bytes are printed from
  // low to high: 0x0000FF gives "#ff0000".
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
  return buf;
}

// The row's text appended to a paragraph: spans where bold, italic, underline or colour change, line breaks
// as "<br/>" (a blank for Mijo). The longest line's length goes to nLongest.
void FormatDfxpLine(std::string& para, const std::string& rtf, bool bContinuation, int nId, int& nLongest) {
  const char* lineBreak = nId == DfxpFormat_Mijo ? " " : "<br/>";
  if (!bContinuation) para.clear();
  else para += lineBreak;
  CRichTextContent content;
  CRtfReader::Read(rtf, DefaultCaptionCharFormat(), content);
  // Trailing blanks and line breaks are not part of the text.
  size_t n = content.text.size();
  while (n > 0 && (content.text[n - 1] == u' ' || content.text[n - 1] == u'\r' || content.text[n - 1] == u'\n')) --n;
  // The span state belongs to one row: it starts with nothing open, and the end of the method
  // closes what is left, so a span never reaches into the next row of the paragraph.
  bool bOpen = false, bFirst = true;
  bool pb = false, pi = false, pu = false;
  COLORREF pc = 0;
  int len = 0;
  for (size_t i = 0; i < n; ++i) {
    char16_t ch = content.text[i];
    if (ch == u'\r' || ch == u'\n') {
      para += lineBreak;
      len = 0;
      continue;
    }
    nLongest = std::max(nLongest, ++len);
    const CHARFORMAT2W& cf = content.FormatAt(i);
    const bool b = cf.dwEffects & CFE_BOLD, it = cf.dwEffects & CFE_ITALIC, u = cf.dwEffects & CFE_UNDERLINE;
    const COLORREF c = (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : (cf.crTextColor & 0xFFFFFF);
    // Spans are not nested: a change of any attribute closes the open span and opens a new one
    // with the whole set. Plain text followed by bold and then plain again gives one span, around
    // the bold part.
    if (bFirst || b != pb || it != pi || u != pu || c != pc) {
      if (bOpen) para += "</span>";
      bOpen = false;
      if (b || it || u || c != 0) {
        para += "<span";
        if (b) para += " tts:fontWeight=\"bold\"";
        if (it) para += " tts:fontStyle=\"italic\"";
        if (u) para += " tts:textDecoration=\"underline\"";
        if (c != 0) para += " tts:color=\"" + Hex(c) + "\"";
        para += ">";
        bOpen = true;
      }
      pb = b, pi = it, pu = u, pc = c;
      bFirst = false;
    }
    switch (ch) {
      case u'&': para += "&amp;"; break;
      case u'<': para += "&lt;"; break;
      case u'>': para += "&gt;"; break;
      case u'\'': para += "&apos;"; break;
      case u'"': para += "&quot;"; break;
      case 0xA7: para += "\xE2\x99\xAA"; break;
      default:
        // A surrogate pair is joined into one code point before it is encoded: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Testing i + 1 against n keeps the look ahead
        // inside the trimmed text.
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < n && content.text[i + 1] >= 0xDC00 && content.text[i + 1] <= 0xDFFF) {
          AppendUtf8(para, 0x10000 + ((static_cast<char32_t>(ch) - 0xD800) << 10) + (content.text[i + 1] - 0xDC00));
          ++i;
        } else if (ch >= 0x20 || ch == u'\t') {
          // Reached by tab and by characters from 0x20 up; other control characters are dropped
          // because XML 1.0 does not allow them in a document.
          AppendUtf8(para, ch);
        }
    }
  }
  if (bOpen) para += "</span>";
}

// Prints a time in the form the id needs. The full format leaves the work to CTimecode; the two
// others round the fraction of a second to hundredths here. A fraction of 0.997 would round to
// 100, which needs a third digit, so it is held at 99 and does not carry into the seconds.
std::string TimeText(const CTimecode& tc, double rate, int nId) {
  if (nId == DfxpFormat_Full) return tc.FormatRealTime(RT_FORM_MILLISECONDS, rate);
  int h = 0, m = 0, s = 0;
  double frac = 0;
  tc.SplitRealTime(h, m, s, frac, rate);
  const int hundredths = std::min(99, static_cast<int>(frac * 100 + 0.5));
  char buf[48];
  // 1:02:03.5 becomes 3600 + 120 + 3 = 3723 seconds and is printed as "00:00:3723.50"; the seconds
  // field widens by itself.
  if (nId == DfxpFormat_Mijo) std::snprintf(buf, sizeof buf, "00:00:%02d.%02d", h * 3600 + m * 60 + s, hundredths);
  else std::snprintf(buf, sizeof buf, "%01d:%02d:%02d.%02d", h % 10, m, s, hundredths);
  return buf;
}

}  // namespace

int SaveDfxp(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx, int nId) {
  IReporter& reporter = ctx.Reporter();
  const WebCastOptions& web = options.WebCast;
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.ExportFrameRate);
  const bool bBatch = reporter.IsBatchMode();
  CTimecode offset(0, mode);
  if (!web.FirstSubtitleOffset.empty()) offset = CTimecode(web.FirstSubtitleOffset, mode);
  int styleError = 0;
  std::vector<std::string> styleLines;
  if (web.DfxpStyleFileEnable) {
    // A warning where the operator sees it; in batch mode the reason goes to standard error with the exit code.
    const ReportIcon styleIcon = bBatch ? ReportIcon::Error : ReportIcon::Warning;
    std::string bytes;
    if (!ReadWholeFile(web.DfxpStyleFile, bytes)) {
      reporter.Message("Error: Unable to open the specified DFXP Style File.\n\nUsing default sytle parameters.",
                       styleIcon);
      styleError = kErrDfxpStyleFileOpen;
    } else {
      // Lines are cut at each carriage return, and line feeds are removed from the pieces. Empty
      // lines are dropped, so a file that holds nothing but line ends counts as empty and falls
      // back to the built-in styles.
      size_t pos = 0;
      while (pos < bytes.size()) {
        size_t end = bytes.find('\r', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
        if (!line.empty()) styleLines.push_back(line);
        pos = end + 1;
      }
      if (styleLines.empty()) {
        reporter.Message("Error: Unable to read the specified DFXP Style File.\n\nUsing default sytle parameters.",
                         styleIcon);
        styleError = kErrDfxpStyleFileEmpty;
      }
    }
  }
  const std::string lang = XmlEscapeUtf8(options.ExportXmlLanguage);
  constexpr size_t kFlushBytes = size_t(64) << 10;
  std::string out = "\xEF\xBB\xBF";
  if (nId != DfxpFormat_NoHeader) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<tt xml:lang=\"" + lang +
           "\" xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\""
           " xmlns:tts=\"http://www.w3.org/ns/ttml#styling\">\n";
    out += "   <head>\n";
    if (web.TitleEnable && !web.Title.empty()) {
      out += "      <metadata xmlns:ttm=\"http://www.w3.org/2006/10/ttaf1#metadata\">\n";
      out += "         <ttm:title>" + XmlEscapeUtf8(web.Title) + "</ttm:title>\n";
      out += "      </metadata>\n";
    }
    // Lines from the style file replace the whole styling block, so they have to define the styles
    // that the layout and the body below refer to, defaultSpeaker and defaultCaption.
    if (!styleLines.empty()) {
      for (const std::string& l : styleLines) out += "      " + l + "\n";
    } else {
      const CHARFORMATW& font = web.CaptionFont;
      const std::string face = XmlEscapeUtf8(font.FaceName());
      // yHeight is in twips, 20 to the point: 360 gives "18px".
      const std::string size = std::to_string(font.yHeight / 20) + "px";
      const std::string colour = Hex(font.crTextColor & 0xFFFFFF);
      auto style = [&](const char* id, bool bPlaced) {
        const std::string in = "            ";
        std::string s = "         <style\n";
        s += in + "xml:id=\"" + id + "\"\n" + in + "tts:backgroundColor=\"black\"\n" + in + "tts:color=\"" + colour + "\"\n";
        if (bPlaced) s += in + "tts:extent=\"80% 10%\"\n";
        s += in + "tts:fontFamily=\"" + face + "\"\n" + in + "tts:fontSize=\"" + size + "\"\n" + in +
             "tts:fontStyle=\"normal\"\n" + in + "tts:fontWeight=\"normal\"\n";
        if (bPlaced) s += in + "tts:origin=\"10% 85%\"\n";
        s += in + "tts:textAlign=\"center\"\n" + in + "tts:textDecoration=\"none\">\n         </style>\n";
        return s;
      };
      out += "      <styling>\n" + style("defaultSpeaker", true) + style("defaultCaption", false) + "      </styling>\n";
    }
    out += "      <layout>\n         <region style=\"defaultSpeaker\" xml:id=\"speaker\"></region>\n      </layout>\n";
    out += "   </head>\n   <body xml:id=\"thebody\" style=\"defaultCaption\">\n      <div xml:lang=\"" + lang + "\">\n";
  }
  const int count = doc.GetRowCount();
  const int maxRollUp = web.MaxRollUpLines >= 1 && web.MaxRollUpLines <= 10 ? web.MaxRollUpLines : 4;
  const bool bProgress = reporter.BeginProgress(1, std::max(count, 1), 188);
  bool bHaveFirst = false;
  CTimecode first(0, mode);
  CTimecode endTime(0, mode);
  for (int i = 1; i <= count;) {
    if (bProgress) reporter.StepProgress(i);
    if (!IsRowTextVisible(doc, i)) {
      ++i;
      continue;
    }
    CTimecode start(0, mode);
    const bool bStart = doc.GetStartTime(i, start);
    if (bStart && !bHaveFirst) {
      first = start;
      bHaveFirst = true;
    }
    CTimecode stop(0, mode);
    if (doc.GetStopTime(i, stop)) endTime = stop;
    else if (bStart) endTime = start + CTimecode(std::string_view("00:00:01:00"), mode);
    float h = -1.0f;
    if (!doc.GetHorzPos(i, h)) h = -1.0f;
    uint16_t dm = 0;
    doc.GetDisplayMode(i, dm);
    int last = i;
    // Rows in display modes 2 to 5 are joined while the rows after them are visible and in such a
    // mode too, up to maxRollUp rows. With a maximum of 3 and i = 5, rows 6 and 7 join and row 8
    // fails the test 3 < 3. The paragraph keeps the start of its first row and takes its end from
    // the last one.
    if (dm >= 2 && dm <= 5) {
      while (last + 1 <= count && last + 1 - i < maxRollUp && IsRowTextVisible(doc, last + 1)) {
        uint16_t next = 0;
        doc.GetDisplayMode(last + 1, next);
        if (next < 2 || next > 5) break;
        ++last;
      }
      CTimecode lastStop(0, mode);
      if (last != i) {
        if (doc.GetStopTime(last, lastStop)) endTime = lastStop;
        else {
          CTimecode lastStart(0, mode);
          if (doc.GetStartTime(last, lastStart)) endTime = lastStart + CTimecode(std::string_view("00:00:01:00"), mode);
        }
      }
    } else {
      // The clamp keeps the last row between i and the row count, so the loop moves on by at least
      // one row whatever the document answers.
      last = std::clamp(doc.GetCaptionLastRow(i), i, count);
    }
    std::string para;
    int longest = 0;
    for (int r = i; r <= last; ++r) {
      std::string rtf;
      doc.GetRowText(r, rtf);
      int rowLongest = 0;
      FormatDfxpLine(para, rtf, r != i, nId, rowLongest);
      longest = rowLongest;
    }
    std::string line = nId == DfxpFormat_NoHeader ? "<p" : "         <p";
    if (bStart) {
      CTimecode b = start, e = endTime;
      // Batch mode writes the program's own times; otherwise times count from the first caption
      // and are moved by the offset. A first start of 01:00:00:00, a start of 01:00:05:00 and an
      // offset of 2 seconds give 7 seconds.
      if (!bBatch) {
        b = (b - first) + offset;
        e = (e - first) + offset;
      }
      line += " begin=\"" + TimeText(b, rate, nId) + "\" end=\"" + TimeText(e, rate, nId) + "\"";
    }
    line += " region=\"speaker\"";
    if (h == 0.0f) line += " tts:textAlign=\"left\">";
    else if (h == -2.0f) line += " tts:textAlign=\"right\">";
    else if (h == -1.0f) line += ">";
    else {
      // Other positions are fractions of a line of 32 columns. h = 0.1 gives p = 3 and, with 10
      // characters, a middle of 3 + 1 + 5 = 9, so the paragraph is aligned left. h = 0.5 gives p =
      // 16 and, with 20 characters, a middle of 27 and a last column of 36, so it is aligned
      // right. What meets neither test keeps the alignment of its style.
      const int p = static_cast<int>(h * 32 + 0.5f);
      const int middle = p + 1 + longest / 2, lastColumn = longest == 0 ? p + 1 : p + longest;
      if (p < 7 && middle < 16) line += " tts:textAlign=\"left\">";
      else if (middle > 16 && lastColumn > 24) line += " tts:textAlign=\"right\">";
      else line += ">";
    }
    out += line + para + "</p>" + (nId == DfxpFormat_NoHeader ? "\r\n" : "\n");
    // The document goes to the sink as it is written.
    if (out.size() >= kFlushBytes) {
      sink.Write(out);
      out.clear();
    }
    i = last + 1;
    // Checked only after the caption is complete, so an abort still leaves whole paragraphs, and
    // the closing tags below are written as usual.
    if (EscapeStopsAfterRow(reporter, doc, i - 1, "Abort DFXP XML file export ?")) break;
  }
  if (nId == DfxpFormat_NoHeader) out += "</div>\r\n</body>\r\n</tt>\r\n";
  else out += "    </div>\n  </body>\n</tt>\n";
  if (bProgress) reporter.EndProgress();
  sink.Write(out);
  // The file is written with the default styling: the style file's error is the run's exit code, not a
  // failure that would discard the output.
  if (styleError != 0) ctx.nCompletedWithError = styleError;
  return 0;
}

namespace {

// The functions in the table are called without a format id, so each id gets its own instance of
// this function to supply it.
template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveDfxp(doc, options, sink, ctx, Id);
}

constexpr uint32_t kDfxpCaps = FormatCap_None;

}  // namespace

const FormatFunctions g_DfxpFunctions = {nullptr, nullptr, WriteAs<DfxpFormat_Full>, kDfxpCaps, FormatOpt_None};
const FormatFunctions g_DfxpNoHeaderFunctions = {nullptr, nullptr, WriteAs<DfxpFormat_NoHeader>, kDfxpCaps,
                                                 FormatOpt_None};
const FormatFunctions g_MijoFunctions = {nullptr, nullptr, WriteAs<DfxpFormat_Mijo>, kDfxpCaps, FormatOpt_None};
