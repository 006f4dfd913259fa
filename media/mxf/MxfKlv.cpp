// The byte level of MXF files (see MxfKlv.h).
#include "media/mxf/MxfKlv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// Returns the number of bytes copied, so a read that crosses the end comes back short and one that
// starts at or past it gives 0. The negative test comes before the cast, which would otherwise
// turn a negative position into a huge one.
size_t CMxfMemoryInput::ReadAt(int64_t pos, void* out, size_t n) {
  if (n == 0 || pos < 0 || static_cast<uint64_t>(pos) >= m_n) return 0;
  const size_t k = std::min(n, m_n - static_cast<size_t>(pos));
  std::memcpy(out, m_p + pos, k);
  return k;
}

CMxfFileInput::~CMxfFileInput() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CMxfFileInput::Open(const std::string& strPath) {
  // Non-blocking, so a pipe is refused by the check below instead of waiting for a writer.
  m_fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (m_fd < 0) return false;
  struct stat st {};
  // Only a regular file has an st_size that can serve as the bound for later reads. On refusal
  // m_fd goes back to -1 so that the destructor does not close the descriptor a second time.
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(m_fd);
    m_fd = -1;
    return false;
  }
  m_nSize = st.st_size;
  m_buffer.resize(1 << 16);
  return true;
}

// Works through one window of the file held in m_buffer, and each pass serves what it can. With
// bytes 0 to 65535 buffered, a read of 100 at 65500 copies 36 from the window, refills it at 65536
// and copies the other 64. A result below n means end of file or a read error.
size_t CMxfFileInput::ReadAt(int64_t pos, void* out, size_t n) {
  if (n == 0 || m_fd < 0 || pos < 0 || pos >= m_nSize) return 0;
  auto* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    const int64_t at = pos + static_cast<int64_t>(done);
    if (at >= m_nBufferPos && at < m_nBufferPos + static_cast<int64_t>(m_nBufferCount)) {
      const size_t off = static_cast<size_t>(at - m_nBufferPos);
      const size_t k = std::min(n - done, m_nBufferCount - off);
      std::memcpy(dst + done, m_buffer.data() + off, k);
      done += k;
      continue;
    }
    if (n - done >= m_buffer.size()) {  // a large read goes straight to the caller
      // The window and its position stay as they were, so the buffered bytes remain valid for the
      // next small read.
      const ssize_t r = ::pread(m_fd, dst + done, n - done, at);
      if (r <= 0) break;
      done += static_cast<size_t>(r);
      continue;
    }
    const ssize_t r = ::pread(m_fd, m_buffer.data(), m_buffer.size(), at);
    if (r <= 0) break;
    // The window now starts exactly at the wanted byte and holds at least one, so the next pass is
    // sure to copy something and the loop cannot stall.
    m_nBufferPos = at;
    m_nBufferCount = static_cast<size_t>(r);
  }
  return done;
}

// A first byte below 0x80 is the length itself; otherwise its low seven bits count the length
// bytes that follow. 83 00 01 00 gives nLength 256 and nFieldBytes 4. kBerCut means that the bytes
// ran out, kBerBad that the form itself is not accepted.
int DecodeBer(const uint8_t* p, size_t avail, uint64_t& nLength, int& nFieldBytes) {
  nLength = 0;
  nFieldBytes = 0;
  if (avail < 1) return kBerCut;
  if ((p[0] & 0x80) == 0) {
    nLength = p[0];
    nFieldBytes = 1;
    return kBerOk;
  }
  const int n = p[0] & 0x7F;
  // 0x80 alone is BER's indefinite form, which has no length to skip by, and more than eight bytes
  // would not fit in nLength.
  if (n == 0 || n > 8) return kBerBad;
  if (avail < static_cast<size_t>(1 + n)) return kBerCut;
  nLength = ReadBigEndian(p + 1, n);
  nFieldBytes = 1 + n;
  return kBerOk;
}

// The field is four bytes in all, 0x83 and three of length, so nLength has to stay below
// 0x1000000; Serialize changes to the nine-byte form at that size.
void WriteBerLength4(uint32_t nLength, std::string& out) {
  out.push_back(static_cast<char>(0x83));
  WriteBigEndian(nLength, 3, out);
}

void WriteBerLength9(uint64_t nLength, std::string& out) {
  out.push_back(static_cast<char>(0x88));
  WriteBigEndian(nLength, 8, out);
}

