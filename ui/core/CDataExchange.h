// Dialog data exchange by control id: a dialog's DoDataExchange moves its members to its controls
// (loading) or back (saving and validating) through these calls, whatever the widgets are. A value that
// does not validate fails the exchange on that control, which keeps the dialog open with that control
// focused.
#pragma once

#include <string>

// What a dialog's controls offer the exchange; the widget layer implements it.
class IDialogControls {
public:
  virtual ~IDialogControls() = default;
  virtual bool HasControl(int nID) const = 0;
  virtual std::string GetControlText(int nID) const = 0;
  virtual void SetControlText(int nID, const std::string& strText) = 0;
  // Check boxes and radio buttons: 0 unchecked, 1 checked.
  virtual int GetCheck(int nID) const = 0;
  virtual void SetCheck(int nID, int nCheck) = 0;
  // Radio groups: the buttons of the group that starts at nFirstID, in order.
  virtual int GetRadioGroupSize(int nFirstID) const = 0;
  virtual void FocusControl(int nID) = 0;
};

class CDataExchange {
public:
  CDataExchange(IDialogControls& controls, bool bSaveAndValidate)
      : m_bSaveAndValidate(bSaveAndValidate), m_controls(controls) {}

  IDialogControls& Controls() { return m_controls; }
  bool m_bSaveAndValidate;
  // Set by a failed validation: the control that failed and the message for the operator.
  bool Failed() const { return m_nFailedID != 0; }
  int FailedControl() const { return m_nFailedID; }
  const std::string& FailMessage() const { return m_strFailMessage; }
  void Fail(int nID, const std::string& strMessage = {});

private:
  IDialogControls& m_controls;
  int m_nFailedID = 0;
  std::string m_strFailMessage;
};

void DDX_Text(CDataExchange& dx, int nID, std::string& value);
// An integer field; on saving, a text that is not a whole number fails with "Please enter an integer.".
void DDX_Text(CDataExchange& dx, int nID, int& value);
void DDX_Check(CDataExchange& dx, int nID, int& value);
// The index of the checked button of the group starting at nFirstID, -1 when none.
void DDX_Radio(CDataExchange& dx, int nFirstID, int& value);
// Validation of a range: fails with "Please enter an integer between %d and %d.".
void DDV_MinMaxInt(CDataExchange& dx, int nID, int value, int nMin, int nMax);
// Validation of a length: fails with "Please enter no more than %d characters.".
void DDV_MaxChars(CDataExchange& dx, int nID, const std::string& value, int nMax);
