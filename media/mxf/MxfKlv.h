// The byte level of MXF files: positioned input, BER lengths, the keys the program knows, the KLV walker,
// partition packs, local sets, fill items, whole KLVs held in memory and new local sets being built.
// All numbers in the file are big-endian; every position and length is 64-bit. The walker keeps explicit
// positions (a KLV ends at its value start plus its length) and checks every length against the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Positioned reads over a file or bytes in memory.
class IMxfInput {
public:
  virtual ~IMxfInput() = default;
  virtual int64_t Size() const = 0;
  // Reads up to n bytes at pos; returns the number read (fewer only at the end or on a read error).
  virtual size_t ReadAt(int64_t pos, void* out, size_t n) = 0;
};

// Bytes in memory (tests, fuzzing).
class CMxfMemoryInput final : public IMxfInput {
public:
  CMxfMemoryInput(const void* p, size_t n) : m_p(static_cast<const uint8_t*>(p)), m_n(n) {}
  explicit CMxfMemoryInput(std::string_view bytes) : CMxfMemoryInput(bytes.data(), bytes.size()) {}
  int64_t Size() const override { return static_cast<int64_t>(m_n); }
  size_t ReadAt(int64_t pos, void* out, size_t n) override;

private:
  const uint8_t* m_p;
  size_t m_n;
};

// A file read through a read-ahead buffer (the walker's reads are small and mostly forward).
class CMxfFileInput final : public IMxfInput {
public:
  CMxfFileInput() = default;
  ~CMxfFileInput() override;
  CMxfFileInput(const CMxfFileInput&) = delete;
  CMxfFileInput& operator=(const CMxfFileInput&) = delete;
  bool Open(const std::string& strPath);
  int64_t Size() const override { return m_nSize; }
  size_t ReadAt(int64_t pos, void* out, size_t n) override;

private:
  int m_fd = -1;
  int64_t m_nSize = 0;
  std::vector<uint8_t> m_buffer;
  int64_t m_nBufferPos = 0;
  size_t m_nBufferCount = 0;
};

// BER lengths (SMPTE 336M): 0x00-0x7F is the length; 0x80 + N (N 1 to 8) is followed by N big-endian bytes.
enum BerResult : int {
  kBerOk = 0,
  kBerCut = 1,  // the bytes end inside the length
  kBerBad = 2,  // 0x80 (indefinite) or more than 8 length bytes
};
// Decodes a BER length at p (avail bytes there): the length and the bytes the length field takes.
int DecodeBer(const uint8_t* p, size_t avail, uint64_t& nLength, int& nFieldBytes);
// The number of bytes following a long-form marker byte, 0 for a short form.
inline int BerLengthSize(uint8_t marker) { return (marker & 0x80) ? (marker & 0x7F) : 0; }
// 0x83 and three length bytes; 0x88 and eight length bytes. Writers never emit the short form.
void WriteBerLength4(uint32_t nLength, std::string& out);
void WriteBerLength9(uint64_t nLength, std::string& out);

uint64_t ReadBigEndian(const uint8_t* p, int n);
// Appends the low n bytes of the value, high byte first (n outside 1 to 8 appends nothing).
void WriteBigEndian(uint64_t value, int n, std::string& out);
// Overwrites n bytes at p with the low n bytes of the value.
void PutBigEndian(uint64_t value, int n, uint8_t* p);

using MxfUl = uint8_t[16];
inline bool UlEqual(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 16; ++i)
    if (a[i] != b[i]) return false;
  return true;
}
// TRUE when the key starts 06 0E 2B 34 (every SMPTE label does).
inline bool IsSmpteKey(const uint8_t* k) { return k[0] == 0x06 && k[1] == 0x0E && k[2] == 0x2B && k[3] == 0x34; }
// A partition pack key of kind 2 (header), 3 (body) or 4 (footer), any status.
bool IsPartitionPackKey(const uint8_t* key, int nKind);
// The class byte of a header-metadata local set key 06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.xx.00, else -1.
int LocalSetClass(const uint8_t* key);
// A generic-container essence element key (06.0E.2B.34.01.02.01.xx.0D.01.03.01 ...): its item type (byte 12:
// 0x15 picture, 0x16 sound, 0x17 data, 0x18 compound), else 0.
int EssenceItemType(const uint8_t* key);
// "060e2b34..." in lower-case hex.
std::string KeyHex(const uint8_t* key);

