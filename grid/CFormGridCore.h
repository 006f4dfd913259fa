// The caption grid's core: one row per caption row of the document's current program, 29 columns, read from
// and stored into the document cell by cell. It keeps no cell values; it keeps the current cell, the
// selection, the cell being edited, column widths and visibility, row heights, the per-program undo and
// redo lists, and it runs the grid's operations: cell store with undo, row insertion and removal, the
// clipboard block, text paste, keys, clicks, the timing check and the error colours. Everything here runs
// without painting; the grid widget (CFormGrid) shows it and feeds it events.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/CRichEditCtrlU.h"
#include "document/DocumentChange.h"
#include "document/CVChipTrigger.h"
#include "document/RichTextFormat.h"
#include "grid/GridColumns.h"
#include "grid/GridCommands.h"
#include "platform/Reporter.h"
#include "ui/core/VirtualKeys.h"

class CArchive;
class CCaptionControl;
class CCaptionEditCtrl;
class CConfiguration;
class CQuilloDoc;
class CWordSubstitutionList;
class CTimecode;
class CVChipTriggerList;
class CWinkTriggerList;
struct ImportOptions;

// The values the ripple dialog edits: the rows, the starting time code (in and out), the document's mode,
// the movie offset and the movie time offered beside it.
struct RippleValues {
  int nFirst = 0, nLast = 0;
  std::string strStart;
  int nMode = 0;
  std::string strMovieOffset;
  std::string strMovieTime;
};

// The values the stretch/shrink dialog edits: the last time code (in and out), the mode and the two offers.
struct StretchShrinkValues {
  std::string strLast;
  bool bMasterDrop = false;  // the master tape's time code is drop frame (not offered)
  int nMode = 0;
  std::string strIncrease;  // "Increase time code by 1.001/1.000"
  std::string strDecrease;  // "Decrease time code by 1.000/1.001"
};

// The values the fill-in dialog edits: the range with its two start times and rate, the fill mode (0 the
// whole range, 1 only the cleared start times) and the minimum duration.
struct FillTimeValues {
  int nFirst = 0, nLast = 0;
  std::string strFirstStart, strLastStart;
  int nWpm = 0;
  int nMode = 0;
  bool bMinDuration = false;
  int nMinFrames = 30;
};

// The state of laying records out from a stream of words, kept between calls so that a caller can lay out
// record after record: the source and its read position, the record being built and its insertion point,
// the line, the pending line break and blank, and the fall-back after the last "," or ";" of the line.
struct CellLayout {
  CCaptionEditCtrl* pSrc = nullptr;
  long nRead = 0, nSrcLen = 0;
  CCaptionEditCtrl* pDst = nullptr;
  long nIns = 0;
  int nLine = 0, nLineChars = 0;
  bool bBreakPending = false, bBlankPending = false, bFallback = false;
  long nFbIns = 0, nFbRead = 0;
  int nFbChars = 0;
  int nOutRow = 0, nRecords = 0;
  int M = 26, N = 2, B = 10;  // characters per line, lines per record, break options
};

// One problem of the spelling check as the check dialog shows it: the row, its plain text, the problem
// word at its offset with the label and the suggestions, and the language the check runs in.
struct SpellCheckProblem {
  int nRow = 0;
  std::u16string text;
  long nOffset = 0;
  std::u16string word;
  std::string strLabel;
  bool bDoubled = false;
  std::vector<std::u16string> suggestions;
  std::u16string replacement;  // the replacement the problem itself proposes (empty: the first suggestion)
  bool bCanUndo = false;       // a decision of this row can be undone
  int nLanguage = 0;
};
// The operator's decision on a problem. `word` is the problem word field (the word "Ignore All", "Change
// All" and "Add" take), `replacement` the "Change to:" field (empty: "Change" deletes the word), nLanguage
// the language chosen (with Language). Suggest asks for the suggestions of `word`.
enum class SpellAction { Ignore, IgnoreAll, Change, ChangeAll, Add, Suggest, Language, Resume, Cancel, Undo, EditDictionary };
struct SpellCheckDecision {
  SpellCheckDecision() = default;
  SpellCheckDecision(SpellAction a, std::u16string w = {}, std::u16string r = {}, int n = 0)
      : action(a), word(std::move(w)), replacement(std::move(r)), nLanguage(n) {}
  SpellAction action = SpellAction::Cancel;
  std::u16string word;
  std::u16string replacement;
  int nLanguage = 0;
};

// What the grid asks of the window around it: the main view's messages, its commands and dialogs.
class IGridHost {
public:
  virtual ~IGridHost() = default;
  virtual intptr_t SendViewMessage(unsigned nMsg, intptr_t wParam, intptr_t lParam) { return 0; }
  virtual void PostViewMessage(unsigned nMsg, intptr_t wParam, intptr_t lParam) {}
  // A command of a context menu, routed like a menu command; the key text bound to a command.
  virtual void RunCommand(int nID) {}
  virtual std::string KeyTextOf(int nID) const { return {}; }
  // A message box; returns the answer.
  virtual ReportAnswer ShowMessage(const std::string& text, ReportButtons buttons, ReportIcon icon) {
    return ReportAnswer::Ok;
  }
  // The paste options over the import options: FALSE on Cancel.
  virtual bool EditPasteOptions(ImportOptions& options) { return true; }
  // The progress of a long paste.
  virtual void ProgressStart(const std::string& text, int range) {}
  virtual void ProgressStep(int position) {}
  virtual void ProgressEnd() {}

