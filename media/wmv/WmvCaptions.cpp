// Captions as Windows Media script commands (see WmvCaptions.h).
#include "media/wmv/WmvCaptions.h"

#include <algorithm>
#include <cstdio>

#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "document/RtfReader.h"
#include "formats/common/CueRichText.h"
#include "formats/timedtext/CWmvFile.h"
#include "formats/timedtext/SamiFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Converts between the document's caption rows and the timed command texts of a WMV file. On load,
// the commands go through one CWmvCommandReader, which gathers text and attributes and adds a row
// when the next sync tag or the end arrives. On save, BuildWmvCommands turns rows into strings
// headed by their time in milliseconds, and CWmvFile writes them with the input movie into the
// sink. Loading adds the start offset and saving subtracts it, both at the rate of WmvRateOfMode,
// so the two directions must be changed together.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Changes A to Z only, one unit for one, so a position in the copy is the same position in the
// original; Command depends on that.
std::u16string LowerCopy(const std::u16string& s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Lower(c);
  return out;
}

bool Contains(const std::u16string& s, std::u16string_view what) { return s.find(what) != std::u16string::npos; }

// The file's time code as its text in the mode, or empty when the file has none.
std::string FileTimecodeText(bool bFound, uint32_t nBcd, int nMode) {
  if (!bFound) return {};
  return CTimecode(WmvTimecodeText(nBcd), nMode).GetText();
}

// The start time code of the caption reader or writer: the shell's "Select Starting Time Code" dialog when
// there is one (not in batch mode), else the proposal. FALSE on Cancel.
bool ChooseStart(const FormatContext& ctx, const CQuilloDoc& doc, const std::string& strFileTime, int nMode,
                 std::string& strStart) {
  // strStart is left as the caller passed it. The callers here pass an empty string and then use a
  // zero offset.
  if (ctx.Reporter().IsBatchMode() || ctx.pDialogs == nullptr) return true;
  const std::string settings = doc.m_video.m_bMovieOffsetSet ? doc.m_video.m_strMovieOffset : std::string();
  return ctx.pDialogs->ChooseStartTimeCode(strFileTime, settings, nMode, strStart);
}

// The command reader: walks the command texts and keeps the row being put together.
class CWmvCommandReader {
public:
  // Rows take face, height and character set from the grid font. The effects are replaced by
  // automatic colours alone; bold, italic and underline come from each character's own attributes.
  CWmvCommandReader(CQuilloDoc& doc, double rate, const CTimecode& offset) : m_doc(doc), m_rate(rate), m_offset(offset) {
    CHARFORMATW grid;
    doc.GetGridFont(grid, false);
    m_base = DefaultCaptionCharFormat();
    m_base.SetFaceName(grid.FaceName());
    m_base.yHeight = grid.yHeight;
    m_base.bCharSet = grid.bCharSet;
    m_base.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
  }

  // Tags and entities are matched in the lowered copy, but characters are inserted from the
  // original to keep their case. The row's state is not reset here, so a caption may run on over
  // several commands.
  void Command(const std::u16string& text) {
    const std::u16string lower = LowerCopy(text);
    size_t p = 0;
    while (p < text.size()) {
      const char16_t c = lower[p];
      if (c == u'<') {
        const size_t close = lower.find(u'>', p + 1);
        // A "<" that is never closed counts as text, and the walk goes on behind it.
        if (close == std::u16string::npos) {
          Insert(text[p++]);
          continue;
        }
        Tag(lower, p, close);
        p = close + 1;
      } else if (c == u'&') {
        p += Entity(lower, p);
      } else {
        Insert(text[p++]);
      }
    }
  }

