// The movie player's random-frame seek, the in-process waveform extraction and shot-change detection,
// each beside the ffmpeg command line that does the same job. The media come from the environment:
// QUILLO_BENCH_H264, QUILLO_BENCH_MPEG2 (10-minute 1080p movies), QUILLO_BENCH_AUDIO (a one-hour sound
// file); a benchmark whose file is not given is skipped.
#include <benchmark/benchmark.h>

#include "platform/CChildProcess.h"
#include "video/CAudioWaveform.h"
#include "video/CFfPlayer.h"
#include "video/CShotChange.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Times the in-process movie player, waveform decoder and shot-change detector, and pairs each
// with an ffmpeg child process. Every benchmark first reads its media path through Env, which
// turns an unset variable into an empty string, so one empty() test leads to SkipWithError before
// any media work. Fixed random seeds make the seek positions repeat from run to run. The player
// opens its movie once and seeks inside the loop, while ffmpeg is started anew for each seek.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The peak is a high-water mark that never falls while the process lives, so a benchmark also
// reports what earlier ones in the same run reached. RUSAGE_SELF leaves out child processes, so
// the figure says nothing of ffmpeg's memory. Linux gives it in kilobytes.
long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void RunFfmpeg(const std::vector<std::string>& args) {
  // The program is looked up once, on the first call, and the path is kept for all later runs.
  static const std::string ffmpeg = CChildProcess::FindProgram("ffmpeg");
  std::vector<std::string> argv{ffmpeg, "-v", "error", "-nostdin"};
  argv.insert(argv.end(), args.begin(), args.end());
  CChildProcess::Run(argv, CChildProcess::EnvironmentWith({}), 600000);
}

void SeekRandomFrames(benchmark::State& state, const char* env) {
  const std::string movie = Env(env);
  if (movie.empty()) {
    state.SkipWithError("movie not given");
    return;
  }
  CFixedClock clock;
  CFfPlayer player(&clock);
  if (player.OpenURL(movie) < 0) {
    state.SkipWithError("cannot open");
    return;
  }
  int64_t dur = 0;
  player.GetDuration(&dur);
  std::mt19937_64 rng(7);
  for (auto _ : state) {
    // The remainder keeps the position within 0 to dur - 1, in units of 100 ns.
    player.SetPositionHNS(static_cast<int64_t>(rng() % static_cast<uint64_t>(dur)));
    DecodedPicture pic;
    benchmark::DoNotOptimize(player.GetPicture(&pic));
  }
  state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
}

void FfmpegSeekRandomFrames(benchmark::State& state, const char* env) {
  const std::string movie = Env(env);
  if (movie.empty()) {
    state.SkipWithError("movie not given");
    return;
  }
  std::mt19937_64 rng(7);
  for (auto _ : state) {
    // Milliseconds from 0 to 589999 become at most 589.999 s, which stays inside a ten-minute
    // movie; a shorter one would get seeks past its end. The seed is that of SeekRandomFrames, but
    // the different modulus gives other positions.
    const double t = static_cast<double>(rng() % 590000) / 1000.0;
    RunFfmpeg({"-ss", std::to_string(t), "-i", movie, "-frames:v", "1", "-f", "null", "-"});
  }
}

// Twenty seeks to the same random positions by the player (one open movie) and by ffmpeg's accurate
// seek (-ss before -i, one run a seek, its default threads), the pair that compares the exact-frame seek.
std::vector<int64_t> TwentyPositions(const std::string& movie) {
  CFixedClock clock;
  CFfPlayer player(&clock);
  int64_t dur = 0;
  // An empty list stands for every failure here, and the callers turn it into a skipped benchmark.
  if (player.OpenURL(movie) < 0 || player.GetDuration(&dur) < 0 || dur <= 0) return {};
  // The seed is set anew on each call, so the player and ffmpeg benchmarks get the same twenty
  // positions for the same movie.
  std::mt19937_64 rng(11);
  std::vector<int64_t> out;
  for (int i = 0; i < 20; ++i) out.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(dur)));
  return out;
}

