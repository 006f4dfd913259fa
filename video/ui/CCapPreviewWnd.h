// The caption preview: where the operator sees the current caption as the output will show it, over the
// video when the video control shows it here. Two exist: the small preview of the main view (kind 0,
// "SmallPreviewWnd", id 118) and the one inside the pop-up preview window (kind 1, "FullSizePreviewWnd",
// id 117). Each owns the caption renderer's target (a bitmap and coverage of its caption area), the margin
// rectangle the renderer lays the caption out in and the caption's placed rectangle.
//
// The video control has one window; the preview that shows video takes it in (AttachVideo) and the
// control's tag names that preview. Over video the caption reaches the video window as the control's
// overlay (the caption's pixels with its background colour transparent, at the caption's place as a
// fraction of the area); without video the preview paints background and caption itself. The full-size
// preview scales its area to its client size.
#pragma once

#include "video/PreviewGeometry.h"
#include "video/RenderedCaption.h"

#include <QWidget>

#include <cstdint>
#include <string>

class CVideoCtrl;
class CVideoWindow;

class CCapPreviewWnd : public QWidget {
public:
  static constexpr int kVideoWindowId = 125;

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
  // The video control's window, made by the first preview that attaches it, shared by both.
  CVideoWindow* GetVideoWindow() const;
  // Moves the video window into this preview; FALSE without a video control.
  bool AttachVideo();
  // There is a video control, it is active, and its window is in this preview.
  bool IsVideoShown() const;
  // The video control's tag names this preview.
  bool IsVideoOwner() const;

  PreviewRect GetAreaRect() const { return m_area; }
  void SetAreaRect(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom);
  // Margins in area pixels; a negative right or bottom takes the left or top value.
  bool SetMargins(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom);
  PreviewRect GetMarginRect() const { return m_margin; }
  bool GetShowMarginFrame() const { return m_bShowFrame; }
  void SetShowMarginFrame(bool b);
  uint32_t GetBackColor() const { return m_nBackColor; }  // 0x00BBGGRR
  void SetBackColor(uint32_t nColour);
  void SetFrameColor(uint32_t nColour) { m_nFrameColor = nColour; }

  // The renderer's target and what it leaves: the caption bounds (left and top 0) and row count.
  RenderedCaption& Target() { return m_caption; }
  void SetCaptionBounds(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom);
  // Places the caption rectangle at (x, y) with the bounds' size, kept inside the margins; shows it when
  // asked.
  bool SetCaptionPos(int32_t x, int32_t y, bool bShow);
  PreviewRect GetCaptionRect() const { return m_placed; }
  bool IsCaptionVisible() const { return m_bCaptionVisible; }
  void ShowCaption(bool bEraseFirst);
  void EraseCaption();
  void ClearCaption();
  // Area coordinates to this window's (the full-size preview scales; the small one does not).
  QRect ScaleRect(const PreviewRect& rc) const;
  // The caption pixels over video as the overlay gets them: 0xAARRGGBB, the background transparent.
  std::vector<uint32_t> CaptionOverlayPixels() const;

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* pWatched, QEvent* e) override;

private:
  void RecalcMarginRect();
  void ConstrainRect(PreviewRect& rc) const;
  void UpdateOverlay();
  bool IsFullSize() const { return m_nKind == 1; }

  CVideoCtrl* m_pVideo = nullptr;
  int32_t m_nKind = 0;
  int m_nId = 0;
  RenderedCaption m_caption;
  PreviewRect m_area;
  PreviewRect m_margin;
  int32_t m_margins[4] = {};
  PreviewRect m_placed;
  bool m_bCaptionVisible = false;
  bool m_bShowFrame = false;
  uint32_t m_nBackColor = 0x000000;
  uint32_t m_nFrameColor = 0x00FFFF;
};
