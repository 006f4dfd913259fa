// The GUI-free command layer: routing of commands and update requests over view, document, frame and
// application; posted messages from other threads; timers on a fixed clock; data exchange by control id;
// menu resources; the caption colour table.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "ui/core/CCommandRouter.h"
#include "ui/core/CDataExchange.h"
#include "ui/core/CMessageQueue.h"
#include "ui/core/CTimerSet.h"
#include "ui/core/CaptionColorTable.h"
#include "ui/core/CommandIds.h"
#include "ui/core/Resources.h"
#include "ui/core/StringTable.h"

namespace {

// Four targets wired into one router in the order view, doc, frame, app; `ran` logs which target
// answered. The router is given the addresses of sibling members, so the object has to stay where
// it was built. The targets are declared before the router, so the router is destroyed first.
struct Targets {
  CCmdTarget view, doc, frame, app;
  CCommandRouter router;
  std::vector<std::string> ran;
  Targets() { router.SetTargets({&view, &doc, &frame, &app}); }
  // The lambda keeps the pointer `name`, not a copy of the text, so pass a string literal or
  // something else that lives as long as the target.
  void Handle(CCmdTarget& t, const char* name, int id) {
    t.OnCommand(id, [this, name] { ran.push_back(name); });
  }
};

TEST(CommandRouting, FirstTargetInOrderHandlesTheCommand) {
  Targets t;
  t.Handle(t.app, "app", 100);
  t.Handle(t.frame, "frame", 100);
  t.Handle(t.doc, "doc", 100);
  t.Handle(t.app, "app", 101);
  t.Handle(t.frame, "frame", 102);
  // 100 has handlers in doc, frame and app, and doc stands earliest; 101 reaches app and 102
  // reaches frame because no earlier target handles them. The order in which handlers were added
  // plays no part.
  EXPECT_TRUE(t.router.ExecuteCommand(100));
  EXPECT_TRUE(t.router.ExecuteCommand(101));
  EXPECT_TRUE(t.router.ExecuteCommand(102));
  t.Handle(t.view, "view", 100);  // the view comes before every other target
  // 100 was already routed to doc once, so the route has to be looked up on each call; a
  // remembered target would miss the view's new handler.
  EXPECT_TRUE(t.router.ExecuteCommand(100));
  EXPECT_EQ(t.ran, (std::vector<std::string>{"doc", "app", "frame", "view"}));
}

TEST(CommandRouting, UpdateRulesDecideWhetherACommandRuns) {
  Targets t;
  // The rule below captures this by reference and is asked again on each query, so flipping the
  // flag changes the answer without registering anything anew.
  bool bBusy = true;
  t.Handle(t.app, "app", 200);
  // The view's update rule covers a command the application handles.
  t.view.OnUpdate(200, [&](CCmdUI& ui) { ui.Enable(!bBusy); });
  EXPECT_FALSE(t.router.IsCommandEnabled(200));
  // ExecuteCommand consults the update rule itself and returns FALSE without calling the handler;
  // the single "app" in `ran` at the end shows that this call ran nothing.
  EXPECT_FALSE(t.router.ExecuteCommand(200));
  bBusy = false;
  EXPECT_TRUE(t.router.ExecuteCommand(200));
  EXPECT_EQ(t.ran, (std::vector<std::string>{"app"}));
  // A command nobody handles is disabled; one that is handled without an update rule is enabled.
  EXPECT_FALSE(t.router.IsCommandEnabled(999));
  EXPECT_FALSE(t.router.ExecuteCommand(999));
  t.Handle(t.frame, "frame", 201);
  EXPECT_TRUE(t.router.IsCommandEnabled(201));
  // An update handler that only checks leaves the command enabled.
  t.frame.OnUpdate(201, [](CCmdUI& ui) { ui.SetCheck(1); });
  CCmdUI ui(201, CmdUIKind::MenuItem, "Item");
  t.router.UpdateCommandUI(ui);
  EXPECT_TRUE(ui.IsEnabled());
  EXPECT_EQ(ui.GetCheck(), 1);
}

TEST(CommandRouting, RangesAndNullTargets) {
  CCmdTarget frame;
  std::vector<int> got;
  // Both ends belong to the range: the first and last ids run and the last plus one is refused.
  // The one handler is told the actual id, so it can tell the commands apart.
  frame.OnCommandRange(ID_1_LEFT_JUSTIFY_LEFT_POSITION, ID_3_RIGHT_JUSTIFY_RIGHT_POSITION,
                       [&](int id) { got.push_back(id); });
  frame.OnUpdateRange(ID_1_LEFT_JUSTIFY_LEFT_POSITION, ID_3_RIGHT_JUSTIFY_RIGHT_POSITION,
                      [](CCmdUI& ui) { ui.SetCheck(ui.GetID() == ID_2_CENTER_JUSTIFY_CENTER_POSITION); });
  CCommandRouter r;
  // Null entries are skipped in routing, both for commands and for update requests, and the frame
  // behind them still answers.
  r.SetTargets({nullptr, nullptr, &frame, nullptr});  // no view, no document
  EXPECT_TRUE(r.ExecuteCommand(ID_1_LEFT_JUSTIFY_LEFT_POSITION));
  EXPECT_TRUE(r.ExecuteCommand(ID_3_RIGHT_JUSTIFY_RIGHT_POSITION));
  EXPECT_FALSE(r.ExecuteCommand(ID_3_RIGHT_JUSTIFY_RIGHT_POSITION + 1));
  EXPECT_EQ(got, (std::vector<int>{ID_1_LEFT_JUSTIFY_LEFT_POSITION, ID_3_RIGHT_JUSTIFY_RIGHT_POSITION}));
  CCmdUI ui(ID_2_CENTER_JUSTIFY_CENTER_POSITION);
  r.UpdateCommandUI(ui);
  EXPECT_EQ(ui.GetCheck(), 1);
}

TEST(PostedMessages, ArriveInOrderFromOtherThreadsOnlyWhenDispatched) {
  CMessageQueue q;
  CCmdTarget frame;
  std::vector<std::pair<intptr_t, intptr_t>> got;
  frame.OnMessage(WM_USER + 12, [&](intptr_t w, intptr_t l) {
    got.push_back({w, l});
    return 0;
  });
  const auto h = q.Register(&frame);
  // Atomic because the wake-up is called once per post, before any dispatch, and four threads are
  // posting at the same time. `got` needs no lock, since its handler runs inside DispatchPending
  // on the test's own thread.
  std::atomic<int> wakes{0};
  q.SetWakeUp([&] { ++wakes; });
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i) q.PostMessage(h, WM_USER + 12, t, i);
    });
  // The join has to come before the counts are read: only then are all 4 * 250 = 1000 messages in
  // the queue.
  for (auto& w : workers) w.join();
  EXPECT_TRUE(got.empty());  // nothing runs on the posting threads
  EXPECT_EQ(wakes.load(), 1000);
  EXPECT_EQ(q.DispatchPending(), 1000u);
  ASSERT_EQ(got.size(), 1000u);
  // Each thread's messages keep their order.
  std::map<intptr_t, intptr_t> last;
  for (auto [w, l] : got) {
    // Here w is the sender's number and l its own counter; how the threads interleave is left
    // open. A sender's first message has l = 0 and must skip the comparison, since the map's
    // default of 0 would make it fail.
    if (last.count(w)) {
      EXPECT_GT(l, last[w]);
    }
    last[w] = l;
  }
}

