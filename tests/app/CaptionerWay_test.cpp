// The editor the way a captioner uses it (offscreen, the real main window at the size it opens with): keys and
// mouse clicks through the window, the movie made by FFmpeg, the import and export wizards answered by their
// buttons, and the files written read back by FFmpeg.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/CCapFormView.h"
#include "app/CMainFrame.h"
#include "app/CQuilloApp.h"
#include "app/CViewTransport.h"
#include "devices/CTimecodeReader.h"
#include "devices/IVideoCtrl.h"
#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/FormatContext.h"
#include "document/ImportExportDispatch.h"
#include "formats/FormatRegistry.h"
#include "formats/ui/WizardCommands.h"
#include "grid/CFormGrid.h"
#include "grid/GridColumns.h"
#include "platform/CChildProcess.h"
#include "platform/Reporter.h"
#include "ui/qt/CStatusPanes.h"
#include "ui/qt/CUiLoop.h"
#include "ui/qt/MessageBox.h"
#include "../video/MediaFixtures.h"
#include "LiveShellSupport.h"
#include "ui/core/CommandIds.h"

namespace fs = std::filesystem;

namespace {

// A fresh user's home, settings folder and scratch folder (its root) for the test's files.
using liveshell::FreshUser;

// Message boxes: each text recorded; questions that ask to abort are answered Yes (their default), the save
// question with `saveAnswer`, every other box with OK.
struct Boxes {
  std::vector<std::string> shown;
  int saveAnswer = IDNO;
  Boxes() {
    SetMessageBoxHook([this](const MessageBoxRequest& r) {
      shown.push_back(r.strText);
      if (r.strText.rfind("Save changes", 0) == 0) return saveAnswer;
      if (r.strText.rfind("Abort", 0) == 0) return IDYES;
      return IDOK;
    });
  }
  ~Boxes() { SetMessageBoxHook({}); }
  bool Saw(const std::string& start) const {
    for (const std::string& s : shown)
      if (s.rfind(start, 0) == 0) return true;
    return false;
  }
};

// The editor started with `args` and its window active.
struct Shell : liveshell::RunningShell {
  explicit Shell(std::vector<std::string> args = {}) : liveshell::RunningShell(std::move(args)) {
    if (!ok) return;
    Frame().activateWindow();
    (void)QTest::qWaitForWindowActive(&Frame());
  }
};

// A document of four timed captions, each followed by an empty row that ends it.
std::string WriteFourCaptions(const fs::path& folder) {
  CQuilloDoc doc;
  doc.DeleteContents();
  doc.SetTimeCodeMode(0);
  while (doc.GetRowCount() < 8) doc.AppendEmptyRow();
  for (int c = 0; c < 4; ++c) {
    doc.SetRowText(2 * c + 1, "{\\rtf1 Caption number " + std::to_string(c + 1) + "}");
    CTimecode in, out;
    in.SetHMSF(0, 0, 1 + 3 * c, 0, 0);
    out.SetHMSF(0, 0, 3 + 3 * c, 0, 0);
    doc.SetStartTime(2 * c + 1, in);
    doc.SetStartTime(2 * c + 2, out);
  }
  const std::string path = (folder / "four.cap").string();
  EXPECT_TRUE(doc.OnSaveDocument(path));
  return path;
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const char kFourSrt[] =
    "1\r\n00:00:01,000 --> 00:00:03,000\r\nOne\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nTwo\r\n\r\n"
    "3\r\n00:00:07,000 --> 00:00:09,000\r\nThree\r\n\r\n4\r\n00:00:10,000 --> 00:00:12,000\r\nFour\r\n\r\n";

// The wizard that comes up is finished by its buttons: Next until Finish can be pressed. `before` runs once on
// its first page.
struct WizardFinisher {
  QTimer timer;
  int nWizards = 0;
  std::function<void(QWizard*)> before;
  bool bCancel = false;
  WizardFinisher() {
    timer.setInterval(30);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* w = qobject_cast<QWizard*>(QApplication::activeModalWidget());
      if (w == nullptr || !w->isVisible()) return;
      if (w->property("seen").isNull()) {
        w->setProperty("seen", true);
        ++nWizards;
        if (before) before(w);
      }
      if (bCancel) {
        QTest::mouseClick(w->button(QWizard::CancelButton), Qt::LeftButton);
        return;
      }
      // The wizard's own Next and Finish (its custom buttons 2 and 3).
      QAbstractButton* finish = w->button(QWizard::CustomButton3);
      QAbstractButton* next = w->button(QWizard::CustomButton2);
      if (finish->isVisible() && finish->isEnabled()) QTest::mouseClick(finish, Qt::LeftButton);
      else if (next->isVisible() && next->isEnabled()) QTest::mouseClick(next, Qt::LeftButton);
    });
    timer.start();
  }
};

