// Character and paragraph formats of the caption rich-text model: the records callers fill and read
// (character format with its mask and effects, paragraph alignment) and the bit values that stored
// documents and settings use for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using COLORREF = uint32_t;  // 0x00BBGGRR

inline constexpr COLORREF RichTextRgb(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
inline constexpr unsigned RichTextRed(COLORREF c) { return c & 0xFF; }
inline constexpr unsigned RichTextGreen(COLORREF c) { return (c >> 8) & 0xFF; }
inline constexpr unsigned RichTextBlue(COLORREF c) { return (c >> 16) & 0xFF; }

// Mask bits: which fields of a character format are valid (set) or uniform over a selection (get).
inline constexpr uint32_t CFM_BOLD = 0x00000001;
inline constexpr uint32_t CFM_ITALIC = 0x00000002;
inline constexpr uint32_t CFM_UNDERLINE = 0x00000004;
inline constexpr uint32_t CFM_BACKCOLOR = 0x04000000;
inline constexpr uint32_t CFM_CHARSET = 0x08000000;
inline constexpr uint32_t CFM_OFFSET = 0x10000000;
inline constexpr uint32_t CFM_FACE = 0x20000000;
inline constexpr uint32_t CFM_COLOR = 0x40000000;
inline constexpr uint32_t CFM_SIZE = 0x80000000;
// Every field the model keeps per character.
inline constexpr uint32_t CFM_ALL_MODEL =
    CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_BACKCOLOR | CFM_CHARSET | CFM_FACE | CFM_COLOR | CFM_SIZE;

// Effect bits.
inline constexpr uint32_t CFE_BOLD = 0x00000001;
inline constexpr uint32_t CFE_ITALIC = 0x00000002;
inline constexpr uint32_t CFE_UNDERLINE = 0x00000004;
inline constexpr uint32_t CFE_AUTOBACKCOLOR = 0x04000000;
inline constexpr uint32_t CFE_AUTOCOLOR = 0x40000000;
inline constexpr uint32_t CFE_MODEL = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_AUTOBACKCOLOR | CFE_AUTOCOLOR;

// Character sets (the font's script) used by caption documents.
inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SYMBOL_CHARSET = 2;

// Size of the face name field in UTF-16 units, terminator included.
inline constexpr int LF_FACESIZE = 32;

// The 92-byte character format record (size field 92) that documents and settings store.
struct CHARFORMATW {
  uint32_t cbSize = 92;
  uint32_t dwMask = 0;
  uint32_t dwEffects = 0;
  int32_t yHeight = 0;  // twips
  int32_t yOffset = 0;
  COLORREF crTextColor = 0;
  uint8_t bCharSet = 0;
  uint8_t bPitchAndFamily = 0;
  char16_t szFaceName[LF_FACESIZE] = {};

  std::u16string FaceName() const;
  // The face name as it stands in the record, without a copy.
  std::u16string_view FaceView() const;
  void SetFaceName(std::u16string_view face);  // cut to 31 units
  void SetFaceName(const std::u16string& face) { SetFaceName(std::u16string_view(face)); }
  void SetFaceName(const char16_t* face) { SetFaceName(std::u16string_view(face)); }
};

// The extended character format: adds the background colour.
struct CHARFORMAT2W : CHARFORMATW {
  CHARFORMAT2W() { cbSize = 116; }
  CHARFORMAT2W(const CHARFORMATW& cf) : CHARFORMATW(cf) { cbSize = 116; }
  COLORREF crBackColor = 0;
};

// Paragraph alignment values.
inline constexpr uint16_t PFA_LEFT = 1;
inline constexpr uint16_t PFA_RIGHT = 2;
inline constexpr uint16_t PFA_CENTER = 3;
inline constexpr uint16_t PFA_JUSTIFY = 4;
inline constexpr uint32_t PFM_ALIGNMENT = 0x00000008;

// Paragraph format record (size field 156); the model keeps the alignment.
struct PARAFORMAT2 {
  uint32_t cbSize = 156;
  uint32_t dwMask = 0;
  uint16_t wAlignment = PFA_LEFT;
};

// The model's own form of a character format: every field valid, colours zero where automatic, effects
// limited to those the model keeps. Two characters look the same exactly when their normal forms are equal.
CHARFORMAT2W NormalizeCharFormat(const CHARFORMAT2W& cf);
bool SameCharFormat(const CHARFORMAT2W& a, const CHARFORMAT2W& b);  // on normal forms

// Applies the fields of `change` named by its mask onto `target` (which stays in normal form).
void ApplyCharFormat(CHARFORMAT2W& target, const CHARFORMAT2W& change);

// The format a new caption edit control starts with: "Courier New", 180 twips, automatic colours.
const CHARFORMAT2W& DefaultCaptionCharFormat();
