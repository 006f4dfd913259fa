// The main view's device commands, its caption/subtitle switch and its display of a playout, against a
// recording view: what reaches the facade, the grid and the preview, in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/CaptionRowDocWriter.h"
#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/CGridCaptionSender.h"
#include "devices/CPlayoutDisplay.h"
#include "devices/CViewDeviceCommands.h"
#include "devices/ICaptionKeyer.h"
#include "devices/IDeviceViewHost.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CConfiguration.h"
#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "tests/devices/DeviceTestHost.h"

using namespace devicetest;

namespace {

class NoGrid : public IGridSendHost {
public:
  bool GetSelectedRows(int& f, int& l) override {
    f = l = m_nSelected;
    return m_nSelected != 0;
  }
  void SetCurrentCell(int r, int) override { m_nRow = r; }
  int CurrentRow() const override { return m_nRow; }
  int m_nSelected = 0, m_nRow = 1;
};

class FakeKeyer : public ICaptionKeyer {
public:
  int Open(bool) override { return 0; }
  int Close() override { return 0; }
  bool IsActive() const override { return m_bActive; }
  void SetNoOutput(bool) override {}
  int CommandFrames(int) const override { return 0; }
  int DisplayFrames(int) const override { return 0; }
  void ClearPicture() override { m_log.push_back("clear"); }
  void ShowPicture(int nFlags) override { m_log.push_back("show " + std::to_string(nFlags)); }
  bool m_bActive = true;
  std::vector<std::string> m_log;
};

// A view that writes down what it is asked, with the shown-row and caption-line overrides of each render.
class RecordingView : public IDeviceViewHost {
public:
  CQuilloDoc* Document() override { return m_pDoc; }
  CGridCaptionSender* GridSender() override { return m_pSender; }
  bool GridEndOfCaption() const override { return m_bEndOfCaption; }
  int CurrentRow() const override { return m_nRow; }
  void SetGridCurrentCell(int r, int c) override { Log("cell " + std::to_string(r) + "," + std::to_string(c)); }
  void LoadCurrentRowText(bool) override { Log("load"); }
  bool IsBusy() const override { return m_bBusy; }
  bool IsLive() const override { return m_bLive; }
  void OnDeviceKindChanged() override { Log("kind"); }
  void UpdateCurrentRowDisplay(bool bFresh) override {
    const int row = m_pDisplay ? m_pDisplay->ShownRowOverride() : 0;
    const int line = m_pDisplay ? m_pDisplay->CaptionLineOverride() : -1;
    Log(std::string(bFresh ? "fresh " : "draw ") + std::to_string(row) + "/" + std::to_string(line));
  }
  void RefreshPreview() override { Log(m_pDisplay && m_pDisplay->IsPreviewBlank() ? "blank" : "refresh"); }
  void UpdateAllViews() override { Log("views"); }
  void ShowPopupPreview(int nMode) override { Log("popup " + std::to_string(nMode)); }
  void HidePopupPreview(int& x, int& y, int& w, int& h) override {
    Log("hide");
    x = 11, y = 22, w = 333, h = 444;
  }
  void StartStatusBlink() override { Log("blink"); }
  void StopStatusBlink() override { Log("unblink"); }
  bool IsVideoControlActive() const override { return m_bVideo; }
  ICaptionKeyer* Keyer() override { return m_pKeyer; }
  void Log(const std::string& s) { m_log.push_back(s); }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(m_log);
    return out;
  }

  CQuilloDoc* m_pDoc = nullptr;
  CGridCaptionSender* m_pSender = nullptr;
  CPlayoutDisplay* m_pDisplay = nullptr;
  ICaptionKeyer* m_pKeyer = nullptr;
  bool m_bEndOfCaption = false, m_bBusy = false, m_bLive = false, m_bVideo = false;
  int m_nRow = 1;
  std::vector<std::string> m_log;
};

using Log = std::vector<std::string>;

struct Fixture {
  CQuilloDoc doc;
  CCaptionControl cc;
  CConfiguration config;
  TestHost host;
  ShowingReporter rep;
  NoGrid grid;
  CGridCaptionSender sender{doc, cc, grid};
  RecordingView view;
  CViewDeviceCommands commands{cc, view};
  CPlayoutDisplay display{cc, config, view};
  Fixture() {
    doc.RemoveRows(1, doc.GetRowCount());
    doc.SetRowFormatter(&cc);
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    view.m_pDoc = &doc;
    view.m_pSender = &sender;
    view.m_pDisplay = &display;
  }
  // A row starting at the frame, in a display mode (0 pop-on, 2 to 4 roll-up).
  void Add(uint32_t nStart, int nMode = 0) {
    CaptionRowOut r;
    r.m_strText = u"LINE";
    r.m_vecAttr.assign(4, CaptionCharAttr());
    r.m_fVertPos = -2.0f;
    r.m_nStartFrame = nStart;
    r.m_nDisplayMode = nMode;
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    w.WriteRow(r);
  }
};

