// Text and RTF document imports.
#include "formats/timedtext/TextImport.h"

#include <algorithm>

#include "codec/WebTvLink.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "document/RichTextContent.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "formats/common/CueTimeStamp.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

constexpr char16_t CR = u'\r';

// The two ends differ: spaces and TABs go from both, line breaks only from the back, so a leading
// CR or LF stays. The result is a view into the caller's characters, and recordText relies on that
// to work out file positions.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == CR || s.back() == u'\n')) s.remove_suffix(1);
  return s;
}

// A rich text of formatted characters whose formats come from `pool`.
CRichTextContent ToContent(const CFormattedText& t, const CRichTextFormatPool& pool, const CHARFORMAT2W& fallback) {
  // Copies only the formats the characters use: `map` translates a pool index into the index the
  // new content gave it, filled in at a format's first use. An index beyond the pool takes the
  // fallback format, which is likewise added once.
  CRichTextContent c;
  c.Clear(fallback, PFA_CENTER);
  std::vector<uint32_t> map(pool.Size(), UINT32_MAX);
  uint32_t fallbackIdx = UINT32_MAX;
  for (size_t i = 0; i < t.Size(); ++i) {
    uint32_t f = t.fmt[i];
    uint32_t idx;
    if (f < map.size()) {
      if (map[f] == UINT32_MAX) map[f] = c.formats.Add(pool.Get(f));
      idx = map[f];
    } else {
      if (fallbackIdx == UINT32_MAX) fallbackIdx = c.formats.Add(fallback);
      idx = fallbackIdx;
    }
    c.text.push_back(t.text[i]);
    c.charFormat.push_back(idx);
    if (t.text[i] == CR) c.paraAlign.push_back(PFA_CENTER);
  }
  return c;
}

void SetRowLayout(CGridRow* row, int displayMode) {
  row->SetDisplayMode(static_cast<uint16_t>(displayMode));
  if (displayMode == 0 || displayMode == 1) {
    row->SetJustify(2);
    row->SetHorzPos(-1.0f);
  } else {
    row->SetJustify(1);
    row->SetHorzPos(0.0f);
  }
}

// The grid font's face, charset and size on a character format of the file; for plain text the grid
// font itself.
CHARFORMAT2W InGridFont(const CHARFORMAT2W& f, bool bPlainText, const CHARFORMAT2W& gridFont) {
  // An RTF format keeps whatever else it carries, such as italics or colour, and gives up face,
  // charset and height. The plain-text case starts from the grid font, so the three assignments
  // change nothing there.
  CHARFORMAT2W cf = bPlainText ? gridFont : f;
  cf.SetFaceName(gridFont.FaceName());
  cf.bCharSet = gridFont.bCharSet;
  cf.yHeight = gridFont.yHeight;
  return cf;
}

// The file as rich text, as an edit control with the grid font as its default would load it: plain text
// decoded by the import mode (or its byte-order mark), RTF read as RTF; typographic quotes straightened.
// The formats are held as runs, so the whole file costs two bytes a character beside its bytes.
CRichTextRuns LoadFile(CByteSource& source, bool bPlainText, const CTextImportOptions& o) {
  CHARFORMAT2W def = DefaultCaptionCharFormat();
  ApplyCharFormat(def, o.gridFont);
  std::string_view bytes = source.View().substr(source.Position());
  CRichTextRuns file;
  if (bPlainText) {
    int mode = o.nAsciiImportMode >= 0 && o.nAsciiImportMode <= 3 ? o.nAsciiImportMode : 0;
    CRtfReader::ReadPlainRuns(CCaptionEditCtrl::DecodeTextBytes(bytes, mode, o.bAsciiImportUseBom), def, file);
  } else {
    std::string changed;
    CRtfReader::ReadRuns(CCaptionEditCtrl::WithNoteEscapesReplaced(bytes, changed), def, file);
  }
  // One character replaces one character, so the positions at which the format runs begin stay
  // valid.
  for (char16_t& u : file.text) {
    if (u == 0x2018 || u == 0x2019) u = u'\'';
    else if (u == 0x201C || u == 0x201D) u = u'"';
  }
  return file;
}

}  // namespace

