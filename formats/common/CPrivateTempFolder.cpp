// A private folder for the temporary files of one run (see CPrivateTempFolder.h).
#include "formats/common/CPrivateTempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "platform/CAtomicFile.h"
#include "platform/Folders.h"

// The error_code form of remove_all keeps a failed deletion from throwing out of the destructor.
// The signal slot is released only after the deletion, so a signal arriving meanwhile still finds
// the folder registered.
CPrivateTempFolder::~CPrivateTempFolder() {
  if (!m_strPath.empty() && !m_bKeep) {
    std::error_code ec;
    std::filesystem::remove_all(m_strPath, ec);
  }
  ReleaseSignalCleanup(m_nSignalSlot);
}

void CPrivateTempFolder::Keep() {
  m_bKeep = true;
  ReleaseSignalCleanup(m_nSignalSlot);
}

bool CPrivateTempFolder::Create(const std::string& strParent) {
  std::string parent = strParent.empty() ? GetSystemTempFolder() : strParent;
  while (parent.size() > 1 && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
  std::string tmpl = parent + "/quillo-XXXXXX";
  if (!MakeSignalCleanedFolder(tmpl, m_nSignalSlot)) return false;
  // Set only on success, so the destructor never deletes a folder that was not made.
  m_strPath = tmpl;
  // Keep may have been called before Create.
  if (m_bKeep) ReleaseSignalCleanup(m_nSignalSlot);
  return true;
}
