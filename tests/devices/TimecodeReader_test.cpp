// The time-code reader: the system timer with its start time, hold and trim; the painted text; the stored
// record and colours; port sharing with the deck front end and an Ultech encoder; a read while another is
// in progress; the capture ring; video-file time codes and row following.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>

#include "devices/CCaptionControl.h"
#include "devices/CTimecodeReader.h"
#include "devices/CVtrControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "tests/devices/FakeVideoCtrl.h"
#include "tests/devices/TcTestHost.h"
#include "tests/devices/TcvtrPeers.h"

using namespace devicetest;

namespace {

// The time base is `host.clock`, which the tests move by hand, so the timer tests need no
// sleeping. `host` is declared before `reader` and is therefore destroyed after it, so the
// pointers the reader holds stay valid for its whole life.
class Reader : public ::testing::Test {
protected:
  void SetUp() override {
    reader.SetHost(&host);
    reader.SetClock(&host.clock);
    reader.SetControlId(IDC_VIEW_TIMECODE_READER);
  }
  // The low three bits of `options` carry the time-code mode, and the other bits of the default
  // record are kept. The display options are read first and written back whole, so only the start
  // time differs from what the reader already had.
  void UseSystemTimer(int mode, const char* start) {
    TcDeviceInfo d;
    TcGetDeviceInfo(kTcSystemTimer, &d);
    d.options = (d.options & ~7u) | static_cast<uint32_t>(mode);
    reader.SetDeviceInfo(&d);
    TcReaderDisplayOptions o;
    reader.GetDisplayOptions(&o);
    o.StartTimecode = CTimecode(start, 0);
    reader.SetDisplayOptions(&o);
  }
  TcTestHost host;
  CTimecodeReader reader;
};

TEST_F(Reader, SystemTimerCountsFromItsStartAndHoldsAndReleases) {
  UseSystemTimer(0, "01:00:00:00");
  ASSERT_TRUE(reader.OpenDevice(true, true));
  EXPECT_TRUE(reader.IsTimerRunning());
  // 33 ms is about one frame at 30 frames per second.
  EXPECT_EQ(host.timers.GetPeriod(&reader, IDT_TIMECODE_READER), 33u);
  host.clock.Advance(1000);
  CTimecode t;
  ASSERT_TRUE(reader.ReadTimecode(&t));
  EXPECT_EQ(t.GetText(), "01:00:01:00");
  // The five seconds that pass during the hold must be left out of the count altogether. After the
  // release one more second gives 01:00:02:00, where a timer that was merely hidden would show
  // 01:00:07:00.
  reader.Hold();
  host.clock.Advance(5000);
  ASSERT_TRUE(reader.ReadTimecode(&t));
  EXPECT_EQ(t.GetText(), "01:00:01:00");
  reader.Release();
  host.clock.Advance(1000);
  ASSERT_TRUE(reader.ReadTimecode(&t));
  EXPECT_EQ(t.GetText(), "01:00:02:00");
  // The clock does not move between this and the last read, so the ten extra frames come from the
  // adjustment alone.
  reader.AdjustTimer(10);
  ASSERT_TRUE(reader.ReadTimecode(&t));
  EXPECT_EQ(t.GetText(), "01:00:02:10");
  EXPECT_TRUE(reader.CloseDevice());
  EXPECT_FALSE(reader.IsTimerRunning());
}

TEST_F(Reader, AutoTrimAddsFramesToTheReturnedValueOnly) {
  UseSystemTimer(0, "00:00:10:00");
  TcReaderDisplayOptions o;
  reader.GetDisplayOptions(&o);
  o.AutoTrimMarked = 1;
  o.AutoTrimFrames = 5;
  reader.SetDisplayOptions(&o);
  CTimecode t;
  ASSERT_TRUE(reader.ReadTimecode(&t));   // opens the reader
  // Start time 00:00:10:00 plus five trim frames. The display value on the next line stays
  // untrimmed, so a caller that marks times and the painted text can differ by the trim.
  EXPECT_EQ(t.GetText(), "00:00:10:05");
  EXPECT_EQ(reader.GetDisplayTimecode().GetText(), "00:00:10:00");
}

TEST_F(Reader, NoTimerForAnUpdateRateOfZero) {
  UseSystemTimer(0, "00:00:00:00");
  TcReaderDisplayOptions o;
  reader.GetDisplayOptions(&o);
  // A rate of zero still lets the device open. It only leaves the periodic timer unarmed, so
  // values change when somebody asks for a read.
  o.TimerUpdateFrames = 0;
  reader.SetDisplayOptions(&o);
  ASSERT_TRUE(reader.OpenDevice(true, true));
  EXPECT_FALSE(reader.IsTimerRunning());
  EXPECT_FALSE(host.timers.IsArmed(&reader, IDT_TIMECODE_READER));
}

TEST_F(Reader, DropFramePaintingWithLetterSemicolonsAndColour) {
  UseSystemTimer(1, "00:00:00:00");
  TcReaderDisplayOptions o;
  reader.GetDisplayOptions(&o);
  o.DropDispFlags = 7;
  reader.SetDisplayOptions(&o);
  // Painted before the device is opened, to get the disabled colours. The same call after opening
  // gives the enabled background and the drop-frame foreground.
  TcReaderPaint closed = reader.GetPaint();
  EXPECT_EQ(closed.foreground, 0x808080u);
  EXPECT_EQ(closed.background, 0xC0C0C0u);
  ASSERT_TRUE(reader.OpenDevice(false, true));
  // At 30000/1001 frames per second, 60060 ms is exactly 1800 frames, and the extra millisecond
  // keeps rounding down from giving 1799. Drop-frame counting skips the numbers 00 and 01 at the
  // start of minute one, so frame 1800 is written 00;01;00;02.
  host.clock.Advance(60061);
  ASSERT_TRUE(reader.ReadDeviceTimecode(nullptr));
  const TcReaderPaint p = reader.GetPaint();
  EXPECT_EQ(p.strText, "D 00;01;00;02");
  EXPECT_EQ(p.foreground, 0x00FF00u);
  EXPECT_EQ(p.background, 0x000000u);
}

TEST_F(Reader, StoredRecordsAndColours) {
  host.profile.SetString("TimecodeReader", "Reader9", "1,0001,9600,1,8,1,30,9");
  TcDeviceInfo d;
  ASSERT_TRUE(reader.LoadReaderConfig(9, &d));
  EXPECT_EQ(d.port, 1u);
  // The stored text says 9600, yet loading type 9 gives 38400: the rate in the record is not taken
  // over for this type.
  EXPECT_EQ(d.baudRate, 38400u);
  EXPECT_EQ(d.parity, 1);
  EXPECT_EQ(d.options, 9u);
  host.profile.SetString("TimecodeReader", "Reader8", "1,0002,zz");
  // A record that cannot be parsed returns false but still fills the structure. Port 3 and 9600
  // baud are not in the text and are not left from the load above, so they are the defaults for
  // the type.
  EXPECT_FALSE(reader.LoadReaderConfig(8, &d));
  EXPECT_EQ(d.port, 3u);
  EXPECT_EQ(d.baudRate, 9600u);

  // One good colour and three bad ones: a missing part, a part above 255 and trailing text. Each
  // bad one falls back to its own default instead of being used in part.
  host.profile.SetString("TimecodeReader", "EnaForeground", "10,20,30");
  host.profile.SetString("TimecodeReader", "EnaBackground", "10,20");
  host.profile.SetString("TimecodeReader", "DisForeground", "300,0,0");
  host.profile.SetString("TimecodeReader", "DropForeground", "1,2,3x");
  TcReaderDisplayOptions o;
  reader.LoadDisplaySettings(&o);
  // Red is in the lowest byte, then green, then blue, so 10,20,30 becomes 10 + 5120 + 1966080 =
  // 1971210.
  EXPECT_EQ(o.EnaForeground, 10u + 20u * 256 + 30u * 65536);
  EXPECT_EQ(o.EnaBackground, 0u);
  EXPECT_EQ(o.DisForeground, 0x808080u);
  EXPECT_EQ(o.DropForeground, 0x00FF00u);
  ASSERT_TRUE(reader.SaveDisplaySettings(&o));
  std::string s;
  host.profile.GetString("TimecodeReader", "EnaForeground", s);
  EXPECT_EQ(s, "10,20,30");
}

TEST_F(Reader, BoardCaptureFillsTheRingUpTo1024Bytes) {
  host.profile.SetString("TimecodeReader", "BoardLibrary", QUILLO_TCBOARDSIM);
  // Loading a library that is already loaded gives the same instance, so the words pushed through
  // this handle reach the simulator that the reader opens by the setting above.
  void* h = ::dlopen(QUILLO_TCBOARDSIM, RTLD_NOW);
  ASSERT_NE(h, nullptr);
  auto reset = reinterpret_cast<void (*)()>(::dlsym(h, "tcboardsim_reset"));
  auto push = reinterpret_cast<void (*)(uint32_t)>(::dlsym(h, "tcboardsim_push_caption"));
  reset();
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcAecPciUsb, &d);
  reader.SetDeviceInfo(&d);
  ASSERT_TRUE(reader.OpenDevice(false, true));
  reader.SetCaptureEnabled(true);
  uint8_t b = 0;
  EXPECT_FALSE(reader.PopCaptureByte(&b));
  // One read keeps at most 254 bytes (127 words); five reads bring 1270, of which the ring keeps 1024.
  for (int r = 0; r < 5; ++r) {
    // Both data bytes of a word hold the loop index, so the value of a popped byte tells which
    // word it came from.
    for (int i = 0; i < 127; ++i) push(0xC0000000u | static_cast<uint32_t>(((i & 0x7F) << 8) | (i & 0x7F)));
    reader.ReadDeviceTimecode(nullptr);
  }
  EXPECT_EQ(reader.CaptureCount(), 1024);
  // A full ring refuses new bytes and keeps the oldest. If it overwrote them, the 246 bytes too
  // many (1270 - 1024) would have pushed out 123 words, and the first byte here would be 123
  // instead of 0.
  ASSERT_TRUE(reader.PopCaptureByte(&b));
  EXPECT_EQ(b, 0);
  reader.FlushCapture();
  EXPECT_EQ(reader.CaptureCount(), 0);
  reader.SetCaptureEnabled(false);
  EXPECT_FALSE(reader.PopCaptureByte(&b));
  // The reader lets go of the board while the test's own handle still keeps the library loaded.
  reader.CloseDevice();
  ::dlclose(h);
}

