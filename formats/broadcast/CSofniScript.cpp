// Sofni subtitle script reader.
#include "formats/broadcast/CSofniScript.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "document/CQuilloDoc.h"
#include "document/ImportOptions.h"
#include "formats/broadcast/ScriptSupport.h"
#include "formats/common/CaptionTextLineReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

// DOS byte to character pairs of the conversion.
constexpr uint8_t kSofniPairs[][2] = {
    {0x80, 0xC7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE2}, {0x84, 0xE4}, {0x85, 0xE0}, {0x86, 0xE5}, {0x87, 0xE7},
    {0x88, 0xEA}, {0x89, 0xEB}, {0x8A, 0xE8}, {0x8B, 0xEF}, {0x8C, 0xEE}, {0x8D, 0xEC}, {0x8E, 0xC4}, {0x8F, 0xC5},
    {0x90, 0xC9}, {0x91, 0xE6}, {0x92, 0xC6}, {0x93, 0xF4}, {0x94, 0xF6}, {0x95, 0xF2}, {0x96, 0xFB}, {0x98, 0xFF},
    {0x99, 0xD6}, {0x9A, 0xDC}, {0x9B, 0xA2}, {0x9C, 0xFA}, {0x9D, 0xA5}, {0xA0, 0xE1}, {0xA1, 0xED}, {0xA2, 0xF3},
    {0xA3, 0xFA}, {0xA4, 0xF1}, {0xA5, 0xD1}, {0xA6, 0xC2}, {0xA7, 0xBA}, {0xA8, 0xBF}, {0xAB, 0xBD}, {0xAC, 0xBC},
    {0xAD, 0xA1}, {0xAF, 0xBB}, {0xB5, 0xC1}, {0xB7, 0xC0}, {0xC6, 0xE3}, {0xC7, 0xC3}, {0xD6, 0xCD}, {0xE0, 0xD3},
    {0xE1, 0xDF}, {0xE4, 0xF5}, {0xE5, 0xD5}, {0xE6, 0xB5}, {0xF6, 0xF7}, {0xF8, 0xB0},
};


// Only ":" and "." count here, so a line with ";" between hours and minutes or between minutes and
// seconds is not taken as a time line and ends up as caption text.
bool IsTimeSeparator(char16_t c) { return c == u':' || c == u'.'; }

// Maps the row counter to a vertical position: 1 gives 0.0, 8 gives 7/15 (about 0.47), and 15, the
// value after Reset, gives the special value -2.0 instead of 14/15.
float VertOfCounter(int n) { return n == 1 ? 0.0f : n == 15 ? -2.0f : (n - 1) / 15.0f; }

// One import: the subtitle being gathered and the times of the rows added.
class CSofniReader {
public:
  CSofniReader(CQuilloDoc& doc, bool bTranslate) : m_doc(doc), m_bTranslate(bTranslate), m_base(ComposeBaseFormat(doc)) {
    const int mode = doc.GetTimeCodeMode();
    m_tcPrevOut.Init(mode);
    m_tcIn.Init(mode);
    m_tcOut.Init(mode);
    m_tcShortPrevOut.Init(mode);
  }

  bool Line(const std::u16string& line);  // FALSE at "*END"
  void Finish(bool bEnded);

private:
  // Adds the gathered subtitle (bWithText) or only the blank row that ends the previous one.
  void Insert(bool bWithText, bool bBlankAfter);
  void Reset();
  // Builds "hh:mm:ss:00" from a carried hour and four characters, so hour 1 with "0530" gives
  // "01:05:30:00". The caller must pass at least four characters; the modulo keeps the hour to two
  // digits.
  CTimecode Short(int nHour, std::u16string_view mmss) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%c%c:%c%c:00", nHour % 100, static_cast<char>(mmss[0]), static_cast<char>(mmss[1]),
                  static_cast<char>(mmss[2]), static_cast<char>(mmss[3]));
    return CTimecode(std::string_view(buf), m_doc.GetTimeCodeMode());
  }

  CQuilloDoc& m_doc;
  bool m_bTranslate;
  CHARFORMAT2W m_base;
  CComposedText m_text;
  bool m_bItalic = false;
  bool m_bPendingBreak = false;
  std::u16string m_strNotes;
  int m_nRowCounter = 15;
  CTimecode m_tcIn, m_tcOut;
  // Hours carried for "mmss" times, which have none of their own. In and out count separately
  // because a subtitle can start in one hour and end in the next.
  int m_nInHour = 0, m_nOutHour = 0;
  CTimecode m_tcShortPrevOut;
  bool m_bTimeSeen = false;
  int m_nChars = 0;
  CTimecode m_tcPrevOut;  // the previous subtitle's out time, zero at the start of each import
};

// Clears what belongs to one subtitle. The times, the carried hours and the previous out time
// stay, because the next subtitle is compared with them.
void CSofniReader::Reset() {
  m_nChars = 0;
  m_strNotes.clear();
  m_text.Clear();
  m_bItalic = false;
  m_bPendingBreak = false;
  m_nRowCounter = 15;
}

