// The cloud speech account client.
#include "live/CCloudSpeechClient.h"

#include <json/json.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <sstream>

#include "document/CConfiguration.h"
#include "platform/CHttpClient.h"

namespace {

constexpr const char* kLoginError = "Error logging in to Morvane Cloud.\n\n";
constexpr const char* kProjectsError = "Error obtaining project list.\n\n";

int64_t SystemNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Takes three bytes at a time as one 24-bit number and writes four characters of 6 bits each, with
// "=" where input is lacking. The single byte 0x4D becomes "TQ==", and the 32 bytes of an
// HMAC-SHA256 become 44 characters ending in one "=".
std::string Base64(const unsigned char* p, size_t n) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < n; i += 3) {
    const uint32_t v = (uint32_t(p[i]) << 16) | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < n ? kAlphabet[v & 63] : '=');
  }
  return out;
}

}  // namespace

// Copies only the host and the CA file; the time-out keeps its default of 30000 ms.
CloudServiceSettings CCloudSpeechClient::FromSettings(const CConfiguration& cfg) {
  CloudServiceSettings s;
  s.strHost = cfg.m_SpeechToTextEngineApiHost;
  s.strCaFile = cfg.m_SpeechToTextEngineCaFile;
  return s;
}

bool CCloudSpeechClient::HostIsUsable() const {
  const std::string& h = m_settings.strHost;
  if (h.empty() || h.size() > 255) return false;
  for (char c : h)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':'))
      return false;
  return true;
}

// Stricter than URLs need: "-", "." and "_" are encoded too. "@" becomes "%40", and the "+", "/"
// and "=" of a base64 signature become "%2B", "%2F" and "%3D".
std::string CCloudSpeechClient::UrlEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string CCloudSpeechClient::JsonEscape(std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  // Read as unsigned, so bytes from 0x80 up do not look like control characters and UTF-8 text
  // passes unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

// A plain text search rather than a JSON parse. The key is passed with its quotes and colon, so a
// reply that puts a blank before the colon does not match. From "access_key": "abc", it returns
// abc. Escapes in the value are not decoded.
std::string CCloudSpeechClient::ScanReplyValue(std::string_view reply, std::string_view key, bool bStopAtComma) {
  const size_t at = reply.find(key);
  if (at == std::string_view::npos) return {};
  size_t i = at + key.size();
  while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t' || reply[i] == '"')) ++i;
  std::string value;
  for (; i < reply.size(); ++i) {
    const char c = reply[i];
    if (c == '"' || c == '}' || c == '\r' || c == '\n' || (bStopAtComma && c == ',')) break;
    value.push_back(c);
  }
  return value;
}

// Posts the credentials and reads the reply even when the request went wrong, so that the server's
// own error text can be returned. Returns 1 for an unusable host, 2 for no reply text, 3 for a
// missing key and 4 for keys in an unsuccessful reply. The outputs are cleared first, so nothing
// from an earlier login remains.
int CCloudSpeechClient::LoginCloudAccount(const std::string& strUserName, const std::string& strPassword,
                                          std::string& strAccessKey, std::string& strSecretKey,
                                          std::string& strServerError, std::string& strMessage) const {
  strAccessKey.clear();
  strSecretKey.clear();
  strServerError.clear();
  strMessage.clear();
  if (!HostIsUsable()) {
    strMessage = std::string(kLoginError) + "AfxParseURL failed.";
    return 1;
  }
  HttpRequest req;
  req.strMethod = "POST";
  req.strUrl = "https://" + m_settings.strHost + "/tts/v1.0/auth_credentials";
  req.strCaFile = m_settings.strCaFile;
  req.nTimeoutMs = m_settings.nTimeoutMs;
  req.headers = {{"Content-Type", "application/json"}};
  // A quote or a backslash in the password must not end its JSON string.
  req.strBody = "{\n\t\"email\":\t\"" + UrlEncode(strUserName) + "\",\n\t\"password\":\t\"" + JsonEscape(strPassword) +
                "\"\n}";
  const HttpReply reply = CHttpClient::Perform(req);
  // Both failures only note their message and go on, because the body may still explain them.
  if (!reply.Ok()) {
    strMessage = std::string(kLoginError) + "CInternetException: " + reply.strError;
  } else if (reply.nStatus < 200 || reply.nStatus > 299) {
    strMessage = std::string(kLoginError) + "QueryInfoStatusCode returned HTTP Status Code " +
                 std::to_string(reply.nStatus) + ".";
  }
  const std::string& text = reply.strBody;
  if (text.empty()) {
    // A message from the transport or the status says more than an empty reply does, so it is
    // kept.
    if (strMessage.empty()) strMessage = std::string(kLoginError) + "Response length = 0.";
    return 2;
  }
  strAccessKey = ScanReplyValue(text, "\"access_key\":", true);
  strSecretKey = ScanReplyValue(text, "\"secret_key\":", true);
  strServerError = ScanReplyValue(text, "\"error\":", false);
  // One key without the other is useless, so both are dropped. This message replaces one noted
  // earlier for the status.
  if (strAccessKey.empty() || strSecretKey.empty()) {
    strAccessKey.clear();
    strSecretKey.clear();
    strMessage = std::string(kLoginError) + "Invalid username or password.";
    return 3;
  }
  if (!strMessage.empty()) {  // keys in a reply that was not a success are not taken
    strAccessKey.clear();
    strSecretKey.clear();
    return 4;
  }
  return 0;
}

// The colons are escaped here because the result goes as it stands into the query that is both
// signed and sent; "-" and "." stay plain, which UrlEncode would not allow. 1001 ms gives
// "1970-01-01T00%3A00%3A01.001Z".
std::string CCloudSpeechClient::Timestamp(int64_t nUtcMilliseconds) {
  const std::time_t secs = static_cast<std::time_t>(nUtcMilliseconds / 1000);
  std::tm t{};
  gmtime_r(&secs, &t);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &t);
  char ms[8];
  std::snprintf(ms, sizeof ms, "%03d", static_cast<int>(nUtcMilliseconds % 1000));
  std::string s = std::string(buf) + "." + ms + "Z";
  std::string out;
  for (char c : s) {
    if (c == ':')
      out += "%3A";
    else
      out.push_back(c);
  }
  return out;
}

