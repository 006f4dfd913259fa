// The 608 decoder against independent decodes of public sample files: every caption's text, line by
// line, and the rows where the reference states them; and the words of every SCC file against FFmpeg's
// decode of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include <algorithm>
#include <filesystem>

#include "codec/CCapDecoder.h"
#include "platform/CAtomicFile.h"
#include "document/CTimecode.h"
#include "platform/TextEncoding.h"
#include "tests/formats/timedtext/TestTools.h"

namespace {

std::string CorpusPath(const std::string& rel) { return std::string(QUILLO_CORPUS_DIR) + "/" + rel; }

bool ReadFile(const std::string& path, std::string& out) { return ReadWholeFile(path, out); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// SCC text: a time code, a TAB, words of four hex digits; fed to the decoder line by line.
void DecodeScc(const std::string& text, int nMode, CCapDecoder& dec, int nField) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.find("Scenarist_SCC") != std::string::npos) continue;
    size_t tab = line.find_first_of("\t ");
    if (tab == std::string::npos) continue;
    CTimecode tc(line.substr(0, tab), nMode);
    std::vector<uint8_t> bytes;
    std::istringstream words(line.substr(tab + 1));
    std::string w;
    auto flush = [&] {
      if (!bytes.empty()) {
        ASSERT_TRUE(dec.DecodeCaptionFileData(tc, bytes.data(), bytes.size(), nField));
      }
      bytes.clear();
    };
    while (words >> w) {
      if (w.size() < 4) continue;
      uint8_t b1 = static_cast<uint8_t>((HexDigit(w[0]) << 4 | HexDigit(w[1])) & 0x7F);
      uint8_t b2 = static_cast<uint8_t>((HexDigit(w[2]) << 4 | HexDigit(w[3])) & 0x7F);
      bytes.push_back(b1);
      bytes.push_back(b2);
      if (bytes.size() > 1050) flush();
    }
    flush();
  }
}

// The rows of the channels in the mask (CaptionChannelMask) of an SCC text of field 1.
std::vector<CaptionRowOut> DecodedRows(const std::string& text, int nMode, uint32_t nChannelMask) {
  CCaptionRowCollector sink;
  CCapDecoder dec;
  dec.Init(nullptr, &sink, 1, nMode);
  dec.SetOptions(nChannelMask, false, false, false, false, false);
  dec.BeginDecoding();
  DecodeScc(text, nMode, dec, 0);
  dec.EndDecoding();
  return sink.m_rows;
}

std::string Utf8(const std::u16string& s) { return Utf16ToUtf8(s); }

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

struct RefLine {
  int row;
  std::string text;
  int col = -1;  // -1: not compared
  bool operator==(const RefLine& o) const {
    return row == o.row && text == o.text && (col < 0 || o.col < 0 || col == o.col);
  }
};
using Caption = std::vector<RefLine>;

std::ostream& operator<<(std::ostream& o, const RefLine& l) { return o << l.row << "," << l.col << ":" << l.text; }

// Our rows as captions: rows with one start time form a caption; each line with its screen row. With pModes,
// the display mode of each caption.
std::vector<Caption> Captions(const std::vector<CaptionRowOut>& rows, int nModeWanted,
                              std::vector<int>* pModes = nullptr) {
  std::vector<Caption> out;
  uint32_t last = UINT32_MAX;
  for (const CaptionRowOut& r : rows) {
    if (r.m_strText.empty()) continue;
    if (nModeWanted >= 0 && r.m_nDisplayMode != nModeWanted) continue;
    if (r.m_nStartFrame != last || out.empty()) {
      out.emplace_back();
      if (pModes) pModes->push_back(r.m_nDisplayMode);
    }
    last = r.m_nStartFrame;
    std::string t = Utf8(r.m_strText);
    size_t i = 0, k = 0;
    while (true) {
      size_t e = t.find('\r', i);
      out.back().push_back({r.m_vecLineRows[k], Trim(t.substr(i, e - i)), r.m_vecLineColumns[k]});
      ++k;
      if (e == std::string::npos) break;
      i = e + 1;
    }
  }
  return out;
}

