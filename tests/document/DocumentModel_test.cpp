// The document model: new documents, row insertion, derived stop times and captions, roll-up lines,
// position conversions and texts, and the trigger pools behind the row accessors.
#include "document/CQuilloDoc.h"
#include "document/RichTextHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A program that mixes pop-on and roll-up rows, equal start times, a row without a start time and a run
// of 16 equal rows (one more than a caption holds).
class StopTimeFixture : public ::testing::Test {
protected:
  // Builds the program afresh for each test, so the row numbers noted beside the list are the ones
  // the tests ask for.
  void SetUp() override {
    // The mode comes before the times because the time texts are read in it. Mode 0 counts 30
    // frames to a second.
    ASSERT_TRUE(m_doc.SetTimeCodeMode(0));
    CGridData& g = *m_doc.GetProgram();
    // Removes the ten empty rows of a new document; otherwise the first row added would be row 11.
    g.RemoveAllRows();
    struct Spec {
      const char* start;
      uint16_t mode;
    };
    std::vector<Spec> rows = {
        {"01:00:00:00", kDisplayPopOn},   // 1
        {"01:00:00:00", kDisplayPopOn},   // 2: same caption as 1
        {"01:00:02:00", kDisplayPopOn},   // 3
        {"01:00:03:00", kDisplayRollUp2}, // 4
        {"01:00:04:00", kDisplayRollUp2}, // 5
        {"", kDisplayPopOn},              // 6: no start time
        {"01:00:06:00", kDisplayPopOn},   // 7
    };
    for (int i = 0; i < 16; ++i) rows.push_back({"01:00:08:00", kDisplayPopOn});  // 8 .. 23
    rows.push_back({"01:00:20:00", kDisplayPopOn});                              // 24
    for (const Spec& s : rows) {
      CGridRow* r = m_doc.AddRow();
      ASSERT_NE(r, nullptr);
      // AddRow appends and rows count from 1, so the row count is the number of the new row.
      int n = m_doc.GetRowCount();
      ASSERT_TRUE(m_doc.SetStartTimeText(n, s.start));
      ASSERT_TRUE(m_doc.SetDisplayMode(n, s.mode));
    }
  }
  // Turns a missing stop time into a dash, so that the expected values can be plain strings.
  std::string Stop(int row) {
    CTimecode tc;
    return m_doc.GetStopTime(row, tc) ? tc.GetText() : "-";
  }
  CQuilloDoc m_doc;
};

// A row stops where the next caption starts, so rows with an equal start are passed over: row 1
// skips row 2 and stops at row 3. Row 5 has none because the row after it has no start time. Row 9
// has 14 equal rows ahead and still reaches row 24; row 8 has 15 and gives up.
TEST_F(StopTimeFixture, StopTimes) {
  const std::pair<int, const char*> expected[] = {
      {1, "01:00:02:00"},  {2, "01:00:02:00"},  {3, "01:00:03:00"}, {4, "01:00:04:00"},
      {5, "-"},            {6, "-"},            {7, "01:00:08:00"}, {8, "-"},  // 15 equal rows ahead: none
      {9, "01:00:20:00"},  {23, "01:00:20:00"}, {24, "-"},
  };
  for (const auto& [row, stop] : expected) EXPECT_EQ(Stop(row), stop) << "row " << row;
  CTimecode d;
  ASSERT_TRUE(m_doc.GetDuration(1, d));
  // From 01:00:00:00 to 01:00:02:00 is two seconds of 30 frames.
  EXPECT_EQ(d.GetFrames(), 60);
  EXPECT_FALSE(m_doc.GetDuration(6, d));
}

