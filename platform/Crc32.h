// CRC-32: the reflected polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32(const uint8_t* p, size_t n);
