// Web packages and documents on a generated one-hour document (1200 captions of two lines, a clear after
// each): the Media Player export with its zip package, the SAMI import (beside ffmpeg reading the same
// file when it is installed), the RealPlayer and Captionate exports, the merge export, and the RTF half of
// the Word export and import (the office suite's conversion is left out: it is a child process). Peak
// memory is the process's maximum resident size, reported by each benchmark as "maxrss_kb".
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/MergeFile.h"
#include "formats/common/CueRichText.h"
#include "formats/timedtext/CaptionateFile.h"
#include "formats/timedtext/RealPlayerFile.h"
#include "formats/timedtext/RtfFile.h"
#include "formats/timedtext/SamiFile.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

// Times web and document writers and readers on one generated document that OneHour builds once
// and all benchmarks share. The sink-based writers go through RunWriter, which gives each pass a
// new sink; MergeExport takes none and has its own loop. The import benchmarks first turn the
// shared document into bytes and then load these into an empty document on each pass. OneHourSami
// also saves its bytes in the shared temporary folder, where the ffmpeg benchmark reads them.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const CQuilloDoc& OneHour() {
  static CQuilloDoc doc = [] {
    CQuilloDoc d;
    d.SetTimeCodeMode(0);
    d.GetProgram()->RemoveAllRows();
    for (int i = 0; i < 1200; ++i) {
      CGridRow* r = d.AddRow();
      // Each caption starts 90 frames after the one before and is cleared 60 frames after its
      // start: i = 2 gives 108 + 180 = 288 and a clear at 348.
      r->SetStartTimeText(CTimecode(108 + i * 90, 0).GetText());
      CCueText t(2);
      // Only the last digit of i is used, so the first lines all have the same length and repeat
      // every ten captions: i = 0 and i = 10 both give "0".
      t[0].Append(u"Caption number " + std::u16string(1, char16_t(u'0' + i % 10)) + u" of the hour", 0);
      // The ampersand and angle brackets make markup writers escape text in each caption; every
      // third caption has this line in italics.
      t[1].Append(u"with a second line & <some> more words.", i % 3 == 0 ? kCueItalic : 0);
      r->SetText(CueTextToRtf(t, DefaultCaptionCharFormat(), PFA_CENTER));
      d.AddRow()->SetStartTimeText(CTimecode(108 + i * 90 + 60, 0).GetText());
    }
    return d;
  }();
  return doc;
}

fs::path Folder() {
  static fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "quillo-bench-web-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer. The static keeps one folder for the whole process.
    return fs::path(::mkdtemp(t.data()));
  }();
  return dir;
}

void ReportMemory(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["maxrss_kb"] = static_cast<double>(u.ru_maxrss);
}

// The writer's output goes to memory, while ctx points its temporary files at the shared folder.
// The first OneHour() call builds the document; later calls only return it.
void RunWriter(benchmark::State& state, const FormatFunctions& f, ExportOptions o) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ctx.strTempFolder = Folder().string();
  for (auto _ : state) {
    CByteSink sink;
    benchmark::DoNotOptimize(f.pfnWrite(OneHour(), o, sink, ctx));
  }
  ReportMemory(state);
}

ExportOptions WebOptions(bool zip) {
  ExportOptions o;
  // EnaDvdDir is 0 for the zip package and 1 otherwise; ExportFile names hour.zip in both cases.
  o.EnaDvdDir = zip ? 0 : 1;
  o.ExportFile = (Folder() / "hour.zip").string();
  return o;
}

void BM_MediaPlayerZip(benchmark::State& state) { RunWriter(state, g_SamiMediaPlayerFunctions, WebOptions(true)); }
BENCHMARK(BM_MediaPlayerZip)->Unit(benchmark::kMillisecond);

void BM_RealPlayerFolder(benchmark::State& state) { RunWriter(state, g_RealPlayerFunctions, WebOptions(false)); }
BENCHMARK(BM_RealPlayerFolder)->Unit(benchmark::kMillisecond);

