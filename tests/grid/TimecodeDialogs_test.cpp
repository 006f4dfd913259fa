// The grid's time-code dialogs: the ripple dialog's linked fields and movie check boxes with their worked
// numbers, the stretch/shrink choice that brings the typed text back, the duration limit's range; then the
// Qt dialogs through QTest (typed values, normalisation when an edit loses the focus, Enter moving to OK,
// range prompts that keep the dialog open, Cancel changing nothing) and a screenshot of each.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "document/CConfiguration.h"
#include "grid/TimecodeDialogs.h"
#include "ui/core/Resources.h"
#include "ui/qt/CTimeCodeChoiceDlgs.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"
#include "GridQtApp.h"

namespace {

// Builds starting values, feeds edits to a rules object or to a dialog's own widgets, and compares
// the linked fields and the values handed back by Finish, Store or Run. Typing leaves the focus in
// the edit, because the dialogs work out their other fields when that focus moves on. Calls that
// block in a modal loop are driven by a zero timer queued just before them. Prompts land in a list
// that grows through a whole test, so the counts checked are running totals. Pictures are written
// to the build tree along the way.
RippleValues Ripple(const char* start, int mode = 0, const char* movieTime = "", const char* movieOffset = "") {
  RippleValues v;
  v.nFirst = 3;
  v.nLast = 10;
  v.strStart = start;
  v.nMode = mode;
  v.strMovieTime = movieTime;
  v.strMovieOffset = movieOffset;
  return v;
}

// Collects message boxes instead of showing them, for the life of the object.
struct BoxCatcher {
  // Texts in the order the prompts came up; nothing empties the list between checks.
  std::vector<std::string> texts;
  // The hook captures this object's address, so the catcher has to stay where it was built until
  // its destructor takes the hook out. Without the hook a prompt would wait for a click that no
  // test makes.
  BoxCatcher() {
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      texts.push_back(r.strText);
      return 1;  // IDOK
    });
  }
  // An empty hook replaces the lambda, so no later prompt reaches a destroyed object.
  ~BoxCatcher() { SetMessageBoxHook({}); }
};

// Replaces the whole content: with everything selected, the first key overwrites the old text. The
// edit keeps the focus, and the caller must move it away to have the text normalised.
void Type(QLineEdit* e, const char* text) {
  e->setFocus();
  e->selectAll();
  QTest::keyClicks(e, text);
}

// Creates the folder on first use. A picture that cannot be saved marks the test as failed but
// lets it go on, since EXPECT does not return.
void Screenshot(QWidget* w, const char* name) {
  const std::filesystem::path out = std::filesystem::path(QUILLO_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(SaveWidgetScreenshot(w, (out / name).string())) << name;
}

}  // namespace

// ---- Rules ----------------------------------------------------------------------------------------------

