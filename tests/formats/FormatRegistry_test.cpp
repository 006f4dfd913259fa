// The format registry: one descriptor per id, the two tables row for row, the batch facts, aliases and
// routing of each id, and the texts of every row stored once.
#include "formats/FormatRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/BatchExitCodes.h"
#include "app/CommandLineValidation.h"
#include "document/CNativeFile.h"
#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace {

// The table orders as the wizards list them.
const std::vector<int> kImportOrder = {
    5, 6, 7, 13, 36, 65, 28, 29, 56, 59, 75, 91, 96, 0, 1, 2, 3, 8, 9, 10,
    11, 19, 23, 32, 24, 49, 61, 66, 82, 92, 4, 21, 69, 12, 20, 31, 90, 76, 65, 102,
    41, 42, 33, 50, 51, 53, 54, 57, 71, 79, 52, 72, 85, 83, 98, 104, 105, 109, 111, 113,
    117, 118};
// Order and repeats both count here. The list has 108 entries and holds 65 twice, at indexes 12
// and 67. Other tests address rows by literal position (67, 107), so a row inserted earlier in the
// table moves those numbers too.
const std::vector<int> kExportOrder = {
    5, 6, 7, 13, 14, 28, 29, 30, 40, 55, 59, 60, 65, 68, 75, 78, 81, 84, 91, 96,
    97, 110, 112, 114, 115, 0, 1, 2, 3, 8, 9, 10, 11, 23, 24, 32, 58, 49, 66, 4,
    21, 95, 69, 70, 73, 74, 94, 100, 82, 12, 15, 16, 17, 18, 20, 25, 26, 27, 31, 34,
    35, 43, 46, 47, 48, 63, 64, 65, 67, 80, 39, 62, 44, 45, 88, 89, 76, 102, 103, 104,
    105, 107, 108, 121, 56, 86, 41, 42, 33, 37, 38, 50, 51, 53, 54, 57, 71, 79, 52, 72,
    87, 93, 99, 101, 106, 109, 119, 120};

// Keeps table order and repeated ids, so comparing the result with an order list catches a moved,
// missing or doubled row, which a set would hide.
std::vector<int> Ids(std::span<const FormatTableRow> table) {
  std::vector<int> ids;
  for (const FormatTableRow& r : table) ids.push_back(r.Id());
  return ids;
}

// The strict ascent between neighbours proves order and uniqueness at once: two equal ids side by
// side fail as surely as a descending pair.
TEST(FormatRegistry, OneDescriptorPerIdAscending) {
  auto all = GetFormatRegistry();
  ASSERT_FALSE(all.empty());
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1]->nId, all[i]->nId) << "row " << i;
  std::set<int> tableIds(kImportOrder.begin(), kImportOrder.end());
  tableIds.insert(kExportOrder.begin(), kExportOrder.end());
  // Without these two the set comparison at the end would report them as unexpected, because the
  // expected ids are otherwise gathered from the two row tables.
  tableIds.insert({22, 116});  // ids without a table row are descriptors too
  std::set<int> registered;
  for (const FormatDescriptor* d : all) {
    registered.insert(d->nId);
    // Compares addresses, not contents: the look-up has to hand back the very descriptor that the
    // registry lists.
    EXPECT_EQ(FindFormat(d->nId), d);
    ASSERT_TRUE(d->pImportRow || d->pExportRow || d->nId == 22 || d->nId == 116) << d->nId;
  }
  // Set equality works both ways, so a descriptor for an id in no table fails just as a table id
  // without a descriptor does.
  EXPECT_EQ(registered, tableIds);
  // One id below the range, one just past the highest id 121, and the largest int. An unknown id
  // gives null, so callers can test the pointer.
  for (int id : {-1, 122, 0x7fffffff}) EXPECT_EQ(FindFormat(id), nullptr) << id;
}