void BM_Captionate(benchmark::State& state) { RunWriter(state, g_CaptionateFunctions, ExportOptions()); }
BENCHMARK(BM_Captionate)->Unit(benchmark::kMillisecond);

void BM_WordRtfHalf(benchmark::State& state) { RunWriter(state, g_RtfFunctions, ExportOptions()); }
BENCHMARK(BM_WordRtfHalf)->Unit(benchmark::kMillisecond);

void BM_MergeExport(benchmark::State& state) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ExportOptions o;
  o.ExportFileType = 7;
  // MergeExport has no sink argument, so its target is given by this path.
  o.ExportFile = (Folder() / "merge.rtf").string();
  for (auto _ : state) benchmark::DoNotOptimize(MergeExport(OneHour(), o, ctx));
  ReportMemory(state);
}
BENCHMARK(BM_MergeExport)->Unit(benchmark::kMillisecond);

// The bytes are written once and kept for the process. Saving hour.smi is part of that first call,
// so a caller that needs only the file must still call this.
const std::string& OneHourSami() {
  static const std::string sami = [] {
    CSilentReporter reporter;
    FormatContext ctx(reporter);
    ExportOptions o;
    CByteSink sink;
    g_PbsCoveFunctions.pfnWrite(OneHour(), o, sink, ctx);
    CAtomicFile::SaveWholeFile((Folder() / "hour.smi").string(), sink.Bytes());
    return sink.Bytes();
  }();
  return sami;
}

void BM_SamiImport(benchmark::State& state) {
  for (auto _ : state) {
    // A new, emptied document and a new source on each pass keep the rows of one import out of the
    // next; building them is part of the measured time.
    CQuilloDoc doc;
    doc.GetProgram()->RemoveAllRows();
    CSilentReporter reporter;
    CByteSource src(OneHourSami());
    benchmark::DoNotOptimize(LoadSami(src, doc, CSamiImportOptions(), reporter));
  }
  ReportMemory(state);
}
BENCHMARK(BM_SamiImport)->Unit(benchmark::kMillisecond);

void BM_RtfImportHalf(benchmark::State& state) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSink sink;
  // The RTF is produced once before the loop, so only reading it is timed.
  g_RtfFunctions.pfnWrite(OneHour(), ExportOptions(), sink, ctx);
  ImportOptions o;
  o.AsciiFileType = 1;
  o.AsciiFields = 2;
  for (auto _ : state) {
    CQuilloDoc doc;
    doc.GetProgram()->RemoveAllRows();
    CByteSource src(sink.Bytes());
    benchmark::DoNotOptimize(g_RtfFunctions.pfnRead(src, o, doc, ctx));
  }
  ReportMemory(state);
}
BENCHMARK(BM_RtfImportHalf)->Unit(benchmark::kMillisecond);

// ffmpeg reading the same SAMI hour into SubRip, for comparison (skipped without ffmpeg).
void BM_FfmpegSamiToSrt(benchmark::State& state) {
  // Called for its side effect: it makes sure hour.smi is on disk, even when this benchmark runs
  // alone.
  OneHourSami();
  const std::string in = (Folder() / "hour.smi").string(), out = (Folder() / "hour.srt").string();
  const char* ffmpeg = "/usr/bin/ffmpeg";
  if (access(ffmpeg, X_OK) != 0) {
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  for (auto _ : state) {
    // The list must end in a null pointer, and it borrows the characters of in and out, which
    // therefore live outside the loop. From the second pass on hour.srt exists, and -y lets ffmpeg
    // overwrite it.
    const char* argv[] = {ffmpeg, "-v", "quiet", "-y", "-i", in.c_str(), out.c_str(), nullptr};
    pid_t pid;
    posix_spawn(&pid, ffmpeg, nullptr, nullptr, const_cast<char**>(argv), environ);
    int status = 0;
    // Waiting makes the measured time cover the whole ffmpeg run and reaps the child before the
    // next one starts.
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_FfmpegSamiToSrt)->Unit(benchmark::kMillisecond);

}  // namespace
