/*
 * Checks the caption renderer from text to pixels: row breaking and placement, colours, alpha
 * coverage, fixed cells, right-to-left rows and insets. A fixture holds one renderer, one target
 * and one edit control; a test puts text and formats into the control, sets options on the
 * renderer, calls RenderPreview and reads the results from the target. Pixels are counted against
 * low limits, and exact numbers come from font metrics, from FreeType's Python binding or from a
 * second run. The last test sets MeasurePreview against RenderPreview, which must agree although
 * measuring has no bitmap.
 */
#include "video/render/CCaptionRender.h"

#include "tests/video/VideoTestUtil.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "platform/TextEncoding.h"
#include "video/render/CPngFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>

namespace {

constexpr COLORREF kText = 0xFFFFFF;
constexpr COLORREF kBack = 0xC08000;
constexpr COLORREF kEmphasis = 0x0000FF;
constexpr COLORREF kOutline = 0x000000;

class CaptionRender : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so options set on r in one test do not reach
  // the next. The font height of 480 twips is 24 points, the size the Python script below uses as
  // well.
  void SetUp() override {
    ASSERT_TRUE(r.Initialize());
    ASSERT_TRUE(r.LoadGlyphFont(videotest::Face(u"Liberation Sans", 480), 0));
    r.SetColors(kText, kBack, kEmphasis);
    r.SetOutline(1, kOutline);
    ASSERT_TRUE(target.CreateArea(900, 600));
  }
  // Renders plain text (paragraphs split at '\r') with the alignment.
  bool Render(const std::u16string& text, uint16_t align = PFA_LEFT, bool bOutline = false,
              const CaptionLayoutInfo* pLayout = nullptr) {
    source.SetTextEx(text);
    PARAFORMAT2 pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = align;
    // The whole text is selected first because SetParaFormat works on the selection; end -1 means
    // up to the end of the text.
    source.SetSel(0, -1);
    source.SetParaFormat(pf);
    wrapped = -1;
    return r.RenderPreview(&target, &source, bOutline, &wrapped, false, pLayout, 0);
  }
  std::set<COLORREF> Colours() const {
    std::set<COLORREF> s;
    for (int y = 0; y < target.bitmap.Height(); ++y)
      for (int x = 0; x < target.bitmap.Width(); ++x) s.insert(target.bitmap.GetPixel(x, y));
    return s;
  }
  // Counts exact matches only. Blended edge pixels have other values and are missed, so callers
  // compare with low limits or with 0.
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < target.bitmap.Height(); ++y)
      for (int x = 0; x < target.bitmap.Width(); ++x) n += target.bitmap.GetPixel(x, y) == c;
    return n;
  }

  CCaptionRender r;
  RenderedCaption target;
  CCaptionEditCtrl source;
  int32_t wrapped = -1;
};

TEST_F(CaptionRender, RefusesWithoutTargetSourceOrFont) {
  EXPECT_FALSE(r.RenderPreview(nullptr, &source, false, &wrapped, false, nullptr, 0));
  EXPECT_FALSE(r.RenderPreview(&target, nullptr, false, &wrapped, false, nullptr, 0));
  CCaptionRender unloaded;
  unloaded.Initialize();
  EXPECT_FALSE(unloaded.RenderPreview(&target, &source, false, &wrapped, false, nullptr, 0));
}