// Neighbouring rows with an equal start form one caption of at most 15 rows. The limit is counted
// from the row asked about: from 8 it ends at 8 + 14 = 22, and from 23 it begins at 23 - 14 = 9.
// In the long run the answers therefore overlap, and rows 8 and 23 do not name the same caption.
TEST_F(StopTimeFixture, CaptionExtents) {
  const struct {
    int row, first, last;
  } expected[] = {
      {1, 1, 2}, {2, 1, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {8, 8, 22}, {22, 8, 23}, {23, 9, 23}, {24, 24, 24},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(m_doc.GetCaptionFirstRow(e.row), e.first) << "row " << e.row;
    EXPECT_EQ(m_doc.GetCaptionLastRow(e.row), e.last) << "row " << e.row;
  }
}

TEST_F(StopTimeFixture, RollUpCaptionLines) {
  int first = 0, last = 0;
  std::vector<int> lines;
  ASSERT_TRUE(m_doc.GetRollUpCaptionLines(5, first, last, lines));
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 5);
  EXPECT_EQ(lines, (std::vector<int>{14, 15}));
  ASSERT_TRUE(m_doc.GetRollUpCaptionLines(4, first, last, lines));
  EXPECT_EQ(first, 4);
  EXPECT_EQ(lines, (std::vector<int>{15}));
  EXPECT_FALSE(m_doc.GetRollUpCaptionLines(3, first, last, lines));
}

TEST_F(StopTimeFixture, CaptionOnAirAtATime) {
  int first = 0, last = 0;
  CTimecode start, stop;
  // One second in, rows 1 and 2 are on air together, so the result is a range of rows with a
  // shared stop time.
  ASSERT_TRUE(m_doc.FindRowAtTime(CTimecode("01:00:01:00", 0), first, last, start, stop));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(stop.GetText(), "01:00:02:00");
  // Before the first start nothing is on air.
  EXPECT_FALSE(m_doc.FindRowAtTime(CTimecode("00:59:00:00", 0), first, last, start, stop));
}

TEST(NewDocument, SixProgramsOfTenEmptyRows) {
  CQuilloDoc doc;
  for (int p = 0; p < kProgramCount; ++p) {
    ASSERT_TRUE(doc.SetCurrentProgram(p));
    EXPECT_EQ(doc.GetRowCount(p), kNewProgramRows);
    for (int r = 1; r <= kNewProgramRows; ++r) {
      // The text and the time below start with other values, so a getter that wrote nothing would
      // be noticed.
      std::string text = "x";
      ASSERT_TRUE(doc.GetRowText(r, text));
      EXPECT_TRUE(text.empty());
      CTimecode tc(5, 0);
      // A row without a start time returns false but still sets the time to zero, unlike the
      // getters that fail for want of a row.
      EXPECT_FALSE(doc.GetStartTime(r, tc));
      EXPECT_EQ(tc.GetFrames(), 0);
      float h = 0, v = 0;
      int16_t j = 0;
      ASSERT_TRUE(doc.GetHorzPos(r, h));
      ASSERT_TRUE(doc.GetVertPos(r, v));
      ASSERT_TRUE(doc.GetJustify(r, j));
      // The defaults are centre (-1), bottom (-2) and centred text (2), the same codes that the
      // position texts are made from.
      EXPECT_EQ(h, -1.0f);
      EXPECT_EQ(v, -2.0f);
      EXPECT_EQ(j, 2);
    }
  }
  // Programs count from 0 to 5 and rows from 1 to 10 here. Outside these ranges the count is 0 and
  // the row pointer null.
  EXPECT_EQ(doc.GetRowCount(6), 0);
  EXPECT_EQ(doc.GetRow(0), nullptr);
  EXPECT_EQ(doc.GetRow(11), nullptr);
  // ClearProgram gives the program ten empty rows again.
  doc.SetCurrentProgram(2);
  // An eleventh row and a text make the program differ from a new one in both ways that clearing
  // has to undo.
  doc.AddRow();
  ASSERT_TRUE(doc.SetRowTextRaw(1, "{\\rtf1 x}"));
  ASSERT_TRUE(doc.ClearProgram(2));
  EXPECT_EQ(doc.GetRowCount(2), kNewProgramRows);
  std::string text;
  doc.GetRowText(1, text);
  EXPECT_TRUE(text.empty());
}

