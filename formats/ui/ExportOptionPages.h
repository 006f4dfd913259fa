// The thirteen option pages of the export wizard. Each reads ExportOptions (the web and timed-text pages
// also a WebCastOptions record) when it is initialised and writes them back when the operator leaves it
// with Back or Finish. A page's own per-format rules (what it enables, hides or fixes for a format id) are
// tables in its file.
#pragma once

#include <functional>

#include <string>

#include "document/RichTextFormat.h"
#include "formats/ui/WizardPage.h"

struct ExportOptions;
struct WebCastOptions;

class CExportOptionPage : public CWizardPageRules {
public:
  using CWizardPageRules::CWizardPageRules;
  void SetRecords(ExportOptions* pOptions, WebCastOptions* pWebCast) {
    m_pOptions = pOptions;
    m_pWebCast = pWebCast;
  }
  bool OnWizardBack() override { return SavePage(true), true; }
  bool OnWizardFinish() override { return SavePage(false); }

protected:
  int FormatId() const;
  int DocMode() const { return Env().doc.nTimeCodeMode; }
  // Saving on Back (a failed check still goes back) and Finish; FALSE keeps the operator on the page.
  virtual bool SavePage(bool bBack) { return UpdateData(true); }
  // The start time of row 1 of the current program ("00:00:00:00" without one), and of the first row whose
  // caption text is not empty (row 1's when every row is empty).
  std::string FirstRowStart() const;
  std::string FirstCaptionStart() const;
  // Shared controls of the web pages: the caption font, the offset and the line count.
  void LoadFont(const CHARFORMATW& cf, int nFontText, int nScriptText, int nSwatch);
  void ChangeFont(int nFontText, int nScriptText, int nSwatch);
  void BrowseVideo(const std::string& strFilter, const std::string& strDefault, const std::string& strTitle,
                   std::string& strVideo);

  ExportOptions* m_pOptions = nullptr;
  WebCastOptions* m_pWebCast = nullptr;
  CHARFORMATW m_font;
};

class CExportAsciiPage : public CExportOptionPage {
public:
  CExportAsciiPage() : CExportOptionPage(204, "Export Format") {}
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  void UpdateEnabling();
  int m_nLines = 0;  // 0 separate lines, 1 the same line
  int m_nDelim = 0;  // 0 TAB, 1 SPACE
};

class CExportRealPlayerPage : public CExportOptionPage {
public:
  CExportRealPlayerPage() : CExportOptionPage(223, "Export Webcast - RealPlayer") {}
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  std::string m_strTarget, m_strPrefix, m_strSmiUrl, m_strVideo, m_strTitle, m_strAuthor, m_strOffset;
  int m_bTitle = 1, m_bAuthor = 1, m_nWidth = 320, m_nHeight = 240, m_nMargin = 0, m_nAreaHeight = 50, m_nLines = 4;
};

class CExportMediaPlayerPage : public CExportOptionPage {
public:
  CExportMediaPlayerPage() : CExportOptionPage(231, "Export Webcast - Media Player") {}
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  std::string m_strTarget, m_strPrefix, m_strVideo, m_strTitle, m_strOffset;
  int m_nVersion = 1, m_nFormat = 0, m_bTitle = 1, m_nWidth = 320, m_nHeight = 240, m_nMargin = 0, m_nBorder = 1,
      m_nArea = 70, m_bAutoSize = 1, m_nLines = 4;
};

class CExportQuickTimePage : public CExportOptionPage {
public:
  CExportQuickTimePage() : CExportOptionPage(232, "Export Webcast - Quick Time") {}
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  void OnSetActive() override;
  bool SavePage(bool bBack) override;

private:
  std::string m_strOutput, m_strOffset, m_strVideo;
  int m_nWidth = 320, m_nHeight = 240, m_nRegion = 100, m_bOmitCues = 0;
};

class CExportDfxpPage : public CExportOptionPage {
public:
  CExportDfxpPage() : CExportOptionPage(280, "Export Webcast - DFXP Timed Text") {}
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  void UpdateStyleEnabling();
  std::string m_strTitle, m_strLanguage, m_strOffset, m_strStyleFile;
  int m_bTitle = 1, m_bStyle = 0, m_nLines = 4;
};

