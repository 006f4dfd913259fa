// The Dial-Up window.
#include "devices/ui/CTapiDialDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/core/CCmdTarget.h"
#include "ui/qt/MessageBox.h"

namespace {

// Lets the operator choose a number, location and modem, dial, and follow the call until it
// connects. CTapiDialLogic holds the values and decides on states; the window copies its widgets
// in with TakeValues, calls the logic and shows the outcome with Refresh. Run puts the window's
// own message queue into the TAPI control for the length of the dialog and then puts the former
// one back, so call states reach this window in the meantime. The two TapiDialogs functions are
// small editors that change their arguments only on OK.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CTapiDialDlg::CTapiDialDlg(CTapiCtrl& tapi, QWidget* pParent) : QDialog(pParent), m_tapi(tapi), m_logic(tapi) {
  setWindowTitle("Dial-Up");
  auto* v = new QVBoxLayout(this);
  auto* where = new QGroupBox("Where to Dial: ", this);
  auto* f = new QFormLayout(where);
  m_pCountry = new QComboBox(where);
  m_pArea = new QLineEdit(where);
  // Only digits can be typed, and the pattern also accepts an empty box. The phone number has no
  // such filter.
  m_pArea->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_pArea));
  m_pPhone = new QLineEdit(where);
  f->addRow("Country Code:", m_pCountry);
  f->addRow("Area Code:", m_pArea);
  f->addRow("Phone Number:", m_pPhone);
  v->addWidget(where);
  auto* how = new QGroupBox("How to Dial: ", this);
  auto* h1 = new QHBoxLayout(how);
  m_pLocation = new QComboBox(how);
  m_pDialingProps = new QPushButton("Dialing Properties", how);
  h1->addWidget(m_pLocation, 1);
  h1->addWidget(m_pDialingProps);
  v->addWidget(how);
  auto* with = new QGroupBox("Connect Using: ", this);
  auto* h2 = new QHBoxLayout(with);
  m_pModem = new QComboBox(with);
  m_pDeviceProps = new QPushButton("Device Properties", with);
  h2->addWidget(m_pModem, 1);
  h2->addWidget(m_pDeviceProps);
  v->addWidget(with);
  auto* st = new QGroupBox("Status: ", this);
  auto* h3 = new QHBoxLayout(st);
  m_pStatus = new QLabel(st);
  h3->addWidget(m_pStatus);
  v->addWidget(st);
  auto* buttons = new QHBoxLayout;
  m_pDial = new QPushButton("Dial", this);
  m_pHangup = new QPushButton("Hangup", this);
  auto* cancel = new QPushButton("Cancel", this);
  buttons->addWidget(m_pDial);
  buttons->addWidget(m_pHangup);
  buttons->addWidget(cancel);
  v->addLayout(buttons);

  // The call states come through a queue of this window's own, delivered on its thread.
  m_queue.SetWakeUp([this] {
    // The queued call makes the dispatch wait for this window's event loop, so a call state never
    // changes widgets from another thread.
    QMetaObject::invokeMethod(this, [this] { m_queue.DispatchPending(); }, Qt::QueuedConnection);
  });
  m_pTarget = std::make_unique<CCmdTarget>();
  m_pTarget->OnMessage(WM_TAPI_CALL_STATE, [this](intptr_t w, intptr_t l) {
    // A true result closes the window with success after a delay, and Refresh shows the last
    // status in the meantime. The timer is tied to this window, so it is dropped if the window is
    // destroyed first.
    if (m_logic.OnCallState(static_cast<int>(w), static_cast<uint32_t>(l)))
      QTimer::singleShot(kConnectedCloseMs, this, [this] { accept(); });
    Refresh();
    return 0;
  });
  m_hWnd = m_queue.Register(m_pTarget.get());

  // textEdited reports typing but not setText. With textChanged, Run's filling of the phone box
  // would copy the still empty area box over m_strAreaCode before that had been shown.
  QObject::connect(m_pPhone, &QLineEdit::textEdited, [this] {
    TakeValues();
    Refresh();
  });
  QObject::connect(m_pModem, QOverload<int>::of(&QComboBox::activated), [this](int i) {
    // The other boxes are saved first, so the logic handles the new modem with the current number
    // and area code.
    TakeValues();
    m_logic.SelectModem(i);
    Refresh();
  });
  QObject::connect(m_pCountry, QOverload<int>::of(&QComboBox::activated), [this](int i) {
    m_logic.SelectCountry(i);
  });
  QObject::connect(m_pLocation, QOverload<int>::of(&QComboBox::activated), [this](int) {
    // The name has to be read before FillLocations, which empties the box.
    m_tapi.SetCurrentLocationByName(m_pLocation->currentText().toStdString());
    FillLocations();
  });
  QObject::connect(m_pDialingProps, &QPushButton::clicked, [this] {
    // The area code box has no handler of its own, so its text reaches the logic only through
    // TakeValues. ApplySelections comes next, so that the properties window works from what is on
    // the screen.
    TakeValues();
    m_logic.ApplySelections();
    m_tapi.DialingPropertiesDialog(m_logic.m_strCanonical, [this](uint32_t& c, std::string& a, std::string& p) {
      return TapiDialogs::EditLocation(this, c, a, p);
    });
    // The callback may have changed the location's data, so the list is read again from the
    // control.
    FillLocations();
    Refresh();
  });
  QObject::connect(m_pDeviceProps, &QPushButton::clicked, [this] {
    // The modem choice is applied before the properties open, so they start from the current
    // selections.
    TakeValues();
    m_logic.ApplySelections();
    m_tapi.DevicePropertiesDialog([this](std::string& s) { return TapiDialogs::EditInitString(this, s); });
    Refresh();
  });
  QObject::connect(m_pDial, &QPushButton::clicked, [this] {
    // Dialing uses the logic's fields and not the widgets, so they must be brought up to date
    // first.
    TakeValues();
    m_logic.OnDial();
    Refresh();
  });
  QObject::connect(m_pHangup, &QPushButton::clicked, [this] {
    m_logic.OnHangup();
    Refresh();
  });
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Run normally restores the former queue itself. The test covers a window that ends with its own
// queue still set, which would leave the control pointing at a destroyed one; a queue set by
// someone else is left alone. The wake-up goes last because it holds a pointer to this window.
CTapiDialDlg::~CTapiDialDlg() {
  m_logic.OnDestroy();
  if (m_tapi.GetMessageQueue() == &m_queue) m_tapi.SetMessageQueue(m_pSavedQueue);
  m_queue.SetWakeUp(nullptr);
}