namespace MxfKeys {
extern const MxfUl kPreface, kIdentification, kMaterialPackage, kSourcePackage, kTimelineTrack, kSequence,
    kSourceClip, kTimecodeComponent, kEssenceContainerData, kAvidLocalSet, kAncDataDescriptor,
    kIndexTableSegment, kRandomIndexPack, kFillV1, kFillV2, kAncElement, kPrimerPack, kSystemMetadataPack,
    kKind14Key;
extern const MxfUl kSoundDataDef, kDataDataDef;
extern const MxfUl kLabel436m, kLabel436mV7, kLabelBwfFrame, kLabelAes3Frame, kLabelMpegEsFrame, kLabelAvcFrame,
    kLabelAvcFrame2, kLabelMultiple;
}  // namespace MxfKeys

// One KLV's header as the walker met it.
struct KlvHeader {
  int64_t nPos = 0;      // position of the key
  uint8_t key[16] = {};
  int nBerBytes = 0;     // bytes of the length field: 1 short form, 2 to 9 long form
  uint64_t nLength = 0;
  int64_t ValueStart() const { return nPos + 16 + nBerBytes; }
  int64_t End() const { return ValueStart() + static_cast<int64_t>(nLength); }
  uint8_t BerMarker() const { return nBerBytes == 1 ? static_cast<uint8_t>(nLength) : static_cast<uint8_t>(0x80 + nBerBytes - 1); }
};

// Walks a file KLV by KLV. A key that does not start 06 0E 2B 34 is a structure error: it is reported and the
// walk resumes at the next 06 0E 2B 34 after it. A bad BER length or a length past the end of the file ends
// the walk with an error.
class CMxfWalker {
public:
  enum Step { Klv, BadKey, End, Error };
  enum ErrorKind { ErrNone, ErrBer, ErrPastEnd, ErrCutKey, ErrRead };
  explicit CMxfWalker(IMxfInput& in, int64_t nStart = 0) : m_in(in), m_nNext(nStart) {}
  // The next KLV (Klv), a structure error at h.nPos (BadKey), the end of the file (End, also when fewer than
  // 16 bytes are left) or a fault (Error, see GetError and h.nPos).
  Step Next(KlvHeader& h);
  // Continues at pos (a caller that handled the value itself, or a new start).
  void SetNext(int64_t pos) { m_nNext = pos; }
  int64_t GetNext() const { return m_nNext; }
  int GetStructureErrors() const { return m_nStructureErrors; }
  ErrorKind GetError() const { return m_error; }
  static const char* ErrorName(ErrorKind e);

private:
  IMxfInput& m_in;
  int64_t m_nNext;
  int m_nStructureErrors = 0;
  ErrorKind m_error = ErrNone;
};

// Reads a KLV's value whole (at most nMax bytes: FALSE when longer or short).
bool ReadValue(IMxfInput& in, const KlvHeader& h, std::vector<uint8_t>& value, size_t nMax);

// A partition pack's fields.
struct PartitionPack {
  int nKind = 0;  // 1 header, 2 body, 3 footer
  uint8_t nStatus = 0;
  uint16_t nMajor = 0, nMinor = 0;
  uint32_t nKag = 0;
  uint64_t nThisPartition = 0, nPreviousPartition = 0, nFooterPartition = 0;
  uint64_t nHeaderByteCount = 0, nIndexByteCount = 0;
  uint32_t nIndexSid = 0;
  uint64_t nBodyOffset = 0;
  uint32_t nBodySid = 0;
  uint8_t operationalPattern[16] = {};
  std::vector<std::array<uint8_t, 16>> labels;
  bool HasLabel(const uint8_t* ul) const;
};
// Parses a partition pack's value (FALSE when shorter than its fixed fields or the label batch runs past it).
bool ParsePartitionPack(const uint8_t* p, size_t n, int nKind, PartitionPack& out);

