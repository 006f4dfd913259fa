// What writers of timed formats check before they write (see TimedRows.h).
#include "formats/common/TimedRows.h"

#include <algorithm>
#include <string>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/RtfReader.h"
#include "platform/Reporter.h"

bool IsRowTextVisible(const CQuilloDoc& doc, int row) {
  std::string rtf;
  return doc.GetRowText(row, rtf) && !rtf.empty() && !doc.IsRichTextEmpty(rtf);
}

CRowContentReader::Slot& CRowContentReader::Read(int row) {
  for (Slot& s : m_slots)
    if (s.row == row && row != 0) return s;
  Slot& s = m_slots[m_next];
  m_next = (m_next + 1) % std::size(m_slots);
  s.row = row;
  const CGridRow* r = m_doc.GetRow(row);
  s.hasText = r && !r->m_strText.empty();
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
    r = std::max(r, doc.GetCaptionLastRow(r));
  }
  return captions;
}

bool EscapeStopsAfterRow(IReporter& reporter, const CQuilloDoc& doc, int row, const std::string& question) {
  if (!reporter.EscapeAbort(question)) return false;
  reporter.NoteKeptCaptions(CaptionsThroughRow(doc, row));
  return true;
}
