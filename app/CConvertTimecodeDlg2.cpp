// The Convert Time Code dialog and its rules.
#include "app/CConvertTimecodeDlg2.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>

#include "app/resources/ControlIds.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ConvertTimeCodeRate.h"
#include "ui/core/CDataExchange.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

namespace {

// Lets the user choose how a document's time codes are to be converted and shows the effect on its
// first and last timed captions; the conversion of the document itself is left to the caller. The
// controls feed the values in m_rules through DoDataExchange, and UpdatePreview reads them, runs
// both captions through the rules and writes the four preview texts. A rate code is at once a
// combo index, an index into kRateTexts and a case in the rules, so all of these share one order.
// The caller's values change only when OK ends the dialog.
constexpr int kFromCombo = IDC_CONVERT_TIME_CODE_CONVERT_FROM_COMBO, kToCombo = IDC_CONVERT_TIME_CODE_CONVERT_TO_COMBO, kMethodRadio = IDC_CONVERT_TIME_CODE_MAINTAIN_CLOCK_TIMES_RADIO, kOffsetCheck = IDC_CONVERT_TIME_CODE_STARTTIMEOFFSET_CHECK, kOffsetEdit = IDC_CONVERT_TIME_CODE_2006_EDIT,
              kApplyOffset = IDC_CONVERT_TIME_CODE_APPLY_OFFSET_BUTTON, kFirstBefore = IDC_CONVERT_TIME_CODE_FIRST_CAPTION_BEFORE_TEXT, kFirstAfter = IDC_CONVERT_TIME_CODE_FIRST_CAPTION_AFTER_TEXT, kLastBefore = IDC_CONVERT_TIME_CODE_LAST_CAPTION_BEFORE_TEXT, kLastAfter = IDC_CONVERT_TIME_CODE_LAST_CAPTION_AFTER_TEXT;

const char* const kRateTexts[CConvertTimecodeRules::kRateCodes] = {"23.976 FILM", "24 FILM",   "25 PAL",
                                                                   "29.97 DF",    "29.97 NDF", "50 PAL",
                                                                   "59.94 DF",    "59.94 NDF"};

// The order matches three label controls with consecutive ids, which OnInitDialog fills by index.
const char* const kHelpTexts[3] = {
    "Maintain Clock Times\r\nUse this option if the captions are currently in sync with your movie, and you want "
    "them to stay in sync with this movie, but at a different frame rate or time code mode. For example, this "
    "option is used when your captions sync up with a 29.97 fps movie and now you want to apply them to a 23.976 "
    "fps version of the same movie, which has the same duration as the original.",
    "Modify Clock Times\r\nUse this option if the captions currently do not sync with the movie and you want to "
    "bring them into sync, or if the captions sync with this movie but you need to make them sync with another "
    "version of the movie which plays faster or slower. For example, this mode is used if you imported a NDF "
    "caption file which does not sync with your DF movie. Or, when your captions sync with a 24 fps film and you "
    "want to apply them to a 25 fps PAL conversion which has been sped up by 4% from the original film.",
    "Start Time Offset\r\nEnable this option if your captions have a starting time code offset such as "
    "01:00:00:00 and you wish to preserve this offset even after the conversion.\r\nFor example, if your project "
    "and captions are in 29.97 DF mode, the captions start at 01:00:00;00 and are in sync with the video. You "
    "want to convert the project to 23.976 mode and have the start time remain at 01:00:00:00. In this case "
    "select \"Maintain clock times\", convert From 29.97 DF, convert To 23.976, and enable the Start Time Offset "
    "option set to 01:00:00:00.  The first caption will remain at 01:00:00:00 but the timing from that point "
    "forward will be adjusted. If you tried to do this conversion without setting the Start Time Offset option, "
    "the first caption time would change to 00:59:56:10."};

// Keeps an index into the eight rate texts within 0 to 7. Anything else becomes 3, "29.97 DF": -1
// from a combo without a selection gives 3, and so does 8.
int ClampCode(int n) { return n < 0 || n >= CConvertTimecodeRules::kRateCodes ? 3 : n; }

}  // namespace

const char* CConvertTimecodeRules::RateText(int nCode) { return kRateTexts[ClampCode(nCode)]; }

