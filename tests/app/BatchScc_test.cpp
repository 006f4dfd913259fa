// Batch conversions of SCC files end to end through the quillo executable: exit codes, the round trips of
// the public corpus, no settings written, no partial output, no input read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/ICaptionRowSink.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "formats/broadcast/CSccFile.h"
#include "platform/ByteIO.h"
#include "platform/TextEncoding.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/formats/timedtext/TestTools.h"

namespace {

std::vector<std::string> SccArgs(const std::string& in, const std::string& out) {
  return {"-ImportType=04", "-ImportFile=" + in, "-ExportType=04", "-ExportOutFile=" + out};
}

// The captions of an SCC file as the reader decodes them: one line per row. Line time codes count in the
// mode of a new document (drop frame), as in the batch runs.
std::vector<std::string> Captions(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  CCaptionRowCollector rows;
  CByteSource src(bytes);
  CSccFile::ReadSettings settings;
  settings.nTimeCodeMode = CQuilloDoc().GetTimeCodeMode();
  CSccFile::DecodeToSink(src, settings, 4, rows);
  std::vector<std::string> out;
  for (const CaptionRowOut& r : rows.m_rows) {
    const std::string text = Utf16ToUtf8(r.m_strText);
    char head[96];
    std::snprintf(head, sizeof(head), "%u mode %d v %.4f h %.4f j %d: ", r.m_nStartFrame, r.m_nDisplayMode,
                  r.m_fVertPos, r.m_fHorzPos, r.m_nJustify);
    out.push_back(head + text);
  }
  return out;
}

// The names in a folder, sorted, without the run's own state folder (the application log): a failed run
// must leave no output and no temporary file beside it.
std::vector<std::string> FolderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != "state") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::filesystem::path> CorpusSccFiles() {
  std::vector<std::filesystem::path> files;
  std::filesystem::path corpus = QUILLO_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(corpus))
    if (e.path().extension() == ".scc") files.push_back(e.path());
  return files;
}

class BatchScc : public ::testing::Test {
protected:
  std::string Config() const { return m_dir / "config"; }
  CScratchDir m_dir;
};

TEST_F(BatchScc, SampleConvertsAndSecondPassIsByteIdentical) {
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  QuilloRun first = RunQuillo(SccArgs(sample, m_dir / "y.scc"), Config());
  ASSERT_EQ(first.nExitCode, 0) << first.strErrors;
  EXPECT_EQ(first.strErrors, "");  // batch prints nothing but errors
  EXPECT_EQ(Captions(m_dir / "y.scc"), Captions(sample));
  QuilloRun second = RunQuillo(SccArgs(m_dir / "y.scc", m_dir / "z.scc"), Config());
  ASSERT_EQ(second.nExitCode, 0) << second.strErrors;
  EXPECT_EQ(ReadWholeFile(m_dir / "z.scc"), ReadWholeFile(m_dir / "y.scc"));
  // Settings are never written by a batch run.
  EXPECT_FALSE(std::filesystem::exists(Config()));
}

class CorpusRoundTrip : public ::testing::TestWithParam<std::filesystem::path> {
protected:
  CScratchDir m_dir;
};

