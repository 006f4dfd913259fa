// Code pages of RTF text: which code page a font's character set selects, and the byte conversions the RTF
// reader (\'xx escapes) and writer use.
#pragma once

#include <cstdint>

// The code page of a font character set; `ansiCodePage` for ANSI and default fonts.
int RtfCodePageOfCharset(int charset, int ansiCodePage);

// One byte of a single-byte code page as a UTF-16 unit. Code pages the system does not know read as
// Windows-1252; the symbol set (code page 42) reads each byte as the unit of the same value.
char16_t RtfDecodeByte(int codePage, uint8_t b);

// The Windows-1252 byte of a unit; false when 1252 has none.
bool RtfEncodeCp1252(char16_t u, uint8_t& b);

#include <string>
#include <string_view>

// UTF-8 bytes as UTF-16 (ill-formed sequences become U+FFFD).
std::u16string RichTextUtf8ToUtf16(std::string_view bytes);
