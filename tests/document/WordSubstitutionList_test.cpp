// The word substitution list: entry texts, the list file both ways, the live lists and the normal
// substitution over a document's rows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/CGridData.h"
#include "document/CQuilloDoc.h"
#include "document/CWordSubstitutionList.h"
#include "document/RichTextHelpers.h"
#include "platform/CAtomicFile.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

using Entry = CWordSubstitutionList::Entry;

std::vector<std::string> EntriesUtf8(const CWordSubstitutionList& list) {
  std::vector<std::string> out;
  for (const std::u16string& e : list.Entries()) out.push_back(Utf16ToUtf8(e));
  return out;
}

CWordSubstitutionList ParsedList(const std::string& bytes, CWordSubstitutionList::LoadResult* pResult = nullptr) {
  CWordSubstitutionList list(std::string{});
  CWordSubstitutionList::LoadResult r = list.Parse(bytes);
  if (pResult) *pResult = r;
  return list;
}

class CCollectingReporter : public CSilentReporter {
public:
  void Message(const std::string& text, ReportIcon icon) override {
    m_messages.push_back(text);
    m_icons.push_back(icon);
  }
  std::string StringText(int id) const override { return id == 9608 ? "Error opening the file." : ""; }
  std::vector<std::string> m_messages;
  std::vector<ReportIcon> m_icons;
};

