// Bridge mode: another captioning system drives the caption device through this program. The bytes that
// arrive on the bridge port are passed unchanged to the caption device's serial port and the device's
// answers back, while the window shows the traffic of both ports (at most five lines of 21 columns each,
// other bytes than 0x20..0x7F as "{%02X}") and an error log of five entries. These are the window's rules;
// the links' reader threads post their messages here and the UI thread dispatches them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "devices/CDataLinkSerial.h"

class CCaptionControl;
class CConfiguration;
class IReporter;

// The device summary both bridge windows show: name, port, baud rate, data bits, stop bits, parity.
std::string BridgeDeviceSummary(CCaptionControl& facade);

class CBridgeDlg : public IDataLinkOwner {
public:
  static constexpr int kTrafficColumns = 20;
  static constexpr int kShownLines = 5;
  static constexpr uint32_t kReadBlock = 1024;

  CBridgeDlg(CCaptionControl& facade, CConfiguration& config, IReporter& reporter);
  ~CBridgeDlg() override;

  // The window's initialisation: both links open. FALSE after the error box (the window ends with Cancel).
  bool Open();
  // Exit: both links closed.
  void Close();

  // Reader threads: queued for the UI thread.
  void PostLinkMessage(uint32_t msg, uintptr_t wParam, CDataLink* pLink) override;
  // UI thread: handles what the links posted; returns how many messages.
  int DispatchPending();
  // One message as the window's message map handles it.
  void OnLinkMessage(uint32_t msg, uintptr_t wParam, CDataLink* pLink);
  // Called from any thread whenever a message is queued, so the window can dispatch.
  void SetWakeUp(std::function<void()> fn) { m_wakeUp = std::move(fn); }

  // What the statics show: 1820 the bridge port, 1818 the device summary, 1816 and 1817 the traffic of
  // the bridge and the device port, 1824 the error log.
  const std::string& BridgePortText() const { return m_strBridgePort; }
  const std::string& DeviceSummary() const { return m_strSummary; }
  const std::string& TrafficA() const { return m_traffic[0].text; }
  const std::string& TrafficB() const { return m_traffic[1].text; }
  const std::string& Log() const { return m_strLog; }
  CDataLinkSerial& LinkA() { return m_linkA; }
  CDataLinkSerial& LinkB() { return m_linkB; }
  std::function<void()> m_changed;   // the statics need refreshing

private:
  struct Traffic {
    std::string text;
    int nColumns = 0;
    int nLines = 0;
  };
  void AddTraffic(Traffic& t, uint8_t b);
  void AddLog(const std::string& entry);

  CCaptionControl& m_facade;
  CConfiguration& m_config;
  IReporter& m_reporter;
  CDataLinkSerial m_linkA, m_linkB;
  int m_nPortA = 1, m_nPortB = 1;
  std::string m_strBridgePort, m_strSummary, m_strLog;
  int m_nLogEntries = 0;
  Traffic m_traffic[2];
  struct Posted {
    uint32_t msg;
    uintptr_t wParam;
    CDataLink* pLink;
  };
  std::mutex m_lock;
  std::deque<Posted> m_queue;
  std::function<void()> m_wakeUp;
};

// "Bridge Mode Options" (308): the bridge port chosen from "COM1" to "COM10".
class CBridgeSettingsDlg {
public:
  explicit CBridgeSettingsDlg(int nPort) : m_nSel(nPort - 1) {}
  static std::vector<std::string> PortNames();
  // The list selection (-1: none for a port outside the list).
  int Selection() const { return m_nSel >= 0 && m_nSel < 10 ? m_nSel : -1; }
  void Select(int nIndex) { m_nSel = nIndex; }
  // OK: the port to store.
  int Port() const { return m_nSel + 1; }

private:
  int m_nSel;
};
