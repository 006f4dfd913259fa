// The export option pages of text documents and web caption files: the text format page, RealPlayer, Media
// Player, QuickTime (with the YouTube, SubRip, WebVTT and Echo360 scripts) and DFXP.
#include <cctype>
#include <filesystem>
#include <system_error>

#include "document/CConfiguration.h"
#include "document/ExportOptions.h"
#include "document/RichTextCodePage.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/ExportOptionPages.h"
#include "formats/ui/WizardControlIds.h"
#include "formats/ui/WizardShared.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"

namespace {

// Tests for the space character alone, so an empty string passes; callers that need a non-blank
// prefix test for empty separately.
bool HasSpace(const std::string& s) { return s.find(' ') != std::string::npos; }

// Uses the error_code overload so that a malformed or unreachable path yields false instead of
// throwing out of a page's save. A folder of that name also counts as existing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char holding a non-ASCII byte can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The extension keeps its dot, as the comparison with ".ZIP" in LoadTarget shows, so callers
// compare against text that starts with a dot.
std::string UpperExt(const std::string& path) { return Upper(SplitPath(path).strExt); }

// Replaces the last extension and keeps folder and name: "talk.txt" with ".zip" gives "talk.zip".
// The ext argument must bring its own dot, since the parts are simply joined.
std::string WithExtension(const std::string& path, const std::string& ext) {
  const PathParts p = SplitPath(path);
  return p.strFolder + p.strName + ext;
}

// Limits a roll-up line count to 1 through 10: 0 becomes 1, 4 stays 4 and 25 becomes 10. The same
// limits stand in the DDV_MinMaxInt checks of the pages, so change both together. Text that is not
// a number reaches this as 0 from atoi and so ends up as 1.
int ClampLines(int n) { return n < 1 ? 1 : n > 10 ? 10 : n; }

// Shared by the RealPlayer and Media Player pages, which apply the same prefix rule when they
// save.
constexpr const char* kPrefixMessage = "An invalid script file prefix was entered.\n\nEnter a non-blank prefix with no spaces";
constexpr const char* kNoVideoMessage = "An invalid video file name was entered.";
// Ends in a blank line because the path of the file that was looked for is appended to it.
constexpr const char* kMissingVideoMessage = "The video file does not exist.\n\n";

}  // namespace

// ---- Shared pieces of the option pages ----

int CExportOptionPage::FormatId() const { return m_pOptions ? m_pOptions->ExportFileType : -1; }

std::string CExportOptionPage::FirstRowStart() const {
  std::string t;
  // Rows are numbered from 1. A document without a start time in row 1, for instance an empty one,
  // gives zero time, so callers get a usable time code in every case.
  if (!Env().doc.StartTime(1, t)) t = "00:00:00:00";
  return t;
}

// Finds the start of the first row that has text. With row 1 blank at 00:00:01:00 and row 2
// holding text at 00:00:05:00 the result is 00:00:05:00, where FirstRowStart would give
// 00:00:01:00.
std::string CExportOptionPage::FirstCaptionStart() const {
  const WizardDocFacts& d = Env().doc;
  const int n = d.RowCount();
  for (int row = 1; row <= n; ++row) {
    if (d.RowTextEmpty(row)) continue;
    std::string t;
    if (d.StartTime(row, t)) return t;
    // The search ends at the first row with text even when that row has no start time. Going on
    // would return a later caption's time as if it were the first one's; the first row's start is
    // used instead.
    break;
  }
  return FirstRowStart();
}

// Fills m_font from the stored format and shows it in the page's three font controls. The font is
// normalised before it is shown, so the description and script text match what SavePage later
// stores. Call it from OnInitDialog, since SavePage writes m_font back to the options.
void CExportOptionPage::LoadFont(const CHARFORMATW& cf, int nFontText, int nScriptText, int nSwatch) {
  m_font = NormalisedCaptionFont(cf);
  m_ctl.SetText(nFontText, CaptionFontText(m_font));
  m_ctl.SetText(nScriptText, CharSetName(m_font.bCharSet));
  m_ctl.SetColor(nSwatch, m_font.crTextColor);
}

void CExportOptionPage::ChangeFont(int nFontText, int nScriptText, int nSwatch) {
  if (!Host()) return;
  // The dialog works on a copy, so cancelling leaves m_font and the controls as they were.
  CHARFORMATW cf = m_font;
  if (!Host()->ChooseFont(cf)) return;
  // The new font lives in m_font until SavePage copies it to the options. Just the three font
  // controls are refreshed; a full UpdateData(false) would overwrite text the user has typed in
  // other fields but not yet saved.
  m_font = cf;
  m_ctl.SetText(nFontText, CaptionFontText(m_font));
  m_ctl.SetText(nScriptText, CharSetName(m_font.bCharSet));
  m_ctl.SetColor(nSwatch, m_font.crTextColor);
}

// Lets the user pick a file and changes strVideo only if the dialog is accepted. Callers first
// load strVideo from the edit control and afterwards write it back, so a cancelled dialog leaves
// the typed name standing.
void CExportOptionPage::BrowseVideo(const std::string& strFilter, const std::string& strDefault,
                                    const std::string& strTitle, std::string& strVideo) {
  if (!Host()) return;
  FileDialogRequest r;
  r.strFilter = strFilter;
  // A name already entered is offered first; the default, a pattern such as "*.rm" or an empty
  // string, is used just when there is none.
  r.strFileName = strVideo.empty() ? strDefault : strVideo;
  r.strTitle = strTitle;
  r.strFolder = InitialBrowseFolder(Env(), true);
  std::string path;
  if (Host()->BrowseFile(r, path)) strVideo = path;
}

// ---- Text format page ----

namespace {
// One row of the column list: the text shown and the index of its flag in ExportCols. The index is
// independent of the position in the list.
struct OfferedColumn {
  const char* pszName;
  int nColumn;  // the ExportCols flag
};
// The order here is the order on screen, while the flags follow their own numbering:
// "Caption/Subtitle" is the sixth item but flag 25. A column can be added by adding a row, because
// loading and saving both go through the flag stored with the list item.
constexpr OfferedColumn kOfferedColumns[] = {
    {"Caption/Subtitle #", 0}, {"Start Time Code", 1},        {"Stop Time Code", 2},
    {"Time Code Duration", 3}, {"Words/Minute (WPM)", 4},     {"Caption/Subtitle", 25},
    {"Display Mode", 9},       {"Horizontal Position", 5},    {"Vertical Position", 6},
    {"Horizontal Justification", 7}, {"Notes/Description", 8}, {"Codi Font", 11},
    {"WebTV Link", 26},
};
}  // namespace

// Creates the controls without values; OnInitDialog fills them. The combo is left empty here
// because its strings are added at initialisation.
void CExportAsciiPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_EXPTEXT_COLUMNS_EXPORT_GROUP, "Columns to Export");
  c.Add(CtlKind::List, IDC_EXPTEXT_COLUMNS_LIST, "", kCtlMultiSelect | kCtlStretch);
  c.Add(CtlKind::Button, IDC_EXPTEXT_CLEAR_ALL_BUTTON, "&Clear All");
  c.Add(CtlKind::Button, IDC_EXPTEXT_SET_ALL_BUTTON, "&Set All", kCtlSameRow);
  c.Add(CtlKind::Label, IDC_EXPTEXT_COLUMNS_HINT_TEXT,
        "Select the columns to write; click an item to select or deselect it.", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(IDC_EXPTEXT_MULTI_LINE_CAPTIONS_GROUP, "Multi-line Captions/Subtitles");
  c.Add(CtlKind::Radio, IDC_EXPTEXT_SEPARATE_LINES_RADIO, "Write to separate lines.");
  c.Add(CtlKind::Radio, IDC_EXPTEXT_SAME_LINE_RADIO, "Write to the same line using");
  c.Add(CtlKind::Combo, IDC_EXPTEXT_DELIMITER_COMBO, "", kCtlSameRow);
  // The order of the ids defines the value of m_nLines: 0 for separate lines, 1 for the same line.
  // OnInitDialog, UpdateEnabling and SavePage depend on it.
  c.AddRadioGroup({IDC_EXPTEXT_SEPARATE_LINES_RADIO, IDC_EXPTEXT_SAME_LINE_RADIO});
  c.EndGroup();
}

