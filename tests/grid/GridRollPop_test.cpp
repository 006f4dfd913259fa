// Reformatting between roll-up and pop-on and erasing blank rows, on small programs: what the rows become,
// their times and places, the remembered choices, the Escape question, and one undo step back.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "document/CTimecode.h"
#include "GridTestUtil.h"

namespace {

// The rich text of a plain text whose lines end at "\n".
std::string Rtf(const std::string& text) {
  // Each line end becomes a \par, whose following blank only ends the control word and adds
  // nothing to the text. Braces and backslashes are not escaped, so the texts passed in must not
  // contain them.
  std::string out = "{\\rtf1\\ansi\\pard ";
  for (char c : text) out += c == '\n' ? std::string("\\par ") : std::string(1, c);
  return out + "}";
}

// Plays the user: it answers the dialogs with values set beforehand and keeps the values that the
// grid offered.
struct RollPopHost : RecordingHost {
  int nDepthShown = 0, nLinesShown = 0;
  int nDepth = 2, nLines = 2;
  bool bOk = true;
  std::deque<ReportAnswer> answers;  // Yes/No questions, in order (Yes when none is left)
  int nEscapeAt = 0, nEscapePolls = 0;
  bool EditRollUp(int& depth, bool& force, int& frames) override {
    // The argument carries the offered value in and the chosen one out, so it has to be saved
    // before it is overwritten. The other two arguments stay as the caller set them.
    nDepthShown = depth;
    depth = nDepth;
    return bOk;
  }
  bool EditPopOnLines(int& lines) override {
    nLinesShown = lines;
    lines = nLines;
    return bOk;
  }
  ReportAnswer ShowMessage(const std::string& t, ReportButtons b, ReportIcon i) override {
    RecordingHost::ShowMessage(t, b, i);
    // Only Yes/No questions use up an answer. Other messages get Ok, so they cannot shift the
    // prepared order.
    if (b != ReportButtons::YesNo) return ReportAnswer::Ok;
    if (answers.empty()) return ReportAnswer::Yes;
    const ReportAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // True on one poll only, the one whose number is nEscapeAt. Counting starts at 1, so the default
  // 0 means that Escape is never pressed.
  bool EscapePressed() override { return ++nEscapePolls == nEscapeAt; }
};

// A program of exactly the given rows: start time ("" none), text, display mode.
struct Row {
  const char* start;
  const char* text;
  uint16_t mode;
};

struct RollPopFixture : GridFixture {
  RollPopHost rp;
  explicit RollPopFixture(std::initializer_list<Row> rows) : GridFixture(0) {
    grid.SetHost(&rp);
    int r = 0;
    for (const Row& x : rows) {
      ++r;
      // Rows are added only where the document has none yet, and what is left over behind the last
      // given row is removed below. The program then has exactly the listed rows, whatever it
      // started with.
      if (r > doc.GetRowCount()) doc.InsertRows(r, 1);
      if (*x.start) doc.SetStartTimeText(r, x.start);
      doc.SetRowText(r, Rtf(x.text));
      doc.SetDisplayMode(r, x.mode);
    }
    if (doc.GetRowCount() > r) doc.RemoveRows(r + 1, doc.GetRowCount());
    grid.Param().ClearAll();
  }
  std::string Start(int row) const {
    CTimecode tc;
    return doc.GetStartTime(row, tc) ? tc.GetText() : "";
  }
  int Mode(int row) const {
    // A value that no test expects, so a mode that could not be read makes the comparison fail.
    uint16_t m = 99;
    doc.GetDisplayMode(row, m);
    return m;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> v;
    for (int r = 1; r <= doc.GetRowCount(); ++r) {
      std::string t = Plain(r);
      // Lines are separated by a carriage return in the plain text. Changing it lets the expected
      // texts use the same "\n" as the texts given to Rtf.
      std::replace(t.begin(), t.end(), '\r', '\n');
      v.push_back(t);
    }
    return v;
  }
};

using Texts = std::vector<std::string>;


TEST(GridRollPop, PopOnOfTwoDeviceLinesBecomesTwoRollUpRowsTimedByTheirWords) {
  RollPopFixture f({{"00:00:10:00", "One two three\nfour", 0}, {"00:00:14:00", "Next", 0}, {"00:00:20:00", "Rolling", 3}});
  f.doc.SetHorzPos(1, 0.25f);
  f.doc.SetVertPos(1, 0.5f);
  f.doc.SetJustify(1, 1);
  // The remembered depth differs from the 3 that the dialog will return, so the checks can tell
  // the offered value from the chosen one.
  f.cfg.m_ConvertToRollUpRows = 2;
  f.rp.nDepth = 3;
  f.grid.SelectRows(1, 3);
  ASSERT_TRUE(f.grid.ReformatToRollUp());
  EXPECT_EQ(f.rp.nDepthShown, 2);
  EXPECT_EQ(f.cfg.m_ConvertToRollUpRows, 3);
  EXPECT_EQ(f.Texts(), (Texts{"One two three", "four", "Next", "Rolling"}));
  // Four seconds over four words: three for the first line, one for the second.
  EXPECT_EQ(f.Start(1), "00:00:10:00");
  EXPECT_EQ(f.Start(2), "00:00:13:00");
  EXPECT_EQ(f.Start(3), "00:00:14:00");
  // The chosen depth is itself the display mode of the new rows: depth 3 gives mode 3.
  for (int r : {1, 2, 3}) EXPECT_EQ(f.Mode(r), 3) << r;
  float h = 0, v = 0;
  int16_t j = 0;
  // Row 2 did not exist before. It has to take its place and justification from the caption it was
  // split from.
  f.doc.GetHorzPos(2, h);
  f.doc.GetVertPos(2, v);
  f.doc.GetJustify(2, j);
  EXPECT_EQ(h, 0.25f);
  EXPECT_EQ(v, 0.5f);
  EXPECT_EQ(j, 1);
  // The roll-up row in the range is left as it was; the whole change is one undo step.
  EXPECT_EQ(f.Start(4), "00:00:20:00");
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.Texts(), (Texts{"One two three\nfour", "Next", "Rolling"}));
  EXPECT_EQ(f.Mode(1), 0);
  EXPECT_EQ(f.Start(2), "00:00:14:00");

