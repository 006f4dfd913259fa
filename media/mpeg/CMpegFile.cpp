// MPEG-2 video stream index, picture timing and caption user data (see CMpegFile.h).
#include "media/mpeg/CMpegFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

// --- input ---------------------------------------------------------------------------------------------------

CMpegInput::~CMpegInput() { Close(); }

// Each failure after the first Close() goes through Close() again, so a failed open leaves no file
// handle, size or growing source behind. The size of an ordinary file is taken once, here; that of
// a growing file starts at 0 and is not measured from the file.
bool CMpegInput::Open(const std::string& strPath, CGrowingFile* pGrowing) {
  Close();
  if (pGrowing) {
    // Its size is what its writer has told so far; it is there once the writer tells of a byte or ends.
    m_pGrowing = pGrowing;
    m_bComplete = false;
    m_nSize = 0;
    Await(1);
  }
  // A pipe or a device is refused before it is opened: opening a pipe waits for a writer.
  if (!CheckRegularFile(strPath)) {
    Close();
    return false;
  }
  m_pFile = std::fopen(strPath.c_str(), "rb");
  if (!m_pFile) {
    Close();
    return false;
  }
  if (!pGrowing) {
    if (fseeko(m_pFile, 0, SEEK_END) != 0) {
      Close();
      return false;
    }
    m_nSize = ftello(m_pFile);
  }
  // Refill() reads as much as m_buf holds, so this size, 1 MiB, is also the step in which the file
  // is read.
  m_buf.resize(1 << 20);
  return Seek(0);
}

// Also works with no file open, which Open() relies on. The buffer keeps its memory, but its
// position and fill go back to 0 so that no bytes of the last file can be served for the next one.
void CMpegInput::Close() {
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
  m_pGrowing = nullptr;
  m_bComplete = true;
  m_nSize = 0;
  m_nBufPos = 0;
  m_nBufIndex = m_nBufFill = 0;
}

// Moves in memory only; the file itself is positioned by Refill(). A position inside the buffered
// bytes, or just past them, keeps the buffer; any other drops it. A position past the end of the
// file is accepted here, and the next refill then finds nothing.
bool CMpegInput::Seek(int64_t nPos) {
  if (!m_pFile || nPos < 0) return false;
  if (nPos >= m_nBufPos && nPos <= m_nBufPos + static_cast<int64_t>(m_nBufFill)) {
    m_nBufIndex = static_cast<size_t>(nPos - m_nBufPos);
    return true;
  }
  m_nBufPos = nPos;
  m_nBufIndex = m_nBufFill = 0;
  return true;
}

bool CMpegInput::Refill() {
  if (!m_pFile) return false;
  // The next block begins after all bytes held, read or not, so a refill belongs only where the
  // buffer is used up. After a Seek() that dropped the buffer the fill is 0 and reading starts
  // exactly at the new position.
  m_nBufPos += static_cast<int64_t>(m_nBufFill);
  m_nBufIndex = m_nBufFill = 0;
  Await(m_nBufPos + static_cast<int64_t>(m_buf.size()));
  if (m_nBufPos >= m_nSize) return false;
  // Needed before each read, since ReadAt() moves the position of the same file handle.
  if (fseeko(m_pFile, m_nBufPos, SEEK_SET) != 0) return false;
  // In a growing file only the bytes its writer has told of are read; an ordinary file simply ends
  // the read short at its end.
  const size_t want = m_pGrowing ? static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(m_buf.size()),
                                                                       m_nSize - m_nBufPos))
                                 : m_buf.size();
  m_nBufFill = std::fread(m_buf.data(), 1, want, m_pFile);
  return m_nBufFill > 0;
}

// Reads away from the sequential position: the buffer and its index stay as they are, so a scan
// under way is not disturbed. Returns the number of bytes got, which is less than n at the end of
// the file and 0 past it.
size_t CMpegInput::ReadAt(int64_t nPos, uint8_t* pOut, size_t n) {
  if (!m_pFile || nPos < 0) return 0;
  Await(nPos + static_cast<int64_t>(n));
  if (nPos >= m_nSize) return 0;
  n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), m_nSize - nPos));
  // Served from the buffer when it holds the bytes.
  if (nPos >= m_nBufPos && nPos + static_cast<int64_t>(n) <= m_nBufPos + static_cast<int64_t>(m_nBufFill)) {
    std::memcpy(pOut, m_buf.data() + (nPos - m_nBufPos), n);
    return n;
  }
  if (fseeko(m_pFile, nPos, SEEK_SET) != 0) return 0;
  return std::fread(pOut, 1, n, m_pFile);
}

namespace {

// The next start code byte after a run of at least two 0x00 and a 0x01; -1 at the end of the file. The input
// is left after the start code byte. The buffered bytes are searched for their 0x01 bytes.
int FindStartCode(CMpegInput& in) {
  // Carried from one buffer to the next, so that a prefix cut by a buffer's end is still found:
  // with 00 00 at the end of one buffer and 01 B3 at the start of the next, zeros is 2 and the 01
  // at k = 0 counts.
  int zeros = 0;  // the 0x00 bytes just before the buffered ones (counted up to 2)
  for (;;) {
    size_t n = 0;
    const uint8_t* p = in.Buffered(&n);
    if (n == 0) return -1;
    for (size_t k = 0; k < n;) {
      const void* hit = std::memchr(p + k, 1, n - k);
      if (!hit) break;
      k = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
      // The two bytes before the 0x01 are looked up in the buffer when it holds both; at k = 1 one
      // of them, and at k = 0 both, come from the count carried over.
      const bool bTwo = k >= 2 ? p[k - 1] == 0 && p[k - 2] == 0 : k == 1 ? p[0] == 0 && zeros >= 1 : zeros >= 2;
      if (bTwo) {
        in.Skip(k + 1);
        // The code byte may lie in the next buffer, so it is fetched through the input and not
        // from p. A file that ends right after the 0x01 gives -1 like any other end.
        return in.Get();
      }
      ++k;
    }
    // Two or more bytes decide the count by themselves; a single buffered byte adds to the count
    // before it, so 00 | 00 | 01 across three buffers still makes a prefix.
    if (n >= 2) zeros = (p[n - 1] == 0) + (p[n - 1] == 0 && p[n - 2] == 0);
    else zeros = p[0] == 0 ? std::min(zeros + 1, 2) : 0;
    in.Skip(n);
  }
}

// On FALSE the bytes before the end of the file have been consumed.
bool ReadN(CMpegInput& in, uint8_t* p, int n) {
  for (int i = 0; i < n; ++i) {
    const int b = in.Get();
    if (b < 0) return false;
    p[i] = static_cast<uint8_t>(b);
  }
  return true;
}

// No reporter counts as batch mode, so callers may use the pointer once this is FALSE.
bool IsBatch(const IReporter* r) { return !r || r->IsBatchMode(); }

}  // namespace