  // Ends the row being put together: a row of the program when it has a start.
  void EndRow() {
    CueTextTrimTrailing(m_text);
    // Text found before the first sync tag has no start and is dropped. A sync with nothing but
    // "&nbsp;" still makes a row, one without characters.
    if (!m_strStart.empty()) {
      if (CGridRow* row = m_doc.AddRow()) {
        row->SetText(CueTextToRtf(m_text, m_base, PFA_CENTER));
        row->SetStartTimeText(m_strStart);
        row->SetHorzPos(m_fHorz);
        row->SetVertPos(kPosBottomRight);
      }
    }
    // Reset even when no row was added, so that neither alignment nor an unclosed <b> leaks into
    // the next caption.
    m_text.clear();
    m_strStart.clear();
    m_fHorz = kPosCentre;
    m_attrs = 0;
  }

private:
  void Tag(const std::u16string& lower, size_t p, size_t close) {
    const std::u16string tag = lower.substr(p, close - p + 1);
    if (tag.compare(0, 12, u"<sync start=") == 0) {
      // The new sync ends the previous caption; this must happen before m_strStart is overwritten.
      EndRow();
      int64_t ms = 0;
      // Everything but digits is skipped, so start="1500" gives 1500. The limit stops the number
      // below 10^13, far from overflowing.
      for (size_t i = p + 12; i < close; ++i)
        if (lower[i] >= u'0' && lower[i] <= u'9' && ms < 1000000000000LL) ms = ms * 10 + (lower[i] - u'0');
      CTimecode start(0, m_doc.GetTimeCodeMode());
      start.FromMilliseconds(static_cast<double>(ms), m_rate);
      start += m_offset;
      m_strStart = start.GetText();
      return;
    }
    if (tag == u"<br>") {
      // The first line is created before the break adds another, so a leading <br> counts as an
      // empty line.
      if (m_text.empty()) m_text.emplace_back();
      m_text.emplace_back();
      return;
    }
    // The style's alignment first, then the attribute's.
    static const struct {
      std::u16string_view text;
      float horz;
    } kAlignments[] = {{u"text-align:left", kPosTopLeft},
                       {u"text-align:right", kPosBottomRight},
                       {u"align=\"left\"", kPosTopLeft},
                       {u"align=\"right\"", kPosBottomRight}};
    // The first match in table order wins: a tag with text-align:right and align="left" goes
    // right. A tag without a match, a centred one included, leaves m_fHorz alone; EndRow sets it
    // back to centre.
    for (const auto& a : kAlignments) {
      if (Contains(tag, a.text)) {
        m_fHorz = a.horz;
        return;
      }
    }
    static const struct {
      const char16_t* open;
      const char16_t* close;
      uint8_t bit;
    } kEffects[] = {{u"<b>", u"</b>", kCueBold}, {u"<i>", u"</i>", kCueItalic}, {u"<u>", u"</u>", kCueUnderline}};
    // Attributes are plain flags without nesting: in <b><b>x</b>y the y is no longer bold. Tags
    // that match nothing, such as <font ...>, vanish from the text.
    for (const auto& e : kEffects) {
      if (tag == e.open) m_attrs |= e.bit;
      if (tag == e.close) m_attrs &= static_cast<uint8_t>(~e.bit);
    }
  }

  // An entity at p: the characters it takes (its character inserted), 1 for an "&" that starts none.
  size_t Entity(const std::u16string& lower, size_t p) {
    const std::u16string_view at = std::u16string_view(lower).substr(p);
    // Inserts nothing. The form with the semicolon is tried first, or its ";" would end up as
    // caption text.
    if (at.substr(0, 6) == u"&nbsp;") return 6;
    if (at.substr(0, 5) == u"&nbsp") return 5;
    static const struct {
      std::u16string_view name;
      char16_t ch;
    } kEntities[] = {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}};
    // Decodes once only: "&amp;lt;" inserts "&" and takes 5 characters, and the "lt;" left over is
    // read as text.
    for (const auto& e : kEntities) {
      if (at.substr(0, e.name.size()) == e.name) {
        Insert(e.ch);
        return e.name.size();
      }
    }
    Insert(u'&');
    // Must be above 0, as Command moves on by this amount and would otherwise loop forever.
    return 1;
  }

  void Insert(char16_t ch) {
    if (m_text.empty()) m_text.emplace_back();
    m_text.back().Append(ch, m_attrs);
  }

  CQuilloDoc& m_doc;
  double m_rate;
  CTimecode m_offset;
  CHARFORMAT2W m_base;
  CCueText m_text;
  std::string m_strStart;
  float m_fHorz = kPosCentre;
  uint8_t m_attrs = 0;
};

