// Line readers of the caption-file readers.
#include "formats/common/CaptionTextLineReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/CAtomicFile.h"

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
  // The line ends at the first LF or CR. Each block of bytes is searched for an LF, and before it for a CR;
  // the blocks are short, so a file whose lines all end in the other byte is not searched to its end for
  // every line.
  const char* p = all.data();
  size_t end = pos;
  for (;;) {
    const char* q = p + end;
    const size_t block = std::min<size_t>(size - end, 256);
    const void* lf = std::memchr(q, '\n', block);
    const size_t n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - q) : block;
    if (const void* cr = std::memchr(q, '\r', n)) {
      end += static_cast<size_t>(static_cast<const char*>(cr) - q);
      break;
    }
    end += n;
    if (lf || end == size) break;
  }
  line = all.substr(pos, end - pos);
  if (end == size) {
    pos = size;
    return true;
  }
  pos = end + (p[end] == '\r' && end + 1 < size && p[end + 1] == '\n' ? 2 : 1);
  return true;
}

size_t WholeLinesEnd(std::string_view held, size_t from) {
  size_t end = held.size();
  while (end > from) {
    const char* p = held.data() + from;
    const void* lf = memrchr(p, '\n', end - from);
    const void* cr = memrchr(p, '\r', end - from);
    const char* last = static_cast<const char*>(lf);
    if (cr && (!last || static_cast<const char*>(cr) > last)) last = static_cast<const char*>(cr);
    if (!last) return 0;
    const size_t after = static_cast<size_t>(last - held.data()) + 1;
    if (*last == '\r' && after == held.size()) {
      end = after - 1;
      continue;
    }
    return after;
  }
  return 0;
}

bool ReadFileLines(CInputFile& file, const std::function<bool(std::string_view)>& onLines, std::string& why,
                   size_t nBlock) {
  nBlock = std::max<size_t>(nBlock, 1);
  // The bytes held: the unfinished line carried over, then the block read after it (not cleared first: every
  // byte used was read).
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0, held = 0;
  for (;;) {
    // A block fills the room the carried line leaves; only a line that fills the buffer makes it grow.
    if (held == capacity) {
      const size_t grown = std::max(capacity * 2, nBlock);
      std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(grown);
      if (held) std::memcpy(larger.get(), buffer.get(), held);
      buffer = std::move(larger);
      capacity = grown;
    }
    const size_t at = held;
    size_t got = 0;
    if (!file.Read(buffer.get() + at, std::min(nBlock, capacity - held), got, &why)) return false;
    held += got;
    const std::string_view bytes(buffer.get(), held);
    if (got == 0) {
      if (held) onLines(bytes);
      return true;
    }
    // What was held before this block is one unfinished line, or a CR that may start a CR LF pair.
    const size_t whole = WholeLinesEnd(bytes, at > 0 ? at - 1 : 0);
    if (whole == 0) continue;
    if (!onLines(bytes.substr(0, whole))) return true;
    held -= whole;
    std::memmove(buffer.get(), buffer.get() + whole, held);
  }
}
