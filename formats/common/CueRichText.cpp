// Caption row text to and from cue text.
#include "formats/common/CueRichText.h"

#include "document/ColorIndexMaps.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"

#include <algorithm>
#include <iterator>

CHARFORMAT2W CueAttrFormat(const CHARFORMAT2W& base, uint8_t attrs) {
  CHARFORMAT2W cf = base;
  cf.dwMask |= CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  cf.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  if (attrs & kCueBold) cf.dwEffects |= CFE_BOLD;
  if (attrs & kCueItalic) cf.dwEffects |= CFE_ITALIC;
  if (attrs & kCueUnderline) cf.dwEffects |= CFE_UNDERLINE;
  if (const int colour = (attrs & kCueUnitMask) >> kCueColourShift; colour >= 1 && colour <= 8) {
    cf.dwMask |= CFM_COLOR;
    cf.dwEffects &= ~CFE_AUTOCOLOR;
    cf.crTextColor = ColorIndexToRgb(colour);
  }
  return cf;
}

uint8_t CueAttrsOf(const CHARFORMAT2W& cf) {
  uint8_t a = 0;
  if (cf.dwEffects & CFE_BOLD) a |= kCueBold;
  if (cf.dwEffects & CFE_ITALIC) a |= kCueItalic;
  if (cf.dwEffects & CFE_UNDERLINE) a |= kCueUnderline;
  return a;
}

namespace {

// The formats of the cue attribute and colour keys over a base, in a pool, made again only when the base
// changes: a reader converting cue after cue in one look builds them once.
class CCueFormatSet {
public:
  const CCueFormatSet& For(const CHARFORMAT2W& base) {
    if (m_valid && SameBase(base)) return *this;
    m_base = base;
    m_pool.Clear();
    for (uint8_t a = 0; a < kKeys; ++a) m_formatOfKey[a] = m_pool.Add(CueAttrFormat(base, a));
    m_endFormat = NormalizeCharFormat(base);
    m_valid = true;
    return *this;
  }
  CRtfWriter::Units UnitsOf(const CCueUnits& units, uint16_t alignment) const {
    CRtfWriter::Units u;
    u.text = units.text;
    u.keys = units.attrs.data();
    // The content of a cue always has its first paragraph, empty or not.
    u.paragraphs = std::max<size_t>(units.lines, 1);
    u.formatOfKey = m_formatOfKey;
    u.formats = &m_pool;
    u.alignment = alignment;
    u.endFormat = &m_endFormat;
    return u;
  }

private:
  // Every field the formats are made of (the pool's normal form reads nothing else).
  bool SameBase(const CHARFORMAT2W& b) const {
    return b.dwEffects == m_base.dwEffects && b.yHeight == m_base.yHeight && b.crTextColor == m_base.crTextColor &&
           b.crBackColor == m_base.crBackColor && b.bCharSet == m_base.bCharSet &&
           b.bPitchAndFamily == m_base.bPitchAndFamily &&
           std::equal(std::begin(b.szFaceName), std::end(b.szFaceName), std::begin(m_base.szFaceName));
  }
  static constexpr uint8_t kKeys = (8 + 1) << kCueColourShift;  // no colour and the eight colour indexes
  bool m_valid = false;
  CHARFORMAT2W m_base;
  CRichTextFormatPool m_pool;
  uint32_t m_formatOfKey[kKeys] = {};
  CHARFORMAT2W m_endFormat;
};

CCueFormatSet& CueFormatsFor(const CHARFORMAT2W& base) {
  thread_local CCueFormatSet set;
  set.For(base);
  return set;
}

}  // namespace

void CueUnitsToRtf(const CCueUnits& units, const CHARFORMAT2W& base, uint16_t alignment, std::string& out) {
  CRtfWriter::Write(CueFormatsFor(base).UnitsOf(units, alignment), out);
}

void CueTextToRtf(const CCueText& text, const CHARFORMAT2W& base, uint16_t alignment, std::string& out) {
  // One flat copy a thread, refilled for each cue: a writer converting cue after cue reuses its storage.
  thread_local CCueUnits units;
  units.Clear();
  for (const CCueLine& line : text) {
    units.NewLine();
    for (const auto& run : line.runs) units.Append(run.text, run.attrs);
  }
  CueUnitsToRtf(units, base, alignment, out);
}

std::string CueTextToRtf(const CCueText& text, const CHARFORMAT2W& base, uint16_t alignment) {
  std::string out;
  CueTextToRtf(text, base, alignment, out);
  return out;
}

CCueText RichTextToCueText(const CRichTextContent& content) {
  CCueText out;
  if (content.text.empty()) return out;
  out.emplace_back();
  for (size_t i = 0; i < content.text.size(); ++i) {
    char16_t ch = content.text[i];
    if (ch == u'\r') {
      out.emplace_back();
      continue;
    }
    if (ch == u'\n') continue;
    out.back().Append(ch, CueAttrsOf(content.FormatAt(i)));
  }
  return out;
}

CCueText RtfToCueText(std::string_view rtf) {
  if (rtf.empty()) return {};
  CRichTextContent content;
  CRtfReader::Read(rtf, DefaultCaptionCharFormat(), content);
  return RichTextToCueText(content);
}
