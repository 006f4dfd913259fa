// Time codes: label reading and writing in the four modes, arithmetic at the day's ends, clock-time forms.
#include "document/CTimecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <string>

namespace {

// Checks CTimecode, whose frame count is the reference and whose text follows from count and mode:
// 0 is 30 non-drop, 1 is drop frame, 2 is 25 and 3 is 24 frames per second. Most tests run tables
// of input and expected result through a fresh object. They go from reading and writing labels
// through arithmetic and rates to clock time, where the caller passes a rate that need not match
// the mode. Rebasing and archive fields come last and rest on the same rule that frames decide.
struct TextCase {
  int nMode;
  const char* pszText;
  // Frames since 00:00:00:00, counted in the mode of the row.
  int nFrames;
  const char* pszNormal;
};

// Texts as operators and files give them, with the frame count and the text they normalise to.
const TextCase kTextCases[] = {
    {0, "00:00:00:00", 0, "00:00:00:00"},
    {0, "01:00:00:00", 108000, "01:00:00:00"},
    {0, "1:2:3", 53, "00:00:01:23"},            // digits laid from the right
    {0, "", 0, "00:00:00:00"},                  // nothing to read
    {0, "12345678", 12 * 108000 + 34 * 1800 + 56 * 30 + 18, "12:34:56:18"},  // frames wrap
    {0, "01;02;03;04", 111694, "01:02:03:04"},  // other separators
    {0, "99:99:99:99", 3 * 108000 + 39 * 1800 + 39 * 30 + 9, "03:39:39:09"},  // each field wraps
    {1, "01:00:00;00", 107892, "01:00:00:00"},
    {1, "00:10:00:00", 17982, "00:10:00:00"},
    {1, "00:01:00:02", 1800, "00:01:00:02"},
    {1, "00:00:59:29", 1799, "00:00:59:29"},
    {1, "00:01:00:00", 1798, "00:00:59:28"},    // a dropped label counts with the formula, text follows
    {1, "23:59:59:29", 2589407, "23:59:59:29"},
    {2, "00:00:01:25", 25, "00:00:01:00"},      // frames wrap on their own
    {2, "00:00:01:24", 49, "00:00:01:24"},
    {3, "23:59:59:23", 2073599, "23:59:59:23"},
    {3, "00:00:00:24", 0, "00:00:00:00"},
};

// Reading is lenient: fields wrap instead of failing, so 99:99:99:99 in mode 0 gives 99 mod 24 = 3
// hours, 99 mod 60 = 39 minutes and seconds, and 99 mod 30 = 9 frames, with no carry between
// fields. In drop frame an hour is 108000 labels less two for each of 54 minutes, hence 107892.
// The dropped label 00:01:00:00 counts as 1800 - 2 = 1798 and is written back as 00:00:59:28.
TEST(CTimecodeText, ReadsAndNormalises) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(std::string(c.pszText) + " mode " + std::to_string(c.nMode));
    CTimecode tc(c.pszText, c.nMode);
    EXPECT_EQ(tc.GetFrames(), c.nFrames);
    EXPECT_EQ(tc.GetText(), c.pszNormal);
    // The text written always reads back to the same count.
    EXPECT_EQ(CTimecode(tc.GetText(), c.nMode).GetFrames(), c.nFrames);
  }
}

