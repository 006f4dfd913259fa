// EBU STL character tables: the five character code tables of the subtitle text (upper halves 0xA0 to
// 0xFF of ISO/IEC 6937 Latin as EBU Tech 3264 uses it, ISO/IEC 8859-5, -6, -7 of 1987 and -8), the diacritic
// pairs of the Latin table, the five PC code pages of the header texts, and the mapping of Latin text onto the
// teletext basic character set (ETS 300 706 English and Portuguese/Spanish national options, G2 set, X/26).
#include "formats/broadcast/CEbuStlFile.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/TextEncoding.h"

namespace {

// One composed character of the Latin table: the text holds the diacritic byte first, then the
// letter. wCode has 16 bits, which is enough for the precomposed codes listed in kDiacriticPairs.
struct DiacriticPairEntry {
  uint8_t nDiacritic;
  char chLetter;
  // ComposeDiacritic searches by the first two members to get this one, FindDiacriticPair searches
  // by this one to get the other two, so one table serves reading and writing.
  uint16_t wCode;
};

// clang-format off
constexpr int32_t kLatin[96] = {
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x0024, 0x00A5,     -1, 0x00A7,
        -1, 0x2018, 0x201C, 0x00AB, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00D7, 0x00B5, 0x00B6, 0x00B7,
    0x00F7, 0x2019, 0x201D, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
        -1,     -1,     -1,     -1,     -1,     -1,     -1,     -1,
        -1,     -1,     -1,     -1,     -1,     -1,     -1,     -1,
    0x2015, 0x00B9, 0x00AE, 0x00A9, 0x2122, 0x266A, 0x00AC, 0x00A6,
        -1,     -1,     -1,     -1, 0x215B, 0x215C, 0x215D, 0x215E,
    0x2126, 0x00C6, 0x00D0, 0x00AA, 0x0126,     -1, 0x0132, 0x013F,
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00DE, 0x0166, 0x014A, 0x0149,
    0x0138, 0x00E6, 0x0111, 0x00F0, 0x0127, 0x0131, 0x0133, 0x0140,
    0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x0167, 0x014B, 0x00AD,
};

// Indexed by byte minus 0xA0, as are the other upper halves: byte 0xB0 is entry 16, 0x0410.
// SingleByteCode and CharTableEntry index without a length check of their own, so a table must
// keep exactly 96 entries.
constexpr int32_t kCyrillic[96] = {
    0x00A0, 0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407,
    0x0408, 0x0409, 0x040A, 0x040B, 0x040C, 0x00AD, 0x040E, 0x040F,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x2116, 0x0451, 0x0452, 0x0453, 0x0454, 0x0455, 0x0456, 0x0457,
    0x0458, 0x0459, 0x045A, 0x045B, 0x045C, 0x00A7, 0x045E, 0x045F,
};

// The many -1 entries are bytes without a character. They read as kUnmapped and FindInCharTable
// skips them, so no code is ever written as such a byte.
constexpr int32_t kArabic[96] = {
    0x00A0,     -1,     -1,     -1, 0x00A4,     -1,     -1,     -1,
        -1,     -1,     -1,     -1, 0x060C, 0x00AD,     -1,     -1,
        -1,     -1,     -1,     -1,     -1,     -1,     -1,     -1,
        -1,     -1,     -1, 0x061B,     -1,     -1,     -1, 0x061F,
        -1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x0637,
    0x0638, 0x0639, 0x063A,     -1,     -1,     -1,     -1,     -1,
    0x0640, 0x0641, 0x0642, 0x0643, 0x0644, 0x0645, 0x0646, 0x0647,
    0x0648, 0x0649, 0x064A, 0x064B, 0x064C, 0x064D, 0x064E, 0x064F,
    0x0650, 0x0651, 0x0652,     -1,     -1,     -1,     -1,     -1,
        -1,     -1,     -1,     -1,     -1,     -1,     -1,     -1,
};

// The gap at byte 0xD2 has to stay, since every later letter is found by its position: byte 0xD3
// is entry 51, 0x03A3.
constexpr int32_t kGreek[96] = {
    0x00A0, 0x2018, 0x2019, 0x00A3,     -1,     -1, 0x00A6, 0x00A7,
    0x00A8, 0x00A9,     -1, 0x00AB, 0x00AC, 0x00AD,     -1, 0x2015,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x0385, 0x0386, 0x00B7,
    0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F,
    0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397,
    0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F,
    0x03A0, 0x03A1,     -1, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7,
    0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF,
    0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7,
    0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF,
    0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7,
    0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE,     -1,
};

// Byte 0xDF reads as 0x003D, the same code as ASCII byte 0x3D. UnicodeToTti handles ASCII before
// it looks here, so that code is written back as 0x3D and not as 0xDF.
constexpr int32_t kHebrew[96] = {
    0x00A0,     -1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE,     -1,
        -1,     -1,     -1,     -1,     -1,     -1,     -1,     -1,
        -1,     -1,     -1,     -1,     -1,     -1,     -1,     -1,
        -1,     -1,     -1,     -1,     -1,     -1,     -1,     -1,
        -1,     -1,     -1,     -1,     -1,     -1,     -1, 0x003D,
    0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7,
    0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF,
    0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7,
    0x05E8, 0x05E9, 0x05EA,     -1,     -1,     -1,     -1,     -1,
};

// Grouped by diacritic byte, but both searches are linear and do not rely on the order. 0xC0 and
// 0xC9 have no rows because ComposeDiacritic handles them before searching. If a code were listed
// twice, the first row would decide how it is written.
constexpr DiacriticPairEntry kDiacriticPairs[] = {
    {0xC1, 'A', 0x00C0}, {0xC1, 'E', 0x00C8}, {0xC1, 'I', 0x00CC}, {0xC1, 'N', 0x01F8}, {0xC1, 'O', 0x00D2}, {0xC1, 'U', 0x00D9},
    {0xC1, 'W', 0x1E80}, {0xC1, 'Y', 0x1EF2}, {0xC1, 'a', 0x00E0}, {0xC1, 'e', 0x00E8}, {0xC1, 'i', 0x00EC}, {0xC1, 'n', 0x01F9},
    {0xC1, 'o', 0x00F2}, {0xC1, 'u', 0x00F9}, {0xC1, 'w', 0x1E81}, {0xC1, 'y', 0x1EF3}, {0xC2, 'A', 0x00C1}, {0xC2, 'C', 0x0106},
    {0xC2, 'E', 0x00C9}, {0xC2, 'G', 0x01F4}, {0xC2, 'I', 0x00CD}, {0xC2, 'K', 0x1E30}, {0xC2, 'L', 0x0139}, {0xC2, 'M', 0x1E3E},
    {0xC2, 'N', 0x0143}, {0xC2, 'O', 0x00D3}, {0xC2, 'P', 0x1E54}, {0xC2, 'R', 0x0154}, {0xC2, 'S', 0x015A}, {0xC2, 'U', 0x00DA},
    {0xC2, 'W', 0x1E82}, {0xC2, 'Y', 0x00DD}, {0xC2, 'Z', 0x0179}, {0xC2, 'a', 0x00E1}, {0xC2, 'c', 0x0107}, {0xC2, 'e', 0x00E9},
    {0xC2, 'g', 0x01F5}, {0xC2, 'i', 0x00ED}, {0xC2, 'k', 0x1E31}, {0xC2, 'l', 0x013A}, {0xC2, 'm', 0x1E3F}, {0xC2, 'n', 0x0144},
    {0xC2, 'o', 0x00F3}, {0xC2, 'p', 0x1E55}, {0xC2, 'r', 0x0155}, {0xC2, 's', 0x015B}, {0xC2, 'u', 0x00FA}, {0xC2, 'w', 0x1E83},
    {0xC2, 'y', 0x00FD}, {0xC2, 'z', 0x017A}, {0xC3, 'A', 0x00C2}, {0xC3, 'C', 0x0108}, {0xC3, 'E', 0x00CA}, {0xC3, 'G', 0x011C},
    {0xC3, 'H', 0x0124}, {0xC3, 'I', 0x00CE}, {0xC3, 'J', 0x0134}, {0xC3, 'O', 0x00D4}, {0xC3, 'S', 0x015C}, {0xC3, 'U', 0x00DB},
    {0xC3, 'W', 0x0174}, {0xC3, 'Y', 0x0176}, {0xC3, 'Z', 0x1E90}, {0xC3, 'a', 0x00E2}, {0xC3, 'c', 0x0109}, {0xC3, 'e', 0x00EA},
    {0xC3, 'g', 0x011D}, {0xC3, 'h', 0x0125}, {0xC3, 'i', 0x00EE}, {0xC3, 'j', 0x0135}, {0xC3, 'o', 0x00F4}, {0xC3, 's', 0x015D},
    {0xC3, 'u', 0x00FB}, {0xC3, 'w', 0x0175}, {0xC3, 'y', 0x0177}, {0xC3, 'z', 0x1E91}, {0xC4, 'A', 0x00C3}, {0xC4, 'E', 0x1EBC},
    {0xC4, 'I', 0x0128}, {0xC4, 'N', 0x00D1}, {0xC4, 'O', 0x00D5}, {0xC4, 'U', 0x0168}, {0xC4, 'V', 0x1E7C}, {0xC4, 'Y', 0x1EF8},
    {0xC4, 'a', 0x00E3}, {0xC4, 'e', 0x1EBD}, {0xC4, 'i', 0x0129}, {0xC4, 'n', 0x00F1}, {0xC4, 'o', 0x00F5}, {0xC4, 'u', 0x0169},
    {0xC4, 'v', 0x1E7D}, {0xC4, 'y', 0x1EF9}, {0xC5, 'A', 0x0100}, {0xC5, 'E', 0x0112}, {0xC5, 'G', 0x1E20}, {0xC5, 'I', 0x012A},
    {0xC5, 'O', 0x014C}, {0xC5, 'U', 0x016A}, {0xC5, 'Y', 0x0232}, {0xC5, 'a', 0x0101}, {0xC5, 'e', 0x0113}, {0xC5, 'g', 0x1E21},
    {0xC5, 'i', 0x012B}, {0xC5, 'o', 0x014D}, {0xC5, 'u', 0x016B}, {0xC5, 'y', 0x0233}, {0xC6, 'A', 0x0102}, {0xC6, 'E', 0x0114},
    {0xC6, 'G', 0x011E}, {0xC6, 'I', 0x012C}, {0xC6, 'O', 0x014E}, {0xC6, 'U', 0x016C}, {0xC6, 'a', 0x0103}, {0xC6, 'e', 0x0115},
    {0xC6, 'g', 0x011F}, {0xC6, 'i', 0x012D}, {0xC6, 'o', 0x014F}, {0xC6, 'u', 0x016D}, {0xC7, 'A', 0x0226}, {0xC7, 'B', 0x1E02},
    {0xC7, 'C', 0x010A}, {0xC7, 'D', 0x1E0A}, {0xC7, 'E', 0x0116}, {0xC7, 'F', 0x1E1E}, {0xC7, 'G', 0x0120}, {0xC7, 'H', 0x1E22},
    {0xC7, 'I', 0x0130}, {0xC7, 'M', 0x1E40}, {0xC7, 'N', 0x1E44}, {0xC7, 'O', 0x022E}, {0xC7, 'P', 0x1E56}, {0xC7, 'R', 0x1E58},
    {0xC7, 'S', 0x1E60}, {0xC7, 'T', 0x1E6A}, {0xC7, 'W', 0x1E86}, {0xC7, 'X', 0x1E8A}, {0xC7, 'Y', 0x1E8E}, {0xC7, 'Z', 0x017B},
    {0xC7, 'a', 0x0227}, {0xC7, 'b', 0x1E03}, {0xC7, 'c', 0x010B}, {0xC7, 'd', 0x1E0B}, {0xC7, 'e', 0x0117}, {0xC7, 'f', 0x1E1F},
    {0xC7, 'g', 0x0121}, {0xC7, 'h', 0x1E23}, {0xC7, 'm', 0x1E41}, {0xC7, 'n', 0x1E45}, {0xC7, 'o', 0x022F}, {0xC7, 'p', 0x1E57},
    {0xC7, 'r', 0x1E59}, {0xC7, 's', 0x1E61}, {0xC7, 't', 0x1E6B}, {0xC7, 'w', 0x1E87}, {0xC7, 'x', 0x1E8B}, {0xC7, 'y', 0x1E8F},
    {0xC7, 'z', 0x017C}, {0xC8, 'A', 0x00C4}, {0xC8, 'E', 0x00CB}, {0xC8, 'I', 0x00CF}, {0xC8, 'O', 0x00D6}, {0xC8, 'U', 0x00DC},
    {0xC8, 'W', 0x1E84}, {0xC8, 'X', 0x1E8C}, {0xC8, 'Y', 0x0178}, {0xC8, 'a', 0x00E4}, {0xC8, 'e', 0x00EB}, {0xC8, 'i', 0x00EF},
    {0xC8, 'o', 0x00F6}, {0xC8, 't', 0x1E97}, {0xC8, 'u', 0x00FC}, {0xC8, 'w', 0x1E85}, {0xC8, 'x', 0x1E8D}, {0xC8, 'y', 0x00FF},
    {0xCA, 'A', 0x00C5}, {0xCA, 'U', 0x016E}, {0xCA, 'a', 0x00E5}, {0xCA, 'u', 0x016F}, {0xCA, 'w', 0x1E98}, {0xCA, 'y', 0x1E99},
    {0xCB, 'C', 0x00C7}, {0xCB, 'D', 0x1E10}, {0xCB, 'E', 0x0228}, {0xCB, 'G', 0x0122}, {0xCB, 'H', 0x1E28}, {0xCB, 'K', 0x0136},
    {0xCB, 'L', 0x013B}, {0xCB, 'N', 0x0145}, {0xCB, 'R', 0x0156}, {0xCB, 'S', 0x015E}, {0xCB, 'T', 0x0162}, {0xCB, 'c', 0x00E7},
    {0xCB, 'd', 0x1E11}, {0xCB, 'e', 0x0229}, {0xCB, 'g', 0x0123}, {0xCB, 'h', 0x1E29}, {0xCB, 'k', 0x0137}, {0xCB, 'l', 0x013C},
    {0xCB, 'n', 0x0146}, {0xCB, 'r', 0x0157}, {0xCB, 's', 0x015F}, {0xCB, 't', 0x0163}, {0xCC, 'B', 0x1E06}, {0xCC, 'D', 0x1E0E},
    {0xCC, 'K', 0x1E34}, {0xCC, 'L', 0x1E3A}, {0xCC, 'N', 0x1E48}, {0xCC, 'R', 0x1E5E}, {0xCC, 'T', 0x1E6E}, {0xCC, 'Z', 0x1E94},
    {0xCC, 'b', 0x1E07}, {0xCC, 'd', 0x1E0F}, {0xCC, 'h', 0x1E96}, {0xCC, 'k', 0x1E35}, {0xCC, 'l', 0x1E3B}, {0xCC, 'n', 0x1E49},
    {0xCC, 'r', 0x1E5F}, {0xCC, 't', 0x1E6F}, {0xCC, 'z', 0x1E95}, {0xCD, 'O', 0x0150}, {0xCD, 'U', 0x0170}, {0xCD, 'o', 0x0151},
    {0xCD, 'u', 0x0171}, {0xCE, 'A', 0x0104}, {0xCE, 'E', 0x0118}, {0xCE, 'I', 0x012E}, {0xCE, 'O', 0x01EA}, {0xCE, 'U', 0x0172},
    {0xCE, 'a', 0x0105}, {0xCE, 'e', 0x0119}, {0xCE, 'i', 0x012F}, {0xCE, 'o', 0x01EB}, {0xCE, 'u', 0x0173}, {0xCF, 'A', 0x01CD},
    {0xCF, 'C', 0x010C}, {0xCF, 'D', 0x010E}, {0xCF, 'E', 0x011A}, {0xCF, 'G', 0x01E6}, {0xCF, 'H', 0x021E}, {0xCF, 'I', 0x01CF},
    {0xCF, 'K', 0x01E8}, {0xCF, 'L', 0x013D}, {0xCF, 'N', 0x0147}, {0xCF, 'O', 0x01D1}, {0xCF, 'R', 0x0158}, {0xCF, 'S', 0x0160},
    {0xCF, 'T', 0x0164}, {0xCF, 'U', 0x01D3}, {0xCF, 'Z', 0x017D}, {0xCF, 'a', 0x01CE}, {0xCF, 'c', 0x010D}, {0xCF, 'd', 0x010F},
    {0xCF, 'e', 0x011B}, {0xCF, 'g', 0x01E7}, {0xCF, 'h', 0x021F}, {0xCF, 'i', 0x01D0}, {0xCF, 'j', 0x01F0}, {0xCF, 'k', 0x01E9},
    {0xCF, 'l', 0x013E}, {0xCF, 'n', 0x0148}, {0xCF, 'o', 0x01D2}, {0xCF, 'r', 0x0159}, {0xCF, 's', 0x0161}, {0xCF, 't', 0x0165},
    {0xCF, 'u', 0x01D4}, {0xCF, 'z', 0x017E},
};

// The PC screen glyphs of the header texts' bytes 0x00-0x1F (0xFFFF: none). 0x16 has its glyph in the
// pages 437, 860 and 863 only.
constexpr char16_t kScreenGlyphs[32] = {
    0xFFFF, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x00B7,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x2014, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0xFFFF, 0x2194, 0x25B2, 0x25BC,
};

// Where the header texts' code pages differ from the published ones (platform's tables): the byte and the
// character it stands for here (0xFFFF: none).
struct CodePageDifference {
  // A row applies only while the table of this page is built; a row for a page absent from
  // kHeaderCodePages would have no effect.
  uint16_t nCodePage;
  uint8_t nByte;
  // Replaces the published character of the byte, which EncodeCodePage then finds only if another
  // byte of the page also holds it. 0xFFFF takes the character away and leaves the byte unused for
  // encoding.
  char16_t ch;
};
// No page and byte occur together twice, so the order of the rows does not matter.
constexpr CodePageDifference kCodePageDifferences[] = {
    {437, 0xF9, 0x2022}, {437, 0xFA, 0x2219}, {437, 0xFF, 0xFFFF},
    {850, 0x9B, 0x03C6}, {850, 0x9D, 0x03A6}, {850, 0x9E, 0x03C7}, {850, 0xD0, 0x00F5}, {850, 0xD5, 0xFFFF},
    {850, 0xE1, 0x0392}, {850, 0xE6, 0x03BC},
    {860, 0x8B, 0x00CC}, {860, 0x98, 0x00CD}, {860, 0x9C, 0x20A4}, {860, 0xE1, 0x03B2}, {860, 0xE6, 0x03BC},
    {860, 0xED, 0x03B8}, {860, 0xF9, 0x2022},
    {863, 0x8D, 0x003D}, {863, 0x8E, 0x00C4}, {863, 0x97, 0x00FA}, {863, 0x9C, 0x20A4}, {863, 0xA7, 0xFFFF},
    {863, 0xE1, 0x03B2}, {863, 0xE6, 0x03BC},
    {865, 0x9B, 0x03C6}, {865, 0x9D, 0x03A6}, {865, 0xAF, 0x00BB}, {865, 0xF9, 0x2022}, {865, 0xFA, 0x2219},
    {865, 0xFF, 0xFFFF},
};
// clang-format on

const int32_t* const kCharTables[CEbuStlFile::kTableCount] = {kLatin, kCyrillic, kArabic, kGreek, kHebrew};

// 437 must stay first: CodePageTable falls back to its first table for an unknown page. The tables
// are built in this order and found by the same index.
constexpr uint16_t kHeaderCodePages[] = {437, 850, 860, 863, 865};

// The 256 entries of a header code page: the screen glyphs, ASCII with U+2302 for 0x7F, and the published
// upper half with this format's differences. An unknown page is 437.
std::array<char16_t, 256> BuildCodePageTable(uint16_t nCodePage) {
  // The loop assigns all 256 entries, so the zero initialisation never shows through.
  std::array<char16_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    // Bytes below 0x20 stand for screen glyphs here, not for control characters, which is why they
    // bypass the platform conversion.
    if (b < 0x20)
      t[b] = b == 0x16 && (nCodePage == 850 || nCodePage == 865) ? char16_t{0xFFFF} : kScreenGlyphs[b];
    else if (b == 0x7F)
      t[b] = 0x2302;
    else
      t[b] = CodePageByteToUtf16(static_cast<uint8_t>(b), nCodePage);
  }
  // Has to run after the loop, because these entries overwrite published characters the loop has
  // just stored.
  for (const CodePageDifference& d : kCodePageDifferences)
    if (d.nCodePage == nCodePage) t[d.nByte] = d.ch;
  return t;
}

