// The spelling checker over Hunspell, the dictionaries by language and the user dictionaries.
#include "grid/CSpellChecker.h"

#include <hunspell.hxx>
#include <QString>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/CAtomicFile.h"
#include "platform/Folders.h"
#include "platform/TextEncoding.h"

namespace {

// The row order is the language index, and row 0 is also what ClampSpellLanguage falls back to for
// an index out of range. A new language needs its row and a larger kSpellLanguageCount together,
// because PrepareUserDictionaryFolder compares its failed copies with that constant.
const SpellLanguageInfo kLanguages[kSpellLanguageCount] = {
    {"American English", "en_US", "UsrdicAM.TLX"}, {"Spanish", "es_ES", "UsrdicSP.TLX"},
    {"French", "fr_FR", "UsrdicFR.TLX"},           {"German", "de_DE", "UsrdicGE.TLX"},
    {"Portuguese", "pt_BR", "UsrdicPB.TLX"},       {"British English", "en_GB", "UsrdicBR.TLX"},
    {"Canadian English", "en_CA", "UsrdicCA.TLX"},
};

// A user dictionary this long is not a word list.
constexpr uint64_t kMaxUserDictionary = 16 << 20;

// True for anything stat can reach, a folder as much as a file. False also covers a path that
// cannot be examined, so it does not prove that a name is free.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Passes the limit of 16 << 20 = 16,777,216 bytes with the read, so the callers need not name it.
bool ReadList(const std::string& path, std::string& bytes) { return ReadWholeFile(path, bytes, nullptr, kMaxUserDictionary); }

// The lines of a word list (UTF-8, a BOM allowed; blank lines and "#" lines left out): 0, and 0 with no lines
// for a missing file; -1 when it cannot be read; -19 when it is not text (NUL bytes or invalid UTF-8).
int ReadWordListLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::string bytes;
  // A missing file has to be told apart before the read, because a failed read gives -1 while an
  // operator without a word list yet is no error.
  if (!FileExists(path)) return 0;
  if (!ReadList(path, bytes)) return -1;
  // Left in place, the three BOM bytes would become part of the first word.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  // The whole text is checked before a line is taken, so one bad byte near the end leaves the list
  // empty. A sequence length of 0 stands for invalid UTF-8; otherwise the scan steps over the
  // whole character.
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    if (bytes[i] == '\0') return -19;
    const size_t n = Utf8SequenceAt(bytes, i, cp);
    if (n == 0) return -19;
    i += n;
  }
  size_t pos = 0;
  while (pos < bytes.size()) {
    // CR and LF each end a line. In "ab\r\ncd" the first pass takes "ab", the second finds an
    // empty line between CR and LF, which the test below drops, and the third takes "cd".
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line[0] != '#') lines.push_back(std::move(line));
  }
  return 0;
}

// Letters, digits, marks and the apostrophe inside a word; every other character separates words.
bool IsWordChar(char16_t c) {
  // Among the ASCII characters the hyphen separates, so "well-known" is scanned as "well" and
  // "known", and "bye-bye" is not a doubled word because no space joins its halves.
  if (c < 0x80) return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'\'';
  if (c == 0x2019) return true;                 // the typographic apostrophe
  if (c >= 0x00A0 && c <= 0x00BF) return false;  // inverted marks, guillemets, signs
  // The multiplication and division signs sit among the accented letters of Latin-1 and need a
  // test of their own.
  if (c == 0x00D7 || c == 0x00F7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, the music note
  if (c >= 0x3000 && c <= 0x303F) return false;
  // Whatever was not excluded above counts as part of a word, which keeps accented, Greek or
  // Cyrillic words whole without a table of letters.
  return true;
}
bool IsApostrophe(char16_t c) { return c == u'\'' || c == 0x2019; }
// One digit anywhere is enough, so "3rd" counts like "1990".
bool HasDigit(const std::u16string& w) {
  for (char16_t c : w)
    if (c >= u'0' && c <= u'9') return true;
  return false;
}
// Folds A to Z only, by adding 32 ('T', 84, becomes 't', 116). Other letters have to match
// exactly.
bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// AddConsiderChanging stores its keys through this function and NextProblem looks them up through
// it. Both must keep using the same folding, or entries would no longer be found.
std::u16string Lower(const std::u16string& w) { return QString::fromStdU16String(w).toLower().toStdU16String(); }
// The rest of the word is lowered too, so "pARIS" gives "Paris". The empty test guards the access
// to the first character.
std::u16string Capitalized(const std::u16string& w) {
  QString q = QString::fromStdU16String(w).toLower();
  if (!q.isEmpty()) q[0] = q[0].toUpper();
  return q.toStdU16String();
}
// A lower-case letter followed somewhere by an upper-case one ("heLLo", "tHe").
bool IsMixedCase(const std::u16string& w) {
  // An upper-case letter counts only after a lower-case one has been seen, so "Hello", "HELLO" and
  // "HEllo" are not mixed case.
  bool lower = false;
  for (char16_t c : w) {
    const QChar q(c);
    if (q.isLower()) lower = true;
    else if (q.isUpper() && lower) return true;
  }
  return false;
}
bool StartsLower(const std::u16string& w) { return !w.empty() && QChar(w[0]).isLower(); }

}  // namespace