TEST(PostedMessages, AMessageForAGoneWindowIsDropped) {
  CMessageQueue q;
  CCmdTarget view;
  int n = 0;
  view.OnMessage(WM_USER + 7, [&](intptr_t, intptr_t) { return ++n; });
  view.OnCommand(ID_PLAY_PAUSE, [&] { n += 10; });
  const auto h = q.Register(&view);
  EXPECT_TRUE(q.PostMessage(h, WM_USER + 7));
  EXPECT_TRUE(q.PostMessage(h, WM_COMMAND, ID_PLAY_PAUSE));
  // SendMessage calls the handler at once, ahead of the two messages still queued, and hands back
  // its result, here n going from 0 to 1.
  EXPECT_EQ(q.SendMessage(h, WM_USER + 7), 1);
  q.Unregister(h);
  EXPECT_FALSE(q.PostMessage(h, WM_USER + 7));
  EXPECT_EQ(q.DispatchPending(), 0u);
  // Neither queued message was delivered after the handle was unregistered: the user message would
  // have added 1 and the command 10.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(q.SendMessage(h, WM_USER + 7), 0);
}

TEST(PostedMessages, MessagesPostedWhileDeliveringWaitForTheNextRound) {
  CMessageQueue q;
  CCmdTarget w;
  int n = 0;
  // Declared before the handler, which captures it by reference and reads it only during dispatch,
  // after Register has filled it in.
  CMessageQueue::HWND h = 0;
  w.OnMessage(WM_USER + 1, [&](intptr_t, intptr_t) {
    if (++n < 3) q.PostMessage(h, WM_USER + 1);
    return 0;
  });
  h = q.Register(&w);
  q.PostMessage(h, WM_USER + 1);
  // Round one makes n 1 and posts again, round two makes it 2 and posts again, round three makes
  // it 3 and stops. If a round also took messages posted during it, a handler that always reposts
  // would keep DispatchPending from returning.
  EXPECT_EQ(q.DispatchPending(), 1u);
  EXPECT_EQ(q.PendingCount(), 1u);
  q.DispatchPending();
  q.DispatchPending();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(q.PendingCount(), 0u);
}

