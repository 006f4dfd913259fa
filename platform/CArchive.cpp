// Binary archive in the MFC archive byte conventions (see CArchive.h).
#include "platform/CArchive.h"

#include <cstring>

// Turns integers, floats, strings and counts into little-endian bytes and back. The Write methods
// end in the sink and report nothing; the Read methods go through ReadBytes(), apart from the
// UTF-16 units, which are taken straight from the source once their length is checked. Lengths and
// counts use a short form whose highest values announce a wider one, so the thresholds of the
// writing and reading sides must be changed together.
void CArchive::WriteByte(uint8_t v) { m_pSink->WriteByte(v); }

void CArchive::WriteWord(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  m_pSink->Write(b, 2);
}

void CArchive::WriteDWord(uint32_t v) {
  uint8_t b[4];
  // Shifting makes the byte order independent of the machine: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  m_pSink->Write(b, 4);
}

void CArchive::WriteQWord(uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  m_pSink->Write(b, 8);
}

void CArchive::WriteFloat(float v) {
  uint32_t u;
  // The bit pattern is copied, not the value converted, so a float comes back exactly as stored.
  std::memcpy(&u, &v, 4);
  WriteDWord(u);
}

void CArchive::WriteDouble(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  WriteQWord(u);
}

void CArchive::WriteBytes(const void* p, size_t n) { m_pSink->Write(p, n); }

// Each wider form follows an escape of all one bits. Length 5 is the byte 05, and length 300 is FF
// 2C 01.
void CArchive::WriteStringLength(uint64_t n) {
  if (n < 0xFF) {
    WriteByte(static_cast<uint8_t>(n));
    return;
  }
  WriteByte(0xFF);
  // The limit is 0xFFFE, not 0xFFFF, because that word marks a UTF-16 string. A length of 65534
  // therefore takes the DWORD form: FF FF FF FE FF 00 00.
  if (n < 0xFFFE) {
    WriteWord(static_cast<uint16_t>(n));
    return;
  }
  WriteWord(0xFFFF);
  if (n < 0xFFFFFFFFull) {
    WriteDWord(static_cast<uint32_t>(n));
    return;
  }
  WriteDWord(0xFFFFFFFFu);
  WriteQWord(n);
}

void CArchive::WriteStringA(const std::string& s) {
  WriteStringLength(s.size());
  WriteBytes(s.data(), s.size());
}

