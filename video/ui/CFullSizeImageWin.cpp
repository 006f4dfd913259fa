// The pop-up preview window.
#include "video/ui/CFullSizeImageWin.h"

#include "document/CConfiguration.h"
#include "ui/qt/CToggleButton.h"
#include "video/CVideoCtrl.h"
#include "video/render/IPreviewKeyer.h"
#include "video/ui/CCapPreviewWnd.h"
#include "video/ui/CVideoWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {
// Runs a resizable pop-up window that shows the video with the caption over it, along with a
// position slider, a counter and buttons. BuildWindow wires the controls once; ShowPreview
// restores the saved placement, lays the window out, prepares the keyer and starts the timer that
// follows the movie. RecalcLayout places everything from the window's size and takes the video in
// while the window is visible. Button presses leave through m_onButton. Cutting, freezing and key
// set-up happen only in IsKeyerMode, and m_bVisible and m_bLayingOut decide which move and resize
// events save the placement.
constexpr int IDC_SEPARATOR = 1010, IDC_THRESHOLD = 1014, IDC_PREVIEW = 117, IDC_POSITION = 2170, IDC_COUNTER = 2172;
constexpr int kBottomLeft[] = {2172, 2173};
constexpr int kCentreGroup[] = {2174, 2175, 2171, 2176, 2177};
constexpr int kRightGroup[] = {2178, 2179, 2180, 2181};
constexpr int kTopBarHeight = 29;  // down to the separator's bottom
}  // namespace

// Takes the top-left pixel as the transparent colour and clears each pixel that matches it. The
// comparison masks out alpha, so pixels of the same colour but different alpha go too. The
// conversion to ARGB32 is what allows a scan line to be read as QRgb values, and it leaves the
// caller's image untouched.
void DrawTransparentBitmap(QPainter& painter, int x, int y, const QImage& bitmap) {
  if (bitmap.isNull()) return;
  QImage img = bitmap.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = img.pixel(0, 0);
  for (int row = 0; row < img.height(); ++row) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(row));
    for (int col = 0; col < img.width(); ++col) {
      if ((line[col] & 0xFFFFFF) == (key & 0xFFFFFF)) line[col] = 0;
    }
  }
  painter.drawImage(x, y, img);
}

CFullSizeImageWin::CFullSizeImageWin(CVideoCtrl* pVideo, CConfiguration* pConfig)
    : CDialogExVisual(kTemplate), m_pVideo(pVideo), m_pConfig(pConfig) {
  setAcceptDrops(true);
  setSizeGripEnabled(true);
  m_timer.setInterval(100);
  QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  // The template's size is only the first one: the window is resizable down to its minimum.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  BuildWindow();
}

