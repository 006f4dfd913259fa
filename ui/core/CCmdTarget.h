// A command target: an object with a message map of numbered commands, their update handlers and
// numbered window messages. The view, the document, the frame and the application each are one; the
// router offers a command to them in that order (CCommandRouter).
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "ui/core/CCmdUI.h"

class CCmdTarget {
public:
  using CommandFn = std::function<void()>;
  using CommandRangeFn = std::function<void(int nID)>;
  using UpdateFn = std::function<void(CCmdUI&)>;
  using MessageFn = std::function<intptr_t(intptr_t wParam, intptr_t lParam)>;

  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Message map entries. A later entry for the same id replaces the earlier one; single ids come before
  // ranges, and ranges are searched in the order they were added.
  void OnCommand(int nID, CommandFn fn);
  void OnCommandRange(int nFirst, int nLast, CommandRangeFn fn);
  void OnUpdate(int nID, UpdateFn fn);
  void OnUpdateRange(int nFirst, int nLast, UpdateFn fn);
  void OnMessage(unsigned nMsg, MessageFn fn);

  bool HasCommandHandler(int nID) const;
  bool HasUpdateHandler(int nID) const;
  bool HasMessageHandler(unsigned nMsg) const { return m_messages.count(nMsg) != 0; }

  // Runs the command's handler; FALSE when this target has none.
  virtual bool OnCmdMsg(int nID);
  // Runs the command's update handler; FALSE when this target has none.
  virtual bool OnUpdateCmdMsg(CCmdUI& ui);
  // Runs the message's handler; FALSE (and nothing in *pResult) when this target has none.
  virtual bool OnWndMsg(unsigned nMsg, intptr_t wParam, intptr_t lParam, intptr_t* pResult = nullptr);

private:
  struct CommandRange {
    int nFirst, nLast;
    CommandRangeFn fn;
  };
  struct UpdateRange {
    int nFirst, nLast;
    UpdateFn fn;
  };
  const CommandRangeFn* FindCommandRange(int nID) const;
  const UpdateFn* FindUpdate(int nID) const;

  std::unordered_map<int, CommandFn> m_commands;
  std::vector<CommandRange> m_commandRanges;
  std::unordered_map<int, UpdateFn> m_updates;
  std::vector<UpdateRange> m_updateRanges;
  std::unordered_map<unsigned, MessageFn> m_messages;
};