// --- probes --------------------------------------------------------------------------------------------------

bool CMpegFile::ScanFile(const std::string& strPath, MpegScanInfo* pInfo, int* pFailure, CGrowingFile* pGrowing) {
  // The result is TRUE on failure, with the reason in *pFailure, and FALSE when both a sequence
  // header and a GOP header were found.
  MpegScanInfo info;
  CMpegInput in;
  if (!in.Open(strPath, pGrowing)) {
    if (pFailure) *pFailure = Mpeg_OpenFailed;
    return true;
  }
  int gops = 0;
  for (;;) {
    const int code = FindStartCode(in);
    if (code < 0) break;
    uint8_t b[4];
    if (code == 0xB3 && !info.bSequenceSeen) {
      if (!ReadN(in, b, 4)) break;
      // Two 12-bit sizes share three bytes: 2D 01 E0 gives 0x2D0 = 720 across and 0x1E0 = 480
      // down.
      info.nHorizontalSize = (b[0] << 4) | (b[1] >> 4);
      info.nVerticalSize = ((b[1] & 0x0F) << 8) | b[2];
      info.nAspect = b[3] >> 4;
      info.nFrameRateCode = b[3] & 0x0F;
      info.bSequenceSeen = true;
    } else if (code == 0xB8) {
      if (!ReadN(in, b, 4)) break;
      if (!info.bGopSeen) {
        // The time code of the first GOP: drop flag, 5 bits of hours, 6 of minutes, a marker bit
        // that is skipped, 6 of seconds and 6 of pictures. The bytes 04 28 62 00 read as
        // 01:02:03:04 without drop frame.
        info.nDropFrame = b[0] >> 7;
        info.nHours = (b[0] >> 2) & 0x1F;
        info.nMinutes = ((b[0] & 0x03) << 4) | (b[1] >> 4);
        info.nSeconds = ((b[1] & 0x07) << 3) | (b[2] >> 5);
        info.nPictures = ((b[2] & 0x1F) << 1) | (b[3] >> 7);
        info.bGopSeen = true;
      }
      // Bounds the scan of a long file. Reading goes on after the first GOP header because the
      // sequence header may still be to come.
      if (++gops >= 20) break;
    }
  }
  // Filled on failure too, with whatever was found.
  if (pInfo) *pInfo = info;
  if (!info.bSequenceSeen || !info.bGopSeen) {
    if (pFailure) *pFailure = Mpeg_NotMpeg;
    return true;
  }
  return false;
}

// TRUE once a 0x47 is followed by ten more, each 188 bytes after the last, so at least 1881 bytes
// are needed. The search gives up after about 512000 bytes. The input is left wherever the test
// stopped, and the caller has to seek before reading on.
bool CMpegFile::IsTransportStream(CMpegInput& in) {
  in.Seek(0);
  int64_t examined = 0;
  int b;
  while (examined < 512000) {
    // Find a sync byte.
    do {
      b = in.Get();
      ++examined;
      if (b < 0 || examined >= 512000) return false;
    } while (b != 0x47);
    int run = 0;
    for (;;) {
      // The sync byte has just been read, so Tell() is one past it and 187 more bytes lead to the
      // next packet's first byte.
      const int64_t next = in.Tell() + 187;
      if (!in.HasByteAt(next)) return false;
      in.Seek(next);
      b = in.Get();
      examined += 188;
      if (b != 0x47) break;
      if (++run >= 10) return true;
      if (examined >= 512000) return false;
    }
    // Any other byte restarts the search from there.
  }
  return false;
}

// Tells a stream with packs and packets from bare video: codes from 0xB9 up belong to the system
// layer. Without one the whole file is read before FALSE comes back, and the input is not returned
// to its start.
bool CMpegFile::HasSystemStartCode(CMpegInput& in) {
  int64_t offset = 0;
  CheckTiVoHeader(in, &offset);
  in.Seek(offset);
  // Before the first of them the index reads every start code as it comes.
  for (int code; (code = FindStartCode(in)) >= 0;)
    if (code >= 0xB9) return true;
  return false;
}

bool CMpegFile::CheckTiVoHeader(CMpegInput& in, int64_t* pOffset) {
  *pOffset = 0;
  // Read with ReadAt(), so the sequential position is unchanged. The 16-bit offset in bytes 12 and
  // 13 is believed only when a start code prefix really stands there; otherwise the data is taken
  // to begin at 0.
  uint8_t h[18];
  if (in.ReadAt(0, h, sizeof h) != sizeof h) return false;
  const uint32_t magic = uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
  const uint32_t offset = uint32_t(h[12]) << 8 | h[13];
  if (magic != 0x5469566F || offset == 0) return false;
  uint8_t p[3];
  if (in.ReadAt(offset, p, 3) != 3 || p[0] != 0 || p[1] != 0 || p[2] != 1) return false;
  *pOffset = offset;
  return true;
}

// --- index ---------------------------------------------------------------------------------------------------

