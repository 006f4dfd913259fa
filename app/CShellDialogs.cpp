// The shell's small option dialogs.
#include "app/CShellDialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <filesystem>

#include "document/CConfiguration.h"

#include "app/resources/ControlIds.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "platform/TextEncoding.h"
#include "ui/core/CDataExchange.h"
#include "ui/core/Resources.h"

// Shows modal option dialogs and writes their results to the settings, a device block, the
// caller's references or values kept for the run. A static Edit or Confirm method fills a dialog
// object's members from the stored values, calls DoModal, and copies the members back only after
// IDOK. DoDataExchange ties the members to the controls for both directions, and UpdateData runs
// it while a dialog is open. Plain mapping functions turn packed words into radio indexes or flags
// and back. The two live-target dialogs share one log-file chooser, which can be replaced.
bool CBlankFramesDlg::EditBlankFrames(CaptionDeviceBlock& block, QWidget* pParent) {
  CBlankFramesDlg dlg(pParent);
  dlg.m_bBetweenPopOn = block.EnaBlankFrames ? 1 : 0;
  dlg.m_nBlankFrames = block.BlankFrames;
  if (dlg.DoModal() != IDOK) return false;
  block.EnaBlankFrames = dlg.m_bBetweenPopOn;
  block.BlankFrames = dlg.m_nBlankFrames;
  return true;
}

void CBlankFramesDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, IDC_BLANK_FRAMES_BLANK_FRAMES_BETWEEN_POP_CHECK, m_bBetweenPopOn);
  DDX_Text(dx, IDC_BLANK_FRAMES_BLANK_FRAMES_EDIT, m_nBlankFrames);
}

bool CWebTVLinkDlg::EditLink(QWidget* pParent, std::u16string& strLink, const std::string& strStart,
                             const std::string& strStop) {
  CWebTVLinkDlg dlg(pParent);
  dlg.m_strLink = Utf16ToUtf8(strLink);
  dlg.m_strStart = strStart;
  dlg.m_strStop = strStop;
  if (dlg.DoModal() != IDOK) return false;
  strLink = Utf8ToUtf16(dlg.m_strLink);
  return true;
}

void CWebTVLinkDlg::DoDataExchange(CDataExchange& dx) {
  // The start and stop times are exchanged like other fields, but EditLink takes them as const and
  // copies back only the link, so they are for display.
  DDX_Text(dx, IDC_WEBTV_LINK_START_TEXT, m_strStart);
  DDX_Text(dx, IDC_WEBTV_LINK_STOP_TEXT, m_strStop);
  DDX_Text(dx, IDC_WEBTV_LINK_LINK_EDIT, m_strLink);
}

// ---- Mappings ----

int AutoSplitBreakWordToRadio(int nWord) {
  // The value 3 must be tested before 2, since 3 contains the 2 bit. Words 3 and 7 give radio 1, 2
  // and 6 give radio 0, and words without the 2 bit, such as 0 or 4, give radio 2.
  if ((nWord & 3) == 3) return 1;
  if (nWord & 2) return 0;
  return 2;
}

// Inverse of AutoSplitBreakWordToRadio for the words 2, 3 and 4. Other words are normalized by the
// round trip: a stored 0 shows radio 2 and comes back as 4.
int AutoSplitRadioToBreakWord(int nRadio) { return nRadio == 0 ? 2 : nRadio == 1 ? 3 : 4; }

// The word packs the break mode in its low three bits and the square-up flag in the 8 bit, so 11
// (8 + 3) gives true and radio 2. Where mode bits overlap the order of the tests decides: 6 gives
// radio 1, and its 4 bit is gone when the radio is mapped back.
int ReformatModeToRadio(int nWord, bool& bSquareUp) {
  bSquareUp = (nWord & 8) != 0;
  if ((nWord & 3) == 3) return 2;
  if (nWord & 2) return 1;
  if (nWord & 4) return 3;
  return 0;
}

int ReformatRadioToMode(int nRadio, bool bSquareUp) {
  static const int kWords[4] = {0, 2, 3, 4};
  // An index outside 0 to 3 falls back to mode 0 instead of reading past the table. No entry uses
  // the 8 bit, so adding 8 sets it cleanly: radio 2 with square-up gives 3 + 8 = 11.
  return kWords[nRadio >= 0 && nRadio < 4 ? nRadio : 0] + (bSquareUp ? 8 : 0);
}

void JklTableToFlags(int nTable, int flags[23]) {
  for (int i = 0; i < 23; ++i) flags[i] = (nTable >> i) & 1;
  flags[11] = 0;
}

