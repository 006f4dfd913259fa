// The caption edit control: RTF in and out and the caption text operations.
#include "document/CCaptionEditCtrl.h"

#include "document/RichTextCodePage.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>

namespace {

bool IsBlank(char16_t u) { return u == u' ' || u == u'\t'; }
bool IsBreak(char16_t u) { return u == u'\r' || u == u'\n' || u == 0x0B; }

}  // namespace

// ---- RTF in and out ----------------------------------------------------------------------------------

void CCaptionEditCtrl::SetRtf(std::string_view rtf) {
  // Read into the control's own content, whose storage a control that reads text after text reuses.
  CRtfReader::Read(rtf, m_cfDefault, m_c);
  m_nSelStart = m_nSelEnd = 0;
  m_bTypingSet = false;
  Changed();
}

void CCaptionEditCtrl::GetRtf(std::string& rtf) const { rtf = CRtfWriter::Write(m_c); }

std::string CCaptionEditCtrl::GetRtf() const { return CRtfWriter::Write(m_c); }

void CCaptionEditCtrl::StreamInBuffer(CByteSource& source, bool bPlainText, IReporter* pProgress) {
  SetBackgroundColor(false, 0xFFFFFF);
  std::string_view bytes(reinterpret_cast<const char*>(source.Current()), source.Remaining());
  source.Skip(source.Remaining());
  if (bPlainText) {
    std::u16string text;
    text.reserve(bytes.size());
    for (char c : bytes) text.push_back(RtfDecodeByte(1252, static_cast<uint8_t>(c)));
    SetTextEx(text);
  } else {
    std::string changed;
    std::string_view rtf = WithNoteEscapesReplaced(bytes, changed);
    SetRtf(rtf);
  }
  if (pProgress) pProgress->ProgressStep(static_cast<int>(std::min<size_t>(bytes.size(), 0x7FFFFFFF)));
}

std::string_view CCaptionEditCtrl::WithNoteEscapesReplaced(std::string_view bytes, std::string& changed) {
  static constexpr std::string_view kNote = "\\u9834\\'3f";
  static constexpr std::string_view kSection = "\\u0167\\'3f";
  size_t at = bytes.find(kNote);
  if (at == std::string_view::npos) return bytes;
  changed.clear();
  changed.reserve(bytes.size());
  size_t from = 0;
  for (; at != std::string_view::npos; at = bytes.find(kNote, from)) {
    changed.append(bytes, from, at - from);
    changed += kSection;
    from = at + kNote.size();
  }
  changed.append(bytes, from);
  return changed;
}

void CCaptionEditCtrl::StreamOutFile(CByteSink& sink, bool bPlainText, IReporter* pProgress) const {
  size_t before = sink.Size();
  if (bPlainText) {
    std::string out;
    out.reserve(m_c.text.size() + 16);
    for (char16_t u : m_c.text) {
      if (u == u'\r') {
        out += "\r\n";
        continue;
      }
      uint8_t b;
      out.push_back(RtfEncodeCp1252(u, b) ? static_cast<char>(b) : '?');
    }
    sink.Write(out);
  } else {
    sink.Write(GetRtf());
  }
  if (pProgress) pProgress->ProgressStep(static_cast<int>(std::min<size_t>(sink.Size() - before, 0x7FFFFFFF)));
}

bool CCaptionEditCtrl::LoadTextFile(const std::string& path, int nMode, bool bUseBom) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  LoadTextBytes(bytes, nMode, bUseBom);
  return true;
}

void CCaptionEditCtrl::LoadTextBytes(std::string_view bytes, int nMode, bool bUseBom) {
  SetTextEx(DecodeTextBytes(bytes, nMode, bUseBom));
}