// n may be at most 8, since further bytes would push the first ones out of the value; n of 0 gives
// 0.
uint64_t ReadBigEndian(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// Appends the most significant byte first: 0x1234 with n of 3 gives 00 12 34. A width outside 1 to
// 8 appends nothing.
void WriteBigEndian(uint64_t value, int n, std::string& out) {
  if (n < 1 || n > 8) return;
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Overwrites n bytes in place, which must already exist at p; AppendToBatchItem uses it to correct
// a length and a count without moving anything.
void PutBigEndian(uint64_t value, int n, uint8_t* p) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
}

// Bytes 14 and 15 are left out of the comparison, so a partition pack matches whatever its status
// byte says.
bool IsPartitionPackKey(const uint8_t* key, int nKind) {
  static const uint8_t kPrefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
  return std::memcmp(key, kPrefix, 13) == 0 && key[13] == nKind;
}

// Returns byte 14, the one byte in which the QUILLO_SET keys below differ: 0x14 for
// kTimecodeComponent. -1 means that the key is not of this family.
int LocalSetClass(const uint8_t* key) {
  static const uint8_t kPrefix[14] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                      0x0D, 0x01, 0x01, 0x01, 0x01, 0x01};
  if (std::memcmp(key, kPrefix, 14) != 0 || key[15] != 0x00) return -1;
  return key[14];
}

// Byte 7, the version of the key, is not compared. The result is 0x15 to 0x18 or 0 for everything
// else; the import counts a frame on 0x15 and takes any nonzero result as the start of essence.
int EssenceItemType(const uint8_t* key) {
  if (!IsSmpteKey(key) || key[4] != 0x01 || key[5] != 0x02 || key[6] != 0x01 || key[8] != 0x0D ||
      key[9] != 0x01 || key[10] != 0x03 || key[11] != 0x01)
    return 0;
  return key[12] >= 0x15 && key[12] <= 0x18 ? key[12] : 0;
}

std::string KeyHex(const uint8_t* key) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    s.push_back(kHex[key[i] >> 4]);
    s.push_back(kHex[key[i] & 15]);
  }
  return s;
}

namespace MxfKeys {
#define QUILLO_SET(c) {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, c, 0x00}
const MxfUl kPreface = QUILLO_SET(0x2F), kIdentification = QUILLO_SET(0x30), kMaterialPackage = QUILLO_SET(0x36),
            kSourcePackage = QUILLO_SET(0x37), kTimelineTrack = QUILLO_SET(0x3B), kSequence = QUILLO_SET(0x0F),
            kSourceClip = QUILLO_SET(0x11), kTimecodeComponent = QUILLO_SET(0x14),
            kEssenceContainerData = QUILLO_SET(0x23), kAvidLocalSet = QUILLO_SET(0x2E),
            kAncDataDescriptor = QUILLO_SET(0x5C);
#undef QUILLO_SET
const MxfUl kIndexTableSegment = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                  0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
const MxfUl kRandomIndexPack = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                0x0D, 0x01, 0x02, 0x01, 0x01, 0x11, 0x01, 0x00};
const MxfUl kPrimerPack = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                           0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};
const MxfUl kSystemMetadataPack = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                   0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00};
// The two fill keys differ only in the version at byte 7; WriteFillItem writes this one.
const MxfUl kFillV1 = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
const MxfUl kFillV2 = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
const MxfUl kKind14Key = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};
const MxfUl kAncElement = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
const MxfUl kSoundDataDef = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00};
const MxfUl kDataDataDef = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0x03, 0x00, 0x00, 0x00};
// This label and the next differ only in byte 7, and the import tests a partition's single label
// against both.
const MxfUl kLabel436m = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x09, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0E, 0x00, 0x00};
const MxfUl kLabel436mV7 = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x07, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x0E, 0x00, 0x00};
const MxfUl kLabelBwfFrame = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x01, 0x00};
const MxfUl kLabelAes3Frame = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x03, 0x00};
const MxfUl kLabelMpegEsFrame = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x60, 0x01};
const MxfUl kLabelAvcFrame = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01};
const MxfUl kLabelAvcFrame2 = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x61, 0x01};
const MxfUl kLabelMultiple = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00};
}  // namespace MxfKeys

const char* CMxfWalker::ErrorName(ErrorKind e) {
  switch (e) {
    case ErrBer: return "ber";
    case ErrPastEnd: return "past-end";
    case ErrCutKey: return "cut";
    case ErrRead: return "read";
    default: return "none";
  }
}

