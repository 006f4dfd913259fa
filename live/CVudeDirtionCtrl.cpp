/*
 * Turns typed keys into live captions: text is kept twice, in this control and in m_mirror, and
 * goes to the caption device word by word or line by line while each line becomes a row of the
 * document. A key passes PreTranslateMessage and OnChar, which wraps long lines and hands due text
 * to SendRange and SendCharAt; CommitLine stores the finished line. m_nLastSent is the border they
 * share: text up to it has been sent and the editing keys work behind it. Start must succeed
 * before keys or timers have any effect, and Stop sends what is left. Two idle timers post an
 * Enter and a close-device message back through the same key path.
 */
#include "live/CVudeDirtionCtrl.h"

#include <algorithm>
#include <cstdio>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "document/ColorIndexMaps.h"
#include "platform/CAtomicFile.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CaptionColorTable.h"

namespace {

// Three parallel arrays: index i of each belongs to the same key message. They are shared by the
// whole process rather than held per control, and Start empties them.
std::vector<uint32_t> g_logMessages, g_logWParams, g_logLParams;

// Scan codes of the US layout (set 1) by virtual-key code; 0 for keys without one here.
uint8_t ScanCodeOf(uint16_t vk) {
  // One byte per letter in virtual-key order, so the index is vk - VK_A. The literal must keep
  // exactly one entry per letter or the later letters shift.
  static const char kLetters[] = "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1F\x14"
                                 "\x16\x2F\x11\x2D\x15\x2C";
  if (vk >= VK_A && vk <= VK_Z) return static_cast<uint8_t>(kLetters[vk - VK_A]);
  // The keys 1 to 9 run on from 0x02, so 0x31 gives 0x02 and 0x39 gives 0x0A. The 0 key comes
  // after 9 on the keyboard and has its own case below.
  if (vk >= 0x31 && vk <= VK_9) return static_cast<uint8_t>(0x02 + (vk - 0x31));
  switch (vk) {
    case VK_0: return 0x0B;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_SHIFT: return 0x2A;
    case VK_CONTROL: return 0x1D;
    case VK_MENU: return 0x38;
    case VK_ESCAPE: return 0x01;
    case VK_SPACE: return 0x39;
    case VK_PRIOR: return 0x49;
    case VK_NEXT: return 0x51;
    case VK_END: return 0x4F;
    case VK_HOME: return 0x47;
    case VK_LEFT: return 0x4B;
    case VK_UP: return 0x48;
    case VK_RIGHT: return 0x4D;
    case VK_DOWN: return 0x50;
    case VK_INSERT: return 0x52;
    case VK_DELETE: return 0x53;
    case VK_OEM_1: return 0x27;
    case VK_OEM_PLUS: return 0x0D;
    case VK_OEM_COMMA: return 0x33;
    case VK_OEM_MINUS: return 0x0C;
    case VK_OEM_PERIOD: return 0x34;
    case VK_OEM_2: return 0x35;
    case VK_OEM_3: return 0x29;
    case VK_OEM_4: return 0x1A;
    case VK_OEM_5: return 0x2B;
    case VK_OEM_6: return 0x1B;
    case VK_OEM_7: return 0x28;
    default: break;
  }
  // F1 to F10 are consecutive, 0x3B to 0x44. Later function keys fall through to 0.
  if (vk >= VK_F1 && vk <= VK_F1 + 9) return static_cast<uint8_t>(0x3B + (vk - VK_F1));
  return 0;
}

// The mask bit is tested as well, because an effect bit means nothing in a format whose mask
// leaves it out.
bool IsItalic(const CHARFORMAT2W& cf) { return (cf.dwMask & CFM_ITALIC) && (cf.dwEffects & CFE_ITALIC); }
// Automatic colour and plain black (0) both count as no colour, so they cost no extra column in
// ExtraColumnsOfLine.
bool IsColoured(const CHARFORMAT2W& cf) {
  return (cf.dwMask & CFM_COLOR) && !(cf.dwEffects & CFE_AUTOCOLOR) && cf.crTextColor != 0;
}

}  // namespace

// Builds the lParam of a Windows key message: repeat count 1 in the low word, the scan code from
// bit 16, extended key in bit 24, Alt in bit 29. A key-up sets bits 30 and 31 together, a repeated
// key-down bit 30 alone. Enter gives 0x001C0001 going down and 0xC01C0001 coming up.
uint32_t KeyMessageLParam(const KeyStroke& key, bool bDown) {
  uint32_t l = 1u | (static_cast<uint32_t>(ScanCodeOf(key.nKey)) << 16);
  if (key.bExtended) l |= 1u << 24;
  if (key.nModifiers & KEYMOD_ALT) l |= 1u << 29;
  if (!bDown)
    l |= 0xC0000000u;
  else if (key.bAutoRepeat)
    l |= 1u << 30;
  return l;
}

const std::vector<uint32_t>& CVudeDirtionCtrl::LogMessages() { return g_logMessages; }
const std::vector<uint32_t>& CVudeDirtionCtrl::LogWParams() { return g_logWParams; }
const std::vector<uint32_t>& CVudeDirtionCtrl::LogLParams() { return g_logLParams; }

CVudeDirtionCtrl::CVudeDirtionCtrl(ILiveCaptionHost& host) : m_host(host) {}

// Timers are registered under this object's address, so they have to go before the object does.
CVudeDirtionCtrl::~CVudeDirtionCtrl() { m_host.Timers().KillAll(this); }

// ---- Start, stop, reset ----------------------------------------------------------------------------------

bool CVudeDirtionCtrl::Start(CQuilloDoc* pDoc, CCaptionControl* pFacade, CCaptionEditCtrl* pViewCaption,
                             std::recursive_mutex* pViewLock, int nStartRow, ReadTimecodeFn readTimecode,
                             int nFontPoints, bool bDeviceWasOpen) {
  // The document and the facade are required. The view control and its lock may be null, and the
  // code that uses them checks for that.
  if (pDoc == nullptr || pFacade == nullptr) return false;
  m_pDoc = pDoc;
  m_pFacade = pFacade;
  m_pViewCaption = pViewCaption;
  m_pViewLock = pViewLock;
  m_readTimecode = std::move(readTimecode);
  g_logMessages.clear();
  g_logWParams.clear();
  g_logLParams.clear();
  m_pDoc->GetGridFont(m_cfGrid);
  m_cfTyping = m_cfGrid;
  m_cfTyping.dwMask |= CFM_SIZE;
  // Rich edit heights are in twips, 20 to the point: 24 points give 480.
  m_cfTyping.yHeight = nFontPoints * 20;
  // Has to be set before Reset, which returns at once while the control is not started.
  m_bStarted = true;
  Reset(std::max(nStartRow, 1));
  m_wNotifySent = 0;
  m_wNotifyAcknowledged = 0;
  // A device that was already open is reinitialised by the first PrepareOutput, not here, so
  // starting alone sends nothing.
  m_bReinitPending = bDeviceWasOpen;
  return true;
}

