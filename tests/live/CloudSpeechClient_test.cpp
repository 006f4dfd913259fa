// The cloud speech account client against the loopback HTTPS server: the login body and its replies, the
// signed project list request (the signature checked by the service's rule), and refused certificates.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "document/CConfiguration.h"
#include "live/CCloudSpeechClient.h"
#include "tests/tools/LoopbackHttpServer.h"

using httptest::LoopbackHttpServer;
using httptest::ScriptedReply;
using httptest::ServerMode;

namespace {

// Runs the account client by scripting a reply, making a call, and then checking the result code,
// the output strings and the request the server recorded. ClientFor aims a client at the server's
// port with either the matching CA file or a wrong one, which is how the certificate refusal is
// provoked. FixedNow pins the timestamp so that a signed request can be predicted, and QueryValue
// takes the signature back out of it. The parsing, encoding and scanning helpers are static and
// are mostly checked without a server.
CCloudSpeechClient ClientFor(const LoopbackHttpServer& server, bool bRightCa = true) {
  CloudServiceSettings s;
  s.strHost = "localhost:" + std::to_string(server.Port());
  s.strCaFile = bRightCa ? server.CaFile() : server.WrongCaFile();
  s.nTimeoutMs = 5000;
  return CCloudSpeechClient(s);
}

// Milliseconds since 1970 in UTC, the unit SetClock's function must return.
int64_t FixedNow() { return 1714979289123;  /* 2024-05-06T07:08:09.123Z */ }

// Returns the value still URL-encoded, or an empty string when the name is absent. It takes the
// first match of the name plus "=", so "signature" does not stop at "signature_version=", but a
// name that ends another one would match there.
std::string QueryValue(const std::string& target, const std::string& name) {
  const size_t at = target.find(name + "=");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 1;
  const size_t end = target.find('&', from);
  // The last parameter has no "&" after it, so its value runs to the end of the target.
  return target.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

TEST(CloudSpeechClient, LoginBodyAndKeys) {
  LoopbackHttpServer server(ServerMode::kHttps);
  ASSERT_TRUE(server.Ok());
  server.Script(ScriptedReply::Body("{\"access_key\": \"AK1\", \"secret_key\":\"SK1\"}"));
  std::string ak, sk, serverError, message;
  EXPECT_EQ(0, ClientFor(server).LoginCloudAccount("me.you@ex.com", "p\"w\\d", ak, sk, serverError, message)) << message;
  EXPECT_EQ("AK1", ak);
  EXPECT_EQ("SK1", sk);
  const auto requests = server.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].strMethod);
  EXPECT_EQ("/tts/v1.0/auth_credentials", requests[0].strTarget);
  EXPECT_EQ("application/json", requests[0].Header("Content-Type"));
  // The two fields are escaped differently: the address is URL-encoded, with "." as %2E and "@" as
  // %40, while the password gets only JSON escapes for its quote and backslash. Tabs and line
  // breaks are compared too.
  EXPECT_EQ("{\n\t\"email\":\t\"me%2Eyou%40ex%2Ecom\",\n\t\"password\":\t\"p\\\"w\\\\d\"\n}", requests[0].strBody);

  // The keys land sealed in the settings file.
  CConfiguration cfg;
  cfg.m_SpeechToTextEngineAccessKey = ak;
  // A long, distinctive text replaces "SK1", so the search in the saved file cannot hit a short
  // chance match.
  cfg.m_SpeechToTextEngineSecretKey = "secret-key-text";
  const std::string file = testing::TempDir() + "cloud-settings.conf";
  ASSERT_TRUE(cfg.Save(file));
  std::ifstream in(file);
  const std::string stored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(std::string::npos, stored.find("secret-key-text"));
}

