// MPEG-2 video captions on generated 480i program streams of 10 and 60 minutes (one minute of 29.97i video at
// 1 Mbit/s with AC-3, repeated): the stream index alone, the whole ATSC caption export (index, plan, copy)
// with 1200 captions an hour, beside ffmpeg's stream copy of the same file; and the transport-stream route
// beside ffmpeg's transport stream copy. The streams are made once in /tmp/quillo-bench-mpeg. The peak
// resident size is reported after each benchmark.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/CCaptionControl.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CaptionEmbedSettings.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionStandIn.h"
#include "media/mpeg/CMpegFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

namespace fs = std::filesystem;
const fs::path kDir = "/tmp/quillo-bench-mpeg";

bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The program stream of n minutes (and its transport stream copy when bTs).
std::string Stream(int nMinutes, bool bTs = false) {
  fs::create_directories(kDir);
  const fs::path one = kDir / "one.mpg";
  if (!fs::exists(one))
    Sh("ffmpeg -v error -y -f lavfi -i testsrc=d=60:size=720x480:rate=30000/1001 -f lavfi -i sine=d=60 -c:v "
       "mpeg2video -b:v 1M -bf 2 -g 15 -flags +ilme+ildct -c:a ac3 -b:a 128k -f vob '" + one.string() + "'");
  const fs::path ps = kDir / ("ps" + std::to_string(nMinutes) + ".mpg");
  if (!fs::exists(ps))
    Sh("ffmpeg -v error -y -stream_loop " + std::to_string(nMinutes - 1) + " -i '" + one.string() +
       "' -c copy -f vob '" + ps.string() + "'");
  if (!bTs) return ps.string();
  const fs::path ts = kDir / ("ts" + std::to_string(nMinutes) + ".ts");
  if (!fs::exists(ts)) Sh("ffmpeg -v error -y -i '" + ps.string() + "' -map 0 -c copy -f mpegts '" + ts.string() + "'");
  return ts.string();
}

std::string Srt(int nMinutes) {
  std::string out;
  char line[160];
  for (int i = 0; i < 20 * nMinutes; ++i) {
    const int ms = i * 3000 + 500, end = ms + 2500;
    std::snprintf(line, sizeof line, "%d\r\n%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d\r\nCaption number %d,\r\nits second line.\r\n\r\n",
                  i + 1, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, end / 3600000, end / 60000 % 60,
                  end / 1000 % 60, end % 1000, i + 1);
    out += line;
  }
  return out;
}

struct Captions {
  CSilentReporter reporter;
  CCaptionControl facade;
  CMediaCaptionStandIn media;
  FormatContext ctx{reporter};
  CQuilloDoc doc;
  CCaptionCache cache;
  CaptionEmbedSettings settings;
  explicit Captions(int nMinutes) {
    facade.SetReporter(&reporter);
    facade.FillFormatContext(ctx);
    ctx.pMedia = &media;
    const std::string srt = Srt(nMinutes);
    CByteSource src(srt);
    ImportOptions io;
    io.ImportFileType = 65;
    ImportDocument(doc, &GetDocFormatTable(), 65, src, io, ctx, ImportPlacement::NewDocument);
    facade.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter);
    doc.GetCaptionExportSettings(settings, false);
  }
};

void ReportPeak(benchmark::State& state, const std::string& path) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_mb"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
}

void BM_IndexProgramStream(benchmark::State& state) {
  const std::string path = Stream(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CMpegInput in;
    in.Open(path);
    MpegStreamIndex index;
    index.pInput = &in;
    benchmark::DoNotOptimize(CMpegFile::BuildStreamIndex(index, nullptr));
    state.counters["records"] = static_cast<double>(index.codes.size() + index.packs.size());
  }
  ReportPeak(state, path);
}

void BM_CaptionProgramStream(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string path = Stream(minutes);
  Captions c(minutes);
  for (auto _ : state) {
    CByteSink sink;
    const int r = CMpegFile::EncodeCC(path, sink, c.cache, c.doc.GetTimeCodeMode(), MpegTarget_AtscSd, "",
                                      c.settings, c.reporter);
    if (r != 0) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(sink.Size());
  }
  ReportPeak(state, path);
}

void BM_FfmpegCopyProgramStream(benchmark::State& state) {
  const std::string path = Stream(static_cast<int>(state.range(0)));
  for (auto _ : state)
    Sh("ffmpeg -v error -y -i '" + path + "' -c copy -f vob '" + (kDir / "copy.mpg").string() + "'");
  ReportPeak(state, path);
}

void BM_TransportRoute(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string path = Stream(minutes, true);
  Captions c(minutes);
  ExportOptions options;
  options.ExportInputFile = path;
  options.UseManzanita = 1;
  for (auto _ : state) {
    CByteSink sink;
    if (ExportDocument(c.doc, &GetDocFormatTable(), 51, options, sink, c.ctx) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(sink.Size());
  }
  ReportPeak(state, path);
}

void BM_FfmpegCopyTransportStream(benchmark::State& state) {
  const std::string path = Stream(static_cast<int>(state.range(0)), true);
  for (auto _ : state)
    Sh("ffmpeg -v error -y -i '" + path + "' -map 0 -c copy '" + (kDir / "copy.ts").string() + "'");
  ReportPeak(state, path);
}

}  // namespace

BENCHMARK(BM_IndexProgramStream)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CaptionProgramStream)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FfmpegCopyProgramStream)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TransportRoute)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FfmpegCopyTransportStream)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);
