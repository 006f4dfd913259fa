// USF cue lists, .yc images and their cinema conversion (exports 104 and 105).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/BatchExitCodes.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "formats/FormatRegistry.h"
#include "formats/broadcast/CDlpCinema.h"
#include "formats/broadcast/CUsfFile.h"
#include "platform/ByteIO.h"
#include "platform/CChildProcess.h"
#include "platform/Reporter.h"
#include "tests/TestFiles.h"
#include "video/export/CImageSubtitleExport.h"

namespace {

// Builds cue lists and .yc images in memory, decodes them with CUsfFile and CDlpCinema, and runs
// the exports 104 and 105 in a scratch folder. PutWord is the base of the image builders and
// writes the low byte first, so 0x0FF1 becomes F1 0F. Conversion holds the folders, options and
// context of an export: a test puts its input files there, calls Run, and then examines the XML,
// the names of the files left in the out folder and the verdicts of outside tools.
void PutWord(std::string& out, uint16_t w) {
  out.push_back(static_cast<char>(w & 0xFF));
  out.push_back(static_cast<char>(w >> 8));
}

// The 32-byte header of a .yc image.
std::string YcHeader(uint16_t width, uint16_t height, uint16_t compression) {
  std::string out = "UYC ";
  PutWord(out, 0);
  PutWord(out, width);
  PutWord(out, height);
  PutWord(out, compression);
  // Four mark bytes, four words and these 20 zeros make 32 bytes.
  out.append(20, '\0');
  return out;
}

// A raw image (with or without its header): every line luma, chroma, alpha of constant words.
std::string RawYc(uint16_t width, uint16_t height, uint16_t luma, uint16_t chroma, uint16_t alpha,
                  bool bHeader = true) {
  std::string out;
  if (bHeader) {
    out = YcHeader(width, height, 0);
  } else {
    PutWord(out, width);
    PutWord(out, height);
  }
  for (int line = 0; line < height; ++line)
    for (uint16_t w : {luma, chroma, alpha})
      for (int i = 0; i < width / 2; ++i) PutWord(out, w);
  return out;
}

// Run-length data of one constant image: each plane of each line as one run.
std::string RleYc(uint16_t width, uint16_t height, uint16_t luma, uint16_t chroma, uint16_t alpha) {
  std::string out = YcHeader(width, height, 1);
  // Run-length lines store alpha first, then luma and chroma, whereas raw lines start with luma
  // and end with alpha.
  for (int line = 0; line < height; ++line)
    for (uint16_t w : {alpha, luma, chroma}) {
      // A run is the mark 0FF1, the number of words and the repeated word; a plane of 8 pixels is
      // 0FF1, 4, value.
      PutWord(out, 0x0FF1);
      PutWord(out, static_cast<uint16_t>(width / 2));
      PutWord(out, w);
    }
  return out;
}

// A constant identifier makes the XML predictable. It is in capitals while the package test
// expects small letters, so the conversion to lower case is covered too.
class FixedUuid : public IUuidSource {
public:
  std::string NewUuid() override { return "0A1B2C3D-0000-4000-8000-00000000ABCD"; }
};

struct Conversion {
  CScratchDir dir;
  CSilentReporter reporter;
  // Built from reporter, so reporter has to be declared before it.
  FormatContext ctx{reporter};
  FixedUuid uuids;
  CSubtitleImageLayer images;
  ExportOptions options;
  CQuilloDoc doc;

