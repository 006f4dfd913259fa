// The export option pages of text documents and web caption files: the text format page, RealPlayer, Media
// Player, QuickTime (with the YouTube, SubRip, WebVTT and Echo360 scripts) and DFXP.
#include <cctype>
#include <filesystem>
#include <system_error>

#include "document/CConfiguration.h"
#include "document/ExportOptions.h"
#include "document/RichTextCodePage.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/ExportOptionPages.h"
#include "formats/ui/WizardShared.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"

namespace {

bool HasSpace(const std::string& s) { return s.find(' ') != std::string::npos; }

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string UpperExt(const std::string& path) { return Upper(SplitPath(path).strExt); }

std::string WithExtension(const std::string& path, const std::string& ext) {
  const PathParts p = SplitPath(path);
  return p.strFolder + p.strName + ext;
}

int ClampLines(int n) { return n < 1 ? 1 : n > 10 ? 10 : n; }

constexpr const char* kPrefixMessage = "An invalid script file prefix was entered.\n\nEnter a non-blank prefix with no spaces";
constexpr const char* kNoVideoMessage = "An invalid video file name was entered.";
constexpr const char* kMissingVideoMessage = "The video file does not exist.\n\n";

}  // namespace

// ---- Shared pieces of the option pages ----

int CExportOptionPage::FormatId() const { return m_pOptions ? m_pOptions->ExportFileType : -1; }

std::string CExportOptionPage::FirstRowStart() const {
  std::string t;
  if (!Env().doc.StartTime(1, t)) t = "00:00:00:00";
  return t;
}

std::string CExportOptionPage::FirstCaptionStart() const {
  const WizardDocFacts& d = Env().doc;
  const int n = d.RowCount();
  for (int row = 1; row <= n; ++row) {
    if (d.RowTextEmpty(row)) continue;
    std::string t;
    if (d.StartTime(row, t)) return t;
    break;
  }
  return FirstRowStart();
}

void CExportOptionPage::LoadFont(const CHARFORMATW& cf, int nFontText, int nScriptText, int nSwatch) {
  m_font = NormalisedCaptionFont(cf);
  m_ctl.SetText(nFontText, CaptionFontText(m_font));
  m_ctl.SetText(nScriptText, CharSetName(m_font.bCharSet));
  m_ctl.SetColor(nSwatch, m_font.crTextColor);
}

void CExportOptionPage::ChangeFont(int nFontText, int nScriptText, int nSwatch) {
  if (!Host()) return;
  CHARFORMATW cf = m_font;
  if (!Host()->ChooseFont(cf)) return;
  m_font = cf;
  m_ctl.SetText(nFontText, CaptionFontText(m_font));
  m_ctl.SetText(nScriptText, CharSetName(m_font.bCharSet));
  m_ctl.SetColor(nSwatch, m_font.crTextColor);
}

void CExportOptionPage::BrowseVideo(const std::string& strFilter, const std::string& strDefault,
                                    const std::string& strTitle, std::string& strVideo) {
  if (!Host()) return;
  FileDialogRequest r;
  r.strFilter = strFilter;
  r.strFileName = strVideo.empty() ? strDefault : strVideo;
  r.strTitle = strTitle;
  r.strFolder = InitialBrowseFolder(Env(), true);
  std::string path;
  if (Host()->BrowseFile(r, path)) strVideo = path;
}

// ---- Text format page ----

namespace {
struct OfferedColumn {
  const char* pszName;
  int nColumn;  // the ExportCols flag
};
constexpr OfferedColumn kOfferedColumns[] = {
    {"Caption/Subtitle #", 0}, {"Start Time Code", 1},        {"Stop Time Code", 2},
    {"Time Code Duration", 3}, {"Words/Minute (WPM)", 4},     {"Caption/Subtitle", 25},
    {"Display Mode", 9},       {"Horizontal Position", 5},    {"Vertical Position", 6},
    {"Horizontal Justification", 7}, {"Notes/Description", 8}, {"Codi Font", 11},
    {"WebTV Link", 26},
};
}  // namespace

void CExportAsciiPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(5101, "Columns to Export");
  c.Add(CtlKind::List, 1163, "", kCtlMultiSelect | kCtlStretch);
  c.Add(CtlKind::Button, 1058, "&Clear All");
  c.Add(CtlKind::Button, 1059, "&Set All", kCtlSameRow);
  c.Add(CtlKind::Label, 1271, "Select the columns to write; click an item to select or deselect it.", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(5102, "Multi-line Captions/Subtitles");
  c.Add(CtlKind::Radio, 1265, "Write to separate lines.");
  c.Add(CtlKind::Radio, 1266, "Write to the same line using");
  c.Add(CtlKind::Combo, 1267, "", kCtlSameRow);
  c.AddRadioGroup({1265, 1266});
  c.EndGroup();
}

