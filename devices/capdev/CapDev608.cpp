// CEA-608 row and character encoding: control pairs (preamble address codes, mid-row codes, tab offsets,
// miscellaneous control codes), characters of the basic, special and extended sets, live-caption row
// positioning and text, erase, end of caption and the T2 text commands (CEA-608-E).
#include <array>
#include <cstring>

#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/ICapDevSubtitleCard.h"

// Implemented with the Hubcap protocol.
void CapDevHubcapCommand(CaptionDeviceBlock* pBlock, uint8_t addr, uint8_t mode);
bool CapDevHubcapEncodeRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text,
                            const uint16_t* attribs);

namespace {

// Miscellaneous control codes (second byte, first byte CtrlMisc).
constexpr uint8_t kMicrovideoCentre = 0x22;
constexpr uint8_t kFlashOn = 0x28;
constexpr uint8_t kTextRestart = 0x2A;
constexpr uint8_t kEraseDisplayed = 0x2C;
constexpr uint8_t kCarriageReturn = 0x2D;
constexpr uint8_t kEraseNonDisplayed = 0x2E;
constexpr uint8_t kEndOfCaption = 0x2F;
// Mid-row (CtrlMidRow) second bytes.
constexpr uint8_t kMidRowItalics = 0x2E;
constexpr uint8_t kTransparentSpace = 0x39;

constexpr uint8_t kPacRowFirst[16] = {0,    0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16,
                                      0x16, 0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool IsRollUp(int mode) { return mode >= kCapModeRollUp2 && mode <= kCapModeBlockRollUp; }

// Mid-row colour code of a foreground index (white for any index without its own code).
uint8_t ForeCode(unsigned index) {
  switch (index) {
    case 1: return 0x24;   // blue
    case 2: return 0x26;   // cyan
    case 3: return 0x22;   // green
    case 4: return 0x2C;   // magenta
    case 5: return 0x28;   // red
    case 6: return 0x2A;   // yellow
    default: return 0x20;  // white
  }
}

// Background attribute code (first byte CtrlMidRow - 1) of a background index.
uint8_t BackCode(unsigned index) {
  switch (index) {
    case 1: return 0x24;
    case 2: return 0x26;
    case 3: return 0x22;
    case 4: return 0x2C;
    case 5: return 0x28;
    case 6: return 0x2A;
    case 7: return 0x20;
    default: return 0x2E;  // black
  }
}

// Upper case for the characters the caption table holds (Latin-1 and a few Windows-1252 letters).
char16_t ToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  switch (c) {
    case 0xFF: return 0x178;
    case 0x161: return 0x160;
    case 0x153: return 0x152;
    case 0x17E: return 0x17D;
    default: return c;
  }
}

void SetLastChannel(CaptionDeviceBlock* pBlock) {
  if (pBlock->OutLen > 0) pBlock->LastChannelSent = pBlock->Channel;
}

// Takes back trailing spaces that follow a character byte while count is above 0: a mid-row code displays
// as a space, so it replaces the space before it.
void TakeBackSpaces(CaptionDeviceBlock* pBlock, int& count) {
  while (count > 0 && pBlock->OutLen >= 2 && pBlock->Out[pBlock->OutLen - 1] == 0x20 &&
         pBlock->Out[pBlock->OutLen - 2] >= 0x20) {
    --pBlock->OutLen;
    --count;
  }
}

void AppendSpaces(CaptionDeviceBlock* pBlock, int n) {
  for (int k = 0; k < n; ++k)
    if (!CapDevAppendByte(pBlock, 0x20)) return;
}

// Appends ModeCopy (up to its NUL) when line initialisation is on.
void AppendLineInit(CaptionDeviceBlock* pBlock) {
  if (!pBlock->EnaLineInit) return;
  pBlock->ModeCopy[kCapDevCmdSize - 1] = '\0';
  CapDevAppendText(pBlock, pBlock->ModeCopy);
}

// Rows of the TeleCap and middle-of-screen rules for a caption of n rows on base row r.
struct RowRules {
  int TeleRow;
  bool Middle;
  int MiddleRow;
};

RowRules GetRowRules(const CaptionDeviceBlock* pBlock, int mode, int r, int n) {
  RowRules rr{r, false, 0};
  const int compat = pBlock->Compatibility;
  if (IsRollUp(mode) && (compat == 1 || compat == 2)) rr.TeleRow = 16 - n;
  const int last = r + n - 1;
  if (compat != 3 && ((r >= 5 && r <= 11) || (last >= 5 && last <= 11))) {
    rr.Middle = true;
    rr.MiddleRow = 16 - n;
  }
  return rr;
}

// The preamble of one row, with its extra preamble for TeleCap decoders, and the tab offset or transparent
// spaces of the remainder. second is the preamble's second byte without its row bit.
void AppendRowPreamble(CaptionDeviceBlock* pBlock, const RowRules& rr, int row, int teleRow, int middleRow,
                       uint8_t second, int remainder) {
  if (rr.Middle) {
    int m = Clamp(middleRow, 1, 15);
    CapDevAppendControl(pBlock, CapDevPreambleFirstByte(pBlock, m), second | CapDevPreambleRowBit(m));
  } else if (teleRow != row) {
    int t = Clamp(teleRow, 1, 15);
    CapDevAppendControl(pBlock, CapDevPreambleFirstByte(pBlock, row), second | CapDevPreambleRowBit(t));
  }
  CapDevAppendControl(pBlock, CapDevPreambleFirstByte(pBlock, row), second | CapDevPreambleRowBit(row));
  const bool tabs = pBlock->Compatibility == 0 || pBlock->Compatibility == 3;
  if (tabs) {
    if (remainder > 0) CapDevAppendControl(pBlock, pBlock->CtrlTab, static_cast<uint8_t>(0x20 + remainder));
  } else {
    for (int k = 0; k < remainder; ++k) CapDevAppendControl(pBlock, pBlock->CtrlMidRow, kTransparentSpace);
  }
}

void AppendPlainChar(CaptionDeviceBlock* pBlock, char16_t ch) {
  if (ch < 0x20) return;   // control characters are not text
  if (pBlock->UpperCase) ch = ToUpper(ch);
  CapDevAppendByte(pBlock, CapDevUnicodeToAnsi(ch));
}

bool HasSubtitleCard(CaptionDeviceBlock* pBlock) {
  if (pBlock->SubtitleCard != nullptr) return true;
  pBlock->Status = kCapDevStatusNoCard;
  return false;
}

}  // namespace