  Conversion() {
    // The context points to members of this object, which therefore must outlive each run.
    ctx.pUuids = &uuids;
    ctx.pImages = &images;
    std::filesystem::create_directory(dir.Path() / "in");
    std::filesystem::create_directory(dir.Path() / "out");
    options.ExportInputFile = dir / "in/cues.usf";
    options.ExportFile = dir / "out/subs.xml";
  }
  void Put(const std::string& name, const std::string& bytes) { WriteWholeFile(dir / ("in/" + name), bytes); }
  // The document stays as constructed: the cues come from the file named in ExportInputFile.
  int Run(int id) { return ExportDocumentFile(doc, &GetDocFormatTable(), id, options.ExportFile, options, ctx); }
  std::string Xml() { return ReadWholeFile(options.ExportFile); }
  std::set<std::string> OutFiles() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "out")) names.insert(e.path().filename());
    return names;
  }
  int Tool(const std::vector<std::string>& argv) {
    const ChildProcessResult r = CChildProcess::Run(argv, CChildProcess::EnvironmentWith({}), 20000, dir / "tool.txt");
    // A tool that could not be started gives -1, so a missing program fails the check instead of
    // passing it.
    return r.bStarted ? r.nExitCode : -1;
  }
  // Pillow's verdict on a condition over the image `im` of a file in the scratch folder: 0 when it holds.
  int Pillow(const std::string& name, const std::string& condition) {
    // The condition is pasted into the Python source as it is, while the path travels as an
    // argument and needs no quoting. An exception in Python also ends with a code other than 0.
    return Tool({"/usr/bin/python3", "-c",
                 "import sys; from PIL import Image; im = Image.open(sys.argv[1]); sys.exit(0 if " + condition +
                     " else 1)",
                 dir / name});
  }
};

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // Moves on by one character after a hit, so overlapping occurrences count: "aa" is found twice
  // in "aaa".
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

TEST(UsfCueList, LinesTokensAndSyntaxErrors) {
  struct Case {
    const char* text;
    int result;
    size_t cues;
  };
  // A syntax error anywhere discards the cues read before it, as the last entry shows: two good
  // lines, then a bad one, give no cue at all. Names that lead out of the folder count as syntax
  // errors too.
  const Case cases[] = {
      {"SUBTITLE 01:00:00:15 a.yc 100 400\n", CUsfFile::kOk, 1},
      {"REM SUBTITLE 01:00:00:15 a.yc 1 2\n; comment\n\n  \t\n", CUsfFile::kOk, 0},
      {"  \tsubtitle=01:00:00:00\r\n", CUsfFile::kOk, 1},  // any case, "=" separates, a clear cue
      {"SUBTITLE,01:00:00:15xyz;a.yc,1=2\n", CUsfFile::kOk, 1},  // only 11 characters of the time code
      {"OTHER 01:00:00:15 a.yc\n", CUsfFile::kOk, 0},
      {"SUBTITLE 1:00:00:15 a.yc 1 2\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01-00:00:15\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01:0a:00:15\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01:00:00:15 a.yc\n", CUsfFile::kSyntaxError, 0},  // a name without positions
      {"SUBTITLE 01:00:00:15 a.yc 5\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01:00:00:15 a.yc 5 -1\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01:00:00:15 ../a.yc 1 2\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01:00:00:15 sub\\..\\..\\a.yc 1 2\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01:00:00:15 /etc/a.yc 1 2\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01:00:00:15 \\a.yc 1 2\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01:00:00:15 C:a.yc 1 2\n", CUsfFile::kSyntaxError, 0},
      {"SUBTITLE 01:00:00:00\nSUBTITLE 01:00:00:15 ok.yc 1 2\nSUBTITLE bad\n", CUsfFile::kSyntaxError, 0},
  };
  for (const Case& c : cases) {
    CByteSource source{std::string_view(c.text)};
    CSubtitleCache cache;
    // -1 is no valid count, so a reader that leaves n untouched on an error is noticed.
    int n = -1;
    EXPECT_EQ(CUsfFile::Read(source, "/pkg", cache, n), c.result) << c.text;
    EXPECT_EQ(cache.cues.size(), c.cues) << c.text;
    EXPECT_EQ(n, static_cast<int>(c.cues)) << c.text;
  }
}

