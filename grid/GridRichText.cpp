// Rich-text pieces of the grid's paste.
#include "grid/GridRichText.h"

#include <algorithm>
#include <unordered_map>

#include "document/CCaptionEditCtrl.h"
#include "document/ImportOptions.h"
#include "platform/TextEncoding.h"

namespace {

// Copies units [a, b) of src onto the end of out, each distinct format added once.
void AppendUnits(CRichTextContent& out, const CRichTextContent& src, size_t a, size_t b) {
  // Format numbers index a content's own table, so a number taken from src means nothing in out.
  // The map translates them and lives for one call.
  std::unordered_map<uint32_t, uint32_t> map;
  for (size_t i = a; i < b; ++i) {
    out.text.push_back(src.text[i]);
    auto it = map.find(src.charFormat[i]);
    if (it == map.end()) it = map.emplace(src.charFormat[i], out.formats.Add(src.FormatAt(i))).first;
    out.charFormat.push_back(it->second);
  }
}

CRichTextContent SubContentWithAlignment(const CRichTextContent& c, size_t nFirst, size_t nLast, uint16_t align) {
  CRichTextContent out;
  // The end is clamped first and the start against it, so a reversed range or one past the text
  // comes out empty.
  nLast = std::min(nLast, c.text.size());
  nFirst = std::min(nFirst, nLast);
  AppendUnits(out, c, nFirst, nLast);
  out.paraAlign.assign(1 + std::count(out.text.begin(), out.text.end(), u'\r'), align);
  // An empty part has no last unit to ask and keeps the end format of c.
  out.endFormat = nLast > nFirst ? c.FormatAt(nLast - 1) : c.endFormat;
  return out;
}

}  // namespace

CRichTextContent SubContent(const CRichTextContent& c, size_t nFirst, size_t nLast) {
  nLast = std::min(nLast, c.text.size());
  nFirst = std::min(nFirst, nLast);
  const size_t para = static_cast<size_t>(std::count(c.text.begin(), c.text.begin() + nFirst, u'\r'));
  CRichTextContent out =
      SubContentWithAlignment(c, nFirst, nLast, para < c.paraAlign.size() ? c.paraAlign[para] : PFA_LEFT);
  // The paragraphs of the part take the alignments of the paragraphs they came from.
  size_t p = para, k = 0;
  // k counts paragraphs in the part and p in the source, both moving at each '\r'. Taking "b\rc"
  // out of "a\rb\rc", para is 1, entry 0 already holds alignment 1, and the loop gives entry 1
  // alignment 2.
  for (char16_t ch : out.text)
    if (ch == u'\r' && ++k < out.paraAlign.size()) out.paraAlign[k] = ++p < c.paraAlign.size() ? c.paraAlign[p] : PFA_LEFT;
  return out;
}

CRichTextContent SpliceContent(const CRichTextContent& c, size_t nFirst, size_t nLast, const CRichTextContent& insert,
                               size_t* pCaret) {
  nLast = std::min(nLast, c.text.size());
  nFirst = std::min(nFirst, nLast);
  CRichTextContent out;
  out.text.reserve(c.text.size() + insert.text.size());
  AppendUnits(out, c, 0, nFirst);
  AppendUnits(out, insert, 0, insert.text.size());
  if (pCaret) *pCaret = out.text.size();
  AppendUnits(out, c, nLast, c.text.size());
  // The result has one alignment throughout, that of c's first paragraph; alignments inside insert
  // are not carried over.
  const uint16_t align = c.paraAlign.empty() ? PFA_LEFT : c.paraAlign.front();
  out.paraAlign.assign(1 + std::count(out.text.begin(), out.text.end(), u'\r'), align);
  out.endFormat = c.endFormat;
  return out;
}

namespace {

// Skips trailing spaces and line ends, then looks through one closing quote, so a full stop before
// the quote still counts. Blank text gives FALSE.
bool EndsSentenceText(const std::u16string& s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == u' ' || s[n - 1] == u'\r')) --n;
  if (n == 0) return false;
  char16_t last = s[n - 1];
  if (last == u'"' && n >= 2) last = s[n - 2];
  return last == u'.' || last == u'!' || last == u'?';
}

}  // namespace

