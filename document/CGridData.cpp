// One caption program's row store: rows, text and layout accessors (see CGridData.h). The derived timing
// lives in CGridDataTiming.cpp.
#include "document/CGridData.h"

#include "document/RtfWriter.h"

#include <algorithm>

CGridData::CGridData() = default;
CGridData::~CGridData() = default;

// Row numbers start at 1 and the vector at 0, so row 1 is element 0. The pointer is to the row
// object itself, so it survives insertions that move the vector's storage, but not the removal of
// that row.
CGridRow* CGridData::GetRow(int nRow) { return ValidRow(nRow) ? m_rows.v[nRow - 1].get() : nullptr; }
const CGridRow* CGridData::GetRow(int nRow) const { return ValidRow(nRow) ? m_rows.v[nRow - 1].get() : nullptr; }

CGridRow* CGridData::AddRow() {
  // Copies the whole default row, not just the fields CopyLayoutFrom takes, which is why text and
  // start time are cleared afterwards.
  m_rows.v.push_back(std::make_unique<CGridRow>(m_rowDefaults));
  CGridRow* r = m_rows.v.back().get();
  // The defaults give the layout only.
  r->m_strText.clear();
  r->m_strStartTime.clear();
  return r;
}

bool CGridData::InsertRows(int nRow, int nCount) {
  if (nCount <= 0) return false;
  if (nRow < 1) nRow = 1;
  if (nRow > GetRowCount() + 1) nRow = GetRowCount() + 1;
  // Each new row copies the layout of the row above it (the row defaults at the top of the program).
  CGridRow layout = m_rowDefaults;
  // Row nRow - 1 is element nRow - 2: inserting before row 4 reads element 2, which is row 3.
  if (nRow > 1) layout.CopyLayoutFrom(*m_rows.v[nRow - 2]);
  // The rows are built aside first, so the later rows are shifted once by a single insert instead
  // of once per new row.
  std::vector<std::unique_ptr<CGridRow>> fresh;
  fresh.reserve(nCount);
  for (int i = 0; i < nCount; ++i) {
    auto r = std::make_unique<CGridRow>();
    r->CopyLayoutFrom(layout);
    fresh.push_back(std::move(r));
  }
  m_rows.v.insert(m_rows.v.begin() + (nRow - 1), std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
  return true;
}

// Takes back a row object, such as one handed out by RemoveRows, with its text, start time and
// triggers intact. Positions are clamped as in InsertRows.
bool CGridData::InsertRowObject(int nRow, std::unique_ptr<CGridRow> pRow) {
  if (!pRow) return false;
  if (nRow < 1) nRow = 1;
  if (nRow > GetRowCount() + 1) nRow = GetRowCount() + 1;
  m_rows.v.insert(m_rows.v.begin() + (nRow - 1), std::move(pRow));
  return true;
}

// The bounds may come in either order, and only the upper one is clamped. With 5 rows, 9 and 4
// remove rows 4 and 5, while 0 and 3 remove nothing and return false.
bool CGridData::RemoveRows(int nFirst, int nLast, std::vector<std::unique_ptr<CGridRow>>* pRemoved) {
  if (nFirst > nLast) std::swap(nFirst, nLast);
  if (!ValidRow(nFirst)) return false;
  nLast = std::min(nLast, GetRowCount());
  auto b = m_rows.v.begin() + (nFirst - 1);
  auto e = m_rows.v.begin() + nLast;
  if (pRemoved) {
    // Moving leaves null pointers in the vector until the erase below, so nothing may read these
    // rows in between. The rows are appended in row order to what the caller's list already holds.
    for (auto it = b; it != e; ++it) pRemoved->push_back(std::move(*it));
  }
  m_rows.v.erase(b, e);
  return true;
}

void CGridData::RemoveAllRows() { m_rows.v.clear(); }

void CGridData::Clear(int nRows) {
  // The assignment below resets every member, including the service pointer, so the pointer is
  // carried across it. The row defaults and time-code mode are reset too, before AddRow uses them.
  IRichTextService* service = m_pTextService;
  *this = CGridData();
  m_pTextService = service;
  for (int i = 0; i < nRows; ++i) AddRow();
}

bool CGridData::GetRowText(int nRow, std::string& strRtf) const {
  const CGridRow* r = GetRow(nRow);
  if (!r) return false;
  strRtf = r->m_strText;
  return true;
}

std::string IRichTextService::ContentToRtf(const CRichTextContent& content) {
  return NormalizeRtf(CRtfWriter::Write(content));
}

// The text is moved from only when it is stored as given. An invalid row or the normalising path
// leaves the caller's string untouched.
bool CGridData::SetRowText(int nRow, std::string&& strRtf, bool bNormalize) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  if (bNormalize && m_pTextService && !strRtf.empty()) {
    r->m_strText = m_pTextService->NormalizeRtf(strRtf);
  } else {
    r->m_strText = std::move(strRtf);
  }
  return true;
}

