// RTF reader of the caption rich-text model.
#include "document/RtfReader.h"

#include "document/RichTextCodePage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Kw {
  Unknown,
  // destinations
  FontTable, ColorTable, SkipDest, Upr, Ud, FldInst,
  // document
  Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U, Bin,
  // font table entry
  FontCharset, FontPitch, FamNil, FamRoman, FamSwiss, FamModern, FamScript, FamDecor, FamTech, FamBidi,
  // colour table
  Red, Green, Blue,
  // character
  Plain, Font, FontSize, Bold, Italic, Underline, UnderlineNone, ColorFore, Highlight, ColorBack,
  // paragraph
  Pard, AlignLeft, AlignRight, AlignCenter, AlignJustify, Par, Line, Tab, Cell,
  // characters
  EmDash, EnDash, Bullet, LQuote, RQuote, LDblQuote, RDblQuote, EmSpace, EnSpace, QmSpace,
};

struct KeywordEntry {
  std::string_view word;
  Kw kw;
};

// The control words by name in an open-addressed table built once: a look-up hashes the word's few bytes
// and compares it with one or two entries, allocating nothing.
class CKeywordTable {
public:
  CKeywordTable() {
    static const KeywordEntry entries[] = {
      {"fonttbl", Kw::FontTable}, {"colortbl", Kw::ColorTable}, {"upr", Kw::Upr}, {"ud", Kw::Ud},
      {"fldinst", Kw::FldInst},
      {"stylesheet", Kw::SkipDest}, {"info", Kw::SkipDest}, {"pict", Kw::SkipDest}, {"object", Kw::SkipDest},
      {"header", Kw::SkipDest}, {"headerl", Kw::SkipDest}, {"headerr", Kw::SkipDest},
      {"headerf", Kw::SkipDest}, {"footer", Kw::SkipDest}, {"footerl", Kw::SkipDest},
      {"footerr", Kw::SkipDest}, {"footerf", Kw::SkipDest}, {"footnote", Kw::SkipDest},
      {"annotation", Kw::SkipDest}, {"xe", Kw::SkipDest}, {"tc", Kw::SkipDest}, {"txe", Kw::SkipDest},
      {"rxe", Kw::SkipDest}, {"bkmkstart", Kw::SkipDest}, {"bkmkend", Kw::SkipDest},
      {"themedata", Kw::SkipDest}, {"colorschememapping", Kw::SkipDest}, {"datastore", Kw::SkipDest},
      {"latentstyles", Kw::SkipDest}, {"listtable", Kw::SkipDest}, {"listoverridetable", Kw::SkipDest},
      {"rsidtbl", Kw::SkipDest}, {"generator", Kw::SkipDest}, {"mmathPr", Kw::SkipDest},
      {"pntext", Kw::SkipDest}, {"pntxta", Kw::SkipDest}, {"pntxtb", Kw::SkipDest}, {"pn", Kw::SkipDest},
      {"listtext", Kw::SkipDest}, {"filetbl", Kw::SkipDest}, {"revtbl", Kw::SkipDest},
      {"userprops", Kw::SkipDest}, {"docvar", Kw::SkipDest}, {"nonshppict", Kw::SkipDest},
      {"shp", Kw::SkipDest}, {"shpinst", Kw::SkipDest}, {"shppict", Kw::SkipDest},
      {"xmlnstbl", Kw::SkipDest}, {"wgrffmtfilter", Kw::SkipDest}, {"pgdsctbl", Kw::SkipDest},
      {"private", Kw::SkipDest}, {"author", Kw::SkipDest}, {"operator", Kw::SkipDest},
      {"title", Kw::SkipDest}, {"subject", Kw::SkipDest}, {"keywords", Kw::SkipDest},
      {"comment", Kw::SkipDest}, {"doccomm", Kw::SkipDest}, {"company", Kw::SkipDest},
      {"creatim", Kw::SkipDest}, {"revtim", Kw::SkipDest}, {"printim", Kw::SkipDest},
      {"buptim", Kw::SkipDest}, {"falt", Kw::SkipDest}, {"panose", Kw::SkipDest},
      {"objdata", Kw::SkipDest}, {"result", Kw::SkipDest}, {"atnid", Kw::SkipDest},
      {"atnauthor", Kw::SkipDest}, {"ftnsep", Kw::SkipDest}, {"ftnsepc", Kw::SkipDest},
      {"ftncn", Kw::SkipDest}, {"aftnsep", Kw::SkipDest}, {"aftnsepc", Kw::SkipDest},
      {"aftncn", Kw::SkipDest}, {"template", Kw::SkipDest}, {"fchars", Kw::SkipDest},
      {"lchars", Kw::SkipDest}, {"passwordhash", Kw::SkipDest}, {"protusertbl", Kw::SkipDest},
      {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca}, {"ansicpg", Kw::AnsiCpg},
      {"deff", Kw::Deff}, {"uc", Kw::Uc}, {"u", Kw::U}, {"bin", Kw::Bin},
      {"fcharset", Kw::FontCharset}, {"fprq", Kw::FontPitch}, {"fnil", Kw::FamNil},
      {"froman", Kw::FamRoman}, {"fswiss", Kw::FamSwiss}, {"fmodern", Kw::FamModern},
      {"fscript", Kw::FamScript}, {"fdecor", Kw::FamDecor}, {"ftech", Kw::FamTech}, {"fbidi", Kw::FamBidi},
      {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},
      {"plain", Kw::Plain}, {"f", Kw::Font}, {"fs", Kw::FontSize}, {"b", Kw::Bold}, {"i", Kw::Italic},
      {"ul", Kw::Underline}, {"uld", Kw::Underline}, {"uldb", Kw::Underline}, {"ulw", Kw::Underline},
      {"ulth", Kw::Underline}, {"ulwave", Kw::Underline}, {"uldash", Kw::Underline},
      {"uldashd", Kw::Underline}, {"uldashdd", Kw::Underline}, {"ulhwave", Kw::Underline},
      {"ulldash", Kw::Underline}, {"ulthd", Kw::Underline}, {"ulthdash", Kw::Underline},
      {"ululdbwave", Kw::Underline}, {"ulnone", Kw::UnderlineNone}, {"cf", Kw::ColorFore},
      {"highlight", Kw::Highlight}, {"cb", Kw::ColorBack}, {"chcbpat", Kw::ColorBack},
      {"pard", Kw::Pard}, {"ql", Kw::AlignLeft}, {"qr", Kw::AlignRight}, {"qc", Kw::AlignCenter},
      {"qj", Kw::AlignJustify}, {"qd", Kw::AlignJustify}, {"par", Kw::Par}, {"sect", Kw::Par},
      {"page", Kw::Par}, {"row", Kw::Par}, {"line", Kw::Line}, {"tab", Kw::Tab}, {"cell", Kw::Cell},
      {"emdash", Kw::EmDash}, {"endash", Kw::EnDash}, {"bullet", Kw::Bullet}, {"lquote", Kw::LQuote},
      {"rquote", Kw::RQuote}, {"ldblquote", Kw::LDblQuote}, {"rdblquote", Kw::RDblQuote},
      {"emspace", Kw::EmSpace}, {"enspace", Kw::EnSpace}, {"qmspace", Kw::QmSpace},
  };
    for (const KeywordEntry& e : entries) {
      size_t i = Hash(e.word) & kMask;
      while (!m_slots[i].word.empty()) i = (i + 1) & kMask;
      m_slots[i] = e;
    }
  }
  Kw Find(std::string_view word) const {
    for (size_t i = Hash(word) & kMask;; i = (i + 1) & kMask) {
      const KeywordEntry& e = m_slots[i];
      if (e.word.empty()) return Kw::Unknown;
      if (Same(e.word, word)) return e.kw;
    }
  }

private:
  static constexpr size_t kSlots = 512;  // more than twice the words: probes stay short
  static constexpr size_t kMask = kSlots - 1;
  // Control words are a few bytes long: compared in place rather than through a library call.
  static bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  static size_t Hash(std::string_view w) {
    uint32_t h = 2166136261u;
    for (char c : w) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h ^ (h >> 15);
  }
  KeywordEntry m_slots[kSlots] = {};
};

