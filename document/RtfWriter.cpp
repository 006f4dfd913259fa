// Canonical RTF writer of the caption rich-text model.
#include "document/RtfWriter.h"

#include "document/RichTextCodePage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <unordered_map>

namespace {

// A font of the table: the face, character set and family of a format of the content (which outlives the
// writing, so the face is not copied).
struct FontKey {
  std::u16string_view face;
  uint8_t charset;
  uint8_t pitchAndFamily;
  bool operator==(const FontKey&) const = default;
};

struct FontKeyHash {
  size_t operator()(const FontKey& k) const {
    return std::hash<std::u16string_view>()(k.face) ^ (static_cast<size_t>(k.charset) << 8 | k.pitchAndFamily);
  }
};

// Entries numbered in order of first use. A caption names one or two fonts and a few colours: they are
// found by comparing them in turn; a content with many gets a hash index.
template <class Key, class Hash>
class CFirstUseTable {
public:
  static constexpr size_t kLinear = 16;
  // The entry's number, `first` + its place in the order; `added` tells whether it is new.
  int Add(const Key& k, bool& added) {
    added = false;
    if (m_count <= kLinear) {
      for (size_t i = 0; i < m_count; ++i)
        if (At(i) == k) return static_cast<int>(i);
    } else if (auto it = m_index.find(k); it != m_index.end()) {
      return it->second;
    }
    added = true;
    // The first entries live in the table itself: a caption's fonts and colours allocate nothing.
    if (m_count < kLinear) {
      m_small[m_count] = k;
    } else {
      if (m_count == kLinear) m_more.assign(m_small.begin(), m_small.end());
      m_more.push_back(k);
    }
    ++m_count;
    if (m_count == kLinear + 1) {
      for (size_t i = 0; i < m_count; ++i) m_index.emplace(At(i), static_cast<int>(i));
    } else if (m_count > kLinear + 1) {
      m_index.emplace(k, static_cast<int>(m_count - 1));
    }
    return static_cast<int>(m_count - 1);
  }
  size_t Size() const { return m_count; }
  const Key& At(size_t i) const { return m_count <= kLinear ? m_small[i] : m_more[i]; }

private:
  size_t m_count = 0;
  std::array<Key, kLinear> m_small{};
  std::vector<Key> m_more;  // every entry once there are more than kLinear
  std::unordered_map<Key, int, Hash> m_index;
};

// The ASCII characters written as themselves: printable, and not RTF syntax.
constexpr auto kPlain = [] {
  std::array<bool, 128> t{};
  for (int c = 0x20; c < 0x7F; ++c) t[c] = c != '\\' && c != '{' && c != '}';
  return t;
}();

// Writes into a string through a cursor: the string is grown ahead of the writing and cut to what was
// written at the end, so a byte costs a store and not a length update.
class Emitter {
public:
  // `expected`: the room made first (the string's own storage is reused when it is large enough).
  explicit Emitter(std::string& o, size_t expected) : m_out(o) {
    m_out.resize(expected);
    m_p = m_out.data();
    m_end = m_p + m_out.size();
  }
  // Cuts the string to what was written.
  void Finish() { m_out.resize(static_cast<size_t>(m_p - m_out.data())); }

