// The loopback HTTP and HTTPS test server: POSIX sockets, one thread per connection, OpenSSL for TLS with
// P-256 keys and certificates made when the server starts.
#include "tests/tools/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Clock.h"

namespace httptest {

namespace {

// A write to a client that has gone raises SIGPIPE in the thread that writes (TLS writes cannot pass
// MSG_NOSIGNAL): the server's threads block it, and the signal dies with the thread.
void BlockSigPipe() {
  // The mask belongs to the calling thread alone, so the accept thread and the workers each call
  // this first, and the thread that runs the tests keeps its own mask.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, which a plain char above 0x7F may be;
  // hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* ReasonPhrase(int n) {
  switch (n) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The caller owns the key and frees it; the result is null when generation fails.
EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

bool AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context gives the extension code both certificates: "hash" is computed from the subject's
  // key, and "keyid" is taken from the issuer's.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  // X509_add_ext stores a copy, so the extension made here is freed whether or not adding it
  // worked.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for key, signed by signKey under issuer (null: self-signed); san empty makes a CA.
X509* MakeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* signKey, const char* san, long serial) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago until a day from now, 86400 seconds, so a small clock difference does
  // not make a new certificate invalid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400L);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* ext_issuer = issuer != nullptr ? issuer : cert;
  bool ok = true;
  // Only a null san makes a CA; an empty string would go to the server branch.
  if (san == nullptr) {
    ok = ok && AddExt(cert, ext_issuer, NID_basic_constraints, "critical,CA:TRUE");
    ok = ok && AddExt(cert, ext_issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    ok = ok && AddExt(cert, ext_issuer, NID_subject_key_identifier, "hash");
  } else {
    ok = ok && AddExt(cert, ext_issuer, NID_basic_constraints, "critical,CA:FALSE");
    ok = ok && AddExt(cert, ext_issuer, NID_key_usage, "critical,digitalSignature");
    ok = ok && AddExt(cert, ext_issuer, NID_ext_key_usage, "serverAuth");
    ok = ok && AddExt(cert, ext_issuer, NID_subject_alt_name, san);
    // This copies the issuer's subject key identifier, so the CA has to be complete, with that
    // extension, before a server certificate is made under it.
    ok = ok && AddExt(cert, ext_issuer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers the fields and extensions set above; a later
  // change would invalidate it.
  if (!ok || X509_sign(cert, signKey, EVP_sha256()) == 0) {
    X509_free(cert);
    return nullptr;
  }
  return cert;
}

bool WriteCert(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const bool ok = PEM_write_X509(f, cert) == 1;
  std::fclose(f);
  return ok;
}

bool WriteKey(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  // No cipher or password is given, so the key is written unencrypted.
  const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  return ok;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& strName) const {
  const std::string want = Lower(strName);
  // Names are compared without letter case and the first match wins. A missing header and one with
  // an empty value both give an empty string.
  for (const auto& [n, v] : headers) {
    if (Lower(n) == want) return v;
  }
  return {};
}

// One accepted connection: the socket and, for HTTPS, its TLS session. Reads and writes poll in short
// steps so that the stop ends every wait.
struct LoopbackHttpServer::Conn {
  int fd = -1;
  SSL* ssl = nullptr;
  std::atomic<bool>* pStop = nullptr;

  ~Conn() {
    // SSL_set_fd does not hand over the descriptor, so freeing the session leaves the socket open
    // and it is closed separately.
    if (ssl != nullptr) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
  bool WaitReadable(int nMs) {
    // Bytes that TLS has already decrypted no longer show on the socket; without this check poll
    // could wait while data is ready.
    if (ssl != nullptr && SSL_pending(ssl) > 0) return true;
    const uint64_t end = MonotonicMilliseconds() + nMs;
    while (!pStop->load()) {
      struct pollfd p = {fd, POLLIN, 0};
      // Steps of 20 ms let a stop be noticed soon. The deadline is checked after the poll, so even
      // a wait of 0 ms looks at the socket once.
      if (::poll(&p, 1, 20) > 0) return true;
      if (MonotonicMilliseconds() >= end) return false;
    }
    return false;
  }
  // Bytes read, 0 at the end of the stream or on an error, -1 when nothing came in nMs.
  int Read(char* p, int n, int nMs) {
    if (!WaitReadable(nMs)) return -1;
    if (ssl != nullptr) {
      const int r = SSL_read(ssl, p, n);
      if (r > 0) return r;
      const int e = SSL_get_error(ssl, r);
      // The socket was readable but held no complete application data, so this counts as nothing
      // yet and not as the end of the stream.
      return (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) ? -1 : 0;
    }
    const ssize_t r = ::recv(fd, p, static_cast<size_t>(n), 0);
    return r > 0 ? static_cast<int>(r) : 0;
  }
  bool Write(const std::string& s) {
    size_t done = 0;
    // A send may take only part of the text, so the loop goes on from the bytes already sent. A
    // stop in between makes the result false.
    while (done < s.size() && !pStop->load()) {
      int r;
      if (ssl != nullptr) {
        r = SSL_write(ssl, s.data() + done, static_cast<int>(s.size() - done));
      } else {
        r = static_cast<int>(::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL));
      }
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    return done == s.size();
  }
  // TRUE when the client has closed its side (or the connection broke).
  bool PeerClosed() {
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    char b;
    // Peeking leaves a waiting byte in the socket. A result of 0 means the client has ended its
    // stream, while data or "would block" means it is still there.
    return ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
};

LoopbackHttpServer::LoopbackHttpServer(ServerMode mode) : m_mode(mode) {
  if (mode != ServerMode::kHttp && !MakeCertificates()) return;
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) return;
  int one = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, so servers can run side by side; getsockname below
  // reads back which one it was.
  a.sin_port = 0;
  if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listenFd, 16) != 0) {
    ::close(m_listenFd);
    m_listenFd = -1;
    return;
  }
  socklen_t len = sizeof a;
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len);
  m_nPort = ntohs(a.sin_port);
  // Started last because the loop uses the listening socket. Each failure above returns before
  // this point, so no thread is left running.
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The threads have to be gone and their sessions freed before the TLS context and the
  // certificate folder are removed.
  Stop();
  if (m_pSslCtx != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(m_pSslCtx));
  if (!m_strDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
  }
}

void LoopbackHttpServer::Stop() {
  m_bStop.store(true);
  m_cv.notify_all();
  // The accept thread is joined first, so no connection or worker can be added while the lists are
  // taken down. A second call finds nothing to join and no open listener.
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    workers.swap(m_workers);
    // Ends a handshake or read that blocks on its socket.
    for (auto& c : m_conns) ::shutdown(c->fd, SHUT_RDWR);
  }
  // Joined without the mutex: a worker takes it to record a request and to fetch a reply, so
  // holding it here could deadlock.
  for (auto& w : workers) w.join();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_conns.clear();
  }
  if (m_listenFd >= 0) {
    ::close(m_listenFd);
    m_listenFd = -1;
  }
}

