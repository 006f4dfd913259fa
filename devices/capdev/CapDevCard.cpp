// The subtitle card's command sequences: initialisation, reset, erase, the hidden page of a pop-on caption,
// one caption's rows (fonts, colours, positions measured from the card's character widths) and the end of
// caption with the effect of its display mode; the character output, the font selection and the frame
// estimates.
#include <cstdio>
#include <cstring>

#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CapDevCharTable.h"
#include "devices/capdev/CapDevInternal.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/capdev/ICapDevSubtitleCard.h"

namespace {

// Longest text one caption can send. CapDevCardEncodeCaption drops what follows and makes its
// buffer one byte longer for the NUL.
constexpr int kMaxCaptionChars = 200;

bool Add(CaptionDeviceBlock* b, const char* text) { return CapDevAppendText(b, text); }

template <typename... A>
bool AddF(CaptionDeviceBlock* b, const char* fmt, A... args) {
  char buf[160];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  // A command too long for buf is left out whole, because half a command would lack its two
  // closing backslashes. Status is not changed by this.
  if (n < 0 || n >= static_cast<int>(sizeof buf)) return false;
  return CapDevAppend(b, buf, static_cast<size_t>(n));
}

int AtLeast1(int v) { return v < 1 ? 1 : v; }

// Clamps the number so that any value gives a record: 0 reads font 1 and 12 reads font 8. Only the
// lookup is clamped; a number written into a command is not.
const CodiFontRecord& Font(const CaptionDeviceBlock* b, int n) {
  if (n < 1) n = 1;
  if (n > 8) n = 8;
  return b->CardFonts[n - 1];
}

bool IsDigital(const CaptionDeviceBlock* b) { return b->Profile.Type == kCapDevDigitalPcCodi; }
bool IsPcCard(const CaptionDeviceBlock* b) { return b->Profile.Type == kCapDevChyronPcCodi; }

// The transparency as a percent: truncated, 100 from 255 up.
int TransparencyPercent(int t) {
  if (t >= 255) return 100;
  if (t <= 0) return 0;
  // 128 gives 12800 / 255 = 50 and 254 gives 99, so 100 comes only from the test for 255 above.
  return t * 100 / 255;
}

// CardVideoInsert mirrors the last video command. CapDevCardEndOfCaption reads it to decide
// whether a digital card needs \VI again, so video has to be switched through this function and
// VideoOff.
void VideoInsert(CaptionDeviceBlock* b) {
  Add(b, R"(\VI\\)");
  b->CardVideoInsert = 1;
}

void VideoOff(CaptionDeviceBlock* b) {
  Add(b, R"(\VO\\)");
  b->CardVideoInsert = 0;
}

void FullWindow(CaptionDeviceBlock* b) {
  AddF(b, R"(\VW\1\0\0\%d\%d\\)", CapDevCardScreenWidth(b), CapDevCardScreenHeight(b));
}

void BackgroundBox(CaptionDeviceBlock* b) {
  int index = b->DefBckgndIndex;
  if (index < 0) index = 0;
  if (index > 7) index = 7;
  // Index 0 borrows card colour 8. As the table starts at colour 1, index 0 reads CardColors[7]
  // and index 3 reads CardColors[2].
  const int colour = index == 0 ? 8 : index;
  const CapDevRgb c = b->CardColors[colour - 1];
  AddF(b, R"(\DB\2\R\1\%d\%d\%d\1\%d\%d\%d\%d\1\\)", c.R, c.G, c.B, b->EnaNTSC ? 256 : 271, c.R, c.G, c.B);
}

// The caption's own font; a layout that names none (0) takes the default font of the card.
int LayoutFont(const CaptionDeviceBlock* b, const CaptionLayoutInfo* info) {
  return info->FontNumber > 0 ? info->FontNumber : b->NormalFont;
}

// The font of a row or run from an attribute word (italics wins over bold).
int FontFromAttr(const CaptionDeviceBlock* b, const CaptionLayoutInfo* info, unsigned attr) {
  int n = 0;
  if (attr & kCapAttrItalics)
    n = b->ItalicsFont;
  else if (attr & 0x40)
    n = b->BoldFont;
  // A style whose font is set to 0 falls back to the caption's own font, and a result still below
  // 1 becomes font 1.
  if (n == 0) n = LayoutFont(b, info);
  return AtLeast1(n);
}

struct RowText {
  int Begin = 0, End = 0;   // [Begin, End) in the converted text, leading spaces skipped
};

// Row.End is the last character, while the result's End is one past it: Start 5 and End 9 give [5,
// 10). Clipping to length makes a row beyond the cut text empty instead of reading past the
// buffer. The callers skip the leading spaces themselves.
RowText RowRange(const CaptionLayoutRow& row, int length) {
  RowText r;
  int start = row.Start < 0 ? 0 : row.Start;
  int end = row.End + 1;
  if (end > length) end = length;
  if (start > end) start = end;
  r.Begin = start;
  r.End = end;
  return r;
}

}  // namespace

