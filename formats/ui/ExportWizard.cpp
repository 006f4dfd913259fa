// The export wizard's sheet and first page.
#include "formats/ui/ExportWizard.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "document/CConfiguration.h"
#include "document/ExportOptions.h"
#include "formats/ui/ExportOptionPages.h"
#include "formats/ui/WizardControlIds.h"
#include "formats/ui/WizardShared.h"
#include "ui/core/Resources.h"

namespace {

// The position in this array is the radio index held in m_nRadio, and it must run parallel to
// kExportCategoryByIndex. "Web Caption Files" sits at index 3 and stands for category 64, while
// "Embed Into Video" at index 4 stands for 8, so the radio order is not the order of the category
// values.
constexpr int kCategoryRadios[8] = {IDC_EXPORT_TEXT_DOCUMENTS_RADIO,   IDC_EXPORT_TV_CAPTION_FILES_RADIO,
                                    IDC_EXPORT_SUBTITLES_RADIO,        IDC_EXPORT_WEB_CAPTION_FILES_RADIO,
                                    IDC_EXPORT_EMBED_INTO_VIDEO_RADIO, IDC_EXPORT_HIDDEN_ONE_RADIO,
                                    IDC_EXPORT_HIDDEN_TWO_RADIO,       IDC_EXPORT_ALL_FILE_TYPES_RADIO};
// Indexed by slot (see SlotOfCategory), not by radio index. A value is used only when the stored
// last choice of that category is out of range.
constexpr int kLastDefaults[7] = {13, 0, 16, 42, 33, 52, 29};  // categories 1, 2, 4, 8, 16, 32, 64
// Packed into the combo's item data together with the format id, so one integer carries both. Each
// reader has to mask the bit off before using the id, and ids must stay below this value.
constexpr unsigned kGreyBit = 0x10000000;

// Turns a category value into its index in m_last and kLastDefaults. Category 127 yields -1
// because it has no last choice of its own, so callers test for a slot >= 0 before indexing.
int SlotOfCategory(int nCategory) {
  switch (nCategory) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    case 32: return 5;
    case 64: return 6;
    default: return -1;
  }
}

// The inverse of kExportCategoryByIndex: 64 gives 3, 8 gives 4. A value that is not in the table
// ends at 7, the "All File Types" radio.
int RadioOfCategory(int nCategory) {
  for (int i = 0; i < 8; ++i)
    if (kExportCategoryByIndex[i] == nCategory) return i;
  return 7;
}

// Null when the id has no export row, so callers must test the result before they use it.
const FormatTableRow* ExportRowOf(int nId) {
  const int i = FindExportFormatIndex(nId);
  return i < 0 ? nullptr : &ExportFormatTable()[static_cast<size_t>(i)];
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The error_code overload makes an unreadable path count as missing instead of throwing. A
// directory of that name also gives false, since only regular files count.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The filter and initial name of a browse dialog: the format's own (its export row's), or the one it names.
void ApplyFileDialog(const FormatFileDialog& dialog, const FormatTableRow& row, FileDialogRequest& r) {
  // With neither a description nor a naming row the dialog falls back to the export row's own
  // text, and the initial file name is then its pattern, such as "*.txt". If both are set, the
  // naming row wins.
  if (dialog.pszDescription || dialog.pNamedBy) {
    const char* pszDescription = dialog.pNamedBy ? dialog.pNamedBy->pszName : dialog.pszDescription;
    r.strFilter = JoinDialogFilter(pszDescription, dialog.pszPattern);
    r.strFileName = dialog.pszFileName;
  } else {
    r.strFilter = BuildExportFileFilter(row, true);
    r.strFileName = ExportRowText(row).pszFilter;
  }
}

}  // namespace

std::string BuildExportFileFilter(const FormatTableRow& row, bool bDialogPart) {
  const FormatRowText& text = ExportRowText(row);
  std::string s = text.pszName;
  // pszListedFiles changes only the text in parentheses. The dialog part always filters by the
  // row's own pattern, and an empty pattern text leaves the parentheses out.
  const char* pszFiles = row.pFormat->pszListedFiles ? row.pFormat->pszListedFiles : text.pszFilter;
  if (*pszFiles) s += std::string(" (") + pszFiles + ")";
  if (bDialogPart) s += std::string("|") + text.pszFilter + "|All Files (*.*)|*.*||";
  return s;
}

// An id without an export row counts as a single-file format.
bool IsMultiFileExportFormat(int nFormatId) {
  const FormatRowText* row = FindExportRow(nFormatId);
  return row && (row->nFlags & FORMAT_ROW_PACKAGE) != 0;
}

ExportOptionPage ExportOptionPageOf(int nFormatId) {
  const FormatDescriptor* d = FindFormat(nFormatId);
  return d ? d->eExportPage : ExportOptionPage::None;
}

