// The library's front end: default records, the closed-record rules, the stored record text, and the PC
// system timer's labelling of elapsed milliseconds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devices/tcvtr/TimecodeDeviceLib.h"
#include "platform/Clock.h"

namespace {

// Checks the parts of the library that need no hardware: filling a record with a type's defaults,
// refusing bad or closed records, turning a record into text and back, and computing time code
// from a clock. Tests start from TcGetDeviceInfo and then change single fields to reach an edge.
// The timer cases replace the record's clock before opening it, so elapsed time is exact and no
// test has to wait.
TEST(TcDeviceLib, DefaultRecordsAndTheirEdges) {
  TcDeviceInfo d;
  // There are 16 types, 0 to 15, so 16 is the first bad one. The record's status is set even
  // though the call fails.
  EXPECT_FALSE(TcGetDeviceInfo(16, &d));
  EXPECT_EQ(d.status, kTcBadType);
  EXPECT_FALSE(TcGetDeviceInfo(3, nullptr));
  ASSERT_TRUE(TcGetDeviceInfo(9, &d));
  EXPECT_EQ(d.addressKind, 1);
  EXPECT_EQ(d.port, 3u);
  EXPECT_EQ(d.baudRate, 38400u);
  EXPECT_EQ(d.parity, 1);
  EXPECT_EQ(d.dataBits, 8);
  EXPECT_EQ(d.options, 9u);
  EXPECT_EQ(d.currentMode, 1);
  ASSERT_TRUE(TcGetDeviceInfo(12, &d));
  EXPECT_EQ(d.port, 0x1000u);
  EXPECT_EQ(d.addressKind, 4);
  EXPECT_STREQ(TcGetDeviceShortName(6), "AEC Ext. Box");
  EXPECT_EQ(TcGetDeviceName(16), nullptr);
  EXPECT_EQ(TcGetDeviceCount(), 16);
  EXPECT_FALSE(TcNeedsSerialPort(13));
  EXPECT_FALSE(TcNeedsSerialPort(12));
  EXPECT_TRUE(TcNeedsSerialPort(6));
  // An unknown type counts as serial, so this answer does not show that a type exists.
  EXPECT_TRUE(TcNeedsSerialPort(99));
}

TEST(TcDeviceLib, ClosedRecords) {
  TcDeviceInfo d;
  TcGetDeviceInfo(0, &d);
  // The values set here are leftovers that a read of a closed record must clear: the mode falls
  // back to the configured 2, and the capture count and state go to 0.
  d.configuredMode = 2;
  d.currentMode = 0;
  d.captureCount = 7;
  d.state = 0x02;
  // Filled with other characters to prove that a failed read still writes the zero time.
  char text[kTcTextSize] = "xxxxxxxxxxx";
  EXPECT_FALSE(TcReadTimecode(&d, text));
  EXPECT_EQ(d.status, kTcNotOpen);
  EXPECT_STREQ(text, "00:00:00:00");
  EXPECT_EQ(d.currentMode, 2);
  EXPECT_EQ(d.captureCount, 0);
  EXPECT_EQ(d.state, 0u);
  EXPECT_FALSE(TcClose(&d));
  EXPECT_EQ(d.status, kTcNotOpen);
  d.type = 20;
  EXPECT_FALSE(TcOpen(&d));
  EXPECT_EQ(d.status, kTcBadType);
  EXPECT_FALSE(TcCheckInfo(nullptr));
}

TEST(TcDeviceLib, OpenGivesThirtyFramesWhenNoneIsSet) {
  TcDeviceInfo d;
  TcGetDeviceInfo(0, &d);
  d.framesPerSecond = 0;
  ASSERT_TRUE(TcOpen(&d));
  EXPECT_EQ(d.framesPerSecond, 30);
  // 1000 / 30 in whole milliseconds.
  EXPECT_EQ(d.msPerFrame, 33u);
  EXPECT_TRUE(TcClose(&d));
  EXPECT_EQ(d.state, 0u);
}

TEST(TcDeviceLib, RecordText) {
  TcDeviceInfo d;
  TcGetDeviceInfo(9, &d);
  // The port and the baud rate are hexadecimal while the frame rate is decimal: "9600" means
  // 0x9600, which is 38400 baud.
  ASSERT_TRUE(TcParseRecordText("1,0001,9600,1,8,1,30,9", &d));
  EXPECT_EQ(d.port, 1u);
  EXPECT_EQ(d.baudRate, 38400u);
  EXPECT_EQ(d.parity, 1);
  EXPECT_EQ(d.dataBits, 8);
  EXPECT_EQ(d.stopBits, 1);
  EXPECT_EQ(d.framesPerSecond, 30);
  EXPECT_EQ(d.options, 9u);
  EXPECT_EQ(TcFormatRecordText(d), "1,0001,9600,1,8,1,30,9");
  EXPECT_EQ(TcFormatRecordText(d, true), "1,0001,9600,1,8,1,30,9");
  // 0x2580 is 9600 in decimal, so a rate of 9600 baud is written as "2580".
  d.baudRate = 0x2580;
  EXPECT_EQ(TcFormatRecordText(d), "1,0001,2580,1,8,1,30,9");

  // Malformed texts leave the record as it was.
  const char* bad[] = {"", "1,0001,9600", "1,0001,9600,1,8,1,30,9,5", "x,0001,9600,1,8,1,30,9",
                       "1,0001,9600,1,8,1,300,9", "1,00G1,9600,1,8,1,30,9", "1,,9600,1,8,1,30,9",
                       "9,0001,9600,1,8,1,30,9", "1,0001,9600,1,8,1,30,99999999999", "-1,0001,9600,1,8,1,30,9"};
  // The texts break one rule each, such as the number of fields, digits, range, an empty field or
  // a sign. Type 11 starts with port 3, 9600 baud and 7 data bits, all different from what the
  // texts carry, so a record changed before the error was found would show.
  for (const char* text : bad) {
    TcDeviceInfo e;
    TcGetDeviceInfo(11, &e);
    EXPECT_FALSE(TcParseRecordText(text, &e)) << text;
    EXPECT_EQ(e.port, 3u) << text;
    EXPECT_EQ(e.baudRate, 9600u) << text;
    EXPECT_EQ(e.dataBits, 7) << text;
  }
}

struct TimerCase {
  uint16_t mode;
  uint32_t ms;
  const char* text;
};

TEST(TcSystemTimer, LabelsElapsedMilliseconds) {
  // In mode 1 an hour has 107892 frames, so 60060 ms make 1799.998 frames and still carry label
  // 59:29, while one millisecond more reaches frame 1800, labelled 00:01:00:02. In mode 2 a frame
  // lasts 40 ms, so 1040 ms are one second and one frame. Hours run on past 23.
  const TimerCase cases[] = {
      {0, 3600000, "01:00:00:00"}, {1, 60060, "00:00:59:29"}, {1, 60061, "00:01:00:02"},
      {1, 3600000, "01:00:00:00"}, {2, 3600000, "01:00:00:00"}, {3, 3600000, "01:00:00:00"},
      {0, 24u * 3600000u + 1000, "24:00:01:00"}, {1, 600000, "00:10:00:00"}, {2, 1040, "00:00:01:01"},
  };
  for (const TimerCase& c : cases) {
    TcDeviceInfo d;
    TcGetDeviceInfo(0, &d);
    // The clock starts at 1000, not 0, so the expected texts hold only if time is counted from
    // TcOpen. It must therefore be set before opening and advanced after.
    CFixedClock clock(1000);
    d.pClock = &clock;
    d.configuredMode = c.mode;
    ASSERT_TRUE(TcOpen(&d));
    clock.Advance(c.ms);
    char text[kTcTextSize];
    ASSERT_TRUE(TcReadTimecode(&d, text));
    EXPECT_STREQ(text, c.text) << c.mode << " " << c.ms;
  }
}

TEST(TcSystemTimer, DropFrameLabelsSkipTwoFramesButEveryTenthMinute) {
  // Each label of a day in drop frame is a valid drop-frame label and counts up by one.
  unsigned ph = 0, pm = 0, ps = 0, pf = 0;
  // An hour has 108000 - 2 * 54 = 107892 labels, because two are skipped in 54 of its 60 minutes.
  // The loop covers two hours.
  for (uint32_t n = 0; n < 107892u * 2; ++n) {
    unsigned h, m, s, f;
    DropFrameSplit(n, &h, &m, &s, &f);
    ASSERT_LT(f, 30u);
    ASSERT_LT(s, 60u);
    ASSERT_LT(m, 60u);
    if (s == 0 && m % 10 != 0) {
      ASSERT_GE(f, 2u) << n;
    }
    if (n > 0) {
      // Both labels are turned into counts at a plain 30 frames a second, where skipped labels
      // leave a gap. From 00:00:59:29 to 00:01:00:02 the count goes from 1799 to 1802, a step of
      // 3; elsewhere it is 1.
      const unsigned prev = ((ph * 60 + pm) * 60 + ps) * 30 + pf;
      unsigned next = ((h * 60 + m) * 60 + s) * 30 + f;
      const bool dropped = s == 0 && f == 2 && m % 10 != 0;
      ASSERT_EQ(next, prev + (dropped ? 3u : 1u)) << n;
    }
    ph = h, pm = m, ps = s, pf = f;
  }
}

}  // namespace
