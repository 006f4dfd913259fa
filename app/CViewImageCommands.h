// The main view's margin and subtitle-image commands: the display margins and subtitle paddings (33032,
// 33033, 33034), the font of rendered subtitle images (33021) and their colours (33031, 32944), with their
// update rules. The view creates it on its host (app/IViewHost.h) and has it register its commands there;
// the dialogs of RunMarginSettings, RunImageFont and RunImageColors come in as functions, so the tests stand
// in for them.
#pragma once

#include "app/ViewCommands.h"

#include <functional>

class IViewHost;
class CCaptionControl;
class CConfiguration;
class CQuilloDoc;
struct CHARFORMATW;
struct ImageColorsPickers;

class CViewImageCommands {
public:
  explicit CViewImageCommands(IViewHost& host) : m_host(host) {}

  // Registers the commands and their update rules on the view (33032 and 33033 have the caption and
  // subtitle device rules, 33021 the subtitle device rule).
  void BuildCommands();
  // The commands as rows: id, update rule, action.
  ViewCommandTable Commands();

  // Margins (33032, 33033, 33034): `edit` stands for "Margin Settings" with the document, the settings, the
  // device type, the caption-grid flag and the working area. TRUE after OK, when the views were updated and
  // the rows' timing-check flags cleared.
  using MarginSettingsDialogFn = std::function<bool(CQuilloDoc&, CConfiguration&, int, bool, int, int)>;
  bool RunMarginSettings(const MarginSettingsDialogFn& edit);
  // Subtitle Image Font (33021): `edit` stands for "Image Font" with the settings, the document, the
  // fixed-font flag (a caption device) and the device type. TRUE after OK; the grid font follows the new font
  // when the operator says Yes to string 606. A new font the renderer cannot load (`loadCheck` gives its
  // load status; by default the renderer's glyph source loads it) is refused with its warning and the
  // previous font put back.
  using ImageFontDialogFn = std::function<bool(CConfiguration&, CQuilloDoc&, bool, int)>;
  using FontLoadCheckFn = std::function<int(const CHARFORMATW&)>;
  bool RunImageFont(const ImageFontDialogFn& edit, const FontLoadCheckFn& loadCheck = {});
  // Image Colors (33031) and Background Translucency (32944): `edit` stands for "Image Colors" with the
  // grid's current row, the document, the device facade and the settings. TRUE after OK, when the rows, the
  // device and the views have followed. The pickers handed to the dialog hold the sixteen-colour picker and
  // put the row's background type through the grid's undo.
  using ImageColorsDialogFn =
      std::function<bool(int, CQuilloDoc&, CCaptionControl&, CConfiguration&, const ImageColorsPickers&)>;
  bool RunImageColors(int nID, const ImageColorsDialogFn& edit);

private:
  // The grid, the preview area and the row display after the document's look changed.
  void RefreshViews();

  IViewHost& m_host;
};