// The result keeps its leading dot, so it can be appended to a bare name. The cut is made at the
// first dot of the first pattern: "*.mpg;*.mpeg" is reduced to "*.mpg" and then to ".mpg". A
// wildcard ending or a pattern without a dot gives an empty string, which callers take as "no
// default".
std::string DefaultExtensionOf(const std::string& strFilter) {
  if (strFilter.empty() || strFilter == "*.*") return {};
  const std::string first = strFilter.substr(0, strFilter.find(';'));
  const size_t dot = first.find('.');
  if (dot == std::string::npos || first.substr(dot) == ".*") return {};
  return first.substr(dot);
}

// ---- The first page ----

void CExportTypePage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_EXPORT_FILE_TYPE_GROUP, "File Type");
  c.Add(CtlKind::Radio, IDC_EXPORT_TEXT_DOCUMENTS_RADIO, "Text Documents");
  c.Add(CtlKind::Radio, IDC_EXPORT_TV_CAPTION_FILES_RADIO, "TV Caption Files", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_EXPORT_SUBTITLES_RADIO, "Subtitles", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_EXPORT_WEB_CAPTION_FILES_RADIO, "Web Caption Files", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_EXPORT_EMBED_INTO_VIDEO_RADIO, "Embed Into Video");
  // Both hidden radios stay in the group although OnInitDialog hides them. They hold indexes 5 and
  // 6, which keeps "All File Types" at 7 as kExportCategoryByIndex expects.
  c.Add(CtlKind::Radio, IDC_EXPORT_HIDDEN_ONE_RADIO, "", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_EXPORT_HIDDEN_TWO_RADIO, "", kCtlSameRow);
  c.Add(CtlKind::Radio, IDC_EXPORT_ALL_FILE_TYPES_RADIO, "All File Types", kCtlSameRow);
  c.AddRadioGroup({kCategoryRadios, kCategoryRadios + 8});
  c.Add(CtlKind::Combo, IDC_EXPORT_FORMAT_COMBO, "", kCtlSorted | kCtlStretch);
  c.Add(CtlKind::Label, IDC_EXPORT_FORMAT_HINT_TEXT, "Use the drop-down list to select the type of file to export.");
  c.EndGroup();
  c.BeginGroup(IDC_EXPORT_INPUT_GROUP, "Input File Name");
  c.Add(CtlKind::Check, IDC_EXPORT_USE_VIDEO_CHECK, "Use File Name Specified in Video Options");
  c.Add(CtlKind::Edit, IDC_EXPORT_INPUT_EDIT, "", kCtlStretch);
  c.Add(CtlKind::Button, IDC_EXPORT_INPUT_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_EXPORT_OUTPUT_GROUP, "Output File Name");
  c.Add(CtlKind::Edit, IDC_EXPORT_OUTPUT_EDIT, "", kCtlStretch);
  c.Add(CtlKind::Button, IDC_EXPORT_OUTPUT_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_EXPORT_FOLDER_GROUP, "Export Directory");
  c.Add(CtlKind::Check, IDC_EXPORT_TO_FOLDER_CHECK, "Export files to the directory below instead of ZIP");
  // A label, not an edit: the folder cannot be typed, so it changes only through BrowseFolder.
  c.Add(CtlKind::Label, IDC_EXPORT_FOLDER_TEXT, "", kCtlStretch);
  c.Add(CtlKind::Button, IDC_EXPORT_FOLDER_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_EXPORT_KWV_GROUP, "KWV Input File Name");
  c.Add(CtlKind::Edit, IDC_EXPORT_KWV_EDIT, "", kCtlStretch);
  c.Add(CtlKind::Button, IDC_EXPORT_KWV_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.EndGroup();
}

// UpdateData(true) reads the controls into these members and UpdateData(false) writes them back,
// all at once. A handler must therefore read first, or its later write would discard what was
// typed. The format and its grey state are not exchanged here; they come from the combo's item
// data.
void CExportTypePage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, IDC_EXPORT_TEXT_DOCUMENTS_RADIO, m_nRadio);
  DDX_Text(dx, IDC_EXPORT_OUTPUT_EDIT, m_strOutput);
  DDX_Text(dx, IDC_EXPORT_INPUT_EDIT, m_strInput);
  DDX_Text(dx, IDC_EXPORT_KWV_EDIT, m_strKwv);
  DDX_Text(dx, IDC_EXPORT_FOLDER_TEXT, m_strFolder);
  DDX_Check(dx, IDC_EXPORT_TO_FOLDER_CHECK, m_bFolder);
  DDX_Check(dx, IDC_EXPORT_USE_VIDEO_CHECK, m_bUseVideoOptions);
}

// Returns a reference into the options record, so assigning to it changes the caller's record
// immediately. m_last holds the page's own copy of the same seven values.
int& CExportTypePage::LastChoice(int nCategory) { return LastChoiceField(*m_pOptions, nCategory); }

