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

#include "app/resources/ControlIds.h"
#include "document/CConfiguration.h"
#include "ui/core/Resources.h"
#include "ui/qt/CListBoxWithDrop.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

namespace {

// The inputs that are disabled while a run is under way.
constexpr int kRunLocked[] = {IDC_QUILLORA_BATCH_SELECT_IMPORT_FILE_TYPE_BUTTON, IDC_QUILLORA_BATCH_BROWSE_BUTTON, IDC_QUILLORA_BATCH_BROWSE_BUTTON_2, IDC_QUILLORA_BATCH_SELECT_EXPORT_FILE_TYPE_BUTTON, IDC_QUILLORA_BATCH_FRAME_RATE_COMBO, IDC_QUILLORA_BATCH_OUTPUT_NAMES_FROM_COMBO, IDC_QUILLORA_BATCH_BROWSE_BUTTON_3, IDC_QUILLORA_BATCH_OUTPUT_FOLDER_EDIT, IDC_QUILLORA_BATCH_RUN_BUTTON, IDC_QUILLORA_BATCH_CLEAR_BUTTON};

// Ties one option group of the rules to the dialog controls that are switched on and off with it.
struct GroupControls {
  BatchGroup group;
  std::vector<int> ids;
};
// ShowState walks this table and gives each control the state of its group, so an id belongs in
// one group only: listed twice, it would keep the state of the later group. The area id under
// VideoSource names the placeholder that PlaceDropList hides, which is why ShowState sets the
// video drop list separately.
const GroupControls kGroups[] = {
    {BatchGroup::VideoSource, {IDC_QUILLORA_BATCH_VIDEO_SOURCE_FILES_TEXT, IDC_QUILLORA_BATCH_VIDEO_SOURCE_FILES_AREA, IDC_QUILLORA_BATCH_BROWSE_BUTTON_2}},
    {BatchGroup::KwvOptions, {IDC_QUILLORA_BATCH_KWV_EXPORT_OPTIONS_GROUP, IDC_QUILLORA_BATCH_FRAME_RATE_TEXT, IDC_QUILLORA_BATCH_FRAME_RATE_COMBO}},
    {BatchGroup::SmpteTtOptions, {IDC_QUILLORA_BATCH_SMPTE_TT_MAGIC_TT_GROUP, IDC_QUILLORA_BATCH_INCLUDE_TUNNELED_RAW_608_CHECK}},
    {BatchGroup::FontSize, {IDC_QUILLORA_BATCH_FONT_SIZE_EDIT, IDC_QUILLORA_BATCH_FONT_SIZE_TEXT, IDC_QUILLORA_BATCH_DEFAULT_80_TEXT}},
    {BatchGroup::SccSeparator, {IDC_QUILLORA_BATCH_SCC_CC_SONIC_EXPORT_GROUP, IDC_QUILLORA_BATCH_COLON_RADIO, IDC_QUILLORA_BATCH_SEMICOLON_RADIO}},
    {BatchGroup::Export3Frame, {IDC_QUILLORA_BATCH_ENABLE_3_FRAME_ENCODER_CHECK}},
    {BatchGroup::Import3Frame, {IDC_QUILLORA_BATCH_SCC_CC_IMPORT_OPTIONS_GROUP, IDC_QUILLORA_BATCH_ENABLE_3_FRAME_ENCODER_CHECK_2}},
    {BatchGroup::AafOptions, {IDC_QUILLORA_BATCH_AAF_EXPORT_OPTIONS_GROUP, IDC_QUILLORA_BATCH_INTERLACED_OR_PSF_1080I_RADIO, IDC_QUILLORA_BATCH_PROGRESSIVE_720P_1080P_RADIO, IDC_QUILLORA_BATCH_PRESERVE_INTERMEDIATE_MXF_FILES_CHECK}},
};

// A drop list in the place of its template's placeholder.
CListBoxWithDrop* PlaceDropList(CDialog& dlg, int nId) {
  QWidget* placeholder = dlg.GetDlgItem(nId);
  // The dialog is the Qt parent and deletes the list with itself, so the pointer handed back must
  // not be deleted by its holder.
  auto* list = new CListBoxWithDrop(&dlg);
  if (placeholder) {
    list->setGeometry(placeholder->geometry());
    placeholder->hide();
  }
  return list;
}

// A null list gives no lines, so callers need not check that the control exists.
std::vector<std::string> ListLines(const QListWidget* list) {
  std::vector<std::string> lines;
  for (int i = 0; list && i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
  return lines;
}

void FillList(QListWidget* list, const std::vector<std::string>& lines) {
  if (!list) return;
  // The rebuild must not look like user input, so the list emits no signals while it is emptied
  // and filled.
  const QSignalBlocker block(list);
  list->clear();
  for (const std::string& s : lines) list->addItem(QString::fromStdString(s));
}

// A cancelled dialog gives an empty vector, which OnCommand passes on as a choice of no files.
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
    // The closing "||" leaves pos on a bar, so the label would be empty and the loop ends. In the
    // example above, the pairs start at 0 and 19, and pos 39 is the final bar.
    if (bar == std::string::npos || bar == pos) break;
    const size_t next = filter.find('|', bar + 1);
    if (!out.empty()) out += ";;";
    // Only the label is copied: Qt takes the patterns from the parentheses inside it, so the
    // pattern half of each pair is skipped.
    out += filter.substr(pos, bar - pos);
    // A last pair without a closing bar has already been taken; moving pos to the end stops the
    // loop.
    pos = next == std::string::npos ? filter.size() : next + 1;
  }
  return out;
}

}  // namespace

