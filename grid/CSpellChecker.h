// The spelling checker of the grid's spelling check: the Hunspell dictionary of a language, the operator's
// user dictionary (a personal word list, one word a line), the words ignored and changed for the rest of a
// check, and the scan of a text for the next problem word. The dictionaries by language, the user
// dictionary folder and the repair of a user dictionary are here too.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Hunspell;

inline constexpr int kSpellLanguageCount = 7;

struct SpellLanguageInfo {
  const char* pszName;            // as the dialogs list it
  const char* pszDictionary;      // the Hunspell dictionary's base name (<name>.aff and <name>.dic)
  const char* pszUserDictionary;  // the user dictionary's file name
};
// The language of an index; indexes outside 0 to 6 give language 0.
const SpellLanguageInfo& GetSpellLanguage(int nIndex);
inline int ClampSpellLanguage(int n) { return n >= 0 && n < kSpellLanguageCount ? n : 0; }

// The folders searched for a language's dictionary, in order: the program folder's "dictionaries" folder,
// the program folder, then the system's Hunspell folder.
std::vector<std::string> SpellDictionaryFolders(const std::string& strProgramFolder);
// The user dictionary folder "Quillora_Dictionaries" in the documents folder, created when missing, with
// the user dictionaries the program folder holds copied into it where they are missing. FALSE without a
// documents folder or when the folder cannot be created (the folder then empty), and when every copy failed.
bool PrepareUserDictionaryFolder(std::string& strFolder, const std::string& strProgramFolder);
// Creates the missing user dictionaries as empty word lists: in the user dictionary folder when it exists,
// else in the program folder. Returns the folder used.
std::string CreateDefaultUserDictionaries(const std::string& strProgramFolder);

// Rewrites a user dictionary with one CR LF per line and no blank lines, after copying it to the first free
// "<path without extension>_NNN.bak". 0 repaired, 2 no free backup name, 3 the backup failed, 4 the
// backup cannot be read, 5 the dictionary cannot be written (it is then as it was).
int RepairUserDictionary(const std::string& strPath, std::string* pBackup = nullptr);

// The problem kinds, numbered as the dialog's labels.
enum class SpellProblemKind { NotInDictionary = 1, MixedCase = 3, DoubledWord = 4, Capitalization = 5, ConsiderChanging = 6 };
const char* SpellProblemLabel(SpellProblemKind kind);

struct SpellProblemWord {
  SpellProblemKind kind = SpellProblemKind::NotInDictionary;
  long nOffset = 0;  // in UTF-16 units
  std::u16string word;
  std::u16string replacement;  // what mixed case, capitalisation and a word to consider changing propose
};

// The words to consider changing of a language: beside its user dictionary, "<name>_Consider.txt" (for
// "UsrdicAM.TLX", "UsrdicAM_Consider.txt"), one word a line, optionally a TAB and the word proposed instead.
std::string ConsiderChangingPath(const std::string& strUserDictionary);

class CSpellChecker {
public:
  CSpellChecker();
  ~CSpellChecker();
  CSpellChecker(const CSpellChecker&) = delete;
  CSpellChecker& operator=(const CSpellChecker&) = delete;

  // Loads the language's dictionary from the first folder that has it. FALSE when none has it (the
  // checker then reports nothing).
  bool LoadDictionary(int nLanguage, const std::vector<std::string>& folders);
  bool IsLoaded() const { return m_pHunspell != nullptr; }
  int Language() const { return m_nLanguage; }
  // Loads the user dictionary's words. 0 loaded (a missing file is an empty list), -19 the file is not
  // readable as a word list (NUL bytes or invalid UTF-8; nothing of it is taken), -1 it cannot be opened.
  int LoadUserDictionary(const std::string& strPath);
  const std::string& UserDictionaryPath() const { return m_strUserPath; }
  // Appends the word to the user dictionary file and accepts it from now on. FALSE when the file could
  // not be written (the word is accepted for this check all the same).
  bool AddToUserDictionary(const std::u16string& word);
  // Undo of Add: the word no longer accepted and taken out of the file again. FALSE when the file could not
  // be written.
  bool RemoveFromUserDictionary(const std::u16string& word);
  // The user dictionary's words, and the list edited by the operator: the file rewritten (atomically, one
  // word a line) and the words accepted from now on. FALSE when the file could not be written.
  std::vector<std::u16string> UserWords() const;
  bool SetUserWords(const std::vector<std::u16string>& words);
  // The words to consider changing (a missing file is an empty list). 0, or -1 when it cannot be read, -19
  // when it is not text.
  int LoadConsiderChanging(const std::string& strPath);
  void AddConsiderChanging(const std::u16string& word, const std::u16string& proposed);

  bool IsCorrect(const std::u16string& word);
  std::vector<std::u16string> Suggest(const std::u16string& word);
  // The operator's decisions that hold for the rest of the check.
  void IgnoreAll(const std::u16string& word) { m_ignored.insert(word); }
  void ChangeAll(const std::u16string& word, const std::u16string& replacement) { m_changeAll[word] = replacement; }
  // Undo of Ignore All and Change All.
  void RemoveIgnoreAll(const std::u16string& word) { m_ignored.erase(word); }
  void RemoveChangeAll(const std::u16string& word) { m_changeAll.erase(word); }
  // The replacement "Change All" gave the word; FALSE when none.
  bool LookupChangeAll(const std::u16string& word, std::u16string& replacement) const;

  // The next problem at or after nFrom: a word that repeats the word before it, a word to consider
  // changing, a word the dictionary does not know (reported as mixed case when the dictionary knows it in
  // lower case, as capitalisation when it knows it capitalised), or a known word in lower case that starts
  // a sentence after ". ", "? " or "! ". Ignored words are none of these. FALSE at the end of the text.
  bool NextProblem(const std::u16string& text, long nFrom, SpellProblemWord& problem);

private:
  std::string ToDictionary(const std::u16string& word) const;
  std::unique_ptr<Hunspell> m_pHunspell;
  bool m_bUtf8 = true;
  int m_nLanguage = -1;
  std::string m_strUserPath;
  std::vector<std::string> m_userWords;
  std::set<std::u16string> m_ignored;
  std::map<std::u16string, std::u16string> m_changeAll;
  std::map<std::u16string, std::u16string> m_consider;  // lower-case word -> proposed (may be empty)
};
