// Timed text on generated documents of half an hour, one hour and two hours (600, 1200, 2400 two-line pop-on
// captions, one every 3 seconds): the SMPTE-TT (75), IMSC (110) and DFXP (60) writers and the TTML reader on
// what the SMPTE-TT writer wrote. ttconv and ffmpeg on the same captions are timed outside (see the note
// of the change that added this file).
#include <benchmark/benchmark.h>

#include <string>

#include "document/CGridData.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/common/CaptionTextCompose.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Builds caption documents in memory and times the export writers and the TTML reader on them.
// MakeDoc fills a document, Doc keeps three of them for the whole run, and the benchmark bodies
// only read these shared copies. Export writes into a new sink on each pass, while the import
// benchmark writes once before its loop and then reads the same bytes again and again.
CQuilloDoc MakeDoc(int captions) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(1);
  doc.GetProgram()->RemoveAllRows();
  CCaptionTextComposer c(DefaultCaptionCharFormat(), PFA_CENTER);
  for (int i = 0; i < captions; ++i) {
    const std::u16string top = u"Caption number " + std::u16string(std::to_string(i + 1).begin(), std::to_string(i + 1).end());
    for (char16_t ch : top) c.Append(ch, 0);
    c.LineBreak();
    for (char16_t ch : std::u16string(u"with a second line, and some more words.")) c.Append(ch, i % 5 == 0 ? kComposeItalic : 0);
    CGridRow* row = doc.AddRow();
    row->SetText(c.TakeRtf(), 0);
    // Captions start 90 frames apart and each clear follows 60 frames after its caption: with i =
    // 1 the caption is at 108 + 90 = 198, its clear at 258 and the next caption at 288.
    row->SetStartTimeText(CTimecode(108 + i * 90, 1).GetText());
    row->SetHorzPos(-1.0f);
    row->SetVertPos(-2.0f);
    row->SetJustify(2);
    CGridRow* clear = doc.AddRow();
    clear->SetStartTimeText(CTimecode(108 + i * 90 + 60, 1).GetText());
  }
  return doc;
}

const CQuilloDoc& Doc(int captions) {
  // The first call builds all three documents, whatever size it asks for. Callers fetch their
  // document before the timed loop, so that cost is not measured. A count other than 600 or 1200
  // gets the 2400-caption document.
  static CQuilloDoc half = MakeDoc(600), hour = MakeDoc(1200), two = MakeDoc(2400);
  return captions == 600 ? half : captions == 1200 ? hour : two;
}

void Export(benchmark::State& state, int id) {
  const CQuilloDoc& doc = Doc(static_cast<int>(state.range(0)));
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ExportOptions options;
  size_t bytes = 0;
  for (auto _ : state) {
    CByteSink sink;
    // The id must be one the export registry knows, as the result is used directly.
    FindExportFormat(id)->Writer()(doc, options, sink, ctx);
    bytes = sink.Size();
    benchmark::DoNotOptimize(sink.Bytes().data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ExportSmpteTt(benchmark::State& s) { Export(s, 75); }
void BM_ExportImsc(benchmark::State& s) { Export(s, 110); }
void BM_ExportDfxp(benchmark::State& s) { Export(s, 60); }

void BM_ImportTtml(benchmark::State& state) {
  const CQuilloDoc& doc = Doc(static_cast<int>(state.range(0)));
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSink sink;
  // Written once outside the timing; the sink has to outlive the loop because each pass reads from
  // its bytes.
  FindExportFormat(75)->Writer()(doc, ExportOptions{}, sink, ctx);
  for (auto _ : state) {
    CQuilloDoc in;
    CByteSource source(sink.Bytes());
    ImportDocument(in, &GetDocFormatTable(), 75, source, ImportOptions{}, ctx, ImportPlacement::NewDocument);
    benchmark::DoNotOptimize(in.GetRowCount());
  }
}

}  // namespace

BENCHMARK(BM_ExportSmpteTt)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportImsc)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportDfxp)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTtml)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);
