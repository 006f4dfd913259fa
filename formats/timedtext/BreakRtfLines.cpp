// Line breaking of imported text into caption cells.
#include "formats/timedtext/BreakRtfLines.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Cuts running text into caption cells, one cell per call. A call erases what the previous one
// consumed, resets the record's counters and then works word by word: a scan finds where the next
// word ends and whether it also ends the cell, and a fitting step copies the word, starts a new
// line or closes the cell. The record carries the read position from call to call, so the source
// must not be cut at its front in between. RefillBreakSource only appends, which keeps that
// position valid.
constexpr char16_t CR = u'\r';

bool IsQuote(char16_t c) {
  return c == 0x22 || c == 0x27 || c == 0x201D || c == 0x201C || c == 0x2019 || c == 0x2018;
}
bool IsSentenceChar(char16_t c) { return c == u'.' || c == u'!' || c == u'?'; }

// Raises a to z only, which is enough to match the capital-letter lists below; other characters
// pass unchanged.
std::u16string Upper(std::u16string_view s) {
  std::u16string u(s);
  for (auto& c : u)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return u;
}

std::u16string_view TrimSpaces(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

// Full stops that do not end a sentence: titles and abbreviations, decimals, ellipses.
bool FullStopEndsSentence(const std::u16string& src, int start, int v) {
  static const char16_t* const kTitles[] = {u"MR.",  u"MRS.", u"MS.", u"MISS.", u"DR.", u"SR.", u"JR.",  u"PROF.",
                                            u"REV.", u"ETC.", u"ST.", u"RD.",   u"AVE.", u"LB.", u"LBS."};
  // The whole word up to the stop must equal an entry, so "Dr." matches and "addr." does not.
  std::u16string word = Upper(std::u16string_view(src).substr(start, v - start + 1));
  for (const char16_t* t : kTitles)
    if (word == t) return false;
  char16_t before = v > 0 ? src[v - 1] : u' ';
  char16_t after = v + 1 < static_cast<int>(src.size()) ? src[v + 1] : u' ';
  // Inner stops, as in 3.5 or the first one of "e.g.", have text on both sides.
  if (before > 0x20 && after > 0x20) return false;
  if (after == u'.') return false;
  // The last stop of an abbreviation is judged by the four characters that end on it. For an
  // ellipsis, " ..." trims to a match and does not end the sentence, while "wait..." yields "T..."
  // and does.
  if (after == u' ' && v >= 3) {
    std::u16string four = Upper(TrimSpaces(std::u16string_view(src).substr(v - 3, 4)));
    for (const char16_t* a : {u"D.C.", u"I.E.", u"E.G.", u"..."})
      if (four == a) return false;
  }
  return true;
}

}  // namespace

// The option can only narrow the device's width, and 12 is the floor: on a caption device a
// setting of 40 gives 32, and a setting of 5 gives 12.
int CBreakSettings::CharsPerLine() const {
  int n = bCaptionDevice ? 32 : 50;
  if (m_nBreakOption & kBreakCharsPerLine) n = std::min(n, m_nCharsPerLine);
  return std::max(n, 12);
}

int CBreakSettings::LinesPerCell() const {
  int n = (m_nBreakOption & kBreakLinesPerCell) ? m_nLinesPerCell : 4;
  return std::clamp(n, 1, 4);
}