// ---- Raster, colours, characters, fonts --------------------------------------------------------------------

int CapDevCardScreenWidth(const CaptionDeviceBlock* b) {
  // The digital card's width does not depend on the video standard; its height does.
  if (IsDigital(b)) return 719;
  return b->EnaNTSC ? 666 : 776;
}

int CapDevCardScreenHeight(const CaptionDeviceBlock* b) { return b->EnaNTSC ? 485 : 575; }

int CapDevCardColour(int index) {
  // Indices 1 to 6 and 8 pass through, and anything else, such as 0 or 9, becomes 7.
  if ((index >= 1 && index <= 6) || index == 8) return index;
  return 7;
}

bool CapDevCardPutChar(CaptionDeviceBlock* b, uint8_t ch, int font) {
  if (ch < 128) {
    // A backslash in the text would be read as the start of a command, so it goes out as a slash.
    if (ch == '\\') ch = '/';
    else if (ch == '^' || ch == '~') ch = '?';
    return CapDevAppendByte(b, ch);
  }
  const int row = CapDevFindAnsi(ch);
  // A character without a table row is skipped and still counts as success; false is kept for an
  // append that failed.
  if (row < 0) return true;
  const CapDevCharEntry& e = CapDevCharTable[row];
  // Bit 0 of the font type sends a base byte with an accent byte, bit 1 a single byte. Bit 0 is
  // tested first and wins when both are set. With neither set, characters from 128 up send
  // nothing.
  const int type = Font(b, font).FontType;
  if (type & 1) {
    if (e.CardBase == 0) return true;
    // A glyph without an accent is its base alone: a 0 byte would end the command text.
    if (e.CardAccent == 0) return CapDevAppendByte(b, e.CardBase);
    const uint8_t two[2] = {e.CardBase, e.CardAccent};
    return CapDevAppend(b, two, 2);
  }
  if (type & 2) return CapDevAppendByte(b, e.CardAlt != 0 ? e.CardAlt : e.Fallback);
  return true;
}

bool CapDevCardSelectFont(CaptionDeviceBlock* b, int font) {
  // CardCurrentFont is the only record of what the card has selected. A repeated select costs no
  // output, and a value of -1 matches no font and forces the commands out.
  if (font == b->CardCurrentFont) return true;
  b->CardCurrentFont = font;
  AddF(b, R"(\F%d\\)", font);
  if (!IsPcCard(b)) Add(b, R"(\SK\0\\)");
  const CodiFontRecord& f = Font(b, font);
  // The card gets the sum of both values: a correction of -1 with a spacing of 3 sends \SK\2\\.
  return AddF(b, R"(\SK\%d\\)", f.KernCorrection + f.CharSpacing);
}

// Both the lengths and the first bytes are cleared, so the commands are empty for code that goes
// by length and for code that reads up to the NUL.
void CapDevCardClearPreamble(CaptionDeviceBlock* b) {
  b->ModeLen = 0;
  b->ModeCmd[0] = '\0';
  b->ModeCopy[0] = '\0';
  b->ResetLen = 0;
  b->ResetCmd[0] = '\0';
}

// ---- Initialisation, reset, erase --------------------------------------------------------------------------