  void Word(const char* w) {
    Put(w, std::strlen(w));
    m_needSpace = true;
  }
  void Word(const char* w, long long n) {
    const size_t len = std::strlen(w);
    Need(len + 24);
    std::memcpy(m_p, w, len);
    m_p = std::to_chars(m_p + len, m_p + len + 24, n).ptr;
    m_needSpace = true;
  }
  void Raw(const char* s) { Raw(s, std::strlen(s)); }
  void Raw(const char* s, size_t n) {
    Put(s, n);
    m_needSpace = false;
  }
  void Hex(uint8_t b) {
    static const char* d = "0123456789abcdef";
    Need(4);
    m_p[0] = '\\';
    m_p[1] = '\'';
    m_p[2] = d[b >> 4];
    m_p[3] = d[b & 15];
    m_p += 4;
    m_needSpace = false;
  }
  void Literal(char c) {
    Need(2);
    if (m_needSpace) *m_p++ = ' ';
    *m_p++ = c;
    m_needSpace = false;
  }
  void Unicode(char16_t u) {
    Word("\\u", static_cast<int16_t>(u));
    Hex('?');
  }
  // One text unit in a font of the given code page; `inName` escapes the font table's separator too.
  void Char(char16_t u, int codePage, bool inName) {
    if (IsPlain(u) && !(inName && u == u';')) Literal(static_cast<char>(u));
    else Special(u, codePage, inName);
  }
  // The plain units from `from` (a plain one) on in its format: written as they are found, into room for
  // every unit to the end. Returns where they end.
  template <class Text>
  size_t PlainRun(const Text& t, size_t from) {
    const size_t size = t.Size();
    Need(size - from + 1);
    if (m_needSpace) *m_p++ = ' ';
    char* p = m_p;
    size_t j = from;
    do {
      *p++ = static_cast<char>(t.Unit(j));
      ++j;
    } while (j < size && t.SameRun(j, from) && IsPlain(t.Unit(j)));
    m_p = p;
    m_needSpace = false;
    return j;
  }
  // A unit written as the character itself.
  static bool IsPlain(char16_t u) { return u < 0x80 && kPlain[u]; }
  // Where the writing stands, to copy what was written since.
  size_t Mark() const { return static_cast<size_t>(m_p - m_out.data()); }
  std::string_view Since(size_t mark) const { return std::string_view(m_out.data() + mark, Mark() - mark); }

private:
  // Every unit that is not plain.
  [[gnu::noinline]] void Special(char16_t u, int codePage, bool inName) {
    if (u == u'\\' || u == u'{' || u == u'}') {
      Need(2);
      m_p[0] = '\\';
      m_p[1] = static_cast<char>(u);
      m_p += 2;
      m_needSpace = false;
    } else if (u == u'\t' && !inName) {
      Word("\\tab");
    } else if (u >= 0x20 && u < 0x7F && !(inName && u == u';')) {
      Literal(static_cast<char>(u));
    } else if (u < 0x80) {
      Hex(static_cast<uint8_t>(u));
    } else {
      uint8_t b;
      if (codePage == 1252 && RtfEncodeCp1252(u, b)) Hex(b);
      else Unicode(u);
    }
  }
  void Need(size_t n) {
    if (static_cast<size_t>(m_end - m_p) < n) Grow(n);
  }
  [[gnu::noinline]] void Grow(size_t n) {
    const size_t used = Mark();
    m_out.resize(std::max(m_out.size() * 2, used + n + 64));
    m_p = m_out.data() + used;
    m_end = m_out.data() + m_out.size();
  }
  void Put(const char* s, size_t n) {
    Need(n);
    std::memcpy(m_p, s, n);
    m_p += n;
  }

  std::string& m_out;
  char* m_p;
  char* m_end;
  bool m_needSpace = false;
};

const char* FamilyWord(uint8_t pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case 0x10: return "\\froman";
    case 0x20: return "\\fswiss";
    case 0x30: return "\\fmodern";
    case 0x40: return "\\fscript";
    case 0x50: return "\\fdecor";
    default: return "\\fnil";
  }
}

// Whether the size and family of a format read back as they are written.
bool FormatWritesCanonical(const CHARFORMAT2W& f) {
  return f.yHeight >= 10 && f.yHeight <= 32760 && f.yHeight % 10 == 0 && (f.bPitchAndFamily & 0xF0) <= 0x50;
}

int HalfPoints(int32_t twips) {
  long long hp = (static_cast<long long>(twips) + 5) / 10;
  return static_cast<int>(std::clamp<long long>(hp, 1, 3276));
}

