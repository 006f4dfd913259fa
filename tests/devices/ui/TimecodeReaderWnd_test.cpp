// The reader's window paints in the reader's colours: the closed ones, then the open ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "devices/ui/CTimecodeReaderWnd.h"
#include "tests/devices/TcTestHost.h"

namespace {

TEST(TimecodeReaderWnd, PaintsTheReadersColours) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  devicetest::TcTestHost host;
  CTimecodeReader reader;
  reader.SetHost(&host);
  reader.SetClock(&host.clock);
  TcDeviceInfo d;
  TcGetDeviceInfo(kTcSystemTimer, &d);
  reader.SetDeviceInfo(&d);
  CTimecodeReaderWnd wnd(reader, nullptr);
  wnd.resize(120, 24);
  QImage closed = wnd.grab().toImage();
  EXPECT_EQ(closed.pixelColor(1, 1), QColor(192, 192, 192));
  ASSERT_TRUE(reader.OpenDevice(false, true));
  QImage open = wnd.grab().toImage();
  EXPECT_EQ(open.pixelColor(1, 1), QColor(0, 0, 0));
  bool yellow = false;
  for (int y = 0; y < open.height(); ++y)
    for (int x = 0; x < open.width(); ++x)
      if (open.pixelColor(x, y) == QColor(255, 255, 0)) yellow = true;
  EXPECT_TRUE(yellow);
}

}  // namespace
