// Frame-rate conversion of time codes between the rate codes of the time-code conversion: either by clock
// time (the same moment at the new rate) or keeping the labels of the nominal rate. Exact rational
// arithmetic: 23.976 is 24000/1001 and 29.97 is 30000/1001 frames per second.
#pragma once

#include <string>
#include <string_view>

// Rate codes: 0 23.976 (film labels), 1 24, 2 and 5 25, 3 and 6 29.97 drop frame, 4 and 7 29.97 with 30 fps
// non-drop labels; 8 and above (and below 0) read as 3.
enum TimeCodeRateCode : int {
  TC_RATE_23_976 = 0,
  TC_RATE_24 = 1,
  TC_RATE_25 = 2,
  TC_RATE_29_97_DF = 3,
  TC_RATE_29_97_NDF = 4,
};

// The time-code mode a rate code labels with (3 film, 2 PAL, 1 drop frame, 0 non-drop).
int TimeCodeModeOfRateCode(int nRateCode);

// Converts the time code strText (read in the source code's mode) from one rate code to another, relative to
// the base time code strBase (read in both modes; "00:00:00:00" for none), and writes the result in the
// target code's mode to strOut. Between the 24 and the 30 families the conversion always goes by clock time.
// Without clock time, non-drop and drop frame of the 30 family, and 23.976 and 24, keep the text as it is.
void ConvertTimeCodeRate(std::string_view strText, std::string_view strBase, int nSourceCode, int nTargetCode,
                         bool bClockTime, std::string& strOut);
