// The word substitution list, its file and the normal substitution over a document.
#include "document/CWordSubstitutionList.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/TextMatch.h"
#include "platform/CAtomicFile.h"
#include "platform/UserFileSave.h"
#include "platform/CSettingsStore.h"
#include "platform/Folders.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

constexpr const char* kFlagWords[] = {"MatchWholeWord", "NoNorm", "NoLive"};

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string JoinPath(const std::string& folder, const char* name) {
  if (folder.empty()) return {};
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void ShowError(IReporter* pReporter, int nError) {
  if (!pReporter || !nError) return;
  std::string text = "Error: " + std::to_string(nError) + "\n\n" + pReporter->StringText(nError);
  pReporter->Message(text, ReportIcon::Error);
}

// One line's bytes decoded: UTF-8 after a byte-order mark (a byte that starts no well-formed sequence is
// the character of its own value), else Windows-1252.
std::u16string DecodeLine(std::string_view line, bool bUtf8) {
  if (!bUtf8) return Cp1252ToUtf16(line);
  std::u16string out;
  out.reserve(line.size());
  for (size_t pos = 0; pos < line.size();) {
    char32_t cp = 0;
    const size_t n = Utf8SequenceAt(line, pos, cp);
    if (n == 0) {
      out.push_back(static_cast<unsigned char>(line[pos]));
      ++pos;
    } else {
      AppendUtf16(out, cp);
      pos += n;
    }
  }
  return out;
}

// The reading of a list file, fed in pieces: the byte-order mark, the line ends, the line length limit
// and the entry count limit.
class CListReader {
public:
  explicit CListReader(std::vector<std::u16string>& entries) : m_entries(entries) {}

  // FALSE when the reading stopped (an over-long line, the list full, out of memory).
  bool Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (m_bStopped) return false;
      const char c = bytes[i];
      if (m_nHead < 3) {
        // The first three bytes decide the encoding; without the mark they belong to the first line.
        m_head[m_nHead++] = c;
        if (m_nHead == 3) TakeHead();
        continue;
      }
      Byte(c);
    }
    return !m_bStopped;
  }

  // At the end of the file; a last line without a line end is an entry as well.
  CWordSubstitutionList::LoadResult Finish() {
    if (m_nHead < 3 && !m_bStopped) {
      // A file of fewer than three bytes is Windows-1252 text.
      const size_t n = m_nHead;
      m_nHead = 3;
      for (size_t i = 0; i < n && !m_bStopped; ++i) Byte(m_head[i]);
    }
    if (!m_bStopped && !m_line.empty()) EndLine();
    return m_result;
  }

private:
  void TakeHead() {
    m_bUtf8 = static_cast<unsigned char>(m_head[0]) == 0xEF && static_cast<unsigned char>(m_head[1]) == 0xBB &&
              static_cast<unsigned char>(m_head[2]) == 0xBF;
    if (!m_bUtf8)
      for (char h : m_head) Byte(h);
  }

  // Every byte counts for the line it is read for, line ends included; the LF of a CR LF pair is read for
  // the line after it.
  void Byte(char c) {
    if (m_bStopped) return;
    if (++m_nLineBytes > CWordSubstitutionList::MaxLineBytes) {
      m_result.nLongLine = m_nLine + 1;
      m_bStopped = true;
      return;
    }
    const bool bSkip = c == '\n' && m_bAfterCr;
    m_bAfterCr = false;
    if (bSkip) return;
    if (c == '\r' || c == '\n') {
      EndLine();
      m_nLineBytes = 0;
      m_bAfterCr = c == '\r';
      return;
    }
    m_line.push_back(c);
  }

  void EndLine() {
    ++m_nLine;
    try {
      const std::u16string text = DecodeLine(m_line, m_bUtf8);
      m_line.clear();
      m_entries.push_back(CWordSubstitutionList::FormatEntry(CWordSubstitutionList::ParseEntry(text)));
    } catch (const std::bad_alloc&) {
      m_result.nError = CWordSubstitutionList::ErrMemory;
      m_bStopped = true;
      return;
    }
    // Lines after the last entry the list holds change nothing: the reading ends there.
    if (m_entries.size() >= static_cast<size_t>(CWordSubstitutionList::MaxWordSubstitutions)) m_bStopped = true;
  }

  std::vector<std::u16string>& m_entries;
  CWordSubstitutionList::LoadResult m_result;
  char m_head[3] = {};
  size_t m_nHead = 0;
  bool m_bUtf8 = false;
  bool m_bAfterCr = false;
  bool m_bStopped = false;
  size_t m_nLineBytes = 0;
  int m_nLine = 0;
  std::string m_line;
};

}  // namespace

