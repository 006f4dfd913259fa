// "CODI Font Advanced Properties" (201): the spacing properties of one card font, edited on a copy of its
// record and saved by the caller to the font's width map. CCodiFontPropRules checks and applies the values;
// CCodiFontPropDlg is the window.
#pragma once

#include <string>

#include <QDialog>

#include "devices/capdev/CaptionDeviceBlock.h"

class QCheckBox;
class QLineEdit;

class CCodiFontPropRules {
public:
  // The five boxes in order: character spacing (-50 to 50), line spacing, segment pad, bottom pad and kern
  // correction (-100 to 100 on OK). 0 when all are taken into the record, else the index + 1 of the first
  // refused box with the standard message.
  static int Accept(const std::string texts[5], bool bRecalculate, CodiFontRecord& record, std::string* pMessage);
  // What leaving a box or spinning keeps: -50 to 50.
  static int KeepInRange(int value) { return value < -50 ? -50 : (value > 50 ? 50 : value); }
  static std::string EdgeText(const CodiFontRecord& f);
  static std::string TypeText(const CodiFontRecord& f);
};

class CCodiFontPropDlg : public QDialog {
public:
  CCodiFontPropDlg(int nIndex, const std::string& path, CodiFontRecord& record, QWidget* pParent = nullptr);
  void accept() override;
  // TRUE on OK after the values were written into the record.
  static bool Edit(QWidget* pParent, int nIndex, const std::string& path, CodiFontRecord& record);
  QLineEdit* m_pBoxes[5];
  QCheckBox* m_pRecalculate;

private:
  CodiFontRecord& m_record;
};
