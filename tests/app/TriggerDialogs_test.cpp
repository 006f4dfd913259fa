// The trigger dialogs, the page setup and the caption export settings: their rules as tables without
// widgets, then each dialog through QTest offscreen (OK stores, Cancel changes nothing), with a screenshot
// of each.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "app/AppResources.h"
#include "app/CCapExportSettingsDlg.h"
#include "app/CPageSetupDlg.h"
#include "app/CTriggerDialogs.h"
#include "app/TriggerDialogRules.h"
#include "document/CConfiguration.h"
#include "document/CVChipTriggerList.h"
#include "document/CWinkTriggerList.h"
#include "platform/TextEncoding.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"

namespace {

// Builds a trigger directly, without the checks of CheckWinkTrigger, so a test can fill a pool
// with what it needs.
CWinkTrigger Trigger(const char16_t* name, const char* text, const char* xds, int seconds = 10) {
  CWinkTrigger t;
  t.m_strName = name;
  t.m_strText = text;
  t.m_strXds = xds;
  t.m_nTimeCodeMode = 0;
  // Mode 0 is counted here with 30 frames a second, so the default of 10 seconds becomes 300
  // frames.
  t.m_nDurationFrames = static_cast<uint32_t>(seconds * 30);
  return t;
}

TEST(TriggerDialogRules, ShortTriggerFieldsTable) {
  // The rows sit on the limits: 63 seconds pass while 0 and 64 do not, and 32 characters of XDS
  // data pass while 33 do not. A checked field must also hold text, and a tab in it is refused.
  struct {
    const char* name;
    int seconds;
    bool bText;
    const char* text;
    bool bXds;
    const char* xds;
    const char* error;  // a word of the message, "" accepted
  } cases[] = {
      {"Offer", 10, true, "[W:offer]", true, "offer", ""},
      {"Offer", 63, true, "x", false, "\x01 not kept", ""},  // an unchecked text is neither checked nor kept
      {"", 10, true, "x", false, "", "name"},
      {"Offer", 0, true, "x", false, "", "1 to 63"},
      {"Offer", 64, true, "x", false, "", "1 to 63"},
      {"Offer", 5, false, "x", false, "x", "T2, in XDS"},
      {"Offer", 5, true, "", false, "", "T2 text"},
      {"Offer", 5, true, "tab\there", false, "", "T2 text"},
      {"Offer", 5, false, "", true, "123456789012345678901234567890123", "XDS data"},
      {"Offer", 5, false, "", true, "12345678901234567890123456789012", ""},
  };
  for (const auto& c : cases) {
    WinkTriggerFields f{c.name, c.seconds, c.bText, c.text, c.bXds, c.xds};
    CWinkTrigger t;
    const std::string err = CheckWinkTrigger(f, 2, t);
    // A refused row ends here, since the trigger is of no use after an error. One word of the
    // message is compared, so its wording may change around that word.
    if (*c.error) {
      EXPECT_NE(err.find(c.error), std::string::npos) << c.name << c.seconds << ": " << err;
      continue;
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(t.m_nTimeCodeMode, 2);
    EXPECT_EQ(t.GetSendSeconds(), c.seconds);  // whole seconds of 25-frame time code
    EXPECT_EQ(t.m_strText, c.bText ? c.text : "");
    EXPECT_EQ(t.m_strXds, c.bXds ? c.xds : "");
    // And back into the editor's fields.
    const WinkTriggerFields back = FieldsOfWinkTrigger(t);
    EXPECT_EQ(back.nSeconds, c.seconds);
    EXPECT_EQ(back.bSendXds, c.bXds);
  }
}

TEST(TriggerDialogRules, WinkDefaultsComeFromThePoolOnceSetElseFromTheSettings) {
  CConfiguration cfg;
  CWinkTriggerList pool;
  // The pool is new and has no defaults of its own, so the settings answer: 10 seconds, text and
  // XDS both on. The changes to cfg below show through for the same reason.
  EXPECT_EQ(WinkDefaultsOf(pool, cfg), (WinkDefaults{10, true, true}));
  cfg.m_WinkDefaultDuration = 20;
  cfg.m_WinkDefaultSendXds = 0;
  EXPECT_EQ(WinkDefaultsOf(pool, cfg), (WinkDefaults{20, true, false}));
  StoreWinkDefaults(WinkDefaults{5, false, true}, pool);
  // The three words are the seconds, the text flag and the XDS flag, in that order. From here on
  // the pool answers and the 20 seconds in cfg no longer matter.
  EXPECT_EQ(pool.m_wDefaults, (std::array<uint16_t, 3>{5, 0, 1}));
  EXPECT_EQ(WinkDefaultsOf(pool, cfg), (WinkDefaults{5, false, true}));
  pool.m_wDefaults[0] = 900;  // a file's value out of range is brought into it
  EXPECT_EQ(WinkDefaultsOf(pool, cfg).nDurationSeconds, 63);
  // Defaults that send neither text nor XDS are refused, as are 0 seconds; 63 seconds with one of
  // the two is the accepted upper limit.
  EXPECT_NE(CheckWinkDefaults({10, false, false}), "");
  EXPECT_NE(CheckWinkDefaults({0, true, false}), "");
  EXPECT_EQ(CheckWinkDefaults({63, false, true}), "");
  const WinkTriggerFields f = NewWinkTriggerFields({7, false, true});
  EXPECT_EQ(f.nSeconds, 7);
  EXPECT_FALSE(f.bSendText);
  EXPECT_TRUE(f.bSendXds);
}

TEST(TriggerDialogRules, SelectorKeepsTheRowsOrderAndNeverChangesATriggerInPlace) {
  CWinkTriggerList pool;
  uint16_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(pool.FindOrAdd(Trigger(u"A", "a", ""), a));
  ASSERT_TRUE(pool.FindOrAdd(Trigger(u"B", "", "b"), b));
  ASSERT_TRUE(pool.FindOrAdd(Trigger(u"C", "c", "c"), c));
  // The list starts with the row's own ids in the row's order, then takes the pool's remaining
  // triggers unchecked. With c, a and 99 on the row, b comes last, which makes four entries from a
  // pool of three.
  CWinkSelectRules rules(pool, {c, a, 99});
  ASSERT_EQ(rules.m_entries.size(), 4u);
  EXPECT_EQ(rules.m_entries[0].wId, c);
  EXPECT_EQ(rules.m_entries[1].wId, a);
  EXPECT_EQ(rules.m_entries[2].wId, 99);  // an id the pool lacks stays on the row
  EXPECT_NE(Utf16ToUtf8(rules.m_entries[2].trigger.m_strName).find("not defined"), std::string::npos);
  EXPECT_EQ(rules.m_entries[3].wId, b);
  EXPECT_FALSE(rules.m_entries[3].bChecked);
  EXPECT_EQ(CWinkSelectRules::LineText(rules.m_entries[0].trigger), "C  (10 s, T2, XDS)");
  // Adding an equal trigger checks the listed one; a new one is appended checked.
  EXPECT_EQ(rules.Add(Trigger(u"B", "", "b")), 3);
  EXPECT_TRUE(rules.m_entries[3].bChecked);
  EXPECT_EQ(rules.Add(Trigger(u"D", "d", "")), 4);
  // Editing A makes a new trigger in its place; A itself stays in the pool for other rows.
  rules.Replace(1, Trigger(u"A2", "a2", ""));
  // Id 0 marks an entry that has no place in the pool yet; Commit gives it one.
  EXPECT_EQ(rules.m_entries[1].wId, 0);
  rules.Replace(0, Trigger(u"C", "c", "c"));  // unchanged: keeps its id
  EXPECT_EQ(rules.m_entries[0].wId, c);
  // Entry 2 is the id 99 that the pool lacks. Unchecking it keeps it out of the committed ids.
  rules.SetChecked(2, false);
  std::vector<uint16_t> ids;
  std::string err;
  // Commit walks the entries in list order and returns the checked ones: C, A2, B and D. A2 and D
  // are added to the pool on the way, so its three triggers become five, with A still among them.
  ASSERT_TRUE(rules.Commit(pool, ids, err));
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], c);
  EXPECT_EQ(Utf16ToUtf8(pool.FindById(ids[1])->m_strName), "A2");
  EXPECT_EQ(ids[2], b);
  EXPECT_EQ(Utf16ToUtf8(pool.FindById(ids[3])->m_strName), "D");
  EXPECT_EQ(Utf16ToUtf8(pool.FindById(a)->m_strName), "A");
  EXPECT_EQ(pool.GetCount(), 5u);
}

