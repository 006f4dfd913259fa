// The LAN connection window.
#include "devices/ui/CLanConnectDlg.h"

#include <QMetaObject>

#include "devices/CCapDevLinks.h"
#include "platform/Reporter.h"

namespace {

// Keeps what the connection core shows from its worker thread, to be shown on the window's thread.
class CRelayReporter final : public IReporter {
public:
  // Holds references to the dialog's mutex and message list, so it must not outlive the dialog; it
  // is a local of the worker, which is joined before the dialog goes.
  CRelayReporter(std::mutex& m, std::vector<std::pair<std::string, ReportIcon>>& out) : m_mutex(m), m_out(out) {}
  void Message(const std::string& text, ReportIcon icon) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out.emplace_back(text, icon);
  }
  // Hands back the answer the caller supplied, so the worker never waits for a window.
  ReportAnswer Ask(const std::string&, ReportButtons, ReportAnswer a, ReportIcon) override { return a; }
  void ProgressStart(const std::string&, int) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
  void Log(const std::string&) override {}
  bool IsBatchMode() const override { return false; }

private:
  std::mutex& m_mutex;
  std::vector<std::pair<std::string, ReportIcon>>& m_out;
};

}  // namespace

CLanConnectDlg::CLanConnectDlg(CaptionDeviceBlock* pBlock, bool bInitialise, bool bReconnect,
                               const LanConnectContext& ctx, QWidget* pParent)
    : CDialog(IDD_LAN_CONNECT, pParent),
      m_pBlock(pBlock),
      m_bInitialise(bInitialise),
      m_bReconnect(bReconnect),
      m_ctx(ctx) {
  if (pBlock != nullptr) m_strStatus = CLanConnect::StatusText(*pBlock, bReconnect);
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined here
// however the window closes.
CLanConnectDlg::~CLanConnectDlg() { StopWorker(); }

bool CLanConnectDlg::Connect(CaptionDeviceBlock* pBlock, bool bInitialise, bool bReconnect,
                             const LanConnectContext& ctx, int* pError, QWidget* pParent) {
  if (pError != nullptr) *pError = 0;
  // A negative result means that the window is needed; 1 returns TRUE at once and 0 returns FALSE.
  if (const int immediate = CLanConnect::ImmediateResult(pBlock, bReconnect); immediate >= 0) return immediate == 1;
  CLanConnectDlg dlg(pBlock, bInitialise, bReconnect, ctx, pParent);
  const bool ok = dlg.DoModal() == IDOK;
  if (pError != nullptr) *pError = dlg.m_nError;
  return ok;
}

void CLanConnectDlg::OnInitDialog() {
  // The worker changes this copy, and the caller's block stays untouched until StopWorker has
  // joined the thread.
  m_work = *m_pBlock;
  m_bWorkerDone = false;
  m_worker = std::thread([this] {
    CRelayReporter relay(m_mutex, m_messages);
    LanConnectContext ctx;
    ctx.pReporter = &relay;
    ctx.pStream = m_ctx.pStream;
    ctx.pClock = m_ctx.pClock;
    ctx.showError = [this](int id) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_nShowError = id;
    };
    int error = 0;
    const bool ok = CLanConnect::Connect(&m_work, m_bInitialise, m_bReconnect, ctx, &error);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bResult = ok;
      m_nError = error;
    }
    m_bWorkerDone = true;
    // Back on the window's thread; dropped when the window is gone first.
    QMetaObject::invokeMethod(this, [this] { OnConnectDone(); }, Qt::QueuedConnection);
  });
}

// Does nothing once the thread has been joined, so OnConnectDone, OnCancel and the destructor may
// each call it.
void CLanConnectDlg::StopWorker() {
  if (!m_worker.joinable()) return;
  auto* link = m_work.Link != nullptr ? dynamic_cast<CCapDevLinkBase*>(m_work.Link) : nullptr;
  if (!m_bWorkerDone && link != nullptr) link->RequestStop(true);
  // The join comes before the copy back, so the worker can no longer be writing to m_work, and the
  // stop request is withdrawn only once nothing waits on it.
  m_worker.join();
  if (link != nullptr) link->RequestStop(false);
  *m_pBlock = m_work;
}

// Acts on the caller's block, so StopWorker must run first or its copy back would overwrite the
// cleared fields.
void CLanConnectDlg::CloseSocket() {
  if (auto* link = m_pBlock->Link != nullptr ? dynamic_cast<CCapDevTcpLink*>(m_pBlock->Link) : nullptr) link->Close();
  m_pBlock->Profile.Socket = 0;
  m_pBlock->Profile.IsOpen = 0;
}

// The queued call may arrive after a cancel; m_bFinished lets whichever came first decide the
// result.
void CLanConnectDlg::OnConnectDone() {
  if (m_bFinished) return;
  m_bFinished = true;
  StopWorker();
  std::vector<std::pair<std::string, ReportIcon>> messages;
  int shown = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    messages.swap(m_messages);
    shown = m_nShowError;
  }
  // The worker's messages appear now, in their order, on the window's thread and through the
  // caller's own reporter.
  for (const auto& [text, icon] : messages)
    if (m_ctx.pReporter != nullptr) m_ctx.pReporter->Message(text, icon);
  if (shown != 0 && m_ctx.showError) m_ctx.showError(shown);
  EndDialog(m_bResult ? IDOK : IDCANCEL);
}

void CLanConnectDlg::OnCancel() {
  if (!m_bFinished) {
    m_bFinished = true;
    StopWorker();
    // The operator's cancel: whatever the core reached, the connection is closed and nothing is shown.
    CloseSocket();
    m_nError = 0;
  }
  CDialog::OnCancel();
}
