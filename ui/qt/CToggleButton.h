// The owner-drawn button of the main view's panels: a flat grey button that is drawn darker while lit or
// pressed, with an image of its own (alpha-blended, centred) or a text, or drawn as a slide switch, the
// speech-account button or a plain panel. Pressing and releasing it (mouse, Enter or Space) posts
// WM_TOGGLE_BUTTON_DOWN and WM_TOGGLE_BUTTON_UP with its control id to its parent window.
#pragma once

#include <QAbstractButton>
#include <string>

#include "ui/core/CMessageQueue.h"

class QImage;

inline constexpr unsigned WM_TOGGLE_BUTTON_DOWN = WM_USER + 22;
inline constexpr unsigned WM_TOGGLE_BUTTON_UP = WM_USER + 23;

class CToggleButton : public QAbstractButton {
public:
  explicit CToggleButton(QWidget* pParent = nullptr, int nID = 0);

  int GetControlId() const { return m_nID; }
  void SetControlId(int nID) { m_nID = nID; }
  // Lit state, drawn darker; repaints.
  void SetChecked(bool bLit);
  bool IsLit() const { return m_bLit; }
  // The image (not owned; it must outlive the button); no repaint.
  void SetImage(const QImage* pImage);
  void SetText(const std::string& strText);
  // The pushed look given as key feedback by the view's key dispatch.
  void SetState(bool bPushed);
  bool IsPressed() const { return m_bPressed; }

  // Appearance members, written by the owner before the first paint.
  bool m_bLit = false;
  bool m_bPressed = false;
  bool m_bHasImage = false;
  const QImage* m_pImage = nullptr;
  bool m_bSwitchLook = false;
  bool m_bSwitchOn = true;
  bool m_bAccountLook = false;
  int m_nAccountState = 0;  // 0 "Login", 1 "Auto-Transcribe", 2 "Cancel"
  bool m_bPanelLook = false;
  bool m_bHasText = false;
  std::string m_strText;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  QSize sizeHint() const override { return {24, 24}; }

private:
  void Notify(unsigned nMsg);
  int m_nID;
  bool m_bPushed = false;
};
