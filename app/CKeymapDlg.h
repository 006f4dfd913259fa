// The Customize Keystrokes dialog (template 198), which edits a copy of the key map, and the New Keystroke
// dialog (template 199), which captures one key combination.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/CKeystrokeMap.h"
#include "app/resources/ControlIds.h"
#include "ui/qt/CDialog.h"

// The name of a command in the dialog's command table (empty when it has none).
std::string GetKeymapCommandName(int nCommand);

// One row of the dialog's command table: the group it is listed under, the command and its name.
struct KeymapCommandRow {
  int nGroup;
  int nCommand;
  const char* pszName;
};
// The dialog's command table in the order shown.
const std::vector<KeymapCommandRow>& GetKeymapCommandRows();

class CKeymapDlg : public CDialog {
public:
  // Edits a copy; on OK the map takes the copy. TRUE on OK.
  static bool Run(CKeystrokeMap& map, QWidget* pParent);
  CKeymapDlg(const CKeystrokeMap& map, QWidget* pParent);
  CKeystrokeMap m_map;
  void FillCommandList();
  void SelectGroup(int nGroup);
  void ClearSelected();
  // Binds the selected command to the combination (the questions of "Set" included).
  void SetSelected(uint16_t nModifiers, uint16_t nKey);
  int m_nGroup = 0;

protected:
  void OnInitDialog() override;
  void OnCommand(int nID) override;
};

class CGetKeystrokeDlg : public CDialog {
public:
  static bool GetKeystroke(const std::string& strCommand, uint16_t& nModifiers, uint16_t& nKey, bool bTranscription,
                           QWidget* pParent);
  CGetKeystrokeDlg(QWidget* pParent) : CDialog(IDD_NEW_KEYSTROKE, pParent) {}
  std::string m_strCommand;
  uint16_t m_nModifiers = 0, m_nKey = 0;
  bool m_bTranscription = false;

protected:
  void OnInitDialog() override;
  void OnCommand(int nID) override;
  bool event(QEvent* e) override;
};
