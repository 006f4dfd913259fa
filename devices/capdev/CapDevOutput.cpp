// The block's bounded output buffer, the channel bytes of the 608 control pairs, and the send step shared by
// the builders.
#include <chrono>
#include <cstring>

#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/ICapDevLink.h"

bool CapDevValidate(CaptionDeviceBlock* pBlock) {
  int status = CapDevCheckBlock(pBlock);
  if (pBlock != nullptr) pBlock->Status = status;
  return status == kCapDevStatusOk;
}

bool CapDevAppend(CaptionDeviceBlock* pBlock, const void* bytes, size_t n) {
  if (pBlock->OutLen < 0 || pBlock->OutLen > kCapDevOutMax ||
      n > static_cast<size_t>(kCapDevOutMax - pBlock->OutLen)) {
    // Never a silent cut: the caller learns that the caption did not fit.
    if (pBlock->Status == kCapDevStatusOk) pBlock->Status = kCapDevStatusOutputFull;
    return false;
  }
  if (n > 0) std::memcpy(pBlock->Out + pBlock->OutLen, bytes, n);
  pBlock->OutLen += static_cast<int32_t>(n);
  return true;
}

bool CapDevAppendText(CaptionDeviceBlock* pBlock, const char* text) {
  return CapDevAppend(pBlock, text, std::strlen(text));
}

void CapDevSetChannelBytes(CaptionDeviceBlock* pBlock) {
  const unsigned mask = pBlock->Channel;
  // Data channel 2 is CC2, CC4, T2, T4; a mask that names any data-channel-1 channel uses channel 1.
  const bool channel2 = (mask & 0x55) == 0 && (mask & 0xAA) != 0;
  const uint8_t add = channel2 ? 8 : 0;
  pBlock->CtrlMisc = static_cast<uint8_t>(0x14 + add + (CapDevHasField2(mask) ? 1 : 0));
  pBlock->CtrlMidRow = static_cast<uint8_t>(0x11 + add);
  pBlock->CtrlTab = static_cast<uint8_t>(0x17 + add);
  pBlock->CtrlExt1 = static_cast<uint8_t>(0x12 + add);
  pBlock->CtrlExt2 = static_cast<uint8_t>(0x13 + add);
}

bool CapDevBuildsNothing(int type) {
  return (type >= 15 && type <= 19) || (type >= 27 && type <= 29) || type == 31 || (type >= 39 && type <= 41) ||
         type == 46;
}

namespace {

bool HasNoTransport(int type) {
  return (type >= 15 && type <= 19) || (type >= 27 && type <= 29) || type == 31 || type == 33 ||
         (type >= 39 && type <= 41) || type == 46 || type == 47;
}

}  // namespace

bool CapDevSendBuffer(CaptionDeviceBlock* pBlock) {
  if (!CapDevValidate(pBlock)) return false;
  if (HasNoTransport(pBlock->Profile.Type)) return true;
  ICapDevLink* link = pBlock->Link;
  if (link == nullptr || pBlock->OutLen < 0 || pBlock->OutLen > kCapDevOutMax) {
    pBlock->Status = kCapDevStatusWriteFailed;
    return false;
  }
  link->Drain();
  if (!link->Write(pBlock->Out, static_cast<size_t>(pBlock->OutLen))) {
    pBlock->Status = kCapDevStatusWriteFailed;
    return false;
  }
  return true;
}

bool CapDevWaitAck(CaptionDeviceBlock* pBlock) {
  if (CapDevCheckBlock(pBlock) != kCapDevStatusOk) return false;
  const int t = pBlock->Profile.Type;
  if (t == 33 || t == 36 || t == 38 || t == 42 || t == 47 || t == 48 || pBlock->DisableEncoderResponseChecks)
    return true;
  // The card types answer through the card's own routines, which this library does not hold.
  if (CapDevIsCardType(t)) return false;
  if (t == 7 || t == 11 || t == 22 || t == 23 || t == 25) {
    ICapDevLink* link = pBlock->Link;
    if (link == nullptr) return false;
    // The encoders acknowledge with "*". A byte already waiting is taken whatever it is; after that only "*"
    // counts, for at most 100 ms.
    uint8_t byte = 0;
    if (link->ReadByte(byte, 0)) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    using std::chrono::milliseconds;
    for (;;) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (link->ReadByte(byte, static_cast<int>(left.count())) && byte == '*') return true;
    }
  }
  return true;
}

bool CapDevFinish(CaptionDeviceBlock* pBlock, bool send) {
  if (send && pBlock->Status == kCapDevStatusOk && pBlock->OutLen > 0) {
    if (!CapDevSendBuffer(pBlock)) {
      CapDevClearOutput(pBlock);
      return false;
    }
  }
  return pBlock->Status == kCapDevStatusOk;
}

void CapDevLogError(CaptionDeviceBlock* pBlock, int kind, uint32_t value) {
  if (pBlock == nullptr || pBlock->ErrorCount < 0 || pBlock->ErrorCount >= kCapDevErrorLogSize) return;
  pBlock->ErrorKind[pBlock->ErrorCount] = kind;
  pBlock->ErrorValue[pBlock->ErrorCount] = value;
  ++pBlock->ErrorCount;
}
