// Captions and time codes in DV files made by ffmpeg (raw DV and AVI, 525/60 and 625/50): the scan against
// ffprobe's time code, an export that changes nothing but the caption packs, its import giving the rows back,
// cut files, files without DV, the probe's pack listing, and the pack codecs on hand-made frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/common/IMediaCaptionLayer.h"
#include "media/CMediaCaptionLayer.h"
#include "media/dv/DvDif.h"
#include "media/dv/DvDocEntries.h"
#include "tests/formats/broadcast/CaptionDataTestUtil.h"
#include "tests/video/MediaFixtures.h"
#include "tests/TestFiles.h"
#include "tests/app/BatchTestUtil.h"

namespace {

namespace fs = std::filesystem;

bool HaveFfmpeg() { return !mediatest::Ffmpeg().empty(); }

// Two seconds of DV with a recorded time code.
std::string NtscDv() {
  return mediatest::Make("dv-ntsc-tc.dv", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=2",
                                           "-c:v", "dvvideo", "-pix_fmt", "yuv411p", "-timecode", "01:00:00;00", "-f",
                                           "dv"});
}
std::string PalDv() {
  return mediatest::Make("dv-pal-tc.dv", {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=2", "-c:v",
                                          "dvvideo", "-pix_fmt", "yuv420p", "-timecode", "10:11:12:13", "-f", "dv"});
}
// DV with its sound in an AVI file (type 2: the DV muxer's frames copied, so they keep their subcode).
std::string NtscAvi() {
  const std::string dv = mediatest::Make(
      "dv-ntsc-sound-tc.dv", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=3", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "dvvideo", "-pix_fmt", "yuv411p",
                           "-c:a", "pcm_s16le", "-ac", "2", "-timecode", "00:59:58;00", "-f", "dv"});
  if (dv.empty()) return {};
  return mediatest::Make("dv-ntsc-sound-tc.avi", {"-i", dv, "-c", "copy", "-f", "avi"});
}

std::string FfprobeTimecode(const std::string& file) {
  std::string t = ShellOutput("ffprobe -v error -show_entries format_tags=timecode:stream_tags=timecode -of "
                        "default=nw=1:nk=1 '" + file + "' 2>/dev/null");
  return t.substr(0, t.find('\n'));
}

// Where raw DV frames start: every frame of a raw file; in another container, found by the walker.
std::vector<uint64_t> FrameStarts(const std::string& file, size_t* pFrameSize) {
  dv::CDvFileInput in;
  EXPECT_TRUE(in.Open(file));
  dv::CDvFrameWalker w(in, nullptr);
  EXPECT_TRUE(w.Allocate());
  std::vector<uint64_t> starts;
  for (dv::DvStep s; (s = w.Next()) != dv::DvStep::End;) {
    if (s != dv::DvStep::Frame) continue;
    starts.push_back(w.Position());
    *pFrameSize = w.FrameSize();
    w.ConsumeFrame();
  }
  return starts;
}

int ExportDv(const CQuilloDoc& doc, const std::string& in, std::string& out, int id = 42) {
  capdata::RunContext run;
  CMediaCaptionLayer media;
  run.ctx.pMedia = &media;
  ExportOptions options;
  options.ExportInputFile = in;
  return capdata::Export(doc, id, out, options, run);
}

int ImportDv(const std::string& file, CQuilloDoc& doc, int id = 42) {
  capdata::RunContext run;
  CMediaCaptionLayer media;
  run.ctx.pMedia = &media;
  ImportOptions io;
  io.ImportFileType = id;
  io.ImportFile = file;
  return capdata::Import(doc, id, std::string(), io, run);
}

const char kTwoCaptions[] =
    "1\r\n00:00:00,200 --> 00:00:00,900\r\nDV ONE\r\n\r\n2\r\n00:00:01,200 --> 00:00:01,700\r\nDV TWO\r\n\r\n";

}  // namespace