// The rows 99, 0, -1 and 11 lie on both sides of the valid range. Callers may set a fallback value
// first and ignore a failed call.
TEST(NewDocument, FailedGettersLeaveTheOutValue) {
  CQuilloDoc doc;
  float f = 7.0f;
  int16_t j = 9;
  uint16_t m = 3;
  std::u16string notes = u"kept";
  EXPECT_FALSE(doc.GetHorzPos(99, f));
  EXPECT_FALSE(doc.GetJustify(0, j));
  EXPECT_FALSE(doc.GetDisplayMode(-1, m));
  EXPECT_FALSE(doc.GetRowNotes(11, notes));
  EXPECT_EQ(f, 7.0f);
  EXPECT_EQ(j, 9);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(notes, u"kept");
}

TEST(InsertRows, CopiesTheLayoutOfTheRowAboveButNotItsTextOrTime) {
  CQuilloDoc doc;
  ASSERT_TRUE(doc.SetRowText(3, "{\\rtf1 Above}"));
  ASSERT_TRUE(doc.SetStartTimeText(3, "00:00:10:00"));
  // The layout values differ from the defaults, so copied fields can be told from freshly
  // initialised ones.
  doc.SetHorzPos(3, 0.25f);
  doc.SetVertPos(3, 0.0f);
  doc.SetJustify(3, kJustifyLeft);
  doc.SetDisplayMode(3, kDisplayRollUp3);
  doc.SetCodiFont(3, 2);
  doc.SetBackground(3, 0x5001);
  doc.SetRowNotes(3, u"note");
  ASSERT_TRUE(doc.SetRowText(4, "{\\rtf1 Below}"));

  // The new rows go in before row 4. They become 4 and 5, and the old row 4 moves down to 6 with
  // its text.
  ASSERT_TRUE(doc.InsertRows(4, 2));
  EXPECT_EQ(doc.GetRowCount(), 12);
  for (int r : {4, 5}) {
    const CGridRow* row = doc.GetRow(r);
    ASSERT_NE(row, nullptr);
    // Text, start time and notes belong to one caption and are not copied; a copied start time
    // would join the new rows to the caption above.
    EXPECT_TRUE(row->m_strText.empty());
    EXPECT_FALSE(row->HasStartTime());
    EXPECT_TRUE(row->m_strNotes.empty());
    EXPECT_EQ(row->m_fHorzPos, 0.25f);
    EXPECT_EQ(row->m_fVertPos, 0.0f);
    EXPECT_EQ(row->m_nJustify, kJustifyLeft);
    EXPECT_EQ(row->m_nDisplayMode, kDisplayRollUp3);
    EXPECT_EQ(row->m_wCodiFont, 2);
    EXPECT_EQ(row->m_dwBackground, 0x5001u);
  }
  std::u16string plain;
  ASSERT_TRUE(doc.GetRowPlainText(6, plain));
  EXPECT_EQ(plain, u"Below");

  // Row 0 counts as 1 (the defaults, nothing above); a row past the end appends.
  ASSERT_TRUE(doc.InsertRows(0, 1));
  EXPECT_EQ(doc.GetRow(1)->m_fHorzPos, -1.0f);
  // The insert at the top made 13 rows, and the append makes 14.
  ASSERT_TRUE(doc.InsertRows(100, 1));
  EXPECT_EQ(doc.GetRowCount(), 14);
  // A count of zero is refused.
  EXPECT_FALSE(doc.InsertRows(1, 0));
}

