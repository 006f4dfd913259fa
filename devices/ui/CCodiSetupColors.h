// The subtitle card's Colors setup page (167): the default foreground colour and the body and edge colour of
// each of the eight card colours. CCodiSetupColorsRules holds them; CCodiSetupColors shows them.
#pragma once

#include <array>

#include <QWidget>

#include "devices/capdev/CaptionDeviceBlock.h"

class QComboBox;
class QPushButton;

class CCodiSetupColorsRules {
public:
  static constexpr const char* kNames[8] = {"Blue", "Cyan", "Green", "Magenta", "Red", "Yellow", "White", "Black"};
  void Load(const CaptionDeviceBlock& block);
  void Store(CaptionDeviceBlock& block) const;
  int m_ForegroundIndex = 6;   // DefForgndIndex - 1
  std::array<CapDevRgb, 8> m_Body{};
  std::array<CapDevRgb, 8> m_Edge{};
};

class CCodiSetupColors : public QWidget {
public:
  explicit CCodiSetupColors(QWidget* pParent = nullptr);
  void Load(const CaptionDeviceBlock& block);
  void Store(CaptionDeviceBlock& block);
  // A colour chosen for button i (0 to 7) of the body (or edge) row: the foreground list follows the body
  // colours.
  void SetColour(int i, bool bEdge, CapDevRgb c);
  CCodiSetupColorsRules m_rules;
  QComboBox* m_pForeground;
  std::array<QPushButton*, 8> m_pBody{};
  std::array<QPushButton*, 8> m_pEdge{};

private:
  void Refill();
};

CCodiSetupColors* CreateCodiSetupColors(QWidget* pParent, const CaptionDeviceBlock& block);
