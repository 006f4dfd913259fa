// The first-frame time code dialog and the time-code mode dialog.
#include "ui/qt/CTimeCodeChoiceDlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

namespace {
// Two modal dialogs put Qt controls over choice members inherited from their rule classes. DoModal
// calls InitDialog to copy those members into the controls, runs the event loop, and turns the
// result into IDOK or IDCANCEL. OK leads to the accept override, which copies the controls back
// before closing; the first dialog also lets its rules refuse the entry and then stays open. A
// radio button's position in its array is the number stored in the member.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Both buttons start without a parent and get one when the caller adds the row to the dialog's
// grid. Because accept is virtual, connecting to QDialog::accept still runs the override of the
// dialog passed in. The OK button goes back through the reference for the caller to keep.
QLayout* OkCancel(QDialog* d, QPushButton*& ok) {
  ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// The position is the mode number held in m_nImportMode and m_nConvertMode, so 2 means PAL;
// reordering the texts would change what stored numbers mean.
const char* const kModes[] = {"NTSC Non-Drop Frame (30 fps)", "NTSC Drop Frame (29.97 fps)", "PAL (25 fps)",
                              "FILM (24 fps)"};
}  // namespace

// ---- First-frame time code ------------------------------------------------------------------------------

CTimeCodeOffsetDlg::CTimeCodeOffsetDlg(QWidget* pParent) : QDialog(pParent) {
  setWindowTitle("Select Starting Time Code");
  auto* lay = new QGridLayout(this);
  auto* intro = new QLabel(
      "Quillora needs to know the time code value for the first video frame in the video file. Please select one "
      "of the following options.");
  intro->setWordWrap(true);
  lay->addWidget(intro, 0, 0, 1, 2);
  // The order must agree with kFromFile and kFromSettings, which index m_pChoices in InitDialog.
  const char* texts[] = {"Use Start Time Zero (no offset):", "Use Start Time read from Video File:",
                         "Use Start Time from Video Settings:", "Manually Enter the desired Start Time:"};
  m_pGroup = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    m_pChoices[i] = new QRadioButton(texts[i]);
    m_pGroup->addButton(m_pChoices[i], i);
    lay->addWidget(m_pChoices[i], i + 1, 0);
  }
  m_pFileLabel = new QLabel;
  m_pSettingsLabel = new QLabel;
  m_pManual = new QLineEdit;
  m_pManual->setMaxLength(11);
  // Choice i sits in grid row i + 1, so the value for choice 1, the video file, belongs in row 2,
  // and the manual field for choice 3 in row 4.
  lay->addWidget(m_pFileLabel, 2, 1);
  lay->addWidget(m_pSettingsLabel, 3, 1);
  lay->addWidget(m_pManual, 4, 1);
  lay->addLayout(OkCancel(this, m_pOk), 5, 0, 1, 2);
  // idClicked comes from clicks only, not from setChecked, which is why InitDialog sets the manual
  // field's enabling itself. The choice is stored at once, so after a cancel m_nChoice holds the
  // last one clicked.
  connect(m_pGroup, &QButtonGroup::idClicked, this, [this](int id) {
    m_nChoice = id;
    m_pManual->setEnabled(ManualEnabled());
  });
}

void CTimeCodeOffsetDlg::InitDialog() {
  InitChoice();
  m_pChoices[kFromFile]->setEnabled(FileChoiceEnabled());
  m_pChoices[kFromSettings]->setEnabled(SettingsChoiceEnabled());
  m_pFileLabel->setText(Q(m_strFileShown));
  m_pSettingsLabel->setText(Q(m_strSettingsShown));
  // By now m_nChoice must be 0 to 3, as it indexes the four buttons directly.
  m_pChoices[m_nChoice]->setChecked(true);
  m_pManual->setText(Q(m_strManual));
  m_pManual->setEnabled(ManualEnabled());
}

