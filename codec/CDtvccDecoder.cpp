// CEA-708 caption decoder: caption channel packets, service blocks, window and pen commands.
#include "codec/CDtvccDecoder.h"

#include "codec/Cea708Charset.h"
#include "document/CQuilloDoc.h"

#include <algorithm>
#include <cstring>

namespace {

// A cut command is at most one byte short of its length, and the longest CommandLength can ask for
// is 3 + 31 = 34 bytes, so any tail it leaves fits in this limit.
constexpr size_t kMaxCarry = 64;

// Nearest caption colour of a 2-bit-per-component CEA-708 colour; white as the default colour.
uint8_t ColourOf(uint8_t rgb, bool bForeground) {
  const int r = (rgb >> 4) & 3, g = (rgb >> 2) & 3, b = rgb & 3;
  // Each component is judged against the strongest one, so brightness drops out and only hue is
  // left. 0x10 (r = 1) and 0x30 (r = 3) both give red; 0x38 (3, 2, 0) gives yellow, while 0x34 (3,
  // 1, 0) stays red.
  const int m = std::max(r, std::max(g, b));
  // Black needs its own exit: with m at 0 every test below would hold and give white.
  if (m == 0) return kCaptionColourBlack;
  const int bits = (r * 2 >= m ? 4 : 0) | (g * 2 >= m ? 2 : 0) | (b * 2 >= m ? 1 : 0);
  static constexpr uint8_t kByBits[8] = {kCaptionColourBlack, kCaptionColourBlue,    kCaptionColourGreen,
                                         kCaptionColourCyan,  kCaptionColourRed,     kCaptionColourMagenta,
                                         kCaptionColourYellow, kCaptionColourWhite};
  const uint8_t c = kByBits[bits];
  return (bForeground && c == kCaptionColourWhite) ? uint8_t(kCaptionColourDefault) : c;
}

CaptionCharAttr AttrOfPen(const CDtvccPen& pen) {
  CaptionCharAttr a;
  a.m_bItalic = pen.m_bItalic;
  a.m_bUnderline = pen.m_bUnderline;
  a.m_nColour = ColourOf(pen.m_nForeground & 0x3F, true);
  // The top two bits of a pen colour byte are its opacity, and the value 1 means flashing, so 0x6A
  // is flashing white.
  a.m_bFlash = (pen.m_nForeground >> 6) == 1;
  const int bgOpacity = pen.m_nBackground >> 6;
  if (bgOpacity != 3) {  // not transparent; a solid black box is the normal caption look
    const uint8_t c = ColourOf(pen.m_nBackground & 0x3F, false);
    a.m_nBackground = c == kCaptionColourBlack ? uint8_t(0) : c;
  }
  return a;
}

// Clamps a window's row count to the roll-up modes 2 to 4: 1 row gives 2, 3 gives 3, 15 gives 4.
int RollUpMode(int nRows) { return nRows <= 2 ? 2 : nRows >= 4 ? 4 : nRows; }

}  // namespace

// Unwritten cells and spaces both count as blank, so a window holding only spaces neither starts a
// caption nor leaves a row.
bool CDtvccWindow::RowHasText(int nRow) const {
  for (int c = 0; c < m_nColumns; ++c)
    if (m_cells[nRow][c].m_ch != 0 && m_cells[nRow][c].m_ch != u' ') return true;
  return false;
}

bool CDtvccWindow::HasText() const {
  for (int r = 0; r < m_nRows; ++r)
    if (RowHasText(r)) return true;
  return false;
}

// Clears the whole array, including cells beyond the window's present size. Pen, visibility and a
// pending caption stay, so callers that show text must end the caption first.
void CDtvccWindow::ClearText() {
  for (auto& row : m_cells)
    for (auto& cell : row) cell = CDtvccCell{};
}

// C1 command table: code 0x80 + index -> length (code included) and handler.
const CDtvccDecoder::C1Command CDtvccDecoder::kC1[32] = {
    {1, &CDtvccDecoder::SetCurrentWindow},     {1, &CDtvccDecoder::SetCurrentWindow},
    {1, &CDtvccDecoder::SetCurrentWindow},     {1, &CDtvccDecoder::SetCurrentWindow},
    {1, &CDtvccDecoder::SetCurrentWindow},     {1, &CDtvccDecoder::SetCurrentWindow},
    {1, &CDtvccDecoder::SetCurrentWindow},     {1, &CDtvccDecoder::SetCurrentWindow},
    {2, &CDtvccDecoder::ClearWindows},         {2, &CDtvccDecoder::DisplayWindows},
    {2, &CDtvccDecoder::HideWindows},          {2, &CDtvccDecoder::ToggleWindows},
    {2, &CDtvccDecoder::DeleteWindows},        {2, &CDtvccDecoder::Delay},
    {1, &CDtvccDecoder::DelayCancel},          {1, &CDtvccDecoder::ResetService},
    {3, &CDtvccDecoder::SetPenAttributes},     {4, &CDtvccDecoder::SetPenColor},
    {3, &CDtvccDecoder::SetPenLocation},       {1, &CDtvccDecoder::Ignore},
    {1, &CDtvccDecoder::Ignore},               {1, &CDtvccDecoder::Ignore},
    {1, &CDtvccDecoder::Ignore},               {5, &CDtvccDecoder::SetWindowAttributes},
    {7, &CDtvccDecoder::DefineWindow},         {7, &CDtvccDecoder::DefineWindow},
    {7, &CDtvccDecoder::DefineWindow},         {7, &CDtvccDecoder::DefineWindow},
    {7, &CDtvccDecoder::DefineWindow},         {7, &CDtvccDecoder::DefineWindow},
    {7, &CDtvccDecoder::DefineWindow},         {7, &CDtvccDecoder::DefineWindow},
};

