// The rich-edit control model of caption text.
#include "document/CRichEditCtrlU.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace {

// CR LF and LF become the model's paragraph mark.
std::u16string ToModelText(const std::u16string& text) {
  std::u16string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // The CR of a CR LF pair is skipped and its LF then becomes the single mark, while a lone CR
    // already is one. "a\r\nb\nc" gives "a\rb\rc". Converting a converted text again changes
    // nothing, which lets ReplaceSel pass its result through ReplaceRange.
    if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    s.push_back(u == u'\n' ? u'\r' : u);
  }
  return s;
}

}  // namespace

CRichEditCtrlU::CRichEditCtrlU() : m_cfDefault(DefaultCaptionCharFormat()) { m_c.Clear(m_cfDefault); }

// Keeps only the id; the style is ignored and the result is always true.
bool CRichEditCtrlU::Create(uint32_t dwStyle, uint32_t nID) {
  m_nID = nID;
  return true;
}

// For changes of the text itself. Format and alignment setters set only m_bModified, because line
// breaks depend on nothing but text and layout width.
void CRichEditCtrlU::Changed() {
  m_bLinesValid = false;
  m_bModified = true;
}

// A negative position goes to the end, not to the start: with 10 units, both -1 and 15 give 10.
long CRichEditCtrlU::ClampPos(long p) const {
  long n = GetTextLengthEx();
  if (p < 0 || p > n) return n;
  return p;
}

void CRichEditCtrlU::SetTextEx(const std::u16string& text) {
  // Read before Clear replaces the content. The first paragraph's alignment is then given to every
  // paragraph of the new text.
  uint16_t align = m_c.paraAlign.empty() ? PFA_LEFT : m_c.paraAlign[0];
  m_c.Clear(m_cfDefault, align);
  std::u16string s = ToModelText(text);
  // The limit counts model units, so it is applied after the conversion, where CR LF has become
  // one unit.
  if (m_nLimit > 0 && static_cast<long>(s.size()) > m_nLimit) s.resize(static_cast<size_t>(m_nLimit));
  uint32_t f = m_c.formats.Add(m_cfDefault);
  m_c.text = std::move(s);
  m_c.charFormat.assign(m_c.text.size(), f);
  // Keeps the rule the whole class relies on: charFormat has one entry per text unit, and
  // paraAlign has one per paragraph, which is the number of marks plus one. An empty text still
  // has one paragraph.
  m_c.paraAlign.assign(std::count(m_c.text.begin(), m_c.text.end(), u'\r') + 1, align);
  m_nSelStart = m_nSelEnd = 0;
  m_bTypingSet = false;
  Changed();
}

// Takes the content as it is, without applying the text limit or rebuilding the parallel arrays.
// The caller must pass one format index per unit and one alignment per paragraph, or later edits
// index out of step.
void CRichEditCtrlU::SetContent(CRichTextContent content) {
  m_c = std::move(content);
  m_nSelStart = m_nSelEnd = 0;
  m_bTypingSet = false;
  Changed();
}

// The range is half-open, [nFirst, nLast). A negative nLast means the end of the text; an empty or
// reversed range gives an empty string.
std::u16string CRichEditCtrlU::GetTextRange(long nFirst, long nLast) const {
  long n = GetTextLengthEx();
  if (nFirst < 0) nFirst = 0;
  if (nLast < 0 || nLast > n) nLast = n;
  if (nFirst >= nLast) return {};
  return m_c.text.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nLast - nFirst));
}

