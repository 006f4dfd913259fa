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
#include "formats/ui/WizardDialogs.h"
#include "formats/ui/WizardShared.h"
#include "ui/core/Resources.h"
#include "ui/qt/DesktopOpen.h"

namespace {

// The first and last start time codes of a program's rows (empty when no row has one).
void RowSpan(const WizardDocFacts& d, int nProgram, std::string& strFirst, std::string& strLast) {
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

void FillFillerAndNational(CControlModel& c, int nFiller, int nNational) {
  c.ResetContent(nFiller);
  for (const char* s : {"Packet 31 Test Data", "Null Page Headers", "None (No Filler)"}) c.AddString(nFiller, s);
  c.ResetContent(nNational);
  c.AddString(nNational, "English", 0);
  c.AddString(nNational, "Portuguese/Spanish", 5);
}

constexpr const char* kPageError = "Error! Invalid Teletext Subtitle Page.\nThe valid range is 100 to 899.";

// The VBI line checks of the teletext exports; empty when the lines pass.
std::string VbiLineError(int nF1, int nF2) {
  if (nF1 != 0 && (nF1 < 7 || nF1 > 22))
    return "Error! Invalid VBI Line F1.\nThe valid range is 7 to 22,\nor zero to disable.\n";
  if (nF2 != 0 && (nF2 < 320 || nF2 > 335))
    return "Error! Invalid VBI Line F2.\nThe valid range is 320 to 335,\nor zero to disable.\n";
  if (nF1 == 0 && nF2 == 0)
    return "Error! Invalid VBI Lines.\nF1 and F2 cannot both be 0,\none of them must be non-zero.\n";
  return {};
}

}  // namespace

// ---- NLE page ----

bool CExportNlePage::IsAvi() const { return FormatFacts(FormatId()).HasUi(FormatUi_NleAvi); }
// A subtitle encode is a subtitle row of the export list.
bool CExportNlePage::IsSubtitleEncode() const {
  const FormatRowText* row = FindExportRow(FormatId());
  return row && row->InCategory(FORMAT_CATEGORY_SUBTITLE);
}

void CExportNlePage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(5951, "Database");
  AddLabeled(c, 0, "First Time Code:", CtlKind::Label, 1522);
  AddLabeled(c, 0, "Last Time Code:", CtlKind::Label, 1523);
  c.EndGroup();
  c.BeginGroup(1521, "Export NLE 720x486 QuickTime File Options");
  AddLabeled(c, 1623, "Start Time Code:", CtlKind::Edit, 1494).nMaxChars = 11;
  c.Add(CtlKind::Label, 1625, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, 1624, "End Time Code:", CtlKind::Edit, 1495).nMaxChars = 11;
  c.Add(CtlKind::Label, 1626, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, 1610, "NLE Type:", CtlKind::Combo, 1608, kCtlSorted | kCtlStretch);
  AddLabeled(c, 1611, "Primary Row (0-484):", CtlKind::Edit, 1496);
  c.Add(CtlKind::Check, 1601, "Secondary Row (0-484):");
  c.Add(CtlKind::Edit, 1497, "", kCtlSameRow);
  AddLabeled(c, 1612, "Starting Column (14-39):", CtlKind::Edit, 1498);
  c.Add(CtlKind::Check, 1499, "Small File (use markers for duplicate frames to reduce file size)", kCtlWrap);
  AddLabeled(c, 1600, "HD Frame Rate:", CtlKind::Combo, 1886);
  AddLabeled(c, 1599, "Background Color:", CtlKind::Color, 1598);
  c.Add(CtlKind::Label, 1597, "(click to change)", kCtlSameRow);
  c.Add(CtlKind::Button, 1657, "Help");
  c.EndGroup();
  c.BeginGroup(2068, "Teletext OP-42", kCtlColumnBreak);
  AddLabeled(c, 2069, "Teletext Subtitle Page:", CtlKind::Edit, 2070).nMaxChars = 3;
  c.Add(CtlKind::Label, 2071, "(100 - 899)", kCtlSameRow);
  AddLabeled(c, 2072, "VBI Line F1:", CtlKind::Edit, 2073).nMaxChars = 2;
  c.Add(CtlKind::Label, 2074, "(7 - 22, 0 = Disabled)", kCtlSameRow);
  AddLabeled(c, 2075, "VBI Line F2:", CtlKind::Edit, 2077).nMaxChars = 3;
  c.Add(CtlKind::Label, 2076, "(320 - 335, 0 = Disabled)", kCtlSameRow);
  AddLabeled(c, 2078, "Filler Type:", CtlKind::Combo, 2079);
  AddLabeled(c, 2080, "National Option Sub-Set:", CtlKind::Combo, 2081);
  c.Add(CtlKind::Check, 2082, "Double Height");
  c.Add(CtlKind::Button, 1658, "Help");
  c.EndGroup();
}