void CExportAsciiPage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, 1265, m_nLines);
  DDX_CBIndex(dx, m_ctl, 1267, m_nDelim);
}

void CExportAsciiPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  m_nLines = o.ExportMultiLine ? 0 : 1;
  m_ctl.ResetContent(1267);
  m_ctl.AddString(1267, "TAB");
  m_ctl.AddString(1267, "SPACE");
  m_nDelim = o.SameLineDelimStr == "\t" ? 0 : 1;
  m_ctl.ResetContent(1163);
  for (const OfferedColumn& col : kOfferedColumns) {
    const int i = m_ctl.AddString(1163, col.pszName, col.nColumn);
    m_ctl.SetSel(1163, i, o.ExportCols.Flag(col.nColumn) != 0);
  }
  UpdateData(false);
  UpdateEnabling();
}

void CExportAsciiPage::UpdateEnabling() {
  m_ctl.EnableAll({1163, 1058, 1059, 1271}, true);
  m_ctl.Enable(1267, m_nLines == 1);
}

void CExportAsciiPage::OnCommand(int nId, CtlEvent ev) {
  if (ev != CtlEvent::Clicked) return;
  if (nId == 1265 || nId == 1266) {
    UpdateData(true);
    UpdateEnabling();
  } else if (nId == 1058 || nId == 1059) {
    m_ctl.SetSel(1163, -1, nId == 1059);
  }
}

bool CExportAsciiPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  o.ExportMultiLine = m_nLines == 0 ? 1 : 0;
  o.SameLineDelimStr = m_nDelim == 1 ? " " : "\t";
  o.TranslationMode = 0;
  for (int i = 0; i < m_ctl.GetCount(1163); ++i) o.ExportCols.Flag(m_ctl.GetItemData(1163, i)) = m_ctl.GetSel(1163, i) ? 1 : 0;
  return true;
}

// ---- RealPlayer page ----

namespace {
// The target text of the web pages: the export folder, or the archive with a ".zip" extension.
void LoadTarget(const ExportOptions& o, bool bFolder, CControlModel& c, int nLabel, std::string& strTarget) {
  if (bFolder) {
    c.SetText(nLabel, "Target Folder:");
    strTarget = o.ExportFolder;
  } else {
    c.SetText(nLabel, "ZIP file:");
    strTarget = UpperExt(o.ExportFile) == ".ZIP" ? o.ExportFile : WithExtension(o.ExportFile, ".zip");
  }
}

void AddFontRows(CControlModel& c, int nGroup, int nLabelFont, int nFontText, int nLabelScript, int nScriptText,
                 int nSwatch, int nButton) {
  c.BeginGroup(nGroup, "Caption Font");
  AddLabeled(c, nLabelFont, "Font:", CtlKind::Label, nFontText, kCtlStretch);
  AddLabeled(c, nLabelScript, "Script:", CtlKind::Label, nScriptText, kCtlStretch);
  c.Add(CtlKind::Color, nSwatch, "");
  c.Add(CtlKind::Button, nButton, "Change Font/Color", kCtlSameRow);
  c.EndGroup();
}
}  // namespace

void CExportRealPlayerPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(5201, "Files");
  AddLabeled(c, 1439, "ZIP file:", CtlKind::Label, 1364, kCtlStretch);
  AddLabeled(c, 0, "File prefix:", CtlKind::Edit, 1356, kCtlStretch);
  AddLabeled(c, 0, "SMI URL:", CtlKind::Edit, 1360, kCtlStretch);
  AddLabeled(c, 0, "Video file:", CtlKind::Edit, 1369, kCtlStretch);
  c.Add(CtlKind::Button, 1371, "Browse", kCtlSameRow);
  c.Add(CtlKind::Check, 1440, "Title:");
  c.Add(CtlKind::Edit, 1357, "", kCtlSameRow | kCtlStretch);
  c.Add(CtlKind::Check, 1441, "Author:");
  c.Add(CtlKind::Edit, 1361, "", kCtlSameRow | kCtlStretch);
  c.EndGroup();
  c.BeginGroup(5202, "Timing");
  AddLabeled(c, 0, "1st Subtitle Ofs:", CtlKind::Edit, 1359).nMaxChars = 11;
  AddLabeled(c, 0, "Video Frame Rate:", CtlKind::Combo, 1928);
  c.EndGroup();
  AddFontRows(c, 5203, 0, 1022, 0, 1024, 1425, 1426);
  c.BeginGroup(5204, "Layout", kCtlColumnBreak);
  AddLabeled(c, 0, "Width:", CtlKind::Edit, 1358);
  AddLabeled(c, 0, "Height:", CtlKind::Edit, 1362);
  AddLabeled(c, 0, "Margin:", CtlKind::Edit, 1153);
  AddLabeled(c, 0, "Caption Area Height", CtlKind::Edit, 1154);
  AddLabeled(c, 0, "Max Number of Lines:", CtlKind::Edit, 1363);
  c.EndGroup();
}

