// SCC files read from the open file in blocks: the same lines, rows and errors as the bytes read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/broadcast/CSccFile.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "tests/TestFiles.h"

namespace {

constexpr size_t kBlock = size_t(64) << 10;

struct Scan {
  int result = 0;
  std::vector<std::string> lines;  // time code and bytes of every data line
  std::string log;
};

std::string Describe(std::string_view timecode, const std::vector<uint8_t>& bytes) {
  std::string s(timecode);
  for (uint8_t b : bytes) s += ' ' + std::to_string(b);
  return s;
}

Scan ScanSource(const CByteSource& source) {
  Scan s;
  CSilentReporter reporter;
  s.result = CSccFile::ScanLines(source, true, [&](std::string_view tc, const std::vector<uint8_t>& b) {
    s.lines.push_back(Describe(tc, b));
    return true;
  }, &reporter);
  s.log = reporter.m_strLastLog;
  return s;
}

Scan ScanBytes(const std::string& bytes) { return ScanSource(CByteSource(bytes)); }

Scan ScanFile(const std::string& path) {
  CInputFile file;
  EXPECT_TRUE(file.Open(path));
  return ScanSource(CByteSource(file));
}

// Data lines up to `size` bytes, each ending in `eol`, after the header.
std::string Lines(size_t size, const std::string& eol, int seed = 0) {
  std::string s = "Scenarist_SCC V1.0" + eol + eol;
  for (int i = seed; s.size() < size; ++i) {
    char tc[16];
    std::snprintf(tc, sizeof tc, "%02d:%02d:%02d:%02d", (i / 108000) % 24, (i / 1800) % 60, (i / 30) % 60, i % 30);
    s += std::string(tc) + "\t9420 94ae c1c2 " + (i % 3 ? "8080" : "97a1 b0b0") + " 942f" + eol;
  }
  return s;
}

}  // namespace

// Line ends of every kind, at and around the edges of the blocks the file is read in.
TEST(SccFileInput, BlocksGiveTheLinesOfTheWholeFile) {
  CScratchDir dir;
  std::vector<std::pair<std::string, std::string>> cases = {
      {"LF", Lines(3 * kBlock + 100, "\n")},
      {"CRLF", Lines(3 * kBlock + 7, "\r\n")},
      {"CR", Lines(2 * kBlock + 3, "\r")},
      {"no end at the end", Lines(kBlock, "\r\n") + "00:59:59:29\t9420"},
      {"data before the header", "00:00:01:00\t9420\n" + Lines(kBlock + 5, "\n")},
      {"bad time code", Lines(kBlock - 40, "\n") + "99:00:00:00\t9420\n" + Lines(kBlock, "\n")},
      {"one line longer than a block", Lines(100, "\n") + "00:00:02:00\t" + std::string(3 * kBlock, '9') + "\n"},
      {"empty", ""},
  };
  // A CR LF pair split by the block edge, and a lone CR right at it.
  for (size_t shift = 0; shift < 4; ++shift) {
    std::string crlf = Lines(kBlock - 200, "\r\n");
    crlf.resize(kBlock - 1 - shift, '0');
    crlf += "\r\n99:00:09:00\t9420\r\n00:00:09:00\t9420\r\n";  // the skipped line is logged with its number
    cases.push_back({"CR LF at the block edge " + std::to_string(shift), crlf});
    std::string cr = Lines(kBlock - 200, "\r");
    cr.resize(kBlock - 1 - shift, '0');
    cr += "\r\r99:00:09:00\t9420\r00:00:09:00\t9420\r";
    cases.push_back({"CR CR at the block edge " + std::to_string(shift), cr});
  }
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir / "in.scc";
    WriteWholeFile(path, bytes);
    const Scan whole = ScanBytes(bytes);
    const Scan blocks = ScanFile(path);
    EXPECT_EQ(blocks.result, whole.result);
    EXPECT_EQ(blocks.lines, whole.lines);
    EXPECT_EQ(blocks.log, whole.log);
  }
}

// The import of an SCC path reads the open file; the rows are those of the bytes read whole, and a path that
// is not a regular file fails with its reason in the log.
TEST(SccFileInput, ImportOfAPathGivesTheRowsOfTheBytes) {
  CScratchDir dir;
  const std::string path = dir / "in.scc";
  const std::string bytes = Lines(2 * kBlock, "\r\n");
  WriteWholeFile(path, bytes);
  CSilentReporter reporter;
  FormatContext ctx(reporter);
  ImportOptions options;
  ASSERT_TRUE(GetDocFormatTable().ReaderReadsFile(4));
  CQuilloDoc fromPath, fromBytes;
  ASSERT_EQ(ImportDocumentFile(fromPath, &GetDocFormatTable(), 4, path, options, ctx, ImportPlacement::NewDocument), 0);
  CByteSource source(bytes);
  ASSERT_EQ(ImportDocument(fromBytes, &GetDocFormatTable(), 4, source, options, ctx, ImportPlacement::NewDocument), 0);
  ASSERT_GT(fromPath.GetRowCount(), 10);
  ASSERT_EQ(fromPath.GetRowCount(), fromBytes.GetRowCount());
  for (int r = 1; r <= fromPath.GetRowCount(); ++r) {
    EXPECT_EQ(fromPath.GetRow(r)->GetText(), fromBytes.GetRow(r)->GetText()) << r;
    EXPECT_EQ(fromPath.GetRow(r)->GetStartTimeText(), fromBytes.GetRow(r)->GetStartTimeText()) << r;
  }
  CQuilloDoc doc;
  EXPECT_EQ(ImportDocumentFile(doc, &GetDocFormatTable(), 4, dir.Path().string(), options, ctx,
                               ImportPlacement::NewDocument),
            kErrImportFailed);
  EXPECT_EQ(reporter.m_strLastLog, "Import from " + dir.Path().string() + " failed: the path is a folder");
}
