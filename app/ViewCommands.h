// A view module's commands as one table: each row is a command's id, its update rule and its action, so a
// command's rule stands on its own row and nowhere else. A row's rule is one of the view's shared rules or a
// rule of its own; its action is the module's (a grid method, or a short lambda where a row is not "id, rule,
// method"), or none where another target (the frame, the application) carries the command out and the view
// only keeps its rule. The registration appends the key the key map binds to the item's text once, for every
// row that asks for it, and fails on an id that already has an update rule on the view.
#pragma once

#include <functional>
#include <vector>

class CCmdUI;
class IViewHost;

enum class ViewRule {
  kNone,                // no update rule: the item is enabled (its action may still refuse)
  kNotBusy,             // not while the document is busy
  kNotBusyNotLive,      // not while busy nor while live captioning runs
  kNotBusyOrOtherMode,  // not while busy, unless AutoSync plays out in another mode
  kCaptionDevice,       // a caption device, not while busy
  kSubtitleDevice,      // a subtitle device, not while busy
  kSymbols,             // as kNotBusyOrOtherMode, and while live captioning runs
  kAlways,              // always
  kOwn,                 // the row's own `update`
};

struct ViewCommand {
  int nId = 0;
  ViewRule rule = ViewRule::kNone;
  std::function<void()> run = {};           // null: another target carries the command out
  std::function<void(CCmdUI&)> update = {}; // the rule of a kOwn row
  bool bKeyText = true;                     // the item's text ends with its bound key
};
using ViewCommandTable = std::vector<ViewCommand>;

// The rows' actions and rules on the host's message map. The shared rules enable an item only when some
// target of the router carries its command out and no speech job holds it.
void RegisterViewCommands(IViewHost& host, const ViewCommandTable& rows);

// TRUE when the shared rule allows the command now.
bool ViewRuleAllows(ViewRule rule, int nId, const IViewHost& host);

// The ids that carry more than one update rule over the tables given (each once, ascending).
std::vector<int> IdsWithTwoRules(const std::vector<const ViewCommandTable*>& tables);