  // ---- What the editing and timing operations ask of the view ----
  // The time-code reader: a reading now (FALSE when nothing was read) and the last reading.
  virtual bool ReadReaderTimecode(CTimecode& tc) { return false; }
  virtual bool GetLastReaderTimecode(CTimecode& tc) { return false; }
  // A line in the status bar (why a command did nothing, when no message box says it).
  virtual void ShowStatusText(const std::string& text) {}
  // The reader's "AutoAdvanceIn" setting; whether the video control has a movie open.
  virtual bool IsAutoAdvanceIn() const { return false; }
  virtual bool IsMovieOpen() const { return false; }
  // An automatic transcription is filling rows in the main view (words may then go into the last row).
  virtual bool IsAutoTranscriptionRunning() const { return false; }
  // Plays the video over a row's in and out times (transcription editing).
  virtual void ShuttleVideoToRow(int nRow) {}
  // The dialogs of the operations: TRUE on OK with the values written back, FALSE with them unchanged.
  virtual bool EditHorzPosition(float& fValue, int nColumns) { return false; }
  virtual bool EditVertPosition(float& fValue, int nRows) { return false; }
  virtual bool EditCodiFont(int& nFont) { return false; }
  virtual bool EditRipple(RippleValues& values) { return false; }
  virtual bool EditStretchShrink(StretchShrinkValues& values) { return false; }
  virtual bool EditFillTime(FillTimeValues& values) { return false; }
  virtual bool EditReadingSpeed(int nFirst, int nLast, int& nWpm) { return false; }
  virtual bool EditDurationLimit(int nFirst, int nLast, int& nSeconds) { return false; }
  // The rows a check runs over ("Select Rows to Check"): TRUE on OK with the rows written back.
  virtual bool EditCheckRange(int& nFirst, int& nLast, const std::string& title) { return false; }
  // The preview rendered the row wrapped differently from its stored lines.
  virtual bool RenderWrapsDifferently(int nRow) { return false; }
  // The reformat options ("Reformat Lines"): break options, characters per line, lines per record.
  virtual bool EditReformatOptions(int& nBreakOptions, int& nCharsPerLine, int& nLinesPerCell) { return false; }
  // "Reformat Caption(s) to Roll-up": the roll-up depth (2 to 4 on OK) and the minimum duration option.
  virtual bool EditRollUp(int& nDepth, bool& bForceMinimum, int& nMinFrames) { return false; }
  // "Reformat Caption(s) to Pop-on": the lines per caption (1 to 4 on OK).
  virtual bool EditPopOnLines(int& nLines) { return false; }
  // A movie frame as a time code (the view's reader looks it up in the scanned time codes); FALSE when none.
  virtual bool ShotChangeFrameToTimecode(int32_t nFrame, CTimecode& tc) { return false; }
  // Escape was pressed during a long operation: TRUE when the operator wants it to stop.
  virtual bool EscapePressed() { return false; }
  // The spelling check: its rows and language ("Select Rows to Spell Check"), the check dialog's decision on
  // a problem (shown modeless; the grid stays usable while it waits), its end (the dialog is destroyed),
  // and the repair of an unreadable user dictionary (0 repaired, 1 cancelled, 2 to 5 repair errors).
  virtual bool EditSpellCheckRange(int& nFirst, int& nLast, int& nLanguage) { return false; }
  virtual SpellCheckDecision AskSpelling(const SpellCheckProblem& problem) { return {}; }
  virtual void EndSpellCheck() {}
  virtual int RepairUserDictionary(const std::string& strPath, const std::string& strLanguage) { return 1; }
  // The user dictionary's words edited: TRUE with the new list on OK.
  virtual bool EditUserDictionary(std::vector<std::u16string>& words, const std::string& strPath) { return false; }
  // The WebTV link dialog: the link text in and out, with the rows' start and stop texts (empty when unknown).
  virtual bool EditWebTVLink(std::u16string& strLink, const std::string& strStart, const std::string& strStop) {
    return false;
  }
};

// The clipboard by MIME type: the system clipboard in the program, a map in tests.
class IGridClipboard {
public:
  virtual ~IGridClipboard() = default;
  virtual bool HasFormat(const std::string& mime) const = 0;
  virtual std::string GetData(const std::string& mime) const = 0;
  // Replaces the clipboard's whole content; FALSE when it did not take it.
  virtual bool SetData(const std::vector<std::pair<std::string, std::string>>& items) = 0;
  // TRUE while another window holds the clipboard open (a paste then does nothing).
  virtual bool IsHeldOpen() const { return false; }
};