void CExportAsciiPage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, IDC_EXPTEXT_SEPARATE_LINES_RADIO, m_nLines);
  DDX_CBIndex(dx, m_ctl, IDC_EXPTEXT_DELIMITER_COMBO, m_nDelim);
}

void CExportAsciiPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  // m_nLines is the index of the chosen radio button, not a number of lines, and runs opposite to
  // the stored flag: ExportMultiLine 1 gives index 0.
  m_nLines = o.ExportMultiLine ? 0 : 1;
  // The list is cleared before it is filled so that running the initialisation again does not
  // double the entries.
  m_ctl.ResetContent(IDC_EXPTEXT_DELIMITER_COMBO);
  m_ctl.AddString(IDC_EXPTEXT_DELIMITER_COMBO, "TAB");
  m_ctl.AddString(IDC_EXPTEXT_DELIMITER_COMBO, "SPACE");
  // A stored delimiter other than a tab is shown as SPACE, and saving then stores a single space.
  // The indexes must match the order of the two AddString calls above.
  m_nDelim = o.SameLineDelimStr == "\t" ? 0 : 1;
  m_ctl.ResetContent(IDC_EXPTEXT_COLUMNS_LIST);
  for (const OfferedColumn& col : kOfferedColumns) {
    // The flag index travels as item data, so SavePage can find the column again without
    // consulting the table or relying on the item's position.
    const int i = m_ctl.AddString(IDC_EXPTEXT_COLUMNS_LIST, col.pszName, col.nColumn);
    m_ctl.SetSel(IDC_EXPTEXT_COLUMNS_LIST, i, o.ExportCols.Flag(col.nColumn) != 0);
  }
  // Runs after the combo has its strings, so that the index in m_nDelim has an entry to select.
  // The column selection is set directly on the list and is not part of the data exchange.
  UpdateData(false);
  UpdateEnabling();
}

// Depends on m_nLines, so it must be called after the member is up to date: after loading, or
// after UpdateData(true) on a click.
void CExportAsciiPage::UpdateEnabling() {
  m_ctl.EnableAll({IDC_EXPTEXT_COLUMNS_LIST, IDC_EXPTEXT_CLEAR_ALL_BUTTON, IDC_EXPTEXT_SET_ALL_BUTTON,
                   IDC_EXPTEXT_COLUMNS_HINT_TEXT},
                  true);
  // The delimiter matters only when the lines of a caption are joined into one.
  m_ctl.Enable(IDC_EXPTEXT_DELIMITER_COMBO, m_nLines == 1);
}

void CExportAsciiPage::OnCommand(int nId, CtlEvent ev) {
  if (ev != CtlEvent::Clicked) return;
  if (nId == IDC_EXPTEXT_SEPARATE_LINES_RADIO || nId == IDC_EXPTEXT_SAME_LINE_RADIO) {
    // Brings the clicked radio button into m_nLines first; otherwise the enabling below would
    // follow the previous choice.
    UpdateData(true);
    UpdateEnabling();
  } else if (nId == IDC_EXPTEXT_CLEAR_ALL_BUTTON || nId == IDC_EXPTEXT_SET_ALL_BUTTON) {
    // Index -1 addresses the whole list, so one call serves both buttons: Set All passes true and
    // Clear All false.
    m_ctl.SetSel(IDC_EXPTEXT_COLUMNS_LIST, -1, nId == IDC_EXPTEXT_SET_ALL_BUTTON);
  }
}

// Copies the page to the options once the exchange succeeds, and returns false with the options
// untouched when it fails. The bool argument is unnamed and has no effect here, as on the other
// pages of this group.
bool CExportAsciiPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  o.ExportMultiLine = m_nLines == 0 ? 1 : 0;
  // The mirror of the mapping in OnInitDialog: index 1 is a space, any other index a tab.
  o.SameLineDelimStr = m_nDelim == 1 ? " " : "\t";
  o.TranslationMode = 0;
  // Writes a 1 or 0 for each listed column through its item data. Flags of columns that are not in
  // the list keep their values.
  for (int i = 0; i < m_ctl.GetCount(IDC_EXPTEXT_COLUMNS_LIST); ++i)
    o.ExportCols.Flag(m_ctl.GetItemData(IDC_EXPTEXT_COLUMNS_LIST, i)) =
        m_ctl.GetSel(IDC_EXPTEXT_COLUMNS_LIST, i) ? 1 : 0;
  return true;
}

// ---- RealPlayer page ----

namespace {
// The target text of the web pages: the export folder, or the archive with a ".zip" extension.
void LoadTarget(const ExportOptions& o, bool bFolder, CControlModel& c, int nLabel, std::string& strTarget) {
  // The label and the text change together, as the same control shows either a folder or an
  // archive name. An export file "talk.ZIP" is kept as it is because the comparison ignores case,
  // while "talk.txt" is shown as "talk.zip". The export options themselves are not changed.
  if (bFolder) {
    c.SetText(nLabel, "Target Folder:");
    strTarget = o.ExportFolder;
  } else {
    c.SetText(nLabel, "ZIP file:");
    strTarget = UpperExt(o.ExportFile) == ".ZIP" ? o.ExportFile : WithExtension(o.ExportFile, ".zip");
  }
}

// Builds the font rows for two pages. The label ids may be 0, as the RealPlayer page passes; the
// Media Player page gives real ids because it has to disable the labels along with the other font
// controls.
void AddFontRows(CControlModel& c, int nGroup, int nLabelFont, int nFontText, int nLabelScript, int nScriptText,
                 int nSwatch, int nButton) {
  c.BeginGroup(nGroup, "Caption Font");
  AddLabeled(c, nLabelFont, "Font:", CtlKind::Label, nFontText, kCtlStretch);
  AddLabeled(c, nLabelScript, "Script:", CtlKind::Label, nScriptText, kCtlStretch);
  c.Add(CtlKind::Color, nSwatch, "");
  c.Add(CtlKind::Button, nButton, "Change Font/Color", kCtlSameRow);
  c.EndGroup();
}
}  // namespace

// Labels that no later code addresses get the id 0. The target label has an id of its own because
// LoadTarget rewrites it between "ZIP file:" and "Target Folder:".
void CExportRealPlayerPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_REAL_FILES_GROUP, "Files");
  AddLabeled(c, IDC_REAL_TARGET_LABEL, "ZIP file:", CtlKind::Label, IDC_REAL_TARGET_TEXT, kCtlStretch);
  AddLabeled(c, 0, "File prefix:", CtlKind::Edit, IDC_REAL_FILE_PREFIX_EDIT, kCtlStretch);
  AddLabeled(c, 0, "SMI URL:", CtlKind::Edit, IDC_REAL_SMI_URL_EDIT, kCtlStretch);
  AddLabeled(c, 0, "Video file:", CtlKind::Edit, IDC_REAL_VIDEO_FILE_EDIT, kCtlStretch);
  c.Add(CtlKind::Button, IDC_REAL_VIDEO_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.Add(CtlKind::Check, IDC_REAL_TITLE_CHECK, "Title:");
  c.Add(CtlKind::Edit, IDC_REAL_TITLE_EDIT, "", kCtlSameRow | kCtlStretch);
  c.Add(CtlKind::Check, IDC_REAL_AUTHOR_CHECK, "Author:");
  c.Add(CtlKind::Edit, IDC_REAL_AUTHOR_EDIT, "", kCtlSameRow | kCtlStretch);
  c.EndGroup();
  c.BeginGroup(IDC_REAL_TIMING_GROUP, "Timing");
  // Eleven characters hold one full time code such as 00:00:10:05. DoDataExchange checks the same
  // length, so keep the two numbers equal.
  AddLabeled(c, 0, "1st Subtitle Ofs:", CtlKind::Edit, IDC_REAL_FIRST_OFFSET_EDIT).nMaxChars = 11;
  AddLabeled(c, 0, "Video Frame Rate:", CtlKind::Combo, IDC_REAL_VIDEO_FRAME_RATE_COMBO);
  c.EndGroup();
  AddFontRows(c, IDC_REAL_FONT_GROUP, 0, IDC_REAL_FONT_TEXT, 0, IDC_REAL_SCRIPT_TEXT, IDC_REAL_FONT_COLOR,
              IDC_REAL_CHANGE_FONT_BUTTON);
  c.BeginGroup(IDC_REAL_LAYOUT_GROUP, "Layout", kCtlColumnBreak);
  AddLabeled(c, 0, "Width:", CtlKind::Edit, IDC_REAL_WIDTH_EDIT);
  AddLabeled(c, 0, "Height:", CtlKind::Edit, IDC_REAL_HEIGHT_EDIT);
  AddLabeled(c, 0, "Margin:", CtlKind::Edit, IDC_REAL_MARGIN_EDIT);
  AddLabeled(c, 0, "Caption Area Height", CtlKind::Edit, IDC_REAL_AREA_HEIGHT_EDIT);
  AddLabeled(c, 0, "Max Number of Lines:", CtlKind::Edit, IDC_REAL_MAX_LINES_EDIT);
  c.EndGroup();
}

