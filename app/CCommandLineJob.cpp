// The batch job: the command-line options applied to the loaded document in a fixed order, then the export.
#include "app/CCommandLineJob.h"

#include <algorithm>
#include <string>

#include "app/BatchExitCodes.h"
#include "app/CMyCmdLineInfo.h"
#include "app/CStringTable.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CaptionEmbedSettings.h"
#include "document/RollUpToPopOn.h"
#include "document/CWordSubstitutionList.h"
#include "document/ExportOptions.h"
#include "document/ImportExportDispatch.h"
#include "document/ImportOptions.h"
#include "formats/FormatOptionBindings.h"
#include "formats/FormatRegistry.h"
#include "live/AppTekXmlImporter.h"
#include "live/CAutoTimeStamp.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Folders.h"
#include "platform/Reporter.h"

CCommandLineJob::CCommandLineJob(CQuilloDoc& doc, const CMyCmdLineInfo& options, ImportOptions& importOptions,
                                 ExportOptions& exportOptions, IReporter& reporter, CCaptionControl* pFacade)
    : m_doc(doc), m_opt(options), m_import(importOptions), m_export(exportOptions), m_reporter(reporter),
      m_pFacade(pFacade) {}

int CCommandLineJob::Run() {
  using Step = int (CCommandLineJob::*)();
  static constexpr Step kSteps[] = {
      &CCommandLineJob::ApplyAutoTimeStamp,  &CCommandLineJob::ApplyVideoSettings,
      &CCommandLineJob::ApplyTimeCodeConversion, &CCommandLineJob::ApplyTimeCodeRipple,
      &CCommandLineJob::ApplyStretchShrink,  &CCommandLineJob::ApplyNonLinearShrink,
      &CCommandLineJob::ApplyWordSubstitution, &CCommandLineJob::ApplyReformat,
      &CCommandLineJob::ApplyCaptionServices, &CCommandLineJob::ApplySnapVertical,
      &CCommandLineJob::CheckExportOptions,
  };
  for (Step step : kSteps) {
    const int result = (this->*step)();
    if (result != 0) return result;
  }
  FillExportOptions();
  return Export();
}

int CCommandLineJob::ApplyAutoTimeStamp() {
  if (m_opt.AutoTimeStamp.empty()) return 0;
  // The aligner measures from the video's offset at its frame rate: those two options first.
  DocVideoSettings& video = m_doc.m_video;
  if (!m_opt.VideoOffset.empty()) {
    video.m_bMovieOffsetSet = true;
    video.m_strMovieOffset = CTimecode(m_opt.VideoOffset, m_doc.GetTimeCodeMode()).GetText();
  }
  if (m_opt.VideoFrameRate >= 0 && m_opt.VideoFrameRate <= 7)
    video.m_nVideoFrameRate = static_cast<int16_t>(m_opt.VideoFrameRate);
  if (m_doc.GetRowCount() == 0) return 0;
  AutoTimeStampSettings settings;
  settings.strProgramFolder = m_pConfiguration ? m_pConfiguration->GetProgramFolder() : GetProgramFolder("");
  settings.strJavaLauncher = m_pConfiguration ? m_pConfiguration->m_JavaLauncherPath : std::string();
  settings.strTempFolder = m_strTempFolder;
  settings.bBatchMode = true;
  CAutoTimeStamp stamping(m_reporter, settings);
  stamping.Import(m_opt.AutoTimeStamp, m_doc);
  return stamping.CommandLineExitCode();
}

int CCommandLineJob::ApplyVideoSettings() {
  DocVideoSettings& video = m_doc.m_video;
  if (!m_opt.VideoFile.empty()) {
    video.m_strMoviePath.assign(m_opt.VideoFile.begin(), m_opt.VideoFile.end());
  }
  if (!m_opt.VideoOffset.empty()) {
    video.m_bMovieOffsetSet = true;
    video.m_strMovieOffset = CTimecode(m_opt.VideoOffset, m_doc.GetTimeCodeMode()).GetText();
  }
  if (m_opt.VideoFrameRate >= 0 && m_opt.VideoFrameRate <= 7)
    video.m_nVideoFrameRate = static_cast<int16_t>(m_opt.VideoFrameRate);
  if (m_opt.VideoTimeCodeMode >= 0) video.m_nVideoTimeCodeMode = static_cast<int16_t>(m_opt.VideoTimeCodeMode & 3);
  if (m_opt.VideoUseQt >= 0) {
    video.m_bQuickTimeEngine = m_opt.VideoUseQt > 0;
    video.m_bMediaFoundationEngine = m_opt.VideoUseQt == 0;
  }
  if (m_opt.VideoMode >= 0) m_doc.SetVideoMode(m_opt.VideoMode);
  return 0;
}

