// Device transports: opening and closing the link of a type, writing the output whole or byte by byte with
// the type's pacing, Wohler packet framing, reading a byte with a time-out, draining unwanted input (the
// SkyMicro's replies are parsed on the way), waiting for an encoder's acknowledgement, and the error log.
#include <cstring>

#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/ICapDevLink.h"
#include "platform/Parity.h"

namespace {

constexpr uint8_t SOH = 0x01, ETX = 0x03, EOT = 0x04;

// Types with no transport: the file targets, the keyers, the virtual encoder and the GLA file type.
bool HasNoTransport(int type) {
  return (type >= 15 && type <= 19) || (type >= 27 && type <= 29) || type == 31 || type == 33 ||
         (type >= 39 && type <= 41) || type == 46 || type == 47;
}

bool UsesXonXoff(int type) {
  switch (type) {
    case 0: case 2: case 7: case 9: case 11: case 12: case 13: case 22: case 23: case 24: case 25: case 26:
    case 32: case 35:
      return true;
    default:
      return false;
  }
}

bool IsTcp(const CaptionDeviceBlock* pBlock) {
  const int t = pBlock->Profile.Type;
  return pBlock->Profile.Transport == 2 || t == 48 || t == 49;
}

// Holds the link's send lock for one packet.
class SendGuard {
public:
  explicit SendGuard(ICapDevLink* link) : m_link(link) {
    if (m_link != nullptr) m_link->LockSend();
  }
  ~SendGuard() {
    if (m_link != nullptr) m_link->UnlockSend();
  }
  SendGuard(const SendGuard&) = delete;
  SendGuard& operator=(const SendGuard&) = delete;

private:
  ICapDevLink* m_link;
};

// Sleeps until the paced time of the next byte. A stop does not end the wait: the packet being sent goes out
// whole, so the device never sees half a byte pair; the packets after it are dropped by whoever stops.
void PaceUntil(uint64_t due) {
  for (;;) {
    const uint64_t now = MonotonicMilliseconds();
    if (now >= due) return;
    const uint64_t left = due - now;
    SleepMilliseconds(static_cast<int64_t>(left > 20 ? 20 : left));
  }
}

// Writes count bytes one at a time, each paced delayMs after the one before (on a fixed schedule, so the
// pacing does not drift with the time each write takes).
int WriteEach(CaptionDeviceBlock* pBlock, const uint8_t* bytes, int count, int delayMs) {
  const uint64_t start = MonotonicMilliseconds();
  for (int i = 0; i < count; ++i) {
    int rc = CapDevWriteByte(pBlock, bytes[i]);
    if (rc != 0) return rc;
    if (delayMs > 0) PaceUntil(start + static_cast<uint64_t>(i + 1) * delayMs);
  }
  return 0;
}

}  // namespace

// ---- Writing -----------------------------------------------------------------------------------------------

int CapDevWrite(CaptionDeviceBlock* pBlock, const uint8_t* bytes, int length) {
  if (CapDevCheckBlock(pBlock) != kCapDevStatusOk) return kCapDevStatusWriteFailed;
  const int type = pBlock->Profile.Type;
  if (length <= 0) return 0;
  // The plug-in cards are written through their driver, which the owner puts behind the block's link.
  if ((type == 14 || type == 30) && pBlock->CardDriver == nullptr) return kCapDevStatusWriteFailed;
  if (HasNoTransport(type)) return 0;
  if (pBlock->MonitorOn && pBlock->MonitorWnd != nullptr) {
    auto* monitor = static_cast<ICapDevMonitor*>(pBlock->MonitorWnd);
    for (int i = 0; i < length; ++i) monitor->Post(pBlock->MonitorMsg, 8, bytes[i]);
  }
  ICapDevLink* link = pBlock->Link;
  if (link == nullptr) return kCapDevStatusWriteFailed;
  if (!IsTcp(pBlock)) {
    uint32_t flags = link->TakeLineErrors();
    if (flags != 0) CapDevLogError(pBlock, 1, flags);
  }
  if (!link->Write(bytes, static_cast<size_t>(length))) {
    CapDevLogError(pBlock, IsTcp(pBlock) ? 3 : link->FailureKind(), link->FailureCode());
    return kCapDevStatusWriteFailed;
  }
  return 0;
}

int CapDevWriteByte(CaptionDeviceBlock* pBlock, uint8_t byte) { return CapDevWrite(pBlock, &byte, 1); }

// ---- Open and close ----------------------------------------------------------------------------------------

