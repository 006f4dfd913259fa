// Caption data in video byte streams (see CaptionSideData.h).
#include "media/outside/CaptionSideData.h"

#include <algorithm>
#include <cstring>

#include "media/outside/H264CaptionSplice.h"

namespace {

// The count shares its byte with the flag 0x40 and has five bits there, so 31 is the largest that
// fits.
constexpr int kMaxA53Triplets = 31;

// The A/53 cc_data block: user_data_type_code 3, flags with cc_count, em_data, the triplets, marker bits.
std::string A53Block(const uint8_t* pTriplets, int nCount) {
  // Triplets past the 31st are dropped, and a negative count gives a block with no triplets.
  nCount = std::clamp(nCount, 0, kMaxA53Triplets);
  std::string b = "GA94";
  b.push_back(0x03);
  b.push_back(static_cast<char>(0x40 | nCount));  // process_cc_data_flag, cc_count
  b.push_back(static_cast<char>(0xFF));           // em_data
  b.append(reinterpret_cast<const char*>(pTriplets), static_cast<size_t>(nCount) * 3);
  b.push_back(static_cast<char>(0xFF));  // marker_bits
  return b;
}

}  // namespace

std::vector<H264NalUnit> SplitH264NalUnits(std::string_view s) {
  // The stream in one piece through the scanner a stream read in pieces goes through.
  std::vector<H264NalUnit> units;
  CH264UnitScanner scanner;
  // Returning true keeps the scan going. The last unit has no start code after it, so Finish must
  // follow Feed for it to be reported.
  const auto take = [&](const CH264UnitScanner::Unit& u) {
    units.push_back({static_cast<size_t>(u.nStart), static_cast<size_t>(u.nHeader), static_cast<size_t>(u.nEnd),
                     u.nType});
    return true;
  };
  scanner.Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), take);
  scanner.Finish(take);
  return units;
}

bool IsFirstSliceOfPicture(std::string_view s, const H264NalUnit& nal) {
  // Data partitions (types 2 to 4) never count as a picture's start.
  if (nal.nType != 1 && nal.nType != 5) return false;
  // first_mb_in_slice is ue(v): 0 is the single bit 1, the top bit of the byte after the header.
  return nal.nHeader + 1 < nal.nEnd && (static_cast<uint8_t>(s[nal.nHeader + 1]) & 0x80) != 0;
}

// A picture of several slices gives one entry, since only the slice at macroblock 0 passes the
// test.
std::vector<size_t> H264PictureStarts(std::string_view s, const std::vector<H264NalUnit>& nals) {
  std::vector<size_t> starts;
  for (const H264NalUnit& u : nals)
    if (IsFirstSliceOfPicture(s, u)) starts.push_back(u.nStart);
  return starts;
}

std::string BuildA53SeiNalUnit(const uint8_t* pTriplets, int nCount) {
  // The message's payload: ATSC's country and provider codes and the cc_data block (at most 104 bytes, so its
  // size takes one byte).
  const std::string block = A53Block(pTriplets, nCount);
  uint8_t rbsp[8 + 128];
  size_t n = 0;
  rbsp[n++] = 0x04;  // payloadType: user_data_registered_itu_t_t35
  // Counted before the emulation bytes go in: 20 triplets make a block of 68 bytes and a size of
  // 71.
  rbsp[n++] = static_cast<uint8_t>(3 + block.size());
  rbsp[n++] = 0xB5;  // itu_t_t35_country_code: United States
  rbsp[n++] = 0x00;  // itu_t_t35_provider_code 0x0031: ATSC
  rbsp[n++] = 0x31;
  std::memcpy(rbsp + n, block.data(), block.size());
  n += block.size();
  rbsp[n++] = 0x80;  // rbsp_trailing_bits
  // The length is given because the literal begins with zero bytes, which would otherwise end it
  // at once.
  std::string nal("\x00\x00\x00\x01\x06", 5);
  nal.reserve(5 + n + n / 2);
  int zeros = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = rbsp[i];
    // Two zeros followed by a byte of 0 to 3 could be read as a start code, so 00 00 00 is written
    // as 00 00 03 00.
    if (zeros >= 2 && b <= 3) {
      nal.push_back(0x03);  // emulation_prevention_three_byte
      zeros = 0;
    }
    nal.push_back(static_cast<char>(b));
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return nal;
}

