// The grid's row operations (insert and remove with undo), its clipboard block, cut, copy, clear and paste.
#include <algorithm>
#include <cstdio>

#include "document/CCaptionEditCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/RichTextHelpers.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "grid/CFormGridCore.h"
#include "grid/GridMessages.h"
#include "grid/GridRichText.h"
#include "platform/ByteIO.h"
#include "platform/CArchive.h"
#include "platform/TextEncoding.h"

namespace {

// The kind of value the block holds for a column.
enum class BlockValue { None, String, Float, Short, Long };
// The block carries no type marks, so this table alone tells ParseBlock how many bytes follow a
// column number. It must agree with what WriteClipboardBlock writes for the same column, or the
// reader loses its place for the rest of the block.
BlockValue ValueKind(int nCol) {
  switch (nCol) {
    case COL_START:
    case COL_STOP:
    case COL_DURATION:
    case COL_NOTES:
    case COL_MODE_DATA:
    case COL_TEXT: return BlockValue::String;
    case COL_HPOS:
    case COL_VPOS: return BlockValue::Float;
    case COL_JUSTIFY:
    case COL_DISPLAY:
    case COL_FONT:
    case COL_WEBTV:
    case COL_VCHIP: return BlockValue::Short;
    case COL_BACKGROUND:
    case COL_BGCOLOR: return BlockValue::Long;
    default: return BlockValue::None;
  }
}

// One value of a parsed block.
struct BlockEntry {
  // nCol decides which of the other fields counts, through ValueKind: s for strings, f for floats,
  // and n for both shorts and longs.
  int nCol = 0;
  std::string s;
  float f = 0;
  int32_t n = 0;
};

// Parses and bounds a whole block before anything changes; FALSE with the reason.
bool ParseBlock(const std::string& bytes, int& R, int& K, int& F, std::vector<std::vector<BlockEntry>>& rows,
                std::string& why) {
  CByteSource src(bytes);
  CArchive ar(src);
  int32_t r = 0, k = 0, f = 0;
  if (!ar.ReadLong(r) || !ar.ReadLong(k) || !ar.ReadLong(f)) {
    why = "the block is cut short";
    return false;
  }
  if (r < 0 || r > CFormGridCore::kMaxBlockRows || k < 0 || k > kGridColumns - 1 || f < 1 || f > kGridColumns - 1) {
    why = "the block's row or column count is out of range";
    return false;
  }
  // Each row record holds its row number and one column number per column.
  if (static_cast<uint64_t>(r) * (4 + 4 * static_cast<uint64_t>(k)) > ar.Remaining()) {
    why = "the block is shorter than its counts";
    return false;
  }
  R = r;
  K = k;
  F = f;
  // Sized after the counts have been checked against the bytes that remain: 10 rows of 3 columns
  // need at least 10 * (4 + 12) = 160. A false count therefore fails before it costs memory.
  rows.assign(static_cast<size_t>(r), {});
  for (int i = 0; i < r; ++i) {
    // Read to move past it. Pasting places the records by their order, not by the row numbers they
    // were copied from.
    int32_t srcRow = 0;
    if (!ar.ReadLong(srcRow)) {
      why = "the block is cut short";
      return false;
    }
    int prevCol = 0;
    for (int j = 0; j < k; ++j) {
      BlockEntry e;
      int32_t col = 0;
      if (!ar.ReadLong(col)) {
        why = "the block is cut short";
        return false;
      }
      // Columns must rise strictly within a record, so a repeated column such as 3, 3 is refused
      // as well as one out of range.
      if (col < 1 || col > kGridColumns - 1 || col <= prevCol) {
        why = "the block names an unknown column";
        return false;
      }
      prevCol = col;
      e.nCol = col;
      bool ok = true;
      switch (ValueKind(col)) {
        case BlockValue::String: {
          std::u16string u;
          // The length is bounded before the string is taken.
          const size_t before = ar.Position();
          ok = ar.ReadStringW(u);
          if (ok && u.size() > CFormGridCore::kMaxBlockString) {
            why = "a value of the block is too long";
            return false;
          }
          (void)before;
          // Caption text is RTF that the writer widened byte by byte, so it is narrowed the same
          // way. The other strings are real Unicode and become UTF-8.
          e.s = col == COL_TEXT ? Utf16ToLatin1(u) : Utf16ToUtf8(u);
          break;
        }
        case BlockValue::Float: ok = ar.ReadFloat(e.f); break;
        case BlockValue::Short: {
          int16_t v = 0;
          ok = ar.ReadShort(v);
          // Going through the unsigned type avoids sign extension: a stored -1 becomes 65535,
          // which the paste hands on as the same 16 bits.
          e.n = static_cast<uint16_t>(v);
          break;
        }
        case BlockValue::Long: ok = ar.ReadLong(e.n); break;
        case BlockValue::None: break;
      }
      if (!ok) {
        why = "the block is cut short";
        return false;
      }
      rows[i].push_back(std::move(e));
    }
  }
  return true;
}

}  // namespace

