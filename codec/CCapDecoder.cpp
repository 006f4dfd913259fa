// CEA-608 caption decoder: pop-on, paint-on, roll-up, text mode and XDS (CEA-608-E 7, 8 and 9).
//
// Rules this decoder keeps, chosen so that it is the exact inverse of the caption stream builder
// (CaptionStreamBuilder.cpp) and of the 608 row encoder of the device library:
//  - Timing. A pop-on caption starts at its End Of Caption. A paint-on caption and a roll-up line start at
//    the first pair of the control group that opened them (the pairs since the last character pair), so a
//    row whose bytes the builder starts at its start time comes back with that time.
//  - A clear (Erase Displayed Memory of a shown caption) becomes an empty pop-on row at its time (the
//    builder erases a blank caption whatever its mode), unless the next
//    row of the channel starts within two frames of it: then it was part of replacing the caption.
//  - Lines and rows. The lines of a caption on consecutive screen rows form one row (at most four lines,
//    as the device layout takes them) when they share an alignment: all centred (column 16 - length / 2) gives centre justification and position; all ending in
//    column 32 gives right; all starting in one column gives left at that column (position 0.0 for column 0).
//    Other lines become rows of their own with the same start time and display mode.
//  - Vertical position: a block whose last line is on row 15 is at the bottom (-2.0); otherwise its top
//    row (base row for roll-up) gives the position (row 1 top, row 8 centre).
//  - A run of mid-row or attribute codes inside a line reads as one space (the builder writes a code in
//    place of one space), also next to blank columns; codes before the first character count as the
//    line's leading columns.
//  - A background attribute code (and the other codes that back over the space before them) replaces the
//    cell before it; straight after a preamble, or after replacing the space sent right after one, it
//    takes no column, so a row of 32 characters after it keeps them all.
//  - Doubled control codes act once: a control pair equal to the previous decoded pair of its field is
//    dropped once, so a tripled pair acts twice. Null pairs keep their frame but do not break a pair; a
//    pause does, so an erase repeated after a pause acts and starts the control group of what follows.
//  - Block roll-up (Erase Displayed Memory, Erase Non-displayed Memory, then Roll-Up for the row count) is
//    read as roll-up of that depth, and pass-through (sent as a pop-on caption) as pop-on: their bytes
//    are those of the standard modes and a receiver shows them as such, so nothing tells them apart.
//  - A clearing row is a pop-on row whatever the mode the channel was in.
//  - Paint-on writes into the displayed memory, pop-on into the non-displayed one. A paint-on caption ends
//    at the next Resume Direct Captioning (or a command of another mode, or an erase): each one is the
//    whole displayed memory then, as Resume Direct Captioning erases nothing.
//  - A pause is more than two frames without a pair of the channel: up to two null pairs (or pairs of
//    another channel) inside a caption's control group leave the caption's start on its first pair.
#include "codec/CCapDecoder.h"

#include <algorithm>

#include "codec/CaptionPacing.h"
#include "codec/CaptionRowDocWriter.h"
#include "codec/Cea608Codes.h"
#include "codec/XdsPacket.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "codec/WebTvLink.h"

namespace {

uint32_t FramesPerDay(int nMode) {
  switch (nMode) {
    case 1: return 2589408;
    case 2: return 2160000;
    case 3: return 2073600;
    default: return 2592000;
  }
}

CaptionCharAttr AttrFromColour(Cea608Colour c, bool bItalic, bool bUnderline) {
  CaptionCharAttr a;
  static constexpr uint8_t kMap[8] = {kCaptionColourDefault, kCaptionColourGreen, kCaptionColourBlue,
                                      kCaptionColourCyan,    kCaptionColourRed,   kCaptionColourYellow,
                                      kCaptionColourMagenta, kCaptionColourBlack};
  a.m_nColour = kMap[static_cast<int>(c) & 7];
  a.m_bItalic = bItalic;
  a.m_bUnderline = bUnderline;
  return a;
}

// A pause in the pairs of a channel: more than kShortGapFrames frames without one (null pairs, pairs of
// other channels of the field or frames without data), or frames that went back (midnight). A shorter gap
// is padding inside one transmission: an encoder that pads with null pairs or interleaves the channels of
// a field keeps a caption's control pairs one group, so the caption keeps the start of its first pair.
constexpr uint32_t kShortGapFrames = 2;
bool IsPause(uint32_t nLastPairFrame, uint32_t nFrame) {
  return nFrame < nLastPairFrame || nFrame - nLastPairFrame > kShortGapFrames + 1;
}

uint8_t BackgroundIndex(Cea608Colour c) {
  static constexpr uint8_t kMap[8] = {kCaptionColourWhite, kCaptionColourGreen,   kCaptionColourBlue,
                                      kCaptionColourCyan,  kCaptionColourRed,     kCaptionColourYellow,
                                      kCaptionColourMagenta, kCaptionColourBlack};
  return kMap[static_cast<int>(c) & 7];
}

}  // namespace

struct CCapDecoder::Channel {
  enum Mode { None, PopOn, PaintOn, RollUp, Text };
  int m_nIndex = 0;
  Mode m_mode = None;
  int m_nRollRows = 2;
  // The displayed and the non-displayed memory: End Of Caption flips which is which. Each keeps a mask of
  // the rows written since it was erased (bit r - 1 for row r); the other rows hold empty cells only.
  Line m_memory[2][15] = {};
  uint16_t m_written[2] = {0, 0};
  int m_nShown = 0;  // which memory is displayed
  std::deque<Line> m_roll;  // roll-up window, back() is the base row
  int m_nBaseRow = 15;
  int m_nRow = 15, m_nCol = 0;
  int m_nRowStartCol = 0;  // the column a preamble (and the tab offsets straight after it) put the cursor on
  CaptionCharAttr m_attr;
  // timing
  uint32_t m_nGroupStart = 0;
  bool m_bLastWasChar = true;
  bool m_bGroupEnded = false;
  uint32_t m_nLastPairFrame = 0;
  int m_nBlockMode = 0;  // display mode when the paint-on caption or roll-up line began
  uint32_t m_nBlockStart = 0;  // paint-on block or roll-up line in progress
  bool m_bBlockOpen = false;
  bool m_bShown = false;  // a written row is on screen, so erasing it is a clear
  bool m_bClearPending = false;
  uint32_t m_nClearFrame = 0;
  int m_nClearMode = 0;
  // text mode
  std::u16string m_strText;
  std::vector<CaptionCharAttr> m_textAttr;
  uint32_t m_nTextStart = 0;