TEST(FormatRegistry, TablesRowForRowWithSubRipTwice) {
  EXPECT_EQ(Ids(ImportFormatTable()), kImportOrder);
  EXPECT_EQ(Ids(ExportFormatTable()), kExportOrder);
  // Carries each table with its own text and find functions, so that one loop applies the same
  // checks to the import and export sides.
  struct TableCase {
    const char* pszName;
    std::span<const FormatTableRow> rows;
    const FormatRowText& (*text)(const FormatTableRow&);
    int (*find)(int);
    // Keyed by the exact category value, so a 0x6 row counts under 0x6 and not under 0x2 or 0x4 as
    // well. The counts therefore add up to the table lengths, 62 for import and 108 for export,
    // and a new row has to raise one of them.
    std::map<uint32_t, int> categoryCounts;
  } tables[] = {
      {"import", ImportFormatTable(), ImportRowText, FindImportFormatRow,
       {{0x1, 8}, {0x2, 21}, {0x4, 9}, {0x40, 9}, {0x6, 2}, {0x8, 13}}},
      {"export", ExportFormatTable(), ExportRowText, FindExportFormatIndex,
       {{0x1, 4}, {0x2, 21}, {0x4, 36}, {0x40, 21}, {0x6, 3}, {0x8, 23}}},
  };
  for (const TableCase& t : tables) {
    SCOPED_TRACE(t.pszName);
    std::map<int, int> seen;
    std::map<uint32_t, int> categories;
    for (size_t i = 0; i < t.rows.size(); ++i) {
      const FormatRowText& r = t.text(t.rows[i]);
      ++seen[t.rows[i].Id()];
      ++categories[r.nCategory];
      // Has to stop the test before the next line, since building a std::string from a null
      // pointer is undefined.
      ASSERT_NE(r.pszName, nullptr);
      ASSERT_NE(std::string(r.pszName), "");
      // The look-up must give the first row of an id. For the second import row of 65, i is 38 and
      // found is 5; for an id with one row, found can only be i itself.
      const int found = t.find(t.rows[i].Id());
      // Guards the indexing below, because -1 is the answer for an id without a row.
      ASSERT_GE(found, 0);
      ASSERT_LE(found, static_cast<int>(i));
      ASSERT_EQ(t.rows[found].Id(), t.rows[i].Id());
    }
    for (const auto& [id, n] : seen) EXPECT_EQ(n, id == 65 ? 2 : 1) << "id " << id;
    EXPECT_EQ(categories, t.categoryCounts);
    // 22 has a descriptor but no row in either table, so it gets the same -1 as the ids that do
    // not exist at all.
    EXPECT_EQ(t.find(22), -1);
    EXPECT_EQ(t.find(-1), -1);
    EXPECT_EQ(t.find(122), -1);
  }
}

TEST(FormatRegistry, SubRipResolvesToItsWebRowAndListsItsSubtitleRow) {
  const FormatRowText* imp = FindImportRow(65);
  const FormatRowText* exp = FindExportRow(65);
  ASSERT_NE(imp, nullptr);
  ASSERT_NE(exp, nullptr);
  EXPECT_EQ(imp->nCategory, 0x40u);
  EXPECT_STREQ(imp->pszName, "Webcast - SubRip Video Subtitle Script");
  // Position 5 is the first of the two places where 65 stands in the import order; the other is
  // 38, read by index below because a search by id never reaches it.
  EXPECT_EQ(FindImportFormatRow(65), 5);
  EXPECT_EQ(exp->nCategory, 0x40u);
  EXPECT_STREQ(exp->pszFilter, "*.srt");
  const FormatRowText& second = ImportRowText(ImportFormatTable()[38]);
  EXPECT_EQ(second.nCategory, 0x4u);
  EXPECT_STREQ(second.pszName, "SubRip Video Subtitle Script");
  // An address comparison: the second export row of 65, at index 67, must use the same text object
  // as the second import row, not an equal copy.
  EXPECT_EQ(&ExportRowText(ExportFormatTable()[67]), &second);
}

