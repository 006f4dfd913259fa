// "Video Properties": external video from a capture device or a movie played from disk, its engine and
// the time-code relation between the file and the captions. The rules are CVideoSettingsRules'.
#pragma once

#include "document/CQuilloDoc.h"
#include "ui/qt/CDialog.h"
#include "video/CVideoSettingsRules.h"

class CConfiguration;
class CShotChangeList;
class CVideoCtrl;

class CVideoSettingsDlg : public CDialog {
public:
  static constexpr int kTemplate = 164;
  CVideoSettingsDlg(CVideoCtrl* pVideo, CConfiguration* pConfig, QWidget* pParent = nullptr);

  // Runs the dialog on the document's video settings (a given path: a dropped or opened movie; bOpenMovie:
  // the "Open Movie" command); on OK writes them back, clearing the shot changes for a new file name.
  // TRUE when closed with OK.
  bool EditSettings(DocVideoSettings& doc, CShotChangeList* pShotChanges, const std::string& strPath,
                    bool bOpenMovie = false);
  // Prepares the values without running (tests drive the window themselves).
  void Prepare(const DocVideoSettings& doc, const std::string& strPath, bool bOpenMovie);
  const VideoSettingsValues& Values() const { return m_values; }

  TimecodeScanners m_scanners;
  // What a movie file says of its rate (FALSE: it cannot be read); the scan sets the frame rate from it.
  std::function<bool(const std::string&, MovieRateReading&)> m_readMovieRate;
  std::function<bool(const std::string&)> m_fileExists;

protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int nID) override;

private:
  void ReadControls();
  void WriteControls();
  void ApplyEnabling();

  CVideoCtrl* m_pVideo;
  CConfiguration* m_pConfig;
  VideoSettingsValues m_values;
  std::string m_strPreviousPath;
};
