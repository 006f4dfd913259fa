// The main window: the menu bar, the main, ancillary and VTR toolbars, the status bar with its painted mode
// panes (eleven panes, or ten in the live layout), accelerators rebuilt from the key map, the title with the
// program version, "WindowPos" placement, the close rules, the status-bar progress and the daily update
// check's timer.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/core/CMessageQueue.h"
#include "ui/core/CTimerSet.h"
#include "app/IViewFrame.h"
#include "ui/qt/CFrameWnd.h"

class QImage;
class CCapFormView;
class CFullSizeImageWin;
class IPreviewKeyer;
class CConfiguration;
class CKeystrokeMap;
class CMainFrameMessages;
class IMainFrameHost;
class CQuilloApp;
class CQuilloDoc;
class QMenu;
class QToolBar;

class CMainFrame : public CFrameWnd, public ITimerOwner, public IViewFrame {
public:
  explicit CMainFrame(CQuilloApp& app);
  ~CMainFrame() override;

  // Builds the bars, the view and the status bar; FALSE when a part could not be created.
  bool OnCreate();
  CCapFormView* GetActiveView() const { return m_pView; }
  CQuilloDoc* GetActiveDocument() const;

  void RebuildAccelerators() override;
  // Rewrites a popup's item texts with the bound keys (context menus).
  void UpdateMenuAcceleratorTexts(QMenu* pMenu);
  void SetJustifyPosButton(int nCode, int nSlot);
  void SetLiveStatusLayout(bool bLive) override;
  bool IsLiveStatusLayout() const { return m_bLiveLayout; }
  bool IsCaptionDevice() const;
  void SetShuttleSpeedButton(const std::string& strLabel);
  // The toolbars' context menu: the toolbars to show or hide and "Customize...".
  QMenu* createPopupMenu() override;
  // The title: "<document title> - Quillora v8.3.0".
  void OnUpdateFrameTitle() override;
  std::string MakeTitle() const;

  // Status-bar progress in pane 0.
  bool BeginProgress(int nLower, int nUpper, int nTextId) override;
  bool BeginProgressText(int nLower, int nUpper, const std::string& strText);
  int StepProgress(int nPosition) override;
  void EndProgress() override;
  bool IsProgressShown() const { return m_bProgressShown; }

  // "WindowPos": restore (ten numbers, else shown normally) and save.
  bool RestoreWindowPosition(const std::string& strWindowPos);
  std::string SaveWindowPosition() const;

  // The close rules; TRUE when the frame may close.
  bool CanClose();
  void OnTimer(unsigned nIDEvent) override;
  // The once-a-day update check for the date yyyymmdd (silent; the question when a newer version exists).
  void RunDailyUpdateCheck(int nToday);
  // AutoSync and the private messages of the worker threads (app/CMainFrameAutoSync.cpp).
  CMainFrameMessages* GetMessages() const { return m_pMessages.get(); }
  CMessageQueue::HWND GetSafeHwnd() const { return m_hWnd; }
  // Timer 30 of the live distributor: armed at 500 ms or killed (app/CMainFrameAutoSync.cpp).
  void EnableStreamTimer(bool bOn);
  // The caption embedding settings of an export ("Caption Export Settings" over the active document): TRUE
  // on OK, when the document holds the choices and the device settings were saved; FALSE on Cancel or
  // without a document.
  bool EditCaptionEmbedSettings();

  int m_bStatusBlinkOn = 0;
  int m_bLiveBlinkOn = 0;
  int m_bPrintPreview = 0;
  int m_bClosing = 1;
  int m_nUpdateCheckTicks = 0;
  int m_bInUpdateCheck = 0;
  std::string m_strLastModeText;
  // The kind of the colour pop-up last tracked (2 text, 0 background).
  int m_nColorMenuKind = 0;
  // The communication monitor's log file; the file name is asked for through this (tests answer it).
  std::function<std::string()> m_chooseMonitorLogFile;
  bool IsMonitorOn() const;
  bool IsMonitorLogOpen() const { return m_pMonitorLog != nullptr; }
  // Frozen size while the document imports or exports.
  bool IsSizeLocked() const { return m_bSizeLocked; }
  // The pop-up preview window with the video keyer of the caption devices (app/CMainFramePreview.cpp):
  // made at its first use, its caption preview of kind 1; null in batch mode.
  CFullSizeImageWin* GetFullSizeImageWin() override;
  CFullSizeImageWin* FindFullSizeImageWin() const override { return m_pFullSizeWin.get(); }
  // The keyer the pop-up drives (before its first use; tests give a recording one).
  void SetPreviewKeyer(std::unique_ptr<IPreviewKeyer> pKeyer);
  // The video window goes back to the main view's preview before the pop-up goes.
  void ReleaseFullSizeImageWin();
  // One status pane by its id brought up to date now (the reader's time code while a movie plays).
  void RefreshStatusPane(int nId) override;
  void SetStatusMessage(const std::string& strText) override;
  // The rest of what the view reaches of the frame (app/IViewFrame.h).
  bool ExecuteCommand(int nID) override { return CFrameWnd::ExecuteCommand(nID); }
  CCommandRouter* GetRouter() const override { return CFrameWnd::GetRouter(); }
  void SetBlinkPhase(bool bLive, bool bShown) override;
  const QMainWindow& FrameWindow() const override { return *this; }

protected:
  void PreTranslateChar(char16_t ch) override;
  bool PreTranslateKey(const KeyStroke& key, bool bDown) override;
  void OnMenuItemUpdated(CCmdUI& ui) override;
  void UpdateStatusPane(int nIndex, int nId) override;
  void OnIdleUpdate() override;
  void OnToolbarReset(QToolBar* pBar) override;
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  // A first start (no stored placement): the window widens, as far as the screen allows, until the grid
  // shows every column.
  void FitGridOnFirstShow();
  bool m_bFitGridOnShow = false;
  // The pictures of the pop-up preview's buttons, by panel image id.
  std::map<int, std::unique_ptr<QImage>> m_popupImages;
  void BuildCommands();
  QIcon ToolbarIcon(int nToolbar, int nCommand, int nImage);
  void SetIndicators(bool bLive);
  void OnCustomize();
  // Button texts and tool tips of the toolbars: the tip part of the command's string, with its key.
  void UpdateToolbarTips();
  void BuildAutoSync();
  // The frame's own commands of app/CMainFrameCommands.cpp.
  void BuildFrameCommands();
  void FlushMonitorLog();
  void ReleaseMonitor();
  void UpdateSizeLock();
  // Timer 30: the live distributor's tick (not in batch mode); FALSE for another timer.
  bool OnStreamTimer(unsigned nIDEvent);

  CQuilloApp& m_app;
  CConfiguration* m_pConfiguration = nullptr;
  CCapFormView* m_pView = nullptr;
  int m_bProgressShown = 0;
  bool m_bLiveLayout = false;
  bool m_bCloseApproved = false;
  int m_nShuttleImage = 0;
  CMessageQueue::HWND m_hWnd = 0;
  std::unique_ptr<IMainFrameHost> m_pFrameHost;
  std::unique_ptr<CMainFrameMessages> m_pMessages;
  std::FILE* m_pMonitorLog = nullptr;
  std::shared_ptr<class ICapDevMonitor> m_pMonitorSink;
  bool m_bSizeLocked = false;
  std::unique_ptr<IPreviewKeyer> m_pPreviewKeyer;
  std::unique_ptr<CFullSizeImageWin> m_pFullSizeWin;
};
