// The main view's routing to its editing, time-code and formatting commands (app/CViewEditingCommands.h):
// the module is made with the grid's commands and registers its own; the view's calls of them go to it.
#include "app/CCapFormView.h"

#include <memory>

#include "app/CViewEditingCommands.h"

void CCapFormView::BuildEditingCommands() {
  m_pEditingCommands = std::make_unique<CViewEditingCommands>(m_app, *this);
  m_pEditingCommands->BuildCommands();
}

bool CCapFormView::RunWordSubstitution(CFormGridCore& g) {
  return m_pEditingCommands && m_pEditingCommands->RunWordSubstitution(g);
}
