// How a caption decoder hands a finished caption out: one row at a time, with its start time, display
// mode, placement, UTF-16 text and one attribute record per text unit, and the triggers that go with it.
// The CEA-608 decoder (CCapDecoder) and the CEA-708 service decoders write through this interface; the
// document adapter (CCaptionRowDocWriter) stores the rows in a CQuilloDoc program, tests collect them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Caption channels as the decoders and the caption cache number them (CaptionChannel): 0 CC1 .. 3 CC4,
// 4 T1 .. 7 T4, 8 XDS. The CEA-708 services 1 to 6 follow as 9 to 14 (kCaptionChannelService1 + n - 1).
enum CaptionChannel : int {
  kCaptionChannelCC1 = 0,
  kCaptionChannelCC2 = 1,
  kCaptionChannelCC3 = 2,
  kCaptionChannelCC4 = 3,
  kCaptionChannelT1 = 4,
  kCaptionChannelT2 = 5,
  kCaptionChannelT3 = 6,
  kCaptionChannelT4 = 7,
  kCaptionChannelXDS = 8,
  kCaptionChannelService1 = 9,  // CEA-708 service 1; services 2 to 6 are 10 to 14
};

// CaptionChannelMask bits: bit n is channel n (0x001 CC1 .. 0x080 T4, 0x100 XDS); the CEA-708 services
// 1 to 6 are the bits 0x200 to 0x4000.
inline constexpr uint32_t CaptionChannelBit(int nChannel) { return 1u << nChannel; }

// Caption colour index as the caption attribute word numbers it: 0 default (white), 1 blue, 2 cyan,
// 3 green, 4 magenta, 5 red, 6 yellow, 7 white, 8 black.
enum CaptionColour : uint8_t {
  kCaptionColourDefault = 0,
  kCaptionColourBlue = 1,
  kCaptionColourCyan = 2,
  kCaptionColourGreen = 3,
  kCaptionColourMagenta = 4,
  kCaptionColourRed = 5,
  kCaptionColourYellow = 6,
  kCaptionColourWhite = 7,
  kCaptionColourBlack = 8,
};

// The look of one text unit.
struct CaptionCharAttr {
  uint8_t m_nColour = kCaptionColourDefault;      // foreground, CaptionColour
  uint8_t m_nBackground = kCaptionColourDefault;  // background colour; 0 = no background attribute
  bool m_bItalic = false;
  bool m_bUnderline = false;
  bool m_bFlash = false;  // shown as bold in the document's rich text

  // The 16-bit caption attribute word of the device layer: colour in bits 0-3, 0x10 italic,
  // 0x20 underline, 0x40 flash (bold), background colour in bits 8-11.
  uint16_t ToWord() const {
    return static_cast<uint16_t>((m_nColour & 0x0F) | (m_bItalic ? 0x10 : 0) | (m_bUnderline ? 0x20 : 0) |
                                 (m_bFlash ? 0x40 : 0) | ((m_nBackground & 0x0F) << 8));
  }
  static CaptionCharAttr FromWord(uint16_t w) {
    CaptionCharAttr a;
    a.m_nColour = static_cast<uint8_t>(w & 0x0F);
    a.m_bItalic = (w & 0x10) != 0;
    a.m_bUnderline = (w & 0x20) != 0;
    a.m_bFlash = (w & 0x40) != 0;
    a.m_nBackground = static_cast<uint8_t>((w >> 8) & 0x0F);
    return a;
  }
  // Equal looks (white and the default colour are the same look).
  bool SameLook(const CaptionCharAttr& o) const {
    auto norm = [](uint8_t c) { return c == kCaptionColourWhite ? uint8_t(kCaptionColourDefault) : c; };
    return norm(m_nColour) == norm(o.m_nColour) && m_nBackground == o.m_nBackground && m_bItalic == o.m_bItalic &&
           m_bUnderline == o.m_bUnderline && m_bFlash == o.m_bFlash;
  }
  bool operator==(const CaptionCharAttr&) const = default;
};