namespace {

// The length is not known yet; FinishRecords() sets it when the position of what follows is final.
void AddCode(MpegStreamIndex& index, uint8_t code, uint8_t flags, int64_t pos) {
  MpegStartCodeRecord r;
  r.nStartCode = code;
  r.nFlags = flags;
  r.nPos = pos;
  index.codes.push_back(r);
}

// A continuation piece at the first payload byte of a packet in which no start code began.
void CheckContinuation(MpegStreamIndex& index) {
  // Asked once for each packet, at its fourth payload byte or, in a shorter one, at its end. A
  // start code at the very first payload byte is complete by the fourth, so if none has begun by
  // then the packet opens with the rest of an earlier record. Deciding this early puts the piece
  // ahead of later start codes of the same packet, which keeps the records in file order.
  if (index.bPacketChecked) return;
  index.bPacketChecked = true;
  if (!index.bPacketHasCode && !index.codes.empty()) {
    // The piece continues the record before it; bytes of a packet before the first record belong to nothing.
    AddCode(index, 0xB0, StartCode_InPayload | StartCode_Continuation, index.nPacketFirstPos);
  }
}

// Takes the video payload byte by byte as if the packet headers were not there. nPrefixState is
// the number of prefix bytes matched so far, and it survives the change of packet, so start codes
// split between packets are found. Offsets count payload bytes only; positions are in the file.
void ScanPayloadByte(MpegStreamIndex& index, uint8_t b, int64_t nPacket, int64_t nPos) {
  if (nPacket != index.nPacket) {
    if (index.nPacket >= 0 && index.nPacketBytes > 0) CheckContinuation(index);
    index.nPacket = nPacket;
    index.nPacketBytes = 0;
    index.nPacketFirstPos = nPos;
    index.bPacketHasCode = false;
    index.bPacketChecked = false;
  }
  const int64_t offset = index.nPayloadCount++;
  ++index.nPacketBytes;
  switch (index.nPrefixState) {
    case 0:
    case 1:
      if (b == 0) {
        const int k = index.nPrefixState;
        // Offset, position and packet of the last two zeros are kept because a prefix may straddle
        // packets, where its beginning cannot be had by subtracting 3 from the current position.
        index.nZeroOffset[k] = offset;
        index.nZeroPos[k] = nPos;
        index.nZeroPacket[k] = nPacket;
        index.nPrefixState = k + 1;
      } else {
        index.nPrefixState = 0;
      }
      break;
    case 2:
      if (b == 0) {
        // With more than two zeros the prefix begins at the last two: in 00 00 00 01 B3 the record
        // starts at the second byte, and the first stays with the record before.
        index.nZeroOffset[0] = index.nZeroOffset[1];
        index.nZeroPos[0] = index.nZeroPos[1];
        index.nZeroPacket[0] = index.nZeroPacket[1];
        index.nZeroOffset[1] = offset;
        index.nZeroPos[1] = nPos;
        index.nZeroPacket[1] = nPacket;
      } else if (b == 1) {
        index.nPrefixState = 3;
      } else {
        index.nPrefixState = 0;
      }
      break;
    default: {
      // The start code byte.
      const int64_t prefixOffset = index.nZeroOffset[0];
      // In 00 00 01 00 00 01 B3 the code byte at offset 3 is also the first zero of the next
      // prefix, so 0 + 3 matches and 0xB3 replaces the picture code. If a continuation piece was
      // recorded in between, the record is no longer the last one and a new record is added.
      if (prefixOffset == index.nLastCodeOffset + 3 && index.nLastCodeRecord >= 0 &&
          index.nLastCodeRecord == static_cast<int32_t>(index.codes.size()) - 1) {
        // The last start code was a false picture start code: this one takes its record.
        MpegStartCodeRecord& r = index.codes.back();
        r.nStartCode = b;
        r.nPos = index.nZeroPos[0];
      } else {
        AddCode(index, b, StartCode_InPayload, index.nZeroPos[0]);
        index.nLastCodeRecord = static_cast<int32_t>(index.codes.size()) - 1;
      }
      index.nLastCodeOffset = prefixOffset;
      // Counts only a prefix that began in this packet. When it began in the packet before, the
      // bytes here are a continuation of the record just added.
      if (index.nZeroPacket[0] == nPacket) index.bPacketHasCode = true;
      // A code byte of 0 may itself open the next prefix, so matching goes on from one zero.
      if (b == 0) {
        index.nZeroOffset[0] = offset;
        index.nZeroPos[0] = nPos;
        index.nZeroPacket[0] = nPacket;
        index.nPrefixState = 1;
      } else {
        index.nPrefixState = 0;
      }
      break;
    }
  }
  if (index.nPacketBytes == 4) CheckContinuation(index);
}

}  // namespace

