// Subtitle burn-in into a QuickTime or MP4 copy of a movie (see CSubtitleVideoFileQt.h).
#include "video/burnin/CSubtitleVideoFileQt.h"

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "platform/Reporter.h"
#include "video/VideoCompressors.h"
#include "video/burnin/BurnInEntries.h"
#include "video/burnin/BurnInSession.h"

#include <algorithm>
#include <cctype>

namespace {

// Takes the extension after the last dot, in lower case: "clips/Movie.MP4" gives "mp4". A dot
// before the last slash belongs to a folder name, so "cut.v2/movie" gives "", as does a name
// without a dot. The cast to unsigned char is needed because tolower is undefined for negative
// char values, which the bytes of non-ASCII names can be.
std::string LowerExtension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = name.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// Export 108's look: the broadcast closed-caption style at the movie's size.
void SimulatedOpenCaptions(SubtitleRenderSetup& s) {
  // Reads the raster size from the setup, so the size must be filled in before the call.
  // Everything written below replaces what the document's layout put there.
  const int32_t w = s.nRasterWidth, h = s.nRasterHeight;
  DeviceAttribsBlock& b = s.attribs;
  b.BckgndColor = 0x000000;
  b.ForgndColor = 0xFFFFFF;
  b.BorderColor = 0x000000;
  b.BckgndType = 1;
  b.Transparency = 255;
  b.ApplyBorder = false;
  // The side margins depend on the width alone; the top and bottom margins stay at 1000 for every
  // size.
  const int32_t x = w == 720 ? 1000 : 1703;
  b.Margins = {x, 1000, x, 1000};
  // 960 serves every size without a case of its own below. On rasters above 576 lines the height
  // is scaled down in advance to cancel the renderer's growth: at 1920 x 1080, 960 * 480 / 1080
  // gives 426, which the renderer brings back to about 960. A 720 wide raster of 480 or 576 lines
  // keeps its 400 unscaled.
  int32_t twips = 960;
  if (w == 720)
    twips = 400;
  else if (w == 1280 && h == 720)
    twips = 640;
  else if (w == 3840 && h == 2160)
    twips = 1880;
  // The renderer grows fonts on rasters above 576 lines by the raster height over 480: the height given
  // here is the one drawn.
  if (h > 576) twips = static_cast<int32_t>(int64_t(twips) * 480 / h);
  // Starts from an empty format so that no font attribute of the document survives. The mask names
  // the fields that count: face, size and bold.
  s.font = CHARFORMATW{};
  s.font.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD;
  s.font.dwEffects = CFE_BOLD;
  s.font.SetFaceName(u"Courier New");
  // The floor of 20 twips, one point, keeps the integer division above from leaving a vanishing
  // font on an extremely tall raster.
  s.font.yHeight = std::max<int32_t>(twips, 20);
}

}  // namespace

// Any other extension, or none, falls back to "mov". The result is a string literal, so callers
// may keep the pointer.
const char* CSubtitleVideoFileQt::MuxerOf(const std::string& strOutputName) {
  const std::string e = LowerExtension(strOutputName);
  if (e == "mp4" || e == "m4v") return "mp4";
  if (e == "3gp") return "3gp";
  return "mov";
}

// Inspects the movie and writes the two sizes only on success; after a failure the caller's
// variables are unchanged. The message has already been shown when a non-zero code comes back, so
// callers need only translate the code.
int CSubtitleVideoFileQt::GetInfoQt(const std::string& strInput, int32_t& nWidth, int32_t& nHeight,
                                    IReporter& reporter) {
  BurnInMovieInfo info;
  switch (InspectBurnInMovie(strInput, info)) {
    case BurnInOpen::NotOpened:
      ReportBurnInFailure(reporter, "Error opening the input movie file (OpenMovieFile).\n\n" + strInput +
                                        UnreadableMovieReason(strInput));
      return 1;
    case BurnInOpen::NoMovie:
      ReportBurnInFailure(reporter, "Error opening the input movie file (NewMovieFromFile).\n\n" + strInput +
                                        UnreadableMovieReason(strInput));
      return 2;
    case BurnInOpen::NoVideo:
      ReportBurnInFailure(reporter, "Error - Can not find video track in input movie.");
      return 3;
    case BurnInOpen::Ok: break;
  }
  nWidth = info.nWidth;
  nHeight = info.nHeight;
  return 0;
}

