// CEA-608 display-mode transitions: pop-on, paint-on, roll-up of every depth and the clears between them,
// as streams in the test notation with the rows they decode to, and as mixed-mode programs that go
// rows -> caption stream builder -> decoder -> rows in every time-code mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/CCapDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CaptionStreamBuilder.h"
#include "document/CCapStream.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "tests/codec/Cea608Notation.h"

namespace {

std::string Plain(const std::u16string& s) {
  std::string o;
  for (char16_t c : s) o += c == u'\r' ? '|' : c < 0x80 ? static_cast<char>(c) : '?';
  return o;
}

struct Chunk {
  uint32_t frame;
  const char* notation;
};

struct ExpectedRow {
  uint32_t frame;
  int mode;          // display mode
  const char* text;  // lines joined by '|'; "" for a clearing row
  int screenRow;     // top row (pop-on, paint-on) or base row (roll-up); 0 for a clearing row
};

struct TransitionCase {
  const char* name;
  bool doubled;  // every control pair sent twice
  std::vector<Chunk> chunks;
  std::vector<ExpectedRow> rows;
};

void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }

std::string Describe(const CaptionRowOut& r) {
  return std::to_string(r.m_nStartFrame) + " mode " + std::to_string(r.m_nDisplayMode) + " row " +
         std::to_string(r.m_strText.empty() ? 0 : r.m_nScreenRow) + " \"" + Plain(r.m_strText) + "\"";
}
std::string Describe(const ExpectedRow& r) {
  return std::to_string(r.frame) + " mode " + std::to_string(r.mode) + " row " + std::to_string(r.screenRow) +
         " \"" + r.text + "\"";
}

