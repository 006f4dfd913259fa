// Caption text composition into RTF.
#include "formats/common/CaptionTextCompose.h"

#include "document/ColorIndexMaps.h"
#include "document/RichTextContent.h"
#include "document/RtfWriter.h"

CCaptionTextComposer::CCaptionTextComposer(const CHARFORMAT2W& base, uint16_t alignment)
    : m_base(base), m_nAlignment(alignment) {
  // The mask bits make the base state its colour and the three styles explicitly, so plain text is
  // never bold, italic or underlined, whatever the caller's format had.
  m_base.dwMask |= CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  m_base.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  m_base.dwEffects |= CFE_AUTOCOLOR;
}

std::string CCaptionTextComposer::TakeRtf() {
  // Trailing blanks and line breaks go.
  size_t n = m_text.size();
  while (n > 0 && (m_text[n - 1] == u' ' || m_text[n - 1] == u'\r' || m_text[n - 1] == u'\n' ||
                   m_text[n - 1] == u'\t'))
    --n;
  std::string rtf;
  if (n > 0) {
    CRichTextContent content;
    content.Clear(m_base, m_nAlignment);
    // One slot for each value of the six attribute bits, so a format is added once per combination
    // used. Attribute 0x12 is slot 18: italic with colour index 2. Higher bits are masked off,
    // which keeps the index below 64.
    uint32_t cache[64];
    bool known[64] = {};
    for (size_t i = 0; i < n; ++i) {
      char16_t ch = m_text[i];
      const uint16_t a = m_attrs[i] & 0x3F;
      if (!known[a]) {
        CHARFORMAT2W cf = m_base;
        const int colour = a & 0x0F;
        if (colour >= 1 && colour <= 6) {
          cf.dwEffects &= ~CFE_AUTOCOLOR;
          cf.crTextColor = ColorIndexToRgb(colour);
        }
        if (a & kComposeItalic) cf.dwEffects |= CFE_ITALIC;
        if (a & kComposeUnderline) cf.dwEffects |= CFE_UNDERLINE;
        cache[a] = content.formats.Add(cf);
        known[a] = true;
      }
      if (ch == u'\n') ch = u'\r';
      content.text.push_back(ch);
      content.charFormat.push_back(cache[a]);
      // Each break adds an alignment entry, using the value set when TakeRtf runs, so the latest
      // SetAlignment applies to the whole text.
      if (ch == u'\r') content.paraAlign.push_back(m_nAlignment);
    }
    rtf = CRtfWriter::Write(content);
  }
  // Cleared even when only blanks were held, so the next caption starts empty.
  Clear();
  return rtf;
}
