// CEA-708 caption decoder: gathers DTVCC caption channel packets from cc_data triplets, splits them into
// service blocks and interprets services 1 to 6 (eight windows each, pens, C0/C1/C2/C3 commands, the G0 to
// G3 character sets; CEA-708 6 to 8). Each caption a window shows leaves as one row through the row sink.
#pragma once

#include "codec/ICaptionRowSink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The pen: where the next character goes and how it looks (SPA, SPC, SPL).
struct CDtvccPen {
  int m_nRow = 0;
  int m_nColumn = 0;
  int m_nSize = 1;        // 0 small, 1 standard, 2 large
  int m_nOffset = 1;      // 0 subscript, 1 normal, 2 superscript
  int m_nTextTag = 0;
  int m_nFontStyle = 0;
  int m_nEdgeType = 0;
  bool m_bItalic = false;
  bool m_bUnderline = false;
  uint8_t m_nForeground = 0x2A;  // opacity << 6 | RGB (2 bits each): solid white
  uint8_t m_nBackground = 0x00;  // solid black
  uint8_t m_nEdge = 0x00;
};

// One cell of a window's text.
struct CDtvccCell {
  char16_t m_ch = 0;  // 0: nothing written
  CaptionCharAttr m_attr;
};

// One of the eight windows of a service (DFx, SWA and the text written into it).
struct CDtvccWindow {
  static constexpr int kMaxRows = 16;
  static constexpr int kMaxColumns = 64;

  bool m_bDefined = false;
  bool m_bVisible = false;
  int m_nPriority = 0;
  bool m_bRelative = false;
  int m_nAnchorVertical = 0;
  int m_nAnchorHorizontal = 0;
  int m_nAnchorPoint = 0;
  int m_nRows = 1;
  int m_nColumns = 32;
  bool m_bRowLock = false;
  bool m_bColumnLock = false;
  int m_nWindowStyle = 0;
  int m_nPenStyle = 0;
  // Window attributes (SWA).
  int m_nJustify = 0;          // 0 left, 1 right, 2 centre, 3 full
  int m_nPrintDirection = 0;
  int m_nScrollDirection = 3;  // 3 bottom to top
  bool m_bWordWrap = false;
  int m_nDisplayEffect = 0;
  uint8_t m_nFill = 0x00;
  CDtvccPen m_pen;
  CDtvccCell m_cells[kMaxRows][kMaxColumns];

  // The caption being shown: taken when the window shows text, written as a row when it goes.
  bool m_bPending = false;
  uint32_t m_nPendingStart = 0;
  int m_nPendingMode = 0;  // CaptionDisplayMode
  bool m_bRollUp = false;  // lines were ended in view: each line leaves as a roll-up row

  bool HasText() const;
  bool RowHasText(int nRow) const;
  void ClearText();
};

class CDtvccDecoder {
public:
  static constexpr int kServices = 6;
  static constexpr size_t kMaxPacket = 128;

  CDtvccDecoder();

  void SetSink(ICaptionRowSink* pSink) { m_pSink = pSink; }
  // Which services are decoded: bit n - 1 for service n (CaptionChannelMask >> 9).
  void SetServiceMask(uint32_t nMask) { m_nServiceMask = nMask; }
  // The time-code mode the rows' start frames are counted in.
  void SetTimeCodeMode(int nMode) { m_nTimeCodeMode = nMode; }
  // Forgets every packet, window and service state.
  void Reset();

  // One cc_data triplet of the DTVCC channel at the given frame (cc_type 3 starts a packet, 2 continues it;
  // other types and triplets without cc_valid are ignored).
  void AddTriplet(uint32_t nFrame, uint8_t nMarker, uint8_t nData1, uint8_t nData2);
  // Ends the stream: a packet still being gathered is interpreted, every caption in view is written.
  void Flush(uint32_t nFrame);

  // Interprets one whole caption channel packet (header byte first) at the given frame.
  void DecodePacket(uint32_t nFrame, const uint8_t* pPacket, size_t nLength);
  // Interprets one service block's data for service 1 to 6.
  void DecodeServiceBlock(uint32_t nFrame, int nService, const uint8_t* pData, size_t nLength);

