// The web caption targets against a loopback server: the raw requests each service receives, the judgement
// of their replies, failures that switch one target off while the others run on, https verification, a
// slow server that must not hold the caption output up, and a log that never shows a password.
#include <gtest/gtest.h>

#include <ctime>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "live/CBwkStream.h"
#include "live/WebCaptionRequests.h"
#include "platform/TextEncoding.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"
#include "tests/live/LiveTestSupport.h"

using namespace livetest;
using httptest::ScriptedReply;
using httptest::ServerMode;

namespace {

// CEA-608 preamble address codes without the parity bit. They put the text that follows on caption
// row 14 or 15, so a test can build captions whose rows become separate lines in a post.
const std::vector<uint8_t> kRow14 = {0x14, 0x40}, kRow15 = {0x14, 0x60};

// Builds a whole pop-on caption: text loaded out of sight, then shown by the end-of-caption code,
// which is what makes it ready to post. The codes take two bytes each and the text one byte a
// letter, so "ONE" gives 2 + 3 + 2 = 7 bytes.
std::vector<uint8_t> PopOn(const std::string& a) { return Cat({kRcl, T(a), kEoc}); }
std::vector<uint8_t> TwoRows(const std::string& a, const std::string& b) {
  return Cat({kRcl, kRow14, T(a), kRow15, T(b), kEoc});
}

// The instant is built from local time, because the stamps expected below are local too. That
// keeps the tests independent of the machine's time zone. With tm_isdst at -1, mktime works out
// daylight saving itself. The year counts from 1900 and the month from 0, so 11 is December, and
// the added 456 must come back as the stamp's milliseconds.
int64_t FixedWallMs() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 27;
  t.tm_hour = 10;
  t.tm_min = 20;
  t.tm_sec = 30;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t)) * 1000 + 456;
}

}  // namespace

TEST(WebCaptionTargets, UvaultReceivesItsXmlBody) {
  StreamFixture f;
  // The timestamp element carries this value unchanged, so it must be fixed before the caption is
  // fed for the whole body to be comparable as one string.
  f.stream.SetWallClock([] { return int64_t{1798000000123}; });
  f.Start(kStreamUvault);
  f.Feed(PopOn("HI"));
  const auto posts = f.Posts("/uvault/post");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].strMethod, "POST");
  EXPECT_EQ(posts[0].Header("Content-Type"), "text/xml");
  EXPECT_EQ(posts[0].strBody,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <id><![CDATA[station-7]]></id>\n"
            "  <pwd><![CDATA[uv-secret-pw]]></pwd>\n  <text><![CDATA[HI]]></text>\n"
            "  <data><![CDATA[FCBISRQv]]></data>\n  <timestamp>1798000000123</timestamp>\n</root>");
  EXPECT_EQ(posts[0].Header("Content-Length"), std::to_string(posts[0].strBody.size()));
  // The fixture's ordinary reply reports no fault, so the target must stay on after its post.
  EXPECT_TRUE(f.stream.IsTargetActive(kStreamUvault));
}

// Calls the body builder directly, with no server, so that awkward values can be placed in the id,
// password and text.
TEST(WebCaptionTargets, UvaultBodySplitsEveryCdataEnd) {
  // A CDATA section ends at its first "]]>" (XML 1.0, 2.7): each one inside a value closes the section after
  // "]]" and opens another for ">", so the element's text is the value as it stands.
  const std::string body = BuildUvaultBody("a]]>b", "p]]>]]>w", "x]]]>y", "", 5);
  // With "x]]]>y" only the last two brackets belong to the end mark. The first stays plain text,
  // so the section closes after "x]]]" and the next one begins with ">y". The password holds two
  // end marks and so becomes three sections, and an empty data value still gets its own empty
  // section.
  EXPECT_EQ(body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n"
            "  <id><![CDATA[a]]]]><![CDATA[>b]]></id>\n"
            "  <pwd><![CDATA[p]]]]><![CDATA[>]]]]><![CDATA[>w]]></pwd>\n"
            "  <text><![CDATA[x]]]]]><![CDATA[>y]]></text>\n"
            "  <data><![CDATA[]]></data>\n  <timestamp>5</timestamp>\n</root>");
  // The password stays hidden in the logged body, however it is split.
  EXPECT_EQ(MaskUvaultBody(body).find("p]]"), std::string::npos);
  // The mask has to replace everything between the pwd tags with one section. Stopping at the
  // first section's end would leave the later pieces of the password readable.
  EXPECT_NE(MaskUvaultBody(body).find("<pwd><![CDATA[********]]></pwd>"), std::string::npos) << MaskUvaultBody(body);
}