int CCommandLineJob::ApplyTimeCodeConversion() {
  // TcConvert: to a frame-rate code (0 23.976, 1 24, 2 25, 3 29.97 DF, 4 29.97 NDF, 5 50, 6 59.94 DF,
  // 7 59.94 NDF) from the code of the document's mode (NDF 4, DF 3, PAL 2, film 1).
  static constexpr int kCodeOfMode[] = {4, 3, 2, 1};
  const int nFromCode = kCodeOfMode[m_doc.GetTimeCodeMode() & 3];
  if (m_opt.TcConvert >= 0 && m_opt.TcConvert != nFromCode)
    m_doc.ConvertTimeCodes(nFromCode * 10 + m_opt.TcConvert, 0, "00:00:00:00");
  // TcConvert2: from-code x 10 + to-code, with the method and the start offset.
  if (m_opt.TcConvert2 >= 0) {
    const std::string anchor = m_opt.TcConvertOffset.empty() ? "00:00:00:00" : m_opt.TcConvertOffset;
    if (!m_doc.ConvertTimeCodes(m_opt.TcConvert2, m_opt.TcConvertClockTimes > 0 ? 1 : 0, anchor)) {
      m_reporter.Message("TcConvert2=" + std::to_string(m_opt.TcConvert2) + " is not a frame-rate conversion.",
                         ReportIcon::Error);
      return JOB_GENERAL_FAILURE;
    }
  }
  return 0;
}

int CCommandLineJob::ApplyTimeCodeRipple() {
  if (m_opt.TcRipple.empty()) return 0;
  int wrapped = 0;
  const int result = RippleTimeCodes(m_doc, m_opt.TcRipple, &wrapped);
  WarnWrapped(wrapped);
  return result;
}

int CCommandLineJob::ApplyStretchShrink() {
  if (m_opt.TcStretchShrink == 1 || m_opt.TcStretchShrink == 2) {
    int wrapped = 0;
    StretchShrinkTimeCodes(m_doc, m_opt.TcStretchShrink, &wrapped);
    WarnWrapped(wrapped);
  }
  return 0;
}

void CCommandLineJob::WarnWrapped(int nRow) {
  // One warning for the run: its first row that wrapped.
  if (nRow <= 0 || m_bWarnedWrap) return;
  m_bWarnedWrap = true;
  CTimecode t;
  m_doc.GetStartTime(nRow, t);
  m_warnings.push_back("row " + std::to_string(nRow) + ": its start time passed 24 hours and wrapped to " +
                       t.GetText() + ".");
}

int CCommandLineJob::ApplyNonLinearShrink() {
  if (m_opt.NonLinearTcShrink.empty()) return 0;
  std::string why;
  if (m_doc.NonLinearShrink(m_opt.NonLinearTcShrink, &why)) return 0;
  m_reporter.Message("NonLinearTcShrink: " + why, ReportIcon::Error);
  return JOB_GENERAL_FAILURE;
}

int CCommandLineJob::ApplyWordSubstitution() {
  if (m_opt.WordSubstitution.empty()) return 0;
  if (!m_pWordList || !m_pConfiguration) {
    m_reporter.Message("There is no word substitution list to apply.", ReportIcon::Error);
    return JOB_WORD_LIST_MISSING;
  }
  if (m_opt.MatchCase >= 0) m_pConfiguration->m_WordSubstitutionMatchCase = m_opt.MatchCase > 0 ? 1 : 0;
  // The file is loaded without the list's own error box; the job reports what went wrong with the path.
  // It goes into a list of the job's own, so a batch item of the editor leaves the editor's list as it is.
  CWordSubstitutionList list(m_pWordList->GetDefaultPath());
  const CWordSubstitutionList::LoadResult loaded = list.Load(m_opt.WordSubstitution, &m_reporter, false);
  if (loaded.nError == CWordSubstitutionList::ErrOpen) {
    m_reporter.Message(m_reporter.StringText(loaded.nError) + "\n" + m_opt.WordSubstitution +
                           (loaded.strWhy.empty() ? std::string() : ": " + loaded.strWhy),
                       ReportIcon::Error);
    return JOB_WORD_FILE_NOT_OPENED;
  }
  if (loaded.nError != 0) {
    m_reporter.Message(m_reporter.StringText(loaded.nError) + "\n" + m_opt.WordSubstitution, ReportIcon::Error);
    return JOB_WORD_FILE_MEMORY;
  }
  if (list.GetCount() == 0) {
    m_reporter.Message("The word substitution file holds no entries.\n" + m_opt.WordSubstitution, ReportIcon::Error);
    return JOB_WORD_LIST_EMPTY;
  }
  ::ApplyWordSubstitution(m_doc, list, m_pConfiguration->m_WordSubstitutionMatchCase != 0);
  return 0;
}