// The 50 and 59.94 codes return half their nominal rate, because their time codes count 25 or 30
// frames to the second: code 5 gives 25 like code 2, and codes 6 and 7 give 30000/1001 like 3 and
// 4.
double CConvertTimecodeRules::RealRate(int nCode) {
  switch (ClampCode(nCode)) {
    case 0: return 24000.0 / 1001.0;
    case 1: return 24.0;
    case 2:
    case 5: return 25.0;
    default: return 30000.0 / 1001.0;
  }
}

// The mode m picks a pair of codes and the frame-rate index v picks one of the two. Mode 1 with v
// 6 gives 6, "59.94 DF"; mode 1 with any other v gives 3, "29.97 DF". An unlisted mode is taken as
// non-drop.
int CConvertTimecodeRules::CurrentRateCode(int m, int v) {
  switch (m) {
    case 3: return v == 3 ? 1 : 0;
    case 2: return v == 5 ? 5 : 2;
    case 1: return v == 6 ? 6 : 3;
    default: return v == 6 ? 7 : 4;
  }
}

std::string CConvertTimecodeRules::Describe(const std::string& strTimecode, int nCode) {
  const int mode = TimeCodeModeOfRateCode(ClampCode(nCode));
  CTimecode tc(strTimecode, mode);
  std::string text = tc.GetText();
  // In "hh:mm:ss:ff" index 8 is the separator before the frames; the size test keeps a shorter
  // text from being written past its end.
  if (mode == 1 && text.size() > 8) text[8] = ';';
  char buf[96];
  // Real seconds differ from the clock reading at the fractional rates: 01:00:00:00 in 29.97 NDF
  // is 108000 frames, and 108000 / (30000/1001) gives 3603.6s. Short times are padded to five
  // characters, so 4 seconds reads 004.0s.
  std::snprintf(buf, sizeof buf, "%s (%05.1fs)", text.c_str(), tc.GetFrames() / RealRate(nCode));
  return buf;
}

void CConvertTimecodeRules::Preview(const std::string& strCaption, std::string& strBefore,
                                    std::string& strAfter) const {
  // Cleared before the empty test, so a document without a timed caption shows blank previews
  // instead of earlier text.
  strBefore = strAfter = "";
  if (strCaption.empty()) return;
  strBefore = Describe(strCaption, v.nFrom);
  std::string converted;
  // Method 0 is passed as true, to keep clock times. OffsetInForce gives zeros while the flag is
  // off, so text left in the disabled edit has no effect.
  ConvertTimeCodeRate(strCaption, OffsetInForce(), ClampCode(v.nFrom), ClampCode(v.nTo), v.nMethod == 0, converted);
  strAfter = Describe(converted, v.nTo);
}

// Both texts are read in mode 0, so the comparison does not depend on the chosen rates. With a
// first caption at 00:59:00:00, an offset of 01:00:00:00 comes back as 00:59:00:00; without a
// first caption there is no upper limit.
std::string CConvertTimecodeRules::CheckedOffset(const std::string& strOffset) const {
  const CTimecode offset(strOffset, 0);
  const CTimecode first(strFirst, 0);
  return !strFirst.empty() && offset > first ? first.GetText() : offset.GetText();
}

// Compares time-code modes, not rates: a From rate other than the document's own passes without a
// warning as long as it shares the mode.
bool CConvertTimecodeRules::NeedsModeWarning(int nDocTimeCodeMode) const {
  return TimeCodeModeOfRateCode(ClampCode(v.nFrom)) != nDocTimeCodeMode;
}

// ---- The dialog ----------------------------------------------------------------------------------------

bool CConvertTimecodeDlg2::EditConversion(QWidget* pParent, const CQuilloDoc* pDoc, ConvertTimecodeValues& values) {
  CConvertTimecodeDlg2 dlg(pParent, pDoc);
  dlg.m_rules.v = values;
  if (dlg.DoModal() != IDOK) return false;
  values = dlg.m_rules.v;
  return true;
}

