// SAMI caption import (format 29): a forgiving scanner that looks at the tags of each line inside the body,
// takes each sync's Start time, text alignment hints, bold, italic and underline and "<br>" line breaks, and
// turns each sync into a row. A UTF-8 signature selects UTF-8; other files are Windows-1252, as the Media
// Player exports write them.
#include <string>
#include <string_view>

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

class CSamiScanner {
public:
  CSamiScanner(CQuilloDoc& doc, double rate, bool utf8) : m_doc(doc), m_rate(rate), m_utf8(utf8) {}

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
      m_text.emplace_back();
      m_bPendingBlank = false;
      return;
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

  void AppendChar(char16_t ch) {
    if (m_text.empty()) m_text.emplace_back();
    if (m_bPendingBlank) {
      m_bPendingBlank = false;
      const std::u16string plain = m_text.back().PlainText();
      if (!plain.empty() && plain.back() != u' ') m_text.back().Append(u' ', m_attrs);
    }
    m_text.back().Append(ch, m_attrs);
  }

  void FinishCaption() {
    CueTextTrimTrailing(m_text);
    if (!m_strStart.empty()) {
      if (CGridRow* row = m_doc.AddRow()) {
        row->SetStartTimeText(m_strStart);
        if (!m_text.empty()) row->SetText(CueTextToRtf(m_text, DefaultCaptionCharFormat(), PFA_CENTER));
        row->SetHorzPos(m_fHorz);
        row->SetVertPos(kPosBottomRight);
      }
    }
    // Text before the first sync has no time and goes.
    m_text.clear();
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
  CCueText m_text;
};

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
  }
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(all.size(), 1u << 30)), 174);
  CSamiScanner scanner(doc, RealFrameRateOfIndex(options.nImportFrameRate), utf8);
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
