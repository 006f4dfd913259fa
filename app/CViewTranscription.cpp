// Program rows, shot changes at the time code, timing-error jumps.
#include "app/CViewTranscription.h"

#include "document/CConfiguration.h"
#include "document/CQuilloDoc.h"
#include "document/CShotChangeList.h"
#include "document/CTimecode.h"
#include "app/CViewTransport.h"

#include <algorithm>

// The twelve slots hold current rows in 0 to 5 and top rows in 6 to 11, all starting at 0. The
// place returned is not stored; it is recorded only when nTo is itself left later.
CViewTranscription::GridPlace CViewTranscription::SwitchProgram(int nFrom, const GridPlace& from, int nTo,
                                                                int nRowCount) {
  // An nFrom outside 0 to 5 saves nothing, yet the switch to nTo still goes ahead.
  if (nFrom >= 0 && nFrom < 6) {
    m_programRows[nFrom] = from.nCurrentRow;
    m_programRows[6 + nFrom] = from.nTopRow;
  }
  GridPlace to;
  if (nTo < 0 || nTo >= 6) return to;
  int row = m_programRows[nTo];
  if (row <= 0) row = 1;
  // With 25 rows a stored 40 gives 25, and with no rows it gives 1. The slot itself keeps 40.
  if (row > nRowCount) row = std::max(nRowCount, 1);
  int top = m_programRows[6 + nTo];
  if (top <= 0 || top > nRowCount) top = 1;
  to.nCurrentRow = row;
  to.nTopRow = top;
  return to;
}

int32_t CViewTranscription::ShotChangeFrame(const CTimecode& reader, bool bMovieStartSet, const CTimecode& movieStart,
                                            int nVideoFrameRateIndex) {
  int64_t frames = reader.GetFrames();
  // The start comes off before the doubling, as both time codes count in the same undoubled
  // frames: reader 100, start 40 and index 6 give 60, then 120.
  if (bMovieStartSet) frames = std::max<int64_t>(frames - movieStart.GetFrames(), 0);
  if (nVideoFrameRateIndex >= 5 && nVideoFrameRateIndex <= 7) frames *= 2;
  return static_cast<int32_t>(frames);
}

int CViewTranscription::FindTimingErrorRow(const CQuilloDoc& doc, const CConfiguration& config, int nFromRow,
                                           bool bForward) {
  if (!config.m_ErrorColorEnabled) return 0;
  const int count = doc.GetRowCount();
  // The checks run in turn and the first hit decides. A getter that returns false leaves its check
  // unmet, so the row can still fail a later one.
  auto isError = [&](int row) {
    uint16_t flags = 0;
    // Both low bits must be set: flags of 1 or 2 alone do not count, while 3 or 7 do.
    if (config.m_ErrorColorCaptionTimingEnabled && doc.GetTimingFlags(row, flags) && (flags & 3) == 3) return true;
    CTimecode start, stop;
    if (config.m_ErrorColorSpanShotChangeEnabled && doc.GetStartTime(row, start) && doc.GetStopTime(row, stop) &&
        doc.HasShotChangeBetween(static_cast<int32_t>(start.GetFrames()), static_cast<int32_t>(stop.GetFrames())))
      return true;
    int conf = 100;
    // The limit itself passes: with a limit of 80, 79 is an error and 80 is not.
    if (config.m_ErrorColorConfidenceEnabled && doc.GetConfidence(row, conf) && conf < config.m_ErrorColorConfidenceLimit)
      return true;
    bool qc = false;
    return config.m_ErrorColorNexidiaEnabled && doc.GetQcErrorMark(row, qc) && qc;
  };
  // Rows count from 1 and nFromRow itself is not tested, so 0 searches forwards from the first
  // row. The search does not wrap round.
  if (bForward) {
    for (int row = nFromRow + 1; row <= count; ++row)
      if (isError(row)) return row;
  } else {
    for (int row = nFromRow - 1; row >= 1; --row)
      if (isError(row)) return row;
  }
  return 0;
}

CViewTranscription::PlaybackAction CViewTranscription::TranscriptionPlaybackAction(bool bResume, bool bMovieIsTimeSource,
                                                                                   bool bMode2, bool bAutoPlayPause,
                                                                                   int nTransportState) {
  if (!bMovieIsTimeSource || !bMode2 || !bAutoPlayPause) return PlaybackAction::kNone;
  if (bResume) return nTransportState == kTransportPlaying ? PlaybackAction::kNone : PlaybackAction::kPlay;
  // The pause is a toggle, so sending it to a paused movie would set it playing again.
  return nTransportState == kTransportPaused ? PlaybackAction::kNone : PlaybackAction::kTogglePause;
}

CViewTranscription::LoopAction CViewTranscription::TranscriptionLoopAction(int64_t nReading, int64_t nRowStart,
                                                                           int64_t nRowStop, int nFramesPerSecond,
                                                                           int nStartOffsetMs, int nEndOffsetMs,
                                                                           bool bAutoPlayPause, int64_t* pLoopStart) {
  // An empty or reversed row has nothing to loop; *pLoopStart is then left untouched.
  if (nRowStop <= nRowStart || nFramesPerSecond <= 0) return LoopAction::kNone;
  // Offsets beyond the dialog's 0 to 5000 ms (a hand-edited settings file) are held to it.
  auto frames = [nFramesPerSecond](int nMs) {
    const int64_t ms = std::clamp(nMs, 0, 5000);
    // Adding 500 rounds to the nearest frame: 250 ms at 30 frames a second is 7.5, giving 8.
    return (ms * nFramesPerSecond + 500) / 1000;
  };
  // With a stop of 300 and 500 ms at 30 frames a second, 314 does nothing and 315 triggers.
  if (nReading < nRowStop + frames(nEndOffsetMs)) return LoopAction::kNone;
  if (pLoopStart != nullptr) *pLoopStart = std::max<int64_t>(nRowStart - frames(nStartOffsetMs), 0);
  return bAutoPlayPause ? LoopAction::kPauseAtStart : LoopAction::kLoop;
}

std::string CViewTranscription::ShotChangesText(const std::vector<ShotChangeItem>& items,
                                                const std::function<std::string(int32_t)>& timecodeOfFrame) {
  std::string text;
  for (const ShotChangeItem& item : items) {
    text += timecodeOfFrame(item.m_nFirstFrame);
    text += '\t' + std::to_string(item.m_nFirstFrame) + '\t' + std::to_string(item.m_nLastFrame) + '\t';
    // Every type other than 2 is written as a cut.
    text += item.m_nType == 2 ? "gradual\n" : "cut\n";
  }
  return text;
}