TEST(TimecodeDialogRules, RippleFieldsFollowEachOther) {
  // Each row changes one field of a ripple that starts at 00:01:00:00, which is 60 x 30 = 1800
  // frames, and names all three fields afterwards. Typing 10:00:00:00 as the start gives 1080000 -
  // 1800 = 1078200 frames. With -5000 frames the start stops at zero, while the frames and the
  // offset keep the full amount: 5000 frames are 166 seconds and 20 frames, so 00:02:46:20.
  // Unreadable text counts as zero in the field it was typed in.
  struct Case {
    const char* field;  // which edit changed
    const char* typed;
    const char* newStart;
    const char* frames;
    const char* offset;
  } cases[] = {
      {"frames", "-30", "00:00:59:00", "-30", "-00:00:01:00"},
      {"start", "10:00:00:00", "10:00:00:00", "1078200", "09:59:00:00"},
      {"offset", "-00:00:01:00", "00:00:59:00", "-30", "-00:00:01:00"},
      {"offset", "00:00:02:15", "00:01:02:15", "75", "00:00:02:15"},
      {"frames", "-5000", "00:00:00:00", "-5000", "-00:02:46:20"},  // not below zero
      {"frames", "abc", "00:01:00:00", "0", "00:00:00:00"},
      {"start", "junk", "00:00:00:00", "-1800", "-00:01:00:00"},
  };
  for (const Case& c : cases) {
    // A new rules object for each row, so no edit builds on the one before.
    CRippleTimeRules r(Ripple("00:01:00:00"), false, false);
    const std::string f = c.field;
    if (f == "frames") r.OnFramesChanged(c.typed);
    if (f == "start") r.OnNewStartChanged(c.typed);
    if (f == "offset") r.OnOffsetChanged(c.typed);
    // The edited field is compared too, as unreadable input is replaced there: "abc" becomes "0"
    // and "junk" becomes 00:00:00:00.
    EXPECT_EQ(r.NewStart(), c.newStart) << c.field << " " << c.typed;
    EXPECT_EQ(r.Frames(), c.frames) << c.field << " " << c.typed;
    EXPECT_EQ(r.Offset(), c.offset) << c.field << " " << c.typed;
  }
  // Both flags ask for a movie value, but the movie time is empty, so neither takes effect and the
  // edits stay usable.
  CRippleTimeRules r(Ripple("00:01:00:00"), true, true);
  EXPECT_EQ(r.CurrentStartLabel(), "Current starting time code = 00:01:00:00 (non-drop 30)");
  EXPECT_EQ(r.MovieTimeLabel(), "");
  EXPECT_FALSE(r.HasMovie());
  EXPECT_FALSE(r.UseMovieTime()) << "without a movie the check boxes stay off";
  EXPECT_TRUE(r.EditsEnabled());
  EXPECT_FALSE(r.ChecksEnabled());
  // Holds the same start as the rules object. Finish reports false while the new start equals the
  // current one, and true with the new start stored once they differ.
  RippleValues out = Ripple("00:01:00:00");
  EXPECT_FALSE(r.Finish(out)) << "no change";
  // 1800 + 30 = 1830 frames, which is 00:01:01:00.
  r.OnFramesChanged("30");
  EXPECT_TRUE(r.Finish(out));
  EXPECT_EQ(out.strStart, "00:01:01:00");
  // Mode 2 changes the label's ending to PAL 25; the start text itself stays the same.
  EXPECT_EQ(CRippleTimeRules(Ripple("00:01:00:00", 2), false, false).CurrentStartLabel(),
            "Current starting time code = 00:01:00:00 (PAL 25)");
}

TEST(TimecodeDialogRules, RippleMovieCheckBoxesRememberTheTypedFields) {
  CRippleTimeRules r(Ripple("00:01:00:00", 0, "00:02:00:00", "-00:00:10:00"), false, false);
  EXPECT_TRUE(r.HasMovie());
  EXPECT_EQ(r.MovieTimeLabel(), "Current Movie time code = 00:02:00:00");
  EXPECT_EQ(r.MovieOffsetLabel(), "Current Movie Offset = -00:00:10:00");
  // Typed before a box is ticked, so that there is something to bring back at the end: 15 frames
  // instead of the initial zero.
  r.OnFramesChanged("15");
  r.SetUseMovieTime(true);
  EXPECT_EQ(r.NewStart(), "00:02:00:00");
  // The movie time is 3600 frames and the current start 1800, which leaves 1800 to move.
  EXPECT_EQ(r.Frames(), "1800");
  EXPECT_FALSE(r.EditsEnabled());
  r.SetUseMovieOffset(true);
  EXPECT_FALSE(r.UseMovieTime()) << "one check box turns the other off";
  // The offset counts from the current start, not from the movie time chosen a moment ago: 1800 -
  // 300 = 1500 frames, or 50 seconds.
  EXPECT_EQ(r.NewStart(), "00:00:50:00");
  EXPECT_EQ(r.Frames(), "-300");
  EXPECT_EQ(r.Offset(), "-00:00:10:00");
  r.SetUseMovieOffset(false);
  EXPECT_EQ(r.Frames(), "15") << "the typed fields come back";
  // The 15 frames typed at the beginning survived both boxes, so the start is 1815 frames again.
  EXPECT_EQ(r.NewStart(), "00:01:00:15");
  EXPECT_TRUE(r.EditsEnabled());
  // Started from the settings; an empty movie offset with a movie is zero.
  CRippleTimeRules s(Ripple("00:01:00:00", 0, "00:00:30:00", ""), false, true);
  // The offset flag is set here, yet the start does not move, because the empty offset adds
  // nothing.
  EXPECT_EQ(s.MovieOffsetLabel(), "Current Movie Offset = 00:00:00:00");
  EXPECT_EQ(s.NewStart(), "00:01:00:00");
  CRippleTimeRules t(Ripple("00:01:00:00", 0, "00:00:30:00", ""), true, false);
  // The movie time lies before the start: 900 - 1800 = -900 frames.
  EXPECT_EQ(t.Frames(), "-900");
}

