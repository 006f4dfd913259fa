// The rules of the grid's time-code dialogs, without widgets: the ripple dialog's three linked fields and its
// movie check boxes, the stretch/shrink dialog's choice of the last time code, and the small value rules of
// the fill-in, duration limit and timer start dialogs. The Qt dialogs (TimecodeDialogs.h) show these.
#pragma once

#include <cstdint>
#include <string>

#include "grid/CFormGridCore.h"

// A time-code text in the form the mode writes it (bad text becomes "00:00:00:00").
std::string NormalizeTimecodeText(const std::string& text, int nMode);

class CRippleTimeRules {
public:
  // The rows, start, mode and movie texts of the values; the two check boxes as the settings have them.
  CRippleTimeRules(const RippleValues& values, bool bUseMovieTime, bool bUseMovieOffset);

  int First() const { return m_nFirst; }
  int Last() const { return m_nLast; }
  bool HasMovie() const { return m_bMovie; }
  const std::string& NewStart() const { return m_strNewStart; }
  const std::string& Frames() const { return m_strFrames; }
  const std::string& Offset() const { return m_strOffset; }
  bool UseMovieTime() const { return m_bUseMovieTime; }
  bool UseMovieOffset() const { return m_bUseMovieOffset; }
  // The labels of the dialog.
  std::string CurrentStartLabel() const;
  std::string MovieTimeLabel() const;
  std::string MovieOffsetLabel() const;
  // The three edits are enabled only while neither check box is on (always without a movie); the check
  // boxes only with a movie.
  bool EditsEnabled() const { return !m_bMovie || (!m_bUseMovieTime && !m_bUseMovieOffset); }
  bool ChecksEnabled() const { return m_bMovie; }

  // An edit lost the focus after a change: the other two follow.
  void OnNewStartChanged(const std::string& text);
  void OnFramesChanged(const std::string& text);
  void OnOffsetChanged(const std::string& text);
  // A check box was turned on or off.
  void SetUseMovieTime(bool b);
  void SetUseMovieOffset(bool b);

  // OK: TRUE with the new start in the values when it differs from the given start.
  bool Finish(RippleValues& values) const;

  // A signed frame count as the offset field writes it: the time code, "-" before it when negative.
  std::string OffsetText(int64_t nFrames) const;
  // The offset field's text as a signed frame count.
  int64_t OffsetFrames(const std::string& text) const;

private:
  void FromDelta(int64_t nDelta);  // new start = current start + delta (not below zero), fields follow
  void FromNewStart(const CTimecode& tc);
  void Remember();
  void Restore();

  std::string m_strStart;
  int m_nMode = 0;
  int64_t m_nStartFrames = 0;
  int m_nFirst = 0, m_nLast = 0;
  bool m_bMovie = false;
  std::string m_strMovieTime, m_strMovieOffset;
  std::string m_strNewStart, m_strFrames, m_strOffset;
  std::string m_savedNewStart, m_savedFrames, m_savedOffset;
  bool m_bUseMovieTime = false, m_bUseMovieOffset = false;
};

class CStretchShrinkRules {
public:
  enum Choice { NewValue = 0, Increase = 1, Decrease = 2 };
  explicit CStretchShrinkRules(const StretchShrinkValues& values);
  Choice GetChoice() const { return m_choice; }
  const std::string& Text() const { return m_strText; }
  bool EditEnabled() const { return m_choice == NewValue; }
  void Choose(Choice c);
  // The edit lost the focus after a change: the text normalised in the mode.
  void OnEditChanged(const std::string& text);
  // OK: TRUE with the last time code in the values when it differs from the given one.
  bool Finish(StretchShrinkValues& values) const;

private:
  StretchShrinkValues m_given;
  Choice m_choice = NewValue;
  std::string m_strText, m_strTyped;
};

// The duration limit the dialog offers: the given one brought into 1..10 seconds.
inline int ClampDurationLimit(int n) { return n < 1 ? 1 : n > 10 ? 10 : n; }
// Parses a whole number typed into a range-checked edit; FALSE when it is not one or out of the range.
bool ParseIntInRange(const std::string& text, int nMin, int nMax, int& nOut);