bool CapDevCardBuildInit(CaptionDeviceBlock* b) {
  b->Profile.ByteDelay = 0;
  b->Profile.ByteWise = 0;
  Add(b, R"(\SC\0\\)");
  Add(b, R"(\SM\0\\)");
  if (IsPcCard(b)) AddF(b, R"(\VH\%d\\)", b->HorizShift);
  VideoOff(b);
  if (IsDigital(b)) {
    Add(b, R"(\SD\1\1\\\PB\\)");
    Add(b, R"(\BE\\)");
    Add(b, R"(\VB\0\\)");
  } else {
    Add(b, R"(\PB\\)");
  }
  b->CardInitialised = 1;
  // Table entry n - 1 belongs to card colour n, and each command carries the face colour followed
  // by the edge colour.
  for (int n = 1; n <= 8; ++n) {
    const CapDevRgb c = b->CardColors[n - 1];
    const CapDevRgb e = b->CardEdgeColors[n - 1];
    AddF(b, R"(\DP\%d\R\%d\%d\%d\%d\%d\%d\\)", n, c.R, c.G, c.B, e.R, e.G, e.B);
  }
  // After initialisation no font counts as selected, so the first caption always sends its select
  // commands.
  b->CardCurrentFont = -1;
  if (!IsPcCard(b)) Add(b, R"(\SK\0\\)");
  // Keying is decided here from Transparency. Erase, the caption window, the end of caption and
  // the frame estimate read CardKeyed rather than testing Transparency for 0 again.
  b->CardKeyed = b->Transparency > 0 ? 1 : 0;
  // Without keying the video is inserted once, here. With keying every path leaves it off: the
  // digital card gets \VI at the end of a caption, the others at an erase.
  if (!b->CardKeyed) {
    VideoInsert(b);
    if (!IsDigital(b)) Add(b, R"(\SD\1\2\\)");
  } else if (IsDigital(b)) {
    AddF(b, R"(\VT\%d\\)", TransparencyPercent(b->Transparency));
    Add(b, R"(\VW\2\100\100\600\300\\)");
    BackgroundBox(b);
  } else {
    Add(b, R"(\SD\1\2\\)");
    FullWindow(b);
    Add(b, R"(\PB\\)");
    Add(b, R"(\VT\0\\)");
    BackgroundBox(b);
    VideoOff(b);
  }
  Add(b, R"(\SA\\)");
  // Page 1 counts as the one on display, so the first pop-on caption is built on page 2.
  b->DispFrame = 1;
  // True when Out holds anything at all, including bytes that were there before the call.
  return b->OutLen > 0;
}

// Sends the opening part of the initialisation only. Colours, keying and the remembered font stay
// as they are.
bool CapDevCardBuildReset(CaptionDeviceBlock* b) {
  Add(b, R"(\SC\0\\)");
  if (IsPcCard(b)) AddF(b, R"(\VH\%d\\)", b->HorizShift);
  VideoOff(b);
  if (IsDigital(b))
    Add(b, R"(\SD\1\1\\\PB\\)");
  else
    Add(b, R"(\PB\\)");
  b->DispFrame = 1;
  return b->OutLen > 0;
}

bool CapDevCardErase(CaptionDeviceBlock* b) {
  if (IsDigital(b)) {
    VideoOff(b);
  } else {
    if (b->CardKeyed) {
      // A fully transparent setting (255 or more) needs no window, so only the video insert is
      // sent.
      if (b->Transparency < 255) FullWindow(b);
      VideoInsert(b);
    }
    AddF(b, R"(\MS\%d\\)", b->MessageNum);
    // Names the page on display, unlike CapDevCardPrepareCaption, which names the hidden one.
    AddF(b, R"(\PB\%d\\)", b->DispFrame);
  }
  return b->OutLen > 0;
}

