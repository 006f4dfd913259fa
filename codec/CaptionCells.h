// The cells of a caption text as the caption encoders read them: UTF-16 units with one attribute word each
// (colour index in bits 0-3, 0x10 italic, 0x20 underline, 0x40 bold shown as flash, background index in
// bits 8-11; 0 in a colour field is automatic), a CR at every line end, at most kMaxCaptionCells units. The
// caption stream builder reads them from a row's rich text; the decoder's document writer keeps them with the
// texts it stores, so that an encoding of the same texts need not read their RTF back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/CRowText.h"
#include "document/RichTextFormat.h"

inline constexpr size_t kMaxCaptionCells = 1097;

// The attribute word of a character format.
uint16_t CaptionCellWord(const CHARFORMAT2W& cf);

// The cells of `size` text units: unitAt(i) is unit i (a line feed reads as a CR) and wordAt(i) its word,
// asked for in ascending order. Trailing paragraph marks, line feeds and blanks carry no cell; with
// `dropSurplusBreaks` a paragraph mark that directly follows another is left out. A space takes the
// background of the cell before it, so that a background neither starts nor ends on a space.
template <class UnitAt, class WordAt>
void MakeCaptionCells(size_t size, UnitAt unitAt, WordAt wordAt, bool dropSurplusBreaks, std::u16string& text,
                      std::vector<uint16_t>& attribs) {
  size_t end = size;
  while (end > 0) {
    const char16_t c = unitAt(end - 1);
    if (c != u'\r' && c != u'\n' && c != u' ') break;
    --end;
  }
  // Units are written in place into room for all of them (a dropped mark only leaves some unused).
  const size_t room = end < kMaxCaptionCells ? end : kMaxCaptionCells;
  text.resize(room);
  attribs.resize(room);
  size_t n = 0;
  char16_t before = 0;
  for (size_t i = 0; i < end && n < room; ++i) {
    const char16_t u = unitAt(i);
    const bool bSurplus = dropSurplusBreaks && i > 0 && u == u'\r' && before == u'\r';
    before = u;
    if (bSurplus) continue;
    const char16_t c = u == u'\n' ? u'\r' : u;
    uint16_t w = wordAt(i);
    if (c == u' ' && n > 0 && (w & 0x0F00) != (attribs[n - 1] & 0x0F00))
      w = static_cast<uint16_t>((w & ~0x0F00) | (attribs[n - 1] & 0x0F00));
    text[n] = c;
    attribs[n] = w;
    ++n;
  }
  text.resize(n);
  attribs.resize(n);
}

// The cells of a stored row text, kept with it (CRowText::SetNote) by a writer that made the text from units
// it knows. They hold for the text's bytes alone: the text names every property its cells take, so reading
// it back from any default format gives these cells. Most captions are in one look: their words are one.
struct CCaptionCellsNote final : CRowTextNote {
  std::u16string m_text;
  std::vector<uint16_t> m_attribs;  // one word a cell; empty when every cell has m_nWord
  uint16_t m_nWord = 0;
  // The words of the cells, in `scratch` when they are one.
  const std::vector<uint16_t>& Words(std::vector<uint16_t>& scratch) const {
    if (!m_attribs.empty() || m_text.empty()) return m_attribs;
    scratch.assign(m_text.size(), m_nWord);
    return scratch;
  }
};
