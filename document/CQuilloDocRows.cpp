// Row accessors of the caption document: the current program's rows, their text, times, layout, marks and
// word counts (see CQuilloDoc.h).
#include "document/CQuilloDoc.h"

#include <algorithm>

// A program that does not exist counts as having no rows.
int CQuilloDoc::GetRowCount(int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g ? g->GetRowCount() : 0;
}

CGridRow* CQuilloDoc::GetRow(int nRow) { return Row(nRow); }
const CGridRow* CQuilloDoc::GetRow(int nRow) const { return Row(nRow); }

CGridRow* CQuilloDoc::AddRow() {
  CGridRow* r = Prog(-1)->AddRow();
  // The count is read after the row was added, so it is the number of the new last row.
  if (r) NotifyRows(DocumentChange::Kind::RowsInserted, -1, GetRowCount(), 1);
  return r;
}

bool CQuilloDoc::AppendEmptyRow() {
  const bool ok = Prog(-1)->AppendEmptyRow();
  if (ok) NotifyRows(DocumentChange::Kind::RowsInserted, -1, GetRowCount(), 1);
  return ok;
}

bool CQuilloDoc::InsertRows(int nRow, int nCount, int) {
  const int before = GetRowCount();
  const bool ok = Prog(-1)->InsertRows(nRow, nCount);
  // The reported position is brought into the range from 1 to one past the old last row: with 10
  // rows, a request for row 50 is reported as 11 and one for row 0 as 1. The reported count is the
  // actual growth, which is why the old count is taken before the insert.
  if (ok) NotifyRows(DocumentChange::Kind::RowsInserted, -1, std::min(std::max(nRow, 1), before + 1), GetRowCount() - before);
  return ok;
}

// The caller gives up ownership of pRow by the call itself, whether or not the insert succeeds.
bool CQuilloDoc::InsertRowObject(int nRow, std::unique_ptr<CGridRow> pRow, int) {
  const int before = GetRowCount();
  const bool ok = Prog(-1)->InsertRowObject(nRow, std::move(pRow));
  if (ok) NotifyRows(DocumentChange::Kind::RowsInserted, -1, std::min(std::max(nRow, 1), before + 1), GetRowCount() - before);
  return ok;
}

// The rows are first collected in a local list, whose size gives the count for the notice. They
// are handed over only when bDelete is false and pRemoved is given; otherwise they are destroyed
// on return.
bool CQuilloDoc::RemoveRows(int nFirst, int nLast, bool bDelete, int,
                            std::vector<std::unique_ptr<CGridRow>>* pRemoved) {
  std::vector<std::unique_ptr<CGridRow>> removed;
  bool ok = Prog(-1)->RemoveRows(nFirst, nLast, &removed);
  if (ok) NotifyRows(DocumentChange::Kind::RowsRemoved, -1, nFirst, static_cast<int>(removed.size()));
  if (!bDelete && pRemoved) {
    // Rows are appended in order, so entries already in the caller's list stay in front.
    for (auto& r : removed) pRemoved->push_back(std::move(r));
  }
  return ok;
}

bool CQuilloDoc::GetRowText(int nRow, std::string& strRtf, int nProgram, int) const {
  const CGridData* g = Prog(nProgram);
  return g && g->GetRowText(nRow, strRtf);
}

// The pointer refers to the text inside the row itself, so it must not be kept after that row is
// removed. It is null when the program or row does not exist.
const CRowText* CQuilloDoc::GetRowTextRef(int nRow, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  const CGridRow* r = g ? g->GetRow(nRow) : nullptr;
  return r ? &r->m_strText : nullptr;
}

bool CQuilloDoc::SetRowText(int nRow, const std::string& strRtf, int nProgram) {
  CGridData* g = Prog(nProgram);
  // The test of g comes first, so a missing program reaches RowChanged as a failed change and is
  // not dereferenced. The other setters that take a program do the same.
  return RowChanged(g && g->SetRowText(nRow, strRtf, true), nRow, nProgram);
}

bool CQuilloDoc::SetRowContent(int nRow, const CRichTextContent& content, int nProgram) {
  CGridData* g = Prog(nProgram);
  return RowChanged(g && g->SetRowContent(nRow, content), nRow, nProgram);
}

// Differs from SetRowText only in the false passed to the grid and in working on the current
// program alone.
bool CQuilloDoc::SetRowTextRaw(int nRow, const std::string& strRtf) {
  return RowChanged(Prog(-1)->SetRowText(nRow, strRtf, false), nRow);
}

