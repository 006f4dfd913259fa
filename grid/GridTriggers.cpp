// Trigger editing in the grid: the WebTV link of the selected rows, deleting links, Wink triggers and V-chip
// ratings, and the rating shortcuts with their update rules. Every command is one grid transaction.
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/CVChipTriggerList.h"
#include "document/CWebTVTriggerList.h"
#include "grid/CFormGridCore.h"

namespace {

constexpr const char* kMixedWithBlank =
    "The selected rows have valid WebTV Links mixed with blank rows.\nEditing the WebTV Link will set all "
    "selected rows (blank or not) to the same link value.\n\nAre you sure you want to continue?";
constexpr const char* kMultiple =
    "The selected rows have multiple WebTV Links.\nEditing the WebTV Link will set all selected rows to the "
    "same link value.\n\nAre you sure you want to continue?";

// The first and last command of each rating system's values.
struct RatingRange {
  int nFirst, nLast, nSystem;
};
constexpr RatingRange kRatingRanges[] = {
    {32968, 32975, kVChipMpaa}, {32976, 32982, kVChipUsTv}, {33058, 33064, kVChipCanadianEnglish},
    {33065, 33070, kVChipCanadianFrench}};

int ValueSlotOfSystem(int nSystem) {
  switch (nSystem) {
    case kVChipMpaa: return VALUE_VCHIP_MPAA;
    case kVChipUsTv: return VALUE_VCHIP_TV;
    case kVChipCanadianEnglish: return VALUE_VCHIP_CANENG;
    default: return VALUE_VCHIP_CANFRE;
  }
}

int RatingOfSystem(const CVChipTrigger& t, int nSystem) {
  switch (nSystem) {
    case kVChipMpaa: return t.m_nMpaaRating;
    case kVChipUsTv: return t.m_nTVRating;
    case kVChipCanadianEnglish: return t.m_nCanEngRating;
    default: return t.m_nCanFreRating;
  }
}

// Whether a US TV rating offers a content flag: A and S with TV-PG, TV-14 and TV-MA; V also with TV-Y7;
// D with TV-PG and TV-14.
bool ContentAllowed(uint16_t wBit, int nTvRating) {
  switch (wBit) {
    case kVChipLanguage:
    case kVChipSex: return nTvRating == 4 || nTvRating == 5 || nTvRating == 6;
    case kVChipViolence: return nTvRating == 2 || nTvRating == 4 || nTvRating == 5 || nTvRating == 6;
    case kVChipDialog: return nTvRating == 4 || nTvRating == 5;
    default: return false;
  }
}

}  // namespace

bool CFormGridCore::RatingOfCommand(int nCommand, int& nSystem, int& nValue) {
  for (const RatingRange& r : kRatingRanges)
    if (nCommand >= r.nFirst && nCommand <= r.nLast) {
      nSystem = r.nSystem;
      nValue = nCommand - r.nFirst;
      return true;
    }
  return false;
}

int CFormGridCore::SystemOfCommand(int nCommand) {
  switch (nCommand) {
    case 32965: return kVChipMpaa;
    case 32966: return kVChipUsTv;
    case 33056: return kVChipCanadianEnglish;
    case 33057: return kVChipCanadianFrench;
    default: return -1;
  }
}

uint16_t CFormGridCore::ContentBitOfCommand(int nCommand) {
  switch (nCommand) {
    case 32984: return kVChipViolence;
    case 32983: return kVChipLanguage;
    case 32985: return kVChipSex;
    case 32986: return kVChipDialog;
    default: return 0;
  }
}

bool CFormGridCore::EditWebTVLink() {
  if (!m_pDoc || IsReadOnly()) return false;
  const std::vector<int> rows = SelectedBodyRows();
  CWebTVTriggerList* list = m_pDoc->GetWebTVTriggerList();
  if (rows.empty() || !list) return false;
  // The first row's start, the stop of the last row that has one, and whether the links differ or some
  // rows after the first link have none.
  CTimecode tc;
  std::string strStart, strStop;
  if (m_pDoc->GetStartTime(rows.front(), tc)) strStart = tc.GetText();
  uint16_t wCurrent = 0;
  bool bMixed = false, bPartlyBlank = false;
  for (int r : rows) {
    if (m_pDoc->GetStopTime(r, tc)) strStop = tc.GetText();
    uint16_t w = 0;
    m_pDoc->GetWebTVLink(r, w);
    if (w != 0 && wCurrent == 0)
      wCurrent = w;
    else if (w != 0 && w != wCurrent)
      bMixed = true;
    else if (w == 0 && wCurrent != 0)
      bPartlyBlank = true;
  }
  if (wCurrent != 0 && (bPartlyBlank || bMixed)) {
    const char* question = bPartlyBlank && !bMixed ? kMixedWithBlank : kMultiple;
    if (Message(question, ReportButtons::YesNo, ReportIcon::Question) != ReportAnswer::Yes) return false;
  }
  std::u16string link = list->GetLinkText(wCurrent);
  if (!m_pHost || !m_pHost->EditWebTVLink(link, strStart, strStop) || link.empty()) return false;
  // The entry of the same link (in any letter case) takes the dialog's text; else a new entry.
  uint16_t wId = 0;
  if (!list->FindOrAdd(link, wId)) return false;
  list->SetLinkText(wId, link);
  BeginTrans("WebTV Link");
  for (int r : rows) SetCellShort(r, COL_WEBTV, wId);
  CommitTrans();
  RefreshGrid(2);
  return true;
}

