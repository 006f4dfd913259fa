/*
 * Shows the state of a bridge between caption links while it relays, and offers a second window
 * that chooses the bridge port. Messages that arrive on the links' threads wake the UI thread
 * through a queued call, which dispatches them there; the bridge then reports changes and the
 * labels are refilled. The bridge opens with the first window and is closed with it, while the
 * options window only edits one setting.
 */
#include "live/ui/CBridgeDlgWnd.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "document/CConfiguration.h"
#include "live/ui/LiveControlIds.h"
#include "ui/core/Resources.h"

CBridgeDlgWnd::CBridgeDlgWnd(CCaptionControl& facade, CConfiguration& config, IReporter& reporter, QWidget* pParent)
    : CDialog(IDD_BRIDGE, pParent), m_pBridge(std::make_unique<CBridgeDlg>(facade, config, reporter)) {
  QPointer<CBridgeDlgWnd> self(this);
  // The links' reader threads only queue; the window handles their messages on the UI thread.
  m_pBridge->SetWakeUp([self] {
    QMetaObject::invokeMethod(
        qApp, [self] {
          // A call queued before the window closed can still run after it is destroyed. The
          // QPointer is null by then, and the call does nothing.
          if (self) self->m_pBridge->DispatchPending();
        },
        Qt::QueuedConnection);
  });
  m_pBridge->m_changed = [this] { Refresh(); };
}

CBridgeDlgWnd::~CBridgeDlgWnd() {
  // The wake-up is taken away first, so that nothing more is queued for this window while the
  // bridge closes. After OnOK this is the second Close, so Close must tolerate being repeated.
  m_pBridge->SetWakeUp(nullptr);
  m_pBridge->Close();
}

int CBridgeDlgWnd::Run(CCaptionControl& facade, CConfiguration& config, IReporter& reporter, QWidget* pParent) {
  CBridgeDlgWnd w(facade, config, reporter, pParent);
  return w.DoModal();
}

void CBridgeDlgWnd::OnInitDialog() {
  if (!m_pBridge->Open()) {
    // The end is posted to the event loop instead of being called here, so that the initialisation
    // finishes first. Run then returns IDCANCEL.
    QTimer::singleShot(0, this, [this] { EndDialog(IDCANCEL); });
    return;
  }
  Refresh();
}

void CBridgeDlgWnd::OnOK() {
  // Relaying stops before the window reports its end.
  m_pBridge->Close();
  EndDialog(IDOK);
}

void CBridgeDlgWnd::Refresh() {
  auto set = [this](int id, const std::string& s) {
    if (auto* l = qobject_cast<QLabel*>(GetDlgItem(id))) l->setText(QString::fromStdString(s));
  };
  set(IDC_BRIDGE_PORT_TEXT, m_pBridge->BridgePortText());
  set(IDC_BRIDGE_DEVICE_TEXT, m_pBridge->DeviceSummary());
  set(IDC_BRIDGE_FIRST_TRAFFIC_TEXT, m_pBridge->TrafficA());
  set(IDC_BRIDGE_SECOND_TRAFFIC_TEXT, m_pBridge->TrafficB());
  set(IDC_BRIDGE_ERRORS_TEXT, m_pBridge->Log());
}

CBridgeSettingsWnd::CBridgeSettingsWnd(CCaptionControl& facade, CConfiguration& config, QWidget* pParent)
    : CDialog(IDD_BRIDGE_OPTIONS, pParent), m_facade(facade), m_config(config), m_rules(config.m_BridgeModePort) {}

int CBridgeSettingsWnd::Run(CCaptionControl& facade, CConfiguration& config, QWidget* pParent) {
  CBridgeSettingsWnd w(facade, config, pParent);
  return w.DoModal();
}

void CBridgeSettingsWnd::OnInitDialog() {
  if (auto* l = qobject_cast<QLabel*>(GetDlgItem(IDC_BRIDGEOPT_DEVICE_TEXT)))
    l->setText(QString::fromStdString(BridgeDeviceSummary(m_facade)));
  if (auto* c = qobject_cast<QComboBox*>(GetDlgItem(IDC_BRIDGEOPT_PORT_COMBO))) {
    c->clear();
    for (const std::string& s : CBridgeSettingsDlg::PortNames()) c->addItem(QString::fromStdString(s));
    // Selection is an index into PortNames, so the entries must be added in that order; OnOK hands
    // the combo's index straight back to the rules.
    c->setCurrentIndex(m_rules.Selection());
  }
}

void CBridgeSettingsWnd::OnOK() {
  if (auto* c = qobject_cast<QComboBox*>(GetDlgItem(IDC_BRIDGEOPT_PORT_COMBO));
      c != nullptr && c->currentIndex() >= 0) {
    m_rules.Select(c->currentIndex());
    m_config.m_BridgeModePort = m_rules.Port();
  }
  EndDialog(IDOK);
}
