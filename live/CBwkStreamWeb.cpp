// The web caption targets of the live distributor: one POST per caption to Uvault, LiveTextStream and
// YouTube Live, run by the sender worker. A target that fails switches itself off, queues its message and
// reports once to the main frame.
#include <ctime>

#include "live/CBwkStream.h"
#include "live/WebCaptionRequests.h"
#include "platform/CHttpClient.h"

namespace {

struct TargetTexts {
  const char* name;         // "Uvault", "LiveTextStream", "YouTube Live"
  const char* urlHint;      // " (invalid Uvault URL)" or " (invalid URL)"
  int nBase;                // YouTube Live's numbers 2..5 are one higher than the others'
  int nSource;
};

// Every kind other than the two tested falls back to the Uvault texts. The statics are built once
// and live on, so callers may keep the reference.
const TargetTexts& Texts(StreamTargetKind kind) {
  static const TargetTexts uvault{"Uvault", " (invalid Uvault URL)", 0, kReportUvault};
  static const TargetTexts lts{"LiveTextStream", " (invalid URL)", 0, kReportLiveTextStream};
  static const TargetTexts yt{"YouTube Live", " (invalid URL)", 1, kReportYouTubeLive};
  return kind == kStreamLiveTextStream ? lts : kind == kStreamYouTubeLive ? yt : uvault;
}

std::string Disabled(const TargetTexts& t) { return std::string("\n\n") + t.name + " Communication has been disabled!"; }

// Bounds the cause text that goes into both the log line and the operator's message; 255 bytes or
// fewer pass unchanged.
std::string Cut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

// Builds the request that all three senders use, so time-outs, CA file and cancelling are the same
// for each. Only YouTube Live passes a proxy choice; the other two pass false.
HttpRequest MakePost(const std::string& url, const char* contentType, std::string body, const StreamTargetSettings& s,
                     bool bProxy, const std::atomic<bool>* pCancel) {
  HttpRequest r;
  r.strMethod = "POST";
  r.strUrl = url;
  r.headers = {{"Content-Type", contentType}};
  r.strBody = std::move(body);
  r.strCaFile = s.strCaFile;
  r.bUseProxy = bProxy;
  r.nConnectTimeoutMs = s.nConnectTimeoutMs;
  r.nTimeoutMs = s.nRequestTimeoutMs;
  // A caption's reply is expected to be short: 256 * 1024 = 262144 bytes is the ceiling handed to
  // the client.
  r.nMaxReplyBytes = 256 * 1024;
  // The senders pass m_bStopSender here, so the client can see a stop request while a post is
  // under way. The flag is shared by pointer and has to outlive the request.
  r.pCancel = pCancel;
  return r;
}

bool UrlAccepted(const std::string& url) {
  const std::string scheme = CHttpClient::UrlScheme(url);
  if (scheme != "http" && scheme != "https") return false;
  // Something after the scheme: a host.
  const size_t host = url.find("://") + 3;
  return host < url.size() && url[host] != '/' && url[host] != ':' && url[host] != '?';
}

}  // namespace

// The one way a target is switched off. The message is queued before the report is posted, so
// whoever handles the report finds the text already waiting. nNumber is the error number of the
// texts, or the HTTP status for a refused reply.
void CBwkStream::FailTarget(StreamTargetKind kind, int nNumber, const std::string& strLog, const std::string& strMessage) {
  // The text goes through "%s" because it can hold a server's words, and a percent sign in them
  // must not be read as a format.
  WriteStreamLog("%s", strLog.c_str());
  Flag(kind).store(false);
  AddErrorMessage(strMessage);
  PostReport(Texts(kind).nSource, static_cast<uint32_t>(nNumber));
}