void CExportNlePage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1494, m_strStart);
  DDV_MaxChars(dx, 1494, m_strStart, 11);
  DDX_Text(dx, 1495, m_strEnd);
  DDV_MaxChars(dx, 1495, m_strEnd, 11);
  DDX_Text(dx, 1496, m_nPrimary);
  DDV_MinMaxInt(dx, 1496, m_nPrimary, 0, 484);
  DDX_Text(dx, 1497, m_nSecondary);
  DDV_MinMaxInt(dx, 1497, m_nSecondary, 0, 484);
  DDX_Text(dx, 1498, m_nColumn);
  DDV_MinMaxInt(dx, 1498, m_nColumn, 14, 39);
  DDX_Check(dx, 1499, m_bSmall);
  DDX_Check(dx, 1601, m_bSecondary);
  DDX_Text(dx, 2070, m_strPage);
  DDV_MaxChars(dx, 2070, m_strPage, 3);
  DDX_Text(dx, 2073, m_strVbi1);
  DDV_MaxChars(dx, 2073, m_strVbi1, 2);
  DDX_Text(dx, 2077, m_strVbi2);
  DDV_MaxChars(dx, 2077, m_strVbi2, 3);
  DDX_Check(dx, 2082, m_bDoubleHeight);
}

void CExportNlePage::TakeType(int nType, bool bRunCustom) {
  m_nType = nType;
  if (nType == 0) {
    if (bRunCustom && Host()) {
      CMyNleDlgRules dlg;
      dlg.m_nPrimaryRow = m_custom[0];
      dlg.m_nSecondaryRow = m_custom[1];
      dlg.m_nStartColumn = m_custom[2];
      dlg.m_bSmallFile = m_custom[3];
      dlg.m_bSecondaryRowEnable = m_custom[4];
      if (Host()->RunMyNleDialog(dlg) == IDOK) {
        const int values[5] = {dlg.m_nPrimaryRow, dlg.m_nSecondaryRow, dlg.m_nStartColumn, dlg.m_bSmallFile,
                               dlg.m_bSecondaryRowEnable};
        if (!std::equal(values, values + 5, m_custom)) {
          std::copy(values, values + 5, m_custom);
          // The custom set reaches the settings at once.
          if (CConfiguration* cfg = Env().pConfig) {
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
    m_nPrimary = m_custom[0];
    m_nSecondary = m_custom[1];
    m_nColumn = m_custom[2];
    m_bSecondary = m_custom[4];
    if (!IsSubtitleEncode()) m_bSmall = m_custom[3];
    return;
  }
  const NleTypeRow* row = FindNleType(nType);
  if (!row) return;  // an unknown type keeps the row values
  m_nPrimary = row->nPrimary;
  m_nSecondary = row->nSecondary;
  m_nColumn = row->nStartColumn;
  m_bSecondary = row->nSecondaryOn;
  if (IsAvi())
    m_bSmall = row->nSmallAvi;
  else if (!IsSubtitleEncode())
    m_bSmall = row->nSmallQuickTime;
}

void CExportNlePage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const int mode = DocMode();
  std::string first, last;
  RowSpan(Env().doc, -1, first, last);
  m_ctl.SetText(1522, first);
  m_ctl.SetText(1523, last);
  std::string end = Env().doc.strVideoEndTimeCode;
  if (end.empty()) end = (CTimecode(last.empty() ? "00:00:00:00" : last, mode) + 150).GetText();
  m_strStart = CanonicalTimeCode("00:00:00:00", mode);
  m_strEnd = CanonicalTimeCode(end, mode);
  m_nPrimary = o.NlePrimaryRow;
  m_nSecondary = o.NleSecondaryRow;
  m_nColumn = o.NleStartColumn;
  m_bSmall = IsAvi() ? o.NleSmallAvi : o.NleSmallQuickTime;
  m_bSecondary = o.NleSecondaryRowEnable;
  m_nType = o.CurrentNleType;
  m_ctl.SetText(1521, f.pszPageTitle ? f.pszPageTitle
                      : IsAvi()      ? "Export NLE 720x486 AVI File Options"
                                     : "Export NLE 720x486 QuickTime File Options");
  if (const CConfiguration* cfg = Env().pConfig) {
    const int avi[5] = {cfg->m_MyNleAviPrimaryRow, cfg->m_MyNleAviSecondaryRow, cfg->m_MyNleAviStartColumn,
                        cfg->m_MyNleAviSmallFile, cfg->m_MyNleAviSecondaryRowEnable};
    const int qt[5] = {cfg->m_MyNleQtPrimaryRow, cfg->m_MyNleQtSecondaryRow, cfg->m_MyNleQtStartColumn,
                       cfg->m_MyNleQtSmallFile, cfg->m_MyNleQtSecondaryRowEnable};
    std::copy(IsAvi() ? avi : qt, (IsAvi() ? avi : qt) + 5, m_custom);
  }
  m_color = f.HasUi(FormatUi_NleFixedBackground) ? 0 : static_cast<uint32_t>(o.NleBackgroundColorAvi);
  m_ctl.SetColor(1598, m_color);
  // The NLE types; the stored type sets the rows (the custom type opens its dialog at once).
  m_ctl.ResetContent(1608);
  for (const NleTypeRow& r : NleTypeTable()) m_ctl.AddString(1608, r.pszName, r.nId);
  const int sel = m_ctl.FindItemData(1608, m_nType);
  m_ctl.SetCurSel(1608, sel < 0 ? 0 : sel);
  if (sel >= 0) TakeType(m_nType, true);
  if (f.HasUi(FormatUi_PageFrameRate)) {
    m_ctl.ResetContent(1886);
    for (int i = 0; i < 8; ++i) m_ctl.AddString(1886, kFrameRateTexts[i], i);
    m_ctl.SetCurSel(1886, 1);
  }
  FillFillerAndNational(m_ctl, 2079, 2081);
  m_strPage = std::to_string(o.TeletextPage);
  m_strVbi1 = std::to_string(o.TeletextVbiLineF1);
  m_strVbi2 = std::to_string(o.TeletextVbiLineF2);
  m_bDoubleHeight = o.TeletextDoubleHeight;
  m_ctl.SetCurSel(2079, o.TeletextFillerType >= 0 && o.TeletextFillerType <= 2 ? o.TeletextFillerType : 0);
  m_ctl.SetCurSel(2081, o.TeletextNationalOption == 5 ? 1 : 0);
  UpdateData(false);
  UpdateEnabling();
}

void CExportNlePage::UpdateEnabling() {
  const FormatDescriptor& f = FormatFacts(FormatId());
  const bool bTeletext = f.Reads(FormatReads_Teletext);
  m_ctl.EnableAll({1496, 1497, 1498, 1601}, false);
  if (IsSubtitleEncode()) m_ctl.EnableAll({1601, 1608}, false);
  if (f.HasUi(FormatUi_NleFixedBackground)) m_ctl.EnableAll({1599, 1598, 1597}, false);
  if (f.HasUi(FormatUi_NleNoRows)) m_ctl.EnableAll({1610, 1608, 1611, 1601, 1612, 1499}, false);
  if (f.HasUi(FormatUi_NleIntoVideo))
    m_ctl.EnableAll({1623, 1494, 1625, 1624, 1495, 1626, 1601, 1499, 1599, 1598, 1597}, false);
  m_ctl.EnableAll({1600, 1886}, f.HasUi(FormatUi_PageFrameRate));
  m_ctl.EnableAll({2068, 2069, 2070, 2071, 2072, 2073, 2074, 2075, 2076, 2077, 2078, 2079, 2080, 2081, 2082},
                  bTeletext);
  if (bTeletext)
    m_ctl.EnableAll({1610, 1608, 1611, 1496, 1601, 1497, 1612, 1498, 1499, 1600, 1886, 1599, 1598, 1597}, false);
}

void CExportNlePage::OnCommand(int nId, CtlEvent ev) {
  if (nId == 1608 && (ev == CtlEvent::CloseUp || ev == CtlEvent::SelChange)) {
    UpdateData(true);
    const int sel = m_ctl.GetCurSel(1608);
    if (sel >= 0) TakeType(m_ctl.GetItemData(1608, sel), true);
    UpdateData(false);
    UpdateEnabling();
  } else if (nId == 1601 && ev == CtlEvent::Clicked) {
    UpdateData(true);
    UpdateEnabling();
  } else if (nId == 1598 && ev == CtlEvent::Clicked && Host()) {
    uint32_t c = m_color;
    if (Host()->ChooseColor(c)) {
      m_color = c;
      m_ctl.SetColor(1598, c);
    }
  } else if ((nId == 1494 || nId == 1495) && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(nId, CanonicalTimeCode(m_ctl.Text(nId), DocMode()));
  } else if ((nId == 1657 || nId == 1658) && ev == CtlEvent::Clicked) {
    OpenUserGuide(Env().pConfig ? Env().pConfig->GetProgramFolder() : std::string(), Host());
  }
}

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
  if (!f.HasUi(FormatUi_NleFixedBackground)) o.NleBackgroundColorAvi = static_cast<int>(m_color);
  o.CurrentNleType = m_nType;
  if (f.HasUi(FormatUi_PageFrameRate)) o.ExportHdFrameRate = m_ctl.GetCurSel(1886);
  if (f.Reads(FormatReads_Teletext)) {
    o.TeletextFillerType = std::max(0, m_ctl.GetCurSel(2079));
    o.TeletextNationalOption = m_ctl.GetCurSel(2081) == 1 ? 5 : 0;
    o.TeletextDoubleHeight = m_bDoubleHeight;
  }
  return true;
}

bool CExportNlePage::OnWizardFinish() {
  if (!SavePage(false)) return false;
  if (!FormatFacts(FormatId()).Reads(FormatReads_Teletext)) return true;
  const int page = ParseTeletextNumber(m_strPage, 3);
  const int f1 = ParseTeletextNumber(m_strVbi1, 2);
  const int f2 = ParseTeletextNumber(m_strVbi2, 3);
  if (page < 100 || page > 899) return Message(kPageError, ReportIcon::Error), false;
  if (const std::string e = VbiLineError(f1, f2); !e.empty()) return Message(e, ReportIcon::Error), false;
  m_pOptions->TeletextPage = page;
  m_pOptions->TeletextVbiLineF1 = f1;
  m_pOptions->TeletextVbiLineF2 = f2;
  return true;
}

// ---- KWV page ----

void CExportKwvPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(5961, "Database");
  AddLabeled(c, 0, "First Caption:", CtlKind::Label, 1703);
  AddLabeled(c, 0, "Last Caption:", CtlKind::Label, 1704);
  AddLabeled(c, 0, "Time Code Mode:", CtlKind::Label, 1714);
  c.EndGroup();
  c.BeginGroup(5962, "Video");
  AddLabeled(c, 0, "First Frame:", CtlKind::Label, 1716);
  AddLabeled(c, 0, "Last Frame:", CtlKind::Label, 1717);
  AddLabeled(c, 0, "Duration:", CtlKind::Label, 1718);
  AddLabeled(c, 0, "Frame Rate:", CtlKind::Label, 1719);
  AddLabeled(c, 0, "Time Code Mode:", CtlKind::Label, 1715);
  c.EndGroup();
  c.BeginGroup(1762, "KWV / AAF Range");
  AddLabeled(c, 1764, "Start Time Code:", CtlKind::Edit, 1708).nMaxChars = 11;
  c.Add(CtlKind::Label, 1765, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, 1767, "End Time Code:", CtlKind::Edit, 1709).nMaxChars = 11;
  c.Add(CtlKind::Label, 1766, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, 1768, "Frame Rate:", CtlKind::Combo, 1713);
  AddLabeled(c, 1773, "Caption Data Lowest Limit:", CtlKind::Edit, 1710).nMaxChars = 11;
  c.Add(CtlKind::Label, 1775, "(hh:mm:ss:ff)", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(1763, "AAF");
  c.Add(CtlKind::Label, 1769, "Video Type:");
  c.Add(CtlKind::Radio, 1758, "Interlaced or Progressive Segmented Frame (1080i, 1080PsF)", kCtlIndent | kCtlWrap);
  c.Add(CtlKind::Radio, 1759, "Progressive (720P, 1080P)", kCtlIndent);
  c.AddRadioGroup({1758, 1759});
  c.Add(CtlKind::Check, 1760, "Preserve intermediate MXF files generated during the AAF export operation", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(1770, "Teletext OP-47", kCtlColumnBreak);
  AddLabeled(c, 2025, "Teletext Subtitle Page:", CtlKind::Edit, 2030).nMaxChars = 3;
  c.Add(CtlKind::Label, 1771, "(100 - 899, default = 888)", kCtlSameRow);
  AddLabeled(c, 2027, "VANC Line F1:", CtlKind::Edit, 2026).nMaxChars = 3;
  c.Add(CtlKind::Label, 1772, "(9 - 41, default = 12)", kCtlSameRow);
  AddLabeled(c, 2029, "VANC Line F2:", CtlKind::Edit, 2028).nMaxChars = 3;
  c.Add(CtlKind::Label, 1774, "(571 - 583, 0 = Disabled, default = 575)\r\n(note 575 = field 2 line 12)", kCtlSameRow);
  AddLabeled(c, 2033, "VBI Line F1:", CtlKind::Edit, 2031).nMaxChars = 2;
  c.Add(CtlKind::Label, 1777, "(7 - 22, 0 = Disabled, default = 0)", kCtlSameRow);
  AddLabeled(c, 2034, "VBI Line F2:", CtlKind::Edit, 2032).nMaxChars = 3;
  c.Add(CtlKind::Label, 1778, "(320 - 335, 0 = Disabled, default = 335)\r\n(note 335 = field 2 line 22)", kCtlSameRow);
  AddLabeled(c, 1776, "Filler Type:", CtlKind::Combo, 1720);
  AddLabeled(c, 1779, "National Option Sub-Set:", CtlKind::Combo, 1721);
  c.Add(CtlKind::Check, 1976, "Double Height");
  c.EndGroup();
}

void CExportKwvPage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1708, m_strStart);
  DDV_MaxChars(dx, 1708, m_strStart, 11);
  DDX_Text(dx, 1709, m_strEnd);
  DDV_MaxChars(dx, 1709, m_strEnd, 11);
  DDX_Text(dx, 1710, m_strLowest);
  DDV_MaxChars(dx, 1710, m_strLowest, 11);
  DDX_RadioGroup(dx, m_ctl, 1758, m_nAafMode);
  DDX_Check(dx, 1760, m_bPreserve);
  DDX_Text(dx, 2030, m_strPage);
  DDV_MaxChars(dx, 2030, m_strPage, 3);
  DDX_Text(dx, 2026, m_strVanc1);
  DDV_MaxChars(dx, 2026, m_strVanc1, 3);
  DDX_Text(dx, 2028, m_strVanc2);
  DDV_MaxChars(dx, 2028, m_strVanc2, 3);
  DDX_Text(dx, 2031, m_strVbi1);
  DDV_MaxChars(dx, 2031, m_strVbi1, 2);
  DDX_Text(dx, 2032, m_strVbi2);
  DDV_MaxChars(dx, 2032, m_strVbi2, 3);
  DDX_Check(dx, 1976, m_bDoubleHeight);
}

void CExportKwvPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WizardDocFacts& d = Env().doc;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const int mode = DocMode();
  // The database over all six programs: the earliest first and the latest last caption.
  std::string first, last;
  for (int p = 0; p < 6; ++p) {
    std::string f, l;
    RowSpan(d, p, f, l);
    if (!f.empty() && (first.empty() || CTimecode(f, mode) < CTimecode(first, mode))) first = f;
    if (!l.empty() && (last.empty() || CTimecode(l, mode) > CTimecode(last, mode))) last = l;
  }
  m_ctl.SetText(1703, first);
  m_ctl.SetText(1704, last);
  m_ctl.SetText(1714, TimeCodeModeText(mode));
  if (d.HasVideo()) {
    const std::string vfirst = d.bHasVideoStart ? d.strVideoStartTimeCode : "00:00:00:00";
    m_ctl.SetText(1716, vfirst);
    m_ctl.SetText(1717, d.strVideoEndTimeCode);
    m_ctl.SetText(1718, (CTimecode(d.strVideoEndTimeCode, d.nVideoTimeCodeMode) -
                         CTimecode(vfirst, d.nVideoTimeCodeMode)).GetText());
    m_ctl.SetText(1719, d.nVideoFrameRate >= 0 && d.nVideoFrameRate <= 7 ? kFrameRateTexts[d.nVideoFrameRate] : "29.97 fps");
    m_ctl.SetText(1715, TimeCodeModeText(d.nVideoTimeCodeMode));
    m_strStart = vfirst;
    m_strEnd = d.strVideoEndTimeCode;
  } else {
    m_strStart = first.empty() ? "00:00:00:00" : first;
    const int pad = mode == TC_MODE_PAL ? 125 : mode == TC_MODE_FILM ? 120 : 150;
    m_strEnd = (CTimecode(last.empty() ? "00:00:00:00" : last, mode) + pad).GetText();
  }
  FillFrameRateList(m_ctl, 1713, d);
  m_nAafMode = o.AafMode ? 1 : 0;
  m_bPreserve = o.AafPreserveTempMxfFile;
  m_strPage = std::to_string(o.TeletextPage);
  m_strVanc1 = std::to_string(o.TeletextVancLineF1);
  m_strVanc2 = std::to_string(o.TeletextVancLineF2);
  m_strVbi1 = std::to_string(o.TeletextVbiLineF1);
  m_strVbi2 = std::to_string(o.TeletextVbiLineF2);
  m_bDoubleHeight = o.TeletextDoubleHeight;
  FillFillerAndNational(m_ctl, 1720, 1721);
  m_ctl.SetCurSel(1720, o.TeletextFillerType >= 0 && o.TeletextFillerType <= 2 ? o.TeletextFillerType : 0);
  m_ctl.SetCurSel(1721, o.TeletextNationalOption == 5 ? 1 : 0);
  if (f.HasUi(FormatUi_CaptionLimit)) m_strLowest = o.CaptionDataLowestLimit;
  if (!f.HasUi(FormatUi_AafOptions)) m_ctl.EnableAll({1763, 1769, 1758, 1759, 1760}, false);
  if (f.HasUi(FormatUi_NoExportRange)) {
    m_ctl.EnableAll({1762, 1764, 1708, 1765, 1767, 1709, 1766, 1768, 1713}, false);
    m_strStart.clear();
    m_strEnd.clear();
  }
  if (!f.Reads(FormatReads_Teletext))
    m_ctl.EnableAll({1770, 2025, 2030, 1771, 2027, 2026, 1772, 2029, 2028, 1774, 1976, 2033, 2031, 1777, 2034, 2032,
                     1778, 1776, 1720, 1779, 1721},
                    false);
  if (!f.HasUi(FormatUi_CaptionLimit)) m_ctl.EnableAll({1773, 1710, 1775}, false);
  UpdateData(false);
}