TEST(UsfCueList, CueFieldsPathsAndLongLines) {
  // The third line is cut after its 132 blanks; the blank part is skipped and the rest is read as
  // a cue, which makes three.
  const std::string text = "SUBTITLE 01:02:03:15 sub\\a.yc 70000 400\n"
                           "SUBTITLE 01:02:04:00\n" +
                           // A line longer than 132 characters continues as a line of its own.
                           std::string(132, ' ') + "SUBTITLE 02:00:00:00\n";
  CByteSource source{std::string_view(text)};
  CSubtitleCache cache;
  int n = 0;
  ASSERT_EQ(CUsfFile::Read(source, "/pkg", cache, n), CUsfFile::kOk);
  ASSERT_EQ(n, 3);
  const UsfCue& c = cache.cues[0];
  EXPECT_EQ(c.nHours, 1);
  EXPECT_EQ(c.nMinutes, 2);
  EXPECT_EQ(c.nSeconds, 3);
  EXPECT_EQ(c.nFrames, 15);
  EXPECT_EQ(c.strImageName, "sub\\a.yc");
  // The path is the given folder plus the name with its backslash turned into a slash; the name
  // itself stays as written.
  EXPECT_EQ(c.strImagePath, "/pkg/sub/a.yc");
  // 70000 - 65536 = 4464.
  EXPECT_EQ(c.x, 70000 & 0xFFFF);  // kept as 16 bits
  EXPECT_EQ(c.y, 400);
  EXPECT_FALSE(cache.cues[1].HasImage());
  EXPECT_EQ(cache.cues[2].nHours, 2);

  CSubtitleCache missing;
  EXPECT_EQ(CUsfFile::Read("/nonexistent/cues.usf", missing, n), CUsfFile::kCannotOpen);
}

TEST(UsfYcImage, HeadersRunsAndBadData) {
  CDlpCinema dlp;
  ASSERT_TRUE(dlp.AllocateBuffers());
  // The decoder is shared by the calls, so each image has to replace the size and planes of the
  // one before.
  const auto decode = [&](const std::string& bytes) {
    CByteSource source{std::string_view(bytes)};
    return dlp.read_yc_file(source, "x.yc");
  };
  // Without a header: width and height in the first four bytes, raw data.
  ASSERT_EQ(decode(RawYc(720, 80, 0x1234, 0x8080, 0xFF00, false)), CDlpCinema::kYcOk);
  EXPECT_EQ(dlp.ImageWidth(), 720);
  EXPECT_EQ(dlp.ImageHeight(), 80);
  EXPECT_EQ(dlp.PlaneWord(0, 79, 359), 0x1234);
  EXPECT_EQ(dlp.PlaneWord(2, 0, 0), 0xFF00);
  ASSERT_EQ(decode(RleYc(8, 2, 0x5050, 0x7F81, 0x00FF)), CDlpCinema::kYcOk);
  EXPECT_EQ(dlp.PlaneWord(1, 1, 3), 0x7F81);

  // One line of a 6-pixel image (three words a plane): the escaped mark, an empty run, a run and literals.
  std::string rle = YcHeader(6, 1, 1);
  // A doubled mark stands for one literal 0FF1. The next mark has the count 0 and yields nothing,
  // so the 7 is dropped and the literals 1 and 2 fill the line.
  for (uint16_t w : {0x0FF1, 0x0FF1, 0x0FF1, 0, 7, 1, 2}) PutWord(rle, w);         // alpha: 0FF1, 1, 2
  for (uint16_t w : {0x0FF1, 3, 9}) PutWord(rle, w);                              // luma: 9, 9, 9
  for (uint16_t w : {4, 0x0FF1, 2, 5}) PutWord(rle, w);                           // chroma: 4, 5, 5
  ASSERT_EQ(decode(rle), CDlpCinema::kYcOk);
  EXPECT_EQ(dlp.PlaneWord(2, 0, 0), 0x0FF1);
  EXPECT_EQ(dlp.PlaneWord(2, 0, 1), 1);
  EXPECT_EQ(dlp.PlaneWord(2, 0, 2), 2);
  EXPECT_EQ(dlp.PlaneWord(0, 0, 2), 9);
  EXPECT_EQ(dlp.PlaneWord(1, 0, 0), 4);
  EXPECT_EQ(dlp.PlaneWord(1, 0, 2), 5);

  std::string pastLine = YcHeader(6, 1, 1);
  for (uint16_t w : {1, 0x0FF1, 3, 9}) PutWord(pastLine, w);  // a run of 3 after one word: past the line
  std::string cutRle = RleYc(8, 2, 1, 2, 3);
  // One word less than the last run needs.
  cutRle.resize(cutRle.size() - 2);
  std::string cutRaw = RawYc(8, 2, 1, 2, 3);
  cutRaw.pop_back();
  struct Bad {
    std::string bytes;
    int result;
  };
  // The header with height 1081 has no image data, yet the result is kYcTooHigh and not
  // kYcCorrupt: the size is checked before the data.
  const Bad bad[] = {
      {RawYc(1922, 1, 0, 0, 0), CDlpCinema::kYcTooWide},
      {YcHeader(8, 1081, 0), CDlpCinema::kYcTooHigh},
      {pastLine, CDlpCinema::kYcCorrupt},
      {cutRle, CDlpCinema::kYcCorrupt},
      {cutRaw, CDlpCinema::kYcCorrupt},
      {"UYC \x01\x02", CDlpCinema::kYcCorrupt},
      {"\x01", CDlpCinema::kYcCorrupt},
  };
  for (const Bad& b : bad) EXPECT_EQ(decode(b.bytes), b.result) << b.bytes.size();
  EXPECT_EQ(dlp.read_yc_file("/nonexistent.yc"), CDlpCinema::kYcCannotOpen);
}

