// Caption rich text: reading and writing 10,000 caption texts (about eight hours of captions) as RTF, and
// the square-up reflow the reformat pass runs on each.
#include "document/CCaptionEditCtrl.h"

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

}  // namespace
