// Reformat to pop-on: consecutive roll-up rows gathered into pop-on captions of up to a number of lines. The
// grid runs it on the selected rows as one undoable step; the batch job runs it on every row of the current
// program straight on the document.
#pragma once

#include <cstdint>
#include <string>

class CQuilloDoc;

// How the rows are changed: the grid goes through its cells and undo, the batch job through the document.
class IRowReformatEdits {
public:
  virtual ~IRowReformatEdits() = default;
  virtual void SetDisplayMode(int nRow, uint16_t nMode) = 0;
  virtual void SetText(int nRow, std::string strRtf) = 0;
  virtual void RemoveRow(int nRow) = 0;
  // Called before each row; FALSE stops the pass there.
  virtual bool Continue(int /*nRow*/) { return true; }
};

// Rows nFirst to nLast (the current program): every roll-up row becomes pop-on; a row whose text does not end
// a sentence takes the text of the next roll-up rows, up to nLines lines in all (1 to 4), each after a line
// break with its own line breaks dropped, until one of them ends a sentence. The rows taken in are removed.
// Returns the last row of the range afterwards.
int GatherRollUpIntoPopOn(const CQuilloDoc& doc, int nFirst, int nLast, int nLines, IRowReformatEdits& edits);

// The same over every row of the document's current program, without undo (the batch job's
// ReformatToPopOn). The number of rows that became pop-on captions.
int ReformatDocumentToPopOn(CQuilloDoc& doc, int nLines);
