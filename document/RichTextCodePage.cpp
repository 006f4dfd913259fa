// Code pages of RTF text.
#include "document/RichTextCodePage.h"

#include "platform/TextEncoding.h"

// Turns a font's character set into a code page or a script name, and hands the byte conversions
// to the platform's text encoding. The page chosen here is what the decoder expects, including 42,
// which it handles itself. Decoding takes one byte at a time and keeps no state between calls.
int RtfCodePageOfCharset(int charset, int ansiCodePage) {
  switch (charset) {
    case 0: case 1: return ansiCodePage;
    case 2: return 42;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return ansiCodePage;
  }
}

char16_t RtfDecodeByte(int codePage, uint8_t b) {
  if (b < 0x80 || codePage == 42) return b;
  // A negative page would become a huge unsigned number in the cast, so zero and below take the
  // default page.
  return CodePageByteToUtf16(b, codePage > 0 ? static_cast<unsigned>(codePage) : kDefaultCodePage);
}

bool RtfEncodeCp1252(char16_t u, uint8_t& b) { return Utf16ToCp1252Byte(u, b); }

const char* CharSetName(int nCharSet) {
  switch (nCharSet) {
    case 0: return "Western";
    case 2: return "Symbol";
    case 128: return "Japanese";
    case 129: return "Hangul";
    case 134: return "CHINESE_GB2312";
    case 136: return "CHINESE_BIG5";
    case 161: return "Greek";
    case 162: return "Turkish";
    case 163: return "Vietnamese";
    case 177: return "Hebrew";
    case 178: return "Arabic";
    case 186: return "Baltic";
    // Sets 77, 130, 254 and 255 select a code page above but show as "Default" here.
    case 204: return "Cyrillic";
    case 222: return "Thai";
    case 238: return "Central European";
    default: return "Default";
  }
}
