// The Escape test of long operations in the interactive face: an operation that runs on the UI thread pumps
// the window messages between its steps and asks whether Escape was pressed since it last asked. The watch
// sees every key press of the application (it never takes one away from the window it is meant for).
#pragma once

#include <QObject>

class CEscapeKeyWatch : public QObject {
public:
  // The program's one watch, following the application's key events from its first use.
  static CEscapeKeyWatch& Get();

  // TRUE when Escape was pressed since the last call; the press is then forgotten.
  bool TakePress();

protected:
  bool eventFilter(QObject* obj, QEvent* e) override;

private:
  CEscapeKeyWatch();
  bool m_bPressed = false;
};
