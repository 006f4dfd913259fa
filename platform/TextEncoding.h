// Text conversions between the encodings the program meets: UTF-8 (paths, protocol text, modern files), UTF-16
// (caption text, counted in UTF-16 units) and the single-byte Windows and PC code pages of older caption and
// subtitle files. Every conversion of the program goes through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The code page used when a file names none, or names one that is not known.
inline constexpr unsigned kDefaultCodePage = 1252;
inline constexpr unsigned kCodePageUtf8 = 65001;
inline constexpr unsigned kCodePageLatin1 = 28591;

// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int HexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

// UTF-8 to UTF-16. Every code point becomes one unit or a surrogate pair. Malformed input (a bad lead byte, a
// missing or stray continuation byte, an overlong form, an encoded surrogate, a value above U+10FFFF, a sequence
// cut short at the end) gives one U+FFFD per maximal bad subpart, so no input is lost silently or over-read.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. A surrogate pair becomes one four-byte sequence; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Decodes one code point of UTF-8 at pos, advancing pos past it (one byte at least). Malformed input gives
// U+FFFD and skips the maximal bad subpart.
char32_t DecodeUtf8CodePoint(std::string_view text, size_t& pos);
// The length of the well-formed UTF-8 sequence at pos (1 for ASCII) with its code point, or 0 when the bytes
// there are not UTF-8 (readers of files that may be 8-bit then take the byte as it is).
size_t Utf8SequenceAt(std::string_view text, size_t pos, char32_t& cp);
// Appends a code point as UTF-16 (U+FFFD for a surrogate value or one above U+10FFFF).
void AppendUtf16(std::u16string& out, char32_t cp);
// Appends a code point as UTF-8 (U+FFFD for a surrogate value or one above U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// Windows-1252 (western European). The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control of the same value and back, so a 1252 text survives a round trip byte for byte.
std::u16string Cp1252ToUtf16(std::string_view text);
// A character Windows-1252 cannot hold becomes chReplace ('?' by default); pnLost counts them when given.
std::string Utf16ToCp1252(std::u16string_view text, char chReplace = '?', size_t* pnLost = nullptr);
// One character each way; FALSE (and nothing written) when the character has no byte in Windows-1252.
char16_t Cp1252ByteToUtf16(uint8_t b);
bool Utf16ToCp1252Byte(char16_t ch, uint8_t& b);

// Latin-1: each byte is the UTF-16 unit of the same value, and back (units above 0xFF become chReplace).
std::u16string Latin1ToUtf16(std::string_view text);
std::string Utf16ToLatin1(std::u16string_view text, char chReplace = '?', size_t* pnLost = nullptr);

// Single-byte code pages: the Windows pages 1250 to 1258, the PC pages 437, 850, 860, 863 and 865, Latin-1
// (28591) and UTF-8 (65001, a multi-byte form handled through the functions above). An unknown code page is
// read and written as Windows-1252. A byte the code page leaves undefined reads as the unit of the same value.
bool IsKnownCodePage(unsigned nCodePage);
std::u16string CodePageToUtf16(std::string_view text, unsigned nCodePage);
std::string Utf16ToCodePage(std::u16string_view text, unsigned nCodePage, char chReplace = '?',
                            size_t* pnLost = nullptr);
char16_t CodePageByteToUtf16(uint8_t b, unsigned nCodePage);
bool Utf16ToCodePageByte(char16_t ch, unsigned nCodePage, uint8_t& b);

// Widens ASCII (or Latin-1) text unit by unit, for literals and keywords.
std::u16string AsciiToUtf16(std::string_view text);

// URL encoding of form values: ASCII letters and digits stay, every other byte becomes "%" and two
// upper-case hexadecimal digits (a space "%20", UTF-8 text its bytes' percent forms).
std::string UrlEncode(std::string_view text);
// The same on 16-bit text, in place: a character up to U+00FF is one byte (callers pass UTF-8 bytes one per
// character), a higher character is taken as its UTF-8 bytes (a surrogate pair as one 4-byte sequence), so
// U+00E9 gives "%E9" and U+0141 "%C5%81".
void UrlEncode(std::u16string& text);
// Latin-1 text as UTF-8 bytes, one byte per character, in place: below 0x80 as it is, 0x80 to 0xFF as two
// bytes; on 16-bit text a higher character becomes its UTF-8 bytes (U+0141 gives 0xC5, 0x81).
void Latin1ToUtf8InPlace(std::u16string& text);
void Latin1ToUtf8InPlace(std::string& text);
