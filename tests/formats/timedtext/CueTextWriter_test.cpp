// Cue writing: SubRip, YouTube and Echo360 caption blocks, tags and the WebVTT cue settings.
#include <gtest/gtest.h>

#include "formats/timedtext/CueTextWriter.h"

namespace {

CCueLine Line(std::vector<CCueRun> runs) { return CCueLine{std::move(runs)}; }

TEST(CueTextWriter, SrtTagsFollowTheAttributesAndStayNested) {
  EXPECT_EQ(FormatSrtLine(Line({{u"one ", 0}, {u"two", kCueBold}}), true), u"one <b>two</b>");
  EXPECT_EQ(FormatSrtLine(Line({{u"one ", 0}, {u"two", kCueBold}}), false), u"one two");
  EXPECT_EQ(FormatSrtLine(Line({{u"a", kCueBold | kCueItalic}, {u"b", kCueItalic}}), true), u"<b><i>a</i></b><i>b</i>");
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
  c.lines = {Line({{u"Tom ", 0}, {u"&", kCueItalic}}), Line({{u"\"Jerry's\" <\u00A7>", 0}})};
  std::string srt, yt, echo;
  WriteSrtCaption(srt, SrtKind::SubRip, c);
  WriteSrtCaption(yt, SrtKind::YouTube, c);
  WriteSrtCaption(echo, SrtKind::Echo360, c);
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
  CVttLayoutLine line{u"a \u00A7<b>&\x7E" u"cd", {0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0x30}};
  AppendVttLayoutLine(out, line);
  EXPECT_EQ(out, "a \xE2\x99\xAA&lt;b&gt;&amp; <u><i>cd</i></u>");
  out.clear();
  AppendVttRichLine(out, Line({{u"x", kCueItalic | kCueBold}, {u"y", kCueItalic | kCueUnderline}, {u"\u00B7", 0}}));
  EXPECT_EQ(out, "<i>x<u>y</u></i>\xE2\x80\xA2");
}

}  // namespace