// Gives a pointer to 256 entries that stays valid until the program ends, so callers keep no copy
// and may index it with any byte value.
const char16_t* CodePageTable(uint16_t nCodePage) {
  // Built once, on the first call; the language makes the initialisation of a local static happen
  // once even when threads arrive together. Later calls only search the short page list.
  static const auto tables = [] {
    std::array<std::array<char16_t, 256>, std::size(kHeaderCodePages)> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = BuildCodePageTable(kHeaderCodePages[i]);
    return a;
  }();
  for (size_t i = 0; i < std::size(kHeaderCodePages); ++i)
    if (kHeaderCodePages[i] == nCodePage) return tables[i].data();
  // An unknown page number is not an error: its texts are coded as page 437.
  return tables[0].data();
}

// Control codes of the subtitle text that the writer puts into its code list: teletext colours, boxes,
// double height, backgrounds, italics and underline, line break and the unused-space terminator.
bool IsExportControlCode(char32_t c) {
  // UnicodeToTti asks this before its range check, which refuses all other codes below 0x20 and
  // from 0x7F to 0x9F. So 0x8A is written as byte 0x8A, while 0x09 counts as not encodable.
  // Reading is wider: TtiToUnicode passes control bytes through whether or not they are in this
  // list.
  return (c >= 0x01 && c <= 0x07) || c == 0x0A || c == 0x0B || c == 0x0D || c == 0x1C || c == 0x1D ||
         (c >= 0x80 && c <= 0x83) || c == 0x8A || c == 0x8F;
}

