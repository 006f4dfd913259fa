// The update check.
#include "app/UpdateCheck.h"

#include <QLineEdit>
#include <QProgressBar>

#include "app/ShellOpen.h"
#include "app/resources/ControlIds.h"
#include "document/CConfiguration.h"
#include "document/ParseVersionString.h"
#include "platform/CHttpClient.h"
#include "ui/core/CDataExchange.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/CUiLoop.h"

namespace {

// Finds out whether a newer version exists by reading a version file from the web, either from a
// dialog's button or in a silent check made at most once a day after it succeeds. Both ways go
// through CheckLatestVersion, which tests the connection, fetches the file, picks out the version
// line and parses it, and stops at the first step that fails. The dialog passes a callback that
// shows message boxes, while the daily check passes null. The dialog's busy flag keeps a second
// check or a cancel out while one is running.
constexpr const char* kConnectError = "Error connecting to the Morvane web site.";
constexpr const char* kReadError = "Error reading the latest version info from the Morvane web site.";
// Goes into each request as its reply limit, for the home page of the connection test as well as
// for the version file.
constexpr size_t kMaxVersionFileBytes = 256 * 1024;

// The host part of an absolute URL.
std::string HostOf(const std::string& strUrl) {
  // Text without "://" is taken as starting with the host. A port stays in the result, because
  // only a slash, a question mark or a hash ends it.
  size_t p = strUrl.find("://");
  p = p == std::string::npos ? 0 : p + 3;
  const size_t e = strUrl.find_first_of("/?#", p);
  return strUrl.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// The same limit serves for connecting and for the whole request, and the home page and the
// version file each get it anew. The no-cache header asks caches on the way not to answer with a
// stored copy unchecked, so that an old version file is not taken for the newest.
HttpReply Get(const UpdateEndpoints& ep, const std::string& strUrl) {
  HttpRequest req;
  req.strUrl = strUrl;
  req.strCaFile = ep.strCaFile;
  req.strUserAgent = "Morvane Quillora update agent";
  req.nConnectTimeoutMs = ep.nTimeoutMs;
  req.nTimeoutMs = ep.nTimeoutMs;
  req.nMaxReplyBytes = kMaxVersionFileBytes;
  req.headers = {{"Cache-Control", "no-cache"}};
  return CHttpClient::Perform(req);
}

}  // namespace

// The certificate file and the timeout are not settings: they keep the defaults of the struct, the
// system's store and 15000 ms.
UpdateEndpoints UpdateEndpoints::FromSettings(const CConfiguration& cfg) {
  UpdateEndpoints ep;
  ep.strHomePage = cfg.m_UpdateHomePageUrl;
  ep.strVersionFile = cfg.m_UpdateVersionFileUrl;
  ep.strSupportPage = cfg.m_UpdateSupportPageUrl;
  ep.strDownloadPage = cfg.m_UpdateDownloadPageUrl;
  return ep;
}

// The digits and full stops after the name are joined and all else between them is dropped, so
// "Quillora 7.2 b3" gives "7.23". Only the first line with the name counts, even when no digit
// follows it.
VersionFileLine FindVersionLine(const std::string& strFile) {
  VersionFileLine r;
  std::string line;
  size_t i = 0;
  const size_t n = strFile.size();
  while (i < n && r.nLine < kMaxVersionFileLines) {
    // One line: up to CR (or the end); LF is skipped; bytes past the bound are dropped.
    line.clear();
    // The index moves on over dropped bytes too, so the next line starts after the CR however long
    // this one was.
    for (; i < n && strFile[i] != '\r'; ++i)
      if (strFile[i] != '\n' && line.size() < kMaxVersionLineBytes) line += strFile[i];
    // Without this step the loop would stay on the same CR and count empty lines up to the line
    // bound.
    if (i < n) ++i;  // the CR
    ++r.nLine;
    const size_t at = line.find("Quillora");
    if (at == std::string::npos) continue;
    // 8 is the length of the name searched for, so digits before it on the line are ignored.
    for (size_t k = at + 8; k < line.size(); ++k)
      if ((line[k] >= '0' && line[k] <= '9') || line[k] == '.') r.strText += line[k];
    r.bFound = true;
    return r;
  }
  return r;
}

// Both results are cleared first and filled only at the end, so a caller that gets FALSE finds an
// empty text and 0.
bool CheckLatestVersion(const UpdateEndpoints& ep, std::string& strLatest, uint64_t& nLatest,
                        const std::function<void(const std::string&)>* pShow) {
  strLatest.clear();
  nLatest = 0;
  auto show = [&](const std::string& s) {
    // Null and an empty function both mean silence; calling an empty std::function would throw.
    if (pShow && *pShow) (*pShow)(s);
  };
  // 1. The connection test.
  if (!ep.strHomePage.empty()) {
    const HttpReply home = Get(ep, ep.strHomePage);
    // Only the success of the request counts here. The HTTP status is not looked at, unlike for
    // the version file, which must come with 200.
    if (!home.Ok()) {
      show(std::string(kConnectError) + "\n\nError message = no internet connection (can't access " +
           HostOf(ep.strHomePage) + ").");
      return false;
    }
  }
  // 2. Only an http or https version file.
  const std::string scheme = CHttpClient::UrlScheme(ep.strVersionFile);
  if (scheme != "http" && scheme != "https") return false;
  // 3. The file.
  const HttpReply file = Get(ep, ep.strVersionFile);
  if (!file.Ok() || file.nStatus != 200) {
    // A reply with another status, such as 404, gives "HTTP status 404"; a request that failed
    // gives the client's own error text.
    std::string why = file.Ok() ? "HTTP status " + std::to_string(file.nStatus) : file.strError;
    show(std::string(kConnectError) + "\n\nError message = unable to open version information file." +
         (why.empty() ? std::string() : "\n" + why));
    return false;
  }
  // 4. The version line.
  const VersionFileLine v = FindVersionLine(file.strBody);
  if (!v.bFound) {
    show(std::string(kReadError) + "\n\nUnable to read the version information file." +
         "\n\nError message = no line holds the product's version.");
    return false;
  }
  // 0 is the value for failure, so a line with the name but no digits ends in the same syntax
  // message as a text that does not parse.
  const uint64_t value = v.strText.empty() ? 0 : ParseVersionString(v.strText.c_str());
  if (value == 0) {
    show(std::string(kReadError) + "Please report this problem to Morvane." + "\n\nSyntax error reading line " +
         std::to_string(v.nLine) + "." + "\n\nUnable to parse the version string.");
    return false;
  }
  strLatest = v.strText;
  nLatest = value;
  return true;
}

CAutoUpdateDlg::CAutoUpdateDlg(const UpdateEndpoints& ep, QWidget* pParent) : CDialog(IDD_QUILLORA_DOWNLOADS, pParent), m_ep(ep) {
  if (auto* status = qobject_cast<QLineEdit*>(GetDlgItem(IDC_QUILLORA_DOWNLOADS_1634_EDIT))) status->setReadOnly(true);
  if (auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(IDC_QUILLORA_DOWNLOADS_1639_PROGRESS))) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }
}

