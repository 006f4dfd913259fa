// Time-code boards through the simulated board library loaded by its path: the driver checks, the PCI and
// USB board's initialisation and handshake, the BCD time word, and the captured line-21 bytes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "devices/tcvtr/TcBoardApi.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"
#include "platform/Clock.h"

namespace {

// Drives the device library against the simulated board and checks both the statuses it returns
// and the exact writes it makes. The fixture loads the library through CTcBoardLibrary, looks up
// the tcboardsim_* functions in that same loaded copy and stores them in this table. A test then
// sets up the board, calls the device functions with the record, and compares results. Reading the
// log also empties it, so each comparison covers only the writes since the previous one.
struct Sim {
  void (*reset)() = nullptr;
  void (*set)(const char*, uint32_t) = nullptr;
  void (*push)(uint32_t) = nullptr;
  int (*takeLog)(char*, int) = nullptr;
  std::string Log() {
    char buf[4096];
    takeLog(buf, sizeof buf);
    return buf;
  }
};

// Gives each test a reset board and a fresh record for the PCI and USB type, not yet opened.
class Board : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_lib.Load(QUILLO_TCBOARDSIM)) << m_lib.LastError();
    // RTLD_NOLOAD returns a handle only if the library is already loaded, so this must follow Load
    // and yields the same static state that the device code uses. Closing the handle gives back
    // just this extra reference, and the pointers stay valid while m_lib keeps the library loaded.
    void* h = ::dlopen(QUILLO_TCBOARDSIM, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    m_sim.reset = reinterpret_cast<void (*)()>(::dlsym(h, "tcboardsim_reset"));
    m_sim.set = reinterpret_cast<void (*)(const char*, uint32_t)>(::dlsym(h, "tcboardsim_set"));
    m_sim.push = reinterpret_cast<void (*)(uint32_t)>(::dlsym(h, "tcboardsim_push_caption"));
    m_sim.takeLog = reinterpret_cast<int (*)(char*, int)>(::dlsym(h, "tcboardsim_take_log"));
    ::dlclose(h);
    m_sim.reset();
    TcGetDeviceInfo(kTcAecPciUsb, &m_d);
    // Set after the defaults are filled in. A record without this pointer fails at the driver
    // check, as the last case of DriverChecksGiveTheirStatuses shows.
    m_d.pBoard = m_lib.Api();
    m_d.options |= kTcOpt30Fps;
  }
  // Declared first and so destroyed last, after the record and the function table that point into
  // the library.
  CTcBoardLibrary m_lib;
  Sim m_sim;
  TcDeviceInfo m_d;
};

// The first name is refused for being relative, the second because no such file exists. Neither
// failure leaves an interface behind.
TEST(BoardLibrary, LoadsOnlyByAnAbsolutePath) {
  CTcBoardLibrary lib;
  EXPECT_FALSE(lib.Load("libtcboardsim.so"));
  EXPECT_FALSE(lib.Load("/nonexistent/libboard.so"));
  EXPECT_EQ(lib.Api(), nullptr);
}

TEST_F(Board, PciBoardOpensWithItsRegisterWritesInOrder) {
  m_sim.set("capability", 0x54);   // capture, and both extra initialisations
  ASSERT_TRUE(TcOpen(&m_d)) << m_d.status;
  // Each non-zero write to 2F is followed by a 00 that acknowledges it, since the simulated board
  // keeps the response pending until then. The order is part of the check.
  EXPECT_EQ(m_sim.Log(),
            "B2F=02;B2F=00;"          // command 2
            "B2F=03;B2F=00;"          // the 30 fps rate command
            "B2C=02;B28=02;D20=80;"
            "B2F=5A;B2F=00;"          // capture on
            "B2F=23;B2F=00;"
            "B2E=40;");
  EXPECT_TRUE(TcClose(&m_d));
  // No R entry follows, so closing this type does not go through tcboard_release.
  EXPECT_EQ(m_sim.Log(), "B2F=02;B2F=00;");
}

TEST_F(Board, TimeWordAndDropFrame) {
  ASSERT_TRUE(TcOpen(&m_d));
  m_d.configuredMode = 0;
  // The last byte is 0x67. Its bit 0x40 is the drop-frame flag, which leaves 0x27 as frame 27 and
  // turns the current mode to 1 although mode 0 was configured.
  m_sim.set("word", 0x01234567);
  char text[kTcTextSize];
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  EXPECT_STREQ(text, "01:23:45:27");
  EXPECT_EQ(m_d.currentMode, 1);
  // Hour 24 is out of range, so the read itself works but the value is refused.
  m_sim.set("word", 0x24000000);
  EXPECT_FALSE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.status, kTcBadValue);
  m_sim.set("read_fails", 1);
  EXPECT_FALSE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.status, kTcNoReply);
}

