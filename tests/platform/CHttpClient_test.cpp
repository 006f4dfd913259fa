// The HTTP client against the loopback test server: what goes on the wire, what comes back, the schemes and
// header fields it refuses, the verification of https, the time-outs and limits, redirects and proxies.
#include "platform/CHttpClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/Clock.h"
#include "tests/tools/LoopbackHttpServer.h"

using httptest::LoopbackHttpServer;
using httptest::ScriptedReply;
using httptest::ServerMode;

namespace {

// Builds the request that the tests then adjust. The time limits are short so that a server that
// does not answer cannot hold up the run.
HttpRequest Post(const std::string& url, std::string body) {
  HttpRequest r;
  r.strMethod = "POST";
  r.strUrl = url;
  r.strBody = std::move(body);
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Test", "one two"}};
  r.nConnectTimeoutMs = 2000;
  r.nTimeoutMs = 3000;
  return r;
}

// Sets an environment value for one test and puts the old one back.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // The old value is copied before setenv runs, which may make the pointer from getenv invalid.
    // The flag tells a variable that was set to nothing from one that was not set, so the
    // destructor restores either state.
    if (const char* old = std::getenv(name)) m_old = old, m_bHad = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_bHad) ::setenv(m_name, m_old.c_str(), 1);
    else ::unsetenv(m_name);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char* m_name;
  std::string m_old;
  bool m_bHad = false;
};

}  // namespace

TEST(CHttpClient, PostSendsRealHeaderFieldsAndBodyAndReadsTheReply) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  ScriptedReply reply = ScriptedReply::Status(201, "<result>ok</result>");
  // The spaces around the value are there to be trimmed, and the one inside must stay. The lookup
  // below uses lower case to show that the case of a field name does not matter.
  reply.headers = {{"X-Answer", "  forty two "}};
  server.Script(reply);

  const HttpReply r = CHttpClient::Perform(Post(server.BaseUrl() + "/svc/post.php?a=1", "message=A%3Cbr%2F%3E"));
  ASSERT_TRUE(r.Ok()) << r.strError;
  EXPECT_EQ(r.nStatus, 201);
  EXPECT_EQ(r.strBody, "<result>ok</result>");
  EXPECT_EQ(r.Header("x-answer"), "forty two");

  ASSERT_EQ(server.RequestCount(), 1u);
  const auto req = server.Requests()[0];
  EXPECT_EQ(req.strMethod, "POST");
  EXPECT_EQ(req.strTarget, "/svc/post.php?a=1");
  EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.Header("X-Test"), "one two");
  // The encoded body is 20 characters long and is sent as given, without a second encoding.
  EXPECT_EQ(req.Header("Content-Length"), "20");
  // An "Expect: 100-continue" field would make the client hold the body back until the server
  // agreed.
  EXPECT_EQ(req.Header("Expect"), "");
  EXPECT_EQ(req.strBody, "message=A%3Cbr%2F%3E");
  // Each field on a line of its own, ended by CR LF, the head ended by an empty line.
  EXPECT_NE(req.strRaw.find("\r\nX-Test: one two\r\n"), std::string::npos);
  // The body starts directly after the empty line.
  EXPECT_NE(req.strRaw.find("\r\n\r\nmessage="), std::string::npos);
}

TEST(CHttpClient, GetAndAnEmptyPost) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  HttpRequest get;
  // No method is set here, so the server's record below shows that the default is GET.
  get.strUrl = server.BaseUrl() + "/x";
  EXPECT_TRUE(CHttpClient::Perform(get).Ok());
  EXPECT_TRUE(CHttpClient::Perform(Post(server.BaseUrl() + "/y", "")).Ok());
  const auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].strMethod, "GET");
  EXPECT_EQ(reqs[0].strBody, "");
  EXPECT_EQ(reqs[1].strMethod, "POST");
  // A POST without a body still states its length of 0, so the server does not have to guess
  // whether one follows.
  EXPECT_EQ(reqs[1].Header("Content-Length"), "0");
}