bool CGridData::SetRowContent(int nRow, const CRichTextContent& content) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  // The written RTF is never empty, so a program with a text service always normalises it.
  r->m_strText = m_pTextService ? m_pTextService->ContentToRtf(content) : CRtfWriter::Write(content);
  return true;
}

bool CGridData::SetRowText(int nRow, const std::string& strRtf, bool bNormalize) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  if (bNormalize && m_pTextService && !strRtf.empty()) {
    r->m_strText = m_pTextService->NormalizeRtf(strRtf);
  } else {
    r->m_strText = strRtf;
  }
  return true;
}

bool CGridData::GetRowPlainText(int nRow, std::u16string& strText) const {
  const CGridRow* r = GetRow(nRow);
  if (!r) return false;
  // Success means only that the row exists: without a service or without text the result is an
  // empty string.
  strText = (m_pTextService && !r->m_strText.empty()) ? m_pTextService->RtfToPlain(r->m_strText) : std::u16string();
  return true;
}

bool CGridData::IsRichTextEmpty(const std::string& strRtf) const {
  if (strRtf.empty() || !m_pTextService) return true;
  return IsPlainTextEmpty(m_pTextService->RtfToPlain(strRtf));
}

bool CGridData::IsPlainTextEmpty(std::u16string_view text) {
  for (char16_t c : text) {
    // 0xA0 is the no-break space. Other Unicode spaces count as visible, and an empty text passes
    // as empty.
    if (c != u' ' && c != u'\r' && c != u'\n' && c != u'\t' && c != 0xA0) return false;
  }
  return true;
}

bool CGridData::GetDisplayMode(int nRow, uint16_t& nMode) const {
  const CGridRow* r = GetRow(nRow);
  if (!r) return false;
  nMode = r->GetDisplayMode();
  return true;
}

// Captions are grouped on demand by start time and display mode, so a new mode can split or join
// captions at the next query.
bool CGridData::SetDisplayMode(int nRow, uint16_t nMode) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  r->m_nDisplayMode = nMode;
  return true;
}

bool CGridData::GetHorzPos(int nRow, float& f) const {
  const CGridRow* r = GetRow(nRow);
  if (!r) return false;
  f = r->m_fHorzPos;
  return true;
}

bool CGridData::SetHorzPos(int nRow, float f) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  r->m_fHorzPos = f;
  return true;
}

bool CGridData::GetVertPos(int nRow, float& f) const {
  const CGridRow* r = GetRow(nRow);
  if (!r) return false;
  f = r->m_fVertPos;
  return true;
}

bool CGridData::SetVertPos(int nRow, float f) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  r->m_fVertPos = f;
  return true;
}

bool CGridData::GetJustify(int nRow, int16_t& n) const {
  const CGridRow* r = GetRow(nRow);
  if (!r) return false;
  n = r->m_nJustify;
  return true;
}

bool CGridData::SetJustify(int nRow, int16_t n) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  r->m_nJustify = n;
  return true;
}

bool CGridData::GetWebTvLinkText(int nRow, std::u16string& strText) const {
  // Unlike the other getters, this one empties the out-value even when it fails. Id 0 means the
  // row has no link.
  strText.clear();
  const CGridRow* r = GetRow(nRow);
  if (!r || r->m_wWebTVLink == 0) return false;
  strText = m_webTVTriggers.GetLinkText(r->m_wWebTVLink);
  return !strText.empty();
}

bool CGridData::SetWebTvLinkIndex(int nRow, uint16_t wId) {
  CGridRow* r = GetRow(nRow);
  if (!r) return false;
  r->m_wWebTVLink = wId;
  return true;
}

void CGridData::DropDanglingTriggerIds() {
  for (auto& r : m_rows.v) {
    if (r->m_wWebTVLink && !m_webTVTriggers.FindById(r->m_wWebTVLink)) r->m_wWebTVLink = 0;
    if (r->m_wVChipTrigger && !m_vchipTriggers.FindById(r->m_wVChipTrigger)) r->m_wVChipTrigger = 0;
    if (r->m_vecWinkTriggers.empty()) continue;
    // Keeps the order of the surviving ids: 3, 0, 7 with only 7 in the pool becomes 7.
    r->m_vecWinkTriggers.Edit([&](std::vector<uint16_t>& w) {
      w.erase(std::remove_if(w.begin(), w.end(), [&](uint16_t id) { return id == 0 || !m_winkTriggers.FindById(id); }),
              w.end());
    });
  }
}
