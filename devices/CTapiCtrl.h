// The dial-up line: a caption encoder reached through a telephone modem. The modems are AT-command modems
// on serial ports ("ModemPorts" of the section "Tapi"); the lines are those that answer "AT" with "OK".
// A dial resets the modem ("ATZ"), sends the init command when one is set, then "ATD" and the dialable
// string, in parts at each "?" with a prompt between them. A monitor thread reads the modem from the dial
// on: its result codes drive the call states, posted as WM_TAPI_CALL_STATE to the registered Dial-Up dialog;
// once connected the port is lent to the caption transport (Link()), the bytes the device sends are kept
// for the transport's reads, and a lost carrier posts WM_DEVICE_RECONNECT to the main window.
//
// The location (country, area code, outside-line prefix) stands for the dialing location: countries and
// their dialing codes come from the phone-number metadata, their names from the ISO country list.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/CModemResults.h"
#include "devices/capdev/ICapDevLink.h"
#include "platform/CSerialPort.h"
#include "ui/core/CMessageQueue.h"

class CSettingsStore;
class IReporter;

inline constexpr unsigned WM_TAPI_CALL_STATE = WM_USER + 26;   // 1050
inline constexpr unsigned WM_DEVICE_RECONNECT = WM_USER + 27;  // 1051

enum TapiCallStatus : int {
  kTapiStatusNone = 0,
  kTapiStatusDialtone = 1,
  kTapiStatusDialing = 2,
  kTapiStatusProceeding = 3,
  kTapiStatusRingback = 4,
  kTapiStatusBusy = 5,
  kTapiStatusIdle = 6,
  kTapiStatusSpecialInfo = 7,
  kTapiStatusDisconnected = 8,
  kTapiStatusRinging = 9,
  kTapiStatusReinit = 10,
  kTapiStatusOutOfService = 11,
  kTapiStatusMaintenance = 12,
  kTapiStatusConnected = 13,
  kTapiStatusInUse = 14,
};

// Disconnect reasons (the bits of the disconnect mode).
inline constexpr uint32_t kTapiDisconnectNormal = 0x1;
inline constexpr uint32_t kTapiDisconnectBusy = 0x20;
inline constexpr uint32_t kTapiDisconnectNoAnswer = 0x40;
inline constexpr uint32_t kTapiDisconnectNoDialtone = 0x1000;

struct TapiCountry {
  std::string strName;
  uint32_t nId = 0;        // ISO 3166 numeric code
  uint32_t nDialCode = 0;  // the country calling code
  std::string strRegion;   // ISO 3166 alpha-2
};

class CTapiCtrl;

// The caption transport over a connected call: writes go to the modem port, reads take the bytes the
// monitor kept. Closing it leaves the call up (the facade hangs up through Shutdown).
class CTapiModemLink final : public ICapDevLink {
public:
  explicit CTapiModemLink(CTapiCtrl& tapi) : m_tapi(tapi) {}
  bool Write(const uint8_t* bytes, size_t count) override;
  bool ReadByte(uint8_t& byte, int timeoutMs) override;
  void Drain() override;
  int Open(const CaptionDeviceBlock& block, bool xonXoff) override;
  void Close() override {}
  uint32_t FailureCode() const override { return m_nFailure; }
  void LockSend() override { m_mutex.lock(); }
  void UnlockSend() override { m_mutex.unlock(); }

private:
  CTapiCtrl& m_tapi;
  std::recursive_mutex m_mutex;
  uint32_t m_nFailure = 0;
};

class CTapiCtrl {
public:
  static constexpr const char* kSection = "Tapi";
  static constexpr int kWaitMs = 6000;          // a command's reply; silence while dialing
  static constexpr int kProbeMs = 1000;         // "AT" of a port while the lines are listed
  static constexpr size_t kMaxReceived = 16384; // bytes kept for the transport's reads

  CTapiCtrl();
  ~CTapiCtrl();
  CTapiCtrl(const CTapiCtrl&) = delete;
  CTapiCtrl& operator=(const CTapiCtrl&) = delete;

  // ---- Services ----------------------------------------------------------------------------------------
  void SetReporter(IReporter* p) { m_pReporter = p; }
  void SetComPortMap(const CComPortMap* p) { m_pPorts = p; }
  // The serial settings of the modem ports (the facade gives the device profile's).
  void SetPortSettings(const SerialPortSettings& s) { m_portSettings = s; }
  // Where status messages and the reconnection request go.
  void SetMessageQueue(CMessageQueue* p) { m_pQueue = p; }
  CMessageQueue* GetMessageQueue() const { return m_pQueue; }
  void SetMainWindow(CMessageQueue::HWND h) { m_hMainWnd = h; }
  CMessageQueue::HWND GetMainWindow() const { return m_hMainWnd; }
  void RegisterStatusWindow(CMessageQueue::HWND h) { m_hStatusWnd = h; }
  void UnregisterStatusWindow() { m_hStatusWnd = 0; }
  void SetNotifyMainWindow(bool b) { m_bNotifyMainWindow = b; }
  bool GetNotifyMainWindow() const { return m_bNotifyMainWindow; }
  // The "Dialing Paused" prompt between the parts of a dial (null: the reporter's message box).
  void SetPrompt(std::function<void(const std::string& title, const std::string& text)> fn) {
    m_prompt = std::move(fn);
  }
  // The pause before and after "+++" when a connected call is hung up.
  void SetEscapeGuardMs(int n) { m_nGuardMs = n; }
  // The waits (tests shorten them).
  void SetWaitMs(int nReply, int nProbe) {
    m_nWaitMs = nReply;
    m_nProbeMs = nProbe;
  }

