// The application object: start-up (the program folder, the command line, the application-wide objects in
// their order, the document), the batch run, the ordered teardown and the process exit code.
// The interactive face comes with the main window; its steps are marked "interactive seam" below.
#pragma once

class CVideoCtrl;
class IVideoCaptureDevices;

#include <memory>
#include <string>
#include <vector>

#include "app/CBatchReporter.h"
#include "app/CKeystrokeMap.h"
#include "app/CMyCmdLineInfo.h"
#include "platform/CAppLog.h"

class CQuilloDoc;
class CConfiguration;
class CCaptionControl;
class CMagniCoder;
class CSettingsStore;
class CBwkStream;
class CWordSubstitutionList;
class IMediaCaptionLayer;
struct FormatContext;
class CCmdTarget;
class CCmdUI;
class CMainFrame;
struct CInteractiveShell;
struct FormatDescriptor;

class CSubtitleImageLayer;
class IImageSubtitleLayer;
class CShellFormatDialogs;
class CQuilloApp {
public:
  CQuilloApp();
  ~CQuilloApp();
  CQuilloApp(const CQuilloApp&) = delete;
  CQuilloApp& operator=(const CQuilloApp&) = delete;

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

  // Members read by the other subsystems (declaration order of the application object).
  int m_bInitDone = 0;
  int m_nOpenFormat = 0;
  std::unique_ptr<CConfiguration> m_pConfiguration;
  std::unique_ptr<CCaptionControl> m_pCaptionControl;
  // The keyer (device types 18, 31), given to the facade; its settings loaded at creation.
  std::unique_ptr<CMagniCoder> m_pMagniCoder;
  // The per-user settings the subtitle card reads its driver paths from and keeps its width maps in.
  std::unique_ptr<CSettingsStore> m_pDeviceSettings;
  std::unique_ptr<CBwkStream> m_pBwkStream;
  std::unique_ptr<CWordSubstitutionList> m_pWordSubstitutionList;
  // The video control and the capture devices it previews.
  std::unique_ptr<IVideoCaptureDevices> m_pCaptureDevices;
  std::unique_ptr<CVideoCtrl> m_pVideoCtrl;
  int m_bQuickTimeStarted = 0;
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

  // The interactive face (app/CQuilloAppShell.cpp).
  std::unique_ptr<CKeystrokeMap> m_pKeystrokeMap;
  std::vector<std::string> m_recentFiles;  // the recent-file list, at most 4, newest first
  CMainFrame* GetMainFrame() const;
  // Opens a file as the document: the revert question for the open and modified one, the open itself (the
  // document is replaced only when it succeeds), the recent-file list. FALSE when nothing was opened.
  bool OpenDocumentFileInteractive(const std::string& path);
  // Empties the key map, adds the default bindings and writes them to the default file.
  void InstallDefaultKeyMap();
  // A menu item's text with the key the key map binds to its command (cut at its tab otherwise).
  void AppendAcceleratorText(CCmdUI& ui) const;
  CCmdTarget* GetAppCommands() const;
  CCmdTarget* GetDocCommands() const;
  // The document's save question (Yes saves, No discards, Cancel keeps everything); FALSE on Cancel or a
  // failed save.
  bool SaveModified();
  bool DoFileSave(bool bSaveAs);
  void AddToRecentFileList(const std::string& path);
  IReporter& ShellReporter();
  // The facade's and the keyer's settings and the card's width maps into the per-user settings file (the
  // file's other sections kept); nothing in batch mode. FALSE when the file could not be written.
  bool SaveDeviceSettings();

  // The services readers and writers reach (the caption device, the media and image layers, the temporary
  // folder) and, in the editor, the shell's dialogs.
  void FillFormatContext(FormatContext& ctx) const;
  // The image layer of a batch job, with the batch subtitle style of its options.
  IImageSubtitleLayer* BatchImageLayer(const CMyCmdLineInfo& options);

private:
  bool InitInteractive();
  int RunInteractive();
  void ExitInteractive();
  struct ShellDeleter {
    void operator()(CInteractiveShell* p) const;
  };
  std::unique_ptr<CInteractiveShell, ShellDeleter> m_pShell;
  int m_nInteractiveExit = 0;

  void RunBatch();
  // Opens a file as the document with the next open format; the document's error id (0 success) is kept
  // in m_nDocumentError. FALSE when no document results.
  bool OpenDocumentFile(const std::string& path);
  void OptionsIntoConfiguration(const FormatDescriptor& import);
  int m_nDocumentError = 0;
  // Start-up step 9: the application-wide objects in their order. The objects of subsystems that come
  // later are created (and deleted in ExitInstance) at the marked seams of these functions.
  void CreateApplicationObjects();
  void DeleteApplicationObjects();

  // The format context of an import or export: the facade's facts, the media layer, the temporary folder.
  std::unique_ptr<IMediaCaptionLayer> m_pMediaLayer;
  IMediaCaptionLayer* m_pMediaOverride = nullptr;
  mutable std::shared_ptr<CSubtitleImageLayer> m_pImageLayer;  // made on first use
  mutable std::shared_ptr<CShellFormatDialogs> m_pFormatDialogs;  // the editor's only, made on first use

  CAppLog m_log;
  CBatchReporter m_reporter;
  std::unique_ptr<CQuilloDoc> m_pDocument;
  // Set when start-up went through to the end of the batch run; a batch start-up that stopped earlier
  // without any error code exits 100 rather than 0.
  bool m_bBatchRunFinished = false;
};