TEST(ViewDeviceCommands, TheSubtitleHalfInHdTakesGenericSubtitlesAndRemembersIt) {
  Fixture f;
  f.cc.SelectDevice(kCapDevVirtualEncoder);
  f.cc.m_nPrevSubDevice = kCapDevDvdMaestro;
  f.doc.SetVideoMode(3);   // HD 720
  f.Add(100);
  f.doc.SetTimingFlags(1, kTimingChecked);
  // Busy or live: the click is ignored.
  f.view.m_bBusy = true;
  EXPECT_FALSE(f.commands.OnSwitchClick(true));
  f.view.m_bBusy = false;
  f.view.m_bLive = true;
  EXPECT_FALSE(f.commands.OnSwitchClick(true));
  f.view.m_bLive = false;
  EXPECT_EQ(f.cc.GetDeviceIndex(), kCapDevVirtualEncoder);
  // The caption half while a caption device is current changes nothing.
  EXPECT_FALSE(f.commands.OnSwitchClick(false));
  EXPECT_TRUE(f.view.Take().empty());

  ASSERT_TRUE(f.commands.OnSwitchClick(true));
  EXPECT_EQ(f.cc.GetDeviceIndex(), kCapDevGenericSubtitles);
  EXPECT_EQ(f.cc.m_nPrevSubDevice, kCapDevGenericSubtitles);
  uint16_t flags = 0xFFFF;
  f.doc.GetTimingFlags(1, flags);
  EXPECT_EQ(flags & kTimingChecked, 0);
  EXPECT_EQ(f.view.Take(), (Log{"kind"}));
  // Back to the last caption device.
  ASSERT_TRUE(f.commands.OnSwitchClick(false));
  EXPECT_EQ(f.cc.GetDeviceIndex(), f.cc.m_nPrevCapDevice);
}

TEST(ViewDeviceCommands, SendClosesTheCaptionWhenTheGridSaysItIsOnTheDevice) {
  Fixture f;
  f.cc.SelectDevice(kCapDevEegDe241cg);
  f.cc.m_bHold = true;   // no port: the packets stay in the facade's queue
  f.cc.m_bBeepOnSend = true;
  f.Add(100);
  f.view.m_bEndOfCaption = true;
  f.grid.m_nSelected = 1;
  f.commands.SendLines();
  // End Of Caption alone (with the family's mode prefix), queued; the grid sent nothing.
  std::unique_ptr<CCapTriggerItem> item = f.cc.GetTrigger()->PopItem();
  ASSERT_NE(item, nullptr);
  ASSERT_GE(item->Length(), 2);
  EXPECT_EQ(item->Data()[item->Length() - 2], 0x14);
  EXPECT_EQ(item->Data()[item->Length() - 1], 0x2F);
  EXPECT_EQ(f.cc.GetTrigger()->PopItem(), nullptr);
  EXPECT_EQ(f.host.m_nBeeps, 1);
  EXPECT_EQ(f.grid.m_nRow, 1);
  EXPECT_EQ(f.view.Take(), (Log{"load"}));
  // Without the flag the grid sends the selected row and advances.
  f.view.m_bEndOfCaption = false;
  f.Add(200);
  f.commands.SendLines();
  EXPECT_EQ(f.grid.m_nRow, 2);
  EXPECT_GT(f.cc.GetTrigger()->FifoSize(), 0u);
  EXPECT_EQ(f.view.Take(), (Log{"load"}));
}