// SubRip chosen for the next File > Export, into `out`, and the cues FFmpeg reads from the file after it.
void ChooseSubRipExport(CQuilloApp& app, const std::string& out) {
  app.m_pConfiguration->m_ExportOptions.ExportFileType = 65;
  app.m_pConfiguration->m_ExportOptions.CurGroup = 127;
  app.GetDocument()->SetExportFileName(std::u16string(out.begin(), out.end()));
}

// The cues of a SubRip file as FFmpeg's demuxer reads them.
int FfprobeCueCount(const std::string& path) {
  const std::string ffprobe = CChildProcess::FindProgram("ffprobe");
  if (ffprobe.empty()) return -1;
  const std::string out = path + ".cues";
  const ChildProcessResult r =
      CChildProcess::Run({ffprobe, "-v", "error", "-show_entries", "packet=pts_time", "-of", "csv=p=0", path},
                         CChildProcess::EnvironmentWith({}), 60000, out);
  if (!r.bStarted || r.nExitCode != 0) return -1;
  std::ifstream in(out);
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (!line.empty()) ++n;
  return n;
}

std::string PlainText(const CQuilloDoc& doc, int nRow) {
  std::u16string s;
  doc.GetRowPlainText(nRow, s);
  return std::string(s.begin(), s.end());
}

// VTR Control > Open Movie: the file typed into the dialog's playback file, then OK.
bool OpenMovie(Shell& s, const std::string& movie) {
  QTimer answer;
  answer.setInterval(30);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (d == nullptr || !d->isVisible() || qobject_cast<QMessageBox*>(d) != nullptr) return;
    for (QLineEdit* e : d->findChildren<QLineEdit*>())
      if (e->isEnabled() && e->text().isEmpty() && e->isVisible()) {
        e->setText(QString::fromStdString(movie));
        break;
      }
    if (auto* ok = d->findChild<QAbstractButton*>("1")) QTest::mouseClick(ok, Qt::LeftButton);
    else d->accept();
  });
  answer.start();
  const bool ran = s.Frame().ExecuteCommand(ID_OPEN_MOVIE);
  // The keys go to the main window again once the dialog is closed.
  s.Frame().activateWindow();
  (void)QTest::qWaitForWindowActive(&s.Frame());
  return ran;
}

// A document of `n` captions "Caption 1" .. "Caption n" on rows 1 to n, none timed, and six blank rows.
std::string WriteUntimedCaptions(const fs::path& folder, int n, int nMode) {
  CQuilloDoc doc;
  doc.DeleteContents();
  doc.SetTimeCodeMode(nMode);
  while (doc.GetRowCount() < n + 6) doc.AppendEmptyRow();
  for (int r = 1; r <= n; ++r) doc.SetRowText(r, "{\\rtf1 Caption " + std::to_string(r) + "}");
  const std::string path = (folder / "untimed.cap").string();
  EXPECT_TRUE(doc.OnSaveDocument(path));
  return path;
}

}  // namespace

// Text with spaces typed into a caption cell and a Notes cell, then Ctrl+S: the saved file holds both.
TEST(CaptionerWay, TypesSpacesIntoACaptionCellAndANotesCellAndSaves) {
  FreshUser user("typing");
  Boxes boxes;
  const std::string path = WriteFourCaptions(user.root);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  ASSERT_TRUE(s.ClickCell(1, COL_TEXT, true));
  ASSERT_EQ(QApplication::focusWidget(), s.Grid().CaptionEditor())
      << "the caption editor takes the keys, not " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
      << " active " << s.Grid().Core().GetEditor().bActive << " window " << (QApplication::activeWindow() == &s.Frame());
  s.Key(Qt::Key_End);
  s.Type(" X Y Z");
  ASSERT_TRUE(s.ClickCell(2, COL_NOTES, true));
  s.Type("call me back");
  s.Key(Qt::Key_Return);
  // Space without a cell being edited still plays or pauses: here it types nothing into any cell.
  s.Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(s.Doc().IsModified());

  CQuilloDoc saved;
  CSilentReporter rep;
  FormatContext ctx(rep);
  ASSERT_EQ(0, OpenDocumentFile(saved, &GetDocFormatTable(), 0, path, ImportOptions{}, ctx));
  EXPECT_EQ("Caption number 1 X Y Z", PlainText(saved, 1));
  std::u16string notes;
  ASSERT_TRUE(saved.GetRowNotes(2, notes));
  EXPECT_EQ(u"call me back", notes);
}

