// The queue of posted window messages.
#include "ui/core/CMessageQueue.h"

#include "ui/core/CCmdTarget.h"

// Hands messages from posting threads to registered targets through a queue guarded by one mutex.
// Posting only appends and wakes the receiver; DispatchPending later passes each message to
// Deliver, which SendMessage calls directly. The map holds plain pointers, so a target must be
// unregistered before it is destroyed.
CMessageQueue::HWND CMessageQueue::Register(CCmdTarget* pTarget) {
  std::lock_guard<std::mutex> g(m_lock);
  const HWND h = m_nNextHandle++;
  m_windows[h] = pTarget;
  return h;
}

void CMessageQueue::Unregister(HWND hWnd) {
  std::lock_guard<std::mutex> g(m_lock);
  m_windows.erase(hWnd);
}

bool CMessageQueue::IsWindow(HWND hWnd) const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_windows.count(hWnd) != 0;
}

bool CMessageQueue::PostMessage(HWND hWnd, unsigned nMsg, intptr_t wParam, intptr_t lParam) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_windows.count(hWnd)) return false;
    m_queue.push_back({hWnd, nMsg, wParam, lParam});
    wake = m_wakeUp;
  }
  // Called after the lock is released, because the callback may use the queue and std::mutex
  // cannot be locked twice by one thread.
  if (wake) wake();
  return true;
}

bool CMessageQueue::Deliver(const Posted& m, intptr_t* pResult) {
  CCmdTarget* p = nullptr;
  {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_windows.find(m.hWnd);
    if (it == m_windows.end()) return false;
    p = it->second;
  }
  // The lock is free by now, so a handler can post or unregister. The return value says that the
  // window existed, not that a handler ran.
  if (m.nMsg == WM_COMMAND) {
    const bool bDone = p->OnCmdMsg(static_cast<int>(m.wParam));
    if (pResult) *pResult = bDone ? 1 : 0;
    return true;
  }
  if (!p->OnWndMsg(m.nMsg, m.wParam, m.lParam, pResult) && pResult) *pResult = 0;
  return true;
}

intptr_t CMessageQueue::SendMessage(HWND hWnd, unsigned nMsg, intptr_t wParam, intptr_t lParam) {
  intptr_t r = 0;
  Deliver({hWnd, nMsg, wParam, lParam}, &r);
  return r;
}

size_t CMessageQueue::DispatchPending() {
  std::deque<Posted> batch;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Swapping empties the queue in one step, so messages posted by handlers wait for the next
    // call.
    batch.swap(m_queue);
  }
  size_t n = 0;
  for (const Posted& m : batch)
    if (Deliver(m, nullptr)) ++n;
  return n;
}

size_t CMessageQueue::PendingCount() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_queue.size();
}

void CMessageQueue::SetWakeUp(std::function<void()> fn) {
  std::lock_guard<std::mutex> g(m_lock);
  m_wakeUp = std::move(fn);
}
