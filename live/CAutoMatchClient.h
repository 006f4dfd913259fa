// The caption-sync client behind the "Auto Match Text with Audio" window: the operator's job list (a
// transcript, an audio file and two caption attributes each), the upload of a job to the service over SFTP,
// the status refresh that reads the service's three folders, and the download of a job's result beside its
// transcript. Every command opens its own connection and closes it again. The window shows what this class
// tells it through IAutoMatchView and mirrors its job lines and button states.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "live/CAutoMatchAccount.h"
#include "live/CSftpClient.h"
#include "platform/Reporter.h"

class CConfiguration;

enum AutoMatchState : int {
  AM_NEW = 0,
  AM_INVALID_TEXT = 1,
  AM_INVALID_AUDIO = 2,
  AM_OK_TO_UPLOAD = 3,
  AM_UPLOADING = 4,
  AM_UPLOADED = 5,
  AM_PROCESSING = 6,
  AM_ERROR_READY = 7,
  AM_RESULT_READY = 8,
  AM_DOWNLOADING = 9,
  AM_FINISHED = 10,
};

// What the window shows and asks on the client's behalf.
class IAutoMatchView {
public:
  virtual ~IAutoMatchView() = default;
  virtual void SetStatus(const std::string& strText) = 0;
  virtual void ShowMessage(const std::string& strText, ReportIcon icon = ReportIcon::Warning) = 0;
  virtual bool AskYesNo(const std::string& strText) = 0;
  // A host key the client's known-hosts file does not hold yet.
  virtual bool AcceptHostKey(const std::string& strHost, const std::string& strFingerprint) = 0;
  // The save dialog, preset to the proposed path; FALSE on Cancel.
  virtual bool ChooseSavePath(const std::string& strProposed, std::string& strChosen) = 0;
  // The job dialog; FALSE on Cancel.
  virtual bool EditJob(const std::string& strTitle, AutoMatchJob& job) = 0;
  virtual void SetProgress(uint64_t nDone, uint64_t nTotal) {}
  // The job lines, the selection, the button states or the connection state changed.
  virtual void Refresh() {}
};

struct AutoMatchButtons {
  bool bEdit = false, bDelete = false, bUpload = false, bDownload = false, bRefresh = true;
  bool bNew = true, bPublicKey = true, bClose = true;
};

using AutoMatchJobList = std::vector<std::unique_ptr<AutoMatchJob>>;

class CAutoMatchClient {
public:
  // Remote folders by number.
  static constexpr int kInput = 1, kWorking = 2, kOutput = 3;

  // The job list and the key pair belong to the main view and outlive the window.
  CAutoMatchClient(AutoMatchJobList& jobs, AutoMatchKeys& keys, CConfiguration& cfg, IAutoMatchView& view);

  // Opening the window: settles the account settings and copies them.
  void Open(uint32_t nInstallation);

  static const char* StateText(int nState);
  std::vector<std::string> JobLines() const;
  void FillJobList();
  int GetSelection() const { return m_nSelection; }
  void SetSelection(int nIndex);  // the list's selection changed
  void UpdateButtons();
  const AutoMatchButtons& Buttons() const { return m_buttons; }
  bool CloseAllowed() const { return m_bCloseAllowed; }
  const AutoMatchAccount& Account() const { return m_account; }

  void ValidateJob(int nIndex);
  void OnNewJob();
  void OnEditJob();
  void OnDeleteJob();
  void OnUpload();
  void OnDownload();
  void OnRefresh();
  void OnPublicKey();

  // The remote steps.
  bool Connect();
  bool Disconnect();
  bool ReadRemoteFolders();
  void UpdateJobStatus(const std::string& strName, int nFolder);

  // Runs of carriage returns become one; a line feed after the first position gets a carriage return
  // before it when it has none.
  static std::string NormalizeLineEnds(std::string_view text);
  // Writes the text as it is; FALSE for an empty path or a file that cannot be written.
  static bool WriteTextFile(const std::string& strPath, const std::string& strText);
  // A name the service lists that may name a file here: no "/", no "..", no control character.
  static bool IsAcceptableRemoteName(std::string_view name);
  // "yymmdd_hhmmss" of the local time.
  static std::string JobIdNow();

  // The listing names of the last refresh, per folder (1-3).
  const std::vector<std::string>& Listing(int nFolder) const { return m_listings[nFolder - 1]; }

private:
  static std::string RemotePath(const std::string& strName, int nFolder);
  bool Step(bool bOk);  // shows the transfer's error on failure
  void RestoreButtons();
  void RemoveJob(int nIndex);
  AutoMatchJob* Selected();
  int FindJob(const std::string& strBaseName) const;

  AutoMatchJobList& m_jobs;
  AutoMatchKeys& m_keys;
  CConfiguration& m_cfg;
  IAutoMatchView& m_view;
  AutoMatchAccount m_account;
  CSftpClient m_sftp;
  AutoMatchButtons m_buttons;
  AutoMatchButtons m_saved;
  int m_nSelection = -1;
  bool m_bCloseAllowed = true;
  bool m_bConnected = false;
  // While set the transfer's states are not shown: from the window's opening to the first connection,
  // and again after a connection failed.
  bool m_bQuiet = true;
  std::vector<std::string> m_listings[3];
};
