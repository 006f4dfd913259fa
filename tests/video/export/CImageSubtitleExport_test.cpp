#include "video/export/CImageSubtitleExport.h"

#include "../VideoTestUtil.h"
#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/CChildProcess.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

struct ExportRun {
  CQuilloDoc doc;
  CSilentReporter rep;
  ExportOptions options;
  FormatContext ctx{rep};
  CSubtitleImageLayer layer;
  std::string folder;

  ExportRun() {
    doc.SetReporter(&rep);
    doc.SetTimeCodeMode(0);
    CHARFORMATW cf = videotest::Face(u"Liberation Sans", 480);
    doc.SetCaptionFont(cf);
    doc.SetImagePrefix(u"ABCDEFG");
    doc.SetScriptName(u"SCRIPT.TXT");
    ctx.pImages = &layer;
    folder = videotest::OutputDir() + "/image_export_" + std::to_string(reinterpret_cast<uintptr_t>(this));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ctx.strTempFolder = folder;
    options.EnaDvdDir = 0;
    options.GraphicFileSize = 0;
  }
  ~ExportRun() { fs::remove_all(folder); }
  void Row(int n, const char* text, const char* start) {
    doc.SetRowText(n, std::string("{\\rtf1 ") + text + "}");
    if (start) doc.SetStartTimeText(n, start);
  }
  void ThreeCaptions() {
    Row(1, "One", "00:00:01:00");
    Row(2, "Two", "00:00:03:00");
    Row(3, "Three and more", "00:00:05:00");
  }
  int Write(int id, CByteSink& sink) {
    const FormatDescriptor* d = FindExportFormat(id);
    if (!d || !d->Writer()) return -1;
    return d->Writer()(doc, options, sink, ctx);
  }
  // Unpacks the archive into a folder of its own; the entry names in archive order.
  std::vector<std::string> Unzip(const CByteSink& sink, const std::string& into) {
    fs::create_directories(into);
    const std::string zip = into + "/package.zip";
    EXPECT_TRUE(CAtomicFile::SaveWholeFile(zip, sink.Bytes()));
    const std::string list = into + "/list.txt";
    CChildProcess::Run({"/usr/bin/unzip", "-Z1", zip}, CChildProcess::EnvironmentWith({}), 20000, list);
    CChildProcess::Run({"/usr/bin/unzip", "-o", "-q", zip, "-d", into}, CChildProcess::EnvironmentWith({}), 20000,
                       into + "/unzip.txt");
    std::string text;
    ReadWholeFile(list, text);
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t nl = text.find('\n', pos);
      names.push_back(text.substr(pos, nl - pos));
      pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return names;
  }
};

TEST(ImageSubtitleScripts, PositionRules) {
  int X, Y;
  CImageSubtitleExport::HdDvdPosition(false, 0, 400, 200, 60, X, Y);
  EXPECT_EQ(X, 144);
  EXPECT_EQ(Y, 912);
  CImageSubtitleExport::HdDvdPosition(true, 0, 400, 200, 60, X, Y);
  EXPECT_EQ(X, 192);
  CImageSubtitleExport::HdDvdPosition(true, 700, 0, 200, 60, X, Y);
  EXPECT_EQ(X, 1728 - 200);
  EXPECT_EQ(Y, 108);
  struct Case {
    int mode;
    bool b1080p;
    int top, y;
  };
  for (const Case& c : {Case{4, true, 1100, 1121}, Case{4, true, 0, 42}, Case{4, false, 100, 71}, Case{4, false, 2000, 560},
                        Case{3, false, 10, 36}, Case{1, false, 0, 40}, Case{1, false, 600, 295}, Case{0, false, 0, 23},
                        Case{0, false, 200, 120}, Case{0, false, 900, 263}})
    EXPECT_EQ(CImageSubtitleExport::SubtitleListY(c.mode, c.b1080p, c.top), c.y) << c.mode << " " << c.top;
}