// Reads only the key and length of a packet; the value is left for ReadValue. After Klv or BadKey
// the position has moved on, so the caller may continue. After Error it has not, and another call
// would meet the same packet again, so the caller has to stop.
CMxfWalker::Step CMxfWalker::Next(KlvHeader& h) {
  const int64_t size = m_in.Size();
  h = KlvHeader{};
  h.nPos = m_nNext;
  if (m_nNext >= size) return End;
  // 16 key bytes plus the longest accepted length field, 1 + 8 bytes, so one read covers any
  // header.
  uint8_t head[25];
  const size_t got = m_in.ReadAt(m_nNext, head, sizeof head);
  if (got < 16) return End;  // fewer than 16 bytes: no further key
  std::memcpy(h.key, head, 16);
  if (!IsSmpteKey(h.key)) {
    ++m_nStructureErrors;
    // Resume at the next 06 0E 2B 34 after the bad key.
    int64_t at = m_nNext + 1;
    uint8_t buf[4096];
    for (;;) {
      const size_t n = m_in.ReadAt(at, buf, sizeof buf);
      if (n < 4) {
        // No further key can follow, so the walk is placed at the end: this call still reports
        // BadKey and the next one End.
        m_nNext = size;
        break;
      }
      const uint8_t* hit = nullptr;
      for (size_t i = 0; i + 4 <= n; ++i)
        if (buf[i] == 0x06 && buf[i + 1] == 0x0E && buf[i + 2] == 0x2B && buf[i + 3] == 0x34) {
          hit = buf + i;
          break;
        }
      if (hit) {
        m_nNext = at + (hit - buf);
        break;
      }
      // Steps back three bytes so that a pattern split between two blocks is found: after a full
      // block of 4096 the next starts 4093 further on. At the end of the file this leaves three
      // bytes, which ends the search above.
      at += static_cast<int64_t>(n) - 3;
    }
    return BadKey;
  }
  const int ber = DecodeBer(head + 16, got - 16, h.nLength, h.nBerBytes);
  if (ber == kBerBad) {
    m_error = ErrBer;
    return Error;
  }
  if (ber == kBerCut) {
    m_error = ErrCutKey;
    return Error;
  }
  // The length is compared with the room left rather than added to the position, because a length
  // near 2^64 would wrap and pass. The length field was read in full, so the room is not negative.
  if (h.nLength > static_cast<uint64_t>(size - h.ValueStart())) {
    m_error = ErrPastEnd;
    return Error;
  }
  m_nNext = h.End();
  return Klv;
}

bool ReadValue(IMxfInput& in, const KlvHeader& h, std::vector<uint8_t>& value, size_t nMax) {
  // The limit is checked before the resize, so a huge length stated in the file cannot cause a
  // huge allocation.
  if (h.nLength > nMax) return false;
  value.resize(static_cast<size_t>(h.nLength));
  return in.ReadAt(h.ValueStart(), value.data(), value.size()) == value.size();
}

bool PartitionPack::HasLabel(const uint8_t* ul) const {
  for (const auto& l : labels)
    if (UlEqual(l.data(), ul)) return true;
  return false;
}

// Fields sit at fixed offsets, followed by a batch of 16-byte labels. When only the label batch is
// unusable the result is false, yet the fields before it are already filled in.
bool ParsePartitionPack(const uint8_t* p, size_t n, int nKind, PartitionPack& out) {
  out = PartitionPack{};
  out.nKind = nKind;
  // 80 bytes of fixed fields and the 8-byte batch header (count and element size).
  if (n < 88) return false;
  out.nMajor = static_cast<uint16_t>(ReadBigEndian(p, 2));
  out.nMinor = static_cast<uint16_t>(ReadBigEndian(p + 2, 2));
  out.nKag = static_cast<uint32_t>(ReadBigEndian(p + 4, 4));
  out.nThisPartition = ReadBigEndian(p + 8, 8);
  out.nPreviousPartition = ReadBigEndian(p + 16, 8);
  out.nFooterPartition = ReadBigEndian(p + 24, 8);
  out.nHeaderByteCount = ReadBigEndian(p + 32, 8);
  out.nIndexByteCount = ReadBigEndian(p + 40, 8);
  out.nIndexSid = static_cast<uint32_t>(ReadBigEndian(p + 48, 4));
  out.nBodyOffset = ReadBigEndian(p + 52, 8);
  out.nBodySid = static_cast<uint32_t>(ReadBigEndian(p + 60, 4));
  std::memcpy(out.operationalPattern, p + 64, 16);
  const uint64_t count = ReadBigEndian(p + 80, 4);
  const uint64_t size = ReadBigEndian(p + 84, 4);
  if (count == 0) return true;
  // The count must fit the bytes present before labels is sized by it: a value of 120 bytes has
  // room for (120 - 88) / 16 = 2. An empty batch was accepted above whatever element size it
  // states.
  if (size != 16 || count > (n - 88) / 16) return false;
  out.labels.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < out.labels.size(); ++i) std::memcpy(out.labels[i].data(), p + 88 + 16 * i, 16);
  return true;
}