// The closing code of DoModal is not needed: OnCancel reads the check box into m_bAutoCheck before
// it ends the dialog. The flag goes in as 0 or 1 whatever non-zero value the caller holds.
void CAutoUpdateDlg::Run(const UpdateEndpoints& ep, int& bAutoCheck, QWidget* pParent) {
  CAutoUpdateDlg dlg(ep, pParent);
  dlg.m_bAutoCheck = bAutoCheck ? 1 : 0;
  dlg.DoModal();
  bAutoCheck = dlg.m_bAutoCheck;
}

void CAutoUpdateDlg::DoDataExchange(CDataExchange& dx) { DDX_Check(dx, IDC_QUILLORA_DOWNLOADS_AUTOMATICALLY_CHECK_FOR_UPDATES_CHECK, m_bAutoCheck); }

void CAutoUpdateDlg::OnInitDialog() {
  m_bBusy = false;
  SetDlgItemText(IDC_QUILLORA_DOWNLOADS_CURRENT_VERSION_TEXT, kRunningVersionText);
  SetDlgItemText(IDC_QUILLORA_DOWNLOADS_LATEST_VERSION_TEXT, "");
  EnableDlgItem(IDC_QUILLORA_DOWNLOADS_VIEW_THE_LATEST_VERSION_BUTTON, !m_ep.strSupportPage.empty());
  EnableDlgItem(IDC_QUILLORA_DOWNLOADS_DOWNLOAD_THE_LATEST_VERSION_BUTTON, !m_ep.strDownloadPage.empty());
}

