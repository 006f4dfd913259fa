#include "live/ui/CAutoRepeatDlgWnd.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <ctime>

#include "document/CConfiguration.h"
#include "ui/core/Resources.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

namespace {
const char* const kModeNames[] = {"Pop-On", "Paint-On", "Roll-Up 2", "Roll-Up 3", "Roll-Up 4"};
}

CAutoRepeatDlgWnd::CAutoRepeatDlgWnd(CConfiguration& config, CCaptionControl& facade, CTimecodeReader& viewReader,
                                     QWidget* pParent)
    : CDialog(229, pParent) {
  TcDeviceInfo timer;
  if (m_display.LoadReaderConfig(kTcSystemTimer, &timer)) m_display.SetDeviceInfo(&timer);
  m_pDisplay = std::make_unique<CAutoRepeatReaderDisplay>(m_display);
  m_pRules = std::make_unique<CAutoRepeatDlg>(facade, *m_pDisplay, *this, viewReader.GetDocTimeCodeMode());
  m_pRules->m_s.Load(config);
}

CAutoRepeatDlgWnd::~CAutoRepeatDlgWnd() { m_display.CloseDevice(); }

bool CAutoRepeatDlgWnd::Run(CConfiguration& config, CCaptionControl& facade, CTimecodeReader& viewReader,
                            QWidget* pParent) {
  viewReader.CloseDevice();
  TcDeviceInfo record;
  viewReader.GetDeviceInfo(&record);
  viewReader.SaveReaderConfig(&record, true);
  TcReaderDisplayOptions options;
  viewReader.GetDisplayOptions(&options);
  {
    CAutoRepeatDlgWnd w(config, facade, viewReader, pParent);
    w.DoModal();
    w.m_pRules->m_s.Store(config);
  }
  viewReader.SetDeviceInfo(&record);
  viewReader.SetDisplayOptions(&options);
  viewReader.SaveReaderConfig(&record, true);
  return true;
}

void CAutoRepeatDlgWnd::OnInitDialog() {
  if (auto* c = qobject_cast<QComboBox*>(GetDlgItem(1387))) {
    c->clear();
    for (int i = 0; i < 5; ++i) c->addItem(kModeNames[i], i);
    const int at = c->findData(m_pRules->m_s.RepeatMode);
    c->setCurrentIndex(at >= 0 ? at : 0);
    QObject::connect(c, &QComboBox::currentIndexChanged, this, [this, c](int) {
      UpdateData(true);
      m_pRules->m_s.RepeatMode = c->currentData().toInt();
    });
  }
  for (int id : {1380, 1381, 1383, 1384, 1395, 1014, 1015})
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
      QObject::connect(b, &QAbstractButton::clicked, this, [this, id] { OnClicked(id); });
  for (int id : {1329, 1330, 1045, 1331, 1332})
    if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(id))) {
      e->setMaxLength(11);
      QObject::connect(e, &QLineEdit::editingFinished, this, [this, id] {
        UpdateData(true);
        m_pRules->FocusLost(*this, id);
      });
    }
  if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(1046))) e->setMaxLength(32);
  SetCheck(1015, 1);
  ApplyEnabling();
}

void CAutoRepeatDlgWnd::ApplyEnabling() {
  for (auto [id, on] : m_pRules->Enabling()) EnableDlgItem(id, on);
}

void CAutoRepeatDlgWnd::OnClicked(int nID) {
  switch (nID) {
    case 1380:
    case 1381:
      UpdateData(true);
      m_pRules->OnCheck(nID);
      SetCheck(1015, 1);
      UpdateData(false);
      ApplyEnabling();
      break;
    case 1014:
      if (m_pRules->IsRunning() || !UpdateData(true)) return;
      SetCheck(1014, 1);
      m_pRules->Start();   // the loop runs here until Stop
      SetCheck(1015, 1);
      UpdateData(false);
      ApplyEnabling();
      break;
    case 1015:
      UpdateData(true);
      m_pRules->Stop();
      SetCheck(1015, 1);
      UpdateData(false);
      ApplyEnabling();
      break;
    default:
      UpdateData(true);
      ApplyEnabling();
      UpdateData(false);
      break;
  }
}

void CAutoRepeatDlgWnd::OnCommand(int nID) {
  if (nID == 1005 && !m_pRules->IsRunning()) EndDialog(IDCANCEL);
}

void CAutoRepeatDlgWnd::WaitAndDispatchOne(int nMs) {
  if (PumpWaitingMessages() == 0) SleepMilliseconds(nMs);
  if (auto* l = qobject_cast<QLabel*>(GetDlgItem(1389))) l->setText(QString::fromStdString(m_display.GetPaint().strText));
}

void CAutoRepeatDlgWnd::ErrorBox(const std::string& strText, int nFocusId) {
  ShowMessageBox(this, strText, ReportButtons::Ok, ReportIcon::Error);
  FocusControl(nFocusId);
  SetCheck(1015, 1);
}

void CAutoRepeatDlgWnd::WallClock(int& h, int& m, int& s) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  h = tm.tm_hour;
  m = tm.tm_min;
  s = tm.tm_sec;
}
