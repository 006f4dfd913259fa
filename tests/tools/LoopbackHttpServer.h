// A scripted HTTP and HTTPS server on the loopback interface for the tests of web clients. It listens on a
// free port, records every raw request, and answers each from a script: a status and body, after a delay,
// raw bytes (garbage, a cut reply), silence until the client gives up, or a close without a word. For
// HTTPS it makes a CA and its certificates at run time: one for localhost and 127.0.0.1, one for another
// host, and a second CA that signed neither. The destructor stops it and joins every thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httptest {

struct ScriptedReply {
  int nStatus = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length and Connection
  std::string strBody;
  int nDelayMs = 0;             // waits this long before it answers (the stop ends the wait early)
  bool bSilent = false;         // never answers; holds the connection until the client or the stop closes it
  bool bClose = false;          // closes the connection without answering
  std::optional<std::string> raw;  // sent as it stands in place of a formed reply, then the connection closes

  static ScriptedReply Status(int n, std::string body = {}) {
    ScriptedReply r;
    r.nStatus = n;
    r.strBody = std::move(body);
    return r;
  }
  static ScriptedReply Body(std::string body) { return Status(200, std::move(body)); }
  static ScriptedReply Delayed(int nMs, std::string body = {}) {
    ScriptedReply r = Body(std::move(body));
    r.nDelayMs = nMs;
    return r;
  }
  static ScriptedReply Silence() {
    ScriptedReply r;
    r.bSilent = true;
    return r;
  }
  static ScriptedReply CloseAtOnce() {
    ScriptedReply r;
    r.bClose = true;
    return r;
  }
  static ScriptedReply Raw(std::string bytes) {
    ScriptedReply r;
    r.raw = std::move(bytes);
    return r;
  }
};

struct RecordedRequest {
  std::string strRaw;      // the request line, header fields and body exactly as they came
  std::string strMethod;
  std::string strTarget;   // the path and query of the request line
  std::vector<std::pair<std::string, std::string>> headers;
  std::string strBody;
  uint64_t nArrivedMs = 0; // monotonic time when the whole request had come

  // The first header field of that name (any letter case); empty when there is none.
  std::string Header(const std::string& strName) const;
};

enum class ServerMode {
  kHttp,
  kHttps,           // certificate for localhost and 127.0.0.1, signed by CaFile()
  kHttpsWrongHost,  // certificate signed by CaFile() for another host only
};

class LoopbackHttpServer {
public:
  explicit LoopbackHttpServer(ServerMode mode = ServerMode::kHttp);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool Ok() const { return m_nPort != 0; }
  uint16_t Port() const { return m_nPort; }
  // "http://127.0.0.1:PORT" or "https://localhost:PORT" (no final slash).
  std::string BaseUrl() const;
  // PEM files of the CA that signed the server's certificates and of a CA that signed nothing here.
  const std::string& CaFile() const { return m_strCaFile; }
  const std::string& WrongCaFile() const { return m_strWrongCaFile; }

  // Replies are taken in order, one per request; when the script is empty, the default reply answers.
  void Script(ScriptedReply r);
  void SetDefault(ScriptedReply r);

  std::vector<RecordedRequest> Requests() const;
  size_t RequestCount() const;
  // Waits until n requests have come or nTimeoutMs has passed; TRUE when they came.
  bool WaitForRequests(size_t n, int nTimeoutMs) const;
  // Connections accepted so far (a refused TLS handshake counts, a request need not have come).
  size_t ConnectionCount() const { return m_nConnections.load(); }

  void Stop();

private:
  struct Conn;
  void AcceptLoop();
  void Serve(std::shared_ptr<Conn> c);
  void ServeOne(Conn& c);
  bool MakeCertificates();
  ScriptedReply NextReply();

  ServerMode m_mode;
  int m_listenFd = -1;
  uint16_t m_nPort = 0;
  std::atomic<bool> m_bStop{false};
  std::atomic<size_t> m_nConnections{0};
  std::string m_strDir;
  std::string m_strCaFile, m_strWrongCaFile, m_strCertFile, m_strKeyFile;
  void* m_pSslCtx = nullptr;  // SSL_CTX*
  std::thread m_acceptThread;

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
  std::deque<ScriptedReply> m_script;
  ScriptedReply m_default;
  std::vector<RecordedRequest> m_requests;
  std::vector<std::thread> m_workers;
  std::vector<std::shared_ptr<Conn>> m_conns;
};

}  // namespace httptest