TEST(CTimecodeText, EveryDropFrameCountRoundTrips) {
  // Exhaustive over one day of drop frame: text of a count reads back to the count, and no label is skipped
  // twice or used twice.
  int nPrev = -1;
  // Each count is checked up to 40000, then one in seven to keep the run short. The dense part is
  // a little over 22 minutes, so it covers minutes that drop two labels and the marks at 17982 and
  // 35964, ten and twenty minutes, that drop none.
  for (int f = 0; f < CTimecode::FramesPerDay(TC_MODE_NTSC_DF); f += (f < 40000 ? 1 : 7)) {
    std::string t = CTimecode::FramesToText(f, TC_MODE_NTSC_DF);
    ASSERT_TRUE(CTimecode::IsValidText(t, TC_MODE_NTSC_DF)) << t;
    ASSERT_EQ(CTimecode(t, TC_MODE_NTSC_DF).GetFrames(), f) << t;
    ASSERT_GT(f, nPrev);
    nPrev = f;
  }
  EXPECT_EQ(CTimecode::FramesToText(17982, TC_MODE_NTSC_DF), "00:10:00:00");
  EXPECT_EQ(CTimecode::FramesToText(1799, TC_MODE_NTSC_DF), "00:00:59:29");
  // The frame after 00:00:59:29 takes the label :02, because :00 and :01 are skipped at this
  // minute.
  EXPECT_EQ(CTimecode::FramesToText(1800, TC_MODE_NTSC_DF), "00:01:00:02");
}

TEST(CTimecodeText, SetTextWithoutDigitsFails) {
  // Starts at 500 so that the zero below shows that a failed SetText clears the count instead of
  // keeping the old one.
  CTimecode tc(500, TC_MODE_PAL);
  EXPECT_FALSE(tc.SetText("abc"));
  EXPECT_EQ(tc.GetFrames(), 0);
  EXPECT_EQ(tc.GetText(), "00:00:00:00");
  EXPECT_TRUE(tc.SetText(u"00:00:02:00"));
  EXPECT_EQ(tc.GetFrames(), 50);
}

TEST(CTimecodeText, SetHmsfTakesModeLast) {
  CTimecode tc;
  // The mode argument replaces the mode of the object, which also decides how the fields are
  // counted.
  EXPECT_TRUE(tc.SetHMSF(1, 0, 0, 0, TC_MODE_NTSC_DF));
  EXPECT_EQ(tc.GetMode(), TC_MODE_NTSC_DF);
  EXPECT_EQ(tc.GetFrames(), 107892);
  // 30 mod 24 is 6, and the seconds stay at 1: the surplus frames are not carried over.
  tc.SetHMSF(0, 0, 1, 30, TC_MODE_FILM);  // frames wrap at 24
  EXPECT_EQ(tc.GetText(), "00:00:01:06");
}

// Validation is strict where SetText is lenient: two digits in each field, each within its range,
// and eleven characters in all. Which separator is used does not matter, but a digit in its place
// fails, as the row of eleven zeros shows.
TEST(CTimecodeText, IsValidText) {
  struct {
    int nMode;
    const char* pszText;
    bool bValid;
  } cases[] = {
      {0, "23:59:59:29", true},  {0, "24:00:00:00", false}, {0, "00:60:00:00", false},
      {0, "00:00:60:00", false}, {0, "00:00:00:30", false}, {2, "00:00:00:25", false},
      {2, "00:00:00:24", true},  {3, "00:00:00:24", false}, {1, "01:00:00;00", true},
      {0, "0:00:00:00", false},  {0, "00:00:00:000", false}, {0, "0a:00:00:00", false},
      {0, "00000000000", false}, {0, "", false},          {0, "01-02.03 04", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CTimecode::IsValidText(c.pszText, c.nMode), c.bValid) << c.pszText << " mode " << c.nMode;
  }
  // The member form takes the mode from the object: frame 24 is valid at 25 frames per second but
  // not at 24.
  EXPECT_TRUE(CTimecode(0, TC_MODE_PAL).IsValidText(u"00:00:00:24"));
}