// A negative start puts the caret at the end, a negative end reaches to the end, and reversed ends
// are swapped. With 10 units, (4, -1) selects 4 to 10 and (7, 3) selects 3 to 7.
void CRichEditCtrlU::SetSel(long nStartChar, long nEndChar) {
  long n = GetTextLengthEx();
  if (nStartChar == 0 && nEndChar == -1) {
    m_nSelStart = 0;
    m_nSelEnd = n;
  } else if (nStartChar < 0) {
    m_nSelStart = m_nSelEnd = n;
  } else {
    long s = std::min(nStartChar, n);
    long e = nEndChar < 0 ? n : std::min(nEndChar, n);
    if (s > e) std::swap(s, e);
    m_nSelStart = s;
    m_nSelEnd = e;
  }
  // A typing format belongs to the caret it was set at, so any new selection drops it.
  m_bTypingSet = false;
}

void CRichEditCtrlU::GetSel(long& nStartChar, long& nEndChar) const {
  nStartChar = m_nSelStart;
  nEndChar = m_nSelEnd;
}

std::u16string CRichEditCtrlU::GetSelText() const { return GetTextRange(m_nSelStart, m_nSelEnd); }

// Chooses the format for new text: one set explicitly at the caret wins, then endFormat for an
// empty text, then the first selected unit, then the unit before the caret. At position 0 nothing
// stands before the caret, so the first unit is used.
CHARFORMAT2W CRichEditCtrlU::TypingFormat() const {
  if (m_bTypingSet) return m_cfTyping;
  if (m_c.text.empty()) return m_c.endFormat;
  long p = m_nSelStart;
  if (m_nSelEnd > m_nSelStart) return m_c.FormatAt(static_cast<size_t>(p));
  if (p > 0) return m_c.FormatAt(static_cast<size_t>(p - 1));
  return m_c.FormatAt(0);
}

// Any position outside the text, negative ones too, gives the format of the last unit, or
// endFormat when there is none.
CHARFORMAT2W CRichEditCtrlU::GetCharFormatAt(long nPos) const {
  if (nPos < 0 || nPos >= GetTextLengthEx()) {
    if (m_c.text.empty()) return m_c.endFormat;
    return m_c.FormatAt(m_c.text.size() - 1);
  }
  return m_c.FormatAt(static_cast<size_t>(nPos));
}

void CRichEditCtrlU::ReplaceSel(const std::u16string& text, bool) {
  // Taken before the replacement, since it is read from the selected text that is about to go.
  CHARFORMAT2W cf = TypingFormat();
  std::u16string s = ToModelText(text);
  if (m_nLimit > 0) {
    // The selected units count as free because they are replaced. With a limit of 10, a length of
    // 9 and 3 units selected, 4 may be inserted. A longer text is cut, not refused.
    long room = m_nLimit - (GetTextLengthEx() - (m_nSelEnd - m_nSelStart));
    if (room < 0) room = 0;
    if (static_cast<long>(s.size()) > room) s.resize(static_cast<size_t>(room));
  }
  long start = m_nSelStart;
  ReplaceRange(m_nSelStart, m_nSelEnd, s, cf);
  m_nSelStart = m_nSelEnd = start + static_cast<long>(s.size());
  m_bTypingSet = false;
}

// A paragraph's number is the count of marks before the position, so a caret directly before a
// mark still belongs to the paragraph that mark ends.
int CRichEditCtrlU::ParagraphOf(long pos) const {
  const long len = GetTextLengthEx();
  long n = std::clamp<long>(pos, 0, len);
  // Count the marks on the shorter side, so that typing or appending at the end of a long text stays cheap.
  if (n <= len / 2) return static_cast<int>(std::count(m_c.text.begin(), m_c.text.begin() + n, u'\r'));
  // The size of paraAlign minus one is the total of marks; taking away those after the position
  // leaves those before it. With 3 paragraphs and 1 mark after, the result is 1.
  long after = static_cast<long>(std::count(m_c.text.begin() + n, m_c.text.end(), u'\r'));
  return static_cast<int>(static_cast<long>(m_c.paraAlign.size()) - 1 - after);
}

