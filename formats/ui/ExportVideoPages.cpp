// The export option pages of video and caption-data exports: black NLE video with captions, subtitles or
// OP-42 teletext; KWV, AAF and MXF; the timed-text family (SMPTE-TT, IMSC, Netflix, MAGIC and EBU-TT); the
// ATSC MPEG-2 encodes with the optional transport-stream multiplexer; and the user guide.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "document/CConfiguration.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/ExportOptionPages.h"
#include "formats/ui/WizardControlIds.h"
#include "formats/ui/WizardDialogs.h"
#include "formats/ui/WizardShared.h"
#include "ui/core/Resources.h"
#include "ui/qt/DesktopOpen.h"

namespace {

// The first and last start time codes of a program's rows (empty when no row has one).
void RowSpan(const WizardDocFacts& d, int nProgram, std::string& strFirst, std::string& strLast) {
  // Rows count from 1, and "last" means last in row order, not latest in time. With four rows
  // where rows 1 and 3 have no start time, the first comes from row 2 and the last from row 4.
  // Clearing both outputs up front is what gives the empty result, even if the caller passes
  // strings already in use.
  strFirst.clear();
  strLast.clear();
  const int n = d.RowCount(nProgram);
  for (int r = 1; r <= n; ++r) {
    std::string t;
    if (!d.StartTime(r, t, nProgram)) continue;
    if (strFirst.empty()) strFirst = t;
    strLast = t;
  }
}

// The order of the filler texts is part of the stored format: the pages save the list position (0
// to 2) as the filler type, so a new entry belongs at the end. The national option is stored as 0
// or 5, and the pages convert between that value and positions 0 and 1 themselves.
void FillFillerAndNational(CControlModel& c, int nFiller, int nNational) {
  c.ResetContent(nFiller);
  for (const char* s : {"Packet 31 Test Data", "Null Page Headers", "None (No Filler)"}) c.AddString(nFiller, s);
  c.ResetContent(nNational);
  c.AddString(nNational, "English", 0);
  c.AddString(nNational, "Portuguese/Spanish", 5);
}

// Shared by the finish checks of the NLE and KWV pages, so its range has to match the 100 and 899
// tested in both.
constexpr const char* kPageError = "Error! Invalid Teletext Subtitle Page.\nThe valid range is 100 to 899.";

// The VBI line checks of the teletext exports; empty when the lines pass.
std::string VbiLineError(int nF1, int nF2) {
  // Zero switches a line off and skips its range test. A negative number is not zero and lies
  // below 7, so it is refused here too.
  if (nF1 != 0 && (nF1 < 7 || nF1 > 22))
    return "Error! Invalid VBI Line F1.\nThe valid range is 7 to 22,\nor zero to disable.\n";
  if (nF2 != 0 && (nF2 < 320 || nF2 > 335))
    return "Error! Invalid VBI Line F2.\nThe valid range is 320 to 335,\nor zero to disable.\n";
  // Reached only when each number is either zero or in range, so the one bad case left is both
  // being off. For example, 0 and 335 pass, while 0 and 0 stop here.
  if (nF1 == 0 && nF2 == 0)
    return "Error! Invalid VBI Lines.\nF1 and F2 cannot both be 0,\none of them must be non-zero.\n";
  return {};
}

}  // namespace

// ---- NLE page ----

bool CExportNlePage::IsAvi() const { return FormatFacts(FormatId()).HasUi(FormatUi_NleAvi); }
// A subtitle encode is a subtitle row of the export list.
bool CExportNlePage::IsSubtitleEncode() const {
  // A format with no row in the export list has no category, so it counts as not being a subtitle
  // encode.
  const FormatRowText* row = FindExportRow(FormatId());
  return row && row->InCategory(FORMAT_CATEGORY_SUBTITLE);
}

// Every control is created whatever the format is; UpdateEnabling then greys out those that do not
// apply. Both the database labels and the group titles are filled or replaced later by
// OnInitDialog.
void CExportNlePage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_NLE_DATABASE_GROUP, "Database");
  AddLabeled(c, 0, "First Time Code:", CtlKind::Label, IDC_NLE_FIRST_TIME_CODE_TEXT);
  AddLabeled(c, 0, "Last Time Code:", CtlKind::Label, IDC_NLE_LAST_TIME_CODE_TEXT);
  c.EndGroup();
  // Only a starting title. OnInitDialog puts in the format's own page title, or the AVI or
  // QuickTime wording when the format has none.
  c.BeginGroup(IDC_NLE_OPTIONS_GROUP, "Export NLE 720x486 QuickTime File Options");
  // Eleven characters are exactly "hh:mm:ss:ff": eight digits and three colons. DoDataExchange
  // checks the same limit.
  AddLabeled(c, IDC_NLE_START_TIME_CODE_LABEL, "Start Time Code:", CtlKind::Edit, IDC_NLE_START_TIME_CODE_EDIT)
      .nMaxChars = 11;
  c.Add(CtlKind::Label, IDC_NLE_START_FORMAT_TEXT, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, IDC_NLE_END_TIME_CODE_LABEL, "End Time Code:", CtlKind::Edit, IDC_NLE_END_TIME_CODE_EDIT).nMaxChars =
      11;
  c.Add(CtlKind::Label, IDC_NLE_END_FORMAT_TEXT, "(hh:mm:ss:ff)", kCtlSameRow);
  // The list is sorted, so a position says nothing about the type. The type number travels as item
  // data and must be read back with GetItemData.
  AddLabeled(c, IDC_NLE_NLE_TYPE_LABEL, "NLE Type:", CtlKind::Combo, IDC_NLE_NLE_TYPE_COMBO, kCtlSorted | kCtlStretch);
  AddLabeled(c, IDC_NLE_PRIMARY_ROW_LABEL, "Primary Row (0-484):", CtlKind::Edit, IDC_NLE_PRIMARY_ROW_EDIT);
  // The check box doubles as the label of the edit box beside it, which is why that edit has no
  // label of its own.
  c.Add(CtlKind::Check, IDC_NLE_SECONDARY_ROW_CHECK, "Secondary Row (0-484):");
  c.Add(CtlKind::Edit, IDC_NLE_SECONDARY_ROW_EDIT, "", kCtlSameRow);
  AddLabeled(c, IDC_NLE_STARTING_COLUMN_LABEL, "Starting Column (14-39):", CtlKind::Edit, IDC_NLE_STARTING_COLUMN_EDIT);
  c.Add(CtlKind::Check, IDC_NLE_SMALL_FILE_CHECK, "Small File (use markers for duplicate frames to reduce file size)",
        kCtlWrap);
  AddLabeled(c, IDC_NLE_HD_FRAME_RATE_LABEL, "HD Frame Rate:", CtlKind::Combo, IDC_NLE_HD_FRAME_RATE_COMBO);
  AddLabeled(c, IDC_NLE_BACKGROUND_COLOR_LABEL, "Background Color:", CtlKind::Color, IDC_NLE_BACKGROUND_COLOR);
  c.Add(CtlKind::Label, IDC_NLE_COLOR_HINT_TEXT, "(click to change)", kCtlSameRow);
  c.Add(CtlKind::Button, IDC_NLE_HELP_BUTTON, "Help");
  c.EndGroup();
  c.BeginGroup(IDC_NLE_TELETEXT_GROUP, "Teletext OP-42", kCtlColumnBreak);
  AddLabeled(c, IDC_NLE_TELETEXT_SUBTITLE_PAGE_LABEL, "Teletext Subtitle Page:", CtlKind::Edit,
             IDC_NLE_TELETEXT_SUBTITLE_PAGE_EDIT)
      .nMaxChars = 3;
  c.Add(CtlKind::Label, IDC_NLE_PAGE_RANGE_TEXT, "(100 - 899)", kCtlSameRow);
  AddLabeled(c, IDC_NLE_VBI_FIELD_ONE_LABEL, "VBI Line F1:", CtlKind::Edit, IDC_NLE_VBI_FIELD_ONE_EDIT).nMaxChars = 2;
  c.Add(CtlKind::Label, IDC_NLE_VBI_ONE_RANGE_TEXT, "(7 - 22, 0 = Disabled)", kCtlSameRow);
  AddLabeled(c, IDC_NLE_VBI_FIELD_TWO_LABEL, "VBI Line F2:", CtlKind::Edit, IDC_NLE_VBI_FIELD_TWO_EDIT).nMaxChars = 3;
  c.Add(CtlKind::Label, IDC_NLE_VBI_TWO_RANGE_TEXT, "(320 - 335, 0 = Disabled)", kCtlSameRow);
  AddLabeled(c, IDC_NLE_FILLER_TYPE_LABEL, "Filler Type:", CtlKind::Combo, IDC_NLE_FILLER_TYPE_COMBO);
  AddLabeled(c, IDC_NLE_NATIONAL_OPTION_SUB_LABEL, "National Option Sub-Set:", CtlKind::Combo,
             IDC_NLE_NATIONAL_OPTION_SUB_COMBO);
  c.Add(CtlKind::Check, IDC_NLE_DOUBLE_HEIGHT_CHECK, "Double Height");
  c.Add(CtlKind::Button, IDC_NLE_TELETEXT_HELP_BUTTON, "Help");
  c.EndGroup();
}

