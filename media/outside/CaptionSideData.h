// The byte-level pieces of caption data in video streams: the NAL units of an H.264 Annex B byte stream and
// where its pictures begin, the SEI NAL unit that carries one frame's A/53 cc_data, the MPEG-2 user data of
// the same, and the caption pairs of a QuickTime 'c608' sample. Nothing here touches a file or a library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One NAL unit of an Annex B byte stream: the offset of its start code (the zero byte before a three-byte
// start code belongs to it when there is one), of its header byte, and of its end (the next start code or
// the end of the stream, trailing zero bytes excluded).
struct H264NalUnit {
  size_t nStart = 0;
  size_t nHeader = 0;
  size_t nEnd = 0;
  int nType = 0;  // nal_unit_type
};

// The NAL units of an Annex B byte stream, in stream order. Bytes before the first start code are no unit.
std::vector<H264NalUnit> SplitH264NalUnits(std::string_view stream);

// TRUE when the unit is a coded slice (types 1 and 5) whose first_mb_in_slice is 0: the first slice of a
// picture (streams in arbitrary slice order are not told apart).
bool IsFirstSliceOfPicture(std::string_view stream, const H264NalUnit& nal);

// The offsets of the units that begin the pictures' first slices: where each access unit's caption SEI goes.
std::vector<size_t> H264PictureStarts(std::string_view stream, const std::vector<H264NalUnit>& nals);

// An SEI NAL unit (four-byte start code first) with one user_data_registered_itu_t_t35 message: the ATSC
// A/53 caption data of nCount triplets (marker byte with cc_valid and cc_type, two data bytes; at most 31).
// Emulation prevention bytes are inserted.
std::string BuildA53SeiNalUnit(const uint8_t* pTriplets, int nCount);

// The MPEG-2 picture user data (start code 00 00 01 B2 first) of an ATSC A/53 caption data block.
std::string BuildA53Mpeg2UserData(const uint8_t* pTriplets, int nCount);

// The triplets of an A/53 cc_data block as the decoders hand it on (three bytes each): markers normalised
// to 0xF8 | cc_valid | cc_type. At most nMax triplets are kept.
std::vector<uint8_t> NormaliseCcTriplets(const uint8_t* p, size_t n, int nMax);

// TRUE when a triplet list carries caption data: a valid 608 pair other than the null pair, or a valid
// DTVCC byte pair.
bool TripletsCarryCaptions(const uint8_t* pTriplets, int nCount);

// The caption pairs of a 'c608' sample ('cdat' atoms: field 1, 'cdt2': field 2) as triplets (0xFC field 1,
// 0xFD field 2), at most nMax. Atoms whose size runs past the sample end the reading.
std::vector<uint8_t> TripletsOfC608Sample(const uint8_t* p, size_t n, int nMax);

// The timing of one MPEG-2 picture as its headers give it, in ticks of a quarter of a 60 Hz field (a 29.97
// frame is 8 ticks, a 23.976 frame 10): the A/53 cc_count it carries and the 608 pairs of the fields it
// shows. The accumulator runs over the pictures of one stream in the order they are shown.
struct PictureTiming {
  int nFrameRateCode = 4;
  int nProgressiveSequence = 0;
  int nPictureStructure = 3, nTopFieldFirst = 0, nRepeatFirstField = 0, nProgressiveFrame = 0;
  int nTicksPerFrame = 8;
  bool b25HzFamily = false;
  int nTicks = 0, nCcCount = 0, nPairs = 0;
  int nFirstField = 0;   // 0 none, 1 field 1 first, 2 field 2 first
  int nNextField = 1;
  uint32_t nAccumulator = 0;
  uint32_t nFieldsReached = 0;
};

// Sets nTicksPerFrame, b25HzFamily, nTicks, nFirstField and nCcCount from the frame rate code, the sequence's
// progressive flag and the picture's structure and flags, and advances the accumulator: nPairs is the number
// of 608 pairs the picture carries.
void UpdateMpeg2PictureTiming(PictureTiming& t);