TEST(Cea608Corpus, Plan9PopOnCaptionsMatchTheReferenceDecode) {
  std::string scc, ref;
  if (!ReadFile(CorpusPath("caption-inspector/Plan9fromOuterSpace.scc"), scc) ||
      !ReadFile(CorpusPath("caption-inspector/Plan9fromOuterSpace-C1.608"), ref))
    GTEST_SKIP() << "corpus not present";
  // Reference: "time - {RCL} {ENM} {R15:C4} ... "text" {R..} "text"": the row of a text is the first
  // row token after the previous text (later ones of a group are the reference's reading of spacing codes).
  std::vector<Caption> expected;
  std::istringstream in(ref);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find('"') == std::string::npos) continue;
    Caption cap;
    int row = 0, col = -1;
    bool bRowTaken = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '{' && line[i + 1] == 'R' && isdigit(static_cast<unsigned char>(line[i + 2]))) {
        if (!bRowTaken) {
          row = std::stoi(line.substr(i + 2));
          size_t c = line.find(":C", i);
          col = std::stoi(line.substr(c + 2));
        } else {
          col = -1;  // a transparent-space group: the reference counts it differently
        }
        bRowTaken = true;
      } else if (line[i] == '"') {
        size_t e = line.find('"', i + 1);
        cap.push_back({row, Trim(line.substr(i + 1, e - i - 1)), col});
        i = e;
        bRowTaken = false;
      }
    }
    expected.push_back(cap);
  }
  std::vector<Caption> got = Captions(DecodedRows(scc, TC_MODE_NTSC_DF, 0x001), 0);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "caption " << i;
}

// A small JSON reader for the reference decode (objects, arrays, strings, numbers, literals).
struct JValue {
  enum Kind { Null, Bool, Num, Str, Arr, Obj } kind = Null;
  double num = 0;
  bool b = false;
  std::string str;
  std::vector<JValue> arr;
  std::vector<std::pair<std::string, JValue>> obj;
  const JValue* Get(const std::string& k) const {
    for (auto& p : obj)
      if (p.first == k) return &p.second;
    return nullptr;
  }
};

struct JReader {
  const std::string& s;
  size_t i = 0;
  void Ws() {
    while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) ++i;
  }
  std::string Str() {
    std::string o;
    ++i;
    while (i < s.size() && s[i] != '"') {
      if (s[i] == '\\') {
        ++i;
        char c = s[i++];
        if (c == 'u') {
          unsigned v = std::stoul(s.substr(i, 4), nullptr, 16);
          i += 4;
          o += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(v)));
        } else {
          o += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        }
      } else {
        o += s[i++];
      }
    }
    ++i;
    return o;
  }
  JValue Value() {
    Ws();
    JValue v;
    if (s[i] == '{') {
      v.kind = JValue::Obj;
      ++i;
      Ws();
      while (s[i] != '}') {
        Ws();
        std::string k = Str();
        Ws();
        ++i;  // :
        v.obj.emplace_back(k, Value());
        Ws();
        if (s[i] == ',') ++i;
        Ws();
      }
      ++i;
    } else if (s[i] == '[') {
      v.kind = JValue::Arr;
      ++i;
      Ws();
      while (s[i] != ']') {
        v.arr.push_back(Value());
        Ws();
        if (s[i] == ',') ++i;
        Ws();
      }
      ++i;
    } else if (s[i] == '"') {
      v.kind = JValue::Str;
      v.str = Str();
    } else if (s.compare(i, 4, "null") == 0) {
      i += 4;
    } else if (s.compare(i, 4, "true") == 0) {
      v.kind = JValue::Bool;
      v.b = true;
      i += 4;
    } else if (s.compare(i, 5, "false") == 0) {
      v.kind = JValue::Bool;
      i += 5;
    } else {
      v.kind = JValue::Num;
      size_t n = 0;
      v.num = std::stod(s.substr(i, 32), &n);
      i += n;
    }
    return v;
  }
};

