// The shell's small option dialogs: each copies its values in from their owner (the settings, the caption
// device block, a value kept for the run), runs modally with data exchange and range validation, and on OK
// copies them back and returns TRUE; Cancel changes nothing. The mappings between stored words and the
// controls are plain functions the tests drive.
#pragma once

#include <functional>
#include <string>

#include "app/resources/ControlIds.h"
#include "ui/qt/CDialog.h"

struct CaptionDeviceBlock;

// "Blank Frames" (template 151): the device block's blank-frame count and its between-pop-on-lines flag.
class CBlankFramesDlg : public CDialog {
public:
  explicit CBlankFramesDlg(QWidget* pParent = nullptr) : CDialog(IDD_BLANK_FRAMES, pParent) {}
  static bool EditBlankFrames(CaptionDeviceBlock& block, QWidget* pParent);
  int m_bBetweenPopOn = 0;
  int m_nBlankFrames = 0;

protected:
  void DoDataExchange(CDataExchange& dx) override;
};

// The WebTV link of the selected rows, with their start and stop times shown.
class CWebTVLinkDlg : public CDialog {
public:
  explicit CWebTVLinkDlg(QWidget* pParent = nullptr) : CDialog(IDD_WEBTV_LINK, pParent) {}
  static bool EditLink(QWidget* pParent, std::u16string& strLink, const std::string& strStart,
                       const std::string& strStop);
  std::string m_strLink, m_strStart, m_strStop;

protected:
  void DoDataExchange(CDataExchange& dx) override;
};

class CConfiguration;

// The stored words of the splitting and reformat settings and the radio buttons that show them.
int AutoSplitBreakWordToRadio(int nWord);
int AutoSplitRadioToBreakWord(int nRadio);
int ReformatModeToRadio(int nWord, bool& bSquareUp);
int ReformatRadioToMode(int nRadio, bool bSquareUp);
// "JklSpeedsTable" as the 23 flags (-8x at 0, 0 at 11, +8x at 22; the 0 speed always cleared) and back.
void JklTableToFlags(int nTable, int flags[23]);
int JklFlagsToTable(const int flags[23]);
// The video mode's name in the change question (1 PAL, 3 HD720, 4 HD1080, 5 UHD-1, else NTSC).
const char* VideoModeName(int nMode);

// "Auto Save Properties" (template 158).
class CAutoSaveDlg : public CDialog {
public:
  explicit CAutoSaveDlg(QWidget* pParent = nullptr);
  static bool EditAutoSave(CConfiguration& cfg, QWidget* pParent);
  int m_bAutoSave = 0, m_nAutoSaveMin = 10, m_bAutoBackup = 1, m_nAutoBackupMin = 10;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override { UpdateControls(); }

private:
  void UpdateControls();
};

// "Auto Split Rows Settings" (template 438): the pop-on and the roll-up splitting settings.
class CAutoSplitRowsDlg : public CDialog {
public:
  explicit CAutoSplitRowsDlg(QWidget* pParent = nullptr) : CDialog(IDD_AUTO_SPLIT_ROWS_SETTINGS, pParent) {}
  static bool EditAutoSplit(CConfiguration& cfg, QWidget* pParent);
  struct Group {
    int nBreak = 2, bPreserve = 0, nChars = 32, nLines = 2, nMin1 = 1000, nMin2 = 2000;
  } m_pop, m_roll;

protected:
  void DoDataExchange(CDataExchange& dx) override;
};

// "Reformat Lines" (template 177): the document's reformat settings.
class CBreakLinesDlg : public CDialog {
public:
  explicit CBreakLinesDlg(QWidget* pParent = nullptr) : CDialog(IDD_REFORMAT_LINES, pParent) {}
  static bool EditBreakSettings(int& nMode, int& nCharsPerLine, int& nLinesPerCell, QWidget* pParent);
  int m_nRadio = 0, m_bSquareUp = 0, m_nChars = 32, m_nLines = 2;

protected:
  void DoDataExchange(CDataExchange& dx) override;
};