TEST(TimecodeDialogRules, StretchChoiceAndLimitRange) {
  StretchShrinkValues v;
  v.strLast = "02:00:00:00";
  v.strIncrease = "02:00:03:18";
  v.strDecrease = "01:59:56:12";
  CStretchShrinkRules r(v);
  EXPECT_EQ(r.Text(), "02:00:00:00");
  // This text must outlive the two fixed choices below, which show their own values in the same
  // field.
  r.OnEditChanged("01:30:00:00");
  r.Choose(CStretchShrinkRules::Increase);
  EXPECT_EQ(r.Text(), "02:00:03:18");
  EXPECT_FALSE(r.EditEnabled());
  r.Choose(CStretchShrinkRules::Decrease);
  EXPECT_EQ(r.Text(), "01:59:56:12");
  r.Choose(CStretchShrinkRules::NewValue);
  EXPECT_EQ(r.Text(), "01:30:00:00") << "the typed text comes back";
  r.OnEditChanged("not a time");
  // Text that is no time code becomes zero rather than bringing the previous entry back.
  EXPECT_EQ(r.Text(), "00:00:00:00");
  StretchShrinkValues out = v;
  // The same time as the initial strLast, so Finish has no change to report even though the edit
  // was used.
  r.OnEditChanged("02:00:00:00");
  EXPECT_FALSE(r.Finish(out)) << "unchanged";
  r.Choose(CStretchShrinkRules::Increase);
  EXPECT_TRUE(r.Finish(out));
  EXPECT_EQ(out.strLast, "02:00:03:18");

  // The limit is held between 1 and 10: 0 rises to 1, 25 drops to 10, and 4 passes as it is.
  EXPECT_EQ(ClampDurationLimit(0), 1);
  EXPECT_EQ(ClampDurationLimit(25), 10);
  EXPECT_EQ(ClampDurationLimit(4), 4);
  int n = 0;
  // Blanks around the number are accepted.
  EXPECT_TRUE(ParseIntInRange(" 7 ", 1, 10, n));
  EXPECT_EQ(n, 7);
  // In order: empty text, one above the range, one below it, a digit followed by a letter, and a
  // number too large for an int. Each is refused instead of being cut down to something that fits.
  for (const char* bad : {"", "11", "0", "3x", "99999999999999999999"}) EXPECT_FALSE(ParseIntInRange(bad, 1, 10, n)) << bad;
}

// ---- Qt dialogs -----------------------------------------------------------------------------------------

