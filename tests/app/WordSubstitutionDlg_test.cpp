// The word substitution dialogs: the list box lines, Add, Edit and Remove through the attached entry,
// the edit dialog's checks, OK and Cancel; the keys of live substitution.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "app/CCapFormView.h"
#include "app/CStringTable.h"
#include "app/CWordSubstitutionDlg.h"
#include "app/CWordSubstitutionDlgRules.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"
#include "app/AppResources.h"

namespace {

// Entries keep the order of the text: zebra is 0, apple 1 and the long one 2. The list box sorts
// its lines, so a line's number and its entry's number differ, which the tests below rely on.
CWordSubstitutionList Sample() {
  // The braces matter: with std::string() this line would declare a function, not a list.
  CWordSubstitutionList list(std::string{});
  list.Parse(
      "zebra\tZ\n"
      "apple\tA\tMatchWholeWord, NoLive\n"
      "averyveryverylongfindtextthatgoeson\tr\n");
  return list;
}

TEST(WordSubstitutionDlgRules, LinesSortedCutAndAttached) {
  CWordSubstitutionDlgRules r(Sample(), false, false);
  const std::vector<CWordSubstitutionDlgRules::Line> lines = r.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Utf16ToUtf8(lines[0].text), "apple\tA\tMatchWholeWord, NoLive");
  EXPECT_EQ(lines[0].nEntry, 1);
  // The find text has 35 characters; the line shows the first 25 and three dots.
  EXPECT_EQ(Utf16ToUtf8(lines[1].text), "averyveryverylongfindtext...\tr");
  EXPECT_EQ(lines[2].nEntry, 0);
  // Removing the entry of the first line removes "apple", not the entry at position 0.
  ASSERT_TRUE(r.Remove(lines[0].nEntry));
  EXPECT_EQ(Utf16ToUtf8(r.m_list.GetEntry(0)), "zebra\tZ");
  EXPECT_TRUE(r.m_bModified);
}

TEST(WordSubstitutionDlgRules, EntryChecksTable) {
  struct {
    const char16_t* find;
    const char16_t* replace;
    const char* error;
    const char16_t* storedFind;
  } cases[] = {
      {u"", u"x", "Invalid \"Find\" entry.", u""},
      {u"\t\t", u"x", "Invalid \"Find\" entry.", u""},
      {u"same", u"same", "Error: \"Find\" and \"Replace With\" are identical.", u""},
      {u"Same", u"same", "", u"Same"},  // case-sensitive comparison
      {u"a\tb", u"c", "", u"ab"},       // TABs removed
  };
  for (const auto& c : cases) {
    CWordSubstitutionList::Entry e{c.find, c.replace};
    // CheckEntry changes the entry it is given: TABs, which separate the fields in the text form,
    // go before the test for an empty find text, so two TABs count as empty.
    EXPECT_EQ(CWordSubstitutionDlgRules::CheckEntry(e), c.error) << Utf16ToUtf8(c.find);
    if (!*c.error) {
      EXPECT_EQ(e.strFind, c.storedFind);
    }
  }
  CWordSubstitutionList full(std::string{});
  // Distinct find texts fill the list up to its limit, so the next addition has to be refused.
  for (int i = 0; i < CWordSubstitutionList::MaxWordSubstitutions; ++i) full.Add({u"w" + AsciiToUtf16(std::to_string(i)), u"x"});
  CWordSubstitutionDlgRules r(full, false, false);
  std::string error;
  EXPECT_FALSE(r.CanAdd(error));
  EXPECT_EQ(error.rfind("Error:\nThe maximum number of substitutions has been reached.", 0), 0u);
}

// Qt reads QT_QPA_PLATFORM when the application object is built, so it is set before that;
// offscreen needs no display. A process can have one QApplication, so a later test takes the
// existing one.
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

