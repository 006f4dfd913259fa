// The keyer's settings window.
#include "devices/ui/CMagniCoderConnectionDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "devices/CMagniCoder.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/ui/CCodiSetupControl.h"
#include "ui/qt/MessageBox.h"

// Edits a keyer's port, model, video size and key offsets in a working copy, and writes them back
// only after OK. Run loads a CMagniCoderConnectionRules from the profile and the keyer, shows the
// dialog over it and calls Store once the dialog is accepted. Show copies the rules into the
// widgets; accept() hands the typed text to Accept, which checks it before a member changes. Load
// must set m_Profile before RestoreDefault, which reads its type, and must set the port last
// because RestoreDefault overwrites it.
void CMagniCoderConnectionRules::Load(const CaptionDeviceProfile& profile, const CMagniCoder& keyer) {
  m_Profile = profile;
  RestoreDefault(keyer);
  m_PortIndex = profile.ComPort - 1 < 0 ? 0 : (profile.ComPort - 1 > 7 ? 7 : profile.ComPort - 1);
}

// The port is the one a fresh block gets for the profile's type; the other fields come from the
// keyer as last stored, not from fixed defaults. ComPort counts from 1 and m_PortIndex from 0, so
// port 3 gives 2, and a port of 0 is held at 0.
void CMagniCoderConnectionRules::RestoreDefault(const CMagniCoder& keyer) {
  CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, static_cast<unsigned>(m_Profile.Type));
  m_PortIndex = b.Profile.ComPort - 1 < 0 ? 0 : b.Profile.ComPort - 1;
  m_DevType = keyer.DevType;
  m_SizeType = keyer.SizeType;
  // The size boxes show the user-defined image when there is one, else 640 by 480.
  m_Width = keyer.SizeType == 2 ? keyer.m_ImageRect[2] - keyer.m_ImageRect[0] : 640;
  m_Height = keyer.SizeType == 2 ? keyer.m_ImageRect[3] - keyer.m_ImageRect[1] : 480;
  m_Left = keyer.LeftOfs;
  m_Top = keyer.TopOfs;
  m_Right = keyer.RightOfs;
  m_Bottom = keyer.BottomOfs;
}

std::string CMagniCoderConnectionRules::NtscLabel(int devType) {
  return devType == 1 ? "NTSC  (800 x 483)" : "NTSC  (720 x 480)";
}

std::string CMagniCoderConnectionRules::PalLabel(int devType) {
  return devType == 1 ? "PAL  (800 x 591)" : "PAL  (720 x 576)";
}

// Values collect in v and reach the members only after the whole loop has passed, so a refusal
// leaves the rules as they were. With "150" in the Left box, i is 2, the upper limit is 100 and
// the result is 3.
int CMagniCoderConnectionRules::Accept(int portIndex, int devType, int sizeType, const std::string boxes[6],
                                       std::string* pMessage) {
  // Both limits are themselves accepted: 500 and 800 pass as widths, 499 and 801 do not.
  const int lo[6] = {500, 400, -100, -100, -100, -100}, hi[6] = {800, 600, 100, 100, 100, 100};
  int v[6] = {};
  for (int i = 0; i < 6; ++i) {
    // The size boxes count only while "User defined:" is chosen.
    if (i < 2 && sizeType != 2) {
      // The size already held is carried over and its box is not parsed, so text left in a
      // disabled box cannot block OK.
      v[i] = i == 0 ? m_Width : m_Height;
      continue;
    }
    if (!CodiPageReadInt(boxes[i], v[i])) {
      if (pMessage != nullptr) *pMessage = "Please enter an integer.";
      return i + 1;
    }
    if (v[i] < lo[i] || v[i] > hi[i]) {
      if (pMessage != nullptr)
        *pMessage = "Please enter an integer between " + std::to_string(lo[i]) + " and " + std::to_string(hi[i]) + ".";
      return i + 1;
    }
  }
  // A combo box without a current item reports -1, which keeps the port already held; an index
  // above 7 becomes 7.
  m_PortIndex = portIndex < 0 ? m_PortIndex : (portIndex > 7 ? 7 : portIndex);
  m_DevType = devType == 1 ? 1 : 0;
  m_SizeType = sizeType < 0 || sizeType > 2 ? 0 : sizeType;
  m_Width = v[0];
  m_Height = v[1];
  m_Left = v[2];
  m_Top = v[3];
  m_Right = v[4];
  m_Bottom = v[5];
  return 0;
}

// The whole loaded profile goes back with only its port changed, and the keyer gets the same
// number: index 2 is stored as 3 in both.
void CMagniCoderConnectionRules::Store(CaptionDeviceProfile& profile, CMagniCoder& keyer) const {
  profile = m_Profile;
  profile.ComPort = m_PortIndex + 1;
  keyer.Port = m_PortIndex + 1;
  keyer.DevType = m_DevType;
  keyer.SizeType = m_SizeType;
  // The rectangle starts at 0, 0, so a later load gets the size back by subtraction: 700 by 500 is
  // stored as {0, 0, 700, 500}. For the other two sizes the keyer keeps its earlier rectangle.
  if (m_SizeType == 2) keyer.m_ImageRect = {0, 0, m_Width, m_Height};
  keyer.LeftOfs = m_Left;
  keyer.TopOfs = m_Top;
  keyer.RightOfs = m_Right;
  keyer.BottomOfs = m_Bottom;
}