// The common path for inserting, deleting and replacing. It neither applies the text limit nor
// moves the selection; ReplaceSel does both around it.
void CRichEditCtrlU::ReplaceRange(long nFirst, long nLast, const std::u16string& text, const CHARFORMAT2W& cf) {
  long n = GetTextLengthEx();
  nFirst = std::clamp<long>(nFirst, 0, n);
  nLast = std::clamp<long>(nLast, 0, n);
  if (nFirst > nLast) std::swap(nFirst, nLast);
  std::u16string s = ToModelText(text);
  // The paragraph and the marks to be removed are counted on the old text, so this must come
  // before the replacement.
  int pf = ParagraphOf(nFirst);
  int removedMarks = static_cast<int>(std::count(m_c.text.begin() + nFirst, m_c.text.begin() + nLast, u'\r'));
  int addedMarks = static_cast<int>(std::count(s.begin(), s.end(), u'\r'));
  // The last paragraph touched decides the alignment. Deleting the mark between a left paragraph 0
  // and a centred paragraph 1 leaves one centred paragraph.
  uint16_t align = m_c.paraAlign[static_cast<size_t>(pf + removedMarks)];
  uint32_t f = m_c.formats.Add(cf);

  m_c.text.replace(static_cast<size_t>(nFirst), static_cast<size_t>(nLast - nFirst), s);
  m_c.charFormat.erase(m_c.charFormat.begin() + nFirst, m_c.charFormat.begin() + nLast);
  m_c.charFormat.insert(m_c.charFormat.begin() + nFirst, s.size(), f);
  // Paragraphs pf .. pf + removedMarks merge into the one whose mark survives; the inserted marks split it.
  m_c.paraAlign.erase(m_c.paraAlign.begin() + pf, m_c.paraAlign.begin() + pf + removedMarks + 1);
  // One entry more than the inserted marks, matching the removed marks plus one erased above:
  // removing 1 mark and adding 2 erases 2 entries and inserts 3.
  m_c.paraAlign.insert(m_c.paraAlign.begin() + pf, static_cast<size_t>(addedMarks + 1), align);
  // An emptied text has no unit left to carry a format, so endFormat remembers it for the next
  // typing.
  if (m_c.text.empty()) m_c.endFormat = NormalizeCharFormat(cf);
  Changed();
}

// Removes the marked units in a single pass that rebuilds text, formats and alignments together.
// The vector may be shorter than the text; units beyond its end are kept.
void CRichEditCtrlU::DeleteUnits(const std::vector<bool>& del) {
  // Nothing marked: nothing to rebuild (the clean-up passes mostly find nothing).
  const auto marked = del.begin() + static_cast<std::ptrdiff_t>(std::min(del.size(), m_c.text.size()));
  if (std::find(del.begin(), marked, true) == marked) return;
  std::u16string text;
  std::vector<uint32_t> fmt;
  std::vector<uint16_t> align;
  text.reserve(m_c.text.size());
  fmt.reserve(m_c.text.size());
  size_t para = 0;
  bool any = false;
  CHARFORMAT2W lastDeleted = m_c.endFormat;
  for (size_t i = 0; i < m_c.text.size(); ++i) {
    bool d = i < del.size() && del[i];
    if (d) {
      any = true;
      lastDeleted = m_c.FormatAt(i);
    }
    if (m_c.text[i] == u'\r') {
      // A deleted mark drops its own paragraph's alignment, so the merged paragraph takes that of
      // the next surviving mark or of the last paragraph.
      if (!d) align.push_back(m_c.paraAlign[para]);
      ++para;
    }
    if (!d) {
      text.push_back(m_c.text[i]);
      fmt.push_back(m_c.charFormat[i]);
    }
  }
  if (!any) return;
  // The last paragraph has no mark, so the loop never stores its alignment.
  align.push_back(m_c.paraAlign[para]);
  if (text.empty() && !m_c.text.empty()) m_c.endFormat = lastDeleted;
  m_c.text = std::move(text);
  m_c.charFormat = std::move(fmt);
  m_c.paraAlign = std::move(align);
  // The selection is only cut to the new length; it is not shifted for units deleted before it.
  m_nSelStart = std::min(m_nSelStart, GetTextLengthEx());
  m_nSelEnd = std::min(m_nSelEnd, GetTextLengthEx());
  Changed();
}

