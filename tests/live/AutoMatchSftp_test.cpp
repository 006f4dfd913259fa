// The caption-sync client against a loopback sshd: upload, status refresh, download, jobs recreated from
// the service, host keys, and the key pair made once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "document/CConfiguration.h"
#include "live/CAutoMatchClient.h"
#include "tests/live/TestSshd.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Drives the real client through its commands and judges the outcome from three sides: the files
// in the server's folders, the states in the job list, and what the fake view was told or asked.
// The fixture makes the key pair first, registers it with the server, starts the server and only
// then fills in the configuration and opens a client. Tests put files straight into the input,
// working and output folders to play the service's part. The view answers questions from fields
// that a test sets beforehand, so no command waits for an operator.
void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

// Stands in for the operator: records what it is told and answers from its public fields. Yes/no
// questions are always answered with yes.
class CFakeView : public IAutoMatchView {
public:
  void SetStatus(const std::string& s) override {
    // The last text is enough for most tests; the full list serves the one that checks the order
    // of the states.
    status = s;
    statuses.push_back(s);
  }
  void ShowMessage(const std::string& s, ReportIcon) override { messages.push_back(s); }
  bool AskYesNo(const std::string&) override { return true; }
  bool AcceptHostKey(const std::string&, const std::string&) override {
    // Counted even when the answer is no, so a test can tell a refused key from one that was never
    // asked about.
    ++hostKeyQuestions;
    return acceptHostKey;
  }
  // An empty savePath plays the operator cancelling. The proposal is recorded either way.
  bool ChooseSavePath(const std::string& proposed, std::string& chosen) override {
    proposedPaths.push_back(proposed);
    chosen = savePath;
    return !savePath.empty();
  }
  // Fills in the job as the operator would. Display mode 2 and position 1 come out in the
  // submission as Rollup with 3 lines at the Top.
  bool EditJob(const std::string&, AutoMatchJob& job) override {
    job.strTextFile = textFile;
    job.strAudioFile = audioFile;
    job.nDisplayMode = 2;
    job.nCaptionPosition = 1;
    return true;
  }
  void SetProgress(uint64_t done, uint64_t) override {
    // Fires once, and not before some bytes are done. The exchange empties the member before the
    // call, so the callback can install a successor from inside itself, as the broken-transfer
    // test does.
    if (onProgress && done > 0) std::exchange(onProgress, nullptr)();
  }
  std::function<void()> onProgress;
  std::string status, savePath, textFile, audioFile;
  std::vector<std::string> messages, proposedPaths, statuses;
  bool acceptHostKey = true;
  int hostKeyQuestions = 0;
};

class AutoMatchSftp : public ::testing::Test {
protected:
  void SetUp() override {
    // Without a usable sshd the test is skipped with the reason given. SetUp then ends here, but
    // TearDown still runs.
    const std::string why = CTestSshd::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    m_base = fs::path(QUILLO_BINARY_DIR) / "test-sftp";
    fs::create_directories(m_base);
    ::chmod(m_base.c_str(), 0755);
    // The process number keeps test processes that run at the same time out of each other's files.
    m_local = fs::temp_directory_path() / ("quillo-ams-" + std::to_string(::getpid()));
    fs::create_directories(m_local / "config");
    ::setenv("QUILLO_CONFIG_DIR", (m_local / "config").c_str(), 1);
    // The client's key pair, made as its first connection makes it, and registered with the server.
    ASSERT_TRUE(CAutoMatchAccount::LoadKeys(m_keys, CAutoMatchAccount::KeyFilePath(), CAutoMatchAccount::PassPhrase(m_cfg)));
    m_sshd = std::make_unique<CTestSshd>(m_base);
    // The public key must be with the server before the client's first login, so the pair is
    // loaded earlier than the server is started.
    m_sshd->AuthorizeKey(m_keys.strPublicKey);
    ASSERT_TRUE(m_sshd->Start()) << m_sshd->Log();
    m_cfg.m_AutoMatchHost = "127.0.0.1";
    // Read from the running server, as the port is the test server's to name.
    m_cfg.m_AutoMatchPort = m_sshd->Port();
    m_cfg.m_AutoMatchLoginName = m_sshd->Login();
    m_cfg.m_SubAccountName = "sub";
    // The client works on the fixture's own list, keys, configuration and view, which is why tests
    // can read results from them directly.
    m_client = std::make_unique<CAutoMatchClient>(m_jobs, m_keys, m_cfg, m_view);
    m_client->Open(1);
  }
  void TearDown() override {
    // The client goes first, while its server still exists; then the server, before its test files
    // are removed.
    m_client.reset();
    m_sshd.reset();
    std::error_code ec;
    // The path is still empty when SetUp skipped early. The error code form does not throw if
    // something cannot be removed.
    if (!m_local.empty()) fs::remove_all(m_local, ec);
  }
  // Adds a job as if it had been uploaded earlier. The list owns it through a unique_ptr, so the
  // reference stays good while more jobs are added and ends when the job is removed.
  AutoMatchJob& AddJob(const std::string& base, int state) {
    m_jobs.push_back(std::make_unique<AutoMatchJob>());
    AutoMatchJob& j = *m_jobs.back();
    j.strBaseName = base;
    // The first 13 characters are the date and time part: "240101_000001" from
    // "240101_000001_bwkuser_sub".
    j.strJobId = base.substr(0, 13);
    j.strTextFile = (m_local / (base + ".txt")).string();
    j.nState = state;
    return j;
  }
  fs::path Remote(const std::string& rel) const { return m_sshd->Root() / rel; }

