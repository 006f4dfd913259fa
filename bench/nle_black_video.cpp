// Black videos for editing systems over a one-hour range with a caption every three seconds (1,200
// captions): the line-21 AVI (38) and the subtitle AVI (45), both with the small-file option, written through
// a spooling sink into a temporary file; and the YUY2 caption AVI (50) of ten minutes. Peak memory is the
// process's maximum resident set in kilobytes; the counters give the file size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "codec/CaptionRowDocWriter.h"
#include "codec/ICaptionRowSink.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "media/avi/NleBlackVideo.h"
#include "media/avi/Yuy2Avi.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

void HourOfCaptions(CQuilloDoc& doc) {
  doc.RemoveRows(1, doc.GetRowCount());
  for (int i = 0; i < 1200; ++i) {
    CaptionRowOut r;
    r.m_nStartFrame = static_cast<uint32_t>(i * 90 + 15);
    r.m_nTimeCodeMode = doc.GetTimeCodeMode();
    r.m_strText = u"CAPTION NUMBER " + std::u16string(1, char16_t(u'A' + i % 26)) + u"\rSECOND LINE";
    r.m_vecAttr.assign(r.m_strText.size(), CaptionCharAttr());
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    w.WriteRow(r);
  }
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void Run(benchmark::State& state, int type, const char* end) {
  CQuilloDoc doc;
  HourOfCaptions(doc);
  ExportOptions o;
  o.ExportFileType = type;
  o.NleTimeCodeOffset = "00:00:00:00";
  o.NleTimeCodeEnd = end;
  CSilentReporter rep;
  FormatContext ctx(rep);
  ctx.device.nDeviceType = 17;
  const std::string path = "/tmp/quillo-bench-nle-" + std::to_string(::getpid()) + ".avi";
  size_t bytes = 0;
  for (auto _ : state) {
    CByteSink sink;
    sink.SpoolTo(path);
    const int r = type == 50 ? SaveYuy2AviCaptions(doc, o, sink, ctx) : SaveNleBlackVideo(doc, o, sink, ctx, 1);
    if (r != 0) state.SkipWithError("export failed");
    sink.SaveAs(path);
    struct stat st {};
    bytes = ::stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
  }
  ::unlink(path.c_str());
  state.counters["file_MB"] = double(bytes) / 1e6;
  state.counters["peak_rss_KB"] = double(PeakKb());
}

void BM_BlackAviLine21Hour(benchmark::State& state) { Run(state, 38, "01:00:00:00"); }
void BM_BlackAviSubtitlesHour(benchmark::State& state) { Run(state, 45, "01:00:00:00"); }
void BM_Yuy2AviTenMinutes(benchmark::State& state) { Run(state, 50, "00:10:00:00"); }

}  // namespace

BENCHMARK(BM_BlackAviLine21Hour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BlackAviSubtitlesHour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Yuy2AviTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);