void CFullSizeImageWin::BuildWindow() {
  // The caption preview of kind 1 fills the video area; its caption area is the UHD raster.
  QWidget* host = GetDlgItem(IDC_PREVIEW);
  m_pPreview = new CCapPreviewWnd(host);
  m_pPreview->CreatePreview("FullSizePreviewWnd", 0, 0, kAreaWidth, kAreaHeight, IDC_PREVIEW);
  m_pPreview->CreateBitmap(kAreaWidth, kAreaHeight);
  m_pPreview->SetPreviewKind(1);
  // AttachVideo below fails without a video control, so the control has to be set first.
  m_pPreview->SetVideoCtrl(m_pVideo);
  m_pPreview->setGeometry(0, 0, host->width(), host->height());
  m_pPreview->AttachVideo();
  if (QSlider* t = ThresholdSlider()) {
    t->setToolTip("Key Threshold");
    QObject::connect(t, &QSlider::valueChanged, this, [this](int v) { OnThresholdChanged(v); });
  }
  if (QWidget* sep = GetDlgItem(IDC_SEPARATOR)) {
    sep->setAutoFillBackground(true);
    QPalette pal = sep->palette();
    pal.setColor(QPalette::Window, QColor(0x68, 0x68, 0x68));
    sep->setPalette(pal);
  }
  // The shared grey of the preview and waveform windows: text 0xFEFEFE on 0x686868.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x68, 0x68, 0x68));
  pal.setColor(QPalette::WindowText, QColor(0xFE, 0xFE, 0xFE));
  setPalette(pal);
  setAutoFillBackground(true);
  if (QSlider* s = PositionSlider()) {
    s->installEventFilter(this);
    // sliderMoved comes only from the operator's drag. valueChanged would also fire when OnTimer
    // sets the position, and playback would then keep seeking to itself.
    QObject::connect(s, &QSlider::sliderMoved, this, [this](int v) {
      m_pVideo->SetPosition(static_cast<uint32_t>(std::max(v, 0)), false, false);
    });
  }
  // Every panel button presses through to the main view.
  for (int id : {1011, 1012, 1013, 1015, 2171, 2173, 2174, 2175, 2176, 2177, 2178, 2179, 2180, 2181}) {
    if (auto* b = dynamic_cast<CToggleButton*>(GetDlgItem(id)))
      QObject::connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  // The minimum size: the top bar, 180 pixels of video, the slider and a row of buttons.
  const int button = GetDlgItem(2171)->height();
  const int slider = PositionSlider() != nullptr ? PositionSlider()->height() : 18;
  m_minTrack = QSize(300, kTopBarHeight + 180 + slider + 2 + button + 2);
  setMinimumSize(m_minTrack);
}

CFullSizeImageWin::~CFullSizeImageWin() { m_timer.stop(); }

QSlider* CFullSizeImageWin::PositionSlider() const { return dynamic_cast<QSlider*>(GetDlgItem(IDC_POSITION)); }

void CFullSizeImageWin::OnInitDialog() { RecalcLayout(); }

void CFullSizeImageWin::OnCommand(int nID) {
  // These four buttons are ignored while the output mode is not 0; the other ids pass in every
  // mode.
  if ((nID == 1011 || nID == 1012 || nID == 1013 || nID == 1015) && m_nOutputMode != 0) return;
  if (m_onButton) m_onButton(nID);
}

CVideoWindow* CFullSizeImageWin::VideoWindow() const {
  return m_pPreview != nullptr ? m_pPreview->GetVideoWindow() : nullptr;
}

QSlider* CFullSizeImageWin::ThresholdSlider() const { return dynamic_cast<QSlider*>(GetDlgItem(IDC_THRESHOLD)); }

// False while the keyer is closed, whatever the device type, so ShowPreview opens it before
// asking.
bool CFullSizeImageWin::IsKeyerMode() const {
  return m_pKeyer != nullptr && m_pKeyer->IsOpen() && (m_nDeviceType == 18 || m_nDeviceType == 31);
}

QRect CFullSizeImageWin::VideoAreaOnScreen() const {
  const QWidget* host = GetDlgItem(IDC_PREVIEW);
  const QRect r = host != nullptr ? host->geometry() : QRect(0, kTopBarHeight, width(), height() - kTopBarHeight);
  return QRect(mapToGlobal(r.topLeft()), r.size());
}

// Tells the keyer where the video area lies on the screen and, unless the window only moved,
// programs its keys and enables them. An adjustment is added to each edge: an area from 100 to 740
// with adjustments 2 and -3 is passed as 102 to 737. The right edge is left plus width because
// QRect::right() is one less.
void CFullSizeImageWin::SetupKeyer(bool bMoveOnly) {
  if (!IsKeyerMode()) return;
  const QRect area = VideoAreaOnScreen();
  int32_t l = 0, t = 0, r = 0, b = 0;
  m_pKeyer->GetPositionAdjustments(&l, &t, &r, &b);
  m_bKeyerWindowSet = m_pKeyer->SetWindow(area.left() + l, area.top() + t, area.left() + area.width() + r,
                                          area.top() + area.height() + b);
  if (bMoveOnly) return;
  const QPoint centre(area.left() + area.width() / 2, area.top() + area.height() / 2);
  const uint32_t back = m_pPreview != nullptr ? m_pPreview->GetBackColor() : 0;
  uint32_t colour = back;
  if (m_pKeyer->IsRs232()) {
    // The colour of the window's pixel at the centre.
    const QPoint local = mapFromGlobal(centre);
    const QImage img = grab(QRect(local, QSize(1, 1))).toImage();
    if (!img.isNull()) {
      const QRgb px = img.pixel(0, 0);
      // QRgb holds red above green above blue, while the preview's colours are 0x00BBGGRR, so the
      // bytes are swapped: red 0x12, green 0x34 and blue 0x56 give 0x563412.
      colour = static_cast<uint32_t>(qRed(px)) | static_cast<uint32_t>(qGreen(px)) << 8 |
               static_cast<uint32_t>(qBlue(px)) << 16;
    }
  }
  m_pKeyer->SetStandardKeyCenter(centre.x(), centre.y(), m_bPal, colour);
  // A threshold from 1 to 254 adds a second key, taken 5 pixels inside the area's top-left corner,
  // and selects key mode 2. Outside that range, as with 0 or 255, only the standard key is set and
  // the mode is 0.
  if (m_nKeyThreshold >= 1 && m_nKeyThreshold <= 254) {
    const int32_t x = area.left() + 5, y = area.top() + 5;
    if (m_pKeyer->IsRs232()) {
      m_pKeyer->SetTransparentKeyCenter(x, y, m_bPal, m_nKeyFillColour);
    } else if (m_pPreview != nullptr) {
      // The keyer samples the screen: the area shows the fill colour while it does.
      m_pPreview->SetBackColor(m_nKeyFillColour);
      // repaint draws at once; update would wait for the event loop, and the fill colour would not
      // be up when the keyer samples.
      m_pPreview->repaint();
      m_pKeyer->SetTransparentKeyCenter(x, y, m_bPal, m_nKeyFillColour);
      m_pPreview->SetBackColor(back);
      m_pPreview->repaint();
    }
    m_pKeyer->SetKeyMode(2);
  } else {
    m_pKeyer->SetKeyMode(0);
  }
  m_pKeyer->EnableKey();
  // EraseCaption compares this with the preview's colour to see whether the keys need setting up
  // again. It is the preview's own colour even when a grabbed pixel was used for the key.
  m_nKeyedBackColour = back;
}

// The output is cut to plain video while the threshold changes and back to the mix afterwards. A
// value the keyer already has is dropped, which spares the two cuts.
void CFullSizeImageWin::OnThresholdChanged(int nValue) {
  if (!IsKeyerMode() || nValue == m_pKeyer->GetThreshold()) return;
  m_pKeyer->CutModeVideo();
  m_pKeyer->SetThreshold(nValue);
  m_pKeyer->CutModeMix();
}

// The preview's caption is erased in every mode, but the keyer follows only in output mode 0. The
// full key set-up is repeated here if the background colour has changed since the keys were made.
void CFullSizeImageWin::EraseCaption() {
  if (m_pPreview != nullptr) m_pPreview->EraseCaption();
  if (!IsKeyerMode() || m_nOutputMode != 0) return;
  m_pKeyer->CutModeVideo();
  m_pKeyer->Freeze(false);
  if (m_pPreview != nullptr && m_pPreview->GetBackColor() != m_nKeyedBackColour) SetupKeyer(false);
}

void CFullSizeImageWin::ShowCaption(bool bEraseFirst) {
  if (m_pPreview != nullptr) m_pPreview->ShowCaption(bEraseFirst);
  if (!IsKeyerMode() || m_nOutputMode != 0) return;
  m_bNavigating = false;
  m_pKeyer->CutModeMix();
}

void CFullSizeImageWin::changeEvent(QEvent* e) {
  CDialogExVisual::changeEvent(e);
  // The keyer holds its picture while another window is in front.
  if (e->type() == QEvent::ActivationChange && m_bVisible && IsKeyerMode()) m_pKeyer->Freeze(!isActiveWindow());
}

bool CFullSizeImageWin::ShowPreview(int nMode) {
  // Set before RecalcLayout runs, since the layout attaches the video only to a visible window.
  m_bVisible = true;
  m_nOutputMode = nMode;
  // While this is up, a move or resize event neither saves the placement nor repositions the
  // keyer. Otherwise the event from move could store the new position together with the old size.
  m_bLayingOut = true;
  if (m_pConfig != nullptr) {
    const int w = std::max(m_pConfig->m_FullWinWidth, m_minTrack.width());
    const int h = std::max(m_pConfig->m_FullWinHeight, m_minTrack.height());
    move(m_pConfig->m_FullWinXPos, m_pConfig->m_FullWinYPos);
    resize(w, h);
  }
  m_bLayingOut = false;
  show();
  raise();
  RecalcLayout();
  // A keyer device's keyer is opened when it is not yet (over RS-232 for type 31).
  if ((m_nDeviceType == 18 || m_nDeviceType == 31) && m_pKeyer != nullptr && !m_pKeyer->IsOpen())
    m_pKeyer->Open(m_nDeviceType == 31);
  QSlider* threshold = ThresholdSlider();
  if (IsKeyerMode()) {
    m_pKeyer->CutModeVideo();
    m_pKeyer->Freeze(false);
    SetupKeyer(false);
    if (m_nOutputMode == 0) m_pKeyer->CutModeMix();
    if (threshold != nullptr) {
      // setRange and setValue would otherwise reach OnThresholdChanged, which could write a
      // clamped value to the keyer and cut the output.
      const QSignalBlocker block(threshold);
      threshold->setRange(0, 40);
      threshold->setValue(m_pKeyer->GetThreshold());
      threshold->show();
    }
  } else if (threshold != nullptr) {
    threshold->hide();
  }
  // Outside output mode the caption is shown again.
  if (m_nOutputMode == 0 && m_pPreview != nullptr) m_pPreview->ShowCaption(true);
  m_timer.start();
  // Called once directly so that the slider is right at once instead of after the first 100 ms.
  OnTimer();
  return true;
}

// Saves the placement while the window is still up, then takes the keyer back to plain video. The
// key mode is reset only when the threshold is in the range for which SetupKeyer chose mode 2.
void CFullSizeImageWin::HidePreview() {
  SavePlacement();
  if (m_bVisible && IsKeyerMode()) {
    if (m_nKeyThreshold >= 1 && m_nKeyThreshold <= 254) m_pKeyer->SetKeyMode(0);
    m_pKeyer->CutModeVideo();
  }
  if (m_pConfig != nullptr) m_pConfig->m_FullWinOpen = 0;
  m_timer.stop();
  hide();
  m_bVisible = false;
}

// pos() includes the window frame and width() and height() do not, which matches move() and
// resize() in ShowPreview, so the window does not creep between openings.
void CFullSizeImageWin::SavePlacement() {
  if (m_pConfig == nullptr || m_bLayingOut) return;
  m_pConfig->m_FullWinXPos = pos().x();
  m_pConfig->m_FullWinYPos = pos().y();
  m_pConfig->m_FullWinWidth = width();
  m_pConfig->m_FullWinHeight = height();
}

void CFullSizeImageWin::RecalcLayout() {
  const int w = width(), h = height();
  if (w <= 0 || h <= 0 || GetDlgItem(2171) == nullptr) return;
  const int bh = GetDlgItem(2171)->height();
  const int bw = GetDlgItem(2171)->width();
  const int by = h - 2 - bh;
  // Bottom left: the counter and the transcription button.
  GetDlgItem(kBottomLeft[0])->move(3, by);
  GetDlgItem(kBottomLeft[1])->move(3 + GetDlgItem(kBottomLeft[0])->width() + 3, by);
  // The right group ends 3 pixels from the right edge.
  const int gap = 2;
  // Four buttons with a gap of 2, without a gap after the last. For a window 800 wide and buttons
  // 30 wide, x is 800 - 3 - 128 + 2 = 671; the last button starts at 767 and ends at 797. The
  // button width is taken from item 2171 for all of them.
  int x = w - 3 - static_cast<int>(std::size(kRightGroup)) * (bw + gap) + gap;
  const int rightStart = x;
  for (int id : kRightGroup) {
    GetDlgItem(id)->move(x, by);
    x += bw + gap;
  }
  // The centre group is centred, clear of both other groups.
  const int centreWidth = static_cast<int>(std::size(kCentreGroup)) * (bw + gap) - gap;
  int cx = (w - centreWidth) / 2;
  // First kept 16 pixels left of the right group, then moved right of the left group. The left
  // limit comes last, so it wins when the window is too narrow for both.
  cx = std::min(cx, rightStart - 16 - centreWidth);
  cx = std::max(cx, GetDlgItem(kBottomLeft[1])->geometry().right() + 16);
  for (int id : kCentreGroup) {
    GetDlgItem(id)->move(cx, by);
    cx += bw + gap;
  }
  QSlider* s = PositionSlider();
  const int sh = s != nullptr ? s->height() : 0;
  if (s != nullptr) s->setGeometry(2, by - 2 - sh, w - 4, sh);
  const int videoBottom = by - 2 - sh - 2;
  GetDlgItem(IDC_SEPARATOR)->setGeometry(0, kTopBarHeight - 1, w, 1);
  QWidget* host = GetDlgItem(IDC_PREVIEW);
  // The area runs from under the top bar to 2 pixels above the slider. With a height of 600,
  // buttons of 24 and a slider of 18, by is 574 and the area ends at 552. It is kept at least one
  // pixel high.
  const PreviewRect area{0, kTopBarHeight, w, std::max(videoBottom, kTopBarHeight + 1)};
  host->setGeometry(area.left, area.top, area.Width(), area.Height());
  if (m_pPreview != nullptr) {
    m_pPreview->setGeometry(0, 0, area.Width(), area.Height());
    // The video comes back into this preview on every layout.
    if (m_bVisible) m_pPreview->AttachVideo();
    if (CVideoWindow* v = VideoWindow()) v->setGeometry(0, 0, area.Width(), area.Height());
  }
  setWindowTitle(QString::fromStdString(TitleText()));
}

// The frame size is used until the player has a picture with real dimensions. Either kind of slash
// ends the folder part, so "/media/clip.mp4" at 1920 by 1080 gives "clip.mp4 (1920 x 1080)".
std::string CFullSizeImageWin::TitleText() const {
  char size[48];
  int w = m_frameSize.Width(), h = m_frameSize.Height();
  // With a movie open, the size of its pictures.
  if (m_pVideo != nullptr && m_pVideo->IsFileOpen())
    if (const CFfPlayer* player = m_pVideo->GetPlayer()) {
      DecodedPicture picture;
      if (player->GetPicture(&picture) && picture.nWidth > 0 && picture.nHeight > 0) {
        w = picture.nWidth;
        h = picture.nHeight;
      }
    }
  std::snprintf(size, sizeof size, " (%d x %d)", w, h);
  if (m_pVideo != nullptr && m_pVideo->IsFileOpen()) {
    std::string path = m_pVideo->GetMoviePath();
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) path = path.substr(slash + 1);
    return path + size;
  }
  return std::string("Pop-Up Preview Window") + size;
}

