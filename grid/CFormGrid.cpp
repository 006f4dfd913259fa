// The caption grid window.
#include "grid/CFormGrid.h"
#include "grid/EditingDialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "devices/ui/CCodiFontDlg.h"
#include "devices/ui/CDeviceDialogs.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "grid/GridColors.h"
#include "grid/GridDialogs.h"
#include "grid/TimecodeDialogs.h"
#include "grid/GridMenus.h"
#include "grid/GridMessages.h"
#include "platform/TextEncoding.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/QtKeys.h"

namespace {

// Draws the caption grid and passes keys, mouse and scrolling to m_core, which holds the rows,
// selection, current cell and editor state. Two child widgets edit the active cell, one for
// captions and one for the other columns: their changes go to the core through OnEditorChanged,
// and EditorChanged copies the core's state back into them. Parsed captions are cached by row
// number in m_textCache, so changes to rows must drop the affected entries. After a change of rows
// or scrolling the editor has to be placed again, because its position comes from CellRect.
QColor Rgb(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
COLORREF ToColorRef(const QColor& q) { return RichTextRgb(q.red(), q.green(), q.blue()); }

// These values hold blue, green and red from the high byte down, as Rgb reads them: 0x603A20 is
// red 0x20, green 0x3A, blue 0x60.
constexpr COLORREF kHeaderBack = 0x2E2E2E;
constexpr COLORREF kLongLineBack = 0x2020C0;  // red: a caption line longer than the line allows
constexpr COLORREF kGridLine = 0x4C4C4C;
constexpr COLORREF kSelectionDark = 0x603A20;   // a dark blue behind selected cells
constexpr COLORREF kSelectionLight = 0xF0D8B8;
constexpr COLORREF kCurrentFrame = 0x00D8FF;    // amber frame of the current cell

// The system clipboard by MIME type.
class CQtClipboard : public IGridClipboard {
public:
  bool HasFormat(const std::string& mime) const override {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    return d && d->hasFormat(QString::fromStdString(mime));
  }
  std::string GetData(const std::string& mime) const override {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    if (!d) return {};
    // Text is asked for through text(), which gives a QString to convert to UTF-8. Other types
    // come back as raw bytes with their full length, zero bytes included.
    if (mime == kMimeText) return d->text().toStdString();
    const QByteArray b = d->data(QString::fromStdString(mime));
    return std::string(b.constData(), static_cast<size_t>(b.size()));
  }
  bool SetData(const std::vector<std::pair<std::string, std::string>>& items) override {
    // One object carries the formats of a copy together, since setting the clipboard again for a
    // second format would discard the first.
    auto* d = new QMimeData;
    for (const auto& [mime, bytes] : items) {
      if (mime == kMimeText)
        d->setText(QString::fromStdString(bytes));
      else
        d->setData(QString::fromStdString(mime), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    // The clipboard takes ownership of d, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(d);
    return true;
  }
};

// Turns a rich edit character format into a Qt one. yHeight counts twentieths of a point, so 180
// gives 9 pt; zero or less also falls back to 9 pt, and an empty face name to Courier New.
QTextCharFormat ToQtFormat(const CHARFORMAT2W& cf, bool bDisplay, bool bDark) {
  QTextCharFormat f;
  QFont font(QString::fromStdU16String(cf.FaceName().empty() ? u"Courier New" : cf.FaceName()));
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(cf.yHeight > 0 ? cf.yHeight / 20.0 : 9.0);
  font.setBold(cf.dwEffects & CFE_BOLD);
  font.setItalic(cf.dwEffects & CFE_ITALIC);
  font.setUnderline(cf.dwEffects & CFE_UNDERLINE);
  f.setFont(font);
  COLORREF text = cf.crTextColor;
  // For display on a dark cell, automatic text and text stored as kWindowText become near white;
  // other stored colours stay as they are.
  if (bDisplay && bDark && ((cf.dwEffects & CFE_AUTOCOLOR) || text == kWindowText)) text = kNearWhite;
  if (!bDisplay && (cf.dwEffects & CFE_AUTOCOLOR)) text = bDark ? kNearWhite : kWindowText;
  f.setForeground(Rgb(text));
  // An automatic background sets no brush, so the cell's interior or selection colour shows
  // through and TextDocumentToContent reads the format back as automatic.
  if (!(cf.dwEffects & CFE_AUTOBACKCOLOR)) f.setBackground(Rgb(cf.crBackColor));
  return f;
}

}  // namespace

// ---- Rich text and Qt text documents --------------------------------------------------------------------

void ContentToTextDocument(const CRichTextContent& c, QTextDocument& doc, bool bDark) {
  // Rebuilds the document from the start: a \r opens a new block, and a run of characters with the
  // same format index goes in with one insertText. "AB\rC" in one format gives two blocks and two
  // insertions.
  doc.clear();
  QTextCursor cur(&doc);
  size_t para = 0, i = 0;
  auto setAlign = [&](size_t p) {
    QTextBlockFormat bf;
    // paraAlign may be shorter than the number of paragraphs; those beyond its end are set left.
    const uint16_t a = p < c.paraAlign.size() ? c.paraAlign[p] : PFA_LEFT;
    bf.setAlignment(a == PFA_CENTER ? Qt::AlignHCenter : a == PFA_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
    cur.setBlockFormat(bf);
  };
  // A cleared document already has its first block, so that one is aligned here; later blocks get
  // their alignment right after insertBlock.
  setAlign(0);
  // Gives an empty caption its end format, so that typing into the empty document starts with the
  // caption's font and colour.
  cur.setCharFormat(ToQtFormat(c.endFormat, true, bDark));
  while (i < c.text.size()) {
    if (c.text[i] == u'\r') {
      cur.insertBlock();
      setAlign(++para);
      ++i;
      continue;
    }
    size_t j = i;
    while (j < c.text.size() && c.text[j] != u'\r' && c.charFormat[j] == c.charFormat[i]) ++j;
    cur.insertText(QString::fromStdU16String(c.text.substr(i, j - i)), ToQtFormat(c.FormatAt(i), true, bDark));
    i = j;
  }
}

// Reads a Qt document back into the caption model, the reverse of ContentToTextDocument. One
// format index is pushed with each character, paragraph marks included, because text and
// charFormat must stay the same length.
CRichTextContent TextDocumentToContent(const QTextDocument& doc) {
  CRichTextContent c;
  // The loop below pushes one alignment per block, so entries the default object may start with
  // have to go first or all the others would shift.
  c.paraAlign.clear();
  auto toCf = [](const QTextCharFormat& f) {
    CHARFORMAT2W cf = DefaultCaptionCharFormat();
    const QFont font = f.font();
    cf.SetFaceName(font.family().toStdU16String());
    // Back to twentieths of a point, rounded by the added half: 10.5 pt becomes 210.
    cf.yHeight = static_cast<int32_t>(font.pointSizeF() * 20 + 0.5);
    cf.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
    if (font.bold()) cf.dwEffects |= CFE_BOLD;
    if (font.italic()) cf.dwEffects |= CFE_ITALIC;
    if (font.underline()) cf.dwEffects |= CFE_UNDERLINE;
    // A format without a foreground brush is taken as automatic colour, and the background below
    // is treated alike.
    if (f.hasProperty(QTextFormat::ForegroundBrush))
      cf.crTextColor = ToColorRef(f.foreground().color());
    else
      cf.dwEffects |= CFE_AUTOCOLOR;
    if (f.hasProperty(QTextFormat::BackgroundBrush))
      cf.crBackColor = ToColorRef(f.background().color());
    else
      cf.dwEffects |= CFE_AUTOBACKCOLOR;
    cf.dwMask = CFM_ALL_MODEL;
    return cf;
  };
  bool bFirst = true;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (!bFirst) {
      c.text.push_back(u'\r');
      // The mark between two blocks takes the character format of the block before it, the one it
      // ends.
      c.charFormat.push_back(c.formats.Add(toCf(b.previous().charFormat())));
    }
    bFirst = false;
    const Qt::Alignment a = b.blockFormat().alignment();
    c.paraAlign.push_back(a & Qt::AlignHCenter ? PFA_CENTER : a & Qt::AlignRight ? PFA_RIGHT : PFA_LEFT);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const std::u16string t = frag.text().toStdU16String();
      const uint32_t idx = c.formats.Add(toCf(frag.charFormat()));
      for (char16_t ch : t) {
        // Qt keeps a soft line break as U+2028 within a fragment; it is stored as \r, the mark
        // LayOutCaption splits on.
        c.text.push_back(ch == u'\u2028' ? u'\r' : ch);
        c.charFormat.push_back(idx);
      }
    }
  }
  if (c.paraAlign.empty()) c.paraAlign.push_back(PFA_LEFT);
  // QTextCursor wants a non-const document, but the cursor here just reads. It stands at the start
  // of the document, so the end format is the one found there.
  c.endFormat = NormalizeCharFormat(toCf(QTextCursor(const_cast<QTextDocument*>(&doc)).charFormat()));
  return c;
}

// ---- Cell editors ---------------------------------------------------------------------------------------

CGXCaptionEdit::CGXCaptionEdit(CFormGrid& grid) : QTextEdit(grid.viewport()), m_grid(grid) {
  setFrameStyle(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAcceptRichText(true);
  document()->setDocumentMargin(2);
  hide();
  // EditorChanged sets m_bLoading while it rewrites the document. Without the test that rewriting
  // would be reported to the core as typing and start another round of updates.
  connect(this, &QTextEdit::textChanged, this, [this] {
    if (!m_bLoading) m_grid.CaptionEditorChanged();
  });
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
    if (m_bLoading) return;
    const QTextCursor c = textCursor();
    m_grid.Core().OnEditorSelection(c.selectionStart(), c.selectionEnd());
  });
}

// Sets base and text colours for the grid's light or dark scheme, with a separate base shade while
// the editor is active.
void CGXCaptionEdit::SetActive(bool bActive) {
  const bool bWhite = m_grid.Core().IsBlackOnWhite();
  const COLORREF back = bWhite ? (bActive ? 0xE8E8E8 : 0xFFFFFF) : (bActive ? 0x383838 : kGridInteriorDark);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Rgb(back));
  pal.setColor(QPalette::Text, Rgb(bWhite ? 0 : kNearWhite));
  setPalette(pal);
}

