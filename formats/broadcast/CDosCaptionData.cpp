// DOS caption data file: reader and writer.
#include "formats/broadcast/CDosCaptionData.h"

#include <algorithm>
#include <cmath>

#include "devices/CCaptionControl.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/capdev/CapDevCharTable.h"
#include "document/CQuilloDoc.h"
#include "document/DeviceAttribsBlock.h"
#include "formats/broadcast/ScriptSupport.h"
#include "formats/common/CaptionTextLineReader.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "formats/common/TimedRows.h"

namespace {

// Compared with raw line units, before the reader converts high characters from the OEM code page.
constexpr char16_t kSep = 0xB3;

// Toggle bytes of the colours, with the text colour the reader sets (red, green, blue).
struct ColourToggle {
  uint8_t byte;
  int index;  // caption colour index
  COLORREF rgb;
};
constexpr ColourToggle kColours[] = {
    {0x02, 1, RichTextRgb(0x00, 0x00, 0xFF)}, {0x03, 2, RichTextRgb(0x00, 0xFF, 0xFF)},
    {0x06, 4, RichTextRgb(0xFF, 0x00, 0xFF)}, {0x07, 3, RichTextRgb(0x00, 0xFF, 0x00)},
    {0x12, 5, RichTextRgb(0xFF, 0x00, 0x00)}, {0x17, 7, RichTextRgb(0xFF, 0xFF, 0xFF)},
    {0x19, 6, RichTextRgb(0xFF, 0xFF, 0x00)},
};
constexpr uint8_t kBold = 0x04, kItalic = 0x09, kUnderline = 0x15, kIgnored = 0x1A;

// Returns null for a unit that is no colour toggle. All toggle bytes lie below 0x7E, so the OEM
// conversion done before this call leaves them alone.
const ColourToggle* FindToggle(char16_t c) {
  for (const ColourToggle& t : kColours)
    if (c == t.byte) return &t;
  return nullptr;
}

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return std::u16string(s.substr(b, e - b));
}

// Keeps the low byte of each unit, so it suits text that is plain ASCII, such as time codes and
// control words.
std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(static_cast<char>(c & 0xFF));
  return out;
}

// The running toggle state of the reader: carried from record to record.
struct ReadState {
  int nMode = 0;          // display mode of the rows that follow
  int nSavedMode = 0;     // the mode "^E" remembered
  CComposedText::Format format;
};

// Expects trimmed text and needs an exact match, in either case. Other text leaves the mode alone,
// though the caller still drops it as a control.
void ApplyControl(const std::u16string& text, ReadState& st) {
  std::string upper = Narrow(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "^P") {
    st.nMode = 0;
  } else if (upper == "^T") {
    st.nMode = 1;
  } else if (upper == "^R") {
    st.nMode = 3;
  } else if (upper == "^B") {
    st.nMode = 5;
  } else if (upper == "^G") {
    st.nMode = 10;
  } else if (upper == "^E") {
    // Save before overwriting, or "^C" would have no earlier mode to go back to.
    st.nSavedMode = st.nMode;
    st.nMode = 6;
  } else if (upper == "^C") {
    st.nMode = st.nSavedMode;
  }
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  return static_cast<int>(c) - 55;  // "A" to "F" (any other letter reads far off and is clamped)
}

}  // namespace

// Zero means that the colour has no toggle, and WriteToggles then writes nothing for it. The bytes
// must agree with kColours, or the reader would turn a written colour into another one.
char CDosCaptionData::ColourByte(int nIndex) {
  switch (nIndex) {
    case 1: return 0x02;
    case 2: return 0x03;
    case 3: return 0x07;
    case 4: return 0x06;
    case 5: return 0x12;
    case 6: return 0x19;
    default: return 0;
  }
}