// Gives the value length that makes a fill item at nPos end on a multiple of the KAG; the 20 is
// its key and four-byte length field. With a KAG of 512 and nPos 1000 the value starts at 1020 and
// needs 4 bytes to reach 1024.
uint64_t FillLengthFor(uint32_t nKag, int64_t nPos) {
  const uint64_t kag = nKag == 0 ? 1 : nKag;
  const uint64_t p = static_cast<uint64_t>(nPos) + 20;
  const uint64_t end = (p + kag - 1) / kag * kag;
  const uint64_t len = end - p;
  // A value that would start on the grid gets a whole grid step instead of none: at nPos 1004 it
  // starts at 1024 and is 512 long. A fill item therefore has at least one value byte.
  return len == 0 ? kag : len;
}

// nPos must be the file position at which these bytes will land, and the length field must stay
// four bytes wide, since FillLengthFor counted on it.
void WriteFillItem(uint32_t nKag, int64_t nPos, std::string& out) {
  const uint64_t len = FillLengthFor(nKag, nPos);
  out.append(reinterpret_cast<const char*>(MxfKeys::kFillV1), 16);
  WriteBerLength4(static_cast<uint32_t>(len), out);
  out.append(static_cast<size_t>(len), '\0');
}

bool ReadKlvRecord(IMxfInput& in, const KlvHeader& h, KlvRecord& rec) {
  rec = KlvRecord{};
  std::memcpy(rec.key, h.key, 16);
  rec.nBerBytes = h.nBerBytes;
  if (!ReadValue(in, h, rec.value, 200000)) return false;
  rec.nLength = h.nLength;
  // An empty value counts as all zero too.
  rec.bAllZero = std::all_of(rec.value.begin(), rec.value.end(), [](uint8_t b) { return b == 0; });
  return true;
}

// An all-zero record is written from nLength alone, any other from the actual size of value, so an
// edited value gets its new length. Any nForm but 4 gives the nine-byte length field.
void WriteKlvRecord(const KlvRecord& rec, int nForm, std::string& out) {
  out.append(reinterpret_cast<const char*>(rec.key), 16);
  const uint64_t len = rec.bAllZero ? rec.nLength : rec.value.size();
  if (nForm == 4)
    WriteBerLength4(static_cast<uint32_t>(len), out);
  else
    WriteBerLength9(len, out);
  if (rec.bAllZero)
    out.append(static_cast<size_t>(len), '\0');
  else
    out.append(reinterpret_cast<const char*>(rec.value.data()), rec.value.size());
}

// Records where each item's tag, value and length lie, as offsets into rec.value. An item 3C 06 00
// 08 at offset 0 has header 0, value 4 and length 8, and the next begins at 12. True means that
// the items fill the value exactly.
bool IndexLocalSet(const KlvRecord& rec, LocalSetIndex& index) {
  index = LocalSetIndex{};
  // Zero bytes would otherwise read as a row of items with tag 0 and length 0; such a record has
  // no items.
  if (rec.bAllZero) return true;
  const uint8_t* p = rec.value.data();
  const size_t n = rec.value.size();
  size_t at = 0;
  while (at + 4 <= n) {
    const size_t len = static_cast<size_t>(p[at + 2] << 8 | p[at + 3]);
    if (len > n - at - 4) return false;
    if (index.nItems == LocalSetIndex::kMaxItems) return false;
    index.header[index.nItems] = at;
    index.value[index.nItems] = at + 4;
    index.length[index.nItems] = static_cast<uint16_t>(len);
    ++index.nItems;
    at += 4 + len;
  }
  // One to three bytes left over are too few for an item header and make the set invalid.
  return at == n;
}

