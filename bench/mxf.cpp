// MXF captions over generated OP1a files (MPEG-2 4:2:2 352x288 at 25 fps, PCM audio) of 10 minutes and, with
// QUILLO_BENCH_MXF_HOUR=1, one hour: the captioned copy (export 72 with a caption every three seconds) beside
// FFmpeg's own stream copy of the same file, and the caption import of the copy. Peak memory is the process's
// maximum resident set (or the child's), in kilobytes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "codec/CCapDecoder.h"
#include "codec/ICaptionRowSink.h"
#include "devices/CCaptionControl.h"
#include "document/CCaptionCache.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/CaptionEmbedSettings.h"
#include "media/mxf/CMxfFile.h"
#include "media/mxf/MxfExport.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

namespace fs = std::filesystem;

// The folder is created on the first call only; later calls return the same path from the static.
const fs::path& Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "quillo-bench-mxf";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Returns the path of a generated source of the given length, or an empty string when ffmpeg
// fails. An existing file is reused without a check of its contents, so delete it after changing
// the command. Ten minutes becomes d=600 for both the picture and the sound.
std::string Source(int nMinutes) {
  const fs::path p = Folder() / ("src-" + std::to_string(nMinutes) + ".mxf");
  if (!fs::exists(p)) {
    const std::string d = std::to_string(nMinutes * 60);
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=d=" + d + ":size=352x288:rate=25 -f lavfi -i sine=d=" +
                            d + ":sample_rate=48000 -shortest -c:v mpeg2video -pix_fmt yuv422p -b:v 600k -g 12 "
                            "-c:a pcm_s16le -f mxf '" + p.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
  }
  return p.string();
}

// Fills the cache with 20 captions a minute. Frames are 75 * i + 25 at 25 frames a second, so the
// first caption is at one second (frame 25), the second at four seconds (frame 100), and the last
// of ten minutes at frame 14950, which is 598 seconds. The document and the control are local;
// only the cache remains for the caller.
void MakeCache(CCaptionCache& cache, int nMinutes) {
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  doc.SetTimeCodeMode(TC_MODE_PAL);
  CCaptionEditCtrl ctrl;
  for (int i = 0; i < nMinutes * 20; ++i) {
    // The plain text passes through the edit control because the row is given RTF, which GetRtf
    // composes.
    ctrl.SetTextEx(u"Caption number " + Utf8ToUtf16(std::to_string(i + 1)));
    doc.AddRow();
    // Rows are numbered from 1, so the count after AddRow is the number of the new last row.
    const int r = doc.GetRowCount();
    doc.SetRowText(r, ctrl.GetRtf());
    doc.SetStartTime(r, CTimecode(int64_t(75 * i + 25), TC_MODE_PAL));
  }
  CCaptionControl control;
  CSilentReporter reporter;
  control.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter);
}

// The maximum is a high-water mark over the life of the process and does not fall between
// benchmarks, so a small run after a large one reports the large one's peak. For RUSAGE_CHILDREN
// it is the largest single child already waited for, not a sum.
long PeakKb(int who = RUSAGE_SELF) {
  struct rusage u {};
  getrusage(who, &u);
  return u.ru_maxrss;
}

// Only the presence of the variable counts: setting it to 0 also turns the hour on.
bool HourWanted() { return std::getenv("QUILLO_BENCH_MXF_HOUR") != nullptr; }