namespace {

// The header facts of a record that the GOP analysis and the counts use.
void ReadHeaderFacts(MpegStreamIndex& index, size_t i, std::vector<uint8_t>& bytes) {
  // Runs only after the record and its pieces have their lengths, as ReadRecordBytes() goes by
  // those. Index 4 is the first byte after the four of the start code.
  MpegStartCodeRecord& r = index.codes[i];
  if (r.IsContinuation()) return;
  if (r.nStartCode == 0xB5) {
    if (CMpegFile::ReadRecordBytes(index, static_cast<int>(i), bytes, 16) && bytes.size() >= 5)
      r.nExtensionId = bytes[4] >> 4;
  } else if (r.nStartCode == 0x00) {
    if (CMpegFile::ReadRecordBytes(index, static_cast<int>(i), bytes, 16) && bytes.size() >= 6)
      r.nTemporalRef = (uint32_t(bytes[4]) << 2) | (bytes[5] >> 6);
  } else if (r.nStartCode == 0xB2) {
    // The first 64 bytes are enough to tell the kinds apart, but some kinds depend on the full
    // length, so that is passed as well.
    CMpegFile::ReadRecordBytes(index, static_cast<int>(i), bytes, 64);
    r.nUserDataKind = CMpegFile::ClassifyUserData(bytes.data(), bytes.size(),
                                                  CMpegFile::GetRecordTotalLength(index, static_cast<int>(i)));
  }
}

// Lengths, stream error flags and header facts of the records that nothing read later can change: a record
// ends at the next record or pack, and the last record may still be taken over by the start code after it.
void FinishRecords(MpegStreamIndex& index) {
  const bool bEnd = index.bEnded;
  const size_t nPacks = index.packs.size();
  for (size_t i = index.nPacksFinished; i < nPacks; ++i) {
    if (i + 1 >= nPacks && !bEnd) break;
    MpegPackRecord& r = index.packs[i];
    const int64_t next = i + 1 < nPacks ? index.packs[i + 1].nPos : index.nFileSize;
    // A pack record's nLength leaves out its first 6 bytes, as a packet's length field does; the
    // end code is just its 4 bytes. Flag 1 marks a pack that does not end where the next one, or
    // the end of the file, begins.
    const int64_t len = r.nStartCode == 0xB9 ? 4 : r.nLength + 6;
    if (r.nPos + len != next) r.nFlags |= 1;
    index.nPacksFinished = i + 1;
  }
  const size_t n = index.codes.size();
  // A record ends where the next begins, and the last record can still move. Of 5 records, 0 to 2
  // are settled; record 3 ends where record 4 begins, which may change. At the end of the stream
  // all are settled.
  const size_t stable = bEnd ? n : (n >= 2 ? n - 2 : 0);  // codes [0, stable) have their lengths known
  for (size_t i = index.nLengthsDone; i < stable; ++i) {
    MpegStartCodeRecord& r = index.codes[i];
    int64_t end = i + 1 < n ? index.codes[i + 1].nPos : index.nFileSize;
    // Records and packs are both in file order, so the cursor only moves forward, to the first
    // pack behind the record. If that pack begins before the next record, the record ends there,
    // and its remainder in the next packet is a record of its own, a continuation piece.
    size_t& pk = index.nPackCursor;
    while (pk < nPacks && index.packs[pk].nPos <= r.nPos) ++pk;
    if (pk < nPacks && index.packs[pk].nPos < end) end = index.packs[pk].nPos;
    r.nLength = std::max<int64_t>(0, end - r.nPos);
    index.nLengthsDone = i + 1;
  }
  // A record is finished with its continuation pieces: when the next record that is not a piece has its length.
  thread_local std::vector<uint8_t> bytes;
  for (size_t i = index.nFinished; i < n;) {
    size_t j = i + 1;
    while (j < n && index.codes[j].IsContinuation()) ++j;
    // If the list ends after the pieces, another piece may still follow, so the record waits until
    // the stream has ended or a record of another kind is there with its length.
    if ((j >= n && !bEnd) || j > index.nLengthsDone) break;
    ReadHeaderFacts(index, i, bytes);
    i = j;
    index.nFinished = j;
  }
}

}  // namespace

// Expects pInput to be set. Resets the scan state and counters but not the record lists, which
// FreeStreamIndex() empties.
void CMpegFile::StartStreamIndex(MpegStreamIndex& index) {
  CMpegInput& in = *index.pInput;
  // A file still growing has its size once its end is read.
  index.nFileSize = in.IsComplete() ? in.Size() : 0;
  int64_t offset = 0;
  CheckTiVoHeader(in, &offset);
  index.nDataOffset = offset;
  in.Seek(offset);
  index.nPayloadCount = 0;
  index.nPrefixState = 0;
  index.nPacket = -1;
  // With -100 no real offset or position can be exactly 3 behind it, so the first start code is
  // not taken for the successor of a false one.
  index.nLastCodeOffset = -100;
  index.nLastCodeRecord = -1;
  index.nPrevPos = -100;
  index.nPrevRecord = -1;
  index.nFinished = index.nPacksFinished = index.nLengthsDone = index.nPackCursor = 0;
  index.nPacksFreed = index.nCodesFreed = 0;
  index.bEnded = false;
}

namespace {

// The length of the MPEG-1 packet header that begins at nAt (after the packet length): -1 when it is none,
// -2 when the file ends inside it. Leaves the file anywhere.
int Mpeg1PesHeaderLength(CMpegInput& in, int64_t nAt, int64_t nPacketEnd) {
  if (!in.Seek(nAt)) return -2;
  // Counts header bytes passed. For FF FF 60 2E 21 and four more bytes: 2 of stuffing, 2 for the
  // buffer field, then 5 for a PTS, so 9. A header that runs past the packet's end is refused.
  int n = 0;
  int b = in.Get();
  while (b == 0xFF && n < 16) {
    b = in.Get();
    ++n;
  }
  if (b >= 0 && (b & 0xC0) == 0x40) {
    if (in.Get() < 0) return -2;
    b = in.Get();
    n += 2;
  }
  if (b < 0) return -2;
  int nTimes;
  if ((b & 0xF0) == 0x20) nTimes = 5;
  else if ((b & 0xF0) == 0x30) nTimes = 10;
  else if (b == 0x0F) nTimes = 1;
  else return -1;
  n += nTimes;
  return nAt + n <= nPacketEnd ? n : -1;
}

}  // namespace

