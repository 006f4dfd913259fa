// The window of the live caption typing control: it turns key events into the control's key messages
// (through the shell's virtual-key layer), runs the control's timers on the UI loop, posts the control's
// own messages back to it, reads the clipboard for pasting, and paints the live text with its caret.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "live/CVudeDirtionCtrl.h"

class CVudeDirtionWnd : public QWidget, public ILiveCaptionHost {
public:
  explicit CVudeDirtionWnd(QWidget* pParent = nullptr);
  ~CVudeDirtionWnd() override;

  CVudeDirtionCtrl& Control() { return *m_pCtrl; }
  // WM_LIVE_ROW_CHANGED to the view (none: the control has no parent view).
  void SetRowChangedHandler(std::function<void(int, uint16_t)> fn) { m_rowChanged = std::move(fn); }

  // ILiveCaptionHost.
  CTimerSet& Timers() override;
  void PostToSelf(const LiveKeyMessage& msg) override;
  bool HasParent() const override { return static_cast<bool>(m_rowChanged); }
  void NotifyRowChanged(int nRow, uint16_t nCount) override;
  bool IsShiftDown() const override;
  bool ReadClipboard(std::string& rtf, std::string& text) override;
  void WriteClipboard(const std::u16string& text) override;
  void TextChanged() override { update(); }

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }   // Tab is typed

private:
  std::unique_ptr<CVudeDirtionCtrl> m_pCtrl;
  std::function<void(int, uint16_t)> m_rowChanged;
};
