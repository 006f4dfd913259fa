// The main frame's AutoSync commands and the private messages the worker threads post to it.
#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CMainFrameMessages.h"
#include "app/CQuilloApp.h"
#include "app/CViewStyleCommands.h"
#include "app/CViewTransport.h"
#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "live/CAutoSync.h"
#include "live/CBwkStream.h"
#include "live/CDocumentPlayout.h"
#include "live/ui/CAutoRepeatDlgWnd.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CommandIds.h"
#include "ui/core/Resources.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "video/CVideoCtrl.h"

namespace {

// Lets the AutoSync message dispatcher and the live distributor reach the application, the view
// and the timecode reader without knowing the frame. BuildAutoSync creates it, builds the
// dispatcher on it, registers the frame with the message queue and only then attaches it to the
// distributor. Reports from other threads are posted to the frame's handle, and the handlers
// registered there pass them to the dispatcher. The view, reader and stream are looked up at each
// call, so one that is absent gives a null, false or empty answer or turns the call into a no-op.
class CFrameHost : public IMainFrameHost, public IBwkStreamHost {
public:
  CFrameHost(CQuilloApp& app, CMainFrame& frame) : m_app(app), m_frame(frame) {}
  // The distributor reports to the frame while it lives; the frame goes before the distributor.
  ~CFrameHost() override {
    if (m_app.m_pBwkStream) m_app.m_pBwkStream->SetHost(nullptr);
  }
  void AttachStream(CMessageQueue::HWND hWnd) {
    // The handle is stored before SetHost, because the distributor may report from another thread
    // as soon as it has the host, and the report needs a target.
    m_hFrame = hWnd;
    if (m_app.m_pBwkStream) m_app.m_pBwkStream->SetHost(this);
  }
  // IBwkStreamHost. The report comes from the sender worker or the output thread: only posted.
  void PostCommReport(int nSource, uint32_t nValue) override {
    CUiLoop::Get().Messages().PostMessage(m_hFrame, WM_COMM_REPORT, nSource, static_cast<intptr_t>(nValue));
  }
  void EnableStreamTimer(bool bOn) override { m_frame.EnableStreamTimer(bOn); }
  CQuilloDoc* Document() override { return m_app.GetDocument(); }
  bool HasView() const override { return m_frame.GetActiveView() != nullptr; }
  CCaptionControl* Facade() override { return m_app.m_pCaptionControl.get(); }
  CCapTrigger* Trigger() override { return Facade() != nullptr ? Facade()->GetTrigger() : nullptr; }
  // Returns a reference, so unlike the pointer accessors it cannot report absence: the
  // configuration must exist whenever this is called.
  CConfiguration& Config() override { return *m_app.m_pConfiguration; }
  CTimecodeReader* Reader() const {
    return m_frame.GetActiveView() != nullptr ? m_frame.GetActiveView()->GetTimecodeReader() : nullptr;
  }
  IAutoSyncReader* AutoSyncReader() override {
    CTimecodeReader* r = Reader();
    if (r == nullptr) return nullptr;
    // The adapter is kept between calls and rebuilt only when the view hands out a different
    // reader. The host owns it, so a caller must not keep the pointer across a change of reader.
    if (m_pSource == nullptr || m_pSourceReader != r) {
      m_pSource = std::make_unique<CTimecodeReaderSource>(*r);
      m_pSourceReader = r;
    }
    return m_pSource.get();
  }
  // False means either that there is no reader or that the device read failed; callers cannot tell
  // the two apart.
  bool ReadTimecode(CTimecode& tc) override { return Reader() != nullptr && Reader()->ReadDeviceTimecode(&tc); }
  bool IsReaderOpen() const override { return Reader() != nullptr && Reader()->IsOpen(); }
  void StartReader() override {
    if (CTimecodeReader* r = Reader()) {
      // The caption device, which may be null, is set first so that the reader already has it when
      // it opens.
      r->SetCaptionDevice(Facade());
      r->OpenDevice(false, true);
    }
  }
  void StopReader(bool bClose) override {
    // With bClose false nothing happens here and the reader stays as it is.
    if (CTimecodeReader* r = Reader(); r != nullptr && bClose) r->CloseDevice();
  }
  void RestartRepeatTimer(const CTimecode& start) override {
    if (CTimecodeReader* r = Reader()) r->SetSystemTimerStart(start, true);
  }
  void SwitchReaderToRepeatTimer() override {
    CTimecodeReader* r = Reader();
    if (r == nullptr) return;
    // The record, the display options and the open state must be read before CloseDevice, or the
    // open state would be lost. There is a single save slot, so a second switch without a restore
    // between would overwrite the original settings with the timer's.
    r->GetDeviceInfo(&m_savedRecord);
    r->GetDisplayOptions(&m_savedOptions);
    m_bSavedOpen = r->IsOpen();
    m_bSaved = true;
    r->CloseDevice();
    TcDeviceInfo timer = m_savedRecord;
    // If no settings load for the system timer, the record copied from the current reader serves
    // instead, with its type forced to the timer. The reader is left closed here.
    if (!r->LoadReaderConfig(kTcSystemTimer, &timer)) timer.type = kTcSystemTimer;
    r->SetDeviceInfo(&timer);
  }
  void RestoreReaderAfterRepeat() override {
    CTimecodeReader* r = Reader();
    if (r == nullptr || !m_bSaved) return;
    // Clearing the flag makes a repeated restore a no-op, so settings changed later are not
    // overwritten by the old ones.
    m_bSaved = false;
    r->CloseDevice();
    r->SetDeviceInfo(&m_savedRecord);
    r->SetDisplayOptions(&m_savedOptions);
    // A reader that was closed before the switch stays closed; only one that was open is opened
    // again.
    if (m_bSavedOpen) r->OpenDevice(true, true);
  }
  bool Ask(const std::string& s) override {
    return ShowMessageBox(&m_frame, s, ReportButtons::YesNo, ReportIcon::Error) == IDYES;
  }
  void Message(const std::string& s, ReportIcon icon) override { ShowMessageBox(&m_frame, s, ReportButtons::Ok, icon); }
  // The movie AutoSync plays ("EnaAutosyncPlayback"): the document's movie, opened by the view.
  bool HasVideoControl() const override { return m_app.m_pVideoCtrl != nullptr; }
  bool IsMovieOpen() const override { return m_app.m_pVideoCtrl && m_app.m_pVideoCtrl->IsFileOpen(); }
  bool OpenMovie() override {
    CCapFormView* v = m_frame.GetActiveView();
    CViewTransport* t = v != nullptr ? v->GetTransport() : nullptr;
    return t != nullptr && t->SyncMovieWithDocument() && IsMovieOpen();
  }
  bool IsMoviePlaying() const override { return m_app.m_pVideoCtrl && m_app.m_pVideoCtrl->IsPlaying(); }
  void PlayMovie(bool bFromStart) override {
    CVideoCtrl* video = m_app.m_pVideoCtrl.get();
    if (video == nullptr || !video->IsFileOpen()) return;
    // Without bFromStart, playback goes on from the current position.
    if (bFromStart) video->SeekToFrame(0);
    video->Play();
  }
  void ShowPlayoutRows(int nFirst, int nLast, int nFlags) override {
    if (CCapFormView* v = m_frame.GetActiveView()) v->ShowPlayoutRows(nFirst, nLast, nFlags);
  }
  void BeginPlayout() override {
    if (CCapFormView* v = m_frame.GetActiveView()) v->BeginPlayout();
  }
  void EndPlayout() override {
    if (CCapFormView* v = m_frame.GetActiveView()) v->EndPlayout();
  }
  void UpdateAllViews() override {
    if (CCapFormView* v = m_frame.GetActiveView()) v->OnUpdate();
  }
  // The caption that holds the row, into the timed queues at its start time.
  bool SendRowToDevice(int nRow) override {
    CQuilloDoc* doc = Document();
    CCaptionControl* cc = Facade();
    if (doc == nullptr || cc == nullptr) return false;
    // The leading :: is required: the member of the same name hides the free function inside this
    // class.
    return ::SendRowToDevice(*doc, *cc, nRow, doc->m_bAutoSyncDisplayOnly);
  }
  void PostToFrame(unsigned nMsg, intptr_t wParam, intptr_t lParam) override {
    CUiLoop::Get().Messages().PostMessage(m_frame.GetSafeHwnd(), nMsg, wParam, lParam);
  }
  void PostCommand(int nId) override { CUiLoop::Get().Messages().PostMessage(m_frame.GetSafeHwnd(), WM_COMMAND, nId); }
  bool ImportFromCommandLine() override { return false; }
  void PrepareQcVideo() override {
    CCapFormView* v = m_frame.GetActiveView();
    if (!v) return;
    // The movie options into the document first; the view then opens the movie in the mode they set.
    CQuilloDoc* doc = m_app.GetDocument();
    if (doc && m_app.m_pConfiguration &&
        CViewStyleCommands::ApplyQcVideoOptions(*doc, *m_app.m_pConfiguration, m_app.m_cmdInfo))
      v->OnUpdate();
    // Runs whether or not the options changed the document; only the refresh above depends on
    // that.
    v->PrepareQcVideo(m_app.m_cmdInfo.VideoFile, -1);
  }
  void DispatchPending() override { PumpWaitingMessages(); }
  // The frame's flag starts at 1, so this answers true until the flag is set to 0.
  bool IsClosing() const override { return m_frame.m_bClosing != 0; }
  void StopStreamTarget(int nKind) override {
    // The number is cast without a range check, so nKind must be a valid StreamTargetKind value.
    if (m_app.m_pBwkStream) m_app.m_pBwkStream->StopTarget(static_cast<StreamTargetKind>(nKind));
  }
  std::vector<std::string> TakeStreamMessages() override {
    std::vector<std::string> out;
    if (m_app.m_pBwkStream) m_app.m_pBwkStream->TakeErrorMessages(out);
    return out;
  }
  void CloseStreamLink() override {
    if (m_app.m_pBwkStream) m_app.m_pBwkStream->CloseStreamLink();
  }

private:
  CQuilloApp& m_app;
  CMainFrame& m_frame;
  CMessageQueue::HWND m_hFrame = 0;
  // The reader as it was before AutoRepeat switched it to the system timer.
  TcDeviceInfo m_savedRecord{};
  TcReaderDisplayOptions m_savedOptions{};
  bool m_bSavedOpen = false, m_bSaved = false;
  std::unique_ptr<CTimecodeReaderSource> m_pSource;
  // Not owned; kept only to notice that the view's reader has changed.
  CTimecodeReader* m_pSourceReader = nullptr;
};

}  // namespace