void CAutoUpdateDlg::CheckForUpdates() {
  if (m_bBusy) return;
  m_bBusy = true;
  for (int id : {IDC_QUILLORA_DOWNLOADS_CHECK_FOR_UPDATES_BUTTON, IDC_QUILLORA_DOWNLOADS_VIEW_THE_LATEST_VERSION_BUTTON, IDC_QUILLORA_DOWNLOADS_DOWNLOAD_THE_LATEST_VERSION_BUTTON, IDCANCEL}) EnableDlgItem(id, false);
  SetDlgItemText(IDC_QUILLORA_DOWNLOADS_1634_EDIT, "Checking the Morvane web site for the latest version of Quillora");
  ShowDlgItem(IDC_QUILLORA_DOWNLOADS_1634_EDIT, true);
  // Lets the status text appear before the requests are waited for. Commands may arrive during
  // this call, which is why m_bBusy is set before it.
  PumpWaitingMessages();
  std::string text;
  uint64_t value = 0;
  const std::function<void(const std::string&)> show = [this](const std::string& s) {
    ShowMessageBox(this, s, ReportButtons::Ok, ReportIcon::Warning);
  };
  // Without a version file address no request is made, not even the connection test.
  if (m_ep.strVersionFile.empty()) {
    SetDlgItemText(IDC_QUILLORA_DOWNLOADS_1634_EDIT, "The update check is not set up: no version file address is set.");
  } else if (CheckLatestVersion(m_ep, text, value, &show)) {
    SetDlgItemText(IDC_QUILLORA_DOWNLOADS_LATEST_VERSION_TEXT, text);
    SetDlgItemText(IDC_QUILLORA_DOWNLOADS_1634_EDIT, "");
    ShowDlgItem(IDC_QUILLORA_DOWNLOADS_1634_EDIT, false);
  } else {
    SetDlgItemText(IDC_QUILLORA_DOWNLOADS_1634_EDIT, "Error accessing the Morvane web site.");
  }
  EnableDlgItem(IDC_QUILLORA_DOWNLOADS_CHECK_FOR_UPDATES_BUTTON, true);
  EnableDlgItem(IDCANCEL, true);
  EnableDlgItem(IDC_QUILLORA_DOWNLOADS_VIEW_THE_LATEST_VERSION_BUTTON, !m_ep.strSupportPage.empty());
  EnableDlgItem(IDC_QUILLORA_DOWNLOADS_DOWNLOAD_THE_LATEST_VERSION_BUTTON, !m_ep.strDownloadPage.empty());
  // Runs while m_bBusy is still set, so a check or cancel command that waited during the requests
  // is dropped. Clearing the flag first would let it through.
  PumpWaitingMessages();
  m_bBusy = false;
}

void CAutoUpdateDlg::OnCommand(int nID) {
  if (nID == IDC_QUILLORA_DOWNLOADS_CHECK_FOR_UPDATES_BUTTON) CheckForUpdates();
  // The pages open in the browser; nothing is downloaded here.
  if (nID == IDC_QUILLORA_DOWNLOADS_VIEW_THE_LATEST_VERSION_BUTTON && !m_ep.strSupportPage.empty()) OpenWithDesktop(m_ep.strSupportPage);
  if (nID == IDC_QUILLORA_DOWNLOADS_DOWNLOAD_THE_LATEST_VERSION_BUTTON && !m_ep.strDownloadPage.empty()) OpenWithDesktop(m_ep.strDownloadPage);
}

void CAutoUpdateDlg::OnCancel() {
  if (m_bBusy) return;
  // Must come before EndDialog, as Run hands m_bAutoCheck back to its caller.
  UpdateData(true);
  EndDialog(IDCANCEL);
}

bool DailyUpdateCheck(CConfiguration& cfg, int nToday, std::string& strLatest) {
  strLatest.clear();
  if (cfg.m_UpdateVersionFileUrl.empty() || !cfg.m_EnableAutoCheckForUpdates) return false;
  // A stored day equal to today or later stops the check.
  if (nToday <= cfg.m_DateOfLastUpdateCheck) return false;
  uint64_t value = 0;
  std::string text;
  if (!CheckLatestVersion(UpdateEndpoints::FromSettings(cfg), text, value, nullptr)) return false;
  // Stored only after a successful read, so a failed one is tried again at the next call on the
  // same day. It is stored even when the version found is not newer.
  cfg.m_DateOfLastUpdateCheck = nToday;
  if (value <= ParseVersionString(nullptr)) return false;
  strLatest = text;
  return true;
}

std::string UpdateAvailableText(const std::string& strLatest) {
  return std::string("Quillora updates are available.") + "\n\nYou are currently running version " +
         kRunningVersionText + "." + "\n\nVersion " + strLatest +
         " is available for download from the Morvane web site." +
         "\n\nClick OK to update your version of Quillora now" + "\nor click Cancel to update later." +
         "\n\n(You can update at any time by going to the Help" + "\nmenu and selecting Automatic Updates.)";
}