TEST(UsfYcImage, ColoursAndPlacement) {
  uint32_t white, black;
  // Video luma runs from 16 to 235 and chroma 128 is neutral, so the pair gives white and black.
  // The colours sit in the top three bytes, red highest; the lowest byte, alpha on the canvas, is
  // left 0.
  CDlpCinema::YuvPairToRgb(235, 16, 128, 128, white, black);
  EXPECT_EQ(white >> 24, 255u);
  EXPECT_GE((white >> 16) & 0xFF, 254u);
  EXPECT_EQ((white >> 8) & 0xFF, 255u);
  EXPECT_EQ(black, 0u);
  uint32_t red, red2;
  CDlpCinema::YuvPairToRgb(81, 81, 90, 240, red, red2);  // BT.601 red
  EXPECT_GE(red >> 24, 250u);
  EXPECT_LE((red >> 16) & 0xFF, 3u);
  EXPECT_LE((red >> 8) & 0xFF, 3u);

  CDlpCinema dlp;
  ASSERT_TRUE(dlp.AllocateBuffers());
  // The low byte of a word belongs to the left pixel: alpha 0x80FF gives FF at column 200 and 80
  // at column 201.
  const std::string yc = RawYc(4, 2, 0xEBEB, 0x8080, 0x80FF);
  CByteSource source{std::string_view(yc)};
  ASSERT_EQ(dlp.read_yc_file(source, "x.yc"), CDlpCinema::kYcOk);
  UsfCue cue;
  cue.x = 100;  // 200 pixels from the left
  cue.y = 31;   // 10 lines below the first active line: row 20 of the interlaced frame
  const UsfVideoFrame frame = CDlpCinema::VideoFrameOf(0);
  dlp.YuvToCanvas(cue, true, frame);
  EXPECT_EQ(dlp.CanvasPixel(199, 20), 0u);
  EXPECT_EQ(dlp.CanvasPixel(200, 20) & 0xFF, 0xFFu);
  EXPECT_EQ(dlp.CanvasPixel(201, 20) & 0xFF, 0x80u);
  EXPECT_EQ(dlp.CanvasPixel(203, 21) & 0xFF, 0x80u);
  EXPECT_EQ(dlp.CanvasPixel(200, 22), 0u);
  dlp.YuvToCanvas(cue, false, frame);  // DLP: at the origin
  EXPECT_EQ(dlp.CanvasPixel(0, 0) & 0xFF, 0xFFu);
  EXPECT_EQ(dlp.CanvasPixel(3, 1) & 0xFF, 0x80u);
  // Placed past the right edge: nothing wraps onto the next row.
  cue.x = 959;
  // The image starts at column 959 * 2 = 1918 and is 4 pixels wide, so its last two columns fall
  // outside the 1920 and are dropped.
  dlp.YuvToCanvas(cue, true, frame);
  EXPECT_EQ(dlp.CanvasPixel(1918, 20) & 0xFF, 0xFFu);
  EXPECT_EQ(dlp.CanvasPixel(0, 21), 0u);
}

