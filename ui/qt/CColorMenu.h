// The caption colour pop-up menu: one owner-drawn item per palette row (a swatch and the colour's name; the
// "Default" swatch near white), command id = the row's id 32000 to 32018. The owner checks the current
// colour's item; a menu of kind 0 never shows check marks.
#pragma once

#include <QMenu>

#include "ui/core/CaptionColorTable.h"

class CColorMenu : public QMenu {
public:
  explicit CColorMenu(int nKind, QWidget* pParent = nullptr);
  // Checks the item of the command (0 clears every check).
  void CheckColorCommand(int nCommand);
  // Runs the menu at the point; the chosen command id, 0 when none.
  int Track(const QPoint& globalPos);
  int m_nKind;
};
