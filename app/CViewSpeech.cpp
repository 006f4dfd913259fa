// The main view's speech services (app/CViewSpeech.h).
#include "app/CViewSpeech.h"

#include <QLabel>

#include "app/IViewHost.h"
#include "app/ViewCommands.h"
#include "app/resources/ControlIds.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGrid.h"
#include "live/CAutoMatchAccount.h"
#include "live/CAutoMatchClient.h"
#include "live/CAutoTimeStamp.h"
#include "live/CCloudSpeechClient.h"
#include "live/CSpeechToTextJob.h"
#include "live/ui/CAutoMatchDlg.h"
#include "live/ui/CKeepAwake.h"
#include "live/ui/CSpeechEngineCfgDlg.h"
#include "live/ui/CSpeechEnginePrjDlg.h"
#include "live/ui/CTranscriptionModeSettings.h"
#include "live/ui/CWaitChildDlg.h"
#include "platform/CChildProcess.h"
#include "platform/TextEncoding.h"
#include "ui/core/CCmdUI.h"
#include "ui/core/CommandIds.h"
#include "ui/core/Resources.h"
#include "ui/qt/CToggleButton.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

// What the view keeps of the speech services for the run of the program.
struct CViewSpeechState {
  std::unique_ptr<CSpeechToTextJob> pJob;
  // Held while a job runs, so that the computer does not sleep under it.
  std::unique_ptr<CKeepAwake> pAwake;
  // Row count as of the last grid refresh. StartSpeechJob seeds it and PollSpeechJob compares it
  // with the document to notice rows the job has added.
  int nRowsSeen = 0;
  // The caption-sync window's job list and key pair outlive its runs.
  AutoMatchJobList autoMatchJobs;
  AutoMatchKeys autoMatchKeys;
};

namespace {

// Commands that would change the rows under a running speech job.
constexpr int kSpeechConflicts[] = {ID_RIPPLE_TIME_CODE, ID_FILL_IN_TIME_CODE, ID_TIME_CODE_READING_SPEED, ID_CONVERT_TIME_CODE, ID_STRETCH_SHRINK_TIME_CODE, ID_PRINT_DV_VIDEO_TO_TAPE, ID_CAPTURE_DV_VIDEO, ID_NON_LINEAR_SHRINK_TIMECODE,
                                    ID_AUTO_TIME_STAMP, ID_LIMIT_CAPTION_SUBTITLE_DURATIONS, ID_SORT_BY_TIME_CODE, ID_AUTO_SPLIT_ROWS, ID_CAPTION_FINAL_CHECKING, ID_SUBTITLE_FINAL_CHECKING};

}  // namespace

CViewSpeech::CViewSpeech(IViewHost& host) : m_host(host), m_pConfiguration(host.Config()) {}

// Defined here, where CViewSpeechState is a complete type, because deleting the state needs its
// full definition.
CViewSpeech::~CViewSpeech() = default;

// Creates the state on first use, so callers get a valid reference without a null test. The const
// queries look at m_pSpeech directly instead and treat a state that was never created as no job
// and nothing held awake.
CViewSpeechState& CViewSpeech::Speech() {
  if (!m_pSpeech) m_pSpeech.reset(new CViewSpeechState);
  return *m_pSpeech;
}

// A finished job stays in pJob until the next start replaces it, so a non-null pointer does not
// mean that work is going on; the job itself has to be asked.
bool CViewSpeech::IsSpeechJobRunning() const {
  return m_pSpeech && m_pSpeech->pJob && m_pSpeech->pJob->IsRunning();
}

bool CViewSpeech::HasCloudKeys() const {
  return m_pConfiguration && !m_pConfiguration->m_SpeechToTextEngineAccessKey.empty() &&
         !m_pConfiguration->m_SpeechToTextEngineSecretKey.empty();
}

// The conflict list is tested first, then the command's own condition. ID_AUTO_TIME_STAMP has to
// pass both: it is refused during a job, and without one it still needs an open movie and at least
// one row. ID_SORT_BY_TIME_CODE is refused only during a job, and an ID in neither test is
// allowed.
bool CViewSpeech::SpeechRuleAllows(int nID) const {
  if (IsSpeechJobRunning())
    for (int id : kSpeechConflicts)
      if (id == nID) return false;
  if (nID == ID_AUTO_TIME_STAMP) {
    const CQuilloDoc* doc = m_host.Document();
    return doc && doc->m_bMovieOpen && doc->GetRowCount() > 0;
  }
  return true;
}