TEST(DvScan, FirstTimecodeAndModeAsFfprobeReports) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  struct Case {
    std::string file;
    std::string text;
    int mode;
  };
  const Case cases[] = {{NtscDv(), "01:00:00:00", TC_MODE_NTSC_DF},
                        {PalDv(), "10:11:12:13", TC_MODE_PAL},
                        {NtscAvi(), "00:59:58:00", TC_MODE_NTSC_DF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_FALSE(c.file.empty());
    CSilentReporter reporter;
    CTimecode first;
    bool found = false;
    ASSERT_EQ(ScanDvTimeCode(c.file, 0, &first, true, &found, nullptr, reporter), DvScan_Ok);
    ASSERT_TRUE(found);
    EXPECT_EQ(first.GetText(), c.text);
    EXPECT_EQ(first.GetMode(), c.mode);
    // ffprobe writes drop frame with ";" before the frames.
    std::string mine = first.GetText();
    if (c.mode == TC_MODE_NTSC_DF) mine[8] = ';';
    EXPECT_EQ(FfprobeTimecode(c.file), mine);
  }
}

TEST(DvScan, PerFrameTableCountsEveryFrame) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string file = NtscDv();
  CSilentReporter reporter;
  CTimecode first;
  bool found = false;
  std::vector<uint32_t> table;
  ASSERT_EQ(ScanDvTimeCode(file, 0, &first, false, &found, &table, reporter), DvScan_Ok);
  ASSERT_EQ(table.size(), 60u);
  EXPECT_EQ(table[0], 1u);                      // 01:00:00:00
  EXPECT_EQ(table[1], 1u | 1u << 24);           // 01:00:00:01
  EXPECT_EQ(table[59], 1u | 1u << 16 | 29u << 24);  // 01:00:01:29
}

TEST(DvScan, NoDvAndCutFilesGiveTwo) {
  CScratchDir dir;
  CSilentReporter reporter;
  CTimecode first;
  bool found = true;
  // 21 windows of bytes that hold no frame: the scan gives up.
  std::string junk(30u << 20, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 2654435761u) >> 13);
  WriteWholeFile(dir / "junk.bin", junk);
  EXPECT_EQ(ScanDvTimeCode(dir / "junk.bin", 0, &first, true, &found, nullptr, reporter), DvScan_NoTimecode);
  EXPECT_FALSE(found);
  WriteWholeFile(dir / "empty.bin", "");
  EXPECT_EQ(ScanDvTimeCode(dir / "empty.bin", 0, &first, true, &found, nullptr, reporter), DvScan_NoTimecode);
  EXPECT_EQ(ScanDvTimeCode(dir / "missing.dv", 0, &first, true, &found, nullptr, reporter), DvScan_OpenFailed);
  if (!HaveFfmpeg()) return;
  // A cut last frame: the table keeps what was built.
  std::string dvBytes = ReadWholeFile(NtscDv());
  dvBytes.resize(dvBytes.size() - 70000);
  WriteWholeFile(dir / "cut.dv", dvBytes);
  std::vector<uint32_t> table;
  EXPECT_EQ(ScanDvTimeCode(dir / "cut.dv", 0, &first, false, &found, &table, reporter), DvScan_NoTimecode);
  EXPECT_TRUE(found);
  EXPECT_EQ(table.size(), 59u);
}

