// The two programs: `quillo` runs the text conversions without the editor's, the video and the media libraries
// and hands everything else to `quillo-full`; either way a batch run gives the same exit code, messages, log
// and output bytes as the full program run directly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/CMyCmdLineInfo.h"
#include "app/FullProgram.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/common/IImageSubtitleLayer.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "devices/CCaptionControl.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "tests/app/BatchTestUtil.h"
#include "video/export/CImageSubtitleExport.h"

namespace {

const std::string kSample = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";

struct JobResult {
  int nExitCode = -1;
  std::string strErrors;
  std::string strOutput;  // the output file's bytes, "(none)" when it was not written
  std::string strLog;     // the application log's bytes
};

// Runs `program` on `args` ("IN", "OUT" and "DIR" inside an argument stand for the input file, the output
// file and the scratch folder) in a fresh settings folder; `bLogSetting` turns the application log on.
JobResult RunJob(const std::string& program, const CScratchDir& dir, std::vector<std::string> args,
                 const std::string& input, bool bLogSetting) {
  std::error_code ec;
  for (const char* name : {"config", "state", "out.txt"}) std::filesystem::remove_all(dir / name, ec);
  const std::string config = dir / "config";
  std::filesystem::create_directories(config);
  if (bLogSetting) {
    ::setenv("QUILLO_CONFIG_DIR", config.c_str(), 1);
    CConfiguration cfg;
    cfg.m_EnableAppLogFile = 1;
    EXPECT_TRUE(cfg.Save());
  }
  for (std::string& a : args) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"IN", input}, {"OUT", dir / "out.txt"},
                                      {"DIR", dir.Path().string()}}) {
      const size_t at = a.find(mark);
      if (at != std::string::npos && a.find('=') < at) {
        a.replace(at, mark.size(), value);
        break;
      }
    }
  }
  QuilloRunOptions options;
  options.program = program;
  const QuilloRun run = RunQuillo(args, config, options);
  JobResult r;
  r.nExitCode = run.nExitCode;
  r.strErrors = run.strErrors;
  r.strOutput = std::filesystem::exists(dir / "out.txt") ? ReadWholeFile(dir / "out.txt") : "(none)";
  r.strLog = ReadWholeFile(dir / "state/quillora/QuilloraLogFile.txt");
  return r;
}

struct JobCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // the input file's bytes; empty: the sample SCC
  int nExit;          // the exit code both programs give
  bool bLogSetting = false;
};

