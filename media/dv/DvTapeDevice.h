// DV tape transfer behind one device interface: the DV camcorder or deck that video is captured from into an
// AVI file and played out to from one. The simulator (CDvTapeSimulator.h) stands in for a deck in the tests;
// the FireWire backend (CDvFireWireDevice.h) drives a real one over IEEE 1394 (AV/C and IEC 61883).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The device every transfer looks for by name.
inline constexpr const char kDvDeviceName[] = "Microsoft DV Camera and VCR";

enum class DvGraphState { Stopped, Paused, Running };

// What ended a transfer's wait: nothing yet, the end of the stream, the operator or device, an error.
enum class DvGraphEvent { None, Complete, UserAbort, ErrorAbort, Other };

class IDvTapeDevice {
public:
  virtual ~IDvTapeDevice() = default;
  // The names of the video input devices present: FALSE when they cannot be listed at all.
  virtual bool ListDevices(std::vector<std::string>& names) = 0;
  // Takes the named device for one transfer: FALSE when it cannot be had.
  virtual bool Bind(const std::string& strName) = 0;
  // Builds a capture into the AVI file strPath (with a preview when asked; a preview that cannot be shown sets
  // *pPreviewFailed and the capture goes on). Empty on success, else the failure message of the step.
  virtual std::string BuildCapture(const std::string& strPath, bool bPreview, bool* pPreviewFailed) = 0;
  // Builds the play-out of the DV AVI file strPath to the device. Empty on success, else the message.
  virtual std::string BuildPrint(const std::string& strPath) = 0;
  virtual bool Run() = 0;
  virtual bool Pause() = 0;
  virtual void Stop() = 0;
  virtual DvGraphState State() = 0;
  // Position and duration in 100 ns units (capture: the time written so far; duration 0 when unknown).
  virtual int64_t Position() = 0;
  virtual int64_t Duration() = 0;
  // Waits up to nMs for an event of the running transfer.
  virtual DvGraphEvent WaitEvent(int nMs) = 0;
  // Ends the transfer and lets go of the device (a capture's file is complete after this).
  virtual void TearDown() = 0;
};
