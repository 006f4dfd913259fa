// The batch conversion dialog on Qt.
#include "app/CBatchDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>

#include "document/CConfiguration.h"
#include "ui/core/Resources.h"
#include "ui/qt/CListBoxWithDrop.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

namespace {

// The inputs that are disabled while a run is under way.
constexpr int kRunLocked[] = {1736, 1725, 1729, 1737, 1868, 1727, 1732, 1731, 1722, 1735};

struct GroupControls {
  BatchGroup group;
  std::vector<int> ids;
};
const GroupControls kGroups[] = {
    {BatchGroup::VideoSource, {1734, 1728, 1729}},
    {BatchGroup::KwvOptions, {1869, 1870, 1868}},
    {BatchGroup::SmpteTtOptions, {1872, 1873}},
    {BatchGroup::FontSize, {1879, 1880, 1881}},
    {BatchGroup::SccSeparator, {1939, 1940, 1941}},
    {BatchGroup::Export3Frame, {2167}},
    {BatchGroup::Import3Frame, {2168, 2166}},
    {BatchGroup::AafOptions, {2013, 2014, 2015, 1976}},
};

// A drop list in the place of its template's placeholder.
CListBoxWithDrop* PlaceDropList(CDialog& dlg, int nId) {
  QWidget* placeholder = dlg.GetDlgItem(nId);
  auto* list = new CListBoxWithDrop(&dlg);
  if (placeholder) {
    list->setGeometry(placeholder->geometry());
    placeholder->hide();
  }
  return list;
}

std::vector<std::string> ListLines(const QListWidget* list) {
  std::vector<std::string> lines;
  for (int i = 0; list && i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  return lines;
}

void FillList(QListWidget* list, const std::vector<std::string>& lines) {
  if (!list) return;
  const QSignalBlocker block(list);
  list->clear();
  for (const std::string& s : lines) list->addItem(QString::fromStdString(s));
}

std::vector<std::string> BrowseFiles(QWidget* parent, const std::string& title, const std::string& filter) {
  std::vector<std::string> out;
  const QStringList files = QFileDialog::getOpenFileNames(parent, QString::fromStdString(title), {},
                                                          QString::fromStdString(filter));
  for (const QString& f : files) out.push_back(f.toStdString());
  return out;
}

// "Text (*.txt)|*.txt|All Files (*.*)|*.*||" as "Text (*.txt);;All Files (*.*)".
std::string QtFilter(const std::string& filter) {
  std::string out;
  size_t pos = 0;
  while (pos < filter.size()) {
    const size_t bar = filter.find('|', pos);
    if (bar == std::string::npos || bar == pos) break;
    const size_t next = filter.find('|', bar + 1);
    if (!out.empty()) out += ";;";
    out += filter.substr(pos, bar - pos);
    pos = next == std::string::npos ? filter.size() : next + 1;
  }
  return out;
}

}  // namespace

CBatchDlg::CBatchDlg(CQuilloDoc* pDoc, CConfiguration& config, BatchItemRunner runner, QWidget* pParent)
    : CDialog(294, pParent), m_rules(pDoc, config), m_runner(std::move(runner)) {
  m_pImportList = PlaceDropList(*this, 1724);
  m_pVideoList = PlaceDropList(*this, 1728);
  m_chooseFiles = [this](const std::string& title, const std::string& filter) {
    return BrowseFiles(this, title, QtFilter(filter));
  };
  m_chooseFolder = [this](const std::string& start, std::string& folder) {
    const QString f = QFileDialog::getExistingDirectory(this, "Choose Output Folder", QString::fromStdString(start));
    if (f.isEmpty()) return false;
    folder = f.toStdString();
    return true;
  };
  // A drop on either list rebuilds the output names at once.
  m_hWnd = CUiLoop::Get().Messages().Register(&m_target);
  SetWindowHandle(this, m_hWnd);
  m_target.OnMessage(WM_FILES_DROPPED, [this](intptr_t, intptr_t) -> intptr_t {
    ReadLists();
    ShowState();
    return 0;
  });
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(1727)))
    QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int n) {
      if (n < 0) return;
      ReadControls();
      m_rules.SetNameSource(n);
      ShowState();
    });
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(1731)))
    QObject::connect(edit, &QLineEdit::editingFinished, this, [this] {
      ReadControls();
      m_rules.Refresh();
      ShowState();
    });
}