CConvertTimecodeDlg2::CConvertTimecodeDlg2(QWidget* pParent, const CQuilloDoc* pDoc)
    : CDialog(IDD_CONVERT_TIME_CODE, pParent), m_pDoc(pDoc) {
  // The first caption forward from row 1, the last backward from the last row.
  if (m_pDoc) {
    // Rows without a start time are skipped in both scans. With one timed row both texts are the
    // same; with none, or no document, both stay empty.
    CTimecode tc;
    for (int r = 1; r <= m_pDoc->GetRowCount(); ++r)
      if (m_pDoc->GetStartTime(r, tc)) {
        m_rules.strFirst = tc.GetText();
        break;
      }
    for (int r = m_pDoc->GetRowCount(); r >= 1; --r)
      if (m_pDoc->GetStartTime(r, tc)) {
        m_rules.strLast = tc.GetText();
        break;
      }
  }
  for (int id : {kFromCombo, kToCombo})
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id))) {
      // Items are added in code order because DoDataExchange stores the combo's index as the rate
      // code.
      for (int i = 0; i < CConvertTimecodeRules::kRateCodes; ++i) combo->addItem(QString::fromUtf8(kRateTexts[i]));
      // activated, like clicked below, is emitted for user actions only. The exchange can
      // therefore set the controls without starting another UpdatePreview.
      QObject::connect(combo, &QComboBox::activated, this, [this] { UpdatePreview(); });
    }
  for (int id : {kMethodRadio, kMethodRadio + 1})
    if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id)))
      QObject::connect(radio, &QRadioButton::clicked, this, [this] { UpdatePreview(); });
  if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(kOffsetCheck)))
    QObject::connect(check, &QCheckBox::clicked, this, [this] { UpdatePreview(); });
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kOffsetEdit))) {
    // The length of "hh:mm:ss:ff".
    edit->setMaxLength(11);
    QObject::connect(edit, &QLineEdit::editingFinished, this, [this] {
      // The order matters: the typed text must be fetched before it is checked, and the checked
      // text written back before UpdatePreview reads the controls again.
      UpdateData(true);
      m_rules.v.strOffset = m_rules.CheckedOffset(m_rules.v.strOffset);
      UpdateData(false);
      UpdatePreview();
    });
  }
}

void CConvertTimecodeDlg2::DoDataExchange(CDataExchange& dx) {
  DDX_Radio(dx, kMethodRadio, m_rules.v.nMethod);
  // The check box is exchanged as an int, so the flag is copied in before the call for loading and
  // copied out after it for saving.
  m_bOffset = m_rules.v.bOffset ? 1 : 0;
  DDX_Check(dx, kOffsetCheck, m_bOffset);
  m_rules.v.bOffset = m_bOffset != 0;
  DDX_Text(dx, kOffsetEdit, m_rules.v.strOffset);
  // One loop serves both combos in both directions. A combo missing from the template leaves its
  // code unchanged.
  for (auto [id, code] : {std::pair<int, int*>{kFromCombo, &m_rules.v.nFrom}, {kToCombo, &m_rules.v.nTo}}) {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id));
    if (!combo) continue;
    if (dx.m_bSaveAndValidate)
      *code = ClampCode(combo->currentIndex());
    else
      combo->setCurrentIndex(ClampCode(*code));
  }
}

void CConvertTimecodeDlg2::OnInitDialog() {
  // The texts break their lines with CR LF; a label breaks at LF.
  for (int i = 0; i < 3; ++i) {
    std::string text = kHelpTexts[i];
    // Erases only the CR of each pair and leaves the LF; the search ends when no pair remains.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    SetDlgItemText(IDC_CONVERT_TIME_CODE_LAST_CAPTION_AFTER_TEXT_2 + i, text);
  }
  // UpdatePreview starts by reading the controls, so they must already hold the values here.
  UpdatePreview();
}

void CConvertTimecodeDlg2::OnCommand(int nID) {
  if (nID == kApplyOffset) UpdatePreview();
}

// Reading the controls first makes the enabled state of the offset edit and both previews follow
// what is on screen, not the values of the last exchange.
void CConvertTimecodeDlg2::UpdatePreview() {
  UpdateData(true);
  EnableDlgItem(kOffsetEdit, m_rules.v.bOffset);
  std::string before, after;
  m_rules.Preview(m_rules.strFirst, before, after);
  SetDlgItemText(kFirstBefore, before);
  SetDlgItemText(kFirstAfter, after);
  m_rules.Preview(m_rules.strLast, before, after);
  SetDlgItemText(kLastBefore, before);
  SetDlgItemText(kLastAfter, after);
}

// A failed exchange or a Cancel at the warning returns without EndDialog, so the dialog stays open
// with its entries. Without a document there is no mode to compare and no warning.
void CConvertTimecodeDlg2::OnOK() {
  if (!UpdateData(true)) return;
  if (m_pDoc && m_rules.NeedsModeWarning(m_pDoc->GetTimeCodeMode()) &&
      ShowMessageBox(this, kModeWarning, ReportButtons::OkCancel, ReportIcon::Warning) != IDOK)
    return;
  EndDialog(IDOK);
}
