// The dialog base of the waveform and full-size image windows: a template dialog that always has no parent
// and exchanges no data of its own.
#pragma once

#include "ui/qt/CDialog.h"

class CDialogExVisual : public CDialog {
public:
  // The parent argument is ignored: the dialog is always built without a parent.
  explicit CDialogExVisual(int nTemplate, QWidget* /*pParent*/ = nullptr) : CDialog(nTemplate, nullptr) {}
  static constexpr const char* kClassName = "CDialogExVisual";

protected:
  void DoDataExchange(CDataExchange&) override {}
};
