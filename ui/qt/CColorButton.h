// A colour swatch button: a raised button face with the colour inset 5 pixels, sunken while pressed, grey
// when inactive.
#pragma once

#include <QAbstractButton>

#include "ui/core/CaptionColorTable.h"

class CColorButton : public QAbstractButton {
public:
  explicit CColorButton(QWidget* pParent = nullptr) : QAbstractButton(pParent) {}
  bool m_bActive = true;
  COLORREF m_color = 0;

protected:
  void paintEvent(QPaintEvent*) override;
  QSize sizeHint() const override { return {40, 24}; }
};
