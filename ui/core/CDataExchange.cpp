// Dialog data exchange by control id.
#include "ui/core/CDataExchange.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

// Moves values between a dialog's variables and its controls, in the direction m_bSaveAndValidate
// gives. The exchange object carries the first failure, and each later DDX or DDV call returns at
// once when it sees one, leaving its variable alone. A DDV check tests the variable, not the
// control, so it has to follow the DDX call that fills it.
void CDataExchange::Fail(int nID, const std::string& strMessage) {
  if (m_nFailedID != 0) return;  // the first failure is the one shown
  m_nFailedID = nID;
  m_strFailMessage = strMessage;
  m_controls.FocusControl(nID);
}

void DDX_Text(CDataExchange& dx, int nID, std::string& value) {
  if (dx.Failed() || !dx.Controls().HasControl(nID)) return;
  if (dx.m_bSaveAndValidate)
    value = dx.Controls().GetControlText(nID);
  else
    dx.Controls().SetControlText(nID, value);
}

void DDX_Text(CDataExchange& dx, int nID, int& value) {
  if (dx.Failed() || !dx.Controls().HasControl(nID)) return;
  if (!dx.m_bSaveAndValidate) {
    dx.Controls().SetControlText(nID, std::to_string(value));
    return;
  }
  const std::string text = dx.Controls().GetControlText(nID);
  size_t a = text.find_first_not_of(" \t");
  size_t b = text.find_last_not_of(" \t");
  // An empty or all-blank field fails here, before the substring positions are used.
  if (a == std::string::npos) {
    dx.Fail(nID, "Please enter an integer.");
    return;
  }
  const std::string t = text.substr(a, b - a + 1);
  // strtol does not reset errno on success, so an old error would otherwise look like a failed
  // conversion.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  // The end pointer must reach the terminator, so "12a" fails at the a. The INT limits matter
  // where long is wider than int.
  if (errno != 0 || end == t.c_str() || *end != '\0' || v < INT_MIN || v > INT_MAX) {
    dx.Fail(nID, "Please enter an integer.");
    return;
  }
  value = static_cast<int>(v);
}

void DDX_Check(CDataExchange& dx, int nID, int& value) {
  if (dx.Failed() || !dx.Controls().HasControl(nID)) return;
  if (dx.m_bSaveAndValidate)
    value = dx.Controls().GetCheck(nID);
  else
    dx.Controls().SetCheck(nID, value ? 1 : 0);
}

// Addresses the buttons as nFirstID + i, so their ids must be consecutive. If several are checked
// on saving, the last one wins.
void DDX_Radio(CDataExchange& dx, int nFirstID, int& value) {
  if (dx.Failed() || !dx.Controls().HasControl(nFirstID)) return;
  const int n = dx.Controls().GetRadioGroupSize(nFirstID);
  if (dx.m_bSaveAndValidate) {
    value = -1;
    for (int i = 0; i < n; ++i)
      if (dx.Controls().GetCheck(nFirstID + i)) value = i;
  } else {
    for (int i = 0; i < n; ++i) dx.Controls().SetCheck(nFirstID + i, i == value ? 1 : 0);
  }
}

void DDV_MinMaxInt(CDataExchange& dx, int nID, int value, int nMin, int nMax) {
  if (dx.Failed() || !dx.m_bSaveAndValidate) return;
  if (value < nMin || value > nMax)
    dx.Fail(nID, "Please enter an integer between " + std::to_string(nMin) + " and " + std::to_string(nMax) + ".");
}

void DDV_MaxChars(CDataExchange& dx, int nID, const std::string& value, int nMax) {
  if (dx.Failed() || !dx.m_bSaveAndValidate) return;
  int nChars = 0;  // characters, not UTF-8 bytes
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" is C3 A9 and counts once.
  for (unsigned char c : value)
    if ((c & 0xC0) != 0x80) ++nChars;
  if (nChars > nMax)
    dx.Fail(nID, "Please enter no more than " + std::to_string(nMax) + " characters.");
}
