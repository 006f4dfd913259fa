// Timed-text writers' caption grid.
#include "formats/common/TimedRows.h"
#include "formats/timedtext/TtGridCaption.h"

#include <algorithm>

#include "devices/ICaptionDataService.h"
#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "formats/timedtext/CWebVtt.h"
#include "platform/TextEncoding.h"

namespace {

// Turns caption rows into positioned, timed and styled text on the 32 by 15 grid. LayoutRow
// produces the lines and their longest length, and GridBaseRow and GridLineColumn use line counts
// and lengths to place them. GridLineXml then writes each line's characters and attributes as
// escaped text with spans. The paired public overloads differ only in where the text or visibility
// of a row comes from, the document or a CRowContentReader, and share one implementation. Nothing
// is kept between calls.
const char* ColourName(int index) {
  switch (index) {
    case 1: return "blue";
    case 2: return "cyan";
    case 3: return "green";
    case 4: return "magenta";
    case 5: return "red";
    case 6: return "yellow";
    default: return "white";
  }
}

const char* ColourHex(int index) {
  switch (index) {
    case 1: return "#0000FFFF";
    case 2: return "#00FFFFFF";
    case 3: return "#00FF00FF";
    case 4: return "#FF00FFFF";
    case 5: return "#FF0000FF";
    case 6: return "#FFFF00FF";
    default: return "#FFFFFFFF";
  }
}

}  // namespace

namespace {

// The row laid out from its content (null: from its RTF as stored).
TtGridRow LayoutRow(ICaptionDataService& facade, const CQuilloDoc& doc, int nRow, const CRichTextContent* pContent) {
  // A row without a stored horizontal position is treated as centred (-1). The codes 0, -1 and -2
  // become modes 1, 2 and 4; other values are fractions with mode 8 and a zero-based column, so
  // 0.25 gives column 8.
  TtGridRow out;
  std::string rtf;
  if (!pContent) doc.GetRowText(nRow, rtf);
  float h = -1.0f;
  if (!doc.GetHorzPos(nRow, h)) h = -1.0f;
  const int mode = h == 0.0f ? 1 : h == -1.0f ? 2 : h == -2.0f ? 4 : 8;
  const int column = mode == 8 ? static_cast<int>(h * 32 + 0.5f) : 0;
  if (pContent) {
    // A non-zero result means that the device layout failed, and the plain paragraph layout
    // replaces its lines.
    if (VttDeviceLayout(facade, *pContent, mode | 0x40, column, out.lines) != 0) out.lines = VttParagraphLayout(*pContent);
  } else if (VttDeviceLayout(facade, rtf, mode | 0x40, column, out.lines) != 0) {
    out.lines = VttParagraphLayout(rtf);
  }
  // Callers may rely on at least one line, even for an empty row.
  if (out.lines.empty()) out.lines.emplace_back();
  for (CVttLayoutLine& l : out.lines) {
    // Colour 0 is turned into 7 (white), because GridLineXml takes 7 as its plain look and would
    // otherwise open a span for text that has no colour of its own.
    for (size_t i = 0; i < l.attrs.size(); ++i)
      if ((l.attrs[i] & 0x0F) == 0) l.attrs[i] = static_cast<uint16_t>(l.attrs[i] | 7);
    out.nLongest = std::max(out.nLongest, static_cast<int>(l.chars.size()));
  }
  return out;
}

// Shared body of both GridCaptionTimes overloads; `visible` supplies the test for the following
// row. Begin and end are zero in the document's mode when it returns false.
template <class VisibleFn>
bool CaptionTimes(const CQuilloDoc& doc, int nFirst, int nLast, const FormatDeviceFacts& device, CTimecode& begin,
                  CTimecode& end, const VisibleFn& visible) {
  const int mode = doc.GetTimeCodeMode();
  begin = CTimecode(0, mode);
  end = CTimecode(0, mode);
  if (!doc.GetStartTime(nFirst, begin)) return false;
  CTimecode stop(0, mode);
  if (doc.GetStopTime(nFirst, stop)) {
    end = stop;
    // Blank frames are taken off only when a visible row follows and does not continue this
    // caption, since a continued caption must not be interrupted.
    if (device.bEnaBlankFrames && device.nBlankFrames > 0 && nLast + 1 <= doc.GetRowCount() && visible(nLast + 1) &&
        !ContinuesInNextCaption(doc, nFirst, nLast, nLast + 1)) {
      CTimecode moved = stop - device.nBlankFrames;
      // The earlier end is used only while it stays after the start. With a caption of 2 frames
      // and 2 blank frames the moved end equals the start, so the stored stop time is kept.
      if (moved > begin) end = moved;
    }
  } else {
    end = begin + CTimecode(std::string_view("00:00:01:00"), mode);
  }
  return true;
}

}  // namespace

TtGridRow LayoutGridRow(ICaptionDataService& facade, const CQuilloDoc& doc, int nRow) {
  return LayoutRow(facade, doc, nRow, nullptr);
}

TtGridRow LayoutGridRow(ICaptionDataService& facade, const CQuilloDoc& doc, int nRow, CRowContentReader& rows) {
  return LayoutRow(facade, doc, nRow, rows.Content(nRow));
}