void CExportKwvPage::OnCommand(int nId, CtlEvent ev) {
  if ((nId == 1708 || nId == 1709 || nId == 1710) && ev == CtlEvent::KillFocus && !m_ctl.Text(nId).empty())
    m_ctl.SetText(nId, CanonicalTimeCode(m_ctl.Text(nId), DocMode()));
}

bool CExportKwvPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  o.ExportRangeStart = m_strStart;
  o.ExportRangeEnd = m_strEnd;
  o.ExportFrameRate = m_ctl.GetCurSel(1713);
  o.AafMode = m_nAafMode == 1 ? 1 : 0;
  o.AafPreserveTempMxfFile = m_bPreserve;
  o.TeletextDoubleHeight = m_bDoubleHeight;
  if (FormatFacts(FormatId()).HasUi(FormatUi_CaptionLimit)) o.CaptionDataLowestLimit = m_strLowest;
  o.TeletextFillerType = std::max(0, m_ctl.GetCurSel(1720));
  o.TeletextNationalOption = m_ctl.GetCurSel(1721) == 1 ? 5 : 0;
  return true;
}

bool CExportKwvPage::OnWizardFinish() {
  if (!SavePage(false)) return false;
  if (!FormatFacts(FormatId()).Reads(FormatReads_Teletext)) return true;
  const int page = ParseTeletextNumber(m_strPage, 3);
  const int vanc1 = ParseTeletextNumber(m_strVanc1, 3), vanc2 = ParseTeletextNumber(m_strVanc2, 3);
  const int vbi1 = ParseTeletextNumber(m_strVbi1, 2), vbi2 = ParseTeletextNumber(m_strVbi2, 3);
  if (page < 100 || page > 899) return Message(kPageError, ReportIcon::Error), false;
  if (vanc1 < 9 || vanc1 > 41)
    return Message("Error! Invalid VANC Line F1.\nThe valid range is 9 to 41.", ReportIcon::Error), false;
  if (vanc2 != 0 && (vanc2 < 571 || vanc2 > 583))
    return Message("Error! Invalid VANC Line F2.\nThe valid range is 571 to 583,\nor zero to disable.\n",
                   ReportIcon::Error),
           false;
  if (const std::string e = VbiLineError(vbi1, vbi2); !e.empty()) return Message(e, ReportIcon::Error), false;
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
  CControlModel& c = m_ctl;
  c.BeginGroup(5971, "Database");
  AddLabeled(c, 0, "First Caption:", CtlKind::Label, 1779);
  AddLabeled(c, 0, "Last Caption:", CtlKind::Label, 1780);
  AddLabeled(c, 0, "Time Code Mode:", CtlKind::Label, 1781);
  c.EndGroup();
  c.BeginGroup(5972, "Video");
  AddLabeled(c, 0, "First Frame:", CtlKind::Label, 1782);
  AddLabeled(c, 0, "Last Frame:", CtlKind::Label, 1783);
  AddLabeled(c, 0, "Duration:", CtlKind::Label, 1784);
  AddLabeled(c, 0, "Frame Rate:", CtlKind::Label, 1785);
  AddLabeled(c, 0, "Time Code Mode:", CtlKind::Label, 1786);
  c.EndGroup();
  c.BeginGroup(1792, "Raw 608 Data");
  c.Add(CtlKind::Check, 1815, "Include \"Tunneled\" raw 608 metadata");
  AddLabeled(c, 1787, "Start Time Code:", CtlKind::Edit, 1790).nMaxChars = 11;
  c.Add(CtlKind::Label, 1793, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, 1788, "End Time Code:", CtlKind::Edit, 1791).nMaxChars = 11;
  c.Add(CtlKind::Label, 1794, "(hh:mm:ss:ff)", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(5973, "Document", kCtlColumnBreak);
  AddLabeled(c, 0, "Frame Rate:", CtlKind::Combo, 1887);
  AddLabeled(c, 1923, "Time Code Format:", CtlKind::Combo, 1888);
  c.Add(CtlKind::Check, 1795, "Title:");
  c.Add(CtlKind::Edit, 1796, "", kCtlSameRow | kCtlStretch);
  AddLabeled(c, 0, "Font Size:", CtlKind::Edit, 1878);
  c.Add(CtlKind::Label, 1982, "%  (default = 80%)", kCtlSameRow);
  c.Add(CtlKind::Check, 1936, "Adjust caption positioning for 16x9 video");
  AddLabeled(c, 0, "Language:", CtlKind::Edit, 1797);
  c.EndGroup();
}

void CExportSmpteTtPage::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, 1815, m_bRaw);
  DDX_Text(dx, 1790, m_strStart);
  DDV_MaxChars(dx, 1790, m_strStart, 11);
  DDX_Text(dx, 1791, m_strEnd);
  DDV_MaxChars(dx, 1791, m_strEnd, 11);
  DDX_Check(dx, 1795, m_bTitle);
  DDX_Text(dx, 1796, m_strTitle);
  DDX_Text(dx, 1878, m_nFontSize);
  if (m_ctl.IsEnabled(1878)) DDV_MinMaxInt(dx, 1878, m_nFontSize, 1, 200);
  DDX_Check(dx, 1936, m_b16x9);
  DDX_Text(dx, 1797, m_strLanguage);
}

void CExportSmpteTtPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WebCastOptions& w = *m_pWebCast;
  const WizardDocFacts& d = Env().doc;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const int mode = DocMode();
  std::string first, last;
  RowSpan(d, -1, first, last);
  m_ctl.SetText(1779, first);
  m_ctl.SetText(1780, last);
  m_ctl.SetText(1781, TimeCodeModeText(mode));
  FillFrameRateList(m_ctl, 1887, d);
  if (d.HasVideo()) {
    const std::string vfirst = d.bHasVideoStart ? d.strVideoStartTimeCode : "00:00:00:00";
    m_ctl.SetText(1782, vfirst);
    m_ctl.SetText(1783, d.strVideoEndTimeCode);
    m_ctl.SetText(1784, (CTimecode(d.strVideoEndTimeCode, d.nVideoTimeCodeMode) -
                         CTimecode(vfirst, d.nVideoTimeCodeMode)).GetText());
    m_ctl.SetText(1785, d.nVideoFrameRate >= 0 && d.nVideoFrameRate <= 7 ? kFrameRateTexts[d.nVideoFrameRate] : "29.97 fps");
    m_ctl.SetText(1786, TimeCodeModeText(d.nVideoTimeCodeMode));
    m_strStart = vfirst;
    m_strEnd = d.strVideoEndTimeCode;
  } else {
    m_strStart = first;
    m_strEnd = last;
  }
  m_bTitle = w.TitleEnable;
  m_strTitle = w.Title;
  m_ctl.ResetContent(1888);
  if (f.Reads(FormatReads_TimeCodeFormat)) {
    m_ctl.AddString(1888, "Frames");
    m_ctl.AddString(1888, "Milliseconds");
    const int v = f.HasUi(FormatUi_ImscTimeCodeFormat) ? o.TtmlTimeCodeFormat : o.SmpteTtTimeCodeFormat;
    m_ctl.SetCurSel(1888, v == 0 || v == 1 ? v : 0);
  } else {
    m_ctl.EnableAll({1923, 1888}, false);
  }
  if (f.HasUi(FormatUi_NetflixTt)) {
    m_ctl.SetCurSel(1887, 3);  // 24 fps
    m_bRaw = 0;
    m_ctl.EnableAll({1792, 1815}, false);
    m_nFontSize = w.NetflixTtFontSize > 0 ? w.NetflixTtFontSize : 100;
    if (!f.HasUi(FormatUi_NoFontSize)) {
      m_ctl.SetText(1982, "%  (default = 100%)");
    } else {
      m_ctl.SetText(1982, "");
      m_ctl.EnableAll({1878, 1936}, false);
    }
  } else if (!f.HasUi(FormatUi_BatchSmpteTtOptions)) {
    m_bRaw = 0;
    m_ctl.EnableAll({1792, 1815}, false);
    m_nFontSize = w.SmpteTtFontSize > 0 ? w.SmpteTtFontSize : 80;
    if (f.HasUi(FormatUi_NoFontSize)) m_ctl.EnableAll({1878, 1982, 1936}, false);
  } else {
    m_bRaw = w.SmpteTtEnableRaw;
    m_nFontSize = w.SmpteTtFontSize > 0 ? w.SmpteTtFontSize : 80;
  }
  m_b16x9 = 0;
  m_strLanguage = o.ExportXmlLanguage;
  UpdateData(false);
  UpdateRangeEnabling();
}

