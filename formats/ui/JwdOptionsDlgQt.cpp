// The window of the JWD import's program choice (see JwdOptionsDlgQt.h).
#include "formats/ui/JwdOptionsDlgQt.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "formats/broadcast/CJwdFile.h"

namespace {
// Lets the operator choose one of the JWD programs in a modal Qt window built afresh on each call.
// Radio button ids are the program indexes, so the choice goes in from the rules object and back
// to it without a lookup table. A test hook, when set, replaces the modal run; the dialog's result
// then decides, so a hook that never accepts it counts as Cancel.
void (*g_testHook)(QDialog&) = nullptr;
}  // namespace

void SetJwdOptionsTestHook(void (*hook)(QDialog& dialog)) { g_testHook = hook; }

bool PresentJwdOptions(CJwdOptionsDlg& dlg) {
  QDialog dialog;
  dialog.setWindowTitle(QString::fromUtf8(CJwdOptionsDlg::kTitle));
  auto* layout = new QVBoxLayout(&dialog);
  auto* group = new QGroupBox(QString::fromUtf8(CJwdOptionsDlg::kGroup), &dialog);
  auto* groupLayout = new QVBoxLayout(group);
  auto* buttons = new QButtonGroup(&dialog);
  for (int p = 0; p < CJwdOptionsDlg::kPrograms; ++p) {
    auto* radio = new QRadioButton(QString::fromStdString(CJwdOptionsDlg::ProgramName(p)), group);
    radio->setObjectName(QString("program%1").arg(p));
    buttons->addButton(radio, p);
    groupLayout->addWidget(radio);
  }
  // button() gives null for an index outside 0 to kPrograms - 1, and then no radio starts checked.
  if (QAbstractButton* current = buttons->button(dlg.m_nProgram)) current->setChecked(true);
  layout->addWidget(group);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(box);
  // A test hook chooses and closes the dialog itself; the operator answers the modal run.
  const bool ok = g_testHook ? (g_testHook(dialog), dialog.result() == QDialog::Accepted)
                             : dialog.exec() == QDialog::Accepted;
  // Cancel skips this, leaving the caller's program as it was.
  if (ok) dlg.SetProgram(buttons->checkedId());
  return ok;
}
