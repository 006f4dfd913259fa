// The caption-sync client's window.
#include "live/ui/CAutoMatchDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QProgressBar>

#include "live/ui/CAutoMatchConfig.h"
#include "live/ui/CNewAutoMatchJobDlg.h"
#include "live/ui/LiveControlIds.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/WaitingWindows.h"

// The window owns the client and hands itself over as the client's view. The client is opened
// later, in OnInitDialog.
CAutoMatchDlg::CAutoMatchDlg(AutoMatchJobList& jobs, AutoMatchKeys& keys, CConfiguration& cfg, QWidget* pParent)
    : CDialog(IDD_AUTOMATCH, pParent), m_cfg(cfg),
      m_pClient(std::make_unique<CAutoMatchClient>(jobs, keys, cfg, *this)) {}

CAutoMatchDlg::~CAutoMatchDlg() = default;

void CAutoMatchDlg::OnInitDialog() {
  if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(IDC_AUTOMATCH_JOBS_LIST)))
    QObject::connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
      // Refresh empties and refills the list, which makes Qt report row changes that the user
      // didn't make. Without this test the clearing would overwrite the client's selection before
      // Refresh reads it back.
      if (!m_bFilling) m_pClient->SetSelection(row);
    });
  m_pClient->Open(CAutoMatchAccount::InstallationNumber());
}

void CAutoMatchDlg::OnCommand(int nID) {
  switch (nID) {
    case IDC_AUTOMATCH_NEW_BUTTON:
      m_pClient->OnNewJob();
      break;
    case IDC_AUTOMATCH_EDIT_BUTTON:
      m_pClient->OnEditJob();
      break;
    case IDC_AUTOMATCH_DELETE_BUTTON:
      m_pClient->OnDeleteJob();
      break;
    case IDC_AUTOMATCH_UPLOAD_BUTTON:
      m_pClient->OnUpload();
      break;
    case IDC_AUTOMATCH_DOWNLOAD_BUTTON:
      m_pClient->OnDownload();
      break;
    case IDC_AUTOMATCH_REFRESH_BUTTON:
      m_pClient->OnRefresh();
      break;
    case IDC_AUTOMATCH_CONFIGURE_BUTTON:
      // The result is not needed, because OnConfigure has already written the settings when it
      // returns true.
      CAutoMatchConfig::OnConfigure(m_cfg, this);
      break;
    case IDC_AUTOMATCH_PUBLIC_KEY_BUTTON:
      m_pClient->OnPublicKey();
      break;
    case IDC_AUTOMATCH_HELP_BUTTON: {
      CHelpTextDlg help(this);
      help.m_strText = CAutoMatchAccount::HelpText();
      help.DoModal();
      break;
    }
    default: break;
  }
}

// While the client does not allow closing, the request is ignored and the window stays open. When
// it does close, the result is IDOK even though it came through the cancel path.
void CAutoMatchDlg::OnCancel() {
  if (m_pClient->CloseAllowed()) EndDialog(IDOK);
}

void CAutoMatchDlg::SetStatus(const std::string& strText) {
  SetControlText(IDC_AUTOMATCH_STATUS_TEXT, strText);
  // Lets the new text be painted while the caller still holds the UI thread. User input is held
  // back until a later ordinary event loop, so a click can't start another command in the middle
  // of the current one.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CAutoMatchDlg::ShowMessage(const std::string& strText, ReportIcon icon) {
  ShowMessageBox(this, strText, ReportButtons::Ok, icon);
}

bool CAutoMatchDlg::AskYesNo(const std::string& strText) {
  return ShowMessageBox(this, strText, ReportButtons::YesNo, ReportIcon::Warning) == IDYES;
}

bool CAutoMatchDlg::AcceptHostKey(const std::string& strHost, const std::string& strFingerprint) {
  const std::string text = "The caption synchronisation server " + strHost + " is not known yet.\r\n"
                           "Its host key fingerprint is\r\n" + strFingerprint +
                           "\r\n\r\nAccept this key and connect? A different key will be refused from now on.";
  // Only an explicit Yes accepts the key. The window just returns the answer and stores nothing
  // itself.
  return ShowMessageBox(this, text, ReportButtons::YesNo, ReportIcon::Question) == IDYES;
}