// The state of the dialog lives in m_rules and the controls only mirror it: ReadControls copies
// the controls into the rules, and ShowState copies the rules back. The signal handlers connected
// here follow that pattern, so they must not run before OnInitDialog has filled the controls.
CBatchDlg::CBatchDlg(CQuilloDoc* pDoc, CConfiguration& config, BatchItemRunner runner, QWidget* pParent)
    : CDialog(IDD_QUILLORA_BATCH, pParent), m_rules(pDoc, config), m_runner(std::move(runner)) {
  m_pImportList = PlaceDropList(*this, IDC_QUILLORA_BATCH_IMPORT_FILES_AREA);
  m_pVideoList = PlaceDropList(*this, IDC_QUILLORA_BATCH_VIDEO_SOURCE_FILES_AREA);
  m_chooseFiles = [this](const std::string& title, const std::string& filter) {
    return BrowseFiles(this, title, QtFilter(filter));
  };
  m_chooseFolder = [this](const std::string& start, std::string& folder) {
    const QString f = QFileDialog::getExistingDirectory(this, "Choose Output Folder", QString::fromStdString(start));
    // An empty path means the user cancelled; folder is then left untouched and OnCommand keeps
    // the current one.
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
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_QUILLORA_BATCH_OUTPUT_NAMES_FROM_COMBO)))
    QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int n) {
      // The index is -1 when the combo has no current entry, as after clear(), and that is no name
      // source.
      if (n < 0) return;
      // The controls are read first because ShowState writes the rules back and would otherwise
      // undo input not yet taken over.
      ReadControls();
      m_rules.SetNameSource(n);
      ShowState();
    });
  // editingFinished comes on Enter or when the edit loses the focus, so the rules are not
  // refreshed at every key typed.
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_QUILLORA_BATCH_OUTPUT_FOLDER_EDIT)))
    QObject::connect(edit, &QLineEdit::editingFinished, this, [this] {
      ReadControls();
      m_rules.Refresh();
      ShowState();
    });
}

// The message handler captures this, so the handle is taken out of the loop's registry before the
// dialog's members go.
CBatchDlg::~CBatchDlg() { CUiLoop::Get().Messages().Unregister(m_hWnd); }