// Each image id packs its images in the order written and the script last; the images open as their type.
TEST(ImageSubtitleExport, PackagesOfEveryImageId) {
  struct Case {
    int id;
    const char* ext;
    const char* scriptNeedle;
  };
  const Case cases[] = {
      {15, ".tif", "Display_Area  ("}, {16, ".tif", "Color         (6 3 1 10)"}, {17, ".uyc", "SUBTITLE 00:00:01:00 ABCD0001.uyc"},
      {18, ".tif", "ABCD0001.tif    00:00:01:00 00:00:03:00"}, {25, ".bmp", "00:00:01:00\t00:00:03:00\tABCD0001.bmp"},
      {26, ".bmp", "# Subtitles:  3"}, {27, ".bmp", "1,00:00:01:00,00:00:03:00,ABCD0001.bmp"},
      {43, ".tif", "CI CO NotForced"}, {62, ".uyc", "SUBTITLE 00:00:10:00\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ExportRun run;
    run.ThreeCaptions();
    CByteSink sink;
    ASSERT_EQ(run.Write(c.id, sink), 0);
    const std::string out = run.folder + "/unpacked";
    const std::vector<std::string> names = run.Unzip(sink, out);
    const std::string e = c.ext;
    ASSERT_EQ(names, (std::vector<std::string>{"ABCD0001" + e, "ABCD0002" + e, "ABCD0003" + e, "SCRIPT.TXT"}));
    std::string script;
    ASSERT_TRUE(ReadWholeFile(out + "/SCRIPT.TXT", script));
    EXPECT_NE(script.find(c.scriptNeedle), std::string::npos) << script;
    EXPECT_NE(script.find("\r\n"), std::string::npos);
    // Nothing of the run is left in the temporary folder but what the test unpacked.
    for (const auto& entry : fs::directory_iterator(run.folder)) EXPECT_EQ(entry.path().filename(), "unpacked");
    if (e == ".tif") {
      const ChildProcessResult r = CChildProcess::Run({"/usr/bin/tiffinfo", out + "/ABCD0003.tif"},
                                                      CChildProcess::EnvironmentWith({}), 20000, out + "/info.txt");
      ASSERT_TRUE(r.bStarted);
      std::string info;
      ReadWholeFile(out + "/info.txt", info);
      EXPECT_NE(info.find("palette color (RGB from colormap)"), std::string::npos) << info;
    }
    if (e == ".bmp") {
      std::string bmp;
      ASSERT_TRUE(ReadWholeFile(out + "/ABCD0001.bmp", bmp));
      EXPECT_EQ(bmp.substr(0, 2), "BM");
      EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 8);  // bits per pixel
    }
    if (e == ".uyc") {
      std::string uyc;
      ASSERT_TRUE(ReadWholeFile(out + "/ABCD0002.uyc", uyc));
      EXPECT_EQ(uyc.substr(0, 4), "UYC ");
    }
  }
}

TEST(ImageSubtitleExport, TimesBlankFramesAndTheLastCaption) {
  ExportRun run;
  run.Row(1, "First", "00:00:01:00");
  run.Row(2, "Second", "00:00:03:00");
  run.Row(3, "", "00:00:03:01");  // a gap that reaches the in time is not shortened
  run.Row(4, "Only timed last row", "00:00:10:00");
  run.ctx.device.bEnaBlankFrames = true;
  run.ctx.device.nBlankFrames = 2;
  CByteSink sink;
  ASSERT_EQ(run.Write(27, sink), 0);
  const std::string out = run.folder + "/u";
  run.Unzip(sink, out);
  std::string script;
  ASSERT_TRUE(ReadWholeFile(out + "/SCRIPT.TXT", script));
  EXPECT_EQ(script,
            "1,00:00:01:00,00:00:02:28,ABCD0001.bmp\r\n"
            "2,00:00:03:00,00:00:03:01,ABCD0002.bmp\r\n"
            "3,00:00:10:00,00:00:15:00,ABCD0003.bmp\r\n");  // no next caption: 150 frames
}

