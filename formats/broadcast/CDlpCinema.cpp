// DLP Cinema subtitle XML import.
#include "formats/broadcast/CDlpCinema.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/common/CaptionTextCompose.h"
#include "formats/common/CueTimeStamp.h"
#include "formats/common/IImageSubtitleLayer.h"
#include "formats/timedtext/TtmlValues.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Turns a DLP Cinema subtitle document into caption rows. Import converts the bytes to UTF-8 and
// loads the XML tree, then Visit walks it, handing the current font down by value so that a Font
// element affects just its own content. For each Subtitle, ReadSubtitle reads the two times and
// gathers the Text lines in m_lines. FlushSubtitle then derives one position and justification for
// the block, and WriteSubtitleToDatabase adds the rows. m_tcPrevOut carries the last end time from
// one subtitle to the next, so subtitles must be visited in document order.
std::string Attr(const pugi::xml_node& n, std::string_view name) { return DecodeXmlTextUtf8(XmlRawAttr(n, name), false); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal number, 0 for none.
double Number(const std::string& s) {
  int unit = 0;
  return ParseLength(s, unit);
}

}  // namespace

// Patterns are compared by explicit length because the UTF-16 ones contain zero bytes. A
// byte-order mark is skipped; when the "<?" itself reveals the byte order, skip stays 0 so those
// characters are kept.
std::string CDlpCinema::ToUtf8(std::string_view b) {
  auto starts = [&](const char* p, size_t n) { return b.size() >= n && std::memcmp(b.data(), p, n) == 0; };
  bool bLe = false, bBe = false;
  size_t skip = 0;
  if (starts("\xEF\xBB\xBF", 3)) skip = 3;
  else if (starts("\xFE\xFF", 2)) bBe = true, skip = 2;
  else if (starts("\xFF\xFE", 2)) bLe = true, skip = 2;
  else if (starts("\x00\x3C\x00\x3F", 4)) bBe = true;
  else if (starts("\x3C\x00\x3F\x00", 4)) bLe = true;
  if (!bLe && !bBe) return std::string(b.substr(skip));
  std::u16string units;
  units.reserve((b.size() - skip) / 2);
  // Takes two bytes at a time: 3C 00 is 0x003C in little-endian order, 00 3C the same in
  // big-endian. An odd byte at the end is left out.
  for (size_t i = skip; i + 1 < b.size(); i += 2) {
    const uint8_t x = static_cast<uint8_t>(b[i]), y = static_cast<uint8_t>(b[i + 1]);
    units.push_back(static_cast<char16_t>(bLe ? (x | (y << 8)) : ((x << 8) | y)));
  }
  return Utf16ToUtf8(units);
}

// The first two digits (alpha) must be valid hex but do not affect the result. The colour must
// match exactly: "FF00FFFF" has r 0, g 255, b 255 and gives 2, while "FF00FFFE" gives 7.
int CDlpCinema::ColorToIndex(std::string_view v) {
  if (v.size() != 8) return 7;
  int d[8];
  for (int i = 0; i < 8; ++i)
    if ((d[i] = HexDigit(v[static_cast<size_t>(i)])) < 0) return 7;
  const int r = d[2] * 16 + d[3], g = d[4] * 16 + d[5], b = d[6] * 16 + d[7];
  if (r == 0 && g == 0 && b == 0xFF) return 1;
  if (r == 0 && g == 0xFF && b == 0xFF) return 2;
  if (r == 0 && g == 0xFF && b == 0) return 3;
  if (r == 0xFF && g == 0 && b == 0xFF) return 4;
  if (r == 0xFF && g == 0xFF && b == 0) return 6;
  if (r == 0 && g == 0 && b == 0) return 8;
  return 7;
}

// Changes just the properties whose attributes are present; the rest keep the values of the
// enclosing font.
CDlpCinema::Font CDlpCinema::ApplyFont(const pugi::xml_node& f, Font font) {
  if (XmlAttr(f, "Size")) {
    const double size = Number(Attr(f, "Size"));
    // A size outside 1 to 1000, or one that does not parse to a number, falls back to 42 and not
    // to the enclosing size. Fractions are cut: 42.9 gives 42.
    font.nSize = size >= 1 && size <= 1000 ? static_cast<int>(size) : 42;
  }
  if (XmlAttr(f, "Color")) font.wAttr = static_cast<uint16_t>((font.wAttr & ~0x0F) | ColorToIndex(Attr(f, "Color")));
  // Any value other than "yes" clears the bit, so an inner Font can switch off an effect that an
  // outer one set.
  if (XmlAttr(f, "Italic")) font.wAttr = Attr(f, "Italic") == "yes" ? (font.wAttr | 0x10) : (font.wAttr & ~0x10);
  if (XmlAttr(f, "Underlined"))
    font.wAttr = Attr(f, "Underlined") == "yes" ? (font.wAttr | 0x20) : (font.wAttr & ~0x20);
  if (XmlAttr(f, "Weight")) font.wAttr = Attr(f, "Weight") == "bold" ? (font.wAttr | 0x40) : (font.wAttr & ~0x40);
  return font;
}