TEST(CHttpClient, RefusesOtherSchemesBadUrlsAndHeaderFieldsThatBreakTheRequest) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  // Several cases use the port of a running server, so a request that got through would show up in
  // its connection count.
  const std::string port = std::to_string(server.Port());
  struct Case {
    std::string url;
    HttpHeaderList headers;
    HttpError want;
  } cases[] = {
      {"ftp://127.0.0.1:" + port + "/x", {}, HttpError::kBadScheme},
      {"file:///etc/passwd", {}, HttpError::kBadScheme},
      {"gopher://127.0.0.1:" + port + "/", {}, HttpError::kBadScheme},
      {"127.0.0.1:" + port + "/x", {}, HttpError::kBadUrl},
      {"", {}, HttpError::kBadUrl},
      {server.BaseUrl() + "/a b", {}, HttpError::kBadUrl},
      {server.BaseUrl() + "/x\r\nX-Evil: 1", {}, HttpError::kBadUrl},
      {server.BaseUrl() + "/x", {{"X-A", "1\r\nX-Evil: 2"}}, HttpError::kBadHeader},
      {server.BaseUrl() + "/x", {{"X-A\nB", "1"}}, HttpError::kBadHeader},
      {server.BaseUrl() + "/x", {{"", "1"}}, HttpError::kBadHeader},
  };
  for (const Case& c : cases) {
    HttpRequest r = Post(c.url, "a=1");
    // Replaces the fields that Post filled in, so the field given in the case is the only one that
    // can be at fault.
    r.headers = c.headers;
    const HttpReply got = CHttpClient::Perform(r);
    EXPECT_EQ(got.nError, c.want) << c.url;
    EXPECT_FALSE(got.strError.empty());
  }
  // Every case was refused before a connection was made, so no part of a broken request reached
  // the server.
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST(CHttpClient, NeverFollowsARedirect) {
  LoopbackHttpServer server, other;
  ASSERT_TRUE(server.Ok() && other.Ok());
  ScriptedReply moved = ScriptedReply::Status(302);
  moved.headers = {{"Location", other.BaseUrl() + "/stolen"}};
  server.Script(moved);
  const HttpReply r = CHttpClient::Perform(Post(server.BaseUrl() + "/x", "pwd=secret"));
  // A redirect counts as a completed exchange: Ok speaks of the transfer, and the status is left
  // to the caller. No connection to the second server means that the body was not passed on.
  ASSERT_TRUE(r.Ok()) << r.strError;
  EXPECT_EQ(r.nStatus, 302);
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(other.ConnectionCount(), 0u);
}

TEST(CHttpClient, TimeOutsEndASilentOrSlowServer) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  // The replies are used in the order they were scripted, one for each request below.
  server.Script(ScriptedReply::Silence());
  server.Script(ScriptedReply::Delayed(1500, "late"));
  server.Script(ScriptedReply::Delayed(200, "soon"));

  HttpRequest r = Post(server.BaseUrl() + "/x", "a");
  // 500 ms lies between the two delays: the reply after 1500 ms comes too late, and the one after
  // 200 ms arrives in time.
  r.nTimeoutMs = 500;
  uint64_t t0 = MonotonicMilliseconds();
  HttpReply got = CHttpClient::Perform(r);
  EXPECT_EQ(got.nError, HttpError::kTimeout);
  EXPECT_LT(MonotonicMilliseconds() - t0, 2000u);

  t0 = MonotonicMilliseconds();
  got = CHttpClient::Perform(r);
  EXPECT_EQ(got.nError, HttpError::kTimeout);
  // The bound is below the reply's delay of 1500 ms, so the client gave up by itself and did not
  // wait for the late answer.
  EXPECT_LT(MonotonicMilliseconds() - t0, 1400u);

  got = CHttpClient::Perform(r);
  ASSERT_TRUE(got.Ok()) << got.strError;
  EXPECT_EQ(got.strBody, "soon");
}

