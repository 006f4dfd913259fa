// Captions into DV video: the export of 1200 captions an hour into a generated 29.97 DV file of 10 or 60
// minutes (ten seconds made with ffmpeg's synthetic source and looped, once, in the build folder's bench-dv/),
// beside ffmpeg's stream copy of the same file (`ffmpeg -i in.dv -c copy -f dv out.dv`); and the whole-file
// time-code scan. Outputs are written beside the input and removed after each run. The peak resident size of
// each benchmark is reported after it (the read ring is 512 KB; the output spools in 1 MB blocks).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchMemory.h"
#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionLayer.h"
#include "media/dv/DvDocEntries.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

namespace fs = std::filesystem;
const fs::path kDir = fs::path(QUILLO_BINARY_DIR) / "bench-dv";

bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

std::string Dv(int nMinutes) {
  fs::create_directories(kDir);
  const fs::path p = kDir / ("in" + std::to_string(nMinutes) + ".dv");
  if (!fs::exists(p)) {
    const fs::path tmp = p.string() + ".part";
    // Ten seconds of encoded DV, looped by stream copy (encoding an hour would take longer than the run).
    const fs::path ten = kDir / "ten.dv";
    if (!fs::exists(ten))
      Sh("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=10 -c:v dvvideo -pix_fmt "
         "yuv411p -f dv '" + ten.string() + "'");
    Sh("ffmpeg -v error -y -stream_loop -1 -i '" + ten.string() + "' -c copy -t " + std::to_string(nMinutes * 60) +
       " -timecode '01:00:00;00' -f dv '" + tmp.string() + "'");
    fs::rename(tmp, p);
  }
  return p.string();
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

void BM_DvCaptionExport(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string in = Dv(minutes);
  CSilentReporter reporter;
  CCaptionControl facade;
  CMediaCaptionLayer media;
  FormatContext ctx{reporter};
  facade.SetReporter(&reporter);
  facade.FillFormatContext(ctx);
  ctx.pMedia = &media;
  CQuilloDoc doc;
  const std::string srt = Srt(minutes);
  CByteSource src(srt);
  ImportOptions io;
  io.ImportFileType = 65;
  ImportDocument(doc, &GetDocFormatTable(), 65, src, io, ctx, ImportPlacement::NewDocument);
  ExportOptions options;
  options.ExportInputFile = in;
  const std::string out = (kDir / "out-quillo.dv").string();
  ResetPeak();
  for (auto _ : state) {
    CByteSink sink;
    sink.SpoolTo(out);
    if (ExportDocument(doc, &GetDocFormatTable(), 42, options, sink, ctx) != 0 || !sink.SaveAs(out))
      state.SkipWithError("export failed");
    fs::remove(out);
  }
  state.counters["peak_rss_mb"] = PeakMb();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(in)));
}

void BM_FfmpegDvCopy(benchmark::State& state) {
  const std::string in = Dv(static_cast<int>(state.range(0)));
  const std::string out = (kDir / "out-ffmpeg.dv").string();
  for (auto _ : state) {
    if (!Sh("ffmpeg -v error -y -i '" + in + "' -c copy -f dv '" + out + "'")) state.SkipWithError("ffmpeg failed");
    fs::remove(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(in)));
}

void BM_DvTimecodeScan(benchmark::State& state) {
  const std::string in = Dv(static_cast<int>(state.range(0)));
  CSilentReporter reporter;
  ResetPeak();
  for (auto _ : state) {
    CTimecode first;
    bool found = false;
    std::vector<uint32_t> table;
    if (ScanDvTimeCode(in, 1, &first, false, &found, &table, reporter) != 0) state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["peak_rss_mb"] = PeakMb();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(in)));
}

}  // namespace

BENCHMARK(BM_DvCaptionExport)->Arg(10)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FfmpegDvCopy)->Arg(10)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_DvTimecodeScan)->Arg(10)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1);