// Pairs are counted one per frame from the chunk's frame: {RCL}{ENM}{1500}HEY{EOC} at 0 puts RCL on 0,
// ENM 1, the preamble 2, "HE" 3, "Y" 4 and the End Of Caption on 5.
const TransitionCase kTransitions[] = {
    // (1) The first roll-up line after a pop-on caption starts at its own roll-up command, also when it
    // follows the End Of Caption at once; the roll-up command's erase of the pop-on caption is part of it.
    {"RollUpAfterPopOn", false,
     {{0, "{RCL}{ENM}{1500}HEY{EOC}"}, {30, "{RU2}{CR}{1500}ROLL"}, {60, "{RU2}{CR}{1500}ON"}},
     {{5, 0, "HEY", 15}, {30, 2, "ROLL", 15}, {60, 2, "ON", 15}}},
    {"RollUpRightAfterEndOfCaption", false,
     {{0, "{RCL}{ENM}{1500}HEY{EOC}{RU3}{CR}{1500}ROLL"}},
     {{5, 0, "HEY", 15}, {6, 3, "ROLL", 15}}},
    {"RollUpAfterPopOnDoubled", true,
     {{0, "{RCL}{ENM}{1500}HEY{EOC}"}, {30, "{RU2}{CR}{1500}ROLL"}},
     {{8, 0, "HEY", 15}, {30, 2, "ROLL", 15}}},
    {"RollUpAfterPopOnAndItsClear", false,
     {{0, "{RCL}{ENM}{1500}HEY{EOC}"}, {20, "{EDM}"}, {40, "{RU2}{CR}{1500}ROLL"}},
     {{5, 0, "HEY", 15}, {20, 0, "", 0}, {40, 2, "ROLL", 15}}},
    // (2) Erase Displayed Memory during roll-up is a clearing row at its time; the line being typed is
    // a row of its own before it. An erase that the next line follows at once only replaces the window.
    {"EraseDuringRollUp", false,
     {{10, "{RU2}{CR}{1500}ONE"}, {50, "{EDM}"}},
     {{10, 2, "ONE", 15}, {50, 0, "", 0}}},
    {"EraseDuringRollUpThenMoreLines", false,
     {{10, "{RU2}{CR}{1500}ONE"}, {40, "{RU2}{CR}{1500}TWO"}, {70, "{EDM}"}, {100, "{RU2}{CR}{1500}THREE"}},
     {{10, 2, "ONE", 15}, {40, 2, "TWO", 15}, {70, 0, "", 0}, {100, 2, "THREE", 15}}},
    {"EraseDuringRollUpDoubled", true,
     {{10, "{RU2}{CR}{1500}ONE"}, {50, "{EDM}"}},
     {{10, 2, "ONE", 15}, {50, 0, "", 0}}},
    {"RollUpMovesWithAnErase", false,
     {{10, "{RU2}{CR}{1500}ONE"}, {40, "{RU2}{EDM}{CR}{1200}TWO"}},
     {{10, 2, "ONE", 15}, {40, 2, "TWO", 12}}},
    // (3) Block roll-up (erase both memories, then roll up) reads as roll-up: the bytes carry nothing else.
    {"BlockRollUpReadsAsRollUp", false,
     {{10, "{EDM}{ENM}{RU2}{CR}{1500}BLOCK"}, {40, "{EDM}{ENM}{RU3}{CR}{1500}NEXT"}},
     {{10, 2, "BLOCK", 15}, {40, 3, "NEXT", 15}}},
    // (4) Paint-on after roll-up, with and without the erase the builder sends; roll-up depth changes keep
    // the window and give each line the depth it was typed in.
    {"PaintOnAfterRollUp", false,
     {{10, "{RU2}{CR}{1500}ROLL"}, {40, "{EDM}{RDC}{1000}PAINT"}},
     {{10, 2, "ROLL", 15}, {40, 1, "PAINT", 10}}},
    {"PaintOnAfterRollUpWithoutErase", false,
     {{10, "{RU2}{CR}{1500}ROLL"}, {40, "{RDC}{0100}PAINT"}},
     {{10, 2, "ROLL", 15}, {40, 1, "PAINT", 1}}},
    {"RollUpAfterPaintOn", false,
     {{10, "{EDM}{RDC}{0100}PAINT"}, {40, "{RU4}{CR}{1500}ROLL"}},
     {{10, 1, "PAINT", 1}, {40, 4, "ROLL", 15}}},
    {"RollUpDepthChanges", false,
     {{10, "{RU2}{CR}{1500}ONE"}, {40, "{RU3}{CR}{1500}TWO"}, {70, "{RU4}{CR}{1500}THREE"}, {100, "{RU2}{CR}{1500}FOUR"}},
     {{10, 2, "ONE", 15}, {40, 3, "TWO", 15}, {70, 4, "THREE", 15}, {100, 2, "FOUR", 15}}},
    {"RollUpDepthChangeInsideALine", false,
     {{10, "{RU2}{CR}{1500}ONE"}, {40, "{RU3}TWO"}},
     {{10, 2, "ONETWO", 15}}},
    // (5) Pop-on with the erase before the End Of Caption: the erase that the caption follows at once
    // only replaces the caption; one further back is a clear of its own.
    {"PopOnEraseThenEndOfCaption", false,
     {{0, "{RCL}{ENM}{1500}ONE{EOC}"}, {30, "{RCL}{ENM}{1500}TWO{EDM}{EOC}"}},
     {{5, 0, "ONE", 15}, {36, 0, "TWO", 15}}},
    {"PopOnEraseThenEndOfCaptionDoubled", true,
     {{0, "{RCL}{ENM}{1500}ONE{EOC}"}, {30, "{RCL}{ENM}{1500}TWO{EDM}{EOC}"}},
     {{8, 0, "ONE", 15}, {40, 0, "TWO", 15}}},
    {"PopOnEraseInsideTheLoading", false,
     {{0, "{RCL}{ENM}{1500}ONE{EOC}"}, {30, "{RCL}{ENM}{1500}{EDM}TWO PLUS{EOC}"}},
     {{5, 0, "ONE", 15}, {33, 0, "", 0}, {38, 0, "TWO PLUS", 15}}},
    {"PopOnEndOfCaptionThenErase", false,
     {{0, "{RCL}{ENM}{1500}ONE{EOC}{EDM}"}},
     {{5, 0, "ONE", 15}, {6, 0, "", 0}}},
    // (6) Null pairs inside a caption's bytes keep their frame but do not move the caption's start.
    {"NullInsideRollUpControls", false,
     {{10, "{RU2}{CR}{NUL}{1500}HI"}},
     {{10, 2, "HI", 15}}},
    {"NullsInsidePaintOnControls", false,
     {{10, "{EDM}{RDC}{NUL}{NUL}{0100}TOP"}},
     {{10, 1, "TOP", 1}}},
    {"NullInsidePopOn", false,
     {{0, "{RCL}{ENM}{NUL}{1500}AB{NUL}{EOC}"}},
     {{6, 0, "AB", 15}}},
    {"NullBetweenDoubledRollUpCodes", true,
     {{10, "{RU2}{NUL}{CR}{1500}HI"}},
     {{10, 2, "HI", 15}}},
    // A line whose carriage return ended the line before it starts with its own text after a pause.
    {"RollUpLineAfterAPause", false,
     {{10, "{RU2}{CR}{1500}ONE{CR}"}, {40, "{1500}TWO"}},
     {{10, 2, "ONE", 15}, {40, 2, "TWO", 15}}},
    {"RollUpLineAfterAPauseOfNulls", false,
     {{10, "{RU2}{CR}{1500}ONE{CR}{NUL}{NUL}{NUL}{NUL}{NUL}{NUL}{1500}TWO"}},
     {{10, 2, "ONE", 15}, {22, 2, "TWO", 15}}},
};

