// The content of a caption rich-text model: UTF-16 text with "\r" paragraph marks, one character format
// per text unit (an index into a pool of distinct formats) and one alignment per paragraph. The RTF reader
// fills it, the RTF writer writes it and the edit control edits it.
#pragma once

#include "document/RichTextFormat.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Distinct character formats, each stored once in normal form. A caption text holds a handful: up to
// kLinearFormats they are found by comparing them in turn, beyond that a hash index is built. Clearing
// keeps the storage, so a pool that is filled again and again allocates only the first time.
class CRichTextFormatPool {
public:
  static constexpr size_t kLinearFormats = 16;

  uint32_t Add(const CHARFORMAT2W& cf);  // index of the normal form, added when new
  const CHARFORMAT2W& Get(uint32_t index) const { return m_formats[index]; }
  size_t Size() const { return m_formats.size(); }
  void Clear();

private:
  // Hash and equality of formats in normal form, field by field: a look-up allocates nothing.
  struct Hash {
    size_t operator()(const CHARFORMAT2W& n) const;
  };
  struct Equal {
    bool operator()(const CHARFORMAT2W& a, const CHARFORMAT2W& b) const;
  };
  std::vector<CHARFORMAT2W> m_formats;
  std::unordered_map<CHARFORMAT2W, uint32_t, Hash, Equal> m_index;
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

// A value of each character format of a content's pool (a word, attributes), worked out the first time a
// format asks for it: a caption text holds a handful of formats and many characters.
template <class T, class Of>
class CFormatValues {
public:
  CFormatValues(const CRichTextContent& content, Of of) : m_content(content), m_of(of) {}
  T At(size_t pos) {
    const uint32_t fi = m_content.charFormat[pos];
    if (fi >= kCached) return m_of(m_content.formats.Get(fi));
    if (!m_known[fi]) {
      m_values[fi] = m_of(m_content.formats.Get(fi));
      m_known[fi] = true;
    }
    return m_values[fi];
  }

private:
  static constexpr uint32_t kCached = 16;
  const CRichTextContent& m_content;
  Of m_of;
  T m_values[kCached];
  bool m_known[kCached] = {};
};

// A long text whose character formats are held as runs (a format and where it starts) instead of one index
// per unit: what the text imports load a whole file into, so a file costs two bytes a character.
struct CRichTextRun {
  uint32_t start;   // a text of more than 4 Gi units is not held this way
  uint32_t format;  // index into the pool
};

struct CRichTextRuns {
  std::u16string text;             // paragraphs separated by '\r'
  std::vector<CRichTextRun> runs;  // ascending starts; the first starts at 0 when there is text
  CRichTextFormatPool formats;

  void Append(char16_t u, uint32_t format) {
    if (runs.empty() || runs.back().format != format) runs.push_back({static_cast<uint32_t>(text.size()), format});
    text.push_back(u);
  }
  // Removes the last unit and a run it alone held.
  void PopBack() {
    text.pop_back();
    if (!runs.empty() && runs.back().start >= text.size()) runs.pop_back();
  }
};

// The format index at a position of a run-held text, in constant time for positions read in order (and
// short steps back).
class CRichTextRunCursor {
public:
  explicit CRichTextRunCursor(const CRichTextRuns& t) : m_runs(t.runs) {}
  uint32_t FormatAt(size_t pos) {
    if (m_runs.empty()) return 0;
    while (m_k + 1 < m_runs.size() && m_runs[m_k + 1].start <= pos) ++m_k;
    while (m_k > 0 && m_runs[m_k].start > pos) --m_k;
    return m_runs[m_k].format;
  }

private:
  const std::vector<CRichTextRun>& m_runs;
  size_t m_k = 0;
};
