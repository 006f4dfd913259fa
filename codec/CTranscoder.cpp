// CEA-608 to CEA-708 transcoder: 608 control codes and characters of one channel as DTVCC commands.
#include "codec/CTranscoder.h"

#include "codec/Cea608Codes.h"
#include "codec/Cea708Charset.h"

namespace {

// DTVCC command codes used here (CEA-708 7.1.4).
constexpr uint8_t kBS = 0x08, kCR = 0x0D;
constexpr uint8_t kCW0 = 0x80, kCLW = 0x88, kDSW = 0x89, kHDW = 0x8A, kDLW = 0x8C, kSPA = 0x90, kSPC = 0x91,
                  kSPL = 0x92, kDF0 = 0x98;

// Foreground colours of the 608 colours (White, Green, Blue, Cyan, Red, Yellow, Magenta, Black), solid.
constexpr uint8_t kColour708[8] = {0x2A, 0x08, 0x02, 0x0A, 0x20, 0x28, 0x22, 0x00};

}  // namespace

void CTranscoder::Setup(int nChannel, int nService, const std::string& strLanguage) {
  m_nChannel = nChannel & 3;
  m_nService = (nService >= 1 && nService <= 6) ? nService : 0;
  m_strLanguage = strLanguage;
  Reset();
}

void CTranscoder::Reset() {
  m_nFieldDataChannel = -1;
  m_bText = m_bXds = false;
  m_lastCtrl1 = m_lastCtrl2 = 0;
  m_bLastWasCtrl = false;
  m_nMode = 0;
  for (bool& b : m_bDefined) b = false;
  m_nFront = kPopWindowA;
  m_nCurrent = -1;
  m_nRow = 14;
  m_nColumn = 0;
  m_nBaseRow = 15;
  m_nRollRows = 0;
}

void CTranscoder::Feed(int nField, uint8_t b1, uint8_t b2, std::vector<Command>& out) {
  if (!IsEnabled() || nField != m_nChannel / 2) return;
  b1 &= 0x7F;
  b2 &= 0x7F;
  if (b1 == 0 && b2 == 0) return;
  // XDS shares field 2 with CC3 and CC4: its bytes run from a start code to the end code 0x0F.
  if (b1 >= 0x01 && b1 <= 0x0F) {
    m_bXds = b1 != 0x0F;
    m_bLastWasCtrl = false;
    return;
  }
  if (Cea608IsControlPair(b1, b2)) {
    m_bXds = false;
    const bool bRepeat = m_bLastWasCtrl && b1 == m_lastCtrl1 && b2 == m_lastCtrl2;
    m_lastCtrl1 = b1;
    m_lastCtrl2 = b2;
    m_bLastWasCtrl = !bRepeat;  // a control code is sent twice; the copy is dropped
    if (bRepeat) return;
    const Cea608Pair p = Cea608Classify(b1, b2);
    m_nFieldDataChannel = p.m_nDataChannel;
    if (p.m_nDataChannel != m_nChannel % 2) return;
    Control(p, out);
    return;
  }
  m_bLastWasCtrl = false;
  if (m_bXds || b1 < 0x20 || m_nFieldDataChannel != m_nChannel % 2 || m_bText) return;
  const Cea608Pair p = Cea608Classify(b1, b2);
  if (p.m_kind != Cea608PairKind::Chars) return;
  if (p.m_ch1) Text(p.m_ch1, out);
  if (p.m_ch2) Text(p.m_ch2, out);
}

int CTranscoder::PenWindow() const {
  if (m_nMode >= 2) return kRollUpWindow;
  if (m_nMode == 1) return m_nFront;
  return m_nFront == kPopWindowA ? kPopWindowB : kPopWindowA;
}

void CTranscoder::Define(int nWindow, bool bVisible, std::vector<Command>& out) {
  // Pop-on windows cover the 15 x 32 caption area from its top-left corner; the roll-up window stands on
  // the base row with its lower-left corner.
  const bool bRoll = nWindow == kRollUpWindow;
  const int nRows = bRoll ? m_nRollRows : 15;
  const int nAnchorV = bRoll ? (m_nBaseRow - 1) * 5 : 0;
  const int nAnchorPoint = bRoll ? 6 : 0;
  const int nWindowStyle = bRoll ? 4 : 1;  // predefined roll-up / pop-up styles
  out.push_back({static_cast<uint8_t>(kDF0 + nWindow), static_cast<uint8_t>((bVisible ? 0x20 : 0) | 0x18),
                 static_cast<uint8_t>(nAnchorV), 0, static_cast<uint8_t>(nAnchorPoint << 4 | (nRows - 1)), 31,
                 static_cast<uint8_t>(nWindowStyle << 3 | 1)});
  m_bDefined[nWindow] = true;
  m_nCurrent = nWindow;  // a definition makes the window current
}

