// The Retrieve Caption window.
#include "devices/ui/CRetrieveCapDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/ui/CDeviceDialogs.h"
#include "ui/core/CCmdTarget.h"

// Shows and drives caption retrieval; the retrieval state itself lives in CRetrieveCapLogic. A
// click copies the widgets into the logic's checks where needed, calls the logic, and then Refresh
// redraws the window from the result. Retrieval work arrives as messages in m_queue, which are
// dispatched on the window's thread to the two handlers set here. Run attaches the logic to that
// queue with BeginRun before the window shows, and detaches it with EndRun before the window and
// its queue are destroyed.
CRetrieveCapDlg::CRetrieveCapDlg(CRetrieveCapLogic& logic, QWidget* pParent) : QDialog(pParent), m_logic(logic) {
  setWindowTitle("Retrieve Caption");
  auto* v = new QVBoxLayout(this);
  auto* dg = new QGroupBox("Device", this);
  auto* dh = new QHBoxLayout(dg);
  m_pDevice = new QComboBox(dg);
  // The device type is kept as the item's data, so the order of the list does not have to match
  // the type numbers.
  for (int t : CRetrieveCapLogic::DeviceTypes()) m_pDevice->addItem(QString::fromUtf8(CapDevGetName(t)), t);
  m_pConfigure = new QPushButton("&Configure...", dg);
  dh->addWidget(m_pDevice, 1);
  dh->addWidget(m_pConfigure);
  v->addWidget(dg);
  auto* src = new QGroupBox("Line 21 Source", this);
  auto* sg = new QGridLayout(src);
  m_pField1 = new QRadioButton("Field 1", src);
  m_pField2 = new QRadioButton("Field 2", src);
  const char* names[4] = {"C1", "C2", "C3", "C4"};
  for (int i = 0; i < 4; ++i) m_pC[i] = new QCheckBox(names[i], src);
  m_pWebTv = new QCheckBox("T2  (Web-TV)", src);
  m_pWinkT2 = new QCheckBox("T2  (Wink)", src);
  m_pVChip = new QCheckBox("XDS  (V-Chip)", src);
  m_pWinkXds = new QCheckBox("XDS  (Wink)", src);
  sg->addWidget(m_pField1, 0, 0);
  sg->addWidget(m_pField2, 0, 1);
  sg->addWidget(m_pC[0], 1, 0);
  sg->addWidget(m_pC[1], 2, 0);
  sg->addWidget(m_pWebTv, 3, 0);
  sg->addWidget(m_pWinkT2, 4, 0);
  sg->addWidget(m_pC[2], 1, 1);
  sg->addWidget(m_pC[3], 2, 1);
  sg->addWidget(m_pVChip, 3, 1);
  sg->addWidget(m_pWinkXds, 4, 1);
  v->addWidget(src);
  auto* og = new QGroupBox("BwkStream / Uvault / LiveTextStream Options", this);
  auto* ov = new QVBoxLayout(og);
  m_pNoDb = new QCheckBox("Disable Database Updatinig", og);
  m_pLog = new QCheckBox("Enable Log File", og);
  m_pMonitor = new QLabel(og);
  ov->addWidget(m_pNoDb);
  ov->addWidget(m_pLog);
  ov->addWidget(new QLabel("Monitor:", og));
  ov->addWidget(m_pMonitor);
  v->addWidget(og);
  auto* st = new QGroupBox("Status", this);
  auto* sh = new QHBoxLayout(st);
  m_pStatus = new QLabel(st);
  m_pStatus->setMinimumWidth(120);
  m_pStatus->setAlignment(Qt::AlignCenter);
  sh->addWidget(m_pStatus);
  sh->addWidget(new QLabel("Processed:", st));
  m_pProcessed = new QLabel("0", st);
  sh->addWidget(m_pProcessed);
  v->addWidget(st);
  auto* bh = new QHBoxLayout;
  m_pStart = new QPushButton("Start", this);
  m_pStop = new QPushButton("Stop", this);
  // The two buttons work as a pair of state lamps. A click flips the button's own check mark, so
  // the click handlers end in Refresh, which sets both from m_bRetrieving; pressing Start during a
  // run therefore leaves it down.
  m_pStart->setCheckable(true);
  m_pStop->setCheckable(true);
  auto* close = new QPushButton("Close", this);
  bh->addWidget(m_pStart);
  bh->addWidget(m_pStop);
  bh->addWidget(close);
  v->addLayout(bh);
  m_pBlink = new QTimer(this);
  m_pBlink->setInterval(kBlinkMs);

  m_queue.SetWakeUp([this] {
    // The queued connection puts the dispatch off to the window's event loop, so the handlers
    // below may touch widgets whichever thread raised the wake-up.
    QMetaObject::invokeMethod(this, [this] { m_queue.DispatchPending(); }, Qt::QueuedConnection);
  });
  m_pTarget = std::make_unique<CCmdTarget>();
  m_pTarget->OnMessage(WM_RETRIEVE_QUEUE, [this](intptr_t, intptr_t) {
    m_logic.OnQueue();   // one record per message; the rows it writes come as WM_RETRIEVE_PROGRESS
    return 0;
  });
  m_pTarget->OnMessage(WM_RETRIEVE_PROGRESS, [this](intptr_t w, intptr_t l) {
    // The logic takes in the progress first, so that Refresh shows the new processed count. The
    // first message parameter is also the row passed to the caller's callback.
    m_logic.OnProgress(static_cast<int>(w), static_cast<int>(l));
    if (m_onRows) m_onRows(static_cast<int>(w));
    Refresh();
    return 0;
  });
  m_hWnd = m_queue.Register(m_pTarget.get());

  // The text changes on each tick, so at 800 ms a full on and off cycle takes 1.6 seconds.
  QObject::connect(m_pBlink, &QTimer::timeout, [this] {
    m_bBlinkOn = !m_bBlinkOn;
    m_pStatus->setText(m_bBlinkOn ? "Retrieving..." : "");
  });
  for (int i = 0; i < 4; ++i)
    QObject::connect(m_pC[i], &QCheckBox::clicked, [this, i](bool on) {
      // The new check marks must be in the logic before CheckChannel runs, and Refresh then shows
      // whatever it decided. The clicked signal is used because setChecked does not raise it, so
      // Refresh cannot set off these handlers again.
      TakeValues();
      m_logic.CheckChannel(i + 1, on);
      Refresh();
    });
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_pField1, m_pField2, m_pVChip, m_pWebTv,
                                                                     m_pWinkT2, m_pWinkXds})
    QObject::connect(b, &QAbstractButton::clicked, [this] {
      TakeValues();
      Refresh();
    });
  QObject::connect(m_pDevice, QOverload<int>::of(&QComboBox::activated), [this](int i) {
    m_logic.SelectDeviceType(m_pDevice->itemData(i).toInt());
    Refresh();
  });
  QObject::connect(m_pConfigure, &QPushButton::clicked, [this] {
    // The edit works on local copies, which EndConfigure takes back only if the connection window
    // reports success.
    CaptionDeviceBlock block;
    CaptionDeviceProfile profile;
    m_logic.BeginConfigure(block, profile);
    if (CCapSubConnectionDlg::EditConnection(this, block, profile, &m_logic.Facade().GetTapi()))
      m_logic.EndConfigure(block, profile);
  });
  QObject::connect(m_pLog, &QCheckBox::clicked, [this](bool on) {
    m_logic.EnableLog(on);
    // The box shows m_bLog as it stands after the call, not the click itself. Refresh sets only
    // whether this box is enabled, so its check mark is set here.
    m_pLog->setChecked(m_logic.m_bLog);
  });
  QObject::connect(m_pNoDb, &QCheckBox::clicked, [this](bool on) {
    m_logic.SetNoDocumentUpdate(on);
    Refresh();
  });
  QObject::connect(m_pStart, &QPushButton::clicked, [this] {
    TakeValues();
    // The blinking starts only if Start succeeds. When a run is already active the test ends early
    // and Start is not called again.
    if (!m_logic.m_bRetrieving && m_logic.Start()) m_pBlink->start();
    Refresh();
  });
  QObject::connect(m_pStop, &QPushButton::clicked, [this] {
    if (m_logic.m_bRetrieving) {
      m_logic.Stop();
      m_pBlink->stop();
      // The last tick may have left "Retrieving..." on the label, so it is cleared once the timer
      // has stopped.
      m_pStatus->clear();
    }
    Refresh();
  });
  QObject::connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// The wake-up holds a pointer to this window, so it is removed before the members go.
