// One burn-in run into an export's sink (see BurnInSession.h).
#include "video/burnin/BurnInSession.h"

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/FormatContext.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "video/burnin/BurnInEntries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void ReportBurnInFailure(IReporter& reporter, const std::string& text) { reporter.Message(text, ReportIcon::Error); }

// An empty reason stays empty, so that the message does not end in a bare blank line.
std::string UnreadableMovieReason(const std::string& strPath) {
  const std::string why = WhyMovieUnreadable(strPath);
  return why.empty() ? why : "\n\n" + why;
}

void SetBurnInLayout(SubtitleRenderSetup& s, const CQuilloDoc& doc) {
  const int32_t w = s.nRasterWidth, h = s.nRasterHeight;
  const bool bHd = IsHdRasterDevice(s.nDeviceType);
  // The rows lie on the caption grid: 32 columns between the margins, whatever the raster.
  s.bFitCaptionColumns = true;
  // FALSE selects the batch style. With an HD device neither branch scales, and the margins stay
  // in the units they came in.
  if (!doc.GetDeviceAttribs(s.attribs, s.nDeviceType)) {
    s.attribs = CSubtitleImageRender::BatchSubtitleBlock(SubtitleStyleOverrides{});  // margins of 1/10000
    if (!bHd) {
      // Margins 0 and 2 scale with the width, 1 and 3 with the height: at 720 wide, 1000 becomes
      // 720 * 1000 / 10000 = 72 pixels. The products are taken in 64 bits, and the braced list is
      // evaluated in full before the assignment changes m.
      auto& m = s.attribs.Margins;
      m = {static_cast<int32_t>(int64_t(w) * m[0] / 10000), static_cast<int32_t>(int64_t(h) * m[1] / 10000),
           static_cast<int32_t>(int64_t(w) * m[2] / 10000), static_cast<int32_t>(int64_t(h) * m[3] / 10000)};
    }
  } else if (!bHd) {
    // Device 17 counts its margins in pixels of its 720 x 480 (or 576) raster.
    const int32_t rasterH = h == 576 ? 576 : 480;
    auto& m = s.attribs.Margins;
    // A 72-pixel left margin on a 1280-wide frame becomes 72 * 1280 / 720 = 128. Vertically a
    // 576-line frame keeps its margins; other heights are scaled from 480 lines, so 48 becomes 108
    // at 1080.
    m = {static_cast<int32_t>(int64_t(m[0]) * w / 720), static_cast<int32_t>(int64_t(m[1]) * h / rasterH),
         static_cast<int32_t>(int64_t(m[2]) * w / 720), static_cast<int32_t>(int64_t(m[3]) * h / rasterH)};
  }
  CHARFORMATW own, standard;
  doc.GetCaptionFont(own);
  doc.GetCaptionFont(standard, true);
  s.font = own;
  constexpr int32_t kReadableTwips = 400;
  // Only face and height decide whether the font counts as the default, so one that differs in
  // colour or weight alone is still enlarged.
  const bool bDefault = own.FaceName() == standard.FaceName() && own.yHeight == standard.yHeight;
  // Heights are in twips, 20 to the point. The test ignores the sign, and CFM_SIZE marks the new
  // height as a valid field of the structure.
  if (bDefault && std::abs(s.font.yHeight) < kReadableTwips) {
    s.font.yHeight = kReadableTwips;
    s.font.dwMask |= CFM_SIZE;
  }
}

