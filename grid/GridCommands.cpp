// Undoable grid commands and the per-program command lists.
#include "grid/GridCommands.h"

#include <algorithm>

#include "document/CQuilloDoc.h"
#include "grid/CFormGridCore.h"

// ---- Command lists --------------------------------------------------------------------------------------

void CGXGridParam::ClearAll() {
  // Covers all six programs, while ClearCurrent empties only the lists of the current one. The
  // choice of current program stays as it is.
  for (Lists& l : m_lists) {
    l.undo.clear();
    l.redo.clear();
  }
  // Open transactions go too, with the commands they gathered. A later CommitTrans finds nothing
  // open and returns without recording.
  m_trans.clear();
}

void CGXGridParam::ClearCurrent() {
  // Open transactions are left alone here, so one that is committed later still records its block
  // on the emptied list.
  Current().undo.clear();
  Current().redo.clear();
}

// New commands are pushed at the back, so the front holds the oldest: the 251st entry pushes out
// the first. A block counts as one entry, however many commands it holds.
void CGXGridParam::Trim(std::deque<std::unique_ptr<CGXCommand>>& list) {
  while (list.size() > kMaxUndo) list.pop_front();
}

void CGXGridParam::Add(std::unique_ptr<CGXCommand> cmd, int nMode) {
  // The list takes ownership of the command. While undo is off the command is destroyed here,
  // along with a row object it may hold.
  if (!cmd || !m_bUndoEnabled) return;
  // A new edit changes the state that the redo steps were recorded against, so they are dropped,
  // even when the command itself only joins a transaction. Undo and redo runs pass other modes and
  // leave the list alone.
  if (nMode == kCmdDo) Current().redo.clear();
  if (!m_trans.empty()) {
    // The innermost transaction takes the command whatever its mode. The list is chosen later, by
    // the mode given when the finished block is added. Trim does not apply inside a block.
    m_trans.back()->m_commands.push_back(std::move(cmd));
    return;
  }
  // A command that undo runs records its inverse with kCmdUndo, which lands on the redo list; when
  // redo runs that inverse, kCmdRedo brings its own inverse back to the undo list.
  auto& list = (nMode == kCmdDo || nMode == kCmdRedo) ? Current().undo : Current().redo;
  list.push_back(std::move(cmd));
  Trim(list);
}

void CGXGridParam::BeginTrans(const std::string& description) {
  // Transactions nest as a stack. Each needs one matching CommitTrans or TakeTrans; one left open
  // would go on swallowing later commands and nothing would reach the lists.
  m_trans.push_back(std::make_unique<CGXBlockCmd>(description));
}

void CGXGridParam::CommitTrans(int nMode) {
  if (m_trans.empty()) return;
  std::unique_ptr<CGXBlockCmd> block = std::move(m_trans.back());
  m_trans.pop_back();
  // A transaction that gathered nothing leaves no empty step to undo.
  if (block->m_commands.empty()) return;
  // A transaction inside another one joins it; a block of one command is recorded as that command.
  if (block->m_commands.size() == 1 && m_trans.empty()) {
    // Unwrapping happens only at the outermost level; a single command in a nested transaction
    // stays wrapped in its block. The unwrapped command shows its own description, and the one
    // given to BeginTrans is lost.
    std::unique_ptr<CGXCommand> one = std::move(block->m_commands.front());
    // Add drops commands while undo is off, and undo may have been switched off since these were
    // gathered. The switch is forced on for this one call and then restored.
    const bool bWasEnabled = m_bUndoEnabled;
    m_bUndoEnabled = true;
    Add(std::move(one), nMode);
    m_bUndoEnabled = bWasEnabled;
    return;
  }
  const bool bWasEnabled = m_bUndoEnabled;
  m_bUndoEnabled = true;
  Add(std::move(block), nMode);
  m_bUndoEnabled = bWasEnabled;
}

// The caller becomes the owner of the block, and nothing is recorded on a list. Null means that no
// transaction was open; an open one without commands gives an empty block. CGXBlockCmd::Execute
// uses this to get at the inverses before deciding what to do with them.
std::unique_ptr<CGXBlockCmd> CGXGridParam::TakeTrans() {
  if (m_trans.empty()) return nullptr;
  std::unique_ptr<CGXBlockCmd> block = std::move(m_trans.back());
  m_trans.pop_back();
  return block;
}

