// Export 121 (see TarnelBurnIn.h).
#include "video/burnin/TarnelBurnIn.h"

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "platform/Reporter.h"
#include "video/burnin/BurnInEntries.h"
#include "video/burnin/BurnInSession.h"
#include "video/burnin/CSubtitleVideoFileQt.h"

#include <string>

namespace {

// A frame rate matches when it lies strictly between lo and hi; the bounds themselves are outside.
struct RateWindow {
  double lo, hi;
  int nMode;      // time-code mode (1: 0 without the drop-frame flag)
  bool bHalved;   // 50 and 60 frames a second count their time codes at 25 and 30
};

// Neighbouring windows share a bound but do not overlap, so at most one can match. 30000/1001 is
// about 29.970 and falls in the window from 29.955 to 29.985, while an exact 30 falls in the next
// one.
const RateWindow kRates[] = {
    {23.964, 23.988, 3, false}, {23.988, 24.012, 3, false}, {24.9875, 25.0125, 2, false},
    {29.955, 29.985, 1, false}, {29.985, 30.015, 0, false}, {49.975, 50.025, 2, true},
    {59.91, 59.97, 1, true}, {59.97, 60.03, 0, true},
};

}  // namespace

// Checks the video mode, the frame size and the frame rate before asking for the starting time
// code, so the user is not questioned about a movie that would then be refused.
int SaveTarnelBurnIn(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  // 720 x 480 holds for every video mode without a case below.
  int32_t w = 720, h = 480;
  switch (doc.GetVideoMode()) {
    case 1: h = 576; break;
    case 3: w = 1280, h = 720; break;
    case 4: w = 1920, h = 1080; break;
    case 5:
      ReportBurnInFailure(reporter, "Error: This export does not support Video Mode UHD-1 yet.");
      return kBurnInJobFailed;
    default: break;
  }
  int32_t iw = 0, ih = 0;
  // GetInfoQt has already shown its message, so only the code is translated here: 3 means no video
  // track, 1 and 2 both mean the input could not be opened.
  switch (CSubtitleVideoFileQt::GetInfoQt(options.ExportInputFile, iw, ih, reporter)) {
    case 0: break;
    case 3: return kBurnInJobNoVideo;
    default: return kBurnInJobInputOpen;
  }
  // The sizes must be equal because the captions are rendered at the video mode's size and nothing
  // here rescales them.
  if (iw != w || ih != h) {
    ReportBurnInFailure(reporter, "Error: The pixel dimensions (video resolution) of the input file do not match the "
                                  "currently selected Video Mode.\n\nInput file = " + std::to_string(iw) + " x " +
                                      std::to_string(ih) + "\nVideo Mode = " + std::to_string(w) + " x " +
                                      std::to_string(h));
    return kBurnInJobFailed;
  }
  BurnInMovieInfo info;
  // Inspected again because GetInfoQt hands back only the size. The denominator test also protects
  // the division that follows.
  if (InspectBurnInMovie(options.ExportInputFile, info) != BurnInOpen::Ok || info.nRateDen <= 0) {
    ReportBurnInFailure(reporter, "Error: the input file could not be probed.");
    return kErrBurnInProbe;
  }
  const double rate = double(info.nRateNum) / info.nRateDen;
  const RateWindow* win = nullptr;
  for (const RateWindow& r : kRates)
    if (rate > r.lo && rate < r.hi) {
      win = &r;
      break;
    }
  if (!win) {
    ReportBurnInFailure(reporter, "The frame rate of the input file is not supported.");
    return kErrBurnInRate;
  }
  int64_t start = 0;
  if (!ChooseBurnInStart(doc, info, ctx, &start)) return kFormatNoOutput;

  BurnInSessionSetup s;
  s.render.nDeviceType = 46;
  s.render.nRasterWidth = w;
  s.render.nRasterHeight = h;
  SetBurnInLayout(s.render, doc);
  // Converts time-code frames to video frames. At 50 frames a second the time code counts 25, so
  // caption frame 100 is video frame 200; at 25 both numbers agree.
  s.timing.nDocFactor = win->bHalved ? 2 : 1;
  s.timing.nVideoFactor = 1;
  s.timing.bBlankFrames = ctx.device.bEnaBlankFrames;
  s.timing.nBlankFrames = ctx.device.nBlankFrames;
  s.request.strInput = options.ExportInputFile;
  s.request.strMuxer = CSubtitleVideoFileQt::MuxerOf(options.ExportFile);
  const bool bProRes = options.BurnSubsTarnelCodec == 1;
  // Overrides the container derived from the file name, so even an output named .mp4 is written as
  // QuickTime when ProRes is chosen.
  if (bProRes) s.request.strMuxer = "mov";  // ProRes is a QuickTime codec
  s.request.strEncoder = bProRes ? "prores_ks" : "libx264";
  // The option is in thousands: 8000 becomes 8000000. It is widened to 64 bits before the
  // multiplication so that a large value does not overflow an int. For ProRes the option is
  // ignored and 0 is passed.
  s.request.nBitRate = bProRes ? 0 : int64_t(options.BurnSubsTarnelBitRate) * 1000;
  s.request.bOverlayFilter = true;
  // Scaled by the same factor as the captions, or the two would drift apart at 50 and 60 frames a
  // second: a start of 90000 becomes 180000.
  s.request.nStartFrame = start * s.timing.nDocFactor;
  // Needed by the session call but dropped on return; callers of this export get only the result
  // code.
  BurnInStats stats;
  return RunBurnInSession(s, doc, sink, ctx, stats);
}
