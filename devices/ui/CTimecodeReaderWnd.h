// The time-code reader's window: an owner-drawn face that paints the reading in the reader's colours into
// a back buffer (no background erase, so it never flickers) and repaints when the reader says so.
#pragma once

#include <QWidget>

#include "devices/CTimecodeReader.h"

class CTimecodeReaderWnd : public QWidget, public CTimecodeReader::IView {
public:
  CTimecodeReaderWnd(CTimecodeReader& reader, QWidget* pParent);
  ~CTimecodeReaderWnd() override;
  bool IsVisible() const override { return isVisible(); }
  void Repaint() override { update(); }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  CTimecodeReader& m_reader;
};