TEST(TimecodeDialogs, RippleTypedFramesNormaliseOnFocusLossAndEnterMovesToOk) {
  // Comes before the dialog because Qt widgets cannot be constructed without an application
  // object.
  GridTestApp();
  CRippleTimeDlg dlg(nullptr, Ripple("00:01:00:00"), false, false);
  dlg.show();
  QApplication::processEvents();
  EXPECT_FALSE(dlg.m_pUseMovieTime->isEnabled());
  Type(dlg.m_pFrames, "-30");
  // Return moves the focus to OK, and losing the focus makes the frames edit update the other two
  // fields. The start becomes 1800 - 30 = 1770 frames, which is 00:00:59:00.
  QTest::keyClick(dlg.m_pFrames, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(dlg.isVisible()) << "Enter in an edit does not close";
  EXPECT_TRUE(dlg.m_pOk->hasFocus());
  EXPECT_EQ(dlg.m_pNewStart->text().toStdString(), "00:00:59:00");
  EXPECT_EQ(dlg.m_pOffset->text().toStdString(), "-00:00:01:00");
  Type(dlg.m_pNewStart, "10:00:00:00");
  dlg.m_pOffset->setFocus();  // the new start loses the focus
  QApplication::processEvents();
  EXPECT_EQ(dlg.m_pFrames->text().toStdString(), "1078200");
  EXPECT_EQ(dlg.m_pOffset->text().toStdString(), "09:59:00:00");
  Screenshot(&dlg, "ripple-time-code.png");
  // The same key closes the dialog here, because now it goes to the OK button instead of an edit.
  QTest::keyClick(dlg.m_pOk, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Starts from the original time, so the result shows what Finish wrote and that it counts as a
  // change.
  RippleValues v = Ripple("00:01:00:00");
  EXPECT_TRUE(dlg.Finish(v));
  EXPECT_EQ(v.strStart, "10:00:00:00");
}

TEST(TimecodeDialogs, RippleRunKeepsTheCheckBoxesAndCancelChangesNothing) {
  GridTestApp();
  CConfiguration cfg;
  RippleValues v = Ripple("00:01:00:00", 0, "00:02:00:00", "00:00:05:00");
  // OK with the movie-time check box on: the start becomes the movie time, the choice is kept.
  QTimer::singleShot(0, [] {
    // Runs inside the event loop of Run below: the timer was queued first, and it fires once the
    // modal dialog is up and is the active modal widget.
    auto* d = dynamic_cast<CRippleTimeDlg*>(QApplication::activeModalWidget());
    // A failed assertion returns from this lambda, so the null pointer is not used.
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->m_pUseMovieTime->isEnabled());
    d->m_pUseMovieTime->click();
    EXPECT_FALSE(d->m_pNewStart->isEnabled());
    d->m_pOk->click();
  });
  EXPECT_TRUE(CRippleTimeDlg::Run(nullptr, v, &cfg));
  EXPECT_EQ(v.strStart, "00:02:00:00");
  // Run writes the boxes back to the configuration on OK; the cancelled run below opens with them.
  EXPECT_EQ(cfg.m_RippleUseMovieTime, 1);
  EXPECT_EQ(cfg.m_RippleUseMovieOffset, 0);
  // Cancel: nothing written back, the settings as they were.
  RippleValues w = Ripple("00:01:00:00", 0, "00:02:00:00", "00:00:05:00");
  QTimer::singleShot(0, [] {
    auto* d = dynamic_cast<CRippleTimeDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_pNewStart->text().toStdString(), "00:02:00:00") << "opens with the kept choice";
    // Changes the choice before cancelling. The checks after Run would show it if Cancel stored
    // the boxes or the start.
    d->m_pUseMovieOffset->click();
    d->m_pCancel->click();
  });
  EXPECT_FALSE(CRippleTimeDlg::Run(nullptr, w, &cfg));
  EXPECT_EQ(w.strStart, "00:01:00:00");
  EXPECT_EQ(cfg.m_RippleUseMovieTime, 1);
  EXPECT_EQ(cfg.m_RippleUseMovieOffset, 0);
}