TEST(CHttpClient, BoundsTheReplyAndFailsOnGarbageOrACutReply) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  // The six replies belong to the six calls below in this order; adding or moving one shifts all
  // that follow.
  server.Script(ScriptedReply::Body(std::string(5000, 'x')));
  server.Script(ScriptedReply::Body(std::string(1000, 'y')));
  server.Script(ScriptedReply::Raw("garbage that is not HTTP at all\r\n\r\n"));
  server.Script(ScriptedReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."));
  server.Script(ScriptedReply::CloseAtOnce());
  server.Script(ScriptedReply::Raw("HTTP/1.1 200 OK\r\nX-Big: " + std::string(70000, 'h') + "\r\n\r\n"));

  HttpRequest r = Post(server.BaseUrl() + "/x", "a");
  r.nMaxReplyBytes = 1000;
  // 5000 bytes exceed the limit of 1000, while the next reply of exactly 1000 is accepted whole.
  EXPECT_EQ(CHttpClient::Perform(r).nError, HttpError::kReplyTooLarge);
  HttpReply fits = CHttpClient::Perform(r);
  ASSERT_TRUE(fits.Ok()) << fits.strError;
  EXPECT_EQ(fits.strBody.size(), 1000u);
  EXPECT_EQ(CHttpClient::Perform(r).nError, HttpError::kTransfer);
  // The head promises 100 bytes and ten arrive before the end, so the short body is an error and
  // is not returned as a complete reply.
  EXPECT_EQ(CHttpClient::Perform(r).nError, HttpError::kTransfer);
  EXPECT_EQ(CHttpClient::Perform(r).nError, HttpError::kTransfer);
  // The size is bounded for the head too: this reply has no body, only one field of 70000
  // characters.
  EXPECT_EQ(CHttpClient::Perform(r).nError, HttpError::kReplyTooLarge);
}

TEST(CHttpClient, ARefusedConnectionAndACancelledRequest) {
  uint16_t deadPort;
  {
    LoopbackHttpServer gone;
    ASSERT_TRUE(gone.Ok());
    // The port was just in use by a server that ends with this block, so nothing listens there
    // when the request is made.
    deadPort = gone.Port();
  }
  EXPECT_EQ(CHttpClient::Perform(Post("http://127.0.0.1:" + std::to_string(deadPort) + "/", "a")).nError,
            HttpError::kConnect);

  LoopbackHttpServer server;
  ASSERT_TRUE(server.Ok());
  server.Script(ScriptedReply::Silence());
  std::atomic<bool> cancel{false};
  HttpRequest r = Post(server.BaseUrl() + "/x", "a");
  // Much longer than the 4000 ms allowed below, so a timely end can only come from the cancelling.
  r.nTimeoutMs = 10000;
  r.pCancel = &cancel;
  std::thread canceller([&] {
    // Waits until the request has arrived, so the cancel hits a transfer that is under way and not
    // one that has yet to start.
    server.WaitForRequests(1, 3000);
    cancel.store(true);
  });
  const uint64_t t0 = MonotonicMilliseconds();
  EXPECT_EQ(CHttpClient::Perform(r).nError, HttpError::kCancelled);
  EXPECT_LT(MonotonicMilliseconds() - t0, 4000u);
  // The thread uses the server and the flag by reference, so it must end before they do.
  canceller.join();
}