int JklFlagsToTable(const int flags[23]) {
  // Built from zero, so the result holds bits 0 to 22 at most and never bit 11, even if the
  // caller's flag 11 is set. Flags 0 and 12 give 0x1001.
  int n = 0;
  for (int i = 0; i < 23; ++i)
    if (flags[i] && i != 11) n |= 1 << i;
  return n;
}

const char* VideoModeName(int nMode) {
  switch (nMode) {
    case 1: return "PAL";
    case 3: return "HD720";
    case 4: return "HD1080";
    case 5: return "UHD-1";
    default: return "NTSC";
  }
}

namespace {
// An integer field with its range.
void DDX_Range(CDataExchange& dx, int nID, int& value, int nMin, int nMax) {
  DDX_Text(dx, nID, value);
  // A field that could not be read has no new value to test, so the range check is skipped once
  // the exchange has failed.
  if (!dx.Failed()) DDV_MinMaxInt(dx, nID, value, nMin, nMax);
}
}  // namespace

// ---- Auto save ----

CAutoSaveDlg::CAutoSaveDlg(QWidget* pParent) : CDialog(IDD_AUTO_SAVE_PROPERTIES, pParent) {
  for (int id : {IDC_AUTO_SAVE_PROPERTIES_AUTOMATICALLY_SAVE_THE_DOCUMENT_CHECK, IDC_AUTO_SAVE_PROPERTIES_AUTOMATICALLY_SAVE_A_BACKUP_CHECK})
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
      QObject::connect(b, &QAbstractButton::clicked, this, [this] { UpdateControls(); });
}

bool CAutoSaveDlg::EditAutoSave(CConfiguration& cfg, QWidget* pParent) {
  CAutoSaveDlg dlg(pParent);
  dlg.m_bAutoSave = cfg.m_AutoSave ? 1 : 0;
  dlg.m_nAutoSaveMin = cfg.m_AutoSaveMin;
  dlg.m_bAutoBackup = cfg.m_AutoBackup ? 1 : 0;
  dlg.m_nAutoBackupMin = cfg.m_AutoBackupMin;
  if (dlg.DoModal() != IDOK) return false;
  // The minutes are stored even when their box is unchecked, so an interval survives switching the
  // feature off and on again.
  cfg.m_AutoSave = dlg.m_bAutoSave;
  cfg.m_AutoSaveMin = dlg.m_nAutoSaveMin;
  cfg.m_AutoBackup = dlg.m_bAutoBackup;
  cfg.m_AutoBackupMin = dlg.m_nAutoBackupMin;
  return true;
}

void CAutoSaveDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, IDC_AUTO_SAVE_PROPERTIES_AUTOMATICALLY_SAVE_THE_DOCUMENT_CHECK, m_bAutoSave);
  DDX_Range(dx, IDC_AUTO_SAVE_PROPERTIES_1002_EDIT, m_nAutoSaveMin, 0, 999);
  DDX_Check(dx, IDC_AUTO_SAVE_PROPERTIES_AUTOMATICALLY_SAVE_A_BACKUP_CHECK, m_bAutoBackup);
  DDX_Range(dx, IDC_AUTO_SAVE_PROPERTIES_1004_EDIT, m_nAutoBackupMin, 0, 999);
}

void CAutoSaveDlg::UpdateControls() {
  // The check state comes from the controls, not the members, so a click needs no UpdateData and a
  // half-typed number is not put through the range check.
  EnableDlgItem(IDC_AUTO_SAVE_PROPERTIES_1002_EDIT, GetCheck(IDC_AUTO_SAVE_PROPERTIES_AUTOMATICALLY_SAVE_THE_DOCUMENT_CHECK) != 0);
  EnableDlgItem(IDC_AUTO_SAVE_PROPERTIES_1004_EDIT, GetCheck(IDC_AUTO_SAVE_PROPERTIES_AUTOMATICALLY_SAVE_A_BACKUP_CHECK) != 0);
}

// ---- Auto split rows ----

