// The grid's word-count timing: start times filled in between two known times in proportion to each row's
// words, rows restarted at a reading speed, and captions cut to a longest duration by blank rows. Each
// command is one undo step.
#include "grid/GridWordTiming.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"

namespace {

// The first selected row (the header row stands for row 1) and the last; FALSE without body rows.
bool SelectedSpan(const std::vector<int>& sel, int& first, int& last) {
  // The front and back are taken as the lowest and highest row, so sel must be in ascending order.
  // A selection of rows 0 to 4 gives 1 to 4, while row 0 alone fails.
  if (sel.empty() || (sel.size() == 1 && sel.front() == 0)) return false;
  first = std::max(1, sel.front());
  last = std::max(first, sel.back());
  return true;
}

// fmt must hold exactly one %d. Output longer than the buffer is cut off.
std::string Printf(const char* fmt, int n) {
  char b[128];
  std::snprintf(b, sizeof b, fmt, n);
  return b;
}

std::string Printf(const char* fmt, const std::string& s) {
  char b[160];
  std::snprintf(b, sizeof b, fmt, s.c_str());
  return b;
}

// deficit(v) and surplus(v) of a duration array.
void Balance(const std::vector<int64_t>& d, int64_t v, int64_t& deficit, int64_t& surplus) {
  // For durations 2, 5, 9 and v = 4 the deficit is 2 and the surplus is 1 + 5 = 6. Surplus less
  // deficit equals the sum of d less v times its size, so v fits when the surplus is at least the
  // deficit.
  deficit = surplus = 0;
  for (int64_t x : d) {
    if (x < v) deficit += v - x;
    if (x > v) surplus += x - v;
  }
}

}  // namespace

// ---- Fill-in --------------------------------------------------------------------------------------------