// Moves values between the controls and the members, in the direction set by UpdateData. Each
// limit check follows its own transfer because it tests the member just filled. Combo selections
// and the background color are not exchanged here; the other methods read them from the control
// model or from m_color.
void CExportNlePage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_NLE_START_TIME_CODE_EDIT, m_strStart);
  DDV_MaxChars(dx, IDC_NLE_START_TIME_CODE_EDIT, m_strStart, 11);
  DDX_Text(dx, IDC_NLE_END_TIME_CODE_EDIT, m_strEnd);
  DDV_MaxChars(dx, IDC_NLE_END_TIME_CODE_EDIT, m_strEnd, 11);
  // The limits 0 to 484 and 14 to 39 repeat the ranges printed in the labels of BuildControls, so
  // the two places must change together.
  DDX_Text(dx, IDC_NLE_PRIMARY_ROW_EDIT, m_nPrimary);
  DDV_MinMaxInt(dx, IDC_NLE_PRIMARY_ROW_EDIT, m_nPrimary, 0, 484);
  DDX_Text(dx, IDC_NLE_SECONDARY_ROW_EDIT, m_nSecondary);
  DDV_MinMaxInt(dx, IDC_NLE_SECONDARY_ROW_EDIT, m_nSecondary, 0, 484);
  DDX_Text(dx, IDC_NLE_STARTING_COLUMN_EDIT, m_nColumn);
  DDV_MinMaxInt(dx, IDC_NLE_STARTING_COLUMN_EDIT, m_nColumn, 14, 39);
  DDX_Check(dx, IDC_NLE_SMALL_FILE_CHECK, m_bSmall);
  DDX_Check(dx, IDC_NLE_SECONDARY_ROW_CHECK, m_bSecondary);
  // The page and VBI lines stay text here and only their length is checked. Their numeric ranges
  // wait for OnWizardFinish, since they matter only to formats that read teletext options.
  DDX_Text(dx, IDC_NLE_TELETEXT_SUBTITLE_PAGE_EDIT, m_strPage);
  DDV_MaxChars(dx, IDC_NLE_TELETEXT_SUBTITLE_PAGE_EDIT, m_strPage, 3);
  DDX_Text(dx, IDC_NLE_VBI_FIELD_ONE_EDIT, m_strVbi1);
  DDV_MaxChars(dx, IDC_NLE_VBI_FIELD_ONE_EDIT, m_strVbi1, 2);
  DDX_Text(dx, IDC_NLE_VBI_FIELD_TWO_EDIT, m_strVbi2);
  DDV_MaxChars(dx, IDC_NLE_VBI_FIELD_TWO_EDIT, m_strVbi2, 3);
  DDX_Check(dx, IDC_NLE_DOUBLE_HEIGHT_CHECK, m_bDoubleHeight);
}

// Loads the rows, column and flags that belong to an NLE type into the members, leaving it to the
// caller to show them with UpdateData(false). Type 0 is the custom set held in m_custom; other
// types come from the NLE type table.
void CExportNlePage::TakeType(int nType, bool bRunCustom) {
  m_nType = nType;
  if (nType == 0) {
    if (bRunCustom && Host()) {
      CMyNleDlgRules dlg;
      // The order of m_custom is fixed: primary row, secondary row, start column, small file,
      // secondary row enable. The values array below and the two configuration arrays in
      // OnInitDialog use the same order.
      dlg.m_nPrimaryRow = m_custom[0];
      dlg.m_nSecondaryRow = m_custom[1];
      dlg.m_nStartColumn = m_custom[2];
      dlg.m_bSmallFile = m_custom[3];
      dlg.m_bSecondaryRowEnable = m_custom[4];
      if (Host()->RunMyNleDialog(dlg) == IDOK) {
        const int values[5] = {dlg.m_nPrimaryRow, dlg.m_nSecondaryRow, dlg.m_nStartColumn, dlg.m_bSmallFile,
                               dlg.m_bSecondaryRowEnable};
        // Accepting the dialog without a change skips both the copy and the write to the
        // configuration.
        if (!std::equal(values, values + 5, m_custom)) {
          std::copy(values, values + 5, m_custom);
          // The custom set reaches the settings at once.
          if (CConfiguration* cfg = Env().pConfig) {
            // AVI and QuickTime keep separate custom sets, so editing one leaves the other as it
            // was. OnInitDialog makes the same choice when it loads m_custom.
            if (IsAvi()) {
              cfg->m_MyNleAviPrimaryRow = values[0], cfg->m_MyNleAviSecondaryRow = values[1];
              cfg->m_MyNleAviStartColumn = values[2], cfg->m_MyNleAviSmallFile = values[3];
              cfg->m_MyNleAviSecondaryRowEnable = values[4];
            } else {
              cfg->m_MyNleQtPrimaryRow = values[0], cfg->m_MyNleQtSecondaryRow = values[1];
              cfg->m_MyNleQtStartColumn = values[2], cfg->m_MyNleQtSmallFile = values[3];
              cfg->m_MyNleQtSecondaryRowEnable = values[4];
            }
          }
        }
      }
    }
    // Runs after OK, after Cancel and when no dialog was opened. Cancelling therefore still
    // selects the custom type, with the values m_custom held before.
    m_nPrimary = m_custom[0];
    m_nSecondary = m_custom[1];
    m_nColumn = m_custom[2];
    m_bSecondary = m_custom[4];
    // A subtitle encode keeps the small-file flag already on the page instead of taking the custom
    // one.
    if (!IsSubtitleEncode()) m_bSmall = m_custom[3];
    return;
  }
  const NleTypeRow* row = FindNleType(nType);
  // m_nType has already been changed at this point, so SavePage stores the unknown number together
  // with the rows that were kept.
  if (!row) return;  // an unknown type keeps the row values
  m_nPrimary = row->nPrimary;
  m_nSecondary = row->nSecondary;
  m_nColumn = row->nStartColumn;
  m_bSecondary = row->nSecondaryOn;
  // The table holds one small-file default for AVI and another for QuickTime. AVI is tested first,
  // so the subtitle exception below applies only to formats that are not AVI.
  if (IsAvi())
    m_bSmall = row->nSmallAvi;
  else if (!IsSubtitleEncode())
    m_bSmall = row->nSmallQuickTime;
}

// Fills the page from the stored options in a fixed order: members first, then the configured
// custom set, then the NLE type, which may replace the rows just loaded, and finally the controls
// and their enabling.
void CExportNlePage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const int mode = DocMode();
  std::string first, last;
  RowSpan(Env().doc, -1, first, last);
  m_ctl.SetText(IDC_NLE_FIRST_TIME_CODE_TEXT, first);
  m_ctl.SetText(IDC_NLE_LAST_TIME_CODE_TEXT, last);
  std::string end = Env().doc.strVideoEndTimeCode;
  // Without a video end the range runs 150 frames past the last row, which is five seconds at 30
  // frames a second: a last start of 00:00:10:00 gives 00:00:15:00. With no rows at all the count
  // starts from zero.
  if (end.empty()) end = (CTimecode(last.empty() ? "00:00:00:00" : last, mode) + 150).GetText();
  // The start opens at zero each time; the stored offset is not read back. Both ends pass through
  // CanonicalTimeCode in the document's mode, as text typed later does on leaving the box.
  m_strStart = CanonicalTimeCode("00:00:00:00", mode);
  m_strEnd = CanonicalTimeCode(end, mode);
  m_nPrimary = o.NlePrimaryRow;
  m_nSecondary = o.NleSecondaryRow;
  m_nColumn = o.NleStartColumn;
  m_bSmall = IsAvi() ? o.NleSmallAvi : o.NleSmallQuickTime;
  m_bSecondary = o.NleSecondaryRowEnable;
  m_nType = o.CurrentNleType;
  m_ctl.SetText(IDC_NLE_OPTIONS_GROUP, f.pszPageTitle ? f.pszPageTitle
                                       : IsAvi()      ? "Export NLE 720x486 AVI File Options"
                                                      : "Export NLE 720x486 QuickTime File Options");
  // Has to come before the TakeType call below, which copies m_custom into the page when the
  // stored type is 0. Without a configuration m_custom keeps the values it already had.
  if (const CConfiguration* cfg = Env().pConfig) {
    const int avi[5] = {cfg->m_MyNleAviPrimaryRow, cfg->m_MyNleAviSecondaryRow, cfg->m_MyNleAviStartColumn,
                        cfg->m_MyNleAviSmallFile, cfg->m_MyNleAviSecondaryRowEnable};
    const int qt[5] = {cfg->m_MyNleQtPrimaryRow, cfg->m_MyNleQtSecondaryRow, cfg->m_MyNleQtStartColumn,
                       cfg->m_MyNleQtSmallFile, cfg->m_MyNleQtSecondaryRowEnable};
    std::copy(IsAvi() ? avi : qt, (IsAvi() ? avi : qt) + 5, m_custom);
  }
  // A format with a fixed background shows color 0 and ignores the stored color. SavePage skips
  // the color for the same formats, so the user's choice survives for the others.
  m_color = f.HasUi(FormatUi_NleFixedBackground) ? 0 : static_cast<uint32_t>(o.NleBackgroundColorAvi);
  m_ctl.SetColor(IDC_NLE_BACKGROUND_COLOR, m_color);
  // The NLE types; the stored type sets the rows (the custom type opens its dialog at once).
  m_ctl.ResetContent(IDC_NLE_NLE_TYPE_COMBO);
  // The type number goes in as item data, because sorting separates the position in the list from
  // the number.
  for (const NleTypeRow& r : NleTypeTable()) m_ctl.AddString(IDC_NLE_NLE_TYPE_COMBO, r.pszName, r.nId);
  const int sel = m_ctl.FindItemData(IDC_NLE_NLE_TYPE_COMBO, m_nType);
  // When the stored type is not in the list, the first entry is shown but TakeType is not called.
  // The stored type and rows then stay in the members until the user picks an entry.
  m_ctl.SetCurSel(IDC_NLE_NLE_TYPE_COMBO, sel < 0 ? 0 : sel);
  if (sel >= 0) TakeType(m_nType, true);
  if (f.HasUi(FormatUi_PageFrameRate)) {
    m_ctl.ResetContent(IDC_NLE_HD_FRAME_RATE_COMBO);
    // The position in this list is the value SavePage stores as the HD frame rate, so all eight
    // texts must stay in index order.
    for (int i = 0; i < 8; ++i) m_ctl.AddString(IDC_NLE_HD_FRAME_RATE_COMBO, kFrameRateTexts[i], i);
    // The page opens on the second rate whatever was saved before.
    m_ctl.SetCurSel(IDC_NLE_HD_FRAME_RATE_COMBO, 1);
  }
  FillFillerAndNational(m_ctl, IDC_NLE_FILLER_TYPE_COMBO, IDC_NLE_NATIONAL_OPTION_SUB_COMBO);
  m_strPage = std::to_string(o.TeletextPage);
  m_strVbi1 = std::to_string(o.TeletextVbiLineF1);
  m_strVbi2 = std::to_string(o.TeletextVbiLineF2);
  m_bDoubleHeight = o.TeletextDoubleHeight;
  // A stored filler type outside 0 to 2 has no entry in the list, so the first one is shown
  // instead.
  m_ctl.SetCurSel(IDC_NLE_FILLER_TYPE_COMBO,
                  o.TeletextFillerType >= 0 && o.TeletextFillerType <= 2 ? o.TeletextFillerType : 0);
  // Turns the stored value into a list position: 5 becomes position 1 and every other value falls
  // back to English at position 0.
  m_ctl.SetCurSel(IDC_NLE_NATIONAL_OPTION_SUB_COMBO, o.TeletextNationalOption == 5 ? 1 : 0);
  UpdateData(false);
  UpdateEnabling();
}

