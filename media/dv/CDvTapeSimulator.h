// A simulated DV deck for the tape dialogs and their tests: it lists its device names, plays a "tape" (a raw
// DV file) into captures and records what is printed to it, on a clock that each wait moves on by the time
// waited. Captures and play-outs go through private work files and the same stream copies as the FireWire
// backend. Switches let tests fail each step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/common/CPrivateTempFolder.h"
#include "media/dv/DvTapeDevice.h"

class CDvTapeSimulator final : public IDvTapeDevice {
public:
  CDvTapeSimulator();
  ~CDvTapeSimulator() override;

  // What the deck holds and how it behaves.
  std::vector<std::string> m_names{kDvDeviceName};
  bool m_bListFails = false, m_bBindFails = false, m_bPreviewFails = false, m_bZeroDuration = false;
  bool m_bStopsByItself = false;     // the device leaves running (a wrong input or output mode)
  std::string m_strTape;             // raw DV the deck plays into a capture
  std::string m_strTempFolder;       // where the work folders go (empty: the system's)
  // What was printed to the tape: the raw DV frames received, and the calls made ("Run", "Pause", ...).
  std::string m_strRecorded;
  std::vector<std::string> m_calls;

  bool ListDevices(std::vector<std::string>& names) override;
  bool Bind(const std::string& strName) override;
  std::string BuildCapture(const std::string& strPath, bool bPreview, bool* pPreviewFailed) override;
  std::string BuildPrint(const std::string& strPath) override;
  bool Run() override;
  bool Pause() override;
  void Stop() override;
  DvGraphState State() override;
  int64_t Position() override { return m_nPosition; }
  int64_t Duration() override;
  DvGraphEvent WaitEvent(int nMs) override;
  void TearDown() override;

private:
  void MoveFrames();
  enum class Mode { None, Capture, Print } m_mode = Mode::None;
  DvGraphState m_state = DvGraphState::Stopped;
  std::unique_ptr<CPrivateTempFolder> m_pWork;
  std::string m_strOutput;
  std::string m_strSource;  // the raw DV being moved (the tape, or the printed file's frames)
  size_t m_nFrameSize = 0;
  int64_t m_nFrameTime = 0;  // 100 ns units per frame
  int64_t m_nPosition = 0;
  size_t m_nFramesMoved = 0, m_nFrames = 0;
  std::string m_strCaptured;
  bool m_bBound = false;
};
