// Fuzz target: random cc_data triplets into the CEA-708 decoder (all six services), and the same bytes as
// whole caption channel packets and as service blocks; every row's attributes must match its text.
#include <cstddef>
#include <cstdint>

#include "codec/CDtvccDecoder.h"

namespace {

class CheckingSink : public ICaptionRowSink {
public:
  bool WriteRow(const CaptionRowOut& row) override {
    if (row.m_vecAttr.size() != row.m_strText.size()) __builtin_trap();
    if (row.m_nScreenRow < 1 || row.m_nScreenRow > 15 || row.m_nScreenColumn < 0 || row.m_nScreenColumn > 31)
      __builtin_trap();
    if (row.m_nStartFrame < m_nLast[row.m_nChannel & 15]) __builtin_trap();  // time order per channel
    m_nLast[row.m_nChannel & 15] = row.m_nStartFrame;
    return true;
  }
  uint32_t m_nLast[16] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    CheckingSink sink;
    CDtvccDecoder dec;
    dec.SetSink(&sink);
    uint32_t frame = 0;
    for (size_t i = 0; i + 2 < size; i += 3) {
      // Markers as they come: valid and invalid, 608 and DTVCC types.
      dec.AddTriplet(frame, static_cast<uint8_t>(0xF8 | data[i]), data[i + 1], data[i + 2]);
      if (data[i] & 0x80) ++frame;
    }
    dec.Flush(frame);
  }
  {
    CheckingSink sink;
    CDtvccDecoder dec;
    dec.SetSink(&sink);
    size_t off = 0;
    uint32_t frame = 0;
    while (off < size) {
      size_t n = 1 + data[off] % 128;
      if (n > size - off) n = size - off;
      dec.DecodePacket(frame, data + off, n);
      dec.DecodeServiceBlock(frame, 1 + data[off] % 6, data + off, n);
      off += n;
      ++frame;
    }
    dec.Flush(frame);
  }
  return 0;
}
