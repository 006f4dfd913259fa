// Cheetah caption files: the shared row insert, the binary and text readers and writers (see CCheetahFile.h).
#include "formats/broadcast/CCheetahFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdio>

#include "codec/CaptionColours.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDataService.h"
#include "devices/capdev/CapDevCharTable.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/ExportOptions.h"
#include "document/ImportOptions.h"
#include "formats/common/CaptionTextLineReader.h"
#include "formats/common/TimedRows.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

// Translates caption programs to and from two Cheetah formats, a text one of asterisk keywords and
// backslash escapes and a binary one of records. Both readers gather place, times and styled text
// in a CheetahCaption and a CCheetahText and pass them to InsertCheetahRow, which makes the
// document row and, for an end time, an empty row after it. Both writers use ForEachCaption, which
// groups the rows and lays them out, and send their output to the sink after the walk has
// succeeded. Colour and effects travel as one attribute word per character.
constexpr uint16_t kEffects = kCheetahItalic | kCheetahUnderline | kCheetahFlash;
constexpr int kWhite = 7;

// An attribute word without a colour reads as white, so colours 0 and 7 are equal wherever they
// are compared through this function.
int ColourOf(uint16_t w) {
  const int c = w & kCheetahColourMask;
  return c == 0 ? kWhite : c;
}

// ChangeAttr asks this so that no blank is put in front of a punctuation mark when the attribute
// changes just before it.
bool IsWordPunctuation(char16_t c) {
  return c == u'.' || c == u',' || c == u'?' || c == u'!' || c == u';' || c == u':';
}

// The special characters of the binary file's text, 0x80 + n, as Windows-1252 bytes.
constexpr uint8_t kCapSpecials[34] = {0,    0xA7, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB,
                                      0xE0, 0xE8, 0xD1, 0xF1, 0xE7, 0xA2, 0xA3, 0xBF, 0xBD, 0xAE, 0x99, 0xF7,
                                      0xB0, 0,    0,    0,    0,    0,    0,    0,    0,    0xA1};
constexpr int kCapPassThrough = 25;  // at the start of a line: mode 6, the caption without its text
constexpr int kCapCurrentMode = 26;  // at the start of a line: back to the current mode, the caption without its text

// Attribute codes of the binary text.
constexpr uint8_t kCapAttrFirst = 0xC0;
constexpr uint8_t kCapAttrFlash = 0xDF;
constexpr uint8_t kCapAttrItalic = 0xD0;
constexpr uint8_t kCapAttrItalicUnderline = 0xD8;
// Colour of the low 3 bits (0 white, 1 green, 2 blue, 3 cyan, 4 red, 5 yellow, 6 magenta) as a caption
// colour index, and back.
constexpr int kCapColourIndex[7] = {7, 3, 1, 2, 5, 6, 4};
// The inverse of kCapColourIndex: index 5 gives code 4, and entry 4 of the other table is 5 again.
// Indexes 0 and 7 both give the code of white.
constexpr uint8_t kCapColourCode[8] = {0, 2, 3, 1, 6, 4, 5, 0};

// One byte cannot hold every mix, so flash goes before italic and italic before colour; italic
// text loses its colour. Red underlined text has index 5 and code 4, which gives 0xC0 + 4 + 8 =
// 0xCC.
uint8_t CapAttrCode(uint16_t w) {
  if (w & kCheetahFlash) return kCapAttrFlash;
  if (w & kCheetahItalic) return (w & kCheetahUnderline) ? kCapAttrItalicUnderline : kCapAttrItalic;
  return static_cast<uint8_t>(kCapAttrFirst + kCapColourCode[ColourOf(w)] + ((w & kCheetahUnderline) ? 8 : 0));
}

// The three exact codes must be tested first, as their bits would otherwise read as colours: 0xD0
// would be plain white. For the rest, 0xCC has 4 in its low bits, which is index 5, and bit 3 set,
// so it is red underlined. The value 7 in the low bits keeps the current colour.
uint16_t CapAttrWord(uint8_t code, uint16_t current) {
  if (code == kCapAttrFlash) return kCheetahFlash;
  if (code == kCapAttrItalic) return kCheetahItalic;
  if (code == kCapAttrItalicUnderline) return kCheetahItalic | kCheetahUnderline;
  const int c = code & 7;
  const uint16_t colour = c == 7 ? static_cast<uint16_t>(current & kCheetahColourMask) : static_cast<uint16_t>(kCapColourIndex[c]);
  return static_cast<uint16_t>(colour | ((code & 0x08) ? kCheetahUnderline : 0));
}

// The colour letters of the text file's attribute escapes.
int AscLetterColour(char16_t c) {
  // A letter that names no colour gives 0, which lets Escape go on to test it as an effect.
  switch (c) {
    case u'W': return 7;
    case u'Y': return 6;
    case u'R': return 5;
    case u'B': return 1;
    case u'G': return 3;
    case u'M': return 4;
    case u'C': return 2;
    default: return 0;
  }
}

char AscColourLetter(int nColour) {
  static constexpr char kLetters[8] = {'W', 'B', 'C', 'G', 'M', 'R', 'Y', 'W'};
  return nColour >= 0 && nColour < 8 ? kLetters[nColour] : 'W';
}

std::string TimeText(int h, int m, int s, int f) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", h, m, s, f);
  return text;
}

// ---- Laying rows out --------------------------------------------------------------------------------------

struct CheetahLine {
  // Runs in parallel with attrs: LayoutRow adds to both at once, and the writers index both with
  // the same number.
  std::u16string chars;
  std::vector<uint16_t> attrs;  // colour index 1..7 and the effects of each character
};

// A row of a caption as the writers see it: its positions and its laid-out lines.
struct LaidRow {
  // The row's number in the document, by which the binary writer names it in its log messages.
  int nRow = 0;
  float fHorz = kPosCentre, fVert = kPosBottomRight;
  int16_t nJustify = kJustifyCentre;
  std::vector<CheetahLine> lines;
  int Longest() const {
    size_t n = 0;
    for (const CheetahLine& l : lines) n = std::max(n, l.chars.size());
    return static_cast<int>(n);
  }
};

// Lays a row's text out as the current caption device shows it: at the left margin, centred, at the right
// margin or at the column of another horizontal position. Rows laid out before a layout failure (more rows
// than the device takes) are kept; blank lines are dropped.
void LayoutRow(ICaptionDataService& facade, CCaptionEditCtrl& ctrl, const std::string& rtf, LaidRow& row) {
  ctrl.SetRtf(rtf);
  CaptionLayoutInfo info{};
  info.Mode = kCapModePopOn;
  info.BaseRow = 15;
  const float h = row.fHorz;
  // The value 8 marks a horizontal position that is none of the three fixed ones. Such a row is
  // laid out at the left with an indent in 32nds of the width: 0.25 gives 8 columns.
  const int mode = h == kPosTopLeft ? kCapJustLeft : h == kPosCentre ? kCapJustCentre : h == kPosBottomRight ? kCapJustRight : 8;
  info.Justify = mode == 8 ? kCapJustLeft : mode;
  info.BlockPos = mode == 8 ? 0 : mode;
  info.Indent = mode == 8 ? static_cast<int>(std::lround(h * 32.0f)) : 0;
  std::u16string text;
  std::vector<uint16_t> attribs;
  // info goes in as the request and comes back with the laid-out rows, whose Start and End are
  // indexes into text.
  facade.LayoutCaptionCell(ctrl, info, text, attribs);
  const int n = static_cast<int>(text.size());
  for (int r = 0; r < info.RowCount && r < kCapDevMaxFileRows; ++r) {
    const CaptionLayoutRow& lr = info.Rows[r];
    // End is inclusive. Both limits are clamped to the text and then moved inwards over blanks and
    // CRs: "  HI " with limits 0 and 4 becomes 2 and 3. For a blank row b passes e and the line
    // stays empty.
    int b = std::max(0, lr.Start), e = std::min(lr.End, n - 1);
    while (b <= e && (text[static_cast<size_t>(b)] == u' ' || text[static_cast<size_t>(b)] == u'\r')) ++b;
    while (e >= b && (text[static_cast<size_t>(e)] == u' ' || text[static_cast<size_t>(e)] == u'\r')) --e;
    CheetahLine line;
    for (int i = b; i <= e; ++i) {
      line.chars.push_back(text[static_cast<size_t>(i)]);
      const uint16_t w = i < static_cast<int>(attribs.size()) ? attribs[static_cast<size_t>(i)] : 0;
      // The colour is stored as ColourOf gives it and bits other than colour and effects are
      // dropped, so plain text equals kWhite exactly and the text writer can compare whole words.
      line.attrs.push_back(static_cast<uint16_t>(ColourOf(w) | (w & kEffects)));
    }
    if (!line.chars.empty()) row.lines.push_back(std::move(line));
  }
}

