// The wizards through their widgets, offscreen: File > Export and File > Import driven as the operator does,
// and a screenshot of every page of both wizards and of the four small dialogs for review
// (build/screenshots/wizards/).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "document/CConfiguration.h"
#include "formats/ui/ExportOptionPages.h"
#include "formats/ui/WizardQt.h"
#include "tests/formats/ui/WizardTestUtil.h"
#include "ui/qt/MessageBox.h"

namespace {

// One application for the run, with Liberation Sans selected through a fontconfig file in the build folder.
void EnsureApp() {
  // Each fixture constructor calls this, so later calls must return here: Qt allows one
  // QApplication in a process.
  if (QApplication::instance()) return;
  const std::filesystem::path dir = std::filesystem::path(QUILLO_BINARY_DIR) / "test-fonts";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "fonts.conf")
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
         "  <alias><family>sans-serif</family><prefer><family>Liberation Sans</family></prefer></alias>\n"
         "</fontconfig>\n";
  // Both variables must be set before the application is built, because Qt and fontconfig read
  // them as they start. The last argument 1 replaces a font file set by the caller, while 0 on the
  // next line keeps a platform the caller chose.
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QApplication keeps references to argc and argv, so they are static and outlive this function.
  static int argc = 1;
  static char arg0[] = "test_formatsui";
  static char* argv[] = {arg0, nullptr};
  // Kept for the whole run: destroying it among the static destructors at exit would crash.
  new QApplication(argc, argv);
  QApplication::setFont(QFont("Liberation Sans", 9));
  // Answers message boxes without showing them, since a modal box would wait for an operator who
  // is not there.
  SetMessageBoxHook([](const MessageBoxRequest& r) { return r.buttons == ReportButtons::YesNo ? IDYES : IDOK; });
}

// Finds a control by its number on the page now shown, so the lookup must be made again after Next
// or Back. A control of another widget type gives null.
template <class T>
T* Widget(CWizardQt& w, int id) {
  return dynamic_cast<T*>(w.CurrentPageWidget()->Control(id));
}

// Picks an item by the low 28 bits of its data, so flags in the top four bits do not matter:
// 0x10000041 matches 65. A missing id is reported as a failure, but the test goes on.
void ChooseInCombo(QComboBox* cb, int data) {
  for (int i = 0; i < cb->count(); ++i)
    if ((cb->itemData(i).toInt() & 0x0FFFFFFF) == data) {
      cb->setCurrentIndex(i);
      // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
      // it is emitted by hand.
      cb->activated(i);
      return;
    }
  ADD_FAILURE() << "no item " << data;
}

// Types key by key, so the page gets a change for each character as from a real keyboard. The
// field is cleared first because it may already hold a name.
void TypeInto(QLineEdit* e, const std::string& text) {
  e->setFocus();
  e->clear();
  QTest::keyClicks(e, QString::fromStdString(text));
}

std::string ShotFolder() {
  const std::filesystem::path p = std::filesystem::path(QUILLO_BINARY_DIR) / "screenshots" / "wizards";
  std::filesystem::create_directories(p);
  return p.string();
}

// An image that is not one colour.
bool NotBlank(const std::string& path) {
  // Compares every third pixel in both directions with the top left one, which is enough for a
  // page with text on it. An image that cannot be read counts as blank.
  QImage img(QString::fromStdString(path));
  if (img.isNull()) return false;
  const QRgb first = img.pixel(0, 0);
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3)
      if (img.pixel(x, y) != first) return true;
  return false;
}

void Shot(QWidget& w, const std::string& name) {
  w.adjustSize();
  // Lets the pending layout and paint events run, so that the grab sees the page at its new size.
  QApplication::processEvents();
  const std::string path = ShotFolder() + "/" + name + ".png";
  // A failed ASSERT leaves this helper but not the calling test, which goes on with its next page.
  ASSERT_TRUE(w.grab().save(QString::fromStdString(path), "PNG")) << path;
  EXPECT_TRUE(NotBlank(path)) << path;
}

