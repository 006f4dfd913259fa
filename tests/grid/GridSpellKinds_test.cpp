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
#include "ui/qt/Screenshot.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A fresh documents folder and program folder for each test.
struct TempHome {
  fs::path root;
  TempHome() {
    root = fs::temp_directory_path() / ("spell_" + std::to_string(::getpid()) + "_" + std::to_string(rand()));
    fs::create_directories(root / "Documents");
    fs::create_directories(root / "program");
    setenv("XDG_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path UserDict(const char* name) const { return root / "Documents" / "Quillora_Dictionaries" / name; }
};

// A host that answers the range dialog and the check dialog from scripts and records what it was shown.
struct SpellHost : RecordingHost {
  std::vector<std::u16string> editedWords;  // what the dictionary editor gives back (empty: Cancel)
  std::vector<std::u16string> editorShown;
  bool EditUserDictionary(std::vector<std::u16string>& words, const std::string&) override {
    editorShown = words;
    if (editedWords.empty()) return false;
    words = editedWords;
    return true;
  }
  int nFirst = -1, nLast = -1, nLanguage = -1;  // what the range dialog answers (-1: as offered)
  bool bRangeOk = true;
  std::vector<int> offered;  // first, last, language the range dialog was opened with
  std::deque<SpellCheckDecision> script;
  std::vector<SpellCheckProblem> problems;
  std::deque<ReportAnswer> answers;  // of Yes/No boxes; Yes when empty
  int nEnded = 0;
  bool bEscape = false;
  bool EditSpellCheckRange(int& f, int& l, int& lang) override {
    offered = {f, l, lang};
    if (nFirst >= 0) f = nFirst;
    if (nLast >= 0) l = nLast;
    if (nLanguage >= 0) lang = nLanguage;
    return bRangeOk;
  }
  bool bEscapeOnAsk = false;
  SpellCheckDecision AskSpelling(const SpellCheckProblem& p) override {
    problems.push_back(p);
    if (std::exchange(bEscapeOnAsk, false)) bEscape = true;
    if (script.empty()) return {SpellAction::Ignore};
    SpellCheckDecision d = script.front();
    script.pop_front();
    return d;
  }
  void EndSpellCheck() override { ++nEnded; }
  bool EscapePressed() override { return std::exchange(bEscape, false); }
  ReportAnswer ShowMessage(const std::string& t, ReportButtons b, ReportIcon i) override {
    RecordingHost::ShowMessage(t, b, i);
    if (b != ReportButtons::YesNo) return ReportAnswer::Ok;
    if (answers.empty()) return ReportAnswer::Yes;
    ReportAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
};

struct SpellFixture : GridFixture {
  TempHome home;
  SpellHost spell;
  explicit SpellFixture(int rows = 8) : GridFixture(rows) {
    grid.SetHost(&spell);
    cfg.m_ExePath = (home.root / "program").string();
  }
  std::vector<std::string> ProblemWords() const {
    std::vector<std::string> v;
    for (auto& p : spell.problems) v.push_back(Utf16ToUtf8(p.word));
    return v;
  }
  std::vector<int> ProblemRows() const {
    std::vector<int> v;
    for (auto& p : spell.problems) v.push_back(p.nRow);
    return v;
  }
  bool Said(const std::string& text) const {
    return std::find(spell.boxes.begin(), spell.boxes.end(), text) != spell.boxes.end();
  }
};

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
