// The view's commands as rows (app/ViewCommands.h): every module's table holds one rule an id, the shared
// rules by state, and the key text appended once by the registration, on a fake host.
#include <gtest/gtest.h>

#include <vector>

#include "app/CCapFormView.h"
#include "app/CViewEditingCommands.h"
#include "app/CViewImageCommands.h"
#include "app/CViewSpeech.h"
#include "app/CViewToolCommands.h"
#include "app/CViewTriggerCommands.h"
#include "app/ViewCommands.h"
#include "ui/core/CommandIds.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "tests/app/FakeViewHost.h"

namespace {

// Collects the tables without registering them, so a clash shows up as a list of ids here instead
// of ending the program as it does in the death test below.
TEST(ViewCommandRows, EveryModulesTableHasOneRuleAnId) {
  fakeview::Host host;
  CViewEditingCommands editing(host);
  CViewTriggerCommands triggers(host);
  CViewImageCommands images(host);
  fakeview::Frame frame(&host);
  CViewToolCommands tools(host, frame);
  const ViewCommandTable view = CCapFormView::RuleRows();
  const ViewCommandTable edits = editing.Commands();
  const ViewCommandTable trigs = triggers.Commands();
  const ViewCommandTable imgs = images.Commands();
  const ViewCommandTable tls = tools.Commands();
  CViewSpeech speech(host);
  const ViewCommandTable spch = speech.Commands();
  // A new command module has to be added both to this list and to the combined check after the
  // loop.
  for (const ViewCommandTable* table : {&view, &edits, &trigs, &imgs, &tls, &spch}) {
    ASSERT_FALSE(table->empty());
    // Each table on its own as well: an id twice in one table is two rules too.
    EXPECT_EQ(IdsWithTwoRules({table}), std::vector<int>{});
  }
  // Catches an id that two different modules both claim, which the single-table checks can't see.
  EXPECT_EQ(IdsWithTwoRules({&view, &edits, &trigs, &imgs, &tls, &spch}), std::vector<int>{});
  // The check itself: a rule given twice is found, a row without a rule is not one.
  const ViewCommandTable twice = {{ID_MERGE_ROWS, ViewRule::kNotBusy}, {ID_SPLIT_ROW, ViewRule::kNone}};
  // The editing table already has a rule for ID_MERGE_ROWS, so the second one is reported.
  // ID_SPLIT_ROW has kNone in the other table and does not count.
  EXPECT_EQ(IdsWithTwoRules({&edits, &twice}), std::vector<int>{ID_MERGE_ROWS});
  // The same table passed twice counts as two rules, and the id is still listed once.
  EXPECT_EQ(IdsWithTwoRules({&twice, &twice}), std::vector<int>{ID_MERGE_ROWS});
}

// Registers one command under each shared rule in turn and sets the host's state by hand, so the
// outcome depends on the rule alone and not on the command.
TEST(ViewCommandRows, SharedRulesByState) {
  struct Case {
    ViewRule rule;
    bool bBusy, bLive, bCaption, bOtherMode, bEnabled;
  };
  using R = ViewRule;
  // The flags read busy, live, caption, other mode, then the expected result. For kSymbols a busy
  // document turns the command off (true, false, true, false) unless it is live or in the other
  // mode, and either of those alone brings it back.
  const Case cases[] = {
      {R::kNotBusy, false, true, true, false, true},           {R::kNotBusy, true, false, true, false, false},
      {R::kNotBusyNotLive, false, false, true, false, true},   {R::kNotBusyNotLive, false, true, true, false, false},
      {R::kNotBusyNotLive, true, false, true, false, false},   {R::kNotBusyOrOtherMode, true, false, true, true, true},
      {R::kNotBusyOrOtherMode, true, false, true, false, false}, {R::kCaptionDevice, false, false, true, false, true},
      {R::kCaptionDevice, false, false, false, false, false},  {R::kCaptionDevice, true, false, true, false, false},
      {R::kSubtitleDevice, false, false, false, false, true},  {R::kSubtitleDevice, false, false, true, false, false},
      {R::kSymbols, true, true, true, false, true},            {R::kSymbols, true, false, true, false, false},
      {R::kSymbols, true, false, true, true, true},            {R::kAlways, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    SCOPED_TRACE(testing::Message() << c.bBusy << c.bLive << c.bCaption << c.bOtherMode);
    fakeview::Host host;
    bool ran = false;
    // Registered before the state is set: the rule must read the host when it is asked, not when
    // it is registered.
    RegisterViewCommands(host, {{ID_MERGE_ROWS, c.rule, [&ran] { ran = true; }}});
    host.doc.m_bBusy = c.bBusy;
    host.live = c.bLive;
    host.doc.m_nPlayoutMode = c.bOtherMode ? 1 : 0;
    host.cc.SelectDevice(c.bCaption ? kCapDevUltechUde400 : kCapDevLinkHde3000);
    EXPECT_EQ(host.StateOf(ID_MERGE_ROWS).bEnabled, c.bEnabled);
    // The command runs even where the rule has it disabled, as for kNotBusy on a busy document.
    // OnCmdMsg does not consult the rule, so a caller has to check the state first.
    EXPECT_TRUE(host.OnCmdMsg(ID_MERGE_ROWS));
    EXPECT_TRUE(ran);
  }
}

TEST(ViewCommandRows, TheRegistrationAppendsTheKeyTextOnceAndOnlyWhereAsked) {
  fakeview::Host host;
  // ID_PULL_FIRST_WORD has a key too, so its missing key text below comes from the false at the
  // end of its row and not from an unbound key.
  host.boundKeys = {{ID_MERGE_ROWS, "F9"}, {ID_SPLIT_ROW, "F10"}, {ID_PULL_FIRST_WORD, "F11"}};
  RegisterViewCommands(host, {
                                 {ID_MERGE_ROWS, ViewRule::kAlways, [] {}},
                                 {ID_SPLIT_ROW, ViewRule::kOwn, [] {}, [](CCmdUI& ui) { ui.SetCheck(1); }},
                                 {ID_PULL_FIRST_WORD, ViewRule::kOwn, [] {}, [](CCmdUI& ui) { ui.Enable(false); }, false},
                                 {ID_PUSH_LAST_WORD, ViewRule::kNone, [] {}},
                             });
  struct Case {
    int nId;
    const char* pszText;
    bool bEnabled;
    // nKeyTexts is how often the host was asked for the key's text; a second request would mean
    // that it was appended twice.
    int nCheck, nKeyTexts;
    bool bRule;
  };
  const Case cases[] = {{ID_MERGE_ROWS, "&Merge Rows\tF9", true, 0, 1, true},
                        {ID_SPLIT_ROW, "&Split Row\tF10", true, 1, 1, true},
                        {ID_PULL_FIRST_WORD, "&Pull First Word", false, 0, 0, true},
                        {ID_PUSH_LAST_WORD, "&Push Last Word", true, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nId);
    const std::string menu = c.nId == ID_MERGE_ROWS ? "&Merge Rows" : c.nId == ID_SPLIT_ROW ? "&Split Row"
                             : c.nId == ID_PULL_FIRST_WORD                                ? "&Pull First Word"
                                                                                          : "&Push Last Word";
    // Starts from the bare menu text, since the registration appends a tab and the key to whatever
    // is there: "&Merge Rows" becomes "&Merge Rows\tF9".
    CCmdUI ui(c.nId, CmdUIKind::MenuItem, menu);
    // False for kNone: no rule answers, so the item keeps its text and stays enabled as it was
    // built.
    EXPECT_EQ(host.OnUpdateCmdMsg(ui), c.bRule);
    EXPECT_EQ(ui.GetText(), c.pszText);
    EXPECT_EQ(ui.IsEnabled(), c.bEnabled);
    EXPECT_EQ(ui.GetCheck(), c.nCheck);
    EXPECT_EQ(host.keyTextAsked[c.nId], c.nKeyTexts);
    // A row without a rule still registers its command.
    EXPECT_TRUE(host.HasCommandHandler(c.nId));
  }
}

// A command that no target carries out stays off whatever its shared rule allows.
TEST(ViewCommandRows, ASharedRuleNeedsATargetThatRunsTheCommand) {
  fakeview::Host host;
  // The row has a rule but no function to run, so even kAlways leaves the command disabled.
  RegisterViewCommands(host, {{ID_MERGE_ROWS, ViewRule::kAlways}});
  EXPECT_FALSE(host.StateOf(ID_MERGE_ROWS).bEnabled);
  // Adding a handler afterwards is enough; the rule registered earlier takes effect without being
  // registered again.
  host.OnCommand(ID_MERGE_ROWS, [] {});
  EXPECT_TRUE(host.StateOf(ID_MERGE_ROWS).bEnabled);
}

// A second rule for one id is refused at the registration.
TEST(ViewCommandRowsDeathTest, ASecondRuleForAnIdIsRefused) {
  // The threadsafe style runs the test binary anew for the dying statement instead of only
  // forking, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process that must end with this text on its error output. The second
  // row carries no function, so it is the repeated rule that is refused and not a repeated
  // command.
  EXPECT_DEATH(
      {
        fakeview::Host host;
        RegisterViewCommands(host, {{ID_MERGE_ROWS, ViewRule::kAlways, [] {}}});
        RegisterViewCommands(host, {{ID_MERGE_ROWS, ViewRule::kNotBusy}});
      },
      "two update rules");
}

}  // namespace
