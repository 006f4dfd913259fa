// The subtitle card's command language: initialisation, pages of pop-on captions, the Digital PC-Codi's text
// slots, keyed windows, transparency, fades, character output, measured and unmeasured placement, the
// bounded output, and the reply parsers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/ICapDevSubtitleCard.h"
#include "tests/devices/capdev/CapDevTestUtil.h"

namespace {

// Checks the text commands built for the subtitle card and the parsers for its replies. The
// helpers prepare a block, clear its output, make one library call and return the bytes as a
// string. The block keeps state between calls, such as the shown page, the next text slot, the
// keyed flag and the video insert, so the order of calls within a test matters. The last tests
// feed reply lines, single bytes and board addresses straight to the parsers.
std::string Out(const CaptionDeviceBlock& b) { return std::string(reinterpret_cast<const char*>(b.Out), b.OutLen); }

// Attaches the card's routine table once MakeBlock has prepared the block; tests call it again to
// switch to another card type.
void CardBlock(CaptionDeviceBlock& b, int type) {
  capdevtest::MakeBlock(b, type);
  b.SubtitleCard = CapDevCardRoutines();
}

// One caption of the given rows (one row per string), laid out by the library.
bool EncodeRows(CaptionDeviceBlock& b, int mode, const std::vector<std::u16string>& rows, int justify = kCapJustLeft,
                const std::vector<uint16_t>* attribs = nullptr) {
  std::u16string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    // A carriage return goes between rows but not after the last, so AB and CD become "AB\rCD" and
    // no empty row is added.
    if (i) text += u'\r';
    text += rows[i];
  }
  CaptionLayoutInfo info = {};
  info.Mode = mode;
  // Row and indent are pixel positions here: 300 and 40 come back as coordinates in the placement
  // and window commands.
  info.BaseRow = 300;
  info.Indent = 40;
  info.Justify = justify;
  info.FontNumber = b.NormalFont;
  info.FirstAttr = 7;
  // The flag and the array passed below must agree, so both follow the same pointer.
  if (attribs != nullptr) info.HasAttribs = 1;
  CapDevClearOutput(&b);
  return CapDevEncodeCaption(&b, &info, false, text.data(), static_cast<int>(text.size()),
                             attribs != nullptr ? attribs->data() : nullptr);
}

std::string EndOfCaption(CaptionDeviceBlock& b, int mode) {
  // Removes the caption's own commands, so the result holds just what ending it adds.
  CapDevClearOutput(&b);
  CapDevEndOfCaption(&b, mode, false);
  return Out(b);
}

// Besides returning the commands, this updates the block: the keyed flag, the video insert and the
// current font are set here from the transparency.
std::string Init(CaptionDeviceBlock& b) {
  CapDevClearOutput(&b);
  CapDevSendInit(&b, false, true);
  return Out(b);
}

bool Contains(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

TEST(CapDevCard, PopOnPagesSwapAfterTheFacadeToggle) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevChyronPcCodi);
  ASSERT_EQ(b.DispFrame, 1);
  ASSERT_TRUE(EncodeRows(b, kCapModePopOn, {u"HELLO"}));
  // Page 1 is on display, so the caption is built on page 2 and the end of caption then shows that
  // page.
  EXPECT_EQ(Out(b).rfind(R"(\PB\2\\)", 0), 0u) << Out(b);
  EXPECT_EQ(EndOfCaption(b, kCapModePopOn), R"(\SD\2\1\\)");
  // Ending a caption does not change the page number in the block. Without this call the next
  // caption would be built on page 2 again, the page now on display.
  CapDevToggleCardPage(&b);
  ASSERT_TRUE(EncodeRows(b, kCapModePopOn, {u"AGAIN"}));
  EXPECT_EQ(Out(b).rfind(R"(\PB\1\\)", 0), 0u) << Out(b);
}

