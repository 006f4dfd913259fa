// libFuzzer target: the MXF walker, the KLV classification with its set readers and 436M packet parsing, and
// the caption import on any bytes; the local-set index and batch append on every set met.
#include <cstdint>

#include "codec/CCapDecoder.h"
#include "codec/CTeletextDecoder.h"
#include "codec/ICaptionRowSink.h"
#include "media/mxf/CMxfFile.h"
#include "media/mxf/MxfKlv.h"
#include "platform/Reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMxfMemoryInput in(data, size);
  {
    CMxfFile mxf;
    MxfParseContext ctx;
    InitParseContext(ctx, 1);
    CMxfWalker walker(in);
    KlvHeader h;
    for (int i = 0; i < 100000; ++i) {
      const CMxfWalker::Step step = walker.Next(h);
      if (step == CMxfWalker::End || step == CMxfWalker::Error) break;
      if (step != CMxfWalker::Klv) continue;
      mxf.ParseAncPacket(ctx, in, h, {});
      if (h.key[5] == 0x53) {
        KlvRecord rec;
        LocalSetIndex index;
        if (ReadKlvRecord(in, h, rec) && IndexLocalSet(rec, index) && index.nItems > 0) {
          const uint8_t add[16] = {};
          for (int item = 0; item < index.nItems; ++item)
            if (AppendToBatchItem(rec, index, item, add, 16)) break;
          IndexLocalSet(rec, index);
        }
      }
    }
  }
  CCaptionRowCollector rows;
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, 0);
  decoder.BeginDecoding();
  CTeletextDecoder teletext;
  teletext.Init(&rows, 888);
  MxfImportRequest req;
  req.pDecoder = &decoder;
  req.pTeletext = &teletext;
  CSilentReporter reporter;
  CMxfFile mxf;
  mxf.ImportFrom(in, req, reporter);
  decoder.EndDecoding();
  teletext.Finish();
  return 0;
}
