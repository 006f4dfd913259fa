// The reporter of the interactive face.
#include "app/CShellReporter.h"

#include <QApplication>
#include <QGuiApplication>

#include "app/CMainFrame.h"
#include "app/CStringTable.h"
#include "ui/core/Resources.h"
#include "ui/qt/CEscapeKeyWatch.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

void CShellReporter::SetFrame(CMainFrame* p) {
  m_pFrame = p;
  CEscapeKeyWatch::Get();  // Escape presses are followed from the first window on
}

void CShellReporter::Message(const std::string& text, ReportIcon icon) {
  ShowMessageBox(m_pFrame, text, ReportButtons::Ok, icon);
}

ReportAnswer CShellReporter::Ask(const std::string& text, ReportButtons buttons, ReportAnswer, ReportIcon icon) {
  return ButtonIdToAnswer(ShowMessageBox(m_pFrame, text, buttons, icon));
}

ReportAnswer CShellReporter::AskTitled(const std::string& title, const std::string& text, ReportButtons buttons,
                                       ReportAnswer, ReportIcon icon) {
  return ButtonIdToAnswer(ShowMessageBox(m_pFrame, text, buttons, icon, title));
}

void CShellReporter::ProgressStart(const std::string& text, int range) {
  if (m_pFrame) m_pFrame->BeginProgressText(0, range, text);
}

void CShellReporter::ProgressStep(int position) {
  if (m_pFrame) m_pFrame->StepProgress(position);
  // Long operations step the bar from their loop: keep the window painted meanwhile.
  PumpWaitingMessages();
}

void CShellReporter::ProgressEnd() {
  if (m_pFrame) m_pFrame->EndProgress();
}

bool CShellReporter::EscapePressed() {
  // The key presses waiting in the queue are seen first, as a key-state query would see them.
  QCoreApplication::processEvents();
  return CEscapeKeyWatch::Get().TakePress();
}

std::string CShellReporter::StringText(int id) const {
  const char* s = LoadStringText(id);
  return s ? s : "";
}
