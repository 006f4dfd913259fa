// The view's editing module on a fake host: it owns the grid's editing, time-code and formatting commands
// with their update rules, and Word Substitution with its warning and the live substitution toggle.
#include <gtest/gtest.h>

#include <string>

#include "app/CViewEditingCommands.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"
#include "grid/CFormGrid.h"
#include "grid/CFormGridCore.h"
#include "ui/core/CCmdUI.h"
#include "FakeViewHost.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace {

using liveshell::Boxes;

std::u16string PlainText(const CQuilloDoc& doc, int nRow) {
  std::u16string t;
  doc.GetRowPlainText(nRow, t);
  return t;
}

TEST(ViewEditingModule, TheModuleOwnsTheEditingCommandsAndTheirRules) {
  Boxes boxes;
  fakeview::Host host;
  CViewEditingCommands editing(host);
  editing.BuildCommands();
  CQuilloDoc& doc = host.doc;
  // Rows and text, symbols, time codes, display modes, positions, justification, moves, effects.
  for (int id : {ID_MERGE_ROWS, ID_SPLIT_ROW, ID_ALTERNATE_BREAK, ID_WORD_SUBSTITUTION, ID_LIVE_WORD_SUBSTITUTION,
                 ID_INSERT_SINGLE_MUSIC_SYMBOL, ID_MARK_IN_TIME_CODE, ID_SAME_START_TIME, ID_POP_ON, ID_NORMAL,
                 ID_HORIZONTAL_POSITION_LEFT, ID_VERTICAL_POSITION_TOP, ID_HORIZONTAL_POSITION_OTHER, ID_LEFT_JUSTIFY,
                 ID_LEFT, ID_VERTICAL_POSITION_MOVE_UP_1_LINE, ID_ATTRIBUTE_BOLD_FLASH})
    EXPECT_TRUE(host.HasCommandHandler(id)) << id;
  auto state = [&host](int id) {
    CCmdUI ui(id);
    EXPECT_TRUE(host.OnUpdateCmdMsg(ui)) << id;
    return std::pair<bool, int>{ui.IsEnabled(), ui.GetCheck()};
  };
  // A command runs as the frame runs it: only when its rule enables it.
  auto execute = [&host](int id) { return host.StateOf(id).bEnabled && host.OnCmdMsg(id); };

  // Alternate Break is checked while the document breaks the ordinary way; the command flips it.
  doc.m_bAlternateBreak = false;
  EXPECT_EQ(state(ID_ALTERNATE_BREAK), (std::pair<bool, int>{true, 1}));
  ASSERT_TRUE(execute(ID_ALTERNATE_BREAK));
  EXPECT_TRUE(doc.m_bAlternateBreak);
  EXPECT_EQ(state(ID_ALTERNATE_BREAK), (std::pair<bool, int>{true, 0}));
  ASSERT_TRUE(execute(ID_ALTERNATE_BREAK));

  // The live substitution toggle flips the setting and shows it.
  CConfiguration& cfg = host.cfg;
  const int live = cfg.m_EnableLiveWordSubstitution;
  ASSERT_TRUE(execute(ID_LIVE_WORD_SUBSTITUTION));
  EXPECT_EQ(cfg.m_EnableLiveWordSubstitution, live ? 0 : 1);
  EXPECT_EQ(state(ID_LIVE_WORD_SUBSTITUTION).second, live ? 0 : 1);
  ASSERT_TRUE(execute(ID_LIVE_WORD_SUBSTITUTION));
  EXPECT_EQ(cfg.m_EnableLiveWordSubstitution, live);

  // A busy document: the row and formatting commands are off.
  doc.m_bBusy = true;
  for (int id : {ID_ALTERNATE_BREAK, ID_WORD_SUBSTITUTION, ID_HORIZONTAL_POSITION_LEFT})
    EXPECT_FALSE(state(id).first) << id;
  doc.m_bBusy = false;
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(ViewEditingModule, WordSubstitutionAsksFirstUnlessTheWarningIsOff) {
  Boxes boxes;
  fakeview::Host host;
  CQuilloDoc& doc = host.doc;
  CViewEditingCommands editing(host);
  CViewEditingCommands* pEditing = &editing;
  CFormGridCore& g = host.grid->Core();
  CConfiguration& cfg = host.cfg;
  CWordSubstitutionList& list = host.words;
  list.RemoveAll();
  ASSERT_TRUE(doc.SetRowText(1, "{\\rtf1 teh cat}"));

  // An empty list: nothing runs, nothing is asked.
  EXPECT_FALSE(pEditing->RunWordSubstitution(g));
  EXPECT_TRUE(boxes.shown.empty());

  CWordSubstitutionList::Entry e;
  e.strFind = u"teh";
  e.strReplace = u"the";
  ASSERT_TRUE(list.Add(e));
  struct Case {
    bool bWarningOff;
    int nAnswer;
    bool bRuns;
    size_t nBoxes;
  };
  const Case cases[] = {{false, IDCANCEL, false, 1}, {false, IDOK, true, 1}, {true, IDCANCEL, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bWarningOff);
    SCOPED_TRACE(c.nAnswer);
    ASSERT_TRUE(doc.SetRowText(1, "{\\rtf1 teh cat}"));
    cfg.m_WordSubstitutionDisableWarning = c.bWarningOff ? 1 : 0;
    boxes.shown.clear();
    boxes.answer = c.nAnswer;
    EXPECT_EQ(pEditing->RunWordSubstitution(g), c.bRuns);
    EXPECT_EQ(boxes.shown.size(), c.nBoxes);
    EXPECT_EQ(PlainText(doc, 1), c.bRuns ? u"the cat" : u"teh cat");
  }
  // The command runs it too.
  editing.BuildCommands();
  ASSERT_TRUE(doc.SetRowText(1, "{\\rtf1 teh cat}"));
  EXPECT_TRUE(host.OnCmdMsg(ID_WORD_SUBSTITUTION));
  EXPECT_EQ(PlainText(doc, 1), u"the cat");
  list.RemoveAll();
  doc.SetModifiedFlag(false);
}

}  // namespace
