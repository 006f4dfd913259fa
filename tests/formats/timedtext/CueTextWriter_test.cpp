// Cue writing: SubRip, YouTube and Echo360 caption blocks, tags and the WebVTT cue settings.
#include <gtest/gtest.h>

#include "formats/timedtext/CueTextWriter.h"

#include <random>

#include "formats/common/CueRichText.h"
#include "platform/TextEncoding.h"

namespace {

// Pins the exact text and UTF-8 bytes that the cue writers give for hand-made lines, captions and
// row layouts, then compares AppendContentLines with a simple model on random content. This helper
// builds the hand-made lines from runs of text with attribute bits. OracleLines is the model: it
// builds a tagged UTF-16 line first and converts it at the end, so the two sides reach the same
// bytes by different routes. The writers append to the string they are given, so a test that
// reuses one clears it in between.
CCueLine Line(std::vector<CCueRun> runs) { return CCueLine{std::move(runs)}; }

TEST(CueTextWriter, SrtTagsFollowTheAttributesAndStayNested) {
  EXPECT_EQ(FormatSrtLine(Line({{u"one ", 0}, {u"two", kCueBold}}), true), u"one <b>two</b>");
  EXPECT_EQ(FormatSrtLine(Line({{u"one ", 0}, {u"two", kCueBold}}), false), u"one two");
  // Bold is the outer tag, so ending it closes italic as well, and italic opens again for "b".
  EXPECT_EQ(FormatSrtLine(Line({{u"a", kCueBold | kCueItalic}, {u"b", kCueItalic}}), true), u"<b><i>a</i></b><i>b</i>");
  // Here italic stays open across the change, since underline is added inside it.
  EXPECT_EQ(FormatSrtLine(Line({{u"a", kCueItalic}, {u"b", kCueItalic | kCueUnderline}, {u"c", 0}}), true),
            u"<i>a<u>b</u></i>c");
}

TEST(CueTextWriter, WritesTheThreeCaptionBlocks) {
  CSrtCaption c;
  c.nCueNumber = 2;
  c.bHasStart = c.bHasStop = true;
  c.strStart = "00:00:10.000";
  c.strStop = "00:00:12.500";
  c.nStartMs = 10000;
  c.nDurationMs = 2500;
  // The markup characters tell the kinds apart: SubRip and YouTube write & and < as they are,
  // Echo360 as entities. Echo360 also joins the two lines with a space, where the others break
  // them.
  c.lines = {Line({{u"Tom ", 0}, {u"&", kCueItalic}}), Line({{u"\"Jerry's\" <\u00A7>", 0}})};
  std::string srt, yt, echo;
  WriteSrtCaption(srt, SrtKind::SubRip, c);
  WriteSrtCaption(yt, SrtKind::YouTube, c);
  WriteSrtCaption(echo, SrtKind::Echo360, c);
  // SubRip turns the point of the time strings into a comma; YouTube keeps the point and drops the
  // tags. Echo360 takes its times from the millisecond fields instead.
  EXPECT_EQ(srt, "2\r\n00:00:10,000 --> 00:00:12,500\r\nTom <i>&</i>\r\n\"Jerry's\" <\xE2\x99\xAA>\r\n\r\n");
  EXPECT_EQ(yt, "00:00:10.000,00:00:12.500\r\nTom &\r\n\"Jerry's\" <\xE2\x99\xAA>\r\n\r\n");
  EXPECT_EQ(echo,
            "   <data type=\"text\" time=\"10000\" duration=\"2500\">Tom &amp; &quot;Jerry&apos;s&quot; "
            "&lt;\xE2\x99\xAA&gt;</data>\n");
  std::string header;
  WriteSrtHeader(header, SrtKind::SubRip);
  EXPECT_EQ(header, "\xEF\xBB\xBF");
}

TEST(CueTextWriter, CaptionUtf8CombinesSurrogatePairs) {
  std::string out;
  // The last unit is half a surrogate pair with nothing after it, so it becomes U+FFFD (EF BF BD)
  // rather than invalid UTF-8.
  AppendCaptionUtf8(out, u"\u00E9\u20AC\U0001F600\xD800");
  EXPECT_EQ(out, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(CueTextWriter, CaptionUtf8WritesTheCaptionSymbolsAsWhatTheyShow) {
  std::string out;
  AppendCaptionUtf8(out, u"\u00A7 A\u00B6B");
  EXPECT_EQ(out, "\xE2\x99\xAA A B");
}

struct VttSettingCase {
  const char* name;
  float h, v;
  short justify;
  int width, lines;
  const char* align;
  const char* line;
  const char* position;
  const char* size;
};

TEST(CueTextWriter, VttCueSettingsFromRowLayout) {
  // Expected sizes are the width as a share of 40 columns: 20 gives 50%, 32 gives 80%, and 50
  // would give 125% but stops at 100%.
  const VttSettingCase cases[] = {
      {"bottom, two lines", -1.0f, -2.0f, 2, 20, 2, "center", "79%", "50%", "50%"},
      {"top", -1.0f, 0.0f, 2, 20, 1, "center", "10%", "50%", "50%"},
      {"middle", -1.0f, -1.0f, 2, 20, 1, "center", "47%", "50%", "50%"},
      {"left, full width", 0.0f, -2.0f, 1, 32, 1, "start", "85%", "10%", "80%"},
      {"right edge", -2.0f, -2.0f, 4, 10, 1, "end", "85%", "90%", "25%"},
      {"unknown justification is start", 0.25f, 0.5f, 0, 10, 1, "start", "53%", "30%", "25%"},
      {"wide subtitle rows stay within 100%", 0.0f, -2.0f, 1, 50, 1, "start", "85%", "10%", "100%"},
  };
  for (const auto& c : cases) {
    auto s = ComputeVttCueSettings(c.h, c.v, c.justify, c.width, c.lines);
    EXPECT_EQ(s.align, c.align) << c.name;
    EXPECT_EQ(s.line, c.line) << c.name;
    EXPECT_EQ(s.position, c.position) << c.name;
    EXPECT_EQ(s.size, c.size) << c.name;
  }
}

TEST(CueTextWriter, VttTextEscapesMapsCodesAndNestsTags) {
  std::string out;
  // The literal is split after \x7E because c and d are hex digits and would be read into the
  // escape. The attribute list has one entry per character, ten in all.
  CVttLayoutLine line{u"a \u00A7<b>&\x7E" u"cd", {0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x30}};
  AppendVttLayoutLine(out, line);
  EXPECT_EQ(out, "a \xE2\x99\xAA&lt;b&gt;&amp; <u><i>cd</i></u>");
  out.clear();
  AppendVttRichLine(out, Line({{u"x", kCueItalic | kCueBold}, {u"y", kCueItalic | kCueUnderline}, {u"\u00B7", 0}}));
  // Bold is written too (the WebVTT cue text has b, i and u), outermost.
  EXPECT_EQ(out, "<b><i>x</i></b><i><u>y</u></i>\xE2\x80\xA2");
}

// The cue lines of a content as the writers made them before they wrote straight into UTF-8: each line's
// tagged UTF-16 text (tags nested, opened in the style's order), its characters mapped or escaped, then
// converted whole.
std::string OracleLines(const CRichTextContent& content, CueLineStyle style, std::string_view sep,
                        std::string_view eol) {
  // Tags open in this order, outermost first; the layout style puts underline outside italic. An
  // empty order means the style writes no tags.
  const std::u16string order = style == CueLineStyle::SubRip         ? u"biu"
                               : style == CueLineStyle::WebVttRich   ? u"biu"
                               : style == CueLineStyle::WebVttLayout ? u"bui"
                                                                     : u"";
  auto bit = [](char16_t t) { return t == u'b' ? kCueBold : t == u'i' ? kCueItalic : kCueUnderline; };
  auto mapped = [&](char16_t ch) -> std::u16string {
    const bool vtt = style == CueLineStyle::WebVttRich || style == CueLineStyle::WebVttLayout;
    // Characters without an Echo360 entity leave the switch and still get the shared mappings
    // below.
    if (style == CueLineStyle::Echo360) {
      switch (ch) {
        case u'"': return u"&quot;";
        case u'&': return u"&amp;";
        case u'\'': return u"&apos;";
        case u'<': return u"&lt;";
        case u'>': return u"&gt;";
      }
    }
    if (vtt && ch == u'&') return u"&amp;";
    if (vtt && ch == u'<') return u"&lt;";
    if (vtt && ch == u'>') return u"&gt;";
    if (style == CueLineStyle::WebVttRich && ch == 0x99) return u"\u2122";
    if (style == CueLineStyle::WebVttRich && ch == 0xB7) return u"\u2022";
    if (vtt && ch == 0xAC) return u" ";
    if (style == CueLineStyle::WebVttLayout && ch == 0x7E) return u" ";
    if (ch == 0x7F) return u" ";  // DEL, a special blank of caption text, in every style
    if (ch == 0xA7) return u"\u266A";
    if (ch == 0xB6) return u" ";
    return std::u16string(1, ch);
  };
  std::string out;
  bool first = true;
  for (const CCueLine& line : RichTextToCueText(content)) {
    // Skipped before the separator is considered, so an empty line adds neither a separator nor a
    // line end.
    if (line.PlainText().empty()) continue;
    if (!first) out += sep;
    first = false;
    std::u16string tagged, open;
    auto set = [&](uint8_t attrs) {
      // Counts the leading open tags that the new attributes keep. Tags after the first dropped
      // one must close too, to stay nested: with "bi" open and only italic wanted, keep is 0, both
      // close and the loop below reopens italic.
      size_t keep = 0;
      while (keep < open.size() && (attrs & bit(open[keep]))) ++keep;
      while (open.size() > keep) {
        tagged += u"</" + open.substr(open.size() - 1) + u">";
        open.pop_back();
      }
      for (char16_t t : order)
        if ((attrs & bit(t)) && open.find(t) == std::u16string::npos) {
          tagged += u"<" + std::u16string(1, t) + u">";
          open += t;
        }
    };
    for (const CCueRun& run : line.runs) {
      set(run.attrs);
      for (char16_t ch : run.text) tagged += mapped(ch);
    }
    set(0);
    // Converting after tagging means a tag between two surrogate halves leaves both unpaired,
    // which the writer under test has to match.
    out += Utf16ToUtf8(tagged) + std::string(eol);
  }
  return out;
}

TEST(CueTextWriter, ContentLinesWriteWhatTheTaggedTextWouldGive) {
  // Holds the characters the styles map or escape, plus surrogate halves that pair up only by
  // chance. The carriage return is there twice to make paragraph breaks more frequent.
  const char16_t pool[] = {u'a', u'Z', u' ', u'&', u'<', u'>', u'"', u'\'', 0xA7, 0xB6, 0x99, 0xB7, 0xAC, 0x7E,
                           0x7F, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xDBFF, u'\r', u'\r', u'\n'};
  const CueLineStyle styles[] = {CueLineStyle::SubRip, CueLineStyle::Plain, CueLineStyle::Echo360,
                                 CueLineStyle::WebVttRich, CueLineStyle::WebVttLayout};
  // The fixed seed gives the same contents on each run, so the content number in a failure message
  // can be reproduced.
  std::mt19937 rng(14);
  for (int n = 0; n < 2000; ++n) {
    CRichTextContent c;
    c.Clear(DefaultCaptionCharFormat());
    uint32_t formats[8];
    // One format per combination of the three attribute bits, so attrs serves directly as the
    // index.
    for (uint8_t a = 0; a < 8; ++a) formats[a] = c.formats.Add(CueAttrFormat(DefaultCaptionCharFormat(), a));
    const int length = static_cast<int>(rng() % 24);
    uint8_t attrs = 0;
    for (int i = 0; i < length; ++i) {
      const char16_t ch = pool[rng() % std::size(pool)];
      // Changes on about one character in three, so runs often span several characters; a new run
      // can also begin between two surrogate halves.
      if (rng() % 3 == 0) attrs = static_cast<uint8_t>(rng() % 8);
      c.text += ch;
      // Formats run parallel to the text, one per character, while an alignment is added only for
      // a carriage return.
      c.charFormat.push_back(formats[attrs]);
      if (ch == u'\r') c.paraAlign.push_back(PFA_LEFT);
    }
    ASSERT_TRUE(c.IsConsistent());
    for (CueLineStyle style : styles) {
      std::string out;
      bool first = true;
      AppendContentLines(out, c, style, first, "|", "\r\n");
      EXPECT_EQ(out, OracleLines(c, style, "|", "\r\n")) << "content " << n << ", style " << static_cast<int>(style);
      // The flag must stay true when no line was written, so that a following content would not
      // start with a separator.
      EXPECT_EQ(first, out.empty());
    }
  }
}

TEST(CueTextWriter, ASurrogatePairCutByATagIsTwoReplacements) {
  std::string out;
  // The italic tag falls between the two halves, so each becomes a replacement character; the
  // whole pair in the last run still combines.
  AppendVttRichLine(out, Line({{u"\xD83D", 0}, {u"\xDE00", kCueItalic}, {u"\U0001F600", kCueItalic}}));
  EXPECT_EQ(out, "\xEF\xBF\xBD<i>\xEF\xBF\xBD\xF0\x9F\x98\x80</i>");
  out.clear();
  // A high half at the end of the run must be written out before the closing tag, not held back or
  // lost.
  AppendVttRichLine(out, Line({{u"x\xD83D", kCueUnderline}}));
  EXPECT_EQ(out, "<u>x\xEF\xBF\xBD</u>");
}

}  // namespace
