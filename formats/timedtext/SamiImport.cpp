// SAMI caption import (format 29): a forgiving scanner that looks at the tags of each line inside the body,
// takes each sync's Start time, text alignment hints, bold, italic and underline, "<br>" line breaks and a
// line for each paragraph, and turns each sync into a row (a row in a program of each paragraph class when
// the paragraphs carry several). A UTF-8 signature or a charset of UTF-8 selects UTF-8, as does text that
// is well-formed UTF-8 when no charset is named; other files are Windows-1252, as the Media Player exports
// write them.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/common/CueRichText.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/timedtext/SamiFile.h"
#include "formats/timedtext/SrtVttReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view prefix) {
  if (s.size() - pos < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[pos + i]) != prefix[i]) return false;
  return true;
}

std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The number of a sync tag's Start attribute: the digits of its value, quotes and blanks skipped.
// FALSE when the value holds no digit.
bool SyncStartValue(std::string_view lowerTag, int64_t& ms) {
  size_t p = lowerTag.find("start");
  if (p == std::string_view::npos) return false;
  p += 5;
  while (p < lowerTag.size() && IsBlank(lowerTag[p])) ++p;
  if (p >= lowerTag.size() || lowerTag[p] != '=') return false;
  ++p;
  while (p < lowerTag.size() && (IsBlank(lowerTag[p]) || lowerTag[p] == '"' || lowerTag[p] == '\'')) ++p;
  size_t digits = 0;
  ms = 0;
  for (; p < lowerTag.size() && lowerTag[p] >= '0' && lowerTag[p] <= '9'; ++p, ++digits) {
    // A day and more is clamped: time codes wrap at a day anyway.
    if (ms < 1000000000000LL) ms = ms * 10 + (lowerTag[p] - '0');
  }
  return digits > 0;
}

// The value of a tag's class attribute (the tag in lower case), empty without one.
std::string ClassOf(std::string_view lowerTag) {
  for (size_t p = lowerTag.find("class"); p != std::string_view::npos; p = lowerTag.find("class", p + 5)) {
    if (p == 0 || !IsBlank(lowerTag[p - 1])) continue;
    size_t v = p + 5;
    while (v < lowerTag.size() && IsBlank(lowerTag[v])) ++v;
    if (v >= lowerTag.size() || lowerTag[v] != '=') continue;
    ++v;
    while (v < lowerTag.size() && IsBlank(lowerTag[v])) ++v;
    const char quote = v < lowerTag.size() && (lowerTag[v] == '"' || lowerTag[v] == '\'') ? lowerTag[v] : 0;
    if (quote) ++v;
    size_t e = v;
    while (e < lowerTag.size() && (quote ? lowerTag[e] != quote : !IsBlank(lowerTag[e]) && lowerTag[e] != '>')) ++e;
    return std::string(lowerTag.substr(v, e - v));
  }
  return {};
}

bool IsParagraphTag(std::string_view lowerTag) {
  return lowerTag.size() >= 3 && lowerTag.compare(0, 2, "<p") == 0 && (lowerTag[2] == '>' || IsBlank(lowerTag[2]));
}

// Which program each class of paragraph goes to, found before the rows are read: with paragraphs of more
// than one class, the first class the STYLE block names (else the first seen) goes to the current program
// and each further class to the next one, six at most; classes past the sixth are not read. One class (or
// none) leaves every paragraph in the current program.
class CSamiClasses {
public:
  void Scan(std::string_view all) {
    std::vector<std::string> styled, seen;
    for (size_t i = all.find('<'); i != std::string_view::npos; i = all.find('<', i + 1)) {
      const size_t close = all.find('>', i);
      if (close == std::string_view::npos) break;
      i = all.rfind('<', close);  // of "<<x>" the tag is "<x>" (each byte is looked at once)
      const std::string tag = LowerCopy(all.substr(i, close - i + 1));
      if (tag.rfind("<style", 0) == 0) {
        // The class selectors of the style sheet: ".NAME" up to a blank, "{" or ","; the sheet may open
        // with the comment mark that hides it from old browsers ("<!--.en-US {...}"), or a comment may end
        // right before one.
        const size_t end = LowerFind(all, "</style", close);
        const std::string sheet = LowerCopy(all.substr(close + 1, end - close - 1));
        for (size_t d = sheet.find('.'); d != std::string::npos; d = sheet.find('.', d + 1)) {
          const std::string_view before = std::string_view(sheet).substr(0, d);
          const bool bAfterComment = before.ends_with("<!--") || before.ends_with("*/");
          if (d > 0 && !IsBlank(sheet[d - 1]) && sheet[d - 1] != '}' && sheet[d - 1] != ',' && sheet[d - 1] != '>' &&
              !bAfterComment)
            continue;
          size_t e = d + 1;
          while (e < sheet.size() && !IsBlank(sheet[e]) && sheet[e] != '{' && sheet[e] != ',') ++e;
          if (e > d + 1) Add(styled, sheet.substr(d + 1, e - d - 1));
        }
        i = end == std::string_view::npos ? all.size() - 1 : end;
        continue;
      }
      if (IsParagraphTag(tag)) {
        const std::string name = ClassOf(tag);
        if (!name.empty()) Add(seen, name);
      }
      i = close;
    }
    if (seen.size() < 2) return;
    for (const std::string& name : styled)
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) Add(m_order, name);
    for (const std::string& name : seen) Add(m_order, name);
    if (m_order.size() > static_cast<size_t>(kProgramCount)) m_order.resize(kProgramCount);
  }
  // How far past the current program a paragraph of the class goes; -1 when it is not read.
  int OffsetOf(const std::string& name) const {
    if (m_order.empty() || name.empty()) return 0;
    const auto it = std::find(m_order.begin(), m_order.end(), name);
    return it == m_order.end() ? -1 : static_cast<int>(it - m_order.begin());
  }
  bool Several() const { return !m_order.empty(); }

