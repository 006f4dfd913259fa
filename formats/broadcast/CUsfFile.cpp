// USF cue lists (see CUsfFile.h).
#include "formats/broadcast/CUsfFile.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"

namespace {

// Turns the text of a cue list into UsfCue entries, all or nothing. The path overload of Read
// loads the file and passes its bytes to the byte overload, which cuts them into lines and pieces
// and hands each to ParseLine; that appends at most one cue to the cache. The first result other
// than kOk ends the walk and empties the cache. The path overload then builds its message from the
// result, the line number and the outside name handed back to it.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ';' || c == ',' || c == '='; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next token of `line` from `pos`; empty at the end.
std::string_view NextToken(std::string_view line, size_t& pos) {
  while (pos < line.size() && IsSeparator(line[pos])) ++pos;
  // A run of separators counts as one, so a field left out is not seen as empty: the token after
  // it moves up into its place.
  const size_t start = pos;
  while (pos < line.size() && !IsSeparator(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

// A decimal token kept as 16 bits (as the cue list's writer stored it); FALSE for anything but digits.
bool ReadWord(std::string_view token, uint16_t& value) {
  // A missing x or y arrives here as an empty token, so an image name without both numbers is
  // refused.
  if (token.empty()) return false;
  uint32_t v = 0;
  for (char c : token) {
    if (!IsDigit(c)) return false;
    // Masking at each digit keeps v * 10 + 9 far inside 32 bits however long the token is; "70000"
    // goes 7, 70, 700, 7000, then 70000 & 0xFFFF = 4464.
    v = (v * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;
  }
  value = static_cast<uint16_t>(v);
  return true;
}

// Compares the prefix only: no separator has to follow, and whatever adjoins the keyword becomes
// part of the time-code token.
bool StartsWithKeyword(std::string_view line) {
  static constexpr std::string_view kKeyword = "SUBTITLE";
  if (line.size() < kKeyword.size()) return false;
  for (size_t i = 0; i < kKeyword.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kKeyword[i]) return false;
  }
  return true;
}

}  // namespace

// The slash stays on so that a name can be appended directly: "/a/b.usf" gives "/a/".
std::string CUsfFile::FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string CUsfFile::FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CUsfFile::IsContainedName(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    // Whole components are compared, so "a..b" passes, while "img/../x" is refused even though it
    // would end up inside the folder.
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  // A name ending in a separator has no file part. back() needs the empty test made at the top.
  const char last = name.back();
  return last != '/' && last != '\\';
}

int CUsfFile::ParseLine(std::string_view line, const std::string& folder, CSubtitleCache& cache,
                        std::string* pOutsideName) {
  size_t pos = 0;
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  line.remove_prefix(pos);
  // An ignored line is a success that adds no cue, so the caller goes on. The empty test has to
  // come before line[0].
  if (line.empty() || line[0] == ';' || !StartsWithKeyword(line)) return kOk;
  pos = 8;
  const std::string_view tc = NextToken(line, pos);
  // The length is checked first because the loop and `two` index the first 11 characters directly.
  if (tc.size() < 11) return kSyntaxError;
  for (size_t i = 0; i < 11; ++i) {
    const bool bColon = i == 2 || i == 5 || i == 8;
    if (bColon ? tc[i] != ':' : !IsDigit(tc[i])) return kSyntaxError;
  }
  UsfCue cue;
  // Relies on the digit check above. "07" gives 0 * 10 + 7 = 7; the largest result, 99, fits the
  // byte, and no clock range is applied.
  const auto two = [&](size_t i) { return static_cast<uint8_t>((tc[i] - '0') * 10 + (tc[i + 1] - '0')); };
  cue.nHours = two(0);
  cue.nMinutes = two(3);
  cue.nSeconds = two(6);
  cue.nFrames = two(9);
  const std::string_view name = NextToken(line, pos);
  if (!name.empty()) {
    // Both calls advance `pos`; declarators are evaluated in order, so x is taken before y.
    const std::string_view xText = NextToken(line, pos), yText = NextToken(line, pos);
    if (!ReadWord(xText, cue.x) || !ReadWord(yText, cue.y)) return kSyntaxError;
    if (!IsContainedName(name)) {
      // Shares kSyntaxError with malformed lines; the name handed back is what lets the caller
      // tell the two apart.
      if (pOutsideName) *pOutsideName = std::string(name);
      return kSyntaxError;
    }
    // The name stays as written and only the path gets forward slashes: "img\1.yc" in "/a/"
    // becomes "/a/img/1.yc".
    cue.strImageName = std::string(name);
    std::string relative = cue.strImageName;
    for (char& c : relative)
      if (c == '\\') c = '/';
    cue.strImagePath = folder + relative;
  }
  // Reached only after every check, so a refused line leaves no partial cue. Without a name, x and
  // y stay 0.
  cache.cues.push_back(std::move(cue));
  return kOk;
}

int CUsfFile::Read(CByteSource& source, const std::string& folderIn, CSubtitleCache& cache, int& nCount,
                   std::string* pOutsideName, int* pLine) {
  cache.Clear();
  nCount = 0;
  int nLine = 0;
  std::string folder = folderIn;
  // ParseLine simply concatenates, so the slash must be there. An empty folder stays empty, or
  // relative names would turn into paths from the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  try {
    const std::string_view text(reinterpret_cast<const char*>(source.Current()), source.Remaining());
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      ++nLine;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // A line longer than the reader's buffer is read as several lines.
      do {
        // Each piece is parsed as a line of its own but keeps the number of the physical line: 300
        // characters give pieces of 132, 132 and 36. An empty line still passes once.
        const std::string_view piece = line.substr(0, kMaxLineChars);
        line.remove_prefix(piece.size());
        const int r = ParseLine(piece, folder, cache, pOutsideName);
        if (r != kOk) {
          // Drops the cues of earlier lines too, which keeps the cache empty on error.
          cache.Clear();
          if (pLine) *pLine = nLine;
          return r;
        }
      } while (!line.empty());
    }
    source.Skip(source.Remaining());
  } catch (const std::bad_alloc&) {
    cache.Clear();
    return kOutOfMemory;
  }
  nCount = static_cast<int>(cache.cues.size());
  return kOk;
}

int CUsfFile::Read(const std::string& path, CSubtitleCache& cache, int& nCount, IReporter* pReporter) {
  cache.Clear();
  nCount = 0;
  // Every failure says why, in batch mode too (on standard error there): the file, and a syntax error's line.
  std::string bytes, why, outside;
  std::error_code ec;
  if (path.empty()) {
    if (pReporter) pReporter->Message("Error opening USF file: no cue list is given.", ReportIcon::Error);
    return kCannotOpen;
  }
  if (!CheckRegularFile(path, &why)) {
    if (pReporter) pReporter->Message("Error opening USF file " + path + "\n\n" + why, ReportIcon::Error);
    return kCannotOpen;
  }
  int r = kOk, nLine = 0;
  try {
    if (!ReadWholeFile(path, bytes, &why, kMaxFileBytes))
      r = std::filesystem::file_size(path, ec) > kMaxFileBytes ? kReadError : kCannotOpen;
  } catch (const std::bad_alloc&) {
    r = kOutOfMemory;
  }
  if (r == kOk) {
    CByteSource source(bytes);
    // Image paths are built from the cue list's own folder, not the working directory.
    r = Read(source, FolderOf(path), cache, nCount, &outside, &nLine);
  }
  // Without a reporter only the code is returned. Below, a filled `outside` is tested before the
  // general syntax error, since both have the same code.
  if (!pReporter || r == kOk) return r;
  const std::string head = "Error reading USF file " + path + "\n\n";
  if (r == kCannotOpen)
    pReporter->Message("Error opening USF file " + path + "\n\n" + why, ReportIcon::Error);
  else if (r == kSyntaxError && !outside.empty())
    pReporter->Message(head + "The image " + outside + " lies outside the cue list's folder.", ReportIcon::Error);
  else if (r == kSyntaxError)
    pReporter->Message(head + "Syntax error in USF file, line " + std::to_string(nLine) +
                           ": a SUBTITLE line needs a time code (HH:MM:SS:FF), an image name and its X and Y.",
                       ReportIcon::Error);
  else if (r == kReadError)
    pReporter->Message(head + "The file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB.",
                       ReportIcon::Error);
  else
    pReporter->Message(head + "Out of memory.", ReportIcon::Error);
  return r;
}
