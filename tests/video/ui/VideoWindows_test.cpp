// The video windows on real widgets (offscreen): the frame and the caption overlay in a grab of the video
// window, the caption previews (styles, aspect fit, side offset, drag), the pop-up preview's layout,
// placement and slider seek, and the shot-change and audio-track dialogs. Screenshots go to
// build/test-output/video/ for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <QPointer>
#include <QTimer>

#include "app/AppResources.h"
#include "document/CConfiguration.h"
#include "platform/Reporter.h"
#include "tests/video/MediaFixtures.h"
#include "ui/core/CCmdTarget.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/Screenshot.h"
#include "video/CVideoCtrl.h"
#include "video/render/IPreviewKeyer.h"
#include "video/render/PreviewGeometry.h"
#include "video/ui/CAudioTracksDlg.h"
#include "video/ui/CCaptureDialogs.h"
#include "video/ui/CCapPreviewWnd.h"
#include "video/ui/CMagniCoderPreviewKeyer.h"
#include "video/ui/CAudioWaveformWin.h"
#include "video/ui/CFullSizeImageWin.h"
#include "video/ui/CShotChangeDlg.h"
#include "video/ui/CVideoSettingsDlg.h"
#include "video/ui/CVideoWindow.h"

namespace {

std::string Shot(const std::string& name) {
  const std::string dir = std::string(QUILLO_BINARY_DIR) + "/test-output/video";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

class VideoWindows : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
    InstallAppResources();
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    m_pApp.reset();
  }
  CSilentReporter m_reporter;
  CFixedClock m_clock{1000};

private:
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};

bool IsGreen(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; }

TEST_F(VideoWindows, OverlayAppearsAtItsRectangleAndLeavesOnClear) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  CVideoCtrl video(&m_reporter, &m_clock);
  CVideoWindow wnd(&video);
  wnd.resize(352, 288);
  wnd.show();
  ASSERT_TRUE(video.OpenVideoFile(movie, false, true));
  ASSERT_TRUE(video.SeekToFrame(40));
  const QImage plain = wnd.grab().toImage();
  // A caption of 400 x 100 pixels into the band 25%..75% across, 60%..80% down the frame.
  std::vector<uint32_t> caption(400 * 100, 0xFF00FF00u);
  ASSERT_EQ(video.SetOverlayBitmap(true, caption.data(), caption.size(), {0, 0, 400, 100}, {0.25f, 0.6f, 0.75f, 0.8f}), 0);
  QImage img = wnd.grab().toImage();
  img.save(QString::fromStdString(Shot("video-window-overlay.png")));
  const PreviewRect pic = wnd.PictureRect();
  EXPECT_EQ(pic, (PreviewRect{0, 0, 352, 288})) << "176x144 fills 352x288";
  auto at = [&](const QImage& i, double fx, double fy) {
    return i.pixel(static_cast<int>(pic.left + fx * pic.Width()), static_cast<int>(pic.top + fy * pic.Height()));
  };
  // Inside the rectangle the caption's colour; outside it the frame as it was.
  for (auto [fx, fy] : {std::pair{0.5, 0.7}, {0.27, 0.62}, {0.73, 0.78}}) EXPECT_TRUE(IsGreen(at(img, fx, fy))) << fx << "," << fy;
  for (auto [fx, fy] : {std::pair{0.5, 0.4}, {0.2, 0.7}, {0.5, 0.85}, {0.8, 0.7}})
    EXPECT_EQ(at(img, fx, fy), at(plain, fx, fy)) << fx << "," << fy;
  ASSERT_EQ(video.ClearOverlayBitmap(), 0);
  img = wnd.grab().toImage();
  img.save(QString::fromStdString(Shot("video-window-cleared.png")));
  EXPECT_TRUE(img == plain);
  // The frame itself is drawn: the grab is not black.
  EXPECT_NE(img.pixel(176, 100) & 0xFFFFFF, 0u);
}

TEST_F(VideoWindows, CenterRectAndFit) {
  PreviewRect rc{0, 0, 5, 3};
  CenterRect(rc, 0, 0, 10, 10);
  EXPECT_EQ(rc, (PreviewRect{3, 4, 8, 7}));
  EXPECT_EQ(FitAspect({0, 0, 400, 100}, 160, 90), (PreviewRect{112, 0, 289, 100}));
}

