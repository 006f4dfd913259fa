// The requests of the three web caption services and the judgement of their replies, without I/O: the
// Uvault XML body and its result/reason reply, the LiveTextStream form body and its post URL, the YouTube
// Live time-stamped text body and the date at the head of its reply, and the masked forms of the bodies
// that the distributor's log shows.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// <root> with id, pwd, text, data and timestamp (UTC milliseconds), LF after each line but the last.
std::string BuildUvaultBody(const std::string& strId, const std::string& strPassword, const std::string& strText,
                            const std::string& strDataBase64, int64_t nUtcMs);
// The body as the log shows it: the password's CDATA holds "********".
std::string MaskUvaultBody(const std::string& strBody);

struct UvaultVerdict {
  bool bFault = false;
  std::string strResult, strReason;
};
// "fault" in <result> (CDATA or plain) fails, whatever the reason holds.
UvaultVerdict JudgeUvaultReply(const std::string& strReply);

// The post URL of a LiveTextStream base URL: "/" and "postmsg.php" added unless it already ends so; empty
// for an empty base.
std::string LiveTextStreamPostUrl(const std::string& strBase);
// "message=...&meeting_id=...&edit_pw=..." with CR LF as "<br/>", a final "<br/>", both texts URL-encoded.
std::string BuildLiveTextStreamBody(const std::string& strText, int nMeetingId, const std::string& strPassword);
// The body with edit_pw's value as "********".
std::string MaskLiveTextStreamBody(const std::string& strBody);

// The time stamp line "%Y-%m-%dT%H:%M:%S.mmm\n" of a local time.
std::string YouTubeStamp(const std::tm& local, int nMilliseconds);
// The body of a caption: up to four lines of the text (split at CR LF), each after the stamp; empty text,
// empty body.
std::string BuildYouTubeBody(const std::string& strText, const std::string& strStamp);

// The date and time in the first 19 characters of a reply ("2026-12-27T01:02:03..."; a non-digit counts as
// 0). kNone: the reply is 18 characters or shorter; kBad: a field is out of range.
enum class ReplyDateResult { kNone, kOk, kBad };
ReplyDateResult ReadYouTubeReplyDate(const std::string& strReply, std::tm& out);