// Characters the reference shows differently from the 608 sets (it has no glyph for them).
std::string NormaliseReference(std::string t) {
  const std::pair<const char*, const char*> kMap[] = {{"\xE2\x80\x99", "'"}, {"\xE2\x93\x87", "\xC2\xAE"}, {"\xE2\x92\xB8", "\xC2\xA9"}};
  for (auto& m : kMap)
    for (size_t p; (p = t.find(m.first)) != std::string::npos;) t.replace(p, std::strlen(m.first), m.second);
  return t;
}
// The characters of a line without its spaces: the reference reads an attribute code or a transparent
// space as a space of its own or as none, this decoder a run of codes as one space and a transparent
// space as a space, so spacing is left out of the comparison; every other character is compared in order.
std::string Words(const std::string& t) {
  std::string o;
  for (char c : t)
    if (c != ' ') o += c;
  return o;
}

std::string NormaliseOurs(std::string t) {
  // the transparent-space symbol: the reference shows a space
  for (size_t p; (p = t.find("\xC2\xB6")) != std::string::npos;) t.replace(p, 2, " ");
  // bullet and the box corners: the reference writes "x"
  const char* kX[] = {"\xE2\x80\xA2", "\xE2\x94\x8C", "\xE2\x94\x90", "\xE2\x94\x94", "\xE2\x94\x98"};
  for (const char* x : kX)
    for (size_t p; (p = t.find(x)) != std::string::npos;) t.replace(p, std::strlen(x), "x");
  return t;
}

TEST(Cea608Corpus, AllFeaturesMatchTheReferenceDecode) {
  std::string scc, json;
  if (!ReadFile(CorpusPath("gst-closedcaption/608-all-features.scc"), scc) ||
      !ReadFile(CorpusPath("gst-closedcaption/608-all-features-unbuffered.json"), json))
    GTEST_SKIP() << "corpus not present";
  // Characters other than spaces are compared (see Words).
  // The reference lists every state of the display. A pop-on state is one caption; in the other modes a
  // line is complete when it leaves the screen (neither kept, grown nor rolled up one row).
  std::vector<std::string> expected;
  std::vector<RefLine> expectedPopOnRows;
  JReader r{json};
  std::vector<RefLine> prev;
  std::string prevMode;
  auto linesOf = [](const JValue& o) {
    std::vector<RefLine> v;
    for (const JValue& l : o.Get("lines")->arr) {
      std::string t;
      for (const JValue& c : l.Get("chunks")->arr) t += c.Get("text")->str;
      // Columns compare where the text begins (the reference counts leading spaces into the line).
      int lead = static_cast<int>(t.find_first_not_of(' ') == std::string::npos ? 0 : t.find_first_not_of(' '));
      v.push_back({static_cast<int>(l.Get("row")->num) + 1, Trim(NormaliseReference(t)),
                   static_cast<int>(l.Get("column")->num) + lead});
    }
    return v;
  };
  auto finalise = [&](const std::vector<RefLine>& now) {
    for (const RefLine& p : prev) {
      bool bGoesOn = false;
      for (const RefLine& n : now) {
        if (n.row == p.row && n.text.compare(0, p.text.size(), p.text) == 0) bGoesOn = true;
        if (n.text == p.text) bGoesOn = true;  // kept, rolled up or moved with its window
      }
      if (!bGoesOn && !p.text.empty()) expected.push_back(Words(p.text));
    }
  };
  while (true) {
    r.Ws();
    if (r.i >= json.size()) break;
    JValue o = r.Value();
    const JValue* m = o.Get("mode");
    std::string mode = m && m->kind == JValue::Str ? m->str : "";
    std::vector<RefLine> now = linesOf(o);
    if (prevMode != "PopOn") finalise(mode == "PopOn" ? std::vector<RefLine>() : now);
    if (mode == "PopOn") {
      for (const RefLine& l : now) {
        expected.push_back(Words(l.text));
        expectedPopOnRows.push_back({l.row, Words(l.text), l.col});
      }
      prev.clear();
    } else {
      prev = now;
    }
    prevMode = mode;
  }
  if (prevMode != "PopOn") finalise({});

  // The reference shows a paint-on state as the cells painted since the last Resume Direct Captioning. That
  // code erases no memory (EIA-608-B Annex B.7; 47 CFR 15.119 (f)(1)(x)), so each of our paint-on captions
  // holds the rows still on screen beside the painted ones: a line the caption before it held on the same row
  // is no new line. And where the word "pop-on" is painted over "POP-ON" in the pop-on caption on screen, the
  // line on screen is that caption's with the word changed.
  for (std::string& line : expected)
    if (line == "pop-on") line = "Here'sapop-oncaption...";
  const std::vector<CaptionRowOut> rows = DecodedRows(scc, TC_MODE_NTSC_DF, 0x001);
  std::vector<std::string> got;
  std::vector<RefLine> gotPopOnRows;
  std::vector<int> modes;
  const std::vector<Caption> captions = Captions(rows, -1, &modes);
  for (size_t k = 0; k < captions.size(); ++k)
    for (const RefLine& l : captions[k]) {
      if (modes[k] == 1 && k > 0 &&
          std::find(captions[k - 1].begin(), captions[k - 1].end(), RefLine{l.row, l.text}) != captions[k - 1].end())
        continue;
      got.push_back(Words(NormaliseOurs(l.text)));
    }
  for (const Caption& c : Captions(rows, 0))
    for (const RefLine& l : c) gotPopOnRows.push_back({l.row, Words(NormaliseOurs(l.text)), l.col});
  EXPECT_EQ(got, expected);
  EXPECT_EQ(gotPopOnRows, expectedPopOnRows);

  // CC2 of the same file: its own captions only.
  int nTagged = 0;
  for (const CaptionRowOut& row : DecodedRows(scc, TC_MODE_NTSC_DF, 0x002)) {
    std::string t = Utf8(row.m_strText);
    EXPECT_EQ(t.find("(CC1)"), std::string::npos) << t;
    if (t.find("(CC2)") != std::string::npos) ++nTagged;
  }
  EXPECT_GT(nTagged, 0);
}

