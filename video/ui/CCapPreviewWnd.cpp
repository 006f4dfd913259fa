// The caption preview window.
#include "video/ui/CCapPreviewWnd.h"

#include "ui/qt/CUiLoop.h"
#include "video/CVideoCtrl.h"
#include "video/render/PreviewRules.h"
#include "video/ui/CVideoWindow.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The one window of each video control, whichever preview holds it.
std::map<const CVideoCtrl*, QPointer<CVideoWindow>>& VideoWindows() {
  // The QPointer turns null when its window is destroyed, so an entry left in the map reads as no
  // window and AttachVideo makes a new one.
  static std::map<const CVideoCtrl*, QPointer<CVideoWindow>> windows;
  return windows;
}

QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Swaps red and blue and puts the alpha on top: red, 0x0000FF as a COLORREF, becomes 0xFFFF0000
// with alpha 255.
uint32_t ArgbOf(uint32_t colorRef, uint32_t alpha) {
  const uint32_t c = colorRef & 0xFFFFFF;  // 0x00BBGGRR
  return alpha << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16);
}

// An empty rectangle would count as a point at its own coordinates and stretch the result, so
// OverlayRect calls this just when both parts exist.
PreviewRect Union(const PreviewRect& a, const PreviewRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

// The attribute tells Qt not to erase the background first, so paintEvent has to fill the whole
// window, which it does as its first step.
CCapPreviewWnd::CCapPreviewWnd(QWidget* pParent) : QWidget(pParent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// The shared video window goes with the preview that holds it (the next preview to attach the video makes
// a new one): an orphan would outlive the video control it draws.
CCapPreviewWnd::~CCapPreviewWnd() = default;

bool CCapPreviewWnd::CreatePreview(const std::string& strName, int32_t nLeft, int32_t nTop, int32_t nRight,
                                   int32_t nBottom, int nId) {
  // An empty or reversed rectangle is refused before anything is changed.
  if (nRight <= nLeft || nBottom <= nTop) return false;
  setObjectName(QString::fromStdString(strName));
  m_nId = nId;
  setGeometry(nLeft, nTop, nRight - nLeft, nBottom - nTop);
  // The area starts at 0,0 in the preview's own coordinates and, with no margins applied yet, is
  // the margin rectangle too. Both must stand before RecalcScale reads the area.
  m_area = {0, 0, nRight - nLeft, nBottom - nTop};
  m_margin = m_area;
  show();
  RecalcScale();
  return true;
}

// Fills the parent now, and the filter repeats it on each later resize of the parent. Without a
// parent nothing happens.
void CCapPreviewWnd::FillParent() {
  if (QWidget* p = parentWidget()) {
    setGeometry(p->rect());
    p->installEventFilter(this);
  }
}

bool CCapPreviewWnd::eventFilter(QObject* pWatched, QEvent* e) {
  if (pWatched == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // Over video the video window takes the mouse: a drag of the caption starts there too.
  // The video window is looked up for mouse events only: the events its own destruction sends reach this filter
  // while it is no longer a video window.
  const bool bMouse = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
                      e->type() == QEvent::MouseButtonRelease;
  const CVideoWindow* video = bMouse ? GetVideoWindow() : nullptr;
  // A preview that held the window earlier may still be installed as a filter on it. The parent
  // test makes that one ignore the mouse.
  if (video != nullptr && pWatched == video && video->parentWidget() == this) {
    auto* me = static_cast<QMouseEvent*>(e);
    const QPoint pt = video->mapTo(this, me->position().toPoint());
    if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
      BeginDrag(pt);
      // BeginDrag sets m_bDragging for a press outside the caption too, so the press is consumed
      // here and the release reaches EndDrag, which reports it as a click.
      return m_bDragging;
    }
    if (e->type() == QEvent::MouseMove && m_bDragging) {
      DragTo(pt);
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton && m_bDragging) {
      EndDrag(pt);
      return true;
    }
  }
  return QWidget::eventFilter(pWatched, e);
}

bool CCapPreviewWnd::CreateBitmap(int32_t nWidth, int32_t nHeight) {
  if (!m_caption.CreateArea(nWidth, nHeight)) return false;
  // The background colour doubles as the transparent key when the caption has no coverage, so a
  // fresh bitmap shows nothing over video until something is drawn.
  m_caption.bitmap.FillRect(0, 0, nWidth, nHeight, m_nBackColor);
  RecalcMarginRect();
  return true;
}

// Null stands both for a window not yet made and for one already destroyed.
CVideoWindow* CCapPreviewWnd::GetVideoWindow() const {
  if (m_pVideo == nullptr) return nullptr;
  const auto it = VideoWindows().find(m_pVideo);
  return it != VideoWindows().end() ? it->second.data() : nullptr;
}

// Moves the control's one video window into this preview, or creates it. The visibility has to be
// read before setParent, which hides a widget, and is put back afterwards.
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
  // The tag makes this preview the owner. It must be set before UpdateOverlay, which does nothing
  // for a preview that is not the owner.
  m_pVideo->SetTag(m_nKind);
  if (w->parentWidget() != this) w->setParent(this);
  w->removeEventFilter(this);
  w->installEventFilter(this);
  w->setGeometry(rect());
  w->setVisible(visible);
  w->raise();
  RecalcScale();
  UpdateOverlay();
  w->update();
  return true;
}

// Asks whether the running video's window sits in this very preview. IsVideoOwner compares the
// control's tag instead, and UpdateOverlay relies on that.
bool CCapPreviewWnd::IsVideoShown() const {
  const CVideoWindow* w = GetVideoWindow();
  return m_pVideo != nullptr && m_pVideo->IsActive() && w != nullptr && w->parentWidget() == this;
}

bool CCapPreviewWnd::IsVideoOwner() const { return m_pVideo != nullptr && m_pVideo->GetTag() == m_nKind; }

void CCapPreviewWnd::SetDeviceContext(bool bLine21Device, bool bHasDocument, int nVideoMode) {
  m_bLine21 = bLine21Device;
  m_bHasDocument = bHasDocument;
  m_nVideoMode = nVideoMode;
  // Both results depend on the line-21 flag, so they are computed after the members are set.
  // Nothing is repainted here.
  RecalcMarginRect();
  RecalcScale();
}

void CCapPreviewWnd::SetAreaRect(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
  m_area = {nLeft, nTop, nRight, nBottom};
  // The margin rectangle and the scale derive from the area and would be stale without these
  // calls. A caption already placed keeps its position until it is next placed or dragged.
  RecalcMarginRect();
  RecalcScale();
}

bool CCapPreviewWnd::SetMargins(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
  m_margins[0] = nLeft;
  m_margins[1] = nTop;
  // A negative right or bottom margin repeats its opposite: 10, 20, -1, -1 becomes 10, 20, 10, 20.
  m_margins[2] = nRight < 0 ? nLeft : nRight;
  m_margins[3] = nBottom < 0 ? nTop : nBottom;
  RecalcMarginRect();
  return true;
}

void CCapPreviewWnd::RecalcMarginRect() {
  // The small preview lays subtitles out over its whole client area.
  PreviewRect rc = !IsFullSize() && !m_bLine21 && width() > 0 && height() > 0 ? PreviewRect{0, 0, width(), height()}
                                                                               : m_area;
  // An area of 720 by 480 with margins of 10 and 20 on both sides gives 10, 20, 710, 460.
  rc.left += m_margins[0];
  rc.top += m_margins[1];
  rc.right -= m_margins[2];
  rc.bottom -= m_margins[3];
  // Margins larger than the area cross over. With a width of 100 and 60 on each side the edges are
  // 60 and 40, and the swap makes them 40 and 60, so the size does not become negative.
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  m_margin = rc;
  m_caption.margins = {rc.left, rc.top, rc.right, rc.bottom};
}

void CCapPreviewWnd::SetShowMarginFrame(bool b) {
  m_bShowFrame = b;
  // The frame has two outlets: the overlay bitmap while video covers the preview, and paintEvent
  // otherwise. Both are refreshed.
  UpdateOverlay();
  update();
}

// The result tells whether the frame is switched on, not whether it was painted: with four zero
// margins it returns TRUE without redrawing.
bool CCapPreviewWnd::RedrawFrame() {
  if (!m_bShowFrame) return false;
  if (m_margins[0] == 0 && m_margins[1] == 0 && m_margins[2] == 0 && m_margins[3] == 0) return true;
  UpdateOverlay();
  repaint();
  return true;
}

void CCapPreviewWnd::SetBackColor(uint32_t nColour) {
  // The top byte is cut off because CaptionOverlayPixels compares this value with pixels masked
  // the same way.
  m_nBackColor = nColour & 0xFFFFFF;
  update();
}

// The three lists run in parallel, entry i of each describing the same pixel, so they are emptied
// together.
void CCapPreviewWnd::ClearPixelLists() {
  m_caption.pixelX.clear();
  m_caption.pixelY.clear();
  m_caption.pixelColour.clear();
}

void CCapPreviewWnd::SetCaptionBounds(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom) {
  m_caption.bounds = {nLeft, nTop, nRight, nBottom};
}

// Moves a rectangle inside the margins, keeping its size unless it exceeds the area. An empty one
// is left alone.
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
  // With margins at 10 and 710, a caption 100 wide placed at 650 moves to 610. One 705 wide first
  // goes to 5 and then to 10, so it keeps its width and reaches past the right margin.
  if (rc.right > m_margin.right) rc.left = m_margin.right - w;
  if (rc.left < m_margin.left) rc.left = m_margin.left;
  if (rc.top < m_margin.top) rc.top = m_margin.top;
  if (rc.top + h > m_margin.bottom) rc.top = m_margin.bottom - h;
  rc.right = rc.left + w;
  rc.bottom = rc.top + h;
}