Kw FindKeyword(std::string_view word) {
  static const CKeywordTable table;
  return table.Find(word);
}

enum class Dest { Normal, Skip, FontTable, ColorTable, UprAnsi };

struct CharState {
  int font = -1;       // -1: the document's default font
  int height = -1;     // twips; -1: the default format's height
  bool bold = false, italic = false, underline = false;
  bool autoText = true, autoBack = true;
  COLORREF text = 0, back = 0;
};

struct Group {
  Dest dest = Dest::Normal;
  CharState ch;
  uint16_t align = PFA_LEFT;
  int uc = 1;
};

// A font of the table. The format keeps a face's first 31 units, so no more are kept here.
struct FontEntry {
  static constexpr size_t kFaceUnits = LF_FACESIZE - 1;
  char16_t face[kFaceUnits] = {};
  uint8_t faceLength = 0;
  int charset = 0;
  uint8_t pitchAndFamily = 0;
  std::u16string_view Face() const { return std::u16string_view(face, faceLength); }
};

struct ColorEntry {
  COLORREF color = 0;
  bool isAuto = true;
};

// What a reading has gathered at a point of its input, apart from the output, the tables and the group stack:
// the parser's own state, which a header memo copies whole.
struct ParseState {
  size_t m_pos = 0;
  Group m_g;             // the current group's state
  int m_overflow = 0;    // groups opened beyond kMaxGroupDepth
  int m_skipFallback = 0;
  bool m_starPending = false;
  bool m_done = false;

