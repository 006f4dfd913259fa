// The video control: the application's one movie window. It opens a movie with the engine the document
// chose (every engine plays through CFfPlayer), converts positions between frames, milliseconds and 100-ns
// units at the document's frame rate, seeks and steps by frames, plays and shuttles at eleven rates (the
// rates the player does not play itself are emulated by seeking on a 25 ms timer), forwards the caption
// overlay, and previews a capture device. No widgets: the window that shows it is its host, which runs
// its timers and shows the surface; errors go to the reporter.
#pragma once

#include "devices/IVideoCtrl.h"
#include "video/CFfPlayer.h"
#include "video/CMovieTrackList.h"
#include "video/IVideoCaptureDevices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IReporter;

// What the control needs of the window that shows it.
class IVideoCtrlHost {
public:
  virtual ~IVideoCtrlHost() = default;
  virtual void SetTimer(int nId, int nMs) = 0;
  virtual void KillTimer(int nId) = 0;
  virtual void ShowSurface(bool bShow) = 0;
  virtual void RepaintSurface() = 0;
};

// The error ids the control shows.
enum VideoErrorId : int32_t {
  kVideoErrGraphBuilder = 9802, kVideoErrCaptureFilter = 9803, kVideoErrFilterGraph = 9804,
  kVideoErrGiveGraph = 9805, kVideoErrAddVidcap = 9806, kVideoErrCannotPreview = 9808,
  kVideoErrStartPreview = 9809, kVideoErrNoDevices = 9810, kVideoErrInvalidDevice = 9811,
  kVideoErrNoWindow = 9812, kVideoErrBuildPreview = 9813, kVideoErrRender = 9814, kVideoErrMediaIf = 9815,
  kVideoErrVideoIf = 9816, kVideoErrAudioIf = 9817, kVideoErrNoVideo = 9818, kVideoErrEventWindow = 9819,
  kVideoErrOwner = 9820, kVideoErrStyle = 9821, kVideoErrNotLoaded = 9822, kVideoErrStart = 9823,
  kVideoErrStop = 9824, kVideoErrNotFound = 9825, kVideoErrDuration = 9826, kVideoErrPosition = 9827,
  kVideoErrSetPosition = 9828, kVideoErrRate = 9829
};
// The text of an error id ("" for an unknown one).
const char* VideoErrorText(int32_t nId);

struct ShuttleRateRow {
  double dRate;
  const char* pLabel;
  int32_t nEmulatedStepMs;
};
extern const ShuttleRateRow kShuttleRateTable[11];

class CVideoCtrl : public IVideoCtrl {
public:
  static constexpr int kTimerShuttleEmulation = 341;
  static constexpr int kShuttleTickMs = 25;
  static constexpr int kCaptureMenuFirst = 33050;
  static constexpr int kCaptureMenuLast = 33070;

  // Clock and sink reach the player (null: the monotonic clock, the null sink); the capture devices may be
  // null (no capture).
  CVideoCtrl(IReporter* pReporter, IClock* pClock = nullptr, IAudioSink* pSink = nullptr,
             IVideoCaptureDevices* pCapture = nullptr);
  ~CVideoCtrl() override;

  void SetHost(IVideoCtrlHost* pHost) { m_pHost = pHost; }
  // Where the sound of the next movie opened goes (null: nowhere).
  void SetAudioSink(IAudioSink* pSink) { m_pSink = pSink; }
  int32_t GetTag() const { return m_nTag; }
  void SetTag(int32_t n) { m_nTag = n; }