TEST_F(Board, CaptionBytesComeInPairsUpTo254) {
  ASSERT_TRUE(TcOpen(&m_d));
  // The low byte comes first, so this word gives 0x14 and then 0x2C.
  m_sim.push(0x80000000u | 0x40000000u | (0x2C << 8) | 0x14);   // field 1
  // Without 0x40000000 the word belongs to field 2, and its bytes 0x42 and 0x41 are stored as 0xC2
  // and 0xC1.
  m_sim.push(0x80000000u | (0x41 << 8) | 0x42);                // field 2: bit 7 set on both
  m_sim.push(0x80000000u | 0x08000000u | 0x1111);              // not valid
  char text[kTcTextSize];
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  ASSERT_EQ(m_d.captureCount, 4);
  EXPECT_EQ(m_d.captureBytes[0], 0x14);
  EXPECT_EQ(m_d.captureBytes[1], 0x2C);
  EXPECT_EQ(m_d.captureBytes[2], 0xC2);
  EXPECT_EQ(m_d.captureBytes[3], 0xC1);
  // 140 words hold 280 bytes, but 127 words already fill the 254 that fit. The count starts again
  // with each read, so the 4 bytes from before are not included.
  for (int i = 0; i < 140; ++i) m_sim.push(0xC0000000u | 0x2020);
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.captureCount, 254);
  // The words beyond were drained and dropped.
  ASSERT_TRUE(TcReadTimecode(&m_d, text));
  EXPECT_EQ(m_d.captureCount, 0);
}

TEST_F(Board, DriverChecksGiveTheirStatuses) {
  m_sim.set("driver_check", 1);
  EXPECT_FALSE(TcOpen(&m_d));
  EXPECT_EQ(m_d.status, kTcDriverCheck);
  // Each setting is put right before the next is broken, because the first failing check decides
  // the status.
  m_sim.set("driver_check", 2);
  m_sim.set("driver_ready", 0);
  EXPECT_FALSE(TcOpen(&m_d));
  EXPECT_EQ(m_d.status, kTcDriverNotReady);
  m_sim.set("driver_ready", 1);
  // The simulated board sits at 0x1000, so tcboard_kind returns 0 for this port.
  m_d.port = 0x1100;
  EXPECT_FALSE(TcOpen(&m_d));
  EXPECT_EQ(m_d.status, kTcNoDevice);
  TcDeviceInfo none;
  TcGetDeviceInfo(kTcAecPciUsb, &none);
  EXPECT_FALSE(TcOpen(&none));
  EXPECT_EQ(none.status, kTcDriverCheck);
}

TEST_F(Board, OlderBoardsTakeTheirFrameRateCommands) {
  TcGetDeviceInfo(kTcAecVltcRdr, &m_d);
  m_d.pBoard = m_lib.Api();
  m_d.options = kTcOpt25Fps;
  // The simulated board must move to this type's address, since calls for another address return
  // 0.
  m_sim.set("address", 0xCC00);
  ASSERT_TRUE(TcOpen(&m_d));
  EXPECT_EQ(m_sim.Log(), "C04=00;C23=00;B1F=02;B2F=02;B3F=02;");
  TcGetDeviceInfo(kTcAecLtcMmr, &m_d);
  m_d.pBoard = m_lib.Api();
  m_d.options = kTcOpt25Fps;
  ASSERT_TRUE(TcOpen(&m_d));
  // This type does not keep the 25 fps option: opening replaces it with the 30 fps one.
  EXPECT_EQ(m_d.options, kTcOpt30Fps);
  m_sim.set("release", 0);
  EXPECT_FALSE(TcClose(&m_d));
  EXPECT_EQ(m_d.status, kTcCloseFailed);
}

TEST_F(Board, ABoardThatStaysBusyEndsEachWaitAtItsLimit) {
  m_sim.set("busy", 1);
  const uint64_t t0 = MonotonicMilliseconds();
  EXPECT_FALSE(AecBoardCommand(&m_d, 0x23));
  const uint64_t took = MonotonicMilliseconds() - t0;
  // The lower bound shows that the command waited out its limit of about a second, and the upper
  // bound that it did not wait through a second one.
  EXPECT_GE(took, 1000u);
  EXPECT_LT(took, 1600u);
  // Opening sends commands of its own, so the board must be free until it is done.
  m_sim.set("busy", 0);
  ASSERT_TRUE(TcOpen(&m_d));
  m_sim.set("busy", 1);
  m_sim.push(0xC0002020u);
  char text[kTcTextSize];
  const uint64_t t1 = MonotonicMilliseconds();
  TcReadTimecode(&m_d, text);
  // A time read must not stall for the full command limit, and the caption pair still arrives
  // while the board is busy.
  EXPECT_LT(MonotonicMilliseconds() - t1, 400u);
  EXPECT_EQ(m_d.captureCount, 2);
}

}  // namespace