// Pads to at least eight digits: 1500 gives "00001500". From 100000000 ms, nearly 28 hours, the
// number takes nine.
std::u16string Digits8(unsigned ms) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08u", ms);
  return AsciiToUtf16(buf);
}

// The caption tag; the face name is escaped for its attribute.
std::u16string CaptionTag(const char* pszAlign, const WmvCaptionStyle& style) {
  std::u16string face;
  for (char16_t c : style.strFace) {
    switch (c) {
      case u'&': face += u"&amp;"; break;
      case u'<': face += u"&lt;"; break;
      case u'>': face += u"&gt;"; break;
      case u'"': face += u"&quot;"; break;
      default: face.push_back(c);
    }
  }
  char tail[64];
  // Opens with the quote that closes the face attribute begun in the return line.
  std::snprintf(tail, sizeof tail, "\" size=\"%d\" color=\"#%02x%02x%02x\">", style.nHtmlSize,
                RichTextRed(style.crColour), RichTextGreen(style.crColour), RichTextBlue(style.crColour));
  return u"<center><div align=\"" + AsciiToUtf16(pszAlign) + u"\"><font face=\"" + face + AsciiToUtf16(tail);
}

// A row's text as the command holds it: SAMI text without colours, "&nbsp;" when empty.
std::u16string RowSami(const CQuilloDoc& doc, int row) {
  CRichTextContent content;
  std::string rtf;
  if (doc.GetRowText(row, rtf) && !rtf.empty()) CRtfReader::Read(rtf, DefaultCaptionCharFormat(), content);
  const std::string bytes = FormatSamiLine(content, 0, false, false, true);
  std::u16string out;
  out.reserve(bytes.size());
  // The line is Windows-1252, where bytes 0x80 to 0x9F are not their Unicode values (0x80 is the
  // euro sign), so each byte is mapped rather than widened.
  for (char b : bytes) out.push_back(Cp1252ByteToUtf16(static_cast<uint8_t>(b)));
  return out;
}

}  // namespace

double WmvRateOfMode(int nMode) {
  if (nMode == 2) return 25.0;
  if (nMode == 3) return 24000.0 / 1001.0;
  return 30000.0 / 1001.0;
}

// Snaps a frame duration in 100 ns units to a standard rate: 400000 gives 25.0, and 333667 gives
// about 29.97, below the 29.985 limit, so 30000/1001. Zero or negative durations return the
// default and never reach the division.
double WmvRateOfFrameDuration(int64_t nDuration, double dDefault) {
  if (nDuration <= 0) return dDefault;
  const double fps = 10000000.0 / static_cast<double>(nDuration);
  // Each limit is midway between two neighbouring rates. The rows must stay in rising order
  // because the first limit above fps decides.
  static const struct {
    double below;
    double rate;
  } kRates[] = {
      {23.988011991007497, 24000.0 / 1001.0}, {24.5, 24.0}, {27.5, 25.0}, {29.98501498875937, 30000.0 / 1001.0},
      {40.0, 30.0}, {55.0, 50.0}, {59.97002997751874, 60000.0 / 1001.0},
  };
  for (const auto& r : kRates)
    if (fps < r.below) return r.rate;
  return 60.0;
}

int WmvHtmlFontSize(int nTwips) {
  // A point is 20 twips, and the division drops the rest: 250 twips give 12 points, which is size
  // 4. Anything from 17 points up is size 7.
  const int points = (nTwips & 0xFFFF) / 20;
  static const int kLimits[] = {6, 8, 10, 12, 14, 16};
  for (int i = 0; i < 6; ++i)
    if (points <= kLimits[i]) return i + 1;
  return 7;
}

std::string WmvTimecodeText(uint32_t nBcd) {
  char buf[16];
  // Each BCD byte printed as hex shows its decimal digits: 0x01023015 gives "01:02:30:15".
  std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X", (nBcd >> 24) & 0xFF, (nBcd >> 16) & 0xFF, (nBcd >> 8) & 0xFF,
                nBcd & 0xFF);
  return buf;
}

