// The view's editing module: it owns the grid's editing, time-code and formatting commands with their
// update rules, and Word Substitution with its warning and the live substitution toggle.
#include <gtest/gtest.h>

#include <string>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CViewEditingCommands.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"
#include "grid/CFormGrid.h"
#include "grid/CFormGridCore.h"
#include "ui/core/CCmdUI.h"
#include "LiveShellSupport.h"

namespace {

struct Shell : liveshell::FreshUser, liveshell::RunningShell {
  explicit Shell(const std::string& name) : liveshell::FreshUser(name) {}
};
using liveshell::Boxes;

std::u16string PlainText(const CQuilloDoc& doc, int nRow) {
  std::u16string t;
  doc.GetRowPlainText(nRow, t);
  return t;
}

TEST(ViewEditingModule, TheModuleOwnsTheEditingCommandsAndTheirRules) {
  Boxes boxes;
  Shell s("view-editing-module");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = *s.app.GetMainFrame()->GetActiveView();
  ASSERT_NE(view.GetEditingCommands(), nullptr);
  // Rows and text, symbols, time codes, display modes, positions, justification, moves, effects.
  for (int id : {32824, 32820, 32822, 33197, 33264, 32874, 32790, 32990, 32808, 32837, 32885, 32775, 32899,
                 32895, 32842, 33053, 32894})
    EXPECT_TRUE(view.HasCommandHandler(id)) << id;
  auto state = [&view](int id) {
    CCmdUI ui(id);
    EXPECT_TRUE(view.OnUpdateCmdMsg(ui)) << id;
    return std::pair<bool, int>{ui.IsEnabled(), ui.GetCheck()};
  };

  // Alternate Break is checked while the document breaks the ordinary way; the command flips it.
  doc.m_bAlternateBreak = false;
  EXPECT_EQ(state(32822), (std::pair<bool, int>{true, 1}));
  ASSERT_TRUE(s.Frame().ExecuteCommand(32822));
  EXPECT_TRUE(doc.m_bAlternateBreak);
  EXPECT_EQ(state(32822), (std::pair<bool, int>{true, 0}));
  ASSERT_TRUE(s.Frame().ExecuteCommand(32822));

  // The live substitution toggle flips the setting and shows it.
  CConfiguration& cfg = *s.app.m_pConfiguration;
  const int live = cfg.m_EnableLiveWordSubstitution;
  ASSERT_TRUE(s.Frame().ExecuteCommand(33264));
  EXPECT_EQ(cfg.m_EnableLiveWordSubstitution, live ? 0 : 1);
  EXPECT_EQ(state(33264).second, live ? 0 : 1);
  ASSERT_TRUE(s.Frame().ExecuteCommand(33264));
  EXPECT_EQ(cfg.m_EnableLiveWordSubstitution, live);

  // A busy document: the row and formatting commands are off.
  doc.m_bBusy = true;
  for (int id : {32822, 33197, 32885}) EXPECT_FALSE(state(id).first) << id;
  doc.m_bBusy = false;
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(ViewEditingModule, WordSubstitutionAsksFirstUnlessTheWarningIsOff) {
  Boxes boxes;
  Shell s("view-editing-substitution");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  CCapFormView& view = *s.app.GetMainFrame()->GetActiveView();
  CViewEditingCommands* editing = view.GetEditingCommands();
  ASSERT_NE(editing, nullptr);
  CFormGridCore& g = view.GetGrid()->Core();
  CConfiguration& cfg = *s.app.m_pConfiguration;
  CWordSubstitutionList& list = *s.app.m_pWordSubstitutionList;
  list.RemoveAll();
  ASSERT_TRUE(doc.SetRowText(1, "{\\rtf1 teh cat}"));

  // An empty list: nothing runs, nothing is asked.
  EXPECT_FALSE(editing->RunWordSubstitution(g));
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
    EXPECT_EQ(editing->RunWordSubstitution(g), c.bRuns);
    EXPECT_EQ(boxes.shown.size(), c.nBoxes);
    EXPECT_EQ(PlainText(doc, 1), c.bRuns ? u"the cat" : u"teh cat");
  }
  // The view's call is the module's.
  ASSERT_TRUE(doc.SetRowText(1, "{\\rtf1 teh cat}"));
  EXPECT_TRUE(view.GetEditingCommands()->RunWordSubstitution(g));
  EXPECT_EQ(PlainText(doc, 1), u"the cat");
  list.RemoveAll();
  doc.SetModifiedFlag(false);
}

}  // namespace