// The code of one byte that is not the first of a diacritic pair.
char32_t SingleByteCode(int nTable, uint8_t b) {
  // The Latin text swaps these two: byte 0x24 is the currency sign and byte 0xA4 the dollar, which
  // kLatin holds at entry 4. UnicodeToTti makes the same swap when writing; change both together
  // or the signs trade places on a round trip.
  if (nTable == 0 && b == 0x24) return 0xA4;
  // In the Cyrillic table byte 0x60 reads as a blank. There is no counterpart for writing: a blank
  // goes out as 0x20.
  if (nTable == 1 && b == 0x60) return 0x20;
  if (b < 0xA0) return b;
  // The table number is not checked here. TtiToUnicode comes this way only with a known table, and
  // ComposeDiacritic passes 0.
  const int32_t v = kCharTables[nTable][b - 0xA0];
  // The test must come before the cast, which would turn -1 into 0xFFFFFFFF instead of kUnmapped.
  return v < 0 ? CEbuStlFile::kUnmapped : static_cast<char32_t>(v);
}

}  // namespace

// Gives the bare table entry, so the diacritic bytes 0xC0 to 0xCF of the Latin table give -1 here.
// Bytes below 0xA0 give -1 too, although they do stand for characters in the text.
int32_t CEbuStlFile::CharTableEntry(int nTable, uint8_t nByte) {
  if (nTable < 0 || nTable >= kTableCount || nByte < 0xA0) return -1;
  return kCharTables[nTable][nByte - 0xA0];
}