CBatchDlg::~CBatchDlg() { CUiLoop::Get().Messages().Unregister(m_hWnd); }

void CBatchDlg::OnInitDialog() {
  m_rules.Initialize();
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(1727))) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (const char* s : kBatchNameSources) combo->addItem(s);
    combo->setCurrentIndex(m_rules.m_nNameSource);
  }
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(1868))) {
    combo->clear();
    for (const char* s : kBatchFrameRates) combo->addItem(s);
    combo->setCurrentIndex(m_rules.m_nFrameRate);
  }
  SetCheck(1873, m_rules.m_bIncludeRaw608);
  SetControlText(1879, std::to_string(m_rules.m_nFontSize));
  SetCheck(m_rules.m_bSemicolon ? 1941 : 1940, 1);
  SetCheck(2166, m_rules.m_bImport3Frame);
  SetCheck(2167, m_rules.m_bExport3Frame);
  SetCheck(m_rules.m_bAafProgressive ? 2015 : 2014, 1);
  SetCheck(1976, 0);
  EnterRunning(false);
  ShowState();
}

void CBatchDlg::ReadLists() {
  m_rules.m_importFiles = ListLines(m_pImportList);
  m_rules.m_videoFiles = ListLines(m_pVideoList);
  m_rules.Refresh();
}

void CBatchDlg::ReadControls() {
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(1868))) m_rules.m_nFrameRate = std::max(0, combo->currentIndex());
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(1727))) m_rules.m_nNameSource = combo->currentIndex() == 0 ? 0 : 1;
  m_rules.m_strOutputFolder = GetControlText(1731);
  m_rules.m_bIncludeRaw608 = GetCheck(1873) != 0;
  // The font size is 1 to 200; text that is no number keeps the last value.
  try {
    m_rules.m_nFontSize = std::clamp(std::stoi(GetControlText(1879)), 1, 200);
  } catch (const std::exception&) {
  }
  m_rules.m_bSemicolon = GetCheck(1941) != 0;
  m_rules.m_bImport3Frame = GetCheck(2166) != 0;
  m_rules.m_bExport3Frame = GetCheck(2167) != 0;
  m_rules.m_bAafProgressive = GetCheck(2015) != 0;
  m_rules.m_bPreserveMxf = GetCheck(1976) != 0;
  ReadLists();
}

void CBatchDlg::ShowState() {
  SetControlText(2143, m_rules.m_strImportName);
  SetControlText(2105, m_rules.m_strExportName);
  if (GetControlText(1731) != m_rules.m_strOutputFolder) SetControlText(1731, m_rules.m_strOutputFolder);
  FillList(m_pImportList, m_rules.m_importFiles);
  FillList(m_pVideoList, m_rules.m_videoFiles);
  FillList(qobject_cast<QListWidget*>(GetDlgItem(1730)), m_rules.m_outputNames);
  if (!m_rules.m_bRunning) {
    for (const GroupControls& g : kGroups) {
      const bool on = m_rules.IsGroupEnabled(g.group);
      for (int id : g.ids) EnableDlgItem(id, on);
    }
    if (m_pVideoList) m_pVideoList->setEnabled(m_rules.IsGroupEnabled(BatchGroup::VideoSource));
    EnableDlgItem(1722, m_rules.CanRun());
  }
}

void CBatchDlg::EnterRunning(bool bRunning) {
  for (int id : kRunLocked) EnableDlgItem(id, !bRunning);
  EnableDlgItem(1871, bRunning);
  if (m_pImportList) m_pImportList->setEnabled(!bRunning);
  if (m_pVideoList) m_pVideoList->setEnabled(!bRunning && m_rules.IsGroupEnabled(BatchGroup::VideoSource));
  if (!bRunning) ShowState();
}

