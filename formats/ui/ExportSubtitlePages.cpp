// The export option pages of subtitle packages and scripts: image subtitle packages (DVD), DVD caption files
// and the burn-in export (SCC), the 720x512 and DLP Cinema conversions, and EBU STL with the language and
// country lists of its header.
#include <algorithm>
#include <cstdlib>

#include "document/CConfiguration.h"
#include "document/ExportOptions.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/ExportOptionPages.h"
#include "formats/ui/WizardControlIds.h"
#include "formats/ui/WizardShared.h"

namespace {

// ---- DVD page ----

std::string StripNameCharacters(std::string s) {
  // Spaces are erased wherever they stand, so the trim that follows has tabs at the ends left to
  // remove. " a/b%1" followed by a tab becomes "ab1" and the tab, then "ab1". A text made of
  // nothing but these characters gives an empty string, caught by the npos test.
  std::erase_if(s, [](char c) { return c == ' ' || c == '%' || c == '&' || c == '*' || c == '/' || c == '\\'; });
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Makes a script name from the cleaned name part of a path and the extension the format
// prescribes, adding the dot when the descriptor leaves it out. With an extension "xml" the name
// "my show" becomes "myshow.xml". The descriptor's extension goes straight into a std::string, so
// it must be "" and not null for a format without one.
std::string BuildScriptName(const std::string& strName, int nId) {
  const PathParts p = SplitPath(strName);
  std::string ext = FormatFacts(nId).pszScriptExtension;
  std::string name = StripNameCharacters(p.strName);
  if (!ext.empty() && ext[0] != '.') ext = "." + ext;
  return name + ext;
}

// Stands for "no name given": as a prefix it is replaced by "DVD", as a script name it is the
// default itself.
constexpr const char* kUntitled = "Untitled";

}  // namespace

// The default is chosen first, then folder and extension handling and the character filter run on
// whichever text was taken. Length is not limited here; the four-character limit is held by the
// edit and by DoDataExchange.
std::string CExportDvdPage::NormalisedImagePrefix(const std::string& strPrefix) {
  std::string p = strPrefix.empty() || strPrefix == kUntitled ? std::string("DVD") : strPrefix;
  p = FileTitleOf(p);
  return StripNameCharacters(p);
}

// An empty name, or one equal to the format's default, gives the default; any other is cleaned and
// given the format's extension. With the extension "xml" an empty name becomes "Untitled.xml",
// which is 12 characters and just fits the limit of the edit.
std::string CExportDvdPage::NormalisedScriptName(const std::string& strName, int nId) {
  const std::string def = BuildScriptName(kUntitled, nId);
  if (!strName.empty() && strName != def) return BuildScriptName(strName, nId);
  std::string base = kUntitled;
  base = base.substr(0, base.find('.'));
  return BuildScriptName(base, nId);
}

void CExportDvdPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_DVD_PACKAGE_GROUP, "Package");
  AddLabeled(c, 0, "Format:", CtlKind::Label, IDC_DVD_FORMAT_TEXT, kCtlStretch | kCtlWrap);
  AddLabeled(c, 0, "Output:", CtlKind::Label, IDC_DVD_OUTPUT_TEXT, kCtlStretch | kCtlWrap);
  // The limits of 12 here and 4 for the prefix appear again in DoDataExchange and in the cuts made
  // by OnInitDialog; change all three places together.
  AddLabeled(c, 0, "Script Name:", CtlKind::Edit, IDC_DVD_SCRIPT_NAME_EDIT).nMaxChars = 12;
  AddLabeled(c, 0, "Image Prefix:", CtlKind::Edit, IDC_DVD_IMAGE_PREFIX_EDIT).nMaxChars = 4;
  AddLabeled(c, 0, "Description:", CtlKind::Edit, IDC_DVD_DESCRIPTION_EDIT, kCtlStretch);
  c.EndGroup();
  c.BeginGroup(IDC_DVD_IMAGES_GROUP, "Images");
  c.Add(CtlKind::Combo, IDC_DVD_IMAGE_SIZE_COMBO, "", kCtlStretch);
  c.Add(CtlKind::Check, IDC_DVD_VERIFY_CHECK, "Verify the subtitle rendering does not perform unwanted wrapping",
        kCtlWrap);
  c.Add(CtlKind::Check, IDC_DVD_NEW_ZIP_CHECK, "Create a new ZIP file after");
  c.Add(CtlKind::Edit, IDC_DVD_NEW_ZIP_EDIT, "", kCtlSameRow);
  c.Add(CtlKind::Label, IDC_DVD_NEW_ZIP_TEXT, "files", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_DVD_HDDVD_GROUP, "HD-DVD Image Size");
  c.Add(CtlKind::Radio, IDC_DVD_FULL_SCREEN_RADIO, "Full screen (1440 x 1080)");
  c.Add(CtlKind::Radio, IDC_DVD_WIDE_SCREEN_RADIO, "Wide Screen (1920 x 1080)", kCtlSameRow);
  // The order of the ids gives the value of m_nWide: 0 for full screen, 1 for wide screen.
  // OnInitDialog and SavePage rely on it when they translate the WideScreen option.
  c.AddRadioGroup({IDC_DVD_FULL_SCREEN_RADIO, IDC_DVD_WIDE_SCREEN_RADIO});
  c.EndGroup();
  c.BeginGroup(IDC_DVD_BLURAY_GROUP, "Blu-ray / IMSC");
  AddLabeled(c, IDC_DVD_FRAME_RATE_LABEL, "Frame Rate:", CtlKind::Combo, IDC_DVD_FRAME_RATE_COMBO);
  AddLabeled(c, IDC_DVD_LANGUAGE_LABEL, "Language:", CtlKind::Edit, IDC_DVD_LANGUAGE_EDIT);
  c.Add(CtlKind::Label, IDC_DVD_LANGUAGE_HINT_TEXT, "xml:lang  (default = en)", kCtlSameRow);
  c.EndGroup();
}

