// The YUY2 720 x 12 AVI of line-21 waveforms (import and export id 50): one 34,560-byte sample per video
// frame whose first block ends in the field-1 line-21 waveform, so that an editing system keeps the caption
// data as a track of its own; and the probe of an AVI file's frame rate and length for the batch job.
#pragma once

#include <cstdint>
#include <string>

class CByteSink;
class CQuilloDoc;
class IReporter;
struct ExportOptions;
struct FormatContext;
struct ImportOptions;

inline constexpr uint32_t kYuy2SampleBytes = 34560;   // four blocks of 8,640 bytes
inline constexpr uint32_t kYuy2BlockBytes = 8640;
inline constexpr uint32_t kYuy2WaveformOffset = 7920;  // the last 720 bytes of the first block
inline constexpr uint32_t kYuy2ImageSize = 34816;      // what the format's image size says

// Job results of the export besides the shared error ids.
inline constexpr int kYuy2WriteFailed = 202;    // a sample could not be written
inline constexpr int kYuy2OutputOpen = 203;     // the output could not be created
inline constexpr int kYuy2NoFrames = 206;       // the batch job's input AVI holds no frame
inline constexpr int kYuy2NoMemory = 207;
// Error id of a "Line-21 memory" failure ("Error exporting movie file for NLE.\n\nMemory allocation
// error...").
inline constexpr int kErrYuy2Memory = 9522;

// The time-code mode of a frame rate: below 24.5 film (3), below 25.5 PAL (2), below 30 drop frame (1),
// else non-drop (0).
int AviTimeCodeModeOfRate(uint32_t nRate, uint32_t nScale);
// The mode of the AVI file's frame rate and its length in frames (*pMode 1 and *pFrameCount 0 when the
// file cannot be read; the failure is shown through the reporter). Always 0.
int GetAviTimeCodeMode(const std::string& strFile, int* pMode, unsigned* pFrameCount, IReporter& reporter);

int SaveYuy2AviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                        const FormatContext& ctx);
int LoadYuy2AviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