// Three lines at the bottom start from 15, would reach row 17 and are moved to 16 - 3 = 13,
// filling rows 13 to 15. A fraction of 0.5 gives row 9. With more than 15 lines the last clamp
// holds the base at 1.
int GridBaseRow(float v, int nLines) {
  int base;
  if (v == 0.0f) base = 1;
  else if (v == -1.0f) base = 8;
  else if (v == -2.0f) base = 15;
  else base = std::clamp(static_cast<int>(v * 15 + 0.5f) + 1, 1, 15);
  if (nLines > 1 && base + nLines - 1 > 15) base = 16 - nLines;
  return std::clamp(base, 1, 15);
}

// The row's block is L columns wide and is placed by h; the line is then justified inside that
// block. For a centred row with L = 20 the block starts at column 7, and a right-justified line of
// 12 starts at 15, so both end at column 26.
int GridLineColumn(float h, int nJustify, int n, int L) {
  const int p = static_cast<int>(h * 32 + 0.5f);
  const bool bLeft = h == 0.0f, bCentre = h == -1.0f, bRight = h == -2.0f;
  int c;
  if (nJustify == 2) {
    // Works with the centre of the block: a centred line of 10 gives 16.5 - 5 + 0.5 = 12 and fills
    // columns 12 to 21, with 11 free on each side.
    double centre = bLeft ? 1 + L / 2.0 : bCentre ? 16.5 : bRight ? 33 - L / 2.0 : p + 1 + L / 2.0;
    c = static_cast<int>(centre - n / 2.0 + 0.5);
  } else if (nJustify == 4) {
    c = bLeft ? L - n + 1 : bCentre ? static_cast<int>(L / 2.0 + 16.5 - n + 0.5) : bRight ? 33 - n : p - n + L + 1;
  } else {
    c = bLeft ? 1 : bCentre ? static_cast<int>(17 - L / 2.0 + 0.5) : bRight ? 33 - L : p + 1;
  }
  // Moves a line that would pass column 32 to the left; one longer than 32 characters starts at
  // column 1.
  if (c + n > 33) c = 33 - n;
  return std::clamp(c, 1, 32);
}

bool GridCaptionTimes(const CQuilloDoc& doc, int nFirst, int nLast, const FormatDeviceFacts& device, CTimecode& begin,
                      CTimecode& end) {
  return CaptionTimes(doc, nFirst, nLast, device, begin, end, [&](int row) { return IsRowTextVisible(doc, row); });
}

bool GridCaptionTimes(const CQuilloDoc& doc, int nFirst, int nLast, const FormatDeviceFacts& device, CTimecode& begin,
                      CTimecode& end, CRowContentReader& rows) {
  return CaptionTimes(doc, nFirst, nLast, device, begin, end, [&](int row) { return rows.IsVisible(row); });
}

std::string GridLineXml(const CVttLayoutLine& line, bool bHexColours, char q, bool& bPreserve) {
  std::string out;
  out.reserve(line.chars.size() + 16);
  // Text starts in plain white without a span. Going back to plain after a styled run opens a span
  // with no attributes, so `bOpen`, not the look, tells whether one must be closed.
  uint16_t prev = 7;
  bool bOpen = false;
  char16_t prevCh = 0;
  for (size_t i = 0; i < line.chars.size(); ++i) {
    // Bits 0 to 3 hold the colour, 0x10 italic and 0x20 underline, so 0x16 is yellow italic.
    // Higher bits are masked off so that they cannot cause a new span.
    const uint16_t a = static_cast<uint16_t>((i < line.attrs.size() ? line.attrs[i] : 7) & 0x3F);
    if (a != prev) {
      if (bOpen) out += "</span>";
      out += "<span";
      const int colour = a & 0x0F;
      if (colour != 7) {
        out += " tts:color=";
        out += q;
        out += bHexColours ? ColourHex(colour) : ColourName(colour);
        out += q;
      }
      if (a & 0x20) out += std::string(" tts:textDecoration=") + q + "underline" + q;
      if (a & 0x10) out += std::string(" tts:fontStyle=") + q + "italic" + q;
      out += ">";
      bOpen = true;
      prev = a;
    }
    char16_t ch = line.chars[i];
    if (ch == 0x7E || ch == 0x7F || ch == 0xAC || ch == 0xB6) {
      ch = u' ';
      bPreserve = true;
    }
    // Compares after the replacement above, so a blank next to a special blank also counts as two.
    // The flag is only ever set here, which lets a caller collect it over several lines.
    if (ch == u' ' && prevCh == u' ') bPreserve = true;
    prevCh = ch;
    switch (ch) {
      case u'"': out += "&quot;"; break;
      case u'&': out += "&amp;"; break;
      case u'<': out += "&lt;"; break;
      case u'>': out += "&gt;"; break;
      case 0xA7: out += "\xE2\x99\xAA"; break;
      default:
        if (ch >= 0x20 && ch < 0x80) {
          out += static_cast<char>(ch);
        } else if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < line.chars.size() && line.chars[i + 1] >= 0xDC00 &&
            line.chars[i + 1] <= 0xDFFF) {
          // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
          // 0x1F600. The low half is then skipped, and its own attributes are not looked at.
          AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(ch) - 0xD800) << 10) + (line.chars[i + 1] - 0xDC00));
          ++i;
        } else if (ch < 0x20 && ch != u'\t') {
          // no control character in XML text
        } else {
          AppendUtf8(out, ch);
        }
    }
  }
  if (bOpen) out += "</span>";
  return out;
}
