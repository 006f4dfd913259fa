// Caption generator addressed by rows and columns (type 3): five-byte mode commands, row position commands,
// its own attribute bytes and character codes.
#include <cstring>

#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"

// Fills one placement per layout row. CapDevHubcapEncodeRows reads it by the same row index for
// the start column and the spaces on either side.
void CapDevPlaceRowsHubcap(CaptionDeviceBlock* pBlock, const CaptionLayoutInfo* pInfo, const char16_t* text,
                           const uint16_t* attribs, CapDevRowPlacement rows[kCapDevMaxFileRows]);

namespace {

constexpr uint8_t kEtb = 0x17, kBel = 0x07, kCr = 0x0D;

struct HubcapChar {
  char16_t Unicode;
  uint8_t Code;
};

// Characters above 0x7F and their Hubcap bytes: 0x10 to 0x1F are the 608 special characters less 0x20, 0x2A to
// 0x7E the 608 basic-set letters; the rest fall back to a plain letter.
constexpr HubcapChar kHubcapChars[] = {
    {0x0192, 'f'},  {0x0152, 'O'},  {0x2122, 0x14}, {0x0153, 'o'},  {0x00A1, 'i'},  {0x00A2, 0x15},
    {0x00A3, 0x16}, {0x00A4, 'o'},  {0x00A5, 'Y'},  {0x00A7, 0x17}, {0x00A9, 'C'},  {0x00AB, '<'},
    {0x00AE, 0x10}, {0x00BA, 0x11}, {0x00BB, '>'},  {0x00BF, 0x13}, {0x00C0, 'A'},  {0x00C1, 'A'},
    {0x00C2, 'A'},  {0x00C3, 'A'},  {0x00C4, 'A'},  {0x00C5, 'A'},  {0x00C6, 'A'},  {0x00C7, 'C'},
    {0x00C8, 'E'},  {0x00C9, 'E'},  {0x00CA, 'E'},  {0x00CB, 'E'},  {0x00CC, 'I'},  {0x00CD, 'I'},
    {0x00CE, 'I'},  {0x00CF, 'I'},  {0x00D0, 'D'},  {0x00D1, 0x7D}, {0x00D2, 'O'},  {0x00D3, 'O'},
    {0x00D4, 'O'},  {0x00D5, 'O'},  {0x00D6, 'O'},  {0x00D8, 'O'},  {0x00D9, 'U'},  {0x00DA, 'U'},
    {0x00DB, 'U'},  {0x00DC, 'U'},  {0x00DD, 'Y'},  {0x00DF, 's'},  {0x00E0, 0x18}, {0x00E1, 0x2A},
    {0x00E2, 0x1B}, {0x00E3, 'a'},  {0x00E4, 'a'},  {0x00E5, 'a'},  {0x00E6, 'a'},  {0x00E7, 0x7B},
    {0x00E8, 0x1A}, {0x00E9, 0x5C}, {0x00EA, 0x1C}, {0x00EB, 'e'},  {0x00EC, 'i'},  {0x00ED, 0x5E},
    {0x00EE, 0x1D}, {0x00EF, 'i'},  {0x00F0, 'd'},  {0x00F1, 0x7E}, {0x00F2, 'o'},  {0x00F3, 0x5F},
    {0x00F4, 0x1E}, {0x00F5, 'o'},  {0x00F6, 'o'},  {0x00F8, 'o'},  {0x00F7, 0x7C}, {0x00F9, 'u'},
    {0x00FA, 0x60}, {0x00FB, 0x1F}, {0x00FC, 'u'},  {0x00FF, 'y'}};
// Adding or dropping a table entry stops the build until this count is changed with it.
static_assert(sizeof kHubcapChars / sizeof kHubcapChars[0] == 76);

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void Cmd5(uint8_t out[5], uint8_t addr, uint8_t mode) {
  out[0] = kEtb;
  out[1] = kEtb;
  out[2] = addr;
  out[3] = mode;
  out[4] = kCr;
}

// Writes 5 + 6 + 5 = 16 bytes: a mode command with bit 0x80 set, a fixed middle part, then a mode
// command without that bit. Both drop the low four bits of the mode, so mode 0x52 goes out as 0xD0
// and then 0x50.
void StyleBytes(const CaptionDeviceBlock* pBlock, uint8_t out[16]) {
  Cmd5(out, pBlock->HubcapAddr, static_cast<uint8_t>((pBlock->HubcapMode & 0xF0) | 0x80));
  const uint8_t mid[6] = {0x07, 0x07, 0x81, 0x81, 0x19, 0x0D};
  std::memcpy(out + 5, mid, 6);
  Cmd5(out + 11, pBlock->HubcapAddr, static_cast<uint8_t>(pBlock->HubcapMode & 0x70));
}

// Removes trailing spaces while count is above 0: an attribute byte takes the place of the space before it.
void TakeBackSpaces(CaptionDeviceBlock* pBlock, int& count) {
  while (count > 0 && pBlock->OutLen > 0 && pBlock->Out[pBlock->OutLen - 1] == 0x20) {
    --pBlock->OutLen;
    --count;
  }
}

}  // namespace

