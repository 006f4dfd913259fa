// Caption text composition, layout and the shared writer rules of the caption-data and script files.
#include "formats/broadcast/ScriptSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/ICaptionDataService.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/RichTextContent.h"
#include "document/RtfWriter.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

// Builds caption text with per-character formatting, turns it into RTF, has the caption data
// service lay it out in rows, and supplies the small rules the writers share. A composed text
// keeps two parallel arrays, one format per UTF-16 unit, so whatever adds or removes a character
// must do so in both. A carriage return is the line break throughout. The usual path is to append
// characters, adjust styles, call ToRtf with a base format, and pass the result to LayoutRowText
// with a layout prepared by SetLayoutAlignment.
void CComposedText::Append(char16_t ch, const Format& f) {
  m_text.push_back(ch);
  m_formats.push_back(f);
}

bool CComposedText::IsBlank() const {
  for (char16_t c : m_text)
    if (c != u' ' && c != u'\r' && c != u'\n' && c != u'\t') return false;
  return true;
}

// Counts breaks plus one, so "A\rB" gives 2 and "A\r" also gives 2: a trailing break counts as an
// empty line unless TrimTrailing ran first.
int CComposedText::LineCount() const {
  if (m_text.empty()) return 0;
  int n = 1;
  for (char16_t c : m_text) n += c == u'\r';
  return n;
}

// Styles are ORed in, so a false argument leaves a style as it was and never removes it.
void CComposedText::AddToAll(bool bBold, bool bItalic, bool bUnderline) {
  for (size_t i = 0; i < m_text.size(); ++i) {
    if (m_text[i] == u'\r') continue;
    m_formats[i].bBold |= bBold;
    m_formats[i].bItalic |= bItalic;
    m_formats[i].bUnderline |= bUnderline;
  }
}

// Unlike AddToAll this replaces any colour set before.
void CComposedText::ColourAll(COLORREF cr) {
  for (size_t i = 0; i < m_text.size(); ++i) {
    if (m_text[i] == u'\r') continue;
    m_formats[i].bColour = true;
    m_formats[i].crColour = cr;
  }
}

void CComposedText::TrimTrailing() {
  while (!m_text.empty() && (m_text.back() == u' ' || m_text.back() == u'\r' || m_text.back() == u'\n' ||
                             m_text.back() == u'\t')) {
    m_text.pop_back();
    m_formats.pop_back();
  }
}

std::string CComposedText::ToRtf(const CHARFORMAT2W& base, uint16_t alignment) const {
  CRichTextContent content;
  content.Clear(base, alignment);
  for (size_t i = 0; i < m_text.size(); ++i) {
    const Format& f = m_formats[i];
    CHARFORMAT2W cf = base;
    // The mask makes these four attributes explicit for each character, so nothing set in the base
    // format shows through.
    cf.dwMask |= CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR;
    cf.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
    if (m_text[i] != u'\r') {
      if (f.bBold) cf.dwEffects |= CFE_BOLD;
      if (f.bItalic) cf.dwEffects |= CFE_ITALIC;
      if (f.bUnderline) cf.dwEffects |= CFE_UNDERLINE;
    }
    if (f.bColour && m_text[i] != u'\r') {
      cf.dwEffects &= ~CFE_AUTOCOLOR;
      cf.crTextColor = f.crColour;
    } else {
      // Breaks and uncoloured characters fall back to the automatic colour.
      cf.dwEffects |= CFE_AUTOCOLOR;
    }
    content.text.push_back(m_text[i]);
    content.charFormat.push_back(content.formats.Add(cf));
    // Each break opens another paragraph, which needs its own alignment entry.
    if (m_text[i] == u'\r') content.paraAlign.push_back(alignment);
  }
  return CRtfWriter::Write(content);
}

CHARFORMAT2W ComposeBaseFormat(const CQuilloDoc& doc) {
  CHARFORMATW grid;
  doc.GetGridFont(grid);
  CHARFORMAT2W base = DefaultCaptionCharFormat();
  base.SetFaceName(grid.FaceName());
  base.yHeight = grid.yHeight;
  base.bCharSet = grid.bCharSet;
  // Only face, height and character set come from the grid font; its bold or italic is not carried
  // over.
  base.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
  return base;
}