// One step of the index: a single start code, with its whole packet if it opens one; each path
// leaves the loop on its first round. Returns 1 while there is more, 0 at the end, and a negative
// value on failure: -1 for a false start code without a record, -3 when memory runs out, -4 for an
// unreadable packet header.
int CMpegFile::ReadStreamIndex(MpegStreamIndex& index) {
  if (index.bEnded) return 0;
  CMpegInput& in = *index.pInput;
  int result = 1;
  bool bEnd = false;
  try {
    for (;;) {
      const int code = FindStartCode(in);
      if (code < 0) {
        bEnd = true;
        break;
      }
      const int64_t p = in.Tell() - 4;
      // The same take-over as in ScanPayloadByte(), for video that is not in packets: the code 3
      // bytes on shares its first zero with the previous code byte, so it replaces that record.
      if (p == index.nPrevPos + 3 && code <= 0xB8) {
        if (index.nPrevRecord < 0) {
          result = -1;
          break;
        }
        index.codes[static_cast<size_t>(index.nPrevRecord)].nStartCode = static_cast<uint8_t>(code);
        index.codes[static_cast<size_t>(index.nPrevRecord)].nPos = p;
        index.nPrevPos = p;
        if (code == 0) in.Seek(p + 3);
        break;
      }
      index.nPrevPos = p;
      if (code >= 0xB9) {
        index.nPrevRecord = -1;
        MpegPackRecord r;
        r.nStartCode = static_cast<uint8_t>(code);
        r.nPos = p;
        if (code == 0xB9) {
          // Makes nLength + 6 come to the code's real 4 bytes. What follows this code is not read.
          r.nLength = -2;
          index.packs.push_back(r);
          bEnd = true;
          break;
        }
        uint8_t h[10];
        if (code == 0xBA) {
          if (!ReadN(in, h, 10)) {
            // The marker bits tell an MPEG-2 pack header, 14 bytes plus up to 7 of stuffing, from
            // an MPEG-1 one of 12. Less the 6 bytes left out of nLength that is 8 plus stuffing,
            // or 6.
            bEnd = true;
          } else if ((h[0] & 0xC4) == 0x44 && (h[2] & 0x04) && (h[4] & 0x04) && (h[5] & 0x01) &&
                     (h[8] & 0x03) == 0x03) {
            r.nLength = 8 + (h[9] & 0x07);
          } else {
            r.nLength = 6;
          }
          index.packs.push_back(r);
          if (bEnd) break;
          in.Seek(p + 6 + r.nLength);
          break;
        }
        if (!ReadN(in, h, 2)) {
          bEnd = true;
          break;
        }
        r.nLength = (h[0] << 8) | h[1];
        index.packs.push_back(r);
        // Numbered over the whole stream, including packs already freed, so that ScanPayloadByte()
        // still sees a new packet as new after FreeRecords() has shortened the list.
        const int64_t packetNo = index.nPacksFreed + static_cast<int64_t>(index.packs.size()) - 1;
        const int64_t packetEnd = p + 6 + r.nLength;
        // Only the payload of stream 0xE0 is searched; other packets are kept as pack records and
        // jumped over, so bytes in them that look like start codes are not recorded.
        if (code == 0xE0) {
          uint8_t x[3];
          if (!ReadN(in, x, 3)) {
            bEnd = true;
            break;
          }
          // The third byte gives the length of the optional header fields: with x[2] = 5 the
          // payload starts 14 bytes after the packet's start code. The top bits 10 in the first
          // byte mark this MPEG-2 form.
          int64_t payload = p + 9 + x[2];
          if ((x[0] & 0xC0) != 0x80) {
            // An MPEG-1 packet header: stuffing, the STD buffer field, then PTS, PTS and DTS, or 0x0F.
            const int nHeader = Mpeg1PesHeaderLength(in, p + 6, packetEnd);
            if (nHeader == -2) {
              bEnd = true;
              break;
            }
            if (nHeader < 0) {
              result = -4;
              break;
            }
            payload = p + 6 + nHeader;
          }
          if (payload >= packetEnd) {
            // An empty video packet is passed over.
            in.Seek(packetEnd);
            break;
          }
          in.Seek(payload);
          for (int64_t pos = payload; pos < packetEnd;) {
            // Outside a start code prefix, bytes up to the next 0x00 only count.
            if (index.nPrefixState == 0 && index.nPacket == packetNo && index.nPacketBytes >= 4) {
              size_t n = 0;
              const uint8_t* q = in.Buffered(&n);
              n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), packetEnd - pos));
              const void* zero = n > 0 ? std::memchr(q, 0, n) : nullptr;
              const size_t skip = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - q) : n;
              if (skip > 0) {
                in.Skip(skip);
                index.nPayloadCount += static_cast<int64_t>(skip);
                index.nPacketBytes += static_cast<int64_t>(skip);
                pos += static_cast<int64_t>(skip);
                continue;
              }
            }
            const int b = in.Get();
            if (b < 0) {
              bEnd = true;
              break;
            }
            ScanPayloadByte(index, static_cast<uint8_t>(b), packetNo, pos);
            ++pos;
          }
          // For a payload of fewer than 4 bytes; in longer ones the question is already settled
          // and this does nothing.
          if (index.nPacketBytes > 0) CheckContinuation(index);
          index.nPrevPos = -100;
          break;
        }
        in.Seek(packetEnd);
        break;
      }
      AddCode(index, static_cast<uint8_t>(code), 0, p);
      index.nPrevRecord = static_cast<int32_t>(index.codes.size()) - 1;
      // Steps back to the code byte so that its zero can open the next prefix; otherwise the 0xB3
      // in 00 00 01 00 00 01 B3 would be missed.
      if (code == 0) in.Seek(p + 3);
      break;
    }
    if (result < 0) return result;
    if (bEnd) {
      // Set before FinishRecords(), which with bEnded and the final size closes the last records
      // against the end of the file.
      index.bEnded = true;
      index.nFileSize = in.Size();
      result = 0;
    }
    FinishRecords(index);
  } catch (const std::bad_alloc&) {
    return -3;
  }
  return result;
}

