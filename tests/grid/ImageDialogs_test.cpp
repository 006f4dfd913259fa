// The margin and image dialogs: the margin scaling of the HD-capable types and its way back, the sliders of
// the right and bottom edges and their highlighted margins, the pads, the image colours of each device kind;
// then the dialogs offscreen (typed values, slider moves, the caption grid's disabled pads, the colour
// pickers, Cancel changing nothing) and a screenshot of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <functional>

#include "document/RichTextCodePage.h"
#include "GridQtApp.h"
#include "devices/CCaptionControl.h"
#include "devices/capdev/CaptionDeviceBlock.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "grid/ImageDialogs.h"
#include "ui/core/CommandIds.h"
#include "ui/qt/CColorButton.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"

namespace {

// Acts on the open dialog once it is shown.
void WhenShown(std::function<void(QDialog&)> act) {
  // Queues the action for the next turn of the event loop. The dialog's Edit call blocks in a loop
  // of its own, so this has to be called before Edit; the action then runs while the dialog is
  // open. The function is copied into the lambda because the parameter is gone by then.
  QTimer::singleShot(0, [act] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Stops before the dereference when no modal dialog is open. The assertion leaves just this
    // lambda, not the test.
    ASSERT_NE(dlg, nullptr);
    act(*dlg);
  });
}
template <typename T>
T* Child(QDialog& d, const char* name) {
  // Looks up by object name and type together: a slider and a line edit are told apart even when a
  // name is mistyped, and a miss is reported with that name.
  T* w = d.findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}
void Click(QDialog& d, const char* name) { QTest::mouseClick(Child<QPushButton>(d, name), Qt::LeftButton); }
void Type(QLineEdit* e, const char* text) {
  e->setFocus();
  // Selecting everything makes the typed text replace the old value and not join it. Typing alone
  // does not finish the edit, so limits applied on leaving the field need Leave.
  e->selectAll();
  QTest::keyClicks(e, text);
}
// Emits the signal directly, so the field's check runs without depending on which window has the
// focus.
void Leave(QLineEdit* e) { emit e->editingFinished(); }

void Screenshot(QWidget* w, const char* name) {
  const std::filesystem::path out = std::filesystem::path(QUILLO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(SaveWidgetScreenshot(w, (out / name).string())) << name;
}

struct Boxes {
  std::vector<std::string> shown;
  Boxes() {
    // Records the text in place of opening a box that would wait for a click. The hook holds this
    // object's address, so the object must not be moved while it is set.
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      shown.push_back(r.strText);
      return 1;  // IDOK
    });
  }
  // Clears the hook before the object it points to is gone. It clears whatever hook is set, so two
  // of these should not be alive at once.
  ~Boxes() { SetMessageBoxHook({}); }
};

// The order is left, top, right, bottom, the same as the side numbers 0 to 3 used by the rules.
DeviceAttribsBlock WithMargins(int l, int t, int r, int b) {
  DeviceAttribsBlock block;
  block.Margins = {l, t, r, b};
  return block;
}

// ---- Margin rules ---------------------------------------------------------------------------------------

