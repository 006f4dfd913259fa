// QuickTime movies with our own sample tables (see MovWriter.h).
#include "media/mov/MovWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes QuickTime movies in one forward pass and parses atom lists from memory.
// CMovWriter::Open() starts the file and leaves the "mdat" atom open; samples are then appended
// while their offsets, sizes and durations are gathered per track, and Finish() fixes the "mdat"
// size and writes the "moov" atom after it. CMovAtomBuilder assembles the nested atoms, and
// BuildMovTrackAtom() turns one track's lists into its tables. The first error is kept and blocks
// later writes.
uint32_t Be32(const std::string& b, uint64_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// Writes a zero size and remembers where it stands; the matching End() fills it in. Atoms opened
// in between become children and must be closed first.
void CMovAtomBuilder::Begin(uint32_t nType) {
  m_open.push_back(m_out.size());
  Put32(0);
  Put32(nType);
}

// The version takes the top byte and the flags the low 24 bits; higher flag bits are dropped.
void CMovAtomBuilder::BeginFull(uint32_t nType, uint8_t nVersion, uint32_t nFlags) {
  Begin(nType);
  Put32(uint32_t(nVersion) << 24 | (nFlags & 0xFFFFFF));
}

void CMovAtomBuilder::End() {
  // An End() without an open atom does nothing.
  if (m_open.empty()) return;
  const size_t at = m_open.back();
  m_open.pop_back();
  // The size runs from the atom's own size field to the end of the output, so it includes the
  // header and the children.
  const uint32_t size = static_cast<uint32_t>(m_out.size() - at);
  for (int i = 0; i < 4; ++i) m_out[at + i] = static_cast<char>(size >> (24 - 8 * i));
}

void CMovAtomBuilder::Put16(uint16_t v) {
  Put8(static_cast<uint8_t>(v >> 8));
  Put8(static_cast<uint8_t>(v));
}

void CMovAtomBuilder::Put32(uint32_t v) {
  for (int i = 3; i >= 0; --i) Put8(static_cast<uint8_t>(v >> (8 * i)));
}

void CMovAtomBuilder::Put64(uint64_t v) {
  Put32(static_cast<uint32_t>(v >> 32));
  Put32(static_cast<uint32_t>(v));
}

// The identity matrix, with 1.0 as 0x10000 in 16.16 and as 0x40000000 in 2.30 for the last
// element.
void CMovAtomBuilder::PutMatrix() {
  const uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
  for (uint32_t v : m) Put32(v);
}

// Builds one "stsd" entry of 86 bytes plus the extra atoms, which are put in before End() so that
// the entry's size covers them.
std::string MovVideoSampleEntry(uint32_t nCodec, int nWidth, int nHeight, int nDepth, const char* pszName,
                                uint32_t nSpatialQuality, const std::string& extraAtoms) {
  CMovAtomBuilder a;
  a.Begin(nCodec);
  a.PutZeros(6);
  a.Put16(1);  // data reference index
  a.Put16(0);  // version
  a.Put16(0);  // revision
  a.Put32(0);  // vendor
  a.Put32(0);  // temporal quality
  a.Put32(nSpatialQuality);
  a.Put16(static_cast<uint16_t>(nWidth));
  a.Put16(static_cast<uint16_t>(nHeight));
  a.Put32(0x00480000);  // 72 dpi
  a.Put32(0x00480000);
  a.Put32(0);           // data size
  a.Put16(1);           // frames per sample
  char name[32] = {};
  // The name field is fixed at 32 bytes, a count and up to 31 characters; longer names are cut and
  // shorter ones padded with zeros.
  const size_t n = std::min<size_t>(31, std::strlen(pszName));
  name[0] = static_cast<char>(n);
  std::memcpy(name + 1, pszName, n);
  a.PutBytes(name, 32);
  a.Put16(static_cast<uint16_t>(nDepth));
  a.Put16(0xFFFF);  // no colour table
  a.PutBytes(extraAtoms.data(), extraAtoms.size());
  a.End();
  return a.Bytes();
}

uint64_t MovTrack::Duration() const {
  uint64_t d = 0;
  for (uint32_t v : durations) d += v;
  return d;
}

std::string BuildMovTrackAtom(const MovTrack& t, uint32_t nMovieTimeScale) {
  const uint64_t mediaDuration = t.Duration();
  // Track header and edit list use the movie's time scale, the media header the track's own. With
  // 3003 units at 30000 and a movie scale of 600 this is 60. A zero track scale gives 0.
  const uint64_t movieDuration = t.nTimeScale ? mediaDuration * nMovieTimeScale / t.nTimeScale : 0;
  const bool bVisual = t.nHandler == MovFourCc("vide");
  CMovAtomBuilder a;
  a.Begin(MovFourCc("trak"));
  a.BeginFull(MovFourCc("tkhd"), 0, 0xF);  // enabled, in movie, in preview, in poster
  a.Put32(0);
  a.Put32(0);
  a.Put32(t.nId);
  a.Put32(0);
  a.Put32(static_cast<uint32_t>(movieDuration));
  a.PutZeros(8);
  a.Put16(0);  // layer
  a.Put16(0);  // alternate group
  a.Put16(t.nVolume);
  a.Put16(0);
  a.PutMatrix();
  // Width and height are 16.16 fixed point, so whole pixels go in the upper half.
  a.Put32(static_cast<uint32_t>(t.nWidth) << 16);
  a.Put32(static_cast<uint32_t>(t.nHeight) << 16);
  a.End();
  // An edit list that maps the whole media at rate 1.0 from time 0.
  a.Begin(MovFourCc("edts"));
  a.BeginFull(MovFourCc("elst"), 0, 0);
  a.Put32(1);
  a.Put32(static_cast<uint32_t>(movieDuration));
  a.Put32(0);
  a.Put32(0x10000);
  a.End();
  a.End();
  a.Begin(MovFourCc("mdia"));
  a.BeginFull(MovFourCc("mdhd"), 0, 0);
  a.Put32(0);
  a.Put32(0);
  a.Put32(t.nTimeScale);
  a.Put32(static_cast<uint32_t>(mediaDuration));
  a.Put16(0);  // language
  a.Put16(0);  // quality
  a.End();
  a.BeginFull(MovFourCc("hdlr"), 0, 0);
  a.PutFourCc(MovFourCc("mhlr"));
  a.PutFourCc(t.nHandler);
  a.PutZeros(12);
  a.Put8(static_cast<uint8_t>(t.strHandlerName.size()));
  a.PutBytes(t.strHandlerName.data(), t.strHandlerName.size());
  a.End();
  a.Begin(MovFourCc("minf"));
  if (bVisual) {
    a.BeginFull(MovFourCc("vmhd"), 0, 1);
    a.Put16(0);  // graphics mode: copy
    a.PutZeros(6);
    a.End();
  } else {
    // A track that is not video gets the generic media header, which has no fields of its own.
    a.BeginFull(MovFourCc("nmhd"), 0, 0);
    a.End();
  }
  a.BeginFull(MovFourCc("hdlr"), 0, 0);
  a.PutFourCc(MovFourCc("dhlr"));
  a.PutFourCc(MovFourCc("alis"));
  a.PutZeros(12);
  const char kData[] = "Data Handler";
  a.Put8(sizeof(kData) - 1);
  a.PutBytes(kData, sizeof(kData) - 1);
  a.End();
  a.Begin(MovFourCc("dinf"));
  a.BeginFull(MovFourCc("dref"), 0, 0);
  a.Put32(1);
  a.BeginFull(MovFourCc("alis"), 0, 1);  // the data is in this file
  a.End();
  a.End();
  a.End();
  a.Begin(MovFourCc("stbl"));
  a.BeginFull(MovFourCc("stsd"), 0, 0);
  a.Put32(1);
  a.PutBytes(t.sampleEntry.data(), t.sampleEntry.size());
  a.End();
  // Time to sample: runs of equal durations.
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  // Durations 1001, 1001, 1001, 2002 become the two runs (3, 1001) and (1, 2002).
  for (uint32_t d : t.durations) {
    if (!runs.empty() && runs.back().second == d)
      ++runs.back().first;
    else
      runs.push_back({1, d});
  }
  a.BeginFull(MovFourCc("stts"), 0, 0);
  a.Put32(static_cast<uint32_t>(runs.size()));
  for (auto& r : runs) {
    a.Put32(r.first);
    a.Put32(r.second);
  }
  a.End();
  // Sync samples only when some sample is not a key frame.
  if (std::find(t.sync.begin(), t.sync.end(), 0) != t.sync.end()) {
    a.BeginFull(MovFourCc("stss"), 0, 0);
    uint32_t count = 0;
    for (uint8_t s : t.sync) count += s != 0;
    a.Put32(count);
    for (size_t i = 0; i < t.sync.size(); ++i)
      if (t.sync[i]) a.Put32(static_cast<uint32_t>(i + 1));
    a.End();
  }
  // Each sample is a chunk of its own, so that a sample may point at any earlier sample's data.
  a.BeginFull(MovFourCc("stsc"), 0, 0);
  a.Put32(t.sizes.empty() ? 0 : 1);
  if (!t.sizes.empty()) {
    // First chunk 1, one sample per chunk, description 1; the entry holds for the chunks after it
    // as well.
    a.Put32(1);
    a.Put32(1);
    a.Put32(1);
  }
  a.End();
  const bool bConstant =
      !t.sizes.empty() && std::all_of(t.sizes.begin(), t.sizes.end(), [&](uint32_t s) { return s == t.sizes[0]; });
  a.BeginFull(MovFourCc("stsz"), 0, 0);
  // A nonzero value here is the common size of all samples and no list follows; 0 means that one
  // size per sample follows. An empty track writes 0 and a count of 0.
  a.Put32(bConstant ? t.sizes[0] : 0);
  a.Put32(static_cast<uint32_t>(t.sizes.size()));
  if (!bConstant)
    for (uint32_t s : t.sizes) a.Put32(s);
  a.End();
  // A single offset beyond 32 bits moves the whole table to 64-bit entries, as one table cannot
  // mix widths.
  const bool bWide = std::any_of(t.offsets.begin(), t.offsets.end(), [](uint64_t o) { return o > 0xFFFFFFFFull; });
  a.BeginFull(bWide ? MovFourCc("co64") : MovFourCc("stco"), 0, 0);
  a.Put32(static_cast<uint32_t>(t.offsets.size()));
  for (uint64_t o : t.offsets) {
    if (bWide)
      a.Put64(o);
    else
      a.Put32(static_cast<uint32_t>(o));
  }
  a.End();
  a.End();  // stbl
  a.End();  // minf
  a.End();  // mdia
  a.End();  // trak
  return a.Bytes();
}

// Keeps the first error, since later ones are usually its consequences, and returns false so that
// callers can return the call itself.
bool CMovWriter::Fail(Error e) {
  if (m_error == Error::None) m_error = e;
  return false;
}

bool CMovWriter::Write(const void* p, size_t n) {
  if (m_error != Error::None) return false;
  return m_file.Write(p, n) || Fail(Error::Write);
}

bool CMovWriter::Open(const std::string& strPath) {
  if (!m_file.Open(strPath)) return Fail(Error::Create);
  CMovAtomBuilder a;
  a.Begin(MovFourCc("ftyp"));
  a.PutFourCc(MovFourCc("qt  "));
  a.Put32(0x200);
  a.PutFourCc(MovFourCc("qt  "));
  a.End();
  // "wide" leaves room for a 64-bit "mdat" header should the data pass 4 GiB.
  a.Begin(MovFourCc("wide"));
  a.End();
  // "ftyp" takes 20 bytes and "wide" 8, so "mdat" stands at 28 and the first sample at 36. The
  // atom is not ended here, since its size is unknown until Finish().
  m_nMdatAt = a.Bytes().size();
  a.Begin(MovFourCc("mdat"));
  return Write(a.Bytes().data(), a.Bytes().size());
}

size_t CMovWriter::AddTrack(const MovTrack& track) {
  // The track is copied, so later changes to the caller's object have no effect. The returned
  // index is what the sample methods take.
  m_tracks.push_back(track);
  return m_tracks.size() - 1;
}

bool CMovWriter::WriteSample(size_t nTrack, const void* pData, size_t nSize, uint32_t nDuration, bool bSync,
                             uint64_t* pOffset) {
  if (nTrack >= m_tracks.size() || nSize > 0xFFFFFFFFull) return Fail(Error::Nesting);
  // Read before writing, as the write moves the position on. The offset handed back can be given
  // to AddSampleReference() to use the same bytes again.
  const uint64_t at = Position();
  if (!Write(pData, nSize)) return false;
  if (pOffset) *pOffset = at;
  return AddSampleReference(nTrack, at, static_cast<uint32_t>(nSize), nDuration, bSync);
}

bool CMovWriter::AddSampleReference(size_t nTrack, uint64_t nOffset, uint32_t nSize, uint32_t nDuration, bool bSync) {
  // A reference must lie within bytes already written, held ones included.
  if (nTrack >= m_tracks.size() || nOffset + nSize > Position()) return Fail(Error::Nesting);
  MovTrack& t = m_tracks[nTrack];
  // The four lists grow together, so that one index means the same sample in each.
  t.offsets.push_back(nOffset);
  t.sizes.push_back(nSize);
  t.durations.push_back(nDuration);
  t.sync.push_back(bSync ? 1 : 0);
  return true;
}

bool CMovWriter::Finish() {
  if (!m_file.IsOpen()) return Fail(Error::Create);
  if (m_error != Error::None) return false;
  // The "mdat" size: 32 bits, or the 64-bit form written over "wide".
  const uint64_t mdatSize = Position() - m_nMdatAt;
  char h[16];
  if (mdatSize <= 0xFFFFFFFFull) {
    for (int i = 0; i < 4; ++i) h[i] = static_cast<char>(mdatSize >> (24 - 8 * i));
    if (!m_file.Patch(m_nMdatAt, h, 4)) return Fail(Error::Write);
  } else {
    // The 16-byte header covers "wide" and the old "mdat" header, bytes 20 to 35, so the samples
    // still begin at 36 and their offsets stay valid. The size now counts from "wide".
    const uint64_t wideAt = m_nMdatAt - 8, size = Position() - wideAt;
    const uint32_t one = 1, mdat = MovFourCc("mdat");
    for (int i = 0; i < 4; ++i) h[i] = static_cast<char>(one >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(mdat >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<char>(size >> (56 - 8 * i));
    if (!m_file.Patch(wideAt, h, 16)) return Fail(Error::Write);
  }
  // The first track's scale becomes the movie's, so its duration converts without rounding; 600
  // serves a movie without tracks.
  const uint32_t movieScale = m_tracks.empty() ? 600 : m_tracks[0].nTimeScale;
  uint64_t movieDuration = 0;
  uint32_t nextId = 1;
  for (const MovTrack& t : m_tracks) {
    // The movie lasts as long as its longest track.
    if (t.nTimeScale) movieDuration = std::max(movieDuration, t.Duration() * movieScale / t.nTimeScale);
    nextId = std::max(nextId, t.nId + 1);
  }
  CMovAtomBuilder a;
  a.Begin(MovFourCc("moov"));
  a.BeginFull(MovFourCc("mvhd"), 0, 0);
  a.Put32(0);
  a.Put32(0);
  a.Put32(movieScale);
  a.Put32(static_cast<uint32_t>(movieDuration));
  a.Put32(0x10000);  // rate 1.0
  a.Put16(0x100);    // volume 1.0
  a.PutZeros(10);
  a.PutMatrix();
  a.PutZeros(24);    // preview, poster, selection and current times
  a.Put32(nextId);
  a.End();
  for (const MovTrack& t : m_tracks) {
    const std::string trak = BuildMovTrackAtom(t, movieScale);
    a.PutBytes(trak.data(), trak.size());
  }
  a.End();
  if (!Write(a.Bytes().data(), a.Bytes().size())) return false;
  // The file is written through a buffer, so the last write error may appear as late as this
  // close.
  return m_file.Close() || Fail(Error::Write);
}

// Lists the atoms directly inside a range without descending into them. On an error the list keeps
// those read before the bad one.
MovReadError ReadMovChildren(const std::string& b, uint64_t nBegin, uint64_t nEnd, std::vector<MovAtom>& atoms) {
  atoms.clear();
  if (nEnd > b.size()) return MovReadError::AtomPastEnd;
  uint64_t at = nBegin;
  while (at < nEnd) {
    if (nEnd - at < 8) return MovReadError::Truncated;
    MovAtom a;
    a.nOffset = at;
    uint64_t size = Be32(b, at);
    a.nType = Be32(b, at + 4);
    if (size == 1) {
      if (nEnd - at < 16) return MovReadError::Truncated;
      size = uint64_t(Be32(b, at + 8)) << 32 | Be32(b, at + 12);
      a.nHeader = 16;
    } else if (size == 0) {
      size = nEnd - at;  // to the end of the parent
    }
    // An atom smaller than its header is refused, which also makes sure that the loop moves
    // forward.
    if (size < a.nHeader) return MovReadError::Truncated;
    // Compared with the space left, so a huge 64-bit size cannot overflow: at 60 with the end at
    // 100, a size of 50 exceeds the 40 left.
    if (size > nEnd - at) return MovReadError::AtomPastEnd;
    a.nSize = size;
    atoms.push_back(a);
    at += size;
  }
  return MovReadError::None;
}

MovReadError ReadMovTopLevel(const std::string& bytes, std::vector<MovAtom>& atoms) {
  // Structural errors are reported ahead of a missing "moov".
  const MovReadError e = ReadMovChildren(bytes, 0, bytes.size(), atoms);
  if (e != MovReadError::None) return e;
  for (const MovAtom& a : atoms)
    if (a.nType == MovFourCc("moov")) return MovReadError::None;
  return MovReadError::NoMoov;
}