// The private clipboard format of grid rows and columns.
inline constexpr const char* kGridClipboardMime = "application/x-quillora-grid-block;version=1";
inline constexpr const char* kMimeText = "text/plain";
inline constexpr const char* kMimeRtf = "text/rtf";

// One composed cell: its text (caption RTF for the text column, UTF-8 otherwise) and its look.
struct GridCell {
  std::string text;
  bool bHasTextColor = false;
  COLORREF crText = 0xFEFEFE;
  COLORREF crInterior = 0x141414;
  CellControl control = CellControl::Static;
  bool bReadOnly = false;
};

// A rectangle of cells; a whole-row range spans columns 0 to 28.
struct GridRange {
  int top = 0, left = 0, bottom = 0, right = 0;
  bool IsWholeRows() const { return left <= 0 && right >= kGridColumns - 1; }
  int Rows() const { return bottom - top + 1; }
  int Cols() const { return right - left + 1; }
};

// Options of find and replace.
struct GridFindOptions {
  std::u16string strFind;
  std::u16string strReplace;
  bool bMatchCase = false;
  bool bWholeWord = false;
  bool bTextColumnOnly = false;  // search only the caption text
};

// The error colouring settings that the cell read and the timing check use.
struct ErrorColorSettings {
  bool bEnabled = false;
  bool wpmEnabled[4] = {};
  int wpmThreshold[4] = {300, 150, 100, 80};
  COLORREF wpmColor[4] = {0x0000FF, 0xFF4040, 0x00FFFF, 0x00FF00};
  bool bTimingEnabled = false;
  COLORREF crTiming = 0x0000FF;
  int nToleranceFrames = 10;
  bool bShotChangeEnabled = false;
  COLORREF crShotChange = 0x0000FF;
  bool bConfidenceEnabled = false;
  int nConfidenceLimit = 50;
  COLORREF crConfidence = 0x0000FF;
  bool bNexidiaEnabled = false;
  COLORREF crNexidia = 0x0000FF;
  bool AnyWpm() const { return wpmEnabled[0] || wpmEnabled[1] || wpmEnabled[2] || wpmEnabled[3]; }
  static ErrorColorSettings FromConfiguration(const CConfiguration& cfg);
  void ToConfiguration(CConfiguration& cfg) const;
};

class CFormGridCore : public IDocumentObserver {
public:
  CFormGridCore();
  ~CFormGridCore() override;
  CFormGridCore(const CFormGridCore&) = delete;
  CFormGridCore& operator=(const CFormGridCore&) = delete;

  // ---- Set-up ----
  // The document, the settings and the device facade (each may be null); the grid subscribes to the
  // document's change notice.
  void Attach(CQuilloDoc* pDoc, CConfiguration* pCfg, CCaptionControl* pFacade);
  void SetHost(IGridHost* p) { m_pHost = p; }
  void SetClipboard(IGridClipboard* p) { m_pClipboard = p; }
  // The window side: told when cells need drawing again or the cell editor changed.
  class IWindow {
  public:
    virtual ~IWindow() = default;
    virtual void InvalidateRange(int nTop, int nLeft, int nBottom, int nRight) = 0;
    virtual void InvalidateAll() = 0;
    virtual void RowsChanged() = 0;        // row count or heights changed: scroll range and layout
    virtual void EditorChanged() = 0;      // the editor was activated, ended or given new text or selection
    virtual void CurrentCellChanged() = 0; // scroll the current cell into view
    // The lines a caption (RTF) takes in its cell, its long lines wrapped to the cell's width; 0 when the
    // window does not wrap.
    virtual int CaptionLineCount(const std::string& strRtf) const { return 0; }
  };
  void SetWindow(IWindow* p) { m_pWindow = p; }
  // The first set-up: widths, visibility, ten empty rows for empty programs, undo lists emptied, cell
  // (1, COL_TEXT) current.
  void OnInitialUpdate();
  CQuilloDoc* GetDocument() const { return m_pDoc; }
  CConfiguration* GetConfiguration() const { return m_pCfg; }
  CCaptionControl* GetFacade() const { return m_pFacade; }
  IGridHost* GetHost() const { return m_pHost; }
  IWindow* GetWindow() const { return m_pWindow; }
  CGXGridParam& Param() { return m_param; }
  void OnDocumentChanged(const CQuilloDoc& doc, const DocumentChange& change) override;

