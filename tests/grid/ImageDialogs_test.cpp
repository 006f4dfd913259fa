// The margin and image dialogs: the margin scaling of the HD-capable types and its way back, the sliders of
// the right and bottom edges, the pads; then the dialogs offscreen (typed values, slider moves, the caption
// grid's disabled pads, Cancel changing nothing) and a screenshot of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "GridQtApp.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/ImageDialogs.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"

namespace {

// Acts on the open dialog once it is shown.
void WhenShown(std::function<void(QDialog&)> act) {
  QTimer::singleShot(0, [act] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    act(*dlg);
  });
}
template <typename T>
T* Child(QDialog& d, const char* name) {
  T* w = d.findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}
void Click(QDialog& d, const char* name) { QTest::mouseClick(Child<QPushButton>(d, name), Qt::LeftButton); }
void Type(QLineEdit* e, const char* text) {
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, text);
}
void Leave(QLineEdit* e) { emit e->editingFinished(); }

void Screenshot(QWidget* w, const char* name) {
  const std::filesystem::path out = std::filesystem::path(QUILLO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(SaveWidgetScreenshot(w, (out / name).string())) << name;
}

struct Boxes {
  std::vector<std::string> shown;
  Boxes() {
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      shown.push_back(r.strText);
      return 1;  // IDOK
    });
  }
  ~Boxes() { SetMessageBoxHook({}); }
};

DeviceAttribsBlock WithMargins(int l, int t, int r, int b) {
  DeviceAttribsBlock block;
  block.Margins = {l, t, r, b};
  return block;
}

// ---- Margin rules ---------------------------------------------------------------------------------------

TEST(MarginSettingsRules, HdTypesScaleByTheAreaAndBack) {
  struct Case {
    int nType, nWidth, nHeight, nSide, nStored, nShown;
  } cases[] = {
      {40, 1920, 1080, 0, 500, 96},    // 500 / 10000 of 1920 = 96
      {40, 1920, 1080, 1, 500, 54},    // the top margin scales by the height
      {41, 1920, 1080, 2, 250, 48},
      {46, 720, 576, 3, 333, 19},      // 19.18 rounds down
      {46, 720, 576, 0, 10000, 720},
      {12, 32, 15, 0, 3, 3},           // other types as stored
      {17, 720, 480, 3, 40, 40},
  };
  for (const Case& c : cases) {
    const MarginSettingsRules r(c.nType, false, c.nWidth, c.nHeight);
    EXPECT_EQ(r.Shown(c.nSide, c.nStored), c.nShown) << c.nType << " side " << c.nSide;
  }
  const MarginSettingsRules hd(40, false, 1920, 1080);
  EXPECT_EQ(hd.Stored(0, 96), 500);
  EXPECT_EQ(hd.Stored(1, 54), 500);
  EXPECT_EQ(hd.Stored(0, 97), 505);  // 505.2
  // Without an area the value cannot be scaled and stays.
  const MarginSettingsRules none(40, false, 0, 0);
  EXPECT_EQ(none.Shown(0, 500), 0);
  EXPECT_EQ(none.Stored(0, 77), 77);
}

TEST(MarginSettingsRules, EdgeSlidersAndLimits) {
  const MarginSettingsRules r(17, false, 720, 480);
  EXPECT_EQ(r.SliderPosition(0, 30), 30);
  EXPECT_EQ(r.SliderPosition(1, 30), 30);
  EXPECT_EQ(r.SliderPosition(2, 30), 690);  // the right edge
  EXPECT_EQ(r.SliderPosition(3, 30), 450);  // the bottom edge
  EXPECT_EQ(r.FromSlider(2, 690), 30);
  EXPECT_EQ(r.LimitMargin(0, -5), 0);
  EXPECT_EQ(r.LimitMargin(3, 900), 480);
  for (auto [typed, limited] : {std::pair{-4, 0}, {0, 0}, {1, 1}, {300, 300}, {301, 300}})
    EXPECT_EQ(MarginSettingsRules::LimitPad(typed), limited) << typed;
  EXPECT_TRUE(r.PadsEnabled());
  EXPECT_FALSE(MarginSettingsRules(12, true, 32, 15).PadsEnabled());
}

