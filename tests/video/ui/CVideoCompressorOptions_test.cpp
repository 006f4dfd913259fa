// The "Video Compressor Settings" dialog on real widgets (offscreen) with FFmpeg's encoders: the list in its
// order, the controls each encoder enables, the window-size row hidden, and the index OK and Cancel give back.
// Screenshots go to build/test-output/video/ for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "app/AppResources.h"
#include "platform/Reporter.h"
#include "ui/core/Resources.h"
#include "ui/qt/Screenshot.h"
#include "video/VideoCompressors.h"
#include "video/ui/CVideoCompressorOptions.h"

namespace {

// Creates the folder on each call, which does nothing when it already exists, so a test can save
// its picture whatever ran before it.
std::string Shot(const std::string& name) {
  const std::string dir = std::string(QUILLO_BINARY_DIR) + "/test-output/video";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

class CompressorDialog : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt picks its platform plugin while the QApplication is constructed, so this has to come
    // first. The final 1 replaces a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
    InstallAppResources();
    // The two vectors run in parallel: entry i of both describes the same compressor, in the order
    // that IndexOf searches.
    for (const VideoCompressor& c : ListVideoCompressors("avi")) {
      m_names.push_back(c.strName);
      m_encoders.push_back(c.strEncoder);
    }
  }
  // Runs after the test body, when dialogs local to it are already destroyed. Widgets must not
  // outlive the application object.
  void TearDown() override { m_pApp.reset(); }
  // Lists the compressors afresh, so the result is an index into m_names only while the listing
  // keeps its order.
  int IndexOf(const std::string& encoder) const { return FindVideoCompressor(ListVideoCompressors("avi"), encoder); }

  CSilentReporter m_reporter;
  std::vector<std::string> m_names, m_encoders;

private:
  // QApplication keeps references to argc and argv, so they are members declared before m_pApp and
  // outlive it.
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};

TEST_F(CompressorDialog, ControlsFollowTheChosenEncoder) {
  const int mpeg4 = IndexOf("mpeg4"), mjpeg = IndexOf("mjpeg"), last = static_cast<int>(m_names.size()) - 1;
  ASSERT_NE(mpeg4, last);
  ASSERT_NE(mjpeg, last);
  CFfVideoCompressorCatalog catalog;
  CVideoCompressorOptions dlg(catalog, m_reporter);
  dlg.m_names = m_names;
  dlg.m_nIndex = mpeg4;
  QStringList items;
  bool mpeg4Quality = false, mpeg4Key = false, mpeg4P = false, windowHidden = false, configureOff = false;
  bool mjpegKeyOff = false, mjpegQuality = false, rawAllOff = false;
  std::string keyDefault, mjpegKeyDefault;
  // DoModal blocks, so the checks are queued first and run once its event loop starts. The lambda
  // only records what it sees in locals; the expectations follow after the dialog has closed.
  QTimer::singleShot(0, [&] {
    auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(1506));
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    mpeg4Quality = dlg.GetDlgItem(1510)->isEnabled() && dlg.GetDlgItem(1514)->isEnabled();
    mpeg4Key = dlg.GetDlgItem(1508)->isEnabled();
    mpeg4P = dlg.GetDlgItem(1509)->isEnabled();
    keyDefault = dlg.GetDlgItemText(1516);
    // isHidden tells whether the widget itself was hidden, whereas isVisible would also depend on
    // its parents being shown.
    windowHidden = dlg.GetDlgItem(1511)->isHidden() && dlg.GetDlgItem(1515)->isHidden() &&
                   dlg.GetDlgItem(1519)->isHidden();
    configureOff = !dlg.GetDlgItem(1520)->isEnabled();
    SaveWidgetScreenshot(&dlg, Shot("video-compressor-settings-mpeg4.png"));
    // The next lines read the controls without returning to the event loop, so the dialog must
    // update them within this call.
    combo->setCurrentIndex(mjpeg);
    mjpegKeyOff = !dlg.GetDlgItem(1508)->isEnabled() && !dlg.GetDlgItem(1509)->isEnabled();
    mjpegKeyDefault = dlg.GetDlgItemText(1516);
    mjpegQuality = dlg.GetDlgItem(1510)->isEnabled();
    SaveWidgetScreenshot(&dlg, Shot("video-compressor-settings-mjpeg.png"));
    combo->setCurrentIndex(last);
    rawAllOff = !dlg.GetDlgItem(1508)->isEnabled() && !dlg.GetDlgItem(1509)->isEnabled() &&
                !dlg.GetDlgItem(1510)->isEnabled() && !dlg.GetDlgItem(1520)->isEnabled() &&
                dlg.GetDlgItemText(1518).empty();
    SaveWidgetScreenshot(&dlg, Shot("video-compressor-settings-uncompressed.png"));
    // Ends the modal loop; without this click DoModal would not return and the test would hang.
    QTest::mouseClick(dlg.GetDlgItem(IDOK), Qt::LeftButton);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(items.size(), static_cast<int>(m_names.size()));
  EXPECT_EQ(items.last().toStdString(), kFullFramesUncompressed);
  EXPECT_TRUE(mpeg4Quality);
  EXPECT_TRUE(mpeg4Key);
  EXPECT_TRUE(mpeg4P);
  EXPECT_EQ(keyDefault, "Default = 12");
  EXPECT_TRUE(windowHidden);
  EXPECT_TRUE(configureOff);
  EXPECT_TRUE(mjpegKeyOff);
  EXPECT_EQ(mjpegKeyDefault, "");
  EXPECT_TRUE(mjpegQuality);
  EXPECT_TRUE(rawAllOff);
  EXPECT_EQ(dlg.m_nIndex, last);  // OK gives the last entry back
}

// The hook creates its own dialog, so the timer finds it among the top-level widgets, and the cast
// skips those of other types.
TEST_F(CompressorDialog, ShellHookKeepsTheIndexOnCancel) {
  const int mjpeg = IndexOf("mjpeg");
  int index = mjpeg;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = dynamic_cast<CVideoCompressorOptions*>(w)) {
        qobject_cast<QComboBox*>(d->GetDlgItem(1506))->setCurrentIndex(0);
        QTest::mouseClick(d->GetDlgItem(IDCANCEL), Qt::LeftButton);
      }
    }
  });
  EXPECT_FALSE(ShowVideoCompressorOptions(nullptr, m_names, index));
  EXPECT_EQ(index, mjpeg);
  // A single-shot timer fires once, so the second dialog needs its own. The index still holds the
  // mjpeg entry here, and OK must replace it with 0.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = dynamic_cast<CVideoCompressorOptions*>(w)) {
        qobject_cast<QComboBox*>(d->GetDlgItem(1506))->setCurrentIndex(0);
        QTest::mouseClick(d->GetDlgItem(IDOK), Qt::LeftButton);
      }
    }
  });
  EXPECT_TRUE(ShowVideoCompressorOptions(nullptr, m_names, index));
  EXPECT_EQ(index, 0);
}

}  // namespace