TEST(DvExport, ChangesOnlyTheCaptionPacksAndImportGivesTheRows) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const CQuilloDoc doc = capdata::DocFromSrt(kTwoCaptions);
  for (const std::string& in : {NtscDv(), NtscAvi(), PalDv()}) {
    SCOPED_TRACE(in);
    std::string out;
    ASSERT_EQ(ExportDv(doc, in, out), 0);
    const std::string src = ReadWholeFile(in);
    ASSERT_EQ(out.size(), src.size());
    size_t frameSize = 0;
    const std::vector<uint64_t> starts = FrameStarts(in, &frameSize);
    ASSERT_FALSE(starts.empty());
    // Each byte the export changed lies in a caption pack: offset 473 of even DIF sequences, 268 of odd ones.
    size_t changed = 0;
    for (size_t i = 0; i < src.size(); ++i) {
      if (src[i] == out[i]) continue;
      ++changed;
      auto f = std::upper_bound(starts.begin(), starts.end(), i);
      ASSERT_NE(f, starts.begin()) << i;
      const uint64_t inFrame = i - *(f - 1);
      ASSERT_LT(inFrame, frameSize) << i;
      const uint64_t seq = inFrame / dv::kSequenceSize, at = inFrame % dv::kSequenceSize;
      const uint64_t pack = seq % 2 == 0 ? 473 : 268;
      ASSERT_TRUE(at >= pack && at < pack + 5) << "byte " << i << " sequence " << seq << " offset " << at;
    }
    EXPECT_GT(changed, starts.size());
    // Every DIF sequence got a caption pack, with odd parity in every byte.
    for (uint64_t s : starts) {
      for (size_t k = 0; k < frameSize / dv::kSequenceSize; ++k) {
        const size_t at = s + k * dv::kSequenceSize + dv::CaptionPackOffset(static_cast<int>(k));
        ASSERT_EQ(static_cast<uint8_t>(out[at]), 0x65);
        for (int b = 1; b <= 4; ++b) EXPECT_EQ(__builtin_popcount(static_cast<uint8_t>(out[at + b])) % 2, 1);
      }
    }
    const std::string file = dir / ("out" + fs::path(in).extension().string());
    WriteWholeFile(file, out);
    CQuilloDoc back;
    ASSERT_EQ(ImportDv(file, back), 0);
    const auto rows = capdata::TextRows(back);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "DV ONE");
    EXPECT_EQ(rows[1].first, "DV TWO");
    // Pop-on captions show at their time, give or take the frames their bytes took.
    const int mode = back.GetTimeCodeMode();
    EXPECT_NEAR(CTimecode(rows[0].second, mode).GetFrames(), CTimecode("00:00:00:06", mode).GetFrames(), 3);
    // The source is still good DV for ffmpeg.
    EXPECT_EQ(ShellOutput("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "");
  }
}

TEST(DvExport, CutFilesFailWithTheirIds) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  const CQuilloDoc doc = capdata::DocFromSrt(kTwoCaptions);
  std::string dvBytes = ReadWholeFile(NtscDv());
  dvBytes.resize(dvBytes.size() - 60000);
  WriteWholeFile(dir / "cut.dv", dvBytes);
  std::string out;
  EXPECT_EQ(ExportDv(doc, dir / "cut.dv", out), kErrDvExportFrame);
  CQuilloDoc back;
  EXPECT_EQ(ImportDv(dir / "cut.dv", back), kErrDvImportFrame);
  // The rows decoded before the cut are kept.
  std::string full;
  ASSERT_EQ(ExportDv(doc, NtscDv(), full), 0);
  full.resize(full.size() - 60000);
  WriteWholeFile(dir / "cutcc.dv", full);
  capdata::RunContext run;
  ImportOptions io;
  io.ImportFile = dir / "cutcc.dv";
  CQuilloDoc kept;
  EXPECT_EQ(LoadDvCaptions(io, kept, run.ctx), kErrDvImportFrame);
  EXPECT_EQ(capdata::TextRows(kept).size(), 2u);
  // Batch exit codes: 204 for the cut input, 203 for a missing one.
  const std::string quillo = std::string(QUILLO_BINARY_DIR) + "/quillo";
  WriteWholeFile(dir / "doc.srt", kTwoCaptions);
  const std::string batch = "'" + quillo + "' -ImportType=65 -ImportFile='" + dir / "doc.srt" +
                            "' -ExportType=42 -ExportOutFile='" + dir / "o.avi" + "' -ExportInFile=";
  EXPECT_EQ(WEXITSTATUS(std::system((batch + "'" + dir / "cut.dv" + "' 2>/dev/null").c_str())), 204);
  EXPECT_FALSE(fs::exists(dir / "o.avi"));
  EXPECT_EQ(WEXITSTATUS(std::system((batch + "'" + dir / "none.dv" + "' 2>/dev/null").c_str())), 203);
  EXPECT_FALSE(fs::exists(dir / "o.avi"));
  EXPECT_EQ(WEXITSTATUS(std::system((batch + "'" + NtscAvi() + "' 2>/dev/null").c_str())), 0);
  EXPECT_EQ(fs::file_size(dir / "o.avi"), fs::file_size(NtscAvi()));
}