// Moves values between controls and members in both directions, depending on dx. Each check
// follows the transfer of the same field, because it tests the value that was just moved. The
// frame rate and the font are absent: SavePage reads the combo itself, and the font is held in
// m_font.
void CExportRealPlayerPage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_REAL_TARGET_TEXT, m_strTarget);
  DDX_Text(dx, IDC_REAL_FILE_PREFIX_EDIT, m_strPrefix);
  DDX_Text(dx, IDC_REAL_SMI_URL_EDIT, m_strSmiUrl);
  DDX_Text(dx, IDC_REAL_VIDEO_FILE_EDIT, m_strVideo);
  DDX_Check(dx, IDC_REAL_TITLE_CHECK, m_bTitle);
  DDX_Text(dx, IDC_REAL_TITLE_EDIT, m_strTitle);
  DDX_Check(dx, IDC_REAL_AUTHOR_CHECK, m_bAuthor);
  DDX_Text(dx, IDC_REAL_AUTHOR_EDIT, m_strAuthor);
  DDX_Text(dx, IDC_REAL_FIRST_OFFSET_EDIT, m_strOffset);
  DDV_MaxChars(dx, IDC_REAL_FIRST_OFFSET_EDIT, m_strOffset, 11);
  DDX_Text(dx, IDC_REAL_WIDTH_EDIT, m_nWidth);
  DDV_MinMaxInt(dx, IDC_REAL_WIDTH_EDIT, m_nWidth, 100, 2048);
  DDX_Text(dx, IDC_REAL_HEIGHT_EDIT, m_nHeight);
  DDV_MinMaxInt(dx, IDC_REAL_HEIGHT_EDIT, m_nHeight, 100, 2048);
  DDX_Text(dx, IDC_REAL_MARGIN_EDIT, m_nMargin);
  DDV_MinMaxInt(dx, IDC_REAL_MARGIN_EDIT, m_nMargin, 0, IDC_REAL_SCRIPT_TEXT);
  DDX_Text(dx, IDC_REAL_AREA_HEIGHT_EDIT, m_nAreaHeight);
  DDX_Text(dx, IDC_REAL_MAX_LINES_EDIT, m_nLines);
  DDV_MinMaxInt(dx, IDC_REAL_MAX_LINES_EDIT, m_nLines, 1, 10);
}

// Loads the members from the stored options, replacing blank or zero settings by defaults, and
// then shows them with one UpdateData(false). The stored options are not modified, so defaults
// reach them only through SavePage.
void CExportRealPlayerPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WebCastOptions& w = *m_pWebCast;
  LoadTarget(o, o.EnaDvdDir != 0, m_ctl, IDC_REAL_TARGET_LABEL, m_strTarget);
  m_strPrefix = FileTitleOf(w.FilePrefix);
  m_strSmiUrl = w.SmiUrl;
  m_strVideo = w.VideoFilename;
  m_bTitle = w.TitleEnable;
  // An empty stored title is replaced by the document's file title. A title the user clears is
  // saved empty and so comes back as the file title when the page is initialised again; the author
  // below works the same way with its own default.
  m_strTitle = !w.Title.empty() ? w.Title : FileTitleOf(Env().doc.strPathName);
  m_bAuthor = w.AuthorEnable;
  m_strAuthor = w.Author.empty() ? "BWK Quillora" : w.Author;
  // A stored offset wins over the document. Without one, the start of row 1 is used, whether or
  // not that row has text. Either is brought to canonical form for the document's time code mode.
  m_strOffset = CanonicalTimeCode(w.FirstSubtitleOffset.empty() ? FirstRowStart() : w.FirstSubtitleOffset, DocMode());
  LoadFont(w.CaptionFont, IDC_REAL_FONT_TEXT, IDC_REAL_SCRIPT_TEXT, IDC_REAL_FONT_COLOR);
  FillFrameRateList(m_ctl, IDC_REAL_VIDEO_FRAME_RATE_COMBO, Env().doc);
  // The options keep a rectangle while the page shows a size: left 0 and right 640 appear as width
  // 640. SavePage stores the size with its origin at 0, so a rectangle from 20 to 660 comes back
  // as 0 to 640.
  m_nWidth = w.nVideoRight - w.nVideoLeft;
  m_nHeight = w.nVideoBottom - w.nVideoTop;
  // One margin stands for all four sides. The left one is shown, and SavePage writes it to every
  // side.
  m_nMargin = w.LeftMarg;
  // A stored 0 counts as not set and is shown as 50; the line count below treats 0 the same way
  // and shows 4.
  m_nAreaHeight = w.RealCaptionAreaHeight == 0 ? 50 : w.RealCaptionAreaHeight;
  m_nLines = w.MaxRollUpLines == 0 ? 4 : w.MaxRollUpLines;
  m_ctl.Enable(IDC_REAL_VIDEO_BROWSE_BUTTON, true);
  UpdateData(false);
}

void CExportRealPlayerPage::OnCommand(int nId, CtlEvent ev) {
  // Corrects the entry as soon as the field loses focus, so 25 turns into 10 on screen rather than
  // failing the range check when the page is saved.
  if (nId == IDC_REAL_MAX_LINES_EDIT && ev == CtlEvent::KillFocus) {
    m_nLines = ClampLines(std::atoi(m_ctl.Text(IDC_REAL_MAX_LINES_EDIT).c_str()));
    m_ctl.SetText(IDC_REAL_MAX_LINES_EDIT, std::to_string(m_nLines));
  } else if (nId == IDC_REAL_FIRST_OFFSET_EDIT && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(IDC_REAL_FIRST_OFFSET_EDIT, CanonicalTimeCode(m_ctl.Text(IDC_REAL_FIRST_OFFSET_EDIT), DocMode()));
  } else if (nId == IDC_REAL_VIDEO_BROWSE_BUTTON && ev == CtlEvent::Clicked) {
    // Takes over what is typed in the field, which m_strVideo does not hold until
    // UpdateData(true). Without this, a cancelled dialog would put an older name back into the
    // edit.
    m_strVideo = m_ctl.Text(IDC_REAL_VIDEO_FILE_EDIT);
    BrowseVideo("RealVideo File (*.rm;*.rb)|*.rm;*.rb|Mpeg Video File (*.mpeg;*.mpg)|*.mpeg;*.mpg|Windows Video File "
                "(*.avi)|*.avi|Windows Media File (*.wmv)|*.wmv|All Files (*.*)|*.*||",
                "*.rm", "RealVideo File", m_strVideo);
    m_ctl.SetText(IDC_REAL_VIDEO_FILE_EDIT, m_strVideo);
  } else if (nId == IDC_REAL_CHANGE_FONT_BUTTON && ev == CtlEvent::Clicked) {
    ChangeFont(IDC_REAL_FONT_TEXT, IDC_REAL_SCRIPT_TEXT, IDC_REAL_FONT_COLOR);
  }
}

