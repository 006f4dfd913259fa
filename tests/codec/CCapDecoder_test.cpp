// CEA-608 decoder: caption modes, pacing and the byte-stream rules, written in the test notation.
#include "codec/CCapDecoder.h"

#include <gtest/gtest.h>

#include "codec/Cea608Codes.h"
#include "tests/codec/Cea608Notation.h"

namespace {

struct Decoded {
  CCaptionRowCollector sink;
  CCapDecoder dec;
  explicit Decoded(uint32_t mask = 0x001, int mode = 0) {
    dec.Init(nullptr, &sink, 1, mode);
    dec.SetOptions(mask, false, false, false, false, false);
    dec.BeginDecoding();
  }
  void Feed(uint32_t frame, const std::string& notation, int channel = 0) {
    std::vector<uint8_t> b = Compile608(notation, channel);
    ASSERT_TRUE(dec.DecodeCaptionFileData(frame, b.data(), b.size(), (channel & 3) >= 2 ? 1 : 0));
  }
  const std::vector<CaptionRowOut>& End() {
    dec.EndDecoding();
    return sink.m_rows;
  }
};

std::string Utf8(const std::u16string& s) {
  std::string o;
  for (char16_t c : s) {
    if (c == u'\r') o += "\\n";
    else if (c < 0x80) o += static_cast<char>(c);
    else o += '?';
  }
  return o;
}

TEST(Cea608Notation, CompilesAndDisassemblesBack) {
  struct Case {
    const char* text;
    int channel;
    const char* bytes;
  } cases[] = {
      {"{RCL}{1504}HEY{EOC}", 0, "1420 1472 4845 5900 142f"},
      {"{RCL}{1504}HEY{EOC}", 1, "1c20 1c72 4845 5900 1c2f"},
      {"{RCL}{0100}A{EOC}", 2, "1520 1150 4100 152f"},
      {"{15REDU}{ITA}x{\xE2\x99\xAA}", 0, "1469 112e 7800 1137"},
      {"\xC3\xA9{TO2}{BBKS}", 0, "5c00 1722 102f"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Compile608(c.text, c.channel);
    std::string hex;
    for (size_t i = 0; i < b.size(); i += 2) {
      char w[8];
      std::snprintf(w, sizeof w, "%s%02x%02x", i ? " " : "", b[i], b[i + 1]);
      hex += w;
    }
    EXPECT_EQ(hex, c.bytes) << c.text;
    if (c.channel == 0) {
      EXPECT_EQ(Cea608DisassembleBytes(b.data(), b.size()), c.text);
    }
  }
}

// Every character of the 608 sets finds its own code back (one loop over the sets).
TEST(Cea608Codes, EveryCharacterEncodesToItself) {
  for (uint8_t b = 0x20; b < 0x80; ++b) {
    char16_t c = Cea608BasicChar(b);
    Cea608CharCode k = Cea608FindChar(c);
    ASSERT_EQ(k.m_set, Cea608CharCode::Basic) << int(b);
    EXPECT_EQ(k.m_b1, b);
  }
  for (uint8_t b = 0x30; b < 0x40; ++b) {
    if (b == 0x39) continue;  // transparent space
    Cea608CharCode k = Cea608FindChar(Cea608SpecialChar(b));
    EXPECT_EQ(k.m_set, Cea608CharCode::Special);
    EXPECT_EQ(k.m_b2, b);
  }
  for (uint8_t set : {uint8_t(0x12), uint8_t(0x13)}) {
    for (uint8_t b = 0x20; b < 0x40; ++b) {
      char16_t c = Cea608ExtendedChar(set, b);
      Cea608CharCode k = Cea608FindChar(c);
      if (k.m_set == Cea608CharCode::Basic) continue;  // ASCII look-alikes ({ } \ ^ _ | ~ ' *) have basic codes
      EXPECT_EQ(k.m_set, Cea608CharCode::Extended) << int(set) << " " << int(b);
      EXPECT_EQ(k.m_b1, set);
      EXPECT_EQ(k.m_b2, b);
      EXPECT_GE(k.m_fallback, 0x20);
    }
  }
}

// Parity against a second formula: bit 7 makes the count of one bits odd.
TEST(Cea608Codes, OddParityOverAllBytes) {
  for (int b = 0; b < 256; ++b) {
    uint8_t p = Cea608OddParity(static_cast<uint8_t>(b));
    int ones = 0;
    for (int k = 0; k < 8; ++k) ones += (p >> k) & 1;
    EXPECT_EQ(ones % 2, 1);
    EXPECT_EQ(p & 0x7F, b & 0x7F);
    EXPECT_TRUE(Cea608ParityOk(p));
  }
}

TEST(CCapDecoder, PopOnCaptionStartsAtEndOfCaption) {
  Decoded d;
  d.Feed(100, "{RCL}{ENM}{1404}HELLO{1504}WORLD{EOC}");
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  // pairs: RCL 100, ENM 101, PAC 102, HE LL O_ 103-105, PAC 106, WO RL D_ 107-109, EOC 110
  EXPECT_EQ(rows[0].m_nStartFrame, 110u);
  EXPECT_EQ(rows[0].m_nDisplayMode, 0);
  EXPECT_EQ(Utf8(rows[0].m_strText), "HELLO\\nWORLD");
  EXPECT_EQ(rows[0].m_nJustify, 1);
  EXPECT_FLOAT_EQ(rows[0].m_fHorzPos, 4.0f / 32.0f);
  EXPECT_FLOAT_EQ(rows[0].m_fVertPos, -2.0f);
  EXPECT_EQ(rows[0].m_nScreenRow, 14);
}

// End Of Caption swaps the memories: what was shown comes back with the next one, with every row it held,
// and an erase of one memory leaves the other as it is.
TEST(CCapDecoder, MemoriesSwapAtEndOfCaption) {
  Decoded d;
  d.Feed(100, "{RCL}{ENM}{1404}ONE{EOC}");
  d.Feed(200, "{RCL}{1404}TWO{EOC}");          // written over the memory that was shown first (empty)
  d.Feed(300, "{EOC}");                        // ONE again
  d.Feed(400, "{ENM}{EOC}");                   // TWO erased and shown: a clear
  d.Feed(500, "{RCL}{1504}AB{EOC}");           // into the memory that still holds ONE on row 14
  d.Feed(600, "{RCL}{ENM}{0204}TOP{EOC}");
  d.Feed(700, "{RDC}{1504}XY");                // painted into the shown caption: TOP stays beside XY
  const auto& rows = d.End();
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(Utf8(r.m_strText) + "/" + std::to_string(r.m_nDisplayMode));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"ONE/0", "TWO/0", "ONE/0", "/0", "ONE\\nAB/0", "TOP/0", "TOP/1", "XY/1"}));
}

