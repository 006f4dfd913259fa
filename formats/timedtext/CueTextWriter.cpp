// Cue writing of the SubRip, YouTube subtitle script, Echo360 and WebVTT writers.
#include "formats/timedtext/CueTextWriter.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "formats/common/CueRichText.h"

namespace {

// Tags kept properly nested: `open` holds the open tags outermost first. `order` names the tags in the order
// they open (outermost first when several open at once); `wanted` tells which are wanted now. Closes from the
// innermost down to the first open tag that is no longer wanted, then opens what is missing.
template <class Wanted, class Write>
void NestTags(char* open, uint8_t& count, const char* order, Wanted wanted, Write write) {
  // Counts the outer tags that can stay. With b, i, u open and b, u wanted, keep is 1: u and i are
  // closed, then u is opened again inside b. The array must have room for every letter of the
  // order string.
  uint8_t keep = 0;
  while (keep < count && wanted(open[keep])) ++keep;
  while (count > keep) {
    const char close[] = {'<', '/', open[--count], '>', 0};
    write(close);
  }
  for (const char* t = order; *t; ++t) {
    if (!wanted(*t) || std::find(open, open + count, *t) != open + count) continue;
    const char tag[] = {'<', *t, '>', 0};
    write(tag);
    open[count++] = *t;
  }
}

// The letters are also the set of tags a style can open: the empty string of the remaining styles
// makes NestTags open none. It has to agree with TagAttrs.
const char* TagOrder(CueLineStyle style) {
  switch (style) {
    case CueLineStyle::SubRip: return "biu";
    case CueLineStyle::WebVttRich: return "biu";
    case CueLineStyle::WebVttLayout: return "bui";
    default: return "";
  }
}

uint8_t TagAttrs(CueLineStyle style) {
  switch (style) {
    case CueLineStyle::SubRip: return kCueBold | kCueItalic | kCueUnderline;
    case CueLineStyle::WebVttRich: case CueLineStyle::WebVttLayout: return kCueBold | kCueItalic | kCueUnderline;
    default: return 0;
  }
}

// Anything but b and i counts as underline, which holds because the order strings contain just b,
// i and u.
uint8_t AttrOfTag(char tag) { return tag == 'b' ? kCueBold : tag == 'i' ? kCueItalic : kCueUnderline; }

}  // namespace

CCueLineWriter::CCueLineWriter(std::string& out, CueLineStyle style)
    : m_out(out), m_style(style), m_tagAttrs(TagAttrs(style)), m_asIs{~0ULL, ~0ULL} {
  // DEL is a special blank of caption text: every style writes it as a space.
  const char* special = style == CueLineStyle::Echo360        ? "\"&'<>\x7F"
                        : style == CueLineStyle::WebVttRich   ? "&<>\x7F"
                        : style == CueLineStyle::WebVttLayout ? "&<>\x7E\x7F"
                                                              : "\x7F";
  // m_asIs is a bit map of the 128 ASCII codes in two 64-bit words; a cleared bit sends the
  // character through the slow path of Put. For the ampersand, 0x26, that is bit 38 of word 0, for
  // DEL bit 63 of word 1.
  for (const char* c = special; *c; ++c) m_asIs[*c >> 6] &= ~(1ULL << (*c & 63));
  // SubRip and WebVTT text holds no control character but TAB, CR and LF (ESC and the rest are dropped).
  if (style == CueLineStyle::SubRip || style == CueLineStyle::WebVttRich || style == CueLineStyle::WebVttLayout)
    m_asIs[0] &= ~0xFFFFFFFFULL | (1ULL << '\t') | (1ULL << '\r') | (1ULL << '\n');
}

