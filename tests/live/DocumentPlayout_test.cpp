// The document's playout: captions of a document put into the output queue's timed queues, due at their
// start times, with the flags AutoSync acts on; then played out by the AutoSync worker against a scripted
// reader to a caption device on a pseudo terminal.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "codec/CaptionRowDocWriter.h"
#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "live/CAutoSync.h"
#include "live/CDocumentPlayout.h"
#include "tests/live/AutoSyncTestSupport.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"

using namespace autosynctest;
using namespace devicetest;

namespace {

// A caption device on a pseudo terminal and a document of pop-on captions with start times in frames.
struct Playout {
  PtyPair pty;
  TestHost host;
  ShowingReporter rep;
  CCaptionControl cc;
  CQuilloDoc doc;
  ScriptedReader reader;
  Posts posts;
  CManualClock clock;
  CAutoSync sync{posts.Fn(), &clock};
  Playout() {
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.GetComPortMap().Set(1, pty.SlavePath());
    cc.SelectDevice(kCapDevGenericDecoders);
    doc.RemoveRows(1, doc.GetRowCount());
    doc.SetRowFormatter(&cc);
  }
  ~Playout() {
    sync.Stop();
    cc.CloseDevice();
  }
  bool Open() {
    if (!pty.Ok() || !cc.OpenDevice()) return false;
    return pty.Read(12, 3000).size() == 12;   // the initialisation
  }
  // An empty text makes the clearing row that ends the caption before it.
  void Add(const std::u16string& text, uint32_t nFrame) {
    CaptionRowOut r;
    r.m_strText = text;
    r.m_vecAttr.assign(text.size(), CaptionCharAttr());
    r.m_nStartFrame = nFrame;
    r.m_fHorzPos = 0.0f;
    r.m_nJustify = 1;
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    ASSERT_TRUE(w.WriteRow(r));
  }
};

std::string Printable(const std::vector<uint8_t>& v) {
  std::string s;
  for (uint8_t b : v)
    if ((b & 0x7F) >= 0x20 && (b & 0x7F) < 0x7F) s += static_cast<char>(b & 0x7F);
  return s;
}

bool HasPair(const std::vector<uint8_t>& v, uint8_t b1, uint8_t b2) {
  for (size_t i = 0; i + 1 < v.size(); ++i)
    if ((v[i] & 0x7F) == b1 && (v[i + 1] & 0x7F) == b2) return true;
  return false;
}

}  // namespace

TEST(DocumentPlayout, EachCaptionIsQueuedAtItsStartWithShowOrEraseFlags) {
  Playout p;
  p.Add(u"HELLO", 1000);
  p.Add(u"", 1060);        // clears HELLO
  p.Add(u"WORLD", 1100);
  CCapTrigger& t = *p.cc.GetTrigger();
  ASSERT_TRUE(SendRowToDevice(p.doc, p.cc, 1, false));
  ASSERT_TRUE(SendRowToDevice(p.doc, p.cc, 2, false));
  ASSERT_TRUE(SendRowToDevice(p.doc, p.cc, 3, true));   // display only: the same item, no bytes
  ASSERT_EQ(t.TimedSize(kCapChanCC1), 3u);
  std::unique_ptr<CCapTriggerItem> a = t.RemoveTimedItem(kCapChanCC1);
  EXPECT_EQ(a->m_nFirstRow, 1);
  EXPECT_EQ(a->m_nLastRow, 1);
  EXPECT_EQ(a->m_timecode.GetFrames(), 1000);
  EXPECT_EQ(a->m_wFlags, kPlayoutSendFlag | kPlayoutShowFlag | kAutoSyncRowRangeFlag);
  EXPECT_EQ(a->m_wChannelMask, kCapChanCC1);
  EXPECT_NE(Printable(a->m_data).find("HELLO"), std::string::npos);
  std::unique_ptr<CCapTriggerItem> b = t.RemoveTimedItem(kCapChanCC1);
  EXPECT_EQ(b->m_timecode.GetFrames(), 1060);
  EXPECT_EQ(b->m_nFirstRow, 2);
  EXPECT_EQ(b->m_wFlags, kAutoSyncEraseFlag | kAutoSyncRowRangeFlag);
  EXPECT_TRUE(HasPair(b->m_data, 0x14, 0x2C)) << Hex(b->m_data);   // Erase Displayed Memory
  std::unique_ptr<CCapTriggerItem> c = t.RemoveTimedItem(kCapChanCC1);
  EXPECT_EQ(c->m_timecode.GetFrames(), 1100);
  EXPECT_EQ(c->m_wFlags, kPlayoutShowFlag | kAutoSyncRowRangeFlag);
  EXPECT_TRUE(c->m_data.empty());
}

TEST(DocumentPlayout, RowsWithoutTimeOrOutOfRangeAreNotSent) {
  Playout p;
  p.Add(u"TIMED", 500);
  CaptionRowOut r;
  r.m_strText = u"UNTIMED";
  r.m_vecAttr.assign(r.m_strText.size(), CaptionCharAttr());
  r.m_bHasStart = false;
  CCaptionRowDocWriter w(p.doc, nullptr, 2);
  ASSERT_TRUE(w.WriteRow(r));
  for (int row : {0, 2, 3, -1}) EXPECT_FALSE(SendRowToDevice(p.doc, p.cc, row, false)) << row;
  EXPECT_EQ(p.cc.GetTrigger()->TimedSize(kCapChanCC1), 0u);
}

TEST(DocumentPlayout, AutoSyncPlaysTheQueuedCaptionsOutAtTheirTimes) {
  Playout p;
  p.Add(u"HI", 1000);
  p.Add(u"", 1030);
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(p.sync.Start(p.cc.GetTrigger(), &p.reader, 0));
  ASSERT_TRUE(SendRowToDevice(p.doc, p.cc, 1, false));
  ASSERT_TRUE(SendRowToDevice(p.doc, p.cc, 2, false));
  p.reader.Set(990);
  ASSERT_TRUE(p.reader.WaitReads());
  EXPECT_TRUE(p.pty.Read(1, 200).empty());   // not due yet
  p.reader.Set(1000);
  const std::vector<uint8_t> caption = p.pty.Read(64, 800);
  EXPECT_NE(Printable(caption).find("HI"), std::string::npos) << Hex(caption);
  p.reader.Set(1030);
  const std::vector<uint8_t> erase = p.pty.Read(64, 800);
  EXPECT_TRUE(HasPair(erase, 0x14, 0x2C)) << Hex(erase);
  ASSERT_TRUE(p.reader.WaitReads());
  const auto all = p.posts.All();
  const std::vector<std::tuple<unsigned, intptr_t, intptr_t>> want = {
      {WM_AUTOSYNC_SHOW_ROWS, 1, (0x31 << 16) | 1},
      {WM_AUTOSYNC_ROW_RANGE, 1, 1},
      {WM_AUTOSYNC_ERASE, 2, (0x14 << 16) | 1},
      {WM_AUTOSYNC_ROW_RANGE, 2, 2},
  };
  EXPECT_EQ(all, want);
}
