// Posted numbered messages: a worker thread (AutoSync, the caption output thread, the stream senders) or the
// UI itself posts {window, message, wParam, lParam}, carrying only integers; the UI thread delivers them in
// posting order to the window's message map. A message for a window that is gone by then is dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

class CCmdTarget;

// Private window messages: WM_USER + n.
inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned WM_COMMAND = 0x0111;  // posted command: wParam the command id

class CMessageQueue {
public:
  // A window's handle: a number given at registration, never reused during the run.
  using HWND = int;

  // Registers a window's message map; UI thread. Returns its handle.
  HWND Register(CCmdTarget* pTarget);
  // Forgets the window; its pending messages are dropped when their turn comes.
  void Unregister(HWND hWnd);
  bool IsWindow(HWND hWnd) const;

  // Any thread. FALSE when the window is not (or no longer) registered.
  bool PostMessage(HWND hWnd, unsigned nMsg, intptr_t wParam = 0, intptr_t lParam = 0);
  // UI thread: delivers at once; 0 when the window or its handler is missing. A posted WM_COMMAND and a
  // sent one go to the window's command map (CCmdTarget::OnCmdMsg).
  intptr_t SendMessage(HWND hWnd, unsigned nMsg, intptr_t wParam = 0, intptr_t lParam = 0);

  // UI thread: delivers the messages posted so far (not those posted while delivering); returns how many
  // reached a window.
  size_t DispatchPending();
  size_t PendingCount() const;

  // Called on the posting thread whenever a message is queued, so the UI's event loop can wake up and
  // call DispatchPending.
  void SetWakeUp(std::function<void()> fn);

private:
  struct Posted {
    HWND hWnd;
    unsigned nMsg;
    intptr_t wParam, lParam;
  };
  bool Deliver(const Posted& m, intptr_t* pResult);

  mutable std::mutex m_lock;
  std::deque<Posted> m_queue;
  std::unordered_map<HWND, CCmdTarget*> m_windows;
  HWND m_nNextHandle = 1;
  std::function<void()> m_wakeUp;
};