void CFullSizeImageWin::SetPreviewSizes(int nAreaWidth, int nAreaHeight, int nFrameWidth, int nFrameHeight) {
  m_area = {0, 0, nAreaWidth, nAreaHeight};
  m_frameSize = {0, 0, nFrameWidth, nFrameHeight};
  setWindowTitle(QString::fromStdString(TitleText()));
}

void CFullSizeImageWin::SetCounterText(const std::string& strText) {
  if (strText == m_strCounter) return;
  m_strCounter = strText;
  SetDlgItemText(IDC_COUNTER, strText);
}

void CFullSizeImageWin::SetButtonState(int nID, bool bState) {
  if (auto* b = dynamic_cast<CToggleButton*>(GetDlgItem(nID))) b->SetChecked(bState);
}

// Polls the movie ten times a second. m_bSliderShown marks that the title and range were set for
// the open movie; it is cleared when no movie is open, so the next one sets them again. If the
// duration cannot be read, the range stays as it was.
void CFullSizeImageWin::OnTimer() {
  QSlider* s = PositionSlider();
  if (s == nullptr) return;
  if (m_pVideo == nullptr || !m_pVideo->IsFileOpen()) {
    s->hide();
    m_bSliderShown = false;
    return;
  }
  if (!m_bSliderShown) {
    // A movie opened since: the title names it and its size.
    setWindowTitle(QString::fromStdString(TitleText()));
    int32_t dur = 0;
    if (m_pVideo->GetDuration(&dur, false)) s->setRange(0, dur);
    s->setPageStep(0);
    s->show();
    m_bSliderShown = true;
  }
  int32_t ms = 0;
  // While the operator holds the handle the movie's position is not written, or playback would
  // pull the handle away.
  if (!s->isSliderDown() && m_pVideo->GetPositionChecked(&ms, false)) s->setValue(ms);
}

