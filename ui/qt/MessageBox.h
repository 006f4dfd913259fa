// Message boxes of the interactive face, and a hook through which tests (and the offscreen screenshots)
// answer them without a person: with a hook installed no box is shown at all.
#pragma once

#include <functional>
#include <string>

#include "platform/Reporter.h"

class QWidget;

struct MessageBoxRequest {
  std::string strText;
  std::string strCaption;
  ReportButtons buttons = ReportButtons::Ok;
  ReportIcon icon = ReportIcon::None;
};

// The hook answers with a button id (IDOK, IDYES ...); it receives every box while installed.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);
bool HasMessageBoxHook();

// Shows a modal box; returns the button id pressed (IDCANCEL when the box was closed).
int ShowMessageBox(QWidget* pParent, const std::string& strText, ReportButtons buttons = ReportButtons::Ok,
                   ReportIcon icon = ReportIcon::None, const std::string& strCaption = "Quillora");
ReportAnswer ButtonIdToAnswer(int nId);

// A reporter whose messages are message boxes over a window (dialogs that show the errors of their
// operations); it never shows progress.
class CShowingReporter : public IReporter {
public:
  explicit CShowingReporter(QWidget* pParent) : m_pParent(pParent) {}
  void Message(const std::string& text, ReportIcon icon) override { ShowMessageBox(m_pParent, text, ReportButtons::Ok, icon); }
  ReportAnswer Ask(const std::string& text, ReportButtons b, ReportAnswer, ReportIcon icon) override {
    return ButtonIdToAnswer(ShowMessageBox(m_pParent, text, b, icon));
  }
  void ProgressStart(const std::string&, int) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
  void Log(const std::string&) override {}
  bool IsBatchMode() const override { return false; }

private:
  QWidget* m_pParent;
};
