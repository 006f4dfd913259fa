// The UI thread's services on Qt's event loop: the one queue of posted window messages (woken from any
// thread), the window timers (on the monotonic clock, or a clock a test injects), and the pump that long
// loops call to keep the windows painted.
#pragma once

#include <memory>

#include "platform/Clock.h"
#include "ui/core/CMessageQueue.h"
#include "ui/core/CTimerSet.h"

class QWidget;

class CUiLoop {
public:
  // The loop of the running program; created on first use (after the QApplication).
  static CUiLoop& Get();

  CMessageQueue& Messages() { return m_messages; }
  CTimerSet& Timers() { return *m_pTimers; }
  const IClock& Clock() const { return *m_pClock; }

  // Tests put a fixed clock in place before any timer is armed; the timers then fire only from Poll.
  void SetClock(const IClock* pClock);
  // Delivers the posted messages and fires the due timers now.
  void Poll();

  CUiLoop(const CUiLoop&) = delete;
  CUiLoop& operator=(const CUiLoop&) = delete;
  ~CUiLoop();

private:
  CUiLoop();
  void Reschedule();
  struct QtSide;

  CMonotonicClock m_monotonic;
  const IClock* m_pClock = &m_monotonic;
  CMessageQueue m_messages;
  std::unique_ptr<CTimerSet> m_pTimers;
  std::unique_ptr<QtSide> m_pQt;
};

// Removes, translates and dispatches every waiting message of the UI thread (window events, posted messages,
// due timers); returns 0 when the queue is empty. Long loops call it between their steps.
int PumpWaitingMessages();

// A widget's window handle for posted messages: set by the widget that owns a message map, found by walking
// up the parents (0 when none).
void SetWindowHandle(QWidget* pWidget, CMessageQueue::HWND hWnd);
CMessageQueue::HWND FindWindowHandle(const QWidget* pWidget);