bool CapDevCardPrepareCaption(CaptionDeviceBlock* b, int mode) {
  // Other modes add nothing and keep what Out holds. Pop-on discards it and starts the output with
  // the page command.
  if (mode != kCapModePopOn) return b->OutLen > 0;
  b->OutLen = 0;
  if (IsDigital(b)) {
    Add(b, R"(\SD\1\2\\\PB\N\\)");
    // The page command for a new caption starts the digital text slots again at 0.
    b->CardTextSlot = 0;
  } else {
    // The hidden page is the one not on display: page 2 while DispFrame is 1, otherwise page 1.
    // DispFrame itself does not change here.
    AddF(b, R"(\PB\%d\\)", b->DispFrame == 1 ? 2 : 1);
  }
  return b->OutLen > 0;
}

// ---- Measurement --------------------------------------------------------------------------------------------

bool CapDevCardMeasureCaption(const CaptionDeviceBlock* b, const CaptionLayoutInfo* info, const char* text,
                              const uint16_t* attribs, CapDevCardMeasure* m) {
  if (info == nullptr || text == nullptr || m == nullptr) return false;
  // A failure further down can leave some rows filled in, so the result may be used only when the
  // function returns true.
  std::memset(m, 0, sizeof *m);
  const int rows = info->RowCount;
  if (rows < 1 || rows > kCapDevMaxFileRows) return false;
  const int rowFont = FontFromAttr(b, info, static_cast<unsigned>(info->FirstAttr));
  // Without measured widths for the row font the caller falls back to PlaceUnmeasured.
  if (!Font(b, rowFont).WidthsValid) return false;
  const int length = static_cast<int>(std::strlen(text));
  const bool withAttribs = info->HasAttribs && attribs != nullptr;
  const int W = CapDevCardScreenWidth(b), H = CapDevCardScreenHeight(b);

  // The style bits and the font are set once, before the row loop, so a change made in one row
  // carries on into the next.
  unsigned bits = static_cast<unsigned>(info->FirstAttr);
  int font = rowFont;
  int widest = 0;
  for (int r = 0; r < rows; ++r) {
    RowText rt = RowRange(info->Rows[r], length);
    while (rt.Begin < rt.End && text[rt.Begin] == ' ') ++rt.Begin;
    // Starting from the current font gives an empty row a height too, so the rows below it keep
    // their place.
    int height = Font(b, font).Scanlines + Font(b, font).LineSpacing;
    int width = 0, last = 0;
    for (int i = rt.Begin; i < rt.End; ++i) {
      if (withAttribs) {
        const unsigned w = attribs[i];
        // The XOR is non-zero only where a style bit changes, so the font is looked up at the
        // edges of a run. Italics is tested last and its result stands when both bits change on
        // the same character.
        if ((w ^ bits) & 0x40) font = AtLeast1((w & 0x40) ? b->BoldFont : LayoutFont(b, info));
        if ((w ^ bits) & kCapAttrItalics) font = AtLeast1((w & kCapAttrItalics) ? b->ItalicsFont : LayoutFont(b, info));
        bits = (bits & ~0x50u) | (w & 0x50u);
      }
      const CodiFontRecord& f = Font(b, font);
      last = f.CharWidths[static_cast<uint8_t>(text[i])] + f.CharSpacing;
      width += last;
      const int h = f.Scanlines + f.LineSpacing;
      // A row is as tall as the tallest font used in it.
      if (h > height) height = h;
    }
    // An empty row leaves last at 0 and is accepted; only a row with text is refused for its last
    // character.
    if (rt.Begin < rt.End && last <= 0) return false;
    width += Font(b, font).SegmentPad;
    m->Width[r] = width;
    m->Height[r] = height;
    m->BottomPad[r] = Font(b, font).BottmPad;
    if (width > widest) widest = width;
  }

  // The block is the widest row with the padding on both sides. Below, x is where justification
  // alone would put it, and offset moves it to the place BlockPos asks for.
  const int blockW = widest + 2 * b->HorzPadding;
  int x;
  if (info->Justify & kCapJustLeft) x = b->LeftMargin;
  else if (info->Justify & kCapJustRight) x = W - b->RightMargin - blockW;
  else x = W / 2 - blockW / 2;
  // A left-justified block of 200 pixels placed at the right of a 666 pixel raster, both margins
  // 40, has x = 40 and offset = 666 - 40 - 40 - 200 = 386. It then runs from 426 to 626. Without a
  // BlockPos side the block starts at Indent.
  int offset;
  if (info->BlockPos & kCapJustLeft) offset = b->LeftMargin - x;
  else if (info->BlockPos & kCapJustRight) offset = W - b->RightMargin - x - blockW;
  else if (info->BlockPos & kCapJustCentre) offset = W / 2 - blockW / 2 - x;
  else offset = info->Indent - x;
  m->LeftEdge = 0;
  for (int r = 0; r < rows; ++r) {
    int rx;
    if (info->Justify & kCapJustLeft) rx = b->LeftMargin + offset;
    else if (info->Justify & kCapJustRight) rx = offset + W - m->Width[r] - b->RightMargin;
    else rx = W / 2 - m->Width[r] / 2 + offset;
    rx += b->HorzPadding;
    m->X[r] = rx;
    // LeftEdge is the smallest row position and already lies inside the padding; the caption
    // window subtracts the padding again.
    if (r == 0 || rx < m->LeftEdge) m->LeftEdge = rx;
  }

  const int ls = b->LineSpacing;
  int blockH = 0;
  for (int r = 0; r < rows; ++r) blockH += m->Height[r] + ls;
  // Spacing belongs between rows only, so the one added after the last row is taken off. Two rows
  // of 30 with spacing 4 and padding 5 give 34 + 34 + 10 - 4 = 74.
  blockH += 2 * b->VertPadding - ls;
  const int Hb = H - b->BottomMargin;
  int y;
  if (info->BlockPos & 0x10) y = b->TopMargin;
  else if (info->BlockPos & 0x20) y = (Hb - b->TopMargin) / 2 + b->TopMargin;
  else if (info->BlockPos & 0x40) y = Hb - blockH;
  else y = info->BaseRow;
  // A block that would pass the bottom margin is moved up. With Hb 460, height 74 and BaseRow 420
  // it starts at 385. The top margin is not applied after such a move.
  if (y + blockH > Hb) y = Hb - blockH - 1;
  else if (y < b->TopMargin) y = b->TopMargin;
  y += b->VertPadding;
  for (int r = 0; r < rows; ++r) {
    m->Y[r] = y;
    y += m->Height[r] + ls;
  }
  // Takes the padding off again: the block of 74 above leaves 64, which is 30 + 4 + 30.
  m->TextHeight = blockH - 2 * b->VertPadding;
  m->TextWidth = blockW - 2 * b->HorzPadding;
  m->BottomPadMax = 0;
  for (int r = 0; r < rows; ++r)
    if (r == 0 || m->BottomPad[r] > m->BottomPadMax) m->BottomPadMax = m->BottomPad[r];
  return true;
}

