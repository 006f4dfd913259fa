// Subtitle scripts and the ULT caption file on generated documents of half an hour, one and two hours (600,
// 1200, 2400 two-line captions, each followed by its clearing row): writing and reading PowerPixel (10),
// AVID DS (66), Spruce STL (12), Sonic text (20) and ULT (24), reading Sofni (19); and ffmpeg reading the
// Spruce script written for the hour (skipped when ffmpeg is not installed). Peak resident memory is
// reported as a counter of every run.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/common/CueRichText.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

// posix_spawn takes the child's environment as an argument; passing this one hands on the
// parent's.
extern char** environ;

namespace {

// Captions every 3 s, cleared after 2 s, in non-drop time code.
CQuilloDoc MakeDoc(int nCaptions) {
  CQuilloDoc doc;
  doc.SetTimeCodeMode(0);
  doc.GetProgram()->RemoveAllRows();
  for (int i = 0; i < nCaptions; ++i) {
    CGridRow* r = doc.AddRow();
    // Caption 0 starts at frame 108, which is 00:00:03:18, and caption 1 at frame 198, which is
    // 00:00:06:18.
    r->SetStartTimeText(CTimecode(static_cast<int64_t>(108 + i * 90), 0).GetText());
    CCueText t(2);
    t[0].Append(u"Caption number " + std::u16string(u"of the hour"), 0);
    t[1].Append(u"with a second line, and some more words.", 0);
    r->SetText(CueTextToRtf(t, DefaultCaptionCharFormat()));
    // The clearing row has a time but no text and comes 60 frames after its caption, 00:00:05:18
    // for the first. A document therefore has two rows for each caption, 2400 for the hour.
    CGridRow* c = doc.AddRow();
    c->SetStartTimeText(CTimecode(static_cast<int64_t>(108 + i * 90 + 60), 0).GetText());
  }
  return doc;
}

// Keeps one document for each caption count, so it is built once for all formats. A call with a
// new count can move the stored documents, so a returned reference must not be used after such a
// call; BM_Write asks once and keeps to that document for its run.
const CQuilloDoc& Doc(int nCaptions) {
  static std::vector<std::pair<int, CQuilloDoc>> docs;
  for (auto& d : docs)
    if (d.first == nCaptions) return d.second;
  docs.emplace_back(nCaptions, MakeDoc(nCaptions));
  return docs.back().second;
}

// Exports into memory with default options. The format must be in the export table, as the
// looked-up entry is used directly.
std::string Written(int nId, int nCaptions) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSink sink;
  FindExportFormat(nId)->Writer()(Doc(nCaptions), ExportOptions(), sink, ctx);
  return sink.Bytes();
}

void SetPeak(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200. It is the high-water mark of the
  // whole process and never falls, so a run also shows the peak of benchmarks that ran before it;
  // filter to a single benchmark to see its own.
  state.counters["peak_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_Write(benchmark::State& state, int nId) {
  const int n = static_cast<int>(state.range(0));
  const CQuilloDoc& doc = Doc(n);
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  const ExportOptions options;
  size_t bytes = 0;
  for (auto _ : state) {
    CByteSink sink;
    FindExportFormat(nId)->Writer()(doc, options, sink, ctx);
    bytes = sink.Size();
    benchmark::DoNotOptimize(sink.Bytes().data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  SetPeak(state);
}

void BM_Read(benchmark::State& state, int nId, const std::string& file) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  const ImportOptions options;
  int rows = 0;
  for (auto _ : state) {
    CQuilloDoc doc;
    // The time code mode is the one MakeDoc uses, and the rows are cleared so that the count
    // reported is that of the rows read.
    doc.SetTimeCodeMode(0);
    doc.GetProgram()->RemoveAllRows();
    CByteSource src(file);
    FindImportFormat(nId)->Reader()(src, options, doc, ctx);
    rows = doc.GetRowCount();
  }
  state.counters["rows"] = rows;
  SetPeak(state);
}

void BM_ReadWritten(benchmark::State& state, int nId) {
  // The file is made before BM_Read enters its loop, so writing it costs no measured time, though
  // its memory counts towards the peak.
  const std::string file = Written(nId, static_cast<int>(state.range(0)));
  BM_Read(state, nId, file);
}

// Each caption is two text lines and then a line with start and end parted by a backslash:
// 00:00:03:18 and 00:00:05:18 for the first.
std::string SofniFile(int nCaptions) {
  std::string out;
  for (int i = 0; i < nCaptions; ++i) {
    const int start = 108 + i * 90;
    out += "Caption number of the hour\r\nwith a [second] line, and some more words.\r\n";
    out += CTimecode(start, 0).GetText() + "\\" + CTimecode(start + 60, 0).GetText() + "\r\n";
  }
  return out;
}

void BM_ReadSofni(benchmark::State& state) { BM_Read(state, 19, SofniFile(static_cast<int>(state.range(0)))); }

// ffmpeg reading our hour of Spruce STL, for comparison.
void BM_FfmpegReadsSpruce(benchmark::State& state) {
  if (access("/usr/bin/ffmpeg", X_OK) != 0) {
    state.SkipWithError("ffmpeg not installed");
    return;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quillo-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "hour.stl").string(), out = (dir / "hour.srt").string();
  {
    // The block closes the stream, so ffmpeg finds the complete script.
    std::ofstream f(in, std::ios::binary);
    f << Written(12, 1200);
  }
  for (auto _ : state) {
    std::vector<std::string> args = {"/usr/bin/ffmpeg", "-v", "quiet", "-y", "-sub_charenc", "CP1252", "-i", in, out};
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay unchanged until the spawn, and
    // posix_spawn needs the closing null pointer to find the end of the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      // Waiting makes the pass last as long as the child does and leaves no zombie process behind.
      waitpid(pid, &status, 0);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

// Registers a writing and a reading benchmark for one format at three lengths. The ID is pasted
// into the name and also passed as the format number, so 10 gives BM_Write/id10 and
// BM_ReadWritten/id10.
#define SCRIPT_BENCH(ID)                                                                              \
  BENCHMARK_CAPTURE(BM_Write, id##ID, ID)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_ReadWritten, id##ID, ID)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);

SCRIPT_BENCH(10)
SCRIPT_BENCH(66)
SCRIPT_BENCH(12)
SCRIPT_BENCH(20)
SCRIPT_BENCH(24)
BENCHMARK(BM_ReadSofni)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegReadsSpruce)->Unit(benchmark::kMillisecond)->Iterations(3);
