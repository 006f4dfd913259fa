// Caption row text (RTF in the document) to and from the forms the text formats work on: cue text (lines
// of runs with bold, italic and underline) and formatted text for the line breaker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document/RichTextContent.h"
#include "formats/common/CueText.h"

// RTF of a cue: its lines become paragraphs with `alignment`, each character `base` plus its attributes.
std::string CueTextToRtf(const CCueText& text, const CHARFORMAT2W& base, uint16_t alignment = PFA_CENTER);
// The same into `out` (replacing what it held).
void CueTextToRtf(const CCueText& text, const CHARFORMAT2W& base, uint16_t alignment, std::string& out);

// A cue's text held flat, as a reader decodes it: the units of its lines with "\r" between them, and the
// cue attributes of each unit. A line may hold a "\r" of its own (a character reference): `lines` counts
// the lines, each of which is a paragraph in the cue's alignment.
struct CCueUnits {
  std::u16string text;
  std::vector<uint8_t> attrs;  // one a unit: the cue attributes and the colour index (kCueUnitMask)
  size_t lines = 0;

  // Starts the next line.
  void NewLine() {
    if (lines++) Append(u'\r', 0);
  }
  void Append(char16_t ch, uint8_t a) {
    text.push_back(ch);
    attrs.push_back(a & kCueUnitMask);
  }
  void Append(std::u16string_view s, uint8_t a) {
    text.append(s);
    attrs.insert(attrs.end(), s.size(), static_cast<uint8_t>(a & kCueUnitMask));
  }
  void Clear() {
    text.clear();
    attrs.clear();
    lines = 0;
  }
};

// RTF of flat cue text: what CueTextToRtf writes for the lines the units hold.
void CueUnitsToRtf(const CCueUnits& units, const CHARFORMAT2W& base, uint16_t alignment, std::string& out);

// The lines of a row's RTF with bold, italic and underline; an empty RTF gives no line.
CCueText RtfToCueText(std::string_view rtf);
CCueText RichTextToCueText(const CRichTextContent& content);

// The character format of cue attributes (and a colour index in the bits of kCueColourShift) over a base.
CHARFORMAT2W CueAttrFormat(const CHARFORMAT2W& base, uint8_t attrs);
uint8_t CueAttrsOf(const CHARFORMAT2W& cf);
