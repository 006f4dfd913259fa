// The live caption typing control: the operator captions live from the keyboard. Every key goes into the
// control's text and into a mirror copy that keeps the true character formats (the control colours what it
// has sent); the control decides when a word or a line is due under the send mode and the delays and hands
// its characters to the caption device facade, which encodes and queues them. Lines wrap at the configured
// width, each finished line becomes a new document row stamped with the reader's time code, and text once
// sent can no longer be changed. Two timers flush the last word and close the device after a pause in
// typing, and the key messages can be logged to a file.
//
// The control is the model of the window: the window (live/ui) turns its key events into the messages
// below and paints the text; everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CTimecode.h"
#include "ui/core/CMessageQueue.h"
#include "ui/core/CTimerSet.h"
#include "ui/core/VirtualKeys.h"

class CCaptionControl;
class CCmdUI;
class CQuilloDoc;

// Key and private messages.
inline constexpr unsigned WM_KEYDOWN = 256;
inline constexpr unsigned WM_KEYUP = 257;
inline constexpr unsigned WM_CHAR = 258;
inline constexpr unsigned WM_LIVE_ROW_CHANGED = WM_USER + 29;
inline constexpr unsigned WM_LIVE_CLOSE_DEVICE = WM_USER + 32;
inline constexpr unsigned IDT_LIVE_FLUSH_WORD = 901;
inline constexpr unsigned IDT_LIVE_DEVICE_TIMEOUT = 902;
// The mark of the Enter the flush timer posts; such keys never re-arm the timers.
inline constexpr uint32_t kLiveInjectedKeyMark = 0x12345678;

// One message as the control sees it: a key message of the virtual-key layer, or a private one.
struct LiveKeyMessage {
  unsigned message = 0;
  uint32_t wParam = 0;   // the virtual-key code
  uint32_t lParam = 0;   // repeat count, scan code, extended, previous state and transition bits
  uint32_t extra = 0;    // the key event's extra information
};

// The lParam of a key message: repeat count 1, the scan code of the key (US layout), the extended flag, and
// for a key release the previous-state and transition bits.
uint32_t KeyMessageLParam(const KeyStroke& key, bool bDown);

// What the control needs of its window.
class ILiveCaptionHost {
public:
  virtual ~ILiveCaptionHost() = default;
  virtual CTimerSet& Timers() = 0;
  // Posts a message back to the control (the flush timer's Enter, the close request); it arrives through
  // the window's key dispatch later.
  virtual void PostToSelf(const LiveKeyMessage& msg) = 0;
  // The parent view: WM_LIVE_ROW_CHANGED with the current row and the notification count.
  virtual bool HasParent() const { return true; }
  virtual void NotifyRowChanged(int nRow, uint16_t nCount) {}
  virtual bool IsShiftDown() const { return false; }
  // The clipboard: rich text (when it holds "Rich Text Format") or plain 8-bit text; FALSE when empty.
  virtual bool ReadClipboard(std::string& rtf, std::string& text) { return false; }
  virtual void WriteClipboard(const std::u16string& text) {}
  virtual void TextChanged() {}
};

class CVudeDirtionCtrl : public CCaptionEditCtrl, public ITimerOwner {
public:
  static constexpr long kTextLimit = 0xFFFFF;
  static constexpr int kMaxLines = 100;
  static constexpr COLORREF kSentColour = 0x0000A4;   // RGB(164, 0, 0)
  using ReadTimecodeFn = std::function<bool(CTimecode&)>;

  explicit CVudeDirtionCtrl(ILiveCaptionHost& host);
  ~CVudeDirtionCtrl() override;

  // Binds the objects and begins a fresh live text; the first live row is inserted at the start row.
  bool Start(CQuilloDoc* pDoc, CCaptionControl* pFacade, CCaptionEditCtrl* pViewCaption,
             std::recursive_mutex* pViewLock, int nStartRow, ReadTimecodeFn readTimecode, int nFontPoints,
             bool bDeviceWasOpen);
  // Writes the keystroke log when logging is on, sends the rest; the row after the current one.
  bool Stop(int* pNextRow);
  bool IsStarted() const { return m_bStarted; }
  // Sends everything after the last sent position (also before the document is saved).
  bool FlushUnsent();

  // The window's dispatch of one message: the key filter, then for a key press that gives a character
  // (ch, 0 for none) the character entry. TRUE when consumed.
  bool DispatchKey(const LiveKeyMessage& msg, char16_t ch);
  bool PreTranslateMessage(const LiveKeyMessage& msg);
  void OnChar(uint32_t nChar, unsigned nRepCnt = 1, unsigned nFlags = 0);
  void OnTimer(unsigned nIDEvent) override;