TEST(UsfConversion, PositionsAndFrames) {
  struct Case {
    float value;
    const char* text;
  };
  // Digits after the first decimal are cut off and not rounded: 39.5833 gives 39.5. A value cut to
  // zero loses its minus sign, so -0.04 gives 0.0.
  const Case cases[] = {{39.5833f, "39.5"}, {39.6296f, "39.6"}, {-0.04f, "0.0"}, {0.05f, "0.0"},
                        {-0.5f, "-0.5"},    {-12.34f, "-12.3"}, {50.0f, "50.0"}};
  for (const Case& c : cases) EXPECT_EQ(CDlpCinema::PositionText(c.value), c.text) << c.value;
  EXPECT_EQ(CDlpCinema::VideoFrameOf(4).nHeight, 583);
  EXPECT_EQ(CDlpCinema::VideoFrameOf(9).nLastLine, 560);
  EXPECT_EQ(CDlpCinema::FramesPerSecondOf(3), 25);
  EXPECT_EQ(CDlpCinema::FramesPerSecondOf(7), 30);
}

// The DCSubtitle package: a clear third cue ends the second subtitle, ticks of 1/250 s, the image places,
// the PNGs at the images' sizes; xmllint and pngcheck accept what is written.
TEST(UsfConversion, DcSubtitlePackage) {
  Conversion run;
  run.Put("cues.usf",
          "REM made by hand\r\n"
          "SUBTITLE 01:00:00:15 img&1.yc 760 480\r\n"
          "SUBTITLE 01:00:02:00 sub/two.yc 100 100\r\n"
          "SUBTITLE 01:00:03:29\r\n");
  run.Put("img&1.yc", RleYc(400, 100, 0xEBEB, 0x8080, 0xFFFF));
  std::filesystem::create_directory(run.dir.Path() / "in/sub");
  run.Put("sub/two.yc", RawYc(20, 10, 0x1010, 0x8080, 0x0000, false));
  run.options.DlpMovieTitle = "A <Title> & \"more\"";
  run.options.DlpReelNumber = "1";
  run.options.ExportXmlLanguage = "de";
  ASSERT_EQ(run.Run(104), 0) << run.reporter.m_strLastMessage;
  const std::string xml = run.Xml();
  EXPECT_EQ(Count(xml, "<Subtitle "), 2u) << xml;
  EXPECT_NE(xml.find("<SubtitleID> 0a1b2c3d-0000-4000-8000-00000000abcd </SubtitleID>\r\n"), std::string::npos);
  EXPECT_NE(xml.find("<MovieTitle> A &lt;Title&gt; &amp; &quot;more&quot; </MovieTitle>"), std::string::npos);
  // 15 frames of 30 are half a second, 125 of the 250 ticks. The out time is the start of the next
  // cue.
  EXPECT_NE(xml.find("<Subtitle SpotNumber=\"1\" TimeIn=\"01:00:00:125\" TimeOut=\"01:00:02:000\" "
                     "FadeUpTime=\"0\" FadeDownTime=\"0\">"),
            std::string::npos)
      << xml;
  // Offsets of the image's centre from the frame's centre, in percent. Across: 760 * 2 + 200 - 960
  // = 760, and 760 / 1920 = 39.58. Down: (480 - 21) * 2 + 50 - 540 = 428, and 428 / 1080 = 39.63.
  EXPECT_NE(xml.find("<Image HAlign=\"center\" HPosition=\"39.5\" VAlign=\"center\" VPosition=\"39.6\"> "
                     "img&amp;1.png </Image>"),
            std::string::npos)
      << xml;
  // 29 * 250 / 30 = 241.67 is rounded to tick 242. The clear cue gives this out time but no
  // subtitle of its own.
  EXPECT_NE(xml.find("SpotNumber=\"2\" TimeIn=\"01:00:02:000\" TimeOut=\"01:00:03:242\""), std::string::npos);
  // Equal counts mean that no LF stands without its CR.
  EXPECT_EQ(Count(xml, "\n"), Count(xml, "\r\n"));
  // The image from the subfolder lands directly beside the XML, without a subfolder there.
  EXPECT_EQ(run.OutFiles(), (std::set<std::string>{"subs.xml", "img&1.png", "two.png"}));
  EXPECT_EQ(run.Tool({"/usr/bin/xmllint", "--noout", run.options.ExportFile}), 0) << xml;
  EXPECT_EQ(run.Tool({"/usr/bin/pngcheck", run.dir / "out/img&1.png"}), 0);
  // The image's own size; its white, opaque pixels.
  EXPECT_EQ(run.Pillow("out/img&1.png", "im.size == (400, 100) and im.getpixel((399, 99))[3] == 255 and "
                                        "im.getpixel((0, 0))[0] == 255"),
            0);
}