bool CAutoSplitRowsDlg::EditAutoSplit(CConfiguration& cfg, QWidget* pParent) {
  CAutoSplitRowsDlg dlg(pParent);
  // The braces fill Group by position, so they must follow its declaration: break, preserve,
  // characters, lines, then the two minimum durations. Reordering the struct would silently swap
  // settings.
  dlg.m_pop = {AutoSplitBreakWordToRadio(cfg.m_AutoSplitRowsBreakOptions), cfg.m_AutoSplitRowsPreserveLineBreaks ? 1 : 0,
               cfg.m_AutoSplitRowsCharsPerLine, cfg.m_AutoSplitRowsLinesPerCell, cfg.m_AutoSplitRowsMinDuration1,
               cfg.m_AutoSplitRowsMinDuration2};
  dlg.m_roll = {AutoSplitBreakWordToRadio(cfg.m_AutoSplitRowsRollupBreakOptions),
                cfg.m_AutoSplitRowsRollupPreserveLineBreaks ? 1 : 0, cfg.m_AutoSplitRowsRollupCharsPerLine, 1,
                cfg.m_AutoSplitRowsRollupMinDuration1, cfg.m_AutoSplitRowsRollupMinDuration2};
  if (dlg.DoModal() != IDOK) return false;
  cfg.m_AutoSplitRowsBreakOptions = AutoSplitRadioToBreakWord(dlg.m_pop.nBreak);
  cfg.m_AutoSplitRowsPreserveLineBreaks = dlg.m_pop.bPreserve;
  cfg.m_AutoSplitRowsCharsPerLine = dlg.m_pop.nChars;
  cfg.m_AutoSplitRowsLinesPerCell = dlg.m_pop.nLines;
  cfg.m_AutoSplitRowsMinDuration1 = dlg.m_pop.nMin1;
  cfg.m_AutoSplitRowsMinDuration2 = dlg.m_pop.nMin2;
  cfg.m_AutoSplitRowsRollupBreakOptions = AutoSplitRadioToBreakWord(dlg.m_roll.nBreak);
  cfg.m_AutoSplitRowsRollupPreserveLineBreaks = dlg.m_roll.bPreserve;
  cfg.m_AutoSplitRowsRollupCharsPerLine = dlg.m_roll.nChars;
  cfg.m_AutoSplitRowsRollupLinesPerCell = 1;
  cfg.m_AutoSplitRowsRollupMinDuration1 = dlg.m_roll.nMin1;
  cfg.m_AutoSplitRowsRollupMinDuration2 = dlg.m_roll.nMin2;
  return true;
}

void CAutoSplitRowsDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Radio(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_END_OF_SENTENCE_PUNCTUATION_RADIO, m_pop.nBreak);
  DDX_Check(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_PRESERVE_EXISTING_LINE_BREAKS_CHECK, m_pop.bPreserve);
  DDX_Range(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_MAX_CHARS_LINE_EDIT, m_pop.nChars, 12, 50);
  DDX_Range(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_MAX_LINES_CELL_EDIT, m_pop.nLines, 1, 15);
  DDX_Range(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_MINIMUM_DURATION_MS_EDIT, m_pop.nMin1, 0, 10000);
  DDX_Range(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_WHEN_NEXT_CAPTION_IS_EDIT, m_pop.nMin2, 0, 10000);
  DDX_Radio(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_END_OF_SENTENCE_PUNCTUATION_RADIO_2, m_roll.nBreak);
  DDX_Check(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_PRESERVE_EXISTING_LINE_BREAKS_CHECK_2, m_roll.bPreserve);
  DDX_Range(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_MAX_CHARS_LINE_EDIT_2, m_roll.nChars, 12, 50);
  // No range is needed here: EditAutoSplit ignores this value and stores 1 for the roll-up lines
  // per cell whatever the field holds.
  DDX_Text(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_MAX_LINES_CELL_EDIT_2, m_roll.nLines);
  DDX_Range(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_MINIMUM_DURATION_MS_EDIT_2, m_roll.nMin1, 0, 10000);
  DDX_Range(dx, IDC_AUTO_SPLIT_ROWS_SETTINGS_WHEN_NEXT_CAPTION_IS_EDIT_2, m_roll.nMin2, 0, 10000);
}

// ---- Reformat lines ----

bool CBreakLinesDlg::EditBreakSettings(int& nMode, int& nCharsPerLine, int& nLinesPerCell, QWidget* pParent) {
  CBreakLinesDlg dlg(pParent);
  bool bSquare = false;
  // nMode feeds two controls, so it is split into radio and check here and joined again after OK.
  // A mode of 10 shows radio 1 with square-up checked and returns as 2 + 8 = 10.
  dlg.m_nRadio = ReformatModeToRadio(nMode, bSquare);
  dlg.m_bSquareUp = bSquare ? 1 : 0;
  dlg.m_nChars = nCharsPerLine;
  dlg.m_nLines = nLinesPerCell;
  if (dlg.DoModal() != IDOK) return false;
  nMode = ReformatRadioToMode(dlg.m_nRadio, dlg.m_bSquareUp != 0);
  nCharsPerLine = dlg.m_nChars;
  nLinesPerCell = dlg.m_nLines;
  return true;
}

void CBreakLinesDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Radio(dx, IDC_REFORMAT_LINES_NEVER_KEEP_EXISTING_RECORD_RADIO, m_nRadio);
  DDX_Range(dx, IDC_REFORMAT_LINES_MAX_CHARS_LINE_EDIT, m_nChars, 12, 50);
  DDX_Range(dx, IDC_REFORMAT_LINES_MAX_LINES_CELL_EDIT, m_nLines, 1, 15);
  DDX_Check(dx, IDC_REFORMAT_LINES_SQUARE_UP_TEXT_CHECK, m_bSquareUp);
}

// ---- Align text blocks ----

CAlignTextBlock::RunValues& CAlignTextBlock::Values() {
  // One object, built on the first call and shared through the returned reference, so the dialog
  // next opens with the values last accepted. EditAlignment does not write them to the
  // configuration, and a new process starts from the defaults.
  static RunValues s_values;
  return s_values;
}

bool CAlignTextBlock::EditAlignment(QWidget* pParent) {
  RunValues& v = Values();
  CAlignTextBlock dlg(pParent);
  dlg.m_nLines = v.nLineLimit;
  dlg.m_nAlign = v.bTopAlign ? 0 : 1;
  // Any nonzero position selects radio 1, but OK stores only -2.0 or 0.0, so a value of -1.0 would
  // come back as -2.0.
  dlg.m_nPosition = v.fVertPos != 0.0f ? 1 : 0;
  if (dlg.DoModal() != IDOK) return false;
  v.nLineLimit = dlg.m_nLines;
  v.bTopAlign = dlg.m_nAlign == 0;
  v.fVertPos = dlg.m_nPosition == 1 ? -2.0f : 0.0f;
  return true;
}

void CAlignTextBlock::DoDataExchange(CDataExchange& dx) {
  DDX_Range(dx, IDC_ALIGN_TEXTBLOCKS_IGNORE_SUBTITLES_WITH_MORE_EDIT, m_nLines, 1, 3);
  DDX_Radio(dx, IDC_ALIGN_TEXTBLOCKS_TOP_ALIGN_SUBTITLES_RADIO, m_nAlign);
  DDX_Radio(dx, IDC_ALIGN_TEXTBLOCKS_FORCE_SUBTITLES_TO_THE_RADIO, m_nPosition);
}

// ---- Default folders ----

std::function<std::string(const std::string&, const std::string&)>& CDefDirectoryDlg::FolderBrowser() {
  // Empty until a function is assigned through the returned reference; while it is empty,
  // OnCommand uses the Qt folder dialog. An assignment applies to every later use of the dialog in
  // this run.
  static std::function<std::string(const std::string&, const std::string&)> s_browser;
  return s_browser;
}

bool CDefDirectoryDlg::EditFolders(CConfiguration& cfg, QWidget* pParent) {
  CDefDirectoryDlg dlg(pParent);
  dlg.m_strOpen = cfg.m_DefInputDir;
  dlg.m_strVideo = cfg.m_DefInputDirVideo;
  dlg.m_strTemp = cfg.m_DefInputTempFolder;
  if (dlg.DoModal() != IDOK) return false;
  cfg.m_DefInputDir = dlg.m_strOpen;
  cfg.m_DefInputDirVideo = dlg.m_strVideo;
  cfg.m_DefInputTempFolder = dlg.m_strTemp;
  return true;
}

void CDefDirectoryDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_DEFAULT_FILE_FOLDERS_DEFAULT_FOLDER_FOR_FILE_EDIT, m_strOpen);
  DDX_Text(dx, IDC_DEFAULT_FILE_FOLDERS_DEFAULT_FOLDER_FOR_VIDEO_EDIT, m_strVideo);
  DDX_Text(dx, IDC_DEFAULT_FILE_FOLDERS_DEFAULT_TEMP_FOLDER_EDIT, m_strTemp);
}

void CDefDirectoryDlg::OnCommand(int nID) {
  // The title doubles as the filter: an id that is not one of the three folder buttons leaves it
  // null and the command is ignored. The last branch of the choice of value below can therefore
  // only mean the TEMP folder.
  const char* title = nID == IDC_DEFAULT_FILE_FOLDERS_1016_BUTTON ? "Choose Default Folder for File Open"
                      : nID == IDC_DEFAULT_FILE_FOLDERS_1017_BUTTON ? "Choose Default Folder for Video Files"
                      : nID == IDC_DEFAULT_FILE_FOLDERS_1018_BUTTON ? "Choose Default TEMP Folder"
                                    : nullptr;
  if (!title) return;
  // Text typed so far must be pulled in first: it gives the browser its start folder, and the
  // UpdateData(false) below would otherwise overwrite edits in the other fields with old member
  // values.
  UpdateData(true);
  std::string& value = nID == IDC_DEFAULT_FILE_FOLDERS_1016_BUTTON ? m_strOpen : nID == IDC_DEFAULT_FILE_FOLDERS_1017_BUTTON ? m_strVideo : m_strTemp;
  std::string chosen;
  if (FolderBrowser())
    chosen = FolderBrowser()(title, value);
  else
    chosen = QFileDialog::getExistingDirectory(this, title, QString::fromStdString(value)).toStdString();
  if (chosen.empty()) return;
  value = chosen;
  UpdateData(false);
  // The File Open folder becomes the current folder as well.
  if (nID == IDC_DEFAULT_FILE_FOLDERS_1016_BUTTON) {
    // The error_code overload reports failure without throwing, and the code is not examined, so a
    // folder that cannot be entered leaves the current folder as it was.
    std::error_code ec;
    std::filesystem::current_path(value, ec);
  }
}