// Resume Direct Captioning erases no memory (EIA-608-B Annex B.7; 47 CFR 15.119 (f)(1)(x)): paint-on
// writes into the displayed memory, so what is on screen stays there beside what is painted, until an
// erase or an End Of Caption. Each case is SCC lines at frames (30 a second) and the captions, a caption
// being its rows (text/mode) with the frame they start at.
struct PaintCase {
  const char* name;
  std::vector<std::pair<uint32_t, std::string>> lines;
  std::vector<std::string> captions;
};

TEST(CCapDecoder, ResumeDirectCaptioningKeepsTheScreen) {
  const PaintCase cases[] = {
      // Two paint-on captions on rows 14 and 1: FFmpeg shows "8989" and "yzyz" together until the erase.
      {"paint-on rows", {{30, "{x94299452797a797a}"}, {90, "{x942991d038b938b9}"}, {180, "{x942c}"}},
       {"30 yzyz/1", "90 8989/1 yzyz/1", "180 /0"}},
      // Painted into a pop-on caption on screen: the caption keeps its row with the painted one until the
      // erase.
      {"into pop-on, then erase", {{30, "{x942094ae9452c1c2942f}"}, {90, "{x942991d043c4}"}, {180, "{x942c}"}},
       {"34 AB/0", "90 CD/1 AB/1", "180 /0"}},
      // Until the next End Of Caption, which shows the other memory: the caption loaded there. ttconv reads
      // this file (lines at 1, 3, 5 and 7 s) as AB, then CD and AB, then AB alone.
      {"into pop-on, then end of caption",
       {{30, "{x942094ae9452c1c2942f}"}, {90, "{x942991d043c4}"}, {150, "{x94209452c1c2942f}"}, {210, "{x942c}"}},
       {"34 AB/0", "90 CD/1 AB/1", "153 AB/0", "210 /0"}},
  };
  for (const PaintCase& c : cases) {
    Decoded d;
    for (const auto& [frame, line] : c.lines) d.Feed(frame, line);
    std::vector<std::string> captions;
    for (const auto& r : d.End()) {
      const std::string row = Utf8(r.m_strText) + "/" + std::to_string(r.m_nDisplayMode);
      if (!captions.empty() && captions.back().rfind(std::to_string(r.m_nStartFrame) + " ", 0) == 0)
        captions.back() += " " + row;
      else
        captions.push_back(std::to_string(r.m_nStartFrame) + " " + row);
    }
    EXPECT_EQ(captions, c.captions) << c.name;
  }
}