TEST(RowText, NormalisedOnStoreAndEmptyWhenOnlyBlanks) {
  CQuilloDoc doc;
  ASSERT_TRUE(doc.SetRowText(1, "{\\rtf1\\ansi {\\b Hi} there\\par}"));
  std::string rtf;
  ASSERT_TRUE(doc.GetRowText(1, rtf));
  // Normalising a text that was stored already must change nothing, or each save and load could
  // alter the row.
  std::string again = rtf;
  doc.NormalizeRowText(again);
  EXPECT_EQ(again, rtf);  // canonical form is stable
  std::u16string plain;
  doc.GetRowPlainText(1, plain);
  // Only the first eight characters are compared, which leaves open what the closing \par adds.
  EXPECT_EQ(plain.substr(0, 8), u"Hi there");
  // Paragraph marks and blanks do not count as content, but a single dot does.
  EXPECT_TRUE(doc.IsRichTextEmpty("{\\rtf1 \\par  }"));
  EXPECT_TRUE(doc.IsRichTextEmpty(""));
  EXPECT_FALSE(doc.IsRichTextEmpty("{\\rtf1 .}"));
  ASSERT_TRUE(doc.SetRowText(2, "{\\rtf1 one\\par two\\par three}"));
  std::vector<std::u16string> lines;
  // The return value is the number of lines in the text, while the vector is filled up to 15
  // entries. That is why lines[3] may be read and is empty.
  EXPECT_EQ(doc.GetRowTextLines(2, lines), 3);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[1], u"two");
  EXPECT_TRUE(lines[3].empty());
}

// Rows 1, 8 and 15 have the fixed codes 0, -1 and -2; the others are stored as (row - 1) / 15. Row
// 9 is 8/15, but row 8 is -1 and not 7/15.
TEST(Positions, VerticalRowConversions) {
  const struct {
    int row;
    float pos;
  } cases[] = {{1, 0.0f}, {8, -1.0f}, {15, -2.0f}, {2, 1.0f / 15}, {14, 13.0f / 15}, {9, 8.0f / 15}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(CQuilloDoc::RowToVertPosition(c.row), c.pos) << c.row;
    EXPECT_EQ(CQuilloDoc::VertPositionToRow(c.pos), c.row) << c.pos;
  }
  // Every row survives the round trip.
  for (int r = 1; r <= 15; ++r) EXPECT_EQ(CQuilloDoc::VertPositionToRow(CQuilloDoc::RowToVertPosition(r)), r);
  EXPECT_EQ(CQuilloDoc::VertPositionToRow(0.5f), 9);  // round(7.5) + 1
  // A value that is not a number falls back to the bottom row, so the result stays within 1 to 15.
  EXPECT_EQ(CQuilloDoc::VertPositionToRow(std::nanf("")), 15);
}

TEST(Positions, Texts) {
  EXPECT_EQ(CQuilloDoc::FormatHorzPosition(0.0f), "L");
  EXPECT_EQ(CQuilloDoc::FormatHorzPosition(-1.0f), "C");
  EXPECT_EQ(CQuilloDoc::FormatHorzPosition(-2.0f), "R");
  // The right edge has two forms, the code -2 and the full width 1.0, and both read as R.
  EXPECT_EQ(CQuilloDoc::FormatHorzPosition(1.0f), "R");
  // The fraction is in 32nds and columns count from 1: 4/32 is column 5. In the same way 10/15
  // below is row 11.
  EXPECT_EQ(CQuilloDoc::FormatHorzPosition(4.0f / 32), "5");
  EXPECT_EQ(CQuilloDoc::FormatVertPosition(0.0f), "T");
  EXPECT_EQ(CQuilloDoc::FormatVertPosition(-1.0f), "C");
  EXPECT_EQ(CQuilloDoc::FormatVertPosition(-2.0f), "B");
  EXPECT_EQ(CQuilloDoc::FormatVertPosition(10.0f / 15), "11");
  EXPECT_EQ(CQuilloDoc::FormatJustification(1), "L");
  EXPECT_EQ(CQuilloDoc::FormatJustification(2), "C");
  EXPECT_EQ(CQuilloDoc::FormatJustification(4), "R");
  // An unknown code is shown as centred.
  EXPECT_EQ(CQuilloDoc::FormatJustification(7), "C");
}

TEST(Positions, SnapVertical) {
  CQuilloDoc doc;
  const float in[] = {0.2f, 0.7f, -1.0f, -2.0f, 0.5f};
  for (int i = 0; i < 5; ++i) doc.SetVertPos(i + 1, in[i]);
  doc.SnapVerticalPositions(2);
  const float out[] = {0.0f, -2.0f, 0.0f, -2.0f, 0.0f};
  for (int i = 0; i < 5; ++i) {
    float v;
    doc.GetVertPos(i + 1, v);
    EXPECT_EQ(v, out[i]) << i;
  }
  // With one zone even the row that was at the bottom moves to the top.
  doc.SnapVerticalPositions(1);
  float v;
  doc.GetVertPos(2, v);
  EXPECT_EQ(v, 0.0f);
}