// Row widths against FreeType's Python binding: the pen runs over the advances (the first glyph pushed
// right by a negative left bearing) and the row ends at the last glyph's right edge.
TEST_F(CaptionRender, RowWidthsMatchFreeTypeMetrics) {
  QUILLO_REQUIRE_PYTHON_MODULE("freetype");
  std::string path;
  int index = 0;
  ASSERT_TRUE(CT2KFont::FindFace(u"Liberation Sans", kStyleRegular, path, index));
  const std::vector<std::string> texts = {"Hello", "jump", "W", "A.", "Quillora captions", "f"};
  std::string joined;
  // Each text is followed by the separator, so the six texts split into seven pieces and the
  // script drops the empty last one with [:-1]. A text must not contain '|' itself.
  for (const auto& t : texts) joined += t + "|";
  // FreeType takes sizes in 1/64 units: 24 * 64 at 96 dpi is 24 points, or 32 pixels to the em.
  // Advances are rounded to whole pixels by (x + 32) >> 6, so 1130 / 64 = 17.66 counts as 18. A
  // row's right edge is the last glyph's pen position plus its left bearing and bitmap width,
  // which can differ from the pen after its advance.
  const std::string script = R"(
import sys, freetype
f = freetype.Face(sys.argv[1])
f.set_char_size(24 * 64, 0, 96, 96)
for text in sys.argv[2].split('|')[:-1]:
    pen = 0; right = 0; indent = 0
    for i, ch in enumerate(text):
        f.load_char(ch, freetype.FT_LOAD_DEFAULT | freetype.FT_LOAD_TARGET_NORMAL | freetype.FT_LOAD_RENDER)
        g = f.glyph
        if i == 0 and g.bitmap_left < 0:
            pen -= g.bitmap_left; indent = -g.bitmap_left
        right = pen + g.bitmap_left + g.bitmap.width
        pen += (g.advance.x + 32) >> 6
    print(right, indent)
)";
  std::string theirs;
  ASSERT_EQ(videotest::RunPython(script, {path, joined}, &theirs), 0) << theirs;
  std::ostringstream ours;
  for (const auto& t : texts) {
    // Copying char by char widens bytes to UTF-16 units, which is right only because the texts are
    // ASCII.
    ASSERT_TRUE(Render(std::u16string(t.begin(), t.end())));
    ASSERT_EQ(target.rowCount, 1) << t;
    ours << target.rows[0].width << ' ' << target.rows[0].indent << '\n';
  }
  EXPECT_EQ(ours.str(), theirs);
}

TEST_F(CaptionRender, RowsStackByLineHeightAndCaptionWidthIsEven) {
  CT2KFont& font = r.GlyphSource(0);
  ASSERT_TRUE(Render(u"Hello\rWorld"));
  EXPECT_EQ(wrapped, 0);
  ASSERT_EQ(target.rowCount, 2);
  EXPECT_EQ(target.rows[0].text, u"Hello");
  EXPECT_EQ(target.rows[1].text, u"World");
  // first and last are inclusive positions in the whole text: Hello is 0 to 4, the '\r' is 5, and
  // World starts at 6.
  EXPECT_EQ(target.rows[0].first, 0);
  EXPECT_EQ(target.rows[0].last, 4);
  EXPECT_EQ(target.rows[1].first, 6);
  EXPECT_EQ(target.rows[0].top, 0);
  EXPECT_EQ(target.rows[1].top, font.GetLineHeight(kStyleRegular));
  // A row reaches down to the next row's top, that is by the line height, while its height is the
  // font height; the two need not be equal.
  EXPECT_EQ(target.rows[0].bottom, target.rows[1].top);
  EXPECT_EQ(target.rows[0].height, font.GetFontHeight(kStyleRegular));
  EXPECT_EQ(target.rows[0].ascent, font.GetAscent(kStyleRegular));
  const int32_t widest = std::max(target.rows[0].right, target.rows[1].right);
  EXPECT_EQ(target.bounds.left, 0);
  // An odd width grows by one pixel: 151 becomes 152, and 152 stays.
  EXPECT_EQ(target.bounds.right, widest + (widest & 1));
  EXPECT_EQ(target.bounds.Width() % 2, 0);
  EXPECT_EQ(target.bounds.bottom, target.rows[1].top + target.rows[1].height);
  // Glyph pixels lie inside the caption bounds; the rest is background.
  for (int y = 0; y < target.bitmap.Height(); ++y)
    for (int x = 0; x < target.bitmap.Width(); ++x)
      if (x >= target.bounds.right || y >= target.bounds.bottom) {
        ASSERT_EQ(target.bitmap.GetPixel(x, y), kBack);
      }
  EXPECT_GT(Count(kText), 100);
}