// Resume Direct Captioning erases nothing (47 CFR 15.119): received again in paint-on, the next caption paints
// over the cells it reaches and the rest of that row stays shown beside it (SCC 9429 9452 97a2 797a 797a, then
// 9429 9452 b8b9 b8b9).
TEST(CCapDecoder, ResumeDirectCaptioningInPaintOnErasesNothing) {
  Decoded d;
  d.Feed(30, "{x9429945297a2797a797a}");  // row 14, columns 6 to 9
  d.Feed(90, "{x94299452b8b9b8b9}");      // row 14, columns 4 to 7
  d.Feed(180, "{x942c}");
  const auto& rows = d.End();
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(Utf8(r.m_strText) + "/" + std::to_string(r.m_nDisplayMode));
  EXPECT_EQ(texts, (std::vector<std::string>{"yzyz/1", "8989yz/1", "/0"}));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_FLOAT_EQ(rows[1].m_fHorzPos, 4.0f / 32.0f);
}

TEST(CCapDecoder, LineAlignmentGivesJustification) {
  struct Case {
    const char* notation;
    int justify;
    float horz;
    size_t rows;
  } cases[] = {
      {"{RCL}{1412}{TO2}ABCD{1512}{TO3}AB{EOC}", 2, -1.0f, 1},   // 14 = 16 - 4/2, 15 = 16 - 2/2
      {"{RCL}{1428}ABCD{1528}{TO2}AB{EOC}", 4, -2.0f, 1},        // both end in column 32
      {"{RCL}{1400}ABCD{1500}AB{EOC}", 1, 0.0f, 1},              // left margin
      {"{RCL}{1400}ABCD{1508}AB{EOC}", 1, 0.0f, 2},              // no common alignment: two rows
  };
  for (const Case& c : cases) {
    Decoded d;
    d.Feed(0, c.notation);
    const auto& rows = d.End();
    ASSERT_EQ(rows.size(), c.rows) << c.notation;
    EXPECT_EQ(rows[0].m_nJustify, c.justify) << c.notation;
    EXPECT_FLOAT_EQ(rows[0].m_fHorzPos, c.horz) << c.notation;
    if (c.rows == 2) {
      EXPECT_EQ(rows[1].m_nStartFrame, rows[0].m_nStartFrame);
    }
  }
}

TEST(CCapDecoder, MidRowCodesAndLooks) {
  Decoded d;
  d.Feed(0, "{RCL}{1500}an{RED}{ITA}word{WHI}rest{EOC}");
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Utf8(rows[0].m_strText), "an word rest");
  ASSERT_EQ(rows[0].m_vecAttr.size(), 12u);
  EXPECT_EQ(rows[0].m_vecAttr[2].m_nColour, kCaptionColourDefault);  // the space keeps the look before
  EXPECT_EQ(rows[0].m_vecAttr[3].m_nColour, kCaptionColourRed);
  EXPECT_TRUE(rows[0].m_vecAttr[3].m_bItalic);
  EXPECT_FALSE(rows[0].m_vecAttr[8].m_bItalic);  // the space after "word"
  EXPECT_EQ(rows[0].m_vecAttr[9].m_nColour, kCaptionColourDefault);
}

TEST(CCapDecoder, SpecialAndExtendedCharacters) {
  Decoded d;
  d.Feed(0, "{RCL}{1500}\xE2\x99\xAA A{\xC3\x84} \xC3\xA9{EOC}");  // ♪ A then Ä replacing it, é
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_strText, u"\u266A \u00C4 \u00E9");
}

TEST(CCapDecoder, GlaModeKeepsTheCharacterBeforeAnExtendedOne) {
  Decoded d;
  d.dec.m_bGlaMode = true;
  d.Feed(0, "{RCL}{1500}A{\xC3\x84}{EOC}");
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_strText, u"A\u00C4");
}

TEST(CCapDecoder, RollUpRowsStartAtTheirControlGroup) {
  Decoded d;
  d.Feed(10, "{RU2}{CR}{1500}LINE ONE");
  d.Feed(40, "{RU2}{CR}{1500}LINE TWO");
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].m_nStartFrame, 10u);
  EXPECT_EQ(rows[1].m_nStartFrame, 40u);
  EXPECT_EQ(rows[0].m_nDisplayMode, 2);
  EXPECT_EQ(Utf8(rows[1].m_strText), "LINE TWO");
  EXPECT_FLOAT_EQ(rows[1].m_fVertPos, -2.0f);
}

