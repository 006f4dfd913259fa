// The main view's trigger and rating commands (see CViewTriggerCommands.h).
#include "app/CViewTriggerCommands.h"

#include <functional>
#include <string>
#include <vector>

#include "app/IViewHost.h"
#include "app/ViewCommands.h"
#include "app/CTriggerDialogs.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CVChipTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "grid/CFormGrid.h"
#include "grid/CFormGridCore.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CommandIds.h"

// Builds the table of trigger and rating commands and registers it with the view's host. Each row
// joins a command id to an update rule and an action; most actions call the grid core, while the
// program defaults and the packet clearing work on the document's pools and the caption device.
// The run and rule helpers add the shared conditions, so that the rows hold only their own
// operation. The actions keep references to the host and the grid core, which therefore have to
// outlive the registered rows.
CConfiguration* CViewTriggerCommands::Config() const { return m_host.Config(); }

void CViewTriggerCommands::BuildCommands() { RegisterViewCommands(m_host, Commands()); }

ViewCommandTable CViewTriggerCommands::Commands() {
  CFormGrid* pGrid = m_host.GetGrid();
  // Without a grid there is nothing for the rows to refer to, so an empty table is returned.
  if (!pGrid) return {};
  CFormGridCore& g = pGrid->Core();
  using R = ViewRule;
  // An operation: not while busy or live, and it ends with the panel buttons brought up to date.
  auto run = [this](std::function<void()> op) {
    // The operation is captured by value because the row outlives this call. Busy and live are
    // tested each time the command runs, not when the table is built.
    return [this, op] {
      if (m_host.IsBusy() || m_host.IsLive()) return;
      op();
      m_host.UpdatePanelButtonStates();
    };
  };
  // The grid's menu state of the command, never while live.
  auto rule = [this](std::function<CFormGridCore::MenuState(int)> state) {
    return [this, state](CCmdUI& ui) {
      const CFormGridCore::MenuState s = state(ui.GetID());
      ui.Enable(s.bEnable && !m_host.IsLive());
      ui.SetCheck(s.bCheck);
    };
  };
  // Turns a plain yes-or-no test into the menu state that rule expects; such commands never carry
  // a check mark.
  auto enabledWhen = [](std::function<bool()> can) {
    return [can](int) { return CFormGridCore::MenuState{can(), false}; };
  };
  ViewCommandTable rows = {
      // The edits with their dialogs, for a caption device.
      {ID_WEBTV_LINK, R::kCaptionDevice, run([&g] { g.EditWebTVLink(); })},
      {ID_EDIT_WINK_SHORT_TRIGGER, R::kCaptionDevice, run([this, &g] {
         const CQuilloDoc* doc = m_host.Document();
         if (!doc || !Config()) return;
         const int nMode = doc->GetTimeCodeMode();
         // The grid supplies the pool, the times and the ids, and this callback only shows the
         // dialog. Its result goes back to EditWinkTrigger.
         g.EditWinkTrigger([this, nMode](CWinkTriggerList& pool, int, const std::string& strStart,
                                          const std::string& strDuration, std::vector<uint16_t>& ids) {
           return CWinkSelectDlg::Select(pool, nMode, WinkDefaultsOf(pool, *Config()), strStart, strDuration, ids,
                                         m_host.ViewWidget());
         });
       })},
      {ID_EDIT_V_CHIP_RATING, R::kCaptionDevice, run([this, &g] {
         g.EditVChipRating([this](const CVChipTriggerList&, CVChipTrigger& trigger, const std::string& strStart,
                                  const std::string& strStop) {
           return CVChipTriggerDlg::Edit(trigger, strStart, strStop, m_host.ViewWidget());
         });
       })},
      // The defaults of the current program's pools; they are the document's.
      {ID_WINK_TRIGGER_DEFAULTS, R::kCaptionDevice, run([this] {
         CQuilloDoc* doc = m_host.Document();
         CWinkTriggerList* pool = doc ? doc->GetWinkTriggerList() : nullptr;
         // The tests run from left to right: no dialog without a pool and a configuration, and the
         // document is marked modified only when the dialog reports success.
         if (pool && Config() && CWinkPropertiesDlg::Edit(*Config(), *pool, m_host.ViewWidget())) doc->SetModifiedFlag(true);
       })},
      {ID_V_CHIP_PROPERTIES, R::kCaptionDevice, run([this] {
         CQuilloDoc* doc = m_host.Document();
         CVChipTriggerList* pool = doc ? doc->GetVChipTriggerList() : nullptr;
         if (pool && CVChipPropertiesDlg::Edit(*pool, m_host.ViewWidget())) doc->SetModifiedFlag(true);
       })},
      // The deletes, where there is something to delete.
      {ID_DELETE_WEB_TV_LINK, R::kOwn, run([&g] { g.DeleteWebTVLink(); }),
       rule(enabledWhen([&g] { return g.CanDeleteWebTVLink(); }))},
      {ID_DELETE_WINK_SHORT_TRIGGER, R::kOwn, run([&g] { g.DeleteWinkTriggers(); }),
       rule(enabledWhen([&g] { return g.CanDeleteWinkTriggers(); }))},
      {ID_DELETE_RATING, R::kOwn, run([&g] { g.DeleteVChipRating(); }),
       rule(enabledWhen([&g] { return g.CanDeleteVChipRating(); }))},
      // Clear All Packets: a caption device only, opened first when needed.
      {ID_CLEAR_ALL_PACKETS, R::kCaptionDevice,
       [this] {
         CCaptionControl* cc = m_host.CaptionDevice();
         // The device type is tested before opening, so that a device of another kind is not
         // opened just for this command.
         if (!cc || !cc->IsCaptionDevice()) return;
         if (!cc->IsDeviceOpen() && !cc->OpenDevice()) return;
         cc->ClearAllXds();
       }},
  };
  // The rating systems, the ratings and the content flags: the grid's state of each.
  for (int id : {ID_VCHIP_SYSTEM_MPAA, ID_VCHIP_SYSTEM_US_TV, ID_VCHIP_SYSTEM_CANADIAN_ENGLISH, ID_VCHIP_SYSTEM_CANADIAN_FRENCH})
    rows.push_back({id, R::kOwn, run([&g, id] { g.SetRatingSystem(id); }), rule([&g](int n) { return g.OnUpdateRatingSystem(n); })});
  // Two separate id ranges are walked, each from its first to its last id. The ids inside a range
  // must stay consecutive and all be ratings, because every number in between gets a row.
  for (int first : {ID_VCHIP_MPAA_NA, ID_VCHIP_CANADIAN_ENGLISH_E})
    for (int id = first; id <= (first == ID_VCHIP_MPAA_NA ? ID_VCHIP_US_TV_TV_MA : ID_VCHIP_CANADIAN_FRENCH_18_ANS_PLUS); ++id)
      rows.push_back({id, R::kOwn, run([&g, id] { g.SetRating(id); }), rule([&g](int n) { return g.OnUpdateRating(n); })});
  // Here too the range has to be unbroken. The action captures its own id, while the rule receives
  // the id from the menu item being updated.
  for (int id = ID_VCHIP_FLAG_LANGUAGE; id <= ID_VCHIP_FLAG_DIALOG; ++id)
    rows.push_back({id, R::kOwn, run([&g, id] { g.ToggleContentFlag(id); }), rule([&g](int n) { return g.OnUpdateContentFlag(n); })});
  return rows;
}