TEST(LeanProgram, GivesWhatTheFullProgramGives) {
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,500\nHello <i>there</i>\n\n2\n00:00:03,000 --> 00:00:04,000\n"
                          "Second line\nand a third\n";
  const std::string vtt = "WEBVTT\n\n00:00:01.000 --> 00:00:02.500 line:85%\nHello <i>there</i>\n\n"
                          "00:00:03.000 --> 00:00:04.000\nSecond\n";
  const JobCase cases[] = {
      {"SCC to SubRip", {"-ImportType=04", "-ImportFile=IN", "-ExportType=65", "-ExportOutFile=OUT"}, "", 0},
      {"SCC to WebVTT", {"-ImportType=04", "-ImportFile=IN", "-ExportType=91", "-ExportOutFile=OUT"}, "", 0},
      {"SubRip to WebVTT", {"-ImportType=65", "-ImportFile=IN", "-ExportType=91", "-ExportOutFile=OUT"}, srt, 0},
      {"WebVTT to SubRip", {"-ImportType=91", "-ImportFile=IN", "-ExportType=65", "-ExportOutFile=OUT"}, vtt, 0},
      {"SCC to SCC with options",
       {"/importtype=04", "--ImportFile=IN", "-ExportType=04", "-ExportOutFile=OUT", "-TcRipple=01:00:00:00",
        "-Semicolon=1"}, "", 0},
      {"SCC to timed text", {"-ImportType=04", "-ImportFile=IN", "-ExportType=75", "-ExportOutFile=OUT"}, "", 0},
      {"SCC to EBU STL", {"-ImportType=04", "-ImportFile=IN", "-ExportType=76", "-ExportOutFile=OUT"}, "", 0},
      {"SCC to text with the log on",
       {"-ImportType=04", "-ImportFile=IN", "-ExportType=13", "-ExportOutFile=OUT"}, "", 0, true},
      {"word list missing with the log on",
       {"-ImportType=04", "-ImportFile=IN", "-ExportType=65", "-ExportOutFile=OUT", "-WordSubstitution=DIR/w.txt"},
       "", 255, true},
      // The text exports of the image layer, which the converter runs with its own image layer: the rows
      // measured from the same fonts, the same document.
      {"SCC to IMSC text subtitles", {"-ImportType=04", "-ImportFile=IN", "-ExportType=112", "-ExportOutFile=OUT"},
       "", 0},
      {"SubRip to IMSC text subtitles in PAL with the subtitle style",
       {"-ImportType=65", "-ImportFile=IN", "-ExportType=112", "-ExportOutFile=OUT", "-VideoMode=1",
        "-SubFgColor=FFFF00", "-SubBgOpacity=050", "-SubCharOutlineWidth=03", "-SubMarginL=0100", "-SubMarginB=0080"},
       srt, 0},
      {"IMSC text subtitles with no caption", {"-ImportType=65", "-ImportFile=IN", "-ExportType=112",
                                               "-ExportOutFile=OUT"}, "\n", 101},
      {"IMSC text subtitles into a missing folder",
       {"-ImportType=04", "-ImportFile=IN", "-ExportType=112", "-ExportOutFile=DIR/no/such/folder/x.ttml"}, "", 201},
      {"EBU-TT, which batch mode does not take",
       {"-ImportType=04", "-ImportFile=IN", "-ExportType=115", "-ExportOutFile=OUT"}, "", 3},
      // The media and image formats, run by the full program in both cases.
      {"MPEG retrieval of a file that is no video",
       {"-ImportType=51", "-ImportFile=IN", "-ExportType=65", "-ExportOutFile=OUT"}, "", 100},
      {"DV export without its video", {"-ImportType=04", "-ImportFile=IN", "-ExportType=42", "-ExportOutFile=OUT"}, "",
       5},
      // Option errors and files that cannot be read.
      {"no import type", {"-ImportFile=IN", "-ExportType=04", "-ExportOutFile=OUT"}, "", 1},
      {"misspelt option", {"-ImportTyp=04", "-ImportType=04", "-ImportFile=IN", "-ExportType=65", "-ExportOutFile=OUT"},
       "", 100},
      {"import type that names no format", {"-ImportType=999", "-ImportFile=IN", "-ExportType=65", "-ExportOutFile=OUT"},
       "", 1},
      {"missing file", {"-ImportType=04", "-ImportFile=DIR/none.scc", "-ExportType=65", "-ExportOutFile=OUT"}, "", 2},
      {"a folder as the input", {"-ImportType=04", "-ImportFile=DIR", "-ExportType=65", "-ExportOutFile=OUT"}, "", 100},
      {"output folder missing",
       {"-ImportType=04", "-ImportFile=IN", "-ExportType=65", "-ExportOutFile=DIR/no/such/folder/x.srt"}, "", 201},
      // The editor: without a display it says so.
      {"no options", {}, "", 1},
      {"QC mode", {"-QcMode=1"}, "", 1},
  };
  // No display at all, so that the editor's cases end at once.
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const std::string offscreen = qpa ? qpa : "";
  ::unsetenv("QT_QPA_PLATFORM");
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    CScratchDir dir;
    const std::string input = dir / "in.txt";
    WriteWholeFile(input, c.input.empty() ? ReadWholeFile(kSample) : c.input);
    const JobResult lean = RunJob("quillo", dir, c.args, input, c.bLogSetting);
    const JobResult full = RunJob("quillo-full", dir, c.args, input, c.bLogSetting);
    EXPECT_EQ(lean.nExitCode, c.nExit) << lean.strErrors;
    EXPECT_EQ(lean.nExitCode, full.nExitCode);
    EXPECT_EQ(lean.strErrors, full.strErrors);
    EXPECT_EQ(lean.strOutput, full.strOutput);
    EXPECT_EQ(lean.strLog, full.strLog);
    if (c.nExit == 0) {
      EXPECT_NE(lean.strOutput, "(none)");
    }
    if (c.bLogSetting && c.nExit != 0) {
      EXPECT_FALSE(lean.strLog.empty());
    }
  }
  ::unsetenv("QUILLO_CONFIG_DIR");
  if (!offscreen.empty()) ::setenv("QT_QPA_PLATFORM", offscreen.c_str(), 1);
}

