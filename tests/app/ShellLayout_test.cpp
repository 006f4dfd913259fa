// The editor's windows as a user meets them (offscreen, through the real main window and its keys): Help and
// F1 open the user guide beside the program, the grid's first view, and the windows beside the main one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "formats/ui/ExportOptionPages.h"
#include "grid/CFormGrid.h"
#include "grid/GridColumns.h"
#include "video/ui/CAudioWaveformWin.h"
#include "video/ui/CFullSizeImageWin.h"
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include "video/ui/CCapPreviewWnd.h"
#include <QScrollBar>
#include "tests/app/LiveShellSupport.h"
#include "tests/formats/timedtext/TimedTextTestUtil.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;
using liveshell::Boxes;
using liveshell::FreshUser;
using liveshell::RunningShell;

namespace {

TEST(ShellHelp, F1AndTheHelpMenuOpenTheUserGuideOfTheProgramFolder) {
  FreshUser user("help-guide");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  std::vector<std::string> opened;
  g_userGuideLaunchHook = [&](const std::string& p) {
    opened.push_back(p);
    return true;
  };
  const fs::path folder = fs::path(QUILLO_BINARY_DIR) / "test-live-shell" / "help-guide" / "install";
  fs::create_directories(folder);
  s.app.m_pConfiguration->m_ExePath = folder.string();
  // Without the guide: the message names the file looked for, nothing is launched.
  QTest::keyClick(&s.Frame(), Qt::Key_F1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].find((folder / "Quillora-UserGuide.pdf").string()), std::string::npos) << boxes.shown[0];
  EXPECT_TRUE(opened.empty());
  // With it: F1 from the grid, and Help > User Guide (Local).
  std::ofstream(folder / "Quillora-UserGuide.pdf") << "%PDF-1.4\n";
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &s.Frame();
  QTest::keyClick(focus, Qt::Key_F1);
  QAction* item = s.Frame().FindMenuAction(ID_USER_GUIDE_LOCAL);
  ASSERT_NE(item, nullptr);
  item->trigger();
  g_userGuideLaunchHook = nullptr;
  EXPECT_EQ(boxes.shown.size(), 1u);
  ASSERT_EQ(opened.size(), 2u);
  for (const std::string& p : opened) EXPECT_EQ(p, (folder / "Quillora-UserGuide.pdf").string());
}

// The text of a PDF as poppler's pdftotext reads it, on one line; empty when the tool is missing.
std::string PdfText(const fs::path& pdf) {
  if (!fs::exists("/usr/bin/pdftotext")) return {};
  const fs::path txt = fs::path(QUILLO_BINARY_DIR) / "test-live-shell" / (pdf.stem().string() + ".txt");
  fs::create_directories(txt.parent_path());
  const std::string cmd = "/usr/bin/pdftotext '" + pdf.string() + "' '" + txt.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(txt);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return QString::fromStdString(text).simplified().toStdString();
}

TEST(ShellHelp, TheBuildPutsTheHelpDocumentsBesideTheProgram) {
  // Made by the build where the office converter runs: the user guide, the quick start guide (the guide's
  // first sections) and the command-line documentation (the README's batch section).
  const struct {
    const char* file;
    std::vector<std::string> holds, lacks;
  } docs[] = {
      {"Quillora-UserGuide.pdf", {"Quillora User Guide", "Typing captions", "Keys of a fresh installation"}, {}},
      {"Pelloran and Quillora Quick Start Guide.pdf",
       {"Pelloran and Quillora Quick Start Guide", "The main window", "Typing captions"},
       {"Keys of a fresh installation", "Checking the text"}},
      {"Quillora_CommandLine_Options.pdf",
       {"Quillora Command-Line Options", "ExportOutFile", "Batch mode needs no display"},
       {"Video playback"}},
  };
  for (const auto& d : docs) {
    SCOPED_TRACE(d.file);
    const fs::path pdf = fs::path(QUILLO_BINARY_DIR) / d.file;
    if (!fs::exists(pdf)) GTEST_SKIP() << "the build made no help documents (no office converter)";
    std::ifstream in(pdf, std::ios::binary);
    char head[5] = {};
    in.read(head, 5);
    EXPECT_EQ(std::string(head, 5), "%PDF-");
    EXPECT_GT(fs::file_size(pdf), 10000u);
    const std::string text = PdfText(pdf);
    if (text.empty()) continue;  // no reader of PDF text
    for (const std::string& h : d.holds) EXPECT_NE(text.find(h), std::string::npos) << h;
    for (const std::string& l : d.lacks) EXPECT_EQ(text.find(l), std::string::npos) << l;
  }
}

