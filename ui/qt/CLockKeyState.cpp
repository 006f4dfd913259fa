// The lock keys' state, followed from the keyboard.
#include "ui/qt/CLockKeyState.h"

#include <QApplication>
#include <QWidget>
#include <QKeyEvent>

namespace {
// X11 modifier bits of a key event's state: Lock, and Mod2 where the servers put Num Lock.
constexpr quint32 kX11LockMask = 0x02;
constexpr quint32 kX11NumLockMask = 0x10;
}  // namespace

CLockKeyState::CLockKeyState() {
  m_bX11 = QGuiApplication::platformName() == QLatin1String("xcb");
  if (qApp) qApp->installEventFilter(this);
}

CLockKeyState& CLockKeyState::Get() {
  static CLockKeyState* s = new CLockKeyState;  // lives as long as the application's event filter list
  return *s;
}

void CLockKeyState::OnKeyEvent(const QKeyEvent& e, bool bX11State) {
  // The X11 state is the one before this event; a lock key's own press flips it afterwards.
  if (bX11State) {
    m_bCaps = (e.nativeModifiers() & kX11LockMask) != 0;
    m_bNum = (e.nativeModifiers() & kX11NumLockMask) != 0;
  }
  if (e.type() != QEvent::KeyPress || e.isAutoRepeat()) return;
  if (e.key() == Qt::Key_CapsLock) m_bCaps = !m_bCaps;
  if (e.key() == Qt::Key_NumLock) m_bNum = !m_bNum;
}

bool CLockKeyState::eventFilter(QObject* obj, QEvent* e) {
  // A key is seen once: at the focused widget, or at the top-level window when nothing has the focus (the
  // same event going on to parents is not counted again).
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && obj->isWidgetType()) {
    auto* w = static_cast<QWidget*>(obj);
    QWidget* focus = QApplication::focusWidget();
    if (focus ? w == focus : w->isWindow()) OnKeyEvent(*static_cast<QKeyEvent*>(e), m_bX11);
  }
  return QObject::eventFilter(obj, e);
}
