// The subtitle card's pages and windows, the keyer's settings window and the Cavena settings window: their
// rules without widgets, and the windows on real widgets (offscreen) where the widget decides something.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QLineEdit>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "devices/CCaptionControl.h"
#include "devices/CMagniCoder.h"
#include "devices/CodiFontMaps.h"
#include "devices/capdev/CapDevCard.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "devices/ui/CCavenaCfgDlg.h"
#include "devices/ui/CCodiFontDlg.h"
#include "devices/ui/CCodiFontPropDlg.h"
#include "devices/ui/CCodiInitDlg.h"
#include "devices/ui/CCodiSetupColors.h"
#include "devices/ui/CCodiSetupControl.h"
#include "devices/ui/CCodiSetupFont.h"
#include "devices/ui/CCodiSetupGeneral.h"
#include "devices/ui/CMagniCoderConnectionDlg.h"
#include "document/CConfiguration.h"
#include "platform/CSettingsStore.h"
#include "tests/devices/DeviceTestHost.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

using namespace devicetest;

namespace {

// Checks that settings windows refuse bad input without losing what was stored, and that good
// input reaches the configuration, the device block or the settings store. Most tests drive rules
// objects directly: Load copies the current values in, Accept or Store checks the texts, and a
// message explains a refusal. The tests on this fixture add real widgets, with a QApplication
// built and destroyed around each test. Message boxes are answered by a hook, which records their
// texts so that a refusal can be checked without anyone pressing a button.
class CardWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before the next line.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_pApp = std::make_unique<QApplication>(m_argc, m_argv);
    // The hook stands in for a modal box that would otherwise wait for a click. It captures this,
    // which is why TearDown takes it out before the fixture goes.
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      m_boxes.push_back(r.strText);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHook({});
    m_pApp.reset();
  }
  std::vector<std::string> m_boxes;

private:
  // QApplication keeps references to argc and argv, so they are members that live longer than the
  // application object and not locals of SetUp.
  int m_argc = 1;
  char m_arg0[8] = "test";
  char* m_argv[2] = {m_arg0, nullptr};
  std::unique_ptr<QApplication> m_pApp;
};

TEST(CavenaRules, TimeOutLimitsAndTheOtherValues) {
  CConfiguration cfg;
  CCavenaCfgRules r;
  r.Load(cfg);
  EXPECT_EQ(r.m_TimeOut, 3000);
  std::string msg;
  // Accept returns the ID of the control it refuses, or 0 when the whole set is taken. With 50 as
  // the time-out the other fields are valid, so the ID can only point at the time-out.
  EXPECT_EQ(r.Accept("50", "6", "1", "ENG", 0, &msg), CCavenaCfgRules::IDC_TIMEOUT);
  EXPECT_EQ(msg, "Please enter an integer between 100 and 10000.");
  EXPECT_EQ(r.m_TimeOut, 3000);   // nothing taken
  EXPECT_EQ(r.Accept("10001", "6", "1", "ENG", 0, &msg), CCavenaCfgRules::IDC_TIMEOUT);
  EXPECT_EQ(r.Accept("12x", "6", "1", "ENG", 0, &msg), CCavenaCfgRules::IDC_TIMEOUT);
  // From here the time-out is valid and the fault moves along the fields: priority 0, then setting
  // 17, then a language of 256 characters.
  EXPECT_EQ(r.Accept("100", "0", "1", "ENG", 0, &msg), CCavenaCfgRules::IDC_PRIORITY);
  EXPECT_EQ(r.Accept("100", "9", "17", "ENG", 0, &msg), CCavenaCfgRules::IDC_SETTING);
  EXPECT_EQ(r.Accept("100", "9", "16", std::string(256, 'x'), 0, &msg), CCavenaCfgRules::IDC_LANGUAGE);
  EXPECT_EQ(r.Accept("10000", "9", "16", "FRA", 1, &msg), 0);
  // Both ends of the time-out range pass. This second accepted set replaces the first, so Store
  // writes 100 and not 10000.
  EXPECT_EQ(r.Accept("100", "1", "1", "FRA", 1, &msg), 0);
  r.Store(cfg);
  EXPECT_EQ(cfg.m_CavenaTimeOut, 100);
  EXPECT_EQ(cfg.m_CavenaLOanguage, "FRA");
  EXPECT_EQ(cfg.m_CavenaSubtitleType, 1);
}

