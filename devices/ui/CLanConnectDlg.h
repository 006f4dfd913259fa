// The "LAN Connect" window: the progress of a caption device's TCP connection (its status text and a
// Cancel button) while the connection core connects, logs in, waits for the encoder's prompt and sends the
// initialisation. The core runs on a worker thread so that the window stays live; Cancel ends the core's
// waits through the device's link and closes the connection.
#pragma once

#include <QWidget>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/CLanConnect.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "devices/ui/LanConnectIds.h"
#include "platform/Reporter.h"
#include "ui/core/Resources.h"
#include "ui/qt/CDialog.h"

class CLanConnectDlg : public CDialog {
public:
  CLanConnectDlg(CaptionDeviceBlock* pBlock, bool bInitialise, bool bReconnect, const LanConnectContext& ctx,
                 QWidget* pParent = nullptr);
  ~CLanConnectDlg() override;

  // The contract of CLanConnect::Connect, with this window shown while the connection is made. TRUE when it
  // ends with OK; FALSE on a failure (shown through the context) or when the operator cancelled.
  static bool Connect(CaptionDeviceBlock* pBlock, bool bInitialise, bool bReconnect, const LanConnectContext& ctx,
                      int* pError = nullptr, QWidget* pParent = nullptr);

  std::string m_strStatus;
  CaptionDeviceBlock* m_pBlock;
  bool m_bInitialise;
  bool m_bReconnect;
  int m_nError = 0;

protected:
  void DoDataExchange(CDataExchange& dx) override { DDX_Text(dx, IDC_LAN_STATUS, m_strStatus); }
  void OnInitDialog() override;
  void OnCancel() override;

private:
  void OnConnectDone();
  void StopWorker();
  void CloseSocket();

  LanConnectContext m_ctx;
  // The worker connects a copy of the block, so the window's thread never races it; the copy goes back
  // into the block once the worker has ended.
  CaptionDeviceBlock m_work{};
  std::thread m_worker;
  std::atomic<bool> m_bWorkerDone{false};
  bool m_bResult = false;
  bool m_bFinished = false;
  // What the worker would have shown: the resolver's message and the error id, shown on this thread.
  std::mutex m_mutex;
  std::vector<std::pair<std::string, ReportIcon>> m_messages;
  int m_nShowError = 0;
};

// What the program gives the device facade: each open of a TCP device runs the window above.
class CLanConnectUi : public ILanConnectUi {
public:
  explicit CLanConnectUi(QWidget* pParent = nullptr) : m_pParent(pParent) {}
  void SetParent(QWidget* p) { m_pParent = p; }
  bool RunConnect(CaptionDeviceBlock* pBlock, bool bInitialise, bool bReconnect, const LanConnectContext& ctx,
                  int* pError) override {
    return CLanConnectDlg::Connect(pBlock, bInitialise, bReconnect, ctx, pError, m_pParent);
  }

private:
  QWidget* m_pParent;
};