void CMainFrame::EnableStreamTimer(bool bOn) {
  if (bOn)
    CUiLoop::Get().Timers().SetTimer(this, IDT_STREAM_TICK, kStreamTickMs);
  else
    CUiLoop::Get().Timers().KillTimer(this, IDT_STREAM_TICK);
}

bool CMainFrame::OnStreamTimer(unsigned nIDEvent) {
  if (nIDEvent != IDT_STREAM_TICK) return false;
  // In command-line mode the tick does no work, but the timer still counts as handled, so the
  // caller does not take it for another one.
  if (!m_app.IsCommandLineMode() && m_app.m_pBwkStream) m_app.m_pBwkStream->OnTimerTick();
  return true;
}

void CMainFrame::BuildAutoSync() {
  auto host = std::make_unique<CFrameHost>(m_app, *this);
  // The typed pointer is taken before the move because AttachStream belongs to the concrete class,
  // while the member holds only the interface.
  CFrameHost* pHost = host.get();
  m_pFrameHost = std::move(host);
  // The dispatcher works on a reference to the host, so the host must outlive it. The member order
  // in the class ensures this: the dispatcher is declared later and is destroyed first.
  m_pMessages = std::make_unique<CMainFrameMessages>(*m_pFrameHost);
  m_hWnd = CUiLoop::Get().Messages().Register(this);
  pHost->AttachStream(m_hWnd);
  for (unsigned msg : {WM_AUTOSYNC_PASS_DONE, WM_AUTOSYNC_SHOW_ROWS, WM_AUTOSYNC_ERASE, WM_AUTOSYNC_ROW_RANGE,
                       WM_AUTOSYNC_STOP, WM_DEVICE_RECONNECT, WM_TIMECODE_MODE_MISMATCH, WM_COMM_REPORT,
                       WM_STARTUP_QC_VIDEO, WM_STARTUP_QC_AUTOSYNC, WM_STARTUP_YOUTUBE_CONNECT, WM_STARTUP_RETRIEVE})
    OnMessage(msg, [this, msg](intptr_t w, intptr_t l) -> intptr_t {
      // Each handler captures its own copy of msg, so one body serves the whole list and still
      // passes on the right message number.
      m_pMessages->Dispatch(msg, w, l);
      return 0;
    });
  OnMessage(WM_STARTUP_QC_IMPORT, [this](intptr_t, intptr_t) -> intptr_t {
    // Registered apart from the list because it also needs the QC mode, which is read when the
    // message arrives, not when the handler is registered.
    m_pMessages->OnStartupQcImport(m_app.m_bQcMode != 0);
    return 0;
  });
  // AutoSync of captions and subtitles, and the display-only AutoPreviewSync.
  for (int id : {ID_CAPTION_AUTOSYNC, ID_SUBTITLE_AUTOSYNC}) OnCommand(id, [this] { m_pMessages->StartStopAutoSync(false); });
  OnCommand(ID_CAPTION_AUTOPREVIEW, [this] { m_pMessages->StartStopAutoSync(true); });
  OnCommand(ID_CAPTION_AUTOREPEAT, [this] {
    CTimecodeReader* reader = m_pView != nullptr ? m_pView->GetTimecodeReader() : nullptr;
    // The dialog needs both a reader and a caption control; if either is absent the command does
    // nothing.
    if (reader != nullptr && m_app.m_pCaptionControl) CAutoRepeatDlgWnd::Run(*m_pConfiguration, *m_app.m_pCaptionControl, *reader, this);
  });
  OnUpdate(ID_CAPTION_AUTOREPEAT, [this](CCmdUI& ui) {
    const CQuilloDoc* doc = GetActiveDocument();
    // A missing document does not disable the item: a view that is not live, with no document,
    // leaves it enabled, while a running AutoSync disables it.
    ui.Enable(m_pView != nullptr && !m_pView->IsLive() && !(doc != nullptr && doc->m_bAutoSyncRunning));
  });
  // Their update rules are with the frame's other commands (app/CMainFrameCommands.cpp).
}