std::string ConsiderChangingPath(const std::string& strUserDictionary) {
  const size_t slash = strUserDictionary.find_last_of('/');
  const size_t dot = strUserDictionary.find_last_of('.');
  // A dot counts as the start of an extension only after the last slash. "/home/my.docs/words"
  // therefore keeps its whole path and gives "/home/my.docs/words_Consider.txt".
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? strUserDictionary.substr(0, dot)
                               : strUserDictionary;
  return base + "_Consider.txt";
}

const SpellLanguageInfo& GetSpellLanguage(int nIndex) { return kLanguages[ClampSpellLanguage(nIndex)]; }

const char* SpellProblemLabel(SpellProblemKind kind) {
  switch (kind) {
    case SpellProblemKind::MixedCase: return "Mixed case:";
    case SpellProblemKind::DoubledWord: return "Doubled word:";
    case SpellProblemKind::Capitalization: return "Capitalization:";
    case SpellProblemKind::ConsiderChanging: return "Consider changing:";
    default: return "Not in dictionary:";
  }
}

std::vector<std::string> SpellDictionaryFolders(const std::string& strProgramFolder) {
  std::vector<std::string> v;
  // With an empty program folder these entries would turn into "/dictionaries" and an empty path,
  // so only the system folder is listed.
  if (!strProgramFolder.empty()) {
    v.push_back(strProgramFolder + "/dictionaries");
    v.push_back(strProgramFolder);
  }
  v.push_back("/usr/share/hunspell");
  return v;
}

bool PrepareUserDictionaryFolder(std::string& strFolder, const std::string& strProgramFolder) {
  strFolder.clear();
  const std::string docs = GetUserDocumentsFolder();
  if (docs.empty()) return false;
  const std::string folder = docs + "/Quillora_Dictionaries";
  if (!EnsureFolder(folder)) return false;
  // Set before the copying, so the caller can tell two failures apart: an empty strFolder means no
  // usable folder, a filled one means that only the copies failed. CreateDefaultUserDictionaries
  // depends on this.
  strFolder = folder;
  int failed = 0;
  for (const auto& l : kLanguages) {
    const std::string target = folder + "/" + l.pszUserDictionary;
    // A dictionary already in place holds the operator's words and is not copied over. It does not
    // count as a failure either.
    if (FileExists(target)) continue;
    std::string bytes;
    if (strProgramFolder.empty() || !ReadList(strProgramFolder + "/" + l.pszUserDictionary, bytes) ||
        !CAtomicFile::SaveWholeFile(target, bytes))
      ++failed;
  }
  // One dictionary in place or copied is enough: 6 failures of 7 still give true, 7 give false.
  return failed < kSpellLanguageCount;
}

std::string CreateDefaultUserDictionaries(const std::string& strProgramFolder) {
  std::string folder;
  // A usable folder whose copies all failed (a fresh profile: the program folder ships none) still takes
  // the new lists; only without one do they go to the program folder.
  if (!PrepareUserDictionaryFolder(folder, strProgramFolder) && folder.empty()) folder = strProgramFolder;
  for (const auto& l : kLanguages) {
    // Without any folder the bare file name is used, which is relative to the current directory.
    const std::string path = folder.empty() ? std::string(l.pszUserDictionary) : folder + "/" + l.pszUserDictionary;
    // A new user dictionary is an empty word list.
    if (!FileExists(path)) CAtomicFile::SaveWholeFile(path, {});
  }
  return folder;
}

