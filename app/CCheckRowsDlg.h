// "Select Rows to Check": the rows the spelling check and the final check run over, and the spelling
// check's language. The range rules are a plain class the tests drive without windows; the dialog shows
// them.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The range modes: the whole file, the cursor to the end, a typed range, the cursor row only.
class CCheckRowsRules {
public:
  enum Mode { EntireFile = 0, CursorToEnd = 1, Range = 2, CursorRow = 3 };
  // The selection, the cursor row and the last row as the caller gives them; the initial mode from them.
  void Init(int nFirst, int nLast, int nCursor, int nLastRow);
  void SetMode(int nMode);
  int Mode() const { return m_nMode; }
  bool RangeFieldsEnabled() const { return m_nMode == Range; }
  int m_nFirst = 1, m_nLast = 1, m_nCursor = 1, m_nLastRow = 1;

private:
  int m_nMode = EntireFile;
  int m_nSelFirst = 1, m_nSelLast = 1;
};

class CCheckRowsDlg : public QDialog {
public:
  explicit CCheckRowsDlg(QWidget* pParent);
  // Filled by the caller before Run: the title (empty: "Select Rows to Check"), the range, cursor and last
  // row, the language group's flag and the language.
  std::string m_strTitle;
  int m_nFirst = 1, m_nLast = 1, m_nCursor = 1, m_nLastRow = 1;
  bool m_bLanguage = false;
  int m_nLanguage = 0;
  // Runs modally: TRUE on OK with the range and the language written back.
  bool Run();
  // The controls after Prepare, for the tests.
  void Prepare();
  bool Accept();  // OK: FALSE (with the message) when the typed range is not valid
  QRadioButton* ModeButton(int n) const { return m_pMode[n]; }
  QLineEdit* FirstField() const { return m_pFirst; }
  QLineEdit* LastField() const { return m_pLast; }
  QComboBox* LanguageBox() const { return m_pLanguageBox; }
  QGroupBox* LanguageGroup() const { return m_pLanguageGroup; }

private:
  void ShowRules();
  CCheckRowsRules m_rules;
  QRadioButton* m_pMode[4] = {};
  QLineEdit* m_pFirst = nullptr;
  QLineEdit* m_pLast = nullptr;
  QLabel* m_pStats[3] = {};
  QGroupBox* m_pLanguageGroup = nullptr;
  QComboBox* m_pLanguageBox = nullptr;
};
