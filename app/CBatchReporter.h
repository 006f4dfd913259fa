// The reporter of batch mode: nothing is shown and nothing waits. Questions take their default answer, error
// and warning messages go to standard error, and every message and log line goes to the application log.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/Reporter.h"

class CBatchReporter : public IReporter {
public:
  using LogFn = std::function<void(const std::string&)>;

  explicit CBatchReporter(LogFn log = {}, std::FILE* errors = stderr) : m_log(std::move(log)), m_errors(errors) {}

  void Message(const std::string& text, ReportIcon icon) override;
  ReportAnswer Ask(const std::string& text, ReportButtons buttons, ReportAnswer defaultAnswer,
                   ReportIcon icon) override;
  void ProgressStart(const std::string&, int) override {}
  void ProgressStep(int) override {}
  void ProgressEnd() override {}
  bool EscapePressed() override { return false; }
  void Log(const std::string& line) override;
  // A warning of the run: "Warning: " and the text on standard error, and the application log.
  void Warning(const std::string& text);
  bool IsBatchMode() const override { return true; }
  std::string StringText(int id) const override;
  // How many error messages reached standard error so far: a run that fails without one says so itself.
  int ErrorsShown() const { return m_nErrorsShown; }

private:
  LogFn m_log;
  std::FILE* m_errors;
  int m_nErrorsShown = 0;
};