// Loads the page from the record. SetOptions must have been called before, because the record is
// dereferenced at once. The category and format have to be settled before the list is filled, and
// the list before UpdateControls, which relies on the format and grey state.
void CExportTypePage::OnInitDialog() {
  ExportOptions& o = *m_pOptions;
  const bool bBatch = Env().bBatchDialog;
  // 1. The stored format and category, with their defaults for values out of range.
  m_nFormat = o.ExportFileType < 0 || o.ExportFileType > LastFormatId() ? 13 : o.ExportFileType;
  m_nCategory = o.CurGroup;
  // 16 and 32 are deliberately absent from the accepted values: their radios are hidden, so a
  // stored 16 or 32 falls back to category 1.
  if (m_nCategory != 1 && m_nCategory != 2 && m_nCategory != 4 && m_nCategory != 8 && m_nCategory != 64 &&
      m_nCategory != 127)
    m_nCategory = 1;
  // 2. The two hidden categories.
  for (int id : {IDC_EXPORT_HIDDEN_ONE_RADIO, IDC_EXPORT_HIDDEN_TWO_RADIO}) {
    m_ctl.Enable(id, false);
    m_ctl.Show(id, false);
  }
  // 3. The last choices.
  constexpr int kCategories[7] = {1, 2, 4, 8, 16, 32, 64};
  for (int i = 0; i < 7; ++i) {
    // v refers to the record's own field, so a repaired value is written back there as well as
    // into m_last. A stored -1 for category 4, for example, becomes 16 in both.
    int& v = LastChoice(kCategories[i]);
    if (v < 0 || v > LastFormatId()) v = kLastDefaults[i];
    m_last[static_cast<size_t>(i)] = v;
  }
  // 4. The radio index and the category's last choice.
  m_nRadio = RadioOfCategory(m_nCategory);
  // For a category with a slot, its last choice overrides the format read in step 1. Only category
  // 127 keeps the stored ExportFileType.
  if (const int slot = SlotOfCategory(m_nCategory); slot >= 0) m_nFormat = m_last[static_cast<size_t>(slot)];
  // 5. The list.
  FillFormatList();
  // 6. The batch state only chooses a format.
  if (bBatch)
    m_ctl.EnableAll(
        {IDC_EXPORT_INPUT_GROUP, IDC_EXPORT_USE_VIDEO_CHECK, IDC_EXPORT_INPUT_EDIT, IDC_EXPORT_INPUT_BROWSE_BUTTON,
         IDC_EXPORT_OUTPUT_GROUP, IDC_EXPORT_OUTPUT_EDIT, IDC_EXPORT_OUTPUT_BROWSE_BUTTON, IDC_EXPORT_FOLDER_GROUP,
         IDC_EXPORT_TO_FOLDER_CHECK, IDC_EXPORT_FOLDER_TEXT, IDC_EXPORT_FOLDER_BROWSE_BUTTON},
        false);
  // 7. The files.
  m_strOutput = o.ExportFile;
  // The operator's own input name is kept apart from m_strInput, which shows either this name or
  // the one from the video options. Switching between the two therefore loses nothing.
  m_strRemembered = o.ExportInputFile;
  m_strVideoOptionsName = Env().doc.strVideoFileName;
  m_bUseVideoOptions = o.UseVideoOptionsFileName ? 1 : 0;
  m_strInput.clear();
  RefillInputEdit();
  m_strKwv.clear();
  // 8. The export folder.
  m_strFolder = o.ExportFolder;
  m_bFolder = o.EnaDvdDir ? 1 : 0;
  UpdateData(false);
  UpdateControls();
}

void CExportTypePage::OnSetActive() { UpdateControls(); }

// Builds the list without touching a control or the record. Category decides whether a row appears
// at all; device type and batch mode only grey it, so a greyed format still shows and can still be
// selected.
std::vector<FormatListItem> CExportTypePage::BuildList(int nCategory, int nDeviceType, bool bBatch) {
  std::vector<FormatListItem> out;
  // A format that needs a device type is offered only with it; that device offers only such formats.
  bool bDeviceHasOwnFormats = false;
  // With device type -1 this stays false, and then each format that needs a device is greyed
  // below.
  for (const FormatDescriptor* d : GetFormatRegistry())
    if (nDeviceType >= 0 && d->nOnlyWithDevice == nDeviceType) bDeviceHasOwnFormats = true;
  for (const FormatTableRow& row : ExportFormatTable()) {
    const FormatRowText& text = ExportRowText(row);
    // 127 skips the category test and so lists every row.
    if (nCategory != 127 && !text.InCategory(static_cast<uint32_t>(nCategory))) continue;
    const int nNeeds = row.pFormat->nOnlyWithDevice;
    // Take device 2. If some format needs it, only rows needing 2 stay active and rows needing
    // nothing (-1) are greyed. If no format needs it, rows with -1 stay active and a row needing 3
    // is greyed.
    bool bGrey = bDeviceHasOwnFormats ? nNeeds != nDeviceType : nNeeds >= 0;
    if (bBatch && (text.nFlags & FORMAT_ROW_BATCH_GREYED)) bGrey = true;
    out.push_back({row.Id(), bGrey, BuildExportFileFilter(row, false)});
  }
  // The list is sorted by its text (equal texts keep the table order).
  std::stable_sort(out.begin(), out.end(), [](const FormatListItem& a, const FormatListItem& b) {
    // Copies are folded to lower case for the comparison only; the displayed text keeps its case.
    // The unsigned char cast is required by tolower for bytes above 127.
    std::string x = a.strText, y = b.strText;
    for (char& ch : x) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : y) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return x < y;
  });
  return out;
}