bool CAutoMatchDlg::ChooseSavePath(const std::string& strProposed, std::string& strChosen) {
  const QString path = QFileDialog::getSaveFileName(this, "Save Auto Match Result", QString::fromStdString(strProposed));
  // Qt returns an empty path when the user cancels; `strChosen` then keeps its former value.
  if (path.isEmpty()) return false;
  strChosen = path.toStdString();
  return true;
}

// Works on a copy of the fields inside the job window and writes them back only after OK, so
// Cancel leaves `job` unchanged. The job ID is passed in but not copied back: an edit can't change
// it here.
bool CAutoMatchDlg::EditJob(const std::string& strTitle, AutoMatchJob& job) {
  CNewAutoMatchJobDlg dlg(this);
  dlg.m_strTitle = strTitle;
  dlg.m_strJobId = job.strJobId;
  dlg.m_strTextFile = job.strTextFile;
  dlg.m_strAudioFile = job.strAudioFile;
  dlg.m_nDisplayMode = job.nDisplayMode;
  dlg.m_nPosition = job.nCaptionPosition;
  if (dlg.DoModal() != IDOK) return false;
  job.strTextFile = dlg.m_strTextFile;
  job.strAudioFile = dlg.m_strAudioFile;
  job.nDisplayMode = dlg.m_nDisplayMode;
  job.nCaptionPosition = dlg.m_nPosition;
  return true;
}

void CAutoMatchDlg::SetProgress(uint64_t nDone, uint64_t nTotal) {
  auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(IDC_AUTOMATCH_STATUS_PROGRESS));
  if (!bar) return;
  // The bar counts in thousandths so that files beyond the range of int show too.
  bar->setRange(0, 1000);
  // The multiplication comes before the division, or the integer result would be 0 until the end:
  // 1500 of 6000 gives 250. `nDone` is capped at the total to keep the bar within its range, and a
  // total of 0 shows an empty bar instead of dividing by zero.
  bar->setValue(nTotal == 0 ? 0 : static_cast<int>(std::min<uint64_t>(nDone, nTotal) * 1000 / nTotal));
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CAutoMatchDlg::Refresh() {
  if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(IDC_AUTOMATCH_JOBS_LIST))) {
    // Set for the whole refill, including the selection below, so that the row-change handler does
    // not send the client its own selection back.
    m_bFilling = true;
    list->clear();
    for (const std::string& line : m_pClient->JobLines()) list->addItem(QString::fromStdString(line));
    // The client's selection is the one that counts; the list only mirrors it. It can be set only
    // after the lines are in, since clearing the list has dropped the current row.
    list->setCurrentRow(m_pClient->GetSelection());
    m_bFilling = false;
  }
  // The client alone decides which commands are possible, and this window keeps no enabling rules
  // of its own. A change in the client's state shows on the buttons only after the next Refresh.
  const AutoMatchButtons& b = m_pClient->Buttons();
  EnableDlgItem(IDC_AUTOMATCH_EDIT_BUTTON, b.bEdit);
  EnableDlgItem(IDC_AUTOMATCH_DELETE_BUTTON, b.bDelete);
  EnableDlgItem(IDC_AUTOMATCH_UPLOAD_BUTTON, b.bUpload);
  EnableDlgItem(IDC_AUTOMATCH_DOWNLOAD_BUTTON, b.bDownload);
  EnableDlgItem(IDC_AUTOMATCH_REFRESH_BUTTON, b.bRefresh);
  EnableDlgItem(IDC_AUTOMATCH_NEW_BUTTON, b.bNew);
  EnableDlgItem(IDC_AUTOMATCH_PUBLIC_KEY_BUTTON, b.bPublicKey);
  EnableDlgItem(IDOK, b.bClose);
}
