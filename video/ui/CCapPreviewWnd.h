// The caption preview: where the operator sees the current caption as the output will show it, over the
// video when the video control shows it here. Two exist: the small preview of the main view (kind 0,
// "SmallPreviewWnd", id 118) and the one inside the pop-up preview window (kind 1, "FullSizePreviewWnd",
// id 117). Each owns the caption renderer's target (a bitmap and coverage of its caption area), the margin
// rectangle the renderer lays the caption out in and the caption's placed rectangle.
//
// The video control has one window; the preview that shows video takes it in (AttachVideo) and the
// control's tag names that preview. Over video the caption and the margin frame reach the video window as
// the control's overlay (an ARGB array and its place as a fraction of the area; no windows of their own);
// without video the preview paints background, caption and frame itself. Line-21 captions of a 16:9
// document stand in the 4:3 middle (the side offset); the full-size preview scales its area into the
// picture fitted to the document's aspect. The operator drags the caption to a new place; the notify
// window then gets WM_PREVIEW_POSITION_CHANGED (a click without a move WM_PREVIEW_CLICKED), wParam the kind.
#pragma once

#include "ui/core/CMessageQueue.h"
#include "video/CFfPlayer.h"
#include "video/render/PreviewGeometry.h"
#include "video/render/RenderedCaption.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class CVideoCtrl;
class CVideoWindow;
class QPainter;

inline constexpr unsigned WM_PREVIEW_POSITION_CHANGED = WM_USER + 1;
inline constexpr unsigned WM_PREVIEW_WINDOW_CHANGED = WM_USER + 5;
inline constexpr unsigned WM_PREVIEW_CLICKED = WM_USER + 39;

class CCapPreviewWnd : public QWidget {
public:
  static constexpr int kVideoWindowId = 125;
  // Display styles: a box behind each row, one box around the caption, a band across the margins, the
  // glyph pixels only.
  enum { kStyleRowBoxes = 0, kStyleCaptionBox = 1, kStyleBand = 2, kStyleGlyphsOnly = 3 };

  explicit CCapPreviewWnd(QWidget* pParent = nullptr);
  ~CCapPreviewWnd() override;

  // Names and places the preview in its parent; area and margin rectangle become (0, 0, width, height).
  bool CreatePreview(const std::string& strName, int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom,
                     int nId);
  // The caption area's bitmap and coverage, width x height.
  bool CreateBitmap(int32_t nWidth, int32_t nHeight);
  int GetControlId() const { return m_nId; }
  // The preview keeps the size of its parent from now on.
  void FillParent();

  CVideoCtrl* GetVideoCtrl() const { return m_pVideo; }
  void SetVideoCtrl(CVideoCtrl* p) { m_pVideo = p; }
  int32_t GetPreviewKind() const { return m_nKind; }
  void SetPreviewKind(int32_t n) { m_nKind = n; }
  CMessageQueue::HWND GetNotifyWnd() const { return m_hNotify; }
  void SetNotifyWnd(CMessageQueue::HWND h) { m_hNotify = h; }
  // The video control's window, made by the first preview that attaches it, shared by both.
  CVideoWindow* GetVideoWindow() const;
  // Moves the video window into this preview; FALSE without a video control.
  bool AttachVideo();
  // There is a video control, it is active, and its window is in this preview.
  bool IsVideoShown() const;
  // The video control's tag names this preview.
  bool IsVideoOwner() const;

  // What the preview is told of the current device and document: a line-21 caption device, and the
  // document's video mode (3 to 5 are 16:9) when there is one.
  void SetDeviceContext(bool bLine21Device, bool bHasDocument, int nVideoMode);
  bool IsLine21Device() const { return m_bLine21; }

  PreviewRect GetAreaRect() const { return m_area; }
  void SetAreaRect(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom);
  // Margins in area pixels; a negative right or bottom takes the left or top value.
  bool SetMargins(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom);
  PreviewRect GetMarginRect() const { return m_margin; }
  bool GetShowMarginFrame() const { return m_bShowFrame; }
  void SetShowMarginFrame(bool b);
  // FALSE when the frame is off; TRUE (repainted when there are margins) otherwise.
  bool RedrawFrame();
  uint32_t GetBackColor() const { return m_nBackColor; }  // 0x00BBGGRR
  void SetBackColor(uint32_t nColour);
  void SetFrameColor(uint32_t nColour) { m_nFrameColor = nColour; }
  int GetDisplayStyle() const { return m_nStyle; }
  void SetDisplayStyle(int nStyle) { m_nStyle = nStyle; }
  bool GetDirectDraw() const { return m_bDirectDraw; }
  void SetDirectDraw(bool b) { m_bDirectDraw = b; }