// The keys the view takes before the grid: J/K/L only with "JKL" control on and not in text being typed, the
// time-code cells keep out letters, Alt+arrows move the current row.
TEST(CaptionerWay, KeysTheViewTakesAndTheOnesItLeavesToTheCell) {
  FreshUser user("keys");
  Boxes boxes;
  const std::string path = WriteFourCaptions(user.root);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  CFormGridCore& g = s.Grid().Core();
  // "JKL" on: J, K and L typed into a caption being edited are letters.
  s.app.m_pConfiguration->m_EnableJklControl = 1;
  ASSERT_TRUE(s.ClickCell(3, COL_TEXT, true));
  s.Key(Qt::Key_End);
  s.Type(" jkl");
  s.Key(Qt::Key_Return);
  EXPECT_EQ("Caption number 2 jkl", PlainText(s.Doc(), 3));
  // Alt+Down, Alt+End, Alt+Home and Alt+Up move the current row and keep the column.
  ASSERT_TRUE(s.ClickCell(3, COL_TEXT, false));
  s.Key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(4, g.GetCurrentRow());
  const int last = g.GetRowCount();
  s.Key(Qt::Key_End, Qt::AltModifier);
  EXPECT_EQ(last, g.GetCurrentRow());
  s.Key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(last, g.GetCurrentRow());
  s.Key(Qt::Key_Home, Qt::AltModifier);
  EXPECT_EQ(1, g.GetCurrentRow());
  s.Key(Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(1, g.GetCurrentRow());
  EXPECT_EQ(COL_TEXT, g.CurrentCol());
  // A letter typed at a start time never reaches it.
  g.MoveCurrentCell(1, COL_START);
  s.Grid().setFocus();
  QApplication::processEvents();
  s.Type("q");
  EXPECT_FALSE(g.GetEditor().bActive && g.GetEditor().nCol == COL_START &&
               g.GetEditor().value.find('q') != std::string::npos);
  CTimecode start;
  ASSERT_TRUE(s.Doc().GetStartTime(1, start));
  EXPECT_EQ("00:00:01:00", start.GetText());
}

// A movie made by FFmpeg opened with VTR Control > Open Movie: Shift+F3 plays and the time code runs in the
// reader and the status pane; paused, F5 marks the row's start at the frame shown; Seek VTR moves the movie.
TEST(CaptionerWay, PlaysAMovieAndMarksTheRowAtTheFrameShown) {
  FreshUser user("movie");
  Boxes boxes;
  // 30000/1001 frames a second, 10 s.
  const std::string movie = mediatest::Make(
      "captioner-testsrc.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=10", "-c:v",
                                "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p"});
  if (movie.empty()) GTEST_SKIP() << "ffmpeg is missing";
  const std::string path = WriteFourCaptions(user.root);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Doc();
  ASSERT_TRUE(OpenMovie(s, movie));
  IVideoCtrl* video = s.View().GetTransport()->GetLinks().pVideo;
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(video->IsFileOpen());
  CTimecodeReader& reader = *s.View().GetTimecodeReader();
  EXPECT_EQ(kTcVideoPlayback, reader.GetType());
  EXPECT_TRUE(s.Frame().GetRouter()->IsCommandEnabled(ID_STOP_TIME_CODE_READER)) << "Stop Time Code Reader";

  ASSERT_TRUE(s.ClickCell(1, COL_TEXT, false));
  s.Key(Qt::Key_F3, Qt::ShiftModifier);  // Play
  s.Wait(1500);
  CTimecode running;
  reader.GetTimecode(&running);
  EXPECT_GT(running.GetFrames(), 15) << running.GetText();
  EXPECT_EQ(" " + running.GetText(), s.StatusPane(ID_INDICATOR_READER_TIME_CODE));
  s.Key(Qt::Key_F3);  // Pause
  s.Wait(400);
  int32_t frame = -1;
  ASSERT_TRUE(video->GetPosition(&frame));
  ASSERT_GT(frame, 15);
  s.Key(Qt::Key_F5);  // Mark "In"
  // 29.97 frames a second counted non-drop: frame n is n / 30 seconds and n % 30 frames.
  char expected[32];
  std::snprintf(expected, sizeof expected, "00:00:%02d:%02d", frame / 30, frame % 30);
  CTimecode start;
  ASSERT_TRUE(doc.GetStartTime(1, start));
  EXPECT_EQ(expected, start.GetText());
  s.Wait(300);
  EXPECT_EQ(std::string(" ") + expected, s.StatusPane(ID_INDICATOR_READER_TIME_CODE));

  // Seek VTR to Current Start Time: row 5 starts at 00:00:07:00, frame 210.
  s.Grid().Core().GotoRow(5);
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_SEEK_VTR_TO_CURRENT_START_TIME));
  s.Wait(400);
  ASSERT_TRUE(video->GetPosition(&frame));
  EXPECT_EQ(210, frame);
  reader.GetTimecode(&running);
  EXPECT_EQ("00:00:07:00", running.GetText());

  // A row after the movie's end (the movie is shorter than the captions): said, the movie not moved.
  CTimecode late;
  late.SetHMSF(0, 0, 30, 0, 0);
  doc.SetStartTime(7, late);
  s.Grid().Core().GotoRow(7);
  boxes.shown.clear();
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_SEEK_VTR_TO_CURRENT_START_TIME));
  s.Wait(200);
  ASSERT_TRUE(video->GetPosition(&frame));
  EXPECT_EQ(210, frame);
  EXPECT_TRUE(boxes.Saw("The time code 00:00:30:00 lies after the end of the movie"));
  // The last frame's own time code is inside the movie: 300 frames, the last one 00:00:09:29.
  boxes.shown.clear();
  s.View().GetTransport()->SeekToTimeCode("00:00:09:29", false);
  s.Wait(200);
  ASSERT_TRUE(video->GetPosition(&frame));
  EXPECT_EQ(299, frame);
  EXPECT_FALSE(boxes.Saw("The time code")) << (boxes.shown.empty() ? "" : boxes.shown.front());
  s.View().GetTransport()->SeekToTimeCode("00:00:10:00", false);
  EXPECT_TRUE(boxes.Saw("The time code 00:00:10:00 lies after the end of the movie"));
  ASSERT_TRUE(video->SeekToFrame(210));
  // Auto Row: playing from 00:00:04:00 the current row follows the caption on air.
  ASSERT_TRUE(s.Frame().ExecuteCommand(ID_ENABLE_AUTO_ROW_SELECT));
  s.Grid().Core().GotoRow(1);
  ASSERT_TRUE(video->SeekToFrame(120));
  s.Key(Qt::Key_F3, Qt::ShiftModifier);
  s.Wait(800);
  s.Key(Qt::Key_F3);
  s.Wait(400);
  EXPECT_EQ(3, s.Grid().Core().GetCurrentRow());

  // Play at the movie's end starts again from its first frame.
  ASSERT_TRUE(video->SeekToFrame(299));
  s.Wait(200);
  s.Key(Qt::Key_F3, Qt::ShiftModifier);
  s.Wait(600);
  ASSERT_TRUE(video->GetPosition(&frame));
  EXPECT_LT(frame, 60);
  s.Frame().ExecuteCommand(ID_VTR_STOP);
}

