// The speech recogniser's word-list import and the speech services' shared text routines.
#include "live/AppTekXmlImporter.h"

#include <climits>
#include <cmath>

#include "document/CCaptionEditCtrl.h"
#include "document/CGridRow.h"
#include "document/CQuilloDoc.h"
#include "document/FormatContext.h"
#include "document/RichTextFormat.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

constexpr char16_t kMusicNote = 0x266A;
constexpr char16_t kSectionSign = 0x00A7;  // caption text's music note

// Takes an unsigned char and ignores the locale, so the bytes of a multi-byte UTF-8 character, all
// 0x80 or above, are not taken for blanks.
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool IsSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDFFF; }
bool IsHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }

// Four bytes are enough for the longest UTF-8 sequence. For a value outside the Unicode range the
// length is 0 and nothing is appended.
void AppendCodePoint(std::string& out, int nCodePoint) {
  char buf[4];
  out.append(buf, static_cast<size_t>(CodePointToUtf8(nCodePoint, buf)));
}

// The 16-bit units of one line as UTF-8 bytes: pairs of surrogate halves in either order become their code
// point; a half without its partner is dropped.
std::string UnitsToUtf8(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  size_t i = 0;
  while (i < units.size()) {
    const unsigned u = units[i];
    if (!IsSurrogate(u)) {
      AppendCodePoint(out, static_cast<int>(u));
      ++i;
      continue;
    }
    if (i + 1 >= units.size()) break;  // a half as the line's last unit
    const unsigned v = units[i + 1];
    if (!IsSurrogate(v)) {  // the half is dropped, the unit after it is read as usual
      ++i;
      continue;
    }
    if (IsHighSurrogate(u) != IsHighSurrogate(v)) {
      const unsigned hi = IsHighSurrogate(u) ? u : v;
      const unsigned lo = IsHighSurrogate(u) ? v : u;
      // For example, 0xD83C with 0xDFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5.
      AppendCodePoint(out, static_cast<int>(0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00)));
    }
    i += 2;  // two halves of one kind are both dropped
  }
  return out;
}

// Frames per second of the document's time-code mode: 30, 30000/1001, 25 or 24.
double FrameRateOfMode(int nMode) {
  int64_t num = 30, den = 1;
  CTimecode::RealRateOf(nMode, num, den);
  // Dividing as doubles keeps the fraction: 30000/1001 gives about 29.97, where integer division
  // would give 29.
  return static_cast<double>(num) / static_cast<double>(den);
}

}  // namespace

// ---- Shared routines -----------------------------------------------------------------------------------------

int CodePointToUtf8(int nCodePoint, char* pOut) {
  // pOut needs room for four bytes and gets no terminating zero, so the caller must use the
  // returned length. U+266A, for example, returns 3; a value out of range returns 0 and writes
  // nothing.
  if (nCodePoint < 0 || nCodePoint > 0x10FFFF) return 0;
  std::string bytes;
  AppendUtf8(bytes, static_cast<char32_t>(nCodePoint));
  bytes.copy(pOut, bytes.size());
  return static_cast<int>(bytes.size());
}

// The key carries its own "=": with "start=" the text start="1.25" end="1.70" gives 1.25. It is
// looked for as a plain substring and the first match counts. A missing key leaves strOut as it
// was, so the caller has to clear old values. Without a closing quote the value runs to the end of
// the text.
void ExtractAttributeValue(std::string_view text, std::string_view key, std::string& strOut) {
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return;
  strOut.clear();
  size_t i = at + key.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\'' || text[i] == '"')) ++i;
  const size_t end = text.find_first_of("'\"", i);
  strOut.assign(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
}

std::u16string DecodeCaptionWord(const std::string& bytes) {
  std::u16string word;
  word.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    // A byte that starts no well-formed sequence (a surrogate half, a value beyond U+10FFFF, a sequence cut
    // short) stands for itself.
    char32_t cp = 0;
    size_t len = Utf8SequenceAt(bytes, i, cp);
    if (len == 0) {
      // The byte's value is used as the code point, so a lone 0xE9 becomes U+00E9. Setting the
      // length to 1 also keeps the loop moving.
      cp = static_cast<unsigned char>(bytes[i]);
      len = 1;
    }
    if (cp == kMusicNote)
      word.push_back(kSectionSign);
    else
      AppendUtf16(word, cp);
    i += len;
  }
  return word;
}

