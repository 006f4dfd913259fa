// The job window of the caption-sync client ("New Auto Match Job"): the job id, the transcript and audio
// files (typed or browsed) and the caption display mode and position. OK takes the values back unchecked.
#pragma once

#include <string>

#include "ui/core/Resources.h"
#include "ui/qt/CDialog.h"

inline constexpr int IDD_NEW_AUTOMATCH_JOB = 246;

class CNewAutoMatchJobDlg : public CDialog {
public:
  explicit CNewAutoMatchJobDlg(QWidget* pParent = nullptr) : CDialog(IDD_NEW_AUTOMATCH_JOB, pParent) {}

  std::string m_strTitle;
  std::string m_strJobId;
  std::string m_strTextFile;
  std::string m_strAudioFile;
  int m_nDisplayMode = 0;
  int m_nPosition = 0;

protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int nID) override;
};
