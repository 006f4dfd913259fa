// "Auto Match Text with Audio": the caption-sync client's window over CAutoMatchClient. It shows the job
// list, the status line and the transfer progress, enables the buttons as the client says, and answers the
// client's questions with message boxes, the job window, the save dialog and the host-key question.
#pragma once

#include <memory>
#include <string>

#include "live/CAutoMatchClient.h"
#include "ui/core/Resources.h"
#include "ui/qt/CDialog.h"

class CConfiguration;

inline constexpr int IDD_AUTOMATCH = 245;

class CAutoMatchDlg : public CDialog, public IAutoMatchView {
public:
  // The job list and the key pair are the main view's (they live for the run of the program).
  CAutoMatchDlg(AutoMatchJobList& jobs, AutoMatchKeys& keys, CConfiguration& cfg, QWidget* pParent = nullptr);
  ~CAutoMatchDlg() override;

  CAutoMatchClient& Client() { return *m_pClient; }

  // IAutoMatchView.
  void SetStatus(const std::string& strText) override;
  void ShowMessage(const std::string& strText, ReportIcon icon) override;
  bool AskYesNo(const std::string& strText) override;
  bool AcceptHostKey(const std::string& strHost, const std::string& strFingerprint) override;
  bool ChooseSavePath(const std::string& strProposed, std::string& strChosen) override;
  bool EditJob(const std::string& strTitle, AutoMatchJob& job) override;
  void SetProgress(uint64_t nDone, uint64_t nTotal) override;
  void Refresh() override;

protected:
  void OnInitDialog() override;
  void OnCommand(int nID) override;
  void OnCancel() override;  // the close box: only while no connection is open

private:
  CConfiguration& m_cfg;
  std::unique_ptr<CAutoMatchClient> m_pClient;
  bool m_bFilling = false;
};
