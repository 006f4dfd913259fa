// The live caption distributor: intake, caption cuts, the log, the targets and the sender worker.
#include "live/CBwkStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>

#include <cctype>
#include <chrono>

#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "platform/CAtomicFile.h"

namespace {

std::string Base64(const std::string& data) {
  if (data.empty()) return {};
  // Every started group of three bytes gives four characters, and EVP_EncodeBlock adds a
  // terminating zero byte, hence the extra one. For 5 bytes that is 9 allocated and 8 kept after
  // the resize.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

constexpr unsigned Bit(StreamTargetKind k) { return 1u << static_cast<unsigned>(k); }

}  // namespace

CBwkStream::CBwkStream() = default;

CBwkStream::~CBwkStream() {
  // The active test has to come before the flags are cleared, or the timer would be left running.
  if (m_pHost != nullptr && AnyTargetActive()) m_pHost->EnableStreamTimer(false);
  m_bUvaultActive = m_bLiveTextStreamActive = m_bYouTubeActive = false;
  m_bCavenaActive = false;
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    // Set under the mutex so the worker cannot miss it between testing its condition and going to
    // sleep. Waiting posts are dropped; the join waits for one already being sent.
    m_bStopSender = true;
    m_jobs.clear();
  }
  m_sendCv.notify_all();
  if (m_sender.joinable()) m_sender.join();
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_web.Clear();
  }
  m_cavena.Clear();
  OpenLog(false);
}