TEST(ImageSubtitleExport, FailuresLeaveNothing) {
  {
    ExportRun run;  // no row with a start time
    run.Row(1, "No time", nullptr);
    CByteSink sink;
    EXPECT_EQ(run.Write(15, sink), kErrSubtitleNoStart);
    EXPECT_TRUE(sink.Bytes().empty());
  }
  {
    ExportRun run;  // UHD refused for the image ids
    run.ThreeCaptions();
    run.layer.settings.nVideoMode = 5;
    CByteSink sink;
    EXPECT_EQ(run.Write(17, sink), kErrSubtitleVideoMode);
    EXPECT_TRUE(fs::is_empty(run.folder));
  }
  {
    ExportRun run;  // no layer in the context: the general failure
    run.ThreeCaptions();
    run.ctx.pImages = nullptr;
    CByteSink sink;
    EXPECT_EQ(run.Write(15, sink), kErrFormatNotAvailable);
  }
  {
    ExportRun run;  // the export folder kept with EnaDvdDir, but it cannot be written
    run.ThreeCaptions();
    run.options.EnaDvdDir = 1;
    run.doc.SetExportFolder(u"/nonexistent-folder/deeper");
    CByteSink sink;
    EXPECT_EQ(run.Write(18, sink), kErrSubtitleWriter);
  }
}

TEST(ImageSubtitleExport, ExportFolderKeepsTheFilesWithEnaDvdDir) {
  ExportRun run;
  run.ThreeCaptions();
  run.options.EnaDvdDir = 1;
  const std::string dir = run.folder + "/dvd";
  fs::create_directories(dir);
  run.doc.SetExportFolder(Utf8ToUtf16(dir));
  run.doc.SetImagePrefix(u"../x/AB");  // folder parts of a name stay inside the folder
  CByteSink sink;
  EXPECT_EQ(run.Write(18, sink), kFormatNoOutput);
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{".._x0001.tif", ".._x0002.tif", ".._x0003.tif", "SCRIPT.TXT"}));
}

// The Blu-ray and SMPTE-TT documents: xmllint accepts them, they list the PNG images, and the PNG images
// pass pngcheck. 107 renders inside the 3840-wide UHD raster; the other ids refuse that mode.
TEST(ImageSubtitleExport, BluRayAndSmpteTtDocuments) {
  struct Case {
    int id;
    int videoMode;
    const char* needle;
  };
  const Case cases[] = {
      {63, 4, "<Graphic Width=\""},
      {64, 4, "NumberofEvents=\"3\" Type=\"Graphic\""},
      {107, 5, "smpte:backgroundImage=\"A&amp;B&lt;0001.png\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ExportRun run;
    run.ThreeCaptions();
    run.doc.GetRow(3)->SetJustify(kJustifyRight);
    run.doc.SetImagePrefix(u"A&B<");
    run.doc.SetScriptName(u"subs.xml");
    run.layer.settings.nVideoMode = c.videoMode;
    CByteSink sink;
    ASSERT_EQ(run.Write(c.id, sink), 0);
    const std::string out = run.folder + "/u";
    const std::vector<std::string> names = run.Unzip(sink, out);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names.back(), "subs.xml");
    std::string doc;
    ASSERT_TRUE(ReadWholeFile(out + "/subs.xml", doc));
    EXPECT_NE(doc.find(c.needle), std::string::npos) << doc;
    const ChildProcessResult lint = CChildProcess::Run({"/usr/bin/xmllint", "--noout", out + "/subs.xml"},
                                                       CChildProcess::EnvironmentWith({}), 20000, out + "/lint.txt");
    ASSERT_TRUE(lint.bStarted);
    EXPECT_EQ(lint.nExitCode, 0) << doc;
    for (size_t i = 0; i < 3; ++i) {
      const ChildProcessResult png = CChildProcess::Run({"/usr/bin/pngcheck", out + "/" + names[i]},
                                                        CChildProcess::EnvironmentWith({}), 20000, out + "/png.txt");
      EXPECT_EQ(png.nExitCode, 0) << names[i];
    }
    if (c.id == 107) {
      EXPECT_NE(doc.find("tts:extent=\"3840px 2160px\""), std::string::npos);
      // Clock times at the export rate (index 1, 29.97: frames as the document counts them).
      EXPECT_NE(doc.find("begin=\"00:00:05:00\" end=\"00:00:10:00\""), std::string::npos) << doc;
    }
  }
  ExportRun uhd;
  uhd.ThreeCaptions();
  uhd.layer.settings.nVideoMode = 5;
  CByteSink sink;
  EXPECT_EQ(uhd.Write(63, sink), kErrSubtitleVideoMode);
}