TEST_P(CorpusRoundTrip, ConvertsKeepsCaptionsAndSecondPassIsByteIdentical) {
  const std::filesystem::path& x = GetParam();
  const std::string y = m_dir / "y.scc", config = m_dir / "config";
  QuilloRun first = RunQuillo(SccArgs(x.string(), y), config);
  ASSERT_EQ(first.nExitCode, 0) << first.strErrors;
  EXPECT_EQ(Captions(y), Captions(x.string()));
  // The second and later passes write the bytes of the first.
  std::string prev = y;
  for (int pass = 2; pass <= 4; ++pass) {
    const std::string next = m_dir / ("pass" + std::to_string(pass) + ".scc");
    QuilloRun run = RunQuillo(SccArgs(prev, next), config);
    ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
    EXPECT_EQ(ReadWholeFile(next), ReadWholeFile(y)) << "pass " << pass;
    prev = next;
  }
  EXPECT_FALSE(std::filesystem::exists(config));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoundTrip, ::testing::ValuesIn(CorpusSccFiles()), [](const auto& info) {
  std::string name;
  for (char c : info.param.stem().string()) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusRoundTrip);

// Resume Direct Captioning erases no memory (EIA-608-B Annex B.7; 47 CFR 15.119 (f)(1)(x)): a paint-on caption
// that keeps the rows on screen is written as the rows it adds after Resume Direct Captioning alone, so the
// screen holds "yzyz" (row 14) and "8989" (row 1) together from 3 s to the erase at 6 s, as FFmpeg shows the
// file itself; and a 32-letter row on a background keeps its last letter in FFmpeg.
TEST_F(BatchScc, WhatOtherDecodersReadOfTheExport) {
  const struct {
    const char* name;
    const char* file;
    const char* exportLine;
    const char* ffmpegCue;
  } cases[] = {
      {"paint-on rows", "00:00:01:00\t9429 9452 797a 797a\r\n\r\n00:00:03:00\t9429 91d0 38b9 38b9\r\n\r\n00:00:06:00\t942c\r\n",
       "00:00:03:00\t9429 91d0 38b9 38b9\r\n", "00:00:06,000\n<font face=\"Monospace\">{\\an7}8989\r\nyzyz</font>"},
      {"full row on a background",
       "00:00:01:00\t9420 9420 94d0 94d0 10ae 10ae 49a7 6d20 64ef e96e 6720 73ef 2061 7320 e56e f468 7573 e961 73f4 "
       "e9e3 61ec ec79 942f 942f\r\n\r\n00:00:04:00\t942c 942c\r\n",
       "\t9420 94ae 94d0 10ae 49a7", "{\\an7}I\u2019m doing so as enthusiastically</font>"},
  };
  const std::string ffmpeg = testtools::FindProgram("ffmpeg");
  for (const auto& c : cases) {
    const std::string in = m_dir / "in.scc", out = m_dir / "out.scc", srt = m_dir / "out.srt";
    testtools::WriteFile(in, std::string("Scenarist_SCC V1.0\r\n\r\n") + c.file);
    QuilloRun run = RunQuillo(SccArgs(in, out), Config());
    ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
    const std::string written = ReadWholeFile(out);
    EXPECT_NE(written.find(c.exportLine), std::string::npos) << c.name << "\n" << written;
    EXPECT_EQ(Captions(out), Captions(in)) << c.name;
    if (ffmpeg.empty()) continue;
    ASSERT_EQ(testtools::Run({ffmpeg, "-v", "error", "-y", "-data_field", "first", "-i", out, srt}), 0);
    EXPECT_NE(testtools::ReadFile(srt).find(c.ffmpegCue), std::string::npos) << c.name << "\n" << testtools::ReadFile(srt);
  }
}

TEST_F(BatchScc, FailuresGiveTheirCodesAndLeaveNoFile) {
  WriteWholeFile(m_dir / "text.scc", "This is not a caption file.\r\n");
  WriteWholeFile(m_dir / "empty.scc", "Scenarist_SCC V1.0\r\n\r\n");
  WriteWholeFile(m_dir / "unreadable.scc", "Scenarist_SCC V1.0\r\n\r\n00:00:01:00\t9420\r\n");
  ::chmod((m_dir / "unreadable.scc").c_str(), 0);
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  struct Case {
    const char* name;
    std::string in, out;
    int expected;
  } cases[] = {
      {"missing input", m_dir / "none.scc", m_dir / "o1.scc", 2},
      {"not an SCC file", m_dir / "text.scc", m_dir / "o2.scc", 100},
      {"no captions", m_dir / "empty.scc", m_dir / "o4.scc", 101},
      {"output folder missing", sample, m_dir / "no/such/o5.scc", 201},
  };
  const std::vector<std::string> before = FolderNames(m_dir.Path());
  for (const Case& c : cases) {
    QuilloRun run = RunQuillo(SccArgs(c.in, c.out), Config());
    EXPECT_EQ(run.nExitCode, c.expected) << c.name << ": " << run.strErrors;
    EXPECT_EQ(FolderNames(m_dir.Path()), before) << c.name;
  }
  if (::geteuid() != 0) {  // root reads any file
    QuilloRun run = RunQuillo(SccArgs(m_dir / "unreadable.scc", m_dir / "o3.scc"), Config());
    EXPECT_EQ(run.nExitCode, 100) << run.strErrors;
    EXPECT_EQ(FolderNames(m_dir.Path()), before);
  }
  // A read-only output folder: the file cannot be created.
  std::filesystem::create_directories(m_dir.Path() / "ro");
  ::chmod((m_dir / "ro").c_str(), 0555);
  if (::geteuid() != 0) {
    QuilloRun run = RunQuillo(SccArgs(sample, m_dir / "ro/o.scc"), Config());
    EXPECT_EQ(run.nExitCode, 201) << run.strErrors;
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path() / "ro"));
  }
  ::chmod((m_dir / "ro").c_str(), 0755);
  EXPECT_FALSE(std::filesystem::exists(Config()));
}