// ---- Rows -----------------------------------------------------------------------------------------------

void CFormGridCore::InsertRows() {
  if (!m_pDoc || IsReadOnly()) return;
  const std::vector<int> rows = GetSelectedRows();
  // As many rows are added as are selected, above the first of them; with no selection one row
  // goes in at row 1.
  const int count = rows.empty() ? 1 : static_cast<int>(rows.size());
  const int first = rows.empty() || rows.front() == 0 ? 1 : rows.front();
  // Kept because InsertRowsAt moves the current cell to column 0.
  const int col = m_nCurCol;
  InsertRowsAt(first, count);
  m_selection.clear();
  MoveCurrentCell(first, col);
}

void CFormGridCore::InsertRowsAt(int nRow, int nCount) {
  if (!m_pDoc) return;
  BeginTrans("Insert Rows");
  // The old value is restored later instead of FALSE, so a caller that had already locked updates
  // stays locked.
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  MoveCurrentCell(nRow, 0);
  // A negative count would turn into a huge unsigned one, so it is raised to 0 first.
  InsertRowsWithUndo(nRow, static_cast<unsigned>(std::max(0, nCount)));
  ClearRowHeights();
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  RefreshGrid(2);
}

// Inserts the rows one at a time at the same position, each with its own undo command. It stops at
// the first failure, keeping the rows already added, and returns FALSE for a count of 0. It opens
// no transaction; the caller groups the commands.
bool CFormGridCore::InsertRowsWithUndo(int nRow, unsigned nCount) {
  if (!m_pDoc) return false;
  bool ok = false;
  for (unsigned i = 0; i < nCount; ++i) {
    ok = m_pDoc->InsertRows(nRow, 1);
    if (!ok) break;
    AddCommand(std::make_unique<CGXGridInsertRowCmd>(nRow, nullptr), kCmdDo);
    RefreshGridRange(nRow, 1, nRow, kGridColumns, 1);
  }
  if (nCount > 0) m_pDoc->SetModifiedFlag(true);
  return ok;
}

// The document gives up the row object and the undo command takes it over, so its contents outlive
// the removal. FALSE means that no command was recorded.
bool CFormGridCore::RemoveRowWithUndo(int nRow, int, bool bRefresh) {
  if (!m_pDoc || !m_pDoc->GetRow(nRow)) return false;
  std::vector<std::unique_ptr<CGridRow>> removed;
  if (!m_pDoc->RemoveRows(nRow, nRow, false, 0, &removed) || removed.size() != 1) return false;
  // The command owns the row object while it is on a list.
  AddCommand(std::make_unique<CGXGridRemoveRowCmd>(nRow, std::move(removed.front())), kCmdDo);
  m_pDoc->SetModifiedFlag(true);
  if (bRefresh) RefreshGrid(2);
  return true;
}

// CutRows passes FALSE for both flags because it runs its own transaction and refreshes
// afterwards; otherwise the function does both itself.
void CFormGridCore::DeleteRows(bool bOwnTransaction, bool bRefresh) {
  if (!m_pDoc || IsReadOnly()) return;
  if (bOwnTransaction) TransferCurrentCell(true, true);
  // Copied out before the selection is cleared below; the loop needs the list in rising order.
  const std::vector<int> rows = GetSelectedRows();
  if (rows.empty()) return;
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  if (bOwnTransaction) BeginTrans("Delete Rows");
  m_selection.clear();
  m_editor.bActive = false;
  int removed = 0, first = 0;
  for (int r : rows) {
    if (r == 0) continue;
    // Each removal moves the later rows up by one. For rows 3, 4 and 7 the calls are for 3, 3 and
    // 5.
    if (RemoveRowWithUndo(r - removed, 0, true)) {
      if (!first) first = r;
      ++removed;
    }
  }
  ClearRowHeights();
  if (bOwnTransaction) CommitTrans();
  m_param.m_bLockUpdate = bLock;
  if (bRefresh) RefreshGrid(2);
  // An emptied grid gets one row back, through InsertRowsAt with its own transaction.
  if (GetRowCount() == 0) {
    InsertRowsAt(1, 1);
  } else if (bRefresh && first) {
    // When the deleted rows were at the end, first is past the grid and the last remaining row is
    // taken instead.
    MoveCurrentCell(std::min(first, GetRowCount()), COL_TEXT);
  }
  if (m_pWindow) m_pWindow->EditorChanged();
}