// Logs each id before calling the optional hook, so a firing is recorded whatever the hook does;
// with no hook set it only logs.
struct TimerLog : ITimerOwner {
  std::vector<unsigned> fired;
  std::function<void(unsigned)> onTimer;
  void OnTimer(unsigned id) override {
    fired.push_back(id);
    if (onTimer) onTimer(id);
  }
};

TEST(Timers, FireByIdOnTheClockOncePerPollAndRestartWhenSetAgain) {
  CFixedClock clock(1000);
  CTimerSet timers(clock);
  TimerLog view;
  EXPECT_EQ(timers.SetTimer(&view, 12, 600000), 12u);
  EXPECT_EQ(timers.SetTimer(&view, 4371, 1000), 4371u);
  // Id 0 and period 0 are both refused with the result 0, which is why 0 can't serve as a timer
  // id. Neither call arms anything.
  EXPECT_EQ(timers.SetTimer(&view, 0, 1000), 0u);
  EXPECT_EQ(timers.SetTimer(&view, 5, 0), 0u);
  // The time to the nearest timer, 1000 ms for 4371 and not 600000 for 12. A timer is due on the
  // exact millisecond: nothing fires at 999, one does at 1000.
  EXPECT_EQ(timers.NextDueIn(), 1000);
  clock.Advance(999);
  EXPECT_EQ(timers.Poll(), 0);
  clock.Advance(1);
  EXPECT_EQ(timers.Poll(), 1);
  // A timer that fell far behind fires once.
  clock.Advance(10500);
  EXPECT_EQ(timers.Poll(), 1);
  EXPECT_EQ(view.fired, (std::vector<unsigned>{4371, 4371}));
  // Setting an armed id again restarts it with the new period.
  timers.SetTimer(&view, 12, 300000);
  EXPECT_EQ(timers.GetPeriod(&view, 12), 300000u);
  clock.Advance(300000);
  timers.Poll();
  // Timer 4371 is overdue in this poll too. It fell due earlier and fires first, so 12 is the last
  // entry.
  EXPECT_EQ(view.fired.back(), 12u);
  EXPECT_TRUE(timers.KillTimer(&view, 12));
  EXPECT_FALSE(timers.KillTimer(&view, 12));
  timers.KillAll(&view);
  // -1 means that no timer is armed; KillAll removed 4371, the one still left.
  EXPECT_EQ(timers.NextDueIn(), -1);
}

TEST(Timers, AHandlerMayKillAnotherDueTimer) {
  CFixedClock clock;
  CTimerSet timers(clock);
  TimerLog a, b;
  timers.SetTimer(&a, 1, 100);
  timers.SetTimer(&b, 2, 200);
  a.onTimer = [&](unsigned) { timers.KillTimer(&b, 2); };
  // At 200 both timers are due, so Poll has to check after each handler that the next timer is
  // still armed. Its result counts the handlers really called.
  clock.Advance(200);
  EXPECT_EQ(timers.Poll(), 1);  // a's timer was due first and killed b's
  EXPECT_TRUE(b.fired.empty());
}

// A dialog made of two maps: a control exists when its id is a key in either one. GetControlText
// throws for an id without a text entry, so fill the maps before an exchange.
class FakeControls : public IDialogControls {
public:
  std::map<int, std::string> text;
  std::map<int, int> check;
  int focused = 0;
  bool HasControl(int id) const override { return text.count(id) || check.count(id); }
  std::string GetControlText(int id) const override { return text.at(id); }
  void SetControlText(int id, const std::string& s) override { text[id] = s; }
  int GetCheck(int id) const override { return check.count(id) ? check.at(id) : 0; }
  void SetCheck(int id, int n) override { check[id] = n; }
  // Ignores the id, which suffices for the one group used here, 1376 to 1378.
  int GetRadioGroupSize(int) const override { return 3; }
  void FocusControl(int id) override { focused = id; }
};

