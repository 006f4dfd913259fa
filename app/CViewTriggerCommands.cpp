// The main view's trigger and rating commands (see CViewTriggerCommands.h).
#include "app/CViewTriggerCommands.h"

#include <functional>
#include <string>
#include <vector>

#include "app/CCapFormView.h"
#include "app/CQuilloApp.h"
#include "app/CTriggerDialogs.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CVChipTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "grid/CFormGrid.h"
#include "grid/CFormGridCore.h"
#include "ui/core/CCmdUI.h"

CConfiguration* CViewTriggerCommands::Config() const { return m_app.m_pConfiguration.get(); }

void CViewTriggerCommands::BuildCommands() {
  CFormGrid* pGrid = m_view.GetGrid();
  if (!pGrid) return;
  CFormGridCore& g = pGrid->Core();
  auto run = [this](int nID, std::function<void()> op) {
    m_view.OnCommand(nID, [this, op] {
      if (m_view.IsBusy() || m_view.IsLive()) return;
      op();
      m_view.UpdatePanelButtonStates();
    });
  };
  auto rule = [this](int nID, std::function<CFormGridCore::MenuState(int)> state) {
    m_view.OnUpdate(nID, [this, state](CCmdUI& ui) {
      const CFormGridCore::MenuState s = state(ui.GetID());
      ui.Enable(s.bEnable && !m_view.IsLive());
      ui.SetCheck(s.bCheck);
      m_app.AppendAcceleratorText(ui);
    });
  };
  auto enabledWhen = [](std::function<bool()> can) {
    return [can](int) { return CFormGridCore::MenuState{can(), false}; };
  };
  // Edit uses the view's caption-device rule; the deletes their own.
  run(32888, [&g] { g.EditWebTVLink(); });
  run(32955, [this, &g] {
    const CQuilloDoc* doc = m_app.GetDocument();
    if (!doc || !Config()) return;
    const int nMode = doc->GetTimeCodeMode();
    g.EditWinkTrigger([this, nMode](CWinkTriggerList& pool, int, const std::string& strStart,
                                     const std::string& strDuration, std::vector<uint16_t>& ids) {
      return CWinkSelectDlg::Select(pool, nMode, WinkDefaultsOf(pool, *Config()), strStart, strDuration,
                                    ids, &m_view);
    });
  });
  run(32962, [this, &g] {
    g.EditVChipRating([this](const CVChipTriggerList&, CVChipTrigger& trigger, const std::string& strStart,
                             const std::string& strStop) {
      return CVChipTriggerDlg::Edit(trigger, strStart, strStop, &m_view);
    });
  });
  // The defaults of the current program's pools; they are the document's.
  run(32957, [this] {
    CQuilloDoc* doc = m_app.GetDocument();
    CWinkTriggerList* pool = doc ? doc->GetWinkTriggerList() : nullptr;
    if (pool && Config() && CWinkPropertiesDlg::Edit(*Config(), *pool, &m_view))
      doc->SetModifiedFlag(true);
  });
  run(32987, [this] {
    CQuilloDoc* doc = m_app.GetDocument();
    CVChipTriggerList* pool = doc ? doc->GetVChipTriggerList() : nullptr;
    if (pool && CVChipPropertiesDlg::Edit(*pool, &m_view)) doc->SetModifiedFlag(true);
  });
  run(33025, [&g] { g.DeleteWebTVLink(); });
  rule(33025, enabledWhen([&g] { return g.CanDeleteWebTVLink(); }));
  run(33026, [&g] { g.DeleteWinkTriggers(); });
  rule(33026, enabledWhen([&g] { return g.CanDeleteWinkTriggers(); }));
  run(33027, [&g] { g.DeleteVChipRating(); });
  rule(33027, enabledWhen([&g] { return g.CanDeleteVChipRating(); }));
  for (int id : {32965, 32966, 33056, 33057}) {
    run(id, [&g, id] { g.SetRatingSystem(id); });
    rule(id, [&g](int n) { return g.OnUpdateRatingSystem(n); });
  }
  for (int first : {32968, 33058})
    for (int id = first; id <= (first == 32968 ? 32982 : 33070); ++id) {
      run(id, [&g, id] { g.SetRating(id); });
      rule(id, [&g](int n) { return g.OnUpdateRating(n); });
    }
  for (int id = 32983; id <= 32986; ++id) {
    run(id, [&g, id] { g.ToggleContentFlag(id); });
    rule(id, [&g](int n) { return g.OnUpdateContentFlag(n); });
  }
  // Clear All Packets: a caption device only, opened first when needed.
  m_view.OnCommand(33052, [this] {
    CCaptionControl* cc = m_app.m_pCaptionControl.get();
    if (!cc || !cc->IsCaptionDevice()) return;
    if (!cc->IsDeviceOpen() && !cc->OpenDevice()) return;
    cc->ClearAllXds();
  });
}
