// The batch job's time-code steps on a document: ripple by the first row's new start, stretch and shrink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CCommandLineJob.h"
#include "document/CQuilloDoc.h"

namespace {

// A program with the given start texts ("" for a row without a start time).
void Fill(CQuilloDoc& doc, const std::vector<std::string>& starts) {
  doc.RemoveRows(1, doc.GetRowCount());
  for (const std::string& s : starts) {
    doc.AddRow();
    if (!s.empty()) doc.SetStartTimeText(doc.GetRowCount(), s);
  }
}

std::vector<std::string> Starts(const CQuilloDoc& doc) {
  std::vector<std::string> out;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    CTimecode t;
    out.push_back(doc.GetStartTime(r, t) ? t.GetText() : "");
  }
  return out;
}

TEST(JobRipple, MovesEveryStartByTheFirstRowsChange) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(0);
  Fill(doc, {"00:00:10:00", "", "00:00:12:15"});
  EXPECT_EQ(CCommandLineJob::RippleTimeCodes(doc, "01:00:00:00"), 0);
  EXPECT_EQ(Starts(doc), (std::vector<std::string>{"01:00:00:00", "", "01:00:02:15"}));
  // Backwards.
  EXPECT_EQ(CCommandLineJob::RippleTimeCodes(doc, "00:00:00:00"), 0);
  EXPECT_EQ(Starts(doc), (std::vector<std::string>{"00:00:00:00", "", "00:00:02:15"}));
  // A later row earlier than the first is clamped at zero.
  Fill(doc, {"00:00:10:00", "00:00:01:00"});
  CCommandLineJob::RippleTimeCodes(doc, "00:00:05:00");
  EXPECT_EQ(Starts(doc), (std::vector<std::string>{"00:00:05:00", "00:00:00:00"}));
}

TEST(JobRipple, FirstRowWithoutStartCountsFromZero) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(2);
  Fill(doc, {"", "00:00:01:00"});
  CCommandLineJob::RippleTimeCodes(doc, "00:00:02:00");
  EXPECT_EQ(Starts(doc), (std::vector<std::string>{"", "00:00:03:00"}));
}

TEST(JobStretchShrink, ScalesTheSpanByOnePointZeroZeroOne) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(0);
  // One hour of span: 108000 frames becomes 108108 (stretch) or 107892 (shrink).
  Fill(doc, {"", "01:00:00:00", "01:30:00:00", "02:00:00:00"});
  EXPECT_TRUE(CCommandLineJob::StretchShrinkTimeCodes(doc, 1));
  EXPECT_EQ(Starts(doc), (std::vector<std::string>{"", "01:00:00:00", "01:30:01:24", "02:00:03:18"}));

  Fill(doc, {"01:00:00:00", "01:30:00:00", "02:00:00:00"});
  EXPECT_TRUE(CCommandLineJob::StretchShrinkTimeCodes(doc, 2));
  EXPECT_EQ(Starts(doc), (std::vector<std::string>{"01:00:00:00", "01:29:58:06", "01:59:56:12"}));
}

TEST(JobStretchShrink, NothingWithoutASpanOrChoice) {
  CQuilloDoc doc;
  Fill(doc, {"00:00:01:00", "00:00:01:00"});
  EXPECT_FALSE(CCommandLineJob::StretchShrinkTimeCodes(doc, 1));
  Fill(doc, {"00:00:01:00", "00:00:02:00"});
  EXPECT_FALSE(CCommandLineJob::StretchShrinkTimeCodes(doc, 3));
  EXPECT_EQ(Starts(doc), (std::vector<std::string>{"00:00:01:00", "00:00:02:00"}));
}

}  // namespace
