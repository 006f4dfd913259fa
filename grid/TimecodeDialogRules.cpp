// The rules of the grid's time-code dialogs.
#include "grid/TimecodeDialogRules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "document/CTimecode.h"

namespace {
// Does the arithmetic behind two time-code dialogs, apart from any window. The ripple rules keep
// three texts describing one shift in step: the new start, the number of frames and the signed
// offset. An edit of one of them goes through FromDelta or FromNewStart, which rewrite all three.
// The stretch rules switch the shown text between two given results and a typed one. Both Finish
// methods return false and leave the caller's values alone when nothing changed. A mode outside 0
// to 3 is treated as 0 in the ripple rules and in NormalizeTimecodeText.
int ValidMode(int nMode) { return nMode >= 0 && nMode <= 3 ? nMode : 0; }
}  // namespace

std::string NormalizeTimecodeText(const std::string& text, int nMode) {
  return CTimecode(text, ValidMode(nMode)).GetText();
}

// The whole text must be one number, with spaces allowed around it: " 12 " gives 12, while "12a"
// and a blank text fail. On failure nOut keeps its old value.
bool ParseIntInRange(const std::string& text, int nMin, int nMax, int& nOut) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  if (!*p) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  const long long v = std::strtoll(p, &end, 10);
  while (end && *end == ' ') ++end;
  // The range is checked on the 64-bit value, before it is narrowed to int.
  if (errno != 0 || !end || *end || v < nMin || v > nMax) return false;
  nOut = static_cast<int>(v);
  return true;
}

// ---- Ripple ---------------------------------------------------------------------------------------------

CRippleTimeRules::CRippleTimeRules(const RippleValues& v, bool bUseMovieTime, bool bUseMovieOffset)
    : m_nMode(ValidMode(v.nMode)), m_nFirst(v.nFirst), m_nLast(v.nLast) {
  const CTimecode start(v.strStart, m_nMode);
  m_strStart = start.GetText();
  m_nStartFrames = start.GetFrames();
  m_bMovie = !v.strMovieTime.empty();
  m_strMovieTime = v.strMovieTime;
  // A movie without an offset counts as offset zero; without a movie the text stays as given.
  m_strMovieOffset = m_bMovie && v.strMovieOffset.empty() ? "00:00:00:00" : v.strMovieOffset;
  m_strNewStart = m_strStart;
  m_strFrames = "0";
  m_strOffset = "00:00:00:00";
  // Saves the unshifted state before a movie option is applied, so that switching the option off
  // later returns to it.
  Remember();
  if (!m_bMovie) return;
  // The movie time wins when both options are asked for, since only one can be on.
  if (bUseMovieTime) {
    m_bUseMovieTime = true;
    FromNewStart(CTimecode(m_strMovieTime, m_nMode));
  } else if (bUseMovieOffset) {
    m_bUseMovieOffset = true;
    FromDelta(OffsetFrames(m_strMovieOffset));
  }
}

namespace {
const char* ModeName(int nMode) {
  switch (nMode) {
    case 1: return "drop frame 29.97";
    case 2: return "PAL 25";
    case 3: return "Film 24";
    default: return "non-drop 30";
  }
}
}  // namespace

std::string CRippleTimeRules::CurrentStartLabel() const {
  return "Current starting time code = " + m_strStart + " (" + ModeName(m_nMode) + ")";
}

std::string CRippleTimeRules::MovieTimeLabel() const {
  return m_bMovie ? "Current Movie time code = " + m_strMovieTime : std::string();
}

std::string CRippleTimeRules::MovieOffsetLabel() const {
  return m_bMovie ? "Current Movie Offset = " + m_strMovieOffset : std::string();
}

// The sign is put in front of the time code of the absolute value: in mode 2, with 25 frames a
// second, -25 becomes "-00:00:01:00".
std::string CRippleTimeRules::OffsetText(int64_t n) const {
  const std::string t = CTimecode(n < 0 ? -n : n, m_nMode).GetText();
  return n < 0 ? "-" + t : t;
}

// The reverse of OffsetText: skips leading spaces and takes off a minus sign before the rest is
// read as a time code.
int64_t CRippleTimeRules::OffsetFrames(const std::string& text) const {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool bNeg = i < text.size() && text[i] == '-';
  const int64_t n = CTimecode(text.substr(bNeg ? i + 1 : i), m_nMode).GetFrames();
  return bNeg ? -n : n;
}

