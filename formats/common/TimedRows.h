// What writers of timed formats check before they write: a caption row that has a start time and text to show.
#pragma once

#include <string>

class CQuilloDoc;
class IReporter;

// TRUE when the row of the current program holds text that shows (not empty, not only empty paragraphs).
bool IsRowTextVisible(const CQuilloDoc& doc, int row);

// TRUE when a row of the current program has a start time and visible text.
bool HasTimedCaptionRow(const CQuilloDoc& doc);

// The check of a writer whose format needs times: 0 when there is a timed caption row; otherwise the message
// "There are no caption rows with start times to export." goes to the reporter and the error is
// kErrFormatNoRows (nothing is written).
int RequireTimedCaptionRow(const CQuilloDoc& doc, IReporter& reporter);

// The TTML root element's frame-rate attributes for a video frame-rate index (0 30, 1 29.97, 2 25, 3 24, 4 23.976,
// 5 50, 6 59.94, 7 60; anything else 29.97), each with a leading blank.
std::string TtmlFrameRateAttributes(int nIndex);
