// The display order of H.264 pictures from their headers (see H264DisplayOrder.h).
#include "media/outside/H264DisplayOrder.h"

#include <algorithm>

#include "media/outside/H264CaptionUnits.h"

std::vector<int64_t> H264DisplayOrderFromHeaders(std::string_view s, const std::vector<H264NalUnit>& nals) {
  CH264Units units;
  CH264PocCounter counter;
  struct Picture {
    int64_t nSequence = 0;
    int64_t nPoc = 0;
    size_t nCoded = 0;
  };
  std::vector<Picture> pictures;
  int64_t nSequence = -1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  for (const H264NalUnit& u : nals) {
    if (u.nEnd <= u.nHeader || u.nEnd > s.size()) return {};
    const uint8_t* p = bytes + u.nHeader;
    const size_t n = u.nEnd - u.nHeader;
    H264Picture pic;
    if (u.nType == 7 || u.nType == 8) {
      units.ReadUnit(p, n, pic);  // the parameter sets the slices that follow name
      continue;
    }
    if (!IsFirstSliceOfPicture(s, u)) continue;
    units.ReadUnit(p, n, pic);
    const H264Sps* sps = units.SpsOf(pic);
    if (!pic.bHeader || !sps) return {};
    if (pic.nNalType == 5) ++nSequence;
    if (nSequence < 0) return {};  // the decoder shows nothing before the first IDR picture
    int64_t poc = 0;
    if (!counter.Next(*sps, pic, poc)) return {};  // a field picture, count type 1, an operation 5
    pictures.push_back({nSequence, poc, pictures.size()});
  }
  std::vector<Picture> shown = pictures;
  std::stable_sort(shown.begin(), shown.end(), [](const Picture& a, const Picture& b) {
    return a.nSequence != b.nSequence ? a.nSequence < b.nSequence : a.nPoc < b.nPoc;
  });
  std::vector<int64_t> display(pictures.size(), -1);
  for (size_t k = 0; k < shown.size(); ++k) {
    if (k > 0 && shown[k].nSequence == shown[k - 1].nSequence && shown[k].nPoc == shown[k - 1].nPoc) return {};
    display[shown[k].nCoded] = static_cast<int64_t>(k);
  }
  return display;
}
