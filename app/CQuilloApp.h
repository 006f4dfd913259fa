// The application object of the full program: the batch half (app/CBatchApp) with the interactive face,
// the video control and the media and image layers. The interactive face comes with the main window; its
// steps are marked "interactive seam" below.
#pragma once

class CVideoCtrl;
class IVideoCaptureDevices;

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CBatchApp.h"
#include "app/CKeystrokeMap.h"

class CCmdTarget;
class CCmdUI;
class CMainFrame;
struct CInteractiveShell;
struct WizardCommandContext;

class CSubtitleImageLayer;
class CShellFormatDialogs;
class CBwkStream;
class CQuilloApp : public CBatchApp {
public:
  CQuilloApp();
  ~CQuilloApp() override;

  // The video control and the capture devices it previews.
  std::unique_ptr<IVideoCaptureDevices> m_pCaptureDevices;
  std::unique_ptr<CVideoCtrl> m_pVideoCtrl;
  int m_bQuickTimeStarted = 0;
  // The live distributor: the caption output hands it every packet, and the Cavena device logs in and
  // sends through it.
  std::unique_ptr<CBwkStream> m_pBwkStream;

  // The interactive face (app/CQuilloAppShell.cpp).
  std::unique_ptr<CKeystrokeMap> m_pKeystrokeMap;
  std::vector<std::string> m_recentFiles;  // the recent-file list, at most 4, newest first
  CMainFrame* GetMainFrame() const;
  // Opens a file as the document: the revert question for the open and modified one, the open itself (the
  // document is replaced only when it succeeds), the recent-file list. FALSE when nothing was opened.
  bool OpenDocumentFileInteractive(const std::string& path);
  // Opens a file given on the command line, chosen with File > Open or dropped on the grid: a native document
  // as above, any other caption file through the import wizard with the format its content and extension
  // suggest. FALSE when nothing was opened.
  bool OpenOrImportFile(const std::string& path);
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
  void FillFormatContext(FormatContext& ctx) const override;

private:
  // Runs an import or export command with the context of the open document and the main window.
  bool RunWizardCommand(const std::function<bool(const WizardCommandContext&)>& run);
  bool InitInteractive() override;
  int RunInteractive() override;
  void ExitInteractive() override;
  void CreateMediaLayer() override;
  void CreateVideoControl() override;
  void DeleteVideoControl() override;
  IImageSubtitleLayer* BatchImageLayer(const CMyCmdLineInfo& options) override;
  ISecretVault* SettingsSecretVault() override;
  void CreateLiveDistributor() override;
  void DeleteLiveDistributor() override;
  struct ShellDeleter {
    void operator()(CInteractiveShell* p) const;
  };
  std::unique_ptr<CInteractiveShell, ShellDeleter> m_pShell;

  mutable std::shared_ptr<CSubtitleImageLayer> m_pImageLayer;  // made on first use
  mutable std::shared_ptr<CShellFormatDialogs> m_pFormatDialogs;  // the editor's only, made on first use
};