// Goes by the dynamic type. The tested classes do not derive from one another, so the order of the
// tests does not matter. CGXAutoSplitRowsCmd has no test here and yields kKindOther.
int ClassifyCommand(const CGXCommand& cmd) {
  if (dynamic_cast<const CGXBlockCmd*>(&cmd)) return kKindBlock;
  if (dynamic_cast<const CGXSetGridValueCmd*>(&cmd)) return kKindSetGridValue;
  if (dynamic_cast<const CGXGridInsertRowCmd*>(&cmd)) return kKindInsertRow;
  if (dynamic_cast<const CGXGridRemoveRowCmd*>(&cmd)) return kKindRemoveRow;
  if (dynamic_cast<const CGXTmEosSplitCmd*>(&cmd)) return kKindTmEosSplit;
  if (dynamic_cast<const CGXRippleCmd*>(&cmd)) return kKindRipple;
  return kKindOther;
}

// ---- Block ----------------------------------------------------------------------------------------------

// Runs the commands (backwards for undo) inside a transaction that gathers their inverses. When one of
// them fails, the ones already run are reversed again, so the block changes all or nothing; the block then
// stays on its list, rebuilt from the commands that did not run and the re-recorded ones.
bool CGXBlockCmd::Execute(CFormGridCore& grid, int nMode) {
  CGXGridParam& param = grid.Param();
  const bool bBackward = nMode == kCmdUndo || nMode == kCmdRollback;
  // Each command records its inverse through the same parameter object while it runs. The open
  // transaction catches them, so they do not reach the undo and redo lists one by one.
  param.BeginTrans(m_strDescription);
  const size_t n = m_commands.size();
  size_t done = 0;
  bool ok = true;
  for (; done < n; ++done) {
    // With three commands a backward run takes index 2, then 1, then 0, so each command finds the
    // rows as they were right after it first ran.
    CGXCommand& c = *m_commands[bBackward ? n - 1 - done : done];
    if (!c.Execute(grid, nMode)) {
      ok = false;
      break;
    }
  }
  // Closes the transaction opened above on success and on failure alike. After a failure it holds
  // the inverses of the commands that ran before the failing one.
  std::unique_ptr<CGXBlockCmd> inverses = param.TakeTrans();
  if (ok) {
    // The inverses, in the order that undoes this run, go to the list the mode names.
    if (inverses && !inverses->m_commands.empty()) {
      // Undoing A, B, C runs C first and gathers the inverses c, b, a. Stored as a, b, c, they
      // suit a later redo, which runs a block forwards. A forward run gathers them in that order
      // already.
      auto block = std::make_unique<CGXBlockCmd>(m_strDescription);
      // A backward run recorded the inverses last command first: the block keeps forward order.
      if (bBackward)
        for (auto it = inverses->m_commands.rbegin(); it != inverses->m_commands.rend(); ++it)
          block->m_commands.push_back(std::move(*it));
      else
        block->m_commands = std::move(inverses->m_commands);
      const bool bWasEnabled = param.m_bUndoEnabled;
      // The block is recorded even if undo is switched off at this point; otherwise the step would
      // vanish from both lists after it ran.
      param.m_bUndoEnabled = true;
      param.Add(std::move(block), nMode);
      param.m_bUndoEnabled = bWasEnabled;
    }
    return true;
  }
  // Reverse what ran: the inverses run in the opposite direction, recording equivalents of the originals.
  param.BeginTrans(m_strDescription);
  if (inverses) {
    // The inverses of a backward run are meant to go forwards, so they run as redo, and the other
    // way round. They run last recorded first, taking back the latest change before the earlier
    // ones.
    const int nBack = bBackward ? kCmdRedo : kCmdUndo;
    for (auto it = inverses->m_commands.rbegin(); it != inverses->m_commands.rend(); ++it) (*it)->Execute(grid, nBack);
  }
  std::unique_ptr<CGXBlockCmd> again = param.TakeTrans();
  std::vector<std::unique_ptr<CGXCommand>> rebuilt;
  // Forward order: the commands that did not run (with the one that failed), then the re-recorded ones.
  if (bBackward) {
    // A backward run starts at the end, so the commands it did not reach are at the front. With
    // five commands and two done, 0, 1 and 2 are kept, 2 being the one that failed, and the
    // re-recorded 3 and 4 follow.
    for (size_t i = 0; i < n - done; ++i) rebuilt.push_back(std::move(m_commands[i]));
    if (again)
      for (auto& c : again->m_commands) rebuilt.push_back(std::move(c));
  } else {
    // Here the front part ran. With 0 and 1 done, the reversal records 1 before 0, so the list is
    // read backwards to give 0, 1, followed by the commands from 2 on.
    if (again)
      for (auto it = again->m_commands.rbegin(); it != again->m_commands.rend(); ++it) rebuilt.push_back(std::move(*it));
    for (size_t i = done; i < n; ++i) rebuilt.push_back(std::move(m_commands[i]));
  }
  // The commands that ran cannot simply be kept: a row command has handed its row object to the
  // document and is spent. The re-recorded ones own whatever the next attempt needs.
  m_commands = std::move(rebuilt);
  return false;
}