// --- The words of every corpus SCC file against FFmpeg's decode ----------------------------------------
//
// `ffmpeg -i X.scc Y.srt` decodes field 1 into SubRip cues. Both decodes are compared as the stream of the
// words of their captions, in order: ours the words of every CC1 row, FFmpeg's the words of every cue
// without the lines it repeats of the cue before (a roll-up cue shows the whole window; its newest line is
// what is new). Spacing, line breaks and FFmpeg's markup are left out. Where the streams differ, a known
// fault of FFmpeg's listed for the file must explain the difference. Not faults, and allowed in every file:
//  - a character whose byte fails the parity check: FFmpeg shows a solid block, our decoder reads its seven
//    data bits; a block matches any character;
//  - FFmpeg writes no cue for the caption still on screen when the file ends: the words of our last
//    caption may be missing at the end of FFmpeg's stream.
enum class FfmpegFault {
  // Characters sent past column 32 are dropped; CEA-608 writes each into the last column, so the last
  // letter of the word differs.
  PastLastColumn,
  // A background attribute code does not replace the cell before it; CEA-608 backs over that cell (the
  // file sends a letter there, not the space it should), so our word is FFmpeg's less its last letter.
  BackgroundDoesNotBackUp,
  // Both caption channels of field 1 go into one track: the CC2 captions (their text starts "(CC2)") are
  // among the CC1 ones. Those cues are left out.
  BothDataChannels,
  // Four extended characters are mapped otherwise: 0x1226 to an acute accent, 0x1229 to a left quote,
  // 0x122A to a hyphen and 0x122D to a middle dot. Those characters compare alike.
  ExtendedCharacters,
  // Between `from` and `to` (seconds): a roll-up window keeps its rows where they were when the base row
  // moves (lines run together or come in the wrong order), and paint-on text written after a pop-on
  // caption is shown only with the next pop-on caption.
  RollUpAndPaintOnSection,
  // A paint-on caption is written only once it is erased; the file never erases, so FFmpeg has no cue.
  PaintOnNeverErased,
};

struct KnownFfmpegFault {
  const char* file;
  FfmpegFault fault;
  double from = 0, to = 0;
};

