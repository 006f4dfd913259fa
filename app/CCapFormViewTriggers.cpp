// The main view's routing to its trigger and rating commands (app/CViewTriggerCommands.h), made with the
// grid's commands; the final check and the page setup of the grid's printing come with them
// (app/CCapFormViewChecks.cpp).
#include "app/CCapFormView.h"

#include <memory>

#include "app/CViewTriggerCommands.h"
#include "app/ViewCheckCommands.h"

void CCapFormView::BuildTriggerCommands() {
  if (!m_pGrid) return;
  m_pTriggerCommands = std::make_unique<CViewTriggerCommands>(m_app, *this);
  m_pTriggerCommands->BuildCommands();
  BuildCheckAndPrintCommands(*this, m_app);
}
