// The one application object of the grid's widget tests (offscreen), made on first use.
#pragma once

#include <QApplication>
#include <cstdlib>

inline QApplication& GridTestApp() {
  static int argc = 1;
  static char name[] = "test_grid";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Never destroyed: Qt's own statics go first at exit.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