// The rules are initialized first because the controls below are filled from them.
void CBatchDlg::OnInitDialog() {
  m_rules.Initialize();
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_QUILLORA_BATCH_OUTPUT_NAMES_FROM_COMBO))) {
    // Without the block the first addItem would move the index to 0 and run the constructor's
    // handler, whose ReadControls would overwrite the rules from controls that are not filled yet.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const char* s : kBatchNameSources) combo->addItem(s);
    combo->setCurrentIndex(m_rules.m_nNameSource);
  }
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_QUILLORA_BATCH_FRAME_RATE_COMBO))) {
    combo->clear();
    for (const char* s : kBatchFrameRates) combo->addItem(s);
    combo->setCurrentIndex(m_rules.m_nFrameRate);
  }
  SetCheck(IDC_QUILLORA_BATCH_INCLUDE_TUNNELED_RAW_608_CHECK, m_rules.m_bIncludeRaw608);
  SetControlText(IDC_QUILLORA_BATCH_FONT_SIZE_EDIT, std::to_string(m_rules.m_nFontSize));
  SetCheck(m_rules.m_bSemicolon ? IDC_QUILLORA_BATCH_SEMICOLON_RADIO : IDC_QUILLORA_BATCH_COLON_RADIO, 1);
  SetCheck(IDC_QUILLORA_BATCH_ENABLE_3_FRAME_ENCODER_CHECK_2, m_rules.m_bImport3Frame);
  SetCheck(IDC_QUILLORA_BATCH_ENABLE_3_FRAME_ENCODER_CHECK, m_rules.m_bExport3Frame);
  SetCheck(m_rules.m_bAafProgressive ? IDC_QUILLORA_BATCH_PROGRESSIVE_720P_1080P_RADIO : IDC_QUILLORA_BATCH_INTERLACED_OR_PSF_1080I_RADIO, 1);
  // This box starts unchecked at every opening instead of showing a value from the rules;
  // ReadControls carries a later tick into m_bPreserveMxf.
  SetCheck(IDC_QUILLORA_BATCH_PRESERVE_INTERMEDIATE_MXF_FILES_CHECK, 0);
  EnterRunning(false);
  ShowState();
}

// A drop changes the list widgets directly, so the rules take the file names back from them before
// refreshing what depends on them.
void CBatchDlg::ReadLists() {
  m_rules.m_importFiles = ListLines(m_pImportList);
  m_rules.m_videoFiles = ListLines(m_pVideoList);
  m_rules.Refresh();
}

void CBatchDlg::ReadControls() {
  // No selection is index -1 and counts as the first frame rate.
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_QUILLORA_BATCH_FRAME_RATE_COMBO))) m_rules.m_nFrameRate = std::max(0, combo->currentIndex());
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(IDC_QUILLORA_BATCH_OUTPUT_NAMES_FROM_COMBO))) m_rules.m_nNameSource = combo->currentIndex() == 0 ? 0 : 1;
  m_rules.m_strOutputFolder = GetControlText(IDC_QUILLORA_BATCH_OUTPUT_FOLDER_EDIT);
  m_rules.m_bIncludeRaw608 = GetCheck(IDC_QUILLORA_BATCH_INCLUDE_TUNNELED_RAW_608_CHECK) != 0;
  // The font size is 1 to 200; text that is no number keeps the last value.
  try {
    // stoi stops at the first character that is no digit, so "12pt" gives 12; the clamp turns 0
    // into 1 and 250 into 200. A number too large for an int throws too, and so keeps the last
    // value.
    m_rules.m_nFontSize = std::clamp(std::stoi(GetControlText(IDC_QUILLORA_BATCH_FONT_SIZE_EDIT)), 1, 200);
  } catch (const std::exception&) {
  }
  m_rules.m_bSemicolon = GetCheck(IDC_QUILLORA_BATCH_SEMICOLON_RADIO) != 0;
  m_rules.m_bImport3Frame = GetCheck(IDC_QUILLORA_BATCH_ENABLE_3_FRAME_ENCODER_CHECK_2) != 0;
  m_rules.m_bExport3Frame = GetCheck(IDC_QUILLORA_BATCH_ENABLE_3_FRAME_ENCODER_CHECK) != 0;
  m_rules.m_bAafProgressive = GetCheck(IDC_QUILLORA_BATCH_PROGRESSIVE_720P_1080P_RADIO) != 0;
  m_rules.m_bPreserveMxf = GetCheck(IDC_QUILLORA_BATCH_PRESERVE_INTERMEDIATE_MXF_FILES_CHECK) != 0;
  // This comes last so that the Refresh in ReadLists works on the values just read above.
  ReadLists();
}

