// The SCC writer's rules on the caption stream store: passes by the earliest time, the one-frame rule,
// slot order, the written slots per id, the time-code options and the pad byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/CCapStream.h"
#include "formats/broadcast/CSccFile.h"

namespace {

// Feeds caption byte packets into a CCapStream, drains it through CSccFile and compares the whole
// text with an expected string; a last test exports a real document and looks at the side effects.
// Drain builds the stream from slot, frame and bytes, and SccWriterRules runs it once per entry of
// kCases, so a further rule needs one more table entry. The facade test goes through
// CSccFile::Write instead, with a device and screen size chosen beforehand that must read the same
// after each export.
struct Packet {
  int slot;
  int frame;
  std::vector<uint8_t> bytes;
};

std::string Drain(const std::vector<Packet>& packets, int id = SccFormat_DvdCaption, bool semicolon = false,
                  bool threeFrame = false, int mode = 0) {
  CCapStream stream;
  // Packets go in as listed, without sorting: SameFrameInSlotOrder adds CC3 before CC1 and still
  // expects CC1 first, so the order of the output is the work of the drain.
  for (const Packet& p : packets)
    stream.AddPacket(p.slot, p.bytes.data(), p.bytes.size(), CTimecode(static_cast<int64_t>(p.frame), mode));
  std::string out;
  CSccFile::DrainStream(stream, id, semicolon, threeFrame, out);
  // Packets that are not written have to be consumed too: WrittenSlots drops T1, WebTV and Xds,
  // yet the stream must end empty.
  EXPECT_FALSE(stream.HasPackets());
  return out;
}

// Bytes without parity; the writer sets bit 7 where the count of ones is even. 0x14 has two ones
// and becomes 94, 0x20 has one and stays, hence "9420". Must stand above kCases, which copies it
// during static initialization.
const std::vector<uint8_t> kRcl = {0x14, 0x20};
const std::vector<uint8_t> kRclCc3 = {0x15, 0x20};

struct WriterCase {
  const char* name;
  std::vector<Packet> packets;
  int id;
  bool semicolon, threeFrame;
  int mode;
  const char* expected;
};

class SccWriterRules : public ::testing::TestWithParam<WriterCase> {};

TEST_P(SccWriterRules, Lines) {
  const WriterCase& c = GetParam();
  EXPECT_EQ(Drain(c.packets, c.id, c.semicolon, c.threeFrame, c.mode), c.expected);
}

// Numbers behind the entries: the pad byte 0x00 gets its parity bit and prints as 80; compensation
// turns frame 30 into 27 and frame 3 into 0 but leaves frame 2 alone; frame 11 joins the pass of
// frame 10, while frame 12 opens its own.
const WriterCase kCases[] = {
    {"HeaderBlankLinesCrLfLowerCase", {{kSlotCC1, 20, {0x14, 0x2c, 0x14, 0x2f}}}, SccFormat_DvdCaption, false, false, 0,
     "Scenarist_SCC V1.0\r\n\r\n00:00:00:20\t942c 942f\r\n\r\n"},
    {"OddCountPadded", {{kSlotCC1, 0, {0x41, 0x42, 0x43}}}, SccFormat_DvdCaption, false, false, 0,
     "Scenarist_SCC V1.0\r\n\r\n00:00:00:00\tc1c2 4380\r\n\r\n"},
    {"SemicolonInNonDropFrame", {{kSlotCC1, 30, kRcl}}, SccFormat_DvdCaption, true, false, 0,
     "Scenarist_SCC V1.0\r\n\r\n00:00:01;00\t9420\r\n\r\n"},
    {"ThreeFrameCompensation", {{kSlotCC1, 30, kRcl}, {kSlotCC1, 40, kRcl}}, SccFormat_DvdCaption, false, true, 0,
     "Scenarist_SCC V1.0\r\n\r\n00:00:00:27\t9420\r\n\r\n00:00:01:07\t9420\r\n\r\n"},
    {"ThreeFrameCompensationNotBeforeFrameThree", {{kSlotCC1, 2, kRcl}, {kSlotCC1, 3, kRcl}}, SccFormat_DvdCaption,
     false, true, 0, "Scenarist_SCC V1.0\r\n\r\n00:00:00:02\t9420\r\n\r\n00:00:00:00\t9420\r\n\r\n"},
    {"SameFrameInSlotOrder", {{kSlotCC3, 10, kRclCc3}, {kSlotCC1, 10, kRcl}}, SccFormat_DvdCaption, false, false, 0,
     "Scenarist_SCC V1.0\r\n\r\n00:00:00:10\t9420\r\n\r\n00:00:00:10\t1520\r\n\r\n"},
    {"OneFrameLaterInTheSamePass", {{kSlotCC1, 10, kRcl}, {kSlotCC3, 11, kRclCc3}, {kSlotCC2, 12, {0x1c, 0x20}}},
     SccFormat_DvdCaption, false, false, 0,
     "Scenarist_SCC V1.0\r\n\r\n00:00:00:10\t9420\r\n\r\n00:00:00:10\t1520\r\n\r\n00:00:00:12\t1c20\r\n\r\n"},
    // T2 is written (under the pass's time, one frame before its own), T1 and the trigger streams are
    // dropped; id 95 writes only the WebTV link stream.
    {"WrittenSlots",
     {{kSlotT1, 5, {0x14, 0x2a}}, {kSlotT2, 6, {0x1c, 0x2a}}, {kSlotWebTV, 7, {0x1c, 0x2b}}, {kSlotXds, 8, {0x01, 0x05}}},
     SccFormat_DvdCaption, false, false, 0, "Scenarist_SCC V1.0\r\n\r\n00:00:00:05\t1c2a\r\n\r\n"},
    {"T2LinksOnlyTheLinkStream", {{kSlotCC1, 5, kRcl}, {kSlotWebTV, 7, {0x1c, 0x2b}}}, SccFormat_T2Links, false, false, 0,
     "Scenarist_SCC V1.0\r\n\r\n00:00:00:07\t1cab\r\n\r\n"},
    {"T2LinksWithoutLinksHeaderOnly", {{kSlotCC1, 5, kRcl}}, SccFormat_T2Links, false, false, 0,
     "Scenarist_SCC V1.0\r\n\r\n"},
    {"GlaHeader", {{kSlotCC1, 0, kRcl}}, SccFormat_Gla, false, false, 0,
     "Morvane GLA Subtitles V1.0\r\n\r\n00:00:00:00\t9420\r\n\r\n"},
    // Drop-frame text: colons unless the semicolon option asks for one.
    {"DropFrameText", {{kSlotCC1, 1800, kRcl}}, SccFormat_DvdCaption, false, false, 1,
     "Scenarist_SCC V1.0\r\n\r\n00:01:00:02\t9420\r\n\r\n"},
};

// The entry name becomes the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rules, SccWriterRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

TEST(SccWriterFacade, DeviceStateIsRestoredAndTheStreamLeftEmpty) {
  CQuilloDoc doc;
  // Leaves the row written below as the document's sole row, which the count after the loop relies
  // on.
  doc.RemoveRows(1, doc.GetRowCount());
  CCaptionRowDocWriter rows(doc, nullptr, 1);
  CaptionRowOut row;
  row.m_nStartFrame = 90;
  row.m_strText = u"Hello";
  row.m_vecAttr.resize(5);
  ASSERT_TRUE(rows.WriteRow(row));

  CCaptionControl facade;
  ASSERT_EQ(facade.SelectDevice(5), 0);
  facade.SetScreenSize(40, 20);
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  facade.FillFormatContext(ctx);
  ExportOptions options;
  // Both formats run on the same document and facade, so state left behind by the first export
  // would show in the checks or in the second export.
  for (int id : {SccFormat_DvdCaption, SccFormat_Gla}) {
    CByteSink sink;
    EXPECT_EQ(CSccFile::Write(doc, options, sink, ctx, id), 0);
    EXPECT_NE(sink.Bytes().find("\t9420"), std::string::npos) << sink.Bytes();
    EXPECT_EQ(facade.GetDeviceIndex(), 5);
    EXPECT_EQ(facade.GetScreenColumns(), 40);
    EXPECT_EQ(facade.GetScreenRows(), 20);
    EXPECT_FALSE(facade.IsFileMode());
    EXPECT_FALSE(doc.GetCapStream().HasPackets());
  }
  // The caption rows are unchanged by the export.
  EXPECT_EQ(doc.GetRowCount(), 1);
}

}  // namespace
