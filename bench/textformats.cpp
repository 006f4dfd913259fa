// Text cue formats on a generated one-hour SCC file (1200 pop-on captions): SCC -> SubRip and SCC -> WebVTT
// through the document, the same conversions by ffmpeg and ttconv on the same file for comparison (skipped
// when the tool is not installed), the SubRip and WebVTT readers on the hour they wrote, and the writers alone.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/Parity.h"
#include "platform/Reporter.h"

// Run passes the parent's environment on to the tools through this.
extern char** environ;

namespace {

// One SCC word: two bytes with their parity bit, as four hex digits. 0x14 has two bits set and
// becomes 94, while 0x20 has one and stays 20, so the pair prints as 9420.
std::string Word(uint8_t a, uint8_t b) {
  char buf[8];
  snprintf(buf, sizeof buf, "%02x%02x", OddParity(a), OddParity(b));
  return buf;
}

// Drop-frame counting skips two labels each minute except every tenth, so ten minutes hold 17982
// frames. Adding the skipped labels back lets the frame count be split as if 30 frames made a
// second. Frame 1799 stays 00:00:59;29; frame 1800 gains 2 and becomes 00:01:00;02; frame 17982
// gains 18 and becomes 00:10:00;00.
std::string Label(int frames) {  // 29.97 drop-frame label of a frame count
  const int d = frames / 17982, m = frames % 17982;
  const int f = frames + 18 * d + (m > 1 ? 2 * ((m - 2) / 1798) : 0);
  char buf[16];
  snprintf(buf, sizeof buf, "%02d:%02d:%02d;%02d", f / 108000, f / 1800 % 60, f / 30 % 60, f % 30);
  return buf;
}

// One hour: a two-row pop-on caption every 3 seconds, cleared after 2 seconds; QUILLO_BENCH_SCC names an SCC
// file to take instead (the 23-hour copy of bench/make_long_scc.py, say).
const std::string& OneHourScc() {
  // Built once for the process, so the environment variable is read only on the first call and all
  // the benchmarks work on the same bytes.
  static const std::string scc = [] {
    if (const char* path = getenv("QUILLO_BENCH_SCC")) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream bytes;
      // The file is taken byte for byte; one that cannot be opened gives an empty string.
      bytes << in.rdbuf();
      return bytes.str();
    }
    std::string out = "Scenarist_SCC V1.0\n\n";
    for (int i = 0; i < 1200; ++i) {
      // The first caption is at frame 108, labelled 00:00:03;18, and the last at frame 108018,
      // labelled 01:00:04;06.
      const int frame = 108 + i * 90;  // 3 s at 29.97
      std::string top = "Caption number " + std::to_string(i + 1) + " of the hour";
      std::string bottom = "with a second line, and some more words.";
      // Control pairs are written twice in a row, as is usual in CEA-608 data, where the repeat
      // guards against a lost pair.
      std::string line = Label(frame) + "\t" + Word(0x14, 0x20) + " " + Word(0x14, 0x20) + " " + Word(0x14, 0x40) +
                         " " + Word(0x14, 0x40);
      auto text = [&](const std::string& s) {
        // Characters go out in pairs, and an odd length is filled up with a zero byte. Caption 10
        // has a top line of 29 characters, so its final "r" goes out as f280.
        for (size_t k = 0; k < s.size(); k += 2)
          line += " " + Word(static_cast<uint8_t>(s[k]), k + 1 < s.size() ? static_cast<uint8_t>(s[k + 1]) : 0);
      };
      text(top);
      line += " " + Word(0x14, 0x60) + " " + Word(0x14, 0x60);
      text(bottom);
      line += " " + Word(0x14, 0x2F) + " " + Word(0x14, 0x2F);
      // The clearing pair stands on a line of its own, 60 frames after the caption: 00:00:05;18
      // for the first.
      out += line + "\n\n" + Label(frame + 60) + "\t" + Word(0x14, 0x2C) + " " + Word(0x14, 0x2C) + "\n\n";
    }
    return out;
  }();
  return scc;
}