void CCueLineWriter::Put(char16_t ch, uint8_t attrs) {
  // Attributes the style has no tags for are masked out first, so a change in them alone does not
  // reach Tags.
  attrs &= m_tagAttrs;
  // Tags go out before the character, which thus lands inside its own formatting.
  if (attrs != m_attrs) Tags(attrs);
  // Most characters are ASCII that every style writes as it is.
  if (ch < 0x80 && !m_pending && ((m_asIs[ch >> 6] >> (ch & 63)) & 1)) {
    m_out.push_back(static_cast<char>(ch));
    return;
  }
  // The styles that exclude control characters drop them here; Plain and Echo360 let them through.
  if (ch < 0x20 && m_style != CueLineStyle::Plain && m_style != CueLineStyle::Echo360) return;
  switch (m_style) {
    case CueLineStyle::SubRip: case CueLineStyle::Plain:
      // The section sign stands for the music note in caption text; the pilcrow is the caption text's
      // transparent space, which a cue shows as a plain space.
      Unit(ch == 0xA7 ? char16_t(0x266A) : ch == 0xB6 || ch == 0x7F ? u' ' : ch);
      break;
    case CueLineStyle::Echo360:
      switch (ch) {
        case u'"': Ascii("&quot;"); break;
        case u'&': Ascii("&amp;"); break;
        case u'\'': Ascii("&apos;"); break;
        case u'<': Ascii("&lt;"); break;
        case u'>': Ascii("&gt;"); break;
        default: Unit(ch == 0xA7 ? char16_t(0x266A) : ch == 0xB6 || ch == 0x7F ? u' ' : ch);
      }
      break;
    case CueLineStyle::WebVttRich:
      switch (ch) {
        // This style also maps 0x99 to the trademark sign and 0xB7 to the bullet; WebVttLayout
        // passes both on unchanged.
        case 0x99: Unit(0x2122); break;
        case 0xA7: Unit(0x266A); break;
        case 0xB7: Unit(0x2022); break;
        case 0x7F: case 0xAC: case 0xB6: Unit(u' '); break;
        case u'&': Ascii("&amp;"); break;
        case u'<': Ascii("&lt;"); break;
        case u'>': Ascii("&gt;"); break;
        default: Unit(ch);
      }
      break;
    case CueLineStyle::WebVttLayout:
      switch (ch) {
        // Here the tilde is a blank as well, which is why 0x7E is among this style's special
        // characters in the constructor.
        case 0x7E: case 0x7F: case 0xAC: case 0xB6: Unit(u' '); break;
        case u'&': Ascii("&amp;"); break;
        case u'<': Ascii("&lt;"); break;
        case u'>': Ascii("&gt;"); break;
        case 0xA7: Unit(0x266A); break;
        default: Unit(ch);
      }
      break;
  }
}

// Closes the open tags and resets the attributes, so the same writer can go on with another line.
// The flush is still needed after Tags: with no tag open nothing else would write out a high
// surrogate left at the end.
void CCueLineWriter::EndLine() {
  Tags(0);
  FlushPending();
}

void CCueLineWriter::Tags(uint8_t attrs) {
  NestTags(m_open, m_openCount, TagOrder(m_style), [attrs](char t) { return (attrs & AttrOfTag(t)) != 0; },
           [this](const char* tag) { Ascii(tag); });
  m_attrs = attrs;
}

// A waiting high surrogate is written first, so its replacement character keeps its place before
// the tag or entity.
void CCueLineWriter::Ascii(const char* s) {
  FlushPending();
  m_out += s;
}

void CCueLineWriter::FlushPending() {
  if (!m_pending) return;
  m_pending = 0;
  // The UTF-8 bytes of U+FFFD, standing for a high surrogate that got no partner.
  m_out += "\xEF\xBF\xBD";
}

