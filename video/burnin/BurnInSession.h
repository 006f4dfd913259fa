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

// The captions' layout at the frame size (the setup's device type and raster set): the document's attribute
// block for the device, its margins (pixels of the 720-wide device raster for device 17) scaled to the frame;
// when the document keeps no block for the device, the subtitle style of batch runs: white outlined text
// inside the title-safe area, a tenth of the frame from each edge. The caption font is the document's; while
// the program keeps the document's default font, captions are drawn at least 20 points high on the 480-line
// scale (so that they read at any frame size), and made smaller where 32 of the font's widest characters
// would not fit between the margins: every row of the 32-column caption grid, indented or not, ends inside.
void SetBurnInLayout(SubtitleRenderSetup& setup, const CQuilloDoc& doc);

// Shows a burn-in failure: a message box outside batch mode; in it, standard error and the log.
void ReportBurnInFailure(IReporter& reporter, const std::string& text);
// The reason a movie cannot be read ("\n\n" and the text, after its name in a message), empty when it can.
std::string UnreadableMovieReason(const std::string& strPath);

// Runs the burn-in into the sink: 0, kFormatNoOutput (aborted) or a job result.
int RunBurnInSession(BurnInSessionSetup& setup, const CQuilloDoc& doc, CByteSink& sink, const FormatContext& ctx,
                     BurnInStats& stats);

// The start time code the operator takes for the movie's first frame (the "Select Starting Time Code"
// dialog): FALSE on Cancel; *pFrames the chosen time code's frame count in the document's mode, 0 for none.
bool ChooseBurnInStart(const CQuilloDoc& doc, const BurnInMovieInfo& info, const FormatContext& ctx,
                       int64_t* pFrames);
