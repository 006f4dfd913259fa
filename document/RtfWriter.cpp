// Canonical RTF writer of the caption rich-text model.
#include "document/RtfWriter.h"

#include "document/RichTextCodePage.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

struct FontKey {
  std::u16string face;
  uint8_t charset;
  uint8_t pitchAndFamily;
  bool operator<(const FontKey& o) const {
    return std::tie(face, charset, pitchAndFamily) < std::tie(o.face, o.charset, o.pitchAndFamily);
  }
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
    out += std::to_string(n);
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

int HalfPoints(int32_t twips) {
  long long hp = (static_cast<long long>(twips) + 5) / 10;
  return static_cast<int>(std::clamp<long long>(hp, 1, 3276));
}

}  // namespace

std::string CRtfWriter::Write(const CRichTextContent& c) {
  const bool empty = c.text.empty();
  // Fonts and colours in order of first use.
  std::vector<FontKey> fonts;
  std::map<FontKey, int> fontIndex;
  std::vector<COLORREF> colors;
  std::map<COLORREF, int> colorIndex;
  std::vector<int> fontOfFormat(c.formats.Size(), -1);
  auto addFormat = [&](const CHARFORMAT2W& f) {
    FontKey k{f.FaceName(), f.bCharSet, f.bPitchAndFamily};
    auto [it, added] = fontIndex.emplace(k, static_cast<int>(fonts.size()));
    if (added) fonts.push_back(k);
    if (!(f.dwEffects & CFE_AUTOCOLOR) && colorIndex.emplace(f.crTextColor, static_cast<int>(colors.size()) + 1).second)
      colors.push_back(f.crTextColor);
    if (!(f.dwEffects & CFE_AUTOBACKCOLOR) && colorIndex.emplace(f.crBackColor, static_cast<int>(colors.size()) + 1).second)
      colors.push_back(f.crBackColor);
    return it->second;
  };
  if (empty) {
    addFormat(c.endFormat);
  } else {
    for (size_t i = 0; i < c.text.size(); ++i) {
      // A paragraph mark after the first unit is written in the look of the text before it (below): its
      // own font and colours are not written, so they are not in the tables either.
      if (c.text[i] == u'\r' && i > 0) continue;
      const uint32_t fi = c.charFormat[i];
      if (fontOfFormat[fi] < 0) fontOfFormat[fi] = addFormat(c.formats.Get(fi));
    }
  }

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
  CHARFORMAT2W cur;
  int curFont = -1;
  auto fontOf = [&](const CHARFORMAT2W& f) {
    return fontIndex.at(FontKey{f.FaceName(), f.bCharSet, f.bPitchAndFamily});
  };
  auto colorOf = [&](bool isAuto, COLORREF col) { return isAuto ? 0 : colorIndex.at(col); };
  auto switchTo = [&](const CHARFORMAT2W& f) {
    int font = fontOf(f);
    if (!known || font != curFont) e.Word("\\f", font);
    if (!known || f.yHeight != cur.yHeight) e.Word("\\fs", HalfPoints(f.yHeight));
    auto effect = [&](uint32_t bit, const char* on, const char* off) {
      if (!known || ((f.dwEffects ^ cur.dwEffects) & bit)) e.Word((f.dwEffects & bit) ? on : off);
    };
    effect(CFE_BOLD, "\\b", "\\b0");
    effect(CFE_ITALIC, "\\i", "\\i0");
    effect(CFE_UNDERLINE, "\\ul", "\\ulnone");
    int fg = colorOf(f.dwEffects & CFE_AUTOCOLOR, f.crTextColor);
    if (!known || fg != colorOf(cur.dwEffects & CFE_AUTOCOLOR, cur.crTextColor)) e.Word("\\cf", fg);
    int bg = colorOf(f.dwEffects & CFE_AUTOBACKCOLOR, f.crBackColor);
    if (!known || bg != colorOf(cur.dwEffects & CFE_AUTOBACKCOLOR, cur.crBackColor)) e.Word("\\highlight", bg);
    cur = f;
    curFont = font;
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
    switchTo(c.endFormat);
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
        if (!known || !SameCharFormat(f, cur)) switchTo(f);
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