bool CCapPreviewWnd::SetCaptionPos(int32_t x, int32_t y, bool bShow) {
  // The bounds supply the size here; the position comes from x and y and is then corrected by
  // ConstrainRect.
  const RenderRect& b = m_caption.bounds;
  m_placed = {x, y, x + b.Width(), y + b.Height()};
  ConstrainRect(m_placed);
  if (bShow) ShowCaption(true);
  return true;
}

// Measured on the placed rectangle, so after SetCaptionPos or a drag it reflects the corrected
// position, not the requested one.
float CCapPreviewWnd::GetHorzPosition() const {
  return PreviewPositionOf(m_placed.left, m_placed.right, m_margin.left, m_margin.right);
}

float CCapPreviewWnd::GetVertPosition() const {
  return PreviewPositionOf(m_placed.top, m_placed.bottom, m_margin.top, m_margin.bottom);
}

void CCapPreviewWnd::ShowCaption(bool) {
  // A caption that has not been placed, or has no size, leaves the visible flag and the screen as
  // they were.
  if (m_placed.Width() <= 0 || m_placed.Height() <= 0) return;
  m_bCaptionVisible = true;
  UpdateOverlay();
  repaint();
}

void CCapPreviewWnd::EraseCaption() {
  if (!m_bCaptionVisible) return;
  m_bCaptionVisible = false;
  UpdateOverlay();
  repaint();
}