void CExportRealPlayerPage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1364, m_strTarget);
  DDX_Text(dx, 1356, m_strPrefix);
  DDX_Text(dx, 1360, m_strSmiUrl);
  DDX_Text(dx, 1369, m_strVideo);
  DDX_Check(dx, 1440, m_bTitle);
  DDX_Text(dx, 1357, m_strTitle);
  DDX_Check(dx, 1441, m_bAuthor);
  DDX_Text(dx, 1361, m_strAuthor);
  DDX_Text(dx, 1359, m_strOffset);
  DDV_MaxChars(dx, 1359, m_strOffset, 11);
  DDX_Text(dx, 1358, m_nWidth);
  DDV_MinMaxInt(dx, 1358, m_nWidth, 100, 2048);
  DDX_Text(dx, 1362, m_nHeight);
  DDV_MinMaxInt(dx, 1362, m_nHeight, 100, 2048);
  DDX_Text(dx, 1153, m_nMargin);
  DDV_MinMaxInt(dx, 1153, m_nMargin, 0, 1024);
  DDX_Text(dx, 1154, m_nAreaHeight);
  DDX_Text(dx, 1363, m_nLines);
  DDV_MinMaxInt(dx, 1363, m_nLines, 1, 10);
}

void CExportRealPlayerPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WebCastOptions& w = *m_pWebCast;
  LoadTarget(o, o.EnaDvdDir != 0, m_ctl, 1439, m_strTarget);
  m_strPrefix = FileTitleOf(w.FilePrefix);
  m_strSmiUrl = w.SmiUrl;
  m_strVideo = w.VideoFilename;
  m_bTitle = w.TitleEnable;
  m_strTitle = !w.Title.empty() ? w.Title : FileTitleOf(Env().doc.strPathName);
  m_bAuthor = w.AuthorEnable;
  m_strAuthor = w.Author.empty() ? "BWK Quillora" : w.Author;
  m_strOffset = CanonicalTimeCode(w.FirstSubtitleOffset.empty() ? FirstRowStart() : w.FirstSubtitleOffset, DocMode());
  LoadFont(w.CaptionFont, 1022, 1024, 1425);
  FillFrameRateList(m_ctl, 1928, Env().doc);
  m_nWidth = w.nVideoRight - w.nVideoLeft;
  m_nHeight = w.nVideoBottom - w.nVideoTop;
  m_nMargin = w.LeftMarg;
  m_nAreaHeight = w.RealCaptionAreaHeight == 0 ? 50 : w.RealCaptionAreaHeight;
  m_nLines = w.MaxRollUpLines == 0 ? 4 : w.MaxRollUpLines;
  m_ctl.Enable(1371, true);
  UpdateData(false);
}

void CExportRealPlayerPage::OnCommand(int nId, CtlEvent ev) {
  if (nId == 1363 && ev == CtlEvent::KillFocus) {
    m_nLines = ClampLines(std::atoi(m_ctl.Text(1363).c_str()));
    m_ctl.SetText(1363, std::to_string(m_nLines));
  } else if (nId == 1359 && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(1359, CanonicalTimeCode(m_ctl.Text(1359), DocMode()));
  } else if (nId == 1371 && ev == CtlEvent::Clicked) {
    m_strVideo = m_ctl.Text(1369);
    BrowseVideo("RealVideo File (*.rm;*.rb)|*.rm;*.rb|Mpeg Video File (*.mpeg;*.mpg)|*.mpeg;*.mpg|Windows Video File "
                "(*.avi)|*.avi|Windows Media File (*.wmv)|*.wmv|All Files (*.*)|*.*||",
                "*.rm", "RealVideo File", m_strVideo);
    m_ctl.SetText(1369, m_strVideo);
  } else if (nId == 1426 && ev == CtlEvent::Clicked) {
    ChangeFont(1022, 1024, 1425);
  }
}

