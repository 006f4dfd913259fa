// The interactive face of the application object: start-up with the key map and the main window, the
// message loop, the application's and the document's commands, opening files with the revert question and
// the recent-file list, and the teardown of the window objects.
#include <QApplication>
#include <QFileDialog>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <tuple>

#include "app/AppResources.h"
#include "app/CAboutDlg.h"
#include "app/CBatchDlg.h"
#include "app/CCapFormView.h"
#include "app/CKeystrokeMap.h"
#include "app/CMainFrame.h"
#include "app/CMainFrameMessages.h"
#include "ui/qt/CStatusPanes.h"
#include "app/CQuilloApp.h"
#include "app/CShellReporter.h"
#include "app/CStringTable.h"
#include "app/DeviceCommands.h"
#include "devices/CCaptionControl.h"
#include "devices/ui/CCodiInitDlg.h"
#include "devices/ui/CDeviceDialogs.h"
#include "devices/ui/CLanConnectDlg.h"
#include "devices/ui/CTapiDialDlg.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CNativeFile.h"
#include "document/ImportExportDispatch.h"
#include "platform/ByteIO.h"
#include "formats/broadcast/CJwdFile.h"
#include "formats/ui/JwdOptionsDlgQt.h"
#include "formats/ui/MergeOptsDlgQt.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/ExportOptionPages.h"
#include "formats/ui/WizardCommands.h"
#include "live/CBwkStream.h"
#include "formats/ui/WizardQt.h"
#include "platform/CSettingsStore.h"
#include "ui/core/CommandIds.h"
#include "ui/core/CCmdTarget.h"
#include "ui/core/CCommandRouter.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

namespace {
constexpr int ID_FILE_MRU_FIRST = ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST = ID_FILE_MRU_FILE4;
constexpr int kRecentFileCount = 4;
constexpr const char* kRecentSection = "Recent File List";

bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

std::string FileTitle(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}
}  // namespace

struct CInteractiveShell {
  explicit CInteractiveShell(CQuilloApp& app) : reporter([&app](const std::string& s) { app.WriteLog(s); }) {}
  std::unique_ptr<QApplication> pQApp;
  CShellReporter reporter;
  CCmdTarget appCommands;
  CCmdTarget docCommands;
  CCommandRouter router;
  std::unique_ptr<CMainFrame> pFrame;
  CLanConnectUi lanConnect;  // the window a TCP caption device's open shows
  CTapiDialUi tapiDial;      // the window a modem caption device's open shows
  CCodiInitDlg* pCodiInit = nullptr;  // the subtitle card's initialisation window (a child of the frame)
  int argc = 1;
  char arg0[8] = "quillo";
  char* argv[2] = {arg0, nullptr};
};

void CQuilloApp::ShellDeleter::operator()(CInteractiveShell* p) const { delete p; }

CMainFrame* CQuilloApp::GetMainFrame() const { return m_pShell ? m_pShell->pFrame.get() : nullptr; }
CCmdTarget* CQuilloApp::GetAppCommands() const { return m_pShell ? &m_pShell->appCommands : nullptr; }
CCmdTarget* CQuilloApp::GetDocCommands() const { return m_pShell ? &m_pShell->docCommands : nullptr; }
IReporter& CQuilloApp::ShellReporter() { return m_pShell ? static_cast<IReporter&>(m_pShell->reporter) : m_reporter; }

void CQuilloApp::InstallDefaultKeyMap() {
  if (!m_pKeystrokeMap) return;
  m_pKeystrokeMap->SetDefaultBindings();
  m_pKeystrokeMap->Save({}, nullptr);
}

