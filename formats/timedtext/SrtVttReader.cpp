// Cue grammar of the SubRip, YouTube subtitle script and WebVTT readers.
#include "formats/timedtext/SrtVttReader.h"

#include <algorithm>
#include <cstring>

#include "document/CGridRow.h"
#include "formats/common/CaptionTextLineReader.h"
#include "formats/common/CueRichText.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/common/ImportWarnings.h"
#include "platform/ByteIO.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Named references that every text line of the three formats may hold.
struct NamedRef {
  const char* name;
  char16_t ch;
};
constexpr NamedRef kNamedRefs[] = {
    {"&euro;", 0x20AC},  {"&sbquo;", 0x201A},  {"&fnof;", 0x0192},  {"&bdquo;", 0x201E},  {"&hellip;", 0x2026},
    {"&dagger;", 0x2020}, {"&Dagger;", 0x2021}, {"&ddagger;", 0x2021}, {"&circ;", 0x02C6}, {"&permil;", 0x2030},
    {"&Scaron;", 0x0160}, {"&lsaquo;", 0x2039}, {"&OElig;", 0x0152},  {"&Zcaron;", 0x017D}, {"&Yuml;", 0x0178},
    {"&lsquo;", 0x2018}, {"&rsquo;", 0x2019},  {"&ldquo;", 0x201C},  {"&rdquo;", 0x201D},  {"&bull;", 0x2022},
    {"&bullet;", 0x2022}, {"&ndash;", 0x2013},  {"&mdash;", 0x2014},  {"&tilde;", 0x02DC},  {"&trade;", 0x2122},
    {"&scaron;", 0x0161}, {"&rsaquo;", 0x203A}, {"&oelig;", 0x0153},  {"&zcaron;", 0x017E},
};

constexpr char16_t kMusicNote = 0x266A;
constexpr char16_t kCaptionMusicNote = 0x00A7;

bool StartsWith(std::string_view s, size_t pos, std::string_view what) {
  return s.size() - pos >= what.size() && s.compare(pos, what.size(), what) == 0;
}

// The UTF-16 units of a code point (a surrogate or a value past U+10FFFF as the replacement character).
template <class Out>
void AppendCodePoint(Out& out, char32_t cp, uint8_t attrs) {
  if (cp == kMusicNote) cp = kCaptionMusicNote;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x10000) {
    out.Append(static_cast<char16_t>(cp), attrs);
  } else {
    cp -= 0x10000;
    out.Append(static_cast<char16_t>(0xD800 + (cp >> 10)), attrs);
    out.Append(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), attrs);
  }
}

// Bytes below 0x80 that are text as they stand, each one unit.
void AppendAscii(CCueLine& out, std::string_view s, uint8_t attrs) {
  for (char c : s) out.Append(static_cast<char16_t>(c), attrs);
}
void AppendAscii(CCueUnits& out, std::string_view s, uint8_t attrs) {
  const size_t at = out.text.size();
  out.text.resize(at + s.size());
  for (size_t i = 0; i < s.size(); ++i) out.text[at + i] = static_cast<char16_t>(s[i]);
  out.attrs.insert(out.attrs.end(), s.size(), static_cast<uint8_t>(attrs & kCueUnitMask));
}

// The length of the run of bytes from pos that hold no markup ('<', '&') and no byte of 0x80 or above.
size_t PlainAsciiRun(std::string_view s, size_t pos) {
  size_t i = pos;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b >= 0x80 || b == '<' || b == '&') break;
    ++i;
  }
  return i - pos;
}

bool AllDigits(std::u16string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// A number text of a cue setting: at least one digit; digits, at most one '.', a sign first, '%' last.
bool IsVttNumber(std::string_view t, bool allowMinus, bool& percent) {
  percent = !t.empty() && t.back() == '%';
  if (percent) t.remove_suffix(1);
  bool digit = false, dot = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else if (i == 0 && (c == '+' || (c == '-' && allowMinus))) {
    } else {
      return false;
    }
  }
  return digit;
}

float Clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

