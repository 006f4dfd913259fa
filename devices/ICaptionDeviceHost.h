// What the caption device facade asks of the application around it: batch mode, the serial port
// register, the main window's device link reports, the document whose export settings configure a CDP
// encoder, the settings it reads, and the live distributor. Every answer has a default, so the facade runs
// without a host (tests, the probe tool).
#pragma once

#include <cstdint>
#include <string>

class CComPortOwners;
class CQuilloDoc;
class IBwkStream;

class ICaptionDeviceHost {
public:
  virtual ~ICaptionDeviceHost() = default;
  virtual bool IsBatchMode() const { return false; }
  // The batch job's export type (-1 without one).
  virtual int BatchExportType() const { return -1; }
  // The application's serial port register; null: ports are not shared.
  virtual CComPortOwners* ComPortOwners() { return nullptr; }
  // WM_COMM_REPORT to the main window: a device link error from the output thread (posted, never waits).
  virtual void PostCommReport(int nKind, uint32_t nValue) {}
  // The active document of the main frame; null when there is none.
  virtual CQuilloDoc* ActiveDocument() { return nullptr; }
  // "TranscriptionMode2" of the settings, and whether the grid's timing check runs: error 9208 is quiet then.
  virtual bool TranscriptionMode2() const { return false; }
  virtual bool TimingCheckRunning() const { return false; }
  // "ExePath" of the settings and the folder of the running program.
  virtual std::string ExePath() const { return {}; }
  virtual std::string ExecutableFolder() const { return {}; }
  // The live distributor; null: the facade's own null distributor.
  virtual IBwkStream* LiveDistributor() { return nullptr; }
  // The system's default beep.
  virtual void Beep() {}
  // The LAN connection's status text while it connects (the connect dialog's message).
  virtual void ShowConnectStatus(const std::string& strText) {}
};