  fs::path m_base, m_local;
  CConfiguration m_cfg;
  AutoMatchKeys m_keys;
  AutoMatchJobList m_jobs;
  CFakeView m_view;
  std::unique_ptr<CTestSshd> m_sshd;
  std::unique_ptr<CAutoMatchClient> m_client;
};

TEST_F(AutoMatchSftp, UploadPutsTheFilesAndTheSubmissionLast) {
  WriteAll(m_local / "talk.txt", "Hello there.\n");
  WriteAll(m_local / "talk.wav", std::string(100000, 'w'));
  m_view.textFile = (m_local / "talk.txt").string();
  m_view.audioFile = (m_local / "talk.wav").string();
  // Asks the view's EditJob for the files, which is why both paths are set before this call.
  m_client->OnNewJob();
  ASSERT_EQ(AM_OK_TO_UPLOAD, m_jobs.at(0)->nState);
  m_client->OnUpload();
  EXPECT_EQ("Upload complete", m_view.status) << (m_view.messages.empty() ? "" : m_view.messages.back());
  const AutoMatchJob& job = *m_jobs[0];
  EXPECT_EQ(AM_UPLOADED, job.nState);
  EXPECT_EQ("Hello there.\n", ReadWholeFile(Remote("input/" + job.strBaseName + ".txt")));
  EXPECT_EQ(100000u, fs::file_size(Remote("input/" + job.strBaseName + ".wav")));
  // No temporary name may remain beside the finished files.
  EXPECT_FALSE(fs::exists(Remote("input/" + job.strBaseName + ".tmp")));
  const std::string sub = ReadWholeFile(Remote("input/" + job.strBaseName + ".sub"));
  EXPECT_NE(std::string::npos, sub.find("<type>Rollup</type>\n<lines>3</lines>\n<captionposition>Top</captionposition>"));
  // The sub-account name from the configuration, "sub", is what the submission carries as its key.
  EXPECT_NE(std::string::npos, sub.find("<authorizationkey>sub</authorizationkey>"));
  EXPECT_EQ(1, m_view.hostKeyQuestions);  // the first key, accepted once
  EXPECT_TRUE(m_client->CloseAllowed());
  EXPECT_TRUE(m_client->Buttons().bNew && m_client->Buttons().bClose);
}

TEST_F(AutoMatchSftp, ServerGoneMidTransferLeavesNoSubmission) {
  WriteAll(m_local / "talk.txt", "words\n");
  // 8 MiB, so that the audio is still on its way when the sessions are killed.
  WriteAll(m_local / "talk.wav", std::string(8u << 20, 'w'));
  m_view.textFile = (m_local / "talk.txt").string();
  m_view.audioFile = (m_local / "talk.wav").string();
  m_client->OnNewJob();
  ASSERT_EQ(AM_OK_TO_UPLOAD, m_jobs.at(0)->nState);
  bool bKilled = false;
  m_view.onProgress = [&] {  // the transcript is up: the server goes away during the audio
    m_view.onProgress = [&] {
      m_sshd->KillSessions();
      bKilled = true;
    };
  };
  m_client->OnUpload();
  // Proves that the interruption took place; otherwise the checks below would say nothing about a
  // broken transfer.
  ASSERT_TRUE(bKilled);
  ASSERT_FALSE(m_view.messages.empty());
  // Names the audio file, not the transcript that had already gone up.
  EXPECT_EQ("ERROR uploading file\r\n" + m_view.audioFile + ".", m_view.messages.back());
  // The job stays ready to upload, so the operator can try again.
  EXPECT_EQ(AM_OK_TO_UPLOAD, m_jobs[0]->nState);
  EXPECT_FALSE(fs::exists(Remote("input/" + m_jobs[0]->strBaseName + ".sub")));
  EXPECT_TRUE(m_client->CloseAllowed());
  // The server is still there for the next command.
  m_client->OnRefresh();
  EXPECT_EQ("Refresh complete", m_view.status);
}