// Rebuilds the combo from m_nCategory and selects m_nFormat, so both must be current on entry. It
// sets m_bGreyed from the selected item but leaves m_nFormat alone, even when the selection falls
// back to the first item.
void CExportTypePage::FillFormatList() {
  m_ctl.ResetContent(IDC_EXPORT_FORMAT_COMBO);
  for (const FormatListItem& item : BuildList(m_nCategory, Env().nDeviceType, Env().bBatchDialog))
    m_ctl.AddString(IDC_EXPORT_FORMAT_COMBO, item.strText,
                    static_cast<int>(static_cast<unsigned>(item.nId) | (item.bGreyed ? kGreyBit : 0u)));
  // The last item that carries the current format, else the first item.
  int sel = -1;
  // There is no break, which is what makes the last match win. The grey bit is masked so that a
  // greyed format is found too.
  for (int i = 0; i < m_ctl.GetCount(IDC_EXPORT_FORMAT_COMBO); ++i)
    if ((static_cast<unsigned>(m_ctl.GetItemData(IDC_EXPORT_FORMAT_COMBO, i)) & ~kGreyBit) ==
        static_cast<unsigned>(m_nFormat))
      sel = i;
  if (sel < 0 && m_ctl.GetCount(IDC_EXPORT_FORMAT_COMBO) > 0) sel = 0;
  // For an empty list sel is still -1, which leaves nothing selected and m_bGreyed false.
  m_ctl.SetCurSel(IDC_EXPORT_FORMAT_COMBO, sel);
  m_bGreyed = sel >= 0 && (static_cast<unsigned>(m_ctl.GetItemData(IDC_EXPORT_FORMAT_COMBO, sel)) & kGreyBit) != 0;
}

std::vector<FormatListItem> CExportTypePage::ListItems() const {
  std::vector<FormatListItem> out;
  for (int i = 0; i < m_ctl.GetCount(IDC_EXPORT_FORMAT_COMBO); ++i) {
    // Undoes the packing of FillFormatList: the low bits are the id, the grey bit becomes the
    // flag.
    const unsigned d = static_cast<unsigned>(m_ctl.GetItemData(IDC_EXPORT_FORMAT_COMBO, i));
    out.push_back(
        {static_cast<int>(d & ~kGreyBit), (d & kGreyBit) != 0, m_ctl.GetItemText(IDC_EXPORT_FORMAT_COMBO, i)});
  }
  return out;
}

bool CExportTypePage::NeedsSecondInput() const {
  const FormatDescriptor* d = FindFormat(m_nFormat);
  return d && d->eSecondInput != FormatSecondInput::None;
}

// A format that takes a video and a KWV file also counts as video here; its KWV name is handled
// separately in m_strKwv.
bool CExportTypePage::SecondInputIsVideo() const {
  const FormatDescriptor* d = FindFormat(m_nFormat);
  return d && (d->eSecondInput == FormatSecondInput::Video || d->eSecondInput == FormatSecondInput::VideoAndKwvFile);
}

// Chooses what the input edit shows but changes only the member, so the caller has to follow with
// UpdateData(false). For a format without a second input the edit is emptied while m_strRemembered
// survives, and the name returns when such a format is chosen again.
void CExportTypePage::RefillInputEdit() {
  if (!NeedsSecondInput()) {
    m_strInput.clear();
    return;
  }
  m_strInput = m_bUseVideoOptions && SecondInputIsVideo() ? m_strVideoOptionsName : m_strRemembered;
}

// Changes only m_strOutput; the callers show it through UpdateData(false). With an old filter of
// "*.mpg;*.mpeg" and a new one of "*.txt", "/out/show.mpg" becomes "/out/show.txt", while
// "/out/show.v2" stays. Nothing happens for an empty name, a name without an extension, a format
// without a row or a new format without a default extension.
void CExportTypePage::RetargetOutputExtension(int nOldFormat, int nNewFormat) {
  if (nOldFormat == nNewFormat || m_strOutput.empty()) return;
  const FormatTableRow* oldRow = ExportRowOf(nOldFormat);
  const FormatTableRow* newRow = ExportRowOf(nNewFormat);
  if (!oldRow || !newRow) return;
  const std::string newExt = DefaultExtensionOf(ExportRowText(*newRow).pszFilter);
  if (newExt.empty()) return;
  const PathParts parts = SplitPath(m_strOutput);
  if (parts.strExt.empty() || Upper(parts.strExt) == Upper(newExt)) return;
  // Only an extension the old format writes is replaced; a name the operator gave its own ending keeps it.
  const std::string oldFilter = ExportRowText(*oldRow).pszFilter;
  bool bOld = false;
  // Walks the patterns between semicolons. For "*.mpg;*.mpeg" b is 0, then 6, then 13, which is
  // past the size of 12 and ends the loop. Setting e to the size for the last pattern is what
  // guarantees that end.
  for (size_t b = 0; b <= oldFilter.size();) {
    size_t e = oldFilter.find(';', b);
    if (e == std::string::npos) e = oldFilter.size();
    const std::string ext = DefaultExtensionOf(oldFilter.substr(b, e - b));
    if (!ext.empty() && Upper(ext) == Upper(parts.strExt)) bOld = true;
    b = e + 1;
  }
  if (bOld) m_strOutput = parts.strFolder + parts.strName + newExt;
}