// u"Hi" becomes FF FE FF 02 48 00 69 00: the marker, the length in units, then two bytes for each
// unit.
void CArchive::WriteStringW(const std::u16string& s) {
  WriteByte(0xFF);
  WriteWord(0xFFFE);
  WriteStringLength(s.size());
  std::string bytes;
  bytes.resize(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    bytes[2 * i] = static_cast<char>(s[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
  WriteBytes(bytes.data(), bytes.size());
}

void CArchive::WriteCount(uint64_t n) {
  // Counts have no string marker to avoid, so 0xFFFE still fits the WORD form here.
  if (n < 0xFFFF) {
    WriteWord(static_cast<uint16_t>(n));
    return;
  }
  WriteWord(0xFFFF);
  if (n < 0xFFFFFFFFull) {
    WriteDWord(static_cast<uint32_t>(n));
    return;
  }
  WriteDWord(0xFFFFFFFFu);
  WriteQWord(n);
}

// A failed archive refuses further reads even if bytes remain, so nothing after a gap is taken for
// data. A storing archive has no source and fails too.
bool CArchive::ReadBytes(void* p, size_t n) {
  if (m_bFailed || !m_pSource) return Fail();
  if (!m_pSource->Read(p, n)) return Fail();
  return true;
}

bool CArchive::ReadBytes(std::string& out, size_t n) {
  // Checked before assign(), so a corrupt length cannot cause a huge allocation or a read past the
  // end.
  if (m_bFailed || !m_pSource || n > m_pSource->Remaining()) return Fail();
  out.assign(reinterpret_cast<const char*>(m_pSource->Current()), n);
  m_pSource->Skip(n);
  return true;
}

bool CArchive::ReadByte(uint8_t& v) { return ReadBytes(&v, 1); }

bool CArchive::ReadWord(uint16_t& v) {
  uint8_t b[2];
  if (!ReadBytes(b, 2)) return false;
  v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool CArchive::ReadDWord(uint32_t& v) {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
      (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool CArchive::ReadQWord(uint64_t& v) {
  uint8_t b[8];
  if (!ReadBytes(b, 8)) return false;
  uint64_t r = 0;
  // Starts at the last byte, the most significant one, and shifts it up as the lower ones follow.
  for (int i = 7; i >= 0; --i) r = (r << 8) | b[i];
  v = r;
  return true;
}

bool CArchive::ReadLong(int32_t& v) {
  uint32_t u;
  if (!ReadDWord(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

bool CArchive::ReadShort(int16_t& v) {
  uint16_t u;
  if (!ReadWord(u)) return false;
  v = static_cast<int16_t>(u);
  return true;
}

bool CArchive::ReadBool(bool& v) {
  uint32_t u;
  if (!ReadDWord(u)) return false;
  v = u != 0;
  return true;
}

bool CArchive::ReadFloat(float& v) {
  uint32_t u;
  if (!ReadDWord(u)) return false;
  std::memcpy(&v, &u, 4);
  return true;
}

bool CArchive::ReadDouble(double& v) {
  uint64_t u;
  if (!ReadQWord(u)) return false;
  std::memcpy(&v, &u, 8);
  return true;
}

// Undoes WriteStringLength() and also accepts the marker of WriteStringW(). It checks only that
// the prefix itself is there; the callers compare the length with what is left.
bool CArchive::ReadStringLength(uint64_t& nLength, bool& bWide) {
  bWide = false;
  uint8_t b;
  if (!ReadByte(b)) return false;
  if (b < 0xFF) {
    nLength = b;
    return true;
  }
  uint16_t w;
  if (!ReadWord(w)) return false;
  if (w == 0xFFFE) {
    // UTF-16 marker: the real length prefix follows.
    bWide = true;
    if (!ReadByte(b)) return false;
    if (b < 0xFF) {
      nLength = b;
      return true;
    }
    // After the marker a new prefix starts, so its own word replaces the marker in w before the
    // shared tests below.
    if (!ReadWord(w)) return false;
  }
  if (w < 0xFFFF) {
    nLength = w;
    return true;
  }
  uint32_t d;
  if (!ReadDWord(d)) return false;
  if (d < 0xFFFFFFFFu) {
    nLength = d;
    return true;
  }
  uint64_t q;
  if (!ReadQWord(q)) return false;
  nLength = q;
  return true;
}

bool CArchive::ReadStringA(std::string& s) {
  uint64_t n;
  bool bWide;
  if (!ReadStringLength(n, bWide)) return false;
  // The prefix is already consumed here, so the archive is marked failed rather than left in the
  // middle of a string.
  if (bWide) return Fail();
  if (n > Remaining()) return Fail();
  return ReadBytes(s, static_cast<size_t>(n));
}

bool CArchive::ReadStringW(std::u16string& s) {
  uint64_t n;
  bool bWide;
  if (!ReadStringLength(n, bWide)) return false;
  if (!bWide) {
    if (n > Remaining()) return Fail();
    std::string bytes;
    if (!ReadBytes(bytes, static_cast<size_t>(n))) return false;
    s.assign(bytes.begin(), bytes.end());
    // Goes through uint8_t because a signed char would be sign-extended: byte E9 must become
    // 0x00E9, not 0xFFE9.
    for (size_t i = 0; i < bytes.size(); ++i) s[i] = static_cast<uint8_t>(bytes[i]);
    return true;
  }
  // Dividing what is left, instead of doubling n, keeps a huge length from overflowing and passing
  // the test.
  if (n > Remaining() / 2) return Fail();
  const uint8_t* p = m_pSource->Current();
  std::u16string out(static_cast<size_t>(n), u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  m_pSource->Skip(static_cast<size_t>(n) * 2);
  s = std::move(out);
  return true;
}

bool CArchive::ReadCount(uint64_t& n, size_t nMinItemBytes) {
  uint16_t w;
  if (!ReadWord(w)) return false;
  uint64_t r = w;
  if (w == 0xFFFF) {
    uint32_t d;
    if (!ReadDWord(d)) return false;
    r = d;
    if (d == 0xFFFFFFFFu) {
      uint64_t q;
      if (!ReadQWord(q)) return false;
      r = q;
    }
  }
  // With 3000 bytes left and items of at least 4, up to 750 fit, so a count of 1000 fails. A
  // minimum of 0 turns the check off.
  if (nMinItemBytes > 0 && r > Remaining() / nMinItemBytes) return Fail();
  n = r;
  return true;
}
