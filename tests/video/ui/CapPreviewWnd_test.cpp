// The caption preview on real widgets (offscreen): the caption and margin frame reach the video window as
// the overlay at their normalised place, the display styles without video, the full-size preview's aspect
// fit and the side offset of line-21 captions, and dragging the caption with the messages it posts.
// Screenshots go to build/test-output/video/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <filesystem>

#include "platform/Reporter.h"
#include "tests/video/MediaFixtures.h"
#include "ui/core/CCmdTarget.h"
#include "ui/qt/CUiLoop.h"
#include "video/CVideoCtrl.h"
#include "video/ui/CCapPreviewWnd.h"
#include "video/ui/CVideoWindow.h"

namespace {

std::string Shot(const std::string& name) {
  const std::string dir = std::string(QUILLO_BINARY_DIR) + "/test-output/video";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

class CapPreview : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
  }
  void TearDown() override { m_pApp.reset(); }
  // A preview of 400 x 300 in a shown host, black, with a 100 x 40 caption of the colour at (x, y).
  void MakePreview(CCapPreviewWnd& p, uint32_t colour = 0x0000FF) {
    ASSERT_TRUE(p.CreatePreview("SmallPreviewWnd", 0, 0, 400, 300, 118));
    ASSERT_TRUE(p.CreateBitmap(400, 300));
    p.SetBackColor(0x000000);
    p.Target().bitmap.FillRect(0, 0, 100, 40, colour);
    p.SetCaptionBounds(0, 0, 100, 40);
  }
  CSilentReporter m_reporter;
  CFixedClock m_clock{1000};

private:
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsWhite(QRgb c) { return qRed(c) > 160 && qGreen(c) > 160 && qBlue(c) > 160; }

TEST_F(CapPreview, OverVideoCaptionAndFrameArePaintedFromTheOverlay) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  CVideoCtrl video(&m_reporter, &m_clock);
  QWidget host;
  host.resize(400, 300);
  CCapPreviewWnd preview(&host);
  MakePreview(preview);
  preview.SetVideoCtrl(&video);
  host.show();
  ASSERT_TRUE(video.OpenVideoFile(movie, false, true));
  ASSERT_TRUE(preview.AttachVideo());
  ASSERT_TRUE(video.ShowVideo(true));
  ASSERT_TRUE(video.SeekToFrame(40));
  CVideoWindow* wnd = preview.GetVideoWindow();
  ASSERT_NE(wnd, nullptr);
  const QImage plain = wnd->grab().toImage();
  // The caption at 200..300 across, 150..190 down; its render left full coverage.
  preview.Target().coverage.Fill(255);
  preview.SetCoverageValid(true);
  preview.SetMargins(20, 20, -1, -1);
  preview.SetFrameColor(0xFFFFFF);
  preview.SetShowMarginFrame(true);
  preview.SetCaptionPos(200, 150, true);
  EXPECT_EQ(preview.OverlayRect(), (PreviewRect{20, 20, 380, 280})) << "the frame widens the overlay";
  const NormalizedRect d = preview.OverlayDest();
  EXPECT_FLOAT_EQ(d.left, 0.05f);
  EXPECT_FLOAT_EQ(d.bottom, 280.0f / 300.0f);
  const QImage img = wnd->grab().toImage();
  img.save(QString::fromStdString(Shot("cap-preview-overlay-frame.png")));
  const PreviewRect pic = wnd->PictureRect();
  auto at = [&](const QImage& i, double fx, double fy) {
    return i.pixel(static_cast<int>(pic.left + fx * pic.Width()), static_cast<int>(pic.top + fy * pic.Height()));
  };
  EXPECT_TRUE(IsRed(at(img, 250.0 / 400, 170.0 / 300)));
  EXPECT_TRUE(IsRed(at(img, 205.0 / 400, 155.0 / 300)));
  EXPECT_EQ(at(img, 150.0 / 400, 170.0 / 300), at(plain, 150.0 / 400, 170.0 / 300)) << "inside the frame, no caption";
  // The frame's top side: a one-pixel line, scaled into the picture (within a pixel of its place).
  bool frame = false;
  const int fy = static_cast<int>(pic.top + 20.0 / 300 * pic.Height());
  for (int y = fy - 1; y <= fy + 1; ++y) frame = frame || IsWhite(img.pixel(pic.left + pic.Width() / 2, y));
  EXPECT_TRUE(frame) << "the frame's top side";
  EXPECT_EQ(at(img, 0.5, 0.03), at(plain, 0.5, 0.03)) << "outside the frame";
  // No row or frame windows beside the video window.
  EXPECT_EQ(preview.findChildren<QWidget*>().size(), 1);
  EXPECT_EQ(host.findChildren<QWidget*>().size(), 2);
  // Without the frame the overlay is the caption; cleared, the picture is plain again.
  preview.SetShowMarginFrame(false);
  EXPECT_EQ(preview.OverlayRect(), (PreviewRect{200, 150, 300, 190}));
  preview.ClearCaption();
  EXPECT_TRUE(wnd->grab().toImage() == plain);
  video.CloseVideoFile();
}