TEST(FormatRegistry, RowsAtTheEdges) {
  // Rows are reached either by position, which pins the first and last row of each table, or by
  // id. The id is kept beside the row pointer because the second input is a fact of the
  // descriptor, not of the row text.
  struct {
    const FormatRowText* pRow;
    int nId;
    uint32_t nCategory;
    const char* pszFilter;
    const char* pszName;
    uint32_t nFlags;
    FormatSecondInput eInput;
  } cases[] = {
      {&ImportRowText(ImportFormatTable()[0]), 5, 0x1, "*.doc", "Word Document", FORMAT_ROW_BATCH_GREYED,
       FormatSecondInput::None},
      {&ImportRowText(ImportFormatTable()[61]), 118, 0x2, "*.jwd", "Pelloran Project", FORMAT_ROW_BATCH_GREYED,
       FormatSecondInput::None},
      {FindImportRow(83), 83, 0x2, "", "CC4 Triggers", FORMAT_ROW_NEVER_LISTED, FormatSecondInput::None},
      {FindImportRow(4), 4, 0x6, "*.scc", "DVD Caption File", 0, FormatSecondInput::None},
      {&ExportRowText(ExportFormatTable()[0]), 5, 0x1, "*.doc", "Word Document", FORMAT_ROW_BATCH_GREYED,
       FormatSecondInput::None},
      {&ExportRowText(ExportFormatTable()[107]), 120, 0x8, "*.mov", "(Encode CC) QuickTime 708 Closed Captions",
       FORMAT_ROW_BATCH_GREYED, FormatSecondInput::Video},
      {FindExportRow(14), 14, 0x40, "*.zip", "Webcast - RealPlayer", FORMAT_ROW_BATCH_GREYED | FORMAT_ROW_PACKAGE,
       FormatSecondInput::None},
      {FindExportRow(47), 47, 0x4, "*.stl", "Apple DVD Studio Pro 3&4 STL (standard positioning)", 0,
       FormatSecondInput::None},
      {FindExportRow(99), 99, 0x8, "*.mxf", "(Encode CC/Teletext OP47) KWV to MXF", FORMAT_ROW_BATCH_GREYED,
       FormatSecondInput::VideoAndKwvFile},
      {FindExportRow(94), 94, 0x2, "*.aaf", "Convert SCC to Avid Captions Only AAF", FORMAT_ROW_BATCH_GREYED,
       FormatSecondInput::SccFile},
  };
  for (const auto& c : cases) {
    // The look-ups by id may yield null, and the checks below dereference the pointer.
    ASSERT_NE(c.pRow, nullptr) << c.nId;
    EXPECT_EQ(c.pRow->nCategory, c.nCategory) << c.nId;
    EXPECT_STREQ(c.pRow->pszFilter, c.pszFilter) << c.nId;
    EXPECT_STREQ(c.pRow->pszName, c.pszName) << c.nId;
    EXPECT_EQ(c.pRow->nFlags, c.nFlags) << c.nId;
    EXPECT_EQ(FindFormat(c.nId)->eSecondInput, c.eInput) << c.nId;
  }
  // The category of id 4 is 0x6, which combines the bits 0x2 and 0x4, so membership has to be
  // asked through InCategory; comparing the stored value with a single category would miss such a
  // row.
  EXPECT_TRUE(FindImportRow(4)->InCategory(FORMAT_CATEGORY_SUBTITLE));
  EXPECT_TRUE(FindImportRow(4)->InCategory(FORMAT_CATEGORY_ALL));
  EXPECT_FALSE(FindImportRow(4)->InCategory(FORMAT_CATEGORY_WEB));
}

// The batch lists of the command line, as the validation rules give them.
const std::set<int> kBatchImports = {0,  4,  7,  8,  10, 11, 12, 13, 19, 21,  29,  49,  51,  52,  59,  61,  65, 69,
                                     72, 75, 76, 82, 83, 85, 90, 91, 92, 102, 104, 105, 109, 110, 111, 112, 116};
// The two lists are independent: 0 and 7 are taken for import only, 42 for export only, and 4 for
// both. A change here also has to reach the README, whose lists are compared with the registry's
// flags further down.
const std::set<int> kBatchExports = {4,  10, 11, 13, 21, 29, 42, 49, 50, 51, 52,  56,  59,  60,  65,  66,  69,  70, 72, 73,
                                     74, 75, 76, 84, 86, 87, 89, 91, 93, 95, 100, 101, 102, 104, 105, 106, 110, 112, 120};