// Sets which controls are live, purely from the format's facts. Apart from the frame rate and
// teletext groups, which are switched on or off as a whole, it only ever disables, so a control
// turned off by one block is not turned back on by a later one.
void CExportNlePage::UpdateEnabling() {
  const FormatDescriptor& f = FormatFacts(FormatId());
  const bool bTeletext = f.Reads(FormatReads_Teletext);
  // The row and column boxes are read-only displays for every format. Their values come from the
  // chosen NLE type, and the custom dialog is where the user edits them.
  m_ctl.EnableAll(
      {IDC_NLE_PRIMARY_ROW_EDIT, IDC_NLE_SECONDARY_ROW_EDIT, IDC_NLE_STARTING_COLUMN_EDIT, IDC_NLE_SECONDARY_ROW_CHECK},
      false);
  if (IsSubtitleEncode()) m_ctl.EnableAll({IDC_NLE_SECONDARY_ROW_CHECK, IDC_NLE_NLE_TYPE_COMBO}, false);
  if (f.HasUi(FormatUi_NleFixedBackground))
    m_ctl.EnableAll({IDC_NLE_BACKGROUND_COLOR_LABEL, IDC_NLE_BACKGROUND_COLOR, IDC_NLE_COLOR_HINT_TEXT}, false);
  if (f.HasUi(FormatUi_NleNoRows))
    m_ctl.EnableAll({IDC_NLE_NLE_TYPE_LABEL, IDC_NLE_NLE_TYPE_COMBO, IDC_NLE_PRIMARY_ROW_LABEL,
                     IDC_NLE_SECONDARY_ROW_CHECK, IDC_NLE_STARTING_COLUMN_LABEL, IDC_NLE_SMALL_FILE_CHECK},
                    false);
  // These formats take neither a time range nor a background color from the page, so both groups
  // go grey along with the small-file and secondary-row checks.
  if (f.HasUi(FormatUi_NleIntoVideo))
    m_ctl.EnableAll(
        {IDC_NLE_START_TIME_CODE_LABEL, IDC_NLE_START_TIME_CODE_EDIT, IDC_NLE_START_FORMAT_TEXT,
         IDC_NLE_END_TIME_CODE_LABEL, IDC_NLE_END_TIME_CODE_EDIT, IDC_NLE_END_FORMAT_TEXT, IDC_NLE_SECONDARY_ROW_CHECK,
         IDC_NLE_SMALL_FILE_CHECK, IDC_NLE_BACKGROUND_COLOR_LABEL, IDC_NLE_BACKGROUND_COLOR, IDC_NLE_COLOR_HINT_TEXT},
        false);
  // This call can enable as well as disable, which is why it has to stand before the teletext
  // block: that block turns the frame rate off again.
  m_ctl.EnableAll({IDC_NLE_HD_FRAME_RATE_LABEL, IDC_NLE_HD_FRAME_RATE_COMBO}, f.HasUi(FormatUi_PageFrameRate));
  m_ctl.EnableAll({IDC_NLE_TELETEXT_GROUP, IDC_NLE_TELETEXT_SUBTITLE_PAGE_LABEL, IDC_NLE_TELETEXT_SUBTITLE_PAGE_EDIT,
                   IDC_NLE_PAGE_RANGE_TEXT, IDC_NLE_VBI_FIELD_ONE_LABEL, IDC_NLE_VBI_FIELD_ONE_EDIT,
                   IDC_NLE_VBI_ONE_RANGE_TEXT, IDC_NLE_VBI_FIELD_TWO_LABEL, IDC_NLE_VBI_TWO_RANGE_TEXT,
                   IDC_NLE_VBI_FIELD_TWO_EDIT, IDC_NLE_FILLER_TYPE_LABEL, IDC_NLE_FILLER_TYPE_COMBO,
                   IDC_NLE_NATIONAL_OPTION_SUB_LABEL, IDC_NLE_NATIONAL_OPTION_SUB_COMBO, IDC_NLE_DOUBLE_HEIGHT_CHECK},
                  bTeletext);
  // A teletext format uses none of the caption-row settings. Standing last lets this block
  // override what was enabled above it.
  if (bTeletext)
    m_ctl.EnableAll({IDC_NLE_NLE_TYPE_LABEL, IDC_NLE_NLE_TYPE_COMBO, IDC_NLE_PRIMARY_ROW_LABEL,
                     IDC_NLE_PRIMARY_ROW_EDIT, IDC_NLE_SECONDARY_ROW_CHECK, IDC_NLE_SECONDARY_ROW_EDIT,
                     IDC_NLE_STARTING_COLUMN_LABEL, IDC_NLE_STARTING_COLUMN_EDIT, IDC_NLE_SMALL_FILE_CHECK,
                     IDC_NLE_HD_FRAME_RATE_LABEL, IDC_NLE_HD_FRAME_RATE_COMBO, IDC_NLE_BACKGROUND_COLOR_LABEL,
                     IDC_NLE_BACKGROUND_COLOR, IDC_NLE_COLOR_HINT_TEXT},
                    false);
}

void CExportNlePage::OnCommand(int nId, CtlEvent ev) {
  // Closing the list counts like a change of selection, so closing it on the custom type again
  // reaches TakeType and its dialog.
  if (nId == IDC_NLE_NLE_TYPE_COMBO && (ev == CtlEvent::CloseUp || ev == CtlEvent::SelChange)) {
    // Pulls the typed text into the members first. Without this, the UpdateData(false) below would
    // write old member values over time codes or teletext numbers the user has just entered.
    UpdateData(true);
    const int sel = m_ctl.GetCurSel(IDC_NLE_NLE_TYPE_COMBO);
    if (sel >= 0) TakeType(m_ctl.GetItemData(IDC_NLE_NLE_TYPE_COMBO, sel), true);
    UpdateData(false);
    UpdateEnabling();
  } else if (nId == IDC_NLE_SECONDARY_ROW_CHECK && ev == CtlEvent::Clicked) {
    UpdateData(true);
    UpdateEnabling();
  } else if (nId == IDC_NLE_BACKGROUND_COLOR && ev == CtlEvent::Clicked && Host()) {
    // The chooser works on a copy, so cancelling leaves both m_color and the color shown as they
    // were.
    uint32_t c = m_color;
    if (Host()->ChooseColor(c)) {
      m_color = c;
      m_ctl.SetColor(IDC_NLE_BACKGROUND_COLOR, c);
    }
  } else if ((nId == IDC_NLE_START_TIME_CODE_EDIT || nId == IDC_NLE_END_TIME_CODE_EDIT) && ev == CtlEvent::KillFocus) {
    // Only the control is rewritten when the box loses focus. The member catches up at the next
    // UpdateData(true), for instance in SavePage.
    m_ctl.SetText(nId, CanonicalTimeCode(m_ctl.Text(nId), DocMode()));
  } else if ((nId == IDC_NLE_HELP_BUTTON || nId == IDC_NLE_TELETEXT_HELP_BUTTON) && ev == CtlEvent::Clicked) {
    OpenUserGuide(Env().pConfig ? Env().pConfig->GetProgramFolder() : std::string(), Host());
  }
}