TEST_F(VideoWindows, FullSizePreviewLayoutPlacementAndSliderSeek) {
  const std::string movie = mediatest::Corpus("caption-inspector/BigBuckBunny_160x90-24fps.mov");
  if (movie.empty()) GTEST_SKIP() << "corpus missing";
  CVideoCtrl video(&m_reporter, &m_clock);
  video.SetFrameRate(0.024);
  CConfiguration config;
  config.m_FullWinXPos = 40;
  config.m_FullWinYPos = 30;
  config.m_FullWinWidth = 100;  // below the minimum: the minimum is kept
  config.m_FullWinHeight = 100;
  CFullSizeImageWin win(&video, &config);
  std::vector<int> pressed;
  win.m_onButton = [&](int id) { pressed.push_back(id); };
  ASSERT_TRUE(video.OpenVideoFile(movie, true, false));
  video.ShowVideo(true);
  ASSERT_TRUE(win.ShowPreview(0));
  EXPECT_GE(win.width(), win.MinimumTrackSize().width());
  EXPECT_GE(win.height(), win.MinimumTrackSize().height());
  EXPECT_GE(win.MinimumTrackSize().height(), 29 + 180);
  EXPECT_EQ(win.TitleText(), "BIGBUCKBUNNY_160X90-24FPS.MOV (160 x 90)");  // the size of the movie's picture
  win.resize(640, 480);
  EXPECT_EQ(config.m_FullWinWidth, 640);
  EXPECT_EQ(config.m_FullWinHeight, 480);
  win.move(70, 80);
  EXPECT_EQ(config.m_FullWinXPos, 70);
  QSlider* slider = win.PositionSlider();
  ASSERT_NE(slider, nullptr);
  EXPECT_TRUE(slider->isVisible());
  int32_t dur = 0;
  ASSERT_TRUE(video.GetDuration(&dur, false));
  EXPECT_EQ(slider->maximum(), dur);
  // A click at three quarters of the channel seeks there.
  win.ClickSliderAt(0.75);
  int32_t ms = 0;
  ASSERT_TRUE(video.GetPositionChecked(&ms, false));
  EXPECT_EQ(ms, static_cast<int32_t>(dur * 0.75));
  // And a real click on the channel does the same (within the channel's pixel steps).
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, slider->height() / 2));
  ASSERT_TRUE(video.GetPositionChecked(&ms, false));
  EXPECT_NEAR(ms, dur / 4, dur / 50);
  win.SetCounterText("12");
  SaveWidgetScreenshot(&win, Shot("full-size-preview.png"));
  // The video window fills the area between the top bar and the slider.
  EXPECT_EQ(win.VideoWindow()->width(), 640);
  EXPECT_LT(win.VideoWindow()->geometry().bottom() + 29, slider->geometry().top());
  // The buttons press through to the main view; the top ones not in output mode.
  QTest::mouseClick(win.GetDlgItem(2171), Qt::LeftButton);
  win.ShowPreview(1);
  QTest::mouseClick(win.GetDlgItem(1012), Qt::LeftButton);
  EXPECT_EQ(pressed, (std::vector<int>{2171}));
  win.HidePreview();
  EXPECT_EQ(config.m_FullWinOpen, 0);
  EXPECT_FALSE(win.IsPreviewVisible());
  // Shown again at the kept place.
  win.ShowPreview(0);
  EXPECT_EQ(win.width(), 640);
  EXPECT_EQ(win.x(), 70);
}

TEST_F(VideoWindows, ShotChangeDialogRefusesOutOfRangeThresholds) {
  std::vector<std::string> messages;
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    messages.push_back(r.strText);
    return IDOK;
  });
  CShotChangeDlg dlg;
  int method = 1;
  double threshold = 25;
  bool saw05 = false, saw300 = false, oldDisabled = false;
  QTimer::singleShot(0, [&] {
    auto* edit = dynamic_cast<QLineEdit*>(dlg.GetDlgItem(2226));
    SaveWidgetScreenshot(&dlg, Shot("shot-change-dialog.png"));
    edit->setText("0.5");
    QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
    saw05 = dlg.isVisible();
    edit->setText("300");
    QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
    saw300 = dlg.isVisible();
    dlg.SetCheck(2224, 1);
    oldDisabled = !dlg.GetDlgItem(2226)->isEnabled();
    dlg.SetCheck(2225, 1);
    edit->setText("42.5");
    QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
  });
  ASSERT_TRUE(dlg.Edit(&method, &threshold));
  EXPECT_TRUE(saw05);
  EXPECT_TRUE(saw300);
  EXPECT_TRUE(oldDisabled);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(method, 1);
  EXPECT_DOUBLE_EQ(threshold, 42.5);
}

