// Opening a local document or a web page with the desktop's launcher (xdg-open, found by its absolute path
// and started with the target as its one argument, never through a shell).
#pragma once

#include <string>

// Starts the launcher on the target. Empty when it was started and did not report a failure at once (it may
// still be running the viewer it opened: it is reaped when it ends); otherwise why not, naming the launcher:
// none found, it could not be started, or it ended at once with a failure (no program for that kind of file,
// an address it cannot open). The window goes on painting while the launcher is given its moment.
std::string OpenWithDesktopLauncher(const std::string& strTarget);
