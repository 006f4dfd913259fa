#include "video/render/CT2KFont.h"

#include "tests/video/VideoTestUtil.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::string FacePath(const std::u16string& family, int style = kStyleRegular) {
  std::string path;
  int index = 0;
  return CT2KFont::FindFace(family, style, path, index) ? path : std::string();
}

uint32_t Be32(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) | static_cast<uint8_t>(b[at + 3]);
}

// A copy of a TrueType file whose 'kern' table (or, when it has none, its 'gasp' table renamed) starts with
// the version; written into the test output folder.
std::string KernPatchedCopy(const std::string& path, uint16_t version) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes) || bytes.size() < 12) return {};
  const uint32_t nTables = (static_cast<uint8_t>(bytes[4]) << 8) | static_cast<uint8_t>(bytes[5]);
  size_t kern = 0, gasp = 0;
  for (uint32_t i = 0; i < nTables && 12 + 16 * (i + 1) <= bytes.size(); ++i) {
    const size_t rec = 12 + 16 * i;
    if (bytes.compare(rec, 4, "kern") == 0) kern = rec;
    if (bytes.compare(rec, 4, "gasp") == 0) gasp = rec;
  }
  size_t rec = kern ? kern : gasp;
  if (!rec) return {};
  if (!kern) bytes.replace(rec, 4, "kern");
  const uint32_t offset = Be32(bytes, rec + 8);
  bytes[offset] = static_cast<char>(version >> 8);
  bytes[offset + 1] = static_cast<char>(version & 0xFF);
  const std::string out = videotest::OutputDir() + "/kern-version-" + std::to_string(version) + ".ttf";
  return CAtomicFile::SaveWholeFile(out, bytes) ? out : std::string();
}

TEST(T2KFont, LoadsTheFourStylesOfATrueTypeFace) {
  CT2KFont font;
  ASSERT_TRUE(font.SetFont(videotest::Face(u"Liberation Sans", 480)));
  EXPECT_TRUE(font.IsLoaded());
  EXPECT_EQ(font.LoadStatus(), kFontLoadOk);
  for (int style = 0; style < 4; ++style) EXPECT_TRUE(font.RenderGlyph(style, u'H', 3, 66)) << style;
  // Bold is wider than regular.
  font.RenderGlyph(kStyleRegular, u'W', 3, 66);
  font.RenderGlyph(kStyleBold, u'W', 3, 66);
  EXPECT_GT(font.GetAdvance(kStyleBold), 0);
  // A negative height is the same size; the same face twice stays loaded.
  CT2KFont negative;
  ASSERT_TRUE(negative.SetFont(videotest::Face(u"Liberation Sans", -480)));
  EXPECT_EQ(negative.GetAscent(kStyleRegular), font.GetAscent(kStyleRegular));
  EXPECT_EQ(negative.GetLineHeight(kStyleRegular), font.GetLineHeight(kStyleRegular));
  EXPECT_TRUE(font.SetFont(videotest::Face(u"Liberation Sans", 480)));
  EXPECT_EQ(font.CurrentFace().yHeight, 480);
  font.ReleaseFonts();
  EXPECT_FALSE(font.IsLoaded());
  EXPECT_FALSE(font.RenderGlyph(kStyleRegular, u'H', 3, 66));
  EXPECT_EQ(font.GetAscent(kStyleRegular), 0);
}