  int DisplayMode() const {
    switch (m_mode) {
      case PaintOn: return 1;
      case RollUp: return m_nRollRows;
      default: return 0;
    }
  }
  Line* Displayed() { return m_memory[m_nShown]; }
  uint16_t DisplayedRows() const { return m_written[m_nShown]; }
  // Empties a memory (0 displayed, 1 non-displayed): the rows written since it was last erased.
  void Erase(bool bNonDisplayed) {
    static constexpr Line kEmpty{};
    const int m = bNonDisplayed ? 1 - m_nShown : m_nShown;
    for (int r = 0; r < 15; ++r)
      if (m_written[m] & (1u << r)) m_memory[m][r] = kEmpty;
    m_written[m] = 0;
  }
  // The line of a row of a memory, about to be written.
  Line* WriteLine(int m, int nRow) {
    m_written[m] |= static_cast<uint16_t>(1u << (nRow - 1));
    return &m_memory[m][nRow - 1];
  }
  Line* CurrentLine() {
    switch (m_mode) {
      case PopOn: return WriteLine(1 - m_nShown, m_nRow);
      case PaintOn: return WriteLine(m_nShown, m_nRow);
      case RollUp:
        if (m_roll.empty()) m_roll.emplace_back();
        return &m_roll.back();
      default: return nullptr;
    }
  }
};

namespace {

// Spaces and transparent spaces are no text of their own.
bool IsBlankCell(const CCapDecoder::Cell& c) { return !c.m_ch || c.m_bCode || c.m_ch == u' ' || c.m_ch == u'\u00A0'; }
// An empty cell or a space character (not a code shown as a space).
bool IsSpaceCell(const CCapDecoder::Cell& c) { return IsBlankCell(c) && !c.m_bCode; }

bool LineHasText(const CCapDecoder::Line& l) {
  for (const auto& c : l)
    if (!IsBlankCell(c)) return true;
  return false;
}

// The basic characters of the 7-bit bytes, looked up once.
const auto kBasicChars = [] {
  std::array<char16_t, 128> t{};
  for (int b = 0; b < 128; ++b) t[b] = Cea608BasicChar(static_cast<uint8_t>(b));
  return t;
}();

// A basic character on the row of a pop-on caption being loaded, as HandleChar puts it there (most characters
// of a caption file); FALSE leaves the character to HandleChar.
bool PutPopOnChar(CCapDecoder::Channel& ch, char16_t c) {
  if (ch.m_mode != CCapDecoder::Channel::PopOn || ch.m_nCol < 0 || ch.m_nCol > 31) return false;
  CCapDecoder::Cell& cell = (*ch.WriteLine(1 - ch.m_nShown, ch.m_nRow))[static_cast<size_t>(ch.m_nCol)];
  cell.m_ch = c;
  cell.m_bCode = false;
  cell.m_attr = ch.m_attr;
  ++ch.m_nCol;
  return true;
}

struct DecodedLine {
  int m_nRow = 0;
  int m_nCol = 0;
  int m_nLen = 0;  // columns from the first code or character to the last character
  std::u16string m_text;
  std::vector<CaptionCharAttr> m_attr;
};

bool IsPlain(const CaptionCharAttr& a) { return a.SameLook(CaptionCharAttr()); }

// Fills `d` (its storage reused) with the text of a line on screen row nRow.
void ExtractLine(const CCapDecoder::Line& l, int nRow, DecodedLine& d) {
  d.m_nRow = nRow;
  d.m_nCol = 0;
  d.m_nLen = 0;
  d.m_text.clear();
  d.m_attr.clear();
  int first = -1, last = -1;
  for (int i = 0; i < 32; ++i) {
    const auto& c = l[i];
    if (!c.m_ch) continue;
    if (first < 0 && !IsSpaceCell(c)) first = i;
    if (!IsBlankCell(c)) last = i;
  }
  if (first < 0 || last < 0) return;
  d.m_nCol = first;
  d.m_nLen = last - first + 1;
  CaptionCharAttr prev;
  bool bAny = false;
  for (int i = first; i <= last; ++i) {
    const auto& c = l[i];
    if (c.m_bCode) {
      int j = i;
      while (j + 1 <= last && l[j + 1].m_bCode) ++j;
      if (bAny) {
        // The space a change replaced, also beside blank columns (the builder puts the code in place of one
        // of them): before a space it takes the look after the change, which is where the builder puts the
        // change back; otherwise plain when one side is plain (the space between a styled word and the text
        // around it), else the look before the change.
        const CCapDecoder::Cell* pNext = j + 1 <= last ? &l[j + 1] : nullptr;
        const bool bNextSpace = pNext && IsSpaceCell(*pNext);
        const CaptionCharAttr next = pNext && pNext->m_ch ? pNext->m_attr : prev;  // an empty cell reads as prev
        d.m_text += u' ';
        d.m_attr.push_back(bNextSpace || (IsPlain(next) && !IsPlain(prev)) ? next : prev);
      }
      i = j;
      continue;
    }
    // An empty cell reads as a space; a transparent space inside the text is the caption text's
    // transparent-space symbol, which the encoder sends as the transparent space again.
    char16_t ch = !c.m_ch ? u' ' : c.m_ch == u'\u00A0' ? u'\u00B6' : c.m_ch;
    CaptionCharAttr a = c.m_ch ? c.m_attr : prev;
    d.m_text += ch;
    d.m_attr.push_back(a);
    prev = a;
    bAny = true;
  }
}

enum class Align { Centre, Right, Left, None };

Align Classify(const DecodedLine* v, size_t b, size_t e) {
  bool bCentre = true, bRight = true, bLeft = true;
  for (size_t i = b; i < e; ++i) {
    if (v[i].m_nCol != 16 - v[i].m_nLen / 2) bCentre = false;
    if (v[i].m_nCol + v[i].m_nLen != 32) bRight = false;
    if (v[i].m_nCol != v[b].m_nCol) bLeft = false;
  }
  if (bCentre) return Align::Centre;
  if (bRight) return Align::Right;
  if (bLeft) return Align::Left;
  return Align::None;
}

// An empty row kept for the next one: every field as a new row has it, the storage of its texts and lists
// kept.
void ResetRow(CaptionRowOut& row) {
  std::u16string text = std::move(row.m_strText);
  std::vector<CaptionCharAttr> attr = std::move(row.m_vecAttr);
  std::vector<uint8_t> rows = std::move(row.m_vecLineRows);
  std::vector<uint8_t> columns = std::move(row.m_vecLineColumns);
  row = CaptionRowOut();
  text.clear();
  attr.clear();
  rows.clear();
  columns.clear();
  row.m_strText = std::move(text);
  row.m_vecAttr = std::move(attr);
  row.m_vecLineRows = std::move(rows);
  row.m_vecLineColumns = std::move(columns);
}

}  // namespace