TEST_F(CardWindows, CavenaWindowKeepsARefusedValueAndRunsOnlyForTheCavena) {
  CConfiguration cfg;
  CCaptionControl cc;
  cc.SelectDevice(kCapDevEegDe241cg);
  EXPECT_FALSE(CCavenaCfgDlg::Run(nullptr, cc, cfg));   // another device: nothing shown
  CCavenaCfgRules r;
  r.Load(cfg);
  CCavenaCfgDlg dlg(r);
  dlg.m_pTimeOut->setText("50");
  dlg.accept();
  // Rejected is 0, which is also the result of a dialog that has not finished, so this shows that
  // accept() did not close the window.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);   // still open
  ASSERT_EQ(m_boxes.size(), 1u);
  dlg.m_pTimeOut->setText("100");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(r.m_TimeOut, 100);
  // Cancel leaves the settings as they were.
  cc.SelectDevice(kCapDevCavenaStu);
  // Run blocks in its own event loop, so the cancel is queued beforehand and fires once that loop
  // turns. Run creates its window itself, which is why it is looked up among the top-level
  // widgets. The earlier dlg is still in scope and gets reject() too, after its result was
  // checked.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<CCavenaCfgDlg*>(w)) d->reject();
  });
  EXPECT_FALSE(CCavenaCfgDlg::Run(nullptr, cc, cfg));
  // The accepted 100 above went into r alone, so the configuration still holds its default here.
  EXPECT_EQ(cfg.m_CavenaTimeOut, 3000);
}

TEST(CodiPageRules, ControlGeneralAndColors) {
  CaptionDeviceBlock b;
  CapDevInit(&b);
  CapDevSetType(&b, kCapDevDigitalPcCodi);
  CCodiSetupControlRules c;
  c.Load(b);
  EXPECT_EQ(c.m_VideoMode, "NTSC (30 fps)");
  b.FixVideo = 0;
  std::string msg;
  // FixVideo was cleared just before, so a refused shift must leave it at 0, while the accepted
  // 120 below sets it to 1 along with HorizShift.
  EXPECT_FALSE(c.Store(b, "abc", &msg));
  EXPECT_EQ(b.FixVideo, 0);
  EXPECT_TRUE(c.Store(b, "120", &msg));
  EXPECT_EQ(b.HorizShift, 120);
  EXPECT_EQ(b.FixVideo, 1);
  b.EnaNTSC = 0;
  c.Load(b);
  EXPECT_EQ(c.m_VideoMode, "PAL/SECAM (25 fps)");

  CCodiSetupGeneralRules g;
  g.Load(b);
  EXPECT_FALSE(g.Store(b, true, "1000", false, true, &msg));
  EXPECT_EQ(msg, "Please enter an integer between 0 and 999.");
  EXPECT_TRUE(g.Store(b, false, "999", true, false, &msg));
  // The count is stored even though blanking is switched off in the same call, so 999 is still
  // there if it is switched on again.
  EXPECT_EQ(b.BlankFrames, 999);
  EXPECT_EQ(b.EnaBlankFrames, 0);
  EXPECT_EQ(b.UpperCase, 1);
  EXPECT_EQ(b.MarkTimecode, 0);

  // A new Red body colour reaches card colour 5 and the next initialisation defines it.
  CCodiSetupColorsRules col;
  col.Load(b);
  // The page counts colours from 0 and the block from 1: index 6 here belongs to the 7 that the
  // widget test finds in DefForgndIndex.
  EXPECT_EQ(col.m_ForegroundIndex, 6);
  col.m_Body[4] = {200, 10, 20};
  col.Store(b);
  EXPECT_EQ(b.CardColors[4].R, 200);
  b.SubtitleCard = CapDevCardRoutines();
  // The buffer is emptied first so that the search below sees nothing but the initialisation text.
  CapDevClearOutput(&b);
  CapDevCardBuildInit(&b);
  const std::string init(reinterpret_cast<const char*>(b.Out), b.OutLen);
  // Array index 4 goes out as colour number 5, followed by 200, 10 and 20 as decimal fields.
  EXPECT_NE(init.find(R"(\DP\5\R\200\10\20\0\0\0\\)"), std::string::npos);
}

// Device, host, reporter, store and font rules wired together without widgets. The control is
// given pointers to the three objects declared before it, and as members are destroyed in reverse
// order they outlive it.
struct FontPage {
  TestHost host;
  ShowingReporter rep;
  CSettingsStore store;
  CCaptionControl cc;
  CCodiSetupFontRules r;
  FontPage() {
    cc.SetHost(&host);
    cc.SetReporter(&rep);
    cc.SetCardSettings(&store);
    cc.SelectDevice(kCapDevChyronCodi);
  }
};