TEST(WebCaptionTargets, LiveTextStreamPostsEncodedLinesWithBreakTags) {
  StreamFixture f;
  f.Start(kStreamLiveTextStream);
  f.Feed(TwoRows("A", "B"));
  const auto posts = f.Posts("/lts");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].strTarget, "/lts/postmsg.php");
  EXPECT_EQ(posts[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // Each row is followed by a break tag, the last one included, so the message is "A<br/>B<br/>"
  // before encoding. Spaces become %20 and not a plus sign, and the password is encoded in the
  // same way.
  EXPECT_EQ(posts[0].strBody, "message=A%3Cbr%2F%3EB%3Cbr%2F%3E&meeting_id=42&edit_pw=p%40ss%20word");
}

// Source settings are filled for several targets at once, then copied one kind at a time into the
// same stream, to show which fields each kind brings with it.
TEST(WebCaptionTargets, EachTargetCopiesItsOwnSettings) {
  CConfiguration c;
  c.m_UvaultUrl = "http://u/";
  c.m_UvaultPassword = "pw";
  c.m_UvaultId = "id";
  c.m_UvaultTimeOut = 7;
  c.m_BwkStreamUvaultLogFileName = "/tmp/x.log";
  c.m_YouTubeUrl = "http://y/?a=1";
  c.m_YouTubeTimeOffset = 99;
  c.m_YouTubeUseProxy = 1;
  CCaptionControl cc;
  cc.m_strMessageEntryLiveUrl = "http://l";
  cc.m_nMessageEntryMeetingId = 5;
  cc.m_strMessageEntryPassword = "edit";
  cc.m_nMessageEntryTimeOut = 4;
  CBwkStream stream;
  stream.CopyTargetSettings(kStreamLiveTextStream, c, cc);
  StreamTargetSettings s = stream.GetTargetSettings();
  EXPECT_EQ(s.strLiveTextStreamUrl, "http://l");
  EXPECT_EQ(s.nMeetingId, 5);
  EXPECT_EQ(s.strEditPassword, "edit");
  EXPECT_EQ(s.nLiveTextStreamTimeOut, 4);
  // Copying for LiveTextStream must leave the Uvault fields alone, although the configuration
  // holds a Uvault URL at this point.
  EXPECT_EQ(s.strUvaultUrl, "");
  stream.CopyTargetSettings(kStreamYouTubeLive, c, cc);
  s = stream.GetTargetSettings();
  EXPECT_EQ(s.strYouTubeUrl, "http://y/?a=1");
  // The configured 99 arrives as 30: an offset that is too large is brought down to the limit, not
  // refused.
  EXPECT_EQ(s.nYouTubeTimeOffset, 30);
  EXPECT_TRUE(s.bYouTubeUseProxy);
  // YouTube Live has no timeout or log name of its own here. Both values come from the Uvault
  // fields of the configuration, so changing those affects this target as well.
  EXPECT_EQ(s.nWebTimeOut, 7);
  EXPECT_EQ(s.strLogFileName, "/tmp/x.log");
  // A kind outside the known ones is handled as Uvault, so this call is what brings in the Uvault
  // URL, password and id.
  stream.CopyTargetSettings(static_cast<StreamTargetKind>(9), c, cc);
  s = stream.GetTargetSettings();
  EXPECT_EQ(s.strUvaultUrl, "http://u/");
  EXPECT_EQ(s.strUvaultPassword, "pw");
  EXPECT_EQ(s.strUvaultId, "id");
}

// The page name is added once, whether or not the base ends in a slash, and not again when it is
// already there. An empty base stays empty, so a missing setting later fails as an invalid URL
// instead of turning into a bare page name.
TEST(WebCaptionTargets, LiveTextStreamUrlRules) {
  const struct {
    const char* base;
    const char* want;
  } cases[] = {
      {"http://h/x", "http://h/x/postmsg.php"},
      {"http://h/x/", "http://h/x/postmsg.php"},
      {"http://h/x/postmsg.php", "http://h/x/postmsg.php"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LiveTextStreamPostUrl(c.base), c.want) << c.base;
  // Encoding works byte by byte, so the two UTF-8 bytes of an accented letter give two escapes.
  // The tilde is escaped too, although RFC 3986 would let it stand.
  EXPECT_EQ(UrlEncode("a b/\xC3\xA9~"), "a%20b%2F%C3%A9%7E");
}

TEST(WebCaptionTargets, YouTubeLivePostsStampedLinesInSequence) {
  StreamFixture f;
  // This reply is too short to hold a date, so the stamps must come from the wall clock set below.
  f.server.SetDefault(ScriptedReply::Body("accepted"));
  const int64_t wall = FixedWallMs();
  f.stream.SetWallClock([wall] { return wall; });
  // Started as the only target, YouTube Live sends an empty post at once. That post uses number 0,
  // and the caption therefore goes out as number 1.
  f.Start(kStreamYouTubeLive);
  // Five rows: four lines go, each after the same stamp.
  f.Feed(Cat({kRcl, {0x10, 0x40}, T("L1"), {0x13, 0x40}, T("L2"), {0x13, 0x60}, T("L3"), kRow14, T("L4"), kRow15,
              T("L5"), kEoc}));
  auto posts = f.Posts("/closedcaption");
  ASSERT_EQ(posts.size(), 2u) << f.Log();
  EXPECT_EQ(posts[0].strTarget, "/closedcaption?cid=abc&seq=0");
  EXPECT_EQ(posts[0].strBody, "");
  EXPECT_EQ(posts[0].Header("Content-Length"), "0");
  EXPECT_EQ(posts[1].strTarget, "/closedcaption?cid=abc&seq=1");
  EXPECT_EQ(posts[1].Header("Content-Type"), "text/plain");
  const std::string stamp = "2026-12-27T10:20:30.456\n";
  // The captions sit on rows 11 to 15. The first four lines are kept and the fifth, L5, is
  // dropped.
  EXPECT_EQ(posts[1].strBody, stamp + "L1\n" + stamp + "L2\n" + stamp + "L3\n" + stamp + "L4\n");

  // Twelve idle seconds: one empty post with the next number.
  f.clock.Advance(9000);
  f.stream.OnTimerTick();
  EXPECT_EQ(f.Posts("/closedcaption").size(), 2u);
  f.clock.Advance(3000);
  f.stream.OnTimerTick();
  // The second tick at the same moment must send nothing, because the post just made restarts the
  // idle time.
  f.stream.OnTimerTick();
  posts = f.Posts("/closedcaption");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[2].strTarget, "/closedcaption?cid=abc&seq=2");
  EXPECT_EQ(posts[2].strBody, "");
}

TEST(WebCaptionTargets, YouTubeLiveStampsFollowTheServersClock) {
  StreamFixture f;
  const int64_t wall = FixedWallMs();
  f.stream.SetWallClock([wall] { return wall; });
  StreamTargetSettings s = f.stream.GetTargetSettings();
  // Added in seconds to the time the server reports: 07:08:09 becomes 07:08:14 in the stamp.
  s.nYouTubeTimeOffset = 5;
  f.stream.SetTargetSettings(s);
  // The scripted reply answers the empty post made at the start, and its leading date sets the
  // clock for later stamps. The text after the date is ignored.
  f.server.Script(ScriptedReply::Body("2031-05-06 07:08:09 server time"));
  f.Start(kStreamYouTubeLive);
  // The dated reply must have been asked for before the caption is fed, otherwise the caption
  // would be stamped from the wall clock.
  ASSERT_EQ(f.Posts("/closedcaption").size(), 1u);
  f.Feed(Cat({kRu2, T("WORD"), kCr}));
  const auto posts = f.Posts("/closedcaption");
  ASSERT_EQ(posts.size(), 2u);
  // Roll-up text ends in a space for YouTube Live.
  EXPECT_EQ(posts[1].strBody, "2031-05-06T07:08:14.456\nWORD \n");
}

TEST(WebCaptionTargets, RollUpTextGoesToUvaultAsItStandsAndToYouTubeLiveWithASpace) {
  StreamFixture f;
  f.server.SetDefault(ScriptedReply::Body("2026-12-27 10:20:30"));
  f.Start(kStreamUvault);
  f.Start(kStreamYouTubeLive);
  // In roll-up mode the carriage return ends the line, so it plays the part the end-of-caption
  // code has for pop-on text.
  f.Feed(Cat({kRu2, T("SAME"), kCr}));
  EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"SAME"}));
  // YouTube Live started second: no first post, the caption's post is number 0.
  const auto yt = f.Posts("/closedcaption");
  ASSERT_EQ(yt.size(), 1u);
  EXPECT_EQ(yt[0].strTarget, "/closedcaption?cid=abc&seq=0");
  // Only the end of the body is compared, since this test sets no fixed wall clock.
  EXPECT_NE(yt[0].strBody.find("SAME \n"), std::string::npos);
}

