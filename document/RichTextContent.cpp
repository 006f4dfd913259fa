// Caption rich-text content: the character format pool and the normal form of formats.
#include "document/RichTextContent.h"

#include <algorithm>

// Brings character formats to one normal form, merges changes into them, and stores each distinct
// format once in a pool that caption text refers to by index. The pool normalizes its input before
// searching, which lets equality and hash work field by field. A content is cleared as a whole,
// since its indices mean nothing without their pool.
std::u16string CHARFORMATW::FaceName() const { return std::u16string(FaceView()); }

std::u16string_view CHARFORMATW::FaceView() const {
  size_t n = 0;
  while (n < LF_FACESIZE && szFaceName[n] != 0) ++n;
  return std::u16string_view(szFaceName, n);
}

void CHARFORMATW::SetFaceName(std::u16string_view face) {
  size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  // Zeroing the rest removes the tail of a longer earlier name and leaves the last unit as
  // terminator.
  for (size_t i = 0; i < LF_FACESIZE; ++i) szFaceName[i] = i < n ? face[i] : 0;
}

CHARFORMAT2W NormalizeCharFormat(const CHARFORMAT2W& cf) {
  CHARFORMAT2W n;
  n.dwMask = CFM_ALL_MODEL;
  n.dwEffects = cf.dwEffects & CFE_MODEL;
  n.yHeight = cf.yHeight;
  // A colour left behind an automatic flag would make two formats that look alike compare as
  // different, so it becomes 0.
  n.crTextColor = (n.dwEffects & CFE_AUTOCOLOR) ? 0 : (cf.crTextColor & 0xFFFFFF);
  n.crBackColor = (n.dwEffects & CFE_AUTOBACKCOLOR) ? 0 : (cf.crBackColor & 0xFFFFFF);
  n.bCharSet = cf.bCharSet;
  n.bPitchAndFamily = cf.bPitchAndFamily;
  // Faces hold at most 31 units and no blanks at either end, the form the RTF font table gives back.
  int a = 0, b = 0;
  while (b < LF_FACESIZE && cf.szFaceName[b] != 0) ++b;
  while (a < b && cf.szFaceName[a] == u' ') ++a;
  while (b > a && cf.szFaceName[b - 1] == u' ') --b;
  // For " Arial " the scans leave a = 1 and b = 6, so five units are copied; the rest is zero from
  // construction.
  const int len = std::min(b - a, LF_FACESIZE - 1);
  for (int i = 0; i < len; ++i) n.szFaceName[i] = cf.szFaceName[a + i];
  return n;
}

bool SameCharFormat(const CHARFORMAT2W& a, const CHARFORMAT2W& b) {
  if (a.dwEffects != b.dwEffects || a.yHeight != b.yHeight || a.crTextColor != b.crTextColor ||
      a.crBackColor != b.crBackColor || a.bCharSet != b.bCharSet || a.bPitchAndFamily != b.bPitchAndFamily)
    return false;
  // The faces up to their ends, in one pass.
  for (int i = 0; i < LF_FACESIZE; ++i) {
    if (a.szFaceName[i] != b.szFaceName[i]) return false;
    // The units matched on the line above, so both names end here and whatever follows the
    // terminator does not count.
    if (a.szFaceName[i] == 0) return true;
  }
  return true;
}

void ApplyCharFormat(CHARFORMAT2W& t, const CHARFORMAT2W& c) {
  const uint32_t m = c.dwMask;
  auto effect = [&](uint32_t mask, uint32_t bit) {
    // A masked effect that is clear in c is switched off in t; an unmasked one keeps t's value.
    if (m & mask) t.dwEffects = (t.dwEffects & ~bit) | (c.dwEffects & bit);
  };
  effect(CFM_BOLD, CFE_BOLD);
  effect(CFM_ITALIC, CFE_ITALIC);
  effect(CFM_UNDERLINE, CFE_UNDERLINE);
  if (m & CFM_COLOR) {
    // The automatic flag has to travel with the colour: if the old flag stayed set, the
    // normalization at the end would zero the new colour.
    t.dwEffects = (t.dwEffects & ~CFE_AUTOCOLOR) | (c.dwEffects & CFE_AUTOCOLOR);
    t.crTextColor = c.crTextColor;
  }
  if (m & CFM_BACKCOLOR) {
    t.dwEffects = (t.dwEffects & ~CFE_AUTOBACKCOLOR) | (c.dwEffects & CFE_AUTOBACKCOLOR);
    t.crBackColor = c.crBackColor;
  }
  if (m & CFM_SIZE) t.yHeight = c.yHeight;
  if (m & CFM_CHARSET) t.bCharSet = c.bCharSet;
  if (m & CFM_FACE) {
    t.SetFaceName(c.FaceView());
    t.bPitchAndFamily = c.bPitchAndFamily;
  }
  t = NormalizeCharFormat(t);
}

