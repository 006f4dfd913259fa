// Message boxes on QMessageBox.
#include "ui/qt/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/core/Resources.h"

namespace {
// Shows a modal message box and returns the pressed button as an id such as IDOK, which
// ButtonIdToAnswer can turn into a ReportAnswer. If a hook is installed, it answers in place of
// the box. The hook is one static shared by all callers and has no lock, so setting it and showing
// boxes belong on one thread.
MessageBoxHook& Hook() {
  static MessageBoxHook s_hook;
  return s_hook;
}
}  // namespace

// An empty hook brings the real boxes back.
void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }
bool HasMessageBoxHook() { return static_cast<bool>(Hook()); }

ReportAnswer ButtonIdToAnswer(int nId) {
  switch (nId) {
    case IDOK: return ReportAnswer::Ok;
    case IDYES: return ReportAnswer::Yes;
    case IDNO: return ReportAnswer::No;
    case IDABORT: return ReportAnswer::Abort;
    case IDRETRY: return ReportAnswer::Retry;
    case IDIGNORE: return ReportAnswer::Ignore;
    // IDCANCEL and any id not listed above count as Cancel.
    default: return ReportAnswer::Cancel;
  }
}

int ShowMessageBox(QWidget* pParent, const std::string& strText, ReportButtons buttons, ReportIcon icon,
                   const std::string& strCaption) {
  // The hook runs before any widget is created, and its result is returned unchecked.
  if (Hook()) return Hook()({strText, strCaption, buttons, icon});
  QMessageBox box(pParent);
  box.setWindowTitle(QString::fromStdString(strCaption));
  box.setText(QString::fromStdString(strText));
  switch (icon) {
    case ReportIcon::Information: box.setIcon(QMessageBox::Information); break;
    case ReportIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case ReportIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case ReportIcon::Question: box.setIcon(QMessageBox::Question); break;
    case ReportIcon::None: break;
  }
  struct B {
    QMessageBox::StandardButton q;
    int id;
  };
  // One list both chooses the buttons and translates the answer, so a button added here needs its
  // id beside it.
  std::vector<B> list;
  switch (buttons) {
    case ReportButtons::Ok: list = {{QMessageBox::Ok, IDOK}}; break;
    case ReportButtons::OkCancel: list = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case ReportButtons::YesNo: list = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case ReportButtons::YesNoCancel:
      list = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case ReportButtons::AbortRetryIgnore:
      list = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case ReportButtons::RetryCancel: list = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
  }
  QMessageBox::StandardButtons all;
  for (const B& b : list) all |= b.q;
  box.setStandardButtons(all);
  // Blocks the caller but runs a nested event loop, so timers and posted messages still arrive
  // meanwhile.
  box.exec();
  const auto pressed = box.standardButton(box.clickedButton());
  for (const B& b : list)
    if (b.q == pressed) return b.id;
  // Closed with the window's close button: No for Yes/No, else Cancel.
  return buttons == ReportButtons::YesNo ? IDNO : IDCANCEL;
}