TEST(TriggerDialogRules, RatingNamesAndContentRulesTable) {
  EXPECT_EQ(VChipRatingNames(kVChipMpaa).size(), 8u);
  // The index into the names is the rating value stored in the trigger, so the order of a list
  // must not change.
  EXPECT_STREQ(VChipRatingNames(kVChipUsTv)[5], "TV-14");
  EXPECT_STREQ(VChipRatingNames(kVChipCanadianEnglish)[2], "C8+");
  EXPECT_STREQ(VChipRatingNames(kVChipCanadianFrench)[5], "18 ans+");
  // System, TV rating and content flags in; the flags kept on OK.
  struct {
    int system, tv;
    // The flags are V 0x01, A 0x02, S 0x04 and D 0x08. TV-MA keeps 0x07 of 0x0F because D is not
    // offered there, and 0xF3 under TV-PG keeps 0x03 because just the low four bits count.
    uint16_t flags, kept;
  } cases[] = {
      {kVChipUsTv, 3, 0x0F, 0x00},  // TV-G offers none
      {kVChipUsTv, 2, 0x0F, 0x01},  // TV-Y7: V
      {kVChipUsTv, 4, 0x0F, 0x0F},  // TV-PG: all
      {kVChipUsTv, 6, 0x0F, 0x07},  // TV-MA: V, A, S
      {kVChipMpaa, 3, 0x0F, 0x0F},  // other systems keep theirs untouched
      {kVChipUsTv, 4, 0xF3, 0x03},  // bits above D dropped
  };
  for (const auto& c : cases) {
    CVChipTrigger t;
    t.m_nRatingSystem = static_cast<int16_t>(c.system);
    t.m_nTVRating = static_cast<int16_t>(c.tv);
    t.m_wContentFlags = c.flags;
    NormaliseVChipTrigger(t);
    EXPECT_EQ(t.m_wContentFlags, c.kept) << c.system << "/" << c.tv;
  }
  CVChipTrigger t;
  // Values beyond the end are brought to the last valid one: system 9 becomes Canadian French, and
  // rating 40 becomes 5, the index of "18 ans+".
  t.m_nRatingSystem = 9;
  t.m_nCanFreRating = 40;
  NormaliseVChipTrigger(t);
  EXPECT_EQ(t.m_nRatingSystem, kVChipCanadianFrench);
  EXPECT_EQ(t.m_nCanFreRating, 5);
}