void CTranscoder::Select(int nWindow, std::vector<Command>& out) {
  if (!m_bDefined[nWindow]) {
    Define(nWindow, nWindow == kRollUpWindow || (m_nMode == 1 && nWindow == m_nFront), out);
    return;
  }
  if (m_nCurrent != nWindow) {
    out.push_back({static_cast<uint8_t>(kCW0 + nWindow)});
    m_nCurrent = nWindow;
  }
}

void CTranscoder::PenLocation(std::vector<Command>& out) {
  out.push_back({kSPL, static_cast<uint8_t>(m_nRow & 0x0F), static_cast<uint8_t>(m_nColumn & 0x3F)});
}

void CTranscoder::PenStyle(bool bItalic, bool bUnderline, int nColour, std::vector<Command>& out) {
  out.push_back({kSPA, 0x05, static_cast<uint8_t>((bItalic ? 0x80 : 0) | (bUnderline ? 0x40 : 0))});
  out.push_back({kSPC, kColour708[nColour & 7], 0x00, 0x00});
}

void CTranscoder::LeaveRollUp(std::vector<Command>& out) {
  if (m_nMode < 2) return;
  if (m_bDefined[kRollUpWindow]) out.push_back({kDLW, 1 << kRollUpWindow});
  m_bDefined[kRollUpWindow] = false;
  if (m_nCurrent == kRollUpWindow) m_nCurrent = -1;
  m_nRollRows = 0;
}

