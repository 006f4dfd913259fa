// The main view's routing to its margin and subtitle-image commands (app/CViewImageCommands.h): the module
// is made with the grid's commands and registers its own; the view's calls of them go to it.
#include "app/CCapFormView.h"

#include <memory>

#include "app/CViewImageCommands.h"

void CCapFormView::BuildImageCommands() {
  m_pImageCommands = std::make_unique<CViewImageCommands>(m_app, *this);
  m_pImageCommands->BuildCommands();
}

bool CCapFormView::RunMarginSettings(const MarginSettingsDialogFn& edit) {
  return m_pImageCommands && m_pImageCommands->RunMarginSettings(edit);
}

bool CCapFormView::RunImageFont(const ImageFontDialogFn& edit, const FontLoadCheckFn& loadCheck) {
  return m_pImageCommands && m_pImageCommands->RunImageFont(edit, loadCheck);
}

bool CCapFormView::RunImageColors(int nID, const ImageColorsDialogFn& edit) {
  return m_pImageCommands && m_pImageCommands->RunImageColors(nID, edit);
}