TEST_F(BatchScc, HeaderlessFileAndFramesPastTheRateAreRead) {
  // The sample without its header line reads as the sample does.
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  std::string body = ReadWholeFile(sample);
  body.erase(0, body.find('\n') + 1);
  WriteWholeFile(m_dir / "headerless.scc", body);
  QuilloRun run = RunQuillo(SccArgs(m_dir / "headerless.scc", m_dir / "h.scc"), Config());
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_EQ(Captions(m_dir / "h.scc"), Captions(sample));
  // Frames past the rate on every line: 01;45 is 01;15, 03;59 is 03;29 (frames modulo the rate).
  const char* kCaption = "\t9420 9420 94ae 94ae 9452 9452 c8e9 942f 942f\r\n\r\n";
  const char* kClear = "\t942c 942c\r\n\r\n";
  WriteWholeFile(m_dir / "past.scc", std::string("Scenarist_SCC V1.0\r\n\r\n00:00:01;45") + kCaption + "00:00:03;59" + kClear);
  WriteWholeFile(m_dir / "within.scc", std::string("Scenarist_SCC V1.0\r\n\r\n00:00:01;15") + kCaption + "00:00:03;29" + kClear);
  for (const char* name : {"past", "within"}) {
    run = RunQuillo({"-ImportType=04", "-ImportFile=" + (m_dir / (std::string(name) + ".scc")), "-ExportType=65",
                     "-ExportOutFile=" + (m_dir / (std::string(name) + ".srt"))},
                    Config());
    ASSERT_EQ(run.nExitCode, 0) << name << run.strErrors;
  }
  EXPECT_EQ(ReadWholeFile(m_dir / "past.srt"), ReadWholeFile(m_dir / "within.srt"));
  EXPECT_NE(ReadWholeFile(m_dir / "past.srt").find("Hi"), std::string::npos) << ReadWholeFile(m_dir / "past.srt");
}

TEST_F(BatchScc, ExistingOutputStaysWhenTheRunFails) {
  const std::string out = m_dir / "keep.scc";
  WriteWholeFile(out, "old contents");
  WriteWholeFile(m_dir / "empty.scc", "Scenarist_SCC V1.0\r\n");
  EXPECT_EQ(RunQuillo(SccArgs(m_dir / "empty.scc", out), Config()).nExitCode, 101);
  EXPECT_EQ(ReadWholeFile(out), "old contents");
}

TEST_F(BatchScc, OptionsOfTheSccWriter) {
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  std::vector<std::string> args = SccArgs(sample, m_dir / "semi.scc");
  args.push_back("-Semicolon=1");
  ASSERT_EQ(RunQuillo(args, Config()).nExitCode, 0);
  std::string semi = ReadWholeFile(m_dir / "semi.scc");
  EXPECT_NE(semi.find(";"), std::string::npos);
  // Ripple moves every caption; the captions keep their text.
  args = SccArgs(sample, m_dir / "ripple.scc");
  args.push_back("-TcRipple=01:00:00:00");
  ASSERT_EQ(RunQuillo(args, Config()).nExitCode, 0);
  std::vector<std::string> rippled = Captions(m_dir / "ripple.scc");
  ASSERT_FALSE(rippled.empty());
  EXPECT_GE(std::stoul(rippled.front()),
            static_cast<unsigned long>(CTimecode("01:00:00:00", CQuilloDoc().GetTimeCodeMode()).GetFrames()));
}

