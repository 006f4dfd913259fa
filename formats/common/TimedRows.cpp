// What writers of timed formats check before they write (see TimedRows.h).
#include "formats/common/TimedRows.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/RtfReader.h"
#include "platform/Reporter.h"

// Answers what a timed-caption writer asks about rows: whether one can be exported, whether a
// caption runs on into the next, and how many captions stand in the output when the user stops.
// Rows count from 1 and a caption may span several, so code that counts or compares captions
// relies on GetCaptionLastRow. Row text comes either straight from the document or through a
// four-slot cache of parsed RTF, which has to be read again to see later edits.
bool ContinuesInNextCaption(const CQuilloDoc& doc, int first, int last, int next) {
  CTimecode start;
  if (next < 1 || next > doc.GetRowCount() || !doc.GetStartTime(next, start)) return false;
  const int nextLast = std::max(next, doc.GetCaptionLastRow(next));
  auto lines = [&](int a, int b) {
    std::vector<std::u16string> all, row;
    for (int r = a; r <= b; ++r) {
      row.clear();
      doc.GetRowTextLines(r, row);
      for (std::u16string& l : row)
        if (!l.empty()) all.push_back(std::move(l));
    }
    // Sorting makes the comparison independent of line order: a caption with lines A, B followed
    // by one with B, A counts as the same caption and gives FALSE.
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::u16string> now = lines(first, last), then = lines(next, nextLast);
  if (now == then) return false;
  // A line kept, or a line that grows or loses words at either end (a timed word of a line comes or goes).
  for (const std::u16string& a : now)
    for (const std::u16string& b : then)
      if (a.find(b) != std::u16string::npos || b.find(a) != std::u16string::npos) return true;
  return false;
}

bool IsRowTextVisible(const CQuilloDoc& doc, int row) {
  std::string rtf;
  return doc.GetRowText(row, rtf) && !rtf.empty() && !doc.IsRichTextEmpty(rtf);
}

// A hit does not move m_next, so slots are replaced in the order they were filled, not by last
// use: after rows 1 to 4, reading row 5 overwrites row 1 even if row 1 was just asked for again.
// Row 0 never hits, because 0 marks an unused slot.
CRowContentReader::Slot& CRowContentReader::Read(int row) {
  for (Slot& s : m_slots)
    if (s.row == row && row != 0) return s;
  Slot& s = m_slots[m_next];
  m_next = (m_next + 1) % std::size(m_slots);
  s.row = row;
  const CGridRow* r = m_doc.GetRow(row);
  s.hasText = r && !r->m_strText.empty();
  // Without text the content is cleared, as the slot may still hold the row it served before.
  if (s.hasText) CRtfReader::Read(r->m_strText, DefaultCaptionCharFormat(), s.content);
  else s.content.Clear(DefaultCaptionCharFormat());
  // As the document judges it: a program without a text service shows no text.
  s.visible = s.hasText && m_doc.GetTextService() && !CGridData::IsPlainTextEmpty(s.content.text);
  return s;
}

const CRichTextContent* CRowContentReader::Content(int row) {
  Slot& s = Read(row);
  return s.hasText ? &s.content : nullptr;
}

bool CRowContentReader::IsVisible(int row) { return Read(row).visible; }

bool HasTimedCaptionRow(const CQuilloDoc& doc) {
  const int count = doc.GetRowCount();
  for (int row = 1; row <= count; ++row) {
    CTimecode t;
    if (!doc.GetStartTime(row, t)) continue;
    if (IsRowTextVisible(doc, row)) return true;
  }
  return false;
}

int RequireTimedCaptionRow(const CQuilloDoc& doc, IReporter& reporter) {
  if (HasTimedCaptionRow(doc)) return 0;
  reporter.Message("There are no caption rows with start times to export.", ReportIcon::Error);
  return kErrFormatNoRows;
}

// Fractional rates are written as a whole rate with a multiplier: 30 * 1000 / 1001 is 29.97. Index
// 1 has no case of its own and takes the default.
std::string TtmlFrameRateAttributes(int nIndex) {
  switch (nIndex) {
    case 0: return " ttp:timeBase=\"media\" ttp:frameRate=\"30\"";
    case 2: return " ttp:timeBase=\"media\" ttp:frameRate=\"25\"";
    case 3: return " ttp:timeBase=\"media\" ttp:frameRate=\"24\"";
    case 4: return " ttp:timeBase=\"media\" ttp:frameRate=\"24\" ttp:frameRateMultiplier=\"1000 1001\"";
    case 5: return " ttp:timeBase=\"media\" ttp:frameRate=\"50\"";
    case 6: return " ttp:timeBase=\"media\" ttp:frameRate=\"60\" ttp:frameRateMultiplier=\"1000 1001\"";
    case 7: return " ttp:timeBase=\"media\" ttp:frameRate=\"60\"";
    default: return " ttp:timeBase=\"media\" ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\"";
  }
}

int CaptionsThroughRow(const CQuilloDoc& doc, int lastRow) {
  int captions = 0;
  for (int r = 1; r <= lastRow && r <= doc.GetRowCount(); ++r) {
    CTimecode start;
    if (!doc.GetStartTime(r, start)) continue;
    ++captions;
    // Jumps to the caption's last row, and the loop then steps to the next caption: for a caption
    // on rows 2 to 4, r goes from 2 to 4 to 5 and the count rises by one. The maximum keeps r from
    // moving backwards, which could repeat the loop without end.
    r = std::max(r, doc.GetCaptionLastRow(r));
  }
  return captions;
}

bool EscapeStopsAfterRow(IReporter& reporter, const CQuilloDoc& doc, int row, const std::string& question) {
  if (!reporter.EscapeAbort(question)) return false;
  reporter.NoteKeptCaptions(CaptionsThroughRow(doc, row));
  return true;
}
