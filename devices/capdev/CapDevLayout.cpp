// Caption layout: breaks one caption into at most four rows of the device's row width (in file mode up to the
// caption screen's fifteen rows), places the rows on the caption screen (justification, block position, margins, padding), and drives the family encoder.
#include <cstring>

#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/ICapDevSubtitleCard.h"

// Turns a caption's text into placed rows and device bytes. CapDevEncodeCaption drives the work:
// it validates the block, breaks the text with CapDevLayoutRows, fixes the base row, then calls
// the style and row routines that the family table gives for the block's type. The 608 and Hubcap
// encoders can get columns and padding from one shared placement routine, which reads the rows
// left in CaptionLayoutInfo, so layout must come first. Both passes count attribute and mid-row
// codes without emitting them. Failures travel through the block's Status, which also decides
// whether rows are encoded.
bool CapDevHubcapEncodeRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text,
                            const uint16_t* attribs);
void CapDevHubcapStyle(CaptionDeviceBlock* pBlock);

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A range test: it relies on the roll-up constants lying together between these two, so a mode
// numbered inside the range counts as roll-up too.
bool IsRollUp(int mode) { return mode >= kCapModeRollUp2 && mode <= kCapModeBlockRollUp; }

// An extended character is sent after a standard character that it overwrites: it needs one more column.
bool LooksUpExtended(char16_t ch) {
  // Answered before the lookup, so no table entry can make an apostrophe cost an extra column.
  if (ch == u'\'') return false;
  const int i = CapDevFindUnicode(ch);
  if (i < 0) return false;
  const CapDevCharEntry& e = CapDevCharTable[i];
  // In 608, the pairs 0x12 and 0x13 with a second byte of 0x20 to 0x3F are the extended sets. The
  // special characters under 0x11 replace nothing and stay at one column.
  return (e.Pair1 == 0x12 || e.Pair1 == 0x13) && e.Pair2 >= 0x20 && e.Pair2 <= 0x3F;
}

// The answers for the first 256 code points, which nearly every caption character is, worked out once.
struct Latin1Extended {
  bool flag[256];
  Latin1Extended() {
    for (int c = 0; c < 256; ++c) flag[c] = LooksUpExtended(static_cast<char16_t>(c));
  }
};

bool IsExtended(char16_t ch) {
  if (ch < 0x100) {
    // Built on the first call and shared from then on; the language makes this initialisation
    // happen once even when threads race for it.
    static const Latin1Extended table;
    return table.flag[ch];
  }
  return LooksUpExtended(ch);
}

bool IsBlank(char16_t ch) { return ch == u' ' || ch == 0; }

}  // namespace