TEST(CodiPageRules, FontListTextsAndTheFontLists) {
  FontPage f;
  f.r.Load(f.cc, f.cc.GetBlock());
  // Until m_CodiFontsKnown is set the list cannot tell an empty slot from a loaded one and says
  // Unknown. Once it is set, a slot without a name reads Not Loaded, as font 3 does below.
  EXPECT_EQ(f.r.ListItem(1), "1\tUnknown");
  EXPECT_EQ(f.r.FontChoices(true).front(), "None");
  EXPECT_EQ(f.r.FontChoices(true)[1], "1.  Unknown");
  f.cc.m_CodiFontsKnown = 1;
  CodiFontRecord& font = f.cc.GetBlock().CardFonts[1];
  std::strcpy(font.Name, "Swiss");
  font.Height = 30;
  font.Style = 3;
  font.EdgeType = 2;
  font.EdgeSize = 3;
  EXPECT_EQ(f.r.ListItem(2), "2\tSwiss\t30\tB/I\tBorder = 3\tCodi");
  // Without the leading None entry, index 1 is font 2. With it, index 1 is font 1, as in the check
  // further up.
  EXPECT_EQ(f.r.FontChoices(false)[1], "2.  Swiss  (30)   B/I   Edge: Border = 3");
  EXPECT_EQ(f.r.ListItem(3), "3\tNot Loaded\t\t\t\t");
  // "None" in the Bold list stores 0.
  f.r.m_BoldIndex = 0;
  f.r.m_NormalIndex = 3;
  f.r.Store(f.cc.GetBlock());
  EXPECT_EQ(f.cc.GetBlock().BoldFont, 0);
  // The Normal list has no None entry, so index 3 stores font 4, whereas in the Bold list the
  // index is the font number itself.
  EXPECT_EQ(f.cc.GetBlock().NormalFont, 4);
}

TEST(CodiPageRules, BrowseMarksTheFontPendingAndUploadAllMessages) {
  FontPage f;
  f.cc.m_CodiFontsKnown = 1;
  f.r.Load(f.cc, f.cc.GetBlock());
  ReportIcon icon = ReportIcon::None;
  EXPECT_EQ(f.r.UploadAll("", &icon), "No Codi fonts were specified for loading.");
  EXPECT_EQ(icon, ReportIcon::Warning);
  const std::string path = (std::filesystem::temp_directory_path() / "quillo_page_font.cdi").string();
  std::ofstream(path) << "font";
  // Select takes the slot to go to, counted from 0, and the path text of the slot being left. Slot
  // 2 is therefore font 3 in the list, and slot 0 is left with no path.
  f.r.Select(2, "");
  EXPECT_TRUE(f.r.Browsed(path));
  EXPECT_FALSE(f.r.Browsed(path));   // the same file again changes nothing
  EXPECT_EQ(f.r.ListItem(3), "3\t<Upload Pending>\t\t\t\tWin");
  EXPECT_EQ(f.r.SelectedFormat(), 2);
  EXPECT_TRUE(f.cc.m_CodiSettingsChanged);
  EXPECT_TRUE(f.r.CanUploadAll());
  EXPECT_FALSE(f.r.CanAdvanced());
  // With every named font already on the device.
  std::strcpy(f.cc.GetBlock().CardFonts[2].Name, "Loaded");
  std::strcpy(f.r.m_User[2].Name, "LOADED");
  // The names differ in case alone, "Loaded" on the card and "LOADED" for the user's file, and
  // still count as the same font, so there is nothing to upload.
  EXPECT_EQ(f.r.UploadAll(path, &icon), "All specified Codi fonts were already installed.");
  EXPECT_EQ(icon, ReportIcon::Information);
  // An empty path makes the font's format the card's own on OK.
  f.r.Select(0, path);
  f.r.m_User[0].FontType = 2;
  f.r.Store(f.cc.GetBlock());
  // Slot 0 has no path, so the 2 set above falls back to 1. Slot 2 keeps its path because it was
  // passed in when the selection moved away.
  EXPECT_EQ(f.cc.m_CodiUserFonts[0].FontType, 1);
  EXPECT_EQ(f.cc.m_CodiFontPaths[2], path);
  std::filesystem::remove(path);
}

