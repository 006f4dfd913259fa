// The caption preview window.
#include "video/ui/CCapPreviewWnd.h"

#include "video/CVideoCtrl.h"
#include "video/ui/CVideoWindow.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <map>

namespace {

// The one window of each video control, whichever preview holds it.
std::map<const CVideoCtrl*, QPointer<CVideoWindow>>& VideoWindows() {
  static std::map<const CVideoCtrl*, QPointer<CVideoWindow>> windows;
  return windows;
}

QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

CCapPreviewWnd::CCapPreviewWnd(QWidget* pParent) : QWidget(pParent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// The shared video window goes with the preview that holds it (the next preview to attach the video makes
// a new one): an orphan would outlive the video control it draws.
CCapPreviewWnd::~CCapPreviewWnd() = default;

bool CCapPreviewWnd::CreatePreview(const std::string& strName, int32_t nLeft, int32_t nTop, int32_t nRight,
                                   int32_t nBottom, int nId) {
  if (nRight <= nLeft || nBottom <= nTop) return false;
  setObjectName(QString::fromStdString(strName));
  m_nId = nId;
  setGeometry(nLeft, nTop, nRight - nLeft, nBottom - nTop);
  m_area = {0, 0, nRight - nLeft, nBottom - nTop};
  m_margin = m_area;
  show();
  return true;
}

void CCapPreviewWnd::FillParent() {
  if (QWidget* p = parentWidget()) {
    setGeometry(p->rect());
    p->installEventFilter(this);
  }
}

bool CCapPreviewWnd::eventFilter(QObject* pWatched, QEvent* e) {
  if (pWatched == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(pWatched, e);
}

bool CCapPreviewWnd::CreateBitmap(int32_t nWidth, int32_t nHeight) {
  if (!m_caption.CreateArea(nWidth, nHeight)) return false;
  m_caption.bitmap.FillRect(0, 0, nWidth, nHeight, m_nBackColor);
  return true;
}

CVideoWindow* CCapPreviewWnd::GetVideoWindow() const {
  if (m_pVideo == nullptr) return nullptr;
  const auto it = VideoWindows().find(m_pVideo);
  return it != VideoWindows().end() ? it->second.data() : nullptr;
}

bool CCapPreviewWnd::AttachVideo() {
  if (m_pVideo == nullptr) return false;
  CVideoWindow* w = GetVideoWindow();
  bool visible;
  if (w == nullptr) {
    w = new CVideoWindow(m_pVideo, this);
    w->setProperty("controlId", kVideoWindowId);
    VideoWindows()[m_pVideo] = w;
    visible = m_pVideo->IsVideoShown() || m_pVideo->IsPreviewing();
  } else {
    // The window keeps the visibility the control gave it (a new parent would hide it).
    visible = !w->isHidden();
  }
  m_pVideo->SetTag(m_nKind);
  if (w->parentWidget() != this) w->setParent(this);
  w->setGeometry(rect());
  w->setVisible(visible);
  w->raise();
  UpdateOverlay();
  w->update();
  return true;
}

bool CCapPreviewWnd::IsVideoShown() const {
  const CVideoWindow* w = GetVideoWindow();
  return m_pVideo != nullptr && m_pVideo->IsActive() && w != nullptr && w->parentWidget() == this;
}

bool CCapPreviewWnd::IsVideoOwner() const { return m_pVideo != nullptr && m_pVideo->GetTag() == m_nKind; }

void CCapPreviewWnd::SetAreaRect(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
  m_area = {nLeft, nTop, nRight, nBottom};
  RecalcMarginRect();
}

bool CCapPreviewWnd::SetMargins(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
  m_margins[0] = nLeft;
  m_margins[1] = nTop;
  m_margins[2] = nRight < 0 ? nLeft : nRight;
  m_margins[3] = nBottom < 0 ? nTop : nBottom;
  RecalcMarginRect();
  return true;
}

void CCapPreviewWnd::RecalcMarginRect() {
  PreviewRect rc = m_area;
  rc.left += m_margins[0];
  rc.top += m_margins[1];
  rc.right -= m_margins[2];
  rc.bottom -= m_margins[3];
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  m_margin = rc;
}

void CCapPreviewWnd::SetShowMarginFrame(bool b) {
  m_bShowFrame = b;
  update();
}

void CCapPreviewWnd::SetBackColor(uint32_t nColour) {
  m_nBackColor = nColour & 0xFFFFFF;
  update();
}

void CCapPreviewWnd::SetCaptionBounds(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
  m_caption.bounds = {nLeft, nTop, nRight, nBottom};
}

void CCapPreviewWnd::ConstrainRect(PreviewRect& rc) const {
  if (rc.Width() <= 0 || rc.Height() <= 0) return;
  // Wider or taller than the area: the area's edges.
  if (rc.Width() > m_area.Width()) {
    rc.left = m_area.left;
    rc.right = m_area.right;
  }
  if (rc.Height() > m_area.Height()) {
    rc.top = m_area.top;
    rc.bottom = m_area.bottom;
  }
  // Inside the margins: the left edge wins over the right, the bottom over the top.
  const int32_t w = rc.Width(), h = rc.Height();
  if (rc.right > m_margin.right) rc.left = m_margin.right - w;
  if (rc.left < m_margin.left) rc.left = m_margin.left;
  if (rc.top < m_margin.top) rc.top = m_margin.top;
  if (rc.top + h > m_margin.bottom) rc.top = m_margin.bottom - h;
  rc.right = rc.left + w;
  rc.bottom = rc.top + h;
}

bool CCapPreviewWnd::SetCaptionPos(int32_t x, int32_t y, bool bShow) {
  const RenderRect& b = m_caption.bounds;
  m_placed = {x, y, x + b.Width(), y + b.Height()};
  ConstrainRect(m_placed);
  if (bShow) ShowCaption(true);
  return true;
}

void CCapPreviewWnd::ShowCaption(bool) {
  if (m_placed.Width() <= 0 || m_placed.Height() <= 0) return;
  m_bCaptionVisible = true;
  UpdateOverlay();
  update();
}

void CCapPreviewWnd::EraseCaption() {
  if (!m_bCaptionVisible) return;
  m_bCaptionVisible = false;
  UpdateOverlay();
  update();
}

void CCapPreviewWnd::ClearCaption() {
  m_bCaptionVisible = false;
  UpdateOverlay();
  update();
}

QRect CCapPreviewWnd::ScaleRect(const PreviewRect& rc) const {
  if (!IsFullSize() || m_area.Width() <= 0 || m_area.Height() <= 0)
    return QRect(rc.left, rc.top, rc.Width(), rc.Height());
  // The area keeps its aspect inside the client rectangle.
  const PreviewRect fit = FitAspect({0, 0, width(), height()}, m_area.Width(), m_area.Height());
  const double fx = static_cast<double>(fit.Width()) / m_area.Width();
  const double fy = static_cast<double>(fit.Height()) / m_area.Height();
  auto sx = [&](int32_t v) { return fit.left + static_cast<int>((v - m_area.left) * fx + 0.5); };
  auto sy = [&](int32_t v) { return fit.top + static_cast<int>((v - m_area.top) * fy + 0.5); };
  return QRect(QPoint(sx(rc.left), sy(rc.top)), QPoint(sx(rc.right) - 1, sy(rc.bottom) - 1));
}

std::vector<uint32_t> CCapPreviewWnd::CaptionOverlayPixels() const {
  const RenderRect& b = m_caption.bounds;
  const int32_t w = std::min(b.Width(), m_caption.bitmap.Width()), h = std::min(b.Height(), m_caption.bitmap.Height());
  std::vector<uint32_t> px;
  if (w <= 0 || h <= 0) return px;
  px.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = m_caption.bitmap.GetPixel(x, y) & 0xFFFFFF;  // 0x00BBGGRR
      const uint32_t argb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16);
      px.push_back(c == m_nBackColor ? 0 : 0xFF000000u | argb);
    }
  }
  return px;
}

