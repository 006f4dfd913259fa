// The live caption distributor: every packet the caption output sends (and every pair the Retrieve Caption
// window reads back) is cut into captions and turned into text; the text goes to the web caption targets
// that are switched on (Uvault, LiveTextStream, YouTube Live) and, for a Cavena STU subtitle device, to
// the device's subtitle link over the facade's TCP connection.
//
// Threads: the caption output thread feeds the bytes, runs the Cavena link and its keep-alive; the UI thread
// starts and stops targets and runs the time-out tick. The web posts leave both: one sender worker posts
// the cut captions in order, target by target, so a slow server never holds up the device, and no lock is
// held across HTTP. Target flags are atomic; times are on the monotonic clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/IBwkStream.h"
#include "live/CStreamTranslator.h"
#include "platform/Clock.h"

class CCaptionControl;
class CConfiguration;
struct HttpReply;

enum StreamTargetKind { kStreamUvault = 0, kStreamLiveTextStream = 1, kStreamYouTubeLive = 2 };

// WM_COMM_REPORT sources of the web targets.
enum StreamReportSource { kReportUvault = 7, kReportLiveTextStream = 10, kReportYouTubeLive = 11 };

// What the distributor asks of the application: the main frame's report message and stream timer.
class IBwkStreamHost {
public:
  virtual ~IBwkStreamHost() = default;
  // WM_COMM_REPORT to the main frame (posted, never waits): a web target's failure (sources 7, 10, 11) or
  // the Cavena link's lost connection (source 4).
  virtual void PostCommReport(int nSource, uint32_t nValue) {}
  // The main frame's 500 ms stream timer, which calls OnTimerTick.
  virtual void EnableStreamTimer(bool bOn) {}
};

// The values each target copies from the settings when it starts.
struct StreamTargetSettings {
  std::string strUvaultUrl, strUvaultPassword, strUvaultId;
  int nWebTimeOut = 3;                       // seconds; Uvault and YouTube Live
  std::string strLogFileName;
  std::string strLiveTextStreamUrl;          // the service's base URL
  int nMeetingId = 0;
  std::string strEditPassword;
  int nLiveTextStreamTimeOut = 3;            // seconds
  std::string strYouTubeUrl;
  int nYouTubeTimeOffset = 0;                // seconds, -30..30
  bool bYouTubeUseProxy = false;
  std::string strCaFile;                     // https peers: empty, the system's store
  int nConnectTimeoutMs = 5000;
  int nRequestTimeoutMs = 15000;
};

struct CavenaSettings {
  int nTimeOutMs = 3000;
  uint8_t nWritePriority = 6;
  uint8_t nSetting = 1;
  std::string strLanguage = "ENG";
  uint8_t nSubtitleType = 0;
  int nLiveIndent = 0;   // spaces before each line while live captioning is on
};

class CBwkStream final : public IBwkStream {
public:
  CBwkStream();
  ~CBwkStream() override;
  CBwkStream(const CBwkStream&) = delete;
  CBwkStream& operator=(const CBwkStream&) = delete;

  // ---- Services (set before use) -------------------------------------------------------------------------
  // The host may be changed while the sender worker runs (the main window comes and goes): the worker's
  // reports are posted under the host's lock, so a host taken away is never called again.
  void SetHost(IBwkStreamHost* p);
  void SetCaptionControl(CCaptionControl* p) { m_pControl = p; }
  // The clock of time-outs and keep-alives (null: the monotonic clock).
  void SetClock(const IClock* p) { m_pClock = p; }
  // Wall-clock milliseconds since 1970 UTC (null: the system's), for time stamps.
  void SetWallClock(std::function<int64_t()> f) { m_wallClock = std::move(f); }
  // The Retrieve Caption window's notification (WM_RETRIEVE_PROGRESS, lParam 100); empty: none.
  void SetNotifyWindow(std::function<void()> f);

  // ---- Targets -------------------------------------------------------------------------------------------
  // The target's values from the settings (what the three commands copy before they start a target).
  void CopyTargetSettings(StreamTargetKind kind, const CConfiguration& config, const CCaptionControl& control);
  void SetTargetSettings(const StreamTargetSettings& s);
  StreamTargetSettings GetTargetSettings() const;
  void StartTarget(StreamTargetKind kind);
  void StopTarget(StreamTargetKind kind);
  bool IsTargetActive(StreamTargetKind kind) const;
  bool AnyTargetActive() const;
  bool CloseStreamLink() { return true; }
  // Moves the queued failure messages to the caller, oldest first.
  void TakeErrorMessages(std::vector<std::string>& out);
  void GetLastCaptionText(std::string& out);
  // Waits until every caption cut so far has been posted (tests and shutdown); TRUE when it came in time.
  bool WaitForPosts(int nTimeoutMs);

  // ---- Intake --------------------------------------------------------------------------------------------
  void AddOutputBytes(const uint8_t* bytes, int length, uint16_t wChannelMask) override;
  // A pair the caption decoder of the Retrieve Caption window read back (b2 0: a single character).
  void AddRetrievedPair(uint8_t b1, uint8_t b2);
  // The 500 ms tick: the end-caption time-out and the YouTube Live keep-alive.
  void OnTimerTick();