// Unlike EraseCaption this refreshes the overlay and the window even when the caption is already
// hidden.
void CCapPreviewWnd::ClearCaption() {
  m_bCaptionVisible = false;
  UpdateOverlay();
  repaint();
}

int32_t CCapPreviewWnd::GetSideOffsetOfArea(const PreviewRect& rc) const {
  return PreviewSideOffset(rc, m_bHasDocument, m_nVideoMode, m_bLine21, IsFullSize());
}

PreviewRect CCapPreviewWnd::FitAspect(const PreviewRect& rc) {
  const bool wide = m_bHasDocument && IsWideVideoMode(m_nVideoMode);
  m_fitSource = rc;
  // The leading :: is needed because the member of the same name hides the free function here.
  // Source and result are both kept, since RecalcScale needs the distance between their left
  // edges.
  m_fit = ::FitAspect(rc, wide ? 16 : 4, wide ? 9 : 3);
  return m_fit;
}

// Must run after a change to the window size, the area or the device context. A small preview gets
// just an offset and keeps scale 1; the full-size one also gets the fitted picture.
void CCapPreviewWnd::RecalcScale() {
  m_nSideOffset = GetSideOffsetOfArea(m_area);
  m_nDrawOffset = m_nSideOffset;
  if (!IsFullSize()) return;
  FitAspect({0, 0, std::max(width(), 1), std::max(height(), 1)});
  // A 4:3 caption raster in the middle of the 16:9 picture.
  m_nDrawOffset = m_bLine21 && (!m_bHasDocument || IsWideVideoMode(m_nVideoMode)) ? m_fit.Width() / 8 : 0;
  // Adds the empty strip left of the fitted picture, so the offset counts from the window's edge.
  m_nDrawOffset += m_fit.left - m_fitSource.left;
}