TEST(TriggerDialogRules, VChipPropertiesChecksTable) {
  // The limits are 32 characters for the network name, 6 for the call letters and 1 to 3600
  // seconds for the interval. Empty names pass; a letter outside ASCII does not.
  struct {
    const char* network;
    const char* call;
    int interval;
    const char* error;
  } cases[] = {
      {"QUILLORA NETWORK", "WQLO", 10, ""},
      {"", "", 1, ""},
      {"12345678901234567890123456789012", "WQLO-2", 3600, ""},
      {"123456789012345678901234567890123", "WQLO", 10, "network name"},
      {"NET", "WQLO-23", 10, "call letters"},
      {"N\xC3\xA9T", "WQLO", 10, "network name"},
      {"NET", "WQLO", 0, "1 to 3600"},
      {"NET", "WQLO", 3601, "1 to 3600"},
  };
  for (const auto& c : cases) {
    CVChipTriggerList pool;
    pool.m_strNetworkName = u"OLD";
    // The fields start from the pool, so all but the values set below are valid and an error can
    // be traced to the row.
    VChipPropertiesFields f = FieldsOfVChipProperties(pool);
    f.strNetworkName = c.network;
    f.strCallLetters = c.call;
    f.packets[kVChipPacketCallLetters].m_nIntervalSeconds = c.interval;
    // Set in each row, so that send options still at 0 after an error prove that nothing was
    // written, not even a valid field.
    f.bSendTwice = true;
    const std::string err = StoreVChipProperties(f, pool);
    if (*c.error) {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_EQ(pool.m_strNetworkName, u"OLD");  // nothing stored
      EXPECT_EQ(pool.m_wSendOptions, 0);
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(Utf16ToUtf8(pool.m_strNetworkName), c.network);
      EXPECT_EQ(pool.m_packets[kVChipPacketCallLetters].m_nIntervalSeconds, c.interval);
      EXPECT_EQ(pool.m_wSendOptions, kVChipSendTwice);
    }
  }
}

TEST(PageSetupRules, MarginsTable) {
  // The text is pixels divided by pixels per inch with two decimals: 100 / 96 is 1.0417 and shows
  // as 1.04. A resolution of 0 gives 0.00 instead of a division by zero.
  const std::tuple<int, int, const char*> shown[] = {{48, 96, "0.50"}, {0, 96, "0.00"}, {100, 96, "1.04"},
                                                     {75, 150, "0.50"}, {48, 0, "0.00"}};
  for (const auto& [px, ppi, text] : shown) EXPECT_EQ(MarginToText(px, ppi), text) << px << "@" << ppi;
  // Spaces around the number are accepted, a unit after it is not. The range is 0 to 10 inches,
  // and the pixels are cut down to a whole number: 1.04 * 96 is 99.84 and gives 99. The value
  // 1e400 is beyond a double and is refused.
  const std::tuple<const char*, int, bool, int> typed[] = {
      {"0.5", 96, true, 48},  {" 0.50 ", 96, true, 48}, {"1.04", 96, true, 99}, {"10", 96, true, 960},
      {"0", 96, true, 0},     {"", 96, false, 0},       {"abc", 96, false, 0},  {"0.5in", 96, false, 0},
      {"-1", 96, false, 0},   {"10.5", 96, false, 0},   {"nan", 96, false, 0},  {"1e400", 96, false, 0}};
  for (const auto& [text, ppi, ok, px] : typed) {
    int n = -7;
    EXPECT_EQ(MarginFromText(text, ppi, n), ok) << text;
    if (ok) {
      EXPECT_EQ(n, px) << text;
    }
  }
}

