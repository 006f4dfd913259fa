// The document side of captions in MXF files (see MxfDocEntries.h).
#include "media/mxf/MxfDocEntries.h"

#include "codec/CCapDecoder.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "media/mxf/CMxfFile.h"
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
