// Cue writing of the SubRip, YouTube subtitle script, Echo360 and WebVTT writers.
#include "formats/timedtext/CueTextWriter.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Tags kept properly nested: closing an outer attribute closes the inner ones and reopens them.
class CTagNest {
public:
  explicit CTagNest(std::u16string& out) : m_out(out) {}
  // `wanted` in the order the tags open (outermost first when several open at once).
  void Set(std::initializer_list<std::pair<char16_t, bool>> wanted) {
    // Close from the innermost down to the first open tag that is no longer wanted.
    size_t keep = 0;
    while (keep < m_open.size() && IsWanted(wanted, m_open[keep])) ++keep;
    CloseTo(keep);
    for (const auto& [tag, on] : wanted) {
      if (on && std::find(m_open.begin(), m_open.end(), tag) == m_open.end()) {
        m_out += u'<';
        m_out += tag;
        m_out += u'>';
        m_open.push_back(tag);
      }
    }
  }
  void CloseAll() { CloseTo(0); }

private:
  static bool IsWanted(std::initializer_list<std::pair<char16_t, bool>> wanted, char16_t tag) {
    for (const auto& [t, on] : wanted)
      if (t == tag) return on;
    return false;
  }
  void CloseTo(size_t n) {
    while (m_open.size() > n) {
      m_out += u"</";
      m_out += m_open.back();
      m_out += u'>';
      m_open.pop_back();
    }
  }
  std::u16string& m_out;
  std::vector<char16_t> m_open;
};

// Tags written into UTF-16 then encoded; the tag texts are ASCII.
void AppendTaggedVtt(std::string& out, std::u16string_view tagged) {
  out += Utf16ToUtf8(tagged);
}

}  // namespace

void AppendCaptionUtf8(std::string& out, std::u16string_view text) {
  // The section sign stands for the music note in caption text; the pilcrow is the caption text's
  // transparent space, which a cue shows as a plain space.
  std::u16string note(text);
  for (char16_t& ch : note) {
    if (ch == u'\u00A7') ch = u'\u266A';
    else if (ch == u'\u00B6') ch = u' ';
  }
  out += Utf16ToUtf8(note);
}

