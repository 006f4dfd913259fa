// The pop-up preview window: a resizable window that shows the video with the caption over it, large,
// with the navigation buttons on top, a position slider and the transport buttons below, for captioning
// from a second screen. Its place and size are kept in the settings ("FullWinXPos" ... "FullWinHeight").
// Its caption preview (kind 1) holds the video control's window while it is shown. With a video keyer as
// the caption device (types 18 and 31) the window is also the picture the keyer keys over the programme
// video: it sets the keyer's window and key colours, cuts between mix and video, and offers the key
// threshold slider.
#pragma once

#include "ui/qt/CDialogExVisual.h"
#include "video/render/PreviewGeometry.h"

#include <QTimer>

#include <functional>
#include <string>

class CCapPreviewWnd;
class CConfiguration;
class CVideoCtrl;
class IPreviewKeyer;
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
  int GetOutputMode() const { return m_nOutputMode; }

  // The caption preview inside the window and the video window it holds.
  CCapPreviewWnd* Preview() const { return m_pPreview; }
  // The preview's caption operations, with the keyer's cuts in keyer mode outside output mode.
  void EraseCaption();
  void ShowCaption(bool bEraseFirst);

  // The keyer (may be null), the caption device type, the key threshold setting (1 to 254 adds the
  // transparent key), the key fill colour (0x00BBGGRR) and whether the document runs PAL time codes.
  void SetKeyer(IPreviewKeyer* pKeyer) { m_pKeyer = pKeyer; }
  void SetDeviceType(int nType) { m_nDeviceType = nType; }
  void SetKeySettings(int nThreshold, uint32_t nFillColour) {
    m_nKeyThreshold = nThreshold;
    m_nKeyFillColour = nFillColour;
  }
  void SetPal(bool b) { m_bPal = b; }
  // An open keyer with a keyer device type.
  bool IsKeyerMode() const;
  bool IsKeyerWindowSet() const { return m_bKeyerWindowSet; }
  QSlider* ThresholdSlider() const;
  // The video area (below the top bar) in screen coordinates.
  QRect VideoAreaOnScreen() const;
  // Keyer set-up: its window, and unless only moving, its key centres and mode.
  void SetupKeyer(bool bMoveOnly);

  // The title: "<movie file> (w x h)" or "Pop-Up Preview Window (w x h)".
  std::string TitleText() const;
  QSize MinimumTrackSize() const { return m_minTrack; }
  CVideoWindow* VideoWindow() const;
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
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* pWatched, QEvent* e) override;

private:
  void BuildWindow();
  void SetButtonState(int nID, bool bState);
  void SavePlacement();
  void OnThresholdChanged(int nValue);

  CVideoCtrl* m_pVideo;
  CConfiguration* m_pConfig;
  CCapPreviewWnd* m_pPreview = nullptr;
  IPreviewKeyer* m_pKeyer = nullptr;
  int m_nDeviceType = 0;
  int m_nKeyThreshold = 0;
  uint32_t m_nKeyFillColour = 0x000000;
  uint32_t m_nKeyedBackColour = 0;
  bool m_bPal = false;
  bool m_bKeyerWindowSet = false;
  bool m_bNavigating = false;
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
