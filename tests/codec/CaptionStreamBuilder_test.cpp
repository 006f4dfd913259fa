// The caption-building operations: the caption stream store of an export (order check, lowest limit,
// trigger slots), the line-21 frame table and the send timing of each display mode.
#include "devices/CaptionStreamBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "codec/CaptionCells.h"
#include "codec/CaptionColours.h"
#include "codec/CaptionRowDocWriter.h"
#include "codec/Cea608Codes.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CCapStream.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "platform/Reporter.h"

namespace {

struct Builder {
  CQuilloDoc doc;
  CaptionDeviceBlock block;
  CaptionBuildContext ctx;
  CSilentReporter rep;
  Builder() {
    doc.RemoveRows(1, doc.GetRowCount());
    CapDevInit(&block);
    PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
    ctx.m_pBlock = &block;
    ctx.m_pReporter = &rep;
  }
  void Add(uint32_t frame, int mode, const std::u16string& text) {
    CaptionRowOut r;
    r.m_nStartFrame = frame;
    r.m_nDisplayMode = mode;
    r.m_strText = text;
    r.m_vecAttr.assign(text.size(), CaptionCharAttr());
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    ASSERT_TRUE(w.WriteRow(r));
  }
};

TEST(CaptionStreamBuilder, SendTimingOfEachDisplayMode) {
  struct Case {
    int mode;
    const char16_t* text;
    bool bEocOnStart;  // pop-on: End Of Caption on the start time; else the bytes begin there
  } cases[] = {{0, u"POP", true}, {1, u"PAINT", false}, {2, u"ROLL", false}, {3, u"ROLL", false}, {4, u"ROLL", false}};
  for (const Case& c : cases) {
    Builder b;
    b.Add(300, c.mode, c.text);
    CCaptionCache cache;
    ASSERT_TRUE(BuildCaptionStream(b.doc, b.ctx, cache, false, false, false, true, -1));
    ASSERT_EQ(cache.GetCount(), 1u);
    const CCaptionCacheEntry& e = cache.GetEntry(0);
    const std::vector<uint8_t>& bytes = e.m_data[0];
    if (c.bEocOnStart) {
      ASSERT_GE(bytes.size(), 2u);
      EXPECT_EQ(Cea608Disassemble(bytes[bytes.size() - 2], bytes.back()), "{EOC}");
      EXPECT_EQ(e.m_nFrame + bytes.size() / 2 - 1, 300u) << c.mode;
    } else {
      EXPECT_EQ(e.m_nFrame, 300u) << c.mode;
    }
  }
}

TEST(CaptionStreamBuilder, BlankCaptionErasesOnItsStart) {
  Builder b;
  b.Add(100, 0, u"TEXT");
  b.Add(200, 2, u"");
  CCaptionCache cache;
  ASSERT_TRUE(BuildCaptionStream(b.doc, b.ctx, cache, false, false, false, true, -1));
  ASSERT_EQ(cache.GetCount(), 2u);
  EXPECT_EQ(cache.GetEntry(1).m_nFrame, 200u);
  const auto& v = cache.GetEntry(1).m_data[0];
  EXPECT_EQ(Cea608DisassembleBytes(v.data(), v.size()), "{EDM}");
}

TEST(CaptionStreamBuilder, ExportChecksTheOrderOfStartTimes) {
  Builder b;
  b.Add(500, 0, u"LATER");
  b.Add(100, 0, u"EARLIER");
  EXPECT_TRUE(EncodeProgramRows(b.doc, b.ctx, b.doc.GetCapStream(), false, false, false, false, false, -1));
  EXPECT_EQ(b.ctx.m_nErrorId, kErrFormatOrder);
  EXPECT_FALSE(b.doc.GetCapStream().IsSlotUsed(kSlotCC1));  // nothing encoded after the fault
  // Without the check both are encoded.
  Builder c;
  c.Add(500, 0, u"LATER");
  c.Add(100, 0, u"EARLIER");
  EXPECT_TRUE(EncodeProgramRows(c.doc, c.ctx, c.doc.GetCapStream(), false, true, false, false, false, -1));
  EXPECT_EQ(c.doc.GetCapStream().GetPacketCount(kSlotCC1), 2u);
}

TEST(CaptionStreamBuilder, NoDataBeforeTheLowestLimit) {
  struct Case {
    bool bThreeFrame, bScc;
    uint32_t lowest, expected;
  } cases[] = {{false, false, 50, 0}, {false, true, 50, 50}, {true, true, 50, 53}, {true, false, 50, 3}};
  for (const Case& c : cases) {
    Builder b;
    b.Add(2, 0, u"EARLY CAPTION");
    EncodeProgramRows(b.doc, b.ctx, b.doc.GetCapStream(), false, true, false, c.bThreeFrame, c.bScc, -1, c.lowest);
    CTimecode t;
    ASSERT_TRUE(b.doc.GetCapStream().GetEarliestPacketTime(t));
    EXPECT_EQ(static_cast<uint32_t>(t.GetFrames()), c.expected) << c.bThreeFrame << c.bScc;
  }
}

TEST(CaptionStreamBuilder, Line21FrameTable) {
  Builder b;
  CLine21FrameTable table;
  EXPECT_EQ(BuildLine21FrameTable(b.doc, b.ctx, table), 1);  // no rows
  b.Add(100, 0, u"AB");
  ASSERT_EQ(BuildLine21FrameTable(b.doc, b.ctx, table), 0);
  ASSERT_TRUE(table.IsAllocated());
  // The End Of Caption with parity on the start frame; nothing sent elsewhere.
  EXPECT_EQ(table.At(100), (Cea608OddParity(0x14) << 8) | Cea608OddParity(0x2F));
  EXPECT_EQ(table.At(101), 0x8080);
  EXPECT_EQ(table.At(0), 0x8080);
  FreeLine21FrameTable(table);
  EXPECT_FALSE(table.IsAllocated());
}

}  // namespace