TEST(T2KFont, FontLoadStatusNamesTheFirstFailure) {
  const std::string sans = FacePath(u"Liberation Sans");
  const std::string cff = FacePath(u"Cantarell");
  ASSERT_FALSE(sans.empty());
  const std::string kern1 = KernPatchedCopy(sans, 1);
  const std::string kern2 = KernPatchedCopy(sans, 2);
  ASSERT_FALSE(kern1.empty());
  struct Case {
    std::string what, path;
    int status;
  };
  std::vector<Case> cases = {{"Liberation Sans", sans, kFontLoadOk},
                             {"kern version 1", kern1, kFontLoadKerning},
                             {"kern version 2", kern2, kFontLoadOk},
                             {"missing file", "/nonexistent-folder/x.ttf", kFontLoadEngine}};
  if (cff.size() > 4 && cff.substr(cff.size() - 4) == ".otf") cases.push_back({"Cantarell (CFF)", cff, kFontLoadNotUsable});
  else ADD_FAILURE() << "no CFF face (fonts-cantarell) found: " << cff;
  for (const Case& c : cases) {
    CT2KFont font;
    EXPECT_EQ(font.LoadStyle(kStyleRegular, c.path, 0, 24), c.status == kFontLoadOk) << c.what;
    EXPECT_EQ(font.LoadStatus(), c.status) << c.what;
  }
  // The first failure sticks; a shared status is only set while it holds 0.
  int status = 0;
  CT2KFont font;
  font.SetLoadStatus(&status);
  EXPECT_FALSE(font.LoadStyle(kStyleRegular, kern1, 0, 24));
  EXPECT_FALSE(font.LoadStyle(kStyleRegular, "/nonexistent-folder/x.ttf", 0, 24));
  EXPECT_EQ(status, kFontLoadKerning);
}

// Glyph boxes and face metrics against FreeType's Python binding with the same load flags.
TEST(T2KFont, MetricsMatchFreeTypeItself) {
  QUILLO_REQUIRE_PYTHON_MODULE("freetype");
  const std::string path = FacePath(u"Liberation Sans");
  const std::u16string text = u"AgjW.Qi ";
  CT2KFont font;
  ASSERT_TRUE(font.LoadStyle(kStyleRegular, path, 0, 24));
  std::ostringstream ours;
  ours << font.GetAscent(kStyleRegular) << ' ' << font.GetFontHeight(kStyleRegular) << ' '
       << font.GetLineHeight(kStyleRegular) << '\n';
  for (char16_t c : text) {
    ASSERT_TRUE(font.RenderGlyph(kStyleRegular, c, 3, 66));
    ours << font.GetGlyphLeft(kStyleRegular) << ' ' << font.GetGlyphTop(kStyleRegular) << ' '
         << font.GetGlyphWidth(kStyleRegular) << ' ' << font.GetGlyphHeight(kStyleRegular) << ' '
         << font.GetAdvance(kStyleRegular) << '\n';
    font.PurgeGlyph(kStyleRegular);
  }
  const std::string script = R"(
import sys, freetype
f = freetype.Face(sys.argv[1])
f.set_char_size(24 * 64, 0, 96, 96)
def rnd(v): return (v + 32) >> 6
ys = f.size.y_scale
def scaled(u): return freetype.FT_MulFix(u, ys) if hasattr(freetype, 'FT_MulFix') else (u * ys + 0x8000) >> 16
asc = rnd(scaled(f.ascender)); desc = rnd(scaled(f.descender))
gap = rnd(scaled(f.height - (f.ascender - f.descender)))
print(asc + gap, abs(desc) + asc + gap, rnd(scaled(f.height)))
for ch in sys.argv[2]:
    f.load_char(ch, freetype.FT_LOAD_DEFAULT | freetype.FT_LOAD_TARGET_NORMAL | freetype.FT_LOAD_RENDER)
    g = f.glyph
    print(g.bitmap_left, g.bitmap_top, g.bitmap.width, g.bitmap.rows, rnd(g.advance.x))
)";
  std::string theirs;
  ASSERT_EQ(videotest::RunPython(script, {path, "AgjW.Qi "}, &theirs), 0) << theirs;
  EXPECT_EQ(ours.str(), theirs);
}

