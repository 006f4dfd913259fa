// The live distributor as the Retrieve Caption window sees it: the pairs the window's decoder accepts go
// to the web targets, the log file is offered while Uvault or YouTube Live runs, and each caption cut
// while the window retrieves is announced to it (WM_RETRIEVE_PROGRESS, lParam 100) so its monitor shows
// the caption's text.
#pragma once

#include <functional>
#include <string>

#include "devices/CRetrieveCapture.h"

class CBwkStream;

class CBwkStreamRetrieveAdapter final : public IRetrieveDistributor {
public:
  // onCaption runs on the thread that cut the caption (the output thread or the UI thread): it only posts.
  CBwkStreamRetrieveAdapter(CBwkStream& stream, std::function<void()> onCaption)
      : m_stream(stream), m_onCaption(std::move(onCaption)) {}
  ~CBwkStreamRetrieveAdapter() override;

  void AddRetrievedPair(uint8_t b1, uint8_t b2, int nChannel) override;
  bool AnyTargetActive() const override;
  bool LogTargetActive() const override;
  std::string LogFileName() const override;
  bool OpenLog(bool bOpen) override;
  std::string GetLastCaptionText() const override;
  // While retrieving, the distributor announces its captions to the window; afterwards to no one.
  void SetRetrieving(bool bOn) override;

private:
  CBwkStream& m_stream;
  std::function<void()> m_onCaption;
  bool m_bRetrieving = false;
};
