// The display order of an H.264 byte stream's pictures from their headers, without decoding: each picture's
// picture order count from its first slice's header and the sequence and picture parameter sets it names,
// the pictures of each coded video sequence (from an IDR picture to the next) shown in that order. Nothing
// here touches a file or a library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "media/outside/CaptionSideData.h"

// The display position of each picture (each first slice, IsFirstSliceOfPicture), in coded order. Empty when
// the headers cannot tell it alone and a decode must: a stream that does not begin with an IDR picture, field
// pictures, picture order count type 1, a memory management operation that resets the count (5), slice
// groups, two pictures of one sequence with the same count, or a header that cannot be read.
std::vector<int64_t> H264DisplayOrderFromHeaders(std::string_view stream, const std::vector<H264NalUnit>& nals);