void CQuilloApp::AppendAcceleratorText(CCmdUI& ui) const {
  if (!ui.IsMenuItem() || !m_pKeystrokeMap) return;
  std::string text = ui.GetText();
  if (const size_t tab = text.find('\t'); tab != std::string::npos) text.erase(tab);
  const int i = m_pKeystrokeMap->FindCommand(static_cast<uint16_t>(ui.GetID()));
  if (i >= 0) {
    const std::string key = m_pKeystrokeMap->GetBindingText(i);
    if (!key.empty()) text += "\t" + key;
  }
  if (text != ui.GetText()) ui.SetText(text);
}

bool CQuilloApp::InitInteractive() {
  // Without a display the editor cannot start; say so instead of letting the toolkit abort.
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "quillo: no display: the caption editor needs a graphical display (set DISPLAY, or "
                 "QT_QPA_PLATFORM=offscreen); started with options quillo converts without one\n");
    m_nInteractiveExit = 1;
    return false;
  }
  m_pShell.reset(new CInteractiveShell(*this));
  // Qt allows one application object per process: one the process made before is used, not replaced. A second
  // one would take over the first one's event dispatcher and leave it behind at exit with the timers armed
  // meanwhile, to fire later at objects that are gone.
  if (QCoreApplication::instance() == nullptr)
    m_pShell->pQApp = std::make_unique<QApplication>(m_pShell->argc, m_pShell->argv);
  QApplication::setApplicationName("Quillora");
  InstallAppResources();

  // 9. The application-wide objects: the settings, then the key map (a refused file is put aside before
  // the defaults are written over it), then the device facade.
  CreateApplicationObjects();
  m_pKeystrokeMap = std::make_unique<CKeystrokeMap>();
  m_pKeystrokeMap->SetInstallationFolder(m_pConfiguration->GetProgramFolder());
  CKeystrokeMap::SetTranscriptionEditMode(m_pConfiguration->m_TranscriptionMode2 != 0);
  if (const int err = m_pKeystrokeMap->Load({}, nullptr)) {
    const std::string bad = m_pKeystrokeMap->GetLastLoadPath();
    if (err != 9603 && bad == m_pKeystrokeMap->GetDefaultPath()) {
      std::error_code ec;
      std::filesystem::rename(bad, bad + ".bad", ec);
    }
    InstallDefaultKeyMap();
  }
  // 8. The recent-file list of 4.
  {
    CSettingsStore store;
    store.LoadFile(CSettingsStore::DefaultFilePath());
    for (int i = 1; i <= kRecentFileCount; ++i) {
      std::string f;
      if (store.GetString(kRecentSection, "File" + std::to_string(i), f) && !f.empty()) m_recentFiles.push_back(f);
    }
  }

  // 10. The document with its commands.
  m_pDocument = std::make_unique<CQuilloDoc>();
  m_pDocument->SetReporter(&m_pShell->reporter);
  m_pDocument->SetRowFormatter(m_pCaptionControl.get());
  m_pCaptionControl->SetReporter(&m_pShell->reporter);

  CCmdTarget& app = m_pShell->appCommands;
  app.OnCommand(ID_FILE_NEW, [this] {
    if (!SaveModified()) return;
    m_pDocument->DeleteContents();
    m_pDocument->SetPathName({});
    m_pDocument->SetTitle({});
    m_pDocument->SetModifiedFlag(false);
    m_pDocument->NotifyChange({DocumentChange::Kind::DocumentReplaced});
    if (GetMainFrame()) GetMainFrame()->OnUpdateFrameTitle();
  });
  app.OnCommand(ID_FILE_OPEN, [this] {
    QString initial = QString::fromStdString(m_pConfiguration->m_DefInputDir);
    // The project files, the caption files the import wizard reads, or anything.
    QFileDialog dlg(GetMainFrame(), "Open", initial,
                    QString::fromStdString("Quillora Files (*.cap);;" + CaptionFilesFilter() + ";;All Files (*)"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    PumpWaitingMessages();
    m_nOpenFormat = 0;
    OpenOrImportFile(dlg.selectedFiles().front().toStdString());
  });
  app.OnCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](int id) {
    const size_t i = static_cast<size_t>(id - ID_FILE_MRU_FIRST);
    if (i >= m_recentFiles.size()) return;
    const std::string path = m_recentFiles[i];
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      ShellReporter().Message("The file " + path + " cannot be found; it is removed from the recent-file list.",
                              ReportIcon::Warning);
      m_recentFiles.erase(m_recentFiles.begin() + static_cast<long>(i));
      return;
    }
    m_nOpenFormat = 0;
    OpenOrImportFile(path);
  });
  app.OnUpdateRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](CCmdUI& ui) {
    const size_t i = static_cast<size_t>(ui.GetID() - ID_FILE_MRU_FIRST);
    ui.Enable(i < m_recentFiles.size());
    if (ui.IsMenuItem())
      ui.SetText(i < m_recentFiles.size() ? "&" + std::to_string(i + 1) + " " + m_recentFiles[i]
                                          : "&" + std::to_string(i + 1) + " (none)");
  });
  app.OnCommand(ID_APP_ABOUT, [this] {
    CAboutDlg dlg(GetMainFrame());
    dlg.DoModal();
  });
  app.OnCommand(ID_APP_EXIT, [this] {
    if (GetMainFrame()) GetMainFrame()->close();
  });
  // The live distribution targets: each command stops its target when it runs, otherwise copies the
  // target's settings into the distributor and starts it. Checked while the target runs.
  for (const auto& [id, kind] : {std::pair{ID_UVAULT_CONNECTION, kStreamUvault}, {ID_LIVE_TEXT_STREAM, kStreamLiveTextStream},
                                 {ID_YOUTUBE_LIVE_CONNECTION, kStreamYouTubeLive}}) {
    app.OnCommand(id, [this, kind = kind] {
      if (!m_pBwkStream || !m_pConfiguration || !m_pCaptionControl) return;
      if (m_pBwkStream->IsTargetActive(kind)) {
        m_pBwkStream->StopTarget(kind);
        return;
      }
      m_pBwkStream->CopyTargetSettings(kind, *m_pConfiguration, *m_pCaptionControl);
      m_pBwkStream->StartTarget(kind);
    });
    app.OnUpdate(id, [this, kind = kind](CCmdUI& ui) {
      ui.Enable(m_pBwkStream != nullptr);
      ui.SetCheck(m_pBwkStream && m_pBwkStream->IsTargetActive(kind) ? 1 : 0);
    });
  }

  CCmdTarget& doc = m_pShell->docCommands;
  doc.OnCommand(ID_FILE_SAVE, [this] { DoFileSave(false); });
  doc.OnCommand(ID_FILE_SAVE_AS, [this] { DoFileSave(true); });
  // The import and export wizards: Import, Insert File, Retrieve Captions (video, web); Export, Encode
  // Captions/Subtitles, Encode Captions.
  auto wizard = [this](auto run) { RunWizardCommand(run); };
  for (const auto& entry : {std::tuple{ID_IMPORT_FILE, false, 0}, {ID_INSERT_FILE, true, 0}, {ID_RETRIEVE_CAPTIONS_VIDEO, false, 8}, {ID_RETRIEVE_CAPTIONS_WEB, false, 64}}) {
    const bool insert = std::get<1>(entry);
    const int kind = std::get<2>(entry);
    doc.OnCommand(std::get<0>(entry), [wizard, insert, kind] {
      wizard([&](const WizardCommandContext& c) { return RunImportCommand(c, insert, kind, -1); });
    });
  }
  for (const auto& entry : {std::pair{ID_EXPORT_FILE, 0}, {ID_ENCODE_CAPTIONS_SUBTITLES, 8}, {ID_ENCODE_CAPTIONS, 64}}) {
    const int category = entry.second;
    doc.OnCommand(entry.first, [wizard, category] {
      wizard([&](const WizardCommandContext& c) { return RunExportCommand(c, category); });
    });
  }
  // Merge Import and Merge Export: the translation round trip with its options window.
  doc.OnCommand(ID_MERGE_IMPORT, [wizard] { wizard([](const WizardCommandContext& c) { return RunMergeImportCommand(c); }); });
  doc.OnCommand(ID_MERGE_EXPORT, [wizard] { wizard([](const WizardCommandContext& c) { return RunMergeExportCommand(c); }); });
  // Batch...: the batch dialog, its types chosen through the wizards, its items through the batch job.
  app.OnCommand(ID_BATCH, [this, wizard] {
    if (!m_pConfiguration) return;
    RunBatchDialog(
        m_pDocument.get(), *m_pConfiguration, m_bBatchDialogActive,
        [this](const CMyCmdLineInfo& item, int& nImport, int& nExport) { RunBatchJob(item, nImport, nExport); },
        [wizard](bool bExport) {
          bool bChosen = false;
          wizard([&](const WizardCommandContext& c) {
            bChosen = bExport ? RunExportCommand(c, 0) : RunImportCommand(c, false, 0, -1);
            return false;
          });
          return bChosen;
        },
        GetMainFrame());
  });
  // The device choice and the device properties, in caption mode and in subtitle mode.
  for (int id : {ID_CAPTION_DEVICE, ID_SUBTITLE_DEVICE})
    app.OnCommand(id, [this, id] { RunDeviceSelection(*this, GetMainFrame(), id == ID_CAPTION_DEVICE); });
  for (int id : {ID_CAPTION_PROPERTIES, ID_SUBTITLE_PROPERTIES})
    app.OnCommand(id, [this] { RunDeviceProperties(*this, GetMainFrame(), false); });
  InstallDeviceWindows(*this);
  // The user guide, also the answer to every help command of the framework (F1 among them).
  for (int id : std::initializer_list<int>{ID_USER_GUIDE_LOCAL, kHelpCommands[0], kHelpCommands[1], kHelpCommands[2], kHelpCommands[3]})
    app.OnCommand(id, [this] {
      CQtWizardHost host(GetMainFrame());
      OpenUserGuide(m_pConfiguration->GetProgramFolder(), &host);
    });

  // 15. The shell command: the frame, the view and an empty document, then the file given on the command line.
  m_pShell->pFrame = std::make_unique<CMainFrame>(*this);
  CMainFrame& frame = *m_pShell->pFrame;
  m_pShell->reporter.SetFrame(&frame);
  m_pShell->lanConnect.SetParent(&frame);
  m_pCaptionControl->SetLanConnectUi(&m_pShell->lanConnect);
  m_pShell->tapiDial.SetParent(&frame);
  m_pCaptionControl->SetTapiDialUi(&m_pShell->tapiDial);
  m_pCaptionControl->GetTapi().SetMessageQueue(&CUiLoop::Get().Messages());
  // The device settings, read once the main window exists; the card's initialisation window is its child.
  m_pCaptionControl->LoadSettings(*m_pDeviceSettings);
  m_pShell->pCodiInit = new CCodiInitDlg(&frame);
  m_pCaptionControl->SetCodiInitUi(m_pShell->pCodiInit);
  CJwdOptionsDlg::SetPresenter(PresentJwdOptions);
  m_pShell->router.SetTargets({frame.GetActiveView(), &m_pShell->docCommands, &frame, &m_pShell->appCommands});
  frame.SetRouter(&m_pShell->router);
  if (!frame.OnCreate()) return false;
  // A dial-up line that drops while connected posts its reconnection message to the main window.
  m_pCaptionControl->GetTapi().SetMainWindow(frame.GetSafeHwnd());
  m_pShell->router.SetTargets({frame.GetActiveView(), &m_pShell->docCommands, &frame, &m_pShell->appCommands});
  frame.GetActiveView()->OnInitialUpdate();
  frame.show();
  if (m_cmdInfo.m_nShellCommand == ShellCommand::FileOpen && !m_cmdInfo.m_strFileName.empty()) {
    m_nOpenFormat = 0;
    OpenOrImportFile(m_cmdInfo.m_strFileName);
  }
  m_bInitDone = 1;
  // The start-up sequences of QcMode and YouTubeLive, each posted once.
  if (m_bQcMode) CUiLoop::Get().Messages().PostMessage(frame.GetSafeHwnd(), WM_STARTUP_QC_IMPORT);
  if (m_cmdInfo.YouTubeLive == 1) CUiLoop::Get().Messages().PostMessage(frame.GetSafeHwnd(), WM_STARTUP_YOUTUBE_CONNECT);
  // 16. The title.
  frame.OnUpdateFrameTitle();
  return true;
}

