// Code pages of RTF text: which code page a font's character set selects, and the byte conversions the RTF
// reader (\'xx escapes) and writer use. The conversions themselves are platform/TextEncoding's.
#pragma once

#include <cstdint>

// The script a font character set names, as font dialogs show it ("Western", "Greek" ... "Default").
const char* CharSetName(int nCharSet);

// The code page of a font character set; `ansiCodePage` for ANSI and default fonts; 42 for the symbol set.
int RtfCodePageOfCharset(int charset, int ansiCodePage);

// One byte in a code page as a UTF-16 unit. Code pages the system does not know read as Windows-1252; the
// symbol set (42) reads each byte as the unit of the same value.
char16_t RtfDecodeByte(int codePage, uint8_t b);

// The Windows-1252 byte of a unit; false when 1252 has none.
bool RtfEncodeCp1252(char16_t u, uint8_t& b);