// Brings both controls, the view and the position fields back to an empty text, then inserts a
// fresh live row at nStartRow. Since it adds a row to the document, calling it twice leaves two
// rows.
void CVudeDirtionCtrl::Reset(int nStartRow) {
  if (!m_bStarted) return;
  m_nCommittedLine = 0;
  m_nLineStart = m_nWordStart = 0;
  // -1 means nothing sent, which makes m_nLastSent + 1 the first unsent position, here 0.
  m_nLastSent = -1;
  // Makes the next character sent open a caption row through BeginCaptionRow.
  m_bRowPending = true;
  m_bSkipSpace = false;
  m_nCharsSent = 0;
  m_nExtraColumns = 0;
  RecalcCharsPerLine();
  // Both controls get the same text, format and limit, because positions found in one are used in
  // the other.
  for (CRichEditCtrlU* c : {static_cast<CRichEditCtrlU*>(this), static_cast<CRichEditCtrlU*>(&m_mirror)}) {
    c->SetTextEx(u"");
    c->SetDefaultCharFormat(m_cfTyping);
    c->SetSel(0, -1);
    c->SetSelectionCharFormat(m_cfTyping);
    c->SetSel(0, 0);
    c->LimitText(kTextLimit);
  }
  {
    // The lock object stays empty when there is no view lock; otherwise it is held to the end of
    // this block, while the view control is changed.
    std::unique_lock<std::recursive_mutex> lock;
    if (m_pViewLock != nullptr) lock = std::unique_lock<std::recursive_mutex>(*m_pViewLock);
    if (m_pViewCaption != nullptr) {
      m_pViewCaption->SetTextEx(u"");
      m_pViewCaption->SetSel(0, 0);
      m_pViewCaption->SetDefaultCharFormat(m_cfGrid);
      PARAFORMAT2 pf;
      pf.dwMask = PFM_ALIGNMENT;
      pf.wAlignment = PFA_LEFT;
      m_pViewCaption->SetParaFormat(pf);
    }
    m_lineBuilder.SetDefaultCharFormat(m_cfGrid);
  }
  // The first live row goes in at the start row itself: its pending stamp then lands on it, and no row
  // that was there before has its time changed.
  m_nCurrentRow = nStartRow;
  InsertLiveRow(false);
  m_host.TextChanged();
}

bool CVudeDirtionCtrl::Stop(int* pNextRow) {
  // The timers go first, so that no new automatic Enter or device close is posted while the rest
  // of the text is being sent.
  m_host.Timers().KillTimer(this, IDT_LIVE_FLUSH_WORD);
  m_host.Timers().KillTimer(this, IDT_LIVE_DEVICE_TIMEOUT);
  m_bFlushArmed = m_bCloseArmed = false;
  if (m_bStarted && GetLineCount() > 0) {
    if (m_bKeystrokeLog) WriteKeystrokeLog();
    FlushUnsent();
  }
  if (pNextRow != nullptr) *pNextRow = m_nCurrentRow + 1;
  // Cleared last, because FlushUnsent does nothing once the control counts as stopped.
  m_bStarted = false;
  return true;
}

void CVudeDirtionCtrl::WriteKeystrokeLog() const {
  if (m_strKeystrokeLogFile.empty()) return;
  // What was typed stays the user's own: the log is created 0600.
  FILE* f = OpenOwnerOnlyFile(m_strKeystrokeLogFile);
  if (f == nullptr) return;   // skipped without a message
  // One message per line: message, wParam and lParam in decimal. The lParam goes through int32_t,
  // so a key-up, with bit 31 set, is written as a negative number: 0xC01C0001 becomes -1071906815.
  for (size_t i = 0; i < g_logMessages.size(); ++i)
    std::fprintf(f, "%ld,%ld,%ld\n", static_cast<long>(g_logMessages[i]), static_cast<long>(g_logWParams[i]),
                 static_cast<long>(static_cast<int32_t>(g_logLParams[i])));
  std::fclose(f);
}

// Sends from the first unsent position to the end of the text, whatever word or line delay is set.
// When the text ended in a break, SendRange has already committed the line and set m_bRowPending,
// so the empty last line does not overwrite that row.
bool CVudeDirtionCtrl::FlushUnsent() {
  if (!m_bStarted) return false;
  const long nEnd = m_mirror.GetTextLengthEx();
  if (m_nLastSent + 1 >= nEnd) return true;
  const bool ok = SendRange(m_nLastSent + 1, nEnd);
  // The last line has no line break yet: its row keeps what was typed, as a sent line would.
  if (!m_bRowPending) CommitLine(m_mirror.LineFromChar(nEnd));
  return ok;
}

// Inserts a document row at m_nCurrentRow, after moving on by one if bAdvance is set, and gives it
// the device's present roll-up depth, row and indent. The new row then waits for its start time in
// m_bStampPending.
bool CVudeDirtionCtrl::InsertLiveRow(bool bAdvance) {
  if (bAdvance) ++m_nCurrentRow;
  if (!m_pDoc->InsertRows(m_nCurrentRow, 1)) return false;
  const CaptionDeviceBlock& b = m_pFacade->GetBlock();
  m_pDoc->SetJustify(m_nCurrentRow, 1);
  m_pDoc->SetDisplayMode(m_nCurrentRow, b.RollUpLines);
  m_pDoc->SetVertPos(m_nCurrentRow, CQuilloDoc::RowToVertPosition(m_pFacade->m_nTannetYPos));
  // The indent is stored as a fraction of 32 columns: 8 becomes 0.25. BeginCaptionRow turns it
  // back into columns.
  m_pDoc->SetHorzPos(m_nCurrentRow, b.LeftIndent == 0 ? 0.0f : b.LeftIndent / 32.0f);
  m_pDoc->SetModifiedFlag(true);
  m_bStampPending = true;
  return true;
}