// Walks the whole registry and compares each flag with an expected yes or no, so a flag that
// appears on an unlisted id fails like one that is missing from a listed id.
TEST(FormatRegistry, BatchFactsAliasesAndRowlessIds) {
  for (const FormatDescriptor* d : GetFormatRegistry()) {
    SCOPED_TRACE(d->nId);
    EXPECT_EQ(d->Has(FormatBatch_Import), kBatchImports.count(d->nId) == 1);
    EXPECT_EQ(d->Has(FormatBatch_Export), kBatchExports.count(d->nId) == 1);
    // The command line's own check must give the same answer as the registry flag above, otherwise
    // batch mode would accept or reject types differently from what the registry states.
    EXPECT_EQ(IsBatchImportType(d->nId), kBatchImports.count(d->nId) == 1);
    EXPECT_EQ(IsBatchExportType(d->nId), kBatchExports.count(d->nId) == 1);
    EXPECT_EQ(d->Has(FormatBatch_ChecksStartTime), std::set<int>({29, 42, 50, 51, 52, 69, 75, 84}).count(d->nId) == 1);
    // 110 and 112 are batch import types without an import row, and their alias names 75, which
    // has one. For the other ids -1 means no alias.
    EXPECT_EQ(d->nImportRowAlias, (d->nId == 110 || d->nId == 112) ? 75 : -1);
    EXPECT_EQ(d->Has(FormatBatch_TriggerFile), d->nId == 83);
    EXPECT_EQ(d->Has(FormatBatch_ImportWithoutRow), d->nId == 116);
    EXPECT_EQ(d->Has(FormatBatch_ExportWithoutRows), d->nId == 69);
    EXPECT_EQ(d->Has(FormatBatch_ImportWithoutRows), d->nId == 104 || d->nId == 105);
    // Starts from None and overrides it for the listed ids. The groups share no id, so the order
    // of the three conditions does not matter, and each id in them is also in the batch export
    // list.
    ExportInputRule rule = ExportInputRule::None;
    if (d->nId == 50) rule = ExportInputRule::InFileOrEndTimeCode;
    if (std::set<int>({42, 72, 101, 51, 52}).count(d->nId)) rule = ExportInputRule::InFileBeforeStart;
    if (std::set<int>({86, 87, 70, 56, 93, 120}).count(d->nId)) rule = ExportInputRule::InFileAfterStart;
    EXPECT_EQ(d->eInputRule, rule);
  }
  // 110 and 112 have no import row of their own; 22 and 116 none at all.
  EXPECT_EQ(FindFormat(110)->pImportRow, nullptr);
  EXPECT_EQ(FindFormat(112)->pImportRow, nullptr);
  EXPECT_NE(FindFormat(110)->pExportRow, nullptr);
  // Row() has nothing to fall back on for an id that is in neither table, so callers must be ready
  // for null.
  EXPECT_EQ(FindFormat(22)->Row(), nullptr);
  EXPECT_EQ(FindFormat(116)->Row(), nullptr);
}