// What EmitBlock fills caption after caption: the lines of a block and the row being written.
struct CCapDecoder::EmitScratch {
  DecodedLine lines[15];
  CaptionRowOut row;
};

void CCapDecoder::EmitScratchDeleter::operator()(EmitScratch* p) const { delete p; }

void CCapDecoderItem::SetTimecode(const CTimecode& tc) {
  m_nFrame = static_cast<uint32_t>(tc.GetFrames());
  m_nTimeCodeMode = tc.GetMode();
}

CCapDecoder::CCapDecoder() {
  for (int i = 0; i < 8; ++i) {
    m_channels.push_back(std::make_unique<Channel>());
    m_channels.back()->m_nIndex = i;
  }
}

CCapDecoder::~CCapDecoder() = default;

void CCapDecoder::Init(ICaptionDecoderNotify* pNotify, ICaptionRowSink* pSink, int nFirstRow, int nTimeCodeMode) {
  m_pNotify = pNotify;
  m_pSink = pSink;
  m_nCurrentRow = nFirstRow < 1 ? 1 : nFirstRow;
  m_nTimeCodeMode = nTimeCodeMode;
  m_bCorrectOverIndent = false;
  m_bGlaMode = false;
  m_bRetrieving = false;
  m_bNoDocumentUpdate = false;
  m_bSinkFailed = false;
  BeginDecoding();
}

void CCapDecoder::Init(ICaptionDecoderNotify* pNotify, CQuilloDoc* pDoc, CCaptionEditCtrl* pCtrl, int nFirstRow) {
  m_pDocWriter.reset(pDoc ? new CCaptionRowDocWriter(*pDoc, pCtrl, nFirstRow) : nullptr);
  Init(pNotify, m_pDocWriter.get(), nFirstRow, pDoc ? pDoc->GetTimeCodeMode() : 0);
}

void CCapDecoder::SetOptions(uint32_t nChannelMask, bool bWebTvLinks, bool bWinkText, bool bWinkXds, bool bVChip,
                             bool bWideScreenDefault) {
  m_nChannelMask = nChannelMask;
  m_bWebTv = bWebTvLinks;
  m_bWinkText = bWinkText;
  m_bWinkXds = bWinkXds;
  m_bVChip = bVChip;
  m_bWide = bWideScreenDefault;
}

void CCapDecoder::BeginDecoding() {
  ResetChannels();
  ResetTriggers();
  Reset708();  // CEA-708 windows and service state (codec708)
}

void CCapDecoder::ResetChannels() {
  for (auto& f : m_fields) f = Field();
  for (int i = 0; i < 8; ++i) {
    *m_channels[i] = Channel();
    m_channels[i]->m_nIndex = i;
  }
}

void CCapDecoder::ResetTriggers() {
  m_bPendingVChip = false;
  m_strPendingLink.clear();
  m_strPendingWink.clear();
  m_strPendingWinkXds.clear();
}

uint32_t CCapDecoder::WrapFrame(uint64_t f) const {
  const uint32_t day = FramesPerDay(m_nTimeCodeMode);
  return static_cast<uint32_t>(f < day ? f : f % day);  // a division only past midnight
}