private:
  static void Add(std::vector<std::string>& v, const std::string& name) {
    if (std::find(v.begin(), v.end(), name) == v.end() && v.size() < 64) v.push_back(name);
  }
  static size_t LowerFind(std::string_view all, std::string_view what, size_t from) {
    for (size_t i = all.find('<', from); i != std::string_view::npos; i = all.find('<', i + 1))
      if (StartsWithNoCase(all, i, what)) return i;
    return std::string_view::npos;
  }
  std::vector<std::string> m_order;
};

class CSamiScanner {
public:
  CSamiScanner(CQuilloDoc& doc, double rate, bool utf8, const CSamiClasses& classes)
      : m_doc(doc), m_rate(rate), m_utf8(utf8), m_classes(classes) {}

  void Line(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '<') {
        const size_t close = line.find('>', i);
        if (close != std::string_view::npos) {
          Tag(LowerCopy(line.substr(i, close - i + 1)));
          i = close + 1;
          continue;
        }
        if (m_bBody) AppendChar(u'<');
        ++i;
        continue;
      }
      if (!m_bBody) {
        ++i;
        continue;
      }
      if (c == '&') {
        // The non-breaking space of empty syncs stands for no text.
        if (StartsWithNoCase(line, i, "&nbsp;")) {
          i += 6;
          continue;
        }
        if (StartsWithNoCase(line, i, "&nbsp")) {
          i += 5;
          continue;
        }
        char32_t cp1 = 0, cp2 = 0;
        if (const size_t n = ReadHtmlCharRef(line, i, cp1, cp2)) {
          AppendCodePoint(cp1);
          if (cp2) AppendCodePoint(cp2);
          i += n;
          continue;
        }
      }
      if (m_utf8) {
        AppendCodePoint(DecodeUtf8CodePoint(line, i));
      } else {
        AppendChar(Cp1252ByteToUtf16(static_cast<uint8_t>(c)));
        ++i;
      }
    }
    // A line break of the file is a blank between the words of two lines.
    if (m_bBody) m_bPendingBlank = true;
  }

  void Finish() { FinishCaption(); }

