// What the timed-text writers share: a row laid out on the 32-column, 15-row caption grid as the caption
// device shows it, its grid row, a caption's begin and end, and a laid-out line as TTML text with spans.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/CTimecode.h"
#include "formats/timedtext/CueTextWriter.h"

class CQuilloDoc;
class CRowContentReader;
class ICaptionDataService;
struct FormatDeviceFacts;

struct TtGridRow {
  std::vector<CVttLayoutLine> lines;  // at least one (empty) line
  int nLongest = 0;                    // the longest line's length
};

// The row's text laid out for its horizontal position (0 left, -1 centre, -2 right, else a fraction of the
// 32 columns); its paragraphs when the device cannot lay it out.
TtGridRow LayoutGridRow(ICaptionDataService& facade, const CQuilloDoc& doc, int nRow);
// The same, with the row's text as `rows` has read it (a writer that reads each row once).
TtGridRow LayoutGridRow(ICaptionDataService& facade, const CQuilloDoc& doc, int nRow, CRowContentReader& rows);

// The grid row (1 to 15) of the first of n lines at vertical position v (0 top, -1 middle, -2 bottom, else a
// fraction of the 15 rows), moved up so that the lines fit.
int GridBaseRow(float v, int nLines);
// The grid column (1 to 32) of a line of n characters in a row whose longest line is L, for the row's
// horizontal position and justification (1 left, 2 centre, 4 right).
int GridLineColumn(float h, int nJustify, int nLength, int nLongest);

// A caption's begin and end: its first row's start time, and its stop time (BlankFrames earlier when that
// option is on and a caption follows), or one second after its start when it has none. FALSE when the
// first row has no start time.
bool GridCaptionTimes(const CQuilloDoc& doc, int nFirst, int nLast, const FormatDeviceFacts& device, CTimecode& begin,
                      CTimecode& end);
// The same, asking `rows` whether the row after the caption shows.
bool GridCaptionTimes(const CQuilloDoc& doc, int nFirst, int nLast, const FormatDeviceFacts& device, CTimecode& begin,
                      CTimecode& end, CRowContentReader& rows);

// The text of a laid-out line: each change of colour, italic or underline closes the open span and opens
// one with the look of the characters that follow (colour unless white, fontStyle, textDecoration). The
// caption text's special blanks become blanks and, like two blanks in a row, set `bPreserve`; U+00A7
// becomes U+266A; text is escaped and written as UTF-8. `bHexColours`: colours as "#RRGGBBAA".
// `chQuote` quotes the attribute values.
std::string GridLineXml(const CVttLayoutLine& line, bool bHexColours, char chQuote, bool& bPreserve);