void SeekTwentyFrames(benchmark::State& state, const char* env) {
  const std::string movie = Env(env);
  const std::vector<int64_t> positions = movie.empty() ? std::vector<int64_t>{} : TwentyPositions(movie);
  if (positions.empty()) {
    state.SkipWithError("movie not given or cannot be opened");
    return;
  }
  CFixedClock clock;
  CFfPlayer player(&clock);
  // TwentyPositions has already opened this path and read a positive duration from it.
  player.OpenURL(movie);
  for (auto _ : state) {
    // One iteration is the whole set of twenty seeks, so the reported time has to be divided by
    // the "seeks" counter to give the cost of one.
    for (int64_t hns : positions) {
      player.SetPositionHNS(hns);
      DecodedPicture pic;
      benchmark::DoNotOptimize(player.GetPicture(&pic));
    }
  }
  state.counters["seeks"] = static_cast<double>(positions.size());
}

void FfmpegSeekTwentyFrames(benchmark::State& state, const char* env) {
  const std::string movie = Env(env);
  const std::vector<int64_t> positions = movie.empty() ? std::vector<int64_t>{} : TwentyPositions(movie);
  if (positions.empty()) {
    state.SkipWithError("movie not given or cannot be opened");
    return;
  }
  for (auto _ : state) {
    for (int64_t hns : positions) {
      char t[32];
      // Converts 100 ns units to seconds: 1234567890 becomes "123.4568". Four decimals are 0.1 ms,
      // far finer than the length of a frame.
      std::snprintf(t, sizeof t, "%.4f", static_cast<double>(hns) / 1e7);
      RunFfmpeg({"-ss", t, "-i", movie, "-frames:v", "1", "-f", "null", "-"});
    }
  }
  state.counters["seeks"] = static_cast<double>(positions.size());
}

void Waveform(benchmark::State& state) {
  const std::string audio = Env("QUILLO_BENCH_AUDIO");
  if (audio.empty()) {
    state.SkipWithError("sound file not given");
    return;
  }
  // The vector is not cleared between passes; with the single iteration registered below, its size
  // is the sample count of one decode.
  std::vector<int16_t> samples;
  for (auto _ : state) benchmark::DoNotOptimize(CAudioWaveform::DecodeTrack(audio, 0, &samples));
  state.counters["samples"] = static_cast<double>(samples.size());
  state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
}

void FfmpegWaveform(benchmark::State& state) {
  const std::string audio = Env("QUILLO_BENCH_AUDIO");
  if (audio.empty()) {
    state.SkipWithError("sound file not given");
    return;
  }
  // Asks for mono 16-bit samples at 1000 a second, 3.6 million for an hour of sound. The -y is
  // needed from the second run on, when the output file is already there and ffmpeg cannot ask
  // about it.
  for (auto _ : state)
    RunFfmpeg({"-i", audio, "-y", "-vn", "-ar", "1000", "-ac", "1", "-sample_fmt", "s16", "/tmp/quillo-bench-wave.wav"});
}

void ShotChanges(benchmark::State& state) {
  const std::string movie = Env("QUILLO_BENCH_H264");
  if (movie.empty()) {
    state.SkipWithError("movie not given");
    return;
  }
  CShotChange sc;
  std::vector<ShotChangeItem> items;
  for (auto _ : state) benchmark::DoNotOptimize(sc.DetectShotChanges(movie, &items, false));
  state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
}

void FfmpegScdet(benchmark::State& state) {
  const std::string movie = Env("QUILLO_BENCH_H264");
  if (movie.empty()) {
    state.SkipWithError("movie not given");
    return;
  }
  // The null output discards the frames, so the time is that of decoding and the filter, without
  // encoding.
  for (auto _ : state) RunFfmpeg({"-i", movie, "-vf", "scdet", "-f", "null", "-"});
}

}  // namespace

// Iteration counts are fixed because a single pass can be long. Times are reported per iteration,
// so 40 seeks here and 20 by ffmpeg still compare directly.
BENCHMARK_CAPTURE(SeekRandomFrames, h264, "QUILLO_BENCH_H264")->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(FfmpegSeekRandomFrames, h264, "QUILLO_BENCH_H264")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(SeekRandomFrames, mpeg2, "QUILLO_BENCH_MPEG2")->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(FfmpegSeekRandomFrames, mpeg2, "QUILLO_BENCH_MPEG2")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(SeekTwentyFrames, h264, "QUILLO_BENCH_H264")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FfmpegSeekTwentyFrames, h264, "QUILLO_BENCH_H264")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Waveform)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FfmpegWaveform)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ShotChanges)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FfmpegScdet)->Unit(benchmark::kMillisecond)->Iterations(1);
