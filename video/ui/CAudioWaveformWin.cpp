// The audio waveform window.
#include "video/ui/CAudioWaveformWin.h"

#include "document/CConfiguration.h"
#include "video/CVideoCtrl.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {
constexpr int IDC_ZOOM = 2138, IDC_AREA = 2139, IDC_MINUS = 2140, IDC_PLUS = 2141, IDC_POSITION = 2142;
// COLORREF values are 0x00BBGGRR.
QColor Ref(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

CAudioWaveformWin::CAudioWaveformWin(CVideoCtrl* pVideo, CConfiguration* pConfig, IReporter* pReporter)
    : CDialogExVisual(kTemplate), m_pVideo(pVideo), m_pConfig(pConfig), m_wave(pReporter) {
  setMinimumSize(200, 120);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // Without a configuration the zoom keeps its initial index of 5. The stored index is clamped to
  // 0..24 before it selects a row.
  if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(IDC_ZOOM))) {
    for (const WaveformZoomRow& z : kWaveformZoom) combo->addItem(z.pText);
    if (m_pConfig != nullptr) m_nZoom = std::clamp(m_pConfig->m_WaveformWinZoom, 0, 24);
    combo->setCurrentIndex(m_nZoom);
    // The activated signal reports choices of the user, not setCurrentIndex, so SetZoom can update
    // the combo box without calling itself again.
    QObject::connect(combo, &QComboBox::activated, this, [this](int i) { SetZoom(i); });
  }
  GetDlgItem(IDC_AREA)->installEventFilter(this);
  m_timer.setInterval(100);
  QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  // sliderMoved is emitted while the user drags. The setValue call in OnTimer therefore moves the
  // slider without seeking the video.
  if (auto* s = dynamic_cast<QSlider*>(GetDlgItem(IDC_POSITION)))
    QObject::connect(s, &QSlider::sliderMoved, this,
                     [this](int v) { m_pVideo->SetPosition(static_cast<uint32_t>(std::max(v, 0)), false, false); });
}

void CAudioWaveformWin::OnCommand(int nID) {
  if (nID == IDC_PLUS && m_nZoom < 24) SetZoom(m_nZoom + 1);
  if (nID == IDC_MINUS && m_nZoom > 0) SetZoom(m_nZoom - 1);
}

// Restores the stored place, size and zoom, then starts the timer that follows playback. The lower
// limits of 200 by 120 match the minimum size set in the constructor, so an empty stored rectangle
// still gives a usable window.
bool CAudioWaveformWin::ShowWaveform() {
  if (m_pConfig != nullptr) {
    const int w = std::max(m_pConfig->m_WaveformWinRight - m_pConfig->m_WaveformWinLeft, 200);
    const int h = std::max(m_pConfig->m_WaveformWinBottom - m_pConfig->m_WaveformWinTop, 120);
    move(m_pConfig->m_WaveformWinLeft, m_pConfig->m_WaveformWinTop);
    resize(w, h);
    SetZoom(std::clamp(m_pConfig->m_WaveformWinZoom, 0, 24));
  }
  // Set before show(), so that the resize event that comes with showing already builds a picture.
  // The SetZoom call above ran before it and, on a hidden window, asks for no relayout.
  m_bVisible = true;
  show();
  BuildPicture();
  m_timer.start();
  return true;
}

void CAudioWaveformWin::HideWaveform() {
  m_timer.stop();
  // Right and bottom are stored as position plus size, because ShowWaveform takes the size back as
  // a difference: left 100 and width 640 store 740, and 740 - 100 gives 640 again.
  if (m_pConfig != nullptr) {
    m_pConfig->m_WaveformWinLeft = pos().x();
    m_pConfig->m_WaveformWinTop = pos().y();
    m_pConfig->m_WaveformWinRight = pos().x() + width();
    m_pConfig->m_WaveformWinBottom = pos().y() + height();
    m_pConfig->m_WaveformWinOpen = 0;
  }
  hide();
  m_bVisible = false;
}

// Closing by the window frame takes the same path as HideWaveform, so the timer stops and the
// geometry is stored here too.
void CAudioWaveformWin::closeEvent(QCloseEvent* e) {
  HideWaveform();
  e->accept();
}