// Rows hold only the id of a pool entry, and rows with equal ratings share one. A setter therefore
// looks for an equal entry or takes a new id, and does not change the shared entry in place.
TEST(TriggerPools, EqualVChipRatingIsReusedAndAChangedRowGetsAFreshId) {
  CQuilloDoc doc;
  ASSERT_TRUE(doc.SetVChipTVRating(1, 4));
  ASSERT_TRUE(doc.SetVChipTVRating(2, 4));
  uint16_t a = 0, b = 0;
  doc.GetVChipTrigger(1, a);
  doc.GetVChipTrigger(2, b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, a);  // the equal trigger is shared
  EXPECT_EQ(doc.GetVChipTriggerList()->GetCount(), 1u);

  // Editing entry 1 here would change the rating of row 1 as well, so row 2 moves to an entry of
  // its own.
  ASSERT_TRUE(doc.SetVChipContentFlags(2, kVChipViolence | kVChipSex));
  doc.GetVChipTrigger(2, b);
  EXPECT_EQ(b, 2);  // the lowest free id
  doc.GetVChipTrigger(1, a);
  EXPECT_EQ(a, 1);  // the other row keeps its rating
  EXPECT_EQ(doc.GetVChipColumnText(2), u"TV-PG (V,S)");
  uint16_t flags = 0;
  ASSERT_TRUE(doc.GetVChipContentFlags(2, flags));
  EXPECT_EQ(flags, kVChipViolence | kVChipSex);

  // Changing it back finds the first entry again.
  ASSERT_TRUE(doc.SetVChipContentFlags(2, 0));
  doc.GetVChipTrigger(2, b);
  EXPECT_EQ(b, 1);

  int first = 0, last = 0;
  // Rows 1 and 2 now share an entry again and form one range. Row 3 has no rating and so no range.
  ASSERT_TRUE(doc.GetVChipProgramRange(1, first, last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_FALSE(doc.GetVChipProgramRange(3, first, last));
}

// Ids start at 1 because 0 stands for no trigger: an empty link sets it, and its link text is
// empty.
TEST(TriggerPools, WebTVLinksMatchWithoutRegardToCase) {
  CWebTVTriggerList pool;
  uint16_t id = 0;
  ASSERT_TRUE(pool.FindOrAdd(u"<http://a.example/>[1234]", id));
  EXPECT_EQ(id, 1);
  uint16_t again = 0;
  ASSERT_TRUE(pool.FindOrAdd(u"<HTTP://A.EXAMPLE/>[1234]", again));
  EXPECT_EQ(again, 1);
  ASSERT_NE(pool.FindByLink(u"<http://A.example/>[1234]"), nullptr);
  EXPECT_FALSE(pool.FindOrAdd(u"", id));
  EXPECT_EQ(id, 0);
  ASSERT_TRUE(pool.FindOrAdd(u"<http://b/>", id));
  EXPECT_EQ(id, 2);
  // Removing an entry leaves the other ids alone, since rows refer to them. Link 2 keeps its id,
  // and the gap at 1 is filled next.
  ASSERT_TRUE(pool.Remove(1));
  ASSERT_TRUE(pool.FindOrAdd(u"<http://c/>", id));
  EXPECT_EQ(id, 1);  // the freed id is taken again
  EXPECT_EQ(pool.GetLinkText(0), u"");
  EXPECT_EQ(pool.GetLinkText(2), u"<http://b/>");
}

TEST(TriggerPools, WinkIdsAsText) {
  CQuilloDoc doc;
  // Ids are 16 bits wide and 0 means none. 70000 is dropped; cut to 16 bits it would turn into the
  // valid looking id 4464.
  ASSERT_TRUE(doc.SetWinkTriggersText(1, u"3\r\n12\r\n0\r\n70000"));
  std::vector<uint16_t> ids;
  ASSERT_TRUE(doc.GetWinkTriggers(1, ids));
  EXPECT_EQ(ids, (std::vector<uint16_t>{3, 12}));
  // The column text is built from the stored ids, so the dropped lines do not come back.
  EXPECT_EQ(doc.GetWinkColumnText(1), u"3\r\n12");
  CWinkTrigger t;
  t.m_nTimeCodeMode = 0;
  // The send time is not simply the length: 2700 frames are 90 seconds and give 63. Half a second
  // still gives 1 and not 0.
  t.m_nDurationFrames = 90 * 30;
  EXPECT_EQ(t.GetSendSeconds(), 63);
  t.m_nDurationFrames = 15;
  EXPECT_EQ(t.GetSendSeconds(), 1);
}

// The string is converted in place, and afterwards each char16_t holds one UTF-8 byte. The return
// value counts the characters that could not be encoded: a surrogate pair gives four bytes, a lone
// surrogate the three bytes of U+FFFD and a count of 1.
TEST(TextHelpers, ToUtf8BytesEncodesEveryCharacter) {
  const struct {
    std::u16string in;
    std::vector<unsigned> out;
    int bad;
  } cases[] = {
      {u"A", {0x41}, 0},
      {u"\u00A7", {0xE2, 0x99, 0xAA}, 0},        // the music note
      {u"\u00E9", {0xC3, 0xA9}, 0},
      {u"\u20AC", {0xE2, 0x82, 0xAC}, 0},        // U+0800 and up are kept
      {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}, 0},
      {std::u16string(1, char16_t(0xD800)), {0xEF, 0xBF, 0xBD}, 1},
  };
  for (const auto& c : cases) {
    std::u16string s = c.in;
    EXPECT_EQ(ToUtf8Bytes(s), c.bad);
    std::vector<unsigned> got(s.begin(), s.end());
    EXPECT_EQ(got, c.out);
  }
}

TEST(TimeCodes, ConvertBetweenRateCodes) {
  // Conversion codes are source rate code x 10 + target rate code (2 25 PAL, 3 29.97 DF, 4 29.97 NDF).
  struct Case {
    // With flag 1 the moment on the clock is kept, with flag 0 the number of frames. The same 250
    // frames become 300 in the first case, and stay 250 in the second, which at 30 to the second
    // reads 8 seconds and 10 frames.
    int nConversion, nFlags;
    const char *pszIn, *pszOut;
    int nMode;
  } cases[] = {
      {24, 1, "00:00:10:00", "00:00:10:00", 0},  // clock time: 250 frames at 25 are 299.7 at 29.97
      {24, 0, "00:00:10:00", "00:00:08:10", 0},  // labels of the nominal rates: 10 s of 25 fps labels
      {23, 1, "00:01:00:00", "00:00:59;28", 1},  // clock time into drop frame: 1798.2 frames
  };
  for (const Case& c : cases) {
    CQuilloDoc doc;
    // The document has to be in the source rate first, so that the input text is read as 25 fps.
    ASSERT_TRUE(doc.SetTimeCodeMode(2));
    ASSERT_TRUE(doc.SetStartTimeText(1, c.pszIn));
    ASSERT_TRUE(doc.ConvertTimeCodes(c.nConversion, c.nFlags));
    EXPECT_EQ(doc.GetTimeCodeMode(), c.nMode) << c.nConversion;
    CTimecode t;
    ASSERT_TRUE(doc.GetStartTime(1, t));
    // Frame counts are compared, so the separator used in drop-frame texts does not matter.
    EXPECT_EQ(t.GetFrames(), CTimecode(c.pszOut, c.nMode).GetFrames()) << c.nConversion << " " << c.nFlags;
  }
  CQuilloDoc doc;
  // A conversion with an unknown rate code is refused.
  EXPECT_FALSE(doc.ConvertTimeCodes(29));
  EXPECT_FALSE(doc.ConvertTimeCodes(82));
}

TEST(ShotChanges, SearchesAndEdits) {
  CQuilloDoc doc;
  EXPECT_FALSE(doc.AddShotChange(10));  // only a detected list takes new entries
  // The items are given out of order, yet the searches below run by frame. For the item from 30 to
  // 34 the first frame is the one found.
  doc.GetShotChanges().SetItems({{1, 50, 50}, {1, 10, 10}, {2, 30, 34}});
  int32_t f = -1;
  // GetNextShotChange looks strictly after the given frame, FindNextShotChange accepts the frame
  // itself. From 10 they give 30 and 10.
  EXPECT_TRUE(doc.GetNextShotChange(10, f));
  EXPECT_EQ(f, 30);
  EXPECT_TRUE(doc.FindNextShotChange(10, f));
  EXPECT_EQ(f, 10);
  EXPECT_TRUE(doc.GetPreviousShotChange(30, f));
  EXPECT_EQ(f, 10);
  // No change lies before the first one, and the failed search sets the frame to 0 instead of
  // leaving it.
  EXPECT_FALSE(doc.GetPreviousShotChange(10, f));
  EXPECT_EQ(f, 0);
  EXPECT_FALSE(doc.GetNextShotChange(50, f));
  // Both ends are excluded: 30 lies between 20 and 40, but the changes at 30 and 50 do not count
  // for the range 30 to 50.
  EXPECT_TRUE(doc.HasShotChangeBetween(20, 40));
  EXPECT_FALSE(doc.HasShotChangeBetween(30, 50));
  EXPECT_TRUE(doc.AddShotChange(40));
  // A frame can be in the list only once, so the second add fails, as does the second removal
  // below.
  EXPECT_FALSE(doc.AddShotChange(40));
  EXPECT_TRUE(doc.IsShotChangeFrame(40));
  EXPECT_TRUE(doc.RemoveShotChange(40));
  EXPECT_FALSE(doc.RemoveShotChange(40));
  std::vector<int32_t> in;
  doc.m_video.m_nVideoFrameRate = 2;  // 25 fps: frame 30 is 1200 ms
  // The range is in milliseconds and includes both ends. At 40 ms a frame, 400 is frame 10 and
  // 1200 is frame 30.
  doc.GetShotChangesInRange(400, 1200, in);
  EXPECT_EQ(in, (std::vector<int32_t>{10, 30}));
}

}  // namespace

