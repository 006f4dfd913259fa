// The caption edit control: the rich-edit model that caption rows, readers, writers and renderers pass
// caption text through as RTF, with the caption text operations (space clean-up, trimming, joining,
// merging, wrapping to a width in the two breaking styles, squaring up, compressing and expanding).
// Row text is RTF held one byte per character; GetRtf writes canonical 7-bit RTF (document/RtfWriter.h).
#pragma once

#include "document/CRichEditCtrlU.h"
#include "platform/ByteIO.h"

#include <string>
#include <string_view>

class IReporter;

class CCaptionEditCtrl : public CRichEditCtrlU {
public:
  // CleanUpSpaces flags.
  enum : int {
    CleanLeading = 0x01,        // blanks and paragraph marks at the start of the text
    CleanTrailing = 0x02,       // blanks and paragraph marks at its end
    CleanBeforeBreak = 0x04,    // spaces before a line break
    CleanAfterBreak = 0x08,     // spaces after a line break
    CleanDoubleSpace = 0x10,    // a space after a space
    CleanSurplusBreaks = 0x20,  // a paragraph mark that directly follows another
  };
  // Break styles of WrapToWidth and the operations built on it.
  enum : int { BreakBottomUp = 0, BreakTopDown = 1 };
  // Text encodings of LoadTextFile.
  enum : int { TextAnsi = 0, TextUtf8 = 1, TextUtf16LE = 2, TextUtf16BE = 3 };

  // Replaces the content with RTF (plain text when it does not begin with "{\rtf").
  void SetRtf(std::string_view rtf);
  // The content as canonical RTF.
  void GetRtf(std::string& rtf) const;
  std::string GetRtf() const;

  // Streams the source from its position to its end in as plain Windows-1252 text or as RTF, on a white
  // background; in RTF every music note escape \u9834\'3f becomes the section-sign escape \u0167\'3f, the
  // code caption text holds the music note as. The progress, when given, steps by the bytes read.
  void StreamInBuffer(CByteSource& source, bool bPlainText, IReporter* pProgress = nullptr);
  // Streams the content out as plain Windows-1252 text (CR LF line ends) or as RTF.
  void StreamOutFile(CByteSink& sink, bool bPlainText, IReporter* pProgress = nullptr) const;
  // Reads a text file into the control. With bUseBom a byte-order mark (UTF-8, UTF-16 LE or BE) chooses
  // the encoding, otherwise nMode does (TextAnsi .. TextUtf16BE; others read as TextAnsi). FALSE when the
  // file cannot be read.
  bool LoadTextFile(const std::string& path, int nMode, bool bUseBom);
  void LoadTextBytes(std::string_view bytes, int nMode, bool bUseBom);
  // The text of a text file's bytes as LoadTextBytes decodes them (line ends as they are).
  static std::u16string DecodeTextBytes(std::string_view bytes, int nMode, bool bUseBom);
  // The RTF bytes as StreamInBuffer reads them: `bytes` itself, or `changed` holding them with the music
  // note escapes replaced.
  static std::string_view WithNoteEscapesReplaced(std::string_view bytes, std::string& changed);

  // The position after the last character.
  long GetTextEnd() const { return GetTextLengthEx(); }
  // The one-character text at the position ("\r" for a paragraph mark, two units for a surrogate pair,
  // empty outside the text); returns the position of the character's last unit.
  long GetCharAt(long nPos, std::u16string& text) const;
  long GetCharAt(long nPos, std::u16string& text, CHARFORMAT2W& cf) const;
  // TRUE when the first character at or after the position that is not a space is a paragraph mark (the
  // end of the text counts as one).
  bool IsParagraphEndAt(long nPos) const;

  void CleanUpSpaces(int nFlags);
  // Delete leading or trailing blanks, line breaks and the extra characters.
  void TrimLeading(std::u16string_view extra = {});
  void TrimTrailing(std::u16string_view extra = {});
  // Each line break becomes a space; the text takes the first paragraph's alignment.
  void JoinLines();
  // Appends (or prepends) the other control's formatted text with one separating space, then trims.
  void MergeText(const CCaptionEditCtrl& other, bool bAppend = true);
  // The length of the longest line, at least 6; whether that line holds a space.
  int GetLongestLine(bool* pHasSpace = nullptr) const;

  // Cleans up spaces (0x1F), joins the lines and breaks them again at spaces to nWidth characters: top-down
  // (style 1) fills lines from the first, bottom-up (style 0) from the last. With bClamp the width is at
  // most the longest line's. A word longer than the width stays whole on a line of its own. Every line takes
  // the first paragraph's alignment.
  void WrapToWidth(int nWidth, int nStyle, bool bClamp);
  // Rewraps to ever shorter lines (never below 12) while the line count does not grow.
  void SquareUp(int nStyle);
  // Rewraps to min(width, longest - 1); taken back when that gives more than 4 lines.
  void Compress(int nWidth, int nStyle);
  // Widens one column at a time up to the width until the longest line changes; taken back when the line
  // count grows or the longest line never changes.
  void Expand(int nWidth, int nStyle);

  // U+2018 and U+2019 become ', U+201C and U+201D become ".
  void StraightenQuotes();
  // The colour and face combination found most often at the middle of the lines (the default format for
  // an empty text); FALSE when the text has no character.
  bool GetDominantCharFormat(CHARFORMAT2W& cf) const;
};
