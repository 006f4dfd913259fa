// Subtitle burn-in into an AVI copy of a video (see CSubtitleVideoFile.h).
#include "video/burnin/CSubtitleVideoFile.h"

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "video/VideoCompressors.h"
#include "video/burnin/BurnInEntries.h"
#include "video/burnin/BurnInSession.h"

// Settles the compressor, probes the movie, then fills one session setup and hands it to
// RunBurnInSession, the only call here given the sink, so each earlier return leaves the output
// untouched. pIndex must not be null: it brings in the suggested choice and takes back the one
// used.
int CSubtitleVideoFile::SubtitleVideoFile(const std::string& strInput, CByteSink& sink, int64_t nStartFrame,
                                          int* pIndex, const std::vector<VideoCompressor>& compressors,
                                          const CQuilloDoc& doc, const FormatContext& ctx) {
  // Cleared before any return, so a failed or cancelled call can't show the previous run's counts.
  m_stats = BurnInStats{};
  IReporter& reporter = ctx.Reporter();
  if (compressors.empty()) return kBurnInJobFailed;
  std::vector<std::string> names;
  for (const VideoCompressor& c : compressors) names.push_back(c.strName);
  int index = *pIndex;
  if (ctx.pDialogs && !ctx.pDialogs->ChooseVideoCompressor(names, index)) return kFormatNoOutput;
  // With three compressors, -1 or 7 becomes 2, the last. The empty check above keeps this from
  // going below zero, and a cancelled dialog returns before *pIndex changes.
  if (index < 0 || index >= static_cast<int>(compressors.size())) index = static_cast<int>(compressors.size()) - 1;
  *pIndex = index;

  BurnInMovieInfo info;
  switch (InspectBurnInMovie(strInput, info)) {
    case BurnInOpen::NotOpened:
    case BurnInOpen::NoMovie:
      ReportBurnInFailure(reporter, "Error: can't load input video file.\n\n" + strInput + UnreadableMovieReason(strInput));
      return kBurnInJobInputOpen;
    case BurnInOpen::NoVideo:
      ReportBurnInFailure(reporter, "Error: can't find the video output pin of the source filter.");
      return kBurnInJobNoVideo;
    case BurnInOpen::Ok: break;
  }
  if (info.nWidth <= 0 || info.nHeight <= 0) {
    ReportBurnInFailure(reporter, "Error: can't obtain the video file width and height information.");
    return kBurnInJobNoVideo;
  }
  BurnInSessionSetup s;
  s.render.nDeviceType = 17;
  s.render.nRasterWidth = info.nWidth;
  s.render.nRasterHeight = info.nHeight;
  SetBurnInLayout(s.render, doc);
  // Frames count in the document's time-code frames.
  s.timing.bBlankFrames = ctx.device.bEnaBlankFrames;
  // Both timing factors stay 1, so counts aren't rescaled. With 2 blank frames, a caption at 50 to
  // 100 stops at 98.
  s.timing.nBlankFrames = ctx.device.nBlankFrames;
  s.request.strInput = strInput;
  s.request.strMuxer = "avi";
  s.request.strEncoder = compressors[static_cast<size_t>(index)].strEncoder;
  s.request.bFrameNumbered = true;
  // With a start of 1500, a caption starting at 1510 first shows on the eleventh video frame.
  s.request.nStartFrame = nStartFrame;
  return RunBurnInSession(s, doc, sink, ctx, m_stats);
}