// Two images with one file title in two folders give two PNGs; one image named twice gives one.
TEST(UsfConversion, PngNamesKeepImagesApart) {
  Conversion run;
  std::filesystem::create_directory(run.dir.Path() / "in/sub");
  run.Put("cues.usf",
          "SUBTITLE 00:00:01:00 a.yc 0 30\nSUBTITLE 00:00:02:00 sub/a.yc 0 30\nSUBTITLE 00:00:03:00 a.yc 0 30\n"
          "SUBTITLE 00:00:04:00\n");
  run.Put("a.yc", RawYc(8, 2, 0xEBEB, 0x8080, 0xFFFF));
  run.Put("sub/a.yc", RawYc(6, 2, 0x1010, 0x8080, 0xFFFF));
  ASSERT_EQ(run.Run(104), 0);
  const std::string xml = run.Xml();
  // The first and third cue share a.png, and the image from the subfolder gets the suffix.
  EXPECT_EQ(Count(xml, "> a.png </Image>"), 2u) << xml;
  EXPECT_EQ(Count(xml, "> a_2.png </Image>"), 1u) << xml;
  EXPECT_EQ(run.OutFiles(), (std::set<std::string>{"subs.xml", "a.png", "a_2.png"}));
}

// The SMPTE-TT package: frame times at the export rate, the whole frame as each PNG, and the last image cue
// kept for 150 frames.
TEST(UsfConversion, SmpteTtPackage) {
  Conversion run;
  run.Put("cues.usf",
          "SUBTITLE 00:00:01:00 a.yc 10 30\n"
          "SUBTITLE 00:00:02:00\n"
          "SUBTITLE 00:00:10:00 b.yc 20 40\n");
  run.Put("a.yc", RawYc(8, 4, 0xEBEB, 0x8080, 0xFFFF));
  run.Put("b.yc", RleYc(8, 4, 0xEBEB, 0x8080, 0xFFFF));
  run.options.DlpUsfVideoMode = 3;    // NTSC 720 x 485
  run.options.DlpUsfTimeCodeMode = 1; // 30 non-drop
  run.options.ExportFrameRate = 5;    // 50
  ASSERT_EQ(run.Run(105), 0) << run.reporter.m_strLastMessage;
  const std::string xml = run.Xml();
  EXPECT_NE(xml.find("ttp:timeBase=\"media\" ttp:frameRate=\"50\" tts:extent=\"720px 485px\">"), std::string::npos)
      << xml;
  // Frame 30 of the cue list is doubled to 60, which at 50 frames a second is 1 second and 10
  // frames; frame 60 becomes 120, or 2 seconds and 20 frames.
  EXPECT_NE(xml.find("<div region=\"region1\" begin=\"00:00:01:10\" end=\"00:00:02:20\" "
                     "smpte:backgroundImage=\"a.png\"/>"),
            std::string::npos)
      << xml;
  // 300 + 150 frames of 30, doubled and read at 50: 18 seconds.
  EXPECT_NE(xml.find("begin=\"00:00:12:00\" end=\"00:00:18:00\" smpte:backgroundImage=\"b.png\""), std::string::npos)
      << xml;
  EXPECT_EQ(run.Tool({"/usr/bin/xmllint", "--noout", run.options.ExportFile}), 0) << xml;
  // x 10 is column 20 and y 30 is row (30 - 21) * 2 = 18, so the image's first pixel is opaque and
  // its left neighbour is transparent.
  EXPECT_EQ(run.Pillow("out/a.png", "im.size == (720, 485) and im.getpixel((20, 18))[3] == 255 and "
                                    "im.getpixel((19, 18))[3] == 0"),
            0);
}

