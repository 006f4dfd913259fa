// Escape during an export, answered Yes after the first caption: writers that keep what they wrote leave
// their file and say how many captions it holds; the others leave no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace fs = std::filesystem;

namespace {

// An interactive reporter whose operator has pressed Escape at every look and answers Yes to the stop
// question; every other question gets its default answer.
struct StopReporter : CSilentReporter {
  std::vector<std::string> asked;
  bool EscapePressed() override { return true; }
  ReportAnswer Ask(const std::string& text, ReportButtons b, ReportAnswer defaultAnswer, ReportIcon i) override {
    asked.push_back(text);
    if (text.rfind("Abort", 0) == 0) return ReportAnswer::Yes;
    return CSilentReporter::Ask(text, b, defaultAnswer, i);
  }
  bool IsBatchMode() const override { return false; }
};

const char* const kFourCaptions =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n\r\n"
    "3\r\n00:00:05,000 --> 00:00:06,000\r\nThree\r\n\r\n"
    "4\r\n00:00:07,000 --> 00:00:08,000\r\nFour\r\n\r\n";

// What an export stopped by the operator did: its return, the questions asked, and whether (and with how many
// captions kept) the reporter noted the stop.
struct Stopped {
  int rc = -1;
  std::vector<std::string> asked;
  bool bStopped = false;
  int kept = -2;
};

// The four captions read as SubRip and exported as `id` with `o` (its file type set to the id, to o.ExportFile),
// the operator pressing Escape at every look and answering Yes to the stop question.
Stopped StoppedExport(int id, ExportOptions o) {
  Stopped s;
  CQuilloDoc doc;
  {
    CSilentReporter quiet;
    FormatContext ctx(quiet);
    ImportOptions io;
    io.ImportFileType = 65;
    const std::string srt = kFourCaptions;
    CByteSource src(srt);
    if (ImportDocument(doc, &GetDocFormatTable(), 65, src, io, ctx, ImportPlacement::NewDocument) != 0) {
      ADD_FAILURE() << "the four captions were not read";
      return s;
    }
  }
  StopReporter r;
  CCaptionControl facade;
  facade.SetReporter(&r);
  FormatContext ctx(r);
  facade.FillFormatContext(ctx);
  o.ExportFileType = id;
  s.rc = ExportDocumentFile(doc, &GetDocFormatTable(), id, o.ExportFile, o, ctx);
  s.asked = r.asked;
  s.bStopped = r.WasStopped(&s.kept);
  return s;
}

// Text of a caption in the file, as 8-bit or as UTF-16 text.
bool Holds(const std::string& bytes, const std::string& text) {
  std::string wide;
  for (char c : text) wide += std::string{c, '\0'};
  return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
}

}  // namespace

// Every writer that asks the stop question, stopped after the first of four captions: the file it keeps
// holds that caption and not the next, and the count it notes is one; a writer of caption data whose lines
// are frames, not captions, keeps its file without a count.
TEST(ExportStop, WritersStoppedAfterTheFirstCaption) {
  struct Case {
    int id;
    int kept;  // the captions the writer notes; -1: it notes none
  };
  const Case cases[] = {
      {2, 1},  {3, 1},  {5, 1},  {7, 1},  {9, -1}, {10, 1}, {12, 1}, {13, 1}, {20, 1}, {23, 1},
      {28, 1}, {31, 1}, {32, 1}, {34, 1}, {35, 1}, {40, 1}, {47, 1}, {55, 1},
      {59, 1}, {60, 1}, {65, 1}, {66, 1}, {67, 1}, {68, 1}, {69, -1}, {75, 1}, {78, 1}, {80, 1},
      {81, 1}, {82, -1}, {84, 1}, {91, 1}, {96, 1}, {97, 1}, {100, -1}, {110, 1}, {114, 1},
  };
  const fs::path dir = fs::temp_directory_path() / ("quillo-stop-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.id));
    ExportOptions o;
    const std::string path = (dir / ("out" + std::to_string(c.id))).string();
    o.ExportFile = path;
    const Stopped s = StoppedExport(c.id, o);
    ASSERT_EQ(s.rc, 0);
    ASSERT_FALSE(s.asked.empty());
    EXPECT_EQ(s.asked.back().rfind("Abort", 0), 0u) << s.asked.back();
    EXPECT_TRUE(s.bStopped);
    EXPECT_EQ(s.kept, c.kept);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    if (c.kept > 0) {
      EXPECT_TRUE(Holds(bytes, "One"));
      EXPECT_FALSE(Holds(bytes, "Two"));
    }
  }
  fs::remove_all(dir);
}

// The Media Player package written into the export folder, stopped after its first caption: the caption file
// there holds it and not the next, and the count is noted (there is no file at the output path to name).
TEST(ExportStop, FolderPackageStoppedAfterTheFirstCaption) {
  const fs::path dir = fs::temp_directory_path() / ("quillo-stop-folder-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ExportOptions o;
  o.ExportFolder = dir.string();
  const std::string path = (dir / "out.zip").string();
  o.ExportFile = path;
  const Stopped s = StoppedExport(29, o);
  ASSERT_EQ(s.rc, 0);
  EXPECT_TRUE(s.bStopped);
  EXPECT_EQ(s.kept, 1);
  EXPECT_FALSE(fs::exists(path));
  std::string sami;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".smi") {
      ASSERT_TRUE(ReadWholeFile(e.path().string(), sami));
    }
  }
  EXPECT_TRUE(Holds(sami, "One"));
  EXPECT_FALSE(Holds(sami, "Two"));
  fs::remove_all(dir);
}
