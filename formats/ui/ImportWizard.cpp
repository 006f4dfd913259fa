// The import wizard's sheet, first page and option pages.
#include "formats/ui/ImportWizard.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "document/CConfiguration.h"
#include "document/ImportExportDispatch.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/WizardControlIds.h"
#include "platform/ByteIO.h"
#include "formats/ui/WizardDialogs.h"
#include "formats/ui/WizardShared.h"
#include "ui/core/Resources.h"

namespace {

// Marks a greyed entry inside the combo's item data, next to the format id in the lower bits. Ids
// must stay below this bit. Format 42 greyed is stored as 0x1000002A, and masking the bit off with
// ~kGreyBit gives 42 back.
constexpr unsigned kGreyBit = 0x10000000;
// The position in this table is the radio index held in m_nRadio, so the order must match
// kKindByIndex entry for entry. The two hidden radios keep places 5 and 6.
constexpr int kKindRadios[8] = {IDC_IMPORT_TEXT_DOCUMENTS_RADIO, IDC_IMPORT_TV_CAPTION_FILES_RADIO,
                                IDC_IMPORT_SUBTITLE_FILES_RADIO, IDC_IMPORT_WEB_CAPTION_FILES_RADIO,
                                IDC_IMPORT_EXTRACT_VIDEO_RADIO,  IDC_IMPORT_HIDDEN_ONE_RADIO,
                                IDC_IMPORT_HIDDEN_TWO_RADIO,     IDC_IMPORT_ALL_FILE_TYPES_RADIO};
// Kind of each radio by its index. Each kind is one bit and 127 is all seven together
// (1+2+4+8+16+32+64). The order is that of the radios, not of the bits: index 3 is 64 and index 4
// is 8.
constexpr int kKindByIndex[8] = {1, 2, 4, 64, 8, 16, 32, 127};
// The kinds that have a remembered last format, in bit order. 127 is left out because it has none.
constexpr int kKinds[7] = {1, 2, 4, 8, 16, 32, 64};
// Runs parallel to kKinds: the format used for a kind when its remembered one is out of range,
// such as 13 for kind 1, 20 for kind 4 and 29 for kind 64.
constexpr int kLastDefaults[7] = {13, 0, 20, 42, 33, 52, 29};

// TRUE when one of the patterns of a filter ("*.srt", "*.xml;*.ttml", "*.*") takes the file's name.
bool FilterTakes(const std::string& strFilter, const std::string& strPath) {
  // The extension comes with its dot, so "*" + ext can be compared with a whole pattern. A name
  // without an extension gives an empty string, and then only "*.*" or "*" can match.
  std::string ext = std::filesystem::path(strPath).extension().string();
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Walks the patterns between semicolons. For "*.xml;*.ttml" and a file "A.TTML", the first pass
  // tests "*.xml" (0 to 5), sets at to 6, and the second tests "*.ttml" and returns true. The min
  // turns a missing semicolon into the end of the string, and at = end + 1 then ends the loop.
  for (size_t at = 0; at <= strFilter.size();) {
    const size_t end = std::min(strFilter.find(';', at), strFilter.size());
    std::string p = strFilter.substr(at, end - at);
    for (char& ch : p) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (p == "*.*" || p == "*" || (!ext.empty() && p == "*" + ext)) return true;
    at = end + 1;
  }
  return false;
}

// The import format a file is taken for, from its name and its first bytes; -1 when none fits.
int GuessFormatOfFile(const std::string& strPath) {
  std::error_code ec;
  // The error_code overload keeps a bad path from throwing. Folders and missing files end here, so
  // the stream below is opened on a regular file.
  if (strPath.empty() || !std::filesystem::is_regular_file(strPath, ec)) return -1;
  std::ifstream in(strPath, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than 4096 bytes leaves the read in a failed state, but gcount still tells how
  // much arrived. Cutting head to that length keeps the padding zeros out of the guess. If the
  // file can't be opened, head becomes empty.
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return GuessImportType(&GetDocFormatTable(), strPath, CByteSource(head));
}

int RadioOfKind(int nKind) {
  for (int i = 0; i < 8; ++i)
    if (kKindByIndex[i] == nKind) return i;
  // A kind that has no radio falls back to the last one, "All File Types".
  return 7;
}

bool IsIn(int id, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

std::string ImportDisplayText(const FormatRowText& row) { return std::string(row.pszName) + " (" + row.pszFilter + ")"; }

}  // namespace

// An unknown format id gives None, so SetOptionPages adds no page for it.
ImportPages ImportPagesOf(int nFormatId) {
  const FormatDescriptor* d = FindFormat(nFormatId);
  return d ? d->eImportPages : ImportPages::None;
}

// Decides between Finish and Next on the first page. An unknown format, one flagged to finish
// there and one without option pages all finish at once.
bool ImportFinishesOnFirstPage(int nFormatId) {
  const FormatDescriptor* d = FindFormat(nFormatId);
  return !d || d->Has(FormatBatch_ImportFinishOnFirst) || d->eImportPages == ImportPages::None;
}

// Builds the entries for one kind from the format table. In batch mode a format that can't be used
// stays in the list but is marked greyed, so callers must check bGreyed before they accept a
// choice.
std::vector<FormatListItem> BuildImportList(int nKind, bool bBatch) {
  std::vector<FormatListItem> out;
  for (const FormatTableRow& row : ImportFormatTable()) {
    const FormatRowText& text = ImportRowText(row);
    if (text.nFlags & FORMAT_ROW_NEVER_LISTED) continue;
    // Kind 127 skips the category test, so it also lists formats that belong to no single kind.
    if (nKind != 127 && !text.InCategory(static_cast<uint32_t>(nKind))) continue;
    out.push_back({row.Id(), bBatch && (text.nFlags & FORMAT_ROW_BATCH_GREYED) != 0, ImportDisplayText(text)});
  }
  // The comparison ignores case by working on lowercase copies, and the item texts keep their
  // spelling. Being stable, the sort leaves entries with equal texts in table order.
  std::stable_sort(out.begin(), out.end(), [](const FormatListItem& a, const FormatListItem& b) {
    std::string x = a.strText, y = b.strText;
    for (char& ch : x) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : y) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return x < y;
  });
  return out;
}

// ---- First page ----

void CImportTypePage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_IMPORT_FILE_TYPE_GROUP, "File Type");
  c.Add(CtlKind::Radio, IDC_IMPORT_TEXT_DOCUMENTS_RADIO, "Text Documents");
  c.Add(CtlKind::Radio, IDC_IMPORT_TV_CAPTION_FILES_RADIO, "TV Caption Files", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPORT_SUBTITLE_FILES_RADIO, "Subtitle Files", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPORT_WEB_CAPTION_FILES_RADIO, "Web Caption Files", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPORT_EXTRACT_VIDEO_RADIO, "Extract From Video");
  // The two hidden radios have no caption but must be added, since they hold indexes 5 and 6 in
  // the group. Without them "All File Types" would no longer be index 7 and kKindByIndex would be
  // off. OnInitDialog hides and disables them.
  c.Add(CtlKind::Radio, IDC_IMPORT_HIDDEN_ONE_RADIO, "", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPORT_HIDDEN_TWO_RADIO, "", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPORT_ALL_FILE_TYPES_RADIO, "All File Types", kCtlSameRow);
  c.AddRadioGroup({kKindRadios, kKindRadios + 8});
  c.Add(CtlKind::Combo, IDC_IMPORT_FORMAT_COMBO, "", kCtlSorted | kCtlStretch);
  c.Add(CtlKind::Label, IDC_IMPORT_FORMAT_HINT_TEXT, "Use the drop-down list to select the type of file to import.");
  c.EndGroup();
  c.BeginGroup(IDC_IMPORT_FILE_NAME_GROUP, "File Name");
  c.Add(CtlKind::Edit, IDC_IMPORT_FILE_EDIT, "", kCtlStretch);
  c.Add(CtlKind::Button, IDC_IMPORT_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_IMPORT_OPTIONS_GROUP, "Options");
  c.Add(CtlKind::Check, IDC_IMPORT_INTO_CURRENT_CHECK,
        "Import into the existing document starting at the current selected row.\nUnchecking this option will create a "
        "new document.",
        kCtlWrap);
  c.EndGroup();
}

// Moves the radio index, the file name and the insert check between controls and members. The
// format combo isn't part of it: FillFormatList, OnCommand and SavePage read its item data
// themselves.
void CImportTypePage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, IDC_IMPORT_TEXT_DOCUMENTS_RADIO, m_nRadio);
  DDX_Text(dx, IDC_IMPORT_FILE_EDIT, m_strFile);
  DDX_Check(dx, IDC_IMPORT_INTO_CURRENT_CHECK, m_bIntoCurrent);
}

// Returns a reference into the working options, so assigning to the result stores the choice there
// at once. Callers test for kind 127 first, because that kind has no last choice.
int& CImportTypePage::LastChoice(int nKind) { return LastChoiceField(*m_pOptions, nKind); }

