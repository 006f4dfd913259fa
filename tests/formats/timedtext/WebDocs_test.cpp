// The web packages (SAMI import, Media Player, RealPlayer, Captionate), the zip packager, the document imports
// (Transtation, ProCAP Author), the merge round trip, Word through the office suite and the script-command
// captions of Windows Media files; outside tools (ffmpeg, xmllint, unzip, soffice) as oracles where present.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/MergeFile.h"
#include "formats/common/CueRichText.h"
#include "formats/timedtext/CWmvFile.h"
#include "formats/timedtext/CZipQueue.h"
#include "formats/timedtext/CaptionateFile.h"
#include "formats/timedtext/ProcapAuthorFile.h"
#include "formats/timedtext/RealPlayerFile.h"
#include "formats/timedtext/RtfFile.h"
#include "formats/timedtext/SamiFile.h"
#include "formats/timedtext/TranstationFile.h"
#include "formats/timedtext/WordDocument.h"
#include "platform/ByteIO.h"
#include "platform/CZipArchive.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "TestTools.h"

namespace fs = std::filesystem;
using testtools::FindProgram;
using testtools::ReadFile;
using testtools::WriteFile;

namespace {

// Each test that writes files gets a folder of its own, so names such as out.zip can't clash
// between tests. The folder and its contents go when the object leaves scope, also when an ASSERT
// returns early.
struct Scratch {
  fs::path dir;
  Scratch() {
    // mkdtemp overwrites the six X in place, so the template has to be a writable string and not a
    // literal.
    std::string t = (fs::temp_directory_path() / "quillo-webdocs-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  ~Scratch() {
    // The error_code overload reports a failure through ec, so that a folder that can't be removed
    // doesn't throw out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string operator/(const std::string& n) const { return (dir / n).string(); }
};

// Builds a document row by row and reads rows back in a form that compares easily. Row numbers
// start at 1, and a bar stands for a line break both in Add and in Text, so "Hello|World" goes in
// and comes out the same.
struct Doc {
  CQuilloDoc doc;
  explicit Doc(int mode = 0) {
    doc.SetTimeCodeMode(mode);
    doc.GetProgram()->RemoveAllRows();
  }
  // An empty text leaves the row with its start time but no caption text, which the exports below
  // turn into a clear. The attributes apply to every line of the caption. The row is returned so
  // that a test can set its layout in the same statement.
  CGridRow* Add(const std::string& start, const std::string& text, uint8_t attrs = 0, uint16_t display = 0) {
    CGridRow* r = doc.AddRow();
    r->SetStartTimeText(start);
    r->SetDisplayMode(display);
    if (!text.empty()) {
      CCueText t;
      size_t b = 0;
      // Cuts the text at each bar. For "Hello|World" the first pass has b 0 and e 5, the second b
      // 6 and no further bar, which takes the rest and ends the loop. A bar at the end therefore
      // gives a last empty line.
      for (;;) {
        const size_t e = text.find('|', b);
        CCueLine line;
        line.Append(Utf8ToUtf16(text.substr(b, e == std::string::npos ? std::string::npos : e - b)), attrs);
        t.push_back(line);
        if (e == std::string::npos) break;
        b = e + 1;
      }
      r->SetText(CueTextToRtf(t, DefaultCaptionCharFormat(), PFA_CENTER));
    }
    return r;
  }
  // The plain text has a carriage return between lines, which becomes the bar that Add accepts.
  std::string Text(int row) const {
    std::u16string t;
    doc.GetRowPlainText(row, t);
    for (auto& c : t)
      if (c == u'\r') c = u'|';
    return Utf16ToUtf8(t);
  }
  // One run without the italic bit is enough for false. A row without runs counts as italic, so
  // check the row's text along with it.
  bool Italic(int row) const {
    std::string rtf;
    doc.GetRowText(row, rtf);
    for (const auto& l : RtfToCueText(rtf))
      for (const auto& r : l.runs)
        if (!(r.attrs & kCueItalic)) return false;
    return true;
  }
  // A row that doesn't exist gives "none", so a missing row shows up as a failed comparison and
  // not as a null pointer access.
  std::string Start(int row) const { return doc.GetRow(row) ? doc.GetRow(row)->GetStartTimeText() : "none"; }
};

// Runs a format's reader on bytes held in memory, with messages silenced, and returns the reader's
// own code; 0 is success. Rows go to the caller's document, which isn't emptied here.
int Read(const FormatFunctions& f, const std::string& bytes, CQuilloDoc& doc, const ImportOptions& o = {}) {
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  CByteSource src(bytes);
  return f.pfnRead(src, o, doc, ctx);
}

// Runs a format's writer into a memory sink. The output string is replaced whatever the result
// code, so a test can also check that a refused export left nothing. Formats that put their files
// on disk return kFormatNoOutput, and the tests then read those files.
int Write(const FormatFunctions& f, const CQuilloDoc& doc, ExportOptions& o, std::string& out,
          IReporter* pReporter = nullptr) {
  CSilentReporter silent;
  FormatContext ctx(pReporter ? *pReporter : silent);
  CByteSink sink;
  const int r = f.pfnWrite(doc, o, sink, ctx);
  out = sink.Bytes();
  return r;
}

// Turns CR LF pairs into plain line feeds so that expected strings can be written with \n alone. A
// lone carriage return stays.
std::string Crlf(std::string s) { return std::regex_replace(s, std::regex("\r\n"), "\n"); }

// ---- SAMI import ---------------------------------------------------------------------------------------

TEST(SamiImport, TimesTextsAndEntities) {
  // The syncs are out of time order, their paragraphs are mostly left open, and one Start value is
  // quoted, so the reader has to cope with loose markup as well as with the plain form.
  const std::string sami =
      "<SAMI><HEAD></HEAD>\n<BODY class=x>\n"
      "<SYNC Start=1500><P Class=ENCC>Hello\n"
      "<SYNC Start=1000 End=2000><P>A\nB\n"
      "<SYNC Start=\"3000\"><P>Tom &amp; Jerry &#233; <b>bold</b> x<br>y\n"
      "<SYNC Start=4000><P>&nbsp;\n"
      "<SYNC Start=5000><P><SPAN Style=\"text-align:right;\">right</SPAN>\n"
      "</BODY></SAMI>\n";
  Doc d;
  ImportOptions o;
  o.ImportFrameRate = 0;  // 30 fps
  ASSERT_EQ(Read(g_SamiMediaPlayerFunctions, sami, d.doc, o), 0);
  ASSERT_EQ(d.doc.GetRowCount(), 5);
  // 1500 ms at 30 frames a second is 1 second and 15 frames. The row stays first although the next
  // sync is earlier: rows follow the order of the file, not of the times.
  EXPECT_EQ(d.Start(1), "00:00:01:15");
  EXPECT_EQ(d.Text(1), "Hello");
  EXPECT_EQ(d.Start(2), "00:00:01:00");  // the Start value, not every digit of the tag
  // A line feed inside the markup counts as a space, while the br tag in the next caption makes a
  // real line break.
  EXPECT_EQ(d.Text(2), "A B");
  EXPECT_EQ(d.Text(3), "Tom & Jerry \xC3\xA9 bold x|y");
  // A sync that holds just a non-breaking space becomes an empty row and keeps its own start, so
  // it still ends the caption before it.
  EXPECT_EQ(d.Text(4), "");
  EXPECT_EQ(d.Start(4), "00:00:04:00");
  // Right alignment given in the style of a SPAN has to arrive as the row's horizontal position.
  float h = 0;
  d.doc.GetHorzPos(5, h);
  EXPECT_EQ(h, kPosBottomRight);
}

TEST(SamiImport, Utf8MarkAndDamage) {
  Doc d;
  // The three signature bytes select UTF-8 and must not show up as text.
  ASSERT_EQ(Read(g_SamiMediaPlayerFunctions, "\xEF\xBB\xBF<BODY><SYNC Start=0>caf\xC3\xA9</BODY>", d.doc), 0);
  EXPECT_EQ(d.Text(1), "caf\xC3\xA9");
  Doc latin;
  // E9 followed by a less-than sign isn't well-formed UTF-8, so the text falls back to
  // Windows-1252, where E9 is the same letter as in the first document.
  ASSERT_EQ(Read(g_SamiMediaPlayerFunctions, "<BODY><SYNC Start=0>caf\xE9</BODY>", latin.doc), 0);
  EXPECT_EQ(latin.Text(1), "caf\xC3\xA9");
  Doc bad;
  // The length 9 is passed because the data holds NUL bytes: six characters of the tag and three
  // control bytes. Without it the string would end after the tag and the damage wouldn't be
  // tested.
  EXPECT_EQ(Read(g_SamiMediaPlayerFunctions, std::string("<BODY>\0\0\x01", 9), bad.doc), kErrImportFailed);
}

// Each paragraph of a sync is a line; paragraphs of several classes go to programs of their own, the first
// class the STYLE block names to the current program; UTF-8 without a signature when it is well-formed and
// no charset is named, else Windows-1252.
TEST(SamiImport, ParagraphsClassesAndEncodings) {
  // This sheet names DECC before ENCC, while the case that uses it has the ENCC paragraph first in
  // the body. German text in program A can therefore come from the sheet's order alone. The plain
  // P rule has no class and must not take a program.
  const std::string style = "<SAMI><HEAD><STYLE TYPE=\"text/css\"><!--\nP { margin: 0 }\n"
                            ".DECC { Name: Deutsch; lang: de-DE; }\n.ENCC { Name: English; lang: en-US; }\n"
                            "--></STYLE></HEAD>\n<BODY>\n";
  // An empty list asks for a program without rows, so text that lands in the wrong program fails
  // too. In the last case the bytes C3 A9 would be one letter in UTF-8; under the named charset
  // they are two characters, which come back as C3 83 C2 A9. In the case before, byte 80 is the
  // euro sign of Windows-1252, E2 82 AC in UTF-8.
  const struct {
    const char* name;
    std::string file;
    std::vector<std::vector<std::string>> programs;  // the row texts of programs A, B, ...
  } cases[] = {
      {"two paragraphs of one class are two lines",
       "<BODY><SYNC Start=0><P Class=ENCC>Butterfly.</P><P Class=ENCC>Second.</P></BODY>",
       {{"Butterfly.|Second."}, {}}},
      {"classes into programs, first seen first",
       "<BODY><SYNC Start=0><P Class=ENCC>Butterfly.</P><P Class=DECC>Schmetterling.</P>\n"
       "<SYNC Start=2000><P Class=ENCC>&nbsp;<P Class=DECC>&nbsp;</BODY>",
       {{"Butterfly.", ""}, {"Schmetterling.", ""}}},
      {"the STYLE block's order decides", style +
       "<SYNC Start=0><P Class=ENCC>Butterfly.</P><P Class=DECC>Schmetterling.</P>\n</BODY>",
       {{"Schmetterling."}, {"Butterfly."}}},
      // The sheet's first selector right after the comment mark still names the first program: CSS 2.1
      // section 4.1.1 lets a rule follow the CDO token "<!--" directly, and the sheet names en-US first.
      {"a selector right after <!--",
       "<SAMI><HEAD><style type=\"text/css\"><!--.en-US {lang: en-US;} .de-DE {lang: de-DE;}--></style></HEAD>\n"
       "<BODY><SYNC Start=0><P Class=de-DE>Schmetterling.</P><P Class=en-US>Butterfly.</P>\n</BODY>",
       {{"Butterfly."}, {"Schmetterling."}}},
      {"UTF-8 without a signature", "<BODY><SYNC Start=0><P>caf\xC3\xA9 \xE2\x99\xAA</BODY>",
       {{"caf\xC3\xA9 \xE2\x99\xAA"}, {}}},
      {"bytes that are not UTF-8 are Windows-1252", "<BODY><SYNC Start=0><P>caf\xE9 \x80</BODY>",
       {{"caf\xC3\xA9 \xE2\x82\xAC"}, {}}},
      {"a named charset other than UTF-8 is Windows-1252",
       "<SAMI><HEAD><META charset=\"iso-8859-1\"></HEAD><BODY><SYNC Start=0><P>\xC3\xA9</BODY>",
       {{"\xC3\x83\xC2\xA9"}, {}}},
  };
  for (const auto& c : cases) {
    Doc d;
    // The expected lists cover more than one program, so the rows are removed from each of them
    // and not just from the one that Doc's constructor clears.
    for (int p = 0; p < kProgramCount; ++p) d.doc.GetProgram(p)->RemoveAllRows();  // as an import starts
    ASSERT_EQ(Read(g_SamiMediaPlayerFunctions, c.file, d.doc), 0) << c.name;
    // Compares the programs named in the case; later programs aren't looked at. The program index
    // starts at 0 and the row number at 1.
    for (size_t p = 0; p < c.programs.size(); ++p) {
      std::vector<std::string> texts;
      for (int r = 1; r <= d.doc.GetRowCount(static_cast<int>(p)); ++r) {
        std::u16string plain;
        d.doc.GetRowPlainText(r, plain, static_cast<int>(p));
        std::string t = Utf16ToUtf8(plain);
        for (char& ch : t)
          if (ch == '\r') ch = '|';
        texts.push_back(t);
      }
      EXPECT_EQ(texts, c.programs[p]) << c.name << ", program " << p;
    }
  }
}

// ---- Media Player exports -------------------------------------------------------------------------------

ExportOptions FolderOptions(const Scratch& s) {
  // With EnaDvdDir set, the package files are written loose into the folder of ExportFile, where
  // the tests read them; the zip name then serves to give that folder. The zip test sets it back
  // to 0.
  ExportOptions o;
  o.EnaDvdDir = 1;
  o.ExportFile = s / "out.zip";
  o.ExportFrameRate = 0;
  return o;
}

TEST(MediaPlayerExport, FolderModeSamiAndAsx) {
  Scratch s;
  Doc d;
  // The captions start at hour one, yet the expected syncs are 0, 2000 and 3000: the export counts
  // its times from the first caption.
  d.Add("01:00:00:00", "a < b & c");
  d.Add("01:00:02:00", "");
  d.Add("01:00:03:00", "Hello|World", kCueItalic);
  ExportOptions o = FolderOptions(s);
  std::string out;
  // kFormatNoOutput is the good result for a package, since its files are written to disk and not
  // to the sink.
  ASSERT_EQ(Write(g_SamiMediaPlayerFunctions, d.doc, o, out), kFormatNoOutput);
  const std::string smi = Crlf(ReadFile(s / "BwkMediaPlayer.smi"));
  EXPECT_TRUE(fs::exists(s / "BwkMediaPlayer.asx"));
  // The blank opening sync and the first caption, both at 0.
  EXPECT_NE(smi.find("<Sync Start=0><P Class=ENCC>\n<Sync Start=0><P Class=ENCC>a &lt; b &amp; c\n"),
            std::string::npos)
      << smi;
  // The row without text becomes a sync with a non-breaking space, which clears the caption from
  // 2000 ms on.
  EXPECT_NE(smi.find("<Sync Start=2000><P Class=ENCC>&nbsp;\n"), std::string::npos);
  EXPECT_NE(smi.find("<Sync Start=3000><P Class=ENCC>&nbsp<i>Hello<br>World</i>\n"), std::string::npos) << smi;

  // 84: one file in the sink, every sync closed.
  ASSERT_EQ(Write(g_PbsCoveFunctions, d.doc, o, out), 0);
  EXPECT_NE(Crlf(out).find("<Sync Start=0><P Class=ENCC></p></sync>\n"), std::string::npos) << out;
}

TEST(MediaPlayerExport, PageEscapesTitleAndVideoName) {
  Scratch s;
  Doc d;
  d.Add("00:00:00:00", "x");
  ExportOptions o = FolderOptions(s);
  o.WebCast.WMPTypeHTML = 1;
  // The title holds a quote and a closing script tag, which would end the page's script block
  // early if it were written unescaped.
  o.WebCast.Title = "A \"quoted\" </script> title";
  // Quotes and angle brackets are legal in file names on POSIX systems. The page is expected to
  // name the file without its folder.
  o.WebCast.VideoFilename = s / "my\"clip<x>.wmv";
  WriteFile(o.WebCast.VideoFilename, "video");
  std::string out;
  ASSERT_EQ(Write(g_SamiMediaPlayerFunctions, d.doc, o, out), kFormatNoOutput);
  const std::string page = ReadFile(s / "BwkMediaPlayer.html");
  EXPECT_EQ(page.find("</script> title"), std::string::npos);
  // Two kinds of escape are needed: entities where the title is HTML text, and \x22, \x3C and \x3E
  // where the file name stands inside a script string, as entities aren't decoded there.
  EXPECT_NE(page.find("<title>A &quot;quoted&quot; &lt;/script&gt; title</title>"), std::string::npos);
  EXPECT_NE(page.find("Player1.URL = \"my\\x22clip\\x3Cx\\x3E.wmv\";"), std::string::npos) << page;
  // The search is case-sensitive. The page writes its own closing tags in capitals, as the next
  // check shows, so a tag in small letters could only have come from the title.
  EXPECT_EQ(page.find("</script>"), std::string::npos);
  EXPECT_NE(page.find("</SCRIPT>"), std::string::npos);
}

TEST(MediaPlayerExport, RollUpBlocksAndBookSpans) {
  Scratch s;
  Doc d;
  // Five one-line rows with display mode 2, starting at 1, 2, 3, 4 and 5 seconds. Counted from the
  // first row these are 0 to 4000 ms.
  for (int i = 0; i < 5; ++i) d.Add("00:00:0" + std::to_string(i + 1) + ":00", "line" + std::to_string(i), 0, 2);
  ExportOptions o = FolderOptions(s);
  o.WebCast.MaxRollUpLines = 3;
  std::string out;
  ASSERT_EQ(Write(g_SamiMediaPlayerFunctions, d.doc, o, out), kFormatNoOutput);
  const std::string smi = Crlf(ReadFile(s / "BwkMediaPlayer.smi"));
  // With three lines to a block, line0 to line2 share a sync at the first line's time, 0. The next
  // block starts with line3, at 4 s minus 1 s, so 3000 ms, and holds the two lines that are left.
  EXPECT_NE(smi.find("<Sync Start=0><P Class=ENCC>line0<br>line1<br>line2\n<Sync Start=3000><P Class=ENCC>line3<br>line4"),
            std::string::npos)
      << smi;
  ASSERT_EQ(Write(g_MediaPlayerBookFunctions, d.doc, o, out), kFormatNoOutput);
  const std::string book = Crlf(ReadFile(s / "BwkMediaPlayer.smi"));
  // The book variant doesn't gather the lines into blocks: line1 has a sync of its own at 1000 ms.
  // The same number makes the span mark in the SAMI file and the span's ID in the .dat file, so
  // the two files have to agree on it.
  EXPECT_NE(book.find("<Sync Start=1000><P Class=ENCC>line1<br><SpanID:1000;>\n"), std::string::npos) << book;
  EXPECT_NE(Crlf(ReadFile(s / "BwkMediaPlayer.dat")).find("\t<Span ID=S1000>line1</Span>\n"), std::string::npos);
}

TEST(MediaPlayerExport, ZipModePackageAndSamiOracle) {
  Scratch s;
  // Time code mode 1 with ExportFrameRate 1 brings in the 29.97 rate, so the real times run
  // slightly longer than the time codes read.
  Doc d(1);
  d.Add("00:00:01:00", "First & <one>");
  d.Add("00:00:02:15", "");
  d.Add("00:00:04:00", "Second");
  ExportOptions o = FolderOptions(s);
  o.EnaDvdDir = 0;
  o.ExportFrameRate = 1;
  std::string out;
  ASSERT_EQ(Write(g_SamiMediaPlayerFunctions, d.doc, o, out), kFormatNoOutput);
  ASSERT_TRUE(fs::exists(s / "out.zip"));
  CZipArchive check;
  ASSERT_TRUE(check.Open(s / "out.zip"));
  EXPECT_EQ(check.EntryCount(), 2);  // the playlist and the SAMI file
  // The archive was opened just to count its entries, so it is let go without changing the file.
  check.Discard();
  // The checks above have already run by now; without the tools the test is reported as skipped
  // and loses just the comparison with ffmpeg.
  if (FindProgram("unzip").empty() || FindProgram("ffmpeg").empty()) GTEST_SKIP() << "unzip or ffmpeg missing";
  ASSERT_EQ(testtools::Run({FindProgram("unzip"), "-o", "-q", s / "out.zip", "-d", s / "x"}), 0);
  ASSERT_EQ(testtools::Run({FindProgram("ffmpeg"), "-v", "error", "-y", "-i", s / "x/BwkMediaPlayer.smi", s / "x/back.srt"}), 0);
  const std::string srt = ReadFile(s / "x/back.srt");
  // ffmpeg's SAMI reader keeps entities and "&nbsp": decode them and compare times and texts.
  std::string plain = std::regex_replace(srt, std::regex("&nbsp;?|<[^>]*>"), "");
  plain = std::regex_replace(plain, std::regex("&lt;"), "<");
  plain = std::regex_replace(plain, std::regex("&gt;"), ">");
  // The ampersand is decoded last. Done first, it could turn an escaped entity into a new one that
  // the other replacements would then decode a second time.
  plain = std::regex_replace(plain, std::regex("&amp;"), "&");
  // The empty sync ends the first caption; the demuxer makes no cue of it.
  EXPECT_NE(plain.find("00:00:00,000 --> 00:00:01,502\nFirst & <one>"), std::string::npos) << plain;
  // From 1:00 to 4:00 are 90 frames, and 90 x 1001 / 30000 is 3.003 s. The clear at 2:15 comes 45
  // frames after the first caption, 1.5015 s, which rounds to the 1,502 checked above.
  EXPECT_NE(plain.find("00:00:03,003 --> "), std::string::npos) << plain;
  EXPECT_NE(plain.find("Second"), std::string::npos);
}

// ---- Zip packager ---------------------------------------------------------------------------------------

std::vector<std::string> Entries(const std::string& zip) {
  // The strings in the result are blank; just their number means something. An archive that can't
  // be opened gives the same size 0 as an empty one.
  CZipArchive a;
  if (!a.Open(zip)) return {};
  return std::vector<std::string>(static_cast<size_t>(a.EntryCount()));
}

TEST(ZipQueue, RollsOverDeletesOnlyPackageFilesAndSkipsWhatCannotBeAdded) {
  Scratch s;
  fs::create_directories(s / "pkg");
  fs::create_directories(s / "other");
  std::vector<std::string> files;
  for (int i = 1; i <= 7; ++i) {
    files.push_back(s / ("pkg/f" + std::to_string(i) + ".txt"));
    WriteFile(files.back(), "file " + std::to_string(i));
  }
  WriteFile(s / "other/keep.txt", "kept");
  CZipQueue q;
  // The 3 limits the entries of one archive, so seven files need three archives, with 3, 3 and 1
  // entries.
  ASSERT_TRUE(q.Start({3, true}, s / "out.zip", s / "pkg"));
  for (const auto& f : files) EXPECT_TRUE(q.AddFile(f, true));
  // An empty name is turned down at once and doesn't spoil the package: Stop still succeeds.
  EXPECT_FALSE(q.AddFile("", true));
  ASSERT_TRUE(q.Stop());
  // The first archive keeps the given name, and the later ones get _2 and _3 before the extension,
  // in the order they were written.
  EXPECT_EQ(q.ArchivesWritten(), (std::vector<std::string>{s / "out.zip", s / "out_2.zip", s / "out_3.zip"}));
  EXPECT_EQ(Entries(s / "out.zip").size(), 3u);
  EXPECT_EQ(Entries(s / "out_2.zip").size(), 3u);
  EXPECT_EQ(Entries(s / "out_3.zip").size(), 1u);
  // The source files lie in the package folder and have been archived, so they must be gone after
  // Stop.
  for (const auto& f : files) EXPECT_FALSE(fs::exists(f));

  // A file outside the package folder is archived and kept; a missing file is left out and named, and the
  // rest of the package is archived.
  WriteFile(s / "pkg/g.txt", "g");
  // The same queue is started again after Stop. Archive limits, skipped files and errors have to
  // belong to the new package.
  ASSERT_TRUE(q.Start({200, true}, s / "skip.zip", s / "pkg"));
  q.AddFile(s / "other/keep.txt", true);
  q.AddFile(s / "pkg/missing.txt", true);
  q.AddFile(s / "pkg/g.txt", true);
  EXPECT_TRUE(q.Stop()) << q.LastError();
  // Three names were queued, but the missing file takes no entry, so two remain.
  EXPECT_EQ(Entries(s / "skip.zip").size(), 2u);
  EXPECT_TRUE(fs::exists(s / "other/keep.txt"));
  EXPECT_FALSE(fs::exists(s / "pkg/g.txt"));
  ASSERT_EQ(q.Skipped().size(), 1u);
  EXPECT_NE(q.Skipped()[0].find(s / "pkg/missing.txt"), std::string::npos) << q.Skipped()[0];
  // An archive that cannot be written fails the package.
  WriteFile(s / "pkg/k.txt", "k");
  // The target folder doesn't exist. AddFile and Start don't notice; the failure shows when Stop
  // writes the archive.
  ASSERT_TRUE(q.Start({200, true}, s / "no-folder/out.zip", s / "pkg"));
  q.AddFile(s / "pkg/k.txt", true);
  EXPECT_FALSE(q.Stop());
  EXPECT_FALSE(q.LastError().empty());
  // The source must outlive a failed package, or its content would exist nowhere.
  EXPECT_TRUE(fs::exists(s / "pkg/k.txt"));

  // The stem comes from a ".zip" that ends the file name, not from a folder.
  EXPECT_EQ(CZipQueue::BaseNameOf("/x/a.zip.d/out.zip"), "/x/a.zip.d/out");
  EXPECT_EQ(CZipQueue::BaseNameOf("/x/a.zip.d/out"), "");
  fs::create_directories(s / "a.zip.d");
  // A limit of one entry forces a second archive, and its name shows which stem was used. Cutting
  // at the first ".zip" in the path would hit the folder's name instead of the file's.
  ASSERT_TRUE(q.Start({1, true}, s / "a.zip.d/out.zip", s / "pkg"));
  WriteFile(s / "pkg/h1.txt", "1");
  WriteFile(s / "pkg/h2.txt", "2");
  q.AddFile(s / "pkg/h1.txt", true);
  q.AddFile(s / "pkg/h2.txt", true);
  ASSERT_TRUE(q.Stop());
  EXPECT_TRUE(fs::exists(s / "a.zip.d/out_2.zip"));
  EXPECT_TRUE(q.Stop());  // an idle queue stops at once
}

// ---- RealPlayer -----------------------------------------------------------------------------------------

TEST(RealPlayerExport, TimesSizesColourAndRollUpBlocks) {
  // The first argument is a frame count. 5 x 30 + 7 frames is 5 s and 7/30 s, written 5.23; 65 x
  // 30 + 15 frames is 65.5 s, written 1:05.50. Minutes and hours appear once they are needed, and
  // the seconds get two digits after a minutes field.
  EXPECT_EQ(FormatRealTextTime(CTimecode(0, 0), 30.0), "0.00");
  EXPECT_EQ(FormatRealTextTime(CTimecode(5 * 30 + 7, 0), 30.0), "5.23");
  EXPECT_EQ(FormatRealTextTime(CTimecode(65 * 30 + 15, 0), 30.0), "1:05.50");
  EXPECT_EQ(FormatRealTextTime(CTimecode(3600 * 30, 0), 30.0), "1:00:00.00");

  Scratch s;
  Doc d;
  d.Add("01:00:00:00", "Start <b>");
  // The roll-up rows r0 to r4 start 1 to 5 seconds after the plain caption, which has display mode
  // 0 and so stays a block of its own.
  for (int i = 0; i < 5; ++i) d.Add("01:00:0" + std::to_string(i + 1) + ":00", "r" + std::to_string(i), 0, 2);
  ExportOptions o = FolderOptions(s);
  // The offset is added to the times counted from the first caption. The plain caption lands at
  // 2.00 and r0, one second later, at 3.00. With two lines to a block, r2 opens the next one at
  // 5.00 and r4 the last at 7.00.
  o.WebCast.FirstSubtitleOffset = "00:00:02:00";
  o.WebCast.MaxRollUpLines = 2;
  o.WebCast.CaptionFont.yHeight = 200;
  o.WebCast.CaptionFont.crTextColor = RichTextRgb(255, 0, 0);
  // The address is given with spaces around it and no slash at the end; the link file must have
  // neither the spaces nor a missing slash between folder and file name.
  o.WebCast.SmiUrl = " http://host/dir ";
  std::string out;
  ASSERT_EQ(Write(g_RealPlayerFunctions, d.doc, o, out), kFormatNoOutput);
  const std::string rt = Crlf(ReadFile(s / "BwkRealPlayer1.rt"));
  EXPECT_NE(rt.find("<font face=\"Arial\" size=\"3\" color=\"#FF0000\">"), std::string::npos) << rt;
  EXPECT_NE(rt.find("<time begin=\"2.00\" /><br/><clear/>Start &lt;b&gt;\n"), std::string::npos) << rt;
  EXPECT_NE(rt.find("<time begin=\"3.00\" /><br/><clear/>r0<br/>r1\n"), std::string::npos) << rt;
  EXPECT_NE(rt.find("<time begin=\"5.00\" /><br/><clear/>r2<br/>r3\n"), std::string::npos) << rt;
  EXPECT_NE(rt.find("<time begin=\"7.00\" /><br/><clear/>r4"), std::string::npos) << rt;
  EXPECT_EQ(ReadFile(s / "BwkRealPlayerWeb.rm"), "http://host/dir/BwkRealPlayer.smi");
  // Height 200 gave font size 3 above; 480 has to give 7. The package is written again over the
  // files of the first run.
  o.WebCast.CaptionFont.yHeight = 480;
  ASSERT_EQ(Write(g_RealPlayerFunctions, d.doc, o, out), kFormatNoOutput);
  EXPECT_NE(ReadFile(s / "BwkRealPlayer1.rt").find("size=\"7\""), std::string::npos);
  const std::string smil = ReadFile(s / "BwkRealPlayer.smi");
  EXPECT_NE(smil.find("<region id=\"bottom\" width=\"320\" height=\"50\""), std::string::npos);
  // A missing tool just leaves its check out here, and the test goes on with the next one.
  if (!FindProgram("xmllint").empty()) {
    EXPECT_EQ(testtools::Run({FindProgram("xmllint"), "--noout", s / "BwkRealPlayer.smi"}), 0);
  }
  if (!FindProgram("ffmpeg").empty()) {
    ASSERT_EQ(testtools::Run({FindProgram("ffmpeg"), "-v", "error", "-y", "-i", s / "BwkRealPlayer1.rt", s / "rt.srt"}), 0);
    const std::string srt = ReadFile(s / "rt.srt");
    EXPECT_NE(srt.find("00:00:02,000 -->"), std::string::npos) << srt;
    // ffmpeg passes the entities of the RealText file through to the SRT file, so the text is
    // looked for in its escaped form.
    EXPECT_NE(srt.find("Start &lt;b&gt;"), std::string::npos) << srt;
    EXPECT_NE(srt.find("00:00:07,000 -->"), std::string::npos) << srt;
  }
}

// ---- Captionate -----------------------------------------------------------------------------------------

TEST(CaptionateExport, EscapedHtmlUtf8AndXml) {
  Doc d;
  d.Add("00:00:01:00", "Hello|World");
  // One letter of two UTF-8 bytes and one of three, both expected as raw bytes and not as numeric
  // entities.
  d.Add("00:00:03:00", "\xC3\xA9 \xE6\xBC\xA2", kCueItalic);
  ExportOptions o;
  std::string out;
  ASSERT_EQ(Write(g_CaptionateFunctions, d.doc, o, out), 0);
  // The caption is HTML carried as text inside XML, so its tags and quotes are escaped and an XML
  // parser hands back the HTML. The time stays the row's own time code and isn't counted from the
  // first caption.
  EXPECT_NE(out.find("<caption time=\"00:00:01:00\">\n<speaker>-1</speaker>\n<tracks>\n<track0>"
                     "&lt;P ALIGN=&quot;CENTER&quot;&gt;Hello&lt;br&gt;World&lt;/P&gt;</track0>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("&lt;I&gt;\xC3\xA9 \xE6\xBC\xA2&lt;/I&gt;"), std::string::npos);
  // The file's lines end in a line feed alone; one carriage return anywhere fails the test.
  EXPECT_EQ(out.find('\r'), std::string::npos);
  if (FindProgram("xmllint").empty()) return;
  Scratch s;
  WriteFile(s / "c.xml", out);
  EXPECT_EQ(testtools::Run({FindProgram("xmllint"), "--noout", s / "c.xml"}), 0);
}

// ---- Transtation and ProCAP Author -----------------------------------------------------------------------

TEST(TranstationImport, SubtitlesGapsAndItalic) {
  // Three subtitles, with SUB in either case, a style letter, a start and an end. The first ends
  // 10 frames before the second starts and gets a clear row; the second ends 2 frames before the
  // third and gets none. With a row for the last end that makes five, and the text before the
  // first header belongs to none of them.
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Ignored before\\par"
      " sub[  I 01:00:00:00 01:00:02:00]\\par First\\par"
      " SUB[  N 01:00:02:10 01:00:04:00]\\par {\\i Second}\\par"
      " SUB[  N 01:00:04:02 01:00:05:00]\\par Third\\par}";
  Doc d(1);
  ASSERT_EQ(Read(g_TranstationFunctions, rtf, d.doc), 0);
  ASSERT_EQ(d.doc.GetRowCount(), 5);
  EXPECT_EQ(d.Start(1), "01:00:00:00");
  EXPECT_EQ(d.Text(1), "First");
  EXPECT_TRUE(d.Italic(1));
  EXPECT_EQ(d.Start(2), "01:00:02:00");
  EXPECT_EQ(d.Text(2), "");
  EXPECT_EQ(d.Start(3), "01:00:02:10");
  EXPECT_FALSE(d.Italic(3));  // any other letter removes italics
  EXPECT_EQ(d.Start(4), "01:00:04:02");  // 2 frames after: no clear between
  EXPECT_EQ(d.Start(5), "01:00:05:00");
  Doc bad;
  EXPECT_EQ(Read(g_TranstationFunctions, "not rtf", bad.doc), kErrImportFailed);
}

// Makes the bytes of a small document around a script: one block of 512 filler bytes, then the
// text, padded with zeros. With wide set, a zero follows each character, which for ASCII text is
// UTF-16 with the low byte first.
std::string AuthorBlock(const std::string& text, bool wide) {
  std::string block;
  for (char c : text) {
    block.push_back(c);
    if (wide) block.push_back('\0');
  }
  // Rounds the length up to whole blocks of 512 bytes: 1 to 512 become 512, 513 becomes 1024, and
  // 0 stays 0.
  block.resize(((block.size() + 511) / 512) * 512, '\0');
  return std::string(512, '\x01') + block;  // a block of the document's own structure first
}

TEST(ProcapAuthorImport, EightAndSixteenBitTextGiveTheSameRows) {
  // A header line starts with a backslash and is followed by the caption's lines, each ended by a
  // carriage return. The first caption has an end time, which becomes the empty row at
  // 01:00:02:00. The second has none, so the rows stop at three.
  const std::string script = "\\ s01:00:00:00 e01:00:02:00 r15 c16 pR\rHello\rthere\r\\ s01:00:03:00\rNext\r";
  for (bool wide : {false, true}) {
    Doc d(1);
    ASSERT_EQ(Read(g_ProcapAuthorFunctions, AuthorBlock(script, wide), d.doc), 0) << wide;
    ASSERT_EQ(d.doc.GetRowCount(), 3) << wide;
    EXPECT_EQ(d.Start(1), "01:00:00:00");
    EXPECT_EQ(d.Text(1), "Hello|there");
    int16_t j = 0;
    d.doc.GetJustify(1, j);
    // The pR of the first header has to arrive as right justification.
    EXPECT_EQ(j, kJustifyRight);
    EXPECT_EQ(d.Start(2), "01:00:02:00");
    EXPECT_EQ(d.Text(2), "");
    EXPECT_EQ(d.Text(3), "Next");
  }
  Doc none;
  // Bytes without a header mark are not an error: the read succeeds and adds no rows.
  const std::string unmarked = std::string(1024, 'x');
  EXPECT_EQ(Read(g_ProcapAuthorFunctions, unmarked, none.doc), 0);
  EXPECT_EQ(none.doc.GetRowCount(), 0);
}

// ---- Merge ----------------------------------------------------------------------------------------------

TEST(Merge, ExportEditImportKeepsBaseTimesAndLayouts) {
  Scratch s;
  Doc d;
  // Add returns the new row, so the layouts that the merge must keep are set right here.
  d.Add("00:00:01:00", "One")->SetHorzPos(0.0f);
  d.Add("00:00:03:00", "Two");
  d.Add("00:00:05:00", "Three")->SetJustify(kJustifyLeft);
  ExportOptions eo;
  CMergeOptsRules rules;
  eo.ExportFileType = 0;
  // The rules object works in steps: Begin takes the options over, the test or the user changes
  // its fields, OnOK checks them, and Commit writes them back. The options don't see the completed
  // file name before Commit.
  rules.Begin(eo);
  EXPECT_EQ(rules.m_nFormatId, 13);  // a type not offered
  EXPECT_EQ(CMergeOptsRules::GetMergeTypeText(rules.SelectedRow(), false), "ASCII Text (*.txt)");
  rules.m_strFileName = s / "notes";
  CSilentReporter reporter;
  // OnOK completes the name: "notes" has no extension and gets the .txt of the selected type.
  ASSERT_TRUE(rules.OnOK(reporter));
  EXPECT_EQ(rules.m_strFileName, s / "notes.txt");
  rules.Commit(eo);
  FormatContext ctx(reporter);
  ASSERT_EQ(MergeExport(d.doc, eo, ctx), 0);
  std::string text = ReadFile(s / "notes.txt");
  // The export writes a caption's number, a tab and its text, but no times. The number alone ties
  // a line to its row in the base document.
  ASSERT_NE(text.find("1\tOne"), std::string::npos) << text;
  // The translator's version, with a fourth caption.
  text = std::regex_replace(text, std::regex("One"), "Uno");
  text = std::regex_replace(text, std::regex("Two"), "Dos|Dos b");
  text += "4\tCuatro\r\n";
  text = std::regex_replace(text, std::regex("\\|"), "\t");
  WriteFile(s / "notes.txt", text);

  ImportOptions io;
  rules.Begin(io);
  // For the import, type 13 is chosen by hand, and Commit translates it to AsciiFileType 2. The
  // name is already complete, so OnOK isn't needed.
  rules.m_nFormatId = 13;
  rules.m_strFileName = s / "notes.txt";
  rules.Commit(io);
  EXPECT_EQ(io.AsciiFileType, 2);
  CMergeImportMemory memory;
  ASSERT_EQ(MergeImport(d.doc, io, ctx, memory), 0);
  // The file has four captions and the base document three times. The message must state both
  // counts, so that the user learns of the mismatch.
  EXPECT_NE(reporter.m_strLastMessage.find("imported file: 4\nTotal time code values in base file: 3"),
            std::string::npos)
      << reporter.m_strLastMessage;
  ASSERT_GE(d.doc.GetRowCount(), 4);
  // Start and position come from the base document, the text from the file.
  EXPECT_EQ(d.Start(1), "00:00:01:00");
  EXPECT_EQ(d.Text(1), "Uno");
  float h = -1;
  d.doc.GetHorzPos(1, h);
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(d.Start(2), "00:00:03:00");
  // The memory is a work store for the running import and has to be empty once the import is done.
  EXPECT_EQ(memory.GetRecordCount(), 0);

  // A base document without a single time gives the merge nothing to attach texts to, so it ends
  // with kFormatNoOutput.
  Doc untimed;
  untimed.Add("", "no time");
  EXPECT_EQ(MergeImport(untimed.doc, io, ctx, memory), kFormatNoOutput);
}

TEST(Merge, MemoryRowInfoDefaultsAndLastRow) {
  CMergeImportMemory m;
  // No record exists yet, so row information has nothing to belong to and is refused with an
  // exception.
  EXPECT_THROW(m.AddRowInfo(0, 0, 0, 1, 0), std::invalid_argument);
  const int r = m.AddRecord(42);
  m.AddRowInfo(r, 0.5f, 0.25f, 1, 3);
  float h, v;
  short j;
  unsigned short mode;
  m.GetRowInfo(r, 5, h, v, j, mode);  // beyond the last: the last
  EXPECT_EQ(h, 0.5f);
  EXPECT_EQ(mode, 3);
  // An unknown record isn't an error when reading: it gives the default layout, -1 and -2 for the
  // positions and 2 for the justification.
  m.GetRowInfo(7, 0, h, v, j, mode);
  EXPECT_EQ(h, -1.0f);
  EXPECT_EQ(v, -2.0f);
  EXPECT_EQ(j, 2);
  EXPECT_EQ(m.GetRecordKey(9), 0);
}

// ---- Word through the office suite -----------------------------------------------------------------------

TEST(WordDocument, WordPerfectIsNotWrittenAndHungOfficeTimesOut) {
  Doc d;
  d.Add("00:00:01:00", "x");
  ExportOptions o;
  std::string out;
  // The refusal has to come before anything reaches the sink, as the empty output shows.
  EXPECT_EQ(Write(g_WordPerfectFunctions, d.doc, o, out), kErrWordPerfectWrite);
  EXPECT_TRUE(out.empty());

  Scratch s;
  // The script takes the place of the office program and outlasts the timeout by far. It has to be
  // made executable before it can be started.
  WriteFile(s / "hang.sh", "#!/bin/sh\nsleep 30\n");
  ::chmod((s / "hang.sh").c_str(), 0755);
  // WordConverter returns a reference to a setting shared by the whole process, so it is saved
  // here and put back at the end; otherwise later tests would start the hanging script. The checks
  // in between are EXPECTs, since an ASSERT would return before the setting is restored.
  COfficeConverter saved = WordConverter();
  WordConverter().strProgram = s / "hang.sh";
  WordConverter().nTimeoutMs = 500;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Write(g_WordFunctions, d.doc, o, out), kErrExportFailed);
  // Ten seconds leave a slow machine plenty of room after the 500 ms timeout and are still well
  // below the script's 30, so waiting for the script to end fails the test.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  WordConverter() = saved;
}

TEST(WordDocument, RoundTripThroughSoffice) {
  if (FindProgram("soffice").empty()) GTEST_SKIP() << "soffice is not installed";
  Scratch s;
  Doc d;
  d.Add("00:00:01:00", "Hello");
  d.Add("00:00:03:00", "World");
  ExportOptions o;
  std::string doc;
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  // The converter's temporary files go below the scratch folder, which is still empty now. That
  // makes the emptiness check after the export meaningful, so nothing else may be written there
  // before it.
  ctx.strTempFolder = s.dir.string();
  CByteSink sink;
  ASSERT_EQ(g_WordFunctions.pfnWrite(d.doc, o, sink, ctx), 0);
  ASSERT_GT(sink.Size(), 0u);
  // Only the private folder of the run was used, and it is gone.
  EXPECT_TRUE(fs::is_empty(s.dir));
  WriteFile(s / "out.doc", sink.Bytes());
  CByteSink rtf;
  ASSERT_EQ(g_RtfFunctions.pfnWrite(d.doc, o, rtf, ctx), 0);
  // The profile folder inside the scratch folder keeps this soffice run apart from the user's
  // profile and from an instance that is already open.
  ASSERT_EQ(testtools::Run({FindProgram("soffice"), "-env:UserInstallation=file://" + (s / "prof"), "--headless",
                 "--convert-to", "txt:Text", "--outdir", s / "txt", s / "out.doc"},
                s / "log"),
            0);
  const std::string txt = ReadFile(s / "txt/out.txt");
  EXPECT_NE(txt.find("Hello"), std::string::npos) << txt;
  EXPECT_NE(txt.find("00:00:03:00"), std::string::npos) << txt;
  // The same document bytes go through both readers: the WordPerfect entry refuses to write but
  // does read.
  for (const FormatFunctions* f : {&g_WordFunctions, &g_WordPerfectFunctions}) {
    Doc back;
    CByteSource src(sink.Bytes());
    ImportOptions io;
    io.AsciiFileType = 1;
    io.AsciiFields = 2;
    ASSERT_EQ(f->pfnRead(src, io, back.doc, ctx), 0);
    EXPECT_GE(back.doc.GetRowCount(), 2);
  }
}

// ---- WMV script commands ---------------------------------------------------------------------------------

// Script samples in the data packets (one split over two packets), the video samples' SMPTE time codes and
// their times, and damaged packets, on a small file built to the format's rules.
TEST(WmvFile, PacketsGiveStreamScriptsTimeCodeAndFrameDuration) {
  const std::string path = std::string(QUILLO_TEST_DATA) + "/asf/script_stream.wmv";
  CSilentReporter reporter;
  CWmvFile wmv;
  std::vector<std::u16string> got;
  ASSERT_TRUE(wmv.Read(path, got, reporter)) << reporter.m_strLastLog;
  // Each script comes back as text with a SAMI sync mark in front, which carries its time in
  // milliseconds.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"<Sync Start=2500>Hello", u"<Sync Start=4000>Second"}));
  int width = 0;
  int64_t frame = 0;
  bool ext = false, found = false;
  uint32_t tc = 0;
  ASSERT_TRUE(wmv.GetInfo(path, width, frame, ext, found, tc));
  EXPECT_EQ(width, 320);
  // The duration is in units of 100 ns, so 400000 is 40 ms, or 25 frames a second.
  EXPECT_EQ(frame, 400000);  // 40 ms between the samples: the header gives none
  EXPECT_TRUE(ext);
  EXPECT_TRUE(found);
  // The hour stands in the top byte, so this is 01:00:00:00.
  EXPECT_EQ(tc, 0x01000000u);

  // Damage at a packet's fields: the read fails naming the packet, nothing is appended; GetInfo keeps its
  // header facts. Offsets are from the first packet's start.
  const std::string bytes = ReadFile(path);
  // The sample ends with three data packets of 256 bytes, so the first one starts 768 bytes before
  // the end. A new sample file with another packet size or count, or with data after the packets,
  // needs another sum here.
  const size_t first = bytes.size() - 3 * 256;
  // The value overwrites as many bytes as it has, at an offset within the first packet. The file
  // keeps its length, so just the damaged field differs.
  struct Damage {
    size_t at;
    std::string value;
    const char* message;
    bool found;  // the time code of the first video payload, read before the damage
  } cases[] = {
      {5, std::string("\xFF\xFF", 2), "padding beyond the packet", false},
      {13, std::string("\x8F", 1), "payload beyond the packet", true},
      {3, std::string("\x51\x5D\x04\x00", 4), "packet length shorter than its header", false},
      {20, std::string("\xFF", 1), "replicated data beyond the packet", false},
  };
  Scratch s;
  for (const Damage& d : cases) {
    std::string damaged = bytes;
    damaged.replace(first + d.at, d.value.size(), d.value);
    WriteFile(s / "bad.wmv", damaged);
    got.clear();
    EXPECT_FALSE(wmv.Read(s / "bad.wmv", got, reporter)) << d.message;
    EXPECT_TRUE(got.empty());
    // The message must give the packet's offset in the file, not the offset of the damaged field.
    EXPECT_NE(reporter.m_strLastLog.find("data packet at offset " + std::to_string(first) + ": " + d.message),
              std::string::npos)
        << reporter.m_strLastLog;
    EXPECT_TRUE(wmv.GetInfo(s / "bad.wmv", width, frame, ext, found, tc));
    EXPECT_EQ(width, 320);
    // Damage at offset 13 lies behind the first video payload, so its time code is still found;
    // the other cases stop the packet before that.
    EXPECT_EQ(found, d.found) << d.message;
  }
}

// The same file with its script stream declared only inside the header extension (an Extended Stream
// Properties Object that closes with the stream's Stream Properties Object), as some writers store it.
TEST(WmvFile, StreamDeclaredInTheExtendedStreamPropertiesIsRead) {
  std::string b = ReadFile(std::string(QUILLO_TEST_DATA) + "/asf/script_stream.wmv");
  // Reads n bytes at an offset as a number, low byte first. It looks at b by reference, so it also
  // sees the edits made further down.
  auto le = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
  };
  // The counterpart of le: writes the n lowest bytes of v, low byte first, over what is there.
  auto put = [](std::string& s, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  // The length 16 is given because these identifiers can hold zero bytes, at which a string made
  // from the bare literal would end.
  const std::string kSpo("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
  const std::string kCommand("\xC0\xCF\xDA\x59\xE6\x59\xD0\x11\xA3\xAC\x00\xA0\xC9\x03\x48\xF6", 16);
  const std::string kHext("\xB5\x03\xBF\x5F\x2E\xA9\xCF\x11\x8E\xE3\x00\xC0\x0C\x20\x53\x65", 16);
  const std::string kExtSpo("\xCB\xA5\xE6\x14\x72\xC6\x32\x43\x83\x99\xA9\x69\x52\x06\x5B\x5A", 16);
  // Walks the objects of the header. The first starts at 30, after the header's identifier, its
  // size at 16, its object count at 24 and two more bytes. An object has its identifier at 0 and
  // its size at 16, and the size leads to the next one; a stream object has its type at 24.
  size_t spo = 0, hext = 0, at = 30;
  for (uint64_t i = 0, n = le(24, 4); i < n; ++i) {
    if (b.compare(at, 16, kSpo) == 0 && b.compare(at + 24, 16, kCommand) == 0) spo = at;
    if (b.compare(at, 16, kHext) == 0) hext = at;
    at += le(at + 16, 8);
  }
  // The edits below need the stream object in front of the header extension. The extension is
  // changed first and the stream object cut out afterwards, so no offset is used after it has
  // moved.
  ASSERT_TRUE(spo && hext && spo < hext);
  const std::string spoBytes = b.substr(spo, le(spo + 16, 8));
  // The new object has 24 bytes of identifier and size, 64 bytes of fixed fields left at zero, and
  // then the complete stream object as it stood in the header.
  std::string ext = kExtSpo + std::string(8 + 64, '\0') + spoBytes;
  put(ext, 16, ext.size(), 8);
  // The stream number is the low seven bits of the flags at offset 72 of the stream object. The
  // field that takes it happens to lie at offset 72 of the new object too.
  put(ext, 24 + 48, le(spo + 24 + 48, 2) & 0x7F, 2);  // the stream number
  const size_t hextEnd = hext + le(hext + 16, 8);
  b.insert(hextEnd, ext);
  // The extension holds its length twice, as the object's size at 16 and as the length of its data
  // at 42. Both grow by the new object.
  put(b, hext + 16, le(hext + 16, 8) + ext.size(), 8);
  put(b, hext + 42, le(hext + 42, 4) + ext.size(), 4);
  b.erase(spo, spoBytes.size());
  // The header as a whole gains the new object and loses the old one. Both fields lie before the
  // edited objects, so their offsets still hold.
  put(b, 16, le(16, 8) + ext.size() - spoBytes.size(), 8);
  // The object count covers the top level alone. The stream object has left it, and the new one
  // sits inside the extension.
  put(b, 24, le(24, 4) - 1, 4);

  Scratch s;
  WriteFile(s / "ext.wmv", b);
  CSilentReporter reporter;
  std::vector<std::u16string> got;
  ASSERT_TRUE(CWmvFile().Read(s / "ext.wmv", got, reporter)) << reporter.m_strLastLog;
  EXPECT_EQ(got, (std::vector<std::u16string>{u"<Sync Start=2500>Hello", u"<Sync Start=4000>Second"}));
}

// Escape while the packets are read: No reads on, Yes ends the read as failed with nothing appended; a press
// from before the import is forgotten.
TEST(WmvFile, EscapeQuestionDuringTheRead) {
  // Plays a user who presses Escape at one chosen look and then gives a fixed answer. The question
  // texts are kept, so a test can see whether and what was asked.
  struct EscapeReporter : CSilentReporter {
    int pressAt = 0, polls = 0;
    ReportAnswer answer = ReportAnswer::No;
    std::vector<std::string> asked;
    // True at a single look, the one numbered pressAt; with the default 0 it never is, as the
    // count starts at 1.
    bool EscapePressed() override { return ++polls == pressAt; }
    ReportAnswer Ask(const std::string& text, ReportButtons, ReportAnswer, ReportIcon) override {
      asked.push_back(text);
      return answer;
    }
    bool IsBatchMode() const override { return false; }
  };
  const std::string path = std::string(QUILLO_TEST_DATA) + "/asf/script_stream.wmv";
  for (const ReportAnswer answer : {ReportAnswer::No, ReportAnswer::Yes}) {
    EscapeReporter r;
    r.pressAt = 2;  // at the first look between packets
    r.answer = answer;
    std::vector<std::u16string> got;
    EXPECT_EQ(CWmvFile().Read(path, got, r), answer == ReportAnswer::No);
    EXPECT_EQ(r.asked, std::vector<std::string>{"Abort import from WMV file ?"});
    EXPECT_EQ(got.size(), answer == ReportAnswer::No ? 2u : 0u);
  }
  // The first look comes before the packets are read and just discards an old press. The read must
  // then go through without a question.
  EscapeReporter early;
  early.pressAt = 1;
  std::vector<std::u16string> got;
  EXPECT_TRUE(CWmvFile().Read(path, got, early));
  EXPECT_TRUE(early.asked.empty());
}

TEST(WmvFile, ScriptCommandsWrittenReadAndReplaced) {
  if (FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  ASSERT_EQ(testtools::Run({FindProgram("ffmpeg"), "-v", "error", "-f", "lavfi", "-i", "testsrc=d=15", "-c:v", "wmv2",
                 s / "in.wmv"}),
            0);
  CSilentReporter reporter;
  CWmvFile wmv;
  std::vector<std::u16string> got;
  ASSERT_TRUE(wmv.Read(s / "in.wmv", got, reporter));
  EXPECT_TRUE(got.empty());
  // A script starts with eight digits of milliseconds, followed by its text. 00012345 is within
  // the 15 seconds of the clip and is written; 00099000 is 99 seconds, past the end, and must be
  // left out.
  ASSERT_TRUE(wmv.Write(s / "in.wmv", s / "out.wmv", {u"00012345Hello", u"00099000Too late"}, reporter));
  ASSERT_TRUE(wmv.Read(s / "out.wmv", got, reporter));
  EXPECT_EQ(got, (std::vector<std::u16string>{u"<Sync Start=12345>Hello"}));
  // The input already has a script. The new list replaces it, so Hello must not come back with
  // Again.
  ASSERT_TRUE(wmv.Write(s / "out.wmv", s / "out2.wmv", {u"00000500Again"}, reporter));
  got.clear();
  ASSERT_TRUE(wmv.Read(s / "out2.wmv", got, reporter));
  EXPECT_EQ(got, (std::vector<std::u16string>{u"<Sync Start=500>Again"}));
  int width = 0;
  int64_t frame = 0;
  // The flags start as true and the time code as 1, so that the check on found shows GetInfo
  // setting it to false and not just leaving it alone.
  bool ext = true, found = true;
  uint32_t tc = 1;
  ASSERT_TRUE(wmv.GetInfo(s / "out2.wmv", width, frame, ext, found, tc));
  EXPECT_EQ(width, 320);
  EXPECT_FALSE(found);  // ffmpeg writes no time codes
  EXPECT_EQ(frame, 400000);  // 25 frames a second, from the samples' times
  if (!FindProgram("ffprobe").empty()) {
    // Duration, codec and packet count of the file must be the same before and after two rewrites:
    // changing the scripts may not touch the video. Both calls use the same text file, which is
    // read before the next call overwrites it.
    auto probe = [&](const std::string& f) {
      testtools::Run({FindProgram("ffprobe"), "-v", "error", "-count_packets", "-show_entries",
           "format=duration:stream=codec_name,nb_read_packets", "-of", "compact", f},
          s / "probe.txt");
      return ReadFile(s / "probe.txt");
    };
    EXPECT_EQ(probe(s / "in.wmv"), probe(s / "out2.wmv"));
  }
  // Decodes the whole file and drops the pictures. At this log level ffmpeg prints errors alone,
  // so an empty log means that none came up.
  EXPECT_EQ(testtools::Run({FindProgram("ffmpeg"), "-v", "error", "-i", s / "out2.wmv", "-f", "null", "-"}, s / "dec.txt"), 0);
  EXPECT_EQ(ReadFile(s / "dec.txt"), "");

  // Damaged input: a header whose size passes the file's end.
  std::string bytes = ReadFile(s / "in.wmv").substr(0, 200);
  WriteFile(s / "cut.wmv", bytes);
  EXPECT_FALSE(wmv.Read(s / "cut.wmv", got, reporter));
  EXPECT_NE(reporter.m_strLastLog.find("Header Object at offset 0"), std::string::npos) << reporter.m_strLastLog;
  // A damaged input has to be refused before the output file is created, so no half-written file
  // is left behind.
  EXPECT_FALSE(wmv.Write(s / "cut.wmv", s / "never.wmv", {u"00000001x"}, reporter));
  EXPECT_FALSE(fs::exists(s / "never.wmv"));
}

}  // namespace

namespace {

// A header with two Script Command Objects (found by the fuzz target): the rewrite keeps one, ours.
TEST(WmvFile, RewriteDropsEveryOldScriptCommandObject) {
  const std::string bytes = ReadFile(std::string(QUILLO_TEST_DATA) + "/asf/two_script_objects.bin");
  CByteSource source(bytes);
  AsfHeaderInfo info;
  std::string error;
  ASSERT_TRUE(ParseAsfHeader(source, info, error)) << error;
  // The new header is built from the source bytes and the facts parsed from them, with one command
  // given as time in milliseconds, type and text.
  const std::string rewritten = BuildAsfHeaderWithScripts(source, info, {{1234, u"TEXT", u"Hello"}});
  AsfHeaderInfo again;
  // Parsing the result again shows that it is still a readable header, and the count of one that
  // neither old object has left a command behind.
  ASSERT_TRUE(ParseAsfHeader(CByteSource(rewritten), again, error)) << error;
  ASSERT_EQ(again.commands.size(), 1u);
  EXPECT_EQ(again.commands[0].strCommand, u"Hello");
  EXPECT_EQ(again.commands[0].nTimeMs, 1234u);
}

}  // namespace