// Greedy line breaking in one pass. Rows hold first and last index into text, not copies, so text
// must outlive their use. Status is not cleared here: one set before the call also makes the
// result false. Empty or null text still gives one row, of length 0.
bool CapDevLayoutRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text, int count,
                      const uint16_t* attribs) {
  if (pBlock == nullptr || pInfo == nullptr) return false;
  std::memset(pInfo->Rows, 0, sizeof pInfo->Rows);
  pInfo->RowCount = 0;
  pInfo->MaxRowLen = 0;
  if (text == nullptr || count < 0) count = 0;
  const bool captionDevice = CapDevIsCaptionDevice(pBlock->Profile.Type);
  const bool withAttribs = captionDevice && attribs != nullptr;
  const int width = pBlock->CharsPerLine - (captionDevice ? pInfo->Indent : 0);
  // Passed to the prefix count: only a row with no indent in a block that is not placed right can
  // start at the left edge.
  const bool foldable = (pInfo->BlockPos & kCapJustRight) == 0 && pInfo->Indent == 0;
  // A caption-data file holds what the caption screen can show; a device takes four rows.
  const int limit = pBlock->FileMode && captionDevice ? kCapDevMaxFileRows : kCapDevMaxRows;

  // One row more than the limit is tracked: such a row that holds only a blank is dropped, any other is an
  // error.
  CaptionLayoutRow rows[kCapDevMaxFileRows + 1] = {};
  int used = 1;
  rows[0].Start = 0;
  rows[0].End = -1;
  int n = 0;
  int lastSpace = -1;
  bool rowStarted = false;
  bool stoppedEarly = false;   // text was left when a sixth row would have started
  unsigned rowAttr = 0;
  // Opens an empty row, marked by End being one less than Start. Clearing rowStarted makes the
  // next character count its attribute prefix afresh.
  auto startRow = [&](int at) {
    rows[used].Start = at;
    rows[used].End = at - 1;
    ++used;
    n = 0;
    rowStarted = false;
  };
  for (int i = 0; i < count;) {
    CaptionLayoutRow& row = rows[used - 1];
    // Characters in the row's look that leave room for another one: each only adds to the row (what the
    // steps below do with them).
    if (rowStarted && used != limit + 1 && n < width - 1) {
      const int from = i;
      while (i < count && n < width - 1) {
        const char16_t c = text[i];
        if (c < 0x20 || (withAttribs && attribs[i] != rowAttr)) break;
        ++n;
        row.End = i;
        if (c == u' ') lastSpace = i;
        ++i;
      }
      // No progress means that the very first character is a control code or changes the
      // attribute; it falls through to the steps below.
      if (i != from) continue;
    }
    // The extra row may hold a single blank and still be dropped later. A second character, or one
    // that is not blank, proves that the caption is too long.
    if (used == limit + 1 && (row.End >= row.Start + 1 || (row.End >= row.Start && !IsBlank(text[row.End])))) {
      stoppedEarly = true;
      break;
    }
    const char16_t ch = text[i];
    const bool extended = captionDevice && IsExtended(ch);
    if (withAttribs && !rowStarted) {
      rowStarted = true;
      rowAttr = attribs[i];
      // Only counts the columns that the opening attribute takes; they use up row width before any
      // text.
      n = CapDevAttributePrefix(pBlock, 15, rowAttr, 0x14, foldable, false);
      row.Lead = n;
    }
    rowStarted = true;
    // Each CR or LF ends a row by itself, so two in succession leave an empty row between. One at
    // the very end of the text opens no row.
    if (ch == 13 || ch == 10) {
      if (i != count - 1) {
        if (used == limit + 1) {
          stoppedEarly = true;
          break;
        }
        startRow(i + 1);
      }
      ++i;
      continue;
    }
    // A space may hang past the width, since trailing spaces are trimmed later. An extended
    // character needs two free columns, so it already wraps with one left.
    if ((n >= width && ch != u' ') || (n == width - 1 && extended)) {
      int resume = i;
      const bool lastIsSpace = row.End >= row.Start && text[row.End] == u' ';
      // Breaks after the last space of this row; the range test is needed because lastSpace may
      // still point into an earlier row. Without a space the word is cut at i. With width 10 and
      // no attributes, "HELLO WORLD" overflows at index 10, the row ends at index 5, and the next
      // starts at 6 with "WORLD".
      if (!lastIsSpace && lastSpace >= row.Start && lastSpace <= row.End && text[lastSpace] == u' ') {
        row.End = lastSpace;
        resume = lastSpace + 1;
      }
      if (used == limit + 1) {
        stoppedEarly = true;
        break;
      }
      // Characters from resume on are scanned and counted again in the new row. When the width
      // leaves no room for even one character, i does not advance, and the row limit is what ends
      // the loop.
      startRow(resume);
      i = resume;
      continue;
    }
    if (ch >= 0x20) {
      // Other control characters reach the row but take no column.
      ++n;
      if (withAttribs && attribs[i] != rowAttr) {
        int codes = CapDevMidRowChange(pBlock, attribs[i], rowAttr, false);
        n += codes;
        rowAttr = attribs[i];
        // A mid-row code shows as a space: the codes of a change take the place of one space, the one at
        // the change or else the one before it.
        if (codes > 0 && (ch == u' ' || (i > 0 && text[i - 1] == u' '))) --n;
      }
    }
    row.End = i;
    if (ch == u' ') lastSpace = i;
    ++i;
  }

  // A last row that holds nothing but one blank is dropped.
  auto isBlankRow = [&](const CaptionLayoutRow& r) {
    if (r.End < r.Start) return true;
    return r.End == r.Start && IsBlank(text[r.Start]);
  };
  // The first row is exempt, so an empty caption keeps one row. Blank rows in the middle stay too,
  // as they hold their place on the screen.
  if (used > 1 && !stoppedEarly && isBlankRow(rows[used - 1])) --used;
  // The first rows up to the limit are kept, and Status reports the rest.
  if (used > limit) {
    pBlock->Status = kCapDevStatusTooManyRows;
    used = limit;
  }
  pInfo->RowCount = used;
  for (int k = 0; k < used; ++k) {
    CaptionLayoutRow& r = rows[k];
    while (r.End > r.Start && text[r.End] == u' ') --r.End;
    // Start does not move: leading spaces are added to the prefix columns in Lead. For "  HI  "
    // without attributes, End drops from 5 to 3, Lead is 2 and Length is 4.
    for (int j = r.Start; j <= r.End && text[j] == u' '; ++j) ++r.Lead;
    r.Length = isBlankRow(r) ? 0 : r.End - r.Start + 1;
    if (r.Length > pInfo->MaxRowLen) pInfo->MaxRowLen = r.Length;
    pInfo->Rows[k] = r;
  }
  return pBlock->Status == kCapDevStatusOk;
}