// "Align TextBlock(s)" (template 237): three values kept for the run of the program.
class CAlignTextBlock : public CDialog {
public:
  explicit CAlignTextBlock(QWidget* pParent = nullptr) : CDialog(IDD_ALIGN_TEXTBLOCKS, pParent) {}
  static bool EditAlignment(QWidget* pParent);
  struct RunValues {
    int nLineLimit = 2;
    bool bTopAlign = true;
    float fVertPos = -2.0f;  // 0.0 the top, -2.0 the bottom
  };
  static RunValues& Values();
  int m_nLines = 2, m_nAlign = 0, m_nPosition = 1;

protected:
  void DoDataExchange(CDataExchange& dx) override;
};

// "Default File Folders" (template 157).
class CDefDirectoryDlg : public CDialog {
public:
  explicit CDefDirectoryDlg(QWidget* pParent = nullptr) : CDialog(IDD_DEFAULT_FILE_FOLDERS, pParent) {}
  static bool EditFolders(CConfiguration& cfg, QWidget* pParent);
  std::string m_strOpen, m_strVideo, m_strTemp;
  // The folder browser (tests answer it): the title and the start folder in, the folder chosen or empty.
  static std::function<std::string(const std::string&, const std::string&)>& FolderBrowser();

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnCommand(int nID) override;
};

// The JKL shuttle speeds (template 411).
class CJklConfigDlg : public CDialog {
public:
  explicit CJklConfigDlg(QWidget* pParent = nullptr) : CDialog(IDD_JKL_PLAY_SHUTTLE_CONTROL_SETTINGS, pParent) {}
  static bool EditJklSpeeds(int flags[23], QWidget* pParent);
  int m_flags[23] = {};

protected:
  void DoDataExchange(CDataExchange& dx) override;
};

// "Verify Database" (template 178): the final check's options.
class CVerifyDatabaseDlg : public CDialog {
public:
  explicit CVerifyDatabaseDlg(bool bCaptionDevice, QWidget* pParent = nullptr);
  static bool EditVerifyOptions(CConfiguration& cfg, bool bCaptionDevice, QWidget* pParent);
  int m_checks[10] = {};
  int m_nTolFrames = 10, m_nMinDuration = 15, m_nMaxDuration = 480, m_nWpm = 100, m_nMaxChars = 32, m_nMaxLines = 4;
  // The option word and the ten check boxes.
  void FromOptions(int nOptions);
  int ToOptions() const;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override { UpdateControls(); }

private:
  void UpdateControls();
  bool m_bCaption;
};

// "Change Video Mode" (template 286): the time-code mode for the new video mode.
class CChangeVidModeDlg : public CDialog {
public:
  explicit CChangeVidModeDlg(QWidget* pParent = nullptr) : CDialog(IDD_CHANGE_VIDEO_MODE, pParent) {}
  static bool ConfirmVideoMode(int nFrom, int nTo, int& nTimecodeMode, QWidget* pParent);
  std::string m_strText;
  int m_nMode = 0;

protected:
  void DoDataExchange(CDataExchange& dx) override;
};

// The live targets' connection options: "Uvault Communication Configuration" (313) and "YouTube Live
// Communication Configuration" (315). While the target is connected only Cancel is offered.
class CUvaultConfigDlg : public CDialog {
public:
  CUvaultConfigDlg(bool bConnected, QWidget* pParent = nullptr);
  static bool EditUvault(CConfiguration& cfg, bool bConnected, QWidget* pParent);
  std::string m_strUrl, m_strPassword, m_strId, m_strLog;
  int m_nTimeOut = 3;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnCommand(int nID) override;
};

class CYouTubeConfigDlg : public CDialog {
public:
  CYouTubeConfigDlg(bool bConnected, QWidget* pParent = nullptr);
  static bool EditYouTube(CConfiguration& cfg, bool bConnected, QWidget* pParent);
  std::string m_strUrl, m_strLog;
  int m_bUseProxy = 0, m_nOffset = 0, m_nTimeOut = 3;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnCommand(int nID) override;
};

// The "Browse" buttons' save dialog for a log file (tests answer it): the chosen path or empty.
std::function<std::string()>& LogFileChooser();
