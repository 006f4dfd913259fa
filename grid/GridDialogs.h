// The grid's dialogs: find and replace over the cells, the paste options of a long text, the error colouring
// settings with their file, and the Abort, Ignore, Ignore All error box. The rules of the error colouring
// dialog sit in plain functions beside it, so tests drive them without widgets.
#pragma once

#include <QDialog>
#include <string>

#include "grid/CFormGridCore.h"
#include "grid/ErrorSettingsFile.h"

class CColorButton;
class CFormGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QRadioButton;

class CGridFindDlg : public QDialog {
public:
  CGridFindDlg(CFormGrid& grid, bool bReplace);
  QLineEdit* m_pFind = nullptr;
  QLineEdit* m_pReplace = nullptr;
  QCheckBox* m_pMatchCase = nullptr;
  QCheckBox* m_pWholeWord = nullptr;
  QLabel* m_pStatus = nullptr;
  void OnFindNext();
  void OnReplace();
  void OnReplaceAll();

private:
  GridFindOptions Options() const;
  CFormGrid& m_grid;
};

// "Paste Options" of a paste into a caption cell: the six break options, the line length and lines per row,
// and how the clipboard text is laid out (only for free text, AsciiFileType 0).
class CPasteOptionsDlg : public QDialog {
public:
  // Edits the break options of a paste; FALSE on Cancel (the options unchanged).
  static bool Edit(QWidget* pParent, ImportOptions& options);
  explicit CPasteOptionsDlg(QWidget* pParent, const ImportOptions& options);
  // FALSE with the range message shown when a number is out of its range (12..50 characters, 1..15 lines).
  bool Store(ImportOptions& options);
  void UpdateEnabling();

  static constexpr int kBits[6] = {1, 2, 4, 8, 16, 32};
  QCheckBox* m_pBits[6] = {};
  QLineEdit *m_pCharsPerLine = nullptr, *m_pLinesPerCell = nullptr;
  QRadioButton *m_pEachLine = nullptr, *m_pFreeForm = nullptr;
  QWidget* m_pFormatGroup = nullptr;
  bool m_bFreeText = false;
};

// The rules of the error colouring dialog.
struct ErrorColorEnables {
  bool groupCheck = false;  // a group's check box (on while the master is on)
  bool fields[9] = {};      // group 1..8: value, swatch and texts (master and the group's box on)
};
ErrorColorEnables ErrorColorEnableRules(const ErrorColorSettings& s);
// Range and order checks of OK; FALSE with the message to show.
bool ValidateErrorColorSettings(const ErrorColorSettings& s, std::string& message);

class CErrorColorDlg : public QDialog {
public:
  // Runs the dialog on the settings; TRUE on OK (the settings then hold the values).
  static bool Run(QWidget* pParent, CConfiguration& cfg);
  explicit CErrorColorDlg(QWidget* pParent, const ErrorColorSettings& s);
  ErrorColorSettings Values() const;
  void SetValues(const ErrorColorSettings& s);
  void UpdateControls();
  // The Load File and Save File buttons after their file dialogs; FALSE with the message shown.
  bool LoadFile(const std::string& path);
  bool SaveFile(const std::string& path);
  void accept() override;
  std::string m_strLastMessage;

  QCheckBox* m_pMaster = nullptr;
  QCheckBox* m_pChecks[8] = {};  // WPM 1..4, timing, shot change, confidence, QC
  QSpinBox* m_pValues[8] = {};   // thresholds, tolerance, (none), limit, (none)
  CColorButton* m_pSwatches[8] = {};

private:
  void Message(const std::string& text);
};

// The Abort, Ignore, Ignore All box: 0 Abort, 1 Ignore (or Enter), 2 Ignore All (or closing the box).
class CErrDlg : public QDialog {
public:
  static int Run(QWidget* pParent, const std::string& message);
  CErrDlg(QWidget* pParent, const std::string& message);
  int Result() const { return m_nResult; }

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void reject() override;

private:
  int m_nResult = 2;
};
