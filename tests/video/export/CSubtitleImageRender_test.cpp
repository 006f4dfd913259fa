/*
 * Checks how captions of a document become pictures: first the colour, style and margin rules,
 * then whole rows drawn on a raster, and last a comparison of measured and drawn rectangles. A
 * test fills a Doc with RTF rows, numbered from 1, passes a SubtitleRenderSetup to Begin of a
 * CSubtitleImageRender, and only then renders, scans or measures. Expected rectangles follow from
 * raster size and margins, while drawn text is checked by counting pixels or comparing two
 * results, so no glyph shapes are fixed here.
 */
#include "video/export/CSubtitleImageRender.h"

#include "../VideoTestUtil.h"
#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The margins of 20 mean different things by type: with 15 they are 20 pixels, with 46 they are
// 20/10000 of the raster, about 1 pixel on a width of 720. Tests that depend on exact edges
// therefore set their own margins or use type 15.
SubtitleRenderSetup MakeSetup(int type, int w, int h) {
  SubtitleRenderSetup s;
  s.nDeviceType = type;
  s.nRasterWidth = w;
  s.nRasterHeight = h;
  s.attribs.BckgndColor = 0x000000;
  s.attribs.ForgndColor = 0xFFFFFF;
  s.attribs.Transparency = 0;
  s.attribs.Margins = {20, 20, 20, 20};
  s.font = videotest::Face(u"Liberation Sans", 480);
  return s;
}

struct Doc {
  CQuilloDoc doc;
  CSilentReporter rep;
  Doc() {
    doc.SetReporter(&rep);
    doc.SetTimeCodeMode(0);
  }
  // The text is put inside an RTF group, so it may hold control words such as {\i Left}, and its
  // braces must balance. Without a start the row's start time is not touched.
  void Row(int n, const char* text, const char* start = nullptr) {
    doc.SetRowText(n, std::string("{\\rtf1 ") + text + "}");
    if (start) doc.SetStartTimeText(n, start);
  }
};

TEST(SubtitleRenderStyle, SubFgColorAndTheBatchBlock) {
  COLORREF c = 0;
  ASSERT_TRUE(CSubtitleImageRender::ParseSubFgColor("00FF80", c));
  // The string is read as red, green, blue, while a COLORREF keeps red in the lowest byte: 00, FF,
  // 80 becomes 0x80FF00.
  EXPECT_EQ(c, 0x80FF00u);
  EXPECT_FALSE(CSubtitleImageRender::ParseSubFgColor("00FF8", c));
  ASSERT_TRUE(CSubtitleImageRender::ParseSubFgColor("zz10Gg", c));  // other characters count 0
  // zz gives red 0, 10 gives green 0x10 and Gg gives blue 0, hence 0x001000.
  EXPECT_EQ(c, 0x001000u);

  SubtitleStyleOverrides o;
  DeviceAttribsBlock b = CSubtitleImageRender::BatchSubtitleBlock(o);
  EXPECT_EQ(b.BckgndColor, 0x101010u);
  EXPECT_EQ(b.AttribColor, 0x808080u);
  EXPECT_EQ(b.BorderSize, 2);
  EXPECT_EQ(b.Margins, (std::array<int32_t, 4>{1000, 1000, 1000, 1000}));
  o.strSubFgColor = "00FF80";
  o.nSubBgOpacity = 300;        // out of range: ignored
  o.nSubCharOutlineWidth = 40;
  o.nMarginBottom = 500;
  o.nStyleText = 0x0000FF;      // the imported style comes first, SubFgColor over it
  o.nStyleOpacity = 128;
  b = CSubtitleImageRender::BatchSubtitleBlock(o);
  EXPECT_EQ(b.ForgndColor, 0x80FF00u);
  EXPECT_EQ(b.Transparency, 128);
  EXPECT_EQ(b.BorderSize, 40);
  // Margins run left, top, right, bottom, so the bottom override changes index 3 and leaves index
  // 0 at its default of 1000.
  EXPECT_EQ(b.Margins[3], 500);
  EXPECT_EQ(b.Margins[0], 1000);
}

