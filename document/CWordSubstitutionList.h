// The word substitution list: find/replace pairs with flags, one list for the whole run. The editor's
// "Word Substitution" and the batch job replace every occurrence in the caption text (normal substitution);
// the caption cell replaces the word just typed (live substitution).
//
// An entry is one line of text: the find text, TAB, the replacement, and only when a flag is set a further
// TAB and the set flags' words ("MatchWholeWord", "NoNorm", "NoLive", in this order, joined by ", ").
// The list file ("ZivAvuvUdezuradozeza.dat", or any ".txt" list) is UTF-8 with a byte-order mark, one
// entry per line ended by CR LF; a file without the mark is read as Windows-1252, and CR, LF and CR LF
// all end a line when reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CQuilloDoc;
class IReporter;

class CWordSubstitutionList {
public:
  static constexpr int MaxWordSubstitutions = 3000;
  // A line longer than this many bytes (its line end included) stops the reading.
  static constexpr size_t MaxLineBytes = 3000;
  static constexpr const char* kFileName = "ZivAvuvUdezuradozeza.dat";

  // Error ids of Load and Save.
  enum : int {
    ErrCreate = 9605,  // the file could not be created
    ErrWrite = 9606,   // a write failed
    ErrMemory = 9607,  // out of memory while reading
    ErrOpen = 9608,    // the file is missing or could not be opened
  };

  // The default file lies in the user's documents folder, else in the per-user configuration folder.
  CWordSubstitutionList();
  // A list whose default file is the given one (empty: none, so the installation folder's file is used).
  explicit CWordSubstitutionList(std::string strDefaultPath) : m_defaultPath(std::move(strDefaultPath)) {}

  // Flags of an entry.
  struct Entry {
    std::u16string strFind;
    std::u16string strReplace;
    bool bMatchWholeWord = false;
    bool bNoNorm = false;
    bool bNoLive = false;
  };
  static Entry ParseEntry(const std::u16string& strEntry);
  static std::u16string FormatEntry(const Entry& e);

  // What the last Load met besides its error: a line longer than MaxLineBytes stopped the reading at this
  // 1-based line (0: none).
  struct LoadResult {
    int nError = 0;
    int nLongLine = 0;
    std::string strWhy;  // with ErrOpen, why the file was not opened (a folder, a pipe, a device), where known
  };

  // Loads a file (empty: the default file when it exists, else the installation folder's). A file that
  // cannot be opened leaves the entries as they were; otherwise the file's entries replace them, those
  // read before an over-long line or an out-of-memory error staying. With bShowErrors the error is shown
  // through the reporter; an over-long line is always reported when a reporter is given, as its entries
  // would otherwise go missing unnoticed.
  LoadResult Load(const std::string& strPath, IReporter* pReporter, bool bShowErrors);
  // Reads the bytes of a list file into the entries (what Load does after opening the file).
  LoadResult Parse(std::string_view bytes);
  // Saves through a temporary file (empty: the default file, else the installation folder's); 0, ErrCreate
  // or ErrWrite. An error is shown when a reporter is given.
  int Save(const std::string& strPath, IReporter* pReporter) const;
  // The bytes of the list file for the entries: empty for an empty list.
  std::string Serialize() const;

  // The live lists: the find and replacement texts of the entries with both texts and without NoLive.
  void BuildLiveLists();
  // TRUE with the replacement when a live find text equals the word exactly.
  bool LookupLive(const std::u16string& strWord, std::u16string& strReplace) const;

  // Replaces the entries by copies of the other list's (live lists and default file stay).
  void CopyFrom(const CWordSubstitutionList& other) { m_entries = other.m_entries; }

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  const std::u16string& GetEntry(int n) const { return m_entries[static_cast<size_t>(n)]; }
  const std::vector<std::u16string>& Entries() const { return m_entries; }
  // Appends an entry in canonical form; FALSE when the list is full.
  bool Add(const Entry& e);
  bool SetAt(int n, const Entry& e);
  bool RemoveAt(int n);
  void RemoveAll() { m_entries.clear(); }

  const std::string& GetDefaultPath() const { return m_defaultPath; }
  // The installation folder ("ExePath", else the program folder) that loading and saving fall back to.
  void SetInstallationFolder(const std::string& s) { m_strInstallFolder = s; }
  std::string GetInstallationFile() const;

  // The entries of normal substitution in the order it takes them: longest find text first, equal lengths
  // in list order; entries with an empty find text or NoNorm left out.
  std::vector<Entry> NormalSubstitutionOrder() const;

private:
  std::vector<std::u16string> m_entries;
  std::string m_defaultPath;
  std::string m_strInstallFolder;
  std::vector<std::u16string> m_liveFind;
  std::vector<std::u16string> m_liveReplace;
};

// Normal substitution over the caption text of every row of the document's current program: each entry
// of NormalSubstitutionOrder replaces every occurrence of its find text (case-sensitive with bMatchCase,
// at whole words with MatchWholeWord), the replacement taking the look of the text it replaces and the
// search going on after it. Rows with a replacement are stored back; the count of such rows.
int ApplyWordSubstitution(CQuilloDoc& doc, const CWordSubstitutionList& list, bool bMatchCase);
