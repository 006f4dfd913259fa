// Trigger accessors of the caption document: rows refer to entries of their program's WebTV, Wink and
// V-chip pools by id (see CQuilloDoc.h).
#include "document/CQuilloDoc.h"

#include "platform/TextEncoding.h"

namespace {

// The stored rating is the position in its table, so reordering or inserting names would change
// what existing triggers show.
const char* const kMpaaNames[] = {"N/A", "G", "PG", "PG-13", "R", "NC-17", "X", "Not Rated"};
const char* const kTvNames[] = {"N/A", "TV-Y", "TV-Y7", "TV-G", "TV-PG", "TV-14", "TV-MA"};
const char* const kCanEngNames[] = {"E", "C", "C8+", "G", "PG", "14+", "18+"};
const char* const kCanFreNames[] = {"E", "G", "8 ans+", "13 ans+", "16 ans+", "18 ans+"};

// The bound N is deduced from the array, so it follows the table when names are added. A rating
// below 0 or past the end gives "?", for example 7 in the seven TV names.
template <size_t N>
const char* NameOf(const char* const (&names)[N], int n) {
  return n >= 0 && static_cast<size_t>(n) < N ? names[n] : "?";
}

}  // namespace

// w is written only when the row exists; the other getters here with an output parameter also
// leave it alone when they themselves find no row.
bool CQuilloDoc::GetWebTVLink(int nRow, uint16_t& w) const {
  const CGridRow* r = Row(nRow);
  if (!r) return false;
  w = r->m_wWebTVLink;
  return true;
}

bool CQuilloDoc::SetWebTVLink(int nRow, uint16_t w) { return Prog(-1)->SetWebTvLinkIndex(nRow, w); }

bool CQuilloDoc::GetWebTVLinkText(int nRow, std::u16string& s) const { return Prog(-1)->GetWebTvLinkText(nRow, s); }

std::u16string CQuilloDoc::GetWebTVLinkDisplayText(int nRow) const {
  std::u16string link;
  if (!GetWebTVLinkText(nRow, link)) return {};
  // The column shows the address between the angle brackets.
  size_t a = link.find(u'<');
  // The closing bracket is searched only after the opening one, so a stray ">" earlier in the text
  // is passed over. "<abc>[x]" shows "abc"; without a complete pair the whole link text is shown.
  size_t b = a == std::u16string::npos ? std::u16string::npos : link.find(u'>', a + 1);
  if (a != std::u16string::npos && b != std::u16string::npos) return link.substr(a + 1, b - a - 1);
  return link;
}

// The pointer leads into the program's own pool, so the caller must not delete it; it is null when
// there is no such program.
CWebTVTriggerList* CQuilloDoc::GetWebTVTriggerList(int nProgram) {
  CGridData* g = Prog(nProgram);
  return g ? &g->m_webTVTriggers : nullptr;
}

bool CQuilloDoc::GetWinkTriggers(int nRow, std::vector<uint16_t>& ids, int nProgram) const {
  const CGridRow* r = Row(nRow, nProgram);
  if (!r) return false;
  ids = r->m_vecWinkTriggers;
  return true;
}

std::u16string CQuilloDoc::GetWinkColumnText(int nRow) const {
  const CGridRow* r = Row(nRow);
  return r ? FormatWordList(r->m_vecWinkTriggers) : std::u16string();
}