// The shared libraries a run of `program` loads, as the dynamic loader names them on standard error.
std::string LoadedLibraries(const std::vector<std::string>& args, const CScratchDir& dir, int& nExitCode) {
  QuilloRunOptions options;
  options.extraEnv = {"LD_DEBUG=files"};
  const QuilloRun run = RunQuillo(args, dir / "config", options);
  nExitCode = run.nExitCode;
  std::string names;
  size_t at = 0;
  while ((at = run.strErrors.find("file=", at)) != std::string::npos) {
    const size_t end = run.strErrors.find_first_of(" \t\n[", at);
    names += run.strErrors.substr(at + 5, end - at - 5) + "\n";
    at = end;
  }
  return names;
}

bool NamesWindowOrMediaLibrary(const std::string& names) {
  for (const char* lib : {"libQt6", "libavcodec", "libavformat", "libavutil", "libswscale", "libswresample",
                          "libavfilter", "libfreetype", "libhunspell"})
    if (names.find(lib) != std::string::npos) return true;
  return false;
}

TEST(LeanProgram, TextConversionsLoadNoWindowOrMediaLibrary) {
  CScratchDir dir;
  int nExit = -1;
  const std::string text = LoadedLibraries(
      {"-ImportType=04", "-ImportFile=" + kSample, "-ExportType=91", "-ExportOutFile=" + (dir / "o.vtt")}, dir, nExit);
  EXPECT_EQ(nExit, 0);
  EXPECT_NE(text.find("libc.so"), std::string::npos) << text;  // the loader's trace was read
  EXPECT_FALSE(NamesWindowOrMediaLibrary(text)) << text;
  // A media format is handed to the full program, in the same process, which loads them.
  const std::string media = LoadedLibraries(
      {"-ImportType=51", "-ImportFile=" + kSample, "-ExportType=65", "-ExportOutFile=" + (dir / "o.srt")}, dir, nExit);
  EXPECT_EQ(nExit, 100);
  EXPECT_TRUE(NamesWindowOrMediaLibrary(media)) << media;
  // And the converter's file needs none of them.
  std::string ldd;
  if (std::FILE* p = ::popen(("ldd '" + std::string(QUILLO_BINARY_DIR) + "/quillo' 2>&1").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) ldd.append(buf, n);
    ::pclose(p);
  }
  EXPECT_NE(ldd.find("libc.so"), std::string::npos) << ldd;
  EXPECT_FALSE(NamesWindowOrMediaLibrary(ldd)) << ldd;
}

// The bare file names of the libraries a run loaded, one a line.
std::vector<std::string> BareNames(const std::string& names) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < names.size()) {
    size_t end = names.find('\n', at);
    if (end == std::string::npos) end = names.size();
    const std::string path = names.substr(at, end - at);
    if (!path.empty()) out.push_back(path.substr(path.find_last_of('/') + 1));
    at = end + 1;
  }
  return out;
}