// The two ends of the day differ on purpose: going past midnight wraps to the start, while going
// below zero stops at zero and does not reach back into the previous day.
TEST(CTimecodeArithmetic, WrapsAtDayAndClampsAtZero) {
  for (int nMode = 0; nMode < 4; ++nMode) {
    SCOPED_TRACE(nMode);
    int day = CTimecode::FramesPerDay(nMode);
    CTimecode last(day - 1, nMode);
    EXPECT_EQ((last + 1).GetFrames(), 0);
    // From day - 1, three whole days and five frames more make day + 4 after the full days are
    // taken off, hence frame 4.
    EXPECT_EQ((last + int64_t(day) * 3 + 5).GetFrames(), 4);
    CTimecode two(2, nMode);
    EXPECT_EQ((two - 5).GetFrames(), 0);
    EXPECT_EQ((two - last).GetFrames(), 0);
    EXPECT_EQ((last - two).GetFrames(), day - 3);
    CTimecode a = two;
    a.AddSignedFrames(-10);
    EXPECT_EQ(a.GetFrames(), 0);
    a.AddSignedFrames(-1);
    EXPECT_EQ(a.GetFrames(), 0);
    // Starting from 0, one day and seven frames wrap to 7. Taking 2 off leaves 5, and adding day -
    // 1 gives day + 4, which wraps to 4.
    a.AddSignedFrames(day + 7);
    EXPECT_EQ(a.GetFrames(), 7);
    a -= two;
    EXPECT_EQ(a.GetFrames(), 5);
    a += last;
    EXPECT_EQ(a.GetFrames(), 4);
    // The constructor follows the same rules as the operators: a full day becomes 0 and a negative
    // count becomes 0.
    EXPECT_EQ(CTimecode(int64_t(day), nMode).GetFrames(), 0);
    EXPECT_EQ(CTimecode(-3, nMode).GetFrames(), 0);
  }
}

// The text has to be renewed with each change of the count, here across the minute where drop
// frame jumps from label 59:29 to 00:02.
TEST(CTimecodeArithmetic, TextFollowsFrames) {
  CTimecode tc("00:00:59:29", TC_MODE_NTSC_DF);
  tc += 1;
  EXPECT_EQ(tc.GetText(), "00:01:00:02");
  tc -= 1;
  EXPECT_EQ(tc.GetText(), "00:00:59:29");
  tc.ClearFrames();
  EXPECT_EQ(tc.GetText(), "00:00:00:00");
}

// Modes are ignored in comparisons, so frame 10 at 25 and frame 10 at 24 are equal although they
// stand for different clock times.
TEST(CTimecodeArithmetic, ComparisonsUseFrames) {
  CTimecode a(10, TC_MODE_PAL), b(11, TC_MODE_NTSC_NDF), c(10, TC_MODE_FILM);
  EXPECT_TRUE(a < b && b > a && a <= c && a >= c && a == c && a != b);
  EXPECT_FALSE(a > c || a < c);
}

TEST(CTimecodeRates, ByMode) {
  const double rates[] = {30.0, 29.97, 25.0, 24.0};
  const int fps[] = {30, 30, 25, 24};
  // The drop frame day is 24 hours of 107892 frames, 2589408, which is 2592 fewer than the
  // non-drop day.
  const int days[] = {2592000, 2589408, 2160000, 2073600};
  for (int m = 0; m < 4; ++m) {
    EXPECT_DOUBLE_EQ(CTimecode(0, m).FrameRate(), rates[m]);
    EXPECT_EQ(CTimecode(0, m).FramesPerSecond(), fps[m]);
    EXPECT_EQ(CTimecode::FramesPerDay(m), days[m]);
  }
  EXPECT_EQ(CTimecode(0, 9).GetMode(), 0);  // unknown modes read as 30 non-drop
}

// The exact ratio for drop frame is 30000/1001, not the 29.97 that FrameRate returns. Whole
// seconds are cut, not rounded: 299 frames at 30 are 9.97 s and count as 9.
TEST(CTimecodeRates, ExactRealRateAndWholeSeconds) {
  const int64_t nums[] = {30, 30000, 25, 24}, dens[] = {1, 1001, 1, 1};
  for (int m = 0; m < 4; ++m) {
    int64_t num = 0, den = 0;
    CTimecode::RealRateOf(m, num, den);
    EXPECT_EQ(num, nums[m]) << m;
    EXPECT_EQ(den, dens[m]) << m;
  }
  EXPECT_EQ(CTimecode::WholeSecondsOf(300, TC_MODE_NTSC_DF), 10);  // 10.01 s
  EXPECT_EQ(CTimecode::WholeSecondsOf(29, TC_MODE_NTSC_DF), 0);
  EXPECT_EQ(CTimecode::WholeSecondsOf(30, TC_MODE_NTSC_DF), 1);    // 1.001 s
  EXPECT_EQ(CTimecode::WholeSecondsOf(299, TC_MODE_NTSC_NDF), 9);
  EXPECT_EQ(CTimecode::WholeSecondsOf(49, TC_MODE_PAL), 1);
  EXPECT_EQ(CTimecode::WholeSecondsOf(48, TC_MODE_FILM), 2);
  EXPECT_EQ(CTimecode::WholeSecondsOf(60, 9), 2);  // an unknown mode counts at 30
}