// One caption of the program as both writers group it: its rows, start and end time texts.
struct WrittenCaption {
  int nFirst = 0;
  uint16_t nMode = kDisplayPopOn;
  bool bHasStart = false;
  std::string strStart, strEnd;
  std::vector<LaidRow> rows;  // the rows that hold laid-out lines
};

// Walks the program's captions: a row with a start time and the rows GetCaptionLastRow groups with it (a
// row without one stands alone); an empty row right after a caption gives its end time and is skipped;
// captions without a laid-out line are not written. A start before the first start time other than
// 00:00:00:00 ends the walk with kErrFormatOrder (the message shown, in batch mode on standard error).
template <class Fn>
int ForEachCaption(const CQuilloDoc& doc, const FormatContext& ctx, Fn&& onCaption) {
  IReporter& reporter = ctx.Reporter();
  CCaptionControl own;
  ICaptionDataService* facade = ctx.pCaptionData;
  if (!facade) {
    // Without a caption data service in the context a local control does the layout, set to the
    // document's device. It lives as long as the walk that uses it.
    own.SelectDevice(doc.m_nCurrentDeviceType);
    facade = &own;
  }
  CCaptionEditCtrl ctrl;
  const int mode = doc.GetTimeCodeMode();
  const int count = doc.GetRowCount();
  CTimecode reference(0, mode);
  const bool progress = reporter.BeginProgress(1, std::max(count, 1), 188);
  int result = 0;
  for (int v = 1; v <= count && result == 0;) {
    if (progress) reporter.StepProgress(v);
    WrittenCaption cap;
    cap.nFirst = v;
    CTimecode start(0, mode);
    cap.bHasStart = doc.GetStartTime(v, start);
    // The maximum keeps last at v or beyond, so v grows with every round and the walk ends.
    const int last = cap.bHasStart ? std::max(v, doc.GetCaptionLastRow(v)) : v;
    if (cap.bHasStart) {
      cap.strStart = start.GetText();
      // The reference stays at zero until a later start comes and then keeps that value, so starts
      // are compared with the first one and not with their neighbour. After 00:00:10:00 and
      // 00:00:20:00 a start at 00:00:15:00 passes, while 00:00:05:00 ends the walk.
      if (reference.GetFrames() == 0) {
        reference = start;
      } else if (start < reference) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "The adjusted time code for row %d is not ascending. The time code for this caption needs to be "
                      "adjusted to allow for more time\n\nThe export operation will be terminated.",
                      v);
        reporter.Message(text, ReportIcon::Error);
        // The caption at fault is still handed to onCaption before the loop ends. That does no
        // harm as long as the caller drops its output on a non-zero result, as both writers do.
        result = kErrFormatOrder;
      }
    }
    int next = last + 1;
    // The row without visible text is used up even when it has no start time; strEnd then stays
    // empty and the writers give no end time.
    if (next <= count && !IsRowTextVisible(doc, next)) {
      CTimecode end(0, mode);
      if (doc.GetStartTime(next, end)) cap.strEnd = end.GetText();
      ++next;
    }
    doc.GetDisplayMode(v, cap.nMode);
    for (int r = v; r <= last; ++r) {
      if (!IsRowTextVisible(doc, r)) continue;
      LaidRow row;
      row.nRow = r;
      doc.GetHorzPos(r, row.fHorz);
      doc.GetVertPos(r, row.fVert);
      doc.GetJustify(r, row.nJustify);
      std::string rtf;
      doc.GetRowText(r, rtf);
      LayoutRow(*facade, ctrl, rtf, row);
      if (!row.lines.empty()) cap.rows.push_back(std::move(row));
    }
    if (!cap.rows.empty()) onCaption(cap);
    v = next;
  }
  reporter.EndProgress();
  return result;
}

// The caption row of a vertical position: 1 at the top, 8 in the middle, 15 at the bottom.
int RowOfVertical(float v) {
  if (v == kPosTopLeft) return 1;
  if (v == kPosCentre) return 8;
  if (v == kPosBottomRight) return 15;
  // Undoes the (r - 1) / 15 of InsertCheetahRow: row 4 is stored as 0.2, and 0.2 * 15 + 1 is 4
  // again.
  return std::clamp(static_cast<int>(std::lround(v * 15.0f)) + 1, 1, 15);
}

// ---- Reading ----------------------------------------------------------------------------------------------

// The composing control of a reader: the grid font with automatic colour, empty.
CCaptionEditCtrl& PrepareComposer(CQuilloDoc& doc) {
  // The control is the document's own and is filled anew for every row. ToControl takes the
  // default format set here as the base of its styled runs, so this has to happen before the first
  // row is inserted.
  CCaptionEditCtrl& ctrl = *doc.GetComposeCtrl();
  CHARFORMATW grid;
  doc.GetGridFont(grid);
  CHARFORMAT2W cf(grid);
  cf.dwEffects |= CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
  ctrl.SetDefaultCharFormat(cf);
  ctrl.SetTextEx(u"");
  return ctrl;
}

