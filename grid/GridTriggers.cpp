// Trigger editing in the grid: the WebTV link of the selected rows, deleting links, Wink triggers and V-chip
// ratings, and the rating shortcuts with their update rules. Every command is one grid transaction.
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/CVChipTriggerList.h"
#include "document/CWebTVTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "grid/CFormGridCore.h"
#include "platform/TextEncoding.h"
#include "ui/core/CommandIds.h"

namespace {

constexpr const char* kMixedWithBlank =
    "The selected rows have valid WebTV Links mixed with blank rows.\nEditing the WebTV Link will set all "
    "selected rows (blank or not) to the same link value.\n\nAre you sure you want to continue?";
constexpr const char* kMultiple =
    "The selected rows have multiple WebTV Links.\nEditing the WebTV Link will set all selected rows to the "
    "same link value.\n\nAre you sure you want to continue?";

constexpr const char* kRatingMixedWithBlank =
    "The selected rows have valid V-Chip ratings mixed with blank rows.\nEditing the V-Chip rating will set all "
    "selected rows (blank or not) to the same rating.\n\nAre you sure you want to continue?";
constexpr const char* kRatingMultiple =
    "The selected rows have multiple V-Chip Rating values.\nEditing the V-Chip Rating will set all selected rows "
    "to the same rating.\n\nAre you sure you want to continue?";

// What the edits of the selected rows show and ask: the first row's start, the stop of the last row that
// has one, the first trigger id found, and whether a later row has another id (mixed) or none (partly
// blank).
struct RowsScan {
  std::string strStart, strStop;
  uint16_t wCurrent = 0;
  bool bMixed = false, bPartlyBlank = false;
};

// rows must not be empty, since its front is read at once. getId returns 0 for a row without a
// trigger. Ids 5, 0, 7 give wCurrent 5 with both flags set: the 0 after the 5 makes the selection
// partly blank and the 7 makes it mixed.
template <typename GetId>
RowsScan ScanRows(const CQuilloDoc& doc, const std::vector<int>& rows, GetId getId) {
  RowsScan s;
  CTimecode tc;
  if (doc.GetStartTime(rows.front(), tc)) s.strStart = tc.GetText();
  for (int r : rows) {
    // A later stop replaces an earlier one, and a row without a stop leaves the last one found in
    // place.
    if (doc.GetStopTime(r, tc)) s.strStop = tc.GetText();
    const uint16_t w = getId(r);
    if (w != 0 && s.wCurrent == 0)
      s.wCurrent = w;
    else if (w != 0 && w != s.wCurrent)
      s.bMixed = true;
    else if (w == 0 && s.wCurrent != 0)
      s.bPartlyBlank = true;
  }
  return s;
}

// The first and last command of each rating system's values.
struct RatingRange {
  int nFirst, nLast, nSystem;
};
// RatingOfCommand takes the distance from nFirst as the rating value, so the commands of a range
// must stay consecutive and in the order of the stored values.
constexpr RatingRange kRatingRanges[] = {
    {ID_VCHIP_MPAA_NA, ID_VCHIP_MPAA_NOT_RATED, kVChipMpaa}, {ID_VCHIP_US_TV_NA, ID_VCHIP_US_TV_TV_MA, kVChipUsTv}, {ID_VCHIP_CANADIAN_ENGLISH_E, ID_VCHIP_CANADIAN_ENGLISH_18_PLUS, kVChipCanadianEnglish},
    {ID_VCHIP_CANADIAN_FRENCH_E, ID_VCHIP_CANADIAN_FRENCH_18_ANS_PLUS, kVChipCanadianFrench}};

// Must name the same systems as RatingOfSystem: SetRating writes through this slot, and the menu
// state reads the field given there. The default branch of both stands for Canadian French.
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

}  // namespace

// The fourth command of a range gives the value 3. On false nSystem and nValue are left as they
// were, so callers test the result before using them.
bool CFormGridCore::RatingOfCommand(int nCommand, int& nSystem, int& nValue) {
  for (const RatingRange& r : kRatingRanges)
    if (nCommand >= r.nFirst && nCommand <= r.nLast) {
      nSystem = r.nSystem;
      nValue = nCommand - r.nFirst;
      return true;
    }
  return false;
}

// Returns -1 for a command that is not a rating system, which SetRatingSystem takes as a reason to
// do nothing.
int CFormGridCore::SystemOfCommand(int nCommand) {
  switch (nCommand) {
    case ID_VCHIP_SYSTEM_MPAA: return kVChipMpaa;
    case ID_VCHIP_SYSTEM_US_TV: return kVChipUsTv;
    case ID_VCHIP_SYSTEM_CANADIAN_ENGLISH: return kVChipCanadianEnglish;
    case ID_VCHIP_SYSTEM_CANADIAN_FRENCH: return kVChipCanadianFrench;
    default: return -1;
  }
}

