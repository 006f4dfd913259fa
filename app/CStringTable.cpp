// The string table, built from the data lists in app/resources/StringTable.inc and ShellStrings.inc and from
// the tips of the command list, ui/core/Commands.inc (each ascending by id).
#include "app/CStringTable.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "document/ParseVersionString.h"

namespace {

// Turns each line of a list into one table entry, so the lists hold data only and the tables are
// complete at compile time.
#define QUILLO_STRING(id, text) {id, text},
constexpr StringEntry s_strings[] = {
#include "app/resources/StringTable.inc"
};
constexpr StringEntry s_shellStrings[] = {
#include "app/resources/ShellStrings.inc"
};
#undef QUILLO_STRING
// Every command with its tip; nullptr where it has none.
constexpr StringEntry s_commandTips[] = {
#define QUILLO_COMMAND(symbol, id, name, menu, tip) {id, tip},
#include "ui/core/Commands.inc"
#undef QUILLO_COMMAND
};

// Strictly ascending: an equal neighbour fails too, so duplicate ids stop the build. Find relies
// on this order for its binary search.
template <size_t N>
constexpr bool IsAscending(const StringEntry (&table)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (table[i - 1].nId >= table[i].nId) return false;
  return true;
}
static_assert(IsAscending(s_strings), "the string table must be ascending by id without duplicates");
static_assert(IsAscending(s_shellStrings), "the shell strings must be ascending by id without duplicates");
static_assert(IsAscending(s_commandTips), "the commands must be ascending by id without duplicates");

template <size_t N>
const char* Find(const StringEntry (&table)[N], int nId) {
  auto it = std::lower_bound(std::begin(table), std::end(table), nId,
                             [](const StringEntry& e, int id) { return e.nId < id; });
  // lower_bound stops at the first id not below nId. With ids 5 and 9, a search for 7 lands on 9,
  // so the id must be compared again.
  if (it == std::end(table) || it->nId != nId) return nullptr;
  return it->pszText;
}

}  // namespace

const char* LoadStringText(int nId) {
  // The first table with a text for the id wins. A command without a tip gives null, just like an
  // unknown id.
  if (const char* s = Find(s_strings, nId)) return s;
  if (const char* s = Find(s_shellStrings, nId)) return s;
  return Find(s_commandTips, nId);
}

const std::vector<StringEntry>& GetStringTableEntries() {
  // Built once, on the first call; the returned reference stays good for later callers.
  static const std::vector<StringEntry> all = [] {
    std::vector<StringEntry> v(std::begin(s_strings), std::end(s_strings));
    v.insert(v.end(), std::begin(s_shellStrings), std::end(s_shellStrings));
    for (const StringEntry& e : s_commandTips)
      if (e.pszText) v.push_back(e);
    // Each table is ascending but their id ranges may interleave, so the joined list is sorted
    // again. The stable sort keeps equal ids in the order of the tables, which is also the search
    // order of LoadStringText.
    std::stable_sort(v.begin(), v.end(), [](const StringEntry& a, const StringEntry& b) { return a.nId < b.nId; });
    return v;
  }();
  return all;
}

std::string FormatErrorCode(int nId) {
  std::string text = "Error: " + std::to_string(nId) + "\n\n";
  if (const char* s = LoadStringText(nId))
    text += s;
  else
    text += "Unknown error: " + std::to_string(nId);
  return text;
}
