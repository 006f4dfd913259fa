// The captions of the corpus video's reference decodes (caption-inspector) and of a document, as sorted
// word lists, so an import can be held against the independent decodes beside the video.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/formats/broadcast/CaptionDataTestUtil.h"

namespace corpusref {

inline const std::string kDir = std::string(QUILLO_CORPUS_DIR) + "/caption-inspector/";

// The sorted words of a caption (extended characters make it "?": the reference does not draw them).
inline std::string Words(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return "?";
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  std::sort(w.begin(), w.end());
  std::string out;
  for (const std::string& s : w) out += s + " ";
  return out;
}

// The quoted texts of a reference line.
inline std::string QuotedText(const std::string& line) {
  std::string text;
  for (size_t i = line.find('"'); i != std::string::npos; i = line.find('"', i + 1)) {
    size_t e = line.find("\" {", i + 1);
    if (e == std::string::npos) e = line.rfind('"');
    if (e <= i) break;
    text += line.substr(i + 1, e - i - 1) + " ";
    i = e;
  }
  return text;
}

// 608 reference: the caption loaded when an end of caption comes. 708: each line that writes text.
inline std::vector<std::string> Reference(const std::string& file, bool b608) {
  std::vector<std::string> out;
  std::ifstream in(kDir + file);
  std::string loaded;
  for (std::string line; std::getline(in, line);) {
    if (b608) {
      if (line.size() < 15 || line[2] != ':') continue;
      if (line.find("{EOC}") != std::string::npos && !loaded.empty()) {
        out.push_back(Words(loaded));
        loaded.clear();
      }
      if (line.find('"') != std::string::npos) loaded = QuotedText(line);
    } else if (line.find('"') != std::string::npos) {
      out.push_back(Words(QuotedText(line)));
    }
  }
  return out;
}

// The document's captions: rows with one start time form one.
inline std::vector<std::string> DocCaptions(const CQuilloDoc& doc) {
  std::vector<std::string> out;
  std::string last = "-";
  for (const auto& [text, start] : capdata::TextRows(doc)) {
    std::string t = text;
    std::replace(t.begin(), t.end(), '|', ' ');
    if (start != last || out.empty()) out.emplace_back();
    last = start;
    out.back() += t + " ";
  }
  for (std::string& c : out) c = Words(c);
  return out;
}

inline void ExpectSame(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  ASSERT_GE(want.size(), 10u);
  std::string a, b;
  for (const std::string& s : got) a += s + "\n";
  for (const std::string& s : want) b += s + "\n";
  ASSERT_EQ(got.size(), want.size()) << a << "----\n" << b;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != "?" && want[i] != "?") {
      EXPECT_EQ(got[i], want[i]) << "caption " << i;
    }
}

// The captions an import of CC1 (b608) or of 708 service 1 gives: the reference's heading line carries the
// text of the first packets, and its last line an empty text; as the 708 decoder's own corpus test reads
// the reference, neither is a caption (the decoder fed the original video's cc_data directly gives the same
// twelve captions).
inline std::vector<std::string> ReferenceAsImported(bool b608) {
  std::vector<std::string> want =
      Reference(b608 ? "BigBuckBunny_256x144-24fps-C1.608" : "BigBuckBunny_256x144-24fps-S1.708", b608);
  if (!b608) {
    while (!want.empty() && want.back().empty()) want.pop_back();
    if (!want.empty()) want.erase(want.begin());
  }
  return want;
}

}  // namespace corpusref