TEST(DataExchange, LoadsAndSavesByControlIdAndStopsAtTheFirstBadValue) {
  FakeControls c;
  c.text = {{1001, ""}, {1002, ""}, {1003, ""}};
  c.check = {{1010, 0}, {1376, 0}, {1377, 0}, {1378, 0}};
  std::string name = "Untitled";
  int minutes = 10, on = 1, group = 2;
  {
    // FALSE copies the variables into the controls and TRUE copies them back. A radio group is
    // stored as an offset from its first id, so group 2 checks 1376 + 2 = 1378 and clears the
    // others.
    CDataExchange dx(c, false);
    DDX_Text(dx, 1001, name);
    DDX_Text(dx, 1002, minutes);
    DDX_Check(dx, 1010, on);
    DDX_Radio(dx, 1376, group);
  }
  EXPECT_EQ(c.text[1001], "Untitled");
  EXPECT_EQ(c.text[1002], "10");
  EXPECT_EQ(c.check[1010], 1);
  EXPECT_EQ(c.check[1378], 1);
  EXPECT_EQ(c.check[1376], 0);

  c.text[1002] = " 25 ";
  // The fake doesn't make radio buttons exclusive, so the old mark is cleared by hand. With 1377
  // checked the group reads back as 1. The blanks around 25 are accepted.
  c.check[1378] = 0;
  c.check[1377] = 1;
  {
    CDataExchange dx(c, true);
    DDX_Text(dx, 1002, minutes);
    DDV_MinMaxInt(dx, 1002, minutes, 1, 120);
    DDX_Radio(dx, 1376, group);
    EXPECT_FALSE(dx.Failed());
  }
  EXPECT_EQ(minutes, 25);
  EXPECT_EQ(group, 1);

  // Empty text, trailing letters and a number too large for an int all fail to parse, and
  // `minutes` keeps its 25. Each pass builds a new exchange because a failure stays with the
  // object and blocks its later transfers.
  for (const char* bad : {"", "12x", "99999999999"}) {
    c.text[1002] = bad;
    c.text[1001] = "changed";
    CDataExchange dx(c, true);
    DDX_Text(dx, 1002, minutes);
    DDX_Text(dx, 1001, name);  // not reached after the failure
    EXPECT_TRUE(dx.Failed()) << bad;
    EXPECT_EQ(dx.FailedControl(), 1002);
    EXPECT_EQ(c.focused, 1002);
    EXPECT_EQ(name, "Untitled");
    EXPECT_EQ(minutes, 25);
  }
  c.text[1002] = "121";
  CDataExchange dx(c, true);
  DDX_Text(dx, 1002, minutes);
  // 121 parses, so DDX_Text has already stored it in `minutes` when the range check fails; unlike
  // a parse failure, this one doesn't preserve the old value.
  DDV_MinMaxInt(dx, 1002, minutes, 1, 120);
  EXPECT_EQ(dx.FailMessage(), "Please enter an integer between 1 and 120.");
  CDataExchange dx2(c, true);
  DDV_MaxChars(dx2, 1001, "\xc3\xa9t\xc3\xa9", 3);  // three characters in five bytes
  EXPECT_FALSE(dx2.Failed());
}

