// Fuzz target: random byte pairs into the CEA-608 decoder, through both entries (paced byte strings of
// either field and single pairs), with every channel, the triggers and the reader options on.
#include <cstddef>
#include <cstdint>

#include "codec/CCapDecoder.h"

namespace {

class CountingSink : public ICaptionRowSink {
public:
  bool WriteRow(const CaptionRowOut& row) override {
    // Every row's attributes match its text.
    if (row.m_vecAttr.size() != row.m_strText.size()) __builtin_trap();
    ++m_nRows;
    return true;
  }
  size_t m_nRows = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  CountingSink sink;
  CCapDecoder dec;
  dec.Init(nullptr, &sink, 1, data[0] & 3);
  dec.m_bCorrectOverIndent = data[1] & 1;
  dec.m_bGlaMode = data[1] & 2;
  dec.SetOptions(0x1FF, true, true, true, true, false);
  dec.BeginDecoding();
  const uint8_t* p = data + 2;
  size_t n = size - 2;
  uint32_t frame = 0;
  // First half: chunks of up to 1200 bytes (over the limit too) at jumping time codes, alternating fields.
  size_t half = n / 2;
  for (size_t off = 0; off < half;) {
    size_t len = 1 + (p[off] * 5) % 1200;
    if (off + len > half) len = half - off;
    dec.DecodeCaptionFileData(frame, p + off, len, static_cast<int>(off & 1));
    frame = (frame + p[off] * 7) % 2600000;
    off += len;
  }
  // Second half: one pair per call, the field from bit 7 of the first byte.
  for (size_t i = half; i + 1 < n; i += 2) dec.Feed(p[i], p[i + 1], p[i] >> 7, frame++);
  dec.EndDecoding();
  return 0;
}
