// "Caption Export Settings".
#include "app/CCapExportSettingsDlg.h"

#include <QAbstractButton>
#include <QComboBox>

#include "app/resources/ControlIds.h"
#include "ui/core/CDataExchange.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

namespace {

// The position is the row of the channel list, and each mask is a single bit, so a shared channel
// shows up as a non-zero AND.
constexpr uint16_t kChannelMasks[4] = {0x01, 0x02, 0x04, 0x08};
constexpr const char* kChannelNames[4] = {"CC1", "CC2", "CC3", "CC4"};

std::string ProgramName(int p) { return std::string("Program ") + static_cast<char>('A' + p); }

}  // namespace

// Only an exact match counts: 0x02 gives 1, while 0x03 (two channels) and 0 both give -1.
int EmbedChannelToIndex(uint16_t wMask) {
  for (int i = 0; i < 4; ++i)
    if (wMask == kChannelMasks[i]) return i;
  return -1;
}

// The row "Other" (index 4) and an empty selection (-1) fall outside the range and hand back the
// old mask, so a mask the list cannot show survives OK.
uint16_t EmbedIndexToChannel(int nIndex, uint16_t wOld) { return nIndex >= 0 && nIndex < 4 ? kChannelMasks[nIndex] : wOld; }

std::string CheckEmbedSettings(const CaptionEmbedSettings& s) {
  if (!s.m_bMultiplePrograms) return {};
  int nOn = 0;
  for (size_t p = 0; p < s.m_programs.size(); ++p) {
    if (!s.m_programs[p].m_bEnable) continue;
    ++nOn;
    // Each program is compared with the earlier ones only, so a pair is tested once and the lower
    // letter is named first. With A and C both on 0x01 the text starts "Program A and Program C".
    // A mask of 0 clashes with nothing.
    for (size_t q = 0; q < p; ++q)
      if (s.m_programs[q].m_bEnable && (s.m_programs[q].m_wChannelMask & s.m_programs[p].m_wChannelMask))
        return ProgramName(static_cast<int>(q)) + " and " + ProgramName(static_cast<int>(p)) +
               " use the same 608 channel: give each exported program a channel of its own.";
  }
  if (nOn == 0) return "Choose at least one program to export.";
  return {};
}

CCapExportSettingsDlg::CCapExportSettingsDlg(const CaptionEmbedSettings& s, QWidget* pParent)
    : CDialog(IDD_CAPTION_EXPORT_SETTINGS, pParent), m_settings(s) {
  // The controls of the six programs have consecutive ids, so the first id of a column plus p
  // reaches the row of program p.
  for (int p = 0; p < 6; ++p) {
    if (auto* c = qobject_cast<QComboBox*>(GetDlgItem(IDC_CAPTION_EXPORT_SETTINGS_4440_COMBO + p))) {
      for (const char* name : kChannelNames) c->addItem(name);
      // A mask of another kind stays until a channel is chosen.
      if (EmbedChannelToIndex(s.m_programs[static_cast<size_t>(p)].m_wChannelMask) < 0) c->addItem("Other");
    }
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_CAPTION_EXPORT_SETTINGS_PROGRAM_A_CHECK + p)))
      QObject::connect(b, &QAbstractButton::clicked, this, [this] { UpdateControls(); });
  }
  for (int id : {IDC_CAPTION_EXPORT_SETTINGS_EXPORT_ONLY_THE_CURRENTLY_RADIO, IDC_CAPTION_EXPORT_SETTINGS_EXPORT_MULTIPLE_PROGRAMS_RADIO})
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
      QObject::connect(b, &QAbstractButton::clicked, this, [this] { UpdateControls(); });
}

// The dialog works on its own copy; the caller's record is written only after OK.
bool CCapExportSettingsDlg::EditSettings(CaptionEmbedSettings& s, QWidget* pParent) {
  CCapExportSettingsDlg dlg(s, pParent);
  if (dlg.DoModal() != IDOK) return false;
  s = dlg.m_settings;
  return true;
}