TEST(CapDevCard, DigitalCardNumbersRowsByTextSlot) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevDigitalPcCodi);
  std::vector<int> slots;
  // Five captions for four slots: the fifth has to wrap round to 0.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(EncodeRows(b, kCapModePaintOn, {u"ROW"}));
    const std::string s = Out(b);
    const size_t tp = s.find(R"(\TP\)");
    ASSERT_NE(tp, std::string::npos);
    // The four characters of the command name are skipped; a single digit is enough because slots
    // run from 0 to 3.
    slots.push_back(s[tp + 4] - '0');
    // The placement command carries the same number.
    EXPECT_TRUE(Contains(s, std::string(R"(\DT\)") + static_cast<char>('0' + slots.back()) + "\\")) << s;
  }
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 0}));
  // A pop-on caption starts again at slot 0.
  ASSERT_TRUE(EncodeRows(b, kCapModePopOn, {u"POP"}));
  EXPECT_EQ(Out(b).rfind(R"(\SD\1\2\\\PB\N\\)", 0), 0u);
  // After 0, 1, 2, 3, 0 the next paint-on slot would be 1, so a 0 here proves the restart.
  EXPECT_TRUE(Contains(Out(b), R"(\TP\0\\)"));
}

TEST(CapDevCard, KeyedCardWithABlankRowOpensTheWholeScreen) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevChyronPcCodi);
  b.Transparency = 100;
  // The keyed flag comes from the initialisation; setting the transparency alone would leave it
  // unchanged.
  Init(b);
  ASSERT_EQ(b.CardKeyed, 1);
  ASSERT_TRUE(EncodeRows(b, kCapModePaintOn, {u"ONE", u"   ", u"THREE"}));
  const std::string s = Out(b);
  EXPECT_TRUE(Contains(s, R"(\TP\1\\)"));
  // The blank row sends no text but keeps its number, so the third row is still 3.
  EXPECT_FALSE(Contains(s, R"(\TP\2\\)"));
  EXPECT_TRUE(Contains(s, R"(\TP\3\\)"));
  const std::string tail = R"(\VW\1\0\0\666\485\\)";
  // Guards the subtraction below, which would wrap round on an output shorter than the tail.
  ASSERT_GE(s.size(), tail.size());
  EXPECT_EQ(s.substr(s.size() - tail.size()), tail) << s;
}

TEST(CapDevCard, TransparencyPercents) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevDigitalPcCodi);
  b.Transparency = 128;
  // 128 on a scale that ends at 255 is sent as 50 percent. The digital card gets it at
  // initialisation, the other card together with the page change.
  EXPECT_TRUE(Contains(Init(b), R"(\VT\50\\)"));
  CardBlock(b, kCapDevChyronPcCodi);
  b.Transparency = 128;
  Init(b);
  EXPECT_EQ(EndOfCaption(b, kCapModePopOn), R"(\SD\2\1\\\VT\50\\)");
  b.Transparency = 255;
  // The full value has a command of its own in place of a percentage.
  EXPECT_EQ(EndOfCaption(b, kCapModePopOn), R"(\SD\2\1\\\VB\\)");
}

TEST(CapDevCard, KeyedPalUnitInitialisation) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevChyronCodi);
  b.EnaNTSC = 0;
  // The smallest value above 0 already makes the card keyed.
  b.Transparency = 1;
  const std::string s = Init(b);
  // The window covers the PAL raster of 776 by 575; the NTSC one is 666 by 485.
  EXPECT_TRUE(Contains(s, R"(\VW\1\0\0\776\575\\)")) << s;
  EXPECT_TRUE(Contains(s, R"(\DB\2\R\1\0\0\0\1\271\0\0\0\1\\)")) << s;   // background colour 8 is black
  EXPECT_EQ(s.rfind(R"(\SC\0\\\SM\0\\\VO\\\PB\\\DP\1\R\0\0\191\0\0\0\\)", 0), 0u) << s;
  EXPECT_EQ(s.substr(s.size() - 5), R"(\SA\\)");
  EXPECT_EQ(b.CardVideoInsert, 0);
  // -1 stands for no current font, as real fonts are numbered from 1.
  EXPECT_EQ(b.CardCurrentFont, -1);
  b.EnaNTSC = 1;
  EXPECT_TRUE(Contains(Init(b), R"(\1\256\)"));
  // Not keyed: the video insert is on.
  b.Transparency = 0;
  EXPECT_TRUE(Contains(Init(b), R"(\VI\\\SD\1\2\\\SA\\)"));
  EXPECT_EQ(b.CardVideoInsert, 1);
}

