// The 608 decoder against independent decodes of public sample files: every caption's text, line by
// line, and the rows where the reference states them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "codec/CCapDecoder.h"
#include "platform/CAtomicFile.h"
#include "document/CTimecode.h"
#include "platform/TextEncoding.h"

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

// Our rows as captions: rows with one start time form a caption; each line with its screen row.
std::vector<Caption> Captions(const std::vector<CaptionRowOut>& rows, int nModeWanted) {
  std::vector<Caption> out;
  uint32_t last = UINT32_MAX;
  for (const CaptionRowOut& r : rows) {
    if (r.m_strText.empty()) continue;
    if (nModeWanted >= 0 && r.m_nDisplayMode != nModeWanted) continue;
    if (r.m_nStartFrame != last || out.empty()) out.emplace_back();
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
  CCaptionRowCollector sink;
  CCapDecoder dec;
  dec.Init(nullptr, &sink, 1, TC_MODE_NTSC_DF);
  dec.SetOptions(0x001, false, false, false, false, false);
  dec.BeginDecoding();
  DecodeScc(scc, TC_MODE_NTSC_DF, dec, 0);
  dec.EndDecoding();
  std::vector<Caption> got = Captions(sink.m_rows, 0);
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

  CCaptionRowCollector sink;
  CCapDecoder dec;
  dec.Init(nullptr, &sink, 1, TC_MODE_NTSC_DF);
  dec.SetOptions(0x001, false, false, false, false, false);
  dec.BeginDecoding();
  DecodeScc(scc, TC_MODE_NTSC_DF, dec, 0);
  dec.EndDecoding();
  std::vector<std::string> got;
  std::vector<RefLine> gotPopOnRows;
  for (const Caption& c : Captions(sink.m_rows, -1))
    for (const RefLine& l : c) got.push_back(Words(NormaliseOurs(l.text)));
  for (const Caption& c : Captions(sink.m_rows, 0))
    for (const RefLine& l : c) gotPopOnRows.push_back({l.row, Words(NormaliseOurs(l.text)), l.col});
  EXPECT_EQ(got, expected);
  EXPECT_EQ(gotPopOnRows, expectedPopOnRows);

  // CC2 of the same file: its own captions only.
  CCaptionRowCollector sink2;
  CCapDecoder dec2;
  dec2.Init(nullptr, &sink2, 1, TC_MODE_NTSC_DF);
  dec2.SetOptions(0x002, false, false, false, false, false);
  dec2.BeginDecoding();
  DecodeScc(scc, TC_MODE_NTSC_DF, dec2, 0);
  dec2.EndDecoding();
  int nTagged = 0;
  for (const CaptionRowOut& row : sink2.m_rows) {
    std::string t = Utf8(row.m_strText);
    EXPECT_EQ(t.find("(CC1)"), std::string::npos) << t;
    if (t.find("(CC2)") != std::string::npos) ++nTagged;
  }
  EXPECT_GT(nTagged, 0);
}

}  // namespace