// Every library a text conversion loads: the C runtime and libm (the C++ runtime and the XML parser of the
// timed-text formats are linked in). A library that comes in with a new reference of the batch path shows here first; what only a
// rare path needs is loaded there (the zip writer) or belongs to the full program (the live distributor's
// web client, the secret service, the phone-number metadata).
TEST(LeanProgram, TextConversionsLoadOnlyTheirLibraries) {
  const std::set<std::string> allowed = {"ld-linux-x86-64.so.2", "libc.so.6", "libm.so.6"};
  const std::pair<const char*, const char*> conversions[] = {{"04", "65"}, {"04", "91"}, {"04", "04"},
                                                             {"04", "75"}, {"04", "76"}, {"04", "13"}};
  for (const auto& [import, exp] : conversions) {
    SCOPED_TRACE(std::string(import) + " to " + exp);
    CScratchDir dir;
    int nExit = -1;
    const std::string names = LoadedLibraries({std::string("-ImportType=") + import, "-ImportFile=" + kSample,
                                               std::string("-ExportType=") + exp, "-ExportOutFile=" + (dir / "o")},
                                              dir, nExit);
    EXPECT_EQ(nExit, 0);
    const std::vector<std::string> loaded = BareNames(names);
    EXPECT_FALSE(loaded.empty());
    for (const std::string& lib : loaded) EXPECT_TRUE(allowed.count(lib)) << lib << " in\n" << names;
  }
}

// The text exports of the image layer load the font libraries when they first measure a row, in the
// converter: no window, media or spelling library comes with them.
TEST(LeanProgram, TextExportsOfTheImageLayerLoadTheFontLibrariesOnly) {
  CScratchDir dir;
  int nExit = -1;
  const std::string names = LoadedLibraries(
      {"-ImportType=04", "-ImportFile=" + kSample, "-ExportType=112", "-ExportOutFile=" + (dir / "o.ttml")}, dir,
      nExit);
  EXPECT_EQ(nExit, 0);
  EXPECT_NE(names.find("libfontconfig"), std::string::npos) << names;
  EXPECT_NE(names.find("libfreetype"), std::string::npos) << names;
  for (const char* lib : {"libQt6", "libavcodec", "libavformat", "libavutil", "libswscale", "libswresample",
                          "libavfilter", "libhunspell", "libgst"})
    EXPECT_EQ(names.find(lib), std::string::npos) << lib << " in\n" << names;
}

// The exports the descriptors hand to the converter (FormatBatch_ConverterImages) are the ones its image
// layer serves; it answers every other image format as not available.
TEST(LeanProgram, ConverterImageLayerServesTheFlaggedFormats) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CQuilloDoc doc;
  CTextSubtitleLayer layer;
  for (const FormatDescriptor* f : GetFormatRegistry()) {
    SCOPED_TRACE("format " + std::to_string(f->nId));
    const bool bFlagged = f->Has(FormatBatch_ConverterImages);
    EXPECT_EQ(CTextSubtitleLayer::Serves(f->nId), bFlagged);
    if (bFlagged) {
      EXPECT_TRUE(f->Has(FormatBatch_NeedsMediaOrImages));
    } else if (f->Has(FormatBatch_NeedsMediaOrImages)) {
      ExportOptions options;
      CByteSink sink;
      EXPECT_EQ(layer.SaveSubtitleImages(f->nId, doc, options, sink, ctx), kErrFormatNotAvailable);
    }
  }
}

TEST(LeanProgram, ChoosesTheProgramByTheFormats) {
  struct Case {
    std::vector<std::string> args;
    bool bLean;
  };
  const Case cases[] = {
      {{}, false},                                                       // the editor
      {{"/tmp/x.cap"}, false},                                           // the editor opening a file
      {{"-QcMode=2", "-ImportType=04"}, false},                          // QC mode is the editor's
      {{"-ImportType=04", "-ExportType=65"}, true},
      {{"-ImportType=65", "-ExportType=91", "-TcRipple=01:00:00:00"}, true},
      {{"-ImportType=04", "-ExportType=63"}, false},                     // subtitle images
      {{"-ImportType=04", "-ExportType=112"}, true},                     // the converter's image layer: IMSC text
      {{"-ImportType=04", "-ExportType=115"}, true},                     // and EBU-TT
      {{"-ImportType=112", "-ExportType=65"}, true},
      {{"-ImportType=112", "-ExportType=63"}, false},                    // subtitle images of an IMSC import
      {{"-ImportType=72", "-ExportType=65"}, false},                     // MXF
      {{"-ImportType=83", "-ExportType=65"}, false},                     // the CC4 trigger list
      {{"-ImportType=04", "-ExportType=119"}, false},                    // KWV into MXF
      {{"-ImportType=04", "-ExportType=86"}, false},                     // KWV into a web movie
      {{"-ImportType=04", "-ExportType=999"}, true},                     // no such format: an option error
      {{"-ExportType=65"}, true},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(RunsWithoutMediaLayers(c.args), c.bLean) << joined;
  }
}

