// The main view's live caption commands on a host that records what the view is asked to do.
#include <gtest/gtest.h>

#include "app/CViewLiveCommands.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "live/LiveOptionDialogs.h"
#include "ui/core/CCmdTarget.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CommandIds.h"

namespace {

// Runs CViewLiveCommands against a fake view host, first by direct calls and then through a
// command target's message map. Going live swaps the grid for the live control and switches off
// modes that conflict with it; leaving live puts both back, so the module has to remember what it
// switched off. The tests read the results from the host's flags, the configuration and the device
// block in the caption control. Many rules depend on the selected device, so most tests select one
// before they create the module.
class Host : public IViewLiveHost {
public:
  CConfiguration cfg;
  CCaptionControl cc;
  CQuilloDoc doc;
  std::vector<int> commands;
  std::vector<std::string> errors;
  bool transcriptionEdit = false;
  bool gridShown = true, liveShown = false, started = false;
  // Live starts at gridRow; cellRow receives the row the grid is put on afterwards.
  int startRow = 0, gridRow = 4, cellRow = 0;
  // A value no test expects, so a position that was never set is noticed.
  float gridX = -5.0f;

  CConfiguration& Config() override { return cfg; }
  CCaptionControl& Facade() override { return cc; }
  CQuilloDoc* Document() override { return &doc; }
  // Mirrors the mode into the configuration, so the module finds the same state whichever of the
  // two it reads.
  void SetTranscriptionEditMode(bool b) override {
    transcriptionEdit = b;
    cfg.m_TranscriptionMode2 = b ? 1 : 0;
  }
  // The two mode commands really flip their settings, because the module relies on the effect.
  // They are toggles: running one for a mode that is already off would switch it on. Other
  // commands are only recorded.
  void RunCommand(int id) override {
    commands.push_back(id);
    if (id == ID_ENABLE_AUTO_ROW_SELECT) cfg.m_EnableAutoRowSelect = !cfg.m_EnableAutoRowSelect;
    if (id == ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING)
      cfg.m_EnableVideoFileAutoShuttling = !cfg.m_EnableVideoFileAutoShuttling;
  }
  int GridCurrentRow() const override { return gridRow; }
  void SetGridCell(int r, int) override { cellRow = r; }
  void ShowGrid(bool b) override { gridShown = b; }
  // There is no real control here, so the commands under test have to cope with null.
  CVudeDirtionCtrl* LiveControl() override { return nullptr; }
  void ShowLiveControl(bool b) override { liveShown = b; }
  void StartLiveControl(int r, int, bool) override {
    started = true;
    startRow = r;
  }
  // Row 9 differs from the start row 4, so the test can tell that the grid goes to where live
  // ended, not back to where it began.
  int StopLiveControl() override {
    started = false;
    return 9;
  }
  void SetGridHorizontalPosition(float f) override { gridX = f; }
  void ErrorBox(const std::string& s) override { errors.push_back(s); }
};

TEST(ViewLiveCommands, LiveCaptionSwitchesTheFightingModesOffAndBackOn) {
  Host h;
  h.SetTranscriptionEditMode(true);
  h.cfg.m_EnableAutoRowSelect = 1;
  h.cfg.m_EnableVideoFileAutoShuttling = 1;
  h.cc.SelectDevice(kCapDevEegEn270);
  CViewLiveCommands v(h);
  v.ToggleLiveCaption();
  EXPECT_TRUE(v.IsLive());
  EXPECT_FALSE(h.transcriptionEdit);
  EXPECT_EQ(h.cfg.m_EnableAutoRowSelect, 0);
  EXPECT_EQ(h.cfg.m_EnableVideoFileAutoShuttling, 0);
  EXPECT_FALSE(h.gridShown);
  EXPECT_TRUE(h.liveShown);
  EXPECT_TRUE(h.started);
  EXPECT_EQ(h.startRow, 4);
  h.cfg.m_EnableAutoRowSelect = 0;   // changed meanwhile: still switched on again at the end
  v.ToggleLiveCaption();
  EXPECT_FALSE(v.IsLive());
  EXPECT_TRUE(h.transcriptionEdit);
  EXPECT_EQ(h.cfg.m_EnableAutoRowSelect, 1);
  EXPECT_EQ(h.cfg.m_EnableVideoFileAutoShuttling, 1);
  // Still only the two entries from going live: switching the modes back on sets the configuration
  // directly and runs no command.
  EXPECT_EQ(h.commands, (std::vector<int>{ID_ENABLE_AUTO_ROW_SELECT, ID_ENABLE_VIDEO_FILE_AUTO_SHUTTLING}));
  EXPECT_TRUE(h.gridShown);
  EXPECT_EQ(h.cellRow, 9);
}

// Here the transcription setting is cleared and restored in the configuration itself, without edit
// mode and without a command.
TEST(ViewLiveCommands, TranscriptionModeWithoutEditModeIsRestoredToo) {
  Host h;
  h.cfg.m_TranscriptionMode = 1;
  CViewLiveCommands v(h);
  v.ToggleLiveCaption();
  EXPECT_EQ(h.cfg.m_TranscriptionMode, 0);
  v.ToggleLiveCaption();
  EXPECT_EQ(h.cfg.m_TranscriptionMode, 1);
  EXPECT_TRUE(h.commands.empty());
}

TEST(ViewLiveCommands, IndentPositionsAndTheLineLengthRule) {
  // The indent is a share of 32 columns: 8 / 32 = 0.25. With the second argument false that share
  // is taken of the given width, 0.25 * 600 = 150.
  EXPECT_FLOAT_EQ(CViewLiveCommands::IndentPosition(8, true, 1.0f), 0.25f);
  EXPECT_FLOAT_EQ(CViewLiveCommands::IndentPosition(0, true, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(CViewLiveCommands::IndentPosition(8, false, 600.0f), 150.0f);
  Host h;
  h.cc.SelectDevice(kCapDevEegEn270);
  CViewLiveCommands v(h);
  // One call has to reach two places, the grid's horizontal position and the indent stored in the
  // device block.
  v.SetLiveIndent(8);
  EXPECT_FLOAT_EQ(h.gridX, 0.25f);
  EXPECT_EQ(h.cc.GetBlock().LeftIndent, 8);
  // 40 characters are cut to 32 on this device, while the virtual encoder further down keeps its
  // 40.
  h.cc.m_nLiveCharsPerLine = 40;
  v.ApplyLineLengthRule();
  EXPECT_EQ(h.cc.m_nLiveCharsPerLine, 32);
  h.cc.SelectDevice(kCapDevVirtualEncoder);
  h.cc.m_nLiveCharsPerLine = 40;
  v.ApplyLineLengthRule();
  EXPECT_EQ(h.cc.m_nLiveCharsPerLine, 40);
}

TEST(ViewLiveCommands, IndentAndRollUpItemsWaitForAutoSyncInModeZero) {
  Host h;
  h.cc.SelectDevice(kCapDevEegEn270);
  CViewLiveCommands v(h);
  EXPECT_TRUE(v.IndentItemEnabled());
  EXPECT_TRUE(v.RollUpItemEnabled());
  h.doc.m_bAutoSyncRunning = true;
  h.doc.m_nPlayoutMode = 0;
  EXPECT_FALSE(v.IndentItemEnabled());
  EXPECT_FALSE(v.RollUpItemEnabled());
  // The depth is set although the menu item is disabled: the AutoSync rule guards the item, not
  // the method.
  v.SetRollUp(4);
  EXPECT_EQ(h.cc.GetBlock().RollUpLines, 4);
}

// Two refusals, one per device: a subtitle device fails on its kind, and a caption device on TCP
// passes that check and fails on its connection. Each attempt adds one message.
TEST(ViewLiveCommands, BridgeModeNeedsASerialCaptionDevice) {
  Host h;
  h.cc.SelectDevice(46);   // a subtitle device
  CViewLiveCommands v(h);
  v.RunBridgeMode();
  h.cc.SelectDevice(kCapDevCavenaStu);   // a caption device on TCP
  v.RunBridgeMode();
  ASSERT_EQ(h.errors.size(), 2u);
  EXPECT_EQ(h.errors[0], "Error starting Bridge Mode.\n\nThe currently selected device is not a captioning device.\n"
                         "Bridge Mode only works with captioning devices.");
  EXPECT_EQ(h.errors[1], "Error starting Bridge Mode.\n\nThe currently selected device is not using RS-232 serial.\n"
                         "Bridge Mode only works with serial devices.");
}

// A host whose option dialogs are answered by the test: Cancel, or OK with the line length the test gives.
class DialogHost : public Host {
public:
  int chars = -1;  // -1 answers Cancel
  std::vector<std::string> bridgeSettings;
  // Stands in for a modal dialog: false is Cancel. Only the line length dialog gets a value; other
  // option dialogs are confirmed as they are.
  bool EditOption(CLiveOptionRules& rules) override {
    if (chars < 0) return false;
    if (auto* r = dynamic_cast<CLiveCharsPerLineDlg*>(&rules)) r->m_nChars = chars;
    return true;
  }
  void RunBridgeSettings() override { bridgeSettings.push_back("settings"); }
};

// Runs the item's update handler on a fresh state, so no check or enable from an earlier query
// carries over. An id without an update handler fails the test here.
CCmdUI UpdateOf(CCmdTarget& t, int id) {
  CCmdUI ui(id);
  EXPECT_TRUE(t.OnUpdateCmdMsg(ui)) << id;
  return ui;
}

// The module puts its commands and their update rules on the view's message map.
TEST(ViewLiveCommands, TheCommandsAndTheirUpdateRulesOnTheMessageMap) {
  DialogHost h;
  h.cc.SelectDevice(kCapDevEegEn270);
  // The stored depth and indent (the device block's) are what the menus show from the start.
  h.cc.GetBlock().RollUpLines = 2;
  h.cc.GetBlock().LeftIndent = 8;
  CViewLiveCommands v(h);
  CCmdTarget target;
  v.BuildCommands(target);
  EXPECT_EQ(UpdateOf(target, ID_GRID_ROLL_UP_2_LINES).GetCheck(), 1);
  EXPECT_EQ(UpdateOf(target, ID_GRID_ROLL_UP_3_LINES).GetCheck(), 0);
  EXPECT_EQ(UpdateOf(target, ID_LIVE_CAPTION_FAST_INDENT_8).GetCheck(), 1);
  for (int id : {ID_LIVE_CAPTION_ON_OFF, ID_LIVE_CAPTION_CAPTION_LENGTH, ID_FONT_HEIGHT, ID_LIVE_CAPTION_ALL_ATTRIBUTES,
                 ID_SEND_OPTIONS, ID_DEBUGGING_OPTIONS, ID_LIVE_CAPTION_FAST_INDENT_0, ID_LIVE_CAPTION_FAST_INDENT_20,
                 ID_GRID_ROLL_UP_2_LINES, ID_GRID_ROLL_UP_4_LINES, ID_LIVE_BRIDGE_MODE, ID_LIVE_BRIDGE_MODE_OPTIONS,
                 ID_START_IN_PASS_THROUGH_MODE})
    EXPECT_TRUE(target.HasCommandHandler(id)) << id;
  // Live Line Length: Cancel keeps it; OK takes the new length, at most 32 on this device.
  const int before = h.cc.m_nLiveCharsPerLine;
  ASSERT_TRUE(target.OnCmdMsg(ID_LIVE_CAPTION_CAPTION_LENGTH));
  EXPECT_EQ(h.cc.m_nLiveCharsPerLine, before);
  struct Case {
    int chars, expected;
  };
  // 20 fits and is kept; 40 goes through the line length rule and comes back as 32.
  for (const Case& c : {Case{20, 20}, Case{40, 32}}) {
    h.chars = c.chars;
    ASSERT_TRUE(target.OnCmdMsg(ID_LIVE_CAPTION_CAPTION_LENGTH));
    EXPECT_EQ(h.cc.m_nLiveCharsPerLine, c.expected) << c.chars;
  }
  // Indent 16 columns (33043): checked alone; disabled while AutoSync runs in mode 0.
  ASSERT_TRUE(target.OnCmdMsg(ID_LIVE_CAPTION_FAST_INDENT_16));
  EXPECT_EQ(v.LiveIndent(), 16);
  EXPECT_EQ(UpdateOf(target, ID_LIVE_CAPTION_FAST_INDENT_16).GetCheck(), 1);
  EXPECT_EQ(UpdateOf(target, ID_LIVE_CAPTION_FAST_INDENT_0).GetCheck(), 0);
  EXPECT_TRUE(UpdateOf(target, ID_LIVE_CAPTION_FAST_INDENT_16).IsEnabled());
  // The same flag blocks the indent, Live Caption and pass-through items alike.
  h.doc.m_bAutoSyncRunning = true;
  EXPECT_FALSE(UpdateOf(target, ID_LIVE_CAPTION_FAST_INDENT_16).IsEnabled());
  EXPECT_FALSE(UpdateOf(target, ID_LIVE_CAPTION_ON_OFF).IsEnabled());
  EXPECT_FALSE(UpdateOf(target, ID_START_IN_PASS_THROUGH_MODE).IsEnabled());
  // Must be cleared again, or Live Caption would still be disabled in the checks at the end.
  h.doc.m_bAutoSyncRunning = false;
  // Roll-up 4 lines (33048).
  ASSERT_TRUE(target.OnCmdMsg(ID_GRID_ROLL_UP_4_LINES));
  EXPECT_EQ(v.LiveRollUp(), 4);
  EXPECT_EQ(UpdateOf(target, ID_GRID_ROLL_UP_4_LINES).GetCheck(), 1);
  EXPECT_EQ(UpdateOf(target, ID_GRID_ROLL_UP_3_LINES).GetCheck(), 0);
  // Bridge mode only while live; its settings window from the host.
  EXPECT_FALSE(UpdateOf(target, ID_LIVE_BRIDGE_MODE).IsEnabled());
  ASSERT_TRUE(target.OnCmdMsg(ID_LIVE_BRIDGE_MODE_OPTIONS));
  EXPECT_EQ(h.bridgeSettings.size(), 1u);
  // Start in pass-through mode flips and shows its check.
  const bool passthru = h.cc.GetBlock().StartInPassthruMode;
  ASSERT_TRUE(target.OnCmdMsg(ID_START_IN_PASS_THROUGH_MODE));
  // Compared with the value read before the command, so the test holds whatever the block starts
  // with.
  EXPECT_NE(static_cast<bool>(h.cc.GetBlock().StartInPassthruMode), passthru);
  EXPECT_EQ(UpdateOf(target, ID_START_IN_PASS_THROUGH_MODE).GetCheck(), passthru ? 0 : 1);
  // Live Caption: enabled for a caption device, checked while live.
  EXPECT_TRUE(UpdateOf(target, ID_LIVE_CAPTION_ON_OFF).IsEnabled());
  ASSERT_TRUE(target.OnCmdMsg(ID_LIVE_CAPTION_ON_OFF));
  EXPECT_EQ(UpdateOf(target, ID_LIVE_CAPTION_ON_OFF).GetCheck(), 1);
  // The same item was disabled above; going live is what enables it.
  EXPECT_TRUE(UpdateOf(target, ID_LIVE_BRIDGE_MODE).IsEnabled());
}

}  // namespace