int64_t CBwkStream::WallMs() const {
  if (m_wallClock) return m_wallClock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::atomic<bool>& CBwkStream::Flag(StreamTargetKind kind) {
  if (kind == kStreamLiveTextStream) return m_bLiveTextStreamActive;
  if (kind == kStreamYouTubeLive) return m_bYouTubeActive;
  return m_bUvaultActive;
}

bool CBwkStream::IsTargetActive(StreamTargetKind kind) const {
  if (kind == kStreamLiveTextStream) return m_bLiveTextStreamActive.load();
  if (kind == kStreamYouTubeLive) return m_bYouTubeActive.load();
  return m_bUvaultActive.load();
}

bool CBwkStream::AnyTargetActive() const {
  return m_bUvaultActive.load() || m_bLiveTextStreamActive.load() || m_bYouTubeActive.load();
}

void CBwkStream::SetHost(IBwkStreamHost* p) {
  std::lock_guard<std::mutex> lock(m_hostMutex);
  m_pHost = p;
}

void CBwkStream::PostReport(int nSource, uint32_t nValue) {
  std::lock_guard<std::mutex> lock(m_hostMutex);
  // The host is called with the lock held, so SetHost cannot replace it in the middle of this
  // call. PostCommReport must not call SetHost itself, which would deadlock.
  if (m_pHost != nullptr) m_pHost->PostCommReport(nSource, nValue);
}

void CBwkStream::SetNotifyWindow(std::function<void()> f) {
  // Waits for a notice being given: once this returns, the old window is never called again.
  std::lock_guard<std::mutex> lock(m_notifyMutex);
  m_notify = std::move(f);
}

// ---- Targets ------------------------------------------------------------------------------------------------

void CBwkStream::CopyTargetSettings(StreamTargetKind kind, const CConfiguration& c, const CCaptionControl& control) {
  // Fields of the other targets keep their values, so targets can be set up one after another. The
  // web time-out and the log name are shared by the YouTube and default cases.
  std::lock_guard<std::mutex> lock(m_settingsMutex);
  StreamTargetSettings& s = m_settings;
  switch (kind) {
    case kStreamLiveTextStream:
      s.strLiveTextStreamUrl = control.m_strMessageEntryLiveUrl;
      s.nMeetingId = control.m_nMessageEntryMeetingId;
      s.strEditPassword = control.m_strMessageEntryPassword;
      s.nLiveTextStreamTimeOut = control.m_nMessageEntryTimeOut;
      break;
    case kStreamYouTubeLive:
      s.strYouTubeUrl = c.m_YouTubeUrl;
      s.nYouTubeTimeOffset = c.m_YouTubeTimeOffset < -30 ? -30 : c.m_YouTubeTimeOffset > 30 ? 30 : c.m_YouTubeTimeOffset;
      s.bYouTubeUseProxy = c.m_YouTubeUseProxy != 0;
      s.nWebTimeOut = c.m_UvaultTimeOut;
      s.strLogFileName = c.m_BwkStreamUvaultLogFileName;
      break;
    default:
      s.strUvaultUrl = c.m_UvaultUrl;
      s.strUvaultPassword = c.m_UvaultPassword;
      s.strUvaultId = c.m_UvaultId;
      s.nWebTimeOut = c.m_UvaultTimeOut;
      s.strLogFileName = c.m_BwkStreamUvaultLogFileName;
      break;
  }
}

void CBwkStream::SetTargetSettings(const StreamTargetSettings& s) {
  std::lock_guard<std::mutex> lock(m_settingsMutex);
  m_settings = s;
}

StreamTargetSettings CBwkStream::GetTargetSettings() const {
  std::lock_guard<std::mutex> lock(m_settingsMutex);
  return m_settings;
}

void CBwkStream::StartTarget(StreamTargetKind kind) {
  if (kind != kStreamLiveTextStream && kind != kStreamYouTubeLive) kind = kStreamUvault;
  // Asked before the flag is set below, since only the first target may restart the queue; a later
  // one must not discard a caption being built for the others.
  const bool first = !AnyTargetActive();
  if (first) {
    {
      std::lock_guard<std::mutex> lock(m_queueMutex);
      m_web.Restart();
      m_nLastActivity = Now();
    }
    if (m_pHost != nullptr) m_pHost->EnableStreamTimer(true);
  }
  // Set after the queue restart, so no bytes are taken in on stale pairing state, and before the
  // first post, because RunJob skips a target whose flag is off.
  Flag(kind).store(true);
  WarnPlainHttpPassword(kind);
  if (first && kind == kStreamYouTubeLive) {
    m_nYouTubeSequence = 0;
    m_nLastYouTubePost = Now();
    // A job without text makes the worker contact the server at once instead of waiting for the
    // first caption.
    PostJob job;
    job.targets = Bit(kStreamYouTubeLive);
    EnqueuePost(std::move(job));
  }
}

namespace {

// TRUE for a URL's host (and port) that is this machine's loopback: "localhost", an IPv4 address of 127/8 or
// the IPv6 address ::1.
bool IsLoopbackHost(const std::string& hostAndPort) {
  std::string host = hostAndPort;
  // Brackets are handled first because the colons inside an IPv6 literal would otherwise be taken
  // for the start of a port.
  if (!host.empty() && host[0] == '[') {
    // An IPv6 literal, then nothing or a port.
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    in6_addr a6 {};
    return ::inet_pton(AF_INET6, host.substr(1, close - 1).c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  host = host.substr(0, host.find(':'));
  if (host == "localhost") return true;
  in_addr a4 {};
  // inet_pton accepts just the full dotted form, so a host name that merely starts with 127 fails
  // here. The result is in network byte order; after ntohl the first number is in the top eight
  // bits.
  return ::inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

}  // namespace

void CBwkStream::WarnPlainHttpPassword(StreamTargetKind kind) {
  const StreamTargetSettings s = GetTargetSettings();
  const std::string& url = kind == kStreamLiveTextStream ? s.strLiveTextStreamUrl : s.strUvaultUrl;
  const std::string& password = kind == kStreamLiveTextStream ? s.strEditPassword : s.strUvaultPassword;
  if (kind == kStreamYouTubeLive || password.empty() || url.size() < 7) return;
  std::string lower = url;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.compare(0, 7, "http://") != 0) return;
  // A password to this machine's own loopback address never crosses the network: the host is parsed as an
  // address (a name that only begins "127." is some other machine).
  std::string host = lower.substr(7, lower.find_first_of("/?#", 7) - 7);
  // With no path, find_first_of gives npos and the count above merely runs past the end, which
  // substr allows. User data up to the last @ is cut off so that the host alone is tested.
  if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (IsLoopbackHost(host)) return;
  AddErrorMessage("Warning: the web target " + url +
                  " is plain http: its password is sent over the network unencrypted. Use an https address.");
}

void CBwkStream::StopTarget(StreamTargetKind kind) {
  if (kind != kStreamLiveTextStream && kind != kStreamYouTubeLive) kind = kStreamUvault;
  Flag(kind).store(false);
  if (AnyTargetActive()) return;
  // Timer, queue and log serve the targets together, so they are given up when the last one stops.
  // Posts already queued remain, but RunJob skips them while the flag is off.
  if (m_pHost != nullptr) m_pHost->EnableStreamTimer(false);
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_web.Clear();   // a half-built caption is dropped
  }
  OpenLog(false);
}

void CBwkStream::AddErrorMessage(const std::string& s) {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  m_errors.push_back(s);
}

void CBwkStream::TakeErrorMessages(std::vector<std::string>& out) {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  for (std::string& s : m_errors) out.push_back(std::move(s));
  m_errors.clear();
}

void CBwkStream::GetLastCaptionText(std::string& out) {
  std::lock_guard<std::mutex> lock(m_textMutex);
  out = m_strLastCaption;
}

// ---- Intake and caption cuts --------------------------------------------------------------------------------

void CBwkStream::AddOutputBytes(const uint8_t* bytes, int length, uint16_t) {
  if (bytes == nullptr || length <= 0) return;
  const bool web = AnyTargetActive();
  const bool cavena = m_bCavenaActive.load() && m_pControl != nullptr &&
                      m_pControl->GetBlock().Profile.Type == kCapDevCavenaStu;
  StreamItem item;
  if (web) {
    // One lock for the packet: the pairing state is reset under it when a first target starts.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    for (int i = 0; i < length; ++i)
      if (m_web.PairByte(bytes[i], item)) QueueWebItem(item);
  }
  if (cavena) {
    for (int i = 0; i < length; ++i)
      if (m_cavena.PairByte(bytes[i], item)) QueueCavenaItem(item);
  }
}

void CBwkStream::AddRetrievedPair(uint8_t b1, uint8_t b2) {
  if (!AnyTargetActive()) return;
  std::lock_guard<std::mutex> lock(m_queueMutex);
  // These bytes come as a finished pair and bypass PairByte; bit 7 is masked off, so 0x94 becomes
  // 0x14.
  QueueWebItem({static_cast<uint8_t>(b1 & 0x7F), static_cast<uint8_t>(b2 & 0x7F)});
}

// The caller holds m_queueMutex. After each accepted item the queue is searched for the end of a
// caption; an item that does not fit is logged and dropped.
void CBwkStream::QueueWebItem(StreamItem item) {
  m_web.ApplyReset();
  if (!m_web.Push(item)) {
    WriteStreamLog("ERROR - translation queue overflow\n");
    return;
  }
  m_nLastActivity = Now();
  const StreamCut cut = m_web.FindCaptionEnd(true);
  if (cut.nLast >= 0) {
    FlushCaption(cut.nLast);
    // The new mode is stored after the flush because FlushCaption puts the current mode into the
    // job: a caption is sent under the mode it was built in.
    m_web.m_nMode = cut.nModeAfter;
  }
}

// Callers hold m_queueMutex, and the notice is given with it and m_notifyMutex still locked. The
// callback may read the last caption, but must not feed bytes in, stop the last target or replace
// itself, as those calls wait for the same locks.
void CBwkStream::FlushCaption(int nLast) {
  WriteStreamLog("----------------------------------------\n");
  if (nLast < 0 || m_web.Empty()) return;
  const StreamCaption cap = m_web.Take(nLast);
  const std::string text = StreamCodesToUtf8(cap.codes);
  const std::string base64 = Base64(cap.data);
  WriteStreamLog("Caption Data = %s\n", RenderCaptionData(cap.data).c_str());
  WriteStreamLog("Caption Data Base64 = %s\n", base64.c_str());
  WriteStreamLog("Caption Text = %s\n", RenderCaptionText(text).c_str());
  {
    std::lock_guard<std::mutex> notifyLock(m_notifyMutex);
    if (m_notify && AnyTargetActive()) {
      {
        std::lock_guard<std::mutex> lock(m_textMutex);
        m_strLastCaption = text;
      }
      // Outside the text lock: the window may read the text back at once.
      m_notify();
    }
  }
  // A caption with codes but no text is logged and announced, yet not posted.
  if (text.empty()) return;
  PostJob job;
  job.text = text;
  job.dataBase64 = base64;
  job.mode = m_web.m_nMode;
  if (m_bUvaultActive) job.targets |= Bit(kStreamUvault);
  if (m_bLiveTextStreamActive) job.targets |= Bit(kStreamLiveTextStream);
  if (m_bYouTubeActive) job.targets |= Bit(kStreamYouTubeLive);
  if (job.targets & Bit(kStreamYouTubeLive)) m_nLastYouTubePost = Now();
  if (job.targets != 0) EnqueuePost(std::move(job));
}

void CBwkStream::OnTimerTick() {
  if (!AnyTargetActive()) return;
  int timeoutS;
  {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    timeoutS = (m_bUvaultActive || m_bYouTubeActive) ? m_settings.nWebTimeOut : m_settings.nLiveTextStreamTimeOut;
  }
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // Read under the lock, so that no item stamped meanwhile can be later than now and wrap the
    // unsigned difference.
    const uint64_t now = Now();
    if (m_web.Empty()) {
      // An empty queue keeps moving the start, so the time-out counts from the last item queued.
      // With 5 seconds, 5000 ms is not yet enough and 5001 is.
      m_nLastActivity = now;
    } else if (now - m_nLastActivity > static_cast<uint64_t>(timeoutS > 0 ? timeoutS : 0) * 1000) {
      // A pending caption for which HasRcl is true is not forced out; its waiting time just starts
      // again.
      if (!m_web.HasRcl()) {
        WriteStreamLog("End Caption Time Out\n");
        FlushCaption(static_cast<int>(m_web.Size()) - 1);
      }
      m_nLastActivity = now;
    }
  }
  if (m_bYouTubeActive && Now() - m_nLastYouTubePost.load() >= static_cast<uint64_t>(kKeepAliveMs)) {
    m_nLastYouTubePost = Now();
    PostJob job;
    job.targets = Bit(kStreamYouTubeLive);
    EnqueuePost(std::move(job));
  }
}

// ---- Sender worker ------------------------------------------------------------------------------------------

void CBwkStream::EnqueuePost(PostJob job) {
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_jobs.size() >= kMaxPostJobs) {
      WriteStreamLog("ERROR - post queue overflow, caption dropped\n");
      return;
    }
    m_jobs.push_back(std::move(job));
    // The worker starts with the first post, so a run without web targets has no thread for it.
    if (!m_sender.joinable() && !m_bStopSender) m_sender = std::thread([this] { SenderLoop(); });
  }
  // WaitForPosts sleeps on the same condition variable, so waking a single thread might reach the
  // wrong one.
  m_sendCv.notify_all();
}