int RepairUserDictionary(const std::string& strPath, std::string* pBackup) {
  const size_t slash = strPath.find_last_of('/');
  const size_t dot = strPath.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? strPath.substr(0, dot)
                                                                                                  : strPath;
  std::string backup;
  // Tries _000 to _999 and stops at the first name that is not taken. If all 1000 exist, backup
  // stays empty and nothing has been touched.
  for (int n = 0; n <= 999 && backup.empty(); ++n) {
    char num[8];
    std::snprintf(num, sizeof num, "_%03d", n);
    const std::string name = stem + num + ".bak";
    if (!FileExists(name)) backup = name;
  }
  if (backup.empty()) return 2;
  std::string bytes;
  {
    // The bytes are taken as they are, without the text checks of ReadWordListLines, because a
    // file that failed those checks must still reach the backup unchanged.
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return 3;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The backup is never written over an existing file.
    std::FILE* f = std::fopen(backup.c_str(), "wbx");
    if (!f) return 3;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose counts as well, since buffered bytes may reach the disk only then. It stands first in
    // the condition so that the file is closed even after a short write.
    if (std::fclose(f) != 0 || !ok) return 3;
  }
  std::string check;
  // The backup is read back and compared before the dictionary is rewritten, so a bad copy ends
  // the repair while the original is still untouched.
  if (!ReadList(backup, check) || check != bytes) return 4;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  bool bInLine = false, bBreak = false;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      // A break is only remembered here and written when the next character or the end of the file
      // comes, so a run of breaks becomes one CR LF. Breaks before the first character are dropped
      // because bInLine is still false. "\n\nab\n\r\ncd\n" becomes "ab\r\ncd\r\n".
      bBreak = bInLine;
      continue;
    }
    if (bBreak) out += "\r\n";
    bBreak = false;
    bInLine = true;
    out += c;
  }
  if (bBreak) out += "\r\n";
  if (!CAtomicFile::SaveWholeFile(strPath, out)) return 5;
  if (pBackup) *pBackup = backup;
  return 0;
}

CSpellChecker::CSpellChecker() = default;
// Defined here and not in the header because unique_ptr needs the complete Hunspell type to delete
// it, and the header only declares the class.
CSpellChecker::~CSpellChecker() = default;

bool CSpellChecker::LoadDictionary(int nLanguage, const std::vector<std::string>& folders) {
  // Dropped first, so when no folder has the new language IsLoaded gives false and the old
  // language's dictionary does not stay in use.
  m_pHunspell.reset();
  m_nLanguage = ClampSpellLanguage(nLanguage);
  const std::string base = GetSpellLanguage(m_nLanguage).pszDictionary;
  for (const auto& f : folders) {
    const std::string aff = f + "/" + base + ".aff", dic = f + "/" + base + ".dic";
    // Both files are needed; a folder holding just one of them is passed over.
    if (!FileExists(aff) || !FileExists(dic)) continue;
    m_pHunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    const std::string& enc = m_pHunspell->get_dict_encoding();
    // Must be set before the loop below, because ToDictionary chooses the encoding by it.
    m_bUtf8 = enc == "UTF-8" || enc == "utf-8" || enc == "UTF8";
    // A new Hunspell object knows nothing of the user's words. Adding them again here lets
    // LoadUserDictionary run before or after LoadDictionary.
    for (const auto& w : m_userWords) m_pHunspell->add(ToDictionary(Utf8ToUtf16(w)));
    return true;
  }
  return false;
}

int CSpellChecker::LoadUserDictionary(const std::string& strPath) {
  // Kept even when the file is missing, so the first AddToUserDictionary can create it.
  m_strUserPath = strPath;
  m_userWords.clear();
  std::vector<std::string> lines;
  if (const int r = ReadWordListLines(strPath, lines); r != 0) return r;
  // A word, optionally followed by a TAB and what an older list kept beside it.
  for (const auto& line : lines)
    if (std::string w = line.substr(0, line.find('\t')); !w.empty()) m_userWords.push_back(std::move(w));
  if (m_pHunspell)
    for (const auto& w : m_userWords) m_pHunspell->add(ToDictionary(Utf8ToUtf16(w)));
  return 0;
}

