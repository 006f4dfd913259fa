// The view's time-code tools: Convert Time Code (the dialog's rules, the dialog itself, the command over a
// document) and the time-code reader commands (pause, the system timer's start from a row, auto-advance).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/AppResources.h"
#include "app/CCapFormView.h"
#include "app/CConvertTimecodeDlg2.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CViewToolCommands.h"
#include "document/CQuilloDoc.h"
#include "devices/CTimecodeReader.h"
#include "devices/tcvtr/TimecodeDeviceLib.h"
#include "document/CTimecode.h"
#include "grid/CFormGrid.h"
#include "ui/core/Resources.h"
#include "ui/qt/MessageBox.h"
#include "ui/qt/Screenshot.h"
#include "FakeViewHost.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;

namespace {

TEST(ConvertTimecodeRules, PreviewOffsetAndModeWarning) {
  EXPECT_EQ(CConvertTimecodeRules::Describe("01:00:00:00", 3), "01:00:00;00 (3600.0s)");
  EXPECT_EQ(CConvertTimecodeRules::Describe("00:00:01:00", 1), "00:00:01:00 (001.0s)");
  CConvertTimecodeRules r;
  r.strFirst = "01:00:00:00";
  EXPECT_EQ(r.CheckedOffset("02:00:00:00"), "01:00:00:00");
  EXPECT_EQ(r.CheckedOffset("00:30:00:00"), "00:30:00:00");
  // The document's mode: 0 and 1 read as film, 2 and 5 PAL, 3 and 6 drop frame, 4 and 7 non-drop.
  struct {
    int from, docMode;
    bool warn;
  } warn[] = {{5, 2, false}, {2, 3, true}, {0, 3, false}, {6, 1, false}, {7, 1, true}};
  for (const auto& w : warn) {
    r.v.nFrom = w.from;
    EXPECT_EQ(r.NeedsModeWarning(w.docMode), w.warn) << w.from;
  }
  struct {
    int mode, video, code;
  } current[] = {{3, 3, 1}, {3, 4, 0}, {2, 5, 5}, {2, 2, 2}, {1, 6, 6}, {1, 1, 3}, {0, 6, 7}, {0, 7, 4}};
  for (const auto& c : current) EXPECT_EQ(CConvertTimecodeRules::CurrentRateCode(c.mode, c.video), c.code);
  // The offset keeps a first caption at 01:00:00:00 in place when the clock time is kept.
  r.v = ConvertTimecodeValues{0, 3, 0, true, "01:00:00:00"};
  std::string before, after;
  r.Preview("01:00:00:00", before, after);
  EXPECT_EQ(before, "01:00:00;00 (3600.0s)");
  EXPECT_EQ(after.substr(0, 11), "01:00:00:00");
  r.v.bOffset = false;
  r.Preview("01:00:00:00", before, after);
  EXPECT_EQ(after.substr(0, 11), "00:59:56:10");
}

// Closing asks nothing: the tests leave the document unmodified.
struct Shell : liveshell::FreshUser, liveshell::RunningShell {
  explicit Shell(const std::string& name) : liveshell::FreshUser(name, "test-shell") {}
};

struct Boxes {
  std::vector<std::string> shown;
  int answer = IDOK;
  Boxes() {
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      shown.push_back(r.strText);
      return answer;
    });
  }
  ~Boxes() { SetMessageBoxHook({}); }
};