TEST_F(CapPreview, DisplayStylesWithoutVideo) {
  QWidget host;
  host.resize(400, 300);
  CCapPreviewWnd preview(&host);
  MakePreview(preview, 0x203040);  // the render's ground
  // Two rows: 10..60 x 2..18 and 20..90 x 20..38, white; one collected glyph pixel at (30, 10).
  preview.Target().bitmap.FillRect(10, 2, 60, 18, 0xFFFFFF);
  preview.Target().bitmap.FillRect(20, 20, 90, 38, 0xFFFFFF);
  preview.SetRowCount(2);
  preview.Target().rows[0] = {0, 0, u"a", 50, 16, 10, 2, 60, 18};
  preview.Target().rows[1] = {0, 0, u"b", 70, 18, 20, 20, 90, 38};
  preview.Target().pixelX = {30};
  preview.Target().pixelY = {10};
  preview.Target().pixelColour = {0x00FF00};
  ASSERT_TRUE(preview.SetMargins(20, 20, -1, -1));
  host.show();
  preview.SetCaptionPos(100, 100, true);
  const QRgb ground = qRgb(0x40, 0x30, 0x20);
  struct Case {
    int style;
    QRgb rowPixel, cornerPixel, bandPixel, glyphPixel;
  } cases[] = {
      {CCapPreviewWnd::kStyleRowBoxes, qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)},
      {CCapPreviewWnd::kStyleCaptionBox, qRgb(255, 255, 255), ground, qRgb(0, 0, 0), qRgb(255, 255, 255)},
      {CCapPreviewWnd::kStyleBand, qRgb(255, 255, 255), ground, ground, qRgb(255, 255, 255)},
      {CCapPreviewWnd::kStyleGlyphsOnly, qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 255, 0)},
  };
  for (const Case& c : cases) {
    preview.SetDisplayStyle(c.style);
    preview.ShowCaption(true);
    const QImage img = preview.grab().toImage();
    img.save(QString::fromStdString(Shot("cap-preview-style-" + std::to_string(c.style) + ".png")));
    EXPECT_EQ(img.pixel(100 + 15, 100 + 5), c.rowPixel) << "style " << c.style;
    EXPECT_EQ(img.pixel(100 + 95, 100 + 1), c.cornerPixel) << "style " << c.style;
    EXPECT_EQ(img.pixel(30, 110), c.bandPixel) << "style " << c.style;
    EXPECT_EQ(img.pixel(130, 110), c.glyphPixel) << "style " << c.style;
  }
}