TEST(CCapDecoder, PaintOnAndClear) {
  Decoded d;
  d.Feed(10, "{EDM}{RDC}{0100}TOP");
  d.Feed(50, "{EDM}");
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].m_nStartFrame, 10u);
  EXPECT_EQ(rows[0].m_nDisplayMode, 1);
  EXPECT_FLOAT_EQ(rows[0].m_fVertPos, 0.0f);
  EXPECT_TRUE(rows[1].m_strText.empty());
  EXPECT_EQ(rows[1].m_nStartFrame, 50u);
}

// The byte-stream rules of DecodeCaptionFileData.
TEST(CCapDecoder, NullPairKeepsItsFrame) {
  Decoded d;
  d.Feed(0, "{RCL}{1500}AB{NUL}{NUL}{EOC}");
  ASSERT_EQ(d.End().size(), 1u);
  EXPECT_EQ(d.sink.m_rows[0].m_nStartFrame, 5u);
}

TEST(CCapDecoder, DoubledCodesActOnceTripledTwice) {
  struct Case {
    const char* notation;
    const char16_t* text;
  } cases[] = {
      {"{RCL}{1500}ABC{BS}{BS}{EOC}{EOC}", u"AB"},
      {"{RCL}{1500}ABC{BS}{BS}{BS}{EOC}", u"A"},
      {"{RCL}{1500}ABC{BS}{NUL}{BS}{EOC}", u"AB"},  // a null pair between does not make it a second code
      {"{RCL}{1500}\xE2\x99\xAA\xE2\x99\xAA\xE2\x99\xAA{EOC}", u"\u266A\u266A"},
  };
  for (const Case& c : cases) {
    Decoded d;
    d.Feed(0, c.notation);
    const auto& rows = d.End();
    ASSERT_EQ(rows.size(), 1u) << c.notation;
    EXPECT_EQ(rows[0].m_strText, c.text) << c.notation;
  }
}

TEST(CCapDecoder, PadKeepsControlCodesOnEvenPositions) {
  Decoded d;
  // RCL, PAC, 'A', then EOC starting on an odd byte position: a pad is inserted before it.
  std::vector<uint8_t> b = {0x14, 0x20, 0x14, 0x70, 0x41, 0x14, 0x2F};
  ASSERT_TRUE(d.dec.DecodeCaptionFileData(0, b.data(), b.size(), 0));
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_strText, u"A");
  EXPECT_EQ(rows[0].m_nStartFrame, 3u);
}

TEST(CCapDecoder, OverlappingChunkContinuesFromTheEnd) {
  Decoded d;
  d.Feed(10, "{RCL}{1500}ABCDEF");  // five pairs: frames 10 to 14
  d.Feed(12, "{EOC}");              // starts before 15: moved to 15
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_nStartFrame, 15u);
}

TEST(CCapDecoder, FilmModeSharesEveryFourthFrame) {
  Decoded d(0x001, 3);
  d.Feed(0, "{RCL}{1500}ABCDEF{EOC}");  // six pairs: frames 0, 0, 1, 2, 3, 4
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_nStartFrame, 4u);
}

TEST(CCapDecoder, MoreThan1100BytesAreRefused) {
  Decoded d;
  std::vector<uint8_t> big(1101, 0x41);
  EXPECT_FALSE(d.dec.DecodeCaptionFileData(0, big.data(), big.size(), 0));
  // 900 bytes that need a pad before every control pair: 1200 bytes with padding.
  std::vector<uint8_t> padded;
  for (int i = 0; i < 300; ++i) padded.insert(padded.end(), {0x41, 0x14, 0x20});
  EXPECT_FALSE(d.dec.DecodeCaptionFileData(0, padded.data(), padded.size(), 0));
  std::vector<uint8_t> ok(1100, 0x41);
  EXPECT_TRUE(d.dec.DecodeCaptionFileData(0, ok.data(), ok.size(), 0));
  EXPECT_TRUE(d.End().empty());
}

TEST(CCapDecoder, ChannelsAreKeptApart) {
  Decoded d(0x002);
  d.Feed(0, "{RCL}{1500}ONE{EOC}", 0);
  d.Feed(20, "{RCL}{1500}TWO{EOC}", 1);
  d.Feed(0, "{RCL}{1500}THREE{EOC}", 2);
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_strText, u"TWO");
  EXPECT_EQ(rows[0].m_nChannel, kCaptionChannelCC2);
}

TEST(CCapDecoder, OverIndentCorrectionShiftsTheRow) {
  Decoded d;
  d.dec.m_bCorrectOverIndent = true;
  d.Feed(0, "{RCL}{1528}{TO1}ABCD{EOC}");
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_strText, u"ABCD");
  EXPECT_EQ(rows[0].m_vecLineColumns[0], 28);  // A B C D in columns 28 to 31
}

}  // namespace

