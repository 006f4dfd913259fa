// Cue text through the document's RTF and back.
#include <gtest/gtest.h>

#include "formats/common/CueRichText.h"

namespace {

TEST(CueRichText, RoundTripsAttributesLinesAndCharacters) {
  const CCueText cases[] = {
      {},
      {CCueLine{{{u"Hello", 0}}}},
      {CCueLine{{{u"one ", 0}, {u"two", kCueBold}}}, CCueLine{{{u"\u00E9\u20AC\u00A7 ", kCueItalic | kCueUnderline}}}},
      {CCueLine{{{u"a", kCueBold | kCueItalic | kCueUnderline}}}, CCueLine{}, CCueLine{{{u"b", 0}}}},
  };
  // Equality covers runs, attribute bits and line count, so the empty middle line and the trailing
  // space of "one " must survive the RTF.
  for (const auto& text : cases) {
    std::string rtf = CueTextToRtf(text, DefaultCaptionCharFormat());
    EXPECT_EQ(RtfToCueText(rtf), text) << rtf;
  }
  // Empty input is not an error; it gives a text without lines.
  EXPECT_TRUE(RtfToCueText("").empty());
}

}  // namespace
