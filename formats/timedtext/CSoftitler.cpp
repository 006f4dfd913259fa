// Softitler text subtitle import.
#include "formats/timedtext/CSoftitler.h"

#include <cstring>

#include "document/CQuilloDoc.h"
#include "formats/common/CaptionTextCompose.h"
#include "formats/common/XmlTree.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Imports a timed subtitle text file as grid rows. ReadLines decodes the whole file to UTF-16
// lines before any row is made; Import then walks them with a small state machine that gathers an
// in time, an out time and text. Each complete entry goes to ProcessSubtitle, which turns the tags
// into formatting and adds the row. Rows receive only start times, so an out time shows up as the
// start of a blank row. m_tcPrevOut carries it from one entry to the next, which is why entries
// must be processed in file order.
enum class Encoding { Bytes, Utf16Le, Utf16Be, Utf32Be };

// The file's lines as UTF-16, each at most kMaxLine units; a longer line ends the list.
std::vector<std::u16string> ReadLines(std::string_view all) {
  Encoding enc = Encoding::Bytes;
  size_t pos = 0;
  auto starts = [&](const char* bom, size_t n) { return all.size() >= n && std::memcmp(all.data(), bom, n) == 0; };
  if (starts("\xEF\xBB\xBF", 3)) pos = 3;
  else if (starts("\x00\x00\xFE\xFF", 4)) enc = Encoding::Utf32Be, pos = 4;
  else if (starts("\xFE\xFF", 2)) enc = Encoding::Utf16Be, pos = 2;
  else if (starts("\xFF\xFE", 2)) enc = Encoding::Utf16Le, pos = 2;
  std::vector<std::u16string> lines;
  std::u16string line;
  bool bTooLong = false;
  // CR and LF each end a line, so CRLF yields an extra empty line, which Import skips.
  auto push = [&](char32_t cp) {
    if (cp == u'\r' || cp == u'\n') {
      lines.push_back(std::move(line));
      line.clear();
      return;
    }
    AppendUtf16(line, cp);
    // The unfinished line stays in `line` when this stops the loop; the code after the loop cuts
    // it to kMaxLine and keeps it.
    if (line.size() > CSoftitler::kMaxLine) bTooLong = true;
  };
  while (pos < all.size() && !bTooLong) {
    switch (enc) {
      case Encoding::Bytes: push(DecodeUtf8OrByte(all, pos)); break;
      case Encoding::Utf16Le:
      case Encoding::Utf16Be: {
        // A leftover odd byte cannot form a unit; moving to the end lets the loop finish.
        if (pos + 2 > all.size()) {
          pos = all.size();
          break;
        }
        auto unit = [&](size_t at) {
          const uint8_t a = static_cast<uint8_t>(all[at]), b = static_cast<uint8_t>(all[at + 1]);
          return static_cast<char16_t>(enc == Encoding::Utf16Le ? (a | (b << 8)) : ((a << 8) | b));
        };
        const char16_t u = unit(pos);
        pos += 2;
        if (u >= 0xD800 && u <= 0xDFFF) {
          if (pos + 2 <= all.size()) {
            const char16_t v = unit(pos);
            // The two halves are accepted in either order. If they don't pair, only the first is
            // consumed and the second is read again as a unit of its own.
            const bool bPair = (u <= 0xDBFF && v >= 0xDC00 && v <= 0xDFFF) || (u >= 0xDC00 && v >= 0xD800 && v <= 0xDBFF);
            if (bPair) {
              pos += 2;
              const char16_t hi = u <= 0xDBFF ? u : v, lo = u <= 0xDBFF ? v : u;
              // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
              push(0x10000 + ((static_cast<char32_t>(hi) - 0xD800) << 10) + (lo - 0xDC00));
            }
          }
          break;  // an unpaired surrogate gives nothing
        }
        push(u);
        break;
      }
      case Encoding::Utf32Be: {
        if (pos + 4 > all.size()) {
          pos = all.size();
          break;
        }
        const uint32_t cp = (uint32_t(uint8_t(all[pos])) << 24) | (uint32_t(uint8_t(all[pos + 1])) << 16) |
                            (uint32_t(uint8_t(all[pos + 2])) << 8) | uint8_t(all[pos + 3]);
        pos += 4;
        if (cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) push(cp);
        break;
      }
    }
  }
  if (!line.empty()) {
    if (line.size() > CSoftitler::kMaxLine) line.resize(CSoftitler::kMaxLine);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::u16string Trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t')) --b;
  return s.substr(a, b - a);
}

}  // namespace

