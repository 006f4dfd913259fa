// The binary archive keeps the MFC byte conventions: little-endian values, the three string-length forms,
// the UTF-16 marker, the count form; and a load never reads past the end.
#include "platform/CArchive.h"
#include "platform/CAtomicFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Gives two uppercase digits per byte and no separators, so n bytes become 2n characters. The loop
// variable is unsigned because a negative plain char would be widened with its sign and print as
// FFFFFFxx.
std::string Hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

TEST(CArchive, IntegersAndFloatsAreLittleEndian) {
  CByteSink sink;
  CArchive ar(sink);
  ar.WriteWord(0x2729);
  ar.WriteLong(517);
  ar.WriteBool(true);
  ar.WriteFloat(-2.0f);
  ar.WriteShort(-1);
  // Each group is one write, low byte first: 517 is 0x205 and gives 05 02 00 00, a bool takes four
  // bytes, and -2.0f has the bits C0000000.
  EXPECT_EQ(Hex(sink.Bytes()), "2927" "05020000" "01000000" "000000C0" "FFFF");
}

struct StringCase {
  size_t nLength;
  const char* pszPrefixHex;  // the bytes before the characters
};

class ArchiveStringLength : public ::testing::TestWithParam<StringCase> {};

TEST_P(ArchiveStringLength, EightBitPrefixAndRoundTrip) {
  const StringCase& c = GetParam();
  std::string s(c.nLength, 'x');
  CByteSink sink;
  CArchive out(sink);
  out.WriteStringA(s);
  const std::string prefix = std::string(c.pszPrefixHex);
  // Two hex digits stand for one byte, so half the text's length is the prefix length in bytes.
  // The size check below then proves that nothing but the characters follows the prefix.
  EXPECT_EQ(Hex(sink.Bytes().substr(0, prefix.size() / 2)), prefix);
  EXPECT_EQ(sink.Size(), prefix.size() / 2 + c.nLength);
  CByteSource src(sink.Bytes());
  CArchive in(src);
  std::string back;
  ASSERT_TRUE(in.ReadStringA(back));
  EXPECT_EQ(back, s);
  // Nothing may be left over, or the next value in the same archive would be read from the wrong
  // place.
  EXPECT_EQ(src.Remaining(), 0u);
}

// The lengths sit on the edges of the forms. FF escapes the one-byte form, so 254 is its longest.
// In the two-byte form FFFE is taken by the UTF-16 marker, so 0xFFFD is the longest there and
// 0xFFFE already needs four bytes. 70000 is 0x11170, stored as 70 11 01 00.
INSTANTIATE_TEST_SUITE_P(Forms, ArchiveStringLength,
                         ::testing::Values(StringCase{0, "00"}, StringCase{254, "FE"}, StringCase{255, "FFFF00"},
                                           StringCase{0xFFFD, "FFFDFF"}, StringCase{0xFFFE, "FFFFFFFEFF0000"},
                                           StringCase{70000, "FFFFFF70110100"}));

TEST(CArchive, UnicodeStringHasTheMarker) {
  CByteSink sink;
  CArchive out(sink);
  out.WriteStringW(u"<Quillo Plus>");
  // FF FE FF is the marker, 0D the length of 13 and 3C 00 the first character. The length counts
  // UTF-16 units, not bytes.
  EXPECT_EQ(Hex(sink.Bytes().substr(0, 6)), "FFFEFF0D3C00");
  CByteSource src(sink.Bytes());
  CArchive in(src);
  std::u16string back;
  ASSERT_TRUE(in.ReadStringW(back));
  EXPECT_EQ(back, u"<Quillo Plus>");
}

TEST(CArchive, UnicodeLongStringAndEightBitReadAsUnicode) {
  // 300 units are too many for a one-byte length, so the marker is followed here by a longer
  // length form.
  std::u16string s(300, u'\u20AC');
  CByteSink sink;
  CArchive out(sink);
  out.WriteStringW(s);
  out.WriteStringA("\xA7");
  CByteSource src(sink.Bytes());
  CArchive in(src);
  std::u16string a, b;
  ASSERT_TRUE(in.ReadStringW(a));
  // An unmarked string is accepted by the wide read, and its byte A7 comes back as the unit 00A7.
  ASSERT_TRUE(in.ReadStringW(b));
  EXPECT_EQ(a, s);
  EXPECT_EQ(b, u"\u00A7");
  // A UTF-16 string is not read as bytes.
  CByteSource src2(sink.Bytes());
  CArchive in2(src2);
  std::string bytes;
  EXPECT_FALSE(in2.ReadStringA(bytes));
  EXPECT_TRUE(in2.Failed());
}

TEST(CArchive, CountForms) {
  for (uint64_t n : {0ull, 0xFFFEull, 0xFFFFull, 0x12345678ull}) {
    CByteSink sink;
    CArchive out(sink);
    out.WriteCount(n);
    // FFFF is the escape for the long count, so 0xFFFE still fits in two bytes while 0xFFFF takes
    // the escape plus four bytes.
    EXPECT_EQ(sink.Size(), n < 0xFFFF ? 2u : 6u) << n;
    CByteSource src(sink.Bytes());
    CArchive in(src);
    // Starts at a value that is not among the cases, so a read that left it alone could not pass
    // for the count 0.
    uint64_t back = 1;
    // With 0 as the second argument a count is accepted although no bytes follow it.
    ASSERT_TRUE(in.ReadCount(back, 0));
    EXPECT_EQ(back, n);
  }
}