TEST_F(Reader, BoardDriverMissingShows9001AndTheLibraryHint) {
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcAecPciUsb, &d);
  reader.SetDeviceInfo(&d);
  EXPECT_FALSE(reader.OpenDevice(false, true));
  const auto m = host.reporter.Messages();
  ASSERT_EQ(m.size(), 1u);
  // `rfind` with position 0 can match only at the start, so comparing it with 0 tests the
  // beginning of the text and leaves the rest free.
  EXPECT_EQ(m[0].rfind("An error occurred opening the time code reader.\n\nThe device is not installed", 0), 0u);
  // The PCI board's driver step: message 8004 under its caption, naming the package and the library setting.
  const auto titled = host.reporter.Titled();
  ASSERT_EQ(titled.size(), 1u);
  EXPECT_EQ(titled[0].rfind("AEC PCI-TC\nInstall the Adrienne Electronics PCI-TC drivers from the board's driver "
                            "package for Linux, then set the value \"BoardLibrary\" of the \"TimecodeReader\"", 0),
            0u)
      << titled[0];
  EXPECT_NE(titled[0].find("Expected board library: (not set)"), std::string::npos);
  // The ISA boards get no driver step: 9001 alone.
  for (int isa = 1; isa <= 5; ++isa) {
    TcGetDeviceInfo(isa, &d);
    reader.SetDeviceInfo(&d);
    EXPECT_FALSE(reader.OpenDevice(false, true)) << isa;
  }
  // Still the one from the PCI board, so none of the five opens in the loop added a titled
  // message.
  EXPECT_EQ(host.reporter.Titled().size(), 1u);
  for (const std::string& text : host.reporter.Messages())
    EXPECT_EQ(text.rfind("An error occurred opening the time code reader.", 0), 0u) << text;
  // A serial reader that cannot be opened shows 9000.
  TcGetDeviceInfo(kTcBcdTc100, &d);
  host.ports.Set(3, "/nonexistent/tty");
  reader.SetDeviceInfo(&d);
  EXPECT_FALSE(reader.OpenDevice(false, true));
  EXPECT_EQ(host.reporter.Messages().back().rfind("An error occurred opening the time code reader. Check", 0), 0u);
}

