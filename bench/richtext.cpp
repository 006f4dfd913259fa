// Caption rich text: reading and writing 10,000 caption texts (about eight hours of captions) as RTF, and
// the square-up reflow the reformat pass runs on each.
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/RichTextContent.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kCaptions = 10000;

// Caption texts as the edit control writes them: two centred lines, some italic and colour runs, a music
// note now and then, accented letters.
std::vector<std::string> MakeCaptionTexts() {
  static const char* words[] = {"the", "caption", "shows", "what", "is", "said", "caf\\'e9", "and", "when",
                                "\\u9834\\'3f", "music", "plays", "softly", "tonight", "everyone"};
  std::vector<std::string> texts;
  texts.reserve(kCaptions);
  unsigned seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int i = 0; i < kCaptions; ++i) {
    std::string s =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
        "{\\colortbl ;\\red255\\green255\\blue0;}\\pard\\qc\\f0\\fs20 ";
    for (int line = 0; line < 2; ++line) {
      int n = 3 + next() % 4;
      for (int w = 0; w < n; ++w) {
        bool italic = next() % 7 == 0, colour = next() % 9 == 0;
        if (italic) s += "\\i ";
        if (colour) s += "\\cf1 ";
        s += words[next() % 15];
        if (colour) s += "\\cf0 ";
        if (italic) s += "\\i0 ";
        s += w + 1 < n ? " " : "";
      }
      s += "\\par ";
    }
    s += "}";
    texts.push_back(std::move(s));
  }
  return texts;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> t = MakeCaptionTexts();
  return t;
}

void BM_ReadCaptionRtf(benchmark::State& state) {
  CCaptionEditCtrl ctrl;
  for (auto _ : state) {
    for (const std::string& t : Texts()) {
      ctrl.SetRtf(t);
      benchmark::DoNotOptimize(ctrl.GetTextLengthEx());
    }
  }
  state.SetItemsProcessed(state.iterations() * kCaptions);
}
BENCHMARK(BM_ReadCaptionRtf)->Unit(benchmark::kMillisecond);

void BM_ReadWriteCaptionRtf(benchmark::State& state) {
  CCaptionEditCtrl ctrl;
  std::string out;
  for (auto _ : state) {
    for (const std::string& t : Texts()) {
      ctrl.SetRtf(t);
      ctrl.GetRtf(out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kCaptions);
}
BENCHMARK(BM_ReadWriteCaptionRtf)->Unit(benchmark::kMillisecond);

void BM_SquareUpCaptions(benchmark::State& state) {
  CCaptionEditCtrl ctrl;
  for (auto _ : state) {
    for (const std::string& t : Texts()) {
      ctrl.SetRtf(t);
      ctrl.SquareUp(CCaptionEditCtrl::BreakTopDown);
      benchmark::DoNotOptimize(ctrl.GetTextLengthEx());
    }
  }
  state.SetItemsProcessed(state.iterations() * kCaptions);
}
BENCHMARK(BM_SquareUpCaptions)->Unit(benchmark::kMillisecond);

// A decoded caption row as the 608 decoder's row writer composes it: the text, then a colour and an italic
// run. `state.range(0)` 1 stores the composed content (written once, stored as written when canonical), 0
// stores its RTF through SetRowText (written, read and written again).
void BM_StoreDecodedRows(benchmark::State& state) {
  const bool content = state.range(0) != 0;
  CQuilloDoc doc;
  CCaptionEditCtrl ctrl;
  CHARFORMAT2W colour;
  colour.dwMask = CFM_COLOR | CFM_BACKCOLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  colour.dwEffects = CFE_AUTOBACKCOLOR;
  colour.crTextColor = RichTextRgb(255, 255, 0);
  CHARFORMAT2W italic = colour;
  italic.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR | CFE_ITALIC;
  const std::u16string text = u"CAPTIONS DECODED FROM LINE 21\rIN TWO ROWS OF TEXT";
  while (doc.GetRowCount() < 1) doc.AddRow();
  for (auto _ : state) {
    for (int i = 0; i < kCaptions; ++i) {
      ctrl.SetTextEx(text);
      ctrl.SetSel(0, 8);
      ctrl.SetSelectionCharFormat(colour);
      ctrl.SetSel(30, 33);
      ctrl.SetSelectionCharFormat(italic);
      if (content) doc.SetRowContent(1, ctrl.Content());
      else doc.SetRowText(1, ctrl.GetRtf());
    }
  }
  state.SetItemsProcessed(state.iterations() * kCaptions);
}
BENCHMARK(BM_StoreDecodedRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The character-format functions on a caption's formats: applying a change, comparing and pooling.
void BM_CharFormatFunctions(benchmark::State& state) {
  CHARFORMAT2W base = DefaultCaptionCharFormat();
  CHARFORMAT2W change;
  change.dwMask = CFM_ITALIC | CFM_FACE | CFM_COLOR;
  change.dwEffects = CFE_ITALIC;
  change.SetFaceName(u"Arial");
  change.crTextColor = RichTextRgb(0, 255, 255);
  CRichTextFormatPool pool;
  for (auto _ : state) {
    for (int i = 0; i < kCaptions; ++i) {
      pool.Clear();
      CHARFORMAT2W t = base;
      ApplyCharFormat(t, change);
      benchmark::DoNotOptimize(SameCharFormat(t, base));
      benchmark::DoNotOptimize(pool.Add(base) + pool.Add(t) + pool.Add(base));
    }
  }
  state.SetItemsProcessed(state.iterations() * kCaptions);
}
BENCHMARK(BM_CharFormatFunctions)->Unit(benchmark::kMillisecond);

}  // namespace