int CQuilloApp::RunInteractive() {
  m_nInteractiveExit = QApplication::exec();
  return m_nInteractiveExit;
}

void CQuilloApp::ExitInteractive() {
  if (!m_pShell) return;
  // The recent-file list beside the settings.
  if (m_pShell->pFrame) {
    CSettingsStore store;
    const std::string path = CSettingsStore::DefaultFilePath();
    if (store.LoadFile(path) == CSettingsStore::LoadResult::Damaged) store.Clear();
    store.RemoveSection(kRecentSection);
    for (size_t i = 0; i < m_recentFiles.size(); ++i)
      store.SetString(kRecentSection, "File" + std::to_string(i + 1), m_recentFiles[i]);
    store.SaveFile(path);
  }
  // The device settings at close.
  SaveDeviceSettings();
  if (m_pCaptionControl) {
    m_pCaptionControl->SetLanConnectUi(nullptr);
    m_pCaptionControl->SetTapiDialUi(nullptr);
    m_pCaptionControl->SetCodiInitUi(nullptr);
    m_pCaptionControl->GetTapi().SetMainWindow(0);
  }
  RemoveDeviceWindows();
  m_pShell->pCodiInit = nullptr;
  CJwdOptionsDlg::SetPresenter(nullptr);
  m_pShell->pFrame.reset();
  if (m_pDocument) m_pDocument->SetReporter(&m_reporter);
  if (m_pCaptionControl) m_pCaptionControl->SetReporter(&m_reporter);
  // 8. The key map (saved by its dialog, not at exit).
  m_pKeystrokeMap.reset();
  m_pShell->pQApp.reset();
  m_pShell.reset();
}

