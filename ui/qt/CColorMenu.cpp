// The caption colour pop-up menu.
#include "ui/qt/CColorMenu.h"

#include <QPainter>
#include <QWidgetAction>

#include "ui/core/StringTable.h"

namespace {

// One owner-drawn menu item.
class ColorItem : public QWidget {
public:
  // The text must already be set on the action, because the width is measured from it here. The 63
  // pixels are the text's left offset in paintEvent.
  ColorItem(CColorMenu* pMenu, QAction* pAction, int nRow) : m_pMenu(pMenu), m_pAction(pAction), m_nRow(nRow) {
    setMouseTracking(true);
    const int h = fontMetrics().height();
    setMinimumSize(fontMetrics().horizontalAdvance(pAction->text()) + 50 + 63, h + 4);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The highlight is read from the menu and not kept here, so an item shows a change only once
    // it is repainted.
    const bool bSelected = m_pMenu->activeAction() == m_pAction;
    const QRect r = rect();
    p.fillRect(r, bSelected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Window));
    p.setPen(bSelected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
    p.drawText(r.adjusted(63, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_pAction->text());
    // The swatch spans x 18 to 57, between the check mark (5 to 14) and the text at 63.
    const QRect sw(QPoint(r.left() + 18, r.top() + 2), QPoint(r.left() + 57, r.bottom() - 2));
    // Row 0 holds 0x000000 in the table and would otherwise be drawn black.
    const COLORREF c = CaptionColorTable[m_nRow].nId == kColorCommandFirst ? 0xFEFEFE : CaptionColorTable[m_nRow].color;
    p.setPen(Qt::black);
    p.setBrush(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    p.drawRect(sw);
    if (m_pMenu->m_nKind != 0 && m_pAction->isChecked()) {
      // The check mark.
      QPen pen(bSelected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text), 2);
      p.setPen(pen);
      const int x = r.left() + 5, y = r.top() + r.height() / 2;
      p.drawLine(x, y, x + 3, y + 3);
      p.drawLine(x + 3, y + 3, x + 9, y - 4);
    }
  }
  // The base handler is not called, so the item itself has to trigger its action and close the
  // menu.
  void mouseReleaseEvent(QMouseEvent*) override { m_pAction->trigger(); m_pMenu->close(); }
  // The widget covers its menu entry and receives the mouse, so it tells the menu which action is
  // active.
  void enterEvent(QEnterEvent*) override { m_pMenu->setActiveAction(m_pAction); update(); }

private:
  CColorMenu* m_pMenu;
  QAction* m_pAction;
  int m_nRow;
};

}  // namespace

CColorMenu::CColorMenu(int nKind, QWidget* pParent) : QMenu(pParent), m_nKind(nKind) {
  // The actions belong to the menu, and each action owns its item widget, so nothing here is
  // deleted by hand.
  for (const int* r = GetPaletteRows(nKind); *r >= 0; ++r) {
    const int id = CaptionColorTable[*r].nId;
    auto* a = new QWidgetAction(this);
    a->setText(QString::fromStdString(LoadUiString(id)));
    a->setData(id);
    a->setCheckable(true);
    a->setDefaultWidget(new ColorItem(this, a, *r));
    addAction(a);
  }
  // The signal names only the newly active action, but the one that lost the highlight must be
  // redrawn as well, so all items are updated.
  QObject::connect(this, &QMenu::hovered, this, [this](QAction*) {
    for (QAction* a : actions())
      if (auto* w = static_cast<QWidgetAction*>(a)->defaultWidget()) w->update();
  });
}

void CColorMenu::CheckColorCommand(int nCommand) {
  // Each item is set on its own, without an exclusive group. Ids start at 32000, so 0 matches no
  // item.
  for (QAction* a : actions()) a->setChecked(a->data().toInt() == nCommand);
}

int CColorMenu::Track(const QPoint& globalPos) {
  QAction* a = exec(globalPos);
  // A menu closed without a choice gives a null action, reported as 0, which is no row's id.
  return a ? a->data().toInt() : 0;
}