// ---- JKL speeds ----

bool CJklConfigDlg::EditJklSpeeds(int flags[23], QWidget* pParent) {
  CJklConfigDlg dlg(pParent);
  // Index 11, the 0 speed, is forced to 0 both on the way in and on the way out, so after OK the
  // caller's array holds 0 there. On Cancel the array is untouched.
  for (int i = 0; i < 23; ++i) dlg.m_flags[i] = i == 11 ? 0 : flags[i];
  if (dlg.DoModal() != IDOK) return false;
  for (int i = 0; i < 23; ++i) flags[i] = i == 11 ? 0 : dlg.m_flags[i];
  return true;
}

void CJklConfigDlg::DoDataExchange(CDataExchange& dx) {
  // Box 1976 + k shows the flag 22 - k (+8x first); the 0 speed stays unchecked.
  m_flags[11] = 0;
  // The control ids must be 23 consecutive numbers, since each is computed from the first. k = 0
  // pairs the first box with flag 22, k = 11 the middle box with flag 11, and k = 22 the last box
  // with flag 0.
  for (int k = 0; k < 23; ++k) DDX_Check(dx, IDC_JKL_PLAY_SHUTTLE_CONTROL_SETTINGS_8_CHECK + k, m_flags[22 - k]);
  m_flags[11] = 0;
}

// ---- Verify database ----

namespace {
// The ten check boxes in order and the bit each sets.
constexpr int kVerifyChecks[10] = {IDC_VERIFY_DATABASE_VERIFY_TIME_CODE_NON_CHECK, IDC_VERIFY_DATABASE_VERIFY_ENOUGH_TIME_IS_CHECK, IDC_VERIFY_DATABASE_VERIFY_THAT_NO_CAPTION_CHECK, IDC_VERIFY_DATABASE_IGNORE_BLANK_ROWS_CHECK, IDC_VERIFY_DATABASE_VERIFY_THAT_NO_CAPTION_CHECK_2, IDC_VERIFY_DATABASE_VERIFY_EACH_CAPTION_SUBTITLE_CHECK, IDC_VERIFY_DATABASE_VERIFY_EACH_CAPTION_SUBTITLE_CHECK_2, IDC_VERIFY_DATABASE_VERIFY_EACH_CAPTION_SUBTITLE_CHECK_3, IDC_VERIFY_DATABASE_VERIFY_CAPTION_TEXT_HAS_CHECK, IDC_VERIFY_DATABASE_VERIFY_THE_SUBTITLE_RENDERING_CHECK};
// Paired with kVerifyChecks by position, and m_checks and UpdateControls use the same index, so an
// entry can move only if all of them change together. The bits do not follow the box order: index
// 2 is 0x80 and index 5 is 0x4. Together they cover 0x3FF, with no bit used twice.
constexpr int kVerifyBits[10] = {0x1, 0x2, 0x80, 0x200, 0x100, 0x4, 0x8, 0x10, 0x20, 0x40};
}  // namespace

CVerifyDatabaseDlg::CVerifyDatabaseDlg(bool bCaptionDevice, QWidget* pParent)
    : CDialog(IDD_VERIFY_DATABASE, pParent), m_bCaption(bCaptionDevice) {
  for (int id : {IDC_VERIFY_DATABASE_VERIFY_ENOUGH_TIME_IS_CHECK, IDC_VERIFY_DATABASE_VERIFY_EACH_CAPTION_SUBTITLE_CHECK, IDC_VERIFY_DATABASE_VERIFY_EACH_CAPTION_SUBTITLE_CHECK_2, IDC_VERIFY_DATABASE_VERIFY_EACH_CAPTION_SUBTITLE_CHECK_3, IDC_VERIFY_DATABASE_VERIFY_THAT_NO_CAPTION_CHECK, IDC_VERIFY_DATABASE_VERIFY_THAT_NO_CAPTION_CHECK_2, IDC_VERIFY_DATABASE_IGNORE_BLANK_ROWS_CHECK})
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
      QObject::connect(b, &QAbstractButton::clicked, this, [this] {
        // UpdateControls works from m_checks, so the clicked state must be moved into the members
        // before it runs.
        UpdateData(true);
        UpdateControls();
      });
}