bool CCapDecoder::DecodeCaptionFileData(uint32_t nFrame, const uint8_t* pBytes, size_t nCount, int nField) {
  if (nField < 0 || nField > 1 || nCount > kMaxCallBytes || (!pBytes && nCount)) return false;
  // Re-pair: a control byte with its follower is kept on an even position (a 0x00 pad before it). The
  // pairs go into a buffer the decoder keeps from call to call.
  std::vector<uint8_t>& v = m_pairs;
  // A pad goes only before a pair that takes two bytes after a single one: the pairs never take half as
  // many bytes again. They are written in place into that room.
  v.resize(nCount + nCount / 2 + 2);
  uint8_t* const out = v.data();
  size_t w = 0;
  for (size_t i = 0; i < nCount; ++i) {
    uint8_t b = pBytes[i] & 0x7F;
    // (The type byte of an XDS control pair, 0x01-0x0F after an XDS code, stays where it is.)
    bool bXdsType = b <= 0x0F && (w & 1) && out[w - 1] >= 0x01 && out[w - 1] <= 0x0F;
    if (b >= 0x01 && b <= 0x1F && !bXdsType && i + 1 < nCount && (pBytes[i + 1] & 0x7F) >= 0x20) {
      if (w & 1) out[w++] = 0;
      out[w++] = b;
      out[w++] = pBytes[++i] & 0x7F;
      continue;
    }
    out[w++] = b;
  }
  v.resize(w);
  if (v.size() > kMaxCallBytes) return false;
  if (v.size() & 1) v.push_back(0);
  bool bFilm = IsFilmPairPacing(m_nTimeCodeMode);
  Field& f = m_fields[nField];
  uint64_t slot = FrameToPairSlot(nFrame, bFilm);
  // Data that starts before the end of the previous data of the field continues from that end.
  if (f.m_bHasSlot && slot < f.m_nNextSlot) slot = f.m_nNextSlot;
  // The frames of the pairs, wrapped at midnight (as WrapFrame does, with the day's length looked up once).
  const uint64_t day = FramesPerDay(m_nTimeCodeMode);
  for (size_t i = 0; i < v.size(); i += 2) {
    const uint64_t frame = PairSlotToFrame(slot++, bFilm);
    Feed(v[i], v[i + 1], nField, static_cast<uint32_t>(frame < day ? frame : frame % day));
  }
  f.m_nNextSlot = slot;
  f.m_bHasSlot = true;
  return true;
}

bool CCapDecoder::DecodeCaptionFileData(const CTimecode& tc, const uint8_t* pBytes, size_t nCount, int nField) {
  m_nTimeCodeMode = tc.GetMode();
  return DecodeCaptionFileData(static_cast<uint32_t>(tc.GetFrames()), pBytes, nCount, nField);
}

bool CCapDecoder::DecodeCaptionFileDataInParts(uint32_t nFrame, const uint8_t* pBytes, size_t nCount, int nField) {
  if (DecodeCaptionFileData(nFrame, pBytes, nCount, nField)) return true;
  if (nField < 0 || nField > 1 || nCount <= 2 || !pBytes) return false;
  const size_t nHalf = (nCount / 2) & ~size_t{1};
  const bool bFirst = DecodeCaptionFileDataInParts(nFrame, pBytes, nHalf, nField);
  return DecodeCaptionFileDataInParts(nFrame, pBytes + nHalf, nCount - nHalf, nField) && bFirst;
}

bool CCapDecoder::DecodeItem(const CCapDecoderItem& item, bool bFlush) {
  bool bOk = true;
  size_t n = item.m_bytes.size();
  // An item may be longer than one call; it is one continuous run either way.
  m_nTimeCodeMode = item.m_nTimeCodeMode;
  for (size_t off = 0; off < n && bOk; off += 1050)
    bOk = DecodeCaptionFileDataInParts(item.m_nFrame, item.m_bytes.data() + off, std::min<size_t>(1050, n - off),
                                       item.m_nField);
  // Flushing writes the clears still waiting; captions in progress (a roll-up line being typed) stay.
  if (bFlush)
    for (auto& ch : m_channels)
      if (ch->m_bClearPending) EmitClear(*ch);
  return bOk;
}

void CCapDecoder::EndDecoding() {
  for (auto& ch : m_channels) FlushChannel(*ch);
  Flush708();  // captions still in view in the CEA-708 services (codec708)
}

void CCapDecoder::FinishDecoding() { EndDecoding(); }

bool CCapDecoder::ProcessRetrievedByte(const CCapDecoderByte& b) {
  int nField = (b.m_byte & 0x80) ? 1 : 0;
  Field& f = m_fields[nField];
  m_bRowsChanged = false;
  if (f.m_nRetrieveHeld < 0) {
    f.m_nRetrieveHeld = b.m_byte & 0x7F;
    return false;
  }
  uint8_t b1 = static_cast<uint8_t>(f.m_nRetrieveHeld);
  f.m_nRetrieveHeld = -1;
  if (!(m_bRetrieving && m_bNoDocumentUpdate)) Feed(b1, b.m_byte & 0x7F, nField, b.m_nFrame);
  return m_bRowsChanged;
}