class ScratchFolder {
public:
  ScratchFolder() {
    std::string tmpl = (fs::temp_directory_path() / "quillo-words-XXXXXX").string();
    m_path = ::mkdtemp(tmpl.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  std::string operator/(const char* name) const { return (m_path / name).string(); }

private:
  fs::path m_path;
};

TEST(WordSubstitutionEntry, ParseAndFormatTable) {
  struct {
    const char* line;
    const char* canonical;
    bool whole, noNorm, noLive;
  } cases[] = {
      {"a\tb", "a\tb", false, false, false},
      {"a", "a\t", false, false, false},  // no TAB: empty replacement, saved with a trailing TAB
      {"", "\t", false, false, false},    // empty line: empty find and replacement
      {"a\t", "a\t", false, false, false},
      {"a\tb\tMatchWholeWord", "a\tb\tMatchWholeWord", true, false, false},
      // Flag words in any case and order, with text around them; further TABs dropped.
      {"a\tb\txx nolive yy\tMATCHWHOLEWORD zz", "a\tb\tMatchWholeWord, NoLive", true, false, true},
      {"a\tb\tNoLive, NoNorm, MatchWholeWord", "a\tb\tMatchWholeWord, NoNorm, NoLive", true, true, true},
      {"a\t\tnonorm", "a\t\tNoNorm", false, true, false},
      {"a\tb\tunknown", "a\tb", false, false, false},  // no flag set: no flags part
  };
  for (const auto& c : cases) {
    const Entry e = CWordSubstitutionList::ParseEntry(Utf8ToUtf16(c.line));
    EXPECT_EQ(e.bMatchWholeWord, c.whole) << c.line;
    EXPECT_EQ(e.bNoNorm, c.noNorm) << c.line;
    EXPECT_EQ(e.bNoLive, c.noLive) << c.line;
    EXPECT_EQ(Utf16ToUtf8(CWordSubstitutionList::FormatEntry(e)), c.canonical) << c.line;
  }
}

TEST(WordSubstitutionFile, LineEndsAllReadTheSame) {
  const std::vector<std::string> expected = {"a\tb", "c\td"};
  for (const char* end : {"\n", "\r", "\r\n"}) {
    const std::string body = std::string("a\tb") + end + "c\td" + end;
    EXPECT_EQ(EntriesUtf8(ParsedList(body)), expected) << "line end " << int(end[0]);
    EXPECT_EQ(EntriesUtf8(ParsedList("\xEF\xBB\xBF" + body)), expected) << "with mark, line end " << int(end[0]);
  }
  // A last line without a line end is an entry too (of a file of one line, of fewer than three bytes, after
  // a byte-order mark); an empty line is an entry.
  const struct {
    const char* bytes;
    std::vector<std::string> entries;
  } unterminated[] = {
      {"a\tb\r\nc\td", {"a\tb", "c\td"}},
      {"cat\tdog", {"cat\tdog"}},
      {"ab", {"ab\t"}},
      {"\xEF\xBB\xBF" "cat\tdog", {"cat\tdog"}},
      {"a\tb\r", {"a\tb"}},
  };
  for (const auto& c : unterminated) EXPECT_EQ(EntriesUtf8(ParsedList(c.bytes)), c.entries) << c.bytes;
  EXPECT_EQ(EntriesUtf8(ParsedList("a\tb\r\n\r\nc\td\r\n")), (std::vector<std::string>{"a\tb", "\t", "c\td"}));
  // CR CR LF: an empty line between; LF LF: likewise.
  EXPECT_EQ(EntriesUtf8(ParsedList("a\r\r\nb\n\nc\n")), (std::vector<std::string>{"a\t", "\t", "b\t", "\t", "c\t"}));
}

TEST(WordSubstitutionFile, EncodingsTable) {
  struct {
    const char* name;
    std::string bytes;
    std::u16string find;
  } cases[] = {
      {"1252 euro", std::string("\x80\tx\r\n"), u"\u20AC"},
      {"1252 e acute", std::string("caf\xE9\tx\r\n"), u"caf\u00E9"},
      {"1252 undefined byte keeps its value", std::string("\x81\tx\r\n"), u"\u0081"},
      {"UTF-8 stray byte keeps its value", std::string("\xEF\xBB\xBF\x80\tx\r\n"), u"\u0080"},
      {"UTF-8 two bytes", std::string("\xEF\xBB\xBF" "caf\xC3\xA9\tx\r\n"), u"caf\u00E9"},
      {"UTF-8 three bytes", std::string("\xEF\xBB\xBF\xE2\x82\xAC\tx\r\n"), u"\u20AC"},
      {"UTF-8 sequence cut short", std::string("\xEF\xBB\xBF\xE2\x82\tx\r\n"), u"\u00E2\u0082"},
      // A character beyond the 16-bit range is kept (as a surrogate pair), not turned into a blank.
      {"UTF-8 four bytes", std::string("\xEF\xBB\xBF\xF0\x9F\x98\x80\tx\r\n"), u"\U0001F600"},
      {"mark alone is not the 1252 text", std::string("\xEF\xBB\xBF"), u""},
      {"two bytes only", std::string("a\n"), u"a"},
  };
  for (const auto& c : cases) {
    const CWordSubstitutionList list = ParsedList(c.bytes);
    if (c.find.empty()) {
      EXPECT_EQ(list.GetCount(), 0) << c.name;
      continue;
    }
    ASSERT_EQ(list.GetCount(), 1) << c.name;
    EXPECT_EQ(CWordSubstitutionList::ParseEntry(list.GetEntry(0)).strFind, c.find) << c.name;
  }
}

TEST(WordSubstitutionFile, SavedBytesAndRoundTrip) {
  CWordSubstitutionList list(std::string{});
  list.Add({u"caf\u00E9", u"\u20AC", true, false, true});
  list.Add({u"a", u"", false, true, false});
  list.Add({u"\U0001F600", u"smile", false, false, false});
  const std::string expected =
      "\xEF\xBB\xBF"
      "caf\xC3\xA9\t\xE2\x82\xAC\tMatchWholeWord, NoLive\r\n"
      "a\t\tNoNorm\r\n"
      "\xF0\x9F\x98\x80\tsmile\r\n";
  EXPECT_EQ(list.Serialize(), expected);
  ScratchFolder dir;
  const std::string path = dir / "words.txt";
  ASSERT_EQ(list.Save(path, nullptr), 0);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, expected);
  CWordSubstitutionList back(std::string{});
  EXPECT_EQ(back.Load(path, nullptr, true).nError, 0);
  EXPECT_EQ(back.Entries(), list.Entries());

  // An empty list writes an empty file, which loads as an empty list without an error.
  CWordSubstitutionList empty(std::string{});
  ASSERT_EQ(empty.Save(path, nullptr), 0);
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(back.Load(path, nullptr, true).nError, 0);
  EXPECT_EQ(back.GetCount(), 0);
}

TEST(WordSubstitutionFile, OverlongLineStopsTheReadingWithAMessage) {
  // Every byte counts for its line, the line end included; the LF of a CR LF counts for the line after
  // it. So after a CR LF line 2998 characters and the CR make 3000 bytes: the longest line that loads.
  const std::string fits(2998, 'x');
  const std::string tooLong(3000, 'y');
  CWordSubstitutionList::LoadResult r;
  CWordSubstitutionList list = ParsedList("a\tb\r\n" + fits + "\r\n" + tooLong + "\r\nc\td\r\n", &r);
  EXPECT_EQ(r.nError, 0);
  EXPECT_EQ(r.nLongLine, 3);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetEntry(1), Utf8ToUtf16(fits + "\t"));