int CDosCaptionData::Read(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext& ctx) {
  source.Seek(0);
  std::u16string line;
  // This also consumes the header line, so the loop below starts with the first record. A first
  // line of five characters or fewer is not checked.
  if (ReadAnsiLine(source, line, false) && line.size() > 5 && line.compare(0, 5, u"~BWKC") != 0)
    return kErrInvalidFile;
  IReporter& reporter = ctx.Reporter();
  const bool progress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), 0x7FFFFFFF)), 176);
  const CHARFORMAT2W base = ComposeBaseFormat(doc);
  DeviceAttribsBlock attribs;
  doc.GetDeviceAttribs(attribs, -1);
  // Declared outside the loop because a toggle or mode set in one record stays in force for the
  // records after it.
  ReadState st;
  CComposedText text;
  // 17 units are 11 of time code, a separator, 4 of placement and a separator; this keeps the
  // fixed offsets below within the line. The first shorter line ends the reading.
  while (ReadAnsiLine(source, line, false) && line.size() >= 17) {
    if (progress) reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Position(), 0x7FFFFFFF)));
    const std::string tc = CTimecode(Narrow(Trim(std::u16string_view(line).substr(0, 11))), TC_MODE_NTSC_NDF).GetText();
    // Only noted here and acted on after the scan, so a record without its separators adds no row
    // but its toggles and controls still count.
    const bool valid = line[11] == kSep && line[16] == kSep;
    const std::u16string field = Trim(std::u16string_view(line).substr(12, 4));
    text.Clear();
    for (size_t i = 17; i < line.size(); ++i) {
      char16_t c = line[i];
      if (c >= 0x7E && c <= 0xFF) c = CapDevOemToUnicode(static_cast<uint8_t>(c));
      // Going from red to green therefore takes two bytes: 0x12 switches red off, then 0x07
      // switches green on.
      if (const ColourToggle* t = FindToggle(c)) {
        // A colour byte switches that colour on, or any colour off when one is active.
        if (st.format.bColour) {
          st.format.bColour = false;
          st.format.crColour = 0;
        } else {
          st.format.bColour = true;
          st.format.crColour = t->rgb;
        }
      } else if (c == kBold) {
        st.format.bBold = !st.format.bBold;
      } else if (c == kItalic) {
        st.format.bItalic = !st.format.bItalic;
      } else if (c == kUnderline) {
        st.format.bUnderline = !st.format.bUnderline;
      } else if (c == kIgnored) {
      } else if (c == u'\\') {
        text.NewLine();
      } else {
        text.Append(c, st.format);
      }
    }
    const std::u16string plain = Trim(text.Text());
    // The control word must not show as caption text, so it is cleared. The record then goes on
    // through the placement and row steps, with the new mode already set.
    if (!plain.empty() && plain[0] == u'^') {
      ApplyControl(plain, st);
      text.Clear();
    }
    // Defaults for a field that is not four characters after trimming. Write turns the same values
    // into a centred, bottom placement.
    float h = -1.0f, v = -2.0f;
    int16_t j = 2;
    if (field.size() == 4) {
      if (field[1] == u'C') {
        h = -1.0f;
        j = 2;
      } else if (field[0] == u'0' || field[0] == u'L') {
        h = 0.0f;
        j = 1;
      } else if (field[0] >= u'1' && field[0] <= u'9') {
        // Eighths of the width: "4" gives 0.5, and "9" would give 1.125 and is held at 1.
        h = std::clamp((field[0] - u'0') / 8.0f, 0.0f, 1.0f);
        j = field[1] == u'N' ? 1 : 2;
      }
      // Row digit: 0 and 1 mean the top. 16 minus the line count means the block rests on the
      // bottom, so "E" (14) with two lines gives -2. Other digits become a fraction: "8" gives
      // 7/15.
      const int d = HexDigit(field[2]);
      if (d == 0 || d == 1)
        v = 0.0f;
      else if (d == 16 - text.LineCount())
        v = -2.0f;
      else
        v = std::clamp((d - 1) / 15.0f, 0.0f, 1.0f);
      // The letter applies to the whole caption, on top of what the toggles set for single
      // characters.
      switch (field[3]) {
        case u'I': text.AddToAll(false, true, false); break;
        case u'B': text.AddToAll(true, false, false); break;
        case u'U': text.AddToAll(false, false, true); break;
        case u'N': case u' ': break;
        default: text.ColourAll(attribs.AttribColor); break;
      }
    }
    if (!valid) continue;
    text.TrimTrailing();
    CGridRow* row = AppendTimedRow(doc, tc);
    // Without a row the reading stops; rows added so far stay and the result is still 0.
    if (!row) break;
    if (!text.IsBlank()) row->SetText(text.ToRtf(base, PFA_CENTER));
    row->SetHorzPos(h);
    row->SetVertPos(v);
    row->SetJustify(j);
    row->SetDisplayMode(static_cast<uint16_t>(st.nMode));
  }
  reporter.EndProgress();
  return 0;
}

