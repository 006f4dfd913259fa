// What the formats ask of the media layer. First the media formats' own code: the reader and writer of each
// format whose descriptor names no functions (formats/FormatRegistry.cpp), which the format table looks up
// here for a run (CFormatTable::FindReader, FindWriter). Then the workflow calls of the formats that live
// in formats/ (the KWV routes, the trigger list): the captions of a media file extracted into a KWV file, a
// KWV file's captions inserted into a video, the frame range and rate of a video, the embedding workflow
// that lays a KWV file into an MXF OP1a or MOV file, and the start time of an MPEG stream. The media layer
// (media/) implements it; the formats reach it through FormatContext::pMedia. A context without one reads
// and writes no media format (kErrFormatNotAvailable) and answers every workflow call as the general failure
// 200. Below, the error ids the media formats give.
#pragma once

#include <cstdint>
#include <string>

#include "document/FormatContext.h"

class IReporter;

// The library result codes the extraction and insertion calls give besides 0.
enum MediaLayerResult : int {
  kMediaOpenFailed = 10,        // the input file could not be opened
  kMediaFormatUnsupported = 20,
  kMediaRateUnsupported = 30,
  kMediaCodecUnsupported = 40,
  kMediaReadFailed = 50,
  kMediaNoCaptions = 60,        // no closed captions were found
  kMediaTooLong = 70,           // longer than 24 hours
  kMediaRateMismatch = 80,      // the captions' frame rate does not match the video
  kMediaKwvWriteFailed = 100,
  kMediaGeneralFailure = 200,
  kMediaAbandoned = 255,        // the operator abandoned the run
};

// The facts of a video the embedding exports start from.
struct MediaFileInfo {
  int64_t nFirstFrame = 0;      // frame number of the first frame (its time code as a frame count)
  int64_t nDurationFrames = 0;
  int nRateNumerator = 0;
  int nRateDenominator = 1;
  bool bDropFrame = false;      // the video's time code counts drop frame
};

// The start of an MPEG stream as the stream identification reports it (negative fields: unknown).
struct MpegStreamStart {
  int nHours = -1, nMinutes = -1, nSeconds = -1;
  std::u16string strDescription;
};

class IMediaCaptionLayer {
public:
  virtual ~IMediaCaptionLayer() = default;

  // The reader (writer) of a media format id, null when the layer does not read (write) it. The media
  // readers take options.ImportFile themselves (their source is empty); the writers copy or make a video
  // into the sink.
  virtual DocFormatReadFn FindReader(int nFormatId) const = 0;
  virtual DocFormatWriteFn FindWriter(int nFormatId) const = 0;

  // Extracts the captions of a media file into a KWV file. nOptionWord is passed on as it stands (4: the
  // video's own time code starts the file at 00:00:00:00). Progress and the question "Abort file import ?"
  // go through the reporter. 0 or a MediaLayerResult.
  virtual int Extract(const std::string& strMedia, const std::string& strKwvOut, int nOptionWord,
                      IReporter& reporter) = 0;
  // Inserts a KWV file's captions into a video, written to strOut. nOptionWord: 16 web and podcast movies,
  // 8 H.264 and MPEG-2 user data. nFirstFrame: the first video frame's number. 0 or a MediaLayerResult.
  virtual int Insert(const std::string& strVideo, const std::string& strKwv, const std::string& strOut,
                     int nOptionWord, int64_t nFirstFrame, IReporter& reporter) = 0;
  // The first frame, duration and rate of a media file. 0 or a MediaLayerResult.
  virtual int GetMediaInfo(const std::string& strMedia, MediaFileInfo& info) = 0;
  // Why a media file GetMediaInfo could not read is no movie that can be read (it has no 'moov' atom, it is
  // cut short), for the message that names it; empty when that is not known.
  virtual std::string WhyUnreadable(const std::string& strMedia) { return {}; }
  // Embeds a KWV file into a video as an MXF OP1a ("op1a") or MOV ("mov ") file at strOut. 0 or a
  // MediaLayerResult (20: the video's codec cannot be embedded into the container).
  virtual int RunEmbedCaptionsWorkflow(const std::string& strVideo, const std::string& strKwv,
                                       const std::string& strOut, const char* pszContainer) = 0;
  // TRUE when the MPEG stream identification is available; otherwise it reports "Unable to find the
  // Manzanita software (MPEGID.EXE)." through the reporter.
  virtual bool FindMpegId(IReporter& reporter) = 0;
  // Identifies an MPEG stream (work files, when it needs any, go into strWorkFolder): 0 and its start, or an
  // error.
  virtual int RunMpegId(const std::string& strInput, const std::string& strWorkFolder, MpegStreamStart& start) = 0;
};

// Error ids of the MPEG-2 caption formats (import and export 33, 51 to 54, 71, 79; string-table texts, the
// batch exit codes are in app/BatchExitCodes).
inline constexpr int kErrMpegInputOpen = 9518;      // the input video could not be opened (export 203, import 100)
inline constexpr int kErrMpegNotMpeg = 9960;        // no sequence or GOP header (export 204)
inline constexpr int kErrMpegIndex = 9961;          // the stream could not be read or interpreted (export 204)
inline constexpr int kErrMpegNoMemory = 9962;       // memory exhausted (export 207)
inline constexpr int kErrMpegHdExport = 9963;       // HD video without the HD target (export 501)
inline constexpr int kErrMpegHdImport = 9964;       // HD video without the HD target (import 102)
inline constexpr int kErrMpegNoCaptions = 9965;     // no user data at all (import 101)
inline constexpr int kErrMpegNoTargetKind = 9966;   // user data, none of the target's kind (import 100)
inline constexpr int kErrMpegCCubeChannel = 9967;   // field-2 channels for C-Cube output (export 200)
inline constexpr int kErrMpegTransport = 9968;      // a transport stream on the elementary/program route
inline constexpr int kErrMpegPastEnd = 9969;        // a caption starts after the last picture
// The transport-stream route (export 51 and 52 with UseManzanita).
inline constexpr int kErrTsTwoVideos = 9940;        // more than one video stream (export 308)
inline constexpr int kErrTsThreeAudios = 9941;      // more than two audio streams (export 309)
inline constexpr int kErrTsDemux = 9942;            // the video could not be demultiplexed (export 311)
inline constexpr int kErrTsRemux = 9943;            // the output could not be multiplexed (export 313)
inline constexpr int kErrTsConfigWrite = 9944;      // the remux configuration could not be written (export 307)
inline constexpr int kErrTsTemplateOpen = 9945;     // the template could not be opened (export 317)
inline constexpr int kErrTsTemplateEmpty = 9946;    // the template holds no line (export 318)
inline constexpr int kErrTsTemplateParse = 9947;    // a template section lacks its File line (export 319)
inline constexpr int kErrTsNotNumber = 9948;        // a stream id or number line is not a number (export 320)

// Error ids of the DV caption formats (import and export 41 and 42).
inline constexpr int kErrDvImportMemory = 9523;     // the read ring could not be allocated (import)
inline constexpr int kErrDvImportFrame = 9525;      // a frame could not be buffered: the file is cut (import)
inline constexpr int kErrDvExportInputOpen = 9526;  // the input video could not be opened (export 203)
inline constexpr int kErrDvExportFrame = 9527;      // a frame could not be buffered: the input is cut (export 204)
inline constexpr int kErrDvExportMemory = 9528;     // the read ring could not be allocated (export 207)
inline constexpr int kErrDvExportNotDv = 9529;      // the input video holds no DV frame (export 204)
