// The cloud speech service's account client: a login that trades the operator's e-mail address and
// password for an access key and a secret key, and the signed request that lists the operator's projects.
// HTTPS only and always verified (the system's store, or a CA file of the settings); the API host is a
// setting, and without one every request fails. The password and the keys never reach a log or a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CConfiguration;

struct CloudServiceSettings {
  std::string strHost;    // "api.example.net" or "host:port"
  std::string strCaFile;  // empty: the system's certificate store
  int nTimeoutMs = 30000;
};

struct CloudProjects {
  std::vector<std::string> ids;
  std::vector<std::string> names;  // "name (language) [id]"
};

class CCloudSpeechClient {
public:
  static constexpr int kMaxJsonDepth = 64;

  explicit CCloudSpeechClient(CloudServiceSettings settings) : m_settings(std::move(settings)) {}
  static CloudServiceSettings FromSettings(const CConfiguration& cfg);

  // 0 with both keys; otherwise non-zero with the message for the operator and the server's error text.
  int LoginCloudAccount(const std::string& strUserName, const std::string& strPassword, std::string& strAccessKey,
                        std::string& strSecretKey, std::string& strServerError, std::string& strMessage) const;
  // 0 with the project ids and display names; 1 to 7 with the message.
  int GetCloudProjects(const std::string& strAccessKey, const std::string& strSecretKey, CloudProjects& projects,
                       std::string& strMessage) const;

  // Letters and digits stay; every other byte becomes "%" and two upper-case hexadecimal digits.
  static std::string UrlEncode(std::string_view text);
  // The text as the inside of a JSON string.
  static std::string JsonEscape(std::string_view text);
  // The login reply's values: the text after the key's colon, past blanks, tabs and quotes, up to the next
  // quote, "}", CR or LF (and "," for the keys). Empty when the key is missing.
  static std::string ScanReplyValue(std::string_view reply, std::string_view key, bool bStopAtComma);
  // "2024-05-06T07%3A08%3A09.123Z" for a UTC time in milliseconds since 1970.
  static std::string Timestamp(int64_t nUtcMilliseconds);
  // The base64 of the HMAC-SHA256 of the text under the key.
  static std::string Signature(const std::string& strKey, const std::string& strText);
  // Reads the project list reply; 0, or 4 to 7 with the message as GetCloudProjects gives them.
  static int ParseProjects(const std::string& strReply, CloudProjects& projects, std::string& strMessage);

  // The clock of the time stamps (tests fix it); null: the system's.
  void SetClock(int64_t (*pfnNowMs)()) { m_pfnNowMs = pfnNowMs; }

private:
  bool HostIsUsable() const;

  CloudServiceSettings m_settings;
  int64_t (*m_pfnNowMs)() = nullptr;
};