TEST(ConvertTimecodeCommand, DropFrameToPalSetsTheModeAndSameRateChangesNothing) {
  Boxes boxes;
  Shell s("convert-timecode");
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = *s.app.GetDocument();
  ASSERT_TRUE(doc.SetTimeCodeMode(1));
  doc.SetStartTimeText(1, "00:00:10;00");
  doc.SetStartTimeText(2, "00:01:00;02");
  CCapFormView& view = *s.app.GetMainFrame()->GetActiveView();
  // The dialog opens on the document's rate; choosing it again changes nothing and shows nothing.
  int shownFrom = -1;
  EXPECT_FALSE(view.GetToolCommands()->ConvertDocumentTimeCodes([&](const CQuilloDoc*, ConvertTimecodeValues& v) {
    shownFrom = v.nFrom;
    return true;
  }));
  EXPECT_EQ(shownFrom, 3);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(doc.GetTimeCodeMode(), 1);
  EXPECT_TRUE(view.GetToolCommands()->ConvertDocumentTimeCodes([](const CQuilloDoc*, ConvertTimecodeValues& v) {
    v.nTo = 2;
    return true;
  }));
  EXPECT_EQ(doc.GetTimeCodeMode(), 2);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "The time code values have been converted successfully.");
  CTimecode tc;
  ASSERT_TRUE(doc.GetStartTime(1, tc));
  EXPECT_EQ(tc.GetText(), "00:00:10:00");  // ten seconds of clock time stay ten seconds
  doc.SetModifiedFlag(false);
}

TEST(ConvertTimecodeWindow, PreviewsTheFirstAndLastCaptionAndWarnsOfAnotherMode) {
  Boxes boxes;
  Shell s("convert-timecode-window");
  ASSERT_TRUE(s.ok);
  boxes.answer = IDCANCEL;
  CQuilloDoc& doc = *s.app.GetDocument();
  ASSERT_TRUE(doc.SetTimeCodeMode(1));
  doc.SetStartTimeText(1, "01:00:00;00");
  doc.SetStartTimeText(3, "01:10:00;00");
  ConvertTimecodeValues v;
  v.nFrom = 3;
  v.nTo = 0;
  bool closed = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = dynamic_cast<CConvertTimecodeDlg2*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetControlText(2002), "01:00:00;00 (3600.0s)");
    EXPECT_EQ(dlg->GetControlText(2004).substr(0, 11), "01:10:00;00");
    EXPECT_FALSE(dlg->GetDlgItem(2006)->isEnabled());
    SaveWidgetScreenshot(dlg, std::string(QUILLO_BINARY_DIR) + "/convert-timecode-dialog.png");
    // From "25 PAL" on a drop-frame document: OK warns, Cancel keeps the dialog open.
    qobject_cast<QComboBox*>(dlg->GetDlgItem(2009))->setCurrentIndex(2);
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg->GetDlgItem(IDOK)), Qt::LeftButton);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(dlg->isVisible());
    closed = true;
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg->GetDlgItem(IDCANCEL)), Qt::LeftButton);
  });
  EXPECT_FALSE(CConvertTimecodeDlg2::EditConversion(nullptr, &doc, v));
  EXPECT_TRUE(closed);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_EQ(boxes.shown[0], CConvertTimecodeDlg2::kModeWarning);
  doc.SetModifiedFlag(false);
}

TEST(ViewReaderCommands, PauseAutoAdvanceAndTheTimerStartFromTheCurrentRow) {
  Boxes boxes;
  Shell s("reader-commands");
  ASSERT_TRUE(s.ok);
  CMainFrame& f = *s.app.GetMainFrame();
  CQuilloDoc& doc = *s.app.GetDocument();
  CTimecodeReader& reader = *f.GetActiveView()->GetTimecodeReader();
  TcDeviceInfo timer;
  TcGetDeviceInfo(kTcSystemTimer, &timer);
  reader.SetDeviceInfo(&timer);
  ASSERT_EQ(reader.GetType(), kTcSystemTimer);
  doc.SetStartTimeText(2, "00:00:05:00");
  CFormGridCore& g = f.GetActiveView()->GetGrid()->Core();
  ASSERT_TRUE(g.GotoRow(2));
  // The timer starts from the row's time and the next row becomes current.
  EXPECT_TRUE(f.ExecuteCommand(ID_SET_SYSTEM_TIMER_TO_CURRENT_START_TIME));
  EXPECT_TRUE(reader.IsOpen());
  CTimecode now;
  ASSERT_TRUE(reader.ReadTimecode(&now));
  EXPECT_GE(now.GetFrames(), 150);
  EXPECT_LT(now.GetFrames(), 150 + 30 * 30);
  EXPECT_EQ(g.GetCurrentRow(), 3);
  // Pause holds the running reader, a second time resumes it.
  EXPECT_TRUE(f.ExecuteCommand(ID_PAUSE_TIME_CODE_READER));
  EXPECT_TRUE(reader.IsHeld());
  EXPECT_TRUE(f.ExecuteCommand(ID_PAUSE_TIME_CODE_READER));
  EXPECT_FALSE(reader.IsHeld());
  const int advance = reader.m_autoAdvanceIn;
  EXPECT_TRUE(f.ExecuteCommand(ID_AUTOADVANCE_AFTER_MARK_TIME_CODE));
  EXPECT_EQ(reader.m_autoAdvanceIn, advance ? 0 : 1);
  // Start Time Code Reader closes a system timer.
  EXPECT_TRUE(f.ExecuteCommand(ID_START_TIME_CODE_READER));
  EXPECT_FALSE(reader.IsOpen());
  doc.SetModifiedFlag(false);
}