TEST(MarginSettingsRules, StoreWritesTheBlockPadsAndDefaults) {
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetDeviceAttribs(WithMargins(500, 500, 500, 500), 40);
  doc.m_subPadding = {7, 9, 11, 13};
  const MarginSettingsRules r(40, false, 1920, 1080);
  MarginSettingsValues v = r.Load(doc, cfg);
  EXPECT_EQ(v.margins, (std::array<int, 4>{96, 54, 96, 54}));
  EXPECT_EQ(v.nPadLeftRight, 7);
  EXPECT_EQ(v.nPadTopBottom, 9);

  // Unchanged values go back as they were; the pads become left/right, top/bottom twice.
  r.Store(v, doc, cfg);
  DeviceAttribsBlock back;
  ASSERT_TRUE(doc.GetDeviceAttribs(back, 40));
  EXPECT_EQ(back.Margins, (std::array<int32_t, 4>{500, 500, 500, 500}));
  EXPECT_EQ(doc.m_subPadding, (std::array<int32_t, 4>{7, 9, 7, 9}));
  std::string stored;
  EXPECT_FALSE(cfg.GetDeviceAttribs(40, stored));  // no default without the box

  v.margins = {192, 108, 0, 0};
  v.bDisplayMargins = true;
  v.bSetDefault = true;
  r.Store(v, doc, cfg);
  ASSERT_TRUE(doc.GetDeviceAttribs(back, 40));
  EXPECT_EQ(back.Margins, (std::array<int32_t, 4>{1000, 1000, 0, 0}));
  EXPECT_EQ(cfg.m_DispMargins, 1);
  ASSERT_TRUE(cfg.GetDeviceAttribs(40, stored));
  EXPECT_EQ(stored, back.ToBytes());
  EXPECT_EQ(cfg.m_SubPadding, "7,9,7,9");

  // The caption grid keeps the document's pads.
  CQuilloDoc cap;
  cap.m_subPadding = {1, 2, 3, 4};
  MarginSettingsRules(12, true, 32, 15).Store(MarginSettingsValues{{2, 1, 2, 1}, 50, 60}, cap, cfg);
  EXPECT_EQ(cap.m_subPadding, (std::array<int32_t, 4>{1, 2, 3, 4}));
  ASSERT_TRUE(cap.GetDeviceAttribs(back, 12));
  EXPECT_EQ(back.Margins, (std::array<int32_t, 4>{2, 1, 2, 1}));
}

// ---- Margin Settings offscreen --------------------------------------------------------------------------

TEST(MarginSettingsDlg, HdMarginShowsScaledAndGoesBackUnchanged) {
  GridTestApp();
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetDeviceAttribs(WithMargins(500, 500, 500, 500), 40);
  WhenShown([](QDialog& d) {
    EXPECT_EQ(Child<QLineEdit>(d, "1053")->text(), "96");
    EXPECT_EQ(Child<QSlider>(d, "1052")->value(), 96);
    EXPECT_EQ(Child<QSlider>(d, "1052")->maximum(), 1920);
    EXPECT_EQ(Child<QSlider>(d, "1059")->value(), 1920 - 96);  // the right edge
    EXPECT_EQ(Child<QSlider>(d, "1063")->value(), 1080 - 54);
    EXPECT_TRUE(Child<QSlider>(d, "1107")->isEnabled());
    Screenshot(&d, "CMarginSettingsDlg.png");
    Click(d, "ok");
  });
  ASSERT_TRUE(CMarginSettingsDlg::Edit(nullptr, doc, cfg, 40, false, 1920, 1080));
  DeviceAttribsBlock back;
  doc.GetDeviceAttribs(back, 40);
  EXPECT_EQ(back.Margins, (std::array<int32_t, 4>{500, 500, 500, 500}));
}

