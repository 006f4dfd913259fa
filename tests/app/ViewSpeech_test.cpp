// The view's speech commands on the running shell (offscreen): their update rules, Auto Time Stamp with a
// fake Java launcher, the cloud account through the speech button against the loopback HTTPS server, and a
// whole speech-to-text job with a fake companion, its rows, its status texts and its cancel question.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CViewSpeech.h"
#include "app/CViewTranscriptTyping.h"
#include "app/CViewTransport.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "tests/tools/LoopbackHttpServer.h"
#include "tests/video/MediaFixtures.h"
#include "ui/core/Resources.h"
#include "ui/qt/CDialog.h"
#include "ui/qt/CToggleButton.h"
#include "ui/qt/MessageBox.h"
#include "video/CVideoCtrl.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;
using httptest::LoopbackHttpServer;
using httptest::ScriptedReply;
using httptest::ServerMode;

namespace {

struct Shell : liveshell::FreshUser, liveshell::RunningShell {
  explicit Shell(const std::string& name) : liveshell::FreshUser(name, "test-shell") {}
  CConfiguration& Cfg() { return *app.m_pConfiguration; }
  bool Enabled(int id) { return Frame().GetRouter()->IsCommandEnabled(id); }
  std::string Status() { return qobject_cast<QLabel*>(View().GetControl(1022))->text().toStdString(); }
  // The speech button's face: 0 "Login", 1 "Auto-Transcribe", 2 "Cancel".
  int ButtonState() { return View().GetButton(2018)->m_nAccountState; }
};

struct Boxes {
  std::vector<std::string> shown;
  int answer = IDOK;
  Boxes() {
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      shown.push_back(r.strText);
      return answer;
    });
  }
  ~Boxes() { SetMessageBoxHook({}); }
};

// Runs the steps on the modal windows in turn, one every 20 ms.
void OnModal(std::vector<std::function<void(CDialog&)>> steps) {
  auto shared = std::make_shared<std::vector<std::function<void(CDialog&)>>>(std::move(steps));
  auto index = std::make_shared<size_t>(0);
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [shared, index, timer] {
    auto* dlg = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    if (*index < shared->size()) (*shared)[(*index)++](*dlg);
    if (*index >= shared->size()) timer->deleteLater();
  });
  timer->start();
}

void Press(CDialog& d, int id) { qobject_cast<QPushButton*>(d.GetDlgItem(id))->click(); }

void WriteScript(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0755);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ViewSpeech, UpdateRules) {
  Shell s("speech-rules");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Doc();
  ASSERT_GT(doc.GetRowCount(), 0);
  // Auto Time Stamp needs an open movie.
  EXPECT_FALSE(s.Enabled(ID_AUTO_TIME_STAMP));
  doc.m_bMovieOpen = true;
  EXPECT_TRUE(s.Enabled(ID_AUTO_TIME_STAMP));
  // The caption-sync window and the settings follow the busy flag, Transcribe Movie the account's keys.
  EXPECT_TRUE(s.Enabled(ID_AUTOMATIC_MATCH_TEXT_WITH_AUDIO));
  EXPECT_TRUE(s.Enabled(ID_TRANSCRIPTION_EDIT_MODE_SETTINGS));
  EXPECT_TRUE(s.Enabled(ID_CLOUD_ACCOUNT));
  EXPECT_FALSE(s.Enabled(ID_TRANSCRIBE_MOVIE));
  s.Cfg().m_SpeechToTextEngineAccessKey = "AK";
  s.Cfg().m_SpeechToTextEngineSecretKey = "SK";
  EXPECT_TRUE(s.Enabled(ID_TRANSCRIBE_MOVIE));
  doc.m_bBusy = true;
  for (int id : {ID_AUTO_TIME_STAMP, ID_AUTOMATIC_MATCH_TEXT_WITH_AUDIO, ID_TRANSCRIPTION_EDIT_MODE_SETTINGS,
                 ID_CLOUD_ACCOUNT, ID_TRANSCRIBE_MOVIE})
    EXPECT_FALSE(s.Enabled(id)) << id;
  doc.m_bBusy = false;
  s.Cfg().m_TranscriptionMode = 1;
  EXPECT_FALSE(s.Enabled(ID_TRANSCRIPTION_EDIT_MODE_SETTINGS));
  s.Cfg().m_TranscriptionMode = 0;
  // Nor while AutoSync plays out, as Transcription Edit Mode itself.
  doc.m_nPlayoutMode = 1;
  EXPECT_FALSE(s.Enabled(ID_TRANSCRIPTION_EDIT_MODE_SETTINGS));
  EXPECT_FALSE(s.Enabled(ID_TRANSCRIPTION_EDIT_MODE));
  doc.m_nPlayoutMode = 0;
  EXPECT_TRUE(s.Enabled(ID_TRANSCRIPTION_EDIT_MODE_SETTINGS));
  doc.m_bMovieOpen = false;
  // Without keys the speech button offers the login.
  s.Cfg().m_SpeechToTextEngineAccessKey.clear();
  s.View().GetSpeech()->UpdateCloudConnectionStatus();
  EXPECT_EQ(0, s.ButtonState());
  EXPECT_EQ("Not Connected", s.Status());
}