void CBatchDlg::OnCommand(int nID) {
  switch (nID) {
    case 1725:  // import files
    case 1729: {  // video source files
      ReadControls();
      const bool bImport = nID == 1725;
      const std::vector<std::string> files =
          m_chooseFiles(bImport ? "Select Import Files" : "Select Video Source Files",
                        bImport ? m_rules.m_strImportFilter : m_rules.m_strExportFilter);
      if (bImport)
        m_rules.AddImportFiles(files);
      else
        m_rules.AddVideoFiles(files);
      ShowState();
      break;
    }
    case 1732: {  // output folder
      ReadControls();
      std::string folder;
      if (m_chooseFolder && m_chooseFolder(m_rules.m_strOutputFolder, folder)) m_rules.SetOutputFolder(folder);
      ShowState();
      break;
    }
    case 1736:  // the import type
    case 1737: {  // the export type
      ReadControls();
      const bool bExport = nID == 1737;
      if (m_chooseType && m_chooseType(bExport)) {
        if (bExport)
          m_rules.TakeExportType(m_rules.m_config.m_ExportOptions);
        else
          m_rules.TakeImportType(m_rules.m_config.m_ImportOptions);
      }
      m_rules.Refresh();
      ShowState();
      break;
    }
    case 1735:  // clear
      m_rules.ClearLists();
      ShowState();
      break;
    case 1722: {  // run
      ReadControls();
      if (!m_rules.CanRun()) break;
      m_rules.StartRun();
      EnterRunning(true);
      if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(1882))) {
        bar->setRange(0, static_cast<int>(m_rules.m_outputNames.size()));
        bar->setValue(0);
      }
      QTimer::singleShot(0, this, [this] { RunStep(); });
      break;
    }
    case 1871:  // abort
      if (!m_rules.m_bRunning) break;
      m_bAsking = true;
      if (ShowMessageBox(this, "Abort Batch Operation ?", ReportButtons::YesNo, ReportIcon::Question) == IDYES)
        m_rules.m_bAbort = true;
      m_bAsking = false;
      break;
    default: break;
  }
}

void CBatchDlg::RunStep() {
  if (!m_rules.m_bRunning) return;
  // While the Abort question is open the next item waits for its answer.
  if (m_bAsking) {
    QTimer::singleShot(50, this, [this] { RunStep(); });
    return;
  }
  const int n = m_rules.m_nNextItem;
  if (n < static_cast<int>(m_rules.m_outputNames.size()) && !m_rules.m_bAbort)
    SetControlText(1883, "Converting " + std::to_string(n + 1) + " of " +
                             std::to_string(m_rules.m_outputNames.size()) + ": " + m_rules.m_outputNames[n]);
  const CBatchDlgRules::Step step = m_rules.RunNext(m_runner);
  if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(1882))) bar->setValue(m_rules.m_nNextItem);
  if (step == CBatchDlgRules::Step::Ran) {
    QTimer::singleShot(0, this, [this] { RunStep(); });
    return;
  }
  m_rules.EndRun();
  EnterRunning(false);
  SetControlText(1883, step == CBatchDlgRules::Step::Aborted ? "Aborted." : step == CBatchDlgRules::Step::Finished ? "Done." : "");
  if (step == CBatchDlgRules::Step::ImportError || step == CBatchDlgRules::Step::ExportError)
    ShowMessageBox(this, m_rules.m_strError, ReportButtons::Ok, ReportIcon::Error);
  if (m_onRunEnded) m_onRunEnded();
}

void CBatchDlg::OnCancel() {
  // Nothing closes the dialog while a run is under way.
  if (!m_rules.m_bRunning) CDialog::OnCancel();
}

void CBatchDlg::closeEvent(QCloseEvent* e) {
  if (m_rules.m_bRunning)
    e->ignore();
  else
    CDialog::closeEvent(e);
}

void RunBatchDialog(CQuilloDoc* pDoc, CConfiguration& config, int& bActive, BatchItemRunner runner,
                    const CBatchDlg::TypeChooser& chooseType, QWidget* pParent) {
  if (bActive) return;  // never twice at the same time
  bActive = 1;
  {
    CBatchDlg dlg(pDoc, config, std::move(runner), pParent);
    dlg.SetTypeChooser(chooseType);
    dlg.DoModal();
  }
  bActive = 0;
}
