// The main frame's AutoSync start and stop and its private messages, on a host that records what the
// frame asks of the program.
#include <gtest/gtest.h>

#include <tuple>

#include "app/CMainFrameMessages.h"
#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "live/CAutoSync.h"
#include "ui/core/CommandIds.h"

namespace {

// Runs CMainFrameMessages against a fake host that mostly records requests instead of acting on
// them. A test fills the document with rows, sets the timecode the host will report, then toggles
// AutoSync or dispatches a message, and reads the outcome from the host's lists and from the
// running flags on the document, the AutoSync object and the caption control. StartStopAutoSync is
// one toggle, so a second call on a running frame stops it. The reader below yields no timecode,
// so the position at a start comes from the host's ReadTimecode.
class NoReader : public IAutoSyncReader {
public:
  bool ReadDeviceTimecode(CTimecode*) override { return false; }
  void UpdateDisplays() override {}
};

class Host : public IMainFrameHost {
public:
  CQuilloDoc doc;
  CCaptionControl cc;
  CCapTrigger trigger;
  CConfiguration cfg;
  NoReader reader;
  // Handed out afresh on each ReadTimecode, so a test can move the clock between two calls on the
  // same frame.
  CTimecode reading{CTimecode(0, 0)};
  std::vector<std::string> asked, messages;
  bool answer = true;
  int gridRow = 1;
  std::vector<std::tuple<int, int, int>> shown;
  std::vector<int> sent;
  std::vector<std::tuple<unsigned, intptr_t, intptr_t>> posted;
  std::vector<int> commands;
  // movieOpens is the result OpenMovie will have; movieOpen is the state it leaves behind.
  bool videoControl = false, movieOpen = false, movieOpens = false;
  int stoppedTarget = -1;

  CQuilloDoc* Document() override { return &doc; }
  CCaptionControl* Facade() override { return &cc; }
  CCapTrigger* Trigger() override { return &trigger; }
  CConfiguration& Config() override { return cfg; }
  IAutoSyncReader* AutoSyncReader() override { return &reader; }
  bool ReadTimecode(CTimecode& tc) override {
    tc = reading;
    return true;
  }
  bool Ask(const std::string& s) override {
    asked.push_back(s);
    return answer;
  }
  void Message(const std::string& s, ReportIcon) override { messages.push_back(s); }
  int CurrentGridRow() const override { return gridRow; }
  void SetGridRow(int n) override { gridRow = n; }
  bool HasVideoControl() const override { return videoControl; }
  bool IsMovieOpen() const override { return movieOpen; }
  // Stores the result as well as returning it, so IsMovieOpen and IsMoviePlaying agree with the
  // last attempt.
  bool OpenMovie() override { return movieOpen = movieOpens; }
  void ShowPlayoutRows(int a, int b, int f) override { shown.emplace_back(a, b, f); }
  bool SendRowToDevice(int n) override {
    sent.push_back(n);
    return true;
  }
  // A posted message is only noted, not delivered; a test that follows a chain must dispatch the
  // next step itself.
  void PostToFrame(unsigned m, intptr_t w, intptr_t l) override { posted.emplace_back(m, w, l); }
  void PostCommand(int id) override { commands.push_back(id); }
  void StopStreamTarget(int k) override { stoppedTarget = k; }
  // The reader and the movie as AutoRepeat and movie playback use them, in order.
  std::vector<std::string> calls;
  void SwitchReaderToRepeatTimer() override { calls.push_back("switch"); }
  void RestoreReaderAfterRepeat() override { calls.push_back("restore"); }
  void RestartRepeatTimer(const CTimecode& t) override { calls.push_back("timer " + t.GetText()); }
  void PlayMovie(bool bFromStart) override { calls.push_back(bFromStart ? "play from start" : "play"); }
  bool IsMoviePlaying() const override { return movieOpen; }
  std::vector<std::string> TakeStreamMessages() override { return {"bad id"}; }