void CExportSmpteTtPage::UpdateRangeEnabling() {
  m_ctl.EnableAll({1787, 1790, 1793, 1788, 1791, 1794}, m_ctl.Check(1815) != 0);
}

void CExportSmpteTtPage::OnCommand(int nId, CtlEvent ev) {
  if (nId == 1815 && ev == CtlEvent::Clicked) UpdateRangeEnabling();
  if ((nId == 1790 || nId == 1791) && ev == CtlEvent::KillFocus && !m_ctl.Text(nId).empty())
    m_ctl.SetText(nId, CanonicalTimeCode(m_ctl.Text(nId), DocMode()));
}

bool CExportSmpteTtPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  WebCastOptions& w = *m_pWebCast;
  const FormatDescriptor& f = FormatFacts(FormatId());
  o.ExportRangeStart = m_strStart;
  o.ExportRangeEnd = m_strEnd;
  o.ExportFrameRate = m_ctl.GetCurSel(1887);
  w.TitleEnable = m_bTitle;
  w.Title = m_strTitle;
  if (f.HasUi(FormatUi_NetflixTt)) {
    w.NetflixTtFontSize = m_nFontSize;
  } else {
    w.SmpteTtEnableRaw = m_bRaw;
    w.SmpteTtFontSize = m_nFontSize;
  }
  o.SmpteTt16x9 = m_b16x9;
  const int tcf = m_ctl.GetCurSel(1888);
  if (f.Reads(FormatReads_TimeCodeFormat))
    (f.HasUi(FormatUi_ImscTimeCodeFormat) ? o.TtmlTimeCodeFormat : o.SmpteTtTimeCodeFormat) = tcf == 0 || tcf == 1 ? tcf : 0;
  o.ExportXmlLanguage = m_strLanguage;
  return true;
}