TEST_F(AutoMatchSftp, RefreshReadsTheStatesAndRecreatesJobs) {
  // All five start as uploaded, so a different state afterwards must come from the folders.
  AddJob("240101_000001_bwkuser_sub", AM_UPLOADED);
  AddJob("240101_000002_bwkuser_sub", AM_UPLOADED);
  AddJob("240101_000003_bwkuser_sub", AM_UPLOADED);
  AddJob("240101_000004_bwkuser_sub", AM_UPLOADED);
  AddJob("240101_000005_bwkuser_sub", AM_UPLOADED);
  WriteAll(Remote("input/240101_000001_bwkuser_sub.sub"), "x");
  WriteAll(Remote("working/240101_000002_bwkuser_sub.sub"), "x");
  WriteAll(Remote("output/240101_000003_bwkuser_sub.err"), "x");
  WriteAll(Remote("output/240101_000004_bwkuser_sub.ASC"), "x");  // extensions ignore case
  // Job 4 has both a result and an error file, and the result wins. In the same way job 5 lies in
  // both input and working, and working wins.
  WriteAll(Remote("output/240101_000004_bwkuser_sub.err"), "x");
  WriteAll(Remote("input/240101_000005_bwkuser_sub.sub"), "x");
  WriteAll(Remote("working/240101_000005_bwkuser_sub.sub"), "x");
  WriteAll(Remote("output/240101_000001_BWKUSER_sub.asc"), "x");  // another base name by case: no job
  // A job of an earlier run, still being worked on, and names that are refused.
  WriteAll(Remote("working/240202_101010_bwkuser_sub.sub"),
           "<?XML version=\"1.0\"encoding=\"UTF-8\" ?>\n<submission>\n<type>Rollup</type>\n<lines>2</lines>\n"
           "<textfilepathname>/home/me/old.txt</textfilepathname>\n</submission>\n");
  // Neither a control character nor two dots in a row may become a job name.
  WriteAll(Remote("working/bad\x01name.sub"), "x");
  WriteAll(Remote("working/a..b.sub"), "x");
  m_client->OnRefresh();
  EXPECT_EQ("Refresh complete", m_view.status) << (m_view.messages.empty() ? "" : m_view.messages.back());
  // The five jobs from above and the one recreated from its submission; the refused names added
  // nothing.
  ASSERT_EQ(6u, m_jobs.size());
  EXPECT_EQ(AM_UPLOADED, m_jobs[0]->nState);
  EXPECT_EQ(AM_PROCESSING, m_jobs[1]->nState);
  EXPECT_EQ(AM_ERROR_READY, m_jobs[2]->nState);
  EXPECT_EQ(AM_RESULT_READY, m_jobs[3]->nState);
  EXPECT_EQ(AM_PROCESSING, m_jobs[4]->nState);
  const AutoMatchJob& recreated = *m_jobs[5];
  EXPECT_EQ(AM_PROCESSING, recreated.nState);
  EXPECT_EQ("240202_101010", recreated.strJobId);
  EXPECT_EQ("/home/me/old.txt", recreated.strTextFile);
  // Two lines in the submission turn back into display mode 1, just as mode 2 is written as three
  // lines.
  EXPECT_EQ(1, recreated.nDisplayMode);
  // Marks a job whose paths came from the submission, not from this operator.
  EXPECT_TRUE(recreated.bFromService);
  // The listing holds every name, the last one too.
  EXPECT_EQ(5u, m_client->Listing(CAutoMatchClient::kWorking).size());
}

