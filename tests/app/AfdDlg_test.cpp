// The AFD dialog: codes and list indexes, the opening rules, the choices, the preview's shapes, and the
// dialog as an export runs it (no Cancel; Escape keeps the choices).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "app/AppResources.h"
#include "app/CAfdDlg.h"
#include "document/FormatContext.h"
#include "ui/core/Resources.h"
#include "ui/qt/Screenshot.h"

namespace {

TEST(AfdRules, CodesAndListIndexesTable) {
  // Code -> 4:3 index, 16:9 index (a code a list does not hold is its "Full Frame").
  const int cases[][3] = {{2, 0, 1}, {3, 1, 1}, {4, 2, 0}, {8, 3, 1}, {9, 3, 2}, {10, 4, 3}, {11, 5, 4},
                          {13, 6, 5}, {14, 7, 6}, {15, 8, 7}, {0, 3, 1}, {12, 3, 1}, {-1, 3, 1}, {99, 3, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(CAfdRules::Index43(c[0]), c[1]) << c[0];
    EXPECT_EQ(CAfdRules::Index169(c[0]), c[2]) << c[0];
  }
  for (int i = 0; i < 9; ++i) EXPECT_EQ(CAfdRules::Index43(CAfdRules::Code43(i)), i);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(CAfdRules::Index169(CAfdRules::Code169(i)), i);
}

TEST(AfdRules, OpeningRulesTable) {
  struct {
    int encode, canPreserve, preserve, srcAspect, src43, src169, line;
    int outEncode, outPreserve, aspect, idx43, idx169, outLine;
  } cases[] = {
      {1, 1, 1, 1, 8, 8, 0, 1, 0, 1, 3, 1, 0},    // both set: only Encode
      {0, 0, 1, 1, 8, 10, 0, 0, 0, 1, 3, 1, 0},   // nothing to preserve
      {0, 1, 1, 0, 9, 8, 1, 0, 1, 0, 3, 1, 1},    // a preserved 4:3 code of 9 opens as "Full Frame"
      {0, 1, 1, 1, 8, 12, 5, 0, 1, 1, 3, 1, 0},   // a preserved 16:9 code of 12 opens as "Full Frame"; line 5 is 10
      {0, 1, 1, 1, 8, 14, 0, 0, 1, 1, 3, 6, 0},
  };
  for (const auto& c : cases) {
    CAfdRules r;
    r.m_bEncode = c.encode, r.m_bCanPreserve = c.canPreserve, r.m_bPreserve = c.preserve;
    r.m_nSrcAspect = c.srcAspect, r.m_nSrc43Code = c.src43, r.m_nSrc169Code = c.src169, r.m_nLine = c.line;
    r.Init();
    EXPECT_EQ(r.m_bEncode, c.outEncode);
    EXPECT_EQ(r.m_bPreserve, c.outPreserve);
    EXPECT_EQ(r.m_nAspect, c.aspect);
    EXPECT_EQ(r.m_nCur43Index, c.idx43);
    EXPECT_EQ(r.m_nCur169Index, c.idx169);
    EXPECT_EQ(r.m_nLine, c.outLine);
    EXPECT_EQ(r.PreserveEnabled(), c.canPreserve && !c.outEncode);
  }
}

TEST(AfdRules, ChoicesSurvivePreserveAndEncodeAgain) {
  CAfdRules r;
  r.m_bCanPreserve = 1;
  r.m_nSrcAspect = 1, r.m_nSrc169Code = 10;
  r.Init();
  int a = 0, i = 0;
  EXPECT_FALSE(r.Shown(a, i));  // neither check box: both frames stay empty
  r.SetEncode(true);
  r.SetAspect(0);
  EXPECT_TRUE(r.List43Enabled());
  EXPECT_FALSE(r.List169Enabled());
  r.Choose43(1);  // "Box 14:9 (top)"
  r.SetPreserve(true);
  EXPECT_FALSE(r.m_bEncode);
  ASSERT_TRUE(r.Shown(a, i));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(i, 3);  // the source's code 10 in the 16:9 list
  r.SetEncode(true);
  EXPECT_FALSE(r.m_bPreserve);
  EXPECT_EQ(r.m_nAspect, 0);
  EXPECT_EQ(r.m_n43Code, 3);
  EXPECT_EQ(r.EncodedByte(), 3 << 3);
  r.SetAspect(1);
  r.Choose169(7);
  EXPECT_EQ(r.EncodedByte(), (15 << 3) | 4);
  ASSERT_TRUE(r.Shown(a, i));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(i, 7);
}

TEST(AfdPreview, ShapesOfSomeEntries) {
  // The 4:3 "Full Frame" in a 160 x 120 frame: c = 40, the big circle and two of diameter 20.
  auto full = AfdPreviewShapes(0, 3, 0, 0, 160, 120);
  ASSERT_EQ(full.size(), 3u);
  EXPECT_EQ(full[0].l, 20);
  EXPECT_EQ(full[0].r, 140);
  EXPECT_EQ(full[1].t, 50);
  EXPECT_EQ(full[1].b, 70);
  EXPECT_EQ(full[2].l, 140);
  // 4:3 "Box 16:9 (top)": shape C over the top three quarters, a black bar below.
  auto top = AfdPreviewShapes(0, 0, 0, 0, 160, 120);
  ASSERT_EQ(top.size(), 8u);
  EXPECT_EQ(top.back().kind, AfdShape::BlackBar);
  EXPECT_EQ(top.back().t, 90);
  EXPECT_EQ(top.back().b, 120);
  // 16:9 "4:3 (center)": black pillars of W/8.
  auto pillar = AfdPreviewShapes(1, 2, 10, 20, 218, 140);
  ASSERT_EQ(pillar.size(), 5u);
  EXPECT_EQ(pillar[3].kind, AfdShape::BlackBar);
  EXPECT_EQ(pillar[3].r - pillar[3].l, 26);
  EXPECT_EQ(pillar[4].r, 218);
  // 16:9 "16:9 (alternative 4:3 center)": grey pillars first, then shape C.
  auto alt = AfdPreviewShapes(1, 7, 0, 0, 208, 117);
  ASSERT_EQ(alt.size(), 9u);
  EXPECT_EQ(alt[0].kind, AfdShape::GreyBar);
  EXPECT_EQ(alt[0].r, 26);
  EXPECT_TRUE(AfdPreviewShapes(0, 9, 0, 0, 10, 10).empty());
}

struct QtEnv {
  QtEnv() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) app = new QApplication(argc, argv);
    InstallAppResources();
  }
  int argc = 1;
  char arg0[8] = "test";
  char* argv[2] = {arg0, nullptr};
  QApplication* app = nullptr;
};

