// The document side of the KWV caption file: imports 69 and 85, the KWV family of exports and the caption
// cache they encode (see KwvCaptionFile.h).
#include "formats/broadcast/KwvCaptionFile.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "codec/CCapDecoder.h"
#include "codec/CTeletextCache.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CaptionEmbedSettings.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CKwvFile.h"
#include "formats/common/CPrivateTempFolder.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "formats/common/MediaClock.h"
#include "formats/common/MediaRateWindow.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace {

KwvTeletextBuilderFn g_pfnTeletextBuilder = nullptr;

bool IsBatch(const FormatContext& ctx) { return ctx.Reporter().IsBatchMode(); }

// The media layer calls of a context without a media layer fail as the general failure.
int Extract(const FormatContext& ctx, const std::string& media, const std::string& kwv, int word) {
  return ctx.pMedia ? ctx.pMedia->Extract(media, kwv, word, ctx.Reporter()) : kMediaGeneralFailure;
}

// Keeps a run's temporary folder when batch mode is told to (its path logged), else it goes with the run.
void KeepIfAsked(CPrivateTempFolder& folder, const FormatContext& ctx) {
  if (folder.IsCreated() && IsBatch(ctx) && ctx.bPreserveTempFiles) {
    folder.Keep();
    ctx.Reporter().Log("Temporary files kept in " + folder.Path());
  }
}

uint32_t ServiceMask(int nService) {
  switch (nService) {
    case 0: return 0x001;
    case 1: return 0x002;
    case 2: return 0x004;
    case 3: return 0x008;
    default: return nService >= 4 && nService <= 9 ? 0x200u << (nService - 4) : 0x001;
  }
}

}  // namespace

int KwvExtractErrorOf(int nResult) {
  switch (nResult) {
    case 0:
    case kMediaAbandoned: return 0;
    case kMediaOpenFailed: return kErrMediaOpen;
    case kMediaFormatUnsupported: return kErrMediaFormat;
    case kMediaRateUnsupported: return kErrMediaRate;
    case kMediaCodecUnsupported: return kErrMediaCodec;
    case kMediaReadFailed: return kErrMediaRead;
    case kMediaNoCaptions: return kErrMediaNoCaptions;
    case kMediaTooLong: return kErrMediaTooLong;
    case kMediaRateMismatch: return kErrMediaRateMismatch;
    case kMediaKwvWriteFailed: return kErrMediaKwvWrite;
    case kMediaGeneralFailure: return kErrMediaGeneral;
    default: return kErrImportFailed;
  }
}

int KwvInsertErrorOf(int nResult) {
  switch (nResult) {
    case 0:
    case kMediaAbandoned: return 0;
    case kMediaRateMismatch: return kErrMediaUnknown;
    default: {
      const int id = KwvExtractErrorOf(nResult);
      return id == kErrImportFailed ? kErrMediaUnknown : id;
    }
  }
}

void SetKwvTeletextBuilder(KwvTeletextBuilderFn pfn) { g_pfnTeletextBuilder = pfn; }

// --- import ---------------------------------------------------------------------------------------------

