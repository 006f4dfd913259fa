// The subtitle card's Colors setup page.
#include "devices/ui/CCodiSetupColors.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Edits the default foreground colour and eight body and edge colours on a working copy, m_rules.
// Load fills the copy from the block and Refill draws it; a picked colour passes through SetColour
// into the copy, and Store writes the copy back to a block.
QColor ToQ(CapDevRgb c) { return QColor(c.R, c.G, c.B); }

void Paint(QPushButton* b, CapDevRgb c) {
  QPixmap pm(28, 14);
  pm.fill(ToQ(c));
  b->setIcon(QIcon(pm));
}

}  // namespace

void CCodiSetupColorsRules::Load(const CaptionDeviceBlock& b) {
  // The block counts colours from 1, the list from 0: a DefForgndIndex of 7 becomes 6, "White".
  m_ForegroundIndex = b.DefForgndIndex - 1;
  for (int i = 0; i < 8; ++i) {
    m_Body[i] = b.CardColors[i];
    m_Edge[i] = b.CardEdgeColors[i];
  }
}

void CCodiSetupColorsRules::Store(CaptionDeviceBlock& b) const {
  b.DefForgndIndex = m_ForegroundIndex + 1;
  for (int i = 0; i < 8; ++i) {
    b.CardColors[i] = m_Body[i];
    b.CardEdgeColors[i] = m_Edge[i];
  }
}

CCodiSetupColors::CCodiSetupColors(QWidget* pParent) : QWidget(pParent) {
  auto* top = new QVBoxLayout(this);
  m_pForeground = new QComboBox(this);
  top->addWidget(new QLabel("Foreground Color:", this));
  top->addWidget(m_pForeground);
  auto* grid = new QGridLayout;
  for (int i = 0; i < 8; ++i) {
    grid->addWidget(new QLabel(CCodiSetupColorsRules::kNames[i], this), i, 0);
    m_pBody[i] = new QPushButton(this);
    m_pEdge[i] = new QPushButton(this);
    grid->addWidget(m_pBody[i], i, 1);
    grid->addWidget(m_pEdge[i], i, 2);
    for (bool edge : {false, true}) {
      QPushButton* b = edge ? m_pEdge[i] : m_pBody[i];
      // i and edge are captured by value because the click comes long after the loop has ended.
      connect(b, &QPushButton::clicked, this, [this, i, edge] {
        const CapDevRgb now = edge ? m_rules.m_Edge[i] : m_rules.m_Body[i];
        const QColor c = QColorDialog::getColor(ToQ(now), this);
        // A cancelled colour dialog returns an invalid colour, which leaves the entry alone.
        if (c.isValid())
          SetColour(i, edge, {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                              static_cast<uint8_t>(c.blue())});
      });
    }
  }
  top->addLayout(grid);
}

void CCodiSetupColors::Refill() {
  // The choice comes from m_rules because clear() drops the combo's own. An index outside 0 to 7
  // is shown as no selection.
  const int keep = m_rules.m_ForegroundIndex;
  m_pForeground->clear();
  for (int i = 0; i < 8; ++i) {
    QPixmap pm(28, 14);
    pm.fill(ToQ(m_rules.m_Body[i]));
    m_pForeground->addItem(QIcon(pm), CCodiSetupColorsRules::kNames[i]);
  }
  m_pForeground->setCurrentIndex(keep >= 0 && keep < 8 ? keep : -1);
  for (int i = 0; i < 8; ++i) {
    Paint(m_pBody[i], m_rules.m_Body[i]);
    Paint(m_pEdge[i], m_rules.m_Edge[i]);
  }
}

void CCodiSetupColors::Load(const CaptionDeviceBlock& block) {
  m_rules.Load(block);
  Refill();
}

void CCodiSetupColors::SetColour(int i, bool bEdge, CapDevRgb c) {
  if (i < 0 || i > 7) return;
  (bEdge ? m_rules.m_Edge : m_rules.m_Body)[i] = c;
  // Refill selects from m_ForegroundIndex, so the user's current choice must be saved first or it
  // would be lost.
  if (m_pForeground->currentIndex() >= 0) m_rules.m_ForegroundIndex = m_pForeground->currentIndex();
  Refill();
}

void CCodiSetupColors::Store(CaptionDeviceBlock& block) {
  // With nothing selected the loaded index is kept: a DefForgndIndex of 0 loads as -1 and is
  // stored as 0 again.
  if (m_pForeground->currentIndex() >= 0) m_rules.m_ForegroundIndex = m_pForeground->currentIndex();
  m_rules.Store(block);
}

CCodiSetupColors* CreateCodiSetupColors(QWidget* pParent, const CaptionDeviceBlock& block) {
  auto* p = new CCodiSetupColors(pParent);
  p->Load(block);
  return p;
}
