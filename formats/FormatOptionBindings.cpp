// The formats' option steps of a batch run (see FormatOptionBindings.h).
#include "formats/FormatOptionBindings.h"

#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// FontColor: the caption colours a web page's style can name.
bool CaptionFontColour(const std::string& name, COLORREF& colour) {
  struct Named {
    const char* pszName;
    COLORREF colour;
  };
  static constexpr std::array<Named, 7> kColours = {{{"blue", RichTextRgb(0, 0, 255)},
                                                      {"cyan", RichTextRgb(0, 255, 255)},
                                                      {"green", RichTextRgb(0, 255, 0)},
                                                      {"magenta", RichTextRgb(255, 0, 255)},
                                                      {"red", RichTextRgb(255, 0, 0)},
                                                      {"yellow", RichTextRgb(255, 255, 0)},
                                                      {"white", RichTextRgb(255, 255, 255)}}};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const Named& n : kColours)
    if (lower == n.pszName) {
      colour = n.colour;
      return true;
    }
  return false;
}

// FontName, FontSize (points), FontColor: the caption font of the web pages; NumCapLines the roll-up lines
// they show at once.
void BindCaptionFont(const IOptionValues& v, WebCastOptions& w) {
  CHARFORMATW& font = w.CaptionFont;
  if (const std::string name = v.Text("FontName"); !name.empty()) font.SetFaceName(Utf8ToUtf16(name));
  if (const int size = v.Int("FontSize"); size > 0) font.yHeight = size * 20;
  if (COLORREF colour = 0; CaptionFontColour(v.Text("FontColor"), colour))
    font.crTextColor = (font.crTextColor & ~0xFFFFFFu) | colour;
  if (const int lines = v.Int("NumCapLines"); lines >= 1 && lines <= 10) w.MaxRollUpLines = lines;
}

// FontBold, FontItalic: the weight and style of that font, for the pages that write them.
void BindFontStyle(const IOptionValues& v, WebCastOptions& w) {
  CHARFORMATW& font = w.CaptionFont;
  if (const int bold = v.Int("FontBold"); bold >= 0)
    font.dwEffects = bold > 0 ? font.dwEffects | CFE_BOLD : font.dwEffects & ~CFE_BOLD;
  if (const int italic = v.Int("FontItalic"); italic >= 0)
    font.dwEffects = italic > 0 ? font.dwEffects | CFE_ITALIC : font.dwEffects & ~CFE_ITALIC;
}

// The Media Player page's layout: WmpWidth and WmpHeight the video size, WmpMargin the margin around it,
// WmpBorder the border, WmpCapAreaHeight the caption area's height, WmpAutoSize the player's auto-size,
// WmpAsx 1 an ASX playlist rather than an HTML page, WmpV6 1 the version 6 page rather than the version 7 one.
void BindWebCastLayout(const IOptionValues& v, WebCastOptions& w) {
  if (const int width = v.Int("WmpWidth"); width > 0) w.nVideoRight = w.nVideoLeft + width;
  if (const int height = v.Int("WmpHeight"); height > 0) w.nVideoBottom = w.nVideoTop + height;
  if (const int margin = v.Int("WmpMargin"); margin >= 0) w.LeftMarg = w.TopMarg = w.RightMarg = w.BottomMarg = margin;
  if (const int border = v.Int("WmpBorder"); border >= 0) w.BorderSize = border;
  if (const int area = v.Int("WmpCapAreaHeight"); area > 0) w.CaptionAreaHeight = area;
  if (const int autoSize = v.Int("WmpAutoSize"); autoSize >= 0) w.VideoAutoSize = autoSize > 0 ? 1 : 0;
  if (const int asx = v.Int("WmpAsx"); asx >= 0) w.WMPTypeHTML = asx > 0 ? 0 : 1;
  if (const int v6 = v.Int("WmpV6"); v6 >= 0) w.WMPType2 = v6 > 0 ? 0 : 1;
}

// The timed-text exports' time expressions (0 frames, 1 milliseconds): SMPTE-TT's, or the IMSC documents'.
void BindTimeCodeFormat(const FormatDescriptor& format, const IOptionValues& v, ExportOptions& e) {
  const int form = v.Int("ExportTimeCodeFormat");
  if (form != 0 && form != 1) return;
  if (format.nId == 75) e.SmpteTtTimeCodeFormat = form;
  else e.TtmlTimeCodeFormat = form;
}

