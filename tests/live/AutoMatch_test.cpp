// The caption-sync client's rules without a server: account set-up, submissions written and read back, the
// job list and its buttons, remote names, line ends, and the key pair.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/CConfiguration.h"
#include "live/CAutoMatchClient.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// A window that records what it is told and answers from its fields.
class CFakeView : public IAutoMatchView {
public:
  // Only the latest status is kept, while messages, titles and proposed paths are collected in
  // order.
  void SetStatus(const std::string& s) override { status = s; }
  void ShowMessage(const std::string& s, ReportIcon) override { messages.push_back(s); }
  // Questions go into the same list as plain messages, so messages.back() may be either, and a
  // count of messages includes the questions asked. The answer comes from yes, which a test must
  // set before it calls the client.
  bool AskYesNo(const std::string& s) override {
    messages.push_back(s);
    return yes;
  }
  bool AcceptHostKey(const std::string&, const std::string& fp) override {
    ++hostKeyQuestions;
    lastFingerprint = fp;
    return acceptHostKey;
  }
  // An empty savePath plays the user who cancels: the proposal is still recorded, but the result
  // is false. That is the default until a test sets a path.
  bool ChooseSavePath(const std::string& proposed, std::string& chosen) override {
    proposedPaths.push_back(proposed);
    chosen = savePath;
    return !savePath.empty();
  }
  // The title is recorded before the cancel check, so a cancelled edit still shows which dialog
  // was asked for. With editOk false the job is left untouched; otherwise only the two file names
  // and the two display settings change, as the user's entries would.
  bool EditJob(const std::string& title, AutoMatchJob& job) override {
    titles.push_back(title);
    if (!editOk) return false;
    job.strTextFile = textFile;
    job.strAudioFile = audioFile;
    job.nDisplayMode = displayMode;
    job.nCaptionPosition = position;
    return true;
  }
  std::string status;
  std::vector<std::string> messages, titles, proposedPaths;
  bool yes = true, acceptHostKey = true, editOk = true;
  int hostKeyQuestions = 0;
  std::string lastFingerprint, savePath;
  std::string textFile, audioFile;
  int displayMode = 0, position = 0;
};

// The index runs through a-z, A-Z and 0-9, 62 characters in all, and then wraps: 62 gives 'a'
// again and 63 gives 'b'.
TEST(AutoMatchAccount, SubAccountNamesAndSetUp) {
  EXPECT_EQ('a', CAutoMatchAccount::SubAccountChar(0));
  EXPECT_EQ('z', CAutoMatchAccount::SubAccountChar(25));
  EXPECT_EQ('A', CAutoMatchAccount::SubAccountChar(26));
  EXPECT_EQ('9', CAutoMatchAccount::SubAccountChar(61));
  EXPECT_EQ('a', CAutoMatchAccount::SubAccountChar(62));
  EXPECT_EQ('b', CAutoMatchAccount::SubAccountChar(63));
  EXPECT_EQ("aaaaaa", CAutoMatchAccount::DeriveSubAccountName(0));
  // The names fit a reading of the number in six-bit groups from the low end. All ones give five
  // groups of 63, each wrapping to 1 or 'b', and the two bits left over give 3 or 'd'.
  EXPECT_EQ("bbbbbd", CAutoMatchAccount::DeriveSubAccountName(0xFFFFFFFFu));
  // Bit 0 sets the first character and bit 30 the last, so this value shows the order of the
  // groups: the low bits come first.
  EXPECT_EQ("baaaab", CAutoMatchAccount::DeriveSubAccountName(0x40000001u));

  CConfiguration cfg;
  EXPECT_EQ("bwk_user", cfg.m_AutoMatchLoginName);
  EXPECT_EQ("bwkuser", cfg.m_AutoMatchAccountName);
  EXPECT_EQ("kilo", cfg.m_AutoMatchFallbackKey);
  EXPECT_EQ("lanterns", CAutoMatchAccount::PassPhrase(cfg));
  EXPECT_EQ(22, cfg.m_AutoMatchPort);
  EXPECT_EQ("", cfg.m_AutoMatchHost);
  // Both names start out unset here, so the sub-account name is derived from the number and the
  // key name then follows it.
  CAutoMatchAccount::SetUpAccount(cfg, 0x40000001u);
  EXPECT_EQ("baaaab", cfg.m_SubAccountName);
  EXPECT_EQ("baaaab", cfg.m_AuthorizationKeyName);  // never the fallback
  cfg.m_AuthorizationKeyName.clear();
  cfg.m_SubAccountName = "mine";
  // A sub-account name that is already set is kept and the number 7 has no effect on it; only the
  // cleared key name is filled in, from "mine".
  CAutoMatchAccount::SetUpAccount(cfg, 7);
  EXPECT_EQ("mine", cfg.m_AuthorizationKeyName);
}