// ---- MPEG page ----

void CExportMpegPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.Add(CtlKind::Check, 1803, "Encode a Transport Stream using Manzanita MP2TSMS Software", kCtlWrap);
  c.Add(CtlKind::Check, 1860, "Use Manzanita MPEG ID to automatically determine the ID's and generate a config file",
        kCtlWrap | kCtlIndent);
  c.BeginGroup(1812, "Stream IDs and Config File");
  AddLabeled(c, 1808, "Video ID:", CtlKind::Edit, 1804);
  AddLabeled(c, 1809, "Audio ID:", CtlKind::Edit, 1805);
  AddLabeled(c, 1810, "Config File:", CtlKind::Edit, 1806, kCtlStretch);
  c.Add(CtlKind::Button, 1807, "Browse", kCtlSameRow);
  c.Add(CtlKind::Label, 1813, "(used when the MPEG ID tool is not)", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(5981, "Template");
  c.Add(CtlKind::Check, 1863, "Use a Template Manzanita Config File");
  c.Add(CtlKind::Edit, 1811, "", kCtlStretch | kCtlIndent);
  c.Add(CtlKind::Button, 1814, "Browse", kCtlSameRow);
  c.EndGroup();
  c.Add(CtlKind::Check, 1862, "Preserve all temporary files (for troubleshooting)");
  c.Add(CtlKind::Label, 1865, "", kCtlWrap | kCtlStretch | kCtlIndent);
}

