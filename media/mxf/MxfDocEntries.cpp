// The document side of captions in MXF files (see MxfDocEntries.h).
#include "media/mxf/MxfDocEntries.h"

#include "codec/CCapDecoder.h"
#include "codec/CTeletextCache.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CEbuStlFile.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDataService.h"
#include "document/CCaptionCache.h"
#include "document/CaptionEmbedSettings.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "formats/broadcast/CSccFile.h"
#include "formats/common/CPrivateTempFolder.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "formats/common/MediaClock.h"
#include "media/mxf/AvidAafExport.h"
#include "media/mxf/CMxfFile.h"
#include "media/mxf/MxfExport.h"
#include "media/mxf/MxfKlv.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Folders.h"
#include "platform/Reporter.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// 16 bytes of a new identifier from the context's source (hexadecimal digits in order).
void UidFromContext(const FormatContext& ctx, uint8_t* out) {
  const std::string text = ctx.NewUuid();
  int n = 0;
  uint8_t b = 0;
  for (char c : text) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0 || n >= 32) continue;
    b = static_cast<uint8_t>(b << 4 | d);
    if (++n % 2 == 0) out[n / 2 - 1] = b;
  }
  for (; n < 32; n += 2) out[n / 2] = 0;
}

void AafFail(IReporter& reporter, const std::string& text) {
  // In batch mode on standard error: the reason of the run's exit code.
  reporter.Message("Error exporting AAF file.\n\n" + text, ReportIcon::Error);
}

uint32_t ServiceMask(int nService) {
  if (nService >= 0 && nService <= 3) return 1u << nService;
  if (nService >= 4 && nService <= 9) return 0x200u << (nService - 4);
  return 0x001;
}

}  // namespace

int LoadMxfCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  MxfImportRequest req;
  req.strPath = options.ImportFile;
  req.nDocMode = doc.GetTimeCodeMode();
  if (!options.ImportStartTimeCode.empty()) {
    req.bUseStart = true;
    req.strStart = options.ImportStartTimeCode;
  } else if (!reporter.IsBatchMode() && doc.m_video.m_bMovieOffsetSet) {
    req.bUseStart = true;
    req.strStart = doc.m_video.m_strMovieOffset;
  }
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CMxfFile mxf;
  int result = 0;
  if (options.ImportService > 9) {
    CTeletextDecoder teletext;
    teletext.Init(&rows, options.ImportTeletextPage);
    req.pTeletext = &teletext;
    result = mxf.doImportMXFFile(req, reporter);
    teletext.Finish();
  } else {
    CCapDecoder decoder;
    decoder.Init(nullptr, &rows, 1, req.nDocMode);
    decoder.m_bCorrectOverIndent = options.Correct608OverIndent != 0;
    decoder.SetOptions(ServiceMask(options.ImportService), false, false, false, false,
                       options.Assume16x9Padding != 0);
    decoder.BeginDecoding();
    req.pDecoder = &decoder;
    result = mxf.doImportMXFFile(req, reporter);
    decoder.EndDecoding();
  }
  return result == 0 ? 0 : kErrImportFailed;
}

namespace {

// The clock is taken only from a file the export can copy: another movie (an MP4 named .mxf) is named by the
// export for what it is, not refused for where its captions fall.
bool BeginsWithHeaderPartition(const std::string& strPath) {
  CMxfFileInput in;
  uint8_t key[16];
  return in.Open(strPath) && in.ReadAt(0, key, sizeof key) == sizeof key && IsPartitionPackKey(key, 2);
}

// A batch run of 72 puts the document on the file's clock by the rule of every media route, counted from the
// file's own time code (the start the export takes for its first frame); the editor asks for the start.
int PlaceOnMxfClock(const CQuilloDoc& source, const ExportOptions& options, const FormatContext& ctx,
                    CQuilloDoc& placed) {
  MovieClockSpan movie;
  if (ctx.pDialogs || !BeginsWithHeaderPartition(options.ExportInputFile) ||
      !ProbeMovieClockSpan(ctx.pMedia, options.ExportInputFile, movie)) {
    placed = source;  // the export says what is wrong with the file
    return 0;
  }
  return PlaceCaptionsOnMovie(source, movie, movie.strTimeCode, kErrMpegPastEnd, placed, ctx.Reporter());
}

}  // namespace

