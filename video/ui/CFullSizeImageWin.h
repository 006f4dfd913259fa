// The pop-up preview window: a resizable window that shows the video with the caption over it, large,
// with the navigation buttons on top, a position slider and the transport buttons below, for captioning
// from a second screen. Its place and size are kept in the settings ("FullWinXPos" ... "FullWinHeight").
#pragma once

#include "ui/qt/CDialogExVisual.h"
#include "video/PreviewGeometry.h"

#include <QTimer>

#include <functional>
#include <string>

class CConfiguration;
class CVideoCtrl;
class CVideoWindow;
class QImage;
class QPainter;
class QSlider;

// Draws the bitmap at (x, y) with every pixel of its top-left pixel's colour left transparent.
void DrawTransparentBitmap(QPainter& painter, int x, int y, const QImage& bitmap);

class CFullSizeImageWin : public CDialogExVisual {
public:
  static constexpr int kTemplate = 149;
  static constexpr int kAreaWidth = 3840;  // the caption raster: as wide as the UHD devices' captions
  static constexpr int kAreaHeight = 2160;

  CFullSizeImageWin(CVideoCtrl* pVideo, CConfiguration* pConfig);
  ~CFullSizeImageWin() override;

  bool ShowPreview(int nMode);
  void HidePreview();
  void RecalcLayout();
  void SetCounterText(const std::string& strText);
  void SetPreviewSizes(int nAreaWidth, int nAreaHeight, int nFrameWidth, int nFrameHeight);
  void SetPlayPauseState(bool b) { SetButtonState(2171, b); }
  void SetTranscriptionEditState(bool b) { SetButtonState(2173, b); }
  void SetAutoRowState(bool b) { SetButtonState(2180, b); }
  void SetAutoShuttleState(bool b) { SetButtonState(2181, b); }
  bool IsPreviewVisible() const { return m_bVisible; }

  // The title: "<movie file> (w x h)" or "Pop-Up Preview Window (w x h)".
  std::string TitleText() const;
  QSize MinimumTrackSize() const { return m_minTrack; }
  CVideoWindow* VideoWindow() const { return m_pVideoWnd; }
  QSlider* PositionSlider() const;
  // A click on the position slider's channel at this fraction of its width (0 left of it, 1 right of it):
  // the thumb jumps there and the video seeks to it.
  void ClickSliderAt(double dFraction);
  // Timer 1: the slider follows the video.
  void OnTimer();

  // The main view's handlers of the buttons (control id), and of a dropped movie file.
  std::function<void(int nID)> m_onButton;
  std::function<void(const std::string& strPath)> m_onDroppedMovie;

protected:
  void OnInitDialog() override;
  void OnCommand(int nID) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* pWatched, QEvent* e) override;

private:
  void BuildWindow();
  void SetButtonState(int nID, bool bState);
  void SavePlacement();

  CVideoCtrl* m_pVideo;
  CConfiguration* m_pConfig;
  CVideoWindow* m_pVideoWnd = nullptr;
  QTimer m_timer;
  bool m_bVisible = false;
  bool m_bLayingOut = false;
  bool m_bSliderShown = false;
  int m_nOutputMode = 0;
  PreviewRect m_area{0, 0, kAreaWidth, kAreaHeight};
  PreviewRect m_frameSize{0, 0, kAreaWidth, kAreaHeight};
  QSize m_minTrack{10, 10};
  std::string m_strCounter;
};
