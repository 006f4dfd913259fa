// The spelling check's windows: the modeless "Check Spelling" dialog that shows one problem word at a time
// and gives the operator's decision back while the rest of the program stays usable, and the repair dialog
// of an unreadable user dictionary. The button rules are a free function the tests drive without windows.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "grid/CFormGridCore.h"

class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The buttons of the check dialog from its two fields and the doubled-word mode.
struct SpellButtonStates {
  bool bChange = false;
  const char* pszChange = "Change";  // "Delete" when the "Change to:" field is empty
  bool bChangeAll = false;
  bool bAdd = false;
  bool bSuggest = false;
};
SpellButtonStates SpellCheckButtonRules(const std::u16string& word, const std::u16string& replacement, bool bDoubled);

class CSpellCheckDlg : public QDialog {
public:
  explicit CSpellCheckDlg(QWidget* pParent);
  // Shows the problem and waits (the event loop running) for the operator's decision.
  SpellCheckDecision Ask(const SpellCheckProblem& problem);
  bool IsWaiting() const { return m_pLoop != nullptr; }
  // The controls, for the tests.
  QPushButton* Button(int nID) const;
  QLineEdit* WordField() const { return m_pWord; }
  QLineEdit* ReplacementField() const { return m_pChangeTo; }
  QListWidget* Suggestions() const { return m_pList; }
  QComboBox* Languages() const { return m_pLanguage; }
  QLabel* ProblemLabel() const { return m_pLabel; }

protected:
  void changeEvent(QEvent* e) override;
  void reject() override;

private:
  void Decide(SpellAction action);
  void UpdateButtons();
  void SetAllEnabled(bool b);
  QLabel* m_pLabel = nullptr;
  QLineEdit* m_pWord = nullptr;
  QLineEdit* m_pChangeTo = nullptr;
  QListWidget* m_pList = nullptr;
  QComboBox* m_pLanguage = nullptr;
  // Ignore, Ignore All, Change, Change All, Add, Suggest, Resume, Undo, Edit Dictionary.
  QPushButton* m_pButtons[9] = {};
  QPushButton* m_pCancel = nullptr;
  QEventLoop* m_pLoop = nullptr;
  bool m_bDoubled = false;
  bool m_bFilling = false;
  bool m_bCanUndo = false;
  SpellCheckDecision m_decision;
};

// The user dictionary's editor: its words listed, a word typed in and added, the selected words deleted.
class CUserDictionaryDlg : public QDialog {
public:
  CUserDictionaryDlg(QWidget* pParent, const std::vector<std::u16string>& words, const std::string& strPath);
  // TRUE on OK with the edited list.
  static bool Run(QWidget* pParent, std::vector<std::u16string>& words, const std::string& strPath);
  std::vector<std::u16string> Words() const;
  QListWidget* List() const { return m_pList; }
  QLineEdit* NewWord() const { return m_pNew; }
  QPushButton* AddButton() const { return m_pAdd; }
  QPushButton* DeleteButton() const { return m_pDelete; }

private:
  QListWidget* m_pList = nullptr;
  QLineEdit* m_pNew = nullptr;
  QPushButton* m_pAdd = nullptr;
  QPushButton* m_pDelete = nullptr;
};

// "Repair Spell Check User Customizable Dictionary": the file's details, "Repair File", its status and the
// result (0 repaired, 1 cancelled, 2 to 5 repair errors).
class CRepairUsrDictDlg : public QDialog {
public:
  CRepairUsrDictDlg(QWidget* pParent, const std::string& strPath, const std::string& strLanguage);
  static int Run(QWidget* pParent, const std::string& strPath, const std::string& strLanguage);
  static std::string InfoText(const std::string& strPath, const std::string& strLanguage);
  static const char* StatusText(int nResult);
  void OnRepairFile();
  int Result() const { return m_nResult; }
  // What Run gives: 1 until "Repair File" ran, then its result.
  int CloseResult() const { return m_nClose; }
  QPushButton* RepairButton() const { return m_pRepair; }
  QPushButton* OkButton() const { return m_pOk; }
  QLabel* Status() const { return m_pStatus; }

private:
  std::string m_strPath;
  int m_nResult = 1;
  int m_nClose = 1;
  QPushButton* m_pRepair = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
  QLabel* m_pStatus = nullptr;
};