  // ---- Log -----------------------------------------------------------------------------------------------
  bool OpenLog(bool bOpen);
  void WriteStreamLog(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // ---- Cavena STU link ------------------------------------------------------------------------------------
  void SetCavenaSettings(const CavenaSettings& s);
  void CopyCavenaSettings(const CConfiguration& config);
  void FlushCavenaNow() override;
  void CavenaTick() override;
  void StartCavena() override;
  void StopCavena() override;
  int LoginCavena(CaptionDeviceBlock& block) override;
  bool IsCavenaActive() const { return m_bCavenaActive.load(); }
  bool IsCavenaLoggedIn() const { return m_bLoggedIn.load(); }

  static constexpr size_t kMaxPostJobs = 16000;
  static constexpr int kKeepAliveMs = 10000;
  static constexpr int kCavenaReplyWaitMs = 5000;
  static constexpr int kCavenaStatusEveryMs = 3000;

private:
  // One warning (through the error messages) when a target that sends a password starts on a plain-http URL
  // that leads off this machine.
  void WarnPlainHttpPassword(StreamTargetKind kind);
  struct PostJob {
    std::string text;
    std::string dataBase64;
    StreamCaptionMode mode = 0;
    unsigned targets = 0;   // bit per StreamTargetKind
  };

  uint64_t Now() const { return m_pClock != nullptr ? m_pClock->NowMilliseconds() : MonotonicMilliseconds(); }
  int64_t WallMs() const;
  std::atomic<bool>& Flag(StreamTargetKind kind);

  // Web queue (the callers hold m_queueMutex).
  void QueueWebItem(StreamItem item);
  void FlushCaption(int nLast);
  void EnqueuePost(PostJob job);
  void SenderLoop();
  void RunJob(const PostJob& job);
  void AddErrorMessage(const std::string& s);
  // WM_COMM_REPORT through the host, from any thread.
  void PostReport(int nSource, uint32_t nValue);

  // The three senders (worker thread).
  void SendCaptionToUvaultServer(const std::string& text, const std::string& dataBase64,
                                 const StreamTargetSettings& s);
  void SendCaptionToLiveTextStreamServer(const std::string& text, const StreamTargetSettings& s);
  void SendCaptionToYouTubeServer(const std::string& text, const StreamTargetSettings& s);
  // The common failure: log line, own flag off, message queued, report posted.
  void FailTarget(StreamTargetKind kind, int nNumber, const std::string& strLog, const std::string& strMessage);
  // The time and status steps of a post shared by the three; FALSE when the target failed.
  bool JudgeTransport(StreamTargetKind kind, const HttpReply& r);

  // Cavena (output thread, login on the UI thread).
  void QueueCavenaItem(StreamItem item);
  void FlushCavenaCaption(int nLast);
  bool SendCavenaMessage(uint16_t nCode, const std::vector<uint8_t>& body, bool bRetry, CaptionDeviceBlock* pBlock);
  // The reply code (and status byte) within the reply wait; FALSE when none came complete.
  bool ReadCavenaReply(CaptionDeviceBlock& block, uint16_t& nCode, int& nStatus);
  bool CavenaLinkUsable(const CaptionDeviceBlock& block) const;
  bool CavenaLive() const;

  std::mutex m_hostMutex;
  IBwkStreamHost* m_pHost = nullptr;
  CCaptionControl* m_pControl = nullptr;
  const IClock* m_pClock = nullptr;
  std::function<int64_t()> m_wallClock;

  mutable std::mutex m_settingsMutex;
  StreamTargetSettings m_settings;

  std::atomic<bool> m_bUvaultActive{false}, m_bLiveTextStreamActive{false}, m_bYouTubeActive{false};

  std::mutex m_queueMutex;
  CStreamTranslator m_web;
  uint64_t m_nLastActivity = 0;

  std::mutex m_logMutex;
  FILE* m_pLog = nullptr;

  std::mutex m_errorMutex;
  std::vector<std::string> m_errors;
  std::mutex m_textMutex;
  std::string m_strLastCaption;
  std::mutex m_notifyMutex;   // held while the window is told; taken by SetNotifyWindow
  std::function<void()> m_notify;

  std::atomic<int> m_nYouTubeSequence{0};
  std::atomic<uint64_t> m_nLastYouTubePost{0};
  std::atomic<int64_t> m_nServerClockOffset{0};

  std::mutex m_sendMutex;
  std::condition_variable m_sendCv;
  std::deque<PostJob> m_jobs;
  bool m_bPosting = false;
  std::atomic<bool> m_bStopSender{false};
  std::thread m_sender;

  // Cavena.
  std::atomic<bool> m_bCavenaActive{false}, m_bLoggedIn{false};
  CStreamTranslator m_cavena;
  std::mutex m_cavenaSettingsMutex;
  CavenaSettings m_cavenaSettings;
  uint64_t m_nCavenaLastActivity = 0;
  uint8_t m_nCavenaSequence = 0;
  uint16_t m_nSubtitleNumber = 0;
  std::atomic<uint64_t> m_nLastCavenaMessage{0};
};
