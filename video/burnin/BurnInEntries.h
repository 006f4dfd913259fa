// The document side of the subtitle burn-ins: the export entries of ids 39 "(Burn Subtitles) into AVI",
// 103 "(Burn Subtitles) into QuickTime mov/mp4" and 108 "(Burn Simulated Open Captions) into QuickTime
// mov/mp4", 121 (the same composited by libavfilter's overlay), and the time-code scan of a QuickTime
// movie for the video settings.
#pragma once

#include <string>

class CByteSink;
class CQuilloDoc;
class CTimecode;
class IReporter;
struct ExportOptions;
struct FormatContext;

// The job results of the burn-ins besides the shared error ids.
enum BurnInJobResult : int {
  kBurnInJobFailed = 200,       // the burn-in could not run (encoder, decoder, renderer)
  kBurnInJobOutput = 201,       // the output could not be written
  kBurnInJobInputOpen = 203,    // the input is not a movie that can be read (a QuickTime file without 'moov')
  kBurnInJobNoVideo = 204,      // the input has no video track
  kBurnInJobFont = 215,         // the subtitle font could not be loaded
};

// A copy of options.ExportInputFile with the current program's captions burnt into its frames, into the
// sink (an AVI for 39; a QuickTime or MP4 file, by the extension of options.ExportFile, for 103, 108, 121).
// 0, kFormatNoOutput (the operator cancelled or aborted: no file) or an error id / job result.
int SaveBurnInVideo(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                    const FormatContext& ctx);

// The start time code of a QuickTime movie's time-code track: 0 when the movie was read (*pbFound 1 with
// the time code in *pFirst, in the track's mode), 1 when the file cannot be read as a movie. *pbFound is not
// cleared; the operator's abort sets it back to 0.
int ScanQuickTimeTimeCode(const std::string& strPath, CTimecode* pFirst, int nUnused, int* pbFound,
                          IReporter& reporter);
