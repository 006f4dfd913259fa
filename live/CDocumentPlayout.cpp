/*
 * Turns one caption of the document into a timed item for the output queue. The caption control
 * formats the rows into its device block, the finished bytes are copied out of it, and the trigger
 * receives them with the start time and flags.
 */
#include "live/CDocumentPlayout.h"

#include <vector>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "live/CAutoSync.h"

namespace {

// The bytes of the facade's output buffer, made ready for the device as a direct send makes them.
std::vector<uint8_t> TakeOutput(CCaptionControl& cc) {
  CaptionDeviceBlock& b = cc.GetBlock();
  CapDevPrepareOutput(&b);
  // No output gives an empty vector, which is queued as an item without bytes.
  if (b.OutLen <= 0) return {};
  return std::vector<uint8_t>(b.Out, b.Out + b.OutLen);
}

}  // namespace

bool SendRowToDevice(CQuilloDoc& doc, CCaptionControl& cc, int nRow, bool bDisplayOnly) {
  CCapTrigger* trigger = cc.GetTrigger();
  // Rows count from 1.
  if (trigger == nullptr || nRow < 1 || nRow > doc.GetRowCount()) return false;
  const int nFirst = doc.GetCaptionFirstRow(nRow), nLast = doc.GetCaptionLastRow(nRow);
  CTimecode in;
  if (!doc.GetStartTime(nFirst, in)) return false;
  uint16_t nMode = 0;
  bool bAllBlank = true;
  if (!cc.FormatRowBytes(doc, nFirst, nLast, nMode, bAllBlank, -1)) return false;
  if (bAllBlank && !bDisplayOnly) {
    // The block is emptied first so that the erase command stands alone in it.
    CapDevClearOutput(&cc.GetBlock());
    if (!CapDevEraseDisplay(&cc.GetBlock(), false)) return false;
  }
  std::vector<uint8_t> bytes = bDisplayOnly ? std::vector<uint8_t>() : TakeOutput(cc);
  // A caption with text that goes to the device carries 0x0020 and 0x0001 beside the row-range
  // flag; a blank one has no send flag.
  uint16_t wFlags = bAllBlank ? kAutoSyncEraseFlag : kPlayoutShowFlag;
  wFlags |= kAutoSyncRowRangeFlag;
  if (!bDisplayOnly && !bAllBlank) wFlags |= kPlayoutSendFlag;
  return trigger->AddTimedItem(cc.GetChannelMaskSetting(), nFirst, nLast, in, wFlags, static_cast<int>(bytes.size()),
                               bytes.empty() ? nullptr : bytes.data());
}