CDtvccDecoder::CDtvccDecoder() { Reset(); }

// Drops captions still in view without writing them; call Flush first if they are wanted. The
// sink, the service mask and the time-code mode stay as set.
void CDtvccDecoder::Reset() {
  for (Service& s : m_services) {
    for (CDtvccWindow& w : s.m_windows) w = CDtvccWindow{};
    s.m_nCurrentWindow = -1;
    s.m_carry.clear();
    s.m_bClearPending = false;
    s.m_bAnyRow = false;
    s.m_bWroteRow = false;
    s.m_nLastRowStart = 0;
  }
  m_nPacketHave = m_nPacketSize = 0;
  m_nRowsWritten = 0;
}

void CDtvccDecoder::AddTriplet(uint32_t nFrame, uint8_t nMarker, uint8_t nData1, uint8_t nData2) {
  // The clock moves before the validity test, so ignored triplets advance LastFrame too.
  m_nNow = nFrame;
  const int nType = nMarker & 0x03;
  const bool bValid = (nMarker & 0x04) != 0;
  if (!bValid || nType < 2) return;
  if (nType == 3) {
    // A new packet ends the one still open: interpret what arrived of it.
    if (m_nPacketSize && m_nPacketHave > 1) DecodePacket(nFrame, m_packet, m_nPacketHave);
    const size_t nCode = nData1 & 0x3F;
    // The size code counts byte pairs including the header, and 0 stands for the full 128 bytes. A
    // first byte of 0xC2 has code 2: 4 bytes, this triplet and one more.
    m_nPacketSize = nCode ? nCode * 2 : 128;
    m_packet[0] = nData1;
    m_packet[1] = nData2;
    m_nPacketHave = 2;
  } else {
    if (!m_nPacketSize) return;  // data without a packet start
    // Each byte is tested on its own, so nothing is stored past the announced size, which never
    // exceeds m_packet.
    if (m_nPacketHave < m_nPacketSize) m_packet[m_nPacketHave++] = nData1;
    if (m_nPacketHave < m_nPacketSize) m_packet[m_nPacketHave++] = nData2;
  }
  // Tested after both branches because a packet with size code 1 is already complete with its
  // first triplet.
  if (m_nPacketHave >= m_nPacketSize) {
    DecodePacket(nFrame, m_packet, m_nPacketSize);
    m_nPacketHave = m_nPacketSize = 0;
  }
}

// The order matters: the open packet may still change the windows, captions in view are written
// next, and a blank screen still owed goes last, since writing a caption can settle it first.
void CDtvccDecoder::Flush(uint32_t nFrame) {
  if (m_nPacketSize && m_nPacketHave > 1) DecodePacket(nFrame, m_packet, m_nPacketHave);
  m_nPacketHave = m_nPacketSize = 0;
  m_nNow = nFrame;
  for (Service& s : m_services) {
    // Captions still in view are written; the screen is not cleared after them.
    for (int n = 0; n < 8; ++n)
      if (s.m_windows[n].m_bVisible) EndCaption(s, n, false);
    if (s.m_bClearPending) {
      // A row without text stands for a cleared screen.
      CaptionRowOut row;
      row.m_nStartFrame = s.m_nClearFrame;
      row.m_nDisplayMode = s.m_nClearMode;
      s.m_bClearPending = false;
      WriteRow(s, row);
    }
  }
}