// Only the exact lower-case word "fault" in a closed result element counts as a failure, with or
// without a CDATA section. "Fault", an empty reply and an unclosed element all leave the target
// on, and a fault without a reason still fails, with an empty reason.
TEST(WebCaptionTargets, UvaultFaultFailsWithTheReason) {
  const struct {
    std::string reply;
    bool fails;
    std::string reason;
  } cases[] = {
      {"<x><result>fault</result><reason><![CDATA[bad id]]></reason></x>", true, "bad id"},
      {"<result><![CDATA[fault]]></result>", true, ""},
      {"<result>ok</result><reason>fine</reason>", false, ""},
      {"<result>Fault</result>", false, ""},
      {"", false, ""},
      {"garbage <result>", false, ""},
  };
  for (const auto& c : cases) {
    StreamFixture f;
    f.server.Script(ScriptedReply::Body(c.reply));
    f.Start(kStreamUvault);
    f.Feed(PopOn("X"));
    // Posts are made apart from the caption feed, so the reply may not have been judged when Feed
    // returns. The target's state and messages are only settled after this wait.
    f.stream.WaitForPosts(5000);
    EXPECT_EQ(f.stream.IsTargetActive(kStreamUvault), !c.fails) << c.reply;
    std::vector<std::string> msgs;
    f.stream.TakeErrorMessages(msgs);
    if (!c.fails) {
      EXPECT_TRUE(msgs.empty());
      EXPECT_TRUE(f.host.Reports().empty());
      continue;
    }
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0], "Uvault Error 5 - Uvault server returned \"fault\".\n\nReason = " + c.reason +
                           "\n\nUvault Communication has been disabled!");
    // A report is a pair of source and error. The source is 7 for Uvault, 10 for LiveTextStream
    // and 11 for YouTube Live; the error is a number of the stream's own, or the HTTP status when
    // the server answered with a failing one.
    EXPECT_EQ(f.host.Reports(), (std::vector<std::pair<int, uint32_t>>{{7, 5}}));
    EXPECT_NE(f.Log().find("ERROR 5 - szResult=fault, szReason=" + c.reason + "\n"), std::string::npos);
    // Later captions do not go to a target that failed.
    f.Feed(PopOn("Y"));
    EXPECT_EQ(f.Posts("/uvault").size(), 1u);
  }
}