TEST(ViewDeviceCommands, DeviceControlAndUpdateRules) {
  Fixture f;
  f.cc.SelectDevice(kCapDevVirtualEncoder);
  f.Add(100);
  // Pass-through needs an open device that has it.
  f.commands.GoToPassThrough();
  ASSERT_EQ(f.rep.Messages().size(), 1u);
  EXPECT_EQ(f.rep.Messages()[0].rfind("Error: 9206\n\n", 0), 0u);
  // Initialize Device opens a closed device and clears the rows' timing checks; Close Device closes it.
  f.doc.SetTimingFlags(1, kTimingChecked);
  f.commands.InitializeDevice();
  EXPECT_TRUE(f.cc.IsDeviceOpen());
  uint16_t flags = 0xFFFF;
  f.doc.GetTimingFlags(1, flags);
  EXPECT_EQ(flags & kTimingChecked, 0);
  f.commands.InitializeDevice();   // open: the initialisation again, the device stays open
  EXPECT_TRUE(f.cc.IsDeviceOpen());
  f.commands.CloseDevice();
  EXPECT_FALSE(f.cc.IsDeviceOpen());
  f.commands.CloseDevice();
  // A subtitle card is opened again; there is no card in this build, so its open fails and says so.
  f.cc.SelectDevice(kCapDevChyronPcCodi);
  f.commands.InitializeDevice();
  EXPECT_FALSE(f.cc.IsDeviceOpen());
  EXPECT_EQ(f.rep.Messages().back().rfind("Error: 9209\n\n", 0), 0u);

  // One beep flag for both kinds, enabled by the current kind, not while live or busy.
  f.cc.SelectDevice(kCapDevVirtualEncoder);
  EXPECT_TRUE(f.commands.CanToggleBeep(false));
  EXPECT_FALSE(f.commands.CanToggleBeep(true));
  f.commands.ToggleBeepOnSend();
  EXPECT_TRUE(f.cc.m_bBeepOnSend);
  f.view.m_bLive = true;
  EXPECT_FALSE(f.commands.CanToggleBeep(false));
  // Roll up one blank line: a caption device in live mode only.
  EXPECT_TRUE(f.commands.CanRollUpBlankLine());
  f.view.m_bLive = false;
  EXPECT_FALSE(f.commands.CanRollUpBlankLine());
  EXPECT_TRUE(f.commands.CanSend());
  f.view.m_pSender = nullptr;
  EXPECT_FALSE(f.commands.CanSend());

  // Every command id runs its operation once.
  std::vector<int> ids;
  for (const auto& row : CViewDeviceCommands::Commands()) ids.push_back(row.nId);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.size(), 13u);
}

TEST(ViewDeviceCommands, RollUpBlankLineSendsTheCurrentRowsPosition) {
  Fixture f;
  f.cc.SelectDevice(kCapDevEegDe241cg);
  f.cc.m_bHold = true;
  f.Add(100, 3);
  f.commands.RollUpBlankLine();
  std::unique_ptr<CCapTriggerItem> item = f.cc.GetTrigger()->PopItem();
  ASSERT_NE(item, nullptr);
  // A preamble address code of row 15 in the item.
  bool preamble = false;
  for (int i = 0; i + 1 < item->Length(); ++i)
    if (item->Data()[i] == 0x14 && item->Data()[i + 1] >= 0x60) preamble = true;
  EXPECT_TRUE(preamble);
}

TEST(PlayoutDisplay, AnEraseBlanksThePreviewUntilTheNextRows) {
  Fixture f;
  f.cc.SelectDevice(kCapDevVirtualEncoder);
  for (uint32_t i = 1; i <= 5; ++i) f.Add(100 * i);
  f.display.ShowPlayoutRows(0, 0, 4);
  EXPECT_TRUE(f.display.IsPreviewBlank());
  EXPECT_EQ(f.view.Take(), (Log{"blank"}));
  f.display.ShowPlayoutRows(2, 2, kPlayoutErase);
  EXPECT_TRUE(f.display.IsPreviewBlank());
  EXPECT_EQ(f.sender.HighlightFirst(), 2);
  f.view.Take();
  // Several rows: each drawn with the override, the first as a fresh caption; the override comes back.
  f.display.SetShownRowOverride(1);
  f.display.ShowPlayoutRows(3, 4, 0);
  EXPECT_FALSE(f.display.IsPreviewBlank());
  EXPECT_EQ(f.view.Take(), (Log{"fresh 3/-1", "refresh", "draw 4/-1", "refresh"}));
  EXPECT_EQ(f.display.ShownRowOverride(), 1);
  EXPECT_EQ(f.sender.HighlightFirst(), 3);
  EXPECT_EQ(f.sender.HighlightLast(), 4);
  // One pop-on row: drawn once as it stands.
  f.display.ShowPlayoutRows(5, 5, 0);
  EXPECT_EQ(f.view.Take(), (Log{"fresh 1/-1", "refresh"}));
}