// Bad movies: one that cannot be decoded and one shorter than the captions. A clear message, the document as
// it was.
TEST(CaptionerWay, AMovieThatCannotBeDecodedLeavesTheDocumentAsItWas) {
  FreshUser user("badmovie");
  Boxes boxes;
  const std::string path = WriteFourCaptions(user.root);
  WriteFile(user.root / "broken.mp4", "this is not a movie at all, just text with the name of one");
  Shell s({path});
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Doc();
  doc.m_video.m_strMoviePath = (user.root / "broken.mp4").u16string();
  doc.m_video.m_bMovieIsTimeSource = true;
  doc.m_video.m_bReaderFollowsVideo = true;
  const size_t before = boxes.shown.size();
  s.View().GetTimecodeReader()->SyncToVideoFile();
  s.View().GetTransport()->SyncMovieWithDocument();
  EXPECT_FALSE(s.View().GetTransport()->GetLinks().pVideo->IsFileOpen());
  ASSERT_GT(boxes.shown.size(), before);
  ASSERT_TRUE(s.ClickCell(1, COL_TEXT, false));
  s.Key(Qt::Key_F5);  // Mark "In" without a movie to read: the start stays
  CTimecode start;
  ASSERT_TRUE(doc.GetStartTime(1, start));
  EXPECT_EQ("00:00:01:00", start.GetText());
  EXPECT_EQ("Caption number 1", PlainText(doc, 1));
}

// File > Import over a modified document asks "Save changes" first; Cancel keeps it, No imports. A file that
// is no caption file: its message, the document unchanged.
TEST(CaptionerWay, ImportOverAModifiedDocumentAsksToSaveFirst) {
  FreshUser user("import");
  Boxes boxes;
  const std::string path = WriteFourCaptions(user.root);
  WriteFile(user.root / "four.srt", kFourSrt);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Doc();
  // A change typed into the grid.
  ASSERT_TRUE(s.ClickCell(1, COL_TEXT, true));
  s.Key(Qt::Key_End);
  s.Type(" edited");
  s.Key(Qt::Key_Return);
  ASSERT_TRUE(doc.IsModified());
  ImportOptions& io = s.app.m_pConfiguration->m_ImportOptions;
  auto importSrt = [&](int answer) {
    io.ImportFileType = 65;
    io.CurGroup = 127;
    io.ImportIntoCurrent = 0;
    io.ImportFile = (user.root / "four.srt").string();
    boxes.saveAnswer = answer;
    WizardFinisher finish;
    s.Frame().ExecuteCommand(ID_IMPORT_FILE);
    return finish.nWizards;
  };
  EXPECT_EQ(1, importSrt(IDCANCEL));
  EXPECT_TRUE(boxes.Saw("Save changes to four.cap?"));
  EXPECT_EQ("Caption number 1 edited", PlainText(doc, 1));
  EXPECT_TRUE(doc.IsModified());
  boxes.shown.clear();
  EXPECT_EQ(1, importSrt(IDNO));
  EXPECT_TRUE(boxes.Saw("Save changes to four.cap?"));
  EXPECT_EQ("One", PlainText(doc, 1));
  EXPECT_TRUE(doc.GetPathName().empty());

  // Not a caption file: the reader's message with the path, the document as it was.
  WriteFile(user.root / "noise.srt", std::string("\x01\x02\x03 no cues here \xff\xfe", 20));
  doc.SetModifiedFlag(false);
  const int rowsBefore = doc.GetRowCount();
  boxes.shown.clear();
  io.ImportFileType = 65;
  io.CurGroup = 127;
  io.ImportFile = (user.root / "noise.srt").string();
  {
    WizardFinisher finish;
    s.Frame().ExecuteCommand(ID_IMPORT_FILE);
  }
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_NE(std::string::npos, boxes.shown.back().find((user.root / "noise.srt").string())) << boxes.shown.back();
  EXPECT_EQ(rowsBefore, doc.GetRowCount());
  EXPECT_EQ("One", PlainText(doc, 1));
}