// The export pages are checked for a sample of ids only, while the import pages and the finish
// flag are checked for each descriptor in the registry.
TEST(FormatRegistry, WizardRouting) {
  const std::map<int, ExportOptionPage> exportPages = {
      {5, ExportOptionPage::Ascii},   {14, ExportOptionPage::RealPlayer}, {28, ExportOptionPage::QuickTime},
      {30, ExportOptionPage::MediaPlayer}, {40, ExportOptionPage::None}, {60, ExportOptionPage::Dfxp},
      {75, ExportOptionPage::SmpteTt}, {0, ExportOptionPage::None},     {4, ExportOptionPage::Scc},
      {69, ExportOptionPage::Kwv},     {70, ExportOptionPage::None},    {15, ExportOptionPage::Dvd},
      {20, ExportOptionPage::Scc},     {44, ExportOptionPage::Nle},     {76, ExportOptionPage::EbuStl},
      {104, ExportOptionPage::Page720x512}, {121, ExportOptionPage::Scc}, {51, ExportOptionPage::Mpeg},
      {101, ExportOptionPage::Kwv},    {109, ExportOptionPage::Page720x512}, {120, ExportOptionPage::None},
  };
  for (const auto& [id, page] : exportPages) EXPECT_EQ(FindFormat(id)->eExportPage, page) << id;
  const std::set<int> service = {4,  11, 22, 24, 28, 29, 33, 41, 42, 51, 52,  53,  54,  57,
                                 59, 65, 69, 71, 72, 75, 79, 85, 91, 96, 102, 109, 110, 111};
  // These ids share none with the service list or with 5, 6, 7, 13 and 19, so they expect no
  // further import pages. Each id of the import table falls into exactly one of these groups; a
  // new import row needs a place in one of them.
  const std::set<int> finish = {0,  1,  2,  3,  8,  9,  10, 12, 20, 21, 23, 31, 32,  36,  49,
                                50, 56, 61, 66, 76, 82, 83, 90, 92, 98, 104, 105, 113, 117, 118};
  for (const FormatDescriptor* d : GetFormatRegistry()) {
    // The expected value is built up by overriding None. An id belongs to at most one of the
    // groups, so the order of the conditions is free.
    ImportPages pages = ImportPages::None;
    if (service.count(d->nId)) pages = ImportPages::Service;
    if (d->nId == 5 || d->nId == 6 || d->nId == 7 || d->nId == 13) pages = ImportPages::TextFormatAndLineBreaking;
    if (d->nId == 19) pages = ImportPages::Sofni;
    EXPECT_EQ(d->eImportPages, pages) << d->nId;
    EXPECT_EQ(d->Has(FormatBatch_ImportFinishOnFirst), finish.count(d->nId) == 1) << d->nId;
  }
}

// Every id batch mode takes resolves to its reader or writer, or to the "not available" exit.
TEST(FormatRegistry, BatchIdsResolve) {
  CSilentReporter rep;
  const FormatContext ctx(rep);  // no media layer: a media format's reader gives "not available"
  for (int id : kBatchImports) {
    const FormatDescriptor* d = FindFormat(id);
    ASSERT_NE(d, nullptr) << id;
    // For a media format the table must still supply a reader, and that reader must report the
    // missing media layer. An empty source is enough, since the expected answer does not depend on
    // file contents.
    if (d->IsMediaFormat()) {
      ASSERT_NE(GetDocFormatTable().FindReader(id, ctx), nullptr) << id;
      CByteSource none;
      CQuilloDoc doc;
      EXPECT_EQ(GetDocFormatTable().FindReader(id, ctx)(none, ImportOptions(), doc, ctx), kErrFormatNotAvailable) << id;
    } else {
      // For the other formats the table must give the descriptor's own reader, so the two ways of
      // reaching it cannot drift apart.
      EXPECT_EQ(GetDocFormatTable().FindReader(id, ctx), d->Reader()) << id;
    }
  }
  for (int id : kBatchExports) {
    const FormatDescriptor* d = FindFormat(id);
    ASSERT_NE(d, nullptr) << id;
    // A batch export type may lack a writer. The error for that case has to become exit code 200
    // in the export phase.
    if (!d->CanExport()) {
      EXPECT_EQ(BatchExitCodeOf(kErrFormatNotAvailable, BatchPhase::Export), 200) << id;
    }
  }
  for (int id : {0, 4, 7, 13, 21, 59, 65, 91, 102}) EXPECT_TRUE(FindFormat(id)->CanImport()) << id;
  // Having a writer is wider than being a batch type: 0, 1, 7, 22 and 114 can export here although
  // the batch export list leaves them out.
  for (int id : {0, 1, 4, 7, 13, 21, 22, 59, 65, 91, 95, 102, 114}) EXPECT_TRUE(FindFormat(id)->CanExport()) << id;
}