CWordSubstitutionList::CWordSubstitutionList() {
  std::string folder = GetUserDocumentsFolder();
  // Without a documents folder the list lives in the per-user configuration folder (the installation
  // folder is not the user's to write).
  if (folder.empty()) folder = CSettingsStore::ConfigFolder();
  m_defaultPath = JoinPath(folder, kFileName);
}

std::string CWordSubstitutionList::GetInstallationFile() const {
  return JoinPath(m_strInstallFolder.empty() ? GetRunningProgramFolder() : m_strInstallFolder, kFileName);
}

CWordSubstitutionList::Entry CWordSubstitutionList::ParseEntry(const std::u16string& s) {
  Entry e;
  const size_t tab1 = s.find(u'\t');
  e.strFind = s.substr(0, tab1);
  if (tab1 == std::u16string::npos) return e;
  const size_t tab2 = s.find(u'\t', tab1 + 1);
  e.strReplace = s.substr(tab1 + 1, tab2 == std::u16string::npos ? std::u16string::npos : tab2 - tab1 - 1);
  if (tab2 == std::u16string::npos) return e;
  std::u16string flags;
  for (size_t i = tab2 + 1; i < s.size(); ++i)
    if (s[i] != u'\t') flags.push_back(s[i] >= u'A' && s[i] <= u'Z' ? static_cast<char16_t>(s[i] + 32) : s[i]);
  e.bMatchWholeWord = flags.find(u"matchwholeword") != std::u16string::npos;
  e.bNoNorm = flags.find(u"nonorm") != std::u16string::npos;
  e.bNoLive = flags.find(u"nolive") != std::u16string::npos;
  return e;
}

std::u16string CWordSubstitutionList::FormatEntry(const Entry& e) {
  std::u16string s = e.strFind + u'\t' + e.strReplace;
  const bool set[] = {e.bMatchWholeWord, e.bNoNorm, e.bNoLive};
  bool first = true;
  for (size_t i = 0; i < 3; ++i) {
    if (!set[i]) continue;
    s += first ? u"\t" : u", ";
    s += AsciiToUtf16(kFlagWords[i]);
    first = false;
  }
  return s;
}

CWordSubstitutionList::LoadResult CWordSubstitutionList::Parse(std::string_view bytes) {
  m_entries.clear();
  CListReader reader(m_entries);
  reader.Feed(bytes);
  return reader.Finish();
}

CWordSubstitutionList::LoadResult CWordSubstitutionList::Load(const std::string& strPath, IReporter* pReporter,
                                                              bool bShowErrors) {
  std::string path = strPath;
  if (path.empty()) path = FileExists(m_defaultPath) ? m_defaultPath : GetInstallationFile();
  LoadResult result;
  // Only a regular file is opened: a pipe would be waited on, a device read without end.
  std::string why;
  const bool bRegular = CheckRegularFile(path, &why) && FileExists(path);
  std::unique_ptr<FILE, int (*)(FILE*)> file(bRegular ? std::fopen(path.c_str(), "rb") : nullptr, &std::fclose);
  if (!file) {
    result.nError = ErrOpen;
    result.strWhy = why;
  } else {
    m_entries.clear();
    CListReader reader(m_entries);
    char buffer[16384];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0)
      if (!reader.Feed(std::string_view(buffer, n))) break;
    result = reader.Finish();
  }
  if (bShowErrors) ShowError(pReporter, result.nError);
  if (pReporter && result.nLongLine > 0)
    pReporter->Message("Line " + std::to_string(result.nLongLine) + " of the word substitution file \"" + path +
                           "\" is longer than " + std::to_string(MaxLineBytes) +
                           " bytes. The entries from that line on were not loaded.",
                       ReportIcon::Warning);
  return result;
}

std::string CWordSubstitutionList::Serialize() const {
  std::string bytes;
  for (const std::u16string& e : m_entries) {
    if (bytes.empty()) bytes = "\xEF\xBB\xBF";
    bytes += Utf16ToUtf8(e);
    bytes += "\r\n";
  }
  return bytes;
}

int CWordSubstitutionList::Save(const std::string& strPath, IReporter* pReporter) const {
  int error = 0;
  switch (SaveUserFile(strPath, m_defaultPath, GetInstallationFile(), Serialize())) {
    case UserFileSaveResult::Saved: break;
    case UserFileSaveResult::CannotCreate: error = ErrCreate; break;
    case UserFileSaveResult::CannotWrite: error = ErrWrite; break;
  }
  ShowError(pReporter, error);
  return error;
}

