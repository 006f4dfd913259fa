// The merge options window on a real dialog (offscreen): the sorted document types with the stored one (or
// ASCII Text) selected, the default extension, the refused overwrite that keeps the window open, Browse's
// request, and the Merge Import command that shows the window only for a base with time codes.
#include "formats/ui/MergeOptsDlgQt.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "formats/ui/WizardCommands.h"
#include "formats/ui/WizardQt.h"
#include "platform/Reporter.h"
#include "ui/qt/Screenshot.h"

namespace {

namespace fs = std::filesystem;

void EnsureApplication() {
  if (QApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char arg0[] = "test_formatsui";
  static char* argv[] = {arg0, nullptr};
  new QApplication(argc, argv);
}

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "quillo-mergedlg-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string operator/(const std::string& n) const { return (dir / n).string(); }
};

// Answers the window's questions in order (No when none is left) and keeps them.
struct ScriptedReporter : CSilentReporter {
  std::deque<ReportAnswer> answers;
  std::vector<std::string> questions;
  std::vector<std::string> titles;  // of the questions asked under a title of their own
  ReportAnswer AskTitled(const std::string& title, const std::string& text, ReportButtons b, ReportAnswer d,
                         ReportIcon i) override {
    titles.push_back(title);
    return Ask(text, b, d, i);
  }
  ReportAnswer Ask(const std::string& text, ReportButtons, ReportAnswer, ReportIcon) override {
    questions.push_back(text);
    if (answers.empty()) return ReportAnswer::No;
    const ReportAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool IsBatchMode() const override { return false; }
};

// What the hook saw and what it does: the operator's actions as a function of the open window.
struct Seen {
  std::string title, selected, name;
  std::vector<std::string> entries;
  bool openAfterOk = false;
  int runs = 0;
};
Seen g_seen;
std::function<void(QDialog&)> g_act;

void Hook(QDialog& dialog) {
  ++g_seen.runs;
  g_seen.title = dialog.windowTitle().toStdString();
  auto* combo = dialog.findChild<QComboBox*>("type1261");
  g_seen.entries.clear();
  for (int i = 0; i < combo->count(); ++i) g_seen.entries.push_back(combo->itemText(i).toStdString());
  g_seen.selected = combo->currentText().toStdString();
  if (g_act) g_act(dialog);
  g_seen.name = dialog.findChild<QLineEdit*>("name1262")->text().toStdString();
}

// Picks the entry, types the name and presses OK; the window stays open when OK was refused, and is then
// cancelled.
std::function<void(QDialog&)> Fill(const std::string& entry, const std::string& name, const std::string& shot = {}) {
  return [=](QDialog& dialog) {
    auto* combo = dialog.findChild<QComboBox*>("type1261");
    combo->setCurrentIndex(combo->findText(QString::fromStdString(entry)));
    dialog.findChild<QLineEdit*>("name1262")->setText(QString::fromStdString(name));
    if (!shot.empty()) {
      fs::create_directories(std::string(QUILLO_BINARY_DIR) + "/screenshots");
      EXPECT_TRUE(SaveWidgetScreenshot(&dialog, std::string(QUILLO_BINARY_DIR) + "/screenshots/" + shot));
    }
    dialog.accept();
    g_seen.openAfterOk = dialog.result() != QDialog::Accepted;
    if (g_seen.openAfterOk) dialog.reject();
  };
}

struct HookScope {
  HookScope() {
    EnsureApplication();
    g_seen = Seen();
    SetMergeOptsTestHook(Hook);
  }
  ~HookScope() {
    SetMergeOptsTestHook(nullptr);
    g_act = nullptr;
    CQtWizardHost::s_fileHook = nullptr;
  }
};

TEST(MergeOptsDlg, ImportListsTheFourTypesSortedAndAddsTheExtension) {
  HookScope scope;
  Scratch s;
  ScriptedReporter reporter;
  ImportOptions io;
  io.ImportFileType = 0;  // not offered: ASCII Text is selected
  g_act = Fill("Rich Text Format (*.rtf)", s / "notes", "merge-options.png");
  ASSERT_TRUE(RunMergeOptsDialog(io, {}, reporter, nullptr));
  EXPECT_EQ(g_seen.title, "Merge Import Options");
  EXPECT_EQ(g_seen.entries, (std::vector<std::string>{"ASCII Text (*.txt)", "Rich Text Format (*.rtf)",
                                                      "Word Document (*.doc)", "WordPerfect Document (*.wpd;*.doc)"}));
  EXPECT_EQ(g_seen.selected, "ASCII Text (*.txt)");
  EXPECT_EQ(g_seen.name, s / "notes.rtf");
  EXPECT_EQ(io.ImportFileType, 7);
  EXPECT_EQ(io.ImportFile, s / "notes.rtf");
  EXPECT_EQ(io.AsciiFileType, 2);
  EXPECT_TRUE(reporter.questions.empty());  // import asks nothing, not even for a missing file

  // The stored type is selected when it opens; WordPerfect gets no extension.
  g_act = Fill("WordPerfect Document (*.wpd;*.doc)", s / "notes");
  ASSERT_TRUE(RunMergeOptsDialog(io, {}, reporter, nullptr));
  EXPECT_EQ(g_seen.selected, "Rich Text Format (*.rtf)");
  EXPECT_EQ(io.ImportFileType, 6);
  EXPECT_EQ(io.ImportFile, s / "notes");
}

TEST(MergeOptsDlg, ExportRefusedOverwriteKeepsTheWindowOpenAndCancelChangesNothing) {
  HookScope scope;
  Scratch s;
  std::ofstream(s / "old.txt") << "keep";
  ScriptedReporter reporter;
  ExportOptions eo;
  eo.ExportFileType = 7;
  eo.ExportFile = "before.rtf";
  eo.TranslationMode = 0;
  g_act = Fill("ASCII Text (*.txt)", s / "old");
  EXPECT_FALSE(RunMergeOptsDialog(eo, {}, reporter, nullptr));  // No to the overwrite, then Cancel
  EXPECT_EQ(g_seen.title, "Merge Export Options");
  EXPECT_TRUE(g_seen.openAfterOk);
  ASSERT_EQ(reporter.questions.size(), 1u);
  EXPECT_EQ(reporter.questions[0], s / "old.txt" + " already exists.\n\nDo you want to replace it?");
  EXPECT_EQ(reporter.titles, std::vector<std::string>{"Overwrite File?"});
  EXPECT_EQ(eo.ExportFileType, 7);
  EXPECT_EQ(eo.ExportFile, "before.rtf");
  EXPECT_EQ(eo.TranslationMode, 0);

  // Yes replaces (the file stays until the export puts its own in place); a missing folder is created.
  reporter.answers = {ReportAnswer::Yes};
  g_act = Fill("ASCII Text (*.txt)", s / "old");
  ASSERT_TRUE(RunMergeOptsDialog(eo, {}, reporter, nullptr));
  EXPECT_EQ(eo.ExportFile, s / "old.txt");
  EXPECT_EQ(eo.ExportFileType, 13);
  EXPECT_EQ(eo.TranslationMode, 1);
  EXPECT_TRUE(fs::exists(s / "old.txt"));
  reporter.answers = {ReportAnswer::Yes};
  g_act = Fill("Word Document (*.doc)", s / "new/deeper/out");
  ASSERT_TRUE(RunMergeOptsDialog(eo, {}, reporter, nullptr));
  EXPECT_TRUE(fs::is_directory(s / "new/deeper"));
  EXPECT_EQ(eo.ExportFile, s / "new/deeper/out.doc");
  EXPECT_EQ(eo.ExportFileType, 5);
}

TEST(MergeOptsDlg, BrowseAsksForTheChosenTypeInTheInputFolder) {
  HookScope scope;
  ScriptedReporter reporter;
  FileDialogRequest asked;
  CQtWizardHost::s_fileHook = [&](const FileDialogRequest& r) {
    asked = r;
    return std::string("/somewhere/picked.doc");
  };
  g_act = [](QDialog& dialog) {
    auto* combo = dialog.findChild<QComboBox*>("type1261");
    combo->setCurrentIndex(combo->findText("Word Document (*.doc)"));
    dialog.findChild<QPushButton*>("browse1263")->click();
    g_seen.name = dialog.findChild<QLineEdit*>("name1262")->text().toStdString();
    dialog.reject();
  };
  ExportOptions eo;
  EXPECT_FALSE(RunMergeOptsDialog(eo, "/in/here", reporter, nullptr));
  EXPECT_EQ(asked.strFilter, "Word Document (*.doc)|*.doc||");
  EXPECT_EQ(asked.strFileName, "*.doc");
  EXPECT_EQ(asked.strTitle, "Export");
  EXPECT_EQ(asked.strFolder, "/in/here");
  EXPECT_TRUE(asked.bSave);
  EXPECT_EQ(g_seen.name, "/somewhere/picked.doc");
}

TEST(MergeOptsDlg, MergeImportCommandShowsTheWindowAfterRememberingTheBase) {
  HookScope scope;
  Scratch s;
  ScriptedReporter reporter;
  FormatContext ctx(reporter);
  CConfiguration cfg;
  CQuilloDoc doc;
  doc.SetTimeCodeMode(0);
  doc.GetProgram()->RemoveAllRows();
  WizardCommandContext c;
  c.pDoc = &doc;
  c.pConfig = &cfg;
  c.pFormatContext = &ctx;

  // A base without any start time aborts before the window.
  doc.AddRow();
  EXPECT_FALSE(RunMergeImportCommand(c));
  EXPECT_EQ(g_seen.runs, 0);
  EXPECT_EQ(reporter.m_strLastMessage, "No valid time code rows were found.\n\nThe Merge operation was aborted.");

  doc.GetProgram()->RemoveAllRows();
  doc.AddRow()->SetStartTimeText("00:00:01:00");
  doc.AddRow()->SetStartTimeText("00:00:04:00");
  doc.SetHorzPos(1, 0.25f);
  std::ofstream(s / "back.txt", std::ios::binary) << "1\tUno\r\n2\tDos\r\n";
  // Cancel: the rows stay.
  g_act = [](QDialog& dialog) { dialog.reject(); };
  EXPECT_FALSE(RunMergeImportCommand(c));
  EXPECT_EQ(g_seen.runs, 1);
  EXPECT_EQ(doc.GetRowCount(), 2);
  // OK: the translation replaces the rows with the base times and layouts; the choice stays in the settings.
  g_act = Fill("ASCII Text (*.txt)", s / "back.txt");
  ASSERT_TRUE(RunMergeImportCommand(c));
  EXPECT_EQ(cfg.m_ImportOptions.ImportFileType, 13);
  EXPECT_EQ(cfg.m_ImportOptions.ImportFile, s / "back.txt");
  EXPECT_EQ(cfg.m_ImportOptions.AsciiFileType, 2);
  ASSERT_EQ(doc.GetRowCount(), 2);
  CTimecode t;
  ASSERT_TRUE(doc.GetStartTime(2, t));
  EXPECT_EQ(t.GetFrames(), CTimecode("00:00:04:00", 0).GetFrames());
  float h = 0;
  doc.GetHorzPos(1, h);
  EXPECT_EQ(h, 0.25f);
  EXPECT_TRUE(doc.IsModified());
}

}  // namespace