// Drops records from the front, at most those finished, and returns how many packs really went.
// Record numbers held by the caller shift down by the codes freed, which the caller has to work
// out, for example from nCodesFreed.
size_t CMpegFile::FreeRecords(MpegStreamIndex& index, size_t nCodes, size_t nPacks) {
  nCodes = std::min(nCodes, index.nFinished);
  // Packs after the last record with its length may still end one.
  nPacks = std::min({nPacks, index.nPacksFinished, index.nPackCursor});
  if (nCodes > 0) {
    index.codes.erase(index.codes.begin(), index.codes.begin() + static_cast<std::ptrdiff_t>(nCodes));
    index.nFinished -= nCodes;
    index.nLengthsDone -= nCodes;
    index.nCodesFreed += static_cast<int64_t>(nCodes);
    const int32_t shift = static_cast<int32_t>(nCodes);
    // Stored record numbers move with the list: after freeing 10, record 12 becomes 2, and record
    // 7 becomes -1 as it is gone. The GOP analysis is full of such numbers and is discarded
    // instead.
    index.nPrevRecord = index.nPrevRecord >= shift ? index.nPrevRecord - shift : -1;
    index.nLastCodeRecord = index.nLastCodeRecord >= shift ? index.nLastCodeRecord - shift : -1;
    for (UserDataInsertion& e : index.insertions) e.nRecord = e.nRecord >= shift ? e.nRecord - shift : -1;
    index.gop = GopAnalysis{};
  }
  if (nPacks > 0) {
    index.packs.erase(index.packs.begin(), index.packs.begin() + static_cast<std::ptrdiff_t>(nPacks));
    index.nPacksFinished -= nPacks;
    index.nPackCursor = index.nPackCursor >= nPacks ? index.nPackCursor - nPacks : 0;
    index.nPacksFreed += static_cast<int64_t>(nPacks);
  }
  return nPacks;
}

int32_t CMpegFile::ReadToNextGop(MpegStreamIndex& index, size_t nFrom, int* pError) {
  *pError = 0;
  // Looks only at finished records, so the records before the GOP returned have their lengths and
  // header facts. -1 with *pError at 0 means the stream ended without another GOP.
  size_t j = nFrom + 1;
  for (;;) {
    for (; j < index.nFinished; ++j)
      if (index.codes[j].nStartCode == 0xB8 && !index.codes[j].IsContinuation()) return static_cast<int32_t>(j);
    if (index.bEnded) return -1;
    const int r = ReadStreamIndex(index);
    if (r < 0) {
      *pError = r;
      return -1;
    }
  }
}

int CMpegFile::BuildStreamIndex(MpegStreamIndex& index, IReporter* pReporter) {
  const bool bShow = !IsBatch(pReporter);
  if (bShow) {
    pReporter->EscapePressed();
    pReporter->BeginProgress(0, 100, 233);
  }
  StartStreamIndex(index);
  int result = 0;
  for (;;) {
    if (bShow) {
      // The size is 0 for a file still growing, which therefore shows no progress and is not
      // divided by.
      if (index.nFileSize > 0) pReporter->StepProgress(static_cast<int>(index.pInput->Tell() * 100 / index.nFileSize));
      if (pReporter->EscapeAbort("Abort scanning MPEG file ?")) {
        // Distinct from the failures of ReadStreamIndex(). The records read so far stay in the
        // index.
        result = -2;
        break;
      }
    }
    const int r = ReadStreamIndex(index);
    if (r <= 0) {
      result = r;
      break;
    }
  }
  if (bShow) pReporter->EndProgress();
  return result;
}

// Joins a record with its continuation pieces, leaving out the packet headers between them. A
// record of 10 bytes in one packet and 30 in the next, asked for 16, gives 10 + 6. TRUE only says
// that the record exists; a failed read can leave fewer bytes, so callers check the size.
bool CMpegFile::ReadRecordBytes(const MpegStreamIndex& index, int nRecord, std::vector<uint8_t>& out, size_t nMax) {
  out.clear();
  if (nRecord < 0 || static_cast<size_t>(nRecord) >= index.codes.size()) return false;
  if (index.codes[static_cast<size_t>(nRecord)].IsContinuation()) return false;
  for (size_t i = static_cast<size_t>(nRecord); i < index.codes.size(); ++i) {
    const MpegStartCodeRecord& r = index.codes[i];
    if (i > static_cast<size_t>(nRecord) && !r.IsContinuation()) break;
    const size_t want = static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(r.nLength, 0),
                                                              static_cast<int64_t>(nMax - out.size())));
    if (want == 0) {
      // Full, so stop; an empty piece is merely passed over, as the next may hold bytes.
      if (out.size() >= nMax) break;
      continue;
    }
    const size_t old = out.size();
    out.resize(old + want);
    const size_t got = index.pInput->ReadAt(r.nPos, out.data() + old, want);
    out.resize(old + got);
    if (got < want) break;
  }
  return true;
}

int64_t CMpegFile::GetRecordTotalLength(const MpegStreamIndex& index, int nRecord) {
  if (nRecord < 0 || static_cast<size_t>(nRecord) >= index.codes.size()) return 0;
  if (index.codes[static_cast<size_t>(nRecord)].IsContinuation()) return 0;
  int64_t total = std::max<int64_t>(index.codes[static_cast<size_t>(nRecord)].nLength, 0);
  for (size_t i = static_cast<size_t>(nRecord) + 1; i < index.codes.size() && index.codes[i].IsContinuation(); ++i)
    total += std::max<int64_t>(index.codes[i].nLength, 0);
  return total;
}

// p starts at the start code, n is the record's full length and nHeld the part in memory. Bytes
// outside either read as 0, so a short record fails the comparisons and nothing past the buffer is
// touched.
uint8_t CMpegFile::ClassifyUserData(const uint8_t* p, size_t nHeld, int64_t n) {
  auto at = [&](int64_t i) -> uint8_t { return i < n && static_cast<size_t>(i) < nHeld ? p[i] : 0; };
  if (n > 8 && at(4) == 'G' && at(5) == 'A' && at(6) == '9' && at(7) == '4' && at(8) == 0x03) return UserData_Atsc;
  if (n > 7 && at(4) == 'C' && at(5) == 'C' && at(6) == 0x01 && at(7) == 0xF8) return UserData_Dvd;
  if (n >= 6 && at(4) == 0x02 && at(5) == 0x09) return UserData_CCube;
  if (n == 24 && at(4) == 0 && at(5) == 0 && at(6) == 0 && at(7) == 0 && at(8) == 0)
    return at(20) == 0xFF && at(21) == 0xFF && at(22) == 0xFF && at(23) == 0xFF ? UserData_CCubeZero : UserData_None;
  if ((n == 24 && at(4) != 0) || (n >= 7 && n != 24)) {
    if (at(4) == 0x03 && (at(5) & 0x7F) == 0x01 && (at(6) & 0xF8) != 0) return UserData_Scte20;
  }
  return UserData_Unknown;
}

