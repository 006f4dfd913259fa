// A combo box of caption colours: each item a swatch framed in black and the colour's name; the item data
// is the row of the caption colour table. Kind 3 draws the eight custom colours in place of the table's.
#pragma once

#include <QComboBox>

#include "ui/core/CaptionColorTable.h"

class CColorComboBox : public QComboBox {
public:
  explicit CColorComboBox(QWidget* pParent = nullptr);
  // Kind 3: the eight caption colours drawn with the custom colours; kind 1: palette kind 1; any other
  // kind (2 included): the default palette. Selects item 0.
  void FillColors(int nKind);
  // Index 0 to 7 replaces that custom colour; other indexes are ignored.
  void SetCustomColor(int nIndex, COLORREF color);
  // The table row of the selected item, -1 when none.
  int GetSelectedRow() const;

  int m_nKind = 0;
  COLORREF m_customColors[8];
};
