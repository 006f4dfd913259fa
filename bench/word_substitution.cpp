// Normal word substitution over a 10,000-row document: a list of 200 entries (some whole-word, some with
// an empty replacement), about one row in four holding a find text; and loading a 3000-entry list file.
#include <benchmark/benchmark.h>

#include <string>

#include "document/CGridData.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"

namespace {

// Times applying a substitution list to a large document and parsing a full list file. Both build
// tab-separated list text in memory, starting with a UTF-8 byte order mark, and hand it to Parse.
CWordSubstitutionList MakeList() {
  std::string bytes = "\xEF\xBB\xBF";
  for (int i = 0; i < 200; ++i) {
    bytes += "wrd" + std::to_string(i) + "\trepl" + std::to_string(i);
    if (i % 3 == 0) bytes += "\tMatchWholeWord";
    bytes += "\r\n";
  }
  bytes += "teh\tthe\r\ncolour\tcolor\r\num\t\tMatchWholeWord\r\n";
  // The braces matter: with std::string() this line would declare a function instead of a list.
  CWordSubstitutionList list(std::string{});
  list.Parse(bytes);
  return list;
}

void FillDocument(CQuilloDoc& doc) {
  doc.GetProgram()->RemoveAllRows();
  for (int r = 1; r <= 10000; ++r) {
    doc.AddRow();
    std::string text = "{\\rtf1 Row " + std::to_string(r) + " says teh colour of {\\i the} sky";
    // Every row holds "teh" and "colour"; each fourth row adds these two. The remainder runs past
    // the 200 generated entries, so row 8 gets wrd8, which has an entry, and row 220 gets wrd220,
    // which has none of its own.
    if (r % 4 == 0) text += " wrd" + std::to_string(r % 250) + " um";
    text += "\\par and a second line}";
    doc.SetRowText(r, text);
  }
}

void BM_NormalSubstitution10000Rows(benchmark::State& state) {
  const CWordSubstitutionList list = MakeList();
  for (auto _ : state) {
    // Substitution changes the document, so each pass needs a fresh one, filled while the clock is
    // stopped.
    state.PauseTiming();
    CQuilloDoc doc;
    FillDocument(doc);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ApplyWordSubstitution(doc, list, false));
  }
}
BENCHMARK(BM_NormalSubstitution10000Rows)->Unit(benchmark::kMillisecond);

void BM_ParseFullListFile(benchmark::State& state) {
  std::string bytes = "\xEF\xBB\xBF";
  for (int i = 0; i < CWordSubstitutionList::MaxWordSubstitutions; ++i)
    bytes += "find text " + std::to_string(i) + "\treplacement " + std::to_string(i) + "\tNoLive\r\n";
  for (auto _ : state) {
    CWordSubstitutionList list(std::string{});
    benchmark::DoNotOptimize(list.Parse(bytes));
  }
  // Total bytes over all passes, from which the library reports a rate per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseFullListFile)->Unit(benchmark::kMillisecond);

}  // namespace