void CDtvccDecoder::DecodePacket(uint32_t nFrame, const uint8_t* p, size_t n) {
  m_nNow = nFrame;
  size_t i = 1;  // after the packet header (sequence number, size code)
  while (i < n) {
    // A block header holds the service number in its upper 3 bits and the byte count in the lower
    // 5: 0x25 is service 1 with 5 bytes.
    const uint8_t hdr = p[i++];
    int nService = hdr >> 5;
    size_t nBlock = hdr & 0x1F;
    if (nService == 7) {  // extended service number in the next byte
      if (i >= n) break;
      nService = p[i++] & 0x3F;
    }
    if (nService == 0) break;  // null service block: the rest is padding
    // A packet that was cut short may announce more bytes than arrived, so the block is clipped to
    // what is there.
    if (nBlock > n - i) nBlock = n - i;
    // The range test comes first and keeps the shift small, as extended numbers reach 63. Blocks
    // of services that are not decoded are still stepped over below.
    if (nService <= kServices && (m_nServiceMask & (1u << (nService - 1))))
      DecodeServiceBlock(nFrame, nService, p + i, nBlock);
    i += nBlock;
  }
}

// Anything not matched by a range below is a single byte. The handlers index their parameters
// without checks, so they rely on the length found here being complete.
size_t CDtvccDecoder::CommandLength(const uint8_t* p, size_t nLeft) {
  if (nLeft == 0) return 0;
  const uint8_t c = p[0];
  size_t n = 1;
  if (c == 0x10) {  // EXT1
    if (nLeft < 2) return 0;
    const uint8_t e = p[1];
    if (e < 0x08) n = 2;
    else if (e < 0x10) n = 3;
    else if (e < 0x18) n = 4;
    else if (e < 0x20) n = 5;
    else if (e < 0x80 || e >= 0xA0) n = 2;
    else if (e < 0x88) n = 6;
    else if (e < 0x90) n = 7;
    else {
      if (nLeft < 3) return 0;
      // The low 5 bits of the third byte count the bytes that follow it: 0x10 0x90 0x05 takes 3 +
      // 5 = 8 bytes.
      n = 3 + (p[2] & 0x1F);  // variable-length C3 command
    }
  } else if (c >= 0x11 && c <= 0x17) {
    n = 2;
  } else if (c >= 0x18 && c <= 0x1F) {
    n = 3;
  } else if (c >= 0x80 && c <= 0x9F) {
    n = kC1[c - 0x80].nLength;
  }
  // Returns 0 for an incomplete command, which tells DecodeServiceBlock to keep the bytes for the
  // next block; a complete one is at least 1 byte, so its loop moves on.
  return n <= nLeft ? n : 0;
}

void CDtvccDecoder::DecodeServiceBlock(uint32_t nFrame, int nService, const uint8_t* pData, size_t nLength) {
  if (nService < 1 || nService > kServices) return;
  m_nNow = nFrame;
  Service& s = m_services[nService - 1];
  const uint8_t* p = pData;
  size_t n = nLength;
  std::vector<uint8_t> joined;
  if (!s.m_carry.empty()) {
    // The bytes kept from the last block go in front of the new ones, in a separate buffer,
    // because m_carry may be refilled from it below. If SetPenColor was cut after 2 of its 4
    // bytes, the first 2 bytes here complete it.
    joined = s.m_carry;
    joined.insert(joined.end(), pData, pData + nLength);
    s.m_carry.clear();
    p = joined.data();
    n = joined.size();
  }
  size_t pos = 0;
  while (pos < n) {
    const size_t len = CommandLength(p + pos, n - pos);
    if (len == 0) {
      if (n - pos <= kMaxCarry) s.m_carry.assign(p + pos, p + n);
      break;
    }
    Execute(s, p + pos, len);
    pos += len;
  }
}

// Tracks runs of commands between characters, from which CaptionStart takes its frame. The first
// command after a character opens the run and later ones leave its frame alone: with commands at
// frames 12 and 13 and text at 15, the caption starts at 12.
void CDtvccDecoder::Execute(Service& s, const uint8_t* p, size_t nLength) {
  const uint8_t c = p[0];
  const bool bChar = (c >= 0x20 && c < 0x80) || c >= 0xA0 || c == 0x18 ||
                     (c == 0x10 && ((p[1] >= 0x20 && p[1] < 0x80) || p[1] >= 0xA0));
  if (!bChar && s.m_bLastWasChar) {
    s.m_nGroupStart = m_nNow;
    s.m_bLastWasChar = false;
  }
  ExecuteCommand(s, p, nLength);
  // Set only after the character is handled, so that PutChar still sees the run of commands before
  // it when it starts a caption.
  if (bChar) s.m_bLastWasChar = true;
}