  // The renderer's target and what it leaves: the caption bounds (left and top 0), rows and pixel lists.
  RenderedCaption& Target() { return m_caption; }
  CClutBitmap& GetBitmap() { return m_caption.bitmap; }
  CAlphaMatrix& GetAlphaMatrix() { return m_caption.coverage; }
  void FillAlpha(uint8_t nValue) { m_caption.coverage.Fill(nValue); }
  // The coverage matrix holds the caption's alpha (the render wrote it for the video overlay).
  void SetCoverageValid(bool b) { m_bCoverageValid = b; }
  int32_t GetRowCount() const { return m_caption.rowCount; }
  void SetRowCount(int32_t n) { m_caption.rowCount = n; }
  const CaptionRowLayout* GetRowLayouts() const { return m_caption.rows; }
  void ClearPixelLists();
  void SetCaptionBounds(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom);
  RenderRect GetCaptionBounds() const { return m_caption.bounds; }
  // Places the caption rectangle at (x, y) with the bounds' size, kept inside the margins; shows it when
  // asked.
  bool SetCaptionPos(int32_t x, int32_t y, bool bShow);
  PreviewRect GetCaptionRect() const { return m_placed; }
  int32_t GetCaptionLeft() const { return m_placed.left; }
  int32_t GetCaptionTop() const { return m_placed.top; }
  // The placed caption's position values against the margin rectangle (0, -1, -2 or a fraction).
  float GetHorzPosition() const;
  float GetVertPosition() const;
  bool IsCaptionVisible() const { return m_bCaptionVisible; }
  void SetCaptionVisible(bool b) { m_bCaptionVisible = b; }
  void ShowCaption(bool bEraseFirst);
  void EraseCaption();
  void ClearCaption();

  // The horizontal shift of line-21 captions in a 16:9 picture (of the area, and of any rectangle).
  int32_t GetSideOffset() const { return m_nSideOffset; }
  int32_t GetSideOffsetOfArea(const PreviewRect& rc) const;
  int32_t GetDrawOffset() const { return m_nDrawOffset; }
  // Recomputes the side offset, the drawing offset and (full size) the aspect fit.
  void RecalcScale();
  // The full-size preview's picture: the largest rectangle of the document's aspect (16:9 for the wide
  // video modes, else 4:3) centred in the given one; remembered.
  PreviewRect FitAspect(const PreviewRect& rc);
  PreviewRect GetFittedRect() const { return m_fit; }
  // Area coordinates to this window's and back (the full-size preview scales; both move line-21 captions
  // by the side offset).
  QRect ScaleRect(const PreviewRect& rc) const;
  PreviewRect UnscaleRect(const QRect& rc) const;
  // The caption pixels over video as the overlay gets them: 0xAARRGGBB, the caption rectangle's size;
  // alpha from the coverage when the render wrote it, else the style's shape with the background colour
  // transparent.
  std::vector<uint32_t> CaptionOverlayPixels() const;
  // The overlay's place: the caption (or, with the frame shown, the margin rectangle around it) as a
  // fraction of the area, and its size.
  PreviewRect OverlayRect() const;
  NormalizedRect OverlayDest() const;

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* pWatched, QEvent* e) override;

private:
  void RecalcMarginRect();
  void ConstrainRect(PreviewRect& rc) const;
  void UpdateOverlay();
  void DrawCaption(QPainter& p) const;
  QImage CaptionImage() const;
  bool HasFrame() const { return m_bShowFrame && !(m_margin == m_area); }
  bool IsFullSize() const { return m_nKind == 1; }
  // Drag: a press inside the caption starts it; the release posts the result.
  void BeginDrag(const QPoint& pt);
  void DragTo(const QPoint& pt);
  void EndDrag(const QPoint& pt);
  double ScaleX() const;
  double ScaleY() const;

  CVideoCtrl* m_pVideo = nullptr;
  int32_t m_nKind = 0;
  int m_nId = 0;
  CMessageQueue::HWND m_hNotify = 0;
  RenderedCaption m_caption;
  PreviewRect m_area;
  PreviewRect m_margin;
  int32_t m_margins[4] = {};
  PreviewRect m_placed;
  bool m_bCaptionVisible = false;
  bool m_bShowFrame = false;
  bool m_bDirectDraw = false;
  bool m_bCoverageValid = false;
  bool m_bLine21 = false, m_bHasDocument = false;
  int m_nVideoMode = 0;
  int m_nStyle = kStyleCaptionBox;
  uint32_t m_nBackColor = 0x000000;
  uint32_t m_nFrameColor = 0xFFFFFF;
  int32_t m_nSideOffset = 0, m_nDrawOffset = 0;
  PreviewRect m_fit;       // the picture fitted to the aspect (full size)
  PreviewRect m_fitSource; // the rectangle it was fitted in
  // The drag in progress.
  bool m_bDragging = false, m_bDragMoved = false;
  QPoint m_dragStart;
  PreviewRect m_dragOrigin;
};