std::u16string CCaptionEditCtrl::DecodeTextBytes(std::string_view bytes, int nMode, bool bUseBom) {
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  static constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  static constexpr std::string_view kLeBom = "\xFF\xFE";
  static constexpr std::string_view kBeBom = "\xFE\xFF";
  int mode = nMode >= TextAnsi && nMode <= TextUtf16BE ? nMode : TextAnsi;
  if (bUseBom) {
    if (starts(kUtf8Bom)) mode = TextUtf8;
    else if (starts(kLeBom)) mode = TextUtf16LE;
    else if (starts(kBeBom)) mode = TextUtf16BE;
  }
  // A mark that matches the encoding is not text.
  if (mode == TextUtf8 && starts(kUtf8Bom)) bytes.remove_prefix(3);
  if (mode == TextUtf16LE && starts(kLeBom)) bytes.remove_prefix(2);
  if (mode == TextUtf16BE && starts(kBeBom)) bytes.remove_prefix(2);
  std::u16string text;
  switch (mode) {
    case TextUtf8: text = Utf8ToUtf16(bytes); break;
    case TextUtf16LE: case TextUtf16BE:
      text.reserve(bytes.size() / 2);
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(mode == TextUtf16LE ? (a | (b << 8)) : ((a << 8) | b)));
      }
      break;
    default:
      text.resize(bytes.size());
      for (size_t i = 0; i < bytes.size(); ++i) text[i] = RtfDecodeByte(1252, static_cast<uint8_t>(bytes[i]));
      break;
  }
  return text;
}

// ---- characters --------------------------------------------------------------------------------------

long CCaptionEditCtrl::GetCharAt(long nPos, std::u16string& text) const {
  text.clear();
  long n = GetTextLengthEx();
  if (nPos < 0 || nPos >= n) return nPos;
  char16_t u = m_c.text[static_cast<size_t>(nPos)];
  text.push_back(u);
  if (u >= 0xD800 && u <= 0xDBFF && nPos + 1 < n) {
    char16_t v = m_c.text[static_cast<size_t>(nPos + 1)];
    if (v >= 0xDC00 && v <= 0xDFFF) {
      text.push_back(v);
      return nPos + 1;
    }
  }
  return nPos;
}

long CCaptionEditCtrl::GetCharAt(long nPos, std::u16string& text, CHARFORMAT2W& cf) const {
  long last = GetCharAt(nPos, text);
  cf = GetCharFormatAt(nPos);
  return last;
}

bool CCaptionEditCtrl::IsParagraphEndAt(long nPos) const {
  for (long i = std::max(0L, nPos); i < GetTextLengthEx(); ++i) {
    char16_t u = m_c.text[static_cast<size_t>(i)];
    if (u == u' ') continue;
    return u == u'\r';
  }
  return true;
}

// ---- spaces, trimming, joining -----------------------------------------------------------------------

void CCaptionEditCtrl::CleanUpSpaces(int nFlags) {
  const std::u16string* t = &m_c.text;
  auto pass = [&](auto mark) {
    std::vector<bool> del(t->size(), false);
    mark(del);
    DeleteUnits(del);
    t = &m_c.text;
  };
  if (nFlags & CleanDoubleSpace) {
    pass([&](std::vector<bool>& del) {
      for (size_t i = 1; i < t->size(); ++i)
        if ((*t)[i] == u' ' && (*t)[i - 1] == u' ') del[i] = true;
    });
  }
  if (nFlags & CleanBeforeBreak) {
    pass([&](std::vector<bool>& del) {
      bool beforeBreak = false;
      for (size_t i = t->size(); i-- > 0;) {
        char16_t u = (*t)[i];
        if (u == u'\r') beforeBreak = true;
        else if (u == u' ' && beforeBreak) del[i] = true;
        else beforeBreak = false;
      }
    });
  }
  if (nFlags & CleanAfterBreak) {
    pass([&](std::vector<bool>& del) {
      bool afterBreak = false;
      for (size_t i = 0; i < t->size(); ++i) {
        char16_t u = (*t)[i];
        if (u == u'\r') afterBreak = true;
        else if (u == u' ' && afterBreak) del[i] = true;
        else afterBreak = false;
      }
    });
  }
  if (nFlags & CleanSurplusBreaks) {
    pass([&](std::vector<bool>& del) {
      for (size_t i = 1; i < t->size(); ++i)
        if ((*t)[i] == u'\r' && (*t)[i - 1] == u'\r') del[i] = true;
    });
  }
  if (nFlags & CleanLeading) {
    pass([&](std::vector<bool>& del) {
      for (size_t i = 0; i < t->size() && (IsBlank((*t)[i]) || IsBreak((*t)[i])); ++i) del[i] = true;
    });
  }
  if (nFlags & CleanTrailing) {
    pass([&](std::vector<bool>& del) {
      for (size_t i = t->size(); i-- > 0 && (IsBlank((*t)[i]) || IsBreak((*t)[i]));) del[i] = true;
    });
  }
}

