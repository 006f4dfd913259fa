// The grid's time-code dialogs: ripple, stretch/shrink, fill-in, reading speed, duration limit and the
// system timer's start. Each is run through one static operation that copies the values in, shows the dialog
// modally and copies the results out; their rules are in TimecodeDialogRules.h.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "grid/CFormGridCore.h"
#include "grid/TimecodeDialogRules.h"

class CConfiguration;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A dialog whose time-code edits are normalised when they lose the focus after a change, and where Enter in
// one of them moves the focus to OK (which normalises it) instead of closing.
class CTimecodeDialogBase : public QDialog {
public:
  explicit CTimecodeDialogBase(QWidget* pParent) : QDialog(pParent) {}
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;

protected:
  // The OK and Cancel row.
  QLayout* MakeButtons();
  // Calls fn with the edit's text when it loses the focus after the operator changed it.
  void OnKillFocus(QLineEdit* pEdit, std::function<void(const std::string&)> fn);
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;
};

class CRippleTimeDlg : public CTimecodeDialogBase {
public:
  // TRUE when OK was pressed and the start changed (then in the values); the check boxes are kept in the
  // settings "RippleUseMovieTime" and "RippleUseMovieOffset" (when a settings object is given).
  static bool Run(QWidget* pParent, RippleValues& values, CConfiguration* pCfg);
  CRippleTimeDlg(QWidget* pParent, const RippleValues& values, bool bUseMovieTime, bool bUseMovieOffset);
  bool Finish(RippleValues& values) const { return m_rules.Finish(values); }
  const CRippleTimeRules& Rules() const { return m_rules; }

  QLabel *m_pFirst, *m_pLast, *m_pCurrent, *m_pMovieTime, *m_pMovieOffset;
  QLineEdit *m_pNewStart, *m_pFrames, *m_pOffset;
  QCheckBox *m_pUseMovieTime, *m_pUseMovieOffset;

private:
  void Show();
  CRippleTimeRules m_rules;
};

class CStretchShrinkTimeCodeDlg : public CTimecodeDialogBase {
public:
  static bool Run(QWidget* pParent, StretchShrinkValues& values);
  CStretchShrinkTimeCodeDlg(QWidget* pParent, const StretchShrinkValues& values);
  bool Finish(StretchShrinkValues& values) const { return m_rules.Finish(values); }

  QLineEdit* m_pLast;
  QRadioButton *m_pNewValue, *m_pIncrease, *m_pDecrease;
  QCheckBox* m_pMasterDrop;

private:
  void Show();
  CStretchShrinkRules m_rules;
};

class CFillTimeDlg : public CTimecodeDialogBase {
public:
  static bool Run(QWidget* pParent, FillTimeValues& values);
  CFillTimeDlg(QWidget* pParent, const FillTimeValues& values);
  // FALSE with the message when the minimum frames are not a number of 1 or more.
  bool Store(FillTimeValues& values, std::string& message) const;
  void accept() override;

  QRadioButton *m_pWhole, *m_pCleared;
  QCheckBox* m_pMinimum;
  QLineEdit* m_pMinFrames;
  std::string m_strLastMessage;
};

class CReadSpeedDlg : public CTimecodeDialogBase {
public:
  static bool Run(QWidget* pParent, int nFirst, int nLast, int& nWpm);
  CReadSpeedDlg(QWidget* pParent, int nFirst, int nLast, int nWpm);
  void accept() override;
  int m_nWpm = 0;
  QLineEdit* m_pWpm;
  std::string m_strLastMessage;
};

class CLimitDurationsDlg : public CTimecodeDialogBase {
public:
  static bool Run(QWidget* pParent, int nFirst, int nLast, int& nSeconds);
  CLimitDurationsDlg(QWidget* pParent, int nFirst, int nLast, int nSeconds);
  void accept() override;
  int m_nSeconds = 3;
  QLineEdit* m_pLimit;
  std::string m_strLastMessage;
};

class CSetTimerStartDlg : public CTimecodeDialogBase {
public:
  // The start as a non-drop 30 fps time code; TRUE on OK with the text.
  static bool Run(QWidget* pParent, std::string& strStart);
  CSetTimerStartDlg(QWidget* pParent, const std::string& strStart);
  QLineEdit* m_pStart;
};
