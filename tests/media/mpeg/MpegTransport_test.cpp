// Captions into the MPEG-2 video of transport streams: the remux configuration and template, the stream
// description, and the whole route checked against ffprobe and ffmpeg (PIDs, program, audio packets, the
// captions that ffmpeg's own caption reader finds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/resource.h>

#include "devices/CCaptionControl.h"
#include "document/CCaptionCache.h"
#include "document/CaptionEmbedSettings.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "media/CMediaCaptionLayer.h"
#include "media/mpeg/CMpegFile.h"
#include "media/outside/TransportStreamConfig.h"
#include "media/outside/TransportStreamMux.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/TestFiles.h"

namespace {

namespace fs = std::filesystem;

bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// A 480i MPEG-2 transport stream with B pictures, nAudio AC-3 streams and nVideo videos; PIDs from 0x31 with
// the audio from 0x34, program 7, PMT PID 0x40.
bool MakeTs(const std::string& out, int nVideo = 1, int nAudio = 2, double seconds = 3) {
  std::string cmd = "ffmpeg -v error -y";
  const std::string d = std::to_string(seconds);
  for (int v = 0; v < nVideo; ++v) cmd += " -f lavfi -i testsrc=d=" + d + ":size=720x480:rate=30000/1001";
  for (int a = 0; a < nAudio; ++a)
    cmd += " -f lavfi -i sine=f=" + std::to_string(440 + 220 * a) + ":d=" + d + ":sample_rate=48000";
  int pid = 0x31;
  for (int i = 0; i < nVideo + nAudio; ++i) {
    cmd += " -map " + std::to_string(i) + ":0";
    if (i == nVideo) pid = 0x34;
    cmd += " -streamid " + std::to_string(i) + ":" + std::to_string(pid++);
  }
  cmd += " -c:v mpeg2video -b:v 4M -bf 2 -g 15 -flags +ilme+ildct -top 1 -c:a ac3 -b:a 192k "
         "-mpegts_service_id 7 -mpegts_pmt_start_pid 0x40 '" + out + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string Probe(const std::string& file, const std::string& what) {
  return ShellOutput("ffprobe -v error " + what + " -of csv=p=0 '" + file + "' 2>&1");
}

// The streams as "id codec" lines, each once (ffprobe lists them again under their program).
std::string StreamIds(const std::string& file) {
  std::string out;
  std::stringstream ss(ShellOutput("ffprobe -v error -show_entries stream=id,codec_name -of compact=p=0:nk=1 '" + file +
                             "' 2>&1"));
  std::vector<std::string> seen;
  for (std::string line; std::getline(ss, line);) {
    while (!line.empty() && (line.back() == '|' || line.back() == ',')) line.pop_back();
    if (line.empty() || std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
    seen.push_back(line);
    out += line + "\n";
  }
  return out;
}

std::string AudioHash(const std::string& file, int n) {
  return ShellOutput("ffmpeg -v error -i '" + file + "' -map 0:a:" + std::to_string(n) + " -c copy -f md5 - 2>&1");
}

struct TsExport {
  capdata::RunContext run;
  CMediaCaptionLayer media;
  ExportOptions options;
  TsExport(const std::string& in) {
    run.ctx.pMedia = &media;
    options.ExportInputFile = in;
    options.UseManzanita = 1;
  }
  int Save(const CQuilloDoc& doc, int id, const std::string& out) {
    std::string bytes;
    const int r = capdata::Export(doc, id, bytes, options, run);
    if (r == 0) std::ofstream(out, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    else EXPECT_TRUE(bytes.empty());
    return r;
  }
};

CQuilloDoc CaptionDoc() {
  return capdata::DocFromSrt("1\r\n00:00:00,300 --> 00:00:01,800\r\nHELLO TRANSPORT\r\n\r\n"
                             "2\r\n00:00:02,000 --> 00:00:02,800\r\nSECOND LINE\r\n\r\n");
}

TEST(TransportConfig, NumbersAsSettingsAndConfigurationsWriteThem) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {{"0x31", true, 0x31}, {" 52 ", true, 52},  {"0X1FFF", true, 0x1FFF}, {"", false, 0},
                        {"0x", false, 0},      {"31a", false, 0},  {"0x7FFFFFFF", true, 0x7FFFFFFF},
                        {"0x80000000", false, 0}, {"-1", false, 0}, {"12345678901", false, 0}};
  for (const Case& c : cases) {
    int v = -5;
    EXPECT_EQ(CTransportStreamConfig::ParseNumber(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(TransportConfig, WrittenFromTheDescriptionAndReadBackAsPlan) {
  TransportStreamInfo info;
  info.nTransportRate = 19392658;
  info.nProgramNumber = 1;
  info.nPmtPid = 256;
  info.nPcrPid = 0x31;
  info.strProgramDescriptors = "05 04 47 41 39 34,";
  info.nStreams = 4;
  info.streams[0] = {0x31, 2, 1, "", 0};
  info.streams[1] = {0x34, 0x81, 2, "0a 04 65 6e 67 00,", 1};
  info.streams[2] = {0x35, 0x81, 2, "", 2};
  info.streams[3] = {0x36, 0x86, -1, "", 3};
  CTransportStreamConfig cfg;
  const std::string text = cfg.BuildConfig(info, "out.ts", "VideoCC.m2v", "Audio.ac3", "Audio2.ac3", false);
  EXPECT_EQ(text,
            "Transport*\nFile = out.ts\nRate = 19392658\n\n"
            "Program1*\nProgramNumber = 0x1\nPMTPID = 0x100\nDescriptor1 = 05 04 47 41 39 34\nPCRPID = 0x31\n\n"
            "Video1$\nFile = VideoCC.m2v\nStreamType = 0x2\nPID = 0x31\n\n"
            "Audio1$\nFile = Audio.ac3\nStreamType = 0x81\nDescriptor1 = 0a 04 65 6e 67 00\nPID = 0x34\n\n"
            "Audio2$\nFile = Audio2.ac3\nStreamType = 0x81\nPID = 0x35\n\n");
  TransportRemuxPlan plan;
  ASSERT_EQ(CTransportStreamConfig::ParsePlan(text, plan), TsConfig_Ok);
  EXPECT_EQ(plan.nRate, 19392658);
  EXPECT_EQ(plan.nProgramNumber, 1);
  EXPECT_EQ(plan.nPmtPid, 256);
  EXPECT_EQ(plan.nPcrPid, 0x31);
  EXPECT_EQ(plan.nOutputVideoPid, 0x31);
  ASSERT_EQ(plan.audios.size(), 2u);
  EXPECT_EQ(plan.audios[0].nOutputPid, 0x34);
  EXPECT_EQ(plan.audios[1].nOutputPid, 0x35);
  EXPECT_EQ(plan.unplaced.size(), 2u);  // the two descriptors
  std::string bad;
  EXPECT_EQ(CTransportStreamConfig::ParsePlan("Video1$\nPID = video\n", plan, &bad), TsConfig_NotNumber);
  EXPECT_EQ(bad, "PID = video");
}

TEST(TransportConfig, TemplateSectionsAndTheirFileLines) {
  CTransportStreamConfig cfg;
  EXPECT_EQ(cfg.ReadTemplate("/nonexistent/template.cfg"), TsConfig_NotOpened);
  EXPECT_EQ(cfg.SetTemplateLines({}), TsConfig_Empty);
  EXPECT_EQ(cfg.SetTemplateLines({"Transport*", "File = a", "Video1$", "PID = 0x31", "Audio1$", "File = c"}),
            TsConfig_NoFileLine);
  // Audio2 without a File line is accepted; only the three required lines are replaced.
  ASSERT_EQ(cfg.SetTemplateLines({"Transport*", "File = a", "Rate = 2000000", "", "Video1$", "File = b",
                                  "PID = 0x41", "Audio1$", "File = c", "PID = 0x44", "Audio2$", "PID = 0x45"}),
            TsConfig_Ok);
  EXPECT_EQ(cfg.BuildConfig({}, "O", "V", "A", "A2", true),
            "Transport*\nFile = O\nRate = 2000000\n\nVideo1$\nFile = V\nPID = 0x41\nAudio1$\nFile = A\nPID = 0x44\n"
            "Audio2$\nPID = 0x45\n");
}

TEST(TransportRoute, DescriptionOfAStreamWithTwoAudios) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  ASSERT_TRUE(MakeTs(dir / "in.ts"));
  TransportStreamInfo info;
  ASSERT_EQ(ProbeTransportStream(dir / "in.ts", info), Ts_Ok);
  EXPECT_EQ(info.nProgramNumber, 7);
  EXPECT_EQ(info.nPmtPid, 0x40);
  EXPECT_EQ(info.nPcrPid, 0x31);
  ASSERT_EQ(info.nStreams, 3);
  EXPECT_EQ(info.streams[0].nPid, 0x31);
  EXPECT_EQ(info.streams[0].nKind, 1);
  EXPECT_EQ(info.streams[0].nStreamType, 2);
  EXPECT_EQ(info.streams[1].nPid, 0x34);
  EXPECT_EQ(info.streams[1].nKind, 2);
  EXPECT_EQ(info.streams[2].nPid, 0x35);
  EXPECT_EQ(info.nDurationSeconds, 3);
  EXPECT_GT(info.nTransportRate, 0);
  // The stream identification of the CC4 trigger import: the duration and the description.
  CMediaCaptionLayer media;
  capdata::RunContext run;
  EXPECT_TRUE(media.FindMpegId(run.reporter));
  MpegStreamStart start;
  ASSERT_EQ(media.RunMpegId(dir / "in.ts", dir.Path().string(), start), 0);
  EXPECT_EQ(start.nHours, 0);
  EXPECT_EQ(start.nMinutes, 0);
  EXPECT_EQ(start.nSeconds, 3);
  EXPECT_NE(start.strDescription.find(u"PMTPID = 0x40"), std::u16string::npos);
  EXPECT_NE(media.RunMpegId(dir / "missing.ts", dir.Path().string(), start), 0);
  // Not a transport stream; a stream cut inside its first packet.
  std::ofstream(dir / "junk.ts") << std::string(4000, 'x');
  EXPECT_EQ(ProbeTransportStream(dir / "junk.ts", info), Ts_OpenFailed);
  EXPECT_EQ(ProbeTransportStream(dir / "missing.ts", info), Ts_OpenFailed);
}

TEST(TransportRoute, CaptionsInAStreamKeepingItsPidsProgramAndAudio) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.ts", out = dir / "out.ts";
  ASSERT_TRUE(MakeTs(in));
  const CQuilloDoc doc = CaptionDoc();
  TsExport run(in);
  ASSERT_EQ(run.Save(doc, 51, out), 0);
  EXPECT_EQ(Probe(out, "-show_entries program=program_id,pmt_pid,pcr_pid"),
            Probe(in, "-show_entries program=program_id,pmt_pid,pcr_pid"));
  EXPECT_EQ(StreamIds(out), "mpeg2video|0x31\nac3|0x34\nac3|0x35\n");
  EXPECT_EQ(AudioHash(out, 0), AudioHash(in, 0));
  EXPECT_EQ(AudioHash(out, 1), AudioHash(in, 1));
  // Same pictures with the same timestamps, decoding without a complaint.
  EXPECT_EQ(Probe(out, "-select_streams v -show_entries packet=pts,dts,flags"),
            Probe(in, "-select_streams v -show_entries packet=pts,dts,flags"));
  EXPECT_EQ(ShellOutput("ffmpeg -v error -i '" + out + "' -f null - 2>&1"), "");
  // ffmpeg's caption reader finds the captions (CC1, first field).
  const std::string srt =
      ShellOutput("ffmpeg -v error -data_field first -f lavfi -i 'movie=" + out + "[out0+subcc]' -map 0:s -f srt - 2>&1");
  EXPECT_NE(srt.find("HELLO TRANSPORT"), std::string::npos) << srt;
  EXPECT_NE(srt.find("SECOND LINE"), std::string::npos) << srt;
  EXPECT_NE(Probe(out, "-select_streams v -show_frames -show_entries frame=side_data_list"
                       " -read_intervals %+#3").find("ATSC A53"), std::string::npos);
}

TEST(TransportRoute, TemplateAndSettingsDriveTheOutput) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.ts";
  ASSERT_TRUE(MakeTs(in, 1, 1, 3));  // long enough for the captions
  const CQuilloDoc doc = CaptionDoc();
  {
    TsExport run(in);
    std::ofstream(dir / "t.cfg") << "Transport*\nFile = x\n\nProgram1*\nProgramNumber = 0x9\nPMTPID = 0x60\n"
                                    "Descriptor1 = 05 04 47 41 39 34\n\nVideo1$\nFile = y\nPID = 0x101\n\n"
                                    "Audio1$\nFile = z\nPID = 0x102\n";
    run.options.UseManzanitaTemplate = 1;
    run.options.ManzanitaTemplateConfigFile = dir / "t.cfg";
    ASSERT_EQ(run.Save(doc, 51, dir / "t.ts"), 0);
    EXPECT_EQ(Probe(dir / "t.ts", "-show_entries program=program_id,pmt_pid").substr(0, 6), "9,96,\n");
    EXPECT_EQ(StreamIds(dir / "t.ts"), "mpeg2video|0x101\nac3|0x102\n");
    std::ofstream(dir / "bad.cfg") << "Transport*\nFile = x\nVideo1$\nFile = y\n";
    run.options.ManzanitaTemplateConfigFile = dir / "bad.cfg";
    EXPECT_EQ(run.Save(doc, 51, dir / "u.ts"), kErrTsTemplateParse);
    std::ofstream(dir / "empty.cfg");
    run.options.ManzanitaTemplateConfigFile = dir / "empty.cfg";
    EXPECT_EQ(run.Save(doc, 51, dir / "u.ts"), kErrTsTemplateEmpty);
    run.options.ManzanitaTemplateConfigFile = dir / "none.cfg";
    EXPECT_EQ(run.Save(doc, 51, dir / "u.ts"), kErrTsTemplateOpen);
  }
  {
    // PreserveTempFiles: the run's folder stays with the demultiplexed and captioned video and the
    // configuration; without it nothing is left.
    const fs::path temp = dir.Path() / "temp";
    fs::create_directories(temp);
    TsExport keep(in);
    keep.run.ctx.strTempFolder = temp.string();
    ASSERT_EQ(keep.Save(doc, 51, dir / "k.ts"), 0);
    EXPECT_TRUE(fs::is_empty(temp));
    keep.options.ManzanitaPreserveTempFiles = 1;
    ASSERT_EQ(keep.Save(doc, 51, dir / "k.ts"), 0);
    ASSERT_FALSE(fs::is_empty(temp));
    const fs::path kept = fs::directory_iterator(temp)->path();
    for (const char* f : {"Video.m2v", "VideoCC.m2v", "RemuxConfig.cfg"}) EXPECT_TRUE(fs::exists(kept / f)) << f;
  }
  {
    // Without the description: the ids from the settings.
    TsExport run(in);
    run.options.UseManzanitaMpegId = 0;
    run.options.ManzanitaVideoID = "0x31";
    run.options.ManzanitaAudioID = "0x34";
    ASSERT_EQ(run.Save(doc, 51, dir / "s.ts"), 0);
    EXPECT_EQ(StreamIds(dir / "s.ts"), "mpeg2video|0x31\nac3|0x34\n");
    run.options.ManzanitaAudioID = "audio";
    EXPECT_EQ(run.Save(doc, 51, dir / "s2.ts"), kErrTsNotNumber);
    run.options.ManzanitaAudioID = "0x34";
    run.options.ManzanitaVideoID = "0x99";  // no such stream
    EXPECT_EQ(run.Save(doc, 51, dir / "s3.ts"), kErrTsDemux);
  }
}

TEST(TransportRoute, StreamCountsAndBadInput) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const CQuilloDoc doc = CaptionDoc();
  ASSERT_TRUE(MakeTs(dir / "two.ts", 2, 1, 1));
  EXPECT_EQ(TsExport(dir / "two.ts").Save(doc, 51, dir / "o.ts"), kErrTsTwoVideos);
  ASSERT_TRUE(MakeTs(dir / "three.ts", 1, 3, 1));
  EXPECT_EQ(TsExport(dir / "three.ts").Save(doc, 51, dir / "o.ts"), kErrTsThreeAudios);
  std::ofstream(dir / "junk.ts") << std::string(100000, '\x47');
  EXPECT_EQ(TsExport(dir / "junk.ts").Save(doc, 51, dir / "o.ts"), kErrTsDemux);
  // Cut in the middle of a packet: what is there is captioned when the captions fit in it; a caption that
  // starts after its last picture is left out and counted, the output written; with none before the end the
  // export is refused with the reason and no output.
  ASSERT_TRUE(MakeTs(dir / "in.ts", 1, 1, 1));
  fs::resize_file(dir / "in.ts", fs::file_size(dir / "in.ts") / 2 + 77);
  const CQuilloDoc early = capdata::DocFromSrt("1\r\n00:00:00,100 --> 00:00:00,300\r\nEARLY\r\n\r\n");
  EXPECT_EQ(TsExport(dir / "in.ts").Save(early, 51, dir / "cut.ts"), 0);
  {
    TsExport cut(dir / "in.ts");
    EXPECT_EQ(cut.Save(doc, 51, dir / "late.ts"), 0);
    EXPECT_NE(cut.run.reporter.m_strLastMessage.find("1 caption lies outside the frames of the movie"), std::string::npos)
        << cut.run.reporter.m_strLastMessage;
    EXPECT_TRUE(fs::exists(dir / "late.ts"));
  }
  {
    TsExport cut(dir / "in.ts");
    const CQuilloDoc late = capdata::DocFromSrt("1\r\n00:00:02,000 --> 00:00:02,800\r\nLATE\r\n\r\n");
    EXPECT_EQ(cut.Save(late, 51, dir / "later.ts"), kErrMpegPastEnd);
    EXPECT_NE(cut.run.reporter.m_strLastMessage.find("None of the captions starts inside the movie: its frames run from"),
              std::string::npos)
        << cut.run.reporter.m_strLastMessage;
    EXPECT_FALSE(fs::exists(dir / "later.ts"));
  }
  // On import a transport stream is refused with its reason.
  {
    TsExport plain(dir / "in.ts");
    plain.options.UseManzanita = 0;
    ImportOptions io;
    io.ImportFileType = 51;
    io.ImportFile = dir / "in.ts";
    CQuilloDoc back;
    EXPECT_EQ(capdata::Import(back, 51, std::string(), io, plain.run), kErrMpegTransport);
  }
  // H.264 video is not MPEG-2 video: refused with the reason, asked for the route or not.
  const std::string h264 = std::string(QUILLO_CORPUS_DIR) + "/caption-inspector/BigBuckBunny_256x144-24fps.ts";
  if (fs::exists(h264)) {
    for (int use : {1, 0}) {
      TsExport run(h264);
      run.options.UseManzanita = use;
      EXPECT_EQ(run.Save(doc, 51, dir / "h.ts"), kErrMpegNotMpeg);
      EXPECT_NE(run.run.reporter.m_strLastMessage.find("Error scanning MPEG video file."), std::string::npos)
          << run.run.reporter.m_strLastMessage;
    }
  }
  // A stream of no video says why.
  TsExport junk(dir / "junk.ts");
  EXPECT_EQ(junk.Save(doc, 52, dir / "o.ts"), kErrTsDemux);
  EXPECT_NE(junk.run.reporter.m_strLastMessage.find("Reason: "), std::string::npos) << junk.run.reporter.m_strLastMessage;
  EXPECT_FALSE(fs::exists(dir / "o.ts"));
}

// A transport stream takes the transport-stream route by its content, without the route's option: the
// captions on their frames as FFmpeg reads them, the sound and the pictures' times unchanged.
TEST(TransportRoute, ATransportStreamIsKnownByItsContent) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.mpg", out = dir / "out.ts";
  ASSERT_TRUE(MakeTs(dir / "in.ts", 1, 1, 3));
  fs::rename(dir / "in.ts", in);  // named as a program stream: the content decides
  const CQuilloDoc doc = capdata::DocFromSrt("1\r\n00:00:01,000 --> 00:00:01,800\r\nHELLO TRANSPORT\r\n\r\n"
                                             "2\r\n00:00:02,000 --> 00:00:02,800\r\nSECOND LINE\r\n\r\n");
  for (int id : {51, 52}) {
    SCOPED_TRACE(id);
    TsExport run(in);
    run.options.UseManzanita = 0;
    ASSERT_EQ(run.Save(doc, id, out), 0) << run.run.reporter.m_strLastMessage;
    EXPECT_EQ(AudioHash(out, 0), AudioHash(in, 0));
    EXPECT_EQ(Probe(out, "-select_streams v -show_entries packet=pts,dts,flags"),
              Probe(in, "-select_streams v -show_entries packet=pts,dts,flags"));
    const std::string srt = ShellOutput("ffmpeg -v error -data_field first -f lavfi -i 'movie=" + out +
                                        "[out0+subcc]' -map 0:s -f srt - 2>&1");
    for (const auto& [text, at] : {std::pair<std::string, std::string>{"HELLO TRANSPORT", "00:00:01,0"},
                                   {"SECOND LINE", "00:00:02,0"}}) {
      const size_t t = srt.find(text);
      ASSERT_NE(t, std::string::npos) << srt;
      // The cue's start (its line before the text) within one frame of the document's time.
      const size_t line = srt.rfind(" --> ", t);
      ASSERT_NE(line, std::string::npos);
      const std::string start = srt.substr(line - 12, 12);
      const double got = std::stod(start.substr(6, 2)) + std::stod(start.substr(9, 3)) / 1000.0;
      const double want = std::stod(at.substr(6, 2));
      EXPECT_NEAR(got, want, 1001.0 / 30000 + 0.002) << srt;
    }
  }
}

}  // namespace

// The new video read from a function as it is made: in pieces of any size it makes the same stream as from a
// file (its pictures are FFmpeg's, with the input's timing: ffprobe reads the same frames), and a stream cut
// short fails the remux.
TEST(TransportRoute, VideoReadAsItIsMade) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string in = dir / "in.ts", es = dir / "v.m2v";
  ASSERT_TRUE(MakeTs(in, 1, 1, 2));
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + in + "' -map 0:v -c copy -f mpeg2video '" + es + "'").c_str()), 0);
  std::ifstream f(es, std::ios::binary);
  const std::string video((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(video.size(), 100000u);
  TransportRemuxPlan plan;
  plan.nInputVideoPid = 0x31;
  plan.audios.push_back({0x34, -1});
  std::string fromFile;
  const TransportWriteFn toFile = [&fromFile](const uint8_t* p, size_t n) {
    fromFile.append(reinterpret_cast<const char*>(p), n);
    return true;
  };
  ASSERT_EQ(RemuxTransportStream(in, es, plan, toFile, nullptr), Ts_Ok);
  struct Case {
    size_t nPiece;   // bytes handed out per read at most
    size_t nCut;     // bytes before the stream ends or fails
    bool bFails;     // the stream ends in a failure
    int nExpected;
  };
  for (const Case& c : {Case{7, video.size(), false, Ts_Ok}, Case{65536, video.size(), false, Ts_Ok},
                        Case{4096, video.size() / 2, true, -1}}) {
    size_t at = 0;
    const TransportReadFn read = [&](uint8_t* p, size_t n) {
      if (at >= c.nCut) return c.bFails ? -1 : 0;
      const size_t take = std::min({n, c.nPiece, c.nCut - at});
      std::memcpy(p, video.data() + at, take);
      at += take;
      return static_cast<int>(take);
    };
    std::string out;
    const TransportWriteFn write = [&out](const uint8_t* p, size_t n) {
      out.append(reinterpret_cast<const char*>(p), n);
      return true;
    };
    const int result = RemuxTransportStream(in, read, plan, write, nullptr);
    if (c.nExpected == Ts_Ok) {
      EXPECT_EQ(result, Ts_Ok) << c.nPiece;
      EXPECT_TRUE(out == fromFile) << c.nPiece;
    } else {
      EXPECT_NE(result, Ts_Ok) << c.nPiece;
    }
  }
  std::ofstream(dir / "out.ts", std::ios::binary) << fromFile;
  EXPECT_EQ(Probe(dir / "out.ts", "-select_streams v -count_frames -show_entries stream=nb_read_frames"),
            Probe(in, "-select_streams v -count_frames -show_entries stream=nb_read_frames"));
}

// The encode reads a video still being written as it grows: in pieces of any size it makes the same stream as
// from the whole file, and a writer that stops short ends the read there (the stream made is that of the file
// cut at that point), with no wait.
TEST(TransportRoute, EncodeReadsAVideoAsItIsWritten) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const std::string es = dir / "v.m2v";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=d=3:size=720x480:rate=30000/1001 -c:v mpeg2video "
                         "-b:v 4M -bf 2 -f mpeg2video '" + es + "'").c_str()),
            0);
  const std::string video = ReadWholeFile(es);
  ASSERT_GT(video.size(), 300000u);
  const CQuilloDoc doc = CaptionDoc();
  CSilentReporter reporter;
  CCaptionControl control;
  CCaptionCache cache;
  ASSERT_EQ(control.EncodeProgramToCache(doc, CaptionCacheEncodeRequest{}, cache, reporter), 0);
  CaptionEmbedSettings settings;
  doc.GetCaptionExportSettings(settings, false);
  auto encode = [&](const std::string& in, CGrowingFile* pGrowing, int* pResult) {
    CByteSink out;
    *pResult = CMpegFile::EncodeCC(in, out, cache, doc.GetTimeCodeMode(), MpegTarget_AtscSd, "", settings, reporter,
                                   nullptr, {}, pGrowing);
    return out.Bytes();
  };
  struct Case {
    size_t nPiece;  // bytes written between two tellings
    size_t nCut;    // bytes written before the writer stops
  };
  for (const Case& c : {Case{7, video.size()}, Case{65536, video.size()}, Case{1 << 20, video.size()},
                        Case{100000, video.size() / 2}, Case{4096, 0}}) {
    SCOPED_TRACE(std::to_string(c.nPiece) + " " + std::to_string(c.nCut));
    const std::string whole = dir / "whole.m2v", growing = dir / "growing.m2v";
    WriteWholeFile(whole, video.substr(0, c.nCut));
    int wantResult = -1;
    const std::string want = encode(whole, nullptr, &wantResult);
    CGrowingFile file;
    std::thread writer([&] {
      std::FILE* f = std::fopen(growing.c_str(), "wb");
      for (size_t at = 0; f && at < c.nCut; at += c.nPiece) {
        std::fwrite(video.data() + at, 1, std::min(c.nPiece, c.nCut - at), f);
        std::fflush(f);
        file.Grew(static_cast<int64_t>(std::min(at + c.nPiece, c.nCut)));
        if (c.nPiece < 100) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (f) std::fclose(f);
      file.End();
    });
    int result = -1;
    const std::string got = encode(growing, &file, &result);
    writer.join();
    EXPECT_EQ(result, wantResult);
    EXPECT_TRUE(got == want) << got.size() << " " << want.size();
  }
}