  int m_ansiCpg = 1252;
  int m_deff = -1;
  int m_curFont = 0;
  bool m_fontOpen = false;
  FontEntry m_fontName;  // the face being read (its other fields unused)
  FontEntry m_fontPending;
  int m_r = 0, m_gr = 0, m_b = 0;
  bool m_colorSeen = false;

  bool m_formatValid = false;
  uint32_t m_format = 0;
  bool m_lastWasPar = false;
};

// Caption texts written one after another mostly begin with the same header (font table, colours, the first
// paragraph's alignment and character format) up to their first text byte. The memo keeps the parse at that
// byte: a reading whose input begins with the same bytes and whose default format is the same takes the state
// from it and reads on from there. A header is kept only when it ends in a group's close or a blank (a control
// word's delimiter): then reading it looked at no byte after it, so the state depends on its bytes alone. (A
// control word that ends at the text, or a '-' after it, looks at the text's first bytes.)
struct HeaderMemo {
  static constexpr size_t kMaxHeader = 1024;
  static constexpr size_t kMaxEntries = 64;  // fonts, colours and open groups a memo holds
  bool valid = false;
  std::string header;
  CHARFORMAT2W def;
  ParseState state;
  std::vector<Group> stack;
  std::vector<std::pair<int, FontEntry>> fonts;
  std::vector<ColorEntry> colors;
};

// A caption text without characters (the cleared rows of a caption file come one after another) read last:
// the same input read with the same default format gives the same content, taken from here.
struct BlankMemo {
  static constexpr size_t kMaxInput = 1024;
  bool valid = false;
  std::string input;
  CHARFORMAT2W def;
  std::vector<CHARFORMAT2W> formats;  // the pool in order
  std::vector<uint16_t> paraAlign;
  CHARFORMAT2W endFormat;
};

// The tables and the group stack of a reading, kept from one reading to the next on the thread: reading
// caption text after caption text allocates nothing once they have grown to what a caption needs.
struct ParserScratch {
  std::vector<Group> stack;
  std::vector<std::pair<int, FontEntry>> fonts;  // ascending font numbers
  std::vector<ColorEntry> colors;
  std::vector<uint16_t> closedAlign;
  HeaderMemo memo;
  BlankMemo blank;

  void Reset() {
    // What an unusually large input left behind is given back rather than kept for the thread's life.
    constexpr size_t kKeep = 1024;
    auto reset = [](auto& v) {
      v.clear();
      if (v.capacity() > kKeep) v.shrink_to_fit();
    };
    reset(stack);
    reset(fonts);
    reset(colors);
    reset(closedAlign);
  }
};

ParserScratch& ThreadScratch() {
  thread_local ParserScratch scratch;
  return scratch;
}

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser : private ParseState {
public:
  Parser(std::string_view in, const CHARFORMAT2W& def, CRichTextContent& out)
      : m_in(in), m_def(NormalizeCharFormat(def)), m_out(&out), m_pool(&out.formats) {
    m_scratch.Reset();
  }
  Parser(std::string_view in, const CHARFORMAT2W& def, CRichTextRuns& out)
      : m_in(in), m_def(NormalizeCharFormat(def)), m_runs(&out), m_pool(&out.formats) {
    m_scratch.Reset();
  }

  void Run();

private:
  // input
  std::string_view m_in;
  bool AtEnd() const { return m_pos >= m_in.size(); }
  uint8_t Peek() const { return static_cast<uint8_t>(m_in[m_pos]); }

  CHARFORMAT2W m_def;
  // The output: a content with one format per unit, or a text with format runs.
  CRichTextContent* m_out = nullptr;
  CRichTextRuns* m_runs = nullptr;
  CRichTextFormatPool* m_pool;
  void Put(char16_t u) {
    const uint32_t f = CurrentFormat();
    if (m_runs) {
      m_runs->Append(u, f);
    } else {
      m_out->text.push_back(u);
      m_out->charFormat.push_back(f);
    }
  }
  const std::u16string& Text() const { return m_runs ? m_runs->text : m_out->text; }

  ParserScratch& m_scratch = ThreadScratch();
  std::vector<Group>& m_stack = m_scratch.stack;
  std::vector<std::pair<int, FontEntry>>& m_fonts = m_scratch.fonts;
  std::vector<ColorEntry>& m_colors = m_scratch.colors;
  std::vector<uint16_t>& m_closedAlign = m_scratch.closedAlign;

  bool ResumeFromMemo();
  void RecordMemo();
  bool FromBlankMemo();
  void RecordBlank();
  void OpenGroup();
  void CloseGroup();
  void PlainRun();  // a run of plain text bytes in the text of the document
  void ControlWord(std::string_view word, bool hasParam, int param);
  void ControlSymbol(uint8_t c);
  void HexByte(uint8_t b);
  void TextByte(uint8_t b);
  void Emit(char16_t u);
  void Paragraph();
  void CommitFont();
  uint32_t CurrentFormat();
  int CurrentCodePage() const;
  void SetDest(Dest d) {
    m_g.dest = d;
    if (d == Dest::FontTable) {
      m_fontOpen = false;
      m_fontName.faceLength = 0;
    }
  }
  const FontEntry* FindFont(int number) const {
    auto it = std::lower_bound(m_fonts.begin(), m_fonts.end(), number,
                               [](const std::pair<int, FontEntry>& e, int n) { return e.first < n; });
    return it != m_fonts.end() && it->first == number ? &it->second : nullptr;
  }
  bool ColorAt(int index, COLORREF& c) const {
    if (index <= 0 || index >= static_cast<int>(m_colors.size())) {
      // Index 0 is automatic unless the table gave it a colour.
      if (index == 0 && !m_colors.empty() && !m_colors[0].isAuto) {
        c = m_colors[0].color;
        return true;
      }
      return false;
    }
    if (m_colors[index].isAuto) return false;
    c = m_colors[index].color;
    return true;
  }
  void CharChanged() { m_formatValid = false; }
};

