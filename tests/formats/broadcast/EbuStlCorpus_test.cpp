// EBU STL files read by us and by an independent reader (ttconv, Debian python3-ttconv): the public corpus
// files, and the files our writer makes of them and of a document of its own, converted to SubRip by both and
// compared cue by cue (texts with tags and white space removed, times within one frame).
//
// Both readers give one caption (cue) per screen state: subtitles that overlap, and the members of a
// cumulative set, show together. ttconv gives no cue for a subtitle whose out time is not after its in time,
// where ours shows it until the next one begins: the files with one are listed with the reason and not
// compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "../timedtext/TestTools.h"
#include "EbuStlTestUtil.h"
#include "tests/app/BatchTestUtil.h"

using namespace ebutest;
namespace fs = std::filesystem;

namespace {

struct Cue {
  int64_t startMs, endMs;
  std::string text;
};

// The text as compared: tags and all white space removed; U+00A7, which caption text holds as the music
// note, counts as the note; "$" and the currency sign count as one, as the readers differ on 0x24 and 0xA4
// (ours reads 0xA4 as "$" and 0x24 as the currency sign).
std::string Normalise(std::string s) {
  s = std::regex_replace(s, std::regex("<[^>]*>"), "");
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
  size_t p;
  while ((p = out.find("\xC2\xA7")) != std::string::npos) out.replace(p, 2, "\xE2\x99\xAA");
  while ((p = out.find("\xC2\xA4")) != std::string::npos) out.replace(p, 2, "$");
  return out;
}

std::vector<Cue> ReadSrt(const std::string& path) {
  std::string text = ReadWholeFile(path);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  text = std::regex_replace(text, std::regex("\r"), "");
  std::vector<Cue> cues;
  const std::regex time(R"((\d+):(\d\d):(\d\d),(\d\d\d) --> (\d+):(\d\d):(\d\d),(\d\d\d))");
  std::istringstream in(text);
  std::string line;
  Cue* cur = nullptr;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, time)) {
      auto ms = [&](int k) {
        return ((std::stoll(m[k]) * 60 + std::stoll(m[k + 1])) * 60 + std::stoll(m[k + 2])) * 1000 + std::stoll(m[k + 3]);
      };
      cues.push_back({ms(1), ms(5), ""});
      cur = &cues.back();
    } else if (line.empty()) {
      cur = nullptr;
    } else if (cur) {
      cur->text += line;
    }
  }
  for (Cue& c : cues) c.text = Normalise(c.text);
  // Cues without text are clear rows.
  std::erase_if(cues, [](const Cue& c) { return c.text.empty(); });
  return cues;
}

// What the comparison skips in a file, or empty.
std::string WhyNotCompared(const std::string& bytes) {
  if (bytes.size() < kEbuGsiSize) return "no header";
  const int fps = bytes.compare(3, 5, "STL25") == 0 ? 25 : bytes.compare(3, 5, "STL24") == 0 ? 24 : 30;
  bool first = true;
  int64_t in = 0, out = 0;
  for (size_t off = kEbuGsiSize; off + kEbuTtiSize <= bytes.size(); off += kEbuTtiSize) {
    const EbuTtiHeader h = EbuTtiHeader::Parse(reinterpret_cast<const uint8_t*>(bytes.data() + off));
    if (first) {
      in = ((h.TCI[0] * 60 + h.TCI[1]) * 60 + h.TCI[2]) * fps + h.TCI[3];
      out = ((h.TCO[0] * 60 + h.TCO[1]) * 60 + h.TCO[2]) * fps + h.TCO[3];
      first = false;
    }
    if (h.EBN != 0xFF) continue;
    first = true;
    if (out <= in) return "TCO not after TCI (ttconv gives no cue)";
  }
  return {};
}

int RateOf(const std::string& bytes) {
  if (bytes.compare(3, 5, "STL25") == 0) return 2;
  if (bytes.compare(3, 5, "STL24") == 0) return 3;
  return 1;
}

class CEbuStlCompare : public ::testing::Test {
protected:
  void SetUp() override {
    m_ttconv = testtools::FindProgram("ttconv");
    if (m_ttconv.empty()) GTEST_SKIP() << "ttconv not found (python3-ttconv)";
  }

  // Converts with both readers and compares; a frame of the file's rate is the time tolerance.
  void Compare(const std::string& stl, const std::string& name) {
    const std::string bytes = ReadWholeFile(stl);
    const int rate = RateOf(bytes);
    const std::string ours = m_dir / (name + ".ours.srt"), theirs = m_dir / (name + ".ttconv.srt");
    const QuilloRun run = RunQuillo({"-ImportType=76", "-ImportFile=" + stl, "-ExportType=65", "-ExportOutFile=" + ours,
                                     "-ExportVideoFrameRate=" + std::to_string(rate)},
                                    m_dir / "config");
    ASSERT_EQ(run.nExitCode, 0) << name << run.strErrors;
    ASSERT_EQ(testtools::Run({m_ttconv, "convert", "-i", stl, "-o", theirs, "--config",
                              R"({"stl_reader": {"program_start_tc": "00:00:00:00"}})"},
                             m_dir / "ttconv.log"),
              0)
        << name << ReadWholeFile(m_dir / "ttconv.log");
    const std::vector<Cue> a = ReadSrt(ours), b = ReadSrt(theirs);
    const int64_t frameMs = rate == 2 ? 40 : rate == 3 ? 42 : 34;
    ASSERT_EQ(a.size(), b.size()) << name;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text) << name << " cue " << i;
      EXPECT_LE(std::abs(a[i].startMs - b[i].startMs), frameMs) << name << " cue " << i;
      EXPECT_LE(std::abs(a[i].endMs - b[i].endMs), frameMs) << name << " cue " << i;
    }
    ++m_nCompared;
  }

  std::string m_ttconv;
  CScratchDir m_dir;
  int m_nCompared = 0;
};

