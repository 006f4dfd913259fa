// A stand-in for the main view as its modules see it (app/IViewHost.h): a message map of its own, a real
// caption grid on a document, the settings, a caption device, a key map and a word list, and a record of what
// the modules asked of the view. The module tests host a module on it; the shell tests keep the whole editor.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QWidget>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CKeystrokeMap.h"
#include "app/IViewFrame.h"
#include "app/IViewHost.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"
#include "grid/CFormGrid.h"
#include "platform/Reporter.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CTimerSet.h"

namespace fakeview {

inline void OffscreenApp() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!QApplication::instance()) new QApplication(argc, argv);  // never destroyed: Qt's statics go first
}

class Host : public CCmdTarget, public IViewHost, public ITimerOwner {
public:
  Host() : keys(""), m_widget((OffscreenApp(), nullptr)) {
    grid = new CFormGrid(&m_widget);
    while (doc.GetRowCount() < 3) doc.AppendEmptyRow();
    grid->Attach(&doc, &cfg, &cc, nullptr);
  }

  // What the modules asked of the view.
  int nPanelUpdates = 0, nLayouts = 0, nViewUpdates = 0;
  std::map<int, int> keyTextAsked;  // id -> how often its key text was appended
  bool live = false;
  std::map<int, std::string> boundKeys;  // id -> the key text a menu item gains

  CConfiguration cfg;
  CQuilloDoc doc;
  CCaptionControl cc;
  CKeystrokeMap keys;
  CWordSubstitutionList words;
  CSilentReporter reporter;
  CFormGrid* grid = nullptr;

  // IViewHost.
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
  bool IsCommandHandled(int nID) const override { return HasCommandHandler(nID); }
  bool IsBusy() const override { return doc.m_bBusy; }
  bool IsLive() const override { return live; }
  bool IsTranscriptionMode() const override { return cfg.m_TranscriptionMode2 != 0; }
  bool IsUpdating() const override { return m_bUpdating; }
  void SetUpdating(bool b) override { m_bUpdating = b; }
  CFormGrid* GetGrid() const override { return grid; }
  QWidget* GetControl(int) const override { return nullptr; }
  CToggleButton* GetButton(int) const override { return nullptr; }
  CCapPreviewWnd* GetPreviewWindow() const override { return nullptr; }
  QRect DefaultToolWindowRect(const QSize& size, bool, int) const override { return QRect(QPoint(0, 0), size); }
  QPoint DefaultToolWindowPlace(const QSize&, bool) const override { return {}; }
  CMessageQueue::HWND GetSafeHwnd() const override { return 0; }
  QWidget* ViewWidget() override { return &m_widget; }
  ITimerOwner& TimerOwner() override { return *this; }
  void UpdatePanelButtonStates() override { ++nPanelUpdates; }
  void RecalcLayout() override { ++nLayouts; }
  void UpdateAllViews() override { ++nViewUpdates; }
  CViewTransport* GetTransport() const override { return nullptr; }
  CTimecodeReader* GetTimecodeReader() const override { return nullptr; }
  void ShowReaderTimecode() override {}
  void UpdateWaveformCaptions(bool) override {}
  bool RefreshPreview() override { return false; }
  bool IsSpeechJobRunning() const override { return false; }
  bool SpeechRuleAllows(int) const override { return true; }
  CAudioWaveformWin* GetWaveformWindow() const override { return nullptr; }
  CQuilloDoc* Document() const override { return const_cast<CQuilloDoc*>(&doc); }
  CConfiguration* Config() const override { return const_cast<CConfiguration*>(&cfg); }
  CCaptionControl* CaptionDevice() const override { return const_cast<CCaptionControl*>(&cc); }
  CKeystrokeMap* KeyMap() const override { return const_cast<CKeystrokeMap*>(&keys); }
  CWordSubstitutionList* WordList() const override { return const_cast<CWordSubstitutionList*>(&words); }
  CVideoCtrl* VideoControl() const override { return nullptr; }
  void AppendAcceleratorText(CCmdUI& ui) const override {
    ++const_cast<Host*>(this)->keyTextAsked[ui.GetID()];
    if (auto it = boundKeys.find(ui.GetID()); it != boundKeys.end()) ui.SetText(ui.GetText() + "\t" + it->second);
  }
  IReporter& ShellReporter() override { return reporter; }
  IReporter& AppReporter() override { return reporter; }
  void WriteLog(const std::string&) override {}
  bool IsCommandLineMode() const override { return false; }
  void OnTimer(unsigned) override {}

  // A command's state as its menu item shows it.
  struct State {
    bool bEnabled;
    int nCheck;
    bool operator==(const State&) const = default;
  };
  State StateOf(int nID) {
    CCmdUI ui(nID, CmdUIKind::MenuItem);
    OnUpdateCmdMsg(ui);
    return {ui.IsEnabled(), ui.GetCheck()};
  }

private:
  QWidget m_widget;
  bool m_bUpdating = false;
};

// The main window as the modules that need it see it (app/IViewFrame.h): commands run on a target given, the
// progress and status lines recorded.
class Frame : public IViewFrame {
public:
  explicit Frame(CCmdTarget* pTarget = nullptr) : m_pTarget(pTarget) { OffscreenApp(); }
  std::vector<std::string> statusLines;
  int nProgressSteps = 0;

  void OnUpdateFrameTitle() override {}
  void RebuildAccelerators() override {}
  bool ExecuteCommand(int nID) override { return m_pTarget != nullptr && m_pTarget->OnCmdMsg(nID); }
  CCommandRouter* GetRouter() const override { return nullptr; }
  CFullSizeImageWin* GetFullSizeImageWin() override { return nullptr; }
  CFullSizeImageWin* FindFullSizeImageWin() const override { return nullptr; }
  bool BeginProgress(int, int, int) override { return true; }
  int StepProgress(int) override { return ++nProgressSteps; }
  void EndProgress() override {}
  void RefreshStatusPane(int) override {}
  void SetStatusMessage(const std::string& strText) override { statusLines.push_back(strText); }
  void SetLiveStatusLayout(bool) override {}
  void SetBlinkPhase(bool, bool) override {}
  const QMainWindow& FrameWindow() const override { return m_window; }

private:
  CCmdTarget* m_pTarget;
  QMainWindow m_window;
};

}  // namespace fakeview
