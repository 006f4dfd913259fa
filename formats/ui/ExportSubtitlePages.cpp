// The export option pages of subtitle packages and scripts: image subtitle packages (DVD), DVD caption files
// and the burn-in export (SCC), the 720x512 and DLP Cinema conversions, and EBU STL with the language and
// country lists of its header.
#include <algorithm>
#include <cstdlib>

#include "document/CConfiguration.h"
#include "document/ExportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/ExportOptionPages.h"
#include "formats/ui/WizardShared.h"

namespace {

// ---- DVD page ----

std::string StripNameCharacters(std::string s) {
  std::erase_if(s, [](char c) { return c == ' ' || c == '%' || c == '&' || c == '*' || c == '/' || c == '\\'; });
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string BuildScriptName(const std::string& strName, int nId) {
  const PathParts p = SplitPath(strName);
  std::string ext = FormatFacts(nId).pszScriptExtension;
  std::string name = StripNameCharacters(p.strName);
  if (!ext.empty() && ext[0] != '.') ext = "." + ext;
  return name + ext;
}

constexpr const char* kUntitled = "Untitled";

}  // namespace

std::string CExportDvdPage::NormalisedImagePrefix(const std::string& strPrefix) {
  std::string p = strPrefix.empty() || strPrefix == kUntitled ? std::string("DVD") : strPrefix;
  p = FileTitleOf(p);
  return StripNameCharacters(p);
}

std::string CExportDvdPage::NormalisedScriptName(const std::string& strName, int nId) {
  const std::string def = BuildScriptName(kUntitled, nId);
  if (!strName.empty() && strName != def) return BuildScriptName(strName, nId);
  std::string base = kUntitled;
  base = base.substr(0, base.find('.'));
  return BuildScriptName(base, nId);
}

void CExportDvdPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(5601, "Package");
  AddLabeled(c, 0, "Format:", CtlKind::Label, 1366, kCtlStretch | kCtlWrap);
  AddLabeled(c, 0, "Output:", CtlKind::Label, 1367, kCtlStretch | kCtlWrap);
  AddLabeled(c, 0, "Script Name:", CtlKind::Edit, 1026).nMaxChars = 12;
  AddLabeled(c, 0, "Image Prefix:", CtlKind::Edit, 1023).nMaxChars = 4;
  AddLabeled(c, 0, "Description:", CtlKind::Edit, 1024, kCtlStretch);
  c.EndGroup();
  c.BeginGroup(5602, "Images");
  c.Add(CtlKind::Combo, 1330, "", kCtlStretch);
  c.Add(CtlKind::Check, 1035, "Verify the subtitle rendering does not perform unwanted wrapping", kCtlWrap);
  c.Add(CtlKind::Check, 1036, "Create a new ZIP file after");
  c.Add(CtlKind::Edit, 1374, "", kCtlSameRow);
  c.Add(CtlKind::Label, 1416, "files", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(1596, "HD-DVD Image Size");
  c.Add(CtlKind::Radio, 1594, "Full screen (1440 x 1080)");
  c.Add(CtlKind::Radio, 1595, "Wide Screen (1920 x 1080)", kCtlSameRow);
  c.AddRadioGroup({1594, 1595});
  c.EndGroup();
  c.BeginGroup(2085, "Blu-ray / IMSC");
  AddLabeled(c, 2083, "Frame Rate:", CtlKind::Combo, 2084);
  AddLabeled(c, 2127, "Language:", CtlKind::Edit, 2126);
  c.Add(CtlKind::Label, 2128, "xml:lang  (default = en)", kCtlSameRow);
  c.EndGroup();
}

void CExportDvdPage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, 1026, m_strScript);
  DDV_MaxChars(dx, 1026, m_strScript, 12);
  DDX_Text(dx, 1023, m_strPrefix);
  DDV_MaxChars(dx, 1023, m_strPrefix, 4);
  DDX_Text(dx, 1024, m_strDescription);
  DDX_CBIndex(dx, m_ctl, 1330, m_nImageSize);
  DDX_Check(dx, 1035, m_bVerify);
  DDX_Check(dx, 1036, m_bNewZip);
  DDX_Text(dx, 1374, m_nFilesPerZip);  // disabled: not validated, the stored count is clamped instead
  DDX_RadioGroup(dx, m_ctl, 1594, m_nWide);
  DDX_Text(dx, 2126, m_strLanguage);
}

