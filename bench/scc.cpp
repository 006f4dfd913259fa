// One-hour SCC conversion: a generated file of 1200 pop-on captions (one every three seconds, two lines
// each) read, decoded into a document, encoded and written back as SCC by the batch converter, and the same
// file converted by ffmpeg's SCC demuxer and muxer when ffmpeg is installed.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CQuilloApp.h"
#include "platform/Folders.h"
#include "platform/Parity.h"

extern char** environ;

namespace {

void AppendWords(std::string& out, std::vector<uint8_t> bytes) {
  if (bytes.size() % 2) bytes.push_back(0);
  char w[8];
  for (size_t i = 0; i < bytes.size(); i += 2) {
    std::snprintf(w, sizeof(w), "%s%02x%02x", i ? " " : "", OddParity(bytes[i]), OddParity(bytes[i + 1]));
    out += w;
  }
}

// 1200 pop-on captions over one hour in a non-drop-frame time base.
std::string MakeOneHourScc() {
  std::string out = "Scenarist_SCC V1.0\r\n\r\n";
  for (int i = 0; i < 1200; ++i) {
    int frames = i * 90 + 30;
    char tc[16];
    std::snprintf(tc, sizeof(tc), "%02d:%02d:%02d:%02d", frames / 108000, frames / 1800 % 60, frames / 30 % 60,
                  frames % 30);
    std::vector<uint8_t> b = {0x14, 0x20, 0x14, 0x20, 0x14, 0x2e, 0x14, 0x2e, 0x14, 0x52, 0x14, 0x52};
    std::string l1 = "Caption number " + std::to_string(i + 1) + " of the hour,";
    for (char c : l1) b.push_back(static_cast<uint8_t>(c));
    if (b.size() % 2) b.push_back(0);
    for (uint8_t c : {0x14, 0x72, 0x14, 0x72}) b.push_back(c);
    std::string l2 = "its second line of text.";
    for (char c : l2) b.push_back(static_cast<uint8_t>(c));
    if (b.size() % 2) b.push_back(0);
    for (uint8_t c : {0x14, 0x2c, 0x14, 0x2c, 0x14, 0x2f, 0x14, 0x2f}) b.push_back(c);
    out += tc;
    out += '\t';
    AppendWords(out, b);
    out += "\r\n\r\n";
  }
  return out;
}

struct BenchFiles {
  std::filesystem::path dir;
  std::string in, out;
  BenchFiles() {
    dir = std::filesystem::temp_directory_path() / ("quillo-bench-scc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    in = (dir / "hour.scc").string();
    out = (dir / "out.scc").string();
    std::ofstream(in, std::ios::binary) << MakeOneHourScc();
    ::setenv("QUILLO_CONFIG_DIR", (dir / "config").c_str(), 1);
  }
  ~BenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

BenchFiles& Files() {
  static BenchFiles files;
  return files;
}

void BM_QuilloSccToScc(benchmark::State& state) {
  BenchFiles& f = Files();
  for (auto _ : state) {
    CQuilloApp app;
    int code = app.Run({"-ImportType=04", "-ImportFile=" + f.in, "-ExportType=04", "-ExportOutFile=" + f.out});
    if (code != 0) {
      state.SkipWithError(("quillo exit code " + std::to_string(code)).c_str());
      break;
    }
  }
  // The written file holds one data line per caption.
  std::ifstream out(f.out, std::ios::binary);
  std::string line;
  int lines = 0;
  while (std::getline(out, line))
    if (line.size() > 12 && line[2] == ':') ++lines;
  state.counters["lines"] = lines;
}
BENCHMARK(BM_QuilloSccToScc)->Unit(benchmark::kMillisecond);

// Runs a program with arguments as a child process; TRUE when it exited 0.
bool RunChild(const std::string& exe, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  return posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) == 0 && ::waitpid(pid, &status, 0) == pid &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The batch converter as a user runs it: the quillo executable beside the benchmark's folder.
void BM_QuilloProcessSccToScc(benchmark::State& state) {
  BenchFiles& f = Files();
  const std::string exe = GetRunningProgramFolder() + "/../quillo";
  for (auto _ : state) {
    if (!RunChild(exe, {exe, "-ImportType=04", "-ImportFile=" + f.in, "-ExportType=04", "-ExportOutFile=" + f.out})) {
      state.SkipWithError("quillo failed");
      break;
    }
  }
}
BENCHMARK(BM_QuilloProcessSccToScc)->Unit(benchmark::kMillisecond);

// The same conversion by ffmpeg (a child process, so process start-up is included, as it is for a user).
// ffmpeg 5.1 picks no subtitle encoder for "ffmpeg -i X.scc Y.scc" and writes nothing, so the stream is
// copied ("-c:s copy"), which is what that command line does in the releases where it works.
void BM_FfmpegSccToScc(benchmark::State& state) {
  BenchFiles& f = Files();
  std::string ffmpeg;
  for (const char* p : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"})
    if (::access(p, X_OK) == 0) ffmpeg = p;
  if (ffmpeg.empty()) {
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  std::string outPath = (f.dir / "ffmpeg.scc").string();
  for (auto _ : state) {
    if (!RunChild(ffmpeg, {ffmpeg, "-nostdin", "-loglevel", "error", "-y", "-i", f.in, "-c:s", "copy", outPath})) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
  }
}
BENCHMARK(BM_FfmpegSccToScc)->Unit(benchmark::kMillisecond);

}  // namespace
