/*
 * Connects the AutoRepeat controls to a rules object that holds the settings and runs the sending
 * loop, and serves that object as its host for waiting, error boxes and the clock. Values pass
 * between controls and rules through UpdateData, which the handlers call before they use the rules
 * and again after the rules may have changed something. The loop runs inside the click handler of
 * the Start radio; its waits dispatch messages, so a click on Stop is handled while Start is still
 * on the stack. Run sets the view's time-code reader aside for the window's lifetime and puts it
 * back afterwards.
 */
#include "live/ui/CAutoRepeatDlgWnd.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <ctime>

#include "document/CConfiguration.h"
#include "live/ui/LiveControlIds.h"
#include "ui/core/Resources.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

namespace {
// The position in this list is the RepeatMode value kept in the settings, so reordering the names
// would change what stored settings mean.
const char* const kModeNames[] = {"Pop-On", "Paint-On", "Roll-Up 2", "Roll-Up 3", "Roll-Up 4"};
}

CAutoRepeatDlgWnd::CAutoRepeatDlgWnd(CConfiguration& config, CCaptionControl& facade, CTimecodeReader& viewReader,
                                     QWidget* pParent)
    : CDialog(IDD_AUTOREPEAT, pParent) {
  TcDeviceInfo timer;
  if (m_display.LoadReaderConfig(kTcSystemTimer, &timer)) m_display.SetDeviceInfo(&timer);
  // The rules refer to the display adapter, which refers to m_display. The members are declared in
  // that order, so they are destroyed in reverse and none outlives what it uses.
  m_pDisplay = std::make_unique<CAutoRepeatReaderDisplay>(m_display);
  m_pRules = std::make_unique<CAutoRepeatDlg>(facade, *m_pDisplay, *this, viewReader.GetDocTimeCodeMode());
  // The settings must be loaded before OnInitDialog, which picks the combo entry from RepeatMode.
  m_pRules->m_s.Load(config);
}

CAutoRepeatDlgWnd::~CAutoRepeatDlgWnd() { m_display.CloseDevice(); }

bool CAutoRepeatDlgWnd::Run(CConfiguration& config, CCaptionControl& facade, CTimecodeReader& viewReader,
                            QWidget* pParent) {
  viewReader.CloseDevice();
  // Device record and display options of the view's reader are kept in locals and put back after
  // the window has gone.
  TcDeviceInfo record;
  viewReader.GetDeviceInfo(&record);
  viewReader.SaveReaderConfig(&record, true);
  TcReaderDisplayOptions options;
  viewReader.GetDisplayOptions(&options);
  {
    // The inner block destroys the window, and with it closes the window's own reader, before the
    // view's reader gets its device back.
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
  if (auto* c = qobject_cast<QComboBox*>(GetDlgItem(IDC_AUTOREPEAT_MODE_COMBO))) {
    c->clear();
    for (int i = 0; i < 5; ++i) c->addItem(kModeNames[i], i);
    const int at = c->findData(m_pRules->m_s.RepeatMode);
    // A stored mode that is not in the list falls back to the first entry.
    c->setCurrentIndex(at >= 0 ? at : 0);
    // Connected only after the combo is filled, so that filling it doesn't run the handler and
    // overwrite the stored mode.
    QObject::connect(c, &QComboBox::currentIndexChanged, this, [this, c](int) {
      UpdateData(true);
      m_pRules->m_s.RepeatMode = c->currentData().toInt();
    });
  }
  for (int id : {IDC_AUTOREPEAT_REPEAT_FILE_CHECK, IDC_AUTOREPEAT_SEND_DATA_CHECK, IDC_AUTOREPEAT_TIME_CODE_RADIO,
                 IDC_AUTOREPEAT_SEND_TEXT_RADIO, IDC_AUTOREPEAT_REAL_TIME_CHECK, IDC_AUTOREPEAT_START_RADIO,
                 IDC_AUTOREPEAT_STOP_RADIO})
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
      QObject::connect(b, &QAbstractButton::clicked, this, [this, id] { OnClicked(id); });
  for (int id : {IDC_AUTOREPEAT_START_TIME_EDIT, IDC_AUTOREPEAT_STOP_TIME_EDIT, IDC_AUTOREPEAT_INTERVAL_EDIT,
                 IDC_AUTOREPEAT_PRE_START_EDIT, IDC_AUTOREPEAT_POST_STOP_EDIT})
    if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(id))) {
      e->setMaxLength(11);
      // Qt sends this when the field loses the focus and also on Enter. The text is fetched into
      // the rules first, so that FocusLost judges the new value.
      QObject::connect(e, &QLineEdit::editingFinished, this, [this, id] {
        UpdateData(true);
        m_pRules->FocusLost(*this, id);
      });
    }
  if (auto* e = qobject_cast<QLineEdit*>(GetDlgItem(IDC_AUTOREPEAT_TEXT_EDIT))) e->setMaxLength(32);
  SetCheck(IDC_AUTOREPEAT_STOP_RADIO, 1);
  ApplyEnabling();
}