TEST(MarginSettingsRules, HdTypesScaleByTheAreaAndBack) {
  struct Case {
    // nStored is what the device block holds and nShown what the user sees. For types 40, 41 and
    // 46 the stored value is in ten-thousandths of the width or height: 250 on the right of 1920
    // shows 48.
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
  // The way back: 96 * 10000 / 1920 = 500 and 54 * 10000 / 1080 = 500, so these margins survive a
  // round trip exactly.
  EXPECT_EQ(hd.Stored(0, 96), 500);
  EXPECT_EQ(hd.Stored(1, 54), 500);
  EXPECT_EQ(hd.Stored(0, 97), 505);  // 505.2
  // Without an area the value cannot be scaled and stays.
  const MarginSettingsRules none(40, false, 0, 0);
  EXPECT_EQ(none.Shown(0, 500), 0);
  // Scaling back would divide by the width, so an area of 0 needs its own path; 77 is passed
  // through as it is.
  EXPECT_EQ(none.Stored(0, 77), 77);
}

TEST(MarginSettingsRules, EdgeSlidersAndLimits) {
  const MarginSettingsRules r(17, false, 720, 480);
  EXPECT_EQ(r.SliderPosition(0, 30), 30);
  EXPECT_EQ(r.SliderPosition(1, 30), 30);
  // The sliders of the right and bottom edges run from the far side, so a margin of 30 sits at 720
  // - 30 = 690, or at 480 - 30 = 450. The reverse call uses the same subtraction.
  EXPECT_EQ(r.SliderPosition(2, 30), 690);  // the right edge
  EXPECT_EQ(r.SliderPosition(3, 30), 450);  // the bottom edge
  EXPECT_EQ(r.FromSlider(2, 690), 30);
  EXPECT_EQ(r.LimitMargin(0, -5), 0);
  // The upper limit belongs to the side: top and bottom stop at the height of 480, not at the
  // width.
  EXPECT_EQ(r.LimitMargin(3, 900), 480);
  for (auto [typed, limited] : {std::pair{-4, 0}, {0, 0}, {1, 1}, {300, 300}, {301, 300}})
    EXPECT_EQ(MarginSettingsRules::LimitPad(typed), limited) << typed;
  EXPECT_TRUE(r.PadsEnabled());
  // The second argument marks the caption grid, which has no pads to edit.
  EXPECT_FALSE(MarginSettingsRules(12, true, 32, 15).PadsEnabled());
}

TEST(MarginSettingsRules, EachSliderHighlightsItsMarginArea) {
  const MarginSettingsRules r(17, false, 720, 480);
  struct Case {
    // nFrom and nTo are slider positions. For the right and bottom edges the range ends at the far
    // end, so no margin there gives an empty range at 720 and not at 0.
    int nSide, nShown, nFrom, nTo;
  } cases[] = {
      {0, 30, 0, 30},     // left: from the left edge to the margin
      {1, 20, 0, 20},     // top
      {2, 30, 690, 720},  // right: from the margin's edge to the right edge
      {3, 40, 440, 480},  // bottom
      {0, 0, 0, 0},       // no margin, nothing highlighted
      {2, 0, 720, 720},
      {2, 900, 0, 720},   // kept inside the area
      {1, -5, 0, 0},
  };
  // An oversized margin is cut before the subtraction: 900 on a width of 720 counts as 720 and
  // gives 0 to 720, not a negative start.
  for (const Case& c : cases)
    EXPECT_EQ(r.Highlight(c.nSide, c.nShown), (std::pair{c.nFrom, c.nTo})) << c.nSide << " " << c.nShown;
}

TEST(MarginSettingsRules, StoreWritesTheBlockPadsAndDefaults) {
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetDeviceAttribs(WithMargins(500, 500, 500, 500), 40);
  // Four different numbers show which ones are used: Load takes the first two, and Store writes
  // that pair twice, so 11 and 13 are replaced by 7 and 9.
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
  // Store ran without the default flag, so the settings must still have no entry for this type.
  EXPECT_FALSE(cfg.GetDeviceAttribs(40, stored));  // no default without the box

  // A tenth of each dimension: 192 of 1920 and 108 of 1080 are both stored as 1000.
  v.margins = {192, 108, 0, 0};
  v.bDisplayMargins = true;
  v.bSetDefault = true;
  r.Store(v, doc, cfg);
  ASSERT_TRUE(doc.GetDeviceAttribs(back, 40));
  EXPECT_EQ(back.Margins, (std::array<int32_t, 4>{1000, 1000, 0, 0}));
  EXPECT_EQ(cfg.m_DispMargins, 1);
  ASSERT_TRUE(cfg.GetDeviceAttribs(40, stored));
  // The default is the document's block byte for byte, so it has to be written after the margins
  // have been put into the block.
  EXPECT_EQ(stored, back.ToBytes());
  EXPECT_EQ(cfg.m_SubPadding, "7,9,7,9");

  // The caption grid keeps the document's pads.
  CQuilloDoc cap;
  cap.m_subPadding = {1, 2, 3, 4};
  // Offers pads of 50 and 60 that must be ignored for a caption grid, while the margins are stored
  // unscaled for type 12.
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
  // Registered before Edit because that call returns when the dialog is closed; the checks and the
  // click on OK run inside it.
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
  // Showing 500 as 96 and 54 and storing those again gives 500 on each side, so opening the dialog
  // and pressing OK does not shift the margins.
  EXPECT_EQ(back.Margins, (std::array<int32_t, 4>{500, 500, 500, 500}));
}

TEST(MarginSettingsDlg, TypedSlidAndLimitedValuesAreStored) {
  GridTestApp();
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetDeviceAttribs(WithMargins(10, 10, 10, 10), 17);
  WhenShown([](QDialog& d) {
    // Moving a slider writes its field at once, with the edge turned into a margin: 720 - 700 =
    // 20.
    Child<QSlider>(d, "1059")->setValue(700);  // the right edge at 700 of 720: margin 20
    EXPECT_EQ(Child<QLineEdit>(d, "1060")->text(), "20");
    auto* bottom = Child<QLineEdit>(d, "1064");
    Type(bottom, "900");
    Leave(bottom);
    EXPECT_EQ(bottom->text(), "480");  // inside the area
    // The field is cut to the full height of 480, which puts the bottom edge at 480 - 480 = 0.
    EXPECT_EQ(Child<QSlider>(d, "1063")->value(), 0);
    auto* pad = Child<QLineEdit>(d, "1109");
    Type(pad, "450");
    // The pad's limit of 300 is applied when the field is left, and the slider follows the
    // corrected value and not the typed 450.
    Leave(pad);
    EXPECT_EQ(pad->text(), "300");
    EXPECT_EQ(Child<QSlider>(d, "1107")->value(), 300);
    Type(Child<QLineEdit>(d, "1110"), "0");
    // No Leave follows for this field, so the 33 expected below must be taken from its text when
    // OK is pressed.
    Type(Child<QLineEdit>(d, "1053"), "33");  // still in the field at OK
    Child<QCheckBox>(d, "1054")->setChecked(true);
    Click(d, "ok");
  });
  ASSERT_TRUE(CMarginSettingsDlg::Edit(nullptr, doc, cfg, 17, false, 720, 480));
  DeviceAttribsBlock back;
  doc.GetDeviceAttribs(back, 17);
  // Left comes from the field at OK, top is untouched, right comes from the slider and bottom from
  // the corrected field.
  EXPECT_EQ(back.Margins, (std::array<int32_t, 4>{33, 10, 20, 480}));
  EXPECT_EQ(doc.m_subPadding, (std::array<int32_t, 4>{300, 0, 300, 0}));
  EXPECT_EQ(cfg.m_DispMargins, 1);
}

TEST(MarginSettingsDlg, SlidersHighlightTheMarginsAsTheyMove) {
  GridTestApp();
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetDeviceAttribs(WithMargins(72, 48, 36, 24), 17);
  // The highlighted range is read from dynamic properties the dialog sets on the slider. A
  // property that was never set reads as 0, so the ranges that do not start at 0 are the stronger
  // checks.
  auto selection = [](QSlider* s) {
    return std::pair{s->property("selectionStart").toInt(), s->property("selectionEnd").toInt()};
  };
  WhenShown([&](QDialog& d) {
    // The four margins differ, so a slider connected to the wrong side fails: right 36 gives 720 -
    // 36 = 684, bottom 24 gives 480 - 24 = 456.
    EXPECT_EQ(selection(Child<QSlider>(d, "1052")), (std::pair{0, 72}));
    EXPECT_EQ(selection(Child<QSlider>(d, "1061")), (std::pair{0, 48}));
    EXPECT_EQ(selection(Child<QSlider>(d, "1059")), (std::pair{684, 720}));
    EXPECT_EQ(selection(Child<QSlider>(d, "1063")), (std::pair{456, 480}));
    Screenshot(&d, "CMarginSettingsDlg_highlight.png");
    // A slider move and a typed margin both move the highlight.
    Child<QSlider>(d, "1059")->setValue(600);
    EXPECT_EQ(selection(Child<QSlider>(d, "1059")), (std::pair{600, 720}));
    auto* top = Child<QLineEdit>(d, "1062");
    Type(top, "100");
    Leave(top);
    // The typed margin reaches the highlight when the field is left; up to then the text is
    // unfinished input.
    EXPECT_EQ(selection(Child<QSlider>(d, "1061")), (std::pair{0, 100}));
    Click(d, "cancel");
  });
  EXPECT_FALSE(CMarginSettingsDlg::Edit(nullptr, doc, cfg, 17, false, 720, 480));
}

TEST(MarginSettingsDlg, CaptionGridDisablesPadsAndCancelChangesNothing) {
  GridTestApp();
  CQuilloDoc doc;
  CConfiguration cfg;
  doc.SetDeviceAttribs(WithMargins(2, 1, 2, 1), 12);
  doc.m_subPadding = {5, 6, 5, 6};
  WhenShown([](QDialog& d) {
    // The slider ranges come from the area given to Edit, here 32 by 15, and not from the device
    // type.
    EXPECT_EQ(Child<QSlider>(d, "1052")->maximum(), 32);
    EXPECT_EQ(Child<QSlider>(d, "1061")->maximum(), 15);
    for (const char* id : {"1107", "1108"}) EXPECT_FALSE(Child<QSlider>(d, id)->isEnabled()) << id;
    for (const char* id : {"1109", "1110"}) EXPECT_FALSE(Child<QLineEdit>(d, id)->isEnabled()) << id;
    Screenshot(&d, "CMarginSettingsDlg_caption.png");
    // Changes a margin and ticks the default box before cancelling, so both the document and the
    // settings have something they could wrongly keep.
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
  // The accepted ranges differ by field: line spacing takes -25 up to 200, while a space width of
  // 25 and a kerning of -16 are refused.
  for (const Case& c : reads) EXPECT_EQ(F::InReadRange(c.f, c.n), c.bRead) << c.f << " " << c.n;
  // The arrows have a narrower range than typing: one step down from 100 would be 99, which is
  // then cut to 25. A typed 100 therefore drops to 25 at the first click.
  EXPECT_EQ(F::Step(F::LineSpacing, 100, -1), 25);  // the arrows keep to -25..25
  EXPECT_EQ(F::Step(F::Kerning, 15, 1), 15);
  EXPECT_EQ(F::Step(F::SpaceWidth, -3, -1), -4);
  EXPECT_EQ(F::LimitBorderWidth(0), 1);
  EXPECT_EQ(F::LimitBorderWidth(41), 40);

  CHARFORMATW cf;
  cf.SetFaceName(u"Arial");
  // Heights are in twips, twenty to a point, so 560 is shown as 28.
  cf.yHeight = 560;
  EXPECT_EQ(F::FontLabel(cf), "Arial  28");
  EXPECT_STREQ(CharSetName(0), "Western");
  EXPECT_STREQ(CharSetName(177), "Hebrew");
  // A character set without a name of its own falls back to "Default".
  EXPECT_STREQ(CharSetName(99), "Default");
  // Starts with bold and underline set, so the next check shows that the earlier effects are
  // cleared and not just added to.
  cf.dwEffects = CFM_BOLD | CFM_UNDERLINE;
  F::TakeChosenFont(cf, u"DejaVu Sans", 125, 600, true, false, 204, 2);  // 12.5 points, semi-bold
  // The size arrives in tenths of a point and is cut to whole points first: 125 becomes 12 points,
  // or 240 twips, and not 250.
  EXPECT_EQ(cf.yHeight, 240);
  // The mask keeps other effect bits out of the comparison. Weight 600 does not count as bold; 700
  // in the call below does.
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
  // Larger than the widest border allowed, so loading has to cut it to 40.
  block.BorderSize = 90;
  doc.SetDeviceAttribs(block, 17);
  ImageFontValues v = ImageFontRules(true, 12).Load(doc, cfg);
  EXPECT_FALSE(v.bBorder);
  EXPECT_EQ(v.nBorderWidth, 1);
  // A fixed font shows neutral values, although the document holds a kerning of 3.
  EXPECT_EQ(v.nKerning, 0);
  v = ImageFontRules(false, 17).Load(doc, cfg);
  EXPECT_TRUE(v.bBorder);
  EXPECT_EQ(v.nBorderWidth, 40);
  EXPECT_EQ(v.nLineSpacing, -4);

  // Fixed: only the check boxes and (with the default box) the settings' copies of the adjustments.
  ImageFontValues fixed = ImageFontRules(true, 12).Load(doc, cfg);
  // Changes a font name and a kerning that the fixed font must not store; the check boxes changed
  // with them must still get through.
  fixed.font.SetFaceName(u"Other");
  fixed.nKerning = 9;
  fixed.bIgnoreMusicSymbol = true;
  fixed.bSetDefault = true;
  ImageFontRules(true, 12).Store(fixed, doc, cfg);
  EXPECT_EQ(doc.GetImageKerning(), 3);
  // The default takes the document's 3 and not the 9 in the values, so a fixed font cannot
  // overwrite the adjustments kept for other devices.
  EXPECT_EQ(cfg.m_CharSpacing, 3);
  EXPECT_EQ(cfg.m_LineSpacing, -4);
  EXPECT_EQ(cfg.m_IgnoreMusicSymbol, 1);
  EXPECT_NE(cfg.m_ImageCharFormat.FaceName(), u"Other");
}

// ---- Image Font offscreen -------------------------------------------------------------------------------

TEST(ImageFontDlg, SpaceWidthRangeSpacingAcceptedAndItsArrow) {
  GridTestApp();
  // Has to exist before the dialog opens, since a refused value would otherwise bring up a real
  // box and stop the test.
  Boxes boxes;
  CQuilloDoc doc;
  CConfiguration cfg;
  WhenShown([&boxes](QDialog& d) {
    EXPECT_EQ(Child<QLabel>(d, "1023")->text(), "Windows True Type font");
    auto* space = Child<QLineEdit>(d, "1087");
    Type(space, "25");
    Leave(space);
    // The count is asserted before the first text is read, because indexing an empty list would be
    // undefined.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Please enter an integer between -20 and 20.");
    Type(space, "-7");
    auto* spacing = Child<QLineEdit>(d, "1076");
    Type(spacing, "100");
    Leave(spacing);
    // Still one box: 100 lies inside the typed range, although the arrows stop at 25.
    EXPECT_EQ(boxes.shown.size(), 1u);  // accepted
    EXPECT_EQ(spacing->text(), "100");
    Screenshot(&d, "CImageFontDlg.png");
    Click(d, "ok");
  });
  ASSERT_TRUE(CImageFontDlg::Edit(nullptr, cfg, doc, false, 17));
  EXPECT_EQ(doc.GetImageLineSpacing(), 100);
  EXPECT_EQ(doc.GetImageSpaceWidth(), -7);

  // The second dialog works on the same document, so it opens with the 100 stored by the first
  // one.
  WhenShown([](QDialog& d) {
    auto* spacing = Child<QLineEdit>(d, "1076");
    EXPECT_EQ(spacing->text(), "100");
    QTest::mouseClick(Child<QToolButton>(d, "1079.down"), Qt::LeftButton);
    // The arrow's step is cut to its own upper limit, so 100 drops straight to 25.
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
    // The width can be edited after the border box is ticked, so the test has to tick it before
    // typing.
    EXPECT_FALSE(width->isEnabled());
    border->setChecked(true);
    EXPECT_TRUE(width->isEnabled());
    Type(width, "77");
    Leave(width);
    // A border width out of range is corrected without a message, unlike the kerning below, which
    // is refused with one.
    EXPECT_EQ(width->text(), "40");
    Type(Child<QLineEdit>(d, "1074"), "16");
    Click(d, "ok");
    // Kept in an outer variable and checked after Edit returns. OK with a kerning of 16 must leave
    // the dialog open, or the correction to 15 below would have nothing to act on.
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
  // The default box was ticked before the second OK, so the block is in the settings too; the
  // refused first OK came before it.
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
    // Shows 0 although the document's kerning is 2; the last check makes sure that this 0 is not
    // written back.
    EXPECT_EQ(Child<QLineEdit>(d, "1074")->text(), "0");
    Screenshot(&d, "CImageFontDlg_fixed.png");
    // Ticks a box that a fixed font still offers, so Cancel has a real change to drop.
    Child<QCheckBox>(d, "1021")->setChecked(true);
    Click(d, "cancel");
  });
  EXPECT_FALSE(CImageFontDlg::Edit(nullptr, cfg, doc, true, 12));
  EXPECT_EQ(cfg.m_IgnoreMusicSymbol, 0);
  EXPECT_EQ(doc.GetImageKerning(), 2);
}

// ---- Image colour rules ---------------------------------------------------------------------------------

TEST(ImageColorsRules, WhatEachDeviceKindShows) {
  using P = ImageColorsRules::Picker;
  // One row for each device type. Palette mode goes with caption devices and with types 13 and 30,
  // and these are also the rows that pick the background from a menu.
  struct Case {
    int nType;
    bool bCaption, bPalette;
    size_t nTypes;
    bool bFixed, bTransparentPreview, bAttribute, bBorder, bTranslucency, bGroup, bAntiAlias;
    P background, border;
  } cases[] = {
      // a caption device: the caption palette, three background types, no translucency
      {12, true, true, 3, false, false, false, false, false, true, false, P::BackgroundMenu, P::ColorChooser},
      // the subtitle cards: palette mode with their border swatch
      {13, false, true, 4, false, false, false, true, true, true, false, P::BackgroundMenu, P::ColorChooser},
      {30, false, true, 4, false, false, false, true, true, true, false, P::BackgroundMenu, P::ColorChooser},
      // the DVD types: sixteen colours, always a black box
      {15, false, false, 4, true, false, true, true, false, true, true, P::SixteenColors, P::SixteenColors},
      {16, false, false, 4, true, false, true, true, false, true, true, P::SixteenColors, P::SixteenColors},
      {39, false, false, 4, true, false, true, true, false, true, true, P::SixteenColors, P::SixteenColors},
      {17, false, false, 4, false, true, true, true, true, true, false, P::ColorChooser, P::ColorChooser},
      {19, false, false, 4, true, false, true, true, false, false, false, P::ColorChooser, P::ColorChooser},
      {29, false, false, 4, true, false, true, true, false, true, true, P::ColorChooser, P::ColorChooser},
      {40, false, false, 4, false, true, true, true, true, true, false, P::ColorChooser, P::ColorChooser},
      {41, false, false, 4, true, false, true, true, false, true, true, P::ColorChooser, P::ColorChooser},
      {46, false, false, 4, false, true, true, true, true, true, false, P::ColorChooser, P::ColorChooser},
  };
  for (const Case& c : cases) {
    const ImageColorsRules r(c.nType, c.bCaption);
    const auto ctl = r.ControlStates();
    // Adds the device type to a failure message, since the checks below look alike for each case.
    SCOPED_TRACE(c.nType);
    EXPECT_EQ(r.PaletteMode(), c.bPalette);
    EXPECT_EQ(r.BackgroundTypes().size(), c.nTypes);
    EXPECT_EQ(r.BackgroundTypeFixed(), c.bFixed);
    // The list of background types is locked where the type is fixed, so both answers must come
    // from the same rule.
    EXPECT_EQ(ctl.bBackgroundTypeEnabled, !c.bFixed);
    EXPECT_EQ(r.PreviewIsTransparentBckgnd(), c.bTransparentPreview);
    EXPECT_EQ(ctl.bAttributeShown, c.bAttribute);
    EXPECT_EQ(ctl.bBorderShown, c.bBorder);
    EXPECT_EQ(ctl.bTranslucencyShown, c.bTranslucency);
    // Shown and enabled are separate: type 15 hides the translucency controls but still counts
    // them as enabled, while a caption device does neither.
    EXPECT_EQ(ctl.bTranslucencyEnabled, !c.bCaption);
    EXPECT_EQ(ctl.bColorGroupShown, c.bGroup);
    EXPECT_EQ(ctl.bAntiAliasEnabled, c.bAntiAlias);
    EXPECT_EQ(r.PickerFor(kSwatchBackground), c.background);
    EXPECT_EQ(r.PickerFor(kSwatchBorder), c.border);
    // The preview background is picked from the full chooser even in palette mode, since it
    // belongs to the screen and not to the device palette.
    EXPECT_EQ(r.PickerFor(kSwatchPreview), P::ColorChooser);
  }
  EXPECT_EQ(ImageColorsRules(12, true).PickerFor(kSwatchForeground), P::ForegroundMenu);
  // The result selects one of two palettes: types 15 and 39 use the first, type 16 the second.
  EXPECT_EQ(ImageColorsRules(15, false).SixteenColorPalette(), 0);
  EXPECT_EQ(ImageColorsRules(39, false).SixteenColorPalette(), 0);
  EXPECT_EQ(ImageColorsRules(16, false).SixteenColorPalette(), 1);
  // The caption list lacks "Transparent", the last entry elsewhere; a stored type 3 therefore
  // needs handling when it is loaded for a caption device.
  EXPECT_EQ(ImageColorsRules(12, true).BackgroundTypes(),
            (std::vector<std::string>{"Normal", "Black Box", "Fill Row"}));
  EXPECT_EQ(ImageColorsRules(17, false).BackgroundTypes().back(), "Transparent");
  for (auto [n, ok] : {std::pair{-1, false}, {0, true}, {255, true}, {256, false}})
    EXPECT_EQ(ImageColorsRules::TranslucencyInRange(n), ok) << n;
}

TEST(ImageColorsRules, ColourMenuCommandsAndPalettePositions) {
  ImageColorsValues v;
  // Foreground: the command less 32000 (1-based); background: the position in the default palette.
  ImageColorsRules::TakeMenuCommand(kSwatchForeground, ID_COLOR_RED, v);
  EXPECT_EQ(v.nForegroundIndex, 5);
  // Position 1 in the colours is the foreground and 0 the background; index and colour are changed
  // together so that they cannot disagree.
  EXPECT_EQ(v.colors[1], ColorCommandToRgb(ID_COLOR_RED));
  ImageColorsRules::TakeMenuCommand(kSwatchBackground, ID_COLOR_MAGENTA, v);
  EXPECT_EQ(v.nBackgroundIndex, 4);
  EXPECT_EQ(v.colors[0], ColorCommandToRgb(ID_COLOR_MAGENTA));
  ImageColorsRules::TakeMenuCommand(kSwatchBackground, ID_COLOR_BLACK, v);  // caption black, the palette's first
  EXPECT_EQ(v.nBackgroundIndex, 0);
  // The whole value is compared afterwards, so a command outside the colour range must leave both
  // the indices and the colours alone.
  const ImageColorsValues before = v;
  for (int none : {0, 31999, 32019}) ImageColorsRules::TakeMenuCommand(kSwatchForeground, none, v);
  EXPECT_EQ(v, before);
  const ImageColorsRules r(12, true);
  // The reverse lookup finds the menu entry to tick from the current values, and must give back
  // the commands taken last.
  EXPECT_EQ(r.MenuCommandFor(kSwatchForeground, v), ID_COLOR_RED);
  EXPECT_EQ(r.MenuCommandFor(kSwatchBackground, v), ID_COLOR_BLACK);
}

// A document of two rows whose second row has its own background word.
struct ColorsDoc {
  CQuilloDoc doc;
  CConfiguration cfg;
  ColorsDoc() {
    while (doc.GetRowCount() < 2) doc.InsertRows(doc.GetRowCount() + 1, 1);
    // The low part of the word, 2, is the background type and the 3 in bits 12 to 19 the palette
    // position; the two are read and replaced separately.
    doc.SetBackground(2, 0x00003002u);  // fill row, bits 12 to 19 = 3
    DeviceAttribsBlock b;
    // Each colour is different, so a swatch filled from the wrong field is caught.
    b.BckgndColor = 0x112233;
    b.ForgndColor = 0x445566;
    b.BorderColor = 0x778899;
    b.AttribColor = 0xAABBCC;
    b.BckgndType = 1;
    b.Transparency = 90;
    b.AntiAliasing = false;
    for (int t : {12, 13, 15, 17, 40}) doc.SetDeviceAttribs(b, t);
    // The foreground index counts from 1 and the background index from 0: 6 here means palette
    // entry 5, and so does the 5 below.
    doc.m_nForegroundIndex = 6;
    doc.m_nGlobalBackgroundIndex = 5;
    // Two different preview colours show which of the two settings a device type reads and writes.
    cfg.m_ImageAreaBckgnd = 0x010203;
    cfg.m_TransparentBckgnd = 0x040506;
  }
};

TEST(ImageColorsRules, LoadReadsTheRowOrTheDocument) {
  ColorsDoc d;
  // A caption device, each row its own: row 2's type and bits 12 to 19 as the background position.
  ImageColorsValues v = ImageColorsRules(12, true).Load(d.doc, d.cfg, 2);
  EXPECT_EQ(v.nBackgroundType, 2);
  EXPECT_EQ(v.nBackgroundIndex, 3);
  EXPECT_EQ(v.colors[0], GetPaletteColor(0, 3));
  EXPECT_EQ(v.nForegroundIndex, 6);
  EXPECT_EQ(v.colors[1], GetPaletteColor(1, 5));
  EXPECT_EQ(v.colors[2], 0x778899u);
  EXPECT_EQ(v.previewBackground, 0x010203u);
  EXPECT_EQ(v.nTranslucency, 90);
  EXPECT_FALSE(v.bAntiAliasing);
  // The same background type for all records: the block's type and the document's position.
  d.doc.m_bGlobalColors = true;
  v = ImageColorsRules(12, true).Load(d.doc, d.cfg, 2);
  EXPECT_TRUE(v.bGlobal);
  // With the global flag the same row gives type 1 from the block and position 5 from the
  // document; its own word is ignored.
  EXPECT_EQ(v.nBackgroundType, 1);
  EXPECT_EQ(v.nBackgroundIndex, 5);
  // Outside palette mode the swatches are the block's; the HD type's preview is TransparentBckgnd.
  v = ImageColorsRules(40, false).Load(d.doc, d.cfg, 1);
  EXPECT_EQ(v.colors, (std::array<COLORREF, 4>{0x112233, 0x445566, 0x778899, 0xAABBCC}));
  EXPECT_EQ(v.previewBackground, 0x040506u);
  // The DVD type always shows a black box.
  d.doc.m_bGlobalColors = false;
  // Type 15 gives 1 even with the global flag off, so neither the row's type nor the flag matters
  // for it.
  EXPECT_EQ(ImageColorsRules(15, false).Load(d.doc, d.cfg, 1).nBackgroundType, 1);

  // What a file may hold: positions outside the palettes show as black and the nearest foreground; a
  // transparent row on a caption device (which does not list it) as Normal; a row that is not there as row 0.
  d.doc.SetBackground(1, 0x000FF003u);
  d.doc.m_nForegroundIndex = 40;
  v = ImageColorsRules(12, true).Load(d.doc, d.cfg, 1);
  EXPECT_EQ(v.nBackgroundType, 0);
  EXPECT_EQ(v.nBackgroundIndex, 0);
  EXPECT_EQ(v.colors[0], GetPaletteColor(0, 0));
  // The index 40 is brought down to 8, the highest, and its colour is entry 7 because the index
  // counts from 1. An index of 0 would give entry -1, so the next check expects the first entry.
  EXPECT_EQ(v.nForegroundIndex, 8);
  EXPECT_EQ(v.colors[1], GetPaletteColor(1, 7));
  d.doc.m_nForegroundIndex = 0;
  EXPECT_EQ(ImageColorsRules(12, true).Load(d.doc, d.cfg, 1).colors[1], GetPaletteColor(1, 0));
  // Row 99 does not exist; loading must still return usable values, here type 0.
  v = ImageColorsRules(17, false).Load(d.doc, d.cfg, 99);
  EXPECT_EQ(v.nBackgroundType, 0);
}

TEST(ImageColorsRules, StoreWritesTheBlockTheIndicesTheRowAndTheDefaults) {
  ColorsDoc d;
  CaptionDeviceBlock facade{};
  // Palette mode: the document's indices and the facade's current colours; the block takes two swatches.
  ImageColorsRules cap(12, true);
  ImageColorsValues v = cap.Load(d.doc, d.cfg, 1);
  ImageColorsRules::TakeMenuCommand(kSwatchForeground, ID_COLOR_GREEN, v);
  ImageColorsRules::TakeMenuCommand(kSwatchBackground, ID_COLOR_BLUE, v);
  v.nBackgroundType = 2;
  // A border colour set in the values but not offered for a caption device; it must not reach the
  // block.
  v.colors[2] = 0x999999;
  std::vector<std::pair<int, int>> rowTypes;
  // With a setter the row's type is handed to the caller and reported once, as row and type.
  cap.Store(v, d.doc, d.cfg, 1, &facade, [&](int r, int t) { rowTypes.emplace_back(r, t); });
  EXPECT_EQ(rowTypes, (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_EQ(d.doc.m_nForegroundIndex, 3);
  EXPECT_EQ(d.doc.m_nGlobalBackgroundIndex, 1);
  // The device block gets the same indices as the document, so the current colours follow without
  // selecting the device again.
  EXPECT_EQ(facade.DefForgndIndex, 3);
  EXPECT_EQ(facade.DefBckgndIndex, 1);
  DeviceAttribsBlock b;
  ASSERT_TRUE(d.doc.GetDeviceAttribs(b, 12));
  EXPECT_EQ(b.BckgndType, 2);
  EXPECT_EQ(b.ForgndColor, ColorCommandToRgb(ID_COLOR_GREEN));
  EXPECT_EQ(b.BckgndColor, ColorCommandToRgb(ID_COLOR_BLUE));
  // The border and attribute colours keep what the block held: Store writes back the swatches that
  // the device kind shows.
  EXPECT_EQ(b.BorderColor, 0x778899u);  // no border swatch on a caption device
  EXPECT_EQ(b.AttribColor, 0xAABBCCu);
  std::string stored;
  EXPECT_FALSE(d.cfg.GetDeviceAttribs(12, stored));

  // A subtitle card keeps the border it shows.
  ImageColorsRules card(13, false);
  v = card.Load(d.doc, d.cfg, 1);
  v.colors[2] = 0x999999;
  // Passes no device block and no setter; both may be left out, and the document is still updated.
  card.Store(v, d.doc, d.cfg, 1, nullptr);
  ASSERT_TRUE(d.doc.GetDeviceAttribs(b, 13));
  EXPECT_EQ(b.BorderColor, 0x999999u);

  // Outside palette mode: the four swatches, the translucency, anti-aliasing; with the type for all
  // records no row changes; the default box makes the block the type's default and sets UseGlobalColors.
  ImageColorsRules hd(40, false);
  v = hd.Load(d.doc, d.cfg, 2);
  v.colors = {1, 2, 3, 4};
  v.previewBackground = 0x0A0B0C;
  v.nTranslucency = 200;
  v.bAntiAliasing = true;
  // The type now holds for all records, so the setter must not be called for row 2.
  v.bGlobal = true;
  v.bSetDefault = true;
  v.nBackgroundType = 3;
  // Emptied because the first Store left an entry in it, which would make the check for no calls
  // fail.
  rowTypes.clear();
  const int indexBefore = d.doc.m_nForegroundIndex;
  hd.Store(v, d.doc, d.cfg, 2, &facade, [&](int r, int t) { rowTypes.emplace_back(r, t); });
  EXPECT_TRUE(rowTypes.empty());
  ASSERT_TRUE(d.doc.GetDeviceAttribs(b, 40));
  EXPECT_EQ((std::array<COLORREF, 4>{b.BckgndColor, b.ForgndColor, b.BorderColor, b.AttribColor}),
            (std::array<COLORREF, 4>{1, 2, 3, 4}));
  EXPECT_EQ(b.BckgndType, 3);
  EXPECT_EQ(b.Transparency, 200);
  EXPECT_TRUE(b.AntiAliasing);
  // Outside palette mode the colours are stored as values, so the document's palette index must
  // not move.
  EXPECT_EQ(d.doc.m_nForegroundIndex, indexBefore);
  EXPECT_TRUE(d.doc.m_bGlobalColors);
  EXPECT_EQ(d.cfg.m_TransparentBckgnd, 0x0A0B0C);
  // Type 40 shows the transparent preview colour, so that one is stored and the other setting
  // keeps its value.
  EXPECT_EQ(d.cfg.m_ImageAreaBckgnd, 0x010203);
  ASSERT_TRUE(d.cfg.GetDeviceAttribs(40, stored));
  EXPECT_EQ(stored, b.ToBytes());
  EXPECT_EQ(d.cfg.m_UseGlobalColors, 1);

  // Without a setter the row's type goes straight into the document.
  v.bGlobal = false;
  v.nBackgroundType = 1;
  hd.Store(v, d.doc, d.cfg, 2, nullptr);
  int type = 0, value = 0;
  ASSERT_TRUE(d.doc.GetRowBackground(2, type, value));
  EXPECT_EQ(type, 1);
  // The word 0x00003002 keeps its position 3 while the type goes from 2 to 1, so the type must be
  // replaced inside the word and not written over it.
  EXPECT_EQ(value, 3);  // the rest of the word stays
}

// ---- Image Colors offscreen -----------------------------------------------------------------------------

// Stand-ins for the pickers, recording what they were asked.
struct Pickers {
  ImageColorsPickers p;
  std::vector<std::pair<int, int>> menus;  // kind, checked command
  std::vector<std::array<COLORREF, 16>> sixteen;
  int nChooser = 0;
  int nMenuAnswer = 0;
  COLORREF chosen = 0;
  // The three functions hold this object's address, so it has to stay in place until Edit has
  // returned.
  Pickers() {
    // Answers at once with the prepared command, so a test sets the answer before it clicks the
    // swatch.
    p.pickMenu = [this](int kind, int checked, QWidget*) {
      menus.emplace_back(kind, checked);
      return nMenuAnswer;
    };
    // Keeps a copy of the palette it was offered, which is how a test can tell which palette the
    // dialog chose.
    p.pickSixteen = [this](const std::array<COLORREF, 16>& pal, COLORREF& c, QWidget*) {
      sixteen.push_back(pal);
      c = chosen;
      return true;
    };
    p.pickColor = [this](COLORREF& c, QWidget*) {
      ++nChooser;
      c = chosen;
      return true;
    };
  }
};

void ClickSwatch(QDialog& d, int id) {
  // The swatch numbers double as object names. The temporary string lives until the end of the
  // whole statement, so its characters stay valid during the click.
  QTest::mouseClick(Child<CColorButton>(d, std::to_string(id).c_str()), Qt::LeftButton);
}
bool Shown(QDialog& d, const char* name) {
  QWidget* w = d.findChild<QWidget*>(name);
  // Asks whether the widget would be visible with the dialog, so hidden parents count but the
  // dialog's own state does not. A missing widget counts as not shown.
  return w && w->isVisibleTo(&d);
}

TEST(ImageColorsDlg, CaptionDeviceOffersThreeTypesAndThePaletteMenus) {
  GridTestApp();
  ColorsDoc d;
  CCaptionControl facade;
  // Edit takes no device type; the device selected here decides which controls and pickers it
  // uses.
  facade.SelectDevice(12);
  Pickers pk;
  WhenShown([&](QDialog& dlg) {
    auto* combo = Child<QComboBox>(dlg, "1022");
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 2);  // row 2's own fill row
    EXPECT_FALSE(Shown(dlg, "1063"));
    EXPECT_FALSE(Shown(dlg, "1055"));
    EXPECT_FALSE(Shown(dlg, "1061"));
    EXPECT_FALSE(Shown(dlg, "1062"));
    EXPECT_TRUE(Shown(dlg, "1059"));
    EXPECT_FALSE(Child<QCheckBox>(dlg, "1021")->isEnabled());
    Screenshot(&dlg, "CImageColorsDlg_caption.png");
    pk.nMenuAnswer = ID_COLOR_CYAN;
    ClickSwatch(dlg, kSwatchBackground);
    // The answer is changed between the two clicks because each picker returns during its click.
    pk.nMenuAnswer = ID_COLOR_MAGENTA;
    ClickSwatch(dlg, kSwatchForeground);
    EXPECT_EQ(Child<CColorButton>(dlg, "1060")->m_color, ColorCommandToRgb(ID_COLOR_MAGENTA));
    combo->setCurrentIndex(1);
    Click(dlg, "ok");
  });
  ASSERT_TRUE(CImageColorsDlg::Edit(nullptr, 2, d.doc, facade, d.cfg, pk.p));
  ASSERT_EQ(pk.menus.size(), 2u);
  // The menu opens with the row's present colour ticked: position 3 for the background, and entry
  // 5 for the foreground because its index 6 counts from 1.
  EXPECT_EQ(pk.menus[0], (std::pair{0, RgbToColorCommand(0, GetPaletteColor(0, 3))}));
  EXPECT_EQ(pk.menus[1], (std::pair{1, RgbToColorCommand(1, GetPaletteColor(1, 5))}));
  EXPECT_EQ(pk.nChooser, 0);
  EXPECT_EQ(d.doc.m_nGlobalBackgroundIndex, 2);
  EXPECT_EQ(d.doc.m_nForegroundIndex, 4);
  EXPECT_EQ(facade.GetBlock().DefForgndIndex, 4);
  int type = 0, value = 0;
  d.doc.GetRowBackground(2, type, value);
  // Nothing is global, so the type picked in the list goes to row 2 itself and replaces its 2.
  EXPECT_EQ(type, 1);
}

TEST(ImageColorsDlg, SubtitleDeviceOffersFourTypesAndChecksTheTranslucency) {
  GridTestApp();
  Boxes boxes;
  ColorsDoc d;
  // With the flag set the list starts at the block's type 1 and not at the type of row 1.
  d.doc.m_bGlobalColors = true;
  CCaptionControl facade;
  facade.SelectDevice(17);
  Pickers pk;
  bool stillOpen = false;
  WhenShown([&](QDialog& dlg) {
    auto* combo = Child<QComboBox>(dlg, "1022");
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(3), "Transparent");
    EXPECT_EQ(combo->currentIndex(), 1);  // the block's, for all records
    for (const char* id : {"1063", "1055", "1061", "1062", "group"}) EXPECT_TRUE(Shown(dlg, id)) << id;
    auto* slider = Child<QSlider>(dlg, "1055");
    auto* edit = Child<QLineEdit>(dlg, "1063");
    EXPECT_EQ(slider->value(), 90);
    EXPECT_EQ(slider->tickInterval(), 10);
    slider->setValue(120);
    EXPECT_EQ(edit->text(), "120");
    Type(edit, "60");
    Leave(edit);
    // The slider follows the field when it is left, while the field follows the slider at once.
    EXPECT_EQ(slider->value(), 60);
    Screenshot(&dlg, "CImageColorsDlg.png");
    pk.chosen = 0x00C0FF;
    ClickSwatch(dlg, kSwatchBorder);
    EXPECT_EQ(Child<CColorButton>(dlg, "1062")->m_color, 0x00C0FFu);
    pk.chosen = 0x203040;
    ClickSwatch(dlg, kSwatchPreview);
    // 300 is above the limit of 255, so the first OK must show a message and keep the dialog open
    // for the correction.
    Type(edit, "300");
    Click(dlg, "ok");
    stillOpen = dlg.isVisible();
    EXPECT_EQ(boxes.shown.size(), 1u);
    Type(edit, "255");
    combo->setCurrentIndex(3);
    Child<QCheckBox>(dlg, "1020")->setChecked(true);
    Click(dlg, "ok");
  });
  ASSERT_TRUE(CImageColorsDlg::Edit(nullptr, 1, d.doc, facade, d.cfg, pk.p));
  EXPECT_TRUE(stillOpen);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[0], "Please enter an integer between 0 and 255.");
  // The border and the preview swatch both went to the full chooser, so it ran twice and the
  // colour menu not at all.
  EXPECT_EQ(pk.nChooser, 2);
  EXPECT_TRUE(pk.menus.empty());
  DeviceAttribsBlock b;
  ASSERT_TRUE(d.doc.GetDeviceAttribs(b, 17));
  EXPECT_EQ(b.Transparency, 255);
  EXPECT_EQ(b.BckgndType, 3);
  EXPECT_EQ(b.BorderColor, 0x00C0FFu);
  // The preview colour is stored in the settings, not in the block with the other swatches.
  EXPECT_EQ(d.cfg.m_TransparentBckgnd, 0x203040);
  std::string stored;
  EXPECT_TRUE(d.cfg.GetDeviceAttribs(17, stored));
  int type = 0, value = 0;
  d.doc.GetRowBackground(1, type, value);
  EXPECT_EQ(type, 0);  // the type is for all records: the row keeps its own
}

TEST(ImageColorsDlg, DvdTypeUsesItsSixteenColoursAndCancelChangesNothing) {
  GridTestApp();
  ColorsDoc d;
  CCaptionControl facade;
  facade.SelectDevice(15);
  // A copy taken before the dialog, since the facade itself is handed to Edit and could be changed
  // by it.
  const CaptionDeviceBlock facadeBefore = facade.GetBlock();
  DeviceAttribsBlock before;
  d.doc.GetDeviceAttribs(before, 15);
  Pickers pk;
  pk.chosen = facade.m_paletteDvd[4];
  WhenShown([&](QDialog& dlg) {
    auto* combo = Child<QComboBox>(dlg, "1022");
    // Row 2 has type 2 in its own word, yet the list shows 1 and is locked: this device type
    // always uses a black box.
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(Shown(dlg, "1055"));
    EXPECT_TRUE(Child<QCheckBox>(dlg, "1021")->isEnabled());
    Screenshot(&dlg, "CImageColorsDlg_dvd.png");
    ClickSwatch(dlg, kSwatchForeground);
    ClickSwatch(dlg, kSwatchAttribute);
    EXPECT_EQ(Child<CColorButton>(dlg, "1060")->m_color, facade.m_paletteDvd[4]);
    // Ticks anti-aliasing, the global type and the default box, each with its own place to be
    // stored, so the checks after Cancel look at the block, the flag and the settings.
    Child<QCheckBox>(dlg, "1021")->setChecked(true);
    Child<QCheckBox>(dlg, "1023")->setChecked(true);
    Child<QCheckBox>(dlg, "1020")->setChecked(true);
    Click(dlg, "cancel");
  });
  EXPECT_FALSE(CImageColorsDlg::Edit(nullptr, 2, d.doc, facade, d.cfg, pk.p));
  ASSERT_EQ(pk.sixteen.size(), 2u);
  EXPECT_EQ(pk.sixteen[0], facade.m_paletteDvd);
  DeviceAttribsBlock after;
  d.doc.GetDeviceAttribs(after, 15);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(d.doc.m_bGlobalColors);
  std::string stored;
  EXPECT_FALSE(d.cfg.GetDeviceAttribs(15, stored));
  EXPECT_EQ(d.cfg.m_UseGlobalColors, 0);
  EXPECT_EQ(std::memcmp(&facadeBefore, &facade.GetBlock(), sizeof facadeBefore), 0);
  uint32_t word = 0;
  d.doc.GetBackground(2, word);
  // The whole word is compared, so a change to either the type or the position of row 2 would be
  // seen.
  EXPECT_EQ(word, 0x00003002u);

  // The Scenarist type picks from the second palette; the hidden colour group of the Sonic type.
  facade.SelectDevice(16);
  WhenShown([&](QDialog& dlg) {
    ClickSwatch(dlg, kSwatchBackground);
    Click(dlg, "cancel");
  });
  EXPECT_FALSE(CImageColorsDlg::Edit(nullptr, 2, d.doc, facade, d.cfg, pk.p));
  ASSERT_EQ(pk.sixteen.size(), 3u);
  EXPECT_EQ(pk.sixteen[2], facade.m_paletteScenarist);
  // Type 19 is the one in the rules table that hides the colour group; here the real dialog must
  // follow that rule.
  facade.SelectDevice(19);
  WhenShown([&](QDialog& dlg) {
    EXPECT_FALSE(Shown(dlg, "group"));
    Click(dlg, "cancel");
  });
  EXPECT_FALSE(CImageColorsDlg::Edit(nullptr, 2, d.doc, facade, d.cfg, pk.p));
}

}  // namespace