// The combo box, the plus and minus buttons and ShowWaveform meet here, which keeps index,
// configuration and combo box in step. The view range is not computed here: a visible window asks
// for new parameters through m_requestRelayout.
void CAudioWaveformWin::SetZoom(int nIndex) {
  m_nZoom = std::clamp(nIndex, 0, 24);
  if (m_pConfig != nullptr) m_pConfig->m_WaveformWinZoom = m_nZoom;
  if (auto* combo = dynamic_cast<QComboBox*>(GetDlgItem(IDC_ZOOM))) combo->setCurrentIndex(m_nZoom);
  if (m_bVisible && m_requestRelayout) m_requestRelayout();
}

// Keeps its own copy of the parameters. Equal ones are skipped unless bForce is set, which saves a
// rebuild. While the window is hidden they are just stored, and ShowWaveform draws them later.
void CAudioWaveformWin::SetParameters(const CAudioWaveformWinParameterList* pList, bool bForce) {
  if (pList == nullptr) return;
  if (!bForce && *pList == m_params) return;
  m_params = *pList;
  if (m_bVisible) BuildPicture();
}

// Without a m_getTracks callback an empty track list is passed on. The picture is rebuilt whatever
// the result, so it matches what m_wave holds after a failure as well.
int CAudioWaveformWin::LoadMovieWaveform(const std::string& strMovie) {
  const CMovieTrackList tracks = m_getTracks ? m_getTracks() : CMovieTrackList{};
  const int err = m_wave.LoadMovieWaveform(strMovie, tracks);
  if (m_bVisible) BuildPicture();
  return err;
}

void CAudioWaveformWin::resizeEvent(QResizeEvent* e) {
  CDialogExVisual::resizeEvent(e);
  const int w = width(), h = height();
  // The controls sit 4 pixels above the bottom; the slider stretches to 5 pixels from the right.
  for (int id : {IDC_MINUS, IDC_ZOOM, IDC_PLUS, IDC_POSITION}) {
    QWidget* c = GetDlgItem(id);
    c->move(c->x(), h - 4 - c->height());
  }
  QWidget* slider = GetDlgItem(IDC_POSITION);
  slider->resize(std::max(w - 5 - slider->x(), 10), slider->height());
  // The wave area takes what is left above the controls, so they must have been moved first. With
  // a window height of 400 and a combo box 24 high, the box sits at 372 and the area becomes 367
  // high.
  m_nWaveHeight = std::max(GetDlgItem(IDC_ZOOM)->y() - 5, 10);
  GetDlgItem(IDC_AREA)->setGeometry(0, 0, w, m_nWaveHeight);
  if (m_bVisible) BuildPicture();
}

// Takes the first step whose width in pixels holds the label and a gap of 8. At 20 pixels per
// second and a label 40 wide the room is 48: steps 1 and 2 give 20 and 40, step 5 gives 100 and is
// returned. A result of 0 means no labels, either for a scale that is not positive or when even an
// hour is too narrow.
int CAudioWaveformWin::LabelStepSeconds(double dPixelsPerSecond, int nLabelWidth) {
  static const int kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
  if (dPixelsPerSecond <= 0) return 0;
  const double room = nLabelWidth + 8;
  for (int s : kSteps)
    if (s * dPixelsPerSecond >= room) return s;
  return 0;
}