  // ---- Cells ----
  int GetRowCount() const;
  bool ReadCell(int nRow, int nCol, GridCell& cell) const;
  // The header text of a column.
  static std::string HeaderText(int nCol) { return GetGridColumnInfo(nCol).pszHeader; }
  // Stores a cell's text through the document (no undo); FALSE for row 0 or column 0.
  bool StoreCell(int nRow, int nCol, const std::string& text);
  // The value in the form the cell store takes it back ("" when the row has none).
  std::string GetStoreValue(int nRow, int nCol) const;
  bool SetCellValue(int nRow, int nCol, const std::string& text, int nAddMode = kCmdDo, int undoCaret = 0,
                    int undoStart = -1, int undoEnd = -1, int redoCaret = 0, int redoStart = -1, int redoEnd = -1);
  bool SetCellLong(int nRow, int nCol, long n);
  bool SetCellFloat(int nRow, int nCol, float f);
  bool SetCellShort(int nRow, int nCol, uint16_t w);
  bool IsReadOnly() const;  // while the document is busy

  // ---- Current cell, selection, editing ----
  bool HasCurrentCell() const { return m_nCurRow > 0 || m_nCurCol > 0; }
  int GetCurrentRow(int* pCol = nullptr) const;
  int CurrentCol() const { return m_nCurCol; }
  // The current cell's row as it stands (0 when there is none; GetCurrentRow gives 1 then).
  int CurrentCellRow() const { return m_nCurRow; }
  // The move hook: refused for rows beyond the row count.
  bool MoveCurrentCell(int nRow, int nCol);
  bool GotoRow(int nRow);
  void SelectRange(const GridRange& r, bool bAdd = false);
  void SelectRows(int nFirst, int nLast, bool bAdd = false);
  void ClearSelection() { m_selection.clear(); }
  const std::vector<GridRange>& GetSelection() const { return m_selection; }
  // The selected rows ascending (the current row when nothing is selected).
  std::vector<int> GetSelectedRows() const;
  // Selected rows and columns as merged intervals (the current cell when nothing is selected).
  void GetSelectionIntervals(std::vector<std::pair<int, int>>& rows, std::vector<std::pair<int, int>>& cols) const;

  struct Editor {
    bool bActive = false;
    int nRow = 0, nCol = 0;
    std::string value;  // caption RTF in display colours for the text column, UTF-8 otherwise
    bool bModified = false;
    long nSelStart = 0, nSelEnd = 0;
    // The user works in this editor: they opened it (a click on a character, a double click, a key typed on
    // the cell) or typed, clicked or moved the caret in it. An editor the grid opened on its own (the text
    // cell of a row made current) is not in use until then, and leaves the keys of a timing pass (Space,
    // J/K/L) to the transport.
    bool bInUse = true;
  };
  const Editor& GetEditor() const { return m_editor; }
  // Activates the editor on the current cell with the cell's text; the caret at nCaret (-1: the end).
  // bByProgram: the grid opens it on its own, not at the user's action (the editor is then not in use).
  bool ActivateEditor(long nCaret = -1, bool bByProgram = false);
  // The user clicked, typed or moved the caret in the open editor.
  void MarkEditorInUse() {
    if (m_editor.bActive) m_editor.bInUse = true;
  }
  // A cell is being edited by the user (an editor the grid opened on its own and nobody touched is not).
  bool IsEditorInUse() const { return m_editor.bActive && m_editor.bInUse; }
  // The editor's text changed (the caption cell stores it at once, other cells when editing ends).
  void OnEditorChanged(const std::string& value, long nSelStart, long nSelEnd);
  // The editor's selection moved (the window reports it) / the grid moves it (the window follows).
  void OnEditorSelection(long nSelStart, long nSelEnd);
  void SetEditorSelection(long nSelStart, long nSelEnd);
  // Stores the pending edit; with bEnd the editor is ended too. FALSE when the edit could not be stored.
  bool TransferCurrentCell(bool bStore = true, bool bEnd = true);
  // Reloads the editor from the document without storing.
  void ReloadEditor();

  // ---- Live word substitution ----
  // The application's word substitution list (not owned; null: no live substitution).
  void SetWordSubstitutionList(const CWordSubstitutionList* p) { m_pWordList = p; }
  // The word before the caret of the caption cell, completed by the typed character (space, ",", ";",
  // ":", ".", "!" or "?"), becomes its live replacement: the character and the replacement are stored as
  // two undoable steps. FALSE when nothing was substituted (the key is then typed as usual).
  bool SubstituteTypedWord(char16_t ch);