void CQuilloApp::AddToRecentFileList(const std::string& path) {
  std::error_code ec;
  std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) full = path;
  std::erase(m_recentFiles, full);
  m_recentFiles.insert(m_recentFiles.begin(), full);
  if (m_recentFiles.size() > kRecentFileCount) m_recentFiles.resize(kRecentFileCount);
}

bool CQuilloApp::RunWizardCommand(const std::function<bool(const WizardCommandContext&)>& run) {
  FormatContext ctx(ShellReporter());
  FillFormatContext(ctx);
  ctx.bRefuseImportWithoutRows = true;
  WizardCommandContext c;
  c.pDoc = m_pDocument.get();
  c.pConfig = m_pConfiguration.get();
  c.nDeviceType = m_pCaptionControl ? m_pCaptionControl->GetDeviceIndex() : -1;
  c.bBatchDialog = m_bBatchDialogActive != 0;
  c.pParent = GetMainFrame();
  c.pFormatContext = &ctx;
  c.saveModified = [this] { return SaveModified(); };
  c.showStatus = [this](const std::string& text) {
    if (GetMainFrame() && GetMainFrame()->Panes()) GetMainFrame()->Panes()->SetPaneText(0, text);
  };
  const bool done = run(c);
  if (done && GetMainFrame()) GetMainFrame()->OnUpdateFrameTitle();
  return done;
}