// The items of a local set (2-byte tag, 2-byte length, value): calls f(tag, value, length) for each item
// inside the value; FALSE when an item runs past the set (the items before it were given).
template <typename F>
bool ForEachLocalItem(const uint8_t* p, size_t n, F&& f) {
  size_t at = 0;
  while (at + 4 <= n) {
    const uint16_t tag = static_cast<uint16_t>(p[at] << 8 | p[at + 1]);
    const size_t len = static_cast<size_t>(p[at + 2] << 8 | p[at + 3]);
    if (len > n - at - 4) return false;
    f(tag, p + at + 4, len);
    at += 4 + len;
  }
  return at == n;
}

// A fill item ending on the next multiple of the KAG after pos (a KAG of 0 counts as 1): the version-1 fill
// key, a 4-byte BER length and zero bytes; one whole KAG of fill when the boundary falls exactly after the
// 20-byte header.
void WriteFillItem(uint32_t nKag, int64_t nPos, std::string& out);
// The length of the fill value WriteFillItem writes at pos.
uint64_t FillLengthFor(uint32_t nKag, int64_t nPos);

// A whole KLV held in memory.
struct KlvRecord {
  uint8_t key[16] = {};
  uint64_t nLength = 0;
  std::vector<uint8_t> value;
  bool bAllZero = false;
  int nBerBytes = 4;
};
// Reads the KLV at h whole (values above 200000 bytes refused): FALSE when it cannot be had.
bool ReadKlvRecord(IMxfInput& in, const KlvHeader& h, KlvRecord& rec);
// Appends the record: nForm 4 writes a 4-byte BER length, any other a 9-byte one. An all-zero record writes
// its length of zero bytes as its value.
void WriteKlvRecord(const KlvRecord& rec, int nForm, std::string& out);

// Where each item of a local set held in a KlvRecord lies.
struct LocalSetIndex {
  static constexpr int kMaxItems = 48;
  int nItems = 0;
  size_t header[kMaxItems] = {};  // offset of the item's tag within the value
  size_t value[kMaxItems] = {};   // offset of its value
  uint16_t length[kMaxItems] = {};
};
// FALSE when an item runs past the set or the set has more than 48 items (an all-zero record has none).
bool IndexLocalSet(const KlvRecord& rec, LocalSetIndex& index);
// The first item with the tag (and, when bMatchLength, the length), -1 when none.
int FindLocalItem(const KlvRecord& rec, const LocalSetIndex& index, uint16_t tag, bool bMatchLength = false,
                  uint16_t length = 0);
// Appends n bytes as a new element to the batch item (8-byte batch header: count, element size): the item's
// length grows by n and the count by one. FALSE when the item is no batch or would grow past 65535 bytes.
bool AppendToBatchItem(KlvRecord& rec, const LocalSetIndex& index, int item, const uint8_t* p, size_t n);

// A new local set being built.
class KlvPacket {
public:
  KlvPacket();  // keyed as an Identification set
  uint8_t key[16];
  std::vector<uint8_t> value;
  void AddItem(uint16_t tag, const uint8_t* p, size_t n);
  void AddUid(uint16_t tag, const uint8_t* uid) { AddItem(tag, uid, 16); }
  void AddUtf16(uint16_t tag, std::u16string_view text);
  // 0x3C06 ModificationDate: year (2 bytes), month, day, hour, minute, second, milliseconds / 4.
  void AddTimestamp(int year, int month, int day, int hour, int minute, int second, int ms);
  void AddUInt16(uint16_t v);
  void Append(const uint8_t* p, size_t n) { value.insert(value.end(), p, p + n); }
  // Key, 0x83 and a 3-byte length (0x88 and 8 bytes for values of 16 MiB and more), value.
  std::string Serialize() const;
};