  // Drops the rows a new document brings along, so the first row a test adds is row 1 and the row
  // numbers in the expected texts hold.
  Host() {
    doc.RemoveRows(1, doc.GetRowCount());
    cc.SelectDevice(kCapDevVirtualEncoder);
  }
  // Appends one row per entry; a null entry leaves the start time of its row unset. Rows count
  // from 1, so the count after the append is the number of the new row.
  void Rows(std::initializer_list<const char*> times) {
    for (const char* t : times) {
      doc.AppendEmptyRow();
      if (t != nullptr) doc.SetStartTime(doc.GetRowCount(), CTimecode(t, 0));
    }
  }
};

// Row 3 (01:00:05:00) lies before row 2 (01:00:10:00), so it is named although row 4 has no time
// at all. Answering No must leave AutoSync off and the grid where it was.
TEST(MainFrameAutoSync, TheStartCheckAsksAboutTheFirstOutOfOrderRow) {
  Host h;
  h.Rows({"01:00:00:00", "01:00:10:00", "01:00:05:00", nullptr});
  h.answer = false;
  CMainFrameMessages f(h);
  f.StartStopAutoSync();
  ASSERT_EQ(h.asked.size(), 1u);
  EXPECT_EQ(h.asked[0],
            "An invalid or non-sequential starting time was detected in the database.\n\n[Row 3]\n\nDo you want to "
            "continue the AutoSync operation?");
  EXPECT_FALSE(h.doc.m_bAutoSyncRunning);
  EXPECT_EQ(h.gridRow, 1);   // the previous cell again
  // Yes starts without looking at the rows after it.
  h.answer = true;
  // Ten frames after row 1, so there is a row on air and the start can go through.
  h.reading = CTimecode("01:00:00:10", 0);
  f.StartStopAutoSync();
  // One more question for the second start, not two: the blank row 4 is not asked about once the
  // user has said Yes.
  EXPECT_EQ(h.asked.size(), 2u);
  EXPECT_TRUE(h.doc.m_bAutoSyncRunning);
  EXPECT_TRUE(f.AutoSync().IsRunning());
  EXPECT_TRUE(h.cc.IsAutoSyncRunning());
  f.StartStopAutoSync();
  EXPECT_FALSE(f.AutoSync().IsRunning());
  EXPECT_FALSE(h.cc.IsAutoSyncRunning());
}

// Only a time smaller than the one before it breaks the order, so two rows at 01:00:00:00 start
// without a question. A missing time has its own wording and names its row.
TEST(MainFrameAutoSync, EqualTimesPassAndABlankTimeIsNamed) {
  Host h;
  h.Rows({"01:00:00:00", "01:00:00:00"});
  CMainFrameMessages f(h);
  h.reading = CTimecode("01:00:00:05", 0);
  f.StartStopAutoSync();
  EXPECT_TRUE(h.asked.empty());
  EXPECT_TRUE(h.doc.m_bAutoSyncRunning);
  f.StartStopAutoSync();

  Host b;
  b.Rows({"01:00:00:00", nullptr});
  b.answer = false;
  CMainFrameMessages g(b);
  g.StartStopAutoSync();
  ASSERT_EQ(b.asked.size(), 1u);
  // rfind from position 0 finds the text only at the very start, so this is a prefix check and the
  // question after it is left open.
  EXPECT_EQ(b.asked[0].rfind("An invalid or blank starting time was detected in the database.\n\n[Row 2]", 0), 0u);
}

TEST(MainFrameAutoSync, AMovieThatCannotOpenLeavesAutoSyncOff) {
  Host h;
  h.Rows({"01:00:00:00"});
  // With video control on, the start has to open the movie first; movieOpens is still false, so
  // the attempt fails and none of the three running flags may stay set.
  h.videoControl = true;
  CMainFrameMessages f(h);
  f.StartStopAutoSync();
  EXPECT_FALSE(h.doc.m_bAutoSyncRunning);
  EXPECT_FALSE(f.AutoSync().IsRunning());
  EXPECT_FALSE(h.cc.IsAutoSyncRunning());
}

TEST(MainFrameAutoSync, PassDoneSendsTheRowOnAirOrStopsWithTheMessage) {
  Host h;
  h.Rows({"01:00:00:00", "01:00:02:00"});
  CMainFrameMessages f(h);
  // Past row 2's start at 01:00:02:00 with no later row, so row 2 is the one on air.
  h.reading = CTimecode("01:00:02:10", 0);
  f.StartStopAutoSync();
  // Asserted because back() on an empty list is undefined.
  ASSERT_FALSE(h.sent.empty());
  EXPECT_EQ(h.sent.back(), 2);
  EXPECT_EQ(h.shown.back(), std::make_tuple(2, 2, 512));
  EXPECT_EQ(h.doc.m_nAutoSyncRow, 2);
  f.StartStopAutoSync();

  Host n;   // before every row: nothing on air
  n.Rows({"01:00:00:00"});
  CMainFrameMessages g(n);
  // Earlier than the first row at 01:00:00:00, so no row matches. The start ends itself with a
  // message, without a second toggle.
  n.reading = CTimecode("00:10:00:00", 0);
  g.StartStopAutoSync();
  EXPECT_FALSE(n.doc.m_bAutoSyncRunning);
  ASSERT_EQ(n.messages.size(), 1u);
  EXPECT_EQ(n.messages[0], "No records in the database match the current time code reader value.\n\n[current AutoSync "
                           "row = 1]\n\n[current time code reader value = 00:10:00:00]");
}

// The first parameter is the first row; the second packs the row count in its low word and the
// flags in its high word. 0x00020000 is count 0 with flags 2 and gives rows 7 to 7; count 2 from
// row 3 gives rows 3 to 4.
TEST(MainFrameMessages, ShowRowsCountZeroIsOneRowAndEraseShowsRowZero) {
  Host h;
  CMainFrameMessages f(h);
  f.Dispatch(WM_AUTOSYNC_SHOW_ROWS, 7, 0x00020000);
  f.Dispatch(WM_AUTOSYNC_SHOW_ROWS, 3, (0x21 << 16) | 2);
  f.Dispatch(WM_AUTOSYNC_ERASE, 0, 0);
  const std::vector<std::tuple<int, int, int>> want = {{7, 7, 2}, {3, 4, 0x21}, {0, 0, 4}};
  EXPECT_EQ(h.shown, want);
}

TEST(MainFrameMessages, TheEventListKeepsTheLastTenAndTheByteLogShowsPrintables) {
  Host h;
  CMainFrameMessages f(h);
  EXPECT_EQ(f.EventListText(), "No Errors");
  // Eleven reports for a list of ten: number 1 drops out and number 2 becomes the first line.
  for (int i = 1; i <= 11; ++i) f.Dispatch(WM_COMM_REPORT, kCommComPort, i);
  const std::string list = f.EventListText();
  // The line end is part of the search, otherwise "Error 1" would also be found in "Error 10" and
  // "Error 11".
  EXPECT_EQ(list.find("Com Port Error 1\r\n"), std::string::npos);
  EXPECT_EQ(list.rfind("Com Port Error 2\r\n", 0), 0u);
  EXPECT_NE(list.find("Com Port Error 11\r\n"), std::string::npos);
  f.Dispatch(WM_COMM_REPORT, 42, 7);
  EXPECT_NE(f.EventListText().find("Unknown Error: Source = 42, Error Code= 7\r\n"), std::string::npos);
  EXPECT_EQ(CMainFrameMessages::MonitorLogLine(0x41), "41 A\n");
  // A tilde is printable ASCII, yet it is logged as hex alone: the range shown as characters stops
  // before 0x7E.
  EXPECT_EQ(CMainFrameMessages::MonitorLogLine(0x7E), "7E\n");
  f.m_bMonitorLogOn = true;
  // The bytes 0x41 to 0x4F are A to O. The dump breaks after 14 characters, so O stands alone on a
  // second line, while the log holds one entry per byte.
  for (int i = 0; i < 15; ++i) f.Dispatch(WM_COMM_REPORT, kCommMonitorByte, 0x41 + i);
  EXPECT_EQ(f.CharDumpText(), "ABCDEFGHIJKLMN\nO\n");
  EXPECT_EQ(f.m_monitorLog.size(), 15u);
}

TEST(MainFrameMessages, WebTargetFailuresStopTheirTargetAndShowTheQueuedMessages) {
  for (auto [source, kind] : {std::pair{kCommUvault, 0}, std::pair{kCommLiveTextStream, 1},
                              std::pair{kCommYouTubeLive, 2}}) {
    // A new host per source, so neither the stopped target nor the message can be left over from
    // the round before.
    Host h;
    CMainFrameMessages f(h);
    f.Dispatch(WM_COMM_REPORT, source, 5);
    EXPECT_EQ(h.stoppedTarget, kind);
    EXPECT_EQ(h.messages, std::vector<std::string>{"bad id"});
  }
}

// Each start-up step does its own work and posts the message for the next one, which is why the
// steps are dispatched here one by one.
TEST(MainFrameMessages, TheStartUpSequences) {
  Host h;
  CMainFrameMessages f(h);
  f.Dispatch(WM_STARTUP_YOUTUBE_CONNECT, 0, 0);
  EXPECT_EQ(h.commands, std::vector<int>{ID_YOUTUBE_LIVE_CONNECTION});
  ASSERT_EQ(h.posted.size(), 1u);
  EXPECT_EQ(std::get<0>(h.posted[0]), WM_STARTUP_RETRIEVE);
  f.Dispatch(WM_STARTUP_RETRIEVE, 0, 0);
  EXPECT_EQ(h.commands, (std::vector<int>{ID_YOUTUBE_LIVE_CONNECTION, ID_RETRIEVE_CAPTION}));
  f.OnStartupQcImport(true);
  EXPECT_EQ(std::get<0>(h.posted.back()), WM_STARTUP_QC_VIDEO);
  f.Dispatch(WM_STARTUP_QC_VIDEO, 0, 0);
  EXPECT_EQ(std::get<0>(h.posted.back()), WM_STARTUP_QC_AUTOSYNC);
}

TEST(MainFrameMessages, TheModeMismatchWarningNamesBothModes) {
  // The reader's mode comes first and the database's second: 2 is PAL, 0 is non-drop. Swapped
  // arguments would exchange the two names.
  const std::string t = CMainFrameMessages::ModeMismatchText(2, 0);
  EXPECT_NE(t.find("The time code reader mode is \tPAL (25 fps)\n\n"), std::string::npos);
  EXPECT_NE(t.find("The database time code mode is \tNTSC NON-DROP (30 fps)\n\n"), std::string::npos);
  EXPECT_EQ(CMainFrameMessages::TimecodeModeName(1), "NTSC DROP FRAME (29.97 fps)");
}

}  // namespace