void Parser::Run() {
  m_g.ch.bold = (m_def.dwEffects & CFE_BOLD) != 0;
  m_g.ch.italic = (m_def.dwEffects & CFE_ITALIC) != 0;
  m_g.ch.underline = (m_def.dwEffects & CFE_UNDERLINE) != 0;
  m_g.ch.autoText = (m_def.dwEffects & CFE_AUTOCOLOR) != 0;
  m_g.ch.text = m_def.crTextColor;
  m_g.ch.autoBack = (m_def.dwEffects & CFE_AUTOBACKCOLOR) != 0;
  m_g.ch.back = m_def.crBackColor;
  const CharState plain = m_g.ch;
  if (m_runs) {
    m_runs->text.clear();
    m_runs->runs.clear();
    m_runs->formats.Clear();
  } else {
    m_out->Clear(m_def);
  }
  m_closedAlign.clear();

  // A content reading resumes after a header it has read before, or records this one's at its first text.
  const bool memo = m_out != nullptr;
  if (memo && FromBlankMemo()) return;
  bool started = memo && ResumeFromMemo();
  bool record = memo && !started;
  while (!AtEnd() && !m_done) {
    uint8_t c = Peek();
    if (c == '{') {
      ++m_pos;
      m_skipFallback = 0;
      if (!started) {
        started = true;
        continue;  // the document group itself: its state is m_g
      }
      OpenGroup();
    } else if (c == '}') {
      ++m_pos;
      m_skipFallback = 0;
      CloseGroup();
    } else if (c == '\\') {
      ++m_pos;
      if (AtEnd()) break;
      uint8_t d = Peek();
      if (IsLetter(d)) {
        size_t start = m_pos;
        while (!AtEnd() && IsLetter(Peek())) ++m_pos;
        std::string_view word = m_in.substr(start, std::min<size_t>(m_pos - start, 32));
        if (m_pos - start > 32) word = "?";  // over-long words are unknown
        bool hasParam = false;
        bool neg = false;
        long long value = 0;
        if (!AtEnd() && Peek() == '-' && m_pos + 1 < m_in.size() && IsDigit(static_cast<uint8_t>(m_in[m_pos + 1]))) {
          neg = true;
          ++m_pos;
        }
        while (!AtEnd() && IsDigit(Peek())) {
          hasParam = true;
          if (value < 1000000000LL) value = value * 10 + (Peek() - '0');
          ++m_pos;
        }
        if (!AtEnd() && Peek() == ' ') ++m_pos;
        if (value > 2147483647LL) value = 2147483647LL;
        int param = static_cast<int>(neg ? -value : value);
        if (word == "plain" && m_g.dest == Dest::Normal && m_skipFallback == 0) {
          m_g.ch = plain;
          CharChanged();
          continue;
        }
        ControlWord(word, hasParam, param);
      } else {
        ++m_pos;
        ControlSymbol(d);
      }
    } else if (c == '\r' || c == '\n' || c == 0) {
      ++m_pos;  // line ends in RTF source are not text
    } else if (started && c < 0x80 && m_g.dest == Dest::Normal && m_skipFallback == 0) {
      if (record) {
        record = false;
        if (m_out->text.empty()) RecordMemo();
      }
      PlainRun();
    } else {
      ++m_pos;
      if (!started) continue;  // text before the document group is not part of it
      TextByte(c);
    }
  }
  // End of document: a final paragraph mark is the document's own last mark.
  const bool finalMark = m_lastWasPar && !Text().empty() && Text().back() == u'\r';
  if (m_runs) {
    if (finalMark) m_runs->PopBack();
  } else if (finalMark) {
    m_out->endFormat = m_out->FormatAt(m_out->text.size() - 1);
    m_out->text.pop_back();
    m_out->charFormat.pop_back();
    m_out->paraAlign = m_closedAlign;
  } else {
    m_out->endFormat = m_out->formats.Get(CurrentFormat());
    m_closedAlign.push_back(m_g.align);
    m_out->paraAlign = m_closedAlign;
  }
  if (memo && m_out->text.empty()) RecordBlank();
}