// The window is declared last, so it is destroyed first, while the sheet it was built over still
// exists.
struct QtExport {
  CConfiguration cfg;
  WebCastOptions web;
  CQtWizardHost host{nullptr};
  CExportFileSheet sheet;
  WizardEnvironment env;
  std::unique_ptr<CWizardQt> w;
  explicit QtExport(int category = 0) {
    // The members are already constructed when this runs, so none of them may need a QApplication
    // to be built. The window does, which is why it is held by pointer and made further down.
    EnsureApp();
    env.pConfig = &cfg;
    env.pHost = &host;
    cfg.m_ExportOptions.EnaDvdDir = 0;
    cfg.m_ExportOptions.UseVideoOptionsFileName = 0;
    sheet.Prepare(cfg.m_ExportOptions, web, category, env);
    w = std::make_unique<CWizardQt>(sheet);
    host.SetParent(w.get());
    w->show();
    QApplication::processEvents();
  }
};

// An export is checked straight in cfg. An import keeps its choices in the sheet's working copy,
// and the tests read them there or call CopyBack first.
struct QtImport {
  CConfiguration cfg;
  CQtWizardHost host{nullptr};
  CImportFileSheet sheet;
  WizardEnvironment env;
  std::unique_ptr<CWizardQt> w;
  QtImport() {
    EnsureApp();
    env.pConfig = &cfg;
    env.pHost = &host;
    sheet.Prepare(cfg.m_ImportOptions, {}, false, 0, -1, env);
    w = std::make_unique<CWizardQt>(sheet);
    host.SetParent(w.get());
    w->show();
    QApplication::processEvents();
  }
};

}  // namespace

TEST(WizardQt, ExportSubRipThroughTheWidgets) {
  QtExport e;
  const std::string dir = TestFolder("qt-export-65");
  // Next starts disabled and must be enabled once the category, the format and the file name are
  // given.
  EXPECT_FALSE(e.w->NextButton()->isEnabled());
  QTest::mouseClick(Widget<QAbstractButton>(*e.w, 1371), Qt::LeftButton);  // Web Caption Files
  ChooseInCombo(Widget<QComboBox>(*e.w, 1261), 65);
  TypeInto(Widget<QLineEdit>(*e.w, 1262), dir + "/out");
  ASSERT_TRUE(e.w->NextButton()->isEnabled());
  QTest::mouseClick(e.w->NextButton(), Qt::LeftButton);
  // Stops the test on a wrong page: the lookup of control 1918 below would give null there.
  ASSERT_EQ(e.sheet.Current()->Template(), 232);
  EXPECT_EQ(e.w->windowTitle(), "Export Webcast - SubRip");
  EXPECT_TRUE(e.w->FinishButton()->isVisible());
  ChooseInCombo(Widget<QComboBox>(*e.w, 1918), 2);  // 25 fps
  QTest::mouseClick(e.w->FinishButton(), Qt::LeftButton);
  EXPECT_TRUE(e.sheet.IsFinished());
  const ExportOptions& o = e.cfg.m_ExportOptions;
  EXPECT_EQ(o.ExportFileType, 65);
  // The name was typed without an extension, and the wizard adds the one of the format: out
  // becomes out.srt. The web options receive the same full path.
  EXPECT_EQ(o.ExportFile, dir + "/out.srt");
  EXPECT_EQ(o.ExportFrameRate, 2);
  EXPECT_EQ(o.CurGroup, 64);
  EXPECT_EQ(e.web.ZipFilename, dir + "/out.srt");
}

