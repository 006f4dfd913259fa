// Text helpers on caption edit controls and caption RTF.
#include "document/RichTextHelpers.h"

#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <vector>

// Answers questions about caption text and converts it, either through an edit control's content
// or by reading RTF into a temporary content. The sentence test changes the control it is given,
// while the word search leaves its control alone and reports through its index arguments. The RTF
// helpers start from the default caption format.
bool EndsSentence(CCaptionEditCtrl& ctrl) {
  const std::u16string& t = ctrl.Content().text;
  std::vector<bool> del(t.size(), false);
  size_t n = t.size();
  while (n > 0 && (t[n - 1] == u'\r' || t[n - 1] == u'\n' || t[n - 1] == 0x0B)) del[--n] = true;
  ctrl.DeleteUnits(del);
  const std::u16string& s = ctrl.Content().text;
  if (s.empty()) return false;
  auto ends = [](char16_t u) { return u == u'.' || u == u'!' || u == u'?'; };
  char16_t last = s.back();
  if (ends(last)) return true;
  return last == u'"' && s.size() >= 2 && ends(s[s.size() - 2]);
}

bool FindNextWord(const CRichEditCtrlU& ctrl, long& nStart, long& nEnd, bool bBackward) {
  const std::u16string& t = ctrl.Content().text;
  const long n = static_cast<long>(t.size());
  auto word = [&](long i) { return t[static_cast<size_t>(i)] > 0x20; };
  if (!bBackward) {
    long i = std::max(0L, nStart);
    while (i < n && !word(i)) ++i;
    if (i >= n) return false;
    long j = i;
    while (j < n && word(j)) ++j;
    nStart = i;
    nEnd = j - 1;
    return true;
  }
  long i = std::min(nStart, n) - 1;
  while (i >= 0 && !word(i)) --i;
  if (i < 0) return false;
  long last = i;
  while (i >= 0 && word(i)) --i;
  // In "ab cde" searched back from 6, the scan stops at the blank at 2, so nStart becomes 4 and
  // nEnd 5.
  nStart = i + 2;  // the index after the word's first character
  nEnd = last;
  return true;
}

int ToUtf8Bytes(std::u16string& text) {
  int bad = 0;  // lone surrogates, each written as U+FFFD
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Steps over the low half, which would otherwise be counted as a lone surrogate.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      ++bad;
    } else if (c == 0xA7) {
      text[i] = 0x266A;  // the caption music note
    }
  }
  std::string bytes = Utf16ToUtf8(text);
  text.clear();
  // Unsigned bytes keep 0xE2 from widening to 0xFFE2. A second call on the result would encode
  // these units again.
  for (unsigned char b : bytes) text.push_back(b);
  return bad;
}

std::u16string RtfToPlainText(std::string_view rtf) {
  CRichTextContent c;
  // Input that does not begin as RTF is read as Windows-1252 text, so it still gives a result.
  CRtfReader::Read(rtf, DefaultCaptionCharFormat(), c);
  return c.text;
}

std::string NormalizeRtf(std::string_view rtf) {
  CRichTextContent c;
  CRtfReader::Read(rtf, DefaultCaptionCharFormat(), c);
  return CRtfWriter::Write(c);
}