// ---- Serial sharing ---------------------------------------------------------------------------------------

class SharedPort : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(peer.Ok());
    host.ports.Set(3, peer.SlavePath());
    reader.SetHost(&host);
    deck.SetHost(&host);
    deck.SetReader(&reader);
    reader.SetDeckDevice(&deck.m_device);
  }
  SonyDeckState st;
  ScriptedPeer peer{SonyDeckScript(st)};
  TcTestHost host;
  CTimecodeReader reader;
  CVtrControl deck;
};

TEST_F(SharedPort, ReaderOfType9BorrowsTheOpenDecksPort) {
  TcGetDeviceInfo(kTcSonyBvu800, &deck.m_device);
  deck.m_device.parity = 0;   // pseudo terminals here refuse a second parity setting on one node
  ASSERT_TRUE(deck.Open());
  EXPECT_EQ(host.owners.GetComPortOwner(3), COM_PORT_VTR);
  TcDeviceInfo d = deck.m_device;
  reader.SetDeviceInfo(&d);
  ASSERT_TRUE(reader.OpenDevice(false, true));
  EXPECT_EQ(reader.Port(), deck.m_device.commHandle);
  // Borrowing does not change the owner: the port stays registered to the deck, which opened it.
  EXPECT_EQ(host.owners.GetComPortOwner(3), COM_PORT_VTR);
  CTimecode t;
  ASSERT_TRUE(reader.ReadTimecode(&t));
  EXPECT_EQ(t.GetText(), "01:00:00:00");
  // Closing the borrower must leave the port alone. The checks below prove it by sending a real
  // command through the deck afterwards.
  EXPECT_TRUE(reader.CloseDevice());
  EXPECT_TRUE(deck.IsOpen());
  ASSERT_NE(deck.m_device.commHandle, nullptr);
  EXPECT_TRUE(deck.m_device.commHandle->IsOpen());
  // Drops the bytes from opening and from the time-code read, so that only the Play command is
  // compared. Its last byte is the checksum, 0x20 + 0x01 = 0x21.
  peer.ClearReceived();
  EXPECT_TRUE(deck.Play());
  ASSERT_TRUE(peer.WaitFor(3, 500));
  EXPECT_EQ(Hex(peer.Received()), "20 01 21");
}