// Which option groups an export reads: what its descriptor says.
bool Reads(const FormatDescriptor& f, uint32_t nGroup) { return (f.nReads & nGroup) != 0; }
bool UsesWebCastLayout(const FormatDescriptor& f) { return Reads(f, FormatReads_WebPageLayout); }
bool UsesCaptionFont(const FormatDescriptor& f) { return Reads(f, FormatReads_CaptionFont); }
bool UsesFontStyle(const FormatDescriptor& f) { return Reads(f, FormatReads_FontStyle); }
bool UsesSmpteTtFontSize(const FormatDescriptor& f) { return Reads(f, FormatReads_TtFontSize); }
bool UsesTimeCodeFormat(const FormatDescriptor& f) { return Reads(f, FormatReads_TimeCodeFormat); }
bool UsesTeletext(const FormatDescriptor& f) { return Reads(f, FormatReads_Teletext); }
bool UsesRemux(const FormatDescriptor& f) { return Reads(f, FormatReads_Remux); }
bool UsesXmlTitle(const FormatDescriptor& f) { return Reads(f, FormatReads_XmlTitle); }
bool UsesVideoSettings(const FormatDescriptor& f) { return Reads(f, FormatReads_VideoSettings); }
bool UsesCaptionLimit(const FormatDescriptor& f) { return Reads(f, FormatReads_CaptionLimit); }
bool UsesUsfVideoMode(const FormatDescriptor& f) { return Reads(f, FormatReads_UsfVideoMode); }
bool Uses608Channel(const FormatDescriptor& f) {
  return f.pFunctions && (f.pFunctions->nCapabilities & FormatCap_Channels) != 0;
}
bool Uses708Service(const FormatDescriptor& f) {
  return f.pFunctions && (f.pFunctions->nOptions & FormatOpt_Cea708Service) != 0;
}
bool Uses708Language(const FormatDescriptor& f) {
  return f.pFunctions && (f.pFunctions->nOptions & FormatOpt_Cea708Language) != 0;
}
bool UsesProgressive(const FormatDescriptor& f) {
  return f.pFunctions && (f.pFunctions->nOptions & FormatOpt_Progressive) != 0;
}
// The export's second input, or the input its batch rule asks for.
bool UsesInputFile(const FormatDescriptor& f) {
  return f.eSecondInput != FormatSecondInput::None || f.eInputRule != ExportInputRule::None;
}
// The image layer's exports lay subtitles out with the subtitle style (app/BatchSubtitleStyle).
bool UsesSubtitleStyle(const FormatDescriptor& f) { return f.Has(FormatBatch_NeedsMediaOrImages) && !f.IsMediaFormat(); }
// The options of a format's own option step.
bool UsesStyleFile(const FormatDescriptor& f) { return f.pfnBindExport == BindExportDfxp; }
bool UsesEbuStl(const FormatDescriptor& f) { return f.pfnBindExport == BindExportEbuStl; }
bool UsesDoubleHeight(const FormatDescriptor& f) { return UsesEbuStl(f) || UsesTeletext(f); }
bool UsesSmiOnly(const FormatDescriptor& f) { return f.pfnBindExport == BindExportMediaPlayer; }
bool UsesWebVtt(const FormatDescriptor& f) { return f.pfnBindExport == BindExportWebVtt; }
// Options no export reads (the command line takes them, nothing uses them): always named.
bool ReadByNoExport(const FormatDescriptor&) { return false; }

