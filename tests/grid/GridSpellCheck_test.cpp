// The spelling check: the row loop and its passes, the operator's decisions on each problem, the seven
// languages' dictionaries, the user dictionaries and their repair.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "grid/CSpellChecker.h"
#include "tests/grid/GridTestUtil.h"
#include "tests/grid/SpellTestUtil.h"

namespace fs = std::filesystem;

namespace {

using namespace spelltest;

const char* const kComplete = "The spell check is complete.";

TEST(SpellChecker, EachLanguageFindsItsMisspellingAndSuggests) {
  struct {
    int lang;
    const char* text;
    const char* wrong;
    const char* suggestion;  // expected among the suggestions
  } cases[] = {
      {0, "The colour of the sky", "colour", "color"},
      {1, "Hola mundo, esto es una prueva", "prueva", "prueba"},
      {2, "Bonjour le monde entier avec une erreure", "erreure", "erreur"},
      {3, "Guten Tag, das ist ein Fehlerr", "Fehlerr", "Fehler"},
      {4, "Bom dia, isto \u00e9 um tesste", "tesste", "teste"},
      {5, "The color of the sky", "color", "colour"},
      {6, "We recieve the signal", "recieve", "receive"},
  };
  for (const auto& c : cases) {
    CSpellChecker checker;
    ASSERT_TRUE(checker.LoadDictionary(c.lang, SpellDictionaryFolders(""))) << GetSpellLanguage(c.lang).pszName;
    SpellProblemWord p;
    ASSERT_TRUE(checker.NextProblem(Utf8ToUtf16(c.text), 0, p)) << c.text;
    EXPECT_EQ(Utf16ToUtf8(p.word), c.wrong);
    EXPECT_EQ(p.kind, SpellProblemKind::NotInDictionary);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.text).substr(p.nOffset, p.word.size())), c.wrong);
    const auto s = checker.Suggest(p.word);
    EXPECT_NE(std::find(s.begin(), s.end(), Utf8ToUtf16(c.suggestion)), s.end()) << c.wrong;
    EXPECT_FALSE(checker.NextProblem(Utf8ToUtf16(c.text), p.nOffset + static_cast<long>(p.word.size()), p)) << c.text;
  }
}

TEST(SpellChecker, WordsDigitsDoubledWordsAndMissingDictionary) {
  CSpellChecker checker;
  ASSERT_TRUE(checker.LoadDictionary(0, SpellDictionaryFolders("")));
  SpellProblemWord p;
  // Punctuation, the music note, apostrophes and numbers are no problems.
  EXPECT_FALSE(checker.NextProblem(u"\u266a Don't stop, it's 10:30 now. \u266a", 0, p));
  EXPECT_FALSE(checker.NextProblem(u"'Hello' \"world\"\rNext line", 0, p));
  // Doubled words: across spaces only, letter case ignored.
  ASSERT_TRUE(checker.NextProblem(u"It was the the end", 0, p));
  EXPECT_EQ(p.kind, SpellProblemKind::DoubledWord);
  EXPECT_EQ(p.nOffset, 11);
  ASSERT_TRUE(checker.NextProblem(u"The the end", 0, p));
  EXPECT_EQ(p.nOffset, 4);
  EXPECT_FALSE(checker.NextProblem(u"It was the.\rThe end", 0, p));
  // Ignore All holds for the rest of the check.
  checker.IgnoreAll(u"Zorgblatt");
  EXPECT_FALSE(checker.NextProblem(u"Zorgblatt says hi", 0, p));
  // Without its dictionary the checker reports nothing.
  CSpellChecker none;
  EXPECT_FALSE(none.LoadDictionary(1, {"/nonexistent"}));
  EXPECT_FALSE(none.NextProblem(u"zzqx qqzx", 0, p));
}

TEST(SpellCheckGrid, VisitsRowsFromTheRangeThenWrapsAndCompletes) {
  SpellFixture f(10);
  ASSERT_EQ(f.grid.GetRowCount(), 10);
  for (int r = 1; r <= 10; ++r) f.doc.SetRowText(r, "Row " + std::to_string(r) + " mispeled");
  f.doc.SetRowText(8, "");  // an empty row is skipped
  f.grid.SelectRows(3, 5);
  f.grid.MoveCurrentCell(3, COL_TEXT);
  ASSERT_TRUE(f.grid.SpellCheck());
  EXPECT_EQ((f.spell.offered), (std::vector<int>{3, 5, 0}));
  EXPECT_EQ(f.ProblemRows(), (std::vector<int>{3, 4, 5, 6, 7, 9, 10, 1, 2}));
  EXPECT_TRUE(f.Said("Spell Check has completed checking the selected rows.\nDo you want to continue checking the "
                     "rest of the rows?"));
  EXPECT_EQ(f.spell.boxes.back(), kComplete);
  EXPECT_EQ(f.spell.nEnded, 1);
  EXPECT_FALSE(f.grid.m_bSpellCheckRunning);
  // Hunspell's suggestions come with the problem.
  const auto& s = f.spell.problems[0].suggestions;
  EXPECT_NE(std::find(s.begin(), s.end(), u"misspelled"), s.end());
}

