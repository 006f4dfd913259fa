// The clock a document's captions take on a movie, one rule for every route that puts captions into a video
// (the embeddings, the insertions, the DVD and ATSC user data, MXF, DV and the burn-ins).
//
// Rate: a document counted at 25 frames a second and a movie counted at 30, 29.97, 24 or 23.976 (or the
// reverse) do not count alike; the document is re-timed by time to the movie's own time-code rate first (a
// SubRip time is seconds and stays seconds). The 30 and 24 families already meet by time in the routes'
// pacing and are left as they are.
//
// Time zero: a start the user gives (the video offset) is the time of the movie's first frame. Without one the
// captions are on the movie's time code when at least one caption starts inside its time-code span, else on
// its relative time when at least one starts inside that span; else the run is refused, naming both spans.
// Captions that start outside the chosen span are left out and counted in a warning, never crowded into the
// first frames. The run says in one line which clock it took.
#pragma once

#include <cstdint>
#include <string>

class CQuilloDoc;
class IReporter;

class IMediaCaptionLayer;

// A movie as the rule sees it.
struct MovieClockSpan {
  int nMode = 1;              // the time-code mode of the movie's frames (its rate window's)
  std::string strTimeCode;    // the time code of its first frame, empty when it carries none
  int64_t nFrames = -1;       // its length in time-code frames of nMode; -1 unknown (open ended)
  std::string strPath;        // named in the messages
  bool bExactMode = false;    // the route counts document frames as the movie's (no pacing between 30 and 24)
};

struct MediaClockPlacement {
  int nInside = 0;    // captions placed on the movie's frames
  int nLeftOut = 0;   // captions left out (before its first frame or after its last)
  bool bTimeCode = false;  // the movie's time code was taken
  bool bUserStart = false; // the user's start was taken
  std::string strLine;     // the line that says which clock was taken
};

// The span of a movie as the media layer probes it: the mode of its rate, the time code of its first frame, its
// length. FALSE when there is no media layer or it cannot make out the movie's rate.
bool ProbeMovieClockSpan(IMediaCaptionLayer* pMedia, const std::string& strPath, MovieClockSpan& movie);

// The time-code mode the document is counted in once on the movie's rate: the movie's when one of the two
// counts at 25 frames a second and the other does not (bExact: whenever the two count at different rates,
// 24 and 30 as well), else the document's own.
int PlacedTimeCodeMode(int nDocMode, int nMovieMode, bool bExact = false);

// Re-times a frame count of one time-code mode into another by time.
int64_t RetimeFrames(int64_t nFrames, int nFromMode, int nToMode);

// `placed` becomes a copy of the document counted in PlacedTimeCodeMode: every start of every program, and the
// video offset, re-timed by time when the mode changes.
void RetimeDocumentToMovie(const CQuilloDoc& doc, int nMovieMode, CQuilloDoc& placed, bool bExact = false);

// `placed` becomes a copy of the document re-timed to the movie's rate and moved so that its captions count
// the movie's first frame as strRouteBase (a time code in the placed mode, empty for 00:00:00:00: the start
// the route goes on to count from); captions outside the movie are emptied (their rows and times stay, so the
// caption before still ends where it did). Says the clock line (and the warning of the left out) through the
// reporter. 0, or nRefusal when no caption starts inside the movie (the reason said).
int PlaceCaptionsOnMovie(const CQuilloDoc& doc, const MovieClockSpan& movie, const std::string& strRouteBase,
                         int nRefusal, CQuilloDoc& placed, IReporter& reporter,
                         MediaClockPlacement* pPlacement = nullptr);

// The warning of captions left out after a route found the movie's real end (a raw elementary stream is known
// to its end only once it is read): nothing when nLeftOut is 0.
void WarnCaptionsLeftOut(int nLeftOut, const std::string& strFirst, const std::string& strEnd,
                         const std::string& strPath, IReporter& reporter);

// The number of captions of the current program (rows with a start time whose caption holds text) whose start
// frame (in the document's mode) lies at or after nEnd.
int CountCaptionsFrom(const CQuilloDoc& doc, int64_t nEnd);
