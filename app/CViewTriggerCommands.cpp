// The main view's trigger and rating commands (see CViewTriggerCommands.h).
#include "app/CViewTriggerCommands.h"

#include <functional>
#include <string>
#include <vector>

#include "app/IViewHost.h"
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

CConfiguration* CViewTriggerCommands::Config() const { return m_host.Config(); }

void CViewTriggerCommands::BuildCommands() {
  CFormGrid* pGrid = m_host.GetGrid();
  if (!pGrid) return;
  CFormGridCore& g = pGrid->Core();
  auto run = [this](int nID, std::function<void()> op) {
    m_host.OnCommand(nID, [this, op] {
      if (m_host.IsBusy() || m_host.IsLive()) return;
      op();
      m_host.UpdatePanelButtonStates();
    });
  };
  auto rule = [this](int nID, std::function<CFormGridCore::MenuState(int)> state) {
    m_host.OnUpdate(nID, [this, state](CCmdUI& ui) {
      const CFormGridCore::MenuState s = state(ui.GetID());
      ui.Enable(s.bEnable && !m_host.IsLive());
      ui.SetCheck(s.bCheck);
      m_host.AppendAcceleratorText(ui);
    });
  };
  auto enabledWhen = [](std::function<bool()> can) {
    return [can](int) { return CFormGridCore::MenuState{can(), false}; };
  };
  // Edit uses the view's caption-device rule; the deletes their own.
  run(ID_WEBTV_LINK, [&g] { g.EditWebTVLink(); });
  run(ID_EDIT_WINK_SHORT_TRIGGER, [this, &g] {
    const CQuilloDoc* doc = m_host.Document();
    if (!doc || !Config()) return;
    const int nMode = doc->GetTimeCodeMode();
    g.EditWinkTrigger([this, nMode](CWinkTriggerList& pool, int, const std::string& strStart,
                                     const std::string& strDuration, std::vector<uint16_t>& ids) {
      return CWinkSelectDlg::Select(pool, nMode, WinkDefaultsOf(pool, *Config()), strStart, strDuration,
                                    ids, m_host.ViewWidget());
    });
  });
  run(ID_EDIT_V_CHIP_RATING, [this, &g] {
    g.EditVChipRating([this](const CVChipTriggerList&, CVChipTrigger& trigger, const std::string& strStart,
                             const std::string& strStop) {
      return CVChipTriggerDlg::Edit(trigger, strStart, strStop, m_host.ViewWidget());
    });
  });
  // The defaults of the current program's pools; they are the document's.
  run(ID_WINK_TRIGGER_DEFAULTS, [this] {
    CQuilloDoc* doc = m_host.Document();
    CWinkTriggerList* pool = doc ? doc->GetWinkTriggerList() : nullptr;
    if (pool && Config() && CWinkPropertiesDlg::Edit(*Config(), *pool, m_host.ViewWidget()))
      doc->SetModifiedFlag(true);
  });
  run(ID_V_CHIP_PROPERTIES, [this] {
    CQuilloDoc* doc = m_host.Document();
    CVChipTriggerList* pool = doc ? doc->GetVChipTriggerList() : nullptr;
    if (pool && CVChipPropertiesDlg::Edit(*pool, m_host.ViewWidget())) doc->SetModifiedFlag(true);
  });
  run(ID_DELETE_WEB_TV_LINK, [&g] { g.DeleteWebTVLink(); });
  rule(ID_DELETE_WEB_TV_LINK, enabledWhen([&g] { return g.CanDeleteWebTVLink(); }));
  run(ID_DELETE_WINK_SHORT_TRIGGER, [&g] { g.DeleteWinkTriggers(); });
  rule(ID_DELETE_WINK_SHORT_TRIGGER, enabledWhen([&g] { return g.CanDeleteWinkTriggers(); }));
  run(ID_DELETE_RATING, [&g] { g.DeleteVChipRating(); });
  rule(ID_DELETE_RATING, enabledWhen([&g] { return g.CanDeleteVChipRating(); }));
  for (int id : {ID_VCHIP_SYSTEM_MPAA, ID_VCHIP_SYSTEM_US_TV, ID_VCHIP_SYSTEM_CANADIAN_ENGLISH, ID_VCHIP_SYSTEM_CANADIAN_FRENCH}) {
    run(id, [&g, id] { g.SetRatingSystem(id); });
    rule(id, [&g](int n) { return g.OnUpdateRatingSystem(n); });
  }
  for (int first : {ID_VCHIP_MPAA_NA, ID_VCHIP_CANADIAN_ENGLISH_E})
    for (int id = first; id <= (first == ID_VCHIP_MPAA_NA ? ID_VCHIP_US_TV_TV_MA : ID_VCHIP_CANADIAN_FRENCH_18_ANS_PLUS); ++id) {
      run(id, [&g, id] { g.SetRating(id); });
      rule(id, [&g](int n) { return g.OnUpdateRating(n); });
    }
  for (int id = ID_VCHIP_FLAG_LANGUAGE; id <= ID_VCHIP_FLAG_DIALOG; ++id) {
    run(id, [&g, id] { g.ToggleContentFlag(id); });
    rule(id, [&g](int n) { return g.OnUpdateContentFlag(n); });
  }
  // Clear All Packets: a caption device only, opened first when needed.
  m_host.OnCommand(ID_CLEAR_ALL_PACKETS, [this] {
    CCaptionControl* cc = m_host.CaptionDevice();
    if (!cc || !cc->IsCaptionDevice()) return;
    if (!cc->IsDeviceOpen() && !cc->OpenDevice()) return;
    cc->ClearAllXds();
  });
}