void CFormGridCore::DeleteRow(int nRow) {
  if (!m_pDoc) return;
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  BeginTrans("Delete Row");
  m_selection.clear();
  RemoveRowWithUndo(nRow, 0, true);
  // The row that moved up into nRow becomes the selection. After deleting the last row there is
  // none, and the selection stays empty.
  if (nRow <= GetRowCount()) SelectRows(nRow, nRow);
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  RefreshGrid(2);
}

// ---- Copy -----------------------------------------------------------------------------------------------

void CFormGridCore::WriteClipboardBlock(CArchive& ar) const {
  // Layout: row count, column count and first column, then for each row its number followed by
  // pairs of column number and value. ParseBlock reads the same order, so a change here needs the
  // same change there and in ValueKind.
  std::vector<std::pair<int, int>> rows, cols;
  GetSelectionIntervals(rows, cols);
  int32_t R = 0, K = 0, F = 1;
  for (auto& r : rows) R += r.second - r.first + 1;
  for (auto& c : cols)
    for (int i = c.first; i <= c.second; ++i)
      if (i != 0) ++K;
  // Column 0 is neither counted nor written. A selection of columns 0 to 3 gives K = 3 and F = 1.
  if (!cols.empty() && cols.front().first != 0) F = cols.front().first;
  ar.WriteLong(R);
  ar.WriteLong(K);
  ar.WriteLong(F);
  const CQuilloDoc& d = *m_pDoc;
  for (auto& rr : rows)
    for (int row = rr.first; row <= rr.second; ++row) {
      ar.WriteLong(row);
      for (auto& cc : cols)
        for (int col = cc.first; col <= cc.second; ++col) {
          if (col == 0) continue;
          ar.WriteLong(col);
          // Declared afresh for each cell, so a getter that finds nothing cannot pass on the value
          // of the cell before.
          CTimecode tc;
          float f = 0;
          int16_t s16 = 0;
          uint16_t w = 0;
          uint32_t dw = 0;
          std::u16string u;
          std::string rtf;
          switch (col) {
            // A row without a time is written as an empty string, which PasteBlockBytes takes as
            // leaving the target's start time alone.
            case COL_START: ar.WriteStringW(d.GetStartTime(row, tc) ? tc.GetTextU16() : u""); break;
            case COL_STOP: ar.WriteStringW(d.GetStopTime(row, tc) ? tc.GetTextU16() : u""); break;
            case COL_DURATION: ar.WriteStringW(d.GetDuration(row, tc) ? tc.GetTextU16() : u""); break;
            case COL_HPOS: d.GetHorzPos(row, f); ar.WriteFloat(f); break;
            case COL_VPOS: d.GetVertPos(row, f); ar.WriteFloat(f); break;
            case COL_JUSTIFY: d.GetJustify(row, s16); ar.WriteShort(s16); break;
            case COL_NOTES: d.GetRowNotes(row, u); ar.WriteStringW(u); break;
            case COL_DISPLAY: d.GetDisplayMode(row, w); ar.WriteWord(w); break;
            case COL_MODE_DATA: d.GetModeData(row, u); ar.WriteStringW(u); break;
            case COL_FONT: d.GetCodiFont(row, w); ar.WriteWord(w); break;
            case COL_BACKGROUND: d.GetBackground(row, dw); ar.WriteDWord(dw); break;
            // The block holds 0 here whatever the row contains, but the four bytes must be present
            // because ParseBlock reads a long for this column.
            case COL_BGCOLOR: ar.WriteLong(0); break;
            case COL_TEXT: d.GetRowText(row, rtf); ar.WriteStringW(Latin1ToUtf16(rtf)); break;
            case COL_WEBTV: d.GetWebTVLink(row, w); ar.WriteWord(w); break;
            case COL_VCHIP: d.GetVChipTrigger(row, w); ar.WriteWord(w); break;
            default: break;  // the column number stands alone
          }
        }
    }
}