// ---- The dialogs offscreen ----

struct QtEnv {
  // The order matters: the platform is chosen before the application object exists, and that
  // object is made before a dialog is. The application is shared by all tests of the process,
  // while the hook belongs to one QtEnv.
  QtEnv() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) app = new QApplication(argc, argv);
    InstallAppResources();
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      boxes.push_back(r.strText);
      return IDOK;
    });
  }
  // The hook holds a pointer to this object, so it has to be removed before the object is gone.
  ~QtEnv() { SetMessageBoxHook({}); }
  int argc = 1;
  char arg0[8] = "test";
  char* argv[2] = {arg0, nullptr};
  QApplication* app = nullptr;
  std::vector<std::string> boxes;
};

// Runs fn on the modal dialog once it shows, saves its picture, then presses the button.
void OnDialog(const std::string& shot, int nButton, std::function<void(CDialog*)> fn) {
  // The arguments are captured by copy, since this function returns before the timer fires. What
  // fn refers to in the test lives on, as the test waits inside the dialog.
  QTimer::singleShot(0, [=] {
    auto* d = dynamic_cast<CDialog*>(QApplication::activeModalWidget());
    if (!d) {
      ADD_FAILURE() << "no dialog for " << shot;
      return;
    }
    // fn runs before the picture is taken, so the screenshot shows the dialog with the changes
    // made by the test.
    fn(d);
    if (!shot.empty()) SaveWidgetScreenshot(d, std::string(QUILLO_BINARY_DIR) + "/" + shot + ".png");
    if (nButton) QTest::mouseClick(qobject_cast<QPushButton*>(d->GetDlgItem(nButton)), Qt::LeftButton);
  });
}