// cf receives the values of the first compared unit, and the mask keeps only the fields that are
// the same throughout the selection. Without a selection the typing format is returned with every
// field valid.
uint32_t CRichEditCtrlU::GetSelectionCharFormat(CHARFORMAT2W& cf) const {
  if (m_nSelEnd <= m_nSelStart) {
    cf = TypingFormat();
    cf.dwMask = CFM_ALL_MODEL;
    return cf.dwMask;
  }
  // Paragraph marks are left out of the comparison unless nothing else is selected.
  long first = -1;
  for (long i = m_nSelStart; i < m_nSelEnd; ++i)
    if (m_c.text[static_cast<size_t>(i)] != u'\r') {
      first = i;
      break;
    }
  bool marksOnly = first < 0;
  if (marksOnly) first = m_nSelStart;
  cf = m_c.FormatAt(static_cast<size_t>(first));
  uint32_t mask = CFM_ALL_MODEL;
  uint32_t prev = m_c.charFormat[static_cast<size_t>(first)];
  for (long i = first + 1; i < m_nSelEnd; ++i) {
    size_t k = static_cast<size_t>(i);
    if (!marksOnly && m_c.text[k] == u'\r') continue;
    // prev stays the index of the first unit. Units sharing it need no comparison; every other
    // format is compared field by field.
    if (m_c.charFormat[k] == prev) continue;
    const CHARFORMAT2W& o = m_c.FormatAt(k);
    if ((o.dwEffects ^ cf.dwEffects) & CFE_BOLD) mask &= ~CFM_BOLD;
    if ((o.dwEffects ^ cf.dwEffects) & CFE_ITALIC) mask &= ~CFM_ITALIC;
    if ((o.dwEffects ^ cf.dwEffects) & CFE_UNDERLINE) mask &= ~CFM_UNDERLINE;
    // The automatic flag counts as part of the colour: equal colour values still differ if just
    // one of them is automatic.
    if (((o.dwEffects ^ cf.dwEffects) & CFE_AUTOCOLOR) || o.crTextColor != cf.crTextColor) mask &= ~CFM_COLOR;
    if (((o.dwEffects ^ cf.dwEffects) & CFE_AUTOBACKCOLOR) || o.crBackColor != cf.crBackColor) mask &= ~CFM_BACKCOLOR;
    if (o.yHeight != cf.yHeight) mask &= ~CFM_SIZE;
    if (o.bCharSet != cf.bCharSet) mask &= ~CFM_CHARSET;
    if (o.FaceName() != cf.FaceName()) mask &= ~CFM_FACE;
  }
  cf.dwMask = mask;
  return mask;
}

uint32_t CRichEditCtrlU::GetSelectionCharFormat(CHARFORMATW& cf) const {
  CHARFORMAT2W cf2;
  uint32_t m = GetSelectionCharFormat(cf2);
  // The assignment overwrites the whole structure, so the caller's cbSize is saved and put back.
  // The smaller structure has no background colour, hence the cleared mask bit.
  uint32_t size = cf.cbSize;
  cf = cf2;
  cf.cbSize = size;
  cf.dwMask = m & ~CFM_BACKCOLOR;
  return cf.dwMask;
}