std::string CFormGridCore::SelectionAsText(std::string* pRtf) const {
  std::vector<std::pair<int, int>> rows, cols;
  GetSelectionIntervals(rows, cols);
  std::vector<int> columns;
  for (auto& c : cols)
    for (int i = std::max(1, c.first); i <= c.second; ++i)
      if (!IsButtonOrGapColumn(i) && !IsColHidden(i)) columns.push_back(i);
  // With the caption column alone, line breaks inside a caption stay line breaks. Beside other
  // columns they become spaces, since a break would split the row of the tab-separated table.
  const bool bTextOnly = columns.size() == 1 && columns[0] == COL_TEXT;
  std::string out;
  CRichTextContent rich;
  bool bRich = false;
  for (auto& rr : rows)
    for (int row = rr.first; row <= rr.second; ++row) {
      bool bFirst = true;
      for (int col : columns) {
        if (!bFirst) out += '\t';
        bFirst = false;
        if (col == COL_TEXT) {
          std::string rtf;
          m_pDoc->GetRowText(row, rtf);
          std::u16string plain = RtfToPlainText(rtf);
          for (char16_t& ch : plain)
            if (ch == u'\r') ch = bTextOnly ? u'\n' : u' ';
          out += Utf16ToUtf8(plain);
          CRichTextContent c;
          CRtfReader::Read(rtf, DefaultCaptionCharFormat(), c);
          // A paragraph mark goes between captions but not before the first. The flag, not the
          // length of rich, decides this, so an empty first caption still counts.
          if (bRich) {
            CRichTextContent mark;
            CRtfReader::ReadPlain(u"\r", DefaultCaptionCharFormat(), mark);
            rich = SpliceContent(rich, rich.text.size(), rich.text.size(), mark);
          }
          rich = SpliceContent(rich, rich.text.size(), rich.text.size(), c);
          bRich = true;
        } else {
          GridCell cell;
          ReadCell(row, col, cell);
          out += cell.text;
        }
      }
      out += '\n';
    }
  // Without the caption column the RTF is empty, and CopyToClipboard then does not offer that
  // format.
  if (pRtf) *pRtf = bRich ? CRtfWriter::Write(rich) : std::string();
  return out;
}

bool CFormGridCore::CopyToClipboard() {
  if (!m_pClipboard || !m_pDoc) return false;
  CByteSink sink;
  {
    // The inner scope ends the archive before the sink's bytes are taken below.
    CArchive ar(sink);
    WriteClipboardBlock(ar);
  }
  std::string rtf;
  const std::string text = SelectionAsText(&rtf);
  std::vector<std::pair<std::string, std::string>> items{{kGridClipboardMime, sink.Bytes()}, {kMimeText, text}};
  if (!rtf.empty()) items.push_back({kMimeRtf, rtf});
  return m_pClipboard->SetData(items);
}

bool CFormGridCore::Copy() {
  if (GetSelectedRows().size() > 1) TransferCurrentCell(true, false);
  return CopyToClipboard();
}

// ---- Cut and clear --------------------------------------------------------------------------------------

bool CFormGridCore::Cut() {
  if (!m_pDoc || IsReadOnly()) return false;
  return CutRows();
}

bool CFormGridCore::CutRows() {
  // Rows are deleted outright when whole-row ranges account for the entire selection: whole rows 2
  // to 4 give 3 of 3. If the two counts differ, the cells are cleared and the rows stay.
  int wholeRows = 0;
  for (const GridRange& r : m_selection)
    if (r.IsWholeRows()) wholeRows += std::min(r.bottom, GetRowCount()) - std::max(r.top, 1) + 1;
  const int allRows = static_cast<int>(GetSelectedRows().size());
  const bool bLock = m_param.m_bLockUpdate;
  if (!m_selection.empty() && wholeRows > 0 && wholeRows == allRows) {
    BeginTrans("Cut");
    m_param.m_bLockUpdate = true;
    // Copying comes first, so a clipboard failure rolls back and the rows stay in the grid.
    const bool ok = CopyToClipboard();
    if (ok) {
      DeleteRows(false, false);
      CommitTrans();
    } else {
      Rollback();
    }
    m_param.m_bLockUpdate = bLock;
    RefreshGrid(2);
    return ok;
  }
  BeginTrans("Cut");
  const bool ok = CopyToClipboard();
  // Nothing is cleared unless the copy succeeded.
  if (ok) ClearCells();
  CommitTrans();
  return ok;
}

bool CFormGridCore::Clear() {
  if (!m_pDoc || IsReadOnly()) return false;
  return ClearCells();
}