int LoadKwv(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx,
            int nFormatId) {
  IReporter& reporter = ctx.Reporter();
  CKwvFile kwv(&reporter);
  CPrivateTempFolder temp;
  std::string strKwvPath;
  if (nFormatId == KwvFormat_MediaRetrieve) {
    // The media layer extracts the captions into a temporary KWV file named by a fresh identifier.
    if (!temp.Create(ctx.strTempFolder)) return kErrImportFailed;
    std::string name = ctx.NewUuid();
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    strKwvPath = temp.File(name + ".kwv");
    const bool bZeroStart = options.ImportStartTimeCode.empty() || options.ImportStartTimeCode == "00:00:00:00";
    const int nWord = IsBatch(ctx) && bZeroStart ? 4 : 0;
    const int result = Extract(ctx, options.ImportFile, strKwvPath, nWord);
    KeepIfAsked(temp, ctx);
    if (result != 0) return KwvExtractErrorOf(result);  // 255 (abandoned): 0, nothing read
  }
  if (nFormatId == KwvFormat_MediaRetrieve && ctx.pMedia) {
    // The captions are timed on the video's frames: the document takes the video's frame rate, which the
    // exports of clock times go by.
    MediaFileInfo info;
    int nRate = 0, nMode = 0;
    bool bHalved = false;
    if (ctx.pMedia->GetMediaInfo(options.ImportFile, info) == 0 && MediaRateWindow(info, nRate, nMode, bHalved)) {
      doc.m_video.m_nVideoFrameRate = static_cast<int16_t>(nRate);
      doc.m_video.m_bFrameRateOfMovie = true;
    }
  }
  const bool bFromFile = !strKwvPath.empty();
  const int nValid = bFromFile ? kwv.ValidateFile(strKwvPath) : kwv.ValidateBytes(source.View());
  if (nValid != 0) return kErrImportFailed;
  // Validation read the header: the file's time-code mode.
  const int nFileMode = kwv.TimeCodeMode();
  if (nFileMode != doc.GetTimeCodeMode() && !doc.SetTimeCodeMode(nFileMode, !IsBatch(ctx), true)) return 0;

  CCaptionRowDocWriter rows(doc, nullptr, 1);
  int result;
  if (options.ImportService < 10) {
    CCapDecoder decoder;
    decoder.Init(nullptr, &rows, 1, nFileMode);
    decoder.m_bCorrectOverIndent = options.Correct608OverIndent != 0;
    decoder.SetOptions(ServiceMask(options.ImportService), false, false, false, false, options.Assume16x9Padding != 0);
    decoder.BeginDecoding();
    result = bFromFile ? kwv.RetrieveCC(strKwvPath, &decoder, nullptr)
                       : kwv.RetrieveCCBytes(source.View(), &decoder, nullptr);
    decoder.EndDecoding();
  } else {
    CTeletextDecoder teletext;
    teletext.Init(&rows, options.ImportTeletextPage);
    result = bFromFile ? kwv.RetrieveCC(strKwvPath, nullptr, &teletext)
                       : kwv.RetrieveCCBytes(source.View(), nullptr, &teletext);
    teletext.Finish();
  }
  return result != 0 ? kErrImportFailed : 0;
}

// --- export ---------------------------------------------------------------------------------------------

int BuildMergedCaptionStream(const CQuilloDoc& doc, CCaptionCache& cache, bool bDuplicateControlCodes,
                             const FormatContext& ctx) {
  CCaptionControl own;
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  CaptionCacheEncodeRequest request;
  request.bDuplicateControlCodes = bDuplicateControlCodes;
  CaptionEmbedSettings settings;
  doc.GetCaptionExportSettings(settings, true);
  if (IsBatch(ctx) || !settings.m_bMultiplePrograms)
    return service.EncodeProgramToCache(doc, request, cache, ctx.Reporter());
  // Several programs into one cache, each through its own channel; an abandoned program stops the loop.
  for (int p = 0; p < static_cast<int>(settings.m_programs.size()); ++p) {
    if (!settings.m_programs[static_cast<size_t>(p)].m_bEnable) continue;
    request.nProgram = p;
    const int r = service.EncodeProgramToCache(doc, request, cache, ctx.Reporter());
    if (r != 0 && r != kFormatNoOutput) return r;
    if (doc.m_bAbort) return kFormatNoOutput;
  }
  return cache.IsEmpty() ? kFormatNoOutput : 0;
}

namespace {

struct EmbedRange {
  int nVideoFrameRate = 1;
  int nTimeCodeMode = 1;
  bool bTwoFrames = false;
  CTimecode start, end;
};

// The rate window of a video: VideoFrameRate, time-code mode and two video frames per time-code frame.
bool SelectRate(const MediaFileInfo& info, int nFormatId, EmbedRange& r) {
  if (MediaRateWindow(info, r.nVideoFrameRate, r.nTimeCodeMode, r.bTwoFrames)) return true;
  if (nFormatId != KwvFormat_WebMovie) return false;
  r.nVideoFrameRate = 1;  // web and podcast movies of any other rate go as 29.97 drop frame
  r.nTimeCodeMode = 1;
  r.bTwoFrames = false;
  return true;
}

int EncodeResultError(int nResult) {
  if (nResult == -2) return kFormatNoOutput;  // abandoned: no output, no error
  return nResult != 0 ? kErrExportFailed : 0;
}

// A KWV file written as the output keeps the lines written before the operator stopped it.
int KeptEncodeResult(int nResult) { return nResult == -2 ? 0 : EncodeResultError(nResult); }

// The file's bytes into the sink block by block (a spooling sink never holds a whole video).
bool ReadInto(const std::string& strPath, CByteSink& sink) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(strPath.c_str(), "rb"), std::fclose);
  if (!f) return false;
  std::vector<char> block(size_t(1) << 20);
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), f.get())) > 0) sink.Write(block.data(), n);
  return !std::ferror(f.get());
}

