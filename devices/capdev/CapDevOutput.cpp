// The block's bounded output buffer, the channel bytes of the 608 control pairs, and the send step shared by
// the builders.
#include <cstring>

#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"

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