// A menu item's words as the guide writes them: no mnemonic, no key text, no trailing "...".
std::string MenuWords(QString text) {
  text = text.section('\t', 0, 0);
  text.remove('&');
  if (text.endsWith("...")) text.chop(3);
  return text.trimmed().toStdString();
}

void CollectMenuItems(QMenu* menu, std::vector<std::string>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    out.push_back(MenuWords(a->text()));
    if (a->menu()) CollectMenuItems(a->menu(), out);
  }
}

TEST(ShellHelp, EveryMenuPathTheUserGuideNamesIsAnItemOfTheEditorsMenus) {
  FreshUser user("help-guide-paths");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  // The menu bar as the user meets it: each title with the items of its menu and submenus.
  std::vector<std::pair<std::string, std::vector<std::string>>> menus;
  for (QAction* a : s.Frame().menuBar()->actions()) {
    if (!a->menu()) continue;
    menus.emplace_back(MenuWords(a->text()), std::vector<std::string>{});
    CollectMenuItems(a->menu(), menus.back().second);
  }
  ASSERT_FALSE(menus.empty());
  // The guide's text without its markup, on one line.
  std::ifstream in(fs::path(QUILLO_SOURCE_DIR) / "docs/user-guide/Quillora-UserGuide.html");
  ASSERT_TRUE(in.good());
  std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QString plain = QString::fromStdString(html);
  plain.remove(QRegularExpression("<[^>]*>"));
  plain.replace("&gt;", ">").replace("&lt;", "<").replace("&quot;", "\"").replace("&amp;", "&");
  plain = plain.simplified();
  const std::string text = plain.toStdString();
  // Every "Title > Item" names an item of that menu: the words after "> " begin with the item's words.
  size_t checked = 0;
  for (size_t at = text.find(" > "); at != std::string::npos; at = text.find(" > ", at + 3)) {
    const auto* menu = static_cast<const std::pair<std::string, std::vector<std::string>>*>(nullptr);
    for (const auto& m : menus) {
      const size_t n = m.first.size();
      if (at < n || text.compare(at - n, n, m.first) != 0) continue;
      if (at > n && std::isalnum(static_cast<unsigned char>(text[at - n - 1]))) continue;
      if (menu == nullptr || n > menu->first.size()) menu = &m;
    }
    if (menu == nullptr) continue;  // "Menu > Item" of the conventions
    const std::string rest = text.substr(at + 3);
    bool found = false;
    for (const std::string& item : menu->second) {
      if (item.empty() || rest.compare(0, item.size(), item) != 0) continue;
      if (rest.size() == item.size() || !std::isalnum(static_cast<unsigned char>(rest[item.size()]))) found = true;
    }
    EXPECT_TRUE(found) << menu->first << " > " << rest.substr(0, 40);
    ++checked;
  }
  EXPECT_GT(checked, 10u);  // the guide's paths were found at all
}

// A document of n rows whose captions are the given texts, opened in the running editor.
void OpenRows(RunningShell& s, const std::vector<std::string>& rtf) {
  CQuilloDoc* doc = s.app.GetDocument();
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (doc->GetRowCount() < static_cast<int>(i) + 1) doc->AppendEmptyRow();
    doc->SetRowText(static_cast<int>(i) + 1, rtf[i]);
  }
  doc->SetModifiedFlag(false);
  QApplication::processEvents();
}

TEST(ShellGrid, AWiderWindowShowsEveryColumnFromTheFirstAndTheCaptionColumnTakesTheRest) {
  FreshUser user("grid-width");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  CFormGrid* grid = s.Frame().GetActiveView()->GetGrid();
  ASSERT_NE(grid, nullptr);
  s.Frame().resize(900, 700);
  s.Frame().show();
  QApplication::processEvents();
  // Narrow: the current caption cell is in view.
  int col = 0;
  grid->Core().GetCurrentRow(&col);
  ASSERT_EQ(col, COL_TEXT);
  EXPECT_LE(grid->CellRect(1, COL_TEXT).right(), grid->viewport()->width());
  EXPECT_GT(grid->horizontalScrollBar()->value(), 0);
  const int textWidth = grid->Core().GetColumnWidth(COL_TEXT);
  // Wide enough for every column: nothing is scrolled away, Start follows # and the caption column is wider.
  s.Frame().resize(grid->ContentWidth() + 400, 800);
  QApplication::processEvents();
  EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(grid->ColumnLeft(COL_START), grid->Core().GetColumnWidth(COL_NUMBER));
  EXPECT_GT(grid->ColumnWidth(COL_TEXT), textWidth + 300);
  EXPECT_EQ(grid->CellRect(1, COL_VCHIP).right() + 1, grid->viewport()->width());
  // Clicking the stretched caption cell far right still hits it.
  const QRect r = grid->CellRect(1, COL_TEXT);
  int hitRow = 0, hitCol = 0;
  ASSERT_TRUE(grid->HitTest(QPoint(r.right() - 2, r.center().y()), hitRow, hitCol));
  EXPECT_EQ(hitCol, COL_TEXT);
}