// A work file of the run's private folder, read back by the media layer and removed with the folder: written
// as it is, without the flush and rename of a save (nothing is left to keep if the run stops).
bool WriteWorkFile(const std::string& strPath, std::string_view bytes, std::string& strWhy) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenOwnerOnlyFile(strPath), std::fclose);
  if (!f) {
    strWhy = std::string("cannot create the temporary file: ") + std::strerror(errno);
    return false;
  }
  const bool bWritten = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  const int nWriteErrno = errno;
  const bool bClosed = std::fclose(f.release()) == 0;
  if (bWritten && bClosed) return true;
  strWhy = std::string("cannot write the temporary file: ") + std::strerror(bWritten ? errno : nWriteErrno);
  return false;
}

int SaveTeletext(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  const int nMode = doc.GetTimeCodeMode();
  const int nRate = options.ExportFrameRate;
  if (!IsBatch(ctx) && !(nMode == 2 && (nRate == 2 || nRate == 5))) {
    static const char* const kModeLines[] = {
        "Current Time Code Mode = NTSC Non-Drop Frame (30fps)\n", "Current Time Code Mode = NTSC Drop Frame (29.97fps)\n",
        "Current Time Code Mode = PAL (25fps)\n", "Current Time Code Mode = FILM (24fps)\n"};
    static const char* const kRateLines[] = {
        "KWV file Video Frame Rate = 30fps.\n\n",    "KWV file Video Frame Rate = 29.97fps\n\n",
        "KWV file Video Frame Rate = 25fps.\n\n",    "KWV file Video Frame Rate = 24fps.\n\n",
        "KWV file Video Frame Rate = 23.976fps.\n\n", "KWV file Video Frame Rate = 50fps.\n\n",
        "KWV file Video Frame Rate = 59.94fps.\n\n", "KWV file Video Frame Rate = 60fps.\n\n"};
    const std::string text = std::string("WARNING exporting Teletext KWV file.\n\n") +
                             kModeLines[nMode >= 0 && nMode <= 3 ? nMode : 1] +
                             kRateLines[nRate >= 0 && nRate <= 7 ? nRate : 1] +
                             "For Teletext export, the Time Code Mode should normally be PAL,\n" +
                             "and the Video Frame Rate should normally be 25fps or 50fps.";
    ctx.Reporter().Message(text, ReportIcon::Warning);
  }
  CTeletextCache cache;
  const KwvTeletextBuilderFn build = g_pfnTeletextBuilder ? g_pfnTeletextBuilder : BuildKwvTeletextCache;
  if (build(doc, options, cache, ctx) != 0 || cache.IsEmpty()) return kFormatNoOutput;
  CKwvFile kwv(&ctx.Reporter());
  KwvEncodeOptions k = KwvEncodeOptions::FromExportOptions(options, ctx.NowSeconds());
  k.bBatchDialogJob = false;  // a batch-dialog job spans the export start and end as well
  return KeptEncodeResult(kwv.Encode({}, sink, nullptr, &cache, nMode, nullptr, k));
}

}  // namespace

