// A host and a reporter for the device facade tests: link reports, status texts and error boxes are
// collected instead of shown.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "devices/ICaptionDeviceHost.h"
#include "platform/ComPortOwners.h"
#include "platform/Reporter.h"

namespace devicetest {

class TestHost : public ICaptionDeviceHost {
public:
  bool IsBatchMode() const override { return m_bBatch; }
  int BatchExportType() const override { return m_nExportType; }
  CComPortOwners* ComPortOwners() override { return &m_ports; }
  void PostCommReport(int nKind, uint32_t nValue) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.emplace_back(nKind, nValue);
  }
  void ShowConnectStatus(const std::string& s) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statuses.push_back(s);
  }
  void Beep() override { ++m_nBeeps; }
  std::vector<std::pair<int, uint32_t>> Reports() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
  }
  std::vector<std::string> Statuses() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statuses;
  }

  bool m_bBatch = false;
  int m_nExportType = -1;
  int m_nBeeps = 0;
  CComPortOwners m_ports;

private:
  std::mutex m_mutex;
  std::vector<std::pair<int, uint32_t>> m_reports;
  std::vector<std::string> m_statuses;
};

// An interactive reporter: messages are kept, nothing waits.
class ShowingReporter : public CSilentReporter {
public:
  bool IsBatchMode() const override { return false; }
  void Message(const std::string& text, ReportIcon icon) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(text);
    CSilentReporter::Message(text, icon);
  }
  // A titled box is kept as its title, a line break and its text.
  ReportAnswer AskTitled(const std::string& title, const std::string& text, ReportButtons buttons,
                         ReportAnswer defaultAnswer, ReportIcon icon) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_titled.push_back(title + "\n" + text);
    }
    return CSilentReporter::AskTitled(title, text, buttons, defaultAnswer, icon);
  }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }
  std::vector<std::string> Titled() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_titled;
  }

private:
  std::mutex m_mutex;
  std::vector<std::string> m_messages;
  std::vector<std::string> m_titled;
};

}  // namespace devicetest
