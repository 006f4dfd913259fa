// Live caption typing through the real window: QTest keys on the offscreen platform drive the control,
// which sends to a caption device played by a pseudo terminal. The tests read what reaches the device as
// the caption text it carries (the 608 control pairs taken out), so each one shows when a word or a line
// leaves, and what stays in the document.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <cstdio>
#include <fstream>

#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CQuilloDoc.h"
#include "live/ui/CVudeDirtionWnd.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"
#include "tests/live/LiveTestPty.h"
#include "ui/qt/CUiLoop.h"

using namespace devicetest;

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
  }
  void TearDown() override { m_pApp.reset(); }

private:
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The caption characters of 608 byte pairs: parity off, control pairs (first byte 0x10 to 0x1F) left out.
std::string CaptionText(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i] & 0x7F;
    if (b >= 0x10 && b <= 0x1F) {
      ++i;
      continue;
    }
    if (b >= 0x20) s += static_cast<char>(b);
  }
  return s;
}

struct LiveFixture : public ::testing::Test {
  livetest::ReopenablePty pty;
  TestHost host;
  ShowingReporter rep;
  CCaptionControl cc;
  CQuilloDoc doc;
  CCaptionEditCtrl viewCaption;
  std::recursive_mutex viewLock;
  CFixedClock clock{1000};
  std::unique_ptr<CVudeDirtionWnd> wnd;
  CTimecode reading{CTimecode(108000, TC_MODE_NTSC_NDF)};
  std::vector<std::pair<int, uint16_t>> rowChanges;

  void SetUp() override {
    CUiLoop::Get().SetClock(&clock);
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.GetComPortMap().Set(1, pty.SlavePath());
    SelectDevice(kCapDevGenericDecoders);
    cc.GetBlock().Channel = kCapChanCC1;
    doc.RemoveRows(1, doc.GetRowCount());
    wnd = std::make_unique<CVudeDirtionWnd>();
    wnd->resize(400, 300);
    wnd->SetRowChangedHandler([this](int r, uint16_t n) {
      rowChanges.emplace_back(r, n);
      wnd->Control().m_wNotifyAcknowledged = n;
    });
    wnd->show();
  }
  void TearDown() override {
    wnd.reset();
    cc.CloseDevice();
    CUiLoop::Get().SetClock(nullptr);
  }
  // Without the per-byte pacing, so that what is due arrives within the tests' short waits, and with 8 data
  // bits and no parity, which a pseudo terminal keeps when the port is opened again.
  void SelectDevice(int nType) {
    cc.SelectDevice(nType);
    CaptionDeviceProfile p;
    cc.GetProfile(&p, nType);
    p.ByteDelay = 0;
    p.DataBits = 8;
    p.Parity = 0;
    cc.SetProfile(&p, nType);
    cc.GetBlock().Profile.ByteDelay = 0;
    cc.GetBlock().Profile.DataBits = 8;
    cc.GetBlock().Profile.Parity = 0;
  }
  // Opens the device and reads its initialisation away.
  void OpenDevice() {
    ASSERT_TRUE(pty.Ok());
    ASSERT_TRUE(cc.OpenDevice());
    pty.Read(12, 3000);
  }
  void Start(int nRow = 1) {
    ASSERT_TRUE(wnd->Control().Start(&doc, &cc, &viewCaption, &viewLock, nRow,
                                     [this](CTimecode& tc) {
                                       tc = reading;
                                       return true;
                                     },
                                     12, cc.IsDeviceOpen()));
  }
  void Type(const char* s) {
    for (const char* p = s; *p; ++p) {
      if (*p == '\n')
        QTest::keyClick(wnd.get(), Qt::Key_Return);
      else
        QTest::keyClicks(wnd.get(), QString(QChar(*p)));
    }
  }
  // What reaches the device within the wait, as caption text.
  std::string Sent(int nWaitMs = 600) {
    std::vector<uint8_t> b = pty.Read(4096, nWaitMs);
    if (getenv("LIVE_HEX")) fprintf(stderr, "%s\n", Hex(b).c_str());
    return CaptionText(b);
  }
  std::string RowText(int nRow) {
    std::u16string t;
    doc.GetRowPlainText(nRow, t);
    return std::string(t.begin(), t.end());
  }
  std::string RowTime(int nRow) {
    CTimecode tc;
    if (!doc.GetStartTime(nRow, tc)) return "?";
    return tc.GetText();
  }
};

