// Where the movie's sound goes: interleaved signed 16-bit stereo at 48 kHz. The player writes what it has
// decoded for the time that passed; a sink that plays it (the window's sound output) or one that keeps it
// (tests) stands behind this interface, and without a sound device the null sink drops it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IAudioSink {
public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;

  virtual ~IAudioSink() = default;
  // Playback begins (TRUE) or ends (FALSE); a sink drops what it holds when it ends.
  virtual void SetActive(bool bActive) = 0;
  // nFrames frames of kChannels samples each.
  virtual void Write(const int16_t* pSamples, size_t nFrames) = 0;
};

class CNullAudioSink final : public IAudioSink {
public:
  void SetActive(bool) override {}
  void Write(const int16_t*, size_t) override {}
};

// Keeps every sample written while active (tests listen to it).
class CRecordingAudioSink final : public IAudioSink {
public:
  void SetActive(bool bActive) override { m_bActive = bActive; }
  void Write(const int16_t* p, size_t nFrames) override {
    if (m_bActive) m_samples.insert(m_samples.end(), p, p + nFrames * kChannels);
  }
  bool m_bActive = false;
  std::vector<int16_t> m_samples;
};
