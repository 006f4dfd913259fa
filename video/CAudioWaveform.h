// The audio waveform of a movie: one signed 16-bit sample per millisecond of movie time, decoded in
// process from each selected sound track (1000 samples a second, one channel), kept beside the movie in a
// ".wfm" cache file, and the view arithmetic of the waveform window.
//
// The cache file (little-endian): magic 0x12345678, H (header length counted from byte 8, 12 when
// written), T tracks, N frames, H - 8 reserved bytes, then N frames of T samples, track 1 first. The first
// reserved word records a hash of the movie's size and time when the cache was made (0: not recorded).
//
// Movie time counts from the first frame of the video: sample 0 is the audio at that frame, so a sound
// track that starts later begins with silence.
#pragma once

#include "video/CMovieTrackList.h"

#include <cstdint>
#include <string>
#include <vector>

class IReporter;

class CAudioWaveform {
public:
  static constexpr uint32_t kWfmMagic = 0x12345678u;
  static constexpr int32_t kSamplesPerSecond = 1000;
  static constexpr int32_t kMaxTracks = 64;

  // Error codes of loading (1xx), building (2xx, 3xx), writing (5xx).
  enum : int {
    kOk = 0, kCannotOpen = 100, kNoMagic = 101, kBadMagic = 102, kNoHeaderLength = 103, kNoTrackCount = 104,
    kNoFrameCount = 105, kNoReserved = 106, kNoMemory = 107, kDataShort = 108, kEmptyPath = 200,
    kExtractEmptyPath = 300, kExtractOpen = 301, kExtractDecode = 302, kNoSamples = 500, kCannotCreate = 501,
    kWriteFailed = 507
  };

  explicit CAudioWaveform(IReporter* pReporter = nullptr) : m_pReporter(pReporter) {}

  // The cache path: the movie's file name with every "." made "_", then ".wfm", in the movie's folder.
  static std::string WfmPathOf(const std::string& strMovie);

  // Loads the movie's waveform for the track selection (empty: the movie's first sound track), building
  // the cache when it is missing, older than the movie or made of another file (its recorded size and time
  // differ from the movie's). 0 or an error code; an empty path unloads.
  int LoadMovieWaveform(const std::string& strMovie, const CMovieTrackList& selection);
  // Decodes the selected tracks and writes the cache (through a temporary file renamed into place).
  int BuildWfmFile(const std::string& strMovie, const std::string& strCache, const CMovieTrackList& selection);
  // Reads the cache into averaged samples of the included tracks.
  int LoadWfmFile(const std::string& strCache, const CMovieTrackList& selection);
  // The same from bytes in memory (the fuzz target's entry).
  int LoadWfmBytes(const uint8_t* p, size_t n, const CMovieTrackList& selection);
  // One sound track's samples at 1000 Hz, mono, s16: 0, kExtractOpen or kExtractDecode. nTrack is the
  // stream index + 1 (0: the first sound track).
  static int DecodeTrack(const std::string& strMovie, int32_t nTrack, std::vector<int16_t>* pSamples);

  // The header and the frames of a cache file, for dumps.
  struct WfmFile {
    uint32_t nMagic = 0, nHeader = 0, nTracks = 0, nFrames = 0;
    std::vector<int16_t> frames;  // nFrames x nTracks
  };
  static int ReadWfmRaw(const std::string& strCache, WfmFile* pOut);

  // The first millisecond of the view so that the playback position stays inside its middle three fifths:
  // FALSE when the span is below 1; TRUE when the start moves.
  bool ComputeScrollStart(int32_t nViewStart, int32_t nViewEnd, int32_t nOffset, int32_t* pStart) const;

  void SetPlaybackPosition(int32_t nMs) { m_nPosition = nMs; }
  const std::vector<int16_t>& Samples() const { return m_samples; }
  int32_t Largest() const { return m_nLargest; }
  int32_t Smallest() const { return m_nSmallest; }
  const std::string& LoadedPath() const { return m_strLoaded; }
  const CMovieTrackList& Selection() const { return m_selection; }

private:
  void Unload();

  IReporter* m_pReporter;
  std::string m_strLoaded;
  CMovieTrackList m_selection;
  std::vector<int16_t> m_samples;
  int32_t m_nLargest = 0, m_nSmallest = 0;
  int32_t m_nPosition = 0;
};