// The speech module owns the speech commands and the speech conditions of the view's shared rules.
TEST(ViewSpeech, TheModuleOwnsItsCommandsAndRules) {
  Boxes boxes;
  Shell s("speech-module");
  ASSERT_TRUE(s.ok);
  CViewSpeech* speech = s.View().GetSpeech();
  ASSERT_NE(speech, nullptr);
  for (int id : std::initializer_list<int>{ID_AUTO_TIME_STAMP, ID_TRANSCRIBE_MOVIE, 2018, ID_CLOUD_ACCOUNT,
                                          ID_TRANSCRIPTION_EDIT_MODE_SETTINGS, ID_AUTOMATIC_MATCH_TEXT_WITH_AUDIO})
    EXPECT_TRUE(s.View().HasCommandHandler(id)) << id;
  EXPECT_FALSE(speech->IsSpeechJobRunning());
  EXPECT_FALSE(speech->IsKeptAwake());
  // Auto Time Stamp needs an open movie and rows; other ids are not the speech rules' while no job runs.
  CQuilloDoc& doc = s.Doc();
  doc.m_bMovieOpen = false;
  EXPECT_FALSE(speech->SpeechRuleAllows(ID_AUTO_TIME_STAMP));
  EXPECT_TRUE(speech->SpeechRuleAllows(ID_RIPPLE_TIME_CODE));
  s.Cfg().m_SpeechToTextEngineAccessKey = "AK";
  EXPECT_FALSE(speech->HasCloudKeys());
  s.Cfg().m_SpeechToTextEngineSecretKey = "SK";
  EXPECT_TRUE(speech->HasCloudKeys());
  s.Cfg().m_SpeechToTextEngineUserName = "someone";
  speech->UpdateCloudConnectionStatus();
  EXPECT_EQ("someone", s.Status());
  EXPECT_EQ(1, s.ButtonState());
}

TEST(ViewSpeech, AutoTimeStampRunsTheLauncherOnTheMovie) {
  Boxes boxes;
  Shell s("speech-ats");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Doc();
  const fs::path java = s.root / "java";
  fs::create_directories(s.root / "tmp");
  // Records its arguments and answers with two timed lines in the result file (its sixth argument).
  WriteScript(java, "#!/bin/sh\nsleep 0.6\nprintf '%s\\n' \"$@\" > '" + (s.root / "argv").string() +
                        "'\nprintf '1000\\t2000\\t87\\n2000\\t2500\\t60\\n' > \"$6\"\n");
  s.Cfg().m_JavaLauncherPath = java.string();
  s.Cfg().m_DefInputTempFolder = (s.root / "tmp").string();
  ASSERT_TRUE(doc.SetTimeCodeMode(2));
  doc.m_video.m_nVideoFrameRate = 2;  // PAL time codes of a 25 fps movie
  doc.m_video.m_strMoviePath = u"/media/film.mp4";
  // Without an open movie the command does nothing.
  s.Frame().ExecuteCommand(ID_AUTO_TIME_STAMP);
  EXPECT_FALSE(fs::exists(s.root / "argv"));
  doc.m_bMovieOpen = true;
  // The wait window stands while the aligner runs.
  int waitTemplate = 0;
  OnModal({[&](CDialog& d) { waitTemplate = d.GetTemplateId(); }});
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_AUTO_TIME_STAMP));
  EXPECT_EQ(306, waitTemplate);
  const std::string argv = ReadAll(s.root / "argv");
  EXPECT_NE(std::string::npos, argv.find("\n/media/film.mp4\n")) << argv;
  EXPECT_EQ(std::string::npos, argv.find("\n-s\n")) << argv;  // not the batch form
  EXPECT_EQ("00:00:01:00", doc.GetRow(1)->GetStartTimeText());
  EXPECT_EQ("00:00:02:00", doc.GetRow(2)->GetStartTimeText());
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
  EXPECT_TRUE(fs::is_empty(s.root / "tmp"));
  doc.m_bMovieOpen = false;
  doc.SetModifiedFlag(false);
}