TEST_F(SharedPort, DeckOfType11BorrowsTheReadersPortAndLeavesItOpen) {
  PanaDeckState pst;
  // Seven digits, with a single one for the hours: 1, 23, 45, 12 reads as 01:23:45:12.
  pst.digits = "1234512";
  ScriptedPeer pana(PanaDeckScript(pst));
  host.ports.Set(4, pana.SlavePath());
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcPanasonicAg5710, &d);
  d.port = 4;
  d.parity = 0;
  reader.SetDeviceInfo(&d);
  ASSERT_TRUE(reader.OpenDevice(false, true));
  EXPECT_EQ(host.owners.GetComPortOwner(4), COM_PORT_TIMECODE_READER);
  TcGetDeviceInfo(kTcPanasonicAg5710, &deck.m_device);
  deck.m_device.port = 4;
  ASSERT_TRUE(deck.Open());
  EXPECT_EQ(deck.m_device.commHandle, reader.Port());
  // The opposite case to the test above: now the deck is the borrower, and the reader must still
  // be able to read after the deck has closed.
  EXPECT_TRUE(deck.Close());
  CTimecode t;
  ASSERT_TRUE(reader.ReadTimecode(&t));
  EXPECT_EQ(t.GetText(), "01:23:45:12");
  EXPECT_EQ(host.owners.GetComPortOwner(4), COM_PORT_TIMECODE_READER);
}

TEST_F(SharedPort, ASecondReadDuringASlowOneReturnsTheDisplayedValueAtOnce) {
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcSonyBvu800, &d);
  d.parity = 0;
  reader.SetDeviceInfo(&d);
  ASSERT_TRUE(reader.OpenDevice(false, true));
  ASSERT_TRUE(reader.ReadDeviceTimecode(nullptr));   // 01:00:00:00 on display
  // Binary-coded decimal: 0x10 is frame 10, not 16.
  st.frames = 0x10;
  peer.m_nReplyDelayMs = 300;
  std::thread slow([&] { reader.ReadDeviceTimecode(nullptr); });
  // The reply takes 300 ms, so after 100 ms the other thread is surely still waiting for it. A
  // second read that queued behind it would need about 200 ms, far over the limit of 50.
  SleepMilliseconds(100);
  CTimecode t;
  const uint64_t t0 = MonotonicMilliseconds();
  // EXPECT and not ASSERT until the join: an ASSERT that fails returns from the test, and
  // destroying a thread that has not been joined ends the whole process.
  EXPECT_TRUE(reader.ReadDeviceTimecode(&t));
  EXPECT_LT(MonotonicMilliseconds() - t0, 50u);
  EXPECT_EQ(t.GetText(), "01:00:00:00");
  slow.join();
  EXPECT_EQ(reader.GetDisplayTimecode().GetText(), "01:00:00:10");
}