// Moves the values between controls and members, towards the members for UpdateData(true) and back
// for UpdateData(false). The frame rate list is not part of it: OnInitDialog fills it, and
// SavePage reads its selection directly.
void CExportDvdPage::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_DVD_SCRIPT_NAME_EDIT, m_strScript);
  DDV_MaxChars(dx, IDC_DVD_SCRIPT_NAME_EDIT, m_strScript, 12);
  DDX_Text(dx, IDC_DVD_IMAGE_PREFIX_EDIT, m_strPrefix);
  DDV_MaxChars(dx, IDC_DVD_IMAGE_PREFIX_EDIT, m_strPrefix, 4);
  DDX_Text(dx, IDC_DVD_DESCRIPTION_EDIT, m_strDescription);
  DDX_CBIndex(dx, m_ctl, IDC_DVD_IMAGE_SIZE_COMBO, m_nImageSize);
  DDX_Check(dx, IDC_DVD_VERIFY_CHECK, m_bVerify);
  DDX_Check(dx, IDC_DVD_NEW_ZIP_CHECK, m_bNewZip);
  DDX_Text(dx, IDC_DVD_NEW_ZIP_EDIT, m_nFilesPerZip);  // disabled: not validated, the stored count is clamped instead
  DDX_RadioGroup(dx, m_ctl, IDC_DVD_FULL_SCREEN_RADIO, m_nWide);
  DDX_Text(dx, IDC_DVD_LANGUAGE_EDIT, m_strLanguage);
}

// Works on the members alone, so callers first copy the edits into them and afterwards put the
// results back into the controls.
void CExportDvdPage::Normalise() {
  m_strPrefix = NormalisedImagePrefix(m_strPrefix);
  m_strScript = NormalisedScriptName(m_strScript, FormatId());
}

void CExportDvdPage::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const int id = FormatId();
  const FormatDescriptor& f = FormatFacts(id);
  // The frame rate list is filled just for formats that ask for it; SavePage tests the same flag
  // before reading the selection.
  if (f.HasUi(FormatUi_PageFrameRate)) FillFrameRateList(m_ctl, IDC_DVD_FRAME_RATE_COMBO, Env().doc);
  const FormatRowText* row = FindExportRow(id);
  m_ctl.SetText(IDC_DVD_FORMAT_TEXT, std::string("  ") + (row ? row->pszName : ""));
  // EnaDvdDir decides whether the page shows a folder or an archive file as the destination.
  m_ctl.SetText(IDC_DVD_OUTPUT_TEXT, "  " + (o.EnaDvdDir ? o.ExportFolder : o.ExportFile));
  m_strDescription = o.ExportDescription;
  // Stored names may be longer than the edits allow, so they are cut before use: a prefix "IMAGE"
  // becomes "IMAG".
  m_strPrefix = o.ImagePrefix.substr(0, 4);
  m_strScript = o.ScriptName.substr(0, 12);
  m_bVerify = o.VerifyWrapping;
  m_ctl.ResetContent(IDC_DVD_IMAGE_SIZE_COMBO);
  m_ctl.AddString(IDC_DVD_IMAGE_SIZE_COMBO, "Each bitmap file size will be the actual size of each subtitle.");
  m_ctl.AddString(IDC_DVD_IMAGE_SIZE_COMBO, "Each bitmap file will be the size of the largest encompassing rectangle.");
  m_ctl.AddString(IDC_DVD_IMAGE_SIZE_COMBO, "Each bitmap file will be full-screen size (NTSC=720x480,  PAL=720x576)");
  m_nImageSize = o.GraphicFileSize;
  // The stored count is brought into 50 to 500 before it is shown: 30 becomes 50 and 900 becomes
  // 500. SavePage applies the same range again.
  m_nFilesPerZip = std::clamp(o.FilesPerMultiZip, 50, 500);
  // The new-archive choice is held off on this page: the box starts clear, its controls are
  // disabled below, and SavePage stores EnaMultiZip as 0.
  m_bNewZip = 0;
  m_nWide = o.WideScreen ? 1 : 0;
  if (f.HasUi(FormatUi_AsksLanguage)) m_strLanguage = o.ExportXmlLanguage;
  // Must come after the two names are loaded and before UpdateData(false), so that the edits show
  // the normalised names from the start.
  Normalise();
  // A format with a size of 0 or more dictates the image size; a negative one leaves the stored
  // choice. The list is disabled in both cases, so the operator sees the choice without changing
  // it.
  if (f.nImageSize >= 0) m_nImageSize = f.nImageSize;
  m_ctl.Enable(IDC_DVD_IMAGE_SIZE_COMBO, false);
  m_ctl.EnableAll({IDC_DVD_NEW_ZIP_CHECK, IDC_DVD_NEW_ZIP_EDIT, IDC_DVD_NEW_ZIP_TEXT}, false);
  m_ctl.EnableAll({IDC_DVD_HDDVD_GROUP, IDC_DVD_FULL_SCREEN_RADIO, IDC_DVD_WIDE_SCREEN_RADIO},
                  f.HasUi(FormatUi_AsksWideScreen));
  m_ctl.EnableAll({IDC_DVD_BLURAY_GROUP, IDC_DVD_FRAME_RATE_LABEL, IDC_DVD_FRAME_RATE_COMBO},
                  f.HasUi(FormatUi_PageFrameRate));
  m_ctl.EnableAll({IDC_DVD_LANGUAGE_LABEL, IDC_DVD_LANGUAGE_EDIT, IDC_DVD_LANGUAGE_HINT_TEXT},
                  f.HasUi(FormatUi_AsksLanguage));
  UpdateData(false);
}