// Pulls and checks the controls, then copies the members into the export options; a failed check
// returns false before any option is touched. The teletext page and VBI lines are left out on
// purpose, as they are stored by OnWizardFinish after their range checks.
bool CExportNlePage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  o.NleTimeCodeOffset = m_strStart;
  o.NleTimeCodeEnd = m_strEnd;
  o.NlePrimaryRow = m_nPrimary;
  o.NleSecondaryRow = m_nSecondary;
  o.NleStartColumn = m_nColumn;
  (IsAvi() ? o.NleSmallAvi : o.NleSmallQuickTime) = m_bSmall;
  o.NleSecondaryRowEnable = m_bSecondary;
  // The color 0 shown for a fixed background is not the user's choice, so the stored color is left
  // alone.
  if (!f.HasUi(FormatUi_NleFixedBackground)) o.NleBackgroundColorAvi = static_cast<int>(m_color);
  o.CurrentNleType = m_nType;
  // Formats without this setting have an unfilled list, so writing its selection would overwrite
  // the stored rate with a meaningless one.
  if (f.HasUi(FormatUi_PageFrameRate)) o.ExportHdFrameRate = m_ctl.GetCurSel(IDC_NLE_HD_FRAME_RATE_COMBO);
  if (f.Reads(FormatReads_Teletext)) {
    // No selection gives a negative position, which is stored as filler type 0.
    o.TeletextFillerType = std::max(0, m_ctl.GetCurSel(IDC_NLE_FILLER_TYPE_COMBO));
    // The reverse of the mapping in OnInitDialog: position 1 is stored as 5, anything else as 0.
    o.TeletextNationalOption = m_ctl.GetCurSel(IDC_NLE_NATIONAL_OPTION_SUB_COMBO) == 1 ? 5 : 0;
    o.TeletextDoubleHeight = m_bDoubleHeight;
  }
  return true;
}

// Saves first, because SavePage refreshes the text members parsed below. Formats that do not read
// teletext options are done at that point.
bool CExportNlePage::OnWizardFinish() {
  if (!SavePage(false)) return false;
  if (!FormatFacts(FormatId()).Reads(FormatReads_Teletext)) return true;
  const int page = ParseTeletextNumber(m_strPage, 3);
  const int f1 = ParseTeletextNumber(m_strVbi1, 2);
  const int f2 = ParseTeletextNumber(m_strVbi2, 3);
  // The comma expression shows the message and then yields false, which keeps the wizard from
  // finishing.
  if (page < 100 || page > 899) return Message(kPageError, ReportIcon::Error), false;
  if (const std::string e = VbiLineError(f1, f2); !e.empty()) return Message(e, ReportIcon::Error), false;
  // The three numbers are stored only after all of them have passed, so a refused finish cannot
  // leave a mix of new and old values. The options written by SavePage remain changed either way.
  m_pOptions->TeletextPage = page;
  m_pOptions->TeletextVbiLineF1 = f1;
  m_pOptions->TeletextVbiLineF2 = f2;
  return true;
}

// ---- KWV page ----

void CExportKwvPage::BuildControls() {
  // One layout serves several formats. OnInitDialog disables the AAF, range, teletext or
  // caption-limit controls that the chosen format does not use.
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_KWV_DATABASE_GROUP, "Database");
  AddLabeled(c, 0, "First Caption:", CtlKind::Label, IDC_KWV_FIRST_CAPTION_TEXT);
  AddLabeled(c, 0, "Last Caption:", CtlKind::Label, IDC_KWV_LAST_CAPTION_TEXT);
  AddLabeled(c, 0, "Time Code Mode:", CtlKind::Label, IDC_KWV_DATABASE_MODE_TEXT);
  c.EndGroup();
  c.BeginGroup(IDC_KWV_VIDEO_GROUP, "Video");
  AddLabeled(c, 0, "First Frame:", CtlKind::Label, IDC_KWV_FIRST_FRAME_TEXT);
  AddLabeled(c, 0, "Last Frame:", CtlKind::Label, IDC_KWV_LAST_FRAME_TEXT);
  AddLabeled(c, 0, "Duration:", CtlKind::Label, IDC_KWV_DURATION_TEXT);
  AddLabeled(c, 0, "Frame Rate:", CtlKind::Label, IDC_KWV_FRAME_RATE_TEXT);
  AddLabeled(c, 0, "Time Code Mode:", CtlKind::Label, IDC_KWV_VIDEO_MODE_TEXT);
  c.EndGroup();
  c.BeginGroup(IDC_KWV_RANGE_GROUP, "KWV / AAF Range");
  AddLabeled(c, IDC_KWV_START_TIME_CODE_LABEL, "Start Time Code:", CtlKind::Edit, IDC_KWV_START_TIME_CODE_EDIT)
      .nMaxChars = 11;
  c.Add(CtlKind::Label, IDC_KWV_START_FORMAT_TEXT, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, IDC_KWV_END_TIME_CODE_LABEL, "End Time Code:", CtlKind::Edit, IDC_KWV_END_TIME_CODE_EDIT).nMaxChars =
      11;
  c.Add(CtlKind::Label, IDC_KWV_END_FORMAT_TEXT, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, IDC_KWV_FRAME_RATE_LABEL, "Frame Rate:", CtlKind::Combo, IDC_KWV_FRAME_RATE_COMBO);
  AddLabeled(c, IDC_KWV_CAPTION_DATA_LOWEST_LABEL, "Caption Data Lowest Limit:", CtlKind::Edit,
             IDC_KWV_CAPTION_DATA_LOWEST_EDIT)
      .nMaxChars = 11;
  c.Add(CtlKind::Label, IDC_KWV_LOWEST_FORMAT_TEXT, "(hh:mm:ss:ff)", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_KWV_AAF_GROUP, "AAF");
  c.Add(CtlKind::Label, IDC_KWV_VIDEO_TYPE_TEXT, "Video Type:");
  c.Add(CtlKind::Radio, IDC_KWV_INTERLACED_RADIO, "Interlaced or Progressive Segmented Frame (1080i, 1080PsF)",
        kCtlIndent | kCtlWrap);
  c.Add(CtlKind::Radio, IDC_KWV_PROGRESSIVE_RADIO, "Progressive (720P, 1080P)", kCtlIndent);
  // The order sets the number exchanged as m_nAafMode: 0 for interlaced or segmented frame, 1 for
  // progressive. SavePage stores that number as the AAF mode.
  c.AddRadioGroup({IDC_KWV_INTERLACED_RADIO, IDC_KWV_PROGRESSIVE_RADIO});
  c.Add(CtlKind::Check, IDC_KWV_PRESERVE_MXF_CHECK,
        "Preserve intermediate MXF files generated during the AAF export operation", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(IDC_KWV_TELETEXT_GROUP, "Teletext OP-47", kCtlColumnBreak);
  AddLabeled(c, IDC_KWV_TELETEXT_SUBTITLE_PAGE_LABEL, "Teletext Subtitle Page:", CtlKind::Edit,
             IDC_KWV_TELETEXT_SUBTITLE_PAGE_EDIT)
      .nMaxChars = 3;
  c.Add(CtlKind::Label, IDC_KWV_PAGE_RANGE_TEXT, "(100 - 899, default = 888)", kCtlSameRow);
  // Unlike the other three line boxes this one offers no zero, since OnWizardFinish requires a
  // VANC line on F1.
  AddLabeled(c, IDC_KWV_VANC_FIELD_ONE_LABEL, "VANC Line F1:", CtlKind::Edit, IDC_KWV_VANC_FIELD_ONE_EDIT).nMaxChars =
      3;
  c.Add(CtlKind::Label, IDC_KWV_VANC_ONE_RANGE_TEXT, "(9 - 41, default = 12)", kCtlSameRow);
  AddLabeled(c, IDC_KWV_VANC_FIELD_TWO_LABEL, "VANC Line F2:", CtlKind::Edit, IDC_KWV_VANC_FIELD_TWO_EDIT).nMaxChars =
      3;
  c.Add(CtlKind::Label, IDC_KWV_VANC_TWO_RANGE_TEXT,
        "(571 - 583, 0 = Disabled, default = 575)\r\n(note 575 = field 2 line 12)", kCtlSameRow);
  AddLabeled(c, IDC_KWV_VBI_FIELD_ONE_LABEL, "VBI Line F1:", CtlKind::Edit, IDC_KWV_VBI_FIELD_ONE_EDIT).nMaxChars = 2;
  c.Add(CtlKind::Label, IDC_KWV_VBI_ONE_RANGE_TEXT, "(7 - 22, 0 = Disabled, default = 0)", kCtlSameRow);
  AddLabeled(c, IDC_KWV_VBI_FIELD_TWO_LABEL, "VBI Line F2:", CtlKind::Edit, IDC_KWV_VBI_FIELD_TWO_EDIT).nMaxChars = 3;
  c.Add(CtlKind::Label, IDC_KWV_VBI_TWO_RANGE_TEXT,
        "(320 - 335, 0 = Disabled, default = 335)\r\n(note 335 = field 2 line 22)", kCtlSameRow);
  AddLabeled(c, IDC_KWV_FILLER_TYPE_LABEL, "Filler Type:", CtlKind::Combo, IDC_KWV_FILLER_TYPE_COMBO);
  AddLabeled(c, IDC_KWV_NATIONAL_OPTION_SUB_LABEL, "National Option Sub-Set:", CtlKind::Combo,
             IDC_KWV_NATIONAL_OPTION_SUB_COMBO);
  c.Add(CtlKind::Check, IDC_KWV_DOUBLE_HEIGHT_CHECK, "Double Height");
  c.EndGroup();
}