QAbstractButton* Button(CAfdDlg* d, int id) { return qobject_cast<QAbstractButton*>(d->GetDlgItem(id)); }

TEST(AfdWindow, SourceAfdPreservedAndEscapeKeepsTheChoices) {
  QtEnv env;
  // The source carries code 10 in a 16:9 frame: "Preserve" is preset; Escape keeps the source's byte.
  AfdChoice keep;
  keep.bSourceHasAfd = true;
  keep.nSourceByte = (10 << 3) | 4;
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<CAfdDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), "Active Format Description (AFD)");
    EXPECT_FALSE(d->GetDlgItem(IDCANCEL)->isVisible());
    EXPECT_TRUE(Button(d, 1778)->isChecked());
    EXPECT_TRUE(Button(d, 1778)->isEnabled());
    EXPECT_FALSE(Button(d, 1771)->isChecked());
    EXPECT_FALSE(d->GetDlgItem(1779)->isEnabled());
    EXPECT_EQ(qobject_cast<QComboBox*>(d->GetDlgItem(1777))->currentText().toStdString(),
              "16:9 (complete image protected)");
    SaveWidgetScreenshot(d, std::string(QUILLO_BINARY_DIR) + "/afd-dialog-preserve.png");
    QTest::keyClick(d, Qt::Key_Escape);
  });
  CAfdDlg::ChooseAfd(keep, nullptr);
  EXPECT_TRUE(keep.bInsert);
  EXPECT_EQ(keep.nByte, (10 << 3) | 4);

  // Encode: the 4:3 frame, "Box 14:9 (top)", line 11, both fields.
  AfdChoice enc;
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<CAfdDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(Button(d, 1778)->isEnabled());  // nothing to preserve
    EXPECT_FALSE(d->GetDlgItem(1776)->isEnabled());
    QTest::mouseClick(Button(d, 1771), Qt::LeftButton);
    EXPECT_TRUE(d->GetDlgItem(1779)->isEnabled());
    EXPECT_TRUE(d->GetDlgItem(1777)->isEnabled());  // the 16:9 frame is the default
    QTest::mouseClick(Button(d, 1772), Qt::LeftButton);
    EXPECT_TRUE(d->GetDlgItem(1776)->isEnabled());
    EXPECT_FALSE(d->GetDlgItem(1777)->isEnabled());
    auto* c43 = qobject_cast<QComboBox*>(d->GetDlgItem(1776));
    c43->setCurrentIndex(1);
    emit c43->activated(1);
    auto* line = qobject_cast<QComboBox*>(d->GetDlgItem(1779));
    line->setCurrentIndex(1);
    emit line->activated(1);
    QTest::mouseClick(Button(d, 1961), Qt::LeftButton);
    SaveWidgetScreenshot(d, std::string(QUILLO_BINARY_DIR) + "/afd-dialog-encode.png");
    QTest::mouseClick(Button(d, IDOK), Qt::LeftButton);
  });
  CAfdDlg::ChooseAfd(enc, nullptr);
  EXPECT_TRUE(enc.bInsert);
  EXPECT_EQ(enc.nByte, 3 << 3);
  EXPECT_TRUE(enc.bLine11);
  EXPECT_TRUE(enc.bBothFields);

  // Closed with nothing checked: no AFD.
  AfdChoice none;
  QTimer::singleShot(0, [] {
    if (auto* d = dynamic_cast<CAfdDlg*>(QApplication::activeModalWidget())) QTest::keyClick(d, Qt::Key_Escape);
  });
  CAfdDlg::ChooseAfd(none, nullptr);
  EXPECT_FALSE(none.bInsert);
}

}  // namespace