TEST(SpellCheckGrid, WholeFileAsksNothingAndNoStopsWithoutCompletion) {
  {
    SpellFixture f;
    f.spell.nFirst = 1;
    f.spell.nLast = f.grid.GetRowCount();
    ASSERT_TRUE(f.grid.SpellCheck());
    EXPECT_EQ(f.spell.boxes, (std::vector<std::string>{kComplete}));
  }
  {
    SpellFixture f;
    f.spell.answers = {ReportAnswer::No};
    f.grid.MoveCurrentCell(3, COL_TEXT);
    f.grid.SpellCheck();
    EXPECT_EQ(f.spell.boxes.size(), 1u);  // the continue question only
  }
  {
    SpellFixture f;  // Cancel in the range dialog changes nothing
    f.spell.bRangeOk = false;
    f.cfg.m_SpellCheckLanguage = 3;
    f.spell.nLanguage = 1;
    EXPECT_FALSE(f.grid.SpellCheck());
    EXPECT_EQ(f.cfg.m_SpellCheckLanguage, 3);
    EXPECT_TRUE(f.spell.problems.empty());
  }
}

TEST(SpellCheckGrid, DecisionsChangeTheCellInOneUndoStepEach) {
  SpellFixture f;
  f.doc.SetRowText(1, "Teh cat saw teh dog and teh bird");
  f.doc.SetRowText(2, "A wierd wierd day, gud");
  f.doc.SetRowText(3, "Then teh end");
  f.spell.nFirst = 1;
  f.spell.nLast = 3;
  f.spell.answers = {ReportAnswer::No};
  f.spell.script = {
      {SpellAction::Change, {}, u"The"},      // row 1 "Teh"
      {SpellAction::ChangeAll, {}, u"the"},   // row 1 "teh": this one and every later "teh"
      {SpellAction::Ignore},                  // row 2 "wierd"
      {SpellAction::Change, {}, {}},          // the doubled "wierd": deleted with its blank
      {SpellAction::Suggest, u"gud"},         // asked again with the suggestions
      {SpellAction::Change, {}, u"good"},
  };
  // Each change is in the row's cell when the dialog asks about the next word.
  std::vector<std::string> row1;
  f.spell.onAsk = [&] { row1.push_back(f.Plain(1)); };
  const size_t undo = f.UndoCount();
  f.grid.SpellCheck();
  ASSERT_GE(row1.size(), 3u);
  EXPECT_EQ(row1[0], "Teh cat saw teh dog and teh bird");
  EXPECT_EQ(row1[1], "The cat saw teh dog and teh bird");
  EXPECT_EQ(row1[2], "The cat saw the dog and the bird");
  EXPECT_EQ(f.Plain(1), "The cat saw the dog and the bird");
  EXPECT_EQ(f.Plain(2), "A wierd day, good");
  EXPECT_EQ(f.Plain(3), "Then the end");
  EXPECT_EQ(f.ProblemWords(), (std::vector<std::string>{"Teh", "teh", "wierd", "wierd", "gud", "gud"}));
  EXPECT_EQ(f.spell.problems[3].strLabel, "Doubled word:");
  EXPECT_TRUE(f.spell.problems[3].suggestions.empty());
  EXPECT_EQ(f.spell.problems[0].strLabel, "Not in dictionary:");
  EXPECT_EQ(f.UndoCount(), undo + 3);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(3), "Then teh end");
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(2), "A wierd wierd day, gud");
}

TEST(SpellCheckGrid, CancelStopsAndResumeRechecksTheRow) {
  SpellFixture f;
  f.doc.SetRowText(1, "Frist and secnd");
  f.doc.SetRowText(2, "Thrid");
  f.spell.nFirst = 1;
  f.spell.nLast = f.grid.GetRowCount();
  f.spell.script = {{SpellAction::Change, {}, u"First"}, {SpellAction::Resume}, {SpellAction::Ignore},
                    {SpellAction::Cancel}};
  EXPECT_FALSE(f.grid.SpellCheck());
  // The change before Resume was kept; the row was checked again from its start.
  EXPECT_EQ(f.ProblemWords(), (std::vector<std::string>{"Frist", "secnd", "secnd", "Thrid"}));
  EXPECT_EQ(f.Plain(1), "First and secnd");
  EXPECT_TRUE(f.spell.boxes.empty());  // no completion text after a stop
  EXPECT_FALSE(f.grid.m_bSpellCheckRunning);
  // Escape confirmed with Yes stops between rows.
  SpellFixture g;
  g.spell.nFirst = 1;
  g.spell.nLast = g.grid.GetRowCount();
  g.doc.SetRowText(1, "Onee");
  g.doc.SetRowText(2, "Twoo");
  g.spell.bEscape = true;  // a press from before the command is discarded
  EXPECT_TRUE(g.grid.SpellCheck());
  EXPECT_EQ(g.ProblemWords(), (std::vector<std::string>{"Onee", "Twoo"}));
  // Escape pressed while row 1 is checked, the question answered Yes: row 2 is not checked.
  g.spell.problems.clear();
  g.spell.boxes.clear();
  g.spell.bEscapeOnAsk = true;
  EXPECT_FALSE(g.grid.SpellCheck());
  EXPECT_EQ(g.ProblemWords(), (std::vector<std::string>{"Onee"}));
  EXPECT_EQ(g.spell.boxes, (std::vector<std::string>{"Are you sure you want to abort the spell checking?"}));
}

