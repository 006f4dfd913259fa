// Fuzz target: the SCC writer, which writes lines while the encoder is still filling the caption stream, on
// documents built from arbitrary bytes (start times rising, equal or falling back, every display mode, blank
// and long captions, line breaks). Its file must be the one the whole stream drained at the end gives.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzImport.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDataService.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCapStream.h"
#include "formats/broadcast/CSccFile.h"

namespace {

void FillDocument(CQuilloDoc& doc, CFuzzInput& in) {
  uint32_t t = in.Byte() * 4u;
  for (int row = 0; row < 400; ++row) {
    const uint8_t op = in.Byte();
    const uint8_t arg = in.Byte();
    if (op == 0 && arg == 0) break;
    switch (op >> 6) {
      case 0: t += arg; break;                                  // close together
      case 1: t += arg * 16u; break;                            // apart, up to past what a caption leads by
      case 2: t -= std::min<uint32_t>(t, arg * 8u); break;      // earlier than the row before
      default: t = (t + arg) % 0x40000u; break;                 // anywhere
    }
    CaptionRowOut r;
    r.m_nStartFrame = t;
    r.m_bHasStart = (op & 0x30) != 0x30;
    r.m_nDisplayMode = op % 5;
    const size_t n = (op & 8) ? 0 : in.Byte() % 120;
    for (size_t c = 0; c < n; ++c) {
      const uint8_t b = in.Byte();
      r.m_strText.push_back(b % 23 == 0 ? u'\r' : b % 9 == 0 ? u' ' : static_cast<char16_t>(u'A' + b % 26));
    }
    r.m_vecAttr.assign(r.m_strText.size(), CaptionCharAttr());
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    if (!w.WriteRow(r)) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput in(data, size);
  const uint8_t setting = in.Byte();
  CQuilloDoc doc;
  doc.SetTimeCodeMode(setting % 4);
  doc.RemoveRows(1, doc.GetRowCount());
  FillDocument(doc, in);
  ExportOptions options;
  options.Export3FrameCompensation = (setting >> 2) & 1;
  options.SccUseSemicolonForFrames = (setting >> 3) & 1;
  const int id = (setting >> 4) & 1 ? SccFormat_Gla : SccFormat_DvdCaption;
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSink sink;
  if (CSccFile::Write(doc, options, sink, ctx, id) != 0) return 0;

  CaptionFileEncodeRequest request;
  request.nDeviceType = id == SccFormat_Gla ? -1 : kCapDevEegDe241cg;
  request.bThreeFrame = options.Export3FrameCompensation != 0;
  request.bScc = id == SccFormat_DvdCaption;
  request.nLowestFrame =
      request.bScc ? static_cast<uint32_t>(CTimecode(options.CaptionDataLowestLimit, doc.GetTimeCodeMode()).GetFrames())
                   : 0;
  CCaptionControl encoder;
  CCapStream whole;
  if (encoder.EncodeProgramToStream(doc, request, whole, reporter) != 0) std::abort();
  std::string expected;
  CSccFile::DrainStream(whole, id, options.SccUseSemicolonForFrames != 0, request.bThreeFrame, expected);
  if (sink.Bytes() != expected) std::abort();
  return 0;
}
