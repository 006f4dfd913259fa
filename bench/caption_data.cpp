// Caption-data files on generated documents of half an hour, one hour and two hours (1200 pop-on captions an
// hour, one every three seconds): the KWV encode, its caption retrieval and frame scan, TDS and ProCAP both
// ways, and the SCC writer on the same document for comparison. The peak resident size is reported.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "codec/CCapDecoder.h"
#include "codec/ICaptionRowSink.h"
#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/broadcast/CKwvFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// n half hours of SubRip captions.
std::string MakeSrt(int nHalfHours) {
  std::string out;
  char line[160];
  // 600 captions at three seconds each fill 1800 seconds, one half hour.
  for (int i = 0; i < 600 * nHalfHours; ++i) {
    // Times start at one hour, and each caption ends half a second before the next begins. For i =
    // 21, ms is 3663000, which prints as 01:01:03,000 to 01:01:05,500.
    const int ms = 3600000 + i * 3000, end = ms + 2500;
    std::snprintf(line, sizeof line, "%d\r\n%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d\r\nCaption number %d of the hour,\r\nits second line.\r\n\r\n",
                  i + 1, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, end / 3600000, end / 60000 % 60,
                  end / 1000 % 60, end % 1000, i + 1);
    out += line;
  }
  return out;
}

// One imported document with the context that its reads and writes share. The context is built on
// the reporter, so reporter must stay declared before ctx: members are initialised in the order of
// declaration.
struct Fixture {
  CSilentReporter reporter;
  CCaptionControl facade;
  FormatContext ctx{reporter};
  CQuilloDoc doc;
  Fixture(int nHalfHours) {
    facade.SetReporter(&reporter);
    // The context has to be filled before the import below, which is handed it.
    facade.FillFormatContext(ctx);
    const std::string srt = MakeSrt(nHalfHours);
    CByteSource src(srt);
    ImportOptions io;
    ImportDocument(doc, &GetDocFormatTable(), 65, src, io, ctx, ImportPlacement::NewDocument);
  }
  std::string Write(int id) {
    CByteSink sink;
    ExportOptions eo;
    ExportDocument(doc, &GetDocFormatTable(), id, eo, sink, ctx);
    return sink.Bytes();
  }
  // Reads into a document of its own that is dropped at the end, so the shared one stays as
  // imported for the benchmarks that follow.
  void Read(int id, const std::string& bytes) {
    CQuilloDoc d;
    CByteSource src(bytes);
    ImportOptions io;
    ImportDocument(d, &GetDocFormatTable(), id, src, io, ctx, ImportPlacement::NewDocument);
  }
};

// Builds the document for a length on first request and keeps it until the process ends, so
// benchmarks of the same length share one import. The length is the array index: a registered Arg
// above 4 needs a larger array.
Fixture& Get(int nHalfHours) {
  static Fixture* f[5] = {};
  if (!f[nHalfHours]) f[nHalfHours] = new Fixture(nHalfHours);
  return *f[nHalfHours];
}

// The figure is the high-water mark of the whole process, which Linux gives in kilobytes. It never
// falls, so it includes the fixtures and whatever ran earlier; the order of the benchmarks affects
// it.
void PeakMemory(benchmark::State& state) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The fixture is fetched before the loop, so its import is not timed. The size reported is that of
// the last pass.
void Writer(benchmark::State& state, int id) {
  Fixture& f = Get(static_cast<int>(state.range(0)));
  size_t n = 0;
  for (auto _ : state) n = f.Write(id).size();
  state.counters["bytes"] = static_cast<double>(n);
  PeakMemory(state);
}

void Reader(benchmark::State& state, int id) {
  Fixture& f = Get(static_cast<int>(state.range(0)));
  // The input is written once by the same format, ahead of the timed loop, so the loop measures
  // reading alone.
  const std::string bytes = f.Write(id);
  for (auto _ : state) f.Read(id, bytes);
  PeakMemory(state);
}

void BM_KwvEncode(benchmark::State& s) { Writer(s, 69); }
void BM_KwvRetrieve(benchmark::State& s) { Reader(s, 69); }
void BM_TdsWrite(benchmark::State& s) { Writer(s, 11); }
void BM_TdsRead(benchmark::State& s) { Reader(s, 11); }
void BM_ProCapWrite(benchmark::State& s) { Writer(s, 82); }
void BM_ProCapRead(benchmark::State& s) { Reader(s, 82); }
void BM_SccWrite(benchmark::State& s) { Writer(s, 4); }

void BM_KwvFrameScan(benchmark::State& state) {
  Fixture& f = Get(static_cast<int>(state.range(0)));
  const std::string bytes = f.Write(69);
  long frames = 0;
  for (auto _ : state) {
    CKwvFile kwv;
    kwv.OpenAndScanBytes(bytes);
    kwv.SyncGetNextFrame(CTimecode(0, 1));
    // Reset in each pass, so the counter shows the frames of one scan and not their sum. The walk
    // stops at the first non-zero result or the first frame without packets.
    frames = 0;
    while (kwv.NextFrame() == 0 && kwv.FramePacketCount() > 0) ++frames;
  }
  state.counters["frames"] = static_cast<double>(frames);
  PeakMemory(state);
}

}  // namespace

// The argument counts half hours: 1, 2 and 4 give 600, 1200 and 2400 captions.
BENCHMARK(BM_KwvEncode)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KwvRetrieve)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KwvFrameScan)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TdsWrite)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TdsRead)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProCapWrite)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProCapRead)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SccWrite)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