void CVerifyDatabaseDlg::FromOptions(int nOptions) {
  for (int i = 0; i < 10; ++i) m_checks[i] = (nOptions & kVerifyBits[i]) ? 1 : 0;
}

int CVerifyDatabaseDlg::ToOptions() const {
  // Rebuilt from zero, so after OK the stored word holds only the ten bits of the table. Checks 0,
  // 1 and 2 give 0x1 + 0x2 + 0x80 = 0x83.
  int n = 0;
  for (int i = 0; i < 10; ++i)
    if (m_checks[i]) n |= kVerifyBits[i];
  return n;
}

bool CVerifyDatabaseDlg::EditVerifyOptions(CConfiguration& cfg, bool bCaptionDevice, QWidget* pParent) {
  CVerifyDatabaseDlg dlg(bCaptionDevice, pParent);
  dlg.FromOptions(cfg.m_VerifyDBOpts);
  dlg.m_nTolFrames = cfg.m_VerifyDBTolFrms;
  dlg.m_nMinDuration = cfg.m_VerifyDBMinDuration;
  dlg.m_nMaxDuration = cfg.m_VerifyDBMaxDuration;
  dlg.m_nWpm = cfg.m_VerifyDBWPM;
  dlg.m_nMaxChars = cfg.m_VerifyDBMaxChars;
  dlg.m_nMaxLines = cfg.m_VerifyDBMaxLines;
  if (dlg.DoModal() != IDOK) return false;
  cfg.m_VerifyDBOpts = dlg.ToOptions();
  cfg.m_VerifyDBTolFrms = dlg.m_nTolFrames;
  cfg.m_VerifyDBMinDuration = dlg.m_nMinDuration;
  cfg.m_VerifyDBMaxDuration = dlg.m_nMaxDuration;
  cfg.m_VerifyDBWPM = dlg.m_nWpm;
  cfg.m_VerifyDBMaxChars = dlg.m_nMaxChars;
  cfg.m_VerifyDBMaxLines = dlg.m_nMaxLines;
  return true;
}

void CVerifyDatabaseDlg::DoDataExchange(CDataExchange& dx) {
  for (int i = 0; i < 10; ++i) DDX_Check(dx, kVerifyChecks[i], m_checks[i]);
  DDX_Text(dx, IDC_VERIFY_DATABASE_1168_EDIT, m_nTolFrames);
  DDX_Text(dx, IDC_VERIFY_DATABASE_1180_EDIT, m_nMinDuration);
  DDX_Text(dx, IDC_VERIFY_DATABASE_1181_EDIT, m_nMaxDuration);
  DDX_Text(dx, IDC_VERIFY_DATABASE_1170_EDIT, m_nWpm);
  DDX_Text(dx, IDC_VERIFY_DATABASE_1172_EDIT, m_nMaxChars);
  DDX_Text(dx, IDC_VERIFY_DATABASE_1176_EDIT, m_nMaxLines);
}

void CVerifyDatabaseDlg::UpdateControls() {
  // The indexes are positions in kVerifyChecks, and each edit follows its own box. Disabling a
  // field does not reset its member, so EditVerifyOptions still stores a number whose check is
  // off.
  EnableDlgItem(IDC_VERIFY_DATABASE_1168_EDIT, m_checks[1] != 0);
  EnableDlgItem(IDC_VERIFY_DATABASE_1180_EDIT, m_checks[2] != 0);
  EnableDlgItem(IDC_VERIFY_DATABASE_IGNORE_BLANK_ROWS_CHECK, m_checks[2] != 0);  // "Ignore Blank Rows" follows the minimum duration
  EnableDlgItem(IDC_VERIFY_DATABASE_1181_EDIT, m_checks[4] != 0);
  EnableDlgItem(IDC_VERIFY_DATABASE_1170_EDIT, m_checks[5] != 0);
  EnableDlgItem(IDC_VERIFY_DATABASE_1172_EDIT, m_checks[6] != 0);
  EnableDlgItem(IDC_VERIFY_DATABASE_1176_EDIT, m_checks[7] != 0);
  // The caption and DVD options exclude each other: m_bCaption, fixed at construction, enables one
  // pair and disables the other. Nothing here unchecks the box that is disabled.
  for (int id : {IDC_VERIFY_DATABASE_CAPTION_OPTIONS_GROUP, IDC_VERIFY_DATABASE_VERIFY_CAPTION_TEXT_HAS_CHECK}) EnableDlgItem(id, m_bCaption);
  for (int id : {IDC_VERIFY_DATABASE_DVD_OPTIONS_GROUP, IDC_VERIFY_DATABASE_VERIFY_THE_SUBTITLE_RENDERING_CHECK}) EnableDlgItem(id, !m_bCaption);
}

