/*
 * Connects a CVudeDirtionCtrl, which holds the text, to Qt. Key events go in as key messages with
 * an optional character, and paintEvent reads the text, selection and colours back out on each
 * repaint. In the other direction the control calls this window as its host for timers, posted
 * messages, the clipboard and row notices. A text change only schedules a repaint, so drawing
 * happens later from the control's state at that time.
 */
#include "live/ui/CVudeDirtionWnd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include "ui/qt/CUiLoop.h"
#include "ui/qt/QtKeys.h"

namespace {

// A COLORREF keeps red in its lowest byte: 0x0000FF becomes (255, 0, 0), and 0xFF0000 is blue.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

CVudeDirtionWnd::CVudeDirtionWnd(QWidget* pParent) : QWidget(pParent) {
  m_pCtrl = std::make_unique<CVudeDirtionCtrl>(*this);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Members are destroyed in reverse order, so m_rowChanged would go before the control. Resetting
// the control first keeps the handler alive for any host call made while it is torn down.
CVudeDirtionWnd::~CVudeDirtionWnd() { m_pCtrl.reset(); }

CTimerSet& CVudeDirtionWnd::Timers() { return CUiLoop::Get().Timers(); }

// The zero delay runs the message after the current handler has returned. It is captured by copy,
// and with this window as context Qt drops it if the window is destroyed first.
void CVudeDirtionWnd::PostToSelf(const LiveKeyMessage& msg) {
  // An internal event for this control alone, never a key injected into the system.
  QTimer::singleShot(0, this, [this, msg] {
    // A posted Return press carries the same '\r' as a typed one; other messages go without a
    // character.
    const char16_t ch = msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN ? u'\r' : 0;
    m_pCtrl->DispatchKey(msg, ch);
  });
}

void CVudeDirtionWnd::NotifyRowChanged(int nRow, uint16_t nCount) {
  if (m_rowChanged) m_rowChanged(nRow, nCount);
}

// Asks for the state of the keys at this moment; keyboardModifiers would give the state known from
// the last event.
bool CVudeDirtionWnd::IsShiftDown() const {
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

// Rich text wins over plain text, and only the matching output is filled; the other keeps what the
// caller put there.
bool CVudeDirtionWnd::ReadClipboard(std::string& rtf, std::string& text) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return false;
  for (const char* type : {"text/rtf", "application/rtf", "Rich Text Format"}) {
    if (data->hasFormat(type)) {
      const QByteArray b = data->data(type);
      rtf.assign(b.constData(), static_cast<size_t>(b.size()));
      return true;
    }
  }
  if (!data->hasText()) return false;
  // One byte per character: "é" becomes 0xE9, not the two bytes of UTF-8.
  const QByteArray b = data->text().toLatin1();
  text.assign(b.constData(), static_cast<size_t>(b.size()));
  return true;
}

void CVudeDirtionWnd::WriteClipboard(const std::u16string& text) {
  std::u16string t = text;
  // Line breaks in the control's text are '\r'; each is replaced one for one, so the length does
  // not change.
  for (char16_t& c : t)
    if (c == u'\r') c = u'\n';
  QGuiApplication::clipboard()->setText(QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size())));
}

void CVudeDirtionWnd::keyPressEvent(QKeyEvent* e) {
  KeyStroke key;
  char16_t ch = 0;
  const QString text = e->text();
  // Return and Tab are chosen by key, because the printable test below refuses codes under 0x20.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    ch = u'\r';
  } else if (e->key() == Qt::Key_Tab) {
    ch = u'\t';
  } else if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F &&
             !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    ch = text.at(0).unicode();
  }
  // A key without a virtual-key translation can still type its character directly. Otherwise the
  // key and the character travel together in one DispatchKey.
  if (!TranslateKeyEvent(*e, key)) {
    if (ch != 0) m_pCtrl->OnChar(ch);
    e->accept();
    return;
  }
  key.bAutoRepeat = e->isAutoRepeat();
  m_pCtrl->DispatchKey({WM_KEYDOWN, key.nKey, KeyMessageLParam(key, true), 0}, ch);
  e->accept();
}

void CVudeDirtionWnd::keyReleaseEvent(QKeyEvent* e) {
  KeyStroke key;
  // Qt may send release and press pairs while a key is held. Skipping the repeated releases gives
  // the control many downs but one up.
  if (!e->isAutoRepeat() && TranslateKeyEvent(*e, key))
    m_pCtrl->DispatchKey({WM_KEYUP, key.nKey, KeyMessageLParam(key, false), 0}, 0);
  e->accept();
}

void CVudeDirtionWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const CVudeDirtionCtrl& c = *m_pCtrl;
  const std::u16string& text = c.Content().text;
  const QFontMetrics fm(font());
  const int lineHeight = fm.height();
  long selStart = 0, selEnd = 0;
  c.GetSel(selStart, selEnd);
  // The last lines that fit.
  const int nLines = c.GetLineCount();
  const int nShown = std::max(1, height() / std::max(1, lineHeight));
  const int nFirst = std::max(0, nLines - nShown);
  int y = fm.ascent();
  for (int line = nFirst; line < nLines; ++line, y += lineHeight) {
    const long start = c.LineIndex(line);
    const int length = c.LineLength(start);
    int x = 2;
    // Goes one step past the last character so that a caret at the line's end is drawn, then
    // breaks before the text is read. With start 10 and length 3, position 13 serves the caret
    // only.
    for (long i = start; i <= start + length; ++i) {
      if (i == selEnd) p.fillRect(x, y - fm.ascent(), 1, lineHeight, Qt::black);
      if (i == start + length) break;
      const CHARFORMAT2W cf = c.GetCharFormatAt(i);
      const QString s = QString(QChar(text[static_cast<size_t>(i)]));
      p.setPen(cf.dwEffects & CFE_AUTOCOLOR ? QColor(Qt::black) : ToQColor(cf.crTextColor));
      p.drawText(x, y, s);
      x += fm.horizontalAdvance(s);
    }
  }
}
