// One burn-in run into an export's sink (see BurnInSession.h).
#include "video/burnin/BurnInSession.h"

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/FormatContext.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "video/burnin/BurnInEntries.h"

#include <cstdio>

void ReportBurnInFailure(IReporter& reporter, const std::string& text) {
  if (reporter.IsBatchMode())
    reporter.Log(text);
  else
    reporter.Message(text, ReportIcon::Error);
}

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
  s.request.strOutput = out.Path();
  const int r = RunBurnIn(s.request, captions, reporter, stats);
  render.End();
  const std::string detail = stats.strError.empty() ? std::string() : "\n\n" + stats.strError;
  switch (r) {
    case kBurnInOk: break;
    case kBurnInAborted: return kFormatNoOutput;
    case kBurnInInputOpen:
      ReportBurnInFailure(reporter, "Error opening the input movie file.\n\n" + s.request.strInput);
      return kBurnInJobInputOpen;
    case kBurnInNoVideo:
      ReportBurnInFailure(reporter, "Error - Can not find video track in input movie.");
      return kBurnInJobNoVideo;
    case kBurnInDecoder:
      ReportBurnInFailure(reporter, "Error - Can not decode the video track of the input movie file.");
      return kBurnInJobNoVideo;
    case kBurnInEncoder:
      ReportBurnInFailure(reporter, "Error compressing frame." + detail);
      return kBurnInJobFailed;
    default:
      ReportBurnInFailure(reporter, "Error writing the output movie file." + detail);
      return kBurnInJobOutput;
  }
  if (!out.Finish()) {
    ReportBurnInFailure(reporter, "Error writing the output movie file.\n\n" + out.Error());
    return kBurnInJobOutput;
  }
  return 0;
}

bool ChooseBurnInStart(const CQuilloDoc& doc, const BurnInMovieInfo& info, const FormatContext& ctx,
                       int64_t* pFrames) {
  *pFrames = 0;
  const int mode = doc.GetTimeCodeMode();
  std::string fileTime, settingsTime;
  if (info.bHasTimeCode) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", info.nTcHours, info.nTcMinutes, info.nTcSeconds,
                  info.nTcFrames);
    fileTime = text;
  }
  if (doc.m_video.m_bMovieOffsetSet) settingsTime = doc.m_video.m_strMovieOffset;
  std::string chosen = !fileTime.empty() ? fileTime : settingsTime;
  if (ctx.pDialogs && !ctx.pDialogs->ChooseStartTimeCode(fileTime, settingsTime, mode, chosen)) return false;
  if (!chosen.empty()) *pFrames = CTimecode(chosen, mode).GetFrames();
  return true;
}
