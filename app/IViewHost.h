// What the main view's modules (the app/CView* files) need of the view, and all they may reach of it and of
// the application; `CCapFormView` implements it. A module never includes app/CCapFormView.h or
// app/CQuilloApp.h (an include-rule test holds it to that), so a test can host a module on a fake.
//   - registration on the view's message map: `OnCommand`, `OnUpdate`, their range forms, `OnMessage`, and
//     what the shared rules ask of it (app/ViewCommands.h);
//   - the state the update rules ask: `IsBusy`, `IsLive`, `IsTranscriptionMode`, and `IsUpdating`/`SetUpdating`
//     while the view brings its controls up to date;
//   - the view's widgets: the grid, a control or panel button by id, the small preview, the places of the tool
//     windows, the view as the parent of a dialog and the owner of a timer, its message handle;
//   - the view's own work: the panel buttons' states, the layout, a repaint, the document's update of the view;
//   - time code: the transport, the reader and its status pane;
//   - the calls between modules: the waveform strip's captions, the preview, a running speech job, the
//     waveform window;
//   - the application's services as narrow references: the document, the settings, the caption device, the
//     key map, the word list, the video control, the key text of a menu item, the reporters, the log and
//     batch mode.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

#include "ui/core/CCmdTarget.h"
#include "ui/core/CMessageQueue.h"

class CAudioWaveformWin;
class CCapPreviewWnd;
class CCaptionControl;
class CConfiguration;
class CFormGrid;
class CKeystrokeMap;
class CQuilloDoc;
class CTimecodeReader;
class CToggleButton;
class CVideoCtrl;
class CViewTransport;
class CWordSubstitutionList;
class IReporter;
class ITimerOwner;
class QWidget;

// The view's timers (the modules set theirs on the view's TimerOwner).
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

// The narrowest the pop-up preview and the waveform window open beside the main window.
inline constexpr int kPopupMinWidth = 300;
inline constexpr int kWaveformMinWidth = 200;
// The place of a tool window that has none of its own yet (its stored place is the default 0,0, or off
// every screen).
bool IsDefaultToolWindowPlace(int x, int y, int w, int h);

class IViewHost {
public:
  virtual ~IViewHost() = default;

  // The view's message map (a later entry for an id replaces the earlier one).
  virtual void OnCommand(int nID, CCmdTarget::CommandFn fn) = 0;
  virtual void OnCommandRange(int nFirst, int nLast, CCmdTarget::CommandRangeFn fn) = 0;
  virtual void OnUpdate(int nID, CCmdTarget::UpdateFn fn) = 0;
  virtual void OnUpdateRange(int nFirst, int nLast, CCmdTarget::UpdateFn fn) = 0;
  virtual void OnMessage(unsigned nMsg, CCmdTarget::MessageFn fn) = 0;
  // TRUE when the view's map holds an update rule for the id already (a command has one rule).
  virtual bool HasUpdateHandler(int nID) const = 0;
  // TRUE when some target of the frame's router carries the command out.
  virtual bool IsCommandHandled(int nID) const = 0;

  // The state of the update rules.
  virtual bool IsBusy() const = 0;
  virtual bool IsLive() const = 0;
  virtual bool IsTranscriptionMode() const = 0;
  // TRUE while the view brings its controls up to date from the document (the panel states wait).
  virtual bool IsUpdating() const = 0;
  virtual void SetUpdating(bool bUpdating) = 0;

  // The view's widgets (null where the view has none).
  virtual CFormGrid* GetGrid() const = 0;
  virtual QWidget* GetControl(int nID) const = 0;
  virtual CToggleButton* GetButton(int nID) const = 0;
  virtual CCapPreviewWnd* GetPreviewWindow() const = 0;
  // The default place (and size) of a floating tool window, and its place at the size asked.
  virtual QRect DefaultToolWindowRect(const QSize& size, bool bTop, int nMinWidth) const = 0;
  virtual QPoint DefaultToolWindowPlace(const QSize& size, bool bTop) const = 0;
  virtual CMessageQueue::HWND GetSafeHwnd() const = 0;
  // The view's window: the parent of the modules' dialogs and boxes.
  virtual QWidget* ViewWidget() = 0;
  // The owner of the view's timers (their ticks reach the view's OnTimer).
  virtual ITimerOwner& TimerOwner() = 0;

  // The view's own work.
  virtual void UpdatePanelButtonStates() = 0;
  virtual void RecalcLayout() = 0;
  // The view's controls brought up to date from the document (the view's OnUpdate).
  virtual void UpdateAllViews() = 0;

  // Time code: the view's transport and reader (null before they exist), and the reader's status pane.
  virtual CViewTransport* GetTransport() const = 0;
  virtual CTimecodeReader* GetTimecodeReader() const = 0;
  virtual void ShowReaderTimecode() = 0;

  // The calls between the modules.
  virtual void UpdateWaveformCaptions(bool bForce) = 0;
  virtual bool RefreshPreview() = 0;
  virtual bool IsSpeechJobRunning() const = 0;
  // The speech conditions of the shared update rules (a running job, the movie of Auto Time Stamp).
  virtual bool SpeechRuleAllows(int nID) const = 0;
  virtual CAudioWaveformWin* GetWaveformWindow() const = 0;

  // The application's services (null where the program has none).
  virtual CQuilloDoc* Document() const = 0;
  virtual CConfiguration* Config() const = 0;
  virtual CCaptionControl* CaptionDevice() const = 0;
  virtual CKeystrokeMap* KeyMap() const = 0;
  virtual CWordSubstitutionList* WordList() const = 0;
  virtual CVideoCtrl* VideoControl() const = 0;
  // A menu item's text with the key the key map binds to its command (cut at its tab otherwise).
  virtual void AppendAcceleratorText(CCmdUI& ui) const = 0;
  // The shell's reporter (boxes in the editor) and the application's own.
  virtual IReporter& ShellReporter() = 0;
  virtual IReporter& AppReporter() = 0;
  virtual void WriteLog(const std::string& strText) = 0;
  virtual bool IsCommandLineMode() const = 0;
};
