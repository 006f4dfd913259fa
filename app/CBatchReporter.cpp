/*
 * Turns the messages, warnings and questions of an unattended run into text for an error stream
 * and lines for a log callback, either of which may be absent. Questions return at once.
 */
#include "app/CBatchReporter.h"

#include "app/CStringTable.h"

void CBatchReporter::Message(const std::string& text, ReportIcon icon) {
  // Errors and warnings reach standard error; a warning says it is one, since the run goes on.
  if ((icon == ReportIcon::Error || icon == ReportIcon::Warning) && m_errors) {
    std::fprintf(m_errors, icon == ReportIcon::Warning ? "Warning: %s\n" : "%s\n", text.c_str());
    std::fflush(m_errors);
    // Only Message with the error icon counts; Warning and the warning icon leave the number as it
    // was.
    if (icon == ReportIcon::Error) ++m_nErrorsShown;
  }
  Log(text + "\r\n");
}

ReportAnswer CBatchReporter::Ask(const std::string& text, ReportButtons, ReportAnswer defaultAnswer, ReportIcon) {
  Log(text + "\r\n");
  return defaultAnswer;
}

void CBatchReporter::Warning(const std::string& text) {
  if (m_errors) {
    std::fprintf(m_errors, "Warning: %s\n", text.c_str());
    std::fflush(m_errors);
  }
  Log("Warning: " + text + "\r\n");
}

void CBatchReporter::Log(const std::string& line) {
  if (m_log) m_log(line);
}

std::string CBatchReporter::StringText(int id) const {
  const char* s = LoadStringText(id);
  return s ? s : std::string();
}
