// MPEG-2 video captions on generated 480i program streams of 10 and 60 minutes (one minute of 29.97i video at
// 1 Mbit/s with AC-3, repeated): the stream index alone, the whole ATSC caption export (index, plan, copy)
// with 1200 captions an hour, beside ffmpeg's stream copy of the same file; and the transport-stream route
// beside ffmpeg's transport stream copy. The streams are made once in /tmp/quillo-bench-mpeg. The peak
// resident size of each benchmark is reported after it. The index is measured whole (as the probe reads it) and
// streamed one GOP at a time (as the export and the import read it); the import reads the captioned stream.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchMemory.h"
#include "devices/CCaptionControl.h"
#include "document/CCaptionCache.h"
#include "document/CQuilloDoc.h"
#include "document/CaptionEmbedSettings.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionLayer.h"
#include "media/mpeg/CMpegFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

namespace fs = std::filesystem;
// Generated streams stay here between runs and are reused whenever a file of the right name
// exists. After a change to an ffmpeg command or to the caption export, delete the folder, or the
// old files are measured again.
const fs::path kDir = "/tmp/quillo-bench-mpeg";

// The command goes through the shell with its output discarded, so only the exit status tells the
// result. Callers put paths in single quotes themselves.
bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The program stream of n minutes (and its transport stream copy when bTs).
std::string Stream(int nMinutes, bool bTs = false) {
  fs::create_directories(kDir);
  const fs::path one = kDir / "one.mpg";
  // Only this one minute is encoded. The longer streams repeat it by stream copy, which makes an
  // hour cheap to produce.
  if (!fs::exists(one))
    Sh("ffmpeg -v error -y -f lavfi -i testsrc=d=60:size=720x480:rate=30000/1001 -f lavfi -i sine=d=60 -c:v "
       "mpeg2video -b:v 1M -bf 2 -g 15 -flags +ilme+ildct -c:a ac3 -b:a 128k -f vob '" + one.string() + "'");
  const fs::path ps = kDir / ("ps" + std::to_string(nMinutes) + ".mpg");
  // The -stream_loop option counts the extra repeats after the first play, hence nMinutes - 1: ten
  // minutes is one play and nine repeats.
  if (!fs::exists(ps))
    Sh("ffmpeg -v error -y -stream_loop " + std::to_string(nMinutes - 1) + " -i '" + one.string() +
       "' -c copy -f vob '" + ps.string() + "'");
  if (!bTs) return ps.string();
  const fs::path ts = kDir / ("ts" + std::to_string(nMinutes) + ".ts");
  // The transport stream is remuxed from the program stream without encoding, so both routes work
  // on the same coded video and audio. The program stream must therefore exist first, even when
  // only the transport stream is wanted.
  if (!fs::exists(ts)) Sh("ffmpeg -v error -y -i '" + ps.string() + "' -map 0 -c copy -f mpegts '" + ts.string() + "'");
  return ts.string();
}

// Writes 20 captions a minute, one every three seconds, each shown for 2.5 seconds, so half a
// second stays clear between two captions. The first runs from 500 to 3000 ms. The last of ten
// minutes, i = 199, runs from 597500 to 600000 ms and ends exactly with the video.
std::string Srt(int nMinutes) {
  std::string out;
  char line[160];
  for (int i = 0; i < 20 * nMinutes; ++i) {
    const int ms = i * 3000 + 500, end = ms + 2500;
    // Each field is divided down and then reduced by its modulus. For i = 20, ms is 60500: 60500 /
    // 60000 gives minute 1, 60500 / 1000 % 60 gives second 0, and the remainder is 500, so the
    // line starts at 00:01:00,500.
    std::snprintf(line, sizeof line, "%d\r\n%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d\r\nCaption number %d,\r\nits second line.\r\n\r\n",
                  i + 1, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, end / 3600000, end / 60000 % 60,
                  end / 1000 % 60, end % 1000, i + 1);
    out += line;
  }
  return out;
}

