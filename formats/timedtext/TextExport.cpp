// Text and RTF export of the caption rows.
#include "formats/timedtext/TextExport.h"

#include <vector>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/RichTextContent.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "formats/common/TimedRows.h"

namespace {

// Turns the caption rows into a tab-separated table of the chosen columns and writes it as RTF or
// as Windows-1252 text. SaveRtf first settles the columns, the delimiter and the fonts, then
// appends each row cell by cell to a COutput, which holds the whole document in memory. Only after
// the last row does the content go to the sink, through CRtfWriter or flattened to characters with
// CR LF line ends. TextExportOptionsFrom fills the options from the export settings and the device
// data.
const char* const kEffectNames[] = {"Pop-On",       "Paint-On", "Roll-Up 2", "Roll-Up 3", "Roll-Up 4",    "Block Roll-Up",
                                    "Pass Through", "Fade In",  "Fade Out",  "Fade In/Out", "Load Graphic"};

// The output document being assembled: characters with formats, paragraphs left-aligned.
class COutput {
public:
  // The column format is registered once and its index kept, so plain cells reuse that index
  // instead of adding a format per character.
  explicit COutput(const CHARFORMAT2W& columnFormat) {
    m_content.Clear(columnFormat, PFA_LEFT);
    m_nColumn = m_content.formats.Add(columnFormat);
  }
  void Insert(const std::u16string& s) {
    for (char16_t c : s) Insert(c, m_nColumn);
  }
  // Text and charFormat grow together, one format index per character, and a CR also opens a new
  // paragraph entry. Adding to one list alone would shift the formats against the text.
  void Insert(char16_t c, uint32_t fmt) {
    m_content.text.push_back(c);
    m_content.charFormat.push_back(fmt);
    if (c == u'\r') m_content.paraAlign.push_back(PFA_LEFT);
  }
  void InsertFormatted(char16_t c, const CHARFORMAT2W& cf) { Insert(c, m_content.formats.Add(cf)); }
  CRichTextContent& Content() { return m_content; }
  uint32_t ColumnFormat() const { return m_nColumn; }

private:
  CRichTextContent m_content;
  uint32_t m_nColumn;
};

}  // namespace

CTextExportOptions::CTextExportOptions() : gridFont(DefaultCaptionCharFormat()), captionFont(DefaultCaptionCharFormat()) {}