bool Parser::FromBlankMemo() {
  const BlankMemo& blank = m_scratch.blank;
  if (!blank.valid || m_in.size() != blank.input.size() || m_in != blank.input || !SameCharFormat(blank.def, m_def))
    return false;
  for (const CHARFORMAT2W& f : blank.formats) m_pool->Add(f);
  m_out->paraAlign = blank.paraAlign;
  m_out->endFormat = blank.endFormat;
  return true;
}

void Parser::RecordBlank() {
  BlankMemo& blank = m_scratch.blank;
  blank.valid = false;
  if (m_in.size() > BlankMemo::kMaxInput || m_pool->Size() > HeaderMemo::kMaxEntries) return;
  blank.input.assign(m_in);
  blank.def = m_def;
  blank.formats.clear();
  for (size_t i = 0; i < m_pool->Size(); ++i) blank.formats.push_back(m_pool->Get(static_cast<uint32_t>(i)));
  blank.paraAlign = m_out->paraAlign;
  blank.endFormat = m_out->endFormat;
  blank.valid = true;
}

bool Parser::ResumeFromMemo() {
  const HeaderMemo& memo = m_scratch.memo;
  if (!memo.valid || m_in.size() < memo.header.size() || m_in.compare(0, memo.header.size(), memo.header) != 0 ||
      !SameCharFormat(memo.def, m_def))
    return false;
  static_cast<ParseState&>(*this) = memo.state;
  m_stack = memo.stack;
  m_fonts = memo.fonts;
  m_colors = memo.colors;
  return true;
}

void Parser::RecordMemo() {
  // Called at the first text byte, before anything was put out: the pool and the closed paragraphs are empty.
  HeaderMemo& memo = m_scratch.memo;
  memo.valid = false;
  if (m_pos == 0 || (m_in[m_pos - 1] != ' ' && m_in[m_pos - 1] != '}') || m_pos > HeaderMemo::kMaxHeader ||
      m_stack.size() > HeaderMemo::kMaxEntries || m_fonts.size() > HeaderMemo::kMaxEntries ||
      m_colors.size() > HeaderMemo::kMaxEntries)
    return;
  memo.header.assign(m_in.substr(0, m_pos));
  memo.def = m_def;
  memo.state = *this;
  memo.stack = m_stack;
  memo.fonts = m_fonts;
  memo.colors = m_colors;
  memo.valid = true;
}

// Text bytes below 0x80 that are neither RTF syntax nor a source line end: the same in every code page, each
// one unit of text.
constexpr auto kPlainTextByte = [] {
  std::array<bool, 256> t{};
  for (int c = 1; c < 0x80; ++c) t[c] = c != '{' && c != '}' && c != '\\' && c != '\r' && c != '\n';
  return t;
}();
bool IsPlainTextByte(uint8_t c) { return kPlainTextByte[c]; }

void Parser::PlainRun() {
  const size_t start = m_pos;
  while (m_pos < m_in.size() && IsPlainTextByte(static_cast<uint8_t>(m_in[m_pos]))) ++m_pos;
  const size_t n = m_pos - start;
  const uint32_t f = CurrentFormat();
  if (m_runs) {
    for (size_t i = start; i < m_pos; ++i) m_runs->Append(static_cast<uint8_t>(m_in[i]), f);
  } else {
    std::u16string& text = m_out->text;
    const size_t at = text.size();
    text.resize(at + n);
    for (size_t i = 0; i < n; ++i) text[at + i] = static_cast<uint8_t>(m_in[start + i]);
    m_out->charFormat.insert(m_out->charFormat.end(), n, f);
  }
  m_lastWasPar = false;
}

void Parser::OpenGroup() {
  if (static_cast<int>(m_stack.size()) >= CRtfReader::kMaxGroupDepth) {
    ++m_overflow;
    return;
  }
  m_stack.push_back(m_g);
  m_starPending = false;
}

void Parser::CloseGroup() {
  m_starPending = false;
  if (m_overflow > 0) {
    --m_overflow;
    return;
  }
  if (m_g.dest == Dest::FontTable) CommitFont();
  if (m_stack.empty()) {
    m_done = true;  // the document group closed
    return;
  }
  Dest inner = m_g.dest;
  m_g = m_stack.back();
  m_stack.pop_back();
  if (inner == Dest::FontTable && m_g.dest != Dest::FontTable) m_fontOpen = false;
  CharChanged();
}

void Parser::CommitFont() {
  if (!m_fontOpen) return;
  // The format keeps the face's first 31 units without blanks at either end (NormalizeCharFormat).
  std::copy(m_fontName.face, m_fontName.face + m_fontName.faceLength, m_fontPending.face);
  m_fontPending.faceLength = m_fontName.faceLength;
  auto it = std::lower_bound(m_fonts.begin(), m_fonts.end(), m_curFont,
                             [](const std::pair<int, FontEntry>& e, int n) { return e.first < n; });
  if (it != m_fonts.end() && it->first == m_curFont) it->second = m_fontPending;
  else if (m_fonts.size() < 4096) m_fonts.insert(it, {m_curFont, m_fontPending});
  m_fontOpen = false;
  m_fontName.faceLength = 0;
}

