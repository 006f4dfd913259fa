// The update object of one command: the menu item, toolbar button, accelerator or status pane being
// refreshed asks the command's update handler whether it is enabled, checked and what it reads.
#pragma once

#include <string>

enum class CmdUIKind { MenuItem, ToolButton, Accelerator, StatusPane, Other };

class CCmdUI {
public:
  explicit CCmdUI(int nID, CmdUIKind kind = CmdUIKind::Other, std::string strText = {})
      : m_nID(nID), m_kind(kind), m_strText(std::move(strText)) {}

  void Enable(bool bOn = true) {
    m_bEnabled = bOn;
    m_bEnableChanged = true;
  }
  // 0 unchecked, 1 checked, 2 indeterminate.
  void SetCheck(int nCheck = 1) {
    m_nCheck = nCheck;
    m_bCheckChanged = true;
  }
  void SetText(const std::string& strText) {
    m_strText = strText;
    m_bTextChanged = true;
  }

  int GetID() const { return m_nID; }
  CmdUIKind GetKind() const { return m_kind; }
  bool IsMenuItem() const { return m_kind == CmdUIKind::MenuItem; }
  bool IsEnabled() const { return m_bEnabled; }
  int GetCheck() const { return m_nCheck; }
  // The current text: the menu item's or pane's text as the caller set it, or what the handler set.
  const std::string& GetText() const { return m_strText; }
  bool EnableChanged() const { return m_bEnableChanged; }
  bool CheckChanged() const { return m_bCheckChanged; }
  bool TextChanged() const { return m_bTextChanged; }

private:
  int m_nID;
  CmdUIKind m_kind;
  std::string m_strText;
  bool m_bEnabled = true;
  int m_nCheck = 0;
  bool m_bEnableChanged = false;
  bool m_bCheckChanged = false;
  bool m_bTextChanged = false;
};