int SaveMxfCaptions(int nFormatId, const CQuilloDoc& source, const ExportOptions& options, CByteSink& sink,
                    const FormatContext& ctx) {
  if (nFormatId != 72 && nFormatId != 99 && nFormatId != 101) return kErrFormatNotAvailable;
  IReporter& reporter = ctx.Reporter();
  CQuilloDoc placed;
  if (nFormatId == 72) {
    if (const int r = PlaceOnMxfClock(source, options, ctx, placed); r != 0) return r;
  }
  const CQuilloDoc& doc = nFormatId == 72 ? placed : source;
  CCaptionCache cache;
  CTeletextCache pages;
  if (nFormatId == 101) {
    CEbuStlFile stl;
    if (stl.ExportToTeletextCache(doc, options, &pages, ctx) != 0 || pages.IsEmpty()) return kErrFormatNoRows;
  } else if (nFormatId == 72) {
    CCaptionControl own;
    ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
    const int built = service.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter);
    if (built == kFormatNoOutput || (built == 0 && cache.IsEmpty())) return kErrFormatNoRows;
    if (built != 0) return built;
  }
  CMxfFileInput in;
  errno = 0;
  if (!in.Open(options.ExportInputFile)) {
    // Shown, or on standard error in batch mode, with the reason.
    const int nError = errno;
    reporter.Message("Error exporting MXF file.\n\nError opening input file.\n\n" + options.ExportInputFile + "\n\n" +
                         (nError ? std::string(std::strerror(nError)) + "." : "It is not a regular file."),
                     ReportIcon::Error);
    return kMxfExportInputOpen;
  }
  CaptionEmbedSettings settings;
  doc.GetCaptionExportSettings(settings, false);
  MxfExportRequest req;
  req.strSource = options.ExportInputFile;
  req.pCache = &cache;
  req.pSettings = &settings;
  req.nDocMode = doc.GetTimeCodeMode();
  if (nFormatId == 99) req.strKwvPath = options.KwvInputFile;
  if (nFormatId == 101) {
    req.pTeletext = &pages;
    req.nTeletextPage = options.TeletextPage;
    req.nTeletextVancLineF1 = options.TeletextVancLineF1;
    req.nTeletextVancLineF2 = options.TeletextVancLineF2;
    req.nTeletextVbiLineF1 = options.TeletextVbiLineF1;
    req.nTeletextVbiLineF2 = options.TeletextVbiLineF2;
    req.nTeletextFillerType = options.TeletextFillerType;
    req.nTeletextNationalOption = options.TeletextNationalOption;
  }
  if (doc.m_video.m_bMovieOffsetSet) {
    req.bUseStart = true;
    req.strStart = doc.m_video.m_strMovieOffset;
  }
  req.nNowSeconds = ctx.NowSeconds();
  req.newUid = [&ctx](uint8_t* out) { UidFromContext(ctx, out); };
  // The AFD dialog comes from an interactive shell only: batch runs give no dialogs and insert no AFD.
  if (ctx.pDialogs && nFormatId != 99) req.chooseAfd = [&ctx](AfdChoice& choice) { ctx.pDialogs->ChooseAfd(choice); };
  // The "Select Starting Time Code" dialog, offered the file's first time code and the video settings' offset.
  if (ctx.pDialogs && !reporter.IsBatchMode()) {
    const std::string settings = doc.m_video.m_bMovieOffsetSet ? doc.m_video.m_strMovieOffset : std::string();
    req.chooseStart = [&ctx, settings](const std::string& file, int nMode, std::string& start) {
      return ctx.pDialogs->ChooseStartTimeCode(file, settings, nMode, start);
    };
  }
  // The copy is written to its file as it goes (its partition packs are set last, in place).
  CSinkOutputPath file(sink, ctx.strTempFolder);
  if (!file.Ready()) {
    reporter.Message("Error opening output file.\n\n" + file.Error(), ReportIcon::Error);
    return kErrFormatOutputFile;
  }
  const int result = ExportMxfCaptionsToFile(in, req, file.Path(), reporter);
  if (result == kMxfExportCancelled) return kFormatNoOutput;  // ended by the operator: no file
  if (result != 0) return result;
  return file.Finish() ? 0 : kErrExportFailed;
}

