// The buffered file output stream and its DVD navigation patching (see FileBufstream.h).
#include "media/outside/FileBufstream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Byte positions in a navigation pack sector.
constexpr size_t kSectorSize = 2048;
// Zero-based offsets from the start of the sector. Each of these times takes four bytes, so the
// second field begins right after the first (147 + 4 = 151).
constexpr size_t kHliEndPtm = 147, kButtonSelectEndPtm = 151;  // PCI highlight times
constexpr size_t kVobEndPtm = 1079;                             // DSI VOB_V_E_PTM
constexpr size_t kSearchPointers = 1265;                        // DSI VOBU_SRI
constexpr size_t kAudioSync = 1433, kSubpictureSync = 1449;     // DSI SYNCI
// On the 90 kHz clock; the recorded VOBU durations are summed against multiples of this, so they
// must be in the same ticks.
constexpr uint32_t kTicksPerHalfSecond = 45000;

// Stores byte by byte, so neither the host's byte order nor the odd field offsets matter.
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The forward searches (offset in VOBU_SRI, half-seconds), shortest first; backward ones mirror them.
struct Search {
  // Counted from kSearchPointers: 76 is byte 1341 of the sector.
  size_t nOffset;
  uint32_t nHalfSeconds;
};
// PatchNavPacks walks both tables with a fixed count of 19 and lets a long search build on the row
// before it, so length and order must stay as they are.
constexpr Search kForward[] = {{76, 1},  {72, 2},  {68, 3},  {64, 4},  {60, 5},  {56, 6},   {52, 7},
                               {48, 8},  {44, 9},  {40, 10}, {36, 11}, {32, 12}, {28, 13},  {24, 14},
                               {20, 15}, {16, 20}, {12, 60}, {8, 120}, {4, 240}};
constexpr Search kBackward[] = {{88, 1},   {92, 2},   {96, 3},   {100, 4},  {104, 5},  {108, 6},   {112, 7},
                                {116, 8},  {120, 9},  {124, 10}, {128, 11}, {132, 12}, {136, 13},  {140, 14},
                                {144, 15}, {148, 20}, {152, 60}, {156, 120}, {160, 240}};

}  // namespace

// A zero buffer size is turned away before fopen, so an existing file is not truncated for
// nothing.
std::unique_ptr<FileBufstream> open_file_buf_write(const std::string& strPath, uint32_t nBufferSize) {
  std::unique_ptr<FileBufstream> s(new (std::nothrow) FileBufstream());
  if (!s || nBufferSize == 0) return nullptr;
  s->m_pFile = std::fopen(strPath.c_str(), "wb");
  if (!s->m_pFile) return nullptr;
  try {
    s->m_buf.resize(nBufferSize);
    s->m_strName = strPath;
  } catch (const std::bad_alloc&) {
    std::fclose(s->m_pFile);
    // The destructor runs Done on this object as it is dropped; the null pointer keeps it from
    // closing the file twice.
    s->m_pFile = nullptr;
    return nullptr;
  }
  s->m_nChunkSize = nBufferSize;
  return s;
}

// The held count is cleared before the write, so bytes of a failed write are dropped rather than
// tried again. Nothing held counts as success, even without a file.
bool FileBufstream::Flush() {
  const uint32_t n = m_nHeld;
  m_nHeld = 0;
  if (n == 0) return true;
  return m_pFile && std::fwrite(m_buf.data(), 1, n, m_pFile) == n;
}

uint32_t FileBufstream::FreeSpace() const { return static_cast<uint32_t>(m_buf.size()) - m_nHeld; }

// Nothing is counted as held until Commit, so two calls in a row can give the same room. With a
// capacity of 100 and 80 held, 20 bytes fit at offset 80, while 30 first write out the 80 and then
// start at offset 0.
uint8_t* FileBufstream::Reserve(uint32_t n) {
  if (n > m_buf.size() || !m_pFile) return nullptr;
  if (n <= FreeSpace()) return m_buf.data() + m_nHeld;
  if (!Flush()) return nullptr;
  return m_buf.data();
}

uint32_t FileBufstream::Commit(uint32_t n) {
  // The clamp keeps m_nHeld within the buffer, which Flush reads up to that count.
  m_nHeld += n <= FreeSpace() ? n : FreeSpace();
  m_nWritten += n;
  return n;
}

