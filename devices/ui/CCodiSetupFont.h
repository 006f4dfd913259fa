// The subtitle card's Fonts setup page (170): the eight device fonts with their state, the default, bold
// and italics fonts, each font's file and format, and the Browse, Refresh, Upload, Upload All and Advanced
// buttons, which act on the device and the facade at once. CCodiSetupFontRules is the page without
// widgets; CCodiSetupFont shows it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "devices/capdev/CaptionDeviceBlock.h"
#include "platform/Reporter.h"

class CCaptionControl;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CCodiSetupFontRules {
public:
  void Load(CCaptionControl& cc, CaptionDeviceBlock& block);
  // The OK of the sheet: the fonts, the paths and the user records into the block and the facade.
  void Store(CaptionDeviceBlock& block);

  // Item n (1 to 8) of the font list: "%d" and, when the fonts are known, the tab-separated texts.
  std::string ListItem(int n);
  // The Normal list (no "None") or the Bold and Italics lists ("None" first).
  std::vector<std::string> FontChoices(bool bWithNone) const;
  static std::string StyleText(int style);
  static std::string EdgeText(const CodiFontRecord& f, bool bNoneWhenUnset);

  // Selecting font index 0 to 7: the path box first goes to the previously selected font.
  void Select(int index, const std::string& pathBox);
  void SetPath(const std::string& path);   // leaving the path box
  void SetFormat(int fontType);            // the format radios: 1 or 2
  int SelectedFormat() const;              // 2 when the user record has the Windows format, else 1
  bool CanUpload(const std::string& pathBox) const;
  bool CanUploadAll() const;
  bool CanAdvanced();
  // A file chosen with Browse: TRUE when it differs from the font's path (the font is then pending).
  bool Browsed(const std::string& path);
  bool Refresh();
  // "Upload": the question (string 178) comes first when the font is already on the device; ask answers it.
  bool Upload(const std::string& pathBox, const std::function<bool(const std::string&)>& ask);
  // "Upload All": the closing message and its icon (empty when the run failed and the facade showed why).
  std::string UploadAll(const std::string& pathBox, ReportIcon* pIcon);
  // "Advanced": the record the properties dialog edits (loaded from its width map); FALSE with the message
  // when the font has no map.
  bool AdvancedRecord(CodiFontRecord* pOut, std::string* pMessage);
  // Saves the edited properties to the font's width map.
  bool SaveAdvanced(const CodiFontRecord& edited);

  CCaptionControl* m_pcc = nullptr;
  CaptionDeviceBlock* m_pBlock = nullptr;
  int m_NormalIndex = 1, m_BoldIndex = 0, m_ItalicsIndex = 0;
  std::array<std::string, 8> m_Paths;
  std::array<CodiFontRecord, 8> m_User{};
  int m_Selected = 0;

private:
  bool NeedsUpload(int index) const;
};

class CCodiSetupFont : public QWidget {
public:
  CCodiSetupFont(QWidget* pParent = nullptr);
  void Load(CCaptionControl& cc, CaptionDeviceBlock& block);
  void Store(CaptionDeviceBlock& block);
  void Rebuild();
  CCodiSetupFontRules m_rules;
  QListWidget* m_pList;
  QComboBox* m_pNormal;
  QComboBox* m_pBold;
  QComboBox* m_pItalics;
  QLineEdit* m_pPath;
  QRadioButton* m_pCodiFormat;
  QRadioButton* m_pWinFormat;
  QPushButton* m_pUpload;
  QPushButton* m_pUploadAll;
  QPushButton* m_pAdvanced;

private:
  void EnableButtons();
};

CCodiSetupFont* CreateCodiSetupFont(QWidget* pParent, CCaptionControl& cc, CaptionDeviceBlock& block);