// The button is refreshed even when the label is not found, so a caller that has changed the job
// or the keys needs only this one call.
void CViewSpeech::SetSpeechStatusText(const std::string& strText) {
  if (QLabel* l = qobject_cast<QLabel*>(m_host.GetControl(IDC_MAIN_FORM_SPEECH_STATUS_TEXT))) l->setText(QString::fromStdString(strText));
  UpdateSpeechButton();
}

void CViewSpeech::UpdateSpeechButton() {
  CToggleButton* b = m_host.GetButton(IDC_MAIN_FORM_SPEECH_TO_TEXT_BUTTON);
  if (!b) return;
  // Missing keys win over a running job: without both keys the state is 0 whatever the job does,
  // with them it is 2 during a job and 1 otherwise.
  b->m_nAccountState = !HasCloudKeys() ? 0 : IsSpeechJobRunning() ? 2 : 1;  // Login, Auto-Transcribe, Cancel
  b->update();
}

void CViewSpeech::UpdateCloudConnectionStatus() {
  // Judged from the stored access key alone; no request goes to the service here.
  const bool connected = m_pConfiguration && !m_pConfiguration->m_SpeechToTextEngineAccessKey.empty();
  SetSpeechStatusText(connected ? m_pConfiguration->m_SpeechToTextEngineUserName : std::string("Not Connected"));
}

void CViewSpeech::OnCloudAccount() {
  // Refused during a job, so the stored keys do not change while it runs.
  if (!m_pConfiguration || IsSpeechJobRunning()) return;
  CConfiguration& cfg = *m_pConfiguration;
  if (CSpeechEngineCfgDlg::Run(cfg, m_host.ViewWidget())) {
    std::string ak, sk, serverError, message;
    const CCloudSpeechClient client(CCloudSpeechClient::FromSettings(cfg));
    // Zero means success. The keys arrive in local strings and reach the configuration only in the
    // success branch; cancelling the dialog skips all this and leaves the earlier keys as they
    // were.
    if (client.LoginCloudAccount(cfg.m_SpeechToTextEngineUserName, cfg.m_strCloudPassword, ak, sk, serverError,
                                 message) != 0) {
      if (!serverError.empty()) message += "\n\nServer Response Error Message =\n" + serverError;
      // A failed login also drops keys from an earlier one, so HasCloudKeys turns false and the
      // speech button goes back to state 0.
      cfg.m_SpeechToTextEngineAccessKey.clear();
      cfg.m_SpeechToTextEngineSecretKey.clear();
      ShowMessageBox(m_host.ViewWidget(), message, ReportButtons::Ok, ReportIcon::Error);
    } else {
      cfg.m_SpeechToTextEngineAccessKey = ak;
      cfg.m_SpeechToTextEngineSecretKey = sk;
    }
  }
  UpdateCloudConnectionStatus();
}

// Returns true only once the job has started and the poll timer is set. The exits before that
// leave neither a timer nor a keep-awake hold behind, so they need no cleanup beyond the job
// object.
bool CViewSpeech::StartSpeechJob() {
  CQuilloDoc* doc = m_host.Document();
  if (!doc || !m_pConfiguration || IsSpeechJobRunning() || !HasCloudKeys()) return false;
  CConfiguration& cfg = *m_pConfiguration;
  // The projects of the account, then the job's settings.
  CloudProjects projects;
  std::string message;
  const CCloudSpeechClient client(CCloudSpeechClient::FromSettings(cfg));
  if (client.GetCloudProjects(cfg.m_SpeechToTextEngineAccessKey, cfg.m_SpeechToTextEngineSecretKey, projects,
                              message) != 0) {
    ShowMessageBox(m_host.ViewWidget(), message, ReportButtons::Ok, ReportIcon::Error);
    return false;
  }
  const std::string movie = Utf16ToUtf8(doc->m_video.m_strMoviePath);
  const int nProject = CSpeechEnginePrjDlg::Run(&projects.names, cfg, movie, m_host.ViewWidget());
  // The result is used as an index into projects.ids, while the dialog was given the names, so it
  // is checked against the ids: with three of them 0 to 2 pass, and -1 or 3 ends the start without
  // a message.
  if (nProject < 0 || nProject >= static_cast<int>(projects.ids.size())) return false;
  SpeechJobParams p;
  p.strCompanion = cfg.GetProgramFolder() + "/" + CSpeechToTextJob::kCompanionRelativePath;
  p.strAccessKey = cfg.m_SpeechToTextEngineAccessKey;
  p.strSecretKey = cfg.m_SpeechToTextEngineSecretKey;
  p.strProjectId = projects.ids[static_cast<size_t>(nProject)];
  p.strJobName = cfg.m_strSpeechJobName;
  p.nDialogTrack = cfg.m_SpeechToTextEngineDialogTrack;
  p.nMaxCharsPerLine = cfg.m_SpeechToTextEngineMaxCharsPerLine;
  p.bWrapOnPunctuation = cfg.m_SpeechToTextEngineWrapOnEndOfSentencePunctuation != 0;
  p.bWrapOnTimeGap = cfg.m_SpeechToTextEngineWrapOnTimeGap != 0;
  p.nTimeGapMilliseconds = cfg.m_SpeechToTextEngineTimeGapMilliSeconds;
  // The open movie (whose start time code shifts the rows) or the chosen file, as UTF-8 bytes.
  if (cfg.m_SpeechToTextEngineUseVidedOptionsFileName && !movie.empty()) {
    p.strMediaPath = movie;
    // The offset is set only for the open movie and only when it has a start time code, which is
    // counted in frames under the document's time code mode. Otherwise the field keeps its
    // default.
    if (doc->m_video.m_bMovieStartSet) {
      const CTimecode start(doc->m_video.m_strMovieStart, doc->GetTimeCodeMode());
      p.nStartOffsetFrames = start.GetFrames();
    }
  } else {
    // Also reached when the open movie was asked for but its path is empty.
    p.strMediaPath = cfg.m_strSpeechJobVideoFile;
  }
  CViewSpeechState& s = Speech();
  s.pJob = std::make_unique<CSpeechToTextJob>(*doc, m_host.ShellReporter());
  if (!s.pJob->Start(p)) {
    // Dropped so that no job object is left which never ran.
    s.pJob.reset();
    return false;
  }
  // The baseline for the polls: with 40 rows here and 43 at a later poll, the grid is refreshed
  // once and the baseline becomes 43.
  s.nRowsSeen = doc->GetRowCount();
  KeepAwakeDuringJob(true);
  SetSpeechStatusText(s.pJob->StatusText());
  CUiLoop::Get().Timers().SetTimer(&m_host.TimerOwner(), IDT_SPEECH_JOB_POLL, 1000);
  return true;
}