// The text stays as it is when there is no text service or nothing to normalise.
void CQuilloDoc::NormalizeRowText(std::string& strRtf) const {
  if (m_pTextService && !strRtf.empty()) strRtf = m_pTextService->NormalizeRtf(strRtf);
}

bool CQuilloDoc::GetRowPlainText(int nRow, std::u16string& strText, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g && g->GetRowPlainText(nRow, strText);
}

bool CQuilloDoc::IsRichTextEmpty(const std::string& strRtf) const { return Prog(-1)->IsRichTextEmpty(strRtf); }

// The list is reset to 15 entries whatever the text holds, so callers can index all of them; the
// return value says how many were filled. A missing or empty row returns 0 with 15 empty strings.
int CQuilloDoc::GetRowTextLines(int nRow, std::vector<std::u16string>& lines, int nProgram) const {
  lines.assign(15, std::u16string());
  std::u16string plain;
  if (!GetRowPlainText(nRow, plain, nProgram) || plain.empty()) return 0;
  // Display lines are the hard lines of the text ("\r" ends a paragraph); at most 15.
  int n = 0;
  size_t start = 0;
  while (n < 15) {
    size_t end = plain.find_first_of(u"\r\n", start);
    lines[n++] = plain.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (end == std::u16string::npos) break;
    // "\r\n" is stepped over as one break, while a lone "\r" or "\n" is a break by itself. So
    // "a\r\n\nb" gives three lines: "a", an empty one and "b".
    start = end + ((plain[end] == u'\r' && end + 1 < plain.size() && plain[end + 1] == u'\n') ? 2 : 1);
    // A break at the very end opens no further line: "a\r" is one line.
    if (start >= plain.size()) break;
  }
  return n;
}

bool CQuilloDoc::GetRowNotes(int nRow, std::u16string& s) const {
  const CGridRow* r = Row(nRow);
  if (!r) return false;
  s = r->m_strNotes;
  return true;
}

// Notes are written straight into the row without going through RowChanged, unlike text, times and
// layout. SetModeData works the same way.
bool CQuilloDoc::SetRowNotes(int nRow, const std::u16string& s) {
  CGridRow* r = Row(nRow);
  if (!r) return false;
  r->m_strNotes = s;
  return true;
}

bool CQuilloDoc::GetModeData(int nRow, std::u16string& s) const {
  const CGridRow* r = Row(nRow);
  if (!r) return false;
  s = r->m_strModeData;
  return true;
}

bool CQuilloDoc::SetModeData(int nRow, const std::u16string& s) {
  CGridRow* r = Row(nRow);
  if (!r) return false;
  r->m_strModeData = s;
  return true;
}

bool CQuilloDoc::GetStartTime(int nRow, CTimecode& tc, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  if (!g) {
    // The time code is initialised even when the program is missing, so the caller gets a value in
    // the document's mode along with the false result.
    tc.Init(m_nTimeCodeMode);
    return false;
  }
  return g->GetStartTime(nRow, tc, m_nTimeCodeMode);
}

bool CQuilloDoc::SetStartTime(int nRow, const CTimecode& tc, int nProgram) {
  CGridData* g = Prog(nProgram);
  return RowChanged(g && g->SetStartTime(nRow, tc), nRow, nProgram);
}

bool CQuilloDoc::SetStartTimeText(int nRow, const std::string& strText) {
  return RowChanged(Prog(-1)->SetStartTimeText(nRow, strText), nRow);
}

// Unlike GetStartTime, this leaves tc untouched when the program is missing.
bool CQuilloDoc::GetStopTime(int nRow, CTimecode& tc, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g && g->GetStopTime(nRow, tc, m_nTimeCodeMode);
}

bool CQuilloDoc::GetDuration(int nRow, CTimecode& tc) const { return Prog(-1)->GetDuration(nRow, tc, m_nTimeCodeMode); }

bool CQuilloDoc::GetRowTimes(int nRow, CTimecode& in, CTimecode& out, bool& bHasIn, bool& bHasOut) const {
  // Both times are fetched before the results are combined, so that a missing start time does not
  // keep the stop time and its flag from being filled in.
  bHasIn = GetStartTime(nRow, in);
  bHasOut = GetStopTime(nRow, out);
  return bHasIn && bHasOut;
}

// For a missing program the row itself is returned, as if it were a caption of one row.
// GetCaptionLastRow does the same.
int CQuilloDoc::GetCaptionFirstRow(int nRow, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g ? g->GetCaptionFirstRow(nRow) : nRow;
}

int CQuilloDoc::GetCaptionLastRow(int nRow, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g ? g->GetCaptionLastRow(nRow) : nRow;
}

