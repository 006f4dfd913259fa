// The document's host in the editor: what the document asks of the application is answered by the main view
// (through its host, app/IViewHost.h, and its transcription module) and the application's video control (the open movie's frame rate and last frame, the view's time-code
// reader, the grid's selection, the caption device, the transcription video loop). The view owns it and
// installs it on the document while it exists; batch runs have no view and the document no host.
#pragma once

#include "document/CQuilloDocServices.h"

class CViewTranscriptTyping;
class IViewHost;

class CViewDocumentHost : public IDocumentHost {
public:
  CViewDocumentHost(IViewHost& host, CViewTranscriptTyping& typing) : m_host(host), m_typing(typing) {}

  void TimeCodeModeChanged(int nMode, double dFramesPerMs) override;
  void RefreshViews() override;
  void ShotChangesChanged() override;
  bool CaptionDeviceSupportsHd() const override;
  void ShowError(const char* pszText) override;
  bool LookupScannedTimecode(int32_t nFrame, bool bDoubleRate, CTimecode& tc) override;
  bool GetSelectedRowRange(int& nFirst, int& nLast) override;
  bool GetUseFileTimeCode() const override;
  void SetUseFileTimeCode(bool b) override;
  std::string GetVideoEndTimeCode() const override;
  void FollowTranscriptionTime(const CTimecode& tc) override;

private:
  IViewHost& m_host;
  CViewTranscriptTyping& m_typing;  // the transcription playback and the movie's end time code
  bool m_bFollowing = false;  // a loop seek reads the reader again, which follows again
};