bool BreakRtfLines(BreakLinesRecord& rec, const CBreakSettings& st) {
  CFormattedText& src = *rec.source;
  // Must come before the reset below, because nSrcPos still holds the previous call's position
  // here.
  CFormattedText& dst = *rec.destination;
  // What the previous call consumed goes.
  if (rec.nSrcPos > 0) src.Erase(0, std::min<size_t>(rec.nSrcPos, src.Size()));
  rec.nSrcPos = rec.nDstPos = rec.nNumLines = rec.nCurLineChars = rec.nBlankLines = 0;
  rec.bPendingLineBreak = rec.bCommaMark = false;
  dst.Clear();
  // Format given to the line breaks written here, and to the whole cell when bPlainText is set.
  const uint32_t curFormat = src.Size() ? src.fmt[0] : 0;
  rec.nSrcLastPos = static_cast<int>(src.Size());
  const int nCharsPerLine = st.CharsPerLine();
  const int nLinesPerCell = st.LinesPerCell();
  const bool rowChars = st.m_bUseRowChars;
  const char16_t endChar = rowChars && !st.m_szEndOnChar.empty() ? st.m_szEndOnChar[0] : 0;
  const char16_t startChar = rowChars && !st.m_szStartOnChar.empty() ? st.m_szStartOnChar[0] : 0;
  const bool sentenceRules = (st.m_nBreakOption & (kBreakAtComma | kBreakAtSentence)) != 0;
  const bool commaRule = (st.m_nBreakOption & kBreakAtComma) != 0;
  const bool tabBreaks = (st.m_nBreakOption & kBreakNotFreeForm) != 0;
  bool taken = false;

  // Past the end this reads as a space, so the look-ahead for the last character needs no case of
  // its own.
  auto at = [&](int i) -> char16_t { return i < static_cast<int>(src.Size()) ? src.text[i] : u' '; };

  // Leading blanks; every paragraph mark after the first is an empty line before the text.
  bool firstCr = true;
  while (rec.nSrcPos < rec.nSrcLastPos) {
    char16_t c = src.text[rec.nSrcPos];
    if (c != 0 && c != u' ' && c != CR && c != u'\n') break;
    if (c == CR) {
      if (!firstCr) ++rec.nBlankLines;
      firstCr = false;
    }
    ++rec.nSrcPos;
    taken = true;
  }

  int commaDst = 0, commaSrc = 0, commaLine = 0;
  char16_t lastNonSpace = 0;  // the last character other than a space scanned in this call
  bool finished = false;
  while (rec.nSrcPos < rec.nSrcLastPos && !finished) {
    // The word before has already taken one space with it, so a run of spaces shrinks to one and
    // no new line starts with a blank.
    while (rec.nSrcPos < rec.nSrcLastPos && src.text[rec.nSrcPos] == u' ') {
      ++rec.nSrcPos;
      taken = true;
    }
    if (rec.nSrcPos >= rec.nSrcLastPos) break;

    // Scan the next word [nSrcPos, end).
    bool bWordFound = false, bReadyToInsert = false, endedOnSpace = false, hasTab = false;
    int nCommaPos = -1;
    int v = rec.nSrcPos;
    int end = v;
    while (true) {
      if (v >= rec.nSrcLastPos) {
        end = rec.nSrcLastPos;
        bWordFound = bReadyToInsert = true;
        break;
      }
      char16_t ch = src.text[v];
      if (ch == 0x0B) ch = 0;
      const char16_t next = at(v + 1);
      // The single ellipsis character becomes three stops so that it is measured and judged like
      // typed ones. Text and formats grow together, and the same position is scanned again.
      if (ch == 0x2026) {
        src.text.replace(v, 1, u"...");
        src.fmt.insert(src.fmt.begin() + v, 2, src.fmt[v]);
        rec.nSrcLastPos += 2;
        continue;
      }
      if (ch == CR) {
        if (rec.nNumLines == 0 && (lastNonSpace == 0 || lastNonSpace == u'\t')) ++rec.nBlankLines;
        // A lone paragraph mark turns into a space and the text flows on. One followed by another
        // mark, or by the end of the text, still ends the cell.
        if (rec.bStripCRLF) {
          int k = v + 1;
          while (k < rec.nSrcLastPos && src.text[k] == u' ') ++k;
          if (k < rec.nSrcLastPos && src.text[k] != CR) {
            src.text[v] = u' ';
            continue;
          }
        }
        // The mark itself stays in the source; the next call skips it among its leading blanks.
        end = v;
        bWordFound = bReadyToInsert = true;
        break;
      }
      if (ch == 0) {
        ++v;
        continue;
      }
      if (ch != u' ') lastNonSpace = ch;
      // Tested before the space rule, so a space right before the start character ends the cell
      // and not just the word. A run of start characters is not split.
      if (startChar && ch != startChar && next == startChar) {
        end = v + 1;
        bWordFound = bReadyToInsert = true;
        break;
      }
      if (ch == u' ') {
        end = v + 1;
        bWordFound = true;
        endedOnSpace = true;
        break;
      }
      if (ch == u'\t') {
        if (tabBreaks) {
          end = v + 1;
          bWordFound = true;
          hasTab = true;
          break;
        }
        src.text[v] = u' ';
        continue;
      }
      bool sentenceEnd = false;
      if (commaRule && (ch == u',' || ch == u';')) nCommaPos = v;
      if (sentenceRules) {
        // Works with the look-ahead below: in "Go!" with quotes, the mark sees the quote and
        // waits, then the quote ends the cell and stays with its sentence.
        if (IsQuote(ch) && v > 0 && IsSentenceChar(src.text[v - 1])) bReadyToInsert = true;
        if (IsSentenceChar(ch)) sentenceEnd = true;
      }
      if (endChar && ch == endChar) sentenceEnd = true;
      if (sentenceEnd) {
        bReadyToInsert = true;
        if (IsQuote(next) || (ch == u'!' && next == u'!') || (ch == u'?' && next == u'?') ||
            (sentenceRules && ch == u'.' && !FullStopEndsSentence(src.text, rec.nSrcPos, v)))
          bReadyToInsert = false;
      }
      end = v + 1;
      if (bReadyToInsert) break;
      ++v;
    }

    // Every way out of the scan has found a word; what remains to decide is whether it fits.
    (void)bWordFound;
    // Fit the word on the line.
    int wordLen = end - rec.nSrcPos;
    // A word wider than a whole line is cut at the limit: 40 letters at 32 columns give 32 and
    // then 8. The flags found at its real end are dropped, since that part is scanned again.
    if (rec.nCurLineChars == 0 && wordLen > nCharsPerLine) {
      end = rec.nSrcPos + nCharsPerLine;
      wordLen = nCharsPerLine;
      bReadyToInsert = false;
      endedOnSpace = false;
      hasTab = false;
      if (nCommaPos >= end) nCommaPos = -1;
    }
    // A closing space may hang one column over the limit, so a word that fills the line exactly
    // still fits.
    bool bWillFit = rec.nCurLineChars + wordLen <= nCharsPerLine + (endedOnSpace ? 1 : 0);
    bool lineBreak = false;
    if (bWillFit) {
      // The break is written only when more is placed, after trimming the hanging space. A comma
      // on the finished line no longer counts.
      if (rec.bPendingLineBreak) {
        while (dst.Size() && dst.text.back() == u' ') dst.Truncate(dst.Size() - 1);
        dst.Append(CR, curFormat);
        rec.bPendingLineBreak = rec.bCommaMark = false;
      }
      for (int i = rec.nSrcPos; i < end; ++i) {
        char16_t c = src.text[i];
        if (c == u'\t' || c == 0 || c == 0x0B) continue;
        dst.Append(c, rec.bPlainText ? curFormat : src.fmt[i]);
        if (c != CR) ++rec.nCurLineChars;
        if (i == nCommaPos) {
          rec.bCommaMark = true;
          commaDst = static_cast<int>(dst.Size());
          commaSrc = i + 1;
          commaLine = rec.nCurLineChars;
        }
      }
      if (end > rec.nSrcPos) taken = true;
      rec.nSrcPos = end;
      if (bReadyToInsert) {
        ++rec.nNumLines;
        finished = true;
      } else if (hasTab || rec.nCurLineChars >= nCharsPerLine) {
        lineBreak = true;
      }
    } else {
      // The word stays unread and is scanned again, for the next line or the next cell.
      lineBreak = true;
    }
    if (lineBreak) {
      ++rec.nNumLines;
      rec.nCurLineChars = 0;
      if (rec.nNumLines < nLinesPerCell) {
        rec.bPendingLineBreak = true;
      } else {
        finished = true;
        // Falls back to the last comma of the last line and returns the rest to the source. With
        // one line of 12, "Yes, we can go" fills up at "can "; the cell is cut to "Yes," and
        // reading resumes at position 4.
        if (rec.bCommaMark) {
          dst.Truncate(commaDst);
          rec.nSrcPos = commaSrc;
          rec.nCurLineChars = commaLine;
        }
      }
    }
  }
  rec.nDstPos = static_cast<int>(dst.Size());
  return dst.Size() > 0 || taken;
}

void RefillBreakSource(const CFormattedText& fullText, CFormattedText& working, size_t& position, bool plainText) {
  while (working.Size() < kBreakSourceWindow && position < fullText.Size()) {
    working.Append(fullText.text[position], plainText ? 0 : fullText.fmt[position]);
    ++position;
  }
}