// Replaces the whole id list of the row. Every character that is not a digit ends a number, so
// "12, 0 70000;5" stores 12 and 5, and a text without digits empties the list. The ids are not
// looked up in the Wink pool.
bool CQuilloDoc::SetWinkTriggersText(int nRow, const std::u16string& s) {
  CGridRow* r = Row(nRow);
  if (!r) return false;
  std::vector<uint16_t> ids;
  uint32_t v = 0;
  bool inNumber = false;
  auto flush = [&] {
    // Zero and numbers that do not fit 16 bits are dropped rather than truncated to some other id.
    if (inNumber && v > 0 && v <= 0xFFFF) ids.push_back(static_cast<uint16_t>(v));
    v = 0;
    inNumber = false;
  };
  for (char16_t c : s) {
    if (c >= u'0' && c <= u'9') {
      // Digits stop being added once v passes 0xFFFFF, which keeps a long run of digits from
      // overflowing 32 bits. By then v is beyond 0xFFFF, so flush drops it anyway.
      if (v <= 0xFFFFF) v = v * 10 + static_cast<uint32_t>(c - u'0');
      inNumber = true;
    } else {
      flush();
    }
  }
  // A number at the very end of the text has no separator after it to store it.
  flush();
  r->m_vecWinkTriggers = std::move(ids);
  return true;
}

CWinkTriggerList* CQuilloDoc::GetWinkTriggerList(int nProgram) {
  CGridData* g = Prog(nProgram);
  return g ? &g->m_winkTriggers : nullptr;
}

const CWinkTriggerList* CQuilloDoc::GetWinkTriggerList(int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g ? &g->m_winkTriggers : nullptr;
}

bool CQuilloDoc::GetVChipTrigger(int nRow, uint16_t& w) const {
  const CGridRow* r = Row(nRow);
  if (!r) return false;
  w = r->m_wVChipTrigger;
  return true;
}

// The id is stored without a look into the pool; for an id the pool does not hold,
// GetVChipColumnText shows nothing.
bool CQuilloDoc::SetVChipTrigger(int nRow, uint16_t w) {
  CGridRow* r = Row(nRow);
  if (!r) return false;
  r->m_wVChipTrigger = w;
  return true;
}

std::u16string CQuilloDoc::GetVChipColumnText(int nRow) const {
  const CGridRow* r = Row(nRow);
  if (!r || r->m_wVChipTrigger == 0) return {};
  const CVChipTrigger* t = Prog(-1)->m_vchipTriggers.FindById(r->m_wVChipTrigger);
  if (!t) return {};
  std::string s;
  switch (t->m_nRatingSystem) {
    case kVChipMpaa: s = std::string("MPAA ") + NameOf(kMpaaNames, t->m_nMpaaRating); break;
    // Content flags are shown for this system only. Bits 0 to 3 stand for V, A, S and D: rating 5
    // with flags 5 (bits 0 and 2) gives "TV-14 (V,S)".
    case kVChipUsTv: {
      s = NameOf(kTvNames, t->m_nTVRating);
      std::string flags;
      static const char kLetters[] = {'V', 'A', 'S', 'D'};
      for (int b = 0; b < 4; ++b) {
        if (t->m_wContentFlags & (1u << b)) {
          if (!flags.empty()) flags += ',';
          flags += kLetters[b];
        }
      }
      if (!flags.empty()) s += " (" + flags + ")";
      break;
    }
    case kVChipCanadianEnglish: s = std::string("CE ") + NameOf(kCanEngNames, t->m_nCanEngRating); break;
    // Any rating system without a case of its own ends up here too and is shown with the "CF"
    // prefix.
    default: s = std::string("CF ") + NameOf(kCanFreNames, t->m_nCanFreRating); break;
  }
  return AsciiToUtf16(s);
}

// False means there is no trigger to read; a trigger with no flags set returns true with w 0.
bool CQuilloDoc::GetVChipContentFlags(int nRow, uint16_t& w) const {
  const CGridRow* r = Row(nRow);
  if (!r || r->m_wVChipTrigger == 0) return false;
  const CVChipTrigger* t = Prog(-1)->m_vchipTriggers.FindById(r->m_wVChipTrigger);
  if (!t) return false;
  w = t->m_wContentFlags;
  return true;
}