TEST(CloudSpeechClient, LoginFailures) {
  LoopbackHttpServer server(ServerMode::kHttps);
  ASSERT_TRUE(server.Ok());
  std::string ak, sk, serverError, message;
  const std::string invalid = "Error logging in to Morvane Cloud.\n\nInvalid username or password.";
  // A reply with only one of the two keys counts as a failed login, and the key that did arrive is
  // not handed out.
  server.Script(ScriptedReply::Body("{\"access_key\":\"AK\"}"));
  EXPECT_NE(0, ClientFor(server).LoginCloudAccount("u", "p", ak, sk, serverError, message));
  EXPECT_EQ(invalid, message);
  EXPECT_TRUE(ak.empty() && sk.empty());
  server.Script(ScriptedReply::Status(401, "{\"error\": \"Bad credentials\"}"));
  EXPECT_NE(0, ClientFor(server).LoginCloudAccount("u", "p", ak, sk, serverError, message));
  EXPECT_EQ(invalid, message);
  // The server's own text comes back separately, while message keeps the general wording.
  EXPECT_EQ("Bad credentials", serverError);
  server.Script(ScriptedReply::Status(500));
  EXPECT_NE(0, ClientFor(server).LoginCloudAccount("u", "p", ak, sk, serverError, message));
  EXPECT_EQ("Error logging in to Morvane Cloud.\n\nQueryInfoStatusCode returned HTTP Status Code 500.", message);
  server.Script(ScriptedReply::Body(""));
  EXPECT_NE(0, ClientFor(server).LoginCloudAccount("u", "p", ak, sk, serverError, message));
  EXPECT_EQ("Error logging in to Morvane Cloud.\n\nResponse length = 0.", message);
  // No host set.
  CCloudSpeechClient none{CloudServiceSettings{}};
  EXPECT_NE(0, none.LoginCloudAccount("u", "p", ak, sk, serverError, message));
  EXPECT_EQ("Error logging in to Morvane Cloud.\n\nAfxParseURL failed.", message);
  // A certificate of another CA: refused before anything is sent, the password in no message.
  const size_t before = server.RequestCount();
  EXPECT_NE(0, ClientFor(server, false).LoginCloudAccount("u", "hunter2", ak, sk, serverError, message));
  EXPECT_EQ(before, server.RequestCount());
  // Only the opening is compared, as the rest of the text is left open here.
  EXPECT_EQ(0u, message.find("Error logging in to Morvane Cloud.\n\n"));
  EXPECT_EQ(std::string::npos, message.find("hunter2"));
}

TEST(CloudSpeechClient, SignedProjectList) {
  LoopbackHttpServer server(ServerMode::kHttps);
  ASSERT_TRUE(server.Ok());
  server.Script(ScriptedReply::Body(
      "{\"projects\":[{\"id\":\"p1\",\"name\":\"News\",\"language\":\"en-US\"},{\"id\":\"p2\",\"name\":\"Doc\","
      "\"language\":\"fr\"}]}"));
  CCloudSpeechClient client = ClientFor(server);
  // Must be set before the call, since the timestamp goes into both the query and the signature.
  client.SetClock(FixedNow);
  CloudProjects projects;
  std::string message;
  ASSERT_EQ(0, client.GetCloudProjects("AK", "the secret", projects, message)) << message;
  EXPECT_EQ((std::vector<std::string>{"p1", "p2"}), projects.ids);
  // Each name is built as "name (language) [id]" and sits at the same index as its id.
  EXPECT_EQ((std::vector<std::string>{"News (en-US) [p1]", "Doc (fr) [p2]"}), projects.names);
  const auto req = server.Requests().at(0);
  EXPECT_EQ("GET", req.strMethod);
  EXPECT_EQ(0u, req.strTarget.find("/tts/v1.0/projects?access_key=AK&signature_version=2&timestamp="
                                   "2024-05-06T07%3A08%3A09.123Z&signature="));
  // The service's check: the HMAC of the string to sign, in base64, URL-encoded.
  const std::string host = "localhost:" + std::to_string(server.Port());
  // Four lines are signed: method, host with port, path, and the query without its signature. The
  // path is signed as /projects although the request goes to /tts/v1.0/projects.
  const std::string toSign =
      "GET\n" + host + "\n/projects\naccess_key=AK&signature_version=2&timestamp=2024-05-06T07%3A08%3A09.123Z";
  // Base64 may contain "+", "/" and "=", so the signature is encoded before it goes into the
  // query.
  EXPECT_EQ(CCloudSpeechClient::UrlEncode(CCloudSpeechClient::Signature("the secret", toSign)),
            QueryValue(req.strTarget, "signature"));
  // A fixed answer is needed as well, because the comparison above uses the client's own Signature
  // on both sides and would miss an error they share.
  EXPECT_EQ("avqQRqlXnK0UOjhMG1ZLmiUNJ9b2pj+fIL86dZTJ4sY=", CCloudSpeechClient::Signature("key", "text"));
}