// One side failing stops the others and the export fails with its reason, no output and no work file: the demux
// failing halfway (its work file may not grow past a few megabytes) and the encode refusing the video (HD video
// for the SD target) while the demux is still writing it.
TEST(TransportRoute, AFailureOnOneSideStopsTheOthers) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const CQuilloDoc doc = CaptionDoc();
  const std::string sd = dir / "sd.ts", hd = dir / "hd.ts";
  // About 8 and 18 MB.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=d=10:size=720x480:rate=30000/1001 -c:v mpeg2video "
                         "-q:v 2 -f mpegts '" + sd + "'").c_str()),
            0);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=d=10:size=1280x720:rate=30000/1001 -c:v mpeg2video "
                         "-q:v 2 -f mpegts '" + hd + "'").c_str()),
            0);
  struct Case {
    const char* name;
    std::string in;
    rlim_t nFileLimit;  // the largest file the run may write; RLIM_INFINITY: no limit
    int nExpected;
    const char* why;  // in the message shown
  };
  const Case cases[] = {
      {"demux fails halfway", sd, rlim_t(3) << 20, kErrTsDemux, "File too large"},
      {"encode refuses the video", hd, RLIM_INFINITY, kErrMpegHdExport, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string temp = dir / "tmp";
    fs::create_directories(temp);
    TsExport run(c.in);
    run.run.ctx.strTempFolder = temp;
    std::string bytes;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = std::min(old.rlim_max, c.nFileLimit);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int r = capdata::Export(doc, 51, bytes, run.options, run.run);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r, c.nExpected) << run.run.reporter.m_strLastMessage;
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(run.run.reporter.m_strLastMessage.find(c.why), std::string::npos) << run.run.reporter.m_strLastMessage;
    EXPECT_TRUE(fs::is_empty(temp));
  }
}