  // Cancel changes nothing and remembers nothing.
  f.rp.bOk = false;
  f.rp.nDepth = 4;
  EXPECT_FALSE(f.grid.ReformatToRollUp());
  // Still the 3 of the first run, although the dialog now holds 4. The undo in between did not
  // take the remembered choice back either.
  EXPECT_EQ(f.cfg.m_ConvertToRollUpRows, 3);
  EXPECT_EQ(f.Mode(1), 0);
}

TEST(GridRollPop, RollUpRowsGatherIntoPopOnCaptions) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    // The most lines a caption may get, not a fixed number. With 3 allowed, "one." closes at once,
    // "two" and "three!" make the next caption, and "four" is left alone because the rows end.
    int lines;
    Texts want;
  } cases[] = {
      {"two lines each",
       {{"00:00:01:00", "one", 2}, {"00:00:02:00", "two", 2}, {"00:00:03:00", "three", 2}, {"00:00:04:00", "four", 2}},
       2,
       {"one\ntwo", "three\nfour"}},
      {"a full stop closes early",
       {{"00:00:01:00", "one.", 2}, {"00:00:02:00", "two", 2}, {"00:00:03:00", "three!", 2}, {"00:00:04:00", "four", 2}},
       3,
       {"one.", "two\nthree!", "four"}},
      {"an empty row is never merged",
       {{"00:00:01:00", "one", 3}, {"00:00:02:00", "", 3}, {"00:00:03:00", "three", 3}, {"00:00:04:00", "four", 3}},
       4,
       {"one", "", "three\nfour"}},
      {"pop-on rows stop the gathering",
       {{"00:00:01:00", "one", 2}, {"00:00:02:00", "two", 0}, {"00:00:03:00", "three", 2}},
       2,
       {"one", "two", "three"}},
  };
  for (const Case& c : cases) {
    // An empty list leaves no rows, so the loop below builds the program from the case's own rows.
    RollPopFixture f({});
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      if (r > f.doc.GetRowCount()) f.doc.InsertRows(r, 1);
      f.doc.SetStartTimeText(r, c.rows[i].start);
      f.doc.SetRowText(r, Rtf(c.rows[i].text));
      f.doc.SetDisplayMode(r, c.rows[i].mode);
    }
    if (f.doc.GetRowCount() > static_cast<int>(c.rows.size()))
      f.doc.RemoveRows(static_cast<int>(c.rows.size()) + 1, f.doc.GetRowCount());
    f.grid.Param().ClearAll();
    f.rp.nLines = c.lines;
    f.grid.SelectRows(1, f.doc.GetRowCount());
    ASSERT_TRUE(f.grid.ReformatToPopOn()) << c.name;
    EXPECT_EQ(f.Texts(), c.want) << c.name;
    // Rows that were not merged become pop-on as well, including the empty one.
    for (int r = 1; r <= f.doc.GetRowCount(); ++r) EXPECT_EQ(f.Mode(r), 0) << c.name << " row " << r;
    EXPECT_EQ(f.cfg.m_ConvertToPopOnRows, c.lines);
    // The gathered rows come back with one undo.
    ASSERT_TRUE(f.grid.Undo()) << c.name;
    EXPECT_EQ(f.doc.GetRowCount(), static_cast<int>(c.rows.size())) << c.name;
    EXPECT_EQ(f.Plain(1), c.rows[0].text) << c.name;
  }
}