void CExportDvdPage::Normalise() {
  m_strPrefix = NormalisedImagePrefix(m_strPrefix);
  m_strScript = NormalisedScriptName(m_strScript, FormatId());
}

void CExportDvdPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const int id = FormatId();
  const FormatDescriptor& f = FormatFacts(id);
  if (f.HasUi(FormatUi_PageFrameRate)) FillFrameRateList(m_ctl, 2084, Env().doc);
  const FormatRowText* row = FindExportRow(id);
  m_ctl.SetText(1366, std::string("  ") + (row ? row->pszName : ""));
  m_ctl.SetText(1367, "  " + (o.EnaDvdDir ? o.ExportFolder : o.ExportFile));
  m_strDescription = o.ExportDescription;
  m_strPrefix = o.ImagePrefix.substr(0, 4);
  m_strScript = o.ScriptName.substr(0, 12);
  m_bVerify = o.VerifyWrapping;
  m_ctl.ResetContent(1330);
  m_ctl.AddString(1330, "Each bitmap file size will be the actual size of each subtitle.");
  m_ctl.AddString(1330, "Each bitmap file will be the size of the largest encompassing rectangle.");
  m_ctl.AddString(1330, "Each bitmap file will be full-screen size (NTSC=720x480,  PAL=720x576)");
  m_nImageSize = o.GraphicFileSize;
  m_nFilesPerZip = std::clamp(o.FilesPerMultiZip, 50, 500);
  m_bNewZip = 0;
  m_nWide = o.WideScreen ? 1 : 0;
  if (f.HasUi(FormatUi_AsksLanguage)) m_strLanguage = o.ExportXmlLanguage;
  Normalise();
  if (f.nImageSize >= 0) m_nImageSize = f.nImageSize;
  m_ctl.Enable(1330, false);
  m_ctl.EnableAll({1036, 1374, 1416}, false);
  m_ctl.EnableAll({1596, 1594, 1595}, f.HasUi(FormatUi_AsksWideScreen));
  m_ctl.EnableAll({2085, 2083, 2084}, f.HasUi(FormatUi_PageFrameRate));
  m_ctl.EnableAll({2127, 2126, 2128}, f.HasUi(FormatUi_AsksLanguage));
  UpdateData(false);
}

void CExportDvdPage::OnCommand(int nId, CtlEvent ev) {
  if ((nId == 1026 || nId == 1023) && ev == CtlEvent::KillFocus) {
    m_strScript = m_ctl.Text(1026);
    m_strPrefix = m_ctl.Text(1023);
    Normalise();
    m_ctl.SetText(1026, m_strScript);
    m_ctl.SetText(1023, m_strPrefix);
  }
}

bool CExportDvdPage::SavePage(bool) {
  // The names are normalised whenever their edits are left; a name still being typed is normalised now.
  m_strScript = m_ctl.Text(1026);
  m_strPrefix = m_ctl.Text(1023);
  Normalise();
  m_ctl.SetText(1026, m_strScript);
  m_ctl.SetText(1023, m_strPrefix);
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  o.ExportDescription = m_strDescription;
  o.ImagePrefix = m_strPrefix;
  o.ScriptName = m_strScript;
  o.VerifyWrapping = m_bVerify;
  o.GraphicFileSize = m_nImageSize;
  o.EnaMultiZip = 0;
  o.FilesPerMultiZip = std::clamp(m_nFilesPerZip, 50, 500);
  o.WideScreen = m_nWide == 1 ? 1 : 0;
  if (f.HasUi(FormatUi_PageFrameRate)) o.ExportFrameRate = m_ctl.GetCurSel(2084);
  if (f.HasUi(FormatUi_AsksLanguage)) o.ExportXmlLanguage = m_strLanguage;
  return true;
}

// ---- DVD caption file page ----

void CExportSccPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(2236, "Time Code Format");
  c.Add(CtlKind::Radio, 1746, "Colon");
  c.Add(CtlKind::Radio, 1747, "Semicolon", kCtlSameRow);
  c.AddRadioGroup({1746, 1747});
  c.EndGroup();
  c.BeginGroup(2045, "Caption Data");
  AddLabeled(c, 2046, "Caption Data Lowest Limit:", CtlKind::Edit, 2047).nMaxChars = 11;
  c.Add(CtlKind::Label, 2048, "(no caption data before this time code)", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(2237, "608 Encoding");
  c.Add(CtlKind::Check, 2165, "Enable 3 Frame Encoder Compensation");
  c.EndGroup();
  c.BeginGroup(2230, "Burn Subtitles");
  AddLabeled(c, 2232, "Codec:", CtlKind::Combo, 2231);
  AddLabeled(c, 2233, "Bit Rate:", CtlKind::Edit, 2234);
  c.Add(CtlKind::Label, 2235, "(kbits/sec)", kCtlSameRow);
  c.EndGroup();
}

void CExportSccPage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, 1746, m_nSeparator);
  DDX_Text(dx, 2047, m_strLowest);
  DDV_MaxChars(dx, 2047, m_strLowest, 11);
  DDX_Check(dx, 2165, m_b3Frame);
  DDX_CBIndex(dx, m_ctl, 2231, m_nCodec);
  DDX_Text(dx, 2234, m_nBitRate);
  if (FormatFacts(FormatId()).HasUi(FormatUi_BurnIn) && m_nCodec == 0) DDV_MinMaxInt(dx, 2234, m_nBitRate, 1, 15000);
}

void CExportSccPage::OnInitDialog() {
  ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const bool bBurnIn = f.HasUi(FormatUi_BurnIn);
  SetCaption(f.pszPageTitle ? f.pszPageTitle : "Export DVD Caption File");
  m_ctl.ResetContent(2231);
  m_ctl.AddString(2231, "H.264");
  m_ctl.AddString(2231, "ProRes 422");
  if (bBurnIn) {
    o.BurnSubsTarnelCodec = 0;
    m_nCodec = 0;
    m_ctl.Enable(2231, false);
    m_nBitRate = o.BurnSubsTarnelBitRate;
    m_ctl.EnableAll({2236, 1746, 1747, 2045, 2046, 2047, 2048, 2237, 2165}, false);
  } else {
    m_nBitRate = o.BurnSubsTarnelBitRate >= 1 && o.BurnSubsTarnelBitRate <= 15000 ? o.BurnSubsTarnelBitRate : 1000;
    m_ctl.EnableAll({2230, 2231, 2232, 2233, 2234, 2235}, false);
    m_nSeparator = o.SccUseSemicolonForFrames ? 1 : 0;
    if (f.HasUi(FormatUi_CaptionLimit))
      m_strLowest = o.CaptionDataLowestLimit;
    else
      m_ctl.EnableAll({2045, 2046, 2047, 2048}, false);
    if (f.HasUi(FormatUi_Batch3Frame)) {
      m_b3Frame = o.Export3FrameCompensation;
    } else {
      m_b3Frame = 0;
      m_ctl.Enable(2165, false);
    }
  }
  UpdateData(false);
  if (bBurnIn) UpdateBitRateEnabling();
}

void CExportSccPage::UpdateBitRateEnabling() {
  m_ctl.EnableAll({2233, 2234, 2235}, m_ctl.GetCurSel(2231) == 0);
}

void CExportSccPage::OnCommand(int nId, CtlEvent ev) {
  if (nId == 2231 && ev == CtlEvent::SelChange) UpdateBitRateEnabling();
  if (nId == 2047 && ev == CtlEvent::KillFocus) m_ctl.SetText(2047, CanonicalTimeCode(m_ctl.Text(2047), DocMode()));
}

bool CExportSccPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  if (f.HasUi(FormatUi_BurnIn)) {
    o.BurnSubsTarnelCodec = m_nCodec < 0 ? 0 : m_nCodec;
    o.BurnSubsTarnelBitRate = m_nBitRate;
    return true;
  }
  o.SccUseSemicolonForFrames = m_nSeparator == 0 ? 0 : 1;
  if (f.HasUi(FormatUi_CaptionLimit)) o.CaptionDataLowestLimit = m_strLowest;
  if (f.HasUi(FormatUi_Batch3Frame)) o.Export3FrameCompensation = m_b3Frame;
  return true;
}

// ---- 720x512 and DLP page ----

