// DVDit Pro HD subtitle script writer.
#include "formats/broadcast/CDvdItScript.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "formats/broadcast/ScriptSupport.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "formats/common/TimedRows.h"

namespace {

// The same bits mark bold, underline and italic in the attribute words of the laid-out text and in
// the running state, so an XOR of the two shows what changed.
constexpr uint16_t kBold = 0x40, kUnderline = 0x20, kItalic = 0x10;

float Snap(float f) {
  if (f > 0.0f) return f < 0.25f ? 0.0f : f < 0.75f ? -1.0f : -2.0f;
  return f;
}

}  // namespace

// The script is built in memory and handed to the sink in one write at the end, so the error and
// cancel returns leave the sink untouched.
int SaveDvdItScript(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  // The script is laid out on the "Blu-ray" device: the current one when it is selected, else a facade of
  // the run's own with that device (the operator's device stays as it is).
  const bool switched = ctx.device.nDeviceType != kCapDevBluRay || !ctx.pCaptionData;
  CCaptionControl own;
  if (switched) {
    own.SetReporter(&reporter);
    if (own.SelectDevice(kCapDevBluRay) != 0) return kErrExportFailed;
    own.SetDefaultRowWidth();
  }
  ICaptionDataService& service = switched ? own : *ctx.pCaptionData;
  CHARFORMATW font;
  doc.GetCaptionFont(font, own.IsCaptionDevice(kCapDevBluRay));
  std::string face;
  for (char16_t c : font.FaceName()) face.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  // yHeight is in twips, 20 to the point: 480 gives 24, and a fraction of a point is dropped.
  const int points = font.yHeight / 20;
  if (ctx.device.nDeviceType != kCapDevBluRay) {
    char buf[300];
    std::snprintf(buf, sizeof buf, "  %s\r\n  %d point\r\n", face.c_str(), points);
    std::string notice = std::string("NOTICE: The DVDit export utilizes the \"Blu-ray\" device.\r\n\r\n") +
                         "The current font settings for the \"Blu-ray\" device are:\r\n" + buf;
    if (font.dwEffects & CFE_BOLD) notice += "Bold\r\n";
    if (font.dwEffects & CFE_UNDERLINE) notice += "Underline\r\n";
    if (font.dwEffects & CFE_ITALIC) notice += "Italic\r\n";
    notice += "\r\nIf these font settings are correct then click \"OK\" to continue.\r\n\r\n"
              "If not then click \"Cancel\" and correct the settings by selecting\r\n"
              "the \"Blu-ray\" device (\"Subtitle\" menu \"Device\"), and then\r\n"
              "correcting the font settings (\"Subtitle\" menu \"Set Subtitle Image Font\").\r\n";
    if (reporter.Ask(notice, ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Warning) == ReportAnswer::Cancel)
      return kFormatNoOutput;
  }

  const int mode = doc.GetTimeCodeMode();
  const int count = doc.GetRowCount();
  const bool progress = reporter.BeginProgress(1, count, 181);
  std::string out = "\xEF\xBB\xBF";
  out += "$FontName = " + face + "\r";
  out += "$FontSize = " + std::to_string(points) + "\r";
  out += std::string("$Bold = ") + ((font.dwEffects & CFE_BOLD) ? "TRUE" : "FALSE") + "\r";
  out += std::string("$Underlined = ") + ((font.dwEffects & CFE_UNDERLINE) ? "TRUE" : "FALSE") + "\r";
  out += std::string("$Italic = ") + ((font.dwEffects & CFE_ITALIC) ? "TRUE" : "FALSE") + "\r";
  // The state starts from the header settings just written, so the first cue adds a style line
  // only where it differs from the font.
  uint16_t state = 0;
  if (font.dwEffects & CFE_BOLD) state |= kBold;
  if (font.dwEffects & CFE_UNDERLINE) state |= kUnderline;
  if (font.dwEffects & CFE_ITALIC) state |= kItalic;
  // Outside the anchors 0, -1 and -2, so the first cue written states both alignments.
  float lastH = -100.0f, lastV = -100.0f;
  CTimecode reference(0, mode);
  int cueNumber = 0;
  bool outOfOrder = false;
  std::vector<LaidOutLine> lines;
  for (int r = 1; r <= count; ++r) {
    if (progress) reporter.StepProgress(r);
    // The answer is acted on at the end of the loop body: the caption in hand is finished, and
    // what was built so far is still written.
    const bool stop = EscapeStopsAfterRow(reporter, doc, r, "Abort DVDit Subtitle Script file generation ?");
    // Captions without a start time or text use up a number too: if the second of three is empty,
    // the cues are numbered 1 and 3.
    ++cueNumber;
    CTimecode start(0, mode);
    if (!doc.GetStartTime(r, start)) {
      if (stop) break;
      continue;
    }
    const int last = std::max(r, doc.GetCaptionLastRow(r));
    std::u16string cue = AsciiToUtf16(std::to_string(cueNumber) + "\t" + start.GetText() + "\t");
    if (reference.GetFrames() != 0 && start < reference) {
      ReportOrderError(reporter, r);
      outOfOrder = true;
    }
    CTimecode end(0, mode);
    if (!doc.GetStopTime(r, end)) end = start + 150;
    // The order check compares with the stop before the blank frames come off. With a stop at
    // frame 100 and 2 blank frames the cue ends at 98, but a next start at 99 is still out of
    // order.
    reference = end;
    if (ctx.device.bEnaBlankFrames) end -= ctx.device.nBlankFrames;
    cue += AsciiToUtf16(end.GetText() + "\t");
    bool anyText = false;
    uint16_t attrs = 0;
    for (int k = r; k <= last; ++k) {
      std::string rtf;
      doc.GetRowText(k, rtf);
      if (rtf.empty() || doc.IsRichTextEmpty(rtf)) continue;
      float h = -1.0f;
      doc.GetHorzPos(k, h);
      CaptionLayoutInfo info;
      SetLayoutAlignment(info, h, -2.0f, 2);
      if (LayoutRowText(service, rtf, info, lines) != 0) continue;
      bool chars = false;
      for (const LaidOutLine& l : lines) chars |= !l.text.empty();
      if (!chars) continue;
      for (size_t li = 0; li < lines.size(); ++li) {
        // The bar separates laid-out lines within a row and between rows alike: a row of two lines
        // and a row of one give "a|b|c", with no bar in front.
        if (anyText || li) cue += u"|";
        cue += lines[li].text;
        // The settings lines hold for a whole cue, so one bold character makes the entire cue
        // bold.
        for (uint16_t a : lines[li].attrs) attrs |= a & (kBold | kUnderline | kItalic);
      }
      anyText = true;
    }
    if (anyText) {
      // Settings lines go into the output ahead of the held-back cue text. A cue without text
      // changes neither them nor the remembered state.
      if (attrs != state) {
        if ((attrs ^ state) & kBold) out += (attrs & kBold) ? "$Bold = TRUE\r" : "$Bold = FALSE\r";
        if ((attrs ^ state) & kUnderline) out += (attrs & kUnderline) ? "$Underlined = TRUE\r" : "$Underlined = FALSE\r";
        if ((attrs ^ state) & kItalic) out += (attrs & kItalic) ? "$Italic = TRUE\r" : "$Italic = FALSE\r";
        state = attrs;
      }
      // The caption's first row places the whole cue; the positions of its other rows affect their
      // layout alone.
      float h = -1.0f, v = -2.0f;
      doc.GetHorzPos(r, h);
      doc.GetVertPos(r, v);
      const float sh = Snap(h), sv = Snap(v);
      if (sh != lastH) {
        out += sh == 0.0f ? "$HorzAlign = LEFT\r" : sh == -2.0f ? "$HorzAlign = RIGHT\r" : "$HorzAlign = CENTER\r";
        lastH = sh;
      }
      if (sv != lastV) {
        out += sv == 0.0f ? "$VertAlign = TOP\r" : sv == -1.0f ? "$VertAlign = CENTER\r" : "$VertAlign = BOTTOM\r";
        lastV = sv;
      }
      cue += u"\r";
      out += ToUtf8Bytes(cue);
    }
    r = last;
    if (outOfOrder || stop) break;
  }
  reporter.EndProgress();
  if (outOfOrder) return kErrFormatOrder;
  sink.Write(out);
  return 0;
}

namespace {
int WriteDvdIt(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveDvdItScript(doc, options, sink, ctx);
}
}  // namespace

const FormatFunctions g_DvdItScriptFunctions = {
    nullptr, nullptr, WriteDvdIt,
    FormatCap_None,
    FormatOpt_None};
