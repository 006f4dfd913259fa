// Rich-text pieces the grid's paste and text operations put together: parts of a content, a content inserted
// into another, and the breaking of pasted text into caption cells.
#pragma once

#include <vector>

#include "document/RichTextContent.h"

struct ImportOptions;

// Units [nFirst, nLast) of a content with their formats and the alignment of their paragraphs.
CRichTextContent SubContent(const CRichTextContent& c, size_t nFirst, size_t nLast);
// The content with [nFirst, nLast) replaced by `insert`; the caret after the inserted part in *pCaret.
CRichTextContent SpliceContent(const CRichTextContent& c, size_t nFirst, size_t nLast, const CRichTextContent& insert,
                               size_t* pCaret = nullptr);

// One caption cell of a broken-up text and the blank lines met before it.
struct PastedCell {
  CRichTextContent content;
  int nBlankLinesBefore = 0;
};
// Breaks a text into cells under the paste options: blank lines always end a cell; with StripCRLF single line
// breaks become spaces; bit 16 wraps lines to CharsPerLine, bit 4 puts LinesPerCell lines in a cell, bit 2
// ends a cell at the end of a sentence, EndRowOnChar ends a cell after that character and StartRowOnChar
// starts one before it. Linear in the text.
std::vector<PastedCell> BreakTextIntoCells(const CRichTextContent& text, const ImportOptions& options, int nBreakStyle);
