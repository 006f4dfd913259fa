// The string table, built from the data list in app/resources/StringTable.inc (ascending by id).
#include "app/CStringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct StringEntry {
  int nId;
  const char* pszText;
};

#define QUILLO_STRING(id, text) {id, text},
constexpr StringEntry s_strings[] = {
#include "app/resources/StringTable.inc"
};
#undef QUILLO_STRING

constexpr bool IsAscending() {
  for (size_t i = 1; i < std::size(s_strings); ++i)
    if (s_strings[i - 1].nId >= s_strings[i].nId) return false;
  return true;
}
static_assert(IsAscending(), "the string table must be ascending by id without duplicates");

}  // namespace

const char* LoadStringText(int nId) {
  auto it = std::lower_bound(std::begin(s_strings), std::end(s_strings), nId,
                             [](const StringEntry& e, int id) { return e.nId < id; });
  if (it == std::end(s_strings) || it->nId != nId) return nullptr;
  return it->pszText;
}

std::string FormatErrorCode(int nId) {
  std::string text = "Error: " + std::to_string(nId) + "\n\n";
  if (const char* s = LoadStringText(nId))
    text += s;
  else
    text += "Unknown error: " + std::to_string(nId);
  return text;
}