void CFormGridCore::DeleteWebTVLink() {
  if (!m_pDoc || IsReadOnly()) return;
  BeginTrans("Delete WebTV Link");
  for (int r : SelectedBodyRows()) SetCellShort(r, COL_WEBTV, 0);
  CommitTrans();
  RefreshGrid(2);
}

void CFormGridCore::DeleteWinkTriggers() {
  if (!m_pDoc || IsReadOnly()) return;
  BeginTrans("Delete Short Triggers");
  for (int r : SelectedBodyRows()) SetCellValue(r, COL_WINK, "0");
  CommitTrans();
  RefreshGrid(2);
}

void CFormGridCore::DeleteVChipRating() {
  if (!m_pDoc || IsReadOnly()) return;
  BeginTrans("Delete Rating");
  for (int r : SelectedBodyRows()) SetCellShort(r, COL_VCHIP, 0);
  CommitTrans();
  RefreshGrid(2);
}

bool CFormGridCore::CanDeleteWebTVLink() const {
  uint16_t w = 0;
  const int row = GetCurrentRow();
  return m_pDoc && IsCaptionDevice() && !IsReadOnly() && row > 0 && m_pDoc->GetWebTVLink(row, w) && w != 0;
}

bool CFormGridCore::CanDeleteWinkTriggers() const {
  std::vector<uint16_t> ids;
  const int row = GetCurrentRow();
  return m_pDoc && IsCaptionDevice() && !IsReadOnly() && row > 0 && m_pDoc->GetWinkTriggers(row, ids) &&
         !ids.empty();
}

bool CFormGridCore::CanDeleteVChipRating() const {
  uint16_t w = 0;
  const int row = GetCurrentRow();
  return m_pDoc && IsCaptionDevice() && !IsReadOnly() && row > 0 && m_pDoc->GetVChipTrigger(row, w) && w != 0;
}

CVChipTrigger CFormGridCore::GetCommonVChipTrigger() const {
  if (m_pDoc)
    if (const CVChipTriggerList* list = m_pDoc->GetVChipTriggerList())
      for (int r : SelectedBodyRows()) {
        uint16_t w = 0;
        if (m_pDoc->GetVChipTrigger(r, w) && w != 0)
          if (const CVChipTrigger* t = list->FindById(w)) return *t;
      }
  return CVChipTrigger();
}

void CFormGridCore::SetRatingSystem(int nCommand) {
  const int nSystem = SystemOfCommand(nCommand);
  if (!m_pDoc || IsReadOnly() || nSystem < 0) return;
  BeginTrans("Rating System");
  for (int r : SelectedBodyRows()) {
    uint16_t w = 0;
    if (m_pDoc->GetVChipTrigger(r, w) && w != 0)
      SetCellShort(r, VALUE_VCHIP_SYSTEM, static_cast<uint16_t>(nSystem));
  }
  CommitTrans();
  RefreshGrid(2);
}

void CFormGridCore::SetRating(int nCommand) {
  int nSystem = 0, nValue = 0;
  if (!m_pDoc || IsReadOnly() || !RatingOfCommand(nCommand, nSystem, nValue)) return;
  BeginTrans("Rating");
  for (int r : SelectedBodyRows()) {
    uint16_t w = 0;
    if (m_pDoc->GetVChipTrigger(r, w) && w != 0)
      SetCellShort(r, ValueSlotOfSystem(nSystem), static_cast<uint16_t>(nValue));
  }
  CommitTrans();
  RefreshGrid(2);
}

void CFormGridCore::ToggleContentFlag(int nCommand) {
  const uint16_t wBit = ContentBitOfCommand(nCommand);
  if (!m_pDoc || IsReadOnly() || wBit == 0) return;
  BeginTrans("Content Flag");
  for (int r : SelectedBodyRows()) {
    uint16_t w = 0, flags = 0;
    if (!m_pDoc->GetVChipTrigger(r, w) || w == 0) continue;
    m_pDoc->GetVChipContentFlags(r, flags);
    SetCellShort(r, VALUE_VCHIP_CONTENT, static_cast<uint16_t>(flags ^ wBit));
  }
  CommitTrans();
  RefreshGrid(2);
}

CFormGridCore::MenuState CFormGridCore::OnUpdateRatingSystem(int nCommand) const {
  if (!m_pDoc || !IsCaptionDevice() || IsReadOnly()) return {};
  const CVChipTrigger t = GetCommonVChipTrigger();
  return {true, t.m_nRatingSystem == SystemOfCommand(nCommand)};
}

CFormGridCore::MenuState CFormGridCore::OnUpdateRating(int nCommand) const {
  int nSystem = 0, nValue = 0;
  if (!m_pDoc || !IsCaptionDevice() || IsReadOnly() || !RatingOfCommand(nCommand, nSystem, nValue)) return {};
  const CVChipTrigger t = GetCommonVChipTrigger();
  return {t.m_nRatingSystem == nSystem, RatingOfSystem(t, nSystem) == nValue};
}

CFormGridCore::MenuState CFormGridCore::OnUpdateContentFlag(int nCommand) const {
  const uint16_t wBit = ContentBitOfCommand(nCommand);
  if (!m_pDoc || !IsCaptionDevice() || IsReadOnly() || wBit == 0) return {};
  const CVChipTrigger t = GetCommonVChipTrigger();
  return {t.m_nRatingSystem == kVChipUsTv && ContentAllowed(wBit, t.m_nTVRating), (t.m_wContentFlags & wBit) != 0};
}
