// What writers of timed formats check before they write: a caption row that has a start time and text to show.
#pragma once

class CQuilloDoc;
class IReporter;

// TRUE when a row of the current program has a start time and visible text.
bool HasTimedCaptionRow(const CQuilloDoc& doc);

// The check of a writer whose format needs times: 0 when there is a timed caption row; otherwise the message
// "There are no caption rows with start times to export." goes to the reporter and the error is
// kErrFormatNoRows (nothing is written).
int RequireTimedCaptionRow(const CQuilloDoc& doc, IReporter& reporter);
