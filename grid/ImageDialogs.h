// The margin and subtitle-image dialogs of the main view: "Margin Settings" (the display margins and the
// subtitle paddings of the current device) and "Image Font" (the font of rendered subtitle images). The rules are a plain class the tests drive without windows; the
// dialog is run through one static operation that copies the values in and stores them back on OK.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "document/DeviceAttribsBlock.h"
#include "document/RichTextFormat.h"

class CConfiguration;
class CQuilloDoc;
class QWidget;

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
  static const char* ScriptName(int nCharSet);
  // The font chooser's choice taken over: size in tenths of a point, weight (bold only at exactly 700).
  static void TakeChosenFont(CHARFORMATW& cf, const std::u16string& face, int nPointSizeTenths, int nWeight,
                             bool bItalic, bool bUnderline, int nCharSet, int nPitchAndFamily);

  ImageFontValues Load(const CQuilloDoc& doc, const CConfiguration& cfg) const;
  void Store(const ImageFontValues& v, CQuilloDoc& doc, CConfiguration& cfg) const;

private:
  bool m_bFixedFont;
  int m_nDeviceType;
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
};
