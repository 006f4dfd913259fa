// What the time-code reader and the deck front end need of the program: the settings they keep their own
// sections in ("TimecodeReader", "VTR"), the port table, the operator, the active document and settings,
// the window timers, and the main frame's row display. The shell implements it; tests give their own.
#pragma once

#include <cstdint>
#include <string>

class CComPortMap;
class CComPortOwners;
class CConfiguration;
class CQuilloDoc;
class CSettingsStore;
class CTimecode;
class CTimerSet;
class IReporter;

class ITimecodeHost {
public:
  virtual ~ITimecodeHost() = default;
  virtual bool IsBatchMode() const { return false; }
  virtual IReporter* Reporter() = 0;
  // The profile the reader and deck write at once (null: nothing is read or stored).
  virtual CSettingsStore* Profile() = 0;
  virtual CComPortOwners* ComPortOwners() { return nullptr; }
  virtual const CComPortMap* PortMap() { return nullptr; }
  virtual CQuilloDoc* ActiveDocument() { return nullptr; }
  virtual CConfiguration* Configuration() { return nullptr; }
  virtual CTimerSet* Timers() { return nullptr; }
  // The main frame shows rows (its busy flag) and takes WM_AUTOSYNC_SHOW_ROWS.
  virtual bool IsFrameShowingRows() const { return false; }
  virtual void PostShowRows(intptr_t wParam, intptr_t lParam) {}
  // The document's time-code scans of its video file: 0 success with found set, 2 not that kind of file,
  // 3 out of memory, another value another failure. They fill the reader's scanned table.
  virtual int ScanMpegTimeCode(const std::u16string& strPath, CTimecode& first, bool& bFound) { return 2; }
  virtual int ScanDvTimeCode(const std::u16string& strPath, CTimecode& first, bool& bFound) { return 1; }
};
