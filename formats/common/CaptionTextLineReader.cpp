// Line readers of the caption-file readers.
#include "formats/common/CaptionTextLineReader.h"

#include <array>

namespace {

// What the readers need of the load archive: one byte at a time and the count left.
template <class Source>
bool ReadAnsiLineFrom(Source& ar, std::u16string& line, bool bStopAtLineFeed) {
  line.clear();
  bool consumed = false;
  uint8_t b;
  while (ar.Remaining() > 0 && ar.ReadByte(b)) {
    if (b == 0x0A && !bStopAtLineFeed) continue;  // dropped: a file's last LF gives no empty line
    consumed = true;
    if (b == 0x0D || b == 0x0A) return true;
    line.push_back(b);
  }
  return consumed;
}

template <class Source>
bool ReadTextLineFrom(Source& ar, std::u16string& line, int nWide) {
  line.clear();
  bool read = false;
  for (;;) {
    uint8_t b0 = 0, b1 = 0;
    if (nWide == 1) {
      if (ar.Remaining() < 2) {
        if (ar.Remaining() == 1) ar.ReadByte(b0);  // a lone trailing byte is no character
        return read;
      }
      ar.ReadByte(b0);
      ar.ReadByte(b1);
    } else if (ar.Remaining() == 0 || !ar.ReadByte(b0)) {
      return read;
    }
    char16_t u = static_cast<char16_t>(b0 | (b1 << 8));
    read = true;
    if (u == 0x0D || u == 0x0A) return true;
    line.push_back(u);
  }
}

}  // namespace

bool ReadAnsiLine(CByteSource& ar, std::u16string& line, bool bStopAtLineFeed) {
  return ReadAnsiLineFrom(ar, line, bStopAtLineFeed);
}
bool ReadAnsiLine(CArchive& ar, std::u16string& line, bool bStopAtLineFeed) {
  return ReadAnsiLineFrom(ar, line, bStopAtLineFeed);
}
bool ReadTextLine(CByteSource& ar, std::u16string& line, int nWide) { return ReadTextLineFrom(ar, line, nWide); }
bool ReadTextLine(CArchive& ar, std::u16string& line, int nWide) { return ReadTextLineFrom(ar, line, nWide); }

bool NextByteLine(std::string_view all, size_t& pos, std::string_view& line) {
  const size_t size = all.size();
  if (pos >= size) return false;
  // A plain scan: lines are short, and a search for either of two bytes costs more per line than it saves.
  const char* p = all.data();
  size_t end = pos;
  while (end < size && p[end] != '\n' && p[end] != '\r') ++end;
  line = all.substr(pos, end - pos);
  if (end == size) {
    pos = size;
    return true;
  }
  pos = end + (p[end] == '\r' && end + 1 < size && p[end + 1] == '\n' ? 2 : 1);
  return true;
}
