/*
 * Passes the Retrieve Caption window's calls on to a stream that it refers to but does not own.
 * SetRetrieving hands the stream the caption callback or takes it back.
 */
#include "live/CBwkStreamRetrieve.h"

#include "live/CBwkStream.h"

CBwkStreamRetrieveAdapter::~CBwkStreamRetrieveAdapter() {
  // Ending while still retrieving would leave the stream calling back to a window that may be
  // gone.
  if (m_bRetrieving) m_stream.SetNotifyWindow({});
}

void CBwkStreamRetrieveAdapter::AddRetrievedPair(uint8_t b1, uint8_t b2, int) { m_stream.AddRetrievedPair(b1, b2); }

bool CBwkStreamRetrieveAdapter::AnyTargetActive() const { return m_stream.AnyTargetActive(); }

bool CBwkStreamRetrieveAdapter::LogTargetActive() const {
  return m_stream.IsTargetActive(kStreamUvault) || m_stream.IsTargetActive(kStreamYouTubeLive);
}

std::string CBwkStreamRetrieveAdapter::LogFileName() const { return m_stream.GetTargetSettings().strLogFileName; }

bool CBwkStreamRetrieveAdapter::OpenLog(bool bOpen) { return m_stream.OpenLog(bOpen); }

std::string CBwkStreamRetrieveAdapter::GetLastCaptionText() const {
  std::string s;
  m_stream.GetLastCaptionText(s);
  return s;
}

void CBwkStreamRetrieveAdapter::SetRetrieving(bool bOn) {
  m_bRetrieving = bOn;
  m_stream.SetNotifyWindow(bOn ? m_onCaption : std::function<void()>());
}