// Leaving either name edit normalises both names. The two texts are read straight from the
// controls instead of through UpdateData(true), so no check of another field can interrupt the
// operator at this point.
void CExportDvdPage::OnCommand(int nId, CtlEvent ev) {
  if ((nId == IDC_DVD_SCRIPT_NAME_EDIT || nId == IDC_DVD_IMAGE_PREFIX_EDIT) && ev == CtlEvent::KillFocus) {
    m_strScript = m_ctl.Text(IDC_DVD_SCRIPT_NAME_EDIT);
    m_strPrefix = m_ctl.Text(IDC_DVD_IMAGE_PREFIX_EDIT);
    Normalise();
    m_ctl.SetText(IDC_DVD_SCRIPT_NAME_EDIT, m_strScript);
    m_ctl.SetText(IDC_DVD_IMAGE_PREFIX_EDIT, m_strPrefix);
  }
}

bool CExportDvdPage::SavePage(bool) {
  // The names are normalised whenever their edits are left; a name still being typed is normalised now.
  m_strScript = m_ctl.Text(IDC_DVD_SCRIPT_NAME_EDIT);
  m_strPrefix = m_ctl.Text(IDC_DVD_IMAGE_PREFIX_EDIT);
  Normalise();
  // The normalised names go back into the edits before UpdateData(true), which reloads the members
  // from the controls; without this step it would bring back the raw text. The length check in
  // DoDataExchange thus sees the normalised names too.
  m_ctl.SetText(IDC_DVD_SCRIPT_NAME_EDIT, m_strScript);
  m_ctl.SetText(IDC_DVD_IMAGE_PREFIX_EDIT, m_strPrefix);
  // No option has been changed up to here, so a failed check leaves the whole record as it was.
  // The same path serves Back and Finish; on Back the base class ignores the result.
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
  // Frame rate and language are stored for formats that ask for them; for others the options keep
  // the values they had.
  if (f.HasUi(FormatUi_PageFrameRate)) o.ExportFrameRate = m_ctl.GetCurSel(IDC_DVD_FRAME_RATE_COMBO);
  if (f.HasUi(FormatUi_AsksLanguage)) o.ExportXmlLanguage = m_strLanguage;
  return true;
}

// ---- DVD caption file page ----

void CExportSccPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_SCC_TIME_CODE_FORMAT_GROUP, "Time Code Format");
  c.Add(CtlKind::Radio, IDC_SCC_COLON_RADIO, "Colon");
  c.Add(CtlKind::Radio, IDC_SCC_SEMICOLON_RADIO, "Semicolon", kCtlSameRow);
  // Colon is 0 and semicolon 1, which matches the SccUseSemicolonForFrames option.
  c.AddRadioGroup({IDC_SCC_COLON_RADIO, IDC_SCC_SEMICOLON_RADIO});
  c.EndGroup();
  c.BeginGroup(IDC_SCC_CAPTION_DATA_GROUP, "Caption Data");
  AddLabeled(c, IDC_SCC_CAPTION_DATA_LOWEST_LABEL, "Caption Data Lowest Limit:", CtlKind::Edit,
             IDC_SCC_CAPTION_DATA_LOWEST_EDIT)
      .nMaxChars = 11;
  c.Add(CtlKind::Label, IDC_SCC_LOWEST_HINT_TEXT, "(no caption data before this time code)", kCtlSameRow);
  c.EndGroup();
  c.BeginGroup(IDC_SCC_CC608_GROUP, "608 Encoding");
  c.Add(CtlKind::Check, IDC_SCC_THREE_FRAME_CHECK, "Enable 3 Frame Encoder Compensation");
  c.EndGroup();
  c.BeginGroup(IDC_SCC_BURN_SUBTITLES_GROUP, "Burn Subtitles");
  AddLabeled(c, IDC_SCC_CODEC_LABEL, "Codec:", CtlKind::Combo, IDC_SCC_CODEC_COMBO);
  AddLabeled(c, IDC_SCC_BIT_RATE_LABEL, "Bit Rate:", CtlKind::Edit, IDC_SCC_BIT_RATE_EDIT);
  c.Add(CtlKind::Label, IDC_SCC_BIT_RATE_UNIT_TEXT, "(kbits/sec)", kCtlSameRow);
  c.EndGroup();
}

void CExportSccPage::DoDataExchange(CDataExchange& dx) {
  DDX_RadioGroup(dx, m_ctl, IDC_SCC_COLON_RADIO, m_nSeparator);
  DDX_Text(dx, IDC_SCC_CAPTION_DATA_LOWEST_EDIT, m_strLowest);
  DDV_MaxChars(dx, IDC_SCC_CAPTION_DATA_LOWEST_EDIT, m_strLowest, 11);
  DDX_Check(dx, IDC_SCC_THREE_FRAME_CHECK, m_b3Frame);
  DDX_CBIndex(dx, m_ctl, IDC_SCC_CODEC_COMBO, m_nCodec);
  DDX_Text(dx, IDC_SCC_BIT_RATE_EDIT, m_nBitRate);
  // The range applies to codec 0, H.264, in a burn-in export; for other cases the bit rate is not
  // checked. The codec has to be exchanged before this line, because the test uses m_nCodec as
  // just read from the list.
  if (FormatFacts(FormatId()).HasUi(FormatUi_BurnIn) && m_nCodec == 0)
    DDV_MinMaxInt(dx, IDC_SCC_BIT_RATE_EDIT, m_nBitRate, 1, 15000);
}

