// A dialog built from its template (ui/core/Resources.h): the controls of the template at their places,
// addressed by control id, with data exchange and the usual OK/Cancel behaviour. OK runs the saving
// exchange and closes only when it validates.
#pragma once

#include <QDialog>
#include <map>
#include <string>

#include "ui/core/CDataExchange.h"

class QAbstractButton;

class CDialog : public QDialog, public IDialogControls {
public:
  explicit CDialog(int nTemplate, QWidget* pParent = nullptr);

  // The modal run: the button id that closed it (IDOK, IDCANCEL, or the id given to EndDialog).
  int DoModal();
  void EndDialog(int nResult);
  // Data exchange with the controls; FALSE when saving failed validation (the message is shown).
  bool UpdateData(bool bSaveAndValidate = true);

  QWidget* GetDlgItem(int nID) const;
  int GetTemplateId() const { return m_nTemplate; }
  void SetDlgItemText(int nID, const std::string& strText) { SetControlText(nID, strText); }
  std::string GetDlgItemText(int nID) const { return GetControlText(nID); }
  void EnableDlgItem(int nID, bool bEnable);
  void ShowDlgItem(int nID, bool bShow);

  // IDialogControls.
  bool HasControl(int nID) const override;
  std::string GetControlText(int nID) const override;
  void SetControlText(int nID, const std::string& strText) override;
  int GetCheck(int nID) const override;
  void SetCheck(int nID, int nCheck) override;
  int GetRadioGroupSize(int nFirstID) const override;
  void FocusControl(int nID) override;

protected:
  virtual void DoDataExchange(CDataExchange& dx) {}
  // Runs when the dialog opens, after the loading exchange.
  virtual void OnInitDialog() {}
  virtual void OnOK();
  virtual void OnCancel();
  // A push button other than OK and Cancel was pressed.
  virtual void OnCommand(int nID) {}
  void reject() override { OnCancel(); }
  void showEvent(QShowEvent* e) override;

private:
  void Build();
  void FitTexts();
  int m_nTemplate;
  std::map<int, QWidget*> m_controls;
  std::map<int, int> m_radioGroups;  // first id -> count
  int m_nResult = 2;
  bool m_bInitDone = false;
};
