// The margin and subtitle-image dialogs of the main view: "Margin Settings" (the display margins and the
// subtitle paddings of the current device), "Image Font" (the font of rendered subtitle images) and "Image
// Colors" (the colours and background of rendered images). The rules are plain classes the tests drive
// without windows; each dialog is run through one static operation that copies the values in and stores them
// back on OK.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/DeviceAttribsBlock.h"
#include "document/RichTextFormat.h"

class CCaptionControl;
class CConfiguration;
class CQuilloDoc;
class QWidget;
struct CaptionDeviceBlock;

// ---- Rules ----------------------------------------------------------------------------------------------

// What "Margin Settings" shows: the four margins (left, top, right, bottom) in the working area's units,
// the two subtitle pads and the two check boxes.
struct MarginSettingsValues {
  std::array<int, 4> margins{};
  int nPadLeftRight = 0;
  int nPadTopBottom = 0;
  bool bDisplayMargins = false;
  bool bSetDefault = false;
  bool operator==(const MarginSettingsValues&) const = default;
};

class MarginSettingsRules {
public:
  // The working area is the caption grid (bCaptionGrid, in cells) or the subtitle preview area in pixels.
  MarginSettingsRules(int nDeviceType, bool bCaptionGrid, int nWidth, int nHeight);

  // The HD-capable types keep margins in 1/10000 of the width (left, right) or height (top, bottom).
  static bool KeepsFractions(int nDeviceType) { return nDeviceType == 40 || nDeviceType == 41 || nDeviceType == 46; }
  int Size(int nSide) const { return nSide == 0 || nSide == 2 ? m_nWidth : m_nHeight; }
  int Shown(int nSide, int nStored) const;
  int Stored(int nSide, int nShown) const;
  // The sliders of the right and bottom margins show the position of the edge (the size less the margin).
  int SliderPosition(int nSide, int nShown) const;
  // The part of a margin slider's channel that is highlighted: the margin area, from the left or top edge
  // to the margin, or from the right or bottom margin to the far edge.
  std::pair<int, int> Highlight(int nSide, int nShown) const;
  int FromSlider(int nSide, int nPosition) const { return SliderPosition(nSide, nPosition); }
  // A typed margin, kept inside the working area.
  int LimitMargin(int nSide, int nTyped) const;
  // A typed pad: below 1 counts as 0, at most 300.
  static int LimitPad(int nTyped);
  bool PadsEnabled() const { return !m_bCaptionGrid; }

  // The values the dialog opens with: the document's block of the device type, its paddings, DispMargins.
  MarginSettingsValues Load(const CQuilloDoc& doc, const CConfiguration& cfg) const;
  // OK: DispMargins, the block's margins and (without the caption grid) the document's paddings; with the
  // default box also the settings' block of the type and SubPadding. The block goes back into the document.
  void Store(const MarginSettingsValues& v, CQuilloDoc& doc, CConfiguration& cfg) const;

private:
  int m_nDeviceType;
  bool m_bCaptionGrid;
  int m_nWidth;
  int m_nHeight;
};

// What "Image Font" shows: the caption font, the border, the three pixel adjustments and the check boxes.
struct ImageFontValues {
  CHARFORMATW font;
  bool bBorder = false;
  int nBorderWidth = 1;
  int nKerning = 0;
  int nLineSpacing = 0;
  int nSpaceWidth = 0;
  bool bIgnoreMusicSymbol = false;
  bool bRightToLeft = false;
  bool bSetDefault = false;
};

class ImageFontRules {
public:
  // The fixed-font flag: caption devices render with the fixed space caption font, which has nothing to adjust.
  ImageFontRules(bool bFixedFont, int nDeviceType) : m_bFixedFont(bFixedFont), m_nDeviceType(nDeviceType) {}
  bool FontControlsEnabled() const { return !m_bFixedFont; }
  // String 330 or 331.
  const char* Title() const;

  enum Field { Kerning, LineSpacing, SpaceWidth };
  // The range a field is checked against when the dialog reads it, and the narrower range of its arrows.
  static std::pair<int, int> ReadRange(Field f);
  static std::pair<int, int> ArrowRange(Field f);
  static bool InReadRange(Field f, int n);
  // An arrow click: one up or down, kept inside the arrow range.
  static int Step(Field f, int nValue, int nDelta);
  static int LimitBorderWidth(int n) { return std::clamp(n, 1, 40); }
  // The face name followed by "  %d" with the height in points.
  static std::string FontLabel(const CHARFORMATW& cf);
  // The font chooser's choice taken over: size in tenths of a point, weight (bold only at exactly 700).
  static void TakeChosenFont(CHARFORMATW& cf, const std::u16string& face, int nPointSizeTenths, int nWeight,
                             bool bItalic, bool bUnderline, int nCharSet, int nPitchAndFamily);

  ImageFontValues Load(const CQuilloDoc& doc, const CConfiguration& cfg) const;
  void Store(const ImageFontValues& v, CQuilloDoc& doc, CConfiguration& cfg) const;

private:
  bool m_bFixedFont;
  int m_nDeviceType;
};