TEST_F(LiveFixture, WordSendingWithoutDelaySendsEachWordAtTheNextSpace) {
  OpenDevice();
  Start();
  Type("ab");
  EXPECT_EQ(Sent(300), "");
  Type(" ");
  EXPECT_EQ(Sent(), "ab");
  Type("cd ");
  EXPECT_EQ(Sent(), " cd");
  Type("\n");   // Enter sends everything left, the line break too
  EXPECT_EQ(Sent(), " ");
  EXPECT_EQ(RowText(2), "ab cd");
  EXPECT_EQ(wnd->Control().LastSent(), 6);
}

TEST_F(LiveFixture, AWordMovedByTheWrapGoesOutAtItsSpace) {
  OpenDevice();
  Start();
  Type("aaaa bbbb cccc dddd eeee ffff gg");
  EXPECT_EQ(Sent(), "aaaa bbbb cccc dddd eeee ffff");
  Type("h");   // the 33rd character: "ggh" moves to the next line
  Type(" ");
  EXPECT_EQ(Sent(), " ggh");
  EXPECT_EQ(RowText(2), "aaaa bbbb cccc dddd eeee ffff");
}

TEST_F(LiveFixture, WordSendingWithOneWordDelayHoldsTheLastWordBack) {
  cc.m_nLiveDelayWords = 1;
  OpenDevice();
  Start();
  Type("ab ");
  EXPECT_EQ(Sent(300), "");
  Type("cd ");
  EXPECT_EQ(Sent(), "ab");
  Type("ef ");
  EXPECT_EQ(Sent(), " cd");
}

TEST_F(LiveFixture, LineSendingSendsAWrappedLineAndEnterSendsAll) {
  cc.m_nLiveSendWord = 0;
  OpenDevice();
  Start();
  Type("one two ");
  EXPECT_EQ(Sent(300), "");
  Type("\n");
  EXPECT_EQ(Sent(), "one two ");
  // 32 characters, then a 33rd: the last word moves to a new line and the line before it is sent.
  Type("aaaa bbbb cccc dddd eeee ffff gg");
  EXPECT_EQ(Sent(300), "");
  Type("h");
  EXPECT_EQ(Sent(), "aaaa bbbb cccc dddd eeee ffff ");
  std::u16string line;
  wnd->Control().Mirror().GetLine(2, line);
  EXPECT_EQ(std::string(line.begin(), line.end()), "ggh");
  EXPECT_EQ(RowText(3), "aaaa bbbb cccc dddd eeee ffff");
}

TEST_F(LiveFixture, TheThirtyThirdCharacterOfALineWithoutSpaceMovesAndTheLineIsSent) {
  OpenDevice();
  Start();
  Type(std::string(33, 'x').c_str());
  EXPECT_EQ(Sent(), std::string(32, 'x'));
  std::u16string line;
  wnd->Control().Mirror().GetLine(1, line);
  EXPECT_EQ(std::string(line.begin(), line.end()), "x");
}

TEST_F(LiveFixture, AnItalicColouredLineHoldsTwoCharactersFewer) {
  cc.m_nLiveSendWord = 0;
  OpenDevice();
  Start();
  CVudeDirtionCtrl& c = wnd->Control();
  c.ApplyCharFormat(CFM_ITALIC, CFE_ITALIC);
  c.ApplyCharFormat(CFM_COLOR, 0x0000FF);
  Type(std::string(30, 'y').c_str());
  EXPECT_EQ(c.Mirror().GetLineCount(), 1);
  Type("y");
  EXPECT_EQ(c.Mirror().GetLineCount(), 2);
}

struct RollUpPairCase {
  uint16_t channel;
  uint16_t rollUp;
  const char* tail;
};