void CExport720x512Page::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(2049, "MPEG-2 Encode");
  AddLabeled(c, 2051, "Video Encoding Rate:", CtlKind::Combo, 1753);
  c.Add(CtlKind::Check, 1754, "Preserve Temporary Files");
  c.Add(CtlKind::Label, 1755, "", kCtlWrap | kCtlStretch);
  c.EndGroup();
  c.Add(CtlKind::Label, 2050, "Convert USF/UYC to XML/PNG:");
  c.BeginGroup(2054, "USF Parameters");
  AddLabeled(c, 2056, "Video Mode:", CtlKind::Combo, 1756);
  AddLabeled(c, 2057, "Time Code Mode:", CtlKind::Combo, 1757);
  c.EndGroup();
  c.BeginGroup(2058, "DLP Cinema / SMPTE-TT");
  AddLabeled(c, 2091, "Frame Rate:", CtlKind::Combo, 2092);
  AddLabeled(c, 2059, "Movie Title:", CtlKind::Edit, 2052, kCtlStretch);
  AddLabeled(c, 2060, "Reel Number:", CtlKind::Edit, 2053);
  AddLabeled(c, 2061, "Language:", CtlKind::Edit, 2055);
  c.EndGroup();
}

void CExport720x512Page::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, 1754, m_bPreserve);
  DDX_Text(dx, 2052, m_strTitle);
  DDX_Text(dx, 2053, m_strReel);
  DDX_Text(dx, 2055, m_strLanguage);
}

void CExport720x512Page::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const bool bMpeg2 = f.HasUi(FormatUi_EncodesMpeg2);
  m_ctl.ResetContent(1753);
  for (const char* s : {"25 Mbit", "30 Mbit", "40 Mbit", "50 Mbit"}) m_ctl.AddString(1753, s);
  m_ctl.ResetContent(1756);
  for (const char* s : {"1080i or 1080PsF", "1080P", "720P", "NTSC", "PAL"}) m_ctl.AddString(1756, s);
  m_ctl.ResetContent(1757);
  for (const char* s : {"NTSC Drop Frame 29.97fps", "NTSC Non-Drop 30fps", "FILM 24fps", "PAL 25fps"})
    m_ctl.AddString(1757, s);
  m_ctl.SetCurSel(1753, o.Mpeg720x512EncodeRate);
  m_ctl.SetCurSel(1756, o.DlpUsfVideoMode);
  m_ctl.SetCurSel(1757, o.DlpUsfTimeCodeMode);
  // The frame-rate list follows the document's time-code mode.
  m_ctl.ResetContent(2092);
  for (int i = 0; i < 8; ++i) m_ctl.AddString(2092, kFrameRateTexts[i], i);
  m_ctl.SetCurSel(2092, DocMode() == 2 ? 2 : DocMode() == 3 ? 4 : 1);
  m_strTitle.clear();
  m_strReel.clear();
  if (bMpeg2) {
    m_bPreserve = o.Mpeg720x512PreserveTempFiles;
    const std::string temp = Env().pConfig ? Env().pConfig->GetTempFolder() : std::string("/tmp");
    m_ctl.SetText(1755, "(Temp Folder = " + temp + ")");
  }
  if (f.HasUi(FormatUi_AsksLanguage)) m_strLanguage = o.ExportXmlLanguage;
  if (f.HasUi(FormatUi_FixedEncodeRate)) m_ctl.Enable(1753, false);
  // The MPEG-2 encode, or the USF and DLP groups of a conversion, each as far as the format asks them.
  if (bMpeg2)
    m_ctl.EnableAll({2050, 2054, 2056, 1756, 2057, 1757, 2091, 2092, 2058, 2059, 2052, 2060, 2053, 2061, 2055}, false);
  else
    m_ctl.EnableAll({2049, 2051, 1753, 1754, 1755}, false);
  if (!f.HasUi(FormatUi_AsksMovieTitle)) m_ctl.EnableAll({2059, 2052, 2060, 2053}, false);
  if (!f.HasUi(FormatUi_PageFrameRate)) m_ctl.EnableAll({2091, 2092}, false);
  if (!f.Reads(FormatReads_UsfVideoMode)) m_ctl.EnableAll({2054, 2056, 1756, 2057, 1757}, false);
  UpdateData(false);
}