class ModeTransition : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(ModeTransition, DecodesToTheRows) {
  const TransitionCase& c = GetParam();
  CCaptionRowCollector sink;
  CCapDecoder dec;
  dec.Init(nullptr, &sink, 1, TC_MODE_NTSC_NDF);
  dec.SetOptions(0x001, false, false, false, false, false);
  dec.BeginDecoding();
  for (const Chunk& k : c.chunks) {
    std::vector<uint8_t> b = c.doubled ? Compile608Doubled(k.notation) : Compile608(k.notation);
    ASSERT_TRUE(dec.DecodeCaptionFileData(k.frame, b.data(), b.size(), 0)) << k.notation;
  }
  dec.EndDecoding();
  std::string got, want;
  for (const CaptionRowOut& r : sink.m_rows) got += Describe(r) + "\n";
  for (const ExpectedRow& r : c.rows) want += Describe(r) + "\n";
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Cea608, ModeTransition, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<TransitionCase>& i) { return std::string(i.param.name); });

// --- Mixed-mode programs through the caption stream builder ---

struct ProgramRow {
  uint32_t frame;
  int mode;
  float horz, vert;
  int justify;
  const char16_t* text;
};

// Pop-on, then roll-up (its first line right after the pop-on caption), a clear during roll-up, depth
// changes 3 -> 4 -> 2 with a move of the base row, paint-on after roll-up, roll-up after paint-on, pop-on
// after roll-up, a clear whose time falls inside the next pop-on caption's loading, and a closing clear.
const ProgramRow kMixedProgram[] = {
    {100, 0, -1.0f, -2.0f, 2, u"HELLO THERE"},
    {140, 2, 0.0f, -2.0f, 1, u"FIRST ROLL"},
    {170, 2, 0.0f, -2.0f, 1, u"SECOND ROLL"},
    {200, 0, -1.0f, -2.0f, 2, u""},
    {240, 3, 0.0f, -2.0f, 1, u"AFTER THE CLEAR"},
    {270, 4, 0.0f, -2.0f, 1, u"DEEPER"},
    {300, 2, 0.0f, 11.0f / 15.0f, 1, u"SHALLOW AND HIGHER"},
    {340, 1, 0.0f, 0.0f, 1, u"PAINTED"},
    {380, 3, 0.0f, -2.0f, 1, u"ROLL AGAIN"},
    {460, 0, -1.0f, -2.0f, 2, u"POP AGAIN"},
    {470, 0, -1.0f, -2.0f, 2, u""},
    {490, 0, 4.0f / 32.0f, 2.0f / 15.0f, 1, u"A LONGER CAPTION TO LOAD\rON TWO LINES"},
    {560, 0, -1.0f, -2.0f, 2, u""},
};

