// The content of a caption rich-text model: UTF-16 text with "\r" paragraph marks, one character format
// per text unit (an index into a pool of distinct formats) and one alignment per paragraph. The RTF reader
// fills it, the RTF writer writes it and the edit control edits it.
#pragma once

#include "document/RichTextFormat.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Distinct character formats, each stored once in normal form.
class CRichTextFormatPool {
public:
  uint32_t Add(const CHARFORMAT2W& cf);  // index of the normal form, added when new
  const CHARFORMAT2W& Get(uint32_t index) const { return m_formats[index]; }
  size_t Size() const { return m_formats.size(); }
  void Clear();

private:
  struct Hash {
    size_t operator()(const std::u16string& k) const { return std::hash<std::u16string>()(k); }
  };
  static std::u16string Key(const CHARFORMAT2W& cf);
  std::vector<CHARFORMAT2W> m_formats;
  std::unordered_map<std::u16string, uint32_t, Hash> m_index;
};

struct CRichTextContent {
  std::u16string text;               // paragraphs separated by '\r'; no mark after the last paragraph
  std::vector<uint32_t> charFormat;  // one pool index per unit of text
  CRichTextFormatPool formats;
  std::vector<uint16_t> paraAlign;   // one PFA_ value per paragraph: count of '\r' + 1 entries
  CHARFORMAT2W endFormat;            // the format of the final paragraph mark: what an empty text types with

  CRichTextContent();
  void Clear(const CHARFORMAT2W& defaultFormat, uint16_t alignment = PFA_LEFT);
  const CHARFORMAT2W& FormatAt(size_t pos) const { return formats.Get(charFormat[pos]); }
  size_t ParagraphCount() const { return paraAlign.size(); }
  // Checks the invariants (sizes agree); the model keeps them after every operation.
  bool IsConsistent() const;
};