bool CExport720x512Page::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const bool bMpeg2 = f.HasUi(FormatUi_EncodesMpeg2);
  o.Mpeg720x512EncodeRate = std::clamp(m_ctl.GetCurSel(1753), 0, 3);
  if (bMpeg2) o.Mpeg720x512PreserveTempFiles = m_bPreserve;
  if (f.Reads(FormatReads_UsfVideoMode)) {
    const int mode = m_ctl.GetCurSel(1756), tc = m_ctl.GetCurSel(1757);
    o.DlpUsfVideoMode = mode >= 0 && mode <= 4 ? mode : 0;
    o.DlpUsfTimeCodeMode = tc >= 0 && tc <= 3 ? tc : 0;
  }
  if (!bMpeg2) {
    o.DlpMovieTitle = m_strTitle;
    o.DlpReelNumber = m_strReel;
  }
  if (f.HasUi(FormatUi_AsksLanguage)) o.ExportXmlLanguage = m_strLanguage;
  if (f.HasUi(FormatUi_PageFrameRate)) o.ExportFrameRate = m_ctl.GetCurSel(2092);
  return true;
}

// ---- EBU STL page ----

namespace {

struct EbuLanguage {
  int nCode;
  const char* pszName;
};

// The language codes of the EBU STL header: 0, the European languages 0x01 to 0x2B and the other languages
// 0x45 to 0x7F.
constexpr EbuLanguage kEbuLanguages[] = {
    {0x00, "Unknown/not applicable"}, {0x01, "Albanian"}, {0x02, "Breton"}, {0x03, "Catalan"},
    {0x04, "Croatian"}, {0x05, "Welsh"}, {0x06, "Czech"}, {0x07, "Danish"}, {0x08, "German"},
    {0x09, "English"}, {0x0A, "Spanish"}, {0x0B, "Esperanto"}, {0x0C, "Estonian"}, {0x0D, "Basque"},
    {0x0E, "Faroese"}, {0x0F, "French"}, {0x10, "Frisian"}, {0x11, "Irish"}, {0x12, "Gaelic"},
    {0x13, "Galician"}, {0x14, "Icelandic"}, {0x15, "Italian"}, {0x16, "Lappish"}, {0x17, "Latin"},
    {0x18, "Latvian"}, {0x19, "Luxembourgian"}, {0x1A, "Lithuanian"}, {0x1B, "Hungarian"}, {0x1C, "Maltese"},
    {0x1D, "Dutch"}, {0x1E, "Norwegian"}, {0x1F, "Occitan"}, {0x20, "Polish"}, {0x21, "Portuguese"},
    {0x22, "Romanian"}, {0x23, "Romansh"}, {0x24, "Serbian"}, {0x25, "Slovak"}, {0x26, "Slovenian"},
    {0x27, "Finnish"}, {0x28, "Swedish"}, {0x29, "Turkish"}, {0x2A, "Flemish"}, {0x2B, "Wallon"},
    {0x45, "Zulu"}, {0x46, "Vietnamese"}, {0x47, "Uzbek"}, {0x48, "Urdu"}, {0x49, "Ukrainian"},
    {0x4A, "Thai"}, {0x4B, "Telugu"}, {0x4C, "Tatar"}, {0x4D, "Tamil"}, {0x4E, "Tadzhik"},
    {0x4F, "Swahili"}, {0x50, "Sranan Tongo"}, {0x51, "Somali"}, {0x52, "Sinhalese"}, {0x53, "Shona"},
    {0x54, "Serbo-croat"}, {0x55, "Ruthenian"}, {0x56, "Russian"}, {0x57, "Quechua"}, {0x58, "Pushtu"},
    {0x59, "Punjabi"}, {0x5A, "Persian"}, {0x5B, "Papamiento"}, {0x5C, "Oriya"}, {0x5D, "Nepali"},
    {0x5E, "Ndebele"}, {0x5F, "Marathi"}, {0x60, "Moldavian"}, {0x61, "Malaysian"}, {0x62, "Malagasay"},
    {0x63, "Macedonian"}, {0x64, "Laotian"}, {0x65, "Korean"}, {0x66, "Khmer"}, {0x67, "Kazakh"},
    {0x68, "Kannada"}, {0x69, "Japanese"}, {0x6A, "Indonesian"}, {0x6B, "Hindi"}, {0x6C, "Hebrew"},
    {0x6D, "Hausa"}, {0x6E, "Gurani"}, {0x6F, "Gujurati"}, {0x70, "Greek"}, {0x71, "Georgian"},
    {0x72, "Fulani"}, {0x73, "Dari"}, {0x74, "Churash"}, {0x75, "Chinese"}, {0x76, "Burmese"},
    {0x77, "Bulgarian"}, {0x78, "Bengali"}, {0x79, "Bielorussian"}, {0x7A, "Bambora"}, {0x7B, "Azerbaijani"},
    {0x7C, "Assamese"}, {0x7D, "Armenian"}, {0x7E, "Arabic"}, {0x7F, "Amharic"},
};
static_assert(std::size(kEbuLanguages) == 103);

struct EbuCountry {
  const char* pszCode;
  const char* pszName;
};
constexpr EbuCountry kEbuCountries[] = {
#define QUILLO_COUNTRY(code, name) {code, name},
#include "formats/ui/EbuStlCountries.inc"
#undef QUILLO_COUNTRY
};
static_assert(std::size(kEbuCountries) == 228);

uint32_t PackCountry(const char* code) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8);
}

