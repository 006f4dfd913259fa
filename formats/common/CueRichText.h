// Caption row text (RTF in the document) to and from the forms the text formats work on: cue text (lines
// of runs with bold, italic and underline) and formatted text for the line breaker.
#pragma once

#include <string>
#include <string_view>

#include "document/RichTextContent.h"
#include "formats/common/CueText.h"

// RTF of a cue: its lines become paragraphs with `alignment`, each character `base` plus its attributes.
std::string CueTextToRtf(const CCueText& text, const CHARFORMAT2W& base, uint16_t alignment = PFA_CENTER);

// The lines of a row's RTF with bold, italic and underline; an empty RTF gives no line.
CCueText RtfToCueText(std::string_view rtf);
CCueText RichTextToCueText(const CRichTextContent& content);

// The character format of cue attributes over a base format.
CHARFORMAT2W CueAttrFormat(const CHARFORMAT2W& base, uint8_t attrs);
uint8_t CueAttrsOf(const CHARFORMAT2W& cf);
