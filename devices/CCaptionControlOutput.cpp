// Caption device facade: the output operations that turn captions and commands into bytes for the current
// device and queue them for the output thread.
#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCaptionEditCtrl.h"

namespace {

// ClearAllXds clears exactly these packets, in this order. A packet type missing from the list is
// left alone by it.
constexpr uint16_t kXdsClearCodes[17] = {0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x010C, 0x0110, 0x0111, 0x0112,
                                         0x0113, 0x0114, 0x0115, 0x0116, 0x0117, 0x0501, 0x0502, 0x0D50};

// Changes one unit into one unit, so the text length stays the same: é (0xE9) becomes É (0xC9). ß
// and ÿ stay as they are, because neither has a single Latin-1 capital.
char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 letters à to þ, except the division sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

}  // namespace

// Clears the previous error, so operations that start with this call report only their own. When
// it fails they return without a box, since OpenDevice has dealt with that.
bool CCaptionControl::OpenOnDemand() {
  m_nError = 0;
  if (IsDeviceOpen()) return true;
  return OpenDevice(nullptr, false);
}

// An empty buffer counts as success and queues nothing. A failure only sets 9206; showing it is
// left to the caller.
bool CCaptionControl::QueueWithMask(uint16_t wMask) {
  if (m_block.OutLen <= 0) return true;
  CCapTrigger* trigger = GetTrigger();
  std::unique_ptr<CCapTriggerItem> item = trigger->CreateItem(wMask, m_block.OutLen, m_block.Out);
  if (item == nullptr || !trigger->QueueItem(std::move(item))) {
    m_nError = 9206;
    return false;
  }
  return true;
}

// Returns the length, or -1 for a text that is too long, so callers must test for a negative
// value: 0 is a valid empty text. Plain text has no character attributes, hence HasAttribs is
// cleared.
int CCaptionControl::GetStringText(const std::u16string& text, CaptionLayoutInfo* pInfo, std::u16string& out) {
  if (pInfo != nullptr) {
    pInfo->FgColour = m_block.DefForgndIndex;
    pInfo->HasAttribs = 0;
  }
  // The buffers hold 1100 units and the terminator: a longer text is refused, never cut.
  if (text.size() > kTextBufUnits - 1) {
    out.clear();
    return -1;
  }
  out = text;
  if (m_block.UpperCase)
    for (char16_t& c : out) c = UpperUnit(c);
  return static_cast<int>(out.size());
}