bool CFormGridCore::ClearCells() {
  std::vector<std::pair<int, int>> rows, cols;
  // The intervals are taken before the current cell is transferred, so they reflect the selection
  // as it was when the command began.
  GetSelectionIntervals(rows, cols);
  BeginTrans("Clear");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  TransferCurrentCell(true, true);
  for (auto& rr : rows)
    for (int row = std::max(1, rr.first); row <= rr.second; ++row) {
      for (auto& cc : cols)
        for (int col = cc.first; col <= cc.second; ++col) {
          switch (col) {
            case COL_NUMBER: break;
            // Position and justification go back to -1, -2 and 2, the same values ReformatToRollUp
            // starts from for a row. A zero would be a value of its own here.
            case COL_HPOS: SetCellFloat(row, col, -1.0f); break;
            case COL_VPOS: SetCellFloat(row, col, -2.0f); break;
            case COL_JUSTIFY: SetCellShort(row, col, 2); break;
            case COL_DISPLAY:
            case COL_FONT:
            case COL_BACKGROUND:
            case COL_BGCOLOR: SetCellShort(row, col, 0); break;
            default: SetCellValue(row, col, ""); break;
          }
        }
      if (m_pWindow) m_pWindow->InvalidateRange(row, 1, row, kGridColumns - 1);
    }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  RefreshGrid(2);
  Send(WM_GRID_ROW_CHANGED, 1, 0);
  return true;
}

// ---- Paste ----------------------------------------------------------------------------------------------

bool CFormGridCore::CanPaste() const {
  if (!m_pClipboard || !m_pDoc || IsReadOnly()) return false;
  return m_pClipboard->HasFormat(kGridClipboardMime) || m_pClipboard->HasFormat(kMimeText) ||
         m_pClipboard->HasFormat(kMimeRtf);
}

// Top is settled before bottom and left before right, so a reversed range shrinks to its first row
// or column. The lower limit of 1 gives an empty grid a target row.
void CFormGridCore::ExpandTarget(GridRange& r) const {
  r.top = std::max(r.top, 0);
  r.bottom = std::min(std::max(r.bottom, r.top), std::max(1, GetRowCount()));
  r.left = std::max(r.left, 0);
  r.right = std::min(std::max(r.right, r.left), kGridColumns - 1);
}

// An open editor takes the clipboard into its own selection. Without one, the selected cells are
// the target, or the current cell if nothing is selected.
bool CFormGridCore::Paste() {
  if (!CanPaste()) return false;
  if (m_editor.bActive && m_editor.nCol == COL_TEXT) {
    OnPasteText(m_editor.nSelStart, m_editor.nSelEnd);
    return true;
  }
  if (m_editor.bActive) {
    // A one-line editor takes the text into its selection.
    std::u16string v = Utf8ToUtf16(m_editor.value);
    std::u16string add = Utf8ToUtf16(m_pClipboard->GetData(kMimeText));
    add.erase(std::remove_if(add.begin(), add.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }), add.end());
    // A selection may run backwards, so its ends are ordered and held to the text. Pasting "X"
    // into "hello" with the ends at 4 and 2 gives "heXo" and puts the caret at 3.
    const size_t a = std::min<size_t>(std::min(m_editor.nSelStart, m_editor.nSelEnd), v.size());
    const size_t b = std::min<size_t>(std::max(m_editor.nSelStart, m_editor.nSelEnd), v.size());
    v.replace(a, b - a, add);
    OnEditorChanged(Utf16ToUtf8(v), static_cast<long>(a + add.size()), static_cast<long>(a + add.size()));
    if (m_pWindow) m_pWindow->EditorChanged();
    return true;
  }
  if (m_selection.size() >= 2) {
    Message(GridStringText(IDS_PASTE_MULTI_AREA), ReportButtons::Ok, ReportIcon::Warning);
    return false;
  }
  GridRange target = m_selection.empty() ? GridRange{m_nCurRow, m_nCurCol, m_nCurRow, m_nCurCol} : m_selection[0];
  ExpandTarget(target);
  // The grid's own block comes first: our copy puts text and RTF beside it.
  if (!m_pClipboard->HasFormat(kGridClipboardMime) && target.left == COL_TEXT) {
    // An end of -1 stands for the end of the text, so the cell's whole content is replaced.
    OnPasteText(0, -1);
    return true;
  }
  PasteClipboardBlock(target);
  return true;
}