namespace {

// Modes outside 1 to 5 fall back to "PopOn". ModeControl must use the same ranges, so that header
// and control records agree.
const char* ModeWord(int nMode) {
  if (nMode == 1) return "PaintOn";
  if (nMode >= 2 && nMode <= 5) return "RollUp";
  return "PopOn";
}

// The reader turns "^R" into mode 3, so modes 2, 4 and 5 come back as 3.
const char* ModeControl(int nMode) {
  if (nMode == 1) return "^T";
  if (nMode >= 2 && nMode <= 5) return "^R";
  return "^P";
}

// The low four bits of an attribute word hold the colour index, and these bits above them hold the
// styles.
constexpr uint16_t kAttrBold = 0x40, kAttrUnderline = 0x20, kAttrItalic = 0x10, kAttrStyles = 0x70;

int ColourOf(uint16_t w) { return w & 0x0F; }

// Writes the toggles that take the state `from` to `to`.
void WriteToggles(std::string& out, uint16_t from, uint16_t to) {
  const char oldByte = CDosCaptionData::ColourByte(ColourOf(from));
  const char newByte = CDosCaptionData::ColourByte(ColourOf(to));
  // Bytes are compared, not indices, so two colours without a toggle count as equal. The old byte
  // goes first because the reader takes any colour byte as "off" while a colour is active.
  if (oldByte != newByte) {
    if (oldByte) out.push_back(oldByte);
    if (newByte) out.push_back(newByte);
  }
  if ((from ^ to) & kAttrBold) out.push_back(static_cast<char>(kBold));
  if ((from ^ to) & kAttrUnderline) out.push_back(static_cast<char>(kUnderline));
  if ((from ^ to) & kAttrItalic) out.push_back(static_cast<char>(kItalic));
}

}  // namespace

