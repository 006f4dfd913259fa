// LAN connection and login of a caption device.
#include "devices/CLanConnect.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "devices/CCapDevLinks.h"
#include "devices/IBwkStream.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/Clock.h"
#include "platform/Reporter.h"

namespace {

// Opens the TCP link of a caption device and brings it to the point where captions can be sent.
// Connect resolves the address, connects, logs in, waits for an encoder's prompt and initialises,
// in that order, and a failing step closes the link again. During the login it feeds received
// bytes one by one to CLanPromptScanner, whose answer tells which credential to write. The block's
// Profile holds the open state that the caller sees afterwards.
constexpr size_t kMaxPrompt = 255;

// The block's text fields are fixed arrays that may be filled to the last byte, so the length is
// bounded by the size as well as by the terminator.
std::string BlockText(const char* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n] != '\0') ++n;
  return std::string(p, n);
}

}  // namespace

CLanPromptScanner::Action CLanPromptScanner::Feed(uint8_t b) {
  if (b >= 0x21 && b <= 0x7D) {
    // Characters beyond the cap are dropped until a delimiter empties the buffer, so a long banner
    // can't grow it.
    if (m_strPrompt.size() < kMaxPrompt) m_strPrompt += static_cast<char>(b);
    return Action::None;
  }
  // These bytes end a word. Others, such as a line feed (10) or values from 128 up, are ignored
  // and don't split it.
  if (!((b >= 13 && b <= 32) || b == 126 || b == 127)) return Action::None;
  std::string p;
  p.reserve(m_strPrompt.size());
  for (char c : m_strPrompt) p += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  m_strPrompt.clear();
  // The whole word must match, and only once its delimiter arrives: "Last Login: " gives "last",
  // which is no prompt, then "login:", which asks for the user name.
  if (p == "username:" || p == "login:") return Action::SendUserName;
  if (p == "password:") return Action::SendPassword;
  return Action::None;
}

std::string CLanConnect::StatusText(const CaptionDeviceBlock& block, bool bReconnect) {
  const std::string addr = BlockText(block.IPAddr, sizeof block.IPAddr);
  char buf[400];
  std::snprintf(buf, sizeof buf,
                bReconnect ? "Connection lost!\nRe-connecting to %s\n(Port %d)\n\nPlease wait..."
                           : "Connecting to %s\n(Port %d)\n\nPlease wait...",
                addr.c_str(), static_cast<int>(block.IPPort));
  return buf;
}

bool CLanConnect::Connect(CaptionDeviceBlock* pBlock, bool bInitialise, bool bReconnect,
                          const LanConnectContext& ctx, int* pError) {
  if (pError != nullptr) *pError = 0;
  if (pBlock == nullptr) return false;
  // An open device counts as success without touching the link; a reconnection goes on and
  // replaces it.
  if (pBlock->Profile.IsOpen && !bReconnect) return true;
  const std::string addr = BlockText(pBlock->IPAddr, sizeof pBlock->IPAddr);
  if (addr.empty()) return false;
  auto* link = dynamic_cast<CCapDevTcpLink*>(pBlock->Link);
  if (link == nullptr) return false;
  if (ctx.showStatus) ctx.showStatus(StatusText(*pBlock, bReconnect));
  CMonotonicClock monotonic;
  const IClock& clock = ctx.pClock != nullptr ? *ctx.pClock : monotonic;

  // Common exit once the link is in use: it leaves link and Profile closed together. Id 0 returns
  // false without the error box.
  auto fail = [&](int id) {
    link->Close();
    pBlock->Profile.Socket = 0;
    pBlock->Profile.IsOpen = 0;
    if (pError != nullptr) *pError = id;
    if (id != 0 && ctx.showError) ctx.showError(id);
    return false;
  };

  // Start: an existing connection is replaced only when reconnecting.
  if (link->IsConnected()) {
    // The link is connected although the Profile is not open; that connection is left as it is and
    // *pError stays 0.
    if (!bReconnect) return false;
    link->Close();
    pBlock->Profile.Socket = 0;
  }
  uint32_t a = 0;
  int resolveError = 0;
  if (CTcpSocket::Resolve(addr, a, &resolveError) != 0) {
    char buf[700];
    std::snprintf(buf, sizeof buf, "Error: Unable to resolve the host name \"%s\".\n\nError code %d\n\n%s",
                  addr.c_str(), resolveError, CTcpSocket::ResolveErrorText(resolveError).c_str());
    if (ctx.pReporter != nullptr) ctx.pReporter->Message(buf, ReportIcon::Error);
    // The resolver's message has been reported above, so id 0 avoids a second box.
    return fail(0);
  }
  if (link->Connect(a, pBlock->IPPort, kWaitMs) != 0) return fail(9201);
  pBlock->Profile.IsOpen = 1;
  pBlock->Profile.Socket = 1;

  // This type has its own login through the stream and returns here, skipping the prompts, the "*"
  // wait and the initialisation.
  if (pBlock->Profile.Type == kCapDevCavenaStu) {
    int id = ctx.pStream != nullptr ? ctx.pStream->LoginCavena(*pBlock) : 9217;
    return id == 0 ? true : fail(id);
  }

  if (pBlock->LanLogin) {
    const std::string user = BlockText(pBlock->LanUserName, sizeof pBlock->LanUserName);
    const std::string password = BlockText(pBlock->LanPassword, sizeof pBlock->LanPassword);
    CLanPromptScanner scanner;
    bool sentUser = false, sentPassword = false;
    // One deadline covers both credentials; it does not start again after the first.
    const uint64_t deadline = clock.NowMilliseconds() + kWaitMs;
    // The prompts may come in either order and may repeat, but both must have been answered before
    // the loop ends.
    while (!(sentUser && sentPassword)) {
      if (link->StopRequested() || clock.NowMilliseconds() >= deadline) return fail(9217);
      uint8_t b = 0;
      // The short read returns regularly so that the stop request and the deadline above are
      // checked while the device is silent.
      if (!link->ReadByte(b, 10)) {
        if (link->PeerGone()) return fail(9217);
        continue;
      }
      const CLanPromptScanner::Action act = scanner.Feed(b);
      if (act == CLanPromptScanner::Action::None) continue;
      const std::string& s = act == CLanPromptScanner::Action::SendUserName ? user : password;
      if (!link->Write(reinterpret_cast<const uint8_t*>(s.data()), s.size())) return fail(9217);
      (act == CLanPromptScanner::Action::SendUserName ? sentUser : sentPassword) = true;
    }
    // A device that ends the connection on the credentials has refused them.
    if (link->PeerGone()) return fail(9217);
  }

  const int type = pBlock->Profile.Type;
  if (!pBlock->RetrieveMode && (type == kCapDevEvertz || type == kCapDevSpecialEncoder || type == kCapDevFleetmoorLive)) {
    // The encoder's prompt; its absence is not an error.
    const uint64_t deadline = clock.NowMilliseconds() + kWaitMs;
    // Leaving by timeout, stop request or lost peer goes on to the initialisation just as "*"
    // does.
    while (!link->StopRequested() && clock.NowMilliseconds() < deadline) {
      uint8_t b = 0;
      if (link->ReadByte(b, 10)) {
        if (b == '*') break;
      } else if (link->PeerGone()) {
        break;
      }
    }
  }

  if (bInitialise) {
    // Passthrough start sends no initialisation and just sets the flag.
    if (pBlock->StartInPassthruMode) {
      pBlock->PassthroughOn = 1;
    } else if (!CapDevSendInit(pBlock, true, true)) {
      return fail(9203);
    }
  }
  return true;
}
