// The display order of an H.264 byte stream's pictures from their headers, without decoding: each picture's
// picture order count from its first slice's header and the sequence and picture parameter sets it names,
// the pictures of each coded video sequence (from an IDR picture to the next) shown in that order. Nothing
// here touches a file or a library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "media/outside/CaptionSideData.h"
#include "media/outside/H264CaptionUnits.h"

// The display positions of a stream's pictures as their units come in decoding order. A picture is placed
// once as many pictures follow it as its sequence parameter set says may be shown before one of them
// (num_reorder_frames, else the 16 frames a decoder may hold), or once its coded video sequence ends; so a
// position is known a few pictures after the picture, and nothing of the stream is kept but those few.
// The order cannot be told from the headers alone (Failed, for good) in a stream that does not begin with
// an IDR picture, with field pictures, picture order count type 1, a memory management operation that
// resets the count (5), slice groups, two pictures of one sequence with the same count, a header that
// cannot be read, or a picture that comes after one it is shown before was placed.
class CH264HeaderOrder {
public:
  // A NAL unit from its header byte (without start code) and to its end: parameter sets are kept, the first
  // slice of a picture (bFirstSlice) makes the next picture in coded order. FALSE once the order failed.
  bool Unit(const uint8_t* p, size_t n, bool bFirstSlice);
  // The end of the stream: every picture left is placed. FALSE when the order failed.
  bool Finish();
  bool Failed() const { return m_bFailed; }
  int64_t Pictures() const { return m_nPictures; }
  // The pictures placed since the last call, as (coded index, display index), in display order.
  std::vector<std::pair<int64_t, int64_t>> TakePlaced() { return std::exchange(m_placed, {}); }

private:
  struct Pending {
    int64_t nPoc;
    int64_t nCoded;
  };
  void PlaceFirst();
  bool Fail() {
    m_bFailed = true;
    return false;
  }

  CH264Units m_units;
  CH264PocCounter m_counter;
  std::vector<Pending> m_pending;  // the current sequence's pictures not placed yet, by count
  std::vector<std::pair<int64_t, int64_t>> m_placed;
  int64_t m_nPictures = 0, m_nShown = 0;
  bool m_bSequence = false;   // an IDR picture was seen
  bool m_bAnyPlaced = false;  // of the current sequence
  int64_t m_nLastPlacedPoc = 0;
  bool m_bFailed = false;
};

// The display position of each picture (each first slice, IsFirstSliceOfPicture), in coded order; empty when
// the headers cannot tell it alone and a decode must (CH264HeaderOrder says when).
std::vector<int64_t> H264DisplayOrderFromHeaders(std::string_view stream, const std::vector<H264NalUnit>& nals);
