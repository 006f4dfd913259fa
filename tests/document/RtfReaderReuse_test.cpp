// Reading caption text after caption text on one thread: what the reader keeps from one reading to the next
// (its tables, the header of the text read last, the last text without characters) never changes what a
// reading gives. Each text of a sequence is compared with the same text read on a thread of its own.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "document/RtfReader.h"

namespace {

// Which default format a reading starts from.
enum class Def { Caption, Bold, Face };

CHARFORMAT2W DefaultOf(Def d) {
  CHARFORMAT2W cf = DefaultCaptionCharFormat();
  if (d == Def::Bold) cf.dwEffects |= CFE_BOLD;
  if (d == Def::Face) cf.SetFaceName(u"Times New Roman");
  return cf;
}

CRichTextContent ReadAlone(const std::string& rtf, Def d) {
  CRichTextContent c;
  std::thread([&] { CRtfReader::Read(rtf, DefaultOf(d), c); }).join();
  return c;
}

// Empty when the two contents are the same, else what differs.
std::string Differences(const CRichTextContent& a, const CRichTextContent& b) {
  if (a.text != b.text) return "text";
  if (a.paraAlign != b.paraAlign) return "paragraph alignments";
  if (!SameCharFormat(a.endFormat, b.endFormat)) return "end format";
  if (a.formats.Size() != b.formats.Size()) return "format count";
  for (uint32_t i = 0; i < a.formats.Size(); ++i)
    if (!SameCharFormat(a.formats.Get(i), b.formats.Get(i))) return "format " + std::to_string(i);
  if (a.charFormat != b.charFormat) return "character formats";
  return "";
}

const std::string kHead =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}"
    "\\pard\\qc\\f0\\fs18\\b0\\i0\\ulnone\\cf0\\highlight0";

struct Step {
  std::string rtf;
  Def def = Def::Caption;
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

const Sequence kSequences[] = {
    {"rows sharing a header",
     {{kHead + " one\\par two\\par}"}, {kHead + " three\\par}"}, {kHead + " -four\\par}"}, {kHead + "  five\\par}"}}},
    {"a header that ends in a control word without its blank",
     {{"{\\rtf1\\ansi\\b0x text\\par}"}, {"{\\rtf1\\ansi\\b01 text\\par}"}, {"{\\rtf1\\ansi\\b0 x\\par}"},
      {"{\\rtf1\\ansi\\b0\\i x\\par}"}}},
    {"a minus after a control word",
     {{"{\\rtf1\\ansi\\i-x\\par}"}, {"{\\rtf1\\ansi\\i-1 y\\par}"}, {"{\\rtf1\\ansi\\i -1\\par}"},
      {"{\\rtf1\\ansi\\i -x\\par}"}}},
    {"a header that ends in a group",
     {{"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\b}text\\par}"}, {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\b}more\\par}"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\b}\\'e9t\\'e9\\par}"}, {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\b} x}"}}},
    {"the same header with other default formats",
     {{kHead + " text\\par}"}, {kHead + " text\\par}", Def::Bold}, {kHead + " text\\par}", Def::Face},
      {kHead + " text\\par}"}}},
    {"a font table whose character set decides the code page",
     {{"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 \\'e9\\'c0\\par}"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 x\\'e9\\par}"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset161 Arial;}}\\f0 x\\'e9\\par}"}}},
    {"cleared rows between captions",
     {{kHead + "\\par}"}, {kHead + " text\\par}"}, {kHead + "\\par}"}, {kHead + "\\par}", Def::Bold},
      {kHead + "\\par}"}, {kHead + "\\par}x"}, {kHead + "\\par\\par}"}, {kHead + "}"}, {kHead + "\\par}"}}},
    {"unfinished and odd texts",
     {{kHead + " cut"}, {kHead + " cut\\"}, {kHead + " \\u8364?euro\\par}"}, {kHead + " {\\*\\unknown skipped}x}"},
      {"plain text, not RTF"}, {kHead + " again\\par}"}}},
};

TEST(RtfReaderReuse, EveryTextOfASequenceReadsAsItDoesAlone) {
  for (const Sequence& s : kSequences) {
    // Each sequence starts on a thread of its own, so what one leaves behind does not help the next.
    std::thread([&] {
      for (size_t i = 0; i < s.steps.size(); ++i) {
        const Step& step = s.steps[i];
        CRichTextContent c;
        CRtfReader::Read(step.rtf, DefaultOf(step.def), c);
        EXPECT_EQ(Differences(c, ReadAlone(step.rtf, step.def)), "") << s.name << ", text " << i << ": " << step.rtf;
        EXPECT_TRUE(c.IsConsistent()) << s.name << ", text " << i;
      }
    }).join();
  }
}

TEST(RtfReaderReuse, ReadingRunsBetweenContentsChangesNothing) {
  std::thread([] {
    const std::string a = kHead + " first\\par second\\par}", blank = kHead + "\\par}";
    CRichTextContent c;
    CRtfReader::Read(a, DefaultCaptionCharFormat(), c);
    CRtfReader::Read(blank, DefaultCaptionCharFormat(), c);
    CRichTextRuns runs;
    CRtfReader::ReadRuns("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b whole\\par file\\par}", DefaultCaptionCharFormat(),
                         runs);
    CRtfReader::Read(a, DefaultCaptionCharFormat(), c);
    EXPECT_EQ(Differences(c, ReadAlone(a, Def::Caption)), "");
    CRtfReader::Read(blank, DefaultCaptionCharFormat(), c);
    EXPECT_EQ(Differences(c, ReadAlone(blank, Def::Caption)), "");
  }).join();
}

}  // namespace
