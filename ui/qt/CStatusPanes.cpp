// The status bar's panes.
#include "ui/qt/CStatusPanes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

namespace {
QColor Rgb(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
constexpr int kGap = 2;
}  // namespace

CStatusPanes::CStatusPanes(QWidget* pParent) : QWidget(pParent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A font 16 pixels high gives a height of 24: the layout leaves 2 above and below, the edges take
// 1 each, and 18 remain for the text.
QSize CStatusPanes::sizeHint() const { return {400, fontMetrics().height() + 8}; }

// Panes whose id was there before keep their text and colours, whatever their new position; those
// with ids not in the new list are dropped.
void CStatusPanes::SetIndicators(const std::vector<std::pair<int, std::string>>& indicators) {
  std::vector<Pane> panes;
  for (const auto& [id, sizing] : indicators) {
    Pane p;
    p.nId = id;
    p.strSizing = sizing;
    for (const Pane& old : m_panes)
      if (old.nId == id) {
        p.strText = old.strText;
        p.bPainted = old.bPainted;
        p.crBack = old.crBack;
        p.crText = old.crText;
      }
    panes.push_back(p);
  }
  m_panes = std::move(panes);
  // Painting and mouse handling index m_rects by pane number, so it has to be rebuilt whenever the
  // number of panes changes.
  Relayout();
  update();
}

int CStatusPanes::CommandToIndex(int nId) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_panes[i].nId == nId) return i;
  return -1;
}

void CStatusPanes::SetPaneText(int nIndex, const std::string& strText, bool bUpdate) {
  // Unchanged text stops here, so the frame's regular idle updates cause no repainting.
  if (nIndex < 0 || nIndex >= GetCount() || m_panes[nIndex].strText == strText) return;
  m_panes[nIndex].strText = strText;
  // Paints immediately rather than queueing, so the text appears even while a long operation keeps
  // the event loop waiting. Without bUpdate it shows at the next paint.
  if (bUpdate) repaint(GetItemRect(nIndex));
}

std::string CStatusPanes::GetPaneText(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_panes[nIndex].strText : std::string();
}

void CStatusPanes::SetPaneColors(int nIndex, COLORREF crBack, COLORREF crText) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  Pane& p = m_panes[nIndex];
  if (p.bPainted && p.crBack == crBack && p.crText == crText) return;
  p.bPainted = true;
  p.crBack = crBack;
  p.crText = crText;
  update(GetItemRect(nIndex));
}

void CStatusPanes::SetPanePlain(int nIndex) {
  if (nIndex < 0 || nIndex >= GetCount() || !m_panes[nIndex].bPainted) return;
  // The colours stay stored but have no effect until SetPaneColors sets the flag again.
  m_panes[nIndex].bPainted = false;
  update(GetItemRect(nIndex));
}

QRect CStatusPanes::GetItemRect(int nIndex) const {
  return nIndex >= 0 && nIndex < static_cast<int>(m_rects.size()) ? m_rects[nIndex] : QRect();
}

// Places the panes from the right edge, each as wide as its sizing text plus 8, and gives pane 0
// what is left. With a width of 400 and one other pane 50 wide, that pane starts at 348 and pane 0
// covers 2 to 345, leaving a gap of 2.
void CStatusPanes::Relayout() {
  m_rects.assign(m_panes.size(), QRect());
  const QFontMetrics fm = fontMetrics();
  const int h = height();
  int x = width() - kGap;
  for (int i = GetCount() - 1; i >= 1; --i) {
    const int w = fm.horizontalAdvance(QString::fromStdString(m_panes[i].strSizing)) + 8;
    x -= w;
    m_rects[i] = QRect(x, 2, w, h - 4);
    x -= kGap;
  }
  // In a narrow window the other panes can use up the whole width; pane 0 then gets width 0, not a
  // negative one.
  if (!m_panes.empty()) m_rects[0] = QRect(kGap, 2, std::max(0, x - kGap), h - 4);
}

void CStatusPanes::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor shadow = palette().color(QPalette::Dark), light = palette().color(QPalette::Light);
  for (int i = 0; i < GetCount(); ++i) {
    const Pane& pane = m_panes[i];
    const QRect r = m_rects[i];
    // Pane 0, the stretching one, is drawn flat.
    if (i > 0) {
      // Sunken edge.
      p.setPen(shadow);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(light);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    }
    // Keeps a coloured fill from covering the edge lines.
    const QRect inner = r.adjusted(1, 1, -1, -1);
    const QString text = QString::fromStdString(pane.strText);
    if (pane.bPainted) {
      p.fillRect(inner, Rgb(pane.crBack));
      p.setPen(Rgb(pane.crText));
      p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
    } else {
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
  }
}

void CStatusPanes::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_onPanePressed) return;
  // A press in a gap between panes matches no rectangle and is ignored.
  for (int i = 0; i < GetCount(); ++i)
    if (m_rects[i].contains(e->position().toPoint())) m_onPanePressed(i);
}

// The bar is a child widget laid over the panes at rc. The returned pointer is valid until
// HideProgress or the next ShowProgress, which deletes the bar first so that there is one at most.
QProgressBar* CStatusPanes::ShowProgress(const QRect& rc, int nLower, int nUpper) {
  HideProgress();
  m_pProgress = new QProgressBar(this);
  m_pProgress->setTextVisible(false);
  m_pProgress->setGeometry(rc);
  m_pProgress->setRange(nLower, nUpper);
  m_pProgress->setValue(nLower);
  m_pProgress->show();
  return m_pProgress;
}

void CStatusPanes::HideProgress() {
  delete m_pProgress;
  // Clearing the pointer makes a second call harmless, since deleting null does nothing.
  m_pProgress = nullptr;
}