// A control that is missing counts as disabled, so it is the true result that also proves the
// control exists.
bool Enabled(CDialog* d, int id) { return d->GetDlgItem(id) && d->GetDlgItem(id)->isEnabled(); }
// A click on a button; check boxes and radio buttons are hit on their indicator.
void Click(CDialog* d, int id) {
  auto* b = qobject_cast<QAbstractButton*>(d->GetDlgItem(id));
  ASSERT_NE(b, nullptr) << id;
  // Check boxes and radio buttons react on the indicator and label, not over their full width. A
  // click in the middle of a wide one could miss, so it goes 8 pixels from the left edge at half
  // height.
  if (qobject_cast<QPushButton*>(b))
    QTest::mouseClick(b, Qt::LeftButton);
  else
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

TEST(TriggerDialogs, ShortTriggerSelectorAndEditor) {
  QtEnv env;
  CWinkTriggerList pool;
  uint16_t a = 0, b = 0;
  pool.FindOrAdd(Trigger(u"Offer", "[W:offer]", "offer"), a);
  pool.FindOrAdd(Trigger(u"Poll", "", "poll", 20), b);
  // The editor on its own: the defaults, a text, the enabling of the two fields.
  OnDialog("wink-trigger-edit-dialog", IDOK, [](CDialog* d) {
    // The values come from the fields passed to Run: 7 seconds, text off, XDS on. That is why the
    // text field starts disabled and becomes enabled when its box is clicked.
    EXPECT_EQ(d->GetControlText(2122), "7");
    EXPECT_EQ(d->GetCheck(2123), 0);
    EXPECT_FALSE(Enabled(d, 2124));
    EXPECT_TRUE(Enabled(d, 2126));
    d->SetControlText(2121, "Vote");
    d->SetControlText(2126, "vote now");
    Click(d, 2123);
    EXPECT_TRUE(Enabled(d, 2124));
    d->SetControlText(2124, "[W:vote]");
  });
  WinkTriggerFields fields = NewWinkTriggerFields({7, false, true});
  CWinkTrigger made;
  ASSERT_TRUE(CWinkTriggerEditDlg::Run(fields, 0, made, nullptr));
  EXPECT_EQ(made.m_strName, u"Vote");
  EXPECT_EQ(made.m_strText, "[W:vote]");
  EXPECT_EQ(made.m_strXds, "vote now");
  EXPECT_EQ(made.GetSendSeconds(), 7);
  // A bad entry keeps the editor open with its message; Cancel then gives nothing.
  OnDialog("", IDCANCEL, [&env](CDialog* d) {
    d->SetControlText(2121, "");
    // The refused OK leaves the dialog running; the IDCANCEL given to OnDialog closes it
    // afterwards, so Run returns false.
    Click(d, IDOK);
    EXPECT_TRUE(d->isVisible());
    ASSERT_FALSE(env.boxes.empty());
    EXPECT_NE(env.boxes.back().find("name"), std::string::npos);
  });
  EXPECT_FALSE(CWinkTriggerEditDlg::Run(fields, 0, made, nullptr));

  // The selector: the row carries Poll; check Offer, add a new one through a scripted editor.
  OnDialog("wink-select-dialog", IDOK, [](CDialog* d) {
    auto* sel = dynamic_cast<CWinkSelectDlg*>(d);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(d->GetControlText(2111), "01:00:00:00");
    auto* list = qobject_cast<QListWidget*>(d->GetDlgItem(2113));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), "Poll  (20 s, XDS)");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(Enabled(d, 2115));
    list->item(1)->setCheckState(Qt::Checked);
    // The editor is replaced by a function, so that Add does not open a second modal dialog inside
    // this one. It returns true when CheckWinkTrigger has filled t without an error, which stands
    // for OK.
    sel->m_editTrigger = [](WinkTriggerFields& f, CWinkTrigger& t) {
      EXPECT_EQ(f.nSeconds, 12);  // the program's defaults
      f.strName = "Quiz";
      f.strXds = "quiz";
      f.bSendText = false;
      return CheckWinkTrigger(f, 0, t).empty();
    };
    Click(d, 2114);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
    EXPECT_TRUE(Enabled(d, 2115));
  });
  std::vector<uint16_t> ids = {b};
  ASSERT_TRUE(CWinkSelectDlg::Select(pool, 0, {12, true, true}, "01:00:00:00", "00:00:04:00", ids, nullptr));
  // The ids follow the list: Poll was on the row, Offer was checked and Quiz was added, which
  // gives b, a and a new id.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], b);
  EXPECT_EQ(ids[1], a);
  EXPECT_EQ(pool.FindById(ids[2])->m_strName, u"Quiz");
  // Cancel changes neither the ids nor the pool, whatever was added.
  OnDialog("", IDCANCEL, [](CDialog* d) {
    auto* sel = dynamic_cast<CWinkSelectDlg*>(d);
    sel->m_editTrigger = [](WinkTriggerFields& f, CWinkTrigger& t) {
      f.strName = "Gone";
      f.bSendText = false;
      f.strXds = "gone";
      return CheckWinkTrigger(f, 0, t).empty();
    };
    Click(d, 2114);
    qobject_cast<QListWidget*>(d->GetDlgItem(2113))->item(0)->setCheckState(Qt::Unchecked);
  });
  const std::vector<uint16_t> before = ids;
  EXPECT_FALSE(CWinkSelectDlg::Select(pool, 0, {}, "", "", ids, nullptr));
  EXPECT_EQ(ids, before);
  // The three are Offer, Poll and Quiz. The trigger "Gone" existed in the dialog's list alone, as
  // the pool is changed on OK.
  EXPECT_EQ(pool.GetCount(), 3u);
}

TEST(TriggerDialogs, WinkDefaultsGoToThePoolAndOnRequestToTheSettings) {
  QtEnv env;
  CConfiguration cfg;
  CWinkTriggerList pool;
  // The pool has no defaults yet, so the dialog shows those of the settings. The click on 2103
  // turns XDS off, which gives 30, 1, 0 in the pool.
  OnDialog("wink-defaults-dialog", IDOK, [](CDialog* d) {
    EXPECT_EQ(d->GetControlText(2101), "10");
    EXPECT_EQ(d->GetCheck(2102), 1);
    d->SetControlText(2101, "30");
    Click(d, 2103);
  });
  ASSERT_TRUE(CWinkPropertiesDlg::Edit(cfg, pool, nullptr));
  EXPECT_EQ(pool.m_wDefaults, (std::array<uint16_t, 3>{30, 1, 0}));
  EXPECT_EQ(cfg.m_WinkDefaultDuration, 10);  // the box was not checked
  // The dialog now shows the pool's 30, although the settings still say 10. Box 2104 is what makes
  // OK write to the settings as well.
  OnDialog("", IDOK, [](CDialog* d) {
    EXPECT_EQ(d->GetControlText(2101), "30");
    Click(d, 2104);
  });
  ASSERT_TRUE(CWinkPropertiesDlg::Edit(cfg, pool, nullptr));
  EXPECT_EQ(cfg.m_WinkDefaultDuration, 30);
  EXPECT_EQ(cfg.m_WinkDefaultSendXds, 0);
  // Nothing sent at all is refused; Cancel changes nothing.
  OnDialog("", IDCANCEL, [&env](CDialog* d) {
    // XDS is already off from the first round, so turning the text off leaves nothing to send and
    // OK is refused.
    Click(d, 2102);
    Click(d, IDOK);
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(env.boxes.back().find("T2, in XDS"), std::string::npos);
    // A valid value is entered before Cancel, so the 30 still in the pool shows that Cancel
    // discards it.
    d->SetControlText(2101, "5");
  });
  EXPECT_FALSE(CWinkPropertiesDlg::Edit(cfg, pool, nullptr));
  EXPECT_EQ(pool.m_wDefaults[0], 30);
}