void CExportMpegPage::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, 1803, m_bUse);
  DDX_Check(dx, 1860, m_bMpegId);
  DDX_Text(dx, 1804, m_strVideoId);
  DDX_Text(dx, 1805, m_strAudioId);
  DDX_Text(dx, 1806, m_strConfig);
  DDX_Check(dx, 1863, m_bTemplate);
  DDX_Text(dx, 1811, m_strTemplate);
  DDX_Check(dx, 1862, m_bPreserve);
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
  m_bPreserve = 0;
  const std::string temp = Env().pConfig ? Env().pConfig->GetTempFolder() : std::string("/tmp");
  m_ctl.SetText(1865, "Temp folder = " + temp);
  UpdateData(false);
  UpdateEnabling();
}

void CExportMpegPage::UpdateEnabling() {
  const bool bUse = m_ctl.Check(1803) != 0, bId = m_ctl.Check(1860) != 0, bTemplate = m_ctl.Check(1863) != 0;
  m_ctl.Enable(1860, bUse);
  m_ctl.EnableAll({1808, 1804, 1809, 1805, 1812, 1813, 1810, 1806, 1807}, bUse && !bId);
  m_ctl.EnableAll({1862, 1865}, bUse);
  m_ctl.Enable(1863, bUse && bId);
  m_ctl.EnableAll({1811, 1814}, bUse && bId && bTemplate);
}