void CImportTypePage::OnInitDialog() {
  ImportOptions& o = *m_pOptions;
  // Valid ids run from 0 to LastFormatId(). Anything else becomes 13, which is also the default
  // for kind 1.
  m_nFormat = o.ImportFileType < 0 || o.ImportFileType > LastFormatId() ? 13 : o.ImportFileType;
  // Kinds 16 and 32 are refused here because their radios are hidden. Accepting them would leave
  // the page with no visible radio chosen, so they become kind 1.
  m_nKind = IsIn(o.CurGroup, {1, 2, 4, 8, 64, 127}) ? o.CurGroup : 1;
  for (int id : {IDC_IMPORT_HIDDEN_ONE_RADIO, IDC_IMPORT_HIDDEN_TWO_RADIO}) {
    m_ctl.Show(id, false);
    m_ctl.Enable(id, false);
  }
  // Repairs the remembered formats of all seven kinds in place, the hidden ones included, so that
  // later switches between kinds can use them without a range check.
  for (int i = 0; i < 7; ++i) {
    int& v = LastChoice(kKinds[i]);
    if (v < 0 || v > LastFormatId()) v = kLastDefaults[i];
  }
  m_bIntoCurrent = o.ImportIntoCurrent;
  m_nRadio = RadioOfKind(m_nKind);
  // The format remembered for the kind takes precedence over ImportFileType. That one counts only
  // under "All File Types", which remembers nothing of its own.
  if (m_nKind != 127) m_nFormat = LastChoice(m_nKind);
  // The kind and the format must be settled by now, as the list is built from the first and the
  // selection looked up by the second.
  FillFormatList();
  // In the batch dialog this page only chooses a format, so the file and insert controls are
  // switched off.
  if (Env().bBatchDialog)
    m_ctl.EnableAll({IDC_IMPORT_FILE_NAME_GROUP, IDC_IMPORT_BROWSE_BUTTON, IDC_IMPORT_FILE_EDIT,
                     IDC_IMPORT_OPTIONS_GROUP, IDC_IMPORT_INTO_CURRENT_CHECK},
                    false);
  m_strFile = o.ImportFile;
  UpdateData(false);
  // Comes last because the buttons depend on the file name, the format and the grey mark that
  // FillFormatList has set.
  UpdateButtons();
}

// Rebuilds the combo for m_nKind and selects m_nFormat in it. It can change m_nFormat: when the
// format isn't in the new list, the first entry becomes the choice. Callers that want to keep the
// old format for its kind must store it before they call.
void CImportTypePage::FillFormatList() {
  m_ctl.ResetContent(IDC_IMPORT_FORMAT_COMBO);
  for (const FormatListItem& item : BuildImportList(m_nKind, Env().bBatchDialog))
    m_ctl.AddString(IDC_IMPORT_FORMAT_COMBO, item.strText,
                    static_cast<int>(static_cast<unsigned>(item.nId) | (item.bGreyed ? kGreyBit : 0u)));
  int sel = -1;
  // The grey bit is masked off before comparing, so a greyed entry is found and selected too. The
  // loop stops at the first match.
  for (int i = 0; i < m_ctl.GetCount(IDC_IMPORT_FORMAT_COMBO) && sel < 0; ++i)
    if ((static_cast<unsigned>(m_ctl.GetItemData(IDC_IMPORT_FORMAT_COMBO, i)) & ~kGreyBit) ==
        static_cast<unsigned>(m_nFormat))
      sel = i;
  if (sel < 0 && m_ctl.GetCount(IDC_IMPORT_FORMAT_COMBO) > 0) sel = 0;
  m_ctl.SetCurSel(IDC_IMPORT_FORMAT_COMBO, sel);
  // With an empty list the selection is -1, and the format and grey mark stay as they were.
  if (sel >= 0) {
    const unsigned d = static_cast<unsigned>(m_ctl.GetItemData(IDC_IMPORT_FORMAT_COMBO, sel));
    m_nFormat = static_cast<int>(d & ~kGreyBit);
    m_bGreyed = (d & kGreyBit) != 0;
  }
}

// Reads the entries back from the combo rather than building them again, so the result has the
// combo's own order and the grey marks it was filled with.
std::vector<FormatListItem> CImportTypePage::ListItems() const {
  std::vector<FormatListItem> out;
  for (int i = 0; i < m_ctl.GetCount(IDC_IMPORT_FORMAT_COMBO); ++i) {
    const unsigned d = static_cast<unsigned>(m_ctl.GetItemData(IDC_IMPORT_FORMAT_COMBO, i));
    out.push_back(
        {static_cast<int>(d & ~kGreyBit), (d & kGreyBit) != 0, m_ctl.GetItemText(IDC_IMPORT_FORMAT_COMBO, i)});
  }
  return out;
}

void CImportTypePage::UpdateButtons() {
  // The batch dialog has no further pages and needs no file, so Finish is offered whatever is
  // chosen. OnWizardFinish turns a greyed format down.
  if (Env().bBatchDialog) return SetWizardButtons(WIZB_FINISH);
  std::error_code ec;
  // A name that doesn't exist, or can't be checked, counts as no file, and then neither Next nor
  // Finish is offered. This runs after each edit of the name, so the buttons appear as soon as the
  // typed path exists.
  const bool bFile = !m_strFile.empty() && std::filesystem::exists(m_strFile, ec);
  if (bFile && !m_bGreyed)
    SetWizardButtons(ImportFinishesOnFirstPage(m_nFormat) ? WIZB_FINISH : WIZB_NEXT);
  else
    SetWizardButtons(0);
}

void CImportTypePage::OnCommand(int nId, CtlEvent ev) {
  for (int id : kKindRadios)
    if (nId == id && ev == CtlEvent::Clicked) {
      // Must run before UpdateData and the change of m_nKind, while kind and format still belong
      // together. With format 13 under kind 1, a click on "Subtitle Files" first stores 13 for
      // kind 1, then index 2 gives kind 4 and the format last used there.
      if (m_nKind != 127) LastChoice(m_nKind) = m_nFormat;
      UpdateData(true);
      const int index = m_nRadio >= 0 && m_nRadio < 8 ? m_nRadio : 0;
      m_nKind = kKindByIndex[index];
      // Going to "All File Types" keeps the current format, so it stays selected in the longer
      // list if it is listed there.
      if (m_nKind != 127) m_nFormat = LastChoice(m_nKind);
      FillFormatList();
      UpdateButtons();
      UpdateData(false);
      return;
    }
  if (nId == IDC_IMPORT_FORMAT_COMBO && ev == CtlEvent::SelChange) {
    const int sel = m_ctl.GetCurSel(IDC_IMPORT_FORMAT_COMBO);
    if (sel < 0) return;
    const unsigned d = static_cast<unsigned>(m_ctl.GetItemData(IDC_IMPORT_FORMAT_COMBO, sel));
    m_nFormat = static_cast<int>(d & ~kGreyBit);
    m_bGreyed = (d & kGreyBit) != 0;
    // A choice made in the list is final: with this set, TakeFormatOfFile leaves the format alone
    // whatever file is named later. A click on a kind radio doesn't set it.
    m_bFormatPicked = true;
    UpdateButtons();
  } else if (nId == IDC_IMPORT_FILE_EDIT && ev == CtlEvent::Changed) {
    // The typed name has to reach m_strFile before the format is guessed from it, and the buttons
    // come last because the guess may change the format.
    UpdateData(true);
    TakeFormatOfFile();
    UpdateButtons();
  } else if (nId == IDC_IMPORT_BROWSE_BUTTON && ev == CtlEvent::Clicked) {
    Browse();
  }
}

// Asks the host for a file and then treats it like a typed one. No dialog opens for a greyed
// format, a format without a table row or a page without a host. When the dialog is cancelled, the
// name in the edit stays.
void CImportTypePage::Browse() {
  UpdateData(true);
  if (m_bGreyed || !Host()) return;
  const FormatRowText* row = FindImportRow(m_nFormat);
  if (!row) return;
  FileDialogRequest r;
  // Pairs of text and pattern split by "|" and closed by "||", the form used by MFC file dialogs.
  // For a text format this reads "ASCII Text (*.txt)|*.txt|All Files (*.*)|*.*||".
  r.strFilter = ImportDisplayText(*row) + "|" + row->pszFilter + "|All Files (*.*)|*.*||";
  r.strFileName = row->pszFilter;
  r.strTitle = "Import";
  r.strFolder = Env().pConfig ? Env().pConfig->m_DefInputDir : std::string();
  std::string path;
  if (!Host()->BrowseFile(r, path)) return;
  m_strFile = path;
  // Runs before UpdateData(false) and UpdateButtons, so the controls and buttons show the format
  // the file has led to.
  TakeFormatOfFile();
  UpdateData(false);
  UpdateButtons();
}

