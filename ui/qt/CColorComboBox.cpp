// The caption colour combo box.
#include "ui/qt/CColorComboBox.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/core/StringTable.h"

namespace {

// A COLORREF has red in its low byte, so the channels are passed one by one: 0xFFFF00 becomes red
// 0, green 255, blue 255.
QColor Rgb(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

class ColorItemDelegate : public QStyledItemDelegate {
public:
  // The combo box is also the delegate's parent, so m_pOwner stays valid as long as the delegate
  // is in use.
  explicit ColorItemDelegate(CColorComboBox* pOwner) : QStyledItemDelegate(pOwner), m_pOwner(pOwner) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const bool bSelected = opt.state & QStyle::State_Selected;
    const bool bEnabled = opt.state & QStyle::State_Enabled;
    const QPalette& pal = opt.palette;
    p->save();
    p->fillRect(opt.rect, bSelected ? pal.color(QPalette::Highlight)
                          : bEnabled ? pal.color(QPalette::Base) : pal.color(QPalette::Button));
    // The table row, not the position in the list: the first item of the default palette carries
    // row 8.
    const int row = index.data(Qt::UserRole).toInt();
    // A row outside the table paints the background only.
    if (index.row() >= 0 && row >= 0 && row < kCaptionColorRows) {
      const QRect sw(opt.rect.left() + 4, opt.rect.top() + 1, 20, opt.rect.height() - 2);
      p->setPen(bEnabled ? QColor(Qt::black) : pal.color(QPalette::Disabled, QPalette::Text));
      // A one-pixel pen draws a rectangle one pixel larger than its size, hence the -1. The frame
      // then covers the 20 pixel swatch exactly, and the fill keeps 1 pixel clear of it.
      p->drawRect(sw.adjusted(0, 0, -1, -1));
      COLORREF c = CaptionColorTable[row].color;
      // Rows 1 to 8 map to custom colours 0 to 7; row 0 has none.
      if (m_pOwner->m_nKind == 3 && row >= 1 && row <= 8) c = m_pOwner->m_customColors[row - 1];
      p->fillRect(sw.adjusted(1, 1, -1, -1), bEnabled ? Rgb(c) : pal.color(QPalette::Disabled, QPalette::Text));
      p->setPen(bSelected ? pal.color(QPalette::HighlightedText)
                : bEnabled ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text));
      p->drawText(opt.rect.adjusted(28, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    }
    p->restore();
  }

private:
  CColorComboBox* m_pOwner;
};

}  // namespace

CColorComboBox::CColorComboBox(QWidget* pParent) : QComboBox(pParent) {
  // Palette kind 1 lists rows 1 to 8 in order, which matches the row - 1 index used in painting.
  // The loop does not look for the end mark, so that palette must keep at least eight entries.
  const int* rows = GetPaletteRows(1);
  for (int i = 0; i < 8; ++i) m_customColors[i] = CaptionColorTable[rows[i]].color;
  setItemDelegate(new ColorItemDelegate(this));
}

void CColorComboBox::FillColors(int nKind) {
  clear();
  // Kind 0 has no palette of its own, so GetPaletteRows(0) yields the default one.
  const int* rows = (nKind == 3 || nKind == 1) ? GetPaletteRows(1) : GetPaletteRows(0);
  for (const int* r = rows; *r >= 0; ++r)
    addItem(QString::fromStdString(LoadUiString(CaptionColorTable[*r].nId)), *r);
  // m_nKind changes last, so slots that run on the index changes above still see the previous
  // kind.
  setCurrentIndex(0);
  m_nKind = nKind;
}

void CColorComboBox::SetCustomColor(int nIndex, COLORREF color) {
  if (nIndex < 0 || nIndex > 7) return;
  m_customColors[nIndex] = color;
  update();
}

int CColorComboBox::GetSelectedRow() const {
  // Without this test a missing selection would convert to 0, which is a real row.
  return currentIndex() < 0 ? -1 : currentData(Qt::UserRole).toInt();
}
