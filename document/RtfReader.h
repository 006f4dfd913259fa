// RTF reader of the caption rich-text model: what a rich-edit control writes and what other programs put in
// caption documents. Font and colour tables, \cf, \highlight, \cb, \b, \i, \ul, \ulnone, \plain, \pard,
// \ql, \qc, \qr, \qj, \par, \line, \tab, \'xx in the font's code page, \uN with \ucN, \fs, \f, \bin; other
// destinations are skipped. \line is a hard line break like \par: caption lines are hard lines. A final
// \par is the document's own last paragraph mark, so what the writer writes reads back the same.
// Malformed input gives a best-effort text: group depth, numbers and skipped binary lengths are bounded,
// and every byte is looked at a bounded number of times.
#pragma once

#include "document/RichTextContent.h"

#include <string_view>

class CRtfReader {
public:
  // Nesting deeper than this keeps the state of the deepest group it can hold.
  static constexpr int kMaxGroupDepth = 256;

  // Replaces `out` with the content of `rtf`. The reading starts from `defaultFormat` (the control's
  // default format; \plain returns to it), so a property the RTF does not name keeps that format's value;
  // paragraphs without an alignment are left-aligned. Input that does not begin with "{\rtf" is read as
  // Windows-1252 plain text (CR LF, CR and LF each end a paragraph). Returns FALSE when the input was not
  // RTF.
  static bool Read(std::string_view rtf, const CHARFORMAT2W& defaultFormat, CRichTextContent& out);

  // Plain text into `out` with one format: CR LF, LF and CR become paragraph marks.
  static void ReadPlain(std::u16string_view text, const CHARFORMAT2W& format, CRichTextContent& out);

  // The same readings into a text with format runs (no paragraph alignments), for whole files: the text
  // costs two bytes a character and the formats one run each.
  static bool ReadRuns(std::string_view rtf, const CHARFORMAT2W& defaultFormat, CRichTextRuns& out);
  static void ReadPlainRuns(std::u16string text, const CHARFORMAT2W& format, CRichTextRuns& out);
};
