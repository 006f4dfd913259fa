// libFuzzer target: the SMPTE 436M element parser on its own. The input is the value of one data element
// (its first byte picks the ANC or the VBI element key); the packets go to the 608/708 and teletext decoders.
#include <cstdint>
#include <cstring>
#include <string>

#include "codec/CCapDecoder.h"
#include "codec/CTeletextDecoder.h"
#include "codec/ICaptionRowSink.h"
#include "media/mxf/CMxfFile.h"
#include "media/mxf/MxfKlv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t key[16];
  std::memcpy(key, MxfKeys::kAncElement, 16);
  if (data[0] & 1) key[14] = 0x01;  // the VBI element
  std::string klv(reinterpret_cast<const char*>(key), 16);
  WriteBerLength4(static_cast<uint32_t>(size - 1), klv);
  klv.append(reinterpret_cast<const char*>(data + 1), size - 1);
  CMxfMemoryInput in(klv);
  CMxfWalker walker(in);
  KlvHeader h;
  if (walker.Next(h) != CMxfWalker::Klv) return 0;
  CCaptionRowCollector rows;
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, 0);
  decoder.BeginDecoding();
  CTeletextDecoder teletext;
  teletext.Init(&rows, 888);
  MxfPacketSinks sinks;
  sinks.pDecoder = &decoder;
  sinks.pTeletext = &teletext;
  CMxfFile mxf;
  mxf.m_bCaptureAfd = true;
  MxfParseContext ctx;
  InitParseContext(ctx, 1);
  mxf.ParseAncPacket(ctx, in, h, sinks);
  decoder.EndDecoding();
  teletext.Finish();
  return 0;
}