TEST(WizardQt, ExportEbuStlThroughTheWidgets) {
  QtExport e;
  const std::string dir = TestFolder("qt-export-76");
  QTest::mouseClick(Widget<QAbstractButton>(*e.w, 1369), Qt::LeftButton);  // Subtitles
  ChooseInCombo(Widget<QComboBox>(*e.w, 1261), 76);
  TypeInto(Widget<QLineEdit>(*e.w, 1262), dir + "/s");
  QTest::mouseClick(e.w->NextButton(), Qt::LeftButton);
  ASSERT_EQ(e.sheet.Current()->Template(), 325);
  QTest::mouseClick(Widget<QAbstractButton>(*e.w, 1979), Qt::LeftButton);
  // The click on 1979 must free control 2010 at once, while the page is still open.
  EXPECT_TRUE(e.w->CurrentPageWidget()->Control(2010)->isEnabled());
  // The accented letter checks that text outside ASCII gets from the widget into the settings
  // unchanged.
  TypeInto(Widget<QLineEdit>(*e.w, 1962), "Évening News");
  // Back keeps what the page wrote, Next shows it again.
  QTest::mouseClick(e.w->BackButton(), Qt::LeftButton);
  EXPECT_EQ(e.sheet.CurrentIndex(), 0u);
  QTest::mouseClick(e.w->NextButton(), Qt::LeftButton);
  ASSERT_EQ(e.sheet.Current()->Template(), 325);
  // Nothing is typed again after the return to this page, so the values checked below must have
  // survived leaving it.
  QTest::mouseClick(e.w->FinishButton(), Qt::LeftButton);
  EXPECT_TRUE(e.sheet.IsFinished());
  const ExportOptions& o = e.cfg.m_ExportOptions;
  EXPECT_EQ(o.ExportFileType, 76);
  EXPECT_EQ(o.ExportFile, dir + "/s.stl");
  EXPECT_EQ(o.EbuStlSettings.DSC, 1);
  EXPECT_EQ(o.EbuStlSettings.OPT, "Évening News");
}

TEST(WizardQt, ImportSccAndTextThroughTheWidgets) {
  const std::string dir = TestFolder("qt-import");
  Touch(dir + "/in.scc");
  {
    QtImport i;
    QTest::mouseClick(Widget<QAbstractButton>(*i.w, 1368), Qt::LeftButton);
    ChooseInCombo(Widget<QComboBox>(*i.w, 1261), 4);
    TypeInto(Widget<QLineEdit>(*i.w, 1262), dir + "/in.scc");
    QTest::mouseClick(i.w->NextButton(), Qt::LeftButton);
    ASSERT_EQ(i.sheet.Current()->Template(), 275);
    QTest::mouseClick(Widget<QAbstractButton>(*i.w, 1615), Qt::LeftButton);  // CC3
    QTest::mouseClick(i.w->FinishButton(), Qt::LeftButton);
    ASSERT_TRUE(i.sheet.IsFinished());
    i.sheet.CopyBack(i.cfg.m_ImportOptions);
    EXPECT_EQ(i.cfg.m_ImportOptions.ImportFileType, 4);
    // CC3 is stored as 2, so the service is counted from zero.
    EXPECT_EQ(i.cfg.m_ImportOptions.ImportService, 2);
    EXPECT_EQ(i.cfg.m_ImportOptions.ImportFile, dir + "/in.scc");
  }
  {
    QtImport i;
    ChooseInCombo(Widget<QComboBox>(*i.w, 1261), 13);
    TypeInto(Widget<QLineEdit>(*i.w, 1262), dir + "/in.scc");
    QTest::mouseClick(i.w->NextButton(), Qt::LeftButton);
    ASSERT_EQ(i.sheet.Current()->Template(), 113);
    // The choice on this page decides whether another one follows: at first Next is offered, and
    // after the click on TAB delimited the wizard can finish here.
    EXPECT_TRUE(i.w->NextButton()->isVisible());
    QTest::mouseClick(Widget<QAbstractButton>(*i.w, 1025), Qt::LeftButton);  // TAB delimited
    EXPECT_TRUE(i.w->FinishButton()->isVisible());
    QTest::mouseClick(i.w->FinishButton(), Qt::LeftButton);
    ASSERT_TRUE(i.sheet.IsFinished());
    EXPECT_EQ(i.sheet.WorkingCopy().AsciiFileType, 1);
  }
}

