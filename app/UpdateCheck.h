// The update check: the newest version read from the version file on the web site, the "Quillora Downloads"
// dialog and the once-a-day check. Nothing is ever downloaded or run: the download page is only opened in
// the browser. The addresses are settings; without a version file address there is no check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/qt/CDialog.h"

class CConfiguration;

struct UpdateEndpoints {
  std::string strHomePage;     // the connection test (empty: none)
  std::string strVersionFile;  // http or https; empty: the check is off
  std::string strSupportPage;
  std::string strDownloadPage;
  std::string strCaFile;       // empty: the system's certificate store
  int nTimeoutMs = 15000;
  static UpdateEndpoints FromSettings(const CConfiguration& cfg);
};

// The version line of a version file: lines end at CR, LF is skipped; the first line holding "Quillora";
// the digits and full stops after the name. At most kMaxVersionFileLines lines are looked at, and only the
// first kMaxVersionLineBytes bytes of each.
inline constexpr int kMaxVersionFileLines = 10000;
inline constexpr size_t kMaxVersionLineBytes = 4096;
struct VersionFileLine {
  bool bFound = false;
  int nLine = 0;          // the version line's number, or the lines read
  std::string strText;    // the version text
};
VersionFileLine FindVersionLine(const std::string& strFile);

// Reads the newest version: TRUE with its text and value (non-zero). pShow receives the messages; null is
// the silent check.
bool CheckLatestVersion(const UpdateEndpoints& ep, std::string& strLatest, uint64_t& nLatest,
                        const std::function<void(const std::string&)>* pShow);

// "Quillora Downloads" (template 277).
class CAutoUpdateDlg : public CDialog {
public:
  CAutoUpdateDlg(const UpdateEndpoints& ep, QWidget* pParent);
  // Runs with the auto-check flag, which the dialog's check box gives back however it closed.
  static void Run(const UpdateEndpoints& ep, int& bAutoCheck, QWidget* pParent);
  void CheckForUpdates();
  int m_bAutoCheck = 0;
  bool m_bBusy = false;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnCommand(int nID) override;
  void OnCancel() override;

private:
  UpdateEndpoints m_ep;
};

// The daily check of the main frame: when today (yyyymmdd) is after "DateOfLastUpdateCheck", reads the
// newest version silently; a successful read stores today; TRUE when a newer version than the running one
// was found (its text in strLatest).
bool DailyUpdateCheck(CConfiguration& cfg, int nToday, std::string& strLatest);
// The question the daily check asks when it found a newer version.
std::string UpdateAvailableText(const std::string& strLatest);