std::string_view CutAtComma(std::string_view v, std::string_view* rest = nullptr) {
  size_t comma = v.find(',');
  if (rest) *rest = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
  return comma == std::string_view::npos ? v : v.substr(0, comma);
}

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// Time lines that other readers take although they leave out part of the fixed form: WebVTT time stamps
// without hours ("mm:ss.ttt") and SubRip time stamps without milliseconds ("hh:mm:ss"). Such a line reads as
// the full form ("00:mm:ss.ttt", "hh:mm:ss,000"), so the fixed-position time reader takes it like any other.
bool ReadShortTimeLine(std::string_view line, CueFormat format, std::string& start, std::string& end) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto shape = [&](std::string_view v, const char* pattern) {
    if (v.size() != std::char_traits<char>::length(pattern)) return false;
    for (size_t i = 0; i < v.size(); ++i)
      if (pattern[i] == '9' ? !isDigit(v[i]) : v[i] != pattern[i]) return false;
    return true;
  };
  auto fullForm = [&](std::string_view t, std::string& out) {
    if (format == CueFormat::WebVtt) {
      if (shape(t, "99:99:99.999")) out = std::string(t);
      else if (shape(t, "99:99.999")) out = "00:" + std::string(t);
      else return false;
    } else {
      if (shape(t, "99:99:99,999")) out = std::string(t);
      else if (shape(t, "99:99:99")) out = std::string(t) + ",000";
      else return false;
    }
    return true;
  };
  const size_t arrow = line.find("-->");
  if (arrow == std::string_view::npos) return false;
  std::string_view left = line.substr(0, arrow), right = line.substr(arrow + 3);
  while (!left.empty() && (left.back() == ' ' || left.back() == '\t')) left.remove_suffix(1);
  while (!right.empty() && (right.front() == ' ' || right.front() == '\t')) right.remove_prefix(1);
  right = right.substr(0, right.find_first_of(" \t"));
  return fullForm(left, start) && fullForm(right, end);
}

}  // namespace

bool IsCueTimeLine(std::string_view line, CueFormat format, std::string& start, std::string& end) {
  auto at = [&](size_t i, char c) { return i < line.size() && line[i] == c; };
  size_t endPos;
  switch (format) {
    case CueFormat::SubRip:
      if (line.size() < 26 || !at(2, ':') || !at(5, ':') || !at(19, ':') || !at(22, ':') || !at(8, ',') ||
          !at(25, ','))
        return ReadShortTimeLine(line, format, start, end);
      endPos = 17;
      break;
    case CueFormat::WebVtt:
      if (line.size() < 26 || !at(2, ':') || !at(5, ':') || !at(19, ':') || !at(22, ':') || !at(8, '.') ||
          !at(25, '.'))
        return ReadShortTimeLine(line, format, start, end);
      endPos = 17;
      break;
    case CueFormat::YouTube:
      if (line.size() < 22 || !at(2, ':') || !at(5, ':') || !at(15, ':') || !at(18, ':') || !at(8, '.') ||
          !at(21, '.') || !at(12, ','))
        return false;
      endPos = 13;
      break;
    default:
      return false;
  }
  start.assign(line.substr(0, 12));
  end.assign(line.substr(endPos, 12));
  return true;
}

