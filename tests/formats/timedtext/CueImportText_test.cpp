// The import's own way from cue bytes to row RTF (cue spans decoded once, flat units written straight to
// RTF) against the general way: ReadCueBlocks, then the cue text as a rich-text content through the RTF
// writer. Both must give the same cues and the same bytes.
#include <gtest/gtest.h>

#include <random>

#include "document/RtfWriter.h"
#include "formats/common/CueRichText.h"
#include "formats/timedtext/SrtVttReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// The RTF of a cue as a content: each line a paragraph in the alignment, each unit the base with its
// attributes.
std::string ContentRtf(const CCueText& text, const CHARFORMAT2W& base, uint16_t alignment) {
  CRichTextContent content;
  content.Clear(base, alignment);
  uint32_t formats[8];
  for (uint8_t a = 0; a < 8; ++a) formats[a] = content.formats.Add(CueAttrFormat(base, a));
  for (size_t i = 0; i < text.size(); ++i) {
    if (i) {
      content.text.push_back(u'\r');
      content.charFormat.push_back(formats[0]);
      content.paraAlign.push_back(alignment);
    }
    for (const auto& run : text[i].runs) {
      content.text += run.text;
      content.charFormat.insert(content.charFormat.end(), run.text.size(), formats[run.attrs & 7]);
    }
  }
  return CRtfWriter::Write(content);
}

std::vector<CHARFORMAT2W> Bases() {
  std::vector<CHARFORMAT2W> bases{DefaultCaptionCharFormat()};
  CHARFORMAT2W coloured = DefaultCaptionCharFormat();
  coloured.dwEffects &= ~(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
  coloured.crTextColor = 0x0000FFFF;
  coloured.crBackColor = 0x00800000;
  coloured.dwEffects |= CFE_ITALIC;  // the base's own italic is replaced by the cue's
  bases.push_back(coloured);
  CHARFORMAT2W other = DefaultCaptionCharFormat();
  other.SetFaceName(u" Ar{i}al; ");
  other.bCharSet = 238;  // a font of another code page: characters outside ASCII as \u
  other.bPitchAndFamily = 0x22;
  other.yHeight = 245;
  other.crTextColor = 0x00030201;
  other.dwEffects = CFE_AUTOBACKCOLOR;
  bases.push_back(other);
  return bases;
}

TEST(CueImportText, FlatUnitsWriteWhatTheContentWrites) {
  const CCueText cases[] = {
      {},
      {CCueLine{}},
      {CCueLine{}, CCueLine{}},
      {CCueLine{}, CCueLine{{{u"after an empty first line", 0}}}},
      {CCueLine{{{u"Hello", 0}}}},
      {CCueLine{{{u"one ", 0}, {u"two", kCueBold}}}, CCueLine{{{u"\u00E9\u20AC\u00A7 ", kCueItalic | kCueUnderline}}}},
      {CCueLine{{{u"a", kCueBold | kCueItalic | kCueUnderline}}}, CCueLine{}, CCueLine{{{u"b", 0}}}},
      // A mark inside a line (a character reference): the paragraphs past the lines are left aligned.
      {CCueLine{{{u"x\ry", kCueBold}}}, CCueLine{{{u"z\r", 0}}}},
      {CCueLine{{{u"\rlead", 0}}}},
      // Neighbouring runs of one look, braces, backslashes, tabs, controls and a surrogate pair.
      {CCueLine{{{u"{a}", kCueItalic}, {u"\\b\t", kCueItalic}, {u"\x01\x7F\U0001F600 ", 0}}}},
      {CCueLine{{{u" ", kCueUnderline}}}, CCueLine{{{u"\u2019\u0152\u00FF\u0100", kCueBold}}}},
  };
  std::string flat;
  const std::vector<CHARFORMAT2W> bases = Bases();
  for (const CHARFORMAT2W& base : bases) {
    for (uint16_t align : {PFA_CENTER, PFA_LEFT, PFA_RIGHT, PFA_JUSTIFY}) {
      for (const auto& text : cases) {
        const std::string want = ContentRtf(text, base, align);
        EXPECT_EQ(CueTextToRtf(text, base, align), want);
        CueTextToRtf(text, base, align, flat);
        EXPECT_EQ(flat, want);
      }
    }
  }

  // Random lines of random runs, the units drawn from what cue files hold.
  std::mt19937 rng(14);
  const char16_t pool[] = {u'a', u'Z', u' ', u' ', u'\t', u'\r', u'{', u'}', u'\\', u';', u'\x05', u'\u00E9',
                           u'\u20AC', u'\u0416', char16_t(0xD83D), char16_t(0xDE00), u'0', u'\u00A0'};
  for (int n = 0; n < 3000; ++n) {
    CCueText text(rng() % 5);
    for (auto& line : text) {
      const int runs = static_cast<int>(rng() % 4);
      for (int r = 0; r < runs; ++r) {
        CCueRun run;
        run.attrs = static_cast<uint8_t>(rng() % 8);
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) run.text.push_back(pool[rng() % std::size(pool)]);
        line.runs.push_back(run);
      }
    }
    const CHARFORMAT2W& base = bases[n % bases.size()];
    const uint16_t align = static_cast<uint16_t>(1 + rng() % 4);
    ASSERT_EQ(CueTextToRtf(text, base, align), ContentRtf(text, base, align)) << n;
  }
}