CTextImportOptions::CTextImportOptions() : gridFont(DefaultCaptionCharFormat()) {}

// Works on an ASCII copy of the trimmed text, so the tests below can use fixed positions:
// "1:02:03:04" has 10 characters with a colon at index 1 and becomes "01:02:03:04". `normalised`
// is written only on success.
bool ReadRecordTimecode(std::u16string_view text, int mode, double rate, std::string& normalised) {
  std::string t;
  for (char16_t c : Trim(text)) {
    if (c > 0x7F) return false;
    t.push_back(static_cast<char>(c));
  }
  if (t.size() == 10 && t[1] == ':') t = "0" + t;
  if (t.size() != 11 || t[2] != ':' || t[5] != ':') return false;
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10})
    if (t[i] < '0' || t[i] > '9') return false;
  // A full stop before the last two digits marks hundredths of a second, which ParseRealTime reads
  // at the given rate; "01:02:03.50" takes this way, "01:02:03:15" the one below.
  if (t[8] == '.') {
    CTimecode tc(0, mode);
    if (tc.ParseRealTime(RT_FORM_HUNDREDTHS, t, rate) != 0) return false;
    normalised = tc.GetText();
    return true;
  }
  if (t[8] != ':' && t[8] != ';') return false;
  if (!CTimecode::IsValidText(t, mode)) return false;
  normalised = CTimecode(t, mode).GetText();
  return true;
}

bool AddBrokenTextRow(CQuilloDoc& doc, BreakLinesRecord& rec, const CRichTextFormatPool& formats,
                      const CBreakSettings& settings, const CHARFORMAT2W& gridFont) {
  // The row is added before its text is worked out, so it stays in the program even when the
  // cleaned text turns out empty.
  CGridRow* row = doc.AddRow();
  if (!row) return false;
  CCaptionEditCtrl ctrl;
  ctrl.SetContent(ToContent(*rec.destination, formats, gridFont));
  ctrl.CleanUpSpaces(0x1F);
  // The grid font's face, charset and size; for plain text its whole format.
  CRichTextContent c = ctrl.Content();
  // The cleaned content is rebuilt with a format pool of its own. `styledOf` maps an index in the
  // old pool to the new one, so InGridFont runs once for a format however many characters share
  // it.
  CRichTextContent styled;
  styled.Clear(gridFont, PFA_CENTER);
  std::vector<uint32_t> styledOf(c.formats.Size(), UINT32_MAX);
  for (size_t i = 0; i < c.text.size(); ++i) {
    uint32_t& idx = styledOf[c.charFormat[i]];
    if (idx == UINT32_MAX) idx = styled.formats.Add(InGridFont(c.FormatAt(i), rec.bPlainText, gridFont));
    styled.text.push_back(c.text[i]);
    styled.charFormat.push_back(idx);
    if (c.text[i] == CR) styled.paraAlign.push_back(PFA_CENTER);
  }
  ctrl.SetContent(std::move(styled));
  bool squared = false;
  // bNoSquareUp comes from LoadRtfTimed, which sets it for a caption with a TAB inside. `squared`
  // tells WrapToWidth whether SquareUp has run.
  if ((settings.m_nBreakOption & kBreakSquareUp) && !rec.bNoSquareUp) {
    ctrl.SquareUp(0);
    squared = true;
  }
  if (settings.m_nBreakOption & kBreakRewrap) ctrl.WrapToWidth(settings.m_nCharsPerLine, 0, squared);
  // Selecting all the text first makes the centring apply to every paragraph, not just the one at
  // the caret.
  ctrl.SetSel(0, -1);
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  ctrl.SetParaFormat(pf);
  row->SetText(ctrl.GetTextEnd() > 0 ? ctrl.GetRtf() : std::string());
  return true;
}