TEST(TriggerDialogs, RatingEditorFollowsTheSystemAndTheContentRules) {
  QtEnv env;
  CVChipTrigger t;
  t.m_nTVRating = 3;  // TV-G
  // The button is 0 because the function clicks OK itself, and the name is empty because the
  // picture is taken halfway, while TV-MA is shown.
  OnDialog("", 0, [](CDialog* d) {
    EXPECT_EQ(d->GetCheck(2904), 1);
    auto* combo = qobject_cast<QComboBox*>(d->GetDlgItem(2907));
    ASSERT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->currentText().toStdString(), "TV-G");
    for (int id = 2908; id <= 2911; ++id) EXPECT_FALSE(Enabled(d, id));
    combo->setCurrentIndex(2);  // TV-Y7: V only
    EXPECT_TRUE(Enabled(d, 2908));
    EXPECT_FALSE(Enabled(d, 2909));
    combo->setCurrentIndex(4);  // TV-PG: all four
    for (int id = 2908; id <= 2911; ++id) EXPECT_TRUE(Enabled(d, id));
    Click(d, 2909);  // [A]
    Click(d, 2911);  // [D]
    // Flags that the new rating does not offer are cleared, not just disabled. A stays checked
    // because TV-MA offers it.
    combo->setCurrentIndex(6);  // TV-MA: D goes off
    EXPECT_FALSE(Enabled(d, 2911));
    EXPECT_EQ(d->GetCheck(2909), 1);
    SaveWidgetScreenshot(d, std::string(QUILLO_BINARY_DIR) + "/vchip-rating-dialog.png");
    // Another system: its own values, no content flags.
    Click(d, 2905);
    EXPECT_EQ(combo->count(), 7);
    EXPECT_EQ(combo->itemText(6).toStdString(), "18+");
    for (int id = 2908; id <= 2911; ++id) EXPECT_FALSE(Enabled(d, id));
    // Each system keeps its own rating: 5 is chosen for Canadian English while the TV rating stays
    // at 6, and both are in the trigger after OK.
    combo->setCurrentIndex(5);
    Click(d, 2904);  // back: the TV rating shown again
    EXPECT_EQ(combo->currentText().toStdString(), "TV-MA");
    Click(d, IDOK);
  });
  ASSERT_TRUE(CVChipTriggerDlg::Edit(t, "01:00:00:00", "01:00:05:00", nullptr));
  EXPECT_EQ(t.m_nRatingSystem, kVChipUsTv);
  EXPECT_EQ(t.m_nTVRating, 6);
  EXPECT_EQ(t.m_nCanEngRating, 5);
  // Of the two flags clicked, D was dropped at TV-MA and A remains. The visit to the other system
  // did not clear it.
  EXPECT_EQ(t.m_wContentFlags, kVChipLanguage);
  const CVChipTrigger before = t;
  OnDialog("", IDCANCEL, [](CDialog* d) {
    Click(d, 2903);
    qobject_cast<QComboBox*>(d->GetDlgItem(2907))->setCurrentIndex(7);
  });
  EXPECT_FALSE(CVChipTriggerDlg::Edit(t, "", "", nullptr));
  EXPECT_EQ(t, before);
}

TEST(TriggerDialogs, VChipPropertiesOkStoresCancelKeeps) {
  QtEnv env;
  CVChipTriggerList pool;
  pool.m_strNetworkName = u"QNET";
  // A packet class that is not sent shows an unchecked box, and its interval field is disabled.
  pool.m_packets[kVChipPacketProgramName].m_bSend = false;
  OnDialog("vchip-properties-dialog", IDOK, [&env](CDialog* d) {
    EXPECT_EQ(d->GetControlText(2181), "QNET");
    EXPECT_EQ(d->GetCheck(2185), 0);
    EXPECT_FALSE(Enabled(d, 2190));
    EXPECT_TRUE(Enabled(d, 2188));
    d->SetControlText(2182, "WQLO");
    d->SetControlText(2188, "0");
    Click(d, IDOK);  // out of range: stays open
    EXPECT_TRUE(d->isVisible());
    d->SetControlText(2188, "30");
    // The interval of an unsent class is not read on OK, so the junk raises no error and the 10
    // seconds stay.
    d->SetControlText(2190, "junk");  // a class not sent keeps its interval
    Click(d, 2193);
  });
  ASSERT_TRUE(CVChipPropertiesDlg::Edit(pool, nullptr));
  EXPECT_EQ(pool.m_strCallLetters, u"WQLO");
  EXPECT_EQ(pool.m_packets[kVChipPacketContentAdvisory].m_nIntervalSeconds, 30);
  EXPECT_EQ(pool.m_packets[kVChipPacketProgramName].m_nIntervalSeconds, 10);
  EXPECT_EQ(pool.m_wSendOptions, kVChipSendTwice);
  const CVChipTriggerList before = pool;
  OnDialog("", IDCANCEL, [](CDialog* d) {
    d->SetControlText(2181, "OTHER");
    Click(d, 2183);
  });
  EXPECT_FALSE(CVChipPropertiesDlg::Edit(pool, nullptr));
  // The whole list is compared, so a change to a field not touched above would be noticed too.
  EXPECT_TRUE(pool == before);
}