// ---- Messages ----------------------------------------------------------------------------------------------

bool CVudeDirtionCtrl::DispatchKey(const LiveKeyMessage& msg, char16_t ch) {
  // Keys handled here must not also enter a character; what is left over and carries a character
  // goes to OnChar.
  if (PreTranslateMessage(msg)) return true;
  if (msg.message == WM_KEYDOWN && ch != 0) {
    OnChar(ch, 1, msg.lParam >> 16);
    return true;
  }
  return false;
}

// Restarts both idle timers on key messages, down and up alike. A time-out of 0 switches that
// timer off.
void CVudeDirtionCtrl::RearmTimers(const LiveKeyMessage& msg) {
  const bool bInjected = msg.extra == kLiveInjectedKeyMark;
  CTimerSet& timers = m_host.Timers();
  auto rearm = [&](std::recursive_mutex& cs, unsigned id, int32_t nTimeout, bool& bArmed) {
    std::lock_guard<std::recursive_mutex> lock(cs);
    if (nTimeout == 0) {
      if (bArmed) timers.KillTimer(this, id);
      // Injected keys do not restart a timer. Otherwise the Enter posted by the flush timer would
      // arm it again and empty lines would follow for as long as nobody typed.
      bArmed = false;
    } else if (!bInjected) {
      if (bArmed) timers.KillTimer(this, id);
      bArmed = timers.SetTimer(this, id, static_cast<uint32_t>(nTimeout)) != 0;
    }
  };
  rearm(m_csFlush, IDT_LIVE_FLUSH_WORD, m_pFacade->m_nLiveFlushLastTimeOut, m_bFlushArmed);
  rearm(m_csClose, IDT_LIVE_DEVICE_TIMEOUT, m_pFacade->m_nLiveCloseDeviceTimeout, m_bCloseArmed);
}

// Returns true when the message is used up here. Keys are logged before they are handled, so the
// log also holds the keys this method swallows and the injected Enter.
bool CVudeDirtionCtrl::PreTranslateMessage(const LiveKeyMessage& msg) {
  if (!m_bStarted) return false;
  const bool bKey = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP;
  if (bKey && m_bKeystrokeLog) {
    g_logMessages.push_back(msg.message);
    g_logWParams.push_back(msg.wParam);
    g_logLParams.push_back(msg.lParam);
  }
  // Posted by OnTimer when the device has been idle for its time-out.
  if (msg.message == WM_LIVE_CLOSE_DEVICE) {
    if (m_pFacade->IsDeviceOpen()) m_pFacade->CloseDevice();
    return true;
  }
  if (!bKey) return false;
  RearmTimers(msg);
  if (msg.message == WM_KEYDOWN) {
    switch (msg.wParam) {
      case VK_BACK: DeleteBack(); return true;
      // Swallowed, so that these keys cannot carry the caret back into text already sent. Left and
      // Right go through CaretLeft and CaretRight, which stop at the border.
      case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_UP: case VK_DOWN: return true;
      case VK_LEFT: CaretLeft(); return true;
      case VK_RIGHT: CaretRight(); return true;
      case VK_INSERT:
        if (m_host.IsShiftDown()) {
          PasteAsKeys();
          return true;
        }
        return false;
      case VK_DELETE: DeleteForward(); return true;
      default: return false;
    }
  }
  // The key-down has already done the deleting, so the matching key-up is used up too.
  if (msg.wParam == VK_BACK) return true;
  if (msg.wParam == VK_DELETE) {
    long s, e;
    GetSel(s, e);
    return e < m_nLineStart;
  }
  return false;
}

// Each timer works once: it is killed and marked unarmed, and the next real key arms it again. The
// work is posted as messages instead of being done here, so the automatic Enter takes the same way
// as a typed one. A tick that arrives after the time-out was set to 0 does nothing.
void CVudeDirtionCtrl::OnTimer(unsigned nIDEvent) {
  if (!m_bStarted) return;
  if (nIDEvent == IDT_LIVE_FLUSH_WORD && m_pFacade->m_nLiveFlushLastTimeOut != 0) {
    std::lock_guard<std::recursive_mutex> lock(m_csFlush);
    m_host.Timers().KillTimer(this, IDT_LIVE_FLUSH_WORD);
    m_bFlushArmed = false;
    KeyStroke enter;
    enter.nKey = VK_RETURN;
    m_host.PostToSelf({WM_KEYDOWN, VK_RETURN, KeyMessageLParam(enter, true), kLiveInjectedKeyMark});
    m_host.PostToSelf({WM_KEYUP, VK_RETURN, KeyMessageLParam(enter, false), kLiveInjectedKeyMark});
  } else if (nIDEvent == IDT_LIVE_DEVICE_TIMEOUT && m_pFacade->m_nLiveCloseDeviceTimeout != 0) {
    std::lock_guard<std::recursive_mutex> lock(m_csClose);
    m_host.Timers().KillTimer(this, IDT_LIVE_DEVICE_TIMEOUT);
    m_bCloseArmed = false;
    m_host.PostToSelf({WM_LIVE_CLOSE_DEVICE, 0, 0, 0});
  }
}

// ---- Character entry ---------------------------------------------------------------------------------------

void CVudeDirtionCtrl::InsertChar(CRichEditCtrlU& ctrl, char16_t ch) {
  // Backspace was carried out on its key-down by DeleteBack, so its character must not enter the
  // text.
  if (ch == 8) return;
  long s, e;
  ctrl.GetSel(s, e);
  // The selection is about to be replaced, so its length does not count against the limit.
  if (ctrl.GetTextLengthEx() - (e - s) >= kTextLimit) return;
  ctrl.ReplaceSel(std::u16string(1, ch == 13 ? u'\r' : ch));
}