bool CapDevOpen(CaptionDeviceBlock* pBlock, bool send) {
  CapDevClose(pBlock);
  if (!CapDevValidate(pBlock)) return false;
  const int type = pBlock->Profile.Type;
  if (type == 48 || type == 49) pBlock->Profile.Transport = 2;
  if (type == 14 || type == 30) {
    // The plug-in cards: the board is checked (and booted) through the driver behind the block's link.
    const int status = pBlock->Link == nullptr || pBlock->CardDriver == nullptr ? kCapDevStatusCannotOpen
                                                                                 : CapDevCardOpen(pBlock);
    if (status != kCapDevStatusOk) {
      pBlock->Status = status;
      return false;
    }
  } else if (!HasNoTransport(type)) {
    ICapDevLink* link = pBlock->Link;
    const bool xon = !IsTcp(pBlock) && UsesXonXoff(type);
    if (link == nullptr || link->Open(*pBlock, xon) != 0) {
      pBlock->Status = kCapDevStatusCannotOpen;
      return false;
    }
  }
  pBlock->Profile.IsOpen = 1;
  if (pBlock->StartInPassthruMode) {
    pBlock->PassthroughOn = 1;
  } else if (!CapDevSendInit(pBlock, send, true)) {
    // The transport stays open; the caller closes it.
    pBlock->Status = kCapDevStatusInitFailed;
  }
  return pBlock->Status == kCapDevStatusOk;
}

bool CapDevClose(CaptionDeviceBlock* pBlock) {
  if (CapDevCheckBlock(pBlock) != kCapDevStatusOk) return false;
  if (!pBlock->Profile.IsOpen || pBlock->Profile.HandleLent) return true;
  const int type = pBlock->Profile.Type;
  pBlock->NoAckWait = 1;
  CapDevReset(pBlock, true);
  pBlock->NoAckWait = 0;
  const bool nothingToClose = (type >= 14 && type <= 19) || (type >= 27 && type <= 31) ||
                              (type >= 39 && type <= 41) || type == 46;
  if (!nothingToClose) {
    if (pBlock->Link != nullptr) pBlock->Link->Close();
    pBlock->Profile.Socket = 0;
    pBlock->Profile.Handle = 0;
    SleepMilliseconds(400);   // the device settles before the port may be opened again
  }
  pBlock->Profile.IsOpen = 0;
  SleepMilliseconds(200);
  pBlock->RetrieveMode = 0;
  pBlock->Status = kCapDevStatusOk;
  return true;
}

// ---- Sending -----------------------------------------------------------------------------------------------

bool CapDevSendBuffer(CaptionDeviceBlock* pBlock) {
  if (!CapDevValidate(pBlock)) return false;
  if (HasNoTransport(pBlock->Profile.Type)) return true;
  if (pBlock->OutLen < 0 || pBlock->OutLen > kCapDevOutMax) {
    pBlock->Status = kCapDevStatusWriteFailed;
    return false;
  }
  ICapDevLink* link = pBlock->Link;
  SendGuard guard(link);
  CapDevDrainInput(pBlock);
  const bool retrieval43 = pBlock->Profile.Type == kCapDevLinkPdr885 && pBlock->RetrieveMode;
  if (!pBlock->Profile.ByteWise && !retrieval43) {
    pBlock->Status = CapDevWrite(pBlock, pBlock->Out, pBlock->OutLen);
  } else {
    const int delay = retrieval43 ? 200 : (pBlock->Profile.ByteDelay > 0 ? pBlock->Profile.ByteDelay : 0);
    pBlock->Status = WriteEach(pBlock, pBlock->Out, pBlock->OutLen, delay);
  }
  return pBlock->Status == kCapDevStatusOk;
}

int CapDevStageWohler(const CaptionDeviceBlock* pBlock, const uint8_t* bytes, int length, uint8_t* staged) {
  int n = 0;
  for (int i = 0; i < length && n < kCapDevOutMax; ++i) {
    const uint8_t b = bytes[i];
    if (b >= 0x01 && b <= 0x1F && i + 1 < length && bytes[i + 1] >= 0x20 && bytes[i + 1] <= 0x7F) {
      // A 608 control pair: staged on an even position, whole or not at all.
      const uint8_t c = bytes[++i];
      const int copies = pBlock->DoubleCodes ? 2 : 1;
      for (int k = 0; k < copies; ++k) {
        if (n % 2 != 0) staged[n++] = 0;
        if (n + 2 > kCapDevOutMax) return n;
        staged[n++] = b;
        staged[n++] = c;
      }
    } else {
      staged[n++] = b;
    }
  }
  if (n % 2 != 0) {
    if (n < kCapDevOutMax) staged[n++] = 0;
    else --n;
  }
  return n;
}

int CapDevBuildWohlerPacket(const CaptionDeviceBlock* pBlock, const uint8_t* data, int count, uint8_t* packet) {
  if (count < 0) count = 0;
  if (count > kCapDevWohlerMaxData) count = kCapDevWohlerMaxData;
  int n = 0;
  packet[n++] = SOH;
  packet[n++] = CapDevHasField2(pBlock->Channel) ? '2' : '1';
  packet[n++] = static_cast<uint8_t>(count + 5);
  for (int i = 0; i < count; ++i) packet[n++] = OddParity(data[i]);
  unsigned sum = EOT;
  for (int i = 0; i < n; ++i) sum += packet[i];
  packet[n++] = static_cast<uint8_t>((256 - (sum & 0xFF)) & 0xFF);
  packet[n++] = EOT;
  return n;
}