// With a selection each unit gets a changed format index; without one only the typing format
// changes, to be used by the next ReplaceSel.
bool CRichEditCtrlU::SetSelectionCharFormat(const CHARFORMAT2W& cf) {
  if (m_nSelEnd <= m_nSelStart) {
    CHARFORMAT2W t = TypingFormat();
    ApplyCharFormat(t, cf);
    m_cfTyping = t;
    m_bTypingSet = true;
    if (m_c.text.empty()) m_c.endFormat = t;
    return true;
  }
  // Each format of the selection maps to its changed form once. A selection holds a few formats, kept in
  // a short list; one with many also gets a hash index.
  std::pair<uint32_t, uint32_t> recent[8];
  size_t nRecent = 0;
  std::unordered_map<uint32_t, uint32_t> mapped;
  auto changed = [&](uint32_t f) {
    for (size_t k = 0; k < nRecent; ++k)
      if (recent[k].first == f) return recent[k].second;
    if (auto it = mapped.find(f); it != mapped.end()) return it->second;
    // Changed on a copy, because units outside the selection may share the same pool entry and
    // must keep their look.
    CHARFORMAT2W t = m_c.formats.Get(f);
    ApplyCharFormat(t, cf);
    const uint32_t to = m_c.formats.Add(t);
    // The first eight distinct formats go into the short list; from the ninth on they go into the
    // map.
    if (nRecent < std::size(recent)) recent[nRecent++] = {f, to};
    else mapped.emplace(f, to);
    return to;
  };
  for (long i = m_nSelStart; i < m_nSelEnd; ++i) {
    uint32_t& f = m_c.charFormat[static_cast<size_t>(i)];
    f = changed(f);
  }
  m_bModified = true;
  return true;
}

uint32_t CRichEditCtrlU::GetDefaultCharFormat(CHARFORMAT2W& cf) const {
  cf = m_cfDefault;
  cf.dwMask = CFM_ALL_MODEL;
  return cf.dwMask;
}

uint32_t CRichEditCtrlU::GetDefaultCharFormat(CHARFORMATW& cf) const {
  uint32_t size = cf.cbSize;
  cf = m_cfDefault;
  cf.cbSize = size;
  cf.dwMask = CFM_ALL_MODEL & ~CFM_BACKCOLOR;
  return cf.dwMask;
}

// Existing text keeps its formats. An empty text takes the new default at once, and a pending
// typing format is dropped so that it cannot hide it.
bool CRichEditCtrlU::SetDefaultCharFormat(const CHARFORMAT2W& cf) {
  ApplyCharFormat(m_cfDefault, cf);
  if (m_c.text.empty()) {
    m_c.endFormat = m_cfDefault;
    m_bTypingSet = false;
  }
  return true;
}

// Reports the first selected paragraph's alignment; a mask of 0 says that the paragraphs differ. A
// selection ending just after a mark also covers the next paragraph: in "a\rb", selecting "a\r"
// touches both.
uint32_t CRichEditCtrlU::GetParaFormat(PARAFORMAT2& pf) const {
  int a = ParagraphOf(m_nSelStart);
  int b = ParagraphOf(m_nSelEnd);
  pf.wAlignment = m_c.paraAlign[static_cast<size_t>(a)];
  pf.dwMask = PFM_ALIGNMENT;
  for (int p = a + 1; p <= b; ++p)
    if (m_c.paraAlign[static_cast<size_t>(p)] != pf.wAlignment) pf.dwMask = 0;
  return pf.dwMask;
}

bool CRichEditCtrlU::SetParaFormat(const PARAFORMAT2& pf) {
  if (!(pf.dwMask & PFM_ALIGNMENT)) return true;
  uint16_t a = pf.wAlignment;
  if (a < PFA_LEFT || a > PFA_JUSTIFY) a = PFA_LEFT;
  int first = ParagraphOf(m_nSelStart);
  int last = ParagraphOf(m_nSelEnd);
  for (int p = first; p <= last; ++p) m_c.paraAlign[static_cast<size_t>(p)] = a;
  m_bModified = true;
  return true;
}

uint16_t CRichEditCtrlU::GetParagraphAlignment(long nParagraph) const {
  if (nParagraph < 0 || nParagraph >= static_cast<long>(m_c.paraAlign.size())) return PFA_LEFT;
  return m_c.paraAlign[static_cast<size_t>(nParagraph)];
}