uint8_t CapDevHubcapChar(char16_t ch) {
  if (ch == u'0') return 'O';   // the generator's font has no zero
  // This must come before the fallback below: 0xB0 has no table entry and would go out unchanged,
  // as the byte that switches flash on.
  if (ch == 0xB0) return 0x19;
  if (ch < 0x80) return static_cast<uint8_t>(ch);
  // A linear search, so the table needs no sorting. A miss up to 0xFF is sent as it stands, and a
  // higher character becomes a space.
  for (const HubcapChar& h : kHubcapChars)
    if (h.Unicode == ch) return h.Code;
  return ch <= 0xFF ? static_cast<uint8_t>(ch) : 0x20;
}

// Returns how many positions the opening attribute bytes take; with emit false it only counts.
// When clean is set the style byte is left out of the count, but flash still counts: italics with
// flash sends 0x0E 0xB0 and returns 1 if clean, otherwise 2.
int CapDevHubcapPrefix(CaptionDeviceBlock* pBlock, unsigned attr, bool clean, bool emit) {
  const bool ul = (attr & kCapAttrUnderline) != 0, it = (attr & kCapAttrItalics) != 0;
  const uint8_t code = ul && it ? 0x0F : (it ? 0x0E : (ul ? 0x01 : 0x00));
  int count = 0;
  if (code != 0) {
    if (emit) CapDevAppendByte(pBlock, code);
    if (!clean) count = 1;
  }
  if (attr & kCapAttrFlash) {
    ++count;
    if (emit) CapDevAppendByte(pBlock, 0xB0);
  }
  return count;
}

// With emit false the result is the number of attribute bytes. With emit true it is lowered by one
// if a space was taken back, so turning italics on after "A " returns 0, but after "A" it returns
// 1. Only the first byte sent can replace a space, because the output then ends in an attribute
// byte.
int CapDevHubcapMidRow(CaptionDeviceBlock* pBlock, unsigned newAttr, unsigned oldAttr, bool emit) {
  const bool newUl = (newAttr & kCapAttrUnderline) != 0, oldUl = (oldAttr & kCapAttrUnderline) != 0;
  const bool newIt = (newAttr & kCapAttrItalics) != 0, oldIt = (oldAttr & kCapAttrItalics) != 0;
  const bool newFl = (newAttr & kCapAttrFlash) != 0, oldFl = (oldAttr & kCapAttrFlash) != 0;
  const bool italicsOn = newIt && !oldIt;
  int count = 0;
  // The end of flash alone needs no byte here when italics start, since the italics byte follows
  // anyway. Going from plain to underlined italics passes both tests and sends 0x01, then 0x0F.
  if (newUl != oldUl || (oldIt && !newIt && newUl == oldUl) || (oldFl && !newFl && !italicsOn)) {
    count = 1;
    if (emit) {
      TakeBackSpaces(pBlock, count);
      CapDevAppendByte(pBlock, newUl ? 0x01 : 0x00);
    }
  }
  if (italicsOn) {
    ++count;
    if (emit) {
      TakeBackSpaces(pBlock, count);
      CapDevAppendByte(pBlock, newUl ? 0x0F : 0x0E);
    }
  }
  if (newFl && !oldFl) {
    ++count;
    if (emit) {
      TakeBackSpaces(pBlock, count);
      CapDevAppendByte(pBlock, 0xB0);
    }
  }
  return count;
}

void CapDevHubcapCommand(CaptionDeviceBlock* pBlock, uint8_t addr, uint8_t mode) {
  uint8_t c[5];
  Cmd5(c, addr, mode);
  CapDevAppend(pBlock, c, 5);
}

// Uses the address and mode that CapDevHubcapPreamble works out, so that must have run first.
void CapDevHubcapStyle(CaptionDeviceBlock* pBlock) {
  uint8_t s[16];
  StyleBytes(pBlock, s);
  CapDevAppend(pBlock, s, 16);
}