double CCapPreviewWnd::ScaleX() const {
  // Returning 1.0 for an empty area avoids a division by zero.
  if (!IsFullSize() || m_area.Width() <= 0) return 1.0;
  // A 4:3 raster fills three quarters of a 16:9 picture: of 1600 pixels it takes 1200, which for
  // an area 720 wide is a factor of about 1.67. The 200 left over on each side are the eighth used
  // in RecalcScale.
  const double w = m_bLine21 && IsWideVideoMode(m_nVideoMode) ? m_fit.Width() * 0.75 : m_fit.Width();
  return w / m_area.Width();
}

double CCapPreviewWnd::ScaleY() const {
  if (!IsFullSize() || m_area.Height() <= 0) return 1.0;
  return static_cast<double>(m_fit.Height()) / m_area.Height();
}

QRect CCapPreviewWnd::ScaleRect(const PreviewRect& rc) const {
  const double fx = ScaleX(), fy = ScaleY();
  const int top = IsFullSize() ? m_fit.top : 0;
  auto sx = [&](int32_t v) { return m_nDrawOffset + static_cast<int>(v * fx + 0.5); };
  auto sy = [&](int32_t v) { return top + static_cast<int>(v * fy + 0.5); };
  // QRect counts its corner points as inside, hence the -1. At scale 2 without offset, 10 to 20
  // becomes 20 to 39, which is 20 pixels wide. Edges that touch before scaling still touch
  // afterwards.
  return QRect(QPoint(sx(rc.left), sy(rc.top)), QPoint(sx(rc.right) - 1, sy(rc.bottom) - 1));
}

PreviewRect CCapPreviewWnd::UnscaleRect(const QRect& rc) const {
  const double fx = ScaleX(), fy = ScaleY();
  const int top = IsFullSize() ? m_fit.top : 0;
  auto ux = [&](int v) { return static_cast<int32_t>(std::lround((v - m_nDrawOffset) / fx)); };
  auto uy = [&](int v) { return static_cast<int32_t>(std::lround((v - top) / fy)); };
  // The + 1 undoes the inclusive corner of QRect: 20 to 39 at scale 2 comes back as 10 to 20.
  return {ux(rc.left()), uy(rc.top()), ux(rc.right() + 1), uy(rc.bottom() + 1)};
}

QImage CCapPreviewWnd::CaptionImage() const {
  const RenderRect& b = m_caption.bounds;
  // Bounds and bitmap may differ in size, so just their common part is read. If nothing is left,
  // the null image tells DrawCaption to stop.
  const int32_t w = std::min(b.Width(), m_caption.bitmap.Width()), h = std::min(b.Height(), m_caption.bitmap.Height());
  if (w <= 0 || h <= 0) return {};
  QImage img(w, h, QImage::Format_ARGB32);
  for (int32_t y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int32_t x = 0; x < w; ++x) line[x] = ArgbOf(m_caption.bitmap.GetPixel(x, y), 255);
  }
  return img;
}