std::string LoopbackHttpServer::BaseUrl() const {
  if (m_mode == ServerMode::kHttp) return "http://127.0.0.1:" + std::to_string(m_nPort);
  // Both TLS modes use this name. With ServerMode::kHttps the certificate covers it; otherwise it
  // names wrong-host.invalid, so a client that checks the host must refuse it.
  return "https://localhost:" + std::to_string(m_nPort);
}

bool LoopbackHttpServer::MakeCertificates() {
  char tmpl[] = "/tmp/quillo-https-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return false;
  m_strDir = tmpl;
  m_strCaFile = m_strDir + "/ca.pem";
  m_strWrongCaFile = m_strDir + "/other-ca.pem";
  m_strCertFile = m_strDir + "/server.pem";
  m_strKeyFile = m_strDir + "/server-key.pem";

  EVP_PKEY* caKey = NewKey();
  EVP_PKEY* otherKey = NewKey();
  EVP_PKEY* serverKey = NewKey();
  X509* ca = nullptr;
  X509* other = nullptr;
  X509* server = nullptr;
  bool ok = caKey != nullptr && otherKey != nullptr && serverKey != nullptr;
  if (ok) ca = MakeCert(caKey, "Quillora Test CA", nullptr, caKey, nullptr, 1);
  // The second CA has the same name but another key and signs nothing for the server. A client
  // that trusts only its file must fail on the key, not on the name.
  if (ok) other = MakeCert(otherKey, "Quillora Test CA", nullptr, otherKey, nullptr, 2);
  const char* san = m_mode == ServerMode::kHttps ? "DNS:localhost,IP:127.0.0.1" : "DNS:wrong-host.invalid";
  const char* cn = m_mode == ServerMode::kHttps ? "localhost" : "wrong-host.invalid";
  ok = ok && ca != nullptr && other != nullptr;
  if (ok) server = MakeCert(serverKey, cn, ca, caKey, san, 3);
  ok = ok && server != nullptr && WriteCert(m_strCaFile, ca) && WriteCert(m_strWrongCaFile, other) &&
       WriteCert(m_strCertFile, server) && WriteKey(m_strKeyFile, serverKey);
  if (ok) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, which is why both can be
    // freed below on success too.
    ok = ctx != nullptr && SSL_CTX_use_certificate(ctx, server) == 1 && SSL_CTX_use_PrivateKey(ctx, serverKey) == 1;
    if (ctx != nullptr && !ok) SSL_CTX_free(ctx);
    if (ok) m_pSslCtx = ctx;
  }
  X509_free(ca);
  X509_free(other);
  X509_free(server);
  EVP_PKEY_free(caKey);
  EVP_PKEY_free(otherKey);
  EVP_PKEY_free(serverKey);
  return ok;
}