size_t CEbuStlFile::DiacriticPairCount() { return std::size(kDiacriticPairs); }

// The index is not checked: i must be below DiacriticPairCount().
void CEbuStlFile::DiacriticPair(size_t i, uint8_t& nDiacritic, uint8_t& nLetter, char16_t& code) {
  const DiacriticPairEntry& e = kDiacriticPairs[i];
  nDiacritic = e.nDiacritic;
  nLetter = static_cast<uint8_t>(e.chLetter);
  code = e.wCode;
}

// Yields exactly one code for the two bytes. For example 0xC2 with 'e' gives 0x00E9, while 0xC1
// with 'b' has no row and gives kUnmapped, so the letter is not kept on its own.
char32_t CEbuStlFile::ComposeDiacritic(uint8_t nDiacritic, uint8_t nLetter) {
  // 0xC0 and 0xC9 carry no mark: the letter stands alone.
  if (nDiacritic == 0xC0 || nDiacritic == 0xC9) return SingleByteCode(0, nLetter);
  for (const DiacriticPairEntry& e : kDiacriticPairs)
    if (e.nDiacritic == nDiacritic && static_cast<uint8_t>(e.chLetter) == nLetter) return e.wCode;
  return kUnmapped;
}

// Leaves both outputs untouched when it returns false, so callers must look at the result first.
bool CEbuStlFile::FindDiacriticPair(char32_t code, uint8_t& nDiacritic, uint8_t& nLetter) {
  for (const DiacriticPairEntry& e : kDiacriticPairs) {
    if (e.wCode == code) {
      nDiacritic = e.nDiacritic;
      nLetter = static_cast<uint8_t>(e.chLetter);
      return true;
    }
  }
  return false;
}

