#include "video/export/CImageSubtitleExport.h"

#include "../VideoTestUtil.h"
#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "document/DeviceAttribsBlock.h"
#include "document/ExportOptions.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/CChildProcess.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "video/export/TimedTextNames.h"
#include "tests/TestFiles.h"
#include "tests/formats/timedtext/TestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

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

// The export folder's images and script replace the old ones together: when one of them cannot be written,
// every old file stays and no temporary is left.
TEST(ImageSubtitleExport, AnExportFolderPackageThatFailsKeepsEveryOldFile) {
  ExportRun run;
  run.ThreeCaptions();
  run.options.EnaDvdDir = 1;
  const std::string dir = run.folder + "/dvd";
  fs::create_directories(dir + "/SCRIPT.TXT");  // the script's path is a folder: it cannot be written
  { std::ofstream(dir + "/AB0001.tif") << "old image"; }
  run.doc.SetExportFolder(Utf8ToUtf16(dir));
  run.doc.SetImagePrefix(u"AB");
  CByteSink sink;
  EXPECT_EQ(run.Write(18, sink), kErrFormatOutputFile);
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"AB0001.tif", "SCRIPT.TXT"}));
  std::ifstream old(dir + "/AB0001.tif");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old image");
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

// With default settings (EnaDvdDir, no export folder) the images and the script go beside the named output,
// not into the working folder; xmllint reads the script and pngcheck the images there.
// A conversion without the wizard names the BDN XML itself: "bd.xml" is the BDN XML, its PNGs beside it and no
// other script; a name ending ".zip" is the package of the images and the script.
TEST(ImageSubtitleExport, ConvertedBdnOutputIsTheNamedFile) {
  const std::string root = videotest::OutputDir() + "/bdn_convert";
  fs::remove_all(root);
  fs::create_directories(root + "/xml");
  const std::string srt = root + "/in.srt", probe = std::string(QUILLO_BINARY_DIR) + "/quillo-probe";
  WriteWholeFile(srt, "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n\r\n");
  ASSERT_EQ(std::system(("'" + probe + "' convert 65 '" + srt + "' 63 '" + root + "/xml/bd.xml' >/dev/null 2>&1").c_str()), 0);
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(root + "/xml")) files.insert(entry.path().filename().string());
  ASSERT_EQ(files.count("bd.xml"), 1u);
  EXPECT_EQ(files.count("script.txt"), 0u);
  EXPECT_EQ(files.size(), 3u);
  std::string doc;
  ASSERT_TRUE(ReadWholeFile(root + "/xml/bd.xml", doc));
  EXPECT_NE(doc.find("<BDN Version=\"0.93\""), std::string::npos) << doc;
  EXPECT_EQ(std::system(("xmllint --noout '" + root + "/xml/bd.xml' 2>/dev/null").c_str()), 0);
  for (const std::string& f : files) {
    if (f != "bd.xml") {
      EXPECT_NE(doc.find(">" + f + "<"), std::string::npos) << f;
    }
  }
  ASSERT_EQ(std::system(("'" + probe + "' convert 65 '" + srt + "' 63 '" + root + "/bd.zip' >/dev/null 2>&1").c_str()), 0);
  std::string list;
  CChildProcess::Run({"/usr/bin/unzip", "-Z1", root + "/bd.zip"}, CChildProcess::EnvironmentWith({}), 20000,
                     root + "/list.txt");
  ReadWholeFile(root + "/list.txt", list);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3) << list;
  EXPECT_NE(list.find(".png"), std::string::npos) << list;
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.size() < 4 || name.substr(name.size() - 4) != ".png") << name;
    EXPECT_NE(name, "script.txt");
  }
  fs::remove_all(root);
}

