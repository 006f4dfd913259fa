// The time-code reader: the one object through which the program reads time code (the grid and live
// captioning stamp captions with it, the AutoSync worker plays out against it). It owns the record of the
// configured reader (PC system timer, time-code board, serial reader or deck, or the open video file),
// opens and closes it sharing the serial port with the deck front end and an Ultech caption encoder, polls
// it on window timer 7, keeps the last reading for other threads, paints the reading's text and colours
// for its window (devices/ui), keeps captured line-21 bytes in a ring for the Retrieve Caption dialog,
// turns video positions into time codes and back, follows the caption on air, and stores its settings in
// the "TimecodeReader" section.
//
// Reads never block a second reader: while one thread reads the device, another read returns the time
// code on display at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devices/ISharedReaderPort.h"
#include "devices/tcvtr/TcBoardApi.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"
#include "document/CTimecode.h"
#include "ui/core/CTimerSet.h"

class CCaptionControl;
class IVideoCtrl;
class ITimecodeHost;
class IReporter;
class CSettingsStore;

using COLORREF_T = uint32_t;   // red + green * 256 + blue * 65536

struct TcReaderDisplayOptions {
  int MasterMode = 0;
  int TimerUpdateFrames = 30;
  int ConvertMode = 0;
  int DropDispFlags = 0;     // bit 0 ";" separators, bit 1 drop-frame colour, bit 2 N/D/P/F letter
  int MarkingFlags = 1;
  int AutoTrimMarked = 0;
  int AutoTrimFrames = 0;
  int StartTimeEnabled = 1;
  CTimecode StartTimecode;
  COLORREF_T EnaForeground = 0x00FFFF;
  COLORREF_T EnaBackground = 0x000000;
  COLORREF_T DisForeground = 0x808080;
  COLORREF_T DisBackground = 0xC0C0C0;
  COLORREF_T DropForeground = 0x00FF00;
};

// What the reader's window paints.
struct TcReaderPaint {
  std::string strText;
  COLORREF_T foreground = 0;
  COLORREF_T background = 0;
};

inline constexpr unsigned IDT_TIMECODE_READER = 7;
inline constexpr int IDC_VIEW_TIMECODE_READER = 32771;
inline constexpr unsigned WM_AUTOSYNC_SHOW_ROWS = 0x0400 + 13;

class CTimecodeReader : public ITimerOwner, public ISharedReaderPort {
public:
  static constexpr const char* kSection = "TimecodeReader";
  static constexpr int kCaptureRingSize = 1024;

  CTimecodeReader();
  ~CTimecodeReader() override;
  CTimecodeReader(const CTimecodeReader&) = delete;
  CTimecodeReader& operator=(const CTimecodeReader&) = delete;

  // ---- Links ------------------------------------------------------------------------------------------------
  void SetHost(ITimecodeHost* p) { m_pHost = p; }
  void SetDeckDevice(TcDeviceInfo* p) { m_pDeckDevice = p; }
  void SetCaptionDevice(CCaptionControl* p) { m_pCaptionDevice = p; }
  void SetMirror(CTimecodeReader* p) { m_pMirror = p; }
  void SetVideo(IVideoCtrl* p) { m_pVideo = p; }
  // The clock of the system timer and the waits (null: the monotonic clock).
  void SetClock(const IClock* p) {
    m_pClock = p;
    m_device.pClock = p;
  }
  // The window that shows the reading: asked whether it is visible, told to repaint.
  class IView {
  public:
    virtual ~IView() = default;
    virtual bool IsVisible() const = 0;
    virtual void Repaint() = 0;
  };
  void SetView(IView* p) { m_pView = p; }
  void SetControlId(int nId) { m_nControlId = nId; }
  int GetControlId() const { return m_nControlId; }

  // ---- Window life ------------------------------------------------------------------------------------------
  // The window was created: loads the display options and the current reader's record and stores it back.
  bool Create(int nControlId);
  // The window goes: closes the device and stores the display options.
  void OnDestroy();

  // ---- Record and options -----------------------------------------------------------------------------------
  // The configured record (without the open port, which stays with the reader).
  void GetDeviceInfo(TcDeviceInfo* pOut) const;
  // Takes the record's settings; does not open or close the device (its port and open state stay).
  void SetDeviceInfo(const TcDeviceInfo* pIn);
  // The live record: the deck front end borrows its port through it.
  TcDeviceInfo* GetDeviceRecord() { return &m_device; }
  void GetDisplayOptions(TcReaderDisplayOptions* pOut) const;
  void SetDisplayOptions(const TcReaderDisplayOptions* pIn);
  const char* GetDeviceShortName() const;
  int GetDocTimeCodeMode() const;
  int GetDocVideoFrameRate() const;
  int GetReaderTimeCodeMode() const;
  bool IsOpen() const override { return (m_device.state & kTcStateOpen) != 0; }
  int GetType() const { return m_device.type; }
  bool IsTimerRunning() const { return m_timerRunning != 0; }
  bool IsHeld() const { return m_hold != 0; }
  // The lock a deck command on a shared port takes, so it never interleaves with a read.
  std::recursive_mutex& ReadLock() { return m_readLock; }

