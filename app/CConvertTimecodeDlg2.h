// "Convert Time Code" (template 412): the parameters of re-timing a whole document from one frame rate and
// time-code mode to another, with a preview of the first and the last caption before and after. The rules
// (rate codes, the preview texts, the offset check, the mode warning) are a plain class the tests drive.
#pragma once

#include <string>

#include "ui/qt/CDialog.h"

class CQuilloDoc;

// The dialog's values: the method (0 keep clock times, 1 modify them), the From and To rate codes (0 to 7),
// the start time offset flag and text.
struct ConvertTimecodeValues {
  int nMethod = 0;
  int nFrom = 3;
  int nTo = 3;
  bool bOffset = false;
  std::string strOffset = "00:00:00:00";
};

class CConvertTimecodeRules {
public:
  static constexpr int kRateCodes = 8;
  // "23.976 FILM" ... "59.94 NDF".
  static const char* RateText(int nCode);
  // The real frame rate of a code (24000/1001 for 23.976 ...).
  static double RealRate(int nCode);
  // The dialog's rate code of a document's time-code mode and video frame-rate index.
  static int CurrentRateCode(int nTimeCodeMode, int nVideoFrameRate);
  // "hh:mm:ss:ff (sss.ss)": the text read in the code's mode and its seconds at the code's real rate; drop
  // frame shows ";" before the frames.
  static std::string Describe(const std::string& strTimecode, int nCode);
  // The offset in force: the edit's text when the flag is on, else "00:00:00:00".
  std::string OffsetInForce() const { return v.bOffset ? v.strOffset : "00:00:00:00"; }
  // The preview of a caption's time code before and after the conversion.
  void Preview(const std::string& strCaption, std::string& strBefore, std::string& strAfter) const;
  // The offset edit after it lost the focus: the first caption's time code when the offset is later than it,
  // else the offset normalised.
  std::string CheckedOffset(const std::string& strOffset) const;
  // TRUE when OK must first warn that the From mode is not the document's time-code mode.
  bool NeedsModeWarning(int nDocTimeCodeMode) const;

  ConvertTimecodeValues v;
  std::string strFirst, strLast;  // the first and the last caption time code of the document ("" none)
};

class CConvertTimecodeDlg2 : public CDialog {
public:
  static constexpr const char* kModeWarning =
      "Warning: The Convert From mode is different from the project time code mode. Please click OK to proceed "
      "anyway, or click Cancel and then change the Convert From mode to match your project.";
  // Reads the document's first and last caption times, runs the dialog on the values; TRUE on OK with them
  // written back.
  static bool EditConversion(QWidget* pParent, const CQuilloDoc* pDoc, ConvertTimecodeValues& values);
  CConvertTimecodeDlg2(QWidget* pParent, const CQuilloDoc* pDoc);

  CConvertTimecodeRules m_rules;

protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int nID) override;
  void UpdatePreview();

private:
  const CQuilloDoc* m_pDoc;
  int m_bOffset = 0;
};
