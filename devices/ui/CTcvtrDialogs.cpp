// The deck and reader settings windows.
#include "devices/ui/CTcvtrDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "devices/CTcvtrDialogLogic.h"
#include "devices/CTimecodeReader.h"
#include "devices/CVtrControl.h"
#include "devices/TcvtrStrings.h"
#include "ui/qt/MessageBox.h"

namespace {

// Runs modal Qt windows over the deck and reader settings. RunConnection and RunVtrProperties fill
// a logic object, copy its values into widgets, block in exec and pass the choices back
// afterwards; RunVpedal does the same with a plain number. RunReaderSheet works live instead: its
// controls act on the reader while the sheet is open, so Cancel must go through the logic.
// RunConnection also serves as the serial page of the two larger windows. Slots capture locals by
// reference, which holds because exec returns before those locals end.
QDialogButtonBox* OkCancel(QDialog& dlg) {
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(b, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  return b;
}

QSpinBox* Delay(QWidget* p, int value, int max) {
  auto* s = new QSpinBox(p);
  s->setRange(0, max);   // the range check of the field
  // The range must be set first: a new QSpinBox stops at 99, so a delay of 250 would be cut to 99.
  // A value beyond max is shown as max, and OK then returns that.
  s->setValue(value);
  return s;
}

}  // namespace

namespace TcvtrDialogs {

bool RunConnection(QWidget* pParent, TcDeviceInfo& device) {
  CTCRConnectionLogic logic;
  logic.Begin(device);
  QDialog dlg(pParent);
  dlg.setWindowTitle("Time Code Reader Settings");
  auto* v = new QVBoxLayout(&dlg);
  auto* name = new QLabel(QString::fromUtf8(logic.DeviceName()), &dlg);
  v->addWidget(name);
  auto* group = new QGroupBox("Settings", &dlg);
  auto* f = new QFormLayout(group);
  QComboBox* port = new QComboBox(group);
  // Items carry no data; the row number itself goes to the logic, so the rows must keep the order
  // of PortList. The same holds for the other four lists.
  for (const TcListEntry& e : CTCRConnectionLogic::PortList()) port->addItem(QString::fromStdString(e.strText));
  QComboBox* baud = new QComboBox(group);
  for (uint32_t b : CTCRConnectionLogic::BaudRates()) baud->addItem(QString::number(b));
  QComboBox* data = new QComboBox(group);
  // m_nDataBits is a row, not a bit count: 8 data bits is row 1.
  data->addItems({"7", "8"});
  QComboBox* parity = new QComboBox(group);
  parity->addItems({"None", "Odd", "Even"});
  QComboBox* stop = new QComboBox(group);
  stop->addItems({"1", "2"});
  f->addRow("Port:", port);
  f->addRow("Baud rate:", baud);
  f->addRow("Data bits:", data);
  f->addRow("Parity:", parity);
  f->addRow("Stop bits:", stop);
  // The widgets don't follow the logic by themselves, so this runs at the start and again after
  // the defaults are restored.
  auto load = [&] {
    port->setCurrentIndex(logic.m_nPort);
    baud->setCurrentIndex(logic.m_nBaud);
    data->setCurrentIndex(logic.m_nDataBits);
    parity->setCurrentIndex(logic.m_nParity);
    stop->setCurrentIndex(logic.m_nStopBits);
  };
  load();
  auto* restore = new QPushButton("&Restore Defaults", group);
  f->addRow(restore);
  QObject::connect(restore, &QPushButton::clicked, [&] {
    logic.RestoreDefaults();
    load();
  });
  v->addWidget(group);
  v->addWidget(OkCancel(dlg));
  if (dlg.exec() != QDialog::Accepted) return false;
  // The combos have no change slots, so their rows are collected only here, after OK.
  // ApplySelections must run after these writes and before m_device is copied out; on Cancel the
  // function returns without assigning device.
  logic.m_nPort = port->currentIndex();
  logic.m_nBaud = baud->currentIndex();
  logic.m_nDataBits = data->currentIndex();
  logic.m_nParity = parity->currentIndex();
  logic.m_nStopBits = stop->currentIndex();
  logic.ApplySelections();
  device = logic.m_device;
  return true;
}

bool RunVtrProperties(QWidget* pParent, CVtrControl& deck, CTimecodeReader* pReader) {
  CVtrPropertiesLogic logic;
  logic.Begin(deck, pReader);
  QDialog dlg(pParent);
  dlg.setWindowTitle("VTR Properties");
  auto* v = new QVBoxLayout(&dlg);
  auto* g = new QGroupBox("Device Settings", &dlg);
  auto* h = new QHBoxLayout(g);
  h->addWidget(new QLabel("VTR Device:", g));
  auto* list = new QComboBox(g);
  for (int t : CVtrPropertiesLogic::kTypes) list->addItem(QString::fromUtf8(TcGetDeviceName(t)), t);
  // Selected before the change slot is connected, so opening the window doesn't count as a choice
  // by the user.
  list->setCurrentIndex(logic.SelectedIndex());
  h->addWidget(list);
  auto* configure = new QPushButton("Configure...", g);
  h->addWidget(configure);
  v->addWidget(g);
  auto* o = new QGroupBox("Options", &dlg);
  auto* f = new QFormLayout(o);
  QSpinBox* byteDelay = Delay(o, logic.m_nByteDelay, 1000);
  QSpinBox* cmdDelay = Delay(o, logic.m_nCommandDelay, 1000);
  f->addRow("Delay after each character sent (ms):", byteDelay);
  f->addRow("Delay before new command is sent (ms):", cmdDelay);
  v->addWidget(o);
  v->addWidget(OkCancel(dlg));
  QObject::connect(list, qOverload<int>(&QComboBox::currentIndexChanged), [&](int i) { logic.SelectIndex(i); });
  // Edits the logic's working copy. The result can be ignored because RunConnection assigns its
  // argument only on OK.
  QObject::connect(configure, &QPushButton::clicked, [&] { RunConnection(&dlg, logic.m_work); });
  const bool ok = dlg.exec() == QDialog::Accepted;
  // The widgets outlive exec because dlg is a local. Both delays are stored on Cancel too; the
  // flag given to End is what tells the two outcomes apart.
  logic.m_nByteDelay = byteDelay->value();
  logic.m_nCommandDelay = cmdDelay->value();
  logic.End(ok);
  return ok;
}

// Seconds are held to 0 to 100, so 150 opens as 100 and OK returns 100. Cancel leaves nSeconds as
// it was.
bool RunVpedal(QWidget* pParent, int& nSeconds) {
  QDialog dlg(pParent);
  dlg.setWindowTitle("Vpedal Properties");
  auto* f = new QFormLayout(&dlg);
  QSpinBox* s = Delay(&dlg, nSeconds, 100);
  f->addRow("Release Back Seconds:", s);
  f->addRow(OkCancel(dlg));
  if (dlg.exec() != QDialog::Accepted) return false;
  nSeconds = s->value();
  return true;
}

bool RunReaderSheet(QWidget* pParent, CTimecodeReader& reader, CVtrControl* pDeck, CCaptionControl* pFacade,
                    ITimecodeHost* pHost) {
  CTCReaderSheetLogic logic;
  logic.Begin(reader, pDeck, pFacade, pHost);
  QDialog dlg(pParent);
  dlg.setWindowTitle("Time Code Reader Properties");
  auto* v = new QVBoxLayout(&dlg);
  auto* tabs = new QTabWidget(&dlg);
  v->addWidget(tabs);

  // Reader page.
  auto* page = new QWidget(tabs);
  auto* f = new QFormLayout(page);
  auto* types = new QComboBox(page);
  for (const TcListEntry& e : logic.TypeList()) types->addItem(QString::fromStdString(e.strText), e.nData);
  // Sorting by text breaks the link between row and list position, so a type is looked up by its
  // item data from here on, never by its row.
  types->model()->sort(0);
  auto* ports = new QComboBox(page);
  auto* modes = new QComboBox(page);
  auto* open = new QPushButton("Open", page);
  auto* close = new QPushButton("Close", page);
  auto* locate = new QPushButton("Locate...", page);
  auto* configure = new QPushButton("Configure...", page);
  auto* slider = new QSlider(Qt::Horizontal, page);
  slider->setRange(1, 30);
  slider->setTickInterval(1);
  TcReaderDisplayOptions opts;
  reader.GetDisplayOptions(&opts);
  // Set before valueChanged is connected, so the logic hears only of moves made after opening.
  slider->setValue(opts.TimerUpdateFrames);
  f->addRow("Reader:", types);
  f->addRow("I/O Port:", ports);
  f->addRow("Force timecode reader mode as:", modes);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {open, close, locate, configure}) buttons->addWidget(b);
  f->addRow(buttons);
  f->addRow("Slow / Fast:", slider);
  tabs->addTab(page, "Reader");
  // Clearing and refilling a combo emits currentIndexChanged at once. Without this flag refresh
  // would re-enter the slots, which would select a port or mode nobody chose and call refresh
  // again.
  bool filling = false;
  auto refresh = [&] {
    filling = true;
    // findData gives -1 for a type that isn't listed, which leaves the combo without a selection.
    types->setCurrentIndex(types->findData(reader.GetType()));
    ports->clear();
    for (const TcListEntry& e : logic.PortList()) ports->addItem(QString::fromStdString(e.strText), e.nData);
    ports->setCurrentIndex(logic.PortIndex());
    ports->setEnabled(ports->count() > 0);
    const auto m = logic.GetModeList();
    modes->clear();
    for (const std::string& s : m.entries) modes->addItem(QString::fromStdString(s));
    TcDeviceInfo d;
    reader.GetDeviceInfo(&d);
    // The low three bits of options are the mode row: options 10 gives 10 & 7 = 2, the third row.
    // If the list has only two rows, row 0 is shown instead.
    modes->setCurrentIndex(static_cast<int>(d.options & 7) < modes->count() ? static_cast<int>(d.options & 7) : 0);
    modes->setEnabled(m.bEnabled);
    open->setEnabled(!reader.IsOpen());
    close->setEnabled(reader.IsOpen());
    locate->setEnabled(logic.LocateEnabled());
    configure->setEnabled(logic.ConfigureEnabled());
    filling = false;
  };
  refresh();
  QObject::connect(types, qOverload<int>(&QComboBox::currentIndexChanged), [&](int i) {
    if (filling || i < 0) return;
    logic.SelectType(types->itemData(i).toInt());
    refresh();
  });
  QObject::connect(ports, qOverload<int>(&QComboBox::currentIndexChanged), [&](int i) {
    if (filling || i < 0) return;
    logic.SelectPort(ports->itemData(i).toInt());
    refresh();
  });
  QObject::connect(modes, qOverload<int>(&QComboBox::currentIndexChanged), [&](int i) {
    if (filling || i < 0) return;
    logic.SelectMode(i);
  });
  QObject::connect(open, &QPushButton::clicked, [&] {
    if (!reader.IsOpen()) reader.OpenDevice(true, true);
    refresh();
  });
  QObject::connect(close, &QPushButton::clicked, [&] {
    if (reader.IsOpen()) reader.CloseDevice();
    refresh();
  });
  QObject::connect(locate, &QPushButton::clicked, [&] {
    const int id = logic.Locate();
    // Refreshed before the message, so the sheet behind the modal box already shows the state
    // Locate left.
    refresh();
    ShowMessageBox(&dlg, TcvtrStringText(id));
  });
  QObject::connect(configure, &QPushButton::clicked, [&] {
    // The close comes before the check for a serial window, so refresh below must run in every
    // case, even when the settings are cancelled or there is no such window.
    logic.CloseForConfigure();
    if (logic.HasSerialDialog()) {
      TcDeviceInfo d;
      reader.GetDeviceInfo(&d);
      if (RunConnection(&dlg, d)) logic.ApplySerialSettings(d);
    }
    refresh();
  });
  QObject::connect(slider, &QSlider::valueChanged, [&](int n) { logic.SetTimerUpdateFrames(n); });

