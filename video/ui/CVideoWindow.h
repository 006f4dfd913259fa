// The video control's window: paints the player's frame fitted to the window with the caption overlay
// over it (the overlay's source rectangle drawn into its normalised destination of the frame), or the
// capture device's picture while it previews; runs the control's timers (the emulated shuttle and the
// player's clock ticks); passes a left click on to its parent.
#pragma once

#include "video/CVideoCtrl.h"
#include "video/render/PreviewGeometry.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>

class CVideoWindow : public QWidget, public IVideoCtrlHost {
public:
  // The child window's name.
  static constexpr const char* kWindowName = "CapVideoWin";

  CVideoWindow(CVideoCtrl* pVideo, QWidget* pParent = nullptr);
  ~CVideoWindow() override;

  // IVideoCtrlHost.
  void SetTimer(int nId, int nMs) override;
  void KillTimer(int nId) override;
  void ShowSurface(bool bShow) override { setVisible(bShow); }
  void RepaintSurface() override { update(); }

  // Where the frame is drawn in the window.
  PreviewRect PictureRect() const;
  // The window keeps the size of its parent.
  void FillParent();
  // A left click, in window coordinates (the parent handles it).
  std::function<void(int x, int y)> m_onLeftClick;

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* pWatched, QEvent* e) override;

private:
  CVideoCtrl* m_pVideo;
  std::map<int, QTimer*> m_timers;
  QTimer m_tick;  // the player's clock: 10 ms while a file is open
};
