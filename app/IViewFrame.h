// What the main view and its modules need of the main window, and all they may reach of it; `CMainFrame`
// implements it. The view never includes app/CMainFrame.h (an include-rule test holds it to that); the frame
// reaches the view through app/CCapFormView.h.
//   - the title: `OnUpdateFrameTitle`;
//   - the accelerators rebuilt from the key map: `RebuildAccelerators`;
//   - the commands routed as a menu, a button or a key runs them: `ExecuteCommand`, and the router that
//     holds the targets (`GetRouter`), which the shared update rules and the panel buttons ask;
//   - the full-size preview window: `GetFullSizeImageWin` (made at its first use), `FindFullSizeImageWin`;
//   - the status-bar progress in pane 0: `BeginProgress`, `StepProgress`, `EndProgress`;
//   - the status bar: one pane brought up to date (`RefreshStatusPane`), a message line (`SetStatusMessage`), the live layout
//     (`SetLiveStatusLayout`) and the blink phase of the mode pane (`SetBlinkPhase`);
//   - the window itself, for the places of the tool windows beside it: `FrameWindow`.
#pragma once

#include <string>

class CCommandRouter;
class CFullSizeImageWin;
class QMainWindow;

class IViewFrame {
public:
  virtual ~IViewFrame() = default;

  virtual void OnUpdateFrameTitle() = 0;
  virtual void RebuildAccelerators() = 0;

  // Runs a command through the router only when it is enabled; TRUE when it ran.
  virtual bool ExecuteCommand(int nID) = 0;
  virtual CCommandRouter* GetRouter() const = 0;

  // The pop-up preview window: made at its first use (null in batch mode), or the one made, if any.
  virtual CFullSizeImageWin* GetFullSizeImageWin() = 0;
  virtual CFullSizeImageWin* FindFullSizeImageWin() const = 0;

  // Status-bar progress from nLower to nUpper with string nTextId; FALSE when it could not be shown.
  virtual bool BeginProgress(int nLower, int nUpper, int nTextId) = 0;
  virtual int StepProgress(int nPosition) = 0;
  virtual void EndProgress() = 0;

  virtual void RefreshStatusPane(int nId) = 0;
  // A line in the message pane (pane 0), kept until the next one or the next progress.
  virtual void SetStatusMessage(const std::string& strText) = 0;
  virtual void SetLiveStatusLayout(bool bLive) = 0;
  // The mode pane's blink: the live phase (bLive) or the AutoSync phase shows bShown; a phase not shown
  // clears both.
  virtual void SetBlinkPhase(bool bLive, bool bShown) = 0;

  virtual const QMainWindow& FrameWindow() const = 0;
};