// Every failure leaves neither the XML file nor any PNG, and gives its exit code.
TEST(UsfConversion, FailuresLeaveNothing) {
  struct Case {
    const char* cues;
    std::string second;
    int exitCode;
  };
  // The first image is good in each entry, so an image that fails does so after a.yc could already
  // have been converted, and what was written by then has to be removed.
  const Case cases[] = {
      {"SUBTITLE 00:00:01:00 a.yc 0 30\nSUBTITLE 00:00:02:00 b.yc 0 30\nSUBTITLE 00:00:03:00\n",
       RawYc(1922, 2, 0, 0, 0), 200},
      {"SUBTITLE 00:00:01:00 a.yc 0 30\nSUBTITLE 00:00:02:00 b.yc 0 30\n", "UYC \x01", 204},  // header cut
      {"SUBTITLE 00:00:01:00 a.yc 0 30\nSUBTITLE 00:00:02:00 missing.yc 0 30\n", "", 204},
      {"SUBTITLE 00:00:01:00 a.yc 0 30\nSUBTITLE 00:00:02:00 ../b.yc 0 30\n", "", 204},
      {"SUBTITLE 00:00:01:00 a.yc 0 30\nSUBTITLE 00:00:02:00 b.yc 0 30\n", YcHeader(8, 2, 1), 200},  // no data
  };
  for (int id : {104, 105})
    for (const Case& c : cases) {
      // A new scratch folder for each case, so files of an earlier case cannot disturb the check
      // for an empty folder.
      Conversion run;
      run.Put("cues.usf", c.cues);
      run.Put("a.yc", RawYc(8, 2, 0xEBEB, 0x8080, 0xFFFF));
      // An empty string means that b.yc is not created, as the cases of the missing file and the
      // refused path need.
      if (!c.second.empty()) run.Put("b.yc", c.second);
      const int error = run.Run(id);
      EXPECT_EQ(BatchExitCodeOf(error, BatchPhase::Export), c.exitCode) << c.cues;
      EXPECT_TRUE(run.OutFiles().empty()) << c.cues;
    }
  // Without the renderer's PNG encoder, or without a cue list.
  Conversion run;
  run.Put("cues.usf", "SUBTITLE 00:00:01:00 a.yc 0 30\n");
  run.Put("a.yc", RawYc(8, 2, 0xEBEB, 0x8080, 0xFFFF));
  // Without pImages there is nothing to encode the PNGs with, so the export fails although cue
  // list and image are good.
  run.ctx.pImages = nullptr;
  EXPECT_EQ(BatchExitCodeOf(run.Run(104), BatchPhase::Export), 200);
  EXPECT_TRUE(run.OutFiles().empty());
  // pImages is still null here, yet the code is 204 and not 200: the lack of a cue list is
  // reported first.
  run.options.ExportInputFile.clear();
  EXPECT_EQ(BatchExitCodeOf(run.Run(104), BatchPhase::Export), 204);
}

}  // namespace
