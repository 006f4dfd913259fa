// The Cavena STU subtitle link of the live distributor: a second caption queue cut like the web one, sent
// as subtitle messages over the caption facade's TCP connection, with the login and a keep-alive. Sends and
// reply reads hold the connection's lock, so no other packet comes between a message and its reply.
#include <mutex>

#include "devices/CCapDevLinks.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/ParseVersionString.h"
#include "live/CBwkStream.h"
#include "live/CavenaMessages.h"

namespace {

// LoginCavena returns this for each of its failures, whichever step failed; 0 means logged in.
constexpr int kLoginFailed = 9217;
constexpr int kLanErrorKind = 3;
constexpr int kLinkLostReport = 4;

// Null when the block has no link or the link is of another kind, so callers test the result
// before they lock or read.
CCapDevTcpLink* TcpLink(const CaptionDeviceBlock& block) { return dynamic_cast<CCapDevTcpLink*>(block.Link); }

}  // namespace

void CBwkStream::SetCavenaSettings(const CavenaSettings& s) {
  std::lock_guard<std::mutex> lock(m_cavenaSettingsMutex);
  m_cavenaSettings = s;
}

// nLiveIndent is not copied and keeps its earlier value. The casts keep the low eight bits, so a
// setting of 256 would arrive as 0.
void CBwkStream::CopyCavenaSettings(const CConfiguration& c) {
  std::lock_guard<std::mutex> lock(m_cavenaSettingsMutex);
  m_cavenaSettings.nTimeOutMs = c.m_CavenaTimeOut;
  m_cavenaSettings.nWritePriority = static_cast<uint8_t>(c.m_CavenaWritePriority);
  m_cavenaSettings.nSetting = static_cast<uint8_t>(c.m_CavenaSetting);
  m_cavenaSettings.strLanguage = c.m_CavenaLOanguage;
  m_cavenaSettings.nSubtitleType = static_cast<uint8_t>(c.m_CavenaSubtitleType);
}

bool CBwkStream::CavenaLive() const { return m_pControl != nullptr && m_pControl->IsLiveMode(); }

// A second start while active changes nothing, so the queue, the login and both counters survive
// it. A real start drops the login: captions are discarded until LoginCavena succeeds.
void CBwkStream::StartCavena() {
  if (m_bCavenaActive.load()) return;
  m_cavena.Restart();
  m_nCavenaLastActivity = Now();
  m_bCavenaActive = true;
  m_bLoggedIn = false;
  m_nCavenaSequence = 0;
  m_nSubtitleNumber = 0;
}

void CBwkStream::StopCavena() {
  m_bCavenaActive = false;
  m_cavena.Clear();
}

void CBwkStream::QueueCavenaItem(StreamItem item) {
  m_cavena.ApplyReset();
  // An item that does not fit is lost, and the idle time is not restarted for it.
  if (!m_cavena.Push(item)) {
    WriteStreamLog("ERROR - translation queue overflow\n");
    return;
  }
  m_nCavenaLastActivity = Now();
  // With live captioning on, a roll-up CR does not end the subtitle: the device shows whole lines.
  const StreamCut cut = m_cavena.FindCaptionEnd(!CavenaLive());
  if (cut.nLast >= 0) {
    FlushCavenaCaption(cut.nLast);
    // Set after the flush, so the mode that follows the cut is not yet in force while the caption
    // before it is taken.
    m_cavena.m_nMode = cut.nModeAfter;
  }
}

