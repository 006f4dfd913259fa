// The document's non-linear shrink through anchor points and the sort of captions by start time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"

namespace {

// A document in non-drop 30 fps whose rows start at the given texts ("" for a row without a start time) and
// hold their own number as text.
void Fill(CQuilloDoc& doc, const std::vector<std::string>& starts) {
  doc.DeleteContents();
  doc.SetTimeCodeMode(0);
  const int n = static_cast<int>(starts.size());
  if (doc.GetRowCount() > n) doc.RemoveRows(n + 1, doc.GetRowCount(), true, 0, nullptr);
  while (doc.GetRowCount() < n) doc.AppendEmptyRow();
  for (size_t i = 0; i < starts.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    doc.SetRowText(r, "{\\rtf1 row" + std::to_string(r) + "}");
    if (!starts[i].empty()) doc.SetStartTimeText(r, starts[i]);
  }
}

std::string Start(const CQuilloDoc& doc, int r) {
  CTimecode tc;
  return doc.GetStartTime(r, tc) ? tc.GetText() : "";
}

std::string Text(const CQuilloDoc& doc, int r) {
  std::u16string t;
  doc.GetRowPlainText(r, t);
  return std::string(t.begin(), t.end());
}

TEST(NonLinearShrink, MovesTimesInProportionBetweenAnchorsAndByTheShiftOutside) {
  CQuilloDoc doc;
  Fill(doc, {"00:00:05:00", "", "00:00:10:00", "00:00:15:00", "00:00:20:00", "00:00:40:00"});
  doc.SetModifiedFlag(false);
  // 10 s -> 9 s and 20 s -> 17 s: the 10 s between them become 8 s.
  ASSERT_TRUE(doc.NonLinearShrink("00:00:10:00=00:00:09:00, 00:00:20:00 = 00:00:17:00"));
  EXPECT_EQ(Start(doc, 1), "00:00:04:15");  // before the first anchor: scaled from zero, 5 s of 10 onto 9
  EXPECT_EQ(Start(doc, 2), "");             // a row without a start stays without
  EXPECT_EQ(Start(doc, 3), "00:00:09:00");
  EXPECT_EQ(Start(doc, 4), "00:00:13:00");  // half way: 9 + 4
  EXPECT_EQ(Start(doc, 5), "00:00:17:00");
  EXPECT_EQ(Start(doc, 6), "00:00:37:00");  // after the last: its shift of -3 s
  EXPECT_TRUE(doc.IsModified());

  // A frame between anchors rounds to the nearest frame; a time shifted before zero becomes zero.
  Fill(doc, {"00:00:00:10", "00:00:01:01"});
  ASSERT_TRUE(doc.NonLinearShrink("00:00:00:20=00:00:00:00,00:00:02:20=00:00:01:20"));
  EXPECT_EQ(Start(doc, 1), "00:00:00:00");
  EXPECT_EQ(Start(doc, 2), "00:00:00:09");  // 11 of 60 frames onto 50 from zero: 9.17 rounds to 9

  // One anchor: the times before it scale from zero and keep their order, those after it take its shift.
  Fill(doc, {"00:00:01:00", "00:00:03:00", "00:30:00:00", "00:59:58:00"});
  ASSERT_TRUE(doc.NonLinearShrink("00:30:00:00=00:29:00:00"));
  EXPECT_EQ(Start(doc, 1), "00:00:00:29");  // 30 frames x 29/30
  EXPECT_EQ(Start(doc, 2), "00:00:02:27");  // 90 frames x 29/30 = 87
  EXPECT_EQ(Start(doc, 3), "00:29:00:00");
  EXPECT_EQ(Start(doc, 4), "00:58:58:00");

  // An anchor at zero moves the times before it by its shift, as before.
  Fill(doc, {"00:00:00:00", "00:00:10:00"});
  ASSERT_TRUE(doc.NonLinearShrink("00:00:00:00=00:00:01:00,00:00:20:00=00:00:21:00"));
  EXPECT_EQ(Start(doc, 1), "00:00:01:00");
  EXPECT_EQ(Start(doc, 2), "00:00:11:00");
}

TEST(NonLinearShrink, BadAnchorsChangeNothing) {
  CQuilloDoc doc;
  Fill(doc, {"00:00:05:00", "00:00:10:00"});
  doc.SetModifiedFlag(false);
  const char* bad[] = {"", " ,\n,", "00:00:10:00", "00:00:10:00=", "=00:00:10:00", "00:00:10:00=junk",
                       "00:00:10:00=00:00:09:00\n00:00:08:00=00:00:12:00",   // old column falls
                       "00:00:10:00=00:00:09:00,00:00:20:00=00:00:09:00"};  // new column stands still
  for (const char* text : bad) {
    std::string why;
    EXPECT_FALSE(doc.NonLinearShrink(text, &why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
  EXPECT_EQ(Start(doc, 1), "00:00:05:00");
  EXPECT_EQ(Start(doc, 2), "00:00:10:00");
  EXPECT_FALSE(doc.IsModified());
}

TEST(SortByTimeCode, CaptionsMoveWithTheirUntimedRowsAndEqualStartsKeepTheirOrder) {
  CQuilloDoc doc;
  Fill(doc, {"", "00:00:30:00", "", "00:00:10:00", "00:00:20:00", "", "", "00:00:10:00"});
  ASSERT_TRUE(doc.SortByTimeCode());
  const char* order[] = {"row1", "row4", "row8", "row5", "row6", "row7", "row2", "row3"};
  ASSERT_EQ(doc.GetRowCount(), 8);
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(Text(doc, r), order[r - 1]) << r;
  EXPECT_EQ(Start(doc, 2), "00:00:10:00");
  EXPECT_EQ(Start(doc, 7), "00:00:30:00");
  EXPECT_FALSE(doc.SortByTimeCode());  // already in order
}

// The re-format pass offers each row with a line over 32 characters: Yes re-breaks it, No skips it, "Yes to
// all" takes it and every later one without asking, Cancel ends the pass.
TEST(ReformatCaptions, LongRowsOfferedAndRebrokenAt32Characters) {
  const std::string longText = "this caption line is far longer than thirty-two characters";
  struct Case {
    std::vector<int> answers;
    std::vector<int> asked;
    std::vector<bool> rebroken;  // rows 1 to 4
  } cases[] = {
      {{6, 7, 6}, {1, 3, 4}, {true, false, false, true}},
      {{3}, {1}, {true, false, true, true}},
      {{7, 2}, {1, 3}, {false, false, false, false}},
      {{}, {}, {true, false, true, true}},  // no question: every long row
  };
  for (const Case& c : cases) {
    CQuilloDoc doc;
    Fill(doc, {"", "", "", ""});
    doc.SetRowText(1, "{\\rtf1 " + longText + "}");
    doc.SetRowText(2, "{\\rtf1 short}");
    doc.SetRowText(3, "{\\rtf1 " + longText + "}");
    doc.SetRowText(4, "{\\rtf1 " + longText + "}");
    std::vector<int> asked;
    size_t next = 0;
    std::function<int(int)> ask;
    if (!c.answers.empty())
      ask = [&](int row) {
        asked.push_back(row);
        return next < c.answers.size() ? c.answers[next++] : 2;
      };
    const int done = doc.ReformatCaptions("", ask);
    EXPECT_EQ(asked, c.asked);
    int rebroken = 0;
    for (int r = 1; r <= 4; ++r) {
      std::vector<std::u16string> lines;
      doc.GetRowTextLines(r, lines);
      size_t longest = 0;
      for (const auto& l : lines) longest = std::max(longest, l.size());
      EXPECT_EQ(longest <= 32, c.rebroken[r - 1] || r == 2) << r;
      rebroken += c.rebroken[r - 1] ? 1 : 0;
      if (c.rebroken[r - 1]) {
        EXPECT_GE(lines.size(), 2u) << r;
      }
    }
    EXPECT_EQ(done, rebroken);
  }
}

}  // namespace