// Enters the character in both controls, then lets Enter, space or an overlong line trigger
// sending. Insertion comes first because the methods called below read the caret and text from the
// mirror.
void CVudeDirtionCtrl::OnChar(uint32_t nChar, unsigned, unsigned) {
  if (!m_bStarted) return;
  std::lock_guard<std::recursive_mutex> lock(m_csChar);
  long ms, me;
  m_mirror.GetSel(ms, me);
  // Both ends of the selection must lie behind the last sent character. With m_nLastSent at 4, a
  // caret at 5 may type and one at 4 may not.
  if (!(ms > m_nLastSent && me > m_nLastSent)) return;
  const char16_t ch = static_cast<char16_t>(nChar);
  InsertChar(*this, ch);
  InsertChar(m_mirror, ch);
  // If this control ended up longer after an Enter, the mirror gets the missing break, or
  // positions in the two would drift apart.
  if (ch == 13 && GetTextLengthEx() > m_mirror.GetTextLengthEx()) {
    m_mirror.ReplaceSel(u"\r");
  }
  switch (ch) {
    case 13: OnNewLine(false, true); break;
    // OnSpace wants the caret as it was before the insertion, which is also the position of the
    // space.
    case 32: OnSpace(ms); break;
    case 8:
    case 9: break;
    default: CheckLineLength(); break;
  }
  UpdateLiveDisplay();
  m_host.TextChanged();
}

// Counts the columns that italics and colour cost, judged by the format of the line's first
// character, one for each. An italic, coloured line with 32 columns therefore wraps when its 31st
// character is typed.
int CVudeDirtionCtrl::ExtraColumnsOfLine(long nCaret) const {
  const long nFirst = m_mirror.LineIndex(m_mirror.LineFromChar(nCaret));
  const CHARFORMAT2W cf = m_mirror.GetCharFormatAt(nFirst);
  return (IsItalic(cf) ? 1 : 0) + (IsColoured(cf) ? 1 : 0);
}

bool CVudeDirtionCtrl::CheckLineLength() {
  const long caret = Caret();
  if (ExtraColumnsOfLine(caret) + (caret - m_nLineStart) > m_nCharsPerLine) return WrapLine(caret - 1);
  return false;
}

// Returns the position of the space in front of the word, not of its first letter. The line start
// comes back when there is no space to break at.
long CVudeDirtionCtrl::FindWordStart(long nPos) const {
  for (long p = nPos; p > m_nLineStart; --p)
    if (CharAt(p) == u' ') return p;
  return m_nLineStart;
}

// Breaks after the last space and carries the word down. With a limit of 10, "HELLO WORLD" has
// nPos 10 and its space at 5, so the break goes in at 6 and WORLD moves on. Without a space the
// break goes before the character just typed, and bAll makes OnNewLine send the whole line.
bool CVudeDirtionCtrl::WrapLine(long nPos) {
  m_nWordStart = FindWordStart(nPos);
  long nBreak = nPos;
  bool bAll = true;
  if (m_nWordStart > m_nLineStart) {
    nBreak = m_nWordStart + 1;
    bAll = false;
  }
  SetSelBoth(nBreak, nBreak);
  // OnNewLine sets the colour back to automatic. The format is kept and put back so that a wrapped
  // sentence goes on in the same look.
  CHARFORMAT2W kept;
  GetSelectionCharFormat(kept);
  ReplaceSelBoth(u"\r");
  OnNewLine(true, bAll);
  SetFormatBoth(kept);
  return true;
}

void CVudeDirtionCtrl::OnSpace(long nCaretBefore) {
  long caret = nCaretBefore + 1;
  bool bWrapped = false;
  // The space itself can be the character too many. It then stays at the end of the old line,
  // since WrapLine breaks behind it, and the new line starts empty.
  if (ExtraColumnsOfLine(caret) + (caret - m_nLineStart) > m_nCharsPerLine) {
    WrapLine(caret - 1);
    bWrapped = true;
    caret = Caret();
  }
  // Word-by-word sending. The excluded device type, and a m_nLiveSendWord of 0, get whole lines
  // from OnNewLine instead.
  if (m_pFacade->GetBlock().Profile.Type != kCapDevCavenaStu && m_pFacade->m_nLiveSendWord == 1) {
    long nDue = -1;
    if (FindDueWordStart(caret - 1, nDue) && nDue < caret - 1) {
      const long nEnd = FindWordEnd(nDue);
      if (nEnd >= 0) SendRange(nDue, nEnd);
    }
  }
  if (!bWrapped) m_nWordStart = nCaretBefore;
}

bool CVudeDirtionCtrl::OnNewLine(bool bMoveToLineEnd, bool bSendAll) {
  long caret = Caret();
  const int nLine = m_mirror.LineFromChar(caret);
  // A line is handled once; a caret still on the committed line or above it has nothing new to
  // send.
  if (nLine <= m_nCommittedLine) return false;
  if (bMoveToLineEnd) m_nWordStart = FindWordStart(caret);
  const int nType = m_pFacade->GetBlock().Profile.Type;
  // Enter, or a wrap without a space, sends everything up to and including the break. Otherwise
  // line mode sends the line that is now old enough, and word mode sends nothing here because
  // OnSpace does it.
  if (bSendAll) {
    SendRange(m_nLastSent + 1, caret);
  } else if (nType == kCapDevCavenaStu || m_pFacade->m_nLiveSendWord == 0) {
    long nDue = -1;
    if (FindDueLineStart(caret, nDue) && nDue < caret - 1) {
      const long nEnd = FindLineEnd(nDue);
      if (nEnd >= 0) SendRange(nDue, nEnd);
    }
  }
  CHARFORMAT2W autoColour;
  autoColour.dwMask = CFM_COLOR;
  autoColour.dwEffects = CFE_AUTOCOLOR;
  autoColour.crTextColor = 0;
  SetFormatBoth(autoColour);
  m_nCommittedLine = nLine;
  // Moved after sending, so that later length checks count from the new line.
  m_nLineStart = m_nWordStart = m_mirror.LineIndex(nLine);
  // After a wrap the caret stands before the carried word, and typing has to go on behind it.
  if (bMoveToLineEnd) {
    const long nEnd = m_mirror.LineIndex(nLine) + m_mirror.LineLength(m_mirror.LineIndex(nLine));
    SetSelBoth(nEnd, nEnd);
  }
  // Last, because it can shift every stored position.
  LimitLines();
  return true;
}

