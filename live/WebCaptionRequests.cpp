// Bodies, URLs and reply judgements of the web caption services.
#include "live/WebCaptionRequests.h"

#include <cstdio>

#include "platform/TextEncoding.h"

namespace {

// The mask has a fixed width, so the log doesn't show how long the password was.
constexpr const char* kMask = "********";

// The text between the first open tag and the first close tag after it; a CDATA section inside gives its
// content. Empty when either tag is missing.
std::string ElementValue(const std::string& s, const std::string& open, const std::string& close) {
  const size_t a = s.find(open);
  if (a == std::string::npos) return {};
  const size_t from = a + open.size();
  const size_t b = s.find(close, from);
  if (b == std::string::npos) return {};
  std::string v = s.substr(from, b - from);
  const size_t c = v.find("<![CDATA[");
  if (c != std::string::npos) {
    // The 9 is the length of "<![CDATA[". The search for the end starts behind that marker, and
    // only the first section of the element is taken.
    const size_t d = v.find("]]>", c + 9);
    if (d != std::string::npos && d > c + 9) v = v.substr(c + 9, d - c - 9);
  }
  return v;
}

// Reads `n` characters from `at` as a decimal number, a non-digit counting as 0: "20x6" gives
// 2006. There is no bounds check, so the caller must make sure that at + n does not pass the end
// of `s`.
int Digits(const std::string& s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    const char c = s[i];
    v = v * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  }
  return v;
}

// A CDATA section holding `s`: a CDATA section ends at its first "]]>", so each one in the text is split
// between two sections ("]]" ends the first, ">" opens the next).
std::string CdataSection(const std::string& s) {
  std::string out = "<![CDATA[";
  size_t from = 0;
  // With "a]]>b" the first pass appends "a]]", closes the section and opens the next, and the rest
  // ">b" follows after the loop: "<![CDATA[a]]]]><![CDATA[>b]]>". The search resumes at the ">",
  // so the same end marker is not found twice.
  for (size_t at = s.find("]]>"); at != std::string::npos; at = s.find("]]>", from)) {
    out.append(s, from, at + 2 - from);
    out += "]]><![CDATA[";
    from = at + 2;
  }
  out.append(s, from, std::string::npos);
  out += "]]>";
  return out;
}

}  // namespace

std::string BuildUvaultBody(const std::string& strId, const std::string& strPassword, const std::string& strText,
                            const std::string& strDataBase64, int64_t nUtcMs) {
  std::string b = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
  b += "  <id>" + CdataSection(strId) + "</id>\n";
  // MaskUvaultBody searches for this exact sequence of tag and CDATA opening. Change both
  // together, or the password reaches the log unmasked.
  b += "  <pwd>" + CdataSection(strPassword) + "</pwd>\n";
  b += "  <text>" + CdataSection(strText) + "</text>\n";
  b += "  <data>" + CdataSection(strDataBase64) + "</data>\n";
  b += "  <timestamp>" + std::to_string(nUtcMs) + "</timestamp>\n";
  b += "</root>";
  return b;
}

std::string MaskUvaultBody(const std::string& strBody) {
  const std::string open = "<pwd><![CDATA[";
  const size_t a = strBody.find(open);
  if (a == std::string::npos) return strBody;
  const size_t from = a + open.size();
  // The end is sought with the closing tag, not as a bare "]]>". A password that itself holds
  // "]]>" is spread over two sections, and stopping at the first end marker would leave its second
  // half readable.
  const size_t b = strBody.find("]]></pwd>", from);
  // Without an end everything behind the opening is dropped, so a body that was cut short shows no
  // part of the password.
  if (b == std::string::npos) return strBody.substr(0, from) + kMask;
  return strBody.substr(0, from) + kMask + strBody.substr(b);
}

UvaultVerdict JudgeUvaultReply(const std::string& strReply) {
  UvaultVerdict v;
  // An empty reply is no fault and leaves both strings empty. The same holds for a reply without a
  // <result> element, as only the exact lower-case word "fault" sets bFault.
  if (strReply.empty()) return v;
  v.strResult = ElementValue(strReply, "<result>", "</result>");
  v.strReason = ElementValue(strReply, "<reason>", "</reason>");
  v.bFault = v.strResult == "fault";
  return v;
}

