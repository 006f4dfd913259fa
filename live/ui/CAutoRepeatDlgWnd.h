// The "AutoRepeat Using System Timer" window (229): the AutoRepeat rules with their controls, the sending
// loop run inside the Start radio's handler, and the dialog's own time-code display on the system timer.
#pragma once

#include <memory>

#include "devices/CTimecodeReader.h"
#include "live/CAutoRepeatDlg.h"
#include "live/ui/LiveControlIds.h"
#include "ui/qt/CDialog.h"

class CConfiguration;

class CAutoRepeatDlgWnd : public CDialog, public IAutoRepeatHost {
public:
  CAutoRepeatDlgWnd(CConfiguration& config, CCaptionControl& facade, CTimecodeReader& viewReader,
                    QWidget* pParent = nullptr);
  ~CAutoRepeatDlgWnd() override;
  // Runs the window with the view's reader closed meanwhile; stores the settings however it ended.
  static bool Run(CConfiguration& config, CCaptionControl& facade, CTimecodeReader& viewReader,
                  QWidget* pParent = nullptr);
  CAutoRepeatDlg& Rules() { return *m_pRules; }

  // IAutoRepeatHost.
  void WaitAndDispatchOne(int nMs) override;
  void ErrorBox(const std::string& strText, int nFocusId) override;
  void WallClock(int& h, int& m, int& s) override;

protected:
  void DoDataExchange(CDataExchange& dx) override { m_pRules->DoDataExchange(dx); }
  void OnInitDialog() override;
  void OnCommand(int nID) override;
  void OnOK() override { OnCommand(IDC_AUTOREPEAT_CLOSE_BUTTON); }
  void OnCancel() override { OnCommand(IDC_AUTOREPEAT_CLOSE_BUTTON); }

private:
  void ApplyEnabling();
  void OnClicked(int nID);
  CTimecodeReader m_display;
  std::unique_ptr<CAutoRepeatReaderDisplay> m_pDisplay;
  std::unique_ptr<CAutoRepeatDlg> m_pRules;
};
