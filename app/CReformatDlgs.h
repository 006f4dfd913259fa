// The option dialogs of the grid's reformatting between roll-up and pop-on: "Reformat Caption(s) to Roll-up"
// (template 261: the roll-up depth and a minimum cell duration) and "Reformat Caption(s) to Pop-on"
// (template 264: the lines per caption). Each is run through one static operation that copies the values
// in, shows the dialog and copies the results out on OK.
#pragma once

#include "app/resources/ControlIds.h"
#include "ui/qt/CDialog.h"

class CConvertToRollDlg : public CDialog {
public:
  // A depth of 2 or less selects "2 Line Roll Up", 3 the second, 4 or more the third; on OK TRUE with the
  // depth (2 to 4), the flag and the frames as edited.
  static bool EditRollUp(QWidget* pParent, int& nDepth, bool& bForceMinimum, int& nMinFrames);
  explicit CConvertToRollDlg(QWidget* pParent);

  int m_nDepthIndex = 0;
  int m_bForceMinimum = 0;
  int m_nMinFrames = 30;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void UpdateControls();
};

class CConvertToPopDlg : public CDialog {
public:
  // nLines is brought into 1..4 first (written back even on Cancel); on OK TRUE with the chosen count.
  static bool EditPopOnLines(QWidget* pParent, int& nLines);
  explicit CConvertToPopDlg(QWidget* pParent) : CDialog(IDD_REFORMAT_CAPTIONS_TO_POP_ON, pParent) {}

  int m_nLinesIndex = 0;

protected:
  void DoDataExchange(CDataExchange& dx) override;
};
