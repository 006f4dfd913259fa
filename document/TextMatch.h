// Matching caption text the way the editor's find tools do: letter case folded for Latin letters when
// asked, whole words bounded by characters that are not word characters.
#pragma once

#include <cstddef>
#include <string>

// Letters, digits, the underscore, the apostrophe and the letters of the Latin and other alphabets below
// U+2000 are word characters.
bool IsWordChar(char16_t c);
// The lower-case form of a Latin letter (A-Z and the Latin-1 capitals); other characters as they are.
char16_t FoldCase(char16_t c);

struct TextMatchOptions {
  bool bMatchCase = false;
  bool bWholeWord = false;
};

// TRUE when `find` (not empty) stands in `text` at `pos` under the options.
bool TextMatchesAt(const std::u16string& text, size_t pos, const std::u16string& find, const TextMatchOptions& opt);
// The first position at or after `from` where `find` stands, or npos.
size_t FindTextFrom(const std::u16string& text, size_t from, const std::u16string& find, const TextMatchOptions& opt);