TEST(WizardQt, ScreenshotsOfEveryPage) {
  // The first pages.
  {
    QtExport e;
    Shot(*e.w, "export-first-page");
    QtImport i;
    Shot(*i.w, "import-first-page");
  }
  // One format per export option page, and the formats whose page looks different.
  const int exportIds[] = {13, 14, 29, 30, 56, 84, 65, 28, 91, 60, 16, 43, 107, 4, 121, 71, 104, 76, 38, 106, 89,
                           69, 100, 75, 97, 51};
  for (int id : exportIds) {
    // A new wizard for each format, so that nothing chosen for one shows in the picture of the
    // next.
    QtExport e;
    e.cfg.m_ExportOptions.CurrentNleType = 1;
    // The choices are made on the sheet's control model instead of the widgets. That is why
    // SyncFromSheet has to run before Next is clicked: it carries them over to the window.
    e.sheet.TypePage().Controls().SetRadio(1367, 7);
    e.sheet.TypePage().OnCommand(1370, CtlEvent::Clicked);
    ASSERT_TRUE(Choose(e.sheet.TypePage(), 1261, id));
    Type(e.sheet.TypePage(), 1262, TestFolder("shots") + "/o");
    Type(e.sheet.TypePage(), 1268, "/tmp/in.mpg");
    e.w->SyncFromSheet();
    QTest::mouseClick(e.w->NextButton(), Qt::LeftButton);
    // Catches a Next that was refused, which would otherwise save the first page again for this
    // format.
    ASSERT_NE(e.sheet.CurrentIndex(), 0u) << id;
    // Several formats can share a template, so the format id is part of the name and keeps one
    // picture from replacing another.
    Shot(*e.w, "export-" + std::to_string(e.sheet.Current()->Template()) + "-" + std::to_string(id));
  }
  // The import option pages.
  const std::string dir = TestFolder("shots-import");
  Touch(dir + "/f");
  for (int id : {13, 19, 4, 57, 75, 69}) {
    QtImport i;
    Click(i.sheet.TypePage(), 1370);
    ASSERT_TRUE(Choose(i.sheet.TypePage(), 1261, id));
    Type(i.sheet.TypePage(), 1262, dir + "/f");
    i.w->SyncFromSheet();
    QTest::mouseClick(i.w->NextButton(), Qt::LeftButton);
    Shot(*i.w, "import-" + std::to_string(i.sheet.Current()->Template()) + "-" + std::to_string(id));
    // Text import has a second option page, so it gets a second picture, told apart by the
    // template number in its name.
    if (id == 13) {
      QTest::mouseClick(i.w->NextButton(), Qt::LeftButton);
      Shot(*i.w, "import-" + std::to_string(i.sheet.Current()->Template()) + "-" + std::to_string(id));
    }
  }
  // The four small dialogs.
  CScanFileDlg scan;
  CSccErrDlg err;
  err.m_strMessage = CSccErrDlg::BuildMessage("12", "01:00:10:00", 4);
  CSelect1080Dlg sel;
  CMyNleDlgRules nle;
  CMyNleDlgRules nleImport;
  nleImport.m_bImportForm = 1;
  const std::pair<CDialogRules*, const char*> dialogs[] = {
      {&scan, "dialog-265-scan"}, {&err, "dialog-297-timing"}, {&sel, "dialog-283-1080"},
      {&nle, "dialog-271-mynle"}, {&nleImport, "dialog-271-mynle-import"}};
  for (const auto& [rules, name] : dialogs) {
    // The rules are opened before the dialog is built over them. The scan text and its progress
    // are set after that, and Sync then brings them into the widgets for the picture.
    rules->Open();
    if (rules == &scan) {
      scan.SetMessageText("Scanning MPEG File...");
      scan.SetProgressRange(0, 100);
      scan.SetProgressPos(40);
    }
    CDialogQt d(*rules);
    d.Page()->Sync();
    d.show();
    Shot(d, name);
  }
}

TEST(WizardQt, FileFilterConversion) {
  // The input is pairs of label and patterns divided by bars and ended by two bars. Qt takes the
  // labels alone, divided by two semicolons, with spaces between patterns, and *.* becomes * so
  // that names without a dot match too.
  EXPECT_EQ(QtFilterOf("ASCII Text (*.txt)|*.txt|All Files (*.*)|*.*||").toStdString(),
            "ASCII Text (*.txt);;All Files (*)");
  EXPECT_EQ(QtFilterOf("Webcast - TT / TTML (Timed Text) (*.xml;*.ttml)|*.xml;*.ttml||").toStdString(),
            "Webcast - TT / TTML (Timed Text) (*.xml *.ttml)");
}
