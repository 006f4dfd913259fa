// SCC through the CEA-608 decoder: the shipped sample and the public corpus decode into caption rows.
#include <gtest/gtest.h>

#include "app/BatchExitCodes.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "codec/ICaptionRowSink.h"
#include "platform/CAtomicFile.h"
#include "formats/broadcast/CSccFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::string bytes;
  ReadWholeFile(p.string(), bytes);
  return bytes;
}

std::vector<CaptionRowOut> Decode(const std::string& bytes, CSccFile::ReadSettings settings = {}, int id = 4,
                                  int* pResult = nullptr) {
  CCaptionRowCollector sink;
  CByteSource src(bytes);
  int r = CSccFile::DecodeToSink(src, settings, id, sink);
  if (pResult) *pResult = r;
  return sink.m_rows;
}

TEST(SccDecode, SampleCaptions) {
  std::string bytes = ReadFile(std::filesystem::path(QUILLO_SOURCE_DIR) / "samples" / "sample.scc");
  ASSERT_FALSE(bytes.empty());
  int result = -1;
  std::vector<CaptionRowOut> rows = Decode(bytes, {}, 4, &result);
  EXPECT_EQ(result, 0);
  ASSERT_GE(rows.size(), 5u);
  // Two lines that do not share a left edge become two rows of one caption (same start time).
  EXPECT_EQ(rows[0].m_strText, u"Quillora sample captions");
  EXPECT_EQ(rows[1].m_strText, u"written for the project.");
  EXPECT_EQ(rows[0].m_nStartFrame, rows[1].m_nStartFrame);
  EXPECT_EQ(rows[0].m_nDisplayMode, 0);
  // The second pop-on: its End Of Caption falls on its row's start (00:00:05:00 plus 22 frames of pairs).
  EXPECT_EQ(rows[3].m_strText, u"Pop-on captions come first,");
  EXPECT_EQ(rows[3].m_nStartFrame, 172u);
  EXPECT_EQ(rows[4].m_strText, u"then the last one ends\rwith an erase.");
}

TEST(SccDecode, DataBeforeHeaderKeepsWhatWasDecoded) {
  int result = -1;
  // A first line that is neither the header nor SCC data (a headerless file of data lines is read).
  std::vector<CaptionRowOut> rows = Decode("Captions\n00:00:01:00\t9420\n", {}, 4, &result);
  EXPECT_EQ(result, kErrImportFailed);
  EXPECT_TRUE(rows.empty());
}

TEST(SccDecode, CorpusFilesDecode) {
  std::filesystem::path corpus = QUILLO_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(corpus)) {
    if (e.path().extension() != ".scc") continue;
    ++files;
    int result = -1;
    std::vector<CaptionRowOut> rows = Decode(ReadFile(e.path()), {}, 4, &result);
    EXPECT_EQ(result, 0) << e.path();
    EXPECT_FALSE(rows.empty()) << e.path();
  }
  EXPECT_GT(files, 0);
}

}  // namespace

#include "document/CCaptionCache.h"
#include "document/ImportOptions.h"

namespace {

TEST(SccCache, LinesFillCc1EntriesByFrameMergingEqualFrames) {
  const std::string text =
      "Scenarist_SCC V1.0\r\n\r\n"
      "00:00:01:00\t9420 9420\r\n\r\n"
      "00:00:01:00\t942c\r\n\r\n"     // the same frame joins the entry
      "00:00:00:10\t8989\r\n\r\n";    // an earlier frame goes before it; 0x09 becomes 0x00
  CByteSource src(text);
  CCaptionCache cache;
  ImportOptions options;
  options.ImportService = 2;  // the cache is CC1 whatever the service
  CSilentReporter reporter;
  EXPECT_EQ(CSccFile::ReadToCache(src, options, cache, 0, reporter), 0);
  ASSERT_EQ(cache.GetCount(), 2u);
  EXPECT_TRUE(cache.IsChannelUsed(kCaptionChannelCC1));
  EXPECT_FALSE(cache.IsChannelUsed(kCaptionChannelCC3));
  const CCaptionCacheEntry* e = cache.FindFrame(30);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_data[kCaptionChannelCC1], (std::vector<uint8_t>{0x14, 0x20, 0x14, 0x20, 0x14, 0x2c}));
  EXPECT_EQ(cache.GetEntry(0).m_nFrame, 10u);
  EXPECT_EQ(cache.GetEntry(0).m_data[kCaptionChannelCC1], (std::vector<uint8_t>{0, 0}));
}