TEST(ShellGrid, ALongCaptionLineWrapsInItsCellAndTheRowGrowsWhileTyping) {
  FreshUser user("grid-wrap");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  OpenRows(s, {"{\\rtf1 short}", "{\\rtf1 " + std::string(60, 'w') + " and more words after it}"});
  CFormGrid* grid = s.Frame().GetActiveView()->GetGrid();
  s.Frame().resize(900, 700);
  s.Frame().show();
  QApplication::processEvents();
  const int one = grid->Core().GetRowHeight(1);
  // A line wider than the cell takes more than one line's height, so nothing of it is cut.
  EXPECT_GT(grid->Core().GetRowHeight(2), one);
  // Typing line breaks into a caption cell grows its row at once.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, COL_TEXT).center());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, COL_TEXT).center());
  QApplication::processEvents();
  QWidget* editor = grid->CaptionEditor();
  ASSERT_TRUE(editor->isVisible());
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "line");
  }
  QApplication::processEvents();
  EXPECT_GT(grid->Core().GetRowHeight(1), one * 2);
  EXPECT_GE(editor->height(), grid->Core().GetRowHeight(1) - 2);
}


TEST(ShellGrid, ASubRipLineLongerThanTheCaptionLineIsMarked) {
  FreshUser user("grid-long-line");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  // A caption line holds 32 characters (CEA-608's 32 columns): 34 are marked, 32 and two lines of 20 are not.
  const std::string srt =
      "1\n00:00:01,000 --> 00:00:03,000\nThis subtitle line has 34 letters!\n\n"
      "2\n00:00:04,000 --> 00:00:06,000\nThis line has exactly 32 letters\n\n"
      "3\n00:00:07,000 --> 00:00:09,000\ntwenty characters ab\ntwenty characters cd\n";
  ASSERT_EQ(std::string("This subtitle line has 34 letters!").size(), 34u);
  ASSERT_EQ(std::string("This line has exactly 32 letters").size(), 32u);
  CQuilloDoc& doc = *s.app.GetDocument();
  ASSERT_EQ(tttest::Import(doc, 65, srt), 0);
  doc.SetModifiedFlag(false);
  CFormGrid* grid = s.Frame().GetActiveView()->GetGrid();
  s.Frame().resize(1000, 700);
  s.Frame().show();
  QApplication::processEvents();
  std::vector<int> marked;
  for (int r = 1; r <= doc.GetRowCount(); ++r)
    if (grid->Core().RowHasLongLine(r)) marked.push_back(r);
  ASSERT_EQ(marked, std::vector<int>{1});
  // On screen: the row number of the marked row is on red, the others are not.
  const QImage shot = grid->viewport()->grab().toImage();
  auto redAt = [&](int row) {
    const QPoint p = grid->CellRect(row, COL_NUMBER).topLeft() + QPoint(3, 3);
    const QColor c = shot.pixelColor(p);
    return c.red() > 150 && c.green() < 80 && c.blue() < 80;
  };
  EXPECT_TRUE(redAt(1));
  for (int r = 2; r <= doc.GetRowCount(); ++r) EXPECT_FALSE(redAt(r)) << r;
}

