// The main view's program, shot-change and timing-error commands without widgets: the rows each caption
// program was left at, the frame of a shot change at the reader's time code, and the next or previous row
// with a timing error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CConfiguration;
class CQuilloDoc;
class CTimecode;
struct ShotChangeItem;

class CViewTranscription {
public:
  // Where the grid was (current row, top row) for each of the six programs; 0 means none.
  struct GridPlace {
    int nCurrentRow = 1;
    int nTopRow = 1;
  };
  // Leaving program nFrom at `from`, entering nTo with nRowCount rows: the place to show in nTo (row 1 for
  // a program never left, the last row when the stored one is beyond the rows, top row 1 when beyond).
  GridPlace SwitchProgram(int nFrom, const GridPlace& from, int nTo, int nRowCount);
  int32_t StoredRow(int nProgram, bool bTop) const { return m_programRows[(bTop ? 6 : 0) + nProgram]; }

  // The movie frame of the shot change at the reader's time code: the movie's start time code taken off
  // when it is set (not below 0), doubled for the 50, 59.94 and 60 frames-a-second movies.
  static int32_t ShotChangeFrame(const CTimecode& reader, bool bMovieStartSet, const CTimecode& movieStart,
                                 int nVideoFrameRateIndex);

  // The first row after (forwards) or before nFromRow that any enabled check marks as an error; 0 none.
  static int FindTimingErrorRow(const CQuilloDoc& doc, const CConfiguration& config, int nFromRow, bool bForward);

  // Transcription playback's pause and resume: what the view does with the movie. Only while the movie is
  // the time source and both "TranscriptionMode2" and its auto play/pause setting are on; pausing unless
  // the transport is already paused, playing unless it already plays.
  enum class PlaybackAction { kNone, kTogglePause, kPlay };
  static PlaybackAction TranscriptionPlaybackAction(bool bResume, bool bMovieIsTimeSource, bool bMode2,
                                                    bool bAutoPlayPause, int nTransportState);
  // The movie frame whose time code is the movie's last: frame n - 1 of n frames (0 for none).
  static int32_t LastMovieFrame(int32_t nFrameCount) { return nFrameCount > 0 ? nFrameCount - 1 : 0; }

  // The video loop of Transcription Edit Mode over the current row: from its start less the start offset
  // to its stop plus the end offset (offsets in milliseconds, frames of nFramesPerSecond). Once a reading
  // reaches the loop's end the movie goes back to the loop's start (*pLoopStart, not below 0) and plays it
  // again, or with auto play/pause stops there paused for the typing.
  enum class LoopAction { kNone, kLoop, kPauseAtStart };
  static LoopAction TranscriptionLoopAction(int64_t nReading, int64_t nRowStart, int64_t nRowStop,
                                            int nFramesPerSecond, int nStartOffsetMs, int nEndOffsetMs,
                                            bool bAutoPlayPause, int64_t* pLoopStart);

  // Export Shot Changes to Text File: one line per shot change, its first frame's time code, its first and
  // last frames and its kind, tab-separated: "00:00:02:00\t60\t60\tcut".
  static std::string ShotChangesText(const std::vector<ShotChangeItem>& items,
                                     const std::function<std::string(int32_t)>& timecodeOfFrame);

private:
  int32_t m_programRows[12] = {};
};
