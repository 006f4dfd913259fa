// "Select Codi Font" (174): the font of one caption row, the default or one of the card's eight fonts.
// CCodiFontRules builds the list; CCodiFontDlg is the window. "Change Default CODI Fonts" calls the hook
// the shell gives (the device setup sheet opened on its Fonts page), then the list is rebuilt.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class CCaptionControl;
class QListWidget;

class CCodiFontRules {
public:
  // The list: "\tDefault (Font %d)" and the eight fonts.
  static std::vector<std::string> Items(const CCaptionControl& cc);
  // The warning of the change button, empty when the current device is a card.
  static std::string ChangeRefusal(const CCaptionControl& cc);
};

class CCodiFontDlg : public QDialog {
public:
  using ChangeDefaults = std::function<bool(QWidget* pParent)>;
  CCodiFontDlg(CCaptionControl& cc, int nFont, ChangeDefaults change, QWidget* pParent = nullptr);
  int Selected() const;
  // Runs the window with the font number selected (0 = default): TRUE with the chosen number on OK.
  static bool SelectFont(QWidget* pParent, CCaptionControl& cc, int& nFont, ChangeDefaults change = {});
  QListWidget* m_pList;

private:
  void Fill(int nSelect);
  CCaptionControl& m_cc;
};
