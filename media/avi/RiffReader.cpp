// RIFF and AVI structure read with every size checked (see RiffReader.h).
#include "media/avi/RiffReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "media/avi/RiffWriter.h"

namespace {

// Walks a RIFF file as nested chunks and collects an AVI's headers and the places of a stream's
// frame chunks. Bytes arrive through an IRiffInput, CRiffReader turns them into RiffChunk records
// that hold offsets rather than data, and CAviReader picks out what it needs in callbacks.
// ReadDescription has to run before ReadSamples, which takes the movi and idx1 ranges from the
// description it filled. A callback can only answer go on or stop, so an error found inside one
// travels in a captured variable beside the result of the walk.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The casts come before the shifts so that a top byte of 0x80 or more is not shifted into the sign
// of an int. The first byte lands lowest, as in RiffFourCc, so codes read here compare directly
// with its constants.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kRiff = RiffFourCc("RIFF");
constexpr uint32_t kList = RiffFourCc("LIST");

// The two stream-number digits of a frame chunk's code ("01wb": 1), or -1.
int ChunkStream(uint32_t id) {
  // The first character of the code is its low byte. The last two letters are not looked at, so
  // "01wb" and "01dc" both give 1, while "idx1" gives -1.
  const char a = static_cast<char>(id & 0xFF), b = static_cast<char>((id >> 8) & 0xFF);
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

bool CRiffMemoryInput::ReadAt(uint64_t nOffset, void* pOut, size_t n) {
  // Subtracting after the first test avoids a sum that could wrap: with 10 bytes held, a read of 3
  // at offset 8 fails because only 2 are left. A read of 0 bytes at the very end succeeds.
  if (nOffset > m_n || n > m_n - nOffset) return false;
  if (n) std::memcpy(pOut, m_p + nOffset, n);
  return true;
}

CRiffFileInput::~CRiffFileInput() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CRiffFileInput::Open(const std::string& strPath) {
  m_fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return false;
  struct stat st {};
  // Only regular files are accepted, since the size checks need a fixed length and pread needs a
  // file that can be read at any offset.
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(m_fd);
    m_fd = -1;
    // Set after close, which may change errno itself.
    errno = EINVAL;
    return false;
  }
  // The size is taken once here; bytes added to the file later are outside what ReadAt accepts.
  m_nSize = static_cast<uint64_t>(st.st_size);
  return true;
}

bool CRiffFileInput::ReadAt(uint64_t nOffset, void* pOut, size_t n) {
  if (m_fd < 0 || nOffset > m_nSize || n > m_nSize - nOffset) return false;
  uint8_t* p = static_cast<uint8_t*>(pOut);
  // pread may return fewer bytes than asked, so the loop goes on from where it stopped, and an
  // interrupted call is repeated. A return of 0 means the file has become shorter since Open. On
  // failure pOut may be partly filled.
  while (n > 0) {
    const ssize_t r = ::pread(m_fd, p, n, static_cast<off_t>(nOffset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    nOffset += static_cast<uint64_t>(r);
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool RiffChunk::IsList() const { return nId == kRiff || nId == kList; }

RiffReadError CRiffReader::Open(RiffChunk& riff) {
  uint8_t h[12];
  if (m_in.Size() < 12 || !m_in.ReadAt(0, h, 12)) return RiffReadError::NotRiff;
  if (Get32(h) != kRiff) return RiffReadError::NotRiff;
  const uint32_t size = Get32(h + 4);
  // The size field counts everything after its own 4 bytes, list type included, so 4 is the least
  // possible. The sum is made in 64 bits because a size near 4 GiB would wrap in 32.
  if (size < 4 || uint64_t(size) + 8 > m_in.Size()) return RiffReadError::ChunkPastEnd;
  riff.nId = kRiff;
  riff.nListType = Get32(h + 8);
  riff.nHeader = 0;
  riff.nData = 12;
  // The type's 4 bytes are taken off, so End() is 12 + size - 4, the same as size + 8.
  riff.nSize = size - 4;
  return RiffReadError::None;
}

RiffReadError CRiffReader::ForEachChild(const RiffChunk& parent, const std::function<bool(const RiffChunk&)>& fn) {
  return ForEachChild(parent.nData, parent.End(), fn);
}

RiffReadError CRiffReader::ForEachChild(uint64_t nBegin, uint64_t nEnd,
                                        const std::function<bool(const RiffChunk&)>& fn) {
  if (nEnd > m_in.Size()) return RiffReadError::ChunkPastEnd;
  uint64_t at = nBegin;
  while (at < nEnd) {
    if (nEnd - at < 8) {
      // A writer's trailing pad of fewer than 8 bytes is no chunk.
      return RiffReadError::None;
    }
    uint8_t h[12];
    if (!m_in.ReadAt(at, h, 8)) return RiffReadError::Read;
    RiffChunk c;
    c.nId = Get32(h);
    c.nHeader = at;
    const uint32_t size = Get32(h + 4);
    const uint64_t left = nEnd - (at + 8);
    // Compared with the room left after the 8-byte header, so fn never sees a chunk that reaches
    // past nEnd.
    if (size > left) return RiffReadError::ChunkPastEnd;
    if (c.nId == kRiff || c.nId == kList) {
      if (size < 4) return RiffReadError::Truncated;
      if (!m_in.ReadAt(at + 8, h + 8, 4)) return RiffReadError::Read;
      c.nListType = Get32(h + 8);
      c.nData = at + 12;
      c.nSize = size - 4;
    } else {
      c.nData = at + 8;
      c.nSize = size;
    }
    if (!fn(c)) return RiffReadError::Stopped;
    // Steps by the stored size, not c.nSize, which for a list lacks the type. A chunk of 5 bytes
    // moves on by 8 + 5 + 1 = 14. If the pad byte of the last chunk is missing, at ends one past
    // nEnd and the loop simply stops.
    at += 8 + uint64_t(size) + (size & 1);
  }
  return RiffReadError::None;
}

bool CRiffReader::ReadData(const RiffChunk& chunk, std::string& out, size_t nMax) {
  // A longer chunk is cut to nMax and still counts as success; callers see the cut only by
  // comparing sizes.
  const size_t n = chunk.nSize < nMax ? chunk.nSize : nMax;
  out.resize(n);
  return m_in.ReadAt(chunk.nData, out.data(), n);
}

RiffReadError CAviReader::ReadDescription(AviFileDescription& desc) {
  // Starts from defaults, so nothing of an earlier file stays in desc. After an error desc may
  // hold the parts read so far.
  desc = AviFileDescription{};
  RiffChunk riff;
  RiffReadError e = m_riff.Open(riff);
  if (e != RiffReadError::None) return e;
  if (riff.nListType != RiffFourCc("AVI ")) return RiffReadError::NotRiff;
  bool bHdrl = false, bMovi = false;
  RiffReadError inner = RiffReadError::None;
  e = m_riff.ForEachChild(riff, [&](const RiffChunk& c) {
    // Only the first hdrl is read; a later one falls through and is skipped. The same holds for
    // movi and idx1 below.
    if (c.nId == kList && c.nListType == RiffFourCc("hdrl") && !bHdrl) {
      bHdrl = true;
      inner = m_riff.ForEachChild(c, [&](const RiffChunk& h) {
        std::string bytes;
        if (h.nId == RiffFourCc("avih")) {
          if (!m_riff.ReadData(h, bytes, 56)) return false;
          // A header shorter than 56 bytes is filled up with zeros, so the fixed offsets below
          // stay inside the buffer and absent fields read as 0.
          bytes.resize(56, '\0');
          const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
          AviMainHeader& m = desc.main;
          m.nMicroSecPerFrame = Get32(p);
          m.nMaxBytesPerSec = Get32(p + 4);
          m.nPaddingGranularity = Get32(p + 8);
          m.nFlags = Get32(p + 12);
          m.nTotalFrames = Get32(p + 16);
          m.nInitialFrames = Get32(p + 20);
          m.nStreams = Get32(p + 24);
          m.nSuggestedBufferSize = Get32(p + 28);
          m.nWidth = Get32(p + 32);
          m.nHeight = Get32(p + 36);
        } else if (h.nId == kList && h.nListType == RiffFourCc("strl")) {
          AviStream s;
          const RiffReadError se = m_riff.ForEachChild(h, [&](const RiffChunk& x) {
            std::string b;
            if (x.nId == RiffFourCc("strh")) {
              if (!m_riff.ReadData(x, b, 56)) return false;
              b.resize(56, '\0');
              const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data());
              AviStreamHeader& sh = s.header;
              sh.fccType = Get32(p);
              sh.fccHandler = Get32(p + 4);
              sh.nFlags = Get32(p + 8);
              sh.nPriority = Get16(p + 12);
              sh.nLanguage = Get16(p + 14);
              sh.nInitialFrames = Get32(p + 16);
              sh.nScale = Get32(p + 20);
              sh.nRate = Get32(p + 24);
              sh.nStart = Get32(p + 28);
              sh.nLength = Get32(p + 32);
              sh.nSuggestedBufferSize = Get32(p + 36);
              sh.nQuality = static_cast<int32_t>(Get32(p + 40));
              sh.nSampleSize = Get32(p + 44);
              for (int i = 0; i < 4; ++i) sh.rcFrame[i] = static_cast<int16_t>(Get16(p + 48 + 2 * i));
            } else if (x.nId == RiffFourCc("strf")) {
              // The format keeps its real length, unlike the headers, because its size decides
              // below whether the bitmap fields can be read.
              if (!m_riff.ReadData(x, s.format, 4096)) return false;
            } else if (x.nId == RiffFourCc("strn")) {
              if (!m_riff.ReadData(x, s.nameBytes, 1024)) return false;
            }
            return true;
          });
          if (se != RiffReadError::None) {
            inner = se == RiffReadError::Stopped ? RiffReadError::Read : se;
            return false;
          }
          // The 40 bytes are the length of a BITMAPINFOHEADER. The test goes by length alone and
          // does not look at fccType; with a shorter format the bitmap fields stay 0.
          if (s.format.size() >= 40) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(s.format.data());
            s.bitmap.nSize = Get32(p);
            s.bitmap.nWidth = static_cast<int32_t>(Get32(p + 4));
            s.bitmap.nHeight = static_cast<int32_t>(Get32(p + 8));
            s.bitmap.nPlanes = Get16(p + 12);
            s.bitmap.nBitCount = Get16(p + 14);
            s.bitmap.nCompression = Get32(p + 16);
            s.bitmap.nSizeImage = Get32(p + 20);
          }
          // A name written as 16-bit characters up to its terminator.
          for (size_t i = 0; i + 1 < s.nameBytes.size(); i += 2) {
            const char16_t ch = static_cast<char16_t>(uint8_t(s.nameBytes[i]) | uint8_t(s.nameBytes[i + 1]) << 8);
            if (!ch) break;
            s.name.push_back(ch);
          }
          // Streams are kept in the order of their strl lists, which is the number that the digits
          // of a frame chunk's code refer to.
          desc.streams.push_back(std::move(s));
        }
        return true;
      });
      return inner == RiffReadError::None;
    }
    if (c.nId == kList && c.nListType == RiffFourCc("movi") && !bMovi) {
      bMovi = true;
      desc.movi = c;
    } else if (c.nId == RiffFourCc("idx1") && !desc.bHasIndex) {
      desc.bHasIndex = true;
      desc.idx1 = c;
    }
    return true;
  });
  // inner is tested first: a failure inside hdrl also makes the outer walk return Stopped, which
  // would hide it.
  if (inner != RiffReadError::None) return inner == RiffReadError::Stopped ? RiffReadError::Read : inner;
  if (e != RiffReadError::None) return e;
  // Both lists are required, but an hdrl without avih is accepted and leaves desc.main at zeros.
  if (!bHdrl || !bMovi) return RiffReadError::NotRiff;
  return RiffReadError::None;
}

// Needs desc as ReadDescription filled it from the same input. After an error samples may hold the
// entries found before it.
RiffReadError CAviReader::ReadSamples(const AviFileDescription& desc, int nStream, std::vector<AviSample>& samples) {
  samples.clear();
  const uint64_t moviCode = desc.movi.nData - 4;  // the "movi" type: idx1 offsets count from here
  if (desc.bHasIndex) {
    IRiffInput& in = m_riff.Input();
    // An index entry is 16 bytes: code, flags, offset and size. A part entry at the end is dropped
    // by the division.
    const uint32_t entries = desc.idx1.nSize / 16;
    uint8_t e[16];
    bool bAbsolute = false;
    for (uint32_t i = 0; i < entries; ++i) {
      if (!in.ReadAt(desc.idx1.nData + uint64_t(i) * 16, e, 16)) return RiffReadError::Read;
      const uint32_t id = Get32(e);
      const uint64_t off = Get32(e + 8);
      const uint32_t size = Get32(e + 12);
      // The first entry tells whether offsets count from "movi" or from the file start.
      if (i == 0) bAbsolute = off >= desc.movi.nData;
      const uint64_t header = bAbsolute ? off : moviCode + off;
      if (ChunkStream(id) != nStream) continue;
      // The order matters: header + 8 is known to lie within the list before it is subtracted from
      // the end, so the unsigned difference cannot wrap.
      if (header < desc.movi.nData || header + 8 > desc.movi.End() || size > desc.movi.End() - (header + 8))
        return RiffReadError::ChunkPastEnd;
      // Offsets point at the frame chunk's header, so its data starts 8 bytes on. The size comes
      // from the index; the chunk's own header is not read.
      samples.push_back({header + 8, size});
    }
    return RiffReadError::None;
  }
  // Declared before it is assigned because the lambda passes itself on to walk a "rec " list.
  std::function<bool(const RiffChunk&)> take;
  RiffReadError inner = RiffReadError::None;
  take = [&](const RiffChunk& c) {
    if (c.nId == kList && c.nListType == RiffFourCc("rec ")) {
      inner = m_riff.ForEachChild(c, take);
      return inner == RiffReadError::None;
    }
    if (ChunkStream(c.nId) == nStream) samples.push_back({c.nData, c.nSize});
    return true;
  };
  const RiffReadError e = m_riff.ForEachChild(desc.movi, take);
  // A failed "rec " walk makes the outer one return Stopped, so its own error is looked at first.
  if (inner != RiffReadError::None) return inner;
  return e;
}

const char* RiffReadErrorText(RiffReadError e) {
  switch (e) {
    case RiffReadError::None: return "no error";
    case RiffReadError::NotRiff: return "not an AVI file";
    case RiffReadError::ChunkPastEnd: return "a chunk reaches past the end of the file";
    case RiffReadError::Truncated: return "a chunk header is cut off";
    case RiffReadError::Read: return "the file could not be read";
    case RiffReadError::Stopped: return "stopped";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}
