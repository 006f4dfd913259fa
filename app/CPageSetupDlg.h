// "Page Setup" (template 154): the margins and options with which the caption grid prints, and the columns it
// prints. The print settings are the grid's for the run of the program; the printed columns are the settings'
// "Settings\Print Columns".
#pragma once

#include <functional>
#include <string>

#include "ui/qt/CDialog.h"

class CConfiguration;

// The grid's print properties: the four margins in screen pixels at the recorded pixels per inch, and the
// eight options. PassOn hands them to the helper the printing attached (nothing without one).
struct GridPrintSettings {
  int nPixelsPerInch = 96;
  int nLeft = 48, nRight = 48, nTop = 48, nBottom = 48;
  bool bFrame = false, bRowHeaders = true, bColumnHeaders = true, bVertLines = true, bHorzLines = true;
  bool bBlackWhite = false, bCenterHorz = false, bCenterVert = false;
  std::function<void(const GridPrintSettings&)> helper;
  void PassOn() const {
    if (helper) helper(*this);
  }
};
// The print settings the grid prints with.
GridPrintSettings& TheGridPrintSettings();

// A margin as the dialog shows it: inches = pixels / pixels per inch, "%.2f".
std::string MarginToText(int nPixels, int nPixelsPerInch);
// The typed inches back into pixels (truncated); FALSE for a text that is not a number of 0 to 10 inches.
bool MarginFromText(const std::string& strText, int nPixelsPerInch, int& nPixels);

class CPageSetupDlg : public CDialog {
public:
  CPageSetupDlg(const GridPrintSettings& settings, const int printColumns[29], QWidget* pParent);
  // OK stores the margins, the options and the printed columns and passes the settings on: TRUE. Cancel
  // changes nothing (also not the columns chosen through "Print Columns..."): FALSE.
  static bool EditPageSetup(GridPrintSettings& settings, CConfiguration& cfg, QWidget* pParent);
  GridPrintSettings m_settings;
  int m_printColumns[29] = {};
  // The printed columns' dialog (tests put a script in its place).
  std::function<bool(int flags[29])> m_editColumns;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnCommand(int nID) override;
};