// The export options whose use depends on the export, and which exports use them.
struct ExportOptionUse {
  const char* pszName;
  bool bText;
  bool (*pfnUsedBy)(const FormatDescriptor&);
};
constexpr ExportOptionUse kExportOptionUses[] = {
    {"ExportInFile", true, UsesInputFile},       {"ExportProgressive", false, UsesProgressive},
    {"VideoUseQt", false, UsesVideoSettings},    {"DfxpStyleFile", true, UsesStyleFile},
    {"WmpV6", false, UsesWebCastLayout},         {"WmpAsx", false, UsesWebCastLayout},
    {"WmpWidth", false, UsesWebCastLayout},      {"WmpHeight", false, UsesWebCastLayout},
    {"WmpMargin", false, UsesWebCastLayout},     {"WmpBorder", false, UsesWebCastLayout},
    {"WmpCapAreaHeight", false, UsesWebCastLayout}, {"WmpAutoSize", false, UsesWebCastLayout},
    {"FontName", true, UsesCaptionFont},         {"FontSize", false, UsesCaptionFont},
    {"FontColor", true, UsesCaptionFont},        {"FontBold", false, UsesFontStyle},
    {"FontItalic", false, UsesFontStyle},        {"NumCapLines", false, UsesCaptionFont},
    {"MccFrameRate", false, ReadByNoExport},     {"UseManzanita", false, UsesRemux},
    {"WmpSmiOnly", false, UsesSmiOnly},          {"ManzanitaTemplateConfigFile", true, UsesRemux},
    {"SmpteTtFontSize", false, UsesSmpteTtFontSize}, {"VideoBlankColor", true, ReadByNoExport},
    {"SubFgColor", true, UsesSubtitleStyle},     {"SubBgOpacity", false, UsesSubtitleStyle},
    {"SubCharOutlineWidth", false, UsesSubtitleStyle}, {"Export608Service", false, Uses608Channel},
    {"Export708Service", false, Uses708Service}, {"Export708Language", false, Uses708Language},
    {"EbuStlTeletext", false, UsesEbuStl},       {"SubMarginL", false, UsesSubtitleStyle},
    {"SubMarginR", false, UsesSubtitleStyle},    {"SubMarginT", false, UsesSubtitleStyle},
    {"SubMarginB", false, UsesSubtitleStyle},    {"CaptionDataLowestLimit", true, UsesCaptionLimit},
    {"ExportTeletextPage", false, UsesTeletext}, {"TeletextVancLineF1", false, UsesTeletext},
    {"TeletextVancLineF2", false, UsesTeletext}, {"TeletextDoubleHeight", false, UsesDoubleHeight},
    {"TeletextVbiLineF1", false, UsesTeletext},  {"TeletextVbiLineF2", false, UsesTeletext},
    {"TeletextFiller", false, UsesTeletext},     {"OmitCueSettings", false, UsesWebVtt},
    {"TeletextNationalOption", false, UsesTeletext}, {"WebVttSubtitleMode", false, UsesWebVtt},
    {"ImportUsfVideoMode", false, UsesUsfVideoMode}, {"ExportXmlTitle", true, UsesXmlTitle},
    {"ExportXmlReelNumber", true, UsesXmlTitle}, {"ExportTimeCodeFormat", false, UsesTimeCodeFormat},
};

}  // namespace

void BindImportOptions(const FormatDescriptor& format, const IOptionValues& v, ImportOptions& imp) {
  imp.ImportFileType = format.nId;
  imp.ImportFile = v.Text("ImportFile");
  // A caption channel or service (0 to 9), or 50: the teletext of the page ImportTeletextPage names.
  const int service = v.Int("ImportService");
  if ((service >= 0 && service <= 9) || service == 50) imp.ImportService = service;
  imp.SmpteImportNoRaw = v.Int("NoRaw608Section") > 0 ? 1 : 0;
  // The import frame rate: from ImportTimeCodeMode (2 gives 2, 3 gives 4, else 1), then VideoFrameRate.
  const int mode = v.Int("ImportTimeCodeMode");
  imp.ImportFrameRate = mode == 2 ? 2 : mode == 3 ? 4 : 1;
  const int rate = v.Int("VideoFrameRate");
  if (rate >= 0 && rate <= 7) imp.ImportFrameRate = rate;
  if (v.Int("Correct608OverIndent") > 0) imp.Correct608OverIndent = 1;
  const int sofni = v.Int("SoftniDos");
  if (sofni >= 0) imp.TransSofniChars = sofni == 1 ? 1 : 0;
  imp.Import3FrameCompensation = 0;
  (format.pfnBindImport ? format.pfnBindImport : BindImportDefault)(v, imp);
}