void CViewSpeech::OnCancelSpeechJob() {
  // Only passes the request on. The job object and the timer stay, so PollSpeechJob can still
  // follow the job to its end and show its last status.
  if (IsSpeechJobRunning()) m_pSpeech->pJob->Cancel();
}

void CViewSpeech::OnAutoTranscribeMovie() {
  if (IsSpeechJobRunning())
    OnCancelSpeechJob();
  else
    StartSpeechJob();
}

// Called with true at the start and again on each poll of a running job. Releasing keeps the
// CKeepAwake object, so the next job reuses it.
void CViewSpeech::KeepAwakeDuringJob(bool bRunning) {
  CViewSpeechState& s = Speech();
  if (!bRunning) {
    if (s.pAwake) s.pAwake->Release();
    return;
  }
  if (!s.pAwake)
    s.pAwake = std::make_unique<CKeepAwake>([this](const std::string& text) { m_host.WriteLog(text + "\r\n"); });
  s.pAwake->Acquire("A speech-to-text job is running");
}

bool CViewSpeech::IsKeptAwake() const { return m_pSpeech && m_pSpeech->pAwake && m_pSpeech->pAwake->IsHeld(); }

void CViewSpeech::PollSpeechJob() {
  // The job had already ended, or there is none: the timer and the hold are given up, and the
  // status text stays as it is.
  if (!IsSpeechJobRunning()) {
    CUiLoop::Get().Timers().KillTimer(&m_host.TimerOwner(), IDT_SPEECH_JOB_POLL);
    KeepAwakeDuringJob(false);
    return;
  }
  CSpeechToTextJob& job = *m_pSpeech->pJob;
  KeepAwakeDuringJob(true);
  job.Poll();
  // New rows of the job are shown as they come; the last one is scrolled into view.
  if (const CQuilloDoc* doc = m_host.Document(); doc && m_host.GetGrid() && doc->GetRowCount() != m_pSpeech->nRowsSeen) {
    m_pSpeech->nRowsSeen = doc->GetRowCount();
    m_host.GetGrid()->Core().RefreshGrid(2);
  }
  // Tested again because Poll may have just ended the job. The rows were compared before this, so
  // those delivered by the last poll are shown too.
  if (!job.IsRunning()) {
    CUiLoop::Get().Timers().KillTimer(&m_host.TimerOwner(), IDT_SPEECH_JOB_POLL);
    KeepAwakeDuringJob(false);
  }
  // Comes after the poll so that the button, which asks IsSpeechJobRunning, leaves the cancel
  // state in the same pass that shows the final status.
  SetSpeechStatusText(job.StatusText());
}

