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
#include "document/ExportOptions.h"
#include "media/mxf/CMxfFile.h"
#include "media/mxf/MxfExport.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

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

int SaveMxfCaptions(int nFormatId, const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink,
                    const FormatContext& ctx) {
  if (nFormatId != 72 && nFormatId != 99 && nFormatId != 101) return kErrFormatNotAvailable;
  IReporter& reporter = ctx.Reporter();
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
  if (!in.Open(options.ExportInputFile)) {
    const std::string msg = "Error exporting MXF file.\n\nError opening input file.\n\n" + options.ExportInputFile;
    if (reporter.IsBatchMode())
      reporter.Log(msg);
    else
      reporter.Message(msg, ReportIcon::Error);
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
  req.newUid = [&ctx](uint8_t* out) {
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
  };
  std::string out;
  const int result = ExportMxfCaptions(in, req, out, reporter);
  if (result == kMxfExportCancelled) return kFormatNoOutput;  // ended by the operator: no file
  if (result != 0) return result;
  sink.Write(out);
  return 0;
}