void CTranscoder::Control(const Cea608Pair& p, std::vector<Command>& out) {
  const int nBack = m_nFront == kPopWindowA ? kPopWindowB : kPopWindowA;
  switch (p.m_kind) {
    case Cea608PairKind::Command:
      switch (p.m_cmd) {
        case Cea608Cmd::RCL:
          m_bText = false;
          LeaveRollUp(out);
          m_nMode = 0;
          break;
        case Cea608Cmd::RDC:
          m_bText = false;
          LeaveRollUp(out);
          m_nMode = 1;
          Select(m_nFront, out);
          out.push_back({kDSW, static_cast<uint8_t>(1 << m_nFront)});
          break;
        case Cea608Cmd::RU2:
        case Cea608Cmd::RU3:
        case Cea608Cmd::RU4: {
          m_bText = false;
          const int nRows = p.m_cmd == Cea608Cmd::RU2 ? 2 : p.m_cmd == Cea608Cmd::RU3 ? 3 : 4;
          if (m_nMode < 2) {
            // Entering roll-up erases what pop-on or paint-on showed.
            const uint8_t nMask = (m_bDefined[kPopWindowA] ? 1 : 0) | (m_bDefined[kPopWindowB] ? 2 : 0);
            if (nMask) out.push_back({kDLW, nMask});
            m_bDefined[kPopWindowA] = m_bDefined[kPopWindowB] = false;
            m_nCurrent = -1;
          }
          m_nMode = nRows;
          if (m_nRollRows != nRows) {
            m_nRollRows = nRows;
            Define(kRollUpWindow, true, out);
          }
          m_nRow = nRows - 1;
          m_nColumn = 0;
          break;
        }
        case Cea608Cmd::TR:
        case Cea608Cmd::RTD:
          m_bText = true;
          break;
        case Cea608Cmd::EOC:
          LeaveRollUp(out);
          m_nMode = 0;
          if (!m_bDefined[nBack]) Define(nBack, false, out);
          // The window being loaded comes into view and the one in view goes: the memories flip.
          out.push_back({kHDW, static_cast<uint8_t>(1 << m_nFront)});
          out.push_back({kDSW, static_cast<uint8_t>(1 << nBack)});
          m_nFront = nBack;
          break;
        case Cea608Cmd::EDM:
          if (m_nMode >= 2) {
            if (m_bDefined[kRollUpWindow]) out.push_back({kCLW, 1 << kRollUpWindow});
          } else if (m_bDefined[m_nFront]) {
            out.push_back({kCLW, static_cast<uint8_t>(1 << m_nFront)});
          }
          break;
        case Cea608Cmd::ENM:
          if (m_bDefined[nBack]) out.push_back({kCLW, static_cast<uint8_t>(1 << nBack)});
          break;
        case Cea608Cmd::CR:
          if (m_nMode >= 2 && !m_bText) {
            Select(kRollUpWindow, out);
            out.push_back({kCR});
            m_nColumn = 0;
            StartLine();
          }
          break;
        case Cea608Cmd::BS:
          if (m_bText) break;
          Select(PenWindow(), out);
          out.push_back({kBS});
          if (m_nColumn > 0) --m_nColumn;
          break;
        case Cea608Cmd::TO1:
        case Cea608Cmd::TO2:
        case Cea608Cmd::TO3:
          if (m_bText) break;
          m_nColumn += p.m_cmd == Cea608Cmd::TO1 ? 1 : p.m_cmd == Cea608Cmd::TO2 ? 2 : 3;
          if (m_nColumn > 31) m_nColumn = 31;
          Select(PenWindow(), out);
          PenLocation(out);
          break;
        case Cea608Cmd::BT:
        case Cea608Cmd::FBK:
        case Cea608Cmd::FBKU:
          if (!m_bText) CodeCell(true);
          break;
        default:
          break;  // DER, FON and the alarm codes carry nothing 708 keeps
      }
      break;
    case Cea608PairKind::Preamble:
      if (m_bText) break;
      StartLine();
      m_nColumn = p.m_nIndent < 0 ? 0 : p.m_nIndent;
      if (m_nMode >= 2) {
        if (p.m_nRow != m_nBaseRow) {
          m_nBaseRow = p.m_nRow;
          Define(kRollUpWindow, true, out);  // the window moves to the new base row, keeping its text
        }
        m_nRow = m_nRollRows - 1;
      } else {
        m_nRow = p.m_nRow - 1;
      }
      Select(PenWindow(), out);
      PenLocation(out);
      PenStyle(p.m_bItalic, p.m_bUnderline, p.m_nIndent < 0 ? int(p.m_colour) : 0, out);
      break;
    case Cea608PairKind::MidRow:
      if (m_bText) break;
      m_bStylePending = true;
      m_bPendingItalic = p.m_bItalic;
      m_bPendingUnderline = p.m_bUnderline;
      m_nPendingColour = p.m_bItalic ? 0 : int(p.m_colour);
      CodeCell(false);
      break;
    case Cea608PairKind::Background:
      if (!m_bText) CodeCell(true);
      break;
    case Cea608PairKind::Special:
      if (!m_bText && p.m_ch1) Text(p.m_ch1, out);
      break;
    case Cea608PairKind::Extended:
      if (m_bText || !p.m_ch1) break;
      // An extended character replaces the basic character sent before it.
      Select(PenWindow(), out);
      out.push_back({kBS});
      if (m_nColumn > 0) --m_nColumn;
      Text(p.m_ch1, out);
      break;
    default:
      break;
  }
}

void CTranscoder::CodeCell(bool bBacksOver) {
  // A code that backs over the space before it takes that space's cell, which is written already.
  m_bCodeCell = m_bLineHasText && !(bBacksOver && m_bLastWasSpace);
}

void CTranscoder::StartLine() {
  m_bCodeCell = m_bLineHasText = m_bLastWasSpace = false;
  m_bStylePending = false;  // a preamble sets its own style
}

void CTranscoder::Text(char16_t ch, std::vector<Command>& out) {
  const bool bSpace = ch == u' ' || ch == u'\u00A0';
  const bool bStyle = m_bStylePending;
  m_bStylePending = false;
  if (m_bCodeCell) {
    m_bCodeCell = false;
    Text(u' ', out);  // the code's cell, in the look before the code
  }
  if (bStyle) {
    Select(PenWindow(), out);
    PenStyle(m_bPendingItalic, m_bPendingUnderline, m_nPendingColour, out);
  }
  if (m_nColumn > 31) return;  // 608 writes nothing past column 32
  m_bLineHasText = true;
  m_bLastWasSpace = bSpace;
  Select(PenWindow(), out);
  uint8_t bytes[3];
  const size_t n = UnicodeToCea708(ch, bytes);
  out.emplace_back(bytes, bytes + n);
  ++m_nColumn;
}
