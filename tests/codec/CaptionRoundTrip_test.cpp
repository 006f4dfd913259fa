// Rows -> CEA-608 -> rows: the caption stream builder and the decoder are each other's inverse, in every
// time-code mode: start times, display modes, text with its looks, positions to the column, V-chip.
#include <gtest/gtest.h>

#include "codec/CCapDecoder.h"
#include "codec/CCapEncoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "codec/WebTvLink.h"
#include "document/CVChipTriggerList.h"
#include "document/CWebTVTriggerList.h"
#include "document/CWinkTriggerList.h"

namespace {

// Horizontal and vertical positions are fractions of the caption grid, or negative for a row that
// gives no position of its own. The text gets one default attribute per UTF-16 unit, so a caller
// can restyle single characters by index afterwards.
CaptionRowOut Row(uint32_t frame, int mode, float h, float v, int j, const std::u16string& text) {
  CaptionRowOut r;
  r.m_nStartFrame = frame;
  r.m_nDisplayMode = mode;
  r.m_fHorzPos = h;
  r.m_fVertPos = v;
  r.m_nJustify = j;
  r.m_strText = text;
  r.m_vecAttr.assign(text.size(), CaptionCharAttr());
  return r;
}

// The fixture: pop-on of one and two centred lines, a left-indented line with an italic red word, roll-up
// of 2, 3 and 4 rows, paint-on at the top and an empty closing row.
std::vector<CaptionRowOut> FixtureRows() {
  std::vector<CaptionRowOut> v;
  v.push_back(Row(100, 0, -1.0f, -2.0f, 2, u"HELLO THERE"));
  v.back().m_bHasVChip = true;
  v.back().m_vchip.m_nSystem = 1;
  v.back().m_vchip.m_nTvRating = 5;
  v.back().m_vchip.m_nContentFlags = 0x0A;
  v.push_back(Row(250, 0, -1.0f, -2.0f, 2, u"FIRST LINE\rSECOND ONE"));
  WebTvLinkFields link;
  link.m_bVersion1 = true;
  link.m_strAddress = u"http://example.com/more";
  link.m_strName = u"More";
  v.back().m_strWebTvLink = BuildWebTvLink(link, false);
  CaptionRowOut it = Row(400, 0, 4.0f / 32.0f, (5.0f - 1.0f) / 15.0f, 1, u"An italic word here");
  // Units 10 to 13 are the letters of "word": "An italic " takes 0 to 9.
  for (int i = 10; i < 14; ++i) {
    it.m_vecAttr[i].m_nColour = kCaptionColourRed;
    it.m_vecAttr[i].m_bItalic = true;
  }
  it.m_strWinkText = "WINK1";
  it.m_strWinkXds = "XD";
  v.push_back(it);
  v.push_back(Row(550, 2, 0.0f, -2.0f, 1, u"ROLL UP TWO"));
  v.push_back(Row(600, 3, 0.0f, -2.0f, 1, u"ROLL UP THREE"));
  v.push_back(Row(650, 4, 0.0f, -2.0f, 1, u"ROLL UP FOUR"));
  v.push_back(Row(800, 1, 0.0f, 0.0f, 1, u"PAINTED ON TOP"));
  // The empty row ends the painted caption at frame 950 and has to come back as a row of its own.
  v.push_back(Row(950, 0, -1.0f, -2.0f, 2, u""));
  return v;
}

// A document in the given time-code mode, emptied of its initial rows so that a writer starting at
// row 1 fills it from nothing.
struct Doc {
  CQuilloDoc doc;
  explicit Doc(int mode) {
    doc.SetTimeCodeMode(mode);
    doc.RemoveRows(1, doc.GetRowCount());
  }
};

struct RoundTrip : ::testing::TestWithParam<int> {};

// The source document is built into a cache, the cache is decoded into a second document of the
// same mode, and the two are compared row by row.
TEST_P(RoundTrip, RowsTo608ToRowsComeBackEqual) {
  int mode = GetParam();
  Doc src(mode);
  src.doc.SetExportVChip(true);
  src.doc.SetExportWebTV(true);
  src.doc.SetExportWink(true);
  CCaptionRowDocWriter w(src.doc, nullptr, 1);
  for (const CaptionRowOut& r : FixtureRows()) ASSERT_TRUE(w.WriteRow(r));
  // A rating that never reached the source would make the later comparison meaningless, so its
  // presence is settled first.
  uint16_t wSrcVChip = 0;
  ASSERT_TRUE(src.doc.GetVChipTrigger(1, wSrcVChip));
  ASSERT_NE(wSrcVChip, 0);

  CaptionDeviceBlock block;
  CapDevInit(&block);
  PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
  // The context only points at the block, which therefore has to outlive both builds below.
  CaptionBuildContext ctx;
  ctx.m_pBlock = &block;
  for (bool bDup : {false, true}) {
    SCOPED_TRACE(bDup ? "doubled control codes" : "single control codes");
    CCaptionCache cache;
    ASSERT_TRUE(BuildCaptionStream(src.doc, ctx, cache, bDup, false, false, true, -1));
    EXPECT_EQ(cache.m_bSingleControlCodes, !bDup);
    EXPECT_TRUE(cache.IsChannelUsed(8));  // the V-chip rating as XDS

    Doc dst(mode);
    CCaptionRowDocWriter out(dst.doc, nullptr, 1);
    CCapDecoder dec;
    dec.Init(nullptr, &out, 1, mode);
    // The mask 0x001 lets only CC1 produce rows; text on T2 arrives as trigger data and not as
    // extra rows.
    dec.SetOptions(0x001, true, true, true, true, false);
    dec.BeginDecoding();
    // Entries in frame order; of one entry the XDS bytes first: the rating's packet is complete before the
    // caption's End Of Caption, and the decoder gives a trigger to the next row it writes.
    for (const CCaptionCacheEntry& e : cache.GetEntries())
      for (int c : {8, 0, 1, 2, 3, 4, 5, 6, 7}) {
        if (e.m_data[c].empty()) continue;
        // Slots 2, 3, 6 and 7 and the XDS slot 8 belong to the second field, passed as 1; the
        // others go to field 0. Slot 5, for example, gives 5 % 4 = 1 and so field 0.
        ASSERT_TRUE(dec.DecodeCaptionFileData(CTimecode(e.m_nFrame, mode), e.m_data[c].data(), e.m_data[c].size(),
                                              (c == 8 || (c % 4) >= 2) ? 1 : 0));
      }
    dec.EndDecoding();

    // Fatal on a mismatch, because the loop below reads both documents by the source's row
    // numbers.
    ASSERT_EQ(dst.doc.GetRowCount(), src.doc.GetRowCount());
    for (int r = 1; r <= src.doc.GetRowCount(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      CTimecode a, b;
      ASSERT_TRUE(src.doc.GetStartTime(r, a));
      ASSERT_TRUE(dst.doc.GetStartTime(r, b));
      EXPECT_EQ(a.GetFrames(), b.GetFrames());
      uint16_t ma = 0, mb = 0;
      src.doc.GetDisplayMode(r, ma);
      dst.doc.GetDisplayMode(r, mb);
      EXPECT_EQ(ma, mb);
      float ha, hb, va, vb;
      int16_t ja, jb;
      src.doc.GetHorzPos(r, ha);
      dst.doc.GetHorzPos(r, hb);
      src.doc.GetVertPos(r, va);
      dst.doc.GetVertPos(r, vb);
      src.doc.GetJustify(r, ja);
      dst.doc.GetJustify(r, jb);
      EXPECT_FLOAT_EQ(ha, hb);
      EXPECT_FLOAT_EQ(va, vb);
      EXPECT_EQ(ja, jb);
      std::string ta, tb;
      src.doc.GetRowText(r, ta);
      dst.doc.GetRowText(r, tb);
      // The stored text carries its formatting, so equal strings also mean that the red italic
      // word kept its look.
      EXPECT_EQ(ta, tb);
    }
    // Trigger ids belong to their own document, so the rating is looked up in the receiving list
    // and compared by its values.
    uint16_t id = 0;
    ASSERT_TRUE(dst.doc.GetVChipTrigger(1, id));
    const CVChipTrigger* t = dst.doc.GetVChipTriggerList()->FindById(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_nRatingSystem, 1);
    EXPECT_EQ(t->m_nTVRating, 5);
    EXPECT_EQ(t->m_wContentFlags, 0x0A);
    std::u16string la, lb;
    ASSERT_TRUE(src.doc.GetWebTVLinkText(2, la));
    ASSERT_TRUE(dst.doc.GetWebTVLinkText(2, lb));
    EXPECT_EQ(la, lb);
    std::vector<uint16_t> ids;
    ASSERT_TRUE(dst.doc.GetWinkTriggers(3, ids));
    // Wink text and Wink XDS travel separately but must end up in one trigger on row 3.
    ASSERT_EQ(ids.size(), 1u);
    const CWinkTrigger* wink = dst.doc.GetWinkTriggerList()->FindById(ids[0]);
    ASSERT_NE(wink, nullptr);
    EXPECT_EQ(wink->m_strText, "WINK1");
    EXPECT_EQ(wink->m_strXds, "XD");
  }
}

// With the two control-code passes inside the test this makes eight round trips.
INSTANTIATE_TEST_SUITE_P(TimeCodeModes, RoundTrip,
                         ::testing::Values(TC_MODE_NTSC_DF, TC_MODE_NTSC_NDF, TC_MODE_PAL, TC_MODE_FILM));

// The encoder's pairs, one per frame, decode to the same rows as the cache's byte strings.
TEST(CCapEncoder, PairsPerFrameDecodeLikeTheCache) {
  Doc src(TC_MODE_NTSC_DF);
  CCaptionRowDocWriter w(src.doc, nullptr, 1);
  for (const CaptionRowOut& r : FixtureRows()) ASSERT_TRUE(w.WriteRow(r));
  CaptionDeviceBlock block;
  CapDevInit(&block);
  PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
  CaptionBuildContext ctx;
  ctx.m_pBlock = &block;
  CCaptionCache cache;
  ASSERT_TRUE(BuildCaptionStream(src.doc, ctx, cache, true, false, false, true, -1));
  CCaptionRowCollector rows;
  CCapDecoder dec;
  dec.Init(nullptr, &rows, 1, TC_MODE_NTSC_DF);
  dec.BeginDecoding();
  CCapEncoder enc;
  enc.Configure(1, TC_MODE_NTSC_DF, 0, true);
  // The last row starts at frame 950; the 150 frames after it leave room for the queue to empty.
  for (uint32_t f = 0; f < 1100; ++f) {
    // Queueing comes before the pairs are taken, since data due on frame f must be able to leave
    // on f; otherwise the first caption would start a frame late.
    enc.QueueCachedData(f, cache);
    for (int field = 0; field < 2; ++field) {
      uint8_t b1, b2;
      enc.GetNextPair(field, &b1, &b2);
      // Idle frames are fed too, as null pairs, so the decoder sees an unbroken signal on both
      // fields.
      dec.Feed(b1, b2, field, f);
    }
  }
  EXPECT_TRUE(enc.IsIdle());
  dec.EndDecoding();
  // Seven captions and the empty closing row; fatal because the checks below index up to 7.
  ASSERT_EQ(rows.m_rows.size(), 8u);
  EXPECT_EQ(rows.m_rows[0].m_nStartFrame, 100u);
  EXPECT_EQ(rows.m_rows[6].m_strText, u"PAINTED ON TOP");
  EXPECT_EQ(rows.m_rows[7].m_nStartFrame, 950u);
}

}  // namespace
