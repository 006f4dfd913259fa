// EBU STL teletext page builder: one subtitle laid out as a Level-1.5 teletext page (ETS 300 706) of 23 rows
// of 40 cells, with X/26 enhancement triplets for the characters the basic set cannot show, as one item of the
// teletext cache keyed by its in frame; an empty item clears the screen after a gap between subtitles.
#include <algorithm>
#include <cstring>

#include "codec/CTeletextCache.h"
#include "document/CQuilloDoc.h"
#include "formats/broadcast/CEbuStlFile.h"

namespace {

// Triplet modes and the end marker, in the numbering of ETS 300 706. The G0 mode is the first of
// sixteen: the low four bits of a diacritic code are added to it, so modes 0x10 to 0x1F are in
// use.
constexpr int kModeSetActivePosition = 0x04;
constexpr int kModeG2Character = 0x0F;
constexpr int kModeG0Character = 0x10;
constexpr int kTerminationAddress = 63;
constexpr int kTerminationMode = 0x1F;
constexpr int kTerminationData = 0x7F;

bool IsDiacriticCode(uint16_t c) { return c >= 0xC0 && c <= 0xCF; }

}  // namespace

// Each triplet is address, mode, data. Addresses below 40 are columns and 40 up are rows, so a
// character on a new row needs a position triplet first: nRow counts from 0, so page row 20 comes
// in as 19 and gives address 60. Characters for one row must arrive together or the position is
// repeated. When the list is full the triplet is dropped and the page keeps its basic character.
void CEbuStlFile::AddEnhancementTriplet(int nRow, int nColumn, int nMode, int nData) {
  if (m_nTriplets >= kMaxTriplets) return;
  if (nRow != m_nLastTripletRow) {
    uint8_t* t = m_triplets[m_nTriplets++];
    t[0] = static_cast<uint8_t>(41 + nRow);
    t[1] = kModeSetActivePosition;
    t[2] = 0;
    m_nLastTripletRow = nRow;
    if (m_nTriplets >= kMaxTriplets) return;
  }
  uint8_t* t = m_triplets[m_nTriplets++];
  t[0] = static_cast<uint8_t>(nColumn);
  t[1] = static_cast<uint8_t>(nMode);
  t[2] = static_cast<uint8_t>(nData & 0x7F);
}