TEST_F(CapPreview, FullSizeAspectFitAndSideOffset) {
  // A 4:3 area of 400 x 300 in a 960 x 450 window: in a 4:3 document the picture is 600 x 450 in the
  // middle; in a 16:9 one the picture is 800 x 450 and the line-21 captions take its 4:3 middle. Both put
  // the area at 180..780.
  CCapPreviewWnd full;
  ASSERT_TRUE(full.CreatePreview("FullSizePreviewWnd", 0, 0, 400, 300, 117));
  full.SetPreviewKind(1);
  full.resize(960, 450);
  full.SetDeviceContext(true, true, 0);
  EXPECT_EQ(full.GetFittedRect(), (PreviewRect{180, 0, 780, 450}));
  EXPECT_EQ(full.ScaleRect({0, 0, 400, 300}), QRect(QPoint(180, 0), QPoint(779, 449)));
  full.SetDeviceContext(true, true, 4);
  EXPECT_EQ(full.GetFittedRect(), (PreviewRect{80, 0, 880, 450}));
  EXPECT_EQ(full.GetDrawOffset(), 180);
  EXPECT_EQ(full.ScaleRect({0, 0, 400, 300}), QRect(QPoint(180, 0), QPoint(779, 449)));
  EXPECT_EQ(full.UnscaleRect(full.ScaleRect({40, 30, 140, 70})), (PreviewRect{40, 30, 140, 70}));
  // Subtitles of a 16:9 document fill the picture.
  full.SetDeviceContext(false, true, 4);
  EXPECT_EQ(full.ScaleRect({0, 0, 400, 300}), QRect(QPoint(80, 0), QPoint(879, 449)));
  // The small preview draws line-21 captions of a 16:9 document a sixth of the width to the right.
  CCapPreviewWnd small;
  ASSERT_TRUE(small.CreatePreview("SmallPreviewWnd", 0, 0, 360, 270, 118));
  small.SetDeviceContext(true, true, 5);
  EXPECT_EQ(small.GetSideOffset(), 60);
  EXPECT_EQ(small.ScaleRect({0, 0, 10, 10}), QRect(60, 0, 10, 10));
  small.SetDeviceContext(true, true, 2);
  EXPECT_EQ(small.GetSideOffset(), 0);
}

// Records the preview messages the view would get.
class CNotifyRecorder : public CCmdTarget {
public:
  CNotifyRecorder() {
    for (unsigned m : {WM_PREVIEW_POSITION_CHANGED, WM_PREVIEW_CLICKED})
      OnMessage(m, [this, m](intptr_t w, intptr_t) -> intptr_t {
        got.push_back({m, static_cast<int>(w)});
        return 0;
      });
  }
  std::vector<std::pair<unsigned, int>> got;
};

void Mouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to) {
  Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

TEST_F(CapPreview, DraggingTheCaptionMovesItsPositionAndTellsTheNotifyWindow) {
  QWidget host;
  host.resize(400, 300);
  CCapPreviewWnd preview(&host);
  MakePreview(preview);
  ASSERT_TRUE(preview.SetMargins(20, 10, -1, -1));  // margin rectangle 20, 10, 380, 290
  CNotifyRecorder recorder;
  CMessageQueue& q = CUiLoop::Get().Messages();
  const CMessageQueue::HWND h = q.Register(&recorder);
  preview.SetNotifyWnd(h);
  host.show();
  preview.SetCaptionPos(50, 100, true);
  EXPECT_FLOAT_EQ(preview.GetHorzPosition(), 30.0f / 360.0f);
  // Dragged half out to the right: it snaps back inside, at the right edge.
  Drag(&preview, {60, 110}, {400, 110});
  EXPECT_EQ(preview.GetCaptionRect(), (PreviewRect{280, 100, 380, 140}));
  EXPECT_EQ(preview.GetHorzPosition(), -2.0f);
  q.DispatchPending();
  ASSERT_EQ(recorder.got.size(), 1u);
  EXPECT_EQ(recorder.got[0], (std::pair<unsigned, int>{WM_PREVIEW_POSITION_CHANGED, 0}));
  // To the middle across and the bottom down.
  Drag(&preview, {300, 120}, {170, 300});
  EXPECT_EQ(preview.GetCaptionRect(), (PreviewRect{150, 250, 250, 290}));
  EXPECT_EQ(preview.GetHorzPosition(), -1.0f);
  EXPECT_EQ(preview.GetVertPosition(), -2.0f);
  const QImage img = preview.grab().toImage();
  img.save(QString::fromStdString(Shot("cap-preview-dragged.png")));
  EXPECT_TRUE(IsRed(img.pixel(200, 270)));
  // A click beside the caption moves nothing and says so.
  Drag(&preview, {30, 30}, {30, 30});
  q.DispatchPending();
  ASSERT_EQ(recorder.got.size(), 3u);
  EXPECT_EQ(recorder.got[1].first, WM_PREVIEW_POSITION_CHANGED);
  EXPECT_EQ(recorder.got[2].first, WM_PREVIEW_CLICKED);
  EXPECT_EQ(preview.GetCaptionRect(), (PreviewRect{150, 250, 250, 290}));
  q.Unregister(h);
}

}  // namespace