TEST(SccCache, NoHeaderIsAnImportFailure) {
  // Without the header, a first line that is not SCC data fails the read.
  CByteSource src(std::string_view("Captions\n00:00:01:00\t9420\n"));
  CCaptionCache cache;
  CSilentReporter reporter;
  EXPECT_EQ(CSccFile::ReadToCache(src, ImportOptions(), cache, 0, reporter), kErrImportFailed);
  EXPECT_EQ(BatchExitCodeOf(kErrImportFailed, BatchPhase::Open), 100);
  EXPECT_TRUE(cache.IsEmpty());
}

// A control pair whose bytes fail odd parity is dropped in a file whose bytes carry it, as a receiver drops it
// (47 CFR 15.119 (i)(1)), with a warning: lines 17 and 27 of ttconv's mix-rows-roll-up.scc, where two letters of
// line 17 fail the check and 902d and 902e (both bytes with even parity) stand after "WAS " and "GOOD" on line
// 27. FFmpeg and ttconv read ">> IT WAS GOOD TO BE IN THE". A file written without parity bits is read by its
// seven data bits: there the background code 102e backs over the D, as a control pair always does; so is a
// file whose control pairs carry parity and whose characters do not (ttconv's paint-on.scc, whose preamble
// 94d2 fails the check: its row 14, column 4 holds).
TEST(SccDecode, ControlPairFailingParityIsDropped) {
  const struct {
    const char* name;
    const char* lines;
    const char16_t* text;
    float horz;
    int warnings;
  } cases[] = {
      {"parity", "00:00:13;07\t9425 9425 94ad 94ad 9470 9470 c1c2 c3c4 c580 91bf\r\n\r\n"
                 "00:00:21;24\t9426 9426 94ad 94ad 9470 9470 3e3e 2049 5420 57c1 d320 902d 902d c74f 4fc4 902e 902e "
                 "2054 4f20 c245 2049 ce20 54c8 4580\r\n",
       u">> IT WAS GOOD TO BE IN THE", 0.0f, 1},
      {"no parity bits", "00:00:21;24\t1426 1426 142d 142d 1470 1470 3e3e 2049 5420 5741 5320 474f 4f44 102e 102e "
                         "2054 4f20 4245 2049 4e20 5448 4500\r\n",
       u">> IT WAS GOO  TO BE IN THE", 0.0f, 0},
      {"characters without parity bits", "00:02:53:14\t9429 9429 94d2 94d2 4c6f 7265 6d20 6970 7375 6d20 646f 6c6f\r\n",
       u"Lorem ipsum dolo", 4.0f / 32.0f, 0},
  };
  for (const auto& c : cases) {
    CCaptionRowCollector sink;
    const std::string file = std::string("Scenarist_SCC V1.0\r\n\r\n") + c.lines + "\r\n";
    CByteSource src(file);
    CSilentReporter reporter;
    EXPECT_EQ(CSccFile::DecodeToSink(src, {}, 4, sink, &reporter), 0) << c.name;
    ASSERT_FALSE(sink.m_rows.empty()) << c.name;
    EXPECT_EQ(Utf16ToUtf8(sink.m_rows.back().m_strText), Utf16ToUtf8(c.text)) << c.name;
    EXPECT_FLOAT_EQ(sink.m_rows.back().m_fHorzPos, c.horz) << c.name;
    EXPECT_EQ(reporter.m_nMessages, c.warnings) << c.name;
    if (c.warnings) {
      EXPECT_EQ(reporter.m_strLastMessage,
                "Line 5: the control pairs \"902d\", \"902d\", \"902e\", \"902e\" fail the parity check; they are dropped.");
    }
  }
}

}  // namespace

