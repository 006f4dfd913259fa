// CTimecode: a SMPTE time code of one mode (30 non-drop, 29.97 drop frame, 25, 24) held as a frame count since
// 00:00:00:00 with its "hh:mm:ss:ff" text. Every conversion to clock time, milliseconds or another rate is
// exact integer arithmetic; drop frame follows SMPTE 12M (two labels skipped each minute but every tenth).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Time-code modes of the document, the settings and every time code.
enum TimeCodeMode : int {
  TC_MODE_NTSC_NDF = 0,  // 30 fps non-drop
  TC_MODE_NTSC_DF = 1,   // 29.97 fps drop frame
  TC_MODE_PAL = 2,       // 25 fps
  TC_MODE_FILM = 3,      // 24 fps
};

// Forms of clock-time text (FormatRealTime, ParseRealTime).
enum RealTimeForm : int {
  RT_FORM_MILLISECONDS = 0,  // "%02d:%02d:%02d.%03d"
  RT_FORM_HUNDREDTHS = 1,    // "%02d:%02d:%02d.%02d"
  RT_FORM_FRAMES = 2,        // "%02d:%02d:%02d:%02d", frames at the real rate
  RT_FORM_TICKS = 3,         // "%02d:%02d:%02d:%03d", ticks of 1/250 s
};

// Range-error flags of ParseRealTime: the field was out of range and has been clamped.
enum RealTimeRangeError : int {
  RT_ERR_HOURS = 1,
  RT_ERR_MINUTES = 2,
  RT_ERR_SECONDS = 4,
  RT_ERR_FRACTION = 8,
};

class CTimecode {
public:
  CTimecode() = default;  // mode 0, frame 0, "00:00:00:00"
  // A frame count in a mode, wrapped to one day (a negative count reads as 0).
  CTimecode(int64_t nFrames, int nMode);
  // A text in a mode, read as SetText does.
  CTimecode(std::string_view strText, int nMode);
  CTimecode(std::u16string_view strText, int nMode);

  CTimecode& operator=(std::string_view strText) {
    SetText(strText);
    return *this;
  }
  CTimecode& operator=(std::u16string_view strText) {
    SetText(strText);
    return *this;
  }

  // Sets the mode, frame 0 and the text "00:00:00:00". A mode outside 0 to 3 is taken as 0.
  void Init(int nMode);
  int GetMode() const { return m_nMode; }

  // Reads "hh:mm:ss:ff". A text of any other shape first has its digits, taken from the right, laid into
  // "00:00:00:00" from the right (so ";" and "." separators and short forms like "1:2:3" are accepted). Fields
  // out of range wrap each on its own (hours modulo 24, minutes and seconds modulo 60, frames modulo the frames
  // per second). A drop-frame label that does not exist is read with the drop-frame formula and its text
  // rewritten from the frame count. FALSE (and 00:00:00:00) when the text holds no digit at all.
  bool SetText(std::string_view strText);
  bool SetText(std::u16string_view strText);
  // Sets the mode and the text of the four numbers ("%02u:%02u:%02u:%02u") as SetText reads it.
  bool SetHMSF(unsigned nHours, unsigned nMinutes, unsigned nSeconds, unsigned nFrames, int nMode);

  // The 11-character text, ":" separators in every mode, regenerated from the frame count when stale.
  const std::string& GetText() const;
  std::u16string GetTextU16() const;

  // TRUE for exactly 11 characters: digits at positions 0-1, 3-4, 6-7, 9-10, a separator (any character but a
  // digit) at 2, 5 and 8, hours up to 23, minutes and seconds up to 59 and frames below the frames per second.
  bool IsValidText(std::string_view strText) const { return IsValidText(strText, m_nMode); }
  bool IsValidText(std::u16string_view strText) const;
  static bool IsValidText(std::string_view strText, int nMode);

  int GetFrames() const { return m_nFrames; }
  // Sets the frame count modulo the frames of one day (negative counts read as 0); the text goes stale.
  void SetFrames(int64_t nFrames);
  void ClearFrames() { SetFrames(0); }

  // Arithmetic: adding wraps at one day, subtracting stops at 0.
  CTimecode& operator+=(int64_t nFrames);
  CTimecode& operator-=(int64_t nFrames);
  CTimecode& operator+=(const CTimecode& other) { return *this += other.m_nFrames; }
  CTimecode& operator-=(const CTimecode& other) { return *this -= other.m_nFrames; }
  CTimecode operator+(int64_t nFrames) const { return CTimecode(*this) += nFrames; }
  CTimecode operator-(int64_t nFrames) const { return CTimecode(*this) -= nFrames; }
  CTimecode operator+(const CTimecode& other) const { return CTimecode(*this) += other; }
  // The difference in this value's mode, clamped at 0.
  CTimecode operator-(const CTimecode& other) const { return CTimecode(*this) -= other; }
  // Adds n frames (wrapping at a day); a negative n subtracts and stops at 0.
  void AddSignedFrames(int64_t n);