bool CExportRealPlayerPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  if (m_strPrefix.empty() || HasSpace(m_strPrefix)) return Message(kPrefixMessage, ReportIcon::Warning), false;
  if (m_strVideo.empty()) return Message(kNoVideoMessage, ReportIcon::Warning), false;
  if (!FileExists(m_strVideo)) return Message(kMissingVideoMessage + m_strVideo, ReportIcon::Warning), false;
  WebCastOptions& w = *m_pWebCast;
  w.nVideoLeft = w.nVideoTop = 0;
  w.nVideoRight = m_nWidth;
  w.nVideoBottom = m_nHeight;
  w.EnaAudioFile = 0;
  w.EnaVideoFile = 1;
  w.EnaBotBelow = 1;
  w.LeftMarg = w.TopMarg = w.RightMarg = w.BottomMarg = m_nMargin;
  w.ZipFilename = m_strTarget;
  w.VideoFilename = m_strVideo;
  w.FilePrefix = m_strPrefix;
  w.RealCaptionAreaHeight = m_nAreaHeight;
  w.TitleEnable = m_bTitle;
  w.AuthorEnable = m_bAuthor;
  w.MaxRollUpLines = m_nLines;
  w.FirstSubtitleOffset = m_strOffset;
  w.SmiUrl = m_strSmiUrl;
  w.Title = m_strTitle;
  w.Author = m_strAuthor;
  w.CaptionFont = m_font;
  m_pOptions->EnaMultiZip = 0;
  m_pOptions->ExportFrameRate = m_ctl.GetCurSel(1928);
  return true;
}

// ---- Media Player page ----

void CExportMediaPlayerPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(1667, "Windows Media Player Version");
  c.Add(CtlKind::Radio, 1383, "WMP Version 6");
  c.Add(CtlKind::Radio, 1384, "WMP Version 7 and higher", kCtlSameRow);
  c.AddRadioGroup({1383, 1384});
  c.EndGroup();
  c.BeginGroup(1668, "Output Format");
  c.Add(CtlKind::Radio, 1501, "IE embedded HTML format");
  c.Add(CtlKind::Radio, 1502, "Stand alone WMP ASX format", kCtlSameRow);
  c.AddRadioGroup({1501, 1502});
  c.EndGroup();
  c.BeginGroup(1669, "Files");
  AddLabeled(c, 1439, "ZIP file:", CtlKind::Label, 1364, kCtlStretch);
  AddLabeled(c, 1670, "File prefix:", CtlKind::Edit, 1356, kCtlStretch);
  AddLabeled(c, 1671, "Video/AV file:", CtlKind::Edit, 1369, kCtlStretch);
  c.Add(CtlKind::Button, 1371, "Browse", kCtlSameRow);
  c.Add(CtlKind::Label, 1672, "The video file is linked by name; it is not copied into the ZIP file.", kCtlWrap);
  c.Add(CtlKind::Check, 1443, "Title:");
  c.Add(CtlKind::Edit, 1442, "", kCtlSameRow | kCtlStretch);
  c.EndGroup();
  c.BeginGroup(1679, "Start Time");
  AddLabeled(c, 1680, "1st Subtitle Ofs:", CtlKind::Edit, 1359).nMaxChars = 11;
  c.Add(CtlKind::Label, 1681, "(hh:mm:ss:ff)", kCtlSameRow);
  AddLabeled(c, 1923, "Video Frame Rate:", CtlKind::Combo, 1924);
  c.EndGroup();
  c.Add(CtlKind::Label, 1678, "Captions are shown in the caption area below the video window.", kCtlWrap);
  AddFontRows(c, 1874, 1875, 1022, 1876, 1024, 1425, 1426);
  c.BeginGroup(1673, "Video Window", kCtlColumnBreak);
  AddLabeled(c, 1674, "Width:", CtlKind::Edit, 1358);
  AddLabeled(c, 1675, "Height:", CtlKind::Edit, 1362);
  AddLabeled(c, 1676, "Margin:", CtlKind::Edit, 1153);
  AddLabeled(c, 1677, "Border:", CtlKind::Edit, 1402);
  AddLabeled(c, 1445, "Caption Area Height:", CtlKind::Edit, 1360);
  c.Add(CtlKind::Check, 1380, "Auto-size the video to actual dimensions", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(5301, "Roll-Up");
  AddLabeled(c, 0, "Max Number of Lines:", CtlKind::Edit, 1363);
  c.EndGroup();
}

