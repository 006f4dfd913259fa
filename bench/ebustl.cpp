// EBU STL over generated documents of half an hour, one hour and two hours (600, 1200, 2400 two-line
// subtitles, one every three seconds): export (both passes), import, the teletext cache build of the OP-47
// exports, and ttconv (python3-ttconv) reading the file we write, as a child process. Peak memory is the
// process's (or the child's) maximum resident set, in kilobytes.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/CTeletextCache.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/CEbuStlFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

// Fills documents with MakeDocument and runs the STL code over them. Exported turns a document
// into the bytes of a file in memory; the export run reports their size, and the import and ttconv
// runs take them as input. Documents and input bytes are prepared before the timed loops, while
// the document or cache that receives a result is made anew in each iteration, so rows and items
// don't add up. The ttconv run works through files in a temporary folder, removed at the end.
extern char** environ;

namespace {

void MakeDocument(CQuilloDoc& doc, int nSubtitles) {
  doc.GetProgram()->RemoveAllRows();
  doc.SetTimeCodeMode(TC_MODE_PAL);
  CCaptionEditCtrl ctrl;
  for (int i = 0; i < nSubtitles; ++i) {
    ctrl.SetTextEx(u"Subtitle number " + Utf8ToUtf16(std::to_string(i + 1)) + u" of the hour, caf\u00E9\rits second line.");
    doc.AddRow();
    // Rows count from 1, so right after AddRow the count is the number of the new row.
    int r = doc.GetRowCount();
    doc.SetRowText(r, ctrl.GetRtf());
    doc.SetStartTime(r, CTimecode(int64_t(75 * i + 25), TC_MODE_PAL));
    doc.AddRow();
    // The second row of a subtitle has a time and no text, and marks its end: the first subtitle
    // runs from frame 25 to 75, two seconds at 25 frames a second, and the next starts at 100.
    doc.SetStartTime(r + 1, CTimecode(int64_t(75 * i + 75), TC_MODE_PAL));
  }
}

// ru_maxrss is a high-water mark for the life of the process and doesn't fall between benchmarks,
// so a run after a larger one reports the larger one's peak. With RUSAGE_CHILDREN it is the
// largest child waited for, not a sum.
long PeakKb(int who = RUSAGE_SELF) {
  struct rusage u {};
  getrusage(who, &u);
  return u.ru_maxrss;
}

std::string Exported(const CQuilloDoc& doc) {
  CSilentReporter rep;
  FormatContext ctx(rep);
  CByteSink sink;
  CEbuStlFile::Write(doc, ExportOptions{}, sink, ctx);
  return sink.Bytes();
}

void BM_EbuStlExport(benchmark::State& state) {
  CQuilloDoc doc;
  MakeDocument(doc, static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) bytes = Exported(doc).size();
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(BM_EbuStlExport)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);

void BM_EbuStlImport(benchmark::State& state) {
  CQuilloDoc source;
  MakeDocument(source, static_cast<int>(state.range(0)));
  const std::string file = Exported(source);
  int rows = 0;
  for (auto _ : state) {
    CQuilloDoc doc;
    doc.GetProgram()->RemoveAllRows();
    CSilentReporter rep;
    FormatContext ctx(rep);
    CByteSource src(file.data(), file.size());
    CEbuStlFile::Read(src, ImportOptions{}, doc, ctx);
    rows = doc.GetRowCount();
  }
  state.counters["rows"] = rows;
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(BM_EbuStlImport)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);

void BM_EbuStlTeletextCache(benchmark::State& state) {
  CQuilloDoc doc;
  MakeDocument(doc, static_cast<int>(state.range(0)));
  size_t items = 0;
  for (auto _ : state) {
    CTeletextCache cache;
    CEbuStlFile stl;
    CSilentReporter rep;
    FormatContext ctx(rep);
    stl.ExportToTeletextCache(doc, ExportOptions{}, &cache, ctx);
    items = cache.Items().size();
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(BM_EbuStlTeletextCache)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);

// ttconv reading our file into SubRip, as a child process (its start-up included).
void BM_TtconvReadsOurFile(benchmark::State& state) {
  const std::string ttconv = "/usr/bin/ttconv";
  if (::access(ttconv.c_str(), X_OK) != 0) {
    state.SkipWithError("ttconv is not installed");
    return;
  }
  CQuilloDoc doc;
  MakeDocument(doc, static_cast<int>(state.range(0)));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quillo-bench-stl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.stl").string(), out = (dir / "out.srt").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a child opens it.
  std::ofstream(in, std::ios::binary) << Exported(doc);
  for (auto _ : state) {
    std::vector<std::string> args = {ttconv, "convert", "-i", in, "-o", out, "--config",
                                     R"({"stl_reader": {"program_start_tc": "00:00:00:00"}})"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn.
    // The list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    // The wait is reached only when the spawn succeeded and pid is valid. It is also what makes
    // the child's memory count under RUSAGE_CHILDREN.
    const bool ok = posix_spawn(&pid, ttconv.c_str(), &fa, nullptr, argv.data(), environ) == 0 &&
                    ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&fa);
    if (!ok) {
      state.SkipWithError("ttconv failed");
      // Leaving by break and not by return still gets the folder removed below.
      break;
    }
  }
  state.counters["child_peak_kb"] = static_cast<double>(PeakKb(RUSAGE_CHILDREN));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_TtconvReadsOurFile)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