int CEbuStlFile::FindInCharTable(int nTable, char32_t code) {
  if (nTable < 0 || nTable >= kTableCount) return -1;
  const int32_t* t = kCharTables[nTable];
  // The sign test keeps an unused entry from matching: -1 cast to char32_t is 0xFFFFFFFF, which a
  // caller could pass as a code. In table 1 the code 0x0410 is found at index 16, meaning byte
  // 0xB0.
  for (int i = 0; i < 96; ++i)
    if (t[i] >= 0 && static_cast<char32_t>(t[i]) == code) return i;
  return -1;
}

void CEbuStlFile::TtiToUnicode(int nTable, const uint8_t* pBytes, size_t nCount, std::vector<char32_t>& out) {
  out.clear();
  const bool bKnown = nTable >= 0 && nTable < kTableCount;
  for (size_t i = 0; i < nCount; ++i) {
    const uint8_t b = pBytes[i];
    if (b < 0xA0) {
      // With an unknown table the lower bytes are kept unchanged, without the Latin and Cyrillic
      // exceptions of SingleByteCode, so ASCII and control codes survive.
      out.push_back(bKnown ? SingleByteCode(nTable, b) : b);
      continue;
    }
    if (!bKnown) continue;  // an unknown table has no upper half
    // Only the Latin table has pairs; in the others these bytes are ordinary characters. A
    // diacritic as the last byte has no letter to join, so it falls through to SingleByteCode and
    // becomes kUnmapped, since kLatin has no entry there.
    if (nTable == 0 && b >= 0xC0 && b <= 0xCF && i + 1 < nCount) {
      out.push_back(ComposeDiacritic(b, pBytes[i + 1]));
      // Steps over the letter, which the composed code already includes. The output can therefore
      // be shorter than the input, and positions in the two do not match.
      ++i;
      continue;
    }
    out.push_back(SingleByteCode(nTable, b));
  }
}