private:
  void Tag(const std::string& tag) {
    if (tag.rfind("<body", 0) == 0 && (tag.size() == 6 || IsBlank(tag[5]))) {
      m_bBody = true;
      return;
    }
    if (tag == "</body>") {
      m_bBody = false;
      return;
    }
    if (!m_bBody) return;
    if (tag.rfind("<sync", 0) == 0 && tag.size() > 5 && IsBlank(tag[5])) {
      FinishCaption();
      int64_t ms = 0;
      if (SyncStartValue(tag, ms)) {
        CTimecode tc(0, m_doc.GetTimeCodeMode());
        tc.FromMilliseconds(static_cast<double>(ms), m_rate);
        m_strStart = tc.GetText();
      }
      return;
    }
    if (tag == "<br>" || tag == "<br/>" || tag == "<br />") {
      if (m_nTarget >= 0) Text().emplace_back();
      m_bPendingBlank = false;
      return;
    }
    if (IsParagraphTag(tag)) {
      // Each paragraph of a sync starts a line of its own, in the program of its class.
      m_nTarget = m_classes.OffsetOf(ClassOf(tag));
      if (m_nTarget >= 0) {
        m_bTargetSeen[m_nTarget] = true;
        if (!Text().empty()) Text().emplace_back();
      }
      m_bPendingBlank = false;
    }
    if (tag.find("text-align:left") != std::string::npos) m_fHorz = kPosTopLeft;
    if (tag.find("text-align:right") != std::string::npos) m_fHorz = kPosBottomRight;
    static const struct {
      const char* open;
      const char* close;
      uint8_t bit;
    } kEffects[] = {{"<b>", "</b>", kCueBold}, {"<i>", "</i>", kCueItalic}, {"<u>", "</u>", kCueUnderline}};
    for (const auto& e : kEffects) {
      if (tag == e.open) m_attrs |= e.bit;
      if (tag == e.close) m_attrs &= static_cast<uint8_t>(~e.bit);
    }
  }

  void AppendCodePoint(char32_t cp) {
    std::u16string units;
    AppendUtf16(units, cp);
    for (char16_t u : units) AppendChar(u);
  }

  CCueText& Text() { return m_text[m_nTarget]; }

  void AppendChar(char16_t ch) {
    if (m_nTarget < 0) return;  // a class past the sixth
    CCueText& text = Text();
    if (text.empty()) text.emplace_back();
    if (m_bPendingBlank) {
      m_bPendingBlank = false;
      const std::u16string plain = text.back().PlainText();
      if (!plain.empty() && plain.back() != u' ') text.back().Append(u' ', m_attrs);
    }
    text.back().Append(ch, m_attrs);
  }

  void FinishCaption() {
    if (!m_strStart.empty()) {
      bool bAnySeen = false;
      for (bool b : m_bTargetSeen) bAnySeen = bAnySeen || b;
      for (int k = 0; k < kProgramCount; ++k) {
        // With several classes a program gets a row from the syncs that hold a paragraph of its class (the
        // current program also from a sync of no paragraph, or of text before its first one); otherwise
        // every sync is a row of the current program.
        const bool bRow = !m_classes.Several() ? k == 0
                          : m_bTargetSeen[k] || (k == 0 && (!bAnySeen || !m_text[0].empty()));
        if (!bRow) continue;
        CueTextTrimTrailing(m_text[k]);
        const int program = (m_doc.GetCurrentProgram() + k) % kProgramCount;
        CGridData* grid = m_doc.GetProgram(program);
        if (CGridRow* row = k == 0 ? m_doc.AddRow() : grid ? grid->AddRow() : nullptr) {
          row->SetStartTimeText(m_strStart);
          if (!m_text[k].empty()) row->SetText(CueTextToRtf(m_text[k], DefaultCaptionCharFormat(), PFA_CENTER));
          row->SetHorzPos(m_fHorz);
          row->SetVertPos(kPosBottomRight);
        }
      }
    }
    // Text before the first sync has no time and goes.
    for (CCueText& t : m_text) t.clear();
    for (bool& b : m_bTargetSeen) b = false;
    m_nTarget = 0;
    m_strStart.clear();
    m_fHorz = kPosCentre;
    m_attrs = 0;
    m_bPendingBlank = false;
  }


  CQuilloDoc& m_doc;
  double m_rate;
  bool m_utf8;
  bool m_bBody = false;
  bool m_bPendingBlank = false;
  std::string m_strStart;
  float m_fHorz = kPosCentre;
  uint8_t m_attrs = 0;
  const CSamiClasses& m_classes;
  int m_nTarget = 0;                       // the program (past the current one) the text goes to, -1 none
  CCueText m_text[kProgramCount];          // the sync's text for each program
  bool m_bTargetSeen[kProgramCount] = {};  // a paragraph of the program's class is in the sync
};

// Without a signature: the charset the file names ("charset=utf-8" reads UTF-8, any other Windows-1252);
// when it names none, UTF-8 if every byte sequence is well-formed UTF-8, else Windows-1252.
bool SamiTextIsUtf8(std::string_view all) {
  for (size_t p = 0; p + 7 <= all.size(); ++p) {
    if (!StartsWithNoCase(all, p, "charset")) continue;
    size_t v = p + 7;
    while (v < all.size() && IsBlank(all[v])) ++v;
    if (v >= all.size() || all[v] != '=') continue;
    ++v;
    while (v < all.size() && (IsBlank(all[v]) || all[v] == '"' || all[v] == '\'')) ++v;
    return StartsWithNoCase(all, v, "utf-8") || StartsWithNoCase(all, v, "utf8");
  }
  bool bAnyHigh = false;
  for (size_t p = 0; p < all.size();) {
    if (static_cast<uint8_t>(all[p]) < 0x80) {
      ++p;
      continue;
    }
    char32_t cp = 0;
    const size_t n = Utf8SequenceAt(all, p, cp);
    if (n == 0) return false;
    bAnyHigh = true;
    p += n;
  }
  return bAnyHigh;
}

}  // namespace

int LoadSami(CByteSource& source, CQuilloDoc& doc, const CSamiImportOptions& options, IReporter& reporter) {
  source.Seek(0);
  std::string_view all = source.View();
  // A text file holds no NUL byte: such a file is damaged (or not SAMI at all).
  if (all.find('\0') != std::string_view::npos) return kErrImportFailed;
  bool utf8 = false;
  if (all.size() >= 3 && static_cast<uint8_t>(all[0]) == 0xEF && static_cast<uint8_t>(all[1]) == 0xBB &&
      static_cast<uint8_t>(all[2]) == 0xBF) {
    utf8 = true;
    all.remove_prefix(3);
  } else {
    utf8 = SamiTextIsUtf8(all);
  }
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(all.size(), 1u << 30)), 174);
  CSamiClasses classes;
  classes.Scan(all);
  CSamiScanner scanner(doc, RealFrameRateOfIndex(options.nImportFrameRate), utf8, classes);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(pos, 1u << 30)));
    if (line.empty()) continue;
    scanner.Line(line);
  }
  scanner.Finish();
  reporter.EndProgress();
  return 0;
}
