// The toolbar customisation dialog.
#include "ui/qt/CToolbarCustomizeDlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The buttons of a bar as the dialog lists them: every action but the separators.
std::vector<QAction*> BarButtons(const QToolBar* bar) {
  std::vector<QAction*> out;
  for (QAction* a : bar->actions())
    if (!a->isSeparator()) out.push_back(a);
  return out;
}

// A button with neither text nor tooltip is listed by its command number, which is 0 if the
// property is not set.
QString ButtonName(const QAction* a) {
  QString name = a->text();
  if (name.isEmpty()) name = a->toolTip();
  if (name.isEmpty()) name = QString("Command %1").arg(a->property("quilloCommand").toInt());
  return name;
}
}  // namespace

CToolbarCustomizeDlg::CToolbarCustomizeDlg(std::vector<QToolBar*> bars, std::function<void(QToolBar*)> onReset,
                                           QWidget* pParent)
    : QDialog(pParent), m_bars(std::move(bars)), m_onReset(std::move(onReset)) {
  setWindowTitle("Customize");
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel("&Toolbars:", this));
  m_pBars = new QListWidget(this);
  m_pBars->setObjectName("toolbars");
  // Row i of the list stands for m_bars[i], and the handlers rely on that order. The bars are kept
  // as plain pointers and must outlive the dialog.
  for (QToolBar* bar : m_bars) {
    auto* item = new QListWidgetItem(bar->windowTitle(), m_pBars);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // isHidden tells the bar's own state; isVisible would also be false while the window around it
    // is not shown.
    item->setCheckState(bar->isHidden() ? Qt::Unchecked : Qt::Checked);
  }
  m_pBars->setMaximumHeight(90);
  top->addWidget(m_pBars);
  top->addWidget(new QLabel("&Buttons:", this));
  m_pButtons = new QListWidget(this);
  m_pButtons->setObjectName("buttons");
  m_pButtons->setIconSize(QSize(20, 20));
  top->addWidget(m_pButtons, 1);
  auto* row = new QHBoxLayout;
  m_pReset = new QPushButton("&Reset", this);
  auto* close = new QPushButton("Close", this);
  close->setDefault(true);
  row->addWidget(m_pReset);
  row->addStretch(1);
  row->addWidget(close);
  top->addLayout(row);
  resize(360, 460);

  // Connected after the toolbar list is filled, so building its items does not show or hide any
  // bar.
  connect(m_pBars, &QListWidget::currentRowChanged, this, [this](int) { FillButtons(); });
  connect(m_pBars, &QListWidget::itemChanged, this, [this](QListWidgetItem* i) { OnBarItemChanged(i); });
  connect(m_pButtons, &QListWidget::itemChanged, this, [this](QListWidgetItem* i) { OnButtonItemChanged(i); });
  connect(m_pReset, &QPushButton::clicked, this, [this] { OnReset(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // With no bars this still runs FillButtons, which leaves the list empty and Reset disabled.
  SelectToolbar(0);
}

QToolBar* CToolbarCustomizeDlg::CurrentBar() const {
  const int i = m_pBars->currentRow();
  return i >= 0 && i < static_cast<int>(m_bars.size()) ? m_bars[i] : nullptr;
}

void CToolbarCustomizeDlg::SelectToolbar(int nIndex) {
  if (nIndex >= 0 && nIndex < m_pBars->count()) m_pBars->setCurrentRow(nIndex);
  // Needed when the row was already current, as no change signal comes then.
  FillButtons();
}

void CToolbarCustomizeDlg::FillButtons() {
  // Setting an item's flags and check state raises itemChanged. Without this guard the handler
  // would see a new item as unchecked and hide its button on the bar.
  m_bFilling = true;
  m_pButtons->clear();
  if (QToolBar* bar = CurrentBar()) {
    for (QAction* a : BarButtons(bar)) {
      auto* item = new QListWidgetItem(a->icon(), ButtonName(a), m_pButtons);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(a->isVisible() ? Qt::Checked : Qt::Unchecked);
    }
  }
  m_pReset->setEnabled(CurrentBar() != nullptr);
  m_bFilling = false;
}

void CToolbarCustomizeDlg::OnBarItemChanged(QListWidgetItem* pItem) {
  const int i = m_pBars->row(pItem);
  if (i < 0 || i >= static_cast<int>(m_bars.size())) return;
  m_bars[i]->setVisible(pItem->checkState() == Qt::Checked);
}

void CToolbarCustomizeDlg::OnButtonItemChanged(QListWidgetItem* pItem) {
  if (m_bFilling) return;
  QToolBar* bar = CurrentBar();
  if (!bar) return;
  // The list is built again with the same filter, so rows match: for actions A, separator, B, row
  // 1 is B, although B is action 2 of the bar.
  const std::vector<QAction*> buttons = BarButtons(bar);
  const int i = m_pButtons->row(pItem);
  if (i >= 0 && i < static_cast<int>(buttons.size())) buttons[i]->setVisible(pItem->checkState() == Qt::Checked);
}

void CToolbarCustomizeDlg::OnReset() {
  QToolBar* bar = CurrentBar();
  if (!bar) return;
  // All buttons are shown first so that the callback, which may be empty, has the last word on
  // what stays visible. The list is then refilled, since these changes bypass its items.
  for (QAction* a : BarButtons(bar)) a->setVisible(true);
  if (m_onReset) m_onReset(bar);
  FillButtons();
}
