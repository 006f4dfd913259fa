// Row reformatting: the caption text of the selected rows re-wrapped row by row, or poured as one stream of
// words per run of selected rows into records of at most so many characters per line and lines per record,
// a new record after end-of-sentence or other punctuation when asked. Start times follow the words. The whole
// operation is one undo step.
#include <algorithm>
#include <new>
#include <vector>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"

namespace {

constexpr uint16_t kMarkReflow = 1;   // the row takes part in the reflow
constexpr uint16_t kMarkWritten = 2;  // the row was written by it

// The words of a plain text: runs of characters other than blanks and line ends, and one more for every
// "..." followed by something other than a blank.
int CountReflowWords(const std::u16string& t) {
  // For "WAIT...WHAT NOW" the runs give 2 and the dots inside the first run add 1, making 3.
  // ReflowMarkedRows uses this count before and after the reflow to line up start times, so both
  // passes must count the same way.
  int n = 0;
  bool in = false;
  for (char16_t c : t) {
    const bool sep = c == u' ' || c == u'\n' || c == u'\r';
    if (!sep && !in) ++n;
    in = !sep;
  }
  for (size_t p = t.find(u"..."); p != std::u16string::npos; p = t.find(u"...", p + 3))
    if (p + 3 < t.size() && t[p + 3] != u' ') ++n;
  return n;
}

// A word up to its full stop that is one of the titles, or the end of one (any letter case).
bool IsTitleWord(const std::u16string& w) {
  static const std::u16string titles = u"MR. MRS. MS. DR.";
  std::u16string u = w;
  for (char16_t& c : u)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  // This is a substring search, so "Dr." matches after the letters are raised to capitals, and so
  // does a mere tail such as "R.".
  return titles.find(u) != std::u16string::npos;
}

CHARFORMAT2W FormatFor(const CCaptionEditCtrl& c) {
  CHARFORMAT2W cf;
  c.GetDefaultCharFormat(cf);
  return cf;
}

}  // namespace

int CFormGridCore::MarkSelectedRows() {
  if (!m_pDoc) return 0;
  const std::vector<int> rows = GetSelectedRows();
  if (rows.empty()) return 0;
  const int count = GetRowCount();
  std::vector<bool> on(static_cast<size_t>(count) + 1, false);
  for (int r : rows)
    if (r >= 1 && r <= count) on[static_cast<size_t>(r)] = true;
  // Each row's marks are overwritten, with 0 for the unselected ones. ReflowMarkedRows therefore
  // has to save the former marks before it calls this.
  for (int r = 1; r <= count; ++r) m_pDoc->SetRowMarks(r, on[static_cast<size_t>(r)] ? kMarkReflow : 0);
  return static_cast<int>(rows.size());
}