// The external tools need a real file, so the hour is written once on first use. The temporary
// stream closes at the end of its statement, before the path is handed out, and the process number
// keeps parallel runs apart.
std::filesystem::path OneHourSccFile() {
  static const std::filesystem::path p = [] {
    auto path = std::filesystem::temp_directory_path() / ("quillo-bench-" + std::to_string(getpid()) + ".scc");
    std::ofstream(path, std::ios::binary) << OneHourScc();
    return path;
  }();
  return p;
}

// Times reading and writing together. Both formats are looked up before the loop, so a missing one
// is reported as an error and not reached through a null pointer.
void Convert(benchmark::State& state, int exportId) {
  const FormatDescriptor* in = FindImportFormat(4);
  const FormatDescriptor* out = FindExportFormat(exportId);
  if (!in || !out) {
    state.SkipWithError("format not in the table");
    return;
  }
  size_t bytes = 0, rows = 0;
  for (auto _ : state) {
    CQuilloDoc doc;
    // Whatever rows a new document holds are removed, so the counter shows only the rows that came
    // from the file.
    doc.GetProgram()->RemoveAllRows();
    CSilentReporter rep;
    ImportOptions io;
    ExportOptions eo;
    CByteSource src(OneHourScc());
    in->Reader()(src, io, doc, FormatContext(rep));
    CByteSink sink;
    out->Writer()(doc, eo, sink, FormatContext(rep));
    bytes = sink.Size();
    rows = static_cast<size_t>(doc.GetRowCount());
    benchmark::DoNotOptimize(sink.Bytes().data());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

// The hour as a file of the format: the conversion's output.
std::string OneHourAs(int exportId) {
  // The same steps as one pass of Convert, but untimed and returning the bytes. Callers check the
  // import formats first, since the lookups here are used directly.
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CSilentReporter rep;
  ImportOptions io;
  ExportOptions eo;
  CByteSource src(OneHourScc());
  FindImportFormat(4)->Reader()(src, io, doc, FormatContext(rep));
  CByteSink sink;
  FindExportFormat(exportId)->Writer()(doc, eo, sink, FormatContext(rep));
  return sink.Bytes();
}

void Import(benchmark::State& state, int id) {
  if (!FindImportFormat(4) || !FindImportFormat(id)) {
    state.SkipWithError("format not in the table");
    return;
  }
  // The reader gets what our own writer made of the hour, prepared before the loop so that only
  // reading is timed.
  const std::string file = OneHourAs(id);
  size_t rows = 0;
  for (auto _ : state) {
    CQuilloDoc doc;
    doc.GetProgram()->RemoveAllRows();
    CSilentReporter rep;
    ImportOptions io;
    CByteSource src(file);
    FindImportFormat(id)->Reader()(src, io, doc, FormatContext(rep));
    rows = static_cast<size_t>(doc.GetRowCount());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// The writer alone: the document read once from the hour as `from` (04 SCC, 65 SubRip, 91 WebVTT), then
// written as `to` again and again.
void Export(benchmark::State& state, int from, int to) {
  if (!FindImportFormat(4) || !FindImportFormat(from) || !FindExportFormat(to)) {
    state.SkipWithError("format not in the table");
    return;
  }
  // SCC is where everything starts, so it is used as it is; another format is first made from it.
  // For SubRip to WebVTT the hour goes from SCC to SubRip to the document before the loop, and
  // only the writing of WebVTT is timed.
  const std::string file = from == 4 ? OneHourScc() : OneHourAs(from);
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CSilentReporter rep;
  ImportOptions io;
  ExportOptions eo;
  CByteSource src(file);
  FindImportFormat(from)->Reader()(src, io, doc, FormatContext(rep));
  size_t bytes = 0;
  for (auto _ : state) {
    CByteSink sink;
    // Each pass writes the same document into a new sink, so the size reported is that of one
    // file, not a running total.
    FindExportFormat(to)->Writer()(doc, eo, sink, FormatContext(rep));
    bytes = sink.Size();
    benchmark::DoNotOptimize(sink.Bytes().data());
  }
  state.counters["rows"] = static_cast<double>(doc.GetRowCount());
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_SubRipExportOfScc(benchmark::State& state) { Export(state, 4, 65); }
void BM_WebVttExportOfScc(benchmark::State& state) { Export(state, 4, 91); }
void BM_WebVttExportOfSubRip(benchmark::State& state) { Export(state, 65, 91); }
void BM_SubRipExportOfWebVtt(benchmark::State& state) { Export(state, 91, 65); }

void BM_SubRipImport(benchmark::State& state) { Import(state, 65); }
void BM_WebVttImport(benchmark::State& state) { Import(state, 91); }

// These two cover the same work as the tool benchmarks below, but without starting a process.
void BM_SccToSubRip(benchmark::State& state) { Convert(state, 65); }
void BM_SccToWebVtt(benchmark::State& state) { Convert(state, 91); }

// Returns the first executable match in PATH order, or an empty string when there is none. An
// unset PATH is taken as empty and so finds nothing.
std::string FindProgram(const std::string& name) {
  std::stringstream ss(getenv("PATH") ? getenv("PATH") : "");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    auto p = std::filesystem::path(dir) / name;
    if (!dir.empty() && access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// Returns the exit code, or -1 when the program could not be started or was ended by a signal, so
// any value but 0 means failure. args is taken by value because argv needs writable pointers that
// stay valid until the spawn. posix_spawn does no PATH search, so the first argument must be a
// full path such as FindProgram gives.
int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard output and standard error go to /dev/null, which keeps the tool's messages out of the
  // benchmark report.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns the error number itself, and pid is not to be waited for when that is
  // non-zero.
  if (rc) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Tool(benchmark::State& state, const std::string& program, const std::string& ext, bool ttconv) {
  std::string exe = FindProgram(program);
  if (exe.empty()) {
    state.SkipWithError((program + " is not installed").c_str());
    return;
  }
  const std::string in = OneHourSccFile().string();
  // The extension is added to the whole input name, giving a name ending in ".scc.srt" for
  // example; ffmpeg chooses the output format by this ending.
  const std::string out = in + ext;
  for (auto _ : state) {
    // The -y option lets ffmpeg overwrite the file of the pass before instead of asking.
    int rc = ttconv ? Run({exe, "convert", "-i", in, "-o", out}) : Run({exe, "-v", "error", "-y", "-i", in, out});
    if (rc != 0) {
      state.SkipWithError((program + " failed").c_str());
      break;
    }
  }
  // Removing a file that does not exist is no error, so this also holds when the tool failed
  // before writing anything.
  std::filesystem::remove(out);
}

void BM_FfmpegSccToSubRip(benchmark::State& state) { Tool(state, "ffmpeg", ".srt", false); }
void BM_FfmpegSccToWebVtt(benchmark::State& state) { Tool(state, "ffmpeg", ".vtt", false); }
void BM_TtconvSccToSubRip(benchmark::State& state) { Tool(state, "ttconv", ".srt", true); }
void BM_TtconvSccToWebVtt(benchmark::State& state) { Tool(state, "ttconv", ".vtt", true); }

}  // namespace

BENCHMARK(BM_SccToSubRip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SccToWebVtt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubRipExportOfScc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebVttExportOfScc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebVttExportOfSubRip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubRipExportOfWebVtt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubRipImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebVttImport)->Unit(benchmark::kMillisecond);
// The tool runs are fixed at three passes, each starting a process that converts the whole hour;
// the benchmarks above leave the number of passes to the library.
BENCHMARK(BM_FfmpegSccToSubRip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegSccToWebVtt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TtconvSccToSubRip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TtconvSccToWebVtt)->Unit(benchmark::kMillisecond)->Iterations(3);