bool CSpellChecker::AddToUserDictionary(const std::u16string& word) {
  if (word.empty()) return false;
  const std::string w = Utf16ToUtf8(word);
  // The word goes into memory and Hunspell before the file is tried, so it is accepted even when a
  // return below gives false.
  m_userWords.push_back(w);
  if (m_pHunspell) m_pHunspell->add(ToDictionary(word));
  if (m_strUserPath.empty()) return false;
  std::string bytes;
  // A missing file leaves bytes empty and a new one is started. A file that exists but cannot be
  // read ends the call, because saving would replace its content with the one new word.
  if (FileExists(m_strUserPath) && !ReadList(m_strUserPath, bytes)) return false;
  // Without this break the new word would run into a last line that has no line end: "cat" and
  // "dog" would become "catdog".
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  bytes += w + "\r\n";
  return CAtomicFile::SaveWholeFile(m_strUserPath, bytes);
}

namespace {
std::string WordListBytes(const std::vector<std::string>& words) {
  std::string bytes;
  for (const auto& w : words) bytes += w + "\r\n";
  return bytes;
}
}  // namespace

bool CSpellChecker::RemoveFromUserDictionary(const std::u16string& word) {
  const std::string w = Utf16ToUtf8(word);
  // Takes out every copy of the word; the file is then rebuilt from the list that remains.
  std::erase(m_userWords, w);
  if (m_pHunspell) m_pHunspell->remove(ToDictionary(word));
  if (m_strUserPath.empty()) return false;
  return CAtomicFile::SaveWholeFile(m_strUserPath, WordListBytes(m_userWords));
}

std::vector<std::u16string> CSpellChecker::UserWords() const {
  std::vector<std::u16string> v;
  for (const auto& w : m_userWords) v.push_back(Utf8ToUtf16(w));
  return v;
}

bool CSpellChecker::SetUserWords(const std::vector<std::u16string>& words) {
  // Has to run before the list is cleared, since m_userWords is the record of what was added to
  // Hunspell.
  if (m_pHunspell)
    for (const auto& w : m_userWords) m_pHunspell->remove(ToDictionary(Utf8ToUtf16(w)));
  m_userWords.clear();
  for (const auto& w : words) {
    // One word a line: no line breaks or TABs inside, no blank entries.
    std::u16string clean;
    for (char16_t c : w)
      if (c != u'\r' && c != u'\n' && c != u'\t') clean += c;
    // An entry of spaces only, or one left empty by the filter above, reaches neither the list nor
    // Hunspell.
    if (clean.find_first_not_of(u' ') == std::u16string::npos) continue;
    m_userWords.push_back(Utf16ToUtf8(clean));
    if (m_pHunspell) m_pHunspell->add(ToDictionary(clean));
  }
  if (m_strUserPath.empty()) return false;
  return CAtomicFile::SaveWholeFile(m_strUserPath, WordListBytes(m_userWords));
}

void CSpellChecker::AddConsiderChanging(const std::u16string& word, const std::u16string& proposed) {
  // A later entry for the same word replaces the earlier one, whatever its case. An empty proposal
  // is stored too and marks the word without offering a replacement.
  if (!word.empty()) m_consider[Lower(word)] = proposed;
}

int CSpellChecker::LoadConsiderChanging(const std::string& strPath) {
  m_consider.clear();
  std::vector<std::string> lines;
  if (const int r = ReadWordListLines(strPath, lines); r != 0) return r;
  for (const auto& line : lines) {
    // "alot\ta lot" gives the word "alot" and the proposal "a lot". Without a TAB, substr takes
    // the whole line as the word.
    const size_t tab = line.find('\t');
    AddConsiderChanging(Utf8ToUtf16(line.substr(0, tab)),
                        tab == std::string::npos ? std::u16string() : Utf8ToUtf16(line.substr(tab + 1)));
  }
  return 0;
}

std::string CSpellChecker::ToDictionary(const std::u16string& word) const {
  // Words for Hunspell must pass through here, as it compares bytes in the dictionary's own
  // encoding. Dictionaries not marked as UTF-8 are handled as Latin-1.
  return m_bUtf8 ? Utf16ToUtf8(word) : Utf16ToLatin1(word);
}

