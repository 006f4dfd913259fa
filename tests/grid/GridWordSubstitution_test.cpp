// Live word substitution in the caption cell: the word before the caret, completed by a typed character,
// becomes its replacement in two undo steps; the cases where the key is typed as usual.
#include <gtest/gtest.h>

#include "document/CWordSubstitutionList.h"
#include "tests/grid/GridTestUtil.h"

namespace {

struct LiveFixture : GridFixture {
  CWordSubstitutionList list{std::string{}};
  LiveFixture() {
    list.Parse("teh\tthe\nlol\tlaughing\tNoLive\nbtw\tby the way\nempty\t\n");
    list.BuildLiveLists();
    grid.SetWordSubstitutionList(&list);
  }
  // Types text into row 1's caption cell, the caret at its end.
  void Type(const std::string& text) {
    grid.MoveCurrentCell(1, COL_TEXT);
    ASSERT_TRUE(grid.ActivateEditor(0));
    grid.OnEditorChanged(text, static_cast<long>(text.size()), static_cast<long>(text.size()));
  }
};

TEST(GridLiveSubstitution, ReplacesTheCompletedWordInTwoUndoSteps) {
  LiveFixture f;
  f.Type("I saw teh");
  const size_t undo = f.UndoCount();
  ASSERT_TRUE(f.grid.SubstituteTypedWord(u' '));
  EXPECT_EQ(f.Plain(1), "I saw the ");
  EXPECT_EQ(f.grid.GetEditor().nSelStart, 10);
  EXPECT_EQ(f.UndoCount(), undo + 2);
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(1), "I saw teh ");  // the typed character stays, the word comes back
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Plain(1), "I saw teh");
}

TEST(GridLiveSubstitution, TriggersAndRefusalsTable) {
  struct {
    const char* text;
    char16_t ch;
    bool handled;
    const char* result;
  } cases[] = {
      {"btw", u',', true, "by the way,"},
      {"so btw", u'?', true, "so by the way?"},
      {"teh", u'x', false, "teh"},         // not a word end
      {"Teh", u' ', false, "Teh"},         // case-sensitive
      {"lol", u' ', false, "lol"},         // NoLive
      {"empty", u' ', false, "empty"},     // empty replacement
      {"teh ", u' ', false, "teh "},       // a space after a space
      {"xteh", u' ', false, "xteh"},       // whole word only
  };
  for (const auto& c : cases) {
    LiveFixture f;
    f.Type(c.text);
    EXPECT_EQ(f.grid.SubstituteTypedWord(c.ch), c.handled) << c.text;
    EXPECT_EQ(f.Plain(1), c.result) << c.text;
  }
  // A selection, the caret at 0, no list, or another column: nothing.
  LiveFixture f;
  f.Type("teh");
  f.grid.OnEditorSelection(0, 3);
  EXPECT_FALSE(f.grid.SubstituteTypedWord(u' '));
  f.grid.OnEditorSelection(0, 0);
  EXPECT_FALSE(f.grid.SubstituteTypedWord(u' '));
  f.grid.OnEditorSelection(3, 3);
  f.grid.SetWordSubstitutionList(nullptr);
  EXPECT_FALSE(f.grid.SubstituteTypedWord(u' '));
  EXPECT_EQ(f.Plain(1), "teh");
}

}  // namespace