// ---- The importer --------------------------------------------------------------------------------------------

AppTekXmlImporter::AppTekXmlImporter() = default;
AppTekXmlImporter::~AppTekXmlImporter() = default;

// State 0 means outside any item, and -1.0 in the two times means "none yet", which the other
// methods test with < 0. The document, frame rate and encoding are not touched: Import sets them
// before it calls this.
void AppTekXmlImporter::Reset() {
  m_nState = 0;
  m_strOrth.clear();
  m_strStart.clear();
  m_strEnd.clear();
  m_strLines[0].clear();
  m_strLines[1].clear();
  m_nCurrentLine = 0;
  m_dCaptionStart = -1.0;
  m_dLastWordEnd = -1.0;
  m_bInTag = false;
  m_strTag.clear();
}

int AppTekXmlImporter::Import(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) {
  IReporter& reporter = ctx.Reporter();
  // Borrowed for the length of this call. TimecodeOf and AddCaption use the pointer without a
  // check, so they may only run before it is cleared at the end.
  m_pDoc = &doc;
  m_dFrameRate = FrameRateOfMode(doc.GetTimeCodeMode());

  // The encoding from the first four bytes: a byte-order mark, or the "<?" of a declaration.
  uint8_t head[4] = {0, 0, 0, 0};
  source.Seek(0);
  const bool bHead = source.Read(head, 4);
  size_t nSkip = 0;
  // 0 means bytes, 1 means 16-bit units with the low byte first, 2 with the high byte first. If
  // nothing matches, -1 stays and the file is read as bytes, like 0. Only a byte-order mark is
  // skipped; a "<?" belongs to the text.
  m_nEncoding = -1;
  if (source.Size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    m_nEncoding = 0;
    nSkip = 3;
  } else if (source.Size() >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    m_nEncoding = 1;
    nSkip = 2;
  } else if (source.Size() >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
    m_nEncoding = 2;
    nSkip = 2;
  } else if (bHead && head[0] == '<' && head[1] == '?') {
    m_nEncoding = 0;
  } else if (bHead && head[0] == '<' && head[1] == 0 && head[2] == '?' && head[3] == 0) {
    m_nEncoding = 1;
  } else if (bHead && head[0] == 0 && head[1] == '<' && head[2] == 0 && head[3] == '?') {
    m_nEncoding = 2;
  }
  source.Seek(nSkip);

  // The reporter shows the bar where there is one (never in batch mode).
  const bool bProgress = reporter.BeginProgress(1, static_cast<int>(std::min<size_t>(source.Size(), INT_MAX)), 171);
  int64_t nProgress = 1;

  Reset();
  const bool bWide = m_nEncoding == 1 || m_nEncoding == 2;
  std::string line;
  std::u16string units;
  bool bReading = true;
  // Each pass reads one piece, ending after a '>' (kept) or at a CR or LF (dropped), so CR LF just
  // yields an extra empty piece. When the input ends, bReading turns false but the piece read so
  // far is still handled below.
  while (bReading) {
    line.clear();
    units.clear();
    int nUnits = 0;
    for (;;) {
      unsigned u = 0;
      if (bWide) {
        uint8_t b[2];
        if (!source.Read(b, 2)) {
          bReading = false;
          break;
        }
        u = m_nEncoding == 1 ? static_cast<unsigned>(b[0] | (b[1] << 8)) : static_cast<unsigned>((b[0] << 8) | b[1]);
      } else {
        uint8_t b;
        if (!source.ReadByte(b)) {
          bReading = false;
          break;
        }
        u = b;
      }
      if (++nUnits > kMaxLineUnits) {  // an endless line ends the file
        bReading = false;
        break;
      }
      if (u == 13 || u == 10) break;
      if (bWide)
        units.push_back(static_cast<char16_t>(u));
      else
        line.push_back(static_cast<char>(u));
      if (u == '>') break;
    }
    // Converted only when the piece is complete, so a surrogate pair is not split between two
    // conversions.
    if (bWide) line = UnitsToUtf8(units);
    if (bProgress) {
      nProgress += nUnits;
      reporter.StepProgress(static_cast<int>(std::min<int64_t>(nProgress, INT_MAX)));
    }
    // Trimming joins a tag broken over two lines without a blank: "<samples" and "start=..."
    // become "<samplesstart=...". That still works, since tags and attributes are found by
    // substring.
    Tokenise(Trimmed(line));
  }

  // The last caption has no later word to push it out, so it is written here.
  if (!m_strLines[0].empty() || !m_strLines[1].empty()) AddCaption(TimecodeOf(m_dCaptionStart));
  // One more row, given only a start time, marks where the last word ends.
  if (m_dLastWordEnd >= 0 && doc.AddRow()) doc.SetStartTime(doc.GetRowCount(), TimecodeOf(m_dLastWordEnd));

  if (bProgress) {
    // The steps count units, which are two bytes each in a wide file, so this last step takes the
    // bar to the full size.
    reporter.StepProgress(static_cast<int>(std::min<size_t>(source.Size(), INT_MAX)));
    reporter.EndProgress();
  }
  m_pDoc = nullptr;
  return 0;
}