TEST_F(CaptionRender, BlankLinesAndTheEightRowCap) {
  ASSERT_TRUE(Render(u"\r\rTop"));
  ASSERT_EQ(target.rowCount, 1);  // leading blank lines make no rows
  EXPECT_EQ(target.rows[0].text, u"Top");
  ASSERT_TRUE(Render(u"One\r\rThree\r\r"));
  ASSERT_EQ(target.rowCount, 3);  // the blank middle row stays, the trailing ones go
  // The blank row has no height or text but still uses up a line, so the third row starts at two
  // line heights.
  EXPECT_EQ(target.rows[1].height, 0);
  EXPECT_EQ(target.rows[1].text, u"");
  const int lh = r.GlyphSource(0).GetLineHeight(kStyleRegular);
  EXPECT_EQ(target.rows[2].top, 2 * lh);
  ASSERT_TRUE(Render(u"1\r2\r3\r4\r5\r6\r7\r8\r9"));
  EXPECT_EQ(target.rowCount, 8);
  EXPECT_EQ(target.rows[7].text, u"8");
  // Empty text is a success with no rows and an empty rectangle, not a refusal.
  ASSERT_TRUE(Render(u""));
  EXPECT_EQ(target.rowCount, 0);
  EXPECT_TRUE(target.bounds.IsEmpty());
}

TEST_F(CaptionRender, BreaksAtSpacesCutsLongWordsAndStopsOnATooWideFirstCharacter) {
  ASSERT_TRUE(Render(u"caption"));
  const int32_t oneWord = target.rows[0].width;
  // On the target, margins is the layout rectangle as left, top, right, bottom, not four insets.
  // One and a half words of width leaves room for the first word but not the second.
  target.margins = {0, 0, oneWord + oneWord / 2, 600};
  ASSERT_TRUE(Render(u"caption caption"));
  EXPECT_EQ(wrapped, 1);
  ASSERT_EQ(target.rowCount, 2);
  EXPECT_EQ(target.rows[0].text, u"caption");
  EXPECT_EQ(target.rows[1].text, u"caption");  // the space at the break is not carried over
  // The first word takes positions 0 to 6 and the dropped space 7, so the second row starts at 8.
  EXPECT_EQ(target.rows[1].first, 8);
  // Spaces after the break point stay out of the broken row.
  ASSERT_TRUE(Render(u"caption   caption"));
  EXPECT_EQ(target.rows[0].text, u"caption");
  // A word longer than the layout width is cut at the last character that fits.
  target.margins = {0, 0, oneWord / 2, 600};
  ASSERT_TRUE(Render(u"caption"));
  EXPECT_EQ(wrapped, 1);
  ASSERT_GE(target.rowCount, 2);
  EXPECT_LE(target.rows[0].width, oneWord / 2);
  // Joining the rows shows that cutting inside a word loses and repeats no character.
  std::u16string joined;
  for (int k = 0; k < target.rowCount; ++k) joined += target.rows[k].text;
  EXPECT_EQ(joined, u"caption");
  // A first character wider than the layout ends the layout: no rows.
  target.margins = {0, 0, 3, 600};
  // The call still returns true; the caller learns of the problem from wrapped being 1 with a row
  // count of 0.
  ASSERT_TRUE(Render(u"Wide"));
  EXPECT_EQ(wrapped, 1);
  EXPECT_EQ(target.rowCount, 0);
}

