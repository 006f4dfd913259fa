// The document's own file: the framework's save of the native caption document (see CQuilloDoc.h).
#include "document/CQuilloDoc.h"

#include "document/CNativeFile.h"

bool CQuilloDoc::OnSaveDocument(const std::string& strPath) {
  if (m_pHost) m_pHost->RefreshViews();
  std::string path = strPath;
  if (m_bBackupRunning) {
    // The backup goes beside the document: same folder and name, extension "bak".
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    path += ".bak";
  }
  if (CNativeFile::Save(*this, path) != 0) return false;
  if (!m_bBackupRunning) {
    m_strPathName = path;
    m_bModified = false;
  }
  return true;
}
