// The caption stream store (12 time-ordered slots) and the frame-keyed caption cache (nine channels per
// entry), and the document's text-import rows, fonts and time-code mode question.
#include "document/CCapStream.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"

#include <gtest/gtest.h>

#include "platform/Reporter.h"

namespace {

// The adds on CC1 arrive as frames 30, 10, 10 and have to leave as 10 (two bytes), 10 (one byte),
// 30. The earliest and latest times look across the slots, while packets are taken from one slot
// at a time.
TEST(CCapStream, SlotsStayInTimeOrderAndDrainByEarliestTime) {
  CCapStream s;
  CTimecode t;
  // An empty store returns false, so a caller cannot take the untouched time for a packet time.
  EXPECT_FALSE(s.GetEarliestPacketTime(t));
  const uint8_t a[] = {0x14, 0x20}, b[] = {0x94, 0x2C};
  ASSERT_TRUE(s.AddPacket(kSlotCC1, a, 2, CTimecode(30, 0)));
  ASSERT_TRUE(s.AddPacket(kSlotCC1, b, 2, CTimecode(10, 0)));  // earlier: goes first
  ASSERT_TRUE(s.AddPacket(kSlotCC1, a, 1, CTimecode(10, 0)));  // same time: after the one already there
  ASSERT_TRUE(s.AddPacket(kSlotT2, a, 2, CTimecode(11, 0)));
  // Slot numbers run from 0 to 11, so 12 is the first one refused.
  EXPECT_FALSE(s.AddPacket(12, a, 2, CTimecode(0, 0)));
  EXPECT_TRUE(s.IsSlotUsed(kSlotCC1));
  EXPECT_FALSE(s.IsSlotUsed(kSlotCC2));
  // The maximum is counted per slot: CC1 holds three packets and T2 one, which gives 3 and not 4.
  EXPECT_EQ(s.GetMaxPacketCount(), 3u);
  ASSERT_TRUE(s.GetEarliestPacketTime(t));
  EXPECT_EQ(t.GetFrames(), 10);
  ASSERT_TRUE(s.GetLatestPacketTime(t));
  EXPECT_EQ(t.GetFrames(), 30);
  // Within one frame of 10: both slots' first packets.
  EXPECT_TRUE(s.IsFirstPacketAt(CTimecode(10, 0), kSlotCC1));
  EXPECT_TRUE(s.IsFirstPacketAt(CTimecode(10, 0), kSlotT2));
  // The first packet of T2 is at 11. One frame away from 10 still counts as a match, three frames
  // away from 8 does not.
  EXPECT_FALSE(s.IsFirstPacketAt(CTimecode(8, 0), kSlotT2));
  // Taking a packet removes it from the slot and hands it to the caller. The first byte 0x94 shows
  // that the packet added second was moved in front of the one for frame 30.
  auto p = s.TakeFirstPacket(kSlotCC1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetCount(), 2u);
  EXPECT_EQ(p->m_bytes[0], 0x94);
  // Looking at the first packet leaves it in place. One byte here means that the second packet for
  // frame 10 stayed behind the first.
  EXPECT_EQ(s.GetFirstPacket(kSlotCC1)->GetCount(), 1u);
  s.TakeFirstPacket(kSlotCC1);
  s.TakeFirstPacket(kSlotCC1);
  s.TakeFirstPacket(kSlotT2);
  // Four packets were stored and four have been taken, so a further take gives null.
  EXPECT_EQ(s.TakeFirstPacket(kSlotCC1), nullptr);
  EXPECT_FALSE(s.HasPackets());
  EXPECT_TRUE(s.IsSlotUsed(kSlotCC1));  // used for this encode until cleared
  // Clear also resets the used marks, which draining the slots leaves set.
  s.Clear();
  EXPECT_FALSE(s.IsSlotUsed(kSlotCC1));
}

// The accepted adds are frame 20, frame 10 in front of it, a join on 20 and a forced second entry
// for 20. That leaves three entries with the frames 10, 20, 20.
TEST(CCaptionCache, EntriesJoinByFrameOrAppend) {
  CCaptionCache c;
  const uint8_t x[] = {1, 2}, y[] = {3};
  EXPECT_EQ(c.AddBytes(20, 0, x, 2), CCaptionCache::kAddOk);
  EXPECT_EQ(c.AddBytes(10, 8, y, 1), CCaptionCache::kAddOk);   // inserted before frame 20
  // A join adds to the end of the channel's bytes: {1, 2} and then {3} give {1, 2, 3}.
  EXPECT_EQ(c.AddBytes(20, 0, y, 1), CCaptionCache::kAddOk);   // joins frame 20
  // The last argument skips the join, so a frame number may occur in more than one entry.
  EXPECT_EQ(c.AddBytes(20, 4, y, 1, true), CCaptionCache::kAddOk);  // always appended
  // Channels run from 0 to 8. The refused call must not leave an empty entry for frame 5 behind,
  // which the count of three checks.
  EXPECT_EQ(c.AddBytes(5, 9, y, 1), CCaptionCache::kAddBadChannel);
  ASSERT_EQ(c.GetCount(), 3u);
  EXPECT_EQ(c.GetEntry(0).m_nFrame, 10u);
  EXPECT_EQ(c.GetEntry(1).m_data[0], (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(c.GetEntry(2).m_nFrame, 20u);
  EXPECT_EQ(c.GetEntry(2).m_data[4], (std::vector<uint8_t>{3}));
  EXPECT_TRUE(c.IsChannelUsed(8));
  EXPECT_FALSE(c.IsChannelUsed(1));
  // The look-up needs the exact frame and does not fall back to the nearest one.
  EXPECT_NE(c.FindFrame(10), nullptr);
  EXPECT_EQ(c.FindFrame(11), nullptr);
  // The channel marks have to go with the entries, or channel 8 would still count as used in an
  // empty cache.
  c.RemoveAll();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_FALSE(c.IsChannelUsed(8));
}

TEST(TextImportRows, TrimmedTextAndEmptyRows) {
  CQuilloDoc doc;
  TextImportRecord rec;
  rec.m_strText = u"  first line\rsecond line \r";
  rec.m_bKeepLines = true;
  ASSERT_TRUE(doc.AppendImportedTextRow(rec));
  // The call empties the record and resets its flag, so one record can serve row after row, but
  // the flag must be set again for each.
  EXPECT_TRUE(rec.m_strText.empty());
  EXPECT_FALSE(rec.m_bKeepLines);
  std::u16string plain;
  // A new document already has ten rows, so the imported ones become 11 and 12. Blanks at both
  // ends and the closing \r are trimmed; the \r between the lines stays.
  doc.GetRowPlainText(11, plain);
  EXPECT_EQ(plain, u"first line\rsecond line");
  // Text of blanks only still adds a row, so the row count follows the number of records.
  rec.m_strText = u"   ";
  ASSERT_TRUE(doc.AppendImportedTextRow(rec));
  // The old content makes sure that the getter really empties the string.
  std::string rtf = "x";
  doc.GetRowText(12, rtf);
  EXPECT_TRUE(rtf.empty());
}

TEST(Fonts, GridFontIsAlways180TwipsWithoutEffects) {
  CQuilloDoc doc;
  CHARFORMATW cf;
  doc.GetGridFont(cf);
  EXPECT_EQ(cf.FaceName(), u"Courier New");
  EXPECT_EQ(cf.yHeight, 180);
  CHARFORMATW set;
  // The stored name keeps its suffix after the comma. The getter cuts it off when its second
  // argument is false and returns it whole when it is true.
  set.SetFaceName(u"Arial,238");
  // Height, bold and italic are set only to show that the grid font ignores them when it is read
  // back.
  set.yHeight = 500;
  set.dwEffects = CFE_BOLD | CFE_ITALIC | CFE_AUTOCOLOR;
  doc.SetGridFont(set);
  doc.GetGridFont(cf, false);
  EXPECT_EQ(cf.FaceName(), u"Arial");
  EXPECT_EQ(cf.yHeight, 180);
  EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC), 0u);
  doc.GetGridFont(cf, true);
  EXPECT_EQ(cf.FaceName(), u"Arial,238");
  // The caption font: the document default until the program has its own.
  CHARFORMATW def, prog;
  // Read before any caption font is set, this is the reference for the default asked for below.
  doc.GetCaptionFont(def);
  set.yHeight = 320;
  doc.SetCaptionFont(set);
  doc.GetCaptionFont(prog);
  EXPECT_EQ(prog.yHeight, 320);
  // With true the getter passes over the program's own font of 320 and gives the document default.
  doc.GetCaptionFont(prog, true);
  EXPECT_EQ(prog.yHeight, def.yHeight);
  EXPECT_EQ(prog.cbSize, 92u);
}

// Gives the answer the test has chosen, so that both outcomes of a question can be played through.
class AnswerReporter : public CSilentReporter {
public:
  ReportAnswer m_answer = ReportAnswer::Ok;
  ReportAnswer Ask(const std::string& text, ReportButtons b, ReportAnswer d, ReportIcon i) override {
    // The base call does the recording of the count and the last message; its own answer is
    // dropped.
    CSilentReporter::Ask(text, b, d, i);
    return m_answer;
  }
};

TEST(TimeCodeMode, AskedOnlyWhenRowsHoldTimes) {
  CQuilloDoc doc;
  AnswerReporter rep;
  rep.m_answer = ReportAnswer::Cancel;
  doc.SetReporter(&rep);
  ASSERT_TRUE(doc.SetTimeCodeMode(2, true));  // no start times: no question
  EXPECT_EQ(rep.m_nQuestions, 0);
  // One row with a time is enough to bring up the question. Cancel makes the call fail and the
  // mode stays 2.
  doc.SetStartTimeText(1, "00:00:01:00");
  EXPECT_FALSE(doc.SetTimeCodeMode(0, true));
  EXPECT_EQ(rep.m_nQuestions, 1);
  // A result of 0 from rfind with start position 0 means that the message begins with this text;
  // what follows is left open.
  EXPECT_EQ(rep.m_strLastMessage.rfind("WARNING!!\n\nThis operation will change the database time code mode\n", 0), 0u);
  EXPECT_EQ(doc.GetTimeCodeMode(), 2);
  rep.m_answer = ReportAnswer::Ok;
  EXPECT_TRUE(doc.SetTimeCodeMode(0, true));
  EXPECT_EQ(doc.GetTimeCodeMode(), 0);
  EXPECT_TRUE(doc.SetTimeCodeMode(0, true));  // already in force: nothing asked
  EXPECT_EQ(rep.m_nQuestions, 2);
  // Mode 4 is refused.
  EXPECT_FALSE(doc.SetTimeCodeMode(4));
}

TEST(WordsPerMinute, WordsOverTheCaptionTime) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(0);
  doc.SetRowText(1, "{\\rtf1 one two three four five}");
  doc.SetStartTimeText(1, "00:00:00:00");
  // The start of row 2 serves as the stop time of row 1. Row 2 has no timed row after it, so its
  // own rate is 0.
  doc.SetStartTimeText(2, "00:00:02:00");
  EXPECT_EQ(doc.CountWords(1), 5);
  EXPECT_EQ(doc.CalcWordsPerMinute(1, 2), 150);  // 5 words in 2 seconds
  // In this mode blanks are not counted: 3 + 3 + 5 + 4 + 4 = 19 characters, and 19 / 5 is cut to
  // 3.
  doc.m_bWpmMode5CharsPerWord = true;
  EXPECT_EQ(doc.CountWords(1), 3);  // 19 visible characters / 5
  EXPECT_EQ(doc.CalcWordsPerMinute(2, 3), 0);  // no stop time
}

}  // namespace