TEST(WebCaptionTargets, AStatusFailureIsReportedOnceAndTheOtherTargetsRunOn) {
  StreamFixture f;
  // The body is a fault as well, to show that a failing status decides the matter alone and the
  // body is then not judged.
  ScriptedReply err = ScriptedReply::Status(500, "<result>fault</result><reason>x</reason>");
  f.server.Script(err);
  // Uvault starts first because the single scripted failure is meant for its post, and both
  // targets share one server.
  f.Start(kStreamUvault);
  f.Start(kStreamLiveTextStream);
  f.Feed(PopOn("ONE"));
  f.Feed(PopOn("TWO"));
  // "TWO" must not reach Uvault, which was switched off by the first reply, while LiveTextStream
  // receives both captions.
  EXPECT_EQ(f.Posts("/uvault").size(), 1u);
  EXPECT_EQ(f.Posts("/lts").size(), 2u);
  EXPECT_EQ(f.host.Reports(), (std::vector<std::pair<int, uint32_t>>{{7, 500}}));
  std::vector<std::string> msgs;
  f.stream.TakeErrorMessages(msgs);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "Uvault Error 500 - CHttpFile::QueryInfoStatusCode failed (invalid Uvault URL).\n\nUvault "
                     "Communication has been disabled!");
  const std::string log = f.Log();
  EXPECT_NE(log.find("ERROR 500 - QueryInfoStatusCode returned error\n"), std::string::npos);
  // The space and dash matter in this search: "ERROR 500 -" does not contain "ERROR 5 -", so a
  // match could only be a second report made from the body.
  EXPECT_EQ(log.find("ERROR 5 -"), std::string::npos);
}

TEST(WebCaptionTargets, AYouTubeLiveFailureReportsSource11AndLiveTextStreamRunsOn) {
  StreamFixture f;
  // YouTube Live gets a server of its own, so that every request there is refused while
  // LiveTextStream keeps its normal replies.
  httptest::LoopbackHttpServer youtube;
  youtube.SetDefault(ScriptedReply::Status(403));
  f.Start(kStreamLiveTextStream);
  StreamTargetSettings s = f.stream.GetTargetSettings();
  s.strYouTubeUrl = youtube.BaseUrl() + "/broken?cid=1";
  f.stream.SetTargetSettings(s);
  f.Start(kStreamYouTubeLive);
  f.Feed(PopOn("A"));
  f.Feed(PopOn("B"));
  f.stream.WaitForPosts(5000);
  // Since YouTube Live was not the first target started, it sends no empty opening post. The one
  // request is caption "A", and "B" is held back after the refusal.
  EXPECT_EQ(youtube.RequestCount(), 1u);
  EXPECT_EQ(f.Posts("/lts").size(), 2u);
  EXPECT_FALSE(f.stream.IsTargetActive(kStreamYouTubeLive));
  EXPECT_TRUE(f.stream.IsTargetActive(kStreamLiveTextStream));
  EXPECT_EQ(f.host.Reports(), (std::vector<std::pair<int, uint32_t>>{{11, 403}}));
}

