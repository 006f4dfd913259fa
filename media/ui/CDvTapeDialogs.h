// The two DV tape dialogs: "Capture DV Video" (dialog 274) records from the DV device into an AVI file and
// "Print DV Video To Tape" (dialog 273) plays a DV AVI file out to it. Their rules are CCaptureDvRules' and
// CPrintToTapeRules'; while a transfer runs, a zero timer turns the rules' loop, each turn waiting up to
// 100 ms for the device, so the Stop, Pause and Play buttons are handled between turns.
#pragma once

#include <QTimer>

#include "media/dv/DvTapeRules.h"
#include "ui/qt/CDialog.h"

class IReporter;

class CCaptureDvDlg : public CDialog {
public:
  static constexpr int kTemplate = 274;
  CCaptureDvDlg(IDvTapeDevice& device, IReporter& reporter, const std::string& strDefInputDir,
                const std::string& strDefInputDirVideo, QWidget* pParent = nullptr);
  CCaptureDvRules& Rules() { return m_rules; }
  // A browse result as the save-file dialog gives it (tests call it in place of the dialog).
  void SetOutputPath(const std::string& strPath);
  void OnStartCapture();
  // One turn of the running capture (the timer's; tests call it).
  void Turn();

protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int nID) override;

private:
  void ShowView();
  IDvTapeDevice& m_device;
  IReporter& m_reporter;
  CCaptureDvRules m_rules;
  QTimer m_timer;
};

class CPrintToTapeDlg : public CDialog {
public:
  static constexpr int kTemplate = 273;
  CPrintToTapeDlg(IDvTapeDevice& device, IReporter& reporter, const std::string& strDefInputDir,
                  const std::string& strDefInputDirVideo, QWidget* pParent = nullptr);
  CPrintToTapeRules& Rules() { return m_rules; }
  void SetInputPath(const std::string& strPath);
  void Turn();

protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int nID) override;

private:
  void ShowView();
  void Started(bool bStarted);
  IDvTapeDevice& m_device;
  IReporter& m_reporter;
  CPrintToTapeRules m_rules;
  QTimer m_timer;
};