TEST(UltechSharing, EncoderBorrowsTheReadersPortAndSetsTheBellQuery) {
  ScriptedPeer peer(UltechScript({0x21, 0x50, 0x79, 0x49}));
  TcTestHost host;
  host.ports.Set(1, peer.SlavePath());
  CTimecodeReader reader;
  reader.SetHost(&host);
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcUltechInsertaCap, &d);
  d.port = 1;
  reader.SetDeviceInfo(&d);
  ASSERT_TRUE(reader.OpenDevice(false, true));

  TestHost capHost;
  ShowingReporter rep;
  CCaptionControl cc;
  cc.SetHost(&capHost);
  cc.SetReporter(&rep);
  // The encoder's own entry for port 1 leads nowhere, so its open can succeed only by taking the
  // reader's port.
  cc.GetComPortMap().Set(1, "/nonexistent/not-this-one");
  cc.SelectDevice(2);
  cc.GetBlock().Profile.ComPort = 1;
  cc.SetSharedReader(&reader);
  reader.SetCaptionDevice(&cc);
  ASSERT_TRUE(cc.OpenDevice());
  EXPECT_EQ(cc.GetSerialPort(), reader.Port());
  // The flag is set in the reader's record only while the encoder shares the port, and closing the
  // encoder clears it again.
  EXPECT_EQ(reader.GetDeviceRecord()->bellQuery, 1u);
  EXPECT_TRUE(cc.CloseDevice());
  EXPECT_EQ(reader.GetDeviceRecord()->bellQuery, 0u);
  CTimecode t;
  ASSERT_TRUE(reader.ReadTimecode(&t));
  EXPECT_EQ(t.GetText(), "01:30:59:29");
}

// ---- Video-file time codes and row following ---------------------------------------------------------

class VideoReader : public ::testing::Test {
protected:
  void SetUp() override {
    reader.SetHost(&host);
    reader.SetVideo(&video);
    reader.SetCaptionDevice(&cc);
    reader.SetControlId(IDC_VIEW_TIMECODE_READER);
    host.pDoc = &doc;
    // Configuration, document and reader record are all set to mode 0, so the expected texts do
    // not depend on a conversion between modes.
    host.config.m_DatabaseTimeCodeMode = 0;
    doc.SetTimeCodeMode(0, false, false);
    TcDeviceInfo d;
    TcGetDeviceInfo(kTcVideoPlayback, &d);
    d.options &= ~7u;   // mode 0
    reader.SetDeviceInfo(&d);
    video.open = true;
    ASSERT_TRUE(reader.OpenDevice(false, true));
  }
  TcTestHost host;
  FakeVideoCtrl video;
  CCaptionControl cc;
  CQuilloDoc doc;
  CTimecodeReader reader;
};

TEST_F(VideoReader, FramesToTimeCodesAndBack) {
  // 0.05994 frames per millisecond is 59.94 per second. Two pictures make one time-code frame, so
  // position 120 is frame 60, which is two seconds.
  video.rate = 0.05994;
  video.position = 120;
  CTimecode t;
  ASSERT_TRUE(reader.ReadDeviceTimecode(&t));
  EXPECT_EQ(t.GetText(), "00:00:02:00");
  EXPECT_TRUE(reader.SetVideoStartTimecode("01:00:00:00"));
  video.position = 0;
  ASSERT_TRUE(reader.ReadDeviceTimecode(&t));
  EXPECT_EQ(t.GetText(), "01:00:00:00");
  int frame = -1;
  // A time before the start of the file gives frame 0, not a negative number.
  ASSERT_TRUE(reader.TimecodeToVideoFrame("00:59:59:00", &frame));
  EXPECT_EQ(frame, 0);
  ASSERT_TRUE(reader.TimecodeToVideoFrame("01:00:01:00", &frame));
  EXPECT_EQ(frame, 30);
  video.open = false;
  EXPECT_FALSE(reader.ReadDeviceTimecode(&t));
}