  // ---- Open and close ---------------------------------------------------------------------------------------
  bool OpenDevice(bool bStartTimer, bool bShowErrors);
  bool CloseDevice();
  bool Probe();
  bool EnableTimer(bool bOn, bool bOpenIfClosed);
  bool RestartTimer();
  // After message 9001: the driver step of the board type (only the PCI board has one here).
  void InstallDriver();
  // Message 8004 under the caption "AEC PCI-TC": how the PCI board's driver and library are installed.
  void ShowPciDriverHint();

  // ---- Reading ----------------------------------------------------------------------------------------------
  bool ReadDeviceTimecode(CTimecode* pOut);
  bool ReadTimecode(CTimecode* pOut);
  void GetTimecode(CTimecode* pOut);
  void Hold();
  void Release();
  void SetSystemTimerStart(const CTimecode& start, bool bOpenIfClosed);
  void AdjustTimer(int nFrames);
  CTimecode GetDisplayTimecode() const;

  // ---- Display ----------------------------------------------------------------------------------------------
  void OnTimer(unsigned nIDEvent) override;
  void UpdateDisplays();
  TcReaderPaint GetPaint() const;
  void Invalidate();

  // ---- Settings ---------------------------------------------------------------------------------------------
  int LoadCurrentReader() const;
  bool LoadReaderConfig(int nType, TcDeviceInfo* pOut) const;
  bool SaveReaderConfig(const TcDeviceInfo* pIn, bool bMakeCurrent);
  bool LoadDisplaySettings(TcReaderDisplayOptions* pOptions);
  bool SaveDisplaySettings(const TcReaderDisplayOptions* pOptions);
  bool LoadColour(const char* pszName, COLORREF_T& colour) const;
  bool SaveColour(const char* pszName, COLORREF_T colour);
  int m_autoAdvanceIn = 1;

  // ---- Capture ring -----------------------------------------------------------------------------------------
  void SetCaptureEnabled(bool bOn);
  bool PopCaptureByte(uint8_t* pOut);
  void FlushCapture();
  int CaptureCount();

  // ---- Video-file time codes --------------------------------------------------------------------------------
  void SyncToVideoFile();
  bool SetVideoStartTimecode(const std::string& strText);
  bool GetVideoTimecode(CTimecode* pOut);
  void LookupScannedTimecode(int nFrame, bool bHalve, CTimecode* pOut);
  bool TimecodeToVideoFrame(const std::string& strText, int* pFrame);
  bool GetScannedTimecodeText(std::string* pOut, int nIndex) const;
  bool FindScannedIndex(const std::string& strText, int* pIndex) const;
  bool m_useScanned = false;
  std::vector<uint32_t> m_scannedTimecodes;   // byte 0 hours, 1 minutes, 2 seconds, 3 frames
  std::u16string m_scannedFile;
  bool m_scanning = false;
  bool IsVideoSyncActive() const { return m_videoSyncActive; }

  // ---- ISharedReaderPort ------------------------------------------------------------------------------------
  int PortNumber() const override { return static_cast<int>(m_device.port & 0xFFFF); }
  int ReaderType() const override { return m_device.type; }
  std::shared_ptr<CSerialPort> Port() const override { return m_device.commHandle; }
  void SetBellQuery(bool b) override;

private:
  IReporter* Reporter() const;
  CSettingsStore* Profile() const;
  bool IsBatch() const;
  bool IsSharedHandle() const;
  void StartTimer();
  void KillTimer();
  void UpdateMirror();
  void FollowRows();
  void ShowScanError(const char* pszText);

  ITimecodeHost* m_pHost = nullptr;
  IView* m_pView = nullptr;
  int m_nControlId = 0;
  TcDeviceInfo m_device;
  TcReaderDisplayOptions m_displayOptions;
  CTimecode m_reading;
  CTimecode m_timerStart;
  CTimecode m_videoStart;
  int m_timerRunning = 0;
  int m_hold = 0;
  uint32_t m_heldElapsed = 0;
  TcDeviceInfo* m_pDeckDevice = nullptr;
  CCaptionControl* m_pCaptionDevice = nullptr;
  mutable std::recursive_mutex m_readLock;
  CTimecodeReader* m_pMirror = nullptr;
  IVideoCtrl* m_pVideo = nullptr;
  CTcBoardLibrary m_board;
  const IClock* m_pClock = nullptr;

  std::mutex m_captureLock;
  bool m_captureEnabled = false;
  uint8_t m_captureRing[kCaptureRingSize] = {};
  uint16_t m_captureWrite = 0, m_captureRead = 0, m_captureCount = 0, m_captureFree = kCaptureRingSize;

  bool m_videoSyncActive = false;
  int m_savedType = kTcVideoPlayback;

  std::mutex m_busyLock;
  bool m_inRead = false;
  mutable std::mutex m_displayLock;
  CTimecode m_displayTimecode;
  mutable std::mutex m_paintLock;

  CTimecode m_rowSelectPrev, m_rowStart, m_rowStop, m_followPrev;
  int m_rowFirst = -1, m_rowLast = -1;
};