// Runs in a fixed order: inspect the movie, ask for the start, ask for the compressor, then fill
// one setup and hand it to the session. Nothing is passed to the sink before that last step, so a
// failed check or a cancelled dialog returns without output from here.
int CSubtitleVideoFileQt::SubtitleVideoFileQt(const std::string& strInput, const std::string& strOutputName,
                                              const CQuilloDoc& doc, int nExportType, CByteSink& sink,
                                              const FormatContext& ctx) {
  // Cleared first, so that an early return does not leave the counts of the previous run.
  m_stats = BurnInStats{};
  IReporter& reporter = ctx.Reporter();
  BurnInMovieInfo info;
  switch (InspectBurnInMovie(strInput, info)) {
    case BurnInOpen::NotOpened:
      ReportBurnInFailure(reporter, "Error opening the input movie file (OpenMovieFile).\n\n" + strInput +
                                        UnreadableMovieReason(strInput));
      return kBurnInJobInputOpen;
    case BurnInOpen::NoMovie:
      ReportBurnInFailure(reporter, "Error opening the input movie file (NewMovieFromFile).\n\n" + strInput +
                                        UnreadableMovieReason(strInput));
      return kBurnInJobInputOpen;
    case BurnInOpen::NoVideo:
      ReportBurnInFailure(reporter, "Error - Can not find video track in input movie.");
      return kBurnInJobNoVideo;
    case BurnInOpen::Ok: break;
  }
  // The captions are rendered at exactly this size, so a movie without a positive width and height
  // cannot be processed and is reported as having no usable video.
  if (info.nWidth <= 0 || info.nHeight <= 0) {
    ReportBurnInFailure(reporter, "Error - Can not find video media size in input movie file.");
    return kBurnInJobNoVideo;
  }
  int64_t start = 0;
  if (!ChooseBurnInStart(doc, info, ctx, &start)) return kFormatNoOutput;

  // The compressor: the encoders the container takes, H.264 preselected.
  const char* muxer = MuxerOf(strOutputName);
  // Listed for the same muxer that later writes the file, so the choice is limited to encoders
  // this container takes.
  const std::vector<VideoCompressor> list = ListVideoCompressors(muxer);
  int index = FindVideoCompressor(list, "libx264");
  std::vector<std::string> names;
  for (const VideoCompressor& c : list) names.push_back(c.strName);
  // Without a dialog provider the preselected entry stands. A refused dialog ends the export as a
  // cancellation, with no error message.
  if (ctx.pDialogs && !ctx.pDialogs->ChooseVideoCompressor(names, index)) return kFormatNoOutput;
  // An index outside the list moves to its last entry: with five compressors, -1 or 7 becomes 4.
  if (index < 0 || index >= static_cast<int>(list.size())) index = static_cast<int>(list.size()) - 1;

  BurnInSessionSetup s;
  s.render.nDeviceType = 46;  // "Generic Subtitles"
  s.render.nRasterWidth = info.nWidth;
  s.render.nRasterHeight = info.nHeight;
  SetBurnInLayout(s.render, doc);
  // Must follow SetBurnInLayout, since it overrides the colours, margins and font for export 108
  // only.
  if (nExportType == 108) SimulatedOpenCaptions(s.render);
  // Caption frame counts to video frames: 24-frame documents count in tens, the others in eights of the
  // video's rate.
  const double rate = info.nRateDen > 0 ? double(info.nRateNum) / info.nRateDen : 29.97;
  s.timing.nDocFactor = doc.GetTimeCodeMode() == 3 ? 10 : 8;
  // The start frame below is multiplied by the document factor before it is divided by this one,
  // so the integer division drops only the final fraction. With factors of 10 and 8, for instance,
  // frame 101 becomes 1010 / 8 = 126.
  s.timing.nVideoFactor = VideoFactorOfCode(FrameRateCode(rate));
  s.timing.bBlankFrames = ctx.device.bEnaBlankFrames;
  s.timing.nBlankFrames = ctx.device.nBlankFrames;
  s.request.strInput = strInput;
  s.request.strMuxer = muxer;
  s.request.strEncoder = list[static_cast<size_t>(index)].strEncoder;
  s.request.bCopyAllTracks = true;
  // The first frame's time code on the same scale as the captions.
  s.request.nStartFrame = start * s.timing.nDocFactor / s.timing.nVideoFactor;
  return RunBurnInSession(s, doc, sink, ctx, m_stats);
}