// ---- Cell value -----------------------------------------------------------------------------------------

CGXSetGridValueCmd::CGXSetGridValueCmd(int nRow, int nCol, std::string value, int undoCaret, int undoStart,
                                       int undoEnd, int redoCaret, int redoStart, int redoEnd)
    : m_nValueRow(nRow), m_nValueCol(nCol), m_strValue(std::move(value)), m_nUndoCaret(undoCaret),
      m_nUndoSelStart(undoStart), m_nUndoSelEnd(undoEnd), m_nRedoCaret(redoCaret), m_nRedoSelStart(redoStart),
      m_nRedoSelEnd(redoEnd) {
  // The base class cell repeats the cell of the value. For a V-chip value slot m_nCol is therefore
  // beyond the columns of the grid.
  m_nRow = nRow;
  m_nCol = nCol;
}

std::string CGXSetGridValueCmd::GetDescription() const { return GridStringText(21000); }

bool CGXSetGridValueCmd::Execute(CFormGridCore& grid, int nMode) {
  // Rollback does not touch the cell. It only records an unchanged copy of the command, which an
  // open transaction takes or which otherwise goes to the redo list.
  if (nMode == kCmdRollback) {
    grid.AddCommand(std::make_unique<CGXSetGridValueCmd>(*this), nMode);
    return true;
  }
  // Each direction has its own flag and selection. A command with only the undo caret set restores
  // a selection on undo and none on redo.
  const bool bCaret = (nMode == kCmdUndo && m_nUndoCaret) || (nMode == kCmdRedo && m_nRedoCaret);
  // Nothing is recorded by this method on this path: the mode and both caret sets are handed on to
  // SetCellValue.
  const bool ok = grid.SetCellValue(m_nValueRow, m_nValueCol, m_strValue, nMode, m_nUndoCaret, m_nUndoSelStart,
                                    m_nUndoSelEnd, m_nRedoCaret, m_nRedoSelStart, m_nRedoSelEnd);
  if (!ok) return false;
  // A V-chip value slot has no cell in the grid to move to.
  if (m_nValueCol < kGridColumns) grid.MoveCurrentCell(m_nValueRow, m_nValueCol);
  if (bCaret && m_nValueCol == COL_TEXT) {
    grid.ActivateEditor(0);
    long s = nMode == kCmdUndo ? m_nUndoSelStart : m_nRedoSelStart;
    long e = nMode == kCmdUndo ? m_nUndoSelEnd : m_nRedoSelEnd;
    // -1 is the constructor's default. If either end is negative, the caret goes to the start of
    // the text.
    if (s < 0 || e < 0) s = e = 0;
    grid.SetEditorSelection(s, e);
  }
  return true;
}

// ---- Rows -----------------------------------------------------------------------------------------------

std::string CGXGridInsertRowCmd::GetDescription() const { return GridStringText(21001); }

bool CGXGridInsertRowCmd::Execute(CFormGridCore& grid, int nMode) {
  CQuilloDoc* doc = grid.GetDocument();
  bool ok = false;
  // Undo takes the row out of the document and passes the object, with all its content, to a new
  // command. Recorded with kCmdUndo, that command lands on the redo list, where it owns the row
  // until redo needs it.
  if (doc && nMode == kCmdUndo) {
    std::vector<std::unique_ptr<CGridRow>> removed;
    // The inverse is recorded only when exactly one row object came back, since the new command
    // can hold just one.
    if (doc->GetRow(m_nRowNumber) && doc->RemoveRows(m_nRowNumber, m_nRowNumber, false, 0, &removed) &&
        removed.size() == 1) {
      grid.AddCommand(std::make_unique<CGXGridInsertRowCmd>(m_nRowNumber, std::move(removed.front())), kCmdUndo);
      ok = true;
    }
  } else if (doc && nMode == kCmdRedo && m_pRow) {
    if (doc->InsertRowObject(m_nRowNumber, std::move(m_pRow))) {
      // The row now belongs to the document and this command is spent. The new command carries
      // null, because undo will fetch the object from the document again.
      grid.AddCommand(std::make_unique<CGXGridInsertRowCmd>(m_nRowNumber, nullptr), kCmdRedo);
      ok = true;
    }
  }
  // Reached on failure too. Do and rollback match neither branch, so they change no row and return
  // false.
  grid.ClearRowHeights();
  grid.RefreshGrid(2);
  return ok;
}