// Leading blanks go too, so that an indented keyword line still begins with its asterisk when
// CAscReader::Line looks at it.
std::u16string_view TrimLine(std::u16string_view s) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == u'\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The whole string has to be a decimal number: "12x" and an empty string give FALSE. The value may
// have been changed even then. A character outside ASCII becomes a question mark and so fails
// instead of being cut down to some digit.
bool ParseInt(std::u16string_view s, int& value) {
  std::string narrow;
  for (char16_t c : s) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  const char* b = narrow.data();
  const char* e = b + narrow.size();
  auto [p, ec] = std::from_chars(b, e, value);
  return ec == std::errc() && p == e;
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string UpperWord(std::u16string_view w) {
  std::u16string u(w);
  for (char16_t& c : u) c = Upper(c);
  return u;
}

// A position word: letter, hexadecimal row digit and column ("CF10"), or letter, row, comma and a left
// column ("SF,1"). FALSE when the word is neither.
bool ParsePosition(std::u16string_view w, CheetahCaption& pos, bool& bColumnIsLeft) {
  if (w.size() < 3) return false;
  const int row = HexDigitValue(w[1]);
  // Read as one hexadecimal digit: in CF10 the F is row 15 and the column 10 starts at index 2; in
  // SF,1 the comma moves the start of the column to index 3.
  if (row < 0) return false;
  bColumnIsLeft = w[2] == u',';
  int column = 0;
  if (!ParseInt(w.substr(bColumnIsLeft ? 3 : 2), column)) return false;
  // Reached when all parts have been read, so a refused word leaves pos as it was. A first
  // character outside ASCII counts as C.
  pos.cPlacement = static_cast<char>(Upper(w[0]) < 0x80 ? Upper(w[0]) : u'C');
  pos.nRow = row;
  pos.nColumn = column;
  return true;
}

// The round trip through CTimecode stores the time in that class's text form and not as it was
// typed.
void SetTime(std::string& target, std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  target = CTimecode(std::string_view(narrow), 0).GetText();
}

// The text file reader's state over the lines of one file.
class CAscReader {
public:
  CAscReader(CQuilloDoc& doc, CCaptionEditCtrl& ctrl) : m_doc(doc), m_ctrl(ctrl) {}

  // Keywords set place, mode and times, text lines add to the caption, and an empty line closes
  // it. An end mark found in a text line takes effect at the next line, which closes the caption
  // and is not read itself; the writer puts an empty line there. An empty line before any text
  // inserts nothing and keeps the times and place already read.
  void Line(std::u16string_view line) {
    if (line.empty() || m_cap.bEndMark) {
      Insert(true, true);
      return;
    }
    if (line[0] == u'*') {
      // A second asterisk makes the line a remark, such as the caption numbers that WriteAsc puts
      // out.
      if (line.size() < 2 || line[1] != u'*') Keywords(line);
      return;
    }
    TextLine(line);
  }
  void Finish() { Insert(true, true); }

private:
  CQuilloDoc& m_doc;
  CCaptionEditCtrl& m_ctrl;
  CheetahCaption m_cap;
  CCheetahText m_text;
  // The mode of the last mode keyword. The escape B goes back to it after the escape P has put
  // pass-through into m_cap.
  int m_nCurrentMode = kDisplayPopOn;

  // The text is emptied every time, but times and line count stay in m_cap unless bClear is set,
  // which is how separately placed lines come to share their times.
  void Insert(bool bEnd, bool bClear) {
    InsertCheetahRow(m_doc, m_ctrl, m_text, m_cap, bEnd, bClear);
    m_text.Clear();
  }

  // The line is split into words before they are looked at, so a keyword can take the word after
  // it as its argument: "*T 00:00:01:00 *CF10" gives T, the time and CF10, and T uses up the time.
  void Keywords(std::u16string_view line) {
    std::vector<std::u16string> words;
    std::u16string word;
    auto flush = [&] {
      if (!word.empty()) words.push_back(UpperWord(word));
      word.clear();
    };
    for (char16_t c : line) {
      if (c == u' ' || c == u'\t') flush();
      else if (c != u'*') word.push_back(c);
    }
    flush();
    for (size_t i = 0; i < words.size(); ++i) {
      const std::u16string& w = words[i];
      const bool bHasArg = i + 1 < words.size();
      if (w == u"DROPFRAME") {
        m_doc.SetTimeCodeMode(1);
      } else if (w == u"NODROPFRAME" || w == u"NODROP") {
        m_doc.SetTimeCodeMode(0);
      } else if (w == u"WIDTH") {
        int n = 0;
        // The argument is used up even if it is no number, and the setting then stays. A width of
        // 60 becomes 50.
        if (bHasArg && ParseInt(words[++i], n)) m_doc.m_nCharsPerLine = std::clamp(n, 12, 50);
      } else if (w == u"POPON" || w == u"PAINTON" || w == u"ROLLUP2" || w == u"ROLLUP3" || w == u"ROLLUP" ||
                 w == u"ROLLUP4") {
        // ROLLUP without a number ends up in the last branch and means three rows.
        m_nCurrentMode = w == u"POPON"     ? kDisplayPopOn
                         : w == u"PAINTON" ? kDisplayPaintOn
                         : w == u"ROLLUP2" ? kDisplayRollUp2
                         : w == u"ROLLUP4" ? kDisplayRollUp4
                                           : kDisplayRollUp3;
        m_cap.nMode = m_nCurrentMode;
      } else if (w == u"T" || w == u"TH") {
        if (bHasArg) SetTime(m_cap.strStart, words[++i]);
      } else if (w == u"E" || w == u"EH") {
        if (bHasArg) SetTime(m_cap.strEnd, words[++i]);
      } else if (w == u"BOTTOMUP" || w == u"TOPDOWN") {
        m_cap.bBottomUp = w == u"BOTTOMUP";
      } else if (w == u"F1" || w == u"F2" || w == u"C1" || w == u"C2" || w == u"C3" || w == u"C4") {
        // field and channel words: nothing to do
      } else if (w.size() == 4 || w.find(u',') != std::u16string::npos) {
        CheetahCaption pos;
        bool bLeft = false;
        // Other words of four letters come here as well. They are refused when their second
        // character is no hexadecimal digit or the rest is no number, and the place stays
        // unchanged.
        if (!ParsePosition(w, pos, bLeft)) continue;
        // A separately placed line becomes a row of its own with the same times.
        if (pos.cPlacement == 'S' && m_cap.nLines > 0) Insert(false, false);
        m_cap.cPlacement = pos.cPlacement;
        m_cap.nRow = pos.nRow;
        m_cap.nColumn = pos.nColumn;
        m_cap.bColumnIsLeft = bLeft;
      }
    }
  }

  // esc is the text between the backslashes and next the character after the escape, which
  // ChangeAttr needs to decide about a blank. One character gives a special character, a mode or
  // the end mark, two beginning with an accent give a vowel, and A changes attributes. An unknown
  // escape adds nothing to the text.
  void Escape(std::u16string_view esc, char16_t next, bool& bEndMark, bool& bSkipRest) {
    if (esc.empty()) return;
    const char16_t c = esc[0];
    const char16_t c2 = esc.size() > 1 ? esc[1] : u'\0';
    uint8_t b = 0;
    if (esc.size() == 1) {
      switch (c) {
        case u'3': b = 0x99; break;
        case u'4': b = 0xAE; break;
        case u'M': b = 0xA7; break;
        case u'N': b = 0xD1; break;
        case u'n': b = 0xF1; break;
        case u'c': b = 0xE7; break;
        case u'$': b = 0xA2; break;
        case u'L': b = 0xA3; break;
        case u'?': b = 0xBF; break;
        case u'2': b = 0xBD; break;
        case u'd': b = 0xF7; break;
        case u'o': b = 0xB0; break;
        case u'P':
        case u'B':
          // Drops the caption's text so far and skips the rest of the line. TextLine has already
          // counted the line, so the row is still inserted, without text.
          m_cap.nMode = c == u'P' ? kDisplayPassThrough : m_nCurrentMode;
          m_text.Clear();
          bSkipRest = true;
          return;
        case u'E': bEndMark = true; return;
        default: break;
      }
    } else if (esc.size() == 2 && (c == u'\'' || c == u'^' || c == u'`')) {
      static constexpr char16_t kVowels[] = u"aeiou";
      static constexpr uint8_t kAcute[5] = {0xE1, 0xE9, 0xED, 0xF3, 0xFA};
      static constexpr uint8_t kCircumflex[5] = {0xE2, 0xEA, 0xEE, 0xF4, 0xFB};
      // Zero means that there is no such character here; b then stays 0 and the escape adds
      // nothing.
      static constexpr uint8_t kGrave[5] = {0xE0, 0xE8, 0, 0, 0};
      for (int v = 0; v < 5; ++v)
        if (c2 == kVowels[v]) b = c == u'\'' ? kAcute[v] : c == u'^' ? kCircumflex[v] : kGrave[v];
    }
    if (b) {
      m_text.Put(CapDevAnsiToUnicode(b));
      return;
    }
    if (c != u'A') return;
    uint16_t w = m_text.Attr();
    // The order of the letters counts. W wipes colour and effects gathered so far, while another
    // colour letter keeps the effects: AWRI gives red italic from any state, AIW plain white.
    for (char16_t a : esc.substr(1)) {
      if (a == u'W') w = kWhite;
      else if (const int colour = AscLetterColour(a)) w = static_cast<uint16_t>((w & kEffects) | colour);
      else if (a == u'I') w |= kCheetahItalic;
      else if (a == u'U') w |= kCheetahUnderline;
      else if (a == u'F') w |= kCheetahFlash;
    }
    m_text.ChangeAttr(w, next);
  }

  void TextLine(std::u16string_view line) {
    // Counted before the content is read, because InsertCheetahRow ignores a caption without
    // lines.
    ++m_cap.nLines;
    bool bEndMark = false, bSkipRest = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char16_t c = line[i];
      if (c == u'\\') {
        // An escape ends at the next backslash or blank. Two backslashes in a row make an empty
        // escape, which adds no character.
        size_t j = i + 1;
        while (j < line.size() && line[j] != u'\\' && line[j] != u' ') ++j;
        const std::u16string_view esc = line.substr(i + 1, j - i - 1);
        // A closing backslash belongs to the escape; a blank that ends it is text.
        i = j < line.size() && line[j] == u'\\' ? j : j - 1;
        if (!bSkipRest) Escape(esc, i + 1 < line.size() ? line[i + 1] : u'\0', bEndMark, bSkipRest);
        continue;
      }
      if (bSkipRest) continue;
      // A character beyond 0xFF is no byte of the file and is read as a question mark.
      // FileCharToText gives 0 for control bytes, which are left out.
      if (const char16_t t = CCheetahFile::FileCharToText(c < 0x100 ? static_cast<uint8_t>(c) : uint8_t('?'))) m_text.Put(t);
    }
    // No line break follows the end mark, so the caption does not get an empty last line.
    if (bEndMark) m_cap.bEndMark = true;
    else m_text.LineBreak();
    // Attributes end with the line, which fits WriteAscLine, where every line starts from white.
    m_text.SetAttr(0);
  }
};

