// ProCAP Author document import (see ProcapAuthorFile.h). The text is gathered in memory: a block of 512
// bytes is taken when it holds the code marker "\ s" as 8-bit or as 16-bit text; a final partial block is
// not examined.
#include "formats/timedtext/ProcapAuthorFile.h"

#include <algorithm>
#include <vector>

#include "document/CQuilloDoc.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "platform/ByteIO.h"

namespace {

// Turns the marked blocks of a document into caption rows in two passes. ExtractProcapAuthorText
// joins the blocks into one UTF-16 string, then LoadProcapAuthorDoc walks that string line by
// line. A line starting with a backslash writes out the caption being held and starts another
// through ReadCodes; other non-blank lines are added to the held caption. WriteCaption makes a
// text row for the in time and a bare row for the out time, so one caption can give two rows.
constexpr size_t kBlock = 512;
constexpr size_t kMaxLine = 3000;

// The caller must pass a full 512-byte block. The length tests keep each match inside it, so a
// marker split across two blocks counts in neither.
bool HasMarker(const uint8_t* b) {
  for (size_t i = 0; i < kBlock; ++i) {
    if (i + 3 <= kBlock && b[i] == 0x5C && b[i + 1] == 0x20 && b[i + 2] == 0x73) return true;
    if (i + 6 <= kBlock && b[i] == 0x5C && b[i + 1] == 0 && b[i + 2] == 0x20 && b[i + 3] == 0 && b[i + 4] == 0x73 &&
        b[i + 5] == 0)
      return true;
  }
  return false;
}

void AppendByte(std::u16string& out, uint8_t b) {
  // A line feed byte is not turned into a line end here; it passes through and the loader skips
  // it. Other bytes are widened unchanged, without a code page.
  if (b == 0x0D || b == 0x0B) {
    out += u"\r\n";
  } else if (b != 0) {
    out.push_back(static_cast<char16_t>(b));
  }
}

// The codes of one caption.
struct AuthorCodes {
  bool bIn = false, bOut = false;
  CTimecode in, out;
  float fHorz = kPosCentre, fVert = kPosBottomRight;
  int16_t nJustify = kJustifyCentre;
  std::vector<std::u16string> lines;
};

// A two-digit number at p (each digit its code point minus 48, as the codes are written unchecked).
int TwoDigits(std::u16string_view s, size_t p) { return (int(s[p]) - 48) * 10 + (int(s[p + 1]) - 48); }
// Blanks in place of digits give a negative number: two spaces make -16 * 10 - 16 = -176, which
// becomes 0 here instead of a huge unsigned value.
unsigned Field(int n) { return n < 0 ? 0u : static_cast<unsigned>(n); }

bool ReadTime(std::u16string_view line, size_t p, int mode, CTimecode& tc) {
  if (p + 11 >= line.size()) return false;  // offsets past the line's end: the code is absent
  // The separators are skipped unchecked. With p on the letter, "s01:02:03:04" is read at offsets
  // 1, 4, 7 and 10, and the last digit sits at p + 11, hence the length test above.
  tc.SetHMSF(Field(TwoDigits(line, p + 1)), Field(TwoDigits(line, p + 4)), Field(TwoDigits(line, p + 7)),
             Field(TwoDigits(line, p + 10)), mode);
  return true;
}

void ReadCodes(std::u16string_view line, int mode, AuthorCodes& c) {
  c = AuthorCodes();
  size_t p = line.find(u's');
  if (p != std::u16string_view::npos) c.bIn = ReadTime(line, p, mode, c.in);
  p = line.find(u'e');
  if (p == std::u16string_view::npos) p = line.find(u'E');
  // A blank in the second digit's place means the out time was left empty, so no out row is made.
  if (p != std::u16string_view::npos && p + 2 < line.size() && line[p + 2] != u' ')
    c.bOut = ReadTime(line, p, mode, c.out);
  p = line.find(u'r');
  if (p != std::u16string_view::npos && p + 2 < line.size()) {
    const int row = TwoDigits(line, p + 1);
    // Row 4 gives 3 / 15 = 0.2. Rows 1, 8 and 15 get exact positions instead of the result of the
    // division.
    c.fVert = row <= 1 ? 0.0f : row >= 15 ? kPosBottomRight : row == 8 ? kPosCentre
                                          : std::clamp((row - 1) / 15.0f, 0.0f, 1.0f);
  }
  p = line.find(u'c');
  if (p != std::u16string_view::npos && p + 2 < line.size()) {
    const int col = TwoDigits(line, p + 1);
    // Steps of 1/32: column 9 gives 8 * 0.03125 = 0.25.
    c.fHorz = col <= 1 ? 0.0f : col >= 32 ? kPosBottomRight : col == 16 ? kPosCentre
                                          : std::clamp((col - 1) * 0.03125f, 0.0f, 1.0f);
  }
  p = line.find(u'p');
  if (p != std::u16string_view::npos && p + 1 < line.size()) {
    const char16_t j = line[p + 1];
    if (j == u'L') c.nJustify = kJustifyLeft;
    else if (j == u'C') c.nJustify = kJustifyCentre;
    else if (j == u'R') c.nJustify = kJustifyRight;
  }
}

void WriteCaption(CQuilloDoc& doc, const CHARFORMAT2W& gridFont, AuthorCodes& c) {
  // Without a readable in time the text lines are dropped, though an out row may still follow.
  if (c.bIn) {
    std::u16string text;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      if (i) text.push_back(u'\r');
      text += c.lines[i];
    }
    CRichTextContent content;
    CRtfReader::ReadPlain(text, gridFont, content);
    // Paragraphs are centred whatever the "p" code says; that code only reaches the row through
    // SetJustify.
    std::fill(content.paraAlign.begin(), content.paraAlign.end(), PFA_CENTER);
    if (CGridRow* row = doc.AddRow()) {
      row->SetStartTimeText(c.in.GetText());
      if (!text.empty()) row->SetText(CRtfWriter::Write(content));
      row->SetHorzPos(c.fHorz);
      row->SetVertPos(c.fVert);
      row->SetJustify(c.nJustify);
    }
  }
  if (c.bOut) {
    if (CGridRow* row = doc.AddRow()) row->SetStartTimeText(c.out.GetText());
  }
  c = AuthorCodes();
}