uint32_t FileBufstream::WriteThrough(const uint8_t* pData, uint32_t n) {
  // The held bytes are older and must reach the file first, or the stream would be out of order.
  if (!Flush()) return 0;
  const size_t done = n && m_pFile ? std::fwrite(pData, 1, n, m_pFile) : 0;
  m_nWritten += done;
  return done == n ? n : 0;
}

// Blocks up to the buffer's size are copied behind the held bytes; larger ones can never fit and
// bypass the buffer. A negative result tells libavformat that the write failed.
int FileBufstream::AvioWrite(void* pOpaque, uint8_t* pBuf, int n) {
  auto* s = static_cast<FileBufstream*>(pOpaque);
  if (n <= 0) return 0;
  const auto size = static_cast<uint32_t>(n);
  if (size <= s->m_buf.size()) {
    uint8_t* room = s->Reserve(size);
    if (!room) return -1;
    std::memcpy(room, pBuf, size);
    s->Commit(size);
    return n;
  }
  return s->WriteThrough(pBuf, size) == size ? n : -1;
}

int32_t FileBufstream::Control(int32_t nValue, uint32_t nMessage, void* pInfo, uint32_t nInfoSize) {
  auto words = [&](size_t n) { return pInfo && nInfoSize >= 4 * n; };
  // Copied out with memcpy because the caller's block need not be aligned. It checks no size
  // itself, so words() or an equal test must come first.
  auto word = [&](size_t i) {
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(pInfo) + 4 * i, 4);
    return v;
  };
  // Null until Msg_StartDvd has succeeded; the DVD messages do nothing before that.
  DvdData* dvd = m_pDvd.get();
  switch (nMessage) {
    case Msg_BytesWritten:
      // The total counts bytes at commit, so it includes those still in the buffer, and it starts
      // again at 0 with each split.
      if (pInfo && nInfoSize >= 8) std::memcpy(pInfo, &m_nWritten, 8);
      return 0;
    case Msg_Flush:
      if (m_pFile) std::fflush(m_pFile);
      return 0;
    case Msg_Split:
      Split();
      return 0;
    case Msg_FileNumber:
      if (words(1)) {
        const uint32_t n = static_cast<uint32_t>(m_nSplits);
        std::memcpy(pInfo, &n, 4);
      }
      return 0;
    case Msg_FileName:
      // The name needs one byte more for its terminating zero: 8 characters take a block of at
      // least 9.
      if (!pInfo || m_strName.size() >= nInfoSize) return -1;
      std::memcpy(pInfo, m_strName.c_str(), m_strName.size() + 1);
      return 0;
    case Msg_StartDvd:
      if (!dvd) {
        try {
          // Everything is reserved up front, so recording VOBUs and cells up to their limits never
          // reallocates. The record is put in place only once complete; when memory runs out, DVD
          // recording stays off.
          auto d = std::make_unique<DvdData>();
          d->sector.reserve(kMaxVobus);
          d->duration.reserve(kMaxVobus);
          d->flags.reserve(kMaxVobus);
          d->cells.reserve(kMaxCells);
          d->files.push_back({0, 0, 0, m_strName});
          m_pDvd = std::move(d);
        } catch (const std::bad_alloc&) {
        }
      }
      return 0;
    case Msg_Vobu:
      // The three vectors run in parallel, one entry per VOBU, and their index goes on across
      // splits. Bit 0 of the flags word marks a VOBU with video.
      if (dvd && dvd->sector.size() < kMaxVobus && words(3)) {
        dvd->sector.push_back(word(0));
        dvd->duration.push_back(word(1));
        dvd->flags.push_back(word(2));
        ++dvd->files.back().nVobus;
      }
      return 0;
    case Msg_FileEndValue:
      if (dvd && words(1)) dvd->files.back().nEndValue = word(0);
      return 0;
    case Msg_NoPatch:
      if (dvd) dvd->bNoPatch = true;
      return 0;
    case Msg_Highlight:
      if (dvd) dvd->bHighlight = true;
      return 0;
    case Msg_CellStart:
      // A cell begins at the VOBU recorded next: after five VOBUs the start is index 5. The
      // message must therefore come before that VOBU's own.
      if (dvd && dvd->cells.size() < kMaxCells) dvd->cells.push_back(static_cast<uint32_t>(dvd->sector.size()));
      return 0;
    case Msg_NewAudioTable:
    case Msg_NewSubpictureTable: {
      if (!dvd) return 0;
      const bool bAudio = nMessage == Msg_NewAudioTable;
      const size_t count = bAudio ? dvd->audio.size() : dvd->subpicture.size();
      if (count >= (bAudio ? kMaxAudioTables : kMaxSubpictureTables)) return -1;
      try {
        if (bAudio) dvd->audio.emplace_back().reserve(kMaxVobus);
        else dvd->subpicture.emplace_back().reserve(kMaxVobus);
      } catch (const std::bad_alloc&) {
        return -1;
      }
      // The index of the new table, which the caller passes as the first word of its sync
      // messages.
      return static_cast<int32_t>(count);
    }
    case Msg_AudioSync:
      if (dvd && pInfo && nInfoSize >= 8) {
        const uint32_t t = word(0);
        // An entry's position is its VOBU's index, so the caller has to send one entry per VOBU,
        // in order, to each table.
        if (t < dvd->audio.size() && dvd->audio[t].size() < kMaxVobus)
          dvd->audio[t].push_back(static_cast<int32_t>(word(1)));
      }
      return 0;
    case Msg_SubpictureSync:
      if (dvd && pInfo && nInfoSize >= 8) {
        const uint32_t t = word(0);
        if (t < dvd->subpicture.size() && dvd->subpicture[t].size() < kMaxVobus)
          dvd->subpicture[t].push_back(word(1));
      }
      return 0;
    case Msg_AudioSyncLimit:
      if (dvd) dvd->nAudioLimit = static_cast<uint32_t>(nValue);
      return 0;
    default:
      return 0;
  }
}