// One caption of the binary file as read: its times, style word and lines.
struct CapLine {
  uint8_t nType = 0, nRow = 0, nColumn = 0;
  // A view into the source's buffer and not a copy, so it holds only as long as that buffer does.
  std::string_view text;
};

struct CapRecord {
  uint16_t wStyle = 0;
  bool bHasStart = false, bHasEnd = false;
  uint8_t start[4] = {}, end[4] = {};
  std::vector<CapLine> lines;
};

// Reads the next caption; FALSE when it is shorter than announced.
bool ReadCapRecord(CByteSource& source, uint8_t nVersion, CapRecord& rec) {
  // ReadCap uses one record for all captions, so what the caption before left in it has to go.
  rec = CapRecord();
  if (nVersion == CCheetahFile::kVersionFixed) {
    // The fixed layout: start time at 0, end time at 4, four triples of type, row and column from
    // 8, the style word at 20 and four text slots from 26.
    constexpr size_t kHead = 26, kSize = kHead + 4 * CCheetahFile::kLineSlotBytes;
    if (source.Remaining() < kSize) return false;
    const uint8_t* p = source.Current();
    source.Skip(kSize);
    std::copy(p, p + 4, rec.start);
    std::copy(p + 4, p + 8, rec.end);
    // This layout has no flags, so both times count as present, and the style word decides in
    // CCapReader::Caption whether the start is used.
    rec.bHasStart = rec.bHasEnd = true;
    rec.wStyle = static_cast<uint16_t>(p[20] | p[21] << 8);
    for (int k = 0; k < 4; ++k) {
      CapLine line;
      line.nType = p[8 + 3 * k];
      line.nRow = p[9 + 3 * k];
      line.nColumn = p[10 + 3 * k];
      const char* t = reinterpret_cast<const char*>(p + kHead + k * CCheetahFile::kLineSlotBytes);
      // A text that fills its slot has no NUL; the size of the slot ends it.
      size_t n = 0;
      while (n < CCheetahFile::kLineSlotBytes && t[n] != '\0') ++n;
      line.text = std::string_view(t, n);
      rec.lines.push_back(line);
    }
    return true;
  }
  uint8_t nLength = 0;
  // The length byte counts itself, hence the 1 taken off, and a caption needs at least the flags
  // byte after it.
  if (!source.ReadByte(nLength) || nLength < 2 || source.Remaining() < size_t(nLength) - 1) return false;
  const uint8_t* p = source.Current();
  const size_t size = size_t(nLength) - 1;
  // The whole caption is skipped before it is taken apart, so bytes after its last line are passed
  // over and the next caption starts where the length says.
  source.Skip(size);
  size_t pos = 0;
  // Hands out the next n bytes, or null when fewer are left. The flags, times, style and positions
  // are taken through it, which keeps them inside the announced length.
  auto take = [&](size_t n) {
    if (size - pos < n) return static_cast<const uint8_t*>(nullptr);
    const uint8_t* q = p + pos;
    pos += n;
    return q;
  };
  const uint8_t* flags = take(1);
  if (!flags) return false;
  rec.bHasStart = (*flags & 0x40) != 0;
  rec.bHasEnd = (*flags & 0x20) != 0;
  if (rec.bHasStart) {
    const uint8_t* t = take(4);
    if (!t) return false;
    std::copy(t, t + 4, rec.start);
  }
  if (rec.bHasEnd) {
    const uint8_t* t = take(4);
    if (!t) return false;
    std::copy(t, t + 4, rec.end);
  }
  // Two bytes of style and four more that are passed over; WriteCap fills those four with zeros.
  const uint8_t* style = take(2 + 4);
  if (!style) return false;
  rec.wStyle = static_cast<uint16_t>(style[0] | style[1] << 8);
  // The low three bits of the flags allow up to seven lines, more than the writer puts into a
  // caption.
  for (int k = 0; k < (*flags & 7); ++k) {
    const uint8_t* at = take(3);
    if (!at) return false;
    CapLine line;
    line.nType = at[0];
    line.nRow = at[1];
    line.nColumn = at[2];
    const char* t = reinterpret_cast<const char*>(p + pos);
    size_t n = 0;
    while (pos + n < size && t[n] != '\0') ++n;
    if (pos + n == size) return false;  // no NUL before the caption's end
    line.text = std::string_view(t, n);
    pos += n + 1;
    rec.lines.push_back(line);
  }
  return true;
}

// The binary file reader's state over the captions of one file.
class CCapReader {
public:
  CCapReader(CQuilloDoc& doc, CCaptionEditCtrl& ctrl, uint8_t nVersion)
      : m_doc(doc), m_ctrl(ctrl), m_nVersion(nVersion) {}

  // Finds the mode and the times in use from the style word, whose bits differ by version, and
  // then adds the lines. An S line becomes a row at once; other lines gather in m_text and are
  // inserted as one row after the loop. The place in m_cap outlives the caption, since a line may
  // repeat the position before it.
  void Caption(CapRecord& rec) {
    const uint16_t style = rec.wStyle;
    int mode = kDisplayPopOn;
    bool bStartUsed = false, bEndUsed = false;
    if (m_nVersion == CCheetahFile::kVersionWritten) {
      if (style & 0xC0) return;  // a caption the file marks as skipped
      // These are the codes of CapModeCode; its 2 for pop-on falls into the default.
      switch (style & 7) {
        case 1: mode = kDisplayRollUp2; break;
        case 3: mode = kDisplayRollUp3; break;
        case 4:
        case 7: mode = kDisplayPaintOn; break;
        case 5: mode = kDisplayRollUp4; break;
        default: break;
      }
      // With neither bit set the direction of the caption before stays in force.
      if (style & 0x20) m_cap.bBottomUp = true;
      else if (style & 0x10) m_cap.bBottomUp = false;
      bStartUsed = (style & 0x100) != 0;
      bEndUsed = (style & 0x200) != 0;
    } else {
      mode = (style & 0x10)    ? kDisplayPaintOn
             : (style & 0x100) ? kDisplayRollUp2
             : (style & 0x200) ? kDisplayRollUp3
             : (style & 0x400) ? kDisplayRollUp4
                               : kDisplayPopOn;
      if (style & 0x80) m_cap.bBottomUp = true;
      else if (style & 0x40) m_cap.bBottomUp = false;
      // The end time is not used in these versions: bEndUsed stays FALSE even if the record holds
      // one.
      bStartUsed = (style & 0x02) != 0;
    }
    static constexpr char kCurrentModeLine[] = {static_cast<char>(0x80 + kCapCurrentMode), 0};
    // A caption with a time but no lines gets one line with the code 0x80 + 26, so that it becomes
    // a row without text; with no line at all nothing would be inserted. The array is static
    // because line.text is a view of it.
    if (rec.lines.empty() && bStartUsed) {
      CapLine line;
      line.text = kCurrentModeLine;
      rec.lines.push_back(line);
    }
    // When several lines are all of type 1, L, they are turned into type 4, S, and each line with
    // text becomes a row at its own place.
    if (rec.lines.size() > 1 &&
        std::all_of(rec.lines.begin(), rec.lines.end(), [](const CapLine& l) { return l.nType == 1; }))
      for (CapLine& l : rec.lines) l.nType = 4;
    // Finds the last line with text. The end row and the clearing go with it, so empty lines after
    // it must not count.
    size_t nLast = rec.lines.size();
    for (size_t k = 0; k < rec.lines.size(); ++k)
      if (!rec.lines[k].text.empty()) nLast = k;
    for (size_t k = 0; k < rec.lines.size(); ++k) {
      const CapLine& line = rec.lines[k];
      if (line.text.empty()) continue;
      m_nMode = mode;
      // Set anew for every line, because a mode code at the start of a text overwrites it in Text.
      m_cap.nMode = mode;
      // A time needs both the style bit that puts it in use and its bytes in the record.
      m_cap.strStart = bStartUsed && rec.bHasStart ? Time(rec.start) : std::string();
      m_cap.strEnd = bEndUsed && rec.bHasEnd ? Time(rec.end) : std::string();
      Place(line);
      Text(line.text);
      ++m_cap.nLines;
      if (m_cap.cPlacement == 'S') {
        const bool bLast = k == nLast;
        // Earlier S lines pass FALSE twice: they add no end row and leave the times for the lines
        // that follow.
        InsertCheetahRow(m_doc, m_ctrl, m_text, m_cap, bLast, bLast);
        m_text.Clear();
        m_cap.bPending = false;
      } else {
        m_text.LineBreak();
        m_cap.bPending = true;
      }
    }
    if (m_cap.bPending) {
      InsertCheetahRow(m_doc, m_ctrl, m_text, m_cap, true, true);
      m_text.Clear();
      m_cap.bPending = false;
    }
  }

private:
  struct Position {
    char cPlacement = 'C';
    int nRow = 15, nColumn = 16;
  };
  CQuilloDoc& m_doc;
  CCaptionEditCtrl& m_ctrl;
  uint8_t m_nVersion;
  CheetahCaption m_cap;
  CCheetahText m_text;
  int m_nMode = kDisplayPopOn;
  Position m_saved;        // the position before a run of S lines
  bool m_bAfterS = false;  // the line before was an S line

