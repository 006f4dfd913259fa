// The audio waveform window: the movie's sound over the view's time range with the caption rows as spans,
// shot changes as ticks, a ruler of seconds and a cursor that follows playback; a click seeks the video.
#pragma once

#include "ui/qt/CDialogExVisual.h"
#include "video/AudioWaveformParameters.h"
#include "video/CAudioWaveform.h"

#include <QImage>
#include <QTimer>

#include <functional>

class CConfiguration;
class CVideoCtrl;

class CAudioWaveformWin : public CDialogExVisual {
public:
  static constexpr int kTemplate = 434;

  CAudioWaveformWin(CVideoCtrl* pVideo, CConfiguration* pConfig, IReporter* pReporter = nullptr);

  bool ShowWaveform();
  void HideWaveform();
  void SetZoom(int nIndex);
  int GetZoom() const { return m_nZoom; }
  void SetParameters(const CAudioWaveformWinParameterList* pList, bool bForce);
  // Loads (building when needed) the movie's waveform for the view's sound-track selection.
  int LoadMovieWaveform(const std::string& strMovie);
  // Builds the picture for the current parameters and size; paints the cursor.
  void BuildPicture();
  const QImage& Picture() const { return m_picture; }
  const CAudioWaveformWinParameterList& Parameters() const { return m_params; }
  // The seconds between two time labels at a scale: the shortest of 1, 2, 5, 10, 15, 30 seconds, 1, 2, 5,
  // 10, 15, 30 minutes and 1 hour that leaves room for a label of that width and a gap.
  static int LabelStepSeconds(double dPixelsPerSecond, int nLabelWidth);
  double MsPerPixel() const { return m_dMsPerPixel; }
  // Timer 1: follows the video's position.
  void OnTimer();
  CAudioWaveform& Waveform() { return m_wave; }

  // The sound-track selection of the movie (the main view's), and the request for new parameters.
  std::function<CMovieTrackList()> m_getTracks;
  std::function<void()> m_requestRelayout;

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* pWatched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void OnCommand(int nID) override;

private:
  CVideoCtrl* m_pVideo;
  CConfiguration* m_pConfig;
  CAudioWaveform m_wave;
  CAudioWaveformWinParameterList m_params;
  QImage m_picture;
  QTimer m_timer;
  bool m_bVisible = false;
  int m_nZoom = 5;
  double m_dMsPerPixel = 1.0;
  int32_t m_nPosition = 0;
  int m_nWaveHeight = 312;
};