TEST_F(CaptionRender, AlignmentOffsetsTheNarrowRows) {
  for (uint16_t align : {PFA_LEFT, PFA_CENTER, PFA_RIGHT}) {
    ASSERT_TRUE(Render(u"i\rWide caption row\rmid", align));
    ASSERT_EQ(target.rowCount, 3);
    int32_t widest = 0;
    for (int k = 0; k < 3; ++k) widest = std::max(widest, target.rows[k].width);
    for (int k = 0; k < 3; ++k) {
      const int32_t w = target.rows[k].width;
      // Each half is cut before subtracting: a widest row of 200 and a row of 101 give 100 - 50 =
      // 50, where (200 - 101) / 2 would give 49.
      const int32_t expected = align == PFA_LEFT ? 0 : align == PFA_RIGHT ? widest - w : widest / 2 - w / 2;
      EXPECT_EQ(target.rows[k].left, expected) << "align " << align << " row " << k;
    }
  }
  EXPECT_EQ(200 / 2 - 101 / 2, 50);  // the rounding the centre offset uses: toward zero on each half
}

TEST_F(CaptionRender, UpperCaseMusicNoteAndColours) {
  r.m_bUpperCase = true;
  ASSERT_TRUE(Render(u"abc \u00A7"));
  EXPECT_EQ(target.rows[0].text, u"ABC \u266A");
  r.m_bUpperCase = false;

  // A character coloured black renders in the renderer's text colour; another colour keeps its own.
  source.SetTextEx(u"black red");
  CHARFORMAT2W cf;
  // dwMask names the fields that count, so only the colour changes and other formatting stays. The
  // same cf serves both runs; SetSel ends are exclusive, so 0 to 5 is the word black and 6 to 9 is
  // red.
  cf.dwMask = CFM_COLOR;
  cf.crTextColor = 0;
  source.SetSel(0, 5);
  source.SetSelectionCharFormat(cf);
  cf.crTextColor = 0x0000FF;
  source.SetSel(6, 9);
  source.SetSelectionCharFormat(cf);
  ASSERT_TRUE(r.RenderPreview(&target, &source, false, &wrapped, false, nullptr, 0));
  EXPECT_GT(Count(kText), 50);
  EXPECT_GT(Count(0x0000FF), 20);
  EXPECT_EQ(Count(0x000000), 0);
  CPngFile png;
  EXPECT_EQ(png.WriteKeyed(videotest::OutputDir() + "/render_colours.png", target.bitmap, target.bounds, kBack), 0);
}

TEST_F(CaptionRender, FourColourDevicesPaintOnlyTheKeyColours) {
  r.m_nColorMode = 4;
  r.SetOutline(1, 0x202020);
  source.SetTextEx(u"Palette subtitle");
  CHARFORMAT2W cf;
  cf.dwMask = CFM_BACKCOLOR;
  // With CFM_BACKCOLOR in the mask, a clear CFE_AUTOBACKCOLOR bit makes crBackColor count; this is
  // a real request for a box, which the colour mode must turn down.
  cf.dwEffects = 0;
  cf.crBackColor = 0x00FF00;  // no background boxes on four-colour devices
  source.SetSel(0, 7);
  source.SetSelectionCharFormat(cf);
  for (bool bOutline : {false, true}) {
    ASSERT_TRUE(r.RenderPreview(&target, &source, bOutline, &wrapped, false, nullptr, 0));
    // An anti-aliased edge would add blended values to this set, so the check also shows that
    // edges are drawn hard in this mode.
    const std::set<COLORREF> colours = Colours();
    for (COLORREF c : colours)
      EXPECT_TRUE(c == kBack || c == kText || c == kEmphasis || c == 0x202020 || c == 0) << std::hex << c;
    EXPECT_TRUE(colours.count(kText));
    EXPECT_FALSE(colours.count(0x00FF00));
  }
  CPngFile png;
  EXPECT_EQ(png.WritePaletted(videotest::OutputDir() + "/render_palette.png", target.bitmap, target.bounds, kBack,
                              kText, 0x202020, kEmphasis),
            0);
}