void CSoftitler::ProcessSubtitle(CQuilloDoc& doc, const CTimecode& in, const CTimecode& out, const std::u16string& text) {
  CHARFORMATW grid;
  doc.GetGridFont(grid);
  CCaptionTextComposer composer{CHARFORMAT2W(grid), PFA_CENTER};
  bool bItalic = false, bTop = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    // A bracket closed on the same line is removed from the text whether or not its tag is known;
    // without a closing bracket the "[" stays as a character. For "[I]Hi", close is 2 and reading
    // resumes at "H". Italic runs on across line breaks, while [TOP] anywhere moves the whole row.
    if (ch == u'[') {
      size_t close = i + 1;
      while (close < text.size() && text[close] != u']' && text[close] != u'\n') ++close;
      if (close < text.size() && text[close] == u']') {
        const std::u16string tag = text.substr(i, close - i + 1);
        if (tag == u"[I]") bItalic = true;
        else if (tag == u"[/I]") bItalic = false;
        else if (tag == u"[TOP]") bTop = true;
        i = close;
        continue;
      }
    }
    if (ch == u'\n') composer.LineBreak();
    else composer.Append(ch == 0x266A ? char16_t(0xA7) : ch, bItalic ? kComposeItalic : 0);
  }
  const std::string rtf = composer.TakeRtf();
  // The blank row must be added before the caption's own row. With a previous out at frame 100, an
  // in time at 105 adds none and one at 106 does.
  if (m_tcPrevOut.GetFrames() != 0 && m_tcPrevOut < in && in.GetFrames() - m_tcPrevOut.GetFrames() > 5) {
    if (CGridRow* blank = doc.AddRow()) blank->SetStartTimeText(m_tcPrevOut.GetText());
  }
  if (CGridRow* row = doc.AddRow()) {
    row->SetText(rtf, 0);
    row->SetStartTimeText(in.GetText());
    row->SetDisplayMode(0);
    row->SetVertPos(bTop ? 0.0f : -2.0f);
  }
  m_tcPrevOut = out;
  m_bWrote = true;
}

int CSoftitler::Import(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) {
  const int mode = doc.GetTimeCodeMode();
  // Zero means no earlier caption, so the first entry gets no blank row before it.
  m_tcPrevOut = CTimecode(0, mode);
  m_bWrote = false;
  IReporter& reporter = ctx.Reporter();
  const bool bProgress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 174);
  enum class State { Before, In, Out, Text } state = State::Before;
  std::u16string inText, outText, text;
  // An entry lacking either time is dropped, but one with empty text still makes a row. Clearing
  // all three keeps values out of the next entry and makes a repeated call harmless.
  auto flush = [&]() {
    if (!inText.empty() && !outText.empty())
      ProcessSubtitle(doc, CTimecode(inText, mode), CTimecode(outText, mode), text);
    inText.clear();
    outText.clear();
    text.clear();
  };
  for (const std::u16string& raw : ReadLines(source.View())) {
    const std::u16string line = Trim(raw);
    // Skipped in every state, so a blank line between the marker and the times does not shift the
    // fields.
    if (line.empty()) continue;
    const size_t open = line.find(u'['), close = line.find(u']');
    if (open != std::u16string::npos && close != std::u16string::npos && open < close) {
      const std::u16string inside = line.substr(open + 1, close - open - 1);
      // Empty brackets count as digits too, since the loop finds nothing to reject. A tag such as
      // [I] fails here and the line goes on to the switch.
      bool bDigits = true;
      for (char16_t c : inside) bDigits = bDigits && c >= u'0' && c <= u'9';
      if (bDigits) {
        flush();
        state = State::In;
        continue;
      }
      if (inside.size() >= 5 && inside.compare(0, 5, u"/BODY") == 0) {
        flush();
        state = State::In;
        break;
      }
    }
    switch (state) {
      case State::Before: break;
      case State::In: inText = line, state = State::Out; break;
      case State::Out: outText = line, state = State::Text; break;
      case State::Text:
        if (!text.empty()) text += u'\n';
        text += line;
        break;
    }
  }
  // Writes the last entry when the lines run out before the end tag; after that tag nothing is
  // left to write.
  flush();
  // The last caption has no successor to add its blank row, so its out time is written here,
  // whatever the gap.
  if (m_bWrote)
    if (CGridRow* blank = doc.AddRow()) blank->SetStartTimeText(m_tcPrevOut.GetText());
  if (bProgress) reporter.EndProgress();
  return 0;
}

namespace {

int ReadSoftitler(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  CSoftitler reader;
  return reader.Import(source, doc, ctx);
}

}  // namespace

// The empty third slot is the writer's: this format is import only.
const FormatFunctions g_SoftitlerFunctions = {nullptr, ReadSoftitler, nullptr,
                                              FormatCap_None,
                                              FormatOpt_None};