const KnownFfmpegFault kFfmpegFaults[] = {
    {"608-all-features.scc", FfmpegFault::PastLastColumn},
    {"608-all-features.scc", FfmpegFault::BothDataChannels},
    {"608-all-features.scc", FfmpegFault::ExtendedCharacters},
    {"608-all-features.scc", FfmpegFault::RollUpAndPaintOnSection, 178.0, 260.0},
    {"mix-rows-roll-up.scc", FfmpegFault::BackgroundDoesNotBackUp},
    {"paint-on.scc", FfmpegFault::PaintOnNeverErased},
    {"pop-on.scc", FfmpegFault::PastLastColumn},
};

struct TimedWord {
  std::u16string text;
  double seconds = 0;
  bool last = false;  // of our last caption
};

// FFmpeg's markup: font, italic, underline and bold tags, ASS override blocks ("{\an7}") and hard spaces.
std::u16string WithoutFfmpegMarkup(const std::u16string& line) {
  static const std::u16string kTags[] = {u"<i>", u"</i>", u"<u>", u"</u>", u"<b>", u"</b>", u"</font>"};
  std::u16string out;
  for (size_t i = 0; i < line.size();) {
    if (line.compare(i, 6, u"<font ") == 0 && line.find(u'>', i) != std::u16string::npos) {
      i = line.find(u'>', i) + 1;
      continue;
    }
    if (line.compare(i, 2, u"{\\") == 0 && line.find(u'}', i) != std::u16string::npos) {
      i = line.find(u'}', i) + 1;
      continue;
    }
    if (line.compare(i, 2, u"\\h") == 0) {
      out += u' ';
      i += 2;
      continue;
    }
    bool bTag = false;
    for (const auto& t : kTags)
      if (line.compare(i, t.size(), t) == 0) {
        i += t.size();
        bTag = true;
        break;
      }
    if (!bTag) out += line[i++];
  }
  return out;
}

void AppendWords(const std::u16string& text, double seconds, std::vector<TimedWord>& out) {
  std::u16string w;
  for (char16_t c : text + u' ') {
    // The caption apostrophe: FFmpeg writes a right single quote. Transparent spaces read as spaces.
    if (c == u'\u2019') c = u'\'';
    if (c == u' ' || c == u'\r' || c == u'\n' || c == u'\u00A0' || c == u'\u00B6') {
      if (!w.empty()) out.push_back({w, seconds});
      w.clear();
    } else {
      w += c;
    }
  }
}

// FFmpeg's SubRip cues: start time and lines without markup; the lines a cue repeats of the cue before go.
std::vector<TimedWord> FfmpegWords(const std::string& srt, bool bWithoutCc2) {
  std::vector<TimedWord> words;
  std::istringstream in(srt);
  std::string line;
  std::vector<std::u16string> prev, cue;
  double start = -1;
  auto endCue = [&] {
    if (start < 0) return;
    if (!(bWithoutCc2 && !cue.empty() && cue[0].rfind(u"(CC2)", 0) == 0)) {
      size_t k = 0;
      // A roll-up cue: the window before it, less its top row when it was full, and one new line.
      for (size_t n = std::min(prev.size(), cue.empty() ? 0 : cue.size() - 1); n > 0 && !k; --n)
        if (n == cue.size() - 1 && std::equal(prev.end() - static_cast<long>(n), prev.end(), cue.begin())) k = n;
      for (size_t i = k; i < cue.size(); ++i) AppendWords(cue[i], start, words);
      prev = cue;
    }
    cue.clear();
    start = -1;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      endCue();
      continue;
    }
    int h, m, sec, ms;
    if (start < 0 && std::sscanf(line.c_str(), "%d:%d:%d,%d -->", &h, &m, &sec, &ms) == 4) {
      start = h * 3600.0 + m * 60.0 + sec + ms / 1000.0;
      continue;
    }
    if (start < 0) continue;  // the cue number
    std::u16string t = WithoutFfmpegMarkup(Utf8ToUtf16(line));
    while (!t.empty() && t.back() == u' ') t.pop_back();
    cue.push_back(t.substr(std::min(t.find_first_not_of(u' '), t.size())));
  }
  endCue();
  return words;
}

