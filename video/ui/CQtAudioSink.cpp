// Sound output through Qt Multimedia (push mode).
#include "video/ui/CQtAudioSink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

// Opens the default output for 16-bit sound and passes samples on between SetActive(true) and
// SetActive(false). Without a device, or when it does not support the format, no sink is made and
// the other calls do nothing.
CQtAudioSink::CQtAudioSink() {
  const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
  if (dev.isNull()) return;
  QAudioFormat fmt;
  fmt.setSampleRate(kRate);
  fmt.setChannelCount(kChannels);
  fmt.setSampleFormat(QAudioFormat::Int16);
  if (!dev.isFormatSupported(fmt)) return;
  m_pSink = std::make_unique<QAudioSink>(dev, fmt);
  m_bHasDevice = true;
}

CQtAudioSink::~CQtAudioSink() {
  if (m_pSink) m_pSink->stop();
}

void CQtAudioSink::SetActive(bool bActive) {
  if (!m_pSink) return;
  if (bActive) {
    m_pOut = m_pSink->start();
  } else {
    m_pSink->stop();
    // Write tests this pointer, so clearing it makes later samples drop silently.
    m_pOut = nullptr;
  }
}

void CQtAudioSink::Write(const int16_t* pSamples, size_t nFrames) {
  if (m_pOut == nullptr) return;
  m_pOut->write(reinterpret_cast<const char*>(pSamples), static_cast<qint64>(nFrames * kChannels * sizeof(int16_t)));
}