TEST(MarginSettingsDlg, TypedSlidAndLimitedValuesAreStored) {
  GridTestApp();
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetDeviceAttribs(WithMargins(10, 10, 10, 10), 17);
  WhenShown([](QDialog& d) {
    Child<QSlider>(d, "1059")->setValue(700);  // the right edge at 700 of 720: margin 20
    EXPECT_EQ(Child<QLineEdit>(d, "1060")->text(), "20");
    auto* bottom = Child<QLineEdit>(d, "1064");
    Type(bottom, "900");
    Leave(bottom);
    EXPECT_EQ(bottom->text(), "480");  // inside the area
    EXPECT_EQ(Child<QSlider>(d, "1063")->value(), 0);
    auto* pad = Child<QLineEdit>(d, "1109");
    Type(pad, "450");
    Leave(pad);
    EXPECT_EQ(pad->text(), "300");
    EXPECT_EQ(Child<QSlider>(d, "1107")->value(), 300);
    Type(Child<QLineEdit>(d, "1110"), "0");
    Type(Child<QLineEdit>(d, "1053"), "33");  // still in the field at OK
    Child<QCheckBox>(d, "1054")->setChecked(true);
    Click(d, "ok");
  });
  ASSERT_TRUE(CMarginSettingsDlg::Edit(nullptr, doc, cfg, 17, false, 720, 480));
  DeviceAttribsBlock back;
  doc.GetDeviceAttribs(back, 17);
  EXPECT_EQ(back.Margins, (std::array<int32_t, 4>{33, 10, 20, 480}));
  EXPECT_EQ(doc.m_subPadding, (std::array<int32_t, 4>{300, 0, 300, 0}));
  EXPECT_EQ(cfg.m_DispMargins, 1);
}

TEST(MarginSettingsDlg, CaptionGridDisablesPadsAndCancelChangesNothing) {
  GridTestApp();
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetDeviceAttribs(WithMargins(2, 1, 2, 1), 12);
  doc.m_subPadding = {5, 6, 5, 6};
  WhenShown([](QDialog& d) {
    EXPECT_EQ(Child<QSlider>(d, "1052")->maximum(), 32);
    EXPECT_EQ(Child<QSlider>(d, "1061")->maximum(), 15);
    for (const char* id : {"1107", "1108"}) EXPECT_FALSE(Child<QSlider>(d, id)->isEnabled()) << id;
    for (const char* id : {"1109", "1110"}) EXPECT_FALSE(Child<QLineEdit>(d, id)->isEnabled()) << id;
    Screenshot(&d, "CMarginSettingsDlg_caption.png");
    Child<QSlider>(d, "1052")->setValue(9);
    Child<QCheckBox>(d, "1020")->setChecked(true);
    Click(d, "cancel");
  });
  EXPECT_FALSE(CMarginSettingsDlg::Edit(nullptr, doc, cfg, 12, true, 32, 15));
  DeviceAttribsBlock back;
  doc.GetDeviceAttribs(back, 12);
  EXPECT_EQ(back.Margins, (std::array<int32_t, 4>{2, 1, 2, 1}));
  std::string stored;
  EXPECT_FALSE(cfg.GetDeviceAttribs(12, stored));
  EXPECT_EQ(cfg.m_DispMargins, 0);
}

// ---- Image font rules -----------------------------------------------------------------------------------