int LoadRtfFree(const CRichTextRuns& file, bool bPlainText, CQuilloDoc& doc, const CTextImportOptions& o,
                IReporter& reporter) {
  CBreakSettings st = o.breaking;
  st.m_bUseRowChars = true;
  const std::u16string& full = file.text;
  CFormattedText work, dst;
  size_t pos = 0;
  CRichTextRunCursor cursor(file);
  // The break engine works on a window of the file, topped up as it takes cells.
  auto refill = [&] {
    for (; work.Size() < kBreakSourceWindow && pos < full.size(); ++pos) work.Append(full[pos], cursor.FormatAt(pos));
  };
  BreakLinesRecord rec;
  rec.source = &work;
  rec.destination = &dst;
  rec.bStripCRLF = o.bStripCRLF;
  rec.bPlainText = bPlainText;
  refill();
  reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(full.size(), 0x7FFFFFFF)), 172);
  while (BreakRtfLines(rec, st)) {
    reporter.StepProgress(static_cast<int>(std::min<size_t>(pos, 0x7FFFFFFF)));
    // However many blank lines the call passed, they become one empty row, added ahead of the row
    // for the call's text.
    if (rec.nBlankLines) {
      CGridRow* empty = doc.AddRow();
      if (!empty) break;
      SetRowLayout(empty, o.nDisplayMode);
    }
    // A call that only consumed blanks leaves no cell: no row for it.
    if (dst.Size()) {
      // When no row can be added the loop stops; rows made so far stay and the result is still 0.
      if (!AddBrokenTextRow(doc, rec, file.formats, st, o.gridFont)) break;
      SetRowLayout(doc.GetRow(doc.GetRowCount()), o.nDisplayMode);
    }
    refill();
  }
  reporter.EndProgress();
  return 0;
}

