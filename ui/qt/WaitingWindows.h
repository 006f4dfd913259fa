// The small windows through which long or outside work talks to the operator: a modal window that waits for
// a child process, a modeless one-line status window, the three-button reformat question, a read-only help
// text and the modeless communication error window.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "ui/qt/CDialog.h"

class QTimer;

// Waits (template 306) until the child process ends; it cannot be closed by the operator. The process is
// polled every 500 ms, so one that has already ended closes the window after one period.
class CWaitProcessDlg : public CDialog {
public:
  explicit CWaitProcessDlg(QWidget* pParent = nullptr);
  // *pProcess is the child's process id; a null or empty text keeps "Waiting for process completion...".
  // The caller reads the exit status itself (pid_t) afterwards: the status is kept in *pStatus when given.
  bool WaitForProcess(pid_t* pProcess, const char* pszText, int* pStatus = nullptr);

protected:
  void OnInitDialog() override;
  void OnCancel() override {}  // Escape changes nothing

private:
  pid_t* m_pProcess = nullptr;
  int* m_pStatus = nullptr;
  std::string m_strText;
  QTimer* m_pTimer = nullptr;
};

// A modeless status line (template 208) shown for the length of one operation.
class CStatusWin {
public:
  ~CStatusWin() { Hide(); }
  // FALSE when already shown (the first text stays) or when the window could not be created.
  bool Show(int nStringId);
  // Always TRUE; drains the waiting messages afterwards.
  bool Hide();
  bool IsShown() const { return m_bShown; }
  std::string m_strText;

private:
  CDialog* m_pWnd = nullptr;
  bool m_bShown = false;
};

// "The caption record at line %d exceeds 32 characters per line..." (template 281): Yes 6, No 7,
// Yes to all 3, Cancel 2.
class CMessageDlg : public CDialog {
public:
  explicit CMessageDlg(QWidget* pParent = nullptr) : CDialog(281, pParent) {}
  int m_nLine = 0;

protected:
  void OnInitDialog() override;
  void OnCommand(int nID) override;
};

// A read-only help text (template 250).
class CHelpTextDlg : public CDialog {
public:
  explicit CHelpTextDlg(QWidget* pParent = nullptr) : CDialog(250, pParent) {}
  std::string m_strText;

protected:
  void OnInitDialog() override { SetControlText(1486, m_strText); }
};

// The modeless communication error window (template 293) owned by the main frame: OK and Cancel tell the
// owner it is going, then the window deletes itself.
class CComErrDlg : public CDialog {
public:
  explicit CComErrDlg(QWidget* pOwner, std::function<void()> onGone);
  void Create();
  void SetErrorText(const std::string& s) { SetControlText(1721, s); }
  void SetHexText(const std::string& s) { SetControlText(1722, s); }
  void SetCharText(const std::string& s) { SetControlText(1723, s); }

protected:
  void OnOK() override { Close(); }
  void OnCancel() override { Close(); }

private:
  void Close();
  std::function<void()> m_onGone;
};
