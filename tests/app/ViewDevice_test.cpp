// The main view's caption device side on the running shell (offscreen): a click on either half of the
// caption/subtitle switch selects the kind, the device commands are routed with their update rules, and
// the facade opens TCP devices through the LAN Connect window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "devices/CCaptionControl.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "grid/CFormGrid.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "ui/core/CCommandRouter.h"
#include "ui/qt/CToggleButton.h"
#include "ui/qt/MessageBox.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;

namespace {

// Every message box answered OK.
struct Shell : liveshell::FreshUser, liveshell::Boxes, liveshell::RunningShell {
  explicit Shell(const std::string& name) : liveshell::FreshUser(name, "test-view-device") {}
  CCaptionControl& Facade() { return *app.m_pCaptionControl; }
};

TEST(ViewDevice, TheSwitchHalvesSelectTheDeviceKind) {
  Shell s("switch");
  ASSERT_TRUE(s.ok);
  CToggleButton* sw = s.View().GetButton(2017);
  ASSERT_NE(sw, nullptr);
  ASSERT_TRUE(s.Facade().IsCaptionDevice());
  QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, QPoint(sw->width() - 3, sw->height() / 2));
  EXPECT_TRUE(s.Facade().IsSubtitleDevice());
  EXPECT_EQ(s.Facade().GetDeviceIndex(), s.Facade().m_nPrevSubDevice);
  EXPECT_FALSE(sw->m_bSwitchOn);   // drawn on the subtitle side
  QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, QPoint(3, sw->height() / 2));
  EXPECT_TRUE(s.Facade().IsCaptionDevice());
  EXPECT_TRUE(sw->m_bSwitchOn);
}

TEST(ViewDevice, DeviceCommandsAreRoutedWithTheirRules) {
  Shell s("commands");
  ASSERT_TRUE(s.ok);
  CCommandRouter& router = *s.Frame().GetRouter();
  s.Facade().SelectDevice(kCapDevVirtualEncoder);
  // The caption kind's commands; the subtitle kind's are off.
  EXPECT_TRUE(router.IsCommandEnabled(ID_BEEP_WHEN_SENDING_CAPTIONS));
  EXPECT_FALSE(router.IsCommandEnabled(ID_BEEP_WHEN_SENDING_SUBTITLES));
  EXPECT_TRUE(router.IsCommandEnabled(ID_CAPTION_INITIALIZE_DEVICE));
  EXPECT_FALSE(router.IsCommandEnabled(ID_SUBTITLE_INITIALIZE_DEVICE));
  EXPECT_FALSE(router.IsCommandEnabled(ID_LIVE_CAPTION_ROLL_UP_1_BLANK_LINE));  // not live
  const bool beep = s.Facade().m_bBeepOnSend;
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_BEEP_WHEN_SENDING_CAPTIONS));
  EXPECT_NE(s.Facade().m_bBeepOnSend, beep);
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_CAPTION_INITIALIZE_DEVICE));  // Initialize Device opens the closed device
  EXPECT_TRUE(s.Facade().IsDeviceOpen());
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_CLOSE_DEVICE));
  EXPECT_FALSE(s.Facade().IsDeviceOpen());
  s.Facade().SelectDevice(kCapDevGenericSubtitles);
  EXPECT_TRUE(router.IsCommandEnabled(ID_BEEP_WHEN_SENDING_SUBTITLES));
  EXPECT_FALSE(router.IsCommandEnabled(ID_BEEP_WHEN_SENDING_CAPTIONS));
}

TEST(ViewDevice, SendLinesSendsTheGridsSelectedRowsAndAdvances) {
  Shell s("send");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  doc.DeleteContents();
  for (int r = 1; r <= 4; ++r) {
    doc.SetRowText(r, "{\\rtf1 Caption row " + std::to_string(r) + "}");
    CTimecode tc;
    tc.SetHMSF(0, 0, r * 2, 0, doc.GetTimeCodeMode());
    doc.SetStartTime(r, tc);
  }
  doc.NotifyChange({DocumentChange::Kind::DocumentReplaced});
  s.Facade().SelectDevice(kCapDevVirtualEncoder);
  s.Facade().GetBlock().MarkTimecode = 0;
  CFormGridCore& grid = s.View().GetGrid()->Core();
  grid.MoveCurrentCell(2, 25);
  grid.SelectRows(2, 3);
  ASSERT_TRUE(s.Frame().GetRouter()->IsCommandEnabled(ID_SEND_CAPTION_LINES));
  EXPECT_TRUE(s.Frame().ExecuteCommand(ID_SEND_CAPTION_LINES));
  EXPECT_TRUE(s.Facade().IsDeviceOpen());
  EXPECT_EQ(grid.GetCurrentRow(), 4);   // AutoAdvance: the row after the sent ones
  s.Facade().CloseDevice();
}

}  // namespace