// What the writer reads of a content.
struct ContentText {
  const CRichTextContent& c;
  size_t Size() const { return c.text.size(); }
  char16_t Unit(size_t i) const { return c.text[i]; }
  uint32_t FormatIndex(size_t i) const { return c.charFormat[i]; }
  // The first unit after i in another format (or the end).
  size_t RunEnd(size_t i) const {
    const uint32_t f = c.charFormat[i];
    size_t j = i + 1;
    while (j < c.charFormat.size() && c.charFormat[j] == f) ++j;
    return j;
  }
  // Whether unit j is in the format of unit i (every unit between them is).
  bool SameRun(size_t j, size_t i) const { return c.charFormat[j] == c.charFormat[i]; }
  const CHARFORMAT2W& Format(uint32_t fi) const { return c.formats.Get(fi); }
  size_t FormatCount() const { return c.formats.Size(); }
  size_t ParaCount() const { return c.paraAlign.size(); }
  uint16_t ParaAlign(size_t p) const { return c.paraAlign[p]; }
  const CHARFORMAT2W& EndFormat() const { return c.endFormat; }
};

// What it reads of units held elsewhere.
struct UnitsText {
  const CRtfWriter::Units& u;
  size_t Size() const { return u.text.size(); }
  char16_t Unit(size_t i) const { return u.text[i]; }
  uint32_t FormatIndex(size_t i) const { return u.formatOfKey[u.keys[i]]; }
  // The first unit after i with another key (or the end); keys that name one format may end it early.
  size_t RunEnd(size_t i) const {
    const uint8_t k = u.keys[i];
    size_t j = i + 1;
    while (j < u.text.size() && u.keys[j] == k) ++j;
    return j;
  }
  bool SameRun(size_t j, size_t i) const { return u.keys[j] == u.keys[i]; }
  const CHARFORMAT2W& Format(uint32_t fi) const { return u.formats->Get(fi); }
  size_t FormatCount() const { return u.formats->Size(); }
  size_t ParaCount() const { return u.paragraphs; }
  uint16_t ParaAlign(size_t) const { return u.alignment; }
  const CHARFORMAT2W& EndFormat() const { return *u.endFormat; }
};

// The font and colour numbers of a used format (colour 0 is automatic; font -1 until it is used).
struct Numbers {
  int font = -1, fg = 0, bg = 0;
};

// A number for each format of the text: in place for the few formats a caption has.
class CFormatNumbers {
public:
  explicit CFormatNumbers(size_t n) : m_p(m_small.data()) {
    if (n > m_small.size()) {
      m_more.resize(n);
      m_p = m_more.data();
    }
  }
  Numbers& operator[](size_t i) { return m_p[i]; }

private:
  std::array<Numbers, 16> m_small;
  std::vector<Numbers> m_more;
  Numbers* m_p;
};

using CFontTable = CFirstUseTable<FontKey, FontKeyHash>;
using CColorTable = CFirstUseTable<COLORREF, std::hash<COLORREF>>;

// The bytes of a font and colour table as last written (they end with no space pending), and the
// tables they were written from.
struct CTablesMemo {
  struct Font {
    std::u16string face;
    uint8_t charset, pitchAndFamily;
  };
  std::vector<Font> fonts;
  std::vector<COLORREF> colors;
  std::string bytes;
  bool valid = false;

