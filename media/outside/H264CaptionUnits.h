// What caption reading needs of an H.264 stream without decoding it: the parameter sets, the header of each
// picture's first slice (its kind, frame number, field flags, picture order count fields and reference
// marking), the recovery point and the A/53 cc_data of its SEI messages (user_data_registered_itu_t_t35,
// "GA94"), from Annex B or length-prefixed NAL units; and the pictures' order counts in decoding order.
// Nothing here touches a file or a library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct H264Sps {
  bool bSet = false;
  int nChromaArrayType = 1;
  int nLog2MaxFrameNum = 4;
  int nPocType = 0;
  int nLog2MaxPocLsb = 4;
  bool bDeltaPicOrderAlwaysZero = false;
  bool bFrameMbsOnly = true;
  bool bSeparateColourPlane = false;
  bool bRestriction = false;  // the VUI's bitstream restriction: nReorderFrames is the stream's own
  int nReorderFrames = 0;
  std::string raw;            // the unit's bytes: a change of parameters shows as a change of bytes
};

struct H264Pps {
  bool bSet = false;
  bool bSupported = true;  // slice groups are not read
  int nSps = 0;
  bool bBottomFieldPicOrder = false;
  bool bRedundantPicCnt = false;
  bool bWeightedPred = false;
  int nWeightedBipred = 0;
  int nRefIdx[2] = {1, 1};
};

// One access unit: its first slice's header and the caption data of the SEI units before it.
struct H264Picture {
  int nFirstSlices = 0;      // slices with first_mb_in_slice 0: pictures begun in the unit
  int nSlices = 0;
  int nNalType = 0;          // of the first slice: 5 for an IDR picture
  int nRefIdc = 0;
  int nSliceType = -1;       // 0 P, 1 B, 2 I, 3 SP, 4 SI
  bool bHeader = false;      // the first slice's header was read whole (its parameter sets known)
  bool bField = false, bBottom = false;
  bool bNoOutputOfPriorPics = false;
  bool bMmco5 = false;
  int nSps = -1;
  uint32_t nFrameNum = 0;
  uint32_t nPocLsb = 0;
  int32_t nDeltaBottom = 0;
  bool bRecoveryPoint = false;
  // Caption data a decoder might read otherwise: a malformed caption or SEI message, or an SEI unit after
  // the first slice (a decoder has handed the picture's data on by then).
  bool bCaptionsUnclear = false;
  std::vector<uint8_t> cc;  // the cc_data triplets of the "GA94" messages, in stream order
};

class CH264Units {
public:
  // nLengthSize 0: units after start codes (Annex B); 1 to 4: units after big-endian lengths of that size.
  explicit CH264Units(int nLengthSize = 0) : m_nLengthSize(nLengthSize) {}

  // The parameter sets of a stream's codec data: an avcC record (which also gives the length size), else
  // Annex B units. FALSE when an avcC record runs past its end.
  bool ReadExtradata(const uint8_t* p, size_t n);
  // One access unit. FALSE when its units do not split (a length past the end).
  bool Read(const uint8_t* p, size_t n, H264Picture& pic);
  // One NAL unit (from its header byte, without a start code or length) of the access unit `pic` gathers.
  void ReadUnit(const uint8_t* p, size_t n, H264Picture& pic) { Unit(p, n, pic); }
  // The sequence parameter set of the picture's first slice; null when it is not known.
  const H264Sps* SpsOf(const H264Picture& pic) const;
  int LengthSize() const { return m_nLengthSize; }

private:
  void Unit(const uint8_t* p, size_t n, H264Picture& pic);
  void SliceHeader(const uint8_t* p, size_t n, int nNalType, int nRefIdc, H264Picture& pic);
  void Sei(const uint8_t* p, size_t n, H264Picture& pic);

  int m_nLengthSize;
  H264Sps m_sps[32];
  H264Pps m_pps[256];
};

// The picture order counts of a stream's frame pictures in decoding order (8.2.1 of the coding standard,
// types 0 and 2). FALSE where the count cannot be had without decoding: type 1, a field picture, a memory
// management operation 5.
class CH264PocCounter {
public:
  bool Next(const H264Sps& sps, const H264Picture& pic, int64_t& nPoc);

private:
  int64_t m_nPrevMsb = 0, m_nPrevLsb = 0;
  int64_t m_nPrevFrameNumOffset = 0;
  uint32_t m_nPrevFrameNum = 0;
};
