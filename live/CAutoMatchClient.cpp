// The caption-sync client's commands.
#include "live/CAutoMatchClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "document/CConfiguration.h"

namespace {

// Keeps a list of caption jobs and carries each one from two local files to a downloaded result
// over SFTP. A job's nState decides which commands it accepts and which buttons are enabled; it is
// set from the local files, by a finished upload and by the remote folder in which the job's files
// are listed. Open has to run first, because it fills the account that names new jobs and supplies
// the host. Refresh, upload and download each run between Connect, which saves and disables the
// buttons, and Disconnect, which restores them. FillJobList then fits the selection and buttons to
// the changed list.
bool CanRead(const std::string& path) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string FileNamePart(const std::string& path) { return CAutoMatchAccount::FileNamePart(path); }

// The folder with its trailing "/", empty without one.
std::string FolderPart(const std::string& path) {
  // "/a/talk.txt" gives "/a/", so a file name can be appended directly.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The extension with its dot, empty without one.
std::string ExtensionPart(const std::string& path) {
  // Only the file name is searched, so a dot in a folder's name is not taken for an extension.
  const std::string name = FileNamePart(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string StemPart(const std::string& path) {
  const std::string name = FileNamePart(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Changes only ASCII letters, independent of the locale; the bytes of UTF-8 characters pass
// through unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

constexpr const char* kNoKeys = "ERROR!\r\nQuillora is unable to load or generate authentication keys.";
constexpr const char* kNoConnection = "Error Connecting to Remote Host";

}  // namespace

// The list, keys, settings and view are held by reference and must outlive the client. The state
// handler captures this, so the client must stay at its address while the handler can be called.
CAutoMatchClient::CAutoMatchClient(AutoMatchJobList& jobs, AutoMatchKeys& keys, CConfiguration& cfg,
                                   IAutoMatchView& view)
    : m_jobs(jobs), m_keys(keys), m_cfg(cfg), m_view(view) {
  // The transfer's states go to the status line, except while quiet.
  m_sftp.SetStateHandler([this](SftpState state) {
    if (!m_bQuiet) m_view.SetStatus(CSftpClient::StateText(state));
  });
}

// Settles the empty settings before copying them, so m_account has a sub-account name and key. It
// writes into the caller's configuration.
void CAutoMatchClient::Open(uint32_t nInstallation) {
  CAutoMatchAccount::SetUpAccount(m_cfg, nInstallation);
  m_account = CAutoMatchAccount::FromSettings(m_cfg);
  m_bCloseAllowed = true;
  m_bConnected = false;
  m_bQuiet = true;
  FillJobList();
  m_view.SetStatus("");
  m_view.SetProgress(0, 10);
}

// Both ready states show the same text, although one fetches an error file and the other a caption
// file. A state without a case, such as AM_NEW, shows as blank.
const char* CAutoMatchClient::StateText(int nState) {
  switch (nState) {
    case AM_INVALID_TEXT: return "Invalid Text File";
    case AM_INVALID_AUDIO: return "Invalid Audio File";
    case AM_OK_TO_UPLOAD: return "OK to Upload";
    case AM_UPLOADING: return "Uploading...";
    case AM_UPLOADED: return "Uploaded";
    case AM_PROCESSING: return "Remote Host is Processing...";
    case AM_ERROR_READY:
    case AM_RESULT_READY: return "Ready for Download";
    case AM_DOWNLOADING: return "DownLoading...";
    case AM_FINISHED: return "Finished";
    default: return "";
  }
}

// Four columns separated by tabs, in the order of m_jobs, so a line's index is also the index
// SetSelection expects.
std::vector<std::string> CAutoMatchClient::JobLines() const {
  std::vector<std::string> lines;
  for (const auto& j : m_jobs)
    lines.push_back(j->strJobId + "\t" + FileNamePart(j->strTextFile) + "\t" + FileNamePart(j->strAudioFile) + "\t" +
                    StateText(j->nState));
  return lines;
}

// Has to run after a change of the list or of a state. A selection outside the list moves to the
// first job, or to -1 when the list is empty.
void CAutoMatchClient::FillJobList() {
  const int n = static_cast<int>(m_jobs.size());
  if (m_nSelection < 0 || m_nSelection >= n) m_nSelection = n > 0 ? 0 : -1;
  UpdateButtons();
}

// An index outside the list clears the selection here, whereas FillJobList would choose the first
// job.
void CAutoMatchClient::SetSelection(int nIndex) {
  m_nSelection = nIndex >= 0 && nIndex < static_cast<int>(m_jobs.size()) ? nIndex : -1;
  UpdateButtons();
}

// The list holds pointers, so the job stays where it is when the list grows; the pointer returned
// is good until that job is removed.
AutoMatchJob* CAutoMatchClient::Selected() {
  return m_nSelection >= 0 && m_nSelection < static_cast<int>(m_jobs.size()) ? m_jobs[m_nSelection].get() : nullptr;
}

// Sets only the five flags that depend on the selected job; New, Public Key and Close belong to
// Connect and RestoreButtons. Refresh stays possible without a job, as it can recreate jobs from
// the service.
void CAutoMatchClient::UpdateButtons() {
  const AutoMatchJob* job = Selected();
  AutoMatchButtons& b = m_buttons;
  auto set = [&b](bool edit, bool del, bool upload, bool download, bool refresh) {
    b.bEdit = edit;
    b.bDelete = del;
    b.bUpload = upload;
    b.bDownload = download;
    b.bRefresh = refresh;
  };
  if (!job) {
    set(false, false, false, false, true);
  } else {
    switch (job->nState) {
      case AM_INVALID_TEXT:
      case AM_INVALID_AUDIO: set(true, true, false, false, true); break;
      case AM_OK_TO_UPLOAD: set(true, true, true, false, true); break;
      case AM_UPLOADING:
      case AM_DOWNLOADING: set(false, false, false, false, false); break;
      case AM_UPLOADED:
      case AM_PROCESSING:
      case AM_FINISHED: set(false, false, false, false, true); break;
      case AM_ERROR_READY:
      case AM_RESULT_READY: set(false, false, false, true, true); break;
      default: break;  // 0 and unknown states leave the buttons as they are
    }
  }
  m_view.Refresh();
}

void CAutoMatchClient::ValidateJob(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_jobs.size())) return;
  AutoMatchJob& job = *m_jobs[nIndex];
  // A job past AM_OK_TO_UPLOAD keeps its state: its local files no longer matter, and a check
  // would set it back to one that can be uploaded.
  if (job.nState > AM_OK_TO_UPLOAD) return;
  // The transcript is tested first, so a job with two unreadable files is reported as having an
  // invalid text file.
  if (!CanRead(job.strTextFile))
    job.nState = AM_INVALID_TEXT;
  else if (!CanRead(job.strAudioFile))
    job.nState = AM_INVALID_AUDIO;
  else
    job.nState = AM_OK_TO_UPLOAD;
}

std::string CAutoMatchClient::JobIdNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[32];
  // tm_year counts from 1900 and tm_mon from 0: a tm_year of 124 gives 24. Each field has two
  // digits, which keeps the id at the 13 characters ParseSubmission cuts off.
  std::snprintf(buf, sizeof buf, "%02d%02d%02d_%02d%02d%02d", (t.tm_year + 1900 - 2000) % 100, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

void CAutoMatchClient::OnNewJob() {
  auto job = std::make_unique<AutoMatchJob>();
  job->strJobId = JobIdNow();
  // The base name ties the job to its remote files and is fixed before the dialog opens. FindJob
  // compares it later with the listed names.
  job->strBaseName = job->strJobId + "_" + m_account.strAccountName + "_" + m_account.strSubAccountName;
  // Cancelling drops the job before it has entered the list.
  if (!m_view.EditJob("Add New Auto Match Job", *job)) return;
  job->nState = AM_NEW;
  m_jobs.push_back(std::move(job));
  const int n = static_cast<int>(m_jobs.size()) - 1;
  ValidateJob(n);
  m_nSelection = n;
  FillJobList();
}

void CAutoMatchClient::OnEditJob() {
  AutoMatchJob* job = Selected();
  if (!job) return;
  if (job->nState > AM_OK_TO_UPLOAD) {
    m_view.ShowMessage("This job cannot be edited because it has been uploaded.");
    return;
  }
  // The dialog works on a copy, so cancelling changes nothing. Only the four editable fields are
  // copied back, which keeps the id, base name and state out of its reach.
  AutoMatchJob edited = *job;
  if (!m_view.EditJob("Edit Existing Auto Match Job", edited)) return;
  job->strTextFile = edited.strTextFile;
  job->strAudioFile = edited.strAudioFile;
  job->nDisplayMode = edited.nDisplayMode;
  job->nCaptionPosition = edited.nCaptionPosition;
  ValidateJob(m_nSelection);
  FillJobList();
}

// The index must be valid. Removing index 2 of three jobs selects index 1, and removing the only
// job gives -1. After a removal further up, the selection number stays and means the job that
// moved up.
void CAutoMatchClient::RemoveJob(int nIndex) {
  m_jobs.erase(m_jobs.begin() + nIndex);
  // The job before takes the selection when the index left the list.
  if (nIndex >= static_cast<int>(m_jobs.size())) m_nSelection = nIndex > 0 ? nIndex - 1 : (m_jobs.empty() ? -1 : 0);
  FillJobList();
}

void CAutoMatchClient::OnDeleteJob() {
  if (!m_view.AskYesNo("Are you sure you want to delete this job?")) return;
  // The job is looked up after the question is answered, so no pointer is held while the dialog is
  // open.
  AutoMatchJob* job = Selected();
  if (!job) return;
  if (job->nState > AM_OK_TO_UPLOAD) {
    m_view.ShowMessage("This job cannot be deleted because it has been uploaded.");
    return;
  }
  RemoveJob(m_nSelection);
}

// ---- Connection ----------------------------------------------------------------------------------------------

bool CAutoMatchClient::Step(bool bOk) {
  // Passes the result through, so a transfer call can be wrapped in a condition and still show its
  // own error.
  if (!bOk) m_view.ShowMessage(m_sftp.LastError().Text(), ReportIcon::Warning);
  return bOk;
}

void CAutoMatchClient::RestoreButtons() {
  const AutoMatchButtons saved = m_saved;
  m_buttons = saved;
  // These three are enabled whatever was saved, so the window can be closed again even after a
  // failed connection.
  m_buttons.bNew = m_buttons.bPublicKey = m_buttons.bClose = true;
  m_bCloseAllowed = true;
  m_view.Refresh();
}

bool CAutoMatchClient::Connect() {
  if (m_bConnected) return true;
  // The buttons are saved before they are cleared, because RestoreButtons puts this copy back on
  // failure and on Disconnect.
  m_saved = m_buttons;
  m_buttons = AutoMatchButtons{false, false, false, false, false, false, false, false};
  m_bCloseAllowed = false;
  m_view.Refresh();
  if (!m_keys.bLoaded) {
    m_view.SetStatus("Loading authorization keys...");
    // The keys are loaded at the first connection. They stay in m_keys, which OnPublicKey shares,
    // so whichever comes first does the work for both.
    if (!CAutoMatchAccount::LoadKeys(m_keys, CAutoMatchAccount::KeyFilePath(), CAutoMatchAccount::PassPhrase(m_cfg))) {
      m_view.SetStatus("ERROR loading authorization keys!");
      m_view.ShowMessage(kNoKeys);
      RestoreButtons();
      return false;
    }
  }
  SftpConnectOptions options;
  options.strHost = m_account.strHost;
  options.nPort = m_account.nPort;
  options.strLogin = m_account.strLogin;
  options.strKnownHostsFile = CAutoMatchAccount::KnownHostsFilePath();
  // From here the transfer's states reach the status line; a failed connection turns them off
  // again.
  m_bQuiet = false;
  // The decision about the host key is left to the view, which gets the host and the fingerprint.
  const bool ok = m_sftp.Connect(options, m_keys.strPrivateKey, [this](const std::string& host, const std::string& fp) {
    return m_view.AcceptHostKey(host, fp);
  });
  if (!Step(ok)) {
    m_bQuiet = true;
    RestoreButtons();
    return false;
  }
  m_bConnected = true;
  return true;
}

bool CAutoMatchClient::Disconnect() {
  // Without a connection nothing happens, so a second call does not restore the buttons again.
  if (!m_bConnected) return true;
  m_sftp.Disconnect();
  m_bConnected = false;
  RestoreButtons();
  return true;
}

// nFolder counts from 1: "x.sub" in folder 2 becomes "/working/x.sub". Other values than 1 to 3
// would index outside the table.
std::string CAutoMatchClient::RemotePath(const std::string& strName, int nFolder) {
  static const char* const kFolders[] = {"/input/", "/working/", "/output/"};
  return std::string(kFolders[nFolder - 1]) + strName;
}

bool CAutoMatchClient::IsAcceptableRemoteName(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos)
    return false;
  // The bytes are read as unsigned; as signed chars those of UTF-8 characters would be negative
  // and count as control characters.
  for (unsigned char c : name)
    if (c < 32 || c == 127) return false;
  return true;
}

bool CAutoMatchClient::ReadRemoteFolders() {
  bool ok = true;
  static const char* const kPaths[] = {"/input", "/working", "/output"};
  for (int f = 0; f < 3; ++f) {
    m_listings[f].clear();
    std::vector<std::string>& names = m_listings[f];
    // A folder that fails does not stop the others, so each failure shows its own message, while
    // the result is true only when all three were read.
    if (!Step(m_sftp.ListFolder(kPaths[f], [&names](const std::string& n) { names.push_back(n); }))) ok = false;
  }
  return ok;
}

void CAutoMatchClient::UpdateJobStatus(const std::string& strName, int nFolder) {
  if (!IsAcceptableRemoteName(strName)) return;  // a listed name that could name another place is ignored
  const size_t dot = strName.find_last_of('.');
  // Names without a dot, such as "sub", with nothing before it, such as ".sub", or with nothing
  // after it are no job files.
  if (dot == std::string::npos || dot == 0 || dot + 1 == strName.size()) return;
  const std::string base = strName.substr(0, dot);
  // The extension is compared without regard to case, but the base name must match the job's
  // exactly.
  const std::string ext = Lower(strName.substr(dot));
  const bool bSub = ext == ".sub", bAsc = ext == ".asc", bErr = ext == ".err";
  if (!bSub && !bAsc && !bErr) return;
  const int found = FindJob(base);
  AutoMatchJob* job = found >= 0 ? m_jobs[found].get() : nullptr;
  // A result or error file only moves a known job forward in the order of the states; it never
  // creates a job.
  if (nFolder == kOutput) {
    if (job && bAsc && job->nState < AM_RESULT_READY) job->nState = AM_RESULT_READY;
    if (job && bErr && job->nState < AM_ERROR_READY) job->nState = AM_ERROR_READY;
    return;
  }
  if (!bSub) return;
  const int newState = nFolder == kWorking ? AM_PROCESSING : AM_UPLOADED;
  if (job) {
    // A submission in the input folder always sets the state. One in the working folder does so
    // only below AM_PROCESSING, so a job that is already ready for download is not set back.
    if (nFolder == kInput || job->nState < AM_PROCESSING) job->nState = newState;
    return;
  }
  std::string text;
  // When the text cannot be fetched no job is added, and the next refresh tries again because
  // FindJob still finds none.
  if (!Step(m_sftp.GetText(RemotePath(strName, nFolder), text, 1u << 20))) return;
  auto recreated = std::make_unique<AutoMatchJob>(CAutoMatchAccount::ParseSubmission(text, strName));
  recreated->nState = newState;
  m_jobs.push_back(std::move(recreated));
}

int CAutoMatchClient::FindJob(const std::string& strBaseName) const {
  for (size_t i = 0; i < m_jobs.size(); ++i)
    if (m_jobs[i]->strBaseName == strBaseName) return static_cast<int>(i);
  return -1;
}

// ---- Commands ------------------------------------------------------------------------------------------------

void CAutoMatchClient::OnRefresh() {
  if (!Connect()) {
    m_view.SetStatus(kNoConnection);
    return;
  }
  // The states are updated only from a complete set of listings; after a failure the jobs stay as
  // they were.
  if (!ReadRemoteFolders()) {
    Disconnect();
    m_view.SetStatus("Error Reading Status from Remote Host");
    return;
  }
  // The folders are taken in the order of the work, so a job with files in several of them ends
  // with the state of the furthest one.
  for (int f = kInput; f <= kOutput; ++f)
    for (const std::string& name : m_listings[f - 1]) UpdateJobStatus(name, f);
  // Disconnect comes before FillJobList because it restores the buttons saved at the start;
  // FillJobList then sets them for the new states.
  Disconnect();
  m_view.SetStatus("Refresh complete");
  FillJobList();
}

void CAutoMatchClient::OnUpload() {
  AutoMatchJob* job = Selected();
  if (!job || job->nState != AM_OK_TO_UPLOAD) return;
  // The files are tested again because they may have gone since the job was validated. The state
  // is corrected, so the list shows the reason.
  if (!CanRead(job->strTextFile)) {
    job->nState = AM_INVALID_TEXT;
    FillJobList();
    m_view.ShowMessage("ERROR!\r\nThe file  " + job->strTextFile + "\r\ndoesn't exist.");
    return;
  }
  if (!CanRead(job->strAudioFile)) {
    job->nState = AM_INVALID_AUDIO;
    FillJobList();
    m_view.ShowMessage("ERROR!\r\nThe file  " + job->strAudioFile + "\r\ndoesn't exist.");
    return;
  }
  if (!Connect()) {
    m_view.SetStatus(kNoConnection);
    return;
  }
  auto progress = [this](uint64_t done, uint64_t total) { m_view.SetProgress(done, total); };
  const std::string base = job->strBaseName;
  // The remote file takes the job's base name and the local extension. If a transfer fails, the
  // state remains AM_OK_TO_UPLOAD and the upload can be repeated.
  if (!Step(m_sftp.PutFile(job->strTextFile, RemotePath(base + ExtensionPart(job->strTextFile), kInput), progress))) {
    m_view.ShowMessage("ERROR uploading file\r\n" + job->strTextFile + ".");
    Disconnect();
    return;
  }
  if (!Step(m_sftp.PutFile(job->strAudioFile, RemotePath(base + ExtensionPart(job->strAudioFile), kInput), progress))) {
    m_view.ShowMessage("ERROR uploading file\r\n" + job->strAudioFile + ".");
    Disconnect();
    return;
  }
  const std::string submission = CAutoMatchAccount::BuildSubmission(*job, m_account);
  if (!Step(m_sftp.PutText(submission, RemotePath(base + ".tmp", kInput)))) {
    m_view.ShowMessage("ERROR uploading .sub file.");
    Disconnect();
    return;
  }
  // Only a whole submission, after its files, gets the name the service looks for.
  if (!Step(m_sftp.Rename(RemotePath(base + ".tmp", kInput), RemotePath(base + ".sub", kInput)))) {
    m_view.ShowMessage("ERROR renaming .sub file.");
    Disconnect();
    return;
  }
  Disconnect();
  m_view.SetStatus("Upload complete");
  job->nState = AM_UPLOADED;
  FillJobList();
}

void CAutoMatchClient::OnDownload() {
  AutoMatchJob* job = Selected();
  if (!job || (job->nState != AM_ERROR_READY && job->nState != AM_RESULT_READY)) return;
  // The index is kept for RemoveJob at the end, so the job removed is the one that was downloaded.
  const int nIndex = m_nSelection;
  if (!Connect()) {
    m_view.SetStatus(kNoConnection);
    return;
  }
  // The state selects the file: a result is fetched as ".asc", an error report as ".err".
  const std::string ext = job->nState == AM_RESULT_READY ? ".asc" : ".err";
  const std::string resultName = job->strBaseName + ext;
  std::string text;
  if (!Step(m_sftp.GetText(RemotePath(resultName, kOutput), text))) {
    m_view.ShowMessage("ERROR downloading output file.");
    Disconnect();
    return;
  }
  text = NormalizeLineEnds(text);
  std::string local = job->strTextFile.empty() ? std::string()
                                                : FolderPart(job->strTextFile) + StemPart(job->strTextFile) + ext;
  // A path that came from the service names no file to write by itself: the operator confirms it.
  if (job->bFromService) {
    std::string chosen;
    // Cancelling ends the command before anything is deleted on the service, so the job can still
    // be downloaded later.
    if (!m_view.ChooseSavePath(local, chosen)) {
      Disconnect();
      m_view.SetStatus("");
      return;
    }
    local = chosen;
  }
  // The local file is written before the remote ones are deleted, so a failed write leaves the
  // result on the service.
  if (!WriteTextFile(local, text)) {
    m_view.ShowMessage("ERROR writing downloaded file\r\n" + local);
    Disconnect();
    return;
  }
  if (!Step(m_sftp.Delete(RemotePath(job->strBaseName + ".sub", kWorking)))) {
    m_view.ShowMessage("ERROR deleting .sub file.");
    Disconnect();
  }
  if (!Step(m_sftp.Delete(RemotePath(resultName, kOutput)))) {
    m_view.ShowMessage("ERROR deleting .asc file.");
    Disconnect();
  }
  Disconnect();
  m_view.SetStatus("Download complete");
  // This destroys the job, so it has to follow the last use of the job pointer.
  RemoveJob(nIndex);
}

void CAutoMatchClient::OnPublicKey() {
  // Works without a connection, since the public key has to reach the operator before the service
  // accepts the client.
  if (!m_keys.bLoaded &&
      !CAutoMatchAccount::LoadKeys(m_keys, CAutoMatchAccount::KeyFilePath(), CAutoMatchAccount::PassPhrase(m_cfg))) {
    m_view.ShowMessage(kNoKeys);
    return;
  }
  const std::string path = CAutoMatchAccount::PublicKeyFilePath();
  if (!CAutoMatchAccount::WritePublicKeyFile(m_keys, path)) {
    m_view.ShowMessage("ERROR!\r\nQuillora is unable to write a Public Key file.");
    return;
  }
  m_view.ShowMessage(CAutoMatchAccount::PublicKeyMessage(path), ReportIcon::Information);
}

// ---- Text ----------------------------------------------------------------------------------------------------

std::string CAutoMatchClient::NormalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Of several carriage returns in a row only the last is kept: "a\r\r\nb" becomes "a\r\nb".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\r') continue;
    // A line feed without a carriage return before it gets one, so "a\nb" becomes "a\r\nb". The
    // test reads the input, not the output, so existing pairs are not doubled.
    if (c == '\n' && i > 0 && text[i - 1] != '\r') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Replaces a file already at the path. Binary mode writes the line ends as they stand, and closing
// before the last test makes a failed flush count as an error.
bool CAutoMatchClient::WriteTextFile(const std::string& strPath, const std::string& strText) {
  if (strPath.empty()) return false;
  std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(strText.data(), static_cast<std::streamsize>(strText.size()));
  out.close();
  return static_cast<bool>(out);
}