// The start time is that of nRow as given, not of the caption's first row, and a failure to read
// it does not show in the result.
int CQuilloDoc::GetCaptionLastRow(int nRow, CTimecode& start, int nProgram) const {
  GetStartTime(nRow, start, nProgram);
  return GetCaptionLastRow(nRow, nProgram);
}

bool CQuilloDoc::GetRollUpCaptionLines(int nRow, int& nFirst, int& nLast, std::vector<int>& lines) const {
  return Prog(-1)->GetRollUpCaptionLines(nRow, nFirst, nLast, lines);
}

bool CQuilloDoc::FindRowAtTime(const CTimecode& tc, int& nFirst, int& nLast, CTimecode& start, CTimecode& stop,
                               int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g && g->FindRowAtTime(tc, nFirst, nLast, start, stop, m_nTimeCodeMode);
}

bool CQuilloDoc::GetHorzPos(int nRow, float& f, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g && g->GetHorzPos(nRow, f);
}
bool CQuilloDoc::SetHorzPos(int nRow, float f) { return RowChanged(Prog(-1)->SetHorzPos(nRow, f), nRow); }
bool CQuilloDoc::GetVertPos(int nRow, float& f, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g && g->GetVertPos(nRow, f);
}
bool CQuilloDoc::SetVertPos(int nRow, float f) { return RowChanged(Prog(-1)->SetVertPos(nRow, f), nRow); }
bool CQuilloDoc::GetJustify(int nRow, int16_t& n, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g && g->GetJustify(nRow, n);
}
bool CQuilloDoc::SetJustify(int nRow, int16_t n) { return RowChanged(Prog(-1)->SetJustify(nRow, n), nRow); }
bool CQuilloDoc::GetDisplayMode(int nRow, uint16_t& nMode, int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g && g->GetDisplayMode(nRow, nMode);
}
bool CQuilloDoc::SetDisplayMode(int nRow, uint16_t nMode, int nProgram) {
  CGridData* g = Prog(nProgram);
  return RowChanged(g && g->SetDisplayMode(nRow, nMode), nRow, nProgram);
}

// One field of a row of the current program: the getter copies it out, the setter stores it.
#define QUILLO_ROW_FIELD(Get, Set, Type, member)        \
  bool CQuilloDoc::Get(int nRow, Type& v) const {       \
    const CGridRow* r = Row(nRow);                      \
    if (!r) return false;                               \
    v = r->member;                                      \
    return true;                                        \
  }                                                     \
  bool CQuilloDoc::Set(int nRow, Type v) {              \
    CGridRow* r = Row(nRow);                            \
    if (!r) return false;                               \
    r->member = v;                                      \
    return RowChanged(true, nRow);                      \
  }
// For a row that does not exist, the getters leave v untouched and the setters store nothing; both
// return false. The setters call RowChanged even when the new value equals the old one.
QUILLO_ROW_FIELD(GetCodiFont, SetCodiFont, uint16_t, m_wCodiFont)
QUILLO_ROW_FIELD(GetBackground, SetBackground, uint32_t, m_dwBackground)
QUILLO_ROW_FIELD(GetTimingFlags, SetTimingFlags, uint16_t, m_wTimingFlags)
QUILLO_ROW_FIELD(GetRowMarks, SetRowMarks, uint16_t, m_wRowMarks)
QUILLO_ROW_FIELD(GetQcErrorMark, SetQcErrorMark, bool, m_bQcErrorMark)
#undef QUILLO_ROW_FIELD

bool CQuilloDoc::GetRowBackground(int nRow, int& nType, int& nValue, int nProgram) const {
  const CGridRow* r = Row(nRow, nProgram);
  if (!r) return false;
  // The type stays at its own bit position, so it can be given back to SetRowBackgroundType
  // unchanged. The translucency is shifted down by 12 bits.
  nType = static_cast<int>(r->m_dwBackground & kBackgroundTypeMask);
  nValue = static_cast<int>((r->m_dwBackground & kBackgroundTranslucencyMask) >> 12);
  return true;
}

// Builds the word without storing it: only the type bits are replaced, and bits of nNewType
// outside the type mask are dropped. A row that does not exist counts as 0.
uint32_t CQuilloDoc::GetRowBackgroundWord(int nRow, int nNewType) const {
  const CGridRow* r = Row(nRow);
  uint32_t w = r ? r->m_dwBackground : 0;
  return (w & ~kBackgroundTypeMask) | (static_cast<uint32_t>(nNewType) & kBackgroundTypeMask);
}

bool CQuilloDoc::SetRowBackgroundType(int nRow, int nType) {
  CGridRow* r = Row(nRow);
  if (!r) return false;
  r->m_dwBackground = GetRowBackgroundWord(nRow, nType);
  return RowChanged(true, nRow);
}