std::vector<std::u16string> BuildWmvCommands(const CQuilloDoc& doc, const CTimecode& offset,
                                             const WmvCaptionStyle& style) {
  const int mode = doc.GetTimeCodeMode();
  const double rate = WmvRateOfMode(mode);
  std::vector<std::u16string> commands;
  std::u16string buffer;
  int pending = 0;  // roll-up lines in the buffer
  bool first = true;
  auto add = [&] {
    commands.push_back(std::move(buffer));
    // A moved-from string has an unspecified value, so it is cleared before the next command is
    // built in it.
    buffer.clear();
  };
  const int count = doc.GetRowCount();
  for (int i = 1; i <= count; ++i) {
    CTimecode start(0, mode);
    // A row without a start time that is reached here gives no command.
    if (!doc.GetStartTime(i, start)) continue;
    // A blank command at time 0 goes ahead of the first timed row; a document without timed rows
    // gives an empty list.
    if (first) {
      commands.push_back(Digits8(0) + CaptionTag("center", style) + u"&nbsp;<br>");
      first = false;
    }
    // The maximum keeps last from falling below i; otherwise "i = last" could send the loop back
    // over the same rows.
    const int last = std::max(i, doc.GetCaptionLastRow(i));
    float h = kPosCentre;
    doc.GetHorzPos(i, h);
    const char* align = h == kPosTopLeft ? "left" : h == kPosBottomRight ? "right" : "center";
    uint16_t display = kDisplayPopOn;
    doc.GetDisplayMode(i, display);
    const bool rollUp = display >= kDisplayRollUp2 && display <= kDisplayBlockRollUp;
    // A start before the offset becomes 0, since a negative time could not be held in the unsigned
    // milliseconds. With offset 01:00:00:00 at 25 frames, 01:00:02:00 gives 2000, written
    // "00002000".
    CTimecode t = start > offset ? start - offset : CTimecode(0, mode);
    const unsigned ms = static_cast<unsigned>(t.ToMilliseconds(rate) + 0.5);
    const std::u16string head = Digits8(ms) + CaptionTag(align, style);
    for (int j = i; j <= last; ++j) {
      const std::u16string text = RowSami(doc, j);
      // The rows of a caption that does not roll up share one command: head, A, <br>, B, <br>.
      // Roll-up lines still waiting from earlier captions are closed first, before this head
      // enters the buffer.
      if (!rollUp) {
        if (j > i) buffer += u"<br>";
        if (pending > 0) {
          buffer += u"<br>";
          add();
        }
        if (j == i) buffer += head;
        buffer += text;
        if (j == last) {
          buffer += u"<br>";
          add();
        }
        pending = 0;
      } else if (text == u"&nbsp;") {
        // An empty roll-up row first sends the waiting lines, then a blank command of its own at
        // this caption's time.
        if (pending > 0) {
          buffer += u"<br>";
          add();
        }
        commands.push_back(head + u"&nbsp;<br>");
        pending = 0;
      } else {
        // Roll-up lines gather across captions, and only the first brings its head. With a maximum
        // of 2, A at 1000 ms and B at 2000 ms make one command, "00001000", tag, A<br>B<br>.
        buffer += pending == 0 ? head : u"<br>";
        buffer += text;
        if (++pending >= style.nMaxRollUpLines) {
          buffer += u"<br>";
          add();
          pending = 0;
        }
      }
    }
    // Skips the caption's remaining rows, which are already written.
    i = last;
  }
  // Sends a last roll-up group that never reached the maximum.
  if (pending > 0) {
    buffer += u"<br>";
    add();
  }
  return commands;
}

void AddWmvCommandRows(const std::vector<std::u16string>& commands, double dRate, const CTimecode& offset,
                       CQuilloDoc& doc, IReporter& reporter) {
  const int n = static_cast<int>(std::min<size_t>(commands.size(), 1u << 30));
  const bool progress = reporter.BeginProgress(1, n, 174);
  // One reader serves all commands, because a row is ended by the sync tag of a later one.
  CWmvCommandReader reader(doc, dRate, offset);
  for (int k = 0; k < n; ++k) {
    if (commands[k].empty()) continue;
    if (progress) reporter.StepProgress(k);
    reader.Command(commands[k]);
  }
  // No sync follows the last caption, so without this call it would be lost.
  reader.EndRow();
  if (progress) reporter.StepProgress(n);
  reporter.EndProgress();
}

