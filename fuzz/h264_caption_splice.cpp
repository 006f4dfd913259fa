// libFuzzer target: the H.264 caption splicer on any bytes. The first byte chooses the size of the pieces the
// stream comes in and whether the display order is given (coded order) or read from the headers. The units the
// scanner finds in those pieces must be those the whole-stream splitter finds, and every input byte must come
// out again, in order, between the caption units the splicer puts in (unless the headers ask for a decode).
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCaptionFrames.h"
#include "media/outside/H264CaptionSplice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + (data[0] & 0x3F);
  const bool bGiven = (data[0] & 0x40) != 0;
  ++data;
  --size;
  const std::string_view s(reinterpret_cast<const char*>(data), size);

  const std::vector<H264NalUnit> nals = SplitH264NalUnits(s);
  size_t k = 0;
  CH264UnitScanner scanner;
  const auto check = [&](const CH264UnitScanner::Unit& u) {
    if (k >= nals.size()) std::abort();
    const H264NalUnit& w = nals[k++];
    if (u.nStart != static_cast<int64_t>(w.nStart) || u.nHeader != static_cast<int64_t>(w.nHeader) ||
        u.nEnd != static_cast<int64_t>(w.nEnd) || u.nType != w.nType || u.bFirstSlice != IsFirstSliceOfPicture(s, w) ||
        (u.nEnd > u.nHeader && u.p[0] != data[u.nHeader]))
      std::abort();
    return true;
  };
  for (size_t at = 0; at < size; at += piece) {
    scanner.Feed(data + at, std::min(piece, size - at), check);
    scanner.Release(scanner.Settled());
  }
  scanner.Finish(check);
  if (k != nals.size()) std::abort();

  CFuzzFrames source;
  CAheadFrames frames(source);
  std::vector<uint8_t> leading;
  frames.FindFirstData(4, &leading);
  std::optional<std::vector<int64_t>> display;
  if (bGiven) {
    display.emplace();
    for (int64_t i = 0; i < static_cast<int64_t>(nals.size()); ++i) display->push_back(i % 3 == 2 ? -1 : i);
  }
  std::vector<uint8_t> echoed;
  CH264CaptionSplicer splicer(frames, leading, display, [&](const uint8_t* p, size_t n, bool bInput) {
    if (bInput) echoed.insert(echoed.end(), p, p + n);
    return true;
  });
  bool bOk = true;
  for (size_t at = 0; bOk && at < size; at += piece) bOk = splicer.Feed(data + at, std::min(piece, size - at));
  bOk = bOk && splicer.Finish();
  if (!bOk) {
    if (bGiven || !splicer.NeedsDecode()) std::abort();
    return 0;
  }
  if (echoed.size() != size || !std::equal(echoed.begin(), echoed.end(), data)) std::abort();
  splicer.Shown();
  return 0;
}
