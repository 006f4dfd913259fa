// The DV deck on the IEEE 1394 bus: AV/C finds the tape subunits (libavc1394), IEC 61883 moves the DV frames
// (libiec61883 on libraw1394). A capture receives whole frames into a private work file and stream-copies it
// into the AVI file when it ends; a play-out stream-copies the AVI file into raw DV and transmits its frames.
// Built but not tried against a device here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/common/CPrivateTempFolder.h"
#include "media/dv/DvTapeDevice.h"

class CDvFireWireDevice final : public IDvTapeDevice {
public:
  CDvFireWireDevice();
  ~CDvFireWireDevice() override;
  std::string m_strTempFolder;  // where the work folders go (empty: the system's)

  bool ListDevices(std::vector<std::string>& names) override;
  bool Bind(const std::string& strName) override;
  std::string BuildCapture(const std::string& strPath, bool bPreview, bool* pPreviewFailed) override;
  std::string BuildPrint(const std::string& strPath) override;
  bool Run() override;
  bool Pause() override;
  void Stop() override;
  DvGraphState State() override { return m_state; }
  int64_t Position() override;
  int64_t Duration() override { return m_nDuration; }
  DvGraphEvent WaitEvent(int nMs) override;
  void TearDown() override;

  // The transfer callbacks (called by libiec61883 on this thread, from WaitEvent).
  int OnFrame(const unsigned char* pData, int nLength, int bComplete);
  int OnTransmit(unsigned char* pData, int nBlocks);

private:
  struct Impl;
  std::unique_ptr<Impl> m_p;
  DvGraphState m_state = DvGraphState::Stopped;
  int64_t m_nDuration = 0;
};