// The order of the tests matters: control codes, the two currency signs, refused ranges, ASCII,
// then the table. Control codes and ASCII come before the table check, so they are encoded even
// for an unknown table. In the Latin table 0x00E9 gives 0xC2 and 0x65.
void CEbuStlFile::UnicodeToTti(int nTable, char32_t code, int& nFirst, int& nSecond) {
  // Every return below that sets nothing more therefore reports the code as not encodable.
  nFirst = nSecond = -1;
  if (IsExportControlCode(code)) {
    nFirst = static_cast<int>(code);
    return;
  }
  // Must come before the ASCII case, which would write the dollar as 0x24, the byte that reads
  // back as the currency sign. The other tables have no such swap.
  if (nTable == 0 && code == 0xA4) {
    nFirst = 0x24;
    return;
  }
  if (nTable == 0 && code == 0x24) {
    nFirst = 0xA4;
    return;
  }
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return;
  if (code <= 0x7E) {
    nFirst = static_cast<int>(code);
    return;
  }
  if (nTable < 0 || nTable >= kTableCount) return;
  uint8_t d = 0, l = 0;
  // A pair is tried before the upper half, so an accented letter takes two bytes. nSecond is set
  // in this branch only, and a caller counting bytes has to allow for it.
  if (nTable == 0 && FindDiacriticPair(code, d, l)) {
    nFirst = d;
    nSecond = l;
    return;
  }
  const int i = FindInCharTable(nTable, code);
  // Adding 0xA0 turns the index back into the byte. kUnmapped is in no table, so a character that
  // could not be read stays -1 here and is not written as some other character.
  if (i >= 0) nFirst = 0xA0 + i;
}

// Appends to out and does not clear it, unlike TtiToUnicode, so a caller can build a text in
// pieces. With the Latin table the codes 0x41, 0xE9, 0x4E00 append 41 C2 65 20 and the result is
// 1.
int CEbuStlFile::UnicodeToTtiText(int nTable, const std::vector<char32_t>& codes, std::vector<uint8_t>& out) {
  int nFailed = 0;
  for (char32_t c : codes) {
    int a = -1, b = -1;
    UnicodeToTti(nTable, c, a, b);
    if (a < 0) {
      // The blank stands in for the lost character, so the text around it does not close up.
      out.push_back(0x20);
      ++nFailed;
      continue;
    }
    out.push_back(static_cast<uint8_t>(a));
    if (b >= 0) out.push_back(static_cast<uint8_t>(b));
  }
  return nFailed;
}