int FillInTimeCodes(CFormGridCore& grid, int first, int last) {
  // Returns 0 when the start times were written, a negative number for missing or bad input or
  // failed memory, and 1 when the user declines a shorter minimum. Cells are written at the very
  // end, so the other results leave the grid unchanged. The caller provides the transaction and
  // the update lock.
  CQuilloDoc* const pDoc = grid.GetDocument();
  CConfiguration* const pCfg = grid.GetConfiguration();
  if (!pDoc) return -1;
  // FillInTimeCode passes the row before the last selected one. With row 5 alone selected that is
  // 4, which is raised to 5 here.
  last = std::max(first, last);
  const std::string header = "Error Filling in Time Code Values.\n\n" + Printf("Start Row = %d\n", first) +
                             Printf("End Row = %d\n", last);
  const int M = pDoc->GetTimeCodeMode();
  CTimecode S, E;
  S.Init(M);
  E.Init(M);
  if (!pDoc->GetStartTime(first, S)) {
    grid.Message(header + "\nInvalid Starting Time Code value.", ReportButtons::Ok, ReportIcon::Error);
    return -1;
  }
  // A last row without a start time (the end of a cleared gap) ends where the next row starts.
  CTimecode own;
  // own is read just to learn whether the last row has a start time; its value is not used.
  const bool bStop = pDoc->GetStartTime(last, own) ? pDoc->GetStopTime(last, E)
                                                     : last < grid.GetRowCount() && pDoc->GetStartTime(last + 1, E);
  if (!bStop) {
    grid.Message(header + "\nInvalid Ending Time Code value.", ReportButtons::Ok, ReportIcon::Error);
    return -2;
  }
  const std::string times = Printf("Start Time Code = %s\n", S.GetText()) + Printf("End Time Code = %s\n\n", E.GetText());
  if (E.GetFrames() < S.GetFrames()) {
    grid.Message(header + times + "Starting Time Code value is Greater than Ending Time Code value.", ReportButtons::Ok,
                 ReportIcon::Error);
    return -3;
  }
  const int64_t span = static_cast<int64_t>(E.GetFrames()) - S.GetFrames();
  const size_t n = static_cast<size_t>(last - first + 1);
  std::vector<int64_t> w, d;
  try {
    w.resize(n);
  } catch (const std::bad_alloc&) {
    grid.Message(header + "\nMemory Error: out of memory.", ReportButtons::Ok, ReportIcon::Error);
    return -4;
  }
  try {
    d.resize(n);
  } catch (const std::bad_alloc&) {
    grid.Message(header + "\nMemory Error: out of memory.", ReportButtons::Ok, ReportIcon::Error);
    return -5;
  }
  int64_t W = 0;
  for (size_t k = 0; k < n; ++k) {
    // A blank row counts as one word. It thus gets a share of the time, and W stays above 0 for
    // the division below.
    w[k] = std::max(1, pDoc->CountWords(first + static_cast<int>(k)));
    W += w[k];
  }
  // Cumulative rounding: the durations add up to the span.
  const double t = static_cast<double>(span) / static_cast<double>(W);
  // Rounding the running total keeps errors from adding up. Three one-word rows over 10 frames
  // reach 3.33, 6.67 and 10, rounded to 3, 7 and 10, so the durations are 3, 4 and 3.
  double a = 0.0;
  int64_t previous = 0;
  for (size_t k = 0; k < n; ++k) {
    a += static_cast<double>(w[k]) * t;
    const auto q = static_cast<int64_t>(std::trunc(a + 0.5));
    d[k] = q - previous;
    previous = q;
  }
  if (pCfg && pCfg->m_EnaMinFillTCDur && pCfg->m_MinFillTCDurFrames > 0) {
    const int configured = pCfg->m_MinFillTCDurFrames;
    int64_t v = configured, deficit = 0, surplus = 0;
    Balance(d, v, deficit, surplus);
    if (deficit > 0) {
      // The configured minimum does not fit, so the largest smaller one that does is sought, down
      // to 1. Durations 10, 2, 3 with a minimum of 6 have deficit 7 and surplus 4; at 5 both are
      // 5, and 5 is offered.
      if (surplus < deficit) {
        while (v > 1) {
          --v;
          Balance(d, v, deficit, surplus);
          if (surplus >= deficit) break;
        }
        const int lowered = static_cast<int>(v);
        const std::string q =
            header + times + Printf("Minimum Cell Duration = %d frames\n\n", configured) +
            "There is not enough time available to fill in these time code\n"
            "values using the currently specified minimum cell duration.\n\n"
            "These captions will fit if the minimum cell duration for these\n" +
            Printf("captions is reduced to %d frames.\n\n", lowered) +
            "Do you want to allow Quillora to use a minimum cell duration\n" +
            Printf("of %d frames for these captions?\n\n", lowered) +
            "(If you click NO then the current operation will be aborted\n"
            "so that you may manually correct the problem.)\n";
        if (grid.Message(q, ReportButtons::YesNo, ReportIcon::Error) != ReportAnswer::Yes) return 1;
      }
      // Rows above the minimum give up a frame each in turn until the deficit is covered.
      for (int64_t visits = 0, k = 0; deficit > 0 && visits < span; ++visits, k = (k + 1) % static_cast<int64_t>(n))
        if (d[static_cast<size_t>(k)] > v) {
          // For durations 10, 2, 3 and v = 5, the first row gives up five frames, one on each
          // round, and ends at 5. The bound on visits ends the loop even if the deficit cannot be
          // covered.
          --d[static_cast<size_t>(k)];
          --deficit;
        }
      // The short rows receive the frames taken above: 5, 2, 3 becomes 5, 5, 5, which still adds
      // up to the span of 15.
      for (int64_t& x : d) x = std::max(x, v);
    }
  }
  CTimecode T = S;
  for (size_t k = 0; k < n; ++k) {
    // The time is written before the duration is added, so the first row keeps its own start and
    // the end time itself is not written.
    grid.SetCellValue(first + static_cast<int>(k), COL_START, T.GetText());
    T += d[k];
  }
  return 0;
}

// Each gap is filled from the timed row before it, which gives the start. With times in rows 1, 4
// and 6 of a range from 1 to 6, the calls cover rows 1 to 3 and then 4 to 5. The first row must
// have a time, which FillInTimeCode checks. A result other than 0 stops the search for further
// gaps.
int FillInClearedTimeCodes(CFormGridCore& grid, int first, int last) {
  CQuilloDoc* const pDoc = grid.GetDocument();
  if (!pDoc) return 0;
  int r = 0;
  int i = first;
  CTimecode tc;
  while (i < last && r == 0) {
    while (i <= last && pDoc->GetStartTime(i, tc)) ++i;
    if (i > last) break;
    const int g = i;
    while (i <= last && !pDoc->GetStartTime(i, tc)) ++i;
    if (i > last) break;  // a gap that runs past the range is left as it is
    if (i > g) r = FillInTimeCodes(grid, g - 1, i - 1);
  }
  return r;
}

