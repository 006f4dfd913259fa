// Warnings of an import about the file's own faults: a time that cannot exist or is past the rate, a caption
// moved, cut or dropped. In batch mode each one goes out as it is found (standard error and the log); in the
// editor each one goes to the log and the import ends with one message that lists the first of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class IReporter;

class CImportWarnings {
public:
  // `pReporter` may be null (nothing is told). `title` opens the editor's message ("EBU STL file").
  CImportWarnings(IReporter* pReporter, std::string title);
  ~CImportWarnings();
  CImportWarnings(const CImportWarnings&) = delete;
  CImportWarnings& operator=(const CImportWarnings&) = delete;

  void Warn(const std::string& text);
  // Tells the editor's message now (once); the destructor does it otherwise.
  void Finish();
  size_t Count() const { return m_nCount; }

  // The editor's message lists this many warnings; the rest are counted.
  static constexpr size_t kListed = 10;

private:
  IReporter* m_pReporter;
  std::string m_strTitle;
  std::vector<std::string> m_listed;
  size_t m_nCount = 0;
  bool m_bFinished = false;
};