void CExportMpegPage::OnCommand(int nId, CtlEvent ev) {
  if (ev != CtlEvent::Clicked) return;
  if (nId == 1803 || nId == 1860 || nId == 1863) {
    UpdateData(true);
    UpdateEnabling();
  } else if (nId == 1862) {
    UpdateData(true);
  } else if ((nId == 1807 || nId == 1814) && Host()) {
    FileDialogRequest r;
    r.strFilter = JoinDialogFilter("Manzanita Config Files", "*.cfg");
    r.strFileName = "*.cfg";
    r.strTitle = nId == 1807 ? "Manzanita Config file" : "Manzanita Template Config file";
    std::string path;
    if (Host()->BrowseFile(r, path)) m_ctl.SetText(nId == 1807 ? 1806 : 1811, path);
  }
}

bool CExportMpegPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  if (m_bUse && !m_bMpegId) {
    if (m_strVideoId.empty())
      return Message("An invalid Video ID was entered.\n\nEnter a valid Video ID.", ReportIcon::Warning), false;
    if (m_strAudioId.empty())
      return Message("An invalid Audio ID was entered.\n\nEnter a valid Audio ID.", ReportIcon::Warning), false;
  }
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
  o.ManzanitaAudioID2.clear();
  o.ManzanitaPreserveTempFiles = m_bPreserve;
  o.UseManzanitaTemplate = m_bTemplate;
  o.ManzanitaTemplateConfigFile = m_strTemplate;
  return true;
}

// ---- The user guide ----

std::function<bool(const std::string&)> g_userGuideLaunchHook;

bool OpenUserGuide(const std::string& strProgramFolder, IWizardHost* pHost) {
  std::string folder = strProgramFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path = folder + "Quillora-UserGuide.pdf";
  auto fail = [&](const std::string& why) {
    if (pHost) pHost->MessageBox(why, "Quillora", ReportButtons::Ok, ReportIcon::Warning);
    return false;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("The user guide was not found:\n\n" + path);
  if (g_userGuideLaunchHook) return g_userGuideLaunchHook(path);
  if (const std::string why = OpenWithDesktopLauncher(path); !why.empty())
    return fail("The user guide could not be opened:\n\n" + path + "\n\n" + why);
  return true;
}