TEST(TimecodeDialogs, StretchShrinkRadiosRestoreTheTypedText) {
  GridTestApp();
  StretchShrinkValues v;
  v.strLast = "02:00:00:00";
  v.strIncrease = "02:00:03:18";
  v.strDecrease = "01:59:56:12";
  CStretchShrinkTimeCodeDlg dlg(nullptr, v);
  dlg.show();
  QApplication::processEvents();
  EXPECT_TRUE(dlg.m_pNewValue->isChecked());
  // isHidden looks at the widget's own hidden state, so this is not just a parent that has yet to
  // appear.
  EXPECT_TRUE(dlg.m_pMasterDrop->isHidden());
  Type(dlg.m_pLast, "1:30:00:00");
  QTest::keyClick(dlg.m_pLast, Qt::Key_Return);  // to OK, which normalises the edit
  EXPECT_TRUE(dlg.isVisible());
  const std::string typed = dlg.m_pLast->text().toStdString();
  // The expected text comes from CTimecode itself, so the test asks for the same normal form
  // without spelling it out.
  EXPECT_EQ(typed, CTimecode("1:30:00:00", 0).GetText());
  dlg.m_pIncrease->click();
  EXPECT_EQ(dlg.m_pLast->text().toStdString(), "02:00:03:18");
  EXPECT_FALSE(dlg.m_pLast->isEnabled());
  dlg.m_pNewValue->click();
  EXPECT_EQ(dlg.m_pLast->text().toStdString(), typed);
  EXPECT_TRUE(dlg.m_pLast->isEnabled());
  dlg.m_pDecrease->click();
  Screenshot(&dlg, "stretch-shrink-time-code.png");
  dlg.m_pOk->click();
  // A copy with the old strLast of 02:00:00:00. Decrease is still chosen, so Finish reports a
  // change and stores the shorter time.
  StretchShrinkValues out = v;
  EXPECT_TRUE(dlg.Finish(out));
  EXPECT_EQ(out.strLast, "01:59:56:12");
  // Cancel through Run changes nothing.
  QTimer::singleShot(0, [] {
    // The dialog opened by Run, not the one above, which was closed with OK.
    auto* d = dynamic_cast<CStretchShrinkTimeCodeDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->m_pIncrease->click();
    d->reject();
  });
  StretchShrinkValues w = v;
  EXPECT_FALSE(CStretchShrinkTimeCodeDlg::Run(nullptr, w));
  EXPECT_EQ(w.strLast, "02:00:00:00");
}

TEST(TimecodeDialogs, LimitFillAndSpeedRangePromptsKeepTheDialogOpen) {
  GridTestApp();
  // Set up before the first dialog and kept to the end of the test, because both the limit dialog
  // and the fill dialog prompt.
  BoxCatcher boxes;
  // The initial limit goes through the same range as the typed one: 0 opens as 1, and 25 below
  // opens as 10.
  EXPECT_EQ(CLimitDurationsDlg(nullptr, 1, 5, 0).m_pLimit->text().toStdString(), "1");
  CLimitDurationsDlg limit(nullptr, 1, 5, 25);
  EXPECT_EQ(limit.m_pLimit->text().toStdString(), "10");
  limit.show();
  Type(limit.m_pLimit, "11");
  limit.m_pOk->click();
  EXPECT_TRUE(limit.isVisible()) << "out of range: the dialog stays open";
  // An ASSERT, since the next line reads the first element.
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Please enter an integer between 1 and 10.");
  Type(limit.m_pLimit, "4");
  Screenshot(&limit, "limit-durations.png");
  // Two Returns are needed: the first moves the focus from the edit to OK, the second presses OK.
  QTest::keyClick(limit.m_pLimit, Qt::Key_Return);
  QTest::keyClick(limit.m_pOk, Qt::Key_Return);
  EXPECT_EQ(limit.result(), QDialog::Accepted);
  EXPECT_EQ(limit.m_nSeconds, 4);

  FillTimeValues fv;
  fv.nFirst = 2;
  fv.nLast = 9;
  fv.strFirstStart = "00:00:01:00";
  fv.strLastStart = "00:00:20:00";
  fv.nWpm = 140;
  CFillTimeDlg fill(nullptr, fv);
  fill.show();
  EXPECT_TRUE(fill.m_pWhole->isChecked());
  // The frame count can be edited only while the minimum box is ticked, as the click below shows.
  EXPECT_FALSE(fill.m_pMinFrames->isEnabled());
  fill.m_pMinimum->click();
  EXPECT_TRUE(fill.m_pMinFrames->isEnabled());
  fill.m_pCleared->click();
  Type(fill.m_pMinFrames, "x");
  fill.m_pOk->click();
  EXPECT_TRUE(fill.isVisible());
  // The second box of the test; the first belongs to the limit dialog.
  EXPECT_EQ(boxes.texts.size(), 2u);
  Type(fill.m_pMinFrames, "20");
  Screenshot(&fill, "fill-in-time-code.png");
  fill.m_pOk->click();
  EXPECT_EQ(fill.result(), QDialog::Accepted);
  std::string msg;
  // Store copies the widgets into fv and reports whether they could be read. The Cleared radio
  // gives mode 1, and the ticked box makes the 20 frames count.
  ASSERT_TRUE(fill.Store(fv, msg));
  EXPECT_EQ(fv.nMode, 1);
  EXPECT_TRUE(fv.bMinDuration);
  EXPECT_EQ(fv.nMinFrames, 20);

  CReadSpeedDlg speed(nullptr, 2, 9, 140);
  speed.show();
  EXPECT_EQ(speed.m_pWpm->text().toStdString(), "140");
  Type(speed.m_pWpm, "180");
  Screenshot(&speed, "reading-speed.png");
  speed.m_pOk->click();
  EXPECT_EQ(speed.m_nWpm, 180);

  CSetTimerStartDlg timer(nullptr, "01:00:00:00");
  timer.show();
  timer.activateWindow();
  // Focus changes are delivered properly only in an active window, and the checks below depend on
  // the start edit losing the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&timer));
  Type(timer.m_pStart, "bad");
  QTest::keyClick(timer.m_pStart, Qt::Key_Return);
  EXPECT_TRUE(timer.isVisible());
  // Unreadable text turns into zero and the dialog stays open without a prompt.
  EXPECT_EQ(timer.m_pStart->text().toStdString(), "00:00:00:00");
  Type(timer.m_pStart, "01:00:00:29");
  timer.m_pOk->setFocus();
  EXPECT_EQ(timer.m_pStart->text().toStdString(), "01:00:00:29") << "non-drop 30 keeps frame 29";
  Screenshot(&timer, "system-timer-start.png");
}