// Only text lengths are checked here. The numeric limits of the teletext boxes are tested in
// OnWizardFinish, and the time codes are tidied by OnCommand when a box loses focus.
void CExportKwvPage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_KWV_START_TIME_CODE_EDIT, m_strStart);
  DDV_MaxChars(dx, IDC_KWV_START_TIME_CODE_EDIT, m_strStart, 11);
  DDX_Text(dx, IDC_KWV_END_TIME_CODE_EDIT, m_strEnd);
  DDV_MaxChars(dx, IDC_KWV_END_TIME_CODE_EDIT, m_strEnd, 11);
  DDX_Text(dx, IDC_KWV_CAPTION_DATA_LOWEST_EDIT, m_strLowest);
  DDV_MaxChars(dx, IDC_KWV_CAPTION_DATA_LOWEST_EDIT, m_strLowest, 11);
  DDX_RadioGroup(dx, m_ctl, IDC_KWV_INTERLACED_RADIO, m_nAafMode);
  DDX_Check(dx, IDC_KWV_PRESERVE_MXF_CHECK, m_bPreserve);
  DDX_Text(dx, IDC_KWV_TELETEXT_SUBTITLE_PAGE_EDIT, m_strPage);
  DDV_MaxChars(dx, IDC_KWV_TELETEXT_SUBTITLE_PAGE_EDIT, m_strPage, 3);
  DDX_Text(dx, IDC_KWV_VANC_FIELD_ONE_EDIT, m_strVanc1);
  DDV_MaxChars(dx, IDC_KWV_VANC_FIELD_ONE_EDIT, m_strVanc1, 3);
  DDX_Text(dx, IDC_KWV_VANC_FIELD_TWO_EDIT, m_strVanc2);
  DDV_MaxChars(dx, IDC_KWV_VANC_FIELD_TWO_EDIT, m_strVanc2, 3);
  DDX_Text(dx, IDC_KWV_VBI_FIELD_ONE_EDIT, m_strVbi1);
  DDV_MaxChars(dx, IDC_KWV_VBI_FIELD_ONE_EDIT, m_strVbi1, 2);
  DDX_Text(dx, IDC_KWV_VBI_FIELD_TWO_EDIT, m_strVbi2);
  DDV_MaxChars(dx, IDC_KWV_VBI_FIELD_TWO_EDIT, m_strVbi2, 3);
  DDX_Check(dx, IDC_KWV_DOUBLE_HEIGHT_CHECK, m_bDoubleHeight);
}

// Fills the page from the document and the options, then settles the enabling once, since it
// depends on the format alone and nothing on this page changes it later.
void CExportKwvPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WizardDocFacts& d = Env().doc;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const int mode = DocMode();
  // The database over all six programs: the earliest first and the latest last caption.
  std::string first, last;
  // Inside the loop f and l are the span of one program, and f hides the format descriptor of the
  // same name outside.
  for (int p = 0; p < 6; ++p) {
    std::string f, l;
    RowSpan(d, p, f, l);
    // Compared as time codes in the document's mode, with an empty result taking the first value
    // found. If one program spans 00:01:00:00 to 00:10:00:00 and another 00:00:30:00 to
    // 00:05:00:00, the page shows 00:00:30:00 and 00:10:00:00.
    if (!f.empty() && (first.empty() || CTimecode(f, mode) < CTimecode(first, mode))) first = f;
    if (!l.empty() && (last.empty() || CTimecode(l, mode) > CTimecode(last, mode))) last = l;
  }
  m_ctl.SetText(IDC_KWV_FIRST_CAPTION_TEXT, first);
  m_ctl.SetText(IDC_KWV_LAST_CAPTION_TEXT, last);
  m_ctl.SetText(IDC_KWV_DATABASE_MODE_TEXT, TimeCodeModeText(mode));
  if (d.HasVideo()) {
    // Video without a known start is treated as starting at zero, which affects both the duration
    // and the proposed export range.
    const std::string vfirst = d.bHasVideoStart ? d.strVideoStartTimeCode : "00:00:00:00";
    m_ctl.SetText(IDC_KWV_FIRST_FRAME_TEXT, vfirst);
    m_ctl.SetText(IDC_KWV_LAST_FRAME_TEXT, d.strVideoEndTimeCode);
    // Last frame less first frame, worked out in the video's own time code mode, which can differ
    // from the document's.
    m_ctl.SetText(
        IDC_KWV_DURATION_TEXT,
        (CTimecode(d.strVideoEndTimeCode, d.nVideoTimeCodeMode) - CTimecode(vfirst, d.nVideoTimeCodeMode)).GetText());
    // The range test guards the index into the eight frame rate texts; an unknown rate is shown as
    // 29.97.
    m_ctl.SetText(IDC_KWV_FRAME_RATE_TEXT,
                  d.nVideoFrameRate >= 0 && d.nVideoFrameRate <= 7 ? kFrameRateTexts[d.nVideoFrameRate] : "29.97 fps");
    m_ctl.SetText(IDC_KWV_VIDEO_MODE_TEXT, TimeCodeModeText(d.nVideoTimeCodeMode));
    // With video loaded, its extent is proposed as the export range and the captions play no part
    // in it.
    m_strStart = vfirst;
    m_strEnd = d.strVideoEndTimeCode;
  } else {
    m_strStart = first.empty() ? "00:00:00:00" : first;
    // Each pad is five seconds in its mode: 125 frames at 25, 120 at 24 and 150 at 30. It leaves
    // the last caption time on screen, as only its start is known here.
    const int pad = mode == TC_MODE_PAL ? 125 : mode == TC_MODE_FILM ? 120 : 150;
    m_strEnd = (CTimecode(last.empty() ? "00:00:00:00" : last, mode) + pad).GetText();
  }
  FillFrameRateList(m_ctl, IDC_KWV_FRAME_RATE_COMBO, d);
  // Any non-zero stored mode selects the progressive button, so the index stays within the two
  // radio buttons.
  m_nAafMode = o.AafMode ? 1 : 0;
  m_bPreserve = o.AafPreserveTempMxfFile;
  m_strPage = std::to_string(o.TeletextPage);
  m_strVanc1 = std::to_string(o.TeletextVancLineF1);
  m_strVanc2 = std::to_string(o.TeletextVancLineF2);
  m_strVbi1 = std::to_string(o.TeletextVbiLineF1);
  m_strVbi2 = std::to_string(o.TeletextVbiLineF2);
  m_bDoubleHeight = o.TeletextDoubleHeight;
  FillFillerAndNational(m_ctl, IDC_KWV_FILLER_TYPE_COMBO, IDC_KWV_NATIONAL_OPTION_SUB_COMBO);
  m_ctl.SetCurSel(IDC_KWV_FILLER_TYPE_COMBO,
                  o.TeletextFillerType >= 0 && o.TeletextFillerType <= 2 ? o.TeletextFillerType : 0);
  m_ctl.SetCurSel(IDC_KWV_NATIONAL_OPTION_SUB_COMBO, o.TeletextNationalOption == 5 ? 1 : 0);
  // Other formats leave the member as it was, and SavePage skips it for them under the same test.
  if (f.HasUi(FormatUi_CaptionLimit)) m_strLowest = o.CaptionDataLowestLimit;
  if (!f.HasUi(FormatUi_AafOptions))
    m_ctl.EnableAll({IDC_KWV_AAF_GROUP, IDC_KWV_VIDEO_TYPE_TEXT, IDC_KWV_INTERLACED_RADIO, IDC_KWV_PROGRESSIVE_RADIO,
                     IDC_KWV_PRESERVE_MXF_CHECK},
                    false);
  if (f.HasUi(FormatUi_NoExportRange)) {
    m_ctl.EnableAll({IDC_KWV_RANGE_GROUP, IDC_KWV_START_TIME_CODE_LABEL, IDC_KWV_START_TIME_CODE_EDIT,
                     IDC_KWV_START_FORMAT_TEXT, IDC_KWV_END_TIME_CODE_LABEL, IDC_KWV_END_TIME_CODE_EDIT,
                     IDC_KWV_END_FORMAT_TEXT, IDC_KWV_FRAME_RATE_LABEL, IDC_KWV_FRAME_RATE_COMBO},
                    false);
    // Clearing the members as well as disabling the boxes makes SavePage store an empty range,
    // rather than the video or caption span worked out above.
    m_strStart.clear();
    m_strEnd.clear();
  }
  if (!f.Reads(FormatReads_Teletext))
    m_ctl.EnableAll(
        {IDC_KWV_TELETEXT_GROUP,      IDC_KWV_TELETEXT_SUBTITLE_PAGE_LABEL, IDC_KWV_TELETEXT_SUBTITLE_PAGE_EDIT,
         IDC_KWV_PAGE_RANGE_TEXT,     IDC_KWV_VANC_FIELD_ONE_LABEL,         IDC_KWV_VANC_FIELD_ONE_EDIT,
         IDC_KWV_VANC_ONE_RANGE_TEXT, IDC_KWV_VANC_FIELD_TWO_LABEL,         IDC_KWV_VANC_FIELD_TWO_EDIT,
         IDC_KWV_VANC_TWO_RANGE_TEXT, IDC_KWV_DOUBLE_HEIGHT_CHECK,          IDC_KWV_VBI_FIELD_ONE_LABEL,
         IDC_KWV_VBI_FIELD_ONE_EDIT,  IDC_KWV_VBI_ONE_RANGE_TEXT,           IDC_KWV_VBI_FIELD_TWO_LABEL,
         IDC_KWV_VBI_FIELD_TWO_EDIT,  IDC_KWV_VBI_TWO_RANGE_TEXT,           IDC_KWV_FILLER_TYPE_LABEL,
         IDC_KWV_FILLER_TYPE_COMBO,   IDC_KWV_NATIONAL_OPTION_SUB_LABEL,    IDC_KWV_NATIONAL_OPTION_SUB_COMBO},
        false);
  if (!f.HasUi(FormatUi_CaptionLimit))
    m_ctl.EnableAll({IDC_KWV_CAPTION_DATA_LOWEST_LABEL, IDC_KWV_CAPTION_DATA_LOWEST_EDIT, IDC_KWV_LOWEST_FORMAT_TEXT},
                    false);
  // Has to come after the range has been cleared, or the disabled boxes would still show the old
  // time codes.
  UpdateData(false);
}