// All checks come before the first assignment, so a refused page leaves the stored options as they
// were. The comma expressions show the message and then return false regardless of what Message
// returns.
bool CExportRealPlayerPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  // The members hold the controls' text here because UpdateData(true) has just run. The checks go
  // from the prefix to the video name to the file on disk, and the user sees one message at a
  // time.
  if (m_strPrefix.empty() || HasSpace(m_strPrefix)) return Message(kPrefixMessage, ReportIcon::Warning), false;
  if (m_strVideo.empty()) return Message(kNoVideoMessage, ReportIcon::Warning), false;
  if (!FileExists(m_strVideo)) return Message(kMissingVideoMessage + m_strVideo, ReportIcon::Warning), false;
  WebCastOptions& w = *m_pWebCast;
  w.nVideoLeft = w.nVideoTop = 0;
  w.nVideoRight = m_nWidth;
  w.nVideoBottom = m_nHeight;
  w.EnaAudioFile = 0;
  w.EnaVideoFile = 1;
  w.EnaBotBelow = 1;
  w.LeftMarg = w.TopMarg = w.RightMarg = w.BottomMarg = m_nMargin;
  // Holds the folder path instead of an archive name when the target was loaded as a folder.
  w.ZipFilename = m_strTarget;
  w.VideoFilename = m_strVideo;
  w.FilePrefix = m_strPrefix;
  w.RealCaptionAreaHeight = m_nAreaHeight;
  w.TitleEnable = m_bTitle;
  w.AuthorEnable = m_bAuthor;
  w.MaxRollUpLines = m_nLines;
  w.FirstSubtitleOffset = m_strOffset;
  w.SmiUrl = m_strSmiUrl;
  w.Title = m_strTitle;
  w.Author = m_strAuthor;
  w.CaptionFont = m_font;
  m_pOptions->EnaMultiZip = 0;
  // The position in the list is stored, not the rate text, so the setting depends on the order in
  // which FillFrameRateList adds the rates.
  m_pOptions->ExportFrameRate = m_ctl.GetCurSel(IDC_REAL_VIDEO_FRAME_RATE_COMBO);
  return true;
}

// ---- Media Player page ----

void CExportMediaPlayerPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_WMP_VERSION_GROUP, "Windows Media Player Version");
  c.Add(CtlKind::Radio, IDC_WMP_VERSION_SIX_RADIO, "WMP Version 6");
  c.Add(CtlKind::Radio, IDC_WMP_VERSION_SEVEN_RADIO, "WMP Version 7 and higher", kCtlSameRow);
  // The order gives m_nVersion 0 for version 6 and 1 for version 7 and higher. In the second group
  // m_nFormat is 0 for HTML and 1 for ASX.
  c.AddRadioGroup({IDC_WMP_VERSION_SIX_RADIO, IDC_WMP_VERSION_SEVEN_RADIO});
  c.EndGroup();
  c.BeginGroup(IDC_WMP_OUTPUT_FORMAT_GROUP, "Output Format");
  c.Add(CtlKind::Radio, IDC_WMP_HTML_RADIO, "IE embedded HTML format");
  c.Add(CtlKind::Radio, IDC_WMP_ASX_RADIO, "Stand alone WMP ASX format", kCtlSameRow);
  c.AddRadioGroup({IDC_WMP_HTML_RADIO, IDC_WMP_ASX_RADIO});
  c.EndGroup();
  c.BeginGroup(IDC_WMP_FILES_GROUP, "Files");
  AddLabeled(c, IDC_WMP_TARGET_LABEL, "ZIP file:", CtlKind::Label, IDC_WMP_TARGET_TEXT, kCtlStretch);
  AddLabeled(c, IDC_WMP_FILE_PREFIX_LABEL, "File prefix:", CtlKind::Edit, IDC_WMP_FILE_PREFIX_EDIT, kCtlStretch);
  AddLabeled(c, IDC_WMP_VIDEO_AV_FILE_LABEL, "Video/AV file:", CtlKind::Edit, IDC_WMP_VIDEO_AV_FILE_EDIT, kCtlStretch);
  c.Add(CtlKind::Button, IDC_WMP_VIDEO_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.Add(CtlKind::Label, IDC_WMP_VIDEO_HINT_TEXT,
        "The video file is linked by name; it is not copied into the ZIP file.", kCtlWrap);
  c.Add(CtlKind::Check, IDC_WMP_TITLE_CHECK, "Title:");
  c.Add(CtlKind::Edit, IDC_WMP_TITLE_EDIT, "", kCtlSameRow | kCtlStretch);
  c.EndGroup();
  c.BeginGroup(IDC_WMP_START_TIME_GROUP, "Start Time");
  AddLabeled(c, IDC_WMP_FIRST_OFFSET_LABEL, "1st Subtitle Ofs:", CtlKind::Edit, IDC_WMP_FIRST_OFFSET_EDIT).nMaxChars =
      11;
  c.Add(CtlKind::Label, IDC_WMP_OFFSET_FORMAT_TEXT, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, IDC_WMP_VIDEO_FRAME_RATE_LABEL, "Video Frame Rate:", CtlKind::Combo, IDC_WMP_VIDEO_FRAME_RATE_COMBO);
  c.EndGroup();
  c.Add(CtlKind::Label, IDC_WMP_AREA_HINT_TEXT, "Captions are shown in the caption area below the video window.",
        kCtlWrap);
  // The label ids are passed so that OnInitDialog can grey out the whole group for formats that do
  // not read a caption font.
  AddFontRows(c, IDC_WMP_FONT_GROUP, IDC_WMP_FONT_LABEL, IDC_WMP_FONT_TEXT, IDC_WMP_SCRIPT_LABEL, IDC_WMP_SCRIPT_TEXT,
              IDC_WMP_FONT_COLOR, IDC_WMP_CHANGE_FONT_BUTTON);
  c.BeginGroup(IDC_WMP_VIDEO_WINDOW_GROUP, "Video Window", kCtlColumnBreak);
  AddLabeled(c, IDC_WMP_WIDTH_LABEL, "Width:", CtlKind::Edit, IDC_WMP_WIDTH_EDIT);
  AddLabeled(c, IDC_WMP_HEIGHT_LABEL, "Height:", CtlKind::Edit, IDC_WMP_HEIGHT_EDIT);
  AddLabeled(c, IDC_WMP_MARGIN_LABEL, "Margin:", CtlKind::Edit, IDC_WMP_MARGIN_EDIT);
  AddLabeled(c, IDC_WMP_BORDER_LABEL, "Border:", CtlKind::Edit, IDC_WMP_BORDER_EDIT);
  AddLabeled(c, IDC_WMP_AREA_LABEL, "Caption Area Height:", CtlKind::Edit, IDC_WMP_AREA_EDIT);
  c.Add(CtlKind::Check, IDC_WMP_AUTO_SIZE_CHECK, "Auto-size the video to actual dimensions", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(IDC_WMP_ROLL_UP_GROUP, "Roll-Up");
  AddLabeled(c, 0, "Max Number of Lines:", CtlKind::Edit, IDC_WMP_MAX_LINES_EDIT);
  c.EndGroup();
}

// Used for several formats with one set of controls. Fields are transferred for every format, but
// the window limits apply only to one with a web page layout.
void CExportMediaPlayerPage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, IDC_WMP_VERSION_SIX_RADIO, m_nVersion);
  DDX_RadioGroup(dx, m_ctl, IDC_WMP_HTML_RADIO, m_nFormat);
  DDX_Text(dx, IDC_WMP_TARGET_TEXT, m_strTarget);
  DDX_Text(dx, IDC_WMP_FILE_PREFIX_EDIT, m_strPrefix);
  DDX_Text(dx, IDC_WMP_VIDEO_AV_FILE_EDIT, m_strVideo);
  DDX_Check(dx, IDC_WMP_TITLE_CHECK, m_bTitle);
  DDX_Text(dx, IDC_WMP_TITLE_EDIT, m_strTitle);
  DDX_Text(dx, IDC_WMP_FIRST_OFFSET_EDIT, m_strOffset);
  DDV_MaxChars(dx, IDC_WMP_FIRST_OFFSET_EDIT, m_strOffset, 11);
  // Disabled controls are not validated.
  const bool bWindow = FormatFacts(FormatId()).Reads(FormatReads_WebPageLayout);
  DDX_Text(dx, IDC_WMP_WIDTH_EDIT, m_nWidth);
  // Without a web page layout the size fields are disabled, so the user could not correct a stored
  // width of 0. Checking it would block saving for good.
  if (bWindow) DDV_MinMaxInt(dx, IDC_WMP_WIDTH_EDIT, m_nWidth, 100, 2048);
  DDX_Text(dx, IDC_WMP_HEIGHT_EDIT, m_nHeight);
  if (bWindow) DDV_MinMaxInt(dx, IDC_WMP_HEIGHT_EDIT, m_nHeight, 100, 2048);
  DDX_Text(dx, IDC_WMP_MARGIN_EDIT, m_nMargin);
  if (bWindow) DDV_MinMaxInt(dx, IDC_WMP_MARGIN_EDIT, m_nMargin, 0, IDC_WMP_SCRIPT_TEXT);
  DDX_Text(dx, IDC_WMP_BORDER_EDIT, m_nBorder);
  if (bWindow) DDV_MinMaxInt(dx, IDC_WMP_BORDER_EDIT, m_nBorder, 0, 20);
  DDX_Text(dx, IDC_WMP_AREA_EDIT, m_nArea);
  DDX_Check(dx, IDC_WMP_AUTO_SIZE_CHECK, m_bAutoSize);
  DDX_Text(dx, IDC_WMP_MAX_LINES_EDIT, m_nLines);
  // Checked for every format, since OnInitDialog leaves the roll-up field enabled in all cases.
  DDV_MinMaxInt(dx, IDC_WMP_MAX_LINES_EDIT, m_nLines, 1, 10);
}

