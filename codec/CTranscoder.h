// CEA-608 to CEA-708 transcoder: follows one 608 caption channel (CC1 to CC4) in the pairs an encoder sends
// and writes the same captions as commands of one DTVCC service (CEA-708 9, 608 compatibility): pop-on
// through two full-screen windows flipped at EOC, paint-on into the window in view, roll-up through a
// window of 2 to 4 rows on the base row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Cea608Pair;

class CTranscoder {
public:
  // One DTVCC command (its bytes), so service blocks are never cut inside a command.
  using Command = std::vector<uint8_t>;

  // Windows the transcoder uses: two pop-on windows and the roll-up window.
  static constexpr int kPopWindowA = 0;
  static constexpr int kPopWindowB = 1;
  static constexpr int kRollUpWindow = 2;

  // The 608 channel (0 CC1 .. 3 CC4) it follows, the 708 service (1 to 6; 0 off) and the language code.
  void Setup(int nChannel, int nService, const std::string& strLanguage);
  // Forgets the caption state (the windows are defined again on next use).
  void Reset();
  bool IsEnabled() const { return m_nService >= 1 && m_nService <= 6; }
  int GetChannel() const { return m_nChannel; }
  int GetService() const { return m_nService; }
  const std::string& GetLanguage() const { return m_strLanguage; }

  // One pair of a field as it is sent (parity bits allowed): the commands it gives are appended to out.
  void Feed(int nField, uint8_t b1, uint8_t b2, std::vector<Command>& out);

private:
  void Control(const Cea608Pair& p, std::vector<Command>& out);
  void Text(char16_t ch, std::vector<Command>& out);
  void Define(int nWindow, bool bVisible, std::vector<Command>& out);
  void Select(int nWindow, std::vector<Command>& out);
  void PenLocation(std::vector<Command>& out);
  void PenStyle(bool bItalic, bool bUnderline, int nColour, std::vector<Command>& out);
  void LeaveRollUp(std::vector<Command>& out);
  int PenWindow() const;

  int m_nChannel = 0;
  int m_nService = 0;
  std::string m_strLanguage;

  // Stream state of the field.
  int m_nFieldDataChannel = -1;  // data channel the field's characters belong to, from its control codes
  bool m_bText = false;          // the channel's data channel is in text mode (T1 .. T4)
  bool m_bXds = false;           // field 2: XDS bytes until its end code
  uint8_t m_lastCtrl1 = 0, m_lastCtrl2 = 0;
  bool m_bLastWasCtrl = false;

  // Caption state.
  int m_nMode = 0;  // 0 pop-on, 1 paint-on, 2 to 4 roll-up rows
  bool m_bDefined[3] = {};
  int m_nFront = kPopWindowA;  // the pop-on window in view
  int m_nCurrent = -1;         // the window the service's commands go to
  int m_nRow = 14;             // pen row (0-based screen row for pop-on, window row for roll-up)
  int m_nColumn = 0;
  int m_nBaseRow = 15;         // roll-up base row 1 to 15
  int m_nRollRows = 0;
  // A 608 attribute code takes a cell shown as a space. Captions are read back without that cell at the
  // start of a line, so the transcoder writes the space once the line has text; a background code backs
  // over the space before it and takes that space's cell.
  bool m_bCodeCell = false;  // an attribute code waits for the next character
  bool m_bLineHasText = false;
  bool m_bLastWasSpace = false;
  // The pen style of an attribute code goes out with the next character, after the code's own cell.
  bool m_bStylePending = false;
  bool m_bPendingItalic = false, m_bPendingUnderline = false;
  int m_nPendingColour = 0;
  void CodeCell(bool bBacksOver);
  void StartLine();
};
