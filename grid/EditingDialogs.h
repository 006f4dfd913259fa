// The small editing dialogs of the grid and the main view: positions ("Horizontal Positioning", "Vertical
// Positioning"), the live left indent, the letter case, go to row, the VTR seek time code, the frame-advance
// step, the second paste option and the visible (or printed) columns. Each is run through one static
// operation that copies the values in, runs the dialog modally and copies the results back on OK; the rules
// are free functions the tests drive without windows.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QSlider;

// ---- Rules ----------------------------------------------------------------------------------------------

// The column (row) 1..n a position value opens at: 0 the first, -2 the last, -1 the middle (row 8 of 15),
// any other value its fraction of n.
int PositionToColumn(float fPosition, int nColumns);
int PositionToRow(float fPosition, int nRows);
// The position value of a column (row) on OK; the horizontal one is never -1 (the middle).
float ColumnToPosition(int nColumn, int nColumns);
float RowToPosition(int nRow, int nRows);
// The row the go-to-row dialog gives for a typed number: 0 gives 1, above the count (or negative) the count.
unsigned ClampGotoRow(long long nTyped, unsigned nCount);
// The button columns follow their button: 14, 16 and 17 take 15's flag, 18 is set with 15 or 19, 20 to 24
// take 19's flag.
void TieButtonColumns(int flags[29]);
// The entries of the visible columns list in their order: the column and its text.
struct ColumnEntry {
  int nColumn;
  const char* pszText;
};
extern const ColumnEntry kVisibleColumnEntries[17];
// The program-wide letter-case choice of the selection (0 keep, 1 upper, 2 lower, 3 sentence case); it
// starts at 0 and is never stored.
int& CaseConversionChoice();

// ---- Dialogs --------------------------------------------------------------------------------------------

// A position in columns or rows, by a field and a slider.
class CPositionDlg : public QDialog {
public:
  CPositionDlg(QWidget* pParent, const char* pszTitle, int nValue, int nCount, bool bHorizontal);
  int Value() const;

protected:
  QLineEdit* m_pEdit = nullptr;
  QSlider* m_pSlider = nullptr;
  int m_nCount;
};

class CHorizPositionDlg {
public:
  static bool Edit(QWidget* pParent, float& fPosition, int nColumns);
};

class CVertPositionDlg {
public:
  static bool Edit(QWidget* pParent, float& fPosition, int nRows);
};

class CLeftIndentDlg {
public:
  // The indent 0..20 (a negative one opens as 0); OK outside the range shows the range message.
  static bool Edit(QWidget* pParent, int& nIndent);
};

class CSetCaseDlg {
public:
  // The upper-case flag in and out; OK also sets CaseConversionChoice.
  static bool Edit(QWidget* pParent, int& nUpperCase);
};

class CGotoRecordDlg {
public:
  static bool Edit(QWidget* pParent, unsigned& nRow, unsigned nCount);
};

class CSeekTimecodeDlg {
public:
  // The text is normalised in the mode when the field loses the focus; TRUE only after OK with a text.
  static bool Edit(QWidget* pParent, std::string& strTimecode, int nMode);
};

class CFrameAdvStepSizeDlg {
public:
  // The step 1..100; OK outside it shows the range message and keeps the dialog open.
  static bool Edit(QWidget* pParent, int& nStep);
};

class CPasteOptionsDlg2 {
public:
  static bool Edit(QWidget* pParent, int& nAlwaysBreakUp);
};

class CVisibleColumnsDlg {
public:
  // The 29 column flags in and out ("Printing Columns" with bPrinting); the button columns tied on OK.
  static bool EditColumns(QWidget* pParent, int flags[29], bool bPrinting);
};