TEST(WordSubstitutionDlgWindow, OkTakesTheChangesCancelChangesNothing) {
  QtEnv env;
  std::vector<std::string> boxes;
  // Boxes are recorded and answered at once, since a real one would wait for a user.
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    boxes.push_back(r.strText);
    return IDOK;
  });
  // Both passes make the same changes and differ in the closing button, so Cancel is tested
  // against edits that OK does store.
  for (int closeWith : {IDCANCEL, IDOK}) {
    CWordSubstitutionList list = Sample();
    int nMatchCase = 0, nDisable = 0;
    // While the dialog runs: remove the line of "apple", add an entry through the edit dialog, tick both
    // check boxes, then close.
    QTimer::singleShot(0, [&] {
      // Run blocks until the dialog closes, so this script is queued before the call and finds the
      // dialog as the active modal widget.
      auto* dlg = dynamic_cast<CWordSubstitutionDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      // Queued before Add is clicked: that click opens the edit dialog and doesn't return until it
      // closes, so a timer set afterwards would come too late.
      QTimer::singleShot(0, [] {
        auto* edit = dynamic_cast<CWordSubstitutionEditDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(edit, nullptr);
        edit->SetControlText(1909, "new");
        edit->SetControlText(1910, "entry");
        QTest::mouseClick(qobject_cast<QPushButton*>(edit->GetDlgItem(1)), Qt::LeftButton);
      });
      auto* box = qobject_cast<QListWidget*>(dlg->GetDlgItem(1908));
      ASSERT_EQ(box->count(), 3);
      EXPECT_FALSE(dlg->GetDlgItem(1913)->isEnabled());
      // Remove works on the current row, so its button 1913 stays disabled until one is chosen.
      // Row 0 is apple, entry 1.
      box->setCurrentRow(0);
      EXPECT_TRUE(dlg->GetDlgItem(1913)->isEnabled());
      QTest::mouseClick(qobject_cast<QPushButton*>(dlg->GetDlgItem(1913)), Qt::LeftButton);
      QTest::mouseClick(qobject_cast<QPushButton*>(dlg->GetDlgItem(1911)), Qt::LeftButton);
      // Three lines, less apple, plus the new one.
      EXPECT_EQ(box->count(), 3);
      dlg->SetCheck(1916, 1);
      dlg->SetCheck(1917, 1);
      if (closeWith == IDOK) SaveWidgetScreenshot(dlg, std::string(QUILLO_BINARY_DIR) + "/word-substitution-dialog.png");
      QTest::mouseClick(qobject_cast<QPushButton*>(dlg->GetDlgItem(closeWith)), Qt::LeftButton);
    });
    const bool changed = CWordSubstitutionDlg::Run(list, nMatchCase, nDisable, nullptr);
    if (closeWith == IDOK) {
      EXPECT_TRUE(changed);
      EXPECT_EQ(list.GetCount(), 3);
      EXPECT_EQ(Utf16ToUtf8(list.GetEntry(0)), "zebra\tZ");
      // The new entry was appended after the removal left two, so it is number 2 whatever its
      // place in the sorted box.
      EXPECT_EQ(Utf16ToUtf8(list.GetEntry(2)), "new\tentry");
      EXPECT_EQ(nMatchCase, 1);
      EXPECT_EQ(nDisable, 1);
    } else {
      EXPECT_FALSE(changed);
      EXPECT_EQ(list.Entries(), Sample().Entries());
      EXPECT_EQ(nMatchCase, 0);
      EXPECT_EQ(nDisable, 0);
    }
  }
  EXPECT_TRUE(boxes.empty());
  // The hook refers to the local boxes, so it has to be cleared before they go out of scope.
  SetMessageBoxHook({});
}

TEST(WordSubstitutionDlgWindow, EditDialogRefusesBadEntries) {
  QtEnv env;
  std::vector<std::string> boxes;
  SetMessageBoxHook([&](const MessageBoxRequest& r) {
    boxes.push_back(r.strText);
    return IDOK;
  });
  CWordSubstitutionEditDlg dlg({u"teh", u"the", true, false, false}, nullptr);
  // show() returns at once, unlike Run, so the test can drive the controls directly without
  // timers.
  dlg.show();
  EXPECT_EQ(dlg.GetControlText(1909), "teh");
  EXPECT_EQ(dlg.GetCheck(1976), 1);
  // Equal texts are refused with a box and the dialog stays open for another try. The count still
  // at 1 after the second OK shows that the corrected entry passed.
  dlg.SetControlText(1910, "teh");
  QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(1)), Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error: \"Find\" and \"Replace With\" are identical.");
  EXPECT_TRUE(dlg.isVisible());
  dlg.SetControlText(1910, "the");
  dlg.SetCheck(1978, 1);
  QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(1)), Qt::LeftButton);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(dlg.m_entry.bNoLive);
  SetMessageBoxHook({});
}

// A row with ch 0 expects no trigger. Shift can decide either way: the 1 key triggers with it, as
// an exclamation mark, the period key without it. Ctrl with Space gives none.
TEST(LiveSubstitutionKeys, TriggerCharacters) {
  struct {
    uint16_t key, mods;
    char16_t ch;
  } cases[] = {
      {VK_SPACE, 0, u' '},          {VK_OEM_PERIOD, 0, u'.'},        {VK_OEM_COMMA, 0, u','},
      {VK_OEM_1, 0, u';'},          {VK_OEM_2, KEYMOD_SHIFT, u'?'},  {'1', KEYMOD_SHIFT, u'!'},
      {VK_OEM_1, KEYMOD_SHIFT, u':'}, {VK_OEM_2, 0, 0},              {'1', 0, 0},
      {VK_SPACE, KEYMOD_CTRL, 0},   {VK_OEM_PERIOD, KEYMOD_SHIFT, 0}, {'A', 0, 0},
  };
  for (const auto& c : cases) {
    KeyStroke k;
    k.nKey = c.key;
    k.nModifiers = c.mods;
    EXPECT_EQ(LiveSubstitutionTrigger(k), c.ch) << c.key << " " << c.mods;
  }
}

}  // namespace