// Runs in both directions: m_bSaveAndValidate true reads the controls into m_settings, false fills
// the controls from it. The flags pass through int locals for DDX_Check and are written back only
// when saving.
void CCapExportSettingsDlg::DoDataExchange(CDataExchange& dx) {
  int nMode = m_settings.m_bMultiplePrograms ? 1 : 0;
  DDX_Radio(dx, IDC_CAPTION_EXPORT_SETTINGS_EXPORT_ONLY_THE_CURRENTLY_RADIO, nMode);
  m_settings.m_bMultiplePrograms = nMode == 1;
  if (!dx.m_bSaveAndValidate)
    SetDlgItemText(IDC_CAPTION_EXPORT_SETTINGS_4423_TEXT, "Current program: " + std::string(1, static_cast<char>('A' + m_settings.m_nCurrentProgram % 6)));
  for (int p = 0; p < 6; ++p) {
    CaptionEmbedProgram& e = m_settings.m_programs[static_cast<size_t>(p)];
    int on = e.m_bEnable, cap = e.m_bCaptionData, vchip = e.m_bVChip, webtv = e.m_bWebTV, wink = e.m_bWink;
    DDX_Check(dx, IDC_CAPTION_EXPORT_SETTINGS_PROGRAM_A_CHECK + p, on);
    DDX_Check(dx, IDC_CAPTION_EXPORT_SETTINGS_4450_CHECK + p, cap);
    DDX_Check(dx, IDC_CAPTION_EXPORT_SETTINGS_4460_CHECK + p, vchip);
    DDX_Check(dx, IDC_CAPTION_EXPORT_SETTINGS_4470_CHECK + p, webtv);
    DDX_Check(dx, IDC_CAPTION_EXPORT_SETTINGS_4480_CHECK + p, wink);
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_CAPTION_EXPORT_SETTINGS_4440_COMBO + p));
    if (dx.m_bSaveAndValidate) {
      e.m_bEnable = on;
      e.m_bCaptionData = cap;
      e.m_bVChip = vchip;
      e.m_bWebTV = webtv;
      e.m_bWink = wink;
      if (combo) e.m_wChannelMask = EmbedIndexToChannel(combo->currentIndex(), e.m_wChannelMask);
    } else if (combo) {
      const int i = EmbedChannelToIndex(e.m_wChannelMask);
      // "Other" was added behind the four channels, so it sits at index 4 whenever the mask
      // matches none of them.
      combo->setCurrentIndex(i < 0 ? 4 : i);
    }
  }
}

void CCapExportSettingsDlg::UpdateControls() {
  const bool bMultiple = GetCheck(IDC_CAPTION_EXPORT_SETTINGS_EXPORT_MULTIPLE_PROGRAMS_RADIO) != 0;
  for (int p = 0; p < 6; ++p) {
    // With several programs the row follows its own check box; otherwise only the current
    // program's row is open, and the check boxes themselves are disabled.
    const bool bRow = bMultiple ? GetCheck(IDC_CAPTION_EXPORT_SETTINGS_PROGRAM_A_CHECK + p) != 0 : p == m_settings.m_nCurrentProgram;
    EnableDlgItem(IDC_CAPTION_EXPORT_SETTINGS_PROGRAM_A_CHECK + p, bMultiple);
    for (int base : {IDC_CAPTION_EXPORT_SETTINGS_4440_COMBO, IDC_CAPTION_EXPORT_SETTINGS_4450_CHECK, IDC_CAPTION_EXPORT_SETTINGS_4460_CHECK, IDC_CAPTION_EXPORT_SETTINGS_4470_CHECK, IDC_CAPTION_EXPORT_SETTINGS_4480_CHECK}) EnableDlgItem(base + p, bRow);
  }
}

void CCapExportSettingsDlg::OnOK() {
  // UpdateData writes straight into m_settings, so the copy is needed to take the values back when
  // the check refuses them. The dialog then stays open with the controls as the user left them.
  const CaptionEmbedSettings before = m_settings;
  if (!UpdateData(true)) return;
  const std::string err = CheckEmbedSettings(m_settings);
  if (!err.empty()) {
    m_settings = before;
    ShowMessageBox(this, err, ReportButtons::Ok, ReportIcon::Warning);
    return;
  }
  EndDialog(IDOK);
}