// Turns a reply into a verdict: true only for a completed exchange with a status from 200 to 299.
// On false the target has already been failed and reported, so the caller has only to return.
bool CBwkStream::JudgeTransport(StreamTargetKind kind, const HttpReply& r) {
  const TargetTexts& t = Texts(kind);
  std::string cause = Cut255(r.strError);
  switch (r.nError) {
    case HttpError::kNone: break;
    case HttpError::kBadUrl:
    // An address the client rejects gets the same number and text as one refused by UrlAccepted,
    // so the operator sees one error for both.
    case HttpError::kBadScheme:
      FailTarget(kind, 1, "ERROR 1 - AfxParseURL failed\n",
                 std::string(t.name) + " Error 1 - AfxParseURL failed" + t.urlHint + "." + Disabled(t));
      return false;
    case HttpError::kInternal:
      // The same internal failure is reported as number 2 for YouTube Live and as number 7 with
      // its cause for the others.
      if (kind == kStreamYouTubeLive) {
        FailTarget(kind, 2, "ERROR 2 - CInternetSession instantiation failed\n",
                   std::string(t.name) + " Error 2 - CInternetSession instantiation failed." + Disabled(t));
      } else {
        FailTarget(kind, 7, "ERROR 7 - CException: szCause=" + cause + "\n",
                   std::string(t.name) + " Error 7 - CException.\n\nCause = " + cause + Disabled(t));
      }
      return false;
    case HttpError::kBadHeader:
      FailTarget(kind, 7, "ERROR 7 - CException: szCause=" + cause + "\n",
                 std::string(t.name) + " Error 7 - CException.\n\nCause = " + cause + Disabled(t));
      return false;
    default:
      // The connection, TLS, time-out, a broken or oversized reply: the session's own failures.
      FailTarget(kind, 6, "ERROR 6 - CInternetException: szCause=" + cause + "\n",
                 std::string(t.name) + " Error 6 - CInternetException.\n\nCause = " + cause + Disabled(t));
      return false;
  }
  // Logged before the status is judged, so the body of an error reply is in the log too.
  WriteStreamLog("Response = \n%s\n", r.strBody.c_str());
  if (r.nStatus < 200 || r.nStatus > 299) {
    const std::string n = std::to_string(r.nStatus);
    // The status itself serves as the error number: a 404 is logged as "ERROR 404" and reported
    // with 404.
    FailTarget(kind, static_cast<int>(r.nStatus), "ERROR " + n + " - QueryInfoStatusCode returned error\n",
               std::string(t.name) + " Error " + n + " - CHttpFile::QueryInfoStatusCode failed" + t.urlHint + "." +
                   Disabled(t));
    return false;
  }
  return true;
}

// Posts one caption as XML. A good HTTP status is not enough here: the reply's body is judged as
// well, and a fault in it disables the target.
void CBwkStream::SendCaptionToUvaultServer(const std::string& text, const std::string& dataBase64,
                                           const StreamTargetSettings& s) {
  const std::string body = BuildUvaultBody(s.strUvaultId, s.strUvaultPassword, text, dataBase64, WallMs());
  // The body carries the account's ID and password, so the log gets the masked form while the real
  // body is posted.
  WriteStreamLog("Post Data = \n%s\n", MaskUvaultBody(body).c_str());
  if (!UrlAccepted(s.strUvaultUrl)) {
    const TargetTexts& t = Texts(kStreamUvault);
    FailTarget(kStreamUvault, 1, "ERROR 1 - AfxParseURL failed\n",
               std::string(t.name) + " Error 1 - AfxParseURL failed" + t.urlHint + "." + Disabled(t));
    return;
  }
  const HttpReply r = CHttpClient::Perform(MakePost(s.strUvaultUrl, "text/xml", body, s, false, &m_bStopSender));
  if (!JudgeTransport(kStreamUvault, r)) return;
  const UvaultVerdict v = JudgeUvaultReply(r.strBody);
  // The exchange itself succeeded, so JudgeTransport has reported nothing; number 5 is raised here
  // with the server's own reason.
  if (v.bFault) {
    FailTarget(kStreamUvault, 5, "ERROR 5 - szResult=" + v.strResult + ", szReason=" + v.strReason + "\n",
               "Uvault Error 5 - Uvault server returned \"fault\".\n\nReason = " + v.strReason +
                   Disabled(Texts(kStreamUvault)));
  }
}