struct RealTimeCase {
  int nFrames;
  int nForm;
  // The rate is handed to FormatRealTime and is independent of the mode of the time code.
  double dRate;
  const char* pszText;
};

// The form decides the last field. 37 frames at 25 are 1.48 s, so the 12 frames past the second
// print as 480 ms, 48 hundredths, frame 12 or 120 ticks, at 250 ticks to the second. Fractions are
// cut, so 3 frames at 24 give 31.25 ticks and print as 031.
const RealTimeCase kRealTimeCases[] = {
    {37, RT_FORM_MILLISECONDS, 25.0, "00:00:01.480"},  // no unit lost to truncation
    {37, RT_FORM_HUNDREDTHS, 25.0, "00:00:01.48"},
    {37, RT_FORM_FRAMES, 25.0, "00:00:01:12"},
    {37, RT_FORM_TICKS, 25.0, "00:00:01:120"},
    {1, RT_FORM_MILLISECONDS, 30.0, "00:00:00.033"},
    {29, RT_FORM_FRAMES, 30.0, "00:00:00:29"},
    {107892, RT_FORM_MILLISECONDS, 29.97, "01:00:00.000"},
    {86314, RT_FORM_MILLISECONDS, 23.976, "01:00:00.016"},  // the rate as given, not 24000/1001
    {3, RT_FORM_MILLISECONDS, 59.94, "00:00:00.100"},  // double-rate frames: doubled first
    {30, RT_FORM_MILLISECONDS, 60.0, "00:00:01.000"},
    {2073599, RT_FORM_FRAMES, 24.0, "23:59:59:23"},
    {3, RT_FORM_TICKS, 24.0, "00:00:00:031"},
    {899999, RT_FORM_FRAMES, 25.0, "09:59:59:24"},  // the last frame before ten hours
    {900000, RT_FORM_HUNDREDTHS, 25.0, "10:00:00.00"},
    {0, RT_FORM_FRAMES, 30.0, "00:00:00:00"},
};

TEST(CTimecodeRealTime, FormatIsExact) {
  for (const RealTimeCase& c : kRealTimeCases) {
    SCOPED_TRACE(c.pszText);
    // The mode is the same for all rows, so only the rate argument can account for the differing
    // results.
    CTimecode tc(c.nFrames, TC_MODE_NTSC_NDF);
    EXPECT_EQ(tc.FormatRealTime(c.nForm, c.dRate), c.pszText);
  }
}