void CapDevHubcapEnqFlag(CaptionDeviceBlock* pBlock) {
  const uint8_t enq[4] = {0x05, 0x05, static_cast<uint8_t>(pBlock->HubcapFlag ? '1' : '0'), kCr};
  CapDevAppend(pBlock, enq, 4);
}

// Sends nothing: it stores the commands in the block. The flag digit is fixed at its value during
// this call.
void CapDevHubcapPreamble(CaptionDeviceBlock* pBlock) {
  const unsigned ch = pBlock->Channel;
  pBlock->HubcapAddr = CapDevHasField2(ch) ? 0x81 : 0x01;
  // Channel bits 0x02 give 0x02 + 0x10 + 0x40 = 0x52, and bits 0x10 give 0x11. Address and mode
  // must both be set before StyleBytes reads them below.
  pBlock->HubcapMode = static_cast<uint8_t>(((ch & 0x30) ? 0x01 : 0x02) + 0x10 + ((ch & 0x22) ? 0x40 : 0));
  uint8_t cmd[kCapDevCmdSize] = {0x18, 0x18, kCr, 0x05, 0x05, static_cast<uint8_t>(pBlock->HubcapFlag ? '1' : '0'),
                                 kCr};
  StyleBytes(pBlock, cmd + 7);
  const int len = 7 + 16;
  // The whole buffer is copied, with zeros after the 23 bytes in use; the lengths below mark the
  // part that counts.
  std::memcpy(pBlock->ModeCmd, cmd, kCapDevCmdSize);
  std::memcpy(pBlock->ModeCopy, cmd, kCapDevCmdSize);
  std::memcpy(pBlock->ResetCmd, cmd, kCapDevCmdSize);
  pBlock->ModeLen = len;
  pBlock->ResetLen = len;
}

bool CapDevHubcapEncodeRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text,
                            const uint16_t* attribs) {
  CapDevRowPlacement place[kCapDevMaxFileRows] = {};
  CapDevPlaceRowsHubcap(pBlock, pInfo, text, attribs, place);
  const int n = pInfo->RowCount < kCapDevMaxFileRows ? pInfo->RowCount : kCapDevMaxFileRows;
  for (int i = 0; i < n && pBlock->Status == kCapDevStatusOk; ++i) {
    const CaptionLayoutRow& lr = pInfo->Rows[i];
    int start = lr.Start;
    // An empty row gets an end before its start, so it is skipped below, like a row of spaces
    // only, without a position command.
    const int end = lr.Length > 0 ? lr.End : lr.Start - 1;
    while (start <= end && text[start] == u' ') ++start;
    if (end < start) continue;
    const CapDevRowPlacement& pl = place[i];
    const int row = Clamp(pInfo->BaseRow + i, 1, 15);
    const int column = Clamp(pl.Column, 1, 32);
    // Row 14, column 5 is sent as 0x8E, 0x85.
    const uint8_t pos[4] = {kBel, kBel, static_cast<uint8_t>(row + 0x80), static_cast<uint8_t>(column + 0x80)};
    CapDevAppend(pBlock, pos, 4);
    unsigned current = attribs != nullptr ? attribs[start] : 0;
    if (attribs != nullptr) CapDevHubcapPrefix(pBlock, current, pl.Column < 2, true);
    for (int k = 0; k < pl.PadLeft; ++k) CapDevAppendByte(pBlock, 0x20);
    for (int k = start; k <= end; ++k) {
      // Skipped before the attribute test, so the attributes of a null character never cause a
      // change.
      if (text[k] == 0) continue;
      if (attribs != nullptr && attribs[k] != current) {
        CapDevHubcapMidRow(pBlock, attribs[k], current, true);
        current = attribs[k];
      }
      char16_t ch = text[k];
      // Only a to z are raised; accented letters keep their case and go through the table.
      if (pBlock->UpperCase && ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 0x20);
      CapDevAppendByte(pBlock, CapDevHubcapChar(ch));
    }
    for (int k = 0; k < pl.PadRight; ++k) CapDevAppendByte(pBlock, 0x20);
    CapDevAppendByte(pBlock, kCr);
  }
  // The caption is displayed at once.
  CapDevHubcapCommand(pBlock, pBlock->HubcapAddr, pBlock->HubcapMode);
  return pBlock->Status == kCapDevStatusOk;
}