void CViewSpeech::RunAutoTimeStamp() {
  CQuilloDoc* doc = m_host.Document();
  if (!doc || !m_pConfiguration || m_host.IsLive() || m_host.IsBusy() || IsSpeechJobRunning()) return;
  const std::string movie = Utf16ToUtf8(doc->m_video.m_strMoviePath);
  if (!doc->m_bMovieOpen || doc->GetRowCount() == 0 || movie.empty()) return;
  // Done before the import, which works on the document and not on the grid's cell.
  if (m_host.GetGrid()) m_host.GetGrid()->Core().TransferCurrentCell(true, false);
  AutoTimeStampSettings settings;
  settings.strProgramFolder = m_pConfiguration->GetProgramFolder();
  settings.strJavaLauncher = m_pConfiguration->m_JavaLauncherPath;
  settings.strTempFolder = m_pConfiguration->GetTempFolder();
  // The editor keeps painting behind the wait window while the aligner runs.
  settings.waitForAligner = [this](CRunningChild& child) {
    CWaitChildDlg wait(m_host.ViewWidget());
    wait.WaitFor(child);
  };
  CAutoTimeStamp stamping(m_host.ShellReporter(), settings);
  stamping.Import(movie, *doc);
  // Refreshed whatever the outcome, since the result of Import is not examined here.
  if (m_host.GetGrid()) m_host.GetGrid()->Core().RefreshGrid(2);
}

void CViewSpeech::BuildCommands() { RegisterViewCommands(m_host, Commands()); }

// Entries with R::kOwn bring their own update function; those with R::kNotBusyNotLive rely on the
// shared rule. The handlers capture this object, so the table must not be used after it is gone.
ViewCommandTable CViewSpeech::Commands() {
  using R = ViewRule;
  // Transcription edit mode settings: as the mode itself, off while AutoSync plays out, and not while busy.
  auto settingsAllowed = [this] {
    const CQuilloDoc* doc = m_host.Document();
    // Having no document counts as allowed; an open one must not be playing out.
    return m_pConfiguration && !m_pConfiguration->m_TranscriptionMode && !m_host.IsBusy() && !m_host.IsLive() &&
           (doc == nullptr || doc->m_nPlayoutMode == 0);
  };
  return {
      // Auto Time Stamp: the shared rule with the movie and row conditions (SpeechRuleAllows).
      {ID_AUTO_TIME_STAMP, R::kNotBusyNotLive, [this] { RunAutoTimeStamp(); }},
      // Transcribe Movie: starts a job, or asks to cancel the running one.
      {ID_TRANSCRIBE_MOVIE, R::kOwn, [this] { OnAutoTranscribeMovie(); },
       [this](CCmdUI& ui) {
         // Stays enabled during a job, because the same command then cancels it.
         ui.Enable(!m_host.IsBusy() && !m_host.IsLive() && HasCloudKeys());
         ui.SetCheck(IsSpeechJobRunning());
       }},
      // The speech button: the account without keys, otherwise as Transcribe Movie.
      {2018, R::kOwn,
       [this] {
         // Keys are tested first, as in UpdateSpeechButton, so a click does what the button's
         // state shows.
         if (!HasCloudKeys())
           OnCloudAccount();
         else
           OnAutoTranscribeMovie();
       },
       [this](CCmdUI& ui) { ui.Enable(IsSpeechJobRunning() || (!m_host.IsBusy() && !m_host.IsLive())); }, false},
      // The cloud account.
      {ID_CLOUD_ACCOUNT, R::kOwn, [this] { OnCloudAccount(); },
       [this](CCmdUI& ui) {
         ui.Enable(!m_host.IsBusy() && !m_host.IsLive() && !IsSpeechJobRunning());
         ui.SetCheck(m_pConfiguration && !m_pConfiguration->m_SpeechToTextEngineAccessKey.empty());
       }},
      {ID_TRANSCRIPTION_EDIT_MODE_SETTINGS, R::kOwn,
       [this, settingsAllowed] {
         // The rule is tested again on execution, which also guarantees that m_pConfiguration is
         // not null when it is dereferenced.
         if (settingsAllowed()) CTranscriptionModeSettings::Run(*m_pConfiguration, m_host.ViewWidget());
       },
       [settingsAllowed](CCmdUI& ui) { ui.Enable(settingsAllowed()); }},
      // The caption-sync window.
      {ID_AUTOMATIC_MATCH_TEXT_WITH_AUDIO, R::kNotBusyNotLive,
       [this] {
         if (m_host.IsLive() || !m_pConfiguration) return;
         // The dialog works on the list and keys held in the state, so the next time the window
         // opens it is given the same ones.
         CViewSpeechState& s = Speech();
         CAutoMatchDlg dlg(s.autoMatchJobs, s.autoMatchKeys, *m_pConfiguration, m_host.ViewWidget());
         dlg.DoModal();
       }},
  };
}
