// One burn-in run into an export's sink: the subtitle render mode set up for the frame size, the caption
// schedule, the loop, and the run's failures turned into messages and job results.
#pragma once

#include <cstdint>
#include <string>

#include "video/burnin/BurnInVideo.h"
#include "video/export/CSubtitleImageRender.h"

class CByteSink;
class CQuilloDoc;
class IReporter;
struct FormatContext;

struct BurnInSessionSetup {
  SubtitleRenderSetup render;  // device, raster (the frame size), attribute block and font
  BurnInTiming timing;
  BurnInRequest request;       // input, muxer, encoder, start frame (the output is the sink's)
};

// Shows a burn-in failure: a message box outside batch mode, the log in it.
void ReportBurnInFailure(IReporter& reporter, const std::string& text);

// Runs the burn-in into the sink: 0, kFormatNoOutput (aborted) or a job result.
int RunBurnInSession(BurnInSessionSetup& setup, const CQuilloDoc& doc, CByteSink& sink, const FormatContext& ctx,
                     BurnInStats& stats);

// The start time code the operator takes for the movie's first frame (the "Select Starting Time Code"
// dialog): FALSE on Cancel; *pFrames the chosen time code's frame count in the document's mode, 0 for none.
bool ChooseBurnInStart(const CQuilloDoc& doc, const BurnInMovieInfo& info, const FormatContext& ctx,
                       int64_t* pFrames);