std::string CGXGridRemoveRowCmd::GetDescription() const { return GridStringText(21002); }

bool CGXGridRemoveRowCmd::Execute(CFormGridCore& grid, int nMode) {
  CQuilloDoc* doc = grid.GetDocument();
  bool ok = false;
  // Mirrors CGXGridInsertRowCmd with the directions swapped: redo takes the row out and keeps it
  // in the recorded command, undo puts it back.
  if (doc && nMode == kCmdRedo) {
    std::vector<std::unique_ptr<CGridRow>> removed;
    if (doc->GetRow(m_nRowNumber) && doc->RemoveRows(m_nRowNumber, m_nRowNumber, false, 0, &removed) &&
        removed.size() == 1) {
      grid.AddCommand(std::make_unique<CGXGridRemoveRowCmd>(m_nRowNumber, std::move(removed.front())), kCmdRedo);
      ok = true;
    }
  } else if (doc && nMode == kCmdUndo && m_pRow) {
    // Undo needs the row object, so a command created with null can only be redone. The object
    // moves into the document, and the command recorded below starts without one.
    if (doc->InsertRowObject(m_nRowNumber, std::move(m_pRow))) {
      grid.AddCommand(std::make_unique<CGXGridRemoveRowCmd>(m_nRowNumber, nullptr), kCmdUndo);
      ok = true;
    }
  }
  grid.ClearRowHeights();
  grid.RefreshGrid(2);
  return ok;
}

// ---- Ripple ---------------------------------------------------------------------------------------------

std::string CGXRippleCmd::GetDescription() const { return GridStringText(21005); }

// Copies only the three lists; the base class cell keeps its defaults.
void CGXRippleCmd::CopyFrom(const CGXRippleCmd& other) {
  m_rows = other.m_rows;
  m_oldStarts = other.m_oldStarts;
  m_newStarts = other.m_newStarts;
}

bool CGXRippleCmd::Execute(CFormGridCore& grid, int nMode) {
  // The three lists run in parallel: entry i of each belongs to the same row. Lists of unequal
  // length are refused before anything is changed.
  if (m_rows.empty() || m_oldStarts.size() != m_rows.size() || m_newStarts.size() != m_rows.size()) return false;
  CQuilloDoc* doc = grid.GetDocument();
  if (!doc) return false;
  grid.TransferCurrentCell(true, true);
  // Do and redo write the new start times, undo the old ones. Rollback writes nothing but still
  // records the copy below.
  if (nMode == kCmdDo || nMode == kCmdRedo)
    for (size_t i = 0; i < m_rows.size(); ++i) doc->SetStartTimeText(m_rows[i], m_newStarts[i]);
  else if (nMode == kCmdUndo)
    for (size_t i = 0; i < m_rows.size(); ++i) doc->SetStartTimeText(m_rows[i], m_oldStarts[i]);
  // The command holds both the old and the new times, so an identical copy serves as its inverse:
  // the mode it is later run with picks the direction.
  auto copy = std::make_unique<CGXRippleCmd>();
  copy->CopyFrom(*this);
  grid.AddCommand(std::move(copy), nMode);
  return true;
}

// ---- Sentence-end split ---------------------------------------------------------------------------------

std::string CGXTmEosSplitCmd::GetDescription() const { return GridStringText(21004); }

// Plain assignment, so the base class cell and its move flag are copied too, unlike in
// CGXRippleCmd::CopyFrom.
void CGXTmEosSplitCmd::CopyFrom(const CGXTmEosSplitCmd& o) { *this = o; }

