// The device windows.
#include "devices/ui/CDeviceDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "devices/CCaptionControl.h"
#include "devices/CDeviceDialogLogic.h"
#include "devices/CTapiCtrl.h"
#include "devices/ui/CTapiDialDlg.h"
#include "ui/qt/MessageBox.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The list lives in a function-local static, which is built on first use, so pages can be
// registered before this file's other statics would be ready. SetCardPageFactories and Run share
// this one vector.
std::vector<SetupPageFactory>& CardFactories() {
  static std::vector<SetupPageFactory> v;
  return v;
}
// Empty until SetKeyerEditor is called. Calling an empty std::function throws, so the device
// window tests it before each use.
CCapSubDeviceDlg::ProfileEditor& KeyerEditor() {
  static CCapSubDeviceDlg::ProfileEditor fn;
  return fn;
}
CCapSubDeviceDlg::ParentAction& CavenaEditor() {
  static CCapSubDeviceDlg::ParentAction fn;
  return fn;
}

// The items go in before the selection, because an index can only be set once its item exists. An
// index of -1 leaves the box with nothing selected.
QComboBox* Combo(QWidget* p, const std::vector<std::string>& items, int sel) {
  auto* c = new QComboBox(p);
  for (const std::string& s : items) c->addItem(Q(s));
  c->setCurrentIndex(sel);
  return c;
}

// The range must be set before the value: a new QSpinBox allows 0 to 99, so a stored 500 would be
// cut to 99 if setValue came first. A stored value outside lo to hi is clamped without a message,
// and the clamped value is what OK reads back.
QSpinBox* Spin(QWidget* p, int lo, int hi, int v) {
  auto* s = new QSpinBox(p);
  s->setRange(lo, hi);   // the range check of the field
  s->setValue(v);
  return s;
}

}  // namespace

// ---- Properties sheet ----------------------------------------------------------------------------------------

void CCapSubSetupSheet::SetCardPageFactories(std::vector<SetupPageFactory> factories) {
  // Replaces the whole list rather than adding to it. A sheet reads the list while it is being
  // built, so the change shows in the next one opened.
  CardFactories() = std::move(factories);
}

