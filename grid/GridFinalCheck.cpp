// The final check before delivery: start times present and in order, time to send each caption, durations,
// reading speed, characters per line, lines per caption, illegal characters and unwanted wrapping. Each
// problem selects its rows and asks whether to go on; a missing start time and a caption without time to be
// sent are offered a fix. The fixes of one check are one undo step.
#include "grid/GridFinalCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/CCaptionControl.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"

namespace {

// Error 9082 has no text here, since ReportFinalCheckError builds that message itself from the
// row, time and frame count. An id without a case gives an empty string.
const char* FinalCheckText(int nId) {
  switch (nId) {
    case 9015:
      return "The rendered subtitle was wrapped differently than the subtitle stored in the database (unwanted "
             "wrapping performed).";
    case 9026: return "A row with no Start Time was found.";
    case 9027: return "A Start Time was found that was less than the previous row's Stop Time.";
    case 9030: return "An invalid Stop Time was found.";
    case 9032: return "The number of words per minute (WPM) exceeds the specified  amount.";
    case 9033: return "The number of characters/line exceeds the amount specified.";
    case 9034: return "The number of lines per caption/subtitle exceeds the amount specified.";
    case 9035: return "An invalid caption character was found in the text block.";
    case 9038: return "The caption/subtitle duration is less than the specified minimum number of frames.";
    case 9039: return "The caption/subtitle duration is more than the specified maximum number of frames.";
    default: return "";
  }
}

bool IsIllegalCaptionChar(char16_t c) {
  return c == u'\\' || c == u'~' || c == u'`' || c == u'^' || c == u'}' || c == u'{' || c == u'|';
}

// The longest line and the number of lines of a plain text.
void MeasureLines(const std::u16string& text, int& longest, int& lines) {
  longest = 0;
  // Lines are counted as breaks plus one, so a text that ends in a break has an empty last line in
  // the count. "ab", CR, LF, "cde" gives 2 lines and a longest line of 3.
  lines = text.empty() ? 0 : 1;
  int cur = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // CR followed by LF is one break; without this skip the pair would count as two lines.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      longest = std::max(longest, cur);
      cur = 0;
      ++lines;
    } else {
      ++cur;
    }
  }
  longest = std::max(longest, cur);
}

// What the check remembers of a caption for the next one.
struct CaptionTimes {
  bool bNextKnown = false;  // the start of the row after it, within the range
  CTimecode nextStart;
  bool bSendValid = false;  // its send window is known
  bool bEmpty = false;
  // These two hold a real window only when bSendValid is set.
  CTimecode sendStart, sendEnd;
};

// Selects rows r..l and reports the error: 0 to go on (or the offered fix was accepted), else the error id.
int ReportFinalCheckError(CFormGridCore& grid, int r, int l, int nError, const CTimecode& tc, int nFrames) {
  l = std::max(r, l);
  grid.SelectRows(r, l);
  grid.MoveCurrentCell(r, grid.CurrentCol() > 0 ? grid.CurrentCol() : COL_TEXT);
  // The window is told of the new current cell and the grid is refreshed before the message opens,
  // so the reported rows can be seen while the question is waiting.
  if (grid.GetWindow()) grid.GetWindow()->CurrentCellChanged();
  grid.RefreshGrid(2);
  char rows[48];
  if (l > r)
    std::snprintf(rows, sizeof rows, "%d-%d", r, l);
  else
    std::snprintf(rows, sizeof rows, "%d", r);
  std::string text;
  ReportIcon icon = ReportIcon::Question;
  if (nError == 9082) {
    char b[512];
    std::snprintf(b, sizeof b,
                  "The caption for row %s does not have\nenough time to process the data to be displayed at %s.\n\n"
                  "Increase the time for row %s by %d frames and try again.",
                  rows, tc.GetText().c_str(), rows, nFrames);
    text = std::string(b) + "\n\nWould you like Quillora to increase the time for you?";
    icon = ReportIcon::Error;
  } else if (nError == 9026) {
    text = std::string(FinalCheckText(9026)) + "\nRow#: " + std::to_string(r) +
           "\n\nFinal check cannot continue when there is a missing time code.\n\nWould you like Quillora to fix "
           "this for you?\nClick Yes to insert an estimated time code value.\nClick No to terminate Final Check.";
  } else {
    char b[48];
    if (l != r)
      std::snprintf(b, sizeof b, " %d..%d", r, l);
    else
      std::snprintf(b, sizeof b, " %d", r);
    text = std::string(FinalCheckText(nError)) + "\n\nRow#:" + b + "\n\nDo you want to continue checking the database?";
  }
  // Yes gives 0 for both kinds of question, so the caller must know whether it offered a fix and
  // apply it itself. This function changes no cell.
  return grid.Message(text, ReportButtons::YesNo, icon) == ReportAnswer::Yes ? 0 : nError;
}

}  // namespace