// Sets the page up for one of two uses. A burn-in export gets the codec and bit rate controls and
// loses the caption ones; a caption file gets the reverse, with the lowest limit and the
// three-frame option open as far as the format has them.
void CExportSccPage::OnInitDialog() {
  ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const bool bBurnIn = f.HasUi(FormatUi_BurnIn);
  SetCaption(f.pszPageTitle ? f.pszPageTitle : "Export DVD Caption File");
  m_ctl.ResetContent(IDC_SCC_CODEC_COMBO);
  // The order of these strings fixes the codec numbers: 0 is H.264 and 1 is ProRes 422. Validation
  // and UpdateBitRateEnabling both test for 0.
  m_ctl.AddString(IDC_SCC_CODEC_COMBO, "H.264");
  m_ctl.AddString(IDC_SCC_CODEC_COMBO, "ProRes 422");
  if (bBurnIn) {
    // The codec is set in the options at once, not on saving, so opening the page for a burn-in
    // export already resets it to H.264. The list is then disabled, which keeps that choice.
    o.BurnSubsTarnelCodec = 0;
    m_nCodec = 0;
    m_ctl.Enable(IDC_SCC_CODEC_COMBO, false);
    m_nBitRate = o.BurnSubsTarnelBitRate;
    m_ctl.EnableAll({IDC_SCC_TIME_CODE_FORMAT_GROUP, IDC_SCC_COLON_RADIO, IDC_SCC_SEMICOLON_RADIO,
                     IDC_SCC_CAPTION_DATA_GROUP, IDC_SCC_CAPTION_DATA_LOWEST_LABEL, IDC_SCC_CAPTION_DATA_LOWEST_EDIT,
                     IDC_SCC_LOWEST_HINT_TEXT, IDC_SCC_CC608_GROUP, IDC_SCC_THREE_FRAME_CHECK},
                    false);
  } else {
    // For a caption file this value merely fills a disabled edit. A stored rate outside 1 to 15000
    // shows as 1000, and SavePage does not write it back for these formats.
    m_nBitRate = o.BurnSubsTarnelBitRate >= 1 && o.BurnSubsTarnelBitRate <= 15000 ? o.BurnSubsTarnelBitRate : 1000;
    m_ctl.EnableAll({IDC_SCC_BURN_SUBTITLES_GROUP, IDC_SCC_CODEC_COMBO, IDC_SCC_CODEC_LABEL, IDC_SCC_BIT_RATE_LABEL,
                     IDC_SCC_BIT_RATE_EDIT, IDC_SCC_BIT_RATE_UNIT_TEXT},
                    false);
    m_nSeparator = o.SccUseSemicolonForFrames ? 1 : 0;
    if (f.HasUi(FormatUi_CaptionLimit))
      m_strLowest = o.CaptionDataLowestLimit;
    else
      m_ctl.EnableAll({IDC_SCC_CAPTION_DATA_GROUP, IDC_SCC_CAPTION_DATA_LOWEST_LABEL, IDC_SCC_CAPTION_DATA_LOWEST_EDIT,
                       IDC_SCC_LOWEST_HINT_TEXT},
                      false);
    if (f.HasUi(FormatUi_Batch3Frame)) {
      m_b3Frame = o.Export3FrameCompensation;
    } else {
      // A format without the option shows the box clear, and SavePage leaves the stored setting
      // alone, so it is still there for a format that has it.
      m_b3Frame = 0;
      m_ctl.Enable(IDC_SCC_THREE_FRAME_CHECK, false);
    }
  }
  UpdateData(false);
  // Has to follow UpdateData(false), since it reads the selection that call has just put into the
  // list. It is skipped for caption files: their codec is 0 as well, so it would enable the bit
  // rate controls disabled above.
  if (bBurnIn) UpdateBitRateEnabling();
}

void CExportSccPage::UpdateBitRateEnabling() {
  // The bit rate belongs to H.264, so another codec, or no selection, disables its three controls.
  m_ctl.EnableAll({IDC_SCC_BIT_RATE_LABEL, IDC_SCC_BIT_RATE_EDIT, IDC_SCC_BIT_RATE_UNIT_TEXT},
                  m_ctl.GetCurSel(IDC_SCC_CODEC_COMBO) == 0);
}

void CExportSccPage::OnCommand(int nId, CtlEvent ev) {
  if (nId == IDC_SCC_CODEC_COMBO && ev == CtlEvent::SelChange) UpdateBitRateEnabling();
  // The time code is rewritten in its canonical form for the document's time-code mode when the
  // edit loses focus, so half-typed text is left alone until then.
  if (nId == IDC_SCC_CAPTION_DATA_LOWEST_EDIT && ev == CtlEvent::KillFocus)
    m_ctl.SetText(IDC_SCC_CAPTION_DATA_LOWEST_EDIT,
                  CanonicalTimeCode(m_ctl.Text(IDC_SCC_CAPTION_DATA_LOWEST_EDIT), DocMode()));
}

bool CExportSccPage::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  // Burn-in stores its own two values and returns, so the caption options are not overwritten from
  // controls that were disabled. A list without a selection (a negative index) is stored as codec
  // 0.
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
  c.BeginGroup(IDC_CONV_MPEG2_GROUP, "MPEG-2 Encode");
  AddLabeled(c, IDC_CONV_VIDEO_ENCODING_RATE_LABEL, "Video Encoding Rate:", CtlKind::Combo,
             IDC_CONV_VIDEO_ENCODING_RATE_COMBO);
  c.Add(CtlKind::Check, IDC_CONV_PRESERVE_TEMPORARY_FILES_CHECK, "Preserve Temporary Files");
  c.Add(CtlKind::Label, IDC_CONV_TEMP_FOLDER_TEXT, "", kCtlWrap | kCtlStretch);
  c.EndGroup();
  c.Add(CtlKind::Label, IDC_CONV_CONVERT_TEXT, "Convert USF/UYC to XML/PNG:");
  c.BeginGroup(IDC_CONV_USF_PARAMETERS_GROUP, "USF Parameters");
  AddLabeled(c, IDC_CONV_VIDEO_MODE_LABEL, "Video Mode:", CtlKind::Combo, IDC_CONV_VIDEO_MODE_COMBO);
  AddLabeled(c, IDC_CONV_TIME_CODE_MODE_LABEL, "Time Code Mode:", CtlKind::Combo, IDC_CONV_TIME_CODE_MODE_COMBO);
  c.EndGroup();
  c.BeginGroup(IDC_CONV_DLP_GROUP, "DLP Cinema / SMPTE-TT");
  AddLabeled(c, IDC_CONV_FRAME_RATE_LABEL, "Frame Rate:", CtlKind::Combo, IDC_CONV_FRAME_RATE_COMBO);
  AddLabeled(c, IDC_CONV_MOVIE_TITLE_LABEL, "Movie Title:", CtlKind::Edit, IDC_CONV_MOVIE_TITLE_EDIT, kCtlStretch);
  AddLabeled(c, IDC_CONV_REEL_NUMBER_LABEL, "Reel Number:", CtlKind::Edit, IDC_CONV_REEL_NUMBER_EDIT);
  AddLabeled(c, IDC_CONV_LANGUAGE_LABEL, "Language:", CtlKind::Edit, IDC_CONV_LANGUAGE_EDIT);
  c.EndGroup();
}