bool CDlpCinema::ReadTime(std::string_view t, CTimecode& tc) const {
  // HH:MM:SS:TTT, the ticks 1/250 second.
  if (t.size() != 12) return false;
  // Checks the digit positions alone; the separators at 2, 5 and 8 are left to ParseRealTime.
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u, 11u})
    if (t[i] < '0' || t[i] > '9') return false;
  tc = CTimecode(0, m_nMode);
  return tc.ParseRealTime(RT_FORM_TICKS, t, m_dRate) == 0;
}

// Appends to text and attrs together, one attribute word per character, because FlushSubtitle
// reads both with the same index. Text in child elements other than Font is passed over.
void CDlpCinema::ReadText(const pugi::xml_node& node, Font font, Line& line, int depth) {
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      for (char16_t ch : DecodeXmlText(n.value(), false)) {
        if (ch == u'\r' || ch == u'\n') continue;  // the reader's lines end at line ends
        // The limit holds for the whole line, nested Font elements included, since the recursion
        // shares one Line.
        if (line.text.size() >= kMaxLineChars) {
          ++m_nDropped;
          continue;
        }
        line.text.push_back(ch == 0x266A ? char16_t(167) : ch);
        line.attrs.push_back(font.wAttr);
      }
    } else if (XmlIsElement(n, "Font") && depth < 64) {
      ReadText(n, ApplyFont(n, font), line, depth + 1);
    }
  }
}

void CDlpCinema::ReadSubtitle(const pugi::xml_node& s, Font font, int depth) {
  m_lines.clear();
  // Both times are parsed before either is tested. A subtitle skipped here has overwritten m_tcIn
  // or m_tcOut, but m_tcPrevOut is untouched, so the gap test still works from the last subtitle
  // written.
  const bool bIn = ReadTime(Attr(s, "TimeIn"), m_tcIn);
  const bool bOut = ReadTime(Attr(s, "TimeOut"), m_tcOut);
  if (!bIn || !bOut) {
    if (m_pLog) m_pLog->Log("DLP Cinema: a subtitle without a readable TimeIn or TimeOut is skipped");
    return;
  }
  std::vector<std::pair<pugi::xml_node, Font>> texts;
  // Text lines, also inside Font elements of the subtitle.
  std::function<void(const pugi::xml_node&, Font, int)> collect = [&](const pugi::xml_node& parent, Font f, int d) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
      if (XmlIsElement(n, "Text")) texts.emplace_back(n, f);
      else if (XmlIsElement(n, "Font") && d < 64) collect(n, ApplyFont(n, f), d + 1);
    }
  };
  collect(s, font, depth);
  int size = font.nSize;
  for (auto& [t, f] : texts) {
    if (m_pTree && !m_pTree->IsClosed(t)) continue;  // a line the fault cut short
    if (m_lines.size() >= kMaxLines) {
      ++m_nDropped;
      continue;
    }
    Line line;
    // A missing or unknown alignment keeps the default of 1, centre.
    const std::string h = Attr(t, "HAlign"), v = Attr(t, "VAlign");
    if (h == "left") line.nHAlign = 0;
    else if (h == "right") line.nHAlign = 2;
    if (v == "top") line.nVAlign = 0;
    else if (v == "bottom") line.nVAlign = 2;
    line.dHPos = Number(Attr(t, "HPosition"));
    line.dVPos = Number(Attr(t, "VPosition"));
    ReadText(t, f, line, 0);
    // m_lines is still empty for the first line kept, so that line's font size sets the size for
    // the whole block.
    if (m_lines.empty()) size = f.nSize;
    m_lines.push_back(std::move(line));
  }
  FlushSubtitle(size);
}

void CDlpCinema::FlushSubtitle(int nSize) {
  if (m_lines.empty()) return;
  // The font size as a percentage of 792: size 42 gives about 5.3.
  const float s = static_cast<float>(nSize) / 792.0f * 100.0f;
  const Line& first = m_lines.front();
  // Turns a line's VPosition into a percentage measured from the top, using the first line's
  // alignment for both lines tested. With bottom alignment, 10 becomes 90; with centre alignment,
  // 0 becomes 50.
  auto topOf = [&](const Line& l) {
    const float p = static_cast<float>(l.dVPos);
    return first.nVAlign == 0 ? p : first.nVAlign == 2 ? 100 - p : p + 50;
  };
  const float top = topOf(first), last = topOf(m_lines.back());
  float v;
  // A block close to the top gets 0 and one whose last line reaches 90 gets -2. Otherwise the
  // range from 10 to 90 maps to 0 to 1: a top of 50 at size 42 gives (50 - 5.3 - 10) / 80, about
  // 0.43.
  if (top - 1.5f * s <= 10) v = 0.0f;
  else if (0.5f * s + last >= 90) v = -2.0f;
  else v = std::clamp((top - s - 10) / 80, 0.0f, 1.0f);
  float h = -1.0f;
  int justify = 2;
  if (first.nHAlign == 0) h = 0.0f, justify = 1;
  else if (first.nHAlign == 2) h = -2.0f, justify = 4;
  CCaptionTextComposer composer{CHARFORMAT2W(m_pDoc->m_cfDefaultCaptionFont), PFA_CENTER};
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (i) composer.LineBreak();
    for (size_t k = 0; k < m_lines[i].text.size(); ++k) composer.Append(m_lines[i].text[k], m_lines[i].attrs[k] & 0x3F);
  }
  WriteSubtitleToDatabase(h, v, justify, composer.TakeRtf());
  m_lines.clear();
}

