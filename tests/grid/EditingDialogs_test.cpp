// The small editing dialogs: the position, go-to-row and column rules, and the dialogs driven offscreen
// (the seek field's normalising, range refusals, the remembered letter-case choice, the columns list).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "GridQtApp.h"
#include "document/ImportOptions.h"
#include "grid/EditingDialogs.h"
#include "grid/GridDialogs.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"

namespace {

TEST(EditingDialogRules, PositionsRowsAndColumns) {
  // A position is a fraction of the width, with -1 for the centre and -2 for the far edge. Column
  // 9 of 32 comes from 0.25 * 32 + 1, and column 16 goes back as 15 / 32 = 0.46875. Rows do give
  // -1 back for the middle one, 8 of 15.
  EXPECT_EQ(PositionToColumn(-1.0f, 32), 16);
  EXPECT_FLOAT_EQ(ColumnToPosition(16, 32), 0.46875f);  // never -1 back
  EXPECT_EQ(PositionToColumn(0.0f, 32), 1);
  EXPECT_EQ(PositionToColumn(-2.0f, 32), 32);
  EXPECT_EQ(PositionToColumn(0.25f, 32), 9);
  EXPECT_EQ(ColumnToPosition(1, 32), 0.0f);
  EXPECT_EQ(ColumnToPosition(32, 32), -2.0f);
  EXPECT_EQ(PositionToRow(-1.0f, 15), 8);
  EXPECT_EQ(RowToPosition(8, 15), -1.0f);
  EXPECT_EQ(RowToPosition(15, 15), -2.0f);
  EXPECT_EQ(RowToPosition(1, 15), 0.0f);
  // 0.5 * 15 is 7.5, which is rounded up to 8 before the 1 is added, so this is row 9 and not 8.
  EXPECT_EQ(PositionToRow(0.5f, 15), 9);
  EXPECT_EQ(PositionToRow(-1.0f, 10), 5);

  EXPECT_EQ(ClampGotoRow(0, 120), 1u);
  EXPECT_EQ(ClampGotoRow(500, 120), 120u);
  // A negative number goes to the last row, not to the first as zero does.
  EXPECT_EQ(ClampGotoRow(-3, 120), 120u);
  EXPECT_EQ(ClampGotoRow(7, 120), 7u);

  int flags[29];
  for (int& f : flags) f = 1;
  flags[15] = 0;  // Push/Pull off, Shrink/Grow on
  // Flag 15 leads the group 14 to 17, so clearing it alone takes the other three with it and
  // leaves the columns from 18 on as they were.
  TieButtonColumns(flags);
  for (int c : {14, 15, 16, 17}) EXPECT_EQ(flags[c], 0) << c;
  EXPECT_EQ(flags[18], 1);
  for (int c = 20; c <= 24; ++c) EXPECT_EQ(flags[c], 1) << c;
}

// Acts on the open dialog once it is shown (then the act closes it).
void WhenShown(std::function<void(QDialog&)> act) {
  // The timer fires inside the event loop that the modal dialog runs, so WhenShown has to be
  // called before Edit. The action must close the dialog, or Edit would not return.
  QTimer::singleShot(0, [act] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    act(*dlg);
  });
}
template <typename T>
T* Child(QDialog& d, const char* name) {
  return d.findChild<T*>(name);
}
void Click(QDialog& d, const char* name) { QTest::mouseClick(Child<QPushButton>(d, name), Qt::LeftButton); }

// Records the text of each message box and answers OK. The hook holds a pointer to this object, so
// the destructor takes it away again.
struct Boxes {
  std::vector<std::string> shown;
  Boxes() {
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      shown.push_back(r.strText);
      return IDOK;
    });
  }
  ~Boxes() { SetMessageBoxHook({}); }
};

TEST(EditingDialogs, SeekFieldNormalisesWhenItLosesTheFocus) {
  GridTestApp();
  // Bare digits fill the time from the right. Each field is then brought into range by itself: 25
  // hours become 1 and 61 minutes become 1 without raising the hour. In mode 2, 29 frames become 4
  // and the seconds stay 0.
  struct {
    const char* typed;
    int mode;
    const char* shown;
  } cases[] = {{"123420", 0, "00:12:34:20"}, {"25:61:00:00", 0, "01:01:00:00"}, {"00:00:00:29", 2, "00:00:00:04"}};
  for (const auto& c : cases) {
    std::string text = "00:00:01:00";
    WhenShown([&](QDialog& d) {
      auto* edit = Child<QLineEdit>(d, "1187");
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, c.typed);
      // The focus event is sent by hand, so the normalised text can be checked while the dialog is
      // still open.
      QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
      QApplication::sendEvent(edit, &out);
      EXPECT_EQ(edit->text().toStdString(), c.shown) << c.typed;
      Click(d, "ok");
    });
    ASSERT_TRUE(CSeekTimecodeDlg::Edit(nullptr, text, c.mode)) << c.typed;
    EXPECT_EQ(text, c.shown) << c.typed;
  }
  std::string text = "00:00:01:00";
  // OK on an empty field must count as no answer, so Edit returns false.
  WhenShown([](QDialog& d) {
    Child<QLineEdit>(d, "1187")->clear();
    Click(d, "ok");
  });
  EXPECT_FALSE(CSeekTimecodeDlg::Edit(nullptr, text, 0));
}

