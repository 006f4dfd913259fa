// What writers of timed formats check before they write (see TimedRows.h).
#include "formats/common/TimedRows.h"

#include <string>

#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "platform/Reporter.h"

bool IsRowTextVisible(const CQuilloDoc& doc, int row) {
  std::string rtf;
  return doc.GetRowText(row, rtf) && !rtf.empty() && !doc.IsRichTextEmpty(rtf);
}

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
