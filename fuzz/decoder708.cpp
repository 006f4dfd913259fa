// Fuzz target: random cc_data triplets into the CEA-708 decoder (all six services), and the same bytes as
// whole caption channel packets and as service blocks; every row's attributes must match its text.
#include <cstddef>
#include <cstdint>

#include "codec/CDtvccDecoder.h"
#include "fuzz/Dtvcc708Feed.h"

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
    FeedDtvccTriplets(dec, data, size);
  }
  {
    CheckingSink sink;
    CDtvccDecoder dec;
    dec.SetSink(&sink);
    FeedDtvccPackets(dec, data, size);
  }
  return 0;
}