void LoopbackHttpServer::Script(ScriptedReply r) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script.push_back(std::move(r));
}

void LoopbackHttpServer::SetDefault(ScriptedReply r) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_default = std::move(r);
}

ScriptedReply LoopbackHttpServer::NextReply() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Scripted replies are used up in the order they were added; after that the default is copied
  // out for each further request.
  if (m_script.empty()) return m_default;
  ScriptedReply r = std::move(m_script.front());
  m_script.pop_front();
  return r;
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

size_t LoopbackHttpServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests.size();
}

bool LoopbackHttpServer::WaitForRequests(size_t n, int nTimeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A stop also ends the wait, so the count is checked again afterwards: waking up early with too
  // few requests gives false.
  return m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return m_requests.size() >= n || m_bStop.load(); }) &&
         m_requests.size() >= n;
}

void LoopbackHttpServer::AcceptLoop() {
  BlockSigPipe();
  while (!m_bStop.load()) {
    struct pollfd p = {m_listenFd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Counted before any handshake or request, so connections that fail later are included and the
    // number can exceed RequestCount.
    m_nConnections.fetch_add(1);
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    c->pStop = &m_bStop;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The list keeps the connection alive after its worker ends, so Stop can still use the
    // descriptor without meeting one that has been closed and reused.
    m_conns.push_back(c);
    m_workers.emplace_back([this, c] { Serve(c); });
  }
}

void LoopbackHttpServer::Serve(std::shared_ptr<Conn> c) {
  BlockSigPipe();
  ServeOne(*c);
  // The client sees the end of the stream now; the descriptor is closed when the server stops.
  ::shutdown(c->fd, SHUT_RDWR);
}

void LoopbackHttpServer::ServeOne(Conn& conn) {
  Conn* c = &conn;
  if (m_pSslCtx != nullptr) {
    // The handshake on a blocking socket, bounded by receive and send time-outs.
    struct timeval tv = {5, 0};
    ::setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    c->ssl = SSL_new(static_cast<SSL_CTX*>(m_pSslCtx));
    if (c->ssl == nullptr) return;
    SSL_set_fd(c->ssl, c->fd);
    if (SSL_accept(c->ssl) != 1) {
      // A failed handshake leaves entries in this thread's OpenSSL error queue, which could
      // mislead a later SSL_get_error. The session itself is freed with the connection.
      ERR_clear_error();
      return;
    }
  }
  // One request per connection: every reply closes it.
  std::string buffer;
  {
    // The head: up to the empty line.
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      char chunk[4096];
      const int r = c->Read(chunk, sizeof chunk, 10000);
      // The ten seconds apply to one read, not to the whole head. The size is checked before
      // appending, so the buffer may pass 1 MiB by at most one chunk.
      if (r <= 0 || buffer.size() > (1u << 20)) return;
      buffer.append(chunk, static_cast<size_t>(r));
    }
    RecordedRequest req;
    const std::string head = buffer.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    // The target is what lies between the first and the last space. For "GET /a HTTP/1.1" these
    // are at 3 and 6, which gives the two characters "/a". A line with fewer than two spaces ends
    // the connection unrecorded.
    const size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1) return;
    req.strMethod = requestLine.substr(0, sp1);
    req.strTarget = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    // A request without headers has no line break in its head, so the position goes to the end and
    // the loop is skipped.
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      const std::string line = head.substr(pos, e - pos);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string v = line.substr(colon + 1);
        // Only blanks before the value are dropped; those after it stay. A value of blanks alone
        // is recorded as empty.
        const size_t f = v.find_first_not_of(" \t");
        req.headers.emplace_back(line.substr(0, colon), f == std::string::npos ? std::string() : v.substr(f));
      }
      pos = e + 2;
    }
    const std::string lengthText = req.Header("Content-Length");
    // The body is measured by Content-Length alone: a missing header, or text that does not start
    // with a number, means no body.
    const size_t nBody = lengthText.empty() ? 0 : std::strtoul(lengthText.c_str(), nullptr, 10);
    if (nBody > (64u << 20)) return;
    // The 4 is the length of the empty-line mark. With the mark at 100 and a body of 20 bytes, the
    // request ends at 124.
    const size_t total = headEnd + 4 + nBody;
    while (buffer.size() < total) {
      char chunk[4096];
      const int r = c->Read(chunk, sizeof chunk, 10000);
      if (r <= 0) return;
      buffer.append(chunk, static_cast<size_t>(r));
    }
    req.strBody = buffer.substr(headEnd + 4, nBody);
    req.strRaw = buffer.substr(0, total);
    req.nArrivedMs = MonotonicMilliseconds();
    buffer.erase(0, total);
    {
      // The request is recorded before any reply goes out, so a client that has its answer will
      // find the request in the list. The lock ends before the waiters are woken.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(std::move(req));
    }
    m_cv.notify_all();

    // Fetched only after a complete request, so a broken handshake or a cut request uses up no
    // scripted reply.
    ScriptedReply reply = NextReply();
    if (reply.bClose) return;
    // The client gets no answer and the connection stays open until it gives up or the server
    // stops, which lets a test reach the client's own time-out.
    if (reply.bSilent) {
      while (!m_bStop.load() && !c->PeerClosed()) SleepMilliseconds(10);
      return;
    }
    const uint64_t until = MonotonicMilliseconds() + static_cast<uint64_t>(reply.nDelayMs > 0 ? reply.nDelayMs : 0);
    while (!m_bStop.load() && MonotonicMilliseconds() < until) SleepMilliseconds(5);
    if (m_bStop.load()) return;
    // Raw text is sent exactly as scripted, without a status line or length added, so a test can
    // send replies that are not well formed.
    if (reply.raw) {
      c->Write(*reply.raw);
      if (c->ssl != nullptr) SSL_shutdown(c->ssl);
      return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.nStatus) + " " + ReasonPhrase(reply.nStatus) + "\r\n";
    for (const auto& [n, v] : reply.headers) out += n + ": " + v + "\r\n";
    out += "Content-Length: " + std::to_string(reply.strBody.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.strBody;
    c->Write(out);
    // Sends the TLS closing message, by which the client can tell a finished reply from a cut
    // connection; the client's own closing message is not waited for.
    if (c->ssl != nullptr) SSL_shutdown(c->ssl);
  }
}

}  // namespace httptest
