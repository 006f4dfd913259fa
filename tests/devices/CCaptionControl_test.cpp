// The file mode of the caption device facade: what it sets and restores, and the rows it formats for
// the document.
#include "devices/CCaptionControl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codec/CaptionRowDocWriter.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"

namespace {

TEST(CaptionControlFileMode, SetsTheWriterStateAndRestoresIt) {
  CCaptionControl cc;
  ASSERT_EQ(cc.SelectDevice(kCapDevEvertz), 0);
  cc.SetScreenSize(40, 12);
  ASSERT_TRUE(cc.BeginFileMode(kCapDevEegDe241cg, kCapChanCC3));
  EXPECT_EQ(cc.GetDeviceIndex(), kCapDevEegDe241cg);
  EXPECT_EQ(cc.GetScreenColumns(), 32);
  EXPECT_EQ(cc.GetScreenRows(), 15);
  EXPECT_TRUE(cc.IsDeviceOpen());
  EXPECT_EQ(cc.GetBlock().PadControlPairs, 1);
  EXPECT_EQ(cc.GetBlock().EnaLineInit, 0);
  EXPECT_EQ(cc.GetBlock().FileMode, 1);   // captions may take the whole caption screen
  EXPECT_EQ(cc.GetBlock().Channel, kCapChanCC3);
  // An Erase Displayed Memory formatted for the channel, not sent.
  ASSERT_GE(cc.GetBlock().OutLen, 2);
  EXPECT_EQ(cc.GetBlock().Out[cc.GetBlock().OutLen - 2], 0x15);
  EXPECT_EQ(cc.GetBlock().Out[cc.GetBlock().OutLen - 1], 0x2C);
  cc.EndFileMode();
  EXPECT_EQ(cc.GetDeviceIndex(), kCapDevEvertz);
  EXPECT_EQ(cc.GetScreenColumns(), 40);
  EXPECT_FALSE(cc.IsDeviceOpen());
  EXPECT_EQ(cc.GetBlock().PadControlPairs, 0);
  EXPECT_EQ(cc.GetBlock().FileMode, 0);   // back to the device's four rows
  EXPECT_EQ(cc.SelectDevice(50), 9200);
  // The GLA writer keeps the selected type.
  ASSERT_EQ(cc.SelectDevice(kCapDevDirecTvGla), 0);
  ASSERT_TRUE(cc.BeginFileMode(-1, kCapChanCC1));
  EXPECT_EQ(cc.GetDeviceIndex(), kCapDevDirecTvGla);
  cc.EndFileMode();
}

struct DocWithRows {
  CQuilloDoc doc;
  CCaptionControl cc;
  CSilentReporter rep;
  DocWithRows() {
    doc.RemoveRows(1, doc.GetRowCount());
    doc.SetRowFormatter(&cc);
    cc.SetReporter(&rep);
    cc.BeginFileMode(kCapDevEegDe241cg, kCapChanCC1);
  }
  void Add(const std::u16string& text, float h, float v, int j, int mode) {
    CaptionRowOut r;
    r.m_strText = text;
    r.m_vecAttr.assign(text.size(), CaptionCharAttr());
    r.m_fHorzPos = h;
    r.m_fVertPos = v;
    r.m_nJustify = j;
    r.m_nDisplayMode = mode;
    r.m_nStartFrame = 100;
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    ASSERT_TRUE(w.WriteRow(r));
  }
};

TEST(CaptionControlFileMode, FormatsRowsForTheDocument) {
  DocWithRows d;
  d.Add(u"HELLO", 0.0f, -2.0f, 1, 0);  // pop-on, row 15, left
  uint16_t mode = 99;
  bool bBlank = true;
  ASSERT_TRUE(d.doc.FormatRowBytes(1, 1, mode, bBlank));
  EXPECT_EQ(mode, 0);
  EXPECT_FALSE(bBlank);
  const CaptionDeviceBlock& b = d.cc.GetBlock();
  std::vector<uint8_t> got(b.Out, b.Out + b.OutLen);
  // pair alignment pads the row to whole pairs
  std::vector<uint8_t> want = {0x14, 0x20, 0x14, 0x2E, 0x14, 0x70, 'H', 'E', 'L', 'L', 'O', 0};
  EXPECT_EQ(got, want);
}

TEST(CaptionControlFileMode, BlankRowsAndFormattingErrors) {
  DocWithRows d;
  d.Add(u"", -1.0f, -2.0f, 2, 0);
  // Sixteen lines: more than the caption screen holds, even in file mode.
  d.Add(u"1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r11\r12\r13\r14\r15\r16", -1.0f, -2.0f, 2, 0);
  uint16_t mode = 0;
  bool bBlank = false;
  ASSERT_TRUE(d.doc.FormatRowBytes(1, 1, mode, bBlank));
  EXPECT_TRUE(bBlank);
  // Five lines fit in a caption-data file; a device takes four.
  d.Add(u"1\r2\r3\r4\r5", -1.0f, -2.0f, 2, 0);
  EXPECT_TRUE(d.doc.FormatRowBytes(3, 3, mode, bBlank));
  const CaptionDeviceBlock& b = d.cc.GetBlock();
  EXPECT_NE(std::find(b.Out, b.Out + b.OutLen, '5'), b.Out + b.OutLen);
  d.cc.SetExportProgram(1);
  EXPECT_FALSE(d.doc.FormatRowBytes(2, 2, mode, bBlank));
  EXPECT_EQ(d.rep.m_strLastMessage, "Error exporting Program B\n\nError formatting row 2");
  d.rep.m_strLastMessage.clear();
  d.cc.SetCalculating(true);  // the timing check measures quietly
  EXPECT_FALSE(d.doc.FormatRowBytes(2, 2, mode, bBlank));
  EXPECT_TRUE(d.rep.m_strLastMessage.empty());
}

}  // namespace