namespace {

TEST(DeviceAttribs, SettingsBytesRoundTrip) {
  DeviceAttribsBlock b;
  b.BckgndColor = 0x00112233;
  b.Margins = {1, 2, 3, 4};
  b.ApplyBorder = true;
  const std::string bytes = b.ToBytes();
  EXPECT_EQ(bytes.size(), 52u);
  DeviceAttribsBlock back;
  ASSERT_TRUE(back.FromBytes(bytes));
  EXPECT_EQ(back, b);
  // Input one byte short is refused as a whole and leaves the block at its defaults, not half
  // filled.
  DeviceAttribsBlock kept;
  EXPECT_FALSE(kept.FromBytes(bytes.substr(0, 51)));
  EXPECT_EQ(kept, DeviceAttribsBlock());
}

}  // namespace

namespace {

// Stands in for a program without an HD device and keeps what the document reports. The mode
// starts at -1, which no valid notice would give.
class NoHdHost : public IDocumentHost {
public:
  bool CaptionDeviceSupportsHd() const override { return false; }
  void ShowError(const char* psz) override { m_strError = psz; }
  void TimeCodeModeChanged(int nMode, double dFramesPerMs) override {
    m_nMode = nMode;
    m_dRate = dFramesPerMs;
  }
  std::string m_strError;
  int m_nMode = -1;
  double m_dRate = 0;
};

TEST(VideoState, HdModesNeedAnHdDeviceAndTheRateGoesToTheVideoControl) {
  CQuilloDoc doc;
  NoHdHost host;
  doc.SetHost(&host);
  // The refused mode returns 0 and leaves the video mode as it was, and the host gets an error
  // text to show.
  EXPECT_EQ(doc.SetVideoMode(4), 0);
  EXPECT_EQ(doc.GetVideoMode(), 0);
  EXPECT_FALSE(host.m_strError.empty());
  doc.SetVideoMode(1);
  EXPECT_EQ(doc.GetVideoMode(), 1);
  doc.m_video.m_nVideoFrameRate = 9;  // outside 0..7: taken as 29.97
  ASSERT_TRUE(doc.SetTimeCodeMode(2));
  EXPECT_EQ(host.m_nMode, 2);
  // The rate is in frames per millisecond: 29.97 / 1000. It comes from the video frame rate and
  // not from time code mode 2, which is 25 fps.
  EXPECT_DOUBLE_EQ(host.m_dRate, 0.02997);
  EXPECT_EQ(doc.GetVideoFrameRate(), 1);
}

TEST(ExportSettings, FilledFromTheSixPrograms) {
  CQuilloDoc doc;
  doc.SetProgramChannel(0x04, 3);
  doc.SetExportVChip(false, 3);
  doc.GetProgram(3)->m_bExportEnabled = true;
  doc.m_bExportMultiplePrograms = true;
  CaptionEmbedSettings s;
  // The second argument allows several programs. With false the multiple-programs setting is off
  // even though the document has it on.
  doc.GetCaptionExportSettings(s, true);
  EXPECT_TRUE(s.m_bMultiplePrograms);
  EXPECT_TRUE(s.m_programs[3].m_bEnable);
  EXPECT_EQ(s.m_programs[3].m_wChannelMask, 0x04);
  EXPECT_FALSE(s.m_programs[3].m_bVChip);
  EXPECT_FALSE(s.m_programs[0].m_bEnable);
  doc.GetCaptionExportSettings(s, false);
  EXPECT_FALSE(s.m_bMultiplePrograms);
  // The way back: a mask changed in the settings must reach the program of the same index in the
  // document.
  s.m_programs[5].m_wChannelMask = 0x80;
  doc.SetCaptionExportSettings(s);
  EXPECT_EQ(doc.GetProgramChannel(5), 0x80);
}

}  // namespace
