// The caption grid window on real widgets (offscreen): keys, clicks and context menus through QTest, the caret
// landing on the clicked character, End in the caption cell, find and replace through the dialog, and the
// screenshots of a mixed document in both colour schemes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <filesystem>

#include "document/CVChipTriggerList.h"
#include "grid/CFormGrid.h"
#include "grid/GridDialogs.h"
#include "ui/qt/QtKeys.h"
#include "ui/qt/Screenshot.h"
#include "GridQtApp.h"
#include "GridTestUtil.h"
#include "ui/core/CommandIds.h"

namespace {

// Runs the caption grid as a real Qt widget and checks it from outside: keys, clicks and menu
// events go to the widget, its viewport or its editor, and results are read from the document, the
// grid core and the host. The fixture connects these objects, fills eight rows and shows the grid,
// so cell positions can be used at once. Qt needs its application object before a widget is built,
// so the fixture asks for it first and the test with bare dialogs does so itself.
QApplication& App() { return GridTestApp(); }

struct WidgetFixture {
  CQuilloDoc doc;
  CConfiguration cfg;
  CCaptionControl facade;
  RecordingHost host;
  // A pointer, so the widget can be built after the application object exists. Declared last, it
  // is destroyed before the document, settings and host whose addresses it was given.
  std::unique_ptr<CFormGrid> grid;
  explicit WidgetFixture(int width = 1500, int height = 420) {
    App();
    doc.SetRowFormatter(&facade);
    for (int r = 1; r <= 8; ++r) {
      // Rows start 60 frames apart: row 1 at frame 60, row 8 at frame 480.
      doc.SetStartTimeText(r, CTimecode(static_cast<int64_t>(r) * 60, doc.GetTimeCodeMode()).GetText());
      doc.SetRowText(r, "Caption row " + std::to_string(r));
    }
    grid = std::make_unique<CFormGrid>();
    grid->resize(width, height);
    grid->Attach(&doc, &cfg, &facade, &host);
    grid->OnInitialUpdate();
    grid->show();
    // Lets the pending show and layout events run, so the cell rectangles used for clicks are
    // settled.
    QApplication::processEvents();
  }
  CFormGridCore& Core() { return grid->Core(); }
  QWidget* Viewport() { return grid->viewport(); }
  // The result is in viewport coordinates, so mouse events built from it go to the viewport and
  // not to the grid widget.
  QPoint CellCenter(int row, int col) { return grid->CellRect(row, col).center(); }
  std::string Plain(int row) {
    std::u16string s;
    doc.GetRowPlainText(row, s);
    return Utf16ToUtf8(s);
  }
};

}  // namespace

TEST(GridWidget, TabWrapsAndAppendsThroughTheRealKeys) {
  WidgetFixture f;
  f.Core().MoveCurrentCell(10, COL_WINK);
  f.grid->setFocus();
  QTest::keyClick(f.grid.get(), Qt::Key_Tab);
  int col = 0;
  EXPECT_EQ(f.Core().GetCurrentRow(&col), 10);
  EXPECT_EQ(col, COL_VCHIP);
  // Leaves the cell and takes the focus back, so the next Tab goes to the grid and not to an
  // editor the move may have opened.
  f.Core().TransferCurrentCell(true, true);
  f.grid->setFocus();
  QTest::keyClick(f.grid.get(), Qt::Key_Tab);
  // Tab in the last column of row 10, the last one, adds row 11 and moves to its first entry
  // column.
  EXPECT_EQ(f.doc.GetRowCount(), 11);
  EXPECT_EQ(f.Core().GetCurrentRow(&col), 11);
  EXPECT_EQ(col, COL_START);
}

TEST(GridWidget, OneLetterPositionKeysAndButtonClicks) {
  WidgetFixture f;
  f.Core().SelectRows(2, 4);
  f.Core().MoveCurrentCell(2, COL_VPOS);
  f.grid->setFocus();
  QTest::keyClick(f.grid.get(), Qt::Key_T);
  for (int r = 2; r <= 4; ++r) EXPECT_EQ(f.doc.GetRow(r)->m_fVertPos, 0.0f);
  // The push button of row 2 moves its last word to row 3.
  f.Core().ClearSelection();
  QTest::mouseClick(f.Viewport(), Qt::LeftButton, {}, f.CellCenter(2, COL_PUSH));
  EXPECT_EQ(f.Plain(2), "Caption row");
  EXPECT_EQ(f.Plain(3), "2 Caption row 3");
}