std::string BuildA53Mpeg2UserData(const uint8_t* pTriplets, int nCount) {
  return std::string("\x00\x00\x01\xB2", 4) + A53Block(pTriplets, nCount);
}

std::vector<uint8_t> NormaliseCcTriplets(const uint8_t* p, size_t n, int nMax) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 3 <= n && static_cast<int>(out.size() / 3) < nMax; i += 3) {
    // The five upper bits are set while the valid bit and the type are kept: 0x04 becomes 0xFC.
    out.push_back(static_cast<uint8_t>(0xF8 | (p[i] & 0x07)));
    out.push_back(p[i + 1]);
    out.push_back(p[i + 2]);
  }
  return out;
}

bool TripletsCarryCaptions(const uint8_t* t, int nCount) {
  for (int i = 0; i < nCount; ++i, t += 3) {
    if ((t[0] & 0x04) == 0) continue;
    const int type = t[0] & 0x03;
    // Parity is masked off for 608 pairs, so the padding pair 80 80 counts as empty.
    if (type <= 1 && ((t[1] & 0x7F) != 0 || (t[2] & 0x7F) != 0)) return true;
    // A type 3 triplet starts a DTVCC packet and counts even with zero data; type 2 needs a
    // nonzero byte.
    if (type >= 2 && (type == 3 || t[1] != 0 || t[2] != 0)) return true;
  }
  return false;
}

std::vector<uint8_t> TripletsOfC608Sample(const uint8_t* p, size_t n, int nMax) {
  std::vector<uint8_t> out;
  size_t at = 0;
  while (at + 8 <= n) {
    const uint32_t size = uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
    // The size includes the 8-byte header; a smaller one could stall the loop. A bad size ends the
    // walk but keeps the triplets already found.
    if (size < 8 || size > n - at) break;
    const std::string_view type(reinterpret_cast<const char*>(p + at + 4), 4);
    const uint8_t marker = type == "cdat" ? 0xFC : type == "cdt2" ? 0xFD : 0;
    if (marker != 0)
      for (size_t k = at + 8; k + 2 <= at + size && static_cast<int>(out.size() / 3) < nMax; k += 2) {
        out.push_back(marker);
        out.push_back(p[k]);
        out.push_back(p[k + 1]);
      }
    at += size;
  }
  return out;
}

// Call once per picture: nAccumulator and nFieldsReached carry over from one call to the next.
void UpdateMpeg2PictureTiming(PictureTiming& t) {
  t.b25HzFamily = false;
  switch (t.nFrameRateCode) {
    case 1:
    case 2: t.nTicksPerFrame = 10; break;
    case 3: t.nTicksPerFrame = 8; t.b25HzFamily = true; break;
    case 5: t.nTicksPerFrame = 8; break;
    case 6: t.nTicksPerFrame = 4; t.b25HzFamily = true; break;
    case 7:
    case 8: t.nTicksPerFrame = 4; break;
    default: t.nTicksPerFrame = 8; break;
  }
  if (t.nProgressiveSequence == 1) {
    int frames = 1;
    // In a progressive sequence the repeat flag repeats whole frames, not fields.
    if (t.nPictureStructure == 3 && t.nRepeatFirstField == 1) frames = t.nTopFieldFirst == 1 ? 3 : 2;
    t.nTicks = frames * t.nTicksPerFrame;
    t.nFirstField = 0;
  } else {
    int fields = 2;
    if (t.nPictureStructure == 1 || t.nPictureStructure == 2) fields = 1;
    else if (t.nRepeatFirstField == 1) fields = 3;
    t.nTicks = fields * t.nTicksPerFrame / 2;
    t.nFirstField = t.nTopFieldFirst == 1 ? 2 : 1;
  }
  // At 8 ticks this gives 20 triplets, or 24 in the 25 Hz family; a tripled frame of 24 ticks
  // would give 60 and is held at 31.
  t.nCcCount = std::min(31, (t.nTicks * (t.b25HzFamily ? 6 : 5)) / 2);
  t.nAccumulator += static_cast<uint32_t>(t.nTicks);
  // Four ticks make one field. Dividing the running total keeps remainders: pictures of 10 ticks,
  // starting from zero, give 2, 3, 2, 3 pairs.
  const uint32_t reached = t.nAccumulator / 4;
  t.nPairs = static_cast<int>(reached - t.nFieldsReached);
  t.nFieldsReached = reached;
}