// Carries the check box and the three edits. The four lists (encoding rate, video mode, time code
// mode and frame rate) have no members: OnInitDialog sets their selections and SavePage reads
// them.
void CExport720x512Page::DoDataExchange(CDataExchange& dx) {
  DDX_Check(dx, IDC_CONV_PRESERVE_TEMPORARY_FILES_CHECK, m_bPreserve);
  DDX_Text(dx, IDC_CONV_MOVIE_TITLE_EDIT, m_strTitle);
  DDX_Text(dx, IDC_CONV_REEL_NUMBER_EDIT, m_strReel);
  DDX_Text(dx, IDC_CONV_LANGUAGE_EDIT, m_strLanguage);
}

void CExport720x512Page::OnInitDialog() {
  const ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const bool bMpeg2 = f.HasUi(FormatUi_EncodesMpeg2);
  m_ctl.ResetContent(IDC_CONV_VIDEO_ENCODING_RATE_COMBO);
  // The options store positions in these lists, not values, so the order of the strings is part of
  // the stored format: encoding rate 0 is "25 Mbit" and 3 is "50 Mbit". SavePage holds the
  // matching ranges; adding an entry means widening them.
  for (const char* s : {"25 Mbit", "30 Mbit", "40 Mbit", "50 Mbit"})
    m_ctl.AddString(IDC_CONV_VIDEO_ENCODING_RATE_COMBO, s);
  m_ctl.ResetContent(IDC_CONV_VIDEO_MODE_COMBO);
  for (const char* s : {"1080i or 1080PsF", "1080P", "720P", "NTSC", "PAL"})
    m_ctl.AddString(IDC_CONV_VIDEO_MODE_COMBO, s);
  m_ctl.ResetContent(IDC_CONV_TIME_CODE_MODE_COMBO);
  for (const char* s : {"NTSC Drop Frame 29.97fps", "NTSC Non-Drop 30fps", "FILM 24fps", "PAL 25fps"})
    m_ctl.AddString(IDC_CONV_TIME_CODE_MODE_COMBO, s);
  // Selections are set after the lists are filled, as there is no entry to select before that.
  m_ctl.SetCurSel(IDC_CONV_VIDEO_ENCODING_RATE_COMBO, o.Mpeg720x512EncodeRate);
  m_ctl.SetCurSel(IDC_CONV_VIDEO_MODE_COMBO, o.DlpUsfVideoMode);
  m_ctl.SetCurSel(IDC_CONV_TIME_CODE_MODE_COMBO, o.DlpUsfTimeCodeMode);
  // The frame-rate list follows the document's time-code mode.
  m_ctl.ResetContent(IDC_CONV_FRAME_RATE_COMBO);
  for (int i = 0; i < 8; ++i) m_ctl.AddString(IDC_CONV_FRAME_RATE_COMBO, kFrameRateTexts[i], i);
  // The starting rate comes from the document and not from ExportFrameRate: mode 2 selects entry
  // 2, mode 3 selects entry 4 and other modes entry 1.
  m_ctl.SetCurSel(IDC_CONV_FRAME_RATE_COMBO, DocMode() == 2 ? 2 : DocMode() == 3 ? 4 : 1);
  // Title and reel number begin empty each time the page is initialised and are not taken from the
  // options.
  m_strTitle.clear();
  m_strReel.clear();
  if (bMpeg2) {
    m_bPreserve = o.Mpeg720x512PreserveTempFiles;
    // The folder is shown for information and cannot be edited here; without a configuration the
    // text falls back to /tmp.
    const std::string temp = Env().pConfig ? Env().pConfig->GetTempFolder() : std::string("/tmp");
    m_ctl.SetText(IDC_CONV_TEMP_FOLDER_TEXT, "(Temp Folder = " + temp + ")");
  }
  if (f.HasUi(FormatUi_AsksLanguage)) m_strLanguage = o.ExportXmlLanguage;
  // From here to the end of the method controls are disabled and none is enabled, so the tests may
  // overlap in any order: a control ends up disabled as soon as one of them rules it out.
  if (f.HasUi(FormatUi_FixedEncodeRate)) m_ctl.Enable(IDC_CONV_VIDEO_ENCODING_RATE_COMBO, false);
  // The MPEG-2 encode, or the USF and DLP groups of a conversion, each as far as the format asks them.
  if (bMpeg2)
    m_ctl.EnableAll(
        {IDC_CONV_CONVERT_TEXT, IDC_CONV_USF_PARAMETERS_GROUP, IDC_CONV_VIDEO_MODE_LABEL, IDC_CONV_VIDEO_MODE_COMBO,
         IDC_CONV_TIME_CODE_MODE_LABEL, IDC_CONV_TIME_CODE_MODE_COMBO, IDC_CONV_FRAME_RATE_LABEL,
         IDC_CONV_FRAME_RATE_COMBO, IDC_CONV_DLP_GROUP, IDC_CONV_MOVIE_TITLE_LABEL, IDC_CONV_MOVIE_TITLE_EDIT,
         IDC_CONV_REEL_NUMBER_LABEL, IDC_CONV_REEL_NUMBER_EDIT, IDC_CONV_LANGUAGE_LABEL, IDC_CONV_LANGUAGE_EDIT},
        false);
  else
    m_ctl.EnableAll({IDC_CONV_MPEG2_GROUP, IDC_CONV_VIDEO_ENCODING_RATE_LABEL, IDC_CONV_VIDEO_ENCODING_RATE_COMBO,
                     IDC_CONV_PRESERVE_TEMPORARY_FILES_CHECK, IDC_CONV_TEMP_FOLDER_TEXT},
                    false);
  if (!f.HasUi(FormatUi_AsksMovieTitle))
    m_ctl.EnableAll(
        {IDC_CONV_MOVIE_TITLE_LABEL, IDC_CONV_MOVIE_TITLE_EDIT, IDC_CONV_REEL_NUMBER_LABEL, IDC_CONV_REEL_NUMBER_EDIT},
        false);
  if (!f.HasUi(FormatUi_PageFrameRate)) m_ctl.EnableAll({IDC_CONV_FRAME_RATE_LABEL, IDC_CONV_FRAME_RATE_COMBO}, false);
  // The two USF lists depend on what the format reads, not on its page flags. SavePage makes the
  // same test before storing them.
  if (!f.Reads(FormatReads_UsfVideoMode))
    m_ctl.EnableAll({IDC_CONV_USF_PARAMETERS_GROUP, IDC_CONV_VIDEO_MODE_LABEL, IDC_CONV_VIDEO_MODE_COMBO,
                     IDC_CONV_TIME_CODE_MODE_LABEL, IDC_CONV_TIME_CODE_MODE_COMBO},
                    false);
  UpdateData(false);
}