void CDtvccDecoder::ExecuteCommand(Service& s, const uint8_t* p, size_t nLength) {
  const uint8_t c = p[0];
  if (c < 0x20) {
    switch (c) {
      case 0x08: Backspace(s); break;
      case 0x0C: FormFeed(s); break;
      case 0x0D: CarriageReturn(s); break;
      case 0x0E: HorizontalCarriageReturn(s); break;
      case 0x10:  // EXT1: G2/G3 characters; C2/C3 codes carry nothing we show
        if ((p[1] >= 0x20 && p[1] < 0x80) || p[1] >= 0xA0) {
          const char16_t ch = Cea708ExtendedToUnicode(p[1]);
          if (ch) PutChar(s, ch);
        }
        break;
      case 0x18: {  // P16
        const char16_t ch = static_cast<char16_t>((p[1] << 8) | p[2]);
        // A zero is skipped because a cell holding 0 means nothing was written there.
        if (ch) PutChar(s, ch);
        break;
      }
      default: break;  // NUL, ETX and the reserved codes
    }
    return;
  }
  if (c >= 0x80 && c <= 0x9F) {
    (this->*kC1[c - 0x80].pHandler)(s, p);
    return;
  }
  const char16_t ch = Cea708BasicToUnicode(c);
  if (ch) PutChar(s, ch);
}

// Gives null when no window is selected or the selected one is not defined, as SetCurrentWindow
// accepts any number. Handlers then drop the text or command.
CDtvccWindow* CDtvccDecoder::Current(Service& s) {
  if (s.m_nCurrentWindow < 0) return nullptr;
  CDtvccWindow& w = s.m_windows[s.m_nCurrentWindow];
  return w.m_bDefined ? &w : nullptr;
}

void CDtvccDecoder::PutChar(Service& s, char16_t ch) {
  CDtvccWindow* w = Current(s);
  if (!w) return;
  CDtvccPen& pen = w->m_pen;
  // The pen may stand outside the window, since SetPenLocation checks no bounds and writing the
  // last column leaves the pen one past it. Such characters are dropped; there is no wrapping to
  // the next row.
  if (pen.m_nRow < 0 || pen.m_nRow >= w->m_nRows || pen.m_nColumn < 0 || pen.m_nColumn >= w->m_nColumns) return;
  // The look is fixed as the character is written, so later pen commands change only later
  // characters.
  w->m_cells[pen.m_nRow][pen.m_nColumn] = CDtvccCell{ch, AttrOfPen(pen)};
  ++pen.m_nColumn;
  // Text written into a visible window starts a caption unless one is already pending; a space
  // alone does not.
  if (w->m_bVisible && !w->m_bPending && ch != u' ') StartCaption(s, *w, w->m_bRollUp ? RollUpMode(w->m_nRows) : 1);
}

void CDtvccDecoder::Backspace(Service& s) {
  CDtvccWindow* w = Current(s);
  if (!w || w->m_pen.m_nColumn <= 0) return;
  --w->m_pen.m_nColumn;
  if (w->m_pen.m_nRow < w->m_nRows && w->m_pen.m_nColumn < w->m_nColumns)
    w->m_cells[w->m_pen.m_nRow][w->m_pen.m_nColumn] = CDtvccCell{};
}

void CDtvccDecoder::FormFeed(Service& s) {
  CDtvccWindow* w = Current(s);
  if (!w) return;
  // The caption has to be written before the text is erased, as its row is built from the cells
  // only now.
  if (w->m_bVisible) EndCaption(s, s.m_nCurrentWindow);
  w->ClearText();
  w->m_pen.m_nRow = w->m_pen.m_nColumn = 0;
}

// In a visible window a carriage return ends one caption line and opens the next. The line just
// finished is written first, then the next start is noted, and only then are the pen and cells
// moved, because the row is read from its old place.
void CDtvccDecoder::CarriageReturn(Service& s) {
  CDtvccWindow* w = Current(s);
  if (!w) return;
  const int nLine = w->m_pen.m_nRow;
  if (w->m_bVisible && w->m_bPending && nLine >= 0 && nLine < w->m_nRows) {
    // A line ended in view: it leaves as a roll-up line.
    // The line keeps the mode of the rows it was written under.
    w->m_bPending = false;
    WriteEarlier(s, *w, w->m_nPendingStart);
    WriteWindowRow(s, *w, nLine, nLine, w->m_nPendingStart, w->m_bRollUp ? w->m_nPendingMode : RollUpMode(w->m_nRows));
    // From here on the window counts as roll-up, so later captions write only the pen's row.
    w->m_bRollUp = true;
  }
  if (w->m_bVisible && w->m_bRollUp) {
    // The next line of a roll-up caption begins with the carriage return that makes room for it.
    w->m_bPending = true;
    // Taken after the finished line was written, so the new line cannot start before it. If no
    // text follows, the pending line stays blank and leaves no row.
    w->m_nPendingStart = CaptionStart(s);
    w->m_nPendingMode = RollUpMode(w->m_nRows);
  }
  w->m_pen.m_nColumn = 0;
  if (w->m_pen.m_nRow + 1 < w->m_nRows) {
    ++w->m_pen.m_nRow;
    return;
  }
  // On the last row: the window scrolls up one row.
  for (int r = 1; r < w->m_nRows; ++r) std::memcpy(w->m_cells[r - 1], w->m_cells[r], sizeof(w->m_cells[r]));
  for (auto& cell : w->m_cells[w->m_nRows - 1]) cell = CDtvccCell{};
  // Also brings back a pen that SetPenLocation had put below the window.
  w->m_pen.m_nRow = w->m_nRows - 1;
}