int CapDevHubcapPrefix(CaptionDeviceBlock* pBlock, unsigned attr, bool clean, bool emit);
int CapDevHubcapMidRow(CaptionDeviceBlock* pBlock, unsigned newAttr, unsigned oldAttr, bool emit);

namespace {

// Row placement of the 608 encoders; the Hubcap variant starts rows at any column, counts its own attribute
// bytes and has no limit at column 32.
void PlaceRows(CaptionDeviceBlock* pBlock, const CaptionLayoutInfo* pInfo, const char16_t* text,
               const uint16_t* attribs, CapDevRowPlacement rows[kCapDevMaxFileRows], bool hubcap) {
  const int w = pBlock->CharsPerLine;
  const int count = pInfo->RowCount < kCapDevMaxFileRows ? pInfo->RowCount : kCapDevMaxFileRows;
  std::memset(rows, 0, sizeof(CapDevRowPlacement) * kCapDevMaxFileRows);
  for (int i = 0; i < count; ++i) {
    const CaptionLayoutRow& lr = pInfo->Rows[i];
    int start = lr.Start;
    const int end = lr.Length > 0 ? lr.End : lr.Start - 1;
    while (start <= end && text[start] == u' ') ++start;
    const int len = end >= start ? end - start + 1 : 0;
    rows[i].Length = len;
    if (len <= 0) continue;
    // A provisional column from the text length alone. It only decides clean, which the attribute
    // prefix needs before the row's full length is known.
    int p;
    if (pInfo->Justify & kCapJustRight)
      p = w - len;
    else if (pInfo->Justify & kCapJustCentre)
      p = w / 2 - len / 2;
    else
      p = pInfo->Indent + len > w ? w - len : pInfo->Indent;
    const bool clean = hubcap ? p < 2 : (p == 0 && lr.Lead == 0);
    if (attribs != nullptr) {
      unsigned attr = attribs[start];
      rows[i].AttrCols = hubcap ? CapDevHubcapPrefix(pBlock, attr, clean, false)
                                : CapDevAttributePrefix(pBlock, 15, attr, 0x14, clean, false);
      rows[i].Length += rows[i].AttrCols;
      for (int k = start + 1; k <= end; ++k) {
        if (attribs[k] == attr) continue;
        int codes = hubcap ? CapDevHubcapMidRow(pBlock, attribs[k], attr, false)
                           : CapDevMidRowChange(pBlock, attribs[k], attr, false);
        // The same saving of one space as in CapDevLayoutRows; the two counts must agree or a row
        // that fitted could be placed as too long.
        if (codes > 0 && (text[k] == u' ' || text[k - 1] == u' ')) --codes;
        rows[i].Length += codes;
        attr = attribs[k];
      }
    }
  }
  // On equal lengths the first row wins. Lengths now include the attribute columns.
  int maxLen = 0, longest = 0;
  for (int i = 0; i < count; ++i)
    if (rows[i].Length > maxLen) {
      maxLen = rows[i].Length;
      longest = i;
    }
  // Here a is where justification alone would start the longest row, and wanted is where the block
  // position asks for it.
  int a;
  if (pInfo->Justify & kCapJustLeft)
    a = pBlock->LeftMargin;
  else if (pInfo->Justify & kCapJustRight)
    a = w - pBlock->RightMargin - maxLen;
  else
    a = w / 2 - maxLen / 2;
  int wanted;
  if (pInfo->BlockPos & kCapJustLeft)
    wanted = pBlock->LeftMargin;
  else if (pInfo->BlockPos & kCapJustRight)
    wanted = w - pBlock->RightMargin - maxLen;
  else if (pInfo->BlockPos & kCapJustCentre)
    wanted = w / 2 - maxLen / 2;
  else
    wanted = pInfo->Indent;
  // One shift for all rows keeps their justification to each other. With width 32, left margin 2,
  // centred rows of 20 and 10 and a left block, a is 6 and wanted 2, so the shift is -4 and the
  // rows move from 6 and 11 to 2 and 7.
  int offset = wanted - a;
  // At width 32 and margin 0, centring 31 columns gives 16 - 15 = 1; the rows stay at the margin
  // instead of moving by that one column.
  if (!hubcap && offset == 1 && maxLen == 31 && (pInfo->Justify & kCapJustLeft) &&
      (pInfo->BlockPos & kCapJustCentre))
    offset = 0;
  for (int i = 0; i < count; ++i) {
    CapDevRowPlacement& r = rows[i];
    int own;
    if (pInfo->Justify & kCapJustLeft)
      own = pBlock->LeftMargin;
    else if (pInfo->Justify & kCapJustRight)
      own = w - r.Length - pBlock->RightMargin;
    else
      own = w / 2 - r.Length / 2;
    r.Column = own + offset;
    // Such a row ends one column before the last.
    if (!hubcap && r.Column + r.Length > 32) r.Column = 31 - r.Length;
    // Must follow the step above, which gives -1 for a row of 32.
    if (r.Column < 0) r.Column = 0;
  }
  // Mode 1 widens shorter rows to the longest one, and all start at its column. This needs the
  // final columns, so it comes after the limits above.
  if (pInfo->PadMode == 1) {
    for (int i = 0; i < count; ++i) {
      CapDevRowPlacement& r = rows[i];
      if (r.Length >= maxLen) continue;
      const int diff = maxLen - r.Length;
      if (pInfo->Justify & kCapJustLeft) {
        r.PadRight = diff;
      } else if (pInfo->Justify & kCapJustRight) {
        r.PadLeft = diff;
      } else {
        // An odd remainder goes right: 5 becomes 2 and 3.
        r.PadLeft = diff / 2;
        r.PadRight = diff - diff / 2;
      }
      r.Column = rows[longest].Column;
    }
  } else if (pInfo->PadMode == 2) {
    // Mode 2 fills the whole width from column 0: a row of 20 at column 6 of 32 gets 6 on each
    // side.
    for (int i = 0; i < count; ++i) {
      CapDevRowPlacement& r = rows[i];
      r.PadLeft = r.Column;
      r.Column = 0;
      r.PadRight = w - r.PadLeft - r.Length;
      if (r.PadRight < 0) r.PadRight = 0;
    }
  }
}

}  // namespace