  // Through Load: the earlier entries replaced, the message names the line.
  ScratchFolder dir;
  const std::string path = dir / "long.txt";
  ASSERT_TRUE(CAtomicFile::SaveWholeFile(path, "a\tb\n" + tooLong + "\nc\td\n"));
  CWordSubstitutionList loaded(std::string{});
  loaded.Add({u"old", u"entry", false, false, false});
  CCollectingReporter reporter;
  EXPECT_EQ(loaded.Load(path, &reporter, false).nError, 0);
  EXPECT_EQ(EntriesUtf8(loaded), std::vector<std::string>{"a\tb"});
  ASSERT_EQ(reporter.m_messages.size(), 1u);
  EXPECT_NE(reporter.m_messages[0].find("Line 2"), std::string::npos) << reporter.m_messages[0];
}

TEST(WordSubstitutionFile, MissingFileKeepsTheListAndShowsOnlyWhenAsked) {
  ScratchFolder dir;
  CWordSubstitutionList list(std::string{});
  list.Add({u"keep", u"me", false, false, false});
  CCollectingReporter reporter;
  EXPECT_EQ(list.Load(dir / "none.txt", &reporter, false).nError, CWordSubstitutionList::ErrOpen);
  EXPECT_TRUE(reporter.m_messages.empty());
  EXPECT_EQ(list.Load(dir / "none.txt", &reporter, true).nError, CWordSubstitutionList::ErrOpen);
  ASSERT_EQ(reporter.m_messages.size(), 1u);
  EXPECT_EQ(reporter.m_messages[0], "Error: 9608\n\nError opening the file.");
  EXPECT_EQ(list.GetCount(), 1);
  // A folder that cannot hold the file: the create error, shown, the old file untouched.
  EXPECT_EQ(list.Save(dir / "no/such/folder/w.txt", &reporter), CWordSubstitutionList::ErrCreate);
  EXPECT_EQ(reporter.m_messages.size(), 2u);
}

TEST(WordSubstitutionFile, DefaultFileAndInstallationFallback) {
  ScratchFolder dir;
  fs::create_directories(dir / "install");
  fs::create_directories(dir / "docs");
  const std::string docsFile = dir / "docs/ZivAvuvUdezuradozeza.dat";
  CWordSubstitutionList list(docsFile);
  list.SetInstallationFolder(dir / "install");
  ASSERT_TRUE(CAtomicFile::SaveWholeFile(dir / "install/ZivAvuvUdezuradozeza.dat", "inst\tx\r\n"));
  // Read from the installation folder until the first save; then from the documents folder.
  EXPECT_EQ(list.Load({}, nullptr, false).nError, 0);
  EXPECT_EQ(EntriesUtf8(list), std::vector<std::string>{"inst\tx"});
  list.Add({u"mine", u"y", false, false, false});
  ASSERT_EQ(list.Save({}, nullptr), 0);
  EXPECT_TRUE(fs::exists(docsFile));
  CWordSubstitutionList again(docsFile);
  again.SetInstallationFolder(dir / "install");
  EXPECT_EQ(again.Load({}, nullptr, false).nError, 0);
  EXPECT_EQ(again.GetCount(), 2);
}