// nLast is the index of the last item to take, inclusive: with five items queued, 4 takes them
// all.
void CBwkStream::FlushCavenaCaption(int nLast) {
  if (nLast < 0 || m_cavena.Empty()) return;
  const bool live = CavenaLive();
  const StreamCaption cap = m_cavena.Take(nLast, live);
  // Tested after Take, so captions cut without a login are thrown away instead of piling up and
  // going out late.
  if (!m_bCavenaActive.load() || !m_bLoggedIn.load() || m_pControl == nullptr) return;
  CavenaSettings cs;
  {
    std::lock_guard<std::mutex> lock(m_cavenaSettingsMutex);
    // Copied so that the settings lock is not held across the network exchange.
    cs = m_cavenaSettings;
  }
  const std::vector<CavenaLine> lines =
      PlaceCavenaLines(CavenaCaptionLines(cap.codes), live, m_pControl->m_nTannetYPos, cs.nLiveIndent);
  const std::vector<uint8_t> body = CavenaSubtitleBody(m_nSubtitleNumber, cs.strLanguage, lines, cs.nSubtitleType);
  // Wraps from 65535 to 0. The number is used up even if the send below does not succeed.
  m_nSubtitleNumber = static_cast<uint16_t>(m_nSubtitleNumber + 1);
  CaptionDeviceBlock block;
  m_pControl->GetDeviceBlock(&block);
  CCapDevTcpLink* link = TcpLink(block);
  if (link == nullptr) return;
  // Held from the send to the end of the reply. It has to be recursive: a reconnection inside
  // SendCavenaMessage runs LoginCavena, which locks the same mutex.
  std::lock_guard<std::recursive_mutex> lock(link->Mutex());
  uint16_t code = 0;
  int status = -1;
  if (SendCavenaMessage(kCavenaSubtitle, body, true, &block)) ReadCavenaReply(block, code, status);
}

void CBwkStream::FlushCavenaNow() {
  if (m_pControl == nullptr || m_pControl->GetBlock().Profile.Type != kCapDevCavenaStu) return;
  if (!m_bCavenaActive.load() || m_cavena.Empty()) return;
  FlushCavenaCaption(static_cast<int>(m_cavena.Size()) - 1);
  m_nCavenaLastActivity = Now();
}

void CBwkStream::CavenaTick() {
  if (!m_bCavenaActive.load() || m_pControl == nullptr) return;
  int timeoutMs;
  {
    std::lock_guard<std::mutex> lock(m_cavenaSettingsMutex);
    timeoutMs = m_cavenaSettings.nTimeOutMs;
  }
  const uint64_t now = Now();
  if (m_cavena.Empty()) {
    m_nCavenaLastActivity = now;
  } else if (now - m_nCavenaLastActivity > static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0)) {
    // A queue with an RCL holds a pop-on caption still being loaded, so the time-out does not cut
    // it; the idle time just starts again. With 3000 ms and the last item at 10000, a tick at
    // 13000 does nothing and one at 13001 flushes.
    if (!m_cavena.HasRcl()) FlushCavenaCaption(static_cast<int>(m_cavena.Size()) - 1);
    m_nCavenaLastActivity = now;
  }
  // Any message sent postpones the status message. The clock is read again because the flush above
  // may have sent one: with now at 5000 and a send at 5040, the unsigned difference would wrap to
  // a huge value and pass the test.
  if (!m_bLoggedIn.load() || Now() - m_nLastCavenaMessage.load() < static_cast<uint64_t>(kCavenaStatusEveryMs)) return;
  CaptionDeviceBlock block;
  m_pControl->GetDeviceBlock(&block);
  CCapDevTcpLink* link = TcpLink(block);
  if (link == nullptr || !link->IsConnected()) return;
  std::lock_guard<std::recursive_mutex> lock(link->Mutex());
  uint16_t code = 0;
  int status = -1;
  if (SendCavenaMessage(kCavenaStatus, CavenaStatusBody(), true, &block)) ReadCavenaReply(block, code, status);
}

// Runs three request and reply steps in order and stops at the first that fails. The flag is
// cleared first and set only after the last step, so no caption goes out on a half-finished login.
int CBwkStream::LoginCavena(CaptionDeviceBlock& block) {
  m_bLoggedIn = false;
  CavenaSettings cs;
  {
    std::lock_guard<std::mutex> lock(m_cavenaSettingsMutex);
    cs = m_cavenaSettings;
  }
  CCapDevTcpLink* link = TcpLink(block);
  if (link == nullptr) return kLoginFailed;
  std::lock_guard<std::recursive_mutex> lock(link->Mutex());
  const struct Step {
    uint16_t code;
    std::vector<uint8_t> body;
    uint16_t reply;
  } steps[] = {
      {kCavenaIdentification, CavenaIdentificationBody("Quillora", kRunningVersionText), kCavenaIdentificationReply},
      {kCavenaStatus, CavenaStatusBody(), kCavenaOkReply},
      {kCavenaSubtitleControl,
       CavenaSubtitleControlBody(cs.nWritePriority, cs.nSetting, cs.strLanguage, cs.nSubtitleType),
       kCavenaSubtitleControlReply},
  };
  for (const Step& s : steps) {
    uint16_t code = 0;
    int status = -1;
    // Sent without retry, because a reconnection runs this login again and would recurse.
    if (!SendCavenaMessage(s.code, s.body, false, &block)) return kLoginFailed;
    if (!ReadCavenaReply(block, code, status) || code != s.reply) return kLoginFailed;
    // For this step the right reply code is not enough: the status byte must be 2 as well.
    if (s.reply == kCavenaSubtitleControlReply && status != 2) return kLoginFailed;
  }
  m_bLoggedIn = true;
  return 0;
}