// Drops the oldest lines from both controls and moves the selection and stored positions back by
// the characters removed. With 40 removed, an m_nLastSent of 100 becomes 60. That field stops at
// -1, its value for nothing sent, the others at 0.
void CVudeDirtionCtrl::LimitLines() {
  const int nCount = GetLineCount();
  if (nCount <= kMaxLines) return;
  const int nRemoveLines = nCount - kMaxLines;
  const long nRemoved = m_mirror.LineIndex(nRemoveLines);
  if (nRemoved <= 0) return;
  long s, e;
  m_mirror.GetSel(s, e);
  DeleteBoth(0, nRemoved);
  s = std::max(0L, s - nRemoved);
  e = std::max(0L, e - nRemoved);
  SetSelBoth(s, e);
  m_nLastSent = std::max(-1L, m_nLastSent - nRemoved);
  m_nCommittedLine = std::max(0, m_nCommittedLine - nRemoveLines);
  m_nLineStart = std::max(0L, m_nLineStart - nRemoved);
  m_nWordStart = std::max(0L, m_nWordStart - nRemoved);
}

// ---- Finding what is due -----------------------------------------------------------------------------------

bool CVudeDirtionCtrl::FindDueWordStart(long nPos, long& nDue) const {
  const int nNeed = m_pFacade->m_nLiveDelayWords + 1;
  const long nLow = std::max(m_nLastSent + 1, 0L);
  nDue = -1;
  if (nPos < nLow) return false;
  long p = nPos;
  // The break or space that ended the last word is stepped over, so the count starts inside that
  // word.
  if (IsBreak(CharAt(p))) --p;
  if (p >= 0 && CharAt(p) == u' ') --p;
  if (p < nLow) return false;
  int nCount = 0;
  bool bInWord = false;
  for (; nCount < nNeed && p >= nLow; --p) {
    const char16_t c = CharAt(p);
    if (c == u' ') {
      if (bInWord) {
        ++nCount;
        nDue = p;
        bInWord = false;
      }
    } else if (IsBreak(c)) {
      // A break counts even with no word beside it, so empty lines use up the delay too.
      ++nCount;
      if (!bInWord) nDue = std::max(0L, p - 1);
      bInWord = false;
    } else {
      nDue = p;
      bInWord = true;
    }
  }
  if (bInWord) ++nCount;
  // Pulled back to the first unsent position, so that older text is sent and not jumped over.
  if (nDue > m_nLastSent + 1) nDue = m_nLastSent + 1;
  return nCount >= nNeed;
}

// Returns the end of the next word, exclusive, or -1 if no separator follows it before the caret.
// In "ONE TWO SIX " a start at 3 skips the space left over from ONE and gives 7, so " TWO" is sent
// and the next space stays behind for SIX.
long CVudeDirtionCtrl::FindWordEnd(long nStart) const {
  const long caret = Caret();
  long p = nStart;
  if (p < caret && (CharAt(p) == u' ' || IsBreak(CharAt(p)))) ++p;
  bool bPassed = false;
  while (p < caret) {
    const char16_t c = CharAt(p);
    if (c == u' ') {
      while (p + 1 < caret && CharAt(p + 1) == u' ') ++p;
      // After a run of spaces p is on the last one: the earlier ones go with this word, the last
      // with the next.
      if (bPassed) return p;
      ++p;   // no word yet: the word after the run
      continue;
    }
    if (IsBreak(c)) {
      if (bPassed) return p;
      // A wrap left the space before the break unsent: the word after the break is the one due.
      ++p;
      continue;
    }
    bPassed = true;
    ++p;
  }
  return -1;
}

bool CVudeDirtionCtrl::FindDueLineStart(long nPos, long& nDue) const {
  const int nNeed = m_pFacade->m_nLiveDelayLines + 1;
  int nLine = m_mirror.LineFromChar(nPos);
  int nSteps = 0;
  while (nSteps < nNeed && nLine > 0) {
    --nLine;
    ++nSteps;
  }
  nDue = m_mirror.LineIndex(nLine);
  return nSteps == nNeed && nDue >= m_nLastSent + 1;
}

long CVudeDirtionCtrl::FindLineEnd(long nStart) const {
  const long caret = Caret();
  for (long p = nStart; p < caret; ++p)
    if (IsBreak(CharAt(p))) return p + 1;
  return -1;
}

// ---- Sending ---------------------------------------------------------------------------------------------

void CVudeDirtionCtrl::PrepareOutput() {
  if (m_bReinitPending) {
    m_pFacade->ReinitDevice();
    m_bReinitPending = false;
  }
  m_pFacade->ClearOutput();
  if (m_pFacade->GetBlock().PassthroughOn) m_pFacade->StopPassthrough();
}

// Sends the half-open range nFrom to nTo and stops at the first failure. A break sends no
// character: it stores the line in the current document row and makes the next character open a
// new one.
bool CVudeDirtionCtrl::SendRange(long nFrom, long nTo) {
  PrepareOutput();
  long s, e;
  m_mirror.GetSel(s, e);
  bool ok = true;
  for (long p = std::max(nFrom, 0L); p < nTo && ok; ++p) {
    const char16_t c = CharAt(p);
    if (!IsBreak(c)) {
      ok = SendCharAt(p);
    } else {
      // A line with nothing sent still needs its own row, or CommitLine would overwrite the row of
      // the line before.
      if (m_bRowPending) BeginCaptionRow(p);
      CommitLine(m_mirror.LineFromChar(p));
      m_bRowPending = true;
      m_nLastSent = p;
    }
  }
  CaptionDeviceBlock& b = m_pFacade->GetBlock();
  // For this device type the batch ends with a CEA-608 roll-up pair, given room for two bytes. The
  // first byte follows the channel bits, the second the depth: 0x25 for up to two rows, 0x26 for
  // three, 0x27 for more.
  if (b.Profile.Type == kCapDevUltechSg401 && b.OutLen + 2 <= kCapDevOutMax) {
    const uint16_t ch = b.Channel;
    const uint8_t first = (ch & 0x22) ? 0x1C : (ch & 0x44) ? 0x15 : (ch & 0x88) ? 0x1D : 0x14;
    const uint8_t rollUp = b.RollUpLines <= 2 ? 0x25 : b.RollUpLines == 3 ? 0x26 : 0x27;
    b.Out[b.OutLen++] = first;
    b.Out[b.OutLen++] = rollUp;
  }
  if (b.OutLen > 0) m_pFacade->QueueOutput();
  m_pFacade->QueueStreamFlush();
  m_mirror.SetSel(s, e);
  return ok;
}

