// The wait window of a running child process (template 306, "Waiting for process completion..."): modal,
// it keeps the interface painted while the child runs and closes itself once the child has ended; the
// operator cannot close it. The child is polled every 500 ms.
#pragma once

#include "ui/qt/CDialog.h"

#include <string>

class CRunningChild;
class QTimer;

class CWaitChildDlg : public CDialog {
public:
  static constexpr int kTemplate = 306;
  static constexpr int kPollMs = 500;
  explicit CWaitChildDlg(QWidget* pParent = nullptr);
  // Runs until the child has ended; an empty text keeps the template's.
  void WaitFor(CRunningChild& child, const std::string& strText = {});

protected:
  void OnInitDialog() override;
  void OnCancel() override {}  // Escape and the close box change nothing

private:
  CRunningChild* m_pChild = nullptr;
  std::string m_strText;
  QTimer* m_pTimer = nullptr;
};