// Copies words from the source to the record until the record is full (true) or the source runs
// out (false). The source itself is not changed; L.nRead tells WriteRecord how much of it was
// used. Lines hold up to M characters and records up to N lines, and the bits of B choose the
// punctuation that ends a record.
bool CFormGridCore::FillNextCell(CellLayout& L, bool bPreserveBreaks) {
  CCaptionEditCtrl& src = *L.pSrc;
  CCaptionEditCtrl& dst = *L.pDst;
  const std::u16string text = src.GetTextEx();
  const long len = static_cast<long>(text.size());
  L.nSrcLen = len;
  const int M = std::max(1, L.M), N = std::max(1, L.N), B = L.B;
  if (dst.GetTextLengthEx() == 0) {
    L.nLine = L.nLineChars = 0;
    L.bBreakPending = L.bBlankPending = L.bFallback = false;
  } else {
    L.bBlankPending = true;
  }
  bool complete = false;
  long p = L.nRead;
  // Closing the last line completes the record. If a comma or semicolon was copied on that line,
  // the insert and read positions go back to just behind it, so the words after it open the next
  // record. WriteRecord then cuts them from this one.
  auto closeLine = [&] {
    ++L.nLine;
    L.nLineChars = 0;
    if (L.nLine < N) {
      L.bBreakPending = true;
    } else {
      complete = true;
      if (L.bFallback) {
        L.nIns = L.nFbIns;
        p = L.nFbRead;
      }
    }
  };
  auto insert = [&](char16_t c, const CHARFORMAT2W& cf) {
    L.nIns = std::min<long>(L.nIns, dst.GetTextLengthEx());
    dst.ReplaceRange(L.nIns, L.nIns, std::u16string(1, c), cf);
    ++L.nIns;
  };
  while (p < len && !complete) {
    while (p < len && text[static_cast<size_t>(p)] == u' ') ++p;
    if (p >= len) break;
    // The loop finds the last character e of the next word, which takes in the blank that ends it.
    // Commas are only remembered, while a sentence end stops the word at once.
    long e = p, comma = -1;
    bool lengthStop = false, sentence = false, breakStop = false, blankStop = false;
    for (;;) {
      if (e >= len) {
        e = len - 1;
        break;
      }
      const char16_t c = text[static_cast<size_t>(e)];
      if (e - p + 1 > M) {
        lengthStop = true;
        break;
      }
      if (c == u' ') {
        blankStop = true;
        break;
      }
      if (bPreserveBreaks && c == u'\r') {
        breakStop = true;
        break;
      }
      if ((B & 1) && (c == u',' || c == u';')) comma = e;
      if ((B & 3) && (c == u'.' || c == u'?' || c == u'!')) {
        if (c == u'.' && IsTitleWord(text.substr(static_cast<size_t>(p), static_cast<size_t>(e - p + 1)))) {
          // In "DR. WHO" the step goes from the full stop at 2 to the W at 4 and so skips the test
          // of the blank. The title and the name become one word and cannot be parted by a line
          // end.
          e += 2;  // the title stays with the next word
          continue;
        }
        sentence = true;
        break;
      }
      ++e;
    }
    // A word too long for any line is cut to fill what is left of this one: with M = 12 and 5
    // characters used, 7 go here and the rest is read as a new word.
    if (lengthStop) e = p + (M - L.nLineChars) - 1;
    if (e < p) e = p;
    const long w = e - p + 1;
    // The blank after a word may stand one past the limit, since trailing blanks are trimmed. With
    // M = 12 and 8 used, "WORD " brings 13 and still fits.
    const bool fits = L.nLineChars + w <= M || (blankStop && L.nLineChars + w <= M + 1);
    if (!fits) {
      closeLine();
      continue;
    }
    // A line break is written only when another word arrives, so a record does not end in an empty
    // line. A comma remembered on the line before no longer counts from here on.
    if (L.bBreakPending) {
      dst.TrimTrailing();
      L.nIns = dst.GetTextLengthEx();
      insert(u'\r', FormatFor(dst));
      L.bBreakPending = false;
      L.bFallback = false;
    } else if (L.bBlankPending) {
      insert(u' ', FormatFor(dst));
      ++L.nLineChars;
    }
    L.bBlankPending = false;
    for (long k = p; k <= e; ++k) {
      // Characters are copied one at a time so that each keeps its own format from the source.
      insert(text[static_cast<size_t>(k)], src.GetCharFormatAt(k));
      if (k == comma) {
        L.bFallback = true;
        L.nFbIns = L.nIns;
        L.nFbRead = k + 1;
        L.nFbChars = L.nLineChars + static_cast<int>(k - p + 1);
      }
    }
    L.nLineChars += static_cast<int>(w);
    p = e + 1;
    if (sentence)
      complete = true;
    else if (breakStop || L.nLineChars >= M)
      closeLine();
  }
  L.nRead = std::min(p, len);
  dst.TrimTrailing();
  L.nIns = std::min<long>(L.nIns, dst.GetTextLengthEx());
  return complete;
}

void CFormGridCore::WriteRecord(CellLayout& L) {
  CCaptionEditCtrl& dst = *L.pDst;
  CCaptionEditCtrl& src = *L.pSrc;
  const long dlen = dst.GetTextLengthEx();
  // Drops the words behind the insert position, left there when FillNextCell went back to a comma.
  // They are still in the source and come again in the next record.
  if (L.nIns < dlen) dst.ReplaceRange(L.nIns, dlen, u"", FormatFor(dst));
  dst.CleanUpSpaces(0x13);
  bool ok = true;
  // The first record of a run goes into the run's own first row; later ones need a new row.
  if (L.nRecords > 0) ok = InsertRowsWithUndo(L.nOutRow, 1);
  if (ok) {
    if (L.B & 8) dst.SquareUp(0);
    std::string rtf = dst.GetRtf();
    ToDisplayColors(rtf);
    SetCellValue(L.nOutRow, COL_TEXT, rtf);
    uint16_t marks = 0;
    m_pDoc->GetRowMarks(L.nOutRow, marks);
    // The written mark lets ReflowMarkedRows pass over this row when it looks for the next source
    // row, and clearing the reflow mark keeps it from being poured again.
    m_pDoc->SetRowMarks(L.nOutRow, static_cast<uint16_t>((marks & ~kMarkReflow) | kMarkWritten));
    ++L.nOutRow;
    ++L.nRecords;
  }
  L.nIns = 0;
  dst.SetTextEx(u"");
  if (L.nRead > 0) src.ReplaceRange(0, std::min<long>(L.nRead, src.GetTextLengthEx()), u"", FormatFor(src));
  L.nRead = 0;
  src.CleanUpSpaces(0x13);
  L.nSrcLen = src.GetTextLengthEx();
}