TEST(CodiPageRules, AdvancedNeedsAWidthMap) {
  FontPage f;
  f.r.Load(f.cc, f.cc.GetBlock());
  CodiFontRecord rec{};
  std::string msg;
  EXPECT_FALSE(f.r.AdvancedRecord(&rec, &msg));
  EXPECT_EQ(msg, "The selected font must be uploaded.\n\nPress the Refresh or Upload All button.");
  CodiFontRecord& font = f.cc.GetBlock().CardFonts[0];
  std::strcpy(font.Name, "Swiss");
  font.Height = 20;
  uint8_t widths[256] = {};
  // The record that was refused above is found once a map is stored under this font's name and
  // height, even though the widths are all zero.
  ASSERT_TRUE(StoreCodiFontMap(f.store, "/x.cdi", font, widths));
  ASSERT_TRUE(f.r.AdvancedRecord(&rec, &msg));
  std::string texts[5] = {"51", "0", "0", "0", "0"};
  // The return value is the number of the refused box counted from 1, or 0 if the five texts pass.
  // The first box allows -50 to 50, so 51 is refused and -50 is accepted below.
  EXPECT_EQ(CCodiFontPropRules::Accept(texts, false, rec, &msg), 1);
  texts[0] = "-50";
  texts[1] = "100";
  EXPECT_EQ(CCodiFontPropRules::Accept(texts, true, rec, &msg), 0);
  EXPECT_EQ(rec.LineSpacing, 100);
  EXPECT_TRUE(f.r.SaveAdvanced(rec));
  // This copy comes from the card's font, which was not edited, so the -50 and the flag checked
  // below must have come from the store.
  CodiFontRecord again = font;
  ASSERT_TRUE(LoadCodiFontProperties(f.store, again));
  EXPECT_EQ(again.CharSpacing, -50);
  EXPECT_EQ(again.ReCalculateWidths, 1);
  // Unlike Accept, which refuses, this clamps: 80 becomes 50.
  EXPECT_EQ(CCodiFontPropRules::KeepInRange(80), 50);
}

TEST(CodiFontMaps, TwoFontsWithTheSameKeyShareOneMapAndBadMapsAreBounded) {
  CSettingsStore st;
  CodiFontRecord a{}, b{};
  std::strcpy(a.Name, "Swiss");
  a.Height = 20;
  b = a;
  // The two records now differ in one width, which is not part of the key, so the second store
  // call reuses the first map and the count stays at 1.
  b.CharWidths[65] = 9;
  uint8_t w[256] = {};
  w[65] = 12;
  ASSERT_TRUE(StoreCodiFontMap(st, "/a.cdi", a, w));
  ASSERT_TRUE(StoreCodiFontMap(st, "/b.cdi", b, w));
  int n = 0;
  st.GetInt(kCodiWidthsSection, "NumFontMaps", n);
  EXPECT_EQ(n, 1);
  ASSERT_TRUE(LoadCodiFontMap(st, b));
  // Loading replaces the record's own 9 with the stored 12.
  EXPECT_EQ(b.CharWidths[65], 12);
  // A count far beyond the subkeys and a short width value: bounded reads, defaults kept.
  st.SetInt(kCodiWidthsSection, "NumFontMaps", 2000000000);
  // Two bytes where 256 widths are expected: entries 0 and 1 are taken from the store, and entry 2
  // keeps the 77 set below.
  st.SetBinary(std::string(kCodiWidthsSection) + "\\Font001", "CharWidths", "\x05\x06");
  CodiFontRecord c = a;
  c.CharWidths[2] = 77;
  ASSERT_TRUE(LoadCodiFontMap(st, c));
  EXPECT_EQ(c.CharWidths[0], 5);
  EXPECT_EQ(c.CharWidths[2], 77);
  CodiFontRecord other = a;
  // Height is part of the key, so one unit of difference means no map is found.
  other.Height = 21;
  EXPECT_FALSE(FindCodiFontMap(st, other, nullptr));
}

TEST(KeyerWindowRules, PortsSizesAndOffsets) {
  CMagniCoder k;
  k.LeftOfs = 5;
  k.SizeType = 2;
  k.m_ImageRect = {0, 0, 700, 500};
  CaptionDeviceProfile p{};
  p.Type = kCapDevMagniCoderPro;
  p.ComPort = 3;
  CMagniCoderConnectionRules r;
  r.Load(p, k);
  // The port list counts from 0, so port 3 is index 2. In the other direction, index 4 is stored
  // below as port 5, in the profile and in the keyer alike.
  EXPECT_EQ(r.m_PortIndex, 2);
  EXPECT_EQ(r.m_Width, 700);
  EXPECT_EQ(r.m_Left, 5);
  EXPECT_EQ(CMagniCoderConnectionRules::NtscLabel(1), "NTSC  (800 x 483)");
  EXPECT_EQ(CMagniCoderConnectionRules::PalLabel(0), "PAL  (720 x 576)");
  std::string boxes[6] = {"801", "480", "0", "0", "0", "0"}, msg;
  // The result is the number of the refused box counted from 1. Width 801 exceeds the 800 of the
  // chosen size, so box 1 is named. After that is corrected, -101 in the sixth box is refused and
  // -100 is the lowest offset taken.
  EXPECT_EQ(r.Accept(4, 1, 2, boxes, &msg), 1);
  boxes[0] = "800";
  boxes[5] = "-101";
  EXPECT_EQ(r.Accept(4, 1, 2, boxes, &msg), 6);
  boxes[5] = "-100";
  EXPECT_EQ(r.Accept(4, 1, 2, boxes, &msg), 0);
  r.Store(p, k);
  EXPECT_EQ(p.ComPort, 5);
  EXPECT_EQ(k.Port, 5);
  EXPECT_EQ(k.DevType, 1);
  EXPECT_EQ(k.m_ImageRect, (std::array<int, 4>{0, 0, 800, 480}));
  EXPECT_EQ(k.BottomOfs, -100);
  r.RestoreDefault(k);
  EXPECT_EQ(r.m_PortIndex, 0);
}

