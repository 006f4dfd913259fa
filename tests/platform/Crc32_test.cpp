// CRC-32 against its published check values.
#include "platform/Crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Wraps the byte-pointer interface so the checks can pass text, and compares empty, one-letter,
// nine-digit and sentence inputs with known CRC-32 results.
uint32_t Of(std::string_view s) { return Crc32(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(Crc32, CheckValues) {
  EXPECT_EQ(Of(""), 0x00000000u);
  EXPECT_EQ(Of("a"), 0xE8B7BE43u);
  EXPECT_EQ(Of("123456789"), 0xCBF43926u);
  EXPECT_EQ(Of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

}  // namespace