  bool operator==(const CTimecode& o) const { return m_nFrames == o.m_nFrames; }
  bool operator!=(const CTimecode& o) const { return m_nFrames != o.m_nFrames; }
  bool operator<(const CTimecode& o) const { return m_nFrames < o.m_nFrames; }
  bool operator>(const CTimecode& o) const { return m_nFrames > o.m_nFrames; }
  bool operator<=(const CTimecode& o) const { return m_nFrames <= o.m_nFrames; }
  bool operator>=(const CTimecode& o) const { return m_nFrames >= o.m_nFrames; }

  // 30.0, 29.97, 25.0, 24.0 and 30, 30, 25, 24 by mode.
  double FrameRate() const { return FrameRateOf(m_nMode); }
  int FramesPerSecond() const { return FramesPerSecondOf(m_nMode); }
  static double FrameRateOf(int nMode);
  static int FramesPerSecondOf(int nMode);
  // 2592000, 2589408, 2160000, 2073600 by mode.
  static int FramesPerDay(int nMode);
  // The real frame rate of a mode as the exact fraction nNum / nDen frames per second: 30/1, 30000/1001,
  // 25/1, 24/1 (a mode outside 0 to 3 as mode 0).
  static void RealRateOf(int nMode, int64_t& nNum, int64_t& nDen);
  // Whole seconds (truncated) of a non-negative frame count at the mode's real rate.
  static int64_t WholeSecondsOf(int64_t nFrames, int nMode);

  // Label conversions of a mode (frames within one day).
  static std::string FramesToText(int64_t nFrames, int nMode);
  static int64_t HmsfToFrames(unsigned h, unsigned m, unsigned s, unsigned f, int nMode);

  // Clock time of the frame count at a real frame rate (29.97, 23.976, 59.94 ...), exact to the rate's
  // thousandths; above 31 fps the count is of double-rate frames and is doubled first. Fields are truncated.
  void FormatRealTime(int nForm, double dRate, std::string& strOut) const;
  std::string FormatRealTime(int nForm, double dRate) const;
  // Reads a clock-time text of a form: hours at characters 1-2, minutes 4-5, seconds 7-8 and the fraction from
  // character 10 (separators not examined). Fields are clamped to their range; the frame count becomes
  // round(seconds x rate), halved above 31 fps, modulo a day. Returns the RT_ERR_ flags, 0 when all in range.
  int ParseRealTime(int nForm, std::string_view strText, double dRate);
  int ParseRealTime(int nForm, std::u16string_view strText, double dRate);
  // The clock time split into whole hours, minutes, seconds and the fraction of a second.
  void SplitRealTime(int& nHours, int& nMinutes, int& nSeconds, double& dFraction, double dRate) const;
  // The frame count as milliseconds at the rate (doubled above 31 fps).
  double ToMilliseconds(double dRate) const;
  // Frame count = trunc(milliseconds / 1000 x rate + 0.5), halved above 31 fps, modulo a day.
  void FromMilliseconds(double dMilliseconds, double dRate);

  // Re-expresses the value in another mode relative to an anchor time code: the distance from the anchor (read
  // in the from mode) is kept in frames, or scaled by the ratio of the rates when bScale is set, and added to
  // the anchor read in the to mode. The value's mode becomes nToMode.
  void Rebase(std::string_view strAnchor, int nFromMode, int nToMode, bool bScale);

  // The archived fields in their order: int32 mode, int32 frames, string text, int32 text-current flag.
  struct ArchiveFields {
    int32_t nMode = 0;
    int32_t nFrames = 0;
    std::string strText;
    int32_t bTextValid = 1;
  };
  ArchiveFields GetArchiveFields() const;
  // Takes archived fields; the frame count decides (checked against the mode's day), the text follows it.
  void SetArchiveFields(const ArchiveFields& fields);

private:
  static int NormalizeMode(int nMode) { return nMode >= 0 && nMode <= 3 ? nMode : 0; }

  int m_nMode = 0;
  int m_nFrames = 0;
  mutable std::string m_strText = "00:00:00:00";
  mutable bool m_bTextValid = true;
};