// NonLinearTcShrink through the anchors 0=0 and 1 h=30 min halves every start (to the frame); bad anchors end
// the job with its reason and no file.
TEST_F(BatchScc, NonLinearShrinkThroughAnchors) {
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  auto starts = [](const std::string& srt) {
    std::vector<long> ms;
    for (size_t pos = srt.find(" --> "); pos != std::string::npos; pos = srt.find(" --> ", pos + 5)) {
      const std::string t = srt.substr(pos - 12, 12);  // HH:MM:SS,mmm
      ms.push_back(((std::stol(t.substr(0, 2)) * 60 + std::stol(t.substr(3, 2))) * 60 + std::stol(t.substr(6, 2))) *
                       1000 + std::stol(t.substr(9, 3)));
    }
    return ms;
  };
  auto args = [&](const std::string& out) {
    return std::vector<std::string>{"-ImportType=04", "-ImportFile=" + sample, "-ExportType=65",
                                    "-ExportOutFile=" + out};
  };
  ASSERT_EQ(RunQuillo(args(m_dir / "plain.srt"), Config()).nExitCode, 0);
  std::vector<std::string> shrink = args(m_dir / "half.srt");
  shrink.push_back("-NonLinearTcShrink=00:00:00;00=00:00:00;00,01:00:00;00=00:30:00;00");
  const QuilloRun run = RunQuillo(shrink, Config());
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::vector<long> plain = starts(ReadWholeFile(m_dir / "plain.srt"));
  const std::vector<long> half = starts(ReadWholeFile(m_dir / "half.srt"));
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(half.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(half[i], plain[i] / 2, 34) << i;

  shrink = args(m_dir / "bad.srt");
  shrink.push_back("-NonLinearTcShrink=00:10:00;00=00:09:00;00,00:05:00;00=00:20:00;00");
  const QuilloRun bad = RunQuillo(shrink, Config());
  EXPECT_EQ(bad.nExitCode, 200);
  EXPECT_NE(bad.strErrors.find("NonLinearTcShrink: "), std::string::npos) << bad.strErrors;
  EXPECT_FALSE(std::filesystem::exists(m_dir / "bad.srt"));
}

// The SCC time-code options against a plain conversion of the same file: every data line keeps its words
// and moves by its frames; the semicolon replaces the separator before the frames on every line.
TEST_F(BatchScc, TimeCodeOptionsMoveEveryLine) {
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  const int nMode = CQuilloDoc().GetTimeCodeMode();
  auto dataLines = [](const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      if (end > pos && std::isdigit(static_cast<unsigned char>(text[pos]))) lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  };
  ASSERT_EQ(RunQuillo(SccArgs(sample, m_dir / "plain.scc"), Config()).nExitCode, 0);
  const std::vector<std::string> plain = dataLines(ReadWholeFile(m_dir / "plain.scc"));
  ASSERT_FALSE(plain.empty());
  struct Case {
    const char* option;
    int shift;
    bool semicolon;
  } cases[] = {
      {"-Semicolon=1", 0, true},
      {"-Semicolon=0", 0, false},
      {"-Export3FrameComp=1", -3, false},
      {"-Import3FrameComp=1", 3, false},
      {"-Import3FrameComp=0", 0, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = SccArgs(sample, m_dir / "opt.scc");
    args.push_back(c.option);
    ASSERT_EQ(RunQuillo(args, Config()).nExitCode, 0) << c.option;
    const std::vector<std::string> lines = dataLines(ReadWholeFile(m_dir / "opt.scc"));
    ASSERT_EQ(lines.size(), plain.size()) << c.option;
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_GE(lines[i].size(), 12u) << c.option;
      EXPECT_EQ(lines[i].substr(11), plain[i].substr(11)) << c.option << " line " << i;
      EXPECT_EQ(lines[i][8] == ';', c.semicolon) << c.option << ": " << lines[i];
      EXPECT_EQ(CTimecode(lines[i].substr(0, 11), nMode).GetFrames(),
                CTimecode(plain[i].substr(0, 11), nMode).GetFrames() + c.shift)
          << c.option << ": " << lines[i];
    }
  }
}

TEST_F(BatchScc, WordSubstitutionAppliesTheNamedList) {
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  // The words of the sample's captions, as the reader decodes them.
  const std::vector<std::string> plain = Captions(sample);
  ASSERT_FALSE(plain.empty());
  std::string word;
  for (const std::string& line : plain) {
    const std::string text = line.substr(line.find(": ") + 2);
    const size_t end = text.find(' ');
    if (end != std::string::npos && end >= 3) {
      word = text.substr(0, end);
      break;
    }
  }
  ASSERT_FALSE(word.empty());
  // Windows-1252 list without a byte-order mark, LF line ends: the word becomes "Zz\xE9" (e acute).
  WriteWholeFile(m_dir / "words.txt", word + "\tZz\xE9\tMatchWholeWord\n");
  std::vector<std::string> args = SccArgs(sample, m_dir / "w.scc");
  args.push_back("-WordSubstitution=" + (m_dir / "words.txt"));
  args.push_back("-MatchCase=1");
  QuilloRun run = RunQuillo(args, Config());
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::vector<std::string> out = Captions(m_dir / "w.scc");
  ASSERT_EQ(out.size(), plain.size());
  int replaced = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == plain[i]) continue;
    EXPECT_NE(out[i].find("Zz\xC3\xA9"), std::string::npos) << out[i];
    EXPECT_NE(plain[i].find(word), std::string::npos) << plain[i];
    ++replaced;
  }
  EXPECT_GT(replaced, 0);
}

