// The caption re-format pass: rows with a line longer than a caption row re-broken at 32 characters.
#include <string>
#include <vector>

#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "platform/Reporter.h"

namespace {
constexpr int kCaptionColumns = 32;
constexpr int kReformat = 6, kSkip = 7, kReformatAll = 3, kStop = 2;
}  // namespace

// Returns the number of rows rewritten. Without an askRow callback every long row is re-broken
// unasked.
int CQuilloDoc::ReformatCaptions(const std::string& strNotice, const std::function<int(int)>& askRow) {
  if (m_pReporter && !strNotice.empty()) m_pReporter->Message(strNotice, ReportIcon::Information);
  const int style = m_bAlternateBreak ? CCaptionEditCtrl::BreakTopDown : CCaptionEditCtrl::BreakBottomUp;
  bool bAll = !askRow;
  int nDone = 0, first = 0, last = 0;
  for (int r = 1; r <= GetRowCount(); ++r) {
    std::vector<std::u16string> lines;
    GetRowTextLines(r, lines);
    bool bLong = false;
    // Length is measured per hard line in UTF-16 units, so a row of several lines of 32 or fewer
    // is left alone.
    for (const std::u16string& line : lines) bLong = bLong || static_cast<int>(line.size()) > kCaptionColumns;
    if (!bLong) continue;
    if (!bAll) {
      const int answer = askRow(r);
      if (answer == kStop) break;
      if (answer == kSkip) continue;
      // This answer covers the current row too and ends the asking for the rows after it.
      if (answer == kReformatAll) bAll = true;
      else if (answer != kReformat) continue;
    }
    std::string rtf;
    if (!GetRowText(r, rtf)) continue;
    CCaptionEditCtrl ctrl;
    ctrl.SetRtf(rtf);
    ctrl.WrapToWidth(kCaptionColumns, style, false);
    SetRowText(r, ctrl.GetRtf());
    ++nDone;
    if (!first) first = r;
    last = r;
  }
  // One notice covers the span from the first to the last rewritten row, untouched rows between
  // them included: changes in rows 3 and 7 are reported as 5 rows from 3.
  if (nDone) {
    SetModifiedFlag(true);
    NotifyRows(DocumentChange::Kind::RowsChanged, -1, first, last - first + 1);
  }
  return nDone;
}