struct ProgramDoc {
  CQuilloDoc doc;
  explicit ProgramDoc(int mode) {
    doc.SetTimeCodeMode(mode);
    doc.RemoveRows(1, doc.GetRowCount());
  }
  void Add(const ProgramRow& p) {
    CaptionRowOut r;
    r.m_nStartFrame = p.frame;
    r.m_nDisplayMode = p.mode;
    r.m_fHorzPos = p.horz;
    r.m_fVertPos = p.vert;
    r.m_nJustify = p.justify;
    r.m_strText = p.text;
    r.m_vecAttr.assign(r.m_strText.size(), CaptionCharAttr());
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    ASSERT_TRUE(w.WriteRow(r));
  }
  // One line per row: start frame, display mode, positions, justification and the stored text.
  std::vector<std::string> Rows() const {
    std::vector<std::string> v;
    for (int r = 1; r <= doc.GetRowCount(); ++r) {
      CTimecode t;
      uint16_t m = 0;
      float h = 0, vp = 0;
      int16_t j = 0;
      std::string text;
      doc.GetStartTime(r, t);
      doc.GetDisplayMode(r, m);
      doc.GetHorzPos(r, h);
      doc.GetVertPos(r, vp);
      doc.GetJustify(r, j);
      doc.GetRowText(r, text);
      // The stored text without the document's rich-text header.
      size_t body = text.find("\\highlight0");
      if (body != std::string::npos) text = text.substr(body + 11);
      v.push_back(std::to_string(t.GetFrames()) + " mode " + std::to_string(m) + " h " + std::to_string(h) +
                  " v " + std::to_string(vp) + " j " + std::to_string(j) + " " + text);
    }
    return v;
  }
};

// Builds the program into a caption cache and decodes the cache's entries into a new document.
std::vector<std::string> BuildAndDecode(ProgramDoc& src, int mode, bool bDoubled) {
  CaptionDeviceBlock block;
  CapDevInit(&block);
  PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
  CaptionBuildContext ctx;
  ctx.m_pBlock = &block;
  CCaptionCache cache;
  EXPECT_TRUE(BuildCaptionStream(src.doc, ctx, cache, bDoubled, false, false, true, -1));
  ProgramDoc dst(mode);
  CCaptionRowDocWriter out(dst.doc, nullptr, 1);
  CCapDecoder dec;
  dec.Init(nullptr, &out, 1, mode);
  dec.SetOptions(0x001, false, false, false, false, false);
  dec.BeginDecoding();
  for (const CCaptionCacheEntry& e : cache.GetEntries()) {
    if (e.m_data[0].empty()) continue;
    EXPECT_TRUE(dec.DecodeCaptionFileData(CTimecode(e.m_nFrame, mode), e.m_data[0].data(), e.m_data[0].size(), 0));
  }
  dec.EndDecoding();
  return dst.Rows();
}

// The same through the document's caption stream store (one time-coded packet per caption).
std::vector<std::string> EncodeAndDecode(ProgramDoc& src, int mode) {
  CaptionDeviceBlock block;
  CapDevInit(&block);
  PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
  CaptionBuildContext ctx;
  ctx.m_pBlock = &block;
  CCapStream& stream = src.doc.GetCapStream();
  stream.Clear();
  EXPECT_TRUE(EncodeProgramRows(src.doc, ctx, stream, false, false, false, false, false, -1));
  ProgramDoc dst(mode);
  CCaptionRowDocWriter out(dst.doc, nullptr, 1);
  CCapDecoder dec;
  dec.Init(nullptr, &out, 1, mode);
  dec.BeginDecoding();
  while (std::unique_ptr<CCapStreamPacket> p = stream.TakeFirstPacket(0))
    EXPECT_TRUE(dec.DecodeCaptionFileData(p->m_tc, p->m_bytes.data(), p->m_bytes.size(), 0));
  dec.EndDecoding();
  return dst.Rows();
}

