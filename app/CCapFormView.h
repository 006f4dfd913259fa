// The main view: the form of template 101 that fills the frame: the caption preview area, the panels of
// owner-drawn buttons with their tool tips, the transport row, the caption/subtitle switch, the program
// buttons and the area the caption grid fills. It routes the view's commands with their update rules,
// dispatches keys before the accelerators, and runs the view's timers (autosave, backup, the grid tick).
// It and its modules reach the main window only through app/IViewFrame.h.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "app/CViewPreview.h"
#include "app/CViewSpeech.h"
#include "app/CViewInCellEditing.h"
#include "app/CViewTranscriptTyping.h"
#include "app/CViewTranscription.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewLayout.h"
#include "document/CQuilloDocServices.h"
#include "document/DocumentChange.h"
#include "ui/core/CCmdTarget.h"
#include "ui/core/CMessageQueue.h"
#include "ui/core/CTimerSet.h"
#include "ui/core/VirtualKeys.h"

// The command modules the view hosts: each registers its commands and update rules on the view and keeps
// its state; the view makes them and forwards its calls of them.
#include "app/CViewEditingCommands.h"
#include "app/CViewImageCommands.h"
#include "app/CViewToolCommands.h"
#include "app/CViewTriggerCommands.h"
#include "app/resources/ControlIds.h"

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

// View timers.
inline constexpr unsigned IDT_AUTOSAVE = 12;
inline constexpr unsigned IDT_AUTOBACKUP = 13;
inline constexpr unsigned IDT_MOVIE_POSITION = 342;
inline constexpr unsigned IDT_STATUS_BLINK = 4369;
inline constexpr unsigned IDT_SPEECH_JOB_POLL = 4370;
inline constexpr unsigned IDT_GRID_TICK = 4371;

// The caption raster of the preview: 38 x 17 character cells plus the margins.
inline constexpr int kCaptionCellWidth = 9, kCaptionCellHeight = 15;
inline constexpr int kRasterWidth = kCaptionCellWidth * 38 + 20;
inline constexpr int kRasterHeight = kCaptionCellHeight * 17 + 28;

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

class CCapFormView : public QWidget, public CCmdTarget, public ITimerOwner, public IDocumentObserver {
public:
  CCapFormView(CQuilloApp& app, IViewFrame& frame, QWidget* pParent);
  ~CCapFormView() override;

  using CCmdTarget::OnUpdate;
  void OnInitialUpdate();
  // Runs for a replaced document only (new, opened); other changes are the grid's.
  void OnUpdate();
  void OnDocumentChanged(const CQuilloDoc& doc, const DocumentChange& change) override;
  void RecalcLayout();
  // The movie slider seeks the movie when dragged or clicked.
  void WireMovieSlider();
  void UpdateToolTips();
  void UpdatePanelButtonStates();
  // The panel buttons of commands take their commands' enabled state from the update rules (idle time).
  void UpdateDialogControls();
  void SetJustifyPosButtonImage(int nCode);
  void SetAutoSaveTimer(bool bEnable);
  void SetAutoBackupTimer(bool bEnable);
  void OnTimer(unsigned nIDEvent) override;

  // The view's key dispatch; TRUE when the key was consumed.
  bool DispatchKeystroke(const KeyStroke& key);
  // Word Substitution (33197): TRUE when it ran over the current program.
  bool RunWordSubstitution(CFormGridCore& g);
  bool OnKeyUp(const KeyStroke& key);

  // State of the update rules.
  bool IsBusy() const;
  bool IsLive() const;
  // The live caption control's window (created with the view, shown while live captioning runs).
  CVudeDirtionWnd* GetLiveWindow() const { return m_pLiveWnd; }
  CViewLiveCommands* GetLiveCommands() const { return m_pLiveCommands.get(); }
  // QcMode's second start-up step: the video mode and the movie of the command line, opened in the video
  // control (remembered in QcVideoFile); FALSE when it could not be opened.
  bool PrepareQcVideo(const std::string& strFile, int nVideoMode);
  const std::string& QcVideoFile() const { return m_strQcVideoFile; }
  bool IsTranscriptionMode() const;
  bool IsInitialized() const { return m_bInitialized; }