// The HMAC yields raw bytes and their count in len; the base64 still holds characters that need
// UrlEncode before it goes into a URL.
std::string CCloudSpeechClient::Signature(const std::string& strKey, const std::string& strText) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), strKey.data(), static_cast<int>(strKey.size()), reinterpret_cast<const unsigned char*>(strText.data()),
       strText.size(), mac, &len);
  return Base64(mac, len);
}

// Checks the reply from the outside in, and each stage has its own code: empty 4, not JSON 5, not
// an object 6, no project array 7. Projects are added to what the caller passes, so
// GetCloudProjects empties the lists first. An empty array is a success.
int CCloudSpeechClient::ParseProjects(const std::string& strReply, CloudProjects& projects, std::string& strMessage) {
  if (strReply.empty()) {
    strMessage = std::string(kProjectsError) + "Response length = 0.";
    return 4;
  }
  Json::CharReaderBuilder builder;
  // Limits the nesting, so a deeply nested reply cannot exhaust the stack. JsonCpp throws when the
  // limit is passed, hence the catch below.
  builder["stackLimit"] = kMaxJsonDepth;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool parsed = false;
  try {
    parsed = reader->parse(strReply.data(), strReply.data() + strReply.size(), &root, &errors);
  } catch (const std::exception&) {
    parsed = false;  // too deep
  }
  if (!parsed) {
    strMessage = std::string(kProjectsError) + "Response json_reader.parse failed.";
    return 5;
  }
  if (!root.isObject()) {
    strMessage = std::string(kProjectsError) + "Response json_value is not object.";
    return 6;
  }
  const Json::Value& list = root["projects"];
  if (!list.isArray()) {
    strMessage = std::string(kProjectsError) + "Response projects is not array.";
    return 7;
  }
  // Takes a member as text whether it was sent as a string or a number, so id 7 and id "7" both
  // give "7". A missing member, another type or an entry that is not an object gives an empty
  // string.
  auto text = [](const Json::Value& v, const char* name) {
    const Json::Value& m = v.isObject() ? v[name] : Json::Value();
    return m.isString() ? m.asString() : m.isNumeric() ? m.asString() : std::string();
  };
  for (const Json::Value& p : list) {
    const std::string id = text(p, "id");
    // Both lists grow together, so an index chosen among the names also finds the id. Name "News",
    // language "en" and id 7 show as "News (en) [7]".
    projects.ids.push_back(id);
    projects.names.push_back(text(p, "name") + " (" + text(p, "language") + ") [" + id + "]");
  }
  return 0;
}

// Signs the query and sends that same query with the signature appended. Returns 1 for an unusable
// host, 2 when the exchange fails, and otherwise the result of ParseProjects.
int CCloudSpeechClient::GetCloudProjects(const std::string& strAccessKey, const std::string& strSecretKey,
                                         CloudProjects& projects, std::string& strMessage) const {
  projects = {};
  strMessage.clear();
  if (!HostIsUsable()) {
    strMessage = std::string(kProjectsError) + "OpenURL failed.";
    return 1;
  }
  const std::string query = "access_key=" + UrlEncode(strAccessKey) + "&signature_version=2&timestamp=" +
                            Timestamp(m_pfnNowMs ? m_pfnNowMs() : SystemNowMs());
  // Method, host, path and query, each on its own line. The path is signed without the "/tts/v1.0"
  // that the URL has, and the query must match the sent one byte for byte.
  const std::string toSign = "GET\n" + m_settings.strHost + "\n/projects\n" + query;
  HttpRequest req;
  req.strUrl = "https://" + m_settings.strHost + "/tts/v1.0/projects?" + query + "&signature=" +
               UrlEncode(Signature(strSecretKey, toSign));
  req.strCaFile = m_settings.strCaFile;
  req.nTimeoutMs = m_settings.nTimeoutMs;
  const HttpReply reply = CHttpClient::Perform(req);
  if (!reply.Ok()) {
    strMessage = std::string(kProjectsError) + "CInternetException: " + reply.strError + ".";
    return 2;
  }
  return ParseProjects(reply.strBody, projects, strMessage);
}