TEST(SpellCheckGrid, AddAcceptsTheWordNextTimeAndLanguageChangeIsStored) {
  SpellFixture f;
  f.doc.SetRowText(1, "Quillora captions");
  f.spell.nFirst = f.spell.nLast = 1;
  f.spell.script = {{SpellAction::Add}};
  f.grid.SpellCheck();
  ASSERT_EQ(f.ProblemWords(), (std::vector<std::string>{"Quillora"}));
  EXPECT_EQ(ReadFile(f.home.UserDict("UsrdicAM.TLX")), "Quillora\r\n");
  f.spell.problems.clear();
  f.grid.SpellCheck();
  EXPECT_TRUE(f.spell.problems.empty());
  // Another language from the dialog: its dictionary at once, stored when the check ends.
  f.doc.SetRowText(1, "The colour");
  f.spell.script = {{SpellAction::Language, {}, {}, 5}};
  f.spell.problems.clear();
  f.grid.SpellCheck();
  // The problem is shown again with the other language's suggestions.
  ASSERT_EQ(f.spell.problems.size(), 2u);
  EXPECT_EQ(f.spell.problems[1].nLanguage, 5);
  EXPECT_EQ(f.cfg.m_SpellCheckLanguage, 5);
}

TEST(SpellUserDictionaries, FreshProfileGetsSevenEmptyListsAndCorruptOneIsRepaired) {
  TempHome home;
  const std::string folder = CreateDefaultUserDictionaries((home.root / "program").string());
  EXPECT_EQ(folder, (home.root / "Documents" / "Quillora_Dictionaries").string());
  for (int i = 0; i < kSpellLanguageCount; ++i) {
    const fs::path p = home.UserDict(GetSpellLanguage(i).pszUserDictionary);
    ASSERT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(fs::file_size(p), 0u);
  }
  // A dictionary the program folder ships is copied, not replaced by an empty one.
  TempHome other;
  WriteFile(other.root / "program" / "UsrdicFR.TLX", "Qu\xc3\xa9" "bec\n");
  CreateDefaultUserDictionaries((other.root / "program").string());
  EXPECT_EQ(ReadFile(other.UserDict("UsrdicFR.TLX")), "Qu\xc3\xa9" "bec\n");

  // An unreadable list is reported, and its words are not taken.
  const fs::path am = home.UserDict("UsrdicAM.TLX");
  WriteFile(am, std::string("Zorgblatt\nbad\xff\0x\n", 15));
  CSpellChecker checker;
  ASSERT_TRUE(checker.LoadDictionary(0, SpellDictionaryFolders("")));
  EXPECT_EQ(checker.LoadUserDictionary(am.string()), -19);
  EXPECT_FALSE(checker.IsCorrect(u"Zorgblatt"));

  // The repair: one CR LF per line, no blank lines, the old content in the first free backup.
  const std::string mixed = "\r\n\nalpha\r\r\nbeta\n\n\ngamma\rdelta";
  WriteFile(am, mixed);
  WriteFile(home.root / "Documents" / "Quillora_Dictionaries" / "UsrdicAM_000.bak", "taken");
  std::string backup;
  ASSERT_EQ(RepairUserDictionary(am.string(), &backup), 0);
  EXPECT_EQ(backup, home.UserDict("UsrdicAM_001.bak").string());
  EXPECT_EQ(ReadFile(am), "alpha\r\nbeta\r\ngamma\r\ndelta");
  EXPECT_EQ(ReadFile(backup), mixed);
  EXPECT_EQ(RepairUserDictionary((home.root / "nothing.TLX").string()), 3);
}

TEST(SpellCheckGrid, MissingUserDictionaryFolderAndUnwritableListReportAndGoOn) {
  SpellFixture f;
  // The user dictionary is a folder: it cannot be read, the check goes on with its message.
  fs::create_directories(f.home.UserDict("UsrdicAM.TLX"));
  f.doc.SetRowText(1, "Speling");
  f.spell.nFirst = f.spell.nLast = 1;
  f.spell.answers = {ReportAnswer::No};
  f.grid.SpellCheck();
  ASSERT_FALSE(f.spell.boxes.empty());
  EXPECT_EQ(f.spell.boxes[0].rfind("Spell Check Error:\nError -1 loading user dictionary file:\n", 0), 0u);
  EXPECT_EQ(f.ProblemWords(), (std::vector<std::string>{"Speling"}));
}

}  // namespace
