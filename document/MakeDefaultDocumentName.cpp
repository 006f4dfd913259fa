// Default name of an untitled document.
#include "document/MakeDefaultDocumentName.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace {

bool IsDocumentsName(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return name == "documents" || name == "my documents";
}

}  // namespace

void MakeDefaultDocumentName(const std::string& strHome, std::time_t now, std::string& strOut) {
  strOut.clear();
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(strHome, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsDocumentsName(it->path().filename().string()) && it->is_directory(ec)) found.push_back(it->path());
  }
  if (found.empty()) return;
  // Listing order is not defined here: take the names in order, so the choice is the same every time.
  std::sort(found.begin(), found.end());
  std::string folder = found.front().string();
  if (folder.back() != '/') folder += '/';
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%m%d%Y%H%M%S", &local);
  strOut = folder + "Untitled" + stamp + ".cap";
}

void MakeDefaultDocumentName(std::string& strOut) {
  MakeDefaultDocumentName(GetUserProfileFolder(), std::time(nullptr), strOut);
}