void CExportMediaPlayerPage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, 1383, m_nVersion);
  DDX_RadioGroup(dx, m_ctl, 1501, m_nFormat);
  DDX_Text(dx, 1364, m_strTarget);
  DDX_Text(dx, 1356, m_strPrefix);
  DDX_Text(dx, 1369, m_strVideo);
  DDX_Check(dx, 1443, m_bTitle);
  DDX_Text(dx, 1442, m_strTitle);
  DDX_Text(dx, 1359, m_strOffset);
  DDV_MaxChars(dx, 1359, m_strOffset, 11);
  // Disabled controls are not validated.
  const bool bWindow = FormatFacts(FormatId()).Reads(FormatReads_WebPageLayout);
  DDX_Text(dx, 1358, m_nWidth);
  if (bWindow) DDV_MinMaxInt(dx, 1358, m_nWidth, 100, 2048);
  DDX_Text(dx, 1362, m_nHeight);
  if (bWindow) DDV_MinMaxInt(dx, 1362, m_nHeight, 100, 2048);
  DDX_Text(dx, 1153, m_nMargin);
  if (bWindow) DDV_MinMaxInt(dx, 1153, m_nMargin, 0, 1024);
  DDX_Text(dx, 1402, m_nBorder);
  if (bWindow) DDV_MinMaxInt(dx, 1402, m_nBorder, 0, 20);
  DDX_Text(dx, 1360, m_nArea);
  DDX_Check(dx, 1380, m_bAutoSize);
  DDX_Text(dx, 1363, m_nLines);
  DDV_MinMaxInt(dx, 1363, m_nLines, 1, 10);
}

void CExportMediaPlayerPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WebCastOptions& w = *m_pWebCast;
  const FormatDescriptor& f = FormatFacts(FormatId());
  LoadTarget(o, o.EnaDvdDir != 0 || f.HasUi(FormatUi_WritesFolder), m_ctl, 1439, m_strTarget);
  m_strPrefix = FileTitleOf(w.FilePrefix);
  m_strVideo = w.VideoFilename;
  m_bTitle = w.TitleEnable;
  m_strTitle = !w.Title.empty() ? w.Title : FileTitleOf(Env().doc.strPathName);
  m_strOffset = CanonicalTimeCode(w.FirstSubtitleOffset.empty() ? FirstRowStart() : w.FirstSubtitleOffset, DocMode());
  LoadFont(w.CaptionFont, 1022, 1024, 1425);
  FillFrameRateList(m_ctl, 1924, Env().doc);
  m_nWidth = w.nVideoRight - w.nVideoLeft;
  m_nHeight = w.nVideoBottom - w.nVideoTop;
  m_nMargin = w.LeftMarg;
  m_nBorder = w.BorderSize;
  m_bAutoSize = w.VideoAutoSize;
  m_nLines = w.MaxRollUpLines == 0 ? 4 : w.MaxRollUpLines;
  m_nVersion = w.WMPType2 ? 1 : 0;
  m_nFormat = w.WMPTypeHTML ? 0 : 1;
  if (f.HasUi(FormatUi_CaptionAreaBeside)) {
    m_ctl.SetText(1445, "Caption Area Width:");
    m_nArea = w.CaptionAreaWidth == 0 ? 320 : w.CaptionAreaWidth;
    m_nFormat = 0;
    m_ctl.Enable(1502, false);
  } else {
    m_ctl.SetText(1445, "Caption Area Height:");
    m_nArea = w.CaptionAreaHeight == 0 ? 70 : w.CaptionAreaHeight;
  }
  // What each format leaves open.
  const std::initializer_list<int> kVersionFormat = {1667, 1383, 1384, 1668, 1501, 1502};
  const std::initializer_list<int> kFileNames = {1669, 1439, 1364, 1670, 1356, 1671, 1369, 1371, 1672};
  const std::initializer_list<int> kTitle = {1443, 1442};
  // The web page's groups are open for a format that writes one, the font for one that reads it.
  const bool bWebPage = f.Reads(FormatReads_WebPageLayout);
  if (!bWebPage) {
    m_ctl.EnableAll(kVersionFormat, false);
    m_ctl.EnableAll(kFileNames, false);
    m_ctl.EnableAll(kTitle, false);
    m_ctl.EnableAll({1673, 1674, 1675, 1676, 1677, 1358, 1362, 1153, 1402, 1380, 1445, 1360}, false);
  }
  if (f.HasUi(FormatUi_CaptionsInVideo)) {
    m_ctl.EnableAll({1679, 1680, 1359, 1681}, false);
    m_ctl.EnableAll({1923, 1924}, false);
    m_ctl.Enable(1678, false);
    m_ctl.Show(1678, false);
  }
  if (!f.Reads(FormatReads_CaptionFont))
    m_ctl.EnableAll({1874, 1875, 1876, 1877, 1022, 1024, 1425, 1426}, false);
  else if (bWebPage)
    m_ctl.EnableAll({1369, 1371}, true);
  UpdateData(false);
}