TEST(DvExport, NoDvIsRefusedAndNoCaptionsMakesNoFile) {
  CScratchDir dir;
  const std::string junk = "RIFF not a dv file at all" + std::string(300000, 'x');
  WriteWholeFile(dir / "junk.avi", junk);
  std::string out;
  EXPECT_EQ(ExportDv(capdata::DocFromSrt(kTwoCaptions), dir / "junk.avi", out), kErrDvExportNotDv);
  CQuilloDoc empty;
  EXPECT_EQ(ExportDv(empty, dir / "junk.avi", out), kErrFormatNoRows);
  CQuilloDoc back;
  EXPECT_EQ(ImportDv(dir / "junk.avi", back), 0);
  EXPECT_TRUE(capdata::TextRows(back).empty());
  EXPECT_EQ(ImportDv(dir / "missing.avi", back), kErrImportFailed);
}

// Movies FFmpeg makes that hold no DV (an MPEG-4 AVI, an MPEG-2 program stream) and a cut DV file: the batch
// run names the reason on standard error, exits 204 and writes no output.
TEST(DvExport, BatchRefusesMoviesWithoutDvAndCutOnes) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  fs::create_directories(dir / "cfg");
  const std::string mpeg4 = mediatest::Make("mpeg4-sine.avi", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=2",
                                                              "-f", "lavfi", "-i", "sine=duration=2", "-c:v", "mpeg4",
                                                              "-c:a", "pcm_s16le", "-f", "avi"});
  const std::string ps = mediatest::Make("mpeg2-ps-dvtest.mpg", {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=2",
                                                                "-c:v", "mpeg2video", "-f", "vob"});
  ASSERT_FALSE(mpeg4.empty());
  ASSERT_FALSE(ps.empty());
  std::string dvBytes = ReadWholeFile(NtscDv());
  dvBytes.resize(dvBytes.size() - 60000);
  WriteWholeFile(dir / "cut.dv", dvBytes);
  WriteWholeFile(dir / "doc.srt", kTwoCaptions);
  // Captions none of which falls inside the two seconds: the movie is still named for holding no DV.
  WriteWholeFile(dir / "late.srt", "1\r\n00:00:30,000 --> 00:00:31,000\r\nLATE\r\n\r\n");
  struct Case {
    std::string in;
    const char* doc;
    const char* reason;
  };
  const Case cases[] = {{mpeg4, "doc.srt", "holds no DV video frames"},
                        {ps, "doc.srt", "holds no DV video frames"},
                        {mpeg4, "late.srt", "holds no DV video frames"},
                        {ps, "late.srt", "holds no DV video frames"},
                        {dir / "cut.dv", "doc.srt", "Unable to buffer one of the video frames"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " with " + c.doc);
    const std::string out = dir / "o.avi";
    const QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + (dir / c.doc), "-ExportType=42",
                                     "-ExportInFile=" + c.in, "-ExportOutFile=" + out},
                                    dir / "cfg", {});
    EXPECT_EQ(run.nExitCode, 204) << run.strErrors;
    EXPECT_NE(run.strErrors.find(c.reason), std::string::npos) << run.strErrors;
    EXPECT_FALSE(fs::exists(out));
  }
}

