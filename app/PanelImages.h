// The pictures of the panel buttons and the toolbars, drawn by the program (no bitmap files): simple white
// line glyphs for the dark panel buttons, dark ones for the toolbars.
#pragma once

#include <QColor>
#include <QImage>
#include <string>

// A panel image by its resource id (360 to 424); an empty image for an unknown id.
QImage DrawPanelImage(int nImageId, int nSize = 20);
// The toolbar picture of a command; an empty image when the command has none.
QImage DrawToolbarImage(int nCommand, int nSize = 20);
// The panel image of a button id of the main view (0 when the button shows none).
int PanelImageOfButton(int nButtonId, int nJustifyPos0, int nJustifyPos1, int nJustifyPos2);
int PositionImageOfCode(int nCode);
// The pictures and tool tips of the pop-up preview's buttons: button id, panel image, tip.
struct PopupButtonLook {
  int nId, nImage;
  const char* pszTip;
};
extern const PopupButtonLook kPopupButtonLooks[14];
// The VTR shuttle speed pictures of the VTR toolbar, images 9 ("1/30") to 21 ("8x"): the rate as text.
// ShuttleSpeedImageOfLabel gives the image of a rate label, 0 for a label without one.
int ShuttleSpeedImageOfLabel(const std::string& strLabel);
QImage DrawShuttleSpeedImage(int nImage, int nSize = 20);