int LoadRtfTimed(const CRichTextRuns& file, bool bPlainText, CQuilloDoc& doc, const CTextImportOptions& o,
                 IReporter& reporter) {
  const int mode = doc.GetTimeCodeMode();
  const double rate = RealFrameRateOfIndex(o.nImportFrameRate);
  // A translation file ignores AsciiFields: it is read as layout 0, and its time code, if there is
  // one, is recognised inside the text, before the first TAB.
  const bool translation = o.nAsciiFileType == 2;
  const int layout = translation ? 0 : o.nAsciiFields;
  if (layout < 0 || layout > 4) return 0;
  CBreakSettings st = o.breaking;
  // Of the user's break options only squaring up survives. The records themselves mark where
  // captions end, so rewrapping and the row characters are off.
  st.m_nBreakOption = (st.m_nBreakOption & kBreakSquareUp) | kBreakNotFreeForm;
  st.m_bUseRowChars = false;

  const std::u16string& text = file.text;
  const size_t n = text.size();
  size_t p = 0;
  CRichTextRunCursor cursor(file);
  // Out time of the last written record, held back until the next in time shows whether the gap is
  // long enough for a clearing row.
  std::string pendingOut;
  uint16_t linkId = 0;
  bool cancelled = false;
  reporter.BeginProgress(0, static_cast<int>(std::min<size_t>(n, 0x7FFFFFFF)), 171);

  auto isEnd = [&](char16_t c) { return c == CR || c == u'\n'; };
  auto skipSpaces = [&]() {
    while (p < n && text[p] == u' ') ++p;
  };
  // A field up to the TAB (consumed) or the line end (left for the next record).
  auto field = [&](bool& lineEnded) {
    skipSpaces();
    std::u16string f;
    while (p < n && text[p] != u'\t' && !isEnd(text[p])) f.push_back(text[p++]);
    if (p < n && text[p] == u'\t')
      ++p;
    else
      lineEnded = true;
    return f;
  };
  // True means Cancel. With OK the import goes on and the record keeps its text but loses this
  // time.
  auto invalid = [&](const std::u16string& value) {
    std::string msg = "An invalid time code was specified in the import file.\n\n" + Utf16ToUtf8(value) +
                      "\n\nThe time code value was not imported.\n\nClick Cancel to abort importing the file.";
    return reporter.Ask(msg, ReportButtons::OkCancel, ReportAnswer::Ok, ReportIcon::Error) == ReportAnswer::Cancel;
  };

  while (p < n && !cancelled) {
    reporter.StepProgress(static_cast<int>(p));
    std::u16string in, out, link;
    bool hasIn = false, hasOut = false, hasLink = false, lineEnded = false, noSquareUp = false;
    while (p < n && (text[p] == 0 || isEnd(text[p]))) {
      ++p;
      lineEnded = true;
    }
    if (p >= n && !lineEnded) break;
    if (layout == 4) {
      skipSpaces();
      while (p < n && text[p] != u'\t' && !isEnd(text[p])) ++p;
      if (p < n && text[p] == u'\t')
        ++p;
      else
        lineEnded = true;
    }
    if (layout >= 1 && layout <= 4) in = field(lineEnded);
    if (layout == 2 || layout == 4) {
      if (!lineEnded) out = field(lineEnded);
    } else {
      skipSpaces();
    }
    if (layout == 3 && !lineEnded) link = field(lineEnded);

    // `plain` repeats the characters of `source` without formats, so the trimming and digit tests
    // can run on a plain string. Both must be appended to and cleared together.
    CFormattedText source;
    std::u16string plain;
    if (layout != 3 && !lineEnded) {
      bool prefixDone = false;
      while (p < n) {
        char16_t c = text[p];
        if (c == u'\t') {
          // Only the first TAB of a translation line can end a time code. If the text before it is
          // a time code or a bare number, it becomes the in time and both buffers start again;
          // otherwise the TAB belongs to the caption. "42", a TAB and "Hello" give the caption
          // "Hello" at 11:11:11:11.
          if (translation && !prefixDone) {
            prefixDone = true;
            std::u16string_view prefix = Trim(plain);
            std::string tc;
            bool digits = !prefix.empty() && std::all_of(prefix.begin(), prefix.end(),
                                                         [](char16_t d) { return d >= u'0' && d <= u'9'; });
            if (ReadRecordTimecode(prefix, mode, rate, tc) || digits) {
              in = digits ? u"11:11:11:11" : std::u16string(prefix);
              hasIn = true;
              plain.clear();
              source.Clear();
            } else {
              noSquareUp = true;
              source.Append(c, cursor.FormatAt(p));
              plain.push_back(c);
            }
          } else {
            noSquareUp = true;
            source.Append(c, cursor.FormatAt(p));
            plain.push_back(c);
          }
          ++p;
          while (p < n && (text[p] == u'\t' || text[p] == u' ')) ++p;
          continue;
        }
        source.Append(c, cursor.FormatAt(p));
        plain.push_back(c);
        ++p;
        if (c == CR) break;
        if (c == u'\n') break;
      }
      // A translation line without a TAB may be a time code or a number standing alone. Clearing
      // the text then leaves a record that becomes a row with a start time and no caption.
      if (translation && !prefixDone) {
        std::u16string_view alone = Trim(plain);
        std::string tc;
        bool digits = !alone.empty() &&
                      std::all_of(alone.begin(), alone.end(), [](char16_t d) { return d >= u'0' && d <= u'9'; });
        if (ReadRecordTimecode(alone, mode, rate, tc) || digits) {
          in = digits ? u"11:11:11:11" : std::u16string(alone);
          hasIn = true;
          plain.clear();
          source.Clear();
        }
      }
    }
    std::u16string textTrim(Trim(plain));
    std::string inText, outText;
    std::u16string inTrim(Trim(in)), outTrim(Trim(out)), linkTrim(Trim(link));
    // A flag set by the translation branches is dropped here: their time is still raw text in
    // `in`, and `hasIn` may be true only once `inText` holds its normalised form.
    hasIn = false;
    if (!inTrim.empty()) {
      if (ReadRecordTimecode(inTrim, mode, rate, inText)) {
        hasIn = true;
      } else if (invalid(inTrim)) {
        cancelled = true;
        break;
      }
    }
    if (!outTrim.empty()) {
      if (ReadRecordTimecode(outTrim, mode, rate, outText)) {
        hasOut = true;
      } else if (invalid(outTrim)) {
        cancelled = true;
        break;
      }
    }
    if (!linkTrim.empty()) {
      CWebTVTriggerList* links = doc.GetWebTVTriggerList();
      uint16_t id = 0;
      if (links && IsValidWebTvLink(linkTrim) && links->FindOrAdd(linkTrim, id)) {
        hasLink = true;
        linkId = id;
      }
    }
    if (!hasIn && !hasOut && !hasLink && textTrim.empty()) {
      // In the text-only layout a blank record counts as an empty row. Line breaks in direct
      // succession were skipped together above, so they give one row, not one each.
      if (layout == 0) doc.AppendEmptyRow();
      pendingOut.clear();
      continue;
    }
    // A clearing row at the held out time is written when the next caption starts more than 5
    // frames later: after an out time at frame 100, an in time at 106 gets one and 105 does not,
    // as the next caption then replaces the old one almost at once.
    if (!pendingOut.empty() && hasIn &&
        CTimecode(inText, mode).GetFrames() > CTimecode(pendingOut, mode).GetFrames() + 5) {
      CGridRow* clear = doc.AddRow();
      if (clear) clear->SetStartTimeText(pendingOut);
    }
    // One record may break into several rows. `gotIn` makes the first of them take the in time;
    // the rest stay without a start time.
    bool gotIn = false;
    if (!textTrim.empty()) {
      CFormattedText dst;
      BreakLinesRecord rec;
      rec.source = &source;
      rec.destination = &dst;
      rec.bPlainText = bPlainText;
      rec.bNoSquareUp = noSquareUp;
      while (BreakRtfLines(rec, st)) {
        if (!dst.Size()) continue;
        if (!AddBrokenTextRow(doc, rec, file.formats, st, o.gridFont)) break;
        CGridRow* row = doc.GetRow(doc.GetRowCount());
        if (!gotIn && hasIn) {
          row->SetStartTimeText(inText);
          gotIn = true;
        }
        if (linkId) row->m_wWebTVLink = linkId;
      }
    }
    // An in time that found no text row, because the caption was empty, still gets a row of its
    // own, so its time is not lost.
    if (!gotIn && hasIn) {
      CGridRow* row = doc.AddRow();
      if (row) {
        row->SetStartTimeText(inText);
        if (linkId) row->m_wWebTVLink = linkId;
      }
    }
    pendingOut = hasOut && !translation ? outText : std::string();
    // Stopping here also holds back the final clearing row below; rows already written stay.
    if (reporter.EscapeAbort("Abort file import ?")) {
      cancelled = true;
      break;
    }
  }
  // The last caption's out time ends it, as every other record's does.
  if (!cancelled && !pendingOut.empty()) {
    CGridRow* clear = doc.AddRow();
    if (clear) clear->SetStartTimeText(pendingOut);
  }
  reporter.EndProgress();
  return 0;
}