TEST(CapDevCard, FadesAndOtherModes) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevChyronPcCodi);
  b.DefFadeNum = 9;
  EXPECT_EQ(EndOfCaption(b, 8), R"(\MB\2\\\ME\FA\2\7\\)");
  // The limit is written back to the block as well as used in the command: 9 becomes 7.
  EXPECT_EQ(b.DefFadeNum, 7);
  b.DefFadeNum = 0;
  // A fade number of 0 is sent as 1.
  EXPECT_EQ(EndOfCaption(b, 7), R"(\MS\1\\\PB\\\ME\FA\1\1\\)");
  EXPECT_EQ(EndOfCaption(b, 1), R"(\MS\1\\\ME\MW\1\4\20\10\9\\)");
  EXPECT_EQ(EndOfCaption(b, 3), R"(\MS\1\\\ME\RV\1\U\7\\)");
  // A mode without a command leaves the output empty.
  EXPECT_EQ(EndOfCaption(b, 10), "");
  CardBlock(b, kCapDevDigitalPcCodi);
  b.CardVideoInsert = 0;
  EXPECT_EQ(EndOfCaption(b, 0), R"(\VX\\\VI\\)");
  // The first call switched the video insert on and recorded it, so the second does not send it
  // again.
  EXPECT_EQ(EndOfCaption(b, 0), R"(\VX\\)");
}

// The output depends on the font format as well as the character. A backslash starts every card
// command, so one in the text must be replaced or the card would read it as a command.
TEST(CapDevCard, CharacterOutput) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevChyronPcCodi);
  struct Case {
    int16_t fontType;
    uint8_t ch;
    std::string want;
  } cases[] = {
      {1, '\\', "/"}, {1, '^', "?"}, {1, '~', "?"}, {1, 'A', "A"},
      {1, 0xE9, "\x65\x93"},   // base letter and accent in the card's own fonts
      {2, 0xE9, "\x9E"},       // one precomposed code in a converted Windows font
      {0, 0xE9, ""},           // no known font format: dropped
      {1, 0x83, "\xBC"},       // a card glyph without an accent goes as its base alone, never with a 0 byte
  };
  for (const Case& c : cases) {
    // Font numbers start at 1 and the records at 0, so record 2 belongs to the font 3 passed
    // below.
    b.CardFonts[2].FontType = c.fontType;
    CapDevClearOutput(&b);
    CapDevCardPutChar(&b, c.ch, 3);
    EXPECT_EQ(Out(b), c.want) << int(c.ch) << " type " << c.fontType;
  }
}

TEST(CapDevCard, FontSelectionAndAttributedRuns) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevChyronCodi);
  b.BoldFont = 4;
  b.CardFonts[1].KernCorrection = 2;
  b.CardFonts[1].CharSpacing = 1;
  std::vector<uint16_t> attribs = {7, 7 | 0x40, 5 | 0x40};
  ASSERT_TRUE(EncodeRows(b, kCapModePaintOn, {u"ABC"}, kCapJustLeft, &attribs));
  const std::string s = Out(b);
  // The spacing sent is the sum of the two fields set above, 2+1=3, after a reset to 0.
  EXPECT_TRUE(Contains(s, R"(\F2\\\SK\0\\\SK\3\\)")) << s;
  // Just the changes are sent: B switches to the bold font, while C keeps that font and changes
  // colour alone.
  EXPECT_TRUE(Contains(s, R"(\TP\1\\A\F4\\\SK\0\\\SK\0\\B\C5\\C)")) << s;
}

