// CEA-708 character sets: G0 (ASCII with the music note), G1 (Latin-1), G2 and G3 (extended, after EXT1),
// mapped to and from UTF-16 (CEA-708 7.1.5 to 7.1.8).
#pragma once

#include <cstddef>
#include <cstdint>

// The UTF-16 unit of a G0/G1 code (0x20 to 0x7F, 0xA0 to 0xFF); 0 for a code outside them.
char16_t Cea708BasicToUnicode(uint8_t nCode);
// The UTF-16 unit of a G2 (0x20 to 0x7F) or G3 (0xA0 to 0xFF) code after EXT1; 0 when unassigned.
char16_t Cea708ExtendedToUnicode(uint8_t nCode);
// The service-block bytes that write one UTF-16 unit: one G0/G1 byte, EXT1 and a G2/G3 code, or P16 and
// the unit. Returns the byte count (1 to 3) written into pOut.
size_t UnicodeToCea708(char16_t ch, uint8_t* pOut);