// Returns the first match as an index into the LocalSetIndex, or -1. The index must come from this
// record in its present state, because its offsets are applied to rec.value unchecked.
int FindLocalItem(const KlvRecord& rec, const LocalSetIndex& index, uint16_t tag, bool bMatchLength,
                  uint16_t length) {
  for (int i = 0; i < index.nItems; ++i) {
    const uint8_t* h = rec.value.data() + index.header[i];
    if ((h[0] << 8 | h[1]) != tag) continue;
    if (bMatchLength && index.length[i] != length) continue;
    return i;
  }
  return -1;
}

// Adds one element to a batch, which is a 4-byte count, a 4-byte element size and the elements.
// Two 16-byte labels make an item of 40 bytes; adding one gives 56 and a count of 3. After success
// the index is out of date, so IndexLocalSet has to run again before further use.
bool AppendToBatchItem(KlvRecord& rec, const LocalSetIndex& index, int item, const uint8_t* p, size_t n) {
  if (item < 0 || item >= index.nItems) return false;
  const size_t len = index.length[item];
  // The item needs a full batch header, and its new length must still fit the two-byte length
  // field.
  if (len < 8 || len + n > 0xFFFF) return false;
  const size_t v = index.value[item];
  uint8_t* batch = rec.value.data() + v;
  const uint64_t count = ReadBigEndian(batch, 4);
  const uint64_t elem = ReadBigEndian(batch + 4, 4);
  // The new element must have the size the batch states, even for an empty batch, and count and
  // size must account for the whole item.
  if (elem != n || count * elem + 8 != len) return false;
  // The new value is built apart from the record, so all the refusals above leave the record
  // unchanged.
  std::vector<uint8_t> out(rec.value.begin(), rec.value.begin() + static_cast<std::ptrdiff_t>(v + len));
  PutBigEndian(len + n, 2, out.data() + index.header[item] + 2);
  PutBigEndian(count + 1, 4, out.data() + v);
  out.insert(out.end(), p, p + n);
  out.insert(out.end(), rec.value.begin() + static_cast<std::ptrdiff_t>(v + len), rec.value.end());
  rec.value = std::move(out);
  rec.nLength = rec.value.size();
  return true;
}

KlvPacket::KlvPacket() { std::memcpy(key, MxfKeys::kIdentification, 16); }

void KlvPacket::AddItem(uint16_t tag, const uint8_t* p, size_t n) {
  // Byte 5 of 0x53 marks a local set with two-byte tags and two-byte lengths, the only layout
  // written here. For another key or an oversized value the item is dropped without notice.
  if (key[5] != 0x53 || n > 0xFFFF) return;
  value.push_back(static_cast<uint8_t>(tag >> 8));
  value.push_back(static_cast<uint8_t>(tag));
  value.push_back(static_cast<uint8_t>(n >> 8));
  value.push_back(static_cast<uint8_t>(n));
  value.insert(value.end(), p, p + n);
}

// Writes each UTF-16 unit high byte first, with no terminator. More than 32767 units exceed the
// item limit, and AddItem then drops the text.
void KlvPacket::AddUtf16(uint16_t tag, std::u16string_view text) {
  std::vector<uint8_t> b;
  for (char16_t c : text) {
    b.push_back(static_cast<uint8_t>(c >> 8));
    b.push_back(static_cast<uint8_t>(c));
  }
  AddItem(tag, b.data(), b.size());
}

// The last byte counts in steps of 4 ms, which lets 0 to 999 fit: 999 is stored as 249. The year
// takes two bytes, so 2024 becomes 07 E8.
void KlvPacket::AddTimestamp(int year, int month, int day, int hour, int minute, int second, int ms) {
  const uint8_t t[8] = {static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(year), static_cast<uint8_t>(month),
                        static_cast<uint8_t>(day),       static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                        static_cast<uint8_t>(second),    static_cast<uint8_t>(ms / 4)};
  AddItem(0x3C06, t, 8);
}

// Appends the bare two bytes with no tag or length, and whatever the key is, unlike AddItem.
void KlvPacket::AddUInt16(uint16_t v) {
  value.push_back(static_cast<uint8_t>(v >> 8));
  value.push_back(static_cast<uint8_t>(v));
}

std::string KlvPacket::Serialize() const {
  std::string out(reinterpret_cast<const char*>(key), 16);
  // Three length bytes reach up to 0xFFFFFF; from 0x1000000 on the nine-byte field is needed,
  // making the header 25 bytes instead of 20.
  if (value.size() < 0x1000000)
    WriteBerLength4(static_cast<uint32_t>(value.size()), out);
  else
    WriteBerLength9(value.size(), out);
  out.append(reinterpret_cast<const char*>(value.data()), value.size());
  return out;
}