std::vector<TimedWord> OurWords(const std::vector<CaptionRowOut>& rows, int nMode) {
  std::vector<TimedWord> words;
  uint32_t nLast = 0;
  for (const CaptionRowOut& r : rows)
    if (!r.m_strText.empty()) nLast = r.m_nStartFrame;
  for (const CaptionRowOut& r : rows) {
    const std::string tc = CTimecode(r.m_nStartFrame, nMode).GetText();
    int h = 0, m = 0, s = 0, f = 0;
    std::sscanf(tc.c_str(), "%d:%d:%d%*c%d", &h, &m, &s, &f);
    const size_t n = words.size();
    AppendWords(r.m_strText, h * 3600.0 + m * 60.0 + s + f / 30.0, words);
    for (size_t i = n; i < words.size(); ++i) words[i].last = r.m_nStartFrame == nLast;
  }
  return words;
}

bool SameWord(std::u16string a, std::u16string b, bool bExtended) {
  if (bExtended) {
    for (std::u16string* s : {&a, &b})
      for (char16_t& c : *s) {
        if (c == u'\u2018' || c == u'\u00B4') c = u'\'';
        if (c == u'\u2014') c = u'-';
        if (c == u'\u2022') c = u'\u00B7';
      }
  }
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && b[i] != u'\u2588') return false;
  return true;
}

// Where the two streams differ: the words of ours [i0, i1) against FFmpeg's [j0, j1).
struct Hunk {
  size_t i0, i1, j0, j1;
};

// A small diff: on a mismatch the nearest point where three words agree again (or both streams end).
std::vector<Hunk> DiffWords(const std::vector<TimedWord>& a, const std::vector<TimedWord>& b, bool bExtended) {
  auto agree = [&](size_t i, size_t j) {
    for (int k = 0; k < 3; ++k, ++i, ++j) {
      if (i >= a.size() || j >= b.size()) return i >= a.size() && j >= b.size();
      if (!SameWord(a[i].text, b[j].text, bExtended)) return false;
    }
    return true;
  };
  std::vector<Hunk> hunks;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && SameWord(a[i].text, b[j].text, bExtended)) {
      ++i, ++j;
      continue;
    }
    size_t di = a.size() - i, dj = b.size() - j;  // no agreement again: the rest differs
    for (size_t d = 1; d <= 400 && di + dj > d; ++d)
      for (size_t x = 0; x <= d; ++x)
        if (i + x <= a.size() && j + d - x <= b.size() && agree(i + x, j + d - x)) {
          di = x, dj = d - x;
          d = 401;
          break;
        }
    hunks.push_back({i, i + di, j, j + dj});
    i += di, j += dj;
  }
  return hunks;
}