namespace {

// A pop-on caption "ab" followed by the extended character 0x12 0x20, in either header.
std::string ExtendedCaption(const char* header) {
  return std::string(header) + "\r\n\r\n00:00:01:00\t9420 94ae 9470 6162 9220 942f\r\n\r\n";
}

TEST(SccDecode, OnlyTheIdDecidesTheExtendedCharacterMode) {
  for (const char* header : {"Scenarist_SCC V1.0", "Morvane GLA Subtitles V1.0"}) {
    std::vector<CaptionRowOut> scc = Decode(ExtendedCaption(header), {}, SccFormat_DvdCaption);
    std::vector<CaptionRowOut> gla = Decode(ExtendedCaption(header), {}, SccFormat_Gla);
    ASSERT_EQ(scc.size(), 1u) << header;
    ASSERT_EQ(gla.size(), 1u) << header;
    // The extended character replaces the fallback before it, except in GLA data.
    EXPECT_EQ(scc[0].m_strText.size(), 2u) << header;
    EXPECT_EQ(gla[0].m_strText.size(), 3u) << header;
    EXPECT_EQ(gla[0].m_strText.substr(0, 2), u"ab");
  }
}

TEST(SccDecode, ServiceSelectsTheChannelAndField) {
  // A file carries the bytes of one field: CC3 and CC4 are read as field 2, where 0x15 codes are CC3's and
  // 0x1D codes CC4's.
  const std::string cc3 = "Scenarist_SCC V1.0\r\n\r\n00:00:02:00\t1520 15ae 1570 c3c3 b3b0 152f\r\n\r\n";
  const std::string cc4 = "Scenarist_SCC V1.0\r\n\r\n00:00:02:00\t9d20 9dae 9d70 c3c3 3480 9d2f\r\n\r\n";
  CSccFile::ReadSettings s3, s4;
  s3.nService = 2;
  s4.nService = 3;
  std::vector<CaptionRowOut> r = Decode(cc3, s3);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].m_strText, u"CC30");
  EXPECT_EQ(r[0].m_nChannel, kCaptionChannelCC3);
  EXPECT_TRUE(Decode(cc3, s4).empty());
  r = Decode(cc4, s4);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].m_strText, u"CC4");
  EXPECT_TRUE(Decode(cc4, s3).empty());
}

TEST(SccDecode, ThreeFrameCompensationMovesEveryCaption) {
  const std::string text = "Scenarist_SCC V1.0\r\n\r\n00:00:01:00\t9420 94ae 9470 c3c3 942f\r\n\r\n";
  CSccFile::ReadSettings plain, comp;
  comp.b3FrameComp = true;
  std::vector<CaptionRowOut> a = Decode(text, plain), b = Decode(text, comp);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].m_nStartFrame, a[0].m_nStartFrame + 3);
}

}  // namespace

// A long line whose control pairs start on odd byte positions grows by a pad before each of them: a chunk
// of the line that grows past what the decoder takes in one call is still decoded, as one continuous run
// (the rows of the same words spread over lines of one time code).
TEST(SccDecode, LongLineThatGrowsByPaddingLosesNothing) {
  const int kGroups = 400;  // "A", a white mid-row code on an odd position, "A": 6 bytes, 8 with pads
  const std::string group[] = {"4111", "2041", "1120"};
  std::string oneLine = "Scenarist_SCC V1.0\n\n00:00:01:00\t9420 9470", spread = oneLine + "\n";
  for (int g = 0; g < kGroups; ++g) {
    spread += "00:00:01:00\t";
    for (int w = 0; w < 3; ++w) {
      oneLine += " " + group[w];
      spread += (w ? " " : "") + group[w];
    }
    spread += "\n";
  }
  oneLine += " 942f\n";
  spread += "00:00:01:00\t942f\n";
  const std::vector<CaptionRowOut> a = Decode(oneLine), b = Decode(spread);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].m_nStartFrame, 30u + 2 + kGroups * 4);
  ASSERT_EQ(a.size(), b.size());
  // Where a chunk ends inside a control pair the pads differ by a pair or two; nothing more is moved.
  EXPECT_NEAR(a[0].m_nStartFrame, b[0].m_nStartFrame, 2u);
  EXPECT_EQ(a[0].m_strText, b[0].m_strText);
}