  // The blinking status (timer 4369, 700 ms) of AutoSync and live captioning: the frame's mode pane
  // alternates with the view's blink state (app/CCapFormViewLive.cpp).
  void StartStatusBlink();
  void StopStatusBlink();
  bool IsStatusBlinking() const { return m_bBlinkRunning; }
  // What AutoSync plays out, as the main frame reports it.
  void ShowPlayoutRows(int nFirst, int nLast, int nFlags);
  void BeginPlayout();
  void EndPlayout();
  CViewDeviceCommands* GetDeviceCommands() const { return m_pDeviceCommands.get(); }
  CPlayoutDisplay* GetPlayoutDisplay() const { return m_pPlayout.get(); }
  // The view's time-code reader, deck front end and transport (app/CViewTimecode.h).
  CTimecodeReader* GetTimecodeReader() const;
  CVtrControl* GetVtrControl() const;
  CViewTransport* GetTransport() const;
  // The reader's time code in the frame's status pane (the reader's window paints itself).
  void ShowReaderTimecode();
  // Timer 342: the reader follows the open movie's position; with Auto Row the current row follows too.
  void PollMoviePosition();
  // The transcription work: programs, shot changes, Transcription Edit Mode and its playback, Video
  // Settings and the waveform window are the view's transcription module (app/CViewTranscriptTyping.h);
  // these calls go to it.
  CViewTranscriptTyping* GetTranscriptTyping() const { return m_pTypingModule.get(); }
  void SetTranscriptionEditMode(bool bApplyOnly) { m_pTypingModule->SetTranscriptionEditMode(bApplyOnly); }
  void PauseResumeTranscriptionVideo(bool bResume) { m_pTypingModule->PauseResumeTranscriptionVideo(bResume); }
  void GetMovieTimeCodeText(std::string& strText) const { m_pTypingModule->GetMovieTimeCodeText(strText); }
  bool RunVideoSettings(const std::string& strPath, bool bOpenMovie) {
    return m_pTypingModule->RunVideoSettings(strPath, bOpenMovie);
  }
  CAudioWaveformWin* GetWaveformWindow() const { return m_pTypingModule->GetWaveformWindow(); }
  // The main window closes: the pop-up preview and the waveform window go with it (their settings stay).
  void CloseToolWindows();
  // The place of a tool window that has none of its own yet (its stored place is the default 0,0, or off
  // every screen): beside the main window where the screen has room, else inside its right edge, below the
  // menu bar and toolbars (bTop) or above the status bar.
  // The place (and size) a floating window (the pop-up preview at the top, the waveform window at the bottom)
  // opens at by default: beside the main window when the screen has room for it; beside it narrower (not
  // below nMinWidth) when the screen leaves a strip; else over the main window's band above the grid, where it
  // hides no grid column; else inside the main window below its menus.
  QRect DefaultToolWindowRect(const QSize& size, bool bTop, int nMinWidth) const;
  // The place of DefaultToolWindowRect at the size asked (the Reset ... Position commands keep their size).
  QPoint DefaultToolWindowPlace(const QSize& size, bool bTop) const;
  // The narrowest the pop-up preview and the waveform window open beside the main window.
  static constexpr int kPopupMinWidth = 300;
  static constexpr int kWaveformMinWidth = 200;
  static bool IsDefaultToolWindowPlace(int x, int y, int w, int h);
  CCapPreviewWnd* GetPreviewWindow() const { return m_pPreview; }

  // The previews of the current row, the pop-up preview and the waveform strip's captions: the view's
  // preview module (app/CViewPreview.h) does them; these calls go to it.
  CViewPreview* GetPreview() const { return m_pPreviewModule.get(); }
  void RebuildRenderState() { m_pPreviewModule->RebuildRenderState(); }
  void UpdateCurrentRowDisplay(const CCaptionEditCtrl* pSource = nullptr) {
    m_pPreviewModule->UpdateCurrentRowDisplay(pSource);
  }
  void LoadCurrentRowText(bool bRefresh, const CCaptionEditCtrl* pSource = nullptr) {
    m_pPreviewModule->LoadCurrentRowText(bRefresh, pSource);
  }
  bool RefreshPreview(bool bPopupOnly = false, bool* pResult = nullptr, bool bRedrawNow = true, bool bForce = false) {
    return m_pPreviewModule->RefreshPreview(bPopupOnly, pResult, bRedrawNow, bForce);
  }
  bool RenderRowToPreview(int nPreview, int nRow) { return m_pPreviewModule->RenderRowToPreview(nPreview, nRow); }
  void UpdateWaveformCaptions(bool bForce) { m_pPreviewModule->UpdateWaveformCaptions(bForce); }
  bool IsPopupPreviewShown() const { return m_pPreviewModule->IsPopupPreviewShown(); }
  CCapPreviewWnd* GetPopupPreview() const { return m_pPreviewModule->GetPopupPreview(); }
  CPreviewRenderState& RenderState() { return m_pPreviewModule->RenderState(); }
  int GetFontLoadStatus() const { return m_pPreviewModule->GetFontLoadStatus(); }
  // TRUE while the view brings its controls up to date from the document (the panel states wait).
  bool IsUpdating() const { return m_bUpdating; }
  void SetUpdating(bool bUpdating) { m_bUpdating = bUpdating; }
  // Files dropped on the view: the region of a point (0 none, 1 video, 2 grid, 3 the band between) and
  // the drop (Video Settings with the file, an import of it, or both).
  int DropRegionAt(const QPoint& pt) const;
  void OnDropFile(const std::string& strPath, int nRegion);

