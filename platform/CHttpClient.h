// One synchronous HTTP or HTTPS request through libcurl: the method, URL, header fields and body go out, the
// status, header fields and body come back, or an error that says why not. https is always verified, peer and
// host (the system's certificate store, or one CA file); only http and https are spoken; redirects are never
// followed; every wait and every reply is bounded.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string strMethod = "GET";   // GET, POST, PUT, DELETE, HEAD, ...
  std::string strUrl;              // http:// or https:// only
  HttpHeaderList headers;          // name, value; neither may hold CR or LF
  std::string strBody;             // sent as it is (with its length) when not empty, or always for POST and PUT
  std::string strCaFile;           // empty: the system's certificate store
  bool bUseProxy = true;           // false: no proxy, whatever the environment names
  int nConnectTimeoutMs = 10000;   // the connection, TLS handshake included
  int nTimeoutMs = 30000;          // the whole request, from start to the last byte of the reply
  size_t nMaxReplyBytes = 1 << 20; // the reply's body; its header fields are held to 64 KiB besides
  std::string strUserAgent = "Quillora";
  const std::atomic<bool>* pCancel = nullptr;  // when it turns true, the request ends with kCancelled
};

enum class HttpError {
  kNone = 0,
  kBadUrl,            // not an absolute http or https URL
  kBadScheme,         // a scheme other than http and https
  kBadHeader,         // a header field name or value that would break the request
  kResolve,           // the host name could not be resolved
  kConnect,           // the connection was refused or could not be made
  kTls,               // the TLS handshake failed or the peer's certificate was not accepted
  kTimeout,           // a time-out ended the request
  kReplyTooLarge,     // the reply passed nMaxReplyBytes (or its header fields 64 KiB)
  kTransfer,          // the connection broke, or the reply was not HTTP
  kCancelled,
  kInternal,          // libcurl could not be set up
};

struct HttpReply {
  HttpError nError = HttpError::kInternal;
  std::string strError;   // a readable reason when nError is not kNone
  long nStatus = 0;       // the HTTP status; 0 when no status line came
  HttpHeaderList headers; // of the final reply, in order, names as sent
  std::string strBody;

  bool Ok() const { return nError == HttpError::kNone; }
  // The first header field of that name (any letter case); empty when there is none.
  std::string Header(const std::string& strName) const;
};

class CHttpClient {
public:
  // Makes the request and waits for its end; safe to call from several threads at once.
  static HttpReply Perform(const HttpRequest& req);
  // The scheme of an absolute URL in lower case ("http", "https"), or empty when the URL has none.
  static std::string UrlScheme(const std::string& strUrl);
};
