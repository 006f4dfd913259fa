// The main view's final check and page setup commands.
#include "app/CCapFormView.h"
#include "app/CPageSetupDlg.h"
#include "app/CQuilloApp.h"
#include "app/CShellDialogs.h"
#include "app/ViewCheckCommands.h"
#include "app/ViewCommands.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "grid/CFormGridCore.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CommandIds.h"

void BuildCheckAndPrintCommands(CCapFormView& view, CQuilloApp& app) {
  // Final Checking: unless live, the options first; on OK the grid checks the rows it asks for. A changed
  // option word makes every row's timing be checked again. The update rules are the view's device rules.
  for (int id : {ID_CAPTION_FINAL_CHECKING, ID_SUBTITLE_FINAL_CHECKING})
    view.OnCommand(id, [&view, &app, id] {
      CConfiguration* cfg = app.m_pConfiguration.get();
      CFormGrid* grid = view.GetGrid();
      if (!cfg || !grid || view.IsLive() || view.IsBusy()) return;
      const CCaptionControl* cc = app.m_pCaptionControl.get();
      const bool bCaption = cc != nullptr ? cc->IsCaptionDevice() : id == ID_CAPTION_FINAL_CHECKING;
      const int nBefore = cfg->m_VerifyDBOpts;
      if (!CVerifyDatabaseDlg::EditVerifyOptions(*cfg, bCaption, &view)) return;
      grid->Core().FinalCheck();
      if (cfg->m_VerifyDBOpts != nBefore)
        if (CQuilloDoc* doc = app.GetDocument()) doc->ClearTimingFlags();
      grid->Core().RefreshGrid(2);
      view.UpdatePanelButtonStates();
    });

  // Page Setup: the grid's print settings and the printed columns.
  RegisterViewCommands(view, {{ID_FILE_PAGE_SETUP, ViewRule::kOwn,
                               [&view, &app] {
                                 if (CConfiguration* cfg = app.m_pConfiguration.get())
                                   CPageSetupDlg::EditPageSetup(TheGridPrintSettings(), *cfg, &view);
                               },
                               [&view](CCmdUI& ui) { ui.Enable(!view.IsLive()); }}});
}
