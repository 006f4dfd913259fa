// The wait window of a running child process.
#include "live/ui/CWaitChildDlg.h"

#include "live/ui/LiveControlIds.h"
#include "platform/CChildProcess.h"
#include "ui/core/Resources.h"

#include <QTimer>

CWaitChildDlg::CWaitChildDlg(QWidget* pParent) : CDialog(kTemplate, pParent) {
  setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
}

void CWaitChildDlg::WaitFor(CRunningChild& child, const std::string& strText) {
  // A child that has already ended needs no window.
  if (child.Poll()) return;
  m_pChild = &child;
  m_strText = strText;
  DoModal();
  // The child is only borrowed while DoModal runs, so no pointer to it is kept after the call.
  m_pChild = nullptr;
}

void CWaitChildDlg::OnInitDialog() {
  if (!m_strText.empty()) SetControlText(IDC_WAIT_MESSAGE_TEXT, m_strText);
  m_pTimer = new QTimer(this);
  QObject::connect(m_pTimer, &QTimer::timeout, this, [this] {
    // Without a child the window closes at the first tick instead of staying open for good.
    if (m_pChild != nullptr && !m_pChild->Poll()) return;
    // Stopped before closing, so that no later tick calls EndDialog again.
    m_pTimer->stop();
    EndDialog(IDOK);
  });
  m_pTimer->start(kPollMs);
}
