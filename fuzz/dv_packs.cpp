// Fuzz target: a stream of raw bytes and DV frames built from the input (read in uneven pieces so frames
// straddle the ring's end) through the DV frame search, the time-code and caption packs of each frame and the
// export's caption pack rewrite: frames are whole, packs decode in range, and the copy holds every byte passed.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <vector>

#include "media/dv/DvDif.h"
#include "platform/ByteIO.h"

namespace {

// Gives the bytes in pieces of uneven sizes so frames straddle the ring's end.
class CPieceInput final : public dv::IDvInput {
public:
  CPieceInput(const std::vector<uint8_t>& b, uint8_t seed) : m_b(b), m_nSeed(seed | 1u) {}
  size_t Read(uint8_t* out, size_t n) override {
    m_nSeed = m_nSeed * 1103515245u + 12345u;
    size_t give = std::min({n, m_b.size() - m_nPos, static_cast<size_t>(1 + (m_nSeed >> 8) % 200000)});
    std::copy_n(m_b.data() + m_nPos, give, out);
    m_nPos += give;
    return give;
  }

private:
  const std::vector<uint8_t>& m_b;
  uint32_t m_nSeed;
  size_t m_nPos = 0;
};

// A DV frame's block IDs (sections in their places) with the fuzz bytes laid over subcode and VAUX.
void AppendFrame(std::vector<uint8_t>& out, bool bPal, const uint8_t* p, size_t n, size_t nKeep) {
  const int seqs = bPal ? 12 : 10;
  const size_t base = out.size();
  out.resize(base + static_cast<size_t>(seqs) * dv::kSequenceSize, 0xFF);
  for (int k = 0; k < seqs; ++k) {
    for (int b = 0; b < 150; ++b) {
      const int section = b == 0 ? 1 : b < 3 ? 3 : b < 6 ? 5 : (b - 6) % 16 == 0 ? 7 : 9;
      uint8_t* blk = &out[base + static_cast<size_t>(k) * dv::kSequenceSize + static_cast<size_t>(b) * 80];
      blk[0] = static_cast<uint8_t>(section << 4 | 0x0F);
      blk[1] = static_cast<uint8_t>(k << 4 | 0x07);
    }
    uint8_t* seq = &out[base + static_cast<size_t>(k) * dv::kSequenceSize];
    for (size_t i = 0; i < n; ++i) {
      const size_t at = i < 154 ? 80 + 3 + i % 77 + (i / 77) * 80 : 240 + 3 + (i - 154) % 77 + ((i - 154) / 77 % 3) * 80;
      seq[at] = p[(i + static_cast<size_t>(k)) % n];
    }
  }
  out[base + 3] = bPal ? 0xBF : 0x3F;
  if (nKeep < static_cast<size_t>(seqs) * dv::kSequenceSize) out.resize(base + nKeep);
}

// The script: each op byte says what comes next: raw bytes, a 525 or 625 frame, or a cut frame.
std::vector<uint8_t> BuildStream(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < size && out.size() < (6u << 20)) {
    const uint8_t op = data[i++];
    const size_t n = std::min<size_t>(size - i, 1 + (op >> 2));
    switch (op & 3) {
      case 0: out.insert(out.end(), data + i, data + i + n); break;
      case 1: AppendFrame(out, false, data + i, n, SIZE_MAX); break;
      case 2: AppendFrame(out, true, data + i, n, SIZE_MAX); break;
      default: AppendFrame(out, (op & 4) != 0, data + i, n, n * 997 % 150000); break;
    }
    i += n;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> stream = BuildStream(data, size);
  CPieceInput in(stream, data[0]);
  CByteSink copy;
  dv::CDvFrameWalker w(in, &copy);
  if (!w.Allocate()) return 0;
  uint64_t frames = 0;
  for (;;) {
    const dv::DvStep step = w.Next();
    if (step == dv::DvStep::End || step == dv::DvStep::CutFrame) break;
    if (step != dv::DvStep::Frame) continue;
    if (w.FrameSize() != dv::kFrameSize525 && w.FrameSize() != dv::kFrameSize625) __builtin_trap();
    if ((w.Byte(0) >> 4) != 1) __builtin_trap();
    dv::DvTimecode t;
    if (dv::FrameTimecode(w, t) && (t.nHours > 23 || t.nMinutes > 59 || t.nSeconds > 59 || t.nFrames > 29))
      __builtin_trap();
    uint8_t f1[2], f2[2];
    if (dv::FrameCaptionPairs(w, f1, f2) && ((f1[0] | f1[1] | f2[0] | f2[1]) & 0x80)) __builtin_trap();
    const uint8_t pack[5] = {dv::kPackCaption, 0x94, 0x2C, 0x80, 0x80};
    for (int k = 0; k < w.Sequences(); ++k)
      w.CopyIn(static_cast<size_t>(k) * dv::kSequenceSize + dv::CaptionPackOffset(k), pack, 5);
    w.ConsumeFrame();
    ++frames;
  }
  if (copy.Size() != w.Position()) __builtin_trap();
  if (w.Position() > w.BytesRead() || w.BytesRead() > stream.size()) __builtin_trap();
  (void)frames;
  return 0;
}
