// The DVD colour palette dialog.
#include "app/CDvdPaletteDlg.h"

#include <QPainter>

#include "app/resources/ControlIds.h"
#include "ui/core/Resources.h"
#include "ui/qt/CColorButton.h"

// Picks one of sixteen palette colours and returns it to the caller on OK. The rules object holds
// the palette, the incoming colour and the current one; SelectEntry is the one path by which the
// dialog changes the current colour, refreshing the three texts and asking for a repaint of the
// frame.
CDvdPaletteRules::CDvdPaletteRules(const std::array<COLORREF, 16>& palette, COLORREF color)
    : m_palette(palette), m_color(color), m_colorIn(color) {}

// Compares with the incoming colour, so later selections do not alter the answer. A colour outside
// the palette starts at entry 0, and OK without a click then returns entry 0's colour.
int CDvdPaletteRules::InitialEntry() const {
  for (int i = 0; i < 16; ++i)
    if (m_palette[static_cast<size_t>(i)] == m_colorIn) return i;
  return 0;
}

void CDvdPaletteRules::Select(int i) {
  if (i >= 0 && i < 16) m_color = m_palette[static_cast<size_t>(i)];
}

bool CDvdPaletteDlg::PickColor(const std::array<COLORREF, 16>& palette, COLORREF& color, QWidget* pParent) {
  CDvdPaletteDlg dlg(palette, color, pParent);
  if (dlg.DoModal() != IDOK) return false;
  color = dlg.m_rules.m_color;
  return true;
}

CDvdPaletteDlg::CDvdPaletteDlg(const std::array<COLORREF, 16>& palette, COLORREF color, QWidget* pParent)
    : CDialog(IDD_DVD_COLOR_PALETTE, pParent), m_rules(palette, color) {
  // The swatches take the places of their template's placeholders, four to a row.
  for (int i = 0; i < 16; ++i) {
    auto* b = new CColorButton(this);
    if (QWidget* place = GetDlgItem(IDC_DVD_COLOR_PALETTE_1288_AREA + i)) {
      b->setGeometry(place->geometry());
      place->hide();
    }
    b->m_color = m_rules.m_palette[static_cast<size_t>(i)];
    QObject::connect(b, &QAbstractButton::clicked, this, [this, i] { SelectEntry(i); });
    m_swatches[static_cast<size_t>(i)] = b;
  }
}

void CDvdPaletteDlg::OnInitDialog() { SelectEntry(m_rules.InitialEntry()); }

void CDvdPaletteDlg::SelectEntry(int i) {
  m_rules.Select(i);
  SetControlText(IDC_DVD_COLOR_PALETTE_RED_TEXT, m_rules.RedText());
  SetControlText(IDC_DVD_COLOR_PALETTE_GREEN_TEXT, m_rules.GreenText());
  SetControlText(IDC_DVD_COLOR_PALETTE_BLUE_TEXT, m_rules.BlueText());
  // The frame's colour is drawn in paintEvent, so it changes only with a repaint.
  update();
}

void CDvdPaletteDlg::paintEvent(QPaintEvent* e) {
  CDialog::paintEvent(e);
  QWidget* frame = GetDlgItem(IDC_DVD_COLOR_PALETTE_BLUE_AREA);
  if (!frame) return;
  QPainter p(this);
  const QRect r = frame->geometry();
  p.setPen(Qt::black);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  const COLORREF c = m_rules.m_color;
  // COLORREF keeps red in the low byte: 0x0000FF fills the frame with pure red.
  p.fillRect(r.adjusted(1, 1, -1, -1), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}