void CDlpCinema::WriteSubtitleToDatabase(float h, float v, int justify, const std::string& rtf) {
  // Zero frames in m_tcPrevOut stands for no earlier subtitle. If the previous one ended at frame
  // 100, a start at 105 adds no blank row and a start at 106 does; an overlapping start adds none.
  if (m_tcPrevOut.GetFrames() != 0 && m_tcPrevOut < m_tcIn && m_tcIn.GetFrames() - m_tcPrevOut.GetFrames() > 5)
    if (CGridRow* blank = m_pDoc->AddRow()) blank->SetStartTimeText(m_tcPrevOut.GetText());
  if (CGridRow* row = m_pDoc->AddRow()) {
    row->SetText(rtf, 0);
    row->SetStartTimeText(m_tcIn.GetText());
    row->SetDisplayMode(0);
    row->SetHorzPos(h);
    row->SetVertPos(v);
    row->SetJustify(static_cast<int16_t>(justify));
  }
  m_tcPrevOut = m_tcOut;
  m_bWrote = true;
}

void CDlpCinema::Visit(const pugi::xml_node& node, Font font, int depth) {
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (XmlIsElement(n, "Subtitle")) {
      // In a tree cut short by a fault, an unclosed Subtitle is still read when it has children;
      // ReadSubtitle then leaves out its unclosed Text lines.
      if (!m_pTree || m_pTree->IsClosed(n) || n.first_child()) ReadSubtitle(n, font, depth);
    } else if (XmlIsElement(n, "Font") && depth < 64) {
      Visit(n, ApplyFont(n, font), depth + 1);
    } else if (!XmlIsElement(n, "SubtitleID") && depth < 64) {
      Visit(n, font, depth + 1);
    }
  }
}

int CDlpCinema::Import(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  m_pDoc = &doc;
  m_pLog = &ctx.Reporter();
  m_nMode = doc.GetTimeCodeMode();
  m_dRate = RealFrameRateOfIndex(options.ImportFrameRate);
  m_tcIn = m_tcOut = m_tcPrevOut = CTimecode(0, m_nMode);
  m_bWrote = false;
  CXmlTree tree;
  // A file over the XML limit is refused before its text is converted; the import's error gives the reason.
  if (source.Size() > CXmlTree::kMaxBytes) {
    ctx.strFailureReason = "the XML file of " + std::to_string(source.Size()) + " bytes is larger than " +
                           std::to_string(CXmlTree::kMaxBytes) + " bytes (" +
                           std::to_string(CXmlTree::kMaxBytes >> 20) + " MiB), the most it may be";
    return kErrImportFailed;
  }
  // Load results other than TooLarge do not stop the import: whatever the tree holds is read,
  // which is why Visit and ReadSubtitle ask whether elements are closed.
  if (tree.Load(ToUtf8(source.View()), &ctx.Reporter(), "DLP Cinema") == CXmlTree::LoadStatus::TooLarge) {
    ctx.strFailureReason = tree.ErrorDescription();
    return kErrImportFailed;
  }
  m_pTree = &tree;
  const bool bProgress = ctx.Reporter().BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 174);
  Visit(tree.Document(), Font{}, 0);
  if (m_nDropped > 0) ctx.Reporter().Log("DLP Cinema: lines or characters beyond 16 lines of 1101 were dropped");
  if (m_bWrote)
    if (CGridRow* blank = doc.AddRow()) blank->SetStartTimeText(m_tcPrevOut.GetText());
  if (bProgress) ctx.Reporter().EndProgress();
  return 0;
}

namespace {

int ReadDlp(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  CDlpCinema reader;
  return reader.Import(source, options, doc, ctx);
}

// The text document of the image export, placed as the renderer places the captions.
int WriteDlp(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return WriteSubtitleImagesAs(109, doc, options, sink, ctx);
}

bool ProbeDlp(const CByteSource& source) {
  // Decoding first lets the search find the tag in UTF-16 files too. The cut at 2048 bytes is
  // even, so it does not split a UTF-16 unit.
  const std::string head = CDlpCinema::ToUtf8(source.View().substr(0, 2048));
  return head.find("<DCSubtitle") != std::string::npos;
}

}  // namespace

const FormatFunctions g_DlpCinemaFunctions = {ProbeDlp, ReadDlp, WriteDlp,
                                              FormatCap_None,
                                              FormatOpt_None};