namespace {

TEST_F(StopTimeFixture, PlayoutSteps) {
  TimedRowSpan span;
  ASSERT_TRUE(m_doc.GetTimedRowSpan(span));
  EXPECT_EQ(span.m_nFirstRow, 1);
  EXPECT_EQ(span.m_nLastRow, 24);
  // The span ends at the start of the last row.
  EXPECT_EQ(span.m_nStopFrame, CTimecode("01:00:20:00", 0).GetFrames());  // the last row has no stop
  // Stepping goes caption by caption and skips the row without a start time.
  int row = 0;
  // Row 0 stands for the position before the first row. Row 2 belongs to the caption of row 1. The
  // caption of row 8 is full at row 22, so row 23 comes as a step of its own.
  CTimecode in, out;
  std::vector<int> rows;
  while (m_doc.AdvanceAutoSyncRow(row, in, out)) rows.push_back(row);
  EXPECT_EQ(rows, (std::vector<int>{1, 3, 4, 5, 7, 8, 23, 24}));
  // The search begins at the current row, and 01:00:07:00 falls within row 7, which runs from 6 to
  // 8 seconds.
  m_doc.m_nAutoSyncRow = 7;
  EXPECT_EQ(m_doc.FindAutoSyncRowAtTime(CTimecode("01:00:07:00", 0)), 7);
  EXPECT_EQ(m_doc.FindAutoSyncRowAtTime(CTimecode("01:00:02:10", 0)), 3);  // earlier than row 7: from the top
  // A time before the first start gives 0, which is no row.
  EXPECT_EQ(m_doc.FindAutoSyncRowAtTime(CTimecode("00:00:00:00", 0)), 0);
}

// A host whose reader scans movie frame n as time code n + 100 frames.
class ScanHost : public IDocumentHost {
public:
  bool LookupScannedTimecode(int32_t nFrame, bool, CTimecode& tc) override {
    tc = CTimecode(nFrame + 100, 0);
    return true;
  }
};

TEST(ShotChanges, SnapWithinOneSecond) {
  CQuilloDoc doc;
  CTimecode out;
  EXPECT_FALSE(doc.SnapToShotChange(CTimecode(0, 0), out));  // no shot changes
  // Shot changes are movie frames, but snapping works on time codes. Through the host's offset of
  // 100, frames 0 and 200 become 100 and 300, and without a host there is no way to compare them.
  doc.GetShotChanges().SetItems({{1, 0, 0}, {1, 200, 200}});
  EXPECT_FALSE(doc.SnapToShotChange(CTimecode(300, 0), out));  // no view
  ScanHost host;
  doc.SetHost(&host);
  ASSERT_TRUE(doc.SnapToShotChange(CTimecode(320, 0), out));  // 20 frames after the cut at 300
  EXPECT_EQ(out.GetFrames(), 300);
  EXPECT_FALSE(doc.SnapToShotChange(CTimecode(200, 0), out));  // 100 and 300 are both 100 frames away
  // Snapping works forwards too, and a distance of exactly one second, 30 frames, is still
  // accepted.
  ASSERT_TRUE(doc.SnapToShotChange(CTimecode(70, 0), out));
  EXPECT_EQ(out.GetFrames(), 100);
}

}  // namespace