namespace {

struct CharRef {
  const char* name;
  char32_t cp1, cp2;
};
constexpr CharRef kHtmlCharRefs[] = {
#include "formats/timedtext/HtmlCharRefs.inc"
};

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A character reference at s[pos] == '&' as HTML reads one: the longest named reference that the text begins
// with, or "&#" decimal or "&#x" hexadecimal digits with an optional ";". Returns the bytes taken (0: no
// reference, the '&' is text) and the code points.
size_t ReadCharRef(std::string_view s, size_t pos, char32_t& cp1, char32_t& cp2) {
  cp2 = 0;
  if (pos + 1 >= s.size()) return 0;
  if (s[pos + 1] == '#') {
    size_t i = pos + 2;
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    const size_t digits = i;
    uint32_t v = 0;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      if (v < 0x110000) v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (i == digits) return 0;
    if (i < s.size() && s[i] == ';') ++i;
    // What HTML does with numbers that are no character: the replacement character.
    cp1 = (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ? 0xFFFD : v;
    return i - pos;
  }
  size_t end = pos + 1;
  while (end < s.size() && IsAsciiAlnum(s[end])) ++end;
  if (end < s.size() && s[end] == ';') ++end;
  // The longest name the text starts with.
  for (size_t len = end - pos - 1; len > 0; --len) {
    const std::string_view name = s.substr(pos + 1, len);
    auto it = std::lower_bound(std::begin(kHtmlCharRefs), std::end(kHtmlCharRefs), name,
                               [](const CharRef& r, std::string_view n) { return std::string_view(r.name) < n; });
    if (it != std::end(kHtmlCharRefs) && std::string_view(it->name) == name) {
      cp1 = it->cp1;
      cp2 = it->cp2;
      return len + 1;
    }
  }
  return 0;
}

// WebVTT cue text: the tags of the cue text syntax carry no text of their own ("<v Name>", "<c.class>",
// "<lang en>", "<ruby>", time stamps and their end tags) but "<rt>" (see below); b, i and u (with or without
// classes) switch their formats. A '<' that starts no tag (no name or time stamp after it, or no '>' on the
// line) is text.
// A ruby annotation ("<rt>") is kept after its base in parentheses, as a reader without ruby shows it: the
// annotation's "(" and ")" are given in `bracket` (0 for none). An annotation left open ends with its ruby.
constexpr uint8_t kVttInAnnotation = 0x80;  // in the attributes carried from tag to tag, never in the text

size_t ReadVttTag(std::string_view s, size_t pos, uint8_t& attrs, char16_t& bracket) {
  bracket = 0;
  const size_t close = s.find('>', pos);
  if (close == std::string_view::npos || pos + 1 >= s.size()) return 0;
  size_t i = pos + 1;
  const bool end = s[i] == '/';
  if (end) ++i;
  if (i >= close || !IsAsciiAlnum(s[i])) return 0;
  size_t nameEnd = i;
  while (nameEnd < close && s[nameEnd] != '.' && s[nameEnd] != ' ' && s[nameEnd] != '\t') ++nameEnd;
  const std::string_view name = s.substr(i, nameEnd - i);
  uint8_t bit = name == "b" ? kCueBold : name == "i" ? kCueItalic : name == "u" ? kCueUnderline : 0;
  if (bit) attrs = end ? (attrs & ~bit) : (attrs | bit);
  const bool inAnnotation = (attrs & kVttInAnnotation) != 0;
  if (name == "rt" && end == inAnnotation) {
    bracket = end ? u')' : u'(';
    attrs ^= kVttInAnnotation;
  } else if (name == "ruby" && end && inAnnotation) {
    bracket = u')';
    attrs &= static_cast<uint8_t>(~kVttInAnnotation);
  }
  return close + 1 - pos;
}

template <class Out>
void DecodeVttCueTextLine(std::string_view s, uint8_t& attrs, Out& out) {
  size_t i = 0;
  while (i < s.size()) {
    if (const size_t n = PlainAsciiRun(s, i)) {
      AppendAscii(out, s.substr(i, n), static_cast<uint8_t>(attrs & ~kVttInAnnotation));
      i += n;
      continue;
    }
    const char c = s[i];
    if (c == '<') {
      char16_t bracket = 0;
      if (size_t n = ReadVttTag(s, i, attrs, bracket)) {
        if (bracket) out.Append(bracket, static_cast<uint8_t>(attrs & ~kVttInAnnotation));
        i += n;
        continue;
      }
    } else if (c == '&') {
      char32_t cp1 = 0, cp2 = 0;
      if (size_t n = ReadCharRef(s, i, cp1, cp2)) {
        AppendCodePoint(out, cp1, static_cast<uint8_t>(attrs & ~kVttInAnnotation));
        if (cp2) AppendCodePoint(out, cp2, static_cast<uint8_t>(attrs & ~kVttInAnnotation));
        i += n;
        continue;
      }
    }
    const auto b = static_cast<uint8_t>(c);
    char32_t cp = 0;
    const size_t n = b < 0x80 ? 1 : Utf8SequenceAt(s, i, cp);
    if (b < 0x80) cp = b;
    if (n) {
      AppendCodePoint(out, cp, static_cast<uint8_t>(attrs & ~kVttInAnnotation));
      i += n;
    } else {
      out.Append(static_cast<char16_t>(b), static_cast<uint8_t>(attrs & ~kVttInAnnotation));  // a single byte of an 8-bit file
      ++i;
    }
  }
}

}  // namespace

size_t ReadHtmlCharRef(std::string_view s, size_t pos, char32_t& cp1, char32_t& cp2) {
  return ReadCharRef(s, pos, cp1, cp2);
}

namespace {

// The caption colour index (1 to 8) nearest to a colour value: "#rrggbb", "#rgb", "rrggbb" or one of the
// HTML colour names; 0 when the value is none of them.
int NearestCaptionColour(std::string_view v) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::string name;
  for (char c : v) name.push_back(lower(c));
  static constexpr struct {
    const char* name;
    uint32_t rgb;
  } kNames[] = {{"white", 0xFFFFFF}, {"black", 0x000000}, {"red", 0xFF0000},    {"lime", 0x00FF00},
                {"green", 0x008000}, {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF},
                {"aqua", 0x00FFFF},  {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF}, {"silver", 0xC0C0C0},
                {"gray", 0x808080},  {"grey", 0x808080},  {"maroon", 0x800000}, {"olive", 0x808000},
                {"navy", 0x000080},  {"purple", 0x800080}, {"teal", 0x008080},  {"orange", 0xFFA500}};
  uint32_t rgb = 0;
  bool found = false;
  for (const auto& n : kNames)
    if (name == n.name) rgb = n.rgb, found = true;
  if (!found) {
    std::string_view hex = name;
    if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 3) return 0;
    for (char c : hex)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    auto digit = [](char c) { return static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
    if (hex.size() == 6) {
      for (char c : hex) rgb = rgb * 16 + digit(c);
    } else {
      for (char c : hex) rgb = rgb * 256 + digit(c) * 17;
    }
  }
  // The caption colours by index: 1 blue, 2 cyan, 3 green, 4 magenta, 5 red, 6 yellow, 7 white, 8 black.
  static constexpr uint32_t kCaptionRgb[9] = {0,        0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF,
                                              0xFF0000, 0xFFFF00, 0xFFFFFF, 0x000000};
  int best = 0;
  long bestDistance = 0;
  for (int i = 1; i <= 8; ++i) {
    const long dr = static_cast<long>((rgb >> 16) & 255) - static_cast<long>((kCaptionRgb[i] >> 16) & 255);
    const long dg = static_cast<long>((rgb >> 8) & 255) - static_cast<long>((kCaptionRgb[i] >> 8) & 255);
    const long db = static_cast<long>(rgb & 255) - static_cast<long>(kCaptionRgb[i] & 255);
    const long d = dr * dr + dg * dg + db * db;
    if (best == 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view what) {
  if (s.size() - pos < what.size()) return false;
  for (size_t k = 0; k < what.size(); ++k) {
    char c = s[pos + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != what[k]) return false;
  }
  return true;
}

// A SubRip font tag at pos ("<font ...>" or "</font>"): its length, 0 when there is none. The start tag's
// color attribute sets the caption colour nearest to it (kept in the attribute bits of kCueColourShift);
// the end tag ends the colour; face, size and any other attribute are dropped.
size_t ReadSrtFontTag(std::string_view s, size_t pos, uint8_t& attrs) {
  const bool end = StartsWithNoCase(s, pos, "</font");
  if (!end && !StartsWithNoCase(s, pos, "<font")) return 0;
  const size_t after = pos + (end ? 6 : 5);
  if (after < s.size() && s[after] != '>' && s[after] != ' ' && s[after] != '\t') return 0;
  const size_t close = s.find('>', after);
  if (close == std::string_view::npos) return 0;
  if (end) {
    attrs = static_cast<uint8_t>(attrs & ((1u << kCueColourShift) - 1));
    return close + 1 - pos;
  }
  const std::string_view body = s.substr(after, close - after);
  for (size_t at = 0; at < body.size(); ++at) {
    if (!StartsWithNoCase(body, at, "color") || (at > 0 && body[at - 1] != ' ' && body[at - 1] != '\t')) continue;
    size_t v = at + 5;
    while (v < body.size() && (body[v] == ' ' || body[v] == '\t')) ++v;
    if (v >= body.size() || body[v] != '=') continue;
    ++v;
    while (v < body.size() && (body[v] == ' ' || body[v] == '\t')) ++v;
    const char quote = v < body.size() && (body[v] == '"' || body[v] == '\'') ? body[v] : 0;
    if (quote) ++v;
    size_t e = v;
    while (e < body.size() && (quote ? body[e] != quote : body[e] != ' ' && body[e] != '\t')) ++e;
    if (const int colour = NearestCaptionColour(body.substr(v, e - v)))
      attrs = static_cast<uint8_t>((attrs & ((1u << kCueColourShift) - 1)) | (colour << kCueColourShift));
    break;
  }
  return close + 1 - pos;
}

template <class Out>
void DecodeLine(std::string_view s, CueFormat format, uint8_t& attrs, Out& out) {
  if (format == CueFormat::WebVtt) {
    DecodeVttCueTextLine(s, attrs, out);
    return;
  }
  const bool entities = format != CueFormat::YouTube;
  size_t i = 0;
  while (i < s.size()) {
    if (const size_t n = PlainAsciiRun(s, i)) {
      AppendAscii(out, s.substr(i, n), attrs);
      i += n;
      continue;
    }
    char c = s[i];
    if (c == '<') {
      static constexpr struct {
        const char* tag;
        uint8_t bit;
        bool on;
      } kTags[] = {{"<b>", kCueBold, true},   {"<i>", kCueItalic, true},   {"<u>", kCueUnderline, true},
                   {"</b>", kCueBold, false}, {"</i>", kCueItalic, false}, {"</u>", kCueUnderline, false}};
      bool matched = false;
      for (const auto& t : kTags) {
        if (StartsWith(s, i, t.tag)) {
          attrs = t.on ? (attrs | t.bit) : (attrs & ~t.bit);
          i += std::strlen(t.tag);
          matched = true;
          break;
        }
      }
      if (matched) continue;
      if (format == CueFormat::SubRip) {
        if (const size_t n = ReadSrtFontTag(s, i, attrs)) {
          i += n;
          continue;
        }
      }
    } else if (c == '&') {
      bool matched = false;
      for (const auto& r : kNamedRefs) {
        if (StartsWith(s, i, r.name)) {
          out.Append(r.ch, attrs);
          i += std::strlen(r.name);
          matched = true;
          break;
        }
      }
      if (!matched && entities) {
        static constexpr struct {
          const char* name;
          char16_t ch;
        } kEscapes[] = {{"&amp;", u'&'}, {"&lt;", u'<'}, {"&gt;", u'>'}};
        for (const auto& e : kEscapes) {
          if (StartsWith(s, i, e.name)) {
            out.Append(e.ch, attrs);
            i += std::strlen(e.name);
            matched = true;
            break;
          }
        }
      }
      if (matched) continue;
    }
    auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out.Append(static_cast<char16_t>(b), attrs);
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t n = Utf8SequenceAt(s, i, cp);
    if (n) {
      AppendCodePoint(out, cp, attrs);
      i += n;
    } else {
      out.Append(static_cast<char16_t>(b), attrs);  // a single byte of an 8-bit file
      ++i;
    }
  }
}

// The value after `key` in a time line up to the next space or TAB; empty when the key is absent.
std::string_view VttSettingValue(std::string_view line, std::string_view key) {
  size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  const size_t b = at + key.size();
  size_t e = b;
  while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
  return line.substr(b, e - b);
}

// The cue settings of a WebVTT time line, with the short names some writers use.
template <class Value>
void ReadVttSettings(std::string_view line, Value& align, Value& position, Value& size, Value& lineValue) {
  align = VttSettingValue(line, "align:");
  if (align.empty()) align = VttSettingValue(line, "A:");
  position = VttSettingValue(line, "position:");
  if (position.empty()) position = VttSettingValue(line, "T:");
  size = VttSettingValue(line, "size:");
  lineValue = VttSettingValue(line, "line:");
  if (lineValue.empty()) lineValue = VttSettingValue(line, "L:");
}

// The block grammar, one line at a time, telling a sink what it finds:
//   Begin(startMs, endMs, lineNo, timeLine)  a cue's time line was read;
//   Text(line)                               a text line of that cue (trimmed);
//   PopNumberLine()                          SubRip: drop the cue's last text line when it is all digits
//                                            (the number of the next cue, whose blank line is missing);
//   End(keep)                                the cue ends; `keep` when it had a readable time line.
// The lines a sink is given are valid only during the call.
template <class Sink>
class CCueBlockParser {
public:
  CCueBlockParser(CueFormat format, IReporter& reporter, Sink& sink)
      : m_format(format), m_reporter(reporter), m_sink(sink),
        m_warnings(&reporter, format == CueFormat::SubRip   ? "SubRip file"
                              : format == CueFormat::WebVtt ? "WebVTT file"
                                                            : "YouTube subtitle file") {}

  // The bytes from the start of the file on, in pieces that each end after a line end (the last piece may
  // end inside its last line, and a CR LF pair is never split). FALSE when the operator cancelled a file
  // without the WebVTT signature.
  bool TakeLines(std::string_view bytes) {
    if (m_bAtStart && !bytes.empty()) {
      m_bAtStart = false;
      if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.remove_prefix(3);
    }
    size_t pos = 0;
    std::string_view raw;
    while (NextByteLine(bytes, pos, raw))
      if (!Take(raw)) return false;
    return true;
  }
  // The end of the file.
  void Finish() { CloseCue(); }

private:
  void CloseCue() {
    m_sink.End(m_bHasStart);
    m_bHasStart = false;
    m_bSkipping = false;
  }

  bool Take(std::string_view raw) {
    ++m_nLine;
    std::string_view line = TrimCueLine(raw);

    if (line.empty()) {
      CloseCue();
      m_bBlockStart = true;
      return true;
    }
    if (m_format == CueFormat::WebVtt && !m_bSignatureFound) {
      if (Contains(line, "WEBVTT")) {
        m_bSignatureFound = true;
        return true;
      }
      if (!m_reporter.IsBatchMode()) {
        ReportAnswer a = m_reporter.Ask(
            "Error! Missing WebVTT file signature.\n\nClick OK to attempt to import the file.\n\n"
            "Click Cancel to abort the import operation.",
            ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Warning);
        if (a == ReportAnswer::Cancel) return false;
        m_bSignatureFound = true;
      }
    }

    if (IsCueTimeLine(line, m_format, m_startText, m_endText)) {
      if (m_bHasStart || m_bSkipping) {
        // A time line inside a block: the blank line before it is missing. Close the cue before it; in
        // SubRip a number just before the time line is this cue's number.
        if (m_format == CueFormat::SubRip) m_sink.PopNumberLine();
        CloseCue();
      }
      int64_t startMs = 0, endMs = 0;
      bool bClamped = false;
      if (!ReadFixedClock(m_startText, 3, startMs, &bClamped) || !ReadFixedClock(m_endText, 3, endMs, &bClamped)) {
        m_warnings.Warn("line " + std::to_string(m_nLine) + ": the cue time \"" + std::string(line) +
                        "\" cannot be read; the cue is skipped.");
        m_bSkipping = true;
      } else {
        // A time past the day (or a field past its range) is read as the day's last hour, minute or
        // second: told of for the first such cue.
        if (bClamped && !m_bClampTold) {
          m_bClampTold = true;
          m_warnings.Warn("line " + std::to_string(m_nLine) + ": the cue time \"" + std::string(line) +
                          "\" is past 23:59:59; its hours are read as 23 at most (and its minutes and seconds as 59 "
                          "at most), here and in any later cue.");
        }
        m_bHasStart = true;
        m_sink.Begin(startMs, endMs, m_nLine, line);
      }
      m_bBlockStart = false;
      return true;
    }
    if (m_bBlockStart && m_format != CueFormat::YouTube) {
      m_bBlockStart = false;  // the cue number or identifier
      return true;
    }
    if (!m_bHasStart) return true;  // text without a time line goes nowhere
    m_sink.Text(line);
    return true;
  }

  CueFormat m_format;
  IReporter& m_reporter;
  Sink& m_sink;
  bool m_bAtStart = true;
  bool m_bSignatureFound = false;
  bool m_bBlockStart = true;
  bool m_bHasStart = false;
  bool m_bSkipping = false;  // the block's time could not be read: its text goes nowhere
  int m_nLine = 0;
  std::string m_startText, m_endText;
  CImportWarnings m_warnings;
  bool m_bClampTold = false;
};

// Every cue block of the bytes. FALSE when the operator cancelled a file without the WebVTT signature.
template <class Sink>
bool ParseCueBlocks(std::string_view bytes, CueFormat format, IReporter& reporter, Sink& sink) {
  CCueBlockParser<Sink> parser(format, reporter, sink);
  if (!parser.TakeLines(bytes)) return false;
  parser.Finish();
  return true;
}

// The sink of ReadCueBlocks: every cue decoded into its lines of runs.
class CReadCueSink {
public:
  CReadCueSink(CueFormat format, std::vector<CReadCue>& cues) : m_format(format), m_cues(cues) {}
  void Begin(int64_t startMs, int64_t endMs, int lineNo, std::string_view timeLine) {
    m_cue.nStartMs = startMs;
    m_cue.nEndMs = endMs;
    m_cue.nLine = lineNo;
    if (m_format == CueFormat::WebVtt) {
      auto& st = m_cue.settings;
      std::string_view align, position, size, line;
      ReadVttSettings(timeLine, align, position, size, line);
      st.align.assign(align);
      st.position.assign(position);
      st.size.assign(size);
      st.line.assign(line);
    }
  }
  void Text(std::string_view line) {
    if (m_format != CueFormat::WebVtt) m_attrs = 0;
    m_cue.text.emplace_back();
    DecodeLine(line, m_format, m_attrs, m_cue.text.back());
    ++m_cue.nTextLines;
  }
  void PopNumberLine() {
    if (!m_cue.text.empty() && AllDigits(m_cue.text.back().PlainText())) {
      m_cue.text.pop_back();
      m_cue.nTextLines = std::max(0, m_cue.nTextLines - 1);
    }
  }
  void End(bool keep) {
    CueTextTrimTrailing(m_cue.text);
    if (keep) m_cues.push_back(std::move(m_cue));
    m_cue = CReadCue();
    m_attrs = 0;
  }

private:
  CueFormat m_format;
  std::vector<CReadCue>& m_cues;
  CReadCue m_cue;
  uint8_t m_attrs = 0;
};

}  // namespace

void DecodeCueTextLine(std::string_view s, CueFormat format, uint8_t& attrs, CCueLine& out) {
  DecodeLine(s, format, attrs, out);
}

CCueReadResult ReadCueBlocks(CByteSource& source, CueFormat format, IReporter& reporter) {
  CCueReadResult result;
  CReadCueSink sink(format, result.cues);
  if (!ParseCueBlocks(source.View().substr(source.Position()), format, reporter, sink)) {
    result.cues.clear();
    result.bCancelled = true;
  }
  return result;
}

namespace {

// The sink of the import: each text line is decoded as it is read, and when its cue ends the cue's text is
// written as the RTF of its row and its cue settings are read, so no line is kept past its cue.
class CCueRowSink {
public:
  CCueRowSink(CueFormat format, const std::function<void(CCueRow&)>& onCue)
      : m_format(format), m_onCue(onCue), m_base(DefaultCaptionCharFormat()) {}
  void Begin(int64_t startMs, int64_t endMs, int lineNo, std::string_view timeLine) {
    m_cue.nStartMs = startMs;
    m_cue.nEndMs = endMs;
    m_cue.nLine = lineNo;
    if (m_format == CueFormat::WebVtt) m_timeLine.assign(timeLine);
  }
  void Text(std::string_view line) {
    m_units.NewLine();
    m_starts.push_back(m_units.text.size());
    // SubRip lines each start without bold, italic and underline; a font colour lasts until its end tag.
    if (m_format != CueFormat::WebVtt) m_attrs = static_cast<uint8_t>(m_attrs & ~7u);
    if (m_format == CueFormat::SubRip && line.find("{\\an") != std::string_view::npos) {
      DecodeLine(TakeSrtAnchors(line), m_format, m_attrs, m_units);
    } else {
      DecodeLine(line, m_format, m_attrs, m_units);
    }
    ++m_nTextLines;
  }
  void PopNumberLine() {
    if (m_nTextLines == 0) return;
    // Only SubRip asks, whose lines each start without attributes: the units of the last line are what it
    // decodes to on its own.
    const size_t start = m_starts.back();
    if (!AllDigits(std::u16string_view(m_units.text).substr(start))) return;
    const size_t end = m_units.lines > 1 ? start - 1 : 0;  // with the mark before it
    m_units.text.resize(end);
    m_units.attrs.resize(end);
    --m_units.lines;
    m_starts.pop_back();
    --m_nTextLines;
  }
  void End(bool keep) {
    if (keep) Finish();
    m_units.Clear();
    m_starts.clear();
    m_attrs = 0;
    m_nTextLines = 0;
    m_nAnchor = 0;
  }

private:
  // The line without its "{\anN}" position tags (N 1 to 9); the last one names the cue's position.
  const std::string& TakeSrtAnchors(std::string_view line) {
    m_line.clear();
    for (size_t i = 0; i < line.size();) {
      if (i + 6 <= line.size() && line.compare(i, 4, "{\\an") == 0 && line[i + 4] >= '1' && line[i + 4] <= '9' &&
          line[i + 5] == '}') {
        m_nAnchor = line[i + 4] - '0';
        i += 6;
        continue;
      }
      m_line.push_back(line[i++]);
    }
    return m_line;
  }