bool CGXTmEosSplitCmd::Execute(CFormGridCore& grid, int nMode) {
  CQuilloDoc* doc = grid.GetDocument();
  // Row number 0 means not set. Row A is required; the others need a number only when their flag
  // is on. The check comes first, so a refused command has changed nothing.
  if (!doc || m_nRowA == 0 || (m_bRowB && m_nRowB == 0) || (m_bRowD && m_nRowD == 0) ||
      (m_bInserted && m_nInsertedRow == 0))
    return false;
  if (nMode == kCmdDo || nMode == kCmdRedo) {
    doc->SetRowText(m_nRowA, m_strNewA);
    if (m_bRowB) {
      doc->SetRowText(m_nRowB, m_strNewB);
      if (m_bStartBChanged) doc->SetStartTimeText(m_nRowB, m_strNewStartB);
    }
    if (m_bRowD) doc->SetRowText(m_nRowD, m_strNewD);
    // The insert comes last because rows A, B and D are numbered as before it. With row B at 6 and
    // the new row at 5, B is written as row 6 and only then moves to 7.
    if (m_bInserted && doc->InsertRows(m_nInsertedRow, 1)) {
      if (m_bInsertedText) doc->SetRowText(m_nInsertedRow, m_strInsertedText);
      if (m_bInsertedStart) doc->SetStartTimeText(m_nInsertedRow, m_strInsertedStart);
    }
  } else if (nMode == kCmdUndo) {
    bool ok = true;
    // Undo removes the inserted row first, so that the stored numbers fit again: B is back from 7
    // to 6 before its text is restored. If the removal fails, the old texts are not written, as
    // they could hit the wrong rows.
    if (m_bInserted) ok = doc->RemoveRows(m_nInsertedRow, m_nInsertedRow, true);
    if (ok) {
      doc->SetRowText(m_nRowA, m_strOldA);
      if (m_bRowB) {
        doc->SetRowText(m_nRowB, m_strOldB);
        if (m_bStartBChanged) doc->SetStartTimeText(m_nRowB, m_strOldStartB);
      }
      if (m_bRowD) doc->SetRowText(m_nRowD, m_strOldD);
    }
  }
  auto copy = std::make_unique<CGXTmEosSplitCmd>();
  copy->CopyFrom(*this);
  grid.AddCommand(std::move(copy), nMode);
  if (nMode == kCmdUndo || nMode == kCmdRedo) grid.ReloadEditor();
  grid.ClearRowHeights();
  return true;
}

// ---- Automatic split ------------------------------------------------------------------------------------

std::string CGXAutoSplitRowsCmd::GetDescription() const { return GridStringText(21006); }

bool CGXAutoSplitRowsCmd::Execute(CFormGridCore& grid, int nMode) {
  CQuilloDoc* doc = grid.GetDocument();
  if (!doc || m_items.empty()) return false;
  if (nMode == kCmdDo || nMode == kCmdRedo) {
    // Each insert moves the rows below it, so m_nRow must be the number the row has when its turn
    // comes. If row 3 gets two inserts, they become rows 4 and 5, and an item for the former row 4
    // must say 6.
    for (const CAutoSplitRowItem& it : m_items) {
      // An item whose row does not exist is passed over; the others are still applied.
      if (it.m_nRow < 1 || it.m_nRow > doc->GetRowCount()) continue;
      doc->SetRowText(it.m_nRow, it.m_strNewText);
      const int n = static_cast<int>(it.m_inserts.size());
      if (n > 0 && doc->InsertRows(it.m_nRow + 1, n))
        for (int j = 0; j < n; ++j) {
          doc->SetRowText(it.m_nRow + 1 + j, it.m_inserts[j].m_strText);
          // Without a start of its own, the row keeps what InsertRows gave it.
          if (it.m_inserts[j].m_bHasStart) doc->SetStartTimeText(it.m_nRow + 1 + j, it.m_inserts[j].m_strStart);
        }
    }
  } else if (nMode == kCmdUndo) {
    // Backwards, so that each item meets the row numbers it was applied with. In the example
    // above, row 6 is restored while the inserts at 4 and 5 are still there; the item of row 3
    // then removes them.
    for (auto r = m_items.rbegin(); r != m_items.rend(); ++r) {
      if (r->m_nRow < 1 || r->m_nRow > doc->GetRowCount()) continue;
      doc->SetRowText(r->m_nRow, r->m_strOldText);
      const int n = static_cast<int>(r->m_inserts.size());
      // The inserts sit directly below their row: two inserts under row 3 are removed as rows 4 to
      // 5.
      if (n > 0) doc->RemoveRows(r->m_nRow + 1, r->m_nRow + n, true);
    }
  }
  // Each item keeps the old and the new text, so an unchanged copy works as the inverse in either
  // direction.
  auto copy = std::make_unique<CGXAutoSplitRowsCmd>();
  copy->CopyFrom(*this);
  grid.AddCommand(std::move(copy), nMode);
  if (nMode == kCmdUndo || nMode == kCmdRedo) grid.ReloadEditor();
  grid.ClearRowHeights();
  return true;
}