constexpr int kTextIds[10] = {1962, 1963, 1965, 1966, 1967, 1968, 1969, 1970, 1971, 1972};
constexpr const char* kTextLabels[10] = {
    "Original Programme Title:", "Original Episode Title:", "Translated Programme Title:",
    "Translated Episode Title:", "Translator's Name:", "Translator's Contact Details:",
    "Subtitle List Reference Code:", "Publisher:", "Editor's Name:", "Editor's Contact Details:"};

std::string* HeaderText(EbuStlHeaderValues& v, int i) {
  std::string* fields[10] = {&v.OPT, &v.OET, &v.TPT, &v.TET, &v.TN, &v.TCD, &v.SLR, &v.PUB, &v.EN, &v.ECD};
  return fields[i];
}

void SelectByData(CControlModel& c, int nId, int nData) { c.SetCurSel(nId, c.FindItemData(nId, nData)); }

}  // namespace

int EbuStlLanguageCount() { return static_cast<int>(std::size(kEbuLanguages)); }
int EbuStlCountryCount() { return static_cast<int>(std::size(kEbuCountries)); }

void CExportEbuStlPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(5701, "Display Standard");
  c.Add(CtlKind::Radio, 1978, "Open Subtitling");
  c.Add(CtlKind::Radio, 1979, "Level-1 Teletext", kCtlSameRow);
  c.AddRadioGroup({1978, 1979});
  c.Add(CtlKind::Check, 2010, "Double Height Characters");
  c.EndGroup();
  c.BeginGroup(5702, "General Subtitle Information");
  for (int i = 0; i < 10; ++i) AddLabeled(c, 5710 + i, kTextLabels[i], CtlKind::Edit, kTextIds[i], kCtlStretch).nMaxChars = 31;
  c.EndGroup();
  c.BeginGroup(5703, "Encoding", kCtlColumnBreak);
  AddLabeled(c, 0, "File Encoding:", CtlKind::Combo, 1964, kCtlStretch);
  AddLabeled(c, 0, "Subtitle Language:", CtlKind::Combo, 1973, kCtlSorted | kCtlStretch);
  AddLabeled(c, 0, "Data Encoding:", CtlKind::Combo, 1974, kCtlStretch);
  AddLabeled(c, 0, "Country of Origin:", CtlKind::Combo, 1975, kCtlSorted | kCtlStretch);
  c.Add(CtlKind::Check, 1976, "Auto select Data Encoding Alphabet");
  c.EndGroup();
  c.BeginGroup(5704, "Time Code");
  AddLabeled(c, 0, "Time Code Start-of-Programme:", CtlKind::Edit, 1980).nMaxChars = 11;
  c.Add(CtlKind::Label, 1981, "", kCtlWrap | kCtlStretch);
  c.EndGroup();
}