TEST_F(CaptionRender, BackgroundBoxesAndUnderline) {
  source.SetTextEx(u"Boxed words");
  CHARFORMAT2W cf;
  cf.dwMask = CFM_BACKCOLOR | CFM_UNDERLINE;
  cf.dwEffects = CFE_UNDERLINE;
  cf.crBackColor = 0x000000;
  source.SetSel(0, 5);
  source.SetSelectionCharFormat(cf);
  // Drawn without outline, since the outline colour is black as well and would add to the count of
  // box pixels.
  ASSERT_TRUE(r.RenderPreview(&target, &source, false, &wrapped, false, nullptr, 0));
  EXPECT_GT(Count(0x000000), 200);  // the box behind "Boxed"
  // The underline: the row's last pixel line is text-coloured under the underlined characters.
  const CaptionRowLayout& row = target.rows[0];
  const int y = row.top + row.height - 1;
  int underline = 0;
  for (int x = 0; x < row.right; ++x) underline += target.bitmap.GetPixel(x, y) == kText;
  EXPECT_GT(underline, 40);
}

TEST_F(CaptionRender, AlphaOutputWritesCoverageOverTheOpacity) {
  r.SetAlphaOutput(true, 0);
  r.m_nColorMode = 256;
  ASSERT_TRUE(Render(u"Alpha", PFA_LEFT, true));
  int opaque = 0, partial = 0;
  for (int y = 0; y < target.bitmap.Height(); ++y)
    for (int x = 0; x < target.bitmap.Width(); ++x) {
      // 255 is full cover, values in between are soft edges, and outside the caption rectangle the
      // coverage must be exactly 0.
      const uint8_t a = target.coverage.GetAt(x, y);
      opaque += a == 255;
      partial += a > 0 && a < 255;
      if (x >= target.bounds.right || y >= target.bounds.bottom) {
        ASSERT_EQ(a, 0);
      }
    }
  EXPECT_GT(opaque, 100);
  EXPECT_GT(partial, 10);
  CPngFile png;
  EXPECT_EQ(png.WriteMasked(videotest::OutputDir() + "/render_alpha_outline.png", target.bitmap, target.coverage,
                            target.bounds),
            0);
}

TEST_F(CaptionRender, PixelCollectionFillsTheListsInsteadOfTheBitmap) {
  source.SetTextEx(u"Listed");
  // The fifth argument asks for pixel lists. Entry k of pixelX, pixelY and pixelColour describes
  // one pixel, so the three lists must have equal lengths, and the bitmap gets no text colour.
  ASSERT_TRUE(r.RenderPreview(&target, &source, false, &wrapped, true, nullptr, 0));
  EXPECT_GT(target.pixelX.size(), 100u);
  EXPECT_EQ(target.pixelX.size(), target.pixelY.size());
  EXPECT_EQ(target.pixelX.size(), target.pixelColour.size());
  EXPECT_EQ(Count(kText), 0);
  // A normal call on the same target must empty the lists again, or old pixels would be left
  // beside the new bitmap.
  ASSERT_TRUE(r.RenderPreview(&target, &source, false, &wrapped, false, nullptr, 0));
  EXPECT_TRUE(target.pixelX.empty());
  EXPECT_GT(Count(kText), 50);
}