void CSofniReader::Insert(bool bWithText, bool bBlankAfter) {
  // With text, the blank row is added only for a gap of more than 5 frames: after an out time at
  // frame 100, an in time at 105 adds none and one at 106 does. Without text, any previous out
  // time above zero is enough.
  if (m_tcPrevOut.GetFrames() > 0 &&
      (!bWithText || (m_tcPrevOut < m_tcIn && m_tcIn.GetFrames() - m_tcPrevOut.GetFrames() > 5)))
    AppendTimedRow(m_doc, m_tcPrevOut.GetText());
  if (!bWithText) return;
  if (CGridRow* row = AppendTimedRow(m_doc, m_tcIn.GetText())) {
    m_text.TrimTrailing();
    if (!m_text.IsBlank()) row->SetText(m_text.ToRtf(m_base, PFA_CENTER));
    row->SetHorzPos(-1.0f);
    row->SetJustify(2);
    row->SetDisplayMode(0);
    row->SetVertPos(VertOfCounter(m_nRowCounter));
    if (!m_strNotes.empty()) row->SetNotes(m_strNotes);
    if (bBlankAfter) AppendTimedRow(m_doc, m_tcOut.GetText());
  }
  // Moves on even when no row could be added, so the next gap is measured from this subtitle's out
  // time.
  m_tcPrevOut = m_tcOut;
}

bool CSofniReader::Line(const std::u16string& line) {
  if (line.empty()) return true;
  if (line[0] == u'*') {
    m_bPendingBreak = false;
    // Drops the first and the last character, so "*Note*" leaves "Note". The notes wait here until
    // the next time line inserts its subtitle, and a later directive replaces them.
    m_strNotes = line.size() <= 2 ? std::u16string() : line.substr(1, line.size() - 2);
    std::u16string upper = line;
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return upper.find(u"*END") == std::u16string::npos;
  }
  const int mode = m_doc.GetTimeCodeMode();
  // 23 characters are two 11-character time codes around a backslash. The characters before the
  // frames (8 and 20) are not tested, so any separator passes there.
  if (line.size() == 23 && IsTimeSeparator(line[2]) && IsTimeSeparator(line[5]) && IsTimeSeparator(line[14]) &&
      IsTimeSeparator(line[17]) && line[11] == u'\\') {
    m_tcIn = CTimecode(std::u16string_view(line).substr(0, 11), mode);
    m_tcOut = CTimecode(std::u16string_view(line).substr(12, 11), mode);
    // The text gathered so far belongs to the time line just read, so it must be inserted before
    // Reset clears it.
    Insert(true, false);
    Reset();
    m_bTimeSeen = true;
    return true;
  }
  if (line.size() == 9 && line[4] == u'\\') {
    // An all-zero time line is passed over without a Reset, so the text gathered before it stays
    // for the next time line.
    if (line == u"0000\\0000") return true;
    const std::u16string_view v(line);
    m_tcIn = Short(m_nInHour, v.substr(0, 4));
    m_tcOut = Short(m_nOutHour, v.substr(5, 4));
    // A time that runs backwards means a new hour. "5955\0003" gives 00:59:55 to 01:00:03, since
    // the out time would otherwise precede the in time; a following "0010\0015" first reads as
    // 00:00:10, lies before 01:00:03 and becomes 01:00:10.
    if (m_tcIn < m_tcShortPrevOut) m_tcIn = Short(++m_nInHour, v.substr(0, 4));
    if (m_tcOut < m_tcIn) m_tcOut = Short(++m_nOutHour, v.substr(5, 4));
    m_tcShortPrevOut = m_tcOut;
    Insert(true, false);
    Reset();
    m_bTimeSeen = true;
    return true;
  }
  // The pending line break goes in before the line's first character (a line of markup alone adds none).
  bool breakDue = m_bPendingBreak;
  for (char16_t c : line) {
    if (c == u'[') {
      m_bItalic = true;
    } else if (c == u']') {
      m_bItalic = false;
    } else if (c == u'{' || c == u'}') {
      // Either brace advances the counter, which wraps from 15 to 1: the first brace of a subtitle
      // gives 1, the second 2.
      m_nRowCounter = m_nRowCounter >= 15 ? 1 : m_nRowCounter + 1;
    } else {
      if (breakDue) {
        m_text.NewLine();
        breakDue = false;
      }
      CComposedText::Format f;
      f.bItalic = m_bItalic;
      m_text.Append(m_bTranslate ? SofniDosChar(c) : c, f);
      ++m_nChars;
      // Takes effect on the next line only, because this line works on its own copy, breakDue.
      m_bPendingBreak = true;
    }
  }
  return true;
}

void CSofniReader::Finish(bool bEnded) {
  // With text gathered after the last time line it becomes a subtitle at that line's times; otherwise only
  // the closing blank row is added.
  if (!bEnded && m_bTimeSeen && m_nChars > 0)
    Insert(true, true);
  else
    Insert(false, false);
}

}  // namespace

// Bytes missing from the table pass through unchanged: 0x82 becomes 0xE9, while 0x97 stays 0x97.
char16_t SofniDosChar(char16_t c) {
  for (const auto& p : kSofniPairs)
    if (c == p[0]) return p[1];
  return c;
}

int LoadSofni(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  source.Seek(0);
  IReporter& reporter = ctx.Reporter();
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 176);
  CSofniReader reader(doc, options.TransSofniChars != 0);
  std::u16string raw;
  bool ended = false;
  while (ReadAnsiLine(source, raw, true)) {
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
    // Line recognises time lines by their exact length, so surrounding white space has to go
    // first.
    if (!reader.Line(TrimWhite(raw))) {
      ended = true;
      break;
    }
  }
  reader.Finish(ended);
  reporter.EndProgress();
  return 0;
}

namespace {
int ReadSofni(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return LoadSofni(source, options, doc, ctx);
}
}  // namespace

const FormatFunctions g_SofniFunctions = {nullptr, ReadSofni, nullptr,
                                          FormatCap_None,
                                          FormatOpt_None};
