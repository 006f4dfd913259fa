// The shot-change options dialog.
#include "video/ui/CShotChangeDlg.h"

#include "ui/core/Resources.h"
#include "video/CShotChange.h"

#include <QRadioButton>

#include <cstdio>
#include <cstdlib>

namespace {
// Edits the detection method and its threshold on copies: Edit loads the fields, the data exchange
// moves them to and from the controls, and the caller's values change only after OK.
constexpr int IDC_OLD_METHOD = 2224, IDC_NEW_METHOD = 2225, IDC_THRESHOLD = 2226, IDC_THRESHOLD_LABEL = 2227,
              IDC_DEFAULT_TEXT = 2228, IDC_OPTIONS_GROUP = 2229;
}

void CShotChangeDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Radio(dx, IDC_OLD_METHOD, m_nMethod);
  std::string text;
  // The number goes out as text, where %g shows 25.0 as "25".
  if (!dx.m_bSaveAndValidate) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", m_dThreshold);
    text = buf;
  }
  DDX_Text(dx, IDC_THRESHOLD, text);
  if (dx.m_bSaveAndValidate && !dx.Failed()) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "25x" leaves end on the x and is
    // refused. Empty text leaves end on the terminator and needs its own test.
    if (text.empty() || *end != '\0')
      dx.Fail(IDC_THRESHOLD, "Please enter a number.");
    else if (!ShotChangeThresholdValid(v))
      dx.Fail(IDC_THRESHOLD, "Please enter a number between 1 and 250.");
    else
      m_dThreshold = v;
  }
}

void CShotChangeDlg::UpdateEnabling() {
  const bool bNew = GetCheck(IDC_NEW_METHOD) != 0;
  for (int id : {IDC_OPTIONS_GROUP, IDC_THRESHOLD_LABEL, IDC_THRESHOLD, IDC_DEFAULT_TEXT}) EnableDlgItem(id, bNew);
}

void CShotChangeDlg::OnInitDialog() {
  for (int id : {IDC_OLD_METHOD, IDC_NEW_METHOD}) {
    if (auto* r = dynamic_cast<QRadioButton*>(GetDlgItem(id)))
      QObject::connect(r, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
  }
  // No toggle has been signalled yet, so the first state is set by hand.
  UpdateEnabling();
}

bool CShotChangeDlg::Edit(int* pMethod, double* pThreshold) {
  // A method other than 1 becomes 0.
  m_nMethod = *pMethod == 1 ? 1 : 0;
  m_dThreshold = *pThreshold;
  if (DoModal() != IDOK) return false;
  *pMethod = m_nMethod;
  *pThreshold = m_dThreshold;
  return true;
}