  // Colors page.
  auto* colours = new QWidget(tabs);
  auto* cv = new QVBoxLayout(colours);
  const char* checks[3] = {"Use semi-colons as drop frame delimeters (00;00;00;00)",
                           "Display drop frame time code using this color:",
                           "Display N (non-drop),  D (drop), or P (PAL)  with time code"};
  // The row of a box is its bit in DropDispFlags: a value of 5 (binary 101) ticks the first and
  // third. The slot takes bit by value because the loop variable is gone when a box is clicked.
  for (int bit = 0; bit < 3; ++bit) {
    auto* c = new QCheckBox(checks[bit], colours);
    c->setChecked((opts.DropDispFlags >> bit) & 1);
    QObject::connect(c, &QCheckBox::toggled, [&logic, bit](bool on) { logic.SetDropFlag(bit, on); });
    cv->addWidget(c);
  }
  // The member pointer lets one slot body serve all five colour buttons.
  struct ColourRow {
    const char* text;
    COLORREF_T TcReaderDisplayOptions::*field;
  };
  const ColourRow rows[5] = {{"Foreground...", &TcReaderDisplayOptions::EnaForeground},
                             {"Background...", &TcReaderDisplayOptions::EnaBackground},
                             {"Disabled foreground...", &TcReaderDisplayOptions::DisForeground},
                             {"Disabled background...", &TcReaderDisplayOptions::DisBackground},
                             {"Drop frame...", &TcReaderDisplayOptions::DropForeground}};
  for (const ColourRow& r : rows) {
    auto* b = new QPushButton(r.text, colours);
    auto field = r.field;
    QObject::connect(b, &QPushButton::clicked, [&reader, &dlg, field] {
      TcReaderDisplayOptions o;
      // The options are read again on each click, so colours picked earlier and flags changed
      // meanwhile aren't overwritten with old values.
      reader.GetDisplayOptions(&o);
      const COLORREF_T c = o.*field;
      const QColor chosen = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), &dlg);
      // A cancelled colour dialog returns an invalid colour.
      if (!chosen.isValid()) return;
      // Packs red in the low byte, the reverse of the unpacking above: red 255, green 128, blue 0
      // gives 255 + 32768 = 33023. The reader gets it at once, without waiting for OK or Apply.
      o.*field = static_cast<COLORREF_T>(chosen.red() + chosen.green() * 256 + chosen.blue() * 65536);
      reader.SetDisplayOptions(&o);
      reader.Invalidate();
    });
    cv->addWidget(b);
  }
  tabs->addTab(colours, "Colors");

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &dlg);
  QObject::connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  // Apply triggers neither accepted nor rejected, so it needs its own connection, and the sheet
  // stays open.
  QObject::connect(box->button(QDialogButtonBox::Apply), &QPushButton::clicked, [&] { logic.Apply(); });
  v->addWidget(box);
  if (dlg.exec() != QDialog::Accepted) {
    // Reached by Escape and the close button too.
    logic.Cancel();
    return false;
  }
  // A nonzero result is the id of a message to show; the sheet still counts as accepted.
  if (const int id = logic.Ok()) ShowMessageBox(&dlg, TcvtrStringText(id));
  return true;
}

}  // namespace TcvtrDialogs