void CCaptionEditCtrl::TrimLeading(std::u16string_view extra) {
  std::vector<bool> del(m_c.text.size(), false);
  for (size_t i = 0; i < m_c.text.size(); ++i) {
    char16_t u = m_c.text[i];
    if (!(IsBlank(u) || IsBreak(u) || extra.find(u) != std::u16string_view::npos)) break;
    del[i] = true;
  }
  DeleteUnits(del);
}

void CCaptionEditCtrl::TrimTrailing(std::u16string_view extra) {
  std::vector<bool> del(m_c.text.size(), false);
  for (size_t i = m_c.text.size(); i-- > 0;) {
    char16_t u = m_c.text[i];
    if (!(IsBlank(u) || IsBreak(u) || extra.find(u) != std::u16string_view::npos)) break;
    del[i] = true;
  }
  DeleteUnits(del);
}

void CCaptionEditCtrl::JoinLines() {
  if (m_c.text.find(u'\r') == std::u16string::npos) return;
  std::replace(m_c.text.begin(), m_c.text.end(), u'\r', u' ');
  m_c.paraAlign.assign(1, m_c.paraAlign.front());
  Changed();
}

void CCaptionEditCtrl::MergeText(const CCaptionEditCtrl& other, bool bAppend) {
  const CRichTextContent& a = bAppend ? m_c : other.m_c;
  const CRichTextContent& b = bAppend ? other.m_c : m_c;
  CRichTextContent r;
  r.Clear(m_cfDefault);
  r.text.reserve(a.text.size() + b.text.size() + 1);
  // Blanks at the join give way to the one separating space.
  auto copy = [&](const CRichTextContent& s, bool trimEnd, bool trimStart) {
    size_t from = 0, to = s.text.size();
    if (trimStart)
      while (from < to && IsBlank(s.text[from])) ++from;
    if (trimEnd)
      while (to > from && IsBlank(s.text[to - 1])) --to;
    std::unordered_map<uint32_t, uint32_t> map;
    for (size_t i = from; i < to; ++i) {
      uint32_t f = s.charFormat[i];
      auto it = map.find(f);
      if (it == map.end()) it = map.emplace(f, r.formats.Add(s.formats.Get(f))).first;
      r.text.push_back(s.text[i]);
      r.charFormat.push_back(it->second);
    }
  };
  copy(a, true, false);
  // The separating space looks like the character before it (or the one after it).
  CHARFORMAT2W sep = !a.text.empty() ? a.FormatAt(a.text.size() - 1) : !b.text.empty() ? b.FormatAt(0) : a.endFormat;
  r.text.push_back(u' ');
  r.charFormat.push_back(r.formats.Add(sep));
  copy(b, false, true);
  r.paraAlign = a.paraAlign;
  r.paraAlign.insert(r.paraAlign.end(), b.paraAlign.begin() + 1, b.paraAlign.end());
  r.endFormat = b.text.empty() ? a.endFormat : b.endFormat;
  SetContent(std::move(r));
  TrimLeading();
  TrimTrailing();
}

int CCaptionEditCtrl::GetLongestLine(bool* pHasSpace) const {
  int longest = 0;
  bool space = false;
  for (const LineSpan& l : Lines()) {
    if (l.length > longest) {
      longest = static_cast<int>(l.length);
      auto b = m_c.text.begin() + l.start;
      space = std::find(b, b + l.length, u' ') != b + l.length;
    }
  }
  if (pHasSpace) *pHasSpace = space;
  return std::max(longest, 6);
}

// ---- wrapping ----------------------------------------------------------------------------------------

