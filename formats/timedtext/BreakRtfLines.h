// The line-breaking engine of the text imports: cuts running text into cells (one cell becomes one caption
// row) of at most a number of lines of at most a number of characters, preferring to end cells at sentence
// ends, commas or chosen characters. Used by the free-text and time-coded text imports and by the grid's
// paste of long text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Text with one character format per unit; a format is an index the caller resolves (its own pool).
// A paragraph mark is one CR.
struct CFormattedText {
  std::u16string text;
  std::vector<uint32_t> fmt;

  size_t Size() const { return text.size(); }
  void Clear() {
    text.clear();
    fmt.clear();
  }
  void Append(char16_t ch, uint32_t f) {
    text.push_back(ch);
    fmt.push_back(f);
  }
  void Erase(size_t pos, size_t n) {
    text.erase(pos, n);
    fmt.erase(fmt.begin() + static_cast<ptrdiff_t>(pos), fmt.begin() + static_cast<ptrdiff_t>(pos + n));
  }
  void Truncate(size_t n) {
    text.resize(n);
    fmt.resize(n);
  }
};

// Break option bits (the BreakOptions import option).
enum BreakOptionBits : int {
  kBreakAtComma = 0x01,        // a cell may end after a comma or semicolon on its last line
  kBreakAtSentence = 0x02,     // cells end at end-of-sentence punctuation
  kBreakLinesPerCell = 0x04,   // m_nLinesPerCell applies
  kBreakSquareUp = 0x08,       // square up multi-line cells
  kBreakCharsPerLine = 0x10,   // m_nCharsPerLine applies
  kBreakNotFreeForm = 0x20,    // a TAB forces a new line instead of becoming a space
  kBreakRewrap = 0x40,         // rewrap cells to m_nCharsPerLine after breaking
};

// The document's break settings for one run.
struct CBreakSettings {
  int m_nBreakOption = 0;
  int m_nCharsPerLine = 32;
  int m_nLinesPerCell = 4;
  std::u16string m_szEndOnChar;
  std::u16string m_szStartOnChar;
  bool m_bUseRowChars = false;
  bool bCaptionDevice = true;  // the current device is a line-21 caption device (32 columns, else 50)

  int CharsPerLine() const;  // the derived limits of one call
  int LinesPerCell() const;
};

// The working record a caller shares with BreakRtfLines.
struct BreakLinesRecord {
  int nSrcPos = 0;
  int nSrcLastPos = 0;
  CFormattedText* source = nullptr;
  int nDstPos = 0;
  CFormattedText* destination = nullptr;
  int nNumLines = 0;
  int nCurLineChars = 0;
  int nBlankLines = 0;
  bool bPendingLineBreak = false;
  bool bCommaMark = false;
  bool bNoSquareUp = false;
  bool bStripCRLF = false;
  bool bPlainText = false;
};

// Builds the next cell in the record's destination. TRUE when the destination holds a cell (or any character
// was taken), FALSE when the source is exhausted.
bool BreakRtfLines(BreakLinesRecord& rec, const CBreakSettings& settings);

// Tops the working source up from the full text while it holds fewer than 8192 characters; `position`
// advances past every character taken.
void RefillBreakSource(const CFormattedText& fullText, CFormattedText& working, size_t& position, bool plainText);

inline constexpr size_t kBreakSourceWindow = 0x2000;
