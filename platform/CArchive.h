// Binary archive in the byte conventions of the MFC archive, for the file formats that depend on them (the
// native caption document among them): little-endian integers and floats, BOOL as a 32-bit integer, the
// length-prefixed string forms (8-bit and UTF-16 with the 0xFF 0xFFFE marker) and the object-count form.
//
// A storing archive appends to a CByteSink; a loading archive reads a CByteSource. Loading never reads past the
// end: every read returns FALSE when its bytes are missing and the archive stays failed from then on, so a
// reader may check once at the end of a block. Counts and string lengths are checked against what is left
// before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ByteIO.h"

class CArchive {
public:
  // A storing archive over `sink`.
  explicit CArchive(CByteSink& sink) : m_pSink(&sink) {}
  // A loading archive over `source`, from its current position.
  explicit CArchive(CByteSource& source) : m_pSource(&source) {}

  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsStoring() const { return m_pSink != nullptr; }
  bool IsLoading() const { return m_pSource != nullptr; }

  // TRUE once a load ran out of bytes or met a malformed value (sticky).
  bool Failed() const { return m_bFailed; }
  // Marks the load failed (a reader found a value out of range).
  void SetFailed() { m_bFailed = true; }
  // Bytes left to load (0 for a storing archive).
  size_t Remaining() const { return m_pSource ? m_pSource->Remaining() : 0; }
  size_t Position() const { return m_pSource ? m_pSource->Position() : (m_pSink ? m_pSink->Size() : 0); }

  // Storing.
  void WriteByte(uint8_t v);
  void WriteWord(uint16_t v);
  void WriteDWord(uint32_t v);
  void WriteQWord(uint64_t v);
  void WriteLong(int32_t v) { WriteDWord(static_cast<uint32_t>(v)); }
  void WriteShort(int16_t v) { WriteWord(static_cast<uint16_t>(v)); }
  void WriteBool(bool v) { WriteLong(v ? 1 : 0); }  // BOOL: a 32-bit integer
  void WriteFloat(float v);
  void WriteDouble(double v);
  void WriteBytes(const void* p, size_t n);
  // 8-bit string: the length prefix, then the bytes as they are.
  void WriteStringA(const std::string& s);
  // UTF-16 string: 0xFF, 0xFFFE, the length prefix in units, then the units little-endian.
  void WriteStringW(const std::u16string& s);
  // Object count: a WORD below 0xFFFF, else 0xFFFF and a DWORD (0xFFFFFFFF and a QWORD above that).
  void WriteCount(uint64_t n);

  // Loading. Each returns FALSE (and leaves the out value as it was) when the archive is failed or the bytes
  // are missing.
  bool ReadByte(uint8_t& v);
  bool ReadWord(uint16_t& v);
  bool ReadDWord(uint32_t& v);
  bool ReadQWord(uint64_t& v);
  bool ReadLong(int32_t& v);
  bool ReadShort(int16_t& v);
  bool ReadBool(bool& v);  // any non-zero 32-bit value reads as TRUE
  bool ReadFloat(float& v);
  bool ReadDouble(double& v);
  bool ReadBytes(void* p, size_t n);
  bool ReadBytes(std::string& out, size_t n);
  // Either string form; an 8-bit string read as UTF-16 keeps each byte as one unit, a UTF-16 string read as
  // 8-bit fails (the caller asked for bytes and the file holds text units).
  bool ReadStringA(std::string& s);
  bool ReadStringW(std::u16string& s);
  // A count written by WriteCount; FALSE when the items cannot fit in what is left, `nMinItemBytes` being the
  // fewest bytes one item takes.
  bool ReadCount(uint64_t& n, size_t nMinItemBytes);

private:
  // Length prefix of a string: the unit count and whether the UTF-16 marker came first.
  bool ReadStringLength(uint64_t& nLength, bool& bWide);
  void WriteStringLength(uint64_t nLength);
  bool Fail() {
    m_bFailed = true;
    return false;
  }

  CByteSink* m_pSink = nullptr;
  CByteSource* m_pSource = nullptr;
  bool m_bFailed = false;
};
