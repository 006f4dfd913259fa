// The reporter of the interactive face: messages and questions as message boxes over the main window,
// progress in the status bar's first pane, log lines into the application log.
#pragma once

#include <functional>
#include <string>

#include "platform/Reporter.h"

class CMainFrame;

class CShellReporter : public IReporter {
public:
  explicit CShellReporter(std::function<void(const std::string&)> log) : m_log(std::move(log)) {}
  void SetFrame(CMainFrame* p);

  void Message(const std::string& text, ReportIcon icon) override;
  ReportAnswer Ask(const std::string& text, ReportButtons buttons, ReportAnswer defaultAnswer, ReportIcon icon) override;
  ReportAnswer AskTitled(const std::string& title, const std::string& text, ReportButtons buttons,
                         ReportAnswer defaultAnswer, ReportIcon icon) override;
  void ProgressStart(const std::string& text, int range) override;
  void ProgressStep(int position) override;
  void ProgressEnd() override;
  bool EscapePressed() override;
  void Log(const std::string& line) override {
    if (m_log) m_log(line);
  }
  bool IsBatchMode() const override { return false; }
  std::string StringText(int id) const override;

private:
  std::function<void(const std::string&)> m_log;
  CMainFrame* m_pFrame = nullptr;
};
