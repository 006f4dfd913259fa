// Captionate XML for Flash video (format 55, *.xml): a fixed header naming one track, then one caption
// element per caption with its time code and its text as escaped HTML, in UTF-8 with LF line ends.
#pragma once

#include <string>

#include "document/RichTextContent.h"
#include "formats/common/FormatDescriptor.h"

extern const FormatFunctions g_CaptionateFunctions;

// Appends one row's caption (as the rich-text model holds it) as simple HTML: <B>, <I>, <U> around the
// characters that have them, "<br>" for line breaks; with bLeadingBreak a "<br>" first.
void FormatCaptionateLine(const CRichTextContent& text, std::u16string& out, bool bLeadingBreak);