// Builds the overlay in area coordinates, starting fully transparent: band, caption, then frame,
// later pixels replacing earlier ones. The buffer has exactly the size of OverlayRect, which
// UpdateOverlay passes along with it.
std::vector<uint32_t> CCapPreviewWnd::CaptionOverlayPixels() const {
  const PreviewRect o = OverlayRect();
  std::vector<uint32_t> px;
  if (o.Width() <= 0 || o.Height() <= 0) return px;
  px.assign(static_cast<size_t>(o.Width()) * static_cast<size_t>(o.Height()), 0u);
  auto put = [&](int32_t ax, int32_t ay, uint32_t argb) {
    // Pixels outside the overlay are dropped here, so the loops below need no clipping. For an
    // overlay 100 wide at 50, 20 the pixel 53, 22 lands at index 2 * 100 + 3 = 203.
    if (ax < o.left || ay < o.top || ax >= o.right || ay >= o.bottom) return;
    px[static_cast<size_t>(ay - o.top) * static_cast<size_t>(o.Width()) + static_cast<size_t>(ax - o.left)] = argb;
  };
  if (m_bCaptionVisible) {
    const CClutBitmap& bmp = m_caption.bitmap;
    const CAlphaMatrix& cov = m_caption.coverage;
    const RenderRect& b = m_caption.bounds;
    const int32_t w = std::min(b.Width(), bmp.Width()), h = std::min(b.Height(), bmp.Height());
    const bool alpha = m_bCoverageValid && !cov.IsEmpty();
    // Over video the row boxes and the glyph pixels show as the caption's box unless the render left its
    // alpha; without alpha the background colour is the transparent key.
    const int style = alpha && (m_nStyle == kStyleRowBoxes || m_nStyle == kStyleGlyphsOnly) ? kStyleCaptionBox : m_nStyle;
    // The band is laid down first, across the margins and in the colour of the caption's top left
    // pixel, so that the caption can be written over it.
    if (style == kStyleBand && w > 0 && h > 0) {
      const uint32_t ground = ArgbOf(bmp.GetPixel(0, 0), alpha ? cov.GetAt(0, 0) : 255);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = m_margin.left; x < m_margin.right; ++x) put(x, m_placed.top + y, ground);
    }
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = bmp.GetPixel(x, y) & 0xFFFFFF;
        uint32_t a;
        if (alpha)
          a = cov.GetAt(x, y);
        else
          a = c == m_nBackColor ? 0 : 255;
        if (!alpha && style == kStyleRowBoxes && m_caption.rowCount > 0) {
          bool inRow = false;
          for (int i = 0; i < std::min(m_caption.rowCount, kMaxRenderedRows) && !inRow; ++i) {
            const CaptionRowLayout& r = m_caption.rows[i];
            inRow = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          }
          // Without coverage, everything outside the row boxes is made transparent.
          if (!inRow) a = 0;
        }
        // Transparent pixels are skipped rather than written, which leaves the band beneath them
        // standing.
        if (a != 0) put(m_placed.left + x, m_placed.top + y, ArgbOf(c, a));
      }
    }
    // The loop above has already written the whole bitmap, so its rectangle is cleared before the
    // collected pixels are set. The shortest of the three lists limits the count.
    if (!alpha && style == kStyleGlyphsOnly) {
      // Only the collected glyph pixels.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) put(m_placed.left + x, m_placed.top + y, 0);
      const size_t n = std::min({m_caption.pixelX.size(), m_caption.pixelY.size(), m_caption.pixelColour.size()});
      for (size_t i = 0; i < n; ++i)
        put(m_placed.left + m_caption.pixelX[i], m_placed.top + m_caption.pixelY[i], ArgbOf(m_caption.pixelColour[i], 255));
    }
  }
  if (HasFrame()) {
    const uint32_t f = ArgbOf(m_nFrameColor, 255);
    for (int32_t x = m_margin.left; x < m_margin.right; ++x) {
      put(x, m_margin.top, f);
      // Right and bottom edges are exclusive, so the last line of the frame lies one pixel before
      // them.
      put(x, m_margin.bottom - 1, f);
    }
    for (int32_t y = m_margin.top; y < m_margin.bottom; ++y) {
      put(m_margin.left, y, f);
      put(m_margin.right - 1, y, f);
    }
  }
  return px;
}

PreviewRect CCapPreviewWnd::OverlayRect() const {
  PreviewRect rc;
  bool any = false;
  if (m_bCaptionVisible && m_placed.Width() > 0 && m_placed.Height() > 0) {
    rc = m_placed;
    // The band reaches across the margins, so a caption from 300 to 420 between margins 10 and 710
    // needs an overlay from 10 to 710.
    if (m_nStyle == kStyleBand) {
      rc.left = std::min(rc.left, m_margin.left);
      rc.right = std::max(rc.right, m_margin.right);
    }
    any = true;
  }
  if (HasFrame()) {
    rc = any ? Union(rc, m_margin) : m_margin;
    any = true;
  }
  if (!any) return {};
  // The overlay surface holds the area only.
  rc.left = std::max(rc.left, m_area.left);
  rc.top = std::max(rc.top, m_area.top);
  rc.right = std::min(rc.right, m_area.right);
  rc.bottom = std::min(rc.bottom, m_area.bottom);
  // An empty result makes UpdateOverlay remove the bitmap instead of sending one.
  return rc.Width() > 0 && rc.Height() > 0 ? rc : PreviewRect{};
}

