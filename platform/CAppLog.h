// The application log "QuilloraLogFile.txt" in the per-user state folder: start-up command-line errors and
// diagnostic lines. It is written only while its setting is on, or while no settings object exists yet (the
// errors of start-up come before the settings are loaded).
#pragma once

#include <mutex>
#include <string>
#include <string_view>

class CAppLog {
public:
  static constexpr const char* kFileName = "QuilloraLogFile.txt";

  // Tells the log whether the settings object exists and, when it does, whether logging is on.
  void SetSettingsState(bool bSettingsExist, bool bLogEnabled);
  // The folder of the log; by default the per-user state folder (created on the first write).
  void SetFolder(std::string strFolder);

  // Appends the text as it is (UTF-8; callers end their lines with "\r\n"). Nothing happens while logging is
  // off. Failures (no folder, file not writable) are silent: FALSE.
  bool Write(std::string_view text);

  // The full path once the log has been written, empty before.
  std::string GetPath() const;

private:
  mutable std::mutex m_mutex;
  bool m_bSettingsExist = false;
  bool m_bLogEnabled = false;
  std::string m_strFolder;
  std::string m_strLogPath;
};
