// Escape presses, followed from the keyboard.
#include "ui/qt/CEscapeKeyWatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

CEscapeKeyWatch::CEscapeKeyWatch() {
  if (qApp) qApp->installEventFilter(this);
}

CEscapeKeyWatch& CEscapeKeyWatch::Get() {
  static CEscapeKeyWatch* s = new CEscapeKeyWatch;  // lives as long as the application's event filter list
  return *s;
}

bool CEscapeKeyWatch::TakePress() {
  const bool b = m_bPressed;
  m_bPressed = false;
  return b;
}

bool CEscapeKeyWatch::eventFilter(QObject* obj, QEvent* e) {
  // The press reaches the filter once per object it travels through; any of them counts once.
  // An Escape that closes a menu or answers a message box is that window's, not a request to stop.
  if (e->type() == QEvent::KeyPress && QApplication::activePopupWidget() == nullptr &&
      !(obj->isWidgetType() && qobject_cast<QMessageBox*>(static_cast<QWidget*>(obj)->window()) != nullptr)) {
    const auto* k = static_cast<const QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape && !k->isAutoRepeat()) m_bPressed = true;
  }
  return QObject::eventFilter(obj, e);
}
