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
  for (int id : {32824, 32820, 32822, 33197, 33264, 32874, 32790, 32990, 32808, 32837, 32885, 32775, 32899,
                 32895, 32842, 33053, 32894})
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
  EXPECT_EQ(state(32822), (std::pair<bool, int>{true, 1}));
  ASSERT_TRUE(execute(32822));
  EXPECT_TRUE(doc.m_bAlternateBreak);
  EXPECT_EQ(state(32822), (std::pair<bool, int>{true, 0}));
  ASSERT_TRUE(execute(32822));

  // The live substitution toggle flips the setting and shows it.
  CConfiguration& cfg = host.cfg;
  const int live = cfg.m_EnableLiveWordSubstitution;
  ASSERT_TRUE(execute(33264));
  EXPECT_EQ(cfg.m_EnableLiveWordSubstitution, live ? 0 : 1);
  EXPECT_EQ(state(33264).second, live ? 0 : 1);
  ASSERT_TRUE(execute(33264));
  EXPECT_EQ(cfg.m_EnableLiveWordSubstitution, live);

  // A busy document: the row and formatting commands are off.
  doc.m_bBusy = true;
  for (int id : {32822, 33197, 32885}) EXPECT_FALSE(state(id).first) << id;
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
  EXPECT_TRUE(host.OnCmdMsg(33197));
  EXPECT_EQ(PlainText(doc, 1), u"the cat");
  list.RemoveAll();
  doc.SetModifiedFlag(false);
}

}  // namespace