bool FinalCheckRange(CFormGridCore& grid, int first, int last) {
  CQuilloDoc* const pDoc = grid.GetDocument();
  CConfiguration* const pCfg = grid.GetConfiguration();
  IGridHost* const pHost = grid.GetHost();
  CCaptionControl* const pFacade = grid.GetFacade();
  if (!pDoc) return false;
  grid.TransferCurrentCell(true, true);
  const int count = grid.GetRowCount();
  last = std::min(last, count);
  // An empty range is a success, not a failure. False is left for a missing document or a check
  // that the user stopped.
  if (first < 1 || first > last) return true;
  const int savedRow = grid.CurrentCellRow(), savedCol = grid.CurrentCol();
  // Each bit switches on a test below. The default 0x7B is 1+2+8+16+32+64, so without a
  // configuration the reading speed (4) and the two duration tests (128 and 256) stay off, and
  // their default limits have no effect.
  const int opts = pCfg ? pCfg->m_VerifyDBOpts : 0x7B;
  const int tol = pCfg ? std::max(0, pCfg->m_VerifyDBTolFrms) : 10;
  const int maxWpm = pCfg ? pCfg->m_VerifyDBWPM : 100;
  const int maxChars = pCfg ? pCfg->m_VerifyDBMaxChars : 32;
  const int maxLines = pCfg ? pCfg->m_VerifyDBMaxLines : 4;
  const int minDur = pCfg ? pCfg->m_VerifyDBMinDuration : 15;
  const int maxDur = pCfg ? pCfg->m_VerifyDBMaxDuration : 480;
  const int M = pDoc->GetTimeCodeMode();
  const double fps = CTimecode::FrameRateOf(M);
  const bool bCaption = grid.IsCaptionDevice();
  CCaptionEditCtrl work;  // a caption's text, laid out as the device lays it

  // Reports start at the first row of the caption holding the first row; the two captions before it are
  // looked at for their send windows only.
  const int firstP = std::max(1, std::min(first, pDoc->GetCaptionFirstRow(first)));
  int n = firstP;
  // Each pass steps to the first row of the caption before. The inner minimum makes n go down by
  // at least one row even if the document returns a later row.
  for (int k = 0; k < 2 && n > 1; ++k) n = std::max(1, std::min(n - 1, pDoc->GetCaptionFirstRow(n - 1)));

  if (pHost) pHost->ProgressStart("Verifying Database", last - n + 1);
  grid.BeginTrans("Final Check");
  // The earlier lock state is kept and put back at the end, rather than simply cleared, so a
  // caller that had already locked updates keeps its lock.
  const bool bLock = grid.Param().m_bLockUpdate;
  grid.Param().m_bLockUpdate = true;
  CaptionTimes prev, prev2;
  bool bStopped = false;
  auto stop = [&] { bStopped = true; };
  const int startRow = n;
  while (n <= last && !bStopped) {
    if (pHost && ((n - startRow) & 63) == 0) pHost->ProgressStep(n - startRow);
    // The layout of the row's text: its longest line and its lines.
    std::u16string plain;
    pDoc->GetRowPlainText(n, plain);
    int longest = 0, lines = 0;
    MeasureLines(plain, longest, lines);
    if (bCaption && pFacade && (opts & (8 | 16 | 32))) {
      std::string rtf;
      if (pDoc->GetRowText(n, rtf)) {
        work.SetRtf(rtf);
        CaptionLayoutInfo info{};
        std::u16string laid;
        std::vector<uint16_t> attribs;
        const int res = pFacade->LayoutCaptionCell(work, info, laid, attribs);
        // A successful device layout replaces the measures taken from the plain text, because the
        // device may break the lines elsewhere. With other results than the two handled here, the
        // plain text measures stand.
        if (res == 0) {
          longest = info.MaxRowLen;
          lines = info.RowCount;
        } else if (res == 9208) {
          // This result gives no usable line count, so the count is set just over the limit, which
          // makes the line test below report the caption.
          lines = maxLines + 1;
        }
      }
    }
    CTimecode S;
    S.Init(M);
    bool bStart = pDoc->GetStartTime(n, S);
    // A missing or zero start time is not used to group rows: such a row is treated as a caption
    // of its own. Otherwise c is the last row of the caption, and never less than n, so the loop
    // always moves on.
    const int c = bStart && S.GetFrames() != 0 ? std::max(n, pDoc->GetCaptionLastRow(n)) : n;
    CTimecode next;
    // The last caption of the range has no next start, even when more rows follow in the grid. Its
    // order against the next row and its duration are therefore not tested.
    const bool bNext = c < last && pDoc->GetStartTime(c + 1, next);
    uint16_t mode = 0;
    pDoc->GetDisplayMode(n, mode);
    const bool bReport = n >= firstP;

    // Bits 1, 2 and 4 share this step, since the send window and the reading speed need a start
    // time as well.
    if ((opts & 7) && bReport) {
      if (!bStart) {
        if (ReportFinalCheckError(grid, n, c, 9026, S, 0)) {
          stop();
          break;
        }
        // The estimate: where the previous caption's sending ended.
        CTimecode est(0, M);
        // Without a known send window before it, the estimate stays at frame 0. The new start is
        // also kept in S, so the tests below work with it.
        if (prev.bSendValid) est = prev.sendEnd;
        for (int i = n; i <= c; ++i) grid.SetCellValue(i, COL_START, est.GetText());
        pDoc->SetModifiedFlag(true);
        S = est;
        bStart = true;
      } else if (n > 1 && prev.bNextKnown && S < prev.nextStart) {
        if (ReportFinalCheckError(grid, n, c, 9027, S, 0)) {
          stop();
          break;
        }
      } else if (bNext && next < S) {
        // The row reported is the first one of the next caption, because its start time lies
        // before this caption's start.
        if (ReportFinalCheckError(grid, c + 1, c + 1, 9030, next, 0)) {
          stop();
          break;
        }
      }
    }
    CaptionTimes cur;
    cur.bNextKnown = bNext;
    cur.nextStart = next;
    // A pass-through caption gets no send window, so bSendValid stays false and the next caption
    // is not measured against it.
    if ((opts & 2) && bStart && mode != kDisplayPassThrough) {
      CTimecode ss, se;
      bool bEmpty = false;
      int pairs = 0;
      if (grid.ComputeSendWindow(n, c, S, ss, se, bEmpty, pairs)) {
        cur.bSendValid = true;
        cur.bEmpty = bEmpty;
        if (bReport && prev.bSendValid) {
          // After an erase sent just before, this pop-on caption's window starts earlier by the erase's
          // length and is measured against the caption before the erase.
          const bool bSpecial = !bEmpty && mode == kDisplayPopOn && prev.bEmpty;
          if (bSpecial) ss -= std::max(0, prev.sendEnd.GetFrames() - prev.sendStart.GetFrames());
          // The special case needs the window of the caption before the erase. If that is unknown,
          // no overlap is tested.
          const bool bRef = bSpecial ? prev2.bSendValid : true;
          const CTimecode& ref = bSpecial ? prev2.sendEnd : prev.sendEnd;
          if (bRef && ss <= ref) {
            const int overlap = ref.GetFrames() - ss.GetFrames();
            if (overlap > tol) {
              // The shift brings the overlap to one frame under the tolerance. With the reference
              // ending at frame 110, a window start at 95 and a tolerance of 10, the overlap is 15
              // and need is 6; the start moves to 101, which leaves 9.
              const int need = overlap - tol + 1;
              if (ReportFinalCheckError(grid, n, c, 9082, S, need) == 0) {
                S += need;
                // The window moves along with the start time, because the next captions are
                // measured against the values stored in cur.
                ss += need;
                se += need;
                // A caption can span several rows, and they all get the same new start time.
                for (int i = n; i <= c; ++i) grid.SetCellValue(i, COL_START, S.GetText());
                pDoc->SetModifiedFlag(true);
              } else {
                // Declining the fix does not end the check by itself. A second question decides
                // that, and going on leaves the start time as it was.
                std::string q = "Do you want to continue checking the database?";
                q.append(8, '\n');
                if (grid.Message(q, ReportButtons::YesNo, ReportIcon::Question) != ReportAnswer::Yes) {
                  stop();
                  break;
                }
              }
            }
          }
        }
        cur.sendStart = ss;
        cur.sendEnd = se;
      }
    }
    // With a caption device the send window decides whether the caption counts as empty;
    // otherwise, or when no window is known, the plain text does.
    const bool bEmpty = bCaption && cur.bSendValid ? cur.bEmpty : plain.empty();
    if (bReport) {
      const bool bHaveDur = bStart && bNext;
      // S already includes a start time fixed above, so moving a caption later shortens the
      // duration tested here.
      const int dur = bHaveDur ? next.GetFrames() - S.GetFrames() : 0;
      int err = 0;
      // At most one duration error is reported per caption. Bit 512 exempts empty captions from
      // the minimum, while the maximum below never applies to them.
      if (!err && (opts & 128) && !((opts & 512) && bEmpty) && bHaveDur && dur < minDur) err = 9038;
      if (!err && (opts & 256) && !bEmpty && bHaveDur && dur > maxDur) err = 9039;
      if (err && ReportFinalCheckError(grid, n, c, err, S, 0)) {
        stop();
        break;
      }
      err = 0;
      // Reading speed needs a duration: the last caption of the range and a zero duration are not tested.
      if ((opts & 4) && bHaveDur && dur > 0) {
        const int words = pDoc->CountWords(n, c);
        // Words per minute are words * 60 * fps / frames, rounded to the nearest whole number. At
        // 30 frames per second, 5 words in 48 frames give 187.5, which becomes 188.
        const auto wpm = static_cast<int64_t>(std::trunc(words * 60.0 * fps / dur + 0.5));
        if (wpm > maxWpm && ReportFinalCheckError(grid, n, c, 9032, S, 0)) {
          stop();
          break;
        }
      }
      // From here on each test reports for itself, so one caption can raise several questions in
      // turn. A value equal to its limit passes.
      if ((opts & 8) && longest > maxChars && ReportFinalCheckError(grid, n, c, 9033, S, 0)) {
        stop();
        break;
      }
      if ((opts & 16) && lines > maxLines && ReportFinalCheckError(grid, n, c, 9034, S, 0)) {
        stop();
        break;
      }
      if ((opts & 32) && std::any_of(plain.begin(), plain.end(), IsIllegalCaptionChar) &&
          ReportFinalCheckError(grid, n, c, 9035, S, 0)) {
        stop();
        break;
      }
      if ((opts & 64) && pHost && pHost->RenderWrapsDifferently(n) && ReportFinalCheckError(grid, n, c, 9015, S, 0)) {
        stop();
        break;
      }
    }
    // The captions before firstP pass through here too. That is how the first reported caption
    // gets its two predecessors to be measured against.
    prev2 = prev;
    prev = cur;
    n = c + 1;
  }
  // The loop's early exits also arrive here, so fixes accepted before a stop are kept and the
  // progress and lock state are always wound up.
  grid.CommitTrans();
  grid.Param().m_bLockUpdate = bLock;
  if (pHost) pHost->ProgressEnd();
  // After a stop the selection stays on the reported rows, so the user can work on them. Only a
  // completed check returns to the cell that was current before.
  if (!bStopped && savedRow > 0 && savedRow <= grid.GetRowCount()) {
    grid.ClearSelection();
    grid.MoveCurrentCell(savedRow, savedCol);
  }
  grid.RefreshGrid(2);
  grid.Send(WM_GRID_ROW_CHANGED, grid.GetCurrentRow(), 0);
  return !bStopped;
}

