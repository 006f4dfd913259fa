// Subtitle burn-in at 1080p: a 10-second 25 fps H.264 movie with sound and a caption every two seconds,
// burnt in by export 103 (the blend, H.264 at the "fast" preset) and by export 121 (libavfilter's overlay),
// beside the ffmpeg program's own overlay filter over a caption picture with the same encoder and preset.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionLayer.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

namespace fs = std::filesystem;

// The folder is made once, on the first call, and creating one that already exists is no error.
// Nothing here empties it, so the files left by one run are there for the next.
const fs::path& Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "quillo-bench-burnin";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Makes the test movie with ffmpeg unless a file of that name is already there, so a change to the
// command takes effect once the old file is deleted. An empty string tells the caller that ffmpeg
// failed.
std::string Source() {
  const fs::path p = Folder() / "src-1080.mov";
  if (!fs::exists(p)) {
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=d=10:size=1920x1080:rate=25 -f lavfi -i "
                            "sine=d=10:sample_rate=48000 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac '" +
                            p.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
  }
  return p.string();
}

void Run(benchmark::State& state, int id) {
  const std::string in = Source();
  if (in.empty()) {
    state.SkipWithError("ffmpeg could not make the source");
    return;
  }
  CSilentReporter rep;
  CQuilloDoc doc;
  doc.SetReporter(&rep);
  doc.SetTimeCodeMode(2);
  doc.SetVideoMode(4);
  // Each caption takes two rows: the odd row holds the text and start time, the even row after it
  // holds a time alone, which is the caption's end. For i = 1, row 3 starts at 00:00:02:00 and row
  // 4 ends it at 00:00:03:12.
  for (int i = 0; i < 5; ++i) {
    char start[16], stop[16];
    std::snprintf(start, sizeof start, "00:00:%02d:00", 2 * i);
    std::snprintf(stop, sizeof stop, "00:00:%02d:12", 2 * i + 1);
    doc.SetRowText(2 * i + 1, "{\\rtf1 Caption number " + std::to_string(i + 1) + " on the picture}");
    doc.SetStartTimeText(2 * i + 1, start);
    doc.SetStartTimeText(2 * i + 2, stop);
  }
  // The context, caption layer and sink are new for every pass, so their set-up counts in the
  // measured time. The document is built once, outside it.
  for (auto _ : state) {
    FormatContext ctx(rep);
    CMediaCaptionLayer media;
    ctx.pMedia = &media;
    ExportOptions options;
    options.ExportInputFile = in;
    options.ExportFile = (Folder() / "out.mov").string();
    CByteSink sink;
    if (!sink.SpoolTo(options.ExportFile)) state.SkipWithError("no output");
    // A writer reports success with 0, and SaveAs runs only after that, so a failed export is not
    // saved over the output path.
    if (GetDocFormatTable().FindWriter(id, ctx)(doc, options, sink, ctx) != 0 || !sink.SaveAs(options.ExportFile)) state.SkipWithError("failed");
  }
  // Ten seconds at 25 frames a second. The number is fixed, not counted from the output, so it has
  // to follow any change to the length or rate in Source().
  state.counters["frames"] = 250;
}

void BM_BurnIn103(benchmark::State& state) { Run(state, 103); }
void BM_BurnIn121Overlay(benchmark::State& state) { Run(state, 121); }

void BM_FfmpegOverlay(benchmark::State& state) {
  const std::string in = Source();
  const fs::path png = Folder() / "caption.png";
  if (!fs::exists(png) &&
      std::system(("ffmpeg -v error -y -f lavfi -i color=c=black@0.0:size=1200x80,format=rgba -frames:v 1 '" +
                   png.string() + "'").c_str()) != 0) {
    state.SkipWithError("no caption picture");
    return;
  }
  for (auto _ : state) {
    // The 1200 pixel picture at x = 360 is centred in 1920, and its 80 lines end at 1040 of 1080.
    // The picture input loops without end, so shortest=1 is what stops the overlay with the movie.
    const std::string cmd = "ffmpeg -v error -y -i '" + in + "' -loop 1 -i '" + png.string() +
                            "' -filter_complex '[0:v][1:v]overlay=360:960:shortest=1' -c:v libx264 -preset fast "
                            "-c:a copy '" + (Folder() / "ffmpeg.mov").string() + "'";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
  state.counters["frames"] = 250;
}

}  // namespace

BENCHMARK(BM_BurnIn103)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BurnIn121Overlay)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// Wall time is needed here: the encoding runs in a child process, whose work does not show in this
// thread's CPU time.
BENCHMARK(BM_FfmpegOverlay)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