// Runs on a radio click and again from CheckOverwrite. In the second case the radio is normally
// unchanged, so the format is stored in its slot and read straight back, which brings m_last up to
// date before it is saved.
void CExportTypePage::OnCategoryChanged() {
  // 1. The current format becomes the old category's last choice.
  if (const int slot = SlotOfCategory(m_nCategory); slot >= 0) {
    // This must precede UpdateData(true) and the new m_nCategory, while the member still names the
    // category being left. Leaving 127 stores nothing.
    m_last[static_cast<size_t>(slot)] = m_nFormat;
    LastChoice(m_nCategory) = m_nFormat;
  }
  // 2. The new category and its last choice.
  UpdateData(true);
  // An index outside 0 to 7, such as no radio checked, is treated as the first category so that
  // the table is never read out of bounds.
  const int index = m_nRadio >= 0 && m_nRadio < 8 ? m_nRadio : 0;
  m_nCategory = kExportCategoryByIndex[index];
  const int nOld = m_nFormat;
  // Moving to 127 keeps the current format, so the full list opens on the same entry.
  if (const int slot = SlotOfCategory(m_nCategory); slot >= 0) m_nFormat = m_last[static_cast<size_t>(slot)];
  // 3. The list and the controls.
  UpdateData(false);
  FillFormatList();
  // The new id is taken from the selected item, not from m_nFormat, because the list may have
  // fallen back to its first entry.
  if (const int sel = m_ctl.GetCurSel(IDC_EXPORT_FORMAT_COMBO); sel >= 0)
    RetargetOutputExtension(
        nOld, static_cast<int>(static_cast<unsigned>(m_ctl.GetItemData(IDC_EXPORT_FORMAT_COMBO, sel)) & ~kGreyBit));
  UpdateControls();
}

// Derives the enabled controls and the wizard buttons from the current members, so handlers call
// it last, after updating those members. It also refills the input name and writes all fields back
// to the controls.
void CExportTypePage::UpdateControls() {
  const bool bBatch = Env().bBatchDialog;
  const bool bPackage = IsMultiFileExportFormat(m_nFormat);
  // A package format may still forbid the folder choice; the folder controls then stay off and an
  // output file name is needed.
  const bool bPackageFolder = bPackage && !FormatFacts(m_nFormat).HasUi(FormatUi_NoFolderChoice);
  const bool bKwv = FormatFacts(m_nFormat).eSecondInput == FormatSecondInput::VideoAndKwvFile;
  const bool bSecond = NeedsSecondInput();
  const bool bVideo = SecondInputIsVideo();
  if (!bBatch) {
    m_ctl.EnableAll({IDC_EXPORT_FOLDER_GROUP, IDC_EXPORT_TO_FOLDER_CHECK}, bPackageFolder);
    // The folder and the output name exclude each other: ticking the check enables the folder
    // controls and the next line disables the output edit and its button.
    m_ctl.EnableAll({IDC_EXPORT_FOLDER_BROWSE_BUTTON, IDC_EXPORT_FOLDER_TEXT}, bPackageFolder && m_bFolder);
    m_ctl.EnableAll({IDC_EXPORT_OUTPUT_BROWSE_BUTTON, IDC_EXPORT_OUTPUT_EDIT}, !(bPackageFolder && m_bFolder));
    m_ctl.Enable(IDC_EXPORT_INPUT_GROUP, bSecond);
    m_ctl.Enable(IDC_EXPORT_USE_VIDEO_CHECK, bSecond && bVideo);
    // The input can be edited unless its name comes from the video options, which applies only
    // when the second input is a video.
    m_ctl.EnableAll({IDC_EXPORT_INPUT_EDIT, IDC_EXPORT_INPUT_BROWSE_BUTTON},
                    bSecond && (!m_bUseVideoOptions || !bVideo));
    m_ctl.EnableAll({IDC_EXPORT_KWV_GROUP, IDC_EXPORT_KWV_EDIT, IDC_EXPORT_KWV_BROWSE_BUTTON}, bKwv);
    RefillInputEdit();
  } else {
    m_ctl.EnableAll({IDC_EXPORT_KWV_GROUP, IDC_EXPORT_KWV_EDIT, IDC_EXPORT_KWV_BROWSE_BUTTON}, false);
  }
  UpdateData(false);
  unsigned buttons = 0;
  const bool bFolderUsed = bPackageFolder && m_bFolder;
  // True while something required is missing, and then neither Next nor Finish is offered. A
  // package going to folder "/out" with no second input passes with an empty output name; the same
  // format with the check cleared needs that name. A greyed format always blocks.
  const bool bNone = (!bFolderUsed && m_strOutput.empty()) || (bFolderUsed && m_strFolder.empty()) ||
                     (bSecond && (m_strInput.empty() || m_strOutput.empty())) || m_bGreyed ||
                     (bKwv && (m_strInput.empty() || m_strOutput.empty() || m_strKwv.empty()));
  // Batch mode only picks a format, so Finish is offered regardless of the names. A greyed choice
  // is turned down later, in CheckOverwrite.
  if (bBatch)
    buttons = WIZB_FINISH;
  else if (!bNone)
    buttons = ExportOptionPageOf(m_nFormat) != ExportOptionPage::None ? WIZB_NEXT : WIZB_FINISH;
  SetWizardButtons(buttons);
}