const CHARFORMAT2W& DefaultCaptionCharFormat() {
  static const CHARFORMAT2W normal = [] {
    CHARFORMAT2W cf;
    cf.dwMask = CFM_ALL_MODEL;
    cf.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
    // 180 twips are 9 points, at 20 twips to the point.
    cf.yHeight = 180;
    cf.bCharSet = ANSI_CHARSET;
    cf.bPitchAndFamily = 0x31;  // fixed pitch, modern family
    cf.SetFaceName(u"Courier New");
    return NormalizeCharFormat(cf);
  }();
  return normal;
}

size_t CRichTextFormatPool::Hash::operator()(const CHARFORMAT2W& n) const {
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ULL; };
  mix(n.dwEffects);
  mix(static_cast<uint32_t>(n.yHeight));
  mix(n.crTextColor);
  mix(n.crBackColor);
  mix(n.bCharSet | (n.bPitchAndFamily << 8));
  // Stops at the terminator as SameCharFormat does; formats that compare equal must hash alike or
  // the index would miss them.
  for (int i = 0; i < LF_FACESIZE && n.szFaceName[i] != 0; ++i) mix(n.szFaceName[i]);
  return static_cast<size_t>(h);
}

bool CRichTextFormatPool::Equal::operator()(const CHARFORMAT2W& a, const CHARFORMAT2W& b) const {
  return SameCharFormat(a, b);
}

uint32_t CRichTextFormatPool::Add(const CHARFORMAT2W& cf) {
  const CHARFORMAT2W n = NormalizeCharFormat(cf);
  const Equal equal;
  // The index is still empty at 16 formats. Adding a 17th searches in turn once more, then fills
  // the index with all 17, and later look-ups use it.
  if (m_formats.size() <= kLinearFormats) {
    for (size_t i = 0; i < m_formats.size(); ++i)
      if (equal(m_formats[i], n)) return static_cast<uint32_t>(i);
  } else {
    auto it = m_index.find(n);
    if (it != m_index.end()) return it->second;
  }
  const uint32_t idx = static_cast<uint32_t>(m_formats.size());
  m_formats.push_back(n);
  if (m_formats.size() == kLinearFormats + 1) {
    // From here on the index answers: it takes every format held so far.
    for (size_t i = 0; i < m_formats.size(); ++i) m_index.emplace(m_formats[i], static_cast<uint32_t>(i));
  } else if (m_formats.size() > kLinearFormats + 1) {
    m_index.emplace(n, idx);
  }
  return idx;
}

void CRichTextFormatPool::Clear() {
  m_formats.clear();
  if (!m_index.empty()) m_index.clear();
}

CRichTextContent::CRichTextContent() { Clear(DefaultCaptionCharFormat()); }

void CRichTextContent::Clear(const CHARFORMAT2W& defaultFormat, uint16_t alignment) {
  text.clear();
  charFormat.clear();
  formats.Clear();
  // Even an empty text has one paragraph, so one alignment is always present.
  paraAlign.assign(1, alignment);
  endFormat = NormalizeCharFormat(defaultFormat);
}

bool CRichTextContent::IsConsistent() const {
  if (charFormat.size() != text.size()) return false;
  size_t marks = std::count(text.begin(), text.end(), u'\r');
  // "a\rb" holds one mark and needs two alignments.
  if (paraAlign.size() != marks + 1) return false;
  for (uint32_t f : charFormat)
    if (f >= formats.Size()) return false;
  return true;
}
