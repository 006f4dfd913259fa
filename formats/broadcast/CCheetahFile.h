// Cheetah caption files: the binary caption file (id 49, *.cap) and the text caption file (id 8, *.asc).
// Both describe captions as positioned text lines with a display mode, time codes and character
// attributes (no 608 byte data): the readers build rows straight from them through InsertCheetahRow, the
// writers lay each row out as the caption device shows it and write its lines.
//
// Binary file: a 128-byte header (0xEA, version 0x20..0x22, time-code kind, caption count, creation time),
// then the captions. Versions 0x21 and 0x22 hold a length byte counting the whole caption, a flags byte
// (line count, start and end time present), the times as four binary bytes, a style word and, per line,
// a position (placement type, row, column) and a NUL-ended text. Version 0x20 holds fixed 26-byte caption
// heads and four 38-byte line texts.
// Text file: "*" keyword lines (drop frame, width, mode, times, position words such as CF10), "**"
// comments, and text lines with backslash escapes; an empty line ends a caption.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/common/FormatDescriptor.h"

class CByteSink;
class CByteSource;
class CCaptionEditCtrl;
class CQuilloDoc;
class IReporter;
struct ImportOptions;
struct ExportOptions;

extern const FormatFunctions g_CheetahAscFunctions;  // id 8
extern const FormatFunctions g_CheetahCapFunctions;  // id 49

// Character attribute word of the Cheetah text: caption colour index in the low 4 bits (1 blue, 2 cyan,
// 3 green, 4 magenta, 5 red, 6 yellow, 7 white; 0 is white too), italic, underline, flash (bold in the row).
inline constexpr uint16_t kCheetahColourMask = 0x0F;
inline constexpr uint16_t kCheetahItalic = 0x10;
inline constexpr uint16_t kCheetahUnderline = 0x20;
inline constexpr uint16_t kCheetahFlash = 0x40;

// The caption a reader collects: where the file puts it, its mode and times, and its lines so far.
struct CheetahCaption {
  int nColumn = 16;          // horizontal cell 1..32 as the file gives it
  int nRow = 15;             // caption row 1..15 as the file gives it
  char cPlacement = 'C';     // L, C, R, S (own row and left column), Q (left lines, centred block), W (left lines, right block)
  int nMode = 0;             // CaptionDisplayMode
  bool bEndMark = false;     // text reader: an end-of-caption mark was seen
  bool bPending = false;     // binary reader: lines wait to be inserted
  bool bBottomUp = true;     // the given row is the caption's last line
  int nLines = 0;            // text lines collected
  std::string strStart;      // "hh:mm:ss:ff" or empty
  std::string strEnd;
  bool bColumnIsLeft = false;// the column is the left edge even for centred or right placements

  bool IsLeftPlaced() const { return cPlacement == 'L' || cPlacement == 'Q' || cPlacement == 'S' || cPlacement == 'W'; }
};

// The caption text being collected, one character at a time with the current attribute word; a line break
// is a CR. It becomes the composing control's text when the caption is inserted.
class CCheetahText {
public:
  void Put(char16_t c) {
    m_text.push_back(c);
    m_attrs.push_back(m_wAttr);
  }
  void LineBreak() { Put(u'\r'); }
  void SetAttr(uint16_t w) { m_wAttr = w; }
  uint16_t Attr() const { return m_wAttr; }
  // Whether the current line holds a character, and its last one.
  bool LineHasText() const { return !m_text.empty() && m_text.back() != u'\r'; }
  char16_t Last() const { return m_text.empty() ? u'\0' : m_text.back(); }
  void Clear() {
    m_text.clear();
    m_attrs.clear();
  }
  // An attribute change to `attr` before `next`: in the middle of a line a blank goes first, unless the line
  // ends in one or the next character is punctuation that follows a word directly. The blank has the new
  // colour and only the effects both sides share, so no effect spreads onto it.
  void ChangeAttr(uint16_t attr, char16_t next);
  // The text in the control: each character in the control's default format with its attributes.
  void ToControl(CCaptionEditCtrl& ctrl) const;

  const std::u16string& Text() const { return m_text; }

private:
  std::u16string m_text;
  std::vector<uint16_t> m_attrs;
  uint16_t m_wAttr = 0;
};

// Appends the collected caption as a row of the current program: its text from `text` through the
// composing control (trailing blanks and breaks removed, paragraphs centred), its start time, display mode,
// justification and positions from the caption. With bAddEndRow and an end time, an empty row at the end
// time follows; bClearAfter then resets the reader flags, the line count and both times. FALSE when no line
// was collected or no row could be added. The caller empties `text`.
bool InsertCheetahRow(CQuilloDoc& doc, CCaptionEditCtrl& ctrl, const CCheetahText& text, CheetahCaption& caption,
                      bool bAddEndRow, bool bClearAfter);

class CCheetahFile {
public:
  static constexpr size_t kHeaderBytes = 128;
  static constexpr uint8_t kSignature = 0xEA;
  static constexpr uint8_t kVersionFixed = 0x20;    // fixed-size captions
  static constexpr uint8_t kVersionCounted = 0x21;  // counted captions, old style word
  static constexpr uint8_t kVersionWritten = 0x22;  // counted captions, the style word the writer writes
  static constexpr size_t kLineSlotBytes = 38;      // a line's text slot, NUL included
  static constexpr size_t kMaxLineTextBytes = kLineSlotBytes - 1;
  static constexpr size_t kMaxCaptionBytes = 255;   // a caption's length byte counts itself
  static constexpr int kMaxLines = 4;

  // The binary file: reads captions into the current program (0 in every case; a header that is short or
  // of another version imports nothing, a caption shorter than announced ends the reading).
  static int ReadCap(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
  // 0, kErrFormatNoRows without rows, or kErrFormatOrder when a caption starts before the first start time.
  static int WriteCap(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);

  // The text file (0 in every case).
  static int ReadAsc(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx);
  // 0, or kErrFormatOrder when a caption starts before the first start time.
  static int WriteAsc(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx);

  // One character of either file's text (below 0x80 as it stands, 0x0E the section sign, 0xAC registered,
  // 0xE4 a blank, 0xF0 trade mark, other bytes above 0x7D code page 437) as the caption text's character;
  // 0 for a control character, which is dropped.
  static char16_t FileCharToText(uint8_t b);
  // A character of a laid-out line as a byte of the binary file's text (0x80 + n for its special characters,
  // accented letters without a code as their base letter, a blank for what the file cannot hold).
  static uint8_t TextToCapByte(char16_t c);
  // The same for the text file (code page 437 above 0x7D; the keyword and escape characters as blanks).
  static uint8_t TextToAscByte(char16_t c);
};