void CCapDecoder::Feed(uint8_t b1, uint8_t b2, int nField, uint32_t nFrame) {
  b1 &= 0x7F;
  b2 &= 0x7F;
  if (nField < 0 || nField > 1) return;
  Field& f = m_fields[nField];
  if (b1 == 0 && b2 == 0) return;  // a null pair keeps its frame and nothing else
  if (b1 >= 0x01 && b1 <= 0x0F) {
    f.m_bLastWasCtrl = false;
    if (nField == 1) HandleXdsPair(f, b1, b2);
    return;
  }
  if (b1 >= 0x10 && b1 <= 0x1F) {
    if (b2 < 0x20) return;  // not a control pair
    // Doubled control codes act once; a pair repeated after a pause is a code of its own.
    if (f.m_bLastWasCtrl && f.m_lastCtrl1 == b1 && f.m_lastCtrl2 == b2 && !IsPause(f.m_nLastCtrlFrame, nFrame)) {
      f.m_bLastWasCtrl = false;
      if (f.m_nChannel >= 0) m_channels[f.m_nChannel]->m_nLastPairFrame = nFrame;  // no pause
      return;
    }
    f.m_bLastWasCtrl = true;
    f.m_lastCtrl1 = b1;
    f.m_lastCtrl2 = b2;
    f.m_nLastCtrlFrame = nFrame;
    f.m_bInXds = false;
    Cea608Pair p = Cea608Classify(b1, b2);
    if (p.m_kind == Cea608PairKind::Invalid) return;
    int nBase = nField * 2 + p.m_nDataChannel;  // CC1..CC4
    int nPrevChannel = f.m_nChannel;
    if (p.m_kind == Cea608PairKind::Command) {
      if (p.m_cmd == Cea608Cmd::TR || p.m_cmd == Cea608Cmd::RTD) f.m_nChannel = nBase + 4;
      else if (p.m_cmd == Cea608Cmd::RCL || p.m_cmd == Cea608Cmd::RDC || p.m_cmd == Cea608Cmd::RU2 ||
               p.m_cmd == Cea608Cmd::RU3 || p.m_cmd == Cea608Cmd::RU4)
        f.m_nChannel = nBase;
      else if (f.m_nChannel < 0 || (f.m_nChannel % 4) / 2 != nField || (f.m_nChannel & 1) != p.m_nDataChannel)
        f.m_nChannel = nBase + ((f.m_nChannel >= 4) ? 4 : 0);
    } else if (f.m_nChannel < 0 || (f.m_nChannel & 1) != p.m_nDataChannel) {
      f.m_nChannel = nBase + ((f.m_nChannel >= 4) ? 4 : 0);
    }
    // A text line ends when the field turns to another channel.
    if (nPrevChannel >= 4 && nPrevChannel != f.m_nChannel && !m_channels[nPrevChannel]->m_strText.empty())
      TextLineDone(*m_channels[nPrevChannel], nFrame);
    Channel& ch = *m_channels[f.m_nChannel];
    // A control group starts after a character, after a pause in the pairs of the channel, and after an
    // End Of Caption.
    if (ch.m_bLastWasChar || ch.m_bGroupEnded || IsPause(ch.m_nLastPairFrame, nFrame)) {
      ch.m_nGroupStart = nFrame;
      ch.m_bLastWasChar = false;
    }
    ch.m_bGroupEnded = p.m_kind == Cea608PairKind::Command && p.m_cmd == Cea608Cmd::EOC;
    ch.m_nLastPairFrame = nFrame;
    switch (p.m_kind) {
      case Cea608PairKind::Special:
        HandleChar(ch, p.m_ch1, false, nFrame);  // 0x39, the transparent space, is held as U+00A0
        ch.m_bLastWasChar = true;
        break;
      case Cea608PairKind::Extended:
        if (p.m_ch1) HandleChar(ch, p.m_ch1, true, nFrame);
        ch.m_bLastWasChar = true;
        break;
      default:
        HandleControl(ch, p, nFrame);
        break;
    }
    return;
  }
  // Characters.
  f.m_bLastWasCtrl = false;
  if (f.m_bInXds) {
    f.m_xds.push_back(b1);
    f.m_xds.push_back(b2);  // a pad keeps its place in the checksum and the pairing
    if (f.m_xds.size() > 64) {  // no XDS packet is that long: drop it, so a continue code cannot grow it
      f.m_bInXds = false;
      f.m_xds.clear();
    }
    return;
  }
  if (f.m_nChannel < 0) return;
  Channel& ch = *m_channels[f.m_nChannel];
  if (IsPause(ch.m_nLastPairFrame, nFrame)) ch.m_bLastWasChar = true;  // characters after a pause start anew
  ch.m_nLastPairFrame = nFrame;
  ch.m_bGroupEnded = false;
  if (ch.m_mode == Channel::PopOn && b1 >= 0x20 && b2 >= 0x20 && ch.m_nCol >= 0 && ch.m_nCol <= 30) {
    // Two characters onto the row of a pop-on caption being loaded, both within the row (most pairs of a
    // caption file): the row, the column and the look are taken once for both.
    Line& l = *ch.WriteLine(1 - ch.m_nShown, ch.m_nRow);
    const size_t col = static_cast<size_t>(ch.m_nCol);
    const CaptionCharAttr attr = ch.m_attr;
    l[col] = Cell{kBasicChars[b1], false, attr};
    l[col + 1] = Cell{kBasicChars[b2], false, attr};
    ch.m_nCol += 2;
  } else {
    for (const uint8_t b : {b1, b2}) {
      if (b < 0x20) continue;
      const char16_t c = kBasicChars[b];
      if (!PutPopOnChar(ch, c)) HandleChar(ch, c, false, nFrame);
    }
  }
  ch.m_bLastWasChar = true;
}

void CCapDecoder::HandleChar(Channel& ch, char16_t c, bool bExtended, uint32_t nFrame) {
  if (ch.m_mode == Channel::Text) {
    if (ch.m_strText.empty()) ch.m_nTextStart = ch.m_bLastWasChar ? nFrame : ch.m_nGroupStart;
    if (bExtended && !m_bGlaMode && !ch.m_strText.empty()) {
      ch.m_strText.pop_back();
      ch.m_textAttr.pop_back();
    }
    ch.m_strText += c;
    ch.m_textAttr.push_back(ch.m_attr);
    if (ch.m_nIndex == kCaptionChannelT2 && m_bWebTv && IsValidWebTvLink(ch.m_strText)) TextLineDone(ch, nFrame);
    return;
  }
  Line* pLine = ch.CurrentLine();
  if (!pLine) return;
  Line& l = *pLine;
  bool bWasEmpty = (ch.m_mode == Channel::RollUp) ? !LineHasText(l) : (ch.m_mode == Channel::PaintOn && !ch.m_bBlockOpen);
  int col = ch.m_nCol;
  if (bExtended && !m_bGlaMode && col > 0) --col;  // the extended character replaces its fallback
  // A character past the last column overwrites it; with over-indent correction the row moves one
  // column left instead while its first column is free.
  if (col > 31) {
    if (m_bCorrectOverIndent && !l[0].m_ch) {
      std::rotate(l.begin(), l.begin() + 1, l.end());
      l[31] = Cell();
    }
    col = 31;
  }
  l[col].m_ch = c;
  l[col].m_bCode = false;
  l[col].m_attr = ch.m_attr;
  ch.m_nCol = col + 1;
  if ((ch.m_mode == Channel::RollUp || ch.m_mode == Channel::PaintOn) && bWasEmpty && !IsBlankCell(l[col])) {
    ch.m_nBlockStart = ch.m_bLastWasChar ? nFrame : ch.m_nGroupStart;
    ch.m_nBlockMode = ch.DisplayMode();
    ch.m_bBlockOpen = true;
  }
}