bool CBwkStream::CavenaLinkUsable(const CaptionDeviceBlock& block) const {
  if (block.Profile.Type != kCapDevCavenaStu || block.Profile.Transport != 2) return false;
  CCapDevTcpLink* link = TcpLink(block);
  return link != nullptr && link->IsConnected();
}

bool CBwkStream::SendCavenaMessage(uint16_t nCode, const std::vector<uint8_t>& body, bool bRetry,
                                   CaptionDeviceBlock* pBlock) {
  if (m_pControl == nullptr || pBlock == nullptr || !CavenaLinkUsable(*pBlock)) {
    m_bLoggedIn = false;
    return false;
  }
  const std::vector<uint8_t> msg = BuildCavenaMessage(m_nCavenaSequence, nCode, body);
  if (msg.size() >= kCavenaMaxMessage) return false;   // dropped; its number goes to the next message
  // Advanced before the send, so a failed send uses up its number too; 255 is followed by 0.
  m_nCavenaSequence = static_cast<uint8_t>(m_nCavenaSequence + 1);
  CaptionDeviceBlock& block = *pBlock;
  m_nLastCavenaMessage = Now();
  // Cleared so that the scan below sees only the errors of this send.
  block.ErrorCount = 0;
  bool ok = m_pControl->SendToDevice(block, msg.data(), static_cast<int>(msg.size()), false, true);
  if (!bRetry) {
    block.ErrorCount = 0;
    if (!ok) m_bLoggedIn = false;
    return ok;
  }
  bool lanError = false;
  // The count is also limited to the log's size, which keeps the index inside ErrorKind.
  for (int i = 0; i < block.ErrorCount && i < kCapDevErrorLogSize; ++i)
    if (block.ErrorKind[i] == kLanErrorKind) lanError = true;
  block.ErrorCount = 0;
  // Only a LAN error leads to a reconnection; any other failure goes back to the caller with the
  // login kept.
  if (!lanError) return ok;
  m_bLoggedIn = false;
  // One reconnection (its login runs again); the message then goes once more.
  if (m_pControl->ReconnectLan(block)) {
    m_nLastCavenaMessage = Now();
    ok = m_pControl->SendToDevice(block, msg.data(), static_cast<int>(msg.size()), false, true);
    block.ErrorCount = 0;
    if (!ok) m_bLoggedIn = false;
    return ok;
  }
  m_bLoggedIn = false;
  PostReport(kLinkLostReport, 0);
  return false;
}

// nCode and nStatus are written only when a whole reply has arrived, so callers use them only
// after TRUE.
bool CBwkStream::ReadCavenaReply(CaptionDeviceBlock& block, uint16_t& nCode, int& nStatus) {
  if (!CavenaLinkUsable(block)) return false;
  CCapDevTcpLink* link = TcpLink(block);
  CCavenaReplyReader reader;
  // Real time, whatever clock drives the time-outs: the wait is the device's answer time.
  const uint64_t deadline = MonotonicMilliseconds() + kCavenaReplyWaitMs;
  while (MonotonicMilliseconds() < deadline && !link->StopRequested()) {
    uint8_t b = 0;
    // Each read waits briefly, so the loop gets back to the deadline and the stop request even
    // when the device stays silent.
    if (!link->ReadByte(b, 20)) {
      // A closed connection brings no reply: the wait ends rather than holding the link to its end.
      if (link->PeerGone()) return false;
      continue;
    }
    switch (reader.Feed(b)) {
      case CCavenaReplyReader::State::kMore: continue;
      case CCavenaReplyReader::State::kBad: return false;
      case CCavenaReplyReader::State::kDone:
        nCode = reader.Code();
        nStatus = reader.Status();
        return true;
    }
  }
  return false;
}