void BM_CaptionCopy(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  if (minutes > 10 && !HourWanted()) {
    state.SkipWithError("set QUILLO_BENCH_MXF_HOUR=1 for the hour");
    return;
  }
  const std::string src = Source(minutes);
  if (src.empty()) {
    state.SkipWithError("ffmpeg could not make the source");
    return;
  }
  CCaptionCache cache;
  MakeCache(cache, minutes);
  CaptionEmbedSettings settings;
  // Lives outside the loop and is captured by reference, so the identifiers go on changing from
  // call to call and from pass to pass.
  uint8_t next = 0;
  for (auto _ : state) {
    CMxfFileInput in;
    in.Open(src);
    MxfExportRequest req;
    req.strSource = src;
    req.pCache = &cache;
    req.pSettings = &settings;
    // Each identifier is 16 consecutive byte values from the counter: the first is 0 to 15, the
    // second 1 to 16. The counter is one byte and wraps, so the sequence repeats after 256 calls.
    // Being free of chance, it gives the same identifiers on every run.
    req.newUid = [&next](uint8_t* out) {
      for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(next + i);
      ++next;
    };
    CSilentReporter reporter;
    // The whole captioned file is collected in this string, so the peak of this benchmark grows
    // with the output.
    std::string out;
    if (ExportMxfCaptions(in, req, out, reporter) != 0) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(out.data());
    state.counters["MB"] = static_cast<double>(out.size()) / 1e6;
  }
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(BM_CaptionCopy)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same copy streamed into a file as the export format writes it (run each length on its own with
// --benchmark_filter to compare the peaks).
void BM_CaptionCopyToFile(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  if (minutes > 10 && !HourWanted()) {
    state.SkipWithError("set QUILLO_BENCH_MXF_HOUR=1 for the hour");
    return;
  }
  const std::string src = Source(minutes);
  if (src.empty()) {
    state.SkipWithError("ffmpeg could not make the source");
    return;
  }
  CCaptionCache cache;
  MakeCache(cache, minutes);
  CaptionEmbedSettings settings;
  const std::string out = (Folder() / "streamed.mxf").string();
  for (auto _ : state) {
    CMxfFileInput in;
    in.Open(src);
    MxfExportRequest req;
    req.strSource = src;
    req.pCache = &cache;
    req.pSettings = &settings;
    // A constant identifier needs no captured state. The callback has to fill all 16 bytes.
    req.newUid = [](uint8_t* uid) { std::fill(uid, uid + 16, 7); };
    CSilentReporter reporter;
    if (ExportMxfCaptionsToFile(in, req, out, reporter) != 0) state.SkipWithError("export failed");
    // The size is read from the disk because this export returns no data in memory.
    state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
  }
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(BM_CaptionCopyToFile)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FfmpegStreamCopy(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  if (minutes > 10 && !HourWanted()) {
    state.SkipWithError("set QUILLO_BENCH_MXF_HOUR=1 for the hour");
    return;
  }
  const std::string src = Source(minutes);
  const std::string out = (Folder() / "ffmpeg-copy.mxf").string();
  for (auto _ : state) {
    const std::string cmd = "ffmpeg -v error -y -i '" + src + "' -map 0 -c copy -f mxf '" + out + "'";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
  // The peak is that of the largest child so far. If Source had to generate its file in this
  // process, that ffmpeg run counts as well, so run again with the file in place to see the copy
  // alone.
  state.counters["child_peak_kb"] = static_cast<double>(PeakKb(RUSAGE_CHILDREN));
}
BENCHMARK(BM_FfmpegStreamCopy)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Import(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  if (minutes > 10 && !HourWanted()) {
    state.SkipWithError("set QUILLO_BENCH_MXF_HOUR=1 for the hour");
    return;
  }
  // The captioned copy, made once.
  const fs::path copy = Folder() / ("cc-" + std::to_string(minutes) + ".mxf");
  // Making the copy is outside the timed loop, but it holds the whole output in memory, and that
  // still shows in peak_kb at the end. A second run finds the file and reports the import alone.
  if (!fs::exists(copy)) {
    const std::string src = Source(minutes);
    CCaptionCache cache;
    MakeCache(cache, minutes);
    CaptionEmbedSettings settings;
    CMxfFileInput in;
    in.Open(src);
    MxfExportRequest req;
    req.pCache = &cache;
    req.pSettings = &settings;
    req.newUid = [](uint8_t* out) { std::fill(out, out + 16, 7); };
    CSilentReporter reporter;
    std::string out;
    ExportMxfCaptions(in, req, out, reporter);
    FILE* f = std::fopen(copy.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
  }
  size_t rows = 0;
  for (auto _ : state) {
    // The collector and the decoder are new in each pass, so rows do not add up. The collector is
    // declared first because the decoder keeps a pointer to it and must be destroyed before it.
    CCaptionRowCollector sink;
    CCapDecoder decoder;
    decoder.Init(nullptr, &sink, 1, TC_MODE_PAL);
    decoder.BeginDecoding();
    MxfImportRequest req;
    req.strPath = copy.string();
    req.pDecoder = &decoder;
    CSilentReporter reporter;
    CMxfFile mxf;
    mxf.doImportMXFFile(req, reporter);
    // Decoding is ended before the rows are counted, so a caption handed over only at the end is
    // included.
    decoder.EndDecoding();
    rows = sink.m_rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(BM_Import)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