// shrink_to_fit after clear hands the memory back. The counters keep their values, so
// StartStreamIndex() must run before the index is filled again.
void CMpegFile::FreeStreamIndex(MpegStreamIndex& index) {
  index.packs.clear();
  index.packs.shrink_to_fit();
  index.codes.clear();
  index.codes.shrink_to_fit();
  index.insertions.clear();
  index.insertions.shrink_to_fit();
  index.gop = GopAnalysis{};
}

// --- GOP analysis --------------------------------------------------------------------------------------------

namespace {

// The record after r that is not a continuation piece, or -1.
int32_t NextRecord(const MpegStreamIndex& index, int32_t r) {
  for (size_t i = static_cast<size_t>(r) + 1; i < index.codes.size(); ++i)
    if (!index.codes[i].IsContinuation()) return static_cast<int32_t>(i);
  return -1;
}

// A new picture, GOP header, sequence header or sequence end: what follows no longer belongs to
// the picture being looked at.
bool EndsPictureWindow(uint8_t code) { return code == 0x00 || code == 0xB8 || code == 0xB3 || code == 0xB7; }

}  // namespace

// Collects the pictures of one GOP from records already in the index, so the index should reach
// the next GOP header first, as ReadToNextGop() arranges. Returns the number of pictures, 0 for a
// GOP without any, and -1 when the record is not a complete GOP header.
int CMpegFile::AnalyzeGop(MpegStreamIndex& index, int nGopRecord) {
  GopAnalysis& g = index.gop;
  g = GopAnalysis{};
  if (nGopRecord < 0 || static_cast<size_t>(nGopRecord) >= index.codes.size()) return -1;
  if (index.codes[static_cast<size_t>(nGopRecord)].nStartCode != 0xB8) return -1;
  std::vector<uint8_t> bytes;
  if (!ReadRecordBytes(index, nGopRecord, bytes, 16) || bytes.size() < 8) return -1;

  // The pictures up to the next GOP header.
  std::vector<int32_t> pics;
  for (int32_t r = NextRecord(index, nGopRecord); r >= 0; r = NextRecord(index, r)) {
    const uint8_t code = index.codes[static_cast<size_t>(r)].nStartCode;
    if (code == 0xB8) {
      g.nNextGop = r;
      break;
    }
    if (code == 0x00) {
      if (static_cast<int>(pics.size()) >= GopAnalysis::kMaxPictures) break;
      pics.push_back(r);
    }
  }
  g.nPictures = static_cast<int>(pics.size());
  g.pictures.resize(pics.size());
  if (pics.empty()) return 0;

  // GOP-level user data: among the four records after the GOP header, before the first picture.
  {
    int32_t r = nGopRecord;
    for (int k = 0; k < 4; ++k) {
      r = NextRecord(index, r);
      if (r < 0 || r >= pics[0]) break;
      if (index.codes[static_cast<size_t>(r)].nStartCode == 0xB2) {
        g.nGopUserData = r;
        g.nGopUserDataKind = index.codes[static_cast<size_t>(r)].nUserDataKind;
        break;
      }
    }
    // Existing user data marks the place for new data; without it, the first picture does.
    g.nGopInsertion = g.nGopUserData >= 0 ? g.nGopUserData : pics[0];
  }

  for (size_t n = 0; n < pics.size(); ++n) {
    GopPicture& pic = g.pictures[n];
    pic.nRecord = pics[n];
    bool bInsertable = false;
    if (ReadRecordBytes(index, pics[n], bytes, 16) && bytes.size() >= 8) {
      pic.nTemporalRef = static_cast<uint16_t>((bytes[4] << 2) | (bytes[5] >> 6));
      pic.nCodingType = static_cast<uint16_t>((bytes[5] >> 3) & 7);
      bInsertable = pic.nCodingType >= 1 && pic.nCodingType <= 4;
    }
    // The picture coding extension among the next four records.
    int32_t ext = -1;
    int32_t r = pics[n];
    for (int k = 0; k < 4; ++k) {
      r = NextRecord(index, r);
      if (r < 0) break;
      const MpegStartCodeRecord& c = index.codes[static_cast<size_t>(r)];
      if (EndsPictureWindow(c.nStartCode)) break;
      if (c.nStartCode == 0xB5 && c.nExtensionId == 8) {
        ext = r;
        break;
      }
    }
    // Without the extension the picture keeps its default timing fields and gets no insertion
    // point, but still takes part in the display order.
    if (ext < 0) continue;
    if (!ReadRecordBytes(index, ext, bytes, 16) || bytes.size() < 9) continue;
    // Byte 6 ends with the picture structure; byte 7 has top field first in bit 7 and repeat first
    // field in bit 1, so 0x82 sets both.
    pic.nPictureStructure = bytes[6] & 0x03;
    pic.nTopFieldFirst = bytes[7] >> 7;
    pic.nRepeatFirstField = (bytes[7] >> 1) & 1;
    pic.nProgressiveFrame = bytes[8] >> 7;
    // User data among the five records after the extension, a second one up to the sixth.
    r = ext;
    int32_t firstSlice = -1;
    // The windows differ: the first user data counts up to the fifth record, a second one up to
    // the sixth, and the first slice, 0x01, only up to the fourth.
    for (int k = 1; k <= 6; ++k) {
      r = NextRecord(index, r);
      if (r < 0) break;
      const MpegStartCodeRecord& c = index.codes[static_cast<size_t>(r)];
      if (EndsPictureWindow(c.nStartCode)) break;
      if (c.nStartCode == 0xB2) {
        if (pic.nUserData1 < 0 && k <= 5) {
          pic.nUserData1 = r;
          pic.nKind1 = c.nUserDataKind;
        } else if (pic.nUserData1 >= 0 && pic.nUserData2 < 0) {
          pic.nUserData2 = r;
          pic.nKind2 = c.nUserDataKind;
        }
      } else if (c.nStartCode == 0x01 && firstSlice < 0 && k <= 4) {
        firstSlice = r;
      }
    }
    if (!bInsertable) continue;
    if (pic.nUserData1 >= 0) {
      pic.nInsertion = pic.nUserData1;
      pic.nInsertion2 = pic.nUserData2;
    } else {
      // With no user data to mark the place it is the first slice, or -1 when that was not within
      // the window.
      pic.nInsertion = firstSlice;
    }
  }

  // Display order: the dense rank of the temporal references of the I, P and B pictures.
  std::vector<uint16_t> refs;
  for (const GopPicture& pic : g.pictures)
    if (pic.nCodingType >= 1 && pic.nCodingType <= 3) refs.push_back(pic.nTemporalRef);
  std::sort(refs.begin(), refs.end());
  // Removing duplicates gives both fields of a frame the same index and closes gaps: references 2,
  // 2, 0, 4 become 0, 2, 4 and the pictures get 1, 1, 0, 2.
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  for (GopPicture& pic : g.pictures) {
    if (pic.nCodingType < 1 || pic.nCodingType > 3) continue;
    pic.nDisplayIndex = static_cast<int16_t>(std::lower_bound(refs.begin(), refs.end(), pic.nTemporalRef) - refs.begin());
  }
  return g.nPictures;
}