TEST(GridWidget, TheContextMenuOfEachColumnAndTheCodiFontMessage) {
  WidgetFixture f;
  int shown = 0;
  // The hook takes the place of the open menu, which would otherwise wait for a user. It returns
  // the chosen command, with 0 for no choice.
  f.grid->SetMenuHook([&](int menu, const MenuNode&) {
    shown = menu;
    return 0;
  });
  struct Case {
    int col, menu;
  } cases[] = {{COL_START, 108}, {COL_HPOS, 160}, {COL_JUSTIFY, 158}, {COL_DISPLAY, 157}, {COL_TEXT, 150},
               {COL_VCHIP, 195}, {COL_FONT, 0}};
  for (const Case& c : cases) {
    // Without this reset the font column, which must open no menu, would still see the number left
    // by the case before it.
    shown = 0;
    f.Core().TransferCurrentCell(true, true);
    const QPoint p = f.CellCenter(3, c.col);
    // The event carries the position both in the viewport and on the screen. sendEvent delivers it
    // before returning, so the hook has already run when the number is checked.
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, f.Viewport()->mapToGlobal(p));
    QApplication::sendEvent(f.Viewport(), &e);
    EXPECT_EQ(shown, c.menu) << c.col;
  }
  EXPECT_EQ(f.host.Count(WM_SET_CODI_FONT), 1);
  // A chosen item runs its command through the view.
  struct Runner : RecordingHost {
    int ran = 0;
    void RunCommand(int id) override { ran = id; }
  } runner;
  // Attaches the same document again with another host, so the chosen command arrives where it can
  // be recorded.
  f.grid->Attach(&f.doc, &f.cfg, &f.facade, &runner);
  f.grid->SetMenuHook([](int, const MenuNode& m) { return m.children.front().nId; });
  const QPoint p = f.CellCenter(3, COL_DISPLAY);
  QContextMenuEvent e(QContextMenuEvent::Mouse, p, f.Viewport()->mapToGlobal(p));
  QApplication::sendEvent(f.Viewport(), &e);
  EXPECT_EQ(runner.ran, ID_POP_ON);
}