TEST_F(VideoReader, ScannedTable) {
  reader.m_useScanned = true;
  // The hours are in the lowest byte and the frames in the highest, so plain comparison of these
  // numbers does not sort them by time.
  reader.m_scannedTimecodes = {0x00000001u, 0x01000001u, 0x02000001u};   // 01:00:00:00, :01, :02
  std::string text;
  // An index past the end and an index of -1 both give the last entry.
  ASSERT_TRUE(reader.GetScannedTimecodeText(&text, 7));
  EXPECT_EQ(text, "01:00:00:02");
  ASSERT_TRUE(reader.GetScannedTimecodeText(&text, -1));
  EXPECT_EQ(text, "01:00:00:02");
  int i = -1;
  // A time later than every entry finds the last index instead of failing.
  ASSERT_TRUE(reader.FindScannedIndex("02:00:00:00", &i));
  EXPECT_EQ(i, 2);
  ASSERT_TRUE(reader.FindScannedIndex("01:00:00:01", &i));
  EXPECT_EQ(i, 1);
  // With the table in use the video position is the index into it, so position 1 reads the second
  // entry.
  video.position = 1;
  CTimecode t;
  ASSERT_TRUE(reader.ReadDeviceTimecode(&t));
  EXPECT_EQ(t.GetText(), "01:00:00:01");
  // An empty table turns the option off with one message.
  reader.m_scannedTimecodes.clear();
  ASSERT_TRUE(reader.ReadDeviceTimecode(&t));
  EXPECT_FALSE(reader.m_useScanned);
  EXPECT_EQ(host.reporter.Messages().size(), 1u);
}

TEST_F(VideoReader, RowFollowingPostsOnceOnLeavingACaptionAndNeverInAutoSync) {
  // Rows are numbered from 1 and a new document may already have some, so the expected rows are
  // counted from this base.
  const int base = doc.GetRowCount();
  for (const char* start : {"00:00:01:00", "00:00:03:00", "00:00:05:00"}) {
    doc.AddRow();
    ASSERT_TRUE(doc.SetStartTimeText(doc.GetRowCount(), start));
  }
  host.config.m_EnableAutoRowSelect = 1;
  auto readAt = [&](int frame) {
    video.position = frame;
    reader.ReadDeviceTimecode(nullptr);
  };
  readAt(30);   // in row 1
  readAt(40);
  readAt(50);
  // Three reads inside the same caption post its row once.
  ASSERT_EQ(host.Shown().size(), 1u);
  EXPECT_EQ(host.Shown()[0].first, base + 1);
  EXPECT_EQ(host.Shown()[0].second, 0x200001);
  readAt(95);   // row 2
  ASSERT_EQ(host.Shown().size(), 2u);
  EXPECT_EQ(host.Shown()[1].first, base + 2);
  cc.SetAutoSyncRunning(true);
  // At 30 frames per second frame 160 is 00:00:05:10, inside the third caption. It would post a
  // new row if auto sync were not running.
  readAt(160);
  EXPECT_EQ(host.Shown().size(), 2u);
}

TEST_F(VideoReader, SyncFollowsTheDocumentsOption) {
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcBcdTc100, &d);
  reader.CloseDevice();
  reader.SetDeviceInfo(&d);
  doc.m_video.m_bReaderFollowsVideo = true;
  doc.m_video.m_nVideoTimeCodeMode = 1;
  reader.SyncToVideoFile();
  EXPECT_EQ(reader.GetType(), kTcVideoPlayback);
  EXPECT_TRUE(reader.IsVideoSyncActive());
  TcDeviceInfo now;
  reader.GetDeviceInfo(&now);
  // The mode comes from the document's video settings and replaces the low three bits of the
  // options.
  EXPECT_EQ(now.options & 7, 1u);
  doc.m_video.m_bReaderFollowsVideo = false;
  // Switching the option off brings back the serial reader chosen before, so the sync has to
  // remember the device it replaces.
  reader.SyncToVideoFile();
  EXPECT_EQ(reader.GetType(), kTcBcdTc100);
  EXPECT_FALSE(reader.IsVideoSyncActive());
}

}  // namespace
