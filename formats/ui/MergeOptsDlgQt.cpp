// The merge options window and the merge commands (see MergeOptsDlgQt.h).
#include "formats/ui/MergeOptsDlgQt.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/MergeFile.h"
#include "formats/ui/WizardCommands.h"
#include "formats/ui/WizardQt.h"
#include "platform/Reporter.h"

namespace {

// Shows the merge options window and runs the merge import and export commands around it. A dialog
// run loads the options into a local rules object, lets the window edit only that object, and
// commits it back to the options after OK. Both commands pass the configuration's own record, so
// the choice outlasts the command, and then hand over to MergeImport or MergeExport. The test hook
// is shared by the import and export windows and takes the place of the modal run.
void (*g_testHook)(QDialog&) = nullptr;

// Template 225: "File Type" with the sorted list and its hint, "File Name" with the edit and Browse, then OK
// (default) and Cancel. OK keeps the window open when the rules refuse the name.
class CMergeOptsDlgQt : public QDialog {
public:
  CMergeOptsDlgQt(CMergeOptsRules& rules, const std::string& strDefInputDir, IReporter& reporter, QWidget* pParent)
      : QDialog(pParent), m_rules(rules), m_strDefInputDir(strDefInputDir), m_reporter(reporter) {
    setWindowTitle(rules.IsImport() ? "Merge Import Options" : "Merge Export Options");
    auto* layout = new QVBoxLayout(this);
    auto* typeGroup = new QGroupBox("File Type", this);
    auto* typeLayout = new QVBoxLayout(typeGroup);
    m_pType = new QComboBox(typeGroup);
    m_pType->setObjectName("type1261");
    // Runs before the signal is connected below, so filling the list cannot call the change
    // handler.
    FillTypeList();
    typeLayout->addWidget(m_pType);
    auto* hint = new QLabel("Use the drop-down list to select the type of file to import.", typeGroup);
    hint->setWordWrap(true);
    typeLayout->addWidget(hint);
    layout->addWidget(typeGroup);
    auto* nameGroup = new QGroupBox("File Name", this);
    auto* nameLayout = new QHBoxLayout(nameGroup);
    m_pName = new QLineEdit(QString::fromStdString(rules.m_strFileName), nameGroup);
    m_pName->setObjectName("name1262");
    m_pName->setMinimumWidth(320);
    nameLayout->addWidget(m_pName, 1);
    auto* browse = new QPushButton("Browse", nameGroup);
    browse->setObjectName("browse1263");
    browse->setAutoDefault(false);
    nameLayout->addWidget(browse);
    layout->addWidget(nameGroup);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(box);
    // accept is virtual, so this connection reaches the override below and OK passes through the
    // rules before the window can close.
    QObject::connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    QObject::connect(m_pType, &QComboBox::currentIndexChanged, this, [this](int) { OnSelChangeType(); });
  }

  // Closes the window only when the rules agree. The name is written back in both cases, so after
  // a refusal the operator goes on from the name the rules now hold.
  void accept() override {
    TakeData();
    const bool ok = m_rules.OnOK(m_reporter);
    m_pName->setText(QString::fromStdString(m_rules.m_strFileName));  // with the extension it may have got
    if (ok) QDialog::accept();
  }

private:
  // The entries in sorted order, each with its format id; the chosen type's entry selected, else the first.
  void FillTypeList() {
    struct Entry {
      std::string text;
      int nFormatId;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < CMergeOptsRules::Types().size(); ++i)
      entries.push_back({CMergeOptsRules::GetMergeTypeText(static_cast<int>(i), false),
                         CMergeOptsRules::Types()[i].nFormatId});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.text < b.text; });
    // The first item added to an empty combo box becomes current and emits currentIndexChanged. A
    // connected handler would then overwrite m_nFormatId before findData looks it up.
    const QSignalBlocker block(m_pType);
    m_pType->clear();
    for (const Entry& e : entries) m_pType->addItem(QString::fromStdString(e.text), e.nFormatId);
    const int at = m_pType->findData(m_rules.m_nFormatId);
    m_pType->setCurrentIndex(at >= 0 ? at : 0);
    // With signals blocked nothing has told the rules about the selection. This call stores the id
    // shown, which matters when the old id was not found and the first entry took its place.
    OnSelChangeType();
  }
  void OnSelChangeType() {
    // An empty list has index -1; the rules then keep the id they had.
    if (m_pType->currentIndex() >= 0) m_rules.m_nFormatId = m_pType->currentData().toInt();
  }
  void TakeData() {
    OnSelChangeType();
    m_rules.m_strFileName = m_pName->text().toStdString();
  }
  // Gives the row in Types() order, which GetMergeTypeText expects. The combo box index will not
  // do, because its entries are sorted by text. An id that is not in the table gives row 0.
  int TypeRow() const {
    const auto& types = CMergeOptsRules::Types();
    for (size_t i = 0; i < types.size(); ++i)
      if (types[i].nFormatId == m_rules.m_nFormatId) return static_cast<int>(i);
    return 0;
  }
  // The system's file dialog: the chosen type's filter, primed with its pattern, in DefInputDir.
  void OnBrowse() {
    // Brings the rules up to date first, since TypeRow searches by the rules' format id.
    TakeData();
    const std::string filter = CMergeOptsRules::GetMergeTypeText(TypeRow(), true);
    FileDialogRequest r;
    r.strFilter = filter;
    const size_t bar = filter.find('|');
    // Cuts out the pattern between the first two bars. For "Text (*.txt)|*.txt||" the bars are at
    // 12 and 18, so 18 - 12 - 1 = 5 characters from position 13 give "*.txt".
    r.strFileName = filter.substr(bar + 1, filter.find('|', bar + 1) - bar - 1);
    r.strTitle = m_rules.IsImport() ? "Import" : "Export";
    r.strFolder = m_strDefInputDir;
    r.bSave = !m_rules.IsImport();
    CQtWizardHost host(this);
    std::string path;
    // Cancel in the file dialog leaves the name edit as typed.
    if (!host.BrowseFile(r, path)) return;
    m_rules.m_strFileName = path;
    m_pName->setText(QString::fromStdString(path));
  }

  // Owned by RunDialog and edited in place, so it must outlive the window.
  CMergeOptsRules& m_rules;
  std::string m_strDefInputDir;
  IReporter& m_reporter;
  QComboBox* m_pType = nullptr;
  QLineEdit* m_pName = nullptr;
};

