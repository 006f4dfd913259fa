// The main view: the form of template 101 that fills the frame: the caption preview area, the panels of
// owner-drawn buttons with their tool tips, the transport row, the caption/subtitle switch, the program
// buttons and the area the caption grid fills. It routes the view's commands with their update rules,
// dispatches keys before the accelerators, and runs the view's timers (autosave, backup, the grid tick).
// It and its modules reach the main window only through app/IViewFrame.h; the modules reach the view and the
// application's services only through app/IViewHost.h, which the view implements.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/IViewHost.h"
#include "app/ViewCommands.h"
#include "app/ViewLayout.h"
#include "document/CQuilloDocServices.h"
#include "document/DocumentChange.h"
#include "ui/core/CCmdTarget.h"
#include "ui/core/CMessageQueue.h"
#include "ui/core/CTimerSet.h"
#include "ui/core/VirtualKeys.h"

#include "app/resources/ControlIds.h"

// The command modules the view hosts (app/IViewHost.h): each registers its commands and update rules on the
// view and keeps its state; the view makes them and forwards its calls of them.
class CViewEditingCommands;
class CViewImageCommands;
class CViewInCellEditing;
class CViewPreview;
class CViewSpeech;
class CViewToolCommands;
class CViewTranscriptTyping;
class CViewTriggerCommands;

class CCaptionControl;
class CConfiguration;
struct CHARFORMATW;
struct ConvertTimecodeValues;
struct ImageColorsPickers;
class CFormGrid;
class CQtAudioSink;
class CAudioWaveformWin;
struct CAudioWaveformWinParameterList;
class CVideoWindow;
class CCapPreviewWnd;
class CCaptionEditCtrl;
struct CPreviewRenderState;
class CFormGridCore;
class IGridHost;
class IViewFrame;
class CPlayoutDisplay;
class CViewDeviceCommands;
class CViewLiveCommands;
class CVudeDirtionWnd;
class IViewLiveHost;
class IDeviceViewHost;
class CTimecodeReader;
class CViewTimecode;
class CVtrControl;
class CViewTransport;
class CQuilloApp;
class CQuilloDoc;
class CToggleButton;
class QImage;
class QLabel;
class QSlider;

// The character a key gives to live word substitution: Space, ".", ",", ";" without modifiers; "?", "!",
// ":" with Shift only; 0 for any other key.
char16_t LiveSubstitutionTrigger(const KeyStroke& key);

// Where the main window stands, in screen coordinates, for placing a floating window beside it.
struct ToolWindowSpace {
  QRect avail;       // the screen's available area
  QRect frame;       // the main window with its edges
  QRect client;      // its inside
  int nTop = 0;      // the top of its central area (below the menus and toolbars)
  int nBottom = 0;   // the bottom of its central area
  int nGridTop = 0;  // the top of the grid
};
// The default place and size of a floating window (DefaultToolWindowRect's rule).
QRect ToolWindowRect(const ToolWindowSpace& space, const QSize& size, bool bTop, int nMinWidth);

class CCapFormView : public QWidget, public CCmdTarget, public ITimerOwner, public IDocumentObserver, public IViewHost {
public:
  CCapFormView(CQuilloApp& app, IViewFrame& frame, QWidget* pParent);
  ~CCapFormView() override;

  // The message map, for the modules as for the view (app/IViewHost.h).
  void OnCommand(int nID, CCmdTarget::CommandFn fn) override { CCmdTarget::OnCommand(nID, std::move(fn)); }
  void OnCommandRange(int nFirst, int nLast, CCmdTarget::CommandRangeFn fn) override {
    CCmdTarget::OnCommandRange(nFirst, nLast, std::move(fn));
  }
  void OnUpdate(int nID, CCmdTarget::UpdateFn fn) override { CCmdTarget::OnUpdate(nID, std::move(fn)); }
  void OnUpdateRange(int nFirst, int nLast, CCmdTarget::UpdateFn fn) override {
    CCmdTarget::OnUpdateRange(nFirst, nLast, std::move(fn));
  }
  void OnMessage(unsigned nMsg, CCmdTarget::MessageFn fn) override { CCmdTarget::OnMessage(nMsg, std::move(fn)); }
  bool HasUpdateHandler(int nID) const override { return CCmdTarget::HasUpdateHandler(nID); }
  bool IsCommandHandled(int nID) const override;