int CCommandLineJob::ApplyReformat() {
  // ReformatToCaptions 1: every row with a line longer than a caption row re-broken at 32 characters.
  if (m_opt.ReformatToCaptions > 0) m_doc.ReformatCaptions(std::string());
  // ReformatToPopOn n: roll-up rows gathered into pop-on captions of up to n lines.
  if (m_opt.ReformatToPopOn >= 0) {
    if (m_opt.ReformatToPopOn >= 1 && m_opt.ReformatToPopOn <= 4)
      ReformatDocumentToPopOn(m_doc, m_opt.ReformatToPopOn);
    else
      Warn("ReformatToPopOn takes 1 to 4 lines; " + std::to_string(m_opt.ReformatToPopOn) + " is ignored.");
  }
  // ConvertToPaintOn 1: every pop-on caption becomes paint-on; FirstCaptionPaintOn 1: the first one only.
  const bool bAll = m_opt.ConvertToPaintOn > 0, bFirst = m_opt.FirstCaptionPaintOn > 0;
  if (bAll || bFirst) {
    for (int r = 1; r <= m_doc.GetRowCount(); ++r) {
      CTimecode start;
      uint16_t mode = 0;
      if (!m_doc.GetStartTime(r, start) || !m_doc.GetDisplayMode(r, mode)) continue;
      if (mode == 0) m_doc.SetDisplayMode(r, 1);
      if (!bAll) break;
    }
  }
  return 0;
}

int CCommandLineJob::ApplyCaptionServices() {
  // Export608Service n: the current program goes out on CC n (1 to 4).
  if (m_opt.Export608Service >= 0) {
    if (m_opt.Export608Service >= 1 && m_opt.Export608Service <= 4)
      m_doc.SetProgramChannel(static_cast<uint16_t>(1u << (m_opt.Export608Service - 1)));
    else
      Warn("Export608Service takes 1 to 4 (CC1 to CC4); " + std::to_string(m_opt.Export608Service) + " is ignored.");
  }
  // Export708Service nn (1 to 6) and Export708Language nn (0 to 9): the DTVCC service and language that the
  // current program's 608 channel is transcoded into.
  const bool bService = m_opt.Export708Service >= 1 && m_opt.Export708Service <= 6;
  const bool bLanguage = m_opt.Export708Language >= 0 && m_opt.Export708Language <= 9;
  if (m_opt.Export708Service >= 0 && !bService)
    Warn("Export708Service takes 01 to 06; " + std::to_string(m_opt.Export708Service) + " is ignored.");
  if (m_opt.Export708Language >= 0 && !bLanguage)
    Warn("Export708Language takes 00 to 09; " + std::to_string(m_opt.Export708Language) + " is ignored.");
  if (bService || bLanguage) {
    CaptionEmbedSettings settings;
    m_doc.GetCaptionExportSettings(settings, true);
    CaptionEmbedProgram& program = settings.m_programs[std::clamp(m_doc.GetCurrentProgram(), 0, 5)];
    for (int c = 0; c < 4; ++c) {
      if (!(program.m_wChannelMask & (1u << c))) continue;
      if (bService) program.m_dwServiceMap = SetServiceByte(program.m_dwServiceMap, c, m_opt.Export708Service);
      if (bLanguage) program.m_dwLanguageMap = SetServiceByte(program.m_dwLanguageMap, c, m_opt.Export708Language);
    }
    m_doc.SetCaptionExportSettings(settings);
  }
  return 0;
}

uint32_t CCommandLineJob::SetServiceByte(uint32_t dwMap, int nChannel, int nValue) {
  // Bit 7 of the low byte marks a map as set; an unset one stands for the encoder's defaults.
  constexpr uint32_t kDefaultMap = 0x00020281;
  uint32_t map = (dwMap & 0x80) ? dwMap : kDefaultMap;
  const int shift = 8 * nChannel;
  map = (map & ~(0x3Fu << shift)) | (static_cast<uint32_t>(nValue & 0x3F) << shift);
  return map | 0x80;
}

int CCommandLineJob::ApplySnapVertical() {
  if (m_opt.SnapVertical >= 0 && m_opt.SnapVertical <= 2) m_doc.SnapVerticalPositions(m_opt.SnapVertical);
  return 0;
}

