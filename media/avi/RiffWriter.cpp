// RIFF files written front to back with their sizes patched in place (see RiffWriter.h).
#include "media/avi/RiffWriter.h"

// Writes RIFF chunks whose sizes are unknown until they end. BeginChunk leaves a zero size field
// and pushes its offset on a stack, and EndChunk pops it and patches in the real size, so chunks
// must close in reverse order of opening. The first error is kept, and later writes and patches
// then return false.
void RiffPut16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void RiffPut32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool CRiffWriter::Open(const std::string& strPath) { return m_file.Open(strPath) || Fail(Error::Create); }

bool CRiffWriter::Fail(Error e) {
  // Later errors do not replace the first, so GetError names the original cause.
  if (m_error == Error::None) m_error = e;
  return false;
}

bool CRiffWriter::Write(const void* pData, size_t nSize) {
  if (Failed()) return false;
  if (!m_file.IsOpen()) return Fail(Error::Create);
  if (!Fits(nSize)) return Fail(Error::TooLarge);
  return m_file.Write(pData, nSize) || Fail(Error::Write);
}

bool CRiffWriter::WriteZeros(uint64_t nCount) {
  static const char kZeros[4096] = {};
  // The whole count is checked first, so a run that is too long writes none of its zeros.
  if (!Fits(nCount)) return Fail(Error::TooLarge);
  while (nCount > 0) {
    const size_t n = nCount < sizeof(kZeros) ? static_cast<size_t>(nCount) : sizeof(kZeros);
    if (!Write(kZeros, n)) return false;
    nCount -= n;
  }
  return true;
}

bool CRiffWriter::Patch(uint64_t nOffset, const void* pData, size_t nSize) {
  if (Failed()) return false;
  if (nOffset + nSize > Position()) return Fail(Error::Nesting);
  return m_file.Patch(nOffset, pData, nSize) || Fail(Error::Write);
}

bool CRiffWriter::BeginChunk(uint32_t nId) {
  std::string h;
  RiffPut32(h, nId);
  RiffPut32(h, 0);
  if (!Write(h)) return false;
  // Position is now just past the size field: a chunk begun at 100 stores 104.
  m_open.push_back(Position() - 4);
  return true;
}

bool CRiffWriter::BeginList(uint32_t nListId, uint32_t nType) {
  if (!BeginChunk(nListId)) return false;
  std::string t;
  RiffPut32(t, nType);
  return Write(t);
}

bool CRiffWriter::EndChunk() {
  if (Failed()) return false;
  if (m_open.empty()) return Fail(Error::Nesting);
  const uint64_t sizeAt = m_open.back();
  m_open.pop_back();
  // With the field at 104 and 5 data bytes, Position is 113 and 113 - 108 gives 5.
  const uint64_t size = Position() - (sizeAt + 4);
  if (size > 0xFFFFFFFFull) return Fail(Error::TooLarge);
  std::string s;
  RiffPut32(s, static_cast<uint32_t>(size));
  if (!Patch(sizeAt, s.data(), 4)) return false;
  // Written after the size is taken, so the pad is not counted in this chunk but is in its parent.
  if (size & 1) {
    const char pad = 0;
    return Write(&pad, 1);
  }
  return true;
}

bool CRiffWriter::WriteChunk(uint32_t nId, const void* pData, size_t nSize) {
  return BeginChunk(nId) && Write(pData, nSize) && EndChunk();
}

bool CRiffWriter::Close() {
  // The file is closed even after an earlier error, which still makes the result false.
  if (m_file.IsOpen() && !m_file.Close()) Fail(Error::Write);
  return !Failed();
}