// Parsing rounds to the nearest frame: 20 ms at 25 is 0.5 and gives 1, 19 ms is 0.475 and gives 0.
// A field out of range sets its flag and is held at its limit instead of wrapping, so 25:61:62
// becomes 23:59:59 with three flags combined, and frame 30 at 25 becomes 24, 2 * 25 + 24 = 74 in
// all. Tick 125 of 250 is half a second, 12 frames at 24.
TEST(CTimecodeRealTime, ParseReadsFixedPlacesAndRounds) {
  struct {
    int nForm;
    const char* pszText;
    double dRate;
    int nFrames;
    int nFlags;
  } cases[] = {
      {RT_FORM_MILLISECONDS, "00:00:01.480", 25.0, 37, 0},
      {RT_FORM_MILLISECONDS, "00:00:01,480", 25.0, 37, 0},  // separators not examined
      {RT_FORM_MILLISECONDS, "00:00:00.020", 25.0, 1, 0},   // 0.5 rounds up
      {RT_FORM_MILLISECONDS, "00:00:00.019", 25.0, 0, 0},
      {RT_FORM_MILLISECONDS, "01:00:00.000", 29.97, 107892, 0},
      {RT_FORM_MILLISECONDS, "00:00:00.5", 30.0, 15, 0},    // a short fraction is a decimal fraction
      {RT_FORM_MILLISECONDS, "00:00:01.000", 59.94, 30, 0}, // 60 double-rate frames, halved
      {RT_FORM_HUNDREDTHS, "00:00:02.50", 24.0, 60, 0},
      {RT_FORM_FRAMES, "00:00:02:10", 25.0, 60, 0},
      {RT_FORM_FRAMES, "00:00:02:30", 25.0, 74, RT_ERR_FRACTION},
      {RT_FORM_TICKS, "00:00:01:125", 24.0, 36, 0},
      {RT_FORM_TICKS, "00:00:01:300", 25.0, 50, RT_ERR_FRACTION},
      {RT_FORM_MILLISECONDS, "25:61:62.000", 25.0, (23 * 3600 + 59 * 60 + 59) * 25,
       RT_ERR_HOURS | RT_ERR_MINUTES | RT_ERR_SECONDS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszText);
    CTimecode tc(0, TC_MODE_PAL);
    EXPECT_EQ(tc.ParseRealTime(c.nForm, c.pszText, c.dRate), c.nFlags);
    EXPECT_EQ(tc.GetFrames(), c.nFrames);
  }
}

TEST(CTimecodeRealTime, MillisecondsBothWays) {
  CTimecode tc(37, TC_MODE_PAL);
  EXPECT_DOUBLE_EQ(tc.ToMilliseconds(25.0), 1480.0);
  EXPECT_DOUBLE_EQ(CTimecode(107892, TC_MODE_NTSC_DF).ToMilliseconds(29.97), 3600000.0);
  EXPECT_DOUBLE_EQ(CTimecode(3, TC_MODE_NTSC_NDF).ToMilliseconds(59.94), 100.1001001001001);
  // Every whole frame at 25, 30, 29.97 and 24 survives milliseconds rounded to whole units and back.
  for (double rate : {25.0, 30.0, 29.97, 24.0, 23.976}) {
    for (int f = 0; f < 5000; ++f) {
      CTimecode a(f, TC_MODE_NTSC_NDF), b(0, TC_MODE_NTSC_NDF);
      // Adding 0.5 before the cast rounds to whole milliseconds. That moves a time by at most half
      // a millisecond, far less than half a frame at these rates, so FromMilliseconds can still
      // find the same frame.
      b.FromMilliseconds(static_cast<double>(static_cast<int64_t>(a.ToMilliseconds(rate) + 0.5)), rate);
      ASSERT_EQ(b.GetFrames(), f) << rate;
    }
  }
  // The object still holds 37, so a result of 0 shows that a negative time is set to zero and not
  // ignored.
  tc.FromMilliseconds(-5, 25.0);
  EXPECT_EQ(tc.GetFrames(), 0);
  // One second at 50 is 50 frames, which are halved to 25, as time codes here do not count
  // double-rate frames.
  tc.FromMilliseconds(1000, 50.0);  // halved above 31
  EXPECT_EQ(tc.GetFrames(), 25);
}