TEST(PlayoutDisplay, WithoutGridUpdatesOrRenderingNothingChanges) {
  Fixture f;
  f.cc.SelectDevice(kCapDevVirtualEncoder);
  f.Add(100);
  f.Add(200);
  f.config.m_UpdateGridInAutoCap = 0;
  f.config.m_DispRendered = 0;
  f.display.ShowPlayoutRows(1, 2, 0);
  f.display.ShowPlayoutRows(0, 0, 4);
  EXPECT_TRUE(f.view.Take().empty());
  EXPECT_EQ(f.sender.HighlightFirst(), 0);
  EXPECT_FALSE(f.display.IsPreviewBlank());
  // Rendering without grid updates moves the grid's current cell to the last row instead.
  f.config.m_DispRendered = 1;
  f.display.ShowPlayoutRows(1, 2, 0);
  EXPECT_EQ(f.view.Take().front(), "cell 2,1");
  EXPECT_EQ(f.sender.HighlightFirst(), 0);
}

TEST(PlayoutDisplay, ARollUpRowBuildsItsCaptionLineByLine) {
  Fixture f;
  f.cc.SelectDevice(kCapDevVirtualEncoder);
  f.Add(100, 3);   // roll-up, three lines, at the bottom (base row 15)
  f.Add(200, 3);
  f.Add(300, 3);
  f.display.ShowPlayoutRows(3, 3, 0);
  EXPECT_EQ(f.view.Take(), (Log{"fresh 1/13", "refresh", "draw 2/14", "refresh", "draw 3/15", "refresh"}));
  EXPECT_EQ(f.display.ShownRowOverride(), 0);
  EXPECT_EQ(f.display.CaptionLineOverride(), -1);
  // Over a running video: newest first, then the newest once more so that it stays on the screen.
  f.view.m_bVideo = true;
  f.display.ShowPlayoutRows(2, 2, 0);
  EXPECT_EQ(f.view.Take(), (Log{"fresh 2/15", "refresh", "draw 1/14", "refresh", "draw 2/15", "refresh"}));
  f.doc.m_bBusy = true;
  f.display.ShowPlayoutRows(2, 2, 0);
  EXPECT_EQ(f.view.Take().size(), 4u);
}

TEST(PlayoutDisplay, BeginAndEndOfAPlayout) {
  Fixture f;
  f.cc.SelectDevice(kCapDevVirtualEncoder);
  f.Add(100);
  f.display.BeginPlayout();
  EXPECT_TRUE(f.display.IsPreviewBlank());
  EXPECT_EQ(f.view.Take(), (Log{"blink", "blank"}));
  f.display.ShowPlayoutRows(1, 1, 0);
  EXPECT_EQ(f.sender.HighlightFirst(), 1);
  f.view.Take();
  f.display.EndPlayout();
  EXPECT_FALSE(f.display.IsPreviewBlank());
  EXPECT_EQ(f.sender.HighlightFirst(), 0);
  EXPECT_EQ(f.view.Take(), (Log{"unblink", "draw 0/-1", "refresh", "views"}));
  // Without the blink setting nothing blinks, and nothing is stopped at the end.
  f.config.m_BlinkAutoSyncStatus = 0;
  f.display.BeginPlayout();
  f.display.EndPlayout();
  EXPECT_EQ(f.view.Take(), (Log{"blank", "draw 0/-1", "refresh", "views"}));
}

TEST(PlayoutDisplay, TheKeyerShowsItsPictureInThePopUpPreview) {
  Fixture f;
  FakeKeyer keyer;
  f.view.m_pKeyer = &keyer;
  f.cc.SelectDevice(kCapDevMagniCoderPro);
  f.Add(100);
  f.Add(200);
  f.config.m_BlinkAutoSyncStatus = 0;
  f.config.m_DispMargins = 1;
  f.display.BeginPlayout();
  EXPECT_EQ(f.config.m_FullWinOpen, 1);
  EXPECT_EQ(f.config.m_DispMargins, 0);
  EXPECT_EQ(f.view.Take(), (Log{"popup 1", "blank"}));
  // The keyer in use: the grid's current cell follows, the grid is not highlighted.
  f.display.ShowPlayoutRows(1, 2, 0x30);
  EXPECT_EQ(f.sender.HighlightFirst(), 0);
  f.display.ShowPlayoutRows(0, 0, 4);
  EXPECT_EQ(keyer.m_log, (std::vector<std::string>{"show 48", "clear"}));
  f.view.Take();
  f.display.EndPlayout();
  EXPECT_EQ(f.config.m_FullWinOpen, 0);
  EXPECT_EQ(f.config.m_FullWinXPos, 11);
  EXPECT_EQ(f.config.m_FullWinHeight, 444);
  EXPECT_EQ(f.view.Take().front(), "hide");
}

}  // namespace
