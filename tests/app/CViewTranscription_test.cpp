// The view's program rows, the shot-change frame at the reader's time code, and the timing-error jumps.
#include "app/CViewTranscription.h"
#include "app/CViewTransport.h"

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CShotChangeList.h"
#include "document/CTimecode.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewTranscription, ProgramRowsAreRestored) {
  CViewTranscription t;
  // A at row 40 (top 31) to B: B was never left and starts at row 1.
  CViewTranscription::GridPlace p = t.SwitchProgram(0, {40, 31}, 1, 10);
  EXPECT_EQ(p.nCurrentRow, 1);
  EXPECT_EQ(p.nTopRow, 1);
  // B at row 7 back to A: row 40 with the same top row.
  p = t.SwitchProgram(1, {7, 3}, 0, 60);
  EXPECT_EQ(p.nCurrentRow, 40);
  EXPECT_EQ(p.nTopRow, 31);
  // A shrank meanwhile: the last row, top row 1.
  t.SwitchProgram(0, {40, 31}, 1, 10);
  p = t.SwitchProgram(1, {7, 3}, 0, 25);
  EXPECT_EQ(p.nCurrentRow, 25);
  EXPECT_EQ(p.nTopRow, 1);
  EXPECT_EQ(t.StoredRow(1, false), 7);
  EXPECT_EQ(t.StoredRow(1, true), 3);
}

TEST(ViewTranscription, ShotChangeFrameAtTheTimecode) {
  // Ten seconds on the reader, a movie starting at five seconds, PAL with a 25 fps movie: frame 125.
  EXPECT_EQ(CViewTranscription::ShotChangeFrame(CTimecode("00:00:10:00", 2), true, CTimecode("00:00:05:00", 2), 2), 125);
  // Before the movie's start: 0; no start: the reader's frames; a 50 fps movie doubles.
  EXPECT_EQ(CViewTranscription::ShotChangeFrame(CTimecode("00:00:04:00", 2), true, CTimecode("00:00:05:00", 2), 2), 0);
  EXPECT_EQ(CViewTranscription::ShotChangeFrame(CTimecode("00:00:10:00", 2), false, CTimecode("00:00:05:00", 2), 2), 250);
  EXPECT_EQ(CViewTranscription::ShotChangeFrame(CTimecode("00:00:10:00", 2), true, CTimecode("00:00:05:00", 2), 5), 250);
}

TEST(ViewTranscription, TimingErrorJumps) {
  CQuilloDoc doc;
  while (doc.GetRowCount() < 6) doc.AddRow();
  CConfiguration config;
  config.m_ErrorColorEnabled = 1;
  config.m_ErrorColorCaptionTimingEnabled = 1;
  config.m_ErrorColorConfidenceEnabled = 1;
  config.m_ErrorColorConfidenceLimit = 50;
  const int last = doc.GetRowCount();
  ASSERT_TRUE(doc.SetTimingFlags(last, 3));
  ASSERT_TRUE(doc.SetTimingFlags(2, 1));  // checked, no error
  ASSERT_TRUE(doc.SetConfidence(3, 20));
  // From the next-to-last row the last row is found.
  EXPECT_EQ(CViewTranscription::FindTimingErrorRow(doc, config, last - 1, true), last);
  EXPECT_EQ(CViewTranscription::FindTimingErrorRow(doc, config, 1, true), 3);
  EXPECT_EQ(CViewTranscription::FindTimingErrorRow(doc, config, last, false), 3);
  // At row 1 backwards nothing; past the last forwards nothing.
  EXPECT_EQ(CViewTranscription::FindTimingErrorRow(doc, config, 1, false), 0);
  EXPECT_EQ(CViewTranscription::FindTimingErrorRow(doc, config, last, true), 0);
  // A disabled check does not count; error colouring off finds nothing.
  config.m_ErrorColorConfidenceEnabled = 0;
  EXPECT_EQ(CViewTranscription::FindTimingErrorRow(doc, config, 1, true), last);
  config.m_ErrorColorEnabled = 0;
  EXPECT_EQ(CViewTranscription::FindTimingErrorRow(doc, config, 1, true), 0);
}

