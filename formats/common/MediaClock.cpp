// The clock a document's captions take on a movie (see MediaClock.h).
#include "formats/common/MediaClock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "document/CGridData.h"
#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "formats/common/IMediaCaptionLayer.h"
#include "formats/common/MediaRateWindow.h"
#include "platform/Reporter.h"

namespace {

bool IsPal(int nMode) { return nMode == TC_MODE_PAL; }

// Frames a second of a time-code mode as the media routes count them: 30 and drop frame on 29.97 video, film
// on 23.976; in the thousandths a document's own times count in (a subtitle file's milliseconds become its
// frames at 29.970), so that a time carried from one mode to another is the time the document shows. At the
// exact 30000/1001 a caption ten hours into the day would move a frame.
double FramesPerSecond(int nMode) {
  switch (nMode) {
    case TC_MODE_PAL: return 25.0;
    case TC_MODE_FILM: return 23.976;
    default: return 29.97;
  }
}

// The pacing of the routes: a film frame is 10 units, any other 8 (the 30 and 24 families meet by time).
int UnitsPerFrame(int nMode) { return nMode == TC_MODE_FILM ? 10 : 8; }

bool HasText(const CQuilloDoc& doc, int nFirst, int nLast, int nProgram) {
  std::u16string text;
  for (int r = nFirst; r <= nLast; ++r)
    if (doc.GetRowPlainText(r, text, nProgram) &&
        std::any_of(text.begin(), text.end(), [](char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }))
      return true;
  return false;
}

std::string Span(int64_t nFirst, int64_t nFrames, int nMode) {
  const std::string first = CTimecode(std::max<int64_t>(0, nFirst), nMode).GetText();
  if (nFrames < 0) return first + " on";
  return first + " to " + CTimecode(nFirst + nFrames, nMode).GetText();
}

}  // namespace

bool ProbeMovieClockSpan(IMediaCaptionLayer* pMedia, const std::string& strPath, MovieClockSpan& movie) {
  MediaFileInfo info;
  int nRate = 0, nMode = 0;
  bool bHalved = false;
  if (!pMedia || pMedia->GetMediaInfo(strPath, info) != 0 || !MediaRateWindow(info, nRate, nMode, bHalved)) return false;
  movie.nMode = nMode;
  movie.strPath = strPath;
  const int64_t nFirst = bHalved ? info.nFirstFrame / 2 : info.nFirstFrame;
  movie.strTimeCode = nFirst > 0 ? CTimecode(nFirst, nMode).GetText() : std::string();
  movie.nFrames = info.nDurationFrames > 0 ? (bHalved ? info.nDurationFrames / 2 : info.nDurationFrames) : -1;
  return true;
}

int PlacedTimeCodeMode(int nDocMode, int nMovieMode, bool bExact) {
  auto family = [](int m) { return m == TC_MODE_NTSC_DF ? TC_MODE_NTSC_NDF : m; };
  if (bExact) return family(nDocMode) != family(nMovieMode) ? nMovieMode : nDocMode;
  return IsPal(nDocMode) != IsPal(nMovieMode) ? nMovieMode : nDocMode;
}

int64_t RetimeFrames(int64_t nFrames, int nFromMode, int nToMode) {
  if (nFromMode == nToMode) return nFrames;
  return static_cast<int64_t>(std::llround(static_cast<double>(nFrames) * FramesPerSecond(nToMode) /
                                           FramesPerSecond(nFromMode)));
}

void RetimeDocumentToMovie(const CQuilloDoc& doc, int nMovieMode, CQuilloDoc& placed, bool bExact) {
  placed = doc;
  placed.SetHost(nullptr);
  const int nDocMode = doc.GetTimeCodeMode();
  const int nMode = PlacedTimeCodeMode(nDocMode, nMovieMode, bExact);
  if (nMode == nDocMode) return;
  // Every start of every program by time into the movie's mode, and the video offset with them.
  for (int g = 0; g < kProgramCount; ++g) {
    CGridData* program = placed.GetProgram(g);
    if (!program) continue;
    for (int r = 1; r <= program->GetRowCount(); ++r) {
      CGridRow* row = program->GetRow(r);
      if (!row || !row->HasStartTime()) continue;
      const int64_t f = CTimecode(std::string_view(row->GetStartTimeText()), nDocMode).GetFrames();
      row->SetStartTimeText(CTimecode(RetimeFrames(f, nDocMode, nMode), nMode).GetText());
    }
  }
  if (placed.m_video.m_bMovieOffsetSet && CTimecode::IsValidText(placed.m_video.m_strMovieOffset, nDocMode)) {
    const int64_t f = CTimecode(std::string_view(placed.m_video.m_strMovieOffset), nDocMode).GetFrames();
    placed.m_video.m_strMovieOffset = CTimecode(RetimeFrames(f, nDocMode, nMode), nMode).GetText();
  }
  placed.SetTimeCodeMode(nMode);
}

void WarnCaptionsLeftOut(int nLeftOut, const std::string& strFirst, const std::string& strEnd,
                         const std::string& strPath, IReporter& reporter) {
  if (nLeftOut <= 0) return;
  reporter.Message("WARNING exporting captions into the video file.\n\n" + std::to_string(nLeftOut) +
                       (nLeftOut == 1 ? " caption lies" : " captions lie") + " outside the frames of the movie (" +
                       strFirst + " to " + strEnd + ") and " + (nLeftOut == 1 ? "was" : "were") +
                       " left out.\n\n" + strPath,
                   ReportIcon::Warning);
}