// The tool module owns the tools' commands and Convert Time Code; the view routes them to it. Sort by Time
// Code asks first and says when there is nothing to sort; a busy document runs neither.
// The tool module on a fake host.
TEST(ViewToolModule, TheModuleOwnsTheToolsAndSortAsksFirst) {
  Boxes boxes;
  fakeview::Host host;
  fakeview::Frame frame(&host);
  CViewToolCommands module(host, frame);
  module.BuildCommands();
  CViewToolCommands* tools = &module;
  CQuilloDoc& doc = host.doc;
  CCmdTarget& view = host;
  for (int id : {ID_UPPER_LOWER_CASE, ID_SELECT_ROW, ID_VISIBLE_COLUMNS, ID_PASTE_OPTIONS,
                 ID_VTR_SET_FRAME_ADVANCE_STEP_SIZE, ID_SNAP_TIME_CODES_TO_SHOT_CHANGES, ID_VTR_SEEK_TIME_CODE,
                 ID_NON_LINEAR_SHRINK_TIMECODE, ID_SORT_BY_TIME_CODE, ID_CONVERT_TIME_CODE, ID_CONVERT_TIME_CODE_2})
    EXPECT_TRUE(view.HasCommandHandler(id)) << id;

  while (doc.GetRowCount() < 2) doc.AppendEmptyRow();
  auto setRows = [&doc] {
    doc.SetStartTimeText(1, "00:00:05:00");
    doc.SetStartTimeText(2, "00:00:01:00");
  };
  auto firstStart = [&doc] {
    CTimecode tc;
    return doc.GetStartTime(1, tc) ? tc.GetText() : std::string();
  };
  struct Case {
    bool bBusy;
    int nAnswer;
    size_t nBoxes;
    const char* pszFirst;
  };
  const Case cases[] = {{true, IDOK, 0, "00:00:05:00"}, {false, IDCANCEL, 1, "00:00:05:00"},
                        {false, IDOK, 1, "00:00:01:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bBusy);
    SCOPED_TRACE(c.nAnswer);
    setRows();
    doc.m_bBusy = c.bBusy;
    boxes.shown.clear();
    boxes.answer = c.nAnswer;
    EXPECT_TRUE(view.OnCmdMsg(ID_SORT_BY_TIME_CODE));
    doc.m_bBusy = false;
    EXPECT_EQ(boxes.shown.size(), c.nBoxes);
    EXPECT_EQ(firstStart(), c.pszFirst);
  }
  // Sorted rows: the second question ends in the notice.
  boxes.shown.clear();
  boxes.answer = IDOK;
  EXPECT_TRUE(view.OnCmdMsg(ID_SORT_BY_TIME_CODE));
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1], "The captions are already in time-code order.");

  // Convert Time Code through the module: not while busy (the dialog never opens).
  int opened = 0;
  doc.m_bBusy = true;
  EXPECT_FALSE(tools->ConvertDocumentTimeCodes([&opened](const CQuilloDoc*, ConvertTimecodeValues&) {
    ++opened;
    return true;
  }));
  doc.m_bBusy = false;
  EXPECT_EQ(opened, 0);
  doc.SetModifiedFlag(false);
}

}  // namespace
