// A combo box whose unavailable items are drawn grey: the item data's bit 0x10000000 marks the item, the low
// bits carry the owner's value. Grey items can still be chosen; the owner decides what that means.
#pragma once

#include <QComboBox>

inline constexpr int kComboItemUnavailable = 0x10000000;

class CComboBoxWithGrays : public QComboBox {
public:
  explicit CComboBoxWithGrays(QWidget* pParent = nullptr);
  void AddItem(const std::string& strText, int nData);
  int GetItemData(int nIndex) const { return itemData(nIndex).toInt(); }
  static bool IsUnavailable(int nData) { return (nData & kComboItemUnavailable) != 0; }
};