int CountCaptionsFrom(const CQuilloDoc& doc, int64_t nEnd) {
  int n = 0;
  for (int row = 1; row <= doc.GetRowCount();) {
    const int last = std::max(row, doc.GetCaptionLastRow(row));
    CTimecode start;
    if (doc.GetStartTime(row, start) && start.GetFrames() >= nEnd && HasText(doc, row, last, -1)) ++n;
    row = last + 1;
  }
  return n;
}

int PlaceCaptionsOnMovie(const CQuilloDoc& doc, const MovieClockSpan& movie, const std::string& strRouteBase,
                         int nRefusal, CQuilloDoc& placed, IReporter& reporter, MediaClockPlacement* pPlacement) {
  MediaClockPlacement own;
  MediaClockPlacement& p = pPlacement ? *pPlacement : own;
  p = MediaClockPlacement{};
  const int nMode = PlacedTimeCodeMode(doc.GetTimeCodeMode(), movie.nMode, movie.bExactMode);
  RetimeDocumentToMovie(doc, movie.nMode, placed, movie.bExactMode);
  // The movie's spans in the placed mode's frames: its time code read as a label, its length by the pacing.
  const int64_t nTimeCode =
      movie.strTimeCode.empty() ? 0 : CTimecode(std::string_view(movie.strTimeCode), nMode).GetFrames();
  const int64_t nLength = movie.nFrames < 0 ? -1 : movie.nFrames * UnitsPerFrame(movie.nMode) / UnitsPerFrame(nMode);
  auto inside = [&](int64_t f, int64_t from) { return f >= from && (nLength < 0 || f < from + nLength); };

  std::vector<int64_t> starts;  // of the current program's captions
  for (int row = 1; row <= placed.GetRowCount();) {
    const int last = std::max(row, placed.GetCaptionLastRow(row));
    CTimecode start;
    if (placed.GetStartTime(row, start) && HasText(placed, row, last, -1)) starts.push_back(start.GetFrames());
    row = last + 1;
  }
  auto anyInside = [&](int64_t from) {
    return std::any_of(starts.begin(), starts.end(), [&](int64_t f) { return inside(f, from); });
  };

  int64_t nOrigin = 0;
  if (placed.m_video.m_bMovieOffsetSet && CTimecode::IsValidText(placed.m_video.m_strMovieOffset, nMode)) {
    nOrigin = CTimecode(std::string_view(placed.m_video.m_strMovieOffset), nMode).GetFrames();
    p.bUserStart = true;
    p.strLine = "The captions are placed on the movie from the video offset: " + CTimecode(nOrigin, nMode).GetText() +
                " is its first frame.";
  } else if (nTimeCode > 0 && anyInside(nTimeCode)) {
    nOrigin = nTimeCode;
    p.bTimeCode = true;
    p.strLine = "The captions are placed on the movie's time code (" + Span(nTimeCode, nLength, nMode) + ").";
  } else if (anyInside(0)) {
    nOrigin = 0;
    p.strLine = "The captions are placed on the movie's frames from its first frame (" + Span(0, nLength, nMode) +
                ")" + (nTimeCode > 0 ? ", not on its time code." : ".");
  } else if (!starts.empty()) {
    std::string text = "None of the captions starts inside the movie: its frames run from " + Span(0, nLength, nMode);
    if (nTimeCode > 0) text += ", its time code from " + Span(nTimeCode, nLength, nMode);
    text += "; the captions start from " + CTimecode(*std::min_element(starts.begin(), starts.end()), nMode).GetText() +
            ".\n\n" + movie.strPath;
    reporter.Message(text, ReportIcon::Error);
    return nRefusal;
  }
  // The offset is spent: the captions now count the movie's first frame as the route's base.
  placed.m_video.m_bMovieOffsetSet = false;
  const int64_t nBase = strRouteBase.empty() ? 0 : CTimecode(std::string_view(strRouteBase), nMode).GetFrames();
  const int64_t nShift = nBase - nOrigin;

  // Every start moved by the shift; a caption that starts outside the movie is emptied and counted.
  for (int g = 0; g < kProgramCount; ++g) {
    CGridData* program = placed.GetProgram(g);
    if (!program) continue;
    const bool bCurrent = g == placed.GetCurrentProgram();
    for (int row = 1; row <= program->GetRowCount();) {
      const int last = std::max(row, placed.GetCaptionLastRow(row, g));
      CGridRow* first = program->GetRow(row);
      if (first && first->HasStartTime()) {
        const int64_t f = CTimecode(std::string_view(first->GetStartTimeText()), nMode).GetFrames() + nShift;
        const bool bText = HasText(placed, row, last, g);
        if (!inside(f, nBase) && bText) {
          for (int r = row; r <= last; ++r)
            if (CGridRow* each = program->GetRow(r)) each->SetText(std::string());
          if (bCurrent) ++p.nLeftOut;
        } else if (bText && bCurrent) {
          ++p.nInside;
        }
        first->SetStartTimeText(CTimecode(std::max<int64_t>(0, f), nMode).GetText());
      }
      row = last + 1;
    }
  }
  // Batch runs say it on standard error with the other notes of the run; the editor keeps it in the log.
  if (!p.strLine.empty()) {
    if (reporter.IsBatchMode()) reporter.Message(p.strLine, ReportIcon::Warning);
    else reporter.Log(p.strLine);
  }
  if (p.nLeftOut > 0) {
    const int64_t nEnd = nLength < 0 ? -1 : nBase + nLength;
    WarnCaptionsLeftOut(p.nLeftOut, CTimecode(nBase, nMode).GetText(),
                        nEnd < 0 ? std::string("its end") : CTimecode(nEnd, nMode).GetText(), movie.strPath,
                        reporter);
  }
  return 0;
}