// Lays out the stream from its start and writes out the full records. An unfinished record stays
// in the target, but its words also stay in the source, so the next call can discard it and lay it
// out again with the words of another row.
void CFormGridCore::RefillRecords(CellLayout& L) {
  L.nRead = 0;
  L.nSrcLen = L.pSrc->GetTextLengthEx();
  L.pDst->SetTextEx(u"");
  L.nIns = 0;
  L.nLine = L.nLineChars = 0;
  L.bBreakPending = L.bBlankPending = L.bFallback = false;
  while (FillNextCell(L, false)) WriteRecord(L);
}

bool CFormGridCore::LoadRowIntoStream(int nRow, CCaptionEditCtrl& stream, CCaptionEditCtrl& scratch, bool bRemove) {
  uint16_t marks = 0;
  if (!m_pDoc->GetRowMarks(nRow, marks) || !(marks & kMarkReflow)) return false;
  std::string rtf;
  if (!m_pDoc->GetRowText(nRow, rtf) || m_pDoc->IsRichTextEmpty(rtf)) return false;
  scratch.SetRtf(rtf);
  scratch.JoinLines();
  scratch.CleanUpSpaces(0x13);
  if (scratch.GetTextLengthEx() == 0) return false;
  stream.MergeText(scratch, true);
  if (bRemove) {
    // The row gets its former marks back now, because the loop that restores them at the end
    // reaches only rows still in the grid.
    auto it = m_reflowMarks.find(m_pDoc->GetRow(nRow));
    m_pDoc->SetRowMarks(nRow, it == m_reflowMarks.end() ? 0 : it->second);
    RemoveRowWithUndo(nRow);
  }
  else
    SetCellValue(nRow, COL_TEXT, "");
  return true;
}

bool CFormGridCore::ReflowMarkedRows() {
  // The marks are kept by row and not by number, since rows are inserted and removed during the
  // reflow and the numbers shift.
  m_reflowMarks.clear();
  for (int r = 1; r <= GetRowCount(); ++r) {
    uint16_t w = 0;
    m_pDoc->GetRowMarks(r, w);
    m_reflowMarks[m_pDoc->GetRow(r)] = w;
  }
  const int selected = MarkSelectedRows();
  if (selected == 0) return false;
  const int count = GetRowCount();
  // The start values by word position.
  std::vector<std::pair<int64_t, int64_t>> pairs;
  try {
    pairs.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    Message("Error: Out of memory.", ReportButtons::Ok, ReportIcon::Error);
    return false;
  }
  auto rowWords = [this](int r, bool& bEmpty) {
    std::u16string plain;
    m_pDoc->GetRowPlainText(r, plain);
    bEmpty = plain.empty();
    return CountReflowWords(plain);
  };
  int64_t words = 0;
  for (int r = 1; r <= count; ++r) {
    bool bEmpty = false;
    const int n = rowWords(r, bEmpty);
    if (bEmpty) continue;
    CTimecode tc;
    const int64_t v = m_pDoc->GetStartTime(r, tc) ? tc.GetFrames() : -1;
    // Each pair holds a start time in frames, or -1 for none, and the number of words before it.
    // Rows of 4, 3 and 5 words starting at frames 100, 200 and 300 give (100, 0), (200, 4) and
    // (300, 7). Neighboring rows with the same start share one pair.
    if (pairs.empty() || pairs.back().first != v) pairs.emplace_back(v, words);
    words += n;
  }
  CCaptionEditCtrl stream, dst, scratch;
  CellLayout L;
  L.pSrc = &stream;
  L.pDst = &dst;
  L.M = std::clamp(m_pDoc->m_nReformatCharsPerLine, 1, 1000);
  L.N = std::max(1, m_pDoc->m_nReformatLinesPerCell);
  L.B = m_pDoc->m_nReformatBreakOptions;
  BeginTrans("Reformat Rows");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  if (m_pHost) m_pHost->ProgressStart(GridStringText(172), selected);
  int done = 0;
  auto step = [&] {
    if (m_pHost) m_pHost->ProgressStep(++done);
  };
  uint16_t marks = 0;
  auto mark = [&](int r) {
    marks = 0;
    m_pDoc->GetRowMarks(r, marks);
    return marks;
  };
  int i = 1;
  while (i <= GetRowCount()) {
    while (i <= GetRowCount() && !(mark(i) & kMarkReflow)) ++i;
    if (i > GetRowCount()) break;
    // Each run of marked rows gets a fresh stream, so words do not flow across an unselected row.
    stream.SetTextEx(u"");
    L.nRecords = 0;
    L.nOutRow = i;
    if (!LoadRowIntoStream(i, stream, scratch, false)) {
      ++i;
      continue;
    }
    step();
    bool removed = false;
    for (;;) {
      // After a removal the following row has already moved up to i, so i must not advance as
      // well. Rows written in the meantime push it down again, and the loop below skips them by
      // their mark.
      if (!removed) ++i;
      removed = false;
      while (i <= GetRowCount() && (mark(i) & kMarkWritten)) ++i;
      if (i <= GetRowCount() && (mark(i) & kMarkReflow) && LoadRowIntoStream(i, stream, scratch, true)) {
        removed = true;
        step();
        RefillRecords(L);
        continue;
      }
      RefillRecords(L);
      break;
    }
    // What remains did not fill a record. It is written as it stands, or the last words of the run
    // would be lost.
    if (dst.GetTextLengthEx() > 0) {
      RefillRecords(L);
      if (dst.GetTextLengthEx() > 0) WriteRecord(L);
    }
  }
  if (m_pHost) m_pHost->ProgressEnd();
  // Rows without a start time that hold the first word of a former row take its start.
  if (pairs.size() >= 2) {
    // Both idx and ptr only move forward, in step with the rows. With the pairs (100, 0), (200, 4)
    // and (300, 7), a new row holding words 3 to 9 takes frame 200, the first former start at or
    // after its first word. Empty rows count no words.
    int64_t idx = 0;
    size_t ptr = 0;
    for (int r = 1; r <= GetRowCount(); ++r) {
      bool bEmpty = false;
      const int n = rowWords(r, bEmpty);
      if (bEmpty) continue;
      const int64_t first = idx, end = idx + n;
      idx = end;
      CTimecode tc;
      if (m_pDoc->GetStartTime(r, tc)) continue;
      while (ptr < pairs.size() && pairs[ptr].second < first) ++ptr;
      if (ptr < pairs.size() && pairs[ptr].second < end && pairs[ptr].first >= 1)
        SetCellValue(r, COL_START, CTimecode(pairs[ptr].first, m_pDoc->GetTimeCodeMode()).GetText());
    }
  }
  // The marks go back to what they were (new rows have none).
  for (int r = 1; r <= GetRowCount(); ++r) {
    auto it = m_reflowMarks.find(m_pDoc->GetRow(r));
    m_pDoc->SetRowMarks(r, it == m_reflowMarks.end() ? 0 : it->second);
  }
  m_reflowMarks.clear();
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  RefreshGrid(2);
  Send(WM_GRID_ROW_CHANGED, GetCurrentRow(), 0);
  return true;
}

