// The controls of a dialog or wizard page as plain state, by control id: texts, checks, enabling and
// visibility, list items with their data and selection. A page's rules work on this model (and tests drive
// them without widgets); the widget layer mirrors it both ways. The declaration order is also the layout
// order the widget layer follows: groups, rows and columns.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/core/CDataExchange.h"

enum class CtlKind : uint8_t {
  Label,     // a static text
  Edit,      // a one-line edit
  Check,     // a check box
  Radio,     // a radio button of a group
  Combo,     // a drop-down list
  List,      // a list box (kCtlMultiSelect: several items selected)
  Button,    // a push button
  Color,     // a colour swatch button
  Progress,  // a progress bar
  Group,     // a group box; the controls until EndGroup lie in it
};

// Layout and behaviour flags of a declared control.
inline constexpr unsigned kCtlSameRow = 1u << 0;      // on the row of the control before it
inline constexpr unsigned kCtlWrap = 1u << 1;         // a long text that wraps (labels, check boxes, radios)
inline constexpr unsigned kCtlSorted = 1u << 2;       // a list whose items are kept sorted by text
inline constexpr unsigned kCtlMultiSelect = 1u << 3;  // a list box with several selected items
inline constexpr unsigned kCtlColumnBreak = 1u << 4;  // starts the page's next column
inline constexpr unsigned kCtlStretch = 1u << 5;      // takes the row's spare width
inline constexpr unsigned kCtlIndent = 1u << 6;       // the row starts indented (a control under a radio)
inline constexpr unsigned kCtlReadOnly = 1u << 7;     // an edit that shows a value only

struct ListItem {
  std::string strText;
  int nData = 0;
  bool bSelected = false;  // multiple-selection lists
};

struct ControlState {
  int nId = 0;
  CtlKind kind = CtlKind::Label;
  std::string strText;
  unsigned nFlags = 0;
  int nGroup = 0;  // the group box it lies in, 0 for none
  int nCheck = 0;
  bool bEnabled = true;
  bool bVisible = true;
  int nMaxChars = 0;  // edits: 0 no limit
  int nWidth = 0;     // a width hint in pixels, 0 the widget's own
  uint32_t nColor = 0;
  int nRangeLow = 0, nRangeHigh = 100, nPos = 0;  // progress bars
  std::vector<ListItem> items;
  int nCurSel = -1;
};

// What the model tells its mirror: which control changed since the mirror last looked.
class CControlModel : public IDialogControls {
public:
  // Declaring the controls, in layout order.
  ControlState& Add(CtlKind kind, int nId, const std::string& strText = {}, unsigned nFlags = 0);
  void BeginGroup(int nId, const std::string& strTitle, unsigned nFlags = 0);
  void EndGroup();
  // A radio group: the buttons in order (their ids need not be consecutive).
  void AddRadioGroup(const std::vector<int>& ids);

  bool Has(int nId) const { return m_controls.count(nId) != 0; }
  ControlState* Find(int nId);
  const ControlState* Find(int nId) const;
  const std::vector<int>& Order() const { return m_order; }

  std::string Text(int nId) const;
  void SetText(int nId, const std::string& s);
  int Check(int nId) const;
  void SetCheckState(int nId, int n);
  bool IsEnabled(int nId) const;
  void Enable(int nId, bool b = true);
  void EnableAll(std::initializer_list<int> ids, bool b);
  bool IsVisible(int nId) const;
  void Show(int nId, bool b = true);
  uint32_t Color(int nId) const;
  void SetColor(int nId, uint32_t c);

  // Radio groups by the id of their first button: the index of the checked button, -1 when none.
  int Radio(int nFirstId) const;
  void SetRadio(int nFirstId, int nIndex);
  // The first button of the group a radio button belongs to, 0 when none.
  int RadioGroupOf(int nId) const;
  const std::vector<int>& RadioGroup(int nFirstId) const;

  // Lists and drop-down lists.
  void ResetContent(int nId);
  int AddString(int nId, const std::string& s, int nData = 0);  // the new item's index (sorted lists: its place)
  int GetCount(int nId) const;
  int GetItemData(int nId, int nIndex) const;
  std::string GetItemText(int nId, int nIndex) const;
  int GetCurSel(int nId) const;
  void SetCurSel(int nId, int nIndex);
  int FindItemData(int nId, int nData) const;  // -1 when no item carries it
  bool GetSel(int nId, int nIndex) const;
  void SetSel(int nId, int nIndex, bool b);

  // Progress bars.
  void SetRange(int nId, int nLow, int nHigh);
  void SetPos(int nId, int nPos);

  // The focus a failed validation asked for (0 none) and a counter of changes for the mirror.
  int FocusRequest() const { return m_nFocus; }
  void ClearFocusRequest() { m_nFocus = 0; }
  uint64_t Revision() const { return m_nRevision; }

  // IDialogControls: texts, checks and radio groups for the data exchange.
  bool HasControl(int nID) const override { return Has(nID); }
  std::string GetControlText(int nID) const override { return Text(nID); }
  void SetControlText(int nID, const std::string& strText) override { SetText(nID, strText); }
  int GetCheck(int nID) const override { return Check(nID); }
  void SetCheck(int nID, int nCheck) override { SetCheckState(nID, nCheck); }
  int GetRadioGroupSize(int nFirstID) const override { return static_cast<int>(RadioGroup(nFirstID).size()); }
  void FocusControl(int nID) override { m_nFocus = nID; }

private:
  void Touch() { ++m_nRevision; }
  std::map<int, ControlState> m_controls;
  std::vector<int> m_order;
  std::map<int, std::vector<int>> m_radioGroups;
  std::map<int, int> m_radioOf;
  int m_nGroup = 0;
  int m_nFocus = 0;
  uint64_t m_nRevision = 0;
};

// Data exchange of a radio group whose buttons need not have consecutive ids.
void DDX_RadioGroup(CDataExchange& dx, CControlModel& model, int nFirstId, int& value);
// Data exchange of a drop-down list's selection index.
void DDX_CBIndex(CDataExchange& dx, CControlModel& model, int nId, int& value);