uint8_t CapDevPreambleRowBit(int row) {
  if (row <= 11) return (row % 2 == 0) ? 0x20 : 0x00;
  return (row % 2 == 1) ? 0x20 : 0x00;
}

uint8_t CapDevPreambleFirstByte(const CaptionDeviceBlock* pBlock, int row) {
  row = Clamp(row, 1, 15);
  // Data channel 2 (CC2, CC4, T2, T4) adds 8, as its other control bytes do.
  return static_cast<uint8_t>(kPacRowFirst[row] + (pBlock->CtrlMidRow & 0x08));
}

bool CapDevAppendControl(CaptionDeviceBlock* pBlock, uint8_t byte1, uint8_t byte2) {
  const int type = pBlock->Profile.Type;
  if (CapDevIsPlainText(type)) return true;
  const bool pad = pBlock->PadControlPairs && pBlock->OutLen > 0 && (pBlock->OutLen % 2) == 1;
  const bool doubled = pBlock->DoubleCodes && (type == 1 || type == 4);
  const int need = (pad ? 1 : 0) + 2 + (doubled ? 2 : 0);
  if (pBlock->OutLen + need > kCapDevOutMax) {
    // All of the pair or nothing: a control code cut in half would be misread by the decoder.
    if (pBlock->Status == kCapDevStatusOk) pBlock->Status = kCapDevStatusOutputFull;
    return false;
  }
  uint8_t* p = pBlock->Out + pBlock->OutLen;
  if (pad) *p++ = 0;
  *p++ = byte1;
  *p++ = byte2;
  if (doubled) {
    *p++ = byte1;
    *p++ = byte2;
  }
  pBlock->OutLen += need;
  // Encoders repeat control pairs themselves; the frame estimate counts those bytes.
  if (pBlock->DoubleCodes && !doubled) pBlock->ExtraCount += 2;
  return true;
}