namespace {

TEST(CCapDecoder, TextModeLinesOnT1) {
  Decoded d(0x010);
  d.Feed(5, "{TR}{RTD}FIRST TEXT{CR}SECOND{CR}");
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].m_strText, u"FIRST TEXT");
  EXPECT_EQ(rows[0].m_nChannel, kCaptionChannelT1);
  EXPECT_EQ(rows[0].m_nStartFrame, 5u);
  EXPECT_EQ(rows[1].m_strText, u"SECOND");
}

// Live retrieval: bytes one at a time, bit 7 marking field 2; pairs form per field.
TEST(CCapDecoder, RetrievedBytesPairPerField) {
  CCaptionRowCollector sink;
  CCapDecoder dec;
  dec.Init(nullptr, &sink, 1);
  dec.SetOptions(0x005, false, false, false, false, false);  // CC1 and CC3
  dec.BeginDecoding();
  std::vector<uint8_t> f1 = Compile608("{RCL}{1500}ONE{EOC}", 0);
  std::vector<uint8_t> f2 = Compile608("{RCL}{1500}THREE{EOC}", 2);
  bool bChanged = false;
  uint32_t frame = 0;
  for (size_t i = 0; i < std::max(f1.size(), f2.size()); ++i, ++frame) {
    if (i < f1.size()) bChanged |= dec.ProcessRetrievedByte({frame, 0, f1[i]});
    if (i < f2.size()) bChanged |= dec.ProcessRetrievedByte({frame, 0, static_cast<uint8_t>(f2[i] | 0x80)});
  }
  EXPECT_TRUE(bChanged);
  dec.FinishDecoding();
  ASSERT_EQ(sink.m_rows.size(), 2u);
  EXPECT_EQ(sink.m_rows[0].m_strText, u"ONE");
  EXPECT_EQ(sink.m_rows[1].m_strText, u"THREE");
  EXPECT_EQ(sink.m_rows[1].m_nChannel, kCaptionChannelCC3);
  EXPECT_EQ(dec.m_nCurrentRow, 3);
}

}  // namespace

namespace {

// The device layout takes at most four lines per cell: a five-line caption becomes two rows of one start.
TEST(CCapDecoder, FiveLineCaptionBecomesTwoRows) {
  Decoded d;
  d.Feed(0, "{RCL}{1100}ONE{1200}TWO{1300}THREE{1400}FOUR{1500}FIVE{EOC}");
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].m_strText, u"ONE\rTWO\rTHREE\rFOUR");
  EXPECT_EQ(rows[1].m_strText, u"FIVE");
  EXPECT_EQ(rows[1].m_nStartFrame, rows[0].m_nStartFrame);
}

// A transparent space before the text positions it; one inside the text is the caption text's
// transparent-space symbol U+00B6, which the encoder sends as the transparent space again.
TEST(CCapDecoder, TransparentSpaceInTheTextIsItsSymbol) {
  Decoded d;
  d.Feed(0, "{RCL}{1500}{TSP}A{TSP}B{EOC}");
  const auto& rows = d.End();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_strText, u"A\u00B6B");
  EXPECT_EQ(rows[0].m_vecLineColumns[0], 1);
}

}  // namespace

// Bytes whose pads take them past one call's limit are decoded in parts; DecodeItem does so for long items.
TEST(CCapDecoder, BytesThatGrowByPadsAreDecodedInParts) {
  std::vector<uint8_t> b = Compile608("{RCL}{1500}", 0);
  for (int i = 0; i < 300; ++i) b.insert(b.end(), {0x41, 0x11, 0x20});  // a mid-row code on an odd position
  const std::vector<uint8_t> eoc = Compile608("{EOC}", 0);
  b.insert(b.end(), eoc.begin(), eoc.end());
  {
    Decoded d;
    EXPECT_FALSE(d.dec.DecodeCaptionFileData(0, b.data(), b.size(), 0));
    EXPECT_TRUE(d.dec.DecodeCaptionFileDataInParts(0, b.data(), b.size(), 0));
    const auto& rows = d.End();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].m_nStartFrame, 2 + 300 * 2, 2);
  }
  Decoded d;
  CCapDecoderItem item;
  item.SetTimecode(0, 0);
  for (uint8_t x : b) item.AddByte(x);
  EXPECT_TRUE(d.dec.DecodeItem(item, true));
  EXPECT_EQ(d.End().size(), 1u);
}