TEST(EditingDialogs, FrameStepRangeAndTheRememberedCaseChoice) {
  GridTestApp();
  Boxes boxes;
  for (const char* typed : {"0", "101", "1", "100"}) {
    // 1 and 100 are the ends of the range and are accepted; 0 and 101 lie just outside. After a
    // refusal step must still hold its 5.
    const bool good = std::string(typed) == "1" || std::string(typed) == "100";
    int step = 5;
    WhenShown([&](QDialog& d) {
      Child<QLineEdit>(d, "value")->setText(typed);
      Click(d, "ok");
      if (d.isVisible()) Click(d, "cancel");  // refused: the dialog stayed open
    });
    EXPECT_EQ(CFrameAdvStepSizeDlg::Edit(nullptr, step), good) << typed;
    EXPECT_EQ(step, good ? std::stoi(typed) : 5) << typed;
  }
  // Two messages for four values: the accepted ones show none.
  EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Please enter an integer between 1 and 100.",
                                                   "Please enter an integer between 1 and 100."}));

  int upper = 0;
  // The choice outlives the dialog and is shared by the whole process, so the test resets it here
  // and again at its end.
  CaseConversionChoice() = 0;
  WhenShown([](QDialog& d) {
    Child<QCheckBox>(d, "1260")->setChecked(true);
    Child<QRadioButton>(d, "1259")->setChecked(true);
    Click(d, "ok");
  });
  ASSERT_TRUE(CSetCaseDlg::Edit(nullptr, upper));
  EXPECT_EQ(upper, 1);
  EXPECT_EQ(CaseConversionChoice(), 3);
  WhenShown([](QDialog& d) {
    EXPECT_TRUE(Child<QRadioButton>(d, "1259")->isChecked());  // the choice is kept for the next opening
    Click(d, "cancel");
  });
  EXPECT_FALSE(CSetCaseDlg::Edit(nullptr, upper));
  CaseConversionChoice() = 0;
}

TEST(EditingDialogs, PositionsOpenWhereTheValueIsAndColumnsTieTheirButtons) {
  GridTestApp();
  // The centre opens as column 16. OK without an edit still writes the column's own value, (16 -
  // 1) / 32, in place of -1.
  float h = -1.0f;
  WhenShown([](QDialog& d) {
    EXPECT_EQ(Child<QLineEdit>(d, "1036")->text(), "16");
    Click(d, "ok");
  });
  ASSERT_TRUE(CHorizPositionDlg::Edit(nullptr, h, 32));
  EXPECT_FLOAT_EQ(h, 0.46875f);
  float v = 0.5f;
  WhenShown([](QDialog& d) {
    Child<QLineEdit>(d, "1036")->setText("99");
    Click(d, "ok");
  });
  ASSERT_TRUE(CVertPositionDlg::Edit(nullptr, v, 15));
  EXPECT_EQ(v, -2.0f);  // 99 limited to the last row

  int flags[29] = {};
  // Only the two leading flags are set. After the edit 18 must be on because it follows 19, while
  // 14, 16 and 17 go off with 15.
  flags[15] = flags[19] = 1;
  WhenShown([](QDialog& d) {
    auto* list = Child<QListWidget>(d, "1163");
    ASSERT_EQ(list->count(), 17);
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == "Push/Pull Buttons") list->item(i)->setSelected(false);
    Click(d, "ok");
  });
  ASSERT_TRUE(CVisibleColumnsDlg::EditColumns(nullptr, flags, false));
  for (int c : {14, 15, 16, 17}) EXPECT_EQ(flags[c], 0) << c;
  EXPECT_EQ(flags[18], 1);
  EXPECT_EQ(flags[10], 0);  // never listed, never changed
}

TEST(EditingDialogs, PasteOptionsKeepOnlyTheirSixBitsAndTheFormatOfFreeText) {
  GridTestApp();
  Boxes boxes;
  ImportOptions o;
  o.AsciiFileType = 2;
  o.StripCRLF = 1;
  // 0x43 is bits 0, 1 and 6. The dialog keeps the low six bits, mask 0x3F, so bit 6 is dropped and
  // 0x03 remains.
  o.BreakOptions = 0x43;
  WhenShown([](QDialog& d) {
    EXPECT_FALSE(Child<QWidget>(d, "1316")->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(d, "1314")->isChecked());
    EXPECT_FALSE(Child<QLineEdit>(d, "1122")->isEnabled());  // "Each row made of" is off
    Click(d, "ok");
  });
  ASSERT_TRUE(CPasteOptionsDlg::Edit(nullptr, o));
  EXPECT_EQ(o.BreakOptions, 0x03);
  // With a delimited format StripCRLF comes back as 0, although it went in as 1, and the format
  // itself is kept.
  EXPECT_EQ(o.StripCRLF, 0);
  EXPECT_EQ(o.AsciiFileType, 2);

  // Free text chooses the block form; a line length out of range keeps the dialog open.
  o.AsciiFileType = 0;
  o.StripCRLF = 1;
  o.BreakOptions = 16;
  WhenShown([](QDialog& d) {
    EXPECT_TRUE(Child<QRadioButton>(d, "1315")->isChecked());
    Child<QLineEdit>(d, "1121")->setText("60");
    Click(d, "ok");
    // 60 is above the limit of 50, so the first OK shows the message and stores nothing. The
    // second one, with 40, closes the dialog.
    EXPECT_TRUE(d.isVisible());
    Child<QLineEdit>(d, "1121")->setText("40");
    Click(d, "ok");
  });
  ASSERT_TRUE(CPasteOptionsDlg::Edit(nullptr, o));
  EXPECT_EQ(o.CharsPerLine, 40);
  EXPECT_EQ(o.StripCRLF, 1);
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"Please enter an integer between 12 and 50."});
}

}  // namespace