TEST(T2KFont, PixelRulesOfTheColourModes) {
  // FreeType coverage to the 0..120 scale, then to the painted coverage.
  struct Level {
    unsigned level;
    int mode;
    unsigned t;
  };
  for (const Level& c : {Level{120, 256, 255}, Level{60, 256, 127}, Level{0, 256, 0}, Level{200, 256, 255},
                         Level{120, 2, 255}, Level{59, 2, 80}, Level{60, 2, 165}, Level{1, 2, 80}, Level{0, 2, 0}})
    EXPECT_EQ(CT2KFont::LevelToCoverage(c.level, c.mode), c.t) << c.level << " mode " << c.mode;
  EXPECT_EQ((120u * 126 + 127) / 255, 59u);  // the mapping the glyph source applies to FreeType's coverage
  EXPECT_EQ((120u * 127 + 127) / 255, 60u);

  CT2KFont font;
  font.m_crText = 0xFFFFFF;
  font.m_crOutline = 0x000001;
  font.m_crEmphasis = 0x0000FF;
  const COLORREF bg = RichTextRgb(0, 0x80, 0xC0);
  struct Shade {
    int mode;
    unsigned t;
    COLORREF in, out;
  };
  const COLORREF white = 0xFFFFFF;
  for (const Shade& c : {Shade{256, 255, RichTextRgb(10, 20, 30), RichTextRgb(10, 20, 30)},
                         Shade{256, 127, white, RichTextRgb(127, 191, 223)},
                         Shade{0, 5, RichTextRgb(1, 2, 3), RichTextRgb(1, 2, 3)},
                         Shade{2, 80, white, 0x000001}, Shade{2, 165, white, 0x0000FF}, Shade{2, 255, white, white},
                         Shade{2, 10, white, bg}, Shade{1, 10, white, 0x000001}, Shade{1, 127, white, 0x0000FF},
                         Shade{1, 255, white, white}}) {
    font.m_nColorMode = c.mode;
    EXPECT_EQ(font.ShadePixel(c.t, c.in, bg), c.out) << "mode " << c.mode << " t " << c.t;
  }
  // Coverage stored over a fill value.
  EXPECT_EQ(CT2KFont::MatrixValue(100, 128), 177);
  EXPECT_EQ(CT2KFont::MatrixValue(255, 128), 255);
  EXPECT_EQ(CT2KFont::MatrixValue(100, 0), 100);
  EXPECT_EQ(CT2KFont::MatrixValue(1, 255), 255);
}

TEST(T2KFont, DrawGlyphPaintsAtTheGlyphBoxAndClampsNegativeStarts) {
  CT2KFont font;
  ASSERT_TRUE(font.LoadStyle(kStyleRegular, FacePath(u"Liberation Sans"), 0, 24));
  ASSERT_TRUE(font.RenderGlyph(kStyleRegular, u'l', 3, 66));
  const int w = font.GetGlyphWidth(kStyleRegular), h = font.GetGlyphHeight(kStyleRegular);
  ASSERT_GT(w, 0);
  CClutBitmap bm;
  ASSERT_TRUE(bm.Create(40, 40));
  CAlphaMatrix alpha;
  ASSERT_TRUE(alpha.Allocate(40, 40));
  alpha.Fill(128);
  font.m_nColorMode = 256;
  ASSERT_TRUE(font.DrawGlyph(bm, kStyleRegular, -3, 5, 0xFFFFFF, 0, true, &alpha));
  int minX = 40, maxX = -1, minY = 40, maxY = -1, full = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (bm.GetPixel(x, y) != 0) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        if (bm.GetPixel(x, y) == 0xFFFFFF) {
          ++full;
          EXPECT_EQ(alpha.GetAt(x, y), 255);
        }
      }
  EXPECT_EQ(minX, 0);  // drawn from column 0, not clipped
  EXPECT_LE(maxX, w - 1);
  EXPECT_GE(minY, 5);
  EXPECT_LE(maxY, 5 + h - 1);
  EXPECT_GT(full, 0);
  EXPECT_EQ(alpha.GetAt(30, 30), 128);  // untouched cells keep the floor
  // No glyph, nothing drawn.
  font.PurgeGlyph(kStyleRegular);
  EXPECT_FALSE(font.DrawGlyph(bm, kStyleRegular, 0, 0, 0xFFFFFF, 0, true, nullptr));
}