void CExportTypePage::OnCommand(int nId, CtlEvent ev) {
  for (int id : kCategoryRadios)
    if (nId == id && ev == CtlEvent::Clicked) return OnCategoryChanged();
  switch (nId) {
    case IDC_EXPORT_FORMAT_COMBO:
      if (ev == CtlEvent::SelChange) {
        const int sel = m_ctl.GetCurSel(IDC_EXPORT_FORMAT_COMBO);
        // Nothing is selected, so there is no item data to decode.
        if (sel < 0) return;
        const unsigned d = static_cast<unsigned>(m_ctl.GetItemData(IDC_EXPORT_FORMAT_COMBO, sel));
        const int nOld = m_nFormat;
        // m_last is not touched here; the choice reaches its category's slot when
        // OnCategoryChanged next runs.
        m_nFormat = static_cast<int>(d & ~kGreyBit);
        m_bGreyed = (d & kGreyBit) != 0;
        RetargetOutputExtension(nOld, m_nFormat);
        UpdateData(false);
        UpdateControls();
      }
      return;
    case IDC_EXPORT_OUTPUT_EDIT:
    case IDC_EXPORT_INPUT_EDIT:
    case IDC_EXPORT_KWV_EDIT:
      if (ev == CtlEvent::Changed) {
        UpdateData(true);
        // UpdateControls refills the input edit from m_strRemembered, so the typed text must be
        // saved there first or it would be replaced by the older name. A name supplied by the
        // video options is not remembered as the operator's.
        if (nId == IDC_EXPORT_INPUT_EDIT && !(m_bUseVideoOptions && SecondInputIsVideo())) m_strRemembered = m_strInput;
        UpdateControls();
      }
      return;
    case IDC_EXPORT_TO_FOLDER_CHECK:
    case IDC_EXPORT_USE_VIDEO_CHECK:
      if (ev == CtlEvent::Clicked) {
        // The check's new state has to be in the members before UpdateControls decides which
        // controls it enables.
        UpdateData(true);
        UpdateControls();
      }
      return;
    case IDC_EXPORT_OUTPUT_BROWSE_BUTTON:
      if (ev == CtlEvent::Clicked) BrowseOutput();
      return;
    case IDC_EXPORT_INPUT_BROWSE_BUTTON:
      if (ev == CtlEvent::Clicked) BrowseInput();
      return;
    case IDC_EXPORT_KWV_BROWSE_BUTTON:
      if (ev == CtlEvent::Clicked) BrowseKwv();
      return;
    case IDC_EXPORT_FOLDER_BROWSE_BUTTON:
      if (ev == CtlEvent::Clicked) BrowseFolder();
      return;
    default: return;
  }
}

void CExportTypePage::BrowseOutput() {
  // Reads pending edits first, since UpdateData(false) at the end rewrites every field, not only
  // the output.
  UpdateData(true);
  if (m_bGreyed || !Host()) return;
  const FormatTableRow* row = ExportRowOf(m_nFormat);
  if (!row) return;
  FileDialogRequest r;
  r.bSave = true;
  r.strTitle = "Export";
  const FormatFileDialog& own = row->pFormat->dlgOutput;
  // The same test as in ApplyFileDialog: a format with its own dialog text starts in the folder
  // chosen for video files.
  const bool bVideo = own.pszDescription || own.pNamedBy;
  ApplyFileDialog(own, *row, r);
  r.strFolder = InitialBrowseFolder(Env(), bVideo);
  std::string path;
  // A cancelled dialog leaves the members and controls as they were.
  if (!Host()->BrowseFile(r, path)) return;
  m_strOutput = path;
  UpdateData(false);
  UpdateControls();
}

void CExportTypePage::BrowseInput() {
  UpdateData(true);
  if (m_bGreyed || !Host()) return;
  const FormatTableRow* row = ExportRowOf(m_nFormat);
  if (!row) return;
  FileDialogRequest r;
  r.strTitle = "Input file";
  ApplyFileDialog(row->pFormat->dlgInput, *row, r);
  r.strFolder = InitialBrowseFolder(Env(), true);
  std::string path;
  if (!Host()->BrowseFile(r, path)) return;
  // Both members are set because UpdateControls refills m_strInput from the remembered name.
  m_strInput = m_strRemembered = path;
  UpdateData(false);
  UpdateControls();
}

