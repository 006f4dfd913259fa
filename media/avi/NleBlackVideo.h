// Black videos for editing systems: one frame for every frame of a time-code range, carrying nothing but the
// current program's captions on a plain background, as a line-21 waveform (export ids 37, 38), rendered
// subtitles (44, 45, 88, 89) or OP-42 teletext lines (106). Ids 38, 45 and 88 are AVI files written here;
// 37, 44, 89 and 106 are QuickTime movies (NleBlackQuickTime.cpp). Every export writes into its sink through
// a temporary file and leaves nothing behind when it fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/Line21WaveformGenerator.h"
#include "video/render/RenderedCaption.h"

class CByteSink;
class CQuilloDoc;
class IReporter;
struct ExportOptions;
struct FormatContext;

// Job results of the black-video exports besides the error ids they share with the other writers.
inline constexpr int kNleGeneralFailure = 200;   // set-up failures, a failed AVI or movie step
inline constexpr int kNleQuickTimeMissing = 214; // no movie writer in this build
inline constexpr int kNleFontProblem = 215;      // the subtitle font could not be loaded (batch)
inline constexpr int kNleNoMemory = 207;         // the small-file table could not be allocated

// What a run tells its caller besides the result.
struct NleBlackVideoResult {
  bool bAborted = false;          // the operator stopped it with Escape (the file is finished as far as it got)
  uint32_t nFramesProduced = 0;   // frames of the range written (reused or not)
  uint32_t nFramesStored = 0;     // frames whose pictures were stored
};

// The export options.ExportFileType (37, 38, 44, 45, 88, 89, 106) of the range NleTimeCodeOffset to
// NleTimeCodeEnd. bUseSavedCompression skips the QuickTime compression choice. 0 (also after Escape),
// kErrFormatNoRows when no caption data could be prepared, kFormatNoOutput when the operator cancelled the
// compressor choice, or a job result (200, 207, 214, 215).
int SaveNleBlackVideo(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
                      int bUseSavedCompression, NleBlackVideoResult* pResult = nullptr);

// The frame geometry of the HD types from the document's video mode: 1 720 x 576, 3 1280 x 720,
// 4 1920 x 1080, 5 3840 x 2160, else 720 x 480.
void NleHdFrameSize(int nVideoMode, int& nWidth, int& nHeight);
// AVI header rates of a VideoFrameRate index for type 88 (microseconds per frame, bytes-per-second factor,
// rate at scale 100).
void NleAviRate(int nFrameRateIndex, uint32_t& nMicroSecPerFrame, uint32_t& nBytesFactor, uint32_t& nRate);
// QuickTime media time scale of a VideoFrameRate index (frame duration 100).
int NleQuickTimeScale(int nFrameRateIndex);

// The frames of one export as the containers draw them: the range, the frame keys and the content of each
// frame (the two line buffers of the line-21 and teletext types, the rendered subtitle of the subtitle
// types). Containers ask for each frame in turn and draw it only when its key is new.
class CNleFrameSource {
public:
  enum class Content { Line21, Subtitles, Teletext };

  CNleFrameSource(const CQuilloDoc& doc, const ExportOptions& options, const FormatContext& ctx);
  ~CNleFrameSource();
  CNleFrameSource(const CNleFrameSource&) = delete;
  CNleFrameSource& operator=(const CNleFrameSource&) = delete;

  // Set-up steps 2 to 7 for the export type: the range, the geometry, the caption data or the render mode.
  // 0 or the error: kNleGeneralFailure (range), kErrFormatNoRows, kNleFontProblem.
  int Prepare(int nExportType, int nWaveHigh);

  int ExportType() const { return m_nType; }
  Content Kind() const { return m_kind; }
  bool IsHd() const { return m_nType == 88 || m_nType == 89; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  uint32_t FirstFrame() const { return m_nFirst; }
  uint32_t LastFrame() const { return m_nLast; }
  uint32_t FrameCount() const { return m_nLast - m_nFirst + 1; }

  // Computes frame n (from the first to the last, in order): its key and, for a new key, its content.
  void Advance(uint32_t n);
  uint16_t Key1() const { return m_nKey1; }
  uint16_t Key2() const { return m_nKey2; }
  uint32_t PackedKey() const { return uint32_t(m_nKey1) << 16 | m_nKey2; }
  // The key under which the small-file options find an identical stored frame: the packed key, except that
  // every subtitle frame without a subtitle looks alike.
  uint32_t ReuseKey() const;
  // One step of a container's frame loop: the progress, the operator's Escape (FALSE, with the result's
  // abort flag set), then Advance(n).
  bool Step(uint32_t n, IReporter& reporter, NleBlackVideoResult& result);

  // Line-21 and teletext content: the field buffers (720 samples) and, for teletext, whether each was
  // drawn this frame and on which picture row.
  const int16_t* Field1() const { return m_line1; }
  const int16_t* Field2() const { return m_line2; }
  bool TeletextLine(int nField, int& nRow) const;

  // Subtitle content: whether frame n shows the current subtitle, its bottom-up pixels (width x height
  // ARGB) and the union rectangle of the rendering (empty: the whole frame).
  bool ShowsSubtitle() const { return m_bShows; }
  const std::vector<uint32_t>& Pixels() const { return m_pixels; }
  const RenderRect& SubtitleRect() const { return m_rcSubtitle; }

  void EndRender();

private:
  bool FindNextSubtitle();
  int64_t ToExportFrames(int64_t nFrames, bool bRoundUp) const;

  const CQuilloDoc& m_doc;
  const ExportOptions& m_options;
  const FormatContext& m_ctx;
  int m_nType = 0;
  Content m_kind = Content::Line21;
  int m_nWidth = 720, m_nHeight = 486;
  uint32_t m_nFirst = 0, m_nLast = 0;
  int m_nF1 = 8, m_nF2 = 8;
  uint16_t m_nKey1 = 0, m_nKey2 = 0;

  // Line 21.
  struct Line21State;
  std::unique_ptr<Line21State> m_pLine21;
  int16_t m_line1[CLine21WaveformGenerator::kLineSamples] = {};
  int16_t m_line2[CLine21WaveformGenerator::kLineSamples] = {};

  // Teletext.
  struct TeletextState;
  std::unique_ptr<TeletextState> m_pTeletext;
  int m_nTeletextRow[2] = {-1, -1};

  // Subtitles.
  struct SubtitleState;
  std::unique_ptr<SubtitleState> m_pSubtitles;
  std::vector<uint32_t> m_pixels;
  RenderRect m_rcSubtitle;
  bool m_bShows = false;
  int m_nNextRow = 1;
  int64_t m_nSubIn = -1, m_nSubOut = 0;
  uint16_t m_nRendered = 0;
  bool m_bSearched = false;
};

// The AVI side (ids 38, 45, 88): the frames of the source into a RIFF file at strPath, uncompressed or
// through the libavcodec encoder strEncoder ("rawvideo" or empty: uncompressed). 0 or a job result; messages
// of a failed step go through the reporter. nSizeLimit lowers the 4 GiB stop (0: the RIFF limit).
int WriteNleBlackAvi(CNleFrameSource& source, const ExportOptions& options, const std::string& strPath,
                     IReporter& reporter, NleBlackVideoResult& result, uint64_t nSizeLimit = 0,
                     const std::string& strEncoder = {});
// The QuickTime side (ids 37, 44, 89, 106; NleBlackQuickTime.cpp).
int WriteNleBlackQuickTime(CNleFrameSource& source, const ExportOptions& options, const std::string& strPath,
                           const FormatContext& ctx, int bUseSavedCompression, NleBlackVideoResult& result);