// Joins UTF-16 surrogate pairs across calls: a high half waits in m_pending, where 0 means none.
// D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. If something else follows, the waiting
// half becomes U+FFFD and the new unit is then handled on its own.
void CCueLineWriter::Unit(char16_t u) {
  if (u < 0x80 && !m_pending) {
    m_out.push_back(static_cast<char>(u));
    return;
  }
  if (m_pending) {
    if (u >= 0xDC00 && u <= 0xDFFF) {
      AppendUtf8(m_out, 0x10000 + ((char32_t(m_pending) - 0xD800) << 10) + (u - 0xDC00));
      m_pending = 0;
      return;
    }
    FlushPending();
  }
  if (u >= 0xD800 && u <= 0xDBFF) m_pending = u;
  else AppendUtf8(m_out, u);  // a lone low half becomes U+FFFD there
}

// Splits the text at CR and ignores LF. A line is opened by its first character, so empty lines
// leave no trace: "a", CR, CR, "b" gives two lines. The caller's first flag is carried through,
// which lets several contents in a row share one sequence of separators; text without a character
// to write leaves it unchanged.
void AppendContentLines(std::string& out, const CRichTextContent& content, CueLineStyle style, bool& first,
                        std::string_view separator, std::string_view eol) {
  const std::u16string& text = content.text;
  CCueLineWriter line(out, style);
  CFormatValues<uint8_t, uint8_t (*)(const CHARFORMAT2W&)> attrs(content, CueAttrsOf);
  bool open = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch == u'\r') {
      if (open) {
        line.EndLine();
        out += eol;
        open = false;
      }
      continue;
    }
    if (ch == u'\n') continue;
    if (!open) {
      if (!first) out += separator;
      first = false;
      open = true;
    }
    line.Put(ch, attrs.At(i));
  }
  if (open) {
    line.EndLine();
    out += eol;
  }
}

void AppendCaptionUtf8(std::string& out, std::u16string_view text) {
  CCueLineWriter line(out, CueLineStyle::Plain);
  for (char16_t ch : text) line.Put(ch, 0);
  // Writes out a high surrogate left at the end of the text.
  line.EndLine();
}

// Builds the line in UTF-16 with its tags but, unlike CCueLineWriter, neither escapes nor replaces
// characters. Without tags nothing is ever opened, so the closing call at the end writes nothing.
std::u16string FormatSrtLine(const CCueLine& line, bool tags) {
  std::u16string out;
  char open[3];
  uint8_t count = 0;
  auto write = [&out](const char* tag) {
    for (; *tag; ++tag) out += static_cast<char16_t>(*tag);
  };
  for (const auto& run : line.runs) {
    // Skipping empty runs avoids tags with nothing between them.
    if (run.text.empty()) continue;
    if (tags) NestTags(open, count, "biu", [&run](char t) { return (run.attrs & AttrOfTag(t)) != 0; }, write);
    out += run.text;
  }
  // Nothing is wanted and the order is empty, so this closes what is open, innermost first.
  NestTags(open, count, "", [](char) { return false; }, write);
  return out;
}

void WriteSrtHeader(std::string& out, SrtKind kind) {
  if (kind == SrtKind::Echo360)
    out += "<track type=\"closed-captioning\" language=\"EN_US\">\n";
  else
    out += "\xEF\xBB\xBF";
}

void WriteSrtFooter(std::string& out, SrtKind kind) {
  if (kind == SrtKind::Echo360) out += "</track>\n";
}

namespace {

void AppendNumber(std::string& out, int64_t n) {
  // An int64_t needs at most 20 characters with its sign, so to_chars has room for any value.
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, r.ptr);
}

// A time text with its '.' written as ',' (SubRip).
void AppendWithComma(std::string& out, const std::string& t) {
  for (char c : t) out.push_back(c == '.' ? ',' : c);
}

}  // namespace