void CExportMediaPlayerPage::OnCommand(int nId, CtlEvent ev) {
  if (nId == 1363 && ev == CtlEvent::KillFocus) {
    m_nLines = ClampLines(std::atoi(m_ctl.Text(1363).c_str()));
    m_ctl.SetText(1363, std::to_string(m_nLines));
  } else if (nId == 1359 && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(1359, CanonicalTimeCode(m_ctl.Text(1359), DocMode()));
  } else if (nId == 1371 && ev == CtlEvent::Clicked) {
    m_strVideo = m_ctl.Text(1369);
    BrowseVideo("MediaPlayer File (*.wmv;*.asf;*.avi;*.mpeg;*.mpg)|*.wmv;*.asf;*.avi;*.mpeg;*.mpg|All Files (*.*)|*.*||",
                "*.wmv;*.asf;*.avi", "MediaPlayer File", m_strVideo);
    m_ctl.SetText(1369, m_strVideo);
  } else if (nId == 1426 && ev == CtlEvent::Clicked) {
    ChangeFont(1022, 1024, 1425);
  }
}

bool CExportMediaPlayerPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  const FormatDescriptor& f = FormatFacts(FormatId());
  if (f.Reads(FormatReads_WebPageLayout) && (m_strPrefix.empty() || HasSpace(m_strPrefix)))
    return Message(kPrefixMessage, ReportIcon::Warning), false;
  WebCastOptions& w = *m_pWebCast;
  w.nVideoLeft = w.nVideoTop = 0;
  w.nVideoRight = m_nWidth;
  w.nVideoBottom = m_nHeight;
  w.EnaAudioFile = 0;
  w.EnaVideoFile = 1;
  w.EnaBotBelow = 1;
  w.LeftMarg = w.TopMarg = w.RightMarg = w.BottomMarg = m_nMargin;
  w.ZipFilename = m_strTarget;
  w.VideoFilename = m_strVideo;
  w.FilePrefix = m_strPrefix;
  w.BorderSize = m_nBorder;
  (f.HasUi(FormatUi_CaptionAreaBeside) ? w.CaptionAreaWidth : w.CaptionAreaHeight) = m_nArea;
  w.VideoAutoSize = m_bAutoSize;
  w.WMPType2 = m_nVersion == 1 ? 1 : 0;
  w.TitleEnable = m_bTitle;
  w.WMPTypeHTML = m_nFormat == 0 ? 1 : 0;
  w.MaxRollUpLines = m_nLines;
  w.FirstSubtitleOffset = m_strOffset;
  w.Title = m_strTitle;
  w.CaptionFont = m_font;
  m_pOptions->EnaMultiZip = 0;
  m_pOptions->ExportFrameRate = m_ctl.GetCurSel(1924);
  return true;
}

// ---- QuickTime page ----

namespace {
// What the WebVTT check box does, in its present state.
const char* OmitCueSettingsText(bool bOmit) {
  return bOmit ? "Each cue is written with its times and text only."
               : "Each cue is written with its times, its text and the settings of its line, position and alignment.";
}
}  // namespace

void CExportQuickTimePage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(5401, "Output");
  AddLabeled(c, 0, "Output file:", CtlKind::Label, 1364, kCtlStretch);
  c.EndGroup();
  c.BeginGroup(5402, "Timing");
  AddLabeled(c, 1920, "1st Subtitle Ofs:", CtlKind::Edit, 1359).nMaxChars = 11;
  c.Add(CtlKind::Label, 1921, "(the first caption's start time)", kCtlSameRow);
  AddLabeled(c, 0, "Video Frame Rate:", CtlKind::Combo, 1918);
  c.EndGroup();
  c.BeginGroup(1689, "Video");
  AddLabeled(c, 1690, "Video File:", CtlKind::Edit, 1369, kCtlStretch);
  c.Add(CtlKind::Button, 1371, "Browse", kCtlSameRow);
  AddLabeled(c, 1691, "Video Width:", CtlKind::Edit, 1358);
  AddLabeled(c, 1692, "Video Height:", CtlKind::Edit, 1362);
  c.Add(CtlKind::Label, 1693, "(100 to 2048 pixels)", kCtlSameRow);
  AddLabeled(c, 5403, "Region Height:", CtlKind::Edit, 1641);
  c.EndGroup();
  c.BeginGroup(2011, "WebVTT");
  c.Add(CtlKind::Check, 1976, "Omit cue settings");
  c.Add(CtlKind::Label, 2012, OmitCueSettingsText(false), kCtlWrap);
  c.EndGroup();
}