TEST_F(LiveFixture, TheDecoderModeUltechGetsItsRollUpPairAfterEachRange) {
  for (const RollUpPairCase& k : {RollUpPairCase{kCapChanCC1, 3, "14 26"}, RollUpPairCase{kCapChanCC3, 2, "15 25"}}) {
    cc.CloseDevice();
    SelectDevice(kCapDevUltechSg401);
    cc.GetBlock().Channel = k.channel;
    cc.GetBlock().RollUpLines = k.rollUp;
    OpenDevice();
    pty.Read(4096, 300);
    Start();
    Type("a ");
    const std::string hex = Hex(pty.Read(4096, 800));
    ASSERT_GE(hex.size(), 5u);
    EXPECT_EQ(hex.substr(hex.size() - 5), k.tail) << hex;
  }
}

TEST_F(LiveFixture, TheFlushTimerSendsTheLastWordAndTheCloseTimerClosesTheDevice) {
  cc.m_nLiveFlushLastTimeOut = 2000;
  cc.m_nLiveCloseDeviceTimeout = 3000;
  OpenDevice();
  Start();
  Type("ab");
  EXPECT_EQ(Sent(300), "");
  clock.Advance(1999);
  CUiLoop::Get().Poll();
  QApplication::processEvents();
  EXPECT_EQ(Sent(200), "");
  clock.Advance(1);
  CUiLoop::Get().Poll();   // the flush timer posts an Enter to the control
  QApplication::processEvents();
  EXPECT_EQ(Sent(), "ab");
  EXPECT_EQ(wnd->Control().Mirror().GetLineCount(), 2);
  EXPECT_FALSE(wnd->Control().IsFlushTimerArmed());   // the posted Enter re-armed nothing
  EXPECT_TRUE(cc.IsDeviceOpen());
  clock.Advance(1000);   // three seconds after the last real key
  CUiLoop::Get().Poll();
  QApplication::processEvents();
  EXPECT_FALSE(cc.IsDeviceOpen());
  // The next character sent opens the device again.
  Type("c ");
  const std::vector<uint8_t> b = pty.Read(4096, 800);
  EXPECT_TRUE(cc.IsDeviceOpen());
  for (auto& m : rep.Messages()) ADD_FAILURE() << m;
  EXPECT_EQ(CaptionText(b), "c");
}

TEST_F(LiveFixture, TheHundredAndFirstLineRemovesTheFirst) {
  OpenDevice();
  Start();
  for (int i = 1; i <= 100; ++i) Type(("L" + std::to_string(i) + "\n").c_str());
  CVudeDirtionCtrl& c = wnd->Control();
  EXPECT_EQ(c.Mirror().GetLineCount(), 100);
  EXPECT_EQ(c.GetLineCount(), 100);
  std::u16string first;
  c.Mirror().GetLine(0, first);
  EXPECT_EQ(std::string(first.begin(), first.end()), "L2");
  pty.Read(1 << 16, 1500);
  Type("zz ");
  EXPECT_EQ(Sent(), "zz");
  Type("\n");
  EXPECT_EQ(RowText(c.CurrentRow()), "zz");
  EXPECT_EQ(RowText(c.CurrentRow() - 1), "L100");
}

TEST_F(LiveFixture, KeyALogsItsPressAndReleaseWithTheKeyLayersParameters) {
  OpenDevice();
  Start();
  const std::string path = testing::TempDir() + "live_keys.txt";
  std::remove(path.c_str());
  wnd->Control().m_bKeystrokeLog = true;
  wnd->Control().m_strKeystrokeLogFile = path;
  QTest::keyClick(wnd.get(), Qt::Key_A);
  int next = 0;
  wnd->Control().Stop(&next);
  std::ifstream in(path);
  std::string l1, l2, l3;
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_FALSE(std::getline(in, l3));
  EXPECT_EQ(l1, "256,65,1966081");        // repeat 1, scan code 0x1E
  EXPECT_EQ(l2, "257,65,-1071775743");    // and the previous-state and transition bits
  EXPECT_EQ(next, 3);
  EXPECT_EQ(RowText(2), "a");   // what was typed is kept when live captioning stops
}