void CCapDecoder::HandleControl(Channel& ch, const Cea608Pair& p, uint32_t nFrame) {
  auto putCode = [&](bool bBackspace) {
    Line* pLine = ch.CurrentLine();
    if (!pLine) return;
    int col = ch.m_nCol;
    if (bBackspace) {
      // The code replaces the cell before it. Straight after the preamble there is none to replace, and
      // the space sent right after the preamble goes with the code: the row's text keeps its first column.
      const bool bBacks = col > ch.m_nRowStartCol;
      if (bBacks) --col;
      if (col <= ch.m_nRowStartCol && (!bBacks || IsSpaceCell((*pLine)[std::min(col, 31)]))) {
        if (bBacks && col < 32) (*pLine)[col] = Cell();
        ch.m_nCol = col;
        return;
      }
    }
    if (col > 31) col = 31;
    (*pLine)[col].m_ch = u' ';
    (*pLine)[col].m_bCode = true;
    (*pLine)[col].m_attr = ch.m_attr;
    ch.m_nCol = col + 1;
  };
  switch (p.m_kind) {
    case Cea608PairKind::Preamble: {
      if (ch.m_mode == Channel::RollUp) ch.m_nBaseRow = p.m_nRow;
      ch.m_nRow = p.m_nRow;
      ch.m_nCol = p.m_nIndent >= 0 ? p.m_nIndent : 0;
      ch.m_nRowStartCol = ch.m_nCol;
      ch.m_attr = AttrFromColour(p.m_nIndent >= 0 ? Cea608Colour::White : p.m_colour, p.m_bItalic, p.m_bUnderline);
      return;
    }
    case Cea608PairKind::MidRow: {
      CaptionCharAttr a = ch.m_attr;
      if (p.m_bItalic) {
        a.m_bItalic = true;
      } else {
        a = AttrFromColour(p.m_colour, false, false);
        a.m_nBackground = ch.m_attr.m_nBackground;
      }
      a.m_bUnderline = p.m_bUnderline;
      a.m_bFlash = false;
      ch.m_attr = a;
      if (ch.m_mode == Channel::Text) return;
      putCode(false);
      return;
    }
    case Cea608PairKind::Background:
      ch.m_attr.m_nBackground = BackgroundIndex(p.m_colour);
      if (ch.m_mode != Channel::Text) putCode(true);
      return;
    case Cea608PairKind::Command:
      break;
    default:
      return;
  }
  switch (p.m_cmd) {
    case Cea608Cmd::RCL:
      if (ch.m_mode == Channel::RollUp) EmitRollUpLine(ch);
      if (ch.m_mode == Channel::PaintOn) EmitPaintOn(ch);
      ch.m_mode = Channel::PopOn;
      break;
    case Cea608Cmd::RDC:
      if (ch.m_mode == Channel::RollUp) EmitRollUpLine(ch);
      // Resume Direct Captioning after painted characters begins the next paint-on caption; what is on
      // screen stays there, painted over only where the next one paints.
      if (ch.m_mode == Channel::PaintOn) EmitPaintOn(ch);
      ch.m_mode = Channel::PaintOn;
      break;
    case Cea608Cmd::RU2:
    case Cea608Cmd::RU3:
    case Cea608Cmd::RU4: {
      int n = 2 + static_cast<int>(p.m_cmd) - static_cast<int>(Cea608Cmd::RU2);
      if (ch.m_mode != Channel::RollUp) {
        if (ch.m_mode == Channel::PaintOn) EmitPaintOn(ch);
        ch.Erase(false);
        if (ch.m_bShown) {
          ch.m_bClearPending = true;
          ch.m_nClearFrame = nFrame;
          ch.m_nClearMode = 0;
          ch.m_bShown = false;
        }
        ch.m_roll.clear();
        ch.m_nBaseRow = 15;
        ch.m_nRow = 15;
        ch.m_nCol = 0;
        ch.m_nRowStartCol = 0;
      }
      ch.m_mode = Channel::RollUp;
      ch.m_nRollRows = n;
      while (static_cast<int>(ch.m_roll.size()) > n) ch.m_roll.pop_front();
      break;
    }
    case Cea608Cmd::TR:
      if (!ch.m_strText.empty()) TextLineDone(ch, nFrame);
      ch.m_strText.clear();
      ch.m_textAttr.clear();
      ch.m_mode = Channel::Text;
      break;
    case Cea608Cmd::RTD:
      ch.m_mode = Channel::Text;
      break;
    case Cea608Cmd::EDM: {
      if (ch.m_mode == Channel::RollUp) EmitRollUpLine(ch);
      if (ch.m_mode == Channel::PaintOn) EmitPaintOn(ch);
      ch.Erase(false);
      ch.m_roll.clear();
      if (ch.m_bShown) {
        ch.m_bClearPending = true;
        ch.m_nClearFrame = nFrame;
        ch.m_nClearMode = 0;
        ch.m_bShown = false;
      }
      break;
    }
    case Cea608Cmd::ENM:
      ch.Erase(true);
      break;
    case Cea608Cmd::EOC: {
      if (ch.m_mode == Channel::PaintOn) EmitPaintOn(ch);
      if (ch.m_mode == Channel::RollUp) EmitRollUpLine(ch);
      ch.m_nShown = 1 - ch.m_nShown;  // the two memories change places
      ch.m_mode = Channel::PopOn;
      uint16_t rows = 0;
      const Line* grid[15];
      Line* shown = ch.Displayed();
      for (int r = 0; r < 15; ++r) {
        grid[r] = &shown[r];
        if ((ch.DisplayedRows() & (1u << r)) && LineHasText(shown[r])) rows |= static_cast<uint16_t>(1u << r);
      }
      if (rows) {
        EmitBlock(ch, rows, grid, nFrame, 0);
      } else if (ch.m_bShown) {
        ch.m_bClearPending = true;
        ch.m_nClearFrame = nFrame;
        ch.m_nClearMode = 0;
        ch.m_bShown = false;
      }
      break;
    }
    case Cea608Cmd::CR:
      if (ch.m_mode == Channel::RollUp) {
        EmitRollUpLine(ch);
        ch.m_roll.emplace_back();
        while (static_cast<int>(ch.m_roll.size()) > ch.m_nRollRows) ch.m_roll.pop_front();
        ch.m_nCol = 0;
        ch.m_nRowStartCol = 0;
      } else if (ch.m_mode == Channel::Text) {
        TextLineDone(ch, nFrame);
      }
      break;
    case Cea608Cmd::BS: {
      if (ch.m_mode == Channel::Text) {
        if (!ch.m_strText.empty()) {
          ch.m_strText.pop_back();
          ch.m_textAttr.pop_back();
        }
        break;
      }
      Line* l = ch.CurrentLine();
      if (l && ch.m_nCol > 0) {
        --ch.m_nCol;
        if (ch.m_nCol < 32) (*l)[ch.m_nCol] = Cell();
      }
      break;
    }
    case Cea608Cmd::DER: {
      Line* l = ch.CurrentLine();
      if (l)
        for (int i = ch.m_nCol; i < 32; ++i) (*l)[i] = Cell();
      break;
    }
    case Cea608Cmd::TO1:
    case Cea608Cmd::TO2:
    case Cea608Cmd::TO3: {
      const bool bAtRowStart = ch.m_nCol == ch.m_nRowStartCol;
      ch.m_nCol = std::min(32, ch.m_nCol + 1 + static_cast<int>(p.m_cmd) - static_cast<int>(Cea608Cmd::TO1));
      if (bAtRowStart) ch.m_nRowStartCol = ch.m_nCol;  // the tab offset of the preamble's indent
      break;
    }
    case Cea608Cmd::FON:
      ch.m_attr.m_bFlash = true;
      if (ch.m_mode != Channel::Text) putCode(false);
      break;
    case Cea608Cmd::FBK:
    case Cea608Cmd::FBKU:
      ch.m_attr.m_nColour = kCaptionColourBlack;
      ch.m_attr.m_bUnderline = p.m_cmd == Cea608Cmd::FBKU;
      if (ch.m_mode != Channel::Text) putCode(true);
      break;
    case Cea608Cmd::BT:
      ch.m_attr.m_nBackground = 0;
      if (ch.m_mode != Channel::Text) putCode(true);
      break;
    default:
      break;
  }
}