// Posts one caption as a form. The transport and the status alone decide success; the content of
// the reply is logged but not examined.
void CBwkStream::SendCaptionToLiveTextStreamServer(const std::string& text, const StreamTargetSettings& s) {
  const std::string body = BuildLiveTextStreamBody(text, s.nMeetingId, s.strEditPassword);
  WriteStreamLog("Post Data = \n%s\n", MaskLiveTextStreamBody(body).c_str());
  // The address posted to is derived from the setting, so the derived one is what gets checked.
  const std::string url = LiveTextStreamPostUrl(s.strLiveTextStreamUrl);
  if (!UrlAccepted(url)) {
    const TargetTexts& t = Texts(kStreamLiveTextStream);
    FailTarget(kStreamLiveTextStream, 1, "ERROR 1 - AfxParseURL failed\n",
               std::string(t.name) + " Error 1 - AfxParseURL failed" + t.urlHint + "." + Disabled(t));
    return;
  }
  const HttpReply r = CHttpClient::Perform(
      MakePost(url, "application/x-www-form-urlencoded", body, s, false, &m_bStopSender));
  // The result can be ignored: a failure has been reported inside and no step follows.
  JudgeTransport(kStreamLiveTextStream, r);
}

// Posts one caption as plain text with a time stamp and a running number, then learns from the
// reply how far the server's clock is from ours, for the stamp of the next caption.
void CBwkStream::SendCaptionToYouTubeServer(const std::string& text, const StreamTargetSettings& s) {
  // The stamp: local time plus the configured offset plus what the server's clock was found to differ by.
  const int64_t wall = WallMs();
  // Worked in whole seconds. With wall = 1700000000250, a configured offset of 2 and a found
  // difference of -1, shifted is 1700000001, and the stamp keeps the 250 milliseconds of the
  // unshifted time.
  const int64_t shifted = wall / 1000 + s.nYouTubeTimeOffset + m_nServerClockOffset.load();
  const std::time_t tt = static_cast<std::time_t>(shifted);
  std::tm local{};
  localtime_r(&tt, &local);
  const std::string body = BuildYouTubeBody(text, YouTubeStamp(local, static_cast<int>(wall % 1000)));
  WriteStreamLog("Post Data = \n%s\n", body.c_str());

  const int seq = m_nYouTubeSequence.load();
  // Runs from 0 to 32767 and then starts again at 0. The number is used up even when the URL is
  // refused or the post fails.
  m_nYouTubeSequence = seq >= 32767 ? 0 : seq + 1;
  // Joined with "&", so the configured URL must already hold a query.
  const std::string url = s.strYouTubeUrl + "&seq=" + std::to_string(seq);
  if (!UrlAccepted(s.strYouTubeUrl)) {
    const TargetTexts& t = Texts(kStreamYouTubeLive);
    FailTarget(kStreamYouTubeLive, 1, "ERROR 1 - AfxParseURL failed\n",
               std::string(t.name) + " Error 1 - AfxParseURL failed" + t.urlHint + "." + Disabled(t));
    return;
  }
  // Taken before the post, so the time counts from when the request starts and not from its reply.
  m_nLastYouTubePost = Now();
  const HttpReply r =
      CHttpClient::Perform(MakePost(url, "text/plain", body, s, s.bYouTubeUseProxy, &m_bStopSender));
  if (!JudgeTransport(kStreamYouTubeLive, r)) return;
  std::tm server{};
  switch (ReadYouTubeReplyDate(r.strBody, server)) {
    case ReplyDateResult::kNone: break;
    // The caption has been delivered by now, yet a date that cannot be used still disables the
    // target.
    case ReplyDateResult::kBad: {
      const TargetTexts& t = Texts(kStreamYouTubeLive);
      const std::string cause = "the reply's date and time are out of range";
      FailTarget(kStreamYouTubeLive, 7, "ERROR 7 - CException: szCause=" + cause + "\n",
                 std::string(t.name) + " Error 7 - CException.\n\nCause = " + cause + Disabled(t));
      break;
    }
    case ReplyDateResult::kOk: {
      // mktime reads the fields as local time, so a difference of time zone ends up in the offset
      // as well, and localtime_r gives it back when the next stamp is made.
      const std::time_t serverTime = std::mktime(&server);
      const std::time_t localNow = static_cast<std::time_t>(WallMs() / 1000);
      // A server time 5 seconds ahead stores 5, which the next stamp adds. The difference is taken
      // against the plain clock, without the earlier offset, so corrections do not pile up. When
      // mktime fails the last offset stays.
      if (serverTime != static_cast<std::time_t>(-1)) m_nServerClockOffset = static_cast<int64_t>(serverTime - localNow);
      break;
    }
  }
}