bool CFormGridCore::ReformatRows() {
  if (!m_pDoc || !m_pHost) return false;
  TransferCurrentCell(true, true);
  const std::vector<int> rows = GetSelectedRows();
  if (rows.empty()) return false;
  int B = m_pDoc->m_nReformatBreakOptions, M = m_pDoc->m_nReformatCharsPerLine, N = m_pDoc->m_nReformatLinesPerCell;
  if (!m_pHost->EditReformatOptions(B, M, N)) return false;
  // The choices go into the document before the reflow because ReflowMarkedRows reads them from
  // there. They are limited to 12 to 50 characters and 1 to 15 lines.
  m_pDoc->m_nReformatBreakOptions = B;
  m_pDoc->m_nReformatCharsPerLine = std::clamp(M, 12, 50);
  m_pDoc->m_nReformatLinesPerCell = std::clamp(N, 1, 15);
  if (B != 0) return ReflowMarkedRows();
  // "Never": each row re-wrapped to the line length.
  const int w = GetMaxLineLength();
  const int style = m_pDoc->m_bAlternateBreak ? 1 : 0;
  BeginTrans("Reformat Rows");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  if (m_pHost) m_pHost->ProgressStart(GridStringText(172), static_cast<int>(rows.size()));
  CCaptionEditCtrl work;
  int done = 0;
  for (int r : rows) {
    if (m_pHost) m_pHost->ProgressStep(++done);
    std::string rtf;
    // Rows without text are passed over, though they still count as a progress step.
    if (r <= 0 || !m_pDoc->GetRowText(r, rtf) || m_pDoc->IsRichTextEmpty(rtf)) continue;
    work.SetRtf(rtf);
    work.WrapToWidth(w, style, false);
    std::string out = work.GetRtf();
    ToDisplayColors(out);
    SetCellValue(r, COL_TEXT, out);
  }
  if (m_pHost) m_pHost->ProgressEnd();
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ClearRowHeights();
  RefreshGrid(2);
  Send(WM_GRID_ROW_CHANGED, GetCurrentRow(), 0);
  return true;
}