  void OnInitialUpdate();
  // Runs for a replaced document only (new, opened); other changes are the grid's.
  void OnUpdate();
  void OnDocumentChanged(const CQuilloDoc& doc, const DocumentChange& change) override;
  void RecalcLayout() override;
  // The movie slider seeks the movie when dragged or clicked.
  void WireMovieSlider();
  void UpdateToolTips();
  void UpdatePanelButtonStates() override;
  // The panel buttons of commands take their commands' enabled state from the update rules (idle time).
  void UpdateDialogControls();
  void SetJustifyPosButtonImage(int nCode);
  void SetAutoSaveTimer(bool bEnable);
  void SetAutoBackupTimer(bool bEnable);
  void OnTimer(unsigned nIDEvent) override;

  // The view's key dispatch; TRUE when the key was consumed.
  bool DispatchKeystroke(const KeyStroke& key);
  bool OnKeyUp(const KeyStroke& key);

  // The rows of the commands the view keeps the rule of (app/ViewCommands.h); the grid's modules have theirs.
  static ViewCommandTable RuleRows();

  // State of the update rules.
  bool IsBusy() const override;
  bool IsLive() const override;
  // The live caption control's window (created with the view, shown while live captioning runs).
  CVudeDirtionWnd* GetLiveWindow() const { return m_pLiveWnd; }
  // QcMode's second start-up step: the video mode and the movie of the command line, opened in the video
  // control; FALSE when it could not be opened.
  bool PrepareQcVideo(const std::string& strFile, int nVideoMode);
  bool IsTranscriptionMode() const override;

  // The blinking status (timer 4369, 700 ms) of AutoSync and live captioning: the frame's mode pane
  // alternates with the view's blink state (app/CCapFormViewLive.cpp).
  void StartStatusBlink();
  void StopStatusBlink();
  bool IsStatusBlinking() const { return m_bBlinkRunning; }
  // What AutoSync plays out, as the main frame reports it.
  void ShowPlayoutRows(int nFirst, int nLast, int nFlags);
  void BeginPlayout();
  void EndPlayout();
  // The view's time-code reader, deck front end and transport (app/CViewTimecode.h).
  CTimecodeReader* GetTimecodeReader() const override;
  CVtrControl* GetVtrControl() const;
  CViewTransport* GetTransport() const override;
  // The reader's time code in the frame's status pane (the reader's window paints itself).
  void ShowReaderTimecode() override;
  // Timer 342: the reader follows the open movie's position; with Auto Row the current row follows too.
  void PollMoviePosition();
  // The transcription work: programs, shot changes, Transcription Edit Mode and its playback, Video
  // Settings and the waveform window are the view's transcription module (app/CViewTranscriptTyping.h);
  // these calls go to it.
  CViewTranscriptTyping* GetTranscriptTyping() const { return m_pTypingModule.get(); }
  void SetTranscriptionEditMode(bool bApplyOnly);
  bool RunVideoSettings(const std::string& strPath, bool bOpenMovie);
  CAudioWaveformWin* GetWaveformWindow() const override;
  // The main window closes: the pop-up preview and the waveform window go with it (their settings stay).
  void CloseToolWindows();
  // The place (and size) a floating window (the pop-up preview at the top, the waveform window at the bottom)
  // opens at by default: beside the main window when the screen has room for it; beside it narrower (not
  // below nMinWidth) when the screen leaves a strip; else over the main window's band above the grid, where it
  // hides no grid column; else inside the main window below its menus.
  QRect DefaultToolWindowRect(const QSize& size, bool bTop, int nMinWidth) const override;
  // The place of DefaultToolWindowRect at the size asked (the Reset ... Position commands keep their size).
  QPoint DefaultToolWindowPlace(const QSize& size, bool bTop) const override;
  CCapPreviewWnd* GetPreviewWindow() const override { return m_pPreview; }