TEST(AutoMatchAccount, PassPhraseIsSealedInTheSettingsFile) {
  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's files.
  const fs::path dir = fs::temp_directory_path() / ("quillo-am-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "settings.conf").string();
  CConfiguration cfg;
  cfg.m_AutoMatchKeyPassPhrase = "my own phrase";
  ASSERT_TRUE(cfg.Save(file));
  // The phrase must not appear as plain text in the saved file, yet loading has to give it back
  // unchanged, so the sealing must be reversible and not a one-way hash.
  EXPECT_EQ(std::string::npos, ReadWholeFile(file).find("my own phrase"));
  CConfiguration back;
  back.Load(file);
  EXPECT_EQ("my own phrase", back.m_AutoMatchKeyPassPhrase);
  fs::remove_all(dir);
}

TEST(AutoMatchAccount, SubmissionTextAndReadingItBack) {
  AutoMatchJob job;
  job.strTextFile = "/home/me/A & <B>.txt";
  job.strAudioFile = "/home/me/a.wav";
  job.nDisplayMode = 2;
  job.nCaptionPosition = 1;
  AutoMatchAccount account;
  account.strAccountName = "bwkuser";
  account.strSubAccountName = "sub1";
  account.strFallbackKey = "kilo";
  // The whole text is compared, so tag order and line feeds count. Display mode 2 becomes Rollup
  // with 3 lines and position 1 becomes Top. No authorization key is set yet, so the fallback key
  // is written. The '&' and '<' of the file name go out as they are.
  EXPECT_EQ(
      "<?XML version=\"1.0\"encoding=\"UTF-8\" ?>\n<submission>\n<accountname>bwkuser</accountname>\n"
      "<subaccountname>sub1</subaccountname>\n<authorizationkey>kilo</authorizationkey>\n<uppercase>Yes</uppercase>\n"
      "<offset>00:00:00:00</offset>\n<type>Rollup</type>\n<lines>3</lines>\n<captionposition>Top</captionposition>\n"
      "<output>.asc</output>\n<textfilename>A & <B>.txt</textfilename>\n"
      "<textfilepathname>/home/me/A & <B>.txt</textfilepathname>\n<audiofilename>a.wav</audiofilename>\n"
      "<audiofilepathname>/home/me/a.wav</audiofilepathname>\n</submission>\n",
      CAutoMatchAccount::BuildSubmission(job, account));
  // A set authorization key takes the place of the fallback, and an empty sub-account name drops
  // its whole element instead of writing an empty one.
  account.strAuthorizationKey = "code";
  account.strSubAccountName.clear();
  // A display mode with no entry of its own, such as 7, is written as Popon with 2 lines.
  job.nDisplayMode = 7;
  job.nCaptionPosition = 0;
  job.strAudioFile.clear();
  const std::string s = CAutoMatchAccount::BuildSubmission(job, account);
  EXPECT_NE(std::string::npos, s.find("<authorizationkey>code</authorizationkey>\n"));
  EXPECT_EQ(std::string::npos, s.find("subaccountname"));
  EXPECT_NE(std::string::npos, s.find("<type>Popon</type>\n<lines>2</lines>\n<captionposition>Bottom</captionposition>"));
  // This search text is the start of both audio tags, so one check shows that neither the name nor
  // the path element is written for a job without audio.
  EXPECT_EQ(std::string::npos, s.find("audiofile"));

  job.nDisplayMode = 1;
  job.strAudioFile = "/x/b.mp3";
  const AutoMatchJob back =
      CAutoMatchAccount::ParseSubmission(CAutoMatchAccount::BuildSubmission(job, account), "240506_070809_bwkuser_s.v1.sub");
  EXPECT_EQ("240506_070809_bwkuser_s.v1", back.strBaseName);  // the last dot
  // The job id is the date and time at the front of the file name, without the account part that
  // follows it in the base name.
  EXPECT_EQ("240506_070809", back.strJobId);
  EXPECT_EQ(job.strTextFile, back.strTextFile);
  EXPECT_EQ("/x/b.mp3", back.strAudioFile);
  EXPECT_EQ(1, back.nDisplayMode);
  EXPECT_EQ(0, back.nCaptionPosition);
  EXPECT_TRUE(back.bFromService);
  // Tags in the wrong order, empty, or missing give empty paths and the first attributes.
  const AutoMatchJob odd = CAutoMatchAccount::ParseSubmission(
      "</audiofilepathname><audiofilepathname>x<textfilepathname></textfilepathname><type>Rollup<lines>3", "j.sub");
  EXPECT_EQ("", odd.strTextFile);
  EXPECT_EQ("", odd.strAudioFile);
  // Neither the type nor the line count has a closing tag here, and the mode is still recognised
  // as 2.
  EXPECT_EQ(2, odd.nDisplayMode);
  EXPECT_EQ("j", odd.strJobId);
  EXPECT_EQ(0, CAutoMatchAccount::ParseSubmission("garbage", "x.sub").nDisplayMode);
}

TEST(AutoMatchClient, ButtonsFollowTheSelectedJob) {
  AutoMatchJobList jobs;
  AutoMatchKeys keys;
  CConfiguration cfg;
  CFakeView view;
  CAutoMatchClient client(jobs, keys, cfg, view);
  client.Open(1);
  // This is a reference to the client's own button state, so the checks below see each change
  // without asking again. A copy would keep the values from Open.
  const AutoMatchButtons& b = client.Buttons();
  EXPECT_TRUE(!b.bEdit && !b.bDelete && !b.bUpload && !b.bDownload && b.bRefresh);
  // States 1 to 3 allow editing and deleting, and 3 also uploading; 7 and 8 allow downloading; 4
  // and 9 switch off even Refresh. The row for state 8 has to stay last, because the check after
  // the loop expects its buttons to be still in force.
  const struct {
    int state;
    bool edit, del, upload, download, refresh;
  } table[] = {{1, 1, 1, 0, 0, 1}, {2, 1, 1, 0, 0, 1}, {3, 1, 1, 1, 0, 1}, {4, 0, 0, 0, 0, 0}, {9, 0, 0, 0, 0, 0},
               {5, 0, 0, 0, 0, 1}, {6, 0, 0, 0, 0, 1}, {10, 0, 0, 0, 0, 1}, {7, 0, 0, 0, 1, 1}, {8, 0, 0, 0, 1, 1}};
  jobs.push_back(std::make_unique<AutoMatchJob>());
  for (const auto& row : table) {
    jobs[0]->nState = row.state;
    // The state was changed behind the client's back, so the job is selected again to make it work
    // out the buttons, even though the index stays 0.
    client.SetSelection(0);
    EXPECT_EQ(row.edit, b.bEdit) << row.state;
    EXPECT_EQ(row.del, b.bDelete) << row.state;
    EXPECT_EQ(row.upload, b.bUpload) << row.state;
    EXPECT_EQ(row.download, b.bDownload) << row.state;
    EXPECT_EQ(row.refresh, b.bRefresh) << row.state;
  }
  // State 0 and unknown states leave them as they were (here: those of state 8).
  for (int state : {0, 11}) {
    jobs[0]->nState = state;
    client.SetSelection(0);
    EXPECT_TRUE(b.bDownload && !b.bEdit) << state;
  }
  // The std::string makes the comparison one of characters; two plain pointers would be compared
  // by address.
  EXPECT_EQ("", std::string(CAutoMatchClient::StateText(11)));
  EXPECT_EQ("Ready for Download", std::string(CAutoMatchClient::StateText(7)));
}

TEST(AutoMatchClient, NewEditAndDeleteJobs) {
  const fs::path dir = fs::temp_directory_path() / ("quillo-amj-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "t.txt") << "words";
  std::ofstream(dir / "a.wav") << "RIFF";
  AutoMatchJobList jobs;
  AutoMatchKeys keys;
  CConfiguration cfg;
  cfg.m_SubAccountName = "sub";
  CFakeView view;
  CAutoMatchClient client(jobs, keys, cfg, view);
  client.Open(1);
  view.textFile = (dir / "t.txt").string();
  // The transcript exists and the audio file does not, so the new job must end up in the audio
  // error state.
  view.audioFile = (dir / "missing.wav").string();
  client.OnNewJob();
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ("Add New Auto Match Job", view.titles.back());
  // Six digits, an underscore and six digits, as in 240506_070809, make 13 characters.
  EXPECT_EQ(13u, jobs[0]->strJobId.size());
  EXPECT_EQ(jobs[0]->strJobId + "_bwkuser_sub", jobs[0]->strBaseName);
  EXPECT_EQ(AM_INVALID_AUDIO, jobs[0]->nState);
  EXPECT_EQ(jobs[0]->strJobId + "\tt.txt\tmissing.wav\tInvalid Audio File", client.JobLines()[0]);
  view.audioFile = (dir / "a.wav").string();
  // Edit works on the selected job, and no test step has selected one, so OnNewJob must have made
  // its new job the selection.
  client.OnEditJob();
  EXPECT_EQ("Edit Existing Auto Match Job", view.titles.back());
  EXPECT_EQ(AM_OK_TO_UPLOAD, jobs[0]->nState);
  // A transcript removed after the job was made: Upload marks the job and does not start.
  fs::remove(dir / "t.txt");
  client.OnUpload();
  EXPECT_EQ(AM_INVALID_TEXT, jobs[0]->nState);
  EXPECT_EQ("ERROR!\r\nThe file  " + (dir / "t.txt").string() + "\r\ndoesn't exist.", view.messages.back());
  // Uploaded jobs are neither edited nor deleted; No keeps the job.
  jobs[0]->nState = AM_UPLOADED;
  client.OnEditJob();
  EXPECT_EQ("This job cannot be edited because it has been uploaded.", view.messages.back());
  client.OnDeleteJob();
  EXPECT_EQ("This job cannot be deleted because it has been uploaded.", view.messages.back());
  // Deleting has to be allowed again before the question is reached; in the uploaded state the
  // refusal would come first and the answer would not be tested.
  jobs[0]->nState = AM_INVALID_TEXT;
  view.yes = false;
  client.OnDeleteJob();
  EXPECT_EQ(1u, jobs.size());
  view.yes = true;
  // The client works on this same list, so a job added here is visible to it without a call.
  jobs.push_back(std::make_unique<AutoMatchJob>());
  jobs[1]->nState = AM_INVALID_TEXT;
  client.SetSelection(1);
  client.OnDeleteJob();
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(0, client.GetSelection());  // the job before it
  client.OnDeleteJob();
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(-1, client.GetSelection());
  // Without a selection Delete asks and does nothing else; Upload and Download do nothing.
  const size_t before = view.messages.size();
  client.OnDeleteJob();
  client.OnUpload();
  client.OnDownload();
  EXPECT_EQ(before + 1, view.messages.size());
  fs::remove_all(dir);
}

TEST(AutoMatchClient, RemoteNamesAndLineEnds) {
  // Path separators, two dots in a row anywhere, control characters and DEL are refused, as is the
  // empty name. "a..sub" fails although it has no separator.
  for (const char* bad : {"", "a/b.sub", "../x.sub", "a..sub", "x\x01y.sub", "x\ny.sub", "x\x7Fy.asc"})
    EXPECT_FALSE(CAutoMatchClient::IsAcceptableRemoteName(bad)) << bad;
  for (const char* good : {"240506_070809_bwkuser_s.sub", "a.b.asc", "name with blanks.err"})
    EXPECT_TRUE(CAutoMatchClient::IsAcceptableRemoteName(good)) << good;
  // A run of carriage returns shrinks to one, and a line feed without one before it gains one. So
  // "b\r\r\n" and "a\n" both end in a single CR LF.
  EXPECT_EQ("a\r\nb\r\nc\r\n", CAutoMatchClient::NormalizeLineEnds("a\nb\r\r\nc\r\r\r\n"));
  EXPECT_EQ("\nx\r\n", CAutoMatchClient::NormalizeLineEnds("\nx\n"));  // a first line feed is left alone
  // The run shrinks even where no line feed follows, and none is added.
  EXPECT_EQ("a\rb", CAutoMatchClient::NormalizeLineEnds("a\r\rb"));
  EXPECT_FALSE(CAutoMatchClient::WriteTextFile("", "x"));
  // Writing does not create a missing folder; it reports failure.
  EXPECT_FALSE(CAutoMatchClient::WriteTextFile("/nonexistent-folder/x.asc", "x"));
}

TEST(AutoMatchAccount, KeyPairIsMadeOnceKeptAndBackedUp) {
  const fs::path dir = fs::temp_directory_path() / ("quillo-amk-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / CAutoMatchAccount::kKeyFileName).string();
  AutoMatchKeys first;
  ASSERT_TRUE(CAutoMatchAccount::LoadKeys(first, file, "lanterns"));
  EXPECT_EQ(0u, first.strPublicKey.find("ssh-rsa "));
  struct stat st {};
  ASSERT_EQ(0, ::stat(file.c_str(), &st));
  // Only the owner may read or write the key file. The mask removes the file type bits, which stat
  // returns in the same field.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(std::string::npos, ReadWholeFile(file).find(first.strPrivateKey.substr(first.strPrivateKey.size() * 3 / 4, 30)));  // sealed
  // The next run loads the same pair.
  AutoMatchKeys second;
  ASSERT_TRUE(CAutoMatchAccount::LoadKeys(second, file, "lanterns"));
  EXPECT_EQ(first.strPublicKey, second.strPublicKey);
  // Another pass phrase: the file is kept as a backup and a new pair is made.
  const std::string old = ReadWholeFile(file);
  AutoMatchKeys third;
  ASSERT_TRUE(CAutoMatchAccount::LoadKeys(third, file, "other"));
  EXPECT_NE(first.strPublicKey, third.strPublicKey);
  // The backup must match the old file byte for byte, so the earlier pair can still be opened with
  // its own pass phrase.
  EXPECT_EQ(old, ReadWholeFile(file + ".bak"));
  AutoMatchKeys fourth;
  // The temporary stream is closed at the end of this statement, so the damaged bytes are in the
  // file before LoadKeys reads it.
  std::ofstream(file, std::ios::trunc) << "damaged";
  ASSERT_TRUE(CAutoMatchAccount::LoadKeys(fourth, file, "other"));
  // The name ending in ".bak" is already taken by the first backup, so the next one gets a number
  // and the older pair is not overwritten.
  EXPECT_EQ("damaged", ReadWholeFile(file + ".bak2"));
  // The public key file, CR LF line ends.
  const std::string pub = (dir / "PublicKey.txt").string();
  ASSERT_TRUE(CAutoMatchAccount::WritePublicKeyFile(fourth, pub));
  EXPECT_EQ(fourth.strPublicKey, ReadWholeFile(pub));
  // Keys that were never loaded are refused, so no empty key file is reported as written.
  EXPECT_FALSE(CAutoMatchAccount::WritePublicKeyFile(AutoMatchKeys{}, pub));
  // The assignment empties the keys and passes that same object on. With no file name there is
  // nowhere to keep a pair, and loading fails.
  EXPECT_FALSE(CAutoMatchAccount::LoadKeys(fourth = AutoMatchKeys{}, "", "x"));
  EXPECT_NE(std::string::npos, CAutoMatchAccount::PublicKeyMessage(pub).find("is:  " + pub + "\r\n\r\n"));
  EXPECT_EQ(0u, std::string(CAutoMatchAccount::HelpText()).find("Match Text with Time Code Automatically Using the "
                                                                 "Quillora(r)\r\nReleased May 2004\r\n\r\n"));
  fs::remove_all(dir);
}

}  // namespace