// Without a grid block the plain text is spread over the cells as lines and tabs; with one, the
// bytes go to PasteBlockBytes.
bool CFormGridCore::PasteClipboardBlock(const GridRange& targetIn) {
  GridRange target = targetIn;
  if (!m_pClipboard->HasFormat(kGridClipboardMime)) {
    if (target.left == COL_TEXT) {
      OnPasteText(0, -1);
    } else {
      // Tab-separated text fills the cells from the target's corner.
      TransferCurrentCell(true, true);
      const std::string text = m_pClipboard->GetData(kMimeText);
      BeginTrans("Paste");
      const bool bLock = m_param.m_bLockUpdate;
      m_param.m_bLockUpdate = true;
      int row = std::max(1, target.top);
      size_t pos = 0;
      // No rows are added on this path: lines beyond the last row are dropped, as are values
      // beyond the last column.
      while (pos <= text.size() && row <= GetRowCount()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int col = std::max(1, target.left);
        size_t p = 0;
        while (col < kGridColumns) {
          size_t tab = line.find('\t', p);
          const std::string v = line.substr(p, tab == std::string::npos ? std::string::npos : tab - p);
          // A column that cannot take the value still uses up its place in the line, so the values
          // after it stay in their own columns.
          if (CellEditable(col) && col != COL_TEXT) SetCellValue(row, col, v);
          if (tab == std::string::npos) break;
          p = tab + 1;
          ++col;
        }
        ++row;
        if (eol >= text.size()) break;
        pos = eol + 1;
      }
      CommitTrans();
      m_param.m_bLockUpdate = bLock;
    }
    RefreshGrid(2);
    Send(WM_GRID_ROW_CHANGED, 1, 0);
    return true;
  }
  return PasteBlockBytes(m_pClipboard->GetData(kGridClipboardMime), target);
}

bool CFormGridCore::PasteBlockBytes(const std::string& bytes, const GridRange& targetIn) {
  GridRange target = targetIn;
  int R = 0, K = 0, F = 1;
  std::vector<std::vector<BlockEntry>> records;
  std::string why;
  // The whole block is parsed before the transaction opens, so a damaged one leaves the grid
  // unchanged.
  if (!ParseBlock(bytes, R, K, F, records, why)) {
    Message("The Paste command failed: the clipboard data cannot be read (" + why + ").", ReportButtons::Ok,
            ReportIcon::Warning);
    return false;
  }
  TransferCurrentCell(true, true);
  BeginTrans("Paste");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  const int T = target.top <= 0 ? 1 : target.top;
  const int L = target.left;
  const int N = target.Rows(), M = target.Cols();
  const bool bSingle = N == 1 && M == 1;
  const bool bSeveral = R > 1 && K >= 1 && K <= 27;
  // A single target cell needs just the same first column; a larger target must match in rows,
  // columns and first column.
  const bool bSameShape = !bSingle ? (N == R && M == K && F == L) : F == L;
  // Several rows that do not fit the target are inserted as new rows instead of being refused. A
  // block of 3 rows by 2 columns copied from column 5 onto a single cell in column 7 adds 3 rows
  // and fills columns 5 and 6.
  const bool bWholeRow = (R > 0 && K == 28) || (bSeveral && !bSameShape);
  int error = 0;
  if (bWholeRow) {
    int insert = R;
    // Selected whole rows are overwritten and just the shortfall is inserted: 5 records over 3
    // rows add 2, and 2 records over 3 rows add none.
    if (target.left <= 1 && target.right >= kGridColumns - 1 && !bSingle) insert = std::max(0, R - N);
    InsertRowsWithUndo(T, static_cast<unsigned>(insert));
    ClearRowHeights();
    SelectRows(T, T + R - 1);
  } else if (R > 0 && K > 0) {
    // Blocks of several rows and up to 27 columns have been dealt with above, so a mismatch here
    // is typically a one-row block on a larger target or in another column.
    if (!bSingle && !bSameShape)
      error = IDS_PASTE_SHAPE_ROWS;
    else if (bSingle && F != L)
      error = IDS_PASTE_SHAPE_COLUMN;
  }
  // On a shape error no cell is written; the transaction still closes normally, and the message
  // waits until the lock is restored.
  if (!error && R > 0 && K > 0) {
    int o = T;
    for (const auto& rec : records) {
      for (const BlockEntry& e : rec) {
        switch (ValueKind(e.nCol)) {
          case BlockValue::String:
            // Stop and duration travel in the block but are not written, and an empty start does
            // not erase the one in the target row.
            if (e.nCol == COL_STOP || e.nCol == COL_DURATION) break;
            if (e.nCol == COL_START && e.s.empty()) break;
            SetCellValue(o, e.nCol, e.s);
            break;
          case BlockValue::Float: SetCellFloat(o, e.nCol, e.f); break;
          case BlockValue::Short: SetCellShort(o, e.nCol, static_cast<uint16_t>(e.n)); break;
          case BlockValue::Long: SetCellLong(o, e.nCol, e.n); break;
          case BlockValue::None: break;
        }
      }
      if (o <= GetRowCount() && m_pWindow) m_pWindow->InvalidateRange(o, 1, o, kGridColumns - 1);
      ++o;
    }
  }
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  Post(WM_GRID_ACTIVATE_TEXT, 0, 0);
  if (error) Message(GridStringText(error), ReportButtons::Ok, ReportIcon::Warning);
  RefreshGrid(2);
  Send(WM_GRID_ROW_CHANGED, 1, 0);
  return true;
}