  void Finish() {
    // Trailing spaces and empty lines at the end go, as CueTextTrimTrailing takes them from the lines.
    std::u16string& t = m_units.text;
    size_t end = t.size();
    while (!m_starts.empty()) {
      while (end > m_starts.back() && (t[end - 1] == u' ' || t[end - 1] == u'\t')) --end;
      if (end > m_starts.back()) break;
      // The last line is empty: it goes, with the mark before it.
      end = m_starts.back() > 0 ? m_starts.back() - 1 : 0;
      m_starts.pop_back();
      --m_units.lines;
    }
    t.resize(end);
    m_units.attrs.resize(end);
    if (m_units.lines == 0) {
      m_cue.text = CueRowText();
    } else {
      CueUnitsToRtf(m_units, m_base, PFA_CENTER, m_rtf);
      m_cue.text = CueRowText(m_rtf);  // the one stored copy of this text
    }
    m_cue.bPositioned = m_format == CueFormat::WebVtt || m_nAnchor != 0;
    m_cue.nLines = static_cast<int>(std::min<size_t>(m_units.lines, 15));
    if (m_nAnchor != 0) {
      // The numeric keypad: 1 to 3 the bottom, 4 to 6 the middle, 7 to 9 the top; left, centre, right.
      const int row = (m_nAnchor - 1) / 3, column = (m_nAnchor - 1) % 3;
      m_cue.fVertPos = row == 0 ? -2.0f : row == 1 ? -1.0f : 0.0f;
      m_cue.fHorzPos = column == 0 ? 0.0f : column == 1 ? -1.0f : -2.0f;
      m_cue.nJustify = column == 0 ? kJustifyLeft : column == 1 ? kJustifyCentre : kJustifyRight;
    }
    if (m_format == CueFormat::WebVtt) {
      m_cue.fHorzPos = 0.0f;
      m_cue.fVertPos = 0.0f;
      m_cue.nJustify = 2;
      std::string_view align, position, size, line;
      ReadVttSettings(std::string_view(m_timeLine), align, position, size, line);
      size_t columns = 0;
      for (size_t b = 0, e; b <= t.size(); b = e + 1) {
        e = t.find(u'\r', b);
        if (e == std::u16string::npos) e = t.size();
        columns = std::max(columns, e - b);
      }
      ParseVttCueSetting(m_cue.fHorzPos, m_cue.fVertPos, m_cue.nJustify, line, align, position, size,
                         m_nTextLines, static_cast<int>(std::min<size_t>(columns, 1000)));
    }
    m_onCue(m_cue);
  }

