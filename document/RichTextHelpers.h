// Text helpers that work on caption edit controls and on caption RTF held as bytes.
#pragma once

#include "document/CCaptionEditCtrl.h"

#include <string>
#include <string_view>

// Deletes the text's trailing line breaks, then TRUE when its last character is ".", "!" or "?", or it ends
// with a double quote preceded by one of them.
bool EndsSentence(CCaptionEditCtrl& ctrl);

// A word is a run of characters above 0x20. Forward: from nStart the first word; nStart becomes its first
// index and nEnd its last. Backward (nStart is where the search starts, usually the text length): the last
// word before nStart; nStart becomes the index after that word's first character and nEnd its last index.
// FALSE when no word was found (nStart and nEnd unchanged).
bool FindNextWord(const CRichEditCtrlU& ctrl, long& nStart, long& nEnd, bool bBackward);

// Replaces, in place, each UTF-16 unit by the byte values of its UTF-8 form, one byte per unit: below 0x80
// unchanged, U+00A7 (the music-note code) as E2 99 AA (U+266A), every other character encoded as it is,
// U+0800 and up included, a surrogate pair as one four-byte character. Returns the number of units that
// could not be encoded (lone surrogates, written as U+FFFD).
int ToUtf8Bytes(std::u16string& text);

// The plain text of caption RTF ("\r" between paragraphs).
std::u16string RtfToPlainText(std::string_view rtf);
// Caption RTF read and written again: the canonical form that equal contents share.
std::string NormalizeRtf(std::string_view rtf);