// Two kinds of failure are covered: error 1 for a URL that cannot be used, and error 6 for
// anything that goes wrong in the exchange itself, including a reply that is cut short, too large
// or never comes.
TEST(WebCaptionTargets, BadUrlsAndBrokenServersSwitchTheTargetOffWithItsMessage) {
  const struct {
    const char* name;
    std::function<void(StreamFixture&, StreamTargetSettings&)> setup;
    StreamTargetKind kind;
    std::pair<int, uint32_t> report;
    std::string messageStart;
  } cases[] = {
      {"ftp scheme", [](StreamFixture&, StreamTargetSettings& s) { s.strUvaultUrl = "ftp://127.0.0.1/x"; },
       kStreamUvault, {7, 1}, "Uvault Error 1 - AfxParseURL failed (invalid Uvault URL)."},
      {"no URL", [](StreamFixture&, StreamTargetSettings& s) { s.strUvaultUrl = "nonsense"; }, kStreamUvault,
       {7, 1}, "Uvault Error 1 - AfxParseURL failed"},
      {"empty LiveTextStream URL", [](StreamFixture&, StreamTargetSettings& s) { s.strLiveTextStreamUrl.clear(); },
       kStreamLiveTextStream, {10, 1}, "LiveTextStream Error 1 - AfxParseURL failed (invalid URL)."},
      {"garbage reply", [](StreamFixture& f, StreamTargetSettings&) { f.server.Script(ScriptedReply::Raw("\x01\x02zzz\r\n\r\n")); },
       kStreamUvault, {7, 6}, "Uvault Error 6 - CInternetException.\n\nCause = "},
      {"cut reply",
       [](StreamFixture& f, StreamTargetSettings&) {
         // The header promises 50 bytes but only the 8 of "<result>" arrive, so the reply must
         // count as broken and not as a short but valid body.
         f.server.Script(ScriptedReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<result>"));
       },
       kStreamLiveTextStream, {10, 6}, "LiveTextStream Error 6 - CInternetException."},
      {"closed at once", [](StreamFixture& f, StreamTargetSettings&) { f.server.Script(ScriptedReply::CloseAtOnce()); },
       kStreamUvault, {7, 6}, "Uvault Error 6"},
      {"huge reply",
       [](StreamFixture& f, StreamTargetSettings&) { f.server.Script(ScriptedReply::Body(std::string(300000, 'x'))); },
       kStreamUvault, {7, 6}, "Uvault Error 6"},
      {"never answers",
       [](StreamFixture& f, StreamTargetSettings& s) {
         // The server accepts and stays quiet, so only the request timeout can end the post. It is
         // cut to 400 ms to stay well inside the three-second limit checked below.
         f.server.Script(ScriptedReply::Silence());
         s.nRequestTimeoutMs = 400;
       },
       kStreamLiveTextStream, {10, 6}, "LiveTextStream Error 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new fixture, since a target that has failed stays off and reports and log
    // lines would add up.
    StreamFixture f;
    StreamTargetSettings s = f.stream.GetTargetSettings();
    c.setup(f, s);
    f.stream.SetTargetSettings(s);
    f.Start(c.kind);
    const uint64_t t0 = MonotonicMilliseconds();
    f.Feed(PopOn("X"));
    f.stream.WaitForPosts(5000);
    EXPECT_LT(MonotonicMilliseconds() - t0, 3000u);
    EXPECT_FALSE(f.stream.IsTargetActive(c.kind));
    EXPECT_EQ(f.host.Reports(), (std::vector<std::pair<int, uint32_t>>{c.report}));
    std::vector<std::string> msgs;
    f.stream.TakeErrorMessages(msgs);
    ASSERT_EQ(msgs.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The rest of the text may vary with the cause.
    EXPECT_EQ(msgs[0].rfind(c.messageStart, 0), 0u) << msgs[0];
    EXPECT_NE(msgs[0].find("Communication has been disabled!"), std::string::npos);
    // A URL that fails to parse must be refused before any connection is opened.
    if (c.report.second == 1) {
      EXPECT_EQ(f.server.ConnectionCount(), 0u);
    }
  }
}

TEST(WebCaptionTargets, HttpsIsVerifiedForEveryTarget) {
  {
    StreamFixture f(ServerMode::kHttps);
    f.Start(kStreamUvault);
    f.Start(kStreamLiveTextStream);
    f.Feed(PopOn("SAFE"));
    EXPECT_EQ(f.UvaultTexts(), (std::vector<std::string>{"SAFE"}));
    EXPECT_EQ(f.Posts("/lts").size(), 1u);
    EXPECT_TRUE(f.host.Reports().empty());
  }
  {
    // A CA that did not sign the server's certificate: refused, nothing posted.
    StreamFixture f(ServerMode::kHttps);
    StreamTargetSettings s = f.stream.GetTargetSettings();
    // Only the trusted CA is changed, so a refusal can come from nothing but the certificate
    // check.
    s.strCaFile = f.server.WrongCaFile();
    f.stream.SetTargetSettings(s);
    f.Start(kStreamUvault);
    f.Start(kStreamYouTubeLive);
    f.Feed(PopOn("LEAK"));
    f.stream.WaitForPosts(5000);
    // No request may arrive at all: the handshake has to fail before the caption or the password
    // is sent.
    EXPECT_EQ(f.server.RequestCount(), 0u);
    EXPECT_FALSE(f.stream.IsTargetActive(kStreamUvault));
    EXPECT_FALSE(f.stream.IsTargetActive(kStreamYouTubeLive));
    EXPECT_EQ(f.host.Reports(), (std::vector<std::pair<int, uint32_t>>{{7, 6}, {11, 6}}));
  }
  {
    // The right CA, a certificate for another host.
    StreamFixture f(ServerMode::kHttpsWrongHost);
    f.Start(kStreamLiveTextStream);
    f.Feed(PopOn("LEAK"));
    f.stream.WaitForPosts(5000);
    EXPECT_EQ(f.server.RequestCount(), 0u);
    // Without this check the zero requests above could also mean that the target never tried. A
    // connection shows that the refusal came from the host name in the certificate.
    EXPECT_GE(f.server.ConnectionCount(), 1u);
    EXPECT_EQ(f.host.Reports(), (std::vector<std::pair<int, uint32_t>>{{10, 6}}));
  }
}

TEST(WebCaptionTargets, ASlowServerNeverHoldsTheCaptionOutputUp) {
  StreamFixture f;
  f.SlowServer(5000, 8000);
  f.Start(kStreamUvault);
  uint64_t worst = 0;
  for (int i = 0; i < 5; ++i) {
    const uint64_t t0 = MonotonicMilliseconds();
    f.Feed(PopOn("C" + std::to_string(i)));
    // The slowest of the five feeds is kept, not the average, so that a single feed waiting for
    // the server would show up. Such a wait would last seconds, against a limit of 50 ms.
    worst = std::max(worst, MonotonicMilliseconds() - t0);
  }
  EXPECT_LT(worst, 50u);
  ASSERT_TRUE(f.server.WaitForRequests(1, 2000));
  EXPECT_EQ(Cdata(f.server.Requests()[0].strBody, "text"), "C0");
  // The posts follow in order once the server answers; the destructor ends the rest at once.
  ASSERT_TRUE(f.server.WaitForRequests(2, 7000));
  EXPECT_EQ(Cdata(f.server.Requests()[1].strBody, "text"), "C1");
}

TEST(WebCaptionTargets, ASlowServerLeavesTheDevicesBytesOnTime) {
  // A caption decoder on a pseudo terminal, its output thread handing every packet to the distributor.
  class Host : public devicetest::TestHost {
  public:
    // The device's output thread gets the stream through this override. The pointer is null until
    // it is set below, which has to happen before the device is opened.
    IBwkStream* LiveDistributor() override { return m_pStream; }
    IBwkStream* m_pStream = nullptr;
  };
  StreamFixture f;
  f.SlowServer(5000, 8000);
  f.Start(kStreamUvault);
  devicetest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  Host host;
  host.m_pStream = &f.stream;
  CSilentReporter rep;
  CCaptionControl cc;
  cc.SetHost(&host);
  cc.SetReporter(&rep);
  // Port 1 is mapped to the slave end of the pseudo terminal, so whatever the device writes can be
  // read back from the master end.
  cc.GetComPortMap().Set(1, pty.SlavePath());
  cc.SelectDevice(kCapDevGenericDecoders);
  ASSERT_TRUE(cc.OpenDevice());
  // These bytes are read and dropped so that the later comparison sees the captions alone.
  pty.Read(12, 3000);   // the initialisation
  std::vector<uint8_t> sent;
  for (const char* word : {"ONE", "TWO", "SIX"}) {
    const std::vector<uint8_t> c = PopOn(word);
    sent.insert(sent.end(), c.begin(), c.end());
    CCapTrigger* t = cc.GetTrigger();
    t->QueueItem(t->CreateItem(kCapChanCC1, static_cast<int>(c.size()), c.data()));
  }
  // Paced at 17 ms a byte, the 21 bytes are on the wire long before the server's first answer.
  const uint64_t t0 = MonotonicMilliseconds();
  const std::vector<uint8_t> got = pty.Read(sent.size(), 4000);
  EXPECT_EQ(got, sent);
  // 21 bytes at 17 ms take about 360 ms. The limit leaves room for a busy machine, yet lies far
  // below the server's delay, so output that waited for the server would fail here.
  EXPECT_LT(MonotonicMilliseconds() - t0, 2500u);
  ASSERT_TRUE(f.server.WaitForRequests(1, 2000));
  EXPECT_EQ(Cdata(f.server.Requests()[0].strBody, "text"), "ONE");
  EXPECT_EQ(f.server.RequestCount(), 1u);   // the rest wait their turn behind the slow one
  // The device is closed while the host, the stream and the terminal its output uses still exist.
  cc.CloseDevice();
}

TEST(WebCaptionTargets, OnlyYouTubeLiveMayUseTheEnvironmentsProxy) {
  httptest::LoopbackHttpServer proxy;
  proxy.SetDefault(ScriptedReply::Body("via proxy"));
  const char* old = std::getenv("http_proxy");
  // The value is copied because setenv may invalidate the pointer from getenv. The pointer itself
  // is kept only to tell an unset variable from an empty one when restoring.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("http_proxy", proxy.BaseUrl().c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  for (bool useProxy : {false, true}) {
    StreamFixture f;
    StreamTargetSettings s = f.stream.GetTargetSettings();
    s.bYouTubeUseProxy = useProxy;
    f.stream.SetTargetSettings(s);
    f.Start(kStreamUvault);
    f.Start(kStreamYouTubeLive);
    f.Feed(PopOn("P"));
    f.stream.WaitForPosts(5000);
    // Uvault must go straight to its server in both rounds, whatever the environment says. These
    // checks do not end the test when they fail, so the environment is still restored below.
    EXPECT_EQ(f.Posts("/uvault").size(), 1u);
    EXPECT_EQ(f.Posts("/closedcaption").size(), useProxy ? 0u : 1u);
  }
  // One request over both rounds: YouTube Live's caption in the second. Uvault starts first, so
  // there is no empty opening post to add to the count.
  EXPECT_EQ(proxy.RequestCount(), 1u);
  if (old != nullptr) {
    ::setenv("http_proxy", saved.c_str(), 1);
  } else {
    ::unsetenv("http_proxy");
  }
}

TEST(WebCaptionTargets, TheLogNeverShowsAPassword) {
  StreamFixture f;
  f.Start(kStreamUvault);
  f.Start(kStreamLiveTextStream);
  f.Feed(PopOn("TEXT"));
  // Both posts must have been made first, or the searches for secrets below would pass on a log
  // with nothing in it.
  ASSERT_EQ(f.Posts("/").size(), 2u);
  const std::string log = f.Log();
  EXPECT_NE(log.find("Post Data = \n"), std::string::npos);
  EXPECT_NE(log.find("<pwd><![CDATA[********]]></pwd>"), std::string::npos) << log;
  EXPECT_NE(log.find("&edit_pw=********\n"), std::string::npos) << log;
  // The password is looked for both as typed and as encoded, because the logged LiveTextStream
  // body holds the encoded form.
  for (const char* secret : {"uv-secret-pw", "p@ss", "p%40ss"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST(WebCaptionTargets, ThePostQueueHoldsAtMost16000Captions) {
  StreamFixture f;
  f.SlowServer(60000, 20000);
  f.Start(kStreamUvault);
  f.Feed(PopOn("FIRST"));
  // The first caption must already be with the server before the queue is filled. Were it still
  // queued, it would take up a place and one more caption would be turned away.
  ASSERT_TRUE(f.server.WaitForRequests(1, 2000));
  std::vector<uint8_t> many;
  // Three more captions than the queue can hold. The slow server frees no place meanwhile, so
  // exactly three must be refused, each with its own log line.
  for (size_t i = 0; i < CBwkStream::kMaxPostJobs + 3; ++i) {
    const auto c = PopOn("Q");
    many.insert(many.end(), c.begin(), c.end());
  }
  f.Feed(many);
  const std::string log = ReadWholeFile(f.logPath);
  EXPECT_EQ(CountOf(log, "ERROR - post queue overflow"), 3u);
}

TEST(WebCaptionRequests, YouTubeReplyDateAndBody) {
  std::tm t{};
  // One character short of a full date and time, which counts as no date at all and not as a bad
  // one.
  EXPECT_EQ(ReadYouTubeReplyDate("2026-12-27T01:02:0", t), ReplyDateResult::kNone);
  ASSERT_EQ(ReadYouTubeReplyDate("2026-12-27T01:02:03", t), ReplyDateResult::kOk);
  EXPECT_EQ(t.tm_year, 126);
  EXPECT_EQ(t.tm_mon, 11);
  EXPECT_EQ(t.tm_mday, 27);
  EXPECT_EQ(t.tm_sec, 3);
  // The fields are read by position: separators are not checked and a character that is no digit
  // counts as 0. So "2x" gives day 20 and "0a" hour 0, and the text after the seconds is ignored.
  ASSERT_EQ(ReadYouTubeReplyDate("2026x12x2xT0a:02:03 extra", t), ReplyDateResult::kOk);
  EXPECT_EQ(t.tm_mday, 20);
  EXPECT_EQ(t.tm_hour, 0);
  // Most values lie just outside a field's range, a 60th second included. The last one is long
  // enough to be read as a date but has no digits, so it is bad and not absent.
  for (const char* bad : {"1899-01-01 00:00:00", "2026-13-01 00:00:00", "2026-00-01 00:00:00", "2026-01-32 00:00:00",
                          "2026-01-00 00:00:00", "2026-01-01 24:00:00", "2026-01-01 00:60:00", "2026-01-01 00:00:60",
                          "not a date at all!!"})
    EXPECT_EQ(ReadYouTubeReplyDate(bad, t), ReplyDateResult::kBad) << bad;
  // The carriage return is dropped and the line feed splits the text. The empty piece after it
  // counts as a line too and gets its own stamp.
  EXPECT_EQ(BuildYouTubeBody("A\r\n", "S\n"), "S\nA\nS\n\n");
  // Empty text gets no stamp, which is why the opening and idle posts have an empty body.
  EXPECT_EQ(BuildYouTubeBody("", "S\n"), "");
}

TEST(WebCaptionTargets, AYouTubeReplyWithAnImpossibleDateFailsAsError7) {
  StreamFixture f;
  f.server.Script(ScriptedReply::Body("2026-99-99 99:99:99 nonsense"));
  // No caption is needed here, since the reply to the empty opening post already carries the bad
  // date.
  f.Start(kStreamYouTubeLive);
  f.stream.WaitForPosts(5000);
  EXPECT_FALSE(f.stream.IsTargetActive(kStreamYouTubeLive));
  EXPECT_EQ(f.host.Reports(), (std::vector<std::pair<int, uint32_t>>{{11, 7}}));
  std::vector<std::string> msgs;
  f.stream.TakeErrorMessages(msgs);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].rfind("YouTube Live Error 7 - CException.\n\nCause = ", 0), 0u);
}

// A target that sends a password over plain http off this machine is warned of once, when it starts.
TEST(WebCaptionTargets, APasswordOverPlainHttpIsWarnedOfWhenTheTargetStarts) {
  // A warning needs all three: plain http in any letter case, a password that is not empty, and a
  // host that is not this machine. A user name before the host must not hide it. Loopback takes in
  // localhost, the IPv6 loopback and the whole 127 block, but only when the complete host is such
  // an address.
  const struct {
    StreamTargetKind kind;
    std::string url;
    std::string password;
    bool warned;
  } cases[] = {
      {kStreamUvault, "http://192.0.2.7/uvault/post", "pw", true},
      {kStreamUvault, "HTTP://captions.example.invalid:8080/post", "pw", true},
      {kStreamUvault, "http://user@192.0.2.7/post", "pw", true},
      {kStreamLiveTextStream, "http://192.0.2.7/lts", "edit", true},
      {kStreamUvault, "https://192.0.2.7/uvault/post", "pw", false},
      {kStreamUvault, "http://192.0.2.7/uvault/post", "", false},
      {kStreamUvault, "http://127.0.0.1:9/post", "pw", false},
      {kStreamUvault, "http://localhost/post", "pw", false},
      {kStreamLiveTextStream, "http://[::1]:9/lts", "edit", false},
      // Only an address is loopback: a name that begins as one is another machine.
      {kStreamUvault, "http://127.example.com/post", "pw", true},
      {kStreamUvault, "http://127.0.0.1.example.com/post", "pw", true},
      {kStreamUvault, "http://[::1]evil/post", "pw", true},
      {kStreamUvault, "http://127.255.3.4/post", "pw", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    StreamFixture f;
    StreamTargetSettings s = f.stream.GetTargetSettings();
    (c.kind == kStreamUvault ? s.strUvaultUrl : s.strLiveTextStreamUrl) = c.url;
    (c.kind == kStreamUvault ? s.strUvaultPassword : s.strEditPassword) = c.password;
    f.stream.SetTargetSettings(s);
    // No caption is fed, so a warning found afterwards can only come from the start itself, and
    // the hosts in the table are not posted to.
    f.Start(c.kind);
    std::vector<std::string> msgs;
    f.stream.TakeErrorMessages(msgs);
    ASSERT_EQ(msgs.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_NE(msgs[0].find("is plain http: its password is sent over the network unencrypted"), std::string::npos);
    }
    f.stream.StopTarget(c.kind);
  }
}