  // ---- In-cell editing (Transcription Edit Mode) ----
  // The caption cell of the current row (of the first selected row without a current cell) made current
  // and its editor active: the row, the selection and the text end. FALSE when the cell cannot be current.
  bool GetCaretInTextCell(int& nRow, long& nStart, long& nEnd, long& nTextEnd);
  void OnNextCell();
  void OnPreviousCell();
  // Word moves go on into the rows below (above) when the cell has no further word.
  void OnNextWord();
  void OnPreviousWord();
  void OnSelectNextWord();
  void OnSelectPreviousWord();
  void OnToggleCapitalization();
  // The last word of the row goes to the front of the next row, the first word of the next row to the end
  // of this one; the next row's start time follows by the characters moved. One undo step each.
  void OnPushWord();
  void OnPullWord();
  void OnNextCharacter();
  void OnPreviousCharacter();
  // The text after the word at the caret becomes a new row below, timed by its share of the characters.
  void OnSplitCellAtCursor();
  // ".", "!" or "?" typed: the mark ends the word at the caret (in place of another sentence end there), the
  // rest of the cell goes to the front of the next row (or a row of its own), the next sentence starts with
  // a capital. One undo step; nothing at all when a row of its own would get no start time.
  void SplitAtSentenceEnd(char16_t ch);
  // Auto Split Row(s): each selected row laid out into cells of the auto split settings, the first cell kept,
  // one new row for each further cell, the row's time shared by the cells' words with minimum durations.
  // One undo step; TRUE when it ran to the end.
  bool AutoSplitRows();
  // The frames of each piece of a row lasting nFrames, by weight; at least the minimums where the frames
  // allow (the last piece's own minimum when the next row is empty). Equal shares when the weights are 0.
  static std::vector<int> AutoSplitLengths(int nFrames, const std::vector<int>& weights, int nMin, int nLastMin,
                                           bool bNextEmpty);
  // The words of a caption text: runs without blanks and line breaks, "..." between two words splitting one.
  static int CountCaptionWords(const std::u16string& text);
  // A bracket, quote or music note: typed without a selection; around the selected words (or in place of
  // the marks around them) with one.
  void OnMusicNote(char16_t ch);
  // ",", ";" or ":" at the end of the word at the caret (in place of such a mark there).
  void PlaceClauseMark(char16_t ch);
  // Delete with a selection of whole words takes the space beside them along; FALSE when the key should
  // work as usual.
  bool DeleteSelectedWords();
  // The keypad placement of the current row: horizontal position, vertical position, justification.
  void SetRowPlacement(float fHorz, float fVert, int16_t nJustify);

  // ---- Undo ----
  bool Undo();
  bool Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  void AddCommand(std::unique_ptr<CGXCommand> cmd, int nMode);
  void BeginTrans(const std::string& description = "Edit");
  void CommitTrans();
  void Rollback();

  // ---- Rows ----
  void InsertRows();
  void InsertRowsAt(int nRow, int nCount);
  bool InsertRowsWithUndo(int nRow, unsigned nCount);
  void DeleteRows(bool bOwnTransaction = true, bool bRefresh = true);
  void DeleteRow(int nRow);
  bool RemoveRowWithUndo(int nRow, int nIgnored = 0, bool bRefresh = false);

  // ---- Clipboard ----
  bool Copy();
  bool Cut();
  bool Clear();
  bool Paste();
  bool CanPaste() const;
  bool CanCopy() const { return GetRowCount() > 0; }
  bool CopyToClipboard();
  void WriteClipboardBlock(CArchive& ar) const;
  bool CutRows();
  bool ClearCells();
  bool PasteClipboardBlock(const GridRange& target);
  void OnPasteText(long nSelStart, long nSelEnd);
  // The limits a clipboard block must keep before anything is changed.
  static constexpr int kMaxBlockRows = 100000;
  static constexpr size_t kMaxBlockString = 1u << 20;  // UTF-16 units of one value

  // ---- Keys and clicks ----
  bool ProcessGridKey(const KeyStroke& key, bool bKeyUp);
  bool OnCellClick(int nRow, int nCol);
  // The context menu of a cell: its menu id, -1 for none (COL_FONT posts the Codi font message instead).
  int OnCellContextMenu(int nRow, int nCol);
  void SetVisibleRowCount(int n) { m_nVisibleRows = n > 0 ? n : 1; }
  int GetTopRow() const { return m_nTopRow; }
  void SetTopRow(int n);

  // ---- Text block operations of the button columns ----
  int GetMaxLineLength() const;
  bool PullFirstWord();
  bool PushLastWord();
  void CompressText();
  void ExpandText();
  void AlternateBreak(bool bTopDown);