int LoadRtfTimeCodeLines(const CRichTextRuns& file, bool bPlainText, CQuilloDoc& doc,
                         const CTextImportOptions& o, IReporter& reporter) {
  const int mode = doc.GetTimeCodeMode();
  const std::u16string& text = file.text;
  // A record's text lines lie together in the file, between its time codes and the next record's, so a
  // record keeps where they start and end and its rich text is built only when the record is written.
  struct Record {
    std::string in, out;
    bool hasText = false;
    size_t textBegin = 0, textEnd = 0;
  };
  Record rec;
  CRichTextRunCursor cursor(file);
  std::vector<uint32_t> recordFormatOf(file.formats.Size(), UINT32_MAX);
  std::string rememberedOut;
  // Decides between in and out time: a time code that follows another one is the out time, one
  // after text starts a new record.
  bool lastWasTimecode = false;

  // The record's text: its non-empty lines, trimmed, one paragraph each, in the grid font.
  auto recordText = [&]() {
    CRichTextContent c;
    c.Clear(o.gridFont, PFA_CENTER);
    std::fill(recordFormatOf.begin(), recordFormatOf.end(), UINT32_MAX);
    uint32_t gridFont = UINT32_MAX;
    for (size_t q = rec.textBegin; q < rec.textEnd;) {
      size_t e = text.find_first_of(u"\r\n", q);
      if (e == std::u16string::npos || e > rec.textEnd) e = rec.textEnd;
      std::u16string_view raw = std::u16string_view(text).substr(q, e - q);
      const size_t lineStart = q;
      q = e + 1;
      std::u16string_view trimmed = Trim(raw);
      if (trimmed.empty()) continue;
      if (!c.text.empty()) {
        if (gridFont == UINT32_MAX) gridFont = c.formats.Add(o.gridFont);
        c.text.push_back(CR);
        c.charFormat.push_back(gridFont);
        c.paraAlign.push_back(PFA_CENTER);
      }
      // `trimmed` points into `raw`, so the pointer difference is the number of blanks cut from
      // the front: a line at 40 with two leading spaces has its first character at 42.
      const size_t first = lineStart + static_cast<size_t>(trimmed.data() - raw.data());
      for (size_t i = 0; i < trimmed.size(); ++i) {
        const uint32_t f = cursor.FormatAt(first + i);
        uint32_t& idx = recordFormatOf[f];
        if (idx == UINT32_MAX) idx = c.formats.Add(InGridFont(file.formats.Get(f), bPlainText, o.gridFont));
        c.text.push_back(trimmed[i]);
        c.charFormat.push_back(idx);
      }
    }
    return c;
  };

  auto writeRecord = [&]() {
    // The same limit as in LoadRtfTimed, written as at least 6 frames instead of more than 5.
    if (!rememberedOut.empty() && !rec.in.empty() &&
        CTimecode(rec.in, mode).GetFrames() >= CTimecode(rememberedOut, mode).GetFrames() + 6) {
      CGridRow* clear = doc.AddRow();
      if (clear) clear->SetStartTimeText(rememberedOut);
    }
    CGridRow* row = doc.AddRow();
    if (row) {
      if (!rec.in.empty()) row->SetStartTimeText(rec.in);
      if (rec.hasText) row->SetText(CRtfWriter::Write(recordText()));
    }
    rememberedOut = rec.out;
    rec = Record();
  };
  auto isTimecodeLine = [&](std::u16string_view line, std::string& tc) {
    if (line.size() < 11) return false;
    std::string t;
    for (size_t i = 0; i < 11; ++i) {
      if (line[i] > 0x7F) return false;
      t.push_back(static_cast<char>(line[i]));
    }
    t[2] = t[5] = t[8] = ':';
    if (!CTimecode::IsValidText(t, mode)) return false;
    tc = CTimecode(t, mode).GetText();
    return tc == t;
  };

  size_t p = 0;
  int lineNo = 0;
  reporter.BeginProgress(0, static_cast<int>(std::count(text.begin(), text.end(), CR)) + 1, 171);
  while (p <= text.size()) {
    size_t e = text.find_first_of(u"\r\n", p);
    if (e == std::u16string::npos) e = text.size();
    const size_t lineStart = p;
    std::u16string_view raw = std::u16string_view(text).substr(p, e - p);
    p = e + 1;
    reporter.StepProgress(++lineNo);
    // Only the first 1023 characters count for the time-code test; longer lines are text as a whole.
    std::u16string_view trimmed = Trim(raw);
    // A blank line leaves `lastWasTimecode` alone, so an out time still pairs with its in time
    // across blank lines.
    if (trimmed.empty()) {
      if (e >= text.size()) break;
      continue;
    }
    std::string tc;
    if (isTimecodeLine(trimmed.substr(0, std::min<size_t>(trimmed.size(), 1023)), tc)) {
      // After text, or at the start of the file, a time code closes the record held so far and
      // opens the next. Directly after an in time it fills the out time; a third in a row changes
      // nothing.
      if (!lastWasTimecode) {
        // Text before the file's first time code is a record of its own, a row without a start time.
        if (!rec.in.empty() || rec.hasText) writeRecord();
        rec.in = tc;
      } else if (!rec.in.empty() && rec.out.empty()) {
        rec.out = tc;
      }
      lastWasTimecode = true;
    } else {
      lastWasTimecode = false;
      // The start is set once and the end moves with each text line. A time code after text opens
      // a new record, so between the two positions lie nothing but text lines and blank ones.
      if (!rec.hasText) rec.textBegin = lineStart;
      rec.textEnd = e;
      rec.hasText = true;
    }
    if (reporter.EscapeAbort("Abort file import ?")) break;
    if (e >= text.size()) break;
  }
  // A record is otherwise written when the next one begins, so the last needs this call. It also
  // moves the out time into `rememberedOut`, which the test below relies on.
  if (!rec.in.empty()) writeRecord();
  if (!rememberedOut.empty()) {
    CGridRow* clear = doc.AddRow();
    if (clear) clear->SetStartTimeText(rememberedOut);
  }
  reporter.EndProgress();
  return 0;
}