// Packs a format into the encoder's attribute word: colour index in the low four bits, 0 for
// automatic, italic at 0x10 and underline at 0x20. Italic text with colour index 4 gives 0x14.
uint16_t CVudeDirtionCtrl::AttributeWord(const CHARFORMAT2W& cf) const {
  uint16_t w = 0;
  if (!(cf.dwEffects & CFE_AUTOCOLOR)) w = static_cast<uint16_t>(RgbToColorIndex(cf.crTextColor) & 0x0F);
  w |= static_cast<uint16_t>((cf.dwEffects & (CFE_ITALIC | CFE_UNDERLINE)) << 3);
  return w;
}

// Sends one character, opening a caption row first when one is pending. The time stamp is dealt
// with before that, on the row current at that moment; a row opened further down sets
// m_bStampPending again and gets its time with the next character.
bool CVudeDirtionCtrl::SendCharAt(long nPos) {
  if (m_bStampPending && m_pFacade->GetBlock().MarkTimecode) {
    CTimecode tc;
    if (m_readTimecode && m_readTimecode(tc)) {
      m_pDoc->SetTimeCodeMode(tc.GetMode(), true);
      m_pDoc->SetStartTimeText(m_nCurrentRow, tc.GetText());
    }
  }
  m_bStampPending = false;
  PrepareOutput();
  bool result = true;
  if (m_bRowPending) {
    result = BeginCaptionRow(nPos);
    // The positioning bytes are dropped from the buffer here so that they do not go out again with
    // the character.
    m_pFacade->ClearOutput();
    m_bSkipSpace = true;
  }
  // Moved on before the outcome is known, so a character that fails, is skipped or does not fit is
  // not tried again.
  m_nLastSent = nPos;
  const CHARFORMAT2W cf = m_mirror.GetCharFormatAt(nPos);
  // The sent colour goes on this control alone. The mirror's formats are what is encoded and
  // stored in the document, so they must stay as typed.
  if (m_pFacade->m_nHLiteSentTannet) {
    long s, e;
    GetSel(s, e);
    CHARFORMAT2W sent;
    sent.dwMask = CFM_COLOR;
    sent.dwEffects = 0;
    sent.crTextColor = kSentColour;
    SetSel(nPos, nPos + 1);
    SetSelectionCharFormat(sent);
    SetSel(s, e);
  }
  const char16_t c = CharAt(nPos);
  if (c == u'\r') {
    m_bRowPending = true;
    return result;
  }
  // One space at the start of a caption row is dropped, typically the separator left unsent by the
  // word before. A second space would be sent.
  if (c == u' ' && m_bSkipSpace) {
    m_bSkipSpace = false;
    return result;
  }
  if (c == 0) return result;
  // The character is not sent but remains in the mirror, so CommitLine still writes it to the
  // document row.
  if (m_nCharsSent + m_nExtraColumns >= m_nCharsPerLine) return result;   // the caption row is full
  m_bSkipSpace = false;
  const char text[2] = {static_cast<char>(c & 0xFF), 0};
  const uint16_t attr = AttributeWord(cf);
  int nColumns = 0;
  CapDevEncodeLiveText(&m_pFacade->GetBlock(), text, &attr, &nColumns);
  m_nExtraColumns += nColumns;
  const bool ok = m_pFacade->QueueOutput();
  m_pFacade->ClearOutput();   // queued: the bytes leave once
  ++m_nCharsSent;
  return ok;
}

// Moves to a new document row, describes it in m_layout and sends its position to the device.
// m_bRowPending is cleared on success alone, so after a failure the next character tries to open a
// row again.
bool CVudeDirtionCtrl::BeginCaptionRow(long nPos) {
  PrepareOutput();
  InsertLiveRow(true);
  m_layout = CaptionLayoutInfo{};
  const CaptionDeviceBlock& b = m_pFacade->GetBlock();
  m_layout.Mode = b.RollUpLines;
  m_layout.BaseRow = m_pFacade->m_nTannetYPos;
  float x = 0.0f;
  m_pDoc->GetHorzPos(m_nCurrentRow, x);
  // The stored position is 0 for left, -1 for centre and -2 for right; other values are a fraction
  // of 32 columns. 0.25 gives 8.5 after rounding is added, cut to indent 8.
  if (x == 0.0f) {
    m_layout.BlockPos = kCapJustLeft;
  } else if (x == -1.0f) {
    m_layout.BlockPos = kCapJustCentre;
  } else if (x == -2.0f) {
    m_layout.BlockPos = kCapJustRight;
  } else {
    m_layout.BlockPos = 0;
    m_layout.Indent = std::clamp(static_cast<int>(x * 32.0f + 0.5f), 0, 31);
  }
  m_layout.Justify = kCapJustLeft;
  m_layout.RowCount = 1;
  const CHARFORMAT2W cf = m_mirror.GetCharFormatAt(nPos);
  const uint16_t attr = AttributeWord(cf);
  m_layout.FgColour = attr & 0x0F;
  int nBackType = 0, nBackValue = 0;
  m_pDoc->GetRowBackground(m_nCurrentRow, nBackType, nBackValue);
  m_layout.BgColour = nBackValue;
  m_layout.PadMode = m_pDoc->GetDeviceBackgroundType();
  m_layout.FirstAttr = attr;
  m_layout.HasAttribs = 1;
  m_nCharsSent = 0;
  int nColumns = 0;
  const bool ok = m_pFacade->SendRowPosition(&m_layout, 0, &nColumns);
  m_pFacade->ClearOutput();
  // Columns used by the positioning codes count against the row's width, as those reported later
  // by the encoder do.
  m_nExtraColumns = nColumns;
  if (ok) m_bRowPending = false;
  return ok;
}