// A file typed or browsed that the chosen format's pattern does not take (an "x.srt" while "ASCII Text
// (*.txt)" is chosen) chooses the format it is guessed to be, as the command line and File > Open guess it:
// in the chosen kind's list when that holds it, else in the list of its own kind. A file the chosen format
// takes, and a format the operator picked from the list, keep the choice.
void CImportTypePage::TakeFormatOfFile() {
  // Each path is judged once in a row: m_strGuessedFile keeps repeated change events for the same
  // name from opening the file again and from undoing a kind chosen since.
  if (Env().bBatchDialog || m_bFormatPicked || m_strFile == m_strGuessedFile) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(m_strFile, ec)) return;
  // Noted only after the name has proved to be a regular file, so a half-typed path doesn't use up
  // its one guess.
  m_strGuessedFile = m_strFile;
  const FormatRowText* chosen = FindImportRow(m_nFormat);
  if (chosen != nullptr && !m_bGreyed && FilterTakes(chosen->pszFilter, m_strFile)) return;
  const int id = GuessFormatOfFile(m_strFile);
  // -1 means that no format fits, and the choice stays. The same holds when the guess is the
  // format already chosen.
  if (id < 0 || id == m_nFormat) return;
  // Tells whether a kind's list holds the guessed format, using the same list the combo is filled
  // from, so a kind accepted here can show it.
  auto lists = [id](int nKind) {
    for (const FormatListItem& item : BuildImportList(nKind, false))
      if (item.nId == id) return true;
    return false;
  };
  int kind = m_nKind;
  if (!lists(kind)) {
    // "All File Types" is the fallback when no single kind lists the format. The kinds are tried
    // in the order of the visible radios and the first hit wins. 16 and 32 are left out because
    // their radios are hidden.
    kind = 127;
    for (int k : {1, 2, 4, 64, 8})
      if (lists(k)) {
        kind = k;
        break;
      }
    if (!lists(kind)) return;  // a format no page lists
  }
  // The old format is stored for its kind before both are replaced, as on a radio click, so going
  // back to that kind brings it up again.
  if (m_nKind != 127) LastChoice(m_nKind) = m_nFormat;
  m_nKind = kind;
  m_nRadio = RadioOfKind(kind);
  m_nFormat = id;
  // Needs the new kind and format in place. The buttons aren't updated here; both callers do that
  // afterwards.
  FillFormatList();
  UpdateData(false);
}

// Writes the page into the working options, not into the configuration. Both Next and Finish come
// through here.
void CImportTypePage::SavePage() {
  ImportOptions& o = *m_pOptions;
  UpdateData(true);
  o.ImportFile = m_strFile;
  if (m_nKind != 127) LastChoice(m_nKind) = m_nFormat;
  // The combo's selection has the last word on format and grey mark, which OnWizardFinish checks
  // right after. With nothing selected the members stand as they are.
  if (const int sel = m_ctl.GetCurSel(IDC_IMPORT_FORMAT_COMBO); sel >= 0) {
    const unsigned d = static_cast<unsigned>(m_ctl.GetItemData(IDC_IMPORT_FORMAT_COMBO, sel));
    m_nFormat = static_cast<int>(d & ~kGreyBit);
    m_bGreyed = (d & kGreyBit) != 0;
  }
  o.ImportFileType = m_nFormat;
  o.CurGroup = m_nKind;
  o.ImportIntoCurrent = m_bIntoCurrent;
  // These three texts are derived from the chosen format on each save. Prepare doesn't carry them
  // over from the stored options, so a format without a table row leaves them as they are in the
  // working copy.
  if (const FormatRowText* row = FindImportRow(m_nFormat)) {
    o.ImportFormatText = ImportDisplayText(*row);
    o.ImportFormatFilter = row->pszFilter;
    o.ImportDialogFilter = ImportDisplayText(*row) + "|" + row->pszFilter + "|All Files (*.*)|*.*||";
  }
}

// Makes the pages after the first one fit the chosen format. It starts from the first page alone
// each time, so going back and choosing another format leaves no page of the old one behind.
void CImportTypePage::SetOptionPages() {
  auto* sheet = static_cast<CImportFileSheet*>(Sheet());
  if (!sheet) return;
  // Loops over a copy of the page list, because RemovePage changes the sheet's own list. The page
  // objects belong to the sheet and live on, so they can be inserted again later.
  for (CWizardPageRules* p : std::vector<CWizardPageRules*>(sheet->Pages()))
    if (p != this) sheet->RemovePage(p);
  if (Env().bBatchDialog) return;
  switch (ImportPagesOf(m_nFormat)) {
    case ImportPages::Service: sheet->InsertPage(&sheet->ServicePage()); break;
    // The text format page goes in ahead of the line-breaking page: its file type decides whether
    // the second page is reached, and that page reads the file type when it saves.
    case ImportPages::TextFormatAndLineBreaking:
      sheet->InsertPage(&sheet->AsciiPage());
      sheet->InsertPage(&sheet->OptionsPage());
      break;
    case ImportPages::Sofni: sheet->InsertPage(&sheet->SofniPage()); break;
    case ImportPages::None: break;
  }
}

bool CImportTypePage::OnWizardNext() {
  // Saving comes first because it takes the format from the combo, and SetOptionPages picks the
  // pages by that format.
  SavePage();
  SetOptionPages();
  return true;
}

bool CImportTypePage::OnWizardFinish() {
  SavePage();
  // SavePage has just refreshed m_bGreyed from the selection. In the batch dialog a greyed format
  // keeps the wizard open.
  return !(Env().bBatchDialog && m_bGreyed);
}

// ---- Text format page ----

void CImportAsciiPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_IMPTEXT_SELECT_TEXT_ENCODING_GROUP, "Select Text Encoding");
  c.Add(CtlKind::Radio, IDC_IMPTEXT_ANSI_RADIO, "ANSI (Windows 1252)");
  c.Add(CtlKind::Radio, IDC_IMPTEXT_UTF8_RADIO, "UTF-8", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPTEXT_UTF16_LE_RADIO, "UTF-16 Little Endian", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPTEXT_UTF16_BE_RADIO, "UTF-16 Big Endian", kCtlSameRow);
  // The order gives the stored import mode: 0 ANSI, 1 UTF-8, 2 UTF-16 little endian, 3 big endian.
  // SavePage writes the index unchanged, so moving a radio would change the meaning of saved
  // options.
  c.AddRadioGroup(
      {IDC_IMPTEXT_ANSI_RADIO, IDC_IMPTEXT_UTF8_RADIO, IDC_IMPTEXT_UTF16_LE_RADIO, IDC_IMPTEXT_UTF16_BE_RADIO});
  c.Add(CtlKind::Check, IDC_IMPTEXT_AUTO_DETECT_CHECK, "Auto-Detect (use file Byte Order Marker if it exists)");
  c.EndGroup();
  c.BeginGroup(IDC_IMPTEXT_FREE_FORM_GROUP, "Free Form");
  c.Add(CtlKind::Radio, IDC_IMPTEXT_FREE_FORM_RADIO,
        "Import file where caption/subtitle rows are composed by breaking the text into sections based on punctuation "
        "(\"end-of-sentence\") markers or paragraph breaks.",
        kCtlWrap);
  c.EndGroup();
  c.BeginGroup(IDC_IMPTEXT_TAB_DELIMITED_GROUP, "TAB Delimited");
  c.Add(CtlKind::Radio, IDC_IMPTEXT_TAB_DELIMITED_RADIO,
        "Import a TAB delimited file where each line in the file represents a separate record in the database.",
        kCtlWrap);
  AddLabeled(c, IDC_IMPTEXT_FIELDS_IMPORT_FILE_LABEL, "Fields in import file:", CtlKind::Combo,
             IDC_IMPTEXT_FIELDS_IMPORT_FILE_COMBO, kCtlIndent);
  c.BeginGroup(IDC_IMPTEXT_TIME_CODE_OPTIONS_GROUP, "Time Code Options");
  c.Add(CtlKind::Label, IDC_IMPTEXT_TIME_CODE_HINT_TEXT,
        "This setting is only used when the imported time values have to be converted from \"clock times\" to SMPTE "
        "time code values.",
        kCtlWrap);
  AddLabeled(c, IDC_IMPTEXT_VIDEO_FRAME_RATE_LABEL, "Video Frame Rate:", CtlKind::Combo,
             IDC_IMPTEXT_VIDEO_FRAME_RATE_COMBO);
  c.EndGroup();
  // Never shown, but it holds index 2 in the file type group so that LINE stays 3, the value kept
  // in AsciiFileType.
  c.Add(CtlKind::Radio, IDC_IMPTEXT_TRANSLATE_RADIO, "Translate (not used here)");
  c.BeginGroup(IDC_IMPTEXT_LINE_DELIMITED_GROUP, "LINE Delimited");
  c.Add(CtlKind::Radio, IDC_IMPTEXT_LINE_DELIMITED_RADIO,
        "Import a LINE delimited file where each line in the file represents one item of the record in the database. "
        "The lines must be in the following order: In time, Out time, and Text.",
        kCtlWrap);
  c.EndGroup();
  c.AddRadioGroup({IDC_IMPTEXT_FREE_FORM_RADIO, IDC_IMPTEXT_TAB_DELIMITED_RADIO, IDC_IMPTEXT_TRANSLATE_RADIO,
                   IDC_IMPTEXT_LINE_DELIMITED_RADIO});
  c.Show(IDC_IMPTEXT_TRANSLATE_RADIO, false);
  c.Enable(IDC_IMPTEXT_TRANSLATE_RADIO, false);
}

void CImportAsciiPage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, IDC_IMPTEXT_ANSI_RADIO, m_nMode);
  DDX_Check(dx, IDC_IMPTEXT_AUTO_DETECT_CHECK, m_bBom);
  // The radio group order is free form, TAB, translate, LINE: the file types 0, 1, 2, 3.
  DDX_RadioGroup(dx, m_ctl, IDC_IMPTEXT_FREE_FORM_RADIO, m_nFileType);
  DDX_CBIndex(dx, m_ctl, IDC_IMPTEXT_FIELDS_IMPORT_FILE_COMBO, m_nFields);
}