TEST(ImageSubtitleExport, NoExportFolderWritesBesideTheNamedOutput) {
  ExportRun run;
  run.ThreeCaptions();
  run.options.EnaDvdDir = 1;
  const std::string out = run.folder + "/out", work = run.folder + "/work";
  fs::create_directories(out);
  fs::create_directories(work);
  run.options.ExportFile = out + "/package.zip";
  const fs::path cwd = fs::current_path();
  fs::current_path(work);
  CByteSink sink;
  const int result = run.Write(63, sink);
  fs::current_path(cwd);
  EXPECT_EQ(result, kFormatNoOutput);
  EXPECT_TRUE(fs::is_empty(work));
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(out)) files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"ABCD0001.png", "ABCD0002.png", "ABCD0003.png", "SCRIPT.TXT"}));
  if (std::system("command -v xmllint > /dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + out + "/SCRIPT.TXT' 2>/dev/null").c_str()), 0);
  }
  if (std::system("command -v pngcheck > /dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("pngcheck -q '" + out + "/ABCD0001.png' > /dev/null 2>&1").c_str()), 0);
  }
}

// The rows of one caption in the Blu-ray package keep together: a centred row and a shorter right-justified
// one end at the same column (the block of the widest row, centred), not the second at the raster's right
// edge. FFmpeg reads the PNG's pixels.
TEST(ImageSubtitleExport, RowsOfOneCaptionAlignWithinTheirBlock) {
  if (CChildProcess::FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg not available";
  ExportRun run;
  run.Row(1, "A much longer first row", "00:00:01:00");
  run.Row(2, "short", "00:00:01:00");
  run.Row(3, "", "00:00:03:00");
  run.doc.SetJustify(1, kJustifyCentre);
  run.doc.SetJustify(2, kJustifyRight);
  run.doc.SetVertPos(1, 0.5f);  // the first row above the second
  CByteSink sink;
  ASSERT_EQ(run.Write(63, sink), 0);
  const std::string out = run.folder + "/unpacked";
  run.Unzip(sink, out);
  std::string script;
  ASSERT_TRUE(ReadWholeFile(out + "/SCRIPT.TXT", script));
  const size_t g = script.find("<Graphic Width=\"");
  ASSERT_NE(g, std::string::npos) << script;
  const int w = std::atoi(script.c_str() + g + 16);
  const size_t hAt = script.find("Height=\"", g);
  const int h = std::atoi(script.c_str() + hAt + 8);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  const std::string raw = out + "/image.rgba";
  ASSERT_TRUE(CChildProcess::Run({CChildProcess::FindProgram("ffmpeg"), "-v", "error", "-y", "-i", out + "/ABCD0001.png",
                                  "-f", "rawvideo", "-pix_fmt", "rgba", raw},
                                 CChildProcess::EnvironmentWith({}), 20000, out + "/ffmpeg.txt")
                  .bStarted);
  std::string px;
  ASSERT_TRUE(ReadWholeFile(raw, px));
  ASSERT_EQ(px.size(), static_cast<size_t>(w) * h * 4);
  // The columns of each text band (runs of rows with light text pixels on the dark box).
  std::vector<std::pair<int, int>> bands;
  bool bIn = false;
  for (int y = 0; y < h; ++y) {
    int l = w, r = -1;
    for (int x = 0; x < w; ++x)
      if (static_cast<uint8_t>(px[(static_cast<size_t>(y) * w + x) * 4]) > 128) l = std::min(l, x), r = std::max(r, x);
    if (r < 0) {
      bIn = false;
      continue;
    }
    if (!bIn) bands.push_back({l, r});
    bands.back().first = std::min(bands.back().first, l);
    bands.back().second = std::max(bands.back().second, r);
    bIn = true;
  }
  ASSERT_EQ(bands.size(), 2u) << script << " " << w << "x" << h;
  EXPECT_LT(bands[1].second - bands[1].first, bands[0].second - bands[0].first);
  EXPECT_NEAR(bands[1].second, bands[0].second, 3);  // the short row ends where the long one does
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

// Each BDN graphic states where its image lies in the raster: X and Y are the left and top of the image
// rectangle (inside the margins for a tight image), 0 and 0 only for an image of the whole raster; the
// image's own pixels at those offsets put the text where the caption was laid out.
TEST(ImageSubtitleExport, BdnGraphicsStateTheirPlaceInTheRaster) {
  for (int area : {0, 1, 2}) {
    SCOPED_TRACE(area);
    ExportRun run;
    run.ThreeCaptions();
    run.doc.SetScriptName(u"bd.xml");
    run.layer.settings.nVideoMode = 4;
    run.options.GraphicFileSize = area;
    CByteSink sink;
    ASSERT_EQ(run.Write(63, sink), 0);
    const std::string out = run.folder + "/u";
    run.Unzip(sink, out);
    std::string doc;
    ASSERT_TRUE(ReadWholeFile(out + "/bd.xml", doc));
    int graphics = 0;
    for (size_t at = doc.find("<Graphic "); at != std::string::npos; at = doc.find("<Graphic ", at + 1)) {
      int w = -1, h = -1, x = -1, y = -1;
      ASSERT_EQ(std::sscanf(doc.c_str() + at, "<Graphic Width=\"%d\" Height=\"%d\" X=\"%d\" Y=\"%d\"", &w, &h, &x, &y), 4)
          << doc.substr(at, 80);
      ++graphics;
      EXPECT_LE(x + w, 1920);
      EXPECT_LE(y + h, 1080);
      if (area == 2) {
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1080);
      } else {
        // The centred rows' rectangle: centred across the raster, near its foot, never at its corner.
        EXPECT_LE(std::abs(2 * x + w - 1920), 2) << doc.substr(at, 80);
        EXPECT_GT(y, 540) << doc.substr(at, 80);
      }
      // The PNG's size is the one stated (FFmpeg's reading).
      const size_t name = doc.find('>', at) + 1;
      const std::string png = out + "/" + doc.substr(name, doc.find('<', name) - name);
      std::string probe;
      CChildProcess::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", png},
                         CChildProcess::EnvironmentWith({}), 20000, out + "/probe.txt");
      ReadWholeFile(out + "/probe.txt", probe);
      EXPECT_EQ(probe, std::to_string(w) + "," + std::to_string(h) + "\n") << png;
    }
    EXPECT_EQ(graphics, 3);
  }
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

// ---- The text targets ----

class FixedUuid : public IUuidSource {
public:
  std::string NewUuid() override { return "0A1B2C3D-0000-4000-8000-00000000ABCD"; }
};

// The whole of a document written as a text target, with xmllint's verdict when asked.
std::string TextDocument(ExportRun& run, int id, int* pLint = nullptr) {
  CByteSink sink;
  EXPECT_EQ(run.Write(id, sink), 0);
  EXPECT_TRUE(fs::is_empty(run.folder)) << "a text target makes no working files";
  if (pLint) {
    const std::string path = run.folder + "/doc.xml";
    EXPECT_TRUE(CAtomicFile::SaveWholeFile(path, sink.Bytes()));
    const ChildProcessResult lint = CChildProcess::Run({"/usr/bin/xmllint", "--noout", path},
                                                       CChildProcess::EnvironmentWith({}), 20000, run.folder + "/lint.txt");
    EXPECT_TRUE(lint.bStarted);
    *pLint = lint.nExitCode;
    fs::remove(path);
    fs::remove(run.folder + "/lint.txt");
  }
  return sink.Bytes();
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

TEST(ImageSubtitleText, PercentsAndColourNames) {
  struct Percent {
    double f;
    const char* text;
  };
  for (const Percent& c : {Percent{0.5, "50%"}, Percent{0.1235, "12.35%"}, Percent{0.1205, "12.05%"}, Percent{0.123, "12.3%"},
                           Percent{0.005, "0.5%"}, Percent{1.0, "100%"}, Percent{2.0, "200%"}, Percent{20, "999.99%"},
                           Percent{-0.2, "0%"}, Percent{0.99999, "100%"}, Percent{0, "0%"}})
    EXPECT_EQ(FormatPercent(c.f), c.text) << c.f;
  EXPECT_EQ(ColorToTtmlName(0x0000FF, false, 255), "red");
  EXPECT_EQ(ColorToTtmlName(0x0000FF, true, 128), "#FF000080");
  EXPECT_EQ(ColorToTtmlName(0x030201, false, 0), "#010203");
  EXPECT_EQ(ColorToTtmlName(0x123456, true, 0), "transparent");
  EXPECT_EQ(ColorToTtmlName(0xFFFFFF, true, 255), "white");
  EXPECT_EQ(ColorToTtmlName(0x030201, true, 255), "#010203FF");
  EXPECT_EQ(CImageSubtitleExport::CinemaPercent(0.0833), "8.3");
  EXPECT_EQ(CImageSubtitleExport::CinemaPercent(-0.0049), "-0.5");
  EXPECT_EQ(CImageSubtitleExport::CinemaPercent(0), "0.0");
  // Markup characters: the note, the blanks, entities, a surrogate pair as one four-byte sequence.
  const std::u16string text = u"\u00A7\u00AC&<>\"\U0001F600\xD800x\u00E9";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) AppendMarkupChar(out, text, i, true);
  EXPECT_EQ(out, "\xE2\x99\xAA &amp;&lt;&gt;&quot;\xF0\x9F\x98\x80\xEF\xBF\xBDx\xC3\xA9");
}

ExportTextLine TextLine(const std::u16string& text, std::vector<uint16_t> attrs) {
  attrs.resize(text.size(), attrs.empty() ? 0 : attrs.back());
  return {text, attrs};
}

TEST(ImageSubtitleText, StlAndTimedTextRowTexts) {
  // A two-line italic row: 46 closes the codes at the line end and opens them again; 48 carries them over.
  const std::vector<std::vector<ExportTextLine>> italic = {{TextLine(u"Ab", {0x17}), TextLine(u"Cd", {0x17})}};
  EXPECT_EQ(CImageSubtitleExport::StlCaptionText(46, italic), "^IAb^I|^ICd");
  EXPECT_EQ(CImageSubtitleExport::StlCaptionText(48, italic), "^IAb|Cd");
  // Bold, underline, italic in that order; rows joined by "|", an empty row only its separator; the note.
  const std::vector<std::vector<ExportTextLine>> rows = {
      {TextLine(u"x", {0x77})}, {}, {TextLine(u"\u00A7\u00E9", {7})}};
  EXPECT_EQ(CImageSubtitleExport::StlCaptionText(46, rows), "^B^U^Ix||^B^U^I\xE2\x99\xAA\xE9");
  // Red, then red italic: the second span carries only the italic attribute; the default colour is white.
  const std::vector<ExportTextLine> spans = {TextLine(u"ab", {5, 0x15}), TextLine(u"A&\"", {0})};
  EXPECT_EQ(CImageSubtitleExport::TimedTextRowText(spans),
            "<span tts:color=\"red\">a</span><span tts:fontStyle=\"italic\">b</span><br/>A&amp;&quot;");
}

TEST(ImageSubtitleText, StlScripts) {
  for (int id : {46, 48}) {
    SCOPED_TRACE(id);
    ExportRun run;
    run.options.ExportFile = "/some/folder/out.stl";
    run.Row(1, "{\\i One\\par two}", "00:00:01:00");
    run.Row(2, "Two", "00:00:03:00");
    run.Row(3, "Three", "00:00:05:00");
    run.Row(4, "{\\i Left\\par side}", "00:00:07:00");
    run.doc.GetRow(4)->SetJustify(kJustifyLeft);
    DeviceAttribsBlock block;
    run.doc.GetDeviceAttribs(block, 15);
    block.Margins = {20, 10, 20, 30};
    run.doc.SetDeviceAttribs(block, 15);
    const std::string doc = TextDocument(run, id);
    EXPECT_EQ(doc.rfind("//===============================================================\r\n"
                        "// Spruce Technologies STL Script for DVDMaestro\r\n", 0), 0u) << doc;
    EXPECT_NE(doc.find("// Filename:   out.stl\r\n"), std::string::npos);
    EXPECT_NE(doc.find("$FontName           = Liberation Sans\r\n$FontSize           = 24\r\n"), std::string::npos);
    EXPECT_NE(doc.find("$HorzAlign = Center\r\n$XOffset   = 0\r\n$VertAlign = Bottom\r\n$YOffset   = -30\r\n"),
              std::string::npos);
    // Centred captions on the bottom margin keep the header's alignment: no pair before them; the left one
    // writes its horizontal pair once, at the left margin.
    EXPECT_EQ(Count(doc, "$VertAlign = "), 1u) << doc;
    EXPECT_EQ(Count(doc, "$HorzAlign = "), 2u) << doc;
    EXPECT_NE(doc.find("$HorzAlign = Left\r\n$XOffset   = 20\r\n00:00:07:00"), std::string::npos) << doc;
    EXPECT_NE(doc.find(id == 46 ? "00:00:01:00 , 00:00:03:00 ,^IOne^I|^Itwo\r\n" : "00:00:01:00 , 00:00:03:00 ,^IOne|two\r\n"),
              std::string::npos) << doc;
    EXPECT_NE(doc.find("00:00:03:00 , 00:00:05:00 ,"), std::string::npos) << doc;
    EXPECT_NE(doc.find(id == 46 ? "00:00:07:00 , 00:00:12:00 ,^ILeft^I|^Iside\r\n" : "00:00:07:00 , 00:00:12:00 , ^ILeft| side\r\n"),
              std::string::npos) << doc;
  }
}

TEST(ImageSubtitleText, ImscAndEbuTtRegions) {
  for (int id : {112, 115}) {
    SCOPED_TRACE(id);
    ExportRun run;
    run.layer.settings.nVideoMode = 4;
    run.Row(1, "Upper row", "00:00:01:00");
    run.Row(2, "Lower row", "00:00:01:00");
    run.Row(3, "Upper row", "00:00:01:00");
    run.doc.GetRow(1)->SetVertPos(0.2f);
    run.doc.GetRow(2)->SetVertPos(0.6f);
    run.doc.GetRow(3)->SetVertPos(0.2f);
    run.Row(4, "Tom & \"Jerry\" <b>", "00:00:04:00");
    run.options.WebCast.Title = "A & B";
    DeviceAttribsBlock block;
    run.doc.GetDeviceAttribs(block, 46);
    block.ApplyBorder = true;
    block.BorderSize = 2;
    run.doc.SetDeviceAttribs(block, 46);
    int lint = -1;
    const std::string doc = TextDocument(run, id, &lint);
    EXPECT_EQ(lint, 0) << doc;
    EXPECT_EQ(Count(doc, "<p begin=\"00:00:01:00\" end=\"00:00:04:00\""), 3u) << doc;
    EXPECT_NE(doc.find("Tom &amp; &quot;Jerry&quot; &lt;b&gt;"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<ttm:title>A &amp; B </ttm:title>"), std::string::npos);
    EXPECT_NE(doc.find("tts:extent=\"1920px 1080px\""), std::string::npos);
    if (id == 112) {
      // Rows 1 and 3 stand at the same place: they share Region_1.
      EXPECT_EQ(Count(doc, "<region xml:id="), 3u) << doc;
      EXPECT_EQ(Count(doc, "region=\"Region_1\""), 2u) << doc;
      EXPECT_NE(doc.find("ttp:profile=\"http://www.w3.org/ns/ttml/profile/imsc1/text\""), std::string::npos);
      EXPECT_NE(doc.find("ittp:aspectRatio=\"16 9\""), std::string::npos);
      EXPECT_NE(doc.find("tts:textOutline=\""), std::string::npos);
      EXPECT_NE(doc.find("IMSC1 Text Subtitles document created by Quillora\xE2\x84\xA2 V"), std::string::npos);
    } else {
      EXPECT_EQ(Count(doc, "<region xml:id="), 4u) << doc;
      for (const char* r : {"Region_1", "Region_2", "Region_3", "Region_4"})
        EXPECT_NE(doc.find(std::string("region=\"") + r + "\""), std::string::npos) << r;
      EXPECT_EQ(doc.find("tts:textOutline"), std::string::npos);
      EXPECT_NE(doc.find("xmlns:ebuttm=\"urn:ebu:tt:metadata\""), std::string::npos);
    }
  }
  // Milliseconds with TtmlTimeCodeFormat 1 (IMSC only).
  ExportRun run;
  run.Row(1, "Timed", "00:00:01:15");
  run.options.TtmlTimeCodeFormat = 1;
  run.options.ExportFrameRate = 2;  // 25 fps: frame 15 is half a second
  run.doc.SetTimeCodeMode(2);
  const std::string doc = TextDocument(run, 112);
  EXPECT_NE(doc.find("ttp:frameRate=\"25\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("<p begin=\"00:00:01.600\""), std::string::npos) << doc;
}

// The paragraphs wait aside until the regions are written: in an unnamed file of the temporary folder, or in
// memory when the folder cannot hold one; either way the same document, its paragraphs in caption order, and
// nothing left in the folder.
TEST(ImageSubtitleText, ParagraphsKeptAsideComeBackInOrder) {
  for (int id : {112, 115}) {
    SCOPED_TRACE(id);
    std::string docs[2];
    for (int k = 0; k < 2; ++k) {
      ExportRun run;
      if (k == 1) run.ctx.strTempFolder = run.folder + "/no-such-folder";
      run.doc.InsertRows(1, 1500);
      for (int n = 1; n <= 1500; ++n) {
        char start[16];
        std::snprintf(start, sizeof start, "00:%02d:%02d:00", n * 2 / 60, n * 2 % 60);
        run.Row(n, ("Caption " + std::to_string(n) + " with some words").c_str(), start);
      }
      docs[k] = TextDocument(run, id);
    }
    EXPECT_EQ(docs[0], docs[1]);
    EXPECT_GT(docs[0].size(), size_t(2) << 16);  // more than two of the blocks the file is written in
    EXPECT_EQ(Count(docs[0], "<p begin="), 1500u);
    const size_t first = docs[0].find(">Caption 1 with"), last = docs[0].find(">Caption 1500 with");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
    EXPECT_LT(docs[0].rfind("</layout>", first), first);
    EXPECT_NE(docs[0].find("\t\t</div>\r\n\t</body>\r\n</tt>\r\n"), std::string::npos);
  }
}

TEST(ImageSubtitleText, CinemaDocument) {
  ExportRun run;
  FixedUuid uuids;
  run.ctx.pUuids = &uuids;
  run.options.DlpMovieTitle = "Tom & Jerry";
  run.options.DlpReelNumber = "1";
  run.Row(1, "{\\colortbl;\\red0\\green0\\blue0;}\\cf1 Black & \"quoted\"", "00:00:01:00");
  run.Row(2, "{\\ul Under} {\\i lined}", "00:00:02:00");
  run.Row(3, "Top", "00:00:03:00");
  run.doc.GetRow(3)->SetVertPos(0.0f);
  int lint = -1;
  const std::string doc = TextDocument(run, 109, &lint);
  EXPECT_EQ(lint, 0) << doc;
  EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- *** Created by Quillora V", 0), 0u);
  EXPECT_NE(doc.find("<SubtitleID>0A1B2C3D-0000-4000-8000-00000000ABCD</SubtitleID>"), std::string::npos);
  EXPECT_NE(doc.find("<MovieTitle>Tom &amp; Jerry</MovieTitle>"), std::string::npos);
  EXPECT_NE(doc.find("<LoadFont Id=\"Font1\" URI=\"Liberation Sans.ttf\"/>"), std::string::npos);
  // 24 points on a 480-line raster.
  EXPECT_NE(doc.find("Size=\"53\" Weight=\"normal\">"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<Subtitle SpotNumber=\"1\" TimeIn=\"00:00:01:000\" TimeOut=\"00:00:02:000\" FadeUpTime=\"20\""),
            std::string::npos) << doc;
  // 150 frames at 29.97 frames per second end 8.008 seconds in.
  EXPECT_NE(doc.find("SpotNumber=\"3\" TimeIn=\"00:00:03:000\" TimeOut=\"00:00:08:002\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("<Font Color=\"FF000000\">Black &amp; \"quoted\"</Font></Text>"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<Font Underlined=\"yes\">Under</Font> <Font Italic=\"yes\">lined</Font></Text>"), std::string::npos)
      << doc;
  EXPECT_NE(doc.find("VAlign=\"bottom\" VPosition=\""), std::string::npos);
  EXPECT_NE(doc.find("VAlign=\"top\" VPosition=\""), std::string::npos);
  EXPECT_EQ(doc.substr(doc.size() - 25), "\t</Font>\r\n</DCSubtitle>\r\n");
  // A bottom row's VPosition is 100 minus its baseline's percentage: the baseline lies in the lowest fifth.
  const size_t at = doc.find("VAlign=\"bottom\" VPosition=\"") + 27;
  const double vpos = std::atof(doc.c_str() + at);
  EXPECT_GT(vpos, 0.0);
  EXPECT_LT(vpos, 20.0);
}

// In the UHD video mode the text documents place a right-justified caption inside the 3840-wide raster, past
// x = 3480.
TEST(ImageSubtitleText, RightJustifiedInsideUhd) {
  for (int id : {109, 112, 115}) {
    SCOPED_TRACE(id);
    ExportRun run;
    run.layer.settings.nVideoMode = 5;
    run.Row(1, "Right side of the frame", "00:00:01:00");
    run.doc.GetRow(1)->SetJustify(kJustifyRight);
    int lint = -1;
    const std::string doc = TextDocument(run, id, &lint);
    EXPECT_EQ(lint, 0);
    if (id == 109) {
      // HPosition is the right margin's distance from the frame's right edge.
      const size_t at = doc.find("HAlign=\"right\" HPosition=\"");
      ASSERT_NE(at, std::string::npos) << doc;
      const double right = 100 - std::atof(doc.c_str() + at + 26);
      EXPECT_GT(right, 3480.0 / 3840 * 100);
      EXPECT_LE(right, 100.0);
      continue;
    }
    const size_t at = doc.find("tts:origin=\"");
    ASSERT_NE(at, std::string::npos) << doc;
    double left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(doc.c_str() + at, "tts:origin=\"%lf%% %lf%%\" tts:extent=\"%lf%% %lf%%\"", &left, &top, &width,
                          &height), 4) << doc.substr(at, 80);
    EXPECT_GT(left + width, 3480.0 / 3840 * 100);
    EXPECT_LE(left + width, 100.01);
    EXPECT_NE(doc.find("tts:extent=\"3840px 2160px\""), std::string::npos);
  }
}

// The operator cancels the margin notice of the STL scripts: nothing is written, and that is no failure.
class CancelReporter : public CSilentReporter {
public:
  bool IsBatchMode() const override { return false; }
  ReportAnswer Ask(const std::string& text, ReportButtons b, ReportAnswer d, ReportIcon i) override {
    CSilentReporter::Ask(text, b, d, i);
    return ReportAnswer::Cancel;
  }
};

TEST(ImageSubtitleText, StlMarginNoticeAndTimedTextSpacing) {
  ExportRun run;
  run.ThreeCaptions();
  CancelReporter rep;
  FormatContext ctx(rep);
  ctx.pImages = &run.layer;
  ctx.strTempFolder = run.folder;
  CByteSink sink;
  EXPECT_EQ(FindExportFormat(46)->Writer()(run.doc, run.options, sink, ctx), kFormatNoOutput);
  EXPECT_NE(rep.m_strLastMessage.find("  Left = "), std::string::npos) << rep.m_strLastMessage;
  EXPECT_TRUE(sink.Bytes().empty());

  // The program's image kerning widens the images; the IMSC document renders with its own spacing.
  auto sonicWidth = [](ExportRun& r) {
    CByteSink s;
    EXPECT_EQ(r.Write(18, s), 0);
    r.Unzip(s, r.folder + "/w");
    std::string script;
    ReadWholeFile(r.folder + "/w/SCRIPT.TXT", script);
    fs::remove_all(r.folder + "/w");
    int w = 0;
    std::sscanf(script.c_str(), "%*s %*s %*s %d", &w);
    return w;
  };
  ExportRun plain, kerned;
  plain.ThreeCaptions();
  kerned.ThreeCaptions();
  kerned.doc.SetImageKerning(10);
  EXPECT_GT(sonicWidth(kerned), sonicWidth(plain) + 10);
  EXPECT_EQ(TextDocument(kerned, 112), TextDocument(plain, 112));
}

// The folder holding the imscJS reference reader (npm imsc), installed on first use as the timed-text tests do;
// empty, with the reason, when node, npm or the package is missing.
std::string ImscReaderFolder(std::string& why) {
  const std::string npm = testtools::FindProgram("npm");
  if (testtools::FindProgram("node").empty() || npm.empty()) {
    why = "node or npm is not installed";
    return {};
  }
  const fs::path mods = fs::path(QUILLO_BINARY_DIR) / "imsc-oracle";
  const fs::path docJs = mods / "node_modules" / "imsc" / "src" / "main" / "js" / "doc.js";
  fs::create_directories(mods);
  int lock = open((mods / "install.lock").c_str(), O_CREAT | O_RDWR, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);
  if (!fs::exists(docJs))
    testtools::Run({npm, "install", "--prefix", mods.string(), "--no-audit", "--no-fund", "--silent", "imsc@1.1.5"},
                   (mods / "npm.log").string());
  if (lock >= 0) close(lock);
  if (!fs::exists(docJs)) {
    why = "npm could not install imsc: " + testtools::ReadFile(mods / "npm.log");
    return {};
  }
  return mods.string();
}

// What imscJS shows of a document: one entry per region shown at each event, "begin end id" mapped to its
// place "left top width height" and content.
struct ShownRegion {
  std::string when, id;
  double left = 0, top = 0, width = 0, height = 0;
  std::string content;
};
std::vector<ShownRegion> ImscRegions(const std::string& folder, const std::string& file, std::string& log) {
  const std::string out = file + ".imsc.txt";
  const int rc = testtools::Run({testtools::FindProgram("node"),
                                 std::string(QUILLO_SOURCE_DIR) + "/tests/formats/timedtext/tools/imsc_check.js", folder,
                                 "--regions", file},
                                out);
  log = testtools::ReadFile(out);
  std::vector<ShownRegion> shown;
  if (rc != 0) return shown;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    ShownRegion r;
    std::string begin, end;
    l >> begin >> end >> r.id >> r.left >> r.top >> r.width >> r.height;
    r.when = begin + " " + end;
    std::getline(l >> std::ws, r.content);
    shown.push_back(r);
  }
  return shown;
}

// The region declarations of an IMSC text document: id to "origin" and "extent" percents.
std::map<std::string, std::pair<std::string, std::string>> DeclaredRegions(const std::string& doc) {
  std::map<std::string, std::pair<std::string, std::string>> regions;
  auto attr = [](const std::string& tag, const std::string& name) {
    const size_t at = tag.find(name + "=\"");
    if (at == std::string::npos) return std::string();
    const size_t b = at + name.size() + 2;
    return tag.substr(b, tag.find('"', b) - b);
  };
  for (size_t at = doc.find("<region "); at != std::string::npos; at = doc.find("<region ", at + 1)) {
    const std::string tag = doc.substr(at, doc.find('>', at) - at);
    regions[attr(tag, "xml:id")] = {attr(tag, "tts:origin"), attr(tag, "tts:extent")};
  }
  return regions;
}

// "x% y%" of a W x H raster in pixels.
std::pair<double, double> PercentPair(const std::string& text, double W, double H) {
  double x = -1, y = -1;
  std::sscanf(text.c_str(), "%lf%% %lf%%", &x, &y);
  return {x * W / 100.0, y * H / 100.0};
}

// The reference reader parses both image-subtitle documents it can read, IMSC text (112) and SMPTE-TT with
// images (107), and shows each caption in the region the document meant for it.
TEST(ImageSubtitleText, ImscReaderShowsTheRegions) {
  std::string why;
  const std::string mods = ImscReaderFolder(why);
  ASSERT_FALSE(mods.empty()) << why;
  {
    ExportRun run;
    run.layer.settings.nVideoMode = 4;
    run.Row(1, "Top caption", "00:00:01:00");
    run.Row(2, "Bottom caption", "00:00:03:00");
    run.Row(3, "Left\\par side", "00:00:05:00");
    run.doc.GetRow(1)->SetVertPos(0.0f);
    run.doc.GetRow(2)->SetVertPos(-2.0f);
    run.doc.GetRow(3)->SetVertPos(-1.0f);
    run.doc.GetRow(3)->SetJustify(kJustifyLeft);
    const std::string doc = TextDocument(run, 112);
    const std::string file = run.folder + "/imsc.ttml";
    ASSERT_TRUE(CAtomicFile::SaveWholeFile(file, doc));
    std::string log;
    const std::vector<ShownRegion> shown = ImscRegions(mods, file, log);
    ASSERT_EQ(shown.size(), 3u) << log << doc;
    const auto declared = DeclaredRegions(doc);
    ASSERT_EQ(declared.size(), 3u) << doc;
    const char* texts[] = {"\"Top caption\"", "\"Bottom caption\"", "\"Left\\nside\""};
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const ShownRegion& r = shown[i];
      EXPECT_EQ(r.id, "Region_" + std::to_string(i + 1));
      EXPECT_EQ(r.content, texts[i]);
      ASSERT_TRUE(declared.count(r.id)) << r.id;
      const auto [left, top] = PercentPair(declared.at(r.id).first, 1920, 1080);
      const auto [width, height] = PercentPair(declared.at(r.id).second, 1920, 1080);
      EXPECT_NEAR(r.left, left, 0.01);
      EXPECT_NEAR(r.top, top, 0.01);
      EXPECT_NEAR(r.width, width, 0.01);
      EXPECT_NEAR(r.height, height, 0.01);
      EXPECT_GT(r.width, 0);
      EXPECT_GT(r.height, 0);
      EXPECT_LE(r.left + r.width, 1920.01);
      EXPECT_LE(r.top + r.height, 1080.01);
    }
    EXPECT_EQ(shown[0].when, "1.000 3.000");
    // Top above the middle, bottom below it; the two-line block taller than the one-line ones.
    EXPECT_LT(shown[0].top + shown[0].height, 540);
    EXPECT_GT(shown[1].top, 540);
    EXPECT_GT(shown[2].height, shown[0].height * 1.5);
    EXPECT_LT(shown[2].left, shown[0].left);
  }
  {
    ExportRun run;
    run.ThreeCaptions();
    run.doc.SetImagePrefix(u"A&B<");
    run.doc.SetScriptName(u"subs.xml");
    run.layer.settings.nVideoMode = 5;
    CByteSink sink;
    ASSERT_EQ(run.Write(107, sink), 0);
    const std::string out = run.folder + "/u";
    const std::vector<std::string> names = run.Unzip(sink, out);
    ASSERT_EQ(names.size(), 4u);
    std::string log;
    const std::vector<ShownRegion> shown = ImscRegions(mods, out + "/subs.xml", log);
    ASSERT_EQ(shown.size(), 3u) << log << testtools::ReadFile(out + "/subs.xml");
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(shown[i].id, "region1");
      EXPECT_EQ(shown[i].left, 0);
      EXPECT_EQ(shown[i].top, 0);
      EXPECT_EQ(shown[i].width, 3840);
      EXPECT_EQ(shown[i].height, 2160);
      EXPECT_EQ(shown[i].content, "image:" + names[i]);
    }
  }
}

}  // namespace
