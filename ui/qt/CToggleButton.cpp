// The owner-drawn panel button.
#include "ui/qt/CToggleButton.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "ui/core/CaptionColorTable.h"
#include "ui/qt/CUiLoop.h"

namespace {
// Draws a flat panel button and turns mouse and key presses into down and up messages for the
// parent. The messages go through the CUiLoop queue, so the parent handles them later, not inside
// the Qt event. m_bPressed marks a press in progress and keeps its down message from being
// repeated; m_bPushed is the pushed look, set by keys or by SetState. The switch, account and
// panel looks are tested in that order, and each replaces the ordinary drawing.
QColor Rgb(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Centring in a span: left = mid - w/2, right = mid + w/2 (plus one for an odd w).
int CentredStart(int a, int b, int w) { return (a + b) / 2 - w / 2; }
}  // namespace

CToggleButton::CToggleButton(QWidget* pParent, int nID) : QAbstractButton(pParent), m_nID(nID) {
  // Tab reaches the button, but a click does not take the focus from the widget that has it.
  setFocusPolicy(Qt::TabFocus);
}

void CToggleButton::SetChecked(bool bLit) {
  m_bLit = bLit;
  update();
}

// A null image is allowed: m_bHasImage is set anyway, but paintEvent also tests the pointer.
void CToggleButton::SetImage(const QImage* pImage) {
  m_pImage = pImage;
  m_bHasImage = true;
}

void CToggleButton::SetText(const std::string& strText) {
  m_strText = strText;
  m_bHasText = !strText.empty();
  update();
}

// keyReleaseEvent tests the same flag, so SetState(false) between a key-down and its key-up
// suppresses the up message.
void CToggleButton::SetState(bool bPushed) {
  m_bPushed = bPushed;
  update();
}

void CToggleButton::Notify(unsigned nMsg) {
  if (!parentWidget()) return;
  // The handle may belong to a more distant ancestor; if none has one, the message is dropped.
  const auto h = FindWindowHandle(parentWidget());
  if (h) CUiLoop::Get().Messages().PostMessage(h, nMsg, m_nID, 0);
}

void CToggleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (m_bSwitchLook) {
    p.fillRect(r, Rgb(0x494949));
    const int mid = r.left() + r.width() / 2;
    // The corners are inclusive. With a width of 40, mid is 20, so the knob covers x 2 to 19 when
    // on and 20 to 37 when off, 18 pixels either way.
    QRect knob = m_bSwitchOn ? QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(mid - 1, r.bottom() - 2))
                             : QRect(QPoint(mid, r.top() + 2), QPoint(r.right() - 2, r.bottom() - 2));
    p.fillRect(knob, Rgb(0x909090));
    // Painting the corner pixels in the background colour makes the knob look rounded.
    p.setPen(Rgb(0x494949));
    p.drawPoint(knob.topLeft());
    p.drawPoint(knob.topRight());
    p.drawPoint(knob.bottomLeft());
    p.drawPoint(knob.bottomRight());
    return;
  }
  if (m_bAccountLook) {
    p.fillRect(r, Rgb(0x7D7D7D));
    p.setPen(Qt::white);
    const char* text = m_nAccountState == 1 ? "Auto-Transcribe" : m_nAccountState == 2 ? "Cancel" : "Login";
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(text));
    return;
  }
  if (m_bPanelLook) {
    p.fillRect(r, Rgb(0x686868));
    return;
  }
  // Pressed wins over disabled, and disabled over lit.
  const bool bPressed = m_bPressed || m_bPushed || isDown();
  QColor fill;
  if (bPressed)
    fill = Rgb(0x464646);
  else if (!isEnabled())
    fill = Rgb(0x5E5E5E);  // dimmed on the dark panel; the light system face would hide the white picture
  else
    fill = m_bLit ? Rgb(0x464646) : Rgb(0x7D7D7D);
  p.fillRect(r, fill);
  if (hasFocus()) {
    QPen pen(QColor(200, 200, 200), 1, Qt::DotLine);
    p.setPen(pen);
    // A one-pixel outline reaches one pixel past the rectangle's right and bottom, so -4 there
    // gives the same 3-pixel margin as on the left and top.
    p.drawRect(r.adjusted(3, 3, -4, -4));
  }
  if (m_bHasImage && m_pImage && !m_pImage->isNull()) {
    // right() is the last pixel, hence the + 1. A 16-pixel image on a 24-pixel button starts at 24
    // / 2 - 8 = 4.
    const int x = CentredStart(r.left(), r.right() + 1, m_pImage->width());
    const int y = CentredStart(r.top(), r.bottom() + 1, m_pImage->height());
    if (!isEnabled()) p.setOpacity(0.35);
    p.drawImage(QPoint(x, y), *m_pImage);
    p.setOpacity(1.0);
  }
  if (m_bHasText) {
    p.setPen(isEnabled() ? QColor(Qt::white) : QColor(0xB0, 0xB0, 0xB0));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(m_strText));
  }
}

void CToggleButton::mousePressEvent(QMouseEvent* e) {
  QAbstractButton::mousePressEvent(e);
  if (!m_bPressed && parentWidget() && e->button() == Qt::LeftButton) {
    m_bPressed = true;
    Notify(WM_TOGGLE_BUTTON_DOWN);
  }
}

void CToggleButton::mouseReleaseEvent(QMouseEvent* e) {
  QAbstractButton::mouseReleaseEvent(e);
  // The pointer's position is not tested, so letting go outside the button also posts the up
  // message.
  if (m_bPressed && parentWidget() && e->button() == Qt::LeftButton) {
    m_bPressed = false;
    Notify(WM_TOGGLE_BUTTON_UP);
    update();
  }
}

void CToggleButton::keyPressEvent(QKeyEvent* e) {
  const bool bOurKey = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (!bOurKey) {
    QAbstractButton::keyPressEvent(e);
    return;
  }
  m_bPushed = true;
  // A held key repeats its key-down; m_bPressed limits it to one message.
  if (!m_bPressed && parentWidget()) {
    m_bPressed = true;
    Notify(WM_TOGGLE_BUTTON_DOWN);
  }
  update();
  e->ignore();  // the key-down goes on through normal processing
}

void CToggleButton::keyReleaseEvent(QKeyEvent* e) {
  const bool bOurKey = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // Key-ups made by auto-repeat are dropped, so holding a key does not release the button.
  if (!bOurKey || e->isAutoRepeat()) {
    if (!bOurKey) QAbstractButton::keyReleaseEvent(e);
    return;
  }
  // A key-up whose key-down went elsewhere (Enter choosing a menu item, closing a message box, or pressed
  // before the focus came here) releases nothing: it must not run the button's command.
  if (!m_bPushed) {
    e->ignore();
    return;
  }
  m_bPushed = false;
  Notify(WM_TOGGLE_BUTTON_UP);
  m_bPressed = false;
  update();
  e->accept();  // consumed: no click from the key
}

void CToggleButton::focusOutEvent(QFocusEvent* e) {
  // Losing the focus forgets the press without posting an up message.
  m_bPressed = false;
  QAbstractButton::focusOutEvent(e);
  update();
}
