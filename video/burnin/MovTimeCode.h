// The start time code of a QuickTime movie read from its time-code ('tmcd') track: the track's time-code
// definition (flags, time scale, frame duration, frames per second) and the frame counter of its first
// sample. Read straight from the atoms (QuickTime File Format, "Timecode media"), every atom size checked
// against its parent and the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Random access to the movie's bytes.
class IMovBytes {
public:
  virtual ~IMovBytes() = default;
  virtual uint64_t Size() const = 0;
  // FALSE unless all n bytes at the offset were read.
  virtual bool ReadAt(uint64_t offset, void* out, size_t n) = 0;
};

// The bytes of a file (opened by path) or of memory.
class CMovFileBytes final : public IMovBytes {
public:
  CMovFileBytes() = default;
  ~CMovFileBytes() override;
  CMovFileBytes(const CMovFileBytes&) = delete;
  CMovFileBytes& operator=(const CMovFileBytes&) = delete;
  bool Open(const std::string& strPath);
  uint64_t Size() const override { return m_nSize; }
  bool ReadAt(uint64_t offset, void* out, size_t n) override;

private:
  std::FILE* m_pFile = nullptr;
  uint64_t m_nSize = 0;
};

class CMovMemoryBytes final : public IMovBytes {
public:
  CMovMemoryBytes(const void* p, size_t n) : m_p(static_cast<const uint8_t*>(p)), m_n(n) {}
  uint64_t Size() const override { return m_n; }
  bool ReadAt(uint64_t offset, void* out, size_t n) override;

private:
  const uint8_t* m_p;
  size_t m_n;
};

// Time-code definition flags.
enum : uint32_t {
  kTmcdDropFrame = 0x1,
  kTmcd24HourMax = 0x2,
  kTmcdNegativeTimesOk = 0x4,
  kTmcdCounter = 0x8,
};

struct MovTimeCodeTrack {
  uint32_t nFlags = 0;
  uint32_t nTimeScale = 0;
  uint32_t nFrameDuration = 0;
  uint8_t nFramesPerSecond = 0;
  bool bHaveSample = false;
  uint32_t nFirstCounter = 0;  // the first sample's frame counter
  int nHours = 0, nMinutes = 0, nSeconds = 0, nFrames = 0;
  int nMode = -1;  // the document time-code mode the definition stands for, -1 none (see ModeOfDefinition)
};

enum class MovScanResult { Ok, NoMovie, NoTimeCode };

// The last usable time-code track of the movie (a later track replaces an earlier one, as the scan of the
// video settings does). NoMovie when the file holds no well-formed 'moov' atom.
MovScanResult ReadMovTimeCode(IMovBytes& bytes, MovTimeCodeTrack& out);

// What the top-level atoms of a file that could not be opened as a movie say about it: that it has no 'moov'
// atom (the index of the movie's samples), and where it is cut short; "" when it holds a whole 'moov' atom or
// does not begin with an atom of a QuickTime or MP4 file.
std::string DescribeMovAtoms(IMovBytes& bytes);

// The document time-code mode of a definition: 29.97 frames a second gives 1 with the drop-frame flag and
// 0 without, 25 gives 2, 24 (and 23.976) gives 3; -1 for any other rate (30 non-drop among them), for a
// counter and for a definition that allows negative times.
int ModeOfDefinition(uint32_t nFlags, uint32_t nTimeScale, uint32_t nFrameDuration);