void CDtvccDecoder::HorizontalCarriageReturn(Service& s) {
  CDtvccWindow* w = Current(s);
  if (!w) return;
  if (w->m_pen.m_nRow >= 0 && w->m_pen.m_nRow < w->m_nRows)
    for (auto& cell : w->m_cells[w->m_pen.m_nRow]) cell = CDtvccCell{};
  w->m_pen.m_nColumn = 0;
}

// Codes 0x80 to 0x87 carry the window number in their low 3 bits.
void CDtvccDecoder::SetCurrentWindow(Service& s, const uint8_t* p) { s.m_nCurrentWindow = p[0] & 0x07; }

// Bit n of the parameter selects window n, here and in the other window mask commands: 0x05 means
// windows 0 and 2. Cleared windows stay defined and visible.
void CDtvccDecoder::ClearWindows(Service& s, const uint8_t* p) {
  for (int n = 0; n < 8; ++n) {
    if (!(p[1] & (1 << n))) continue;
    CDtvccWindow& w = s.m_windows[n];
    if (w.m_bVisible) EndCaption(s, n);
    w.ClearText();
  }
}

void CDtvccDecoder::DisplayWindows(Service& s, const uint8_t* p) {
  for (int n = 0; n < 8; ++n)
    if (p[1] & (1 << n)) Show(s, n);
}

void CDtvccDecoder::HideWindows(Service& s, const uint8_t* p) {
  for (int n = 0; n < 8; ++n)
    if (p[1] & (1 << n)) Hide(s, n);
}

void CDtvccDecoder::ToggleWindows(Service& s, const uint8_t* p) {
  // Hide first, so a caption that replaces another starts after the old one ended.
  unsigned nShow = 0;
  for (int n = 0; n < 8; ++n) {
    if (!(p[1] & (1 << n))) continue;
    if (s.m_windows[n].m_bVisible) Hide(s, n);
    else nShow |= 1u << n;
  }
  // Works from the mask collected above; testing visibility again would show the windows just
  // hidden.
  for (int n = 0; n < 8; ++n)
    if (nShow & (1u << n)) Show(s, n);
}

void CDtvccDecoder::DeleteWindows(Service& s, const uint8_t* p) {
  for (int n = 0; n < 8; ++n) {
    if (!(p[1] & (1 << n))) continue;
    // Hiding first writes the caption while its text and position still exist; the next line wipes
    // both.
    Hide(s, n);
    s.m_windows[n] = CDtvccWindow{};
    if (s.m_nCurrentWindow == n) s.m_nCurrentWindow = -1;
  }
}

// Delays hold a service's commands for a while; the rows keep the times the commands arrived at.
void CDtvccDecoder::Delay(Service&, const uint8_t*) {}
void CDtvccDecoder::DelayCancel(Service&, const uint8_t*) {}
// Serves codes 0x93 to 0x96, whose table entries give a length of 1 so that parsing steps over
// them.
void CDtvccDecoder::Ignore(Service&, const uint8_t*) {}

// Ends each caption in view before wiping its window. A blank screen noted by EndCaption survives,
// as it belongs to the service and not to a window.
void CDtvccDecoder::ResetService(Service& s, const uint8_t*) {
  for (int n = 0; n < 8; ++n) {
    Hide(s, n);
    s.m_windows[n] = CDtvccWindow{};
  }
  s.m_nCurrentWindow = -1;
}

// Of the values set here, AttrOfPen passes only italic and underline on to the rows.
void CDtvccDecoder::SetPenAttributes(Service& s, const uint8_t* p) {
  CDtvccWindow* w = Current(s);
  if (!w) return;
  CDtvccPen& pen = w->m_pen;
  pen.m_nTextTag = p[1] >> 4;
  pen.m_nOffset = (p[1] >> 2) & 3;
  pen.m_nSize = p[1] & 3;
  pen.m_bItalic = (p[2] & 0x80) != 0;
  pen.m_bUnderline = (p[2] & 0x40) != 0;
  pen.m_nEdgeType = (p[2] >> 3) & 7;
  pen.m_nFontStyle = p[2] & 7;
}

void CDtvccDecoder::SetPenColor(Service& s, const uint8_t* p) {
  CDtvccWindow* w = Current(s);
  if (!w) return;
  w->m_pen.m_nForeground = p[1];
  w->m_pen.m_nBackground = p[2];
  w->m_pen.m_nEdge = p[3] & 0x3F;
}