  const CDtvccWindow& GetWindow(int nService, int nWindow) const { return m_services[nService - 1].m_windows[nWindow]; }
  int GetRowsWritten() const { return m_nRowsWritten; }
  // The frame of the last data taken.
  uint32_t LastFrame() const { return m_nNow; }

private:
  struct Service {
    CDtvccWindow m_windows[8];
    int m_nCurrentWindow = -1;
    std::vector<uint8_t> m_carry;  // a command cut by the end of a service block
    bool m_bClearPending = false;
    uint32_t m_nClearFrame = 0;
    int m_nClearMode = 0;
    bool m_bAnyRow = false;
    // A caption begins with the run of commands before its first character.
    uint32_t m_nGroupStart = 0;
    bool m_bLastWasChar = true;
    // The start of the last row written: the rows of a service go out in time order.
    bool m_bWroteRow = false;
    uint32_t m_nLastRowStart = 0;
  };

  // A command handler gets the command bytes (code first) of a known length.
  using Handler = void (CDtvccDecoder::*)(Service&, const uint8_t*);
  struct C1Command {
    uint8_t nLength;  // bytes including the code
    Handler pHandler;
  };
  static const C1Command kC1[32];
  // Bytes a command starting at p needs (1 to n), or 0 when more bytes are needed than nLeft.
  static size_t CommandLength(const uint8_t* p, size_t nLeft);
  void Execute(Service& s, const uint8_t* p, size_t nLength);
  void ExecuteCommand(Service& s, const uint8_t* p, size_t nLength);

  // C0 and text.
  void PutChar(Service& s, char16_t ch);
  void Backspace(Service& s);
  void FormFeed(Service& s);
  void CarriageReturn(Service& s);
  void HorizontalCarriageReturn(Service& s);
  // C1 commands, named after the standard.
  void SetCurrentWindow(Service& s, const uint8_t* p);
  void ClearWindows(Service& s, const uint8_t* p);
  void DisplayWindows(Service& s, const uint8_t* p);
  void HideWindows(Service& s, const uint8_t* p);
  void ToggleWindows(Service& s, const uint8_t* p);
  void DeleteWindows(Service& s, const uint8_t* p);
  void Delay(Service& s, const uint8_t* p);
  void DelayCancel(Service& s, const uint8_t* p);
  void ResetService(Service& s, const uint8_t* p);
  void SetPenAttributes(Service& s, const uint8_t* p);
  void SetPenColor(Service& s, const uint8_t* p);
  void SetPenLocation(Service& s, const uint8_t* p);
  void SetWindowAttributes(Service& s, const uint8_t* p);
  void DefineWindow(Service& s, const uint8_t* p);
  void Ignore(Service& s, const uint8_t* p);

  // Showing and ending captions.
  void Show(Service& s, int nWindow);
  void Hide(Service& s, int nWindow);
  // Writes the caption in view, if any; with bClears the screen clears after it unless another shows.
  void EndCaption(Service& s, int nWindow, bool bClears = true);
  void StartCaption(Service& s, CDtvccWindow& w, int nMode);
  // The start of a caption written in view: its run of commands, but not before the last row the service
  // wrote (a run of commands that wrote a row begins the next caption no earlier than that row).
  uint32_t CaptionStart(const Service& s) const;
  void WritePending(Service& s, CDtvccWindow& w);
  void WriteEarlier(Service& s, const CDtvccWindow& w, uint32_t nStart);
  void WriteWindowRow(Service& s, const CDtvccWindow& w, int nFirstRow, int nLastRow, uint32_t nStart, int nMode);
  void WriteRow(Service& s, CaptionRowOut& row);
  CDtvccWindow* Current(Service& s);
  int ServiceIndex(const Service& s) const { return static_cast<int>(&s - m_services); }

  ICaptionRowSink* m_pSink = nullptr;
  uint32_t m_nServiceMask = 0x3F;
  int m_nTimeCodeMode = 0;
  Service m_services[kServices];
  uint32_t m_nNow = 0;
  int m_nRowsWritten = 0;
  // Caption channel packet being gathered.
  uint8_t m_packet[kMaxPacket];
  size_t m_nPacketHave = 0;
  size_t m_nPacketSize = 0;  // 0: none open
};