void CExportQuickTimePage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1364, m_strOutput);
  DDX_Text(dx, 1359, m_strOffset);
  DDV_MaxChars(dx, 1359, m_strOffset, 11);
  DDX_Text(dx, 1369, m_strVideo);
  const bool bVideo = m_ctl.IsVisible(1358);
  DDX_Text(dx, 1358, m_nWidth);
  if (bVideo) DDV_MinMaxInt(dx, 1358, m_nWidth, 100, 2048);
  DDX_Text(dx, 1362, m_nHeight);
  if (bVideo) DDV_MinMaxInt(dx, 1362, m_nHeight, 100, 2048);
  DDX_Text(dx, 1641, m_nRegion);
  if (bVideo) DDV_MinMaxInt(dx, 1641, m_nRegion, 0, 2048);
  DDX_Check(dx, 1976, m_bOmitCues);
}

void CExportQuickTimePage::OnSetActive() {
  const FormatDescriptor& f = FormatFacts(FormatId());
  SetCaption(f.pszPageTitle ? f.pszPageTitle : "Export Webcast - Quick Time");
  SetWizardButtons(WIZB_BACK | WIZB_FINISH);
}

void CExportQuickTimePage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const WebCastOptions& w = *m_pWebCast;
  const FormatDescriptor& f = FormatFacts(FormatId());
  // The output with the format's extension.
  m_strOutput = o.ExportFile;
  if (f.pszOutputExtension && UpperExt(m_strOutput) != Upper(f.pszOutputExtension))
    m_strOutput = WithExtension(m_strOutput, f.pszOutputExtension);
  // The offset is always the first caption's start (the stored one is not shown).
  m_strOffset = f.HasUi(FormatUi_OffsetFromFirstCaption) ? FirstCaptionStart() : FirstRowStart();
  m_strVideo = w.VideoFilename;
  m_nWidth = w.nVideoRight - w.nVideoLeft;
  m_nHeight = w.nVideoBottom - w.nVideoTop;
  m_nRegion = w.QtRegionHeight == 0 ? 100 : w.QtRegionHeight;
  m_bOmitCues = 0;
  FillFrameRateList(m_ctl, 1918, Env().doc);
  const bool bVideo = f.HasUi(FormatUi_AsksVideoFile);
  for (int c : {1689, 1690, 1369, 1371, 1691, 1358, 1692, 1362, 1693, 1641, 5403}) m_ctl.Show(c, bVideo);
  for (int c : {1920, 1359, 1921}) m_ctl.Show(c, !f.HasUi(FormatUi_NoFirstOffset));
  for (int c : {2011, 1976, 2012}) m_ctl.Show(c, f.HasUi(FormatUi_AsksCueSettings));
  m_ctl.SetText(2012, OmitCueSettingsText(false));
  UpdateData(false);
}

void CExportQuickTimePage::OnCommand(int nId, CtlEvent ev) {
  if (nId == 1359 && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(1359, CanonicalTimeCode(m_ctl.Text(1359), DocMode()));
  } else if (nId == 1371 && ev == CtlEvent::Clicked) {
    m_strVideo = m_ctl.Text(1369);
    BrowseVideo("QuickTime File (*.mov)|*.mov|All Files (*.*)|*.*||", "", "QuickTime File", m_strVideo);
    m_ctl.SetText(1369, m_strVideo);
  } else if (nId == 1976 && ev == CtlEvent::Clicked) {
    m_ctl.SetText(2012, OmitCueSettingsText(m_ctl.GetCheck(1976) != 0));
  }
}

bool CExportQuickTimePage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  if (FormatFacts(FormatId()).HasUi(FormatUi_AsksVideoFile)) {
    if (m_strVideo.empty()) return Message(kNoVideoMessage, ReportIcon::Warning), false;
    if (!FileExists(m_strVideo)) return Message(kMissingVideoMessage + m_strVideo, ReportIcon::Warning), false;
  }
  WebCastOptions& w = *m_pWebCast;
  w.ZipFilename = m_strOutput;
  w.FirstSubtitleOffset = m_strOffset;
  m_pOptions->EnaMultiZip = 0;
  w.VideoFilename = m_strVideo;
  w.nVideoLeft = w.nVideoTop = 0;
  w.nVideoRight = m_nWidth;
  w.nVideoBottom = m_nHeight;
  w.QtRegionHeight = m_nRegion;
  m_pOptions->ExportFrameRate = m_ctl.GetCurSel(1918);
  m_pOptions->OmitCueSettings = m_bOmitCues;
  return true;
}

// ---- DFXP page ----

void CExportDfxpPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(5501, "Document");
  c.Add(CtlKind::Check, 1660, "Title:");
  c.Add(CtlKind::Edit, 1659, "", kCtlSameRow | kCtlStretch);
  AddLabeled(c, 2129, "Language:", CtlKind::Edit, 2130);
  c.Add(CtlKind::Label, 2131, "xml:lang  (default = en)", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(5502, "Timing");
  AddLabeled(c, 0, "1st Subtitle Ofs:", CtlKind::Edit, 1661).nMaxChars = 11;
  AddLabeled(c, 0, "Video Frame Rate:", CtlKind::Combo, 1926);
  c.EndGroup();
  c.BeginGroup(5503, "Styles");
  c.Add(CtlKind::Check, 1830, "Use a DFXP style file");
  c.Add(CtlKind::Edit, 1831, "", kCtlStretch | kCtlIndent);
  c.Add(CtlKind::Button, 1832, "Browse", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(1833, "Caption Font", kCtlColumnBreak);
  AddLabeled(c, 1834, "Font:", CtlKind::Label, 1662, kCtlStretch);
  AddLabeled(c, 1835, "Script:", CtlKind::Label, 1663, kCtlStretch);
  c.Add(CtlKind::Color, 1664, "");
  c.Add(CtlKind::Button, 1665, "Change Font/Color", kCtlSameRow);
  c.Add(CtlKind::Label, 1836, "Used when no style file is given.", kCtlWrap);
  c.EndGroup();
  c.BeginGroup(5504, "Roll-Up");
  AddLabeled(c, 0, "Max Number of Lines:", CtlKind::Edit, 1666);
  c.EndGroup();
}

void CExportDfxpPage::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, 1660, m_bTitle);
  DDX_Text(dx, 1659, m_strTitle);
  DDX_Text(dx, 2130, m_strLanguage);
  DDX_Text(dx, 1661, m_strOffset);
  DDV_MaxChars(dx, 1661, m_strOffset, 11);
  DDX_Check(dx, 1830, m_bStyle);
  DDX_Text(dx, 1831, m_strStyleFile);
  DDX_Text(dx, 1666, m_nLines);
  DDV_MinMaxInt(dx, 1666, m_nLines, 1, 10);
}

void CExportDfxpPage::OnInitDialog() {
  const WebCastOptions& w = *m_pWebCast;
  m_bTitle = w.TitleEnable;
  m_strTitle = w.Title;
  m_strOffset = FirstCaptionStart();
  FillFrameRateList(m_ctl, 1926, Env().doc);
  LoadFont(w.CaptionFont, 1662, 1663, 1664);
  m_nLines = w.MaxRollUpLines == 0 ? 4 : w.MaxRollUpLines;
  m_bStyle = w.DfxpStyleFileEnable;
  m_strStyleFile = w.DfxpStyleFile;
  m_strLanguage = m_pOptions->ExportXmlLanguage;
  m_ctl.EnableAll({2129, 2130, 2131}, FormatFacts(FormatId()).HasUi(FormatUi_AsksLanguage));
  UpdateData(false);
  UpdateStyleEnabling();
}

void CExportDfxpPage::UpdateStyleEnabling() {
  const bool b = m_ctl.Check(1830) != 0;
  m_ctl.EnableAll({1831, 1832}, b);
  m_ctl.EnableAll({1833, 1834, 1835, 1836, 1662, 1663, 1664, 1665}, !b);
}

void CExportDfxpPage::OnCommand(int nId, CtlEvent ev) {
  if (nId == 1830 && ev == CtlEvent::Clicked) {
    UpdateStyleEnabling();
  } else if (nId == 1666 && ev == CtlEvent::KillFocus) {
    m_nLines = ClampLines(std::atoi(m_ctl.Text(1666).c_str()));
    m_ctl.SetText(1666, std::to_string(m_nLines));
  } else if (nId == 1661 && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(1661, CanonicalTimeCode(m_ctl.Text(1661), DocMode()));
  } else if (nId == 1832 && ev == CtlEvent::Clicked && Host()) {
    FileDialogRequest r;
    r.strFilter = JoinDialogFilter("DFXP Style Files", "*.txt");
    r.strFileName = "*.txt";
    r.strTitle = "DFXP Style file";
    std::string path;
    if (Host()->BrowseFile(r, path)) m_ctl.SetText(1831, path);
  } else if (nId == 1665 && ev == CtlEvent::Clicked) {
    ChangeFont(1662, 1663, 1664);
  }
}

bool CExportDfxpPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  WebCastOptions& w = *m_pWebCast;
  w.TitleEnable = m_bTitle;
  w.MaxRollUpLines = m_nLines;
  w.FirstSubtitleOffset = m_strOffset;
  w.Title = m_strTitle;
  w.CaptionFont = m_font;
  w.DfxpStyleFileEnable = m_bStyle;
  w.DfxpStyleFile = m_strStyleFile;
  m_pOptions->ExportFrameRate = m_ctl.GetCurSel(1926);
  m_pOptions->ExportXmlLanguage = m_strLanguage;
  return true;
}
