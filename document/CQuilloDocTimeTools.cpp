// The document's time tools over the current program: the non-linear shrink through anchor points and the
// sort of captions by their start times.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "document/CQuilloDoc.h"

namespace {

struct Anchor {
  int64_t nOld = 0, nNew = 0;
};

// "OLD=NEW" items separated by "," or line ends (a drop-frame time code holds ";"); blanks around the parts
// are ignored.
bool ParseAnchors(const std::string& text, int nMode, std::vector<Anchor>& anchors, std::string& why) {
  anchors.clear();
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of(",\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    auto trim = [](std::string s) {
      const size_t b = s.find_first_not_of(" \t");
      if (b == std::string::npos) return std::string();
      return s.substr(b, s.find_last_not_of(" \t") - b + 1);
    };
    item = trim(item);
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string from = eq == std::string::npos ? std::string() : trim(item.substr(0, eq));
    const std::string to = eq == std::string::npos ? std::string() : trim(item.substr(eq + 1));
    if (from.empty() || to.empty() || !CTimecode::IsValidText(from, nMode) || !CTimecode::IsValidText(to, nMode)) {
      why = "\"" + item + "\" is not an anchor OLD=NEW of two time codes.";
      return false;
    }
    const Anchor a{CTimecode(from, nMode).GetFrames(), CTimecode(to, nMode).GetFrames()};
    if (!anchors.empty() && (a.nOld <= anchors.back().nOld || a.nNew <= anchors.back().nNew)) {
      why = "The anchor " + from + "=" + to + " does not follow the one before it: both time codes must grow.";
      return false;
    }
    anchors.push_back(a);
  }
  if (anchors.empty()) why = "There is no anchor OLD=NEW to shrink by.";
  return !anchors.empty();
}

int64_t Map(const std::vector<Anchor>& a, int64_t t) {
  // Before the first anchor the times scale from 00:00:00:00, which stays where it is (an anchor at zero
  // moves the times before it by its shift, as the last anchor moves those after it).
  if (t <= a.front().nOld) {
    if (a.front().nOld <= 0) return t + (a.front().nNew - a.front().nOld);
    const double f = static_cast<double>(t) / static_cast<double>(a.front().nOld);
    return static_cast<int64_t>(std::llround(f * static_cast<double>(a.front().nNew)));
  }
  if (t >= a.back().nOld) return t + (a.back().nNew - a.back().nOld);
  const auto hi = std::upper_bound(a.begin(), a.end(), t, [](int64_t v, const Anchor& x) { return v < x.nOld; });
  const Anchor& h = *hi;
  const Anchor& l = *(hi - 1);
  const double f = static_cast<double>(t - l.nOld) / static_cast<double>(h.nOld - l.nOld);
  return l.nNew + static_cast<int64_t>(std::llround(f * static_cast<double>(h.nNew - l.nNew)));
}

}  // namespace

bool CQuilloDoc::NonLinearShrink(const std::string& strAnchors, std::string* pError) {
  const int nMode = GetTimeCodeMode();
  std::vector<Anchor> anchors;
  std::string why;
  if (!ParseAnchors(strAnchors, nMode, anchors, why)) {
    if (pError) *pError = why;
    return false;
  }
  const int n = GetRowCount();
  int first = 0, last = 0;
  for (int r = 1; r <= n; ++r) {
    CTimecode tc;
    if (!GetStartTime(r, tc)) continue;
    const int64_t moved = std::max<int64_t>(0, Map(anchors, tc.GetFrames()));
    if (moved == tc.GetFrames()) continue;
    SetStartTime(r, CTimecode(moved, nMode));
    if (!first) first = r;
    last = r;
  }
  if (first) {
    SetModifiedFlag(true);
    NotifyRows(DocumentChange::Kind::RowsChanged, -1, first, last - first + 1);
  }
  return true;
}

bool CQuilloDoc::SortByTimeCode() {
  CGridData* program = GetProgram();
  if (!program) return false;
  const int n = program->GetRowCount();
  // The captions: [first row, last row] spans with their start frames; the lead-in without a start stays.
  struct Span {
    int nFirst, nLast;
    int64_t nStart;
  };
  std::vector<Span> spans;
  int lead = 0;
  for (int r = 1; r <= n; ++r) {
    CTimecode tc;
    if (GetStartTime(r, tc))
      spans.push_back({r, r, tc.GetFrames()});
    else if (spans.empty())
      lead = r;
    else
      spans.back().nLast = r;
  }
  if (std::is_sorted(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.nStart < b.nStart; }))
    return false;
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.nStart < b.nStart; });
  std::vector<std::unique_ptr<CGridRow>> rows;
  rows.reserve(static_cast<size_t>(n));
  program->RemoveRows(1, n, &rows);
  auto put = [&](int r) { program->InsertRowObject(program->GetRowCount() + 1, std::move(rows[static_cast<size_t>(r - 1)])); };
  for (int r = 1; r <= lead; ++r) put(r);
  for (const Span& s : spans)
    for (int r = s.nFirst; r <= s.nLast; ++r) put(r);
  SetModifiedFlag(true);
  NotifyRows(DocumentChange::Kind::RowsChanged, -1, 1, n);
  return true;
}