  std::string Time(const uint8_t t[4]) const {
    const int fps = CTimecode::FramesPerSecondOf(m_doc.GetTimeCodeMode());
    // Each part is wrapped into its range so the text stays a valid time: hour 25 becomes 01, and
    // frame 30 at 30 frames per second becomes 00.
    return TimeText(t[0] % 24, t[1] % 60, t[2] % 60, t[3] % fps);
  }

  void Place(const CapLine& line) {
    // Indexed by the line's type and the inverse of CapTypeOf. Type 0 and types from 7 on have no
    // letter and take over an earlier position.
    static constexpr char kLetters[7] = {0, 'L', 'R', 'C', 'S', 'W', 'Q'};
    const char letter = line.nType < 7 ? kLetters[line.nType] : 0;
    if (!letter) {
      // The position of the line before, or the one before a run of S lines.
      if (m_bAfterS) {
        m_cap.cPlacement = m_saved.cPlacement;
        m_cap.nRow = m_saved.nRow;
        m_cap.nColumn = m_saved.nColumn;
      }
      m_bAfterS = false;
      return;
    }
    // Saved at the first S line of a run only. In the sequence C, S, S, 0 the last line therefore
    // gets the place of the C line and not that of an S line.
    if (letter == 'S' && !m_bAfterS) m_saved = {m_cap.cPlacement, m_cap.nRow, m_cap.nColumn};
    m_bAfterS = letter == 'S';
    m_cap.cPlacement = letter;
    m_cap.nRow = line.nRow;
    m_cap.nColumn = line.nColumn;
  }

  // Bytes from 0xC0 are attribute codes, those from 0x80 to 0xBF special characters or mode codes,
  // and those below are characters. Every line starts without attributes, as CapLineText expects.
  void Text(std::string_view bytes) {
    m_text.SetAttr(0);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b >= kCapAttrFirst) {
        m_text.ChangeAttr(CapAttrWord(b, m_text.Attr()), i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : 0);
        continue;
      }
      if (b >= 0x80) {
        const int n = b - 0x80;
        // The mode codes work as the first byte only; further on their table entries are 0 and
        // they are ignored.
        if (i == 0 && (n == kCapPassThrough || n == kCapCurrentMode)) {
          // The caption is inserted without its text.
          m_cap.nMode = n == kCapPassThrough ? kDisplayPassThrough : m_nMode;
          // The caller still counts the line, so a row without text is inserted.
          m_text.Clear();
          return;
        }
        if (n < static_cast<int>(sizeof kCapSpecials) && kCapSpecials[n]) m_text.Put(CapDevAnsiToUnicode(kCapSpecials[n]));
        continue;
      }
      if (const char16_t t = CCheetahFile::FileCharToText(b)) m_text.Put(t);
    }
  }
};

// ---- Writing ----------------------------------------------------------------------------------------------

char PlacementOf(const LaidRow& row) {
  // Gives L, R and C only. Q and W, left-aligned text at the centre or right position, are chosen
  // by the writers from the horizontal position.
  return row.nJustify == kJustifyLeft ? 'L' : row.nJustify == kJustifyRight ? 'R' : 'C';
}

// The text file's escape before a character whose attributes differ from those before it. A change that
// ends an effect, or returns to white keeping an effect, states the whole set from white ("W" clears the
// effects when the file is read), so no attribute is lost.
std::string AscEscape(uint16_t prev, uint16_t now) {
  const int prevColour = ColourOf(prev), colour = ColourOf(now);
  const uint16_t prevFx = prev & kEffects, fx = now & kEffects;
  // From red italic to plain red the italic ends, so the whole set is stated as AWR. From plain
  // red to red italic the one letter is enough, AI. From red italic to white italic W would clear
  // the italic, hence AWI.
  const bool bWhole = (prevFx & ~fx) != 0 || (colour == kWhite && colour != prevColour && (prevFx & fx) != 0);
  std::string esc = "\\A";
  uint16_t added = fx & ~prevFx;
  if (bWhole) {
    esc += 'W';
    if (colour != kWhite) esc += AscColourLetter(colour);
    added = fx;
  } else if (colour != prevColour) {
    esc += AscColourLetter(colour);
  }
  if (added & kCheetahFlash) esc += 'F';
  if (added & kCheetahItalic) esc += 'I';
  if (added & kCheetahUnderline) esc += 'U';
  if (esc.size() == 2) esc += 'W';
  return esc + "\\";
}

// A laid-out line of the text file: an escape before each character whose attributes differ from those
// before it (white without effects at the line's start), the blank before the escape removed and one
// directly after it dropped.
void WriteAscLine(const CheetahLine& line, std::string& out) {
  uint16_t prev = kWhite;
  for (size_t i = 0; i < line.chars.size(); ++i) {
    const uint16_t w = line.attrs[i];
    const uint8_t b = CCheetahFile::TextToAscByte(line.chars[i]);
    if (w != prev) {
      // Reading puts a blank between words where the attribute changes, so the text's own blank is
      // taken out: "one two" with an italic "two" becomes one\AI\two and gets its blank back in
      // ChangeAttr. At the start of a line out ends in a line feed, so earlier lines are not
      // touched.
      if (!out.empty() && out.back() == ' ') out.pop_back();
      out += AscEscape(prev, w);
      prev = w;
      if (b == ' ') continue;
    }
    out.push_back(static_cast<char>(b));
  }
}

const char* AscModeLine(int nMode) {
  // Block roll-up goes out as three-row roll-up, and a mode without a keyword here, pass-through
  // among them, as pop-on.
  switch (nMode) {
    case kDisplayPaintOn: return "*PaintOn";
    case kDisplayRollUp2: return "*RollUp2";
    case kDisplayRollUp3:
    case kDisplayBlockRollUp: return "*RollUp3";
    case kDisplayRollUp4: return "*RollUp4";
    default: return "*PopOn";
  }
}

// One line of a binary caption: its position and text bytes.
struct CapOutLine {
  uint8_t nType = 0, nRow = 0, nColumn = 0;
  int nIndex = 0;  // the line's index within its row
  // Kept apart from text, whose size also counts attribute codes; the left column of a separately
  // placed line is worked out from this.
  int nChars = 0;  // characters shown
  std::string text;
};

// The reader knows the codes 1, 3, 4 and 5 and takes the 2 written here by its default, pop-on.
// Block roll-up is written as three-row roll-up.
uint8_t CapModeCode(int nMode) {
  switch (nMode) {
    case kDisplayPaintOn: return 4;
    case kDisplayRollUp2: return 1;
    case kDisplayRollUp3:
    case kDisplayBlockRollUp: return 3;
    case kDisplayRollUp4: return 5;
    default: return 2;
  }
}