// Everything a caption export needs, prepared outside the timed loops. The member order matters:
// ctx is built from reporter, so reporter must be declared before it. ctx.pMedia points at the
// media member of the same object, so a copy of this struct would still refer to the original's
// media.
struct Captions {
  CSilentReporter reporter;
  CCaptionControl facade;
  CMediaCaptionLayer media;
  FormatContext ctx{reporter};
  CQuilloDoc doc;
  CCaptionCache cache;
  CaptionEmbedSettings settings;
  // The SRT text is imported into doc, the rows of doc are encoded into cache, and the embed
  // settings are then read from doc. The import has to come first, since both later steps take
  // their data from the document.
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

// Call it after the loop, with ResetPeak called before it, so the peak belongs to this benchmark.
// The byte rate uses the size of the input file, not of the output, which keeps the rates of the
// export and the ffmpeg copy comparable.
void ReportPeak(benchmark::State& state, const std::string& path) {
  state.counters["peak_rss_mb"] = PeakMb();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
}

void BM_IndexProgramStream(benchmark::State& state) {
  const std::string path = Stream(static_cast<int>(state.range(0)));
  ResetPeak();
  for (auto _ : state) {
    CMpegInput in;
    in.Open(path);
    MpegStreamIndex index;
    // The index refers to the input by pointer, so the input is declared first and is destroyed
    // after the index.
    index.pInput = &in;
    benchmark::DoNotOptimize(CMpegFile::BuildStreamIndex(index, nullptr));
    // The whole index is still held at this point, so this is the record count of the full file,
    // to set against largest_window in the streamed benchmark.
    state.counters["records"] = static_cast<double>(index.codes.size() + index.packs.size());
  }
  ReportPeak(state, path);
}

// The index as the caption export and import read it: one GOP at a time, each analysed and freed.
void BM_StreamIndexProgramStream(benchmark::State& state) {
  const std::string path = Stream(static_cast<int>(state.range(0)));
  ResetPeak();
  for (auto _ : state) {
    CMpegInput in;
    in.Open(path);
    MpegStreamIndex index;
    index.pInput = &in;
    CMpegFile::StartStreamIndex(index);
    int64_t pictures = 0;
    size_t largest = 0;
    int error = 0;
    int32_t gop = CMpegFile::ReadToNextGop(index, 0, &error);  // the streams begin with a pack header
    // Records ahead of the first GOP are dropped, which moves that GOP to position 0. A negative
    // result means no GOP was found, and the loop below is then not entered.
    if (gop >= 0) {
      CMpegFile::FreeRecords(index, static_cast<size_t>(gop), index.packs.size());
      gop = 0;
    }
    while (gop >= 0 && error == 0) {
      // Reading up to the next GOP completes the current one. The window is measured here, before
      // anything is freed, when it is at its largest.
      const int32_t next = CMpegFile::ReadToNextGop(index, static_cast<size_t>(gop), &error);
      largest = std::max(largest, index.codes.size());
      pictures += std::max(0, CMpegFile::AnalyzeGop(index, gop));
      // The check comes after AnalyzeGop, so the last GOP, which has no successor, is still
      // counted.
      if (next < 0) break;
      // Freeing everything before the next GOP makes it the new start of the window, so gop goes
      // back to 0. If next is 40, the first 40 codes go and the old position 40 becomes 0. The
      // analysis must be done by then, because it reads those records.
      CMpegFile::FreeRecords(index, static_cast<size_t>(next), index.packs.size());
      gop = 0;
    }
    if (error != 0) state.SkipWithError("index failed");
    state.counters["pictures"] = static_cast<double>(pictures);
    state.counters["largest_window"] = static_cast<double>(largest);
  }
  ReportPeak(state, path);
}

// The program stream of n minutes with the ATSC captions of the export.
std::string CaptionedStream(int nMinutes) {
  const fs::path out = kDir / ("cap" + std::to_string(nMinutes) + ".mpg");
  // The file is written only after the export succeeds, so a failed export leaves nothing behind
  // to be taken for a finished stream, and the next call tries again. The empty string tells the
  // caller of the failure.
  if (!fs::exists(out)) {
    Captions c(nMinutes);
    CByteSink sink;
    if (CMpegFile::EncodeCC(Stream(nMinutes), sink, c.cache, c.doc.GetTimeCodeMode(), MpegTarget_AtscSd, "",
                            c.settings, c.reporter) != 0)
      return {};
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return {};
    std::fwrite(sink.Bytes().data(), 1, sink.Bytes().size(), f);
    std::fclose(f);
  }
  return out.string();
}

void BM_ImportProgramStream(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string path = CaptionedStream(minutes);
  if (path.empty()) {
    state.SkipWithError("no captioned stream");
    return;
  }
  // Only the format context of this object is used. The captions come from the file, so one minute
  // of prepared captions is enough for any length.
  Captions c(1);
  ResetPeak();
  for (auto _ : state) {
    CQuilloDoc doc;
    ImportOptions io;
    io.ImportFileType = 51;
    io.ImportFile = path;
    // The import takes its data from the path in ImportFile, so the byte source handed over is
    // empty.
    CByteSource none(std::string{});
    if (ImportDocument(doc, &GetDocFormatTable(), 51, none, io, c.ctx, ImportPlacement::NewDocument) != 0)
      state.SkipWithError("import failed");
    state.counters["rows"] = static_cast<double>(doc.GetRowCount());
  }
  ReportPeak(state, path);
}

void BM_CaptionProgramStream(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string path = Stream(minutes);
  // Importing and encoding the captions happens before ResetPeak and the loop, so the time is that
  // of EncodeCC and the save alone.
  Captions c(minutes);
  ResetPeak();
  for (auto _ : state) {
    // Written as an export writes it: spooled into the output file.
    const std::string out = (kDir / "captioned.mpg").string();
    CByteSink sink;
    sink.SpoolTo(out);
    const int r = CMpegFile::EncodeCC(path, sink, c.cache, c.doc.GetTimeCodeMode(), MpegTarget_AtscSd, "",
                                      c.settings, c.reporter);
    // SaveAs runs only when the export returned 0. It names the same path the sink spools to.
    if (r != 0 || !sink.SaveAs(out)) state.SkipWithError("export failed");
  }
  ReportPeak(state, path);
}

void BM_FfmpegCopyProgramStream(benchmark::State& state) {
  const std::string path = Stream(static_cast<int>(state.range(0)));
  ResetPeak();
  // The copy runs in a child process, so its work shows in the elapsed time and not in this
  // process's CPU time.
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
  ResetPeak();
  for (auto _ : state) {
    const std::string out = (kDir / "captioned.ts").string();
    CByteSink sink;
    sink.SpoolTo(out);
    // This route is given the document and the context, not the ready cache, so whatever encoding
    // the export does is part of the time.
    if (ExportDocument(c.doc, &GetDocFormatTable(), 51, options, sink, c.ctx) != 0 || !sink.SaveAs(out))
      state.SkipWithError("failed");
  }
  ReportPeak(state, path);
}

void BM_FfmpegCopyTransportStream(benchmark::State& state) {
  const std::string path = Stream(static_cast<int>(state.range(0)), true);
  ResetPeak();
  for (auto _ : state)
    Sh("ffmpeg -v error -y -i '" + path + "' -map 0 -c copy '" + (kDir / "copy.ts").string() + "'");
  ReportPeak(state, path);
}

}  // namespace

// The arguments are minutes of video. One iteration is enough, as a single pass already goes
// through a whole file.
BENCHMARK(BM_IndexProgramStream)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StreamIndexProgramStream)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportProgramStream)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CaptionProgramStream)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FfmpegCopyProgramStream)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TransportRoute)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FfmpegCopyTransportStream)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);