// Loads the stored values first and then lets the format's descriptor override and disable what
// does not apply. The order matters for m_nFormat, which is read from the options and may be
// replaced just after.
void CExportMediaPlayerPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WebCastOptions& w = *m_pWebCast;
  const FormatDescriptor& f = FormatFacts(FormatId());
  // The target is a folder either by the user's option or because the format itself writes a
  // folder.
  LoadTarget(o, o.EnaDvdDir != 0 || f.HasUi(FormatUi_WritesFolder), m_ctl, IDC_WMP_TARGET_LABEL, m_strTarget);
  m_strPrefix = FileTitleOf(w.FilePrefix);
  m_strVideo = w.VideoFilename;
  m_bTitle = w.TitleEnable;
  m_strTitle = !w.Title.empty() ? w.Title : FileTitleOf(Env().doc.strPathName);
  m_strOffset = CanonicalTimeCode(w.FirstSubtitleOffset.empty() ? FirstRowStart() : w.FirstSubtitleOffset, DocMode());
  LoadFont(w.CaptionFont, IDC_WMP_FONT_TEXT, IDC_WMP_SCRIPT_TEXT, IDC_WMP_FONT_COLOR);
  FillFrameRateList(m_ctl, IDC_WMP_VIDEO_FRAME_RATE_COMBO, Env().doc);
  m_nWidth = w.nVideoRight - w.nVideoLeft;
  m_nHeight = w.nVideoBottom - w.nVideoTop;
  m_nMargin = w.LeftMarg;
  m_nBorder = w.BorderSize;
  m_bAutoSize = w.VideoAutoSize;
  m_nLines = w.MaxRollUpLines == 0 ? 4 : w.MaxRollUpLines;
  m_nVersion = w.WMPType2 ? 1 : 0;
  // Index 0 is the HTML button, so a set WMPTypeHTML flag gives 0. SavePage turns both radio
  // indexes back into flags.
  m_nFormat = w.WMPTypeHTML ? 0 : 1;
  // One field and one member serve two settings. With captions beside the video it is the area's
  // width, default 320; otherwise it is the height, default 70. SavePage makes the same test to
  // choose the field it writes, so the two tests must agree.
  if (f.HasUi(FormatUi_CaptionAreaBeside)) {
    m_ctl.SetText(IDC_WMP_AREA_LABEL, "Caption Area Width:");
    m_nArea = w.CaptionAreaWidth == 0 ? 320 : w.CaptionAreaWidth;
    // Captions beside the video leave HTML as the sole choice. The index is forced before the ASX
    // button is disabled, or a stored ASX setting would remain selected with no way for the user
    // to see it as unavailable by choice.
    m_nFormat = 0;
    m_ctl.Enable(IDC_WMP_ASX_RADIO, false);
  } else {
    m_ctl.SetText(IDC_WMP_AREA_LABEL, "Caption Area Height:");
    m_nArea = w.CaptionAreaHeight == 0 ? 70 : w.CaptionAreaHeight;
  }
  // What each format leaves open.
  const std::initializer_list<int> kVersionFormat = {IDC_WMP_VERSION_GROUP,       IDC_WMP_VERSION_SIX_RADIO,
                                                     IDC_WMP_VERSION_SEVEN_RADIO, IDC_WMP_OUTPUT_FORMAT_GROUP,
                                                     IDC_WMP_HTML_RADIO,          IDC_WMP_ASX_RADIO};
  const std::initializer_list<int> kFileNames = {
      IDC_WMP_FILES_GROUP,        IDC_WMP_TARGET_LABEL,        IDC_WMP_TARGET_TEXT,
      IDC_WMP_FILE_PREFIX_LABEL,  IDC_WMP_FILE_PREFIX_EDIT,    IDC_WMP_VIDEO_AV_FILE_LABEL,
      IDC_WMP_VIDEO_AV_FILE_EDIT, IDC_WMP_VIDEO_BROWSE_BUTTON, IDC_WMP_VIDEO_HINT_TEXT};
  const std::initializer_list<int> kTitle = {IDC_WMP_TITLE_CHECK, IDC_WMP_TITLE_EDIT};
  // The web page's groups are open for a format that writes one, the font for one that reads it.
  const bool bWebPage = f.Reads(FormatReads_WebPageLayout);
  // Disabled fields still take part in the exchange, so their loaded values are written back by
  // SavePage.
  if (!bWebPage) {
    m_ctl.EnableAll(kVersionFormat, false);
    m_ctl.EnableAll(kFileNames, false);
    m_ctl.EnableAll(kTitle, false);
    m_ctl.EnableAll({IDC_WMP_VIDEO_WINDOW_GROUP, IDC_WMP_WIDTH_LABEL, IDC_WMP_HEIGHT_LABEL, IDC_WMP_MARGIN_LABEL,
                     IDC_WMP_BORDER_LABEL, IDC_WMP_WIDTH_EDIT, IDC_WMP_HEIGHT_EDIT, IDC_WMP_MARGIN_EDIT,
                     IDC_WMP_BORDER_EDIT, IDC_WMP_AUTO_SIZE_CHECK, IDC_WMP_AREA_LABEL, IDC_WMP_AREA_EDIT},
                    false);
  }
  // With the captions in the video itself, the start offset, the frame rate and the hint about a
  // caption area below have no use. The hint is hidden as well as disabled, as its statement would
  // not hold.
  if (f.HasUi(FormatUi_CaptionsInVideo)) {
    m_ctl.EnableAll(
        {IDC_WMP_START_TIME_GROUP, IDC_WMP_FIRST_OFFSET_LABEL, IDC_WMP_FIRST_OFFSET_EDIT, IDC_WMP_OFFSET_FORMAT_TEXT},
        false);
    m_ctl.EnableAll({IDC_WMP_VIDEO_FRAME_RATE_LABEL, IDC_WMP_VIDEO_FRAME_RATE_COMBO}, false);
    m_ctl.Enable(IDC_WMP_AREA_HINT_TEXT, false);
    m_ctl.Show(IDC_WMP_AREA_HINT_TEXT, false);
  }
  // Tested apart from the web page layout, because a format can read the font without writing a
  // page. The second branch enables the video name and its button for a format that reads both.
  if (!f.Reads(FormatReads_CaptionFont))
    m_ctl.EnableAll({IDC_WMP_FONT_GROUP, IDC_WMP_FONT_LABEL, IDC_WMP_SCRIPT_LABEL, IDC_WMP_FONT_UNUSED,
                     IDC_WMP_FONT_TEXT, IDC_WMP_SCRIPT_TEXT, IDC_WMP_FONT_COLOR, IDC_WMP_CHANGE_FONT_BUTTON},
                    false);
  else if (bWebPage)
    m_ctl.EnableAll({IDC_WMP_VIDEO_AV_FILE_EDIT, IDC_WMP_VIDEO_BROWSE_BUTTON}, true);
  UpdateData(false);
}