// Paints in layers from back to front, so the order of the blocks decides what covers what. The
// scale it leaves in m_dMsPerPixel is the one eventFilter uses to turn a click back into a time.
void CAudioWaveformWin::BuildPicture() {
  const int width = std::max(this->width(), 2);
  const int M = m_nWaveHeight;
  m_picture = QImage(width, M, QImage::Format_RGB32);
  m_picture.fill(Qt::black);
  QPainter p(&m_picture);
  // Each band takes a tenth of the height. With both bands on and M = 300, d is 30, the wave runs
  // from 30 to 269, is 240 high and has its centre at 150.
  const int d = M / 10;
  const int waveTop = m_params.m_bSpanBand ? d : 0;
  const int waveBottom = m_params.m_bTickBand ? M - d - 1 : M - 1;
  const int waveHeight = waveBottom - waveTop + 1;
  const int centre = waveTop + waveHeight / 2;
  const int32_t viewStart = m_params.m_nViewStart, viewEnd = m_params.m_nViewEnd;
  // Dividing by width - 1 puts the view's start on the first column and its end on the last: 10000
  // ms over 1001 columns are 10 ms each. An empty or reversed range falls back to 1, as the value
  // is a divisor below.
  m_dMsPerPixel = static_cast<double>(viewEnd - viewStart) / (width - 1);
  if (m_dMsPerPixel <= 0) m_dMsPerPixel = 1;
  auto column = [&](double ms) {
    return std::clamp(static_cast<int>(std::lround((ms - viewStart) / m_dMsPerPixel)), 0, width - 1);
  };
  // Spans and their reading-speed bars.
  static constexpr uint32_t kSpeedDefaults[4] = {0x0000FF, 0xFF4040, 0x00FFFF, 0x00FF00};
  // With -1 in both, the test for the current row fails at every column, so the wave stays in one
  // colour when no span is current.
  int curX1 = -1, curX2 = -1;
  for (const CAudioWaveformWinRowItem& s : m_params.m_spans) {
    if (s.m_strText.empty()) continue;
    const int x1 = column(s.m_nStart), x2 = column(s.m_nEnd);
    p.fillRect(x1, waveTop, x2 - x1 + 1, waveHeight, Ref(0x1E1E1E));
    // The bar leaves two pixels free on either side, so a span must be wider than 4 to have one.
    if (m_params.m_bSpanBand && s.m_nSpeedLevel >= 1 && s.m_nSpeedLevel <= 4 && x2 - x1 + 1 > 4) {
      const int y = d < 2 ? 0 : d <= 3 ? 1 : 2, h = d < 2 ? d : d <= 3 ? d - 2 : d - 4;
      uint32_t colour = kSpeedDefaults[s.m_nSpeedLevel - 1];
      if (m_pConfig != nullptr) {
        const int cfg[4] = {m_pConfig->m_ErrorColorWpmColor1, m_pConfig->m_ErrorColorWpmColor2,
                            m_pConfig->m_ErrorColorWpmColor3, m_pConfig->m_ErrorColorWpmColor4};
        colour = static_cast<uint32_t>(cfg[s.m_nSpeedLevel - 1]);
      }
      p.fillRect(x1 + 2, y, (x2 - x1 + 1) - 4, h, Ref(colour));
    }
    if (s.m_nRow == m_params.m_nCurrentRow) {
      curX1 = x1;
      curX2 = x2;
    }
  }
  // A line at every whole second.
  p.setPen(Ref(0x282828));
  // The division rounds towards zero. A start of 2500 begins at 2000, which lies left of the
  // picture and is skipped by the x > 0 test; a start of -1500 begins at -1000, inside the view.
  for (int64_t sec = (viewStart / 1000) * 1000; sec <= viewEnd; sec += 1000) {
    const int x = static_cast<int>(std::lround((sec - viewStart) / m_dMsPerPixel));
    if (x > 0 && x < width) p.drawLine(x, waveTop, x, waveBottom);
  }
  // The waveform.
  const std::vector<int16_t>& samples = m_wave.Samples();
  if (!samples.empty()) {
    // The larger of the two extremes is stretched to half the wave's height. With a height of 240
    // and a peak of 12000 the scale is 0.01, so a sample of 6000 lies 60 pixels above the centre.
    // Silence gives scale 0 and a flat line.
    const int32_t peak = std::max(m_wave.Largest(), -m_wave.Smallest());
    const double scale = peak > 0 ? waveHeight * 0.5 / peak : 0.0;
    auto yOf = [&](int32_t s) { return std::clamp(centre - static_cast<int>(std::lround(s * scale)), waveTop, waveBottom); };
    // Columns are in view time and samples in movie time, so the offset is taken off before the
    // time becomes an index. The result may lie outside the samples, and callers have to check it.
    auto indexOf = [&](int x) {
      return static_cast<int64_t>(std::lround((viewStart - m_params.m_nTimeOffset + x * m_dMsPerPixel) / 1000.0 *
                                              CAudioWaveform::kSamplesPerSecond));
    };
    int64_t prev = indexOf(0);
    QPoint last(0, prev >= 0 && prev < static_cast<int64_t>(samples.size()) ? yOf(samples[prev]) : centre);
    for (int x = 1; x < width; ++x) {
      p.setPen(x >= curX1 && x <= curX2 ? Ref(0x0000FF) : Ref(0x00FF00));
      const int64_t idx = indexOf(x);
      const bool inside = idx >= 0 && idx < static_cast<int64_t>(samples.size());
      const int y = inside ? yOf(samples[idx]) : centre;
      // When a column covers several samples, a vertical line from their lowest to their highest
      // keeps short peaks visible. Otherwise the column is joined to the previous point. The lower
      // bound of 0 matters when the sound begins inside the view and prev is still negative.
      if (inside && idx - prev > 1) {
        int32_t lo = samples[idx], hi = samples[idx];
        for (int64_t k = std::max<int64_t>(prev + 1, 0); k <= idx; ++k) {
          lo = std::min<int32_t>(lo, samples[k]);
          hi = std::max<int32_t>(hi, samples[k]);
        }
        p.drawLine(x, yOf(hi), x, yOf(lo));
      } else {
        p.drawLine(last, QPoint(x, y));
      }
      last = QPoint(x, y);
      prev = idx;
    }
  } else {
    p.setPen(Ref(0x00FF00));
    p.drawLine(0, centre, width - 1, centre);
  }
  // Span borders: the start dotted in dark green, the end in dark red.
  for (const CAudioWaveformWinRowItem& s : m_params.m_spans) {
    if (s.m_strText.empty()) continue;
    // These positions are not clamped as column() does it, so a border outside the view falls
    // outside the picture instead of sticking to its edge.
    const int x1 = static_cast<int>(std::lround((s.m_nStart - viewStart) / m_dMsPerPixel));
    const int x2 = static_cast<int>(std::lround((s.m_nEnd - viewStart) / m_dMsPerPixel));
    p.setPen(QPen(Ref(0x007800), 1, Qt::DotLine));
    if (x1 >= 0) p.drawLine(x1, waveTop, x1, waveBottom);
    p.setPen(QPen(Ref(0x000078), 1, Qt::DotLine));
    if (x2 < width) p.drawLine(x2, waveTop, x2, waveBottom);
  }
  // Shot changes as triangles in the bottom band.
  const int tick = M / 20;
  if (m_params.m_bTickBand && tick >= 1) {
    p.setPen(Ref(0x007878));
    // Centres the triangle in the bottom band: with M = 300, d is 30 and tick 15, so the tip is at
    // 277 and the base at 292.
    const int top = M - d + (d - tick) / 2;
    for (int32_t t : m_params.m_ticks) {
      // Shot changes are in movie time and need the offset added, whereas the spans are already in
      // view time.
      const int m = static_cast<int>(std::lround((m_params.m_nTimeOffset + t - viewStart) / m_dMsPerPixel));
      if (m - tick / 2 < 0 || m + tick / 2 >= width) continue;
      const QPoint tri[3] = {{m, top}, {m - tick / 2, top + tick}, {m + tick / 2, top + tick}};
      p.drawPolygon(tri, 3);
    }
  }
  // Labels: seconds at the bottom of the waveform, the spans' texts and row numbers.
  QFont font("Arial");
  font.setBold(true);
  // The size follows the height but gives way to a narrow window: a wave 240 high gives 13, and a
  // width of 400, below 35 * 13, reduces it to 11.
  int fh = waveHeight / 18;
  if (width < 35 * fh) fh = width / 35;
  font.setPixelSize(std::clamp(fh, 10, 24));
  p.setFont(font);
  p.setPen(Ref(0x5A5A5A));
  const double pxPerSecond = 1000.0 / m_dMsPerPixel;
  // Labels far enough apart that none runs into the next.
  const int labelWidth = QFontMetrics(font).horizontalAdvance(viewEnd >= 3600000 || viewStart <= -3600000 ? "-00:00:00" : "-00:00");
  const int step = LabelStepSeconds(pxPerSecond, labelWidth);
  if (step > 0) {
    const int64_t stepMs = static_cast<int64_t>(step) * 1000;
    // Steps back to the multiple at or before the view's start. With a step of 5 s and a start of
    // -7000 the division gives -5000, which is moved to -10000. That label starts left of the
    // picture, but its end may still show.
    int64_t first = (viewStart / stepMs) * stepMs;
    if (first > viewStart) first -= stepMs;
    for (int64_t sec = first; sec <= viewEnd; sec += stepMs) {
      const int x = static_cast<int>(std::lround((sec - viewStart) / m_dMsPerPixel));
      const int64_t t = std::llabs(sec) / 1000;
      char buf[32];
      if (t >= 3600)
        std::snprintf(buf, sizeof buf, "%s%02d:%02d:%02d", sec < 0 ? "-" : "", static_cast<int>(t / 3600),
                      static_cast<int>(t / 60 % 60), static_cast<int>(t % 60));
      else
        std::snprintf(buf, sizeof buf, "%s%02d:%02d", sec < 0 ? "-" : "", static_cast<int>(t / 60), static_cast<int>(t % 60));
      p.drawText(x + 2, waveBottom - 2, buf);
    }
  }
  for (const CAudioWaveformWinRowItem& s : m_params.m_spans) {
    const int x1 = column(s.m_nStart), x2 = column(s.m_nEnd);
    // A span of 5 pixels or less has no room for text once the margins are taken off.
    if (s.m_strText.empty() || x2 - x1 <= 5) continue;
    p.drawText(QRect(x1 + 2, waveTop + 2, x2 - x1 - 4, waveHeight / 2), Qt::TextWordWrap,
               QString::fromStdString(s.m_strText));
    p.drawText(x1 + 2, waveBottom - 4 - font.pixelSize(), QString("#%1").arg(s.m_nRow));
  }
  // The cursor at the playback position.
  const int32_t at = m_nPosition + m_params.m_nTimeOffset;
  if (at > viewStart && at < viewEnd) {
    const int x = static_cast<int>(std::lround((at - viewStart) / m_dMsPerPixel));
    // Inverting the pixels keeps the cursor visible on the black ground as well as on the wave;
    // the alpha byte is set again to stay opaque.
    for (int y = 0; y < M; ++y) m_picture.setPixel(x, y, ~m_picture.pixel(x, y) | 0xFF000000u);
  }
  // Painting ends before the brush takes the image, so no painter is active on it while it is
  // shared.
  p.end();
  if (QWidget* area = GetDlgItem(IDC_AREA)) {
    area->setAutoFillBackground(true);
    QPalette pal = area->palette();
    pal.setBrush(QPalette::Window, QBrush(m_picture));
    area->setPalette(pal);
    area->update();
  }
}

