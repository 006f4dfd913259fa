// CRC-32 by a table of the 256 byte values.
#include "platform/Crc32.h"

namespace {

struct Crc32Table {
  uint32_t v[256];
  Crc32Table() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[i] = c;
    }
  }
};

}  // namespace

uint32_t Crc32(const uint8_t* p, size_t n) {
  static const Crc32Table kTable;  // built once, safely from any thread
  const uint32_t* table = kTable.v;
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}