// The binary text of a laid-out line, cut at the 37 bytes of its slot (attribute codes included). An
// attribute code goes before each character whose attributes differ from those before it; a blank that
// would follow the code directly is dropped.
std::string CapLineText(const CheetahLine& line, bool& bCut) {
  std::string out;
  uint8_t prev = CapAttrCode(kWhite);
  bCut = false;
  for (size_t i = 0; i < line.chars.size(); ++i) {
    // The codes are compared and not the attribute words: two italic runs of different colour
    // share one code, so nothing is written between them.
    const uint8_t code = CapAttrCode(line.attrs[i]);
    const uint8_t b = CCheetahFile::TextToCapByte(line.chars[i]);
    std::string add;
    if (code != prev) add.push_back(static_cast<char>(code));
    // ChangeAttr gives the dropped blank back when the file is read. A blank before the code can
    // stay, since ChangeAttr adds none after a blank.
    if (add.empty() || b != ' ') add.push_back(static_cast<char>(b));
    // A code and the character behind it are added together, so the cut cannot part them.
    if (out.size() + add.size() > CCheetahFile::kMaxLineTextBytes) {
      bCut = true;
      break;
    }
    out += add;
    prev = code;
  }
  return out;
}

// The inverse of the letter table in CCapReader::Place; C and letters without a type of their own
// give 3.
uint8_t CapTypeOf(char cPlacement) {
  switch (cPlacement) {
    case 'L': return 1;
    case 'R': return 2;
    case 'S': return 4;
    case 'W': return 5;
    case 'Q': return 6;
    default: return 3;
  }
}

}  // namespace

// ---- Shared -----------------------------------------------------------------------------------------------

void CCheetahText::ChangeAttr(uint16_t attr, char16_t next) {
  // An attribute change parts two words, so a blank goes in if the line has text that does not end
  // in one and no punctuation follows. A next of 0 means the line ends here and needs no blank.
  if (next && LineHasText() && Last() != u' ' && !IsWordPunctuation(next)) {
    // The blank gets the new colour but only the effects that both sides have, so from plain to
    // underlined text the gap is not underlined.
    m_wAttr = static_cast<uint16_t>((attr & kCheetahColourMask) | (m_wAttr & attr & kEffects));
    Put(u' ');
  }
  m_wAttr = attr;
}