// A row's texts live in one place: the registry's row objects, shared where an id's import and export rows
// read alike, and no other table of the format or application layers repeats them (device names and file
// signatures that happen to read alike live in their own layers).
TEST(FormatRegistry, RowTextsAreStoredOnce) {
  // A set of addresses per name, so a row object reached through several pointers or ids counts
  // once, while two separate objects with the same name count twice.
  std::map<std::string, std::set<const FormatRowText*>> objectsByName;
  for (const FormatDescriptor* d : GetFormatRegistry()) {
    for (const FormatRowText* r : {d->pImportRow, d->pExportRow, d->pSecondRow})
      if (r) objectsByName[r->pszName].insert(r);
    // The texts are compared by content because equal strings may sit at different addresses. Only
    // when name, filter, category and flags all agree must the id use one object. The two rows of
    // id 5 agree in all four, so they must be one; rows that differ in any of them may stay
    // separate.
    if (d->pImportRow && d->pExportRow && std::string(d->pImportRow->pszName) == d->pExportRow->pszName &&
        std::string(d->pImportRow->pszFilter) == d->pExportRow->pszFilter &&
        d->pImportRow->nCategory == d->pExportRow->nCategory && d->pImportRow->nFlags == d->pExportRow->nFlags) {
      EXPECT_EQ(d->pImportRow, d->pExportRow) << d->nId;
    }
  }
  std::string sources;
  for (const char* dir : {"formats", "app"}) {
    const std::filesystem::path root = std::filesystem::path(QUILLO_SOURCE_DIR) / dir;
    // A missing directory is skipped, but a source file that cannot be read fails the test, since
    // its literals would go uncounted.
    if (!std::filesystem::exists(root)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".inc") continue;
      std::string text;
      ASSERT_TRUE(ReadWholeFile(e.path().string(), text));
      // Code only: comments may name a format.
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        // Without a comment, find gives npos and substr keeps the whole line. The line break is
        // put back so that text from two lines cannot run together into a false match.
        const size_t comment = line.find("//");
        sources += line.substr(0, comment) + "\n";
      }
    }
  }
  for (const auto& [name, objects] : objectsByName) {
    // The quotes make the search match whole literals only. "SubRip Video Subtitle Script" is
    // therefore not found inside "Webcast - SubRip Video Subtitle Script", where no quote stands
    // before "SubRip".
    const std::string quoted = "\"" + name + "\"";
    size_t count = 0;
    for (size_t at = sources.find(quoted); at != std::string::npos; at = sources.find(quoted, at + 1)) ++count;
    // One literal for each row object: a name held by two distinct objects must occur exactly
    // twice, and a further copy in another table raises the count and fails.
    EXPECT_EQ(count, objects.size()) << name;
  }
}

// Pins the filter rules: letter case is ignored, semicolons separate alternatives, and the
// extension must match in full, so "c.tt" is not a "*.ttml" file. An empty filter matches nothing.
TEST(FormatRegistry, FilterMatchesPath) {
  EXPECT_TRUE(FilterMatchesPath("*.srt", "/a/b/X.SRT"));
  EXPECT_TRUE(FilterMatchesPath("*.xml;*.ttml", "c.ttml"));
  EXPECT_FALSE(FilterMatchesPath("*.xml;*.ttml", "c.tt"));
  // A name that merely equals the extension does not match; the dot is required.
  EXPECT_FALSE(FilterMatchesPath("*.srt", "srt"));
  EXPECT_FALSE(FilterMatchesPath("", "a.srt"));
  // "*.*" takes any file, even one without a dot, unlike a literal reading of the pattern.
  EXPECT_TRUE(FilterMatchesPath("*.*", "noext"));
}

