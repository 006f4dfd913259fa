// Import warnings: one at a time in batch mode, one message at the end in the editor.
#include "formats/common/ImportWarnings.h"

#include <utility>

#include "platform/Reporter.h"

CImportWarnings::CImportWarnings(IReporter* pReporter, std::string title)
    : m_pReporter(pReporter), m_strTitle(std::move(title)) {}

CImportWarnings::~CImportWarnings() { Finish(); }

void CImportWarnings::Warn(const std::string& text) {
  // Counted ahead of the returns below, so Count() holds even without a reporter.
  ++m_nCount;
  if (!m_pReporter) return;
  if (m_pReporter->IsBatchMode()) {
    m_pReporter->Message(text, ReportIcon::Warning);
    return;
  }
  m_pReporter->Log("Warning: " + text);
  // Texts past kListed are only logged and counted: 12 warnings list 10 and end with "... and 2
  // more".
  if (m_listed.size() < kListed) m_listed.push_back(text);
}

void CImportWarnings::Finish() {
  if (m_bFinished) return;
  // Set even when nothing is shown: the destructor's call then does nothing, and a later Warn no
  // longer joins the editor's message.
  m_bFinished = true;
  if (!m_pReporter || m_pReporter->IsBatchMode() || m_listed.empty()) return;
  std::string text = m_strTitle + ":";
  for (const std::string& line : m_listed) text += "\n\n" + line;
  if (m_nCount > m_listed.size())
    text += "\n\n... and " + std::to_string(m_nCount - m_listed.size()) + " more (see the log).";
  m_pReporter->Message(text, ReportIcon::Warning);
}
