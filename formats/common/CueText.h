// Caption text as the cue-based text formats carry it: lines of runs, each run with bold, italic and
// underline. Readers build it from their tags; writers turn it into their tags. The document's rich text
// is reached from this form at the edge (CueRichText.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum CueAttr : uint8_t {
  kCueBold = 0x01,
  kCueItalic = 0x02,
  kCueUnderline = 0x04,
};
// Flat cue units (CCueUnits) also carry a caption colour index (1 to 8, 0 none) in bits 3 to 6.
inline constexpr uint8_t kCueColourShift = 3;
inline constexpr uint8_t kCueUnitMask = 0x7F;

struct CCueRun {
  std::u16string text;
  uint8_t attrs = 0;
  bool operator==(const CCueRun&) const = default;
};

// One display line of a cue: runs in order, neighbours with equal attributes merged.
struct CCueLine {
  std::vector<CCueRun> runs;

  void Append(char16_t ch, uint8_t attrs) {
    if (runs.empty() || runs.back().attrs != attrs) runs.push_back({std::u16string(), attrs});
    runs.back().text.push_back(ch);
  }
  void Append(const std::u16string& text, uint8_t attrs) {
    for (char16_t ch : text) Append(ch, attrs);
  }
  std::u16string PlainText() const {
    std::u16string s;
    for (const auto& r : runs) s += r.text;
    return s;
  }
  bool operator==(const CCueLine&) const = default;
};

using CCueText = std::vector<CCueLine>;

// Plain text of a cue, lines joined by `separator`.
inline std::u16string CueTextPlain(const CCueText& text, char16_t separator = u'\n') {
  std::u16string s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i) s.push_back(separator);
    s += text[i].PlainText();
  }
  return s;
}

// Removes trailing spaces and empty lines at the end of a cue (what a blank line leaves behind).
inline void CueTextTrimTrailing(CCueText& text) {
  while (!text.empty()) {
    auto& line = text.back();
    while (!line.runs.empty()) {
      auto& t = line.runs.back().text;
      while (!t.empty() && (t.back() == u' ' || t.back() == u'\t')) t.pop_back();
      if (!t.empty()) break;
      line.runs.pop_back();
    }
    if (!line.runs.empty()) break;
    text.pop_back();
  }
}