  CueFormat m_format;
  const std::function<void(CCueRow&)>& m_onCue;
  const CHARFORMAT2W m_base;
  CCueRow m_cue;
  std::string m_timeLine;  // WebVTT: the cue's time line, whose settings are read when the cue ends
  CCueUnits m_units;       // the cue's lines decoded so far
  std::vector<size_t> m_starts;  // where each line begins in m_units.text
  uint8_t m_attrs = 0;
  int m_nTextLines = 0;
  int m_nAnchor = 0;   // SubRip: the last "{\anN}" of the cue, 0 without one
  std::string m_line;  // SubRip: a line without its position tags
  std::string m_rtf;
};

}  // namespace

CueRowsRead ReadCueRows(CByteSource& source, CueFormat format, IReporter& reporter,
                        const std::function<void(CCueRow&)>& onCue, size_t nBlock) {
  CCueRowSink sink(format, onCue);
  CCueBlockParser<CCueRowSink> parser(format, reporter, sink);
  if (CInputFile* file = source.File()) {
    bool refused = false;
    std::string why;
    const bool readOk = ReadFileLines(*file, [&](std::string_view text) {
      refused = !parser.TakeLines(text);
      return !refused;
    }, why, nBlock);
    if (!readOk) {
      reporter.Log("Import from " + file->Path() + " failed: " + why);
      return CueRowsRead::ReadFailed;
    }
    if (refused) return CueRowsRead::Refused;
  } else if (!parser.TakeLines(source.View().substr(source.Position()))) {
    return CueRowsRead::Refused;
  }
  parser.Finish();
  return CueRowsRead::Done;
}

void GetVttSettingValue(std::string_view line, std::string_view key, std::string& value) {
  if (line.find(key) == std::string_view::npos) return;
  value.assign(VttSettingValue(line, key));
}

double ParseDecimalNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && !((text[i] >= '0' && text[i] <= '9') || text[i] == '-' || text[i] == '+' ||
                              text[i] == '.'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  int fraction = -1;  // fraction digits counted, -1 before the '.'
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && fraction < 0) {
      fraction = 0;
    } else if (c >= '0' && c <= '9') {
      if (fraction >= 10) continue;
      if (value < 0x7FFFFFFF / 10) value = value * 10 + (c - '0');
      if (fraction >= 0) ++fraction;
    } else {
      break;
    }
  }
  double result = static_cast<double>(value);
  for (int f = 0; f < fraction; ++f) result /= 10.0;
  return negative ? -result : result;
}