void CExportMediaPlayerPage::OnCommand(int nId, CtlEvent ev) {
  if (nId == IDC_WMP_MAX_LINES_EDIT && ev == CtlEvent::KillFocus) {
    m_nLines = ClampLines(std::atoi(m_ctl.Text(IDC_WMP_MAX_LINES_EDIT).c_str()));
    m_ctl.SetText(IDC_WMP_MAX_LINES_EDIT, std::to_string(m_nLines));
  } else if (nId == IDC_WMP_FIRST_OFFSET_EDIT && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(IDC_WMP_FIRST_OFFSET_EDIT, CanonicalTimeCode(m_ctl.Text(IDC_WMP_FIRST_OFFSET_EDIT), DocMode()));
  } else if (nId == IDC_WMP_VIDEO_BROWSE_BUTTON && ev == CtlEvent::Clicked) {
    // The typed name goes into the member before browsing, for the same reason as on the
    // RealPlayer page.
    m_strVideo = m_ctl.Text(IDC_WMP_VIDEO_AV_FILE_EDIT);
    BrowseVideo("MediaPlayer File (*.wmv;*.asf;*.avi;*.mpeg;*.mpg)|*.wmv;*.asf;*.avi;*.mpeg;*.mpg|All Files (*.*)|*.*||",
                "*.wmv;*.asf;*.avi", "MediaPlayer File", m_strVideo);
    m_ctl.SetText(IDC_WMP_VIDEO_AV_FILE_EDIT, m_strVideo);
  } else if (nId == IDC_WMP_CHANGE_FONT_BUTTON && ev == CtlEvent::Clicked) {
    ChangeFont(IDC_WMP_FONT_TEXT, IDC_WMP_SCRIPT_TEXT, IDC_WMP_FONT_COLOR);
  }
}

bool CExportMediaPlayerPage::SavePage(bool) {
  // Stops on a failed exchange or range check before anything is stored.
  if (!UpdateData(true)) return false;
  const FormatDescriptor& f = FormatFacts(FormatId());
  // The prefix counts only for formats that write a web page. For others its edit is disabled, and
  // refusing a blank prefix there would leave the user unable to finish.
  if (f.Reads(FormatReads_WebPageLayout) && (m_strPrefix.empty() || HasSpace(m_strPrefix)))
    return Message(kPrefixMessage, ReportIcon::Warning), false;
  WebCastOptions& w = *m_pWebCast;
  w.nVideoLeft = w.nVideoTop = 0;
  w.nVideoRight = m_nWidth;
  w.nVideoBottom = m_nHeight;
  w.EnaAudioFile = 0;
  w.EnaVideoFile = 1;
  w.EnaBotBelow = 1;
  w.LeftMarg = w.TopMarg = w.RightMarg = w.BottomMarg = m_nMargin;
  w.ZipFilename = m_strTarget;
  w.VideoFilename = m_strVideo;
  w.FilePrefix = m_strPrefix;
  w.BorderSize = m_nBorder;
  (f.HasUi(FormatUi_CaptionAreaBeside) ? w.CaptionAreaWidth : w.CaptionAreaHeight) = m_nArea;
  w.VideoAutoSize = m_bAutoSize;
  // Index 1, version 7 and higher, sets WMPType2; the HTML flag below is set by index 0 instead.
  w.WMPType2 = m_nVersion == 1 ? 1 : 0;
  w.TitleEnable = m_bTitle;
  w.WMPTypeHTML = m_nFormat == 0 ? 1 : 0;
  w.MaxRollUpLines = m_nLines;
  w.FirstSubtitleOffset = m_strOffset;
  w.Title = m_strTitle;
  w.CaptionFont = m_font;
  m_pOptions->EnaMultiZip = 0;
  m_pOptions->ExportFrameRate = m_ctl.GetCurSel(IDC_WMP_VIDEO_FRAME_RATE_COMBO);
  return true;
}

// ---- QuickTime page ----

namespace {
// What the WebVTT check box does, in its present state.
const char* OmitCueSettingsText(bool bOmit) {
  // Returns string literals, so the pointer stays valid after the call. The two texts are the
  // check box's explanation in its ticked and cleared states.
  return bOmit ? "Each cue is written with its times and text only."
               : "Each cue is written with its times, its text and the settings of its line, position and alignment.";
}
}  // namespace

// Creates the groups for all formats that use the page; OnInitDialog then hides those the current
// format does not ask for. Every label that can be hidden therefore needs its own id.
void CExportQuickTimePage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_QT_OUTPUT_GROUP, "Output");
  AddLabeled(c, 0, "Output file:", CtlKind::Label, IDC_QT_OUTPUT_TEXT, kCtlStretch);
  c.EndGroup();
  c.BeginGroup(IDC_QT_TIMING_GROUP, "Timing");
  AddLabeled(c, IDC_QT_FIRST_OFFSET_LABEL, "1st Subtitle Ofs:", CtlKind::Edit, IDC_QT_FIRST_OFFSET_EDIT).nMaxChars = 11;
  c.Add(CtlKind::Label, IDC_QT_OFFSET_HINT_TEXT, "(the first caption's start time)", kCtlSameRow);
  AddLabeled(c, 0, "Video Frame Rate:", CtlKind::Combo, IDC_QT_VIDEO_FRAME_RATE_COMBO);
  c.EndGroup();
  c.BeginGroup(IDC_QT_VIDEO_GROUP, "Video");
  AddLabeled(c, IDC_QT_VIDEO_FILE_LABEL, "Video File:", CtlKind::Edit, IDC_QT_VIDEO_FILE_EDIT, kCtlStretch);
  c.Add(CtlKind::Button, IDC_QT_VIDEO_BROWSE_BUTTON, "Browse", kCtlSameRow);
  AddLabeled(c, IDC_QT_VIDEO_WIDTH_LABEL, "Video Width:", CtlKind::Edit, IDC_QT_VIDEO_WIDTH_EDIT);
  AddLabeled(c, IDC_QT_VIDEO_HEIGHT_LABEL, "Video Height:", CtlKind::Edit, IDC_QT_VIDEO_HEIGHT_EDIT);
  c.Add(CtlKind::Label, IDC_QT_SIZE_RANGE_TEXT, "(100 to 2048 pixels)", kCtlSameRow);
  AddLabeled(c, IDC_QT_REGION_HEIGHT_LABEL, "Region Height:", CtlKind::Edit, IDC_QT_REGION_HEIGHT_EDIT);
  c.EndGroup();
  c.BeginGroup(IDC_QT_WEBVTT_GROUP, "WebVTT");
  c.Add(CtlKind::Check, IDC_QT_OMIT_CUES_CHECK, "Omit cue settings");
  // Starts with the text for a cleared box, which is how OnInitDialog sets it.
  c.Add(CtlKind::Label, IDC_QT_CUES_HINT_TEXT, OmitCueSettingsText(false), kCtlWrap);
  c.EndGroup();
}