TEST_F(CaptionRender, FixedCellsFollowTheLine21RowLayout) {
  int32_t cw = 0, ch = 0;
  ASSERT_TRUE(r.MeasureOverlayCell(cw, ch));
  EXPECT_GT(cw, 5);
  EXPECT_GT(ch, 10);
  {
    // The cell is the bold 'Q' advance + 1 of the fixed-pitch face at 11 points.
    CT2KFont mono;
    std::string path;
    int index = 0;
    ASSERT_TRUE(CT2KFont::FindFace(u"Courier New", kStyleBold, path, index));
    ASSERT_TRUE(mono.LoadStyle(kStyleBold, path, index, 11));
    ASSERT_TRUE(mono.RenderGlyph(kStyleBold, u'Q', 3, 66));
    EXPECT_EQ(cw, mono.GetBoldAdvance() + 1);
    EXPECT_EQ(ch, mono.GetFontHeight(kStyleBold));
  }
  // The text face is loaded at 24 points, yet the row widths below are multiples of the 11-point
  // cell: the grid, not this font, sets the layout.
  ASSERT_TRUE(r.LoadGlyphFont(videotest::Face(u"Liberation Mono", 480), 0));
  r.m_bFixedCells = true;
  // The given layout decides the rows. An entry starts with first position, last position and
  // length, and the '\r' at 5 belongs to neither row; with RowCount 2 the third paragraph IJK gets
  // no row.
  CaptionLayoutInfo layout{};
  layout.RowCount = 2;
  layout.Rows[0] = {0, 4, 5, 0};    // "ABCDE"
  layout.Rows[1] = {6, 8, 3, 0};    // "FGH"
  ASSERT_TRUE(Render(u"ABCDE\rFGH\rIJK", PFA_LEFT, false, &layout));
  ASSERT_EQ(target.rowCount, 2);
  EXPECT_EQ(target.rows[0].width, 5 * cw);
  EXPECT_EQ(target.rows[1].width, 3 * cw);
  EXPECT_EQ(target.rows[1].top, ch);
  EXPECT_EQ(target.rows[0].height, ch);
}

}  // namespace

namespace {

TEST_F(CaptionRender, RightToLeftDrawsEachRowFromItsLastCharacter) {
  // BA drawn left to right is the reference: AB drawn from its last character must put the same
  // glyphs at the same pixels. Only the top left 60 x 60 corner is compared.
  ASSERT_TRUE(Render(u"BA"));
  std::vector<COLORREF> ltr;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) ltr.push_back(target.bitmap.GetPixel(x, y));
  r.m_bRightToLeft = true;
  ASSERT_TRUE(Render(u"AB"));
  std::vector<COLORREF> rtl;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) rtl.push_back(target.bitmap.GetPixel(x, y));
  EXPECT_EQ(rtl, ltr);
}

TEST_F(CaptionRender, InsetsMoveTheGlyphsAndGrowTheCaption) {
  // With bColumn true, a runs over x and the result is the first column holding a non-background
  // pixel; otherwise a runs over y and it is the first such line. Both searches stay within 600,
  // the target's height, and -1 means nothing was found.
  auto firstLit = [&](bool bColumn) {
    for (int a = 0; a < 600; ++a)
      for (int b = 0; b < 600; ++b)
        if (target.bitmap.GetPixel(bColumn ? a : b, bColumn ? b : a) != kBack) return a;
    return -1;
  };
  ASSERT_TRUE(Render(u"Inset"));
  const CaptionRowLayout plain = target.rows[0];
  const RenderRect plainBounds = target.bounds;
  const int x0 = firstLit(true), y0 = firstLit(false);
  // Left 10, top 20, right 30, bottom 40. The row's extent grows by both sides, 40 across and 60
  // down, while its top stays 0 and the glyphs move inside it.
  r.SetPlacementRect(10, 20, 30, 40);
  ASSERT_TRUE(Render(u"Inset"));
  const CaptionRowLayout& row = target.rows[0];
  EXPECT_EQ(row.top, 0);
  EXPECT_EQ(row.right, plain.right + 10 + 30);
  EXPECT_EQ(row.bottom, plain.height + 40 + 20);  // a single row takes the top inset too
  const int32_t right = plain.right + 10 + 30;
  EXPECT_EQ(target.bounds.right, right + (right & 1));
  EXPECT_EQ(target.bounds.bottom, plainBounds.bottom + 40 + 20);
  // The glyphs moved right by the left inset and down by the top inset.
  EXPECT_EQ(firstLit(true), x0 + 10);
  EXPECT_EQ(firstLit(false), y0 + 20);
}

}  // namespace