  // The previews of the current row, the pop-up preview and the waveform strip's captions: the view's
  // preview module (app/CViewPreview.h) does them; these calls go to it.
  CViewPreview* GetPreview() const { return m_pPreviewModule.get(); }
  void RebuildRenderState();
  void UpdateCurrentRowDisplay(const CCaptionEditCtrl* pSource = nullptr);
  void LoadCurrentRowText(bool bRefresh, const CCaptionEditCtrl* pSource = nullptr);
  bool RefreshPreview(bool bPopupOnly, bool* pResult = nullptr, bool bRedrawNow = true, bool bForce = false);
  bool RefreshPreview() override { return RefreshPreview(false); }
  void UpdateWaveformCaptions(bool bForce) override;
  CCapPreviewWnd* GetPopupPreview() const;
  CPreviewRenderState& RenderState();
  // TRUE while the view brings its controls up to date from the document (the panel states wait).
  bool IsUpdating() const override { return m_bUpdating; }
  void SetUpdating(bool bUpdating) override { m_bUpdating = bUpdating; }
  // Files dropped on the view: the region of a point (0 none, 1 video, 2 grid, 3 the band between) and
  // the drop (Video Settings with the file, an import of it, or both).
  int DropRegionAt(const QPoint& pt) const;
  void OnDropFile(const std::string& strPath, int nRegion);

  CToggleButton* GetButton(int nID) const override;
  QWidget* GetControl(int nID) const override;
  // The area the caption grid takes, and the grid in it.
  QWidget* GetGridArea() const { return GetControl(IDC_MAIN_FORM_GRID_AREA); }
  CFormGrid* GetGrid() const override { return m_pGrid; }
  const ViewLayoutResult& GetLastLayout() const { return m_layout; }
  CMessageQueue::HWND GetSafeHwnd() const override { return m_hWnd; }
  QWidget* ViewWidget() override { return this; }
  ITimerOwner& TimerOwner() override { return *this; }
  void UpdateAllViews() override { OnUpdate(); }
  bool m_bAutoSaveArmed = false;
  bool m_bAutoBackupArmed = false;
  bool m_bAutoSaveFailReported = false;
  // The hosted command modules (made with the grid's commands; null without a grid).
  CViewImageCommands* GetImageCommands() const { return m_pImageCommands.get(); }
  CViewEditingCommands* GetEditingCommands() const { return m_pEditingCommands.get(); }
  CViewTriggerCommands* GetTriggerCommands() const { return m_pTriggerCommands.get(); }
  CViewToolCommands* GetToolCommands() const { return m_pToolCommands.get(); }

  // The application's services, as the modules reach them (app/IViewHost.h).
  CQuilloDoc* Document() const override;
  CConfiguration* Config() const override { return m_pConfiguration; }
  CCaptionControl* CaptionDevice() const override;
  CKeystrokeMap* KeyMap() const override;
  CWordSubstitutionList* WordList() const override;
  CVideoCtrl* VideoControl() const override;
  void AppendAcceleratorText(CCmdUI& ui) const override;
  IReporter& ShellReporter() override;
  IReporter& AppReporter() override;
  void WriteLog(const std::string& strText) override;
  bool IsCommandLineMode() const override;

protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

private:
  void CreateControls();
  void BuildGridCommands();
  void BuildDeviceCommands();
  void BuildStyleCommands();  // app/CCapFormViewStyle.cpp

public:
  // A typed character on its way to the focused control (the old transcription typing sees it first).
  void OnCharTyped(char16_t ch);

