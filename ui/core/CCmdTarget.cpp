// Message maps of command targets.
#include "ui/core/CCmdTarget.h"

// Keeps the handlers of a command target and runs the one that fits an incoming command, update
// request or window message. Commands and updates look for an exact ID first and then for a range,
// while messages match by exact number only. Each dispatch method returns false when it finds no
// handler, so the caller can try elsewhere.
void CCmdTarget::OnCommand(int nID, CommandFn fn) { m_commands[nID] = std::move(fn); }

// Both ends are inclusive. Ranges are added, not replaced, and the earliest match wins: with
// 100-199 registered before 150-160, ID 155 goes to the first.
void CCmdTarget::OnCommandRange(int nFirst, int nLast, CommandRangeFn fn) {
  m_commandRanges.push_back({nFirst, nLast, std::move(fn)});
}

void CCmdTarget::OnUpdate(int nID, UpdateFn fn) { m_updates[nID] = std::move(fn); }

void CCmdTarget::OnUpdateRange(int nFirst, int nLast, UpdateFn fn) {
  m_updateRanges.push_back({nFirst, nLast, std::move(fn)});
}

void CCmdTarget::OnMessage(unsigned nMsg, MessageFn fn) { m_messages[nMsg] = std::move(fn); }

// The pointer leads into the vector, so registering another range can invalidate it.
const CCmdTarget::CommandRangeFn* CCmdTarget::FindCommandRange(int nID) const {
  for (const CommandRange& r : m_commandRanges)
    if (nID >= r.nFirst && nID <= r.nLast) return &r.fn;
  return nullptr;
}

const CCmdTarget::UpdateFn* CCmdTarget::FindUpdate(int nID) const {
  if (auto it = m_updates.find(nID); it != m_updates.end()) return &it->second;
  for (const UpdateRange& r : m_updateRanges)
    if (nID >= r.nFirst && nID <= r.nLast) return &r.fn;
  return nullptr;
}

bool CCmdTarget::HasCommandHandler(int nID) const {
  return m_commands.count(nID) != 0 || FindCommandRange(nID) != nullptr;
}

bool CCmdTarget::HasUpdateHandler(int nID) const { return FindUpdate(nID) != nullptr; }

bool CCmdTarget::OnCmdMsg(int nID) {
  if (auto it = m_commands.find(nID); it != m_commands.end()) {
    // A copy: the handler may replace its own entry while it runs.
    CommandFn fn = it->second;
    fn();
    return true;
  }
  if (const CommandRangeFn* p = FindCommandRange(nID)) {
    CommandRangeFn fn = *p;
    fn(nID);
    return true;
  }
  return false;
}

bool CCmdTarget::OnUpdateCmdMsg(CCmdUI& ui) {
  const UpdateFn* p = FindUpdate(ui.GetID());
  if (!p) return false;
  // Copied because the handler may register update handlers, which could invalidate p during the
  // call.
  UpdateFn fn = *p;
  fn(ui);
  return true;
}

bool CCmdTarget::OnWndMsg(unsigned nMsg, intptr_t wParam, intptr_t lParam, intptr_t* pResult) {
  auto it = m_messages.find(nMsg);
  if (it == m_messages.end()) return false;
  MessageFn fn = it->second;
  const intptr_t r = fn(wParam, lParam);
  // A caller that does not need the result may pass null.
  if (pResult) *pResult = r;
  return true;
}
