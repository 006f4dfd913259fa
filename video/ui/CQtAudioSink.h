// The movie's sound on the default output device through Qt Multimedia; without a device it drops the
// samples like the null sink.
#pragma once

#include "video/IAudioSink.h"

#include <memory>

class QAudioSink;
class QIODevice;

class CQtAudioSink final : public IAudioSink {
public:
  CQtAudioSink();
  ~CQtAudioSink() override;
  void SetActive(bool bActive) override;
  void Write(const int16_t* pSamples, size_t nFrames) override;
  bool HasDevice() const { return m_bHasDevice; }

private:
  std::unique_ptr<QAudioSink> m_pSink;
  QIODevice* m_pOut = nullptr;
  bool m_bHasDevice = false;
};