void CExportKwvPage::OnCommand(int nId, CtlEvent ev) {
  // An empty box is left empty instead of being turned into a full time code, so a blank limit or
  // range end stays blank when saved.
  if ((nId == IDC_KWV_START_TIME_CODE_EDIT || nId == IDC_KWV_END_TIME_CODE_EDIT ||
       nId == IDC_KWV_CAPTION_DATA_LOWEST_EDIT) &&
      ev == CtlEvent::KillFocus && !m_ctl.Text(nId).empty())
    m_ctl.SetText(nId, CanonicalTimeCode(m_ctl.Text(nId), DocMode()));
}

// Writes the members to the options once the exchange succeeds. Double height, filler and national
// option are stored for every format here, while the page and line numbers wait for
// OnWizardFinish.
bool CExportKwvPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  o.ExportRangeStart = m_strStart;
  o.ExportRangeEnd = m_strEnd;
  // The stored frame rate is the position in the list that FillFrameRateList built, not a rate in
  // frames per second.
  o.ExportFrameRate = m_ctl.GetCurSel(IDC_KWV_FRAME_RATE_COMBO);
  o.AafMode = m_nAafMode == 1 ? 1 : 0;
  o.AafPreserveTempMxfFile = m_bPreserve;
  o.TeletextDoubleHeight = m_bDoubleHeight;
  // The box is disabled for other formats, so the limit already stored is kept for the formats
  // that do use it.
  if (FormatFacts(FormatId()).HasUi(FormatUi_CaptionLimit)) o.CaptionDataLowestLimit = m_strLowest;
  o.TeletextFillerType = std::max(0, m_ctl.GetCurSel(IDC_KWV_FILLER_TYPE_COMBO));
  o.TeletextNationalOption = m_ctl.GetCurSel(IDC_KWV_NATIONAL_OPTION_SUB_COMBO) == 1 ? 5 : 0;
  return true;
}

bool CExportKwvPage::OnWizardFinish() {
  // Refreshes the text members before they are parsed, and stops if the exchange fails. The rest
  // applies only to formats that read teletext options.
  if (!SavePage(false)) return false;
  if (!FormatFacts(FormatId()).Reads(FormatReads_Teletext)) return true;
  const int page = ParseTeletextNumber(m_strPage, 3);
  const int vanc1 = ParseTeletextNumber(m_strVanc1, 3), vanc2 = ParseTeletextNumber(m_strVanc2, 3);
  const int vbi1 = ParseTeletextNumber(m_strVbi1, 2), vbi2 = ParseTeletextNumber(m_strVbi2, 3);
  if (page < 100 || page > 899) return Message(kPageError, ReportIcon::Error), false;
  // F1 has no way to be disabled, so zero is refused along with everything else outside 9 to 41.
  if (vanc1 < 9 || vanc1 > 41)
    return Message("Error! Invalid VANC Line F1.\nThe valid range is 9 to 41.", ReportIcon::Error), false;
  // Zero is let through as "disabled"; otherwise 575 passes and 570 is refused.
  if (vanc2 != 0 && (vanc2 < 571 || vanc2 > 583))
    return Message("Error! Invalid VANC Line F2.\nThe valid range is 571 to 583,\nor zero to disable.\n",
                   ReportIcon::Error),
           false;
  // The VBI rule stands apart from the VANC lines: with both VBI lines at zero the finish is
  // refused even when the VANC lines are valid.
  if (const std::string e = VbiLineError(vbi1, vbi2); !e.empty()) return Message(e, ReportIcon::Error), false;
  // Reached only when all five numbers are good, so they are stored together or not at all.
  ExportOptions& o = *m_pOptions;
  o.TeletextPage = page;
  o.TeletextVancLineF1 = vanc1;
  o.TeletextVancLineF2 = vanc2;
  o.TeletextVbiLineF1 = vbi1;
  o.TeletextVbiLineF2 = vbi2;
  return true;
}

// ---- SMPTE-TT page ----

void CExportSmpteTtPage::BuildControls() {
  // The layout covers the whole timed-text family. OnInitDialog narrows it to the format, and the
  // raw 608 check box then governs the time code boxes below it.
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_SMPTE_DATABASE_GROUP, "Database");
  AddLabeled(c, 0, "First Caption:", CtlKind::Label, IDC_SMPTE_FIRST_CAPTION_TEXT);
  AddLabeled(c, 0, "Last Caption:", CtlKind::Label, IDC_SMPTE_LAST_CAPTION_TEXT);
  AddLabeled(c, 0, "Time Code Mode:", CtlKind::Label, IDC_SMPTE_DATABASE_MODE_TEXT);
  c.EndGroup();
  c.BeginGroup(IDC_SMPTE_VIDEO_GROUP, "Video");
  AddLabeled(c, 0, "First Frame:", CtlKind::Label, IDC_SMPTE_FIRST_FRAME_TEXT);
  AddLabeled(c, 0, "Last Frame:", CtlKind::Label, IDC_SMPTE_LAST_FRAME_TEXT);
  AddLabeled(c, 0, "Duration:", CtlKind::Label, IDC_SMPTE_DURATION_TEXT);
  AddLabeled(c, 0, "Frame Rate:", CtlKind::Label, IDC_SMPTE_FRAME_RATE_TEXT);
  AddLabeled(c, 0, "Time Code Mode:", CtlKind::Label, IDC_SMPTE_VIDEO_MODE_TEXT);
  c.EndGroup();
  c.BeginGroup(IDC_SMPTE_RAW_GROUP, "Raw 608 Data");
  c.Add(CtlKind::Check, IDC_SMPTE_RAW_CHECK, "Include \"Tunneled\" raw 608 metadata");
  AddLabeled(c, IDC_SMPTE_START_TIME_CODE_LABEL, "Start Time Code:", CtlKind::Edit, IDC_SMPTE_START_TIME_CODE_EDIT)
      .nMaxChars = 11;
  c.Add(CtlKind::Label, IDC_SMPTE_START_FORMAT_TEXT, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, IDC_SMPTE_END_TIME_CODE_LABEL, "End Time Code:", CtlKind::Edit, IDC_SMPTE_END_TIME_CODE_EDIT)
      .nMaxChars = 11;
  c.Add(CtlKind::Label, IDC_SMPTE_END_FORMAT_TEXT, "(hh:mm:ss:ff)", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_SMPTE_DOCUMENT_GROUP, "Document", kCtlColumnBreak);
  AddLabeled(c, 0, "Frame Rate:", CtlKind::Combo, IDC_SMPTE_FRAME_RATE_COMBO);
  AddLabeled(c, IDC_SMPTE_TIME_CODE_FORMAT_LABEL, "Time Code Format:", CtlKind::Combo,
             IDC_SMPTE_TIME_CODE_FORMAT_COMBO);
  c.Add(CtlKind::Check, IDC_SMPTE_TITLE_CHECK, "Title:");
  c.Add(CtlKind::Edit, IDC_SMPTE_TITLE_EDIT, "", kCtlSameRow | kCtlStretch);
  AddLabeled(c, 0, "Font Size:", CtlKind::Edit, IDC_SMPTE_FONT_SIZE_EDIT);
  // The percentage shown is only a starting text; OnInitDialog changes it to 100% or blanks it for
  // some formats.
  c.Add(CtlKind::Label, IDC_SMPTE_FONT_SIZE_HINT_TEXT, "%  (default = 80%)", kCtlSameRow);
  c.Add(CtlKind::Check, IDC_SMPTE_WIDE_CHECK, "Adjust caption positioning for 16x9 video");
  AddLabeled(c, 0, "Language:", CtlKind::Edit, IDC_SMPTE_LANGUAGE_EDIT);
  c.EndGroup();
}

void CExportSmpteTtPage::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, IDC_SMPTE_RAW_CHECK, m_bRaw);
  DDX_Text(dx, IDC_SMPTE_START_TIME_CODE_EDIT, m_strStart);
  DDV_MaxChars(dx, IDC_SMPTE_START_TIME_CODE_EDIT, m_strStart, 11);
  DDX_Text(dx, IDC_SMPTE_END_TIME_CODE_EDIT, m_strEnd);
  DDV_MaxChars(dx, IDC_SMPTE_END_TIME_CODE_EDIT, m_strEnd, 11);
  DDX_Check(dx, IDC_SMPTE_TITLE_CHECK, m_bTitle);
  DDX_Text(dx, IDC_SMPTE_TITLE_EDIT, m_strTitle);
  DDX_Text(dx, IDC_SMPTE_FONT_SIZE_EDIT, m_nFontSize);
  // The limit applies only while the box can be edited. Otherwise an out-of-range size in a greyed
  // box would stop the user from leaving the page with no way to correct it.
  if (m_ctl.IsEnabled(IDC_SMPTE_FONT_SIZE_EDIT)) DDV_MinMaxInt(dx, IDC_SMPTE_FONT_SIZE_EDIT, m_nFontSize, 1, 200);
  DDX_Check(dx, IDC_SMPTE_WIDE_CHECK, m_b16x9);
  DDX_Text(dx, IDC_SMPTE_LANGUAGE_EDIT, m_strLanguage);
}

