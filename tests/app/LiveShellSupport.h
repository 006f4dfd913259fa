// The running editor for the shell tests (offscreen): a fresh user's folders, message boxes answered and
// recorded, the pump that delivers what worker threads posted, and the user's hands: keys and typing to the
// focused widget, clicks on a grid cell, time passing for the window's timers, the status bar's panes.
#pragma once

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "document/CQuilloDoc.h"
#include "grid/CFormGrid.h"
#include "ui/core/Resources.h"
#include "ui/qt/CStatusPanes.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"

namespace liveshell {

// A fresh user's home (with its Documents folder) and settings folder under the build folder's `folder`/`name`,
// emptied first unless bFresh is false (a second run keeps the first one's settings).
struct FreshUser {
  std::filesystem::path root;
  explicit FreshUser(const std::string& name, const std::string& folder = "test-live-shell", bool bFresh = true)
      : root(std::filesystem::path(QUILLO_BINARY_DIR) / folder / name) {
    if (bFresh) std::filesystem::remove_all(root);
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
  explicit RunningShell(std::vector<std::string> args = {}) { ok = app.InitInstance(args); }
  ~RunningShell() {
    // What the test did to the document is not saved.
    if (app.GetDocument() != nullptr) app.GetDocument()->SetModifiedFlag(false);
    if (ok && app.GetMainFrame()) app.GetMainFrame()->close();
    app.ExitInstance();
  }
  CMainFrame& Frame() { return *app.GetMainFrame(); }
  CCapFormView& View() { return *Frame().GetActiveView(); }
  CFormGrid& Grid() { return *View().GetGrid(); }
  CQuilloDoc& Doc() { return *app.GetDocument(); }
  // Time passes for the window's timers and events.
  void Wait(int ms) {
    for (int t = 0; t < ms; t += 10) {
      QApplication::processEvents();
      CUiLoop::Get().Timers().Poll();
      CUiLoop::Get().Messages().DispatchPending();
      QTest::qWait(10);
    }
  }
  // A key as the keyboard gives it: to the widget that has the focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = QApplication::focusWidget();
    QTest::keyClick(w != nullptr ? w : &Frame(), key, mods);
  }
  void Type(const QString& text) {
    QWidget* w = QApplication::focusWidget();
    QTest::keyClicks(w != nullptr ? w : &Frame(), text);
  }
  // Clicks (or double-clicks) the centre of a grid cell, scrolled into view first.
  bool ClickCell(int nRow, int nCol, bool bDouble) {
    Grid().Core().MoveCurrentCell(nRow, nCol);
    QApplication::processEvents();
    const QRect r = Grid().CellRect(nRow, nCol);
    if (!r.isValid() || !Grid().viewport()->rect().contains(r.center())) return false;
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
    // The second click lands on whatever lies over the cell now (its editor once it is open).
    if (bDouble) {
      QWidget* top = Grid().viewport()->childAt(r.center());
      QWidget* target = top != nullptr ? top : Grid().viewport();
      QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(Grid().viewport(), r.center()));
    }
    QApplication::processEvents();
    return true;
  }
  std::string StatusPane(int nId) {
    CStatusPanes* p = Frame().Panes();
    return p->GetPaneText(p->CommandToIndex(nId));
  }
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
