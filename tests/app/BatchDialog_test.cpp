// The batch conversion dialog: its rules (output names, option groups, the item records, the run's stops)
// driven directly, and the Qt dialog offscreen running real conversions through the application's batch
// job, compared with the command line's output for each file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CBatchDlg.h"
#include "app/CBatchDlgRules.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "tests/app/BatchTestUtil.h"
#include "ui/qt/CListBoxWithDrop.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"
#include "LiveShellSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks batch conversion at two levels that share the same flow: import and export types, then
// file lists, then a run. The rule tests use CBatchDlgRules without a window; ChooseTypes supplies
// both types, the lists yield m_outputNames, and after StartRun the items are read with ItemAt or
// stepped with RunNext. The window tests construct a Shell for the running application, press the
// type buttons of CBatchDlg, drop files on its list and let RunAndWait pump events until the run
// ends. Both types have to be in place before a run, because until then there are no output names
// and CanRun is false.
void ChooseTypes(CBatchDlgRules& r, int nImport, int nExport, const std::string& pattern) {
  ImportOptions i;
  i.ImportFileType = nImport;
  i.ImportFormatText = "Import " + std::to_string(nImport);
  r.TakeImportType(i);
  ExportOptions e;
  e.ExportFileType = nExport;
  e.ExportFormatText = "Export " + std::to_string(nExport);
  e.ExportFormatFilter = pattern;
  r.TakeExportType(e);
}

