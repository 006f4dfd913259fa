// Caption row text to and from cue text.
#include "formats/common/CueRichText.h"

#include "document/RtfReader.h"
#include "document/RtfWriter.h"

CHARFORMAT2W CueAttrFormat(const CHARFORMAT2W& base, uint8_t attrs) {
  CHARFORMAT2W cf = base;
  cf.dwMask |= CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
  cf.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
  if (attrs & kCueBold) cf.dwEffects |= CFE_BOLD;
  if (attrs & kCueItalic) cf.dwEffects |= CFE_ITALIC;
  if (attrs & kCueUnderline) cf.dwEffects |= CFE_UNDERLINE;
  return cf;
}

uint8_t CueAttrsOf(const CHARFORMAT2W& cf) {
  uint8_t a = 0;
  if (cf.dwEffects & CFE_BOLD) a |= kCueBold;
  if (cf.dwEffects & CFE_ITALIC) a |= kCueItalic;
  if (cf.dwEffects & CFE_UNDERLINE) a |= kCueUnderline;
  return a;
}

std::string CueTextToRtf(const CCueText& text, const CHARFORMAT2W& base, uint16_t alignment) {
  // One content a thread, cleared for each cue: a reader converting cue after cue reuses its storage.
  thread_local CRichTextContent content;
  content.Clear(base, alignment);
  uint32_t formats[8];
  for (uint8_t a = 0; a < 8; ++a) formats[a] = content.formats.Add(CueAttrFormat(base, a));
  for (size_t i = 0; i < text.size(); ++i) {
    if (i) {
      content.text.push_back(u'\r');
      content.charFormat.push_back(formats[0]);
      content.paraAlign.push_back(alignment);
    }
    for (const auto& run : text[i].runs) {
      content.text += run.text;
      content.charFormat.insert(content.charFormat.end(), run.text.size(), formats[run.attrs & 7]);
    }
  }
  return CRtfWriter::Write(content);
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