// ---- One caption --------------------------------------------------------------------------------------------

namespace {

// Coordinates and font are raised to at least 1, but the row number is passed on as it is because
// the digital card has a slot 0.
void PlaceMeasured(CaptionDeviceBlock* b, int rowNo, int x, int y, int colour, int font) {
  AddF(b, R"(\DT\%d\%d\%d\%d\%d\L\\)", rowNo, AtLeast1(x), AtLeast1(y), colour, AtLeast1(font));
}

// Used when no widths are known. Every row gets the line height of the one font, so row r lies r
// steps below the first and nothing has to be kept between calls.
void PlaceUnmeasured(CaptionDeviceBlock* b, const CaptionLayoutInfo* info, int r, int rowNo, int colour, int font) {
  const int W = CapDevCardScreenWidth(b), H = CapDevCardScreenHeight(b);
  int x = info->Indent > b->LeftMargin ? info->Indent : b->LeftMargin;
  x = AtLeast1(x);
  const CodiFontRecord& f = Font(b, font);
  const int lineH = f.Scanlines + f.LineSpacing;
  const int blockH = info->RowCount * lineH + (info->RowCount - 1) * b->LineSpacing;
  const int Hb = H - b->BottomMargin;
  int y = info->BaseRow;
  if (y + blockH > Hb) y = Hb - blockH - 1;
  else if (y < b->TopMargin) y = b->TopMargin;
  y += r * (lineH + b->LineSpacing);
  // A left-justified row has one x position. The other kinds get the two margins as a range and
  // leave the placing within it to the card.
  if (info->Justify & kCapJustLeft) {
    if (info->BlockPos & kCapJustLeft) x = b->LeftMargin;
    AddF(b, R"(\DT\%d\%d\%d\%d\%d\L\\)", rowNo, AtLeast1(x), AtLeast1(y), colour, AtLeast1(font));
    return;
  }
  const int left = AtLeast1(b->LeftMargin), right = AtLeast1(W - b->RightMargin);
  const char* fmt = (info->Justify & kCapJustRight) ? R"(\DT\%d\%d,%d\%d\%d\%d\R\\)" : R"(\DT\%d\%d,%d\%d\%d\%d\L\\)";
  // The row number stays as it is: the Digital PC-Codi's text slot 0 is a row of its own.
  AddF(b, fmt, rowNo, left, right, AtLeast1(y), colour, AtLeast1(font));
}

void WriteRun(CaptionDeviceBlock* b, const CaptionLayoutInfo* info, const char* text, const uint16_t* attribs,
              int begin, int end, int f) {
  // Each row starts again from FirstAttr, matching the colour and font the placement command has
  // just given.
  unsigned bits = static_cast<unsigned>(info->FirstAttr);
  int colour = CapDevCardColour(static_cast<int>(bits & kCapAttrColourMask));
  int font = f;
  for (int i = begin; i < end && b->Status == kCapDevStatusOk; ++i) {
    const unsigned w = attribs[i];
    const int c = CapDevCardColour(static_cast<int>(w & kCapAttrColourMask));
    // Colours are compared after mapping, so a change between indices 0 and 7, both card colour 7,
    // sends nothing.
    if (c != colour) {
      colour = c;
      AddF(b, R"(\C%d\\)", c);
    }
    if ((w ^ bits) & 0x40) {
      font = AtLeast1((w & 0x40) ? b->BoldFont : LayoutFont(b, info));
      CapDevCardSelectFont(b, font);
    }
    if ((w ^ bits) & kCapAttrItalics) {
      font = AtLeast1((w & kCapAttrItalics) ? b->ItalicsFont : LayoutFont(b, info));
      CapDevCardSelectFont(b, font);
    }
    bits = (bits & ~0x50u) | (w & 0x50u);
    CapDevCardPutChar(b, static_cast<uint8_t>(text[i]), font);
  }
}

}  // namespace

