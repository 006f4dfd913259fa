// "Shot Change Detection Options": the old or the new detection method and the new method's threshold
// (1.0 to 250.0, its controls enabled only with the new method).
#pragma once

#include "ui/qt/CDialog.h"

class CShotChangeDlg : public CDialog {
public:
  static constexpr int kTemplate = 444;
  explicit CShotChangeDlg(QWidget* pParent = nullptr) : CDialog(kTemplate, pParent) {}

  // Shows the dialog with the values; on OK writes them back and returns TRUE.
  bool Edit(int* pMethod, double* pThreshold);

  int m_nMethod = 0;
  double m_dThreshold = 25.0;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void UpdateEnabling();
};