TEST(GridWidget, AClickPutsTheCaretOnTheClickedCharacterAndEndStopsBeforeTheMark) {
  WidgetFixture f;
  const QRect r = f.grid->CellRect(2, COL_TEXT);
  ASSERT_TRUE(r.isValid());
  // Find the point of character 8 ("r" of "row") by probing across the cell.
  QPoint target;
  // Steps one pixel at a time until the hit test first reports character 8, then aims two pixels
  // further in, so the click does not fall on the border between two characters. "Caption " has
  // eight characters, so 8 is the "r".
  for (int x = r.left(); x < r.right(); ++x) {
    const QPoint p(x, r.top() + 8);
    if (f.grid->HitTestChar(2, p) == 8) {
      target = QPoint(x + 2, p.y());
      break;
    }
  }
  ASSERT_FALSE(target.isNull());
  QTest::mouseClick(f.Viewport(), Qt::LeftButton, {}, target);
  ASSERT_TRUE(f.Core().GetEditor().bActive);
  EXPECT_EQ(f.grid->CaptionEditor()->textCursor().position(), 8);
  EXPECT_EQ(f.Core().GetEditor().nRow, 2);
  QTest::keyClick(f.grid->CaptionEditor(), Qt::Key_End);
  EXPECT_EQ(f.grid->CaptionEditor()->textCursor().position(), 13);  // "Caption row 2"
  // Typing stores at once and the view will hear of the row.
  QTest::keyClicks(f.grid->CaptionEditor(), "!");
  // Read while the editor is still open: the text reaches the document without leaving the cell.
  EXPECT_EQ(f.Plain(2), "Caption row 2!");
  // A click beside the text opens no editor.
  f.Core().TransferCurrentCell(true, true);
  QTest::mouseClick(f.Viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
  EXPECT_FALSE(f.Core().GetEditor().bActive);
}

TEST(GridWidget, FindAndReplaceThroughTheDialog) {
  WidgetFixture f;
  f.doc.SetRowText(4, "The Cat and the cat");
  CGridFindDlg dlg(*f.grid, true);
  dlg.m_pFind->setText("cat");
  dlg.m_pMatchCase->setChecked(true);
  // Starts the search above the row with the match, so the find has to move down to it.
  f.Core().MoveCurrentCell(1, COL_START);
  dlg.OnFindNext();
  int col = 0;
  EXPECT_EQ(f.Core().GetCurrentRow(&col), 4);
  // "Cat" at position 4 is passed over because the case must match; the lower-case word starts at
  // 16.
  EXPECT_EQ(f.Core().GetEditor().nSelStart, 16);
  dlg.m_pReplace->setText("dog");
  dlg.OnReplaceAll();
  EXPECT_EQ(f.Plain(4), "The Cat and the dog");
  dlg.m_pFind->setText("elephant");
  dlg.OnFindNext();
  EXPECT_EQ(dlg.m_pStatus->text().toStdString(), "Cannot find \"elephant\".");
}

TEST(GridWidget, TheAbortIgnoreDialogAnswers) {
  App();
  CErrDlg a(nullptr, "Error importing KWV file.\n\nLine 3: bad checksum.");
  a.show();
  QTest::keyClick(&a, Qt::Key_Return);
  EXPECT_EQ(a.Result(), 1);
  CErrDlg b(nullptr, "x");
  b.show();
  QTest::keyClick(&b, Qt::Key_Escape);
  EXPECT_EQ(b.Result(), 2);
  CErrDlg c(nullptr, "x");
  c.show();
  // The button is looked up by its object name, so that name has to stay even if the caption
  // changes.
  QTest::mouseClick(c.findChild<QPushButton*>("Abort"), Qt::LeftButton);
  EXPECT_EQ(c.Result(), 0);
}

// A mixed document: pop-on and roll-up rows, colours, a timing error, triggers; in both colour schemes.
TEST(GridWidget, ScreenshotsOfAMixedDocument) {
  for (int scheme = 0; scheme < 2; ++scheme) {
    WidgetFixture f(1600, 460);
    CQuilloDoc& d = f.doc;
    d.SetRowText(1, "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\colortbl ;\\red255\\green255\\blue0;}"
                    "\\pard\\qc\\f0\\fs18 Welcome back to\\par \\cf1 the evening news\\par}");
    d.SetRowText(2, "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\pard\\qc\\f0\\fs18 \\i [MUSIC PLAYING]\\i0\\par}");
    d.SetRowText(3, ">> REPORTER: THE COUNCIL MET");
    d.SetRowText(4, "TONIGHT TO DECIDE THE BUDGET.");
    for (int r = 3; r <= 5; ++r) d.SetDisplayMode(r, 3);
    d.SetRowText(5, "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\colortbl ;\\red0\\green255\\blue255;}"
                    "\\pard\\f0\\fs18 \\cf1 Cyan\\cf0  and \\ul underlined\\ulnone  words\\par}");
    d.SetHorzPos(5, 0.0f);
    d.SetJustify(5, 1);
    d.SetVertPos(3, 0.0f);
    d.SetRowNotes(2, u"music cue");
    d.SetCodiFont(6, 3);
    d.SetBackground(6, 1);
    d.SetStartTimeText(7, d.GetRow(6)->m_strStartTime);  // two rows of one caption
    d.SetRowText(7, "second line of a long caption that reads fast");
    d.SetVChipRatingSystem(8, 1);
    d.SetVChipTVRating(8, 4);
    d.SetRowText(9, "...");
    f.cfg.m_ErrorColorEnabled = 1;
    f.cfg.m_ErrorColorCaptionTimingEnabled = 1;
    f.cfg.m_ErrorColorWpmEnabled1 = 1;
    f.cfg.m_ErrorColorWpmThreshold1 = 200;
    f.cfg.m_BlackTextOnWhiteBackground = scheme;
    // Row 4 starts one frame after row 3: its caption cannot be sent in time.
    d.SetStartTimeText(4, CTimecode(d.GetRow(3)->m_strStartTime, d.GetTimeCodeMode()).GetFrames() + 1 > 0
                              ? CTimecode(CTimecode(d.GetRow(3)->m_strStartTime, 1).GetFrames() + 1, 1).GetText()
                              : std::string());
    // The settings were changed after the grid was attached, so the core has to read them again
    // before the rows are drawn.
    f.Core().ReloadErrorSettings();
    d.ClearTimingFlags();
    f.Core().SelectRows(5, 5);
    f.Core().MoveCurrentCell(3, COL_TEXT);
    f.Core().RefreshGrid(2);
    QApplication::processEvents();
    GridCell cell;
    f.Core().ReadCell(4, COL_START, cell);
    // Checks the colouring in the core as well, since the screenshot is merely saved and not
    // compared.
    EXPECT_TRUE(cell.bHasTextColor);
    const std::filesystem::path out = std::filesystem::path(QUILLO_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(out);
    const std::string name = scheme ? "grid-light.png" : "grid-dark.png";
    EXPECT_TRUE(SaveWidgetScreenshot(f.grid.get(), (out / name).string()));
  }
}