bool CapDevCardEncodeCaption(CaptionDeviceBlock* b, const CaptionLayoutInfo* info, const char16_t* text, int count,
                             const uint16_t* attribs) {
  if (info == nullptr) return false;
  // Kept so that a caption that does not fit can be undone: output length, text slot and
  // remembered font go back together.
  const int32_t startLen = b->OutLen;
  const int32_t slotBefore = b->CardTextSlot, fontBefore = b->CardCurrentFont;
  char ansi[kMaxCaptionChars + 1];
  int length = 0;
  // Each UTF-16 unit becomes exactly one byte, even one the code page lacks, so the row ranges and
  // attribs index the converted text unchanged.
  for (int i = 0; text != nullptr && i < count && text[i] != 0 && length < kMaxCaptionChars; ++i) {
    uint8_t a = CapDevUnicodeToAnsi(text[i]);
    // A character without a Windows-1252 code cannot reach the card; a space keeps the row positions.
    ansi[length++] = static_cast<char>(a != 0 ? a : '?');
  }
  ansi[length] = '\0';
  const int f = AtLeast1(LayoutFont(b, info));
  // Limits the row loop to the size of the arrays in CapDevCardMeasure. A caption with more rows
  // fails the measurement and is placed unmeasured.
  const int rows = info->RowCount < 0 ? 0 : (info->RowCount > kCapDevMaxFileRows ? kCapDevMaxFileRows : info->RowCount);
  CapDevCardMeasure m;
  const bool measured = rows > 0 && CapDevCardMeasureCaption(b, info, ansi, attribs, &m);
  const bool withAttribs = info->HasAttribs && attribs != nullptr;
  const int rowFont = FontFromAttr(b, info, static_cast<unsigned>(info->FirstAttr));
  const int colour = CapDevCardColour(info->FirstAttr & kCapAttrColourMask);
  bool blankRow = false;
  for (int r = 0; r < rows && b->Status == kCapDevStatusOk; ++r) {
    RowText rt = RowRange(info->Rows[r], length);
    while (rt.Begin < rt.End && ansi[rt.Begin] == ' ') ++rt.Begin;
    if (rt.Begin >= rt.End) {
      // A row with nothing but spaces sends no text, but it changes the choice of window after the
      // loop.
      blankRow = true;
      continue;
    }
    CapDevCardSelectFont(b, f);
    // The digital card counts its text slots on from row to row, 0 to 3 and then 0 again; the
    // others number the rows from 1.
    const int rowNo = IsDigital(b) ? b->CardTextSlot : r + 1;
    CapDevCardSelectFont(b, rowFont);
    if (measured)
      PlaceMeasured(b, rowNo, m.X[r], m.Y[r], colour, rowFont);
    else
      PlaceUnmeasured(b, info, r, rowNo, colour, rowFont);
    AddF(b, R"(\TP\%d\\)", rowNo);
    if (IsDigital(b)) b->CardTextSlot = (b->CardTextSlot + 1) % 4;
    if (withAttribs) {
      WriteRun(b, info, ansi, attribs, rt.Begin, rt.End, f);
    } else {
      for (int i = rt.Begin; i < rt.End && b->Status == kCapDevStatusOk; ++i)
        CapDevCardPutChar(b, static_cast<uint8_t>(ansi[i]), f);
    }
    // Completes the centring of an unmeasured row after its text; a measured row already has its x
    // position.
    if (!measured && (info->Justify & kCapJustCentre)) Add(b, R"(\RC\\)");
  }
  if (b->CardKeyed && b->Status == kCapDevStatusOk) {
    if (blankRow) {
      if (!IsDigital(b)) FullWindow(b);
    } else if (measured && info->PadMode >= 0 && info->PadMode <= 2) {
      const int W = CapDevCardScreenWidth(b), H = CapDevCardScreenHeight(b);
      const int y0 = m.Y[0];
      if (info->PadMode == 2) {
        // Mode 2 spans the full width, with its lower edge held to the raster height.
        const int bottom = y0 + m.TextHeight + b->VertPadding;
        AddF(b, R"(\VW\2\%d\%d\%d\%d\\)", 0, y0 - b->VertPadding, W, bottom < H ? bottom : H);
      } else {
        // The box closes around the text: LeftEdge 436, TextWidth 180 and padding 10 give 426 to
        // 626.
        AddF(b, R"(\VW\2\%d\%d\%d\%d\\)", m.LeftEdge - b->HorzPadding, y0 - b->VertPadding,
             m.LeftEdge + m.TextWidth + b->HorzPadding, y0 + m.TextHeight + m.BottomPadMax + b->VertPadding);
      }
    }
  }
  if (b->Status != kCapDevStatusOk) {
    // A caption that does not fit is refused whole: nothing of it stays to be sent.
    b->OutLen = startLen;
    // If the font stayed recorded, the next caption would skip a select the card never received.
    // Status is left set for the caller.
    b->CardTextSlot = slotBefore;
    b->CardCurrentFont = fontBefore;
  }
  if (b->OutLen < kCapDevOutSize) b->Out[b->OutLen] = 0;
  return b->Status == kCapDevStatusOk;
}

