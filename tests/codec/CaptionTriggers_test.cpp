// Triggers carried with caption data: a WebTV link and Wink text on T2, Wink bytes in an XDS private-data
// packet; each goes to the next row the decoder writes.
#include <gtest/gtest.h>

#include "codec/CCapDecoder.h"
#include "codec/WebTvLink.h"
#include "codec/WinkTrigger.h"
#include "document/CWinkTrigger.h"
#include "tests/codec/Cea608Notation.h"

namespace {

std::vector<uint8_t> T2Text(const std::u16string& text) {
  std::vector<uint8_t> v = {0x1C, 0x2A};  // Text Restart on T2
  for (char16_t c : text) v.push_back(static_cast<uint8_t>(c));
  if (v.size() & 1) v.push_back(0);
  return v;
}

struct TriggerRun {
  CCaptionRowCollector sink;
  CCapDecoder dec;
  TriggerRun(bool bWebTv, bool bWinkText, bool bWinkXds) {
    dec.Init(nullptr, &sink, 1);
    dec.SetOptions(0x001, bWebTv, bWinkText, bWinkXds, false, false);
    dec.BeginDecoding();
  }
  void Field(uint32_t frame, const std::vector<uint8_t>& b, int field) {
    ASSERT_TRUE(dec.DecodeCaptionFileData(frame, b.data(), b.size(), field));
  }
};

TEST(CaptionTriggers, WebTvLinkOnT2GoesWithTheNextRow) {
  WebTvLinkFields f;
  f.m_bVersion1 = true;
  f.m_strAddress = u"http://example.com/";
  f.m_strName = u"Shop";
  std::u16string link = BuildWebTvLink(f, false);
  TriggerRun r(true, false, false);
  r.Field(0, T2Text(link), 0);
  r.Field(200, Compile608("{RCL}{1500}LINKED{EOC}"), 0);
  r.dec.EndDecoding();
  ASSERT_EQ(r.sink.m_rows.size(), 1u);
  EXPECT_EQ(r.sink.m_rows[0].m_strWebTvLink, link);
  EXPECT_EQ(r.sink.m_rows[0].m_strText, u"LINKED");
}

TEST(CaptionTriggers, WinkTextAndXds) {
  TriggerRun r(false, true, true);
  r.Field(0, BuildWinkT2Bytes("W1"), 0);
  r.Field(0, BuildWinkXdsPacket("ABC"), 1);
  r.Field(20, Compile608("{RCL}{1500}WINK{EOC}"), 0);
  r.dec.EndDecoding();
  ASSERT_EQ(r.sink.m_rows.size(), 1u);
  EXPECT_EQ(r.sink.m_rows[0].m_strWinkText, "W1");
  EXPECT_EQ(r.sink.m_rows[0].m_strWinkXds, "ABC");
}

TEST(CaptionTriggers, WithoutTheOptionsT2TextIsARowOfItsOwnChannelOnly) {
  TriggerRun r(false, false, false);
  r.Field(0, T2Text(u"plain text"), 0);
  r.Field(20, Compile608("{RCL}{1500}CAPTION{EOC}"), 0);
  r.dec.EndDecoding();
  ASSERT_EQ(r.sink.m_rows.size(), 1u);  // T2 is not in the channel mask
  EXPECT_TRUE(r.sink.m_rows[0].m_strWinkText.empty());
}

TEST(CaptionTriggers, WinkSendSecondsAreOneTo63) {
  EXPECT_EQ(CWinkTrigger::SendSecondsOf(90 * 30, 0), 63);
  EXPECT_EQ(CWinkTrigger::SendSecondsOf(15, 0), 1);  // half a second
  EXPECT_EQ(CWinkTrigger::SendSecondsOf(0, 2), 1);
  EXPECT_EQ(CWinkTrigger::SendSecondsOf(2997 * 2, 1), 63);
  EXPECT_EQ(CWinkTrigger::SendSecondsOf(300, 1), 10);  // 300 frames at 29.97 fps: 10.01 s
}

}  // namespace