void CCapDecoder::EmitBlock(Channel& ch, uint16_t rowMask, const Line* const* grid, uint32_t nStart, int nMode) {
  if (!m_pEmit) m_pEmit.reset(new EmitScratch);
  DecodedLine* lines = m_pEmit->lines;
  size_t nLines = 0;
  for (int r = 1; r <= 15; ++r) {
    if (!(rowMask & (1u << (r - 1)))) continue;
    ExtractLine(*grid[r - 1], r, lines[nLines]);
    if (lines[nLines].m_nLen > 0) ++nLines;
  }
  size_t b = 0;
  while (b < nLines) {
    size_t e = b + 1;
    // At most four lines per row: what the caption-device layout takes in one cell.
    while (e < nLines && e - b < 4 && lines[e].m_nRow == lines[e - 1].m_nRow + 1 &&
           Classify(lines, b, e + 1) != Align::None)
      ++e;
    CaptionRowOut& row = m_pEmit->row;
    ResetRow(row);
    row.m_nStartFrame = nStart;
    row.m_nDisplayMode = nMode;
    Align a = Classify(lines, b, e);
    int nMinCol = 32;
    for (size_t i = b; i < e; ++i) nMinCol = std::min(nMinCol, lines[i].m_nCol);
    row.m_nScreenColumn = nMinCol;
    switch (a) {
      case Align::Centre:
        row.m_nJustify = 2;
        row.m_fHorzPos = -1.0f;
        break;
      case Align::Right:
        row.m_nJustify = 4;
        row.m_fHorzPos = -2.0f;
        break;
      default:
        row.m_nJustify = 1;
        row.m_fHorzPos = lines[b].m_nCol == 0 ? 0.0f : static_cast<float>(lines[b].m_nCol) / 32.0f;
        break;
    }
    int nTop = lines[b].m_nRow, nBottom = lines[e - 1].m_nRow;
    row.m_nScreenRow = nMode >= 2 && nMode <= 4 ? nBottom : nTop;
    row.m_fVertPos = nBottom == 15 ? -2.0f : Cea608RowToVertPosition(row.m_nScreenRow);
    for (size_t i = b; i < e; ++i) {
      if (i > b) {
        row.m_strText += u'\r';
        row.m_vecAttr.push_back(CaptionCharAttr());
      }
      row.m_strText += lines[i].m_text;
      row.m_vecLineRows.push_back(static_cast<uint8_t>(lines[i].m_nRow));
      row.m_vecLineColumns.push_back(static_cast<uint8_t>(lines[i].m_nCol));
      row.m_vecAttr.insert(row.m_vecAttr.end(), lines[i].m_attr.begin(), lines[i].m_attr.end());
    }
    WriteRow(ch, row);
    b = e;
  }
  if (nLines > 0) ch.m_bShown = true;
}

