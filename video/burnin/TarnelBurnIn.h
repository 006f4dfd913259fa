// Export 121, "(Burn Subtitles) into QuickTime mov/mp4 using Morvane Media Framework": the captions
// composited over the movie by libavfilter's overlay (the caption frames rendered at the video mode's size
// as the overlay input), compressed as H.264 at the chosen bit rate or as ProRes 422, the sound copied.
#pragma once

class CByteSink;
class CQuilloDoc;
struct ExportOptions;
struct FormatContext;

inline constexpr int kErrBurnInRate = 9914;   // "The frame rate of the input file is not supported."
inline constexpr int kErrBurnInProbe = 9920;  // the input could not be probed

// 0, kFormatNoOutput (Cancel in the starting time code dialog) or an error id / job result.
int SaveTarnelBurnIn(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);