// Splits a piece into text and tag tokens. Text is handed over at the next '<' or at the end of
// the piece, while an unfinished tag stays in m_strTag and m_bInTag for the next call.
// "hello</orth>" gives the text "hello", then the tag "</orth>".
void AppTekXmlImporter::Tokenise(const std::string& line) {
  std::string text;
  for (const char c : line) {
    if (!m_bInTag) {
      if (c == '<') {
        if (!text.empty()) HandleToken(text, false);
        text.clear();
        m_strTag.assign(1, '<');
        m_bInTag = true;
      } else {
        text.push_back(c);
      }
    } else if (c == '>') {
      m_strTag.push_back(c);
      HandleToken(m_strTag, true);
      m_strTag.clear();
      m_bInTag = false;
    } else if (c == '<') {
      // A '<' inside a tag starts the tag afresh and drops what was collected before it.
      m_strTag.assign(1, '<');
    } else {
      m_strTag.push_back(c);
    }
  }
  if (!text.empty()) HandleToken(text, false);
}

// States: 0 outside an item, 1 inside it, 2 in orth, 3 in phon, 4 in score. In 3 and 4 everything
// is skipped up to the closing tag, so text there cannot be taken for the word. In 2 a later piece
// of text replaces an earlier one. The samples tag needs no state, as its values are attributes.
void AppTekXmlImporter::HandleToken(const std::string& token, bool bIsTag) {
  auto has = [&](const char* s) { return bIsTag && token.find(s) != std::string::npos; };
  switch (m_nState) {
    case 0:
      if (has("<item")) m_nState = 1;
      break;
    case 1:
      if (has("<orth")) {
        m_nState = 2;
      } else if (has("<phon")) {
        m_nState = 3;
      } else if (has("<score")) {
        m_nState = 4;
      } else if (has("<samples")) {
        ExtractAttributeValue(token, "start=", m_strStart);
        ExtractAttributeValue(token, "end=", m_strEnd);
      } else if (has("<features")) {
      } else if (has("</item")) {
        ProcessItem();
        m_nState = 0;
      }
      break;
    case 2:
      if (!bIsTag)
        m_strOrth = token;
      else if (has("</orth"))
        m_nState = 1;
      break;
    case 3:
      if (has("</phon")) m_nState = 1;
      break;
    case 4:
      if (has("</score")) m_nState = 1;
      break;
    default:
      break;
  }
}

void AppTekXmlImporter::ProcessItem() {
  // An item lacking its word or either time is dropped. All three are cleared afterwards in any
  // case, or an item without a start attribute would inherit the one before.
  if (!m_strOrth.empty() && !m_strStart.empty() && !m_strEnd.empty())
    PlaceWord(DecodeCaptionWord(m_strOrth), ParseUnsignedDecimal(m_strStart), ParseUnsignedDecimal(m_strEnd));
  m_strOrth.clear();
  m_strStart.clear();
  m_strEnd.clear();
}

void AppTekXmlImporter::PlaceWord(const std::u16string& word, double dStart, double dEnd) {
  const double gap = m_dLastWordEnd < 0 ? 0.0 : dStart - m_dLastWordEnd;
  std::u16string& current = m_strLines[m_nCurrentLine];
  const bool bFits = current.size() + 1 + word.size() <= static_cast<size_t>(kMaxCaptionLine) && gap <= 0.8;
  if (!bFits) BreakLine();
  // Looked up again because BreakLine may have switched lines, leaving the earlier reference on
  // the old one.
  std::u16string& line = m_strLines[m_nCurrentLine];
  line.push_back(u' ');
  line += word;
  // Must come after BreakLine, which resets the start to -1 when it finishes a caption.
  if (m_dCaptionStart < 0) m_dCaptionStart = dStart;
  m_dLastWordEnd = dEnd;
  // A word that has just forced a break does not cause a second one, even if it ends a sentence.
  if (bFits && !word.empty()) {
    const char16_t last = word.back();
    if (last == u'.' || last == u'!' || last == u'?') BreakLine();
  }
}