char16_t CEbuStlFile::CodePageEntry(uint16_t nCodePage, uint8_t nByte) { return CodePageTable(nCodePage)[nByte]; }

// pOut needs room for nCount values. Several bytes of a page may hold the same character and the
// lowest one wins: in page 850 the section sign is at 0x15 among the screen glyphs and at 0xF5,
// and is encoded as 0x15.
void CEbuStlFile::EncodeCodePage(uint16_t nCodePage, const char16_t* pChars, size_t nCount, int* pOut) {
  const char16_t* t = CodePageTable(nCodePage);
  for (size_t i = 0; i < nCount; ++i) {
    pOut[i] = -1;
    // Without this test 0xFFFF would equal the entry of byte 0x00 and be encoded as a NUL.
    if (pChars[i] == 0xFFFF) continue;  // the entry of a byte without a character
    for (int b = 0; b < 256; ++b) {
      if (t[b] == pChars[i]) {
        pOut[i] = b;
        break;
      }
    }
  }
}

// pOut must have room for nWidth + 1 bytes. For width 4, the text A, B, U+4E00, C, D, E gives
// "ABCD" and returns 1: the missing character leaves no gap, and E is cut without being counted.
int CEbuStlFile::EncodeGsiText(uint16_t nCodePage, std::u16string_view text, char* pOut, int nWidth) {
  std::fill(pOut, pOut + nWidth, ' ');
  pOut[nWidth] = '\0';
  std::vector<int> bytes(text.size());
  EncodeCodePage(nCodePage, text.data(), text.size(), bytes.data());
  int nPos = 0, nDropped = 0;
  // Runs over the whole text even when the field is full, so a unit the page lacks is counted
  // wherever it stands. A character outside the 16-bit range is two units and counts twice.
  for (int b : bytes) {
    if (b < 0) {
      ++nDropped;
      continue;
    }
    if (nPos < nWidth) pOut[nPos++] = static_cast<char>(b);
  }
  return nDropped;
}

const char* CEbuStlFile::CharCodeTableName(int nTable) {
  // The order must match kCharTables, because the same table number indexes both.
  static const char* const kNames[kTableCount] = {"Latin", "Latin/Cyrillic", "Latin/Arabic", "Latin/Greek",
                                                  "Latin/Hebrew"};
  return nTable >= 0 && nTable < kTableCount ? kNames[nTable] : "?";
}

// Unlike CodePageTable, which treats an unknown page as 437, this answers "?" for it. A page added
// to kHeaderCodePages also needs a case here.
const char* CEbuStlFile::CodePageName(int nCodePage) {
  switch (nCodePage) {
    case 437: return "United States";
    case 850: return "Multilingual";
    case 860: return "Portugal";
    case 863: return "Canada-French";
    case 865: return "Nordic";
    default: return "?";
  }
}

namespace {

// Codes both teletext mappings share: brackets, braces and the like shown as a near character of the basic
// set with the character itself sent as a G0 triplet (high byte).
uint16_t MapCommon(uint16_t c, bool& bMapped) {
  // Set first and taken back only in the default case, so callers can tell a replaced code from an
  // untouched one and leave out their own mapping for it.
  bMapped = true;
  switch (c) {
    case 0x5B: return 0x5B28;
    case 0x5C: return 0x5C2F;
    case 0x5D: return 0x5D29;
    case 0x5E: return 0x5E20;
    case 0x5F: return 0x5F2D;
    case 0x60: return 0x6020;
    case 0x7B: return 0x7B28;
    case 0x7C: return 0x7C20;
    case 0x7D: return 0x7D29;
    case 0x7E: return 0x7E20;
    // The incoming codes follow the Latin table, where 0x24 is the currency sign and 0xA4 the
    // dollar. The basic set has the dollar at 0x24, so the currency sign moves to the G2 code
    // 0xA8.
    case 0x24: return 0xA8;
    case 0xA4: return 0x24;
    default: bMapped = false; return c;
  }
}

}  // namespace

