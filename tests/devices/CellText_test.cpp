// The cell text of a rich-text content read without a control: what a control holding the content gives,
// and with the surplus paragraph marks dropped what the control gives after CleanUpSpaces(CleanSurplusBreaks).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "devices/CaptionStreamBuilder.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCaptionEditCtrl.h"

namespace {

// Builds random rich-text contents and checks that reading the cell text straight from a content
// equals loading it into an edit control and reading it there. Each content is compared twice,
// first as it stands and then with surplus breaks dropped, which the control does by its clean-up
// and the direct reader by a flag. A failure names the content's number and the first kind of
// mismatch.
struct Cell {
  std::u16string text;
  std::vector<uint16_t> attribs;
  int count = 0;
  CaptionLayoutInfo info{};
};

std::string Differences(const Cell& a, const Cell& b) {
  if (a.count != b.count) return "count";
  if (a.text != b.text) return "text";
  if (a.attribs != b.attribs) return "attributes";
  if (a.info.FgColour != b.info.FgColour || a.info.BgColour != b.info.BgColour ||
      a.info.FirstAttr != b.info.FirstAttr || a.info.HasAttribs != b.info.HasAttribs)
    return "layout fields";
  return "";
}

TEST(CellText, ContentGivesWhatTheControlGives) {
  // Space and carriage return are listed twice to be drawn more often, which makes the runs that
  // the clean-up works on.
  const char16_t pool[] = {u'a', u'b', u' ', u' ', u'\r', u'\r', u'\n', 0xE9};
  CHARFORMAT2W formats[6];
  for (CHARFORMAT2W& f : formats) f = DefaultCaptionCharFormat();
  formats[1].dwEffects |= CFE_ITALIC | CFE_UNDERLINE;
  // A colour counts only while its automatic bit is off, so the bit is cleared along with setting
  // the colour.
  formats[2].dwEffects &= ~CFE_AUTOCOLOR;
  formats[2].crTextColor = RichTextRgb(255, 255, 0);
  formats[3].dwEffects &= ~CFE_AUTOBACKCOLOR;
  formats[3].crBackColor = RichTextRgb(0, 0, 255);
  formats[4].dwEffects |= CFE_BOLD;
  formats[4].dwEffects &= ~CFE_AUTOBACKCOLOR;
  formats[4].crBackColor = RichTextRgb(255, 0, 0);
  // The fixed seed makes a reported content number reproducible.
  std::mt19937 rng(7);
  for (int n = 0; n < 3000; ++n) {
    CRichTextContent c;
    c.Clear(DefaultCaptionCharFormat());
    // Now and then more formats than the cell text keeps words for.
    const int extra = n % 10 == 0 ? 20 : 0;
    for (int k = 0; k < extra; ++k) {
      CHARFORMAT2W f = DefaultCaptionCharFormat();
      f.yHeight = 200 + 20 * k;
      c.formats.Add(f);
    }
    std::vector<uint32_t> ids;
    for (const CHARFORMAT2W& f : formats) ids.push_back(c.formats.Add(f));
    // Content 1 is long; the others have 0 to 29 characters, so empty ones occur too.
    const int length = static_cast<int>(n == 1 ? 1200 : rng() % 30);
    for (int i = 0; i < length; ++i) {
      const char16_t ch = pool[rng() % std::size(pool)];
      c.text += ch;
      c.charFormat.push_back(ids[rng() % ids.size()]);
      if (ch == u'\r') c.paraAlign.push_back(PFA_CENTER);
    }
    ASSERT_TRUE(c.IsConsistent());
    for (bool drop : {false, true}) {
      // A fresh control per pass keeps the clean-up of one from reaching the other.
      CCaptionEditCtrl ctrl;
      ctrl.SetContent(c);
      if (drop) ctrl.CleanUpSpaces(CCaptionEditCtrl::CleanSurplusBreaks);
      Cell viaCtrl, viaContent;
      viaCtrl.count = GetCellText(ctrl, &viaCtrl.info, viaCtrl.text, viaCtrl.attribs);
      // The buffers come in holding what an earlier cell left.
      viaContent.text = u"left over";
      viaContent.attribs.assign(3, 0x44);
      viaContent.count = GetContentCellText(c, DefaultCaptionCharFormat(), drop, &viaContent.info, viaContent.text,
                                            viaContent.attribs);
      EXPECT_EQ(Differences(viaContent, viaCtrl), "") << "content " << n << (drop ? ", surplus marks dropped" : "");
    }
  }
}

}  // namespace