void CCheetahText::ToControl(CCaptionEditCtrl& ctrl) const {
  ctrl.SetTextEx(m_text);
  CHARFORMAT2W base;
  ctrl.GetDefaultCharFormat(base);
  // Walks over runs of equal attributes, from b up to but not including e. Plain runs are skipped
  // and keep the default format set by PrepareComposer.
  for (size_t b = 0; b < m_text.size();) {
    const uint16_t a = m_attrs[b];
    size_t e = b + 1;
    while (e < m_text.size() && m_attrs[e] == a) ++e;
    if (a != 0 && a != kWhite) {
      CHARFORMAT2W cf = base;
      cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
      // The base has automatic colour, and a rich edit control ignores crTextColor while that
      // effect is on, so it is switched off first and back on for white.
      cf.dwEffects &= ~(CFE_AUTOCOLOR | CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
      const int colour = ColourOf(a);
      if (colour == kWhite) cf.dwEffects |= CFE_AUTOCOLOR;
      else cf.crTextColor = CaptionColourToRgb(colour);
      if (a & kCheetahItalic) cf.dwEffects |= CFE_ITALIC;
      if (a & kCheetahUnderline) cf.dwEffects |= CFE_UNDERLINE;
      // Flash is kept as bold in the control's text.
      if (a & kCheetahFlash) cf.dwEffects |= CFE_BOLD;
      ctrl.SetSel(static_cast<long>(b), static_cast<long>(e));
      ctrl.SetSelectionCharFormat(cf);
    }
    b = e;
  }
}

bool InsertCheetahRow(CQuilloDoc& doc, CCaptionEditCtrl& ctrl, const CCheetahText& text, CheetahCaption& cap,
                      bool bAddEndRow, bool bClearAfter) {
  // A caption without text lines inserts nothing and is not cleared either, so times and place
  // read ahead of the text wait for it.
  if (cap.nLines == 0) return false;
  CGridRow* row = doc.AddRow();
  if (!row) return false;
  text.ToControl(ctrl);
  ctrl.TrimTrailing();

  // Vertical position: the top line's row; a caption that reaches the last rows sits at the bottom.
  const bool bSeparate = cap.cPlacement == 'S';
  int r = cap.nRow;
  // Bottom up, the row is that of the last line and is turned into that of the first: row 12 with
  // three lines gives 12 + 1 - 3 = 10. Row 15 needs no change, as it counts as the bottom anyway.
  if (cap.bBottomUp && r < 15 && cap.nLines > 1 && !bSeparate) r = r + 1 - cap.nLines;
  // With three lines, row 13 reaches row 15 and becomes the bottom position, while row 10 becomes
  // 9 / 15 = 0.6. A separately placed line keeps its own row.
  float v;
  if (r <= 1) v = kPosTopLeft;
  else if (r >= 15) v = kPosBottomRight;
  else if (r >= 15 - (cap.nLines - 1) && !bSeparate) v = kPosBottomRight;
  else v = static_cast<float>(r - 1) / 15.0f;

  const char p = cap.cPlacement;
  const int16_t justify = cap.IsLeftPlaced() ? kJustifyLeft : p == 'R' ? kJustifyRight : kJustifyCentre;

  // Horizontal position from the column and the longest line w.
  const int w = ctrl.GetLongestLine();
  const int given = cap.nColumn;
  int c = given;
  // Turns the given column into that of the first character. For C and Q it names the middle:
  // column 16 and a longest line of 10 give 11. For R and W it lies after the last character: 31
  // gives 21.
  if (!cap.bColumnIsLeft) {
    if (p == 'C' || p == 'Q') c -= w / 2;
    else if (p == 'R' || p == 'W') c -= w;
  }
  const bool bMiddleColumn = given >= 15 && given <= 17;
  // A right-placed line's column is the one after its last character; at column 32 it ends at the margin.
  const bool bRightEdge = (p == 'R' || p == 'W') && !cap.bColumnIsLeft ? c + w >= 32 : c + w > 32;
  // A centred line at a middle column is centred whatever its width, so that test comes first. A
  // left line of 10 characters at column 9 meets none of the fixed cases and gives 8 / 32 = 0.25,
  // from which WriteAsc gets column 9 again.
  float h;
  if ((p == 'C' || p == 'Q') && bMiddleColumn) h = kPosCentre;
  else if (c <= 1) h = kPosTopLeft;
  else if (bRightEdge) h = kPosBottomRight;
  else if (bMiddleColumn && !bSeparate) h = kPosCentre;
  else h = std::clamp(static_cast<float>(c - 1) / 32.0f, 0.0f, 1.0f);

  // The whole text is centred in the control whatever the placement; the row carries the
  // justification itself through SetJustify.
  ctrl.SetSel(0, -1);
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  ctrl.SetParaFormat(pf);
  // A caption without text stores an empty string and not the RTF of an empty control.
  row->SetText(ctrl.GetTextLengthEx() > 0 ? ctrl.GetRtf() : std::string());
  row->SetStartTimeText(cap.strStart);
  row->SetHorzPos(h);
  row->SetVertPos(v);
  row->SetJustify(justify);
  row->SetDisplayMode(static_cast<uint16_t>(cap.nMode));

  // The end of a caption is an empty row that starts at the end time; ForEachCaption takes such a
  // row after a caption as its end.
  if (bAddEndRow && !cap.strEnd.empty()) {
    if (CGridRow* end = doc.AddRow()) {
      end->SetDisplayMode(kDisplayPopOn);
      end->SetStartTimeText(cap.strEnd);
    }
  }
  // Place, mode and direction are kept, because later captions may leave them out and go on with
  // these.
  if (bClearAfter) {
    cap.bEndMark = cap.bPending = false;
    cap.nLines = 0;
    cap.strStart.clear();
    cap.strEnd.clear();
  }
  return true;
}

char16_t CCheetahFile::FileCharToText(uint8_t b) {
  // The fixed codes have to be tested before the ranges: 0x0E would otherwise be dropped as a
  // control byte, and 0xAC, 0xE4 and 0xF0 would go through the OEM conversion. The result 0 means
  // that there is no character.
  uint8_t a = b;
  if (b == 0x0E) a = 0xA7;
  else if (b == 0xAC) a = 0xAE;
  else if (b == 0xE4) a = ' ';
  else if (b == 0xF0) a = 0x99;
  else if (b > 0x7D) a = CapDevOemToAnsi(b);
  else if (b < 0x20) return 0;
  return CapDevAnsiToUnicode(a);
}

uint8_t CCheetahFile::TextToCapByte(char16_t c) {
  uint8_t b = CapDevUnicodeToAnsi(c);
  // 0x99, the trade mark sign of Windows-1252, is let through because it has a special code of its
  // own in the table below.
  if (b >= 0x7E && b <= 0x9F && b != 0x99) return ' ';
  for (int n = 1; n < static_cast<int>(sizeof kCapSpecials); ++n)
    if (kCapSpecials[n] == b) return static_cast<uint8_t>(0x80 + n);
  // Characters with a special code have returned by now, 0xE9 as 0x83 for example. Accented
  // letters without one lose their accent: 0xC0 becomes A.
  if (b >= 0xC0 && b <= 0xC5) return 'A';
  if (b >= 0xC8 && b <= 0xCB) return 'E';
  if (b >= 0xCD && b <= 0xCF) return 'I';
  if ((b >= 0xD2 && b <= 0xD6) || b == 0xD8 || b == 0xA4) return 'O';
  if (b >= 0xD9 && b <= 0xDC) return 'U';
  if (b >= 0xE3 && b <= 0xE5) return 'a';
  if (b == 0xEB) return 'e';
  if (b == 0xEC || b == 0xEF) return 'i';
  if (b == 0xF2 || (b >= 0xF5 && b <= 0xF6) || b == 0xF8 || b == 0xB7) return 'o';
  if (b == 0xF9 || b == 0xFC) return 'u';
  if (b == 0xDF) return 's';
  if (b == 0xA9 || b == 0xC7) return 'C';
  if (b == 0xA5) return 'Y';
  if (b == 0xAB) return '<';
  if (b == 0xBB) return '>';
  switch (b) {
    case '*': case '\\': case '^': case '_': case '`': case '{': case '|': case '}': case '~': case 0x7F: case 0xAC:
    case 0xB6:
      return ' ';
    default: break;
  }
  // What is left goes out as it is from 0x20 to 0x7D only; from 0x80 on the reader would take a
  // byte for a special or attribute code.
  if (b < 0x20 || b >= 0x9F) return ' ';
  return b;
}

uint8_t CCheetahFile::TextToAscByte(char16_t c) {
  const uint8_t b = CapDevUnicodeToAnsi(c);
  // Both characters have a meaning in the text file, a backslash as the start of an escape and an
  // asterisk as that of a keyword line, so a blank takes their place.
  if (b == '\\' || b == '*') return ' ';
  if (b == 0x99) return 0xF0;
  if (b == 0xA7) return 0x0E;
  if (b == 0xAE) return 0xAC;
  if (b > 0x7D) return CapDevAnsiToOem(b);
  return b;
}

// ---- Readers ----------------------------------------------------------------------------------------------

int CCheetahFile::ReadAsc(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  source.Seek(0);
  CCaptionEditCtrl& ctrl = PrepareComposer(doc);
  const bool progress = reporter.BeginProgress(0, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 176);
  CAscReader reader(doc, ctrl);
  std::u16string line;
  // Lines end at CR; LF bytes are dropped.
  while (ReadAnsiLine(source, line, false)) {
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
    reader.Line(TrimLine(line));
  }
  // Inserts a last caption that no empty line has closed.
  reader.Finish();
  reporter.EndProgress();
  return 0;
}

int CCheetahFile::ReadCap(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  source.Seek(0);
  CCaptionEditCtrl& ctrl = PrepareComposer(doc);
  uint8_t head[kHeaderBytes];
  // A file shorter than the header, or of a version other than the three known ones, adds no rows
  // and gives 0.
  if (!source.Read(head, sizeof head)) return 0;
  const uint8_t version = head[1];
  if (version != kVersionFixed && version != kVersionCounted && version != kVersionWritten) return 0;
  const int count = head[4] | head[5] << 8;
  const bool progress = reporter.BeginProgress(0, count, 176);
  CCapReader reader(doc, ctrl, version);
  CapRecord rec;
  for (int i = 0; i < count; ++i) {
    // Captions before the short one are already in the document and stay there.
    if (!ReadCapRecord(source, version, rec)) {
      reporter.Log("Cheetah caption file: caption " + std::to_string(i + 1) + " of " + std::to_string(count) +
                   " is shorter than announced; the reading ends there.");
      break;
    }
    reader.Caption(rec);
    if (progress) reporter.StepProgress(i + 1);
  }
  reporter.EndProgress();
  return 0;
}

// ---- Writers ----------------------------------------------------------------------------------------------

int CCheetahFile::WriteAsc(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext& ctx) {
  // The first line of the file, by which ProbeAsc knows the format; modes other than 1 go out as
  // NoDropFrame.
  std::string out = doc.GetTimeCodeMode() == 1 ? "*DropFrame" : "*NoDropFrame";
  out += "\r\n*WIDTH 32\r\n";
  int number = 0;
  const int result = ForEachCaption(doc, ctx, [&](const WrittenCaption& cap) {
    char text[64];
    // The empty line in front closes the caption before it when the file is read.
    std::snprintf(text, sizeof text, "\r\n** Caption Number %d\r\n", ++number);
    out += text;
    out += AscModeLine(cap.nMode);
    out += "\r\n";
    if (cap.bHasStart) out += "*T " + cap.strStart + "\r\n";
    if (!cap.strEnd.empty()) out += "*E " + cap.strEnd + "\r\n";
    // front() is valid because ForEachCaption hands over no caption without rows. Only a first row
    // at the top is written top down.
    const bool bBottomUp = cap.rows.front().fVert != kPosTopLeft;
    out += bBottomUp ? "*BottomUp\r\n" : "*TopDown\r\n";
    const bool bSeparate = cap.rows.size() > 1;
    for (size_t k = 0; k < cap.rows.size(); ++k) {
      const LaidRow& row = cap.rows[k];
      char letter = bSeparate ? 'S' : PlacementOf(row);
      int nRow = RowOfVertical(row.fVert);
      // Read bottom up, the row is the caption's last line.
      if (bBottomUp && !bSeparate) nRow = std::min(15, nRow + static_cast<int>(row.lines.size()) - 1);
      int column;
      if (bSeparate || row.fHorz == kPosTopLeft) {
        column = 1;
      } else if (row.fHorz == kPosCentre) {
        column = 16;
        if (letter == 'L') letter = 'Q';
      } else if (row.fHorz == kPosBottomRight) {
        column = 32;
        if (letter == 'L') letter = 'W';
      } else {
        // The column follows the meaning the reader gives it by letter: for 0.25 it is 9, for a
        // centred row whose longest line has 10 characters 14, from which the reader takes half
        // the width off again.
        column = static_cast<int>(std::lround(row.fHorz * 32.0f)) + 1;
        if (letter == 'C') column += row.Longest() / 2;
        else if (letter == 'R') column += row.Longest();
      }
      // Row and column are at most 15 and 32, so the word has exactly four characters, the length
      // by which Keywords knows a position without a comma.
      std::snprintf(text, sizeof text, "*%c%1x%02d\r\n", letter, nRow, std::clamp(column, 1, 32));
      out += text;
      for (size_t l = 0; l < row.lines.size(); ++l) {
        WriteAscLine(row.lines[l], out);
        // The end mark follows the last line of the last row; an earlier one would close the
        // caption too soon.
        if (k + 1 == cap.rows.size() && l + 1 == row.lines.size()) out += "\\E";
        out += "\r\n";
      }
    }
  });
  if (result != 0) return result;
  sink.Write(out);
  return 0;
}

int CCheetahFile::WriteCap(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext& ctx) {
  if (doc.GetRowCount() == 0) return kErrFormatNoRows;
  IReporter& reporter = ctx.Reporter();
  std::string body;
  int count = 0;
  bool bCountCut = false;
  bool bHaveLast = false;  // the position written last, repeated as 0, 0, 0
  uint8_t last[3] = {};
  const int result = ForEachCaption(doc, ctx, [&](const WrittenCaption& cap) {
    // The header holds the count in two bytes. The walk cannot be stopped from here, so the
    // remaining captions are passed over and logged once.
    if (count == 0xFFFF) {
      if (!bCountCut) reporter.Log("Cheetah caption file: the captions after the 65535th are not written.");
      bCountCut = true;
      return;
    }
    std::vector<CapOutLine> lines;
    for (const LaidRow& row : cap.rows) {
      char letter = PlacementOf(row);
      if (letter == 'L' && row.fHorz == kPosCentre) letter = 'Q';
      if (letter == 'L' && row.fHorz == kPosBottomRight) letter = 'W';
      const int n = static_cast<int>(row.lines.size());
      int nRow = RowOfVertical(row.fVert);
      // Moves a row up so that its last line stays within row 15: two lines at row 15 start at 14.
      // The row written is that of the first line.
      if (n >= 2 && nRow + n - 1 > 15) nRow = 16 - n;
      const int longest = row.Longest();
      int column;
      // The column has to suit the letter: a centred row at the left margin with 10 characters
      // gets 6, from which the reader takes 5 and is back at column 1.
      if (row.fHorz == kPosTopLeft) {
        column = letter == 'C' ? longest / 2 + 1 : letter == 'R' ? longest + 1 : 1;
      } else if (row.fHorz == kPosCentre) {
        column = letter == 'R' ? longest / 2 + 16 : 16;
      } else if (row.fHorz == kPosBottomRight) {
        column = letter == 'C' ? 32 - longest / 2 : 32;
      } else {
        column = static_cast<int>(std::lround(row.fHorz * 32.0f)) + 1;
        if (letter == 'C') column += longest / 2;
        else if (letter == 'R') column += longest;
      }
      column = std::clamp(column, 1, 32);
      for (int l = 0; l < n; ++l) {
        if (lines.size() == static_cast<size_t>(kMaxLines)) {
          reporter.Log("Cheetah caption file: row " + std::to_string(row.nRow) +
                       ": the lines after the fourth of its caption are not written.");
          break;
        }
        CapOutLine out;
        out.nType = CapTypeOf(letter);
        out.nRow = static_cast<uint8_t>(nRow);
        out.nColumn = static_cast<uint8_t>(column);
        out.nIndex = l;
        out.nChars = static_cast<int>(row.lines[static_cast<size_t>(l)].chars.size());
        bool bCut = false;
        out.text = CapLineText(row.lines[static_cast<size_t>(l)], bCut);
        if (bCut)
          reporter.Log("Cheetah caption file: row " + std::to_string(row.nRow) + ": a line is cut at " +
                       std::to_string(kMaxLineTextBytes) + " bytes.");
        lines.push_back(std::move(out));
      }
    }
    // Lines of different positions are written as separately placed lines: own row, left column.
    const bool bShared = std::all_of(lines.begin(), lines.end(), [&](const CapOutLine& l) {
      return l.nType == lines[0].nType && l.nRow == lines[0].nRow && l.nColumn == lines[0].nColumn;
    });
    std::string rec;
    const bool bEnd = !cap.strEnd.empty();
    rec.push_back(0);  // the length, set below
    // The layout that ReadCapRecord expects: the number of lines in the low three bits, 0x40 for a
    // start time and 0x20 for an end time.
    rec.push_back(static_cast<char>(lines.size() | (cap.bHasStart ? 0x40 : 0) | (bEnd ? 0x20 : 0)));
    auto time = [&rec, &doc](const std::string& t) {
      const std::string text = CTimecode(std::string_view(t), doc.GetTimeCodeMode()).GetText();
      // Each part is two digits at index 3 * k of the time text: 10:20:30:05 gives the bytes 10,
      // 20, 30 and 5.
      for (int k = 0; k < 4; ++k) rec.push_back(static_cast<char>((text[size_t(3 * k)] - '0') * 10 + (text[size_t(3 * k + 1)] - '0')));
    };
    if (cap.bHasStart) time(cap.strStart);
    if (bEnd) time(cap.strEnd);
    // 0x10 says that the row is that of the first line, and 0x100 and 0x200 put the times in use.
    // Pop-on with a start alone is 2 + 0x10 + 0x100 = 0x112.
    const uint16_t style = static_cast<uint16_t>(CapModeCode(cap.nMode) + 0x10 + (cap.bHasStart ? 0x100 : 0) + (bEnd ? 0x200 : 0));
    rec.push_back(static_cast<char>(style & 0xFF));
    rec.push_back(static_cast<char>(style >> 8));
    rec.append(4, '\0');
    for (size_t k = 0; k < lines.size(); ++k) {
      const CapOutLine& l = lines[k];
      uint8_t pos[3] = {l.nType, l.nRow, l.nColumn};
      if (bShared) {
        // A position equal to the one written last goes out as three zeros, which the reader takes
        // as a repeat. The later lines of a caption with one shared position are written that way.
        if (bHaveLast && std::equal(pos, pos + 3, last)) {
          rec.append(3, '\0');
        } else {
          rec.append(reinterpret_cast<const char*>(pos), 3);
          std::copy(pos, pos + 3, last);
          bHaveLast = true;
        }
      } else {
        const int len = l.nChars;
        // Works out the column of the first character from the line's own length: a line of 10
        // characters centred at 16 starts at 11.
        const int left = l.nType == 1 ? l.nColumn : (l.nType == 2 || l.nType == 5) ? l.nColumn - len : l.nColumn - len / 2;
        rec.push_back(4);
        rec.push_back(static_cast<char>(std::min(15, l.nRow + l.nIndex)));
        rec.push_back(static_cast<char>(std::clamp(left, 1, 32)));
        bHaveLast = false;  // a line after S lines reads 0, 0, 0 as the position before them
      }
      rec += l.text;
      rec.push_back('\0');
    }
    // Four lines of at most 37 bytes always fit the length byte.
    static_assert(1 + 1 + 8 + 2 + 4 + kMaxLines * (3 + kMaxLineTextBytes + 1) <= kMaxCaptionBytes);
    // Set once the caption is complete; the length includes this byte itself, as the reader
    // assumes.
    rec[0] = static_cast<char>(rec.size());
    body += rec;
    ++count;
  });
  if (result != 0) return result;
  // Made after the walk because it holds the number of captions, which is known only then.
  std::string head(kHeaderBytes, '\0');
  head[0] = static_cast<char>(kSignature);
  head[1] = static_cast<char>(kVersionWritten);
  const int mode = doc.GetTimeCodeMode();
  head[2] = static_cast<char>(mode == 1 ? 1 : mode == 2 ? 4 : 0);
  head[4] = static_cast<char>(count & 0xFF);
  head[5] = static_cast<char>(count >> 8);
  const uint32_t now = static_cast<uint32_t>(ctx.NowSeconds());
  // Stored with the low byte first, like the count and the style words.
  for (int k = 0; k < 4; ++k) head[size_t(6 + k)] = static_cast<char>((now >> (8 * k)) & 0xFF);
  sink.Write(head);
  sink.Write(body);
  return 0;
}

namespace {

bool ProbeCap(const CByteSource& source) {
  const std::string_view all = source.View();
  // The size is tested first, so the signature and version bytes are known to be there.
  if (all.size() < CCheetahFile::kHeaderBytes || static_cast<uint8_t>(all[0]) != CCheetahFile::kSignature) return false;
  const uint8_t v = static_cast<uint8_t>(all[1]);
  return v >= CCheetahFile::kVersionFixed && v <= CCheetahFile::kVersionWritten;
}

bool ProbeAsc(const CByteSource& source) {
  std::string_view all = source.View();
  // Only the first line is looked at; without a line end the minimum takes the whole text.
  all = all.substr(0, std::min(all.find_first_of("\r\n"), all.size()));
  std::string first(all);
  // Folded to capitals because WriteAsc itself writes *DropFrame in mixed case.
  for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return first.rfind("*DROPFRAME", 0) == 0 || first.rfind("*NODROPFRAME", 0) == 0 || first.rfind("*NODROP", 0) == 0;
}

constexpr uint32_t kCheetahCaps = FormatCap_None;

}  // namespace

const FormatFunctions g_CheetahAscFunctions = {ProbeAsc, CCheetahFile::ReadAsc, CCheetahFile::WriteAsc, kCheetahCaps,
                                               FormatOpt_None};
const FormatFunctions g_CheetahCapFunctions = {ProbeCap, CCheetahFile::ReadCap, CCheetahFile::WriteCap,
                                               kCheetahCaps, FormatOpt_None};
