// Shared pieces of the live distribution tests: a recording host, a distributor posting to a loopback web
// server, and small readers of what the server received and what the log holds.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "live/CBwkStream.h"
#include "platform/Clock.h"
#include "tests/tools/LoopbackHttpServer.h"
#include "tests/TestFiles.h"

namespace livetest {

// Runs a CBwkStream against a loopback web server and keeps what comes out of it for the tests to
// inspect. StreamFixture connects the stream to this recording host, a manual clock, a temporary
// log and the server's addresses. A test then calls Start, passes caption bytes to Feed and reads
// the outcome through Posts, UvaultTexts or Log, which first wait for outstanding posts. The byte
// pairs at the end, joined by Cat, are the usual input of Feed. The host guards its lists with a
// mutex and returns copies, so a callback on another thread can't disturb a reader.
class RecordingStreamHost : public IBwkStreamHost {
public:
  void PostCommReport(int nSource, uint32_t nValue) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.emplace_back(nSource, nValue);
  }
  void EnableStreamTimer(bool b) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timer.push_back(b);
  }
  std::vector<std::pair<int, uint32_t>> Reports() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
  }
  std::vector<bool> Timer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timer;
  }

private:
  std::mutex m_mutex;
  std::vector<std::pair<int, uint32_t>> m_reports;
  std::vector<bool> m_timer;
};

// The CDATA content of an element of a Uvault body.
inline std::string Cdata(const std::string& body, const std::string& tag) {
  const std::string open = "<" + tag + "><![CDATA[";
  const size_t a = body.find(open);
  // The marker keeps an absent element distinct from one whose text is empty.
  if (a == std::string::npos) return "<missing>";
  const size_t b = body.find("]]>", a + open.size());
  // For "<text><![CDATA[HI]]>" this returns HI. Without a closing "]]>" the length becomes huge,
  // and substr limits it to the rest of the body.
  return body.substr(a + open.size(), b - a - open.size());
}

// A distributor on a manual clock with its log in a temporary file; targets post to the loopback server.
struct StreamFixture {
  httptest::LoopbackHttpServer server;
  CManualClock clock{100000};
  RecordingStreamHost host;
  std::string logPath;
  // Declared last and therefore destroyed first, while the server, clock and host it was given
  // still exist.
  CBwkStream stream;

  explicit StreamFixture(httptest::ServerMode mode = httptest::ServerMode::kHttp) : server(mode) {
    // mkstemp replaces the X's in this array and creates the file, so the array must be writable.
    // The descriptor is closed because only the name is needed.
    char tmpl[] = "/tmp/quillo-stream-log-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd >= 0) ::close(fd);
    logPath = tmpl;
    stream.SetHost(&host);
    stream.SetClock(&clock);
    server.SetDefault(httptest::ScriptedReply::Body("<result>ok</result>"));
    StreamTargetSettings s;
    // The addresses come from the running server, so it has to be constructed before the settings
    // are filled in.
    s.strUvaultUrl = server.BaseUrl() + "/uvault/post";
    s.strUvaultId = "station-7";
    s.strUvaultPassword = "uv-secret-pw";
    s.strLiveTextStreamUrl = server.BaseUrl() + "/lts";
    s.nMeetingId = 42;
    s.strEditPassword = "p@ss word";
    s.strYouTubeUrl = server.BaseUrl() + "/closedcaption?cid=abc";
    s.strLogFileName = logPath;
    s.strCaFile = server.CaFile();
    s.nConnectTimeoutMs = 2000;
    s.nRequestTimeoutMs = 3000;
    stream.SetTargetSettings(s);
  }
  ~StreamFixture() { std::remove(logPath.c_str()); }

  void Start(StreamTargetKind kind, bool bLog = true) {
    stream.StartTarget(kind);
    if (bLog) stream.OpenLog(true);
  }
  void Feed(const std::vector<uint8_t>& bytes) {
    stream.AddOutputBytes(bytes.data(), static_cast<int>(bytes.size()), 1);
  }
  std::vector<httptest::RecordedRequest> Posts(const std::string& prefix) {
    // The wait is bounded at five seconds; after that the list holds whatever requests the server
    // has recorded.
    stream.WaitForPosts(5000);
    std::vector<httptest::RecordedRequest> out;
    for (auto& r : server.Requests())
      if (r.strTarget.rfind(prefix, 0) == 0) out.push_back(r);
    return out;
  }
  // The caption texts Uvault received, in order.
  std::vector<std::string> UvaultTexts() {
    std::vector<std::string> out;
    for (auto& r : Posts("/uvault")) out.push_back(Cdata(r.strBody, "text"));
    return out;
  }
  // Every reply waits nDelayMs; a request may take nTimeoutMs.
  void SlowServer(int nDelayMs, int nTimeoutMs) {
    server.SetDefault(httptest::ScriptedReply::Delayed(nDelayMs, "<result>ok</result>"));
    // Starting from the current settings keeps the addresses and credentials; only the time-out
    // changes. A delay longer than nTimeoutMs makes requests run out of time.
    StreamTargetSettings s = stream.GetTargetSettings();
    s.nRequestTimeoutMs = nTimeoutMs;
    stream.SetTargetSettings(s);
  }
  std::string Log() {
    stream.WaitForPosts(5000);
    return ReadWholeFile(logPath);
  }
};

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
inline size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// 608 pairs of channel 1.
inline const std::vector<uint8_t> kRcl = {0x14, 0x20}, kEoc = {0x14, 0x2F}, kEdm = {0x14, 0x2C}, kCr = {0x14, 0x2D},
                                  kRu2 = {0x14, 0x25}, kRu3 = {0x14, 0x26}, kEnm = {0x14, 0x2E};
// Joins the parts in order: Cat({kRcl, T("HI")}) gives 14 20 48 49 in hexadecimal.
inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}
// Characters become bytes unchanged; no parity bit is added.
inline std::vector<uint8_t> T(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace livetest