TEST_F(VideoWindows, AudioTrackDialogNumbersByListPosition) {
  CMovieTrackList tracks;
  tracks.Add({2, true, {}});
  tracks.Add({3, true, {}});
  CAudioTracksDlg dlg;
  QStringList texts;
  QTimer::singleShot(0, [&] {
    auto* list = dynamic_cast<QListWidget*>(dlg.GetDlgItem(2239));
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    SaveWidgetScreenshot(&dlg, Shot("audio-tracks-dialog.png"));
    list->item(1)->setSelected(false);
    QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
  });
  ASSERT_TRUE(dlg.SelectTracks(&tracks));
  EXPECT_EQ(texts, (QStringList{"Audio Track 1", "Audio Track 2"}));
  EXPECT_TRUE(tracks[0].m_bEnabled);
  EXPECT_FALSE(tracks[1].m_bEnabled);
}

TEST_F(VideoWindows, WaveformWindowDrawsAndSeeksOnClick) {
  const std::string movie = mediatest::ThreeTones();
  if (movie.empty()) GTEST_SKIP();
  CVideoCtrl video(&m_reporter, &m_clock);
  ASSERT_TRUE(video.OpenVideoFile(movie, false, true));
  CConfiguration config;
  config.m_WaveformWinZoom = 7;
  CAudioWaveformWin win(&video, &config);
  win.m_getTracks = [] {
    CMovieTrackList t;
    for (int n : {2, 3, 4}) t.Add({n, true, {}});
    return t;
  };
  int relayouts = 0;
  win.m_requestRelayout = [&] { ++relayouts; };
  ASSERT_TRUE(win.ShowWaveform());
  EXPECT_EQ(win.GetZoom(), 7);
  ASSERT_EQ(win.LoadMovieWaveform(movie), 0);
  CAudioWaveformWinParameterList params;
  params.m_nViewStart = 0;
  params.m_nViewEnd = 3000;
  params.m_bSpanBand = params.m_bTickBand = true;
  params.m_spans = {{1, 200, 1100, "FIRST CAPTION", 1}, {2, 1500, 2600, "SECOND\nLINE", 3}};
  params.m_nCurrentRow = 2;
  params.m_ticks = {1500};
  win.SetParameters(&params, false);
  ASSERT_FALSE(win.Picture().isNull());
  win.Picture().save(QString::fromStdString(Shot("waveform-picture.png")));
  SaveWidgetScreenshot(&win, Shot("waveform-window.png"));
  // Green waveform pixels outside the current row's span, red inside it.
  const QImage& img = win.Picture();
  auto count = [&](int x0, int x1, QRgb c) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < img.height(); ++y) n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
  };
  const int spanX1 = static_cast<int>(1500 / win.MsPerPixel()), spanX2 = static_cast<int>(2600 / win.MsPerPixel());
  EXPECT_GT(count(2, spanX1 - 2, qRgb(0, 255, 0)), 50);
  EXPECT_GT(count(spanX1 + 2, spanX2 - 2, qRgb(255, 0, 0)), 50);
  // A click at x seeks to x times the milliseconds per pixel.
  QWidget* area = win.GetDlgItem(2139);
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(200, 40));
  int32_t ms = 0;
  ASSERT_TRUE(video.GetPositionChecked(&ms, false));
  EXPECT_EQ(ms, static_cast<int32_t>(std::lround(200 * win.MsPerPixel())));
  // The "+" button zooms in and asks the view for new parameters.
  QTest::mouseClick(win.GetDlgItem(2141), Qt::LeftButton);
  EXPECT_EQ(win.GetZoom(), 8);
  EXPECT_EQ(config.m_WaveformWinZoom, 8);
  EXPECT_EQ(relayouts, 1);
  win.HideWaveform();
  EXPECT_EQ(config.m_WaveformWinOpen, 0);
}