namespace {

// The ASCII characters that CapDevEmitChar sends as their own byte (when it is not turning them to capitals).
constexpr auto kSentAsItself = [] {
  std::array<bool, 128> t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = true;
  for (int c : {0x2A, 0x5C, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F}) t[c] = false;
  return t;
}();

}  // namespace

bool CapDevEmitChar(CaptionDeviceBlock* pBlock, char16_t ch) {
  if (pBlock->UpperCase) ch = ToUpper(ch);
  // Control characters are not caption text; as bytes they would be read as the start of a control code.
  if (ch < 0x20) return true;
  if (ch < 0x80) {
    switch (ch) {
      case 0x2A: case 0x5C: case 0x5E: case 0x5F: case 0x60: case 0x7B: case 0x7C: case 0x7D: case 0x7E:
      case 0x7F:
        break;   // the 608 basic set has other characters at these codes
      default:
        return CapDevAppendByte(pBlock, static_cast<uint8_t>(ch));
    }
  }
  const int i = CapDevFindUnicode(ch);
  if (i < 0) return true;   // unknown characters are dropped
  const CapDevCharEntry& e = CapDevCharTable[i];
  if (e.Pair1 == 0x11 && e.Pair2 != 0) {
    if (!CapDevAppendControl(pBlock, pBlock->CtrlMidRow, e.Pair2)) return false;
    // Two equal special characters in a row would be taken for one repeated control code.
    if (!pBlock->DoubleCodes && !pBlock->NoRepeatSpecials && pBlock->OutLen >= 4 &&
        pBlock->Out[pBlock->OutLen - 4] == pBlock->CtrlMidRow && pBlock->Out[pBlock->OutLen - 3] == e.Pair2)
      return CapDevAppendControl(pBlock, pBlock->CtrlMidRow, e.Pair2);
    return true;
  }
  if (e.Pair1 == 0x11) return CapDevAppendByte(pBlock, e.Fallback);
  if (e.Pair1 == 0x12 || e.Pair1 == 0x13) {
    if (pBlock->Compatibility == 1 || pBlock->Compatibility == 2) return true;   // TeleCap: dropped
    // The extended character overwrites the standard character sent before it, for decoders that lack it.
    if (pBlock->Profile.Type != 47 && !pBlock->NoExtendedFallback && !CapDevAppendByte(pBlock, e.Fallback))
      return false;
    return CapDevAppendControl(pBlock, e.Pair1 == 0x12 ? pBlock->CtrlExt1 : pBlock->CtrlExt2, e.Pair2);
  }
  if (e.Fallback != 0) return CapDevAppendByte(pBlock, e.Fallback);
  return true;
}