bool CExport720x512Page::SavePage(bool) {
  if (!UpdateData(true)) return false;
  ExportOptions& o = *m_pOptions;
  const FormatDescriptor& f = FormatFacts(FormatId());
  const bool bMpeg2 = f.HasUi(FormatUi_EncodesMpeg2);
  // GetCurSel can give -1 for no selection, which the clamp turns into 0; the upper bound 3 is the
  // last of the four rates.
  o.Mpeg720x512EncodeRate = std::clamp(m_ctl.GetCurSel(IDC_CONV_VIDEO_ENCODING_RATE_COMBO), 0, 3);
  if (bMpeg2) o.Mpeg720x512PreserveTempFiles = m_bPreserve;
  if (f.Reads(FormatReads_UsfVideoMode)) {
    const int mode = m_ctl.GetCurSel(IDC_CONV_VIDEO_MODE_COMBO), tc = m_ctl.GetCurSel(IDC_CONV_TIME_CODE_MODE_COMBO);
    // Out of range means entry 0 here, not the nearest entry. The bounds follow the lists: five
    // video modes give 0 to 4, four time code modes give 0 to 3.
    o.DlpUsfVideoMode = mode >= 0 && mode <= 4 ? mode : 0;
    o.DlpUsfTimeCodeMode = tc >= 0 && tc <= 3 ? tc : 0;
  }
  // Title and reel number are stored for each conversion that is not an MPEG-2 encode, whether or
  // not the format asks for them; if it does not, their edits are disabled and still hold the
  // empty texts from OnInitDialog.
  if (!bMpeg2) {
    o.DlpMovieTitle = m_strTitle;
    o.DlpReelNumber = m_strReel;
  }
  if (f.HasUi(FormatUi_AsksLanguage)) o.ExportXmlLanguage = m_strLanguage;
  if (f.HasUi(FormatUi_PageFrameRate)) o.ExportFrameRate = m_ctl.GetCurSel(IDC_CONV_FRAME_RATE_COMBO);
  return true;
}

// ---- EBU STL page ----

namespace {

// One entry of the subtitle language list. The code travels as the item's data and is stored in a
// single byte on saving, so it must lie between 0 and 255.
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
// The count follows from the ranges: one entry for 0, 43 for 0x01 to 0x2B and 59 for 0x45 to 0x7F
// make 103. A dropped or doubled row stops the build.
static_assert(std::size(kEbuLanguages) == 103);

// One country of the list. PackCountry reads the first three characters of pszCode without
// checking its length, so a code needs three characters.
struct EbuCountry {
  const char* pszCode;
  const char* pszName;
};
// The rows come from the included file, where each QUILLO_COUNTRY(code, name) expands to one
// initialiser. The macro is removed straight after, so it cannot reach other code.
constexpr EbuCountry kEbuCountries[] = {
#define QUILLO_COUNTRY(code, name) {code, name},
#include "formats/ui/EbuStlCountries.inc"
#undef QUILLO_COUNTRY
};
static_assert(std::size(kEbuCountries) == 228);

// Packs a three-letter code into the upper three bytes of a number and leaves the lowest byte 0:
// "FRA" gives 0x46524100. The header's CO value has to use this same layout, because the list
// entry is found by comparing the two. The casts through unsigned char keep a character above 0x7F
// from spreading its sign into the other bytes.
uint32_t PackCountry(const char* code) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8);
}

// Index i means the same header text in this array, in kTextLabels, in HeaderText and in m_texts.
// Reordering one of them alone would store texts under the wrong field without an error.
constexpr int kTextIds[10] = {IDC_EBU_PROGRAMME_TITLE_EDIT,      IDC_EBU_EPISODE_TITLE_EDIT,
                              IDC_EBU_TRANSLATED_PROGRAMME_EDIT, IDC_EBU_TRANSLATED_EPISODE_EDIT,
                              IDC_EBU_TRANSLATOR_NAME_EDIT,      IDC_EBU_TRANSLATOR_CONTACT_EDIT,
                              IDC_EBU_LIST_REFERENCE_EDIT,       IDC_EBU_PUBLISHER_EDIT,
                              IDC_EBU_EDITOR_NAME_EDIT,          IDC_EBU_EDITOR_CONTACT_EDIT};
