// The time-code reader's window.
#include "devices/ui/CTimecodeReaderWnd.h"

#include <QFontDatabase>
#include <QPainter>

namespace {
// Registers as the reader's view for the window's whole life and draws a fresh GetPaint result on
// each paint event.
QColor Colour(COLORREF_T c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

CTimecodeReaderWnd::CTimecodeReaderWnd(CTimecodeReader& reader, QWidget* pParent) : QWidget(pParent), m_reader(reader) {
  // Qt no longer clears the background, so paintEvent must fill the whole rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_reader.SetView(this);
}

// The reader must outlive this window.
CTimecodeReaderWnd::~CTimecodeReaderWnd() { m_reader.SetView(nullptr); }

void CTimecodeReaderWnd::paintEvent(QPaintEvent*) {
  const TcReaderPaint p = m_reader.GetPaint();
  QPainter painter(this);
  painter.fillRect(rect(), Colour(p.background));
  painter.setPen(Colour(p.foreground));
  painter.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, QString::fromStdString(p.strText));
}