int CapDevAttributePrefix(CaptionDeviceBlock* pBlock, int row, unsigned attr, uint8_t pacFirst, bool fold,
                          bool emit, bool spaceFits) {
  const unsigned fg = attr & kCapAttrColourMask;
  const bool italics = (attr & kCapAttrItalics) != 0;
  const unsigned underline = (attr & kCapAttrUnderline) ? 1 : 0;
  int offset;
  switch (fg) {
    case 1: offset = 4; break;
    case 2: offset = 6; break;
    case 3: offset = 2; break;
    case 4: offset = 12; break;
    case 5: offset = 8; break;
    case 6: offset = 10; break;
    default: offset = italics ? 14 : 0; break;
  }
  offset += static_cast<int>(underline);
  int count = 0;
  if (offset > 1) {
    if (emit) {
      if (fold)
        CapDevAppendControl(pBlock, pacFirst, static_cast<uint8_t>(0x40 + offset + CapDevPreambleRowBit(row)));
      else
        CapDevAppendControl(pBlock, pBlock->CtrlMidRow, static_cast<uint8_t>(0x20 + offset));
    } else if (!fold) {
      count = 1;
    }
    if (italics && offset < 14) {
      ++count;
      // The italics code keeps the underline of the colour code before it.
      if (emit) CapDevAppendControl(pBlock, pBlock->CtrlMidRow, static_cast<uint8_t>(kMidRowItalics + underline));
    }
  }
  const unsigned bg = (attr & kCapAttrBackMask) >> 8;
  if (bg != 0) {
    // The background code backs over the space sent before it. After a code it shows as a space of its
    // own; with nothing before it but the preamble (the colour folded into it, or a white row) the space
    // and the code take no column, as decoders show a background code straight after a preamble. Decoders
    // that give the space and the code one column would push the last character of a full row past the
    // edge: such a row gets the code without the space.
    const bool withSpace = count > 0 || spaceFits;
    if (count > 0) ++count;
    if (emit) {
      if (withSpace) CapDevAppendByte(pBlock, 0x20);
      CapDevAppendControl(pBlock, static_cast<uint8_t>(pBlock->CtrlMidRow - 1), BackCode(bg));
    }
  }
  if (attr & kCapAttrFlash) {
    ++count;
    if (emit) CapDevAppendControl(pBlock, pBlock->CtrlMisc, kFlashOn);
  }
  return count;
}

int CapDevMidRowChange(CaptionDeviceBlock* pBlock, unsigned newAttr, unsigned oldAttr, bool emit,
                       bool takeEveryBlank) {
  const unsigned newFg = newAttr & kCapAttrColourMask, oldFg = oldAttr & kCapAttrColourMask;
  const bool newIt = (newAttr & kCapAttrItalics) != 0, oldIt = (oldAttr & kCapAttrItalics) != 0;
  const bool newUl = (newAttr & kCapAttrUnderline) != 0, oldUl = (oldAttr & kCapAttrUnderline) != 0;
  const bool newFl = (newAttr & kCapAttrFlash) != 0, oldFl = (oldAttr & kCapAttrFlash) != 0;
  const uint8_t ul = newUl ? 1 : 0;
  // A colour code ends italics and flash, and the italics code ends flash: what stays on is sent again
  // after the code that ended it.
  const bool colourCode =
      newFg != oldFg || newUl != oldUl || (oldIt && !newIt) || (oldFl && !newFl && !(newIt && !oldIt));
  const bool italicsOn = newIt && (!oldIt || colourCode);
  const bool flashOn = newFl && (!oldFl || colourCode || italicsOn);
  int count = 0;
  if (emit && takeEveryBlank) {
    // Every code takes the column of a blank before it while there are blanks to take.
    count = (colourCode ? 1 : 0) + (italicsOn ? 1 : 0) + (flashOn ? 1 : 0);
    TakeBackSpaces(pBlock, count);
    if (colourCode) CapDevAppendControl(pBlock, pBlock->CtrlMidRow, static_cast<uint8_t>(ForeCode(newFg) + ul));
    if (italicsOn) CapDevAppendControl(pBlock, pBlock->CtrlMidRow, static_cast<uint8_t>(kMidRowItalics + ul));
    if (flashOn) CapDevAppendControl(pBlock, pBlock->CtrlMisc, kFlashOn);
  } else {
    // The first code takes the column of the blank just before it.
    if (colourCode) {
      count = 1;
      if (emit) {
        TakeBackSpaces(pBlock, count);
        CapDevAppendControl(pBlock, pBlock->CtrlMidRow, static_cast<uint8_t>(ForeCode(newFg) + ul));
      }
    }
    if (italicsOn) {
      ++count;
      if (emit) {
        TakeBackSpaces(pBlock, count);
        CapDevAppendControl(pBlock, pBlock->CtrlMidRow, static_cast<uint8_t>(kMidRowItalics + ul));
      }
    }
    if (flashOn) {
      ++count;
      if (emit) {
        TakeBackSpaces(pBlock, count);
        CapDevAppendControl(pBlock, pBlock->CtrlMisc, kFlashOn);
      }
    }
  }
  const unsigned newBg = (newAttr & kCapAttrBackMask) >> 8, oldBg = (oldAttr & kCapAttrBackMask) >> 8;
  if (newBg != oldBg) {
    ++count;
    if (emit) {
      const int n = pBlock->OutLen;
      const bool endsWithSpace = n >= 2 && pBlock->Out[n - 1] == 0x20 && pBlock->Out[n - 2] >= 0x20;
      if (!endsWithSpace) CapDevAppendByte(pBlock, 0x20);
      CapDevAppendControl(pBlock, static_cast<uint8_t>(pBlock->CtrlMidRow - 1), BackCode(newBg));
    }
  }
  return count;
}

