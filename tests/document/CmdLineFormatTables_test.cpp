// Format tables: row counts, unique ids but SubRip, first-row look-ups, categories and filters.
#include "document/CmdLineFormatTables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// One set of checks runs over both tables through the find pointer. Counts are keyed by the whole
// category value, so a row with 0x6 counts under 0x6 and not under 0x2 or 0x4.
struct TableCase {
  const char* pszName;
  const CmdLineFormatRow* pRows;
  int nRows;
  int (*find)(int);
  std::map<uint32_t, int> categoryCounts;  // rows per category value
};

// The counts add up to the table sizes checked at the end of the first test: 62 for import and 108
// for export. A new row needs both numbers changed.
const TableCase kTables[] = {
    {"import", CmdLineImportFormatTable, kCmdLineImportFormatRows, FindImportFormatRow,
     {{0x1, 8}, {0x2, 21}, {0x4, 9}, {0x40, 9}, {0x6, 2}, {0x8, 13}}},
    {"export", CmdLineExportFormatTable, kCmdLineExportFormatRows, FindExportFormatIndex,
     {{0x1, 4}, {0x2, 21}, {0x4, 36}, {0x40, 21}, {0x6, 3}, {0x8, 23}}},
};

TEST(CmdLineFormatTables, IdsAreUniqueButSubRipAndLookupsGiveTheFirstRow) {
  for (const TableCase& t : kTables) {
    // Names the table in each failure message, since both run through the same loop.
    SCOPED_TRACE(t.pszName);
    std::map<int, int> seen;
    std::map<uint32_t, int> categories;
    // For the first row with an id, found can only be that row itself, as it may not lie later and
    // must have the same id. This is what proves that look-ups give the first row.
    for (int i = 0; i < t.nRows; ++i) {
      const CmdLineFormatRow& r = t.pRows[i];
      ++seen[r.nFormatId];
      ++categories[r.nCategory];
      ASSERT_GE(r.nFormatId, 0);
      ASSERT_LE(r.nFormatId, 121);
      ASSERT_NE(r.pszName, nullptr);
      ASSERT_NE(std::string(r.pszName), "");
      // Every row's id finds a row with the same id, never a later one.
      int found = t.find(r.nFormatId);
      ASSERT_GE(found, 0);
      ASSERT_LE(found, i);
      ASSERT_EQ(t.pRows[found].nFormatId, r.nFormatId);
    }
    // Id 65 must occur exactly twice in each table and every other id once.
    for (const auto& [id, n] : seen) EXPECT_EQ(n, id == 65 ? 2 : 1) << "id " << id;
    // Comparing whole maps also fails on a category value that is not listed above.
    EXPECT_EQ(categories, t.categoryCounts);
    // Id 22 lies inside the allowed range but has no row; -1 and 122 lie just outside it. Each
    // gives -1, which must not be used as an index.
    EXPECT_EQ(t.find(22), -1);
    EXPECT_EQ(t.find(-1), -1);
    EXPECT_EQ(t.find(122), -1);
  }
  EXPECT_EQ(static_cast<int>(std::size(CmdLineImportFormatTable)), 62);
  EXPECT_EQ(static_cast<int>(std::size(CmdLineExportFormatTable)), 108);
}

// Two rows share id 65, so the order of the rows decides the result: the web row has to stay in
// front of the other one.
TEST(CmdLineFormatTables, SubRipResolvesToItsWebRow) {
  const CmdLineFormatRow* imp = FindCmdLineImportFormat(65);
  const CmdLineFormatRow* exp = FindCmdLineExportFormat(65);
  ASSERT_NE(imp, nullptr);
  ASSERT_NE(exp, nullptr);
  EXPECT_EQ(imp->nCategory, 0x40u);
  EXPECT_STREQ(imp->pszName, "Webcast - SubRip Video Subtitle Script");
  EXPECT_EQ(FindImportFormatRow(65), 5);
  EXPECT_EQ(exp->nCategory, 0x40u);
  EXPECT_STREQ(exp->pszFilter, "*.srt");
}

// The first and last rows are taken by position, so a row added at either end shows up here; the
// others are found by id.
TEST(CmdLineFormatTables, RowsAtTheEdges) {
  struct {
    const CmdLineFormatRow* pRow;
    int nId;
    uint32_t nCategory;
    const char* pszFilter;
    const char* pszName;
    uint32_t nFlags;
  } cases[] = {
      {&CmdLineImportFormatTable[0], 5, 0x1, "*.doc", "Word Document", FORMAT_ROW_BATCH_GREYED},
      {&CmdLineImportFormatTable[61], 118, 0x2, "*.jwd", "Pelloran Project", FORMAT_ROW_BATCH_GREYED},
      {FindCmdLineImportFormat(83), 83, 0x2, "", "CC4 Triggers", FORMAT_ROW_NEVER_LISTED},
      {FindCmdLineImportFormat(4), 4, 0x6, "*.scc", "DVD Caption File", 0},
      {&CmdLineExportFormatTable[0], 5, 0x1, "*.doc", "Word Document", FORMAT_ROW_BATCH_GREYED},
      {&CmdLineExportFormatTable[107], 120, 0x8, "*.mov", "(Encode CC) QuickTime 708 Closed Captions",
       FORMAT_ROW_BATCH_GREYED | FORMAT_ROW_INPUT_VIDEO},
      {FindCmdLineExportFormat(14), 14, 0x40, "*.zip", "Webcast - RealPlayer",
       FORMAT_ROW_BATCH_GREYED | FORMAT_ROW_PACKAGE},
      {FindCmdLineExportFormat(47), 47, 0x4, "*.stl", "Apple DVD Studio Pro 3&4 STL (standard positioning)", 0},
  };
  for (const auto& c : cases) {
    // Stops the test before a failed look-up is dereferenced.
    ASSERT_NE(c.pRow, nullptr) << c.nId;
    EXPECT_EQ(c.pRow->nFormatId, c.nId);
    EXPECT_EQ(c.pRow->nCategory, c.nCategory) << c.nId;
    EXPECT_STREQ(c.pRow->pszFilter, c.pszFilter) << c.nId;
    EXPECT_STREQ(c.pRow->pszName, c.pszName) << c.nId;
    EXPECT_EQ(c.pRow->nFlags, c.nFlags) << c.nId;
  }
  // Category 0x6 has two bits set, so one row can belong to more than one category. It passes the
  // subtitle and the all filter but not the web filter.
  EXPECT_TRUE(FindCmdLineImportFormat(4)->InCategory(FORMAT_CATEGORY_SUBTITLE));
  EXPECT_TRUE(FindCmdLineImportFormat(4)->InCategory(FORMAT_CATEGORY_ALL));
  EXPECT_FALSE(FindCmdLineImportFormat(4)->InCategory(FORMAT_CATEGORY_WEB));
}

}  // namespace
