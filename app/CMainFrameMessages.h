// What the main frame does with AutoSync and with the private messages that worker threads and device
// layers post to the UI thread: starting and stopping AutoSync (the start-time check, the movie, the
// device preparation, the worker), the worker's pass, row, erase and stop messages, the device
// reconnection, the time-code mode warning, the communication reports (the event list and the byte ring of
// the monitor window) and the start-up steps of QcMode and YouTubeLive. The frame's window is reached
// through a host, so the tests run these rules without one.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "devices/CTapiCtrl.h"   // WM_DEVICE_RECONNECT
#include "document/CTimecode.h"
#include "platform/Reporter.h"
#include "ui/core/CMessageQueue.h"

class CAutoSync;
class CCapTrigger;
class CCaptionControl;
class CConfiguration;
class CQuilloDoc;
class IAutoSyncReader;

inline constexpr unsigned WM_COMM_REPORT = WM_USER + 34;
inline constexpr unsigned WM_STARTUP_QC_IMPORT = WM_USER + 36;
inline constexpr unsigned WM_STARTUP_QC_VIDEO = WM_USER + 37;
inline constexpr unsigned WM_STARTUP_QC_AUTOSYNC = WM_USER + 38;
inline constexpr unsigned WM_STARTUP_YOUTUBE_CONNECT = WM_USER + 40;
inline constexpr unsigned WM_STARTUP_RETRIEVE = WM_USER + 41;
// The live distributor's 500 ms tick, armed while a web target runs.
inline constexpr unsigned IDT_STREAM_TICK = 30;
inline constexpr uint32_t kStreamTickMs = 500;

// Sources of WM_COMM_REPORT.
enum CommReportSource : int {
  kCommComPort = 1,
  kCommComPortWrite = 2,
  kCommLan = 3,
  kCommDeviceLost = 4,
  kCommStreamLan = 5,
  kCommStreamLost = 6,
  kCommUvault = 7,
  kCommMonitorByte = 8,
  kCommOpenMonitor = 9,
  kCommLiveTextStream = 10,
  kCommYouTubeLive = 11,
};

// What the frame's rules need of the program around them.
class IMainFrameHost {
public:
  virtual ~IMainFrameHost() = default;
  virtual CQuilloDoc* Document() = 0;
  virtual bool HasView() const { return true; }
  virtual CCaptionControl* Facade() = 0;
  virtual CCapTrigger* Trigger() = 0;
  virtual CConfiguration& Config() = 0;
  // The view's time-code reader: what the worker reads, a reading now, open and close.
  virtual IAutoSyncReader* AutoSyncReader() = 0;
  virtual bool ReadTimecode(CTimecode& tc) = 0;
  virtual bool IsReaderOpen() const { return true; }
  virtual void StartReader() {}
  virtual void StopReader(bool bClose) {}
  virtual void RestartRepeatTimer(const CTimecode& start) {}
  // AutoRepeat without the movie: the reader's record and display options kept, the reader switched to
  // the system timer; and given back when AutoSync stops.
  virtual void SwitchReaderToRepeatTimer() {}
  virtual void RestoreReaderAfterRepeat() {}
  // Questions (Yes/No, stop icon: TRUE for Yes) and messages.
  virtual bool Ask(const std::string& strText) = 0;
  virtual void Message(const std::string& strText, ReportIcon icon) = 0;
  // The grid's current cell: the row to show a bad start time, and back.
  virtual int CurrentGridRow() const { return 1; }
  virtual void SetGridRow(int nRow) {}
  // The movie of the video control.
  virtual bool HasVideoControl() const { return false; }
  virtual bool IsMovieOpen() const { return false; }
  virtual bool OpenMovie() { return false; }
  virtual bool IsMoviePlaying() const { return false; }
  virtual void PlayMovie(bool bFromStart) {}
  // The view.
  virtual void ShowPlayoutRows(int nFirst, int nLast, int nFlags) = 0;
  virtual void BeginPlayout() {}
  virtual void EndPlayout() {}
  virtual void UpdateAllViews() {}
  // Sends a row to the caption device for playout; TRUE when sent.
  virtual bool SendRowToDevice(int nRow) = 0;
  virtual void PostToFrame(unsigned nMsg, intptr_t wParam, intptr_t lParam) = 0;
  virtual void PostCommand(int nId) = 0;
  // The start-up steps.
  virtual bool ImportFromCommandLine() { return false; }
  virtual void PrepareQcVideo() {}
  virtual void DispatchPending() {}
  // The live distributor: stop a web target, its waiting messages, its link.
  virtual void StopStreamTarget(int nKind) {}
  virtual std::vector<std::string> TakeStreamMessages() { return {}; }
  virtual void CloseStreamLink() {}
  // The monitor window: shown (created when needed) and, when bActivate, brought forward.
  virtual void ShowMonitor(bool bActivate) {}
  virtual bool IsClosing() const { return false; }
};

class CMainFrameMessages {
public:
  static constexpr int kEventListSize = 10;
  static constexpr int kRingRows = 10;
  static constexpr int kRingColumns = 14;

  explicit CMainFrameMessages(IMainFrameHost& host);
  ~CMainFrameMessages();

  // Starts AutoSync when the document does not run it, stops it otherwise.
  void StartStopAutoSync(bool bDisplayOnly = false);
  CAutoSync& AutoSync() { return *m_pAutoSync; }

  // The message handlers.
  void OnPassDone(intptr_t lParam);
  void OnShowRows(intptr_t wParam, intptr_t lParam);
  void OnErase();
  void OnRowRange(intptr_t wParam, intptr_t lParam);
  void OnAutoSyncStop();
  void OnDeviceReconnect();
  void OnModeMismatch(intptr_t wParam, intptr_t lParam);
  void OnCommReport(intptr_t wParam, intptr_t lParam);
  void OnStartupQcImport(bool bQcMode);
  void OnStartupQcVideo();
  void OnStartupQcAutoSync();
  void OnStartupYouTubeConnect();
  void OnStartupRetrieve();
  // Routes one message to its handler; FALSE for another message.
  bool Dispatch(unsigned nMsg, intptr_t wParam, intptr_t lParam);

  // The monitor window's texts.
  std::string EventListText() const;
  std::string HexDumpText() const;
  std::string CharDumpText() const;
  // The monitor log's line for a byte ("%02X %c\n" for 32..125, else "%02X\n").
  static std::string MonitorLogLine(uint8_t b);
  static std::string TimecodeModeName(int nMode);
  static std::string ModeMismatchText(int nReaderMode, int nDocMode);
  bool IsShowingPlayoutRows() const { return m_bShowingPlayoutRows; }
  bool IsQcImportDone() const { return m_bQcImportDone; }
  // The monitor log's lines so far (when the log is on).
  bool m_bMonitorLogOn = false;
  std::vector<std::string> m_monitorLog;

private:
  bool CheckStartTimes();
  void Stop();
  // The first row's start time less "RepeatPreStart", not below zero.
  CTimecode RepeatStartTime() const;

  IMainFrameHost& m_host;
  std::unique_ptr<CAutoSync> m_pAutoSync;
  bool m_bDevicePrepared = false;
  bool m_bReaderWasOpen = false;
  bool m_bMoviePlayback = false;
  bool m_bShowingPlayoutRows = false;
  bool m_bQcImportDone = false;
  std::deque<std::pair<int, int>> m_events;
  std::vector<std::vector<uint8_t>> m_ring;
};