namespace {

// The measuring path against the drawing one, on whatever face the machine gives for the names: a table
// of texts, styles, alignments, outlines, rasterisers and spacings. Every laid-out value must agree: the
// caption's rectangle, the rows' extents, ascents and texts, and the wrapping flag.
TEST_F(CaptionRender, MeasuringGivesTheRectangleAndRowsOfTheDrawing) {
  // A run of characters by start and length: {12, 4} picks bold out of "Italic then bold and
  // both", positions 12 to 15, and becomes SetSel(12, 16).
  struct Style {
    int32_t first, count;
    uint32_t effects;  // CFE_ITALIC, CFE_BOLD, CFE_UNDERLINE
    COLORREF colour;   // 0: the default
  };
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<Style> styles;
    uint16_t align;
  };
  const std::vector<Case> cases = {
      {"plain", u"Hello captions", {}, PFA_CENTER},
      {"one narrow glyph", u"i", {}, PFA_LEFT},
      {"overhanging first glyph", u"jump fjord", {}, PFA_LEFT},
      {"three rows", u"i\rWide caption row\rmid", {}, PFA_RIGHT},
      {"blank rows", u"\rOne\r\rThree\r\r", {}, PFA_CENTER},
      {"italic and bold runs", u"Italic then bold and both",
       {{0, 6, CFE_ITALIC, 0}, {12, 4, CFE_BOLD, 0}, {21, 4, CFE_ITALIC | CFE_BOLD, 0}}, PFA_LEFT},
      {"underline and colours", u"Red, yellow and underlined",
       {{0, 3, 0, 0x0000FF}, {5, 6, CFE_ITALIC, 0x00FFFF}, {16, 10, CFE_UNDERLINE, 0}}, PFA_CENTER},
      {"music note, accents and symbols",
       u"\u00A7 \u00DCber \u00E9t\u00E9 \u2014 \u201Cquoted\u201D & \u20AC5 \u00B6\u00AC", {}, PFA_CENTER},
      {"a code the face lacks and a pair", u"A\uE000B \U0001F600 C", {}, PFA_LEFT},
      {"long text that wraps",
       u"This is a very long line of caption text that cannot fit on one row of the layout area "
       u"at all, so it breaks at its spaces again and again until every word has a row",
       {{10, 9, CFE_ITALIC, 0}}, PFA_CENTER},
      {"a word longer than the row", std::u16string(72, u'W'), {}, PFA_RIGHT},
      {"spaces at the break", u"caption     caption     caption     caption     caption     caption     caption", {},
       PFA_LEFT},
  };
  struct Setup {
    const char* name;
    int outline;  // 0: none
    bool bAntiAlias;
    int colorMode;
    int charSpacing, lineSpacing, spaceWidth;
    bool bUpper, bRtl, bInsets;
    int32_t width;  // the layout area's width
  };
  const std::vector<Setup> setups = {
      {"grey", 0, true, 256, 0, 0, 0, false, false, false, 900},
      {"outline 1", 1, true, 256, 0, 0, 0, false, false, false, 900},
      {"outline 2, timed-text spacing", 2, true, 256, -2, 5, 0, false, false, false, 700},
      {"outline 7, one bit", 7, false, 256, 0, 0, 0, false, false, false, 900},
      {"four colours", 1, true, 4, 1, 2, 3, false, false, false, 500},
      {"upper case, right to left, insets", 3, true, 256, 0, 0, 4, true, true, true, 640},
  };
  const std::vector<std::pair<std::u16string, int>> faces = {
      {u"Liberation Sans", 480}, {u"Liberation Serif", 720}, {u"Liberation Mono", 300}, {u"DejaVu Sans", 560}};
  for (const auto& [face, twips] : faces) {
    ASSERT_TRUE(r.LoadGlyphFont(videotest::Face(face, twips), 0));
    for (const Setup& st : setups) {
      // One renderer serves all setups, so these options are written again for each; a value left
      // from the one before would change both runs alike and go unnoticed.
      r.m_bAntiAlias = st.bAntiAlias;
      r.m_nColorMode = st.colorMode;
      r.m_bUpperCase = st.bUpper;
      r.m_bRightToLeft = st.bRtl;
      r.SetSpacing(st.charSpacing, st.lineSpacing, st.spaceWidth);
      // The thickness passed is at least 1; for outline 0 the outline is turned off by the flag
      // given to RenderPreview and MeasurePreview instead.
      r.SetOutline(std::max(1, st.outline), kOutline);
      if (st.bInsets) r.SetPlacementRect(6, 4, 8, 2);
      for (const Case& c : cases) {
        source.SetTextEx(c.text);
        PARAFORMAT2 pf;
        pf.dwMask = PFM_ALIGNMENT;
        pf.wAlignment = c.align;
        source.SetSel(0, -1);
        source.SetParaFormat(pf);
        for (const Style& s : c.styles) {
          CHARFORMAT2W cf;
          // Italic, bold and underline are in the mask even when their bits are 0, so the run gets
          // exactly the listed effects; colour joins the mask only when it is not 0.
          cf.dwMask = CFM_ITALIC | CFM_BOLD | CFM_UNDERLINE | (s.colour ? CFM_COLOR : 0);
          cf.dwEffects = s.effects;
          cf.crTextColor = s.colour;
          source.SetSel(s.first, s.first + s.count);
          source.SetSelectionCharFormat(cf);
        }
        const std::string what = Utf16ToUtf8(face) + ", " + st.name + ", " + c.name;
        target.margins = {0, 0, st.width, 600};
        int32_t drawnWrapped = -1, measuredWrapped = -1;
        ASSERT_TRUE(r.RenderPreview(&target, &source, st.outline > 0, &drawnWrapped, false, nullptr, 0)) << what;
        const RenderRect drawn = target.bounds;
        const int drawnRows = target.rowCount;
        // Takes the full array, not just drawnRows entries, so the loop below also compares
        // entries past the last row.
        std::vector<CaptionRowLayout> drawnLayouts(target.rows, target.rows + kMaxRenderedRows);
        // The measuring target has the area's size and no pixels.
        RenderedCaption measured;
        // A new measuring target per case keeps results of earlier cases out. SetMeasureArea gives
        // the 900 x 600 size without a bitmap, which the IsEmpty check below confirms.
        measured.SetMeasureArea(900, 600);
        measured.margins = target.margins;
        ASSERT_TRUE(r.MeasurePreview(&measured, &source, st.outline > 0, &measuredWrapped, nullptr, 0)) << what;
        EXPECT_TRUE(measured.bitmap.IsEmpty()) << what;
        EXPECT_EQ(measured.bounds, drawn) << what;
        EXPECT_EQ(measuredWrapped, drawnWrapped) << what;
        ASSERT_EQ(measured.rowCount, drawnRows) << what;
        for (int k = 0; k < kMaxRenderedRows; ++k) {
          const CaptionRowLayout& m = measured.rows[k];
          const CaptionRowLayout& d = drawnLayouts[static_cast<size_t>(k)];
          EXPECT_EQ(std::tie(m.first, m.last, m.text, m.width, m.height, m.left, m.top, m.right, m.bottom, m.ascent,
                             m.indent),
                    std::tie(d.first, d.last, d.text, d.width, d.height, d.left, d.top, d.right, d.bottom, d.ascent,
                             d.indent))
              << what << ", row " << k;
        }
        EXPECT_FALSE(drawn.IsEmpty()) << what;
      }
      // Insets are set only for the setups that use them, so they are cleared here before the next
      // face starts with the plain setup.
      if (st.bInsets) r.SetPlacementRect(0, 0, 0, 0);
    }
  }
}

}  // namespace