// Copies a line of the mirror with its formats into m_lineBuilder and stores it as RTF in
// m_nCurrentRow, so it must run before the next row is opened. An empty line stores an empty
// string.
void CVudeDirtionCtrl::CommitLine(int nLine) {
  m_lineBuilder.SetTextEx(u"");
  m_lineBuilder.SetDefaultCharFormat(m_cfGrid);
  const long nLength = m_mirror.GetTextLengthEx();
  for (long p = m_mirror.LineIndex(nLine); p >= 0 && p < nLength && !IsBreak(CharAt(p)); ++p) {
    const long at = m_lineBuilder.GetTextLengthEx();
    m_lineBuilder.ReplaceRange(at, at, std::u16string(1, CharAt(p)), m_mirror.GetCharFormatAt(p));
  }
  m_lineBuilder.TrimTrailing();
  CHARFORMAT2W grid(m_cfGrid);
  // Just face, size and charset are overwritten: the typing size must not reach the document,
  // while colour, italics and underline are kept.
  grid.dwMask = CFM_FACE | CFM_SIZE | CFM_CHARSET;
  m_lineBuilder.SetSel(0, -1);
  m_lineBuilder.SetSelectionCharFormat(grid);
  m_lineBuilder.SetSel(0, 0);
  m_pDoc->SetRowText(m_nCurrentRow, m_lineBuilder.GetTextLengthEx() > 0 ? m_lineBuilder.GetRtf() : std::string());
}

// Rebuilds the view from the line being typed, then tells the host. The view lock is released
// before the notification.
void CVudeDirtionCtrl::UpdateLiveDisplay() {
  if (!m_host.HasParent()) return;
  {
    std::unique_lock<std::recursive_mutex> lock;
    if (m_pViewLock != nullptr) lock = std::unique_lock<std::recursive_mutex>(*m_pViewLock);
    if (m_pViewCaption != nullptr) {
      m_pViewCaption->SetTextEx(u"");
      m_pViewCaption->SetDefaultCharFormat(m_cfGrid);
      const long nLength = m_mirror.GetTextLengthEx();
      for (long p = m_mirror.LineIndex(m_nCommittedLine); p >= 0 && p < nLength && !IsBreak(CharAt(p)); ++p) {
        const long at = m_pViewCaption->GetTextLengthEx();
        m_pViewCaption->ReplaceRange(at, at, std::u16string(1, CharAt(p)), m_mirror.GetCharFormatAt(p));
      }
    }
  }
  // At most ten notifications may wait for an answer. The 16-bit cast keeps the difference right
  // when the counter wraps: 3 sent against 65530 acknowledged is 9.
  if (static_cast<uint16_t>(m_wNotifySent - m_wNotifyAcknowledged) < 10) {
    m_host.NotifyRowChanged(m_nCurrentRow, m_wNotifySent);
    ++m_wNotifySent;
  }
}

// ---- Editing keys ------------------------------------------------------------------------------------------

void CVudeDirtionCtrl::UpdateLineState() {
  m_nCommittedLine = m_mirror.LineFromChar(Caret());
  m_nLineStart = m_mirror.LineIndex(m_nCommittedLine);
  UpdateLiveDisplay();
  m_host.TextChanged();
}

// Deletes unsent text alone; a selection that begins in sent text is left as it is.
void CVudeDirtionCtrl::DeleteBack() {
  const long nFirst = m_nLastSent + 1;
  long s, e;
  m_mirror.GetSel(s, e);
  if (s != e && s >= nFirst) {
    DeleteBoth(s, e);
  } else if (s == e && s > nFirst) {
    const char16_t c = CharAt(s - 1);
    long from = s - 1;
    // A break takes the character before it along, such as the space a wrap leaves there, unless
    // that character has been sent.
    if (IsBreak(c) && s - 2 >= nFirst) from = s - 2;
    DeleteBoth(from, s);
  } else {
    return;
  }
  UpdateLineState();
}

void CVudeDirtionCtrl::DeleteForward() {
  const long nFirst = m_nLastSent + 1;
  long s, e;
  m_mirror.GetSel(s, e);
  // The start is raised to the first unsent position, so the sent part of a selection survives.
  s = std::max(s, nFirst);
  if (s < e) {
    DeleteBoth(s, e);
  } else if (s < m_mirror.GetTextLengthEx() - 1) {
    DeleteBoth(s, s + 1);
  } else {
    return;
  }
  UpdateLineState();
}

// Moves one place left from the start of the selection but not past the first unsent position:
// with that at 5, a caret at 8 goes to 7 and one at 5 stays. CaretRight does the same from the
// end, up to the text's length.
void CVudeDirtionCtrl::CaretLeft() {
  const long nFirst = m_nLastSent + 1;
  long s, e;
  m_mirror.GetSel(s, e);
  const long p = std::max(std::max(s, nFirst) - 1, nFirst);
  SetSelBoth(p, p);
  UpdateLineState();
}

void CVudeDirtionCtrl::CaretRight() {
  const long nFirst = m_nLastSent + 1;
  long s, e;
  m_mirror.GetSel(s, e);
  const long p = std::min(std::max(e, nFirst) + 1, m_mirror.GetTextLengthEx());
  SetSelBoth(p, p);
  UpdateLineState();
}

