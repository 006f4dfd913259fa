// Sending caption lines from the grid through the facade to the output queue: advancing, the erase row,
// the repeated roll-up pair, the trigger rules and the caption/subtitle switch.
#include "devices/CGridCaptionSender.h"

#include <gtest/gtest.h>

#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"

namespace {

// A stub grid stands in for the window: it hands out whatever row range a test put in its fields,
// and records the cursor moves and previews the sender asks for. The fixture joins it to a
// document of eight rows and a control set to the virtual encoder, so a test picks a selection,
// calls the sender, then reads back grid, document and device. The last two tests need no fixture
// and pass plain values to the rule functions.
class Grid : public IGridSendHost {
public:
  bool GetSelectedRows(int& f, int& l) override {
    // Rows count from 1, so a first row of 0 means nothing is selected; f and l are then left
    // untouched.
    if (m_nFirst == 0) return false;
    f = m_nFirst;
    l = m_nLast;
    return true;
  }
  void SetCurrentCell(int r, int c) override {
    m_nRow = r;
    m_nColumn = c;
  }
  int CurrentRow() const override { return m_nRow; }
  void PreviewSetRow(int f, int l) override { m_previews.emplace_back(f, l); }
  int m_nFirst = 0, m_nLast = 0, m_nRow = 1, m_nColumn = 1;
  std::vector<std::pair<int, int>> m_previews;
};

struct Fixture {
  CQuilloDoc doc;
  CCaptionControl cc;
  CSilentReporter rep;
  Grid grid;
  CGridCaptionSender sender{doc, cc, grid};
  Fixture() {
    // Clears whatever rows a new document has, so that the rows added below are numbered from 1.
    doc.RemoveRows(1, doc.GetRowCount());
    doc.SetRowFormatter(&cc);
    cc.SetReporter(&rep);
    cc.SelectDevice(kCapDevVirtualEncoder);   // no transport: the queue takes the bytes
    cc.GetBlock().MarkTimecode = 0;
    for (int i = 1; i <= 8; ++i) Add(i == 3 ? u"" : u"ROW " + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  }
  void Add(const std::u16string& text) {
    CaptionRowOut r;
    r.m_strText = text;
    r.m_vecAttr.assign(text.size(), CaptionCharAttr());
    r.m_fHorzPos = 0.0f;
    r.m_fVertPos = -2.0f;
    r.m_nJustify = 1;
    r.m_nStartFrame = 100;
    // The writer starts one past the last row, so each call appends.
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    w.WriteRow(r);
  }
};

TEST(GridSender, SendingAdvancesToTheRowAfterTheSentOnes) {
  Fixture f;
  f.grid.m_nFirst = 5;
  f.grid.m_nLast = 6;
  f.sender.SendCaptionLines();
  EXPECT_EQ(f.grid.m_nRow, 7);
  ASSERT_EQ(f.grid.m_previews.size(), 1u);
  EXPECT_EQ(f.grid.m_previews[0], std::make_pair(5, 6));
  EXPECT_EQ(f.sender.HighlightFirst(), 0);
  // The test never opened the device: the send did.
  EXPECT_TRUE(f.cc.IsDeviceOpen());
  // The last row stays current.
  f.grid.m_nFirst = f.grid.m_nLast = 8;
  f.sender.SendCaptionLines();
  EXPECT_EQ(f.grid.m_nRow, 8);
  f.cc.CloseDevice();
}

TEST(GridSender, EraseInsertsABlankRowOnlyBeforeText) {
  Fixture f;
  f.grid.m_nFirst = f.grid.m_nLast = 3;   // blank
  f.sender.SendCaptionErase();
  // Row 3 is already blank and serves as the erase row, so the count stays 8.
  EXPECT_EQ(f.doc.GetRowCount(), 8);
  f.grid.m_nFirst = f.grid.m_nLast = 5;
  f.sender.SendCaptionErase();
  EXPECT_EQ(f.doc.GetRowCount(), 9);
  std::u16string text;
  f.doc.GetRowPlainText(5, text);
  EXPECT_TRUE(text.empty());
  f.doc.GetRowPlainText(6, text);
  EXPECT_EQ(text, u"ROW 5");
  f.cc.CloseDevice();
}

TEST(GridSender, TriggerRulesAndTheRepeatedRollUpPair) {
  EXPECT_EQ(CGridCaptionSender::WinkSendSeconds(90 * 30, 0), 63);
  EXPECT_EQ(CGridCaptionSender::WinkSendSeconds(15, 0), 1);
  EXPECT_EQ(CGridCaptionSender::WebTvSendText(u"1<http://x>"), u"<http://x>");
  EXPECT_EQ(CGridCaptionSender::WebTvSendText(u"<http://1>"), u"<http://1>");
  CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, kCapDevUltechSg401);
  // The roll-up pair 0x14 0x26 sits at index 1; its copy goes behind the 7 bytes, at 7 and 8,
  // giving a length of 9.
  const uint8_t out[] = {0x41, 0x14, 0x26, 0x14, 0x2D, 0x48, 0x49};
  std::copy(std::begin(out), std::end(out), b.Out);
  b.OutLen = sizeof out;
  CGridCaptionSender::RepeatRollUpPair(b);
  ASSERT_EQ(b.OutLen, 9);
  EXPECT_EQ(b.Out[7], 0x14);
  EXPECT_EQ(b.Out[8], 0x26);
}

TEST(GridSender, CaptionSubtitleSwitch) {
  bool remember = false;
  EXPECT_EQ(ChooseSwitchDevice(true, 33, 33, 15, 3, &remember), kCapDevGenericSubtitles);
  EXPECT_TRUE(remember);
  // The flag is still true from the call before, so this also shows that the function clears it.
  EXPECT_EQ(ChooseSwitchDevice(true, 33, 33, 15, 0, &remember), 15);
  EXPECT_FALSE(remember);
  EXPECT_EQ(ChooseSwitchDevice(true, 33, 33, 40, 3, &remember), 40);
  EXPECT_EQ(ChooseSwitchDevice(false, 46, 8, 46, 3), 8);
  EXPECT_EQ(ChooseSwitchDevice(false, 8, 0, 46, 3), 8);
  CCaptionControl cc;
  cc.m_nPrevSubDevice = 15;
  EXPECT_TRUE(ApplyCaptionSubtitleSwitch(cc, true, 3));
  EXPECT_EQ(cc.GetDeviceIndex(), kCapDevGenericSubtitles);
  EXPECT_EQ(cc.m_nPrevSubDevice, kCapDevGenericSubtitles);
  EXPECT_FALSE(ApplyCaptionSubtitleSwitch(cc, true, 3));
}

}  // namespace
