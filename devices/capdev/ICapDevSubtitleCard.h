// The subtitle-card routines (types 13, 14 and 30) that the generic caption-device operations dispatch to.
// The card's driver binding implements this; a block whose SubtitleCard is null reports status 12 for the
// card types.
#pragma once

#include "devices/capdev/CaptionDeviceBlock.h"

class ICapDevSubtitleCard {
public:
  virtual ~ICapDevSubtitleCard() = default;

  // Builders append to the block's Out from OutLen on; TRUE when OutLen ends above 0.
  virtual bool BuildInit(CaptionDeviceBlock* pBlock) = 0;
  virtual bool BuildReset(CaptionDeviceBlock* pBlock) = 0;
  virtual bool Erase(CaptionDeviceBlock* pBlock) = 0;
  virtual bool PrepareCaption(CaptionDeviceBlock* pBlock, int mode) = 0;
  // TRUE when the block's Status is 0 at the end.
  virtual bool EncodeCaption(CaptionDeviceBlock* pBlock, const CaptionLayoutInfo* pInfo, const char16_t* text,
                             int count, const uint16_t* attribs) = 0;
  virtual bool EndOfCaption(CaptionDeviceBlock* pBlock, int mode) = 0;

  // Frame estimates of the card's byte pacing.
  virtual int SendFrames(const CaptionDeviceBlock* pBlock) = 0;
  virtual int CommandFrames(const CaptionDeviceBlock* pBlock) = 0;
};
