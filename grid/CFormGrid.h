// The caption grid window: a scroll area that paints the cells of the grid core (the header row and the row
// numbers stay in place), shows the cell editors on the current cell (the rich-text caption editor, the
// time-code editor, the one-line editors) and hands keys, clicks and right clicks to the core.
#pragma once

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <unordered_map>

#include "document/RichTextContent.h"
#include "grid/CFormGridCore.h"
#include "ui/core/Resources.h"

class QMenu;
class QTextDocument;
class CFormGrid;

// The caption cell editor: edits the row's rich text; every change is stored at once.
class CGXCaptionEdit : public QTextEdit {
public:
  explicit CGXCaptionEdit(CFormGrid& grid);
  void SetActive(bool bActive);
  bool m_bLoading = false;

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;
  bool canInsertFromMimeData(const QMimeData*) const override { return true; }

private:
  CFormGrid& m_grid;
};

// The one-line editor of time codes, notes and mode data.
class CGXTimecodeEdit : public QLineEdit {
public:
  explicit CGXTimecodeEdit(CFormGrid& grid);

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  CFormGrid& m_grid;
};

class CFormGrid : public QAbstractScrollArea, public CFormGridCore::IWindow, public IGridHost {
public:
  // A key an editor received after the grid closed it: handled as a key on the grid (a printable one opens the
  // current cell's editor with it).
  void TypeIntoCurrentCell(QKeyEvent* e);
  explicit CFormGrid(QWidget* pParent = nullptr);
  ~CFormGrid() override;

  CFormGridCore& Core() { return m_core; }
  // The document, the settings and the device facade; the host of the view (null: messages go to the
  // parent's window handle).
  void Attach(CQuilloDoc* pDoc, CConfiguration* pCfg, CCaptionControl* pFacade, IGridHost* pHost = nullptr);
  void OnInitialUpdate();

  // Geometry in viewport pixels.
  int HeaderHeight() const { return m_nHeaderHeight; }
  int ColumnLeft(int nCol) const;  // -1 when hidden
  // A column's width on screen: the caption column also takes the room the other columns leave.
  int ColumnWidth(int nCol) const;
  // The width every column takes together at its own width.
  int ContentWidth() const;
  QRect CellRect(int nRow, int nCol) const;
  // The cell at a viewport point; FALSE beside the cells.
  bool HitTest(const QPoint& pt, int& nRow, int& nCol) const;
  // The character of a caption cell under a viewport point as the cell paints it; -1 beside the text.
  long HitTestChar(int nRow, const QPoint& pt) const;
  int LastVisibleRow() const;

  CGXCaptionEdit* CaptionEditor() { return m_pCaptionEdit; }
  CGXTimecodeEdit* LineEditor() { return m_pLineEdit; }
  // The popup menus are shown through this hook when set (tests answer them without a person).
  using MenuHook = std::function<int(int nMenu, const MenuNode& menu)>;
  void SetMenuHook(MenuHook hook) { m_menuHook = std::move(hook); }
  int m_nLastMenu = 0;

  // Find and Replace dialogs (modal); the error colouring settings dialog.
  bool OnFind();
  bool OnReplace();

  // CFormGridCore::IWindow.
  void InvalidateRange(int nTop, int nLeft, int nBottom, int nRight) override;
  void InvalidateAll() override;
  void RowsChanged() override;
  void EditorChanged() override;
  void CurrentCellChanged() override;
  int CaptionLineCount(const std::string& strRtf) const override;

  // IGridHost (used when the view gives none).
  intptr_t SendViewMessage(unsigned nMsg, intptr_t wParam, intptr_t lParam) override;
  void PostViewMessage(unsigned nMsg, intptr_t wParam, intptr_t lParam) override;
  ReportAnswer ShowMessage(const std::string& text, ReportButtons buttons, ReportIcon icon) override;
  bool EditPasteOptions(ImportOptions& options) override;
  bool EditRipple(RippleValues& values) override;
  bool EditStretchShrink(StretchShrinkValues& values) override;
  bool EditFillTime(FillTimeValues& values) override;
  bool EditReadingSpeed(int nFirst, int nLast, int& nWpm) override;
  bool EditDurationLimit(int nFirst, int nLast, int& nSeconds) override;
  bool EditHorzPosition(float& fValue, int nColumns) override;
  bool EditVertPosition(float& fValue, int nRows) override;
  bool EditCodiFont(int& nFont) override;
  void RunCommand(int nID) override;

  // The editors report their changes.
  void CaptionEditorChanged();
  void LineEditorChanged();
  bool ForwardKey(QKeyEvent* e, bool bKeyUp);
  void ShowCellMenu(int nMenu, const QPoint& globalPos);
  // Draws the caption text of a content into a cell rectangle as the grid paints it.
  void PaintCaption(QPainter& p, const QRect& r, const CRichTextContent& c, bool bSelected) const;

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* e) override;

private:
  void UpdateScrollBars();
  void PlaceEditor();
  const CRichTextContent& CaptionContent(int nRow) const;
  IGridHost& Host() { return m_pHost ? *m_pHost : static_cast<IGridHost&>(*this); }
  QFont GridFont() const;

  CFormGridCore m_core;
  IGridHost* m_pHost = nullptr;
  CGXCaptionEdit* m_pCaptionEdit = nullptr;
  CGXTimecodeEdit* m_pLineEdit = nullptr;
  std::unique_ptr<IGridClipboard> m_pClipboard;
  MenuHook m_menuHook;
  int m_nHeaderHeight = 22;
  int m_nCharWidth = 7;
  bool m_bDragging = false;
  int m_nAnchorRow = 0, m_nAnchorCol = 0;
  bool m_bPlacing = false;
  struct CachedText {
    std::string rtf;
    CRichTextContent content;
  };
  mutable std::unordered_map<int, CachedText> m_textCache;
};

// The rich-text model and a Qt text document: the editor shows and edits the same units.
void ContentToTextDocument(const CRichTextContent& c, QTextDocument& doc, bool bDisplayColors);
CRichTextContent TextDocumentToContent(const QTextDocument& doc);