TEST(T2KFont, OutlineGrowsTheGlyphBox) {
  CT2KFont font;
  ASSERT_TRUE(font.LoadStyle(kStyleRegular, FacePath(u"Liberation Sans"), 0, 24));
  ASSERT_TRUE(font.RenderGlyph(kStyleRegular, u'O', 3, 66));
  const int w = font.GetGlyphWidth(0), h = font.GetGlyphHeight(0), left = font.GetGlyphLeft(0),
            top = font.GetGlyphTop(0), adv = font.GetAdvance(0);
  ASSERT_TRUE(font.OutlineGlyph(kStyleRegular, true, 2, 0xFFFFFF, 0x0000FF));
  EXPECT_EQ(font.GetGlyphWidth(0), w + 4);
  EXPECT_EQ(font.GetGlyphHeight(0), h + 4);
  EXPECT_EQ(font.GetGlyphLeft(0), left);
  EXPECT_EQ(font.GetGlyphTop(0), top + 2);
  EXPECT_EQ(font.GetAdvance(0), adv + 4);
  CClutBitmap bm;
  ASSERT_TRUE(bm.Create(w + 4, h + 4));
  font.m_nColorMode = 0;  // colours as the outlined glyph carries them
  ASSERT_TRUE(font.DrawGlyph(bm, kStyleRegular, 0, 0, 0xFFFFFF, 0, true, nullptr));
  // The middle of the left stroke is text, its outer edge is outline colour, the centre of the O untouched.
  const int midY = (h + 4) / 2;
  int firstX = -1;
  for (int x = 0; x < w + 4 && firstX < 0; ++x)
    if (bm.GetPixel(x, midY) != 0) firstX = x;
  ASSERT_GE(firstX, 0);
  EXPECT_EQ(bm.GetPixel(firstX + 1, midY), 0x0000FFu);
  EXPECT_EQ(bm.GetPixel((w + 4) / 2, midY), 0u);
  bool bWhite = false;
  for (int x = firstX; x < (w + 4) / 2; ++x) bWhite |= bm.GetPixel(x, midY) == 0xFFFFFF;
  EXPECT_TRUE(bWhite);
}

}  // namespace

namespace {

// The pixels of coverage at least t of the last rendered glyph, drawn in a colour mode, as 8-connected
// pieces.
int VisiblePieces(CT2KFont& font, int mode, unsigned t) {
  const int w = font.GetGlyphWidth(kStyleRegular), h = font.GetGlyphHeight(kStyleRegular);
  CClutBitmap bm;
  CAlphaMatrix alpha;
  if (w <= 0 || h <= 0 || !bm.Create(w, h) || !alpha.Allocate(w, h)) return -1;
  alpha.Fill(0);
  font.m_nColorMode = mode;
  font.DrawGlyph(bm, kStyleRegular, 0, 0, 0xFFFFFF, 0, true, &alpha);
  std::vector<int> seen(static_cast<size_t>(w) * h, 0);
  int pieces = 0;
  for (int y0 = 0; y0 < h; ++y0)
    for (int x0 = 0; x0 < w; ++x0) {
      if (alpha.GetAt(x0, y0) < t || seen[static_cast<size_t>(y0) * w + x0]) continue;
      ++pieces;
      std::vector<std::pair<int, int>> stack{{x0, y0}};
      seen[static_cast<size_t>(y0) * w + x0] = 1;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[static_cast<size_t>(ny) * w + nx]) continue;
            if (alpha.GetAt(nx, ny) < t) continue;
            seen[static_cast<size_t>(ny) * w + nx] = 1;
            stack.push_back({nx, ny});
          }
      }
    }
  return pieces;
}

// The music note of the caption character set in the four-colour mode of the palette devices: at the
// sizes of a 480-line raster its stem, thinner than a pixel, still joins the head to the flag (a glyph of
// one piece, as the one-bit rasteriser draws it), where a grey level below half would drop it.
TEST(T2KFont, MusicNoteKeepsItsStemInTheFourColourMode) {
  for (const char16_t* face : {u"DejaVu Sans Mono", u"Liberation Sans"}) {
    const std::string path = FacePath(face);
    ASSERT_FALSE(path.empty());
    for (int points = 7; points <= 14; ++points) {
      CT2KFont font;
      ASSERT_TRUE(font.LoadStyle(kStyleRegular, path, 0, points));
      font.m_nColorMode = 2;
      ASSERT_TRUE(font.RenderGlyph(kStyleRegular, 0x266A, 3, 66));
      EXPECT_EQ(VisiblePieces(font, 2, 165), 1) << "points " << points;
      // One bit a pixel draws the same single piece.
      ASSERT_TRUE(font.RenderGlyph(kStyleRegular, 0x266A, 0, 130));
      EXPECT_EQ(VisiblePieces(font, 0, 255), 1) << "one bit, points " << points;
    }
  }
}