std::vector<fs::path> CorpusStlFiles() {
  std::vector<fs::path> files;
  const char* env = std::getenv("QUILLO_CORPUS_DIR");
  const fs::path root = fs::path(env && *env ? env : QUILLO_CORPUS_DIR) / "ttconv" / "stl";
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".stl") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(CEbuStlCompare, CorpusFilesAndOurWritesOfThem) {
  const std::vector<fs::path> files = CorpusStlFiles();
  if (files.empty()) GTEST_SKIP() << "corpus not found";
  std::map<std::string, std::string> skipped;
  for (const fs::path& p : files) {
    const std::string bytes = ReadWholeFile(p.string());
    const std::string why = WhyNotCompared(bytes);
    const std::string name = p.parent_path().filename().string() + "_" + p.stem().string();
    if (!why.empty()) {
      skipped[name] = why;
      continue;
    }
    Compare(p.string(), name);
    // The file our writer makes of what we read.
    CQuilloDoc doc;
    ASSERT_EQ(Import(bytes, doc), 0) << name;
    std::string written;
    ASSERT_EQ(Export(doc, ExportOptions{}, written), 0) << name;
    const std::string ourFile = m_dir / (name + ".written.stl");
    WriteWholeFile(ourFile, written);
    Compare(ourFile, name + ".written");
  }
  for (const auto& [name, why] : skipped) std::cout << "not compared: " << name << ": " << why << "\n";
  // The corpus holds 55 files; these are the ones read differently by design.
  EXPECT_EQ(skipped.size(), 2u);
  EXPECT_GE(m_nCompared, 90);
}

TEST(EbuStlCorpus, BlankPaddedSubtitleCountImportsItsSubtitles) {
  const char* env = std::getenv("QUILLO_CORPUS_DIR");
  const fs::path p = fs::path(env && *env ? env : QUILLO_CORPUS_DIR) / "ttconv/stl/sandflow/contained_tti.stl";
  if (!fs::exists(p)) GTEST_SKIP() << "corpus not found";
  const std::string bytes = ReadWholeFile(p.string());
  ASSERT_EQ(bytes.substr(243, 5), "    2");
  CQuilloDoc doc;
  ASSERT_EQ(Import(bytes, doc), 0);
  std::vector<std::u16string> texts;
  for (int r = 1; r <= doc.GetRowCount(); ++r) texts.push_back(PlainText(doc, r));
  // "Subtitle Two" (3-5 s) shows inside "Subtitle One" (1-7 s): the rows of ttconv's three screen states.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Subtitle One", u"Subtitle One", u"Subtitle Two", u"Subtitle One",
                                                u""}));
}

TEST_F(CEbuStlCompare, DocumentsOfOurOwnInEveryMode) {
  struct Case {
    const char* name;
    int mode, dsc, doubleHeight, table;
  } cases[] = {{"pal_open", TC_MODE_PAL, 0, 0, 0}, {"ntsc_open", TC_MODE_NTSC_DF, 0, 0, 0},
               {"pal_teletext", TC_MODE_PAL, 1, 0, 0}, {"pal_double", TC_MODE_PAL, 1, 1, 0},
               {"film_open", TC_MODE_FILM, 0, 0, 0}, {"cyrillic", TC_MODE_PAL, 0, 0, 1}};
  for (const Case& c : cases) {
    CQuilloDoc doc;
    EmptyDoc(doc, c.mode);
    for (int i = 0; i < 40; ++i) {
      const int64_t fps = CTimecode::FramesPerSecondOf(c.mode);
      std::u16string text = c.table == 1 ? u"\u041F\u0440\u0438\u0432\u0435\u0442 " : u"Caf\u00E9 \u00BFs\u00ED? $5 ";
      text += std::u16string(1, char16_t(u'A' + i % 26));
      if (i % 3 == 0) text += u"\rsecond line of the subtitle";
      if (i % 7 == 0) text += std::u16string(130, u'x');  // more than one block
      AddRow(doc, CTimecode(fps * (3 * i + 1), c.mode).GetText(), text, i % 2 ? -2.0f : 0.0f);
      AddRow(doc, CTimecode(fps * (3 * i + 2), c.mode).GetText(), u"");
    }
    ExportOptions o;
    o.EbuStlSettings.DSC = c.dsc;
    o.EbuStlSettings.bDoubleHeight = static_cast<uint8_t>(c.doubleHeight);
    o.EbuStlSettings.CCT = static_cast<uint8_t>(c.table);
    std::string written;
    ASSERT_EQ(Export(doc, o, written), 0) << c.name;
    const std::string file = m_dir / (std::string(c.name) + ".stl");
    WriteWholeFile(file, written);
    Compare(file, c.name);
  }
}

}  // namespace