// The first break only moves to the second line and keeps the caption's start; the next one writes
// both lines as one caption and starts over. After "Hello." the second line is still empty, so a
// long pause then writes a caption of one line.
void AppTekXmlImporter::BreakLine() {
  if (m_nCurrentLine == 0) {
    m_nCurrentLine = 1;
    return;
  }
  if (!m_strLines[0].empty() || !m_strLines[1].empty()) AddCaption(TimecodeOf(m_dCaptionStart));
  m_strLines[0].clear();
  m_strLines[1].clear();
  m_nCurrentLine = 0;
  m_dCaptionStart = -1.0;
}

CTimecode AppTekXmlImporter::TimecodeOf(double dSeconds) const {
  const int nMode = m_pDoc->GetTimeCodeMode();
  // Rounds to the nearest frame: at 30 frames a second, 1.25 s is 37.5, which becomes 38. The
  // negated test below also turns NaN into 0, and the cap keeps the conversion to int64_t in
  // range.
  double frames = std::trunc(dSeconds * m_dFrameRate + 0.5);
  if (!(frames > 0)) frames = 0;
  if (frames > 1e15) frames = 1e15;  // the time code keeps the frames within a day anyway
  return CTimecode(static_cast<int64_t>(frames), nMode);
}

// The document's compose control serves as a scratch pad: it is emptied, given the grid font and
// centring, filled with both lines and read back as RTF. Its earlier content is lost. The line
// buffers are only read here; BreakLine clears them.
void AppTekXmlImporter::AddCaption(const CTimecode& tc) {
  CQuilloDoc& doc = *m_pDoc;
  CCaptionEditCtrl& ctrl = *doc.GetComposeCtrl();
  CHARFORMATW grid;
  doc.GetGridFont(grid);
  // Assigned, not added, so effects of the grid font such as bold are dropped.
  grid.dwEffects = CFE_AUTOCOLOR;
  ctrl.SetDefaultCharFormat(grid);
  ctrl.SetSel(0, -1);
  ctrl.Clear();
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_CENTER;
  ctrl.SetParaFormat(pf);
  CHARFORMAT2W cf;
  ctrl.GetDefaultCharFormat(cf);
  cf.dwEffects |= CFE_AUTOBACKCOLOR;
  ctrl.SetDefaultCharFormat(cf);

  auto append = [&ctrl](const std::u16string& s) {
    const long end = ctrl.GetTextEnd();
    // An empty selection at the end makes ReplaceSel insert there and replace nothing.
    ctrl.SetSel(end, end);
    ctrl.ReplaceSel(s);
  };
  append(m_strLines[0]);
  ctrl.TrimTrailing();
  // PlaceWord puts a blank before each word, which already parts the two lines; one is added only
  // where it is lacking.
  if (!m_strLines[1].empty() && !m_strLines[0].empty() && m_strLines[1].front() != u' ') append(u" ");
  append(m_strLines[1]);
  ctrl.TrimTrailing();
  const std::string rtf = ctrl.GetRtf();

  if (!doc.AddRow()) return;  // the document takes no more rows: the caption is dropped
  // The new row is the last one, so its number equals the row count.
  const int nRow = doc.GetRowCount();
  doc.SetStartTime(nRow, tc);
  doc.SetHorzPos(nRow, -1.0f);
  doc.SetVertPos(nRow, -2.0f);
  doc.SetJustify(nRow, 2);
  doc.SetDisplayMode(nRow, 0);
  doc.SetRowText(nRow, rtf);
  doc.SetModifiedFlag();
}

int CAppTekXmlService::Import(CByteSource& source, CQuilloDoc& doc, const FormatContext& ctx) {
  // A fresh importer for each call, so nothing carries over from one file to the next.
  AppTekXmlImporter importer;
  return importer.Import(source, doc, ctx);
}

IAppTekXmlImporter& AppTekXmlService() {
  // Built on the first call and shared by all callers, who must not delete it.
  static CAppTekXmlService service;
  return service;
}
