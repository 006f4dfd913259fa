// What a text or RTF import holds beside the rows it makes: the heap of the test binary is counted, and
// the peak during an import less what the import leaves in the document stays under four times the file.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "document/CQuilloDoc.h"
#include "formats/timedtext/TextImport.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// Bytes now held through the replaced operators. Constant initialization sets it before any
// dynamic initializer runs, so allocations made before main are counted too.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

// Adds a block to the live total and raises the peak if the new total passes it. Null is ignored,
// so the nothrow operator can pass on a failed malloc unchecked.
void Count(void* p) {
  if (!p) return;
  // The usable size is counted, not the requested one, because a plain delete gets only the
  // pointer; both sides must measure alike or the total would drift.
  const long long now = g_live += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void* CountedAlloc(size_t n) {
  // malloc(0) may return null, which would look like a failure here, so an empty request takes one
  // byte.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(p);
  return p;
}

void CountedFree(void* p) {
  if (!p) return;
  // The size must be read before the block is freed.
  g_live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

// Every form that pairs with the plain delete is counted (the aligned forms are left to the library).
void* operator new(size_t n) { return CountedAlloc(n); }
void* operator new[](size_t n) { return CountedAlloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  Count(p);
  return p;
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace {

// One import to measure: make builds a file of at least the given size, and nMinRows keeps an
// import that yields too few rows from passing on low memory alone.
struct MemoryCase {
  const char* name;
  bool bPlainText;
  int nFileType;  // AsciiFileType
  std::string (*make)(size_t bytes);
  int nMinRows;
};

std::string OneLine(size_t n) {
  std::string s;
  while (s.size() < n) s += "the caption words run on without a line end ";
  return s;
}

std::string ShortLines(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "line " + std::to_string(i) + " of the text\r\n";
  return s;
}

std::string TabRecords(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) {
    char tc[16];
    // Record i starts at second i: 3661 gives 01:01:01:00.
    std::snprintf(tc, sizeof tc, "%02d:%02d:%02d:00", i / 3600 % 24, i / 60 % 60, i % 60);
    s += std::string(tc) + "\t" + tc + "\tA caption of the record " + std::to_string(i) + "\n";
  }
  return s;
}

std::string RichText(size_t n) {
  std::string s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}";
  for (int i = 0; s.size() < n; ++i) s += "{\\b bold} plain {\\i italic} \\cf1 red\\cf0  words " + std::to_string(i) + "\\par\n";
  return s + "}";
}

// LINE-delimited records in RTF: in and out time codes, then the text lines.
std::string RichLineRecords(size_t n) {
  std::string s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
  for (int i = 0; s.size() < n; ++i) {
    char tc[64];
    std::snprintf(tc, sizeof tc, "%02d:%02d:%02d:00\\par %02d:%02d:%02d:10\\par ", i / 3600 % 24, i / 60 % 60, i % 60,
                  i / 3600 % 24, i / 60 % 60, i % 60);
    s += std::string(tc) + "{\\b first} line " + std::to_string(i) + "\\par {\\i second} line\\par\\par\n";
  }
  return s + "}";
}

class TextImportMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(TextImportMemory, PeakBesideTheRowsStaysUnderFourTimesTheFile) {
  const MemoryCase& c = GetParam();
  // 2 << 20 is 2 MiB, so the limit is a little over 8 MiB.
  const std::string file = c.make(2 << 20);
  CQuilloDoc doc;
  doc.GetProgram()->RemoveAllRows();
  CSilentReporter reporter;
  CTextImportOptions o;
  o.nAsciiFileType = c.nFileType;
  CByteSource source(file);
  // The baseline comes after the file, document and source exist, so their memory is left out of
  // both figures.
  const long long before = g_live.load();
  // Without this reset the peak could still be one reached while the file was built.
  g_peak = before;
  ASSERT_EQ(LoadTextDocument(source, c.bPlainText, doc, o, reporter), 0);
  const long long held = g_live.load() - before;  // the rows the import made
  // With 10 MiB before, a peak of 27 and 22 afterwards, held is 12 and beside is 5.
  const long long beside = g_peak.load() - before - held;
  EXPECT_GE(doc.GetRowCount(), c.nMinRows);
  EXPECT_LT(beside, 4 * static_cast<long long>(file.size()))
      << "rows " << held << " bytes, peak beside them " << beside << " bytes, file " << file.size();
}

// The third field is the nAsciiFileType passed to the import, and the last is the least row count
// accepted.
INSTANTIATE_TEST_SUITE_P(Files, TextImportMemory,
                         ::testing::Values(MemoryCase{"TextOneLine", true, 0, OneLine, 1000},
                                           MemoryCase{"TextLines", true, 0, ShortLines, 1000},
                                           MemoryCase{"TextTabRecords", true, 1, TabRecords, 1000},
                                           MemoryCase{"RtfFree", false, 0, RichText, 1000},
                                           MemoryCase{"RtfLineRecords", false, 3, RichLineRecords, 1000},
                                           // No time code at all: one record that is never written.
                                           MemoryCase{"RtfLinesWithoutTimeCodes", false, 3, RichText, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