// The order is fixed: output path, renderer, loop, out.Finish, then the count of captions not
// shown. Each early return except the abort has already shown its message, so a caller that adds
// one would report the failure twice.
int RunBurnInSession(BurnInSessionSetup& s, const CQuilloDoc& doc, CByteSink& sink, const FormatContext& ctx,
                     BurnInStats& stats) {
  IReporter& reporter = ctx.Reporter();
  CSinkOutputPath out(sink, ctx.strTempFolder);
  if (!out.Ready()) {
    ReportBurnInFailure(reporter, "Error - Can not create the output movie file.\n\n" + out.Error());
    return kBurnInJobOutput;
  }
  CSubtitleImageRender render(doc, &reporter);
  if (!render.Begin(s.render)) {
    ReportBurnInFailure(reporter, "Error - Can not load the subtitle font.");
    return kBurnInJobFont;
  }
  CBurnInCaptions captions(doc, render, s.render.nRasterWidth, s.render.nRasterHeight, s.timing);
  // Replaces any output path the caller has set in the request.
  s.request.strOutput = out.Path();
  // RunBurnIn resets stats before anything else, so the error text and frame count read below
  // belong to this run.
  const int r = RunBurnIn(s.request, captions, reporter, stats);
  render.End();
  const std::string detail = stats.strError.empty() ? std::string() : "\n\n" + stats.strError;
  switch (r) {
    case kBurnInOk: break;
    case kBurnInAborted: return kFormatNoOutput;
    case kBurnInInputOpen:
      ReportBurnInFailure(reporter, "Error opening the input movie file.\n\n" + s.request.strInput +
                                        UnreadableMovieReason(s.request.strInput));
      return kBurnInJobInputOpen;
    case kBurnInNoVideo:
      ReportBurnInFailure(reporter, "Error - Can not find video track in input movie.");
      return kBurnInJobNoVideo;
    // Shares its job result with the missing video track; only the message tells the two apart.
    case kBurnInDecoder:
      ReportBurnInFailure(reporter, "Error - Can not decode the video track of the input movie file.");
      return kBurnInJobNoVideo;
    case kBurnInInputCut:
      ReportBurnInFailure(reporter, "Error reading the input movie file: it is cut short or damaged.\n\n" +
                                        s.request.strInput + detail);
      return kBurnInJobInputOpen;
    case kBurnInEncoder:
      ReportBurnInFailure(reporter, "Error compressing frame." + detail);
      return kBurnInJobFailed;
    // Takes kBurnInOutput, which the loop also returns when a frame or packet cannot be allocated;
    // detail is then empty.
    default:
      ReportBurnInFailure(reporter, "Error writing the output movie file." + detail);
      return kBurnInJobOutput;
  }
  // Reached only after kBurnInOk: a failed or aborted run returns without calling Finish.
  if (!out.Finish()) {
    ReportBurnInFailure(reporter, "Error writing the output movie file.\n\n" + out.Error());
    return kBurnInJobOutput;
  }
  // Captions that start after the movie's last frame, or end before its first, were never shown: counted.
  const int64_t first = s.request.nStartFrame, end = first + stats.nFrames;
  int nOutside = 0;
  for (int row = 1; row <= doc.GetRowCount();) {
    CTimecode start, stop;
    bool bStart = false, bStop = false;
    doc.GetRowTimes(row, start, stop, bStart, bStop);
    // A caption may span several rows. The max keeps last from falling below row, so the loop
    // always moves forward.
    const int last = std::max(row, doc.GetCaptionLastRow(row));
    std::u16string text;
    bool bText = false;
    // One row with anything but spaces, tabs and line breaks is enough; a blank caption, or one
    // without a start time, is not counted.
    for (int r = row; r <= last && !bText; ++r)
      bText = doc.GetRowPlainText(r, text) &&
              std::any_of(text.begin(), text.end(), [](char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; });
    if (bStart && bText) {
      const int64_t a = captions.ToVideoFrames(start.GetFrames());
      // Without a stop time the caption is taken as one frame long.
      const int64_t b = bStop ? captions.ToVideoFrames(stop.GetFrames()) : a + 1;
      // The movie covers first up to, but not including, end. With a start of 100 and 50 frames,
      // end is 150: a caption that starts at 150 or stops at 100 lies outside, one that stops at
      // 101 does not.
      if (a >= end || b <= first) ++nOutside;
    }
    row = last + 1;
  }
  if (nOutside > 0) {
    const std::string text = "WARNING exporting subtitles into the video file.\n\n" + std::to_string(nOutside) +
                             (nOutside == 1 ? " caption lies" : " captions lie") +
                             " outside the frames of the movie and " + (nOutside == 1 ? "was" : "were") +
                             " not burnt in.\n\n" + s.request.strInput;
    reporter.Message(text, reporter.IsBatchMode() ? ReportIcon::Error : ReportIcon::Warning);  // batch: standard error
  }
  // Captions outside the movie only bring the warning; the run still counts as a success.
  return 0;
}

bool ChooseBurnInStart(const CQuilloDoc& doc, const BurnInMovieInfo& info, const FormatContext& ctx,
                       int64_t* pFrames) {
  *pFrames = 0;
  // The document's mode, not info.nTcMode, governs both the dialog and the count: in a 25-frame
  // mode 00:00:10:00 gives 250 frames.
  const int mode = doc.GetTimeCodeMode();
  std::string fileTime, settingsTime;
  if (info.bHasTimeCode) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", info.nTcHours, info.nTcMinutes, info.nTcSeconds,
                  info.nTcFrames);
    fileTime = text;
  }
  if (doc.m_video.m_bMovieOffsetSet) settingsTime = doc.m_video.m_strMovieOffset;
  // The dialog proposes the movie's own start; without it (batch runs) the movie's relative time counts,
  // moved by the video settings' offset when one is set.
  const bool bAsk = ctx.pDialogs != nullptr;
  std::string chosen = bAsk && !fileTime.empty() ? fileTime : settingsTime;
  if (bAsk && !ctx.pDialogs->ChooseStartTimeCode(fileTime, settingsTime, mode, chosen)) return false;
  // Cancel and an empty choice both leave *pFrames at 0; only the return value tells them apart.
  if (!chosen.empty()) *pFrames = CTimecode(chosen, mode).GetFrames();
  return true;
}