bool FinalCheck(CFormGridCore& grid) {
  CConfiguration* const pCfg = grid.GetConfiguration();
  IGridHost* const pHost = grid.GetHost();
  if (!grid.GetDocument() || !pHost) return false;
  grid.TransferCurrentCell(true, true);
  const std::vector<int> sel = grid.GetSelectedRows();
  int first = 1, last = 1;
  // Fewer than two selected rows do not make a range, so the current row is proposed, or row 1 if
  // there is none.
  if (sel.size() < 2) {
    first = last = grid.CurrentCellRow() > 0 ? grid.CurrentCellRow() : 1;
  } else {
    first = sel.front();
    last = sel.back();
  }
  if (!pHost->EditCheckRange(first, last, "Select Rows to Final Check")) return false;
  const int count = grid.GetRowCount();
  // The upper bound of at least 1 keeps the limits of std::clamp in order for an empty grid.
  // FinalCheckRange then cuts last to 0 and returns true at once.
  first = std::clamp(first, 1, std::max(1, count));
  last = std::clamp(last, first, std::max(1, count));
  int shuttle = 0;
  if (pCfg) {
    shuttle = pCfg->m_EnableVideoFileAutoShuttling;
    // Automatic shuttling is off while the check moves the current cell about. The old value is
    // put back at the end, whether the check succeeded or not.
    pCfg->m_EnableVideoFileAutoShuttling = 0;
  }
  bool ok = FinalCheckRange(grid, first, last);
  if (ok) {
    if (first == 1 && last == count) {
      grid.Message("Database has been verified successfully.", ReportButtons::Ok, ReportIcon::Information);
    } else if (grid.Message("Final Check has completed checking the selected rows.\nDo you want to continue "
                            "checking the rest of the rows?",
                            ReportButtons::YesNo, ReportIcon::Warning) == ReportAnswer::Yes) {
      // The rest is checked in up to two parts, first the rows after the range and then those
      // before it. For rows 5 to 9 of 20 these are 10 to 20, then 1 to 4. Each part is its own
      // transaction, and a stop in the first one skips the second.
      if (last < count) ok = FinalCheckRange(grid, last + 1, count);
      if (ok && first > 1) ok = FinalCheckRange(grid, 1, first - 1);
      if (ok) grid.Message("Database has been verified successfully.", ReportButtons::Ok, ReportIcon::Information);
    }
  }
  if (pCfg) pCfg->m_EnableVideoFileAutoShuttling = shuttle;
  // Declining the rest still returns true, but the success message is not shown, since just a part
  // of the rows was checked.
  return ok;
}

// The leading :: is needed: inside the class the plain name finds this member, which takes no
// argument, and hides the free function.
bool CFormGridCore::FinalCheck() { return ::FinalCheck(*this); }
