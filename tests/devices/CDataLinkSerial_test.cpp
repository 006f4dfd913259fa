// The serial data link on pseudo terminals: settings, announcements, line events, XON and the modem
// initialisation.
#include "devices/CDataLinkSerial.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "tests/devices/DevicePeers.h"

using namespace devicetest;

namespace {

// Drives the serial link through one end of a pseudo terminal while the test plays the device on
// the other. A port map ties a COM number to the slave path, so each test sets the map before it
// opens the link. Owner collects what the link posts, and DrivenEvents feeds it line events. Posts
// come in while the test thread sleeps in WaitFor, so the list is only touched under the mutex.
class Owner : public IDataLinkOwner {
public:
  void PostLinkMessage(uint32_t msg, uintptr_t wParam, CDataLink*) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posts.emplace_back(msg, wParam);
  }
  int Count(uint32_t msg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (auto& p : m_posts) n += p.first == msg ? 1 : 0;
    return n;
  }
  std::vector<std::pair<uint32_t, uintptr_t>> Posts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posts;
  }
  // Polls until at least n posts of this kind have come or ms has run out. Extra posts also pass,
  // so a test that needs an exact number checks Count itself.
  bool WaitFor(uint32_t msg, int n, int ms) {
    const uint64_t deadline = MonotonicMilliseconds() + ms;
    while (Count(msg) < n && MonotonicMilliseconds() < deadline) SleepMilliseconds(2);
    return Count(msg) >= n;
  }

private:
  std::mutex m_mutex;
  std::vector<std::pair<uint32_t, uintptr_t>> m_posts;
};

// Line events the test raises by hand.
class DrivenEvents : public ISerialLineEvents {
public:
  // The exchange takes the mask and clears it in one step, so a mask set by the test is reported
  // by one poll only.
  uint32_t Poll(CSerialPort&) override { return m_nPending.exchange(0); }
  std::atomic<uint32_t> m_nPending{0};
};

SerialLinkSettings Settings(uint32_t baud, uint8_t bits, uint8_t flow = 0, uint32_t options = 0) {
  SerialLinkSettings s;
  s.Baud = baud;
  s.DataBits = bits;
  s.Parity = 0;
  s.StopBits = 1;
  s.Flow = flow;
  s.InQueue = 1024;
  s.OutQueue = 1024;
  s.Options = options;
  return s;
}

TEST(DataLinkSerial, SettingsAreCheckedBeforeTheyAreKept) {
  CDataLinkSerial link;
  EXPECT_EQ(link.Configure(Settings(9600, 4)), 87);
  // The refused call left the stored settings untouched: the baud rate is still zero.
  EXPECT_EQ(link.Settings().Baud, 0u);
  SerialLinkSettings odd = Settings(9600, 8);
  odd.InQueue = 100;
  EXPECT_EQ(link.Configure(odd), 87);
  odd = Settings(14000, 8);
  EXPECT_EQ(link.Configure(odd), 87);
  EXPECT_EQ(link.Configure(Settings(256000, 8)), 0);
  // 256000 needs the arbitrary-rate call; mark parity needs CMSPAR.
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  CComPortMap ports;
  ports.Set(3, pty.SlavePath());
  link.SetPortMap(&ports);
  ASSERT_EQ(link.Open("COM", 3), 0);
  EXPECT_EQ(link.PortName(), pty.SlavePath());
  SerialLinkSettings mark = Settings(14400, 7);
  mark.Parity = 3;
  EXPECT_EQ(link.Configure(mark), 0);
  link.Close();
  // A prefix and number are simply joined here, whereas "COM" 3 above was looked up in the port
  // map.
  EXPECT_EQ(link.DeviceName("/dev/ttyUSB", 12), "/dev/ttyUSB12");
}

TEST(DataLinkSerial, ArrivalsAreAnnouncedOnceUntilRead) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  CComPortMap ports;
  ports.Set(1, pty.SlavePath());
  Owner owner;
  DrivenEvents events;
  CDataLinkSerial link;
  link.SetPortMap(&ports);
  link.SetOwner(&owner);
  link.SetLineEvents(&events);
  uint32_t got = 0;
  uint8_t buf[64];
  EXPECT_EQ(link.Read(buf, sizeof buf, &got), 110);
  EXPECT_EQ(link.Write(buf, 1), 110);
  ASSERT_EQ(link.Configure(Settings(9600, 8)), 0);
  ASSERT_EQ(link.Open("COM", 1), 0);
  // The byte count is required, even on an open port.
  EXPECT_EQ(link.Read(buf, sizeof buf, nullptr), 87);
  pty.Write({'a', 'b', 'c'});
  ASSERT_TRUE(owner.WaitFor(WM_DATALINK_DATA, 1, 2000));
  pty.Write({'d', 'e'});
  // Leaves time for a wrong second post to show up. The first arrival is still unread, so "de"
  // must join it silently.
  SleepMilliseconds(60);
  EXPECT_EQ(owner.Count(WM_DATALINK_DATA), 1);
  // Reading re-arms the announcement: the "f" written next brings post number two.
  ASSERT_EQ(link.Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, buf + got), "abcde");
  pty.Write({'f'});
  ASSERT_TRUE(owner.WaitFor(WM_DATALINK_DATA, 2, 2000));
  // Line events: an error and a modem line change in one mask give two posts.
  events.m_nPending = kLinkEvErr | kLinkEvCts;
  ASSERT_TRUE(owner.WaitFor(WM_DATALINK_EVENT, 2, 2000));
  // The post carries the whole mask, not just one of its bits.
  EXPECT_EQ(owner.Posts().back().second, kLinkEvErr | kLinkEvCts);
  ASSERT_EQ(link.Write(reinterpret_cast<const uint8_t*>("xyz"), 3), 0);
  EXPECT_EQ(Hex(pty.Read(3, 2000)), "78 79 7A");
  link.Close();
  EXPECT_EQ(link.Read(buf, sizeof buf, &got), 110);
  EXPECT_EQ(owner.Count(WM_DATALINK_ERROR), 0);
}

TEST(DataLinkSerial, XonAndModemInitialisationAfterOpening) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  CComPortMap ports;
  ports.Set(2, pty.SlavePath());
  CDataLinkSerial link;
  link.SetPortMap(&ports);
  ASSERT_EQ(link.Configure(Settings(9600, 8, 1)), 0);
  ASSERT_EQ(link.Open("COM", 2), 0);
  // Flow 1 makes opening send 0x11, the XON byte, before anything is written.
  EXPECT_EQ(Hex(pty.Read(1, 2000)), "11");
  link.Close();
  ASSERT_EQ(link.Configure(Settings(9600, 8, 0, 1)), 0);
  ASSERT_EQ(link.Open("COM", 2), 0);
  // The two commands take 4 + 11 = 15 bytes with their carriage returns. Reading exactly that many
  // leaves nothing over for the second check.
  const std::vector<uint8_t> init = pty.Read(15, 3000);
  EXPECT_EQ(std::string(init.begin(), init.end()), "ATZ\rATE0Q1S0=1\r");
  // Configuring the open port initialises the modem again.
  ASSERT_EQ(link.Configure(Settings(19200, 8, 0, 1)), 0);
  const std::vector<uint8_t> again = pty.Read(15, 3000);
  EXPECT_EQ(std::string(again.begin(), again.end()), "ATZ\rATE0Q1S0=1\r");
  link.Close();
}

}  // namespace
