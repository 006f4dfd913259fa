// Application start-up and shutdown, batch mode: the part of the application object without windows,
// video or media.
#include "app/CBatchApp.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/BatchExitCodes.h"
#include "app/BatchSubtitleStyle.h"
#include "app/CCommandLineJob.h"
#include "app/CStringTable.h"
#include "app/CommandLineValidation.h"
#include "devices/CCaptionControl.h"
#include "devices/CMagniCoder.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"
#include "document/ImportExportDispatch.h"
#include "formats/FormatOptionBindings.h"
#include "formats/FormatRegistry.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "formats/timedtext/CSmpteTt.h"
#include "live/AppTekXmlImporter.h"
#include "platform/CSettingsStore.h"
#include "platform/Folders.h"
#include "video/export/CImageSubtitleExport.h"

namespace {

bool IsRegularOrExisting(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// TRUE when the current program has a row with a start time or caption text; the empty rows a program
// gets when it has none do not count.
bool HasCaptionRows(const CQuilloDoc& doc) {
  for (int row = 1; row <= doc.GetRowCount(); ++row) {
    CTimecode t;
    if (doc.GetStartTime(row, t)) return true;
    std::string rtf;
    if (doc.GetRowText(row, rtf) && !rtf.empty() && !doc.IsRichTextEmpty(rtf)) return true;
  }
  return false;
}

}  // namespace

CBatchApp::CBatchApp() : m_reporter([this](const std::string& line) { WriteLog(line); }) {}

CBatchApp::~CBatchApp() = default;

IMediaCaptionLayer* CBatchApp::GetMediaLayer() const {
  return m_pMediaOverride ? m_pMediaOverride : m_pMediaLayer.get();
}

void CBatchApp::FillFormatContext(FormatContext& ctx) const {
  if (m_pCaptionControl) m_pCaptionControl->FillFormatContext(ctx);
  ctx.pMedia = GetMediaLayer();
  ctx.pAppTekXml = &AppTekXmlService();
  if (m_pConfiguration) {
    ctx.strTempFolder = m_pConfiguration->GetTempFolder();
    ctx.bPreserveTempFiles = m_pConfiguration->m_bPreserveTempFiles;
  }
}

IImageSubtitleLayer* CBatchApp::BatchImageLayer(const CMyCmdLineInfo& options) {
  // Only the jobs that export through it make it (no other format the converter runs calls an image layer);
  // nothing of the font libraries is touched before the export measures its first row.
  if (!CTextSubtitleLayer::Serves(options.ExportType)) return nullptr;
  if (!m_pTextLayer) m_pTextLayer = std::make_unique<CTextSubtitleLayer>();
  if (m_pConfiguration) m_pTextLayer->settings.nVideoMode = m_pConfiguration->m_VideoMode;
  ApplyBatchSubtitleStyle(m_pTextLayer->settings, options, LastImportedTtStyle());
  return m_pTextLayer.get();
}

bool CBatchApp::InitInteractive() {
  m_nInteractiveExit = 1;
  return false;
}

int CBatchApp::Run(const std::vector<std::string>& args) {
  if (InitInstance(args) && !m_bCommandLineMode) RunInteractive();
  const int nResult = ExitInstance();
  // Every batch failure says something on standard error; an id above 255 is printed with its text below.
  if (m_bCommandLineMode && nResult > 0 && nResult <= 255 && m_reporter.ErrorsShown() == 0)
    m_reporter.Message("Error: exit code " + std::to_string(nResult) + ": the run failed without a reason.",
                       ReportIcon::Error);
  return ToProcessExitCode(nResult, stderr);
}

bool CBatchApp::InitInstance(const std::vector<std::string>& args) {
  // 1. Program folder.
  m_strProgramFolder = GetRunningProgramFolder();

  // 2. The command line.
  m_cmdInfo = CMyCmdLineInfo();
  m_cmdInfo.ParseCommandLine(args);
  m_nOpenError = 0;
  m_nJobResult = 0;
  m_nCommandLineError = 0;

  // 3. Mode, validation, the temporary folder and the masks.
  if (m_cmdInfo.HasOptions()) {
    m_cmdInfo.YouTubeLive = -1;
    if (m_cmdInfo.QcMode == 1 || m_cmdInfo.QcMode == 2)
      m_bQcMode = 1;
    else
      m_bCommandLineMode = 1;
    m_nCommandLineError = ValidateCommandLine(m_cmdInfo, [this](const std::string& t) { WriteLog(t); });
    if (m_bCommandLineMode)
      for (const std::string& line : m_cmdInfo.m_unreadValues) m_reporter.Warning(line);
  }

  if (!m_bCommandLineMode) return InitInteractive();

  // 4 to 8: common controls, the splash, COM and the settings root belong to the interactive face;
  // QuickTime (batch exports 89 and 106) comes with the media exports.
  CreateApplicationObjects();

  // 10. The document template: in batch mode the document without a window.
  m_pDocument = std::make_unique<CQuilloDoc>();
  m_pDocument->SetReporter(&m_reporter);
  m_pDocument->SetRowFormatter(m_pCaptionControl.get());

  // 11 to 14 (grid kit, clipboard format, sockets and OLE, shell file types) belong to the interactive face.
  // 15. The shell command: a path given besides the options is opened first. In batch mode a path that cannot
  // be opened ends the run with its error (an option written wrong is the usual cause).
  bool bShellOpenFailed = false;
  if (m_cmdInfo.m_nShellCommand == ShellCommand::FileOpen && !m_cmdInfo.m_strFileName.empty()) {
    const std::string& arg = m_cmdInfo.m_strFileName;
    if (LooksLikeOption(arg) && !IsRegularOrExisting(arg)) {
      m_reporter.Message(arg + ": not a file, and not an option.", ReportIcon::Error);
      bShellOpenFailed = true;
    } else {
      bShellOpenFailed = !OpenDocumentFile(arg);
    }
  }
  m_bInitDone = 1;

  // The option error, with its reason on standard error.
  if (m_nCommandLineError != 0) {
    const std::string why = DescribeBatchError(m_nCommandLineError, m_cmdInfo);
    if (!why.empty()) m_reporter.Message(why, ReportIcon::Error);
  }
  if (bShellOpenFailed && m_nCommandLineError == 0) {
    m_nOpenError = BATCH_OPEN_FAILED;
    m_bBatchRunFinished = true;
    return false;
  }

  // 17. The batch run.
  RunBatch();
  if (m_nOpenError == BATCH_NO_CAPTION_ROWS)
    m_reporter.Message(DescribeBatchError(BATCH_NO_CAPTION_ROWS, m_cmdInfo), ReportIcon::Error);
  return false;
}

void CBatchApp::CreateApplicationObjects() {
  // 9.1 The settings, loaded; never saved in batch mode.
  m_pConfiguration = std::make_unique<CConfiguration>();
  // Secret settings live in the vault the program has (the full program's: the desktop's secret service).
  m_pConfiguration->SetSecretVault(SettingsSecretVault());
  m_pConfiguration->SetBatchMode(m_bCommandLineMode != 0);
  m_pConfiguration->Load({}, &m_reporter);
  // 9.2 Seam: the key map, loaded from its default file without messages; the default bindings (written
  // to that file) when it does not load.
  // 9.3 The caption device facade; in batch mode it shows no error boxes and saves no settings.
  m_pCaptionControl = std::make_unique<CCaptionControl>();
  m_pCaptionControl->SetReporter(&m_reporter);
  // The media layer's caption calls.
  CreateMediaLayer();
  // 9.4 The keyer with its settings, given to the facade; the per-user settings the subtitle card reads.
  m_pDeviceSettings = std::make_unique<CSettingsStore>();
  if (m_pDeviceSettings->LoadFile(CSettingsStore::DefaultFilePath()) == CSettingsStore::LoadResult::Damaged)
    m_pDeviceSettings->Clear();
  m_pMagniCoder = std::make_unique<CMagniCoder>();
  m_pMagniCoder->LoadSettings(*m_pDeviceSettings);
  m_pCaptionControl->SetKeyer(m_pMagniCoder.get());
  m_pCaptionControl->SetCardSettings(m_pDeviceSettings.get());
  // 9.5 The live distributor (the full program's).
  CreateLiveDistributor();
  // 9.6 The word substitution list from its default file without messages, with its live lists when
  // "EnableLiveWordSubstitution" is on. A missing file is no error to the user.
  m_pWordSubstitutionList = std::make_unique<CWordSubstitutionList>();
  m_pWordSubstitutionList->SetInstallationFolder(GetProgramFolder(m_pConfiguration->m_ExePath));
  m_pWordSubstitutionList->Load({}, nullptr, false);
  if (m_pConfiguration->m_EnableLiveWordSubstitution) m_pWordSubstitutionList->BuildLiveLists();
  // 9.7 The video control, 9.8 the media-player trace.
  CreateVideoControl();
  // 9.9 Seam: the grey brush 0x686868 of the interactive face.
}

void CBatchApp::DeleteApplicationObjects() {
  // 1. Seam: the device facade's byte monitor off, its monitor log closed.
  // 2. The device facade.
  if (m_pDocument) m_pDocument->SetRowFormatter(nullptr);
  m_pCaptionControl.reset();
  m_pMediaLayer.reset();
  // 3. The word substitution list.
  m_pWordSubstitutionList.reset();
  // 4. The live distributor.
  DeleteLiveDistributor();
  // 5. The keyer: its settings saved (not in batch mode), then deleted.
  if (m_pMagniCoder) {
    if (!m_bCommandLineMode) {
      CSettingsStore file;
      const std::string path = CSettingsStore::DefaultFilePath();
      if (file.LoadFile(path) == CSettingsStore::LoadResult::Damaged) file.Clear();
      m_pMagniCoder->SaveSettings(file);
      file.SaveFile(path);
    }
    m_pMagniCoder.reset();
  }
  m_pDeviceSettings.reset();
  // 6. The video control (its shuttle index into "VideoShuttleSpeed").
  DeleteVideoControl();
  // 7. The settings, saved unless in batch mode.
  if (m_pConfiguration) {
    if (!m_bCommandLineMode) m_pConfiguration->Save({}, &m_reporter);
    m_pConfiguration.reset();
  }
  // 8. Seam: the key map. 9. Seam: the grey brush. 10. QuickTime's exit calls come with the media exports.
}

bool CBatchApp::OpenDocumentFile(const std::string& path) {
  m_nDocumentError = 0;
  if (!m_pDocument || !m_pConfiguration) return false;
  CQuilloDoc& doc = *m_pDocument;
  const int nFormat = m_nOpenFormat;
  FormatContext ctx(m_reporter);
  FillFormatContext(ctx);
  if (!GetDocFormatTable().FindReader(nFormat, ctx)) {
    m_reporter.Message("Import type " + std::to_string(nFormat) + " is not available in this build.",
                       ReportIcon::Error);
    m_nDocumentError = kErrImportFailed;
    return false;
  }
  const int error = ImportDocumentFile(doc, &GetDocFormatTable(), nFormat, path, m_pConfiguration->m_ImportOptions,
                                       ctx, ImportPlacement::NewDocument);
  if (error != 0) {
    // The reason where the dispatcher knows it (a folder, a pipe, a device, not enough memory).
    const std::string why = ctx.strFailureReason.empty() ? std::string() : ": " + ctx.strFailureReason;
    m_reporter.Message(FormatErrorCode(error) + "\n\n" + path + why, ReportIcon::Error);
    m_nDocumentError = error;
    return false;
  }
  doc.SetPathName(path);
  return true;
}

void CBatchApp::OptionsIntoConfiguration(const FormatDescriptor& import) {
  CConfiguration& cfg = *m_pConfiguration;
  m_nOpenFormat = m_cmdInfo.ImportType;
  // The steps every format shares, then the format's own (formats/FormatOptionBindings).
  BindImportOptions(import, CCmdLineOptionValues(m_cmdInfo), cfg.m_ImportOptions);
  cfg.m_bPreserveTempFiles = m_cmdInfo.PreserveTempFiles > 0;
}

void CBatchApp::RunBatch() {
  // 1. An option error runs nothing else.
  if (m_nCommandLineError != 0) return;
  // 2. The import table: an alias looks up the row of its id (110 and 112: 75); some ids need no row.
  const FormatDescriptor* import = FindFormat(m_cmdInfo.ImportType);
  const int nImportRowType = import && import->nImportRowAlias >= 0 ? import->nImportRowAlias : m_cmdInfo.ImportType;
  if (!import || (!import->Has(FormatBatch_ImportWithoutRow) && !FindImportRow(nImportRowType))) {
    m_nCommandLineError = CLI_BAD_IMPORT_TYPE;
    m_bBatchRunFinished = true;
    return;
  }
  // 3. The export table.
  const FormatDescriptor* exp = FindFormat(m_cmdInfo.ExportType);
  if (!exp || !FindExportRow(m_cmdInfo.ExportType)) {
    m_nCommandLineError = CLI_BAD_EXPORT_TYPE;
    m_bBatchRunFinished = true;
    return;
  }
  // 4. Options into the configuration.
  OptionsIntoConfiguration(*import);
  // 5. Open the import file (for a trigger list the trigger file) as the document.
  const std::string path = m_pConfiguration->m_ImportOptions.ImportFile;
  if (!OpenDocumentFile(path)) {
    m_nOpenError = BatchExitCodeOf(m_nDocumentError ? m_nDocumentError : kErrImportFailed, BatchPhase::Open);
    m_bBatchRunFinished = true;
    return;
  }
  // 6. No caption rows.
  CQuilloDoc& doc = *m_pDocument;
  if (!HasCaptionRows(doc) && !exp->Has(FormatBatch_ExportWithoutRows) && !import->Has(FormatBatch_ImportWithoutRows)) {
    m_nOpenError = BATCH_NO_CAPTION_ROWS;
    m_bBatchRunFinished = true;
    return;
  }
  // 7. The job.
  CCommandLineJob job(doc, m_cmdInfo, m_pConfiguration->m_ImportOptions, m_pConfiguration->m_ExportOptions,
                      m_reporter, m_pCaptionControl.get());
  job.SetWordSubstitution(m_pWordSubstitutionList.get(), m_pConfiguration.get());
  job.SetFormatServices(GetMediaLayer(), m_pConfiguration->GetTempFolder(), m_pConfiguration->m_bPreserveTempFiles);
  job.SetImageLayer(BatchImageLayer(m_cmdInfo));
  job.SetEndsRun(true);
  const int nErrorsBefore = m_reporter.ErrorsShown();
  m_nJobResult = job.Run();
  for (const std::string& line : job.Warnings()) m_reporter.Warning(line);
  // A job that failed without a word on standard error names at least its error and its output; an id above
  // 255 is printed with its text as the run ends.
  if (m_nJobResult > 0 && m_nJobResult <= 255 && m_reporter.ErrorsShown() == nErrorsBefore) {
    const int id = job.ExportErrorId();
    m_reporter.Message((id > 255 ? FormatErrorCode(id) : "Error: exit code " + std::to_string(m_nJobResult)) +
                           "\n\nExport type " + std::to_string(m_cmdInfo.ExportType) + " into " +
                           m_cmdInfo.ExportOutFile + " failed.",
                       ReportIcon::Error);
  }
  m_bBatchRunFinished = true;
}

void CBatchApp::RunBatchJob(const CMyCmdLineInfo& item, int& nOpenError, int& nJobResult) {
  nOpenError = 0;
  nJobResult = 0;
  if (!m_pConfiguration || !m_pDocument) {
    nOpenError = BATCH_OPEN_FAILED;
    return;
  }
  m_nOpenFormat = item.ImportType;
  m_pConfiguration->m_ImportOptions.ImportFileType = item.ImportType;
  m_pConfiguration->m_ImportOptions.ImportFile = item.ImportFile;
  m_pConfiguration->m_ImportOptions.ImportService = 0;
  if (!OpenDocumentFile(item.ImportFile)) {
    nOpenError = m_nDocumentError ? m_nDocumentError : BATCH_OPEN_FAILED;
    return;
  }
  CCommandLineJob job(*m_pDocument, item, m_pConfiguration->m_ImportOptions, m_pConfiguration->m_ExportOptions,
                      m_reporter, m_pCaptionControl.get());
  job.SetWordSubstitution(m_pWordSubstitutionList.get(), m_pConfiguration.get());
  job.SetFormatServices(GetMediaLayer(), m_pConfiguration->GetTempFolder(), m_pConfiguration->m_bPreserveTempFiles);
  job.SetImageLayer(BatchImageLayer(item));
  nJobResult = job.Run();
  m_pDocument->SetModifiedFlag(false);
}

int CBatchApp::ExitInstance() {
  // The application-wide objects in their teardown order; then the framework's exit (the document).
  if (!m_bCommandLineMode) ExitInteractive();
  DeleteApplicationObjects();
  if (m_bEndsProcess && m_bCommandLineMode)
    (void)m_pDocument.release();  // the process ends now: its memory goes back whole
  else
    m_pDocument.reset();
  if (!m_bCommandLineMode) return m_nInteractiveExit;
  if (m_nCommandLineError) return m_nCommandLineError;
  if (m_nOpenError) return m_nOpenError;
  if (m_nJobResult) return m_nJobResult;
  // A batch start-up that ended before its run without any code must not report success.
  return m_bBatchRunFinished ? 0 : BATCH_OPEN_FAILED;
}

void CBatchApp::WriteLog(const std::string& text) {
  // Written while no settings exist yet (the start-up command-line errors) or while "EnableAppLogFile" is on.
  m_log.SetSettingsState(m_pConfiguration != nullptr, m_pConfiguration && m_pConfiguration->m_EnableAppLogFile != 0);
  if (m_log.Write(text)) m_strLogPath = m_log.GetPath();
}