void CImportAsciiPage::OnInitDialog() {
  const ImportOptions& o = *m_pOptions;
  // Values outside 0 to 3 become free form. 2 lies in the range but Prepare has already turned it
  // into 0, so the hidden radio isn't selected from stored options.
  m_nFileType = o.AsciiFileType >= 0 && o.AsciiFileType <= 3 ? o.AsciiFileType : 0;
  m_ctl.ResetContent(IDC_IMPTEXT_FIELDS_IMPORT_FILE_COMBO);
  // The position in this list is the value of AsciiFields, so the order must be kept.
  for (const char* s : {"Text only", "Time Code In and Text", "Time Code In, Out, and Text", "Time Code In and Web-TV Link"})
    m_ctl.AddString(IDC_IMPTEXT_FIELDS_IMPORT_FILE_COMBO, s);
  // An invalid value becomes 1, "Time Code In and Text", unlike the file type and the mode, which
  // fall back to 0.
  m_nFields = o.AsciiFields >= 0 && o.AsciiFields <= 3 ? o.AsciiFields : 1;
  FillFrameRateList(m_ctl, IDC_IMPTEXT_VIDEO_FRAME_RATE_COMBO, Env().doc);
  m_nMode = o.AsciiImportMode >= 0 && o.AsciiImportMode <= 3 ? o.AsciiImportMode : 0;
  m_bBom = o.AsciiImportUseBom;
  UpdateData(false);
  // Must follow UpdateData(false), since UpdateControls looks at the radio itself and not at
  // m_nFileType.
  UpdateControls();
}

// The fields list and the frame rate are enabled for TAB delimited files only, which is index 1 in
// the radio group.
void CImportAsciiPage::UpdateControls() {
  m_ctl.EnableAll(
      {IDC_IMPTEXT_FIELDS_IMPORT_FILE_LABEL, IDC_IMPTEXT_FIELDS_IMPORT_FILE_COMBO, IDC_IMPTEXT_TIME_CODE_OPTIONS_GROUP,
       IDC_IMPTEXT_TIME_CODE_HINT_TEXT, IDC_IMPTEXT_VIDEO_FRAME_RATE_LABEL, IDC_IMPTEXT_VIDEO_FRAME_RATE_COMBO},
      m_ctl.Radio(IDC_IMPTEXT_FREE_FORM_RADIO) == 1);
}

// Only free form text (index 0) goes on to the line-breaking page. TAB and LINE files already say
// where each row ends, so they finish here.
void CImportAsciiPage::UpdateButtons() {
  SetWizardButtons(WIZB_BACK | (m_ctl.Radio(IDC_IMPTEXT_FREE_FORM_RADIO) == 0 ? WIZB_NEXT : WIZB_FINISH));
}

void CImportAsciiPage::OnCommand(int nId, CtlEvent ev) {
  if (IsIn(nId, {IDC_IMPTEXT_TAB_DELIMITED_RADIO, IDC_IMPTEXT_FREE_FORM_RADIO, IDC_IMPTEXT_TRANSLATE_RADIO,
                 IDC_IMPTEXT_LINE_DELIMITED_RADIO}) &&
      ev == CtlEvent::Clicked) {
    UpdateData(true);
    UpdateControls();
    UpdateButtons();
  }
}

// Returns false and stores nothing when the exchange fails. A group or list with nothing selected
// reads as -1 and is stored as 0, except for the frame rate, which keeps the index the combo
// reports.
bool CImportAsciiPage::SavePage() {
  if (!UpdateData(true)) return false;
  ImportOptions& o = *m_pOptions;
  o.AsciiFileType = m_nFileType < 0 ? 0 : m_nFileType;
  o.AsciiFields = m_nFields < 0 ? 0 : m_nFields;
  o.ImportFrameRate = m_ctl.GetCurSel(IDC_IMPTEXT_VIDEO_FRAME_RATE_COMBO);
  o.AsciiImportMode = m_nMode < 0 ? 0 : m_nMode;
  o.AsciiImportUseBom = m_bBom;
  return true;
}

// ---- Line-breaking page ----

void CImportOptionsPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_IMPROWS_CAPTION_SUBTITLE_ROWS_GROUP, "Caption/Subtitle Rows");
  c.Add(CtlKind::Check, IDC_IMPROWS_ROW_LINES_CHECK, "Each row made of");
  c.Add(CtlKind::Edit, IDC_IMPROWS_ROW_LINES_EDIT, "", kCtlSameRow);
  c.Add(CtlKind::Label, IDC_IMPROWS_ROW_LINES_TEXT, "line(s) of text.", kCtlSameRow);
  c.Add(CtlKind::Check, IDC_IMPROWS_END_SENTENCE_CHECK, "End a row with end of sentence punctuation   ( . ? ! )");
  c.Add(CtlKind::Check, IDC_IMPROWS_END_COMMA_CHECK, "End a row with a comma (,) or semi-colon (;) if applicable.");
  c.Add(CtlKind::Check, IDC_IMPROWS_END_WITH_CHECK, "End a row with:");
  c.Add(CtlKind::Edit, IDC_IMPROWS_END_WITH_EDIT, "", kCtlSameRow);
  c.Add(CtlKind::Check, IDC_IMPROWS_START_WITH_CHECK, "Start a row with:");
  c.Add(CtlKind::Edit, IDC_IMPROWS_START_WITH_EDIT, "", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_IMPROWS_LINES_TEXT_GROUP, "Lines of Text");
  c.Add(CtlKind::Check, IDC_IMPROWS_MAX_CHARS_CHECK, "Maximum number of characters for each line of text:");
  c.Add(CtlKind::Edit, IDC_IMPROWS_MAX_CHARS_EDIT, "", kCtlSameRow);
  c.Add(CtlKind::Check, IDC_IMPROWS_BOTTOM_HEAVY_CHECK, "Format multi-line blocks as bottom-heavy.");
  c.Add(CtlKind::Check, IDC_IMPROWS_SQUARE_UP_CHECK, "Square up text if more than one line of text in a row.");
  c.EndGroup();
  AddLabeled(c, IDC_IMPROWS_DISPLAY_MODE_LABEL, "Display Mode:", CtlKind::Combo, IDC_IMPROWS_DISPLAY_MODE_COMBO);
}

void CImportOptionsPage::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, IDC_IMPROWS_ROW_LINES_CHECK, m_bRows);
  DDX_Text(dx, IDC_IMPROWS_ROW_LINES_EDIT, m_nLines);
  // The range is checked only while the edit is enabled, that is, while its check box is on. A
  // leftover 0 in a disabled edit therefore doesn't hold the operator on the page. The same rule
  // applies to the characters per line below, with 12 to 50.
  if (m_ctl.IsEnabled(IDC_IMPROWS_ROW_LINES_EDIT)) DDV_MinMaxInt(dx, IDC_IMPROWS_ROW_LINES_EDIT, m_nLines, 1, 15);
  DDX_Check(dx, IDC_IMPROWS_END_SENTENCE_CHECK, m_bSentence);
  DDX_Check(dx, IDC_IMPROWS_END_COMMA_CHECK, m_bComma);
  DDX_Check(dx, IDC_IMPROWS_END_WITH_CHECK, m_bEndOn);
  DDX_Text(dx, IDC_IMPROWS_END_WITH_EDIT, m_strEndOn);
  // The row end and row start marks are limited to a single character.
  DDV_MaxChars(dx, IDC_IMPROWS_END_WITH_EDIT, m_strEndOn, 1);
  DDX_Check(dx, IDC_IMPROWS_START_WITH_CHECK, m_bStartOn);
  DDX_Text(dx, IDC_IMPROWS_START_WITH_EDIT, m_strStartOn);
  DDV_MaxChars(dx, IDC_IMPROWS_START_WITH_EDIT, m_strStartOn, 1);
  DDX_Check(dx, IDC_IMPROWS_MAX_CHARS_CHECK, m_bMaxChars);
  DDX_Text(dx, IDC_IMPROWS_MAX_CHARS_EDIT, m_nChars);
  if (m_ctl.IsEnabled(IDC_IMPROWS_MAX_CHARS_EDIT)) DDV_MinMaxInt(dx, IDC_IMPROWS_MAX_CHARS_EDIT, m_nChars, 12, 50);
  DDX_Check(dx, IDC_IMPROWS_BOTTOM_HEAVY_CHECK, m_bBottom);
  DDX_Check(dx, IDC_IMPROWS_SQUARE_UP_CHECK, m_bSquare);
  DDX_CBIndex(dx, m_ctl, IDC_IMPROWS_DISPLAY_MODE_COMBO, m_nDisplay);
}

// Fills only the list; the values come in OnSetActive. The position in the list is the DisplayMode
// value, 0 to 5, and LoadPage, ForceRollUp and OnCommand rely on 2 and up being the roll-up modes.
void CImportOptionsPage::OnInitDialog() {
  m_ctl.ResetContent(IDC_IMPROWS_DISPLAY_MODE_COMBO);
  for (const char* s : {"Pop-On", "Paint-On", "Roll-Up 2 Lines", "Roll-Up 3 Lines", "Roll-Up 4 Lines", "Block Roll-Up"})
    m_ctl.AddString(IDC_IMPROWS_DISPLAY_MODE_COMBO, s);
}