TEST(MenuResources, FlatListBecomesATree) {
  // Each row holds menu id, depth, command and text; a row belongs to the nearest popup above it
  // that is one level shallower. The row for menu 154 sits among those of 143 to show that other
  // menus are passed over without breaking the nesting.
  static const MenuItemRes items[] = {
      {143, 0, kMenuPopup, "&File"},    {143, 1, ID_FILE_NEW, "&New\tCtrl+N"},
      {143, 1, kMenuSeparator, ""},     {143, 1, kMenuPopup, "Recent"},
      {143, 2, ID_FILE_MRU_FILE1, "1"}, {143, 2, ID_FILE_MRU_FILE2, "2"},
      {143, 1, ID_APP_EXIT, "E&xit"},   {154, 0, ID_1_LEFT_JUSTIFY_LEFT_POSITION, "&1. Left"},
      {143, 0, kMenuPopup, "&Help"},    {143, 1, ID_APP_ABOUT, "&About"},
  };
  MenuNode m = BuildMenuTree(items, std::size(items), 143);
  ASSERT_EQ(m.children.size(), 2u);
  // The four are New, the separator, Recent and Exit; the separator counts as a child.
  ASSERT_EQ(m.children[0].children.size(), 4u);
  EXPECT_EQ(m.children[0].children[2].children.size(), 2u);
  EXPECT_EQ(m.children[0].children[3].nId, ID_APP_EXIT);
  std::vector<int> ids;
  CollectMenuCommands(m, ids);
  // Commands are collected depth first in menu order, so Recent's two entries come before Exit;
  // popups and separators add nothing.
  EXPECT_EQ(ids, (std::vector<int>{ID_FILE_NEW, ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE2, ID_APP_EXIT, ID_APP_ABOUT}));
  MenuNode pos = BuildMenuTree(items, std::size(items), 154);
  ASSERT_EQ(pos.children.size(), 1u);
  EXPECT_EQ(pos.children[0].nId, ID_1_LEFT_JUSTIFY_LEFT_POSITION);
}

TEST(StringTable, CommandPromptAndToolTip) {
  // The text before the newline is the prompt and the text after it the tooltip. An entry without
  // a newline has an empty tooltip, and an unknown id yields a null pointer.
  static const StringEntry table[] = {{ID_FILE_OPEN, "Opens an existing project\nOpen"}, {ID_APP_ABOUT, "About"}};
  InstallStringTable(table, std::size(table));
  EXPECT_EQ(GetCommandPrompt(ID_FILE_OPEN), "Opens an existing project");
  EXPECT_EQ(GetCommandToolTip(ID_FILE_OPEN), "Open");
  EXPECT_EQ(GetCommandToolTip(ID_APP_ABOUT), "");
  EXPECT_EQ(FindStringText(1), nullptr);
}

TEST(CaptionColors, TableLookups) {
  EXPECT_EQ(ColorCommandToRgb(ID_COLOR_BLACK), 0x050505u);
  // Colours are COLORREF values with blue in the high byte and red in the low one, so 0xC00000 is
  // a blue and 0xFFFF00 below is cyan.
  EXPECT_EQ(ColorCommandToRgb(ID_COLOR_BLUE), 0xC00000u);
  EXPECT_EQ(ColorCommandToRgb(31999), 0u);
  // Black is entry 0 of the default palette; an unknown id gives 0 as well.
  EXPECT_EQ(ColorCommandToPaletteIndex(ID_COLOR_BLACK), 0);
  EXPECT_EQ(ColorCommandToPaletteIndex(ID_COLOR_WHITE), 7);
  EXPECT_EQ(ColorCommandToPaletteIndex(12345), 0);
  // Pure black is no caption colour, and "Default" is not in palette kind 1.
  EXPECT_EQ(RgbToColorCommand(1, 0x000000), 0);
  EXPECT_EQ(RgbToColorCommand(1, 0x050505), ID_COLOR_BLACK);
  EXPECT_EQ(RgbToColorCommand(0, 0xFFFF00), ID_COLOR_CYAN);
  EXPECT_EQ(RgbToColorCommand(1, 0xFF0000), 0);  // pure blue is not the caption blue
  EXPECT_EQ(GetPaletteColor(2, 0), 0x000000u);
  // An unknown palette kind falls back to the default palette, whose first entry is the caption
  // black 0x050505, whereas kind 2 starts with pure black.
  EXPECT_EQ(GetPaletteColor(9, 0), 0x050505u);
  // An entry outside the palette (a row's index kept from a longer palette) gives 0, not a row off the table.
  EXPECT_EQ(GetPaletteColor(2, 8), 0x050505u);
  EXPECT_EQ(GetPaletteColor(2, 9), 0u);
  EXPECT_EQ(GetPaletteColor(2, 16), 0u);
  EXPECT_EQ(GetPaletteColor(1, 8), 0u);
  EXPECT_EQ(GetPaletteColor(0, -1), 0u);
  int n = 0;
  // The row list carries no length; a negative value ends it, so a walk must stop there.
  for (const int* p = GetPaletteRows(5); *p >= 0; ++p) ++n;
  EXPECT_EQ(n, 17);
  EXPECT_EQ(GetPaletteRows(4)[2], 11);  // Dark Green stands where kind 1 has Green
}

}  // namespace
