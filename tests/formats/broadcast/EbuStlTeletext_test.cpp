// EBU STL teletext page builder: the page grid of one subtitle (start columns, fills, clipping), its X/26
// triplets for characters outside the basic set under both national options, the packets they fill, the
// clearing items between subtitles, and a whole program built into the cache, encoded as OP-47 packets and
// decoded back to its texts.
#include <gtest/gtest.h>

#include "codec/CTeletextCache.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CTeletextEncoder.h"
#include "EbuStlTestUtil.h"

using namespace ebutest;

namespace {

// One cache, writer and document shared by the Page calls of a test, so a later page can be
// checked against what an earlier one left. The writer keeps a pointer to the cache, and the cache
// is declared first so that it is destroyed last.
struct Built {
  CTeletextCache cache;
  CEbuStlFile stl;
  CQuilloDoc doc;
  explicit Built(int nNational = 0) {
    EmptyDoc(doc, TC_MODE_PAL);
    stl.SetTeletextCache(&cache, TC_MODE_PAL);
    stl.SetTeletextNationalOption(nNational);
  }
  // Writes one subtitle and returns the writer's result, 0 for success. The times in and out are
  // frame counts split at 25 frames a second: 102 becomes 4 seconds and 2 frames. Minutes and
  // hours are not set, so keep both below 1500.
  int Page(const std::vector<uint8_t>& text, int vp = 22, int jc = 2, int in = 25, int out = 50) {
    EbuTtiHeader h;
    h.VP = static_cast<uint8_t>(vp);
    h.JC = static_cast<uint8_t>(jc);
    h.TCI[2] = static_cast<uint8_t>(in / 25), h.TCI[3] = static_cast<uint8_t>(in % 25);
    h.TCO[2] = static_cast<uint8_t>(out / 25), h.TCO[3] = static_cast<uint8_t>(out % 25);
    return stl.WriteTtiBlockToCache(doc, h, text);
  }
  // Rows are numbered from 1 as on a teletext page, while m_page counts from 0. The length of 40
  // is given because a row is a plain run of cells.
  std::string Row(int r) const { return std::string(reinterpret_cast<const char*>(stl.m_page[r - 1]), 40); }
  // Copies just the m_nTriplets entries in use, each as address, mode and data, so leftovers
  // further on in the table cannot upset a comparison.
  std::vector<std::vector<int>> Triplets() const {
    std::vector<std::vector<int>> v;
    for (int i = 0; i < stl.m_nTriplets; ++i) v.push_back({stl.m_triplets[i][0], stl.m_triplets[i][1], stl.m_triplets[i][2]});
    return v;
  }
};

TEST(EbuStlTeletext, CentredLineFillsItsRow) {
  Built b;
  ASSERT_EQ(b.Page(Bytes("Twenty cells of text")), 0);
  // 20 characters in 40 cells leave (40 - 20) / 2 = 10 blanks on each side.
  EXPECT_EQ(b.Row(22), std::string(10, ' ') + "Twenty cells of text" + std::string(10, ' '));
  ASSERT_EQ(b.cache.Items().size(), 1u);
  const CTeletextCacheItem& item = b.cache.Items()[0];
  EXPECT_EQ(item.m_nFrame, 25u);
  ASSERT_EQ(item.EntryCount(), 1u);  // no triplets, one row
  // An entry starts with its packet number, which for a text row is the row itself.
  EXPECT_EQ(item.m_data[0], 22);
  EXPECT_TRUE(b.Triplets().empty());
}

TEST(EbuStlTeletext, StartColumnsAndClipping) {
  Built b;
  // Justification 3 is right: the five letters start at column 40 - 5 = 35.
  ASSERT_EQ(b.Page(Bytes("Right"), 5, 3), 0);
  EXPECT_EQ(b.Row(5), std::string(35, ' ') + "Right");
  // 0x8A ends a line, so "Two" lands one row below. Row 5 held "Right" before, and the blanks
  // expected after "Left" prove that the grid is cleared for each page.
  ASSERT_EQ(b.Page(Bytes("Left\x8A" "Two"), 5, 1, 100, 125), 0);
  EXPECT_EQ(b.Row(5), "Left" + std::string(36, ' '));
  EXPECT_EQ(b.Row(6), "Two" + std::string(37, ' '));
  // A line longer than 40 cells loses what lies beyond; lines below row 23 stay on row 23.
  ASSERT_EQ(b.Page(std::vector<uint8_t>(45, 'x'), 30, 1, 200, 225), 0);
  EXPECT_EQ(b.Row(23), std::string(40, 'x'));
}

TEST(EbuStlTeletext, EnhancementTriplets) {
  struct Case {
    const char* name;
    int national;
    std::vector<uint8_t> text;
    std::string row;  // from column 0, JC 1
    // A set starts with a position triplet: addresses from 41 up stand for rows from 1 up, so 41 +
    // 21 = 62 is row 22. Column triplets follow, and 63, 0x1F, 0x7F terminates. For "EAcute", 0xC2
    // 0x65 takes one cell, column 1: mode 0x12 puts an acute on 0x65, and the row keeps a plain
    // "e" for decoders that ignore X/26. A character found in the national set needs no triplet,
    // and then the whole set is left out.
    std::vector<std::vector<int>> triplets;
  } cases[] = {
      {"EAcute", 0, {'c', 0xC2, 0x65}, "ce", {{41 + 21, 0x04, 0}, {1, 0x12, 0x65}, {63, 0x1F, 0x7F}}},
      {"BracketUnderEnglish", 0, {0x5B}, "(", {{41 + 21, 0x04, 0}, {0, 0x10, 0x5B}, {63, 0x1F, 0x7F}}},
      {"InvertedQuestionMark", 0, {0xBF}, "?", {{41 + 21, 0x04, 0}, {0, 0x0F, 0x3F}, {63, 0x1F, 0x7F}}},
      {"InvertedQuestionMarkUnderSpanish", 5, {0xBF}, "\x60", {}},
      {"SpanishAAcuteIsOneCode", 5, {0xC2, 'a'}, "\x5B", {}},
      {"PoundUnderEnglish", 0, {0xA3}, "#", {}},
  };
  for (const Case& c : cases) {
    Built b(c.national);
    ASSERT_EQ(b.Page(c.text, 22, 1), 0) << c.name;
    EXPECT_EQ(b.Row(22), c.row + std::string(40 - c.row.size(), ' ')) << c.name;
    EXPECT_EQ(b.Triplets(), c.triplets) << c.name;
  }
}

TEST(EbuStlTeletext, ThirteenCharacterTripletsMakeTwoPackets) {
  Built b;
  ASSERT_EQ(b.Page(std::vector<uint8_t>(13, 0x5B), 22, 1), 0);
  // One packet carries 13 triplets, so 15 need two; with the text row that makes three entries.
  EXPECT_EQ(b.stl.m_nTriplets, 15);  // position, 13 characters, termination
  const CTeletextCacheItem& item = b.cache.Items()[0];
  ASSERT_EQ(item.EntryCount(), 3u);
  EXPECT_EQ(item.m_data[0], 26);
  EXPECT_EQ(item.m_data[1], 0);
  // Entries are 41 bytes, the packet number and 40 data bytes, so the second starts at 41 and the
  // text row at 82. In an X/26 packet the first data byte is the designation code, counted from 0,
  // and 13 triplets of 3 bytes fill the other 39.
  EXPECT_EQ(item.m_data[41], 26);
  EXPECT_EQ(item.m_data[42], 1);
  // The second packet: the 14th character, the termination marker, and termination markers after them.
  for (int t = 2; t < 13; ++t) {
    // Position and 12 characters fill the first packet, so slot 0 here has the last character and
    // slot 1 the terminator; the padding starts at slot 2, byte 41 + 2 + 6 = 49.
    EXPECT_EQ(item.m_data[41 + 2 + 3 * t], 63);
    EXPECT_EQ(item.m_data[41 + 3 + 3 * t], 0x1F);
    EXPECT_EQ(item.m_data[41 + 4 + 3 * t], 0x7F);
  }
  EXPECT_EQ(item.m_data[82], 22);
}

TEST(EbuStlTeletext, TripletTableAndItemStayWithinBounds) {
  Built b;
  std::vector<uint8_t> text;
  for (int r = 0; r < 23; ++r) {
    // Two bytes make one accented cell, so 80 bytes fill a row. The 23 rows ask for 920 character
    // triplets, far more than 16 packets of 13 can hold.
    for (int i = 0; i < 40; ++i) text.insert(text.end(), {0xC2, 'e'});
    text.push_back(0x8A);
  }
  ASSERT_EQ(b.Page(text, 1, 1), 0);
  EXPECT_EQ(b.stl.m_nTriplets, CEbuStlFile::kMaxTriplets + 1);
  // The terminator has a slot of its own beyond kMaxTriplets, so a full table still ends properly
  // and the surplus accents are dropped.
  EXPECT_EQ(b.stl.m_triplets[CEbuStlFile::kMaxTriplets][0], 63);
  EXPECT_LE(b.cache.Items()[0].m_data.size(), CEbuStlFile::kMaxCacheItemBytes);
  EXPECT_EQ(b.cache.Items()[0].EntryCount(), 16u + 23u);
}

TEST(EbuStlTeletext, ClearItemAfterAGap) {
  Built gap;
  ASSERT_EQ(gap.Page(Bytes("A"), 22, 2, 50, 100), 0);
  ASSERT_EQ(gap.Page(Bytes("B"), 22, 2, 102, 120), 0);
  ASSERT_EQ(gap.cache.Items().size(), 3u);
  // The clear goes on the frame after the out time, 100 + 1, because the next page does not start
  // until 102.
  EXPECT_EQ(gap.cache.Items()[1].m_nFrame, 101u);
  EXPECT_TRUE(gap.cache.Items()[1].m_data.empty());
  Built next;
  ASSERT_EQ(next.Page(Bytes("A"), 22, 2, 50, 100), 0);
  // An in time of 101 is the very frame a clear would need, so page B replaces page A directly.
  ASSERT_EQ(next.Page(Bytes("B"), 22, 2, 101, 120), 0);
  EXPECT_EQ(next.cache.Items().size(), 2u);
}

TEST(EbuStlTeletext, WithoutACacheNothingIsBuilt) {
  CEbuStlFile stl;
  CQuilloDoc doc;
  EXPECT_NE(stl.WriteTtiBlockToCache(doc, EbuTtiHeader{}, Bytes("x")), 0);
  CSilentReporter rep;
  FormatContext ctx(rep);
  EXPECT_NE(stl.ExportToTeletextCache(doc, ExportOptions{}, nullptr, ctx), 0);
}

TEST(EbuStlTeletext, ProgramThroughTheCacheEncoderAndDecoder) {
  CQuilloDoc doc;
  EmptyDoc(doc, TC_MODE_PAL);
  AddRow(doc, "00:00:01:00", u"First subtitle");
  AddRow(doc, "00:00:03:00", u"");
  // The accent and the brackets all need X/26 triplets under the default option, so this row tests
  // them through the encoder and decoder as well.
  AddRow(doc, "00:00:04:00", u"Caf\u00E9 [two]\rsecond line");
  AddRow(doc, "00:00:06:00", u"");
  ExportOptions options;
  options.TeletextDoubleHeight = 0;
  options.ExportFrameRate = 2;
  CTeletextCache cache;
  CEbuStlFile stl;
  CSilentReporter rep;
  FormatContext ctx(rep);
  ASSERT_EQ(stl.ExportToTeletextCache(doc, options, &cache, ctx), 0);
  EXPECT_EQ(cache.m_nVideoFrameRate, 2);
  EXPECT_EQ(cache.m_nTimeCodeMode, TC_MODE_PAL);
  // The items stay for the caller: two pages, the clear between them, the closing clear row.
  ASSERT_EQ(cache.Items().size(), 4u);

  CTeletextEncoder enc;
  CTeletextPageSettings s;
  s.m_nVbiLine1 = 21;
  s.m_nFillerType = 2;
  enc.SetPageSettings(s);
  enc.Configure(2, TC_MODE_PAL, 0);
  CCaptionRowCollector rows;
  CTeletextDecoder dec;
  // The page number is not set in the encoder's settings, so this test relies on their default
  // being 888.
  dec.Init(&rows, 888);
  uint8_t p1[CTeletextEncoder::kMaxSdpBytes], p2[CTeletextEncoder::kMaxSdpBytes];
  // 250 frames are ten seconds at 25 a second, well past the closing clear row at frame 150.
  for (int i = 0; i < 250; ++i) {
    // The frame is taken before EncodeFrame, which moves the encoder on; read afterwards, the
    // decoded start times would be late.
    const uint32_t f = enc.CurrentDocumentFrame();
    size_t n1 = 0, n2 = 0;
    const int n = enc.EncodeFrame(cache, p1, &n1, p2, &n2);
    std::vector<uint8_t> anc;
    if (n >= 1) {
      anc.assign(p1, p1 + n1);
      anc.push_back(0);
      dec.ProcessSdp(anc.data(), anc.size(), CTimecode(int64_t(f), TC_MODE_PAL));
    }
  }
  // The rows are collected after Finish, which ends the decoding.
  dec.Finish();
  std::vector<std::u16string> texts;
  for (const CaptionRowOut& r : rows.m_rows) texts.push_back(r.m_strText);
  // The start-box and end-box attributes show as spaces around each line.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], u"First subtitle");
  EXPECT_EQ(texts[1], u"");
  EXPECT_EQ(texts[2], u"Caf\u00E9 [two]\rsecond line");
  // One second is frame 25 and four seconds are frame 100, so the page must appear on its own
  // frame in spite of the time its packets take.
  EXPECT_EQ(rows.m_rows[0].m_nStartFrame, 25u);
  EXPECT_EQ(rows.m_rows[2].m_nStartFrame, 100u);
}

}  // namespace