#include "codec/XdsPacket.h"
#include "document/CVChipTriggerList.h"

namespace {

// XDS packets of a rated row: network name and call letters (when due), then the content advisory, sent
// twice with the send-twice option, all ending where the caption's bytes begin.
TEST(CaptionStreamBuilder, VChipPropertiesGoWithTheRating) {
  Builder b;
  b.doc.SetExportVChip(true);
  CaptionRowOut r;
  r.m_nStartFrame = 400;
  r.m_strText = u"RATED";
  r.m_vecAttr.assign(5, CaptionCharAttr());
  r.m_bHasVChip = true;
  r.m_vchip.m_nSystem = 0;
  r.m_vchip.m_nMpaaRating = 4;
  CCaptionRowDocWriter w(b.doc, nullptr, 1);
  ASSERT_TRUE(w.WriteRow(r));
  CVChipTriggerList* pool = b.doc.GetVChipTriggerList();
  pool->m_strNetworkName = u"NET";
  pool->m_strCallLetters = u"WQLO";
  pool->m_wSendOptions = kVChipSendTwice;
  pool->m_packets[kVChipPacketCallLetters].m_bSend = false;
  CCaptionCache cache;
  ASSERT_TRUE(BuildCaptionStream(b.doc, b.ctx, cache, false, false, false, true, -1));
  // The packets back to back, the last ending where the caption's bytes begin.
  ASSERT_GE(cache.GetCount(), 2u);
  const CCaptionCacheEntry& cap = cache.GetEntry(cache.GetCount() - 1);
  ASSERT_FALSE(cap.m_data[0].empty());
  std::vector<uint8_t> v;
  uint32_t next = cache.GetEntry(0).m_nFrame;
  for (size_t i = 0; i + 1 < cache.GetCount(); ++i) {
    const auto& e = cache.GetEntry(i);
    EXPECT_EQ(e.m_nFrame, next);
    next = e.m_nFrame + static_cast<uint32_t>(e.m_data[8].size() / 2);
    v.insert(v.end(), e.m_data[8].begin(), e.m_data[8].end());
  }
  EXPECT_EQ(next, cap.m_nFrame);
  // Split the XDS bytes into packets at each end code.
  std::vector<CXdsPacket> packets;
  for (size_t i = 0, start = 0; i + 1 < v.size(); i += 2) {
    if (v[i] != 0x0F) continue;
    CXdsPacket p;
    ASSERT_TRUE(CXdsPacket::Parse(v.data() + start, i + 2 - start, p));
    packets.push_back(p);
    start = i + 2;
  }
  ASSERT_EQ(packets.size(), 4u);  // network name twice, rating twice; call letters are switched off
  EXPECT_EQ(packets[0].m_nClass, kXdsChannel);
  EXPECT_EQ(std::string(packets[0].m_data.begin(), packets[0].m_data.end()), "NET");
  CaptionVChipRating back;
  ASSERT_TRUE(packets[3].ToVChip(back));
  EXPECT_EQ(back, r.m_vchip);
}

}  // namespace

