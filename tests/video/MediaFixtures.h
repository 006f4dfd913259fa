// Small movies made at test time by the ffmpeg program from its synthetic sources, kept in
// build/test-output/video/media/ (each made once, under a temporary name and renamed, so parallel test
// processes share them), and ffmpeg's own answers about them (decoded frames, scene scores) as the oracles.
#pragma once

#include "platform/CChildProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace mediatest {

inline std::string Ffmpeg() {
  static const std::string path = CChildProcess::FindProgram("ffmpeg");
  return path;
}

inline std::string MediaDir() {
  const std::string dir = std::string(QUILLO_BINARY_DIR) + "/test-output/video/media";
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string TempName(const std::string& base) {
  return base + ".tmp" + std::to_string(getpid()) + std::filesystem::path(base).extension().string();
}

// Runs ffmpeg with the arguments (after "-hide_banner -loglevel error -nostdin"); its output text in *pLog.
inline bool RunFfmpeg(const std::vector<std::string>& args, std::string* pLog = nullptr) {
  if (Ffmpeg().empty()) return false;
  std::vector<std::string> argv{Ffmpeg(), "-hide_banner", "-nostdin"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string log = MediaDir() + "/ffmpeg-" + std::to_string(getpid()) + ".log";
  const ChildProcessResult r = CChildProcess::Run(argv, CChildProcess::EnvironmentWith({}), 120000, log);
  if (pLog != nullptr) {
    std::ifstream in(log, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    *pLog = ss.str();
  }
  std::filesystem::remove(log);
  return r.bStarted && !r.bTimedOut && r.nExitCode == 0;
}

// The movie `name` in the media folder, made with the ffmpeg arguments (the output path is appended);
// empty when ffmpeg is missing or failed.
inline std::string Make(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = MediaDir() + "/" + name;
  if (std::filesystem::exists(path)) return path;
  const std::string tmp = TempName(path);
  std::vector<std::string> a{"-loglevel", "error", "-y"};
  a.insert(a.end(), args.begin(), args.end());
  a.push_back(tmp);
  if (!RunFfmpeg(a)) {
    std::filesystem::remove(tmp);
    return {};
  }
  std::filesystem::rename(tmp, path);
  return path;
}

// The fixtures. 29.97 frames a second unless said otherwise.
inline std::string Mpeg2LongGop() {  // MPEG-2 program stream, 15-frame open groups, two B-frames
  return Make("mpeg2-longgop.mpg", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=30000/1001:duration=6",
                                     "-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-b:v", "800k", "-f", "mpeg"});
}
inline std::string H264TwoTones() {  // H.264 with B-frames, a 440 Hz and a 1000 Hz sound track
  return Make("h264-twotones.mov",
              {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=30000/1001:duration=6", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=48000:duration=6", "-f", "lavfi", "-i",
               "sine=frequency=1000:sample_rate=48000:duration=6", "-map", "0:v", "-map", "1:a", "-map", "2:a",
               "-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a",
               "pcm_s16le"});
}
inline std::string Dv() {  // DV NTSC
  return Make("dv-ntsc-4s.dv", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=4", "-c:v",
                             "dvvideo", "-pix_fmt", "yuv411p", "-f", "dv"});
}
inline std::string Cut() {  // a hard cut from one picture source to another at 2 s (25 fps: frame 50)
  return Make("cut.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                          "mandelbrot=size=160x120:rate=25", "-filter_complex",
                          "[1:v]trim=duration=2,format=yuv420p[b];[0:v]format=yuv420p[a];[a][b]concat=n=2:v=1[v]",
                          "-map", "[v]", "-c:v", "libx264", "-preset", "veryfast", "-g", "250", "-pix_fmt",
                          "yuv420p"});
}
inline std::string Dissolve() {  // a one-second dissolve from 2 s
  return Make("dissolve.mp4",
              {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
               "mandelbrot=size=160x120:rate=25", "-filter_complex",
               "[0:v]format=yuv420p,settb=1/25[a];[1:v]trim=duration=4,format=yuv420p,settb=1/25[b];"
               "[a][b]xfade=transition=fade:duration=1:offset=2[v]",
               "-map", "[v]", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}
inline std::string Still() {  // one still picture for 3 s
  return Make("still.mp4", {"-f", "lavfi", "-i", "color=c=0x406080:size=160x120:rate=25:duration=3", "-c:v",
                            "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
}
inline std::string Corpus(const std::string& rel) {
  const std::string path = std::string(QUILLO_CORPUS_DIR) + "/" + rel;
  return std::filesystem::exists(path) ? path : std::string();
}

// ffmpeg's decoded frame n of the movie as raw video in the decoder's pixel format (plane after plane).
inline bool FfmpegRawFrame(const std::string& movie, int n, const std::string& pixFmt, std::string* pBytes) {
  const std::string out = MediaDir() + "/frame-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".raw";
  const bool ok = RunFfmpeg({"-loglevel", "error", "-y", "-i", movie, "-vf", "select=eq(n\\," + std::to_string(n) + ")",
                             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", pixFmt, out});
  if (!ok) return false;
  std::ifstream in(out, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  *pBytes = ss.str();
  std::filesystem::remove(out);
  return true;
}

// The frame numbers at which ffmpeg's scene detector sees a change, at the given threshold.
inline std::vector<int> ScdetFrames(const std::string& movie, double fps, double threshold) {
  std::string log;
  std::vector<int> frames;
  if (!RunFfmpeg({"-loglevel", "info", "-i", movie, "-vf", "scdet=threshold=" + std::to_string(threshold), "-f",
                  "null", "-"},
                 &log))
    return frames;
  // Lines "[scdet @ ...] lavfi.scd.score: 45.2, lavfi.scd.time: 2"
  size_t at = 0;
  while ((at = log.find("lavfi.scd.time: ", at)) != std::string::npos) {
    at += 16;
    const double t = std::atof(log.c_str() + at);
    frames.push_back(static_cast<int>(t * fps + 0.5));
  }
  return frames;
}

}  // namespace mediatest

namespace mediatest {

inline std::string ThreeTones() {  // video and three sound tracks of 300, 700 and 1100 Hz, 3 s
  return Make("three-tones.mov",
              {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=3", "-f", "lavfi", "-i",
               "sine=frequency=300:sample_rate=44100:duration=3", "-f", "lavfi", "-i",
               "sine=frequency=700:sample_rate=48000:duration=3", "-f", "lavfi", "-i",
               "sine=frequency=1100:sample_rate=48000:duration=2.5", "-map", "0:v", "-map", "1:a", "-map", "2:a",
               "-map", "3:a", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"});
}

// The samples of the WAV file ffmpeg writes for one track with the waveform's parameters.
inline bool FfmpegWaveSamples(const std::string& movie, int stream, std::vector<int16_t>* pOut) {
  const std::string wav = MediaDir() + "/wave-" + std::to_string(getpid()) + "-" + std::to_string(stream) + ".wav";
  if (!RunFfmpeg({"-loglevel", "error", "-i", movie, "-map", "0:" + std::to_string(stream), "-y", "-vn", "-ar", "1000",
                  "-ac", "1", "-sample_fmt", "s16", wav}))
    return false;
  std::ifstream in(wav, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(wav);
  const size_t at = b.find("data");
  if (at == std::string::npos || at + 8 > b.size()) return false;
  size_t len = static_cast<unsigned char>(b[at + 4]) | static_cast<unsigned char>(b[at + 5]) << 8 |
               static_cast<unsigned char>(b[at + 6]) << 16 | static_cast<size_t>(static_cast<unsigned char>(b[at + 7])) << 24;
  len = std::min(len, b.size() - at - 8);
  pOut->resize(len / 2);
  for (size_t i = 0; i < pOut->size(); ++i)
    (*pOut)[i] = static_cast<int16_t>(static_cast<unsigned char>(b[at + 8 + 2 * i]) |
                                      static_cast<unsigned char>(b[at + 9 + 2 * i]) << 8);
  return true;
}

}  // namespace mediatest

namespace mediatest {

// Movies that show their own frame number (the counter of ffmpeg's testsrc picture), in the containers and
// codecs users bring; key frames every 25 or 30 frames.
inline std::string AviH264BFrames() {  // H.264 with three B-frames in AVI (no presentation times), 25 fps
  return Make("avi-h264-bf3.avi", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-c:v", "libx264",
                                   "-preset", "veryfast", "-bf", "3", "-g", "25", "-sc_threshold", "0", "-pix_fmt",
                                   "yuv420p"});
}
inline std::string AviMpeg4BFrames() {  // MPEG-4 part 2 with two B-frames in AVI, 25 fps
  return Make("avi-mpeg4-bf2.avi", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-c:v", "mpeg4",
                                    "-bf", "2", "-g", "25", "-sc_threshold", "0", "-q:v", "4"});
}
inline std::string MkvH264() {  // Matroska (time stamps in milliseconds), H.264 with B-frames, 29.97 fps
  return Make("mkv-h264.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001:duration=5", "-c:v",
                               "libx264", "-preset", "veryfast", "-bf", "2", "-g", "30", "-sc_threshold", "0",
                               "-pix_fmt", "yuv420p"});
}
inline std::string WebmVp8() {  // WebM (milliseconds), VP8, 29.97 fps
  return Make("webm-vp8.webm", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001:duration=5", "-c:v",
                                "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-g", "30", "-b:v", "300k"});
}
inline std::string TsMpeg2() {  // MPEG-2 transport stream, 15-frame groups with B-frames, 29.97 fps
  return Make("ts-mpeg2.ts", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=30000/1001:duration=4", "-c:v",
                              "mpeg2video", "-g", "15", "-bf", "2", "-b:v", "800k", "-f", "mpegts"});
}
inline std::string Mp4VariableRate() {  // H.264 in MP4 of 30 fps with about one frame in five dropped
  return Make("mp4-vfr.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=6", "-vf",
                              "select='not(mod(n\\,4))+lt(random(0)\\,0.7)'", "-fps_mode", "vfr", "-c:v", "libx264",
                              "-preset", "veryfast", "-bf", "2", "-g", "30", "-sc_threshold", "0", "-pix_fmt",
                              "yuv420p"});
}

// ffprobe's answer about the first video stream: its decoded frames in presentation order, each key (1) or not (0).
inline std::vector<int> FfprobeKeyFrames(const std::string& movie) {
  std::vector<int> keys;
  static const std::string ffprobe = CChildProcess::FindProgram("ffprobe");
  if (ffprobe.empty()) return keys;
  const std::string out = MediaDir() + "/probe-" + std::to_string(getpid()) + ".txt";
  const ChildProcessResult r =
      CChildProcess::Run({ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=key_frame", "-of",
                          "csv=p=0", movie},
                         CChildProcess::EnvironmentWith({}), 120000, out);
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) keys.push_back(line[0] == '1' ? 1 : 0);
  }
  std::filesystem::remove(out);
  if (!r.bStarted || r.bTimedOut || r.nExitCode != 0) keys.clear();
  return keys;
}

// ffmpeg's decoded frames of the numbers given (each frameBytes long in the pixel format), from one run.
inline bool FfmpegRawFrames(const std::string& movie, std::vector<int> frames, const std::string& pixFmt,
                            size_t frameBytes, std::map<int, std::string>* pOut) {
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  std::string expr;
  for (int n : frames) expr += (expr.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(n) + ")";
  const std::string out = MediaDir() + "/frames-" + std::to_string(getpid()) + ".raw";
  if (!RunFfmpeg({"-loglevel", "error", "-y", "-i", movie, "-map", "0:v:0", "-vf", "select=" + expr, "-fps_mode",
                  "passthrough", "-f", "rawvideo", "-pix_fmt", pixFmt, out}))
    return false;
  std::ifstream in(out, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  if (all.size() != frames.size() * frameBytes) return false;
  for (size_t i = 0; i < frames.size(); ++i) (*pOut)[frames[i]] = all.substr(i * frameBytes, frameBytes);
  return true;
}

// The frame numbers a frame table tries on a movie whose frames ffprobe listed: 0, 1, the second key frame
// and its neighbours, the middle and the last two.
inline std::vector<int> TableFrames(const std::vector<int>& keys) {
  int second = -1;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (keys[i] == 1) {
      second = static_cast<int>(i);
      break;
    }
  }
  const int count = static_cast<int>(keys.size());
  std::vector<int> frames{0, 1};
  if (second > 1) frames.insert(frames.end(), {second - 1, second, second + 1});
  frames.insert(frames.end(), {count / 2, count - 2, count - 1});
  return frames;
}

// Sound that starts a second after the first frame (an empty edit of the sound track), and sound that
// starts half a second before it.
inline std::string LateSound() {
  return Make("late-sound.mov", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=3", "-itsoffset", "1",
                                 "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000:duration=2", "-map", "0:v",
                                 "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a",
                                 "pcm_s16le"});
}
inline std::string EarlySound() {
  return Make("early-sound.mkv", {"-itsoffset", "0.5", "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=3",
                                  "-f", "lavfi", "-i", "sine=frequency=500:sample_rate=48000:duration=3", "-map", "0:v",
                                  "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                                  "-c:a", "flac"});
}

// ffprobe's start time in milliseconds (rounded) of the first stream of a kind ("v" or "a"); -1 when unknown.
inline long FfprobeStartMs(const std::string& movie, const std::string& kind) {
  static const std::string ffprobe = CChildProcess::FindProgram("ffprobe");
  if (ffprobe.empty()) return -1;
  const std::string out = MediaDir() + "/start-" + std::to_string(getpid()) + ".txt";
  const ChildProcessResult r =
      CChildProcess::Run({ffprobe, "-v", "error", "-select_streams", kind + ":0", "-show_entries", "stream=start_time",
                          "-of", "csv=p=0", movie},
                         CChildProcess::EnvironmentWith({}), 60000, out);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  std::filesystem::remove(out);
  if (!r.bStarted || r.nExitCode != 0 || line.empty() || line == "N/A") return -1;
  return std::lround(std::atof(line.c_str()) * 1000.0);
}

}  // namespace mediatest

namespace mediatest {

// Variable-rate movies as users have them (a recording that dropped frames, a screen capture): 30 fps
// frames 0 to 89, then every third frame, then 200 to 299 (227 frames), in containers whose average and
// base rates both read 30/1.
inline std::vector<std::string> VariableRateArgs(const std::vector<std::string>& codec) {
  std::vector<std::string> a{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=10", "-vf",
                             "select='lt(n\\,90)+gte(n\\,200)+not(mod(n\\,3))'", "-fps_mode", "vfr"};
  a.insert(a.end(), codec.begin(), codec.end());
  return a;
}
inline std::string MkvVariableRate() {
  return Make("mkv-vfr.mkv", VariableRateArgs({"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "30",
                                               "-pix_fmt", "yuv420p"}));
}
inline std::string WebmVariableRate() {
  return Make("webm-vfr.webm", VariableRateArgs({"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-g",
                                                 "30", "-b:v", "300k"}));
}
inline std::string TsVariableRate() {
  return Make("ts-vfr.ts", VariableRateArgs({"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "30",
                                             "-pix_fmt", "yuv420p", "-f", "mpegts"}));
}
// A variable-rate H.264 movie of one key frame (x264's default group), made in Matroska and remuxed into a
// transport stream as users remux: a search by time stamp lands after its only IDR picture.
inline std::string TsRemuxedVariableRate() {
  const std::string mkv = Make("mkv-vfr-onekey.mkv", VariableRateArgs({"-c:v", "libx264", "-preset", "veryfast",
                                                                       "-pix_fmt", "yuv420p"}));
  if (mkv.empty()) return {};
  return Make("ts-vfr-remuxed.ts", {"-i", mkv, "-c:v", "copy", "-f", "mpegts"});
}
// An HD movie whose pictures are BT.709 (matrix, primaries, transfer and range flagged), 29.97 fps, 3 s.
inline std::string Hd709() {
  return Make("hd709.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30000/1001:duration=3", "-vf",
                            "scale=out_color_matrix=bt709", "-c:v", "libx264", "-preset", "veryfast", "-g", "30",
                            "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                            "-color_trc", "bt709", "-color_range", "tv"});
}
// A movie of the given size and pixel format without colour flags, 29.97 fps, 3 s.
inline std::string Sized(int w, int h, const std::string& pixFmt = "yuv420p", double seconds = 3) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  char dur[32];
  std::snprintf(dur, sizeof dur, "%g", seconds);
  return Make("sized-" + size + "-" + pixFmt + "-" + dur + ".mp4",
              {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30000/1001:duration=" + dur, "-c:v", "libx264",
               "-preset", "veryfast", "-g", "30", "-pix_fmt", pixFmt});
}
inline std::string W360() { return Sized(360, 240); }
inline std::string W426() { return Sized(426, 240); }
// One frame only.
inline std::string OneFrame() {
  return Make("one-frame.mp4", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25", "-frames:v", "1", "-c:v",
                                "libx264", "-pix_fmt", "yuv420p"});
}
// Time stamps that start over half-way: two transport streams of 2 s each, joined byte for byte.
inline std::string TsTimesStartOver() {
  const std::string path = MediaDir() + "/ts-restart.ts";
  if (std::filesystem::exists(path)) return path;
  const std::string a = Make("ts-restart-a.ts", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2",
                                                 "-c:v", "mpeg2video", "-g", "12", "-f", "mpegts"});
  if (a.empty()) return {};
  const std::string tmp = TempName(path);
  {
    std::ifstream in(a, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(tmp, std::ios::binary);
    out << bytes << bytes;
  }
  std::filesystem::rename(tmp, path);
  return path;
}

}  // namespace mediatest

namespace mediatest {

// "" when the 0xAARRGGBB pixels are ffmpeg's bgra bytes, else how many pixels differ and by how much at most.
inline std::string BgraDifferences(const std::vector<uint32_t>& px, const std::string& bgra) {
  if (bgra.size() != px.size() * 4)
    return "sizes differ: " + std::to_string(px.size() * 4) + " and " + std::to_string(bgra.size()) + " bytes";
  size_t differ = 0;
  int most = 0;
  for (size_t i = 0; i < px.size(); ++i) {
    bool any = false;
    for (int k = 0; k < 3; ++k) {
      const int mine = static_cast<int>((px[i] >> (8 * k)) & 0xFF);
      const int theirs = static_cast<unsigned char>(bgra[i * 4 + static_cast<size_t>(k)]);
      if (mine != theirs) {
        any = true;
        most = std::max(most, std::abs(mine - theirs));
      }
    }
    if (any) ++differ;
  }
  if (differ == 0) return "";
  return std::to_string(differ) + " of " + std::to_string(px.size()) + " pixels differ, by up to " +
         std::to_string(most);
}

}  // namespace mediatest