TEST(SubtitleRenderStyle, MarginRectangles) {
  SubtitleRenderSetup s = MakeSetup(46, 3840, 2160);
  s.attribs.Margins = {500, 500, 500, 1000};  // 1/10000 of the raster for types 40, 41, 46
  // Left is 3840 x 500 / 10000 = 192 and top 2160 x 500 / 10000 = 108; right is 3840 - 192, and
  // the bottom margin of 1000 takes 216 from 2160.
  EXPECT_EQ(CSubtitleImageRender::MarginRect(s), (RenderRect{192, 108, 3648, 1944}));
  s.nDeviceType = 15;
  s.nRasterWidth = 720;
  s.nRasterHeight = 480;
  s.attribs.Margins = {10, 20, 30, 40};  // pixels for the others
  EXPECT_EQ(CSubtitleImageRender::MarginRect(s), (RenderRect{10, 20, 690, 440}));
  s.attribs.Margins = {600, 0, 600, 0};  // crossing margins keep a positive area
  const RenderRect rc = CSubtitleImageRender::MarginRect(s);
  EXPECT_FALSE(rc.IsEmpty());
}

// A caption right-justified on the UHD raster lands right of x = 3480 and inside 3840.
TEST(SubtitleRender, RightJustifiedCaptionInsideTheUhdRaster) {
  Doc d;
  d.Row(1, "Right side", "00:00:01:00");
  d.doc.GetRow(1)->SetJustify(kJustifyRight);
  SubtitleRenderSetup s = MakeSetup(46, 3840, 2160);
  s.attribs.Margins = {100, 100, 100, 100};
  CSubtitleImageRender r(d.doc, &d.rep);
  ASSERT_TRUE(r.Begin(s));
  RenderRect placed;
  int32_t wrapped = -1;
  ASSERT_TRUE(r.RenderRow(1, placed, wrapped));
  EXPECT_EQ(placed.right, 3840 - 38);  // the right margin: 3840 x 100 / 10000
  EXPECT_GT(placed.right, 3480);
  // 2160 x 100 / 10000 is 21.6 and is cut to 21, as 38.4 is cut to 38 for the width.
  EXPECT_EQ(placed.bottom, 2160 - 21);
  EXPECT_EQ(wrapped, 0);
}

TEST(SubtitleRender, RowsIntoAnArgbArray) {
  Doc d;
  d.Row(1, "First caption here", "00:00:01:00");
  d.Row(2, "X", "00:00:03:00");
  d.Row(3, " ", "00:00:05:00");
  SubtitleRenderSetup s = MakeSetup(46, 775, 200);
  s.attribs.Margins = {0, 0, 0, 0};
  CSubtitleImageRender r(d.doc, &d.rep);
  ASSERT_TRUE(r.Begin(s));
  const int32_t w = 775, h = 200;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xDEADBEEF);
  RenderRect written;
  // An empty first row: FALSE, the array untouched.
  EXPECT_FALSE(r.RenderRowsToImage(3, 3, w, h, pixels.data(), pixels.size(), written));
  EXPECT_EQ(pixels[0], 0xDEADBEEFu);

  ASSERT_TRUE(r.RenderRowsToImage(1, 1, w, h, pixels.data(), pixels.size(), written));
  EXPECT_EQ(written, (RenderRect{0, 0, 774, 200}));  // scaled from the even width 774
  int opaque = 0;
  for (int y = 0; y < h; ++y) {
    // Index 774 + w * y is the last of 775 columns; it lies outside the written rectangle but must
    // still lose the 0xDEADBEEF filler.
    EXPECT_EQ(pixels[static_cast<size_t>(774 + w * y)], 0u);  // the rightmost column stays 0
    for (int x = 0; x < w; ++x) opaque += (pixels[static_cast<size_t>(x + w * y)] >> 24) == 255;
  }
  EXPECT_GT(opaque, 50);
  // Bottom-up: the caption at the raster's bottom sits in the array's first rows.
  bool bLow = false;
  for (int x = 0; x < w; ++x) bLow |= (pixels[static_cast<size_t>(x + w * 10)] >> 24) != 0;
  EXPECT_TRUE(bLow);
  const std::vector<uint32_t> first = pixels;
  // A second, narrower caption: nothing of the first survives outside it.
  ASSERT_TRUE(r.RenderRowsToImage(2, 2, w, h, pixels.data(), pixels.size(), written));
  int changed = 0, still = 0;
  for (size_t k = 0; k < pixels.size(); ++k) {
    changed += pixels[k] != first[k];
    // Counts any alpha above 0, while opaque counted only 255, so the comparison below is stricter
    // than like for like.
    still += (pixels[k] >> 24) != 0;
  }
  EXPECT_GT(changed, 0);
  EXPECT_LT(still, opaque);
  // Halved output: the rectangle scales with the size.
  std::vector<uint32_t> half(static_cast<size_t>(387) * 100, 0);
  CSubtitleImageRender r2(d.doc, &d.rep);
  ASSERT_TRUE(r2.Begin(s));
  ASSERT_TRUE(r2.RenderRowsToImage(1, 1, 387, 100, half.data(), half.size(), written));
  // Integer division gives 299538 / 775 = 386, so the halved output also leaves its last column
  // outside the rectangle.
  EXPECT_EQ(written, (RenderRect{0, 0, 774 * 387 / 775, 100}));
}

