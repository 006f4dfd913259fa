// Caption text composed character by character with the caption attribute word (colour index in bits 0-3,
// 0x10 italic, 0x20 underline), as the XML and subtitle readers build it, into a row's RTF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/RichTextFormat.h"

inline constexpr uint16_t kComposeItalic = 0x10;
inline constexpr uint16_t kComposeUnderline = 0x20;

class CCaptionTextComposer {
public:
  // `base`: the character format of plain text (its colour is made automatic); `alignment`: every paragraph's.
  explicit CCaptionTextComposer(const CHARFORMAT2W& base, uint16_t alignment = PFA_CENTER);

  void Clear() {
    m_text.clear();
    m_attrs.clear();
  }
  // One UTF-16 unit; '\r' is a line break. Colour indexes 1 to 6 colour it, any other is automatic colour.
  void Append(char16_t ch, uint16_t attr) {
    m_text.push_back(ch);
    m_attrs.push_back(attr);
  }
  void LineBreak() { Append(u'\r', 0); }
  bool Empty() const { return m_text.empty(); }
  size_t Size() const { return m_text.size(); }
  void SetAlignment(uint16_t alignment) { m_nAlignment = alignment; }

  // The text as RTF after trailing blanks and line breaks were removed; empty when nothing is left.
  std::string TakeRtf();

private:
  CHARFORMAT2W m_base;
  uint16_t m_nAlignment;
  std::u16string m_text;
  std::vector<uint16_t> m_attrs;
};
