// The rows the readers store for every SCC and EBU STL file of the public corpus are canonical RTF: reading
// and writing each again gives the same bytes. Decoded rows are stored without that round trip when the
// composed text is already canonical, so this is what keeps the stored bytes those the round trip gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "document/RichTextHelpers.h"
#include "formats/FormatRegistry.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CorpusFiles(const std::string& extension) {
  std::vector<fs::path> files;
  const fs::path root = QUILLO_CORPUS_DIR;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (e.is_regular_file() && ext == extension) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(StoredRowText, CorpusRowsAreCanonical) {
  struct Kind {
    const char* extension;
    int format;
  };
  int files = 0, rows = 0;
  for (const Kind k : {Kind{".scc", 4}, Kind{".stl", 76}}) {
    for (const fs::path& path : CorpusFiles(k.extension)) {
      SCOPED_TRACE(path.string());
      std::string bytes;
      ASSERT_TRUE(ReadWholeFile(path.string(), bytes));
      CQuilloDoc doc;
      CSilentReporter rep;
      FormatContext ctx(rep);
      doc.GetProgram()->RemoveAllRows();
      ImportOptions io;
      CByteSource src(bytes);
      if (FindImportFormat(k.format)->Reader()(src, io, doc, ctx) != 0) continue;  // files the reader refuses
      ++files;
      for (int p = 0; p < kProgramCount; ++p) {
        for (int r = 1; r <= doc.GetRowCount(p); ++r) {
          std::string rtf;
          ASSERT_TRUE(doc.GetRowText(r, rtf, p));
          if (rtf.empty()) continue;
          ++rows;
          ASSERT_EQ(NormalizeRtf(rtf), rtf) << "program " << p << " row " << r;
        }
      }
    }
  }
  if (files == 0) GTEST_SKIP() << "no corpus at " << QUILLO_CORPUS_DIR;
  EXPECT_GT(rows, 1000);
}

}  // namespace