void FillInTimeCode(CFormGridCore& grid) {
  CQuilloDoc* const pDoc = grid.GetDocument();
  CConfiguration* const pCfg = grid.GetConfiguration();
  IGridHost* const pHost = grid.GetHost();
  if (!pDoc) return;
  // Hands over an edit still open, so that the times and words read below include it.
  grid.TransferCurrentCell(true, true);
  int first = 0, last = 0;
  if (!SelectedSpan(grid.GetSelectedRows(), first, last)) {
    grid.Message(GridStringText(9025), ReportButtons::Ok, ReportIcon::None);
    return;
  }
  last = std::min(last, grid.GetRowCount());
  CTimecode A, B;
  if (!pDoc->GetStartTime(first, A)) {
    grid.Message(GridStringText(9023));
    grid.MoveCurrentCell(first, COL_START);
    return;
  }
  // Both ends of the selection need a start time. If one is missing, the current cell goes to the
  // place where it has to be entered.
  if (!pDoc->GetStartTime(last, B)) {
    grid.Message(GridStringText(9024));
    grid.MoveCurrentCell(last, COL_START);
    return;
  }
  FillTimeValues v;
  v.nFirst = first;
  v.nLast = last;
  v.strFirstStart = A.GetText();
  v.strLastStart = B.GetText();
  v.nWpm = pDoc->CalcWordsPerMinute(first, last, 0, 1);
  v.nMode = 0;
  if (pCfg) {
    v.bMinDuration = pCfg->m_EnaMinFillTCDur != 0;
    v.nMinFrames = pCfg->m_MinFillTCDurFrames;
  }
  if (!pHost || !pHost->EditFillTime(v)) return;
  // The choices are stored before the fill because FillInTimeCodes reads the minimum duration from
  // the configuration, not from v. A cancelled dialog has already returned and changes nothing.
  if (pCfg) {
    pCfg->m_EnaMinFillTCDur = v.bMinDuration ? 1 : 0;
    pCfg->m_MinFillTCDurFrames = v.nMinFrames;
  }
  grid.BeginTrans("Fill-In Time Code");
  const bool bLock = grid.Param().m_bLockUpdate;
  grid.Param().m_bLockUpdate = true;
  // Mode 0 spreads the times over the whole range, stopping one row early so that the last
  // selected row keeps its start. The other mode leaves timed rows as they are and fills the gaps
  // between them.
  if (v.nMode == 0)
    FillInTimeCodes(grid, first, last - 1);
  else
    FillInClearedTimeCodes(grid, first, last);
  // The transaction is closed while updates are still locked; then the lock goes back to its
  // former state and the grid is redrawn once.
  grid.CommitTrans();
  grid.Param().m_bLockUpdate = bLock;
  grid.RefreshGrid(2);
}

// ---- Reading speed --------------------------------------------------------------------------------------

void ApplyReadingSpeed(CFormGridCore& grid, int first, int last, int wpm) {
  CQuilloDoc* const pDoc = grid.GetDocument();
  if (!pDoc || wpm <= 0) return;
  CTimecode T;
  if (!pDoc->GetStartTime(first, T)) return;
  // The first row keeps its start, and every later row starts where the reading time of the one
  // before it ends.
  const double fps = CTimecode::FrameRateOf(pDoc->GetTimeCodeMode());
  for (int i = first; i <= last && i <= grid.GetRowCount(); ++i) {
    const double words = pDoc->CountWords(i);
    // At 30 frames per second and 120 words per minute, 15 words take 7.5 seconds, or 225 frames.
    // Part frames are dropped. A row without words takes no time, so the next row gets the same
    // start.
    const auto frames = static_cast<int64_t>(std::trunc(fps * (words / wpm) * 60.0));
    grid.SetCellValue(i, COL_START, T.GetText());
    T += frames;
  }
}

void SetReadingSpeed(CFormGridCore& grid) {
  CQuilloDoc* const pDoc = grid.GetDocument();
  IGridHost* const pHost = grid.GetHost();
  if (!pDoc) return;
  grid.TransferCurrentCell(true, true);
  int first = 0, last = 0;
  if (!SelectedSpan(grid.GetSelectedRows(), first, last)) {
    grid.Message(GridStringText(9020), ReportButtons::Ok, ReportIcon::None);
    return;
  }
  last = std::min(last, grid.GetRowCount());
  CTimecode A;
  if (!pDoc->GetStartTime(first, A)) {
    grid.Message(GridStringText(9021));
    return;
  }
  // The dialog opens with the present speed of the selected rows. A speed of 0 or less is refused,
  // since the frame count divides by it.
  int wpm = pDoc->CalcWordsPerMinute(first, last, 0, 1);
  if (!pHost || !pHost->EditReadingSpeed(first, last, wpm) || wpm <= 0) return;
  grid.BeginTrans("Reading Speed");
  const bool bLock = grid.Param().m_bLockUpdate;
  grid.Param().m_bLockUpdate = true;
  ApplyReadingSpeed(grid, first, last, wpm);
  grid.CommitTrans();
  grid.Param().m_bLockUpdate = bLock;
  grid.RefreshGrid(2);
}