  // Capture.
  bool SelectCaptureDevice(int32_t nDevice, int32_t nInput, bool bOpenNow);
  int32_t GetCaptureDevice() const { return m_nCaptureDevice; }
  int32_t GetCaptureInput() const { return m_nCaptureInput; }
  int32_t GetCaptureDeviceCount() const { return static_cast<int32_t>(m_captureNames.size()); }
  std::string GetCaptureDeviceName(int32_t nIndex) const;
  bool HasCaptureDevices() const { return !m_captureNames.empty(); }
  bool IsPreviewing() const { return m_bPreviewing; }
  bool IsPreviewPaused() const { return m_bPreviewing && m_bPreviewPaused; }
  bool HasCaptureMenu() const { return m_nCaptureMenuEntries > 0; }
  void SetCaptureEnabled(bool b) { m_bCaptureEnabled = b; }
  bool GetCaptureEnabled() const { return m_bCaptureEnabled; }
  void EnumerateCaptureDevices();
  bool ReleaseCapture();
  void CloseAll();
  bool StartPreview();
  bool StopPreview();
  bool PausePreview(bool bPause);
  // The routes of the open device: their count and names ("Video Composite", ...).
  int32_t GetCaptureInputCount() const { return static_cast<int32_t>(m_routes.size()); }
  std::string GetCaptureInputName(int32_t nIndex) const;
  // The capture pop-up menu: its entries (command id, text, checked) and one of its commands.
  struct MenuEntry {
    int nCommand;
    std::string strText;
    bool bChecked;
  };
  std::vector<MenuEntry> GetCaptureMenu() const;
  // Routes an input entry of the menu; the format (33050) and settings (33051) entries are the dialogs of
  // the window that shows the menu, which then calls the operations below.
  bool OnCaptureMenuCommand(int nCommand);
  static constexpr int kCaptureMenuFormat = kCaptureMenuFirst, kCaptureMenuSettings = kCaptureMenuFirst + 1;
  // The open capture device's picture formats and the current one (FALSE: no device open).
  std::vector<CaptureFormat> GetCaptureFormats() const;
  bool GetCaptureFormat(CaptureFormat* pFormat) const;
  // A new picture format: a running preview stops, the device takes the format and the preview runs again.
  // A format the device refuses closes the device, so that the preview opens it afresh; FALSE then.
  bool SetCaptureFormat(const CaptureFormat& format);
  // The open capture device's settings; a change applies at once, the preview left running.
  std::vector<CaptureControl> GetCaptureControls() const;
  bool SetCaptureControl(uint32_t nId, int32_t nValue);

  bool IsActive() const { return m_bPreviewing || m_bTransportActive || m_bFileOpen; }
  bool IsFileOpen() const override { return m_bFileOpen; }
  bool IsPlaying() const override { return m_bTransportActive; }
  bool IsEjected() const { return m_bEjected; }
  bool IsQuickTimeEngine() const override { return m_bQuickTime; }
  bool IsPaused() const override { return m_bPaused; }
  bool IsAudioOnly() const { return m_bAudioOnly; }
  bool IsSeekingOrFastShuttle() const override { return m_bSeeking || (m_bShuttling && m_nCurrentRateIndex > 7); }
  bool IsMmfEngine() const override { return m_bMmf; }

  void SetMmfTrace(bool bEnable, const std::string& strPath);
  bool GetSoundTracks(CMovieTrackList* pList) const;
  bool SetSoundTracks(const CMovieTrackList* pList);

  bool OpenVideoFile(const std::u16string& strPath, bool bQuickTime, bool bMediaFoundation) override;
  bool OpenVideoFile(const std::string& strPath, bool bQuickTime, bool bMediaFoundation);
  bool CloseVideoFile() override;
  void SetFrameRate(double d) override { m_dFramesPerMs = d; }
  double GetFrameRate() const override { return m_dFramesPerMs; }
  // The frames-per-millisecond of a video frame-rate index 0..7 (outside: index 1).
  static double FrameRateOfIndex(int nIndex);

  bool GetDuration(int32_t* pMs, bool bReport) override;
  bool GetPosition(int32_t* pFrame) const override;
  bool GetPositionChecked(int32_t* pMs, bool bReport) override;
  bool SetPosition(uint32_t nMs, bool bReport, bool bRestoreState);
  bool GetDurationHns(int64_t* p, bool bReport);
  bool GetPositionHns(int64_t* p, bool bReport) const;
  bool SetPositionHns(int64_t n, bool bReport, bool bRestoreState);
  bool GetCachedDuration(int32_t* pFrames) const;
  // The player's own count: its frames one by one in a movie of varying rate, else the duration (100 ns)
  // times the frame rate, rounded.
  bool GetFrameCount(int32_t* pFrames) override;