TEST(CHttpClient, HttpsIsVerifiedAgainstTheGivenCa) {
  LoopbackHttpServer good(ServerMode::kHttps);
  ASSERT_TRUE(good.Ok());
  good.SetDefault(ScriptedReply::Body("secure"));

  HttpRequest r = Post(good.BaseUrl() + "/x", "pwd=1");
  // The test server's certificate is signed by a CA of its own, which the client accepts only when
  // given this file.
  r.strCaFile = good.CaFile();
  HttpReply got = CHttpClient::Perform(r);
  ASSERT_TRUE(got.Ok()) << got.strError;
  EXPECT_EQ(got.strBody, "secure");
  EXPECT_EQ(good.Requests().at(0).strBody, "pwd=1");

  // By address: the certificate names 127.0.0.1 too.
  r.strUrl = "https://127.0.0.1:" + std::to_string(good.Port()) + "/x";
  EXPECT_TRUE(CHttpClient::Perform(r).Ok());
  EXPECT_EQ(good.RequestCount(), 2u);

  // A CA that did not sign the certificate, and the system store, which does not know the test CA.
  r.strCaFile = good.WrongCaFile();
  EXPECT_EQ(CHttpClient::Perform(r).nError, HttpError::kTls);
  r.strCaFile.clear();
  EXPECT_EQ(CHttpClient::Perform(r).nError, HttpError::kTls);
  // Still the two requests from before: the failed handshakes came before any HTTP data, so the
  // body was never sent.
  EXPECT_EQ(good.RequestCount(), 2u);

  // A certificate from the right CA for another host.
  LoopbackHttpServer wrongHost(ServerMode::kHttpsWrongHost);
  ASSERT_TRUE(wrongHost.Ok());
  r.strUrl = wrongHost.BaseUrl() + "/x";
  r.strCaFile = wrongHost.CaFile();
  got = CHttpClient::Perform(r);
  EXPECT_EQ(got.nError, HttpError::kTls) << got.strError;
  // The connection was made but no request followed, so it was the check of the host name that
  // stopped it.
  EXPECT_GE(wrongHost.ConnectionCount(), 1u);
  EXPECT_EQ(wrongHost.RequestCount(), 0u);

  // Plain http to the TLS port is no HTTP reply.
  r.strUrl = "http://127.0.0.1:" + std::to_string(good.Port()) + "/x";
  // Which error comes depends on how the TLS side answers plain text, so the test asks only that
  // there is one.
  EXPECT_NE(CHttpClient::Perform(r).nError, HttpError::kNone);
}

TEST(CHttpClient, TheEnvironmentsProxyIsUsedOnlyWhenAllowed) {
  LoopbackHttpServer target, proxy;
  ASSERT_TRUE(target.Ok() && proxy.Ok());
  ScopedEnv env("http_proxy", proxy.BaseUrl());
  ScopedEnv noProxy("no_proxy", "");
  ScopedEnv noProxyUpper("NO_PROXY", "");

  HttpRequest r = Post(target.BaseUrl() + "/direct", "a");
  r.bUseProxy = false;
  ASSERT_TRUE(CHttpClient::Perform(r).Ok());
  EXPECT_EQ(target.RequestCount(), 1u);
  EXPECT_EQ(proxy.RequestCount(), 0u);

  r.bUseProxy = true;
  r.strUrl = target.BaseUrl() + "/proxied";
  ASSERT_TRUE(CHttpClient::Perform(r).Ok());
  // The count stays at 1 because the test proxy answers by itself and passes nothing on.
  EXPECT_EQ(target.RequestCount(), 1u);
  ASSERT_EQ(proxy.RequestCount(), 1u);
  // A request to a proxy carries the whole URL as its target and not just the path, since the
  // proxy has to know which host is meant.
  EXPECT_EQ(proxy.Requests()[0].strTarget, target.BaseUrl() + "/proxied");
}

TEST(CHttpClient, UrlScheme) {
  EXPECT_EQ(CHttpClient::UrlScheme("HTTPS://a/b"), "https");
  EXPECT_EQ(CHttpClient::UrlScheme("http://a"), "http");
  // A slash cannot be part of a scheme, so a "://" further along in a path does not make one.
  EXPECT_EQ(CHttpClient::UrlScheme("a/b://c"), "");
  EXPECT_EQ(CHttpClient::UrlScheme("://c"), "");
  EXPECT_EQ(CHttpClient::UrlScheme("nohost"), "");
}