void CRichEditCtrlU::SetLayoutWidth(int nChars) {
  m_nLayoutWidth = nChars > 0 ? nChars : 0;
  m_bLinesValid = false;
}

void CRichEditCtrlU::SetBackgroundColor(bool bSysColor, COLORREF cr) {
  m_crBackground = bSysColor ? 0xFFFFFF : cr;
}

// Builds the line table on first use after a change and returns the cached one until then. Spans
// leave out the paragraph mark. The returned reference refers to that cache, so its contents
// change with the next rebuild.
const std::vector<CRichEditCtrlU::LineSpan>& CRichEditCtrlU::Lines() const {
  if (m_bLinesValid) return m_lines;
  m_lines.clear();
  const std::u16string& t = m_c.text;
  const long n = static_cast<long>(t.size());
  const long w = m_nLayoutWidth;
  long start = 0;
  // Runs one step past the last unit so that the final paragraph, which has no mark, is added too.
  // An empty text therefore has one line of length 0.
  for (long i = 0; i <= n; ++i) {
    if (i < n && t[static_cast<size_t>(i)] != u'\r') continue;
    // Paragraph [start, i): hard line, or broken at spaces to the layout width.
    long pos = start;
    while (w > 0 && i - pos > w) {
      long brk = -1;
      // Searches backwards from the unit just after the width, so a space there may end the line
      // and make it one unit longer. At width 5, "hello world" breaks into "hello " (6) and
      // "world" (5). Without a space the line is cut at the width.
      for (long b = pos + w; b > pos; --b)
        if (t[static_cast<size_t>(b)] == u' ') {
          brk = b;
          break;
        }
      long len = brk > 0 ? brk + 1 - pos : w;  // a space stays on the line it ends
      m_lines.push_back({pos, len});
      pos += len;
    }
    m_lines.push_back({pos, i - pos});
    start = i + 1;
  }
  m_bLinesValid = true;
  return m_lines;
}

int CRichEditCtrlU::GetLineCount() const { return static_cast<int>(Lines().size()); }

// Finds the last line that starts at or before the index. A paragraph mark thus belongs to the
// line it ends, and an index past the text gives the last line. A negative index means the
// selection start.
int CRichEditCtrlU::LineFromChar(long nIndex) const {
  if (nIndex < 0) nIndex = m_nSelStart;
  const auto& lines = Lines();
  auto it = std::upper_bound(lines.begin(), lines.end(), nIndex,
                             [](long v, const LineSpan& l) { return v < l.start; });
  if (it == lines.begin()) return 0;
  return static_cast<int>(it - lines.begin()) - 1;
}

// A negative line means the one holding the selection start; a line past the end gives -1.
long CRichEditCtrlU::LineIndex(int nLine) const {
  if (nLine < 0) nLine = LineFromChar(-1);
  const auto& lines = Lines();
  if (nLine >= static_cast<int>(lines.size())) return -1;
  return lines[static_cast<size_t>(nLine)].start;
}

// Takes a character index, not a line number, and gives the length of the line around it without
// its paragraph mark.
int CRichEditCtrlU::LineLength(long nCharIndex) const {
  int line = LineFromChar(nCharIndex);
  const auto& lines = Lines();
  if (line < 0 || line >= static_cast<int>(lines.size())) return 0;
  return static_cast<int>(lines[static_cast<size_t>(line)].length);
}

// The text is cleared first, so a line number out of range leaves it empty and returns 0.
int CRichEditCtrlU::GetLine(int nLine, std::u16string& text) const {
  const auto& lines = Lines();
  text.clear();
  if (nLine < 0 || nLine >= static_cast<int>(lines.size())) return 0;
  const LineSpan& l = lines[static_cast<size_t>(nLine)];
  text = m_c.text.substr(static_cast<size_t>(l.start), static_cast<size_t>(l.length));
  return static_cast<int>(l.length);
}
