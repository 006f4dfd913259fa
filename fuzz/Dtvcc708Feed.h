// How the CEA-708 fuzz target feeds arbitrary bytes to the decoder, shared with the tests that replay the
// inputs it found: as cc_data triplets, and as whole caption channel packets and service blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/CDtvccDecoder.h"

// Triplets of three bytes with the markers as they come (valid and invalid, 608 and DTVCC types); a
// marker with bit 7 set ends the frame.
inline void FeedDtvccTriplets(CDtvccDecoder& dec, const uint8_t* data, size_t size) {
  uint32_t frame = 0;
  for (size_t i = 0; i + 2 < size; i += 3) {
    dec.AddTriplet(frame, static_cast<uint8_t>(0xF8 | data[i]), data[i + 1], data[i + 2]);
    if (data[i] & 0x80) ++frame;
  }
  dec.Flush(frame);
}

// Runs of 1 to 128 bytes (the first byte gives the length), one a frame, each as a packet and as a
// service block of service 1 to 6.
inline void FeedDtvccPackets(CDtvccDecoder& dec, const uint8_t* data, size_t size) {
  size_t off = 0;
  uint32_t frame = 0;
  while (off < size) {
    const size_t n = std::min<size_t>(1 + data[off] % 128, size - off);
    dec.DecodePacket(frame, data + off, n);
    dec.DecodeServiceBlock(frame, 1 + data[off] % 6, data + off, n);
    off += n;
    ++frame;
  }
  dec.Flush(frame);
}