void CExportTypePage::BrowseKwv() {
  UpdateData(true);
  if (!Host()) return;
  FileDialogRequest r;
  // Row 69 supplies the description and its name is read directly, so that row has to stay in the
  // export table.
  r.strFilter = JoinDialogFilter(FindExportRow(69)->pszName, "*.kwv");
  r.strFileName = "*.kwv";
  r.strTitle = "Input KWV file";
  r.strFolder = InitialBrowseFolder(Env(), true);
  std::string path;
  if (!Host()->BrowseFile(r, path)) return;
  m_strKwv = path;
  UpdateData(false);
  UpdateControls();
}

void CExportTypePage::BrowseFolder() {
  UpdateData(true);
  if (!Host()) return;
  std::string folder;
  if (!Host()->BrowseFolder("Choose Export Folder", m_strFolder, folder)) return;
  m_strFolder = folder;
  UpdateData(false);
  UpdateControls();
}

// Runs for both Next and Finish. The record is written before the questions are asked, so a false
// result still leaves the new names and choices in it.
bool CExportTypePage::CheckOverwrite() {
  ExportOptions& o = *m_pOptions;
  const bool bBatch = Env().bBatchDialog;
  // 1. The files.
  UpdateData(true);
  o.ExportFile = m_strOutput;
  o.ExportInputFile = m_strInput;
  o.UseVideoOptionsFileName = m_bUseVideoOptions;
  o.KwvInputFile = m_strKwv;
  // 2. The category change of the current radio index; the format from the list's selection.
  OnCategoryChanged();
  // Takes the format from what the list really shows, which differs from m_nFormat when
  // FillFormatList fell back to the first item.
  if (const int sel = m_ctl.GetCurSel(IDC_EXPORT_FORMAT_COMBO); sel >= 0) {
    const unsigned d = static_cast<unsigned>(m_ctl.GetItemData(IDC_EXPORT_FORMAT_COMBO, sel));
    m_nFormat = static_cast<int>(d & ~kGreyBit);
    m_bGreyed = (d & kGreyBit) != 0;
  }
  // 3. The choices.
  o.ExportFileType = m_nFormat;
  o.CurGroup = m_nCategory;
  constexpr int kCategories[7] = {1, 2, 4, 8, 16, 32, 64};
  // Saves all seven slots, which OnCategoryChanged has just refreshed for the current category.
  for (int i = 0; i < 7; ++i) LastChoice(kCategories[i]) = m_last[static_cast<size_t>(i)];
  o.ExportFolder = m_strFolder;
  o.EnaDvdDir = m_bFolder;
  const FormatTableRow* row = ExportRowOf(m_nFormat);
  // 4. The output checks, unless only a format is chosen or a package goes into a folder.
  if (!bBatch && row && !(IsMultiFileExportFormat(m_nFormat) && m_bFolder)) {
    const std::string filter = ExportRowText(*row).pszFilter;
    PathParts parts = SplitPath(o.ExportFile);
    // a. A missing output folder.
    if (!parts.strFolder.empty() && parts.strFolder != "/") {
      // Trailing slashes are stripped before the directory test, so "/out/exports/" becomes
      // "/out/exports"; the size test keeps a lone "/" intact.
      std::string folder = parts.strFolder;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      std::error_code ec;
      if (!std::filesystem::is_directory(folder, ec)) {
        // Only an accepted creation that fails stops the wizard. After a No the remaining checks
        // still run.
        if (Message("The specified output directory does not exist. \n\nDo you wish to create the directory?\n\n",
                    ReportIcon::Question, ReportButtons::YesNo) == IDYES &&
            !EnsureFolderPath(folder))
          return false;
      }
    }
    // b. The format's extension for an output without one.
    if (!o.ExportFile.empty() && parts.strExt.empty() &&
        !FormatFacts(m_nFormat).HasUi(FormatUi_NoDefaultExtension) && filter != "*.*") {
      // "/out/show" with the filter "*.mpg;*.mpeg" becomes "/out/show.mpg".
      o.ExportFile = parts.strFolder + parts.strName + DefaultExtensionOf(filter);
      // The parts are split again because the archive step below looks at the extension just
      // added.
      parts = SplitPath(o.ExportFile);
    }
    // c. A package archive ends in ".zip".
    if (Upper(filter) == "*.ZIP" && !o.ExportFile.empty() && parts.strExt != ".ZIP")
      o.ExportFile = parts.strFolder + parts.strName + ".zip";
    // Shows the completed name in the edit before the overwrite question, so the page and the
    // question agree.
    m_strOutput = o.ExportFile;
    UpdateData(false);
    // d. An existing output, asked once per confirmed path. Replacing an archive deletes nothing here: the
    // export's own save replaces it when the export succeeds.
    if (!o.ExportFile.empty() && o.ExportFile != m_strConfirmed && FileExists(o.ExportFile)) {
      if (Message(o.ExportFile + " already exists.\n\nDo you want to replace it?", ReportIcon::Question,
                  ReportButtons::YesNo, "Overwrite File?") != IDYES)
        return false;
      // Only the latest confirmed path is held: confirming A, then B, and going back to A asks
      // about A again.
      m_strConfirmed = o.ExportFile;
    }
  }
  // 5. The format's texts.
  if (row) {
    o.ExportFormatText = BuildExportFileFilter(*row, false);
    o.ExportFormatFilter = ExportRowText(*row).pszFilter;
    o.ExportDialogFilter = BuildExportFileFilter(*row, true);
  }
  // 6. The batch dialog cannot take a greyed format.
  if (bBatch && m_bGreyed) return false;
  return true;
}

