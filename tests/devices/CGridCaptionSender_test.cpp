// Sending caption lines from the grid through the facade to the output queue: advancing, the erase row,
// the repeated roll-up pair, the trigger rules and the caption/subtitle switch.
#include "devices/CGridCaptionSender.h"

#include <gtest/gtest.h>

#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/CCapTrigger.h"
#include "document/CQuilloDoc.h"
#include "document/CVChipTriggerList.h"
#include "platform/Clock.h"
#include "platform/Reporter.h"

namespace {

class Grid : public IGridSendHost {
public:
  bool GetSelectedRows(int& f, int& l) override {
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

// V-chip sends: rows 2 to 4 carry one US TV rating, one row a minute from frame 1800; an Ultech UDE400
// takes XDS packets as SOH "*", class, type, the characters, CR. The device is held, so the queued packets
// stay in the facade's own queue for the test to read.
struct VChipFixture {
  CQuilloDoc doc;
  CCaptionControl cc;
  CSilentReporter rep;
  Grid grid;
  CGridCaptionSender sender{doc, cc, grid};
  VChipFixture() {
    doc.RemoveRows(1, doc.GetRowCount());
    doc.SetRowFormatter(&cc);
    doc.SetExportCaptionData(false);
    doc.SetExportWink(false);
    doc.SetExportWebTV(false);
    cc.SetReporter(&rep);
    cc.SelectDevice(kCapDevUltechUde400);
    cc.m_bHold = true;
    for (int i = 1; i <= 6; ++i) {
      CaptionRowOut r;
      r.m_strText = u"ROW";
      r.m_vecAttr.assign(3, CaptionCharAttr());
      r.m_fVertPos = -2.0f;
      r.m_nStartFrame = static_cast<uint32_t>(1800 * i);
      CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
      w.WriteRow(r);
    }
    CVChipTrigger pg;
    pg.m_nRatingSystem = kVChipUsTv;
    pg.m_nTVRating = 4;  // TV-PG
    pg.m_wContentFlags = kVChipViolence;
    uint16_t id = 0;
    doc.GetVChipTriggerList()->FindOrAdd(pg, id);
    for (int row = 2; row <= 4; ++row) doc.SetVChipTrigger(row, id);
    doc.GetVChipTriggerList()->m_strNetworkName = u"QNET";
  }
  // The queued packets: class and type, then the characters.
  std::vector<std::vector<uint8_t>> Queued() {
    std::vector<std::vector<uint8_t>> out;
    while (std::unique_ptr<CCapTriggerItem> item = cc.GetTrigger()->PopItem()) {
      EXPECT_EQ(item->m_wChannelMask, kCapChanXds);
      const uint8_t* p = item->Data();
      const int n = item->Length();
      EXPECT_GE(n, 5);
      if (n < 5 || p[0] != 0x01 || p[1] != '*' || p[n - 1] != '\r') {
        ADD_FAILURE() << "not an XDS insert";
        continue;
      }
      out.emplace_back(p + 2, p + n - 1);
    }
    return out;
  }
};

TEST(GridSender, VChipProgrammeWindow) {
  VChipFixture f;
  int64_t length = 0, elapsed = 0, remaining = 0;
  ASSERT_TRUE(f.sender.GetVChipWindow(3, length, elapsed, remaining));
  EXPECT_EQ(length, 5400);      // row 2 at 3600 to the start of row 5 at 9000
  EXPECT_EQ(elapsed, 1800);
  EXPECT_EQ(remaining, 3600);
  EXPECT_FALSE(f.sender.GetVChipWindow(5, length, elapsed, remaining));
  // A programme that ends with the last row lasts until 30 frames after its start.
  uint16_t id = 0;
  f.doc.GetVChipTrigger(2, id);
  f.doc.SetVChipTrigger(5, id + 1);
  f.doc.SetVChipTrigger(6, id + 1);
  ASSERT_TRUE(f.sender.GetVChipWindow(6, length, elapsed, remaining));
  EXPECT_EQ(length, 1800 + 30);
  EXPECT_EQ(elapsed, 1800);
  EXPECT_EQ(remaining, 30);
}

TEST(GridSender, VChipPacketsGoOutAsXdsAndTheChannelComesBack) {
  VChipFixture f;
  ASSERT_TRUE(f.sender.SendRowsToDevice(4, 4));
  const std::vector<std::vector<uint8_t>> sent = f.Queued();
  ASSERT_EQ(sent.size(), 3u);
  // Content advisory: US TV (a1 a0 = 0 1), V, TV-PG.
  EXPECT_EQ(sent[0], (std::vector<uint8_t>{0x01, 0x05, 0x48, 0x64}));
  // Three minutes long, two minutes in, no seconds; padded to whole pairs.
  EXPECT_EQ(sent[1], (std::vector<uint8_t>{0x01, 0x02, 0x43, 0x40, 0x42, 0x40, 0x40, 0x00}));
  EXPECT_EQ(sent[2], (std::vector<uint8_t>{0x05, 0x01, 'Q', 'N', 'E', 'T'}));
  EXPECT_EQ(f.cc.GetChannelMaskSetting(), 1);
  EXPECT_EQ(f.cc.GetBlock().OutLen, 0);
  // A row outside every programme sends "no rating" while the device's V-chip option is on; a packet
  // class the properties do not send stays out.
  f.doc.GetVChipTriggerList()->m_packets[kVChipPacketNetworkName].m_bSend = false;
  f.sender.SendRowsToDevice(6, 6);
  EXPECT_EQ(f.Queued(), (std::vector<std::vector<uint8_t>>{{0x01, 0x05, 0x40, 0x40}}));
  f.cc.GetBlock().SendVChip = 0;
  f.sender.SendRowsToDevice(6, 6);
  EXPECT_TRUE(f.Queued().empty());
  // Send twice: the same packets again after 20 ms.
  f.doc.GetVChipTriggerList()->m_wSendOptions = kVChipSendTwice;
  const uint64_t t0 = MonotonicMilliseconds();
  f.sender.SendRowsToDevice(2, 2);
  EXPECT_GE(MonotonicMilliseconds() - t0, 20u);
  const std::vector<std::vector<uint8_t>> twice = f.Queued();
  ASSERT_EQ(twice.size(), 4u);
  EXPECT_EQ(twice[0], twice[2]);
  EXPECT_EQ(twice[1], twice[3]);
  EXPECT_EQ(twice[1], (std::vector<uint8_t>{0x01, 0x02, 0x43, 0x40, 0x40, 0x40, 0x40, 0x00}));
  // Nothing for a subtitle device, nor when the program does not export V-chip data.
  f.cc.SelectDevice(kCapDevGenericSubtitles);
  f.sender.SendRowsToDevice(3, 3);
  f.cc.SelectDevice(kCapDevUltechUde400);
  f.doc.SetExportVChip(false);
  f.sender.SendRowsToDevice(3, 3);
  EXPECT_TRUE(f.Queued().empty());
}

}  // namespace
