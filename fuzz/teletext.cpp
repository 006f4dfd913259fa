// Fuzz target: random OP-47 packets into the teletext decoder and the VBI renderer, and random cache items
// through the encoder and back into the decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/CTeletextCache.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CTeletextEncoder.h"
#include "codec/CTeletextVbiRenderer.h"

namespace {

class CheckingSink : public ICaptionRowSink {
public:
  bool WriteRow(const CaptionRowOut& row) override {
    if (row.m_vecAttr.size() != row.m_strText.size()) __builtin_trap();
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  CheckingSink sink;
  CTeletextDecoder dec;
  dec.Init(&sink, data[0] & 1 ? 888 : -1);
  CTeletextVbiRenderer vbi;
  CTeletextVbiLine lines[CTeletextVbiRenderer::kMaxLines];
  // Packets of random length with the OP-47 DID and SDID in front.
  size_t off = 1;
  int frame = 0;
  while (off < size) {
    size_t n = data[off] % 250;
    if (n > size - off) n = size - off;
    std::vector<uint8_t> p = {0x43, 0x02};
    p.insert(p.end(), data + off, data + off + n);
    dec.ProcessSdp(p.data(), p.size(), CTimecode(frame++, 2));
    vbi.Render(p.data(), p.size(), lines);
    off += n + 1;
  }
  dec.Finish();
  // The same bytes as a cache item, encoded and decoded.
  CTeletextCache cache;
  cache.AddItem(0, data, size);
  CTeletextEncoder enc;
  enc.SetPageSettings(CTeletextPageSettings{});
  enc.Configure(2, 2, 0);
  CTeletextDecoder back;
  back.Init(&sink, -1);
  uint8_t p1[CTeletextEncoder::kMaxSdpBytes], p2[CTeletextEncoder::kMaxSdpBytes];
  for (int f = 0; f < 40; ++f) {
    size_t n1 = 0, n2 = 0;
    const int n = enc.EncodeFrame(cache, p1, &n1, p2, &n2);
    if (n >= 1 && !back.ProcessSdp(p1, n1, CTimecode(f, 2))) __builtin_trap();
    if (n >= 2 && !back.ProcessSdp(p2, n2, CTimecode(f, 2))) __builtin_trap();
  }
  back.Finish();
  return 0;
}
