// A view module's commands as one table (see ViewCommands.h).
#include "app/ViewCommands.h"

#include <algorithm>
#include <cassert>
#include <map>

#include "app/IViewHost.h"
#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "ui/core/CCmdUI.h"

// Turns a table of commands into handlers on the view's host and decides when a shared rule
// enables an item. Registration stores the rule, not its result, so each update request evaluates
// the document, device and live state anew. A shared rule that holds must still pass the host's
// speech and routing tests, while kNone and kOwn return before them. IdsWithTwoRules checks whole
// tables for the clash that registration asserts on one id at a time.
bool ViewRuleAllows(ViewRule rule, int nId, const IViewHost& host) {
  const CQuilloDoc* doc = host.Document();
  const bool busy = host.IsBusy(), live = host.IsLive();
  const CCaptionControl* cc = host.CaptionDevice();
  const bool caption = cc != nullptr && cc->IsCaptionDevice();
  const bool otherMode = doc != nullptr && doc->m_nPlayoutMode != 0;
  bool on = false;
  switch (rule) {
    case ViewRule::kNotBusy: on = !busy; break;
    case ViewRule::kNotBusyNotLive: on = !busy && !live; break;
    case ViewRule::kNotBusyOrOtherMode: on = !busy || otherMode; break;
    case ViewRule::kCaptionDevice: on = caption && !busy; break;
    case ViewRule::kSubtitleDevice: on = !caption && !busy; break;
    case ViewRule::kSymbols: on = !busy || otherMode || live; break;
    case ViewRule::kAlways: on = true; break;
    case ViewRule::kNone:
    case ViewRule::kOwn: return true;
  }
  return on && host.SpeechRuleAllows(nId) && host.IsCommandHandled(nId);
}

void RegisterViewCommands(IViewHost& host, const ViewCommandTable& rows) {
  for (const ViewCommand& row : rows) {
    // The action is registered before the rule is looked at, so a kNone row still gets its action.
    if (row.run) host.OnCommand(row.nId, row.run);
    if (row.rule == ViewRule::kNone) continue;
    // One rule per command: a second one would silently replace the first.
    assert(!host.HasUpdateHandler(row.nId) && "a command with two update rules");
    const bool bKeyText = row.bKeyText;
    if (row.rule == ViewRule::kOwn) {
      // The handler copies what it needs from the row, so the table may go away afterwards; the
      // host is held by reference and must outlive its handlers.
      host.OnUpdate(row.nId, [&host, update = row.update, bKeyText](CCmdUI& ui) {
        update(ui);
        if (bKeyText) host.AppendAcceleratorText(ui);
      });
      continue;
    }
    host.OnUpdate(row.nId, [&host, rule = row.rule, bKeyText](CCmdUI& ui) {
      ui.Enable(ViewRuleAllows(rule, ui.GetID(), host));
      if (bKeyText) host.AppendAcceleratorText(ui);
    });
  }
}

std::vector<int> IdsWithTwoRules(const std::vector<const ViewCommandTable*>& tables) {
  std::map<int, int> rules;
  for (const ViewCommandTable* table : tables)
    for (const ViewCommand& row : *table)
      if (row.rule != ViewRule::kNone) ++rules[row.nId];
  std::vector<int> ids;
  // The map is ordered by id, which gives the ascending result with each id once.
  for (const auto& [id, n] : rules)
    if (n > 1) ids.push_back(id);
  return ids;
}