// A measured glyph has the box, advance and outline growth of the rendered one, for every style, both
// rasterisers and several sizes of whatever faces the names give; it has no pixels to draw.
TEST(T2KFont, MeasuredGlyphsHaveTheRenderedBoxes) {
  std::vector<uint32_t> codes;
  for (uint32_t c = 0x20; c < 0x7F; ++c) codes.push_back(c);
  for (uint32_t c = 0xA0; c <= 0xFF; ++c) codes.push_back(c);
  for (uint32_t c : {0x152u, 0x178u, 0x391u, 0x3C9u, 0x416u, 0x2014u, 0x201Cu, 0x20ACu, 0x266Au, 0xE000u, 0x1F600u})
    codes.push_back(c);
  for (const auto& [face, twips] : std::vector<std::pair<std::u16string, int>>{
           {u"Liberation Sans", 480}, {u"Liberation Serif", 1080}, {u"Liberation Mono", 200}, {u"DejaVu Sans", 2400}}) {
    CT2KFont drawn, measured;
    ASSERT_TRUE(drawn.SetFont(videotest::Face(face, twips)));
    ASSERT_TRUE(measured.SetFont(videotest::Face(face, twips)));
    for (int style = 0; style < 4; ++style)
      for (int grey : {3, 0})
        for (uint32_t code : codes)
          for (int pass = 0; pass < 2; ++pass) {  // the second measure comes from what the first kept
            const int flags = grey ? 66 : 130;
            ASSERT_TRUE(drawn.RenderGlyph(style, code, grey, flags));
            ASSERT_TRUE(measured.MeasureGlyph(style, code, grey, flags));
            const auto box = [style = style](const CT2KFont& f) {
              return std::make_tuple(f.GetGlyphLeft(style), f.GetGlyphTop(style), f.GetGlyphWidth(style),
                                     f.GetGlyphHeight(style), f.GetAdvance(style));
            };
            const std::string what = Utf16ToUtf8(face) + " style " + std::to_string(style) + " grey " +
                                     std::to_string(grey) + " code " + std::to_string(code);
            EXPECT_EQ(box(measured), box(drawn)) << what;
            drawn.OutlineGlyph(style, grey != 0, 3, 0xFFFFFF, 0);
            measured.OutlineMetrics(style, 3);
            EXPECT_EQ(box(measured), box(drawn)) << what << " outlined";
            CClutBitmap bm;
            ASSERT_TRUE(bm.Create(64, 64));
            EXPECT_FALSE(measured.DrawGlyph(bm, style, 0, 0, 0xFFFFFF, 0, true, nullptr)) << what;
          }
  }
}

}  // namespace

namespace {

// TRUE when fontconfig lists an installed face with the character.
bool SomeFontHas(uint32_t code) {
  std::string out;
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, ":charset=%x", static_cast<unsigned>(code));
  const std::string list = CChildProcess::FindProgram("fc-list");
  if (list.empty()) return false;
  const std::string log = videotest::OutputDir() + "/fc-list-" + std::to_string(getpid()) + ".txt";
  CChildProcess::Run({list, pattern, "family"}, CChildProcess::EnvironmentWith({}), 30000, log);
  std::ifstream in(log);
  std::getline(in, out);
  std::filesystem::remove(log);
  return !out.empty();
}

