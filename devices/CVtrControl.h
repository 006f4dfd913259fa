// The deck front end: turns the view's transport commands into the protocol commands of the selected deck
// (Sony 9-pin BVU-800, Panasonic AG-5710 and AJ-D650, Panasonic AG-2580, or "Video Playback", which has no
// deck), remembers the last transport state, shares one serial port with the time-code reader set to the
// same deck, and stores its settings in the "VTR" section (types 9 and 11 under the reader's record).
// Errors become the ids 9003 (open) and 9004 (a command) in the error box.
#pragma once

#include <mutex>
#include <string>

#include "devices/tcvtr/TimecodeDeviceLib.h"

class CTimecodeReader;
class ITimecodeHost;

class CVtrControl {
public:
  static constexpr const char* kSection = "VTR";

  CVtrControl();
  ~CVtrControl();
  CVtrControl(const CVtrControl&) = delete;
  CVtrControl& operator=(const CVtrControl&) = delete;

  void SetHost(ITimecodeHost* p) { m_pHost = p; }
  // The main view's reader: its record is the one the deck may share a port with, and its read lock keeps
  // a deck command on a shared port from interleaving with a read.
  void SetReader(CTimecodeReader* p);

  bool LoadSettings();
  // Stores the record, the current deck and the delays.
  void SaveSettings();
  int LoadCurrentDevice() const;
  bool LoadDeviceConfig(int nType, TcDeviceInfo* pOut) const;
  bool SaveDeviceConfig(const TcDeviceInfo* pIn);

  bool IsOpen() const { return (m_device.state & kTcStateOpen) != 0; }
  bool Open();
  bool Close();

  bool Play();
  bool Stop();
  bool Rewind();
  bool FastForward();
  bool ShuttleReverse();
  bool ShuttleForward();
  bool StepFrame(bool bForward);
  bool Cue(const std::string& strTime);
  bool TogglePause();
  // Eject after a stop, and the counter reset, for the view's commands.
  bool Eject();
  bool ResetCounter();

  uint32_t GetStatus();
  int GetMaxShuttleSpeed() const;
  int ClampShuttleSpeed();
  void SetShuttleSpeed(int nIndex);
  const std::string& GetShuttleSpeedText();
  double GetShuttleSpeedValue();

  int m_error = 0;
  int m_shuttleSpeed = 4;
  int m_byteDelayMs = 0;
  int m_commandDelayMs = 10;
  TcDeviceInfo m_device;
  uint32_t m_transportState = kVtrStop;
  TcDeviceInfo* m_pReaderDevice = nullptr;

private:
  bool IsSharedWithReader() const;
  bool Run(bool (*sony)(TcDeviceInfo*), bool (*stx)(TcDeviceInfo*), bool (*ascii)(TcDeviceInfo*),
           uint32_t newState);
  bool Finish(bool ok, uint32_t newState);
  void ShowError();
  // Runs a family command, under the reader's read lock when the port is the reader's too.
  template <typename F>
  bool Locked(F f);

  ITimecodeHost* m_pHost = nullptr;
  CTimecodeReader* m_pReader = nullptr;
  std::string m_strSpeedText;
};
