/*
 * Builds a small modal text editor in code and lets the caller's function decide whether OK may
 * close it. A refused text stays in the editor with the reason shown above it, so the user can
 * correct it and try again. The caller's string changes only once a text has been taken.
 */
#include "app/CTimeToolDlgs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Reporter.h"
#include "ui/qt/MessageBox.h"

bool CNonLinearShrinkDlg::Edit(QWidget* pParent, std::string& strAnchors,
                               const std::function<std::string(const std::string&)>& apply) {
  QDialog dlg(pParent);
  dlg.setWindowTitle("Non-Linear Shrink Timecode");
  auto* lay = new QVBoxLayout(&dlg);
  auto* help = new QLabel(
      "Enter anchor points, one a line, as OLD=NEW (for example 00:10:00:00=00:09:36:00).\n"
      "Between two anchors the start times move in proportion, and so do those before the first\n"
      "anchor, counted from 00:00:00:00; after the last anchor they move by its shift.\n"
      "Both columns must grow from line to line.");
  lay->addWidget(help);
  // Created without a parent; adding it to the layout hands it to the dialog, which deletes it.
  auto* edit = new QPlainTextEdit(QString::fromStdString(strAnchors));
  edit->setObjectName("anchors");
  edit->setMinimumSize(360, 140);
  lay->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  lay->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  // Capturing the locals by reference works because exec() below runs the handler before this
  // function returns.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
    const std::string text = edit->toPlainText().toStdString();
    const std::string why = apply(text);
    if (!why.empty()) {
      ShowMessageBox(&dlg, why, ReportButtons::Ok, ReportIcon::Warning);
      return;
    }
    strAnchors = text;
    dlg.accept();
  });
  return dlg.exec() == QDialog::Accepted;
}