// The rounds of square-up and expand rewrap the whole text again and again. A rewrap at width w gives the
// same lines as a rewrap at the width of its own longest line, so the widths between two layouts need no
// rewrap, and whether a width keeps the line count and a longest line above 12 changes only once as the
// width falls to the longest word. The operations therefore measure layouts on the word lengths alone and look for the width
// where the rounds would stop by halving, then rewrap once: the result is the rounds' result, in
// O(words x log width) instead of O(text x rounds).
namespace {

struct WrapMeasure {
  int lines = 0;
  int longest = 0;
};

// Word lengths of the text as WrapToWidth splits it (at spaces and line breaks).
std::vector<int> WordLengths(const std::u16string& t) {
  std::vector<int> words;
  int len = 0;
  for (char16_t u : t) {
    if (u == u' ' || u == u'\r') {
      if (len) words.push_back(len);
      len = 0;
    } else {
      ++len;
    }
  }
  if (len) words.push_back(len);
  return words;
}

// Breaks words into lines of at most w characters with one space between words: top-down fills from the
// first line, bottom-up from the last. A word longer than w stays whole on a line of its own. Gives the
// line count and the longest line; with pLineStart, which words begin a line.
WrapMeasure BreakWords(const std::vector<int>& words, long w, int style, std::vector<bool>* pLineStart = nullptr) {
  WrapMeasure m;
  const size_t n = words.size();
  if (pLineStart) pLineStart->assign(n, false);
  if (n == 0) return m;
  w = std::max(w, 1L);
  long line = 0;
  auto begin = [&](size_t k) {
    if (m.lines) m.longest = std::max<int>(m.longest, static_cast<int>(line));
    ++m.lines;
    line = words[k];
    return k;
  };
  if (style == CCaptionEditCtrl::BreakBottomUp) {
    size_t firstOfLine = begin(n - 1);  // the first word of the line being filled
    for (size_t k = n - 1; k-- > 0;) {
      if (line + 1 + words[k] <= w) {
        line += 1 + words[k];
      } else {
        if (pLineStart) (*pLineStart)[firstOfLine] = true;
        begin(k);
      }
      firstOfLine = k;
    }
    if (pLineStart) (*pLineStart)[firstOfLine] = true;
  } else {
    begin(0);
    if (pLineStart) (*pLineStart)[0] = true;
    for (size_t k = 1; k < n; ++k) {
      if (line + 1 + words[k] <= w) {
        line += 1 + words[k];
      } else {
        begin(k);
        if (pLineStart) (*pLineStart)[k] = true;
      }
    }
  }
  m.longest = std::max<int>(m.longest, static_cast<int>(line));
  return m;
}

}  // namespace

void CCaptionEditCtrl::WrapToWidth(int nWidth, int nStyle, bool bClamp) {
  CleanUpSpaces(CleanLeading | CleanTrailing | CleanBeforeBreak | CleanAfterBreak | CleanDoubleSpace);
  const std::u16string& t = m_c.text;
  if (t.empty()) return;
  long w = std::max(nWidth, 1);
  if (bClamp) {
    long longest = 0;
    for (const LineSpan& l : Lines()) longest = std::max(longest, l.length);
    w = std::max(1L, std::min(w, longest));
  }

  // Words (runs without spaces and line breaks) with the separator before each.
  struct Word {
    size_t start, end;
    long sep;  // the space or line break before it; -1 for the first word
  };
  std::vector<Word> wordsOfText;
  std::vector<int> lengths;
  long sep = -1;
  for (size_t i = 0; i < t.size();) {
    if (t[i] == u' ' || t[i] == u'\r') {
      sep = static_cast<long>(i);
      ++i;
      continue;
    }
    size_t j = i;
    while (j < t.size() && t[j] != u' ' && t[j] != u'\r') ++j;
    wordsOfText.push_back({i, j, wordsOfText.empty() ? -1 : sep});
    lengths.push_back(static_cast<int>(j - i));
    i = j;
  }
  if (wordsOfText.empty()) return;
  const size_t n = wordsOfText.size();
  std::vector<bool> lineStart;
  BreakWords(lengths, w, nStyle, &lineStart);

  CRichTextContent r;
  r.Clear(m_cfDefault);
  r.text.reserve(t.size() + 8);
  std::unordered_map<uint32_t, uint32_t> map;
  auto fmt = [&](size_t pos) {
    uint32_t f = m_c.charFormat[pos];
    auto it = map.find(f);
    if (it == map.end()) it = map.emplace(f, r.formats.Add(m_c.formats.Get(f))).first;
    return it->second;
  };
  for (size_t k = 0; k < n; ++k) {
    const Word& p = wordsOfText[k];
    if (k > 0) {
      // The separator keeps the look of the one it replaces.
      size_t fpos = static_cast<size_t>(p.sep);
      r.text.push_back(lineStart[k] ? u'\r' : u' ');
      r.charFormat.push_back(fmt(fpos));
    }
    for (size_t i = p.start; i < p.end; ++i) {
      r.text.push_back(t[i]);
      r.charFormat.push_back(fmt(i));
    }
  }
  r.paraAlign.assign(std::count(r.text.begin(), r.text.end(), u'\r') + 1, m_c.paraAlign.front());
  r.endFormat = m_c.endFormat;
  SetContent(std::move(r));
}

