// The video control's window on Qt widgets.
#include "video/ui/CVideoWindow.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

// Registers the window as the control's host, so timer, show and repaint requests arrive here. The
// control is not owned and must outlive the window, because the destructor still calls it.
CVideoWindow::CVideoWindow(CVideoCtrl* pVideo, QWidget* pParent) : QWidget(pParent), m_pVideo(pVideo) {
  setObjectName(kWindowName);
  // Qt no longer erases the background, so paintEvent has to cover the whole rectangle itself,
  // hence its black fill.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_pVideo->SetHost(this);
  m_tick.setInterval(10);
  // The tick runs for the window's whole life and tests the state each time. Preview pictures are
  // repainted by this polling.
  QObject::connect(&m_tick, &QTimer::timeout, this, [this] {
    if (m_pVideo->IsFileOpen()) m_pVideo->OnIdle();
    if (m_pVideo->IsPreviewing()) update();
  });
  m_tick.start();
}

CVideoWindow::~CVideoWindow() {
  // Unhooked first, so the control holds no pointer to a window being destroyed. The timers have
  // no Qt parent and are deleted by hand.
  m_pVideo->SetHost(nullptr);
  for (auto& [id, t] : m_timers) delete t;
}

void CVideoWindow::SetTimer(int nId, int nMs) {
  // A new id gets a null entry, so its timer is created and connected once; later calls only
  // restart it with the new interval.
  QTimer*& t = m_timers[nId];
  if (t == nullptr) {
    t = new QTimer();
    QObject::connect(t, &QTimer::timeout, this, [this, nId] { m_pVideo->OnTimer(nId); });
  }
  t->start(nMs);
}

void CVideoWindow::KillTimer(int nId) {
  auto it = m_timers.find(nId);
  // The stopped timer stays in the map for reuse, and an unknown id is ignored.
  if (it != m_timers.end()) it->second->stop();
}

PreviewRect CVideoWindow::PictureRect() const {
  const PreviewRect area{0, 0, width(), height()};
  DecodedPicture pic;
  if (m_pVideo->GetPlayer() != nullptr && m_pVideo->GetPlayer()->GetPicture(&pic))
    return FitAspect(area, pic.nWidth, pic.nHeight);
  return area;
}

void CVideoWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  if (m_pVideo->IsPreviewing() && m_pVideo->GetCaptureDevices() != nullptr &&
      m_pVideo->GetCaptureDevices()->GetPicture(&px, &w, &h)) {
    // QImage wraps the pixels without copying, so px must stay alive and unchanged until the draw
    // is done.
    const QImage img(reinterpret_cast<const uchar*>(px.data()), w, h, w * 4, QImage::Format_ARGB32);
    const PreviewRect rc = FitAspect({0, 0, width(), height()}, w, h);
    p.drawImage(QRect(rc.left, rc.top, rc.Width(), rc.Height()), img);
    return;
  }
  CFfPlayer* player = m_pVideo->GetPlayer();
  if (player == nullptr || !player->HasVideo()) return;
  const PreviewRect rc = PictureRect();
  if (rc.Width() <= 0 || rc.Height() <= 0) return;
  // The frame scaled once by the decoder's scaler to the drawn size.
  if (!player->GetRgbPicture(&px, &w, &h, rc.Width(), rc.Height())) return;
  const QImage frame(reinterpret_cast<const uchar*>(px.data()), w, h, w * 4, QImage::Format_RGB32);
  // Drawn without scaling, since the picture was requested at the size of rc.
  p.drawImage(rc.left, rc.top, frame);
  if (player->OverlayShown()) {
    const PixelRect& src = player->OverlaySource();
    const NormalizedRect& dst = player->OverlayDest();
    const QImage surface(reinterpret_cast<const uchar*>(player->OverlayPixels().data()), CFfPlayer::kOverlayWidth,
                         CFfPlayer::kOverlayHeight, CFfPlayer::kOverlayWidth * 4, QImage::Format_ARGB32);
    // With rc.left 100, width 640 and dst from 0.25 to 0.75, the target starts at 260 and is 320
    // wide.
    const QRectF target(rc.left + dst.left * rc.Width(), rc.top + dst.top * rc.Height(),
                        (dst.right - dst.left) * rc.Width(), (dst.bottom - dst.top) * rc.Height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, surface, QRectF(src.left, src.top, src.right - src.left, src.bottom - src.top));
  }
}

void CVideoWindow::FillParent() {
  if (QWidget* p = parentWidget()) {
    p->installEventFilter(this);
    setGeometry(0, 0, p->width(), p->height());
  }
}

bool CVideoWindow::eventFilter(QObject* pWatched, QEvent* e) {
  if (pWatched == parentWidget() && e->type() == QEvent::Resize) setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
  // The resize is only observed, and the parent still handles it.
  return QWidget::eventFilter(pWatched, e);
}

void CVideoWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_onLeftClick)
    m_onLeftClick(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
  QWidget::mousePressEvent(e);
}