TEST(CapDevCard, PlacementMeasuredAndUnmeasured) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevChyronPcCodi);
  // Unmeasured centred rows: the range form and "\RC\\" after each row.
  ASSERT_TRUE(EncodeRows(b, kCapModePaintOn, {u"AB", u"CD"}, kCapJustCentre));
  std::string s = Out(b);
  // Without widths the library cannot work out a left edge, so the card gets the range 1 to 666
  // and centres the row itself.
  EXPECT_TRUE(Contains(s, R"(\DT\1\1,666\)")) << s;
  EXPECT_EQ(std::count(s.begin(), s.end(), 'R') >= 2, true);
  EXPECT_TRUE(Contains(s, R"(AB\RC\\)") && Contains(s, R"(CD\RC\\)")) << s;
  ASSERT_TRUE(EncodeRows(b, kCapModePaintOn, {u"AB"}, kCapJustRight));
  EXPECT_TRUE(Contains(Out(b), R"(\R\\)")) << Out(b);
  // Measured: a font of known widths places each row at its pixel position, without "\RC\\".
  CodiFontRecord& f = b.CardFonts[1];
  // From here on the widths count as known, and the same calls give pixel positions.
  f.WidthsValid = 1;
  f.Scanlines = 30;
  // With 10 for each character, AB is 20 wide and CDEF 40. The first row then starts at
  // 40+(40-20)/2=50.
  for (int c = 32; c < 256; ++c) f.CharWidths[c] = 10;
  ASSERT_TRUE(EncodeRows(b, kCapModePaintOn, {u"AB", u"CDEF"}, kCapJustCentre));
  s = Out(b);
  EXPECT_FALSE(Contains(s, R"(\RC\\)")) << s;
  // Widths 20 and 40 on a raster of 666: the block stands at the indent 40, each row centred in it.
  EXPECT_TRUE(Contains(s, R"(\DT\1\50\300\7\2\L\\)")) << s;
  // The second row stands one font height lower, 300+30=330.
  EXPECT_TRUE(Contains(s, R"(\DT\2\40\330\7\2\L\\)")) << s;
  // A keyed measured caption ends with the window around the text.
  b.CardKeyed = 1;
  // The flag is set directly, without an initialisation. The window then runs from 40,300 to
  // 40+20=60 and 300+30=330.
  b.Transparency = 10;
  ASSERT_TRUE(EncodeRows(b, kCapModePaintOn, {u"AB"}, kCapJustLeft));
  EXPECT_TRUE(Contains(Out(b), R"(\VW\2\40\300\60\330\\)")) << Out(b);
}

// A caption that does not fit must leave no bytes behind, since a cut-off one could end in the
// middle of a command.
TEST(CapDevCard, ACaptionPastTheOutputLimitIsRefusedWhole) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevChyronCodi);
  b.BoldFont = 3;
  b.ItalicsFont = 4;
  b.CharsPerLine = 200;
  // 200 characters, each changing colour and font: far more than 1100 bytes of commands.
  std::u16string text(200, u'x');
  std::vector<uint16_t> attribs(200);
  // Colours run through 1 to 6 while the two style bits alternate, so no character shares its
  // colour or style with the one before it.
  for (int i = 0; i < 200; ++i) attribs[i] = static_cast<uint16_t>(1 + i % 6) | (i % 2 ? 0x40 : 0x10);
  EXPECT_FALSE(EncodeRows(b, kCapModePaintOn, {text}, kCapJustLeft, &attribs));
  EXPECT_EQ(b.Status, kCapDevStatusOutputFull);
  EXPECT_EQ(b.OutLen, 0);
  EXPECT_LE(b.OutLen, kCapDevOutMax);
}

TEST(CapDevCard, FrameEstimates) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevDigitalPcCodi);
  // The length is set by hand, as the estimate needs a byte count and no real caption.
  b.OutLen = 600;
  b.FramesPerSec = 30;
  EXPECT_EQ(CapDevGetSendFrames(&b, 0), 31);
  b.CardKeyed = 1;
  // A keyed card adds 20 frames to the 31 for the same 600 bytes.
  EXPECT_EQ(CapDevGetSendFrames(&b, 0), 51);
  EXPECT_EQ(CapDevGetCodiFrames(&b, 0), 0);
  b.Profile.ByteDelay = 1;
  EXPECT_EQ(CapDevGetCodiFrames(&b, 0), 1);
}