TEST(CArchive, LengthsBeyondWhatIsLeftFailWithoutAllocating) {
  // A string claiming 4 GB and a count claiming more items than bytes left.
  const std::string huge = std::string("\xFF\xFF\xFF\xFE\xFF\xFF\xFF", 7) + "abc";
  CByteSource src(huge);
  CArchive in(src);
  std::string s;
  EXPECT_FALSE(in.ReadStringA(s));
  // The explicit size 2 keeps the zero byte, which would otherwise end the literal. The count is
  // 16, and at 4 bytes an item it would need 64 bytes where 10 are left.
  const std::string count = std::string("\x10\x00", 2) + std::string(10, 'x');
  CByteSource src2(count);
  CArchive in2(src2);
  uint64_t n = 0;
  EXPECT_FALSE(in2.ReadCount(n, 4));
  EXPECT_TRUE(in2.Failed());
  // Failure is sticky.
  uint8_t b;
  EXPECT_FALSE(in2.ReadByte(b));
}

TEST(CArchive, EveryTruncationOfAStringFails) {
  CByteSink sink;
  CArchive out(sink);
  out.WriteStringW(std::u16string(400, u'a'));
  // The cuts fall inside the marker, the length and the characters, odd ones in the middle of a
  // unit. The full size is left out because that read would succeed.
  for (size_t cut = 0; cut < sink.Size(); ++cut) {
    CByteSource src(sink.Bytes().data(), cut);
    CArchive in(src);
    std::u16string s;
    EXPECT_FALSE(in.ReadStringW(s)) << cut;
  }
}

class AtomicFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A folder named after the test keeps the tests of this fixture apart. It is emptied before
    // the test, so leftovers of an earlier run cannot change the file counts.
    m_dir = std::filesystem::path(QUILLO_BINARY_DIR) / "test-tmp" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_target = (m_dir / "doc.cap").string();
  }
  size_t FilesInDir() const {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(m_dir)) (void)e, ++n;
    return n;
  }
  std::filesystem::path m_dir;
  std::string m_target;
};

TEST_F(AtomicFileTest, CommitReplacesTheTarget) {
  ASSERT_TRUE(CAtomicFile::SaveWholeFile(m_target, "old"));
  {
    CAtomicFile f;
    ASSERT_TRUE(f.Open(m_target));
    ASSERT_TRUE(f.Write("new contents"));
    // The temporary file has to be in the target's folder: a rename cannot cross from one file
    // system to another.
    EXPECT_EQ(f.TempPath().substr(0, m_dir.string().size()), m_dir.string());
    ASSERT_TRUE(f.Commit());
  }
  std::string back;
  ASSERT_TRUE(ReadWholeFile(m_target, back));
  EXPECT_EQ(back, "new contents");
  // Only the target is left, so the temporary file was renamed and not copied.
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(AtomicFileTest, DestructorWithoutCommitLeavesTheOldFile) {
  ASSERT_TRUE(CAtomicFile::SaveWholeFile(m_target, "old"));
  {
    CAtomicFile f;
    ASSERT_TRUE(f.Open(m_target));
    ASSERT_TRUE(f.Write("half written"));
  }
  std::string back;
  ASSERT_TRUE(ReadWholeFile(m_target, back));
  EXPECT_EQ(back, "old");
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(AtomicFileTest, ReplacedFileKeepsItsPermissions) {
  namespace fs = std::filesystem;
  // Two different modes, 0600 and 0744, so that no single fixed mode for new files could satisfy
  // both passes.
  for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                         fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read}) {
    ASSERT_TRUE(CAtomicFile::SaveWholeFile(m_target, "old"));
    fs::permissions(m_target, mode);
    ASSERT_TRUE(CAtomicFile::SaveWholeFile(m_target, "new"));
    EXPECT_EQ(fs::status(m_target).permissions() & fs::perms::mask, mode);
  }
}

TEST_F(AtomicFileTest, AFailedRenameLeavesNoTemporaryFile) {
  // The target is a folder that is not empty: the rename over it fails.
  const std::filesystem::path folder = m_dir / "taken";
  std::filesystem::create_directories(folder / "inside");
  std::string err;
  EXPECT_FALSE(CAtomicFile::SaveWholeFile(folder.string(), "bytes", &err));
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
  // The one entry is the folder itself; a temporary file left beside it would make two.
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(AtomicFileTest, MissingFolderAndMissingFileFail) {
  CAtomicFile f;
  EXPECT_FALSE(f.Open((m_dir / "no" / "such" / "doc.cap").string()));
  EXPECT_FALSE(f.LastError().empty());
  std::string out = "kept", err;
  EXPECT_FALSE(ReadWholeFile((m_dir / "absent").string(), out, &err));
  // A failed read leaves the caller's string as it was.
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(err.empty());
}

}  // namespace
