// "Select Rows to Check" and the "Check Spelling" dialog: the initial range mode and the ranges of the
// modes, the button rules, a decision taken through the modeless dialog, and screenshots for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>

#include "app/CCheckRowsDlg.h"
#include "grid/CSpellCheckDlg.h"
#include "ui/qt/Screenshot.h"

namespace {

// Checks the dialogs at two levels: tables of inputs run straight through the rule code and the
// text functions, and real widgets are driven under Qt's offscreen platform. A test that builds a
// dialog calls App() first, because a widget needs a QApplication; the table tests do without one.
// The row dialog is filled through its public members, moved into widgets by Prepare() and read
// back by Accept(). The spelling dialog instead answers through the return value of Ask().
void App() {
  // Static because QApplication keeps a reference to argc and uses argv for as long as it lives.
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  // Must come before the QApplication is built, which picks its platform then; the 1 replaces a
  // value already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!QApplication::instance()) new QApplication(argc, argv);  // never destroyed: Qt's statics go first
}

// The whole file wins first: 1..20 of 20 is EntireFile even with the cursor at 5. A single row
// counts as no real selection, so 7..7 becomes 7..20.
TEST(CheckRowsRules, InitialModeAndModeRangesTable) {
  struct {
    int first, last, cursor, lastRow;
    int mode, outFirst, outLast;
  } cases[] = {
      {1, 20, 5, 20, CCheckRowsRules::EntireFile, 1, 20},
      {5, 20, 5, 20, CCheckRowsRules::CursorToEnd, 5, 20},
      {5, 8, 5, 20, CCheckRowsRules::Range, 5, 8},
      {7, 7, 7, 20, CCheckRowsRules::CursorToEnd, 7, 20},  // one row: the cursor to the end
  };
  for (const auto& c : cases) {
    CCheckRowsRules r;
    r.Init(c.first, c.last, c.cursor, c.lastRow);
    EXPECT_EQ(r.Mode(), c.mode) << c.first << ".." << c.last;
    EXPECT_EQ(r.m_nFirst, c.outFirst);
    EXPECT_EQ(r.m_nLast, c.outLast);
    EXPECT_EQ(r.RangeFieldsEnabled(), c.mode == CCheckRowsRules::Range);
  }
  CCheckRowsRules r;
  r.Init(5, 8, 6, 20);
  // Each row is mode, first, last. Range comes last to show that 5..8 survives the modes that
  // overwrote the limits before it.
  const int modes[][3] = {{0, 1, 20}, {1, 6, 20}, {3, 6, 6}, {2, 5, 8}};
  for (const auto& m : modes) {
    r.SetMode(m[0]);
    EXPECT_EQ(r.m_nFirst, m[1]) << m[0];
    EXPECT_EQ(r.m_nLast, m[2]) << m[0];
  }
}

TEST(CheckRowsDlg, ModesFieldsLanguageAndScreenshot) {
  App();
  CCheckRowsDlg dlg(nullptr);
  dlg.m_strTitle = "Select Rows to Spell Check";
  dlg.m_nFirst = 5;
  dlg.m_nLast = 8;
  dlg.m_nCursor = 5;
  dlg.m_nLastRow = 20;
  dlg.m_bLanguage = true;
  dlg.m_nLanguage = 2;
  // Turns the members into widget state, so they are set before it: 5..8 of 20 selects button 2,
  // the range mode.
  dlg.Prepare();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Select Rows to Spell Check");
  EXPECT_TRUE(dlg.ModeButton(2)->isChecked());
  EXPECT_TRUE(dlg.FirstField()->isEnabled());
  EXPECT_EQ(dlg.LanguageBox()->currentText().toStdString(), "French");
  // Changing the mode also rewrites the fields: the last row goes from 8 to 20.
  dlg.ModeButton(0)->setChecked(true);
  EXPECT_FALSE(dlg.FirstField()->isEnabled());
  EXPECT_EQ(dlg.LastField()->text().toStdString(), "20");
  dlg.ModeButton(2)->setChecked(true);
  dlg.FirstField()->setText("3");
  dlg.LastField()->setText("9");
  dlg.LanguageBox()->setCurrentIndex(6);
  // Stops the test on failure, since the members read below hold the typed values only after a
  // successful Accept().
  ASSERT_TRUE(dlg.Accept());
  EXPECT_EQ(dlg.m_nFirst, 3);
  EXPECT_EQ(dlg.m_nLast, 9);
  EXPECT_EQ(dlg.m_nLanguage, 6);
  dlg.show();
  EXPECT_TRUE(SaveWidgetScreenshot(&dlg, QUILLO_BINARY_DIR "/check-rows-dialog.png"));
  // Without the language group (the final check).
  CCheckRowsDlg fc(nullptr);
  fc.Prepare();
  EXPECT_EQ(fc.windowTitle().toStdString(), "Select Rows to Check");
  EXPECT_FALSE(fc.LanguageGroup()->isEnabled());
}

// An empty replacement turns Change into Delete and switches Change All off. A doubled word leaves
// just that one button.
TEST(SpellCheckDlg, ButtonRulesTable) {
  struct {
    const char16_t *word, *repl;
    bool doubled;
    bool change;
    const char* text;
    bool all, add, suggest;
  } cases[] = {
      {u"teh", u"the", false, true, "Change", true, true, true},
      {u"teh", u"", false, true, "Delete", false, true, true},
      {u"the", u"", true, true, "Delete", false, false, false},
      {u"", u"x", false, false, "Change", true, false, false},
  };
  for (const auto& c : cases) {
    const SpellButtonStates s = SpellCheckButtonRules(c.word, c.repl, c.doubled);
    EXPECT_EQ(s.bChange, c.change);
    EXPECT_STREQ(s.pszChange, c.text);
    EXPECT_EQ(s.bChangeAll, c.all);
    EXPECT_EQ(s.bAdd, c.add);
    EXPECT_EQ(s.bSuggest, c.suggest);
  }
}

TEST(SpellCheckDlg, ShowsTheProblemAndGivesTheDecisionBack) {
  App();
  CSpellCheckDlg dlg(nullptr);
  SpellCheckProblem p;
  p.word = u"teh";
  p.strLabel = "Not in dictionary:";
  p.suggestions = {u"the", u"tech"};
  p.nLanguage = 5;
  // Queued before Ask(), which returns only once a decision is made; the timer fires inside its
  // event loop.
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(dlg.IsWaiting());
    EXPECT_EQ(dlg.ReplacementField()->text().toStdString(), "the");
    EXPECT_EQ(dlg.Suggestions()->count(), 2);
    EXPECT_EQ(dlg.Languages()->currentIndex(), 5);
    EXPECT_TRUE(SaveWidgetScreenshot(&dlg, QUILLO_BINARY_DIR "/spell-check-dialog.png"));
    // Picking the second suggestion replaces the prefilled "the", so the click gives back "tech".
    dlg.Suggestions()->setCurrentRow(1);
    dlg.Button(1016)->click();  // Change All
  });
  const SpellCheckDecision d = dlg.Ask(p);
  EXPECT_EQ(d.action, SpellAction::ChangeAll);
  EXPECT_EQ(d.replacement, u"tech");
  EXPECT_EQ(d.word, u"teh");
  // Cancel from the window's close.
  QTimer::singleShot(0, [&] { static_cast<QDialog&>(dlg).reject(); });
  EXPECT_EQ(dlg.Ask(p).action, SpellAction::Cancel);
}

TEST(RepairUsrDictDlg, InfoAndStatusTexts) {
  const std::string info = CRepairUsrDictDlg::InfoText("/d/UsrdicAM.TLX", "American English");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(info.rfind("Spell Check is not able to read your User Customizable Dictionary file.\r\n\r\n", 0), 0u);
  EXPECT_NE(info.find("File Info:\r\n\r\nLanguage: American English\r\nPath: /d/UsrdicAM.TLX"), std::string::npos);
  EXPECT_STREQ(CRepairUsrDictDlg::StatusText(0), "Repair Successful.");
  EXPECT_STREQ(CRepairUsrDictDlg::StatusText(2), "ERROR! Can't create backup file name.");
  EXPECT_STREQ(CRepairUsrDictDlg::StatusText(5), "ERROR! Can't open ouput file.");
}

}  // namespace