TEST_F(AutoMatchSftp, DownloadWritesTheResultBesideTheTranscript) {
  AutoMatchJob& job = AddJob("240101_000009_bwkuser_sub", AM_RESULT_READY);
  // Replaces the path set by AddJob, because the result takes the transcript's folder and name
  // with the extension .asc.
  job.strTextFile = (m_local / "talk.txt").string();
  // Mixed line ends on purpose: a bare line feed and a doubled carriage return both have to arrive
  // as one CR LF.
  WriteAll(Remote("output/240101_000009_bwkuser_sub.asc"), "*NoDropFrame\nline\r\r\nend\n");
  WriteAll(Remote("working/240101_000009_bwkuser_sub.sub"), "x");
  m_client->SetSelection(0);
  m_client->OnDownload();
  EXPECT_EQ("Download complete", m_view.status) << (m_view.messages.empty() ? "" : m_view.messages.back());
  EXPECT_EQ("*NoDropFrame\r\nline\r\nend\r\n", ReadWholeFile(m_local / "talk.asc"));
  // After a download the service's copies are removed, and the job leaves the list as well.
  EXPECT_FALSE(fs::exists(Remote("output/240101_000009_bwkuser_sub.asc")));
  EXPECT_FALSE(fs::exists(Remote("working/240101_000009_bwkuser_sub.sub")));
  EXPECT_TRUE(m_jobs.empty());
  EXPECT_TRUE(m_view.proposedPaths.empty());  // the operator's own job needs no question
}

TEST_F(AutoMatchSftp, JobFromTheServiceAsksWhereToSave) {
  // The text path is chosen by whoever wrote the submission, so it may point anywhere on this
  // machine.
  WriteAll(Remote("working/240202_101010_bwkuser_sub.sub"),
           "<textfilepathname>/etc/cron.d/evil.txt</textfilepathname>\n");
  m_client->OnRefresh();
  ASSERT_EQ(1u, m_jobs.size());
  WriteAll(Remote("output/240202_101010_bwkuser_sub.asc"), "result\n");
  // The first refresh created the job as one being worked on; this one finds the result and makes
  // it ready for download.
  m_client->OnRefresh();
  ASSERT_EQ(AM_RESULT_READY, m_jobs[0]->nState);
  m_client->SetSelection(0);
  // Cancelled: nothing written, the result stays on the service.
  m_client->OnDownload();
  ASSERT_EQ(1u, m_view.proposedPaths.size());
  // The submission's path appears only as a proposal, with .asc in place of .txt. The file is
  // written where the view says.
  EXPECT_EQ("/etc/cron.d/evil.asc", m_view.proposedPaths[0]);
  EXPECT_FALSE(fs::exists("/etc/cron.d/evil.asc"));
  EXPECT_TRUE(fs::exists(Remote("output/240202_101010_bwkuser_sub.asc")));
  EXPECT_EQ(1u, m_jobs.size());
  m_view.savePath = (m_local / "chosen.asc").string();
  m_client->OnDownload();
  // Once a path is given the same job downloads normally, with its line end converted.
  EXPECT_EQ("result\r\n", ReadWholeFile(m_local / "chosen.asc"));
  EXPECT_TRUE(m_jobs.empty());
}

