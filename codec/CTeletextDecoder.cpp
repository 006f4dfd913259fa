// Teletext subtitle decoder (SMPTE RDD 8 packets, ETS 300 706 pages).
#include "codec/CTeletextDecoder.h"

#include "codec/TeletextCoding.h"

#include <algorithm>
#include <cstring>

namespace {

// Teletext colours 0 black .. 7 white as caption colours; white is the default look.
uint8_t CaptionColourOf(int n) {
  static constexpr uint8_t k[8] = {kCaptionColourBlack, kCaptionColourRed,     kCaptionColourGreen,
                                   kCaptionColourYellow, kCaptionColourBlue,   kCaptionColourMagenta,
                                   kCaptionColourCyan,  kCaptionColourDefault};
  return k[n & 7];
}

}  // namespace

void CTeletextDecoder::Init(ICaptionRowSink* pSink, int nPage) {
  m_pSink = pSink;
  if (nPage >= 100 && nPage <= 899) {
    m_nMagazine = (nPage / 100) % 8;
    m_nPage = ((nPage / 10) % 10) << 4 | (nPage % 10);
  } else {
    m_nMagazine = m_nPage = -1;
  }
  m_bOpen = false;
  m_strLastText.clear();
  m_bScreenClear = true;
  m_bAnyRow = false;
  m_nRowsWritten = 0;
}

bool CTeletextDecoder::ProcessSdp(const uint8_t* p, size_t n, const CTimecode& tc) {
  if (!p || n < 3 || p[0] != 0x43 || p[1] != 0x02) return false;
  const size_t nDc = p[2];
  if (nDc > n - 3) return false;
  const uint8_t* s = p + 3;
  // Identifier, length, format code, five line descriptors; footer of four bytes.
  if (nDc < 13 || s[0] != 0x51 || s[1] != 0x15) return false;
  const size_t nLen = s[2];
  if (nLen < 13 || nLen > nDc || s[3] != 0x02) return false;
  uint8_t sum = 0;
  for (size_t i = 0; i < nLen; ++i) sum = static_cast<uint8_t>(sum + s[i]);
  if (sum != 0 || s[nLen - 4] != 0x74) return false;
  const size_t nPackets = std::min<size_t>((nLen - 13) / 45, 5);
  for (size_t k = 0; k < nPackets; ++k) {
    const uint8_t* v = s + 9 + 45 * k;
    if (v[2] != 0x27) continue;  // framing code
    ProcessPacket(v + 3, tc);
  }
  return true;
}

void CTeletextDecoder::ProcessPacket(const uint8_t* p, const CTimecode& tc) {
  const int a = TeletextHamming84Decode(p[0]), b = TeletextHamming84Decode(p[1]);
  if (a < 0 || b < 0) return;
  const int nMagazine = a & 7;
  const int nRow = (a >> 3) | (b << 1);
  if (nRow == 0) {
    int h[8];
    for (int i = 0; i < 8; ++i) {
      h[i] = TeletextHamming84Decode(p[2 + i]);
      if (h[i] < 0) return;
    }
    // A header ends the page of its magazine being collected; taking any page, one page is collected at a
    // time, so a header of another magazine ends it too.
    if (m_bOpen && (nMagazine == m_nOpenMagazine || m_nMagazine < 0)) ClosePage();
    const int nPage = h[0] | (h[1] << 4);
    if ((h[0] > 9) || (h[1] > 9)) return;  // a time-filling (null) header
    if (m_nMagazine >= 0 && (nMagazine != m_nMagazine || nPage != m_nPage)) return;
    m_nOpenMagazine = nMagazine;
    m_nNational = (h[7] >> 1) & 7;
    OpenPage(tc, (h[3] & 0x8) != 0);
    return;
  }
  if (!m_bOpen || nMagazine != m_nOpenMagazine) return;
  if (nRow >= 1 && nRow <= 23) {
    for (int i = 0; i < 40; ++i) m_rows[nRow][i] = TeletextParityOk(p[2 + i]) ? (p[2 + i] & 0x7F) : 0x20;
    m_bRowSeen[nRow] = true;
  } else if (nRow == 26) {
    ApplyEnhancement(p);
  }
}

void CTeletextDecoder::OpenPage(const CTimecode& tc, bool bErase) {
  m_bOpen = true;
  m_start = tc;
  if (bErase) {
    // C4: the page starts empty; without it the rows sent update the page held.
    std::memset(m_rows, 0, sizeof m_rows);
    std::memset(m_enhanced, 0, sizeof m_enhanced);
    std::memset(m_bRowSeen, 0, sizeof m_bRowSeen);
  }
}