// Mode 0 moves all rows to the bottom and mode 1 all to the top; any other mode picks the nearer
// edge for each row. The values are written directly, without RowChanged.
void CQuilloDoc::SnapVerticalPositions(int nMode) {
  CGridData* g = Prog(-1);
  for (int i = 1; i <= g->GetRowCount(); ++i) {
    CGridRow* r = g->GetRow(i);
    float& v = r->m_fVertPos;
    switch (nMode) {
      case 0: v = kPosBottomRight; break;
      case 1: v = kPosTopLeft; break;
      default:
        // The bottom position is checked first so that it stays put whatever its numeric value is.
        if (v == kPosBottomRight) break;
        // The centre and exactly 0.5 go to the top. Row 9, stored as 8/15 or about 0.53, goes to
        // the bottom, while a negative value other than the centre is left as it is.
        if (v == kPosCentre || (v >= 0.0f && v <= 0.5f)) v = kPosTopLeft;
        else if (v > 0.5f) v = kPosBottomRight;
        break;
    }
  }
}

// Zero is the value FindNextUncheckedRow searches for, so this puts every row of the program back
// in its path.
void CQuilloDoc::ClearTimingFlags() {
  CGridData* g = Prog(-1);
  for (int i = 1; i <= g->GetRowCount(); ++i) g->GetRow(i)->m_wTimingFlags = 0;
}

void CQuilloDoc::InvalidateRowTiming(int nRow) {
  // The row's caption and the captions next to it change their derived timing.
  CGridData* g = Prog(-1);
  // This test must come first, because the loop below uses the rows without checking them.
  if (!g->GetRow(nRow)) return;
  int first = g->GetCaptionFirstRow(nRow);
  int last = g->GetCaptionLastRow(nRow);
  // Going to the row before the caption and then to that row's first caption row takes in the
  // whole previous caption. With captions in rows 3-4 and 5-6, a change in row 6 moves first from
  // 5 to 4 to 3, and last becomes 7, the row after the caption. The limits keep the range inside
  // the grid.
  first = std::max(1, g->GetCaptionFirstRow(std::max(1, first - 1)));
  last = std::min(g->GetRowCount(), last + 1);
  for (int i = first; i <= last; ++i) g->GetRow(i)->m_wTimingFlags = 0;
}

// The search includes nRow itself, so a caller that has not set flags on the found row must pass
// the next row to move on. When nothing is found, nRow is unchanged.
bool CQuilloDoc::FindNextUncheckedRow(int& nRow) const {
  const CGridData* g = Prog(-1);
  for (int i = std::max(1, nRow); i <= g->GetRowCount(); ++i) {
    if (g->GetRow(i)->m_wTimingFlags == 0) {
      nRow = i;
      return true;
    }
  }
  return false;
}

bool CQuilloDoc::GetSendStartTime(int nRow, CTimecode& tc) const {
  const CGridRow* r = Row(nRow);
  if (!r) return false;
  // The row holds only a frame number; the document's current time code mode is applied on
  // reading.
  tc = CTimecode(r->m_nSendStartFrames, m_nTimeCodeMode);
  return true;
}

bool CQuilloDoc::SetSendStartTime(int nRow, const CTimecode& tc) {
  CGridRow* r = Row(nRow);
  if (!r) return false;
  // The mode of tc is not kept: a time at frame 100 reads back as frame 100 in whatever mode the
  // document then has. The send end time is stored the same way.
  r->m_nSendStartFrames = tc.GetFrames();
  return true;
}

bool CQuilloDoc::GetSendEndTime(int nRow, CTimecode& tc) const {
  const CGridRow* r = Row(nRow);
  if (!r) return false;
  tc = CTimecode(r->m_nSendEndFrames, m_nTimeCodeMode);
  return true;
}

bool CQuilloDoc::SetSendEndTime(int nRow, const CTimecode& tc) {
  CGridRow* r = Row(nRow);
  if (!r) return false;
  r->m_nSendEndFrames = tc.GetFrames();
  return true;
}

bool CQuilloDoc::GetConfidence(int nRow, int& n) const {
  const CGridRow* r = Row(nRow);
  if (!r) return false;
  n = r->m_nConfidence;
  return true;
}

bool CQuilloDoc::SetConfidence(int nRow, int n, int nProgram) {
  CGridRow* r = Row(nRow, nProgram);
  if (!r) return false;
  // Values are limited to 0 to 100 rather than refused: 130 is stored as 100 and -5 as 0. False
  // means only that the row does not exist.
  r->m_nConfidence = std::clamp(n, 0, 100);
  return true;
}