int CEbuStlFile::WriteTtiBlockToCache(const CQuilloDoc& doc, const EbuTtiHeader& header,
                                      const std::vector<uint8_t>& text) {
  if (!m_pCache) return kErrorExport;
  std::memset(m_page, 0, sizeof m_page);
  m_nTriplets = 0;
  // No row is -1, so the first triplet of a page is preceded by its position.
  m_nLastTripletRow = -1;

  std::vector<uint16_t> codes(text.begin(), text.end());
  // Both loops below stop at the first 0x8F; this one guarantees an end, and with it the final
  // fillRest, for text that has none.
  codes.push_back(0x8F);
  const int nMode = doc.GetTimeCodeMode();
  auto timeOf = [nMode](const uint8_t* p) {
    CTimecode tc;
    tc.Init(nMode);
    // A time with a field out of range is not set, and the timecode stays as Init left it.
    if (p[0] <= 23 && p[1] <= 59 && p[2] <= 59 && p[3] <= 29) tc.SetHMSF(p[0], p[1], p[2], p[3], nMode);
    return tc;
  };
  const CTimecode in = timeOf(header.TCI), out = timeOf(header.TCO);
  const int nFirstRow = std::clamp<int>(header.VP, 1, kPageRows);

  if (m_nNationalOption == 5) MapToTeletextSpanish(codes);
  else MapToTeletextEnglish(codes);

  // Cells of each line, and where each line starts.
  int nCells[kPageRows + 1] = {};
  {
    int r = nFirstRow;
    for (size_t i = 0; i < codes.size() && codes[i] != 0x8F; ++i) {
      const uint16_t c = codes[i];
      if (c == 0x8A) {
        r = std::min(r + 1, kPageRows);
        continue;
      }
      // A diacritic and its letter share one cell. This count must follow the drawing loop below,
      // or centred and right-aligned lines shift.
      if (IsDiacriticCode(c) && i + 1 < codes.size() && codes[i + 1] != 0x8F) ++i;
      nCells[r] = std::min(nCells[r] + 1, kPageColumns);
    }
  }
  // With 11 cells, a centred line starts at column 14 and a right-aligned one at column 29.
  auto startColumn = [&](int r) {
    if (header.JC == 2) return (kPageColumns - nCells[r]) / 2;
    if (header.JC == 3) return kPageColumns - nCells[r];
    return 0;
  };
  // The blanks also make cell 0 of an indented row nonzero, which marks the row as used when the
  // item is built.
  auto fillBefore = [&](int r, int nStart) {
    if (nCells[r] > 0) std::memset(m_page[r - 1], ' ', static_cast<size_t>(nStart));
  };
  // Column 0 means nothing was drawn and 40 that the row is full. An empty centred row is blanked
  // from column 20, but its cell 0 stays zero, so it is still left out.
  auto fillRest = [&](int r, int nColumn) {
    if (nColumn >= 1 && nColumn <= kPageColumns - 1)
      std::memset(m_page[r - 1] + nColumn, ' ', static_cast<size_t>(kPageColumns - nColumn));
  };

  int r = nFirstRow;
  int col = startColumn(r);
  fillBefore(r, col);
  for (size_t i = 0; i < codes.size(); ++i) {
    const uint16_t c = codes[i];
    if (c == 0x8F) {
      fillRest(r, col);
      break;
    }
    if (c == 0x8A) {
      fillRest(r, col);
      r = std::min(r + 1, kPageRows);
      col = startColumn(r);
      fillBefore(r, col);
      continue;
    }
    const bool bFits = col < kPageColumns;
    // Code 0xC2 followed by 0x65 gives mode 0x12 with data 0x65, while the page cell holds the
    // plain letter for decoders without enhancement. Both codes are consumed even past the last
    // column, so the letter isn't drawn alone.
    if (IsDiacriticCode(c) && i + 1 < codes.size() && codes[i + 1] != 0x8F) {
      const uint16_t letter = codes[++i];
      if (bFits) {
        AddEnhancementTriplet(r - 1, col, kModeG0Character + (c & 0x0F), letter);
        m_page[r - 1][col++] = static_cast<uint8_t>(letter & 0x7F);
      }
      continue;
    }
    if (!bFits) continue;  // beyond the 40th cell
    // A wide code holds two characters: 0x2341 would put 0x41 in the cell and 0x23 in the triplet.
    if (c >= 0x100) {
      m_page[r - 1][col] = static_cast<uint8_t>(c & 0x7F);
      AddEnhancementTriplet(r - 1, col, kModeG0Character, c >> 8);
    } else if (c >= 0xA0) {
      m_page[r - 1][col] = G2PageSubstitute(c);
      AddEnhancementTriplet(r - 1, col, kModeG2Character, c - 0x80);
    } else {
      m_page[r - 1][col] = static_cast<uint8_t>(c & 0x7F);
    }
    ++col;
  }
  if (m_nTriplets > 0) {
    uint8_t* t = m_triplets[m_nTriplets++];
    t[0] = kTerminationAddress;
    t[1] = kTerminationMode;
    t[2] = kTerminationData;
  }

  // The item: the enhancement packets, then each row with content.
  std::vector<uint8_t> data;
  data.reserve(kMaxCacheItemBytes);
  // Packets hold 13 triplets, the last one filled up with end markers: 14 triplets make two
  // packets, the second with 12 fillers. Each takes 41 bytes, as a page row does.
  for (int p = 0; p * 13 < m_nTriplets; ++p) {
    data.push_back(26);
    data.push_back(static_cast<uint8_t>(p));
    for (int k = 0; k < 13; ++k) {
      const int idx = p * 13 + k;
      if (idx < m_nTriplets) {
        data.insert(data.end(), m_triplets[idx], m_triplets[idx] + 3);
      } else {
        data.insert(data.end(), {kTerminationAddress, kTerminationMode, kTerminationData});
      }
    }
  }
  for (int row = 1; row <= kPageRows; ++row) {
    if (m_page[row - 1][0] == 0) continue;
    data.push_back(static_cast<uint8_t>(row));
    data.insert(data.end(), m_page[row - 1], m_page[row - 1] + kPageColumns);
  }

  // After a gap of more than one frame the screen clears the frame after the last subtitle.
  if (m_lastCacheOut.GetFrames() > 0 && in > m_lastCacheOut && in.GetFrames() - m_lastCacheOut.GetFrames() > 1)
    m_pCache->AddItem(static_cast<uint32_t>(m_lastCacheOut.GetFrames() + 1), nullptr, 0);
  m_pCache->AddItem(static_cast<uint32_t>(in.GetFrames()), data.data(), data.size());
  m_lastCacheOut = out;
  return 0;
}
