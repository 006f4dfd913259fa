// The controls of a dialog or wizard page as plain state.
#include "ui/core/CControlModel.h"

#include <algorithm>
#include <cctype>

namespace {
// Keeps each control's state in a map by id, with the declaration order in a separate list, and
// lets page code read and change it. Getters look the control up and fall back to a neutral value
// for an unknown id, while setters ignore such an id. Setters that change a control end in Touch,
// which raises the revision counter. Radio buttons are tied together by two maps, first button to
// members and member to first button. The two exchange functions at the end move a radio index or
// a list selection between the model and a dialog's variable.
const std::vector<int> kNoGroup;
}

// Declaring an id again overwrites its kind, text, flags and group, but keeps its place in the
// order and the rest of its state, such as items and check. The returned reference stays valid
// while more controls are added, because a std::map does not move its elements. Fields written
// through it after the call do not raise the revision.
ControlState& CControlModel::Add(CtlKind kind, int nId, const std::string& strText, unsigned nFlags) {
  ControlState& c = m_controls[nId];
  c.nId = nId;
  c.kind = kind;
  c.strText = strText;
  c.nFlags = nFlags;
  c.nGroup = m_nGroup;
  if (std::find(m_order.begin(), m_order.end(), nId) == m_order.end()) m_order.push_back(nId);
  Touch();
  return c;
}

// The box is added before m_nGroup changes, so it does not count as lying in itself.
void CControlModel::BeginGroup(int nId, const std::string& strTitle, unsigned nFlags) {
  Add(CtlKind::Group, nId, strTitle, nFlags);
  m_nGroup = nId;
}

void CControlModel::EndGroup() { m_nGroup = 0; }

// Each member maps to the first id, so the group can be found from any of its buttons. With ids
// 10, 14, 12, button 12 leads to group 10 and has index 2 there.
void CControlModel::AddRadioGroup(const std::vector<int>& ids) {
  if (ids.empty()) return;
  m_radioGroups[ids.front()] = ids;
  for (int id : ids) m_radioOf[id] = ids.front();
}

ControlState* CControlModel::Find(int nId) {
  auto it = m_controls.find(nId);
  return it == m_controls.end() ? nullptr : &it->second;
}

const ControlState* CControlModel::Find(int nId) const {
  auto it = m_controls.find(nId);
  return it == m_controls.end() ? nullptr : &it->second;
}

std::string CControlModel::Text(int nId) const {
  const ControlState* c = Find(nId);
  if (!c) return {};
  // Combos and single-selection lists report the selected item's text instead of strText, and an
  // empty string when nothing is selected.
  if (c->kind == CtlKind::Combo || (c->kind == CtlKind::List && !(c->nFlags & kCtlMultiSelect)))
    return c->nCurSel >= 0 && c->nCurSel < static_cast<int>(c->items.size()) ? c->items[c->nCurSel].strText
                                                                              : std::string();
  return c->strText;
}

void CControlModel::SetText(int nId, const std::string& s) {
  ControlState* c = Find(nId);
  // Writing the text a control already holds does not count as a change.
  if (!c || c->strText == s) return;
  c->strText = s;
  Touch();
}

int CControlModel::Check(int nId) const {
  const ControlState* c = Find(nId);
  return c ? c->nCheck : 0;
}

void CControlModel::SetCheckState(int nId, int n) {
  ControlState* c = Find(nId);
  if (!c) return;
  // Any nonzero value is stored as 1, so a 2 passed in reads back as 1.
  const int v = n ? 1 : 0;
  if (c->kind == CtlKind::Radio && v) {
    // Checking one radio button clears the others of its group.
    for (int id : RadioGroup(RadioGroupOf(nId)))
      if (ControlState* o = Find(id); o && id != nId) o->nCheck = 0;
  }
  c->nCheck = v;
  Touch();
}

bool CControlModel::IsEnabled(int nId) const {
  const ControlState* c = Find(nId);
  return c && c->bEnabled;
}

void CControlModel::Enable(int nId, bool b) {
  ControlState* c = Find(nId);
  if (!c || c->bEnabled == b) return;
  c->bEnabled = b;
  Touch();
}

void CControlModel::EnableAll(std::initializer_list<int> ids, bool b) {
  for (int id : ids) Enable(id, b);
}

bool CControlModel::IsVisible(int nId) const {
  const ControlState* c = Find(nId);
  return c && c->bVisible;
}

void CControlModel::Show(int nId, bool b) {
  ControlState* c = Find(nId);
  if (!c || c->bVisible == b) return;
  c->bVisible = b;
  Touch();
}

uint32_t CControlModel::Color(int nId) const {
  const ControlState* c = Find(nId);
  return c ? c->nColor : 0;
}

void CControlModel::SetColor(int nId, uint32_t v) {
  if (ControlState* c = Find(nId)) {
    c->nColor = v;
    Touch();
  }
}

// Takes the first checked button in group order; an unknown group also gives -1.
int CControlModel::Radio(int nFirstId) const {
  const std::vector<int>& ids = RadioGroup(nFirstId);
  for (size_t i = 0; i < ids.size(); ++i)
    if (Check(ids[i])) return static_cast<int>(i);
  return -1;
}