int FileBufstream::Split() {
  Flush();
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
  m_nHeld = 0;
  // The base and extension are taken from the first name only; otherwise a second split would
  // number clip001.mpg again instead of giving clip002.mpg.
  if (m_nSplits == 0) {
    m_strBase = m_strName;
    const size_t slash = m_strBase.find_last_of('/');
    const size_t dot = m_strBase.find_last_of('.');
    // A dot in a directory name is no extension: "out.d/clip" becomes "out.d/clip001".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      m_strExtension = m_strBase.substr(dot);
      m_strBase.erase(dot);
    }
  }
  if (m_nSplits < 0) return -1;
  // At least three digits, more once the count needs them.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", m_nSplits + 1);
  const std::string name = m_strBase + digits + m_strExtension;
  m_pFile = std::fopen(name.c_str(), "wb");
  if (!m_pFile) return -1;
  // Counted only once the file is open. After a failed open the number stays free, and Reserve
  // gives null because there is no file.
  ++m_nSplits;
  m_nWritten = 0;
  m_strName = name;
  if (m_pDvd) {
    try {
      // VOBU indices run on, but PatchNavPacks seeks by sector within this file, so the sectors
      // recorded from here on must count from its start.
      m_pDvd->files.push_back({static_cast<uint32_t>(m_pDvd->sector.size()), 0, 0, name});
    } catch (const std::bad_alloc&) {
    }
  }
  return 0;
}

void FileBufstream::Done(int) {
  if (m_bDone) return;
  m_bDone = true;
  Flush();
  // The file must be written out and closed before patching, which opens each recorded file again
  // by name.
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
  if (m_pDvd && !m_pDvd->bNoPatch)
    for (const FileRecord& f : m_pDvd->files) PatchNavPacks(f);
  m_pDvd.reset();
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint8_t>().swap(m_buf);
  m_nHeld = 0;
}

void FileBufstream::Release() {
  if (!m_bDone) Done(0);
}

