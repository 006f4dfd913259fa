// "Codi Initialization" (156): the window of the subtitle card's initialisation. It advances the sequence
// one step per tick of its 50 ms timer (each tick posts the step message to itself), shows the two text
// lines and the progress bar, and offers "[ Press ESC to Cancel ]": Escape answered Yes to "Abort CODI
// initialization ?" cancels (9310, never shown). The facade runs it through ICodiInitUi.
#pragma once

#include <QDialog>

#include "devices/CCodiInitSequence.h"

class QLabel;
class QProgressBar;

class CCodiInitDlg : public QDialog, public ICodiInitUi {
public:
  static constexpr int kStepMs = 50;
  explicit CCodiInitDlg(QWidget* pParent = nullptr);

  // ICodiInitUi
  void SetLine(int nControl, const std::string& text) override;
  void ShowDetails(bool bShow) override;
  void SetRange(int nLower, int nUpper) override;
  void SetPos(int nPos) override;
  bool EscapePressed() override;
  bool AskAbort() override;
  void Pump() override;
  bool Run(CCodiInitSequence& seq) override;

  QLabel* m_pLine1;
  QLabel* m_pLine2;
  QProgressBar* m_pBar;

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void reject() override {}   // Escape is a request to cancel, not a close

private:
  void OnStep();
  CCodiInitSequence* m_pSeq = nullptr;
  bool m_bEscape = false;
};