void CDtvccDecoder::SetPenLocation(Service& s, const uint8_t* p) {
  CDtvccWindow* w = Current(s);
  if (!w) return;
  // The masks allow rows 0 to 15 and columns 0 to 63, the size of the cell array and not of the
  // window, so users of the pen check it against the window.
  w->m_pen.m_nRow = p[1] & 0x0F;
  w->m_pen.m_nColumn = p[2] & 0x3F;
}

void CDtvccDecoder::SetWindowAttributes(Service& s, const uint8_t* p) {
  CDtvccWindow* w = Current(s);
  if (!w) return;
  w->m_nFill = p[1];
  w->m_bWordWrap = (p[3] & 0x40) != 0;
  w->m_nPrintDirection = (p[3] >> 4) & 3;
  w->m_nScrollDirection = (p[3] >> 2) & 3;
  // Read when the row is written, so a change made in view applies to the whole pending caption.
  w->m_nJustify = p[3] & 3;
  w->m_nDisplayEffect = p[4] & 3;
}

void CDtvccDecoder::DefineWindow(Service& s, const uint8_t* p) {
  const int n = p[0] - 0x98;
  CDtvccWindow& w = s.m_windows[n];
  const bool bExisting = w.m_bDefined;
  // Only a new window is reset and takes its style's defaults. Redefining one keeps its text, pen,
  // roll-up state and pending caption.
  if (!w.m_bDefined) {
    w = CDtvccWindow{};
    w.m_bDefined = true;
    const int nStyle = (p[6] >> 3) & 7;
    // Predefined window styles 2, 5: transparent; 3, 6: centred; 4 to 6: roll-up; 7: ticker.
    if (nStyle == 3 || nStyle == 6) w.m_nJustify = 2;
    if (nStyle == 7) w.m_nPrintDirection = 0, w.m_nScrollDirection = 1;
    w.m_bRollUp = nStyle >= 4 && nStyle <= 6;
  }
  const bool bVisible = (p[1] & 0x20) != 0;
  w.m_bRowLock = (p[1] & 0x10) != 0;
  w.m_bColumnLock = (p[1] & 0x08) != 0;
  w.m_nPriority = p[1] & 7;
  w.m_bRelative = (p[2] & 0x80) != 0;
  w.m_nAnchorVertical = p[2] & 0x7F;
  w.m_nAnchorHorizontal = p[3];
  w.m_nAnchorPoint = p[4] >> 4;
  // Counts are sent less one: 0x0F means 16 rows and 0x3F means 64 columns, just what the array
  // holds.
  const int nRows = std::min((p[4] & 0x0F) + 1, CDtvccWindow::kMaxRows);
  const int nColumns = std::min((p[5] & 0x3F) + 1, CDtvccWindow::kMaxColumns);
  // A window anchored by a bottom corner keeps its text on the anchor when its row count changes.
  const int nShift = (bExisting && w.m_nAnchorPoint / 3 == 2) ? nRows - w.m_nRows : 0;
  if (nShift > 0) {
    // Copies from the bottom up so no row is overwritten before it has moved; the shrinking case
    // runs from the top for the same reason.
    for (int r = CDtvccWindow::kMaxRows - 1; r >= 0; --r)
      for (int c = 0; c < CDtvccWindow::kMaxColumns; ++c)
        w.m_cells[r][c] = r - nShift >= 0 ? w.m_cells[r - nShift][c] : CDtvccCell{};
  } else if (nShift < 0) {
    for (int r = 0; r < CDtvccWindow::kMaxRows; ++r)
      for (int c = 0; c < CDtvccWindow::kMaxColumns; ++c)
        w.m_cells[r][c] = r - nShift < CDtvccWindow::kMaxRows ? w.m_cells[r - nShift][c] : CDtvccCell{};
  }
  // The pen moves with its text and is kept inside the new height.
  if (bExisting) w.m_pen.m_nRow = std::clamp(w.m_pen.m_nRow + nShift, 0, nRows - 1);
  // Cells outside a smaller window are dropped.
  for (int r = 0; r < CDtvccWindow::kMaxRows; ++r)
    for (int c = 0; c < CDtvccWindow::kMaxColumns; ++c)
      if (r >= nRows || c >= nColumns) w.m_cells[r][c] = CDtvccCell{};
  w.m_nRows = nRows;
  w.m_nColumns = nColumns;
  w.m_nWindowStyle = (p[6] >> 3) & 7;
  w.m_nPenStyle = p[6] & 7;
  s.m_nCurrentWindow = n;
  // Show does nothing for a window already in view, so a redefinition does not restart its
  // caption.
  if (bVisible) Show(s, n);
  else Hide(s, n);
}

void CDtvccDecoder::Show(Service& s, int n) {
  CDtvccWindow& w = s.m_windows[n];
  if (!w.m_bDefined || w.m_bVisible) return;
  w.m_bVisible = true;
  // Text prepared while hidden appears at once, in mode 0. An empty window that is not roll-up
  // starts nothing here; PutChar does so with the first visible character.
  if (w.HasText()) StartCaption(s, w, 0);
  else if (w.m_bRollUp) StartCaption(s, w, RollUpMode(w.m_nRows));  // a roll-up caption begins in view
}