// One body for both kinds of options; the type picks the Begin and Commit of the rules. The rules
// are declared before the dialog because the dialog holds a reference to them.
template <typename Options>
bool RunDialog(Options& options, const std::string& strDefInputDir, IReporter& reporter, QWidget* pParent) {
  CMergeOptsRules rules;
  rules.Begin(options);
  CMergeOptsDlgQt dialog(rules, strDefInputDir, reporter, pParent);
  // A test hook fills and closes the window itself; the operator answers the modal run.
  const bool ok = g_testHook ? (g_testHook(dialog), dialog.result() == QDialog::Accepted)
                             : dialog.exec() == QDialog::Accepted;
  if (ok) rules.Commit(options);
  return ok;
}

}  // namespace

// The hook stays set for later windows until it is replaced; null brings back the modal run.
void SetMergeOptsTestHook(void (*hook)(QDialog& dialog)) { g_testHook = hook; }

bool RunMergeOptsDialog(ImportOptions& options, const std::string& strDefInputDir, IReporter& reporter,
                        QWidget* pParent) {
  return RunDialog(options, strDefInputDir, reporter, pParent);
}

bool RunMergeOptsDialog(ExportOptions& options, const std::string& strDefInputDir, IReporter& reporter,
                        QWidget* pParent) {
  return RunDialog(options, strDefInputDir, reporter, pParent);
}

bool RunMergeImportCommand(const WizardCommandContext& c) {
  if (!c.pConfig || !c.pDoc || !c.pFormatContext) return false;
  CConfiguration& cfg = *c.pConfig;
  IReporter& reporter = c.pFormatContext->Reporter();
  CMergeImportMemory memory;
  // The window's choice stays in the settings, as the wizards' do.
  const int error = MergeImport(*c.pDoc, cfg.m_ImportOptions, *c.pFormatContext, memory, [&](ImportOptions& o) {
    if (!RunMergeOptsDialog(cfg.m_ImportOptions, cfg.m_DefInputDir, reporter, c.pParent)) return false;
    // Only these three fields pass to the record that MergeImport hands in; its other settings are
    // left alone.
    o.ImportFileType = cfg.m_ImportOptions.ImportFileType;
    o.ImportFile = cfg.m_ImportOptions.ImportFile;
    o.AsciiFileType = cfg.m_ImportOptions.AsciiFileType;
    return true;
  });
  // Cancel in the window and a failed import both have to come back as a nonzero code, as this is
  // the only test before the document is reported as replaced.
  if (error != 0) return false;
  // The flag goes first, so a handler run by the notice already finds the document modified.
  c.pDoc->SetModifiedFlag(true);
  c.pDoc->NotifyChange({DocumentChange::Kind::DocumentReplaced});
  return true;
}

// MergeExport reads the same record the window has just committed to, so the chosen type and file
// stay in the settings even when the export fails.
bool RunMergeExportCommand(const WizardCommandContext& c) {
  if (!c.pConfig || !c.pDoc || !c.pFormatContext) return false;
  CConfiguration& cfg = *c.pConfig;
  if (!RunMergeOptsDialog(cfg.m_ExportOptions, cfg.m_DefInputDir, c.pFormatContext->Reporter(), c.pParent))
    return false;
  return MergeExport(*c.pDoc, cfg.m_ExportOptions, *c.pFormatContext) == 0;
}