void CAutoRepeatDlgWnd::ApplyEnabling() {
  for (auto [id, on] : m_pRules->Enabling()) EnableDlgItem(id, on);
}

void CAutoRepeatDlgWnd::OnClicked(int nID) {
  switch (nID) {
    case IDC_AUTOREPEAT_REPEAT_FILE_CHECK:
    case IDC_AUTOREPEAT_SEND_DATA_CHECK:
      UpdateData(true);
      m_pRules->OnCheck(nID);
      // A change of either check box puts the radio buttons back to Stop.
      SetCheck(IDC_AUTOREPEAT_STOP_RADIO, 1);
      UpdateData(false);
      ApplyEnabling();
      break;
    case IDC_AUTOREPEAT_START_RADIO:
      // A second click while the loop runs must not start another loop inside the first. Fields
      // that can't be read into the rules prevent the start too.
      if (m_pRules->IsRunning() || !UpdateData(true)) return;
      SetCheck(IDC_AUTOREPEAT_START_RADIO, 1);
      m_pRules->Start();   // the loop runs here until Stop
      SetCheck(IDC_AUTOREPEAT_STOP_RADIO, 1);
      UpdateData(false);
      ApplyEnabling();
      break;
    case IDC_AUTOREPEAT_STOP_RADIO:
      UpdateData(true);
      // During a run this executes inside a wait of the loop, so Start returns only after this
      // handler has finished. The Start branch then sets the controls to the stopped state once
      // more.
      m_pRules->Stop();
      SetCheck(IDC_AUTOREPEAT_STOP_RADIO, 1);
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
  // Closing is ignored during a run, because the window and its rules would be destroyed while
  // Start is still using them. OK and Cancel come through here as well.
  if (nID == IDC_AUTOREPEAT_CLOSE_BUTTON && !m_pRules->IsRunning()) EndDialog(IDCANCEL);
}

void CAutoRepeatDlgWnd::WaitAndDispatchOne(int nMs) {
  // Sleeps only when no message was waiting, so pending clicks and repaints are not delayed by the
  // pause.
  if (PumpWaitingMessages() == 0) SleepMilliseconds(nMs);
  if (auto* l = qobject_cast<QLabel*>(GetDlgItem(IDC_AUTOREPEAT_STATUS_TEXT)))
    l->setText(QString::fromStdString(m_display.GetPaint().strText));
}

void CAutoRepeatDlgWnd::ErrorBox(const std::string& strText, int nFocusId) {
  ShowMessageBox(this, strText, ReportButtons::Ok, ReportIcon::Error);
  FocusControl(nFocusId);
  // The radio goes back to Stop after an error, since the user's click had already moved it.
  SetCheck(IDC_AUTOREPEAT_STOP_RADIO, 1);
}

void CAutoRepeatDlgWnd::WallClock(int& h, int& m, int& s) {
  const std::time_t now = std::time(nullptr);
  // localtime_r fills this local structure instead of the static one that localtime shares between
  // callers. The result is local time, in whole seconds.
  std::tm tm{};
  localtime_r(&now, &tm);
  h = tm.tm_hour;
  m = tm.tm_min;
  s = tm.tm_sec;
}