void CImportOptionsPage::OnSetActive() {
  SetWizardButtons(WIZB_BACK | WIZB_FINISH);
  // Loads on each activation rather than once, so the page shows what the working options hold at
  // that moment. The display mode list must have been filled before this.
  LoadPage();
}

// The roll-up modes (index 2 and up) work with rows of one line that end at a sentence, so those
// settings are forced whatever was stored. Only members change here; the caller has to bring the
// controls in line.
void CImportOptionsPage::ForceRollUp() {
  if (m_nDisplay < 2) return;
  m_bRows = 1;
  m_nLines = 1;
  m_bSentence = 1;
}

// Unpacks the break flags into one member for each check box. SavePage packs them again, so a flag
// added here must be added there too.
void CImportOptionsPage::LoadPage() {
  const ImportOptions& o = *m_pOptions;
  m_nChars = o.CharsPerLine;
  m_nLines = o.LinesPerCell;
  m_bSquare = (o.BreakOptions & IMPORT_BREAK_SQUARE_UP) != 0;
  m_bMaxChars = (o.BreakOptions & IMPORT_BREAK_CHARS_PER_LINE) != 0;
  m_bComma = (o.BreakOptions & IMPORT_BREAK_COMMA) != 0;
  m_bSentence = (o.BreakOptions & IMPORT_BREAK_SENTENCE) != 0;
  m_bRows = (o.BreakOptions & IMPORT_BREAK_LINES_PER_CELL) != 0;
  m_bBottom = (o.BreakOptions & IMPORT_BREAK_BOTTOM_HEAVY) != 0;
  m_nDisplay = o.DisplayMode >= 0 && o.DisplayMode <= 5 ? o.DisplayMode : 0;
  m_strEndOn = o.EndRowOnChar;
  m_strStartOn = o.StartRowOnChar;
  // The "End a row with" and "Start a row with" checks have no flag of their own: a stored
  // character means checked. SavePage stores an empty string when the box is off, which keeps the
  // two in step.
  m_bEndOn = !m_strEndOn.empty();
  m_bStartOn = !m_strStartOn.empty();
  // Stands between loading and UpdateData(false) so that the controls show the forced values.
  // UpdateControls follows because it reads the check boxes.
  ForceRollUp();
  UpdateData(false);
  UpdateControls();
}

// Each edit is enabled only while its check box is on. DoDataExchange depends on this state for
// its range checks, so call it after each change to these boxes.
void CImportOptionsPage::UpdateControls() {
  m_ctl.Enable(IDC_IMPROWS_ROW_LINES_EDIT, m_ctl.Check(IDC_IMPROWS_ROW_LINES_CHECK) != 0);
  m_ctl.Enable(IDC_IMPROWS_MAX_CHARS_EDIT, m_ctl.Check(IDC_IMPROWS_MAX_CHARS_CHECK) != 0);
  m_ctl.Enable(IDC_IMPROWS_END_WITH_EDIT, m_ctl.Check(IDC_IMPROWS_END_WITH_CHECK) != 0);
  m_ctl.Enable(IDC_IMPROWS_START_WITH_EDIT, m_ctl.Check(IDC_IMPROWS_START_WITH_CHECK) != 0);
}

void CImportOptionsPage::OnCommand(int nId, CtlEvent ev) {
  const bool bOption =
      (IsIn(nId, {IDC_IMPROWS_ROW_LINES_CHECK, IDC_IMPROWS_END_SENTENCE_CHECK, IDC_IMPROWS_MAX_CHARS_CHECK,
                  IDC_IMPROWS_END_WITH_CHECK, IDC_IMPROWS_START_WITH_CHECK}) &&
       (ev == CtlEvent::Clicked || ev == CtlEvent::DoubleClicked)) ||
      (nId == IDC_IMPROWS_DISPLAY_MODE_COMBO && ev == CtlEvent::SelChange) ||
      (nId == IDC_IMPROWS_ROW_LINES_EDIT && ev == CtlEvent::KillFocus);
  // The remaining controls, such as the comma and bottom-heavy checks, affect nothing else on the
  // page and are first read when it is saved.
  if (!bOption) return;
  // Reading the controls here takes whatever they show; a value out of range is refused when the page is left.
  m_bRows = m_ctl.Check(IDC_IMPROWS_ROW_LINES_CHECK);
  m_bSentence = m_ctl.Check(IDC_IMPROWS_END_SENTENCE_CHECK);
  m_bMaxChars = m_ctl.Check(IDC_IMPROWS_MAX_CHARS_CHECK);
  m_bEndOn = m_ctl.Check(IDC_IMPROWS_END_WITH_CHECK);
  m_bStartOn = m_ctl.Check(IDC_IMPROWS_START_WITH_CHECK);
  m_nDisplay = m_ctl.GetCurSel(IDC_IMPROWS_DISPLAY_MODE_COMBO);
  // Text that isn't a number gives 0 here, which is allowed for now.
  m_nLines = std::atoi(m_ctl.Text(IDC_IMPROWS_ROW_LINES_EDIT).c_str());
  // Puts back the values a roll-up mode demands. If the operator types 3 lines with "Roll-Up 2
  // Lines" chosen, the edit returns to 1 on losing the focus, and unchecking the row or sentence
  // box checks it again. Writing just these three controls leaves unsaved input elsewhere alone.
  if (m_nDisplay >= 2) {
    ForceRollUp();
    m_ctl.SetCheckState(IDC_IMPROWS_ROW_LINES_CHECK, 1);
    m_ctl.SetCheckState(IDC_IMPROWS_END_SENTENCE_CHECK, 1);
    m_ctl.SetText(IDC_IMPROWS_ROW_LINES_EDIT, "1");
  }
  UpdateControls();
}

bool CImportOptionsPage::SavePage() {
  if (!UpdateData(true)) return false;
  ImportOptions& o = *m_pOptions;
  // AsciiFileType was written by the text format page, so that page has to be saved before this
  // one. Free form text (0) gets StripCRLF, and any other type gets the IMPORT_BREAK_NOT_FREE_FORM
  // flag further down.
  o.StripCRLF = o.AsciiFileType == 0 ? 1 : 0;
  o.CharsPerLine = m_nChars;
  o.LinesPerCell = m_nLines;
  // Built up from zero, so a box that has been unchecked drops its flag.
  int bits = 0;
  if (m_bSquare) bits |= IMPORT_BREAK_SQUARE_UP;
  if (m_bMaxChars) bits |= IMPORT_BREAK_CHARS_PER_LINE;
  if (m_bComma) bits |= IMPORT_BREAK_COMMA;
  if (m_bSentence) bits |= IMPORT_BREAK_SENTENCE;
  if (m_bRows) bits |= IMPORT_BREAK_LINES_PER_CELL;
  if (m_bBottom) bits |= IMPORT_BREAK_BOTTOM_HEAVY;
  if (o.AsciiFileType != 0) bits |= IMPORT_BREAK_NOT_FREE_FORM;
  o.BreakOptions = bits;
  o.DisplayMode = m_nDisplay < 0 ? 0 : m_nDisplay;
  // The character counts only while its box is checked. With the box off, an empty string is
  // stored, and LoadPage then shows the box unchecked.
  o.EndRowOnChar = m_bEndOn ? m_strEndOn : std::string();
  o.StartRowOnChar = m_bStartOn ? m_strStartOn : std::string();
  return true;
}

// ---- Sofni page ----

void CImportSofniOpts::BuildControls() {
  m_ctl.Add(
      CtlKind::Check, IDC_IMPSOFNI_CONVERT_DOS_CHECK,
      "Convert characters from Sofni DOS format.\n\nLeave this checkbox unchecked for Sofni Windows formatted files.",
      kCtlWrap);
}

void CImportSofniOpts::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, IDC_IMPSOFNI_CONVERT_DOS_CHECK, m_bTranslate);
}

// Reads the option each time the page comes up. This is always the last page of its path, so it
// offers Finish and not Next.
void CImportSofniOpts::OnSetActive() {
  m_bTranslate = m_pOptions->TransSofniChars;
  UpdateData(false);
  SetWizardButtons(WIZB_BACK | WIZB_FINISH);
}

bool CImportSofniOpts::SavePage() {
  if (!UpdateData(true)) return false;
  m_pOptions->TransSofniChars = m_bTranslate;
  return true;
}

// ---- Service page ----

namespace {
// The position is the service index used throughout this page: 0 to 3 are CC1 to CC4, 4 to 9 are
// Service 1 to 6, 10 is teletext. UpdateControls and SavePage test these numbers directly, so the
// order must not change.
constexpr int kServiceRadios[11] = {IDC_IMPSVC_CC1_RADIO,           IDC_IMPSVC_CC2_RADIO,
                                    IDC_IMPSVC_CC3_RADIO,           IDC_IMPSVC_CC4_RADIO,
                                    IDC_IMPSVC_SERVICE_FIRST_RADIO, IDC_IMPSVC_SERVICE_SECOND_RADIO,
                                    IDC_IMPSVC_SERVICE_THIRD_RADIO, IDC_IMPSVC_SERVICE_FOURTH_RADIO,
                                    IDC_IMPSVC_SERVICE_FIFTH_RADIO, IDC_IMPSVC_SERVICE_SIXTH_RADIO,
                                    IDC_IMPSVC_TELETEXT_RADIO};
// Same order as m_ignore, the ignores array in OnInitDialog and the six assignments in SavePage.
// Swapping two entries here would tie a box to the wrong option.
constexpr int kIgnoreIds[6] = {IDC_IMPSVC_IGNORE_FAMILY_CHECK,     IDC_IMPSVC_IGNORE_SIZE_CHECK,
                               IDC_IMPSVC_IGNORE_COLOR_CHECK,      IDC_IMPSVC_IGNORE_OUTLINE_CHECK,
                               IDC_IMPSVC_IGNORE_BACKGROUND_CHECK, IDC_IMPSVC_IGNORE_VIDEO_MODE_CHECK};
}  // namespace