TEST_F(VideoWindows, VideoSettingsDialogDroppedMovieAndOkChecks) {
  std::vector<std::string> messages;
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    messages.push_back(r.strText);
    return IDOK;
  });
  CVideoCtrl video(&m_reporter, &m_clock);
  CConfiguration config;
  DocVideoSettings doc;
  doc.m_strMoviePath = u"/old/show.mp4";
  doc.m_bMediaFoundationEngine = true;
  CShotChangeList shots;
  shots.SetItems({{1, 10, 10}});
  CVideoSettingsDlg dlg(&video, &config);
  dlg.m_fileExists = [](const std::string& p) { return p == "/new/CLIP.MOV"; };
  bool quickTimeChecked = false, stayedOpen = false;
  QTimer::singleShot(0, [&] {
    quickTimeChecked = dlg.GetCheck(2022) != 0;
    SaveWidgetScreenshot(&dlg, Shot("video-settings-dialog.png"));
    dlg.SetDlgItemText(1409, "00:00:00:30");
    QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
    stayedOpen = dlg.isVisible();
    dlg.SetDlgItemText(1409, "01:00:00:00");
    QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
  });
  ASSERT_TRUE(dlg.EditSettings(doc, &shots, "/new/CLIP.MOV"));
  EXPECT_TRUE(quickTimeChecked) << "MOV in capitals selects QuickTime";
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error! Invalid time code ofset.");
  EXPECT_TRUE(doc.m_bQuickTimeEngine);
  EXPECT_FALSE(doc.m_bMediaFoundationEngine);
  EXPECT_TRUE(doc.m_bPlayFromDisk);
  EXPECT_EQ(doc.m_strMoviePath, u"/new/CLIP.MOV");
  EXPECT_EQ(doc.m_strMovieOffset, "01:00:00:00");
  EXPECT_TRUE(shots.IsEmpty()) << "a new file name clears the shot changes";
  // The same name in another folder keeps them.
  shots.SetItems({{1, 10, 10}});
  CVideoSettingsDlg again(&video, &config);
  again.m_fileExists = [](const std::string&) { return true; };
  QTimer::singleShot(0, [&] { QTest::mouseClick(again.GetDlgItem(IDOK), Qt::LeftButton); });
  ASSERT_TRUE(again.EditSettings(doc, &shots, "/other/clip.mov"));
  EXPECT_FALSE(shots.IsEmpty());
}

}  // namespace

namespace {

// The capture menu's format and settings dialogs on the capture simulator.
TEST_F(VideoWindows, CaptureFormatAndSettingsDialogs) {
  CSimCaptureDevices sim({{"Sim Card A", {kConnectorComposite}}});
  CVideoCtrl video(&m_reporter, &m_clock, nullptr, &sim);
  CVideoWindow wnd(&video);
  video.SetCaptureEnabled(true);
  video.EnumerateCaptureDevices();
  ASSERT_TRUE(video.SelectCaptureDevice(0, 0, true));
  ASSERT_TRUE(video.StartPreview());
  // Format: the pixel formats once each; a change of pixel format keeps a size it also has.
  CaptureFormat current;
  ASSERT_TRUE(video.GetCaptureFormat(&current));
  {
    CCaptureFormatDlg dlg(video.GetCaptureFormats(), current);
    dlg.show();
    ASSERT_EQ(dlg.PixelFormatList()->count(), 2);
    EXPECT_EQ(dlg.SizeList()->count(), 2);
    EXPECT_EQ(dlg.SizeList()->currentText().toStdString(), "640 x 480");
    dlg.SizeList()->setCurrentIndex(1);
    dlg.PixelFormatList()->setCurrentIndex(1);
    EXPECT_EQ(dlg.SizeList()->count(), 1);
    EXPECT_EQ(dlg.SizeList()->currentText().toStdString(), "320 x 240");
    EXPECT_EQ(FourccText(dlg.Chosen().nFourcc), "RGB3");
    EXPECT_TRUE(SaveWidgetScreenshot(&dlg, Shot("capture-format-dialog.png")));
  }
  // The menu's format entry runs the dialog; OK sets the chosen format with the preview restarted.
  QTimer::singleShot(50, [] {
    auto* dlg = dynamic_cast<CCaptureFormatDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->SizeList()->setCurrentIndex(1);
    dlg->accept();
  });
  EXPECT_TRUE(RunCaptureMenuCommand(&video, nullptr, CVideoCtrl::kCaptureMenuFormat));
  ASSERT_TRUE(video.GetCaptureFormat(&current));
  EXPECT_EQ(current.nWidth, 320);
  EXPECT_TRUE(video.IsPreviewing());
  // Settings: each change reaches the device at once; Cancel takes it back, Default restores the defaults.
  {
    CCaptureSettingsDlg dlg(&video);
    dlg.show();
    auto* brightness = dynamic_cast<QSlider*>(dlg.Editor(0x00980900));
    auto* awb = dynamic_cast<QCheckBox*>(dlg.Editor(0x0098090c));
    auto* plf = dynamic_cast<QComboBox*>(dlg.Editor(0x00980918));
    ASSERT_TRUE(brightness && awb && plf);
    EXPECT_EQ(brightness->value(), 128);
    EXPECT_TRUE(awb->isChecked());
    EXPECT_EQ(plf->currentText().toStdString(), "50 Hz");
    EXPECT_EQ(dlg.Editor(1), nullptr);
    brightness->setValue(200);
    awb->setChecked(false);
    plf->setCurrentIndex(2);
    const auto now = video.GetCaptureControls();
    EXPECT_EQ(now[0].nValue, 200);
    EXPECT_EQ(now[1].nValue, 0);
    EXPECT_EQ(now[2].nValue, 2);
    EXPECT_TRUE(SaveWidgetScreenshot(&dlg, Shot("capture-settings-dialog.png")));
    dlg.reject();
    const auto back = video.GetCaptureControls();
    EXPECT_EQ(back[0].nValue, 128);
    EXPECT_EQ(back[1].nValue, 1);
    EXPECT_EQ(back[2].nValue, 1);
  }
  {
    CCaptureSettingsDlg dlg(&video);
    dynamic_cast<QSlider*>(dlg.Editor(0x00980900))->setValue(3);
    dlg.accept();
    EXPECT_EQ(video.GetCaptureControls()[0].nValue, 3);
    CCaptureSettingsDlg again(&video);
    again.RestoreDefaults();
    EXPECT_EQ(dynamic_cast<QSlider*>(again.Editor(0x00980900))->value(), 128);
    again.accept();
    EXPECT_EQ(video.GetCaptureControls()[0].nValue, 128);
  }
  EXPECT_TRUE(video.IsPreviewing());
  video.CloseAll();
}

}  // namespace