namespace {

// A key that types or moves the caret in a cell editor: the user works in the editor from then on.
bool IsEditingKey(const QKeyEvent& e) {
  const QString t = e.text();
  // Backspace and Return carry control characters as their text, which isPrint refuses, so they
  // are matched by key code below.
  if (!t.isEmpty() && t[0].isPrint()) return true;
  switch (e.key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_Backspace: case Qt::Key_Delete: case Qt::Key_Return: case Qt::Key_Enter: return true;
    default: return false;
  }
}

}  // namespace

void CGXCaptionEdit::keyPressEvent(QKeyEvent* e) {
  // A key that reaches this editor after the grid closed it (a mark moved the current cell while keys were
  // queued, with the window's focus still here) is typed into the cell that is current now, not into a
  // hidden editor whose text nobody stores.
  if (!m_grid.Core().GetEditor().bActive || m_grid.Core().GetEditor().nCol != COL_TEXT) {
    m_grid.TypeIntoCurrentCell(e);
    return;
  }
  // The grid gets the key first. A key it takes, such as Tab, must not count as use of the editor,
  // so MarkEditorInUse waits until the grid has declined.
  if (m_grid.ForwardKey(e, false)) return;
  if (IsEditingKey(*e)) m_grid.Core().MarkEditorInUse();
  QTextEdit::keyPressEvent(e);
  if (e->key() == Qt::Key_End) {
    // The caret never stops after the final paragraph mark.
    QTextCursor c = textCursor();
    // characterCount includes the final paragraph mark: "Hi" counts 3, so 2 is the last position
    // the caret may take.
    const int len = document()->characterCount() - 1;
    if (c.position() > len) {
      // With Shift held the anchor stays, so pulling the caret back shortens the selection instead
      // of dropping it.
      c.setPosition(len, e->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
      setTextCursor(c);
    }
  }
}

void CGXCaptionEdit::keyReleaseEvent(QKeyEvent* e) {
  if (m_grid.ForwardKey(e, true)) return;
  QTextEdit::keyReleaseEvent(e);
}

void CGXCaptionEdit::mousePressEvent(QMouseEvent* e) {
  // Marked before the base class moves the caret, because that move reports a selection to the
  // core through the signal connected in the constructor.
  m_grid.Core().MarkEditorInUse();
  QTextEdit::mousePressEvent(e);
}

void CGXCaptionEdit::contextMenuEvent(QContextMenuEvent* e) { m_grid.ShowCellMenu(150, e->globalPos()); }

void CGXCaptionEdit::insertFromMimeData(const QMimeData*) {
  // The grid pastes with its options (long texts are broken into rows).
  const QTextCursor c = textCursor();
  m_grid.Core().OnPasteText(c.selectionStart(), c.selectionEnd());
}

CGXTimecodeEdit::CGXTimecodeEdit(CFormGrid& grid) : QLineEdit(grid.viewport()), m_grid(grid) {
  setFrame(false);
  hide();
  // textEdited fires for the user's edits and not for setText, so EditorChanged can fill this
  // field without a loading flag.
  connect(this, &QLineEdit::textEdited, this, [this] { m_grid.LineEditorChanged(); });
}

void CGXTimecodeEdit::keyPressEvent(QKeyEvent* e) {
  // The counterpart of the test in CGXCaptionEdit: this field serves the columns other than the
  // caption text, so a key arriving while no such cell is open is sent on to the current one.
  if (!m_grid.Core().GetEditor().bActive || m_grid.Core().GetEditor().nCol == COL_TEXT) {
    m_grid.TypeIntoCurrentCell(e);
    return;
  }
  if (m_grid.ForwardKey(e, false)) return;
  if (IsEditingKey(*e)) m_grid.Core().MarkEditorInUse();
  // A time code is typed over its digits from the left, its separators kept ("hh:mm:ss:ff"): a digit
  // replaces the one at the caret, and from the end the typing starts again at the first digit.
  const QString typed = e->text();
  const QString old = text();
  // Overtyping needs the full eleven characters with separators at 2, 5 and 8; the last one may be
  // a colon, semicolon or point. Other contents are edited as plain text.
  const bool bTimecode = old.size() == 11 && old[2] == ':' && old[5] == ':' && (old[8] == ':' || old[8] == ';' || old[8] == '.');
  if (IsTimecodeColumn(m_grid.Core().CurrentCol()) && bTimecode && typed.size() == 1 && typed[0].isDigit() &&
      !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !isReadOnly()) {
    // With the caret at 2 in "01:23:45:10", typing 7 skips the colon to position 3, gives
    // "01:73:45:10" and leaves the caret at 4.
    int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    // A caret at the end, or a selection of the whole text, starts over at the first digit. A
    // partial selection just gives its start as the position.
    if (pos >= old.size() || (hasSelectedText() && selectedText().size() == old.size())) pos = 0;
    while (pos < old.size() && !old[pos].isDigit()) ++pos;
    if (pos < old.size()) {
      QString t = old;
      t[pos] = typed[0];
      ++pos;
      while (pos < t.size() && !t[pos].isDigit()) ++pos;
      // setText moves the caret to the end, so the position is set afterwards.
      setText(t);
      setCursorPosition(pos);
      // setText does not emit this signal, so it is sent by hand; without it the core would not
      // learn of the digit. The caret must be in place already, since LineEditorChanged reads it.
      emit textEdited(t);
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void CGXTimecodeEdit::mousePressEvent(QMouseEvent* e) {
  m_grid.Core().MarkEditorInUse();
  QLineEdit::mousePressEvent(e);
}

void CGXTimecodeEdit::contextMenuEvent(QContextMenuEvent* e) {
  if (IsTimecodeColumn(m_grid.Core().CurrentCol()))
    m_grid.ShowCellMenu(108, e->globalPos());
  else
    QLineEdit::contextMenuEvent(e);
}

// ---- The grid window ------------------------------------------------------------------------------------

CFormGrid::CFormGrid(QWidget* pParent) : QAbstractScrollArea(pParent), m_pClipboard(std::make_unique<CQtClipboard>()) {
  setFrameStyle(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pCaptionEdit = new CGXCaptionEdit(*this);
  m_pLineEdit = new CGXTimecodeEdit(*this);
  // The grid is both the core's window and, until Attach names another, its host, so that calls to
  // either have a receiver from the start.
  m_core.SetWindow(this);
  m_core.SetHost(this);
  m_core.SetClipboard(m_pClipboard.get());
  const QFontMetrics fm(GridFont());
  // At least 1, so that column widths derived from it do not collapse to nothing with a font that
  // reports no width.
  m_nCharWidth = std::max(1, fm.averageCharWidth());
  // The header sets the row size too: a font 15 pixels high gives a header of 22 and a default row
  // of 23.
  m_nHeaderHeight = fm.height() + 7;
  m_core.SetLineHeight(fm.height());
  m_core.SetDefaultRowHeight(m_nHeaderHeight + 1);
  // The text column fits 32 spaces of the header font.
  m_core.SetTextColumnWidth(fm.horizontalAdvance(QString(32, QChar(' '))) + 4 + 12);
}

// Detaches the core from this window before the members and child widgets go, so that it has no
// grid to call during teardown.
CFormGrid::~CFormGrid() { m_core.SetWindow(nullptr); }

QFont CFormGrid::GridFont() const {
  QFont f("Courier New");
  f.setStyleHint(QFont::Monospace);
  f.setPointSizeF(9.0);
  return f;
}

void CFormGrid::Attach(CQuilloDoc* pDoc, CConfiguration* pCfg, CCaptionControl* pFacade, IGridHost* pHost) {
  m_pHost = pHost;
  // A null host puts the grid itself back in that role, served by the methods at the end of the
  // file.
  m_core.SetHost(pHost ? pHost : this);
  m_core.Attach(pDoc, pCfg, pFacade);
  // Entries are found by row number alone, and those numbers now belong to another document.
  m_textCache.clear();
}

void CFormGrid::OnInitialUpdate() {
  // Column widths come before UpdateScrollBars, which computes the horizontal range from them.
  m_core.InitColumnWidths(m_nCharWidth);
  m_core.OnInitialUpdate();
  UpdateScrollBars();
  viewport()->update();
}

// Gives a column's left edge in the viewport, or -1 when it is hidden. Column 0 stands still and
// the others move with the scroll bar: with a header column of 40, a scroll of 100 and columns 1
// and 2 each 60 wide, column 3 starts at 40 - 100 + 120 = 60.
int CFormGrid::ColumnLeft(int nCol) const {
  if (m_core.IsColHidden(nCol)) return -1;
  int x = 0;
  if (nCol == 0) return 0;
  x = m_core.GetColumnWidth(0) - horizontalScrollBar()->value();
  for (int c = 1; c < nCol; ++c) x += ColumnWidth(c);
  return x;
}

// Adds up the stored widths on purpose: ColumnWidth calls this method, so using it here would
// recurse without end.
int CFormGrid::ContentWidth() const {
  int total = 0;
  for (int c = 0; c < kGridColumns; ++c) total += m_core.GetColumnWidth(c);
  return total;
}

// The caption column takes up the room left in the view: stored at 300 with all columns adding up
// to 700, it becomes 600 in a view 1000 wide. With no room to spare, or a width of zero, the
// stored value stands. Drawing and hit testing must use this width, not the stored one.
int CFormGrid::ColumnWidth(int nCol) const {
  const int w = m_core.GetColumnWidth(nCol);
  if (nCol != COL_TEXT || w <= 0) return w;
  return w + std::max(0, viewport()->width() - ContentWidth());
}


// Gives a cell's place in the viewport; row 0 is the header. The rectangle is empty for a hidden
// column, a row above the top row and a row that starts below the view, so callers test isValid.
// Heights are added up from the top row because rows differ in height.
QRect CFormGrid::CellRect(int nRow, int nCol) const {
  const int x = ColumnLeft(nCol);
  if (x < 0) return {};
  const int w = ColumnWidth(nCol);
  if (nRow == 0) return QRect(x, 0, w, m_nHeaderHeight);
  int y = m_nHeaderHeight;
  const int top = m_core.GetTopRow();
  if (nRow < top) return {};
  for (int r = top; r < nRow; ++r) {
    y += m_core.GetRowHeight(r);
    if (y > viewport()->height()) return {};
  }
  return QRect(x, y, w, m_core.GetRowHeight(nRow));
}

// A row cut off by the lower edge still counts. With a header of 20, a view of 100 and rows of 30,
// the bottoms are at 50, 80 and 110, so the third row from the top is the last.
int CFormGrid::LastVisibleRow() const {
  int y = m_nHeaderHeight, r = m_core.GetTopRow();
  const int count = m_core.GetRowCount();
  for (; r <= count; ++r) {
    y += m_core.GetRowHeight(r);
    if (y >= viewport()->height()) break;
  }
  // When the rows run out before the view is full the loop ends at count + 1; the minimum brings
  // that back, and gives 0 for an empty grid.
  return std::min(r, count);
}

// Finds the cell under a viewport point, with row 0 for the header. It returns false below the
// last row and right of the last column. In the latter case nRow is already set while nCol stays
// -1, so callers must go by the result.
bool CFormGrid::HitTest(const QPoint& pt, int& nRow, int& nCol) const {
  nRow = -1;
  nCol = -1;
  if (pt.y() < m_nHeaderHeight) {
    nRow = 0;
  } else {
    int y = m_nHeaderHeight;
    for (int r = m_core.GetTopRow(); r <= m_core.GetRowCount(); ++r) {
      const int h = m_core.GetRowHeight(r);
      if (pt.y() < y + h) {
        nRow = r;
        break;
      }
      y += h;
      if (y > viewport()->height()) break;
    }
  }
  if (nRow < 0) return false;
  // Column 0 is tested first and without the scroll offset, because it covers the columns scrolled
  // beneath it.
  if (pt.x() < m_core.GetColumnWidth(0)) {
    nCol = 0;
    return true;
  }
  int x = m_core.GetColumnWidth(0) - horizontalScrollBar()->value();
  for (int c = 1; c < kGridColumns; ++c) {
    const int w = ColumnWidth(c);
    if (w > 0 && pt.x() >= x && pt.x() < x + w) {
      nCol = c;
      return true;
    }
    x += w;
  }
  return false;
}

// Returns the parsed caption of a row, reading the RTF again when it differs from the text the
// slot was built from. The reference points into m_textCache, so it must not be kept across a call
// that erases or clears entries.
const CRichTextContent& CFormGrid::CaptionContent(int nRow) const {
  std::string rtf;
  if (CQuilloDoc* d = m_core.GetDocument()) d->GetRowText(nRow, rtf);
  CachedText& slot = m_textCache[nRow];
  if (slot.rtf != rtf || (slot.content.text.empty() && !rtf.empty())) {
    slot.rtf = rtf;
    CRtfReader::Read(rtf, DefaultCaptionCharFormat(), slot.content);
  }
  return slot.content;
}

namespace {

// The lines of a caption laid out as the cell shows them: one layout per paragraph, placed by its alignment.
struct CaptionLines {
  // The three vectors run in parallel: one index names the same paragraph in each of them.
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  std::vector<QPointF> origins;
  std::vector<size_t> starts;  // unit position of each paragraph
};

// The caption's paragraphs laid out in the cell: each long paragraph wrapped to the cell's width, every line
// placed by its paragraph's justification.
void LayOutCaption(const CRichTextContent& c, const QRect& r, bool bDark, CaptionLines& out) {
  const qreal margin = 3;
  // The lower limit of 8 keeps the wrapping width positive in a very narrow cell.
  const qreal width = std::max<qreal>(8, r.width() - 2 * margin);
  qreal y = r.top() + 3;
  size_t start = 0;
  size_t para = 0;
  // The test includes the end of the text, so an empty caption and a trailing \r each give a last
  // empty paragraph: "A\r" is laid out as "A" and "".
  while (start <= c.text.size()) {
    size_t end = c.text.find(u'\r', start);
    if (end == std::u16string::npos) end = c.text.size();
    auto lay = std::make_unique<QTextLayout>(QString::fromStdU16String(c.text.substr(start, end - start)));
    QList<QTextLayout::FormatRange> ranges;
    QFont base;
    for (size_t i = start; i < end;) {
      size_t j = i;
      while (j < end && c.charFormat[j] == c.charFormat[i]) ++j;
      QTextLayout::FormatRange fr;
      // Format ranges count from the start of their paragraph, not of the caption.
      fr.start = static_cast<int>(i - start);
      fr.length = static_cast<int>(j - i);
      fr.format = ToQtFormat(c.FormatAt(i), true, bDark);
      if (i == start) base = fr.format.font();
      ranges.push_back(fr);
      i = j;
    }
    // An empty paragraph has no run to take a font from, so it gets its height from the end
    // format.
    if (end == start) base = ToQtFormat(c.endFormat, true, bDark).font();
    lay->setFont(base);
    lay->setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lay->setTextOption(option);
    const uint16_t a = para < c.paraAlign.size() ? c.paraAlign[para] : PFA_LEFT;
    qreal dy = 0;
    lay->beginLayout();
    for (QTextLine line = lay->createLine(); line.isValid(); line = lay->createLine()) {
      line.setLineWidth(width);
      const qreal w = line.naturalTextWidth();
      qreal x = margin;
      // Kept at or right of the margin. In a cell 200 wide, a line of 80 starts at 60 when centred
      // and at 200 - 3 - 80 = 117 when set right.
      if (a == PFA_CENTER) x = std::max<qreal>(margin, (r.width() - w) / 2);
      if (a == PFA_RIGHT) x = std::max<qreal>(margin, r.width() - margin - w);
      line.setPosition(QPointF(x, dy));
      dy += line.height();
    }
    lay->endLayout();
    out.origins.push_back(QPointF(r.left(), y));
    out.starts.push_back(start);
    // A paragraph that yields no line still takes one font height, so the next does not land on
    // top of it.
    y += lay->lineCount() > 0 ? dy : QFontMetrics(base).height();
    out.layouts.push_back(std::move(lay));
    ++para;
    if (end >= c.text.size()) break;
    start = end + 1;
  }
}

}  // namespace

// Counts lines as wrapped at the present caption width, not just paragraphs, and a blank paragraph
// counts as one. Wrapping depends on the width alone, so the height of 100 has no effect. The RTF
// is parsed afresh and the row cache left alone, since the text need not be that of a stored row.
int CFormGrid::CaptionLineCount(const std::string& strRtf) const {
  const int w = ColumnWidth(COL_TEXT);
  if (w <= 0) return 0;
  CRichTextContent c;
  CRtfReader::Read(strRtf, DefaultCaptionCharFormat(), c);
  CaptionLines lines;
  LayOutCaption(c, QRect(0, 0, w, 100), !m_core.IsBlackOnWhite(), lines);
  int n = 0;
  for (const auto& l : lines.layouts) n += std::max(1, l->lineCount());
  return n;
}

void CFormGrid::PaintCaption(QPainter& p, const QRect& r, const CRichTextContent& c, bool) const {
  CaptionLines lines;
  LayOutCaption(c, r, !m_core.IsBlackOnWhite(), lines);
  p.save();
  // Intersecting keeps the clip paintEvent has set, which stops a scrolled caption from running
  // over the row numbers or the header.
  p.setClipRect(r.adjusted(1, 1, -1, -1), Qt::IntersectClip);
  for (size_t i = 0; i < lines.layouts.size(); ++i) lines.layouts[i]->draw(&p, lines.origins[i]);
  p.restore();
}

// Returns the caret position in the caption for a viewport point, or -1 when the point is not on a
// line of text. It repeats the layout PaintCaption uses, so a click meets the characters where
// they were drawn.
long CFormGrid::HitTestChar(int nRow, const QPoint& pt) const {
  const QRect r = CellRect(nRow, COL_TEXT);
  if (!r.isValid() || !r.contains(pt)) return -1;
  const CRichTextContent& c = CaptionContent(nRow);
  CaptionLines lines;
  LayOutCaption(c, r, !m_core.IsBlackOnWhite(), lines);
  for (size_t i = 0; i < lines.layouts.size(); ++i) {
    for (int n = 0; n < lines.layouts[i]->lineCount(); ++n) {
      QTextLine line = lines.layouts[i]->lineAt(n);
      const QPointF o = lines.origins[i] + line.position();
      if (pt.y() < o.y() || pt.y() >= o.y() + line.height()) continue;
      const qreal w = line.naturalTextWidth();
      // The line box may be wider than its text; a point beside the text is refused so that such a
      // click opens no editor.
      if (pt.x() < o.x() || pt.x() > o.x() + w) return -1;
      // xToCursor counts within the paragraph, so the paragraph's start is added. In "AB\rCD" the
      // second one starts at 3, and a point between C and D gives 3 + 1 = 4. Only the paragraph's
      // origin is taken off the x value, as xToCursor allows for the line's own position.
      return static_cast<long>(lines.starts[i]) + line.xToCursor(pt.x() - lines.origins[i].x());
    }
  }
  return -1;
}

void CFormGrid::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  const bool bWhite = m_core.IsBlackOnWhite();
  p.fillRect(e->rect(), Rgb(kGridOutside));
  if (!m_core.GetDocument()) return;
  const QFont font = GridFont();
  p.setFont(font);
  const int count = m_core.GetRowCount();
  const int vw = viewport()->width(), vh = viewport()->height();
  const std::vector<GridRange>& sel = m_core.GetSelection();
  auto selected = [&](int r, int c) {
    for (const GridRange& g : sel)
      if (r >= g.top && r <= g.bottom && c >= g.left && c <= g.right) return true;
    return false;
  };
  const auto& ed = m_core.GetEditor();
  int curCol = 0;
  // Row 0 stands for no current cell; the loop below runs over data rows numbered from 1, so
  // nothing is framed then.
  const int curRow = m_core.HasCurrentCell() ? m_core.GetCurrentRow(&curCol) : 0;
  // Rows from the top row until the view is full: painting costs what the visible rows cost.
  int y = m_nHeaderHeight;
  for (int row = m_core.GetTopRow(); row <= count && y < vh; ++row) {
    const int h = m_core.GetRowHeight(row);
    const QRect rowRect(0, y, vw, h);
    // A row outside the area to repaint is not drawn, but its height must still be added or the
    // rows below would move up.
    if (!e->rect().intersects(rowRect)) {
      y += h;
      continue;
    }
    // Columns go from right to left, so the fixed column 0 is painted last, after those that
    // scroll.
    for (int col = kGridColumns - 1; col >= 0; --col) {
      const int x = ColumnLeft(col);
      const int w = ColumnWidth(col);
      if (x < 0 || w <= 0 || x >= vw || x + w <= 0) continue;
      if (col > 0 && x + w <= m_core.GetColumnWidth(0)) continue;
      const QRect r(x, y, w, h);
      p.save();
      // Scrolling cells are confined to the area right of column 0 and below the header.
      if (col > 0) p.setClipRect(QRect(m_core.GetColumnWidth(0), m_nHeaderHeight, vw, vh));
      GridCell cell;
      m_core.ReadCell(row, col, cell);
      COLORREF back = col == 0 ? kHeaderBack : cell.crInterior;
      // A caption with a line longer than the caption line allows: its row number shows on red.
      const bool bLong = col == 0 && m_core.RowHasLongLine(row);
      // Red has priority over the light scheme's header colour. Selection does not compete with
      // it, since bSel is false for column 0.
      if (bLong) back = kLongLineBack;
      if (bWhite && col == 0 && !bLong) back = 0xE0E0E0;
      const bool bSel = col > 0 && selected(row, col);
      if (bSel) back = bWhite ? kSelectionLight : kSelectionDark;
      p.fillRect(r, Rgb(back));
      if (col == COL_TEXT) {
        // The cell being edited gets just its background, because the editor widget lies over it;
        // drawing the old caption as well would show it around the widget.
        if (!(ed.bActive && ed.nRow == row && ed.nCol == col)) PaintCaption(p, r, CaptionContent(row), bSel);
      } else if (cell.control == CellControl::PushPull) {
        // An 11 x 11 arrow button centred in the cell.
        const QRect b(r.center().x() - 5, r.center().y() - 5, 11, 11);
        p.fillRect(b, Rgb(bWhite ? 0xD0D0D0 : 0x505050));
        p.setPen(Rgb(bWhite ? 0x000000 : 0xE0E0E0));
        p.drawRect(b.adjusted(0, 0, -1, -1));
        QPolygon tri;
        const int cx = b.center().x(), cy = b.center().y();
        switch (col) {
          case COL_PULL: tri << QPoint(cx - 3, cy + 2) << QPoint(cx + 3, cy + 2) << QPoint(cx, cy - 2); break;
          case COL_PUSH: tri << QPoint(cx - 3, cy - 2) << QPoint(cx + 3, cy - 2) << QPoint(cx, cy + 2); break;
          case COL_COMPRESS: tri << QPoint(cx + 2, cy - 3) << QPoint(cx + 2, cy + 3) << QPoint(cx - 2, cy); break;
          case COL_EXPAND: tri << QPoint(cx - 2, cy - 3) << QPoint(cx - 2, cy + 3) << QPoint(cx + 2, cy); break;
          default: tri << QPoint(cx - 3, cy - 3) << QPoint(cx + 3, cy) << QPoint(cx - 3, cy + 3); break;
        }
        p.setBrush(Rgb(bWhite ? 0x000000 : 0xE0E0E0));
        p.drawPolygon(tri);
        p.setBrush(Qt::NoBrush);
      } else if (!(ed.bActive && ed.nRow == row && ed.nCol == col)) {
        p.setPen(Rgb(cell.crText));
        const int align = (col == COL_NOTES || col == COL_MODE_DATA) ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
        p.drawText(r.adjusted(3, 0, -3, 0), align, QString::fromStdString(cell.text));
      }
      p.setPen(Rgb(kGridLine));
      // A cell draws just its right and bottom edges, so a line between two neighbours is drawn
      // once.
      p.drawLine(r.topRight(), r.bottomRight());
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.restore();
    }
    // The frame waits until the whole row is drawn, or the backgrounds of neighbouring cells could
    // cover it. It is inset by one pixel to keep the two-pixel pen inside the cell.
    if (row == curRow) {
      const QRect r = CellRect(row, curCol);
      if (r.isValid()) {
        p.setPen(QPen(Rgb(kCurrentFrame), 2));
        p.drawRect(r.adjusted(1, 1, -1, -1));
      }
    }
    y += h;
  }
  // The header row stays on top.
  for (int col = kGridColumns - 1; col >= 0; --col) {
    const int x = ColumnLeft(col);
    const int w = ColumnWidth(col);
    if (x < 0 || w <= 0 || x >= vw || x + w <= 0) continue;
    // A column that lies wholly beneath the fixed one is left out; one partly beneath it is
    // clipped below.
    if (col > 0 && x + w <= m_core.GetColumnWidth(0)) continue;
    const QRect r(x, 0, w, m_nHeaderHeight);
    p.save();
    if (col > 0) p.setClipRect(QRect(m_core.GetColumnWidth(0), 0, vw, m_nHeaderHeight));
    p.fillRect(r, Rgb(bWhite ? 0xE0E0E0 : kHeaderBack));
    p.setPen(Rgb(bWhite ? 0x000000 : 0xFEFEFE));
    p.drawText(r, Qt::AlignCenter, QString::fromStdString(CFormGridCore::HeaderText(col)));
    p.setPen(Rgb(kGridLine));
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.restore();
  }
}

// Brings ranges, page steps and position into line with the core. Scroll values count from 0 and
// rows from 1, so row 1 is value 0 and the last of 50 rows is value 49.
void CFormGrid::UpdateScrollBars() {
  const int count = m_core.GetRowCount();
  const int rowsShown = std::max(1, LastVisibleRow() - m_core.GetTopRow() + 1);
  // No scrolling while every row is in view from the first.
  const bool bAllShown = m_core.GetTopRow() <= 1 && LastVisibleRow() >= count &&
                         (count == 0 || CellRect(count, 0).bottom() < viewport()->height());
  verticalScrollBar()->setRange(0, bAllShown ? 0 : std::max(0, count - 1));
  verticalScrollBar()->setPageStep(rowsShown);
  m_core.SetVisibleRowCount(rowsShown);
  int total = 0;
  // Stored widths are summed because the caption column's extra width just fills spare room and
  // must not create anything to scroll.
  for (int c = 1; c < kGridColumns; ++c) total += m_core.GetColumnWidth(c);
  const int avail = std::max(0, viewport()->width() - m_core.GetColumnWidth(0));
  horizontalScrollBar()->setRange(0, std::max(0, total - avail));
  horizontalScrollBar()->setPageStep(avail);
  if (verticalScrollBar()->value() != m_core.GetTopRow() - 1) {
    // The core already has this top row. With signals blocked, setValue does not come back through
    // scrollContentsBy.
    const QSignalBlocker block(verticalScrollBar());
    verticalScrollBar()->setValue(m_core.GetTopRow() - 1);
  }
}

void CFormGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The caption column's width follows the view's: its wrapped rows are measured again.
  if (e->oldSize().width() != e->size().width()) m_core.ClearRowHeights();
  UpdateScrollBars();
  // The columns scroll as far as the current cell needs and no further: a wider view shows the columns left
  // of it, a narrower one keeps it in view (its left part when it is wider than the view).
  if (m_core.HasCurrentCell()) {
    int col = 0;
    m_core.GetCurrentRow(&col);
    const int scroll = horizontalScrollBar()->value();
    const int left = ColumnLeft(col);
    if (col > 0 && left >= 0) {
      // Working from the position at scroll 0 makes the result independent of the present scroll.
      // With an edge at 500, a cell 200 wide, a view of 600 and a header column of 40, need is 100
      // and most is 460, so it scrolls to 100. A cell 900 wide needs 800 but stops at 460, its
      // left edge against column 0.
      const int leftAtZero = left + scroll;
      const int need = std::max(0, leftAtZero + ColumnWidth(col) - viewport()->width());
      const int most = std::max(0, leftAtZero - m_core.GetColumnWidth(0));
      const int target = std::min(need, most);
      if (scroll != target) horizontalScrollBar()->setValue(target);
    }
  }
  PlaceEditor();
}

// The deltas are ignored and the top row is read from the scroll bar, whose value 0 is row 1. Rows
// differ in height, so the whole view is repainted rather than shifted. The comparison avoids
// setting a top row the core already has.
void CFormGrid::scrollContentsBy(int, int) {
  const int top = verticalScrollBar()->value() + 1;
  if (top != m_core.GetTopRow()) m_core.SetTopRow(top);
  PlaceEditor();
  viewport()->update();
}

void CFormGrid::wheelEvent(QWheelEvent* e) {
  // One notch of an ordinary wheel is 120, which makes 3 rows. Turning up gives a positive delta
  // and must lower the top row, hence the subtraction.
  const int steps = e->angleDelta().y() / 40;
  verticalScrollBar()->setValue(verticalScrollBar()->value() - steps);
  e->accept();
}

bool CFormGrid::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* h = static_cast<QHelpEvent*>(e);
    int row = 0, col = 0;
    // The hint belongs to the same rows that show a red number, and appears over that number or
    // the caption itself. Elsewhere a hint still on screen is taken down.
    if (HitTest(h->pos(), row, col) && row > 0 && (col == 0 || col == COL_TEXT) && m_core.RowHasLongLine(row)) {
      QToolTip::showText(h->globalPos(),
                         QString("A line of this caption is longer than %1 characters.").arg(m_core.CaptionLineLimit()),
                         viewport());
    } else {
      QToolTip::hideText();
      e->ignore();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

// The columns do not matter here: cached captions are dropped by row, and the whole viewport is
// repainted.
void CFormGrid::InvalidateRange(int nTop, int, int nBottom, int) {
  for (int r = nTop; r <= nBottom; ++r) m_textCache.erase(r);
  viewport()->update();
}

void CFormGrid::InvalidateAll() {
  m_textCache.clear();
  viewport()->update();
}

void CFormGrid::RowsChanged() {
  // Inserting or deleting a row can renumber those after it, so the entire cache goes.
  m_textCache.clear();
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void CFormGrid::CurrentCellChanged() {
  int col = 0;
  const int row = m_core.GetCurrentRow(&col);
  // Scrolls the current row into view.
  if (row < m_core.GetTopRow()) m_core.SetTopRow(row);
  else if (row > LastVisibleRow() || (row == LastVisibleRow() && CellRect(row, col).bottom() > viewport()->height())) {
    // Walks up while the row and the one above it still fit, which puts the current row at the
    // bottom of the view. With 100 pixels, rows of 30 and row 10 current, the room left goes 100,
    // 70, 40 and the top row becomes 8.
    int y = viewport()->height() - m_nHeaderHeight, top = row;
    while (top > 1 && y - m_core.GetRowHeight(top) - m_core.GetRowHeight(top - 1) >= 0) {
      y -= m_core.GetRowHeight(top);
      --top;
    }
    m_core.SetTopRow(top);
  }
  // Measured after the top row is settled, since the rectangle depends on it.
  const QRect r = CellRect(row, col);
  if (r.isValid() && col > 0) {
    const int left = m_core.GetColumnWidth(0);
    if (r.left() < left)
      horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (left - r.left()));
    else if (r.right() > viewport()->width())
      horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (r.right() - viewport()->width()) + 1);
  }
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

// Copies the core's editor state into the widget for its column and hides the other one. When no
// editor is active, both are hidden and the keyboard focus returns to the grid if one of them had
// it.
void CFormGrid::EditorChanged() {
  const auto& ed = m_core.GetEditor();
  if (!ed.bActive) {
    if (m_pCaptionEdit->isVisible() || m_pLineEdit->isVisible()) {
      // The keys go back to the grid: also when the window is not the active one, where the editor is its
      // focus widget without having the application's focus (asked before hiding moves the focus on).
      const QWidget* windowFocus = window() != nullptr ? window()->focusWidget() : nullptr;
      const bool bHadFocus = m_pCaptionEdit->hasFocus() || m_pLineEdit->hasFocus() ||
                             windowFocus == m_pCaptionEdit || windowFocus == m_pLineEdit;
      m_pCaptionEdit->hide();
      m_pLineEdit->hide();
      if (bHadFocus) setFocus();
    }
    viewport()->update();
    return;
  }
  if (ed.nCol == COL_TEXT) {
    m_pLineEdit->hide();
    // Set until the caret is in place, because replacing the text and moving the caret both emit
    // signals that would otherwise reach the core as the user's work.
    m_pCaptionEdit->m_bLoading = true;
    // The editor keeps its own text while it is the one that changed it.
    CRichTextContent c;
    CRtfReader::Read(ed.value, DefaultCaptionCharFormat(), c);
    const CRichTextContent shown = TextDocumentToContent(*m_pCaptionEdit->document());
    // Replacing the document while the user types would lose its undo history, so it is left alone
    // when it already matches. The RTF is compared as well, to catch a change of format with equal
    // text. The light scheme's colours are loaded even on a dark grid: the document is read back
    // into the caption, and near white would be stored with it.
    if (!m_pCaptionEdit->isVisible() || shown.text != c.text || CRtfWriter::Write(shown) != CRtfWriter::Write(c))
      ContentToTextDocument(c, *m_pCaptionEdit->document(), false);
    QTextCursor cur = m_pCaptionEdit->textCursor();
    const int len = m_pCaptionEdit->document()->characterCount() - 1;
    // The first position sets the anchor and the second the caret. Both are clamped because a
    // selection from the core may lie beyond the end of the text.
    cur.setPosition(std::clamp<int>(static_cast<int>(ed.nSelStart), 0, len));
    cur.setPosition(std::clamp<int>(static_cast<int>(ed.nSelEnd), 0, len), QTextCursor::KeepAnchor);
    m_pCaptionEdit->setTextCursor(cur);
    m_pCaptionEdit->SetActive(true);
    m_pCaptionEdit->m_bLoading = false;
    // Placed before it is shown, so that it does not appear for a moment at its former cell.
    PlaceEditor();
    m_pCaptionEdit->show();
    m_pCaptionEdit->setFocus();
  } else {
    m_pCaptionEdit->hide();
    const QString v = QString::fromStdString(ed.value);
    // Setting equal text would still reset the field's undo history.
    if (m_pLineEdit->text() != v) m_pLineEdit->setText(v);
    m_pLineEdit->setSelection(static_cast<int>(ed.nSelStart), static_cast<int>(ed.nSelEnd - ed.nSelStart));
    // An empty selection has no extent to carry the caret, so the caret is placed by itself.
    if (ed.nSelStart == ed.nSelEnd) m_pLineEdit->setCursorPosition(static_cast<int>(ed.nSelStart));
    QPalette pal = m_pLineEdit->palette();
    const bool bWhite = m_core.IsBlackOnWhite();
    pal.setColor(QPalette::Base, Rgb(bWhite ? 0xE8E8E8 : 0x383838));
    pal.setColor(QPalette::Text, Rgb(bWhite ? 0 : kNearWhite));
    m_pLineEdit->setPalette(pal);
    m_pLineEdit->setFont(GridFont());
    m_pLineEdit->setAlignment(ed.nCol == COL_NOTES || ed.nCol == COL_MODE_DATA ? Qt::AlignLeft : Qt::AlignCenter);
    PlaceEditor();
    m_pLineEdit->show();
    m_pLineEdit->setFocus();
  }
  viewport()->update();
}

void CFormGrid::PlaceEditor() {
  const auto& ed = m_core.GetEditor();
  if (!ed.bActive) return;
  const QRect r = CellRect(ed.nRow, ed.nCol);
  QWidget* w = ed.nCol == COL_TEXT ? static_cast<QWidget*>(m_pCaptionEdit) : m_pLineEdit;
  // Hides the widget but leaves the core's editor active, so the cell's edit is not ended by
  // scrolling it out of view.
  if (!r.isValid()) {
    w->hide();
    return;
  }
  // One pixel is left free on each side for the cell's lines, so the editor is 2 pixels lower than
  // its row. CaptionEditorChanged relies on that difference.
  w->setGeometry(r.adjusted(1, 1, -1, -1));
}

void CFormGrid::CaptionEditorChanged() {
  const CRichTextContent c = TextDocumentToContent(*m_pCaptionEdit->document());
  const QTextCursor cur = m_pCaptionEdit->textCursor();
  m_core.OnEditorChanged(CRtfWriter::Write(c), cur.selectionStart(), cur.selectionEnd());
  const int row = m_core.GetEditor().nRow;
  // The cached caption is now out of date, and the measured height is dropped below so that
  // GetRowHeight has to work it out again.
  m_textCache.erase(row);
  // The row grows and shrinks with the lines typed.
  m_core.ClearRowHeight(row);
  // The editor's height plus its 2 pixel inset is the row's former height. An editor of 44 matches
  // a row of 46 and nothing moves; if a new line makes the row 62, the rows below shift and the
  // editor is placed again.
  if (m_core.GetRowHeight(row) != m_pCaptionEdit->height() + 2) RowsChanged();
}

void CFormGrid::LineEditorChanged() {
  const int pos = m_pLineEdit->cursorPosition();
  // The caret is passed as both ends, which makes an empty selection.
  m_core.OnEditorChanged(m_pLineEdit->text().toStdString(), pos, pos);
}

// Offers a key to the core and returns true when it was taken, in which case the caller must stop.
// Both editors and the grid come through here, so this is where the keys of an open editor are
// divided from those of the grid.
bool CFormGrid::ForwardKey(QKeyEvent* e, bool bKeyUp) {
  KeyStroke k;
  if (!TranslateKeyEvent(*e, k)) return false;
  const auto& ed = m_core.GetEditor();
  // Inside an editor the caret keys stay with it; the grid takes moves between cells.
  if (ed.bActive) {
    const bool bText = ed.nCol == COL_TEXT;
    // Tab, Escape, Page Up and Page Down go to the grid from either editor, and Return just from
    // the line field, since in a caption it starts a new line. Keys not listed stay with the
    // editor.
    switch (k.nKey) {
      case VK_TAB:
      case VK_ESCAPE:
      case VK_PRIOR:
      case VK_NEXT: break;
      case VK_UP:
      case VK_DOWN:
        if (bText) {
          // Up on the first line and Down on the last leave the cell.
          const QTextCursor c = m_pCaptionEdit->textCursor();
          // Blocks are paragraphs, not wrapped lines: in a first paragraph that wraps over two
          // lines, Up leaves the cell from the second line too.
          const bool bFirst = c.blockNumber() == 0, bLast = c.blockNumber() == m_pCaptionEdit->document()->blockCount() - 1;
          if ((k.nKey == VK_UP && !bFirst) || (k.nKey == VK_DOWN && !bLast)) return false;
        }
        break;
      case VK_RETURN:
        if (bText) return false;
        break;
      default: return false;
    }
  }
  if (m_core.ProcessGridKey(k, bKeyUp)) {
    // The key may have closed the editor, and the next ones must then reach the grid.
    if (!m_core.GetEditor().bActive) setFocus();
    return true;
  }
  return false;
}

void CFormGrid::keyPressEvent(QKeyEvent* e) {
  if (ForwardKey(e, false)) return;
  // Typing on an editable cell starts its editor with the typed text.
  const QString t = e->text();
  // Ctrl and Alt combinations are left out so that a shortcut the grid did not take does not open
  // an editor.
  if (!t.isEmpty() && t[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // An editor already open on the cell keeps its text (a space typed at its end included).
    if (m_core.GetEditor().bActive || m_core.ActivateEditor(-1)) {
      // The widget is chosen after ActivateEditor, which decides the column being edited.
      QWidget* w = m_core.GetEditor().nCol == COL_TEXT ? static_cast<QWidget*>(m_pCaptionEdit) : m_pLineEdit;
      // The next keys go to the editor itself.
      if (w->isVisible()) w->setFocus();
      // The editor gets a copy, so accepting or ignoring it there leaves the original event alone.
      // sendEvent returns after delivery, so a local object is enough.
      QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text());
      QApplication::sendEvent(w, &copy);
      return;
    }
  }
  QAbstractScrollArea::keyPressEvent(e);
}

// Takes a key that reached an editor no longer in charge and runs it through the grid's own
// handler, which can open the right editor. This does not go round in circles, because
// keyPressEvent sends a key on just when an editor is active, and picks the widget by that
// editor's column.
void CFormGrid::TypeIntoCurrentCell(QKeyEvent* e) {
  setFocus();
  QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), static_cast<ushort>(e->count()));
  keyPressEvent(&copy);
}

void CFormGrid::keyReleaseEvent(QKeyEvent* e) {
  if (ForwardKey(e, true)) return;
  QAbstractScrollArea::keyReleaseEvent(e);
}

void CFormGrid::mousePressEvent(QMouseEvent* e) {
  int row = 0, col = 0;
  if (e->button() != Qt::LeftButton || !HitTest(e->position().toPoint(), row, col)) return;
  if (m_core.IsReadOnly()) return;
  setFocus();
  if (row == 0) return;
  if (col == 0) {
    // The row header selects whole rows; Shift extends from the anchor.
    if (e->modifiers() & Qt::ShiftModifier && m_nAnchorRow > 0)
      m_core.SelectRows(m_nAnchorRow, row);
    else {
      m_core.SelectRows(row, row, e->modifiers() & Qt::ControlModifier);
      m_nAnchorRow = row;
    }
    // Selecting rows by their number also moves the current cell to the caption of the clicked
    // row.
    m_core.MoveCurrentCell(row, COL_TEXT);
    m_bDragging = true;
    // An anchor column of 0 tells mouseMoveEvent that this drag selects whole rows.
    m_nAnchorCol = 0;
    return;
  }
  if (e->modifiers() & Qt::ShiftModifier) {
    int curCol = 0;
    const int curRow = m_core.GetCurrentRow(&curCol);
    m_core.SelectRange({curRow, curCol, row, col});
    return;
  }
  m_core.ClearSelection();
  m_nAnchorRow = row;
  m_nAnchorCol = col;
  m_bDragging = true;
  long caret = -1;
  // Asked before OnCellClick, because handling the click may scroll the grid and put another
  // character under the pointer.
  if (col == COL_TEXT) caret = HitTestChar(row, e->position().toPoint());
  m_core.OnCellClick(row, col);
  // A click on a character of a caption puts the caret on it at once; beside the text no editor opens.
  if (col == COL_TEXT && caret >= 0 && !m_core.IsReadOnly()) m_core.ActivateEditor(caret);
  viewport()->update();
}

void CFormGrid::mouseMoveEvent(QMouseEvent* e) {
  if (!m_bDragging) return;
  int row = 0, col = 0;
  if (!HitTest(e->position().toPoint(), row, col) || row <= 0) return;
  if (m_nAnchorCol == 0)
    m_core.SelectRows(m_nAnchorRow, row);
  else if (row != m_nAnchorRow || col != m_nAnchorCol) {
    m_core.TransferCurrentCell(true, true);
    // Column 0 holds the row numbers, so a drag of cells that reaches it stops at column 1.
    m_core.SelectRange({m_nAnchorRow, m_nAnchorCol, row, std::max(1, col)});
  }
}

void CFormGrid::mouseReleaseEvent(QMouseEvent*) { m_bDragging = false; }

void CFormGrid::contextMenuEvent(QContextMenuEvent* e) {
  int row = 0, col = 0;
  if (!HitTest(e->pos(), row, col) || row <= 0) return;
  const int menu = m_core.OnCellContextMenu(row, col);
  // The core names the menu for the cell; zero or less means there is none to show.
  if (menu > 0) ShowCellMenu(menu, e->globalPos());
}

void CFormGrid::ShowCellMenu(int nMenu, const QPoint& globalPos) {
  m_nLastMenu = nMenu;
  const MenuNode tree = LoadGridMenu(nMenu);
  // A hook replaces the popup: it gets the menu's number and contents and returns the command to
  // run, with zero or less meaning none.
  if (m_menuHook) {
    const int id = m_menuHook(nMenu, tree);
    if (id > 0) Host().RunCommand(id);
    return;
  }
  QMenu menu(this);
  for (const MenuNode& item : tree.children) {
    if (item.nId == kMenuSeparator) {
      menu.addSeparator();
      continue;
    }
    std::string text = item.strText;
    // Key texts follow a tab in the menu text. They are cut off so that the user's own key map can
    // supply them; menu 150 gets its original text back below.
    const size_t tab = text.find('\t');
    if (tab != std::string::npos) text.erase(tab);
    // The key texts of the user's key map (not for the editing menu of the caption cell).
    if (nMenu != 150) {
      const std::string keys = Host().KeyTextOf(item.nId);
      if (!keys.empty()) text += "\t" + keys;
    } else if (tab != std::string::npos) {
      text = item.strText;
    }
    QAction* a = menu.addAction(QString::fromStdString(text));
    const int id = item.nId;
    connect(a, &QAction::triggered, this, [this, id] { Host().RunCommand(id); });
  }
  menu.exec(globalPos);
}

// ---- Host side when the view gives none -----------------------------------------------------------------

intptr_t CFormGrid::SendViewMessage(unsigned nMsg, intptr_t wParam, intptr_t lParam) {
  // Messages go to the window handle found for the parent widget. Without one the answer is 0.
  const CMessageQueue::HWND h = FindWindowHandle(parentWidget());
  return h ? CUiLoop::Get().Messages().SendMessage(h, nMsg, wParam, lParam) : 0;
}

void CFormGrid::PostViewMessage(unsigned nMsg, intptr_t wParam, intptr_t lParam) {
  if (nMsg == WM_GRID_ACTIVATE_TEXT) return;  // without a view the text cell opens on a click
  const CMessageQueue::HWND h = FindWindowHandle(parentWidget());
  if (h) CUiLoop::Get().Messages().PostMessage(h, nMsg, wParam, lParam);
}

ReportAnswer CFormGrid::ShowMessage(const std::string& text, ReportButtons buttons, ReportIcon icon) {
  return ButtonIdToAnswer(ShowMessageBox(this, text, buttons, icon));
}

bool CFormGrid::EditPasteOptions(ImportOptions& options) { return CPasteOptionsDlg::Edit(this, options); }
bool CFormGrid::EditRipple(RippleValues& v) { return CRippleTimeDlg::Run(this, v, m_core.GetConfiguration()); }
bool CFormGrid::EditStretchShrink(StretchShrinkValues& v) { return CStretchShrinkTimeCodeDlg::Run(this, v); }
bool CFormGrid::EditFillTime(FillTimeValues& v) { return CFillTimeDlg::Run(this, v); }
bool CFormGrid::EditHorzPosition(float& f, int nColumns) { return CHorizPositionDlg::Edit(this, f, nColumns); }
bool CFormGrid::EditVertPosition(float& f, int nRows) { return CVertPositionDlg::Edit(this, f, nRows); }
bool CFormGrid::EditCodiFont(int& nFont) {
  CCaptionControl* cc = m_core.GetFacade();
  // The font dialog needs the facade, so without one the edit counts as cancelled and nFont is
  // left alone.
  if (cc == nullptr) return false;
  return CCodiFontDlg::SelectFont(this, *cc, nFont, [cc](QWidget* parent) {
    return CCapSubSetupSheet::Run(parent, *cc, true);   // opened on its Fonts page
  });
}
bool CFormGrid::EditReadingSpeed(int nFirst, int nLast, int& nWpm) {
  return CReadSpeedDlg::Run(this, nFirst, nLast, nWpm);
}
bool CFormGrid::EditDurationLimit(int nFirst, int nLast, int& nSeconds) {
  return CLimitDurationsDlg::Run(this, nFirst, nLast, nSeconds);
}

void CFormGrid::RunCommand(int nID) {
  const CMessageQueue::HWND h = FindWindowHandle(parentWidget());
  // Posted rather than sent, so the menu or key handler that asked returns before the command is
  // handled.
  if (h) CUiLoop::Get().Messages().PostMessage(h, WM_COMMAND, nID, 0);
}

bool CFormGrid::OnFind() {
  // The second argument separates the two uses of this dialog: false for finding, true for
  // replacing. exec runs it modally, so it can live on the stack.
  CGridFindDlg dlg(*this, false);
  dlg.exec();
  return true;
}

bool CFormGrid::OnReplace() {
  CGridFindDlg dlg(*this, true);
  dlg.exec();
  return true;
}