// V-chip content advisory carried by XDS (the document's V-chip trigger fields).
struct CaptionVChipRating {
  int m_nSystem = 0;        // 0 MPAA, 1 US TV, 2 Canadian English, 3 Canadian French
  int m_nTvRating = 0;      // US TV: 0 N/A, 1 TV-Y, 2 TV-Y7, 3 TV-G, 4 TV-PG, 5 TV-14, 6 TV-MA
  int m_nMpaaRating = 0;    // 0 N/A, 1 G, 2 PG, 3 PG-13, 4 R, 5 NC-17, 6 X, 7 not rated
  int m_nContentFlags = 0;  // US TV: bit 0 V (FV with TV-Y7), bit 1 A, bit 2 S, bit 3 D
  int m_nCanEngRating = 0;  // 0 E, 1 C, 2 C8+, 3 G, 4 PG, 5 14+, 6 18+, 7 invalid
  int m_nCanFreRating = 0;  // 0 E, 1 G, 2 8 ans +, 3 13 ans +, 4 16 ans +, 5 18 ans +, 6/7 invalid
  bool operator==(const CaptionVChipRating&) const = default;
};

// One decoded caption row: one caption block (pop-on, paint-on) or one roll-up line.
struct CaptionRowOut {
  int m_nChannel = kCaptionChannelCC1;  // CaptionChannel
  uint32_t m_nStartFrame = 0;           // start time as a frame count in m_nTimeCodeMode
  int m_nTimeCodeMode = 0;              // 0 NTSC non-drop, 1 drop frame, 2 PAL, 3 film
  bool m_bHasStart = true;
  int m_nDisplayMode = 0;    // CaptionDisplayMode: 0 pop-on, 1 paint-on, 2-4 roll-up 2-4 lines
  float m_fVertPos = -2.0f;  // RowPositionValue: 0 top, -1 centre, -2 bottom, else (row - 1) / 15
  float m_fHorzPos = -1.0f;  // RowPositionValue: 0 left, -1 centre, -2 right, else column / 32
  int m_nJustify = 2;        // 1 left, 2 centre, 4 right
  int m_nScreenRow = 15;     // as decoded: top row (base row for roll-up), 1 to 15
  int m_nScreenColumn = 0;   // as decoded: column of the leftmost line, 0 to 31
  std::vector<uint8_t> m_vecLineRows;     // as decoded: the screen row of each line of the text
  std::vector<uint8_t> m_vecLineColumns;  // as decoded: the first column (codes included) of each line
  std::u16string m_strText;                 // lines separated by u'\r'; empty for a clearing row
  std::vector<CaptionCharAttr> m_vecAttr;   // one per unit of m_strText (line breaks included)

  // Triggers that the decoder took since the previous row; written with this row.
  bool m_bHasVChip = false;
  CaptionVChipRating m_vchip;
  std::u16string m_strWebTvLink;   // WebTV link text from T2, empty for none
  std::string m_strWinkText;       // Wink trigger text (7-bit bytes) from T2, empty for none
  std::string m_strWinkXds;        // Wink trigger bytes of an XDS private-data packet, empty for none
};

// Receiver of decoded rows. The decoder calls WriteRow in time order per channel.
class ICaptionRowSink {
public:
  virtual ~ICaptionRowSink() = default;
  // Stores one row; FALSE when the row could not be stored (the decoder then stops writing).
  virtual bool WriteRow(const CaptionRowOut& row) = 0;
};

// A sink that keeps the rows in memory (tests, probes, measuring).
class CCaptionRowCollector : public ICaptionRowSink {
public:
  bool WriteRow(const CaptionRowOut& row) override {
    m_rows.push_back(row);
    return true;
  }
  std::vector<CaptionRowOut> m_rows;
};