// The outer loop finds blocks in the source text; each goes through a temporary edit control that
// joins and wraps its lines, and the inner loop cuts the control's text into cells.
std::vector<PastedCell> BreakTextIntoCells(const CRichTextContent& text, const ImportOptions& opt, int nStyle) {
  std::vector<PastedCell> cells;
  const std::u16string& t = text.text;
  const std::u16string endChar = Utf8ToUtf16(opt.EndRowOnChar);
  const std::u16string startChar = Utf8ToUtf16(opt.StartRowOnChar);
  // Blocks: runs of lines between blank lines.
  size_t pos = 0;
  // Blank lines since the last cell, handed to the next cell that has text. Those ahead of the
  // first block are not counted.
  int blank = 0;
  bool bFirstBlock = true;
  while (pos <= t.size()) {
    size_t end = t.find(u'\r', pos);
    if (end == std::u16string::npos) end = t.size();
    // A block runs until a blank line or the end.
    size_t blockEnd = end;
    size_t next = end;
    if (pos == end) {  // a blank line
      if (!bFirstBlock) ++blank;
      if (end >= t.size()) break;
      pos = end + 1;
      continue;
    }
    // In "a\rb\r\rc" the block grows to 3 and stops because the line at 4 is blank. The outer loop
    // goes on at 4, counts one blank line and starts the next block at 5.
    while (next < t.size()) {
      size_t after = next + 1;
      size_t e2 = t.find(u'\r', after);
      if (e2 == std::u16string::npos) e2 = t.size();
      if (e2 == after) break;  // the next line is blank
      blockEnd = e2;
      next = e2;
    }
    CCaptionEditCtrl ctrl;
    ctrl.SetContent(SubContentWithAlignment(text, pos, blockEnd, PFA_CENTER));
    if (opt.StripCRLF) ctrl.JoinLines();
    if ((opt.BreakOptions & 16) && opt.CharsPerLine > 0) ctrl.WrapToWidth(opt.CharsPerLine, nStyle, false);
    // Lines of the block into cells.
    const CRichTextContent& bc = ctrl.Content();
    const int perCell = (opt.BreakOptions & 4) && opt.LinesPerCell > 0 ? opt.LinesPerCell : 1 << 30;
    size_t cellStart = 0, lineStart = 0;
    int lines = 0;
    // Makes a cell of [cellStart, upTo) less one closing '\r'. An empty range adds no cell and
    // leaves the blank count for the next one, but cellStart still moves.
    auto flush = [&](size_t upTo) {
      size_t a = cellStart, b = upTo;
      if (b > a && bc.text[b - 1] == u'\r') --b;
      if (b > a) {
        PastedCell cell;
        cell.content = SubContentWithAlignment(bc, a, b, PFA_CENTER);
        cell.nBlankLinesBefore = blank;
        blank = 0;
        cells.push_back(std::move(cell));
      }
      cellStart = upTo;
      lines = 0;
    };
    // The loop runs one step past the text so that a last line without '\r' is also counted and
    // tested.
    for (size_t i = 0; i <= bc.text.size(); ++i) {
      const bool bLineEnd = i == bc.text.size() || bc.text[i] == u'\r';
      if (!startChar.empty() && i < bc.text.size() && bc.text[i] == startChar[0] && i > cellStart) flush(i);
      if (!endChar.empty() && i < bc.text.size() && bc.text[i] == endChar[0]) {
        flush(i + 1);
        continue;
      }
      if (!bLineEnd) continue;
      ++lines;
      const std::u16string line = bc.text.substr(lineStart, i - lineStart);
      lineStart = i + 1;
      if (lines >= perCell || ((opt.BreakOptions & 2) && EndsSentenceText(line))) flush(std::min(i + 1, bc.text.size()));
    }
    flush(bc.text.size());
    bFirstBlock = false;
    if (blockEnd >= t.size()) break;
    pos = blockEnd + 1;
  }
  return cells;
}