// ---- The first-frame time code and the time-code mode -----------------------------------------------------

TEST(TimecodeDialogs, FirstFrameTimeCodeChoices) {
  GridTestApp();
  BoxCatcher boxes;
  CTimeCodeOffsetDlg dlg;
  EXPECT_EQ(dlg.m_nChoice, -1);
  // Set before OK is pressed, as the dialog asks this function about the manual text. Mode 0
  // allows frames 0 to 29, so the 30 typed below fails.
  dlg.m_checkTimecode = [](const std::string& t) { return CTimecode::IsValidText(t, 0); };
  dlg.InitDialog();
  dlg.show();
  // Without file and settings times: the manual choice with zero, the other two disabled.
  EXPECT_TRUE(dlg.m_pChoices[3]->isChecked());
  EXPECT_FALSE(dlg.m_pChoices[1]->isEnabled());
  EXPECT_FALSE(dlg.m_pChoices[2]->isEnabled());
  EXPECT_EQ(dlg.m_pManual->text().toStdString(), "00:00:00:00");
  Type(dlg.m_pManual, "01:00:00:30");
  dlg.m_pOk->click();
  EXPECT_TRUE(dlg.isVisible()) << "frame 30 is refused at 30 fps";
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Error! Invalid time code offset.");
  // A refused OK leaves no choice behind, so a caller can tell it from an accepted one.
  EXPECT_FALSE(dlg.m_bChosen);
  dlg.m_pChoices[0]->click();
  EXPECT_FALSE(dlg.m_pManual->isEnabled());
  Screenshot(&dlg, "select-starting-time-code.png");
  dlg.m_pOk->click();
  EXPECT_TRUE(dlg.m_bChosen);
  // The first choice answers with zero, whatever was typed for the manual one earlier.
  EXPECT_EQ(dlg.m_strStartTime, "00:00:00:00");

  // A file time opens on the file choice and is the answer.
  CTimeCodeOffsetDlg file;
  file.m_bHaveFileTime = true;
  file.m_strFileTime = "01:00:00:00";
  file.m_bHaveSettingsTime = true;
  file.m_strSettingsTime = "00:59:00:00";
  file.InitDialog();
  // With both times present the file's time is preselected; the settings time comes first only
  // when there is no file time, as the third dialog shows.
  EXPECT_TRUE(file.m_pChoices[1]->isChecked());
  EXPECT_EQ(file.m_pFileLabel->text().toStdString(), "01:00:00:00");
  EXPECT_EQ(file.m_pSettingsLabel->text().toStdString(), "00:59:00:00");
  EXPECT_FALSE(file.m_pManual->isEnabled());
  file.m_pChoices[2]->click();
  file.m_pOk->click();
  EXPECT_EQ(file.m_strStartTime, "00:59:00:00");
  CTimeCodeOffsetDlg settings;
  settings.m_bHaveSettingsTime = true;
  settings.m_strSettingsTime = "00:10:00:00";
  settings.InitDialog();
  EXPECT_TRUE(settings.m_pChoices[2]->isChecked());
  // Cancel: nothing chosen.
  QTimer::singleShot(0, [] {
    if (QWidget* w = QApplication::activeModalWidget()) static_cast<QDialog*>(w)->reject();
  });
  // DoModal blocks until the timer queued above rejects the dialog.
  EXPECT_EQ(settings.DoModal(), IDCANCEL);
  EXPECT_FALSE(settings.m_bChosen);
}