// ---- End of caption -----------------------------------------------------------------------------------------

bool CapDevCardEndOfCaption(CaptionDeviceBlock* b, int mode) {
  const bool digital = IsDigital(b);
  const int other = b->DispFrame == 1 ? 2 : 1;
  // The fade number is limited to 1 to 7 in the block itself, so the corrected value stays for
  // later captions.
  if (mode == 7 || mode == 8 || mode == 9) {
    if (b->DefFadeNum < 1) b->DefFadeNum = 1;
    if (b->DefFadeNum > 7) b->DefFadeNum = 7;
  }
  switch (mode) {
    case 0: case 1: case 2: case 3: case 4: case 5:
      // The digital card treats modes 0 to 5 alike, and \VI goes out only when video is off, as
      // after an erase.
      if (digital) {
        Add(b, R"(\VX\\)");
        if (b->CardVideoInsert == 0) VideoInsert(b);
      } else if (mode == 0) {
        // Names the hidden page first: with page 1 on display this sends \SD\2\1\\.
        AddF(b, R"(\SD\%d\%d\\)", other, b->DispFrame);
      } else if (mode == 1) {
        AddF(b, R"(\MS\%d\\)", b->MessageNum);
        AddF(b, R"(\ME\MW\%d\4\20\10\9\\)", b->MessageNum);
      } else {
        AddF(b, R"(\MS\%d\\)", b->MessageNum);
        AddF(b, R"(\ME\RV\%d\U\7\\)", b->MessageNum);
      }
      break;
    case 7:
      if (!digital) AddF(b, R"(\MS\%d\\)", b->MessageNum);
      Add(b, R"(\PB\\)");
      AddF(b, R"(\ME\FA\%d\%d\\)", b->MessageNum, b->DefFadeNum);
      break;
    case 8:
      if (!digital) AddF(b, R"(\MB\%d\\)", 2);
      AddF(b, R"(\ME\FA\%d\%d\\)", 2, b->DefFadeNum);
      break;
    default:
      break;
  }
  // Runs for every mode, including those the switch has no case for. The digital card gets the
  // percentage itself and the others what remains to 100: a transparency of 64 is 25 percent, sent
  // as 25 or as 75.
  if (b->CardKeyed) {
    const int pct = TransparencyPercent(b->Transparency);
    if (digital)
      AddF(b, R"(\VT\%d\\)", pct);
    else if (b->Transparency >= 255)
      Add(b, R"(\VB\\)");
    else
      AddF(b, R"(\VT\%d\\)", 100 - pct);
  }
  return b->OutLen > 0;
}