int SaveKwv(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx,
            int nFormatId) {
  if (nFormatId == KwvFormat_Teletext) return SaveTeletext(doc, options, sink, ctx);

  const bool bEmbed = nFormatId == KwvFormat_WebMovie || nFormatId == KwvFormat_H264 ||
                      nFormatId == KwvFormat_Mpeg2 || nFormatId == KwvFormat_Mxf ||
                      nFormatId == KwvFormat_QuickTime708;
  KwvEncodeOptions k = KwvEncodeOptions::FromExportOptions(options, ctx.NowSeconds());
  EmbedRange range;
  CPrivateTempFolder temp;
  // An embedding puts the document on the movie's clock first: its rate, its time zero, its frames.
  CQuilloDoc placedDoc;
  const CQuilloDoc* pDoc = &doc;
  if (bEmbed) {
    MediaFileInfo info;
    if (!ctx.pMedia) return kErrMediaUnknown;
    if (const int r = ctx.pMedia->GetMediaInfo(options.ExportInputFile, info); r != 0) {
      // The video that cannot be read is named, and what is wrong with it where that can be found.
      const std::string why =
          options.ExportInputFile.empty() ? std::string() : ctx.pMedia->WhyUnreadable(options.ExportInputFile);
      if (why.empty()) return kErrMediaUnknown;
      ctx.strFailureReason = "the video " + options.ExportInputFile + " cannot be read. " + why;
      return r == kMediaOpenFailed || r == kMediaReadFailed ? kErrMediaOpen : KwvExtractErrorOf(r);
    }
    if (!SelectRate(info, nFormatId, range)) return kErrMediaRate;
    const int64_t nFirst = range.bTwoFrames ? info.nFirstFrame / 2 : info.nFirstFrame;
    const int64_t nDuration = range.bTwoFrames ? info.nDurationFrames / 2 : info.nDurationFrames;
    range.start = CTimecode(nFirst, range.nTimeCodeMode);
    range.end = CTimecode(nFirst + nDuration, range.nTimeCodeMode);
    MovieClockSpan movie;
    movie.nMode = range.nTimeCodeMode;
    movie.strTimeCode = nFirst > 0 ? range.start.GetText() : std::string();
    movie.nFrames = info.nDurationFrames > 0 ? nDuration : -1;
    movie.strPath = options.ExportInputFile;
    // The routes count the first frame as the movie's time code (00:00:00:00 without one).
    if (const int r = PlaceCaptionsOnMovie(doc, movie, range.start.GetText(), kErrMediaPastEnd, placedDoc,
                                           ctx.Reporter());
        r != 0)
      return r;
    pDoc = &placedDoc;
    // A copy of the whole movie: its save does not wait for the disk.
    sink.CommitWithoutFlush();
    // The probed range and rate serve this run only.
    k.nVideoFrameRate = range.nVideoFrameRate;
    k.strRangeStart = range.start.GetText();
    k.strRangeEnd = range.end.GetText();
    if (!temp.Create(ctx.strTempFolder)) return kErrExportFailed;
  }
  const CQuilloDoc& placed = *pDoc;

  // The caption cache of the program (outside batch mode, of the programs the export settings choose).
  CCaptionCache cache;
  int built;
  if (nFormatId == KwvFormat_Merge) {
    CCaptionControl own;
    ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
    built = service.EncodeProgramToCache(placed, CaptionCacheEncodeRequest{}, cache, ctx.Reporter());
  } else {
    built = BuildMergedCaptionStream(placed, cache, false, ctx);
  }
  if (built != 0) {
    KeepIfAsked(temp, ctx);
    return built == kFormatNoOutput ? kFormatNoOutput : built;
  }

  CaptionEmbedSettings settings;
  placed.GetCaptionExportSettings(settings, !IsBatch(ctx));
  CKwvFile kwv(&ctx.Reporter());
  const int nDocMode = placed.GetTimeCodeMode();
  if (!bEmbed) {
    const std::string input = nFormatId == KwvFormat_Merge ? options.ExportInputFile : std::string();
    if (nFormatId == KwvFormat_Merge && input.empty()) return kErrExportFailed;
    return KeptEncodeResult(kwv.Encode(input, sink, &cache, nullptr, nDocMode, &settings, k));
  }

  // Embedding: the temporary KWV file, then the media layer writes the video, which becomes the output.
  CByteSink kwvBytes;
  const int encoded = EncodeResultError(kwv.Encode({}, kwvBytes, &cache, nullptr, nDocMode, &settings, k));
  const std::string strKwv = temp.File("BwkExtractTemp2.kwv");
  const std::string strOut = temp.File("embedded.out");
  int error = encoded;
  std::string why;
  if (error == 0 && !WriteWorkFile(strKwv, kwvBytes.Bytes(), why)) {
    ctx.strFailureReason = "the caption work file " + strKwv + " could not be written: " + why;
    error = kErrExportFailed;
  }
  if (error == 0) {
    if (nFormatId == KwvFormat_Mxf || nFormatId == KwvFormat_QuickTime708) {
      const char* pszContainer = nFormatId == KwvFormat_Mxf ? "op1a" : "mov ";
      // The workflow's failures are reported by their result codes (20: a codec it cannot embed into, 9913).
      const int result = ctx.pMedia->RunEmbedCaptionsWorkflow(options.ExportInputFile, strKwv, strOut, pszContainer);
      if (result != 0) error = KwvInsertErrorOf(result);
      if (error == 0 && !ReadInto(strOut, sink)) {
        ctx.strFailureReason = "the captioned video " + strOut + " could not be read back";
        error = kErrMediaUnknown;
      }
    } else {
      // The insertion writes the video straight to the output's save (its temporary file beside the output).
      CSinkOutputPath out(sink, ctx.strTempFolder);
      if (!out.Ready()) {
        ctx.Reporter().Message("Error: the output file could not be created.\n\n" + out.Error(), ReportIcon::Error);
        error = kErrExportFailed;
      } else {
        const int nWord = nFormatId == KwvFormat_WebMovie ? 16 : 8;
        const int64_t nFirst = range.bTwoFrames ? int64_t(range.start.GetFrames()) * 2 : range.start.GetFrames();
        const int result = ctx.pMedia->Insert(options.ExportInputFile, strKwv, out.Path(), nWord, nFirst, ctx.Reporter());
        error = result == kMediaAbandoned ? kFormatNoOutput : KwvInsertErrorOf(result);
        if (error == 0 && !out.Finish()) {
          ctx.strFailureReason = "the captioned video could not be kept: " + out.Error();
          error = kErrMediaUnknown;
        }
      }
    }
  }
  KeepIfAsked(temp, ctx);
  return error;
}