bool CapDevEncodeRows608(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text,
                         const uint16_t* attribs) {
  const int type = pBlock->Profile.Type;
  const bool plain = CapDevIsPlainText(type);
  const bool withAttribs = attribs != nullptr && !plain;
  const int r = pInfo->BaseRow;
  const int n = pInfo->RowCount;
  const bool rollUp = IsRollUp(pInfo->Mode);
  const RowRules rr = GetRowRules(pBlock, pInfo->Mode, r, n);
  if (rollUp) {
    if (pBlock->LastRollUpRow != r) CapDevAppendControl(pBlock, pBlock->CtrlMisc, kEraseDisplayed);
    pBlock->LastRollUpRow = r;
  }
  CapDevRowPlacement place[kCapDevMaxFileRows] = {};
  CapDevPlaceRows(pBlock, pInfo, text, attribs, place);

  int row = r, teleRow = rr.TeleRow, middleRow = rr.MiddleRow;
  for (int i = 0; i < n && i < kCapDevMaxFileRows && pBlock->Status == kCapDevStatusOk; ++i) {
    const CaptionLayoutRow& lr = pInfo->Rows[i];
    int start = lr.Start;
    int end = lr.Length > 0 ? lr.End : lr.Start - 1;
    while (start <= end && text[start] == u' ') ++start;
    const int len = end - start + 1;
    const bool empty = len <= 0;
    if (empty && rollUp) {
      CapDevAppendControl(pBlock, pBlock->CtrlMisc, kCarriageReturn);
    } else if (!empty) {
      const CapDevRowPlacement& pl = place[i];
      const unsigned firstAttr = withAttribs ? attribs[start] : 0;
      pBlock->PrevIndentCode = pBlock->IndentCode;
      const int column = Clamp(pl.Column, 0, 31);
      const int indent = column & ~3;
      const int remainder = column & 3;
      pBlock->IndentCode = static_cast<uint8_t>(0x70 + indent / 2);
      const uint8_t second =
          static_cast<uint8_t>(0x50 + indent / 2 + ((firstAttr & kCapAttrUnderline) ? 1 : 0));
      if (rollUp) CapDevAppendControl(pBlock, pBlock->CtrlMisc, kCarriageReturn);
      AppendRowPreamble(pBlock, rr, row, teleRow, middleRow, second, remainder);
      unsigned current = firstAttr;
      if (withAttribs) {
        const bool fold = indent == 0 && !(firstAttr & kCapAttrUnderline) && remainder == 0;
        const bool spaceFits = pl.Column + pl.PadLeft + pl.Length < kCapDev608Columns;
        CapDevAttributePrefix(pBlock, row, firstAttr, CapDevPreambleFirstByte(pBlock, row), fold, true, spaceFits);
      }
      if (type == kCapDevMicrovideo && (pInfo->Justify & kCapJustCentre))
        CapDevAppendControl(pBlock, pBlock->CtrlMisc, kMicrovideoCentre);
      AppendSpaces(pBlock, pl.PadLeft);
      for (int k = start; k <= end && pBlock->Status == kCapDevStatusOk; ++k) {
        const char16_t ch = text[k];
        if (withAttribs && attribs[k] != current) {
          // The code itself shows as a space. A change on a space puts the code in place of that space:
          // the space goes out first for the code to take back, so a space before it stays (without a
          // code to take it back the space stays as the character itself).
          const bool onSpace = ch == u' ';
          if (onSpace) CapDevAppendByte(pBlock, 0x20);
          CapDevMidRowChange(pBlock, attribs[k], current, true);
          current = attribs[k];
          if (onSpace) continue;
        }
        if (plain)
          AppendPlainChar(pBlock, ch);
        else if (ch < 0x80 && kSentAsItself[ch] && !pBlock->UpperCase)
          CapDevAppendByte(pBlock, static_cast<uint8_t>(ch));
        else
          CapDevEmitChar(pBlock, ch);
      }
      // Block roll-up rows are padded to the full row width.
      int pad = pl.PadRight;
      if (rollUp && pBlock->EnaBlockRollUp && len + pl.PadLeft + pad < 32) pad = 32 - len - pl.PadLeft;
      AppendSpaces(pBlock, pad);
      if (pBlock->PadControlPairs && (pBlock->OutLen % 2) == 1) CapDevAppendByte(pBlock, 0);
    }
    if (!rollUp) {
      ++row;
      ++teleRow;
      ++middleRow;
    }
    if (type == 36 || type == 42) {
      CapDevAppendByte(pBlock, 0x0D);
      CapDevAppendByte(pBlock, 0x0A);
    } else if (type == 38) {
      CapDevAppendByte(pBlock, 0x0D);
    }
  }
  return pBlock->Status == kCapDevStatusOk;
}