  // The speech services: the view's speech module (app/CViewSpeech.h).
  CViewSpeech* GetSpeech() const { return m_pSpeechModule.get(); }
  bool IsSpeechJobRunning() const override;
  bool SpeechRuleAllows(int nID) const override;

private:
  void LoadPanelImages();
  void BuildCommands();
  void BuildTimecodeCommands();
  void BuildLiveCommands();   // app/CCapFormViewLive.cpp
  // The document's host installed and the video window put in the preview area.
  void BuildTranscriptionCommands();
public:
  // The in-cell editing of Transcription Edit Mode, its commands and keys (app/CViewInCellEditing.h).
  CViewInCellEditing* GetInCellEditing() const { return m_pInCellModule.get(); }
  // A grid cell is being edited, or an edit control of the window has the focus: keys are text first.
  bool IsTypingText() const;
  // J, K and L as shuttle keys (when "JKL" control is on); TRUE when consumed.
  bool DispatchJklKey(const KeyStroke& key, bool bTyping);

private:
  void AttachVideoWindow();
  void DetachVideoWindow();
  void RunAutoSave();
  void RunBackup();
  bool SaveUnder(const std::string& path);

  CQuilloApp& m_app;
  IViewFrame& m_frame;  // the main window, reached only through its interface
  CConfiguration* m_pConfiguration = nullptr;
  CMessageQueue::HWND m_hWnd = 0;
  std::map<int, QWidget*> m_controls;
  std::map<int, CToggleButton*> m_buttons;
  std::map<int, std::unique_ptr<QImage>> m_images;
  ViewLayoutResult m_layout;
  bool m_bInitialized = false;
  void ToggleStatusBlink();
  bool m_bBlinkRunning = false, m_bBlinkShown = false;
  bool m_bUnattendedRetrieveDone = false;  // the YouTubeLive start-up's Retrieve Caption has run
  bool m_bImagesLoaded = false;
  bool m_bUpdating = false;
  // A refresh of the previews is queued: rows of the current program changed (a replace, a spelling change,
  // an undo); many changes at once make one refresh.
  bool m_bPreviewRefreshQueued = false;
  int m_nControlGroup = 2;
  CFormGrid* m_pGrid = nullptr;
  std::unique_ptr<IGridHost> m_pGridHost;
  std::unique_ptr<IDocumentHost> m_pDocHost;  // installed on the document while the view exists
  // The video control's window in the preview area, and the movie's sound output.
  CVideoWindow* m_pVideoWindow = nullptr;
  CCapPreviewWnd* m_pPreview = nullptr;  // the small caption preview in the video area
  std::unique_ptr<CQtAudioSink> m_pAudioSink;
  bool m_bGridInitialized = false;
  std::unique_ptr<IDeviceViewHost> m_pDeviceHost;
  std::unique_ptr<CViewDeviceCommands> m_pDeviceCommands;
  std::unique_ptr<CPlayoutDisplay> m_pPlayout;
  std::unique_ptr<QObject> m_pSwitchFilter;
  std::unique_ptr<CViewTimecode> m_pTimecode;
  CVudeDirtionWnd* m_pLiveWnd = nullptr;
  std::unique_ptr<IViewLiveHost> m_pLiveHost;
  std::unique_ptr<CViewLiveCommands> m_pLiveCommands;
  std::unique_ptr<CViewSpeech> m_pSpeechModule;
  std::unique_ptr<CViewTranscriptTyping> m_pTypingModule;
  std::unique_ptr<CViewInCellEditing> m_pInCellModule;
  std::unique_ptr<CViewPreview> m_pPreviewModule;
  std::unique_ptr<CViewImageCommands> m_pImageCommands;
  std::unique_ptr<CViewEditingCommands> m_pEditingCommands;
  std::unique_ptr<CViewTriggerCommands> m_pTriggerCommands;
  std::unique_ptr<CViewToolCommands> m_pToolCommands;
};
