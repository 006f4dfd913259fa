// Teletext subtitle decoder: reads OP-47 subtitle distribution packets (SMPTE RDD 8), collects the WST
// packets of one subtitle page (ETS 300 706: page header, display rows, X/26 enhancements) and writes each
// page it completes as one caption row (its lines, position and colours) through the row sink.
#pragma once

#include "codec/ICaptionRowSink.h"
#include "document/CTimecode.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CTeletextDecoder {
public:
  // Binds the decoder to the sink and the page to take (100 to 899; any other number takes every page).
  void Init(ICaptionRowSink* pSink, int nPage);
  // One OP-47 packet from its DID on (DID 0x43, SDID, DC, DC bytes, checksum) at the frame's time code.
  // FALSE when the bytes are not a well-formed subtitle distribution packet (nothing is taken from them).
  bool ProcessSdp(const uint8_t* pPacket, size_t nLength, const CTimecode& tc);
  // Closes the page being collected and writes it.
  void Finish();

  int GetRowsWritten() const { return m_nRowsWritten; }

  // One WST packet of 42 bytes (address and 40 bytes) at a time code; exposed for the VBI line readers.
  void ProcessPacket(const uint8_t* p42, const CTimecode& tc);

private:
  void OpenPage(const CTimecode& tc, bool bErase);
  void ClosePage();
  void ApplyEnhancement(const uint8_t* p42);

  ICaptionRowSink* m_pSink = nullptr;
  int m_nMagazine = -1;  // 0 to 7 (0 magazine 8); -1 any
  int m_nPage = -1;      // BCD page; -1 any
  bool m_bOpen = false;
  int m_nOpenMagazine = 0;
  CTimecode m_start;
  int m_nNational = 0;
  uint8_t m_rows[24][40] = {};      // characters without parity, 0xFF: parity error
  char16_t m_enhanced[24][40] = {}; // X/26 replacements, 0 none
  bool m_bRowSeen[24] = {};
  // The last row written, to drop a page sent again unchanged.
  std::u16string m_strLastText;
  bool m_bScreenClear = true;
  bool m_bAnyRow = false;
  int m_nRowsWritten = 0;
};