bool CapDevSetRowPosition(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, unsigned attr, bool withStyle,
                          int* pColumns) {
  if (!CapDevValidate(pBlock)) return false;
  CapDevClearOutput(pBlock);
  if (pColumns != nullptr) *pColumns = 0;
  const int type = pBlock->Profile.Type;
  if (!CapDevIsCaptionDevice(type)) return false;
  pInfo->BaseRow = Clamp(pInfo->BaseRow, 1, 15);
  if (withStyle) CapDevSetCaptionStyle(pBlock, pInfo->Mode, pInfo->RowCount);
  if (type == 36 || type == 42) {
    CapDevAppendByte(pBlock, 0x0D);
    CapDevAppendByte(pBlock, 0x0A);
  } else if (type == 38) {
    CapDevAppendByte(pBlock, 0x0D);
  } else if (type != kCapDevHubcap) {
    attr &= 0xFF;
    pBlock->LiveAttr = static_cast<uint16_t>(attr);
    pBlock->LiveColumn = 0;
    const int r = pInfo->BaseRow;
    const RowRules rr = GetRowRules(pBlock, pInfo->Mode, r, pInfo->RowCount);
    CapDevAppendControl(pBlock, pBlock->CtrlMisc, kCarriageReturn);
    pBlock->PrevIndentCode = pBlock->IndentCode;
    // The preamble can only express columns 0 to 31.
    const int column = Clamp(pInfo->Indent, 0, 31);
    const int indent = column & ~3;
    const int remainder = column & 3;
    pBlock->IndentCode = static_cast<uint8_t>(0x70 + indent / 2);
    const uint8_t second = static_cast<uint8_t>(0x50 + indent / 2 + ((attr & kCapAttrUnderline) ? 1 : 0));
    AppendRowPreamble(pBlock, rr, r, rr.TeleRow, rr.MiddleRow, second, remainder);
    if (attr != 0) {
      const int count = CapDevAttributePrefix(pBlock, r, attr, CapDevPreambleFirstByte(pBlock, r),
                                              indent == 0 && remainder == 0, true);
      pBlock->LiveColumn = static_cast<uint8_t>(pBlock->LiveColumn + count);
      if (pColumns != nullptr) *pColumns = count;
    }
  }
  SetLastChannel(pBlock);
  return pBlock->Status == kCapDevStatusOk;
}

