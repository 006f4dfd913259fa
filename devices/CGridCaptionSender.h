// Sending caption lines from the grid and the main view's device commands, as plain classes that the grid
// and the view of the shell call: what is sent for the selected rows, in which order (the caption, then its
// Wink and WebTV trigger data), and what happens to the rows around a send (time stamps, the sent-rows
// highlight, advancing, the erase row, the typed row), and the caption/subtitle switch and playout display.
#pragma once

#include <cstdint>
#include <string>

#include "document/CTimecode.h"

class CCaptionControl;
class CQuilloDoc;
struct CaptionDeviceBlock;

// What the sender asks of the grid window.
class IGridSendHost {
public:
  virtual ~IGridSendHost() = default;
  // The selected rows (the header row counts as row 1); FALSE when none is selected.
  virtual bool GetSelectedRows(int& nFirst, int& nLast) = 0;
  virtual int CurrentColumn() const { return 1; }
  virtual void CommitEdit() {}
  virtual void SetCurrentCell(int nRow, int nColumn) = 0;
  virtual int CurrentRow() const = 0;
  virtual void SelectRows(int nFirst, int nLast) {}
  virtual void ScrollRowIntoView(int nRow) {}
  virtual void RefreshGrid() {}
  // "EnaAnchorSendCap" anchoring while advancing after a send; "FullScrnGrid" or "SemiFullScrnGrid".
  virtual void SetSendAnchoring(bool bOn) {}
  virtual bool FullScreenGrid() const { return false; }
  // The time-code reader's reading; FALSE when none could be read.
  virtual bool ReadTimecode(CTimecode& tc) { return false; }
  // WM_PREVIEW_SET_ROW to the view.
  virtual void PreviewSetRow(int nFirst, int nLast) {}
};

class CGridCaptionSender {
public:
  CGridCaptionSender(CQuilloDoc& doc, CCaptionControl& facade, IGridSendHost& host)
      : m_doc(doc), m_facade(facade), m_host(host) {}

  // Formats and queues rows nFirst..nLast with their trigger data; FALSE when the channel could not be
  // selected (nothing queued then).
  bool SendRowsToDevice(int nFirst, int nLast);
  // "Send Caption Line(s)" and "Send Caption Erase".
  void SendCaptionLines();
  void SendCaptionErase();
  void HighlightSentRows(int nFirst, int nLast, bool bClear);
  void ClearSentHighlight();
  int HighlightFirst() const { return m_nHighlightFirst; }
  int HighlightLast() const { return m_nHighlightLast; }
  bool IsSending() const { return m_bSending; }

  // The pieces with rules of their own.
  // Wink durations go out as whole seconds 1 to 63.
  static int WinkSendSeconds(uint32_t nFrames, int nTimeCodeMode);
  // WebTV link text as sent: a leading "1" removed.
  static std::u16string WebTvSendText(const std::u16string& text);
  // ULTECH SG401: the first roll-up (2, 3, 4) or resume-direct-captioning pair of the output appended once
  // more at its end.
  static void RepeatRollUpPair(CaptionDeviceBlock& block);

private:
  void SendWinkForRow(int nRow);
  void SendWebTvForRow(int nRow);
  void MarkSendTime(int nFirst, int nLast);
  void FinishSend(int nFirst, int nLast, int nColumn);

  CQuilloDoc& m_doc;
  CCaptionControl& m_facade;
  IGridSendHost& m_host;
  bool m_bSending = false;
  int m_nHighlightFirst = 0, m_nHighlightLast = 0;
};

// The caption/subtitle switch of the view's panel: the device type a click on one half selects (the
// current type when it already is of that kind). An HD video mode takes type 46 unless the last subtitle
// type is 40, 41 or 46; *pRememberSub tells when that choice becomes the last subtitle type.
int ChooseSwitchDevice(bool bSubtitleHalf, int nCurrentType, int nPrevCapDevice, int nPrevSubDevice,
                       int nVideoMode, bool* pRememberSub = nullptr);
// Applies the switch to the facade: closes an open device and selects the chosen type. TRUE when the type
// changed.
bool ApplyCaptionSubtitleSwitch(CCaptionControl& facade, bool bSubtitleHalf, int nVideoMode);