TEST_F(BatchScc, WordSubstitutionFailuresStopTheJob) {
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  WriteWholeFile(m_dir / "empty.txt", "");
  struct {
    const char* file;
    const char* error;
    const char* reason;
  } cases[] = {
      // the named file cannot be opened
      {"missing.txt", "Error: 800", "Error opening the Quillora word substitution file."},
      {"empty.txt", "Error: 802", "The word substitution file holds no entries."},  // the list holds no entries
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = SccArgs(sample, m_dir / "w.scc");
    args.push_back("-WordSubstitution=" + (m_dir / c.file));
    QuilloRun run = RunQuillo(args, Config());
    EXPECT_EQ(run.nExitCode, 255) << c.file;  // the job results do not fit the exit status
    EXPECT_NE(run.strErrors.find(c.error), std::string::npos) << run.strErrors;
    EXPECT_NE(run.strErrors.find(c.reason), std::string::npos) << run.strErrors;
    // The reason is printed once, and no line calls the job's own result an unknown error.
    EXPECT_EQ(run.strErrors.find(c.reason), run.strErrors.rfind(c.reason)) << run.strErrors;
    EXPECT_EQ(run.strErrors.find("Unknown error"), std::string::npos) << run.strErrors;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "w.scc")) << c.file;
  }
}

TEST_F(BatchScc, WordSubstitutionKeepsALastEntryWithoutALineEnd) {
  // One entry and no line break after it: the list is not empty, and the word is replaced.
  WriteWholeFile(m_dir / "w.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nThe cat sat\r\n\r\n");
  WriteWholeFile(m_dir / "words.txt", "cat\tdog");
  QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + (m_dir / "w.srt"), "-ExportType=65",
                             "-ExportOutFile=" + (m_dir / "o.srt"), "-WordSubstitution=" + (m_dir / "words.txt")},
                            Config());
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_NE(ReadWholeFile(m_dir / "o.srt").find("The dog sat"), std::string::npos) << ReadWholeFile(m_dir / "o.srt");
}

}  // namespace

namespace {

TEST(BatchInput, NeverWaitsForStandardInput) {
  CScratchDir dir;
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  // Standard input is a pipe that stays open: a run that read it would hang until killed.
  QuilloRun ok = RunQuillo(SccArgs(sample, dir / "o.scc"), dir / "config", true, 30);
  EXPECT_EQ(ok.nExitCode, 0) << ok.strErrors;
  QuilloRun bad = RunQuillo({"-ImportType=04", "-ImportFile=" + (dir / "none.scc"), "-ExportType=04"},
                            dir / "config", true, 30);
  EXPECT_EQ(bad.nExitCode, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "config"));
}

}  // namespace

#include "document/CConfiguration.h"

