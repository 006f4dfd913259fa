// The "DVD Color palette" dialog (template 206): one colour picked out of a subtitle device's sixteen
// colours. The rules (which entry is selected, the red, green and blue texts) are a plain class the tests
// drive; the dialog shows them with sixteen swatches and a frame filled with the current colour.
#pragma once

#include <array>
#include <string>

#include "ui/core/CaptionColorTable.h"
#include "ui/qt/CDialog.h"

class CColorButton;

class CDvdPaletteRules {
public:
  CDvdPaletteRules(const std::array<COLORREF, 16>& palette, COLORREF color);
  // The entry first selected: the first whose colour is the one passed in, else 0.
  int InitialEntry() const;
  // Entry i becomes the current colour.
  void Select(int i);
  // The decimal values of the current colour's red (bits 0 to 7), green (8 to 15) and blue (16 to 23).
  std::string RedText() const { return std::to_string(m_color & 0xFF); }
  std::string GreenText() const { return std::to_string((m_color >> 8) & 0xFF); }
  std::string BlueText() const { return std::to_string((m_color >> 16) & 0xFF); }

  std::array<COLORREF, 16> m_palette;
  COLORREF m_color;
  COLORREF m_colorIn;
};

class CDvdPaletteDlg : public CDialog {
public:
  // TRUE on OK with the chosen colour written back; Cancel leaves it as it was.
  static bool PickColor(const std::array<COLORREF, 16>& palette, COLORREF& color, QWidget* pParent);
  CDvdPaletteDlg(const std::array<COLORREF, 16>& palette, COLORREF color, QWidget* pParent);

  CDvdPaletteRules m_rules;
  CColorButton* Swatch(int i) const { return m_swatches[static_cast<size_t>(i)]; }
  void SelectEntry(int i);

protected:
  void OnInitDialog() override;
  void paintEvent(QPaintEvent* e) override;

private:
  std::array<CColorButton*, 16> m_swatches{};
};