namespace {

// The change notice: what each kind of edit tells the views, and nothing for a copy.
struct RecordingView : IDocumentObserver {
  // Each notice is kept as text: the kind, the program, the first row and the count.
  std::vector<std::string> seen;
  void OnDocumentChanged(const CQuilloDoc&, const DocumentChange& c) override {
    // The names are picked by the value of the kind, so their order has to follow the enum.
    static const char* kNames[] = {"changed", "inserted", "removed", "program", "replaced"};
    seen.push_back(std::string(kNames[static_cast<int>(c.kind)]) + " " + std::to_string(c.nProgram) + " " +
                   std::to_string(c.nFirstRow) + " " + std::to_string(c.nCount));
  }
};

// AddRow reports row 12 because ten rows plus three inserted less two removed make 11. Emptying
// the document gives a single notice for program 0, although program 2 was current.
TEST(DocumentChangeNotice, EditsTellTheViewsWhatChanged) {
  CQuilloDoc doc;
  RecordingView view;
  doc.AddObserver(&view);
  doc.SetRowText(3, "{\\rtf1 three}");
  doc.SetStartTimeText(4, "00:00:01:00");
  doc.SetVertPos(2, 0.5f);
  doc.InsertRows(2, 3);
  doc.RemoveRows(1, 2);
  doc.AddRow();
  doc.SetCurrentProgram(2);
  doc.SetCurrentProgram(2);  // no switch, no notice
  doc.DeleteContents();
  EXPECT_FALSE(doc.SetRowText(99, "{\\rtf1 none}"));  // a row that is not there changes nothing
  const std::vector<std::string> want = {"changed 0 3 1",  "changed 0 4 1", "changed 0 2 1", "inserted 0 2 3",
                                         "removed 0 1 2",  "inserted 0 12 1", "program 2 0 0", "replaced 0 0 0"};
  EXPECT_EQ(view.seen, want);
  // A copy has no views; the original keeps its own after an assignment.
  CQuilloDoc copy(doc);
  view.seen.clear();
  copy.SetRowText(1, "{\\rtf1 copy}");
  EXPECT_TRUE(view.seen.empty());
  // The assignment replaces the content but sends no notice itself; the only one recorded comes
  // from the edit after it.
  doc = copy;
  doc.SetRowText(1, "{\\rtf1 again}");
  EXPECT_EQ(view.seen, std::vector<std::string>{"changed 0 1 1"});
  doc.RemoveObserver(&view);
  doc.SetRowText(1, "{\\rtf1 gone}");
  // The count stays at 1 because the view was removed before the last edit.
  EXPECT_EQ(view.seen.size(), 1u);
}

}  // namespace
