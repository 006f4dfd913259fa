// What the caption-data formats ask of the media layer: the captions of a media file extracted into a KWV
// file, a KWV file's captions inserted into a video, the frame range and rate of a video, the embedding
// workflow that lays a KWV file into an MXF OP1a or MOV file, and the start time of an MPEG stream. The
// media layer (media/) implements it; the formats reach it through FormatContext::pMedia, and a context
// without one answers every call as the general failure 200.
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

  // The captions of an MPEG-2 video elementary or program stream (options.ImportFile) into the document, as
  // import format nFormatId (33, 51 to 54) reads them. 0 or an error id.
  virtual int LoadMpegCaptions(int nFormatId, const ImportOptions& options, CQuilloDoc& doc,
                               const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // A copy of the video options.ExportInputFile with the document's captions in its user data, as export
  // format nFormatId writes them, into the sink. 0, kFormatNoOutput or an error id.
  virtual int SaveMpegCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                               const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // The captions of the MXF file options.ImportFile (SMPTE 436M CDPs, or OP-47 teletext from service 10 on)
  // into the document, as import format 72 reads them. 0 or an error id.
  virtual int LoadMxfCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // A copy of the MXF OP1a video options.ExportInputFile with the document's captions as SMPTE 436M CDPs, as
  // export format nFormatId (72) writes it, into the sink. 0 or an error id (the exports' job results 203 to
  // 209 as they stand).
  virtual int SaveMxfCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                              const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // The captions-only AAF of export nFormatId (73 the document's captions, 74 the KWV file
  // options.KwvInputFile, 94 the SCC file options.ExportInputFile), made by the outside generator, into the
  // sink. 0 or an error id (the exports' job results 200, 203 and 207 as they stand).
  virtual int SaveAvidAaf(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                          const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // A copy of the video options.ExportInputFile with the current program's captions burnt into its
  // frames, as export format nFormatId (39 AVI, 103, 108 and 121 QuickTime or MP4) writes it, into the
  // sink. 0, kFormatNoOutput or an error id (the burn-ins' job results 200, 201, 203, 204, 215).
  virtual int SaveBurnInVideo(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                              const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // The black video of export nFormatId (37, 38, 44, 45, 88, 89, 106) for editing systems: the current
  // program's captions on a plain background over the NLE range, as an AVI or a QuickTime movie, into the
  // sink. 0, kFormatNoOutput (cancelled) or an error id (the job results 200, 207, 214, 215 as they stand).
  virtual int SaveNleBlackVideo(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // The YUY2 720 x 12 AVI of line-21 waveforms (id 50): the captions of options.ImportFile into the
  // document, or the current program written over the NLE range (in batch mode the range of the AVI
  // options.ExportInputFile when given). 0 or an error id (the job results 200 to 207 as they stand).
  virtual int LoadYuy2AviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  virtual int SaveYuy2AviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                  const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // The captions of the line-21 waveforms of the 720 x 486 video options.ImportFile into the document, as
  // import format 57 reads them. 0 or an error id.
  virtual int LoadNleAviCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // A copy of the 720 x 486 video options.ExportInputFile with the document's captions drawn as line-21
  // waveforms, as export format 57 writes it, into the sink. 0, kFormatNoOutput or an error id.
  virtual int SaveNleAviCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                                 const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // The captions of the DV video options.ImportFile (any container: DV frames are found by their signature)
  // into the document, as import formats 41 and 42 read them. 0 or an error id.
  virtual int LoadDvCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
  // A copy of the DV video options.ExportInputFile, byte for byte but for the caption packs of its frames,
  // carrying the document's captions, into the sink (export formats 41 and 42). 0, kFormatNoOutput or an
  // error id.
  virtual int SaveDvCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                             const FormatContext& ctx) {
    return kErrFormatNotAvailable;
  }
};