void CBatchDlg::ShowState() {
  SetControlText(IDC_QUILLORA_BATCH_NONE_SELECTED_EDIT, m_rules.m_strImportName);
  SetControlText(IDC_QUILLORA_BATCH_NONE_SELECTED_EDIT_2, m_rules.m_strExportName);
  // The edit is written only when its text differs, which leaves the cursor and selection alone
  // while the user works in it.
  if (GetControlText(IDC_QUILLORA_BATCH_OUTPUT_FOLDER_EDIT) != m_rules.m_strOutputFolder) SetControlText(IDC_QUILLORA_BATCH_OUTPUT_FOLDER_EDIT, m_rules.m_strOutputFolder);
  FillList(m_pImportList, m_rules.m_importFiles);
  FillList(m_pVideoList, m_rules.m_videoFiles);
  FillList(qobject_cast<QListWidget*>(GetDlgItem(IDC_QUILLORA_BATCH_OUTPUT_FILES_LIST)), m_rules.m_outputNames);
  // During a run the enabled states belong to EnterRunning; setting the groups here would unlock
  // inputs such as the frame rate combo.
  if (!m_rules.m_bRunning) {
    for (const GroupControls& g : kGroups) {
      const bool on = m_rules.IsGroupEnabled(g.group);
      for (int id : g.ids) EnableDlgItem(id, on);
    }
    if (m_pVideoList) m_pVideoList->setEnabled(m_rules.IsGroupEnabled(BatchGroup::VideoSource));
    EnableDlgItem(IDC_QUILLORA_BATCH_RUN_BUTTON, m_rules.CanRun());
  }
}

void CBatchDlg::EnterRunning(bool bRunning) {
  // Unlocking switches on all of these, even controls whose option group is off, such as the frame
  // rate combo. The ShowState at the end corrects that, so it has to stay after this loop.
  for (int id : kRunLocked) EnableDlgItem(id, !bRunning);
  EnableDlgItem(IDC_QUILLORA_BATCH_ABORT_BUTTON, bRunning);
  if (m_pImportList) m_pImportList->setEnabled(!bRunning);
  if (m_pVideoList) m_pVideoList->setEnabled(!bRunning && m_rules.IsGroupEnabled(BatchGroup::VideoSource));
  // ShowState sets the groups and the Run button only while m_bRunning is false, so the run must
  // be ended in the rules before this is called with false.
  if (!bRunning) ShowState();
}

void CBatchDlg::OnCommand(int nID) {
  switch (nID) {
    case IDC_QUILLORA_BATCH_BROWSE_BUTTON:  // import files
    case IDC_QUILLORA_BATCH_BROWSE_BUTTON_2: {  // video source files
      ReadControls();
      const bool bImport = nID == IDC_QUILLORA_BATCH_BROWSE_BUTTON;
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
    case IDC_QUILLORA_BATCH_BROWSE_BUTTON_3: {  // output folder
      ReadControls();
      std::string folder;
      if (m_chooseFolder && m_chooseFolder(m_rules.m_strOutputFolder, folder)) m_rules.SetOutputFolder(folder);
      ShowState();
      break;
    }
    case IDC_QUILLORA_BATCH_SELECT_IMPORT_FILE_TYPE_BUTTON:  // the import type
    case IDC_QUILLORA_BATCH_SELECT_EXPORT_FILE_TYPE_BUTTON: {  // the export type
      ReadControls();
      const bool bExport = nID == IDC_QUILLORA_BATCH_SELECT_EXPORT_FILE_TYPE_BUTTON;
      // The chooser only reports whether a type was chosen; the type itself is then read from the
      // options in the configuration. Without a chooser, or after a cancel, the types stay as they
      // were.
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
    case IDC_QUILLORA_BATCH_CLEAR_BUTTON:  // clear
      m_rules.ClearLists();
      ShowState();
      break;
    case IDC_QUILLORA_BATCH_RUN_BUTTON: {  // run
      ReadControls();
      // Checked again although the button was enabled, because ReadControls may just have brought
      // in changed input.
      if (!m_rules.CanRun()) break;
      m_rules.StartRun();
      EnterRunning(true);
      if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(IDC_QUILLORA_BATCH_1882_PROGRESS))) {
        // The bar counts finished items: three output names give a range of 0 to 3.
        bar->setRange(0, static_cast<int>(m_rules.m_outputNames.size()));
        bar->setValue(0);
      }
      // The first item starts from the event loop after this command has returned, so the locked
      // controls can be painted first. With this as context, Qt drops the timer if the dialog is
      // destroyed.
      QTimer::singleShot(0, this, [this] { RunStep(); });
      break;
    }
    case IDC_QUILLORA_BATCH_ABORT_BUTTON:  // abort
      if (!m_rules.m_bRunning) break;
      // The message box runs its own event loop, in which the timers of RunStep still fire; the
      // flag makes them wait.
      m_bAsking = true;
      // A Yes only sets a flag, which RunStep acts on at its next turn.
      if (ShowMessageBox(this, "Abort Batch Operation ?", ReportButtons::YesNo, ReportIcon::Question) == IDYES)
        m_rules.m_bAbort = true;
      m_bAsking = false;
      break;
    default: break;
  }
}