void ParseVttCueSetting(float& horzPos, float& vertPos, short& justify, std::string_view line,
                        std::string_view align, std::string_view position, std::string_view size,
                        int textLines, int textColumns) {
  const double n = textLines;
  // Vertical position.
  vertPos = -2.0f;
  std::string_view lineValue = CutAtComma(line);
  bool percent = false;
  if (!lineValue.empty() && IsVttNumber(lineValue, true, percent)) {
    double v = ParseDecimalNumber(lineValue);
    if (percent) {
      if (v >= 0) {
        if (v < 38.0 / 3)
          vertPos = 0.0f;
        else if (v >= 82 || (n > 1 && v + (n - 1) * 16.0 / 3 >= 82))
          vertPos = -2.0f;
        else if (v >= 134.0 / 3 && v < 166.0 / 3)
          vertPos = -1.0f;
        else
          vertPos = Clamp01((v - 10) * 1.25 / 100);
      }
    } else {
      int row;
      if (v < 0)
        row = 16 - static_cast<int>(std::clamp(-v, 1.0, 15.0));
      else
        row = static_cast<int>(std::min(v, 14.0)) + 1;
      if (row <= 1)
        vertPos = 0.0f;
      else if (row >= 15 || (n > 1 && row + n - 1 >= 15))
        vertPos = -2.0f;
      else if (row == 8)
        vertPos = -1.0f;
      else
        vertPos = Clamp01((row - 1) / 15.0);
    }
  }

  // Justification.
  justify = 2;
  if (Contains(align, "start") || Contains(align, "left"))
    justify = 1;
  else if (Contains(align, "middle") || Contains(align, "center"))
    justify = 2;
  else if (Contains(align, "end") || Contains(align, "right"))
    justify = 4;

  // Size.
  double s = 100;
  if (!size.empty() && IsVttNumber(size, false, percent) && percent) s = std::min(ParseDecimalNumber(size), 100.0);

  // Horizontal position.
  horzPos = justify == 1 ? 0.0f : justify == 4 ? -2.0f : -1.0f;
  if (!position.empty()) {
    std::string_view alignPart;
    std::string_view value = CutAtComma(position, &alignPart);
    int posAlign = justify;
    if (Contains(alignPart, "line-left") || Contains(alignPart, "start"))
      posAlign = 1;
    else if (Contains(alignPart, "center") || Contains(alignPart, "middle"))
      posAlign = 2;
    else if (Contains(alignPart, "line-right") || Contains(alignPart, "end"))
      posAlign = 4;
    if (IsVttNumber(value, false, percent) && percent) {
      double p = ParseDecimalNumber(value);
      if (posAlign == 2 && textColumns > 0) {
        horzPos = p >= 47.5 && p < 52.5 ? -1.0f : Clamp01((p - textColumns * 1.25 - 10) * 1.25 / 100);
      } else if (posAlign == 2) {
        horzPos = (p >= 47.5 && p < 52.5) || s >= 80 ? -1.0f : Clamp01((p - s / 2 - 10) * 1.25 / 100);
      } else if (posAlign == 4) {
        horzPos = p >= 87.5 || s >= 80 ? -2.0f : Clamp01((p - s - 10) * 1.25 / 100);
      } else if (posAlign == 1) {
        horzPos = p < 12.5 ? 0.0f : Clamp01((p - 10) * 1.25 / 100);
      }
    }
  }
}