// Pastes into the current cell, replacing [nSelStart, nSelEnd). The merged text is built in the
// work editor and then stored in the cell, or broken into several rows if it is long or the
// settings ask for it.
void CFormGridCore::OnPasteText(long nSelStart, long nSelEnd) {
  if (!m_pDoc || !m_pClipboard || IsReadOnly()) return;
  // Remembered because rows may be inserted below; the end of the function returns to this cell.
  const int row = m_nCurRow, col = m_nCurCol;
  if (row <= 0 || row > GetRowCount()) return;
  TransferCurrentCell(true, false);
  if (m_pClipboard->IsHeldOpen()) return;
  // What is pasted: rich text when offered, else plain text; longer than the work editor takes is cut.
  constexpr size_t kLimit = 0xFFFFF;
  CRichTextContent pasted;
  CHARFORMAT2W base = DefaultCaptionCharFormat();
  // Rich text is used for the caption column alone; other columns take the plain form.
  if (m_pClipboard->HasFormat(kMimeRtf) && col == COL_TEXT)
    CRtfReader::Read(m_pClipboard->GetData(kMimeRtf), base, pasted);
  else
    CRtfReader::ReadPlain(Utf8ToUtf16(m_pClipboard->GetData(kMimeText)), base, pasted);
  bool bCut = false;
  if (pasted.text.size() > kLimit) {
    pasted = SubContent(pasted, 0, kLimit);
    bCut = true;
  }
  BeginTrans("Paste");
  const bool bLock = m_param.m_bLockUpdate;
  m_param.m_bLockUpdate = true;
  CCaptionEditCtrl& work = *m_pWork;
  work.SetDefaultCharFormat(base);
  if (col == COL_TEXT) {
    std::string rtf;
    m_pDoc->GetRowText(row, rtf);
    work.SetRtf(rtf);
  } else {
    GridCell cell;
    ReadCell(row, col, cell);
    work.SetTextEx(Utf8ToUtf16(cell.text));
  }
  const long len = work.GetTextLengthEx();
  // The end is settled first because the start is clamped against it. A call with 0 and -1 on a
  // text of 12 units selects 0 to 12.
  if (nSelEnd < 0 || nSelEnd > len) nSelEnd = len;
  nSelStart = std::clamp(nSelStart, 0L, nSelEnd);
  CRichTextContent c = work.Content();
  if (nSelStart > 0 && nSelEnd >= len) {
    // Pasted at the end of a text: one space between the two.
    CRichTextContent space;
    CRtfReader::ReadPlain(u" ", c.text.empty() ? base : c.FormatAt(static_cast<size_t>(nSelStart - 1)), space);
    // Both ends move past the added space. With the caret at 5 in "Hello", pasting "you" first
    // makes "Hello " with the selection at 6, then "Hello you".
    c = SpliceContent(c, static_cast<size_t>(nSelStart), static_cast<size_t>(nSelStart), space);
    ++nSelStart;
    ++nSelEnd;
  }
  size_t caret = 0;
  c = SpliceContent(c, static_cast<size_t>(nSelStart), static_cast<size_t>(nSelEnd), pasted, &caret);
  work.SetContent(std::move(c));
  work.CleanUpSpaces(0x13);
  {
    CHARFORMAT2W face = base;
    // The mask names just face, size and character set, so other attributes of the pasted text,
    // such as italics, are kept.
    face.dwMask = CFM_FACE | CFM_SIZE | CFM_CHARSET;
    work.SetSel(0, -1);
    work.SetSelectionCharFormat(face);
  }
  // Cleaning up spaces can shorten the text, so the caret is held to the new length.
  long restoreCaret = static_cast<long>(std::min<size_t>(caret, work.GetTextLengthEx()));
  const bool bBreak = work.GetLineCount() > 4 || (m_pCfg && m_pCfg->m_PasteOptionAlwaysBreakup) ||
                      work.GetTextLengthEx() > 4096;
  bool bCancelled = false;
  if (bBreak) {
    ImportOptions opt = m_pCfg ? m_pCfg->m_ImportOptions : ImportOptions{};
    // When the host declines the options, no cell is written, but the closing steps below still
    // run so that the transaction and the lock end properly.
    if (m_pHost && !m_pHost->EditPasteOptions(opt)) {
      bCancelled = true;
    } else {
      if (m_pCfg) m_pCfg->m_ImportOptions = opt;
      m_pDoc->m_nPasteBreakOptions = opt.BreakOptions;
      m_pDoc->m_nPasteCharsPerLine = opt.CharsPerLine;
      m_pDoc->m_nPasteLinesPerCell = opt.LinesPerCell;
      m_pDoc->m_szPasteEndOnChar = Utf8ToUtf16(opt.EndRowOnChar);
      m_pDoc->m_szPasteStartOnChar = Utf8ToUtf16(opt.StartRowOnChar);
      const int style = m_pDoc->m_bAlternateBreak ? CCaptionEditCtrl::BreakTopDown : CCaptionEditCtrl::BreakBottomUp;
      // The merged text is broken up, not just the pasted part, so what the cell held before is
      // spread over the rows with it.
      std::vector<PastedCell> cells = BreakTextIntoCells(work.Content(), opt, style);
      if (m_pHost) m_pHost->ProgressStart(GridStringText(IDS_PASTING_DATA), static_cast<int>(cells.size()));
      // f is the row the next cell goes to. The first cell reuses the current row and the later
      // ones insert theirs.
      int f = row, step = 0;
      for (PastedCell& cell : cells) {
        if (m_pHost) m_pHost->ProgressStep(++step);
        // A gap becomes one empty row however many blank lines it had. From row 5, a second cell
        // with two blank lines before it leaves row 6 empty and lands in row 7.
        if (cell.nBlankLinesBefore > 0 && f > row) {
          InsertRowsWithUndo(f, 1);
          ++f;
        }
        const bool bInsert = row < f;
        if (bInsert && !InsertRowsWithUndo(f, 1)) break;
        CCaptionEditCtrl dest;
        dest.SetContent(std::move(cell.content));
        dest.CleanUpSpaces(0x17);
        if (m_pDoc->m_nPasteBreakOptions & 8) dest.SquareUp(0);
        PARAFORMAT2 pf;
        pf.dwMask = PFM_ALIGNMENT;
        pf.wAlignment = PFA_CENTER;
        dest.SetSel(0, -1);
        dest.SetParaFormat(pf);
        // A cell left empty by the clean-up writes nothing, yet f still moves on.
        if (dest.GetTextEnd() > 0)
          SetCellValue(f, col, col == COL_TEXT ? dest.GetRtf() : Utf16ToUtf8(dest.GetTextEx()));
        ++f;
      }
      ClearRowHeights();
      if (m_pHost) m_pHost->ProgressEnd();
      // The text is now divided between rows, so the caret computed for the merged text no longer
      // applies.
      restoreCaret = 0;
    }
  } else {
    work.CleanUpSpaces(0x17);
    PARAFORMAT2 pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = PFA_CENTER;
    work.SetSel(0, -1);
    work.SetParaFormat(pf);
    // The second clean-up may have shortened the text again, so the caret is clamped once more.
    restoreCaret = std::min(restoreCaret, work.GetTextLengthEx());
    SetCellValue(row, col, col == COL_TEXT ? work.GetRtf() : Utf16ToUtf8(work.GetTextEx()));
  }
  (void)bCancelled;
  CommitTrans();
  m_param.m_bLockUpdate = bLock;
  ReloadEditor();
  RefreshGrid(2);
  // Inserted rows may have shifted the current cell, so it is set back before the editor opens
  // with the caret.
  MoveCurrentCell(row, col);
  NotifyRowChanged(row);
  if (col == COL_TEXT) ActivateEditor(restoreCaret);
  if (bCut)
    Message("The pasted text was longer than a caption cell can take; only its first 1048575 characters were pasted.",
            ReportButtons::Ok, ReportIcon::Warning);
}