void CImportServiceOpts::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_IMPSVC_SERVICE_GROUP, "Select Caption Service to Import");
  c.Add(CtlKind::Label, IDC_IMPSVC_EIA608_TEXT, "EIA-608 Services:");
  c.Add(CtlKind::Label, IDC_IMPSVC_FIELD_ONE_TEXT, "Field 1", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPSVC_CC1_RADIO, "CC1", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPSVC_CC2_RADIO, "CC2", kCtlSameRow);
  c.Add(CtlKind::Label, IDC_IMPSVC_FIELD_TWO_TEXT, "Field 2", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPSVC_CC3_RADIO, "CC3", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_IMPSVC_CC4_RADIO, "CC4", kCtlSameRow);
  c.Add(CtlKind::Label, IDC_IMPSVC_EIA708_TEXT, "EIA-708 Services:");
  // Counts up from the first radio's id, so the six ids must be consecutive. Service 4 (i == 3)
  // isn't put on the same row, which splits the radios into two rows of three.
  for (int i = 0; i < 6; ++i)
    c.Add(CtlKind::Radio, IDC_IMPSVC_SERVICE_FIRST_RADIO + i, "Service " + std::to_string(i + 1),
          i == 3 ? kCtlIndent : kCtlSameRow);
  c.Add(CtlKind::Label, IDC_IMPSVC_TELETEXT_TEXT, "Teletext Service:");
  c.Add(CtlKind::Radio, IDC_IMPSVC_TELETEXT_RADIO, "Teletext Subtitles", kCtlSameRow);
  c.AddRadioGroup({kServiceRadios, kServiceRadios + 11});
  AddLabeled(c, IDC_IMPSVC_TELETEXT_PAGE_LABEL, "Teletext Page:", CtlKind::Edit, IDC_IMPSVC_TELETEXT_PAGE_EDIT,
             kCtlIndent);
  c.Add(CtlKind::Label, IDC_IMPSVC_PAGE_RANGE_TEXT, "(100 - 899, default = 888)", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_IMPSVC_CC608_GROUP, "608 Import Options");
  c.Add(CtlKind::Check, IDC_IMPSVC_OVER_INDENT_CHECK, "Automatically correct 608 over-indented captions");
  c.Add(CtlKind::Check, IDC_IMPSVC_THREE_FRAME_CHECK, "Enable 3 Frame Encoder Compensation");
  c.EndGroup();
  c.BeginGroup(IDC_IMPSVC_CC708_GROUP, "708 Import Options");
  c.Add(CtlKind::Check, IDC_IMPSVC_PADDING_CHECK, "Assume 16x9 padding if no CSD information is present.");
  c.EndGroup();
  c.BeginGroup(IDC_IMPSVC_IMPORT_NLE_OPTIONS_GROUP, "Import NLE Options");
  AddLabeled(c, IDC_IMPSVC_NLE_TYPE_LABEL, "NLE Type:", CtlKind::Combo, IDC_IMPSVC_NLE_TYPE_COMBO,
             kCtlSorted | kCtlStretch);
  AddLabeled(c, IDC_IMPSVC_PRIMARY_ROW_LABEL, "Primary Row (0-484):", CtlKind::Edit, IDC_IMPSVC_PRIMARY_ROW_EDIT);
  c.EndGroup();
  c.BeginGroup(IDC_IMPSVC_TIMED_TEXT_GROUP, "Import SMPTE-TT / IMSC TTML / Netflix TT / MAGIC-TT Options",
               kCtlColumnBreak);
  c.Add(CtlKind::Check, IDC_IMPSVC_NO_RAW_CHECK, "Disable Raw 608 Data Import (Import only the Timed Text)");
  c.Add(CtlKind::Check, IDC_IMPSVC_WIDE_CHECK, "Adjust caption positioning for 16x9 video");
  c.Add(CtlKind::Check, IDC_IMPSVC_IGNORE_FAMILY_CHECK, "Ignore TTML Font Family");
  c.Add(CtlKind::Check, IDC_IMPSVC_IGNORE_SIZE_CHECK, "Ignore TTML Font Size");
  c.Add(CtlKind::Check, IDC_IMPSVC_IGNORE_COLOR_CHECK, "Ignore TTML Font Color");
  c.Add(CtlKind::Check, IDC_IMPSVC_IGNORE_OUTLINE_CHECK, "Ignore TTML Font Outline");
  c.Add(CtlKind::Check, IDC_IMPSVC_IGNORE_BACKGROUND_CHECK, "Ignore TTML Background");
  c.Add(CtlKind::Check, IDC_IMPSVC_IGNORE_VIDEO_MODE_CHECK, "Ignore TTML Video Mode");
  c.EndGroup();
  c.BeginGroup(IDC_IMPSVC_WEBCAST_IMPORT_OPTIONS_GROUP, "WebCast Import Options");
  AddLabeled(c, IDC_IMPSVC_VIDEO_FRAME_RATE_LABEL, "Video Frame Rate:", CtlKind::Combo,
             IDC_IMPSVC_VIDEO_FRAME_RATE_COMBO);
  c.EndGroup();
}

// The two combos aren't exchanged here. The NLE type is kept up to date by OnCommand, and the
// frame rate is read directly in SavePage.
void CImportServiceOpts::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, IDC_IMPSVC_CC1_RADIO, m_nService);
  DDX_Check(dx, IDC_IMPSVC_NO_RAW_CHECK, m_bNoRaw);
  DDX_Check(dx, IDC_IMPSVC_WIDE_CHECK, m_b16x9);
  for (int i = 0; i < 6; ++i) DDX_Check(dx, kIgnoreIds[i], m_ignore[i]);
  DDX_Check(dx, IDC_IMPSVC_OVER_INDENT_CHECK, m_bOverIndent);
  DDX_Check(dx, IDC_IMPSVC_THREE_FRAME_CHECK, m_b3Frame);
  DDX_Check(dx, IDC_IMPSVC_PADDING_CHECK, m_b16x9Padding);
  DDX_Text(dx, IDC_IMPSVC_PRIMARY_ROW_EDIT, m_nPrimary);
  DDX_Text(dx, IDC_IMPSVC_TELETEXT_PAGE_EDIT, m_nPage);
}

void CImportServiceOpts::OnInitDialog() {
  const ImportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  // The service, the 16x9 adjustment and the over-indent correction start at 0 each time the page
  // is set up, whatever the working options hold. The other settings are taken from the options.
  m_nService = 0;
  m_b16x9 = 0;
  m_bOverIndent = 0;
  m_nNleType = o.CurrentNleImportType;
  // The operator's own primary row belongs to the configuration and not to the import options;
  // without a configuration it starts at 0.
  m_nCustomPrimary = Env().pConfig ? Env().pConfig->m_MyNleAviImportPrimaryRow : 0;
  m_bNoRaw = o.SmpteImportNoRaw;
  m_b16x9Padding = o.Assume16x9Padding;
  m_nPage = o.ImportTeletextPage;
  const int ignores[6] = {o.SmpteImportIgnoreFontFamily, o.SmpteImportIgnoreFontSize, o.SmpteImportIgnoreFontColor,
                          o.SmpteImportIgnoreFontOutline, o.SmpteImportIgnoreBackground, o.SmpteImportIgnoreVideoMode};
  std::copy(ignores, ignores + 6, m_ignore);
  // A format without three frame compensation shows the box unchecked. SavePage then leaves the
  // stored option alone, so the setting survives for formats that do use it.
  m_b3Frame = f.HasUi(FormatUi_Batch3Frame) ? o.Import3FrameCompensation : 0;
  // Has to come before UpdateData(false), because it works out m_nPrimary, which the exchange then
  // shows.
  FillNleList();
  UpdateData(false);
  // Set before UpdateControls, which enables the frame rate list by it, and used again in
  // SavePage.
  m_bFrameRateOffered = f.HasUi(FormatUi_ImportFrameRate);
  UpdateControls();
  if (m_bFrameRateOffered) FillFrameRateList(m_ctl, IDC_IMPSVC_VIDEO_FRAME_RATE_COMBO, Env().doc);
}