TEST(FormatRegistry, GuessImportFormatByContentThenExtension) {
  // The cast is unchecked, so it relies on the table returned here really being a CFormatTable.
  const CFormatTable& table = static_cast<const CFormatTable&>(GetDocFormatTable());
  CQuilloDoc doc;
  CByteSink native;
  // The native sample comes from the writer itself, so it follows the current file format instead
  // of a frozen copy of its bytes.
  CNativeFile::Write(doc, native);
  // Content decides first and the extension only when no probe settles it. The same SCC header
  // gives 4 under ".txt" but 21 under ".cc", and plain "hello" in a ".txt" file falls back to 13.
  // With neither a known content nor a known extension the answer is -1.
  struct {
    const char* pszPath;
    std::string head;
    int nExpected;
  } cases[] = {
      {"a.srt", native.Bytes(), 0},                       // the native file whatever its name
      {"a.cap", native.Bytes(), 0},
      {"x.txt", "Scenarist_SCC V1.0\r\n\r\n", 4},         // an SCC file under another name: the probe says
      {"x.cc", "Scenarist_SCC V1.0\r\n\r\n", 21},         // the probe among the formats of the extension
      {"x.gla", "Morvane GLA Subtitles V1.0\r\n", 102},
      {"a.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n", 65},  // first import row of ".srt"
      {"a.vtt", "WEBVTT\n", 91},
      {"a.txt", "hello", 13},
      {"a.unknown", "hello", -1},
  };
  for (const auto& c : cases) {
    // Both calls below share this source, so the second must reach the same answer after the first
    // has looked at it.
    CByteSource head(c.head);
    EXPECT_EQ(table.GuessImportFormat(c.pszPath, head), c.nExpected) << c.pszPath;
    EXPECT_EQ(GuessImportType(&table, c.pszPath, head), c.nExpected) << c.pszPath;
  }
}

}  // namespace

// The batch dialog's option groups, the image layer's scan-type question and the wizards' page groups follow
// these ids.
TEST(FormatRegistry, DialogGroupsOfTheFormats) {
  // Each list holds all the ids that carry the flag, in ascending order. Giving a format a flag or
  // taking one away means editing its list here.
  const struct {
    uint64_t flag;
    std::vector<int> ids;
  } groups[] = {
      {FormatUi_BatchVideoSource, {33, 39, 41, 42, 51, 52, 53, 54, 56, 71, 72, 79}},
      {FormatUi_BatchKwvOptions, {69}},
      {FormatUi_BatchSmpteTtOptions, {75, 81}},
      {FormatUi_BatchFontSize, {75}},
      {FormatUi_BatchSccSeparator, {4, 20, 21, 34}},
      {FormatUi_Batch3Frame, {4, 21}},
      {FormatUi_BatchAafOptions, {73}},
      {FormatUi_AsksScanType, {62, 63, 64}},
      // The wizards' pages.
      {FormatUi_ImportFrameRate, {28, 29, 59, 65, 75, 91, 96, 109, 110, 111}},
      {FormatUi_ImportNoServices, {28, 29, 59, 65, 91, 109, 111}},
      {FormatUi_ImportTimedText, {75, 96, 110}},
      {FormatUi_ImportTtmlStyles, {75}},
      {FormatUi_ImportNleOptions, {57}},
      {FormatUi_ImportField1Only, {53, 54}},
      {FormatUi_Cea708Services, {51, 52, 69, 72, 85}},
      {FormatUi_TeletextService, {69, 72, 85}},
      {FormatUi_ImportMarksDocument, {98}},
      {FormatUi_AsksTransmissionTime, {4, 21, 22, 102}},
      {FormatUi_NoFolderChoice, {28}},
      {FormatUi_NoDefaultExtension, {6}},
      {FormatUi_WritesFolder, {84}},
      {FormatUi_CaptionsInVideo, {56}},
      {FormatUi_CaptionAreaBeside, {30}},
      {FormatUi_OffsetFromFirstCaption, {65, 91}},
      {FormatUi_AsksVideoFile, {28}},
      {FormatUi_NoFirstOffset, {91, 114}},
      {FormatUi_AsksCueSettings, {91}},
      {FormatUi_AsksLanguage, {60, 78, 104, 105, 107, 109}},
      {FormatUi_AsksWideScreen, {43}},
      {FormatUi_PageFrameRate, {63, 64, 88, 89, 105, 107, 109}},
      {FormatUi_BurnIn, {121}},
      {FormatUi_CaptionLimit, {4, 69}},
      {FormatUi_EncodesMpeg2, {71, 79}},
      {FormatUi_FixedEncodeRate, {79}},
      {FormatUi_AsksMovieTitle, {104, 109}},
      {FormatUi_NleAvi, {38, 45, 57, 88}},
      {FormatUi_NleFixedBackground, {37, 38, 106}},
      {FormatUi_NleNoRows, {50}},
      {FormatUi_NleIntoVideo, {57}},
      {FormatUi_AafOptions, {73, 74, 94}},
      {FormatUi_NoExportRange, {74, 101}},
      {FormatUi_NetflixTt, {96, 97}},
      {FormatUi_NoFontSize, {97, 112, 115}},
      {FormatUi_ImscTimeCodeFormat, {110, 112}},
  };
  // Collects the ids from the registry instead of probing the listed ones, so a flag on an
  // unexpected format fails too. The registry ascends by id, which is why the lists above must as
  // well.
  for (const auto& g : groups) {
    std::vector<int> got;
    for (const FormatDescriptor* f : GetFormatRegistry())
      if (f->HasUi(g.flag)) got.push_back(f->nId);
    EXPECT_EQ(got, g.ids) << g.flag;
  }
}