int CCommandLineJob::CheckExportOptions() {
  // An option the chosen export has no use for is accepted and named, once.
  // One it uses with a value outside what it takes is named with that range.
  if (const FormatDescriptor* format = FindFormat(m_opt.ExportType)) {
    for (const std::string& name : UnusedExportOptions(*format, CCmdLineOptionValues(m_opt)))
      Warn("The option " + name + " has no use for export type " + std::to_string(m_opt.ExportType) +
           " and is ignored.");
    for (const std::string& line : ExportOptionRangeWarnings(*format, CCmdLineOptionValues(m_opt))) Warn(line);
  }
  return 0;
}

void CCommandLineJob::Warn(const std::string& strText) { m_reporter.Message(strText, ReportIcon::Warning); }

void CCommandLineJob::FillExportOptions() {
  ExportOptions& e = m_export;
  e.ExportFileType = m_opt.ExportType;
  e.ExportFile = m_opt.ExportOutFile;
  e.ExportInputFile = m_opt.ExportInFile;
  if (m_opt.ExportVideoFrameRate >= 0 && m_opt.ExportVideoFrameRate <= 7) {
    e.ExportFrameRate = m_opt.ExportVideoFrameRate;
    e.ExportHdFrameRate = m_opt.ExportVideoFrameRate;
  } else if (m_doc.m_nTimesFrameRate >= 0 && m_doc.m_nTimesFrameRate <= 7) {
    // The times are frames of the rate the import read them at: real times are written at that rate.
    e.ExportFrameRate = m_doc.m_nTimesFrameRate;
    e.ExportHdFrameRate = m_doc.m_nTimesFrameRate;
  } else if (m_doc.m_video.m_bFrameRateOfMovie && m_opt.VideoFrameRate < 0 && m_doc.m_video.m_nVideoFrameRate >= 0 &&
             m_doc.m_video.m_nVideoFrameRate <= 7) {
    // Not given: captions read from a movie keep the movie's frame rate.
    e.ExportFrameRate = m_doc.m_video.m_nVideoFrameRate;
  } else {
    // Without ExportVideoFrameRate the real rate of the times agrees with a 25 or 24 frame document (an EBU
    // STL file at 25 or 24 fps, say): its frame counts are not turned into seconds at an NTSC rate. A rate
    // of the document's own family stands.
    const int mode = m_doc.GetTimeCodeMode();
    if (mode == TC_MODE_PAL && e.ExportFrameRate != 2 && e.ExportFrameRate != 5) e.ExportFrameRate = 2;
    if (mode == TC_MODE_FILM && e.ExportFrameRate != 3 && e.ExportFrameRate != 4) e.ExportFrameRate = 3;
  }
  if (m_opt.SmpteTt16x9 >= 0) e.SmpteTt16x9 = m_opt.SmpteTt16x9 > 0 ? 1 : 0;
  if (m_opt.PreserveTempFiles >= 0) e.ManzanitaPreserveTempFiles = m_opt.PreserveTempFiles > 0 ? 1 : 0;
  e.EnaDvdDir = 1;
  // The SCC family.
  if (m_opt.Semicolon >= 0) e.SccUseSemicolonForFrames = m_opt.Semicolon > 0 ? 1 : 0;
  if (m_opt.Export3FrameComp >= 0) e.Export3FrameCompensation = m_opt.Export3FrameComp > 0 ? 1 : 0;
  if (!m_opt.CaptionDataLowestLimit.empty()) e.CaptionDataLowestLimit = m_opt.CaptionDataLowestLimit;
  // Values other writers read.
  if (m_opt.OmitCueSettings >= 0) e.OmitCueSettings = m_opt.OmitCueSettings;
  if (m_opt.ExportTeletextPage >= 0) e.TeletextPage = m_opt.ExportTeletextPage;
  if (m_opt.TeletextVancLineF1 >= 0) e.TeletextVancLineF1 = m_opt.TeletextVancLineF1;
  if (m_opt.TeletextVancLineF2 >= 0) e.TeletextVancLineF2 = m_opt.TeletextVancLineF2;
  if (m_opt.TeletextDoubleHeight >= 0) e.TeletextDoubleHeight = m_opt.TeletextDoubleHeight;
  if (m_opt.TeletextVbiLineF1 >= 0) e.TeletextVbiLineF1 = m_opt.TeletextVbiLineF1;
  if (m_opt.TeletextVbiLineF2 >= 0) e.TeletextVbiLineF2 = m_opt.TeletextVbiLineF2;
  if (m_opt.TeletextFiller >= 0) e.TeletextFillerType = m_opt.TeletextFiller;
  if (m_opt.TeletextNationalOption >= 0) e.TeletextNationalOption = m_opt.TeletextNationalOption;
  if (!m_opt.ExportXmlTitle.empty()) e.DlpMovieTitle = m_opt.ExportXmlTitle;
  if (!m_opt.ExportXmlReelNumber.empty()) e.DlpReelNumber = m_opt.ExportXmlReelNumber;
  if (m_opt.XmlLanguageGiven) e.ExportXmlLanguage = m_opt.ExportXmlLanguage;
  if (m_opt.UseManzanita >= 0) e.UseManzanita = m_opt.UseManzanita;
  if (!m_opt.ManzanitaTemplateConfigFile.empty()) {
    e.UseManzanitaTemplate = 1;
    e.ManzanitaTemplateConfigFile = m_opt.ManzanitaTemplateConfigFile;
  }
}