bool CapDevSendRaw(CaptionDeviceBlock* pBlock, const uint8_t* bytes, int length, bool waitAck) {
  if (length < 1) return true;
  if (!CapDevValidate(pBlock)) return false;
  ICapDevLink* link = pBlock->Link;
  SendGuard guard(link);
  CapDevDrainInput(pBlock);
  const int type = pBlock->Profile.Type;
  if (type == kCapDevWohler) {
    uint8_t staged[kCapDevOutMax];
    const int n = CapDevStageWohler(pBlock, bytes, length, staged);
    uint8_t packet[kCapDevWohlerMaxData + 5];
    for (int off = 0; off < n && pBlock->Status == kCapDevStatusOk; off += kCapDevWohlerMaxData) {
      const int part = n - off < kCapDevWohlerMaxData ? n - off : kCapDevWohlerMaxData;
      const int len = CapDevBuildWohlerPacket(pBlock, staged + off, part, packet);
      pBlock->Status = CapDevWrite(pBlock, packet, len);
    }
  } else if (pBlock->Profile.ByteDelay < 1) {
    pBlock->Status = CapDevWrite(pBlock, bytes, length);
  } else {
    pBlock->Status = WriteEach(pBlock, bytes, length, pBlock->Profile.ByteDelay);
  }
  if (waitAck && pBlock->Status == kCapDevStatusOk && (type == 11 || type == 23 || type == 25)) {
    if (!CapDevWaitAck(pBlock)) pBlock->Status = kCapDevStatusNoAck;
  }
  return pBlock->Status == kCapDevStatusOk;
}

// ---- Reading -----------------------------------------------------------------------------------------------

bool CapDevReadByte(CaptionDeviceBlock* pBlock, uint8_t* pByte, int timeoutMs, const uint8_t* pExpected) {
  if (CapDevCheckBlock(pBlock) != kCapDevStatusOk || pByte == nullptr) return false;
  const int type = pBlock->Profile.Type;
  if (type == 33 || type == 36 || type == 38 || type == 42 || type == 47) return true;
  ICapDevLink* link = pBlock->Link;
  if (link == nullptr || HasNoTransport(type) || CapDevIsCardType(type)) return false;
  // A byte already waiting is taken whatever it is.
  if (link->ReadByte(*pByte, 0)) return true;
  // Over TCP the wait is 10 s whatever the caller asked for, never blocking beyond it.
  const int limit = IsTcp(pBlock) ? 10000 : timeoutMs;
  const IClock& clock = link->Clock();
  const uint64_t deadline = clock.NowMilliseconds() + static_cast<uint64_t>(limit < 0 ? 0 : limit);
  while (!link->StopRequested()) {
    const uint64_t now = clock.NowMilliseconds();
    if (now >= deadline) return false;
    const uint64_t left = deadline - now;
    if (link->ReadByte(*pByte, static_cast<int>(left > 20 ? 20 : left)) &&
        (pExpected == nullptr || *pByte == *pExpected))
      return true;
  }
  return false;
}

void CapDevSkyMicroReplyByte(CaptionDeviceBlock* pBlock, uint8_t b) {
  uint8_t& idx = pBlock->ReplyIndex;
  if (idx > 3) idx = 0;
  if (b == SOH) {
    pBlock->ReplyBuf[0] = SOH;
    idx = 1;
  } else if (b == ETX) {
    if (idx == 3 && pBlock->ReplyBuf[1] == 'Z' && pBlock->ReplyBuf[2] >= 'A' && pBlock->ReplyBuf[2] <= 'J')
      pBlock->ReplyLevel = pBlock->ReplyBuf[2] - 'A';
    idx = 0;
  } else if (idx == 1 || idx == 2) {
    pBlock->ReplyBuf[idx++] = b;
  } else {
    idx = 0;
  }
}

void CapDevDrainInput(CaptionDeviceBlock* pBlock) {
  if (CapDevCheckBlock(pBlock) != kCapDevStatusOk) return;
  const int type = pBlock->Profile.Type;
  ICapDevLink* link = pBlock->Link;
  if (link == nullptr || HasNoTransport(type) || type == 48 || (type >= 15 && type <= 19)) return;
  if (type == kCapDevSkyMicro) {
    uint8_t b = 0;
    for (int i = 0; i < 1024 && link->ReadByte(b, 0); ++i) CapDevSkyMicroReplyByte(pBlock, b);
    return;
  }
  link->Drain();
}

bool CapDevWaitAck(CaptionDeviceBlock* pBlock) {
  if (CapDevCheckBlock(pBlock) != kCapDevStatusOk) return false;
  const int t = pBlock->Profile.Type;
  if (t == 33 || t == 36 || t == 38 || t == 42 || t == 47 || t == 48 || pBlock->DisableEncoderResponseChecks)
    return true;
  if (CapDevIsCardType(t)) return CapDevCardWaitAck(pBlock);
  if (t == 7 || t == 11 || t == 22 || t == 23 || t == 25) {
    ICapDevLink* link = pBlock->Link;
    if (link == nullptr) return false;
    if (!IsTcp(pBlock)) link->FlushOutput();
    const uint8_t star = '*';
    uint8_t byte = 0;
    return CapDevReadByte(pBlock, &byte, 100, &star);
  }
  return true;
}