  CToggleButton* GetButton(int nID) const;
  QWidget* GetControl(int nID) const;
  // The area the caption grid takes, and the grid in it.
  QWidget* GetGridArea() const { return GetControl(IDC_MAIN_FORM_GRID_AREA); }
  CFormGrid* GetGrid() const { return m_pGrid; }
  const ViewLayoutResult& GetLastLayout() const { return m_layout; }
  CMessageQueue::HWND GetSafeHwnd() const { return m_hWnd; }
  bool m_bAutoSaveArmed = false;
  bool m_bAutoBackupArmed = false;
  bool m_bAutoSaveFailReported = false;
  // The hosted command modules (made with the grid's commands; null without a grid).
  CViewImageCommands* GetImageCommands() const { return m_pImageCommands.get(); }
  CViewEditingCommands* GetEditingCommands() const { return m_pEditingCommands.get(); }
  CViewTriggerCommands* GetTriggerCommands() const { return m_pTriggerCommands.get(); }
  CViewToolCommands* GetToolCommands() const { return m_pToolCommands.get(); }

private:
  std::unique_ptr<CViewImageCommands> m_pImageCommands;
  std::unique_ptr<CViewEditingCommands> m_pEditingCommands;
  std::unique_ptr<CViewTriggerCommands> m_pTriggerCommands;
  std::unique_ptr<CViewToolCommands> m_pToolCommands;

protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

private:
  void CreateControls();
  void BuildGridCommands();
  void BuildDeviceCommands();
  void BuildEditingCommands();
  void BuildToolCommands();
  void BuildTriggerCommands();
  void BuildImageCommands();
  void BuildStyleCommands();  // app/CCapFormViewStyle.cpp

public:
  // Convert Time Code over the current program: the tool module's operation (app/CViewToolCommands.h).
  using ConvertTimecodeDialogFn = CViewToolCommands::ConvertTimecodeDialogFn;
  bool ConvertDocumentTimeCodes(const ConvertTimecodeDialogFn& edit);
  // Margins (33032, 33033, 33034), Subtitle Image Font (33021), Image Colors (33031) and Background
  // Translucency (32944): the image module's operations (app/CViewImageCommands.h), `edit` standing for
  // the dialog (the commands pass the real one).
  using MarginSettingsDialogFn = CViewImageCommands::MarginSettingsDialogFn;
  bool RunMarginSettings(const MarginSettingsDialogFn& edit);
  using ImageFontDialogFn = CViewImageCommands::ImageFontDialogFn;
  using FontLoadCheckFn = CViewImageCommands::FontLoadCheckFn;
  bool RunImageFont(const ImageFontDialogFn& edit, const FontLoadCheckFn& loadCheck = {});
  using ImageColorsDialogFn = CViewImageCommands::ImageColorsDialogFn;
  bool RunImageColors(int nID, const ImageColorsDialogFn& edit);
  // A typed character on its way to the focused control (the old transcription typing sees it first).
  void OnCharTyped(char16_t ch);

  // The speech services: the view's speech module (app/CViewSpeech.h).
  CViewSpeech* GetSpeech() const { return m_pSpeechModule.get(); }
  bool IsSpeechJobRunning() const { return m_pSpeechModule->IsSpeechJobRunning(); }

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
  std::string m_strQcVideoFile;
  std::unique_ptr<IViewLiveHost> m_pLiveHost;
  std::unique_ptr<CViewLiveCommands> m_pLiveCommands;
  std::unique_ptr<CViewSpeech> m_pSpeechModule;
  std::unique_ptr<CViewTranscriptTyping> m_pTypingModule;
  std::unique_ptr<CViewInCellEditing> m_pInCellModule;
  std::unique_ptr<CViewPreview> m_pPreviewModule;
};