TEST(Cea608Corpus, WordsOfEverySccFileMatchFfmpeg) {
  const std::string ffmpeg = testtools::FindProgram("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::filesystem::path root = QUILLO_CORPUS_DIR;
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not present";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".scc") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  const std::filesystem::path out = std::filesystem::path(QUILLO_BINARY_DIR) / "ffmpeg-words";
  std::filesystem::create_directories(out);
  for (const auto& scc : files) {
    SCOPED_TRACE(scc.string());
    const std::string name = scc.filename().string();
    auto has = [&](FfmpegFault f) -> const KnownFfmpegFault* {
      for (const KnownFfmpegFault& k : kFfmpegFaults)
        if (name == k.file && k.fault == f) return &k;
      return nullptr;
    };
    const std::filesystem::path srt = out / (scc.stem().string() + ".srt");
    ASSERT_EQ(testtools::Run({ffmpeg, "-v", "error", "-y", "-i", scc.string(), srt.string()},
                             (out / "ffmpeg.log").string()),
              0);
    std::string text;
    ASSERT_TRUE(ReadFile(scc.string(), text));
    const int nMode = text.find(';') != std::string::npos ? TC_MODE_NTSC_DF : TC_MODE_NTSC_NDF;
    const std::vector<TimedWord> ours = OurWords(DecodedRows(text, nMode, 0x001), nMode);
    const std::vector<TimedWord> theirs =
        FfmpegWords(testtools::ReadFile(srt), has(FfmpegFault::BothDataChannels) != nullptr);
    ASSERT_FALSE(ours.empty());
    const bool bExtended = has(FfmpegFault::ExtendedCharacters) != nullptr;
    int nExplained = 0;
    for (const Hunk& h : DiffWords(ours, theirs, bExtended)) {
      const size_t ni = h.i1 - h.i0, nj = h.j1 - h.j0;
      const std::u16string a = ni == 1 ? ours[h.i0].text : u"", b = nj == 1 ? theirs[h.j0].text : u"";
      bool bOk = false;
      // Our last caption, with nothing after it in FFmpeg's cues.
      if (nj == 0 && h.i1 == ours.size() && h.j1 == theirs.size())
        bOk = std::all_of(ours.begin() + static_cast<long>(h.i0), ours.end(), [](const TimedWord& w) { return w.last; });
      if (has(FfmpegFault::PaintOnNeverErased) && nj == 0) bOk = true;
      if (has(FfmpegFault::PastLastColumn) && ni == 1 && nj == 1 && a.size() == b.size() &&
          a.compare(0, a.size() - 1, b, 0, b.size() - 1) == 0)
        bOk = true;
      if (has(FfmpegFault::BackgroundDoesNotBackUp) && ni == 1 && nj == 1 && a.size() + 1 == b.size() &&
          b.compare(0, a.size(), a) == 0)
        bOk = true;
      if (const KnownFfmpegFault* k = has(FfmpegFault::RollUpAndPaintOnSection)) {
        auto inside = [&](const TimedWord& w) { return w.seconds >= k->from && w.seconds <= k->to; };
        if (std::all_of(ours.begin() + static_cast<long>(h.i0), ours.begin() + static_cast<long>(h.i1), inside) &&
            std::all_of(theirs.begin() + static_cast<long>(h.j0), theirs.begin() + static_cast<long>(h.j1), inside))
          bOk = true;
      }
      nExplained += bOk;
      std::string sa, sb;
      for (size_t i = h.i0; i < h.i1 && i < h.i0 + 12; ++i) sa += Utf16ToUtf8(ours[i].text) + " ";
      for (size_t j = h.j0; j < h.j1 && j < h.j0 + 12; ++j) sb += Utf16ToUtf8(theirs[j].text) + " ";
      EXPECT_TRUE(bOk) << "ours \"" << sa << "\" at " << (ni ? ours[h.i0].seconds : 0) << " s, ffmpeg's \"" << sb
                       << "\" at " << (nj ? theirs[h.j0].seconds : 0) << " s";
    }
    std::cout << name << ": " << ours.size() << " words, ffmpeg " << theirs.size() << ", " << nExplained
              << " differences that a listed fault of ffmpeg explains\n";
  }
}

// What FFmpeg misreads in a corpus file itself, so that a word of its reading of the file is not in its reading
// of our SCC export, which writes what the 608 rules make of the file:
//  - NoParityBits: the file's characters carry no parity bits; FFmpeg shows each of them that fails the check as
//    a block, which our export writes as the letter (the block stands for any character).
//  - PastLastColumn: a row runs past column 32; FFmpeg drops the characters past the edge, where each one
//    replaces the one in the last column (CEA-608), which is what our export writes: the word keeps its length
//    and differs in its last letter.
//  - Cc2InField1: FFmpeg reads the CC2 captions of field 1 into the CC1 track (their text starts "(CC2)"); our
//    export is of CC1. Those cues are left out of FFmpeg's reading of the file.
//  - ExtendedCharacters: FFmpeg maps four extended characters otherwise (see FfmpegFault); they compare alike.
//  - LinesRunTogether: where a roll-up window's base row moves, FFmpeg keeps its rows where they were, so a
//    line runs into the one written after it on that row: the word is two words of our export run together.
enum class InputMisread { NoParityBits, PastLastColumn, Cc2InField1, ExtendedCharacters, LinesRunTogether };

const std::pair<const char*, InputMisread> kInputMisreads[] = {
    {"paint-on.scc", InputMisread::NoParityBits},
    {"pop-on.scc", InputMisread::PastLastColumn},
    {"608-all-features.scc", InputMisread::Cc2InField1},
    {"608-all-features.scc", InputMisread::PastLastColumn},
    {"608-all-features.scc", InputMisread::ExtendedCharacters},
    {"608-all-features.scc", InputMisread::LinesRunTogether},
};

// FFmpeg's CC1 decode of field 1 ("-data_field first") of our SCC export of each corpus file holds every word
// of its decode of the file itself, but for what it misreads in the file (kInputMisreads).
TEST(Cea608Corpus, FfmpegReadsEveryWordOfTheFileInOurSccExport) {
  const std::string ffmpeg = testtools::FindProgram("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::filesystem::path root = QUILLO_CORPUS_DIR;
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not present";
  const std::filesystem::path quillo = std::filesystem::path(QUILLO_BINARY_DIR) / "quillo";
  if (!std::filesystem::exists(quillo)) GTEST_SKIP() << "the quillo executable is not built";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".scc") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  const std::filesystem::path out = std::filesystem::path(QUILLO_BINARY_DIR) / "ffmpeg-export-words";
  std::filesystem::create_directories(out);
  const std::string log = (out / "run.log").string();
  for (const auto& scc : files) {
    SCOPED_TRACE(scc.string());
    const std::string name = scc.filename().string();
    auto misreads = [&](InputMisread m) {
      return std::any_of(std::begin(kInputMisreads), std::end(kInputMisreads),
                         [&](const auto& k) { return name == k.first && k.second == m; });
    };
    const std::string exported = (out / name).string();
    const std::string fileSrt = (out / (scc.stem().string() + ".in.srt")).string();
    const std::string exportSrt = (out / (scc.stem().string() + ".out.srt")).string();
    ASSERT_EQ(testtools::Run({quillo.string(), "-ImportType=04", "-ImportFile=" + scc.string(), "-ExportType=04",
                              "-ExportOutFile=" + exported},
                             log),
              0);
    for (const auto& [in, srt] : {std::pair{scc.string(), fileSrt}, std::pair{exported, exportSrt}})
      ASSERT_EQ(testtools::Run({ffmpeg, "-v", "error", "-y", "-data_field", "first", "-i", in, srt}, log), 0);
    const std::vector<TimedWord> theirs =
        FfmpegWords(testtools::ReadFile(fileSrt), misreads(InputMisread::Cc2InField1));
    const std::vector<TimedWord> ours = FfmpegWords(testtools::ReadFile(exportSrt), false);
    const bool bExtended = misreads(InputMisread::ExtendedCharacters);
    std::set<std::u16string> exportWords;
    for (const TimedWord& w : ours) exportWords.insert(w.text);
    auto inExport = [&](const std::u16string& word) {
      if (exportWords.count(word)) return true;
      return std::any_of(exportWords.begin(), exportWords.end(),
                         [&](const std::u16string& e) { return SameWord(e, word, bExtended); });
    };
    std::set<std::u16string> checked;
    size_t nLost = 0, nExplained = 0;
    for (const TimedWord& t : theirs) {
      const std::u16string& word = t.text;
      if (!checked.insert(word).second || inExport(word)) continue;
      bool bOk = false;
      if (misreads(InputMisread::PastLastColumn))
        bOk = std::any_of(exportWords.begin(), exportWords.end(), [&](const std::u16string& e) {
          return e.size() == word.size() && e.compare(0, e.size() - 1, word, 0, word.size() - 1) == 0;
        });
      if (misreads(InputMisread::LinesRunTogether))
        for (size_t k = 1; k < word.size() && !bOk; ++k)
          bOk = inExport(word.substr(0, k)) && inExport(word.substr(k));
      ++nLost;
      nExplained += bOk;
      EXPECT_TRUE(bOk) << "FFmpeg reads \"" << Utf16ToUtf8(word) << "\" at " << t.seconds
                       << " s in the file, nowhere in our export";
    }
    std::cout << name << ": ffmpeg reads " << theirs.size() << " words in the file, " << ours.size()
              << " in our export; " << nLost << " of the file's not there, " << nExplained
              << " of them misread in the file\n";
  }
}

}  // namespace
