// Fuzz target: random 608 bytes through the live distributor's pairing, caption cuts and translation, both
// as the web queue cuts them and as the Cavena link does with live captioning on (no CR cut, CRs counted):
// no caption holds more than 1100 character codes, and a subtitle never has more than four lines.
#include <cstddef>
#include <cstdint>

#include "live/CStreamTranslator.h"
#include "live/CavenaMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const std::string& text : CutCaptionStream(data, size))
    if (text.empty() || text.size() > 3 * CStreamTranslator::kMaxCodes) __builtin_trap();
  CStreamTranslator t;
  auto take = [&](int nLast) {
    const StreamCaption cap = t.Take(nLast, true);
    if (cap.codes.size() > CStreamTranslator::kMaxCodes) __builtin_trap();
    const auto lines = CavenaCaptionLines(cap.codes);
    if (lines.size() > 4) __builtin_trap();
    const auto body = CavenaSubtitleBody(1, "ENG", PlaceCavenaLines(lines, true, 15, 0), 0);
    if (body.size() < 10) __builtin_trap();
  };
  for (size_t i = 0; i < size; ++i) {
    StreamItem item;
    if (!t.PairByte(data[i], item)) continue;
    t.ApplyReset();
    t.Push(item);
    const StreamCut cut = t.FindCaptionEnd(false);
    if (cut.nLast >= static_cast<int>(t.Size())) __builtin_trap();
    if (cut.nLast >= 0) {
      take(cut.nLast);
      t.m_nMode = cut.nModeAfter;
    }
  }
  if (!t.Empty()) take(static_cast<int>(t.Size()) - 1);
  return 0;
}