// ---- Frame estimates ----------------------------------------------------------------------------------------

int CapDevCardSendFrames(const CaptionDeviceBlock* b) {
  // Counts 600 bytes to the second. 300 bytes at 30 frames a second take 15 frames, plus one makes
  // 16, or 36 on a keyed digital card. Empty output still counts as one frame.
  const float frames = static_cast<float>(b->OutLen) / 600.0f * static_cast<float>(b->FramesPerSec);
  int n = static_cast<uint16_t>(static_cast<int>(frames) + 1);
  if (IsDigital(b) && b->CardKeyed) n += 20;
  return n;
}

int CapDevCardCommandFrames(const CaptionDeviceBlock*) { return 1; }

// ---- The routines the generic operations dispatch to --------------------------------------------------------

namespace {

// Holds no data of its own; everything lives in the block passed in, so a single object serves all
// blocks.
class CCardRoutines : public ICapDevSubtitleCard {
public:
  bool BuildInit(CaptionDeviceBlock* b) override { return CapDevCardBuildInit(b); }
  bool BuildReset(CaptionDeviceBlock* b) override { return CapDevCardBuildReset(b); }
  bool Erase(CaptionDeviceBlock* b) override { return CapDevCardErase(b); }
  bool PrepareCaption(CaptionDeviceBlock* b, int mode) override { return CapDevCardPrepareCaption(b, mode); }
  bool EncodeCaption(CaptionDeviceBlock* b, const CaptionLayoutInfo* info, const char16_t* text, int count,
                     const uint16_t* attribs) override {
    return CapDevCardEncodeCaption(b, info, text, count, attribs);
  }
  bool EndOfCaption(CaptionDeviceBlock* b, int mode) override { return CapDevCardEndOfCaption(b, mode); }
  int SendFrames(const CaptionDeviceBlock* b) override { return CapDevCardSendFrames(b); }
  int CommandFrames(const CaptionDeviceBlock* b) override { return CapDevCardCommandFrames(b); }
};

}  // namespace

ICapDevSubtitleCard* CapDevCardRoutines() {
  // Built on the first call and kept until the program ends. Callers get a borrowed pointer and
  // must not delete it.
  static CCardRoutines routines;
  return &routines;
}