// ---- Change video mode ----

bool CChangeVidModeDlg::ConfirmVideoMode(int nFrom, int nTo, int& nTimecodeMode, QWidget* pParent) {
  CChangeVidModeDlg dlg(pParent);
  // Modes 1 and 3 give "from  PAL  to  HD720.", and a number VideoModeName does not know is shown
  // as NTSC.
  dlg.m_strText = std::string("from  ") + VideoModeName(nFrom) + "  to  " + VideoModeName(nTo) + ".";
  // Only 0 to 3 match a radio; another value, such as -1, preselects the first one, and the
  // caller's variable is replaced only after OK.
  dlg.m_nMode = nTimecodeMode >= 0 && nTimecodeMode <= 3 ? nTimecodeMode : 0;
  if (dlg.DoModal() != IDOK) return false;
  // Only the time-code mode goes back; acting on the new video mode after a true result is left to
  // the caller.
  nTimecodeMode = dlg.m_nMode;
  return true;
}

void CChangeVidModeDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_CHANGE_VIDEO_MODE_1700_TEXT, m_strText);
  DDX_Radio(dx, IDC_CHANGE_VIDEO_MODE_NTSC_NON_DROP_30_RADIO, m_nMode);
}

// ---- Live target connections ----

std::function<std::string()>& LogFileChooser() {
  static std::function<std::string()> s_chooser;
  return s_chooser;
}

namespace {
std::string ChooseLogFile(QWidget* pParent) {
  if (LogFileChooser()) return LogFileChooser()();
  QFileDialog dlg(pParent, "Enter Log File Name", {}, "Log Files (*.txt);;All Files (*.*)");
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix("txt");
  // An empty result means no choice, and both callers then leave their field alone. The list is
  // tested before front(), which must not be called on an empty one.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().front().toStdString();
}
}  // namespace

CUvaultConfigDlg::CUvaultConfigDlg(bool bConnected, QWidget* pParent) : CDialog(IDD_UVAULT_COMMUNICATION_CONFIGURATION, pParent) {
  if (auto* pw = qobject_cast<QLineEdit*>(GetDlgItem(IDC_UVAULT_COMMUNICATION_CONFIGURATION_CONNECTION_PASSWORD_EDIT))) pw->setEchoMode(QLineEdit::Password);
  SetDlgItemText(IDC_UVAULT_COMMUNICATION_CONFIGURATION_1851_TEXT, bConnected ? "You must close the Uvault Connection to change the options." : "");
  // With OK disabled as well, the options cannot be accepted while connected. A new editable
  // control has to join this list, or it would stay open for editing during a connection.
  if (bConnected)
    for (int id : {IDC_UVAULT_COMMUNICATION_CONFIGURATION_CONNECTION_URL_EDIT, IDC_UVAULT_COMMUNICATION_CONFIGURATION_CONNECTION_PASSWORD_EDIT, IDC_UVAULT_COMMUNICATION_CONFIGURATION_CONNECTION_ID_EDIT, IDC_UVAULT_COMMUNICATION_CONFIGURATION_END_CAPTION_TIME_OUT_EDIT, IDOK, IDC_UVAULT_COMMUNICATION_CONFIGURATION_LOG_FILE_NAME_EDIT, IDC_UVAULT_COMMUNICATION_CONFIGURATION_BROWSE_BUTTON}) EnableDlgItem(id, false);
}

bool CUvaultConfigDlg::EditUvault(CConfiguration& cfg, bool bConnected, QWidget* pParent) {
  CUvaultConfigDlg dlg(bConnected, pParent);
  dlg.m_strUrl = cfg.m_UvaultUrl;
  dlg.m_strPassword = cfg.m_UvaultPassword;
  dlg.m_strId = cfg.m_UvaultId;
  dlg.m_nTimeOut = cfg.m_UvaultTimeOut;
  dlg.m_strLog = cfg.m_BwkStreamUvaultLogFileName;
  if (dlg.DoModal() != IDOK) return false;
  cfg.m_UvaultUrl = dlg.m_strUrl;
  cfg.m_UvaultPassword = dlg.m_strPassword;
  cfg.m_UvaultId = dlg.m_strId;
  cfg.m_UvaultTimeOut = dlg.m_nTimeOut;
  cfg.m_BwkStreamUvaultLogFileName = dlg.m_strLog;
  return true;
}

void CUvaultConfigDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_UVAULT_COMMUNICATION_CONFIGURATION_CONNECTION_URL_EDIT, m_strUrl);
  DDX_Text(dx, IDC_UVAULT_COMMUNICATION_CONFIGURATION_CONNECTION_PASSWORD_EDIT, m_strPassword);
  DDX_Text(dx, IDC_UVAULT_COMMUNICATION_CONFIGURATION_CONNECTION_ID_EDIT, m_strId);
  DDX_Range(dx, IDC_UVAULT_COMMUNICATION_CONFIGURATION_END_CAPTION_TIME_OUT_EDIT, m_nTimeOut, 1, 10);
  DDX_Text(dx, IDC_UVAULT_COMMUNICATION_CONFIGURATION_LOG_FILE_NAME_EDIT, m_strLog);
}

void CUvaultConfigDlg::OnCommand(int nID) {
  if (nID != IDC_UVAULT_COMMUNICATION_CONFIGURATION_BROWSE_BUTTON) return;
  const std::string path = ChooseLogFile(this);
  // The path goes straight into the edit control, and m_strLog gets it at the next exchange. The
  // other fields are not read here, so a half-typed time-out does not get in the way of browsing.
  if (!path.empty()) SetDlgItemText(IDC_UVAULT_COMMUNICATION_CONFIGURATION_LOG_FILE_NAME_EDIT, path);
}

CYouTubeConfigDlg::CYouTubeConfigDlg(bool bConnected, QWidget* pParent) : CDialog(IDD_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION, pParent) {
  SetDlgItemText(IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_1898_TEXT, bConnected ? "You must close the YouTube Connection to change the options." : "");
  if (bConnected)
    for (int id : {IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_CONNECTION_URL_EDIT, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_TIME_OFFSET_EDIT, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_END_CAPTION_TIME_OUT_EDIT, IDOK, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_LOG_FILE_NAME_EDIT, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_BROWSE_BUTTON, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_USE_SYSTEM_PROXY_SETTINGS_CHECK}) EnableDlgItem(id, false);
}

bool CYouTubeConfigDlg::EditYouTube(CConfiguration& cfg, bool bConnected, QWidget* pParent) {
  CYouTubeConfigDlg dlg(bConnected, pParent);
  dlg.m_strUrl = cfg.m_YouTubeUrl;
  dlg.m_bUseProxy = cfg.m_YouTubeUseProxy ? 1 : 0;
  dlg.m_nOffset = cfg.m_YouTubeTimeOffset;
  // The time-out and the log file name are the same settings that EditUvault edits, so a change
  // accepted in either dialog shows up in the other.
  dlg.m_nTimeOut = cfg.m_UvaultTimeOut;
  dlg.m_strLog = cfg.m_BwkStreamUvaultLogFileName;
  if (dlg.DoModal() != IDOK) return false;
  cfg.m_YouTubeUrl = dlg.m_strUrl;
  cfg.m_YouTubeUseProxy = dlg.m_bUseProxy;
  cfg.m_YouTubeTimeOffset = dlg.m_nOffset;
  cfg.m_UvaultTimeOut = dlg.m_nTimeOut;
  cfg.m_BwkStreamUvaultLogFileName = dlg.m_strLog;
  return true;
}

void CYouTubeConfigDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_CONNECTION_URL_EDIT, m_strUrl);
  DDX_Check(dx, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_USE_SYSTEM_PROXY_SETTINGS_CHECK, m_bUseProxy);
  // The offset may be negative, down to -30. The time-out on the next line has the same 1 to 10
  // limits as in the Uvault dialog, and they must stay equal because both edit one setting.
  DDX_Range(dx, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_TIME_OFFSET_EDIT, m_nOffset, -30, 30);
  DDX_Range(dx, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_END_CAPTION_TIME_OUT_EDIT, m_nTimeOut, 1, 10);
  DDX_Text(dx, IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_LOG_FILE_NAME_EDIT, m_strLog);
}

void CYouTubeConfigDlg::OnCommand(int nID) {
  if (nID != IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_BROWSE_BUTTON) return;
  const std::string path = ChooseLogFile(this);
  // A cancelled chooser gives an empty path and the typed name stays; a new name reaches the
  // configuration only after OK.
  if (!path.empty()) SetDlgItemText(IDC_YOUTUBE_LIVE_COMMUNICATION_CONFIGURATION_LOG_FILE_NAME_EDIT, path);
}