TEST(ShellPreview, ThePreviewShowsTheCurrentRowAsReplaceAllLeftIt) {
  FreshUser user("preview-replace");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  OpenRows(s, {"{\\rtf1 Hello world}", "{\\rtf1 Hello again}"});
  s.Frame().resize(1200, 800);
  s.Frame().show();
  CCapFormView& view = *s.Frame().GetActiveView();
  QApplication::processEvents();
  // The user clicks the first caption: it shows in the preview.
  CFormGrid* grid = view.GetGrid();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, COL_TEXT).center());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, COL_TEXT).center());
  QApplication::processEvents();
  QWidget* preview = view.GetPreviewWindow();
  ASSERT_NE(preview, nullptr);
  const QImage before = preview->grab().toImage();
  GridFindOptions opt;
  opt.strFind = u"Hello";
  opt.strReplace = u"Goodbye";
  ASSERT_EQ(grid->Core().ReplaceAll(opt), 2);
  QApplication::processEvents();
  const QImage after = preview->grab().toImage();
  // What a fresh loading of the row shows now: the new text, and the preview already showed it.
  view.LoadCurrentRowText(true);
  QApplication::processEvents();
  const QImage fresh = preview->grab().toImage();
  EXPECT_NE(before, fresh);
  EXPECT_EQ(after, fresh);
}

TEST(ShellToolWindows, WaveformLabelsLeaveRoomForEachOther) {
  // (pixels per second, label width) -> seconds between labels.
  const struct {
    double px;
    int width, step;
  } cases[] = {{100, 40, 1}, {48, 40, 1}, {47, 40, 2}, {10, 40, 5}, {3, 40, 30}, {0.5, 40, 120}, {0.001, 40, 0}};
  for (const auto& c : cases) EXPECT_EQ(CAudioWaveformWin::LabelStepSeconds(c.px, c.width), c.step) << c.px;
}