void CImportServiceOpts::FillNleList() {
  m_ctl.ResetContent(IDC_IMPSVC_NLE_TYPE_COMBO);
  for (const NleTypeRow& r : NleTypeTable()) m_ctl.AddString(IDC_IMPSVC_NLE_TYPE_COMBO, r.pszName, r.nId);
  int sel = m_ctl.FindItemData(IDC_IMPSVC_NLE_TYPE_COMBO, m_nNleType);
  // A stored type that isn't in the table is replaced by the combo's first entry, and m_nNleType
  // follows so that the member and the selection agree.
  if (sel < 0) {
    sel = 0;
    m_nNleType = m_ctl.GetItemData(IDC_IMPSVC_NLE_TYPE_COMBO, 0);
  }
  m_ctl.SetCurSel(IDC_IMPSVC_NLE_TYPE_COMBO, sel);
  const NleTypeRow* row = FindNleType(m_nNleType);
  // Type 0 is the operator's own and uses the row entered in the dialog. Other types take the row
  // from their table entry, or 0 if there is none.
  m_nPrimary = m_nNleType == 0 ? m_nCustomPrimary : row ? row->nPrimary : 0;
}

// Enables controls from the format's features and from the current state of the controls. It reads
// the radio and the check directly rather than members, so OnCommand can call it without an
// exchange, while OnInitDialog must call it after UpdateData(false).
void CImportServiceOpts::UpdateControls() {
  const FormatDescriptor& f = FormatFacts(FormatId());
  const int service = m_ctl.Radio(IDC_IMPSVC_CC1_RADIO);
  m_ctl.EnableAll({IDC_IMPSVC_IMPORT_NLE_OPTIONS_GROUP, IDC_IMPSVC_NLE_TYPE_LABEL, IDC_IMPSVC_NLE_TYPE_COMBO,
                   IDC_IMPSVC_PRIMARY_ROW_LABEL},
                  f.HasUi(FormatUi_ImportNleOptions));
  m_ctl.Enable(IDC_IMPSVC_PRIMARY_ROW_EDIT, false);  // shows the value only
  const bool bTimedText = f.HasUi(FormatUi_ImportTimedText);
  m_ctl.EnableAll({IDC_IMPSVC_TIMED_TEXT_GROUP, IDC_IMPSVC_NO_RAW_CHECK, IDC_IMPSVC_WIDE_CHECK}, bTimedText);
  for (int c : kIgnoreIds) m_ctl.Enable(c, f.HasUi(FormatUi_ImportTtmlStyles));
  m_ctl.EnableAll(
      {IDC_IMPSVC_WEBCAST_IMPORT_OPTIONS_GROUP, IDC_IMPSVC_VIDEO_FRAME_RATE_LABEL, IDC_IMPSVC_VIDEO_FRAME_RATE_COMBO},
      m_bFrameRateOffered);
  // Master switch for the service part. It is off when the format has no services, and also when a
  // timed text import has "Disable Raw 608 Data Import" checked, since there is then no 608 data
  // to choose a service from. Most conditions below build on it.
  const bool bGroup = !f.HasUi(FormatUi_ImportNoServices) && !(bTimedText && m_ctl.Check(IDC_IMPSVC_NO_RAW_CHECK));
  m_ctl.EnableAll({IDC_IMPSVC_SERVICE_GROUP, IDC_IMPSVC_EIA608_TEXT, IDC_IMPSVC_FIELD_ONE_TEXT,
                   IDC_IMPSVC_FIELD_TWO_TEXT, IDC_IMPSVC_CC1_RADIO, IDC_IMPSVC_CC2_RADIO},
                  bGroup);
  m_ctl.EnableAll({IDC_IMPSVC_CC3_RADIO, IDC_IMPSVC_CC4_RADIO}, bGroup && !f.HasUi(FormatUi_ImportField1Only));
  const bool b708 = bGroup && f.HasUi(FormatUi_Cea708Services);
  m_ctl.Enable(IDC_IMPSVC_EIA708_TEXT, b708);
  for (int i = 0; i < 6; ++i) m_ctl.Enable(IDC_IMPSVC_SERVICE_FIRST_RADIO + i, b708);
  const bool bTeletext = bGroup && f.HasUi(FormatUi_TeletextService);
  m_ctl.EnableAll({IDC_IMPSVC_TELETEXT_TEXT, IDC_IMPSVC_TELETEXT_RADIO}, bTeletext);
  // The page number matters only with the teletext radio chosen, index 10.
  m_ctl.EnableAll({IDC_IMPSVC_TELETEXT_PAGE_EDIT, IDC_IMPSVC_TELETEXT_PAGE_LABEL, IDC_IMPSVC_PAGE_RANGE_TEXT},
                  bGroup && service == 10);
  // Each option group follows the kind of service: CC1 to CC4 (0 to 3) enable the 608 options,
  // Service 1 to 6 (4 to 9) the 708 padding. With teletext neither is enabled.
  m_ctl.EnableAll({IDC_IMPSVC_CC608_GROUP, IDC_IMPSVC_OVER_INDENT_CHECK}, bGroup && service >= 0 && service <= 3);
  m_ctl.EnableAll({IDC_IMPSVC_CC708_GROUP, IDC_IMPSVC_PADDING_CHECK}, bGroup && service >= 4 && service <= 9);
  // Depends on the format alone, unlike its neighbour in the 608 group, and so stays available
  // with any service.
  m_ctl.Enable(IDC_IMPSVC_THREE_FRAME_CHECK, f.HasUi(FormatUi_Batch3Frame));
}

void CImportServiceOpts::OnCommand(int nId, CtlEvent ev) {
  if ((IsIn(nId, {kServiceRadios[0], kServiceRadios[1], kServiceRadios[2], kServiceRadios[3], kServiceRadios[4],
                  kServiceRadios[5], kServiceRadios[6], kServiceRadios[7], kServiceRadios[8], kServiceRadios[9],
                  kServiceRadios[10]}) ||
       nId == IDC_IMPSVC_NO_RAW_CHECK) &&
      ev == CtlEvent::Clicked) {
    // No exchange is needed, because UpdateControls looks at the controls themselves. Text typed
    // in the edits stays untouched.
    UpdateControls();
    return;
  }
  if (nId == IDC_IMPSVC_NLE_TYPE_COMBO && (ev == CtlEvent::CloseUp || ev == CtlEvent::SelChange)) {
    int sel = m_ctl.GetCurSel(IDC_IMPSVC_NLE_TYPE_COMBO);
    if (sel < 0) sel = 0;
    m_nNleType = m_ctl.GetItemData(IDC_IMPSVC_NLE_TYPE_COMBO, sel);
    // Type 0 lets the operator enter the primary row in a dialog. On cancel, or without a host,
    // the earlier row is kept and shown.
    if (m_nNleType == 0) {
      if (Host()) {
        CMyNleDlgRules dlg;
        dlg.m_bImportForm = 1;
        dlg.m_nPrimaryRow = m_nCustomPrimary;
        if (Host()->RunMyNleDialog(dlg) == IDOK) m_nCustomPrimary = dlg.m_nPrimaryRow;
      }
      m_nPrimary = m_nCustomPrimary;
    } else {
      const NleTypeRow* row = FindNleType(m_nNleType);
      m_nPrimary = row ? row->nPrimary : 0;
    }
    // The edit is disabled and only displays the row, but it must be updated: the exchange in
    // SavePage reads m_nPrimary back from it.
    m_ctl.SetText(IDC_IMPSVC_PRIMARY_ROW_EDIT, std::to_string(m_nPrimary));
  }
}

bool CImportServiceOpts::SavePage() {
  if (!UpdateData(true)) return false;
  ImportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  // The radio index is also the stored service, apart from teletext, which is stored as 50 in
  // place of 10. So CC3 is stored as 2 and Service 2 as 5. No selection (-1) becomes 0, CC1.
  o.ImportService = m_nService == 10 ? 50 : m_nService < 0 ? 0 : m_nService;
  o.CurrentNleImportType = m_nNleType;
  o.NleImportPrimaryRow = m_nPrimary;
  o.SmpteImportNoRaw = m_bNoRaw;
  o.SmpteImport16x9 = m_b16x9;
  o.Correct608OverIndent = m_bOverIndent;
  if (f.HasUi(FormatUi_Batch3Frame)) o.Import3FrameCompensation = m_b3Frame;
  // Goes straight to the configuration, bypassing the working options and CopyBack.
  if (Env().pConfig) Env().pConfig->m_MyNleAviImportPrimaryRow = m_nCustomPrimary;
  // -1 records that the format offers no frame rate here, which keeps it apart from index 0, the
  // first rate in the list.
  o.ImportFrameRate = m_bFrameRateOffered ? m_ctl.GetCurSel(IDC_IMPSVC_VIDEO_FRAME_RATE_COMBO) : -1;
  o.ImportTeletextPage = m_nPage;
  o.Assume16x9Padding = m_b16x9Padding;
  o.SmpteImportIgnoreFontFamily = m_ignore[0];
  o.SmpteImportIgnoreFontSize = m_ignore[1];
  o.SmpteImportIgnoreFontColor = m_ignore[2];
  o.SmpteImportIgnoreFontOutline = m_ignore[3];
  o.SmpteImportIgnoreBackground = m_ignore[4];
  o.SmpteImportIgnoreVideoMode = m_ignore[5];
  return true;
}

bool CImportServiceOpts::OnWizardFinish() {
  // The teletext page is read as typed: a number out of range (or not a number) keeps the operator here.
  const int page = ParseTeletextNumber(m_ctl.Text(IDC_IMPSVC_TELETEXT_PAGE_EDIT), 3);
  // The limits themselves are valid. The test comes before SavePage, so a refused page number
  // leaves the working options and the configuration unchanged. It isn't tied to the teletext
  // radio.
  if (page < 100 || page > 899) {
    Message("Error! Invalid Teletext Subtitle Page.\nThe valid range is 100 to 899.", ReportIcon::Error);
    return false;
  }
  return SavePage();
}

