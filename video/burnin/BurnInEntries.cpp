// The document side of the subtitle burn-ins (see BurnInEntries.h).
#include "video/burnin/BurnInEntries.h"

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "formats/common/MediaClock.h"
#include "platform/Reporter.h"
#include "video/VideoCompressors.h"
#include "video/burnin/BurnInSession.h"
#include "video/burnin/CSubtitleVideoFile.h"
#include "video/burnin/CSubtitleVideoFileQt.h"
#include "video/burnin/MovTimeCode.h"
#include "video/burnin/TarnelBurnIn.h"

namespace {

// Export 39: the compressor list of the AVI container with the last choice preselected (full frames when
// it is no longer there), the starting time code, then the burn-in.
int BurnSubtitlesAvi(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  const std::vector<VideoCompressor> list = ListVideoCompressors("avi");
  int index = static_cast<int>(list.size()) - 1;
  for (size_t i = 0; i < list.size(); ++i)
    if (!options.CompressorName.empty() && list[i].strName == options.CompressorName) index = static_cast<int>(i);
  BurnInMovieInfo info;
  InspectBurnInMovie(options.ExportInputFile, info);
  info.bHasTimeCode = false;  // the AVI burn-in offers the video settings' time code only
  int64_t start = 0;
  if (!ChooseBurnInStart(doc, info, ctx, &start)) return kFormatNoOutput;
  CSubtitleVideoFile burn;
  return burn.SubtitleVideoFile(options.ExportInputFile, sink, start, &index, list, doc, ctx);
}

// Exports 103 and 108.
int BurnSubtitlesQuickTime(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                           const FormatContext& ctx) {
  CSubtitleVideoFileQt burn;
  return burn.SubtitleVideoFileQt(options.ExportInputFile, options.ExportFile, doc, nFormatId, sink, ctx);
}

// The document on the movie's clock: re-timed to the movie's rate (the burn-ins count the document's frames as
// the video's), and in runs that ask no starting time code, on its time code or its first frame by the rule of
// every media route, counted from 00:00:00:00. FALSE when no caption falls inside the movie (said).
bool PlaceOnBurnInMovie(int nFormatId, const CQuilloDoc& doc, const std::string& strInput, const FormatContext& ctx,
                        CQuilloDoc& placed) {
  BurnInMovieInfo info;
  if (InspectBurnInMovie(strInput, info) != BurnInOpen::Ok || info.nRateDen <= 0) {
    placed = doc;  // the burn-in says what is wrong with the movie
    return true;
  }
  const int code = FrameRateCode(double(info.nRateNum) / info.nRateDen);
  MovieClockSpan movie;
  movie.bExactMode = true;
  movie.strPath = strInput;
  switch (code) {
    case 2:
    case 5: movie.nMode = TC_MODE_PAL; break;
    case 3:
    case 4: movie.nMode = TC_MODE_FILM; break;
    case 1:
    case 6:
      movie.nMode = info.bHasTimeCode && info.nTcMode == TC_MODE_NTSC_NDF ? TC_MODE_NTSC_NDF : TC_MODE_NTSC_DF;
      break;
    case 7: movie.nMode = TC_MODE_NTSC_NDF; break;
    default: placed = doc; return true;
  }
  const bool bHalved = code >= 5;
  if (info.nFrames > 0) movie.nFrames = bHalved ? info.nFrames / 2 : info.nFrames;
  // The AVI burn-in offers the video settings' time code only.
  if (info.bHasTimeCode && nFormatId != 39) {
    CTimecode tc;
    if (tc.SetHMSF(static_cast<unsigned>(info.nTcHours), static_cast<unsigned>(info.nTcMinutes),
                   static_cast<unsigned>(info.nTcSeconds), static_cast<unsigned>(info.nTcFrames), movie.nMode) &&
        tc.GetFrames() > 0)
      movie.strTimeCode = tc.GetText();
  }
  if (ctx.pDialogs) {
    RetimeDocumentToMovie(doc, movie.nMode, placed, true);
    return true;
  }
  return PlaceCaptionsOnMovie(doc, movie, std::string(), kBurnInJobFailed, placed, ctx.Reporter()) == 0;
}

}  // namespace

int SaveBurnInVideo(int nFormatId, const CQuilloDoc& source, const ExportOptions& options, CByteSink& sink,
                    const FormatContext& ctx) {
  if (nFormatId != 39 && nFormatId != 103 && nFormatId != 108 && nFormatId != 121) return kErrFormatNotAvailable;
  CQuilloDoc doc;
  if (!PlaceOnBurnInMovie(nFormatId, source, options.ExportInputFile, ctx, doc)) return kBurnInJobFailed;
  switch (nFormatId) {
    case 39: return BurnSubtitlesAvi(doc, options, sink, ctx);
    case 103:
    case 108: return BurnSubtitlesQuickTime(nFormatId, doc, options, sink, ctx);
    case 121: return SaveTarnelBurnIn(doc, options, sink, ctx);
    default: return kErrFormatNotAvailable;
  }
}

int ScanQuickTimeTimeCode(const std::string& strPath, CTimecode* pFirst, int, int* pbFound, IReporter& reporter) {
  CMovFileBytes bytes;
  if (!bytes.Open(strPath)) return 1;
  MovTimeCodeTrack t;
  const MovScanResult r = ReadMovTimeCode(bytes, t);
  if (r == MovScanResult::NoMovie) return 1;
  if (reporter.EscapePressed() &&
      reporter.Ask("Abort file scanning ?", ReportButtons::YesNo, ReportAnswer::No) == ReportAnswer::Yes) {
    if (pbFound) *pbFound = 0;
    return 0;
  }
  if (r == MovScanResult::Ok && pFirst) {
    pFirst->SetHMSF(static_cast<unsigned>(t.nHours), static_cast<unsigned>(t.nMinutes),
                    static_cast<unsigned>(t.nSeconds), static_cast<unsigned>(t.nFrames), t.nMode);
    if (pbFound) *pbFound = 1;
  }
  return 0;
}