TEST(WordSubstitutionFile, AtMostMaxEntries) {
  std::string bytes;
  for (int i = 0; i < CWordSubstitutionList::MaxWordSubstitutions + 5; ++i) bytes += "w" + std::to_string(i) + "\tx\n";
  CWordSubstitutionList list = ParsedList(bytes);
  EXPECT_EQ(list.GetCount(), CWordSubstitutionList::MaxWordSubstitutions);
  EXPECT_FALSE(list.Add({u"one", u"more", false, false, false}));
}

TEST(WordSubstitutionLive, ListsAndLookup) {
  CWordSubstitutionList list = ParsedList(
      "teh\tthe\n"
      "empty\t\n"
      "nolive\tx\tNoLive\n"
      "\tnofind\n"
      "whole\tWHOLE\tMatchWholeWord, NoNorm\n"
      "teh\tsecond\n");
  list.BuildLiveLists();
  std::u16string out = u"stale";
  EXPECT_TRUE(list.LookupLive(u"teh", out));
  EXPECT_EQ(out, u"the");  // the first entry in order
  EXPECT_TRUE(list.LookupLive(u"whole", out));
  EXPECT_EQ(out, u"WHOLE");
  for (const char16_t* word : {u"empty", u"nolive", u"", u"Teh", u"te"}) {
    EXPECT_FALSE(list.LookupLive(word, out)) << Utf16ToUtf8(word);
    EXPECT_TRUE(out.empty());
  }
}

class NormalSubstitution : public ::testing::Test {
protected:
  void SetRows(const std::vector<std::string>& rtf) {
    m_doc.GetProgram()->RemoveAllRows();
    for (size_t i = 0; i < rtf.size(); ++i) {
      ASSERT_NE(m_doc.AddRow(), nullptr);
      if (!rtf[i].empty()) {
        ASSERT_TRUE(m_doc.SetRowText(static_cast<int>(i) + 1, rtf[i]));
      }
    }
  }
  std::string Plain(int row) {
    std::string rtf;
    m_doc.GetRowText(row, rtf);
    return Utf16ToUtf8(RtfToPlainText(rtf));
  }
  CQuilloDoc m_doc;
};

TEST_F(NormalSubstitution, OrderFlagsCaseAndWholeWords) {
  CWordSubstitutionList list = ParsedList(
      "cat\tdog\n"                      // shorter: runs after "cats"
      "cats\tfelines\n"
      "on\tON\tMatchWholeWord\n"
      "skip\tSKIPPED\tNoNorm\n"
      "aa\ta\n");                       // the search goes on after each replacement
  SetRows({"{\\rtf1 cats and a cat on the onion skip}", "", "{\\rtf1 Cat aaaa}"});
  EXPECT_EQ(ApplyWordSubstitution(m_doc, list, true), 2);
  EXPECT_EQ(Plain(1), "felines and a dog ON the onion skip");
  EXPECT_EQ(Plain(2), "");
  EXPECT_EQ(Plain(3), "Cat aa");
  // Without match case "Cat" is found too.
  SetRows({"{\\rtf1 Cat CATS}"});
  EXPECT_EQ(ApplyWordSubstitution(m_doc, list, false), 1);
  EXPECT_EQ(Plain(1), "dog felines");
}

TEST_F(NormalSubstitution, ReplacementKeepsTheLookOfTheText) {
  CWordSubstitutionList list = ParsedList("teh\tthe\nbad\t\n");
  SetRows({"{\\rtf1 a {\\i teh} bad word}"});
  EXPECT_EQ(ApplyWordSubstitution(m_doc, list, false), 1);
  EXPECT_EQ(Plain(1), "a the  word");
  std::string rtf;
  m_doc.GetRowText(1, rtf);
  EXPECT_NE(rtf.find("\\i"), std::string::npos) << rtf;
  EXPECT_TRUE(m_doc.IsModified());
}

}  // namespace
