// The caption device facade on a serial port played by a pseudo terminal: pacing, the initialisation
// strings of the output queue, and the COM port register.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "devices/CCapTrigger.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "platform/CSerialPort.h"
#include "tests/devices/DevicePeers.h"
#include "tests/devices/DeviceTestHost.h"

using namespace devicetest;

namespace {

struct SerialFacade {
  PtyPair pty;
  TestHost host;
  ShowingReporter rep;
  CCaptionControl cc;
  explicit SerialFacade(int type, uint16_t channel = kCapChanCC1) {
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.GetComPortMap().Set(1, pty.SlavePath());
    cc.SelectDevice(type);
    cc.GetBlock().Channel = channel;
  }
};

std::vector<uint8_t> Bytes(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

TEST(DeviceSerial, AnXoffLeftByAnEarlierOpenDoesNotStopTheNext) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SerialPortSettings settings;
  settings.bXonXoffOut = true;
  const uint8_t first = 0x41, xoff = 0x13;
  {
    CSerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    ASSERT_EQ(port.Configure(settings), 0);
    ASSERT_EQ(port.Write(&first, 1, 500), 0);
    EXPECT_EQ(Hex(pty.Read(1, 1000)), "41");
    // The peer stops the output and never resumes it.
    ASSERT_EQ(::write(pty.Master(), &xoff, 1), 1);
    SleepMilliseconds(50);
    EXPECT_EQ(port.Write(&first, 1, 200), ETIMEDOUT);
    port.PurgeOutput();
  }
  CSerialPort again;
  ASSERT_EQ(again.Open(pty.SlavePath()), 0);
  ASSERT_EQ(again.Configure(settings), 0);
  const uint8_t ok[] = {0x4F, 0x4B};
  EXPECT_EQ(again.Write(ok, 2, 1000), 0);
  EXPECT_EQ(Hex(pty.Read(2, 1000)), "4F 4B");
}

TEST(DeviceSerial, GenericDecodersArePacedSeventeenMillisecondsPerByte) {
  SerialFacade f(kCapDevGenericDecoders);
  ASSERT_TRUE(f.pty.Ok());
  ASSERT_TRUE(f.cc.OpenDevice());
  // The initialisation: reset, mode command, erase pairs.
  EXPECT_EQ(Hex(f.pty.Read(12, 3000)), "03 04 03 04 01 02 01 02 14 2C 14 2E");
  EXPECT_EQ(f.host.m_ports.GetComPortOwner(1), COM_PORT_CAPTION_DEVICE);

  std::vector<uint8_t> data(100);
  for (int i = 0; i < 100; ++i) data[i] = static_cast<uint8_t>(0x20 + i % 90);
  // Measured from the start of the send, so that a reader the machine's load holds back cannot shorten it:
  // the first byte leaves no earlier than that, and 99 gaps of 17 ms follow it.
  const uint64_t started = MonotonicMilliseconds();
  std::thread sender([&] { f.cc.SendToDevice(f.cc.GetBlock(), data.data(), 100, false, false); });
  std::vector<uint64_t> times;
  std::vector<uint8_t> got = f.pty.Read(100, 20000, &times);
  sender.join();
  ASSERT_EQ(got, data);   // in order
  ASSERT_FALSE(times.empty());
  EXPECT_GE(times.back() - started, 1683u);

  CapDevClearOutput(&f.cc.GetBlock());
  std::copy(data.begin(), data.end(), f.cc.GetBlock().Out);
  f.cc.GetBlock().OutLen = 100;
  EXPECT_EQ(f.cc.GetSendFrames(), 52);
  EXPECT_TRUE(f.cc.CloseDevice());
  EXPECT_EQ(f.host.m_ports.GetComPortOwner(1), COM_PORT_FREE);
  f.cc.SelectDevice(kCapDevHubcap);
  std::copy(data.begin(), data.end(), f.cc.GetBlock().Out);
  f.cc.GetBlock().OutLen = 100;
  EXPECT_EQ(f.cc.GetSendFrames(), 30);
}

TEST(DeviceSerial, InitialisationStringsOfEachFieldKeepTheDeviceChannel) {
  {
    SerialFacade f(kCapDevEegDe241cg, kCapChanCC1);
    ASSERT_TRUE(f.cc.OpenDevice());
    const std::vector<uint8_t> f2 = f.cc.GetTrigger()->GetInit(1);
    EXPECT_EQ(Hex(f2), Hex(Bytes("\x03\x01" "3 2 F2\r")));
    EXPECT_EQ(Hex(f.cc.GetTrigger()->GetInit(0)), Hex(Bytes("\x03\x01" "3 2\r")));
    EXPECT_EQ(f.cc.GetBlock().Channel, kCapChanCC1);
    EXPECT_EQ(f.cc.GetTrigger()->CurrentClass(), kCapClassField1);
    f.cc.CloseDevice();
  }
  SerialFacade f(kCapDevEegDe241cg, kCapChanCC3);
  ASSERT_TRUE(f.cc.OpenDevice());
  EXPECT_EQ(Hex(f.cc.GetTrigger()->GetInit(0)), Hex(Bytes("\x03\x01" "3 2\r")));   // without F2
  EXPECT_EQ(Hex(f.cc.GetTrigger()->GetInit(1)), Hex(Bytes("\x03\x01" "3 2 F2\r")));
  EXPECT_EQ(f.cc.GetBlock().Channel, kCapChanCC3);
  EXPECT_EQ(f.cc.GetBlock().CtrlMisc, 0x15);   // the library's channel bytes are the device's too
  EXPECT_EQ(f.cc.GetTrigger()->CurrentClass(), kCapClassField2);
  f.cc.CloseDevice();
}

TEST(DeviceSerial, PortOwnedByTheReaderIsNotOpened) {
  SerialFacade f(kCapDevGenericDecoders);
  f.host.m_ports.SetComPortOwner(1, COM_PORT_TIMECODE_READER);
  EXPECT_FALSE(f.cc.OpenDevice());
  EXPECT_EQ(f.cc.GetError(), 9201);
  EXPECT_FALSE(f.cc.IsDeviceOpen());
  ASSERT_EQ(f.rep.Messages().size(), 2u);   // "COM Port In Use", then the device error
  EXPECT_EQ(f.rep.Messages()[1], "Error: 9201\n\nError opening the caption/subtitle device for I/O.");
  // A node that cannot be opened: the same error, nothing left open or owned.
  f.host.m_ports.SetComPortOwner(1, COM_PORT_FREE);
  f.cc.GetComPortMap().Set(1, "/nonexistent/tty");
  EXPECT_FALSE(f.cc.OpenDevice());
  EXPECT_EQ(f.cc.GetError(), 9201);
  EXPECT_EQ(f.host.m_ports.GetComPortOwner(1), COM_PORT_FREE);
}

TEST(DeviceSerial, QueuedCaptionGoesOutOnTheOutputThread) {
  SerialFacade f(kCapDevTimeCodeL21);   // a generic 608 type with a mode command
  ASSERT_TRUE(f.cc.OpenDevice());
  f.pty.Read(200, 500);   // the initialisation
  ASSERT_TRUE(f.cc.SetChannelMask(kCapChanCC1));
  CaptionLayoutInfo info = {};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  info.Justify = kCapJustLeft;
  ASSERT_TRUE(f.cc.EncodeCaptionText(u"HI", &info));
  const std::vector<uint8_t> want(f.cc.GetBlock().Out, f.cc.GetBlock().Out + f.cc.GetBlock().OutLen);
  ASSERT_TRUE(f.cc.QueueOutput());
  EXPECT_EQ(Hex(f.pty.Read(want.size(), 3000)), Hex(want));
  f.cc.CloseDevice();
}

}  // namespace