  bool Play() override;
  bool Stop() override;
  bool TogglePause(int nUnused = 0) override;
  bool ShowVideo(bool bShow) override;
  bool Rewind() override;
  bool FastForward() override;
  bool Shuttle(bool bForward) override;
  bool SetShuttleIndex(uint32_t nIndex, bool bApply) override;
  int32_t GetShuttleIndex() const override { return m_nShuttleIndex; }
  std::string GetShuttleRateLabel(int nIndex = -1) const override;
  double GetShuttleRate() const override;
  bool GetShuttleDirection() const override { return m_bShuttleForward; }
  bool StepFrames(bool bForward, int32_t nFrames) override;
  bool SeekToFrame(uint32_t nFrame) override;
  bool Eject() override;
  bool Repaint(int nUnused = 0);
  void RepaintMmf() { Repaint(); }

  int32_t SetOverlayBitmap(bool bShow, const uint32_t* pArgb, size_t nPixels, const PixelRect& src,
                           const NormalizedRect& dest);
  int32_t ClearOverlayBitmap();

  // The host's timer fired; the player catches up with its clock on every tick of the host.
  void OnTimer(int nId);
  void OnIdle();
  bool IsVideoShown() const { return m_bVideoShown; }
  bool IsShuttleTimerRunning() const { return m_bShuttleTimer; }
  int32_t GetEmulatedStep() const { return m_nEmulatedStep; }

  // The player of the open movie (null when none).
  CFfPlayer* GetPlayer() const { return m_pPlayer.get(); }
  IVideoCaptureDevices* GetCaptureDevices() const { return m_pCapture; }
  const std::string& GetMoviePath() const { return m_strMoviePath; }

  void ShowVideoError(int32_t nId, int32_t nResult = 0, const std::string& strExtra = {}) const;

private:
  bool ApplyShuttleRate(int32_t nRow, bool bForward, bool bReport, bool* pEmulated);
  bool ShuttleFast(bool bForward);
  bool StartShuttleTimer(int32_t nStep);
  void StopShuttleTimer();
  bool OpenCaptureDevice(int32_t nIndex);

  IReporter* m_pReporter;
  IClock* m_pClock;
  IAudioSink* m_pSink;
  IVideoCaptureDevices* m_pCapture;
  IVideoCtrlHost* m_pHost = nullptr;
  std::unique_ptr<CFfPlayer> m_pPlayer;

  int32_t m_nTag = 0;
  int32_t m_nCaptureDevice = 0;
  int32_t m_nCaptureInput = 0;
  std::vector<std::string> m_captureNames;
  std::vector<int32_t> m_routes;
  int32_t m_nOpenDevice = -1;
  int32_t m_nCaptureMenuEntries = 0;
  std::string m_strMoviePath;
  bool m_bShuttleForward = true;
  int32_t m_nShuttleIndex = 7;
  int32_t m_nEmulatedStep = 0;
  uint32_t m_nEmulatedPos = 0;
  uint32_t m_nDurationMs = 0;
  int64_t m_nDurationHns = 0;
  bool m_bVideoShown = false;
  bool m_bPreviewPaused = false;
  bool m_bPreviewing = false;
  bool m_bFileOpen = false;
  bool m_bTransportActive = false;
  bool m_bPaused = false;
  bool m_bStopped = false;
  bool m_bShuttling = false;
  int32_t m_nCurrentRateIndex = -1;
  bool m_bSeeking = false;
  bool m_bEjected = false;
  bool m_bShuttleTimer = false;
  double m_dFramesPerMs = 0.02997;
  bool m_bQuickTime = false;
  bool m_bAudioOnly = false;
  bool m_bMmf = false;
  bool m_bCaptureEnabled = false;
  bool m_bTrace = false;
  std::string m_strTracePath;
};