namespace {

TEST(BatchSettings, ReadButNeverWritten) {
  CScratchDir dir;
  const std::string config = dir / "config";
  std::filesystem::create_directories(config);
  ::setenv("QUILLO_CONFIG_DIR", config.c_str(), 1);
  {
    CConfiguration cfg;
    cfg.m_ExportOptions.SccUseSemicolonForFrames = 1;  // the stored choice of the SCC options page
    ASSERT_TRUE(cfg.Save());
  }
  std::vector<std::pair<std::string, std::string>> before;
  for (const auto& e : std::filesystem::directory_iterator(config))
    before.emplace_back(e.path().string(), ReadWholeFile(e.path().string()));
  ASSERT_FALSE(before.empty());
  const auto stamp = std::filesystem::last_write_time(before.front().first);

  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  QuilloRun run = RunQuillo(SccArgs(sample, dir / "out.scc"), config);
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  // The stored option was used ...
  EXPECT_NE(ReadWholeFile(dir / "out.scc").find("00:00:04;00\t"), std::string::npos);
  // ... and nothing in the settings folder changed.
  std::vector<std::pair<std::string, std::string>> after;
  for (const auto& e : std::filesystem::directory_iterator(config))
    after.emplace_back(e.path().string(), ReadWholeFile(e.path().string()));
  EXPECT_EQ(after, before);
  EXPECT_EQ(std::filesystem::last_write_time(before.front().first), stamp);
}

TEST(BatchShellFile, APathBesidesTheOptionsIsOpenedAsAFile) {
  CScratchDir dir;
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  std::vector<std::string> args = SccArgs(sample, dir / "out.scc");
  const std::string path = dir / "no-such-document.cap";  // starts with "/": still a path, not an option
  args.push_back(path);
  QuilloRun run = RunQuillo(args, dir / "config");
  // It was opened (as a document file, before the batch import) and could not be read: the run ends there.
  EXPECT_EQ(run.nExitCode, 100) << run.strErrors;
  EXPECT_NE(run.strErrors.find(path), std::string::npos) << run.strErrors;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.scc"));
}

}  // namespace

namespace {

TEST(BatchSccFamily, EveryIdOfTheFamily) {
  CScratchDir dir;
  const std::string sample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  const std::string config = dir / "config";
  auto run = [&](const std::string& importType, const std::string& in, const std::string& exportType,
                 const std::string& out) {
    return RunQuillo({"-ImportType=" + importType, "-ImportFile=" + in, "-ExportType=" + exportType,
                      "-ExportOutFile=" + out},
                     config)
        .nExitCode;
  };
  // DVD caption file as *.cc (21): the same bytes as *.scc.
  ASSERT_EQ(run("04", sample, "04", dir / "a.scc"), 0);
  ASSERT_EQ(run("04", sample, "21", dir / "a.cc"), 0);
  EXPECT_EQ(ReadWholeFile(dir / "a.cc"), ReadWholeFile(dir / "a.scc"));
  ASSERT_EQ(run("21", dir / "a.cc", "04", dir / "b.scc"), 0);
  EXPECT_EQ(ReadWholeFile(dir / "b.scc"), ReadWholeFile(dir / "a.scc"));
  // GLA (102): its own header; read back under 102 it gives the same file again.
  ASSERT_EQ(run("04", sample, "102", dir / "a.gla"), 0);
  std::string gla = ReadWholeFile(dir / "a.gla");
  EXPECT_EQ(gla.rfind("Morvane GLA Subtitles V1.0\r\n\r\n", 0), 0u);
  ASSERT_EQ(run("102", dir / "a.gla", "102", dir / "b.gla"), 0);
  EXPECT_EQ(ReadWholeFile(dir / "b.gla"), gla);
  // DVD T2 links (95): export only; without WebTV links only the header and its empty line.
  ASSERT_EQ(run("04", sample, "95", dir / "t2.scc"), 0);
  EXPECT_EQ(ReadWholeFile(dir / "t2.scc"), "Scenarist_SCC V1.0\r\n\r\n");
  EXPECT_EQ(run("95", dir / "t2.scc", "04", dir / "c.scc"), 1);  // not an import type
  // Raw SCC (22) has no command-line row in either direction.
  EXPECT_EQ(run("22", sample, "04", dir / "d.scc"), 1);
  EXPECT_EQ(run("04", sample, "22", dir / "d.scc"), 3);
  EXPECT_FALSE(std::filesystem::exists(dir / "d.scc"));
  EXPECT_FALSE(std::filesystem::exists(config));
}

}  // namespace
