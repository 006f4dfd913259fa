// Undoable commands of the caption grid and the per-program undo and redo lists they live on. A command
// knows how to apply itself in either direction through the document; running it records its inverse, so a
// command run by undo leaves its inverse on the redo list and the other way round. The commands of one
// operation are grouped into a transaction that undoes in one step.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "document/CGridRow.h"

class CFormGridCore;

// Execution modes: the value Execute receives and the mode a command is recorded with.
enum GridCommandMode : int { kCmdDo = 0, kCmdRollback = 1, kCmdUndo = 2, kCmdRedo = 3 };

class CGXCommand {
public:
  virtual ~CGXCommand() = default;
  virtual bool Execute(CFormGridCore& grid, int nMode) = 0;
  virtual std::string GetDescription() const = 0;
  // The cell made current when the command runs.
  int m_nRow = 0;
  int m_nCol = 0;
  bool m_bMoveCell = false;
};

// The commands of one transaction, run together (backwards when undoing).
class CGXBlockCmd : public CGXCommand {
public:
  explicit CGXBlockCmd(std::string description) : m_strDescription(std::move(description)) {}
  bool Execute(CFormGridCore& grid, int nMode) override;
  std::string GetDescription() const override { return m_strDescription; }
  std::vector<std::unique_ptr<CGXCommand>> m_commands;

private:
  std::string m_strDescription;
};

// One cell value (a grid column or a V-chip value slot).
class CGXSetGridValueCmd : public CGXCommand {
public:
  CGXSetGridValueCmd(int nRow, int nCol, std::string value, int undoCaret = 0, int undoStart = -1, int undoEnd = -1,
                     int redoCaret = 0, int redoStart = -1, int redoEnd = -1);
  bool Execute(CFormGridCore& grid, int nMode) override;
  std::string GetDescription() const override;
  int m_nValueRow, m_nValueCol;
  std::string m_strValue;  // the text stored when the command runs
  int m_nUndoCaret, m_nUndoSelStart, m_nUndoSelEnd;
  int m_nRedoCaret, m_nRedoSelStart, m_nRedoSelEnd;
};

// One inserted row; undo takes the row object out, redo puts it back.
class CGXGridInsertRowCmd : public CGXCommand {
public:
  CGXGridInsertRowCmd(int nRow, std::unique_ptr<CGridRow> pRow) : m_nRowNumber(nRow), m_pRow(std::move(pRow)) {}
  bool Execute(CFormGridCore& grid, int nMode) override;
  std::string GetDescription() const override;
  int m_nRowNumber;
  std::unique_ptr<CGridRow> m_pRow;
};

// One removed row; undo puts the row object back, redo takes it out again.
class CGXGridRemoveRowCmd : public CGXCommand {
public:
  CGXGridRemoveRowCmd(int nRow, std::unique_ptr<CGridRow> pRow) : m_nRowNumber(nRow), m_pRow(std::move(pRow)) {}
  bool Execute(CFormGridCore& grid, int nMode) override;
  std::string GetDescription() const override;
  int m_nRowNumber;
  std::unique_ptr<CGridRow> m_pRow;
};

// Start times of many rows.
class CGXRippleCmd : public CGXCommand {
public:
  bool Execute(CFormGridCore& grid, int nMode) override;
  std::string GetDescription() const override;
  void CopyFrom(const CGXRippleCmd& other);
  std::vector<int32_t> m_rows;
  std::vector<std::string> m_oldStarts;
  std::vector<std::string> m_newStarts;
};

// A split of one caption row at a sentence end or at the caret: up to three rewritten rows and one inserted.
class CGXTmEosSplitCmd : public CGXCommand {
public:
  bool Execute(CFormGridCore& grid, int nMode) override;
  std::string GetDescription() const override;
  void CopyFrom(const CGXTmEosSplitCmd& other);
  bool m_bRowB = false, m_bStartBChanged = false, m_bRowD = false, m_bInserted = false, m_bInsertedText = false,
       m_bInsertedStart = false;
  int m_nRowA = 0, m_nRowB = 0, m_nRowD = 0, m_nInsertedRow = 0;
  std::string m_strOldA, m_strOldB, m_strOldD, m_strOldStartB;
  std::string m_strNewA, m_strNewB, m_strNewD, m_strInsertedText, m_strNewStartB, m_strInsertedStart;
};

// An automatic split of rows into several.
struct CAutoSplitInsertItem {
  std::string m_strText;
  std::string m_strStart;
  bool m_bHasStart = false;
};
struct CAutoSplitRowItem {
  int m_nRow = 0;
  std::string m_strOldText, m_strNewText;
  std::vector<CAutoSplitInsertItem> m_inserts;
};
class CGXAutoSplitRowsCmd : public CGXCommand {
public:
  bool Execute(CFormGridCore& grid, int nMode) override;
  std::string GetDescription() const override;
  void CopyFrom(const CGXAutoSplitRowsCmd& other) { m_items = other.m_items; }
  std::vector<CAutoSplitRowItem> m_items;
};

// Command kinds of the recording rule.
enum GridCommandKind : int {
  kKindBlock = 0,
  kKindSetRowHeight = 1,
  kKindSetStyleRange = 14,
  kKindSetGridValue = 25,
  kKindInsertRow = 26,
  kKindRemoveRow = 27,
  kKindTmEosSplit = 28,
  kKindRipple = 29,
  kKindOther = 30,
};
int ClassifyCommand(const CGXCommand& cmd);

// The undo and redo lists of the six programs, the undo switch, the limit and the open transactions.
class CGXGridParam {
public:
  static constexpr size_t kMaxUndo = 250;
  struct Lists {
    std::deque<std::unique_ptr<CGXCommand>> undo, redo;
  };

  void SetCurrentProgram(int nProgram) { m_nProgram = (nProgram >= 0 && nProgram < 6) ? nProgram : 0; }
  int GetCurrentProgram() const { return m_nProgram; }
  Lists& Current() { return m_lists[m_nProgram]; }
  const Lists& Current() const { return m_lists[m_nProgram]; }
  Lists& Program(int n) { return m_lists[(n >= 0 && n < 6) ? n : 0]; }
  void ClearAll();
  void ClearCurrent();

  // Records a command with a mode: dropped while undo is off; a "do" empties the redo list; an open
  // transaction takes it; otherwise it goes to the undo list (do, redo) or the redo list (rollback, undo).
  void Add(std::unique_ptr<CGXCommand> cmd, int nMode);
  void BeginTrans(const std::string& description);
  // Closes the innermost transaction; the block is recorded with the mode when it holds commands.
  void CommitTrans(int nMode = kCmdDo);
  // Closes the innermost transaction and hands back its commands (the caller reverses them).
  std::unique_ptr<CGXBlockCmd> TakeTrans();
  int GetTransLevel() const { return static_cast<int>(m_trans.size()); }

  bool m_bUndoEnabled = true;
  bool m_bLockUpdate = false;  // the batch-update lock: no repaint, no timing check

private:
  void Trim(std::deque<std::unique_ptr<CGXCommand>>& list);
  std::array<Lists, 6> m_lists;
  int m_nProgram = 0;
  std::vector<std::unique_ptr<CGXBlockCmd>> m_trans;
};