// Reads the navigation sector of each VOBU of one file, overwrites fields in it and writes it back
// in place. A file that cannot be opened is left as it is, and a failed read or write ends the
// work on that file.
void FileBufstream::PatchNavPacks(const FileRecord& file) {
  const DvdData& d = *m_pDvd;
  if (file.nVobus == 0) return;
  std::FILE* f = std::fopen(file.strName.c_str(), "r+b");
  if (!f) return;
  const int64_t first = file.nFirstVobu;
  const int64_t last = std::min<int64_t>(first + file.nVobus, static_cast<int64_t>(d.sector.size())) - 1;
  auto video = [&](int64_t k) { return (d.flags[static_cast<size_t>(k)] & 1) != 0; };
  auto vbit = [&](int64_t k) { return video(k) ? 0x80000000u : 0u; };
  // The distance in sectors without its direction, cut to 30 bits so that the top two stay free
  // for flags: sectors 100 and 40 give 60.
  auto rel = [&](int64_t a, int64_t b) {
    const int64_t sa = d.sector[static_cast<size_t>(a)], sb = d.sector[static_cast<size_t>(b)];
    return static_cast<uint32_t>((sa > sb ? sa - sb : sb - sa) & 0x3FFFFFFF);
  };
  auto dur = [&](int64_t k) { return static_cast<uint64_t>(d.duration[static_cast<size_t>(k)]); };
  int64_t cellFirst = first, cellLast = last;
  size_t nextCell = 0;
  // With fewer than two cell starts the whole file counts as one cell. No search pointer leaves
  // the cell of its VOBU.
  if (d.cells.size() >= 2) {
    cellFirst = d.cells[0];
    cellLast = static_cast<int64_t>(d.cells[1]) - 1;
    nextCell = 1;
  }
  uint8_t sector[kSectorSize];
  for (int64_t i = first; i <= last; ++i) {
    // With starts 0, 5 and 9, reaching VOBU 5 makes the cell 5 to 8; the last cell runs to the
    // file's last VOBU.
    if (d.cells.size() >= 2 && nextCell < d.cells.size() && d.cells[nextCell] <= i) {
      cellFirst = d.cells[nextCell];
      cellLast = nextCell + 1 < d.cells.size() ? static_cast<int64_t>(d.cells[nextCell + 1]) - 1 : last;
      ++nextCell;
    }
    // Multiplied in 64 bits, as the byte offset can pass 4 GB.
    const int64_t at = static_cast<int64_t>(d.sector[static_cast<size_t>(i)]) * static_cast<int64_t>(kSectorSize);
    if (fseeko(f, at, SEEK_SET) != 0 || std::fread(sector, 1, kSectorSize, f) != kSectorSize) break;
    PutBe32(sector + kVobEndPtm, file.nEndValue);
    if (d.bHighlight) {
      PutBe32(sector + kHliEndPtm, file.nEndValue);
      PutBe32(sector + kButtonSelectEndPtm, file.nEndValue);
    }
    uint8_t* sri = sector + kSearchPointers;
    const bool bNext = i + 1 <= cellLast;
    // All 30 distance bits set mean no target. This entry looks at the very next VOBU only and
    // also counts as empty when that one has no video.
    PutBe32(sri + 0, bNext && video(i + 1) ? 0x80000000u | rel(i, i + 1) : 0xBFFFFFFFu);
    PutBe32(sri + 80, bNext ? vbit(i + 1) | rel(i, i + 1) : 0x3FFFFFFFu);
    PutBe32(sri + 84, i - 1 >= cellFirst ? vbit(i - 1) | rel(i, i - 1) : 0x3FFFFFFFu);
    // Forward and backward searches; a long one that runs out looks for video after (before) the target of
    // the search before it.
    for (int dir = 0; dir < 2; ++dir) {
      const bool bForward = dir == 0;
      const Search* table = bForward ? kForward : kBackward;
      int64_t prevTarget = -1;
      for (size_t s = 0; s < 19; ++s) {
        // The target is the VOBU where the summed durations reach the time. Forward sums begin
        // with VOBU i itself, backward ones with i - 1: with VOBUs of 45000 ticks and i = 10,
        // three half-seconds give 12 forward and 7 backward.
        const uint64_t target = static_cast<uint64_t>(table[s].nHalfSeconds) * kTicksPerHalfSecond;
        const bool bLong = table[s].nHalfSeconds >= 20;
        uint64_t sum = 0;
        int64_t found = -1;
        for (int64_t k = bForward ? i : i - 1; bForward ? k <= cellLast : k >= cellFirst; k += bForward ? 1 : -1) {
          sum += dur(k);
          if (sum >= target) {
            found = k;
            break;
          }
        }
        uint32_t word;
        if (found >= 0) {
          word = vbit(found) | rel(i, found);
          if (bLong) {
            // Bit 30 tells that a VOBU strictly between the two has video: for i = 10 and a target
            // of 40, VOBUs 11 to 39 are looked at.
            for (int64_t k = std::min(i, found) + 1; k < std::max(i, found); ++k)
              if (video(k)) {
                word |= 0x40000000u;
                break;
              }
          }
        } else if (bLong) {
          bool bVideo = false;
          if (bForward) {
            for (int64_t k = (prevTarget >= 0 ? prevTarget : i) + 1; k <= cellLast && !bVideo; ++k) bVideo = video(k);
          } else {
            const int64_t end = prevTarget >= 0 ? prevTarget : i;
            for (int64_t k = cellFirst; k < end && !bVideo; ++k) bVideo = video(k);
          }
          word = bVideo ? 0x7FFFFFFFu : 0x3FFFFFFFu;
        } else {
          word = 0x3FFFFFFFu;
        }
        // Becomes -1 when this search ran out, which makes the next long one look from VOBU i
        // instead.
        prevTarget = found;
        PutBe32(sri + table[s].nOffset, word);
      }
    }
    // Unlike the entry at offset 0, this one goes back over VOBUs without video to the nearest
    // that has some, within the cell.
    uint32_t prevVideo = 0xBFFFFFFFu;
    for (int64_t k = i - 1; k >= cellFirst; --k)
      if (video(k)) {
        prevVideo = 0x80000000u | rel(i, k);
        break;
      }
    PutBe32(sri + 164, prevVideo);
    // Audio and subpicture sync.
    for (size_t t = 0; t < d.audio.size(); ++t) {
      const std::vector<int32_t>& table = d.audio[t];
      int64_t entry = static_cast<size_t>(i) < table.size() ? table[static_cast<size_t>(i)] : 0;
      uint32_t bit15 = 0;
      // The sign moves to bit 15 and the size to the low 15 bits: -3 becomes 0x8003. A size of 0
      // or above 0x7FFF becomes 0x7FFF, so a missing entry ends up as 0x7FFF too.
      if (entry < 0) {
        bit15 = 0x8000;
        entry = -entry;
      } else if (d.nAudioLimit != 0 && d.sector[static_cast<size_t>(i)] + entry > d.nAudioLimit) {
        --entry;
      }
      if (entry > 0x7FFF || entry < 1) entry = 0x7FFF;
      const uint32_t v = bit15 | (static_cast<uint32_t>(entry) & 0x7FFF);
      // Two bytes per table; the eight tables allowed fill exactly the 16 bytes before
      // kSubpictureSync.
      sector[kAudioSync + 2 * t] = static_cast<uint8_t>(v >> 8);
      sector[kAudioSync + 2 * t + 1] = static_cast<uint8_t>(v);
    }
    for (size_t t = 0; t < d.subpicture.size() && t < kMaxSubpictureTables; ++t) {
      const std::vector<uint32_t>& table = d.subpicture[t];
      const uint32_t here = d.sector[static_cast<size_t>(i)];
      const uint32_t entry = static_cast<size_t>(i) < table.size() ? table[static_cast<size_t>(i)] : here;
      uint32_t v = 0x7FFFFFFFu;
      // Only an entry before this VOBU's sector gives a pointer. With VOBUs at sectors 0, 100, 200
      // and 300, i = 3 and entry 150, the walk back stops at 100, the VOBU after it is at 200, and
      // the distance stored is 100.
      if (entry < here) {
        int64_t k = i;
        while (k > first && d.sector[static_cast<size_t>(k)] > entry) --k;
        const int64_t next = std::min(k + 1, i);
        v = 0x80000000u | (here - d.sector[static_cast<size_t>(next)]);
      }
      PutBe32(sector + kSubpictureSync + 4 * t, v);
    }
    // The seek back is needed twice over: the read moved the position on, and C requires
    // repositioning between reading and writing on one stream.
    if (fseeko(f, at, SEEK_SET) != 0 || std::fwrite(sector, 1, kSectorSize, f) != kSectorSize) break;
  }
  std::fclose(f);
}