// Writes the buttons directly instead of through SetCheckState, so the whole group counts as one
// change. An index outside the group, such as -1, leaves every button unchecked.
void CControlModel::SetRadio(int nFirstId, int nIndex) {
  const std::vector<int>& ids = RadioGroup(nFirstId);
  for (size_t i = 0; i < ids.size(); ++i)
    if (ControlState* c = Find(ids[i])) c->nCheck = static_cast<int>(i) == nIndex ? 1 : 0;
  Touch();
}

int CControlModel::RadioGroupOf(int nId) const {
  auto it = m_radioOf.find(nId);
  return it == m_radioOf.end() ? 0 : it->second;
}

// The result is a reference, so an unknown group needs a vector that outlives the call. The shared
// empty one makes the callers' loops run zero times.
const std::vector<int>& CControlModel::RadioGroup(int nFirstId) const {
  auto it = m_radioGroups.find(nFirstId);
  return it == m_radioGroups.end() ? kNoGroup : it->second;
}

void CControlModel::ResetContent(int nId) {
  if (ControlState* c = Find(nId)) {
    c->items.clear();
    c->nCurSel = -1;
    Touch();
  }
}

int CControlModel::AddString(int nId, const std::string& s, int nData) {
  ControlState* c = Find(nId);
  if (!c) return -1;
  ListItem item{s, nData, false};
  size_t at = c->items.size();
  if (c->nFlags & kCtlSorted) {
    // A sorted list places the item before the first one whose text sorts after it (case-insensitive, as
    // the system's sorted lists compare), so equal texts keep their order of adding.
    auto lower = [](std::string t) {
      // std::tolower accepts only EOF and unsigned char values, so a byte above 127 in a signed
      // char must be cast first.
      for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return t;
    };
    const std::string key = lower(s);
    at = 0;
    while (at < c->items.size() && lower(c->items[at].strText) <= key) ++at;
  }
  c->items.insert(c->items.begin() + static_cast<long>(at), item);
  // Keeps the selection on the same item when the new one lands at or before it. With apple and
  // cherry in a sorted list and cherry selected (1), Banana goes in at 1 and nCurSel becomes 2. No
  // selection (-1) stays -1, since the insert position is at least 0.
  if (c->nCurSel >= static_cast<int>(at)) ++c->nCurSel;
  Touch();
  return static_cast<int>(at);
}

int CControlModel::GetCount(int nId) const {
  const ControlState* c = Find(nId);
  return c ? static_cast<int>(c->items.size()) : 0;
}

int CControlModel::GetItemData(int nId, int nIndex) const {
  const ControlState* c = Find(nId);
  if (!c || nIndex < 0 || nIndex >= static_cast<int>(c->items.size())) return -1;
  return c->items[nIndex].nData;
}

std::string CControlModel::GetItemText(int nId, int nIndex) const {
  const ControlState* c = Find(nId);
  if (!c || nIndex < 0 || nIndex >= static_cast<int>(c->items.size())) return {};
  return c->items[nIndex].strText;
}

int CControlModel::GetCurSel(int nId) const {
  const ControlState* c = Find(nId);
  return c ? c->nCurSel : -1;
}

void CControlModel::SetCurSel(int nId, int nIndex) {
  ControlState* c = Find(nId);
  if (!c) return;
  // An index outside the list clears the selection, so the items must be added before one is
  // selected.
  c->nCurSel = nIndex >= 0 && nIndex < static_cast<int>(c->items.size()) ? nIndex : -1;
  Touch();
}

int CControlModel::FindItemData(int nId, int nData) const {
  const ControlState* c = Find(nId);
  if (!c) return -1;
  for (size_t i = 0; i < c->items.size(); ++i)
    if (c->items[i].nData == nData) return static_cast<int>(i);
  return -1;
}

bool CControlModel::GetSel(int nId, int nIndex) const {
  const ControlState* c = Find(nId);
  return c && nIndex >= 0 && nIndex < static_cast<int>(c->items.size()) && c->items[nIndex].bSelected;
}

void CControlModel::SetSel(int nId, int nIndex, bool b) {
  ControlState* c = Find(nId);
  if (!c) return;
  // A negative index sets every item at once.
  if (nIndex < 0) {
    for (ListItem& i : c->items) i.bSelected = b;
  } else if (nIndex < static_cast<int>(c->items.size())) {
    c->items[nIndex].bSelected = b;
  }
  Touch();
}

void CControlModel::SetRange(int nId, int nLow, int nHigh) {
  if (ControlState* c = Find(nId)) {
    c->nRangeLow = nLow;
    c->nRangeHigh = nHigh;
    // A new range puts the bar back at its low end, so SetPos has to follow SetRange.
    c->nPos = nLow;
    Touch();
  }
}

void CControlModel::SetPos(int nId, int nPos) {
  if (ControlState* c = Find(nId)) {
    c->nPos = nPos;
    Touch();
  }
}

void DDX_RadioGroup(CDataExchange& dx, CControlModel& model, int nFirstId, int& value) {
  if (dx.Failed() || !model.Has(nFirstId)) return;
  if (dx.m_bSaveAndValidate)
    value = model.Radio(nFirstId);
  else
    model.SetRadio(nFirstId, value);
}

// On loading, an index the list does not have becomes no selection, and a later save then returns
// -1.
void DDX_CBIndex(CDataExchange& dx, CControlModel& model, int nId, int& value) {
  if (dx.Failed() || !model.Has(nId)) return;
  if (dx.m_bSaveAndValidate)
    value = model.GetCurSel(nId);
  else
    model.SetCurSel(nId, value);
}