// A video shorter than the document: the caption inside is written on its frame, the one after the last frame
// is left out and counted on standard error; the run still succeeds.
TEST(DvExport, CaptionsAfterTheVideoAreLeftOutAndCounted) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  CScratchDir dir;
  fs::create_directories(dir / "cfg");
  WriteWholeFile(dir / "doc.srt", "1\r\n00:00:01,000 --> 00:00:01,500\r\nDV INSIDE\r\n\r\n"
                                  "2\r\n00:00:20,000 --> 00:00:22,000\r\nDV AFTER\r\n\r\n");
  const std::string out = dir / "o.dv";
  const QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + (dir / "doc.srt"), "-ExportType=42",
                                   "-ExportInFile=" + NtscDv(), "-ExportOutFile=" + out},
                                  dir / "cfg", {});
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_NE(run.strErrors.find("1 caption lies outside"), std::string::npos) << run.strErrors;
  EXPECT_EQ(fs::file_size(out), fs::file_size(NtscDv()));
  CQuilloDoc back;
  ASSERT_EQ(ImportDv(out, back), 0);
  const auto rows = capdata::TextRows(back);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, "DV INSIDE");
  const int mode = back.GetTimeCodeMode();
  EXPECT_NEAR(CTimecode(rows[0].second, mode).GetFrames(), CTimecode("00:00:01:00", mode).GetFrames(), 1);
}

// Hand-made frames: the packs the importer counts, the 0x66 pack the writer keeps, time-code validity.
namespace {

std::string BlankFrame(int nSequences) {
  std::string f(static_cast<size_t>(nSequences) * dv::kSequenceSize, '\xFF');
  for (int k = 0; k < nSequences; ++k) {
    for (int b = 0; b < 150; ++b) {
      const int section = b == 0 ? 1 : b < 3 ? 3 : b < 6 ? 5 : (b - 6) % 16 == 0 ? 7 : 9;
      const size_t at = static_cast<size_t>(k) * dv::kSequenceSize + static_cast<size_t>(b) * 80;
      f[at] = static_cast<char>(section << 4 | 0x0F);
      f[at + 1] = static_cast<char>(k << 4 | 0x07);
      f[at + 2] = 0;
    }
  }
  if (nSequences == 12) f[3] = static_cast<char>(0xBF);
  else f[3] = 0x3F;
  return f;
}

void PutPack(std::string& f, size_t at, std::initializer_list<int> bytes) {
  for (int b : bytes) f[at++] = static_cast<char>(b);
}

}  // namespace