// Run this once per text, since results are also valid inputs: 0xA4 becomes 0x24, and a second run
// would make that 0xA8. The same holds for the Spanish mapping.
void CEbuStlFile::MapToTeletextEnglish(std::vector<uint16_t>& codes) {
  std::vector<uint16_t> out;
  out.reserve(codes.size());
  size_t i = 0;
  for (; i < codes.size() && codes[i] != 0x8F; ++i) {
    uint16_t c = codes[i];
    // Pairs are copied whole, so the letter after a diacritic is never taken for a character to
    // map. A diacritic at the end or right before the terminator has no letter and passes on
    // alone, unchanged.
    if (c >= 0xC0 && c <= 0xCF && i + 1 < codes.size() && codes[i + 1] != 0x8F) {
      out.push_back(c);
      out.push_back(codes[++i]);
      continue;
    }
    bool bMapped = false;
    c = MapCommon(c, bMapped);
    if (!bMapped) {
      // The English option shows its own signs at code positions that are brackets, braces and the
      // like in ASCII. MapCommon has already moved those characters away, so a low code such as
      // 0x5B can now mean the left arrow, which came in as 0xAC.
      switch (c) {
        case 0x23: case 0xA6: c = 0x5F; break;
        case 0xA3: c = 0x23; break;
        case 0xAC: c = 0x5B; break;
        case 0xAD: c = 0x5E; break;
        case 0xAE: c = 0x5D; break;
        case 0xB8: c = 0x7E; break;
        case 0xBC: c = 0x7B; break;
        case 0xBD: c = 0x5C; break;
        case 0xBE: c = 0x7D; break;
        case 0xD0: c = 0x60; break;
        default: break;
      }
    }
    out.push_back(c);
  }
  // The terminator and whatever follows it are copied as they are; without a terminator there is
  // nothing left to copy.
  out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(i), codes.end());
  codes.swap(out);
}

// Walks the text as the English mapping does, but can shorten it: 0xC2 followed by 'a' becomes the
// single code 0x5B.
void CEbuStlFile::MapToTeletextSpanish(std::vector<uint16_t>& codes) {
  std::vector<uint16_t> out;
  out.reserve(codes.size());
  size_t i = 0;
  for (; i < codes.size() && codes[i] != 0x8F; ++i) {
    uint16_t c = codes[i];
    if (c >= 0xC0 && c <= 0xCF && i + 1 < codes.size() && codes[i + 1] != 0x8F) {
      // Accented letters the Portuguese/Spanish subset holds become its one code.
      const uint16_t l = codes[i + 1];
      // Stays -1 when the subset lacks the letter. Only lower-case letters are listed, so a
      // capital with the same accent keeps its two codes.
      int nSubset = -1;
      if (c == 0xC1 && l == 'a') nSubset = 0x7E;
      else if (c == 0xC1 && l == 'e') nSubset = 0x7D;
      else if (c == 0xC2 && l == 'a') nSubset = 0x5B;
      else if (c == 0xC2 && l == 'e') nSubset = 0x5C;
      else if (c == 0xC2 && l == 'i') nSubset = 0x5D;
      else if (c == 0xC2 && l == 'o') nSubset = 0x5E;
      else if (c == 0xC2 && l == 'u') nSubset = 0x5F;
      else if (c == 0xC4 && l == 'n') nSubset = 0x7C;
      else if (c == 0xC8 && l == 'u') nSubset = 0x7B;
      else if (c == 0xCB && l == 'c') nSubset = 0x23;
      if (nSubset >= 0) {
        out.push_back(static_cast<uint16_t>(nSubset));
      } else {
        out.push_back(c);
        out.push_back(l);
      }
      // Skips the letter in both cases above; otherwise it would be mapped again as a character of
      // its own.
      ++i;
      continue;
    }
    bool bMapped = false;
    c = MapCommon(c, bMapped);
    if (!bMapped) {
      switch (c) {
        // Position 0x23 shows the c with cedilla in this option, so the number sign goes to its G2
        // code.
        case 0x23: c = 0xA6; break;
        // Position 0x40 is needed for the inverted exclamation mark, so '@' takes the two-byte
        // form with a blank as the shown character.
        case 0x40: c = 0x4020; break;
        case 0xA1: c = 0x40; break;
        case 0xBF: c = 0x60; break;
        default: break;
      }
    }
    out.push_back(c);
  }
  out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(i), codes.end());
  codes.swap(out);
}

uint8_t CEbuStlFile::G2PageSubstitute(uint16_t code) {
  switch (code) {
    case 0xA1: return 'i';
    case 0xA2: return 'c';
    case 0xA3: return '#';
    case 0xA4: return 'S';
    case 0xA5: return 'Y';
    case 0xA7: return 'S';
    case 0xA9: return '\'';
    case 0xAA: return '"';
    case 0xAB: return '<';
    case 0xB2: return '2';
    case 0xB3: return '3';
    case 0xB4: return 'x';
    case 0xB5: return 'u';
    case 0xB7: return '*';
    case 0xB8: return '/';
    case 0xB9: return '\'';
    case 0xBA: return '"';
    case 0xBB: return '>';
    case 0xBF: return '?';
    case 0xD0: return '-';
    case 0xD1: return '1';
    case 0xD2: return 'R';
    case 0xD3: return 'c';
    case 0xE2: return 'D';
    case 0xE3: return 'a';
    case 0xE9: return 'O';
    case 0xEB: return 'o';
    case 0xF0: return 'k';
    case 0xF9: return 'o';
    // A blank keeps the column filled when nothing similar is listed, for example for 0xA8, which
    // MapCommon produces for the currency sign.
    default: return ' ';
  }
}