void CDtvccDecoder::Hide(Service& s, int n) {
  CDtvccWindow& w = s.m_windows[n];
  if (!w.m_bVisible) return;
  // Must come before the flag is cleared, since EndCaption notes a blank screen only for a window
  // still visible.
  EndCaption(s, n);
  w.m_bVisible = false;
}

// Only notes when and how the caption began. Its text is collected from the cells when it ends.
void CDtvccDecoder::StartCaption(Service& s, CDtvccWindow& w, int nMode) {
  w.m_bPending = true;
  // Pop-on captions start when they come into view; text written in view starts with its commands.
  w.m_nPendingStart = nMode == 0 ? m_nNow : CaptionStart(s);
  w.m_nPendingMode = nMode;
}

uint32_t CDtvccDecoder::CaptionStart(const Service& s) const {
  // Text that follows text directly starts now; otherwise the start is the first command of the
  // run before it. With a run from frame 100, a last row at 110 and the present frame 115, the
  // result is raised to 110.
  const uint32_t nStart = s.m_bLastWasChar ? m_nNow : s.m_nGroupStart;
  // Frames that went back (a new run, midnight) start afresh.
  if (s.m_bWroteRow && nStart < s.m_nLastRowStart && m_nNow >= s.m_nLastRowStart) return s.m_nLastRowStart;
  return nStart;
}

void CDtvccDecoder::EndCaption(Service& s, int n, bool bClears) {
  CDtvccWindow& w = s.m_windows[n];
  const bool bShowedText = w.m_bVisible && w.HasText();
  if (w.m_bPending) WritePending(s, w);
  // The commands after a caption that ended begin the next one.
  s.m_bLastWasChar = true;
  if (!bShowedText || !bClears) return;
  bool bOtherInView = false;
  for (int k = 0; k < 8; ++k)
    if (k != n && s.m_windows[k].m_bVisible && s.m_windows[k].HasText()) bOtherInView = true;
  if (!bOtherInView && s.m_bAnyRow) {
    // The blank screen is only noted, not written, because WriteRow drops it when the next caption
    // follows closely. It is not noted while another window shows text or before the service has
    // written any.
    s.m_bClearPending = true;
    s.m_nClearFrame = m_nNow;
    s.m_nClearMode = w.m_bRollUp ? RollUpMode(w.m_nRows) : w.m_nPendingMode;
  }
}

// Picks the earliest caption again on each pass: if w starts at 50 and others at 40 and 20, the
// one at 20 leaves first, then 40. The loop ends because WritePending clears the flag of each
// window it writes.
void CDtvccDecoder::WriteEarlier(Service& s, const CDtvccWindow& w, uint32_t nStart) {
  // Captions of other windows that came into view earlier leave first, so rows stay in time order.
  for (;;) {
    CDtvccWindow* pFirst = nullptr;
    for (CDtvccWindow& o : s.m_windows)
      if (&o != &w && o.m_bPending && o.m_nPendingStart < nStart &&
          (!pFirst || o.m_nPendingStart < pFirst->m_nPendingStart))
        pFirst = &o;
    if (!pFirst) return;
    WritePending(s, *pFirst);
  }
}

void CDtvccDecoder::WritePending(Service& s, CDtvccWindow& w) {
  w.m_bPending = false;  // first, so the windows written before it do not come back to it
  WriteEarlier(s, w, w.m_nPendingStart);
  if (w.m_bRollUp) {
    // Earlier lines left at their carriage returns, so only the pen's row remains to be written.
    // The pen may lie outside the window and is clamped.
    const int r = std::min(std::max(w.m_pen.m_nRow, 0), w.m_nRows - 1);
    WriteWindowRow(s, w, r, r, w.m_nPendingStart, w.m_nPendingMode);
  } else {
    WriteWindowRow(s, w, 0, w.m_nRows - 1, w.m_nPendingStart, w.m_nPendingMode);
  }
}