void CapDevPlaceRows(CaptionDeviceBlock* pBlock, const CaptionLayoutInfo* pInfo, const char16_t* text,
                     const uint16_t* attribs, CapDevRowPlacement rows[kCapDevMaxFileRows]) {
  PlaceRows(pBlock, pInfo, text, attribs, rows, false);
}

void CapDevPlaceRowsHubcap(CaptionDeviceBlock* pBlock, const CaptionLayoutInfo* pInfo, const char16_t* text,
                           const uint16_t* attribs, CapDevRowPlacement rows[kCapDevMaxFileRows]) {
  PlaceRows(pBlock, pInfo, text, attribs, rows, true);
}

bool CapDevSetCaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows) {
  if (pBlock == nullptr) return false;
  // Pass-through has to end before the style commands, so its closing bytes precede them in the
  // output.
  if (pBlock->PassthroughOn && mode != kCapModePassThrough) CapDevPassthroughOff(pBlock, false);
  const CapDevFamilyOps& ops = CapDevGetFamilyOps(pBlock->Profile.Type);
  if (ops.SetCaptionStyle != nullptr) ops.SetCaptionStyle(pBlock, mode, rows);
  return pBlock->Status == kCapDevStatusOk;
}

// The block is validated first, which also replaces any old Status, so the layout starts from a
// clean one. The rows and the adjusted BaseRow are written back to pInfo.
bool CapDevEncodeCaption(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, bool noStyle,
                         const char16_t* text, int count, const uint16_t* attribs) {
  if (!CapDevValidate(pBlock)) return false;
  if (pInfo == nullptr) return false;
  CapDevLayoutRows(pBlock, pInfo, text, count, attribs);
  if (pInfo->RowCount < 1) {
    pBlock->Status = kCapDevStatusNoRows;
    return false;
  }
  const int type = pBlock->Profile.Type;
  const CapDevFamilyOps& ops = CapDevGetFamilyOps(type);
  if (CapDevIsCaptionDevice(type)) {
    // Moves a caption up so that its last row is at most 15: three rows from base 14 would end on
    // 16, so the base becomes 13. Roll-up modes keep their base row.
    if (!IsRollUp(pInfo->Mode) && pInfo->BaseRow + pInfo->RowCount - 1 > 15) pInfo->BaseRow = 16 - pInfo->RowCount;
    pInfo->BaseRow = Clamp(pInfo->BaseRow, 1, 15);
  }
  // With noStyle the output is not cleared, so the rows are appended to what the caller has
  // already built.
  if (!noStyle) {
    CapDevClearOutput(pBlock);
    CapDevSetCaptionStyle(pBlock, pInfo->Mode, pInfo->RowCount);
  }
  if (pBlock->Status == kCapDevStatusOk && ops.EncodeRows != nullptr)
    ops.EncodeRows(pBlock, pInfo, text, count, attribs);
  if (pBlock->OutLen > 0) pBlock->LastChannelSent = pBlock->Channel;
  return pBlock->Status == kCapDevStatusOk;
}

