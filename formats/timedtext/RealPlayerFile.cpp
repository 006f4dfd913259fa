// RealPlayer webcast export (see RealPlayerFile.h). SMIL: W3C SMIL 1.0; RealText: the teleprompter window
// with time, clear, pos and center tags.
#include "formats/timedtext/RealPlayerFile.h"

#include <algorithm>
#include <cstdio>

#include "devices/capdev/CapDevCharTable.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/RtfReader.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/common/TimedRows.h"
#include "formats/timedtext/WebPackage.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

// Exports the document's timed rows as a SMIL presentation, a RealText stream and a link file, all
// written through one CWebPackageOutput instead of the byte sink. SaveRealPlayer opens the
// package, includes the media, builds both texts in memory, and writes them after the row loop.
// For each timed row FormatRealTextLine supplies tagged lines and the longest length, which drives
// right alignment, and FormatRealTextTime prints the time, counted from the span's start plus the
// configured offset. Once Begin has succeeded, each way out of the export goes through Finish.
std::string FormatRealTextTime(const CTimecode& tc, double dRate) {
  const std::string full = tc.FormatRealTime(RT_FORM_HUNDREDTHS, dRate);
  // Zeros and colons are stripped together, so "00:01:05.50" becomes "1:05.50"; "00:00:00.25" is
  // cut to ".25" and gets one zero back below.
  size_t i = 0;
  while (i < full.size() && (full[i] == '0' || full[i] == ':')) ++i;
  std::string out = full.substr(i);
  if (!out.empty() && out[0] == '.') out.insert(out.begin(), '0');
  return out.empty() ? "0.00" : out;
}

// Walks the characters once and writes a tag only where a style differs from the previous
// character's. Styles stay open across "\r", so a tag opened in one entry of lines may close in a
// later one, and the entries must be written in order. A result of 0 does not mean that lines is
// empty: a text of one "\r" gives two empty lines.
int FormatRealTextLine(const CRichTextContent& text, std::vector<std::string>& lines, bool bBold) {
  lines.clear();
  if (text.text.empty()) return 0;
  bool b = false, it = false, u = false;
  int longest = 0;
  std::string line;
  int length = 0;
  auto endLine = [&] {
    longest = std::max(longest, length);
    lines.push_back(std::move(line));
    // A moved-from string has an unspecified value, so it is cleared before the next line is
    // built.
    line.clear();
    length = 0;
  };
  for (size_t i = 0; i < text.text.size(); ++i) {
    const char16_t ch = text.text[i];
    if (ch == u'\r') {
      endLine();
      continue;
    }
    const CHARFORMAT2W& cf = text.FormatAt(i);
    const bool nb = bBold || (cf.dwEffects & CFE_BOLD), ni = (cf.dwEffects & CFE_ITALIC) != 0,
               nu = (cf.dwEffects & CFE_UNDERLINE) != 0;
    if (nb != b) line += nb ? "<b>" : "</b>";
    if (ni != it) line += ni ? "<i>" : "</i>";
    if (nu != u) line += nu ? "<u>" : "</u>";
    b = nb;
    it = ni;
    u = nu;
    const uint8_t byte = CapDevUnicodeToAnsi(ch);
    if (byte == '&') line += "&amp;";
    else if (byte == '<') line += "&lt;";
    else if (byte == '>') line += "&gt;";
    else line.push_back(static_cast<char>(byte));
    // Counts caption characters, not the bytes written: "A&B" adds 3, and tags add nothing.
    ++length;
  }
  if (b) line += "</b>";
  if (it) line += "</i>";
  if (u) line += "</u>";
  endLine();
  // A caption whose lines hold no character is empty.
  return longest;
}