  // ---- Caption formatting ----
  // Each works on the selected rows in one undo step; nothing happens without selected rows.
  void SetCaptionMode(int nMode);
  void SetBackgroundMode(int nType);
  void SetHorizontalPosition(float f);
  void SetVerticalPosition(float f);
  void SetHorizontalPositionOther();
  void SetVerticalPositionOther();
  void RepeatLastVerticalPosition();
  void SetJustification(int nJustify);
  // values[n - 1] becomes the vertical position of each selected row whose text the current device lays out
  // in n lines, n from 1 to the line limit; other rows keep theirs. The progress shows "Formatting".
  void AlignVertically(const std::vector<float>& values, int nLineLimit);
  // The lines the current device lays the row's text out in; 0 for an empty row or a failed layout.
  int DeviceLineCount(int nRow);
  // k = justification x 3 + position, 0 to 8.
  void SetJustifyPosition(int k);
  bool MatchJustifyPosition(int nRow, int k) const;
  void MoveUpOneLine();
  void MoveDownOneLine();
  void MoveLeftOneCharacter();
  void MoveRightOneCharacter();
  void SetCodiFont();
  // Character effects (CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE) toggle; colours set the text colour (bText) or
  // the highlight.
  void ApplyCharEffect(uint32_t nMask);
  void OnBoldFlash() { ApplyCharEffect(CFM_BOLD); }
  void OnItalic() { ApplyCharEffect(CFM_ITALIC); }
  void OnUnderline() { ApplyCharEffect(CFM_UNDERLINE); }
  void SetTextColor(int nCommand, bool bText = true);
  bool IsCharEffectSet(uint32_t nMask) const;
  bool GetSelectionTextColor(COLORREF& cr) const;
  // The rows the formatting update rules look at: selected rows without the header row.
  std::vector<int> SelectedBodyRows() const;
  bool AllSelectedHave(int nCol, const std::string& value) const;
  // Upper/lower case: 1 upper, 2 lower, 3 sentence case.
  void ChangeCase(int nChoice);
  bool IsSentenceStart(int nRow) const;
  static void ChangeCaseInRange(int nChoice, CRichEditCtrlU& ctrl, long nFirst, long nLast, bool& bSentence,
                                bool bConvert);
  static bool IsCaseExceptionWord(const std::u16string& word);
  // The caption raster the "Other..." position dialogs offer.
  int m_nRasterColumns = 32, m_nRasterRows = 15;

  // ---- Row and text block editing ----
  static constexpr int kMergeLimit = 150;
  bool MergeRows();
  bool SplitRow();
  bool SplitTextAt(int nRow, int nCol, long nPos);
  void InsertMusicSymbol(bool bSurround);
  void InsertTransparentSpace();
  void InsertBlackBoxSpace();
  void InsertEllipsis();
  void SquareUpText();

  // ---- Time-code editing ----
  void MarkInTime();
  void MarkOutTime();
  void SameStartTime();
  bool CanSameStartTime() const;
  void RippleTimeCodes();
  void StretchShrinkTimeCodes();
  // Stretches or shrinks the start times from the first timed row so that the last one becomes nNewLast
  // (frames); FALSE with the message when it is not after the first.
  bool ApplyStretch(const CTimecode& newLast);
  void IncrementStartTime();
  void DecrementStartTime();
  void IncrementStopTime();
  void DecrementStopTime();
  void CalculateSendTime();

  // ---- Word-count timing, the final check and the spelling check (grid/GridWordTiming.h,
  // grid/GridFinalCheck.h, grid/GridSpellCheck.h: free functions over the rows; these are the commands) ----
  void FillInTimeCode();
  void SetReadingSpeed();
  void LimitDurations();
  bool FinalCheck();
  bool SpellCheck();

  // ---- Row reformatting ----
  // The command: TRUE when rows were reformatted (one undo step).
  bool ReformatRows();
  bool ReflowMarkedRows();
  // Marks the selected rows for the reflow and unmarks every other row; the number of selected rows.
  int MarkSelectedRows();
  // Lays the next record out from the source into the destination: TRUE when a record was completed.
  bool FillNextCell(CellLayout& layout, bool bPreserveBreaks);
  void WriteRecord(CellLayout& layout);
  void RefillRecords(CellLayout& layout);
  bool LoadRowIntoStream(int nRow, CCaptionEditCtrl& stream, CCaptionEditCtrl& scratch, bool bRemove);

  // ---- Reformatting between roll-up and pop-on ----
  static constexpr int kMaxDeviceLines = 8;
  // Each caption row the current device lays the text out into, as its own rich text (formatting kept):
  // FALSE for an empty text or no layout; a single row gives TRUE with nCount 1 and fills nothing.
  bool SplitIntoDeviceLines(const std::string& rtf, std::string lines[kMaxDeviceLines], int& nCount);
  // Pop-on and paint-on captions of the selected rows become roll-up rows of one device line each, re-timed
  // by their words; roll-up rows become pop-on captions of up to the chosen lines. TRUE when they ran.
  bool ReformatToRollUp();
  bool ReformatToPopOn();
  // Removes every row without start time and text (after the question); one empty row stays at least.
  bool EraseBlankRows();

  // ---- Transcription typing and shot changes ----
  // Enter in transcription mode: the row after the selection (or the current row) becomes the target, one row
  // appended when there is none, its start stamped from the reader when the device marks time codes; the
  // target row's cell becomes current unless bNoMove. FALSE without a device facade.
  bool AdvanceToNextRow(int& nRow, bool bNoMove = false);
  // A character typed into a roll-up caption cell: when it makes the line longer than 32 units, the
  // unfinished word goes on in the next row (empty, or appended) before the character lands there.
  void TranscriptionTypeChar(char16_t ch);
  // The caret's offset in its line while a caption cell is current.
  bool GetCaretColumn(int& nColumn) const;
  // Every start time moves onto the first shot change within a second of it; one undo step.
  void SnapTimeCodesToShotChanges();