bool CSpellChecker::IsCorrect(const std::u16string& word) {
  // Without a dictionary each word counts as correct, so a missing dictionary does not turn a
  // whole text into problems.
  if (!m_pHunspell || word.empty() || m_ignored.count(word)) return true;
  return m_pHunspell->spell(ToDictionary(word));
}

std::vector<std::u16string> CSpellChecker::Suggest(const std::u16string& word) {
  std::vector<std::u16string> v;
  if (!m_pHunspell || word.empty()) return v;
  for (const auto& s : m_pHunspell->suggest(ToDictionary(word)))
    v.push_back(m_bUtf8 ? Utf8ToUtf16(s) : Latin1ToUtf16(s));
  return v;
}

bool CSpellChecker::LookupChangeAll(const std::u16string& word, std::u16string& replacement) const {
  // The match is exact, including case. NextProblem does not look at this map, so the caller has
  // to ask here before showing a problem.
  auto it = m_changeAll.find(word);
  if (it == m_changeAll.end()) return false;
  replacement = it->second;
  return true;
}

bool CSpellChecker::NextProblem(const std::u16string& text, long nFrom, SpellProblemWord& problem) {
  const long n = static_cast<long>(text.size());
  // Words from the start of the text, so that the word before nFrom counts for the doubled-word test; a
  // doubled word is only one that follows the same word across spaces.
  std::u16string prev;
  long prevEnd = -1;
  long i = 0;
  while (i < n) {
    while (i < n && !IsWordChar(text[i])) ++i;
    long s = i;
    while (i < n && IsWordChar(text[i])) ++i;
    long e = i;
    while (s < e && IsApostrophe(text[s])) ++s;
    while (e > s && IsApostrophe(text[e - 1])) --e;
    // A run of apostrophes alone is no word. It leaves prev as it was, but the spaces test below
    // then meets the apostrophe, so "the ' the" is not doubled.
    if (s == e) continue;
    const std::u16string w = text.substr(s, e - s);
    if (s >= nFrom && !HasDigit(w)) {  // words with digits (numbers, times) are not checked
      // Holds only if nothing but spaces lies between the end of the previous word and this one.
      // "The the" is reported at offset 4, while "the, the" is not, because of the comma.
      bool bSpaces = prevEnd >= 0;
      for (long k = prevEnd; bSpaces && k < s; ++k) bSpaces = text[k] == u' ';
      if (bSpaces && SameIgnoringCase(prev, w) && !m_ignored.count(w)) {
        problem = {SpellProblemKind::DoubledWord, s, w, {}};
        return true;
      }
      if (!m_ignored.count(w)) {
        auto c = m_consider.find(Lower(w));
        if (c != m_consider.end()) {
          problem = {SpellProblemKind::ConsiderChanging, s, w, c->second};
          return true;
        }
      }
      if (!IsCorrect(w)) {
        // Starts as an unknown word without a proposal; the tests below refine it only when the
        // dictionary accepts the other spelling. "heLLo" becomes mixed case with "hello", "paris"
        // becomes capitalization with "Paris".
        problem = {SpellProblemKind::NotInDictionary, s, w, {}};
        if (IsMixedCase(w) && IsCorrect(Lower(w))) {
          problem.kind = SpellProblemKind::MixedCase;
          problem.replacement = Lower(w);
        } else if (StartsLower(w) && IsCorrect(Capitalized(w))) {
          problem.kind = SpellProblemKind::Capitalization;
          problem.replacement = Capitalized(w);
        }
        return true;
      }
      // A sentence's first word after ". ", "? " or "! " in the same text.
      if (StartsLower(w) && m_pHunspell && !m_ignored.count(w)) {
        long k = s - 1;
        while (k >= 0 && text[k] == u' ') --k;
        // k < s - 1 demands at least one space after the mark, so the "com" of "example.com" does
        // not count as a sentence start. In "Done. next" s is 6 and k stops at 4, the full stop,
        // so "Next" is proposed.
        if (k >= 0 && k < s - 1 && (text[k] == u'.' || text[k] == u'?' || text[k] == u'!')) {
          problem = {SpellProblemKind::Capitalization, s, w, Capitalized(w)};
          return true;
        }
      }
    }
    // Updated for words before nFrom and words with digits too, so a search resumed at the second
    // "the" of "the the" still sees the first.
    prev = w;
    prevEnd = e;
  }
  return false;
}