void CTapiDialDlg::TakeValues() {
  m_logic.m_strPhoneNumber = m_pPhone->text().toStdString();
  m_logic.m_strAreaCode = m_pArea->text().toStdString();
  // The three selections are list indexes, not codes or ids, and are -1 when a list has no current
  // item.
  m_logic.m_nCountrySel = m_pCountry->currentIndex();
  m_logic.m_nLocationSel = m_pLocation->currentIndex();
  m_logic.m_nLineSel = m_pModem->currentIndex();
}

// Rebuilds the box from the control's list. Names and ids are parallel arrays, and each id travels
// as its item's data. A negative selection shows the first location.
void CTapiDialDlg::FillLocations() {
  m_pLocation->clear();
  m_tapi.ListLocations(m_logic.m_locationNames, m_logic.m_locationIds);
  for (size_t i = 0; i < m_logic.m_locationNames.size(); ++i)
    m_pLocation->addItem(Q(m_logic.m_locationNames[i]), m_logic.m_locationIds[i]);
  m_pLocation->setCurrentIndex(m_logic.m_nLocationSel < 0 ? 0 : m_logic.m_nLocationSel);
}

void CTapiDialDlg::Refresh() {
  const CTapiDialLogic::Enables e = m_logic.Enable();
  m_pModem->setEnabled(e.modemList);
  m_pHangup->setEnabled(e.hangup);
  m_pDial->setEnabled(e.dial);
  m_pDialingProps->setEnabled(e.dialingProperties);
  m_pStatus->setText(Q(m_logic.m_strStatus));
}