// An empty folder keeps the source's own folder, and a trailing slash is not doubled. Only the
// last extension is replaced, by the first pattern of the filter: "/in/a.b.txt" with
// "*.mpg;*.mpeg" gives "/in/a.b.mpg". An empty pattern just drops the extension.
TEST(BatchDialogRules, OutputNamesTable) {
  struct {
    const char* source;
    const char* folder;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"/in/a.txt", "", "*.scc", "/in/a.scc"},
      {"/in/a.txt", "/out", "*.scc", "/out/a.scc"},
      {"/in/a.txt", "/out/", "*.scc", "/out/a.scc"},
      {"/in/a.b.txt", "", "*.mpg;*.mpeg", "/in/a.b.mpg"},
      {"/in/noext", "", "*.vtt", "/in/noext.vtt"},
      {"a.txt", "", "*.srt", "a.srt"},
      {"/in/a.txt", "", "", "/in/a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CBatchDlgRules::OutputName(c.source, c.folder, c.pattern), c.expected) << c.source << " " << c.folder;
}

TEST(BatchDialogRules, NamesFollowTheSourceTypesAndLists) {
  CConfiguration config;
  CBatchDlgRules r(nullptr, config);
  r.Initialize();
  EXPECT_EQ(r.m_strImportName, "None Selected");
  r.AddImportFiles({"/in/a.txt", "/in/b.txt"});
  EXPECT_TRUE(r.m_outputNames.empty());  // no types yet
  EXPECT_FALSE(r.CanRun());
  // Types chosen after the files still produce names for the files already listed.
  ChooseTypes(r, 13, 4, "*.scc");
  EXPECT_EQ(r.m_outputNames, (std::vector<std::string>{"/in/a.scc", "/in/b.scc"}));
  EXPECT_TRUE(r.CanRun());
  // A new export type rebuilds the names with its extension.
  ChooseTypes(r, 13, 65, "*.srt");
  EXPECT_EQ(r.m_outputNames, (std::vector<std::string>{"/in/a.srt", "/in/b.srt"}));
  // Names from the video list: three videos, two import files used 1, 2, 1.
  r.AddVideoFiles({"/v/x.mpg", "/v/y.mpg", "/v/z.mpg"});
  r.SetNameSource(0);
  r.SetOutputFolder("/out");
  // A mismatch stops the test here, because the loop below indexes the names and videos up to 2.
  ASSERT_EQ(r.m_outputNames, (std::vector<std::string>{"/out/x.srt", "/out/y.srt", "/out/z.srt"}));
  r.StartRun();
  const char* imports[] = {"/in/a.txt", "/in/b.txt", "/in/a.txt"};
  for (int i = 0; i < 3; ++i) {
    // The import file is taken at i modulo 2, the video and output name at i itself, so item 2
    // pairs "/in/a.txt" with "/v/z.mpg" and "/out/z.srt".
    const CMyCmdLineInfo item = r.ItemAt(i);
    EXPECT_EQ(item.ImportFile, imports[i]);
    EXPECT_EQ(item.ExportInFile, r.m_videoFiles[i]);
    EXPECT_EQ(item.ExportOutFile, r.m_outputNames[i]);
    EXPECT_EQ(item.ImportType, 13);
    EXPECT_EQ(item.ExportType, 65);
  }
  // Clearing the lists alone makes a run impossible; the chosen types are not reset by this test.
  r.ClearLists();
  EXPECT_TRUE(r.m_outputNames.empty());
  EXPECT_FALSE(r.CanRun());
}

TEST(BatchDialogRules, GroupsByTypeTable) {
  // Each row lists the complete set of enabled groups, so a group left out must be disabled. The
  // side matters: type 4 turns on Export3Frame as the export type but Import3Frame as the import
  // type.
  struct {
    int nImport, nExport;
    std::vector<BatchGroup> on;
  } cases[] = {
      {13, 4, {BatchGroup::SccSeparator, BatchGroup::Export3Frame}},
      {21, 20, {BatchGroup::SccSeparator, BatchGroup::Import3Frame}},
      {4, 75, {BatchGroup::SmpteTtOptions, BatchGroup::FontSize, BatchGroup::Import3Frame}},
      {13, 81, {BatchGroup::SmpteTtOptions}},
      {13, 69, {BatchGroup::KwvOptions}},
      {13, 73, {BatchGroup::AafOptions}},
      {13, 33, {BatchGroup::VideoSource}},
      {13, 79, {BatchGroup::VideoSource}},
      {13, 65, {}},
  };
  // Only groups in this array are checked, so a group added to the dialog needs an entry here as
  // well as in the rows.
  const BatchGroup all[] = {BatchGroup::VideoSource, BatchGroup::KwvOptions,   BatchGroup::SmpteTtOptions,
                            BatchGroup::FontSize,    BatchGroup::SccSeparator, BatchGroup::Export3Frame,
                            BatchGroup::Import3Frame, BatchGroup::AafOptions};
  CConfiguration config;
  for (const auto& c : cases) {
    // Fresh rules for each row keep one pair of types from influencing the next.
    CBatchDlgRules r(nullptr, config);
    r.Initialize();
    ChooseTypes(r, c.nImport, c.nExport, "*.x");
    for (BatchGroup g : all) {
      const bool expected = std::find(c.on.begin(), c.on.end(), g) != c.on.end();
      EXPECT_EQ(r.IsGroupEnabled(g), expected) << c.nImport << " -> " << c.nExport << " group " << int(g);
    }
  }
}

TEST(BatchDialogRules, RunWritesTheSettingsAndTheRecord) {
  CConfiguration config;
  CQuilloDoc doc;
  CBatchDlgRules r(&doc, config);
  r.Initialize();
  // The opening frame rate is the document's time code mode held to 0 to 3; a mode of 5 would open
  // as 3.
  EXPECT_EQ(r.m_nFrameRate, std::clamp(doc.GetTimeCodeMode(), 0, 3));
  ChooseTypes(r, 4, 4, "*.scc");
  r.AddImportFiles({"/in/a.scc"});
  r.m_bSemicolon = true;
  r.m_bImport3Frame = true;
  r.m_bExport3Frame = true;
  // StartRun copies the choices into the settings, so it comes after the flags are set and before
  // any check.
  r.StartRun();
  EXPECT_EQ(config.m_ExportOptions.SccUseSemicolonForFrames, 1);
  EXPECT_EQ(config.m_ImportOptions.Import3FrameCompensation, 1);
  EXPECT_EQ(r.ItemAt(0).Export3FrameComp, 1);
  // The export compensation travels in the item record, whereas the import compensation above goes
  // to the settings.
  EXPECT_EQ(r.ItemAt(0).NoRaw608Section, -1);

  ChooseTypes(r, 13, 75, "*.xml");
  r.m_bIncludeRaw608 = false;
  r.m_nFontSize = 120;
  r.StartRun();
  // The flag is inverted on its way to the record: include false becomes "no raw" 1. The earlier
  // run had -1 here, as its export type has no such option.
  EXPECT_EQ(r.ItemAt(0).NoRaw608Section, 1);
  EXPECT_EQ(r.ItemAt(0).SmpteTtFontSize, 120);
  // m_bExport3Frame was set for the first run and is not cleared here, yet the record holds -1
  // because export type 75 does not enable that group.
  EXPECT_EQ(r.ItemAt(0).Export3FrameComp, -1);

  ChooseTypes(r, 13, 69, "*.kwv");
  // The 0 to 3 range applies to the opening value only; 5 reaches ExportFrameRate unchanged.
  r.m_nFrameRate = 5;
  // Preset to 1 so that the 0 expected afterwards proves StartRun cleared it.
  config.m_ImportOptions.SmpteImportNoRaw = 1;
  r.StartRun();
  EXPECT_EQ(config.m_ExportOptions.ExportFrameRate, 5);
  EXPECT_EQ(config.m_ImportOptions.SmpteImportNoRaw, 0);
}

TEST(BatchDialogRules, AnErrorStopsTheRunAndKeepsTheItemsBefore) {
  CConfiguration config;
  CBatchDlgRules r(nullptr, config);
  r.Initialize();
  ChooseTypes(r, 13, 65, "*.srt");
  r.AddImportFiles({"/in/1.txt", "/in/2.txt", "/in/3.txt"});
  // An import error names the source file and an export error the output file, each after its code
  // and a blank line.
  struct {
    int failAt;
    bool importSide;
    CBatchDlgRules::Step end;
    const char* message;
  } cases[] = {
      {1, true, CBatchDlgRules::Step::ImportError, "Import error 9511\n\n/in/2.txt"},
      {1, false, CBatchDlgRules::Step::ExportError, "Export error 201\n\n/in/2.srt"},
      {-1, false, CBatchDlgRules::Step::Finished, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ran;
    // The same rules object serves all rows, so a new run must begin at the first item and drop
    // the former error: the last row follows a failure and expects three items and no message.
    r.StartRun();
    CBatchDlgRules::Step step;
    while ((step = r.RunNext([&](const CMyCmdLineInfo& item, int& nImport, int& nExport) {
              // The size is read before the push, so it is the zero-based index of the current
              // item: failAt 1 hits the second item and -1 matches none. On success neither code
              // is written, so the test relies on RunNext passing both in as "no error".
              if (static_cast<int>(ran.size()) == c.failAt) (c.importSide ? nImport : nExport) = c.importSide ? 9511 : 201;
              ran.push_back(item.ImportFile);
            })) == CBatchDlgRules::Step::Ran) {
    }
    r.EndRun();
    EXPECT_EQ(step, c.end);
    EXPECT_EQ(r.m_strError, c.message);
    EXPECT_EQ(ran.size(), c.failAt < 0 ? 3u : 2u);  // item 3 never runs after a failure of item 2
  }
  // Abort: the next call ends the run, the item under way having finished.
  r.StartRun();
  int runs = 0;
  auto runner = [&](const CMyCmdLineInfo&, int&, int&) { ++runs; };
  EXPECT_EQ(r.RunNext(runner), CBatchDlgRules::Step::Ran);
  // Two files are still waiting at this point, so the end of the run comes from the flag and not
  // from an exhausted list.
  r.m_bAbort = true;
  EXPECT_EQ(r.RunNext(runner), CBatchDlgRules::Step::Aborted);
  EXPECT_EQ(runs, 1);
}

// ---- The Qt dialog over the running application -----------------------------------------------------

// The folders of the test's batch items beside the fresh user's (in, out, cli).
struct Shell : liveshell::FreshUser, liveshell::RunningShell {
  // Bases are constructed in the order declared, so FreshUser is complete before RunningShell
  // begins, and both are before the folders are made under root.
  explicit Shell(const std::string& name) : liveshell::FreshUser(name, "test-batch-dialog") {
    for (const char* folder : {"in", "out", "cli"}) fs::create_directories(root / folder);
  }
  // The returned runner holds this Shell by pointer, so the Shell must outlive every dialog given
  // the runner.
  BatchItemRunner Runner() {
    return [this](const CMyCmdLineInfo& item, int& nImport, int& nExport) { app.RunBatchJob(item, nImport, nExport); };
  }
};

// Chooses the types as the wizards would leave them in the settings.
CBatchDlg::TypeChooser ScriptedTypes(CConfiguration& config, int nImport, int nExport, const std::string& pattern) {
  // The settings are held by reference and must outlive the dialog; the pattern is copied because
  // the caller's string may be a temporary.
  return [&config, nImport, nExport, pattern](bool bExport) {
    if (bExport) {
      config.m_ExportOptions.ExportFileType = nExport;
      config.m_ExportOptions.ExportFormatText = "Export " + std::to_string(nExport);
      config.m_ExportOptions.ExportFormatFilter = pattern;
    } else {
      config.m_ImportOptions.ImportFileType = nImport;
      config.m_ImportOptions.ImportFormatText = "Import " + std::to_string(nImport);
    }
    return true;
  };
}

// Returns void because the ASSERT macros need it; a failed one leaves only this helper, not the
// calling test.
void RunAndWait(CBatchDlg& dlg) {
  bool ended = false;
  dlg.m_onRunEnded = [&] { ended = true; };
  auto* run = qobject_cast<QPushButton*>(dlg.GetDlgItem(1722));
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(run->isEnabled());
  QTest::mouseClick(run, Qt::LeftButton);
  // qWait processes events, which lets the run advance; the loop gives up after 2000 waits of 5
  // ms, about ten seconds.
  for (int i = 0; i < 2000 && !ended; ++i) QTest::qWait(5);
  ASSERT_TRUE(ended);
}

// The conversion test cuts this text at the first "2\r\n" to get a file with one subtitle, so
// nothing before the second number may end a line with 2.
std::string kSrt =
    "1\r\n00:00:01,000 --> 00:00:03,000\r\nFirst subtitle\r\n\r\n"
    "2\r\n00:00:04,000 --> 00:00:06,500\r\nSecond one\r\nwith two lines\r\n\r\n";
std::string kVtt =
    "WEBVTT\r\n\r\n00:00:01.000 --> 00:00:02.000\r\nHello there\r\n\r\n"
    "00:00:03.000 --> 00:00:05.000\r\nGeneral Kenobi\r\n\r\n";

TEST(BatchDialogWindow, ConvertsLikeTheCommandLine) {
  Shell s("convert");
  ASSERT_TRUE(s.ok);
  // The type chooser returns no types, only a bool, so it and the dialog have to work on the same
  // settings object.
  CConfiguration& config = *s.app.m_pConfiguration;
  WriteWholeFile((s.root / "in/a.srt").string(), kSrt);
  WriteWholeFile((s.root / "in/b.srt").string(), kSrt.substr(0, kSrt.find("2\r\n")));
  WriteWholeFile((s.root / "in/c.vtt").string(), kVtt);
  fs::copy_file(fs::path(QUILLO_SOURCE_DIR) / "samples/sample.scc", s.root / "in/d.scc");
  std::vector<std::string> sccFiles = {(s.root / "in/d.scc").string()};
  // The corpus is optional; without it the last run converts the sample file alone.
  if (fs::is_directory(fs::path(QUILLO_CORPUS_DIR) / "ttconv/scc"))
    for (const char* name : {"pop-on.scc", "paint-on.scc"}) {
      fs::copy_file(fs::path(QUILLO_CORPUS_DIR) / "ttconv/scc" / name, s.root / "in" / name);
      sccFiles.push_back((s.root / "in" / name).string());
    }
  struct {
    int nImport, nExport;
    const char* pattern;
    std::vector<std::string> files;
  } runs[] = {
      {65, 91, "*.vtt", {(s.root / "in/a.srt").string(), (s.root / "in/b.srt").string()}},
      {91, 65, "*.srt", {(s.root / "in/c.vtt").string()}},
      {4, 65, "*.srt", sccFiles},
  };
  int nRun = 0;
  for (const auto& r : runs) {
    CBatchDlg dlg(s.app.GetDocument(), config, s.Runner(), s.app.GetMainFrame());
    dlg.SetTypeChooser(ScriptedTypes(config, r.nImport, r.nExport, r.pattern));
    dlg.show();
    // These two buttons make the dialog call the type chooser, once for import and once for
    // export.
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(1736)), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(1737)), Qt::LeftButton);
    // The files arrive as a drop; the output names follow at once.
    QStringList dropped;
    for (const std::string& f : r.files) dropped << QString::fromStdString(f);
    dlg.ImportList()->DropFiles(dropped);
    QApplication::processEvents();
    dlg.SetDlgItemText(1731, (s.root / "out").string());
    // Setting the text from code does not make a QLineEdit emit editingFinished, so the signal is
    // raised by hand for the dialog to take the folder.
    QMetaObject::invokeMethod(qobject_cast<QLineEdit*>(dlg.GetDlgItem(1731)), "editingFinished");
    auto* outputs = qobject_cast<QListWidget*>(dlg.GetDlgItem(1730));
    // Rows of the output list are matched to r.files by index below, so the counts must agree
    // first.
    ASSERT_EQ(outputs->count(), static_cast<int>(r.files.size()));
    if (nRun == 0) SaveWidgetScreenshot(&dlg, (fs::path(QUILLO_BINARY_DIR) / "batch-dialog.png").string());
    RunAndWait(dlg);
    // Each output equals the command line's conversion of the same file.
    for (int i = 0; i < outputs->count(); ++i) {
      const std::string out = outputs->item(i)->text().toStdString();
      // The same file name in a separate folder keeps the command line from overwriting the
      // dialog's output.
      const std::string cli = (s.root / "cli" / fs::path(out).filename()).string();
      char type[8];
      // The import type is padded to two digits, so 4 becomes "04"; the export type is passed
      // unpadded.
      std::snprintf(type, sizeof(type), "%02d", r.nImport);
      QuilloRun run = RunQuillo({std::string("-ImportType=") + type, "-ImportFile=" + r.files[i],
                                 "-ExportType=" + std::to_string(r.nExport), "-ExportOutFile=" + cli},
                                (s.root / "cli-config").string());
      ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
      ASSERT_TRUE(fs::exists(out)) << out;
      EXPECT_EQ(ReadWholeFile(out), ReadWholeFile(cli)) << out;
      // ReadWholeFile also gives an empty string for an unreadable file, so equality alone could
      // pass with no content on either side.
      EXPECT_FALSE(ReadWholeFile(out).empty()) << out;
    }
    ++nRun;
  }
  EXPECT_EQ(s.app.m_bBatchDialogActive, 0);
}

