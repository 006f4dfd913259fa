// Benchmarks of the native caption document: saving and loading a document of 10,000 rows.
#include <benchmark/benchmark.h>

#include <string>

#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "platform/ByteIO.h"

namespace {

constexpr int kRows = 10000;

const CQuilloDoc& TenThousandRows() {
  // Built on the first call and then shared by both benchmarks as const, so the time of building
  // 10,000 rows falls outside their loops.
  static CQuilloDoc doc = [] {
    CQuilloDoc d;
    // Refers to the program inside d, so it is used only within this lambda, before d is returned.
    CGridData& g = *d.GetProgram();
    g.RemoveAllRows();
    for (int i = 0; i < kRows; ++i) {
      CGridRow* r = g.AddRow();
      r->m_strText = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Courier New;}}\\pard\\f0\\fs18 Caption row " +
                     std::to_string(i) + "\\par second line\\par}";
      // Start times are stored as text, 45 frames apart: row 0 at 108000, row 1 at 108045, row 2
      // at 108090.
      r->m_strStartTime = CTimecode(int64_t(108000) + i * 45, 1).GetText();
      r->m_strNotes = u"note";
      r->m_nDisplayMode = static_cast<uint16_t>(i % 3);
    }
    return d;
  }();
  return doc;
}

void BM_SaveNativeFile(benchmark::State& state) {
  const CQuilloDoc& doc = TenThousandRows();
  size_t bytes = 0;
  for (auto _ : state) {
    // A new sink for each pass keeps bytes at the size of one save.
    CByteSink sink;
    CNativeFile::Write(doc, sink);
    bytes = sink.Size();
    benchmark::DoNotOptimize(sink.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_SaveNativeFile)->Unit(benchmark::kMillisecond);

void BM_LoadNativeFile(benchmark::State& state) {
  CByteSink sink;
  CNativeFile::Write(TenThousandRows(), sink);
  for (auto _ : state) {
    CQuilloDoc doc;
    // The file is written once before the loop. Each pass reads it from the beginning through a
    // new source, into a new document.
    CByteSource src(sink.Bytes());
    if (CNativeFile::Read(src, doc) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.GetRowCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sink.Size()));
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_LoadNativeFile)->Unit(benchmark::kMillisecond);

}  // namespace