// Escape pressed to close a menu, then File > Export as SubRip: the whole file, as FFmpeg reads it, and the
// status bar line that says so.
TEST(CaptionerWay, EscapeInAMenuThenExportWritesTheWholeFile) {
  FreshUser user("escape");
  Boxes boxes;
  const std::string path = WriteFourCaptions(user.root);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  QMenu* file = s.Frame().menuBar()->actions().front()->menu();
  ASSERT_NE(file, nullptr);
  file->popup(s.Frame().mapToGlobal(QPoint(10, 10)));
  s.Wait(100);
  ASSERT_EQ(QApplication::activePopupWidget(), file);
  QTest::keyClick(file, Qt::Key_Escape);
  s.Wait(100);
  EXPECT_FALSE(file->isVisible());

  const std::string out = (user.root / "four.srt").string();
  ChooseSubRipExport(s.app, out);
  {
    WizardFinisher finish;
    s.Frame().ExecuteCommand(ID_EXPORT_FILE);
    EXPECT_EQ(1, finish.nWizards);
  }
  EXPECT_FALSE(boxes.Saw("Abort")) << "no question about stopping";
  ASSERT_TRUE(fs::exists(out));
  // The status bar says where the captions went, and as many as FFmpeg reads.
  s.Wait(50);
  EXPECT_EQ("4 captions written to " + out, s.Frame().Panes()->GetPaneText(0));
  const int cues = FfprobeCueCount(out);
  if (cues < 0) GTEST_SKIP() << "ffprobe is missing";
  EXPECT_EQ(4, cues);
}

// An export the operator stops with Yes keeps what SubRip writes and says so: the file and its captions.
TEST(CaptionerWay, AStoppedExportSaysWhatItsFileHolds) {
  FreshUser user("stopped");
  Boxes boxes;
  const std::string path = WriteFourCaptions(user.root);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  // Escape is pressed while the export runs (the second poll of the run: the first is its start).
  struct EscapeDuringRun : CSilentReporter {
    int polls = 0;
    bool IsBatchMode() const override { return false; }
    bool EscapePressed() override { return ++polls == 2; }
    ReportAnswer Ask(const std::string& t, ReportButtons b, ReportAnswer, ReportIcon i) override {
      return CSilentReporter::Ask(t, b, ReportAnswer::Yes, i);
    }
  } reporter;
  FormatContext ctx(reporter);
  s.app.FillFormatContext(ctx);
  WizardCommandContext c;
  c.pDoc = &s.Doc();
  c.pConfig = s.app.m_pConfiguration.get();
  c.pParent = &s.Frame();
  c.pFormatContext = &ctx;
  const std::string out = (user.root / "stopped.srt").string();
  ChooseSubRipExport(s.app, out);
  {
    WizardFinisher finish;
    EXPECT_TRUE(RunExportCommand(c, 0));
  }
  EXPECT_TRUE(boxes.Saw("The export was stopped. " + out + " holds the 1 caption written before the stop."));
  const int cues = FfprobeCueCount(out);
  if (cues < 0) GTEST_SKIP() << "ffprobe is missing";
  EXPECT_EQ(1, cues);
}

// Escape pressed in the grid, then a change of case over every caption: the pass runs to its end
// without asking whether to stop.
TEST(CaptionerWay, EscapeBeforeAChangeOfCaseDoesNotStopIt) {
  FreshUser user("escapecase");
  Boxes boxes;
  const std::string path = WriteFourCaptions(user.root);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  ASSERT_TRUE(s.ClickCell(1, COL_TEXT, false));
  s.Key(Qt::Key_Escape);
  s.Wait(50);
  s.Grid().Core().SelectRows(1, s.Doc().GetRowCount());
  s.Grid().Core().ChangeCase(1);
  s.Wait(50);
  EXPECT_FALSE(boxes.Saw("Are you sure you want to abort the operation?"));
  for (int c = 0; c < 4; ++c) EXPECT_EQ("CAPTION NUMBER " + std::to_string(c + 1), PlainText(s.Doc(), 2 * c + 1));
}

