// HTTP and HTTPS requests through libcurl's easy interface, one handle per request.
#include "platform/CHttpClient.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cctype>
#include <mutex>

namespace {

constexpr size_t kMaxHeaderBytes = 64 * 1024;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool IsToken(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c <= 32 || c >= 127 || c == ':') return false;
  }
  return true;
}

struct Transfer {
  HttpReply* pReply;
  size_t nMaxBody;
  size_t nHeaderBytes = 0;
  bool bTooLarge = false;
  const std::atomic<bool>* pCancel;
  bool bCancelled = false;
};

size_t OnBody(char* p, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (t->pReply->strBody.size() + len > t->nMaxBody) {
    t->bTooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  t->pReply->strBody.append(p, len);
  return len;
}

size_t OnHeader(char* p, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  t->nHeaderBytes += len;
  if (t->nHeaderBytes > kMaxHeaderBytes) {
    t->bTooLarge = true;
    return 0;
  }
  std::string line(p, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 100 Continue, say): only the last reply's fields are kept.
    t->pReply->headers.clear();
    return len;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return len;
  std::string value = line.substr(colon + 1);
  const size_t first = value.find_first_not_of(" \t");
  value = first == std::string::npos ? std::string() : value.substr(first);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  t->pReply->headers.emplace_back(line.substr(0, colon), value);
  return len;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->pCancel != nullptr && t->pCancel->load()) {
    t->bCancelled = true;
    return 1;
  }
  return 0;
}

HttpError MapError(CURLcode rc) {
  switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpError::kBadScheme;
    case CURLE_URL_MALFORMAT: return HttpError::kBadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::kResolve;
    case CURLE_COULDNT_CONNECT: return HttpError::kConnect;
    case CURLE_OPERATION_TIMEDOUT: return HttpError::kTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE: return HttpError::kTls;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT: return HttpError::kInternal;
    default: return HttpError::kTransfer;
  }
}

HttpReply Fail(HttpError e, std::string strWhy) {
  HttpReply r;
  r.nError = e;
  r.strError = std::move(strWhy);
  return r;
}

// A write to a server that has closed may raise SIGPIPE in this thread (the TLS layer's writes): it is
// blocked while the request runs, and one that came is taken before the old mask returns.
class SigPipeBlock {
public:
  SigPipeBlock() {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
  }
  ~SigPipeBlock() {
    if (sigismember(&m_old, SIGPIPE) == 1) return;  // blocked before: leave it as it was
    const struct timespec zero = {0, 0};
    while (sigtimedwait(&m_set, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
  }

private:
  sigset_t m_set, m_old;
};

struct EasyHandle {
  CURL* p = curl_easy_init();
  curl_slist* pHeaders = nullptr;
  ~EasyHandle() {
    if (pHeaders != nullptr) curl_slist_free_all(pHeaders);
    if (p != nullptr) curl_easy_cleanup(p);
  }
};

}  // namespace

std::string HttpReply::Header(const std::string& strName) const {
  const std::string want = Lower(strName);
  for (const auto& [name, value] : headers) {
    if (Lower(name) == want) return value;
  }
  return {};
}

std::string CHttpClient::UrlScheme(const std::string& strUrl) {
  const size_t colon = strUrl.find("://");
  if (colon == std::string::npos || colon == 0) return {};
  const std::string scheme = strUrl.substr(0, colon);
  for (unsigned char c : scheme) {
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return Lower(scheme);
}

HttpReply CHttpClient::Perform(const HttpRequest& req) {
  const std::string scheme = UrlScheme(req.strUrl);
  if (scheme.empty()) return Fail(HttpError::kBadUrl, "not an absolute URL: " + req.strUrl);
  if (scheme != "http" && scheme != "https") return Fail(HttpError::kBadScheme, "scheme not allowed: " + scheme);
  if (HasLineBreak(req.strUrl) || req.strUrl.find_first_of(" \t") != std::string::npos)
    return Fail(HttpError::kBadUrl, "URL holds white space");
  if (!IsToken(req.strMethod)) return Fail(HttpError::kBadHeader, "bad method");
  for (const auto& [name, value] : req.headers) {
    if (!IsToken(name) || HasLineBreak(value)) return Fail(HttpError::kBadHeader, "bad header field: " + name);
  }
  if (HasLineBreak(req.strUserAgent)) return Fail(HttpError::kBadHeader, "bad agent name");

  GlobalInit();
  EasyHandle h;
  if (h.p == nullptr) return Fail(HttpError::kInternal, "libcurl could not make a handle");

  HttpReply reply;
  Transfer t{&reply, req.nMaxReplyBytes, 0, false, req.pCancel, false};
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* c = h.p;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_URL, req.strUrl.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!req.strCaFile.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, req.strCaFile.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  // An empty proxy name turns every proxy off, the environment's too.
  if (!req.bUseProxy) curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.nConnectTimeoutMs > 0 ? req.nConnectTimeoutMs : 1));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(req.nTimeoutMs > 0 ? req.nTimeoutMs : 1));
  curl_easy_setopt(c, CURLOPT_USERAGENT, req.strUserAgent.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.nMaxReplyBytes));

  const std::string method = req.strMethod;
  const bool bSendsBody = !req.strBody.empty() || method == "POST" || method == "PUT";
  if (method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (bSendsBody) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.strBody.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.strBody.data());
    if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  for (const auto& [name, value] : req.headers) {
    // "Name;" is libcurl's form of a field sent with an empty value ("Name:" would remove it).
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(h.pHeaders, line.c_str());
    if (next == nullptr) return Fail(HttpError::kInternal, "out of memory");
    h.pHeaders = next;
  }
  // The body goes out at once; no server is asked to agree first.
  if (curl_slist* next = curl_slist_append(h.pHeaders, "Expect:")) h.pHeaders = next;
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h.pHeaders);

  CURLcode rc;
  {
    SigPipeBlock block;
    rc = curl_easy_perform(c);
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.nStatus);
  if (rc == CURLE_OK) {
    reply.nError = HttpError::kNone;
    return reply;
  }
  if (t.bCancelled || rc == CURLE_ABORTED_BY_CALLBACK) {
    reply.nError = HttpError::kCancelled;
    reply.strError = "cancelled";
  } else if (t.bTooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    reply.nError = HttpError::kReplyTooLarge;
    reply.strError = "reply larger than " + std::to_string(req.nMaxReplyBytes) + " bytes";
  } else if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
    // The scheme was checked above: this is a reply that is not HTTP.
    reply.nError = HttpError::kTransfer;
    reply.strError = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  } else {
    reply.nError = MapError(rc);
    reply.strError = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  }
  return reply;
}
