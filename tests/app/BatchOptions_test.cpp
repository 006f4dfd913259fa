// The batch options that reformat the document, choose the caption channel and service, and lay out the web
// and timed-text exports: each run's output follows the rule the README's batch section gives for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CBatchReporter.h"
#include "app/CCommandLineJob.h"
#include "app/CMyCmdLineInfo.h"
#include "codec/CaptionRowDocWriter.h"
#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "document/CaptionEmbedSettings.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/FormatOptionBindings.h"
#include "formats/FormatRegistry.h"
#include "tests/app/BatchTestUtil.h"

namespace {

struct RowSpec {
  const char16_t* text;
  int nMode;        // 0 pop-on, 2-4 roll-up
  uint32_t nFrame;  // start frame at 30 frames a second
};

// A native document of the rows, one caption each.
std::string WriteDocument(const std::string& path, const std::vector<RowSpec>& rows) {
  CQuilloDoc doc;
  doc.RemoveRows(1, doc.GetRowCount());
  for (const RowSpec& spec : rows) {
    CaptionRowOut r;
    r.m_strText = spec.text;
    r.m_vecAttr.assign(r.m_strText.size(), CaptionCharAttr());
    r.m_nDisplayMode = spec.nMode;
    r.m_nStartFrame = spec.nFrame;
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    w.WriteRow(r);
  }
  EXPECT_EQ(CNativeFile::Save(doc, path), 0);
  return path;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(BatchOptions, ReformattingOptionsChangeTheDocumentBeforeTheExport) {
  CScratchDir dir;
  const std::string rollUp = WriteDocument(dir / "rollup.cap", {{u"ONE TWO", 2, 30},
                                                                {u"THREE.", 2, 60},
                                                                {u"FOUR", 2, 90},
                                                                {u"FIVE", 2, 120},
                                                                {u"SIX", 2, 150}});
  const std::string popOn = WriteDocument(dir / "popon.cap", {{u"FIRST", 0, 30}, {u"SECOND", 0, 90}, {u"THIRD", 0, 150}});
  const std::string longRow = WriteDocument(
      dir / "long.cap", {{u"THIS CAPTION LINE IS FAR TOO LONG FOR ONE ROW", 0, 30}, {u"NEXT", 0, 150}});
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    const char* exportType;
    std::vector<std::string> expected;   // in the output, in this order
    std::vector<std::string> absent;     // nowhere in the output
  } cases[] = {
      // Roll-up rows gathered into pop-on captions of up to two lines, ending at a sentence's end.
      {"ReformatToPopOn=2", rollUp, {"-ReformatToPopOn=2"}, "65",
       {"ONE TWO\r\nTHREE.", "FOUR\r\nFIVE", "SIX"}, {"\r\n\r\nTHREE.", "\r\n\r\nFIVE"}},
      {"ReformatToPopOn=1", rollUp, {"-ReformatToPopOn=1"}, "65", {"ONE TWO", "THREE.", "FOUR", "FIVE"}, {"TWO\r\nTHREE"}},
      // Paint-on captions start with Resume Direct Captioning (94 29), pop-on ones with Resume Caption Loading.
      {"ConvertToPaintOn=1", popOn, {"-ConvertToPaintOn=1"}, "04", {"9429", "9429", "9429"}, {"9420"}},
      {"FirstCaptionPaintOn=1", popOn, {"-FirstCaptionPaintOn=1"}, "04", {"9429", "9420", "9420"}, {}},
      // A line longer than a caption row is broken at 32 characters.
      {"ReformatToCaptions=1", longRow, {"-ReformatToCaptions=1"}, "65", {"THIS CAPTION LINE IS FAR TOO\r\nLONG FOR ONE ROW"},
       {"TOO LONG FOR"}},
      // The caption channel: CC2's control codes carry 1C where CC1's carry 94.
      {"Export608Service=2", popOn, {"-Export608Service=2"}, "04", {"1c20", "1c2f"}, {"9420", "942f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / "out.file";
    std::filesystem::remove(out);
    std::vector<std::string> args = {"-ImportType=00", "-ImportFile=" + c.input, std::string("-ExportType=") + c.exportType,
                                      "-ExportOutFile=" + out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const QuilloRun run = RunQuillo(args, dir / "config");
    ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
    EXPECT_EQ(run.strErrors, "");
    const std::string got = ReadWholeFile(out);
    size_t at = 0;
    for (const std::string& e : c.expected) {
      at = got.find(e, at);
      ASSERT_NE(at, std::string::npos) << e << "\n" << got;
      at += e.size();
    }
    for (const std::string& a : c.absent) EXPECT_EQ(got.find(a), std::string::npos) << a << "\n" << got;
  }
  // Out of range: a warning, and the document as it was.
  const std::string out = dir / "range.srt";
  const QuilloRun run = RunQuillo({"-ImportType=00", "-ImportFile=" + rollUp, "-ExportType=65", "-ExportOutFile=" + out,
                                   "-ReformatToPopOn=7", "-Export608Service=6"},
                                  dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_NE(run.strErrors.find("Warning: ReformatToPopOn takes 1 to 4 lines; 7 is ignored."), std::string::npos)
      << run.strErrors;
  EXPECT_NE(run.strErrors.find("Warning: Export608Service takes 1 to 4 (CC1 to CC4); 6 is ignored."), std::string::npos);
  EXPECT_EQ(Count(ReadWholeFile(out), " --> "), 5u);
}

TEST(BatchOptions, WebPageAndTimedTextOptionsReachTheirExports) {
  CScratchDir dir;
  const std::string in = dir / "in.srt";
  WriteWholeFile(in, "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello there\r\n\r\n2\r\n00:00:03,500 --> 00:00:04,000\r\n"
                     "Again\r\n\r\n");
  // The Media Player package: an HTML page for the version 7 player at 640 x 480 with a 90-pixel caption
  // area, and the SAMI style in 24-point bold yellow Verdana.
  std::filesystem::create_directories(dir / "pkg");
  QuilloRun run = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=29", "-ExportOutFile=" + (dir / "pkg/out.zip"),
                             "-WmpWidth=0640", "-WmpHeight=0480", "-WmpAsx=0", "-WmpV6=0", "-WmpCapAreaHeight=0090",
                             "-FontName=Verdana", "-FontSize=24", "-FontColor=Yellow", "-FontBold=1", "-FontItalic=0"},
                            dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_EQ(run.strErrors, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "pkg/BwkMediaPlayer.asx"));
  const std::string page = ReadWholeFile(dir / "pkg/BwkMediaPlayer.html");
  EXPECT_NE(page.find("width = 640>"), std::string::npos) << page;
  EXPECT_NE(page.find("width:640;height:90;"), std::string::npos) << page;
  const std::string smi = ReadWholeFile(dir / "pkg/BwkMediaPlayer.smi");
  for (const char* want : {"font-size: 24pt;", "font-family: Verdana;", "font-weight: bold;", "font-style: normal;",
                           "color: #ffff00; }"})
    EXPECT_NE(smi.find(want), std::string::npos) << want << "\n" << smi;

  // SMPTE-TT: the font size in percent and the times in milliseconds.
  const std::string tt = dir / "out.xml";
  run = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=75", "-ExportOutFile=" + tt, "-SmpteTtFontSize=120",
                   "-ExportTimeCodeFormat=1"},
                  dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  const std::string xml = ReadWholeFile(tt);
  EXPECT_NE(xml.find("tts:fontSize='120%'"), std::string::npos) << xml;
  EXPECT_NE(xml.find("begin='00:00:01."), std::string::npos) << xml;  // clock time with a fraction, not frames
  EXPECT_EQ(xml.find("begin='00:00:01:"), std::string::npos) << xml;

  // An option the export has no use for is named once, and the export runs.
  const std::string srt = dir / "out.srt";
  run = RunQuillo({"-ImportType=65", "-ImportFile=" + in, "-ExportType=65", "-ExportOutFile=" + srt, "-FontName=Verdana",
                   "-SmpteTtFontSize=120", "-Export708Service=03"},
                  dir / "config");
  ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
  EXPECT_EQ(run.strErrors,
            "Warning: The option FontName has no use for export type 65 and is ignored.\n"
            "Warning: The option SmpteTtFontSize has no use for export type 65 and is ignored.\n"
            "Warning: The option Export708Service has no use for export type 65 and is ignored.\n");
  EXPECT_EQ(Count(ReadWholeFile(srt), " --> "), 2u);
}

TEST(BatchOptions, ServiceAndProgressiveOptionsSetWhatTheEmbeddingsRead) {
  // Export708Service and Export708Language: the current program's 608 channel (CC3 here) is transcoded into
  // that DTVCC service with that language; the other channels keep the defaults.
  CQuilloDoc doc;
  doc.SetProgramChannel(0x004);
  CMyCmdLineInfo info;
  info.Export708Service = 5;
  info.Export708Language = 3;
  ImportOptions imp;
  ExportOptions exp;
  CBatchReporter reporter({}, nullptr);
  CCommandLineJob job(doc, info, imp, exp, reporter);
  ASSERT_EQ(job.ApplyCaptionServices(), 0);
  CaptionEmbedSettings s;
  doc.GetCaptionExportSettings(s, false);
  const CaptionEmbedProgram& p = s.m_programs[doc.GetCurrentProgram()];
  EXPECT_EQ(p.m_dwServiceMap, 0x00050281u);
  EXPECT_EQ(p.m_dwLanguageMap, 0x00030281u);

  // ExportProgressive: the progressive wrapping of the AAF exports, which the others do not read.
  CMyCmdLineInfo progressive;
  progressive.ExportProgressive = 1;
  for (int id : {73, 74, 94}) {
    ExportOptions e;
    FormatDeviceRequest device;
    BindExportOptions(*FindFormat(id), CCmdLineOptionValues(progressive), e, device);
    EXPECT_EQ(e.AafMode, 1) << id;
    EXPECT_TRUE(UnusedExportOptions(*FindFormat(id), CCmdLineOptionValues(progressive)).empty()) << id;
  }
  EXPECT_EQ(UnusedExportOptions(*FindFormat(72), CCmdLineOptionValues(progressive)),
            std::vector<std::string>{"ExportProgressive"});
  EXPECT_TRUE(UnusedExportOptions(*FindFormat(72), CCmdLineOptionValues(info)).empty());
  EXPECT_TRUE(UnusedExportOptions(*FindFormat(51), CCmdLineOptionValues(info)).empty());
}

// What each export reads is what its descriptor says: an option it does not read is named, in option order.
TEST(BatchOptions, AnOptionTheExportDoesNotReadIsNamed) {
  struct Case {
    int nExport;
    std::vector<std::string> given;     // -Name=value
    std::vector<std::string> unused;    // the names warned of, in option order
  } cases[] = {
      // The IMSC text subtitles measure their rows with the caption font: no font size in percent.
      {112, {"-SmpteTtFontSize=120", "-ExportTimeCodeFormat=1"}, {"SmpteTtFontSize"}},
      {110, {"-SmpteTtFontSize=120", "-ExportTimeCodeFormat=1"}, {}},
      // PBS COVE writes neither the player page nor the caption font.
      {84, {"-FontName=Verdana", "-WmpWidth=0640", "-FontBold=1", "-WmpSmiOnly=1"},
       {"WmpWidth", "FontName", "FontBold", "WmpSmiOnly"}},
      {29, {"-FontName=Verdana", "-WmpWidth=0640", "-FontBold=1", "-WmpSmiOnly=1"}, {}},
      // The DFXP and Mijo documents write normal weight and style always.
      {60, {"-FontName=Verdana", "-FontBold=1", "-FontItalic=0"}, {"FontBold", "FontItalic"}},
      {68, {"-FontBold=0"}, {"FontBold"}},
      {78, {"-FontItalic=1"}, {"FontItalic"}},
      // The H.264 embedding carries the service, not its language.
      {87, {"-Export708Service=02", "-Export708Language=03"}, {"Export708Language"}},
      {93, {"-Export708Service=02", "-Export708Language=03"}, {}},
      // The options outside the web and timed-text ones, on a SubRip export.
      {65,
       {"-ExportInFile=v.mov", "-VideoUseQt=1", "-DfxpStyleFile=s.txt", "-SubFgColor=FFFF00", "-SubBgOpacity=050",
        "-ExportTeletextPage=888", "-TeletextFiller=1", "-UseManzanita=1", "-WebVttSubtitleMode=1",
        "-ExportXmlTitle=T"},
       {"ExportInFile", "VideoUseQt", "DfxpStyleFile", "UseManzanita", "SubFgColor", "SubBgOpacity",
        "ExportTeletextPage", "TeletextFiller", "WebVttSubtitleMode", "ExportXmlTitle"}},
      // ... and on the exports that read them.
      {60, {"-DfxpStyleFile=s.txt"}, {}},
      {106, {"-ExportTeletextPage=888", "-TeletextFiller=1", "-TeletextDoubleHeight=1"}, {}},
      {76, {"-TeletextDoubleHeight=1", "-EbuStlTeletext=1", "-ExportTeletextPage=888"}, {"ExportTeletextPage"}},
      {91, {"-WebVttSubtitleMode=1", "-OmitCueSettings=1", "-DfxpStyleFile=s.txt"}, {"DfxpStyleFile"}},
      {51, {"-UseManzanita=1", "-ExportInFile=v.ts"}, {}},
      {0, {"-VideoUseQt=1"}, {}},
      {104, {"-ImportUsfVideoMode=3", "-ExportXmlTitle=T", "-ExportXmlReelNumber=1"}, {}},
      // Read by no export: always named.
      {0, {"-MccFrameRate=2", "-VideoBlankColor=000000"}, {"MccFrameRate", "VideoBlankColor"}},
      {89, {"-MccFrameRate=2", "-VideoBlankColor=000000"}, {"MccFrameRate", "VideoBlankColor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nExport) + " " + c.given.front());
    std::vector<std::string> args = {"-ExportType=" + std::to_string(c.nExport)};
    args.insert(args.end(), c.given.begin(), c.given.end());
    CMyCmdLineInfo info;
    info.ParseCommandLine(args);
    ASSERT_NE(FindFormat(c.nExport), nullptr);
    EXPECT_EQ(UnusedExportOptions(*FindFormat(c.nExport), CCmdLineOptionValues(info)), c.unused);
  }
}

// An option the export reads, given a value it cannot take, is named with what it takes, and changes nothing.
TEST(BatchOptions, AValueOutsideWhatTheOptionTakesIsNamed) {
  CScratchDir dir;
  const std::string in = dir / "in.srt";
  WriteWholeFile(in, "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello there\r\n\r\n");
  const std::string rollUp = WriteDocument(dir / "rollup.cap", {{u"ONE TWO", 2, 30}, {u"THREE.", 2, 60}});
  struct Case {
    std::string input;
    const char* importType;
    const char* exportType;
    std::vector<std::string> options;
    std::string warning;  // the whole of standard error
    const char* outputHas;
  } cases[] = {
      {in, "65", "75", {"-SmpteTtFontSize=000"},
       "Warning: SmpteTtFontSize takes 1 to 199 (percent); 0 is ignored.\n", "tts:fontSize='80%'"},
      {in, "65", "75", {"-SmpteTtFontSize=200"},
       "Warning: SmpteTtFontSize takes 1 to 199 (percent); 200 is ignored.\n", "tts:fontSize='80%'"},
      {in, "65", "75", {"-ExportTimeCodeFormat=2"},
       "Warning: ExportTimeCodeFormat takes 0 (frames) or 1 (milliseconds); 2 is ignored.\n", "begin='00:00:01:"},
      {in, "65", "60", {"-NumCapLines=00"}, "Warning: NumCapLines takes 1 to 10 lines; 0 is ignored.\n", "Hello"},
      {in, "65", "60", {"-NumCapLines=11"}, "Warning: NumCapLines takes 1 to 10 lines; 11 is ignored.\n", "Hello"},
      {in, "65", "60", {"-FontColor=purple"},
       "Warning: FontColor takes blue, cyan, green, magenta, red, yellow or white; purple is ignored.\n",
       "tts:color=\"#ffffff\""},
      {rollUp, "00", "65", {"-ReformatToPopOn=0"}, "Warning: ReformatToPopOn takes 1 to 4 lines; 0 is ignored.\n",
       "ONE TWO\r\n\r\n"},
      // The value of an option the export does not read is not judged: the option is named as unused.
      {in, "65", "65", {"-NumCapLines=11"},
       "Warning: The option NumCapLines has no use for export type 65 and is ignored.\n", "Hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " on " + c.exportType);
    const std::string out = dir / "out.file";
    std::filesystem::remove(out);
    std::vector<std::string> args = {std::string("-ImportType=") + c.importType, "-ImportFile=" + c.input,
                                     std::string("-ExportType=") + c.exportType, "-ExportOutFile=" + out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const QuilloRun run = RunQuillo(args, dir / "config");
    ASSERT_EQ(run.nExitCode, 0) << run.strErrors;
    EXPECT_EQ(run.strErrors, c.warning);
    EXPECT_NE(ReadWholeFile(out).find(c.outputHas), std::string::npos) << ReadWholeFile(out);
  }
}

}  // namespace