CMagniCoderConnectionDlg::CMagniCoderConnectionDlg(CMagniCoderConnectionRules& rules, const CMagniCoder& keyer,
                                                   QWidget* pParent)
    : QDialog(pParent), m_rules(rules), m_keyer(keyer) {
  setWindowTitle("MagniCoder Pro Settings");
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel(QString::fromUtf8(rules.m_Profile.Name), this));
  auto* form = new QFormLayout;
  m_pPort = new QComboBox(this);
  for (int i = 1; i <= 8; ++i) m_pPort->addItem(QString("COM%1").arg(i));
  form->addRow("Port:", m_pPort);
  m_pModel[0] = new QRadioButton("MCP-601 ", this);
  m_pModel[1] = new QRadioButton("MCP-2450", this);
  auto* models = new QHBoxLayout;
  models->addWidget(m_pModel[0]);
  models->addWidget(m_pModel[1]);
  form->addRow(models);
  // The first two size buttons start without text because Relabel writes it to suit the model.
  m_pSize[0] = new QRadioButton(this);
  m_pSize[1] = new QRadioButton(this);
  m_pSize[2] = new QRadioButton("User defined:", this);
  for (QRadioButton* r : m_pSize) form->addRow(r);
  const char* labels[6] = {"Width:", "Height:", "Left:", "Top:", "Right:", "Bottom:"};
  for (int i = 0; i < 6; ++i) {
    m_pBoxes[i] = new QLineEdit(this);
    form->addRow(labels[i], m_pBoxes[i]);
  }
  top->addLayout(form);
  auto* restore = new QPushButton("&Restore Default", this);
  top->addWidget(restore);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  top->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CMagniCoderConnectionDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CMagniCoderConnectionDlg::reject);
  // The rules change at once and Show then replaces unsaved edits in the widgets. Cancel still
  // drops the result, since Run stores nothing in that case.
  connect(restore, &QPushButton::clicked, this, [this] {
    m_rules.RestoreDefault(m_keyer);
    Show();
  });
  for (QRadioButton* r : m_pModel) connect(r, &QRadioButton::toggled, this, [this] { Relabel(); });
  for (QRadioButton* r : m_pSize) connect(r, &QRadioButton::toggled, this, [this] { Relabel(); });
  Show();
}

void CMagniCoderConnectionDlg::Show() {
  m_pPort->setCurrentIndex(m_rules.m_PortIndex);
  m_pModel[m_rules.m_DevType == 1 ? 1 : 0]->setChecked(true);
  m_pSize[m_rules.m_SizeType >= 0 && m_rules.m_SizeType <= 2 ? m_rules.m_SizeType : 0]->setChecked(true);
  const int values[6] = {m_rules.m_Width, m_rules.m_Height, m_rules.m_Left, m_rules.m_Top, m_rules.m_Right,
                         m_rules.m_Bottom};
  for (int i = 0; i < 6; ++i) m_pBoxes[i]->setText(QString::number(values[i]));
  // setChecked raises no toggled signal on a button that is already checked, so the labels and the
  // size boxes are also updated here.
  Relabel();
}

// Reads the buttons and not m_rules, because a click does not reach the rules until OK.
void CMagniCoderConnectionDlg::Relabel() {
  const int model = m_pModel[1]->isChecked() ? 1 : 0;
  m_pSize[0]->setText(QString::fromStdString(CMagniCoderConnectionRules::NtscLabel(model)));
  m_pSize[1]->setText(QString::fromStdString(CMagniCoderConnectionRules::PalLabel(model)));
  const bool user = m_pSize[2]->isChecked();
  m_pBoxes[0]->setEnabled(user);
  m_pBoxes[1]->setEnabled(user);
}

void CMagniCoderConnectionDlg::accept() {
  std::string boxes[6];
  for (int i = 0; i < 6; ++i) boxes[i] = m_pBoxes[i]->text().toStdString();
  int size = 0;
  for (int i = 0; i < 3; ++i)
    if (m_pSize[i]->isChecked()) size = i;
  std::string message;
  const int refused = m_rules.Accept(m_pPort->currentIndex(), m_pModel[1]->isChecked() ? 1 : 0, size, boxes, &message);
  if (refused != 0) {
    // A result of 3 means m_pBoxes[2], the Left box. The return leaves the window open with the
    // typed text intact for correction.
    m_pBoxes[refused - 1]->setFocus();
    ShowMessageBox(this, message, ReportButtons::Ok, ReportIcon::Warning);
    return;
  }
  QDialog::accept();
}

bool CMagniCoderConnectionDlg::Run(QWidget* pParent, CaptionDeviceProfile& profile, CMagniCoder& keyer) {
  // The dialog keeps a reference to these rules, so they are declared first and outlive it.
  CMagniCoderConnectionRules rules;
  rules.Load(profile, keyer);
  CMagniCoderConnectionDlg dlg(rules, keyer, pParent);
  if (dlg.exec() != QDialog::Accepted) return false;
  rules.Store(profile, keyer);
  return true;
}
