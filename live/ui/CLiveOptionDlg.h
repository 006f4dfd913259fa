// The window of a live caption option dialog: the dialog template of the rules' id, the rules' data
// exchange, their clicks and enabling, and OK refused while the rules' own check fails.
#pragma once

#include "live/LiveOptionDialogs.h"
#include "ui/qt/CDialog.h"

class CLiveOptionDlg : public CDialog {
public:
  CLiveOptionDlg(CLiveOptionRules& rules, QWidget* pParent = nullptr);

protected:
  void DoDataExchange(CDataExchange& dx) override { m_rules.DoDataExchange(dx); }
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int nID) override;

private:
  void ApplyEnabling();
  CLiveOptionRules& m_rules;
};