// What "Image Colors" shows: the preview background, the background type, the four swatches (background,
// foreground, border, attribute), the palette indices of palette mode, the translucency and the check boxes.
struct ImageColorsValues {
  COLORREF previewBackground = 0;
  int nBackgroundType = 0;
  std::array<COLORREF, 4> colors{};
  int nForegroundIndex = 7;  // 1-based, of palette kind 1
  int nBackgroundIndex = 0;  // position in the default palette
  int nTranslucency = 255;
  bool bAntiAliasing = false;
  bool bGlobal = false;
  bool bSetDefault = false;
  bool operator==(const ImageColorsValues&) const = default;
};

// The swatches of "Image Colors", by control id.
enum ImageColorSwatch { kSwatchPreview = 1071, kSwatchBackground = 1059, kSwatchForeground = 1060,
                        kSwatchBorder = 1062, kSwatchAttribute = 1061 };

class ImageColorsRules {
public:
  // The device type of the facade and whether it is a caption device when the dialog opens.
  ImageColorsRules(int nDeviceType, bool bCaptionDevice);

  int DeviceType() const { return m_nType; }
  // Caption devices and the subtitle cards (13, 14, 30) pick their colours out of the caption palette.
  bool PaletteMode() const { return m_bPaletteMode; }
  // The DVD and Scenarist types (15, 16, 39) pick out of their sixteen colours; which of the facade's two
  // palettes (0 the DVD one for 15 and 39, 1 the Scenarist one).
  bool UsesSixteenColors() const;
  int SixteenColorPalette() const { return m_nType == 16 ? 1 : 0; }
  // The preview background is TransparentBckgnd for the keyer and HD types, else ImageAreaBckgnd.
  bool PreviewIsTransparentBckgnd() const;
  // The background types the combo lists: three for a caption device, "Transparent" as well otherwise.
  std::vector<std::string> BackgroundTypes() const;
  // Types that always render a black box: the combo shows it and cannot change.
  bool BackgroundTypeFixed() const;

  // What is shown and enabled.
  struct Controls {
    bool bAttributeShown, bBorderShown, bTranslucencyShown, bTranslucencyEnabled, bColorGroupShown,
        bAntiAliasEnabled, bBackgroundTypeEnabled;
  };
  Controls ControlStates() const;

  // What a click on a swatch opens.
  enum class Picker { ColorChooser, BackgroundMenu, ForegroundMenu, SixteenColors };
  Picker PickerFor(int nSwatch) const;
  // The command a colour menu checks for the swatch's colour, and what a chosen command sets.
  int MenuCommandFor(int nSwatch, const ImageColorsValues& v) const;
  static void TakeMenuCommand(int nSwatch, int nCommand, ImageColorsValues& v);
  // The translucency field on OK.
  static bool TranslucencyInRange(int n) { return n >= 0 && n <= 255; }

  // The values the dialog opens with for the row (1-based) of the current program.
  ImageColorsValues Load(const CQuilloDoc& doc, const CConfiguration& cfg, int nRow) const;
  // OK: the settings' preview background, the block of the type, the document's palette indices and global
  // flag (and the facade's current colours, when one is given), the row's background type unless the type
  // is for all records (through setRowType, else straight into the document), and the defaults with the
  // default box.
  void Store(const ImageColorsValues& v, CQuilloDoc& doc, CConfiguration& cfg, int nRow,
             CaptionDeviceBlock* pFacadeBlock, const std::function<void(int, int)>& setRowType = {}) const;

private:
  int m_nType;
  bool m_bCaptionDevice;
  bool m_bPaletteMode;
};

// ---- Dialogs --------------------------------------------------------------------------------------------

class CMarginSettingsDlg {
public:
  // TRUE after OK (the values stored); FALSE after Cancel, nothing changed.
  static bool Edit(QWidget* pParent, CQuilloDoc& doc, CConfiguration& cfg, int nDeviceType, bool bCaptionGrid,
                   int nWidth, int nHeight);
};

class CImageFontDlg {
public:
  // TRUE after OK (the values stored); FALSE after Cancel, nothing changed.
  static bool Edit(QWidget* pParent, CConfiguration& cfg, CQuilloDoc& doc, bool bFixedFont, int nDeviceType);
  // The warning for a font the caption renderer cannot load (status 1 out of memory, 3 kerning data, any
  // other the PostScript outlines); empty for 0.
  static std::string LoadErrorText(const std::u16string& face, int nStatus);
};

// The colour pickers "Image Colors" opens, handed in by its caller; an empty one uses the standard window
// (the caption colour menu, the colour chooser). The sixteen-colour picker has no standard window: without
// one the swatch opens the colour chooser.
struct ImageColorsPickers {
  // The sixteen colours of a subtitle device: TRUE with the chosen colour.
  std::function<bool(const std::array<COLORREF, 16>&, COLORREF&, QWidget*)> pickSixteen;
  // Any colour: TRUE with the chosen colour.
  std::function<bool(COLORREF&, QWidget*)> pickColor;
  // A caption colour menu of the kind under the swatch with the command checked: the chosen command, 0 for none.
  std::function<int(int nKind, int nChecked, QWidget* pSwatch)> pickMenu;
  // The row's background type, so that it is one undo step of the grid; empty: straight into the document.
  std::function<void(int nRow, int nType)> setRowType;
};

class CImageColorsDlg {
public:
  // For the row (1-based) of the current program: TRUE after OK (the values stored); FALSE after Cancel,
  // nothing changed.
  static bool Edit(QWidget* pParent, int nRow, CQuilloDoc& doc, CCaptionControl& facade, CConfiguration& cfg,
                   const ImageColorsPickers& pickers = {});
};
