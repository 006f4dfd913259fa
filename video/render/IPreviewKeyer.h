// What the pop-up preview asks of a video keyer while it is the picture the keyer keys over the programme
// video: opening it, its key window on the screen, the key colours and mode, the key threshold, cutting
// between mixed output and plain video, and freezing. The keyer driver of the caption devices stands
// behind it; tests use a recording fake.
#pragma once

#include <cstdint>

class IPreviewKeyer {
public:
  virtual ~IPreviewKeyer() = default;
  virtual bool IsOpen() const = 0;
  virtual bool IsRs232() const = 0;
  virtual bool Open(bool bRs232) = 0;
  // The adjustments added to the key window (left, top, right, bottom).
  virtual void GetPositionAdjustments(int32_t* pLeft, int32_t* pTop, int32_t* pRight, int32_t* pBottom) const = 0;
  virtual bool SetWindow(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) = 0;
  // Key centres: a screen point, the PAL flag and the colour there (0x00BBGGRR).
  virtual bool SetStandardKeyCenter(int32_t x, int32_t y, bool bPal, uint32_t nColour) = 0;
  virtual bool SetTransparentKeyCenter(int32_t x, int32_t y, bool bPal, uint32_t nColour) = 0;
  // 2 transparent, anything else standard.
  virtual bool SetKeyMode(int nMode) = 0;
  virtual bool EnableKey() = 0;
  virtual int GetThreshold() const = 0;
  virtual bool SetThreshold(int nValue) = 0;
  virtual bool CutModeVideo() = 0;
  virtual bool CutModeMix() = 0;
  virtual bool Freeze(bool bOn) = 0;
};