// Echo360 takes start and duration as millisecond numbers in attributes; the other kinds use the
// ready time texts, which SubRip writes with a comma, "00:00:01.500" as "00:00:01,500". The time
// line's CRLF is written even when the caption has neither time.
void WriteSrtCaptionStart(std::string& out, SrtKind kind, const CSrtCaption& c) {
  if (kind == SrtKind::Echo360) {
    out += "   <data type=\"text\"";
    if (c.bHasStart) {
      out += " time=\"";
      AppendNumber(out, c.nStartMs);
      out += '"';
    }
    if (c.bHasStop) {
      out += " duration=\"";
      AppendNumber(out, c.nDurationMs);
      out += '"';
    }
    out += ">";
    return;
  }
  if (c.bHasStart) {
    if (kind == SrtKind::SubRip) {
      AppendNumber(out, c.nCueNumber);
      out += "\r\n";
      AppendWithComma(out, c.strStart);
    } else {
      out += c.strStart;
    }
  }
  if (c.bHasStop) {
    if (kind == SrtKind::SubRip) {
      out += " --> ";
      AppendWithComma(out, c.strStop);
    } else {
      out += ',';
      out += c.strStop;
    }
  }
  out += "\r\n";
}

// The text lines of the other kinds already end in CRLF, so this one makes the blank line that
// separates cues.
void WriteSrtCaptionEnd(std::string& out, SrtKind kind) { out += kind == SrtKind::Echo360 ? "</data>\n" : "\r\n"; }

// Echo360 keeps a caption's lines in one element, joined by spaces; the others end each line with
// CRLF and need no separator.
CSrtLineFormat SrtLineFormat(SrtKind kind) {
  switch (kind) {
    case SrtKind::Echo360: return {CueLineStyle::Echo360, " ", ""};
    case SrtKind::SubRip: return {CueLineStyle::SubRip, "", "\r\n"};
    default: return {CueLineStyle::Plain, "", "\r\n"};
  }
}

void WriteSrtCaption(std::string& out, SrtKind kind, const CSrtCaption& c) {
  WriteSrtCaptionStart(out, kind, c);
  const CSrtLineFormat f = SrtLineFormat(kind);
  // One writer serves all the lines, which works because EndLine leaves no tag or surrogate open
  // between them.
  CCueLineWriter writer(out, f.style);
  for (size_t i = 0; i < c.lines.size(); ++i) {
    if (i) out += f.separator;
    for (const auto& run : c.lines[i].runs)
      for (char16_t ch : run.text) writer.Put(ch, run.attrs);
    writer.EndLine();
    out += f.eol;
  }
  WriteSrtCaptionEnd(out, kind);
}