// The new start stops at zero, but the frames and the offset keep the requested shift. From a
// start of 10 frames, -30 shows a zero start and still "-30" frames.
void CRippleTimeRules::FromDelta(int64_t d) {
  const int64_t target = m_nStartFrames + d;
  m_strNewStart = CTimecode(target < 0 ? 0 : target, m_nMode).GetText();
  m_strFrames = std::to_string(d);
  m_strOffset = OffsetText(d);
}

// Keeps the given start and derives the shift from it, which is negative when the new start lies
// before the current one.
void CRippleTimeRules::FromNewStart(const CTimecode& tc) {
  m_strNewStart = tc.GetText();
  const int64_t d = static_cast<int64_t>(tc.GetFrames()) - m_nStartFrames;
  m_strFrames = std::to_string(d);
  m_strOffset = OffsetText(d);
}

void CRippleTimeRules::OnNewStartChanged(const std::string& text) { FromNewStart(CTimecode(text, m_nMode)); }

void CRippleTimeRules::OnFramesChanged(const std::string& text) {
  const char* p = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  // Text without a leading number, or too large for 64 bits, counts as no shift; in "12x" the 12
  // is used.
  if (errno != 0 || end == p) v = 0;
  // A day of frames either way is as far as a time code reaches.
  const int64_t day = CTimecode::FramesPerDay(m_nMode);
  if (v > day) v = day;
  if (v < -day) v = -day;
  FromDelta(v);
}

void CRippleTimeRules::OnOffsetChanged(const std::string& text) { FromDelta(OffsetFrames(text)); }

// There is one saved set only, so it must be taken before a movie option overwrites the texts.
void CRippleTimeRules::Remember() {
  m_savedNewStart = m_strNewStart;
  m_savedFrames = m_strFrames;
  m_savedOffset = m_strOffset;
}

void CRippleTimeRules::Restore() {
  m_strNewStart = m_savedNewStart;
  m_strFrames = m_savedFrames;
  m_strOffset = m_savedOffset;
}

// Does nothing when there is no movie or the state is already right, so a repeated call cannot
// replace the saved texts.
void CRippleTimeRules::SetUseMovieTime(bool b) {
  if (!m_bMovie || b == m_bUseMovieTime) return;
  if (b) {
    // Changing over from the other option skips Remember: the texts now hold that option's result,
    // and the saved ones are still those from before either option.
    if (m_bUseMovieOffset)
      m_bUseMovieOffset = false;
    else
      Remember();
    m_bUseMovieTime = true;
    FromNewStart(CTimecode(m_strMovieTime, m_nMode));
  } else {
    m_bUseMovieTime = false;
    Restore();
  }
}

void CRippleTimeRules::SetUseMovieOffset(bool b) {
  if (!m_bMovie || b == m_bUseMovieOffset) return;
  if (b) {
    if (m_bUseMovieTime)
      m_bUseMovieTime = false;
    else
      Remember();
    m_bUseMovieOffset = true;
    FromDelta(OffsetFrames(m_strMovieOffset));
  } else {
    m_bUseMovieOffset = false;
    Restore();
  }
}

// Compares normalized texts, so a start written differently but meaning the same time code is no
// change.
bool CRippleTimeRules::Finish(RippleValues& v) const {
  const std::string n = NormalizeTimecodeText(m_strNewStart, m_nMode);
  if (n == m_strStart) return false;
  v.strStart = n;
  return true;
}

// ---- Stretch and shrink ---------------------------------------------------------------------------------

CStretchShrinkRules::CStretchShrinkRules(const StretchShrinkValues& v) : m_given(v), m_strText(v.strLast) {}

// Typed text is put aside when NewValue is left and comes back when it is chosen again, so looking
// at the increase or decrease loses nothing.
void CStretchShrinkRules::Choose(Choice c) {
  if (c == m_choice) return;
  if (m_choice == NewValue) m_strTyped = m_strText;
  m_choice = c;
  m_strText = c == Increase ? m_given.strIncrease : c == Decrease ? m_given.strDecrease : m_strTyped;
}

// Edits count only under NewValue; otherwise a change signal raised by showing a given result
// would be taken for typing.
void CStretchShrinkRules::OnEditChanged(const std::string& text) {
  if (m_choice == NewValue) m_strText = NormalizeTimecodeText(text, m_given.nMode);
}

// Compares with the last time code as it was given, whichever choice produced the text.
bool CStretchShrinkRules::Finish(StretchShrinkValues& v) const {
  if (m_strText == m_given.strLast) return false;
  v.strLast = m_strText;
  return true;
}
