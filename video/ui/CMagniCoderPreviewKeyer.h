// The pop-up preview's keyer over the video keyer driver of the caption devices.
#pragma once

#include "devices/CMagniCoder.h"
#include "video/render/IPreviewKeyer.h"

// Passes the preview window's keyer calls on to the video keyer driver and hands back the driver's
// own result. It keeps no state beyond a reference, so the driver must outlive it, and a change
// made to the driver elsewhere shows at the next call of IsOpen, IsRs232 or GetThreshold. The two
// key centre calls also convert the colour and turn the PAL flag into the driver's sample mode, 1
// or 0.
class CMagniCoderPreviewKeyer final : public IPreviewKeyer {
public:
  explicit CMagniCoderPreviewKeyer(CMagniCoder& keyer) : m_keyer(keyer) {}
  bool IsOpen() const override { return m_keyer.m_IsOpen; }
  bool IsRs232() const override { return m_keyer.m_UseRs232; }
  bool Open(bool bRs232) override { return m_keyer.OpenKeyer(bRs232); }
  // All four pointers are written without a test, so none may be null.
  void GetPositionAdjustments(int32_t* pLeft, int32_t* pTop, int32_t* pRight, int32_t* pBottom) const override {
    *pLeft = m_keyer.LeftOfs;
    *pTop = m_keyer.TopOfs;
    *pRight = m_keyer.RightOfs;
    *pBottom = m_keyer.BottomOfs;
  }
  bool SetWindow(int32_t l, int32_t t, int32_t r, int32_t b) override { return m_keyer.SetWindow(l, t, r, b); }
  // The sample mode of the driver's key centre is its PAL flag.
  bool SetStandardKeyCenter(int32_t x, int32_t y, bool bPal, uint32_t nColour) override {
    return m_keyer.SetKeyCenter(x, y, bPal ? 1 : 0, Colour(nColour));
  }
  bool SetTransparentKeyCenter(int32_t x, int32_t y, bool bPal, uint32_t nColour) override {
    return m_keyer.SetTransparentKeyCenter(x, y, bPal ? 1 : 0, Colour(nColour));
  }
  bool SetKeyMode(int nMode) override { return m_keyer.SetKeyMode(nMode); }
  bool EnableKey() override { return m_keyer.EnableKey(); }
  int GetThreshold() const override { return m_keyer.Threshold; }
  bool SetThreshold(int nValue) override { return m_keyer.SetThreshold(nValue); }
  bool CutModeVideo() override { return m_keyer.CutModeVideo(); }
  bool CutModeMix() override { return m_keyer.CutModeMix(); }
  bool Freeze(bool bOn) override { return m_keyer.Freeze(bOn); }

private:
  // Takes the colour apart from the low byte up, as 0x00BBGGRR is stored: 0x00102030 gives 0x30,
  // 0x20, 0x10. The top byte is dropped.
  static KeyerColour Colour(uint32_t c) {
    return {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF), static_cast<uint8_t>((c >> 16) & 0xFF)};
  }
  CMagniCoder& m_keyer;
};