void CAudioWaveformWin::OnTimer() {
  auto* s = dynamic_cast<QSlider*>(GetDlgItem(IDC_POSITION));
  if (m_pVideo == nullptr || !m_pVideo->IsFileOpen()) {
    if (s != nullptr) s->hide();
    return;
  }
  int32_t dur = 0;
  // The range is set at the moment the slider reappears, once the duration can be read; until then
  // it stays hidden.
  if (s != nullptr && s->isHidden() && m_pVideo->GetDuration(&dur, false)) {
    s->setRange(0, dur);
    s->show();
  }
  int32_t ms = 0;
  // An unchanged position ends the tick here, so a paused video costs no rebuild.
  if (!m_pVideo->GetPositionChecked(&ms, false) || ms == m_nPosition) return;
  m_nPosition = ms;
  if (s != nullptr && !s->isSliderDown()) s->setValue(ms);
  m_wave.SetPlaybackPosition(ms);
  int32_t start = 0;
  // When the view has to scroll and a callback is set, the callback is left to bring new
  // parameters, and SetParameters then redraws. Otherwise the picture is rebuilt here to move the
  // cursor. The computed start itself is not used.
  if (m_wave.ComputeScrollStart(m_params.m_nViewStart, m_params.m_nViewEnd, m_params.m_nTimeOffset, &start) &&
      m_requestRelayout)
    m_requestRelayout();
  else
    BuildPicture();
}

bool CAudioWaveformWin::eventFilter(QObject* pWatched, QEvent* e) {
  if (pWatched == GetDlgItem(IDC_AREA) && e->type() == QEvent::MouseButtonPress && m_pVideo != nullptr) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton) {
      // The reverse of the drawing: column 200 at 10 ms per pixel, a view start of 5000 and an
      // offset of 1000 give 6000 ms in the movie. A negative time is raised to 0 before the
      // unsigned cast.
      const double ms = me->position().x() * m_dMsPerPixel + m_params.m_nViewStart - m_params.m_nTimeOffset;
      m_pVideo->SetPosition(static_cast<uint32_t>(std::max<long>(std::lround(ms), 0)), false, false);
      return true;
    }
  }
  return CDialogExVisual::eventFilter(pWatched, e);
}