namespace {

// Changes one part of a row's V-chip trigger: the row is re-pointed to an equal trigger of the pool, or to
// a new entry with the lowest free id.
template <typename F>
bool ChangeVChip(CGridRow* r, CVChipTriggerList& pool, F change) {
  if (!r) return false;
  CVChipTrigger t;
  // The edit is made on a copy because several rows may refer to one pool entry, and changing it
  // in place would change them all. A row whose id is not in the pool starts from a default
  // trigger.
  if (const CVChipTrigger* cur = pool.FindById(r->m_wVChipTrigger)) t = *cur;
  change(t);
  uint16_t id = 0;
  // When the pool cannot supply an entry, the row keeps its old id and trigger.
  if (!pool.FindOrAdd(t, id)) return false;
  r->m_wVChipTrigger = id;
  return true;
}

}  // namespace

// This setter and the five below differ only in the field they change, and ChangeVChip does the
// rest. The value is not checked against the name tables, so one outside them is stored and shows
// as "?" in the column.
bool CQuilloDoc::SetVChipRatingSystem(int nRow, uint16_t w) {
  return ChangeVChip(Row(nRow), Prog(-1)->m_vchipTriggers, [&](CVChipTrigger& t) { t.m_nRatingSystem = static_cast<int16_t>(w); });
}
bool CQuilloDoc::SetVChipTVRating(int nRow, uint16_t w) {
  return ChangeVChip(Row(nRow), Prog(-1)->m_vchipTriggers, [&](CVChipTrigger& t) { t.m_nTVRating = static_cast<int16_t>(w); });
}
bool CQuilloDoc::SetVChipMpaaRating(int nRow, uint16_t w) {
  return ChangeVChip(Row(nRow), Prog(-1)->m_vchipTriggers, [&](CVChipTrigger& t) { t.m_nMpaaRating = static_cast<int16_t>(w); });
}
bool CQuilloDoc::SetVChipCanEngRating(int nRow, uint16_t w) {
  return ChangeVChip(Row(nRow), Prog(-1)->m_vchipTriggers, [&](CVChipTrigger& t) { t.m_nCanEngRating = static_cast<int16_t>(w); });
}
bool CQuilloDoc::SetVChipCanFreRating(int nRow, uint16_t w) {
  return ChangeVChip(Row(nRow), Prog(-1)->m_vchipTriggers, [&](CVChipTrigger& t) { t.m_nCanFreRating = static_cast<int16_t>(w); });
}
bool CQuilloDoc::SetVChipContentFlags(int nRow, uint16_t w) {
  return ChangeVChip(Row(nRow), Prog(-1)->m_vchipTriggers, [&](CVChipTrigger& t) { t.m_wContentFlags = w; });
}

// Finds the unbroken run of rows around nRow that carry the same trigger id. With ids 0, 3, 3, 3,
// 0, 3 in rows 1 to 6, row 3 gives 2 to 4; row 6 is a run of its own. The outputs are untouched
// when the row has no trigger.
bool CQuilloDoc::GetVChipProgramRange(int nRow, int& nFirst, int& nLast) const {
  const CGridData* g = Prog(-1);
  const CGridRow* r = g->GetRow(nRow);
  if (!r || r->m_wVChipTrigger == 0) return false;
  const uint16_t id = r->m_wVChipTrigger;
  // Rows count from 1, and both loops test the bound before they read the neighbour, so no row
  // before the first or after the last is dereferenced.
  int first = nRow, last = nRow;
  while (first > 1 && g->GetRow(first - 1)->m_wVChipTrigger == id) --first;
  while (last < g->GetRowCount() && g->GetRow(last + 1)->m_wVChipTrigger == id) ++last;
  nFirst = first;
  nLast = last;
  return true;
}

uint16_t CQuilloDoc::GetVChipSendOptions() const { return Prog(-1)->m_vchipTriggers.m_wSendOptions; }

CVChipTriggerList* CQuilloDoc::GetVChipTriggerList(int nProgram) {
  CGridData* g = Prog(nProgram);
  return g ? &g->m_vchipTriggers : nullptr;
}

const CVChipTriggerList* CQuilloDoc::GetVChipTriggerList(int nProgram) const {
  const CGridData* g = Prog(nProgram);
  return g ? &g->m_vchipTriggers : nullptr;
}