TEST(SubtitleRender, ExtentScanUnitesEveryCaption) {
  Doc d;
  d.Row(1, "Left", "00:00:01:00");
  d.doc.GetRow(1)->SetJustify(kJustifyLeft);
  d.Row(2, "Right", "00:00:03:00");
  d.doc.GetRow(2)->SetJustify(kJustifyRight);
  // Row 1 stays at the bottom left and row 2 goes to the top right, so each row supplies two edges
  // of the united rectangle: left 20 and bottom 460, then right 700 and top 20.
  d.doc.GetRow(2)->SetVertPos(kPosTopLeft);
  CSubtitleImageRender r(d.doc, &d.rep);
  ASSERT_TRUE(r.Begin(MakeSetup(15, 720, 480)));
  RenderRect extent;
  bool bCancelled = true;
  ASSERT_TRUE(r.ScanCaptionExtent(extent, bCancelled, true));
  EXPECT_FALSE(bCancelled);
  EXPECT_EQ(extent.left, 20);
  EXPECT_EQ(extent.right, 700);
  EXPECT_EQ(extent.top, 20);
  EXPECT_EQ(extent.bottom, 460);
}

// A row the renderer has to break: the operator is asked with the row number; No declines the scan.
class AnswerNo : public CSilentReporter {
public:
  bool IsBatchMode() const override { return false; }
  // The base class is still called because it keeps m_nQuestions and m_strLastMessage, which the
  // test reads; its own answer is dropped and No returned whatever the default d is.
  ReportAnswer Ask(const std::string& text, ReportButtons b, ReportAnswer d, ReportIcon i) override {
    CSilentReporter::Ask(text, b, d, i);
    return ReportAnswer::No;
  }
};

TEST(SubtitleRender, WrappingWarningDeclinedEndsTheScan) {
  Doc d;
  d.Row(1, "Short", "00:00:01:00");
  d.Row(2, "A row far too long for the narrow raster it is rendered on", "00:00:03:00");
  AnswerNo rep;
  CSubtitleImageRender r(d.doc, &rep);
  ASSERT_TRUE(r.Begin(MakeSetup(15, 200, 120)));
  RenderRect extent;
  bool bCancelled = false;
  EXPECT_FALSE(r.ScanCaptionExtent(extent, bCancelled, true));
  EXPECT_EQ(rep.m_nQuestions, 1);
  // rfind with start 0 can match only at the beginning, so this is a prefix test; the text must
  // open with the number of the row that wrapped.
  EXPECT_EQ(rep.m_strLastMessage.rfind("Row 2\n\nThe rendered subtitle was wrapped differently", 0), 0u);
  // Without the check the same program scans through.
  EXPECT_TRUE(r.ScanCaptionExtent(extent, bCancelled, false));
  EXPECT_EQ(rep.m_nQuestions, 1);
}