// Only builds the bytes in the block; QueueOutput sends them on their way. In pass-through mode
// the text is ignored and pass-through is switched on instead.
bool CCaptionControl::EncodeCaptionText(const std::u16string& text, CaptionLayoutInfo* pInfo, int) {
  if (!OpenOnDemand()) return false;
  if (pInfo != nullptr && pInfo->Mode == kCapModePassThrough) {
    if (!CapDevPassthroughOn(&m_block, false)) m_nError = 9204;
  } else {
    std::u16string buf;
    const int n = GetStringText(text, pInfo, buf);
    if (n < 0) {
      m_nError = 9204;
    } else if (!CapDevEncodeCaption(&m_block, pInfo, false, buf.c_str(), n, nullptr)) {
      // The encoder's status separates a caption without rows and one with too many from other
      // failures. ShowDeviceError relies on the distinct 9208 to keep quiet during calculations.
      m_nError = m_block.Status == kCapDevStatusNoRows      ? 9207
                 : m_block.Status == kCapDevStatusTooManyRows ? 9208
                                                              : 9204;
    }
  }
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::EncodeCaptionCell(const CCaptionEditCtrl& ctrl, CaptionLayoutInfo* pInfo, bool bNoStyle,
                                        bool bNoOpen) {
  // Cleared here as well, because with bNoOpen the call to OpenOnDemand is skipped and an old
  // error would survive.
  m_nError = 0;
  if (!bNoOpen && !OpenOnDemand()) return false;
  if (pInfo != nullptr && pInfo->Mode == kCapModePassThrough) {
    if (!CapDevPassthroughOn(&m_block, false)) m_nError = 9204;
  } else {
    std::u16string text;
    std::vector<uint16_t> attribs;
    const int n = GetCellText(ctrl, pInfo, text, attribs);
    // The encoder gets an attribute array only when the cell is flagged as having attributes and
    // the array is not empty; otherwise it gets null.
    const bool useAttribs = pInfo != nullptr && pInfo->HasAttribs && !attribs.empty();
    if (!CapDevEncodeCaption(&m_block, pInfo, bNoStyle, text.c_str(), n, useAttribs ? attribs.data() : nullptr)) {
      m_nError = m_block.Status == kCapDevStatusNoRows      ? 9207
                 : m_block.Status == kCapDevStatusTooManyRows ? 9208
                                                              : 9204;
    }
  }
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::QueueOutput() {
  if (!OpenOnDemand()) return false;
  CapDevPrepareOutput(&m_block);
  // The result can be ignored, because a failure has set m_nError and the return value below is
  // taken from it.
  QueueWithMask(m_wChannelMask);
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

// Queues an item without bytes, marked as a flush. It bypasses QueueWithMask, which would treat
// the zero length as nothing to do.
bool CCaptionControl::QueueStreamFlush() {
  CCapTrigger* trigger = GetTrigger();
  std::unique_ptr<CCapTriggerItem> item = trigger->CreateItem(m_wChannelMask, 0, nullptr);
  if (item == nullptr) return false;
  item->m_wFlags = kCapItemFlushMarker;
  return trigger->QueueItem(std::move(item));
}

// With bQueue false the bytes stay in the block's buffer for the caller. When queued they go out
// on T2, whatever channel mask is current.
bool CCaptionControl::SendWebTvLink(const std::u16string& text, bool bQueue) {
  if (!OpenOnDemand()) return false;
  if (!CapDevBeginWebTvText(&m_block, text.c_str(), false)) m_nError = 9206;
  else if (bQueue) QueueWithMask(kCapChanT2);
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::ClearWebTvLink(bool bQueue) {
  if (!OpenOnDemand()) return false;
  if (!CapDevClearWebTvText(&m_block, false)) m_nError = 9206;
  else if (bQueue) QueueWithMask(kCapChanT2);
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::SendWinkText(const uint8_t* pBytes, int nLength, bool bQueue) {
  if (!OpenOnDemand()) return false;
  if (!CapDevSendWinkText(&m_block, pBytes, nLength, false)) m_nError = 9206;
  else if (bQueue) QueueWithMask(kCapChanT2);
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

// Unlike the send above, a clear has no choice about queueing: once built, it is queued at once.
bool CCaptionControl::ClearWinkText(int) {
  if (!OpenOnDemand()) return false;
  if (!CapDevClearWinkText(&m_block, false)) m_nError = 9206;
  else QueueWithMask(kCapChanT2);
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

// Works like SendWinkText, but its bytes are queued under the XDS channel instead of T2.
bool CCaptionControl::SendWinkXds(const uint8_t* pBytes, int nLength, bool bQueue) {
  if (!OpenOnDemand()) return false;
  if (!CapDevSendWinkXds(&m_block, pBytes, nLength, false)) m_nError = 9206;
  else if (bQueue) QueueWithMask(kCapChanXds);
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::ClearWinkXds(int) {
  if (!OpenOnDemand()) return false;
  if (!CapDevClearWinkXds(&m_block, false)) m_nError = 9206;
  else QueueWithMask(kCapChanXds);
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::SendXdsPacket(uint16_t wCode, const uint8_t* pBytes, int nLength, bool bQueue, int,
                                    int nDuration, int nExtra) {
  if (!OpenOnDemand()) return false;
  if (!CapDevSetXds(&m_block, wCode, pBytes, nLength, 1, nDuration, nExtra, false)) m_nError = 9206;
  else if (bQueue) QueueWithMask(kCapChanXds);
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

// Builds the clear command without queueing it, so that ClearAllXds can gather many of them and
// queue them together.
bool CCaptionControl::ClearXdsPacket(uint16_t wCode) {
  if (!OpenOnDemand()) return false;
  if (!CapDevClearXds(&m_block, wCode, false)) m_nError = 9206;
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::ClearAllXds(int) {
  if (!OpenOnDemand()) return false;
  CapDevClearOutput(&m_block);
  bool ok = true;
  // The call stands before "&& ok", so the remaining codes are still tried after one has failed.
  for (uint16_t code : kXdsClearCodes) ok = ClearXdsPacket(code) && ok;
  // Each failed clear has already shown its box and is remembered in ok. Resetting the number
  // means only a queueing error is shown below.
  m_nError = 0;
  QueueWithMask(kCapChanXds);
  ShowDeviceError(m_nError);
  return ok && m_nError == 0;
}

bool CCaptionControl::EraseCaption(bool bQueue) {
  if (!OpenOnDemand()) return false;
  bool ok = true;
  // Pass-through has to end before the erase command is built. If it cannot be ended, the erase is
  // not attempted.
  if (m_block.PassthroughOn) ok = CapDevPassthroughOff(&m_block, false);
  if (!ok || !CapDevEraseDisplay(&m_block, false) || (bQueue && !QueueOutput())) m_nError = 9206;
  ShowDeviceError(m_nError);
  // In live mode the flush marker follows whether or not the erase worked, and its own result is
  // not reported.
  if (m_bLiveMode) QueueStreamFlush();
  return m_nError == 0;
}

// Does not open a closed device. It then returns false with no error and no box, so false alone
// does not mean that sending failed.
bool CCaptionControl::StartPassthrough(int) {
  m_nError = 0;
  if (!IsDeviceOpen()) return false;
  if (!CapDevPassthroughOn(&m_block, true)) m_nError = 9206;
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::StopPassthrough(int) {
  m_nError = 0;
  // Pass-through that is not on is treated like a closed device: false, without an error.
  if (!IsDeviceOpen() || !m_block.PassthroughOn) return false;
  if (!CapDevPassthroughOff(&m_block, true)) m_nError = 9206;
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::SendRowPosition(CaptionLayoutInfo* pInfo, int, int* pColumns) {
  if (!OpenOnDemand()) return false;
  CapDevClearOutput(&m_block);
  int columns = 0;
  const unsigned attr = pInfo != nullptr ? static_cast<unsigned>(pInfo->FirstAttr) : 0;
  if (!CapDevSetRowPosition(&m_block, pInfo, attr, true, &columns) || !QueueOutput()) m_nError = 9206;
  // The caller's count is written even on failure; it starts at 0 and holds whatever the builder
  // stored.
  if (pColumns != nullptr) *pColumns = columns;
  ShowDeviceError(m_nError);
  return m_nError == 0;
}

bool CCaptionControl::SendEndOfCaption(int nEffect, bool bQueue) {
  m_nError = 0;
  // -1 stands for the block's default effect; other values are passed to the builder as given.
  if (nEffect == -1) nEffect = m_block.DefEffect;
  if (!CapDevEndOfCaption(&m_block, nEffect, false)) return true;   // the builder's own failure is not reported
  if (bQueue) {
    // The page changes only after the command has been queued, so it stays in step with what the
    // device will be told. With bQueue false it is left alone.
    if (QueueOutput()) ToggleCardPage();
    else m_nError = 9206;
  }
  return m_nError == 0;
}

bool CCaptionControl::ToggleCardPage() {
  CapDevToggleCardPage(&m_block);
  return true;
}
