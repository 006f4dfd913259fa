// QuickTime movies written with our own sample tables: the sample data goes into one "mdat" front to back,
// and the movie resource ("moov": header, tracks, media, sample description, time-to-sample, sample sizes and
// chunk offsets) follows it. A sample may reference data stored for an earlier one, which the small black
// movies rely on (identical frames share one stored picture), and every sample is written as a key frame
// unless said otherwise. The atom builder and the track atom are also what a writer that adds a track to a
// copied movie uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/mov/CPatchableFile.h"

constexpr uint32_t MovFourCc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// Big-endian atoms built in memory: Begin() opens an atom whose size End() fills in.
class CMovAtomBuilder {
public:
  void Begin(uint32_t nType);
  // A full atom: type, version and 24-bit flags.
  void BeginFull(uint32_t nType, uint8_t nVersion, uint32_t nFlags);
  void End();
  void Put8(uint8_t v) { m_out.push_back(static_cast<char>(v)); }
  void Put16(uint16_t v);
  void Put32(uint32_t v);
  void Put64(uint64_t v);
  void PutFourCc(uint32_t v) { Put32(v); }
  void PutBytes(const void* p, size_t n) { m_out.append(static_cast<const char*>(p), n); }
  void PutZeros(size_t n) { m_out.append(n, '\0'); }
  // The 3 x 3 identity matrix of the movie and track headers.
  void PutMatrix();
  const std::string& Bytes() const { return m_out; }
  std::string& Bytes() { return m_out; }

private:
  std::string m_out;
  std::vector<size_t> m_open;
};

// A video sample description ("stsd" entry) for a codec four-character code, size and depth.
std::string MovVideoSampleEntry(uint32_t nCodec, int nWidth, int nHeight, int nDepth, const char* pszCompressorName,
                                uint32_t nSpatialQuality, const std::string& extraAtoms = {});

// One track as its sample tables record it.
struct MovTrack {
  uint32_t nId = 1;
  uint32_t nHandler = MovFourCc("vide");  // media handler type
  std::string strHandlerName = "Video Media Handler";
  uint32_t nTimeScale = 2997;
  int nWidth = 0, nHeight = 0;            // of a visual track (pixels)
  uint16_t nVolume = 0;
  std::string sampleEntry;                // the "stsd" entry (size, format, ...)
  // Per sample: data offset in the file, size, duration and key-frame flag.
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> durations;
  std::vector<uint8_t> sync;
  uint64_t Duration() const;
};

// The "trak" atom of a track (movie time scale for the track header's duration).
std::string BuildMovTrackAtom(const MovTrack& track, uint32_t nMovieTimeScale);

class CMovWriter {
public:
  enum class Error { None, Create, Write, Nesting };

  CMovWriter() = default;
  CMovWriter(const CMovWriter&) = delete;
  CMovWriter& operator=(const CMovWriter&) = delete;

  // Creates the file with its "ftyp" and opens "mdat". FALSE with Error::Create.
  bool Open(const std::string& strPath);
  // A track; returns its index (0 on).
  size_t AddTrack(const MovTrack& track);
  MovTrack& Track(size_t n) { return m_tracks[n]; }

  // Stores a sample's data and records the sample. Its data offset comes back in *pOffset.
  bool WriteSample(size_t nTrack, const void* pData, size_t nSize, uint32_t nDuration, bool bSync = true,
                   uint64_t* pOffset = nullptr);
  // Records a sample whose data is already stored (an earlier sample's offset and size).
  bool AddSampleReference(size_t nTrack, uint64_t nOffset, uint32_t nSize, uint32_t nDuration, bool bSync = true);

  // Ends "mdat", writes "moov" (movie time scale: the first track's) and closes the file.
  bool Finish();
  Error GetError() const { return m_error; }
  uint64_t Position() const { return m_file.Position(); }

private:
  bool Write(const void* p, size_t n);
  bool Fail(Error e);

  CPatchableFile m_file;
  uint64_t m_nMdatAt = 0;
  std::vector<MovTrack> m_tracks;
  Error m_error = Error::None;
};

// The atoms of a movie file as a reader finds them (sizes checked against the parent and the file).
struct MovAtom {
  uint32_t nType = 0;
  uint64_t nOffset = 0;   // of the atom's size field
  uint64_t nHeader = 8;   // 8, or 16 with a 64-bit size
  uint64_t nSize = 0;     // the whole atom
  uint64_t Data() const { return nOffset + nHeader; }
  uint64_t End() const { return nOffset + nSize; }
};

enum class MovReadError { None, NoMoov, AtomPastEnd, Truncated };

// The top-level atoms of bytes held in memory; NoMoov when none is "moov".
MovReadError ReadMovTopLevel(const std::string& bytes, std::vector<MovAtom>& atoms);
// The child atoms of an atom's data range [nBegin, nEnd).
MovReadError ReadMovChildren(const std::string& bytes, uint64_t nBegin, uint64_t nEnd, std::vector<MovAtom>& atoms);