TEST(CloudSpeechClient, ProjectReplies) {
  // Each stage of parsing has its own code: 4 empty, 5 not JSON, 6 not an object, 7 projects not
  // an array. Entries of the wrong type inside the array do not fail the call.
  const struct {
    const char* reply;
    int result;
    const char* message;
  } cases[] = {
      {"{\"projects\":[]}", 0, ""},
      {"", 4, "Error obtaining project list.\n\nResponse length = 0."},
      {"not json", 5, "Error obtaining project list.\n\nResponse json_reader.parse failed."},
      {"[1,2]", 6, "Error obtaining project list.\n\nResponse json_value is not object."},
      {"{\"projects\":{}}", 7, "Error obtaining project list.\n\nResponse projects is not array."},
      {"{\"projects\":[1,{\"id\":5}]}", 0, ""},
  };
  for (const auto& c : cases) {
    CloudProjects p;
    std::string message;
    EXPECT_EQ(c.result, CCloudSpeechClient::ParseProjects(c.reply, p, message)) << c.reply;
    EXPECT_EQ(c.message, message) << c.reply;
  }
  // Deep nesting is refused rather than followed.
  const std::string deep = "{\"projects\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  CloudProjects p;
  std::string message;
  EXPECT_EQ(5, CCloudSpeechClient::ParseProjects(deep, p, message));

  LoopbackHttpServer server(ServerMode::kHttps);
  ASSERT_TRUE(server.Ok());
  server.Script(ScriptedReply::Silence());
  // Built by hand rather than with ClientFor, whose 5000 ms time-out would make the silent reply
  // slow to test.
  CloudServiceSettings s;
  s.strHost = "localhost:" + std::to_string(server.Port());
  s.strCaFile = server.CaFile();
  s.nTimeoutMs = 500;
  EXPECT_EQ(2, CCloudSpeechClient(s).GetCloudProjects("a", "b", p, message));  // a reply that never comes
  EXPECT_EQ(1, CCloudSpeechClient(CloudServiceSettings{}).GetCloudProjects("a", "b", p, message));
}

TEST(CloudSpeechClient, ReplyScanner) {
  // The last argument decides whether a comma ends the value: with true, A,B gives A; with false,
  // an error text keeps its comma. White space after the colon and the quotes are left out.
  EXPECT_EQ("AK", CCloudSpeechClient::ScanReplyValue("{\"access_key\":\t \"AK\",", "\"access_key\":", true));
  EXPECT_EQ("A", CCloudSpeechClient::ScanReplyValue("\"access_key\":A,B", "\"access_key\":", true));
  EXPECT_EQ("bad, really", CCloudSpeechClient::ScanReplyValue("\"error\": \"bad, really\"}", "\"error\":", false));
  EXPECT_EQ("", CCloudSpeechClient::ScanReplyValue("{}", "\"error\":", false));
  // A key at the very end of the reply has no value to read and gives an empty string, the same as
  // a missing key.
  EXPECT_EQ("", CCloudSpeechClient::ScanReplyValue("\"error\":", "\"error\":", false));
  // The dot is encoded too and a space becomes %20, not "+".
  EXPECT_EQ("a%2Eb%40c%20d", CCloudSpeechClient::UrlEncode("a.b@c d"));
  // Here only the colons are encoded; the dot before the milliseconds stays, unlike in UrlEncode.
  EXPECT_EQ("2024-05-06T07%3A08%3A09.123Z", CCloudSpeechClient::Timestamp(1714979289123));
}

}  // namespace