// Where the pop-up preview (541 x 412, at the top) and the waveform window (541 x 350, at the bottom) open by
// default, for main windows as users have them: beside the main window when the screen has room, narrower in
// a strip the screen leaves, over the band above the grid where that holds them, inside the main window below
// its menus only when nothing else does. Never off the screen, never at 0, 0.
TEST(ShellToolWindows, TheirDefaultPlaceHidesNoGridColumnWhereTheScreenHasRoom) {
  auto space = [](QRect avail, QRect frame, int top, int gridTop) {
    ToolWindowSpace sp;
    sp.avail = avail;
    sp.frame = frame;
    sp.client = frame.adjusted(0, 28, 0, 0);  // a title bar above the inside
    sp.nTop = sp.client.top() + top;
    sp.nBottom = sp.client.bottom() - 24;
    sp.nGridTop = sp.client.top() + gridTop;
    return sp;
  };
  const QRect hd(0, 0, 1920, 1040), wide(0, 0, 2560, 1400), small(0, 0, 1366, 738);
  const struct {
    const char* what;
    ToolWindowSpace sp;
    bool bTop;
    QSize size;
    bool bOffTheWindow;  // wholly beside the main window
    QSize shown;         // the size it opens with
  } cases[] = {
      {"1559 wide on 1920: the 361 px strip", space(hd, {0, 0, 1559, 1000}, 60, 420), true, {541, 412}, true, {361, 274}},
      {"the waveform in that strip", space(hd, {0, 0, 1559, 1000}, 60, 420), false, {541, 350}, true, {361, 233}},
      {"room to the right", space(wide, {0, 0, 1559, 1000}, 60, 420), true, {541, 412}, true, {541, 412}},
      {"room to the left", space(hd, {1300, 0, 620, 900}, 60, 420), true, {541, 412}, true, {541, 412}},
      {"room below", space(hd, {0, 0, 1920, 600}, 60, 420), false, {541, 350}, true, {541, 350}},
      {"no room, a tall band above the grid", space(small, {0, 0, 1366, 738}, 60, 500), true, {541, 412}, false, {541, 412}},
      {"1559 wide on 1600: the band above the grid", space({0, 0, 1600, 1000}, {0, 0, 1559, 860}, 60, 420), true,
       {541, 412}, false, {446, 340}},
      {"no room at all", space(small, {0, 0, 1366, 738}, 60, 300), true, {541, 412}, false, {541, 412}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect r = ToolWindowRect(c.sp, c.size, c.bTop, 300);
    EXPECT_EQ(r.size(), c.shown);
    EXPECT_TRUE(c.sp.avail.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_NE(r.topLeft(), QPoint(0, 0));
    EXPECT_EQ(!r.intersects(c.sp.frame), c.bOffTheWindow) << r.x() << "," << r.y();
    // Over the main window: below its menus, and over no grid row where the band above the grid holds it.
    if (!c.bOffTheWindow) {
      EXPECT_GE(r.top(), c.sp.nTop);
      if (std::string(c.what) != "no room at all") {
        EXPECT_LT(r.bottom(), c.sp.nGridTop);
      }
    }
  }
}

TEST(ShellToolWindows, TheyOpenBesideTheMenusFollowANewDocumentAndCloseWithTheMainWindow) {
  FreshUser user("tool-windows");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(tttest::Import(*s.app.GetDocument(), 65, "1\n00:00:01,000 --> 00:00:02,000\nalpha\n"), 0);
  s.Frame().move(0, 0);
  s.Frame().resize(700, 500);
  s.Frame().show();
  QApplication::processEvents();
  CCapFormView& view = *s.Frame().GetActiveView();
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_AUDIO_WAVEFORM_WINDOW));  // View > Audio Waveform Window
  CAudioWaveformWin* wave = view.GetWaveformWindow();
  ASSERT_NE(wave, nullptr);
  ASSERT_TRUE(wave->isVisible());
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_FULL_SIZE_PREVIEW_WINDOW));  // View > Pop-Up Preview Window
  CFullSizeImageWin* popup = s.Frame().FindFullSizeImageWin();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->isVisible());
  // Neither covers the menu bar.
  const QRect menus(s.Frame().menuBar()->mapToGlobal(QPoint(0, 0)), s.Frame().menuBar()->size());
  for (QWidget* w : {static_cast<QWidget*>(wave), static_cast<QWidget*>(popup)}) {
    EXPECT_FALSE(w->frameGeometry().intersects(menus)) << w->frameGeometry().x() << "," << w->frameGeometry().y();
    EXPECT_NE(w->pos(), QPoint(0, 0));
  }
  // The pop-up's buttons show pictures and say what they do.
  for (int id : {1013, 1015, 2171, 2173, 2178, 2179, 2180, 2181}) {
    QWidget* b = popup->GetDlgItem(id);
    ASSERT_NE(b, nullptr) << id;
    EXPECT_FALSE(b->toolTip().isEmpty()) << id;
  }
  auto texts = [&] {
    std::vector<std::string> out;
    for (const auto& span : wave->Parameters().m_spans) out.push_back(span.m_strText);
    return out;
  };
  const std::vector<std::string> first = texts();
  ASSERT_NE(std::find(first.begin(), first.end(), "alpha"), first.end());
  // A new document through import: the waveform shows its rows, not the old ones.
  ASSERT_EQ(tttest::Import(*s.app.GetDocument(), 65, "1\n00:00:01,000 --> 00:00:02,000\nbeta\n"), 0);
  QApplication::processEvents();
  const std::vector<std::string> second = texts();
  EXPECT_EQ(std::find(second.begin(), second.end(), "alpha"), second.end());
  EXPECT_NE(std::find(second.begin(), second.end(), "beta"), second.end());
  // File > Exit: the main window closes and both windows with it.
  s.app.GetDocument()->SetModifiedFlag(false);
  ASSERT_TRUE(s.Frame().close());
  QApplication::processEvents();
  EXPECT_FALSE(wave->isVisible());
  EXPECT_FALSE(popup->isVisible());
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
}

TEST(ShellGrid, DigitsTypedIntoATimeCodeCellGoOverItsDigits) {
  FreshUser user("grid-timecode-typing");
  Boxes boxes;
  RunningShell s;
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(tttest::Import(*s.app.GetDocument(), 65, "1\n00:00:01,000 --> 00:00:02,000\nalpha\n"), 0);
  CFormGrid* grid = s.Frame().GetActiveView()->GetGrid();
  s.Frame().resize(1500, 800);
  s.Frame().show();
  QApplication::processEvents();
  const QPoint cell = grid->CellRect(1, COL_START).center();
  // Click the Start cell and type: the digits go over 00:00:01:00 from the left.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
  QApplication::processEvents();
  for (char c : std::string("01020304")) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
    QTest::keyClick(focus, c);
  }
  ASSERT_TRUE(grid->LineEditor()->isVisible());
  EXPECT_EQ(grid->LineEditor()->text().size(), 11);
  QTest::keyClick(grid->LineEditor(), Qt::Key_Return);
  QApplication::processEvents();
  CTimecode tc;
  ASSERT_TRUE(s.app.GetDocument()->GetStartTime(1, tc));
  std::string digits;
  for (char c : tc.GetText()) if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  EXPECT_EQ(digits, "01020304") << tc.GetText();
}

}  // namespace