void CWordSubstitutionList::BuildLiveLists() {
  m_liveFind.clear();
  m_liveReplace.clear();
  for (const std::u16string& s : m_entries) {
    const Entry e = ParseEntry(s);
    if (e.strFind.empty() || e.strReplace.empty() || e.bNoLive) continue;
    m_liveFind.push_back(e.strFind);
    m_liveReplace.push_back(e.strReplace);
  }
}

bool CWordSubstitutionList::LookupLive(const std::u16string& strWord, std::u16string& strReplace) const {
  strReplace.clear();
  for (size_t i = 0; i < m_liveFind.size(); ++i) {
    if (m_liveFind[i] == strWord) {
      strReplace = m_liveReplace[i];
      return true;
    }
  }
  return false;
}

bool CWordSubstitutionList::Add(const Entry& e) {
  if (GetCount() >= MaxWordSubstitutions) return false;
  m_entries.push_back(FormatEntry(e));
  return true;
}

bool CWordSubstitutionList::SetAt(int n, const Entry& e) {
  if (n < 0 || n >= GetCount()) return false;
  m_entries[static_cast<size_t>(n)] = FormatEntry(e);
  return true;
}

bool CWordSubstitutionList::RemoveAt(int n) {
  if (n < 0 || n >= GetCount()) return false;
  m_entries.erase(m_entries.begin() + n);
  return true;
}

std::vector<CWordSubstitutionList::Entry> CWordSubstitutionList::NormalSubstitutionOrder() const {
  std::vector<Entry> order;
  for (const std::u16string& s : m_entries) {
    Entry e = ParseEntry(s);
    if (!e.strFind.empty() && !e.bNoNorm) order.push_back(std::move(e));
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Entry& a, const Entry& b) { return a.strFind.size() > b.strFind.size(); });
  return order;
}

namespace {

std::u16string Folded(const std::u16string& s) {
  std::u16string f = s;
  for (char16_t& c : f) c = FoldCase(c);
  return f;
}

// The next occurrence at or after `from` in the text (its folded form without match case), at whole
// words when asked.
size_t FindOccurrence(const std::u16string& text, const std::u16string& searched, const std::u16string& find,
                      size_t from, bool bWholeWord) {
  for (size_t at = searched.find(find, from); at != std::u16string::npos; at = searched.find(find, at + 1)) {
    if (!bWholeWord) return at;
    const bool before = at > 0 && IsWordChar(text[at - 1]);
    const bool after = at + find.size() < text.size() && IsWordChar(text[at + find.size()]);
    if (!before && !after) return at;
  }
  return std::u16string::npos;
}

}  // namespace

int ApplyWordSubstitution(CQuilloDoc& doc, const CWordSubstitutionList& list, bool bMatchCase) {
  const std::vector<CWordSubstitutionList::Entry> order = list.NormalSubstitutionOrder();
  if (order.empty()) return 0;
  // The find texts as they are searched for (folded without match case).
  std::vector<std::u16string> finds;
  for (const CWordSubstitutionList::Entry& e : order) finds.push_back(bMatchCase ? e.strFind : Folded(e.strFind));
  CCaptionEditCtrl work;
  int changed = 0;
  const int rows = doc.GetRowCount();
  for (int row = 1; row <= rows; ++row) {
    std::string rtf;
    if (!doc.GetRowText(row, rtf) || rtf.empty()) continue;
    work.SetRtf(rtf);
    std::u16string text = work.GetTextEx();
    std::u16string folded = bMatchCase ? std::u16string() : Folded(text);
    const std::u16string& searched = bMatchCase ? text : folded;
    bool bRowChanged = false;
    for (size_t i = 0; i < order.size(); ++i) {
      const CWordSubstitutionList::Entry& e = order[i];
      size_t at = FindOccurrence(text, searched, finds[i], 0, e.bMatchWholeWord);
      while (at != std::u16string::npos) {
        // The replacement takes the look of the text it replaces.
        const CHARFORMAT2W cf = work.GetCharFormatAt(static_cast<long>(at));
        work.ReplaceRange(static_cast<long>(at), static_cast<long>(at + e.strFind.size()), e.strReplace, cf);
        text.replace(at, e.strFind.size(), e.strReplace);
        if (!bMatchCase) folded.replace(at, e.strFind.size(), Folded(e.strReplace));
        bRowChanged = true;
        at = FindOccurrence(text, searched, finds[i], at + e.strReplace.size(), e.bMatchWholeWord);
      }
    }
    if (bRowChanged && doc.SetRowText(row, work.GetRtf())) ++changed;
  }
  if (changed > 0) doc.SetModifiedFlag(true);
  return changed;
}