int CTimeCodeOffsetDlg::DoModal() {
  InitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Accept takes only the message to fill, so the controls must be copied into the members before it
// is called. If it refuses, the base accept is not reached, exec keeps running, and the members
// keep the refused values until the next OK.
void CTimeCodeOffsetDlg::accept() {
  m_nChoice = m_pGroup->checkedId();
  m_strManual = m_pManual->text().toStdString();
  if (!Accept(m_strLastMessage)) {
    ShowMessageBox(this, m_strLastMessage, ReportButtons::Ok, ReportIcon::Error);
    m_pManual->setFocus();
    return;
  }
  QDialog::accept();
}

// ---- Time-code mode -------------------------------------------------------------------------------------

CTimeCodeModeDlg::CTimeCodeModeDlg(QWidget* pParent) : QDialog(pParent) {
  setWindowTitle("Time Code Mode");
  auto* lay = new QGridLayout(this);
  m_pDocMode = new QLabel;
  m_pDocRate = new QLabel;
  m_pFileRate = new QLabel;
  m_pFileDrop = new QLabel;
  lay->addWidget(new QLabel("Document time code mode:"), 0, 0);
  lay->addWidget(m_pDocMode, 0, 1);
  lay->addWidget(new QLabel("Document frame rate:"), 1, 0);
  lay->addWidget(m_pDocRate, 1, 1);
  lay->addWidget(new QLabel("Frame rate in the file:"), 2, 0);
  lay->addWidget(m_pFileRate, 2, 1);
  lay->addWidget(new QLabel("Drop mode in the file:"), 3, 0);
  lay->addWidget(m_pFileDrop, 3, 1);
  // All eight radio buttons have the dialog as parent. Without two groups Qt would treat them as
  // one exclusive set, and picking a conversion mode would clear the import mode.
  auto* imports = new QButtonGroup(this);
  auto* converts = new QButtonGroup(this);
  lay->addWidget(new QLabel("Import the time codes as:"), 4, 0, 1, 2);
  for (int i = 0; i < 4; ++i) {
    m_pImportModes[i] = new QRadioButton(kModes[i]);
    imports->addButton(m_pImportModes[i], i);
    lay->addWidget(m_pImportModes[i], 5 + i, 0, 1, 2);
  }
  m_pRate = new QComboBox;
  // The list index is the rate number given to RateName and stored in m_nImportRate.
  for (int i = 0; i < 8; ++i) m_pRate->addItem(Q(RateName(i)));
  lay->addWidget(new QLabel("Frame rate:"), 9, 0);
  lay->addWidget(m_pRate, 9, 1);
  m_pConvert = new QCheckBox("After importing the file, automatically convert the time codes to:");
  lay->addWidget(m_pConvert, 10, 0, 1, 2);
  m_pConvertLabel = new QLabel("Convert to:");
  lay->addWidget(m_pConvertLabel, 11, 0, 1, 2);
  for (int i = 0; i < 4; ++i) {
    m_pConvertModes[i] = new QRadioButton(kModes[i]);
    converts->addButton(m_pConvertModes[i], i);
    lay->addWidget(m_pConvertModes[i], 12 + i, 0, 1, 2);
  }
  lay->addLayout(OkCancel(this, m_pOk), 16, 0, 1, 2);
  connect(m_pConvert, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
}

void CTimeCodeModeDlg::InitDialog() {
  m_pDocMode->setText(Q(DocModeLabel()));
  m_pDocRate->setText(Q(DocRateLabel()));
  m_pFileRate->setText(Q(FileRateLabel()));
  m_pFileDrop->setText(Q(FileDropLabel()));
  for (int i = 0; i < 4; ++i) {
    // In a new dialog a mode outside 0 to 3 matches no button, and accept then reads back -1.
    m_pImportModes[i]->setChecked(m_nImportMode == i);
    m_pConvertModes[i]->setChecked(m_nConvertMode == i);
  }
  // A rate outside 0 to 7 shows an empty selection: 8 becomes -1, and accept stores -1 unless the
  // user picks a rate.
  m_pRate->setCurrentIndex(m_nImportRate >= 0 && m_nImportRate < 8 ? m_nImportRate : -1);
  m_pConvert->setChecked(m_bConvert);
  UpdateEnabling();
}

// Disabling leaves the radio buttons' checks alone, so a conversion mode survives switching the
// box off and on.
void CTimeCodeModeDlg::UpdateEnabling() {
  const bool on = m_pConvert->isChecked();
  m_pConvertLabel->setEnabled(on);
  for (QRadioButton* b : m_pConvertModes) b->setEnabled(on);
}

int CTimeCodeModeDlg::DoModal() {
  InitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Nothing is validated here. m_nConvertMode is filled even when the conversion box is off, so
// readers must test m_bConvert first.
void CTimeCodeModeDlg::accept() {
  m_nImportMode = -1;
  m_nConvertMode = -1;
  for (int i = 0; i < 4; ++i) {
    if (m_pImportModes[i]->isChecked()) m_nImportMode = i;
    if (m_pConvertModes[i]->isChecked()) m_nConvertMode = i;
  }
  m_nImportRate = m_pRate->currentIndex();
  m_bConvert = m_pConvert->isChecked();
  QDialog::accept();
}