std::u16string_view Trim(std::u16string_view s) {
  // The result is a view into the argument, so the caller's string must stay unchanged while it is
  // used.
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::u16string ExtractProcapAuthorText(const CByteSource& source) {
  std::u16string out;
  const uint8_t* data = source.Data();
  for (size_t at = 0; at + kBlock <= source.Size(); at += kBlock) {
    const uint8_t* b = data + at;
    if (!HasMarker(b)) continue;
    // 16-bit text when the first marker found is the 16-bit one.
    bool wide = false;
    for (size_t i = 0; i < kBlock; ++i) {
      if (i + 3 <= kBlock && b[i] == 0x5C && b[i + 1] == 0x20 && b[i + 2] == 0x73) break;
      if (i + 6 <= kBlock && b[i] == 0x5C && b[i + 1] == 0 && b[i + 2] == 0x20 && b[i + 3] == 0 &&
          b[i + 4] == 0x73 && b[i + 5] == 0) {
        wide = true;
        break;
      }
    }
    if (!wide) {
      for (size_t i = 0; i < kBlock; ++i) AppendByte(out, b[i]);
    } else {
      for (size_t i = 0; i + 1 < kBlock; i += 2) {
        // Low byte first: 0x6A 0x26 gives U+266A, the note sign the loader later replaces. Units
        // with a zero high byte go through AppendByte so that line ends are converted in the same
        // way as in 8-bit text.
        if (b[i + 1] != 0)
          out.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
        else
          AppendByte(out, b[i]);
      }
    }
  }
  return out;
}

int LoadProcapAuthorDoc(CByteSource& source, CQuilloDoc& doc) {
  const std::u16string text = ExtractProcapAuthorText(source);
  CHARFORMATW grid;
  doc.GetGridFont(grid);
  const CHARFORMAT2W gridFont(grid);
  const int mode = doc.GetTimeCodeMode();
  AuthorCodes pending;
  bool havePending = false;
  std::u16string line;
  size_t pos = 0;
  bool done = false;
  while (!done) {
    line.clear();
    bool ended = false;
    while (pos < text.size()) {
      const char16_t u = text[pos++];
      if (u == u'\r') {
        ended = true;
        break;
      }
      if (u == u'\n') continue;
      line.push_back(u == 0x266A ? u'\u00A7' : u);
      if (line.size() > kMaxLine) {
        done = true;
        break;
      }
    }
    if (!ended) done = true;
    // Tells the two reasons for stopping apart: an overlong line is discarded, while a last line
    // without a carriage return is still handled.
    if (done && line.size() > kMaxLine) break;
    const std::u16string_view t = Trim(line);
    if (!t.empty() && t.front() == u'\\') {
      if (havePending) WriteCaption(doc, gridFont, pending);
      ReadCodes(t, mode, pending);
      havePending = true;
    } else if (!t.empty() && havePending) {
      // Text ahead of the first code line belongs to no caption and is skipped. The line is copied
      // because t points into a buffer that is reused.
      pending.lines.emplace_back(t);
    }
  }
  // No further code line comes to trigger the last caption. Here it needs text, so a closing code
  // line with none adds no rows.
  if (havePending && !pending.lines.empty()) WriteCaption(doc, gridFont, pending);
  return 0;
}

namespace {

int ReadProcapAuthor(CByteSource& source, const ImportOptions&, CQuilloDoc& doc, const FormatContext&) {
  source.Seek(0);
  return LoadProcapAuthorDoc(source, doc);
}

}  // namespace

// The writer slot is null, as the format is import only.
const FormatFunctions g_ProcapAuthorFunctions = {
    nullptr, ReadProcapAuthor, nullptr, FormatCap_None,
    FormatOpt_None};
