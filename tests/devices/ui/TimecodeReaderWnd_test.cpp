// The reader's window paints in the reader's colours: the closed ones, then the open ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <cmath>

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
  // The text is drawn in yellow on black: whatever the font and its anti-aliasing, its pixels are yellow
  // blended with black (red and green equal, no blue), and some are bright. Nothing else is painted.
  int bright = 0, other = 0;
  for (int y = 0; y < open.height(); ++y)
    for (int x = 0; x < open.width(); ++x) {
      const QColor c = open.pixelColor(x, y);
      if (c == QColor(0, 0, 0)) continue;
      if (std::abs(c.red() - c.green()) <= 8 && c.blue() <= 8) {
        if (c.red() >= 160) ++bright;
      } else {
        ++other;
      }
    }
  EXPECT_GT(bright, 0);
  EXPECT_EQ(other, 0);
}

}  // namespace
