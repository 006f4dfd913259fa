// Captions as Windows Media script commands (id 56): the commands built from rows and the rows read from
// commands, checked on small documents; the copy of an ffmpeg-made WMV read back by the test's own ASF walker,
// its packets compared with ffprobe's hashes; damaged headers refused with no output.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/common/CueRichText.h"
#include "formats/timedtext/CWmvFile.h"
#include "media/CMediaCaptionLayer.h"
#include "media/wmv/WmvCaptions.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/formats/timedtext/TestTools.h"

namespace {

namespace fs = std::filesystem;
using testtools::FindProgram;
using testtools::ReadFile;
using testtools::WriteFile;

struct Scratch {
  fs::path dir;
  Scratch() {
    char tmpl[] = "/tmp/quillo-wmv-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

// ---- The test's own ASF walker ----------------------------------------------------------------------------

uint64_t Le(const std::string& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

const std::string kHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kDataGuid("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kFilePropertiesGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kScriptGuid("\x30\x1A\xFB\x1E\x62\x0B\xD0\x11\xA3\x9B\x00\xA0\xC9\x03\x48\xF6", 16);

struct WalkedCommand {
  uint32_t ms;
  std::u16string type, text;
};

struct WalkedAsf {
  bool ok = false;
  std::string error;
  uint64_t headerSize = 0, fileSizeField = 0;
  int scriptObjects = 0;
  std::vector<WalkedCommand> commands;
};

std::u16string Utf16Le(const std::string& b, size_t at, size_t units) {
  std::u16string s;
  for (size_t i = 0; i < units; ++i) s.push_back(static_cast<char16_t>(Le(b, at + 2 * i, 2)));
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

// Top-level objects must tile the file; the header's objects must tile the header; the Script Command
// Object's names must fit it.
WalkedAsf Walk(const std::string& b) {
  WalkedAsf w;
  auto fail = [&](const std::string& why) {
    w.error = why;
    return w;
  };
  if (b.size() < 30 || b.compare(0, 16, kHeaderGuid) != 0) return fail("no header");
  w.headerSize = Le(b, 16, 8);
  if (w.headerSize > b.size()) return fail("header beyond the file");
  const uint64_t count = Le(b, 24, 4);
  size_t at = 30;
  for (uint64_t i = 0; i < count; ++i) {
    if (at + 24 > w.headerSize) return fail("header object beyond the header");
    const uint64_t size = Le(b, at + 16, 8);
    if (size < 24 || size > w.headerSize - at) return fail("header object size");
    if (b.compare(at, 16, kFilePropertiesGuid) == 0) w.fileSizeField = Le(b, at + 24 + 16, 8);
    if (b.compare(at, 16, kScriptGuid) == 0) {
      ++w.scriptObjects;
      size_t p = at + 24 + 16;
      const size_t end = at + size;
      const uint64_t commands = Le(b, p, 2), types = Le(b, p + 2, 2);
      p += 4;
      std::vector<std::u16string> names;
      for (uint64_t t = 0; t < types; ++t) {
        const size_t len = Le(b, p, 2);
        if (p + 2 + 2 * len > end) return fail("type beyond the script object");
        names.push_back(Utf16Le(b, p + 2, len));
        p += 2 + 2 * len;
      }
      for (uint64_t c = 0; c < commands; ++c) {
        if (p + 8 > end) return fail("command beyond the script object");
        WalkedCommand cmd;
        cmd.ms = static_cast<uint32_t>(Le(b, p, 4));
        const size_t type = Le(b, p + 4, 2), len = Le(b, p + 6, 2);
        if (type >= names.size() || p + 8 + 2 * len > end) return fail("command name beyond the script object");
        cmd.type = names[type];
        cmd.text = Utf16Le(b, p + 8, len);
        w.commands.push_back(cmd);
        p += 8 + 2 * len;
      }
      if (p != end) return fail("script object not filled");
    }
    at += static_cast<size_t>(size);
  }
  if (at != w.headerSize) return fail("header objects do not fill the header");
  // The Data Object and whatever follows it (index objects) up to the file's end.
  for (size_t top = static_cast<size_t>(w.headerSize); top < b.size();) {
    if (top + 24 > b.size()) return fail("object beyond the file");
    const uint64_t size = Le(b, top + 16, 8);
    if (size < 24 || size > b.size() - top) return fail("top-level object size");
    top += static_cast<size_t>(size);
  }
  w.ok = true;
  return w;
}

// ---- Documents --------------------------------------------------------------------------------------------

void AddRow(CQuilloDoc& doc, const std::string& start, const std::vector<std::u16string>& lines,
            uint16_t display = kDisplayPopOn, float horz = kPosCentre) {
  CGridRow* row = doc.AddRow();
  ASSERT_NE(row, nullptr);
  if (!start.empty()) row->SetStartTimeText(start);
  CCueText text;
  for (const std::u16string& l : lines) {
    text.emplace_back();
    text.back().Append(l, 0);
  }
  if (!lines.empty()) row->SetText(CueTextToRtf(text, DefaultCaptionCharFormat(), PFA_CENTER));
  row->SetDisplayMode(display);
  row->SetHorzPos(horz);
}

struct Doc {
  CQuilloDoc doc;
  explicit Doc(int mode) {
    doc.SetTimeCodeMode(mode);
    doc.GetProgram()->RemoveAllRows();
  }
};

std::vector<std::u16string> Lines(const CQuilloDoc& doc, int row) {
  std::vector<std::u16string> lines;
  doc.GetRowTextLines(row, lines);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();  // the cell's unused lines
  return lines;
}

WmvCaptionStyle Style() {
  WmvCaptionStyle s;
  s.strFace = u"Arial";
  s.nHtmlSize = 3;
  s.crColour = 0x00FFFFFF;
  s.nMaxRollUpLines = 4;
  return s;
}

const std::u16string kTagCenter = u"<center><div align=\"center\"><font face=\"Arial\" size=\"3\" color=\"#ffffff\">";

bool MakeWmv(const std::string& path, int seconds = 8) {
  const std::string d = std::to_string(seconds);
  return testtools::Run({FindProgram("ffmpeg"), "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=d=" + d + ":size=320x240:rate=25",
                         "-f", "lavfi", "-i", "sine=d=" + d + ":sample_rate=44100", "-c:v", "wmv2", "-c:a", "wmav2",
                         path}) == 0;
}

// Each packet's stream, times, size, flags and data hash, as ffprobe reports them.
std::string PacketHashes(const std::string& path, const Scratch& s) {
  testtools::Run({FindProgram("ffprobe"), "-v", "error", "-show_packets", "-show_data_hash", "md5", "-show_entries",
                  "packet=stream_index,pts,dts,duration,size,flags,data_hash", "-of", "csv=p=0", path},
                 s / "packets.txt");
  return ReadFile(s / "packets.txt");
}

// ---- Reading commands into rows ---------------------------------------------------------------------------

TEST(WmvCaptions, CommandsBecomeOneRowEach) {
  Doc d(TC_MODE_NTSC_DF);
  CSilentReporter reporter;
  AddWmvCommandRows({u"<Sync Start=1000><P>Hello<BR>World", u"<Sync Start=3000>&nbsp;"}, 30000.0 / 1001.0,
                    CTimecode(0, TC_MODE_NTSC_DF), d.doc, reporter);
  ASSERT_EQ(d.doc.GetRowCount(), 2);
  CTimecode t;
  ASSERT_TRUE(d.doc.GetStartTime(1, t));
  EXPECT_EQ(t.GetFrames(), 30);
  EXPECT_EQ(Lines(d.doc, 1), (std::vector<std::u16string>{u"Hello", u"World"}));
  EXPECT_EQ(d.doc.GetRow(1)->GetHorzPos(), kPosCentre);
  EXPECT_EQ(d.doc.GetRow(1)->GetVertPos(), kPosBottomRight);
  ASSERT_TRUE(d.doc.GetStartTime(2, t));
  EXPECT_EQ(t.GetFrames(), 90);
  EXPECT_TRUE(Lines(d.doc, 2).empty());

  // An offset is added to every start; text before the first sync goes.
  Doc o(TC_MODE_NTSC_NDF);
  AddWmvCommandRows({u"lost<Sync Start=2000>Two"}, 30000.0 / 1001.0, CTimecode("01:00:00:00", TC_MODE_NTSC_NDF), o.doc,
                    reporter);
  ASSERT_EQ(o.doc.GetRowCount(), 1);
  EXPECT_EQ(o.doc.GetRow(1)->GetStartTimeText(), "01:00:02:00");
  EXPECT_EQ(Lines(o.doc, 1), std::vector<std::u16string>{u"Two"});
}

TEST(WmvCaptions, FrameRateOfTheFile) {
  const double dflt = 30000.0 / 1001.0;
  const struct {
    int64_t duration;
    double rate;
  } cases[] = {
      {0, dflt},           {-5, dflt},          {417084, 24000.0 / 1001.0}, {416667, 24.0},
      {400000, 25.0},      {333667, dflt},      {333333, 30.0},             {200000, 50.0},
      {166833, 60000.0 / 1001.0}, {166667, 60.0}, {1, 60.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(WmvRateOfFrameDuration(c.duration, dflt), c.rate) << c.duration;
  EXPECT_DOUBLE_EQ(WmvRateOfMode(TC_MODE_PAL), 25.0);
  EXPECT_DOUBLE_EQ(WmvRateOfMode(TC_MODE_FILM), 24000.0 / 1001.0);
  EXPECT_DOUBLE_EQ(WmvRateOfMode(TC_MODE_NTSC_NDF), dflt);

  // 50 fps: millisecond times give halved frame counts.
  Doc d(TC_MODE_PAL);
  CSilentReporter reporter;
  AddWmvCommandRows({u"<Sync Start=1000>x"}, WmvRateOfFrameDuration(200000, 25.0), CTimecode(0, TC_MODE_PAL), d.doc,
                    reporter);
  CTimecode t;
  ASSERT_TRUE(d.doc.GetStartTime(1, t));
  EXPECT_EQ(t.GetFrames(), 25);
}

TEST(WmvCaptions, TagsEntitiesAndAlignment) {
  const struct {
    std::u16string command;
    float horz;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"<Sync Start=0><DIV align=\"right\">R", kPosBottomRight, {u"R"}},
      {u"<Sync Start=0><p style=\"TEXT-ALIGN:RIGHT\">R", kPosBottomRight, {u"R"}},
      {u"<Sync Start=0><div ALIGN=\"Left\">L", kPosTopLeft, {u"L"}},
      {u"<Sync Start=0><p style=\"text-align:left\">L", kPosTopLeft, {u"L"}},
      {u"<Sync Start=0>a < b", kPosCentre, {u"a < b"}},
      {u"<Sync Start=0>&amp; &lt;&gt; &quot;q&quot; &copy;", kPosCentre, {u"& <> \"q\" &copy;"}},
      {u"<Sync Start=0>A&nbspB&NBSP;C", kPosCentre, {u"ABC"}},
      {u"<Sync Start=0>KeepCase<FONT color=red>X</font>", kPosCentre, {u"KeepCase" u"X"}},
      {u"<Sync Start=0>one<br><br>three<br>  ", kPosCentre, {u"one", u"", u"three"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.command));
    Doc d(TC_MODE_NTSC_NDF);
    CSilentReporter reporter;
    AddWmvCommandRows({c.command}, 30.0, CTimecode(0, TC_MODE_NTSC_NDF), d.doc, reporter);
    ASSERT_EQ(d.doc.GetRowCount(), 1);
    EXPECT_EQ(d.doc.GetRow(1)->GetHorzPos(), c.horz);
    EXPECT_EQ(Lines(d.doc, 1), c.lines);
  }
  // Bold, italic and underline runs, in any letter case.
  Doc d(TC_MODE_NTSC_NDF);
  CSilentReporter reporter;
  AddWmvCommandRows({u"<Sync Start=0>a<B>b</b><I>i</I><u>u</U>"}, 30.0, CTimecode(0, TC_MODE_NTSC_NDF), d.doc, reporter);
  std::string rtf;
  ASSERT_TRUE(d.doc.GetRowText(1, rtf));
  const CCueText cue = RtfToCueText(rtf);
  ASSERT_EQ(cue.size(), 1u);
  EXPECT_EQ(cue[0].runs, (std::vector<CCueRun>{{u"a", 0}, {u"b", kCueBold}, {u"i", kCueItalic}, {u"u", kCueUnderline}}));
}

// ---- Building commands from rows --------------------------------------------------------------------------

TEST(WmvCaptions, PopOnCaptionsAndTheFirstBlank) {
  Doc d(TC_MODE_PAL);
  AddRow(d.doc, "00:00:05:00", {u"Hello", u"World"});
  AddRow(d.doc, "00:00:07:12", {u"Right"}, kDisplayPopOn, kPosBottomRight);
  AddRow(d.doc, "00:00:07:12", {u"second row"});  // the same start: the caption's second row
  AddRow(d.doc, "00:00:09:00", {});     // an empty caption
  const auto commands = BuildWmvCommands(d.doc, CTimecode(0, TC_MODE_PAL), Style());
  const std::u16string right = u"<center><div align=\"right\"><font face=\"Arial\" size=\"3\" color=\"#ffffff\">";
  EXPECT_EQ(commands, (std::vector<std::u16string>{
                          u"00000000" + kTagCenter + u"&nbsp;<br>",
                          u"00005000" + kTagCenter + u"Hello<br>World<br>",
                          u"00007480" + right + u"Right<br>second row<br>",
                          u"00009000" + kTagCenter + u"&nbsp;<br>",
                      }));
  // An offset later than a start clamps it at zero.
  const auto late = BuildWmvCommands(d.doc, CTimecode("00:00:06:00", TC_MODE_PAL), Style());
  ASSERT_EQ(late.size(), 4u);
  EXPECT_EQ(late[1].substr(0, 8), u"00000000");
  EXPECT_EQ(late[2].substr(0, 8), u"00001480");
}

TEST(WmvCaptions, RollUpGroups) {
  Doc d(TC_MODE_PAL);
  const uint16_t modes[] = {kDisplayRollUp2, kDisplayRollUp3, kDisplayRollUp4, kDisplayRollUp2, kDisplayRollUp3};
  for (int i = 0; i < 5; ++i) AddRow(d.doc, "00:00:0" + std::to_string(i + 1) + ":00", {u"L" + AsciiToUtf16(std::to_string(i + 1))}, modes[i]);
  WmvCaptionStyle style = Style();
  style.nMaxRollUpLines = 3;
  EXPECT_EQ(BuildWmvCommands(d.doc, CTimecode(0, TC_MODE_PAL), style),
            (std::vector<std::u16string>{
                u"00000000" + kTagCenter + u"&nbsp;<br>",
                u"00001000" + kTagCenter + u"L1<br>L2<br>L3<br>",
                u"00004000" + kTagCenter + u"L4<br>L5<br>",
            }));
  // An empty roll-up row closes the group and adds a blank command at its own time; a pop-on caption after
  // pending roll-up lines closes them first.
  Doc e(TC_MODE_PAL);
  AddRow(e.doc, "00:00:01:00", {u"A"}, kDisplayRollUp2);
  AddRow(e.doc, "00:00:02:00", {}, kDisplayRollUp2);
  AddRow(e.doc, "00:00:03:00", {u"B"}, kDisplayRollUp2);
  AddRow(e.doc, "00:00:04:00", {u"P"});
  EXPECT_EQ(BuildWmvCommands(e.doc, CTimecode(0, TC_MODE_PAL), style),
            (std::vector<std::u16string>{
                u"00000000" + kTagCenter + u"&nbsp;<br>",
                u"00001000" + kTagCenter + u"A<br>",
                u"00002000" + kTagCenter + u"&nbsp;<br>",
                u"00003000" + kTagCenter + u"B<br>",
                u"00004000" + kTagCenter + u"P<br>",
            }));
  style.nMaxRollUpLines = 1;
  EXPECT_EQ(BuildWmvCommands(d.doc, CTimecode(0, TC_MODE_PAL), style).size(), 6u);
}

TEST(WmvCaptions, FontSizesAndEscapedText) {
  const struct {
    int twips, size;
  } sizes[] = {{0, 1}, {120, 1}, {140, 2}, {160, 2}, {200, 3}, {240, 4}, {280, 5}, {320, 6}, {339, 6}, {340, 7},
               {480, 7}, {0x10000 + 240, 4}};
  for (const auto& s : sizes) EXPECT_EQ(WmvHtmlFontSize(s.twips), s.size) << s.twips;

  // A face name and row text that hold markup characters stay text: the reader gives them back.
  Doc d(TC_MODE_NTSC_NDF);
  AddRow(d.doc, "00:00:01:00", {u"Tom & Jerry <3 \"x\""});
  WmvCaptionStyle style = Style();
  style.strFace = u"A\"><script>&";
  const auto commands = BuildWmvCommands(d.doc, CTimecode(0, TC_MODE_NTSC_NDF), style);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_NE(commands[1].find(u"face=\"A&quot;&gt;&lt;script&gt;&amp;\""), std::u16string::npos);
  EXPECT_EQ(commands[1].find(u"<script>"), std::u16string::npos);
  EXPECT_NE(commands[1].find(u"Tom &amp; Jerry &lt;3"), std::u16string::npos);
  Doc back(TC_MODE_NTSC_NDF);
  CSilentReporter reporter;
  AddWmvCommandRows({u"<Sync Start=" + commands[1].substr(0, 8) + u">" + commands[1].substr(8)}, 30000.0 / 1001.0,
                    CTimecode(0, TC_MODE_NTSC_NDF), back.doc, reporter);
  ASSERT_EQ(back.doc.GetRowCount(), 1);
  EXPECT_EQ(Lines(back.doc, 1), std::vector<std::u16string>{u"Tom & Jerry <3 \"x\""});
  EXPECT_EQ(WmvTimecodeText(0x01020304), "01:02:03:04");
}

// ---- Files ------------------------------------------------------------------------------------------------

struct MediaFixture {
  CSilentReporter reporter;
  CMediaCaptionLayer media;
  FormatContext ctx{reporter};
  MediaFixture() { ctx.pMedia = &media; }
};

TEST(WmvCaptions, CopyOfAnFfmpegWmvKeepsItsPackets) {
  if (FindProgram("ffmpeg").empty() || FindProgram("ffprobe").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  ASSERT_TRUE(MakeWmv(s / "in.wmv"));
  Doc d(TC_MODE_PAL);
  AddRow(d.doc, "00:00:01:00", {u"First line", u"second"});
  AddRow(d.doc, "00:00:03:05", {u"Next"}, kDisplayPopOn, kPosTopLeft);
  AddRow(d.doc, "00:00:05:00", {});
  ExportOptions options;
  options.ExportInputFile = s / "in.wmv";
  options.ExportFile = s / "out.wmv";
  options.WebCast.CaptionFont.yHeight = 240;
  options.WebCast.CaptionFont.crTextColor = 0x0000FFFF;  // yellow
  MediaFixture f;
  ASSERT_EQ(ExportDocumentFile(d.doc, &GetDocFormatTable(), 56, options.ExportFile, options, f.ctx), 0)
      << f.reporter.m_strLastLog;

  const std::string in = ReadFile(s / "in.wmv"), out = ReadFile(s / "out.wmv");
  const WalkedAsf before = Walk(in), after = Walk(out);
  ASSERT_TRUE(before.ok) << before.error;
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_EQ(after.scriptObjects, 1);
  EXPECT_EQ(after.fileSizeField, out.size());
  const std::u16string tag = u"<center><div align=\"center\"><font face=\"Arial\" size=\"4\" color=\"#ffff00\">";
  const std::u16string left = u"<center><div align=\"left\"><font face=\"Arial\" size=\"4\" color=\"#ffff00\">";
  ASSERT_EQ(after.commands.size(), 4u);
  const std::vector<std::pair<uint32_t, std::u16string>> want = {
      {0, tag + u"&nbsp;<br>"}, {1000, tag + u"First line<br>second<br>"}, {3200, left + u"Next<br>"}, {5000, tag + u"&nbsp;<br>"}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(after.commands[i].ms, want[i].first) << i;
    EXPECT_EQ(after.commands[i].type, u"TEXT") << i;
    EXPECT_EQ(after.commands[i].text, want[i].second) << i;
  }
  // Only the header changed: the data and index objects follow byte for byte, and FFmpeg sees the same packets.
  EXPECT_EQ(out.substr(after.headerSize), in.substr(before.headerSize));
  const std::string hashes = PacketHashes(s / "in.wmv", s);
  EXPECT_GT(hashes.size(), 1000u);
  EXPECT_EQ(PacketHashes(s / "out.wmv", s), hashes);

  // The import reads the copy back as its captions.
  Doc back(TC_MODE_PAL);
  ImportOptions io;
  io.ImportFile = s / "out.wmv";
  CByteSource none;
  ASSERT_EQ(GetDocFormatTable().FindReader(56, f.ctx)(none, io, back.doc, f.ctx), 0);
  ASSERT_EQ(back.doc.GetRowCount(), 4);
  const char* starts[] = {"00:00:00:00", "00:00:01:00", "00:00:03:05", "00:00:05:00"};
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(back.doc.GetRow(r)->GetStartTimeText(), starts[r - 1]) << r;
  EXPECT_EQ(Lines(back.doc, 2), (std::vector<std::u16string>{u"First line", u"second"}));
  EXPECT_EQ(back.doc.GetRow(3)->GetHorzPos(), kPosTopLeft);
  // Into a 29.97 document the 25 fps movie's commands keep their times (1.000, 3.200 and 5.000 s), counted at
  // the document's rate.
  Doc ntsc(TC_MODE_NTSC_NDF);
  ASSERT_EQ(GetDocFormatTable().FindReader(56, f.ctx)(none, io, ntsc.doc, f.ctx), 0);
  ASSERT_EQ(ntsc.doc.GetRowCount(), 4);
  const char* ntscStarts[] = {"00:00:00:00", "00:00:01:00", "00:00:03:06", "00:00:05:00"};
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(ntsc.doc.GetRow(r)->GetStartTimeText(), ntscStarts[r - 1]) << r;

  // A second copy replaces the commands rather than adding to them.
  Doc other(TC_MODE_PAL);
  AddRow(other.doc, "00:00:02:00", {u"Only"});
  ASSERT_EQ(ExportDocumentFile(other.doc, &GetDocFormatTable(), 56, s / "again.wmv",
                               [&] {
                                 ExportOptions o = options;
                                 o.ExportInputFile = s / "out.wmv";
                                 return o;
                               }(),
                               f.ctx),
            0);
  const WalkedAsf again = Walk(ReadFile(s / "again.wmv"));
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.scriptObjects, 1);
  ASSERT_EQ(again.commands.size(), 2u);
  EXPECT_EQ(again.commands[1].ms, 2000u);
}

TEST(WmvCaptions, StartTimeCodeAndBatchOffsets) {
  // A file with an SMPTE time code of 01:00:00:00 on its first video sample.
  const std::string tcFile = std::string(QUILLO_SOURCE_DIR) + "/tests/formats/timedtext/data/asf/script_stream.wmv";
  CTimecode tc(0, TC_MODE_PAL);
  int found = 0;
  EXPECT_EQ(GetWmvStartTimeCode(tcFile, tc, found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(tc.GetText(), "01:00:00:00");
  Scratch s;
  WriteFile(s / "junk.wmv", "not a windows media file");
  found = 7;
  EXPECT_EQ(GetWmvStartTimeCode(s / "junk.wmv", tc, found), 2);
  EXPECT_EQ(GetWmvStartTimeCode(s / "missing.wmv", tc, found), 2);
  EXPECT_EQ(found, 7);  // never cleared

  // Batch offsets: a whole time code, or a shorter text taking the file's time code.
  const struct {
    std::string offset;
    uint32_t ms;
  } cases[] = {{"", 3600000 + 1000}, {"01:00:00:00", 1000}, {"1:00", 1000}, {"00:59:59:00", 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    Doc d(TC_MODE_PAL);
    AddRow(d.doc, "01:00:01:00", {u"x"});
    ExportOptions options;
    options.ExportInputFile = tcFile;
    options.WebCast.FirstSubtitleOffset = c.offset;
    MediaFixture f;
    CByteSink sink;
    ASSERT_EQ(SaveWmvCaptions(d.doc, options, sink, f.ctx), 0) << f.reporter.m_strLastLog;
    const WalkedAsf w = Walk(sink.Bytes());
    ASSERT_TRUE(w.ok) << w.error;
    // Commands past the file's end are left out (the file lasts a few seconds).
    if (c.ms > 10000) {
      EXPECT_EQ(w.commands.size(), 1u);
      continue;
    }
    ASSERT_EQ(w.commands.size(), 2u);
    EXPECT_EQ(w.commands[1].ms, c.ms);
  }
}

// The operator's start time code: the chosen one is the offset; Cancel writes nothing and reads nothing.
TEST(WmvCaptions, StartTimeQuestion) {
  if (FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Dialogs : IFormatDialogs {
    bool ok = true;
    std::string answer;
    std::string offered;
    bool ChooseTimeCodeMode(TimeCodeModeChoice&) override { return true; }
    bool ChooseStartTimeCode(const std::string&, const std::string& settings, int, std::string& start) override {
      offered = settings;
      if (ok) start = answer;
      return ok;
    }
  };
  struct Interactive : CSilentReporter {
    bool IsBatchMode() const override { return false; }
  };
  Scratch s;
  ASSERT_TRUE(MakeWmv(s / "in.wmv", 4));
  Interactive reporter;
  Dialogs dialogs;
  CMediaCaptionLayer media;
  FormatContext ctx(reporter);
  ctx.pMedia = &media;
  ctx.pDialogs = &dialogs;
  Doc d(TC_MODE_PAL);
  d.doc.m_video.m_bMovieOffsetSet = true;
  d.doc.m_video.m_strMovieOffset = "10:00:00:00";
  AddRow(d.doc, "10:00:02:00", {u"x"});
  ExportOptions options;
  options.ExportInputFile = s / "in.wmv";
  dialogs.answer = "10:00:00:00";
  CByteSink sink;
  ASSERT_EQ(SaveWmvCaptions(d.doc, options, sink, ctx), 0);
  EXPECT_EQ(dialogs.offered, "10:00:00:00");
  const WalkedAsf w = Walk(sink.Bytes());
  ASSERT_TRUE(w.ok) << w.error;
  ASSERT_EQ(w.commands.size(), 2u);
  EXPECT_EQ(w.commands[1].ms, 2000u);
  WriteFile(s / "out.wmv", sink.Bytes());

  dialogs.ok = false;
  CByteSink cancelled;
  EXPECT_EQ(SaveWmvCaptions(d.doc, options, cancelled, ctx), kFormatNoOutput);
  EXPECT_EQ(cancelled.Size(), 0u);
  Doc back(TC_MODE_PAL);
  ImportOptions io;
  io.ImportFile = s / "out.wmv";
  EXPECT_EQ(LoadWmvCaptions(io, back.doc, ctx), 0);
  EXPECT_EQ(back.doc.GetRowCount(), 0);
  dialogs.ok = true;
  dialogs.answer = "10:00:00:00";
  EXPECT_EQ(LoadWmvCaptions(io, back.doc, ctx), 0);
  ASSERT_EQ(back.doc.GetRowCount(), 2);
  EXPECT_EQ(back.doc.GetRow(2)->GetStartTimeText(), "10:00:02:00");
}

// Objects larger than what holds them, and files that are not ASF: a clear error, no rows and no output file.
TEST(WmvCaptions, DamagedHeadersAreRefused) {
  if (FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  ASSERT_TRUE(MakeWmv(s / "in.wmv", 3));
  const std::string good = ReadFile(s / "in.wmv");
  const WalkedAsf w = Walk(good);
  ASSERT_TRUE(w.ok);
  auto put64 = [](std::string& b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  // The offset of the first header object, and of the header extension's first object.
  const std::string kHext("\xB5\x03\xBF\x5F\x2E\xA9\xCF\x11\x8E\xE3\x00\xC0\x0C\x20\x53\x65", 16);
  size_t hext = 0;
  for (size_t at = 30; at < w.headerSize; at += Le(good, at + 16, 8))
    if (good.compare(at, 16, kHext) == 0) hext = at;
  ASSERT_NE(hext, 0u);
  struct Case {
    const char* name;
    size_t at;
    uint64_t size;
    const char* message;
  } cases[] = {
      {"header beyond the file", 16, good.size() + 1, "Header Object at offset 0"},
      {"object beyond the header", 30 + 16, w.headerSize, "object at offset 30: size"},
      {"object beyond the header extension", hext + 46 + 16, Le(good, hext + 16, 8), "beyond its header extension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    put64(bad, c.at, c.size);
    WriteFile(s / "bad.wmv", bad);
    MediaFixture f;
    Doc d(TC_MODE_PAL);
    AddRow(d.doc, "00:00:01:00", {u"x"});
    ExportOptions options;
    options.ExportInputFile = s / "bad.wmv";
    EXPECT_EQ(ExportDocumentFile(d.doc, &GetDocFormatTable(), 56, s / "out.wmv", options, f.ctx), kErrExportFailed);
    EXPECT_FALSE(fs::exists(s / "out.wmv"));
    EXPECT_NE(f.reporter.m_strLastLog.find(c.message), std::string::npos) << f.reporter.m_strLastLog;
    Doc back(TC_MODE_PAL);
    ImportOptions io;
    io.ImportFile = s / "bad.wmv";
    CByteSource none;
    EXPECT_EQ(GetDocFormatTable().FindReader(56, f.ctx)(none, io, back.doc, f.ctx), kErrImportFailed);
    EXPECT_EQ(back.doc.GetRowCount(), 0);
  }
  // A video that is missing, and an output that cannot be saved: failures, not successes.
  MediaFixture f;
  Doc d(TC_MODE_PAL);
  AddRow(d.doc, "00:00:01:00", {u"x"});
  ExportOptions options;
  options.ExportInputFile = s / "missing.wmv";
  EXPECT_EQ(ExportDocumentFile(d.doc, &GetDocFormatTable(), 56, s / "out.wmv", options, f.ctx), kErrExportFailed);
  EXPECT_FALSE(fs::exists(s / "out.wmv"));
  options.ExportInputFile = s / "in.wmv";
  EXPECT_EQ(ExportDocumentFile(d.doc, &GetDocFormatTable(), 56, s / "no/such/folder/out.wmv", options, f.ctx),
            kErrExportFailed);
}

// Batch mode exports 56 as the registry routes it; a source that is not ASF exits 200 with no output.
TEST(WmvCaptions, BatchExport) {
  if (FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  Scratch s;
  ASSERT_TRUE(MakeWmv(s / "in.wmv", 20));
  const std::string scc = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  QuilloRun run = RunQuillo({"-ImportType=04", "-ImportFile=" + scc, "-ExportType=56", "-ExportInFile=" + (s / "in.wmv"),
                             "-ExportOutFile=" + (s / "out.wmv")},
                            s / "cfg", {});
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const WalkedAsf w = Walk(ReadFile(s / "out.wmv"));
  ASSERT_TRUE(w.ok) << w.error;
  ASSERT_GE(w.commands.size(), 2u);
  EXPECT_EQ(w.commands[0].ms, 0u);
  bool text = false;
  for (const auto& c : w.commands) text = text || c.text.find(u"&nbsp;") == std::u16string::npos;
  EXPECT_TRUE(text);
  WriteFile(s / "junk.wmv", std::string(4096, 'j'));
  run = RunQuillo({"-ImportType=04", "-ImportFile=" + scc, "-ExportType=56", "-ExportInFile=" + (s / "junk.wmv"),
                   "-ExportOutFile=" + (s / "never.wmv")},
                  s / "cfg", {});
  EXPECT_EQ(run.nExitCode, 200);
  EXPECT_FALSE(fs::exists(s / "never.wmv"));
}

}  // namespace

namespace {

// A command longer than its 16-bit length can count is cut, and the header stays whole.
TEST(WmvCaptions, OverlongCommandIsCut) {
  const std::string bytes = ReadFile(std::string(QUILLO_SOURCE_DIR) + "/tests/formats/timedtext/data/asf/script_stream.wmv");
  CByteSource source(bytes);
  AsfHeaderInfo info;
  std::string error;
  ASSERT_TRUE(ParseAsfHeader(source, info, error)) << error;
  const std::string header =
      BuildAsfHeaderWithScripts(source, info, {{10, u"TEXT", std::u16string(70000, u'a')}, {20, u"TEXT", u"next"}});
  const WalkedAsf w = Walk(header + bytes.substr(info.nHeaderSize));
  ASSERT_TRUE(w.ok) << w.error;
  ASSERT_EQ(w.commands.size(), 2u);
  EXPECT_EQ(w.commands[0].text.size(), 0xFFFEu);
  EXPECT_EQ(w.commands[1].text, u"next");
}

}  // namespace

namespace {

// Script Command Objects before the File Properties Object (found by the fuzz target): the rewrite updates
// the file size where the File Properties Object now lies, and the new commands stay whole.
TEST(WmvCaptions, ScriptObjectBeforeTheFileProperties) {
  const std::string bytes = ReadFile(std::string(QUILLO_TEST_DATA) + "/script_before_file_properties.bin");
  CByteSource source(bytes);
  AsfHeaderInfo info;
  std::string error;
  ASSERT_TRUE(ParseAsfHeader(source, info, error)) << error;
  const std::string header = BuildAsfHeaderWithScripts(source, info, {{10551796, u"TEXT", u"one"}});
  AsfHeaderInfo again;
  ASSERT_TRUE(ParseAsfHeader(CByteSource(header), again, error)) << error;
  ASSERT_EQ(again.commands.size(), 1u);
  EXPECT_EQ(again.commands[0].nTimeMs, 10551796u);
  EXPECT_EQ(again.commands[0].strCommand, u"one");
  EXPECT_EQ(again.nFileSize, info.nFileSize + header.size() - info.nHeaderSize);
}

}  // namespace