CRetrieveCapDlg::~CRetrieveCapDlg() { m_queue.SetWakeUp(nullptr); }

// Close, Esc and the title bar's close button all end here through reject(). A running retrieval
// is stopped while the queue and the widgets still exist, and the choices stay in the logic, which
// belongs to the caller.
void CRetrieveCapDlg::done(int r) {
  TakeValues();
  if (m_logic.m_bRetrieving) {
    m_logic.Stop();
    m_pBlink->stop();
  }
  QDialog::done(r);
}

void CRetrieveCapDlg::TakeValues() {
  RetrieveChecks& c = m_logic.m_checks;
  // The field is stored as 0 for Field 1 and 1 for Field 2.
  c.field = m_pField2->isChecked() ? 1 : 0;
  c.c1 = m_pC[0]->isChecked();
  c.c2 = m_pC[1]->isChecked();
  c.c3 = m_pC[2]->isChecked();
  c.c4 = m_pC[3]->isChecked();
  c.vchip = m_pVChip->isChecked();
  c.webTv = m_pWebTv->isChecked();
  c.winkT2 = m_pWinkT2->isChecked();
  c.winkXds = m_pWinkXds->isChecked();
}

void CRetrieveCapDlg::Refresh() {
  // Only the chosen field button is set below: the two share a parent, so Qt clears the other by
  // itself.
  const RetrieveChecks& c = m_logic.m_checks;
  (c.field == 1 ? m_pField2 : m_pField1)->setChecked(true);
  const bool boxes[4] = {c.c1, c.c2, c.c3, c.c4};
  for (int i = 0; i < 4; ++i) m_pC[i]->setChecked(boxes[i]);
  m_pVChip->setChecked(c.vchip);
  m_pWebTv->setChecked(c.webTv);
  m_pWinkT2->setChecked(c.winkT2);
  m_pWinkXds->setChecked(c.winkXds);
  // The enable flags are asked for afresh on each call, so they follow the checks, the device and
  // the running state.
  const CRetrieveCapLogic::Enables e = m_logic.GetEnables();
  m_pDevice->setEnabled(e.device);
  m_pConfigure->setEnabled(e.device);
  m_pField1->setEnabled(e.fieldRadios);
  m_pField2->setEnabled(e.fieldRadios);
  for (QWidget* w : std::initializer_list<QWidget*>{m_pC[0], m_pC[1], m_pWebTv, m_pWinkT2}) w->setEnabled(e.field1Channels);
  for (QWidget* w : std::initializer_list<QWidget*>{m_pC[2], m_pC[3], m_pVChip, m_pWinkXds})
    w->setEnabled(e.field2Channels);
  m_pProcessed->setEnabled(e.status);
  m_pProcessed->setText(QString::number(m_logic.m_nProcessed));
  m_pNoDb->setEnabled(e.distributor);
  m_pNoDb->setChecked(m_logic.m_bNoDocumentUpdate);
  m_pLog->setEnabled(e.logFile);
  m_pMonitor->setEnabled(e.monitor);
  m_pMonitor->setText(e.monitor ? QString::fromStdString(m_logic.m_strMonitor) : QString());
  m_pStart->setChecked(m_logic.m_bRetrieving);
  m_pStop->setChecked(!m_logic.m_bRetrieving);
  m_pStatus->setStyleSheet(m_logic.m_bRetrieving ? "background: rgb(0,128,0); color: white;" : "");
}

int CRetrieveCapDlg::Run(CRetrieveCapLogic& logic, ICaptionRowSink* pSink, int nFirstRow, QWidget* pParent,
                         std::function<void(int)> onRowsChanged, bool bStartUnattended) {
  CRetrieveCapDlg dlg(logic, pParent);
  dlg.m_onRows = std::move(onRowsChanged);
  // The logic needs the queue and this window's handle before anything can start, or its messages
  // would have nowhere to go.
  logic.BeginRun(pSink, nFirstRow, &dlg.m_queue, dlg.m_hWnd);
  // findData gives -1 for a type that is not listed, and the first device is then shown.
  const int sel = dlg.m_pDevice->findData(logic.m_nDevice);
  dlg.m_pDevice->setCurrentIndex(sel < 0 ? 0 : sel);
  if (bStartUnattended) logic.SetNoDocumentUpdate(true);
  dlg.Refresh();
  // A zero timer fires only once exec() runs its event loop. The click then takes the same path as
  // an operator's, including the blinking and Refresh.
  if (bStartUnattended) QTimer::singleShot(0, &dlg, [&dlg] { dlg.m_pStart->click(); });
  dlg.exec();
  logic.EndRun();
  return 1;
}