void CCapPreviewWnd::UpdateOverlay() {
  if (m_pVideo == nullptr || !IsVideoOwner() || GetVideoWindow() == nullptr) return;
  if (!m_bCaptionVisible || m_area.Width() <= 0 || m_area.Height() <= 0) {
    m_pVideo->ClearOverlayBitmap();
    return;
  }
  const std::vector<uint32_t> px = CaptionOverlayPixels();
  const RenderRect& b = m_caption.bounds;
  const PixelRect src{0, 0, b.Width(), b.Height()};
  auto fx = [&](int32_t v) { return static_cast<float>(v - m_area.left) / static_cast<float>(m_area.Width()); };
  auto fy = [&](int32_t v) { return static_cast<float>(v - m_area.top) / static_cast<float>(m_area.Height()); };
  const NormalizedRect dest{fx(m_placed.left), fy(m_placed.top), fx(m_placed.right), fy(m_placed.bottom)};
  if (px.empty() || m_pVideo->SetOverlayBitmap(true, px.data(), px.size(), src, dest) != 0)
    m_pVideo->ClearOverlayBitmap();
}

void CCapPreviewWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FromColorRef(m_nBackColor));
  // Over video the video window paints frame and caption.
  if (IsVideoShown()) return;
  if (m_bCaptionVisible && !m_caption.bitmap.IsEmpty()) {
    const std::vector<uint32_t> px = CaptionOverlayPixels();
    const RenderRect& b = m_caption.bounds;
    const QImage img(reinterpret_cast<const uchar*>(px.data()), b.Width(), b.Height(), b.Width() * 4,
                     QImage::Format_ARGB32);
    p.drawImage(ScaleRect(m_placed), img);
  }
  if (m_bShowFrame) {
    p.setPen(FromColorRef(m_nFrameColor));
    p.drawRect(ScaleRect(m_margin).adjusted(0, 0, -1, -1));
  }
}

void CCapPreviewWnd::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (CVideoWindow* w = GetVideoWindow(); w != nullptr && w->parentWidget() == this) w->setGeometry(rect());
}