// ---- Limit durations ------------------------------------------------------------------------------------

void LimitDurations(CFormGridCore& grid) {
  CQuilloDoc* const pDoc = grid.GetDocument();
  CConfiguration* const pCfg = grid.GetConfiguration();
  IGridHost* const pHost = grid.GetHost();
  if (!pDoc) return;
  grid.TransferCurrentCell(true, true);
  int first = 0, last = 0;
  if (!SelectedSpan(grid.GetSelectedRows(), first, last)) {
    grid.Message(GridStringText(9025), ReportButtons::Ok, ReportIcon::None);
    return;
  }
  // A single selected row means from there to the end of the grid.
  if (first == last) last = grid.GetRowCount();
  last = std::min(last, grid.GetRowCount());
  int limit = pCfg ? pCfg->m_DurationLimit : 3;
  limit = limit < 1 ? 1 : limit > 10 ? 10 : limit;
  if (!pHost || !pHost->EditDurationLimit(first, last, limit)) return;
  // Limited to 1 to 10 seconds a second time, since the dialog may have changed the value.
  limit = limit < 1 ? 1 : limit > 10 ? 10 : limit;
  if (pCfg) pCfg->m_DurationLimit = limit;
  const int M = pDoc->GetTimeCodeMode();
  // With a limit of 3 at 30 frames per second this is 90 frames.
  const int64_t maxFrames = static_cast<int64_t>(CTimecode::FramesPerSecondOf(M)) * limit;
  // A row is a lone blank when its text is empty and its caption ends with it.
  auto loneBlank = [pDoc](int r) {
    std::u16string text;
    pDoc->GetRowPlainText(r, text);
    return text.empty() && pDoc->GetCaptionLastRow(r) <= r;
  };
  grid.BeginTrans("Limit Durations");
  const bool bLock = grid.Param().m_bLockUpdate;
  grid.Param().m_bLockUpdate = true;
  // A caption over the limit is ended by a blank row that starts when its time is up. Rows without
  // a start time are passed over, and a caption's length is measured to the start of the row after
  // its last one.
  for (int i = first; i <= last; ++i) {
    CTimecode A, B;
    if (!pDoc->GetStartTime(i, A)) continue;
    const int c = pDoc->GetCaptionLastRow(i);
    std::u16string text;
    pDoc->GetRowPlainText(i, text);
    // A lone blank shows nothing, so its length is not limited. This also passes over the rows
    // inserted by this loop.
    if (text.empty() && c <= i) continue;
    const int j = c + 1;
    if (j > grid.GetRowCount() || !pDoc->GetStartTime(j, B)) continue;
    if (static_cast<int64_t>(B.GetFrames()) - A.GetFrames() <= maxFrames) continue;
    const CTimecode end = A + maxFrames;
    // A blank row that already follows is moved earlier, so no second blank is added. If a caption
    // starts at frame 0 and its blank at 200, a limit of 90 frames moves the blank to 90.
    if (loneBlank(j)) {
      grid.SetCellValue(j, COL_START, end.GetText());
    } else if (grid.InsertRowsWithUndo(j, 1)) {
      grid.SetCellValue(j, COL_START, end.GetText());
      // The insertion pushes the remaining rows down by one; without this step the last selected
      // row would drop out of the loop.
      ++last;
    }
  }
  grid.CommitTrans();
  grid.Param().m_bLockUpdate = bLock;
  // Inserted rows shift those below them, so heights kept by row number would no longer match.
  grid.ClearRowHeights();
  grid.RefreshGrid(2);
}

// The leading :: is needed in these three members: without it the name would find the member
// itself, which takes no argument.
void CFormGridCore::FillInTimeCode() { ::FillInTimeCode(*this); }

void CFormGridCore::SetReadingSpeed() { ::SetReadingSpeed(*this); }

void CFormGridCore::LimitDurations() { ::LimitDurations(*this); }