bool CQuilloApp::OpenOrImportFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ShellReporter().Message("The file cannot be opened:\n\n" + path, ReportIcon::Error);
    return false;
  }
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  CByteSource src(head.data(), head.size());
  const int type = GuessImportType(&GetDocFormatTable(), path, src);
  if (type < 0) {
    ShellReporter().Message("The file is not a caption document, and its caption format cannot be told:\n\n" + path,
                            ReportIcon::Error);
    return false;
  }
  if (type == CNativeFile::kFormatNative) {
    m_nOpenFormat = type;
    return OpenDocumentFileInteractive(path);
  }
  // Any other caption file: the import wizard on it, its kind and format chosen.
  const int kind = ImportKindOfFormat(type);
  return RunWizardCommand([&](const WizardCommandContext& c) { return RunImportCommand(c, false, kind, type, path); });
}

bool CQuilloApp::OpenDocumentFileInteractive(const std::string& path) {
  if (!m_pDocument || !m_pConfiguration) return false;
  CQuilloDoc& doc = *m_pDocument;
  IReporter& rep = ShellReporter();
  // 1. The open and modified document of that path: revert to the saved file? No keeps it as it is.
  if (!doc.GetPathName().empty() && doc.GetPathName() == path && doc.IsModified()) {
    if (rep.Ask("Do you want to revert to the saved document?", ReportButtons::YesNo, ReportAnswer::No,
                ReportIcon::Question) != ReportAnswer::Yes)
      return false;
  } else if (!SaveModified()) {
    return false;
  }
  // 2. The open: the document is replaced only when the file was read (a failed reopen keeps the edits).
  FormatContext ctx(rep);
  FillFormatContext(ctx);
  const int error = ::OpenDocumentFile(doc, &GetDocFormatTable(), m_nOpenFormat, path, m_pConfiguration->m_ImportOptions, ctx);
  if (error != 0) {
    rep.Message(FormatErrorCode(error) + "\n\n" + path, ReportIcon::Error);
    return false;
  }
  doc.SetModifiedFlag(false);
  doc.SetTitle({});
  AddToRecentFileList(path);
  doc.NotifyChange({DocumentChange::Kind::DocumentReplaced});
  // 3. A file saved for a subtitle device, opened while a caption device is current: every caption is
  // checked against 32 characters per line.
  if (m_pCaptionControl && m_pCaptionControl->IsCaptionDevice() &&
      m_pCaptionControl->IsSubtitleDevice(doc.m_nSavedDeviceType)) {
    RunCaptionReformatPass(doc, GetMainFrame(), 197);
  }
  if (GetMainFrame()) GetMainFrame()->OnUpdateFrameTitle();
  return true;
}