void CExportQuickTimePage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_QT_OUTPUT_TEXT, m_strOutput);
  DDX_Text(dx, IDC_QT_FIRST_OFFSET_EDIT, m_strOffset);
  DDV_MaxChars(dx, IDC_QT_FIRST_OFFSET_EDIT, m_strOffset, 11);
  DDX_Text(dx, IDC_QT_VIDEO_FILE_EDIT, m_strVideo);
  // Asks the control itself whether the video group is shown. OnInitDialog must therefore set the
  // visibility before it calls UpdateData. With the group hidden, a stored width of 0 passes
  // instead of blocking the page with a field the user cannot see.
  const bool bVideo = m_ctl.IsVisible(IDC_QT_VIDEO_WIDTH_EDIT);
  DDX_Text(dx, IDC_QT_VIDEO_WIDTH_EDIT, m_nWidth);
  if (bVideo) DDV_MinMaxInt(dx, IDC_QT_VIDEO_WIDTH_EDIT, m_nWidth, 100, 2048);
  DDX_Text(dx, IDC_QT_VIDEO_HEIGHT_EDIT, m_nHeight);
  if (bVideo) DDV_MinMaxInt(dx, IDC_QT_VIDEO_HEIGHT_EDIT, m_nHeight, 100, 2048);
  DDX_Text(dx, IDC_QT_REGION_HEIGHT_EDIT, m_nRegion);
  // Unlike the video's width and height, the region may be 0; on the next load 0 is taken as not
  // set and becomes 100.
  if (bVideo) DDV_MinMaxInt(dx, IDC_QT_REGION_HEIGHT_EDIT, m_nRegion, 0, 2048);
  DDX_Check(dx, IDC_QT_OMIT_CUES_CHECK, m_bOmitCues);
}

void CExportQuickTimePage::OnSetActive() {
  const FormatDescriptor& f = FormatFacts(FormatId());
  // The title comes from the format because several formats share this page; the fixed text serves
  // those without a title of their own.
  SetCaption(f.pszPageTitle ? f.pszPageTitle : "Export Webcast - Quick Time");
  SetWizardButtons(WIZB_BACK | WIZB_FINISH);
}

void CExportQuickTimePage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WebCastOptions& w = *m_pWebCast;
  const FormatDescriptor& f = FormatFacts(FormatId());
  // The output with the format's extension.
  m_strOutput = o.ExportFile;
  // The extension is replaced only if it differs, ignoring case: with ".vtt" wanted, "talk.VTT"
  // stays and "talk.txt" becomes "talk.vtt". A format without an extension keeps the export file's
  // name unchanged.
  if (f.pszOutputExtension && UpperExt(m_strOutput) != Upper(f.pszOutputExtension))
    m_strOutput = WithExtension(m_strOutput, f.pszOutputExtension);
  // The offset is always the first caption's start (the stored one is not shown).
  m_strOffset = f.HasUi(FormatUi_OffsetFromFirstCaption) ? FirstCaptionStart() : FirstRowStart();
  m_strVideo = w.VideoFilename;
  m_nWidth = w.nVideoRight - w.nVideoLeft;
  m_nHeight = w.nVideoBottom - w.nVideoTop;
  m_nRegion = w.QtRegionHeight == 0 ? 100 : w.QtRegionHeight;
  // The box starts cleared each time the page is initialised, whatever OmitCueSettings holds;
  // SavePage then stores the box's state.
  m_bOmitCues = 0;
  FillFrameRateList(m_ctl, IDC_QT_VIDEO_FRAME_RATE_COMBO, Env().doc);
  const bool bVideo = f.HasUi(FormatUi_AsksVideoFile);
  for (int c : {IDC_QT_VIDEO_GROUP, IDC_QT_VIDEO_FILE_LABEL, IDC_QT_VIDEO_FILE_EDIT, IDC_QT_VIDEO_BROWSE_BUTTON,
                IDC_QT_VIDEO_WIDTH_LABEL, IDC_QT_VIDEO_WIDTH_EDIT, IDC_QT_VIDEO_HEIGHT_LABEL, IDC_QT_VIDEO_HEIGHT_EDIT,
                IDC_QT_SIZE_RANGE_TEXT, IDC_QT_REGION_HEIGHT_EDIT, IDC_QT_REGION_HEIGHT_LABEL})
    m_ctl.Show(c, bVideo);
  for (int c : {IDC_QT_FIRST_OFFSET_LABEL, IDC_QT_FIRST_OFFSET_EDIT, IDC_QT_OFFSET_HINT_TEXT})
    m_ctl.Show(c, !f.HasUi(FormatUi_NoFirstOffset));
  for (int c : {IDC_QT_WEBVTT_GROUP, IDC_QT_OMIT_CUES_CHECK, IDC_QT_CUES_HINT_TEXT})
    m_ctl.Show(c, f.HasUi(FormatUi_AsksCueSettings));
  // Resets the explanation to match the cleared box, in case an earlier click had changed it.
  m_ctl.SetText(IDC_QT_CUES_HINT_TEXT, OmitCueSettingsText(false));
  UpdateData(false);
}

void CExportQuickTimePage::OnCommand(int nId, CtlEvent ev) {
  if (nId == IDC_QT_FIRST_OFFSET_EDIT && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(IDC_QT_FIRST_OFFSET_EDIT, CanonicalTimeCode(m_ctl.Text(IDC_QT_FIRST_OFFSET_EDIT), DocMode()));
  } else if (nId == IDC_QT_VIDEO_BROWSE_BUTTON && ev == CtlEvent::Clicked) {
    m_strVideo = m_ctl.Text(IDC_QT_VIDEO_FILE_EDIT);
    BrowseVideo("QuickTime File (*.mov)|*.mov|All Files (*.*)|*.*||", "", "QuickTime File", m_strVideo);
    m_ctl.SetText(IDC_QT_VIDEO_FILE_EDIT, m_strVideo);
  } else if (nId == IDC_QT_OMIT_CUES_CHECK && ev == CtlEvent::Clicked) {
    // Reads the box directly, since m_bOmitCues still has the old state until the next
    // UpdateData(true).
    m_ctl.SetText(IDC_QT_CUES_HINT_TEXT, OmitCueSettingsText(m_ctl.GetCheck(IDC_QT_OMIT_CUES_CHECK) != 0));
  }
}

bool CExportQuickTimePage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  // The video is required only by formats that ask for it; for the others its fields are hidden
  // and a message about them would make no sense.
  if (FormatFacts(FormatId()).HasUi(FormatUi_AsksVideoFile)) {
    if (m_strVideo.empty()) return Message(kNoVideoMessage, ReportIcon::Warning), false;
    if (!FileExists(m_strVideo)) return Message(kMissingVideoMessage + m_strVideo, ReportIcon::Warning), false;
  }
  WebCastOptions& w = *m_pWebCast;
  // The output name, with the format's extension, is stored here even though the setting's name
  // speaks of a ZIP file.
  w.ZipFilename = m_strOutput;
  w.FirstSubtitleOffset = m_strOffset;
  m_pOptions->EnaMultiZip = 0;
  // The video settings are written for hidden groups too. They then carry the loaded values back,
  // with the rectangle moved to origin 0 and an unset region height stored as 100.
  w.VideoFilename = m_strVideo;
  w.nVideoLeft = w.nVideoTop = 0;
  w.nVideoRight = m_nWidth;
  w.nVideoBottom = m_nHeight;
  w.QtRegionHeight = m_nRegion;
  m_pOptions->ExportFrameRate = m_ctl.GetCurSel(IDC_QT_VIDEO_FRAME_RATE_COMBO);
  m_pOptions->OmitCueSettings = m_bOmitCues;
  return true;
}

// ---- DFXP page ----

void CExportDfxpPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_DFXP_DOCUMENT_GROUP, "Document");
  c.Add(CtlKind::Check, IDC_DFXP_TITLE_CHECK, "Title:");
  c.Add(CtlKind::Edit, IDC_DFXP_TITLE_EDIT, "", kCtlSameRow | kCtlStretch);
  AddLabeled(c, IDC_DFXP_LANGUAGE_LABEL, "Language:", CtlKind::Edit, IDC_DFXP_LANGUAGE_EDIT);
  c.Add(CtlKind::Label, IDC_DFXP_LANGUAGE_HINT_TEXT, "xml:lang  (default = en)", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_DFXP_TIMING_GROUP, "Timing");
  AddLabeled(c, 0, "1st Subtitle Ofs:", CtlKind::Edit, IDC_DFXP_FIRST_OFFSET_EDIT).nMaxChars = 11;
  AddLabeled(c, 0, "Video Frame Rate:", CtlKind::Combo, IDC_DFXP_VIDEO_FRAME_RATE_COMBO);
  c.EndGroup();
  c.BeginGroup(IDC_DFXP_STYLES_GROUP, "Styles");
  c.Add(CtlKind::Check, IDC_DFXP_STYLE_FILE_CHECK, "Use a DFXP style file");
  c.Add(CtlKind::Edit, IDC_DFXP_STYLE_FILE_EDIT, "", kCtlStretch | kCtlIndent);
  c.Add(CtlKind::Button, IDC_DFXP_STYLE_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_DFXP_CAPTION_FONT_GROUP, "Caption Font", kCtlColumnBreak);
  AddLabeled(c, IDC_DFXP_FONT_LABEL, "Font:", CtlKind::Label, IDC_DFXP_FONT_TEXT, kCtlStretch);
  AddLabeled(c, IDC_DFXP_SCRIPT_LABEL, "Script:", CtlKind::Label, IDC_DFXP_SCRIPT_TEXT, kCtlStretch);
  c.Add(CtlKind::Color, IDC_DFXP_FONT_COLOR, "");
  c.Add(CtlKind::Button, IDC_DFXP_CHANGE_FONT_BUTTON, "Change Font/Color", kCtlSameRow);
  c.Add(CtlKind::Label, IDC_DFXP_FONT_HINT_TEXT, "Used when no style file is given.", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(IDC_DFXP_ROLL_UP_GROUP, "Roll-Up");
  AddLabeled(c, 0, "Max Number of Lines:", CtlKind::Edit, IDC_DFXP_MAX_LINES_EDIT);
  c.EndGroup();
}

void CExportDfxpPage::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, IDC_DFXP_TITLE_CHECK, m_bTitle);
  DDX_Text(dx, IDC_DFXP_TITLE_EDIT, m_strTitle);
  DDX_Text(dx, IDC_DFXP_LANGUAGE_EDIT, m_strLanguage);
  DDX_Text(dx, IDC_DFXP_FIRST_OFFSET_EDIT, m_strOffset);
  DDV_MaxChars(dx, IDC_DFXP_FIRST_OFFSET_EDIT, m_strOffset, 11);
  DDX_Check(dx, IDC_DFXP_STYLE_FILE_CHECK, m_bStyle);
  DDX_Text(dx, IDC_DFXP_STYLE_FILE_EDIT, m_strStyleFile);
  DDX_Text(dx, IDC_DFXP_MAX_LINES_EDIT, m_nLines);
  DDV_MinMaxInt(dx, IDC_DFXP_MAX_LINES_EDIT, m_nLines, 1, 10);
}

// Takes the title as stored, without falling back to the document's name. The offset is taken from
// the document's first caption, not from the stored value.
void CExportDfxpPage::OnInitDialog() {
  const WebCastOptions& w = *m_pWebCast;
  m_bTitle = w.TitleEnable;
  m_strTitle = w.Title;
  m_strOffset = FirstCaptionStart();
  FillFrameRateList(m_ctl, IDC_DFXP_VIDEO_FRAME_RATE_COMBO, Env().doc);
  LoadFont(w.CaptionFont, IDC_DFXP_FONT_TEXT, IDC_DFXP_SCRIPT_TEXT, IDC_DFXP_FONT_COLOR);
  m_nLines = w.MaxRollUpLines == 0 ? 4 : w.MaxRollUpLines;
  m_bStyle = w.DfxpStyleFileEnable;
  m_strStyleFile = w.DfxpStyleFile;
  m_strLanguage = m_pOptions->ExportXmlLanguage;
  // The language is disabled for formats that do not ask for it, but it is still loaded and
  // written back unchanged.
  m_ctl.EnableAll({IDC_DFXP_LANGUAGE_LABEL, IDC_DFXP_LANGUAGE_EDIT, IDC_DFXP_LANGUAGE_HINT_TEXT},
                  FormatFacts(FormatId()).HasUi(FormatUi_AsksLanguage));
  UpdateData(false);
  // Must follow UpdateData(false), because it reads the check box and not m_bStyle. Run earlier,
  // it would act on a box not yet loaded.
  UpdateStyleEnabling();
}

// Keeps exactly one source of styles open: a ticked box enables the style file and its Browse
// button and disables the font group, and a cleared box does the reverse. The disabled side keeps
// its content, and SavePage stores both.
void CExportDfxpPage::UpdateStyleEnabling() {
  const bool b = m_ctl.Check(IDC_DFXP_STYLE_FILE_CHECK) != 0;
  m_ctl.EnableAll({IDC_DFXP_STYLE_FILE_EDIT, IDC_DFXP_STYLE_BROWSE_BUTTON}, b);
  m_ctl.EnableAll({IDC_DFXP_CAPTION_FONT_GROUP, IDC_DFXP_FONT_LABEL, IDC_DFXP_SCRIPT_LABEL, IDC_DFXP_FONT_HINT_TEXT,
                   IDC_DFXP_FONT_TEXT, IDC_DFXP_SCRIPT_TEXT, IDC_DFXP_FONT_COLOR, IDC_DFXP_CHANGE_FONT_BUTTON},
                  !b);
}

void CExportDfxpPage::OnCommand(int nId, CtlEvent ev) {
  if (nId == IDC_DFXP_STYLE_FILE_CHECK && ev == CtlEvent::Clicked) {
    UpdateStyleEnabling();
  } else if (nId == IDC_DFXP_MAX_LINES_EDIT && ev == CtlEvent::KillFocus) {
    m_nLines = ClampLines(std::atoi(m_ctl.Text(IDC_DFXP_MAX_LINES_EDIT).c_str()));
    m_ctl.SetText(IDC_DFXP_MAX_LINES_EDIT, std::to_string(m_nLines));
  } else if (nId == IDC_DFXP_FIRST_OFFSET_EDIT && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(IDC_DFXP_FIRST_OFFSET_EDIT, CanonicalTimeCode(m_ctl.Text(IDC_DFXP_FIRST_OFFSET_EDIT), DocMode()));
  } else if (nId == IDC_DFXP_STYLE_BROWSE_BUTTON && ev == CtlEvent::Clicked && Host()) {
    FileDialogRequest r;
    r.strFilter = JoinDialogFilter("DFXP Style Files", "*.txt");
    r.strFileName = "*.txt";
    r.strTitle = "DFXP Style file";
    std::string path;
    // The chosen path goes straight into the edit; m_strStyleFile receives it with the next
    // UpdateData(true). A cancelled dialog leaves the edit alone.
    if (Host()->BrowseFile(r, path)) m_ctl.SetText(IDC_DFXP_STYLE_FILE_EDIT, path);
  } else if (nId == IDC_DFXP_CHANGE_FONT_BUTTON && ev == CtlEvent::Clicked) {
    ChangeFont(IDC_DFXP_FONT_TEXT, IDC_DFXP_SCRIPT_TEXT, IDC_DFXP_FONT_COLOR);
  }
}

bool CExportDfxpPage::SavePage(bool) {
  // The length of the offset and the line count are checked in the exchange; a failure returns
  // before any option is changed.
  if (!UpdateData(true)) return false;
  WebCastOptions& w = *m_pWebCast;
  w.TitleEnable = m_bTitle;
  w.MaxRollUpLines = m_nLines;
  w.FirstSubtitleOffset = m_strOffset;
  w.Title = m_strTitle;
  w.CaptionFont = m_font;
  // The choice and the file name are stored separately, so clearing the box does not lose the name
  // for later use.
  w.DfxpStyleFileEnable = m_bStyle;
  w.DfxpStyleFile = m_strStyleFile;
  m_pOptions->ExportFrameRate = m_ctl.GetCurSel(IDC_DFXP_VIDEO_FRAME_RATE_COMBO);
  m_pOptions->ExportXmlLanguage = m_strLanguage;
  return true;
}