namespace {

// The ids of a list as the README writes it: "0, 4, 7, 10 to 13, 19".
std::vector<int> ParseIdList(const std::string& strList) {
  // The low end of a range is stored before "to" is seen, so the range only adds what follows it.
  // For "10 to 13", 10 is pushed and kept in last, then 13 adds 11, 12 and 13.
  std::vector<int> ids;
  std::istringstream in(strList);
  std::string word;
  int last = -1;
  bool bRange = false;
  while (in >> word) {
    if (word == "to") {
      bRange = true;
      continue;
    }
    // Words other than "to" must start with a number, since stoi throws on anything else.
    const int n = std::stoi(word);
    if (bRange)
      for (int i = last + 1; i <= n; ++i) ids.push_back(i);
    else
      ids.push_back(n);
    last = n;
    bRange = false;
  }
  return ids;
}

}  // namespace

// The README's list of the import and export types batch mode takes is the registry's.
TEST(FormatRegistry, TheReadmesBatchIdsAreTheRegistrys) {
  std::string readme;
  ASSERT_TRUE(ReadWholeFile(std::string(QUILLO_SOURCE_DIR) + "/README.md", readme));
  // Turning line breaks and commas into spaces lets the phrases below match where the README wraps
  // them, and leaves the id list as words split by blanks.
  for (char& ch : readme)
    if (ch == '\n' || ch == ',') ch = ' ';
  // These phrases are the anchors in the README, so rewording that sentence fails the test even
  // when the ids are right.
  const std::string kImports = "Batch mode takes the import types ", kExports = " and the export types ",
                    kEnd = " (any other type exits";
  const size_t a = readme.find(kImports);
  ASSERT_NE(a, std::string::npos);
  // Each search starts from the previous hit, so the three phrases must come in this order and the
  // lengths computed below cannot be negative.
  const size_t b = readme.find(kExports, a);
  ASSERT_NE(b, std::string::npos);
  const size_t c = readme.find(kEnd, b);
  ASSERT_NE(c, std::string::npos);
  const std::vector<int> imports = ParseIdList(readme.substr(a + kImports.size(), b - a - kImports.size()));
  const std::vector<int> exports = ParseIdList(readme.substr(b + kExports.size(), c - b - kExports.size()));
  std::vector<int> batchImports, batchExports;
  for (const FormatDescriptor* d : GetFormatRegistry()) {
    if (d->Has(FormatBatch_Import)) batchImports.push_back(d->nId);
    if (d->Has(FormatBatch_Export)) batchExports.push_back(d->nId);
  }
  // Order counts as well: the README has to list its ids ascending, as the registry does.
  EXPECT_EQ(imports, batchImports);
  EXPECT_EQ(exports, batchExports);
}