TEST(DvPacks, TimecodeValidityAndCaptionCounting) {
  struct TcCase {
    std::vector<int> pack;
    bool valid;
    unsigned h, m, s, f;
  };
  const TcCase tcs[] = {{{0x13, 0x40, 0x80, 0x80, 0xC1}, true, 1, 0, 0, 0},
                        {{0x13, 0x29, 0x59, 0x59, 0x23}, true, 23, 59, 59, 29},
                        {{0x13, 0x30, 0x00, 0x00, 0x00}, false, 0, 0, 0, 0},  // 30 frames
                        {{0x13, 0x00, 0x00, 0x00, 0x24}, false, 0, 0, 0, 0},  // 24 hours
                        {{0x13, 0xFF, 0x00, 0x00, 0x00}, false, 0, 0, 0, 0},
                        {{0x14, 0x00, 0x00, 0x00, 0x00}, false, 0, 0, 0, 0}};
  for (const TcCase& c : tcs) {
    uint8_t p[5];
    for (int i = 0; i < 5; ++i) p[i] = static_cast<uint8_t>(c.pack[static_cast<size_t>(i)]);
    dv::DvTimecode t;
    ASSERT_EQ(dv::DecodeTimecodePack(p, t), c.valid);
    if (c.valid) {
      EXPECT_EQ(std::vector<unsigned>({t.nHours, t.nMinutes, t.nSeconds, t.nFrames}),
                std::vector<unsigned>({c.h, c.m, c.s, c.f}));
    }
  }
  // Field-2 data only gives field 1 as 0, 0; all-blank packs do not count.
  uint8_t f1[2], f2[2];
  const uint8_t field2only[5] = {0x65, 0x80, 0x80, 0x94, 0x2C};
  ASSERT_TRUE(dv::DecodeCaptionPack(field2only, f1, f2));
  EXPECT_EQ(f1[0] | f1[1], 0);
  EXPECT_EQ(f2[0], 0x14);
  EXPECT_EQ(f2[1], 0x2C);
  const uint8_t blank[5] = {0x65, 0x00, 0xFF, 0x00, 0xFF};
  EXPECT_FALSE(dv::DecodeCaptionPack(blank, f1, f2));

  // A frame whose first time-code sync block is invalid takes the next; a frame's caption pack anywhere in
  // the VAUX blocks counts.
  std::string frame = BlankFrame(10);
  PutPack(frame, 86, {0x13, 0xFF, 0, 0, 0});
  PutPack(frame, 94, {0x13, 0x05, 0x04, 0x03, 0x02});
  PutPack(frame, dv::kSequenceSize * 3 + dv::VauxPackOffset(20), {0x65, 0xC1, 0xC2, 0x80, 0x80});
  dv::CDvMemoryInput in(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
  dv::CDvFrameWalker w(in, nullptr);
  ASSERT_TRUE(w.Allocate());
  ASSERT_EQ(w.Next(), dv::DvStep::Frame);
  dv::DvTimecode t;
  ASSERT_TRUE(dv::FrameTimecode(w, t));
  EXPECT_EQ(t.nFrames, 5u);
  EXPECT_EQ(t.nHours, 2u);
  ASSERT_TRUE(dv::FrameCaptionPairs(w, f1, f2));
  EXPECT_EQ(f1[0], 0x41);
  EXPECT_EQ(f1[1], 0x42);
  w.ConsumeFrame();
  EXPECT_EQ(w.Next(), dv::DvStep::End);
}

TEST(DvPacks, ExportKeepsA66PackButInTheLastTwoSequences) {
  CScratchDir dir;
  for (int seqs : {10, 12}) {
    SCOPED_TRACE(seqs);
    std::string frame = BlankFrame(seqs);
    PutPack(frame, dv::kCaptionPackEven, {0x66, 0x01, 0x02, 0x03, 0x04});
    const std::string junk(1000, 'j');
    const std::string src = junk + frame + frame + junk;
    WriteWholeFile(dir / "in.dv", src);
    std::string out;
    // A caption on the first of the two frames: a document none of whose captions falls in the file is refused.
    ASSERT_EQ(ExportDv(capdata::DocFromSrt("1\r\n00:00:00,000 --> 00:00:00,050\r\nDV\r\n\r\n"), dir / "in.dv", out), 0);
    ASSERT_EQ(out.size(), src.size());
    EXPECT_EQ(out.substr(0, 1000), junk);
    for (int f = 0; f < 2; ++f) {
      for (int k = 0; k < seqs; ++k) {
        const size_t at = 1000 + static_cast<size_t>(f) * frame.size() + static_cast<size_t>(k) * dv::kSequenceSize +
                          dv::CaptionPackOffset(k);
        EXPECT_EQ(static_cast<uint8_t>(out[at]), k < seqs - 2 ? 0x66 : 0x65) << f << " " << k;
      }
    }
  }
}

TEST(DvPacks, ProbeListsEachFramesPacks) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not available";
  const std::string probe = std::string(QUILLO_BINARY_DIR) + "/quillo-probe";
  const std::string text = ShellOutput("'" + probe + "' dv-packs '" + PalDv() + "'");
  EXPECT_EQ(text.find("frame 0 at 0 seqs 12 tc 10:11:12:13 subcode 13-"), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("\nframe 49 at 7056000 seqs 12 tc 10:11:14:12 "), std::string::npos);
  EXPECT_NE(text.find("end frames 50 cut 0"), std::string::npos);
}