  // ---- Set-up and lists --------------------------------------------------------------------------------
  bool Init();
  bool Shutdown();
  bool ListLines(std::vector<std::string>& names, std::vector<int>& numbers);
  bool FindUsableLine(int* pDevice);
  bool SetCurrentDevice(int nDevice);
  int GetCurrentDevice() const { return m_nCurrentDevice; }
  int GetNumDevices() const { return static_cast<int>(m_lines.size()); }
  bool ListLocations(std::vector<std::string>& names, std::vector<int>& ids);
  bool ListCountries(std::vector<std::string>& names, std::vector<int>& codes, int* pCurrent);
  int RefreshCurrentLocation();
  bool SetCurrentLocation(int nId);
  bool SetCurrentLocationByName(const std::string& name);
  const std::string& GetDialableString(const std::string& canonical);
  const std::string& GetDisplayableString(const std::string& canonical);
  // The dialing location's and the device's settings, through the two small dialogs the window layer
  // gives (null: nothing to show, FALSE).
  using LocationEditor = std::function<bool(uint32_t& nCountryId, std::string& strAreaCode,
                                            std::string& strOutsidePrefix)>;
  using InitEditor = std::function<bool(std::string& strInitString)>;
  bool DialingPropertiesDialog(const std::string& canonical, const LocationEditor& edit);
  bool DevicePropertiesDialog(const InitEditor& edit);

  // ---- Calls -------------------------------------------------------------------------------------------
  bool Dial(const std::string& dialable, const std::string& displayable);
  void HangUp();
  bool IsLineInUse();
  bool IsInUse() const { return m_bInUse.load(); }
  bool IsConnected() const { return m_bInUse.load() && m_bConnected.load(); }
  CTapiModemLink& Link() { return m_link; }

  // ---- Errors, texts, settings -------------------------------------------------------------------------
  int GetError() const { return m_nError.load(); }
  int GetLastStatus() const { return m_nLastStatus.load(); }
  uint32_t GetLastReason() const { return m_nLastReason.load(); }
  bool ShowError();
  static const char* ErrorText(int nId);
  static const std::string& GetCallStatusText(int nCode);
  static const std::string& GetDisconnectText(uint32_t nMode);
  void LoadSettings(const CSettingsStore& store);
  void SaveSettings(CSettingsStore& store) const;

  // Saved dialing choices and the location.
  std::string m_strAreaCode, m_strPhoneNumber;
  std::string m_strModemPorts, m_strOutsideLinePrefix, m_strModemInitString;
  std::string m_strCityCode;
  uint32_t m_nCurCountry = 840;
  int m_nCurLocation = 0;

  // The countries known (name order), shared by all instances.
  static const std::vector<TapiCountry>& Countries();
  static const TapiCountry* FindCountry(uint32_t nId);
  // A small scanner of the ISO country list's JSON (objects of string members, nothing else is needed): name
  // and numeric code by alpha-2 code.
  static std::map<std::string, std::pair<std::string, uint32_t>> ParseIsoCountries(std::string_view json);
  std::string CurrentLocationName() const { return kLocationName; }
  static constexpr const char* kLocationName = "My Location";

private:
  friend class CTapiModemLink;
  struct Line {
    int nComPort = 0;
    std::string strName;
  };
  std::vector<int> ConfiguredPorts() const;
  std::shared_ptr<CSerialPort> OpenPort(int nComPort);
  bool Probe(CSerialPort& port);
  bool Command(const std::string& text, ModemResult* pResult);
  void PostStatus(int nCode, uint32_t nReason = 0);
  void Monitor();
  void OnResult(ModemResult r);
  void EndCall(int nError);   // the monitor's hang-up
  void StopMonitor();
  bool WriteText(const std::string& s);
  bool ReadData(uint8_t& b, int nTimeoutMs);
  void DrainData();
  std::string Translate(const std::string& canonical) const;

  IReporter* m_pReporter = nullptr;
  const CComPortMap* m_pPorts = nullptr;
  SerialPortSettings m_portSettings;
  CMessageQueue* m_pQueue = nullptr;
  CMessageQueue::HWND m_hMainWnd = 0;
  std::atomic<CMessageQueue::HWND> m_hStatusWnd{0};
  std::atomic<bool> m_bNotifyMainWindow{true};
  std::function<void(const std::string&, const std::string&)> m_prompt;
  int m_nGuardMs = 1000;
  int m_nWaitMs = kWaitMs, m_nProbeMs = kProbeMs;

  bool m_bInitialised = false;
  std::vector<Line> m_lines;
  int m_nCurrentDevice = 0;
  std::atomic<int> m_nError{0};
  std::atomic<int> m_nLastStatus{0};
  std::atomic<uint32_t> m_nLastReason{0};
  int m_nHangupStatus = 0;
  std::atomic<bool> m_bInUse{false}, m_bConnected{false}, m_bDialing{false};
  bool m_bHangingUp = false, m_bShuttingDown = false;
  std::string m_strDialable, m_strDisplayable;

  // The open modem port and what the monitor reads from it.
  std::shared_ptr<CSerialPort> m_pPort;
  std::mutex m_portMutex;   // writes
  std::thread m_monitor;
  std::atomic<bool> m_bStopMonitor{false};
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<ModemResult> m_results;   // command phase: the replies a command waits for
  std::deque<uint8_t> m_received;      // connected: the device's bytes
  bool m_bCommandPhase = true;
  uint64_t m_nLastHeard = 0;
  CTapiModemLink m_link{*this};
};

// Where the device facade runs the Dial-Up dialog when a modem device opens: TRUE when the call connected.
class ITapiDialUi {
public:
  virtual ~ITapiDialUi() = default;
  virtual bool RunDial(CTapiCtrl& tapi) = 0;
};