TEST(TimecodeDialogs, TimeCodeModeLabelsAndConversionEnabling) {
  GridTestApp();
  struct Case {
    // The numbers behind the four labels. In the second row the file's rate -1 and drop value 5
    // both read "Not Present", while the document's mode 7 and rate 9 still get a 29.97 label.
    int docMode, docRate, fileRate, fileDrop;
    const char *mode, *rate, *file, *drop;
  } cases[] = {{0, 0, 4, 0, "NTSC Non-Drop (30 fps)", "30 fps", "23.98 fps", "nonDrop"},
               {7, 9, -1, 5, "NTSC Drop-Frame (29.97 fps)", "29.97 fps", "Not Present", "Not Present"},
               {2, 5, 7, 2, "PAL (25 fps)", "50 fps", "60 fps", "dropPAL"},
               {3, 6, 3, 1, "FILM (24 fps)", "59.94 fps", "24 fps", "dropNTSC"}};
  for (const Case& c : cases) {
    CTimeCodeModeDlg d;
    d.m_nDocMode = c.docMode;
    d.m_nDocRate = c.docRate;
    d.m_nFileRate = c.fileRate;
    d.m_nFileDrop = c.fileDrop;
    // Copies the fields into the labels, so they have to be set before this call.
    d.InitDialog();
    EXPECT_EQ(d.m_pDocMode->text().toStdString(), c.mode);
    EXPECT_EQ(d.m_pDocRate->text().toStdString(), c.rate);
    EXPECT_EQ(d.m_pFileRate->text().toStdString(), c.file);
    EXPECT_EQ(d.m_pFileDrop->text().toStdString(), c.drop);
  }
  CTimeCodeModeDlg d;
  // Minus one stands for no choice yet, which differs from 0, a valid index of the first radio
  // button.
  EXPECT_EQ(d.m_nImportMode, -1);
  EXPECT_EQ(d.m_nConvertMode, -1);
  d.m_nDocMode = 1;
  d.m_nImportMode = 2;
  d.m_nImportRate = 2;
  d.InitDialog();
  d.show();
  EXPECT_EQ(d.m_pRate->count(), 8);
  EXPECT_TRUE(d.m_pImportModes[2]->isChecked());
  // The conversion radios depend on the Convert box, which starts unticked.
  EXPECT_FALSE(d.m_pConvertModes[0]->isEnabled());
  d.m_pConvert->click();
  EXPECT_TRUE(d.m_pConvertModes[0]->isEnabled());
  d.m_pConvertModes[1]->click();
  d.m_pImportModes[3]->click();
  d.m_pRate->setCurrentIndex(4);
  Screenshot(&d, "time-code-mode.png");
  d.m_pOk->click();
  // OK reads the widgets back: the preset mode 2 and rate 2 are replaced by the 3 and 4 picked
  // above.
  EXPECT_EQ(d.m_nImportMode, 3);
  EXPECT_EQ(d.m_nImportRate, 4);
  EXPECT_TRUE(d.m_bConvert);
  EXPECT_EQ(d.m_nConvertMode, 1);
}