namespace {

constexpr uint32_t kKwvCaps = FormatCap_Channels;
constexpr uint32_t kKwvOptions = FormatOpt_None;
// The caption embeddings (the exports that keep caption channels) write the program's 608 channel and its DTVCC
// service, and the service's language in the packets' service information; the H.264 embedding writes the
// caption data alone, without the service information.
constexpr uint32_t kKwvEmbedOptions = kKwvOptions | FormatOpt_Cea708Service | FormatOpt_Cea708Language;
constexpr uint32_t kKwvH264Options = kKwvOptions | FormatOpt_Cea708Service;

bool ProbeKwv(const CByteSource& source) {
  const std::string_view all = source.View();
  const std::string_view first = all.substr(0, all.find('\n'));
  return first == CKwvFile::kSignatureV1 || first == CKwvFile::kSignatureV2;
}

template <int Id>
int ReadAs(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadKwv(source, options, doc, ctx, Id);
}

template <int Id>
int WriteAs(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return SaveKwv(doc, options, sink, ctx, Id);
}

constexpr FormatFunctions ExportOnly(DocFormatWriteFn write, uint32_t caps) {
  return {nullptr, nullptr, write, caps, (caps & FormatCap_Channels) ? kKwvEmbedOptions : kKwvOptions};
}

}  // namespace

const FormatFunctions g_KwvFileFunctions = {ProbeKwv, ReadAs<KwvFormat_File>, WriteAs<KwvFormat_File>, kKwvCaps,
                                            kKwvOptions};
const FormatFunctions g_KwvMergeFunctions = ExportOnly(WriteAs<KwvFormat_Merge>, kKwvCaps);
const FormatFunctions g_KwvMediaRetrieveFunctions = {nullptr, ReadAs<KwvFormat_MediaRetrieve>, nullptr, kKwvCaps,
                                                     kKwvOptions};
const FormatFunctions g_KwvWebMovieFunctions = ExportOnly(WriteAs<KwvFormat_WebMovie>, kKwvCaps);
const FormatFunctions g_KwvH264Functions = {nullptr, nullptr, WriteAs<KwvFormat_H264>, kKwvCaps, kKwvH264Options};
const FormatFunctions g_KwvMpeg2Functions = ExportOnly(WriteAs<KwvFormat_Mpeg2>, kKwvCaps);
const FormatFunctions g_KwvTeletextFunctions = ExportOnly(WriteAs<KwvFormat_Teletext>, FormatCap_None);
const FormatFunctions g_KwvMxfFunctions = ExportOnly(WriteAs<KwvFormat_Mxf>, kKwvCaps);
const FormatFunctions g_KwvQuickTime708Functions = ExportOnly(WriteAs<KwvFormat_QuickTime708>, kKwvCaps);
