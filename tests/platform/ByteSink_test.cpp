// The spooling byte sink: an output of several blocks reaches the file whole and nothing else is left beside
// it; an output not saved leaves no trace; the path handed to a library works for both kinds of sink.
#include "platform/ByteIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ByteSinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_dir = fs::path(QUILLO_BINARY_DIR) / "test-tmp" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string P(const std::string& name) const { return (m_dir / name).string(); }
  static std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), {})); }
  fs::path m_dir;
};

// Bytes of a pattern that shows a block lost, doubled or out of order.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
  return s;
}

TEST_F(ByteSinkTest, SpooledOutputArrivesWholeAndHoldsLittleMemory) {
  const std::string expected = Pattern((size_t(5) << 20) + 321);
  CByteSink sink;
  ASSERT_TRUE(sink.SpoolTo(P("out.bin")));
  size_t most = 0;
  for (size_t i = 0; i < expected.size();) {
    const size_t n = std::min<size_t>(expected.size() - i, 1 + (i % 70000));
    if (n == 1) sink.WriteByte(static_cast<uint8_t>(expected[i]));
    else sink.Write(expected.data() + i, n);
    i += n;
    most = std::max(most, sink.Bytes().size());
  }
  EXPECT_EQ(sink.Size(), expected.size());
  EXPECT_LT(most, size_t(2) << 20);
  EXPECT_FALSE(fs::exists(P("out.bin")));  // nothing in place before the save
  std::string why;
  ASSERT_TRUE(sink.SaveAs(P("out.bin"), &why)) << why;
  EXPECT_EQ(Contents(P("out.bin")), expected);
  EXPECT_EQ(Entries(), 1u);
}

// A writer that hands over its whole output in one piece: the piece goes to the file behind what is held,
// and the sink never holds a copy of it.
TEST_F(ByteSinkTest, LargeWritesPassStraightToTheSpool) {
  const std::string expected = Pattern((size_t(3) << 20) + 77);
  CByteSink sink;
  ASSERT_TRUE(sink.SpoolTo(P("big.bin")));
  sink.Write(expected.data(), 100);
  sink.Write(expected.data() + 100, expected.size() - 200);
  EXPECT_LT(sink.Bytes().capacity(), size_t(1) << 20);
  sink.Write(expected.data() + expected.size() - 100, 100);
  EXPECT_EQ(sink.Size(), expected.size());
  ASSERT_TRUE(sink.SaveAs(P("big.bin")));
  EXPECT_EQ(Contents(P("big.bin")), expected);
}

// The save of a movie copy does not wait for the disk, and is still a save: the old file stays under its name
// until the new one is whole, which then replaces it with nothing left beside it; an unsaved one leaves the old.
TEST_F(ByteSinkTest, SaveWithoutTheFlushStillReplacesTheFileWhole) {
  std::ofstream(P("movie.ts")) << "old";
  const std::string expected = Pattern((size_t(9) << 20) + 5);
  {
    CByteSink sink;
    ASSERT_TRUE(sink.SpoolTo(P("movie.ts")));
    sink.CommitWithoutFlush();
    sink.Write(expected);
  }
  EXPECT_EQ(Contents(P("movie.ts")), "old");
  EXPECT_EQ(Entries(), 1u);
  CByteSink sink;
  ASSERT_TRUE(sink.SpoolTo(P("movie.ts")));
  sink.CommitWithoutFlush();
  sink.Write(expected.data(), expected.size() / 2);
  EXPECT_EQ(Contents(P("movie.ts")), "old");
  sink.Write(expected.data() + expected.size() / 2, expected.size() - expected.size() / 2);
  std::string why;
  ASSERT_TRUE(sink.SaveAs(P("movie.ts"), &why)) << why;
  EXPECT_EQ(Contents(P("movie.ts")), expected);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(ByteSinkTest, UnsavedOrMisdirectedOutputLeavesNothing) {
  std::ofstream(P("keep.txt")) << "old";
  {
    CByteSink sink;
    ASSERT_TRUE(sink.SpoolTo(P("keep.txt")));
    sink.Write(Pattern(3 << 20));
  }  // an export that failed: the sink goes without a save
  EXPECT_EQ(Contents(P("keep.txt")), "old");
  EXPECT_EQ(Entries(), 1u);

  CByteSink sink;
  ASSERT_TRUE(sink.SpoolTo(P("keep.txt")));
  sink.Write("new");
  std::string why;
  EXPECT_FALSE(sink.SaveAs(P("other.txt"), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(Contents(P("keep.txt")), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(ByteSinkTest, SpoolingThatCannotStartFallsBackToMemory) {
  CByteSink sink;
  std::string why;
  EXPECT_FALSE(sink.SpoolTo(P("no-such-folder/out.bin"), &why));
  EXPECT_FALSE(why.empty());
  sink.Write("abc");
  EXPECT_EQ(sink.Bytes(), "abc");
  EXPECT_FALSE(sink.SaveAs(P("no-such-folder/out.bin")));
  ASSERT_TRUE(sink.SaveAs(P("out.bin")));
  EXPECT_EQ(Contents(P("out.bin")), "abc");
}

TEST_F(ByteSinkTest, LibraryOutputPathForBothKindsOfSink) {
  const std::string bytes = Pattern(70001);
  {  // spooling: the library writes the save's own temporary file
    CByteSink sink;
    ASSERT_TRUE(sink.SpoolTo(P("spooled.bin")));
    CSinkOutputPath out(sink, m_dir.string());
    ASSERT_TRUE(out.Ready());
    EXPECT_EQ(out.Path(), sink.SpoolPath());
    std::ofstream(out.Path(), std::ios::binary) << bytes;
    ASSERT_TRUE(out.Finish());
    ASSERT_TRUE(sink.SaveAs(P("spooled.bin")));
    EXPECT_EQ(Contents(P("spooled.bin")), bytes);
  }
  EXPECT_EQ(Entries(), 1u);
  {  // in memory: a private file whose bytes join the sink
    CByteSink sink;
    sink.Write("head:");
    CSinkOutputPath out(sink, m_dir.string());
    ASSERT_TRUE(out.Ready());
    EXPECT_NE(out.Path().find(m_dir.string()), std::string::npos);
    std::ofstream(out.Path(), std::ios::binary) << bytes;
    ASSERT_TRUE(out.Finish());
    EXPECT_EQ(sink.Bytes(), "head:" + bytes);
  }
  EXPECT_EQ(Entries(), 1u);  // the private folder went with the path
}

}  // namespace
