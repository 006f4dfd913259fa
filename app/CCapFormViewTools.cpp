// The main view's routing to its tools (app/CViewToolCommands.h): the module is made with the grid's
// commands and registers its own; the view's calls of them go to it.
#include "app/CCapFormView.h"

#include <memory>

#include "app/CViewToolCommands.h"

void CCapFormView::BuildToolCommands() {
  m_pToolCommands = std::make_unique<CViewToolCommands>(m_app, m_frame, *this);
  m_pToolCommands->BuildCommands();
}

bool CCapFormView::ConvertDocumentTimeCodes(const ConvertTimecodeDialogFn& edit) {
  return m_pToolCommands && m_pToolCommands->ConvertDocumentTimeCodes(edit);
}