// Setting the value does not seek, because only sliderMoved is connected to the video, so the
// position is also set explicitly. With a maximum of 60000, a fraction of 0.25 goes to 15000.
void CFullSizeImageWin::ClickSliderAt(double dFraction) {
  QSlider* s = PositionSlider();
  if (s == nullptr || m_pVideo == nullptr) return;
  dFraction = std::clamp(dFraction, 0.0, 1.0);
  const int pos = static_cast<int>(s->maximum() * dFraction);
  s->setValue(pos);
  m_pVideo->SetPosition(static_cast<uint32_t>(pos), false, false);
}

// A left press beside the handle jumps there instead of moving by a page, and returning true keeps
// the slider from handling it too. A press on the handle goes through and starts a normal drag.
bool CFullSizeImageWin::eventFilter(QObject* pWatched, QEvent* e) {
  QSlider* s = PositionSlider();
  if (pWatched == s && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
    if (me->button() == Qt::LeftButton && !handle.contains(me->position().toPoint())) {
      // The channel spans the slider less half a handle on each side.
      const double left = handle.width() / 2.0, width = s->width() - handle.width();
      ClickSliderAt(width > 0 ? (me->position().x() - left) / width : 0.0);
      return true;
    }
  }
  return CDialogExVisual::eventFilter(pWatched, e);
}

