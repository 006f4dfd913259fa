// Auto Split Row(s): every selected row laid out into cells of the auto split settings; the first cell stays
// in the row, each further cell becomes a new row below it, and the row's time is shared out by the cells'
// words with minimum durations.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGridCore.h"
#include "grid/GridColumns.h"
#include "grid/GridCommands.h"
#include "grid/GridMessages.h"

// Counts runs of non-blank characters, then adds one for each "..." that runs straight into
// another character, since the run count sees the two sides as one word. "wait...what now" has two
// runs and one such ellipsis, which gives 3.
int CFormGridCore::CountCaptionWords(const std::u16string& t) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\n' || c == u'\r'; };
  int n = 0;
  bool in = false;
  for (char16_t c : t) {
    if (blank(c)) {
      in = false;
    } else if (!in) {
      in = true;
      ++n;
    }
  }
  for (size_t at = t.find(u"..."); at != std::u16string::npos; at = t.find(u"...", at + 3))
    if (at + 3 < t.size() && t[at + 3] != u' ') ++n;
  return n;
}

// Shares D frames among the cells by weight, then moves frames from long cells to those under
// their minimum. The last cell is held to nLastMin instead of nMin when bNextEmpty is set. An
// empty list or a D of 0 or less returns early, with zeros for the cells.
std::vector<int> CFormGridCore::AutoSplitLengths(int D, const std::vector<int>& w, int nMin, int nLastMin,
                                                 bool bNextEmpty) {
  const size_t n = w.size();
  std::vector<int> len(n, 0);
  if (n == 0 || D <= 0) return len;
  int64_t W = 0;
  for (int x : w) W += std::max(0, x);
  // Proportional shares; weights that sum to 0 give equal shares.
  const double ratio = W > 0 ? static_cast<double>(D) / static_cast<double>(W) : static_cast<double>(D) / n;
  double acc = 0;
  int prev = 0;
  for (size_t i = 0; i < n; ++i) {
    // Rounding the running total, not each share, keeps rounding errors from adding up. D = 100
    // with weights 1, 2, 3 gives ends at 17, 50 and 100, so lengths of 17, 33 and 50.
    acc += (W > 0 ? std::max(0, w[i]) : 1) * ratio;
    const int e = std::min(D, static_cast<int>(std::floor(acc + 0.5)));
    len[i] = e - prev;
    prev = e;
  }
  if (nMin <= 0 && nLastMin <= 0) return len;
  auto minOf = [&](size_t i) { return i + 1 == n && bNextEmpty ? nLastMin : nMin; };
  int64_t deficit = 0, surplus = 0;
  int nShort = 0;
  auto tally = [&] {
    deficit = surplus = 0;
    for (size_t i = 0; i < n; ++i) {
      const int m = minOf(i);
      if (len[i] < m) deficit += m - len[i];
      else if (len[i] > m) surplus += len[i] - m;
    }
  };
  for (size_t i = 0; i < n; ++i) nShort += len[i] < minOf(i);
  if (nShort == 0) return len;
  tally();
  // The minimums cannot all be met while the surplus is below the deficit, so they drop frame by
  // frame; minOf reads them by reference and sees each drop. Two cells of 5 frames with nMin = 8
  // go down to a minimum of 5, where the deficit is 0.
  while (surplus < deficit) {
    if (nMin > 0) {
      --nMin;
      if (nLastMin > 0) --nLastMin;
    } else if (nLastMin > 0) {
      --nLastMin;
    } else {
      break;
    }
    tally();
  }
  // One frame at a time from the pieces above their minimum; the duration bounds the steps.
  size_t idx = 0;
  for (int steps = D; deficit > 0 && steps > 0; --steps) {
    // Taking turns spreads the loss over the longer cells. With lengths 17, 33, 50 and a minimum
    // of 20, the deficit of 3 takes two frames from the second cell and one from the third.
    if (len[idx] > minOf(idx)) {
      --len[idx];
      --deficit;
    }
    idx = idx + 1 == n ? 0 : idx + 1;
  }
  // The short cells are raised only here, paid for by the frames taken above: 17, 31, 49 becomes
  // 20, 31, 49, again 100 in all.
  for (size_t i = 0; i < n; ++i) len[i] = std::max(len[i], minOf(i));
  return len;
}

