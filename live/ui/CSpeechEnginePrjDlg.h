// "Sonnetra Job Settings": the media of a speech-to-text job (the open movie or a video file), the cloud
// project, the dialog track, the job name and how the words are wrapped into rows. The values reach the
// settings object only on Submit.
#pragma once

#include <string>
#include <vector>

#include "ui/core/Resources.h"
#include "ui/qt/CDialog.h"

class CConfiguration;

inline constexpr int IDD_SPEECH_ENGINE_PRJ = 428;

class CSpeechEnginePrjDlg : public CDialog {
public:
  CSpeechEnginePrjDlg(CConfiguration& cfg, std::string strMoviePath, QWidget* pParent = nullptr);

  // -1 without a name list, -2 when cancelled, else the chosen project (-1 when the list is empty); the values
  // are stored in the settings object (the video path and the job name for the run only).
  static int Run(const std::vector<std::string>* pNames, CConfiguration& cfg, const std::string& strMoviePath,
                 QWidget* pParent = nullptr);

  std::vector<std::string> m_names;
  int m_nProject = -1;
  int m_bUseMovie = 0;
  std::string m_strVideoFile;
  int m_nDialogTrack = 0;
  std::string m_strJobName;
  int m_nMaxChars = 32;
  int m_bWrapOnPunctuation = 1;
  int m_bWrapOnGap = 1;
  int m_nGapMs = 800;

  // The file name with its extension of the job's media.
  std::string MediaFileName() const;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int nID) override;

private:
  void SetEnabledStates();
  void TakeControls();

  CConfiguration& m_cfg;
  std::string m_strMoviePath;
};
