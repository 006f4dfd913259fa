// The windows of bridge mode: "Bridge Mode" (307), which relays while it is open, and "Bridge Mode
// Options" (308), which chooses the bridge port.
#pragma once

#include <memory>

#include "live/CBridgeDlg.h"
#include "ui/qt/CDialog.h"

class CBridgeDlgWnd : public CDialog {
public:
  CBridgeDlgWnd(CCaptionControl& facade, CConfiguration& config, IReporter& reporter, QWidget* pParent = nullptr);
  ~CBridgeDlgWnd() override;
  // Runs the window modally: IDOK after Exit, IDCANCEL when the bridge could not start.
  static int Run(CCaptionControl& facade, CConfiguration& config, IReporter& reporter, QWidget* pParent = nullptr);
  CBridgeDlg& Bridge() { return *m_pBridge; }

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  void Refresh();
  std::unique_ptr<CBridgeDlg> m_pBridge;
};

class CBridgeSettingsWnd : public CDialog {
public:
  CBridgeSettingsWnd(CCaptionControl& facade, CConfiguration& config, QWidget* pParent = nullptr);
  // Runs the window; on OK the chosen port goes to "BridgeModePort".
  static int Run(CCaptionControl& facade, CConfiguration& config, QWidget* pParent = nullptr);

protected:
  void OnInitDialog() override;
  void OnOK() override;

private:
  CCaptionControl& m_facade;
  CConfiguration& m_config;
  CBridgeSettingsDlg m_rules;
};
