// The subtitle card's initialisation window.
#include "devices/ui/CCodiInitDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/core/Resources.h"
#include "ui/qt/CEscapeKeyWatch.h"
#include "ui/qt/MessageBox.h"

// Runs an initialisation sequence behind a modal window, one step per timer tick, and gives that
// sequence its display and cancel calls. Run stores the sequence, arms the first tick and blocks
// in exec; OnStep then checks for a cancel, takes a step, and either closes the window or arms the
// next tick.
CCodiInitDlg::CCodiInitDlg(QWidget* pParent) : QDialog(pParent) {
  setWindowTitle("Codi Initialization");
  auto* top = new QVBoxLayout(this);
  m_pLine1 = new QLabel(this);
  m_pLine2 = new QLabel(this);
  m_pBar = new QProgressBar(this);
  top->addWidget(m_pLine1);
  top->addWidget(m_pLine2);
  top->addWidget(m_pBar);
  top->addWidget(new QLabel("[ Press ESC to Cancel ]", this));
  m_pBar->hide();
  m_pLine2->hide();
}

void CCodiInitDlg::SetLine(int nControl, const std::string& text) {
  (nControl == CCodiInitSequence::kLineFont ? m_pLine2 : m_pLine1)->setText(QString::fromStdString(text));
}

void CCodiInitDlg::ShowDetails(bool bShow) {
  m_pLine2->setVisible(bShow);
  m_pBar->setVisible(bShow);
}

void CCodiInitDlg::SetRange(int nLower, int nUpper) { m_pBar->setRange(nLower, nUpper); }
void CCodiInitDlg::SetPos(int nPos) { m_pBar->setValue(nPos); }

bool CCodiInitDlg::EscapePressed() {
  QApplication::processEvents();
  // The application's watch sees a press wherever the focus is; the window's own key handler backs it up.
  const bool watched = CEscapeKeyWatch::Get().TakePress();
  // Both sources are read on each call and the flag is cleared, so a press noticed by both counts
  // once.
  const bool own = m_bEscape;
  m_bEscape = false;
  return watched || own;
}

bool CCodiInitDlg::AskAbort() {
  return ShowMessageBox(this, "Abort CODI initialization ?", ReportButtons::YesNo, ReportIcon::Question) == IDYES;
}

void CCodiInitDlg::Pump() { QApplication::processEvents(); }

void CCodiInitDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    m_bEscape = true;
    return;
  }
  QDialog::keyPressEvent(e);
}

void CCodiInitDlg::OnStep() {
  if (m_pSeq == nullptr) return;
  if (m_pSeq->CheckCancel() || !m_pSeq->Step()) {
    // done closes the window with a result directly; reject is overridden to do nothing.
    done(QDialog::Rejected);
    return;
  }
  if (m_pSeq->Done()) {
    done(QDialog::Accepted);
    return;
  }
  // Armed only after the step has returned, so a slow step delays the next one and never overlaps
  // it.
  QTimer::singleShot(kStepMs, this, [this] { OnStep(); });
}

bool CCodiInitDlg::Run(CCodiInitSequence& seq) {
  m_pSeq = &seq;
  // An Escape typed before the window does not cancel it.
  CEscapeKeyWatch::Get().TakePress();
  m_bEscape = false;
  QTimer::singleShot(kStepMs, this, [this] { OnStep(); });
  const bool ok = exec() == QDialog::Accepted;
  // The sequence belongs to the caller; with the pointer cleared, a late tick returns at once.
  m_pSeq = nullptr;
  return ok;
}