NormalizedRect CCapPreviewWnd::OverlayDest() const {
  // Where the preview would draw it itself, as a fraction of the picture.
  const QRect s = ScaleRect(OverlayRect());
  const PreviewRect pic = IsFullSize() ? m_fit : PreviewRect{0, 0, std::max(width(), 1), std::max(height(), 1)};
  const double pw = std::max(pic.Width(), 1), ph = std::max(pic.Height(), 1);
  auto clamp = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
  // The + 1 turns the inclusive right edge of QRect into an exclusive one: 400 to 1199 in a
  // picture 1600 wide gives 0.25 to 0.75. The clamp keeps the fractions within 0 to 1.
  return {clamp((s.left() - pic.left) / pw), clamp((s.top() - pic.top) / ph), clamp((s.right() + 1 - pic.left) / pw),
          clamp((s.bottom() + 1 - pic.top) / ph)};
}

void CCapPreviewWnd::UpdateOverlay() {
  // Several previews can share one control. The owner test keeps the others from replacing the
  // owner's caption.
  if (m_pVideo == nullptr || !IsVideoOwner() || GetVideoWindow() == nullptr) return;
  const PreviewRect o = OverlayRect();
  if (o.Width() <= 0 || o.Height() <= 0) {
    m_pVideo->ClearOverlayBitmap();
    return;
  }
  const std::vector<uint32_t> px = CaptionOverlayPixels();
  const PixelRect src{0, 0, o.Width(), o.Height()};
  // If the control refuses the bitmap, the overlay is cleared, so an outdated caption does not
  // stay on the picture.
  if (px.empty() || m_pVideo->SetOverlayBitmap(true, px.data(), px.size(), src, OverlayDest()) != 0)
    m_pVideo->ClearOverlayBitmap();
}

void CCapPreviewWnd::DrawCaption(QPainter& p) const {
  if (!m_bCaptionVisible || m_placed.Width() <= 0 || m_placed.Height() <= 0 || m_caption.bitmap.IsEmpty()) return;
  const QImage img = CaptionImage();
  if (img.isNull()) return;
  // Area coordinates onto the window: scaled on the full-size preview, smoothly unless for line-21 cells.
  p.save();
  // The translation comes before the scaling so that the offset counts in window pixels and is not
  // scaled itself.
  p.translate(m_nDrawOffset, IsFullSize() ? m_fit.top : 0);
  p.scale(ScaleX(), ScaleY());
  p.setRenderHint(QPainter::SmoothPixmapTransform, IsFullSize() && !m_bLine21);
  const QPoint at(m_placed.left, m_placed.top);
  // Copies just the row boxes out of the image, each to its own place, so the window's background
  // stays visible between them.
  if (m_nStyle == kStyleRowBoxes && m_caption.rowCount > 0) {
    for (int i = 0; i < std::min(m_caption.rowCount, kMaxRenderedRows); ++i) {
      const CaptionRowLayout& r = m_caption.rows[i];
      const QRect src(r.left, r.top, r.right - r.left, r.bottom - r.top);
      p.drawImage(at + src.topLeft(), img, src);
    }
  } else if (m_nStyle == kStyleGlyphsOnly && !m_caption.pixelX.empty()) {
    const size_t n = std::min({m_caption.pixelX.size(), m_caption.pixelY.size(), m_caption.pixelColour.size()});
    // Each pixel is one area unit, which the painter enlarges on the full-size preview.
    for (size_t i = 0; i < n; ++i)
      p.fillRect(QRect(at.x() + m_caption.pixelX[i], at.y() + m_caption.pixelY[i], 1, 1),
                 FromColorRef(m_caption.pixelColour[i]));
  } else {
    if (m_nStyle == kStyleBand)
      p.fillRect(QRect(m_margin.left, m_placed.top, m_margin.Width(), m_placed.Height()),
                 FromColorRef(m_caption.bitmap.GetPixel(0, 0)));
    p.drawImage(at, img);
  }
  p.restore();
}

void CCapPreviewWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FromColorRef(m_nBackColor));
  // Over video the video window paints frame and caption from the overlay.
  if (IsVideoShown() && !m_bDirectDraw) return;
  DrawCaption(p);
  if (HasFrame()) {
    p.setPen(FromColorRef(m_nFrameColor));
    p.setBrush(Qt::NoBrush);
    // drawRect draws its outline one pixel beyond the rectangle's width and height, so both are
    // reduced by one to keep the frame on the margin.
    p.drawRect(ScaleRect(m_margin).adjusted(0, 0, -1, -1));
  }
}

void CCapPreviewWnd::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (CVideoWindow* w = GetVideoWindow(); w != nullptr && w->parentWidget() == this) w->setGeometry(rect());
  // A small subtitle preview derives its margins from the window size, so a resize changes them as
  // well as the scale.
  RecalcMarginRect();
  RecalcScale();
}

// The press is recorded in either case. An empty m_dragOrigin marks a click: DragTo then moves
// nothing and EndDrag reports no move.
void CCapPreviewWnd::BeginDrag(const QPoint& pt) {
  m_bDragging = true;
  m_bDragMoved = false;
  m_dragStart = pt;
  m_dragOrigin = m_placed;
  // A press outside the caption is a click.
  if (!m_bCaptionVisible || !ScaleRect(m_placed).contains(pt)) m_dragOrigin = {};
}

void CCapPreviewWnd::DragTo(const QPoint& pt) {
  if (!m_bDragging || m_dragOrigin.Width() <= 0) return;
  // The distance is measured from the press, not from the last mouse position, so rounding does
  // not add up and a caption held at a margin follows again when the mouse returns. At scale 2, 30
  // window pixels are 15 area units.
  const int32_t dx = static_cast<int32_t>(std::lround((pt.x() - m_dragStart.x()) / ScaleX()));
  const int32_t dy = static_cast<int32_t>(std::lround((pt.y() - m_dragStart.y()) / ScaleY()));
  PreviewRect rc{m_dragOrigin.left + dx, m_dragOrigin.top + dy, m_dragOrigin.right + dx, m_dragOrigin.bottom + dy};
  ConstrainRect(rc);
  if (rc == m_placed) return;
  m_placed = rc;
  // A caption brought back to its origin counts as not moved, so the release is reported as a
  // click.
  m_bDragMoved = !(m_placed == m_dragOrigin);
  UpdateOverlay();
  update();
}

void CCapPreviewWnd::EndDrag(const QPoint& pt) {
  if (!m_bDragging) return;
  // Takes in the release point, and must come before m_bDragging is reset because DragTo does
  // nothing without it.
  DragTo(pt);
  m_bDragging = false;
  const bool moved = m_bDragMoved && m_dragOrigin.Width() > 0;
  if (moved) ShowCaption(true);
  if (m_hNotify != 0)
    CUiLoop::Get().Messages().PostMessage(m_hNotify, moved ? WM_PREVIEW_POSITION_CHANGED : WM_PREVIEW_CLICKED, m_nKind, 0);
}

void CCapPreviewWnd::mousePressEvent(QMouseEvent* e) {
  // Used when the video window does not cover the preview; over video, eventFilter calls the same
  // three drag methods.
  if (e->button() == Qt::LeftButton) BeginDrag(e->position().toPoint());
  QWidget::mousePressEvent(e);
}

void CCapPreviewWnd::mouseMoveEvent(QMouseEvent* e) {
  if (m_bDragging) DragTo(e->position().toPoint());
  QWidget::mouseMoveEvent(e);
}

void CCapPreviewWnd::mouseReleaseEvent(QMouseEvent* e) {
  // A release without a press recorded before it is ignored by EndDrag.
  if (e->button() == Qt::LeftButton) EndDrag(e->position().toPoint());
  QWidget::mouseReleaseEvent(e);
}