void CDtvccDecoder::WriteWindowRow(Service& s, const CDtvccWindow& w, int nFirstRow, int nLastRow, uint32_t nStart,
                                   int nMode) {
  // The first pass finds the first and last rows with text and the smallest indent among them.
  // Lines starting at columns 4 and 2 give an indent of 2, so the first keeps two leading spaces.
  int nTop = -1, nBottom = -1, nIndent = CDtvccWindow::kMaxColumns;
  for (int r = nFirstRow; r <= nLastRow && r < w.m_nRows; ++r) {
    if (!w.RowHasText(r)) continue;
    if (nTop < 0) nTop = r;
    nBottom = r;
    int c = 0;
    while (c < w.m_nColumns && (w.m_cells[r][c].m_ch == 0 || w.m_cells[r][c].m_ch == u' ')) ++c;
    nIndent = std::min(nIndent, c);
  }
  // Blank rows produce no output and leave the service's row state untouched.
  if (nTop < 0) return;
  CaptionRowOut row;
  row.m_nStartFrame = nStart;
  row.m_nDisplayMode = nMode;
  for (int r = nTop; r <= nBottom; ++r) {
    if (r > nTop) {
      row.m_strText.push_back(u'\r');
      // The line break gets an attribute too, keeping text and attributes the same length.
      row.m_vecAttr.push_back(CaptionCharAttr{});
    }
    // Trailing blanks are cut. A blank row between two lines shrinks to nothing but keeps its line
    // break.
    int nEnd = w.m_nColumns;
    while (nEnd > nIndent && (w.m_cells[r][nEnd - 1].m_ch == 0 || w.m_cells[r][nEnd - 1].m_ch == u' ')) --nEnd;
    for (int c = nIndent; c < nEnd; ++c) {
      const CDtvccCell& cell = w.m_cells[r][c];
      row.m_strText.push_back(cell.m_ch ? cell.m_ch : u' ');
      row.m_vecAttr.push_back(cell.m_attr);
    }
  }
  // Screen position of the window's anchor, moved to its top-left corner, then to the first text.
  int nTopRow = w.m_bRelative ? w.m_nAnchorVertical * 15 / 100 : w.m_nAnchorVertical / 5;
  int nLeft = w.m_bRelative ? w.m_nAnchorHorizontal * 32 / 100 : w.m_nAnchorHorizontal / 5;
  // Anchor points number a 3 by 3 grid row by row, so 7 is bottom centre. With 2 rows, 32 columns
  // and the anchor at row 14, column 21, the top-left corner is row 13, column 5.
  const int nPointRow = w.m_nAnchorPoint / 3, nPointCol = w.m_nAnchorPoint % 3;
  if (nPointRow == 1) nTopRow -= (w.m_nRows - 1) / 2;
  else if (nPointRow == 2) nTopRow -= w.m_nRows - 1;
  if (nPointCol == 1) nLeft -= w.m_nColumns / 2;
  else if (nPointCol == 2) nLeft -= w.m_nColumns;
  // Rows are clamped and then counted from 1 to 15, columns from 0 to 31.
  const int nRow = std::min(std::max(nTopRow + nTop, 0), 14) + 1;
  const int nColumn = std::min(std::max(nLeft + nIndent, 0), 31);
  row.m_nScreenRow = nRow;
  row.m_nScreenColumn = nColumn;
  for (int r = nTop; r <= nBottom; ++r) {
    int c = 0;
    while (c < w.m_nColumns && (w.m_cells[r][c].m_ch == 0 || w.m_cells[r][c].m_ch == u' ')) ++c;
    // A blank line has no first character, so it takes the common indent.
    if (c >= w.m_nColumns) c = nIndent;
    row.m_vecLineRows.push_back(static_cast<uint8_t>(std::min(std::max(nTopRow + r, 0), 14) + 1));
    row.m_vecLineColumns.push_back(static_cast<uint8_t>(std::min(std::max(nLeft + c, 0), 31)));
  }
  row.m_fVertPos = CQuilloDoc::RowToVertPosition(nRow);
  row.m_fHorzPos = nColumn / 32.0f;
  static constexpr int kJustify[4] = {1, 4, 2, 1};
  row.m_nJustify = kJustify[w.m_nJustify & 3];
  WriteRow(s, row);
}

void CDtvccDecoder::WriteRow(Service& s, CaptionRowOut& row) {
  if (!row.m_strText.empty() && s.m_bClearPending) {
    // A caption that follows within two frames replaces the one before without a blank screen between.
    s.m_bClearPending = false;
    // With a clear noted at frame 100, a caption starting at 102 replaces the old one directly,
    // while one at 103 is preceded by a blank row at 100.
    if (row.m_nStartFrame > s.m_nClearFrame + 2) {
      CaptionRowOut clear;
      clear.m_nStartFrame = s.m_nClearFrame;
      clear.m_nDisplayMode = s.m_nClearMode;
      // Goes only one level deep, since the clear row has no text and skips this branch.
      WriteRow(s, clear);
    }
  }
  row.m_nChannel = kCaptionChannelService1 + ServiceIndex(s);
  row.m_nTimeCodeMode = m_nTimeCodeMode;
  if (!row.m_strText.empty()) s.m_bAnyRow = true;
  s.m_bWroteRow = true;
  // Blank rows count here too, so a caption written in view does not start before the clear ahead
  // of it.
  s.m_nLastRowStart = row.m_nStartFrame;
  ++m_nRowsWritten;
  if (m_pSink) m_pSink->WriteRow(row);
}