void CExportEbuStlPage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, 1978, m_nDsc);
  DDX_Check(dx, 2010, m_bDoubleHeight);
  for (int i = 0; i < 10; ++i) {
    DDX_Text(dx, kTextIds[i], m_texts[i]);
    DDV_MaxChars(dx, kTextIds[i], m_texts[i], 31);
  }
  DDX_Text(dx, 1980, m_strTcp);
  DDV_MaxChars(dx, 1980, m_strTcp, 11);
  DDX_Check(dx, 1976, m_bAutoCct);
}

void CExportEbuStlPage::OnInitDialog() {
  EbuStlHeaderValues& v = m_pOptions->EbuStlSettings;
  m_nDsc = v.DSC == 1 ? 1 : 0;
  m_bDoubleHeight = v.bDoubleHeight;
  for (int i = 0; i < 10; ++i) m_texts[i] = *HeaderText(v, i);
  m_strTcp = v.TCP;
  const WizardDocFacts& d = Env().doc;
  m_ctl.SetText(1981, "Current Video Offset = " + std::string(d.bHasVideoStart ? d.strVideoStartTimeCode : "00:00:00:00") +
                          "\r\nLast Imported Value = " + m_pOptions->EbuStlImported.TCP);
  m_ctl.ResetContent(1964);
  const std::pair<const char*, int> kPages[] = {{"United States - Code Page 437", 437}, {"Multilingual - Code Page 850", 850},
                                                {"Portugal - Code Page 860", 860}, {"Canada-French - Code Page 863", 863},
                                                {"Nordic - Code Page 865", 865}};
  for (const auto& [name, cp] : kPages) m_ctl.AddString(1964, name, cp);
  m_ctl.ResetContent(1973);
  for (const EbuLanguage& l : kEbuLanguages) m_ctl.AddString(1973, l.pszName, l.nCode);
  m_ctl.ResetContent(1974);
  const char* kTables[] = {"Latin", "Latin/Cyrillic", "Latin/Arabic", "Latin/Greek", "Latin/Hebrew"};
  for (int i = 0; i < 5; ++i) m_ctl.AddString(1974, kTables[i], i);
  m_ctl.ResetContent(1975);
  for (const EbuCountry& c : kEbuCountries) m_ctl.AddString(1975, c.pszName, static_cast<int>(PackCountry(c.pszCode)));
  SelectByData(m_ctl, 1964, v.CPN);
  SelectByData(m_ctl, 1973, v.LC);
  SelectByData(m_ctl, 1974, v.CCT);
  SelectByData(m_ctl, 1975, static_cast<int>(v.CO));
  m_bAutoCct = v.bAutoCct;
  UpdateData(false);
  m_ctl.Enable(2010, m_nDsc == 1);
}

void CExportEbuStlPage::OnCommand(int nId, CtlEvent ev) {
  if ((nId == 1978 || nId == 1979) && ev == CtlEvent::Clicked) {
    UpdateData(true);
    m_ctl.Enable(2010, m_nDsc == 1);
  } else if (nId == 1980 && ev == CtlEvent::KillFocus) {
    m_ctl.SetText(1980, CanonicalTimeCode(m_ctl.Text(1980), Env().doc.bHasDocument ? DocMode() : 1));
  }
}

bool CExportEbuStlPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  EbuStlHeaderValues& v = m_pOptions->EbuStlSettings;
  v.DSC = m_nDsc == 1 ? 1 : 0;
  for (int i = 0; i < 10; ++i) *HeaderText(v, i) = m_texts[i];
  v.TCP = m_strTcp;
  // A list without a selection keeps the stored value (an unusual imported code stays as it was).
  if (const int s = m_ctl.GetCurSel(1964); s >= 0) v.CPN = static_cast<uint16_t>(m_ctl.GetItemData(1964, s));
  if (const int s = m_ctl.GetCurSel(1973); s >= 0) v.LC = static_cast<uint8_t>(m_ctl.GetItemData(1973, s));
  if (const int s = m_ctl.GetCurSel(1974); s >= 0) v.CCT = static_cast<uint8_t>(m_ctl.GetItemData(1974, s));
  if (const int s = m_ctl.GetCurSel(1975); s >= 0) v.CO = static_cast<uint32_t>(m_ctl.GetItemData(1975, s));
  v.bAutoCct = static_cast<uint8_t>(m_bAutoCct ? 1 : 0);
  v.bDoubleHeight = static_cast<uint8_t>(m_bDoubleHeight ? 1 : 0);
  return true;
}