// A media layer and an image layer that count every call.
class CCountingLayers final : public IMediaCaptionLayer, public IImageSubtitleLayer {
public:
  mutable int nCalls = 0;
  int Hit() const { return ++nCalls, kErrFormatNotAvailable; }
  DocFormatReadFn FindReader(int) const override { return Hit(), nullptr; }
  DocFormatWriteFn FindWriter(int) const override { return Hit(), nullptr; }
  int Extract(const std::string&, const std::string&, int, IReporter&) override { return Hit(); }
  int Insert(const std::string&, const std::string&, const std::string&, int, int64_t, IReporter&) override {
    return Hit();
  }
  int GetMediaInfo(const std::string&, MediaFileInfo&) override { return Hit(); }
  int RunEmbedCaptionsWorkflow(const std::string&, const std::string&, const std::string&, const char*) override {
    return Hit();
  }
  bool FindMpegId(IReporter&) override { return Hit() == 0; }
  int RunMpegId(const std::string&, const std::string&, MpegStreamStart&) override { return Hit(); }
  int SaveSubtitleImages(int, const CQuilloDoc&, const ExportOptions&, CByteSink&, const FormatContext&) override {
    return Hit();
  }
};

// Every format the converter runs itself (no FormatBatch_NeedsMediaOrImages) reads and writes without
// either layer: the look-up of its reader and writer, and they, given both, call neither.
TEST(LeanProgram, FormatsWithoutTheFlagReachNeitherLayer) {
  CScratchDir dir;
  const std::string sccBytes = ReadWholeFile(kSample);
  CSilentReporter reporter;
  CCaptionControl facade;
  facade.SetReporter(&reporter);
  CCountingLayers layers;
  FormatContext ctx(reporter);
  facade.FillFormatContext(ctx);
  ctx.pMedia = &layers;
  ctx.pImages = &layers;
  ctx.strTempFolder = dir.Path().string();
  CQuilloDoc sample;
  {
    ImportOptions options;
    options.ImportFileType = 4;
    options.ImportFile = kSample;
    CByteSource source(sccBytes);
    ASSERT_EQ(ImportDocument(sample, &GetDocFormatTable(), 4, source, options, ctx, ImportPlacement::NewDocument), 0);
  }
  int nChecked = 0;
  for (const FormatDescriptor* f : GetFormatRegistry()) {
    const bool bFlagged = f->Has(FormatBatch_NeedsMediaOrImages);
    if (bFlagged) continue;
    SCOPED_TRACE("format " + std::to_string(f->nId));
    if (DocFormatWriteFn write = GetDocFormatTable().FindWriter(f->nId, ctx)) {
      ExportOptions options;
      options.ExportFileType = f->nId;
      options.ExportFile = dir / ("out." + std::to_string(f->nId));
      options.ExportInputFile = kSample;
      CByteSink sink;
      write(sample, options, sink, ctx);
      ++nChecked;
    }
    if (DocFormatReadFn read = GetDocFormatTable().FindReader(f->nId, ctx)) {
      ImportOptions options;
      options.ImportFileType = f->nId;
      options.ImportFile = kSample;
      CQuilloDoc doc;
      CByteSource source(sccBytes);
      read(source, options, doc, ctx);
      ++nChecked;
    }
    EXPECT_EQ(layers.nCalls, 0);
    layers.nCalls = 0;
  }
  EXPECT_GT(nChecked, 60);
}

}  // namespace