// A and S with TV-PG, TV-14 and TV-MA; V also with TV-Y7; D with TV-PG and TV-14.
bool CFormGridCore::ContentFlagAllowed(uint16_t wBit, int nTvRating) {
  // The numbers are rating values as RatingOfCommand yields them, counted from the first US TV
  // command: 2 is TV-Y7, and 4, 5 and 6 are TV-PG, TV-14 and TV-MA.
  switch (wBit) {
    case kVChipLanguage:
    case kVChipSex: return nTvRating == 4 || nTvRating == 5 || nTvRating == 6;
    case kVChipViolence: return nTvRating == 2 || nTvRating == 4 || nTvRating == 5 || nTvRating == 6;
    case kVChipDialog: return nTvRating == 4 || nTvRating == 5;
    default: return false;
  }
}

// The result is a mask to be combined with the flags word. 0 means that the command is no content
// flag, and callers stop on it.
uint16_t CFormGridCore::ContentBitOfCommand(int nCommand) {
  switch (nCommand) {
    case ID_VCHIP_FLAG_VIOLENCE: return kVChipViolence;
    case ID_VCHIP_FLAG_LANGUAGE: return kVChipLanguage;
    case ID_VCHIP_FLAG_SEX: return kVChipSex;
    case ID_VCHIP_FLAG_DIALOG: return kVChipDialog;
    default: return 0;
  }
}

// Rows hold an id and the list holds the link text. The dialog edits the text, the list turns it
// into an id, and that id goes to the selected rows. False means that no row was written.
bool CFormGridCore::EditWebTVLink() {
  if (!m_pDoc || IsReadOnly()) return false;
  const std::vector<int> rows = SelectedBodyRows();
  CWebTVTriggerList* list = m_pDoc->GetWebTVTriggerList();
  if (rows.empty() || !list) return false;
  const RowsScan scan = ScanRows(*m_pDoc, rows, [this](int r) {
    uint16_t w = 0;
    m_pDoc->GetWebTVLink(r, w);
    return w;
  });
  if (scan.wCurrent != 0 && (scan.bPartlyBlank || scan.bMixed)) {
    // Different links outweigh blank rows: when both are present the question about multiple links
    // is asked.
    const char* question = scan.bPartlyBlank && !scan.bMixed ? kMixedWithBlank : kMultiple;
    if (Message(question, ReportButtons::YesNo, ReportIcon::Question) != ReportAnswer::Yes) return false;
  }
  std::u16string link = list->GetLinkText(scan.wCurrent);
  // An empty link from the dialog is refused and does not clear the rows; DeleteWebTVLink is the
  // command for that.
  if (!m_pHost || !m_pHost->EditWebTVLink(link, scan.strStart, scan.strStop) || link.empty()) return false;
  // The entry of the same link (in any letter case) takes the dialog's text; else a new entry.
  uint16_t wId = 0;
  // The id is settled before the transaction opens, so a failure here can return without leaving
  // one open.
  if (!list->FindOrAdd(link, wId)) return false;
  // The text belongs to the list entry, so rows outside the selection that hold the same id get
  // the new spelling too.
  list->SetLinkText(wId, link);
  BeginTrans("WebTV Link");
  for (int r : rows) SetCellShort(r, COL_WEBTV, wId);
  CommitTrans();
  RefreshGrid(2);
  return true;
}

// The select callback gets the row's present ids and changes them in place. Its false result, or
// an unchanged list, ends the command without a transaction.
bool CFormGridCore::EditWinkTrigger(const WinkSelectFn& select) {
  if (!m_pDoc || IsReadOnly() || !select) return false;
  const std::vector<int> rows = SelectedBodyRows();
  CWinkTriggerList* pool = m_pDoc->GetWinkTriggerList();
  if (rows.empty() || !pool) return false;
  // The first selected row alone is edited; the duration runs to the last known stop of the selection.
  const int row = rows.front();
  CTimecode start, stop, tc;
  const bool bStart = m_pDoc->GetStartTime(row, start);
  bool bStop = false;
  for (int r : rows)
    if (m_pDoc->GetStopTime(r, tc)) {
      // The stop is copied after a successful read, so a later row without one does not disturb
      // it. If rows 2 and 3 of a selection from 2 to 4 have stops, that of row 3 is used.
      stop = tc;
      bStop = true;
    }
  const std::string strStart = bStart ? start.GetText() : std::string();
  // A duration needs both ends. If either is unknown the callback gets an empty string in its
  // place.
  const std::string strDuration = bStart && bStop ? (stop - start).GetText() : std::string();
  std::vector<uint16_t> ids;
  m_pDoc->GetWinkTriggers(row, ids);
  // This copy is compared with the edited list, order included, so confirming without a change
  // adds no undo step.
  const std::vector<uint16_t> before = ids;
  if (!select(*pool, row, strStart, strDuration, ids) || ids == before) return false;
  MoveCurrentCell(row, COL_TEXT);
  BeginTrans("Short Triggers");
  // An empty list clears the row, as the delete does.
  SetCellValue(row, COL_WINK, ids.empty() ? std::string("0") : Utf16ToUtf8(FormatWordList(ids)));
  CommitTrans();
  RefreshGrid(2);
  MoveCurrentCell(row, COL_WINK);
  return true;
}

