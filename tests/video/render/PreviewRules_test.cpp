// The caption preview's rules: rasters, margins, colours, placement of a rendered caption, position values,
// the side offset and the waveform strip's caption spans.
#include <gtest/gtest.h>

#include "video/AudioWaveformParameters.h"
#include "video/render/PreviewRules.h"

namespace {

TEST(PreviewRules, RasterOfEachDeviceFamily) {
  const PreviewRect caption{0, 0, 362, 283};
  struct Case {
    int type, mode;
    bool caption;
    PreviewRect raster;
  } cases[] = {
      {13, 1, false, {0, 0, 775, 575}}, {30, 0, false, {0, 0, 665, 485}}, {15, 1, false, {0, 0, 720, 576}},
      {27, 2, false, {0, 0, 720, 480}}, {46, 4, false, {0, 0, 1920, 1080}}, {40, 5, false, {0, 0, 3840, 2160}},
      {41, 3, false, {0, 0, 1280, 720}}, {46, 1, false, {0, 0, 720, 576}}, {46, 0, false, {0, 0, 720, 480}},
      {1, 0, true, caption},
  };
  for (const Case& c : cases) {
    const PreviewGeometryRules g = PreviewGeometryOf(c.type, c.caption, c.mode, caption, {});
    EXPECT_EQ(g.raster, c.raster) << "type " << c.type << " mode " << c.mode;
    EXPECT_EQ(g.nColumns, c.caption ? 32 : 1);
  }
  EXPECT_EQ(PreviewGeometryOf(1, true, 0, caption, {}).nAppWidth, 32);
  EXPECT_EQ(PreviewGeometryOf(46, false, 4, caption, {}).nAppWidth, 1920);
  // The keyer: its mode and wide flag, or its own rectangle.
  EXPECT_EQ(PreviewGeometryOf(18, true, 0, caption, {0, true, {}}).raster, (PreviewRect{0, 0, 800, 483}));
  EXPECT_EQ(PreviewGeometryOf(31, true, 0, caption, {1, false, {}}).raster, (PreviewRect{0, 0, 720, 576}));
  EXPECT_EQ(PreviewGeometryOf(18, true, 0, caption, {2, false, {0, 0, 640, 400}}).raster, (PreviewRect{0, 0, 640, 400}));
}

TEST(PreviewRules, MarginsByDeviceFamily) {
  // Type 46 in 1080 lines: 500 of 10000 is 96 pixels across and 54 down.
  PreviewMarginRules m = PreviewMarginsOf(46, false, {500, 500, 500, 500}, {0, 0, 1920, 1080}, 0, 0, {0, 0, 0, 0});
  EXPECT_EQ(m.display, (std::array<int32_t, 4>{96, 54, 96, 54}));
  EXPECT_EQ(m.device, m.display);
  // Other subtitle devices keep pixels and their placement values.
  m = PreviewMarginsOf(15, false, {10, 20, 30, 40}, {0, 0, 720, 480}, 0, 0, {1, 2, 3, 4});
  EXPECT_EQ(m.display, (std::array<int32_t, 4>{10, 20, 30, 40}));
  EXPECT_EQ(m.placement, (std::array<int32_t, 4>{1, 2, 3, 4}));
  // Margins left at 0 show the title-safe area, a tenth of the raster each side; the device keeps its 0s.
  for (int type : {15, 46}) {
    const PreviewRect r = type == 46 ? PreviewRect{0, 0, 1920, 1080} : PreviewRect{0, 0, 720, 480};
    m = PreviewMarginsOf(type, false, {0, 0, 0, 0}, r, 0, 0, {});
    EXPECT_EQ(m.display, (std::array<int32_t, 4>{r.right / 10, r.bottom / 10, r.right / 10, r.bottom / 10})) << type;
    EXPECT_EQ(m.device, (std::array<int32_t, 4>{0, 0, 0, 0})) << type;
  }
  // Caption devices: 3 cells and 2 pixels across, 1 cell and 12 pixels down, the box insets 8, 3, 8, 1;
  // the device keeps no margins.
  m = PreviewMarginsOf(1, true, {0, 0, 0, 0}, {0, 0, 362, 283}, 9, 15, {5, 5, 5, 5});
  EXPECT_EQ(m.display, (std::array<int32_t, 4>{29, 27, 29, 27}));
  EXPECT_EQ(m.placement, (std::array<int32_t, 4>{8, 3, 8, 1}));
  EXPECT_EQ(m.device, (std::array<int32_t, 4>{0, 0, 0, 0}));
  m = PreviewMarginsOf(1, true, {1, 2, 0, 0}, {0, 0, 362, 283}, 9, 15, {});
  EXPECT_EQ(m.display[0], 9 * 4 + 2);
  EXPECT_EQ(m.display[1], 15 * 3 + 12);
}

// The caption grid fits the raster with its margins: the measured cell (the renderer's fixed-pitch font)
// shrinks where 32 x 15 cells and the margins would run past the raster's edges, so every row is one cell
// below the last and the 32nd column ends inside the right margin.
TEST(PreviewRules, CaptionCellFitsTheGridAndItsMargins) {
  struct Case {
    PreviewRect raster;
    int32_t w, h, fitW, fitH;
  };
  for (const Case& c : {Case{{0, 0, 362, 283}, 10, 17, 9, 15}, Case{{0, 0, 362, 283}, 9, 15, 9, 15},
                        Case{{0, 0, 362, 283}, 8, 13, 8, 13}, Case{{0, 0, 362, 283}, 14, 22, 9, 15},
                        Case{{0, 0, 720, 480}, 10, 17, 10, 17}, Case{{0, 0, 100, 60}, 9, 15, 2, 2}}) {
    int32_t w = c.w, h = c.h;
    FitCaptionCell(c.raster, w, h);
    EXPECT_EQ(w, c.fitW) << c.raster.right << " " << c.w;
    EXPECT_EQ(h, c.fitH) << c.raster.bottom << " " << c.h;
    const PreviewMarginRules m = PreviewMarginsOf(1, true, {0, 0, 0, 0}, c.raster, w, h, {});
    const PreviewRect area{m.display[0], m.display[1], c.raster.right - m.display[2], c.raster.bottom - m.display[3]};
    if (c.raster.right < 200) continue;  // too small a raster for the margins
    // Row 15 (position 14/15) starts 14 cells below row 1 and ends inside the margin rectangle; column 32
    // (position 31/32) ends inside it too.
    EXPECT_EQ(VertPosToPixels(14.0f / 15, area, true, h) - VertPosToPixels(0.0f, area, true, h), 14 * h);
    EXPECT_LE(VertPosToPixels(14.0f / 15, area, true, h) + h, area.bottom);
    EXPECT_LE(HorzPosToPixels(31.0f / 32, area, true, w) + w, area.right);
  }
}

TEST(PreviewRules, PlacementOfPositionValues) {
  const PreviewRect r{0, 0, 362, 283};
  // A caption row at horizontal position 0.5 starts at column 16.
  EXPECT_EQ(CaptionLayoutColumn(0.5f), 16);
  EXPECT_EQ(CaptionLayoutPlacement(0.5f), 8 | 0x40);
  EXPECT_EQ(HorzPosToPixels(0.5f, r, true, 9), 16 * 9);
  struct Case {
    float h, v;
    bool caption;
    PreviewRect placed;
  } cases[] = {
      {0.0f, 0.0f, false, {0, 0, 100, 40}},
      {-2.0f, -2.0f, false, {262, 243, 362, 283}},
      {-1.0f, -1.0f, false, {131, 121, 231, 161}},
      {0.5f, 0.5f, false, {181, 141, 281, 181}},
      {0.5f, 0.4f, true, {144, 90, 244, 130}},  // column 16, row 6 of 15-pixel cells
      {0.25f, -2.0f, true, {72, 243, 172, 283}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceCaptionInRaster(c.h, c.v, 100, 40, r, c.caption, 9, 15), c.placed) << c.h << "," << c.v;
  EXPECT_EQ(CaptionLayoutColumn(0.0f), 0);
  EXPECT_EQ(CaptionLayoutPlacement(0.0f), 0x41);
  EXPECT_EQ(CaptionLayoutPlacement(-1.0f), 0x42);
  EXPECT_EQ(CaptionLayoutPlacement(-2.0f), 0x44);
  EXPECT_EQ(CaptionLayoutColumn(-2.0f), 0);
}

TEST(PreviewRules, PositionValuesOfAPlacedCaption) {
  // Margin rectangle 20..380: the left edge wins over the centre; the right edge; the midpoint; a fraction.
  EXPECT_EQ(PreviewPositionOf(20, 380, 20, 380), 0.0f) << "at the left edge even when centred";
  EXPECT_EQ(PreviewPositionOf(10, 110, 20, 380), 0.0f);
  EXPECT_EQ(PreviewPositionOf(280, 380, 20, 380), -2.0f);
  EXPECT_EQ(PreviewPositionOf(150, 250, 20, 380), -1.0f);
  EXPECT_FLOAT_EQ(PreviewPositionOf(110, 210, 20, 380), 0.25f);
  // And back.
  EXPECT_EQ(PreviewPlaceOf(0.0f, 100, 20, 380, false, 0, 0), 20);
  EXPECT_EQ(PreviewPlaceOf(-2.0f, 100, 20, 380, false, 0, 0), 280);
  EXPECT_EQ(PreviewPlaceOf(-1.0f, 100, 20, 380, false, 0, 0), 150);
  EXPECT_EQ(PreviewPlaceOf(0.25f, 100, 20, 380, false, 0, 0), 110);
  EXPECT_EQ(PreviewPlaceOf(0.5f, 100, 20, 380, true, 9, 32), 20 + 16 * 9);
}

TEST(PreviewRules, SideOffsetOfLine21CaptionsInWidePictures) {
  const PreviewRect rc{0, 0, 600, 300};
  EXPECT_EQ(PreviewSideOffset(rc, true, 4, true, false), 100);
  EXPECT_EQ(PreviewSideOffset(rc, true, 3, true, true), 75);
  EXPECT_EQ(PreviewSideOffset(rc, true, 2, true, false), 0);
  EXPECT_EQ(PreviewSideOffset(rc, true, 4, false, false), 0);
  EXPECT_EQ(PreviewSideOffset(rc, false, 4, true, false), 0);
}

TEST(PreviewRules, ColoursByDeviceFamily) {
  PreviewColorInput in;
  in.palette = [](int kind, int entry) { return static_cast<COLORREF>(kind << 16 | entry); };
  in.block.Transparency = 200;
  in.block.BckgndColor = 0x112233;
  in.block.ForgndColor = 0x445566;
  in.block.BorderColor = 0x010203;
  in.crImageArea = 0xC08000;
  for (size_t i = 0; i < 8; ++i) in.cardPalette[i] = static_cast<COLORREF>(0x100 + i);
  // Caption device: palette colours, fully shown, transparent type becomes normal.
  in.nRowBackType = 3;
  in.nRowBackIndex = 4;
  in.nTextIndex = 0;
  in.nDefaultTextIndex = 6;
  PreviewColors c = PreviewColorsOf(in);
  EXPECT_EQ(c.nBackType, 0);
  EXPECT_EQ(c.nVisibility, 255);
  EXPECT_EQ(c.crBack, 0x4u);
  EXPECT_EQ(c.crText, 0x20006u);
  EXPECT_EQ(c.nOpacity, 200);
  // A subtitle card row whose background is transparent is drawn on the image-area colour; its text
  // colour is the card palette's, one below the index.
  in.bCaptionDevice = false;
  in.nDeviceType = 13;
  in.nTextIndex = 3;
  c = PreviewColorsOf(in);
  EXPECT_EQ(c.nVisibility, 0);
  EXPECT_EQ(c.crBack, 0xC08000u);
  EXPECT_EQ(c.RendererBackground(in.crImageArea), 0xC08000u);
  EXPECT_EQ(c.crText, 0x102u);
  in.nRowBackType = 0;
  c = PreviewColorsOf(in);
  EXPECT_EQ(c.nBackType, 1);
  EXPECT_EQ(c.crBack, 0x4u);
  // Other subtitle devices: the block's colours; palette types 16 colours on a shown or (exporting) hidden box.
  in.nDeviceType = 46;
  in.nRowBackType = 3;
  c = PreviewColorsOf(in);
  EXPECT_EQ(c.nBackType, 1);
  EXPECT_EQ(c.nVisibility, 0);
  EXPECT_EQ(c.crText, 0x445566u);
  in.nDeviceType = 15;
  c = PreviewColorsOf(in);
  EXPECT_EQ(c.nVisibility, 255);
  in.bExportingImages = true;
  EXPECT_EQ(PreviewColorsOf(in).nVisibility, 0);
}

TEST(PreviewRules, WaveformSpansCoverWholeCaptionsInTheWindow) {
  // Rows 1..5: 1 before the window, 2 and 3 one caption, 4 untimed, 5 after the window.
  std::vector<WaveformRowTimes> rows(6);
  rows[1] = {true, 0, 900, 1, 1};
  rows[2] = {true, 9000, 10000, 2, 3};
  rows[3] = {true, 10000, 12000, 2, 3};
  rows[4] = {false, 0, 0, 4, 4};
  rows[5] = {true, 30000, 31000, 5, 5};
  const std::u16string texts[] = {u"", u"zero", u"one two", u"three", u"", u"late"};
  auto text = [&](int r) { return texts[r]; };
  ReadingSpeedRules rules;
  std::vector<CAudioWaveformWinRowItem> spans = BuildWaveformSpans(rows, text, 5000, 15000, 1000.0 / 30, rules);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].m_nRow, 2);
  EXPECT_EQ(spans[0].m_nStart, 9000);
  EXPECT_EQ(spans[0].m_nEnd, 12000);
  EXPECT_EQ(spans[0].m_strText, "one two\nthree");
  EXPECT_EQ(spans[0].m_nSpeedLevel, 0);
  // A window that starts inside row 3 still shows the whole caption from row 2.
  spans = BuildWaveformSpans(rows, text, 11000, 40000, 1000.0 / 30, rules);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].m_nRow, 2);
  EXPECT_EQ(spans[1].m_nRow, 5);
  // Reading speed: 3 words in 3 s are 60 wpm; over threshold 50 of level 2 with level 1 off.
  rules.bEnabled = true;
  rules.levelOn = {false, true, true, false};
  rules.threshold = {10, 50, 20, 0};
  spans = BuildWaveformSpans(rows, text, 5000, 15000, 1000.0 / 30, rules);
  EXPECT_EQ(spans[0].m_nSpeedLevel, 2);
  rules.threshold = {10, 70, 20, 0};
  EXPECT_EQ(BuildWaveformSpans(rows, text, 5000, 15000, 1000.0 / 30, rules)[0].m_nSpeedLevel, 3);
  rules.bFiveCharsPerWord = true;  // 13 characters: 2.6 words, 52 wpm
  rules.threshold = {10, 51, 60, 0};
  EXPECT_EQ(BuildWaveformSpans(rows, text, 5000, 15000, 1000.0 / 30, rules)[0].m_nSpeedLevel, 2);
}