// Builds the whole file in memory and hands it to the sink once, after the loop. With no rows it
// still writes the header.
int CDosCaptionData::Write(const CQuilloDoc& doc, const ExportOptions&, CByteSink& sink, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  CCaptionControl own;
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  const int count = doc.GetRowCount();
  const bool progress = reporter.BeginProgress(1, count, 182);
  uint16_t firstMode = 0;
  doc.GetDisplayMode(1, firstMode);
  std::string out = std::string("~BWKC6.38~;UpperLower;") + ModeWord(firstMode) + ";01;\r\n";
  // The header already names the first row's mode, so that row needs no control record.
  uint16_t previousMode = firstMode;
  const int mode = doc.GetTimeCodeMode();
  for (int r = 1; r <= count; ++r) {
    if (progress) reporter.StepProgress(r);
    // Asked before the row is built but obeyed after it, so the output ends on a complete record
    // and is still written.
    const bool stop = EscapeStopsAfterRow(reporter, doc, r, "Abort BWK-C file generation ?");
    std::string rtf;
    doc.GetRowText(r, rtf);
    CaptionLayoutInfo info;
    GetRowLayoutInfo(doc, r, info);
    std::vector<LaidOutLine> lines;
    // A row whose layout fails keeps its record, with time code and placement but no text.
    if (!rtf.empty() && !doc.IsRichTextEmpty(rtf) && LayoutRowText(service, rtf, info, lines) != 0) lines.clear();
    int rows = 0, width = 0;
    for (const LaidOutLine& l : lines) {
      ++rows;
      width = std::max(width, static_cast<int>(l.text.size()));
    }
    rows = std::max(rows, 1);

    CTimecode start(0, mode);
    std::string tc = doc.GetStartTime(r, start) ? start.GetText() : std::string();
    // Pads or cuts to exactly 11 characters, which puts the separator at the offset where the
    // reader looks for it.
    tc.resize(11, ' ');

    float h = -1.0f, v = -2.0f;
    int16_t j = 2;
    const bool hasH = doc.GetHorzPos(r, h);
    const bool hasV = doc.GetVertPos(r, v);
    doc.GetJustify(r, j);
    int column = 0;
    // Works out the left column on a 32-column line. A 20-wide caption gives 32 - 20 = 12 for -2,
    // and 16 - 10 = 6 for -1 when j is not 2. With j at 2 the column can stay 0, since the "C"
    // makes the reader ignore the digit.
    if (!hasH || h == 0.0f) {
      column = 0;
    } else if (h == -2.0f) {
      column = width > 0 ? 32 - width : 0;
    } else if (h == -1.0f) {
      column = j == 2 ? 0 : 16 - width / 2;
    } else if (h > 0.0f) {
      column = std::min(static_cast<int>(h * 32.0f), 32);
    }
    // Four columns per digit: column 16 gives 4, which the reader turns back into 0.5.
    const int hDigit = std::clamp(column, 0, 32) / 4;
    int vDigit = 15;
    if (hasV && v == 0.0f) {
      vDigit = 1;
    } else if (hasV && v != -2.0f) {
      vDigit = 1 + static_cast<int>(15.0f * v);
      if (vDigit < 0) vDigit = 99;  // the middle position and other negatives count as too large
    }
    // The lowest start row must leave room for all lines: two rows give 14 at most, the digit the
    // reader takes as bottom.
    vDigit = std::clamp(vDigit, 1, 16 - rows);

    // The attribute letter: the last of bold, underline, italic that every character carries.
    char letter = 'N';
    uint16_t all = kAttrStyles;
    size_t chars = 0;
    for (const LaidOutLine& l : lines)
      for (uint16_t w : l.attrs) {
        all &= w;
        ++chars;
      }
    if (chars == 0) all = 0;
    uint16_t letterAttr = 0;
    // Later tests override earlier ones: text that is bold and italic throughout gets "I", and its
    // bold is written as a toggle inside the record.
    if (all & kAttrBold) letter = 'B', letterAttr = kAttrBold;
    if (all & kAttrUnderline) letter = 'U', letterAttr = kAttrUnderline;
    if (all & kAttrItalic) letter = 'I', letterAttr = kAttrItalic;

    std::string placement;
    placement.push_back(kSeparator);
    placement.push_back(static_cast<char>('0' + hDigit));
    placement.push_back(j == 2 ? 'C' : 'N');
    placement.push_back("0123456789ABCDEF"[vDigit & 15]);
    placement.push_back(letter);
    placement.push_back(kSeparator);

    uint16_t rowMode = 0;
    doc.GetDisplayMode(r, rowMode);
    // A mode change gets a record of its own ahead of the row, with the same time code and
    // placement.
    if (rowMode != previousMode) out += tc + placement + ModeControl(rowMode) + "\r\n";
    previousMode = rowMode;

    out += tc + placement;
    // Every record starts from white with its letter's attribute and closes what it toggled.
    const uint16_t initial = letterAttr;
    uint16_t state = initial;
    for (size_t li = 0; li < lines.size(); ++li) {
      if (li) out.push_back('\\');
      const LaidOutLine& l = lines[li];
      for (size_t k = 0; k < l.text.size(); ++k) {
        uint16_t w = static_cast<uint16_t>(l.attrs[k] & (0x0F | kAttrStyles));
        // Colours without a toggle are folded to 0, so that moving between them does not count as
        // a change.
        if (!CDosCaptionData::ColourByte(ColourOf(w))) w &= ~0x0F;
        if (w != state) WriteToggles(out, state, w);
        state = w;
        const char16_t c = l.text[k];
        out.push_back(c > 0x7F ? static_cast<char>(CapDevUnicodeToOem(c)) : static_cast<char>(c));
      }
    }
    // The reader carries toggles across records, so an open one would spill into the next caption.
    if (state != initial) WriteToggles(out, state, initial);
    out += "\r\n";
    if (stop) break;
  }
  reporter.EndProgress();
  sink.Write(out);
  return 0;
}

namespace {

int ReadDos(CByteSource& source, const ImportOptions& options, CQuilloDoc& doc, const FormatContext& ctx) {
  return CDosCaptionData::Read(source, options, doc, ctx);
}
int WriteDos(const CQuilloDoc& doc, const ExportOptions& options, CByteSink& sink, const FormatContext& ctx) {
  return CDosCaptionData::Write(doc, options, sink, ctx);
}

// Input shorter than five bytes compares unequal and is turned down.
bool ProbeDos(const CByteSource& source) { return source.View().substr(0, 5) == "~BWKC"; }

}  // namespace

// Filled by position, so probe, read and write must keep this order.
const FormatFunctions g_DosCaptionDataFunctions = {
    ProbeDos, ReadDos, WriteDos,
    FormatCap_None,
    FormatOpt_None};
