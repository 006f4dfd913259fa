// The running editor for the live tests (offscreen): a fresh user's folders, message boxes answered and
// recorded, and the pump that delivers what worker threads posted.
#pragma once

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "document/CQuilloDoc.h"
#include "ui/core/Resources.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

namespace liveshell {

struct FreshUser {
  explicit FreshUser(const std::string& name) {
    const std::filesystem::path root = std::filesystem::path(QUILLO_BINARY_DIR) / "test-live-shell" / name;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "home" / "Documents");
    std::filesystem::create_directories(root / "config");
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root / "home" / "Documents").c_str(), 1);
    setenv("QUILLO_CONFIG_DIR", (root / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
};

struct Boxes {
  std::vector<std::string> shown;
  int answer = IDOK;
  Boxes() {
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      shown.push_back(r.strText);
      return answer;
    });
  }
  ~Boxes() { SetMessageBoxHook({}); }
};

struct RunningShell {
  CQuilloApp app;
  bool ok = false;
  RunningShell() { ok = app.InitInstance({}); }
  ~RunningShell() {
    // What the test did to the document is not saved.
    if (app.GetDocument() != nullptr) app.GetDocument()->SetModifiedFlag(false);
    if (ok && app.GetMainFrame()) app.GetMainFrame()->close();
    app.ExitInstance();
  }
  CMainFrame& Frame() { return *app.GetMainFrame(); }
  // The menu item after its update rule: enabled and checked.
  bool Checked(int id) {
    QAction* a = Frame().FindMenuAction(id);
    if (a == nullptr) return false;
    Frame().UpdateMenu(qobject_cast<QMenu*>(a->parent()));
    return a->isEnabled() && a->isChecked();
  }
  // Delivers what the worker threads posted, until bDone or 5 s.
  template <class F>
  bool PumpUntil(F bDone) {
    for (int i = 0; i < 500 && !bDone(); ++i) {
      QApplication::processEvents();
      CUiLoop::Get().Messages().DispatchPending();
      usleep(10000);
    }
    return bDone();
  }
};

}  // namespace liveshell
