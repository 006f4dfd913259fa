// Frame estimates: how many video frames a transmission or a control command takes, for scheduling output.
#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/ICapDevSubtitleCard.h"

namespace {

bool NoBytes(int type) { return CapDevBuildsNothing(type) || type == 20; }

uint16_t Frames(long long v) {
  if (v < 0) return 0;
  return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
}

}  // namespace

uint16_t CapDevGetSendFrames(CaptionDeviceBlock* pBlock, int effect) {
  if (!CapDevValidate(pBlock)) return 0;
  const int type = pBlock->Profile.Type;
  const long long fps = pBlock->FramesPerSec;
  const long long n = pBlock->OutLen;
  long long pacing = 0;
  if (pBlock->Profile.ByteDelay > 0) pacing = n * pBlock->Profile.ByteDelay * fps / 1000;
  long long family = 0;
  if (type == kCapDevHubcap) {
    family = (n * fps * 2 + 100) / 200;   // n / 100 x fps, rounded half up
  } else if (CapDevIsCardType(type)) {
    if (pBlock->SubtitleCard != nullptr)
      family = pBlock->SubtitleCard->SendFrames(pBlock);
    else
      family = n * fps / 600 + 1;
  } else if (!NoBytes(type)) {
    long long bytes = n + pBlock->ExtraCount + 4;
    if (type == 2 || type == 9) bytes += 2;
    family = (bytes + 1) / 2;   // pairs to send, two pairs of margin, rounded half up
  }
  return Frames(pacing > family ? pacing : family);
}

uint16_t CapDevGetCommandFrames(CaptionDeviceBlock* pBlock, int effect) {
  if (!CapDevValidate(pBlock)) return 0;
  const int type = pBlock->Profile.Type;
  if (type == kCapDevHubcap || CapDevIsCardType(type)) return 1;
  if (NoBytes(type)) return 0;
  if (effect != 0) return 0;
  return pBlock->DoubleCodes ? 2 : 1;
}

uint16_t CapDevGetCommandFramesEx(CaptionDeviceBlock* pBlock, int effect, bool withBlank) {
  uint16_t frames = CapDevGetCommandFrames(pBlock, effect);
  if (pBlock != nullptr && pBlock->Status == kCapDevStatusOk && withBlank && pBlock->EnaBlankFrames &&
      pBlock->BlankFrames > 0)
    frames = Frames(static_cast<long long>(frames) + pBlock->BlankFrames);
  return frames;
}

uint16_t CapDevGetCodiFrames(CaptionDeviceBlock* pBlock, int effect) {
  if (!CapDevValidate(pBlock)) return 0;
  if (!CapDevIsCardType(pBlock->Profile.Type)) return 0;
  // A card command takes its frames only while the bytes are paced.
  if (pBlock->Profile.ByteDelay <= 0) return 0;
  if (pBlock->SubtitleCard != nullptr) return Frames(pBlock->SubtitleCard->CommandFrames(pBlock));
  return 1;
}