// Measured rows land where drawn ones do: every row and caption rectangle of the measuring render mode equals
// the drawing one's, over justifications, positions, safe areas, rasters, outlines and rasterisers, on
// whatever face the machine gives for the name.
TEST(SubtitleRender, MeasuredRowsLandWhereDrawnRowsDo) {
  struct Row {
    const char* text;
    int16_t justify;
    float horz, vert;
  };
  const Row rows[] = {
      {"Centred at the bottom", kJustifyCentre, kPosCentre, kPosBottomRight},
      {"{\\i Left} at the top", kJustifyLeft, kPosCentre, kPosTopLeft},
      {"Right in the middle", kJustifyRight, kPosCentre, kPosCentre},
      {"Placed across {\\b and down}", kJustifyLeft, 0.3f, 0.4f},
      {"i", kJustifyRight, kPosCentre, 0.95f},
      {"A long row that the narrower rasters have to break because it goes on and on past the margins", kJustifyCentre,
       kPosCentre, kPosBottomRight},
  };
  struct Setup {
    int device;
    int w, h;
    // Read by device type: 1000 on the 1920 raster of type 46 is 192 pixels, while 200 for type 17
    // is 200 pixels.
    std::array<int, 4> margins;
    bool bBorder;
    int border;
    bool bAntiAlias;
  };
  const Setup setups[] = {
      {46, 720, 480, {20, 20, 20, 20}, false, 0, true},  {46, 1920, 1080, {1000, 500, 1000, 800}, true, 2, true},
      {46, 3840, 2160, {100, 100, 100, 100}, true, 5, true}, {15, 720, 576, {0, 40, 60, 0}, true, 1, false},
      {17, 720, 480, {200, 150, 100, 50}, true, 3, true},
  };
  for (const Setup& st : setups) {
    Doc d;
    int n = 0;
    for (const Row& row : rows) {
      d.Row(++n, row.text, "00:00:01:00");
      CGridRow* p = d.doc.GetRow(n);
      p->SetJustify(row.justify);
      p->SetHorzPos(row.horz);
      p->SetVertPos(row.vert);
    }
    SubtitleRenderSetup s = MakeSetup(st.device, st.w, st.h);
    s.attribs.Margins = st.margins;
    s.attribs.ApplyBorder = st.bBorder;
    s.attribs.BorderSize = st.border;
    s.attribs.AntiAliasing = st.bAntiAlias;
    CSubtitleImageRender drawing(d.doc, &d.rep), measuring(d.doc, &d.rep);
    ASSERT_TRUE(drawing.Begin(s));
    // Set between the two Begin calls, so the same setup starts one renderer for drawing and the
    // other for measuring.
    s.bMeasureOnly = true;
    ASSERT_TRUE(measuring.Begin(s));
    const std::string what = std::to_string(st.w) + "x" + std::to_string(st.h) + " device " + std::to_string(st.device);
    for (int r = 1; r <= n; ++r) {
      RenderRect drawn, measured;
      int32_t drawnWrapped = -1, measuredWrapped = -1;
      ASSERT_TRUE(drawing.RenderRow(r, drawn, drawnWrapped)) << what << " row " << r;
      ASSERT_TRUE(measuring.MeasureRow(r, measured, measuredWrapped)) << what << " row " << r;
      EXPECT_EQ(measured, drawn) << what << " row " << r;
      EXPECT_EQ(measuredWrapped, drawnWrapped) << what << " row " << r;
      // Two empty rectangles would also be equal, so the drawn one must have an area.
      EXPECT_FALSE(drawn.IsEmpty()) << what << " row " << r;
    }
    // A measuring render mode has nothing to draw into.
    RenderRect none;
    int32_t wrapped = 0;
    EXPECT_FALSE(measuring.RenderRow(1, none, wrapped));
    // The rows of one caption: each placed within the block of the widest.
    std::vector<RenderRect> drawnRows, measuredRows;
    CClutBitmap page;
    CAlphaMatrix coverage;
    ASSERT_TRUE(page.Create(st.w, st.h, 24));
    ASSERT_TRUE(coverage.Allocate(st.w + 1, st.h + 1));
    RenderRect drawnCaption, measuredCaption;
    ASSERT_TRUE(drawing.RenderCaption(1, n, page, coverage, drawnCaption,
                                      [&](int, const RenderRect& placed) { drawnRows.push_back(placed); }));
    ASSERT_TRUE(measuring.PlaceCaption(1, n, measuredCaption,
                                       [&](int, const RenderRect& placed) { measuredRows.push_back(placed); }));
    // Equal vectors mean the same number of callbacks, in the same order, with the same
    // rectangles.
    EXPECT_EQ(measuredRows, drawnRows) << what;
    EXPECT_EQ(measuredCaption, drawnCaption) << what;
  }
}

}  // namespace