namespace {

// The numbers of the WebVTT cue settings: alignment 1 start, 2 centre, 4 end; the percentages.
struct VttSettingNumbers {
  int align, line, position, size;
};

// Places a caption on a grid of 15 rows and 32 columns and turns it into percentages. The values
// 0, -1 and -2 of h and v name the first, middle and last position; others are taken as fractions
// of the grid, so v = 0.5 gives row 9.
VttSettingNumbers VttSettings(float h, float v, short justify, int width, int lineCount) {
  VttSettingNumbers s;
  const double w = width;
  const int n = std::max(lineCount, 1);
  // Alignment: start for everything that is neither centre nor right.
  const int align = justify == 2 ? 2 : justify == 4 ? 4 : 1;
  s.align = align;

  int row;
  if (v == 0.0f)
    row = 1;
  else if (v == -1.0f)
    row = 8;
  else if (v == -2.0f)
    row = 15;
  else
    row = std::clamp(static_cast<int>(v * 15 + 0.5) + 1, 1, 15);
  // Moves the caption up so that its last line stays on row 15: three lines from row 14 start at
  // row 13. More than 15 lines would give a row below 1, which the next line corrects.
  if (n > 1 && row + n - 1 > 15) row = 16 - n;
  row = std::max(row, 1);
  // Spreads the rows from 10% to 85%: row 1 gives 10, row 15 gives 85.
  s.line = static_cast<int>((row - 1) * 16.0 / 3 + 10 + 0.5);

  const int c = static_cast<int>(h * 32 + 0.5);
  double m;
  int upper = 32;
  // The column m is the point the alignment refers to: the left edge, the middle, or the column
  // after the last character. For a centred caption 20 columns wide m is 7, 17 or 27, which gives
  // 25%, 50% or 75% and fits its size of 50%.
  if (align == 1) {
    m = h == 0.0f ? 1 : h == -1.0f ? std::floor(16.5 - w / 2 + 0.5) : h == -2.0f ? 33 - w : c + 1;
  } else if (align == 2) {
    m = h == 0.0f ? std::floor(w / 2 + 1 + 0.5)
        : h == -1.0f ? 17
        : h == -2.0f ? std::floor(33 - w / 2 + 0.5)
                     : std::floor(c + 1 + w / 2 + 0.5);
  } else {
    m = h == 0.0f ? w + 1 : h == -1.0f ? std::floor(w / 2 + 16.5 + 0.5) : h == -2.0f ? 33 : c + w + 1;
    // The end edge lies one past the last character, so 33 is allowed here, which gives 90%.
    upper = 33;
  }
  m = std::clamp(m, 1.0, static_cast<double>(upper));
  s.position = static_cast<int>((m - 1) * 2.5 + 10 + 0.5);
  // Rows of a subtitle device are wider than the 40 columns that fill 100%.
  s.size = std::min(static_cast<int>(w * 2.5 + 0.5), 100);
  return s;
}

const char* AlignName(int align) { return align == 2 ? "center" : align == 4 ? "end" : "start"; }

// "%02d%%" of a percentage.
void AppendPercent(std::string& out, int value) {
  // Two digits with a leading zero, so 5 becomes "05%"; 100 and values outside the range go
  // through snprintf.
  if (value >= 0 && value < 100) {
    const char digits[] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10), '%'};
    out.append(digits, sizeof digits);
    return;
  }
  char buf[16];
  const int n = snprintf(buf, sizeof buf, "%02d%%", value);
  out.append(buf, static_cast<size_t>(n));
}

}  // namespace

CVttCueSettingsOut ComputeVttCueSettings(float h, float v, short justify, int width, int lineCount) {
  const VttSettingNumbers n = VttSettings(h, v, justify, width, lineCount);
  CVttCueSettingsOut s;
  s.align = AlignName(n.align);
  AppendPercent(s.line, n.line);
  AppendPercent(s.position, n.position);
  AppendPercent(s.size, n.size);
  return s;
}

// Takes its numbers from the same VttSettings as ComputeVttCueSettings, so both give the same
// settings; this one appends them as one text with a leading space.
void AppendVttCueSettings(std::string& out, float h, float v, short justify, int width, int lineCount) {
  const VttSettingNumbers n = VttSettings(h, v, justify, width, lineCount);
  out += " align:";
  out += AlignName(n.align);
  out += " line:";
  AppendPercent(out, n.line);
  out += " position:";
  AppendPercent(out, n.position);
  out += " size:";
  AppendPercent(out, n.size);
}

void AppendVttLayoutLine(std::string& out, const CVttLayoutLine& line) {
  CCueLineWriter writer(out, CueLineStyle::WebVttLayout);
  for (size_t i = 0; i < line.chars.size(); ++i) {
    // The attributes may be fewer than the characters; the rest are then plain.
    const uint16_t a = i < line.attrs.size() ? line.attrs[i] : 0;
    writer.Put(line.chars[i], ((a & 0x20) ? kCueUnderline : 0) | ((a & 0x10) ? kCueItalic : 0) |
                                  ((a & kVttLayoutBold) ? kCueBold : 0));
  }
  writer.EndLine();
}

// Adds no line end, so the caller must separate lines.
void AppendVttRichLine(std::string& out, const CCueLine& line) {
  CCueLineWriter writer(out, CueLineStyle::WebVttRich);
  for (const auto& run : line.runs)
    for (char16_t ch : run.text) writer.Put(ch, run.attrs);
  writer.EndLine();
}
