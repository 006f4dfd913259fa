// The installed string table.
#include "ui/core/StringTable.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<const StringEntry*> s_pEntries{nullptr};
std::atomic<size_t> s_nCount{0};
}  // namespace

void InstallStringTable(const StringEntry* pEntries, size_t nCount) {
  s_nCount = 0;
  s_pEntries = pEntries;
  s_nCount = nCount;
}

// A binary search, so an entry out of id order may not be found. The end is tested before the
// entry is read, as an id above the last one lands there.
const char* FindStringText(int nId) {
  const StringEntry* p = s_pEntries;
  const size_t n = s_nCount;
  if (!p) return nullptr;
  const StringEntry* it =
      std::lower_bound(p, p + n, nId, [](const StringEntry& e, int id) { return e.nId < id; });
  if (it == p + n || it->nId != nId) return nullptr;
  return it->pszText;
}

std::string LoadUiString(int nId) {
  const char* s = FindStringText(nId);
  return s ? std::string(s) : std::string();
}

// A string without a line break is all prompt; GetCommandToolTip then gives an empty text. "Opens
// a document\nOpen" breaks at 16, so the tip starts at 17.
std::string GetCommandPrompt(int nId) {
  std::string s = LoadUiString(nId);
  const size_t nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

std::string GetCommandToolTip(int nId) {
  std::string s = LoadUiString(nId);
  const size_t nl = s.find('\n');
  return nl == std::string::npos ? std::string() : s.substr(nl + 1);
}
