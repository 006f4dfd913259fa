// Position and justification texts, position conversions, word counts, words per minute, byte-pair timing
// and the small text helpers of the caption document (see CQuilloDoc.h).
#include "document/CQuilloDoc.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string CQuilloDoc::FormatHorzPosition(float f, int nColumns) {
  if (f == kPosTopLeft) return "L";
  if (f == kPosCentre) return "C";
  if (f == kPosBottomRight || f == 1.0f) return "R";
  if (nColumns <= 0) nColumns = 32;
  int col = static_cast<int>(std::lround(f * static_cast<float>(nColumns))) + 1;
  col = std::clamp(col, 1, nColumns);
  return std::to_string(col);
}

std::string CQuilloDoc::FormatVertPosition(float f) {
  if (f == kPosTopLeft) return "T";
  if (f == kPosCentre) return "C";
  if (f == kPosBottomRight) return "B";
  return std::to_string(VertPositionToRow(f));
}

// A code that is neither left nor right reads as centred, unknown codes included.
std::string CQuilloDoc::FormatJustification(int nCode) {
  if (nCode == kJustifyLeft) return "L";
  if (nCode == kJustifyRight) return "R";
  return "C";
}

std::string CQuilloDoc::FormatDeviceFontName(int nFont, bool bFontCapableDevice) {
  return bFontCapableDevice ? "Font " + std::to_string(nFont) : "Normal";
}

// Rows 1, 8 and 15 map to the named positions, and rows beyond either end are pulled to the
// nearest one. The others become (row - 1) / 15, which VertPositionToRow reverses: row 5 gives
// 4/15, and 4/15 * 15 + 1 is 5 again.
float CQuilloDoc::RowToVertPosition(int nRow) {
  if (nRow <= 1) return kPosTopLeft;
  if (nRow == 8) return kPosCentre;
  if (nRow >= 15) return kPosBottomRight;
  return static_cast<float>(nRow - 1) / 15.0f;
}

int CQuilloDoc::VertPositionToRow(float f) {
  if (f == kPosTopLeft) return 1;
  if (f == kPosCentre) return 8;
  if (f == kPosBottomRight) return 15;
  // The negated form matters, because NaN fails both comparisons and std::lround has no defined
  // result for it. Values inside this window are clamped below: 1.2 gives 19 and ends as row 15.
  if (!(f > -3.0f && f < 3.0f)) return 15;  // NaN or a value no caption row has
  return std::clamp(static_cast<int>(std::lround(f * 15.0f)) + 1, 1, 15);
}

namespace {

// Words of a plain text: runs of characters above 0x20; or, in the five-characters mode, the visible
// characters divided by 5.
int CountPlainWords(const std::u16string& s, bool bFiveChars) {
  int words = 0, chars = 0;
  bool inWord = false;
  for (char16_t c : s) {
    bool visible = c > 0x20;
    if (visible) ++chars;
    if (visible && !inWord) ++words;
    inWord = visible;
  }
  // The division drops the remainder: "ab cdefg" has 7 visible characters, so it counts 1 here but
  // 2 as separate words.
  return bFiveChars ? chars / 5 : words;
}

}  // namespace

int CQuilloDoc::CountWords(int nRow) const {
  std::u16string plain;
  if (!GetRowPlainText(nRow, plain)) return 0;
  return CountPlainWords(plain, m_bWpmMode5CharsPerWord);
}

// Both ends are included. In five-characters mode each row is rounded down by itself, so two rows
// of 4 characters add up to 0.
int CQuilloDoc::CountWords(int nFirst, int nLast) const {
  int n = 0;
  for (int i = nFirst; i <= nLast; ++i) n += CountWords(i);
  return n;
}

// Here nEnd is the row after the last one counted, unlike the inclusive nLast of CountWords. The
// result is 0 for a missing program, an empty range, a missing time or a span that is not
// positive.
int CQuilloDoc::CalcWordsPerMinute(int nFirst, int nEnd, int nProgram, int) const {
  const CGridData* g = Prog(nProgram);
  if (!g || nEnd <= nFirst) return 0;
  int words = 0;
  for (int i = nFirst; i < nEnd; ++i) {
    std::u16string plain;
    if (g->GetRowPlainText(i, plain)) words += CountPlainWords(plain, m_bWpmMode5CharsPerWord);
  }
  CTimecode start, stop;
  if (!g->GetStartTime(nFirst, start, m_nTimeCodeMode) || !g->GetStopTime(nEnd - 1, stop, m_nTimeCodeMode)) return 0;
  if (stop.GetFrames() <= start.GetFrames()) return 0;
  // words per minute = words * 60 / seconds, seconds = frames * rateDen / rateNum
  int64_t rateNum, rateDen;
  CTimecode::RealRateOf(m_nTimeCodeMode, rateNum, rateDen);
  const auto frames = static_cast<uint64_t>(stop.GetFrames() - start.GetFrames());
  // Multiplying before dividing keeps the precision until the final truncation. With 30 words in
  // 300 frames at a rate of 30/1, 30 * 60 * 30 / 300 gives 180.
  return static_cast<int>(static_cast<uint64_t>(words) * 60 * static_cast<uint64_t>(rateNum) /
                          (frames * static_cast<uint64_t>(rateDen)));
}

// Each frame carries one pair, or two when its number modulo 4 equals nPhase. The result is the
// frame that carries the last pair, hence the break before the increment: from frame 0 with phase
// 0, 5 pairs take 2 + 1 + 1 + 1 and end on frame 3. With no pairs the start frame comes back.
void CQuilloDoc::AdvanceTimecodeByPairs(CTimecode& out, const CTimecode& start, int nPairs, int nPhase) {
  int64_t f = start.GetFrames();
  int sent = 0;
  while (sent < nPairs) {
    sent += ((f & 3) == nPhase) ? 2 : 1;
    if (sent >= nPairs) break;
    ++f;
  }
  out = CTimecode(f, 3);
}

// Counts backwards from the frame before end, with the double pair fixed on frames divisible by 4.
// For end 10 and 5 pairs, frames 9, 8, 7 and 6 carry 1 + 2 + 1 + 1, so sending starts at 6. The
// walk stops at frame 0 even if pairs are left over.
void CQuilloDoc::FindTransmitStart(CTimecode& out, const CTimecode& end, int nPairs) {
  int64_t f = end.GetFrames();
  int sent = 0;
  while (sent < nPairs && f > 0) {
    --f;
    sent += (f & 3) == 0 ? 2 : 1;
  }
  out = CTimecode(f, 3);
}

std::u16string FormatWordList(const std::vector<uint16_t>& ids) {
  std::u16string s;
  for (size_t i = 0; i < ids.size(); ++i) {
    // The break goes between entries only, so the text has no trailing line and an empty list
    // gives an empty string.
    if (i) s += u"\r\n";
    s += AsciiToUtf16(std::to_string(ids[i]));
  }
  return s;
}
