// The start time code of a QuickTime movie's time-code track (see MovTimeCode.h).
#include "video/burnin/MovTimeCode.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

CMovFileBytes::~CMovFileBytes() {
  if (m_pFile) std::fclose(m_pFile);
}

bool CMovFileBytes::Open(const std::string& strPath) {
  m_pFile = std::fopen(strPath.c_str(), "rb");
  if (!m_pFile) return false;
  if (fseeko(m_pFile, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(m_pFile);
  if (end < 0) return false;
  m_nSize = static_cast<uint64_t>(end);
  return true;
}

bool CMovFileBytes::ReadAt(uint64_t offset, void* out, size_t n) {
  if (!m_pFile || offset > m_nSize || n > m_nSize - offset) return false;
  if (fseeko(m_pFile, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, m_pFile) == n;
}

bool CMovMemoryBytes::ReadAt(uint64_t offset, void* out, size_t n) {
  if (offset > m_n || n > m_n - offset) return false;
  std::memcpy(out, m_p + offset, n);
  return true;
}

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t Be64(const uint8_t* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }
constexpr uint32_t Tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// One atom: its type and the payload's place.
struct Atom {
  uint32_t type = 0;
  uint64_t payload = 0, size = 0;  // payload offset and length
};

// The atoms of [begin, end) in order; FALSE as soon as one does not fit (the rest is not read).
bool NextAtom(IMovBytes& b, uint64_t& at, uint64_t end, Atom& atom) {
  if (at >= end || end - at < 8) return false;
  uint8_t h[16];
  if (!b.ReadAt(at, h, 8)) return false;
  uint64_t size = Be32(h);
  atom.type = Be32(h + 4);
  uint64_t header = 8;
  if (size == 1) {
    if (end - at < 16 || !b.ReadAt(at + 8, h + 8, 8)) return false;
    size = Be64(h + 8);
    header = 16;
  } else if (size == 0) {
    size = end - at;  // to the end of the parent
  }
  if (size < header || size > end - at) return false;
  atom.payload = at + header;
  atom.size = size - header;
  at += size;
  return true;
}

// The first child of the type inside the payload [begin, begin + size).
bool FindChild(IMovBytes& b, const Atom& parent, uint32_t type, Atom& child, uint64_t skip = 0) {
  if (skip > parent.size) return false;
  uint64_t at = parent.payload + skip;
  const uint64_t end = parent.payload + parent.size;
  Atom a;
  while (NextAtom(b, at, end, a)) {
    if (a.type == type) {
      child = a;
      return true;
    }
  }
  return false;
}

bool FindPath(IMovBytes& b, Atom atom, std::initializer_list<uint32_t> path, Atom& out) {
  for (uint32_t t : path)
    if (!FindChild(b, atom, t, atom)) return false;
  out = atom;
  return true;
}

// The time-code track's definition and first counter; FALSE when the track is not a time-code track.
bool ReadTrack(IMovBytes& b, const Atom& trak, MovTimeCodeTrack& t) {
  Atom mdia, hdlr, stbl, stsd;
  if (!FindChild(b, trak, Tag("mdia"), mdia) || !FindChild(b, mdia, Tag("hdlr"), hdlr)) return false;
  uint8_t h[12];
  if (hdlr.size < 12 || !b.ReadAt(hdlr.payload, h, 12) || Be32(h + 8) != Tag("tmcd")) return false;
  if (!FindPath(b, mdia, {Tag("minf"), Tag("stbl")}, stbl) || !FindChild(b, stbl, Tag("stsd"), stsd)) return false;
  // stsd: version and flags, entry count, then the first entry: size, 'tmcd', 6 reserved, data reference
  // index, 4 reserved, flags, time scale, frame duration, frames per second.
  uint8_t d[8 + 8 + 8 + 4 + 4 + 4 + 4 + 1];
  if (stsd.size < sizeof d || !b.ReadAt(stsd.payload, d, sizeof d)) return false;
  if (Be32(d + 4) < 1 || Be32(d + 8) < sizeof d - 8 || Be32(d + 8) > stsd.size - 8 || Be32(d + 12) != Tag("tmcd"))
    return false;
  t = MovTimeCodeTrack{};
  t.nFlags = Be32(d + 28);
  t.nTimeScale = Be32(d + 32);
  t.nFrameDuration = Be32(d + 36);
  t.nFramesPerSecond = d[40];
  // The first sample lies at the first chunk's offset.
  Atom co, stsz;
  uint64_t chunk = 0;
  uint8_t c[16];
  if (FindChild(b, stbl, Tag("stco"), co)) {
    if (co.size >= 12 && b.ReadAt(co.payload, c, 12) && Be32(c + 4) >= 1) chunk = Be32(c + 8);
  } else if (FindChild(b, stbl, Tag("co64"), co)) {
    if (co.size >= 16 && b.ReadAt(co.payload, c, 16) && Be32(c + 4) >= 1) chunk = Be64(c + 8);
  }
  uint32_t sampleSize = 4;
  if (FindChild(b, stbl, Tag("stsz"), stsz) && stsz.size >= 12 && b.ReadAt(stsz.payload, c, 12)) {
    sampleSize = Be32(c + 4);
    if (sampleSize == 0 && Be32(c + 8) >= 1 && stsz.size >= 16 && b.ReadAt(stsz.payload + 12, c, 4))
      sampleSize = Be32(c);
  }
  uint8_t s[4];
  if (chunk != 0 && sampleSize >= 4 && b.ReadAt(chunk, s, 4)) {
    t.bHaveSample = true;
    t.nFirstCounter = Be32(s);
  }
  return true;
}

// Hours, minutes, seconds and frames of a counter at fps frames a second (drop frame: two frame numbers
// skipped each minute but every tenth, scaled for 60).
void CounterToHmsf(uint32_t counter, unsigned fps, bool bDrop, MovTimeCodeTrack& t) {
  uint64_t n = counter;
  if (bDrop && (fps == 30 || fps == 60)) {
    const uint64_t drop = fps / 15;               // 2 or 4
    const uint64_t perMinute = fps * 60 - drop;   // frames in a dropping minute
    const uint64_t perTen = perMinute * 10 + drop;
    const uint64_t tens = n / perTen, rest = n % perTen;
    n += drop * 9 * tens;
    if (rest > drop) n += drop * ((rest - drop) / perMinute);
  }
  t.nFrames = static_cast<int>(n % fps);
  n /= fps;
  t.nSeconds = static_cast<int>(n % 60);
  n /= 60;
  t.nMinutes = static_cast<int>(n % 60);
  t.nHours = static_cast<int>((n / 60) % 24);
}

}  // namespace

int ModeOfDefinition(uint32_t nFlags, uint32_t nTimeScale, uint32_t nFrameDuration) {
  if (nFlags & (kTmcdNegativeTimesOk | kTmcdCounter)) return -1;
  if (nTimeScale == 0 || nFrameDuration == 0) return -1;
  // The rate in 1/100 frames a second, rounded: 2997 for 2997/100 and 30000/1001 alike.
  const uint64_t rate = (uint64_t(nTimeScale) * 100 * 2 + nFrameDuration) / (uint64_t(nFrameDuration) * 2);
  if (rate == 2997) return (nFlags & kTmcdDropFrame) ? 1 : 0;
  if (rate == 2500) return 2;
  if (rate == 2400 || rate == 2398) return 3;
  return -1;
}

MovScanResult ReadMovTimeCode(IMovBytes& b, MovTimeCodeTrack& out) {
  uint64_t at = 0;
  Atom moov, a;
  bool bMoov = false;
  while (NextAtom(b, at, b.Size(), a)) {
    if (a.type == Tag("moov")) {
      moov = a;
      bMoov = true;
      break;
    }
  }
  if (!bMoov) return MovScanResult::NoMovie;
  bool bFound = false;
  uint64_t child = moov.payload;
  const uint64_t end = moov.payload + moov.size;
  while (NextAtom(b, child, end, a)) {
    if (a.type != Tag("trak")) continue;
    MovTimeCodeTrack t;
    if (!ReadTrack(b, a, t) || !t.bHaveSample) continue;
    t.nMode = ModeOfDefinition(t.nFlags, t.nTimeScale, t.nFrameDuration);
    if (t.nMode < 0 || t.nFramesPerSecond == 0) continue;
    CounterToHmsf(t.nFirstCounter, t.nFramesPerSecond, (t.nFlags & kTmcdDropFrame) != 0, t);
    out = t;
    bFound = true;
  }
  return bFound ? MovScanResult::Ok : MovScanResult::NoTimeCode;
}

std::string DescribeMovAtoms(IMovBytes& b) {
  static const char* const kTopLevel[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "uuid",
                                          "junk", "pdin", "moof", "mfra", "meta", "styp", "sidx"};
  const uint64_t size = b.Size();
  uint64_t at = 0;
  bool bMoov = false;
  for (int n = 0; at + 8 <= size; ++n) {
    uint8_t h[16];
    if (!b.ReadAt(at, h, 8)) break;
    const std::string type(reinterpret_cast<const char*>(h + 4), 4);
    if (n == 0 && std::none_of(std::begin(kTopLevel), std::end(kTopLevel), [&](const char* t) { return type == t; }))
      return {};
    uint64_t len = uint64_t(h[0]) << 24 | uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3];
    if (len == 1) {
      if (at + 16 > size || !b.ReadAt(at + 8, h + 8, 8)) len = size - at + 1;
      else {
        len = 0;
        for (int i = 8; i < 16; ++i) len = len << 8 | h[i];
      }
    } else if (len == 0) {
      len = size - at;  // to the end of the file
    }
    if (len < 8) return "Its atom at byte " + std::to_string(at) + " has a size of " + std::to_string(len) +
                        " bytes: the file is damaged.";
    if (len > size - at) {
      const std::string where = "its '" + type + "' atom starts at byte " + std::to_string(at) + " and runs past the end of the file (" +
                                std::to_string(size) + " bytes)";
      if (type == "moov") return "The file is cut short: " + where + ", so the movie's index is incomplete.";
      return bMoov ? std::string()
                   : "It has no 'moov' atom (the movie's index of its samples): the file is cut short, " + where + ".";
    }
    if (type == "moov") bMoov = true;
    at += len;
  }
  if (bMoov) return {};
  return "It has no 'moov' atom (the movie's index of its samples): the file is cut short or was never finished.";
}
