// Canonical RTF writer of the caption rich-text model.
#include "document/RtfWriter.h"

#include "document/RichTextCodePage.h"

#include <algorithm>
#include <charconv>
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
    if (m_keys.size() <= kLinear) {
      for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == k) return static_cast<int>(i);
    } else if (auto it = m_index.find(k); it != m_index.end()) {
      return it->second;
    }
    added = true;
    m_keys.push_back(k);
    if (m_keys.size() == kLinear + 1) {
      for (size_t i = 0; i < m_keys.size(); ++i) m_index.emplace(m_keys[i], static_cast<int>(i));
    } else if (m_keys.size() > kLinear + 1) {
      m_index.emplace(k, static_cast<int>(m_keys.size() - 1));
    }
    return static_cast<int>(m_keys.size() - 1);
  }
  const std::vector<Key>& Keys() const { return m_keys; }

private:
  std::vector<Key> m_keys;
  std::unordered_map<Key, int, Hash> m_index;
};

class Emitter {
public:
  std::string out;

  void Word(const char* w) {
    out += w;
    m_needSpace = true;
  }
  void Word(const char* w, long long n) {
    out += w;
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr);
    m_needSpace = true;
  }
  void Raw(const char* s) {
    out += s;
    m_needSpace = false;
  }
  void Hex(uint8_t b) {
    static const char* d = "0123456789abcdef";
    out += "\\'";
    out.push_back(d[b >> 4]);
    out.push_back(d[b & 15]);
    m_needSpace = false;
  }
  void Literal(char c) {
    if (m_needSpace) out.push_back(' ');
    out.push_back(c);
    m_needSpace = false;
  }
  void Unicode(char16_t u) {
    Word("\\u", static_cast<int16_t>(u));
    Hex('?');
  }
  // One text unit in a font of the given code page; `inName` escapes the font table's separator too.
  void Char(char16_t u, int codePage, bool inName) {
    if (u == u'\\' || u == u'{' || u == u'}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(u));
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

private:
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

}  // namespace

bool CRtfWriter::WritesCanonical(const CRichTextContent& c) {
  if (c.text.empty()) return FormatWritesCanonical(c.endFormat);
  for (size_t i = 0; i < c.formats.Size(); ++i)
    if (!FormatWritesCanonical(c.formats.Get(static_cast<uint32_t>(i)))) return false;
  return true;
}

std::string CRtfWriter::Write(const CRichTextContent& c) {
  const bool empty = c.text.empty();
  // Fonts and colours in order of first use; each used format's font and colour numbers (colour 0 is
  // automatic).
  CFirstUseTable<FontKey, FontKeyHash> fontTable;
  CFirstUseTable<COLORREF, std::hash<COLORREF>> colorTable;
  struct Numbers {
    int font = -1, fg = 0, bg = 0;
  };
  Numbers endNumbers;
  std::vector<Numbers> numbersOfFormat(c.formats.Size());
  auto addFormat = [&](const CHARFORMAT2W& f) {
    bool added = false;
    Numbers n;
    n.font = fontTable.Add(FontKey{f.FaceView(), f.bCharSet, f.bPitchAndFamily}, added);
    if (!(f.dwEffects & CFE_AUTOCOLOR)) n.fg = colorTable.Add(f.crTextColor, added) + 1;
    if (!(f.dwEffects & CFE_AUTOBACKCOLOR)) n.bg = colorTable.Add(f.crBackColor, added) + 1;
    return n;
  };
  if (empty) {
    endNumbers = addFormat(c.endFormat);
  } else {
    for (size_t i = 0; i < c.text.size(); ++i) {
      // A paragraph mark after the first unit is written in the look of the text before it (below): its
      // own font and colours are not written, so they are not in the tables either.
      if (c.text[i] == u'\r' && i > 0) continue;
      const uint32_t fi = c.charFormat[i];
      if (numbersOfFormat[fi].font < 0) numbersOfFormat[fi] = addFormat(c.formats.Get(fi));
    }
  }
  const std::vector<FontKey>& fonts = fontTable.Keys();
  const std::vector<COLORREF>& colors = colorTable.Keys();

  Emitter e;
  e.out.reserve(160 + c.text.size() * 2);
  e.Raw("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl");
  for (size_t i = 0; i < fonts.size(); ++i) {
    e.Raw("{");
    e.Word("\\f", static_cast<long long>(i));
    e.Word(FamilyWord(fonts[i].pitchAndFamily));
    if (fonts[i].pitchAndFamily & 0x0F) e.Word("\\fprq", fonts[i].pitchAndFamily & 0x0F);
    e.Word("\\fcharset", fonts[i].charset);
    for (char16_t u : fonts[i].face) e.Char(u, 1252, true);
    e.Raw(";}");
  }
  e.Raw("}");
  if (!colors.empty()) {
    e.Raw("{\\colortbl ;");
    for (COLORREF col : colors) {
      e.Word("\\red", RichTextRed(col));
      e.Word("\\green", RichTextGreen(col));
      e.Word("\\blue", RichTextBlue(col));
      e.Raw(";");
    }
    e.Raw("}");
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

  if (empty) {
    alignWord(c.paraAlign.empty() ? PFA_LEFT : c.paraAlign[0]);
    switchTo(c.endFormat, endNumbers);
    e.Word("\\par");
  } else {
    size_t para = 0;
    uint32_t curIndex = UINT32_MAX;
    uint16_t align = c.paraAlign.empty() ? PFA_LEFT : c.paraAlign[0];
    alignWord(align);
    int codePage = 1252;
    for (size_t i = 0; i < c.text.size(); ++i) {
      uint32_t fi = c.charFormat[i];
      // A paragraph mark shows nothing: it is written in the look of the text before it, so texts that
      // differ only in the format of a mark write the same bytes.
      if (c.text[i] == u'\r' && i > 0) fi = curIndex;
      if (fi != curIndex) {
        const CHARFORMAT2W& f = c.formats.Get(fi);
        if (!known || !SameCharFormat(f, *cur)) switchTo(f, numbersOfFormat[fi]);
        curIndex = fi;
        codePage = RtfCodePageOfCharset(f.bCharSet, 1252);
      }
      char16_t u = c.text[i];
      if (u == u'\r') {
        e.Word("\\par");
        ++para;
        uint16_t next = para < c.paraAlign.size() ? c.paraAlign[para] : PFA_LEFT;
        if (next != align) {
          align = next;
          alignWord(align);
        }
      } else {
        e.Char(u, codePage, false);
      }
    }
    e.Word("\\par");
  }
  e.Raw("}");
  return e.out;
}