constexpr const char* kTextLabels[10] = {
    "Original Programme Title:", "Original Episode Title:", "Translated Programme Title:",
    "Translated Episode Title:", "Translator's Name:", "Translator's Contact Details:",
    "Subtitle List Reference Code:", "Publisher:", "Editor's Name:", "Editor's Contact Details:"};

// Gives the address of the i-th text inside v, so one loop can load all ten and another can store
// them. The pointer is good as long as v is, and i must be 0 to 9, as it is not checked.
std::string* HeaderText(EbuStlHeaderValues& v, int i) {
  std::string* fields[10] = {&v.OPT, &v.OET, &v.TPT, &v.TET, &v.TN, &v.TCD, &v.SLR, &v.PUB, &v.EN, &v.ECD};
  return fields[i];
}

// Selects by the value attached to an entry, not by position. The language and country lists are
// sorted for display, so the position of an entry says nothing about its code.
void SelectByData(CControlModel& c, int nId, int nData) { c.SetCurSel(nId, c.FindItemData(nId, nData)); }

}  // namespace

int EbuStlLanguageCount() { return static_cast<int>(std::size(kEbuLanguages)); }
int EbuStlCountryCount() { return static_cast<int>(std::size(kEbuCountries)); }

void CExportEbuStlPage::BuildControls() {
  CControlModel& c = m_ctl;
  c.BeginGroup(IDC_EBU_DISPLAY_STANDARD_GROUP, "Display Standard");
  c.Add(CtlKind::Radio, IDC_EBU_OPEN_SUBTITLING_RADIO, "Open Subtitling");
  c.Add(CtlKind::Radio, IDC_EBU_TELETEXT_RADIO, "Level-1 Teletext", kCtlSameRow);
  c.AddRadioGroup({IDC_EBU_OPEN_SUBTITLING_RADIO, IDC_EBU_TELETEXT_RADIO});
  c.Add(CtlKind::Check, IDC_EBU_DOUBLE_HEIGHT_CHECK, "Double Height Characters");
  c.EndGroup();
  c.BeginGroup(IDC_EBU_GENERAL_SUBTITLE_INFORMATION_GROUP, "General Subtitle Information");
  // Label ids are counted up from IDC_EBU_INFO_FIRST_LABEL, so ten consecutive ids must stay
  // reserved for them. The 31-character limit is repeated in DoDataExchange.
  for (int i = 0; i < 10; ++i)
    AddLabeled(c, IDC_EBU_INFO_FIRST_LABEL + i, kTextLabels[i], CtlKind::Edit, kTextIds[i], kCtlStretch).nMaxChars = 31;
  c.EndGroup();
  c.BeginGroup(IDC_EBU_ENCODING_GROUP, "Encoding", kCtlColumnBreak);
  AddLabeled(c, 0, "File Encoding:", CtlKind::Combo, IDC_EBU_FILE_ENCODING_COMBO, kCtlStretch);
  AddLabeled(c, 0, "Subtitle Language:", CtlKind::Combo, IDC_EBU_SUBTITLE_LANGUAGE_COMBO, kCtlSorted | kCtlStretch);
  AddLabeled(c, 0, "Data Encoding:", CtlKind::Combo, IDC_EBU_DATA_ENCODING_COMBO, kCtlStretch);
  AddLabeled(c, 0, "Country of Origin:", CtlKind::Combo, IDC_EBU_COUNTRY_ORIGIN_COMBO, kCtlSorted | kCtlStretch);
  c.Add(CtlKind::Check, IDC_EBU_AUTO_ENCODING_CHECK, "Auto select Data Encoding Alphabet");
  c.EndGroup();
  c.BeginGroup(IDC_EBU_TIME_CODE_GROUP, "Time Code");
  AddLabeled(c, 0, "Time Code Start-of-Programme:", CtlKind::Edit, IDC_EBU_TIME_CODE_START_EDIT).nMaxChars = 11;
  c.Add(CtlKind::Label, IDC_EBU_START_HINT_TEXT, "", kCtlWrap | kCtlStretch);
  c.EndGroup();
}

void CExportEbuStlPage::DoDataExchange(CDataExchange& dx) {
  // The radio group comes first, so m_nDsc is already up to date if a later field fails its check;
  // OnCommand depends on that when it reads the display standard. The four lists are handled
  // outside this method, in OnInitDialog and SavePage.
  DDX_RadioGroup(dx, m_ctl, IDC_EBU_OPEN_SUBTITLING_RADIO, m_nDsc);
  DDX_Check(dx, IDC_EBU_DOUBLE_HEIGHT_CHECK, m_bDoubleHeight);
  for (int i = 0; i < 10; ++i) {
    DDX_Text(dx, kTextIds[i], m_texts[i]);
    DDV_MaxChars(dx, kTextIds[i], m_texts[i], 31);
  }
  DDX_Text(dx, IDC_EBU_TIME_CODE_START_EDIT, m_strTcp);
  DDV_MaxChars(dx, IDC_EBU_TIME_CODE_START_EDIT, m_strTcp, 11);
  DDX_Check(dx, IDC_EBU_AUTO_ENCODING_CHECK, m_bAutoCct);
}

