// A private folder for the temporary files of one import or export: made with mkdtemp (mode 0700) under a
// given folder (the system's temporary folder when that is empty), so two runs never share a file, and
// removed with everything in it when the object goes, unless the run keeps it. A terminating signal removes it
// too (see platform/CAtomicFile.h).
#pragma once

#include <string>

class CPrivateTempFolder {
public:
  CPrivateTempFolder() = default;
  ~CPrivateTempFolder();
  CPrivateTempFolder(const CPrivateTempFolder&) = delete;
  CPrivateTempFolder& operator=(const CPrivateTempFolder&) = delete;

  // Makes the folder; FALSE when it cannot be made.
  bool Create(const std::string& strParent);
  bool IsCreated() const { return !m_strPath.empty(); }
  const std::string& Path() const { return m_strPath; }
  // The path of a file in the folder.
  std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }
  // Leaves the folder and its files in place.
  void Keep();

private:
  std::string m_strPath;
  int m_nSignalSlot = -1;
  bool m_bKeep = false;
};