// Lines are cleared first, so on a service error the caller gets the error id and an empty list.
int LayoutRowText(ICaptionDataService& service, const std::string& rtf, CaptionLayoutInfo& info,
                  std::vector<LaidOutLine>& lines) {
  lines.clear();
  CCaptionEditCtrl ctrl;
  ctrl.SetRtf(rtf);
  std::u16string text;
  std::vector<uint16_t> attrs;
  const int error = service.LayoutCaptionCell(ctrl, info, text, attrs);
  if (error != 0) return error;
  for (int i = 0; i < info.RowCount && i < kCapDevMaxFileRows; ++i) {
    const CaptionLayoutRow& row = info.Rows[i];
    LaidOutLine line;
    if (row.Length > 0) {
      int start = std::max(0, row.Start);
      // End is inclusive. With empty text the limit becomes -1 and the copy loop does not run.
      const int end = std::min<int>(row.End, static_cast<int>(text.size()) - 1);
      while (start <= end && text[static_cast<size_t>(start)] == u' ') ++start;
      for (int k = start; k <= end; ++k) {
        line.text.push_back(text[static_cast<size_t>(k)]);
        line.attrs.push_back(static_cast<size_t>(k) < attrs.size() ? attrs[static_cast<size_t>(k)] : 0);
      }
    }
    // Empty rows are added too, which keeps a line's index equal to its layout row index.
    lines.push_back(std::move(line));
  }
  return 0;
}

// Resets the whole layout first, so fields the caller wants to add must be set afterwards.
// Horizontal 0 means left, -1 centre, any other negative value right; a positive value is a
// fraction of 32 columns.
void SetLayoutAlignment(CaptionLayoutInfo& info, float fHorz, float fVert, int nJustify) {
  info = CaptionLayoutInfo();
  info.Mode = kCapModePopOn;
  info.BaseRow = CQuilloDoc::VertPositionToRow(fVert);
  info.Justify = (nJustify == 1 || nJustify == 4) ? nJustify : kCapJustCentre;
  if (fHorz == 0.0f) {
    info.BlockPos = kCapJustLeft;
    // Left placement overrides the justification chosen from nJustify.
    info.Justify = kCapJustLeft;
  } else if (fHorz == -1.0f) {
    info.BlockPos = kCapJustCentre;
  } else if (fHorz == -2.0f || fHorz < 0.0f) {
    info.BlockPos = kCapJustRight;
  } else {
    info.BlockPos = 0;
    // 0.25 gives column 8; 0.99 rounds to 32 and is clamped to 31, the last column.
    info.Indent = std::clamp(static_cast<int>(std::lround(fHorz * 32.0f)), 0, 31);
  }
}

std::string ToUtf8Bytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // The section sign stands for the music note in caption text and is written as U+266A.
    if (cp == 0x00A7) {
      out += "\xE2\x99\xAA";
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex. The index then
      // skips the second half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A lone surrogate has no valid UTF-8 form, so the replacement character is written.
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// Gives an empty string when the row has no start time, which AppendTimedRow in turn treats as
// "leave unset".
std::string StartText(const CQuilloDoc& doc, int nRow) {
  CTimecode tc(0, doc.GetTimeCodeMode());
  return doc.GetStartTime(nRow, tc) ? tc.GetText() : std::string();
}

// Only reports; the caller has to end the export itself.
void ReportOrderError(IReporter& reporter, int nRow) {
  char msg[300];
  std::snprintf(msg, sizeof msg,
                "The adjusted time code for row %d is not ascending. The time code for this caption needs to be "
                "adjusted to allow for more time\n\nThe export operation will be terminated.",
                nRow);
  // Batch mode too: there it goes to standard error, the reason of the run's exit code.
  reporter.Message(msg, ReportIcon::Error);
}

CGridRow* AppendTimedRow(CQuilloDoc& doc, const std::string& strStart) {
  CGridRow* row = doc.AddRow();
  if (row && !strStart.empty()) row->SetStartTimeText(strStart);
  return row;
}

// Saves both settings before changing them, and the destructor restores them on every way out of
// the scope. The document must outlive this object. A width of 9999 keeps line length from forcing
// breaks.
CBreakSettingsScope::CBreakSettingsScope(CQuilloDoc& doc, int32_t nClearBits)
    : m_doc(doc), m_nCharsPerLine(doc.m_nCharsPerLine), m_nBreakOption(doc.m_nBreakOption) {
  doc.m_nCharsPerLine = 9999;
  doc.m_nBreakOption &= ~nClearBits;
}

CBreakSettingsScope::~CBreakSettingsScope() {
  m_doc.m_nCharsPerLine = m_nCharsPerLine;
  m_doc.m_nBreakOption = m_nBreakOption;
}

// Low byte first and no byte order mark: U+266A becomes 6A 26.
void AppendUtf16Le(std::string& out, std::u16string_view text) {
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

std::u16string TrimWhite(std::u16string_view s) {
  auto white = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
  size_t b = 0, e = s.size();
  while (b < e && white(s[b])) ++b;
  while (e > b && white(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}