namespace {

// The caption previews: both hold the one video window in turn, and show the caption by themselves
// without video and as the video control's overlay over it.
TEST_F(VideoWindows, CaptionPreviewsShareTheVideoWindowAndShowTheCaption) {
  const std::string movie = mediatest::H264TwoTones();
  if (movie.empty()) GTEST_SKIP();
  CVideoCtrl video(&m_reporter, &m_clock);
  CConfiguration config;
  CFullSizeImageWin full(&video, &config);
  ASSERT_NE(full.Preview(), nullptr);
  EXPECT_EQ(full.Preview()->objectName().toStdString(), "FullSizePreviewWnd");
  EXPECT_EQ(full.Preview()->GetControlId(), 117);
  EXPECT_EQ(full.Preview()->GetAreaRect(), (PreviewRect{0, 0, 3840, 2160}));
  ASSERT_NE(full.VideoWindow(), nullptr);
  EXPECT_EQ(video.GetTag(), 1);
  // The small preview takes the same window in; the pop-up takes it back when it lays out while shown.
  QWidget host;
  host.resize(400, 300);
  CCapPreviewWnd small(&host);
  ASSERT_TRUE(small.CreatePreview("SmallPreviewWnd", 0, 0, 400, 300, 118));
  ASSERT_TRUE(small.CreateBitmap(400, 300));
  small.SetVideoCtrl(&video);
  small.SetPreviewKind(0);
  ASSERT_TRUE(small.AttachVideo());
  EXPECT_EQ(small.GetVideoWindow(), full.VideoWindow());
  EXPECT_EQ(video.GetTag(), 0);
  EXPECT_TRUE(small.IsVideoOwner());
  EXPECT_FALSE(full.Preview()->IsVideoOwner());
  EXPECT_FALSE(small.IsVideoShown()) << "the control is not active without a movie";
  ASSERT_TRUE(video.OpenVideoFile(movie, false, true));
  ASSERT_TRUE(video.SeekToFrame(40));
  EXPECT_TRUE(small.IsVideoShown());
  EXPECT_FALSE(full.Preview()->IsVideoShown());
  ASSERT_TRUE(full.ShowPreview(0));
  EXPECT_TRUE(full.Preview()->IsVideoShown());
  EXPECT_FALSE(small.IsVideoShown());
  EXPECT_EQ(video.GetTag(), 1);
  full.HidePreview();
  video.CloseVideoFile();

  // Without video the preview paints the caption where it was placed, kept inside the margins.
  host.show();
  small.SetBackColor(0x000000);
  ASSERT_TRUE(small.SetMargins(20, 10, -1, -1));
  EXPECT_EQ(small.GetMarginRect(), (PreviewRect{20, 10, 380, 290}));
  small.Target().bitmap.FillRect(0, 0, 100, 40, 0x00FF00);  // the rendered caption: green, 100 x 40
  small.SetCaptionBounds(0, 0, 100, 40);
  small.SetCaptionPos(350, 100, true);
  EXPECT_EQ(small.GetCaptionRect(), (PreviewRect{280, 100, 380, 140})) << "moved left to end at the margin";
  small.SetCaptionPos(0, 280, false);
  EXPECT_EQ(small.GetCaptionRect(), (PreviewRect{20, 250, 120, 290}));
  small.SetCaptionPos(150, 120, true);
  QImage img = small.grab().toImage();
  img.save(QString::fromStdString(Shot("caption-preview-plain.png")));
  EXPECT_TRUE(IsGreen(img.pixel(200, 140)));
  EXPECT_EQ(img.pixel(100, 140) & 0xFFFFFF, 0u);
  small.ClearCaption();
  img = small.grab().toImage();
  EXPECT_EQ(img.pixel(200, 140) & 0xFFFFFF, 0u);

  // Over video the caption goes to the video window as the overlay, at its place in the area.
  ASSERT_TRUE(video.OpenVideoFile(movie, false, true));
  ASSERT_TRUE(small.AttachVideo());
  ASSERT_TRUE(video.ShowVideo(true));
  ASSERT_TRUE(video.SeekToFrame(40));
  CVideoWindow* wnd = small.GetVideoWindow();
  ASSERT_NE(wnd, nullptr);
  const QImage plain = wnd->grab().toImage();
  small.ShowCaption(true);
  img = wnd->grab().toImage();
  img.save(QString::fromStdString(Shot("caption-preview-over-video.png")));
  const PreviewRect pic = wnd->PictureRect();
  auto at = [&](const QImage& i, double fx, double fy) {
    return i.pixel(static_cast<int>(pic.left + fx * pic.Width()), static_cast<int>(pic.top + fy * pic.Height()));
  };
  // The caption spans 150..250 of 400 across and 120..160 of 300 down.
  EXPECT_TRUE(IsGreen(at(img, 0.5, 0.46)));
  EXPECT_EQ(at(img, 0.5, 0.2), at(plain, 0.5, 0.2));
  small.ClearCaption();
  EXPECT_TRUE(wnd->grab().toImage() == plain);
  video.CloseVideoFile();
}

// A recording keyer.
class FakeKeyer : public IPreviewKeyer {
public:
  bool IsOpen() const override { return bOpen; }
  bool IsRs232() const override { return bRs232; }
  bool Open(bool b) override {
    calls.push_back(b ? "open rs232" : "open");
    bRs232 = b;
    return bOpen = bOpenWorks;
  }
  void GetPositionAdjustments(int32_t* l, int32_t* t, int32_t* r, int32_t* b) const override {
    *l = -1, *t = -2, *r = 3, *b = 4;
  }
  bool SetWindow(int32_t l, int32_t t, int32_t r, int32_t b) override {
    window = QRect(QPoint(l, t), QPoint(r - 1, b - 1));
    calls.push_back("window");
    return true;
  }
  bool SetStandardKeyCenter(int32_t x, int32_t y, bool bPal, uint32_t c) override {
    calls.push_back("standard " + std::to_string(bPal) + " " + Hex(c));
    centre = QPoint(x, y);
    return true;
  }
  bool SetTransparentKeyCenter(int32_t x, int32_t y, bool, uint32_t c) override {
    calls.push_back("transparent " + Hex(c));
    if (onTransparent) onTransparent(x, y);
    return true;
  }
  bool SetKeyMode(int n) override {
    calls.push_back("mode " + std::to_string(n));
    return true;
  }
  bool EnableKey() override {
    calls.push_back("enable");
    return true;
  }
  int GetThreshold() const override { return nThreshold; }
  bool SetThreshold(int n) override {
    calls.push_back("threshold " + std::to_string(n));
    nThreshold = n;
    return true;
  }
  bool CutModeVideo() override {
    calls.push_back("video");
    return true;
  }
  bool CutModeMix() override {
    calls.push_back("mix");
    return true;
  }
  bool Freeze(bool b) override {
    calls.push_back(b ? "freeze" : "unfreeze");
    return true;
  }
  static std::string Hex(uint32_t c) {
    char t[16];
    std::snprintf(t, sizeof t, "%06X", c);
    return t;
  }
  std::vector<std::string> calls;
  bool bOpen = false, bRs232 = false, bOpenWorks = true;
  int nThreshold = 10;
  QRect window;
  QPoint centre;
  std::function<void(int, int)> onTransparent;
};

TEST_F(VideoWindows, PopUpPreviewDrivesTheKeyer) {
  CVideoCtrl video(&m_reporter, &m_clock);
  CConfiguration config;
  config.m_FullWinXPos = 50;
  config.m_FullWinYPos = 60;
  config.m_FullWinWidth = 640;
  config.m_FullWinHeight = 480;
  CFullSizeImageWin win(&video, &config);
  FakeKeyer keyer;
  win.SetKeyer(&keyer);
  win.Preview()->SetBackColor(0x203040);
  // Not a keyer device: the keyer is left alone and the threshold slider hidden.
  win.SetDeviceType(13);
  ASSERT_TRUE(win.ShowPreview(0));
  EXPECT_TRUE(keyer.calls.empty());
  EXPECT_FALSE(win.ThresholdSlider()->isVisible());
  win.HidePreview();
  EXPECT_TRUE(keyer.calls.empty());
  // Type 31: opened over RS-232; the key window is the video area on the screen plus the adjustments,
  // the standard key centre its middle in the colour shown there, then the cut to mix.
  win.SetDeviceType(31);
  win.SetPal(true);
  ASSERT_TRUE(win.ShowPreview(0));
  EXPECT_EQ(keyer.calls, (std::vector<std::string>{"open rs232", "video", "unfreeze", "window", "standard 1 203040",
                                                   "mode 0", "enable", "mix"}));
  const QRect area = win.VideoAreaOnScreen();
  EXPECT_EQ(area.top(), win.mapToGlobal(QPoint(0, 29)).y());
  EXPECT_EQ(keyer.window, area.adjusted(-1, -2, 3, 4));
  EXPECT_EQ(keyer.centre, QPoint(area.left() + area.width() / 2, area.top() + area.height() / 2));
  EXPECT_TRUE(win.IsKeyerWindowSet());
  ASSERT_TRUE(win.ThresholdSlider()->isVisible());
  EXPECT_EQ(win.ThresholdSlider()->maximum(), 40);
  EXPECT_EQ(win.ThresholdSlider()->value(), 10);
  SaveWidgetScreenshot(&win, Shot("full-size-preview-keyer.png"));
  // The threshold slider: video, the new threshold, mix; the same value again does nothing.
  keyer.calls.clear();
  win.ThresholdSlider()->setValue(25);
  win.ThresholdSlider()->setValue(25);
  EXPECT_EQ(keyer.calls, (std::vector<std::string>{"video", "threshold 25", "mix"}));
  // Erasing the caption cuts to video and unfreezes; a new background colour sets the keyer up again;
  // showing cuts to mix.
  keyer.calls.clear();
  win.EraseCaption();
  EXPECT_EQ(keyer.calls, (std::vector<std::string>{"video", "unfreeze"}));
  keyer.calls.clear();
  win.Preview()->SetBackColor(0x000000);
  win.EraseCaption();
  EXPECT_EQ(keyer.calls, (std::vector<std::string>{"video", "unfreeze", "window", "standard 1 000000", "mode 0", "enable"}));
  keyer.calls.clear();
  win.ShowCaption(true);
  EXPECT_EQ(keyer.calls, (std::vector<std::string>{"mix"}));
  // Moving sets only the window.
  keyer.calls.clear();
  win.move(80, 90);
  EXPECT_EQ(keyer.calls, (std::vector<std::string>{"window"}));
  // Hiding: video (no transparent key to switch off).
  keyer.calls.clear();
  win.HidePreview();
  EXPECT_EQ(keyer.calls, (std::vector<std::string>{"video"}));
  // Type 18 with a threshold setting: the area shows the fill colour while the transparent key is taken,
  // transparent mode; output mode does not cut to mix; hiding goes back to the standard key.
  keyer.bRs232 = false;
  win.SetDeviceType(18);
  win.SetKeySettings(100, 0x0000FF);
  QRgb sampled = 0;
  keyer.onTransparent = [&](int x, int y) {
    sampled = win.grab().toImage().pixel(win.mapFromGlobal(QPoint(x, y)));
  };
  keyer.calls.clear();
  ASSERT_TRUE(win.ShowPreview(1));
  EXPECT_EQ(keyer.calls, (std::vector<std::string>{"video", "unfreeze", "window", "standard 1 000000",
                                                   "transparent 0000FF", "mode 2", "enable"}));
  EXPECT_EQ(sampled & 0xFFFFFF, 0xFF0000u) << "the fill colour 0x0000FF is red";
  EXPECT_EQ(win.Preview()->GetBackColor(), 0x000000u) << "and the background comes back";
  keyer.calls.clear();
  win.ShowCaption(true);
  EXPECT_TRUE(keyer.calls.empty()) << "no cuts in output mode";
  win.HidePreview();
  EXPECT_EQ(keyer.calls, (std::vector<std::string>{"mode 0", "video"}));
  // A keyer that does not open leaves the window without keyer mode.
  FakeKeyer closed;
  closed.bOpenWorks = false;
  win.SetKeyer(&closed);
  ASSERT_TRUE(win.ShowPreview(0));
  EXPECT_EQ(closed.calls, (std::vector<std::string>{"open"}));
  EXPECT_FALSE(win.IsKeyerMode());
  EXPECT_FALSE(win.ThresholdSlider()->isVisible());
  win.HidePreview();
  // The driver itself, without its library, does not open either.
  CMagniCoder magni;
  CMagniCoderPreviewKeyer adapter(magni);
  win.SetKeyer(&adapter);
  ASSERT_TRUE(win.ShowPreview(0));
  EXPECT_FALSE(win.IsKeyerMode());
  win.HidePreview();
}

}  // namespace