void CFullSizeImageWin::resizeEvent(QResizeEvent* e) {
  CDialogExVisual::resizeEvent(e);
  RecalcLayout();
  // Resizes before the window is first shown, such as the one to the template's size, must not
  // overwrite the stored placement.
  if (m_bVisible) SavePlacement();
}

void CFullSizeImageWin::moveEvent(QMoveEvent* e) {
  CDialogExVisual::moveEvent(e);
  if (m_bVisible) SavePlacement();
  // Only the keyer's window has to follow a move; the keys stay as they are.
  if (m_bVisible && !m_bLayingOut) SetupKeyer(true);
}

void CFullSizeImageWin::closeEvent(QCloseEvent* e) {
  SavePlacement();
  m_bVisible = false;
  m_timer.stop();
  if (m_onButton) m_onButton(0);  // the preview window changed
  e->accept();
}

void CFullSizeImageWin::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CFullSizeImageWin::dropEvent(QDropEvent* e) {
  const QList<QUrl> urls = e->mimeData()->urls();
  // Without a handler the drop is ignored, and of several dropped items only the first is used.
  if (urls.isEmpty() || !m_onDroppedMovie) return;
  std::string path = urls.front().toLocalFile().toStdString();
  if (path.size() > 2048) path.resize(2048);
  m_onDroppedMovie(path);
}