  // Formats and rows.
  bool ApplyCharFormat(uint32_t dwMask, uint32_t dwEffects);
  bool UpdateCharFormatUI(CCmdUI* pUI);
  bool IsCharFormatSet(int nID);
  // Colour commands 32000..32018: with colour mode 1 or 2 the selection's colour, else the document's
  // current colour index.
  bool SetTextColor(int nID, int nColourMode = 1);
  bool GetTextColor(COLORREF& cr);
  bool SetCaptionMode(int nMode);
  bool SetBackgroundMode(int nType);
  bool SetCaptionRow(float fVertPos);
  bool UpdatePositionUI(float fVertPos, CCmdUI* pUI = nullptr);
  bool RecalcCharsPerLine();
  bool SetHorzPos(float fHorzPos);
  bool SetFontHeight(int nPoints);
  bool Cut();
  bool PasteAsKeys();

  // The keystroke log (not stored; set by the debugging options).
  bool m_bKeystrokeLog = false;
  std::string m_strKeystrokeLogFile;
  static const std::vector<uint32_t>& LogMessages();
  static const std::vector<uint32_t>& LogWParams();
  static const std::vector<uint32_t>& LogLParams();

  // State the view and the tests read.
  const CCaptionEditCtrl& Mirror() const { return m_mirror; }
  int CurrentRow() const { return m_nCurrentRow; }
  long LastSent() const { return m_nLastSent; }
  int CharsPerLine() const { return m_nCharsPerLine; }
  uint16_t m_wNotifyAcknowledged = 0;   // written by the view
  bool IsFlushTimerArmed() const { return m_bFlushArmed; }
  bool IsCloseTimerArmed() const { return m_bCloseArmed; }

private:
  void Reset(int nStartRow);
  bool InsertLiveRow(bool bAdvance);
  bool CheckLineLength();
  bool WrapLine(long nPos);
  void OnSpace(long nCaretBefore);
  bool OnNewLine(bool bMoveToLineEnd, bool bSendAll);
  void LimitLines();
  int ExtraColumnsOfLine(long nCaret) const;
  long FindWordStart(long nPos) const;
  bool FindDueWordStart(long nPos, long& nDue) const;
  long FindWordEnd(long nStart) const;
  bool FindDueLineStart(long nPos, long& nDue) const;
  long FindLineEnd(long nStart) const;
  bool SendRange(long nFrom, long nTo);
  bool SendCharAt(long nPos);
  bool BeginCaptionRow(long nPos);
  void CommitLine(int nLine);
  void UpdateLiveDisplay();
  void PrepareOutput();
  void RearmTimers(const LiveKeyMessage& msg);
  void WriteKeystrokeLog() const;

  // Both controls take every edit.
  void SetSelBoth(long nStart, long nEnd);
  void ReplaceSelBoth(const std::u16string& text);
  void SetFormatBoth(const CHARFORMAT2W& cf);
  void DeleteBoth(long nFirst, long nLast);
  long Caret() const;
  char16_t CharAt(long nPos) const;   // 0 outside the text
  static bool IsBreak(char16_t c) { return c == 0 || c == u'\r'; }
  void UpdateLineState();
  void DeleteBack();
  void DeleteForward();
  void CaretLeft();
  void CaretRight();
  void InsertChar(CRichEditCtrlU& ctrl, char16_t ch);
  uint16_t AttributeWord(const CHARFORMAT2W& cf) const;

  ILiveCaptionHost& m_host;
  CCaptionEditCtrl m_mirror;
  CCaptionEditCtrl m_lineBuilder;
  CCaptionEditCtrl m_converter;
  CQuilloDoc* m_pDoc = nullptr;
  CCaptionControl* m_pFacade = nullptr;
  CCaptionEditCtrl* m_pViewCaption = nullptr;
  std::recursive_mutex* m_pViewLock = nullptr;
  ReadTimecodeFn m_readTimecode;

  int m_nCurrentRow = 1;
  long m_nLastSent = -1;
  int m_nCommittedLine = 0;
  long m_nLineStart = 0;
  long m_nWordStart = 0;
  bool m_bRowPending = true;
  bool m_bStampPending = false;
  bool m_bSkipSpace = false;
  bool m_bStarted = false;
  int m_nCharsPerLine = 32;
  int m_nCharsSent = 0;
  int m_nExtraColumns = 0;
  CHARFORMATW m_cfGrid;
  CHARFORMATW m_cfTyping;
  CaptionLayoutInfo m_layout{};
  uint16_t m_wNotifySent = 0;
  std::recursive_mutex m_csChar, m_csFlush, m_csClose;
  bool m_bFlushArmed = false, m_bCloseArmed = false;
  bool m_bReinitPending = false;
};
