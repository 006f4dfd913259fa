// A private folder for the temporary files of one run (see CPrivateTempFolder.h).
#include "formats/common/CPrivateTempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "platform/Folders.h"

CPrivateTempFolder::~CPrivateTempFolder() {
  if (m_strPath.empty() || m_bKeep) return;
  std::error_code ec;
  std::filesystem::remove_all(m_strPath, ec);
}

bool CPrivateTempFolder::Create(const std::string& strParent) {
  std::string parent = strParent.empty() ? GetSystemTempFolder() : strParent;
  while (parent.size() > 1 && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
  std::string tmpl = parent + "/quillo-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return false;
  m_strPath = buf.data();
  return true;
}
