// The colour swatch button.
#include "ui/qt/CColorButton.h"

#include <QPainter>
#include <QStyleOptionFrame>

void CColorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  p.fillRect(r, palette().color(QPalette::Button));
  const bool bSunken = m_bActive && isDown();
  // The edge: light on the top and left when raised, dark when sunken.
  const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
  p.setPen(bSunken ? dark : light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(bSunken ? light : dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  r.adjust(5, 5, -5, -5);
  p.fillRect(r, m_bActive ? QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color))
                          : palette().color(QPalette::Disabled, QPalette::Text));
}