TEST(BatchDialogWindow, AbortStopsBetweenItemsAndErrorsAreShownWithTheirId) {
  Shell s("abort");
  ASSERT_TRUE(s.ok);
  CConfiguration& config = *s.app.m_pConfiguration;
  for (const char* n : {"1.srt", "2.srt", "3.srt"}) WriteWholeFile((s.root / "in" / n).string(), kSrt);
  std::vector<std::string> asked;
  // The hook records each text and answers Yes, which also confirms the abort question. It refers
  // to the local vector, so it is removed before the test ends.
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    asked.push_back(r.strText);
    return IDYES;
  });
  {
    // The operator presses Abort while item 1 runs: item 1 finishes, no further item starts.
    CBatchDlg* pDlg = nullptr;
    int items = 0;
    CBatchDlg dlg(s.app.GetDocument(), config,
                  [&](const CMyCmdLineInfo& item, int& nImport, int& nExport) {
                    ++items;
                    auto* abort = qobject_cast<QPushButton*>(pDlg->GetDlgItem(1871));
                    EXPECT_TRUE(abort->isEnabled());
                    EXPECT_FALSE(pDlg->GetDlgItem(1722)->isEnabled());
                    // The click comes before the job, so the output of item 1 shows that an abort
                    // does not cut short the item under way.
                    QTest::mouseClick(abort, Qt::LeftButton);
                    s.app.RunBatchJob(item, nImport, nExport);
                  },
                  s.app.GetMainFrame());
    pDlg = &dlg;
    dlg.SetTypeChooser(ScriptedTypes(config, 65, 91, "*.vtt"));
    dlg.show();
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(1736)), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(1737)), Qt::LeftButton);
    dlg.ImportList()->DropFiles({QString::fromStdString((s.root / "in/1.srt").string()),
                                 QString::fromStdString((s.root / "in/2.srt").string()),
                                 QString::fromStdString((s.root / "in/3.srt").string())});
    QApplication::processEvents();
    RunAndWait(dlg);
    EXPECT_EQ(items, 1);
    // No output folder was set, so the results land beside their sources.
    EXPECT_TRUE(fs::exists(s.root / "in/1.vtt"));
    EXPECT_FALSE(fs::exists(s.root / "in/2.vtt"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Abort Batch Operation ?");
    EXPECT_TRUE(dlg.GetDlgItem(1722)->isEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(1871)->isEnabled());
  }
  asked.clear();
  {
    // Item 2 cannot be imported: item 1's output stays, item 3 is not run, the box names the id.
    fs::remove(s.root / "in/1.vtt");
    // The file is gone before the drop, yet its path is still listed, so the failure arises when
    // item 2 is imported.
    fs::remove(s.root / "in/2.srt");
    CBatchDlg dlg(s.app.GetDocument(), config, s.Runner(), s.app.GetMainFrame());
    dlg.SetTypeChooser(ScriptedTypes(config, 65, 91, "*.vtt"));
    dlg.show();
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(1736)), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(1737)), Qt::LeftButton);
    dlg.ImportList()->DropFiles({QString::fromStdString((s.root / "in/1.srt").string()),
                                 QString::fromStdString((s.root / "in/2.srt").string()),
                                 QString::fromStdString((s.root / "in/3.srt").string())});
    QApplication::processEvents();
    RunAndWait(dlg);
    EXPECT_TRUE(fs::exists(s.root / "in/1.vtt"));
    EXPECT_FALSE(fs::exists(s.root / "in/3.vtt"));
    ASSERT_EQ(asked.size(), 1u);
    // Only the start of the message and the file name are fixed here; the number between them is
    // left open.
    EXPECT_EQ(asked[0].rfind("Import error ", 0), 0u) << asked[0];
    EXPECT_NE(asked[0].find("2.srt"), std::string::npos) << asked[0];
  }
  SetMessageBoxHook({});
}

}  // namespace