void CMpegFile::UpdatePictureTiming(PictureTiming& t) { UpdateMpeg2PictureTiming(t); }

// --- user data -----------------------------------------------------------------------------------------------

void CMpegFile::GetUserDataPairs(const uint8_t* p, size_t n, int nTarget, std::vector<CaptionEntry>& out) {
  out.clear();
  if (nTarget == MpegTarget_CCubeLinear || nTarget == MpegTarget_CCubeTemporal) {
    // These targets hold a single pair, right after the two bytes that follow the start code.
    if (n >= 8) out.push_back(MakeEntry(0, 0, p[6], p[7]));
    return;
  }
  if (n <= 10 || p[4] != 'G' || p[5] != 'A' || p[6] != '9' || p[7] != '4') return;
  if (!(p[9] & 0x40)) return;
  const int count = p[9] & 0x1F;
  for (int i = 0; i < count && out.size() < 99; ++i) {
    // Triples start at byte 11, after the flags and count in byte 9 and one more byte.
    const size_t at = 11 + 3 * static_cast<size_t>(i);
    if (at + 3 > n) break;  // a cc_count past the end: the triples inside the record
    const uint8_t t0 = p[at], t1 = p[at + 1], t2 = p[at + 2];
    if (t0 < 0xF8) continue;
    const int type = t0 & 3;
    const bool valid = (t0 & 4) != 0;
    // Types 2 and 3 are kept even when not valid, with their whole marker byte, so the flag is not
    // lost; types 0 and 1 are kept only when valid. FC 94 2C gives a type 0 pair, FA 00 00 is kept
    // with its FA, and F8 80 80 is dropped.
    if (type >= 2) out.push_back(MakeEntry(0, t0, t1, t2));
    else if (valid) out.push_back(MakeEntry(static_cast<uint8_t>(type), static_cast<uint8_t>(type), t1, t2));
  }
}

void CMpegFile::GetDvdCaptionPairs(const uint8_t* p, size_t n, std::vector<CaptionEntry>& out) {
  out.clear();
  if (n < 9 || p[4] != 'C' || p[5] != 'C' || p[6] != 0x01 || p[7] != 0xF8) return;
  // The low 7 bits count triples from byte 9 on. Marker 0xFF gives an entry for field 0 and 0xFE
  // one for field 1; a triple with another marker is passed over but uses up one of the count.
  const int count = p[8] & 0x7F;
  for (int i = 0; i < count && out.size() < 100; ++i) {
    const size_t at = 9 + 3 * static_cast<size_t>(i);
    if (at + 3 > n) break;
    const uint8_t m = p[at];
    if (m == 0xFF) out.push_back(MakeEntry(0, 0, p[at + 1], p[at + 2]));
    else if (m == 0xFE) out.push_back(MakeEntry(1, 1, p[at + 1], p[at + 2]));
  }
}

// --- work files ----------------------------------------------------------------------------------------------

CMpegWorkFile::~CMpegWorkFile() {
  // Closes without reporting; only Close() tells whether everything was written.
  if (m_pFile) std::fclose(m_pFile);
}

bool CMpegWorkFile::Open(const std::string& strPath, std::string* pWhy) {
  m_strPath = strPath;
  m_pFile = std::fopen(strPath.c_str(), "wb");
  if (m_pFile) return true;
  if (pWhy) *pWhy = "cannot create " + strPath + ": " + std::strerror(errno);
  return false;
}

void CMpegWorkFile::Drain(CByteSink& sink) {
  std::string& bytes = sink.Bytes();
  // After the first failure nothing more is written, but the sink is still emptied, so its
  // producer can go on without memory piling up. The error surfaces in Close().
  if (m_pFile && m_nError == 0 && std::fwrite(bytes.data(), 1, bytes.size(), m_pFile) != bytes.size())
    m_nError = errno != 0 ? errno : EIO;
  bytes.clear();
}

bool CMpegWorkFile::Close(std::string* pWhy) {
  // fclose writes out what is still buffered, so a full disk may show only here. An earlier error
  // is kept as the cause, and clearing the pointer keeps the destructor from closing twice.
  if (m_pFile && std::fclose(m_pFile) != 0 && m_nError == 0) m_nError = errno != 0 ? errno : EIO;
  m_pFile = nullptr;
  if (m_nError == 0) return true;
  if (pWhy) *pWhy = "cannot write " + m_strPath + ": " + std::strerror(m_nError);
  return false;
}