int Parser::CurrentCodePage() const {
  int f = m_g.ch.font >= 0 ? m_g.ch.font : m_deff;
  const FontEntry* font = FindFont(f);
  if (!font) return m_ansiCpg;
  return RtfCodePageOfCharset(font->charset, m_ansiCpg);
}

uint32_t Parser::CurrentFormat() {
  if (m_formatValid) return m_format;
  CHARFORMAT2W cf = m_def;
  const CharState& s = m_g.ch;
  int f = s.font >= 0 ? s.font : m_deff;
  if (const FontEntry* font = FindFont(f)) {
    cf.SetFaceName(font->Face());
    cf.bCharSet = static_cast<uint8_t>(font->charset);
    cf.bPitchAndFamily = font->pitchAndFamily;
  }
  if (s.height > 0) cf.yHeight = s.height;
  uint32_t e = 0;
  if (s.bold) e |= CFE_BOLD;
  if (s.italic) e |= CFE_ITALIC;
  if (s.underline) e |= CFE_UNDERLINE;
  if (s.autoText) e |= CFE_AUTOCOLOR;
  if (s.autoBack) e |= CFE_AUTOBACKCOLOR;
  cf.dwEffects = e;
  cf.crTextColor = s.text;
  cf.crBackColor = s.back;
  m_format = m_pool->Add(cf);
  m_formatValid = true;
  return m_format;
}

void Parser::Emit(char16_t u) {
  switch (m_g.dest) {
    case Dest::Normal:
      // A carriage return in the text (\u13, \'0d) is the model's paragraph mark: it ends a paragraph.
      if (u == u'\r') {
        Paragraph();
        break;
      }
      Put(u);
      m_lastWasPar = false;
      break;
    case Dest::FontTable:
      if (m_fontOpen && m_fontName.faceLength < FontEntry::kFaceUnits) m_fontName.face[m_fontName.faceLength++] = u;
      break;
    default:
      break;
  }
}

void Parser::Paragraph() {
  if (m_g.dest != Dest::Normal) return;
  Put(u'\r');
  if (m_out) m_closedAlign.push_back(m_g.align);
  m_lastWasPar = true;
}

void Parser::TextByte(uint8_t b) {
  if (m_g.dest == Dest::Skip || m_g.dest == Dest::UprAnsi) return;
  if (m_skipFallback > 0) {
    --m_skipFallback;
    return;
  }
  if (m_g.dest == Dest::FontTable) {
    if (b == ';') {
      CommitFont();
      return;
    }
    Emit(RtfDecodeByte(m_ansiCpg, b));
    return;
  }
  if (m_g.dest == Dest::ColorTable) {
    if (b == ';') {
      if (m_colors.size() < 65536) m_colors.push_back({RichTextRgb(m_r, m_gr, m_b), !m_colorSeen});
      m_r = m_gr = m_b = 0;
      m_colorSeen = false;
    }
    return;
  }
  // Bytes below 0x80 are the same in every code page: no font look-up for them.
  Emit(b < 0x80 ? static_cast<char16_t>(b) : RtfDecodeByte(CurrentCodePage(), b));
}

void Parser::HexByte(uint8_t b) {
  if (m_g.dest == Dest::Skip || m_g.dest == Dest::UprAnsi || m_g.dest == Dest::ColorTable) return;
  if (m_skipFallback > 0) {
    --m_skipFallback;
    return;
  }
  if (m_g.dest == Dest::FontTable) {
    Emit(RtfDecodeByte(m_ansiCpg, b));
    return;
  }
  // Bytes below 0x80 are the same in every code page: no font look-up for them.
  Emit(b < 0x80 ? static_cast<char16_t>(b) : RtfDecodeByte(CurrentCodePage(), b));
}

void Parser::ControlSymbol(uint8_t c) {
  if (c == '\'') {
    int hi = AtEnd() ? -1 : HexValue(Peek());
    if (hi < 0) return;  // truncated escape: dropped
    ++m_pos;
    int lo = AtEnd() ? -1 : HexValue(Peek());
    if (lo < 0) return;
    ++m_pos;
    HexByte(static_cast<uint8_t>(hi * 16 + lo));
    return;
  }
  if (m_g.dest == Dest::Skip) return;
  if (c == '*') {
    m_starPending = true;
    return;
  }
  if (m_skipFallback > 0) {
    --m_skipFallback;
    return;
  }
  switch (c) {
    case '\\': case '{': case '}':
      if (m_g.dest == Dest::Normal || m_g.dest == Dest::FontTable) Emit(c);
      break;
    case '~': Emit(0x00A0); break;
    case '_': Emit(u'-'); break;
    case '\r': case '\n': Paragraph(); break;
    case '\t': Emit(u'\t'); break;
    default: break;  // \- optional hyphen, \: and \| index marks: nothing shown
  }
}