// quillo FILE.srt: the import wizard on the file with SubRip chosen, then its captions as a new document.
TEST(CaptionerWay, ACaptionFileOnTheCommandLineOpensThroughTheImportWizard) {
  FreshUser user("opensrt");
  Boxes boxes;
  WriteFile(user.root / "four.srt", kFourSrt);
  // The shell uses the application object made here: the wizard's answerer runs on its event loop.
  static int argc = 1;
  static char arg0[] = "test", *argv[] = {arg0, nullptr};
  QApplication qapp(argc, argv);
  int format = -1;
  std::string shownFile;
  WizardFinisher finish;
  Shell s({(user.root / "four.srt").string()});
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(1, finish.nWizards);
  format = s.app.m_pConfiguration->m_ImportOptions.ImportFileType;
  shownFile = s.app.m_pConfiguration->m_ImportOptions.ImportFile;
  EXPECT_EQ(65, format);
  EXPECT_EQ((user.root / "four.srt").string(), shownFile);
  EXPECT_FALSE(boxes.Saw("Error"));
  EXPECT_EQ("One", PlainText(s.Doc(), 1));
  EXPECT_EQ("Four", PlainText(s.Doc(), 7));
  // A file whose format cannot be told: a message, the document as it was.
  WriteFile(user.root / "mystery.zzq", std::string("\x01\x02\x03\x04 nothing known", 19));
  boxes.shown.clear();
  EXPECT_FALSE(s.app.OpenOrImportFile((user.root / "mystery.zzq").string()));
  ASSERT_EQ(1u, boxes.shown.size());
  EXPECT_NE(std::string::npos, boxes.shown[0].find("mystery.zzq"));
  EXPECT_EQ("One", PlainText(s.Doc(), 1));
}

