// The formats' option steps of a batch run (see FormatOptionBindings.h).
#include "formats/FormatOptionBindings.h"

#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"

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
  if (format.pfnBindExport) format.pfnBindExport(v, options, device);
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