TEST(ViewTranscription, PlaybackPauseAndResumeRules) {
  using A = CViewTranscription::PlaybackAction;
  struct Case {
    bool bResume, bTimeSource, bMode2, bAuto;
    int nState;
    A expected;
  } cases[] = {
      // Any condition off: nothing.
      {false, false, true, true, kTransportPlaying, A::kNone},
      {false, true, false, true, kTransportPlaying, A::kNone},
      {false, true, true, false, kTransportPlaying, A::kNone},
      {true, true, true, false, kTransportStopped, A::kNone},
      // Pausing: unless already paused.
      {false, true, true, true, kTransportPlaying, A::kTogglePause},
      {false, true, true, true, kTransportStopped, A::kTogglePause},
      {false, true, true, true, kTransportPaused, A::kNone},
      // Resuming: unless already playing.
      {true, true, true, true, kTransportPaused, A::kPlay},
      {true, true, true, true, kTransportStopped, A::kPlay},
      {true, true, true, true, kTransportPlaying, A::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, CViewTranscription::TranscriptionPlaybackAction(c.bResume, c.bTimeSource, c.bMode2, c.bAuto,
                                                                          c.nState))
        << c.bResume << c.bTimeSource << c.bMode2 << c.bAuto << c.nState;
  EXPECT_EQ(0, CViewTranscription::LastMovieFrame(0));
  EXPECT_EQ(0, CViewTranscription::LastMovieFrame(1));
  EXPECT_EQ(149, CViewTranscription::LastMovieFrame(150));
}

TEST(ViewTranscription, VideoLoopOverTheCurrentRow) {
  using A = CViewTranscription::LoopAction;
  // A row from 1 s to 2 s at 30 frames a second: frames 30 to 60; 250 ms is 8 frames (7.5 rounded).
  struct Case {
    int64_t nReading, nStart, nStop;
    int nFps, nStartMs, nEndMs;
    bool bAuto;
    A expected;
    int64_t nLoopStart;
  } cases[] = {
      {67, 30, 60, 30, 250, 250, false, A::kNone, -1},  // still inside the end offset
      {68, 30, 60, 30, 250, 250, false, A::kLoop, 22},  // the loop's end: back to 1 s less 8 frames
      {68, 30, 60, 30, 250, 250, true, A::kPauseAtStart, 22},
      {500, 30, 60, 30, 250, 250, false, A::kLoop, 22},  // far beyond (an earlier row made current)
      {10, 30, 60, 30, 250, 250, false, A::kNone, -1},   // before the row: it plays on to it
      {60, 30, 60, 30, 0, 0, false, A::kLoop, 30},       // no offsets: the row itself
      {70, 3, 60, 25, 250, 250, false, A::kLoop, 0},     // the loop's start is held at 0 (25 fps: 6 frames)
      {69, 30, 60, 25, -40, 9999, false, A::kNone, -1},  // offsets held to 0..5000 ms: 5 s is 125 frames
      {185, 30, 60, 25, -40, 9999, false, A::kLoop, 30},
      {90, 60, 60, 30, 250, 250, false, A::kNone, -1},   // a row without length, or no rate: nothing
      {90, 30, 60, 0, 250, 250, false, A::kNone, -1},
  };
  for (const Case& c : cases) {
    int64_t start = -1;
    EXPECT_EQ(c.expected, CViewTranscription::TranscriptionLoopAction(c.nReading, c.nStart, c.nStop, c.nFps, c.nStartMs,
                                                                      c.nEndMs, c.bAuto, &start))
        << c.nReading << " " << c.nFps;
    EXPECT_EQ(c.nLoopStart, start) << c.nReading << " " << c.nFps;
  }
}

TEST(ViewTranscription, ShotChangesAsText) {
  const std::vector<ShotChangeItem> items = {{1, 60, 60}, {2, 100, 124}};
  const std::string text = CViewTranscription::ShotChangesText(
      items, [](int32_t nFrame) { return CTimecode(nFrame, 2).GetText(); });
  EXPECT_EQ("00:00:02:10\t60\t60\tcut\n00:00:04:00\t100\t124\tgradual\n", text);
  EXPECT_EQ("", CViewTranscription::ShotChangesText({}, [](int32_t) { return std::string("x"); }));
}

}  // namespace