TEST_F(AutoMatchSftp, HostKeysAreCheckedAgainstOurOwnFile) {
  // Refused the first time: nothing is listed, nothing recorded.
  m_view.acceptHostKey = false;
  m_client->OnRefresh();
  EXPECT_EQ("Error Connecting to Remote Host", m_view.status);
  // A refused key must leave no trace, or the next connection would take it as known.
  EXPECT_FALSE(fs::exists(CAutoMatchAccount::KnownHostsFilePath()));
  m_view.acceptHostKey = true;
  m_client->OnRefresh();
  EXPECT_EQ("Refresh complete", m_view.status);
  // The refusal was not remembered, so the same key is asked about a second time.
  EXPECT_EQ(2, m_view.hostKeyQuestions);
  struct stat st {};
  ASSERT_EQ(0, ::stat(CAutoMatchAccount::KnownHostsFilePath().c_str(), &st));
  // Only the owner may read or write the list of known keys.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  m_client->OnRefresh();
  EXPECT_EQ(2, m_view.hostKeyQuestions);  // known now
  // The server comes back with another key: refused without a question, no file sent.
  m_sshd->NewHostKey();
  // The configuration is left alone, so the client looks for the server under the same host and
  // port and finds a key that differs from the recorded one.
  ASSERT_TRUE(m_sshd->Start());
  // A second client has no connection or answer left over from the first and has to rely on the
  // recorded key.
  CAutoMatchClient again(m_jobs, m_keys, m_cfg, m_view);
  again.Open(1);
  WriteAll(m_local / "t.txt", "t");
  WriteAll(m_local / "t.wav", "w");
  AutoMatchJob& job = AddJob("240101_000011_bwkuser_sub", AM_OK_TO_UPLOAD);
  job.strTextFile = (m_local / "t.txt").string();
  job.strAudioFile = (m_local / "t.wav").string();
  // Selects the job just added, at the end of the list.
  again.SetSelection(static_cast<int>(m_jobs.size()) - 1);
  again.OnUpload();
  EXPECT_EQ("Error Connecting to Remote Host", m_view.status);
  EXPECT_NE(std::string::npos, m_view.messages.back().find("has changed")) << m_view.messages.back();
  // Still two: a changed key is not offered for acceptance, although the view would say yes.
  EXPECT_EQ(2, m_view.hostKeyQuestions);
  // The connection ended before any file was sent, and the job keeps its state for another try.
  EXPECT_TRUE(fs::is_empty(Remote("input")));
  EXPECT_EQ(AM_OK_TO_UPLOAD, job.nState);
}

TEST_F(AutoMatchSftp, KeyIsLoadedOncePerRunAndReusedNextRun) {
  const std::string file = CAutoMatchAccount::KeyFilePath();
  // Compared at the end, because a pair written anew would change the file's time even if the
  // login worked.
  const auto made = fs::last_write_time(file);
  // A new run (an empty cache) loads the same pair from the file and is let in.
  AutoMatchKeys fresh;
  CAutoMatchClient next(m_jobs, fresh, m_cfg, m_view);
  next.Open(1);
  next.OnRefresh();
  EXPECT_EQ("Refresh complete", m_view.status) << (m_view.messages.empty() ? "" : m_view.messages.back());
  // The keys were empty when the client was opened, so they were loaded along the way.
  EXPECT_TRUE(fresh.bLoaded);
  EXPECT_EQ(m_keys.strPublicKey, fresh.strPublicKey);
  EXPECT_EQ(made, fs::last_write_time(file));
  // An unknown key is refused by the server.
  AutoMatchKeys other;
  // No such file exists in the fresh folder, so this makes a second pair. It is never registered
  // with the server.
  ASSERT_TRUE(CAutoMatchAccount::LoadKeys(other, (m_local / "other.dat").string(), "p"));
  CAutoMatchClient stranger(m_jobs, other, m_cfg, m_view);
  stranger.Open(1);
  stranger.OnRefresh();
  EXPECT_EQ("Error Connecting to Remote Host", m_view.status);
}

}  // namespace

namespace {

// The status line follows the transfer's states while a command runs, and ends with the command's text.
TEST_F(AutoMatchSftp, StatusLineFollowsTheConnection) {
  // SetUp has already opened the client, which cleared the status line once; the same empty text
  // heads the list below.
  EXPECT_EQ(m_view.statuses, (std::vector<std::string>{""}));
  m_client->OnRefresh();
  ASSERT_EQ("Refresh complete", m_view.status);
  // Three folders are read over one connection, each followed by a return to "Connected". The
  // closing text comes after the disconnect.
  const std::vector<std::string> expected{"",
                                          "Connecting to Remote Host...",
                                          "Checking Remote Host Key...",
                                          "Authenticating...",
                                          "Connected",
                                          "Reading Folder...",
                                          "Connected",
                                          "Reading Folder...",
                                          "Connected",
                                          "Reading Folder...",
                                          "Connected",
                                          "Disconnected",
                                          "Refresh complete"};
  EXPECT_EQ(m_view.statuses, expected);
  // A server that is gone: the attempt shows, then the command's failure.
  m_sshd.reset();
  // Drops the first command's texts, so that the list holds the failed attempt alone.
  m_view.statuses.clear();
  m_client->OnRefresh();
  // With nothing listening, neither the key check nor the login is reached, so their texts must
  // not appear.
  EXPECT_EQ(m_view.statuses, (std::vector<std::string>{"Connecting to Remote Host...", "Disconnected",
                                                        "Error Connecting to Remote Host"}));
}

}  // namespace