void Parser::ControlWord(std::string_view word, bool hasParam, int param) {
  const Kw kw = FindKeyword(word);
  const bool star = m_starPending;
  m_starPending = false;

  if (kw == Kw::Bin) {
    // Binary data: skip its bytes (never beyond the input) in any destination.
    size_t n = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
    m_pos += std::min(n, m_in.size() - m_pos);
    return;
  }
  if (m_g.dest == Dest::Skip) return;
  if (m_skipFallback > 0 && kw != Kw::Ud) {
    --m_skipFallback;
    return;
  }
  if (star && kw != Kw::Ud && kw != Kw::FontTable && kw != Kw::ColorTable) {
    // An optional destination this reader does not know, or one it ignores.
    if (kw == Kw::Unknown || kw == Kw::SkipDest || kw == Kw::FldInst || kw == Kw::Upr) {
      SetDest(Dest::Skip);
      return;
    }
  }
  const bool on = !hasParam || param != 0;
  switch (kw) {
    case Kw::Unknown: case Kw::Bin: break;
    case Kw::FontTable: SetDest(Dest::FontTable); break;
    case Kw::ColorTable:
      m_colors.clear();
      m_r = m_gr = m_b = 0;
      m_colorSeen = false;
      SetDest(Dest::ColorTable);
      break;
    case Kw::SkipDest: case Kw::FldInst: SetDest(Dest::Skip); break;
    case Kw::Upr: SetDest(Dest::UprAnsi); break;
    case Kw::Ud: if (m_g.dest == Dest::UprAnsi) SetDest(Dest::Normal); break;
    case Kw::Ansi: m_ansiCpg = 1252; break;
    case Kw::Mac: m_ansiCpg = 10000; break;
    case Kw::Pc: m_ansiCpg = 437; break;
    case Kw::Pca: m_ansiCpg = 850; break;
    case Kw::AnsiCpg: if (hasParam && param > 0) m_ansiCpg = param; break;
    case Kw::Deff: if (hasParam) { m_deff = param; CharChanged(); } break;
    case Kw::Uc: if (hasParam && param >= 0) m_g.uc = std::min(param, 16); break;
    case Kw::U: {
      if (!hasParam) break;
      char16_t unit = static_cast<char16_t>(static_cast<uint32_t>(param) & 0xFFFF);
      if (m_g.dest == Dest::Normal || m_g.dest == Dest::FontTable) Emit(unit);
      m_skipFallback = m_g.uc;
      break;
    }
    case Kw::FontCharset:
      if (m_g.dest == Dest::FontTable) m_fontPending.charset = std::clamp(param, 0, 255);
      break;
    case Kw::FontPitch:
      if (m_g.dest == Dest::FontTable)
        m_fontPending.pitchAndFamily = static_cast<uint8_t>((m_fontPending.pitchAndFamily & 0xF0) | (std::clamp(param, 0, 15)));
      break;
    case Kw::FamNil: case Kw::FamRoman: case Kw::FamSwiss: case Kw::FamModern: case Kw::FamScript:
    case Kw::FamDecor: case Kw::FamTech: case Kw::FamBidi: {
      if (m_g.dest != Dest::FontTable) break;
      static const std::map<Kw, uint8_t> fam = {{Kw::FamNil, 0x00}, {Kw::FamRoman, 0x10}, {Kw::FamSwiss, 0x20},
                                                 {Kw::FamModern, 0x30}, {Kw::FamScript, 0x40}, {Kw::FamDecor, 0x50},
                                                 {Kw::FamTech, 0x00}, {Kw::FamBidi, 0x00}};
      m_fontPending.pitchAndFamily = static_cast<uint8_t>((m_fontPending.pitchAndFamily & 0x0F) | fam.at(kw));
      break;
    }
    case Kw::Font:
      if (m_g.dest == Dest::FontTable) {
        CommitFont();
        m_curFont = param;
        m_fontPending = FontEntry{};
        m_fontOpen = true;
        m_fontName.faceLength = 0;
      } else if (hasParam) {
        m_g.ch.font = param;
        CharChanged();
      }
      break;
    case Kw::Red: if (m_g.dest == Dest::ColorTable) { m_r = std::clamp(param, 0, 255); m_colorSeen = true; } break;
    case Kw::Green: if (m_g.dest == Dest::ColorTable) { m_gr = std::clamp(param, 0, 255); m_colorSeen = true; } break;
    case Kw::Blue: if (m_g.dest == Dest::ColorTable) { m_b = std::clamp(param, 0, 255); m_colorSeen = true; } break;
    case Kw::Plain: break;  // handled by the caller, which knows the reset state
    case Kw::FontSize:
      if (hasParam && param > 0) {
        m_g.ch.height = std::min(param, 3276) * 10;
        CharChanged();
      }
      break;
    case Kw::Bold: m_g.ch.bold = on; CharChanged(); break;
    case Kw::Italic: m_g.ch.italic = on; CharChanged(); break;
    case Kw::Underline: m_g.ch.underline = on; CharChanged(); break;
    case Kw::UnderlineNone: m_g.ch.underline = false; CharChanged(); break;
    case Kw::ColorFore: {
      COLORREF c;
      if (ColorAt(hasParam ? param : 0, c)) {
        m_g.ch.autoText = false;
        m_g.ch.text = c;
      } else {
        m_g.ch.autoText = true;
        m_g.ch.text = 0;
      }
      CharChanged();
      break;
    }
    case Kw::Highlight: case Kw::ColorBack: {
      COLORREF c;
      if (ColorAt(hasParam ? param : 0, c)) {
        m_g.ch.autoBack = false;
        m_g.ch.back = c;
      } else {
        m_g.ch.autoBack = true;
        m_g.ch.back = 0;
      }
      CharChanged();
      break;
    }
    case Kw::Pard: m_g.align = PFA_LEFT; break;
    case Kw::AlignLeft: m_g.align = PFA_LEFT; break;
    case Kw::AlignRight: m_g.align = PFA_RIGHT; break;
    case Kw::AlignCenter: m_g.align = PFA_CENTER; break;
    case Kw::AlignJustify: m_g.align = PFA_JUSTIFY; break;
    case Kw::Par: case Kw::Line: Paragraph(); break;
    case Kw::Tab: case Kw::Cell: Emit(u'\t'); break;
    case Kw::EmDash: Emit(0x2014); break;
    case Kw::EnDash: Emit(0x2013); break;
    case Kw::Bullet: Emit(0x2022); break;
    case Kw::LQuote: Emit(0x2018); break;
    case Kw::RQuote: Emit(0x2019); break;
    case Kw::LDblQuote: Emit(0x201C); break;
    case Kw::RDblQuote: Emit(0x201D); break;
    case Kw::EmSpace: Emit(0x2003); break;
    case Kw::EnSpace: Emit(0x2002); break;
    case Kw::QmSpace: Emit(0x2005); break;
  }
}

}  // namespace