bool CQuilloApp::SaveModified() {
  if (!m_pDocument || !m_pDocument->IsModified()) return true;
  const std::string name = m_pDocument->GetPathName().empty() ? "Untitled" : FileTitle(m_pDocument->GetPathName());
  const ReportAnswer a = ShellReporter().Ask("Save changes to " + name + "?", ReportButtons::YesNoCancel,
                                             ReportAnswer::Cancel, ReportIcon::Warning);
  if (a == ReportAnswer::Cancel) return false;
  if (a == ReportAnswer::No) return true;
  return DoFileSave(false);
}

bool CQuilloApp::DoFileSave(bool bSaveAs) {
  if (!m_pDocument) return false;
  std::string path = m_pDocument->GetPathName();
  if (bSaveAs || path.empty()) {
    const QString chosen = QFileDialog::getSaveFileName(GetMainFrame(), "Save As",
                                                        QString::fromStdString(path.empty() ? "Untitled.cap" : path),
                                                        "Quillora Files (*.cap);;All Files (*)");
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
    if (std::filesystem::path(path).extension().empty()) path += ".cap";
  }
  if (!m_pDocument->OnSaveDocument(path)) {
    ShellReporter().Message("The file " + path + " could not be saved.", ReportIcon::Error);
    return false;
  }
  AddToRecentFileList(path);
  if (GetMainFrame()) GetMainFrame()->OnUpdateFrameTitle();
  return true;
}