TEST(GridRollPop, LinesPerCaptionBroughtIntoRangeAndEscapeStops) {
  RollPopFixture f({{"00:00:01:00", "one", 2}, {"00:00:02:00", "two", 2}, {"00:00:03:00", "three", 2},
                    {"00:00:04:00", "four", 2}});
  // Above the accepted range: the dialog has to be offered 4 instead.
  f.cfg.m_ConvertToPopOnRows = 9;
  f.rp.nLines = 2;
  // Escape at the second row, Yes to the question: the first caption is made, the rest stays roll-up.
  f.rp.nEscapeAt = 3;
  f.rp.answers = {ReportAnswer::Yes};
  f.grid.SelectRows(1, 4);
  // Stopping early still counts as done, since the caption already made is kept.
  ASSERT_TRUE(f.grid.ReformatToPopOn());
  EXPECT_EQ(f.rp.nLinesShown, 4);
  EXPECT_EQ(f.Texts(), (Texts{"one\ntwo", "three", "four"}));
  // This is "three", once row 3. It moved up when the first two rows were merged and kept its
  // roll-up mode.
  EXPECT_EQ(f.Mode(2), 2);
  // Reading the last box of an empty list would be undefined, so the test must stop here if no
  // question was asked.
  ASSERT_FALSE(f.rp.boxes.empty());
  EXPECT_EQ(f.rp.boxes.back(), "Are you sure you want to abort the operation?");
}

TEST(GridRollPop, EraseBlankRowsKeepsTimedOrWrittenRows) {
  // Only the first and fourth rows lack both a time and a text; either one alone is enough to keep
  // a row.
  RollPopFixture f({{"", "", 0}, {"00:00:01:00", "", 0}, {"", "text only", 0}, {"", "", 0}, {"00:00:05:00", "both", 0}});
  // One No for the first call. The second call finds the list empty and so gets Yes.
  f.rp.answers = {ReportAnswer::No};
  EXPECT_FALSE(f.grid.EraseBlankRows());
  EXPECT_EQ(f.doc.GetRowCount(), 5);
  ASSERT_TRUE(f.grid.EraseBlankRows());
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // message begins.
  EXPECT_EQ(f.rp.boxes.back().rfind("This operation will remove any rows", 0), 0u);
  EXPECT_EQ(f.Texts(), (Texts{"", "text only", "both"}));
  EXPECT_EQ(f.Start(1), "00:00:01:00");
  ASSERT_TRUE(f.grid.Undo());
  EXPECT_EQ(f.doc.GetRowCount(), 5);

  // With every row blank one row still has to remain, so the program does not end up empty. The
  // display mode of the second row does not save it.
  RollPopFixture blank({{"", "", 0}, {"", "", 2}});
  ASSERT_TRUE(blank.grid.EraseBlankRows());
  EXPECT_EQ(blank.doc.GetRowCount(), 1);
  EXPECT_EQ(blank.Plain(1), "");
}

}  // namespace