namespace {

// A movie as users have them: H.264 with sound, the rate given, 20 s.
struct PassMovie {
  const char* name;
  const char* rate;    // FFmpeg's rate
  int nRateIndex;      // the video frame-rate index the movie gives
  int nTimecodeMode;   // and its time-code mode
};

std::string MakePassMovie(const PassMovie& m) {
  return mediatest::Make(std::string("pass-") + m.name + ".mp4",
                         {"-f", "lavfi", "-i", std::string("testsrc2=size=320x240:rate=") + m.rate + ":duration=20", "-f",
                          "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264",
                          "-preset", "veryfast", "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// The frame the movie shows now.
int32_t FrameShown(IVideoCtrl& video) {
  int32_t f = -1;
  video.GetPosition(&f);
  return f;
}

// A start time as the frame it names (the movie starts at 00:00:00:00).
int64_t StartFrame(const CQuilloDoc& doc, int nRow) {
  CTimecode tc;
  if (!doc.GetStartTime(nRow, tc)) return -1;
  return tc.GetFrames();
}

class TimingPass : public ::testing::TestWithParam<PassMovie> {};

}  // namespace

// A timing pass as captioners do it, on a movie at its own rate: VTR Control > Open Movie takes the movie's rate
// and time-code mode; a row picked by its # cell, play, F5 on each caption a second apart (AutoAdvance on), Space
// to pause and again to play after a mark, F6 with the row's editor open, then on from a caption cell picked by
// a click. Every start is the frame shown at its key (within one frame), every caption keeps its text, the
// erase row is blank.
TEST_P(TimingPass, TenMarksWhilePlayingStampEachRowAtTheFrameShown) {
  const PassMovie& m = GetParam();
  FreshUser user(std::string("pass-") + m.name);
  Boxes boxes;
  const std::string movie = MakePassMovie(m);
  if (movie.empty()) GTEST_SKIP() << "ffmpeg is missing";
  // The document counts 29.97 drop frame, as a new document does: the movie's mode replaces it.
  const std::string path = WriteUntimedCaptions(user.root, 12, 1);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Doc();
  CFormGridCore& g = s.Grid().Core();
  ASSERT_TRUE(OpenMovie(s, movie));
  IVideoCtrl* video = s.View().GetTransport()->GetLinks().pVideo;
  ASSERT_TRUE(video != nullptr && video->IsFileOpen());
  EXPECT_EQ(m.nRateIndex, doc.m_video.m_nVideoFrameRate);
  EXPECT_EQ(m.nTimecodeMode, doc.m_video.m_nVideoTimeCodeMode);
  EXPECT_EQ(m.nTimecodeMode, doc.GetTimeCodeMode());
  ASSERT_NE(s.View().GetTimecodeReader()->m_autoAdvanceIn, 0) << "AutoAdvance is on in a new setup";
  // The slider is shown with the movie, over its frames.
  auto* slider = qobject_cast<QSlider*>(s.View().GetControl(1411));
  ASSERT_NE(slider, nullptr);
  EXPECT_TRUE(slider->isVisible());
  int32_t count = 0;
  ASSERT_TRUE(video->GetFrameCount(&count));
  EXPECT_EQ(count - 1, slider->maximum());

  std::vector<std::pair<int, int32_t>> marks;  // row marked, frame shown at the key
  auto markIn = [&] {
    const int row = g.GetCurrentRow();
    const int32_t shown = FrameShown(*video);
    s.Key(Qt::Key_F5);
    marks.push_back({row, shown});
    EXPECT_EQ(row + 1, g.GetCurrentRow()) << "AutoAdvance after the mark of row " << row;
    EXPECT_EQ(std::vector<int>{row + 1}, g.GetSelectedRows()) << "the selection went with the mark";
  };
  // Row 1 picked by its # cell: the row is highlighted.
  ASSERT_TRUE(s.ClickCell(1, 0, false));
  s.Wait(100);
  EXPECT_EQ(std::vector<int>{1}, g.GetSelectedRows());
  s.Key(Qt::Key_F3, Qt::ShiftModifier);  // Play
  s.Wait(700);
  for (int i = 0; i < 5; ++i) {
    markIn();
    s.Wait(i == 2 ? 150 : 450);
    if (i == 2) {
      // Space pauses, with the next row's editor opened by the advance: nothing is typed into it.
      ASSERT_TRUE(g.GetEditor().bActive) << "the advance opens the next caption";
      s.Key(Qt::Key_Space);
      s.Wait(300);
      const int32_t paused = FrameShown(*video);
      s.Wait(300);
      EXPECT_EQ(paused, FrameShown(*video)) << "Space paused the movie";
      EXPECT_EQ("Caption 4", PlainText(doc, 4));
      s.Key(Qt::Key_Space);  // and plays again
      s.Wait(450);
    }
  }
  // F6 with row 6's editor open (the advance opened it): a blank erase row before it ends caption 5.
  ASSERT_EQ(6, g.GetCurrentRow());
  ASSERT_TRUE(g.GetEditor().bActive);
  const int32_t outShown = FrameShown(*video);
  s.Key(Qt::Key_F6);
  EXPECT_EQ("", PlainText(doc, 6)) << "the erase row is blank";
  EXPECT_NEAR(outShown, StartFrame(doc, 6), 1);
  EXPECT_EQ("Caption 6", PlainText(doc, 7));
  EXPECT_EQ(7, g.GetCurrentRow());
  s.Wait(450);
  markIn();  // row 7, caption 6
  s.Wait(300);
  // Paused, then a caption cell picked by a click (caption 9, row 10), played again with Shift+F3.
  s.Key(Qt::Key_F3);
  s.Wait(200);
  ASSERT_TRUE(s.ClickCell(10, COL_TEXT, false));
  s.Key(Qt::Key_F3, Qt::ShiftModifier);
  s.Wait(500);
  for (int i = 0; i < 4; ++i) {
    markIn();
    s.Wait(450);
  }
  s.Key(Qt::Key_F3);
  ASSERT_EQ(10u, marks.size());
  for (const auto& [row, shown] : marks)
    EXPECT_NEAR(shown, StartFrame(doc, row), 1) << "row " << row << " marked at frame " << shown;
  // Every caption keeps its text; rows 8 and 9 (captions 7 and 8) were passed over and have no time.
  for (int c = 1; c <= 12; ++c) EXPECT_EQ("Caption " + std::to_string(c), PlainText(doc, c <= 5 ? c : c + 1));
  EXPECT_EQ(-1, StartFrame(doc, 8));
  EXPECT_EQ(-1, StartFrame(doc, 9));
  // The starts run in order.
  for (size_t i = 1; i < marks.size(); ++i) EXPECT_LT(StartFrame(doc, marks[i - 1].first), StartFrame(doc, marks[i].first));
  s.Frame().ExecuteCommand(ID_VTR_STOP);
}

INSTANTIATE_TEST_SUITE_P(CaptionerWay, TimingPass,
                         ::testing::Values(PassMovie{"2997", "30000/1001", 1, 0}, PassMovie{"25", "25", 2, 2}),
                         [](const ::testing::TestParamInfo<PassMovie>& i) { return std::string("fps") + i.param.name; });

// Text typed at once after a mark, at 30 ms a key, lands whole in the row the advance made current.
TEST(CaptionerWay, TextTypedRightAfterAMarkIsNeverLost) {
  FreshUser user("typed-after-mark");
  Boxes boxes;
  const PassMovie m{"25", "25", 2, 2};
  const std::string movie = MakePassMovie(m);
  if (movie.empty()) GTEST_SKIP() << "ffmpeg is missing";
  const std::string path = WriteUntimedCaptions(user.root, 1, 2);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Doc();
  ASSERT_TRUE(OpenMovie(s, movie));
  const std::string sentence = "\"Where were you last night?\" she asked.";
  ASSERT_TRUE(s.ClickCell(1, COL_TEXT, false));
  s.Key(Qt::Key_F3, Qt::ShiftModifier);
  s.Wait(400);
  for (int row = 2; row <= 4; ++row) {
    s.Key(Qt::Key_F5);  // marks row row-1, row `row` becomes current
    s.Wait(row == 2 ? 0 : row == 3 ? 20 : 300);
    for (QChar c : QString::fromStdString(sentence)) {
      s.Type(QString(c));
      s.Wait(30);
    }
    EXPECT_EQ(sentence, PlainText(doc, row)) << "typed after the mark of row " << row - 1;
  }
  // Keys queued while the mark closes the caption's editor reach that editor, hidden now (the window's focus
  // widget when the window is not the active one): they go to the row made current.
  s.Key(Qt::Key_F5);
  QTest::keyClicks(s.Grid().CaptionEditor(), "Not lost");
  s.Wait(100);
  s.Type(" at all");
  EXPECT_EQ("Not lost at all", PlainText(doc, 5));
  s.Key(Qt::Key_F3);
  EXPECT_EQ("Caption 1", PlainText(doc, 1));
  for (int row = 1; row <= 4; ++row) EXPECT_GE(StartFrame(doc, row), 0) << row;
}

// A movie whose frames come at a varying rate: said when it opens; Frame rate, File TC mode, the document's
// time-code mode and every row's time stay as they were.
TEST(CaptionerWay, AMovieOfVaryingRateIsSaidAndChangesNothing) {
  FreshUser user("vfr-movie");
  Boxes boxes;
  const std::string movie = mediatest::Make(
      "captioner-vfr.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=10", "-vf",
                            "select='lt(n\\,90)+gte(n\\,200)+not(mod(n\\,3))'", "-fps_mode", "vfr", "-c:v", "libx264",
                            "-preset", "veryfast", "-pix_fmt", "yuv420p"});
  if (movie.empty()) GTEST_SKIP() << "ffmpeg is missing";
  const std::string path = WriteFourCaptions(user.root);
  Shell s({path});
  ASSERT_TRUE(s.ok);
  CQuilloDoc& doc = s.Doc();
  const DocVideoSettings before = doc.m_video;
  ASSERT_TRUE(OpenMovie(s, movie));
  IVideoCtrl* video = s.View().GetTransport()->GetLinks().pVideo;
  ASSERT_TRUE(video != nullptr && video->IsFileOpen());
  EXPECT_TRUE(boxes.Saw("The frames of " + movie + " come at a varying rate"));
  EXPECT_EQ(before.m_nVideoFrameRate, doc.m_video.m_nVideoFrameRate);
  EXPECT_EQ(before.m_nVideoTimeCodeMode, doc.m_video.m_nVideoTimeCodeMode);
  EXPECT_EQ(0, doc.GetTimeCodeMode());
  CTimecode start;
  ASSERT_TRUE(doc.GetStartTime(1, start));
  EXPECT_EQ("00:00:01:00", start.GetText());
  EXPECT_EQ("Caption number 1", PlainText(doc, 1));
}

// File > Open offers the caption files beside the project files; a SubRip file chosen under that filter opens
// through the import wizard with SubRip chosen.
TEST(CaptionerWay, FileOpenOffersCaptionFilesAndOpensOneThroughTheImportWizard) {
  FreshUser user("opencaptions");
  Boxes boxes;
  WriteFile(user.root / "four.srt", kFourSrt);
  Shell s;
  ASSERT_TRUE(s.ok);
  QStringList filters;
  QTimer pick;
  pick.setInterval(30);
  QObject::connect(&pick, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (d == nullptr || !filters.isEmpty()) return;
    filters = d->nameFilters();
    if (filters.size() > 1) d->selectNameFilter(filters[1]);
    // The file's path typed into the name box, and Enter.
    if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) {
      name->setText(QString::fromStdString((user.root / "four.srt").string()));
      QTest::keyClick(name, Qt::Key_Return);
    }
  });
  pick.start();
  WizardFinisher finish;
  s.Frame().ExecuteCommand(ID_FILE_OPEN);
  pick.stop();
  ASSERT_EQ(3, filters.size()) << filters.join(" | ").toStdString();
  EXPECT_TRUE(filters[0].startsWith("Quillora Files (*.cap)"));
  EXPECT_TRUE(filters[1].startsWith("Caption Files ("));
  for (const char* p : {"*.srt", "*.vtt", "*.scc", "*.ttml", "*.xml", "*.stl", "*.smi"})
    EXPECT_TRUE(filters[1].contains(QString(" ") + p + " ") || filters[1].contains(QString("(") + p + " ") ||
                filters[1].contains(QString(" ") + p + ")"))
        << p << " in " << filters[1].toStdString();
  for (const char* p : {"*.mpg", "*.mp4", "*.zip", "*.*"})
    EXPECT_FALSE(filters[1].contains(QString(p) + " ") || filters[1].contains(QString(p) + ")"))
        << p << " in " << filters[1].toStdString();
  EXPECT_EQ(1, finish.nWizards);
  EXPECT_EQ(65, s.app.m_pConfiguration->m_ImportOptions.ImportFileType);
  EXPECT_EQ("One", PlainText(s.Doc(), 1));
}