  // ---- Refresh and timing ----
  void RefreshGrid(int nFlags = 2);
  void RefreshGridRange(int nTop, int nLeft, int nBottom, int nRight, int nFlags = 2);
  void ComputeTimingErrors();
  bool ComputeSendWindow(int nFirst, int nLast, const CTimecode& start, CTimecode& sendStart, CTimecode& sendEnd,
                         bool& bEmpty, int& nPairs);
  ErrorColorSettings& Errors() { return m_errors; }
  // Takes the error colouring settings from the settings object again.
  void ReloadErrorSettings();

  // ---- Colours ----
  bool IsBlackOnWhite() const;
  void ToDisplayColors(std::string& rtf) const;
  void ToStoredColors(std::string& rtf, bool bCleanUp) const;

  // ---- Columns and rows ----
  void InitColumnWidths(int nCharWidth);
  void ApplyColumnWidths();
  void ApplyVisibleColumns();
  int GetColumnWidth(int nCol) const;  // pixels at the current zoom; 0 when hidden
  bool IsColHidden(int nCol) const;
  void SetColHidden(int nCol, bool b) { m_hidden[nCol] = b; }
  bool CanResizeColumn(int nCol) const;
  bool StoreColumnWidth(int nCol, int nWidth);
  void ResizeTextColumn(bool bWide);
  void SetTextColumnWidth(int n) { m_nTextColWidth = n; }
  void SetLineHeight(int nPixels) { m_nLineHeight = nPixels > 0 ? nPixels : 15; }
  int GetRowHeight(int nRow) const;  // pixels
  int GetDefaultRowHeight() const { return m_nDefaultRowHeight; }
  void SetDefaultRowHeight(int n) { m_nDefaultRowHeight = n; }
  // The line length the grid marks captions against: the final check's characters per line while caption
  // rows are edited, 0 (no mark) for subtitles.
  int CaptionLineLimit() const;
  // A line of the row's caption is longer than CaptionLineLimit.
  bool RowHasLongLine(int nRow) const;
  void ClearRowHeights() { m_rowHeights.clear(); }
  // One row's height is measured again (its text changed).
  void ClearRowHeight(int nRow) {
    if (nRow >= 0 && nRow < static_cast<int>(m_rowHeights.size())) m_rowHeights[static_cast<size_t>(nRow)] = 0;
  }
  int PixelsToHeightUnits(int nPixels) const;
  void SetZoom(int nPercent);
  int GetZoom() const { return m_nZoom; }
  bool m_bPrinting = false;

  // ---- Row services ----
  // The current device is a caption (not subtitle) device.
  bool IsCaptionDevice() const;
  // A message to the grid's host (GridMessages.h).
  intptr_t Send(unsigned nMsg, intptr_t w, intptr_t l);
  // Shows a message through the host (Ok without one).
  ReportAnswer Message(const std::string& text, ReportButtons b = ReportButtons::Ok, ReportIcon i = ReportIcon::Warning);
  bool GetSelectedRowSpan(int& nFirst, int& nLast);
  void SelectSingleRow(unsigned nRow, bool bSelect);
  void MoveToNextRow();
  void MoveToPreviousRow();
  void FlushCurrentRowNotice();
  int m_nLastRenderedRow = 0;   // the row the view's preview last showed
  bool m_bSendingRow = false;
  bool m_bSpellCheckRunning = false;

  // ---- Triggers and ratings ----
  // The selected rows (the current row when nothing is selected) get a WebTV link, lose their link, Wink
  // triggers or V-chip rating, each command one undo step.
  bool EditWebTVLink();
  // Edit Short Trigger: the Wink selector on the first selected row, its start and the duration up to the
  // stop of the last selected row that has one (empty when unknown); OK stores the new id list into that
  // row alone. TRUE when the row was changed.
  using WinkSelectFn = std::function<bool(CWinkTriggerList& pool, int nRow, const std::string& strStart,
                                          const std::string& strDuration, std::vector<uint16_t>& ids)>;
  bool EditWinkTrigger(const WinkSelectFn& select);
  // Edit Rating: the rating editor on a copy of the rows' rating (a default rating when none has one),
  // after the question of mixed or partly blank rows; OK gives every selected row the edited rating.
  using VChipEditFn = std::function<bool(const CVChipTriggerList& pool, CVChipTrigger& trigger,
                                         const std::string& strStart, const std::string& strStop)>;
  bool EditVChipRating(const VChipEditFn& edit);
  void DeleteWebTVLink();
  void DeleteWinkTriggers();
  void DeleteVChipRating();
  // Enabled for a caption device, a document that is not busy and a current row with that trigger.
  bool CanDeleteWebTVLink() const;
  bool CanDeleteWinkTriggers() const;
  bool CanDeleteVChipRating() const;
  // The V-chip trigger of the first selected row that has one (a default trigger when none has).
  CVChipTrigger GetCommonVChipTrigger() const;
  // The rating shortcuts (system 32965, 32966, 33056, 33057; values 32968-32982, 33058-33070; content
  // flags 32983-32986): only selected rows that have a V-chip trigger change, in one undo step.
  void SetRatingSystem(int nCommand);
  void SetRating(int nCommand);
  void ToggleContentFlag(int nCommand);
  struct MenuState {
    bool bEnable = false;
    bool bCheck = false;
  };
  MenuState OnUpdateRatingSystem(int nCommand) const;
  MenuState OnUpdateRating(int nCommand) const;
  MenuState OnUpdateContentFlag(int nCommand) const;
  // The rating system (0 MPAA, 1 US TV, 2 Canadian English, 3 Canadian French) and value of a rating
  // command, FALSE for another id; the content bit of a content command (0 for another id).
  static bool RatingOfCommand(int nCommand, int& nSystem, int& nValue);
  static int SystemOfCommand(int nCommand);
  static uint16_t ContentBitOfCommand(int nCommand);
  // Whether a US TV rating (0 to 6) offers a content flag (kVChipViolence and the others).
  static bool ContentFlagAllowed(uint16_t wBit, int nTvRating);