std::u16string FormatSrtLine(const CCueLine& line, bool tags) {
  std::u16string out;
  CTagNest nest(out);
  for (const auto& run : line.runs) {
    if (run.text.empty()) continue;
    if (tags)
      nest.Set({{u'b', (run.attrs & kCueBold) != 0},
                {u'i', (run.attrs & kCueItalic) != 0},
                {u'u', (run.attrs & kCueUnderline) != 0}});
    out += run.text;
  }
  nest.CloseAll();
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

void WriteSrtCaption(std::string& out, SrtKind kind, const CSrtCaption& c) {
  auto comma = [](std::string t) {
    std::replace(t.begin(), t.end(), '.', ',');
    return t;
  };
  if (kind == SrtKind::Echo360) {
    out += "   <data type=\"text\"";
    if (c.bHasStart) out += " time=\"" + std::to_string(c.nStartMs) + "\"";
    if (c.bHasStop) out += " duration=\"" + std::to_string(c.nDurationMs) + "\"";
    out += ">";
    for (size_t i = 0; i < c.lines.size(); ++i) {
      if (i) out += ' ';
      std::u16string text = c.lines[i].PlainText();
      std::u16string escaped;
      for (char16_t ch : text) {
        switch (ch) {
          case u'"': escaped += u"&quot;"; break;
          case u'&': escaped += u"&amp;"; break;
          case u'\'': escaped += u"&apos;"; break;
          case u'<': escaped += u"&lt;"; break;
          case u'>': escaped += u"&gt;"; break;
          default: escaped += ch;
        }
      }
      AppendCaptionUtf8(out, escaped);
    }
    out += "</data>\n";
    return;
  }
  const char* eol = "\r\n";
  if (c.bHasStart) {
    if (kind == SrtKind::SubRip)
      out += std::to_string(c.nCueNumber) + eol + comma(c.strStart);
    else
      out += c.strStart;
  }
  if (c.bHasStop) out += (kind == SrtKind::SubRip ? " --> " + comma(c.strStop) : "," + c.strStop);
  out += eol;
  for (const auto& line : c.lines) {
    AppendCaptionUtf8(out, FormatSrtLine(line, kind == SrtKind::SubRip));
    out += eol;
  }
  out += eol;
}

CVttCueSettingsOut ComputeVttCueSettings(float h, float v, short justify, int width, int lineCount) {
  CVttCueSettingsOut s;
  const double w = width;
  const int n = std::max(lineCount, 1);
  // Alignment: start for everything that is neither centre nor right.
  int align = justify == 2 ? 2 : justify == 4 ? 4 : 1;
  s.align = align == 2 ? "center" : align == 4 ? "end" : "start";

  int row;
  if (v == 0.0f)
    row = 1;
  else if (v == -1.0f)
    row = 8;
  else if (v == -2.0f)
    row = 15;
  else
    row = std::clamp(static_cast<int>(v * 15 + 0.5) + 1, 1, 15);
  if (n > 1 && row + n - 1 > 15) row = 16 - n;
  row = std::max(row, 1);
  char buf[16];
  snprintf(buf, sizeof buf, "%02d%%", static_cast<int>((row - 1) * 16.0 / 3 + 10 + 0.5));
  s.line = buf;

  const int c = static_cast<int>(h * 32 + 0.5);
  double m;
  int upper = 32;
  if (align == 1) {
    m = h == 0.0f ? 1 : h == -1.0f ? std::floor(16.5 - w / 2 + 0.5) : h == -2.0f ? 33 - w : c + 1;
  } else if (align == 2) {
    m = h == 0.0f ? std::floor(w / 2 + 1 + 0.5)
        : h == -1.0f ? 17
        : h == -2.0f ? std::floor(33 - w / 2 + 0.5)
                     : std::floor(c + 1 + w / 2 + 0.5);
  } else {
    m = h == 0.0f ? w + 1 : h == -1.0f ? std::floor(w / 2 + 16.5 + 0.5) : h == -2.0f ? 33 : c + w + 1;
    upper = 33;
  }
  m = std::clamp(m, 1.0, static_cast<double>(upper));
  snprintf(buf, sizeof buf, "%02d%%", static_cast<int>((m - 1) * 2.5 + 10 + 0.5));
  s.position = buf;
  // Rows of a subtitle device are wider than the 40 columns that fill 100%.
  snprintf(buf, sizeof buf, "%02d%%", std::min(static_cast<int>(w * 2.5 + 0.5), 100));
  s.size = buf;
  return s;
}

void AppendVttLayoutLine(std::string& out, const CVttLayoutLine& line) {
  std::u16string tagged;
  CTagNest nest(tagged);
  for (size_t i = 0; i < line.chars.size(); ++i) {
    uint16_t a = i < line.attrs.size() ? line.attrs[i] : 0;
    nest.Set({{u'u', (a & 0x20) != 0}, {u'i', (a & 0x10) != 0}});
    char16_t ch = line.chars[i];
    if (ch == 0x7E || ch == 0x7F || ch == 0xAC || ch == 0xB6) ch = u' ';
    // Characters travel through the tagged UTF-16 text; the escapes are written there too.
    switch (ch) {
      case u'&': tagged += u"&amp;"; break;
      case u'<': tagged += u"&lt;"; break;
      case u'>': tagged += u"&gt;"; break;
      case 0xA7: tagged += char16_t(0x266A); break;
      default: tagged += ch;
    }
  }
  nest.CloseAll();
  AppendTaggedVtt(out, tagged);
}

void AppendVttRichLine(std::string& out, const CCueLine& line) {
  std::u16string tagged;
  CTagNest nest(tagged);
  for (const auto& run : line.runs) {
    if (run.text.empty()) continue;
    nest.Set({{u'i', (run.attrs & kCueItalic) != 0}, {u'u', (run.attrs & kCueUnderline) != 0}});
    for (char16_t ch : run.text) {
      switch (ch) {
        case 0x99: tagged += char16_t(0x2122); break;
        case 0xA7: tagged += char16_t(0x266A); break;
        case 0xB7: tagged += char16_t(0x2022); break;
        case 0xAC:
        case 0xB6: tagged += u' '; break;
        case u'&': tagged += u"&amp;"; break;
        case u'<': tagged += u"&lt;"; break;
        case u'>': tagged += u"&gt;"; break;
        default: tagged += ch;
      }
    }
  }
  nest.CloseAll();
  AppendTaggedVtt(out, tagged);
}