// Loads the document span, the options and the format's defaults, then shows them. The three-way
// choice on the format near the end decides the raw data flag, the font size and which of their
// controls are live.
void CExportSmpteTtPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WebCastOptions& w = *m_pWebCast;
  const WizardDocFacts& d = Env().doc;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const int mode = DocMode();
  std::string first, last;
  RowSpan(d, -1, first, last);
  m_ctl.SetText(IDC_SMPTE_FIRST_CAPTION_TEXT, first);
  m_ctl.SetText(IDC_SMPTE_LAST_CAPTION_TEXT, last);
  m_ctl.SetText(IDC_SMPTE_DATABASE_MODE_TEXT, TimeCodeModeText(mode));
  // Filled before the format branches below, because one of them selects an entry in this list and
  // would be lost if the list were built afterwards.
  FillFrameRateList(m_ctl, IDC_SMPTE_FRAME_RATE_COMBO, d);
  if (d.HasVideo()) {
    const std::string vfirst = d.bHasVideoStart ? d.strVideoStartTimeCode : "00:00:00:00";
    m_ctl.SetText(IDC_SMPTE_FIRST_FRAME_TEXT, vfirst);
    m_ctl.SetText(IDC_SMPTE_LAST_FRAME_TEXT, d.strVideoEndTimeCode);
    m_ctl.SetText(
        IDC_SMPTE_DURATION_TEXT,
        (CTimecode(d.strVideoEndTimeCode, d.nVideoTimeCodeMode) - CTimecode(vfirst, d.nVideoTimeCodeMode)).GetText());
    m_ctl.SetText(IDC_SMPTE_FRAME_RATE_TEXT,
                  d.nVideoFrameRate >= 0 && d.nVideoFrameRate <= 7 ? kFrameRateTexts[d.nVideoFrameRate] : "29.97 fps");
    m_ctl.SetText(IDC_SMPTE_VIDEO_MODE_TEXT, TimeCodeModeText(d.nVideoTimeCodeMode));
    m_strStart = vfirst;
    m_strEnd = d.strVideoEndTimeCode;
  } else {
    // Without video the range is the plain span of the caption starts, with no pad added, and both
    // ends are empty when no row has a time.
    m_strStart = first;
    m_strEnd = last;
  }
  m_bTitle = w.TitleEnable;
  m_strTitle = w.Title;
  // Emptied first, so a format without this choice shows a disabled list with nothing in it.
  m_ctl.ResetContent(IDC_SMPTE_TIME_CODE_FORMAT_COMBO);
  if (f.Reads(FormatReads_TimeCodeFormat)) {
    m_ctl.AddString(IDC_SMPTE_TIME_CODE_FORMAT_COMBO, "Frames");
    m_ctl.AddString(IDC_SMPTE_TIME_CODE_FORMAT_COMBO, "Milliseconds");
    // Two options hold this setting, one for the formats flagged as using the IMSC choice and one
    // for the rest. SavePage has to pick between them by the same test.
    const int v = f.HasUi(FormatUi_ImscTimeCodeFormat) ? o.TtmlTimeCodeFormat : o.SmpteTtTimeCodeFormat;
    // The positions are the stored values, 0 for frames and 1 for milliseconds; anything else
    // falls back to frames.
    m_ctl.SetCurSel(IDC_SMPTE_TIME_CODE_FORMAT_COMBO, v == 0 || v == 1 ? v : 0);
  } else {
    m_ctl.EnableAll({IDC_SMPTE_TIME_CODE_FORMAT_LABEL, IDC_SMPTE_TIME_CODE_FORMAT_COMBO}, false);
  }
  if (f.HasUi(FormatUi_NetflixTt)) {
    m_ctl.SetCurSel(IDC_SMPTE_FRAME_RATE_COMBO, 3);  // 24 fps
    m_bRaw = 0;
    m_ctl.EnableAll({IDC_SMPTE_RAW_GROUP, IDC_SMPTE_RAW_CHECK}, false);
    // A stored size of zero or less counts as not set and becomes 100 here, against 80 in the
    // other branches. This family also has its own option, so the two sizes do not disturb each
    // other.
    m_nFontSize = w.NetflixTtFontSize > 0 ? w.NetflixTtFontSize : 100;
    if (!f.HasUi(FormatUi_NoFontSize)) {
      m_ctl.SetText(IDC_SMPTE_FONT_SIZE_HINT_TEXT, "%  (default = 100%)");
    } else {
      // The hint is blanked rather than greyed, as the size does not apply to this format.
      m_ctl.SetText(IDC_SMPTE_FONT_SIZE_HINT_TEXT, "");
      m_ctl.EnableAll({IDC_SMPTE_FONT_SIZE_EDIT, IDC_SMPTE_WIDE_CHECK}, false);
    }
  } else if (!f.HasUi(FormatUi_BatchSmpteTtOptions)) {
    // Raw data is forced off and its box disabled, which also keeps the start and end boxes greyed
    // through UpdateRangeEnabling.
    m_bRaw = 0;
    m_ctl.EnableAll({IDC_SMPTE_RAW_GROUP, IDC_SMPTE_RAW_CHECK}, false);
    m_nFontSize = w.SmpteTtFontSize > 0 ? w.SmpteTtFontSize : 80;
    if (f.HasUi(FormatUi_NoFontSize))
      m_ctl.EnableAll({IDC_SMPTE_FONT_SIZE_EDIT, IDC_SMPTE_FONT_SIZE_HINT_TEXT, IDC_SMPTE_WIDE_CHECK}, false);
  } else {
    // Only in this branch does the stored raw setting reach the page, with its check box left
    // available.
    m_bRaw = w.SmpteTtEnableRaw;
    m_nFontSize = w.SmpteTtFontSize > 0 ? w.SmpteTtFontSize : 80;
  }
  m_b16x9 = 0;
  m_strLanguage = o.ExportXmlLanguage;
  // Must come before UpdateRangeEnabling, which reads the check box in the control model and not
  // m_bRaw.
  UpdateData(false);
  UpdateRangeEnabling();
}

void CExportSmpteTtPage::UpdateRangeEnabling() {
  // The time range limits only the raw 608 data, so it is live just while that box is ticked.
  // Reading the control directly lets a click take effect without a full exchange first.
  m_ctl.EnableAll({IDC_SMPTE_START_TIME_CODE_LABEL, IDC_SMPTE_START_TIME_CODE_EDIT, IDC_SMPTE_START_FORMAT_TEXT,
                   IDC_SMPTE_END_TIME_CODE_LABEL, IDC_SMPTE_END_TIME_CODE_EDIT, IDC_SMPTE_END_FORMAT_TEXT},
                  m_ctl.Check(IDC_SMPTE_RAW_CHECK) != 0);
}

void CExportSmpteTtPage::OnCommand(int nId, CtlEvent ev) {
  if (nId == IDC_SMPTE_RAW_CHECK && ev == CtlEvent::Clicked) UpdateRangeEnabling();
  // Empty boxes are skipped, so a range left blank by a document without captions stays blank.
  if ((nId == IDC_SMPTE_START_TIME_CODE_EDIT || nId == IDC_SMPTE_END_TIME_CODE_EDIT) && ev == CtlEvent::KillFocus &&
      !m_ctl.Text(nId).empty())
    m_ctl.SetText(nId, CanonicalTimeCode(m_ctl.Text(nId), DocMode()));
}

// Copies the page into both option sets after a successful exchange. There is no further check at
// finish on this page, so anything that must be refused has to fail in DoDataExchange.
bool CExportSmpteTtPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  WebCastOptions& w = *m_pWebCast;
  const FormatDescriptor& f = FormatFacts(FormatId());
  // Stored even when the raw box is off and the time code boxes are greyed.
  o.ExportRangeStart = m_strStart;
  o.ExportRangeEnd = m_strEnd;
  o.ExportFrameRate = m_ctl.GetCurSel(IDC_SMPTE_FRAME_RATE_COMBO);
  w.TitleEnable = m_bTitle;
  w.Title = m_strTitle;
  // Mirrors the font size choice in OnInitDialog. Formats in the first branch leave the raw flag
  // and the SMPTE-TT size as stored, so visiting one does not alter the settings of the others.
  if (f.HasUi(FormatUi_NetflixTt)) {
    w.NetflixTtFontSize = m_nFontSize;
  } else {
    w.SmpteTtEnableRaw = m_bRaw;
    w.SmpteTtFontSize = m_nFontSize;
  }
  o.SmpteTt16x9 = m_b16x9;
  const int tcf = m_ctl.GetCurSel(IDC_SMPTE_TIME_CODE_FORMAT_COMBO);
  // The conditional picks which option receives the value, matching the choice made on loading. A
  // missing selection is stored as 0, frames.
  if (f.Reads(FormatReads_TimeCodeFormat))
    (f.HasUi(FormatUi_ImscTimeCodeFormat) ? o.TtmlTimeCodeFormat : o.SmpteTtTimeCodeFormat) = tcf == 0 || tcf == 1 ? tcf : 0;
  o.ExportXmlLanguage = m_strLanguage;
  return true;
}

// ---- MPEG page ----