struct MixedRoundTrip : ::testing::TestWithParam<int> {};

TEST_P(MixedRoundTrip, MixedModeProgramComesBackEqual) {
  int mode = GetParam();
  ProgramDoc src(mode);
  for (const ProgramRow& p : kMixedProgram) src.Add(p);
  for (bool bDoubled : {false, true}) {
    SCOPED_TRACE(bDoubled ? "doubled control codes" : "single control codes");
    EXPECT_EQ(BuildAndDecode(src, mode, bDoubled), src.Rows());
  }
  SCOPED_TRACE("caption stream store");
  EXPECT_EQ(EncodeAndDecode(src, mode), src.Rows());
}

// Block roll-up and pass-through rows are stored and built as their own modes, but their bytes are
// those of roll-up (erase both memories, then Roll-Up for the row count) and of pop-on (Resume Caption
// Loading ... End Of Caption): they come back as those modes with their times, text and positions.
TEST_P(MixedRoundTrip, BlockRollUpAndPassThroughComeBackAsRollUpAndPopOn) {
  int mode = GetParam();
  const ProgramRow src[] = {
      {100, 5, 0.0f, -2.0f, 1, u"BLOCK ROLL"},
      {160, 6, -1.0f, -2.0f, 2, u"PASSED THROUGH"},
      {220, 5, 0.0f, -2.0f, 1, u"BLOCK AGAIN"},
  };
  const ProgramRow back[] = {
      {100, 2, 0.0f, -2.0f, 1, u"BLOCK ROLL"},
      {160, 0, -1.0f, -2.0f, 2, u"PASSED THROUGH"},
      {220, 2, 0.0f, -2.0f, 1, u"BLOCK AGAIN"},
  };
  ProgramDoc a(mode), b(mode);
  for (const ProgramRow& p : src) a.Add(p);
  for (const ProgramRow& p : back) b.Add(p);
  uint16_t m = 0;
  ASSERT_TRUE(a.doc.GetDisplayMode(1, m));
  EXPECT_EQ(m, 5);  // the row holds the mode
  ASSERT_TRUE(a.doc.GetDisplayMode(2, m));
  EXPECT_EQ(m, 6);
  for (bool bDoubled : {false, true}) {
    SCOPED_TRACE(bDoubled ? "doubled control codes" : "single control codes");
    EXPECT_EQ(BuildAndDecode(a, mode, bDoubled), b.Rows());
  }
}

// A clear whose time falls anywhere inside the next pop-on caption's transmission goes into its bytes at
// that time, also on the second sending of a doubled control pair and on the second pair of a film frame.
// (Clears within two frames of the caption's End Of Caption only replace the caption: not tried here.)
TEST_P(MixedRoundTrip, ClearInsideAPopOnCaptionKeepsItsTime) {
  int mode = GetParam();
  for (uint32_t t = 458; t <= 487; ++t) {
    ProgramDoc src(mode);
    src.Add({400, 0, -1.0f, -2.0f, 2, u"BEFORE"});
    src.Add({t, 0, -1.0f, -2.0f, 2, u""});
    src.Add({490, 0, 4.0f / 32.0f, 2.0f / 15.0f, 1, u"A LONGER CAPTION TO LOAD\rON TWO LINES"});
    for (bool bDoubled : {false, true})
      EXPECT_EQ(BuildAndDecode(src, mode, bDoubled), src.Rows()) << "clear at " << t << (bDoubled ? " doubled" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(TimeCodeModes, MixedRoundTrip,
                         ::testing::Values(TC_MODE_NTSC_DF, TC_MODE_NTSC_NDF, TC_MODE_PAL, TC_MODE_FILM));

}  // namespace
