// The video compressor settings dialog (see CVideoCompressorOptions.h).
#include "video/ui/CVideoCompressorOptions.h"

#include <QComboBox>

#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

#include <algorithm>

namespace {
// Lets the user choose a video compressor and edit its settings, with the decisions left to the
// rules object. The names and index are set before DoModal; OnInitDialog fills the list and starts
// the rules with them. A new selection goes to the rules first and ShowControls then redraws from
// their state. OK hands the typed texts to the rules and takes the index back from them.
constexpr int IDC_COMPRESSOR = 1506, IDC_CONFIGURE = 1520;
constexpr int IDC_KEYFRAME = 1508, IDC_PFRAMES = 1509, IDC_QUALITY = 1510, IDC_WINDOW = 1511;
constexpr int IDC_KEYFRAME_LABEL = 1512, IDC_PFRAMES_LABEL = 1513, IDC_QUALITY_LABEL = 1514, IDC_WINDOW_LABEL = 1515;
constexpr int IDC_KEYFRAME_DEFAULT = 1516, IDC_PFRAMES_DEFAULT = 1517, IDC_QUALITY_DEFAULT = 1518,
              IDC_WINDOW_DEFAULT = 1519;
}  // namespace

void CVideoCompressorOptions::OnInitDialog() {
  auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_COMPRESSOR));
  if (combo) {
    // Adding the first entry makes it current and would signal a change. The handler is connected
    // only after filling, so it sees nothing but later selections.
    combo->blockSignals(true);
    for (const std::string& name : m_names) combo->addItem(QString::fromStdString(name));
    combo->setCurrentIndex(m_nIndex);
    combo->blockSignals(false);
    QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this](int n) { OnSelchangeCompressor(n); });
  }
  m_rules.Init(m_names, m_nIndex);
  ShowControls();
}

void CVideoCompressorOptions::OnSelchangeCompressor(int nIndex) {
  // Qt reports -1 when the list has no current entry.
  if (nIndex < 0) return;
  m_nIndex = nIndex;
  m_rules.SelectionChanged(nIndex);
  ShowControls();
}

void CVideoCompressorOptions::ShowControls() {
  EnableDlgItem(IDC_CONFIGURE, m_rules.ConfigureEnabled());
  struct Row {
    const CompressorSettingState& state;
    int nEdit, nLabel, nDefault;
    std::string strValue;
  };
  // The texts of all four rows are fetched before the first control is written.
  const Row rows[] = {
      {m_rules.QualityState(), IDC_QUALITY, IDC_QUALITY_LABEL, IDC_QUALITY_DEFAULT, m_rules.QualityText()},
      {m_rules.KeyFrameState(), IDC_KEYFRAME, IDC_KEYFRAME_LABEL, IDC_KEYFRAME_DEFAULT, m_rules.KeyFrameText()},
      {m_rules.PFramesState(), IDC_PFRAMES, IDC_PFRAMES_LABEL, IDC_PFRAMES_DEFAULT, m_rules.PFramesText()},
      {m_rules.WindowState(), IDC_WINDOW, IDC_WINDOW_LABEL, IDC_WINDOW_DEFAULT, m_rules.WindowSizeText()},
  };
  for (const Row& r : rows) {
    EnableDlgItem(r.nEdit, r.state.bEnabled);
    EnableDlgItem(r.nLabel, r.state.bEnabled);
    EnableDlgItem(r.nDefault, r.state.bEnabled);
    SetDlgItemText(r.nDefault, r.state.strDefault);
    SetDlgItemText(r.nEdit, r.strValue);
  }
  for (int id : {IDC_WINDOW, IDC_WINDOW_LABEL, IDC_WINDOW_DEFAULT})
    ShowDlgItem(id, CVideoCompressorOptionsRules::WindowControlsVisible());
}

void CVideoCompressorOptions::OnOK() {
  m_rules.TakeEdits(GetDlgItemText(IDC_KEYFRAME), GetDlgItemText(IDC_PFRAMES), GetDlgItemText(IDC_QUALITY),
                    GetDlgItemText(IDC_WINDOW));
  m_nIndex = m_rules.SelectedIndex();
  CDialog::OnOK();
}

bool ShowVideoCompressorOptions(QWidget* pParent, const std::vector<std::string>& names, int& nIndex) {
  // The dialog's rules are given both objects, so they are declared first and destroyed after the
  // dialog.
  CFfVideoCompressorCatalog catalog;
  CShowingReporter reporter(pParent);
  CVideoCompressorOptions dlg(catalog, reporter, pParent);
  dlg.m_names = names;
  // With five names an index of 9 becomes 4 and -1 becomes 0. An empty list is handled apart, as
  // clamp needs an upper bound not below the lower one.
  dlg.m_nIndex = names.empty() ? 0 : std::clamp(nIndex, 0, static_cast<int>(names.size()) - 1);
  if (dlg.DoModal() != IDOK) return false;
  nIndex = dlg.m_nIndex;
  return true;
}