void CExportMpegPage::BuildControls() {
  // The indents show what depends on what: the ID tool needs the transport stream, and the
  // template needs the ID tool. UpdateEnabling enforces the same chain.
  CControlModel& c = m_ctl;
  c.Add(CtlKind::Check, IDC_MPEG_TRANSPORT_CHECK, "Encode a Transport Stream using Manzanita MP2TSMS Software",
        kCtlWrap);
  c.Add(CtlKind::Check, IDC_MPEG_ID_TOOL_CHECK,
        "Use Manzanita MPEG ID to automatically determine the ID's and generate a config file", kCtlWrap | kCtlIndent);
  c.BeginGroup(IDC_MPEG_IDS_GROUP, "Stream IDs and Config File");
  AddLabeled(c, IDC_MPEG_VIDEO_ID_LABEL, "Video ID:", CtlKind::Edit, IDC_MPEG_VIDEO_ID_EDIT);
  AddLabeled(c, IDC_MPEG_AUDIO_ID_LABEL, "Audio ID:", CtlKind::Edit, IDC_MPEG_AUDIO_ID_EDIT);
  AddLabeled(c, IDC_MPEG_CONFIG_FILE_LABEL, "Config File:", CtlKind::Edit, IDC_MPEG_CONFIG_FILE_EDIT, kCtlStretch);
  c.Add(CtlKind::Button, IDC_MPEG_CONFIG_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.Add(CtlKind::Label, IDC_MPEG_CONFIG_HINT_TEXT, "(used when the MPEG ID tool is not)", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(IDC_MPEG_TEMPLATE_GROUP, "Template");
  c.Add(CtlKind::Check, IDC_MPEG_TEMPLATE_CHECK, "Use a Template Manzanita Config File");
  c.Add(CtlKind::Edit, IDC_MPEG_TEMPLATE_EDIT, "", kCtlStretch | kCtlIndent);
  c.Add(CtlKind::Button, IDC_MPEG_TEMPLATE_BROWSE_BUTTON, "Browse", kCtlSameRow);
  c.EndGroup();
  c.Add(CtlKind::Check, IDC_MPEG_PRESERVE_CHECK, "Preserve all temporary files (for troubleshooting)");
  c.Add(CtlKind::Label, IDC_MPEG_TEMP_FOLDER_TEXT, "", kCtlWrap | kCtlStretch | kCtlIndent);
}

// Plain transfers without limits. SavePage checks the required texts, because which of them are
// required depends on the check boxes.
void CExportMpegPage::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, IDC_MPEG_TRANSPORT_CHECK, m_bUse);
  DDX_Check(dx, IDC_MPEG_ID_TOOL_CHECK, m_bMpegId);
  DDX_Text(dx, IDC_MPEG_VIDEO_ID_EDIT, m_strVideoId);
  DDX_Text(dx, IDC_MPEG_AUDIO_ID_EDIT, m_strAudioId);
  DDX_Text(dx, IDC_MPEG_CONFIG_FILE_EDIT, m_strConfig);
  DDX_Check(dx, IDC_MPEG_TEMPLATE_CHECK, m_bTemplate);
  DDX_Text(dx, IDC_MPEG_TEMPLATE_EDIT, m_strTemplate);
  DDX_Check(dx, IDC_MPEG_PRESERVE_CHECK, m_bPreserve);
}

void CExportMpegPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  m_bUse = o.UseManzanita;
  m_bMpegId = o.UseManzanitaMpegId;
  m_strVideoId = o.ManzanitaVideoID;
  m_strAudioId = o.ManzanitaAudioID;
  m_strConfig = o.ManzanitaConfigFile;
  m_bTemplate = o.UseManzanitaTemplate;
  m_strTemplate = o.ManzanitaTemplateConfigFile;
  // Keeping temporary files starts switched off on each visit, so the user has to ask for it every
  // time.
  m_bPreserve = 0;
  // Shown for information only, so the user can find the preserved files; nothing on this page
  // writes to the folder.
  const std::string temp = Env().pConfig ? Env().pConfig->GetTempFolder() : std::string("/tmp");
  m_ctl.SetText(IDC_MPEG_TEMP_FOLDER_TEXT, "Temp folder = " + temp);
  // The controls must hold the loaded check marks before UpdateEnabling runs, since it reads them
  // and not the members.
  UpdateData(false);
  UpdateEnabling();
}

// Applies the chain of dependencies from the three check boxes. With the transport stream and ID
// tool on but the template off, the preserve and template boxes are live while the manual IDs and
// the template path are grey.
void CExportMpegPage::UpdateEnabling() {
  const bool bUse = m_ctl.Check(IDC_MPEG_TRANSPORT_CHECK) != 0, bId = m_ctl.Check(IDC_MPEG_ID_TOOL_CHECK) != 0,
             bTemplate = m_ctl.Check(IDC_MPEG_TEMPLATE_CHECK) != 0;
  m_ctl.Enable(IDC_MPEG_ID_TOOL_CHECK, bUse);
  // Manual IDs and the config file are the alternative to the ID tool, so they are open only when
  // a transport stream is wanted without it.
  m_ctl.EnableAll({IDC_MPEG_VIDEO_ID_LABEL, IDC_MPEG_VIDEO_ID_EDIT, IDC_MPEG_AUDIO_ID_LABEL, IDC_MPEG_AUDIO_ID_EDIT,
                   IDC_MPEG_IDS_GROUP, IDC_MPEG_CONFIG_HINT_TEXT, IDC_MPEG_CONFIG_FILE_LABEL, IDC_MPEG_CONFIG_FILE_EDIT,
                   IDC_MPEG_CONFIG_BROWSE_BUTTON},
                  bUse && !bId);
  m_ctl.EnableAll({IDC_MPEG_PRESERVE_CHECK, IDC_MPEG_TEMP_FOLDER_TEXT}, bUse);
  m_ctl.Enable(IDC_MPEG_TEMPLATE_CHECK, bUse && bId);
  // All three boxes must be ticked; switching off an outer one greys the path but keeps its text.
  m_ctl.EnableAll({IDC_MPEG_TEMPLATE_EDIT, IDC_MPEG_TEMPLATE_BROWSE_BUTTON}, bUse && bId && bTemplate);
}

void CExportMpegPage::OnCommand(int nId, CtlEvent ev) {
  // Every action on this page is a click, so typing and focus changes end here.
  if (ev != CtlEvent::Clicked) return;
  if (nId == IDC_MPEG_TRANSPORT_CHECK || nId == IDC_MPEG_ID_TOOL_CHECK || nId == IDC_MPEG_TEMPLATE_CHECK) {
    UpdateData(true);
    UpdateEnabling();
  } else if (nId == IDC_MPEG_PRESERVE_CHECK) {
    UpdateData(true);
  } else if ((nId == IDC_MPEG_CONFIG_BROWSE_BUTTON || nId == IDC_MPEG_TEMPLATE_BROWSE_BUTTON) && Host()) {
    FileDialogRequest r;
    r.strFilter = JoinDialogFilter("Manzanita Config Files", "*.cfg");
    r.strFileName = "*.cfg";
    r.strTitle = nId == IDC_MPEG_CONFIG_BROWSE_BUTTON ? "Manzanita Config file" : "Manzanita Template Config file";
    std::string path;
    // Writes the path to the edit box that belongs to the button pressed; cancelling leaves that
    // box unchanged. The member picks the text up at the next exchange.
    if (Host()->BrowseFile(r, path))
      m_ctl.SetText(nId == IDC_MPEG_CONFIG_BROWSE_BUTTON ? IDC_MPEG_CONFIG_FILE_EDIT : IDC_MPEG_TEMPLATE_EDIT, path);
  }
}

// All checks come before the first write, so a refused page leaves the options as they were. The
// checks cover only boxes that are live for the current ticks, so an empty greyed box never blocks
// the user.
bool CExportMpegPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  if (m_bUse && !m_bMpegId) {
    if (m_strVideoId.empty())
      return Message("An invalid Video ID was entered.\n\nEnter a valid Video ID.", ReportIcon::Warning), false;
    if (m_strAudioId.empty())
      return Message("An invalid Audio ID was entered.\n\nEnter a valid Audio ID.", ReportIcon::Warning), false;
  }
  // The same three conditions that open the template path in UpdateEnabling also make it required.
  if (m_bUse && m_bMpegId && m_bTemplate && m_strTemplate.empty())
    return Message("An invalid Template Config File Name was entered.\n\nEnter a valid Template Config File Name.",
                   ReportIcon::Warning),
           false;
  ExportOptions& o = *m_pOptions;
  o.UseManzanita = m_bUse;
  o.ManzanitaVideoID = m_strVideoId;
  o.ManzanitaAudioID = m_strAudioId;
  o.ManzanitaConfigFile = m_strConfig;
  o.UseManzanitaMpegId = m_bMpegId;
  // The page offers a single audio ID, so a second one left in the options is dropped and cannot
  // reach the encode.
  o.ManzanitaAudioID2.clear();
  o.ManzanitaPreserveTempFiles = m_bPreserve;
  o.UseManzanitaTemplate = m_bTemplate;
  o.ManzanitaTemplateConfigFile = m_strTemplate;
  return true;
}

// ---- The user guide ----

std::function<bool(const std::string&)> g_userGuideLaunchHook;

// Finds the guide in the program folder and opens it, returning whether that worked. An empty
// folder gives a bare file name, which is looked up in the current directory.
bool OpenUserGuide(const std::string& strProgramFolder, IWizardHost* pHost) {
  std::string folder = strProgramFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path = folder + "Quillora-UserGuide.pdf";
  // Gives each failure one exit: a warning if there is a host to show it, and false in any case.
  auto fail = [&](const std::string& why) {
    if (pHost) pHost->MessageBox(why, "Quillora", ReportButtons::Ok, ReportIcon::Warning);
    return false;
  };
  // With an error code the file test does not throw. A path that cannot be examined is reported as
  // not found, the same as a missing file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("The user guide was not found:\n\n" + path);
  // The hook replaces the desktop launcher once the file is known to exist. Its answer is returned
  // as it is, without a message when it is false.
  if (g_userGuideLaunchHook) return g_userGuideLaunchHook(path);
  // The launcher returns the reason for a failure, and an empty string means success.
  if (const std::string why = OpenWithDesktopLauncher(path); !why.empty())
    return fail("The user guide could not be opened:\n\n" + path + "\n\n" + why);
  return true;
}