TEST(ImageFontRules, RangesArrowsAndLabels) {
  using F = ImageFontRules;
  struct Case {
    F::Field f;
    int n;
    bool bRead;
  } reads[] = {{F::Kerning, 15, true},     {F::Kerning, -16, false},   {F::LineSpacing, 200, true},
               {F::LineSpacing, 201, false}, {F::LineSpacing, -25, true}, {F::SpaceWidth, 25, false},
               {F::SpaceWidth, -20, true}};
  for (const Case& c : reads) EXPECT_EQ(F::InReadRange(c.f, c.n), c.bRead) << c.f << " " << c.n;
  EXPECT_EQ(F::Step(F::LineSpacing, 100, -1), 25);  // the arrows keep to -25..25
  EXPECT_EQ(F::Step(F::Kerning, 15, 1), 15);
  EXPECT_EQ(F::Step(F::SpaceWidth, -3, -1), -4);
  EXPECT_EQ(F::LimitBorderWidth(0), 1);
  EXPECT_EQ(F::LimitBorderWidth(41), 40);

  CHARFORMATW cf;
  cf.SetFaceName(u"Arial");
  cf.yHeight = 560;
  EXPECT_EQ(F::FontLabel(cf), "Arial  28");
  EXPECT_STREQ(F::ScriptName(0), "Western");
  EXPECT_STREQ(F::ScriptName(177), "Hebrew");
  EXPECT_STREQ(F::ScriptName(99), "Default");
  cf.dwEffects = CFM_BOLD | CFM_UNDERLINE;
  F::TakeChosenFont(cf, u"DejaVu Sans", 125, 600, true, false, 204, 2);  // 12.5 points, semi-bold
  EXPECT_EQ(cf.yHeight, 240);
  EXPECT_EQ(cf.dwEffects & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE), CFM_ITALIC);
  EXPECT_EQ(cf.FaceName(), u"DejaVu Sans");
  EXPECT_EQ(cf.bCharSet, 204);
  F::TakeChosenFont(cf, u"DejaVu Sans", 120, 700, false, false, 0, 0);
  EXPECT_EQ(cf.dwEffects & CFM_BOLD, CFM_BOLD);
}

TEST(ImageFontRules, FixedFontKeepsTheDocumentsAdjustmentsAndFont) {
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetImageKerning(3);
  doc.SetImageLineSpacing(-4);
  doc.SetImageSpaceWidth(5);
  DeviceAttribsBlock block;
  block.ApplyBorder = true;
  block.BorderSize = 90;
  doc.SetDeviceAttribs(block, 17);
  ImageFontValues v = ImageFontRules(true, 12).Load(doc, cfg);
  EXPECT_FALSE(v.bBorder);
  EXPECT_EQ(v.nBorderWidth, 1);
  EXPECT_EQ(v.nKerning, 0);
  v = ImageFontRules(false, 17).Load(doc, cfg);
  EXPECT_TRUE(v.bBorder);
  EXPECT_EQ(v.nBorderWidth, 40);
  EXPECT_EQ(v.nLineSpacing, -4);

  // Fixed: only the check boxes and (with the default box) the settings' copies of the adjustments.
  ImageFontValues fixed = ImageFontRules(true, 12).Load(doc, cfg);
  fixed.font.SetFaceName(u"Other");
  fixed.nKerning = 9;
  fixed.bIgnoreMusicSymbol = true;
  fixed.bSetDefault = true;
  ImageFontRules(true, 12).Store(fixed, doc, cfg);
  EXPECT_EQ(doc.GetImageKerning(), 3);
  EXPECT_EQ(cfg.m_CharSpacing, 3);
  EXPECT_EQ(cfg.m_LineSpacing, -4);
  EXPECT_EQ(cfg.m_IgnoreMusicSymbol, 1);
  EXPECT_NE(cfg.m_ImageCharFormat.FaceName(), u"Other");
}

// ---- Image Font offscreen -------------------------------------------------------------------------------