// Builds the tabs for one of three sheet kinds and runs them modally between logic.Begin and
// logic.End. The built-in pages edit the page objects inside logic through the take function,
// while card pages keep their own values and are asked to Validate and Store.
bool CCapSubSetupSheet::Run(QWidget* pParent, CCaptionControl& cc, bool bStartAtFontPage, const SetupDocMaps& maps) {
  CCapSubSetupLogic logic;
  logic.Begin(cc, maps);
  QDialog dlg(pParent);
  dlg.setWindowTitle(Q(logic.Title()));
  auto* v = new QVBoxLayout(&dlg);
  auto* tabs = new QTabWidget(&dlg);
  v->addWidget(tabs);
  std::vector<CSetupSheetPage*> external;
  // Does nothing by default, so the OK handler can call it for a card sheet too, whose pages hold
  // their own values.
  std::function<void()> take = [] {};
  if (logic.Kind() == SetupSheetKind::Card) {
    for (const SetupPageFactory& f : CardFactories()) {
      // An empty factory counts as one that made no page, and both are skipped without leaving a
      // blank tab.
      std::unique_ptr<CSetupSheetPage> page = f ? f(cc, tabs) : nullptr;
      if (page == nullptr) continue;
      // The plain pointer is kept for Validate and Store; ownership passes to the tab widget at
      // release below.
      external.push_back(page.get());
      // The title is read in its own statement because the order of a call's arguments is not
      // fixed: the page could be released before page->Title() ran.
      const QString title = Q(page->Title());
      tabs->addTab(page.release(), title);
    }
    // Index 2 is the third page really added, as skipped factories leave no tab. With fewer than
    // three tabs the sheet opens on its first one.
    if (bStartAtFontPage && tabs->count() > 2) tabs->setCurrentIndex(2);
  } else if (logic.Kind() == SetupSheetKind::Caption) {
    CCapSetupControlPage& c = logic.m_control;
    auto* control = new QWidget(tabs);
    auto* f = new QFormLayout(control);
    auto* channel = Combo(control, CCapSetupControlPage::ChannelNames(), c.m_nChannel);
    auto* compat = Combo(control, CCapSetupControlPage::CompatibilityNames(), c.m_nCompatibility);
    auto* field2 = new QLineEdit(Q(c.m_strField2), control);
    // A stored text longer than 20 characters is cut here, and OK would then save the shortened
    // text.
    field2->setMaxLength(20);
    auto* special = new QLineEdit(Q(c.m_strSpecial), control);
    special->setMaxLength(20);
    f->addRow("Channel:", channel);
    f->addRow("Compatibility:", compat);
    f->addRow("Field 2:", field2);
    f->addRow("Special:", special);
    // Ties each check box to the bool it edits. The value pointers lead into logic.m_control,
    // which lives until Run returns, and w is filled in by the loop below, so one table serves
    // building and reading back.
    struct Box {
      const char* text;
      bool* value;
      QCheckBox* w;
    };
    std::vector<Box> boxes = {
        {"Allow existing field 1 data to pass through untouched.", &c.m_bPass1, nullptr},
        {"Allow existing field 2 data to pass through untouched.", &c.m_bPass2, nullptr},
        {"Send caption data if available", &c.m_bSendCaption, nullptr},
        {"Send WebTV interactive links if available", &c.m_bSendWebTv, nullptr},
        {"Send Wink video content triggers if available", &c.m_bSendWink, nullptr},
        {"Send V-Chip program information if available", &c.m_bSendVChip, nullptr},
        {"Duplicate control codes when sending captions", &c.m_bDoubleCodes, nullptr},
        {"Caption 2 or more channels - Send init codes for each line", &c.m_bLineInit, nullptr},
        {"Suppress caption encoder reset commands", &c.m_bNoReset, nullptr},
        {"Pad for 16x9 mode", &c.m_bPad16x9, nullptr},
    };
    for (Box& b : boxes) {
      b.w = new QCheckBox(b.text, control);
      b.w->setChecked(*b.value);
      f->addRow(b.w);
    }
    // This relies on the 16x9 entry being the last in the table; a new option must be added above
    // it.
    QCheckBox* pad = boxes.back().w;
    // The clicked signal comes from the operator and not from setChecked, so a sheet that loads
    // with the box ticked opens without the warning.
    QObject::connect(pad, &QCheckBox::clicked, [&dlg](bool on) {
      if (on) ShowMessageBox(&dlg, CCapSetupControlPage::kPadWarning, ReportButtons::Ok, ReportIcon::Warning);
    });
    std::vector<QComboBox*> services, languages;
    for (int i = 0; i < 4; ++i) {
      services.push_back(Combo(control, CCapSetupControlPage::ServiceNames(), c.m_service[i]));
      languages.push_back(Combo(control, CCapSetupControlPage::LanguageNames(), c.m_language[i]));
      auto* row = new QHBoxLayout;
      row->addWidget(services.back());
      row->addWidget(languages.back());
      f->addRow(Q("Transcoder CC" + std::to_string(i + 1) + ":"), row);
    }
    // The new channel is written into the page first, so that Field2Enabled and SpecialEnabled are
    // asked about the page as it now stands. The widget pointers are captured by value because the
    // local variables end with this branch while the connection stays alive.
    auto enable = [&c, channel, field2, special] {
      c.m_nChannel = channel->currentIndex();
      field2->setEnabled(c.Field2Enabled());
      special->setEnabled(c.SpecialEnabled());
    };
    // Run once by hand, since the signal connected next comes only when the index changes.
    enable();
    QObject::connect(channel, QOverload<int>::of(&QComboBox::currentIndexChanged), enable);
    tabs->addTab(control, "Control");

    CCapSetupGeneralPage& g = logic.m_general;
    auto* general = new QWidget(tabs);
    auto* gf = new QFormLayout(general);
    auto* blank = new QCheckBox("Blank between pop-on", general);
    blank->setChecked(g.m_bBlank);
    auto* frames = Spin(general, 0, 999, g.m_nBlankFrames);
    // Spin clamps to these limits, so a stored roll-up count of 1 appears as 2 and is saved as 2
    // at OK.
    auto* rollUp = Spin(general, 2, 4, g.m_nRollUp);
    auto* indent = Spin(general, 0, 20, g.m_nIndent);
    auto* chars = Spin(general, 12, 37, g.m_nCharsPerLine);
    auto* upper = new QCheckBox("Convert to uppercase", general);
    upper->setChecked(g.m_bUpperCase);
    auto* mark = new QCheckBox(
        "Mark time code when sending caption lines.\nThe caption lines are sent by pressing the plus (+) key on "
        "the numeric keypad.",
        general);
    mark->setChecked(g.m_bMarkTimecode);
    gf->addRow(blank);
    gf->addRow("Blank frames:", frames);
    gf->addRow("Roll up lines:", rollUp);
    gf->addRow("Left Indentation:", indent);
    gf->addRow("Characters/Line:", chars);
    gf->addRow(upper);
    gf->addRow(mark);
    tabs->addTab(general, "General");

    CCapSetupColorsPage& k = logic.m_colors;
    auto* colors = new QWidget(tabs);
    auto* kf = new QFormLayout(colors);
    auto* fore = Combo(colors, CCapSetupColorsPage::ForegroundNames(), k.m_nForeground);
    auto* back = Combo(colors, CCapSetupColorsPage::BackgroundNames(), k.m_nBackground);
    auto* opaque = new QRadioButton("Opaque", colors);
    auto* translucent = new QRadioButton("Translucent", colors);
    (k.m_bTranslucent ? translucent : opaque)->setChecked(true);
    kf->addRow("Foreground Default Color:", fore);
    kf->addRow("Background Default Color:", back);
    kf->addRow(opaque);
    kf->addRow(translucent);
    tabs->addTab(colors, "Colors");

    // Called from the OK handler after this branch has ended, hence the copies of the widget
    // pointers and of the boxes table. Only logic is captured by reference, as it outlives the
    // dialog.
    take = [&logic, boxes, channel, compat, field2, special, services, languages, blank, frames, rollUp, indent,
            chars, upper, mark, fore, back, translucent] {
      CCapSetupControlPage& cp = logic.m_control;
      cp.m_nChannel = channel->currentIndex();
      cp.m_nCompatibility = compat->currentIndex();
      cp.m_strField2 = field2->text().toStdString();
      cp.m_strSpecial = special->text().toStdString();
      // The copied table still points at the original bools, so writing through value changes the
      // page in logic.
      for (const Box& b : boxes) *b.value = b.w->isChecked();
      for (int i = 0; i < 4; ++i) {
        cp.m_service[i] = services[static_cast<size_t>(i)]->currentIndex();
        cp.m_language[i] = languages[static_cast<size_t>(i)]->currentIndex();
      }
      CCapSetupGeneralPage& gp = logic.m_general;
      gp.m_bBlank = blank->isChecked();
      gp.m_nBlankFrames = frames->value();
      gp.m_nRollUp = rollUp->value();
      gp.m_nIndent = indent->value();
      gp.m_nCharsPerLine = chars->value();
      gp.m_bUpperCase = upper->isChecked();
      gp.m_bMarkTimecode = mark->isChecked();
      logic.m_colors.m_nForeground = fore->currentIndex();
      logic.m_colors.m_nBackground = back->currentIndex();
      // One radio button is enough to read: the two share a parent and exclude each other, so
      // Opaque is simply the FALSE case.
      logic.m_colors.m_bTranslucent = translucent->isChecked();
    };
  } else {
    CSubSetupGeneralPage& s = logic.m_subGeneral;
    auto* general = new QWidget(tabs);
    auto* f = new QFormLayout(general);
    auto* blink = new QCheckBox("Blink between pop-on", general);
    blink->setChecked(s.m_bBlink);
    auto* frames = Spin(general, 0, 999, s.m_nBlinkFrames);
    auto* upper = new QCheckBox("Convert to uppercase", general);
    upper->setChecked(s.m_bUpperCase);
    auto* mark = new QCheckBox(
        "Mark time code when sending subtitle lines.\nThe caption lines are sent by pressing the plus (+) key on "
        "the numeric keypad.",
        general);
    mark->setChecked(s.m_bMarkTimecode);
    f->addRow(blink);
    f->addRow("Blink frames:", frames);
    f->addRow(upper);
    f->addRow(mark);
    tabs->addTab(general, "General");
    // Here s refers to a member of logic, not to a local object, so the reference stays valid
    // after the branch ends.
    take = [&s, blink, frames, upper, mark] {
      s.m_bBlink = blink->isChecked();
      s.m_nBlinkFrames = frames->value();
      s.m_bUpperCase = upper->isChecked();
      s.m_bMarkTimecode = mark->isChecked();
    };
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  v->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  // OK is not wired straight to accept, so a failed check can return and leave the sheet open with
  // the entries kept. The values are taken first because logic.Validate judges the page objects,
  // not the widgets.
  QObject::connect(buttons, &QDialogButtonBox::accepted, [&] {
    take();
    std::string message;
    for (size_t i = 0; i < external.size(); ++i) {
      // Checking stops at the first page that refuses, and its tab is brought to the front so that
      // the message matches what the operator sees.
      if (!external[i]->Validate(&message)) {
        tabs->setCurrentWidget(external[i]);
        ShowMessageBox(&dlg, message, ReportButtons::Ok, ReportIcon::Warning);
        return;
      }
    }
    if (!logic.Validate(&message)) {
      ShowMessageBox(&dlg, message, ReportButtons::Ok, ReportIcon::Warning);
      return;
    }
    // A reminder only: the sheet closes with OK afterwards, whichever way the 16x9 box came to be
    // ticked.
    if (logic.Kind() == SetupSheetKind::Caption && logic.m_control.m_bPad16x9)
      ShowMessageBox(&dlg, CCapSetupControlPage::kPadWarning, ReportButtons::Ok, ReportIcon::Warning);
    dlg.accept();
  });
  const bool ok = dlg.exec() == QDialog::Accepted;
  // The card pages belong to the tab widget inside dlg, which still exists after exec returns, so
  // their pointers are valid here. They store before logic.End runs, and after Cancel none of them
  // stores.
  if (ok)
    for (CSetupSheetPage* p : external) p->Store();
  // End is called for OK and Cancel alike, to match the Begin above; the flag tells it which it
  // was.
  logic.End(ok);
  return ok;
}

// ---- Connection --------------------------------------------------------------------------------------------

bool CCapSubConnectionDlg::EditConnection(QWidget* pParent, CaptionDeviceBlock& block, CaptionDeviceProfile& profile,
                                          CTapiCtrl* pTapi) {
  // All edits collect in l: the widgets are filled from it, take copies them back, and Store at
  // the end writes the block and the profile.
  CCapSubConnectionLogic l;
  l.Begin(block, profile, pTapi);
  QDialog dlg(pParent);
  dlg.setWindowTitle("Device Settings");
  auto* v = new QVBoxLayout(&dlg);
  v->addWidget(new QLabel(Q(l.m_strHeading), &dlg));
  auto* kinds = new QGroupBox(&dlg);
  auto* kh = new QHBoxLayout(kinds);
  auto* serial = new QRadioButton("Serial", kinds);
  auto* modem = new QRadioButton("Modem", kinds);
  auto* lan = new QRadioButton("LAN", kinds);
  kh->addWidget(serial);
  kh->addWidget(modem);
  kh->addWidget(lan);
  v->addWidget(kinds);
  (l.m_nLinkKind == 1 ? modem : l.m_nLinkKind == 2 ? lan : serial)->setChecked(true);

  auto* sg = new QGroupBox(&dlg);
  auto* sf = new QFormLayout(sg);
  auto* port = Combo(sg, l.PortList(), l.m_nPort);
  std::vector<std::string> bauds;
  // The combo boxes work with positions, not with values: m_nBaud is the place of the rate in
  // BaudRates, so the order of that list must be kept here.
  for (uint32_t b : CCapSubConnectionLogic::BaudRates()) bauds.push_back(std::to_string(b));
  auto* baud = Combo(sg, bauds, l.m_nBaud);
  auto* parity = Combo(sg, {"None", "Odd", "Even"}, l.m_nParity);
  // The logic holds the index, so 0 stands for 7 data bits and 1 for 8; likewise 0 and 1 below
  // stand for 1 and 2 stop bits.
  auto* data = Combo(sg, {"7", "8"}, l.m_nDataBits);
  auto* stop = Combo(sg, {"1", "2"}, l.m_nStopBits);
  auto* restore = new QPushButton("&Restore Defaults", sg);
  sf->addRow(Q(l.PortLabel()), port);
  if (l.m_bSerialMode) {
    sf->addRow("Baud rate:", baud);
    sf->addRow("Parity:", parity);
    sf->addRow("Data bits:", data);
    sf->addRow("Stop bits:", stop);
  } else {
    // Outside serial mode these boxes are not in the layout but are still children of the group,
    // and would be drawn over its corner if they were not hidden. They must exist all the same,
    // because take, enable and the restore button use them.
    baud->hide();
    parity->hide();
    data->hide();
    stop->hide();
  }
  sf->addRow(restore);
  v->addWidget(sg);

  auto* mg = new QGroupBox(&dlg);
  auto* mh = new QHBoxLayout(mg);
  auto* modems = new QComboBox(mg);
  // Each item carries its modem number as data, as its position in the list need not equal that
  // number. The two vectors must run in parallel, with a number for each name.
  for (size_t i = 0; i < l.m_modemNames.size(); ++i) modems->addItem(Q(l.m_modemNames[i]), l.m_modemNumbers[i]);
  modems->setCurrentIndex(l.m_nModemSel);
  auto* modemProps = new QPushButton("Device Properties", mg);
  mh->addWidget(modems, 1);
  mh->addWidget(modemProps);
  v->addWidget(mg);

  auto* lg = new QGroupBox(&dlg);
  auto* lf = new QFormLayout(lg);
  auto* ip = new QLineEdit(Q(l.m_strIPAddr), lg);
  auto* ipPort = new QLineEdit(QString::number(l.m_nIPPort), lg);
  ipPort->setValidator(new QIntValidator(0, 65535, ipPort));
  auto* login = new QCheckBox("Login", lg);
  login->setChecked(l.m_bLogin);
  auto* user = new QLineEdit(Q(l.m_strUserName), lg);
  auto* password = new QLineEdit(Q(l.m_strPassword), lg);
  password->setEchoMode(QLineEdit::Password);
  auto* keepAlive = new QCheckBox("Disable \"Keep Alive\"", lg);
  keepAlive->setChecked(l.m_bNoKeepAlive);
  lf->addRow("IP Address:", ip);
  lf->addRow("Port:", ipPort);
  lf->addRow(login);
  lf->addRow("User name:", user);
  lf->addRow("Password:", password);
  lf->addRow(keepAlive);
  v->addWidget(lg);

  auto* og = new QGroupBox(&dlg);
  auto* of = new QFormLayout(og);
  auto* delay = new QCheckBox("Delay after each character (ms):", og);
  delay->setChecked(l.m_bDelay);
  auto* delayMs = Spin(og, 0, 999, l.m_nDelayMs);
  auto* response = new QCheckBox("Disable encoder response checks", og);
  response->setChecked(l.m_bNoResponseChecks);
  auto* output = new QCheckBox("Retrieve From the Output Video instead of the Input Video", og);
  output->setChecked(l.m_bOutputVideo);
  of->addRow(delay, delayMs);
  of->addRow(response);
  of->addRow(output);
  v->addWidget(og);

  // Reads disabled and hidden widgets as well, so settings of a link kind that is not chosen are
  // kept. The modem choice is missing here because SelectModem records it as soon as the list is
  // used.
  auto take = [&] {
    // The kinds are 0 for serial, 1 for modem and 2 for LAN, the same coding that ticked the radio
    // button when the window was built.
    l.m_nLinkKind = modem->isChecked() ? 1 : lan->isChecked() ? 2 : 0;
    l.m_nPort = port->currentIndex();
    l.m_nBaud = baud->currentIndex();
    l.m_nParity = parity->currentIndex();
    l.m_nDataBits = data->currentIndex();
    l.m_nStopBits = stop->currentIndex();
    l.m_strIPAddr = ip->text().toStdString();
    // An empty port field becomes 0, which toInt returns for text that is not a number.
    l.m_nIPPort = ipPort->text().toInt();
    l.m_bLogin = login->isChecked();
    l.m_strUserName = user->text().toStdString();
    l.m_strPassword = password->text().toStdString();
    l.m_bNoKeepAlive = keepAlive->isChecked();
    l.m_bDelay = delay->isChecked();
    l.m_nDelayMs = delayMs->value();
    l.m_bNoResponseChecks = response->isChecked();
    l.m_bOutputVideo = output->isChecked();
  };
  // The states are worked out from l and not from the widgets, so take has to run first whenever
  // the operator has changed something.
  auto enable = [&] {
    const CCapSubConnectionLogic::Enables e = l.GetEnables();
    serial->setEnabled(e.serialRadio);
    modem->setEnabled(e.modemRadio);
    modems->setEnabled(e.modemList);
    modemProps->setEnabled(e.modemProperties);
    ip->setEnabled(e.lanAddress);
    ipPort->setEnabled(e.lanAddress);
    login->setEnabled(e.login);
    keepAlive->setEnabled(e.keepAlive);
    user->setEnabled(e.userAndPassword);
    password->setEnabled(e.userAndPassword);
    for (QWidget* w : std::initializer_list<QWidget*>{port, baud, parity, data, stop, restore})
      w->setEnabled(e.serialSettings);
    output->setEnabled(e.outputVideo);
    delay->setEnabled(e.delayCheck);
    delayMs->setEnabled(e.delayEdit);
    response->setEnabled(e.responseCheck);
  };
  enable();
  // These five buttons are the ones whose clicks refresh the enabled states. A setChecked from
  // code sends no clicked signal, which is why the restore handler calls enable itself.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{serial, modem, lan, login, delay})
    QObject::connect(b, &QAbstractButton::clicked, [&] {
      take();
      enable();
    });
  QObject::connect(modems, QOverload<int>::of(&QComboBox::activated), [&](int i) { l.SelectModem(i); });
  QObject::connect(modemProps, &QPushButton::clicked, [&] {
    // With no modem selected the current index is -1 and there is no device number to pass on.
    if (pTapi == nullptr || modems->currentIndex() < 0) return;
    pTapi->SetCurrentDevice(modems->currentData().toInt());
    // The callback lets the telephony control have its init string edited in a window that belongs
    // to this dialog.
    pTapi->DevicePropertiesDialog([&dlg](std::string& s) { return TapiDialogs::EditInitString(&dlg, s); });
  });
  // The take at the start saves what is on screen before the defaults go over it, so edits in
  // fields that the defaults leave alone are not lost. Afterwards just the port, line and delay
  // widgets are written back.
  QObject::connect(restore, &QPushButton::clicked, [&] {
    take();
    l.RestoreDefaults();
    port->setCurrentIndex(l.m_nPort);
    baud->setCurrentIndex(l.m_nBaud);
    parity->setCurrentIndex(l.m_nParity);
    data->setCurrentIndex(l.m_nDataBits);
    stop->setCurrentIndex(l.m_nStopBits);
    delay->setChecked(l.m_bDelay);
    delayMs->setValue(l.m_nDelayMs);
    enable();
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  v->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, [&] {
    take();
    std::string message;
    if (!l.Validate(&message)) {
      ShowMessageBox(&dlg, message, ReportButtons::Ok, ReportIcon::Warning);
      return;
    }
    dlg.accept();
  });
  // Cancel leaves before Store, so nothing edited in l reaches the caller's block or profile.
  if (dlg.exec() != QDialog::Accepted) return false;
  l.Store(block, profile);
  return true;
}

// ---- Device choice -----------------------------------------------------------------------------------------

void CCapSubDeviceDlg::SetKeyerEditor(ProfileEditor fn) { KeyerEditor() = std::move(fn); }
void CCapSubDeviceDlg::SetCavenaEditor(ParentAction fn) { CavenaEditor() = std::move(fn); }

bool CCapSubDeviceDlg::Run(QWidget* pParent, CCaptionControl& cc, bool bCaptionMode, int nVideoMode,
                           CTimecodeReader* pReader, const SetupDocMaps& maps) {
  CCapSubDeviceLogic l;
  l.Begin(cc, bCaptionMode, nVideoMode);
  QDialog dlg(pParent);
  dlg.setWindowTitle(Q(l.Title()));
  auto* v = new QVBoxLayout(&dlg);
  auto* list = new QComboBox(&dlg);
  // The device type travels as item data, so the handler below can pass SelectType the type itself
  // whatever the item's position.
  for (const DeviceListEntry& e : l.List()) list->addItem(Q(e.strText), e.nData);
  list->setCurrentIndex(l.SelectedIndex());
  auto* configure = new QPushButton("&Configure...", &dlg);
  auto* top = new QHBoxLayout;
  top->addWidget(list, 1);
  top->addWidget(configure);
  v->addLayout(top);
  v->addWidget(new QLabel(Q(l.PromptText()), &dlg));
  auto* props = new QPushButton(Q(l.PropertiesLabel()), &dlg);
  v->addWidget(props);
  auto* cavenaGroup = new QGroupBox("Cavena STU Device Settings", &dlg);
  auto* ch = new QHBoxLayout(cavenaGroup);
  auto* cavena = new QPushButton("Configure...", cavenaGroup);
  ch->addWidget(cavena);
  v->addWidget(cavenaGroup);
  // For a keyer type Configure also needs a registered editor, or the button would open nothing.
  // Other types use the connection window and depend on ConfigureEnabled alone.
  auto enable = [&] {
    configure->setEnabled(l.ConfigureEnabled() && (!l.IsKeyerType() || KeyerEditor()));
    cavenaGroup->setEnabled(l.CavenaEnabled());
  };
  enable();
  // The activated signal comes from the operator's choice only, so setting the initial index does
  // not select the type again.
  QObject::connect(list, QOverload<int>::of(&QComboBox::activated), [&](int i) {
    l.SelectType(list->itemData(i).toInt());
    enable();
  });
  QObject::connect(configure, &QPushButton::clicked, [&] {
    // The editor works on the profile that BeginConfigure returns, and EndConfigure follows only
    // after its OK. The timecode reader is handed on for connection settings, while a keyer passes
    // null.
    CaptionDeviceProfile& p = l.BeginConfigure();
    bool ok = false;
    if (l.IsKeyerType()) {
      ok = KeyerEditor() && KeyerEditor()(&dlg, p);
      if (ok) l.EndConfigure(nullptr);
    } else {
      ok = CCapSubConnectionDlg::EditConnection(&dlg, l.m_block, p, &cc.GetTapi());
      if (ok) l.EndConfigure(pReader);
    }
  });
  QObject::connect(props, &QPushButton::clicked, [&] {
    // Unlike Configure, the closing call is made after Cancel too and is told the result, so each
    // BeginProperties has its EndProperties. The sheet gets FALSE for the font page and opens on
    // its first tab.
    l.BeginProperties();
    const bool ok = CCapSubSetupSheet::Run(&dlg, cc, false, maps);
    l.EndProperties(ok);
  });
  QObject::connect(cavena, &QPushButton::clicked, [&] {
    if (CavenaEditor()) CavenaEditor()(&dlg);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  v->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, [&] {
    // Any text from OkWarning refuses the OK and keeps the window open, so the operator can choose
    // another device or cancel.
    const std::string warning = l.OkWarning();
    if (!warning.empty()) {
      ShowMessageBox(&dlg, warning, ReportButtons::Ok, ReportIcon::Warning);
      return;
    }
    dlg.accept();
  });
  if (dlg.exec() != QDialog::Accepted) return false;
  // Reached only after an accepted OK; a cancelled window returns above without committing.
  l.Commit();
  return true;
}
