// The combo box with grey items.
#include "ui/qt/CComboBoxWithGrays.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace {
class GrayItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const QVariant data = index.data(Qt::UserRole);
    // Items without data or with -1 are left unpainted. This has to come before the grey test,
    // because -1 has every bit set and would count as unavailable.
    if (!data.isValid() || data.toInt() == -1) return;
    // 0x10000003 is grey and carries the value 3; plain 3 is drawn normally.
    const bool bGrey = CComboBoxWithGrays::IsUnavailable(data.toInt());
    const bool bSelected = opt.state & QStyle::State_Selected;
    p->save();
    p->fillRect(opt.rect, bSelected ? opt.palette.color(QPalette::Highlight) : opt.palette.color(QPalette::Base));
    // Grey takes precedence over the highlighted text colour, so an unavailable item still looks
    // unavailable on the highlight background.
    p->setPen(bGrey ? opt.palette.color(QPalette::Disabled, QPalette::Text)
              : bSelected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text));
    p->drawText(opt.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                index.data().toString());
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    // Rows are 15 pixels high whatever the font; only the width comes from the text.
    return {QStyledItemDelegate::sizeHint(opt, index).width(), 15};
  }
};
}  // namespace

CComboBoxWithGrays::CComboBoxWithGrays(QWidget* pParent) : QComboBox(pParent) {
  setItemDelegate(new GrayItemDelegate(this));
}

void CComboBoxWithGrays::AddItem(const std::string& strText, int nData) {
  // The number is stored under Qt::UserRole, the default role, where the delegate and GetItemData
  // read it.
  addItem(QString::fromStdString(strText), nData);
}