TEST(ViewSpeech, SpeechButtonLogsInAndShowsTheUser) {
  Boxes boxes;
  Shell s("speech-login");
  ASSERT_TRUE(s.ok);
  LoopbackHttpServer server(ServerMode::kHttps);
  ASSERT_TRUE(server.Ok());
  s.Cfg().m_SpeechToTextEngineApiHost = "localhost:" + std::to_string(server.Port());
  s.Cfg().m_SpeechToTextEngineCaFile = server.CaFile();
  // A refused login shows the server's text and leaves the keys empty.
  server.Script(ScriptedReply::Status(401, "{\"error\": \"Bad credentials\"}"));
  OnModal({[](CDialog& d) {
    d.SetControlText(2099, "me@ex.com");
    d.SetControlText(2100, "pw");
    Press(d, IDOK);
  }});
  EXPECT_TRUE(s.Frame().ExecuteCommand(2018));
  ASSERT_EQ(1u, boxes.shown.size());
  EXPECT_EQ("Error logging in to Morvane Cloud.\n\nInvalid username or password.\n\nServer Response Error "
            "Message =\nBad credentials",
            boxes.shown[0]);
  EXPECT_TRUE(s.Cfg().m_SpeechToTextEngineAccessKey.empty());
  EXPECT_EQ("Not Connected", s.Status());
  // Accepted: the keys are kept and the status field names the user.
  server.Script(ScriptedReply::Body("{\"access_key\": \"AK1\", \"secret_key\":\"SK1\"}"));
  OnModal({[](CDialog& d) { Press(d, IDOK); }});
  EXPECT_TRUE(s.Frame().ExecuteCommand(2018));
  EXPECT_EQ(1u, boxes.shown.size());
  EXPECT_EQ("AK1", s.Cfg().m_SpeechToTextEngineAccessKey);
  EXPECT_EQ("SK1", s.Cfg().m_SpeechToTextEngineSecretKey);
  EXPECT_EQ("me@ex.com", s.Status());
  EXPECT_EQ(1, s.ButtonState());
  EXPECT_EQ(2u, server.Requests().size());
}

TEST(ViewSpeech, TranscribeMovieWithAFakeCompanion) {
  Boxes boxes;
  Shell s("speech-job");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Doc();
  LoopbackHttpServer server(ServerMode::kHttps);
  ASSERT_TRUE(server.Ok());
  CConfiguration& cfg = s.Cfg();
  cfg.m_SpeechToTextEngineApiHost = "localhost:" + std::to_string(server.Port());
  cfg.m_SpeechToTextEngineCaFile = server.CaFile();
  cfg.m_SpeechToTextEngineAccessKey = "AK";
  cfg.m_SpeechToTextEngineSecretKey = "SK";
  cfg.m_SpeechToTextEngineUseVidedOptionsFileName = 1;
  cfg.m_ExePath = (s.root / "install").string();
  // Records its arguments, connects to the port (the argument before the media path), plays its lines and
  // waits to be let go.
  const fs::path go = s.root / "go";
  WriteScript(s.root / "install" / "stt" / "Parlevo.exe",
              "#!/bin/bash\nprintf '%s\\n' \"$@\" > '" + (s.root / "argv").string() +
                  "'\nport=${@: -2:1}\nexec 3<>/dev/tcp/127.0.0.1/$port\n"
                  "printf 'progress:\\t45\\r\\nresult:\\t0.5\\t0.9\\tHello\\r\\nresult:\\t1.0\\t1.4\\tworld.\\r\\n' >&3\n"
                  "for i in $(seq 200); do [ -e '" + go.string() + "' ] && break; sleep 0.1; done\n"
                  "printf 'progress:\\t101\\r\\n' >&3\nexit 1\n");
  ASSERT_TRUE(doc.SetTimeCodeMode(0));
  doc.m_video.m_strMoviePath = u"/media/film.mp4";
  doc.m_video.m_bMovieStartSet = true;
  doc.m_video.m_strMovieStart = "01:00:00:00";
  server.Script(ScriptedReply::Body("{\"projects\": [{\"id\": \"p7\", \"name\": \"News\", \"language\": \"en\"}]}"));
  OnModal({[](CDialog& d) { Press(d, IDOK); }});
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_TRANSCRIBE_MOVIE));
  ASSERT_TRUE(s.View().IsSpeechJobRunning()) << (boxes.shown.empty() ? "" : boxes.shown.back());
  EXPECT_EQ("Processing..0%", s.Status());
  EXPECT_EQ(2, s.ButtonState());
  EXPECT_FALSE(s.Enabled(ID_AUTO_TIME_STAMP));  // the rows belong to the job
  EXPECT_FALSE(s.Enabled(ID_CLOUD_ACCOUNT));
  // The progress comes with the view's poll.
  for (int i = 0; i < 200 && s.Status() != "Processing..45%"; ++i) QTest::qWait(50);
  EXPECT_EQ("Processing..45%", s.Status());
  // The button asks before it cancels; No keeps the job.
  boxes.answer = IDNO;
  EXPECT_TRUE(s.Frame().ExecuteCommand(2018));
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(0u, boxes.shown.back().find("Are you sure you want to cancel the job in progress?"));
  EXPECT_TRUE(s.View().IsSpeechJobRunning());
  std::ofstream(go.string()) << "";
  for (int i = 0; i < 300 && s.View().IsSpeechJobRunning(); ++i) QTest::qWait(50);
  ASSERT_FALSE(s.View().IsSpeechJobRunning());
  EXPECT_EQ("Finished", s.Status());
  EXPECT_EQ(1, s.ButtonState());
  EXPECT_EQ(1u, boxes.shown.size());  // exit code 1 is success: no message
  // The empty rows of the new document went; the words' row and the closing row, an hour on.
  ASSERT_EQ(2, doc.GetRowCount());
  EXPECT_EQ("01:00:00:15", doc.GetRow(1)->GetStartTimeText());
  EXPECT_EQ("01:00:01:12", doc.GetRow(2)->GetStartTimeText());
  const std::string argv = ReadAll(s.root / "argv");
  EXPECT_EQ(0u, argv.find("-u\nAK\n-p\nSK\n-pid\np7\n-n\nfilm.mp4\n")) << argv;
  EXPECT_NE(std::string::npos, argv.find("\n/media/film.mp4\n"));
  doc.SetModifiedFlag(false);
}

}  // namespace

