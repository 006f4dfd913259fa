// What the main view keeps for time code and transport: its time-code reader (control 32771) with its
// window, the deck front end, the transport commands, and the profile the reader and the deck write their
// sections of the settings file to ("TimecodeReader", "VTR"; written back when the view goes).
#pragma once

#include <memory>

#include "app/CViewTransport.h"
#include "devices/CTimecodeReader.h"
#include "devices/CVtrControl.h"
#include "devices/ITimecodeHost.h"
#include "platform/CSettingsStore.h"
#include "platform/ComPortOwners.h"

class IViewHost;
class QWidget;

class CViewTimecode : public ITimecodeHost {
public:
  explicit CViewTimecode(IViewHost& host);
  ~CViewTimecode() override;

  bool IsBatchMode() const override;
  IReporter* Reporter() override;
  CSettingsStore* Profile() override { return &m_profile; }
  CComPortOwners* ComPortOwners() override { return &m_owners; }
  const CComPortMap* PortMap() override;
  CQuilloDoc* ActiveDocument() override;
  CConfiguration* Configuration() override;
  CTimerSet* Timers() override;
  void PostShowRows(intptr_t wParam, intptr_t lParam) override;
  // The DV scan of the video file fills the reader's table of scanned time codes.
  int ScanDvTimeCode(const std::u16string& strPath, CTimecode& first, bool& bFound) override;

  CTimecodeReader m_reader;
  CVtrControl m_deck;
  CViewTransport m_transport;

private:
  IViewHost& m_host;
  CSettingsStore m_profile;
  CComPortOwners m_owners;
};

// The reader's window in the view's form (creating what the view keeps for time code on first use).
QWidget* CreateTimecodeReaderWindow(QWidget* pParent, std::unique_ptr<CViewTimecode>& pTimecode);