// The operator's reporter: Escape pressed after the third caption, Yes to the abort question.
class EscapeAfter : public CSilentReporter {
public:
  explicit EscapeAfter(int n) : m_nPolls(n) {}
  bool IsBatchMode() const override { return false; }
  bool EscapePressed() override { return --m_nPolls == 0; }
  ReportAnswer Ask(const std::string& text, ReportButtons b, ReportAnswer d, ReportIcon i) override {
    CSilentReporter::Ask(text, b, d, i);
    return ReportAnswer::Yes;
  }

private:
  int m_nPolls;
};

TEST(ImageSubtitleExport, AbortKeepsTheCaptionsWrittenSoFar) {
  ExportRun run;
  for (int i = 1; i <= 6; ++i) {
    char tc[16];
    std::snprintf(tc, sizeof tc, "00:00:%02d:00", 2 * i);
    run.Row(i, "Caption", tc);
  }
  EscapeAfter rep(3);
  FormatContext ctx(rep);
  ctx.pImages = &run.layer;
  ctx.strTempFolder = run.folder;
  CByteSink sink;
  ASSERT_EQ(FindExportFormat(27)->Writer()(run.doc, run.options, sink, ctx), 0);
  EXPECT_EQ(rep.m_strLastMessage, "Abort TIF file generation ?");
  const std::vector<std::string> names = run.Unzip(sink, run.folder + "/u");
  EXPECT_EQ(names, (std::vector<std::string>{"ABCD0001.bmp", "ABCD0002.bmp", "ABCD0003.bmp", "SCRIPT.TXT"}));
  std::string script;
  ASSERT_TRUE(ReadWholeFile(run.folder + "/u/SCRIPT.TXT", script));
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 3);
}

TEST(ImageSubtitleExport, RowsOfOneCaptionShareOneImage) {
  ExportRun run;
  run.Row(1, "Top row", "00:00:01:00");
  run.Row(2, "Middle row", "00:00:01:00");
  run.Row(3, "Bottom row", "00:00:01:00");
  run.Row(4, "Alone", "00:00:04:00");
  for (int r = 1; r <= 3; ++r) run.doc.GetRow(r)->SetVertPos(0.2f * static_cast<float>(r));
  CByteSink sink;
  ASSERT_EQ(run.Write(18, sink), 0);
  const std::vector<std::string> names = run.Unzip(sink, run.folder + "/u");
  ASSERT_EQ(names, (std::vector<std::string>{"ABCD0001.tif", "ABCD0002.tif", "SCRIPT.TXT"}));
  std::string script;
  ASSERT_TRUE(ReadWholeFile(run.folder + "/u/SCRIPT.TXT", script));
  // Sonic lines: name, in, out, W, H, L, T; the three rows make one image much taller than one row.
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  ASSERT_EQ(std::sscanf(script.c_str(), "%*s %*s %*s %d %d", &w1, &h1), 2) << script;
  ASSERT_EQ(std::sscanf(script.c_str() + script.find("ABCD0002"), "%*s %*s %*s %d %d", &w2, &h2), 2) << script;
  EXPECT_GT(h1, 3 * h2);
  EXPECT_NE(script.find("ABCD0001.tif    00:00:01:00 00:00:04:00"), std::string::npos) << script;
}

}  // namespace
