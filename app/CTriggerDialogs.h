// The trigger dialogs on Qt, over their rules (app/TriggerDialogRules): the Wink short trigger selector of a
// row ("Short Triggers", 211) with its trigger editor ("Short Trigger", 212), the "Wink Trigger Defaults"
// (210), the V-chip rating editor ("V-Chip Rating", 219) and the "V-Chip Properties" (218). Each runs
// through one static operation: TRUE after OK with the values written back; Cancel changes nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/TriggerDialogRules.h"
#include "app/resources/ControlIds.h"
#include "ui/qt/CDialog.h"

class CConfiguration;
class CWinkTriggerList;

// A short trigger's name, duration and the texts it sends on T2 and in XDS.
class CWinkTriggerEditDlg : public CDialog {
public:
  // Edits the fields; TRUE on an accepted OK with the trigger made in the time-code mode.
  static bool Run(WinkTriggerFields& fields, int nTimeCodeMode, CWinkTrigger& out, QWidget* pParent);
  CWinkTriggerEditDlg(const WinkTriggerFields& fields, int nTimeCodeMode, QWidget* pParent);
  WinkTriggerFields m_fields;
  CWinkTrigger m_trigger;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override { UpdateControls(); }
  void OnOK() override;

private:
  void UpdateControls();
  int m_nMode;
};

// The short triggers of one row: the pool's triggers to check, New and Edit.
class CWinkSelectDlg : public CDialog {
public:
  // The row's ids in and out; new triggers go into the pool on OK only.
  static bool Select(CWinkTriggerList& pool, int nTimeCodeMode, const WinkDefaults& defaults,
                     const std::string& strStart, const std::string& strDuration, std::vector<uint16_t>& ids,
                     QWidget* pParent);
  CWinkSelectDlg(const CWinkTriggerList& pool, const std::vector<uint16_t>& ids, int nTimeCodeMode,
                 const WinkDefaults& defaults, QWidget* pParent);

  CWinkSelectRules m_rules;
  // The trigger editor (tests put a script in its place): the fields in, TRUE with the trigger made.
  std::function<bool(WinkTriggerFields&, CWinkTrigger&)> m_editTrigger;
  std::string m_strStart, m_strDuration;
  void FillList();
  int SelectedEntry() const;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnCommand(int nID) override;

private:
  void UpdateButtons();
  int m_nMode;
  WinkDefaults m_defaults;
};

// "Wink Trigger Defaults": the program's three defaults, and with the check box also the settings'.
class CWinkPropertiesDlg : public CDialog {
public:
  static bool Edit(CConfiguration& cfg, CWinkTriggerList& pool, QWidget* pParent);
  explicit CWinkPropertiesDlg(QWidget* pParent = nullptr) : CDialog(IDD_WINK_TRIGGER_DEFAULTS, pParent) {}
  int m_nDuration = 10, m_bSendText = 1, m_bSendXds = 1, m_bAlsoSettings = 0;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;
};

// "V-Chip Rating": the rating system, its value and the US TV content flags of a rating.
class CVChipTriggerDlg : public CDialog {
public:
  static bool Edit(CVChipTrigger& trigger, const std::string& strStart, const std::string& strStop,
                   QWidget* pParent);
  CVChipTriggerDlg(const CVChipTrigger& trigger, QWidget* pParent);
  CVChipTrigger m_trigger;
  std::string m_strStart, m_strStop;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnOK() override;

private:
  // The value list of the chosen system and the content boxes it offers.
  void ShowSystem();
  void UpdateContent();
  void ReadControls();
  bool m_bFilling = false;
};

// "V-Chip Properties": the program's network name, call letters and the sending of each XDS packet class.
class CVChipPropertiesDlg : public CDialog {
public:
  static bool Edit(CVChipTriggerList& pool, QWidget* pParent);
  CVChipPropertiesDlg(const CVChipTriggerList& pool, QWidget* pParent);
  VChipPropertiesFields m_fields;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override { UpdateControls(); }
  void OnOK() override;

private:
  void UpdateControls();
};