void BindExportOptions(const FormatDescriptor& format, const IOptionValues& v, ExportOptions& options,
                       FormatDeviceRequest& device) {
  if (UsesWebCastLayout(format)) BindWebCastLayout(v, options.WebCast);
  if (UsesCaptionFont(format)) BindCaptionFont(v, options.WebCast);
  if (UsesFontStyle(format)) BindFontStyle(v, options.WebCast);
  if (const int size = v.Int("SmpteTtFontSize"); UsesSmpteTtFontSize(format) && size >= 1 && size <= 199)
    options.WebCast.SmpteTtFontSize = size;
  if (UsesTimeCodeFormat(format)) BindTimeCodeFormat(format, v, options);
  if (UsesProgressive(format) && v.Int("ExportProgressive") >= 0) options.AafMode = v.Int("ExportProgressive") > 0 ? 1 : 0;
  // ImportUsfVideoMode: the picture of the USF conversion (0 1080i, 1 1080p, 2 720p, 3 NTSC, 4 PAL).
  if (const int mode = v.Int("ImportUsfVideoMode"); UsesUsfVideoMode(format) && mode >= 0 && mode <= 4)
    options.DlpUsfVideoMode = mode;
  if (format.pfnBindExport) format.pfnBindExport(v, options, device);
}

std::vector<std::string> UnusedExportOptions(const FormatDescriptor& format, const IOptionValues& v) {
  std::vector<std::string> unused;
  for (const ExportOptionUse& use : kExportOptionUses) {
    const bool bGiven = use.bText ? !v.Text(use.pszName).empty() : v.Int(use.pszName) >= 0;
    if (bGiven && !use.pfnUsedBy(format)) unused.emplace_back(use.pszName);
  }
  return unused;
}

std::vector<std::string> ExportOptionRangeWarnings(const FormatDescriptor& format, const IOptionValues& v) {
  std::vector<std::string> warnings;
  const auto outside = [&](const char* name, int lowest, int highest, const char* what) {
    const int n = v.Int(name);
    if (n >= 0 && (n < lowest || n > highest))
      warnings.push_back(std::string(name) + " takes " + what + "; " + std::to_string(n) + " is ignored.");
  };
  if (UsesSmpteTtFontSize(format)) outside("SmpteTtFontSize", 1, 199, "1 to 199 (percent)");
  if (UsesTimeCodeFormat(format)) outside("ExportTimeCodeFormat", 0, 1, "0 (frames) or 1 (milliseconds)");
  if (UsesCaptionFont(format)) {
    outside("NumCapLines", 1, 10, "1 to 10 lines");
    if (const std::string colour = v.Text("FontColor"); !colour.empty()) {
      COLORREF c = 0;
      if (!CaptionFontColour(colour, c))
        warnings.push_back("FontColor takes blue, cyan, green, magenta, red, yellow or white; " + colour +
                           " is ignored.");
    }
  }
  if (UsesUsfVideoMode(format)) outside("ImportUsfVideoMode", 0, 4, "0 to 4 (1080i, 1080p, 720p, NTSC, PAL)");
  return warnings;
}

void BindImportDefault(const IOptionValues& v, ImportOptions& imp) {
  if (v.Int("SmpteTt16x9") >= 1) imp.SmpteImport16x9 = 1;
}

void BindImportItt(const IOptionValues& v, ImportOptions& imp) {
  imp.SmpteImportNoRaw = 1;
  BindImportTimedTextMode(v, imp);
}

void BindImportTriggerList(const IOptionValues& v, ImportOptions& imp) {
  BindImportDefault(v, imp);
  imp.ImportFile = v.Text("CC4Triggers");
  // Relative trigger times are offsets from the start of the MPEG stream an MPEG-2 export is given.
  imp.TriggerExportType = v.Int("ExportType");
  imp.TriggerUseManzanita = v.Int("UseManzanita") > 0 ? v.Int("UseManzanita") : 0;
  imp.TriggerMpegFile = v.Text("ExportInFile");
  imp.TriggerTempFolder = v.Text("TempFolder");
}

void BindImportMediaRetrieve(const IOptionValues& v, ImportOptions& imp) {
  BindImportTeletextPage(v, imp);
  imp.ImportStartTimeCode = v.Text("ImportStartTimeCode");
}

void BindImportFreeText(const IOptionValues& v, ImportOptions& imp) {
  BindImportDefault(v, imp);
  imp.AsciiFileType = 0;
}

void BindImportTeletextPage(const IOptionValues& v, ImportOptions& imp) {
  BindImportDefault(v, imp);
  const int page = v.Int("ImportTeletextPage");
  if (page >= 100 && page <= 899) {
    imp.ImportService = 50;
    imp.ImportTeletextPage = page;
  }
}