// Transcription playback's pause and resume, and the movie's last time code, on a real movie.
TEST(ViewSpeech, TranscriptionPlaybackPausesAndResumesTheMovie) {
  Boxes boxes;
  Shell s("speech-transcription-playback");
  ASSERT_TRUE(s.ok);
  const std::string movie = mediatest::Mpeg2LongGop();  // 180 frames at 29.97 frames a second
  if (movie.empty()) GTEST_SKIP() << "ffmpeg is missing";
  CQuilloDoc& doc = s.Doc();
  CCapFormView& view = s.View();
  CVideoCtrl& video = *s.app.m_pVideoCtrl;
  CViewTransport& t = *view.GetTransport();
  std::string text = "x";
  view.GetTranscriptTyping()->GetMovieTimeCodeText(text);
  EXPECT_EQ("", text);  // no movie
  ASSERT_TRUE(doc.SetTimeCodeMode(0));
  s.Cfg().m_DatabaseTimeCodeMode = 0;
  doc.m_video.m_bMovieIsTimeSource = true;
  doc.m_video.m_strMoviePath = std::u16string(movie.begin(), movie.end());
  // Without the edit mode and its auto play/pause the movie is left alone (not even opened).
  view.GetTranscriptTyping()->PauseResumeTranscriptionVideo(true);
  EXPECT_FALSE(video.IsFileOpen());
  s.Cfg().m_TranscriptionMode2 = 1;
  view.GetTranscriptTyping()->PauseResumeTranscriptionVideo(true);
  EXPECT_FALSE(video.IsFileOpen());
  s.Cfg().m_TranscriptionMode2VideoLoopAutoPlayPause = 1;
  // Pausing opens the movie when needed.
  view.GetTranscriptTyping()->PauseResumeTranscriptionVideo(false);
  ASSERT_TRUE(video.IsFileOpen()) << (boxes.shown.empty() ? "" : boxes.shown.back());
  EXPECT_EQ(kTransportPaused, t.m_transportState);
  // Resume plays; a second resume leaves it playing; pause pauses it, a second pause keeps it paused.
  view.GetTranscriptTyping()->PauseResumeTranscriptionVideo(true);
  EXPECT_EQ(kTransportPlaying, t.m_transportState);
  EXPECT_TRUE(video.IsPlaying());
  EXPECT_FALSE(video.IsPaused());
  view.GetTranscriptTyping()->PauseResumeTranscriptionVideo(true);
  EXPECT_EQ(kTransportPlaying, t.m_transportState);
  view.GetTranscriptTyping()->PauseResumeTranscriptionVideo(false);
  EXPECT_EQ(kTransportPaused, t.m_transportState);
  EXPECT_TRUE(video.IsPaused());
  view.GetTranscriptTyping()->PauseResumeTranscriptionVideo(false);
  EXPECT_TRUE(video.IsPaused());
  // The last of the 180 frames, non-drop.
  view.GetTranscriptTyping()->GetMovieTimeCodeText(text);
  EXPECT_EQ("00:00:05:29", text);
  video.CloseVideoFile();
  view.GetTranscriptTyping()->GetMovieTimeCodeText(text);
  EXPECT_EQ("", text);
  s.Cfg().m_TranscriptionMode2 = 0;
  s.Cfg().m_TranscriptionMode2VideoLoopAutoPlayPause = 0;
  doc.m_video.m_bMovieIsTimeSource = false;
  doc.m_video.m_strMoviePath.clear();
  doc.SetModifiedFlag(false);
}
