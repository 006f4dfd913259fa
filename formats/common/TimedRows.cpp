// What writers of timed formats check before they write (see TimedRows.h).
#include "formats/common/TimedRows.h"

#include <string>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "platform/Reporter.h"

bool HasTimedCaptionRow(const CQuilloDoc& doc) {
  const int count = doc.GetRowCount();
  for (int row = 1; row <= count; ++row) {
    CTimecode t;
    if (!doc.GetStartTime(row, t)) continue;
    std::string rtf;
    if (doc.GetRowText(row, rtf) && !rtf.empty() && !doc.IsRichTextEmpty(rtf)) return true;
  }
  return false;
}

int RequireTimedCaptionRow(const CQuilloDoc& doc, IReporter& reporter) {
  if (HasTimedCaptionRow(doc)) return 0;
  reporter.Message("There are no caption rows with start times to export.", ReportIcon::Error);
  return kErrFormatNoRows;
}