TEST_F(LiveFixture, AStartOnRowFiveInsertsTheLiveRowThereAndChangesNoOtherTime) {
  for (int i = 1; i <= 6; ++i) {
    doc.AppendEmptyRow();
    doc.SetStartTime(i, CTimecode(i * 300, TC_MODE_NTSC_NDF));
  }
  OpenDevice();
  Start(5);
  EXPECT_EQ(doc.GetRowCount(), 7);
  Type("hi\n");
  EXPECT_EQ(doc.GetRowCount(), 8);
  EXPECT_EQ(RowTime(5), "01:00:00:00");   // the live row, stamped at the first character
  EXPECT_EQ(RowText(6), "hi");
  EXPECT_EQ(RowTime(6), "01:00:00:00");   // the first line, stamped at its second character
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(RowTime(i), CTimecode(i * 300, 0).GetText()) << i;
  EXPECT_EQ(RowTime(7), CTimecode(5 * 300, 0).GetText());
  EXPECT_EQ(RowTime(8), CTimecode(6 * 300, 0).GetText());
}

TEST_F(LiveFixture, EditingNeverReachesSentText) {
  OpenDevice();
  Start();
  Type("ab cd");
  pty.Read(4096, 300);
  CVudeDirtionCtrl& c = wnd->Control();
  ASSERT_EQ(c.LastSent(), 1);   // "ab" went out at the space; the space itself not yet
  for (int i = 0; i < 6; ++i) QTest::keyClick(wnd.get(), Qt::Key_Backspace);
  EXPECT_EQ(c.Mirror().GetTextEx(), u"ab");
  QTest::keyClick(wnd.get(), Qt::Key_Left);
  QTest::keyClick(wnd.get(), Qt::Key_Home);
  Type("x");
  EXPECT_EQ(c.Mirror().GetTextEx(), u"abx");
  Type("\n");   // Enter sends all: nothing before the caret can be deleted now
  QTest::keyClick(wnd.get(), Qt::Key_Backspace);
  QTest::keyClick(wnd.get(), Qt::Key_Delete);
  EXPECT_EQ(c.Mirror().GetTextEx(), u"abx\r");
  // A wrap leaves an unsent break: Backspace right after it deletes the break and the space before it.
  Type("aaaa bbbb cccc dddd eeee ffff gg");
  Type("h");
  for (int i = 0; i < 3; ++i) QTest::keyClick(wnd.get(), Qt::Key_Backspace);
  EXPECT_EQ(c.Mirror().GetTextEx(), u"abx\raaaa bbbb cccc dddd eeee ffff \r");
  QTest::keyClick(wnd.get(), Qt::Key_Backspace);
  EXPECT_EQ(c.Mirror().GetTextEx(), u"abx\raaaa bbbb cccc dddd eeee ffff");
}

TEST_F(LiveFixture, PastingTypesTheCharactersWithoutLineFeeds) {
  OpenDevice();
  Start();
  QGuiApplication::clipboard()->setText(QString::fromLatin1("a\r\nb"));
  QTest::keyClick(wnd.get(), Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(wnd->Control().Mirror().GetTextEx(), u"a\rb");
  EXPECT_EQ(RowText(2), "a");
}

}  // namespace

namespace {

// The Cavena STU always sends by line: nothing leaves at a space, Enter sends all. (Its connection belongs
// to the live distributor, so only the positions sent are looked at here.)
TEST_F(LiveFixture, TheCavenaStuSendsByLineEvenWithWordSending) {
  cc.SelectDevice(kCapDevCavenaStu);
  cc.m_nLiveSendWord = 1;
  Start();
  Type("ab cd ");
  EXPECT_EQ(wnd->Control().LastSent(), -1);
  Type("\n");
  // Enter sends from the first character; with no connection the range stops after that one.
  EXPECT_EQ(wnd->Control().LastSent(), 0);
  cc.SelectDevice(kCapDevGenericDecoders);
}

}  // namespace