int LoadTextDocument(CByteSource& source, bool bPlainText, CQuilloDoc& doc, const CTextImportOptions& o,
                     IReporter& reporter) {
  // LoadFile reads from the current position on, so the source is rewound first.
  source.Seek(0);
  // The file's text is held with 32-bit positions.
  if (source.Size() > UINT32_MAX) return kErrImportFailed;
  const CRichTextRuns file = LoadFile(source, bPlainText, o);
  // The three importers share the loaded runs. A type other than 1 to 3 is read as free text.
  switch (o.nAsciiFileType) {
    case 1:
    case 2: return LoadRtfTimed(file, bPlainText, doc, o, reporter);
    case 3: return LoadRtfTimeCodeLines(file, bPlainText, doc, o, reporter);
    default: return LoadRtfFree(file, bPlainText, doc, o, reporter);
  }
}

CTextImportOptions TextImportOptionsFrom(const CQuilloDoc& doc, const ImportOptions& options, const FormatContext& ctx) {
  CTextImportOptions o;
  o.breaking.bCaptionDevice = ctx.device.bCaptionDevice;
  o.nAsciiFileType = options.AsciiFileType;
  o.nAsciiFields = options.AsciiFields;
  o.nImportFrameRate = options.ImportFrameRate;
  o.nAsciiImportMode = options.AsciiImportMode;
  o.bAsciiImportUseBom = options.AsciiImportUseBom != 0;
  o.nDisplayMode = options.DisplayMode;
  o.bStripCRLF = options.StripCRLF != 0;
  o.breaking.m_nBreakOption = options.BreakOptions;
  o.breaking.m_nCharsPerLine = options.CharsPerLine;
  o.breaking.m_nLinesPerCell = options.LinesPerCell;
  // Only the first UTF-16 unit counts; an empty option stays an empty string.
  o.breaking.m_szEndOnChar = Utf8ToUtf16(options.EndRowOnChar).substr(0, 1);
  o.breaking.m_szStartOnChar = Utf8ToUtf16(options.StartRowOnChar).substr(0, 1);
  return o;
}