  bool Same(const CFontTable& f, const CColorTable& c) const {
    if (!valid || f.Size() != fonts.size() || c.Size() != colors.size()) return false;
    for (size_t i = 0; i < fonts.size(); ++i) {
      const FontKey& k = f.At(i);
      if (k.charset != fonts[i].charset || k.pitchAndFamily != fonts[i].pitchAndFamily || k.face != fonts[i].face)
        return false;
    }
    for (size_t i = 0; i < colors.size(); ++i)
      if (c.At(i) != colors[i]) return false;
    return true;
  }
  void Keep(const CFontTable& f, const CColorTable& c, std::string_view written) {
    fonts.resize(f.Size());
    for (size_t i = 0; i < fonts.size(); ++i) {
      const FontKey& k = f.At(i);
      fonts[i].face.assign(k.face);
      fonts[i].charset = k.charset;
      fonts[i].pitchAndFamily = k.pitchAndFamily;
    }
    colors.resize(c.Size());
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = c.At(i);
    bytes.assign(written);
    valid = true;
  }
};

template <class Text>
void WriteText(const Text& c, std::string& out) {
  const size_t size = c.Size();
  const bool empty = size == 0;
  // Fonts and colours in order of first use; each used format's font and colour numbers.
  CFontTable fontTable;
  CColorTable colorTable;
  Numbers endNumbers;
  CFormatNumbers numbersOfFormat(c.FormatCount());
  auto addFormat = [&](const CHARFORMAT2W& f) {
    bool added = false;
    Numbers n;
    n.font = fontTable.Add(FontKey{f.FaceView(), f.bCharSet, f.bPitchAndFamily}, added);
    if (!(f.dwEffects & CFE_AUTOCOLOR)) n.fg = colorTable.Add(f.crTextColor, added) + 1;
    if (!(f.dwEffects & CFE_AUTOBACKCOLOR)) n.bg = colorTable.Add(f.crBackColor, added) + 1;
    return n;
  };
  if (empty) {
    endNumbers = addFormat(c.EndFormat());
  } else {
    for (size_t i = 0; i < size;) {
      // A paragraph mark after the first unit is written in the look of the text before it (below): its
      // own font and colours are not written, so they are not in the tables either.
      if (i > 0 && c.Unit(i) == u'\r') {
        ++i;
        continue;
      }
      const uint32_t fi = c.FormatIndex(i);
      if (numbersOfFormat[fi].font < 0) numbersOfFormat[fi] = addFormat(c.Format(fi));
      i = c.RunEnd(i);  // the units up to there have the same format
    }
  }

  out.clear();
  Emitter e(out, 160 + size * 2);
  // The tables: captions one after the other name the same fonts and colours, so the bytes of the last
  // tables written are kept and copied while they stay the same.
  thread_local CTablesMemo memo;
  if (memo.Same(fontTable, colorTable)) {
    e.Raw(memo.bytes.data(), memo.bytes.size());
  } else {
    const size_t mark = e.Mark();
    e.Raw("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl");
    for (size_t i = 0; i < fontTable.Size(); ++i) {
      const FontKey& font = fontTable.At(i);
      e.Raw("{");
      e.Word("\\f", static_cast<long long>(i));
      e.Word(FamilyWord(font.pitchAndFamily));
      if (font.pitchAndFamily & 0x0F) e.Word("\\fprq", font.pitchAndFamily & 0x0F);
      e.Word("\\fcharset", font.charset);
      for (char16_t u : font.face) e.Char(u, 1252, true);
      e.Raw(";}");
    }
    e.Raw("}");
    if (colorTable.Size()) {
      e.Raw("{\\colortbl ;");
      for (size_t i = 0; i < colorTable.Size(); ++i) {
        const COLORREF col = colorTable.At(i);
        e.Word("\\red", RichTextRed(col));
        e.Word("\\green", RichTextGreen(col));
        e.Word("\\blue", RichTextBlue(col));
        e.Raw(";");
      }
      e.Raw("}");
    }
    memo.Keep(fontTable, colorTable, e.Since(mark));
  }

  // Character state as last written; `known` is false until the first run named every property.
  bool known = false;
  const CHARFORMAT2W* cur = nullptr;
  Numbers curNumbers;
  auto switchTo = [&](const CHARFORMAT2W& f, const Numbers& n) {
    const int font = n.font;
    if (!known || font != curNumbers.font) e.Word("\\f", font);
    if (!known || f.yHeight != cur->yHeight) e.Word("\\fs", HalfPoints(f.yHeight));
    auto effect = [&](uint32_t bit, const char* on, const char* off) {
      if (!known || ((f.dwEffects ^ cur->dwEffects) & bit)) e.Word((f.dwEffects & bit) ? on : off);
    };
    effect(CFE_BOLD, "\\b", "\\b0");
    effect(CFE_ITALIC, "\\i", "\\i0");
    effect(CFE_UNDERLINE, "\\ul", "\\ulnone");
    if (!known || n.fg != curNumbers.fg) e.Word("\\cf", n.fg);
    if (!known || n.bg != curNumbers.bg) e.Word("\\highlight", n.bg);
    cur = &f;
    curNumbers = n;
    known = true;
  };
  auto alignWord = [&](uint16_t a) {
    e.Word("\\pard");
    if (a == PFA_CENTER) e.Word("\\qc");
    else if (a == PFA_RIGHT) e.Word("\\qr");
    else if (a == PFA_JUSTIFY) e.Word("\\qj");
  };

  const size_t paraCount = c.ParaCount();
  if (empty) {
    alignWord(paraCount == 0 ? PFA_LEFT : c.ParaAlign(0));
    switchTo(c.EndFormat(), endNumbers);
    e.Word("\\par");
  } else {
    size_t para = 0;
    uint32_t curIndex = UINT32_MAX;
    uint16_t align = paraCount == 0 ? PFA_LEFT : c.ParaAlign(0);
    alignWord(align);
    int codePage = 1252;
    for (size_t i = 0; i < size; ++i) {
      const char16_t u = c.Unit(i);
      // A paragraph mark shows nothing: it is written in the look of the text before it, so texts that
      // differ only in the format of a mark write the same bytes.
      const uint32_t fi = u == u'\r' && i > 0 ? curIndex : c.FormatIndex(i);
      if (fi != curIndex) {
        const CHARFORMAT2W& f = c.Format(fi);
        if (!known || !SameCharFormat(f, *cur)) switchTo(f, numbersOfFormat[fi]);
        curIndex = fi;
        codePage = RtfCodePageOfCharset(f.bCharSet, 1252);
      }
      if (u == u'\r') {
        e.Word("\\par");
        ++para;
        uint16_t next = para < paraCount ? c.ParaAlign(para) : PFA_LEFT;
        if (next != align) {
          align = next;
          alignWord(align);
        }
      } else if (Emitter::IsPlain(u)) {
        // The plain characters that follow in the same format go out together.
        i = e.PlainRun(c, i) - 1;
      } else {
        e.Char(u, codePage, false);
      }
    }
    e.Word("\\par");
  }
  e.Raw("}");
  e.Finish();
}

}  // namespace

bool CRtfWriter::WritesCanonical(const CRichTextContent& c) {
  if (c.text.empty()) return FormatWritesCanonical(c.endFormat);
  for (size_t i = 0; i < c.formats.Size(); ++i)
    if (!FormatWritesCanonical(c.formats.Get(static_cast<uint32_t>(i)))) return false;
  return true;
}

bool CRtfWriter::WritesCanonical(const Units& u) {
  if (u.text.empty()) return FormatWritesCanonical(*u.endFormat);
  for (size_t i = 0; i < u.formats->Size(); ++i)
    if (!FormatWritesCanonical(u.formats->Get(static_cast<uint32_t>(i)))) return false;
  return true;
}

std::string CRtfWriter::Write(const CRichTextContent& content) {
  std::string out;
  WriteText(ContentText{content}, out);
  return out;
}

void CRtfWriter::Write(const CRichTextContent& content, std::string& out) { WriteText(ContentText{content}, out); }

void CRtfWriter::Write(const Units& units, std::string& out) { WriteText(UnitsText{units}, out); }