TEST(PageSetupDialog, MarginsOptionsAndColumnsOnOkOnly) {
  QtEnv env;
  CConfiguration cfg;
  GridPrintSettings s;
  int nPassed = 0;
  // The helper receives the settings on OK. It is counted to show that neither a refused OK nor
  // Cancel calls it.
  s.helper = [&nPassed](const GridPrintSettings& p) {
    ++nPassed;
    EXPECT_EQ(p.nLeft, 48);
  };
  // 96 pixels show as 1.00 inch, while the margin left at its default shows as 0.50, which is 48
  // pixels.
  s.nLeft = 96;
  // Read before the dialog opens, so the test holds whatever the default is: it checks for the
  // opposite value afterwards.
  const int col5 = cfg.m_PrintColumns[5];
  OnDialog("page-setup-dialog", IDOK, [&env, col5](CDialog* d) {
    EXPECT_EQ(d->GetControlText(1153), "1.00");
    EXPECT_EQ(d->GetControlText(1154), "0.50");
    EXPECT_EQ(d->GetCheck(1157), 1);
    EXPECT_EQ(d->GetCheck(1164), 0);
    auto* p = dynamic_cast<CPageSetupDlg*>(d);
    ASSERT_NE(p, nullptr);
    // Takes the place of the column dialog and flips one flag. The dialog keeps the result until
    // its own OK.
    p->m_editColumns = [col5](int flags[29]) {
      EXPECT_EQ(flags[5], col5);
      flags[5] = !col5;
      return true;
    };
    Click(d, 1368);
    d->SetControlText(1153, "zero");
    Click(d, IDOK);  // not a number: stays open with its message
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(env.boxes.back().find("0 to 10 inches"), std::string::npos);
    d->SetControlText(1153, "0.5");
    Click(d, 1164);
    Click(d, 1163);
  });
  ASSERT_TRUE(CPageSetupDlg::EditPageSetup(s, cfg, nullptr));
  EXPECT_EQ(s.nLeft, 48);
  EXPECT_TRUE(s.bFrame);
  EXPECT_TRUE(s.bCenterVert);
  EXPECT_EQ(cfg.m_PrintColumns[5], !col5);
  // OK was clicked twice but the first was refused, so the helper ran once, with the final left
  // margin of 0.5 inch, or 48 pixels.
  EXPECT_EQ(nPassed, 1);
  ASSERT_TRUE(s.helper);  // the attached helper stays
  // Cancel: neither the settings nor the columns chosen in between change, nothing is passed on.
  OnDialog("", IDCANCEL, [](CDialog* d) {
    EXPECT_EQ(d->GetControlText(1153), "0.50");
    // Returning true accepts the columns in the inner step, yet the outer Cancel must still
    // discard them.
    dynamic_cast<CPageSetupDlg*>(d)->m_editColumns = [](int flags[29]) {
      flags[5] = !flags[5];
      return true;
    };
    Click(d, 1368);
    d->SetControlText(1156, "2");
    Click(d, 1157);
  });
  EXPECT_FALSE(CPageSetupDlg::EditPageSetup(s, cfg, nullptr));
  EXPECT_EQ(s.nBottom, 48);
  EXPECT_TRUE(s.bRowHeaders);
  EXPECT_EQ(cfg.m_PrintColumns[5], !col5);
  EXPECT_EQ(nPassed, 1);
}