void CCapDecoder::EmitRollUpLine(Channel& ch) {
  if (ch.m_roll.empty() || !LineHasText(ch.m_roll.back()) || !ch.m_bBlockOpen) {
    ch.m_bBlockOpen = false;
    return;
  }
  // The line as it stands now (the rows written for it do not change the window).
  const Line l = ch.m_roll.back();
  const Line* grid[15] = {};
  grid[ch.m_nBaseRow - 1] = &l;
  ch.m_bBlockOpen = false;
  EmitBlock(ch, static_cast<uint16_t>(1u << (ch.m_nBaseRow - 1)), grid, ch.m_nBlockStart, ch.m_nBlockMode);
}

// A paint-on caption is the displayed memory once its painting is done: Resume Direct Captioning erases
// nothing, so every row on screen (of an earlier paint-on caption, or of the pop-on caption it paints into)
// stays with it until an erase or an End Of Caption takes it away.
void CCapDecoder::EmitPaintOn(Channel& ch) {
  if (!ch.m_bBlockOpen) return;
  ch.m_bBlockOpen = false;
  const Line* grid[15];
  uint16_t rows = 0;
  Line* shown = ch.Displayed();
  for (int r = 0; r < 15; ++r) {
    grid[r] = &shown[r];
    if ((ch.DisplayedRows() & (1u << r)) && LineHasText(shown[r])) rows |= static_cast<uint16_t>(1u << r);
  }
  if (rows) EmitBlock(ch, rows, grid, ch.m_nBlockStart, 1);
}

void CCapDecoder::EmitClear(Channel& ch) {
  ch.m_bClearPending = false;
  CaptionRowOut row;
  row.m_nStartFrame = ch.m_nClearFrame;
  row.m_nDisplayMode = ch.m_nClearMode;
  WriteRow(ch, row);
}

void CCapDecoder::TextLineDone(Channel& ch, uint32_t nFrame) {
  std::u16string text = ch.m_strText;
  std::vector<CaptionCharAttr> attr = ch.m_textAttr;
  ch.m_strText.clear();
  ch.m_textAttr.clear();
  if (text.empty()) return;
  if (ch.m_nIndex == kCaptionChannelT2) {
    if (m_bWebTv && IsValidWebTvLink(text)) {
      m_strPendingLink = text;
      return;
    }
    if (m_bWinkText) {
      for (char16_t c : text) m_strPendingWink += static_cast<char>(c & 0x7F);
      return;
    }
  }
  CaptionRowOut row;
  row.m_nStartFrame = ch.m_nTextStart;
  row.m_strText = text;
  row.m_vecAttr = attr;
  row.m_fHorzPos = 0.0f;
  row.m_nJustify = 1;
  WriteRow(ch, row);
}

void CCapDecoder::WriteRow(Channel& ch, CaptionRowOut& row) {
  if (!Wants(ch.m_nIndex) || m_bSinkFailed || !m_pSink) return;
  bool bClear = row.m_strText.empty();
  if (!bClear && ch.m_bClearPending) {
    if (row.m_nStartFrame <= ch.m_nClearFrame + 2) ch.m_bClearPending = false;
    else EmitClear(ch);
  }
  row.m_nChannel = ch.m_nIndex;
  row.m_nTimeCodeMode = m_nTimeCodeMode;
  if (!bClear) {
    if (m_bPendingVChip) {
      row.m_bHasVChip = true;
      row.m_vchip = m_pendingVChip;
      m_bPendingVChip = false;
    }
    row.m_strWebTvLink.swap(m_strPendingLink);
    m_strPendingLink.clear();
    row.m_strWinkText.swap(m_strPendingWink);
    m_strPendingWink.clear();
    row.m_strWinkXds.swap(m_strPendingWinkXds);
    m_strPendingWinkXds.clear();
  }
  if (!m_pSink->WriteRow(row)) {
    m_bSinkFailed = true;
    return;
  }
  ++m_nCurrentRow;
  m_bRowsChanged = true;
  if (m_pNotify) m_pNotify->OnRowWritten(m_nCurrentRow, ch.m_nIndex);
}

void CCapDecoder::FlushChannel(Channel& ch) {
  if (ch.m_mode == Channel::RollUp) EmitRollUpLine(ch);
  if (ch.m_mode == Channel::PaintOn) EmitPaintOn(ch);
  if (ch.m_mode == Channel::Text && !ch.m_strText.empty()) TextLineDone(ch, 0);
  if (ch.m_bClearPending) EmitClear(ch);
}

void CCapDecoder::HandleXdsPair(Field& f, uint8_t b1, uint8_t b2) {
  if (b1 == 0x0F) {
    if (f.m_bInXds) {
      f.m_xds.push_back(b1);
      f.m_xds.push_back(b2);
      XdsPacketDone(f.m_xds);
    }
    f.m_bInXds = false;
    f.m_xds.clear();
    return;
  }
  if (b1 & 1) {  // start of a packet of a class
    f.m_xds.assign({b1, b2});
    f.m_bInXds = true;
  } else if (!f.m_xds.empty() && (f.m_xds[0] + 1) == b1) {
    f.m_bInXds = true;  // continue the interrupted packet
  } else {
    f.m_bInXds = false;
    f.m_xds.clear();
  }
}

void CCapDecoder::XdsPacketDone(const std::vector<uint8_t>& pkt) {
  CXdsPacket x;
  if (!CXdsPacket::Parse(pkt.data(), pkt.size(), x)) return;
  CaptionVChipRating r;
  if (m_bVChip && x.ToVChip(r)) {
    m_bPendingVChip = true;
    m_pendingVChip = r;
  }
  if (m_bWinkXds && x.m_nClass == kXdsPrivate) m_strPendingWinkXds.assign(x.m_data.begin(), x.m_data.end());
}