// The callback edits a copy of the first rating found, and the pool then supplies the id for the
// result. The pool's entry may be shared by other rows, so it must not be edited in place.
bool CFormGridCore::EditVChipRating(const VChipEditFn& edit) {
  if (!m_pDoc || IsReadOnly() || !edit) return false;
  const std::vector<int> rows = SelectedBodyRows();
  CVChipTriggerList* pool = m_pDoc->GetVChipTriggerList();
  if (rows.empty() || !pool) return false;
  const RowsScan scan = ScanRows(*m_pDoc, rows, [this](int r) {
    uint16_t w = 0;
    m_pDoc->GetVChipTrigger(r, w);
    return w;
  });
  if (scan.wCurrent != 0 && (scan.bPartlyBlank || scan.bMixed)) {
    const char* question = scan.bPartlyBlank && !scan.bMixed ? kRatingMixedWithBlank : kRatingMultiple;
    if (Message(question, ReportButtons::YesNo, ReportIcon::Question) != ReportAnswer::Yes) return false;
  }
  CVChipTrigger trigger;
  // When the selection has no rating, or its id is not in the pool, the callback starts from a
  // default trigger.
  if (const CVChipTrigger* t = pool->FindById(scan.wCurrent)) trigger = *t;
  if (!edit(*pool, trigger, scan.strStart, scan.strStop)) return false;
  uint16_t wId = 0;
  // Done before BeginTrans, so a full pool leaves the rows untouched and no transaction open.
  if (!pool->FindOrAdd(trigger, wId)) {
    Message("The V-Chip rating could not be stored: the program holds the largest number of ratings it can.",
            ReportButtons::Ok, ReportIcon::Warning);
    return false;
  }
  BeginTrans("Rating");
  for (int r : rows) SetCellShort(r, COL_VCHIP, wId);
  CommitTrans();
  RefreshGrid(2);
  return true;
}

// Id 0 unlinks the rows. The entry in the link list is not removed here, as other rows may refer
// to it.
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

// The current row decides, not the selection. The order of the tests matters: m_pDoc is checked
// before it is used, and row 0 is turned away before the document is asked for its link.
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

// The rating is that of the first selected row whose id is found in the list, not one that the
// rows must share. Blank rows and unknown ids are skipped, and a default trigger comes back when
// none is found. The menu states below are built on it.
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

// Rows without a rating are left out, so choosing a system does not give a blank row a rating.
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

// The command alone decides which system's slot is written, and rows without a rating stay blank.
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

// The bit is flipped row by row and not set to one common state: flags 5 with bit 1 become 4,
// while flags 4 become 5. Rows that differed before still differ afterwards.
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

// The first member of the result enables the command and the second checks it.
CFormGridCore::MenuState CFormGridCore::OnUpdateRatingSystem(int nCommand) const {
  if (!m_pDoc || !IsCaptionDevice() || IsReadOnly()) return {};
  const CVChipTrigger t = GetCommonVChipTrigger();
  return {true, t.m_nRatingSystem == SystemOfCommand(nCommand)};
}

// A rating is enabled when the trigger uses the command's system. The check looks at that system's
// own field, so it can show on a disabled command.
CFormGridCore::MenuState CFormGridCore::OnUpdateRating(int nCommand) const {
  int nSystem = 0, nValue = 0;
  if (!m_pDoc || !IsCaptionDevice() || IsReadOnly() || !RatingOfCommand(nCommand, nSystem, nValue)) return {};
  const CVChipTrigger t = GetCommonVChipTrigger();
  return {t.m_nRatingSystem == nSystem, RatingOfSystem(t, nSystem) == nValue};
}

// Enabling needs the US TV system and a rating that admits the flag. The check follows the stored
// bit alone, so a flag kept from another rating still shows.
CFormGridCore::MenuState CFormGridCore::OnUpdateContentFlag(int nCommand) const {
  const uint16_t wBit = ContentBitOfCommand(nCommand);
  if (!m_pDoc || !IsCaptionDevice() || IsReadOnly() || wBit == 0) return {};
  const CVChipTrigger t = GetCommonVChipTrigger();
  return {t.m_nRatingSystem == kVChipUsTv && ContentFlagAllowed(wBit, t.m_nTVRating), (t.m_wContentFlags & wBit) != 0};
}