bool CapDevEncodeLiveText(CaptionDeviceBlock* pBlock, const char* text, const uint16_t* attribs, int* pColumns) {
  if (pColumns != nullptr) *pColumns = 0;
  if (!CapDevValidate(pBlock)) return false;
  const int type = pBlock->Profile.Type;
  if (type == kCapDevHubcap || (type >= 13 && type <= 18) || (type >= 27 && type <= 31) ||
      (type >= 39 && type <= 41) || type == 46 || text == nullptr)
    return true;
  const bool plain = CapDevIsPlainText(type);
  int lastChange = 0;
  for (size_t k = 0; text[k] != '\0' && pBlock->Status == kCapDevStatusOk; ++k) {
    const char16_t ch = static_cast<unsigned char>(text[k]);
    lastChange = 0;
    if (attribs != nullptr && !plain && attribs[k] != pBlock->LiveAttr) {
      // A change on a space: the space goes out first, so that the codes take its column (and those of the
      // spaces before it) rather than a column of the spaces typed before it.
      const bool onSpace = ch == u' ';
      if (onSpace) {
        CapDevEmitChar(pBlock, ch);
        pBlock->LiveColumn = static_cast<uint8_t>(pBlock->LiveColumn + 1);
      }
      lastChange = CapDevMidRowChange(pBlock, attribs[k], pBlock->LiveAttr, true, true);
      pBlock->LiveAttr = attribs[k];
      pBlock->LiveColumn = static_cast<uint8_t>(pBlock->LiveColumn + lastChange);
      if (onSpace) continue;
    }
    if (plain)
      AppendPlainChar(pBlock, ch);
    else
      CapDevEmitChar(pBlock, ch);
    pBlock->LiveColumn = static_cast<uint8_t>(pBlock->LiveColumn + 1);
  }
  if (pColumns != nullptr) *pColumns = lastChange;
  SetLastChannel(pBlock);
  return pBlock->Status == kCapDevStatusOk;
}

bool CapDevAppendEraseDisplayed(CaptionDeviceBlock* pBlock) {
  AppendLineInit(pBlock);
  CapDevAppendControl(pBlock, pBlock->CtrlMisc, kEraseDisplayed);
  SetLastChannel(pBlock);
  return pBlock->Status == kCapDevStatusOk;
}

bool CapDevAppendEraseNonDisplayed(CaptionDeviceBlock* pBlock) {
  CapDevAppendControl(pBlock, pBlock->CtrlMisc, kEraseNonDisplayed);
  SetLastChannel(pBlock);
  return pBlock->Status == kCapDevStatusOk;
}

bool CapDevEraseDisplay(CaptionDeviceBlock* pBlock, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  return CapDevGetFamilyOps(pBlock->Profile.Type).EraseDisplay(pBlock, send);
}

bool CapDevEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  if (effect < 0) effect = 0;
  return CapDevGetFamilyOps(pBlock->Profile.Type).EndOfCaption(pBlock, effect, send);
}

// ---- Erase and end of caption of each family (the family table's routines) ------------------------------

namespace {

// The end of a built erase or end of caption: the channel sent and the send.
bool FinishCaptionCommand(CaptionDeviceBlock* pBlock, bool send) {
  SetLastChannel(pBlock);
  return CapDevFinish(pBlock, send);
}

}  // namespace

bool CapDev608EraseDisplay(CaptionDeviceBlock* pBlock, bool send) {
  if (CapDevIsPlainText(pBlock->Profile.Type)) {
    CapDevClearOutput(pBlock);
    return true;
  }
  AppendLineInit(pBlock);
  CapDevAppendControl(pBlock, pBlock->CtrlMisc, kEraseDisplayed);
  return FinishCaptionCommand(pBlock, send);
}

bool CapDevHubcapEraseDisplay(CaptionDeviceBlock* pBlock, bool send) {
  CapDevHubcapCommand(pBlock, pBlock->HubcapAddr, pBlock->HubcapMode & 0xF0);
  return FinishCaptionCommand(pBlock, send);
}

