// Teletext VBI renderer: draws the WST packets of an OP-47 subtitle distribution packet as 625-line
// teletext lines (system B, 444 bits per line period at 13.5 MHz sampling; ETS 300 706 6.1), one 720-sample
// line of 8-bit luma per packet, for video exports that carry teletext in the picture.
#pragma once

#include <cstddef>
#include <cstdint>

struct CTeletextVbiLine {
  int m_nLine = 0;  // line number, field-2 lines with 313 added; 0 = no line
  uint8_t m_samples[720] = {};
};

class CTeletextVbiRenderer {
public:
  static constexpr int kMaxLines = 5;
  static constexpr size_t kMaxPacket = 241;  // DID, SDID, DC and a five-packet subtitle distribution packet
  static constexpr int kFirstSample = 6;     // where the clock run-in begins

  CTeletextVbiRenderer() { Reset(); }
  // Black and white levels 16 and 164.
  void Reset(int nBlack = 16, int nWhite = 164);
  // Renders the packet's teletext packets into up to five lines; returns how many lines it filled. A packet
  // longer than kMaxPacket bytes, cut short, or not beginning 0x43 0x02 gives none.
  int Render(const uint8_t* pPacket, size_t nLength, CTeletextVbiLine* pLines) const;
  // Draws 45 bytes (run-in, framing code, 42 packet bytes) into one line.
  void DrawLine(const uint8_t* p45, uint8_t* pSamples) const;

  int GetBlack() const { return m_nBlack; }
  int GetWhite() const { return m_nWhite; }

private:
  int m_nBlack = 16;
  int m_nWhite = 164;
};
