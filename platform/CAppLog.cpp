// The application log file.
#include "platform/CAppLog.h"

#include <cstdio>

#include "platform/Folders.h"

// Appends text to a log file, opening and closing it on each write so that no handle is kept. One
// mutex guards the settings flags, the folder and the path, which Write() builds at first need and
// keeps until SetFolder() clears it.
void CAppLog::SetSettingsState(bool bSettingsExist, bool bLogEnabled) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bSettingsExist = bSettingsExist;
  m_bLogEnabled = bLogEnabled;
}

void CAppLog::SetFolder(std::string strFolder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_strFolder = std::move(strFolder);
  m_strLogPath.clear();
}

std::string CAppLog::GetPath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strLogPath;
}

bool CAppLog::Write(std::string_view text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Without a settings object the enabled flag is not looked at, and the text is written.
  if (m_bSettingsExist && !m_bLogEnabled) return false;
  if (m_strLogPath.empty()) {
    std::string folder = m_strFolder.empty() ? GetStateFolder() : m_strFolder;
    if (folder.empty() || !EnsureFolder(folder)) return false;
    if (folder.back() != '/') folder += '/';
    m_strLogPath = folder + kFileName;
  }
  std::FILE* f = std::fopen(m_strLogPath.c_str(), "ab");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that it runs after a short write too; buffered bytes may fail only
  // there.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}