TEST(CapDevCardParse, FontListLine) {
  CaptionDeviceBlock b;
  CardBlock(b, kCapDevChyronCodi);
  bool reported[8] = {};
  // Items are separated by commas, and "Font 3:" directs those after it to record 2. The MSWIN
  // prefix gives font type 2 and stays part of the stored name.
  CapDevCardParseFontLine(&b, "Font 3: MSWIN:Arial,FHeight: 24,BaseHeight: 20,Edge: Border,Size: 2,Bold", reported);
  const CodiFontRecord& f = b.CardFonts[2];
  EXPECT_TRUE(reported[2]);
  EXPECT_EQ(f.FontType, 2);
  EXPECT_STREQ(f.Name, "MSWIN:Arial");
  EXPECT_EQ(f.Height, 24);
  EXPECT_EQ(f.Scanlines, 24);
  EXPECT_EQ(f.EdgeType, 2);
  EXPECT_EQ(f.EdgeSize, 2);
  EXPECT_EQ(f.Style, 1);
  // Fonts above 8 and items before any font are ignored; a second line starts without a current font.
  CapDevCardParseFontLine(&b, "Height: 99,,Font 9: X,Height: 77", reported);
  // Every record is searched, because a height meant for font 9 could have landed in any of them.
  for (const CodiFontRecord& r : b.CardFonts) EXPECT_NE(r.Height, 77);
  CapDevCardParseFontLine(&b, "Font 1: Swiss,Height: 30,Edge: Shadow,Bold Italic", reported);
  // Bold alone gave style 1; with italic it is 3.
  EXPECT_EQ(b.CardFonts[0].Style, 3);
  EXPECT_EQ(b.CardFonts[0].EdgeType, 1);
  EXPECT_EQ(b.CardFonts[0].FontType, 1);
}

// The last field of a reply is one more than the width, so 12 gives 11 and 1 gives 0. Repeated
// asterisks and backslashes are accepted, but a missing, overlong or non-numeric field is refused.
TEST(CapDevCardParse, WidthReply) {
  struct Case {
    const char* line;
    bool ok;
    int width;
  } cases[] = {
      {R"(*\SS\3\65\12\\)", true, 11},
      {R"(**\\SS\\\3\65\1\\)", true, 0},
      {R"(*\SS\3\65\1234567890\\)", false, 0},   // a field over 9 characters carries no width
      {R"(*\SS\3\65)", false, 0},
      {R"(*\SS\3\65\abc\\)", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    int w = -5;
    EXPECT_EQ(CapDevCardParseWidthReply(c.line, &w), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(w, c.width) << c.line;
    }
  }
}

// Feed returns true when a line is complete, either at a line feed or once the length given to
// Begin is reached. Zero bytes and carriage returns are not stored.
TEST(CapDevCardParse, LineAssembly) {
  CapDevCardLine l;
  CapDevCardLineBegin(&l, 5);
  EXPECT_FALSE(CapDevCardLineFeed(&l, '\n'));   // an LF before any byte is ignored
  EXPECT_FALSE(CapDevCardLineFeed(&l, 0));
  EXPECT_FALSE(CapDevCardLineFeed(&l, '\r'));
  EXPECT_FALSE(CapDevCardLineFeed(&l, '*'));
  EXPECT_TRUE(CapDevCardLineFeed(&l, '\n'));
  EXPECT_STREQ(l.Text, "*");
  CapDevCardLineBegin(&l, 3);
  EXPECT_FALSE(CapDevCardLineFeed(&l, 'a'));
  EXPECT_FALSE(CapDevCardLineFeed(&l, 'b'));
  // No line feed follows: the third byte fills the line and completes it.
  EXPECT_TRUE(CapDevCardLineFeed(&l, 'c'));
  EXPECT_STREQ(l.Text, "abc");
}

TEST(CapDevCardParse, BoardAddresses) {
  for (unsigned a : {0x3F0u, 0x508u, 0x100u, 0x0F8u}) EXPECT_FALSE(CapDevCardValidAddress(a)) << std::hex << a;
  for (unsigned a : {0x1A8u, 0x3F8u, 0x108u, 0x4F8u}) EXPECT_TRUE(CapDevCardValidAddress(a)) << std::hex << a;
  int valid = 0;
  // Tries the whole 16-bit range, so a wrongly accepted address outside the samples changes the
  // sum. The samples and the total fit 0x108 to 0x4F8 in steps of 0x10: 0x3F0/0x10+1=64.
  for (unsigned a = 0; a < 0x10000; ++a) valid += CapDevCardValidAddress(a);
  EXPECT_EQ(valid, 64);
}

}  // namespace