int CCommandLineJob::Export() {
  const FormatDescriptor* format = FindFormat(m_opt.ExportType);
  if (!format || !format->CanExport()) {
    m_reporter.Message("Export type " + std::to_string(m_opt.ExportType) + " is not available in this build.",
                       ReportIcon::Error);
    return BatchExitCodeOf(kErrFormatNotAvailable, BatchPhase::Export);
  }
  // The format's own options, and what it asks of the device facade for the run.
  FormatDeviceRequest device;
  BindExportOptions(*format, CCmdLineOptionValues(m_opt), m_export, device);
  if (m_pFacade && device.nSelectDeviceType >= 0) {
    m_pFacade->SelectDevice(device.nSelectDeviceType, true);
    if (device.bDefaultRowWidth) m_pFacade->SetDefaultRowWidth();
  }
  FormatContext ctx(m_reporter);
  if (m_pFacade) m_pFacade->FillFormatContext(ctx);
  ctx.pMedia = m_pMedia;
  ctx.pImages = m_pImages;
  ctx.pAppTekXml = &AppTekXmlService();
  ctx.strTempFolder = m_strTempFolder;
  ctx.bPreserveTempFiles = m_bPreserveTempFiles;
  // BlankFrames N: blank frames between captions for this run, for the writers that leave them.
  if (m_opt.BlankFrames >= 0) {
    ctx.device.bEnaBlankFrames = true;
    ctx.device.nBlankFrames = m_opt.BlankFrames;
  }
  CByteSink sink;
  sink.SpoolTo(m_export.ExportFile);  // when it cannot, the save below says why
  const int error = ExportDocument(m_doc, &GetDocFormatTable(), m_opt.ExportType, m_export, sink, ctx);
  // A failed export leaves no file behind, not even the part written before the failure.
  if (error != 0 && error != kFormatNoOutput) m_nExportError = error;
  if (error != 0) {
    if (!ctx.strFailureReason.empty())
      m_reporter.Message(std::string(LoadStringText(kErrExportFailed)) + "\n\n" + m_export.ExportFile + ": " +
                             ctx.strFailureReason,
                         ReportIcon::Error);
    return BatchExitCodeOf(error, BatchPhase::Export);
  }
  std::string why;
  // The last file saved completes the run: a signal after its rename ends nothing.
  if (m_bEndsRun)
    SetRunCompletingSave(sink.SideFiles().empty()
                             ? m_export.ExportFile
                             : CByteSink::SidePath(m_export.ExportFile, sink.SideFiles().back().strExtension));
  if (!sink.SaveAs(m_export.ExportFile, &why)) {
    m_reporter.Message(std::string(LoadStringText(kErrExportFailed)) + "\n\n" + m_export.ExportFile + ": " + why,
                       ReportIcon::Error);
    m_nExportError = kErrFormatOutputFile;
    return BatchExitCodeOf(kErrFormatOutputFile, BatchPhase::Export);
  }
  for (const CByteSink::SideFile& side : sink.SideFiles()) {
    const std::string path = CByteSink::SidePath(m_export.ExportFile, side.strExtension);
    if (!CAtomicFile::SaveWholeFile(path, side.bytes, &why)) {
      m_reporter.Message(std::string(LoadStringText(kErrExportFailed)) + "\n\n" + path + ": " + why, ReportIcon::Error);
      m_nExportError = kErrFormatOutputFile;
      return BatchExitCodeOf(kErrFormatOutputFile, BatchPhase::Export);
    }
  }
  // Written whole with a fallback the format names (its message said which): that error's exit code.
  return BatchExitCodeOf(ctx.nCompletedWithError, BatchPhase::Export);
}