TEST_F(CardWindows, FontSelectionListAndTheInitialisationWindow) {
  CCaptionControl cc;
  cc.SelectDevice(kCapDevChyronPcCodi);
  CodiFontRecord& f = cc.GetBlock().CardFonts[0];
  std::strcpy(f.Name, "Swiss");
  f.Height = 24;
  f.Style = 1;
  f.EdgeType = 1;
  f.EdgeSize = 2;
  const std::vector<std::string> items = CCodiFontRules::Items(cc);
  // Eight fonts plus the default entry in front, so an item's index equals its font number.
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[0], "\tDefault (Font 2)");
  EXPECT_EQ(items[1], "1\tSwiss\t24\tBold\tShadow = 2\tCodi");
  EXPECT_TRUE(CCodiFontRules::ChangeRefusal(cc).empty());
  cc.SelectDevice(kCapDevEegDe241cg);
  EXPECT_NE(CCodiFontRules::ChangeRefusal(cc).find("is not a CODI device."), std::string::npos);

  // The window runs the sequence on its timer; a sequence that fails at once ends it with Cancel.
  cc.SelectDevice(kCapDevChyronPcCodi);
  CCodiInitDlg dlg;
  CCodiInitSequence seq(cc, dlg, false, -1);
  // No port peer is set up, so the sequence has nothing to talk to. The error checked next tells
  // this ending from a cancel by the user, which would also return false.
  EXPECT_FALSE(dlg.Run(seq));
  EXPECT_NE(seq.m_Error, 0);
}

}  // namespace

namespace {

TEST_F(CardWindows, TheFourCardPagesLoadAndStoreThroughTheirWidgets) {
  CCaptionControl cc;
  cc.SelectDevice(kCapDevDigitalPcCodi);
  CaptionDeviceBlock& b = cc.GetBlock();
  // Set before the pages are created, because they load their widgets from the block at creation.
  b.BoldFont = 3;
  // No parent is passed, so the unique_ptr is the sole owner. The pages go at the end of the test
  // body, before TearDown destroys the QApplication.
  std::unique_ptr<CCodiSetupControl> control(CreateCodiSetupControl(nullptr, b));
  std::unique_ptr<CCodiSetupGeneral> general(CreateCodiSetupGeneral(nullptr, b));
  std::unique_ptr<CCodiSetupFont> fonts(CreateCodiSetupFont(nullptr, cc, b));
  std::unique_ptr<CCodiSetupColors> colors(CreateCodiSetupColors(nullptr, b));
  EXPECT_EQ(control->m_pShift->text().toStdString(), "115");   // shown for type 30 too
  // None takes index 0 in this list, so font 3 sits at index 3 and choosing index 0 below stores
  // 0.
  EXPECT_EQ(fonts->m_pBold->currentIndex(), 3);
  EXPECT_EQ(fonts->m_pList->count(), 8);
  fonts->m_pBold->setCurrentIndex(0);   // "None"
  fonts->Store(b);
  EXPECT_EQ(b.BoldFont, 0);
  general->m_pFrames->setText("1000");
  EXPECT_FALSE(general->Store(b));
  // The page shows the message itself. The hook answers it at once, so Store can return false.
  EXPECT_EQ(m_boxes.back(), "Please enter an integer between 0 and 999.");
  colors->SetColour(4, false, {1, 2, 3});
  colors->Store(b);
  EXPECT_EQ(b.CardColors[4].B, 3);
  EXPECT_EQ(b.DefForgndIndex, 7);
  control->m_pShift->setText("90");
  EXPECT_TRUE(control->Store(b));
  EXPECT_EQ(b.HorizShift, 90);
}

}  // namespace
