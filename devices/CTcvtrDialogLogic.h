// The rules of the deck and reader settings dialogs ("VTR Properties", "Time Code Reader Settings",
// "Vpedal Properties") and of the reader's property sheet, without widgets: the lists they fill, what a
// selection does to the record, "Restore Defaults", "Locate..." and what OK and Cancel keep. The windows in
// devices/ui show them.
#pragma once

#include <string>
#include <vector>

#include "devices/CTimecodeReader.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"

class CCaptionControl;
class CTimecodeReader;
class CVtrControl;
class ITimecodeHost;

struct TcListEntry {
  std::string strText;
  int nData = 0;
};

// "Time Code Reader Settings": the serial settings of one record.
class CTCRConnectionLogic {
public:
  static const std::vector<uint32_t>& BaudRates();   // 1200 ... 115200
  static std::vector<TcListEntry> PortList();         // "COM1" ... "COM8"
  void Begin(const TcDeviceInfo& d);
  void LoadSelections();
  // The record from the selections; a list without a selection keeps the field as it was.
  void ApplySelections();
  void RestoreDefaults();
  const char* DeviceName() const;
  TcDeviceInfo m_device;
  int m_nPort = -1, m_nBaud = -1, m_nParity = -1, m_nDataBits = -1, m_nStopBits = -1;
};

// "VTR Properties": the deck type and its delays.
class CVtrPropertiesLogic {
public:
  static const int kTypes[5];   // 9, 11, 14, 15, 13
  // Closes the deck (remembering whether it was open) and the reader; takes the deck's values.
  void Begin(CVtrControl& deck, CTimecodeReader* pReader);
  void SelectIndex(int nIndex);
  // OK: stores the choice (and reloads a reader that shares the record); then reopens the deck when it
  // was open and keeps its type.
  void End(bool bOk);
  int SelectedIndex() const;
  TcDeviceInfo m_work;
  int m_nType = kTcVideoPlayback;
  int m_nByteDelay = 0, m_nCommandDelay = 10;

private:
  CVtrControl* m_pDeck = nullptr;
  CTimecodeReader* m_pReader = nullptr;
  bool m_bWasOpen = false;
  int m_nTypeBefore = kTcVideoPlayback;
};

// The reader's property sheet: the device page's lists and buttons, the display page's flags.
class CTCReaderSheetLogic {
public:
  void Begin(CTimecodeReader& reader, CVtrControl* pDeck, CCaptionControl* pFacade, ITimecodeHost* pHost);
  std::vector<TcListEntry> TypeList() const;
  std::vector<TcListEntry> PortList() const;
  int PortIndex() const;
  struct ModeList {
    std::vector<std::string> entries;
    bool bEnabled = false;
  };
  ModeList GetModeList() const;
  bool LocateEnabled() const;
  bool ConfigureEnabled() const;
  bool HasSerialDialog() const;
  void SelectType(int nType);
  void SelectPort(int nPortValue);
  void SelectMode(int nIndex);
  // Tries the candidates of the address kind; the string id shown (8000 found, 9002 none).
  int Locate();
  // After the serial dialog's OK on the record: the reader takes and stores it, and an Ultech caption
  // device on the same port takes its serial settings.
  void ApplySerialSettings(const TcDeviceInfo& d);
  // Closes the deck and the reader before the serial dialog.
  void CloseForConfigure();
  void SetTimerUpdateFrames(int n);
  void SetDropFlag(int nBit, bool bOn);
  void Apply();
  // OK: stores the record as the current reader and hands a Sony or Panasonic record to the deck; returns
  // the string id to show (198 for the AEC box) or 0.
  int Ok();
  void Cancel();
  bool IsModified() const { return m_bModified; }

private:
  CTimecodeReader* m_pReader = nullptr;
  CVtrControl* m_pDeck = nullptr;
  CCaptionControl* m_pFacade = nullptr;
  ITimecodeHost* m_pHost = nullptr;
  TcDeviceInfo m_saved;
  TcReaderDisplayOptions m_savedOptions;
  bool m_bModified = false;
  void CloseReader();
};