int SaveAvidAaf(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                const FormatContext& ctx) {
  if (nFormatId != 73 && nFormatId != 74 && nFormatId != 94) return kErrFormatNotAvailable;
  IReporter& reporter = ctx.Reporter();
  const std::string& output = options.ExportFile;
  if (!HasAafExtension(output)) {
    AafFail(reporter, "Output file must end with \".aaf\".\n\n" + output);
    return 200;
  }
  CCaptionCache cache;
  if (nFormatId == 73) {
    CCaptionControl own;
    ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
    const int built = service.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter);
    if (built == kFormatNoOutput || (built == 0 && cache.IsEmpty())) return kErrFormatNoRows;
    if (built != 0) return built;
  } else if (nFormatId == 94) {
    ImportOptions io;
    const int read = CSccFile::ReadFileToCache(options.ExportInputFile, io, cache, doc.GetTimeCodeMode(), reporter);
    if (read != 0) return read;
  }
  // The template and the generator sit in the program folder; no dialog asks for a missing template.
  const std::string folder = ctx.strProgramFolder.empty() ? GetRunningProgramFolder() : ctx.strProgramFolder;
  const std::string templatePath = folder + "/prototype.mxf", tool = folder + "/QoAafGen";
  CMxfFileInput tmpl;
  if (!tmpl.Open(templatePath)) {
    AafFail(reporter, "Error opening prototype MXF file.\n\n" + templatePath);
    return 200;
  }
  // The work files go into a private folder beside the output; the atomic save of the sink is the last step.
  const size_t slash = output.find_last_of('/');
  const std::string outFolder = slash == std::string::npos ? std::string(".") : output.substr(0, slash);
  const std::string base = output.substr(slash == std::string::npos ? 0 : slash + 1,
                                         output.size() - (slash == std::string::npos ? 0 : slash + 1) - 4);
  CPrivateTempFolder work;
  if (!work.Create(outFolder)) {
    AafFail(reporter, "Error opening output MXF file.\n\n" + outFolder);
    return 200;
  }
  const std::string mxfPath = work.File(base + ".mxf"), aafPath = work.File(base + ".aaf");
  CaptionEmbedSettings settings;
  doc.GetCaptionExportSettings(settings, false);
  AvidMxfRequest req;
  req.pCache = nFormatId == 74 ? nullptr : &cache;
  req.pSettings = &settings;
  if (nFormatId == 74) req.strKwvPath = options.KwvInputFile;
  req.nDocMode = doc.GetTimeCodeMode();
  req.strStart = options.ExportRangeStart;
  req.strEnd = options.ExportRangeEnd;
  // Without a range (batch runs give none) the captions' own frames are the range.
  if (nFormatId != 74 && (req.strStart.empty() || req.strEnd.empty()) && !cache.IsEmpty()) {
    uint32_t first = UINT32_MAX, last = 0;
    for (const CCaptionCacheEntry& e : cache.GetEntries()) {
      first = std::min(first, e.m_nFrame);
      last = std::max(last, e.m_nFrame);
    }
    req.strStart = CTimecode(static_cast<int64_t>(first), req.nDocMode).GetText();
    req.strEnd = CTimecode(static_cast<int64_t>(last) + 1, req.nDocMode).GetText();
  }
  req.nFrameRate = options.ExportFrameRate;
  req.nAafMode = options.AafMode;
  req.strPackageName = base + ".mxf";
  req.nNowSeconds = ctx.NowSeconds();
  timespec up{};
  clock_gettime(CLOCK_MONOTONIC, &up);
  req.nUptimeSeconds = up.tv_sec;
  req.newUid = [&ctx](uint8_t* out) { UidFromContext(ctx, out); };
  if (ctx.pDialogs) req.chooseAfd = [&ctx](AfdChoice& choice) { ctx.pDialogs->ChooseAfd(choice); };
  const int result = WriteAvidCaptionsMxf(tmpl, templatePath, req, mxfPath, reporter);
  if (result != 0) return result;
  // A stale AAF at the output path must not pass for the generator's work.
  std::remove(output.c_str());
  struct stat st{};
  std::string aaf;
  if (!RunAafGenerator(tool, mxfPath, aafPath) || stat(aafPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !ReadWholeFile(aafPath, aaf, nullptr)) {
    AafFail(reporter, "Unable to generate Avid AAF output file.\n\n" + output);
    return 200;
  }
  if (options.AafPreserveTempMxfFile) std::rename(mxfPath.c_str(), CByteSink::SidePath(output, ".mxf").c_str());
  sink.Write(aaf);
  return 0;
}
