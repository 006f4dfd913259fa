// The display order of H.264 pictures from their headers (see H264DisplayOrder.h).
#include "media/outside/H264DisplayOrder.h"

#include <algorithm>

namespace {

// Frames a decoder may hold for reordering when the stream does not say (the largest picture buffer).
constexpr size_t kMaxReorderFrames = 16;

}  // namespace

bool CH264HeaderOrder::Unit(const uint8_t* p, size_t n, bool bFirstSlice) {
  if (m_bFailed) return false;
  if (n < 1) return true;
  const int type = p[0] & 0x1F;
  H264Picture pic;
  if (type == 7 || type == 8) {
    m_units.ReadUnit(p, n, pic);  // the parameter sets the slices that follow name
    return true;
  }
  if (!bFirstSlice) return true;
  m_units.ReadUnit(p, n, pic);
  const H264Sps* sps = m_units.SpsOf(pic);
  if (!pic.bHeader || !sps) return Fail();
  if (pic.nNalType == 5) {
    // A new coded video sequence: the last one's pictures are all shown before it.
    while (!m_pending.empty()) PlaceFirst();
    m_bSequence = true;
    m_bAnyPlaced = false;
  }
  if (!m_bSequence) return Fail();  // the decoder shows nothing before the first IDR picture
  int64_t poc = 0;
  if (!m_counter.Next(*sps, pic, poc)) return Fail();  // a field picture, count type 1, an operation 5
  if (m_bAnyPlaced && poc <= m_nLastPlacedPoc) return Fail();
  const auto at = std::lower_bound(m_pending.begin(), m_pending.end(), poc,
                                   [](const Pending& a, int64_t v) { return a.nPoc < v; });
  if (at != m_pending.end() && at->nPoc == poc) return Fail();
  m_pending.insert(at, {poc, m_nPictures++});
  const size_t nReorder = sps->bRestriction ? static_cast<size_t>(sps->nReorderFrames) : kMaxReorderFrames;
  while (m_pending.size() > nReorder) PlaceFirst();
  return true;
}

bool CH264HeaderOrder::Finish() {
  if (m_bFailed) return false;
  while (!m_pending.empty()) PlaceFirst();
  return true;
}

void CH264HeaderOrder::PlaceFirst() {
  m_placed.emplace_back(m_pending.front().nCoded, m_nShown++);
  m_nLastPlacedPoc = m_pending.front().nPoc;
  m_bAnyPlaced = true;
  m_pending.erase(m_pending.begin());
}

std::vector<int64_t> H264DisplayOrderFromHeaders(std::string_view s, const std::vector<H264NalUnit>& nals) {
  CH264HeaderOrder order;
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  for (const H264NalUnit& u : nals) {
    if (u.nEnd <= u.nHeader || u.nEnd > s.size()) return {};
    if (!order.Unit(bytes + u.nHeader, u.nEnd - u.nHeader, IsFirstSliceOfPicture(s, u))) return {};
  }
  if (!order.Finish()) return {};
  std::vector<int64_t> display(static_cast<size_t>(order.Pictures()), -1);
  for (const auto& [coded, shown] : order.TakePlaced()) display[static_cast<size_t>(coded)] = shown;
  return display;
}