void CTeletextDecoder::ApplyEnhancement(const uint8_t* p) {
  if (TeletextHamming84Decode(p[2]) < 0) return;
  int nRow = 0;  // active row from the last set-active-position triplet
  for (int t = 0; t < 13; ++t) {
    const int32_t v = TeletextHamming2418Decode(p + 3 + 3 * t);
    if (v < 0) continue;
    const int nAddress = v & 0x3F, nMode = (v >> 6) & 0x1F, nData = (v >> 11) & 0x7F;
    if (nAddress >= 40) {
      if (nMode == 0x04) nRow = nAddress == 40 ? 24 : nAddress - 40;  // set active position
      else if (nMode == 0x1F && nAddress == 63) break;               // termination marker
      continue;
    }
    if (nRow < 1 || nRow > 23) continue;
    char16_t ch = 0;
    if (nMode == 0x0F) ch = TeletextG2ToUnicode(static_cast<uint8_t>(nData));
    else if (nMode == 0x10) ch = nData == 0x2A ? u'@' : static_cast<char16_t>(nData);  // G0 without national subset
    else if (nMode > 0x10) {
      const char16_t base = static_cast<char16_t>(nData);
      ch = TeletextComposeDiacritic(base, nMode - 0x10);
      if (!ch) ch = base;
    }
    if (ch) m_enhanced[nRow][nAddress] = ch;
  }
}

void CTeletextDecoder::ClosePage() {
  m_bOpen = false;
  CaptionRowOut row;
  row.m_nTimeCodeMode = m_start.GetMode();
  row.m_nStartFrame = static_cast<uint32_t>(m_start.GetFrames());
  row.m_nDisplayMode = 0;
  int nFirstRow = 0, nMinLeft = 40;
  bool bCentred = true;
  for (int r = 1; r <= 23; ++r) {
    if (!m_bRowSeen[r]) continue;
    // Walk the row as a teletext decoder shows it: spacing attributes take a cell and show as a space.
    std::u16string line;
    std::vector<CaptionCharAttr> attrs;
    CaptionCharAttr attr;
    int nFg = 7;
    int nLeft = -1, nRight = -1;
    for (int c = 0; c < 40; ++c) {
      const uint8_t b = m_rows[r][c];
      char16_t ch = u' ';
      if (b < 0x20) {
        if (b <= 0x07) nFg = b, attr.m_nColour = CaptionColourOf(b);
        else if (b == 0x08) attr.m_bFlash = true;
        else if (b == 0x09) attr.m_bFlash = false;
        else if (b == 0x1C) attr.m_nBackground = 0;
        else if (b == 0x1D) attr.m_nBackground = nFg == 0 ? uint8_t(0) : nFg == 7 ? uint8_t(kCaptionColourWhite) : CaptionColourOf(nFg);
      } else {
        ch = m_enhanced[r][c] ? m_enhanced[r][c] : TeletextG0ToUnicode(b, m_nNational);
      }
      if (ch != u' ') {
        if (nLeft < 0) nLeft = c;
        nRight = c;
      }
      line.push_back(ch);
      attrs.push_back(attr);
    }
    if (nLeft < 0) continue;
    if (!nFirstRow) nFirstRow = r;
    // Each row with text is one line of the caption.
    if (!row.m_strText.empty()) {
      row.m_strText.push_back(u'\r');
      row.m_vecAttr.push_back(CaptionCharAttr{});
    }
    nMinLeft = std::min(nMinLeft, nLeft);
    row.m_vecLineRows.push_back(static_cast<uint8_t>(std::min(15, (r - 1) * 14 / 22 + 1)));
    row.m_vecLineColumns.push_back(static_cast<uint8_t>(nLeft * 32 / 40));
    if (std::abs(nLeft - (39 - nRight)) > 1) bCentred = false;
    row.m_strText += line.substr(nLeft, nRight - nLeft + 1);
    row.m_vecAttr.insert(row.m_vecAttr.end(), attrs.begin() + nLeft, attrs.begin() + nRight + 1);
  }
  if (row.m_strText.empty()) {
    // An erase page: the screen clears, once.
    if (m_bScreenClear || !m_bAnyRow) return;
    m_bScreenClear = true;
    m_strLastText.clear();
  } else {
    if (!m_bScreenClear && row.m_strText == m_strLastText) return;  // the same page again
    m_bScreenClear = false;
    m_strLastText = row.m_strText;
    m_bAnyRow = true;
    row.m_nScreenRow = std::min(15, (nFirstRow - 1) * 14 / 22 + 1);
    row.m_fVertPos = (nFirstRow - 1) / 23.0f;
    row.m_nScreenColumn = nMinLeft * 32 / 40;
    if (bCentred) {
      row.m_nJustify = 2;
      row.m_fHorzPos = -1.0f;
    } else {
      row.m_nJustify = 1;
      row.m_fHorzPos = nMinLeft / 40.0f;
    }
  }
  ++m_nRowsWritten;
  if (m_pSink) m_pSink->WriteRow(row);
}

void CTeletextDecoder::Finish() {
  if (m_bOpen) ClosePage();
}
