// Posted messages and window timers on Qt's event loop.
#include "ui/qt/CUiLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace {
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 101);
const char* const kHandleProperty = "quilloWindowHandle";
}  // namespace

// The Qt objects: one that receives the wake-up event (posted from any thread) and the timer that fires
// at the next due window timer.
struct CUiLoop::QtSide : QObject {
  explicit QtSide(CUiLoop& loop) : m_loop(loop) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
      m_loop.m_pTimers->Poll();
      m_loop.Reschedule();
    });
  }
  bool event(QEvent* e) override {
    if (e->type() != kWakeEvent) return QObject::event(e);
    m_bWakePosted = false;
    m_loop.m_messages.DispatchPending();
    return true;
  }
  CUiLoop& m_loop;
  QTimer m_timer;
  std::atomic<bool> m_bWakePosted{false};
};

CUiLoop& CUiLoop::Get() {
  static CUiLoop s_loop;
  return s_loop;
}

CUiLoop::CUiLoop() : m_pTimers(std::make_unique<CTimerSet>(*m_pClock)), m_pQt(std::make_unique<QtSide>(*this)) {
  m_messages.SetWakeUp([this] {
    // One wake-up event at a time is enough: it delivers everything queued by then.
    if (!m_pQt->m_bWakePosted.exchange(true)) QCoreApplication::postEvent(m_pQt.get(), new QEvent(kWakeEvent));
  });
  m_pTimers->SetChanged([this] { Reschedule(); });
}

CUiLoop::~CUiLoop() { m_messages.SetWakeUp({}); }

void CUiLoop::SetClock(const IClock* pClock) {
  m_pClock = pClock ? pClock : &m_monotonic;
  m_pTimers = std::make_unique<CTimerSet>(*m_pClock);
  m_pTimers->SetChanged([this] { Reschedule(); });
  Reschedule();
}

void CUiLoop::Reschedule() {
  if (m_pClock != &m_monotonic) {
    m_pQt->m_timer.stop();  // an injected clock: timers fire from Poll only
    return;
  }
  const int64_t due = m_pTimers->NextDueIn();
  if (due < 0) {
    m_pQt->m_timer.stop();
    return;
  }
  m_pQt->m_timer.start(static_cast<int>(std::min<int64_t>(due, 1 << 30)));
}

void CUiLoop::Poll() {
  m_messages.DispatchPending();
  m_pTimers->Poll();
  Reschedule();
}

int PumpWaitingMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  CUiLoop::Get().Messages().DispatchPending();
  return 0;
}

void SetWindowHandle(QWidget* pWidget, CMessageQueue::HWND hWnd) {
  if (pWidget) pWidget->setProperty(kHandleProperty, hWnd);
}

CMessageQueue::HWND FindWindowHandle(const QWidget* pWidget) {
  for (const QWidget* w = pWidget; w; w = w->parentWidget()) {
    const QVariant v = w->property(kHandleProperty);
    if (v.isValid()) return v.toInt();
  }
  return 0;
}