// The repeat timer starts at the first row's time less the pre-start: 01:00:10:00 less 4 seconds
// is 01:00:06:00. For a first row at 2 seconds the result would be negative and is held at zero.
TEST(MainFrameAutoSync, AutoRepeatRunsTheReaderOnTheSystemTimerAndGivesItBack) {
  struct Case {
    const char* first;
    const char* preStart;
    const char* timer;
  } cases[] = {
      {"01:00:10:00", "00:00:04:00", "01:00:06:00"},
      {"00:00:02:00", "00:00:04:00", "00:00:00:00"},   // never below zero
  };
  for (const Case& c : cases) {
    Host h;
    h.Rows({c.first, "01:00:20:00"});
    h.cfg.m_RepeatFile = 1;
    h.cfg.m_RepeatPreStart = c.preStart;
    h.reading = CTimecode(c.first, 0);
    CMainFrameMessages f(h);
    f.StartStopAutoSync();
    ASSERT_TRUE(h.doc.m_bAutoSyncRunning);
    EXPECT_TRUE(h.doc.m_bAutoRepeatRunning);
    // The end of the rows starts the timer again at the same place; the run goes on.
    f.OnAutoSyncStop();
    EXPECT_TRUE(h.doc.m_bAutoSyncRunning);
    f.StartStopAutoSync();
    EXPECT_FALSE(h.doc.m_bAutoRepeatRunning);
    const std::string timer = std::string("timer ") + c.timer;
    // The first timer entry is from the start, the second from the end of the rows; the reader is
    // restored only when the user stops the run.
    EXPECT_EQ(h.calls, (std::vector<std::string>{"switch", timer, timer, "restore"})) << c.first;
  }
}

// The first start plays the movie from where it stands, and only the repeat rewinds it. No switch,
// timer or restore entry may appear.
TEST(MainFrameAutoSync, WithMoviePlaybackTheMoviePlaysAndRepeatsFromItsStart) {
  Host h;
  h.Rows({"01:00:00:00"});
  h.videoControl = true;
  h.movieOpens = true;
  h.cfg.m_EnaAutosyncPlayback = 1;
  h.cfg.m_RepeatFile = 1;
  h.reading = CTimecode("01:00:00:00", 0);
  CMainFrameMessages f(h);
  f.StartStopAutoSync();
  ASSERT_TRUE(h.doc.m_bAutoSyncRunning);
  f.OnAutoSyncStop();
  f.StartStopAutoSync();
  // The movie is the time source: the reader is left as it is.
  EXPECT_EQ(h.calls, (std::vector<std::string>{"play", "play from start"}));
}