namespace {

// The finished cell out of the layout destination: cleaned, squared up on request, its words counted; the
// consumed text leaves the source.
void TakeLaidOutCell(CellLayout& L, std::string& rtf, int& nWords) {
  CCaptionEditCtrl& dst = *L.pDst;
  CCaptionEditCtrl& src = *L.pSrc;
  const long dlen = dst.GetTextEnd();
  // Text after the insert position is not part of this cell and is cut off before the clean-up and
  // the word count.
  if (L.nIns < dlen) dst.ReplaceRange(L.nIns, dlen, u"", dst.GetCharFormatAt(L.nIns > 0 ? L.nIns - 1 : 0));
  dst.CleanUpSpaces(0x13);
  if (L.B & 8) dst.SquareUp(0);
  nWords = CFormGridCore::CountCaptionWords(dst.GetTextEx());
  rtf = dst.GetRtf();
  ++L.nRecords;
  dst.SetTextEx(u"");
  L.nIns = 0;
  // Only the laid-out part leaves the source, so the next FillNextCell starts at the remaining
  // text with both positions at 0 and a fresh source length.
  if (L.nRead > 0) src.ReplaceRange(0, std::min<long>(L.nRead, src.GetTextEnd()), u"", src.GetCharFormatAt(0));
  L.nRead = 0;
  L.nSrcLen = src.GetTextEnd();
}

int MsToFrames(int ms, int nTimeCodeMode) {
  const int fps = nTimeCodeMode == 2 ? 25 : nTimeCodeMode == 3 ? 24 : 30;
  // Rounds half a frame up: 1500 ms in mode 2 is 37.5 and gives 38 frames.
  return static_cast<int>(std::floor(ms / 1000.0 * fps + 0.5));
}

}  // namespace