TEST(CaptionEmbedRules, ChannelsAndChecksTable) {
  // The list offers the single-bit masks 1, 2, 4 and 8 as entries 0 to 3. No bit, two bits as in
  // 3, or a higher bit as in 0x200 give -1.
  const std::pair<uint16_t, int> channels[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {0, -1}, {3, -1}, {0x200, -1}};
  for (const auto& [mask, index] : channels) {
    EXPECT_EQ(EmbedChannelToIndex(mask), index) << mask;
    // The second argument is what comes back for an index of -1, so a mask outside the list
    // survives a pass through the dialog.
    EXPECT_EQ(EmbedIndexToChannel(index, mask), mask);
  }
  // Programs on (channel mask each, 0 off), several programs or not, a word of the message ("" none).
  struct {
    bool multiple;
    uint16_t on[6];
    const char* error;
  } cases[] = {
      {false, {0, 0, 0, 0, 0, 0}, ""},
      {true, {0, 0, 0, 0, 0, 0}, "at least one"},
      {true, {1, 0, 2, 0, 0, 0}, ""},
      {true, {1, 0, 1, 0, 0, 0}, "Program A and Program C"},
      {true, {0, 4, 8, 0, 0, 4}, "Program B and Program F"},
  };
  for (const auto& c : cases) {
    CaptionEmbedSettings s;
    s.m_bMultiplePrograms = c.multiple;
    for (int p = 0; p < 6; ++p) {
      s.m_programs[static_cast<size_t>(p)].m_bEnable = c.on[p] != 0;
      // A program that is off gets channel 1 as well, which tests that it is left out of the
      // comparison: in the row 1, 0, 2 the unused B shares channel 1 with A and no error is
      // reported.
      s.m_programs[static_cast<size_t>(p)].m_wChannelMask = c.on[p] ? c.on[p] : 1;
    }
    const std::string err = CheckEmbedSettings(s);
    if (*c.error) {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

TEST(CaptionEmbedDialog, ProgramsChannelsAndFlagsOnOkOnly) {
  QtEnv env;
  CaptionEmbedSettings s;
  // The index counts from 0, so 1 is program B, the row that is enabled while a single program is
  // exported.
  s.m_nCurrentProgram = 1;
  s.m_programs[1].m_wChannelMask = 2;
  s.m_programs[2].m_wChannelMask = 0x400;  // a mask the list does not show stays
  // The dialog has no field checked here for this value; it has to come through OK unchanged.
  s.m_programs[1].m_dwServiceMap = 0x12345681;
  OnDialog("caption-export-settings-dialog", IDOK, [&env](CDialog* d) {
    EXPECT_EQ(d->GetCheck(4421), 1);
    EXPECT_EQ(d->GetControlText(4423), "Current program: B");
    EXPECT_EQ(qobject_cast<QComboBox*>(d->GetDlgItem(4441))->currentText().toStdString(), "CC2");
    EXPECT_EQ(qobject_cast<QComboBox*>(d->GetDlgItem(4442))->currentText().toStdString(), "Other");
    // One program: only the current program's row, no program checks.
    EXPECT_TRUE(Enabled(d, 4441));
    EXPECT_FALSE(Enabled(d, 4440));
    EXPECT_FALSE(Enabled(d, 4431));
    // With several programs chosen, the channel rows follow the program checks instead of the
    // current program, so B is disabled until its own box is clicked.
    Click(d, 4422);
    EXPECT_TRUE(Enabled(d, 4430));
    EXPECT_FALSE(Enabled(d, 4441));  // not checked
    Click(d, 4430);
    Click(d, 4431);
    EXPECT_TRUE(Enabled(d, 4450));
    // Program A has CC1 from its default, so moving B to the first entry makes the two clash. The
    // third entry, mask 4, then solves it.
    qobject_cast<QComboBox*>(d->GetDlgItem(4441))->setCurrentIndex(0);  // both on CC1: refused
    Click(d, IDOK);
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(env.boxes.back().find("same 608 channel"), std::string::npos);
    qobject_cast<QComboBox*>(d->GetDlgItem(4441))->setCurrentIndex(2);
    Click(d, 4461);  // program B without V-chip
  });
  // A copy is edited, and OK writes into that copy.
  CaptionEmbedSettings edited = s;
  ASSERT_TRUE(CCapExportSettingsDlg::EditSettings(edited, nullptr));
  EXPECT_TRUE(edited.m_bMultiplePrograms);
  EXPECT_TRUE(edited.m_programs[0].m_bEnable);
  EXPECT_TRUE(edited.m_programs[1].m_bEnable);
  EXPECT_EQ(edited.m_programs[1].m_wChannelMask, 4);
  EXPECT_FALSE(edited.m_programs[1].m_bVChip);
  EXPECT_EQ(edited.m_programs[2].m_wChannelMask, 0x400);
  EXPECT_EQ(edited.m_programs[1].m_dwServiceMap, 0x12345681u);
  CaptionEmbedSettings cancelled = edited;
  OnDialog("", IDCANCEL, [](CDialog* d) {
    Click(d, 4421);
    Click(d, 4450);
  });
  EXPECT_FALSE(CCapExportSettingsDlg::EditSettings(cancelled, nullptr));
  // The comparison covers the whole settings, so neither the switch to one program nor the click
  // on 4450 may leave a trace.
  EXPECT_EQ(cancelled, edited);
}

}  // namespace