  // ---- Find and replace ----
  // Searches from the cell after the current one (the current one with bFromCurrent) to the end, then from
  // the top. TRUE with the match made current and selected in the editor.
  bool FindNext(const GridFindOptions& opt, bool bFromCurrent = false);
  // Replaces the current match (when the editor holds one) and finds the next.
  bool ReplaceCurrent(const GridFindOptions& opt);
  // Replaces every match in one undoable step; the count.
  int ReplaceAll(const GridFindOptions& opt);

private:
  bool IsLive() const;
  bool CellEditable(int nCol) const;
  void NotifyRowChanged(int nRow, intptr_t lParam = 0);
  void Post(unsigned nMsg, intptr_t w, intptr_t l);
  bool StoreCellText(int nRow, int nCol, const std::string& text, bool bRaw);
  int FirstVisibleCol(int nFrom) const;
  int LastVisibleCol() const;
  int NextVisibleCol(int nCol) const;
  int PrevVisibleCol(int nCol) const;
  void ApplyPositionKey(char16_t ch);
  bool MoveRowBy(int nDelta);
  bool PasteBlockBytes(const std::string& bytes, const GridRange& target);
  void ExpandTarget(GridRange& r) const;
  std::string SelectionAsText(std::string* pRtf) const;
  bool MatchAt(const std::u16string& text, size_t pos, const GridFindOptions& opt) const;
  size_t FindIn(const std::u16string& text, size_t from, const GridFindOptions& opt) const;
  std::u16string CellSearchText(int nRow, int nCol) const;
  bool SearchableColumn(int nCol, const GridFindOptions& opt) const;
  bool ReplaceInCell(int nRow, int nCol, const GridFindOptions& opt, size_t pos, int* pCount);
  bool MoveWordBetweenRows(int nRow, bool bPull);
  template <typename Fn>
  void TransformSelectedTexts(const char* pszName, Fn fn);
  template <typename Fn>
  void ForSelectedRows(const char* pszName, Fn fn);
  void InsertSymbol(char16_t ch, int nKind);
  struct RollPopRun;
  bool BeginRollPopRun(int& nFirst, int& nLast);
  void MarkRows(const CTimecode& tc, const std::vector<int>& rows);
  void NudgeCaption(int nFirst, int nLast, const CTimecode& tc);
  void AfterNudge();

  CQuilloDoc* m_pDoc = nullptr;
  CConfiguration* m_pCfg = nullptr;
  const CWordSubstitutionList* m_pWordList = nullptr;
  CCaptionControl* m_pFacade = nullptr;
  IGridHost* m_pHost = nullptr;
  IGridClipboard* m_pClipboard = nullptr;
  IWindow* m_pWindow = nullptr;
  CGXGridParam m_param;
  ErrorColorSettings m_errors;

  int m_nCurRow = 0, m_nCurCol = 0;
  std::vector<GridRange> m_selection;
  Editor m_editor;
  int m_nTopRow = 1;
  int m_nVisibleRows = 20;

  // Text-cell edit memory for undo: the last stored change.
  int m_nMemRow = -1, m_nMemCol = -1;
  long m_nMemSelStart = -1, m_nMemSelEnd = -1;
  bool m_bRawStore = false;
  std::string m_strRawText;

  bool m_hidden[kGridColumns] = {};
  int m_widths[kGridColumns] = {};
  int m_nTextColWidth = 233;
  int m_nZoom = 100;
  bool m_bZoomLock = false;
  bool m_bZoomApplied = false;
  int m_nLineHeight = 15;
  int m_nDefaultRowHeight = 20;
  mutable std::vector<int> m_rowHeights;

  bool m_bNoticePending = false;
  int m_nNoticeRow = 0;
  bool m_bInitialized = false;
  bool m_bOwnChange = false;  // the grid itself is changing the document
  std::unique_ptr<CCaptionEditCtrl> m_pWork;
  // The row marks before a reflow, by row object: they are put back so that undo gives the rows as they were.
  std::map<const void*, uint16_t> m_reflowMarks;  // the work editor of pastes and colour conversions
};