namespace {

// Maps a height in twips (twentieths of a point) to a size from 1 to 7. The division drops the
// remainder: 250 twips is 12 points and gives 4; 17 points and more give 7.
int FontSizeOf(int twips) {
  const int points = twips / 20;
  static const int kLimits[] = {6, 8, 10, 12, 14, 16};
  for (int i = 0; i < 6; ++i)
    if (points <= kLimits[i]) return i + 1;
  return 7;
}

std::string Attr(const std::string& utf8) { return HtmlEscape(Utf8ToAnsiBytes(utf8)); }

int SaveRealPlayer(const CQuilloDoc& doc, const ExportOptions& options, CByteSink&, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const WebCastOptions& w = options.WebCast;
  TimedRowSpan span;
  if (!doc.GetTimedRowSpan(span)) return RequireTimedCaptionRow(doc, reporter);
  const bool zip = options.EnaDvdDir == 0;
  CWebPackageOutput out;
  // A file of the folder's package that could not be written: its path and the system's reason, and 201.
  auto writeFailed = [&] {
    reporter.Message(reporter.StringText(kErrExportFailed) + "\n\n" + out.WriteError(), ReportIcon::Error);
    return kErrFormatOutputFile;
  };
  if (!out.Begin(doc, options, ctx, zip)) return out.WriteError().empty() ? kErrExportFailed : writeFailed();
  // The prefix names all three outputs: "1.rt", ".smi" and "Web.rm" are appended to it, and the
  // SMIL text and the link file refer to the others by these names.
  std::string prefix = BareFileName(w.FilePrefix);
  if (prefix.empty()) prefix = "BwkRealPlayer";

  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(options.ExportFrameRate);
  CTimecode offset(0, mode);
  if (!w.FirstSubtitleOffset.empty()) offset = CTimecode(w.FirstSubtitleOffset, mode);

  const int W = w.nVideoRight - w.nVideoLeft, H = w.nVideoBottom - w.nVideoTop;
  // The page shows 50 for a caption area of 0: the "bottom" region the text stream names then exists.
  const int Hc = w.RealCaptionAreaHeight > 0 ? w.RealCaptionAreaHeight : 50;
  const int videoLeft = w.nVideoLeft + w.LeftMarg, videoTop = w.nVideoTop + w.TopMarg;

  std::string video, audio;
  if (w.EnaVideoFile && !w.VideoFilename.empty()) {
    video = BareFileName(w.VideoFilename);
    if (!out.IncludeMedia(w.VideoFilename)) {
      reporter.Log("The video file " + w.VideoFilename + " could not be included.");
      // The package is already open here, so it is finished with the same flag that an abort or a
      // failed write passes.
      out.Finish(true, reporter);
      return kErrExportFailed;
    }
  }
  if (w.EnaAudioFile && !w.AudioFilename.empty()) {
    audio = BareFileName(w.AudioFilename);
    if (!out.IncludeMedia(w.AudioFilename)) {
      reporter.Log("The audio file " + w.AudioFilename + " could not be included.");
      out.Finish(true, reporter);
      return kErrExportFailed;
    }
  }

  char buf[512];
  std::string smil = "<smil>\n  <head>\n";
  if (w.TitleEnable && !w.Title.empty()) smil += "    <meta name=\"title\" content=\"" + Attr(w.Title) + "\"/>\n";
  if (w.AuthorEnable && !w.Author.empty()) smil += "    <meta name=\"author\" content=\"" + Attr(w.Author) + "\"/>\n";
  smil += "    <layout>\n";
  // The caption area adds to the video's height: a 320 by 240 video without margins and with Hc 50
  // gives a root of 320 by 290.
  std::snprintf(buf, sizeof buf, "      <root-layout width=\"%d\"  height=\"%d\" background-color=\"%s\"/>\n",
                W + w.LeftMarg + w.RightMarg, H + w.TopMarg + w.BottomMarg + Hc, "black");
  smil += buf;
  std::snprintf(buf, sizeof buf, "      <region id=\"video\" width=\"%d\" height=\"%d\" left=\"%d\" top=\"%d\" fit=\"fill\"/>\n",
                W, H, videoLeft, videoTop);
  smil += buf;
  std::snprintf(buf, sizeof buf, "      <region id=\"bottom\" width=\"%d\" height=\"%d\" left=\"%d\" top=\"%d\" />\n", W,
                Hc, w.LeftMarg, videoTop + H);
  smil += buf;
  smil += "    </layout>\n  </head>\n\n  <body>\n    <par>\n";
  if (!video.empty()) smil += "      <video src=\"" + Attr(video) + "\" region=\"video\"/>\n";
  if (!audio.empty()) smil += "      <audio src=\"" + Attr(audio) + "\"/>\n";
  smil += "      <seq>\n";
  smil += "        <textstream src=\"" + Attr(prefix + "1.rt") + "\" region=\"bottom\" />\n";

  // RealText.
  const CHARFORMATW& font = w.CaptionFont;
  const bool bold = (font.dwEffects & CFE_BOLD) != 0;
  std::string face;
  for (char c : Attr(Utf16ToUtf8(font.FaceName()))) face.push_back(c);
  // The offset is added because each row's time is shifted by it too: a span of 60 seconds with an
  // offset of 5 lasts "1:05.00".
  CTimecode duration(static_cast<int64_t>(span.m_nStopFrame) - span.m_nStartFrame, mode);
  duration += offset;
  std::string rt = "<window type=\"teleprompter\"\n";
  rt += "\tduration=\"" + FormatRealTextTime(duration, rate) + "\"\n";
  rt += "\twidth=\"" + std::to_string(W) + "\"\n";
  rt += "\theight=\"" + std::to_string(Hc) + "\"\n";
  rt += "\tbgcolor=\"black\"/>\n\n";
  rt += "<time begin=\"0.00\" />\n<br/>\n";
  std::snprintf(buf, sizeof buf, "<font face=\"%s\" size=\"%d\" color=\"#%02X%02X%02X\">\n\n", face.c_str(),
                FontSizeOf(font.yHeight), RichTextRed(font.crTextColor), RichTextGreen(font.crTextColor),
                RichTextBlue(font.crTextColor));
  rt += buf;

  // A line limit outside 1 to 10 falls back to 4.
  const int limit = w.MaxRollUpLines >= 1 && w.MaxRollUpLines <= 10 ? w.MaxRollUpLines : 4;
  reporter.BeginProgress(1, doc.GetRowCount(), 170);
  // State carried from row to row: centred tells whether a center tag is open, blockOpen whether a
  // roll-up block still takes lines, blockLines how many it holds, and lineCounter how many lines
  // were written for the current start time.
  bool aborted = false, centred = false, blockOpen = false;
  int blockLines = 0, lineCounter = 0;
  // No row starts at -1, so a first row at frame 0 still counts as a new start time and gets its
  // clear tag.
  int64_t previousStart = -1;
  const CTimecode firstStart(span.m_nStartFrame, mode);
  std::vector<std::string> lines;
  for (int row = span.m_nFirstRow; row <= span.m_nLastRow && !aborted; ++row) {
    CTimecode start(0, mode);
    if (!doc.GetStartTime(row, start)) continue;
    // An abort still lets this row be completed; the loop condition stops before the next one.
    if (reporter.EscapeAbort("Abort WebCast file generation?")) aborted = true;
    reporter.StepProgress(row);
    uint16_t display = kDisplayPopOn;
    doc.GetDisplayMode(row, display);
    const bool rollUp = display >= kDisplayRollUp2 && display <= kDisplayBlockRollUp;
    if (start.GetFrames() != previousStart) lineCounter = 0;
    CRichTextContent content;
    std::string rtf;
    if (doc.GetRowText(row, rtf) && !rtf.empty()) CRtfReader::Read(rtf, DefaultCaptionCharFormat(), content);
    const int L = FormatRealTextLine(content, lines, bold);
    int x = w.LeftMarg;
    // A row without a horizontal position keeps the centring of the row before it.
    bool rowCentred = centred;
    float h = 0;
    if (doc.GetHorzPos(row, h)) {
      rowCentred = h == kPosCentre;
      // Right alignment reckons 8.5 units per character of the longest line: W 320, L 20 and no
      // margin give x = 150.
      if (h == kPosBottomRight)
        x = w.LeftMarg + W - static_cast<int>(L * 8.5);
      else if (h != kPosTopLeft && h != kPosCentre)
        x = static_cast<int>(W * h) + w.LeftMarg;
    }
    if (rowCentred != centred) {
      rt += rowCentred ? "<center/>\n" : "</center>\n";
      centred = rowCentred;
    }
    CTimecode t = start - firstStart;
    t += offset;
    const std::string timeText = "<time begin=\"" + FormatRealTextTime(t, rate) + "\" />";
    if (!blockOpen) rt += timeText;
    if (L == 0) {
      // The time was held back above while a block was open, but the clear needs one, so it is
      // written here on a new line.
      if (blockOpen) rt += "\n" + timeText;
      rt += "<br/><clear/> \n";
      blockOpen = false;
    } else {
      bool lineEnd = false;
      for (size_t i = 0; i < lines.size(); ++i) {
        rt += "<br/>";
        // A roll-up block can span rows. With a limit of 4 its first line clears the window and
        // the fourth closes the block, so the fifth line clears again and starts a new one.
        if (rollUp) {
          if (!blockOpen) {
            rt += "<clear/>";
            blockOpen = true;
            blockLines = 0;
          }
          lineEnd = ++blockLines >= limit;
          if (lineEnd) blockOpen = false;
        } else {
          if (!centred) {
            // Rows with the same start time are stacked 16 units per line: after a row of two
            // lines, the next row at that time begins at y = 32. The first line needs no y.
            if (lineCounter == 0)
              std::snprintf(buf, sizeof buf, "<pos x=\"%d\" />", x);
            else
              std::snprintf(buf, sizeof buf, "<pos x=\"%d\" y=\"%d\" />", x, lineCounter * 16);
            rt += buf;
          }
          blockOpen = false;
          lineEnd = true;
        }
        // Only the first line of a new start time clears; a further row at the same time must
        // leave the earlier one showing.
        if (i == 0 && start.GetFrames() != previousStart && !rollUp) rt += "<clear/>";
        ++lineCounter;
        rt += lines[i];
      }
      if (lineEnd) rt += "\n";
    }
    previousStart = start.GetFrames();
  }
  if (centred) rt += "</center>\n";
  rt += "\n</font>\n</window>\n";
  reporter.EndProgress();

  bool ok = true;
  if (!out.WriteFile(prefix + "1.rt", ToCrLf(rt))) ok = false;
  if (ok) smil += "      </seq>\n    </par>\n  </body>\n</smil>\n";
  if (!out.WriteFile(prefix + ".smi", ToCrLf(smil))) ok = false;
  // The link file: the SMI URL (a "/" added) and the SMIL file's name, with no line end.
  std::string url = w.SmiUrl;
  while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) url.erase(url.begin());
  while (!url.empty() && (url.back() == ' ' || url.back() == '\t')) url.pop_back();
  // An empty URL gets no slash, so the link file then holds just the SMIL file's name.
  if (!url.empty() && url.back() != '/') url.push_back('/');
  out.WriteFile(prefix + "Web.rm", Utf8ToAnsiBytes(url + prefix + ".smi"));
  if (!out.Finish(aborted || !ok, reporter)) ok = false;
  // The message is shown only when the package recorded a reason; other failures return the
  // general export error.
  if (!ok && !out.WriteError().empty()) return writeFailed();
  return ok ? kFormatNoOutput : kErrExportFailed;
}

}  // namespace

// The probe and read slots are null, as this format is only exported.
const FormatFunctions g_RealPlayerFunctions = {
    nullptr, nullptr, SaveRealPlayer,
    FormatCap_None,
    FormatOpt_None};