bool CBwkStream::WaitForPosts(int nTimeoutMs) {
  std::unique_lock<std::mutex> lock(m_sendMutex);
  // An empty queue is not enough, since SenderLoop removes a job before sending it. False means
  // the time ran out first.
  return m_sendCv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [this] { return m_jobs.empty() && !m_bPosting; });
}

void CBwkStream::SenderLoop() {
  std::unique_lock<std::mutex> lock(m_sendMutex);
  for (;;) {
    m_sendCv.wait(lock, [this] { return m_bStopSender.load() || !m_jobs.empty(); });
    if (m_bStopSender) return;
    PostJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_bPosting = true;
    // Sending runs unlocked, so captions can be queued while a server is slow to answer.
    lock.unlock();
    RunJob(job);
    lock.lock();
    m_bPosting = false;
    m_sendCv.notify_all();
  }
}

void CBwkStream::RunJob(const PostJob& job) {
  // One copy of the settings serves the whole job. The flags are tested again before each send
  // because a target may be stopped, or destruction begun, while an earlier send is running.
  const StreamTargetSettings s = GetTargetSettings();
  if ((job.targets & Bit(kStreamUvault)) && m_bUvaultActive && !m_bStopSender)
    SendCaptionToUvaultServer(job.text, job.dataBase64, s);
  if ((job.targets & Bit(kStreamLiveTextStream)) && m_bLiveTextStreamActive && !m_bStopSender)
    SendCaptionToLiveTextStreamServer(job.text, s);
  if ((job.targets & Bit(kStreamYouTubeLive)) && m_bYouTubeActive && !m_bStopSender) {
    // Modes 2 to 4 get a trailing blank: "HELLO" in mode 3 is sent as "HELLO ". An empty
    // keep-alive stays empty.
    const bool rollUp = job.mode >= 2 && job.mode <= 4 && !job.text.empty();
    SendCaptionToYouTubeServer(rollUp ? job.text + " " : job.text, s);
  }
}

// ---- Log ----------------------------------------------------------------------------------------------------

bool CBwkStream::OpenLog(bool bOpen) {
  if (!bOpen) {
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (m_pLog != nullptr) std::fclose(m_pLog);
    m_pLog = nullptr;
    return true;
  }
  const std::string name = GetTargetSettings().strLogFileName;
  if (!AnyTargetActive() || name.empty()) return false;
  std::lock_guard<std::mutex> lock(m_logMutex);
  // An open log is kept, so a changed file name takes effect after the next close.
  if (m_pLog != nullptr) return true;
  m_pLog = OpenOwnerOnlyFile(name);  // the captions sent stay the user's own: created 0600
  return m_pLog != nullptr;
}

void CBwkStream::WriteStreamLog(const char* fmt, ...) {
  std::lock_guard<std::mutex> lock(m_logMutex);
  if (m_pLog == nullptr) return;
  char buf[2049];
  va_list ap;
  va_start(ap, fmt);
  // Output beyond 2048 bytes is cut. Some callers hold m_queueMutex or m_sendMutex, so nothing in
  // this method may wait for those.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::fputs(buf, m_pLog);
  std::fflush(m_pLog);
}