TEST(PreviewRules, WaveformSpanTextIsUtf8WithLineFeeds) {
  std::vector<WaveformRowTimes> rows(2);
  rows[1] = {true, 1000, 2000, 1, 1};
  auto text = [](int) { return std::u16string(u"a\U0001F600\r\u00e9\xDE00"); };
  const std::vector<CAudioWaveformWinRowItem> spans =
      BuildWaveformSpans(rows, text, 0, 5000, 1000.0 / 30, ReadingSpeedRules());
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].m_strText, "a\xF0\x9F\x98\x80\n\xC3\xA9\xEF\xBF\xBD");
}

TEST(PreviewRules, WaveformFramesAndZoomRecentring) {
  EXPECT_DOUBLE_EQ(WaveformFrameMs(true, 2, 0), 40.0);
  EXPECT_DOUBLE_EQ(WaveformFrameMs(true, 5, 0), 40.0) << "50 counts each frame twice";
  EXPECT_DOUBLE_EQ(WaveformFrameMs(true, 1, 0), 1001.0 / 30);
  EXPECT_DOUBLE_EQ(WaveformFrameMs(false, 7, 3), 1000.0 / 24);
  // 10 s at 20..30 s zoomed to 4 s: centred on 25 s; never before the movie's start.
  EXPECT_EQ(RecentreWaveformWindow(20000, 10000, 4000, 0), 23000);
  EXPECT_EQ(RecentreWaveformWindow(1000, 4000, 90000, 500), 500);
}

}  // namespace