void CExportEbuStlPage::OnInitDialog() {
  EbuStlHeaderValues& v = m_pOptions->EbuStlSettings;
  // A display standard other than 1 is shown as open subtitling, and SavePage then stores it as 0.
  m_nDsc = v.DSC == 1 ? 1 : 0;
  m_bDoubleHeight = v.bDoubleHeight;
  for (int i = 0; i < 10; ++i) m_texts[i] = *HeaderText(v, i);
  m_strTcp = v.TCP;
  const WizardDocFacts& d = Env().doc;
  // Shows two reference values beside the start time edit: the video's start time code, zero when
  // there is none, and the value from the last import. Neither is copied into the edit.
  m_ctl.SetText(IDC_EBU_START_HINT_TEXT,
                "Current Video Offset = " + std::string(d.bHasVideoStart ? d.strVideoStartTimeCode : "00:00:00:00") +
                    "\r\nLast Imported Value = " + m_pOptions->EbuStlImported.TCP);
  m_ctl.ResetContent(IDC_EBU_FILE_ENCODING_COMBO);
  // The code page number itself is the item data, so the value found and stored is 437 or 850 and
  // not a position in the list.
  const std::pair<const char*, int> kPages[] = {{"United States - Code Page 437", 437}, {"Multilingual - Code Page 850", 850},
                                                {"Portugal - Code Page 860", 860}, {"Canada-French - Code Page 863", 863},
                                                {"Nordic - Code Page 865", 865}};
  for (const auto& [name, cp] : kPages) m_ctl.AddString(IDC_EBU_FILE_ENCODING_COMBO, name, cp);
  m_ctl.ResetContent(IDC_EBU_SUBTITLE_LANGUAGE_COMBO);
  for (const EbuLanguage& l : kEbuLanguages) m_ctl.AddString(IDC_EBU_SUBTITLE_LANGUAGE_COMBO, l.pszName, l.nCode);
  m_ctl.ResetContent(IDC_EBU_DATA_ENCODING_COMBO);
  const char* kTables[] = {"Latin", "Latin/Cyrillic", "Latin/Arabic", "Latin/Greek", "Latin/Hebrew"};
  // Here position and data are equal: the header's CCT value 0 is "Latin" and 4 is "Latin/Hebrew",
  // so the order of kTables must not change.
  for (int i = 0; i < 5; ++i) m_ctl.AddString(IDC_EBU_DATA_ENCODING_COMBO, kTables[i], i);
  m_ctl.ResetContent(IDC_EBU_COUNTRY_ORIGIN_COMBO);
  for (const EbuCountry& c : kEbuCountries)
    m_ctl.AddString(IDC_EBU_COUNTRY_ORIGIN_COMBO, c.pszName, static_cast<int>(PackCountry(c.pszCode)));
  // The stored codes are looked up once all four lists are filled. SavePage reads the selections
  // back through the same item data.
  SelectByData(m_ctl, IDC_EBU_FILE_ENCODING_COMBO, v.CPN);
  SelectByData(m_ctl, IDC_EBU_SUBTITLE_LANGUAGE_COMBO, v.LC);
  SelectByData(m_ctl, IDC_EBU_DATA_ENCODING_COMBO, v.CCT);
  SelectByData(m_ctl, IDC_EBU_COUNTRY_ORIGIN_COMBO, static_cast<int>(v.CO));
  m_bAutoCct = v.bAutoCct;
  UpdateData(false);
  // Double height goes with teletext (1) alone. OnCommand repeats this line whenever a radio
  // button is clicked.
  m_ctl.Enable(IDC_EBU_DOUBLE_HEIGHT_CHECK, m_nDsc == 1);
}

void CExportEbuStlPage::OnCommand(int nId, CtlEvent ev) {
  if ((nId == IDC_EBU_OPEN_SUBTITLING_RADIO || nId == IDC_EBU_TELETEXT_RADIO) && ev == CtlEvent::Clicked) {
    // Brings the clicked radio button into m_nDsc before it is tested; the other fields are read
    // along with it, and the result of their checks is not used here.
    UpdateData(true);
    m_ctl.Enable(IDC_EBU_DOUBLE_HEIGHT_CHECK, m_nDsc == 1);
  } else if (nId == IDC_EBU_TIME_CODE_START_EDIT && ev == CtlEvent::KillFocus) {
    // With no document open there is no time-code mode to follow, so the text is put into
    // canonical form with mode 1.
    m_ctl.SetText(IDC_EBU_TIME_CODE_START_EDIT,
                  CanonicalTimeCode(m_ctl.Text(IDC_EBU_TIME_CODE_START_EDIT), Env().doc.bHasDocument ? DocMode() : 1));
  }
}

bool CExportEbuStlPage::SavePage(bool) {
  // The header record is written after the checks have passed, so a text or time code that is too
  // long leaves all stored values unchanged.
  if (!UpdateData(true)) return false;
  EbuStlHeaderValues& v = m_pOptions->EbuStlSettings;
  v.DSC = m_nDsc == 1 ? 1 : 0;
  for (int i = 0; i < 10; ++i) *HeaderText(v, i) = m_texts[i];
  v.TCP = m_strTcp;
  // A list without a selection keeps the stored value (an unusual imported code stays as it was).
  if (const int s = m_ctl.GetCurSel(IDC_EBU_FILE_ENCODING_COMBO); s >= 0)
    v.CPN = static_cast<uint16_t>(m_ctl.GetItemData(IDC_EBU_FILE_ENCODING_COMBO, s));
  if (const int s = m_ctl.GetCurSel(IDC_EBU_SUBTITLE_LANGUAGE_COMBO); s >= 0)
    v.LC = static_cast<uint8_t>(m_ctl.GetItemData(IDC_EBU_SUBTITLE_LANGUAGE_COMBO, s));
  if (const int s = m_ctl.GetCurSel(IDC_EBU_DATA_ENCODING_COMBO); s >= 0)
    v.CCT = static_cast<uint8_t>(m_ctl.GetItemData(IDC_EBU_DATA_ENCODING_COMBO, s));
  // The item data is an int, and converting it back to uint32_t restores the bits that PackCountry
  // produced.
  if (const int s = m_ctl.GetCurSel(IDC_EBU_COUNTRY_ORIGIN_COMBO); s >= 0)
    v.CO = static_cast<uint32_t>(m_ctl.GetItemData(IDC_EBU_COUNTRY_ORIGIN_COMBO, s));
  // Both flags are stored as exactly 0 or 1 in their byte, whatever non-zero value the check box
  // member holds. Double height is stored as the box stands, without regard to the display
  // standard.
  v.bAutoCct = static_cast<uint8_t>(m_bAutoCct ? 1 : 0);
  v.bDoubleHeight = static_cast<uint8_t>(m_bDoubleHeight ? 1 : 0);
  return true;
}
