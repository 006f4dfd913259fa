// Matching caption text for the find tools and the word substitution.
#include "document/TextMatch.h"

bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'\'' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
}

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // Latin-1 capitals sit 32 below their small letters, so 0xC9 becomes 0xE9; unless excluded, the
  // multiplication sign 0xD7 would match the division sign 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

bool TextMatchesAt(const std::u16string& t, size_t pos, const std::u16string& f, const TextMatchOptions& opt) {
  // pos is checked against the size first, so the unsigned subtraction cannot wrap.
  if (f.empty() || pos > t.size() || f.size() > t.size() - pos) return false;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t a = t[pos + i], b = f[i];
    if (opt.bMatchCase ? a != b : FoldCase(a) != FoldCase(b)) return false;
  }
  if (opt.bWholeWord) {
    // Either end of the text counts as a word boundary: "cat" is whole in "a cat" but not in
    // "cats".
    if (pos > 0 && IsWordChar(t[pos - 1])) return false;
    if (pos + f.size() < t.size() && IsWordChar(t[pos + f.size()])) return false;
  }
  return true;
}

size_t FindTextFrom(const std::u16string& t, size_t from, const std::u16string& f, const TextMatchOptions& opt) {
  if (f.empty()) return std::u16string::npos;
  // A start at or past the end gives npos, as does a remainder shorter than f.
  for (size_t p = from; p < t.size() && f.size() <= t.size() - p; ++p)
    if (TextMatchesAt(t, p, f, opt)) return p;
  return std::u16string::npos;
}