TEST(CTimecodeRealTime, OutlandishValuesFromFilesStayWithinADay) {
  const double inf = std::numeric_limits<double>::infinity();
  // A count of -1 means that no particular frame is expected, only one within the day. In the
  // first row 1e13 ms at 30 are 3e11 frames, and 1920000 remain after the whole days are taken
  // off.
  const struct {
    double dMilliseconds;
    double dRate;
    int nFrames;
  } cases[] = {
      {1.0e13, 30.0, 1920000},     // 3e11 frames, modulo a day of 2592000
      {1.0e13 + 0.5, 30.0, 1920000},
      {1.0e300, 30.0, -1},         // any frame of the day, but a defined one
      {inf, 30.0, 0},
      {-inf, 30.0, 0},
      {std::nan(""), 30.0, 0},
      {1000.0, 1.0e300, -1},       // a rate no video has: no overflow on the way
      {1000.0, inf, -1},
      {1000.0, -25.0, 30},         // a rate that is not positive is taken as 30
  };
  for (const auto& c : cases) {
    // Begins at 5, so an infinite or undefined time that left the object untouched would not pass
    // for the expected 0.
    CTimecode tc(5, TC_MODE_NTSC_NDF);
    tc.FromMilliseconds(c.dMilliseconds, c.dRate);
    if (c.nFrames >= 0) {
      EXPECT_EQ(tc.GetFrames(), c.nFrames) << c.dMilliseconds << " at " << c.dRate;
    }
    EXPECT_GE(tc.GetFrames(), 0);
    EXPECT_LT(tc.GetFrames(), CTimecode::FramesPerDay(TC_MODE_NTSC_NDF));
  }
}

TEST(CTimecodeRealTime, Split) {
  int h, m, s;
  double frac;
  // One hour, 61 seconds and 5 frames: the 61 seconds split into one minute and one second, and 5
  // of 25 frames are the fraction 0.2.
  CTimecode(3600 * 25 + 61 * 25 + 5, TC_MODE_PAL).SplitRealTime(h, m, s, frac, 25.0);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(s, 1);
  EXPECT_DOUBLE_EQ(frac, 0.2);
}

TEST(CTimecodeRebase, KeepsOrScalesTheDistance) {
  CTimecode tc(250, TC_MODE_PAL);
  // Without scaling the 250 frames from the anchor are kept, so ten seconds at 25 become about
  // 10.42 seconds at 24.
  tc.Rebase("00:00:00:00", TC_MODE_PAL, TC_MODE_FILM, false);
  EXPECT_EQ(tc.GetMode(), TC_MODE_FILM);
  EXPECT_EQ(tc.GetFrames(), 250);
  CTimecode t2("01:00:10:00", TC_MODE_PAL);
  t2.Rebase("01:00:00:00", TC_MODE_PAL, TC_MODE_FILM, true);  // ten seconds of 25 fps are 240 frames of 24
  EXPECT_EQ(t2.GetText(), "01:00:10:00");
  CTimecode t3("00:59:00:00", TC_MODE_PAL);
  t3.Rebase("01:00:00:00", TC_MODE_PAL, TC_MODE_NTSC_NDF, false);  // before the anchor: the anchor
  EXPECT_EQ(t3.GetText(), "01:00:00:00");
}

TEST(CTimecodeArchive, FieldsInOrderAndFramesDecide) {
  CTimecode tc(1800, TC_MODE_NTSC_DF);
  CTimecode::ArchiveFields f = tc.GetArchiveFields();
  EXPECT_EQ(f.nMode, 1);
  EXPECT_EQ(f.nFrames, 1800);
  EXPECT_EQ(f.strText, "00:01:00:02");
  EXPECT_EQ(f.bTextValid, 1);
  CTimecode back;
  // The text is spoiled while bTextValid stays 1, so the right label afterwards can only have been
  // rebuilt from frames and mode.
  f.strText = "garbage";
  back.SetArchiveFields(f);
  EXPECT_EQ(back.GetText(), "00:01:00:02");
  f.nFrames = 999999999;  // beyond a day: wraps
  f.nMode = 42;           // unknown: 30 non-drop
  back.SetArchiveFields(f);
  EXPECT_EQ(back.GetMode(), 0);
  // The wrap uses the day of the replaced mode, 2592000 frames, not the 2589408 of drop frame;
  // 2079999 remain.
  EXPECT_EQ(back.GetFrames(), 999999999 % 2592000);
}

}  // namespace