// Reduces the sheet to this page plus at most one option page. It reads ExportFileType from the
// record, so CheckOverwrite must have succeeded first.
void CExportTypePage::SetOptionPages() {
  auto* sheet = static_cast<CExportFileSheet*>(Sheet());
  if (!sheet) return;
  // Iterates over a copy of the page list, because RemovePage changes the sheet's own list during
  // the loop.
  for (CWizardPageRules* p : std::vector<CWizardPageRules*>(sheet->Pages()))
    if (p != this) sheet->RemovePage(p);
  if (Env().bBatchDialog) return;
  // OptionPage returns null for a format without options, and then nothing is inserted.
  if (CWizardPageRules* page = sheet->OptionPage(ExportOptionPageOf(m_pOptions->ExportFileType)))
    sheet->InsertPage(page);
}

bool CExportTypePage::OnWizardNext() {
  if (!CheckOverwrite()) return false;
  SetOptionPages();
  return true;
}

// No routing is needed here: outside batch mode, Finish is offered on this page only for formats
// without an option page.
bool CExportTypePage::OnWizardFinish() { return CheckOverwrite(); }

// ---- The sheet ----

CExportFileSheet::CExportFileSheet() : m_pType(std::make_unique<CExportTypePage>()) {
  AddPage(m_pType.get());
  // The order of these calls is the routing: OptionPage maps ExportOptionPage value n to element n
  // - 1, so a new page must take the same position here as in that enum.
  m_options.push_back(std::make_unique<CExportAsciiPage>());
  m_options.push_back(std::make_unique<CExportRealPlayerPage>());
  m_options.push_back(std::make_unique<CExportMediaPlayerPage>());
  m_options.push_back(std::make_unique<CExportQuickTimePage>());
  m_options.push_back(std::make_unique<CExportDvdPage>());
  m_options.push_back(std::make_unique<CExportNlePage>());
  m_options.push_back(std::make_unique<CExportDfxpPage>());
  m_options.push_back(std::make_unique<CExportKwvPage>());
  m_options.push_back(std::make_unique<CExportSccPage>());
  m_options.push_back(std::make_unique<CExport720x512Page>());
  m_options.push_back(std::make_unique<CExportSmpteTtPage>());
  m_options.push_back(std::make_unique<CExportMpegPage>());
  m_options.push_back(std::make_unique<CExportEbuStlPage>());
  // The sheet receives raw pointers while m_options keeps ownership. All the pages are added at
  // first; SetOptionPages later removes those the format does not need.
  for (auto& p : m_options) AddPage(p.get());
}

CExportFileSheet::~CExportFileSheet() = default;

CWizardPageRules* CExportFileSheet::OptionPage(ExportOptionPage e) const {
  const size_t i = static_cast<size_t>(e);
  // Value 1 gives the first element, the ASCII page, and 13 the last, the EBU STL page. 0 (None)
  // and values past the end give null.
  return i >= 1 && i <= m_options.size() ? m_options[i - 1].get() : nullptr;
}

void CExportFileSheet::Prepare(ExportOptions& options, WebCastOptions& webcast, int nCategory,
                               const WizardEnvironment& env) {
  // Only pointers are stored, so both records must outlive the use of the sheet.
  m_pOptions = &options;
  // 0 keeps the stored category. The write has to come before Start, because the first page takes
  // its category from CurGroup when it initialises.
  if (nCategory != 0) options.CurGroup = nCategory;
  m_pType->SetOptions(&options);
  // The cast relies on every element of m_options deriving from CExportOptionPage.
  for (auto& p : m_options) static_cast<CExportOptionPage*>(p.get())->SetRecords(&options, &webcast);
  Start(env);
}

bool CExportFileSheet::RunWizard(CConfiguration& config, WebCastOptions& webcast, int nCategory,
                                 const WizardEnvironment& env, const WizardRunner& runner) {
  // The environment arrives as const, so a copy is made to point it at this configuration.
  WizardEnvironment e = env;
  e.pConfig = &config;
  Prepare(config.m_ExportOptions, webcast, nCategory, e);
  // An empty runner gives false without running anything. A false result does not restore the
  // options: the pages have been writing into the configuration's own record.
  return runner && runner(*this) && IsFinished();
}