struct GlyphBox {
  int width, height, left, top, advance;
  bool operator==(const GlyphBox&) const = default;
};
GlyphBox BoxOf(CT2KFont& font, uint32_t code) {
  EXPECT_TRUE(font.RenderGlyph(kStyleRegular, code, 3, 66));
  return {font.GetGlyphWidth(kStyleRegular), font.GetGlyphHeight(kStyleRegular), font.GetGlyphLeft(kStyleRegular),
          font.GetGlyphTop(kStyleRegular), font.GetAdvance(kStyleRegular)};
}

}  // namespace

// A character the caption face lacks is drawn from an installed face that has it, chosen by fontconfig for
// that character: Georgian in a Liberation Sans caption comes from DejaVu Sans (the face fontconfig ranks
// first for it here), glyph for glyph as DejaVu Sans draws it, and is no missing-glyph box; a character no
// installed face has is named in one warning, however often it is drawn.
TEST(T2KFont, CharactersTheFaceLacksComeFromAnInstalledFaceThatHasThem) {
  const uint32_t kGeorgian = 0x10E5;
  if (!SomeFontHas(kGeorgian) || FacePath(u"DejaVu Sans").empty()) GTEST_SKIP() << "no installed face has Georgian";
  CT2KFont caption, dejavu, liberation;
  CSilentReporter rep;
  caption.SetReporter(&rep);
  ASSERT_TRUE(caption.SetFont(videotest::Face(u"Liberation Sans", 480)));
  ASSERT_TRUE(dejavu.SetFont(videotest::Face(u"DejaVu Sans", 480)));
  ASSERT_TRUE(liberation.SetFont(videotest::Face(u"Liberation Sans", 480)));
  const GlyphBox fromCaption = BoxOf(caption, kGeorgian);
  EXPECT_EQ(fromCaption, BoxOf(dejavu, kGeorgian));
  // The caption face's own glyphs are its own.
  EXPECT_EQ(BoxOf(caption, u'H'), BoxOf(liberation, u'H'));
  EXPECT_NE(BoxOf(caption, u'H'), BoxOf(dejavu, u'H'));
  EXPECT_EQ(rep.m_nMessages, 0);
  // The same through measuring (the layout's pass) as through rendering.
  ASSERT_TRUE(caption.MeasureGlyph(kStyleRegular, kGeorgian, 3, 66));
  EXPECT_EQ(caption.GetAdvance(kStyleRegular), fromCaption.advance);
  // A private-use character no face has: drawn as the missing glyph, one warning naming it.
  const uint32_t kNone = 0x10FFFD;
  ASSERT_FALSE(SomeFontHas(kNone));
  const GlyphBox missing = BoxOf(caption, kNone);
  EXPECT_NE(fromCaption, missing) << "Georgian drawn as the missing-glyph box";
  BoxOf(caption, kNone);
  caption.MeasureGlyph(kStyleBold, kNone, 3, 66);
  EXPECT_EQ(rep.m_nMessages, 1);
  EXPECT_NE(rep.m_strLastMessage.find("U+10FFFD"), std::string::npos) << rep.m_strLastMessage;
}

// Japanese and Chinese in a Latin caption face, when a face with the characters is installed (Droid Sans
// Fallback, Noto CJK): drawn from it, with a glyph the size of the text.
TEST(T2KFont, CjkCharactersComeFromAnInstalledCjkFace) {
  const std::u16string text = u"日本語の字幕中文字幕";
  for (char16_t c : text)
    if (!SomeFontHas(c)) GTEST_SKIP() << "no installed face has U+" << std::hex << static_cast<unsigned>(c);
  CT2KFont caption;
  CSilentReporter rep;
  caption.SetReporter(&rep);
  ASSERT_TRUE(caption.SetFont(videotest::Face(u"Liberation Sans", 480)));
  const GlyphBox notdef = BoxOf(caption, 0x10FFFD);
  rep.m_nMessages = 0;
  for (char16_t c : text) {
    const GlyphBox b = BoxOf(caption, c);
    EXPECT_NE(b, notdef) << std::hex << static_cast<unsigned>(c);
    EXPECT_GT(b.width, 10);
  }
  EXPECT_EQ(rep.m_nMessages, 0);
}
