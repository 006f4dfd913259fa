// Waiting, status and message windows.
#include "ui/qt/WaitingWindows.h"

#include <sys/wait.h>

#include <QApplication>
#include <QTimer>

#include "ui/core/Resources.h"
#include "ui/core/StringTable.h"
#include "ui/qt/CUiLoop.h"

// Runs the small windows shown around long or outside work. The process window polls its child
// from a timer while its modal loop runs, and ends itself. The status window belongs to
// CStatusWin, which creates it in Show and deletes it in Hide; the error window deletes itself on
// closing, after telling its owner.
CWaitProcessDlg::CWaitProcessDlg(QWidget* pParent) : CDialog(306, pParent) {
  setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
}

bool CWaitProcessDlg::WaitForProcess(pid_t* pProcess, const char* pszText, int* pStatus) {
  m_pProcess = pProcess;
  m_pStatus = pStatus;
  m_strText = pszText ? pszText : "";
  // OnInitDialog and the timer read the three fields, so they are set before the modal loop
  // starts.
  DoModal();
  return true;
}

void CWaitProcessDlg::OnInitDialog() {
  if (!m_strText.empty()) SetControlText(2125, m_strText);
  m_pTimer = new QTimer(this);
  QObject::connect(m_pTimer, &QTimer::timeout, this, [this] {
    int status = 0;
    const pid_t pid = m_pProcess ? *m_pProcess : 0;
    // A process still running keeps the window; one that ended (or an invalid id) closes it.
    const pid_t r = pid > 0 ? waitpid(pid, &status, WNOHANG) : -1;
    if (r == 0) return;
    // The status is written only when waitpid has collected the child; for an invalid id
    // *m_pStatus keeps its old value.
    if (r == pid && m_pStatus) *m_pStatus = status;
    m_pTimer->stop();
    EndDialog(IDOK);
  });
  m_pTimer->start(500);
}

bool CStatusWin::Show(int nStringId) {
  if (m_bShown) return false;
  m_strText = LoadUiString(nStringId);
  m_pWnd = new CDialog(208, nullptr);
  m_pWnd->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  m_pWnd->SetControlText(1317, m_strText);
  if (QWidget* owner = QApplication::activeWindow())
    m_pWnd->move(owner->geometry().center() - m_pWnd->rect().center());
  m_pWnd->show();
  m_bShown = true;
  return true;
}

bool CStatusWin::Hide() {
  if (m_bShown) {
    // The flag and the pointer are both reset before the messages are pumped, so code run from
    // there finds the window already gone.
    m_bShown = false;
    m_pWnd->hide();
    delete m_pWnd;
    m_pWnd = nullptr;
    PumpWaitingMessages();
  }
  return true;
}

void CMessageDlg::OnInitDialog() {
  std::string text = LoadUiString(196);
  // Both placeholders take the line.
  for (size_t at; (at = text.find("%d")) != std::string::npos;) text.replace(at, 2, std::to_string(m_nLine));
  SetControlText(1685, text);
}

void CMessageDlg::OnCommand(int nID) {
  if (nID == 1682) EndDialog(IDYES);
  else if (nID == 1684) EndDialog(IDNO);
  else if (nID == 1683) EndDialog(3);
}

CComErrDlg::CComErrDlg(QWidget* pOwner, std::function<void()> onGone)
    : CDialog(293, pOwner), m_onGone(std::move(onGone)) {
  setAttribute(Qt::WA_DeleteOnClose);
}

void CComErrDlg::Create() {
  setModal(false);
  show();
}

void CComErrDlg::Close() {
  if (m_onGone) m_onGone();
  // Cleared so that a second Close cannot tell the owner twice.
  m_onGone = nullptr;
  close();  // deletes the object
}