void CRtfReader::ReadPlain(std::u16string_view text, const CHARFORMAT2W& format, CRichTextContent& out) {
  out.Clear(format);
  uint32_t f = out.formats.Add(format);
  out.text.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    if (u == u'\n') u = u'\r';
    out.text.push_back(u);
    if (u == u'\r') out.paraAlign.push_back(PFA_LEFT);
  }
  out.charFormat.assign(out.text.size(), f);
}

bool CRtfReader::Read(std::string_view rtf, const CHARFORMAT2W& defaultFormat, CRichTextContent& out) {
  size_t i = 0;
  while (i < rtf.size() && (rtf[i] == ' ' || rtf[i] == '\t' || rtf[i] == '\r' || rtf[i] == '\n')) ++i;
  std::string_view body = rtf.substr(i);
  if (body.substr(0, 5) != "{\\rtf" && body.substr(0, 6) != "{\\urtf") {
    std::u16string plain;
    plain.reserve(rtf.size());
    for (char c : rtf) plain.push_back(RtfDecodeByte(1252, static_cast<uint8_t>(c)));
    ReadPlain(plain, defaultFormat, out);
    return false;
  }
  Parser p(body, defaultFormat, out);
  p.Run();
  return true;
}

void CRtfReader::ReadPlainRuns(std::u16string text, const CHARFORMAT2W& format, CRichTextRuns& out) {
  out.runs.clear();
  out.formats.Clear();
  // CR LF, LF and CR become paragraph marks, in place.
  size_t w = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    text[w++] = u == u'\n' ? u'\r' : u;
  }
  text.resize(w);
  out.text = std::move(text);
  const uint32_t f = out.formats.Add(format);
  if (!out.text.empty()) out.runs.push_back({0, f});
}

bool CRtfReader::ReadRuns(std::string_view rtf, const CHARFORMAT2W& defaultFormat, CRichTextRuns& out) {
  size_t i = 0;
  while (i < rtf.size() && (rtf[i] == ' ' || rtf[i] == '\t' || rtf[i] == '\r' || rtf[i] == '\n')) ++i;
  std::string_view body = rtf.substr(i);
  if (body.substr(0, 5) != "{\\rtf" && body.substr(0, 6) != "{\\urtf") {
    std::u16string plain;
    plain.reserve(rtf.size());
    for (char c : rtf) plain.push_back(RtfDecodeByte(1252, static_cast<uint8_t>(c)));
    ReadPlainRuns(std::move(plain), defaultFormat, out);
    return false;
  }
  // Every character of the text takes at least one byte of the RTF: the text never outgrows this.
  out.text.clear();
  out.text.reserve(body.size());
  Parser p(body, defaultFormat, out);
  p.Run();
  return true;
}