// Returns 0 also after the operator stopped the export; the rows gathered until then are still
// written.
int SaveRtf(const CQuilloDoc& doc, bool bPlainText, bool bSemicolon, const CTextExportOptions& opt, CByteSink& sink,
            IReporter& reporter) {
  const int mode = doc.GetTimeCodeMode();
  const int count = doc.GetRowCount();
  bool cols[kColCount];
  std::copy(std::begin(opt.columns), std::end(opt.columns), cols);
  bool multiLine = opt.bExportMultiLine;
  std::u16string delim = opt.strSameLineDelim.empty() ? u" " : opt.strSameLineDelim;
  // Translation mode overrides the chosen columns: a row becomes a number, a tab and its text,
  // with the lines of the text joined by tabs.
  if (opt.bTranslationMode) {
    multiLine = false;
    delim = u"\t";
    std::fill(std::begin(cols), std::end(cols), false);
    cols[kColStart] = cols[kColSubtitle] = true;
  }
  // Words per minute of every row, caption by caption.
  std::vector<int> wpm;
  if (cols[kColWPM]) {
    // Indexed by the row number from 1; rows outside a timed caption keep 0. For a caption on rows
    // 3 to 5 the value is computed once, from 3 up to 6, and stored in entries 3, 4 and 5.
    wpm.assign(count + 2, 0);
    for (int r = 1; r <= count;) {
      CTimecode tc(0, mode);
      if (!doc.GetStartTime(r, tc)) {
        ++r;
        continue;
      }
      // The maximum keeps the last row from falling before the first, so the loop always moves on.
      int last = std::max(r, doc.GetCaptionLastRow(r));
      int value = doc.CalcWordsPerMinute(r, last + 1);
      for (int k = r; k <= last; ++k) wpm[k] = value;
      r = last + 1;
    }
  }
  // Every column but the caption text: the caption font's face and charset at 10 points, no attributes.
  CHARFORMAT2W columnFormat = opt.gridFont;
  columnFormat.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
  columnFormat.SetFaceName(opt.captionFont.FaceName());
  columnFormat.bCharSet = opt.captionFont.bCharSet;
  columnFormat.yHeight = 200;
  COutput out(columnFormat);
  // With start, stop and text all chosen, rows without text are left out. They are skipped before
  // the scene number is counted, so the numbering has no gaps.
  const bool skipEmpty = cols[kColStart] && cols[kColStop] && cols[kColSubtitle];
  reporter.BeginProgress(1, count, 172);

  auto timeText = [&](const CTimecode& tc) {
    std::string t = tc.GetText();
    // Index 8 is the separator before the frames: 01:02:03:04 becomes 01:02:03;04.
    if (bSemicolon && t.size() > 8) t[8] = ';';
    return AsciiToUtf16(t);
  };
  std::u16string indent;
  bool firstRow = true, abort = false;
  int sequence = 1, translation = 0;
  for (int row = 1; row <= count && !abort; ++row) {
    reporter.StepProgress(row);
    // The row at hand is still written in full, as the flag is tested only when the loop comes
    // round.
    if (EscapeStopsAfterRow(reporter, doc, row, "Abort file export?")) abort = true;
    std::string fallback = "??:??:??:??";
    uint16_t displayMode = 0;
    // A row without a display mode counts as 0, so it is listed as Pop-On and can take the
    // blank-frame shift.
    if (!doc.GetDisplayMode(row, displayMode)) displayMode = 0;
    std::string rtf;
    doc.GetRowText(row, rtf);
    if (skipEmpty && (rtf.empty() || doc.IsRichTextEmpty(rtf))) continue;

    bool sepNeeded = false;
    auto separator = [&]() {
      if (sepNeeded) out.Insert(u"\t");
    };
    auto indentColumn = [&]() {
      // One tab per column before the text, gathered in the first row written. With just start,
      // stop and text chosen, continuation lines begin with two tabs.
      if (firstRow) indent += u'\t';
    };
    CTimecode start(0, mode);
    const bool hasStart = doc.GetStartTime(row, start);
    const bool popOnBlank = displayMode == 0 && opt.bEnaBlankFrames;
    if (cols[kColSceneNum]) {
      indentColumn();
      out.Insert(AsciiToUtf16(std::to_string(sequence++)));
      sepNeeded = true;
    }
    if (cols[kColStart]) {
      indentColumn();
      separator();
      sepNeeded = true;
      if (hasStart) {
        fallback = start.GetText();
        if (opt.bTranslationMode)
          out.Insert(AsciiToUtf16(std::to_string(++translation)));
        else
          out.Insert(timeText(start));
      } else if (opt.bTranslationMode) {
        // A row without a start time gets no number, and clearing the flag keeps a tab from
        // leading its text.
        sepNeeded = false;
      }
    }
    if (cols[kColStop]) {
      indentColumn();
      separator();
      CTimecode stop(0, mode);
      if (doc.GetStopTime(row, stop)) {
        if (popOnBlank) stop -= opt.nBlankFrames;
        out.Insert(timeText(stop));
      } else {
        // Without a stop time the cell repeats the row's start, or shows question marks when no
        // start was taken from the start column.
        if (bSemicolon && fallback.size() > 8) fallback[8] = ';';
        out.Insert(AsciiToUtf16(fallback));
      }
      sepNeeded = true;
    }
    if (cols[kColDur]) {
      indentColumn();
      separator();
      CTimecode stop(0, mode);
      if (hasStart && doc.GetStopTime(row, stop)) {
        // The same shift as in the stop column, so the duration agrees with the stop time shown.
        if (popOnBlank) stop -= opt.nBlankFrames;
        out.Insert(timeText(stop - start));
      }
      // Set even when the cell stayed empty, so the following columns keep their place.
      sepNeeded = true;
    }
    if (cols[kColWPM]) {
      indentColumn();
      separator();
      out.Insert(AsciiToUtf16(std::to_string(wpm[row])));
      sepNeeded = true;
    }
    if (cols[kColXPos]) {
      indentColumn();
      separator();
      float f;
      if (doc.GetHorzPos(row, f)) out.Insert(AsciiToUtf16(CQuilloDoc::FormatHorzPosition(f)));
      sepNeeded = true;
    }
    if (cols[kColYPos]) {
      indentColumn();
      separator();
      float f;
      if (doc.GetVertPos(row, f)) out.Insert(AsciiToUtf16(CQuilloDoc::FormatVertPosition(f)));
      sepNeeded = true;
    }
    if (cols[kColJustification]) {
      indentColumn();
      separator();
      int16_t j;
      if (doc.GetJustify(row, j)) out.Insert(AsciiToUtf16(CQuilloDoc::FormatJustification(j)));
      sepNeeded = true;
    }
    if (cols[kColEffect]) {
      indentColumn();
      separator();
      // A mode beyond the table leaves the cell empty.
      if (displayMode < std::size(kEffectNames)) out.Insert(AsciiToUtf16(kEffectNames[displayMode]));
      sepNeeded = true;
    }
    if (cols[kColFont]) {
      indentColumn();
      separator();
      uint16_t font = 0;
      if (doc.GetCodiFont(row, font))
        out.Insert(opt.bFontCapableDevice ? AsciiToUtf16("Font " + std::to_string(font)) : u"Normal");
      sepNeeded = true;
    }
    if (cols[kColSubtitle]) {
      separator();
      sepNeeded = true;
      CRichTextContent text;
      if (!rtf.empty()) CRtfReader::Read(rtf, opt.gridFont, text);
      for (size_t i = 0; i < text.text.size(); ++i) {
        CHARFORMAT2W cf = text.FormatAt(i);
        // Only face, charset and size are replaced; other attributes of the row's text, such as
        // italics, are kept.
        cf.SetFaceName(opt.captionFont.FaceName());
        cf.bCharSet = opt.captionFont.bCharSet;
        cf.yHeight = 200;
        if (text.text[i] != u'\r') {
          out.InsertFormatted(text.text[i], cf);
        } else if (!multiLine) {
          for (char16_t c : delim) out.InsertFormatted(c, cf);
        } else {
          out.InsertFormatted(u'\r', cf);
          if (opt.bIndentContinuationLines)
            for (char16_t c : indent) out.InsertFormatted(c, cf);
        }
      }
    }
    if (cols[kColNotes]) {
      separator();
      sepNeeded = true;
      std::u16string notes;
      doc.GetRowNotes(row, notes);
      for (size_t i = 0; i < notes.size(); ++i) {
        char16_t c = notes[i];
        // The CR alone stands for the line break, so a CR LF pair gives one break, not two.
        if (c == u'\n') continue;
        if (c != u'\r') {
          out.Insert(c, out.ColumnFormat());
        } else if (!multiLine) {
          out.Insert(delim);
        } else {
          out.Insert(u"\r");
          out.Insert(indent);
        }
      }
    }
    if (cols[kColWebTV]) {
      indentColumn();
      // The link goes on a line of its own below the row, and that line is written even when the
      // row has no link.
      out.Insert(u"\r");
      separator();
      std::u16string link;
      if (doc.GetWebTVLinkText(row, link)) out.Insert(link);
    }
    out.Insert(u"\r");
    firstRow = false;
  }
  reporter.EndProgress();

  CRichTextContent& content = out.Content();
  // The model holds no paragraph mark after the last paragraph: the last row's CR ends the text.
  if (!content.text.empty() && content.text.back() == u'\r') {
    // The mark leaves all three lists together, so they stay in step.
    content.text.pop_back();
    content.charFormat.pop_back();
    content.paraAlign.pop_back();
  }
  if (bPlainText) {
    std::u16string text;
    for (char16_t c : content.text) {
      if (c == u'\r')
        text += u"\r\n";
      else
        text += c;
    }
    // Puts back the row end removed above, so the last line is closed like the others; when no
    // text is left, nothing is added.
    if (!content.text.empty()) text += u"\r\n";
    sink.Write(Utf16ToCp1252(text));
  } else {
    sink.Write(CRtfWriter::Write(content));
  }
  return 0;
}

CTextExportOptions TextExportOptionsFrom(const CQuilloDoc& doc, const ExportOptions& options, const FormatContext& ctx) {
  CTextExportOptions o;
  o.bEnaBlankFrames = ctx.device.bEnaBlankFrames;
  o.nBlankFrames = ctx.device.nBlankFrames;
  o.bExportMultiLine = options.ExportMultiLine != 0;
  o.strSameLineDelim = Utf8ToUtf16(options.SameLineDelimStr);
  const ExportColumns& c = options.ExportCols;
  // The flags are copied by index, so their order here must match the kCol column constants.
  const int flags[kColCount] = {c.SceneNum, c.Start, c.Stop,   c.Dur,      c.WPM,   c.XPos, c.YPos,
                                c.Justification, c.Effect, c.Font, c.Subtitle, c.Notes, c.WebTV};
  for (int i = 0; i < kColCount; ++i) o.columns[i] = flags[i] != 0;
  o.bTranslationMode = options.TranslationMode != 0;
  o.bIndentContinuationLines = options.IndentContinuationLines != 0;
  return o;
}