bool CTapiDialDlg::Run(CTapiCtrl& tapi, QWidget* pParent, CSettingsStore* pStore) {
  CTapiDialDlg dlg(tapi, pParent);
  // On failure nothing is shown and the control's queue has not been touched, so there is nothing
  // to undo.
  if (!dlg.m_logic.BeginRun()) return false;
  // The window's own queue for the run (the main window's reconnection is off meanwhile).
  CTapiCtrl& t = tapi;
  // The former queue is saved before it is replaced, and the swap comes before OnInitDialog
  // because m_hWnd is a handle of the new queue.
  dlg.m_pSavedQueue = t.GetMessageQueue();
  t.SetMessageQueue(&dlg.m_queue);
  dlg.m_logic.OnInitDialog(dlg.m_hWnd);
  for (size_t i = 0; i < dlg.m_logic.m_countryNames.size(); ++i)
    dlg.m_pCountry->addItem(Q(dlg.m_logic.m_countryNames[i]), dlg.m_logic.m_countryCodes[i]);
  // The index is set after the items are added, since a combo box cannot select an item it does
  // not have yet. The lists and selections are read once OnInitDialog has run.
  dlg.m_pCountry->setCurrentIndex(dlg.m_logic.m_nCountrySel);
  dlg.FillLocations();
  for (size_t i = 0; i < dlg.m_logic.m_lineNames.size(); ++i)
    dlg.m_pModem->addItem(Q(dlg.m_logic.m_lineNames[i]), dlg.m_logic.m_lineNumbers[i]);
  dlg.m_pModem->setCurrentIndex(dlg.m_logic.m_nLineSel);
  dlg.m_pPhone->setText(Q(dlg.m_logic.m_strPhoneNumber));
  dlg.m_pArea->setText(Q(dlg.m_logic.m_strAreaCode));
  dlg.Refresh();
  // The accept() comes from the timer set by a call state, so true stands for a call the logic
  // reported as complete; Cancel gives false.
  const bool ok = dlg.exec() == QDialog::Accepted;
  // The boxes are read after a cancel too, while the window still exists. EndRun is given the
  // outcome along with the store.
  dlg.TakeValues();
  t.SetMessageQueue(dlg.m_pSavedQueue);
  dlg.m_logic.EndRun(ok, pStore);
  return ok;
}

namespace TapiDialogs {

bool EditLocation(QWidget* pParent, uint32_t& nCountryId, std::string& strAreaCode, std::string& strPrefix) {
  QDialog dlg(pParent);
  dlg.setWindowTitle("Dialing Properties");
  auto* f = new QFormLayout(&dlg);
  auto* country = new QComboBox(&dlg);
  int sel = 0;
  for (const TapiCountry& c : CTapiCtrl::Countries()) {
    // The count before the item is added is the index it will get: a match on the third country
    // finds 2 items and selects index 2. Without a match the first country is selected.
    if (c.nId == nCountryId) sel = country->count();
    country->addItem(Q(c.strName), static_cast<int>(c.nId));
  }
  country->setCurrentIndex(sel);
  auto* area = new QLineEdit(Q(strAreaCode), &dlg);
  area->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,8}"), area));
  auto* prefix = new QLineEdit(Q(strPrefix), &dlg);
  // The outside line prefix may hold up to 8 characters: digits, star, hash and comma.
  prefix->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9*#,]{0,8}"), prefix));
  f->addRow("Country:", country);
  f->addRow("Area code:", area);
  f->addRow("To access an outside line, dial:", prefix);
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(b, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  f->addRow(b);
  if (dlg.exec() != QDialog::Accepted) return false;
  // The three arguments are written only after OK, so Cancel leaves the caller's values alone. The
  // country comes from the item's data, not from its position.
  nCountryId = static_cast<uint32_t>(country->currentData().toInt());
  strAreaCode = area->text().toStdString();
  strPrefix = prefix->text().toStdString();
  return true;
}

bool EditInitString(QWidget* pParent, std::string& strInit) {
  QDialog dlg(pParent);
  dlg.setWindowTitle("Device Properties");
  auto* f = new QFormLayout(&dlg);
  auto* init = new QLineEdit(Q(strInit), &dlg);
  // Qt cuts a text that is already longer than this limit, so OK returns at most 60 characters
  // even without an edit, while Cancel leaves strInit whole.
  init->setMaxLength(60);
  f->addRow("Extra initialization command:", init);
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(b, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  f->addRow(b);
  if (dlg.exec() != QDialog::Accepted) return false;
  strInit = init->text().toStdString();
  return true;
}

}  // namespace TapiDialogs