// ---- Caption style and rows of each family (the family table's routines) --------------------------------

void CapDev608CaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows) {
  if (CapDevIsPlainText(pBlock->Profile.Type)) return;
  // Brings the output to an even length, so that the control pairs that follow start on a pair
  // boundary.
  if (pBlock->PadControlPairs && (pBlock->OutLen % 2) == 1) CapDevAppendByte(pBlock, 0);
  if (pBlock->EnaLineInit) {
    // CapDevAppendText measures with strlen; this forced NUL bounds the read.
    pBlock->ModeCopy[kCapDevCmdSize - 1] = '\0';
    CapDevAppendText(pBlock, pBlock->ModeCopy);
  }
  const uint8_t misc = pBlock->CtrlMisc;
  // Text channels ignore the caption mode altogether.
  if (pBlock->Channel & kCapChanText) {
    CapDevAppendControl(pBlock, misc, 0x2B);   // Resume Text Display
    CapDevAppendControl(pBlock, misc, pBlock->IndentCode);
    return;
  }
  switch (mode) {
    case kCapModePaintOn:
      CapDevAppendControl(pBlock, misc, 0x2C);   // Erase Displayed Memory
      CapDevAppendControl(pBlock, misc, 0x29);   // Resume Direct Captioning
      break;
    case kCapModeRollUp2:
    case kCapModeRollUp3:
    case kCapModeRollUp4:
      // Yields 0x25 to 0x27 only while the mode constants are 2, 3 and 4, so they cannot be
      // renumbered freely.
      CapDevAppendControl(pBlock, misc, static_cast<uint8_t>(mode + 0x23));   // Roll-Up 2, 3, 4 rows
      break;
    case kCapModeBlockRollUp:
      CapDevAppendControl(pBlock, misc, 0x2C);
      CapDevAppendControl(pBlock, misc, 0x2E);   // Erase Non-displayed Memory
      // The command exists for two to four rows only: one row is sent as 0x25, and five or more as
      // 0x27.
      CapDevAppendControl(pBlock, misc, static_cast<uint8_t>(0x23 + Clamp(rows, 2, 4)));
      break;
    default:
      CapDevAppendControl(pBlock, misc, 0x20);   // Resume Caption Loading
      CapDevAppendControl(pBlock, misc, 0x2E);
      break;
  }
}

void CapDevHubcapCaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows) { CapDevHubcapStyle(pBlock); }

// Without a card the status set here also keeps CapDevEncodeCaption from going on to the rows.
void CapDevCardCaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows) {
  if (pBlock->SubtitleCard == nullptr)
    pBlock->Status = kCapDevStatusNoCard;
  else
    pBlock->SubtitleCard->PrepareCaption(pBlock, mode);
}

// One zero byte, whatever the mode and row count.
void CapDevDspCaptionStyle(CaptionDeviceBlock* pBlock, int mode, int rows) { CapDevAppendByte(pBlock, 0); }

// count is not passed on, since the rows in pInfo already bound the text.
void CapDev608CaptionRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text, int count,
                          const uint16_t* attribs) {
  CapDevEncodeRows608(pBlock, pInfo, text, attribs);
}

void CapDevHubcapCaptionRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text, int count,
                             const uint16_t* attribs) {
  CapDevHubcapEncodeRows(pBlock, pInfo, text, attribs);
}

void CapDevCardCaptionRows(CaptionDeviceBlock* pBlock, CaptionLayoutInfo* pInfo, const char16_t* text, int count,
                           const uint16_t* attribs) {
  if (pBlock->SubtitleCard == nullptr)
    pBlock->Status = kCapDevStatusNoCard;
  else
    pBlock->SubtitleCard->EncodeCaption(pBlock, pInfo, text, count, attribs);
}