TEST(ImageFontDlg, SpaceWidthRangeSpacingAcceptedAndItsArrow) {
  GridTestApp();
  Boxes boxes;
  CQuilloDoc doc;
  CConfiguration cfg;
  WhenShown([&boxes](QDialog& d) {
    EXPECT_EQ(Child<QLabel>(d, "1023")->text(), "Windows True Type font");
    auto* space = Child<QLineEdit>(d, "1087");
    Type(space, "25");
    Leave(space);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Please enter an integer between -20 and 20.");
    Type(space, "-7");
    auto* spacing = Child<QLineEdit>(d, "1076");
    Type(spacing, "100");
    Leave(spacing);
    EXPECT_EQ(boxes.shown.size(), 1u);  // accepted
    EXPECT_EQ(spacing->text(), "100");
    Screenshot(&d, "CImageFontDlg.png");
    Click(d, "ok");
  });
  ASSERT_TRUE(CImageFontDlg::Edit(nullptr, cfg, doc, false, 17));
  EXPECT_EQ(doc.GetImageLineSpacing(), 100);
  EXPECT_EQ(doc.GetImageSpaceWidth(), -7);

  WhenShown([](QDialog& d) {
    auto* spacing = Child<QLineEdit>(d, "1076");
    EXPECT_EQ(spacing->text(), "100");
    QTest::mouseClick(Child<QToolButton>(d, "1079.down"), Qt::LeftButton);
    EXPECT_EQ(spacing->text(), "25");
    QTest::mouseClick(Child<QToolButton>(d, "1077.down"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(d, "1074")->text(), "-1");  // negative values come from the arrows
    Click(d, "ok");
  });
  ASSERT_TRUE(CImageFontDlg::Edit(nullptr, cfg, doc, false, 17));
  EXPECT_EQ(doc.GetImageLineSpacing(), 25);
  EXPECT_EQ(doc.GetImageKerning(), -1);
}

TEST(ImageFontDlg, RangeRefusedOnOkKeepsTheDialogAndBorderWidthIsLimited) {
  GridTestApp();
  Boxes boxes;
  CQuilloDoc doc;
  CConfiguration cfg;
  bool stillOpen = false;
  WhenShown([&](QDialog& d) {
    auto* border = Child<QCheckBox>(d, "1080");
    auto* width = Child<QLineEdit>(d, "1081");
    EXPECT_FALSE(width->isEnabled());
    border->setChecked(true);
    EXPECT_TRUE(width->isEnabled());
    Type(width, "77");
    Leave(width);
    EXPECT_EQ(width->text(), "40");
    Type(Child<QLineEdit>(d, "1074"), "16");
    Click(d, "ok");
    stillOpen = d.isVisible();
    EXPECT_EQ(boxes.shown.back(), "Please enter an integer between -15 and 15.");
    Type(Child<QLineEdit>(d, "1074"), "15");
    Child<QCheckBox>(d, "1020")->setChecked(true);
    Click(d, "ok");
  });
  ASSERT_TRUE(CImageFontDlg::Edit(nullptr, cfg, doc, false, 17));
  EXPECT_TRUE(stillOpen);
  DeviceAttribsBlock block;
  ASSERT_TRUE(doc.GetDeviceAttribs(block, 17));
  EXPECT_TRUE(block.ApplyBorder);
  EXPECT_EQ(block.BorderSize, 40);
  EXPECT_EQ(doc.GetImageKerning(), 15);
  EXPECT_EQ(cfg.m_CharSpacing, 15);
  std::string stored;
  EXPECT_TRUE(cfg.GetDeviceAttribs(17, stored));
}

TEST(ImageFontDlg, FixedFontDisablesTheFontControlsAndCancelChangesNothing) {
  GridTestApp();
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetImageKerning(2);
  WhenShown([](QDialog& d) {
    EXPECT_EQ(Child<QLabel>(d, "1023")->text(), "Fixed space caption font");
    for (const char* id : {"1074", "1076", "1087", "1081"}) EXPECT_FALSE(Child<QLineEdit>(d, id)->isEnabled()) << id;
    EXPECT_FALSE(Child<QPushButton>(d, "1048")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(d, "1080")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(d, "1074")->text(), "0");
    Screenshot(&d, "CImageFontDlg_fixed.png");
    Child<QCheckBox>(d, "1021")->setChecked(true);
    Click(d, "cancel");
  });
  EXPECT_FALSE(CImageFontDlg::Edit(nullptr, cfg, doc, true, 12));
  EXPECT_EQ(cfg.m_IgnoreMusicSymbol, 0);
  EXPECT_EQ(doc.GetImageKerning(), 2);
}

}  // namespace
