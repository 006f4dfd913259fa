// What writers of timed formats check before they write: a caption row that has a start time and text to show.
#pragma once

#include <string>

#include "document/RichTextContent.h"

class CQuilloDoc;
class IReporter;

// TRUE when the row of the current program holds text that shows (not empty, not only empty paragraphs).
bool IsRowTextVisible(const CQuilloDoc& doc, int row);

// The row texts of the current program as a writer reads them, each read from its RTF once: the rows read
// last are kept, so a writer that asks whether a row shows, then for its lines, and asks the same of the
// row after a caption before it reaches it, reads every row one time. A content it hands out stays valid
// until three other rows have been read.
class CRowContentReader {
public:
  explicit CRowContentReader(const CQuilloDoc& doc) : m_doc(doc) {}
  // The row's content; null for a row that does not exist or holds no RTF.
  const CRichTextContent* Content(int row);
  // IsRowTextVisible of the row.
  bool IsVisible(int row);

private:
  struct Slot {
    int row = 0;  // 0: empty
    bool hasText = false;
    bool visible = false;
    CRichTextContent content;
  };
  Slot& Read(int row);
  const CQuilloDoc& m_doc;
  Slot m_slots[4];
  size_t m_next = 0;
};

// TRUE when the caption of rows `first` to `last` goes on in the caption that starts at row `next`: one
// piece of captions shown together (cues at overlapping times stacked by an import, or the words of a line
// timed one after another), where the next caption keeps a line of this one on screen (whole, or as part of
// a longer line, or a part of it) and is not the same caption again. The blank frames a writer leaves
// between captions do not cut such a piece short: what stays on screen does not blink at the join.
bool ContinuesInNextCaption(const CQuilloDoc& doc, int first, int last, int next);

// TRUE when a row of the current program has a start time and visible text.
bool HasTimedCaptionRow(const CQuilloDoc& doc);

// The check of a writer whose format needs times: 0 when there is a timed caption row; otherwise the message
// "There are no caption rows with start times to export." goes to the reporter and the error is
// kErrFormatNoRows (nothing is written).
int RequireTimedCaptionRow(const CQuilloDoc& doc, IReporter& reporter);

// The TTML root element's frame-rate attributes for a video frame-rate index (0 30, 1 29.97, 2 25, 3 24, 4 23.976,
// 5 50, 6 59.94, 7 60; anything else 29.97), each with a leading blank.
std::string TtmlFrameRateAttributes(int nIndex);

// The captions of the current program from its first row through `lastRow`: rows with a start time, the rows
// of one caption (CQuilloDoc::GetCaptionLastRow) counted once. What a writer stopped after `lastRow` has
// written tells the reporter this way (IReporter::NoteKeptCaptions).
int CaptionsThroughRow(const CQuilloDoc& doc, int lastRow);

// The Escape test of a writer that keeps what it wrote when stopped after `row`: IReporter::EscapeAbort, and
// on Yes the captions through that row are noted as the ones the output holds.
bool EscapeStopsAfterRow(IReporter& reporter, const CQuilloDoc& doc, int row, const std::string& question);