bool CapDevCardEraseDisplay(CaptionDeviceBlock* pBlock, bool send) {
  if (HasSubtitleCard(pBlock)) pBlock->SubtitleCard->Erase(pBlock);
  return FinishCaptionCommand(pBlock, send);
}

// The types without bytes, the GP500 and the DSP-1000 erase nothing.
bool CapDevQuietEraseDisplay(CaptionDeviceBlock* pBlock, bool send) {
  CapDevClearOutput(pBlock);
  return true;
}

bool CapDev608EndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send) {
  if (CapDevIsPlainText(pBlock->Profile.Type)) {
    CapDevClearOutput(pBlock);
    return true;
  }
  if (effect != 0) return false;   // 608 decoders display a caption only one way
  CapDevAppendControl(pBlock, pBlock->CtrlMisc, kEndOfCaption);
  return FinishCaptionCommand(pBlock, send);
}

bool CapDevHubcapEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send) {
  CapDevHubcapCommand(pBlock, pBlock->HubcapAddr, pBlock->HubcapMode);
  return FinishCaptionCommand(pBlock, send);
}

bool CapDevCardEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send) {
  if (HasSubtitleCard(pBlock)) pBlock->SubtitleCard->EndOfCaption(pBlock, effect);
  return FinishCaptionCommand(pBlock, send);
}

bool CapDevDspEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send) {
  CapDevAppendByte(pBlock, 0);
  return FinishCaptionCommand(pBlock, send);
}

// The types without bytes and the GP500 send no end of caption.
bool CapDevQuietEndOfCaption(CaptionDeviceBlock* pBlock, int effect, bool send) {
  CapDevClearOutput(pBlock);
  return true;
}

namespace {

// The T2 text commands are built for caption devices other than the Hubcap.
bool TakesTextChannel(const CaptionDeviceBlock* pBlock) {
  const int type = pBlock->Profile.Type;
  return type != kCapDevHubcap && CapDevIsCaptionDevice(type);
}

void AppendTextRestart(CaptionDeviceBlock* pBlock) { CapDevAppendControl(pBlock, 0x1C, kTextRestart); }

}  // namespace

bool CapDevBeginWebTvText(CaptionDeviceBlock* pBlock, const char16_t* text, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  if (TakesTextChannel(pBlock)) {
    AppendTextRestart(pBlock);
    for (size_t k = 0; text != nullptr && text[k] != 0; ++k)
      if (text[k] <= 0xFF) CapDevAppendByte(pBlock, static_cast<uint8_t>(text[k]));
    if (pBlock->OutLen > 0) pBlock->LastChannelSent = kCapChanT2;
  }
  if (!CapDevFinish(pBlock, send)) return false;
  pBlock->WebTvTextActive = 1;
  return true;
}

bool CapDevClearWebTvText(CaptionDeviceBlock* pBlock, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  if (TakesTextChannel(pBlock)) AppendTextRestart(pBlock);
  pBlock->LastChannelSent = kCapChanT2;
  pBlock->WebTvTextActive = 0;
  return CapDevFinish(pBlock, send);
}

bool CapDevSendWinkText(CaptionDeviceBlock* pBlock, const uint8_t* bytes, int length, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  if (TakesTextChannel(pBlock)) {
    AppendTextRestart(pBlock);
    if (bytes != nullptr && length > 0) CapDevAppend(pBlock, bytes, static_cast<size_t>(length));
  }
  pBlock->LastChannelSent = kCapChanT2;
  if (!CapDevFinish(pBlock, send)) return false;
  pBlock->WinkTextActive = 1;
  return true;
}

bool CapDevClearWinkText(CaptionDeviceBlock* pBlock, bool send) {
  if (!CapDevValidate(pBlock)) return false;
  if (TakesTextChannel(pBlock)) AppendTextRestart(pBlock);
  pBlock->LastChannelSent = kCapChanT2;
  pBlock->WinkTextActive = 0;
  return CapDevFinish(pBlock, send);
}