// Feeds the clipboard through OnChar, so pasted text wraps and is sent as if typed. RTF is
// preferred but loses its formatting here.
bool CVudeDirtionCtrl::PasteAsKeys() {
  std::string rtf, text;
  if (!m_host.ReadClipboard(rtf, text)) return false;
  std::u16string chars;
  if (!rtf.empty()) {
    m_converter.SetRtf(rtf);
    chars = m_converter.GetTextEx();
  } else {
    // Through unsigned char, so a byte such as 0xE9 becomes 0x00E9 and is not sign-extended.
    for (char c : text) chars += static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  for (char16_t c : chars)
    if (c != 10) OnChar(c, 1, 0);
  return true;
}

bool CVudeDirtionCtrl::Cut() {
  // Only unsent text can be cut: sent text is on the air.
  long s, e;
  m_mirror.GetSel(s, e);
  s = std::max(s, m_nLastSent + 1);
  if (s >= e) return false;
  m_host.WriteClipboard(m_mirror.GetTextRange(s, e));
  DeleteBoth(s, e);
  UpdateLineState();
  return true;
}

// ---- Formats and rows --------------------------------------------------------------------------------------

bool CVudeDirtionCtrl::ApplyCharFormat(uint32_t dwMask, uint32_t dwEffects) {
  CHARFORMAT2W cf;
  if (dwMask == CFM_COLOR) {
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = dwEffects;
    cf.dwEffects = 0;
  } else {
    CHARFORMAT2W cur;
    m_mirror.GetSelectionCharFormat(cur);
    const bool bOn = (cur.dwMask & dwMask) == dwMask && (cur.dwEffects & dwEffects) == dwEffects;
    cf.dwMask = dwMask;
    cf.dwEffects = bOn ? 0 : dwEffects;
  }
  SetFormatBoth(cf);
  m_host.TextChanged();
  return true;
}

bool CVudeDirtionCtrl::IsCharFormatSet(int nID) {
  uint32_t bit = 0;
  switch (nID) {
    case 32020: case 32799: case 32894: bit = CFE_BOLD; break;
    case 32794: bit = CFE_ITALIC; break;
    case 32795: bit = CFE_UNDERLINE; break;
    default: return false;
  }
  CHARFORMAT2W cf;
  m_mirror.GetSelectionCharFormat(cf);
  // Bold, italic and underline have the same bit value in mask and effects, so one constant tests
  // both. A mixed selection has no mask bit and reports false.
  return (cf.dwMask & bit) && (cf.dwEffects & bit);
}

bool CVudeDirtionCtrl::UpdateCharFormatUI(CCmdUI* pUI) {
  if (pUI == nullptr) return false;
  const bool b = IsCharFormatSet(pUI->GetID());
  pUI->Enable(true);
  pUI->SetCheck(b ? 1 : 0);
  return b;
}

// In colour modes 1 and 2 the selection or the next typing is recoloured; in others just the
// document's current palette index changes.
bool CVudeDirtionCtrl::SetTextColor(int nID, int nColourMode) {
  if (nID < kColorCommandFirst || nID > kColorCommandLast) return false;
  if (nColourMode == 1 || nColourMode == 2) return ApplyCharFormat(CFM_COLOR, ColorCommandToRgb(nID));
  m_pDoc->m_nCurrentColorIndex = ColorCommandToPaletteIndex(nID);
  return true;
}

bool CVudeDirtionCtrl::GetTextColor(COLORREF& cr) {
  CHARFORMAT2W cf;
  m_mirror.GetSelectionCharFormat(cf);
  if (!(cf.dwMask & CFM_COLOR)) return false;
  cr = cf.crTextColor;
  return true;
}

bool CVudeDirtionCtrl::SetCaptionMode(int nMode) {
  return m_pDoc != nullptr && m_pDoc->SetDisplayMode(m_nCurrentRow, static_cast<uint16_t>(nMode));
}

bool CVudeDirtionCtrl::SetBackgroundMode(int nType) {
  if (m_pDoc == nullptr) return false;
  m_pDoc->SetDeviceBackgroundType(nType);
  return m_pDoc->SetRowBackgroundType(m_nCurrentRow, nType);
}

// Changes the device row read when the next caption row is opened; the present document row is not
// touched.
bool CVudeDirtionCtrl::SetCaptionRow(float fVertPos) {
  if (m_pFacade == nullptr) return false;
  m_pFacade->m_nTannetYPos = CQuilloDoc::VertPositionToRow(fVertPos);
  return true;
}

bool CVudeDirtionCtrl::UpdatePositionUI(float fVertPos, CCmdUI* pUI) {
  float v = 0.0f;
  // The floats are compared exactly, so fVertPos must be the very value that was stored.
  const bool b = m_pDoc != nullptr && m_pDoc->GetVertPos(m_nCurrentRow, v) && v == fVertPos;
  if (pUI != nullptr) {
    pUI->Enable(true);
    pUI->SetCheck(b ? 1 : 0);
  }
  return b;
}

// The indent takes columns from the line: 32 with an indent of 4 leaves 28. Reset calls this;
// after a later change of either value it must be called again.
bool CVudeDirtionCtrl::RecalcCharsPerLine() {
  if (m_pFacade == nullptr) return false;
  m_nCharsPerLine = m_pFacade->m_nLiveCharsPerLine - m_pFacade->GetBlock().LeftIndent;
  return true;
}

bool CVudeDirtionCtrl::SetHorzPos(float fHorzPos) {
  return m_pDoc != nullptr && m_pDoc->SetHorzPos(m_nCurrentRow, fHorzPos);
}

bool CVudeDirtionCtrl::SetFontHeight(int nPoints) {
  if (m_pDoc == nullptr) return false;
  m_pDoc->GetGridFont(m_cfTyping);
  m_cfTyping.yHeight = nPoints * 20;
  CHARFORMAT2W cf;
  cf.dwMask = CFM_SIZE;
  cf.yHeight = nPoints * 20;
  long s, e;
  // Saved first, because formatting the whole text selects it all in each control.
  m_mirror.GetSel(s, e);
  for (CRichEditCtrlU* c : {static_cast<CRichEditCtrlU*>(this), static_cast<CRichEditCtrlU*>(&m_mirror)}) {
    CHARFORMAT2W def;
    c->GetDefaultCharFormat(def);
    def.yHeight = cf.yHeight;
    c->SetDefaultCharFormat(def);
    c->SetSel(0, -1);
    c->SetSelectionCharFormat(cf);
    c->SetSel(s, e);
  }
  m_host.TextChanged();
  return true;
}

// ---- Both controls -----------------------------------------------------------------------------------------

void CVudeDirtionCtrl::SetSelBoth(long nStart, long nEnd) {
  SetSel(nStart, nEnd);
  m_mirror.SetSel(nStart, nEnd);
}

void CVudeDirtionCtrl::ReplaceSelBoth(const std::u16string& text) {
  ReplaceSel(text);
  m_mirror.ReplaceSel(text);
}

void CVudeDirtionCtrl::SetFormatBoth(const CHARFORMAT2W& cf) {
  SetSelectionCharFormat(cf);
  m_mirror.SetSelectionCharFormat(cf);
}

// Leaves the caret of both controls at nFirst, so callers that need another position set it
// afterwards.
void CVudeDirtionCtrl::DeleteBoth(long nFirst, long nLast) {
  SetSelBoth(nFirst, nLast);
  ReplaceSelBoth(u"");
}

long CVudeDirtionCtrl::Caret() const {
  long s, e;
  m_mirror.GetSel(s, e);
  return e;
}

// Gives 0 outside the text, so the searches may look past either end without a check of their own.
char16_t CVudeDirtionCtrl::CharAt(long nPos) const {
  const std::u16string& t = m_mirror.Content().text;
  return nPos >= 0 && nPos < static_cast<long>(t.size()) ? t[static_cast<size_t>(nPos)] : 0;
}