// A cue file of random blocks: numbers, identifiers, time lines good, short and bad, settings, tags,
// references, trailing blanks, blank-only lines, missing blank lines and 8-bit bytes.
std::string RandomCueFile(std::mt19937& rng, CueFormat format) {
  const bool vtt = format == CueFormat::WebVtt;
  const bool yt = format == CueFormat::YouTube;
  auto pick = [&](std::initializer_list<const char*> v) { return std::string(*(v.begin() + rng() % v.size())); };
  std::string f;
  if (vtt && rng() % 8) f += "WEBVTT\n\n";
  if (rng() % 4 == 0) f = "\xEF\xBB\xBF" + f;
  const int blocks = 1 + static_cast<int>(rng() % 12);
  for (int b = 0; b < blocks; ++b) {
    if (!yt && rng() % 3) f += std::to_string(b + 1) + "\n";
    const int s = static_cast<int>(rng() % 5000), e = s + static_cast<int>(rng() % 3000);
    char t[64];
    if (yt) {
      std::snprintf(t, sizeof t, "00:00:%02d.%03d,00:00:%02d.%03d", s / 1000 % 60, s % 1000, e / 1000 % 60,
                    e % 1000);
      f += std::string(t) + "\n";
    } else {
      const char sep = vtt ? '.' : ',';
      std::snprintf(t, sizeof t, "00:00:%02d%c%03d --> 00:00:%02d%c%03d", s / 1000 % 60, sep, s % 1000,
                    e / 1000 % 60, sep, e % 1000);
      std::string line = t;
      if (rng() % 10 == 0) line[7] = 'x';                  // a time that cannot be read
      if (rng() % 10 == 0) line = vtt ? line.substr(3) : line.substr(0, 8) + " --> " + line.substr(17, 8);
      if (vtt && rng() % 2)
        line += pick({" align:start line:85% position:23% size:50%", " A:end L:3 T:40%,line-left",
                      " line:-2 align:middle", " size:  position:", " align:left position:60%,end size:30%"});
      f += line + "\n";
    }
    const int lines = static_cast<int>(rng() % 4);
    for (int l = 0; l < lines; ++l) {
      std::string text;
      for (int k = static_cast<int>(rng() % 6); k > 0; --k)
        text += pick({"word", " ", "  ", "\t", "<b>", "</b>", "<i>", "</i>", "<u>", "</u>", "<c.yellow>", "</c>",
                      "<v Bob>", "<00:00:01.000>", "&amp;", "&lt;", "&gt;", "&#13;", "&#x41;", "&hellip;",
                      "&euro;", "&nbsp;", "&", "<", "\xC3\xA9", "\xE2\x99\xAA", "\xF0\x9F\x98\x80", "\xE9",
                      "42", "WEBVTT"});
      f += text + "\n";
    }
    // Usually a blank line ends the block; sometimes it holds blanks, or is missing.
    f += pick({"\n", "\n", "\n", "  \n", "\t\n", ""});
  }
  if (rng() % 2) f += "\r\n";
  return f;
}

TEST(CueImportText, CueSpansDecodeAsTheBlockReaderReads) {
  std::mt19937 rng(1405);
  const CHARFORMAT2W& base = DefaultCaptionCharFormat();
  CCueUnits units;
  std::string rtf;
  for (CueFormat format : {CueFormat::SubRip, CueFormat::WebVtt, CueFormat::YouTube}) {
    for (int n = 0; n < 1500; ++n) {
      std::string file = RandomCueFile(rng, format);
      if (rng() % 3 == 0)
        for (char& c : file)
          if (c == '\n' && rng() % 2) c = '\r';
      CSilentReporter r1, r2;
      CByteSource source(file);
      const CCueReadResult blocks = ReadCueBlocks(source, format, r1);
      CCueSpans spans;
      ASSERT_TRUE(ReadCueSpans(file, format, r2, spans));
      ASSERT_EQ(spans.cues.size(), blocks.cues.size()) << file;
      for (size_t i = 0; i < blocks.cues.size(); ++i) {
        const CReadCue& want = blocks.cues[i];
        const CCueSpan& got = spans.cues[i];
        EXPECT_EQ(got.nStartMs, want.nStartMs);
        EXPECT_EQ(got.nEndMs, want.nEndMs);
        EXPECT_EQ(got.nLine, want.nLine);
        EXPECT_EQ(got.nTextLines, want.nTextLines);
        std::string_view align, position, size, line;
        ReadCueSpanSettings(got, align, position, size, line);
        EXPECT_EQ(align, want.settings.align);
        EXPECT_EQ(position, want.settings.position);
        EXPECT_EQ(size, want.settings.size);
        EXPECT_EQ(line, want.settings.line);
        DecodeCueSpan(spans, got, format, units);
        EXPECT_EQ(units.lines, want.text.size()) << file;
        if (!want.text.empty()) {
          CueUnitsToRtf(units, base, PFA_CENTER, rtf);
          EXPECT_EQ(rtf, CueTextToRtf(want.text, base, PFA_CENTER)) << file;
        }
      }
    }
  }
}

// A file without the WebVTT signature that the operator refuses gives no cue either way.
TEST(CueImportText, RefusedFileGivesNoSpans) {
  class CRefuse : public CSilentReporter {
  public:
    bool IsBatchMode() const override { return false; }
    ReportAnswer Ask(const std::string&, ReportButtons, ReportAnswer, ReportIcon) override {
      return ReportAnswer::Cancel;
    }
  } refuse;
  CCueSpans spans;
  spans.cues.emplace_back();
  EXPECT_FALSE(ReadCueSpans("00:00:01.000 --> 00:00:02.000\nText\n", CueFormat::WebVtt, refuse, spans));
  EXPECT_TRUE(spans.cues.empty());
  EXPECT_TRUE(spans.lines.empty());
}

}  // namespace