// Plans every row first and changes the rows only through the command at the end, so the loop
// reads texts and times by their original row numbers. The result is true once a valid row is
// selected, even if no row gave an item.
bool CFormGridCore::AutoSplitRows() {
  if (!m_pDoc || IsReadOnly()) return false;
  TransferCurrentCell(true, false);
  std::vector<int> rows = GetSelectedRows();
  rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 1 || r > GetRowCount(); }),
             rows.end());
  if (rows.empty()) return false;
  const int count = GetRowCount();
  // The loop overwrites these three document settings for each row. They are put back after it, so
  // a return added inside the loop would leave them changed.
  const int32_t saveB = m_pDoc->m_nReformatBreakOptions, saveM = m_pDoc->m_nReformatCharsPerLine,
                saveN = m_pDoc->m_nReformatLinesPerCell;
  const bool bChars = m_pCfg && m_pCfg->m_WpmMode5CharsPerWord;
  CConfiguration defaults;
  const CConfiguration& cfg = m_pCfg ? *m_pCfg : defaults;
  auto cmd = std::make_unique<CGXAutoSplitRowsCmd>();
  int nInserted = 0;
  CCaptionEditCtrl src, dst;
  for (int r : rows) {
    uint16_t mode = 0;
    m_pDoc->GetDisplayMode(r, mode);
    const bool bRoll = mode >= 2 && mode <= 5;
    m_pDoc->m_nReformatBreakOptions = bRoll ? cfg.m_AutoSplitRowsRollupBreakOptions : cfg.m_AutoSplitRowsBreakOptions;
    m_pDoc->m_nReformatCharsPerLine = bRoll ? cfg.m_AutoSplitRowsRollupCharsPerLine : cfg.m_AutoSplitRowsCharsPerLine;
    m_pDoc->m_nReformatLinesPerCell = bRoll ? 1 : cfg.m_AutoSplitRowsLinesPerCell;
    const bool bPreserve = (bRoll ? cfg.m_AutoSplitRowsRollupPreserveLineBreaks : cfg.m_AutoSplitRowsPreserveLineBreaks) != 0;
    const int tcMode = m_pDoc->GetTimeCodeMode();
    const int nMin = MsToFrames(bRoll ? cfg.m_AutoSplitRowsRollupMinDuration1 : cfg.m_AutoSplitRowsMinDuration1, tcMode);
    const int nLastMin = MsToFrames(bRoll ? cfg.m_AutoSplitRowsRollupMinDuration2 : cfg.m_AutoSplitRowsMinDuration2, tcMode);
    std::u16string nextPlain;
    // No row below, an unreadable one or an empty one all count as empty, which selects nLastMin
    // for the last cell.
    const bool bNextEmpty = r == count || !m_pDoc->GetRowPlainText(r + 1, nextPlain) || nextPlain.empty();
    std::string rtf;
    if (!m_pDoc->GetRowText(r, rtf)) continue;
    src.SetRtf(rtf);
    if (!bPreserve) src.JoinLines();
    if (src.GetTextEnd() == 0) continue;
    CTimecode in, out;
    bool bIn = false, bOut = false;
    m_pDoc->GetRowTimes(r, in, out, bIn, bOut);
    CAutoSplitRowItem item;
    // Shifts the row by the inserts planned so far, which relies on ascending rows. If row 3
    // becomes three cells, the item for row 5 gets row 7.
    item.m_nRow = r + nInserted;
    item.m_strOldText = rtf;
    CellLayout L;
    L.pSrc = &src;
    L.pDst = &dst;
    L.nSrcLen = src.GetTextEnd();
    L.M = std::clamp(m_pDoc->m_nReformatCharsPerLine, 1, 1000);
    L.N = std::max(1, m_pDoc->m_nReformatLinesPerCell);
    L.B = m_pDoc->m_nReformatBreakOptions;
    dst.SetTextEx(u"");
    std::vector<std::string> pieces;
    std::vector<int> weights;
    // Each round consumes text; the source length bounds the rounds.
    for (long guard = src.GetTextEnd() + 1; guard > 0; --guard) {
      const long before = src.GetTextEnd();
      // A false result with text in the destination still yields a cell; the loop ends only when
      // nothing was laid out either.
      if (!FillNextCell(L, bPreserve) && dst.GetTextEnd() == 0) break;
      std::string piece;
      int words = 0;
      TakeLaidOutCell(L, piece, words);
      if (bChars) {
        CCaptionEditCtrl c;
        c.SetRtf(piece);
        // Five characters count as one word, rounded down, so 23 give 4 and fewer than 5 give 0.
        // If all weights are 0, AutoSplitLengths shares the time equally.
        words = c.GetTextEnd() / 5;
      }
      pieces.push_back(piece);
      weights.push_back(words);
      if (src.GetTextEnd() >= before) break;  // nothing consumed: no further cell
    }
    item.m_strNewText = pieces.empty() ? std::string() : pieces.front();
    // A missing time gives 0; without a positive duration the new rows get their text but no start
    // time.
    const int D = bIn && bOut ? out.GetFrames() - in.GetFrames() : 0;
    const std::vector<int> lengths = D > 0 ? AutoSplitLengths(D, weights, nMin, nLastMin, bNextEmpty) : std::vector<int>();
    CTimecode T = in, prev = in;
    for (size_t k = 1; k < pieces.size(); ++k) {
      CAutoSplitInsertItem ins;
      ins.m_strText = pieces[k];
      if (D > 0) {
        T += lengths[k - 1];
        // A piece of zero length would start together with the one before it, so it is moved one
        // frame on. The cap below comes second and keeps the start before the row's end.
        if (T <= prev) T = prev + 1;
        if (T >= out) T = out - 1;
        ins.m_strStart = T.GetText();
        ins.m_bHasStart = true;
        prev = T;
      }
      item.m_inserts.push_back(ins);
    }
    nInserted += static_cast<int>(item.m_inserts.size());
    cmd->m_items.push_back(std::move(item));
  }
  m_pDoc->m_nReformatBreakOptions = saveB;
  m_pDoc->m_nReformatCharsPerLine = saveM;
  m_pDoc->m_nReformatLinesPerCell = saveN;
  if (!cmd->m_items.empty()) {
    const bool bLock = m_param.m_bLockUpdate;
    m_param.m_bLockUpdate = true;
    cmd->Execute(*this, kCmdDo);
    // The saved lock state is restored before the refresh, so a lock set by the caller stays in
    // force.
    m_param.m_bLockUpdate = bLock;
    ReloadEditor();
    RefreshGrid(2);
    Send(WM_GRID_ROW_CHANGED, GetCurrentRow(), 0);
  }
  return true;
}
