// The display order of H.264 pictures from their headers (see H264DisplayOrder.h).
#include "media/outside/H264DisplayOrder.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// The bits of a NAL unit's payload, emulation prevention bytes left out as they are read. A read past the end
// sets the failure and gives 0.
class CRbspBits {
public:
  CRbspBits(std::string_view s, size_t nFrom, size_t nEnd) : m_s(s), m_nAt(nFrom), m_nEnd(std::min(nEnd, s.size())) {}
  uint32_t U(int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = v << 1 | Bit();
    return v;
  }
  bool Flag() { return Bit() != 0; }
  uint32_t Ue() {
    int zeros = 0;
    while (!Bit()) {
      if (m_bFailed || ++zeros > 31) {
        m_bFailed = true;
        return 0;
      }
    }
    return zeros == 0 ? 0 : ((uint32_t(1) << zeros) - 1 + U(zeros));
  }
  int32_t Se() {
    const uint32_t k = Ue();
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  bool Failed() const { return m_bFailed; }

private:
  uint32_t Bit() {
    if (m_nBits == 0) {
      if (m_nZeros >= 2 && m_nAt < m_nEnd && static_cast<uint8_t>(m_s[m_nAt]) == 3) {
        ++m_nAt;  // emulation_prevention_three_byte
        m_nZeros = 0;
      }
      if (m_nAt >= m_nEnd) {
        m_bFailed = true;
        return 0;
      }
      m_nByte = static_cast<uint8_t>(m_s[m_nAt++]);
      m_nZeros = m_nByte == 0 ? m_nZeros + 1 : 0;
      m_nBits = 8;
    }
    --m_nBits;
    return (m_nByte >> m_nBits) & 1;
  }
  std::string_view m_s;
  size_t m_nAt, m_nEnd;
  uint8_t m_nByte = 0;
  int m_nBits = 0, m_nZeros = 0;
  bool m_bFailed = false;
};

struct Sps {
  bool bValid = false;
  bool bSeparateColourPlanes = false;
  int nChromaArrayType = 1;
  int nLog2MaxFrameNum = 4;
  int nPocType = 0;
  int nLog2MaxPocLsb = 4;
  bool bFrameMbsOnly = true;
};

struct Pps {
  bool bValid = false;
  int nSps = 0;
  bool bBottomFieldPocPresent = false;
  int nRefL0 = 1, nRefL1 = 1;
  bool bWeightedPred = false;
  int nWeightedBipred = 0;
  bool bRedundantPicCount = false;
};

void SkipScalingList(CRbspBits& r, int nSize) {
  int last = 8, next = 8;
  for (int j = 0; j < nSize && !r.Failed(); ++j) {
    if (next != 0) next = (last + r.Se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

// The sequence parameter set's fields up to frame_mbs_only_flag.
std::optional<std::pair<int, Sps>> ReadSps(CRbspBits& r) {
  Sps sps;
  const uint32_t profile = r.U(8);
  r.U(16);  // constraint flags, level_idc
  const uint32_t id = r.Ue();
  static constexpr std::array<uint32_t, 13> kHighProfiles = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  if (std::find(kHighProfiles.begin(), kHighProfiles.end(), profile) != kHighProfiles.end()) {
    const uint32_t chroma = r.Ue();
    if (chroma == 3) sps.bSeparateColourPlanes = r.Flag();
    sps.nChromaArrayType = sps.bSeparateColourPlanes ? 0 : static_cast<int>(chroma);
    r.Ue();  // bit_depth_luma_minus8
    r.Ue();  // bit_depth_chroma_minus8
    r.Flag();  // qpprime_y_zero_transform_bypass_flag
    if (r.Flag())
      for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i)
        if (r.Flag()) SkipScalingList(r, i < 6 ? 16 : 64);
  }
  sps.nLog2MaxFrameNum = static_cast<int>(r.Ue()) + 4;
  sps.nPocType = static_cast<int>(r.Ue());
  if (sps.nPocType == 0) sps.nLog2MaxPocLsb = static_cast<int>(r.Ue()) + 4;
  if (sps.nPocType == 1) return std::make_pair(static_cast<int>(id), sps);  // not valid: counted from offsets
  r.Ue();    // max_num_ref_frames
  r.Flag();  // gaps_in_frame_num_value_allowed_flag
  r.Ue();    // pic_width_in_mbs_minus1
  r.Ue();    // pic_height_in_map_units_minus1
  sps.bFrameMbsOnly = r.Flag();
  if (r.Failed() || id > 31 || sps.nLog2MaxFrameNum > 16 || sps.nLog2MaxPocLsb > 16 || sps.nPocType > 2)
    return std::nullopt;
  sps.bValid = true;
  return std::make_pair(static_cast<int>(id), sps);
}

std::optional<std::pair<int, Pps>> ReadPps(CRbspBits& r) {
  Pps pps;
  const uint32_t id = r.Ue();
  pps.nSps = static_cast<int>(r.Ue());
  r.Flag();  // entropy_coding_mode_flag
  pps.bBottomFieldPocPresent = r.Flag();
  const bool bSliceGroups = r.Ue() != 0;
  pps.nRefL0 = static_cast<int>(r.Ue()) + 1;
  pps.nRefL1 = static_cast<int>(r.Ue()) + 1;
  pps.bWeightedPred = r.Flag();
  pps.nWeightedBipred = static_cast<int>(r.U(2));
  r.Se();    // pic_init_qp_minus26
  r.Se();    // pic_init_qs_minus26
  r.Se();    // chroma_qp_index_offset
  r.Flag();  // deblocking_filter_control_present_flag
  r.Flag();  // constrained_intra_pred_flag
  pps.bRedundantPicCount = r.Flag();
  if (r.Failed() || id > 255 || pps.nSps > 31) return std::nullopt;
  pps.bValid = !bSliceGroups && pps.nRefL0 <= 32 && pps.nRefL1 <= 32;
  return std::make_pair(static_cast<int>(id), pps);
}

// What the order needs of a picture's first slice.
struct SliceFacts {
  bool bIdr = false;
  bool bReference = false;
  uint32_t nFrameNum = 0;
  uint32_t nPocLsb = 0;
  int32_t nDeltaBottom = 0;
  const Sps* pSps = nullptr;
};

// FALSE when the slice header cannot be read or holds what the order cannot be told from.
bool ReadSlice(CRbspBits& r, int nNalType, int nRefIdc, const std::array<Sps, 32>& spss,
               const std::array<Pps, 256>& ppss, SliceFacts& f) {
  f.bIdr = nNalType == 5;
  f.bReference = nRefIdc != 0;
  r.Ue();  // first_mb_in_slice
  const uint32_t type = r.Ue() % 5;
  const uint32_t ppsId = r.Ue();
  if (r.Failed() || ppsId > 255 || !ppss[ppsId].bValid || !spss[static_cast<size_t>(ppss[ppsId].nSps)].bValid)
    return false;
  const Pps& pps = ppss[ppsId];
  const Sps& sps = spss[static_cast<size_t>(pps.nSps)];
  f.pSps = &sps;
  if (sps.bSeparateColourPlanes) r.U(2);
  f.nFrameNum = r.U(sps.nLog2MaxFrameNum);
  if (!sps.bFrameMbsOnly && r.Flag()) return false;  // a field picture
  if (f.bIdr) r.Ue();                                 // idr_pic_id
  if (sps.nPocType == 0) {
    f.nPocLsb = r.U(sps.nLog2MaxPocLsb);
    if (pps.bBottomFieldPocPresent) f.nDeltaBottom = r.Se();
  }
  if (pps.bRedundantPicCount) r.Ue();
  const bool bP = type == 0 || type == 3, bB = type == 1;
  if (bB) r.Flag();  // direct_spatial_mv_pred_flag
  int nL0 = pps.nRefL0, nL1 = pps.nRefL1;
  if ((bP || bB) && r.Flag()) {
    nL0 = static_cast<int>(r.Ue()) + 1;
    if (bB) nL1 = static_cast<int>(r.Ue()) + 1;
  }
  if (nL0 > 32 || nL1 > 32) return false;
  auto listModification = [&r] {
    if (!r.Flag()) return;
    for (int k = 0; k < 100 && !r.Failed(); ++k) {
      const uint32_t idc = r.Ue();
      if (idc == 3) return;
      r.Ue();
    }
  };
  if (bP || bB) listModification();
  if (bB) listModification();
  if ((pps.bWeightedPred && bP) || (pps.nWeightedBipred == 1 && bB)) {
    r.Ue();  // luma_log2_weight_denom
    if (sps.nChromaArrayType != 0) r.Ue();
    auto weights = [&](int n) {
      for (int i = 0; i < n && !r.Failed(); ++i) {
        if (r.Flag()) r.Se(), r.Se();
        if (sps.nChromaArrayType != 0 && r.Flag())
          for (int j = 0; j < 2; ++j) r.Se(), r.Se();
      }
    };
    weights(nL0);
    if (bB) weights(nL1);
  }
  if (f.bReference) {
    if (f.bIdr) {
      r.Flag();  // no_output_of_prior_pics_flag
      r.Flag();  // long_term_reference_flag
    } else if (r.Flag()) {
      for (int k = 0; k < 100 && !r.Failed(); ++k) {
        const uint32_t op = r.Ue();
        if (op == 0) break;
        if (op == 5) return false;  // the picture order count starts again inside the sequence
        if (op == 1 || op == 3) r.Ue();
        if (op == 2) r.Ue();
        if (op == 3 || op == 6) r.Ue();
        if (op == 4) r.Ue();
      }
    }
  }
  return !r.Failed();
}

}  // namespace

std::vector<int64_t> H264DisplayOrderFromHeaders(std::string_view s, const std::vector<H264NalUnit>& nals) {
  std::array<Sps, 32> spss{};
  std::array<Pps, 256> ppss{};
  struct Picture {
    int64_t nSequence = 0;
    int64_t nPoc = 0;
    size_t nCoded = 0;
  };
  std::vector<Picture> pictures;
  int64_t nSequence = -1;
  // Picture order count type 0: the count's high part and low bits of the last reference picture; type 2:
  // the frame number offset and frame number of the last picture.
  int64_t nPrevMsb = 0, nPrevLsb = 0, nPrevOffset = 0, nPrevFrameNum = 0;
  for (const H264NalUnit& u : nals) {
    if (u.nType == 7 || u.nType == 8) {
      CRbspBits r(s, u.nHeader + 1, u.nEnd);
      if (u.nType == 7) {
        const auto sps = ReadSps(r);
        if (!sps) return {};
        spss[static_cast<size_t>(sps->first)] = sps->second;
      } else {
        const auto pps = ReadPps(r);
        if (!pps) return {};
        ppss[static_cast<size_t>(pps->first)] = pps->second;
      }
      continue;
    }
    if (!IsFirstSliceOfPicture(s, u)) continue;
    CRbspBits r(s, u.nHeader + 1, u.nEnd);
    SliceFacts f;
    if (!ReadSlice(r, u.nType, (static_cast<uint8_t>(s[u.nHeader]) >> 5) & 3, spss, ppss, f)) return {};
    if (f.bIdr) ++nSequence;
    if (nSequence < 0) return {};  // the decoder shows nothing before the first IDR picture
    const Sps& sps = *f.pSps;
    int64_t poc = 0;
    if (sps.nPocType == 0) {
      if (f.bIdr) nPrevMsb = nPrevLsb = 0;
      const int64_t nMaxLsb = int64_t(1) << sps.nLog2MaxPocLsb, lsb = f.nPocLsb;
      int64_t msb = nPrevMsb;
      if (lsb < nPrevLsb && nPrevLsb - lsb >= nMaxLsb / 2) msb = nPrevMsb + nMaxLsb;
      else if (lsb > nPrevLsb && lsb - nPrevLsb > nMaxLsb / 2) msb = nPrevMsb - nMaxLsb;
      const int64_t top = msb + lsb;
      poc = std::min(top, top + f.nDeltaBottom);
      if (f.bReference) {
        nPrevMsb = msb;
        nPrevLsb = lsb;
      }
    } else {
      const int64_t nMaxFrameNum = int64_t(1) << sps.nLog2MaxFrameNum;
      int64_t offset = 0;
      if (!f.bIdr) offset = nPrevFrameNum > f.nFrameNum ? nPrevOffset + nMaxFrameNum : nPrevOffset;
      poc = f.bIdr ? 0 : 2 * (offset + f.nFrameNum) - (f.bReference ? 0 : 1);
      nPrevOffset = offset;
      nPrevFrameNum = f.nFrameNum;
    }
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