void CCaptionEditCtrl::SquareUp(int nStyle) {
  CleanUpSpaces(0x1F);
  bool hasSpace = false;
  const int longest = GetLongestLine(&hasSpace);
  const int lines = GetLineCount();
  if (lines < 2 || !hasSpace) return;
  // Rounds: keep the text, rewrap to max(12, longest - 1); stop at the first round that adds a line, does
  // not shorten the longest line or brings it to 12 or less, and go back to the text before that round.
  const std::vector<int> words = WordLengths(m_c.text);
  WrapMeasure first = BreakWords(words, std::max(12, longest - 1), nStyle);
  int firstLongest = std::max(first.longest, 6);
  if (first.lines > lines || firstLongest >= longest || firstLongest <= 12) return;  // the text stays
  // Every later round keeps the first round's line count while it goes on, and shortens the longest line
  // only while the width is not below the longest word (that word then is the longest line).
  const int longestWord = *std::max_element(words.begin(), words.end());
  auto goesOn = [&](int w) {
    WrapMeasure m = BreakWords(words, w, nStyle);
    return m.lines <= first.lines && std::max(m.longest, 6) > 12;
  };
  int lo = std::max(13, longestWord), hi = firstLongest;  // goesOn(hi): hi is the first round's own layout
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (goesOn(mid)) hi = mid;
    else lo = mid + 1;
  }
  WrapToWidth(hi, nStyle, false);
}

void CCaptionEditCtrl::Compress(int nWidth, int nStyle) {
  CleanUpSpaces(0x1F);
  bool hasSpace = false;
  int longest = GetLongestLine(&hasSpace);
  if (!hasSpace) return;
  CRichTextContent saved = m_c;
  WrapToWidth(std::min(nWidth, longest - 1), nStyle, false);
  if (GetLineCount() > 4) SetContent(std::move(saved));
}

void CCaptionEditCtrl::Expand(int nWidth, int nStyle) {
  CleanUpSpaces(0x1F);
  const int lines = GetLineCount();
  if (lines < 2) return;
  const int longest = GetLongestLine();
  if (nWidth <= longest) return;
  // One column wider at a time up to the width, until the longest line differs from the original one;
  // taken back when the line count grows first or the longest line never changes.
  const std::vector<int> words = WordLengths(m_c.text);
  auto same = [&](int w) { return std::max(BreakWords(words, w, nStyle).longest, 6) == longest; };
  if (same(nWidth)) return;
  int lo = longest + 1, hi = nWidth;  // the first width whose longest line differs lies in [lo, hi]
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (same(mid)) lo = mid + 1;
    else hi = mid;
  }
  if (BreakWords(words, hi, nStyle).lines > lines) return;
  WrapToWidth(hi, nStyle, false);
}

// ---- quotes and formats ------------------------------------------------------------------------------

void CCaptionEditCtrl::StraightenQuotes() {
  bool any = false;
  for (char16_t& u : m_c.text) {
    if (u == 0x2018 || u == 0x2019) {
      u = u'\'';
      any = true;
    } else if (u == 0x201C || u == 0x201D) {
      u = u'"';
      any = true;
    }
  }
  if (any) Changed();
}

bool CCaptionEditCtrl::GetDominantCharFormat(CHARFORMAT2W& cf) const {
  std::map<std::pair<std::u16string, uint64_t>, std::pair<int, size_t>> counts;  // count, first line
  std::vector<uint32_t> formatOf;
  size_t lineNo = 0;
  for (const LineSpan& l : Lines()) {
    ++lineNo;
    if (l.length <= 0) continue;
    const CHARFORMAT2W& f = m_c.FormatAt(static_cast<size_t>(l.start + l.length / 2));
    uint64_t colour = (f.dwEffects & CFE_AUTOCOLOR) ? (1ULL << 32) : f.crTextColor;
    auto [it, added] = counts.try_emplace({f.FaceName(), colour}, std::make_pair(0, formatOf.size()));
    if (added) formatOf.push_back(m_c.charFormat[static_cast<size_t>(l.start + l.length / 2)]);
    ++it->second.first;
  }
  if (counts.empty()) {
    cf = m_cfDefault;
    cf.dwMask = CFM_ALL_MODEL;
    return false;
  }
  std::pair<int, size_t> best{-1, 0};
  for (const auto& [key, v] : counts)
    if (v.first > best.first || (v.first == best.first && v.second < best.second)) best = v;
  cf = m_c.formats.Get(formatOf[best.second]);
  cf.dwMask = CFM_ALL_MODEL;
  return true;
}