// ---- Sheet ----

CImportFileSheet::CImportFileSheet()
    : m_pType(std::make_unique<CImportTypePage>()),
      m_pAscii(std::make_unique<CImportAsciiPage>()),
      m_pOptionsPage(std::make_unique<CImportOptionsPage>()),
      m_pSofni(std::make_unique<CImportSofniOpts>()),
      m_pService(std::make_unique<CImportServiceOpts>()) {
  // The sheet owns the five pages through its unique_ptr members and hands out raw pointers, which
  // stay valid as long as the sheet does. All five are added at first; SetOptionPages later cuts
  // the list down to what the chosen format needs.
  AddPage(m_pType.get());
  AddPage(m_pAscii.get());
  AddPage(m_pOptionsPage.get());
  AddPage(m_pSofni.get());
  AddPage(m_pService.get());
}

CImportFileSheet::~CImportFileSheet() = default;

// Copies the stored options into m_work, with the arguments taking precedence, and points the
// pages at that copy. Since s is only read, a cancelled wizard has nothing to undo.
void CImportFileSheet::Prepare(const ImportOptions& s, const std::string& strFileName, bool bInsert, int nKind,
                               int nFormatId, const WizardEnvironment& env) {
  ImportOptions& w = m_work;
  // Starts from defaults, so nothing is left from an earlier run. A field not copied below, such
  // as ImportFormatText, begins at its default.
  w = ImportOptions();
  // 1. Format and file.
  w.ImportFileType = s.ImportFileType;
  w.ImportFile = !strFileName.empty() ? strFileName : s.ImportFile;
  // 2. The text options; a translation file type (set by the merge import) becomes free form.
  w.BreakOptions = s.BreakOptions;
  w.CharsPerLine = s.CharsPerLine;
  w.LinesPerCell = s.LinesPerCell;
  w.StripCRLF = s.StripCRLF;
  w.AsciiFileType = s.AsciiFileType == 2 ? 0 : s.AsciiFileType;
  w.AsciiDelimType = s.AsciiDelimType;
  w.AsciiFields = s.AsciiFields;
  // 3. The kind and the last choices (the format argument for its kind).
  w.CurGroup = nKind != 0 ? nKind : s.CurGroup;
  // Gives the format argument to the one kind it was passed for, and the stored value to the rest.
  // With nKind 4 and nFormatId 20, DvdGroupType becomes 20 and the other six are unchanged. A
  // negative format id or a kind of 0 leaves all seven as stored.
  auto last = [&](int kind, int stored) { return nKind == kind && nFormatId >= 0 ? nFormatId : stored; };
  w.WordProcGroupType = last(1, s.WordProcGroupType);
  w.CapFormatGroupType = last(2, s.CapFormatGroupType);
  w.DvdGroupType = last(4, s.DvdGroupType);
  w.DvGroupType = last(8, s.DvGroupType);
  w.NleGroupType = last(16, s.NleGroupType);
  w.HdGroupType = last(32, s.HdGroupType);
  w.WebCastGroupType = last(64, s.WebCastGroupType);
  // 4. Insertion.
  w.ImportIntoCurrent = bInsert || s.ImportIntoCurrent != 0 ? 1 : 0;
  // 5. The rest.
  w.DisplayMode = s.DisplayMode;
  w.TransSofniChars = s.TransSofniChars;
  w.EndRowOnChar = s.EndRowOnChar;
  w.StartRowOnChar = s.StartRowOnChar;
  w.ImportService = s.ImportService;
  w.CurrentNleImportType = s.CurrentNleImportType;
  w.NleImportPrimaryRow = s.NleImportPrimaryRow;
  w.SmpteImportNoRaw = s.SmpteImportNoRaw;
  w.ImportFrameRate = s.ImportFrameRate;
  w.SmpteImport16x9 = s.SmpteImport16x9;
  w.Correct608OverIndent = s.Correct608OverIndent;
  w.ImportTeletextPage = s.ImportTeletextPage;
  w.Assume16x9Padding = s.Assume16x9Padding;
  w.SmpteImportIgnoreFontFamily = s.SmpteImportIgnoreFontFamily;
  w.SmpteImportIgnoreFontSize = s.SmpteImportIgnoreFontSize;
  w.SmpteImportIgnoreFontColor = s.SmpteImportIgnoreFontColor;
  w.SmpteImportIgnoreFontOutline = s.SmpteImportIgnoreFontOutline;
  w.SmpteImportIgnoreBackground = s.SmpteImportIgnoreBackground;
  w.SmpteImportIgnoreVideoMode = s.SmpteImportIgnoreVideoMode;
  w.Import3FrameCompensation = s.Import3FrameCompensation;
  w.AsciiImportMode = s.AsciiImportMode;
  w.AsciiImportUseBom = s.AsciiImportUseBom;
  // 6. The pages on the working copy.
  m_pType->SetOptions(&m_work);
  m_pAscii->SetOptions(&m_work);
  m_pOptionsPage->SetOptions(&m_work);
  m_pSofni->SetOptions(&m_work);
  m_pService->SetOptions(&m_work);
  // Comes last, when all pages already have their options.
  Start(env);
}

// The counterpart of Prepare. A new option has to be listed in both: missing there, the wizard
// ignores the stored value; missing here, the operator's change is lost. The three format texts
// are copied only in this direction, as SavePage creates them.
void CImportFileSheet::CopyBack(ImportOptions& s) const {
  const ImportOptions& w = m_work;
  s.ImportFileType = w.ImportFileType;
  s.ImportFile = w.ImportFile;
  s.BreakOptions = w.BreakOptions;
  s.CharsPerLine = w.CharsPerLine;
  s.LinesPerCell = w.LinesPerCell;
  s.StripCRLF = w.StripCRLF;
  s.AsciiFileType = w.AsciiFileType;
  s.AsciiDelimType = w.AsciiDelimType;
  s.AsciiFields = w.AsciiFields;
  s.CurGroup = w.CurGroup;
  s.WordProcGroupType = w.WordProcGroupType;
  s.CapFormatGroupType = w.CapFormatGroupType;
  s.DvdGroupType = w.DvdGroupType;
  s.DvGroupType = w.DvGroupType;
  s.NleGroupType = w.NleGroupType;
  s.HdGroupType = w.HdGroupType;
  s.WebCastGroupType = w.WebCastGroupType;
  s.DisplayMode = w.DisplayMode;
  s.ImportIntoCurrent = w.ImportIntoCurrent;
  s.TransSofniChars = w.TransSofniChars;
  s.EndRowOnChar = w.EndRowOnChar;
  s.StartRowOnChar = w.StartRowOnChar;
  s.ImportService = w.ImportService;
  s.CurrentNleImportType = w.CurrentNleImportType;
  s.NleImportPrimaryRow = w.NleImportPrimaryRow;
  s.ImportFormatText = w.ImportFormatText;
  s.ImportFormatFilter = w.ImportFormatFilter;
  s.ImportDialogFilter = w.ImportDialogFilter;
  s.SmpteImportNoRaw = w.SmpteImportNoRaw;
  s.ImportFrameRate = w.ImportFrameRate;
  s.SmpteImport16x9 = w.SmpteImport16x9;
  s.Correct608OverIndent = w.Correct608OverIndent;
  s.ImportTeletextPage = w.ImportTeletextPage;
  s.Assume16x9Padding = w.Assume16x9Padding;
  s.SmpteImportIgnoreFontFamily = w.SmpteImportIgnoreFontFamily;
  s.SmpteImportIgnoreFontSize = w.SmpteImportIgnoreFontSize;
  s.SmpteImportIgnoreFontColor = w.SmpteImportIgnoreFontColor;
  s.SmpteImportIgnoreFontOutline = w.SmpteImportIgnoreFontOutline;
  s.SmpteImportIgnoreBackground = w.SmpteImportIgnoreBackground;
  s.SmpteImportIgnoreVideoMode = w.SmpteImportIgnoreVideoMode;
  s.Import3FrameCompensation = w.Import3FrameCompensation;
  s.AsciiImportMode = w.AsciiImportMode;
  s.AsciiImportUseBom = w.AsciiImportUseBom;
}

// Runs the whole wizard: prepare the working copy, let the runner show the sheet, then store the
// result. The import options in config change only when this returns true.
bool CImportFileSheet::RunWizard(CConfiguration& config, const std::string& strFileName, bool bInsert, int nKind,
                                 int nFormatId, const WizardEnvironment& env, const WizardRunner& runner) {
  // A copy of the environment, so that pConfig can be pointed at config without touching the
  // caller's. The pages get the default folder and the custom NLE row through it.
  WizardEnvironment e = env;
  e.pConfig = &config;
  Prepare(config.m_ImportOptions, strFileName, bInsert, nKind, nFormatId, e);
  // The operator must really have finished: an empty runner, a runner that returns false or a
  // sheet not marked finished all return before CopyBack, and the edited working copy is not
  // stored.
  if (!runner || !runner(*this) || !IsFinished()) return false;
  CopyBack(config.m_ImportOptions);
  return true;
}
