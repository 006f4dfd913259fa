// The spelling check's other problem kinds (mixed case, capitalisation, words to consider changing) and
// the Undo and Edit Dictionary decisions, with the dictionary editor and the check dialog's buttons.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "grid/CSpellCheckDlg.h"
#include "grid/CSpellChecker.h"
#include "tests/grid/GridQtApp.h"
#include "tests/grid/GridTestUtil.h"
#include "tests/grid/SpellTestUtil.h"
#include "ui/qt/Screenshot.h"

namespace fs = std::filesystem;

namespace {

using namespace spelltest;

TEST(SpellCheckerKinds, ProblemKindsTable) {
  CSpellChecker checker;
  ASSERT_TRUE(checker.LoadDictionary(0, SpellDictionaryFolders("")));
  checker.AddConsiderChanging(u"utilize", u"use");
  struct {
    const char16_t* text;
    SpellProblemKind kind;
    const char16_t* word;
    const char16_t* replacement;
  } cases[] = {
      {u"the cat saw tHe dog", SpellProblemKind::MixedCase, u"tHe", u"the"},
      {u"we met on monday", SpellProblemKind::Capitalization, u"monday", u"Monday"},
      {u"It ended. then we left", SpellProblemKind::Capitalization, u"then", u"Then"},
      {u"It ended?  so we left", SpellProblemKind::Capitalization, u"so", u"So"},
      {u"We Utilize tools", SpellProblemKind::ConsiderChanging, u"Utilize", u"use"},
      {u"the zorgblatt came", SpellProblemKind::NotInDictionary, u"zorgblatt", u""},
  };
  for (const auto& c : cases) {
    SpellProblemWord p;
    ASSERT_TRUE(checker.NextProblem(c.text, 0, p)) << Utf16ToUtf8(c.text);
    EXPECT_EQ(p.kind, c.kind) << Utf16ToUtf8(c.text);
    EXPECT_EQ(p.word, c.word);
    EXPECT_EQ(p.replacement, c.replacement);
  }
  // No problem: a row may begin in lower case (a caption goes on from the row before), "e.g. so" has no
  // blank after a sentence's end, and an ignored word is none of the kinds.
  SpellProblemWord p;
  EXPECT_FALSE(checker.NextProblem(u"and then it ended.", 0, p));
  checker.IgnoreAll(u"tHe");
  checker.IgnoreAll(u"utilize");
  EXPECT_FALSE(checker.NextProblem(u"tHe cat, we utilize", 0, p));
  EXPECT_STREQ(SpellProblemLabel(SpellProblemKind::MixedCase), "Mixed case:");
  EXPECT_STREQ(SpellProblemLabel(SpellProblemKind::Capitalization), "Capitalization:");
  EXPECT_STREQ(SpellProblemLabel(SpellProblemKind::ConsiderChanging), "Consider changing:");
}

TEST(SpellCheckerKinds, ConsiderChangingListFile) {
  TempHome home;
  const fs::path user = home.root / "Documents" / "UsrdicAM.TLX";
  EXPECT_EQ(ConsiderChangingPath(user.string()), (home.root / "Documents" / "UsrdicAM_Consider.txt").string());
  CSpellChecker checker;
  ASSERT_TRUE(checker.LoadDictionary(0, SpellDictionaryFolders("")));
  EXPECT_EQ(checker.LoadConsiderChanging(ConsiderChangingPath(user.string())), 0);  // missing: empty
  WriteFile(ConsiderChangingPath(user.string()), "\xEF\xBB\xBF# words we avoid\r\nutilize\tuse\nbasically\r\n");
  ASSERT_EQ(checker.LoadConsiderChanging(ConsiderChangingPath(user.string())), 0);
  SpellProblemWord p;
  ASSERT_TRUE(checker.NextProblem(u"We basically utilize it", 0, p));
  EXPECT_EQ(p.word, u"basically");
  EXPECT_EQ(p.replacement, u"");
  ASSERT_TRUE(checker.NextProblem(u"We basically utilize it", 13, p));
  EXPECT_EQ(p.replacement, u"use");
  WriteFile(ConsiderChangingPath(user.string()), std::string("bad\0bytes", 9));
  EXPECT_EQ(checker.LoadConsiderChanging(ConsiderChangingPath(user.string())), -19);
}

TEST(SpellCheckUndo, UndoTakesBackTheLastDecisionAndAsksAgain) {
  SpellFixture f;
  f.doc.SetRowText(1, "Teh cat and teh dog, Zorgblatt Frobnitz");
  f.spell.nFirst = f.spell.nLast = 1;
  f.spell.answers = {ReportAnswer::No};
  // Undo is chosen at the problem after the decision it takes back.
  f.spell.script = {
      {SpellAction::Change, {}, u"The"},     // "Teh"
      {SpellAction::ChangeAll, {}, u"the"},  // "teh"
      {SpellAction::Undo},                   // at "Zorgblatt": back to "teh", its Change All forgotten
      {SpellAction::Ignore},                 // "teh" again
      {SpellAction::Add},                    // "Zorgblatt" into the user dictionary
      {SpellAction::Undo},                   // at "Frobnitz": and out of it again
      {SpellAction::Ignore},                 // "Zorgblatt" again
      {SpellAction::Ignore},                 // "Frobnitz"
  };
  f.grid.SpellCheck();
  EXPECT_EQ(f.ProblemWords(), (std::vector<std::string>{"Teh", "teh", "Zorgblatt", "teh", "Zorgblatt", "Frobnitz",
                                                        "Zorgblatt", "Frobnitz"}));
  ASSERT_EQ(f.spell.problems.size(), 8u);
  EXPECT_FALSE(f.spell.problems[0].bCanUndo);
  EXPECT_TRUE(f.spell.problems[1].bCanUndo);
  EXPECT_EQ(f.spell.problems[3].text, u"The cat and teh dog, Zorgblatt Frobnitz");
  EXPECT_EQ(f.Plain(1), "The cat and teh dog, Zorgblatt Frobnitz");
  EXPECT_EQ(ReadFile(f.home.UserDict("UsrdicAM.TLX")), "");
  // Undo with nothing to undo asks the same problem again.
  f.doc.SetRowText(2, "Teh end");
  f.spell.nFirst = f.spell.nLast = 2;
  f.spell.answers = {ReportAnswer::No};
  f.spell.problems.clear();
  f.spell.script = {{SpellAction::Undo}, {SpellAction::Ignore}};
  f.grid.SpellCheck();
  EXPECT_EQ(f.ProblemWords(), (std::vector<std::string>{"Teh", "Teh"}));
}

TEST(SpellCheckUndo, EditDictionaryRewritesTheListAndLooksAtTheWordAgain) {
  SpellFixture f;
  f.doc.SetRowText(1, "Zorgblatt and Quillora");
  f.spell.nFirst = f.spell.nLast = 1;
  f.spell.editedWords = {u"Zorgblatt", u"  ", u"Alpha\r\nBeta"};
  f.spell.script = {{SpellAction::EditDictionary}, {SpellAction::Ignore}};
  f.grid.SpellCheck();
  // The edited list accepts the first word; the second is the next problem.
  EXPECT_EQ(f.ProblemWords(), (std::vector<std::string>{"Zorgblatt", "Quillora"}));
  EXPECT_EQ(ReadFile(f.home.UserDict("UsrdicAM.TLX")), "Zorgblatt\r\nAlphaBeta\r\n");
  // Cancel in the editor changes nothing and asks the same word again.
  f.spell.editedWords.clear();
  f.spell.problems.clear();
  f.spell.script = {{SpellAction::EditDictionary}, {SpellAction::Ignore}};
  f.grid.SpellCheck();
  EXPECT_EQ(f.ProblemWords(), (std::vector<std::string>{"Quillora", "Quillora"}));
  EXPECT_EQ(f.spell.editorShown, (std::vector<std::u16string>{u"Zorgblatt", u"AlphaBeta"}));
}

TEST(SpellCheckWindows, UndoAndEditDictionaryButtonsAndTheEditor) {
  GridTestApp();
  CSpellCheckDlg dlg(nullptr);
  // The dialog shows the problem's own replacement; Undo follows the problem's flag.
  SpellCheckProblem prob;
  prob.word = u"tHe";
  prob.replacement = u"the";
  prob.strLabel = "Mixed case:";
  prob.bCanUndo = true;
  QTimer::singleShot(0, [&dlg] {
    EXPECT_EQ(dlg.ReplacementField()->text(), QString("the"));
    EXPECT_TRUE(dlg.Button(1017)->isEnabled());
    EXPECT_TRUE(dlg.Button(1578)->isEnabled());
    SaveWidgetScreenshot(&dlg, std::string(QUILLO_BINARY_DIR) + "/spell-check-mixed-case.png");
    dlg.Button(1017)->click();
  });
  EXPECT_EQ(dlg.Ask(prob).action, SpellAction::Undo);
  prob.bCanUndo = false;
  QTimer::singleShot(0, [&dlg] {
    EXPECT_FALSE(dlg.Button(1017)->isEnabled());
    dlg.Button(1578)->click();
  });
  EXPECT_EQ(dlg.Ask(prob).action, SpellAction::EditDictionary);

  CUserDictionaryDlg ed(nullptr, {u"Beta", u"Alpha"}, "/tmp/UsrdicAM.TLX");
  EXPECT_EQ(ed.List()->item(0)->text(), QString("Alpha"));
  ed.NewWord()->setText("  Gamma ");
  ed.AddButton()->click();
  ed.NewWord()->setText("Alpha");  // already listed
  ed.AddButton()->click();
  ed.List()->item(1)->setSelected(true);  // "Beta"
  ed.DeleteButton()->click();
  SaveWidgetScreenshot(&ed, std::string(QUILLO_BINARY_DIR) + "/user-dictionary-editor.png");
  EXPECT_EQ(ed.Words(), (std::vector<std::u16string>{u"Alpha", u"Gamma"}));
}

}  // namespace
