// The state of Caps Lock and Num Lock for the status bar. Qt has no portable query of the lock keys, so the
// state is followed from the keyboard: a press of Caps Lock or Num Lock flips it, and on X11 every key event
// carries the server's modifier state (Lock and Mod2), which corrects the state whenever a key goes by (a lock
// switched in another window is seen at the next key typed here).
#pragma once

#include <QObject>

class QKeyEvent;

class CLockKeyState : public QObject {
public:
  // The program's one tracker, watching every key event of the application from its first use.
  static CLockKeyState& Get();

  bool IsCapsLockOn() const { return m_bCaps; }
  bool IsNumLockOn() const { return m_bNum; }
  // What one key event tells (also what a test feeds); bX11State says the native modifiers are X11's.
  void OnKeyEvent(const QKeyEvent& e, bool bX11State);
  void Reset() { m_bCaps = m_bNum = false; }

protected:
  bool eventFilter(QObject* obj, QEvent* e) override;

private:
  CLockKeyState();
  bool m_bCaps = false;
  bool m_bNum = false;
  bool m_bX11 = false;
};