// The route in batch mode (the encode reading the video while it is demultiplexed) makes the same stream as
// where it may ask the operator (the encode after the whole demux): for a plain video, and for one holding a
// system start code (a padding packet's) before a GOP header, which a look at the file alone would take for a
// program stream (its captions were then left out). ffprobe reads as many pictures as in the input, and FFmpeg
// reads the captions back.
TEST(TransportRoute, BatchAndInteractiveRunsMakeTheSameStream) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  ASSERT_TRUE(MakeTs(dir / "in.ts", 1, 1, 4));
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + (dir / "in.ts") + "' -map 0:v -c copy -f mpeg2video '" +
                         (dir / "v.m2v") + "'").c_str()),
            0);
  std::string video = ReadWholeFile(dir / "v.m2v");
  size_t gop = 0;
  for (int i = 0; i < 3; ++i) gop = video.find(std::string("\x00\x00\x01\xB8", 4), gop + 1);
  ASSERT_NE(gop, std::string::npos);
  video.insert(gop, std::string("\x00\x00\x01\xBE\x00\x04\xFF\xFF\xFF\xFF", 10));
  WriteWholeFile(dir / "s.m2v", video);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -fflags +genpts -r 30000/1001 -f mpegvideo -i '" + (dir / "s.m2v") +
                         "' -i '" + (dir / "in.ts") + "' -map 0:v -map 1:a -c copy -f mpegts '" + (dir / "s.ts") + "'")
                            .c_str()),
            0);
  class CInteractive : public CSilentReporter {
  public:
    bool IsBatchMode() const override { return false; }
  };
  const CQuilloDoc doc = CaptionDoc();
  for (const std::string& in : {dir / "in.ts", dir / "s.ts"}) {
    SCOPED_TRACE(in);
    std::string batch;
    TsExport run(in);
    ASSERT_EQ(capdata::Export(doc, 51, batch, run.options, run.run), 0) << run.run.reporter.m_strLastMessage;
    CInteractive asking;
    CCaptionControl facade;
    facade.SetReporter(&asking);
    FormatContext ctx{asking};
    facade.FillFormatContext(ctx);
    CMediaCaptionLayer media;
    ctx.pMedia = &media;
    CByteSink sink;
    ASSERT_EQ(ExportDocument(doc, &GetDocFormatTable(), 51, run.options, sink, ctx), 0) << asking.m_strLastMessage;
    EXPECT_TRUE(batch == sink.Bytes()) << batch.size() << " " << sink.Bytes().size();
    WriteWholeFile(dir / "out.ts", batch);
    EXPECT_EQ(Probe(dir / "out.ts", "-select_streams v -count_frames -show_entries stream=nb_read_frames"),
              Probe(in, "-select_streams v -count_frames -show_entries stream=nb_read_frames"));
    // The captions are in, also where the video holds a stray system start code (it stays an elementary stream).
    const std::string srt = ShellOutput("ffmpeg -v error -data_field first -f lavfi -i 'movie=" + (dir / "out.ts") +
                                        "[out0+subcc]' -map 0:s -f srt - 2>&1");
    EXPECT_NE(srt.find("HELLO TRANSPORT"), std::string::npos) << srt;
  }
}