class CExportDvdPage : public CExportOptionPage {
public:
  CExportDvdPage() : CExportOptionPage(224, "Export DVD / Blu-ray / DV2000 / ITVinjector / HDE3000 Subtitles") {}
  void OnCommand(int nId, CtlEvent ev) override;
  // The name rules of the page (the prefix and the script name of a format).
  static std::string NormalisedImagePrefix(const std::string& strPrefix);
  static std::string NormalisedScriptName(const std::string& strName, int nFormatId);

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  void Normalise();
  std::string m_strScript, m_strPrefix, m_strDescription, m_strLanguage;
  int m_nImageSize = 1, m_bVerify = 0, m_bNewZip = 0, m_nFilesPerZip = 200, m_nWide = 1;
};

class CExportSccPage : public CExportOptionPage {
public:
  CExportSccPage() : CExportOptionPage(295, "Export DVD Caption File") {}
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  void UpdateBitRateEnabling();
  int m_nSeparator = 0, m_b3Frame = 0, m_nCodec = 0, m_nBitRate = 1000;
  std::string m_strLowest;
};

class CExport720x512Page : public CExportOptionPage {
public:
  CExport720x512Page()
      : CExportOptionPage(298, "720x512 422P@ML, NewTek TriCaster, and convert USF/UYC to XML/PNG Export Options") {}

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  int m_bPreserve = 0;
  std::string m_strTitle, m_strReel, m_strLanguage;
};

class CExportEbuStlPage : public CExportOptionPage {
public:
  CExportEbuStlPage() : CExportOptionPage(325, "Export EBU-STL Subtitle File") {}
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  int m_nDsc = 0, m_bDoubleHeight = 0, m_bAutoCct = 0;
  std::string m_texts[10];
  std::string m_strTcp;
};

class CExportNlePage : public CExportOptionPage {
public:
  CExportNlePage() : CExportOptionPage(253, "Export NLE Video File with Captions/Subtitles/Teletext") {}
  void OnCommand(int nId, CtlEvent ev) override;
  bool OnWizardFinish() override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  bool IsAvi() const;
  bool IsSubtitleEncode() const;
  void TakeType(int nType, bool bRunCustom);
  void UpdateEnabling();
  std::string m_strStart, m_strEnd, m_strPage, m_strVbi1, m_strVbi2;
  int m_nPrimary = 1, m_nSecondary = 481, m_nColumn = 26, m_bSmall = 1, m_bSecondary = 0, m_bDoubleHeight = 1;
  int m_nType = 1;
  uint32_t m_color = 0;
  // The custom set of this export (AVI or QuickTime values).
  int m_custom[5] = {0, 482, 24, 1, 0};
};

class CExportKwvPage : public CExportOptionPage {
public:
  CExportKwvPage() : CExportOptionPage(289, "Export KWV/AAF/MXF File") {}
  bool OnWizardFinish() override;
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  std::string m_strStart, m_strEnd, m_strLowest, m_strPage, m_strVanc1, m_strVanc2, m_strVbi1, m_strVbi2;
  int m_nAafMode = 0, m_bPreserve = 0, m_bDoubleHeight = 1;
};

class CExportSmpteTtPage : public CExportOptionPage {
public:
  CExportSmpteTtPage() : CExportOptionPage(302, "SMPTE-TT / IMSC 1.0 Text / Netflix TT / MAGIC-TT / EBU-TT Export Options") {}
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  void UpdateRangeEnabling();
  std::string m_strStart, m_strEnd, m_strTitle, m_strLanguage;
  int m_bRaw = 0, m_bTitle = 1, m_nFontSize = 80, m_b16x9 = 0;
};

class CExportMpegPage : public CExportOptionPage {
public:
  CExportMpegPage() : CExportOptionPage(303, "Encode CC into MPEG File") {}
  void OnCommand(int nId, CtlEvent ev) override;

protected:
  void BuildControls() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnInitDialog() override;
  bool SavePage(bool bBack) override;

private:
  void UpdateEnabling();
  int m_bUse = 0, m_bMpegId = 1, m_bTemplate = 0, m_bPreserve = 0;
  std::string m_strVideoId, m_strAudioId, m_strConfig, m_strTemplate;
};

// The sizes of the EBU STL page's language and country lists.
int EbuStlLanguageCount();
int EbuStlCountryCount();

// The user guide, "Quillora-UserGuide.pdf" in the program folder, opened with the desktop's handler (no
// shell: the launcher gets the one path as its argument). FALSE with a message when it cannot be opened.
bool OpenUserGuide(const std::string& strProgramFolder, IWizardHost* pHost);
// Tests take the launch here: the guide's path instead of the desktop's handler; TRUE as if it opened.
extern std::function<bool(const std::string&)> g_userGuideLaunchHook;