#include "codec/CCapDecoder.h"

namespace {

// An erase that falls inside the next caption's transmission keeps its time: it is sent within the
// caption's bytes, and rows -> 608 -> rows comes back equal.
TEST(CaptionStreamBuilder, EraseInsideTheNextTransmissionKeepsItsTime) {
  for (bool bDup : {false, true}) {
    Builder b;
    b.Add(100, 0, u"FIRST");
    b.Add(200, 0, u"");
    b.Add(205, 0, u"A LONGER SECOND CAPTION\rON TWO LINES");
    CCaptionCache cache;
    ASSERT_TRUE(BuildCaptionStream(b.doc, b.ctx, cache, bDup, false, false, true, -1));
    ASSERT_EQ(cache.GetCount(), 2u) << bDup;  // the erase went into the second caption
    CCaptionRowCollector rows;
    CCapDecoder dec;
    dec.Init(nullptr, &rows, 1, b.doc.GetTimeCodeMode());
    dec.BeginDecoding();
    for (const CCaptionCacheEntry& e : cache.GetEntries())
      ASSERT_TRUE(dec.DecodeCaptionFileData(e.m_nFrame, e.m_data[0].data(), e.m_data[0].size(), 0));
    dec.EndDecoding();
    ASSERT_EQ(rows.m_rows.size(), 3u) << bDup;
    EXPECT_EQ(rows.m_rows[0].m_nStartFrame, 100u);
    EXPECT_EQ(rows.m_rows[1].m_nStartFrame, 200u);
    EXPECT_TRUE(rows.m_rows[1].m_strText.empty());
    EXPECT_EQ(rows.m_rows[2].m_nStartFrame, 205u);
    EXPECT_EQ(rows.m_rows[2].m_strText, u"A LONGER SECOND CAPTION\rON TWO LINES");
  }
}


// Rows that share one stored text (a long program repeats its captions) are read once per build and take
// their cells from the build's memo: each row formats as it does in a build of its own, before and after the
// compose control's default format changes.
TEST(CaptionStreamBuilder, RowsSharingATextFormatAsInABuildOfTheirOwn) {
  Builder b;
  auto add = [&](uint32_t frame, const std::u16string& text, int nBackgroundFrom) {
    CaptionRowOut r;
    r.m_nStartFrame = frame;
    r.m_strText = text;
    r.m_vecAttr.assign(text.size(), CaptionCharAttr());
    for (size_t i = static_cast<size_t>(nBackgroundFrom); i < text.size(); ++i) r.m_vecAttr[i].m_nBackground = 2;
    CCaptionRowDocWriter w(b.doc, nullptr, b.doc.GetRowCount() + 1);
    ASSERT_TRUE(w.WriteRow(r));
  };
  add(100, u"SHARED ROW", 3);
  add(200, u"OTHER", 0);
  add(300, u"SHARED ROW", 3);
  add(400, u"OTHER", 0);
  std::string first, third;
  ASSERT_TRUE(b.doc.GetRowText(1, first));
  ASSERT_TRUE(b.doc.GetRowText(3, third));
  ASSERT_EQ(first, third);
  auto bytesOf = [&](CaptionBuildContext& ctx, int nRow) {
    uint16_t mode = 0;
    bool bBlank = true;
    EXPECT_TRUE(FormatRowBytes(b.doc, ctx, nRow, nRow, mode, bBlank));
    EXPECT_FALSE(bBlank);
    return std::vector<uint8_t>(ctx.m_pBlock->Out, ctx.m_pBlock->Out + ctx.m_pBlock->OutLen);
  };
  auto alone = [&](int nRow) {
    CaptionDeviceBlock block;
    CapDevInit(&block);
    PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
    CaptionBuildContext ctx;
    ctx.m_pBlock = &block;
    ctx.m_pReporter = &b.rep;
    return bytesOf(ctx, nRow);
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(bytesOf(b.ctx, r), alone(r)) << "pass " << pass << " row " << r;
    // A yellow default for the second pass: the memo keeps the cells of one default only.
    CHARFORMAT2W def;
    b.doc.GetComposeCtrl()->GetDefaultCharFormat(def);
    def.dwEffects &= ~CFE_AUTOCOLOR;
    def.crTextColor = CaptionColourToRgb(kCaptionColourYellow);
    b.doc.GetComposeCtrl()->SetDefaultCharFormat(def);
  }
}

// The cells the decoder's document writer keeps with a stored text are those that reading the text back gives,
// from the compose control's default format and from another: every character of the 608 sets, every look,
// line breaks in a look other than the text before them, spaces at the edges of a background, blanks at the
// end, and an empty text. A row built from them gives the bytes of the cells read back.
TEST(CaptionStreamBuilder, KeptCellsAreThoseTheStoredTextReadsAs) {
  std::u16string repertoire;
  for (int b = 0x20; b < 0x80; ++b) repertoire += Cea608BasicChar(static_cast<uint8_t>(b));
  for (int b = 0x30; b < 0x40; ++b) repertoire += Cea608Classify(0x11, static_cast<uint8_t>(b)).m_ch1;
  for (uint8_t b1 : {uint8_t(0x12), uint8_t(0x13)})
    for (int b = 0x20; b < 0x40; ++b) repertoire += Cea608Classify(b1, static_cast<uint8_t>(b)).m_ch1;
  repertoire += u"\u00B6";  // the transparent space as the decoder writes it
  std::u16string lines;  // the repertoire in lines of 32
  for (size_t i = 0; i < repertoire.size(); ++i) lines += (i > 0 && i % 32 == 0 ? u"\r" : u"") + repertoire.substr(i, 1);
  auto plain = [](size_t) { return CaptionCharAttr(); };
  auto every = [](size_t i) {  // every look in turn, changing at every unit
    CaptionCharAttr a;
    a.m_nColour = static_cast<uint8_t>(i % 9);
    a.m_nBackground = static_cast<uint8_t>((i / 3) % 9);
    a.m_bItalic = i % 2 == 1;
    a.m_bUnderline = i % 5 == 0;
    a.m_bFlash = i % 7 == 0;
    return a;
  };
  auto runs = [](size_t i) {  // a background and a colour in runs of a few units
    CaptionCharAttr a;
    a.m_nBackground = (i / 4) % 2 ? kCaptionColourBlack : 0;
    a.m_nColour = (i / 3) % 3 == 1 ? kCaptionColourRed : kCaptionColourWhite;
    return a;
  };
  struct Case {
    std::u16string text;
    std::function<CaptionCharAttr(size_t)> look;
  } cases[] = {
      {lines, plain}, {lines, every}, {lines, runs},
      {u"\rLEAD  \r  MID \r\rEND  \r ", every}, {u"\rLEAD  \r  MID \r\rEND  \r ", runs},
      {u"A B  C", runs}, {u"   ", runs}, {u"", plain},
  };
  CHARFORMAT2W other = DefaultCaptionCharFormat();
  other.dwEffects = CFE_ITALIC | CFE_BOLD;
  other.crTextColor = CaptionColourToRgb(kCaptionColourYellow);
  other.crBackColor = CaptionColourToRgb(kCaptionColourBlue);
  other.SetFaceName(u"Arial");
  for (size_t k = 0; k < std::size(cases); ++k) {
    Builder b;
    CaptionRowOut r;
    r.m_strText = cases[k].text;
    for (size_t i = 0; i < r.m_strText.size(); ++i) r.m_vecAttr.push_back(cases[k].look(i));
    CCaptionRowDocWriter w(b.doc, nullptr, 1);
    ASSERT_TRUE(w.WriteRow(r));
    const CRowText* pText = b.doc.GetRowTextRef(1);
    ASSERT_NE(pText, nullptr);
    const auto* pNote = dynamic_cast<const CCaptionCellsNote*>(pText->Note());
    ASSERT_NE(pNote, nullptr) << k;
    CHARFORMAT2W def;
    b.doc.GetComposeCtrl()->GetDefaultCharFormat(def);
    for (const CHARFORMAT2W& from : {def, other}) {
      CCaptionEditCtrl ctrl;
      ctrl.SetDefaultCharFormat(from);
      ctrl.SetRtf(pText->str());
      CaptionLayoutInfo info{};
      std::u16string cells;
      std::vector<uint16_t> attribs;
      GetCellText(ctrl, &info, cells, attribs);
      std::vector<uint16_t> scratch;
      EXPECT_EQ(cells, pNote->m_text) << k;
      EXPECT_EQ(attribs, pNote->Words(scratch)) << k;
      // Cells in one look keep one word.
      EXPECT_EQ(pNote->m_attribs.empty(), std::adjacent_find(attribs.begin(), attribs.end(), std::not_equal_to<>()) == attribs.end()) << k;
    }
    // The row's bytes are those of the cells read back with the compose control.
    CCaptionEditCtrl& ctrl = *b.doc.GetComposeCtrl();
    ctrl.SetRtf(pText->str());
    CaptionLayoutInfo info;
    ASSERT_TRUE(GetRowLayoutInfo(b.doc, 1, info));
    std::u16string cells;
    std::vector<uint16_t> attribs;
    GetCellText(ctrl, &info, cells, attribs);
    CaptionDeviceBlock block;
    CapDevInit(&block);
    PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
    const bool bBlank = std::all_of(cells.begin(), cells.end(), [](char16_t c) { return c == u' ' || c == u'\r'; });
    // (A look changing at every unit needs more columns than a row has: both builds refuse it.)
    CapDevClearOutput(&block);
    const bool bEncoded =
        bBlank || CapDevEncodeCaption(&block, &info, false, cells.c_str(), static_cast<int>(cells.size()), attribs.data());
    uint16_t mode = 0;
    bool bAllBlank = false;
    b.ctx.m_bSuppressMessages = true;
    EXPECT_EQ(FormatRowBytes(b.doc, b.ctx, 1, 1, mode, bAllBlank), bEncoded) << k;
    EXPECT_EQ(bAllBlank, bBlank) << k;
    if (bEncoded) {
      EXPECT_EQ(std::vector<uint8_t>(b.block.Out, b.block.Out + b.block.OutLen),
                bBlank ? std::vector<uint8_t>() : std::vector<uint8_t>(block.Out, block.Out + block.OutLen))
          << k;
    }
  }

  // A text in a font of another code page is read back as it is: its writer keeps no cells with it.
  Builder b;
  CHARFORMAT2W symbol = DefaultCaptionCharFormat();
  symbol.bCharSet = SYMBOL_CHARSET;
  symbol.SetFaceName(u"Symbol");
  b.doc.GetComposeCtrl()->SetDefaultCharFormat(symbol);
  b.Add(100, 0, u"NOTHING KEPT");
  const CRowText* pText = b.doc.GetRowTextRef(1);
  ASSERT_NE(pText, nullptr);
  EXPECT_EQ(pText->Note(), nullptr);
}

}  // namespace
