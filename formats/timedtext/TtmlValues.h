// The value grammars of timed-text documents: lengths with their units, colours, time expressions and the
// percent texts of the caption grid the timed-text writers place captions on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using COLORREF = uint32_t;

// Unit codes of ParseLength.
enum TtLengthUnit : int {
  TT_UNIT_NOTHING = -1,  // no digit at all
  TT_UNIT_NONE = 0,      // a bare number (or an unknown unit)
  TT_UNIT_PERCENT = 1,
  TT_UNIT_PIXELS = 2,
  TT_UNIT_EM = 3,
  TT_UNIT_CELLS = 4,
};

// The first run of decimal digits as a number (saturating), 0 when there is none.
uint32_t ParseFirstInteger(std::string_view text);
// A length: the characters before the first digit or '.' are skipped ('-' among them makes it negative),
// then digits with at most five fractional digits; the unit from the character after the number.
double ParseLength(std::string_view text, int& nUnit);
// Two lengths separated by a blank or TAB ("10% 84.66%").
void ParseLengthPair(std::string_view text, double& dFirst, double& dSecond, int& nFirstUnit, int& nSecondUnit);

// The caption colour index of an exact colour (black 8, red 5, green 3, yellow 6, blue 1, magenta 4, cyan 2),
// 7 (white) for any other.
int RgbToCaptionColorIndex(COLORREF cr);
// "#RRGGBB", "#RRGGBBAA", "rgb(...)"/"rgba(...)" or a colour name found in the text. FALSE (index 7) when
// none of them is there.
struct TtColor {
  int nIndex = 7;
  COLORREF cr = 0;
  bool bHasAlpha = false;
  uint8_t nAlpha = 0;
};
bool ParseTtColor(std::string_view text, TtColor& out);

// What a time expression is read against.
struct TtmlTimeBase {
  double dRate = 30000.0 / 1001.0;  // the importer's real frame rate: times become frames of it
  double dFileRate = 30.0;          // the document's effective frame rate: frames of "f" and clock frames
  double dSubFrameRate = 1.0;       // ttp:subFrameRate
  double dTickRate = 1.0;           // ttp:tickRate ("t")
  bool bSmpteLabels = false;        // SMPTE time base: a clock time with frames is a label of nMode
  int nMode = 0;                    // the document's time-code mode
};

// A time expression of TTML: clock times "hh:mm:ss", "hh:mm:ss.fraction", "hh:mm:ss:ff" and
// "hh:mm:ss:ff.sub" (two or more hour digits), and offsets "N.Nh", "m", "s", "ms", "f", "t". White space
// around it is ignored. The result is a frame count of the importer's rate (halved above 31 frames per
// second) in seconds' order, or, for a SMPTE label, the label's frame count in the document's mode; it is
// not wrapped at a day. FALSE for anything else. Given `pLenient`, a clock time with one hour digit is read
// too (as files written by hand have it), and *pLenient is set when one was.
bool ParseTtmlTime(std::string_view text, const TtmlTimeBase& base, int64_t& nFrames, bool* pLenient = nullptr);
// The same as seconds (a SMPTE label read at its mode's rate).
bool ParseTtmlSeconds(std::string_view text, const TtmlTimeBase& base, double& dSeconds, bool* pLenient = nullptr);
// Seconds to frames of a real rate: trunc(seconds x rate + 0.5), halved above 31 frames per second.
int64_t TtmlSecondsToFrames(double dSeconds, double dRate);

class CTimecode;
// The clock-time text a timed-text writer gives a time code in a form of CTimecode::FormatRealTime. The
// frames form is rounded to the nearest frame at the real rate (a time in the last half frame of a second
// is frame 0 of the next second), so that readers place each time on the frame it stands for.
std::string TtmlClockText(const CTimecode& tc, int nForm, double dRate);

// A number as the writers print percentages: at most `decimals` decimals, truncated, trailing zeros dropped.
std::string FormatPercentNumber(double dValue, int nDecimals = 3);
// Grid texts of the caption grid (32 columns, 15 rows) in percent of the video frame, with "%": the origin
// of column c (1 to 32), the width of n columns, the origin of row r (1 to 15), the height of n rows (made
// once; they live as long as the program).
const std::string& GridColumnX(int nColumn, bool b16x9);
const std::string& GridWidth(int nColumns, bool b16x9);
const std::string& GridRowY(int nRow);
const std::string& GridHeight(int nRows);