// Gives 2 when the file's facts cannot be read, else 0, even without a time code. In that case tc
// and nFound stay untouched, so the caller must set nFound beforehand.
int GetWmvStartTimeCode(const std::string& strPath, CTimecode& tc, int& nFound) {
  const int mode = tc.GetMode();
  int width = 0;
  int64_t duration = 0;
  bool ext = false, found = false;
  uint32_t bcd = 0;
  if (!CWmvFile().GetInfo(strPath, width, duration, ext, found, bcd)) return 2;
  if (found) {
    tc = CTimecode(WmvTimecodeText(bcd), mode);
    nFound = 1;
  }
  return 0;
}

int LoadWmvCaptions(const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const int mode = doc.GetTimeCodeMode();
  int width = 0;
  int64_t duration = 0;
  bool ext = false, found = false;
  uint32_t bcd = 0;
  CWmvFile wmv;
  wmv.GetInfo(options.ImportFile, width, duration, ext, found, bcd);  // on failure every output is zero
  // A script command's time is milliseconds of the movie: it becomes the document's time code at the document's
  // own rate, whatever the movie's frame rate, so each caption keeps its clock time.
  const double rate = WmvRateOfMode(mode);
  std::string chosen;
  // Cancel returns 0 like a success, before any row is added.
  if (!ChooseStart(ctx, doc, FileTimecodeText(found, bcd, mode), mode, chosen)) return 0;
  const CTimecode offset = chosen.empty() ? CTimecode(0, mode) : CTimecode(chosen, mode);
  std::vector<std::u16string> commands;
  bool aborted = false;
  // An abort by the user is no import error and also returns 0.
  if (!wmv.Read(options.ImportFile, commands, reporter, &aborted)) return aborted ? 0 : kErrImportFailed;
  AddWmvCommandRows(commands, rate, offset, doc, reporter);
  return 0;
}

int SaveWmvCaptions(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  const int mode = doc.GetTimeCodeMode();
  const WebCastOptions& w = options.WebCast;
  int width = 0;
  int64_t duration = 0;
  bool ext = false, found = false;
  uint32_t bcd = 0;
  CWmvFile wmv;
  wmv.GetInfo(options.ExportInputFile, width, duration, ext, found, bcd);
  const std::string fileTime = FileTimecodeText(found, bcd, mode);
  CTimecode offset(0, mode);
  // "01:00:00:00" has 11 characters, so a text that long is taken as the offset itself. A shorter
  // one in a file without a time code leaves the offset at zero.
  if (reporter.IsBatchMode()) {
    // The first-subtitle offset: a whole time code, or (a shorter text) the file's own time code.
    if (w.FirstSubtitleOffset.size() >= 11)
      offset = CTimecode(w.FirstSubtitleOffset, mode);
    else if (!w.FirstSubtitleOffset.empty() && found)
      offset = CTimecode(fileTime, mode);
  } else {
    std::string chosen;
    // Cancel leaves before anything is written to the sink.
    if (!ChooseStart(ctx, doc, fileTime, mode, chosen)) return kFormatNoOutput;
    if (!chosen.empty()) offset = CTimecode(chosen, mode);
  }
  WmvCaptionStyle style;
  style.strFace = w.CaptionFont.FaceName();
  style.nHtmlSize = WmvHtmlFontSize(w.CaptionFont.yHeight);
  // Keeps the three colour bytes and drops the top one.
  style.crColour = w.CaptionFont.crTextColor & 0xFFFFFF;
  // A stored 0 is the option page's default of 4 lines.
  style.nMaxRollUpLines = w.MaxRollUpLines == 0 ? 4 : w.MaxRollUpLines;
  const std::vector<std::u16string> commands = BuildWmvCommands(doc, offset, style);
  if (!wmv.Write(options.ExportInputFile, sink, commands, reporter)) return kErrExportFailed;
  return 0;
}