void BindImportTimedText(const IOptionValues& v, ImportOptions& imp) {
  BindImportDefault(v, imp);
  // Batch mode ignores every TTML style unless its option is given as 0.
  imp.SmpteImportIgnoreFontFamily = v.Int("IgnoreTtmlFontFamily") == 0 ? 0 : 1;
  imp.SmpteImportIgnoreFontSize = v.Int("IgnoreTtmlFontSizes") == 0 ? 0 : 1;
  imp.SmpteImportIgnoreFontColor = v.Int("IgnoreTtmlFontColor") == 0 ? 0 : 1;
  imp.SmpteImportIgnoreFontOutline = v.Int("IgnoreTtmlFontOutline") == 0 ? 0 : 1;
  imp.SmpteImportIgnoreBackground = v.Int("IgnoreTtmlBackground") == 0 ? 0 : 1;
  imp.SmpteImportIgnoreVideoMode = v.Int("IgnoreTtmlVideoMode") == 0 ? 0 : 1;
  BindImportTimedTextMode(v, imp);
}

void BindImportTimedTextMode(const IOptionValues& v, ImportOptions& imp) {
  // The time-code mode and the frame rate of a timed-text import follow these when given.
  const int mode = v.Int("ImportTimeCodeMode");
  imp.BatchTimeCodeMode = mode >= 0 ? (mode & 3) : -1;
  const int rate = v.Int("VideoFrameRate");
  imp.BatchVideoFrameRate = rate >= 0 && rate <= 7 ? rate : -1;
}

void BindImportScc(const IOptionValues& v, ImportOptions& imp) {
  BindImportDefault(v, imp);
  imp.Import3FrameCompensation = v.Int("Import3FrameComp") >= 1 ? 1 : 0;
}

void BindImportWebTvTriggerList(const IOptionValues& v, ImportOptions& imp) {
  BindImportDefault(v, imp);
  imp.ExportStartTimeCode = v.Text("ExportStartTimeCode");
  imp.ExportEndTimeCode = v.Text("ExportEndTimeCode");
}

void BindExportEbuStl(const IOptionValues& v, ExportOptions& e, FormatDeviceRequest&) {
  // EbuStlTeletext 1 writes Level-1 teletext subtitles; TeletextDoubleHeight doubles their lines.
  const int teletext = v.Int("EbuStlTeletext");
  if (teletext >= 0) e.EbuStlSettings.DSC = teletext == 1 ? 1 : 0;
  const int dh = v.Int("TeletextDoubleHeight");
  if (dh >= 0) e.EbuStlSettings.bDoubleHeight = dh > 0 ? 1 : 0;
}

void BindExportDfxp(const IOptionValues& v, ExportOptions& e, FormatDeviceRequest&) {
  // DfxpStyleFile PATH: the lines of that file are the styling of this run (its failures are the writer's).
  const std::string path = v.Text("DfxpStyleFile");
  if (path.empty()) return;
  e.WebCast.DfxpStyleFile = path;
  e.WebCast.DfxpStyleFileEnable = 1;
}

void BindExportWebVtt(const IOptionValues& v, ExportOptions&, FormatDeviceRequest& device) {
  // WebVttSubtitleMode 1: the cues are laid out as subtitles (the generic subtitle device and its default row
  // width) rather than as line-21 captions.
  if (v.Int("WebVttSubtitleMode") == 1) {
    device.nSelectDeviceType = kCapDevGenericSubtitles;
    device.bDefaultRowWidth = true;
  }
}

void BindExportMediaPlayer(const IOptionValues& v, ExportOptions& e, FormatDeviceRequest&) {
  // WmpSmiOnly 1: the SAMI file alone, without the player page or playlist.
  if (v.Int("WmpSmiOnly") >= 0) e.WmpSmiOnly = v.Int("WmpSmiOnly") > 0 ? 1 : 0;
}

void BindExportNleRange(const IOptionValues& v, ExportOptions& e, FormatDeviceRequest&) {
  const std::string start = v.Text("ExportStartTimeCode"), end = v.Text("ExportEndTimeCode");
  if (!start.empty()) e.NleTimeCodeOffset = start;
  if (!end.empty()) e.NleTimeCodeEnd = end;
}