std::string LiveTextStreamPostUrl(const std::string& strBase) {
  static const std::string kPage = "postmsg.php";
  if (strBase.empty()) return {};
  // The length is tested first because the subtraction is unsigned and would wrap for a base
  // shorter than the page name. A base such as "host/live" or "host/live/" becomes
  // "host/live/postmsg.php".
  if (strBase.size() >= kPage.size() && strBase.compare(strBase.size() - kPage.size(), kPage.size(), kPage) == 0)
    return strBase;
  return strBase.back() == '/' ? strBase + kPage : strBase + "/" + kPage;
}

std::string BuildLiveTextStreamBody(const std::string& strText, int nMeetingId, const std::string& strPassword) {
  std::string message;
  for (size_t i = 0; i < strText.size(); ++i) {
    // Only the pair CR LF becomes a tag; a lone CR or LF is copied as it is. "a", CR LF, "b" ends
    // up as "a<br/>b<br/>" before encoding.
    if (strText[i] == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n') {
      message += "<br/>";
      ++i;
    } else {
      message.push_back(strText[i]);
    }
  }
  message += "<br/>";
  // The encoding comes after the tags are inserted, so they are encoded with the text. The
  // password must stay the last field, since MaskLiveTextStreamBody cuts off everything behind its
  // key.
  return "message=" + UrlEncode(message) + "&meeting_id=" + std::to_string(nMeetingId) +
         "&edit_pw=" + UrlEncode(strPassword);
}

std::string MaskLiveTextStreamBody(const std::string& strBody) {
  const std::string key = "&edit_pw=";
  const size_t a = strBody.rfind(key);
  if (a == std::string::npos) return strBody;
  return strBody.substr(0, a + key.size()) + kMask;
}

std::string YouTubeStamp(const std::tm& local, int nMilliseconds) {
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  char ms[8];
  // A negative value counts as 0 and larger ones keep their last three digits, so 1234 gives
  // ".234". That bounds the text to five characters and the terminator, which fit the buffer.
  std::snprintf(ms, sizeof ms, ".%03d\n", nMilliseconds < 0 ? 0 : nMilliseconds % 1000);
  return std::string(buf, n) + ms;
}

std::string BuildYouTubeBody(const std::string& strText, const std::string& strStamp) {
  if (strText.empty()) return {};
  std::string body;
  size_t pos = 0;
  // Text behind the fourth line is dropped. A text that ends in CR LF yields one more, empty line
  // with its own stamp, if the limit allows it.
  for (int line = 0; line < 4; ++line) {
    const size_t br = strText.find("\r\n", pos);
    const std::string text = strText.substr(pos, br == std::string::npos ? std::string::npos : br - pos);
    body += strStamp + text + "\n";
    if (br == std::string::npos) break;
    pos = br + 2;
  }
  return body;
}

ReplyDateResult ReadYouTubeReplyDate(const std::string& s, std::tm& out) {
  // The last digit read below is at index 18, so 19 characters are the least that Digits can read
  // without passing the end. `out` is left untouched on this return, but is overwritten on the
  // other two.
  if (s.size() <= 18) return ReplyDateResult::kNone;
  out = std::tm{};
  out.tm_year = Digits(s, 0, 4) - 1900;
  out.tm_mon = Digits(s, 5, 2) - 1;
  out.tm_mday = Digits(s, 8, 2);
  out.tm_hour = Digits(s, 11, 2);
  out.tm_min = Digits(s, 14, 2);
  out.tm_sec = Digits(s, 17, 2);
  // A negative value tells mktime to find out by itself whether daylight saving time applies.
  out.tm_isdst = -1;
  // Digits never returns a negative number, so the time fields need only an upper limit. Years
  // before 1900 are refused through the negative tm_year. The day is not checked against its
  // month: February 31 passes.
  if (out.tm_year < 0 || out.tm_mon < 0 || out.tm_mon > 11 || out.tm_mday < 1 || out.tm_mday > 31 ||
      out.tm_hour > 23 || out.tm_min > 59 || out.tm_sec > 59)
    return ReplyDateResult::kBad;
  return ReplyDateResult::kOk;
}
