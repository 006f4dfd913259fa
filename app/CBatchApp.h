// The batch half of the application object: start-up (the program folder, the command line, the
// application-wide objects the batch job uses, in their order, the document), the batch run, the ordered
// teardown and the process exit code. It holds no window, video or media object: the lean converter
// (app/main/main.cpp) runs text conversions on it alone, and the full program's CQuilloApp adds the editor,
// the video control and the media and image layers through the hooks below.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/CBatchReporter.h"
#include "app/CMyCmdLineInfo.h"
#include "platform/CAppLog.h"

class CQuilloDoc;
class CConfiguration;
class CCaptionControl;
class CMagniCoder;
class CSettingsStore;
class ISecretVault;
class CWordSubstitutionList;
class IMediaCaptionLayer;
struct FormatContext;
struct FormatDescriptor;

class IImageSubtitleLayer;
class CTextSubtitleLayer;

class CBatchApp {
public:
  CBatchApp();
  virtual ~CBatchApp();
  CBatchApp(const CBatchApp&) = delete;
  CBatchApp& operator=(const CBatchApp&) = delete;

  // The whole run: InitInstance, the message loop when interactive, ExitInstance; returns the process exit
  // status (Linux rules: 0 to 255 as they are, larger results exit 255 with the id printed).
  int Run(const std::vector<std::string>& args);

  // Start-up. TRUE to run the message loop (interactive), FALSE to end the process (batch and failures).
  bool InitInstance(const std::vector<std::string>& args);

  // Tear-down in fixed order; returns the exit code (the batch result when not interactive).
  int ExitInstance();

  // One batch item of the batch dialog: open `item.ImportFile` with `item.ImportType`, run the job.
  void RunBatchJob(const CMyCmdLineInfo& item, int& nOpenError, int& nJobResult);

  // Appends a text to the application log (when its setting is on, or while no settings exist yet).
  void WriteLog(const std::string& text);

  // TRUE in batch mode.
  bool IsCommandLineMode() const { return m_bCommandLineMode != 0; }

  // The media layer the formats are given (tests put a fake in place of the application's own; not owned).
  void SetMediaLayer(IMediaCaptionLayer* p) { m_pMediaOverride = p; }
  IMediaCaptionLayer* GetMediaLayer() const;

  IReporter& Reporter() { return m_reporter; }
  CQuilloDoc* GetDocument() { return m_pDocument.get(); }

  // For a process that ends with its batch run: the document's rows are left to the system at exit instead
  // of being freed one by one (the converter; the editor and the tests free them).
  void SetEndsProcess(bool b) { m_bEndsProcess = b; }

  // The services readers and writers reach: here the caption device and the temporary folder; the full
  // program adds the media and image layers and, in the editor, the shell's dialogs.
  virtual void FillFormatContext(FormatContext& ctx) const;

  // Members read by the other subsystems (declaration order of the application object).
  int m_bInitDone = 0;
  int m_nOpenFormat = 0;
  std::unique_ptr<CConfiguration> m_pConfiguration;
  std::unique_ptr<CCaptionControl> m_pCaptionControl;
  // The keyer (device types 18, 31), given to the facade; its settings loaded at creation.
  std::unique_ptr<CMagniCoder> m_pMagniCoder;
  // The per-user settings the subtitle card reads its driver paths from and keeps its width maps in.
  std::unique_ptr<CSettingsStore> m_pDeviceSettings;
  std::unique_ptr<CWordSubstitutionList> m_pWordSubstitutionList;
  int m_bCommandLineMode = 0;
  int m_nOpenError = 0;
  int m_nJobResult = 0;
  int m_nCommandLineError = 0;
  int m_bQcMode = 0;
  CMyCmdLineInfo m_cmdInfo;
  int m_bBatchDialogActive = 0;  // the batch dialog is open: the wizards only choose a format
  std::string m_strProgramFolder;
  std::string m_strLogPath;
  // The caption screen size against which row positions become columns (caption-data writers set 32 x 15).
  int m_nCaptionColumns = 32;
  int m_nCaptionRows = 15;

protected:
  // The interactive face (the full program's). The lean converter never starts without options: its main
  // hands such a command line to the full program first, so these stay empty here.
  virtual bool InitInteractive();
  virtual int RunInteractive() { return 0; }
  virtual void ExitInteractive() {}
  // Start-up step 9.3: the media layer (sets m_pMediaLayer). 9.7 and 9.8: the video control; teardown step 6
  // deletes it again before the settings are saved.
  virtual void CreateMediaLayer() {}
  virtual void CreateVideoControl() {}
  virtual void DeleteVideoControl() {}
  // The image layer a batch job's image exports draw with, set up with the batch subtitle style of the
  // job's options. Here the converter's, which holds the text exports only (CTextSubtitleLayer: IMSC text
  // and EBU-TT); the full program's draws every image format.
  virtual IImageSubtitleLayer* BatchImageLayer(const CMyCmdLineInfo& options);
  // Where the settings keep their secrets (the full program's: the desktop's secret service). The lean
  // converter runs no job that reads one (they are the speech, live and account settings), and never saves
  // the settings, so it loads them without a vault: a secret kept there stays unread, as in a session
  // without the service.
  virtual ISecretVault* SettingsSecretVault() { return nullptr; }
  // Start-up step 9.5: the live distributor, given to the device facade; teardown step 4 closes its link and
  // stops its targets. The full program's: no text conversion sends to a live target.
  virtual void CreateLiveDistributor() {}
  virtual void DeleteLiveDistributor() {}

  // Opens a file as the document with the next open format; the document's error id (0 success) is kept
  // in m_nDocumentError. FALSE when no document results.
  bool OpenDocumentFile(const std::string& path);
  // Start-up step 9: the application-wide objects in their order. The objects of subsystems that come
  // later are created (and deleted in ExitInstance) at the marked seams of these functions.
  void CreateApplicationObjects();
  void DeleteApplicationObjects();

  int m_nInteractiveExit = 0;
  int m_nDocumentError = 0;
  // The format context of an import or export: the facade's facts, the media layer, the temporary folder.
  std::unique_ptr<IMediaCaptionLayer> m_pMediaLayer;
  IMediaCaptionLayer* m_pMediaOverride = nullptr;
  CAppLog m_log;
  CBatchReporter m_reporter;
  std::unique_ptr<CQuilloDoc> m_pDocument;

private:
  std::unique_ptr<CTextSubtitleLayer> m_pTextLayer;  // made on the first batch job
  void RunBatch();
  void OptionsIntoConfiguration(const FormatDescriptor& import);
  // Set when start-up went through to the end of the batch run; a batch start-up that stopped earlier
  // without any error code exits 100 rather than 0.
  bool m_bBatchRunFinished = false;
  bool m_bEndsProcess = false;
};