void CBatchDlg::RunStep() {
  // A timer that fires after the run has ended does nothing.
  if (!m_rules.m_bRunning) return;
  // While the Abort question is open the next item waits for its answer.
  if (m_bAsking) {
    QTimer::singleShot(50, this, [this] { RunStep(); });
    return;
  }
  const int n = m_rules.m_nNextItem;
  // The test also guards the index: past the last item there is no output name to show. The count
  // shown starts at 1, so item 0 of three reads "Converting 1 of 3".
  if (n < static_cast<int>(m_rules.m_outputNames.size()) && !m_rules.m_bAbort)
    SetControlText(IDC_QUILLORA_BATCH_1883_TEXT, "Converting " + std::to_string(n + 1) + " of " +
                             std::to_string(m_rules.m_outputNames.size()) + ": " + m_rules.m_outputNames[n]);
  const CBatchDlgRules::Step step = m_rules.RunNext(m_runner);
  if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(IDC_QUILLORA_BATCH_1882_PROGRESS))) bar->setValue(m_rules.m_nNextItem);
  if (step == CBatchDlgRules::Step::Ran) {
    // Each further item gets its own timer, so between two items the event loop can repaint and
    // deliver a click on Abort.
    QTimer::singleShot(0, this, [this] { RunStep(); });
    return;
  }
  // The order matters: EndRun comes before EnterRunning(false), whose ShowState looks at
  // m_bRunning, and the error box opens only once the controls are usable again.
  m_rules.EndRun();
  EnterRunning(false);
  // A step that ended in an error clears the line, since the message box below gives the reason.
  SetControlText(IDC_QUILLORA_BATCH_1883_TEXT, step == CBatchDlgRules::Step::Aborted ? "Aborted." : step == CBatchDlgRules::Step::Finished ? "Done." : "");
  if (step == CBatchDlgRules::Step::ImportError || step == CBatchDlgRules::Step::ExportError)
    ShowMessageBox(this, m_rules.m_strError, ReportButtons::Ok, ReportIcon::Error);
  if (m_onRunEnded) m_onRunEnded();
}

// Leaving in the middle of a run would destroy the dialog that the pending RunStep timer and the
// rules depend on.
void CBatchDlg::OnCancel() {
  // Nothing closes the dialog while a run is under way.
  if (!m_rules.m_bRunning) CDialog::OnCancel();
}

// Closing the window itself arrives here as a Qt event, so it needs the same guard as OnCancel.
void CBatchDlg::closeEvent(QCloseEvent* e) {
  if (m_rules.m_bRunning)
    e->ignore();
  else
    CDialog::closeEvent(e);
}

// Shows the dialog modally and returns when it is closed. bActive is the caller's flag: it is set
// for the whole life of the dialog, and a second call during that time returns at once.
void RunBatchDialog(CQuilloDoc* pDoc, CConfiguration& config, int& bActive, BatchItemRunner runner,
                    const CBatchDlg::TypeChooser& chooseType, QWidget* pParent) {
  if (bActive) return;  // never twice at the same time
  bActive = 1;
  {
    // The inner block destroys the dialog, and so unregisters its message handle, before bActive
    // is cleared.
    CBatchDlg dlg(pDoc, config, std::move(runner), pParent);
    dlg.SetTypeChooser(chooseType);
    dlg.DoModal();
  }
  bActive = 0;
}