namespace {

// A preview that goes takes the video window with it; the next preview to attach the video makes a new one.
TEST_F(VideoWindows, APreviewThatGoesTakesTheVideoWindowWithIt) {
  CVideoCtrl video(&m_reporter, &m_clock);
  CConfiguration config;
  QWidget host;
  CCapPreviewWnd small(&host);
  ASSERT_TRUE(small.CreatePreview("SmallPreviewWnd", 0, 0, 200, 100, 118));
  small.SetVideoCtrl(&video);
  QPointer<CVideoWindow> taken;
  {
    CFullSizeImageWin full(&video, &config);
    taken = full.VideoWindow();
    ASSERT_FALSE(taken.isNull());
    EXPECT_EQ(small.GetVideoWindow(), taken.data());
  }
  EXPECT_TRUE(taken.isNull());
  EXPECT_EQ(small.GetVideoWindow(), nullptr);
  ASSERT_TRUE(small.AttachVideo());
  ASSERT_NE(small.GetVideoWindow(), nullptr);
  EXPECT_EQ(small.GetVideoWindow()->parentWidget(), &small);
  EXPECT_EQ(video.GetTag(), 0);
}

}  // namespace

namespace {

// The caption preview by itself: the caption and margin frame over video from the overlay, the display
// styles without video, the full-size aspect fit and side offset, and dragging with its messages.
// The caption preview of 400 x 300, black, with a 100 x 40 caption of the colour.
void MakePreview(CCapPreviewWnd& p, uint32_t colour = 0x0000FF) {
  ASSERT_TRUE(p.CreatePreview("SmallPreviewWnd", 0, 0, 400, 300, 118));
  ASSERT_TRUE(p.CreateBitmap(400, 300));
  p.SetBackColor(0x000000);
  p.Target().bitmap.FillRect(0, 0, 100, 40, colour);
  p.SetCaptionBounds(0, 0, 100, 40);
}

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsWhite(QRgb c) { return qRed(c) > 160 && qGreen(c) > 160 && qBlue(c) > 160; }

TEST_F(VideoWindows, CaptionPreviewOverVideoCaptionAndFrameArePaintedFromTheOverlay) {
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

TEST_F(VideoWindows, CaptionPreviewDisplayStylesWithoutVideo) {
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

TEST_F(VideoWindows, CaptionPreviewFullSizeAspectFitAndSideOffset) {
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

TEST_F(VideoWindows, CaptionPreviewDraggingTheCaptionMovesItsPositionAndTellsTheNotifyWindow) {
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
