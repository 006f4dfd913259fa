// Exports 73, 74 and 94: the captions-only MXF built from the generated prototype, handed to a stand-in of
// the outside AAF generator that records its arguments, keeps a copy of the MXF and writes or withholds the
// AAF file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionLayer.h"
#include "media/mxf/AvidAafExport.h"
#include "media/mxf/CMxfFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "tests/app/BatchTestUtil.h"
#include "tests/media/mxf/MxfTestUtil.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A program folder with the prototype and the generator's stand-in, an output folder, the SCC sample as the
// document, and the environment the stand-in reads.
class AvidAafTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(dir.Path() / "program");
    fs::create_directories(dir.Path() / "out");
    program = dir / "program";
    ASSERT_EQ(std::system(("python3 '" + std::string(QUILLO_SOURCE_DIR) + "/scripts/make-prototype-mxf' '" + program +
                           "/prototype.mxf'").c_str()), 0);
    fs::copy_file(QUILLO_FAKE_AAFGEN, program + "/QoAafGen");
    ::setenv("QUILLO_FAKE_AAF_LOG", (dir / "args.txt").c_str(), 1);
    ::setenv("QUILLO_FAKE_AAF_KEEP", (dir / "kept.mxf").c_str(), 1);
    ::unsetenv("QUILLO_FAKE_AAF_WITHHOLD");
    ctx.pMedia = &media;
    ctx.strProgramFolder = program;
    const std::string bytes = ReadWholeFile(std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc");
    CByteSource scc(bytes);
    ASSERT_EQ(FindImportFormat(4)->Reader()(scc, ImportOptions(), doc, ctx), 0);
    options.ExportFile = dir / "out/captions.aaf";
    options.ExportRangeStart = "00:00:00:00";
    options.ExportRangeEnd = "00:00:20:01";  // 601 frames
    options.ExportFrameRate = 1;
  }
  void TearDown() override {
    ::unsetenv("QUILLO_FAKE_AAF_LOG");
    ::unsetenv("QUILLO_FAKE_AAF_KEEP");
    ::unsetenv("QUILLO_FAKE_AAF_WITHHOLD");
  }
  int Export(int id, CByteSink& sink) { return GetDocFormatTable().FindWriter(id, ctx)(doc, options, sink, ctx); }

  CScratchDir dir;
  std::string program;
  CSilentReporter reporter;
  CMediaCaptionLayer media;
  FormatContext ctx{reporter};
  CQuilloDoc doc;
  ExportOptions options;
};

struct Walked {
  std::vector<KlvHeader> klvs;
  std::string bytes;
  uint64_t Be(const KlvHeader& h, size_t at, int n) const {
    return ReadBigEndian(reinterpret_cast<const uint8_t*>(bytes.data()) + h.ValueStart() + at, n);
  }
};

Walked WalkFile(const std::string& path) {
  Walked w;
  w.bytes = ReadWholeFile(path);
  CMxfMemoryInput in(w.bytes);
  CMxfWalker walker(in);
  KlvHeader h;
  while (walker.Next(h) == CMxfWalker::Klv) w.klvs.push_back(h);
  EXPECT_EQ(walker.GetNext(), static_cast<int64_t>(w.bytes.size()));
  EXPECT_EQ(walker.GetStructureErrors(), 0);
  return w;
}

// The 32-byte item's counter byte (byte 23 of the UMID) of the n-th set of a class.
int UmidCounterOf(const Walked& w, int nClass, uint16_t tag, int n) {
  for (const KlvHeader& h : w.klvs) {
    if (LocalSetClass(h.key) != nClass || n-- != 0) continue;
    int counter = -1;
    ForEachLocalItem(reinterpret_cast<const uint8_t*>(w.bytes.data()) + h.ValueStart(), h.nLength,
                     [&](uint16_t t, const uint8_t* p, size_t len) {
                       if (t == tag && len == 32) counter = p[23];
                     });
    return counter;
  }
  return -1;
}

}  // namespace

TEST_F(AvidAafTest, CaptionsOnlyMxfOf601Frames) {
  AvidUmidCounter() = 0;
  CByteSink sink;
  ASSERT_EQ(Export(73, sink), 0) << reporter.m_strLastLog;
  const Walked w = WalkFile(dir / "kept.mxf");
  EXPECT_EQ(sink.Bytes(), "FAKE AAF " + std::to_string(w.bytes.size()));
  // The generator got {tool, MXF, AAF}; the work folder beside the output is gone, nothing else was left.
  const std::vector<std::string> args = Lines(dir / "args.txt");
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], program + "/QoAafGen");
  EXPECT_EQ(fs::path(args[1]).filename(), "captions.mxf");
  EXPECT_EQ(fs::path(args[2]).filename(), "captions.aaf");
  EXPECT_EQ(fs::path(args[1]).parent_path().parent_path(), dir.Path() / "out");
  EXPECT_TRUE(FolderEntries(dir.Path() / "out").empty());

  // Partitions, index segments of 300, the RIP, and the positions they state.
  std::vector<const KlvHeader*> packs, segments, elements;
  const KlvHeader* primer = nullptr;
  const KlvHeader* rip = nullptr;
  for (const KlvHeader& h : w.klvs) {
    if (IsPartitionPackKey(h.key, 2) || IsPartitionPackKey(h.key, 3) || IsPartitionPackKey(h.key, 4)) packs.push_back(&h);
    if (UlEqual(h.key, MxfKeys::kIndexTableSegment)) segments.push_back(&h);
    if (UlEqual(h.key, MxfKeys::kAncElement)) elements.push_back(&h);
    if (UlEqual(h.key, MxfKeys::kPrimerPack)) primer = &h;
    if (UlEqual(h.key, MxfKeys::kRandomIndexPack)) rip = &h;
  }
  ASSERT_EQ(packs.size(), 3u);
  ASSERT_TRUE(primer && rip);
  ASSERT_EQ(elements.size(), 601u);
  ASSERT_EQ(segments.size(), 3u);
  for (const KlvHeader* p : packs) EXPECT_EQ(p->nBerBytes, 9);
  const uint64_t body = packs[1]->nPos, footer = packs[2]->nPos;
  EXPECT_EQ(w.Be(*packs[0], 24, 8), footer);                                   // FooterPartition
  EXPECT_EQ(w.Be(*packs[0], 32, 8), body - static_cast<uint64_t>(primer->nPos));  // HeaderByteCount
  EXPECT_EQ(w.Be(*packs[1], 8, 8), body);
  EXPECT_EQ(w.Be(*packs[1], 24, 8), footer);
  EXPECT_EQ(w.Be(*packs[2], 8, 8), footer);
  EXPECT_EQ(w.Be(*packs[2], 16, 8), body);
  EXPECT_EQ(w.Be(*packs[2], 40, 8), static_cast<uint64_t>(rip->nPos - segments[0]->nPos));  // IndexByteCount
  const uint64_t starts[3] = {0, 300, 600}, durations[3] = {300, 300, 1}, arrays[3] = {3308, 3308, 19};
  const uint64_t essence = static_cast<uint64_t>(elements[0]->nPos);
  size_t frame = 0;
  for (int i = 0; i < 3; ++i) {
    const KlvHeader& s = *segments[i];
    EXPECT_EQ(s.nBerBytes, 9);
    EXPECT_EQ(s.nLength, arrays[i] + 89);
    EXPECT_EQ(w.Be(s, 20 + 16, 8), starts[i]);
    EXPECT_EQ(w.Be(s, 20 + 28, 8), durations[i]);
    EXPECT_EQ(w.Be(s, 85 + 2, 2), arrays[i]);
    // Every stream offset names an ANC element.
    for (uint64_t e = 0; e < durations[i]; ++e, ++frame)
      EXPECT_EQ(essence + w.Be(s, 97 + e * 11 + 3, 8), static_cast<uint64_t>(elements[frame]->nPos)) << frame;
  }
  EXPECT_EQ(rip->End() - rip->nPos, 60);
  EXPECT_EQ(w.Be(*rip, 4, 8), 0u);
  EXPECT_EQ(w.Be(*rip, 16, 8), body);
  EXPECT_EQ(w.Be(*rip, 28, 8), footer);
  EXPECT_EQ(w.Be(*rip, 36, 4), 60u);
  // One CDP a frame on line 9, "VANC Frame" wrapping, the sample count the packet's length.
  EXPECT_EQ(w.Be(*elements[0], 0, 2), 1u);
  EXPECT_EQ(w.Be(*elements[0], 2, 2), 9u);
  EXPECT_EQ(w.Be(*elements[0], 4, 1), 1u);
  EXPECT_EQ(w.Be(*elements[0], 12, 4), 1u);
  EXPECT_EQ(w.Be(*elements[0], 16, 1), 0x61u);
  EXPECT_EQ(w.Be(*elements[0], 18, 1) + 4, w.Be(*elements[0], 6, 2));
  // Package identifiers: counter bytes 0, 1, 2.
  EXPECT_EQ(UmidCounterOf(w, 0x2F, 0xFFFF, 0), 0);
  EXPECT_EQ(UmidCounterOf(w, 0x36, 0x4401, 0), 0);
  EXPECT_EQ(UmidCounterOf(w, 0x37, 0x4401, 0), 1);
  EXPECT_EQ(UmidCounterOf(w, 0x23, 0x2701, 0), 1);
  EXPECT_EQ(UmidCounterOf(w, 0x11, 0x1101, 2), 1);
  EXPECT_EQ(UmidCounterOf(w, 0x11, 0x1101, 0), 2);
  EXPECT_EQ(UmidCounterOf(w, 0x37, 0x4401, 1), 2);

  // The import reads the kept MXF's captions back; FFmpeg opens it and counts 601 data packets.
  CMxfFile mxf;
  MxfParseContext pc;
  InitParseContext(pc, 1);
  CMxfMemoryInput in(w.bytes);
  EXPECT_EQ(mxf.PreScan(pc, in) & 1, 1);
  EXPECT_EQ(pc.nRoundedBase, 30);
  if (std::system("ffprobe -version > /dev/null 2>&1") == 0) {
    const std::string kept = dir / "kept.mxf";
    FILE* p = ::popen(("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + kept +
                       "' 2>&1").c_str(), "r");
    ASSERT_TRUE(p);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    EXPECT_EQ(std::string(buf, n), "601\n");
  }

  // The next exports count on: 3, 4, 5; from 255: 255, 0, 1. Progressive output wraps as "VANC Progressive".
  options.AafMode = 1;
  CByteSink second;
  ASSERT_EQ(Export(73, second), 0);
  const Walked w2 = WalkFile(dir / "kept.mxf");
  EXPECT_EQ(UmidCounterOf(w2, 0x36, 0x4401, 0), 3);
  EXPECT_EQ(UmidCounterOf(w2, 0x37, 0x4401, 0), 4);
  EXPECT_EQ(UmidCounterOf(w2, 0x37, 0x4401, 1), 5);
  for (const KlvHeader& h : w2.klvs) {
    if (UlEqual(h.key, MxfKeys::kAncElement)) {
      EXPECT_EQ(w2.Be(h, 4, 1), 4u);
    }
  }
  AvidUmidCounter() = 255;
  CByteSink third;
  ASSERT_EQ(Export(73, third), 0);
  const Walked w3 = WalkFile(dir / "kept.mxf");
  EXPECT_EQ(UmidCounterOf(w3, 0x36, 0x4401, 0), 255);
  EXPECT_EQ(UmidCounterOf(w3, 0x37, 0x4401, 0), 0);
  EXPECT_EQ(UmidCounterOf(w3, 0x37, 0x4401, 1), 1);
}

// AFD through the interactive route: the dialog's code on its line in every frame, the second field only for
// interlaced output. FFmpeg hands out the first 436M element (MediaInfo reads no ANC of a file without a
// picture track): its packets' lines, and the AFD byte after DID 0x41, SDID 0x05 and the count 8. Without
// an answer to insert, none goes in.
TEST_F(AvidAafTest, AfdFromTheDialogInEveryFrame) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not available";
  struct Dialogs final : IFormatDialogs {
    bool ChooseTimeCodeMode(TimeCodeModeChoice&) override { return true; }
    void ChooseAfd(AfdChoice& c) override {
      EXPECT_FALSE(c.bSourceHasAfd);
      c = answer;
    }
    AfdChoice answer;
  } dialogs;
  struct Case {
    int nAafMode;
    AfdChoice answer;
    const char* packets;  // line (and AFD byte) of each packet of the first element
  };
  const Case cases[] = {
      {0, {false, 0, true, false, 0x44, false, true}, "9 10:44 573:44"},
      {1, {false, 0, true, false, 0x50, true, true}, "9 11:50"},
      {0, {false, 0, false, false, 0x44, false, false}, "9"},
  };
  ctx.pDialogs = &dialogs;
  const std::string kept = dir / "kept.mxf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packets);
    dialogs.answer = c.answer;
    options.AafMode = c.nAafMode;
    CByteSink sink;
    ASSERT_EQ(Export(73, sink), 0) << reporter.m_strLastLog;
    FILE* p = ::popen(("ffmpeg -v error -i '" + kept + "' -map 0:d -frames:d 1 -c copy -f data - 2>/dev/null").c_str(), "r");
    ASSERT_TRUE(p);
    std::string v;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) v.append(buf, n);
    ::pclose(p);
    ASSERT_GE(v.size(), 2u);
    auto be = [&v](size_t at, int n) { return ReadBigEndian(reinterpret_cast<const uint8_t*>(v.data()) + at, n); };
    std::string packets;
    size_t at = 2;
    for (uint64_t i = 0; i < be(0, 2) && at + 14 <= v.size(); ++i) {
      packets += (packets.empty() ? "" : " ") + std::to_string(be(at, 2));
      const size_t payload = at + 14;
      if (payload + 4 <= v.size() && be(payload, 1) == 0x41 && be(payload + 1, 1) == 0x05 && be(payload + 2, 1) == 8) {
        char hex[8];
        std::snprintf(hex, sizeof hex, ":%02X", static_cast<unsigned>(be(payload + 3, 1)));
        packets += hex;
      }
      at += 14 + be(at + 6, 4);
    }
    EXPECT_EQ(packets, c.packets);
  }
}

TEST_F(AvidAafTest, RefusalsLeaveNothing) {
  // An output that is not ".aaf" (any case accepted): 200 before any file or the generator.
  options.ExportFile = dir / "out/captions.mxf";
  CByteSink sink;
  EXPECT_EQ(Export(73, sink), 200);
  EXPECT_FALSE(fs::exists(dir / "args.txt"));
  EXPECT_TRUE(FolderEntries(dir.Path() / "out").empty());
  EXPECT_TRUE(HasAafExtension("a/B.AAF"));
  EXPECT_FALSE(HasAafExtension("a.aaf/b"));

  // The generator writes no AAF: 200, the stale AAF at the output path is gone, no work files are left. Each
  // refusal is reported (in batch mode on standard error), not only logged.
  options.ExportFile = dir / "out/captions.AAF";
  std::ofstream(options.ExportFile) << "stale";
  ::setenv("QUILLO_FAKE_AAF_WITHHOLD", "1", 1);
  EXPECT_EQ(Export(73, sink), 200);
  EXPECT_NE(reporter.m_strLastMessage.find("Unable to generate Avid AAF output file."), std::string::npos);
  EXPECT_TRUE(FolderEntries(dir.Path() / "out").empty());
  EXPECT_TRUE(sink.Bytes().empty());
  ::unsetenv("QUILLO_FAKE_AAF_WITHHOLD");

  // No frames in the range, no template, a template that is no prototype, a missing KWV file.
  options.ExportRangeEnd = "00:00:00:00";
  EXPECT_EQ(Export(73, sink), 200);
  EXPECT_NE(reporter.m_strLastMessage.find("no frames to export"), std::string::npos);
  options.ExportRangeEnd = "00:00:01:00";
  fs::remove(program + "/prototype.mxf");
  EXPECT_EQ(Export(73, sink), 200);
  EXPECT_NE(reporter.m_strLastMessage.find("Error opening prototype MXF file."), std::string::npos);
  std::ofstream(program + "/prototype.mxf") << mxftest::Partition(2, {MxfKeys::kLabel436m});
  EXPECT_EQ(Export(73, sink), 200);
  EXPECT_NE(reporter.m_strLastMessage.find("Error verifying the prototype MXF file."), std::string::npos);
  options.KwvInputFile = dir / "missing.kwv";
  EXPECT_EQ(Export(74, sink), 203);
  EXPECT_TRUE(FolderEntries(dir.Path() / "out").empty());
  EXPECT_TRUE(sink.Bytes().empty());
}

TEST_F(AvidAafTest, KwvAndSccSources) {
  // A KWV file whose middle lines were cut: its CDPs in file order, then the encoder's own without captions
  // (their sequence counters still count on).
  CByteSink kwvSink;
  options.ExportRangeEnd = "00:00:04:00";
  ASSERT_EQ(FindExportFormat(69)->Writer()(doc, options, kwvSink, ctx), 0);
  std::istringstream lines(kwvSink.Bytes());
  std::string kept, line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  for (size_t i = 0; i < all.size(); ++i)
    if (i < all.size() / 2 || i + 1 == all.size()) kept += all[i] + "\n";
  const std::string kwv = dir / "cut.kwv";
  std::ofstream(kwv, std::ios::binary) << kept;
  options.KwvInputFile = kwv;
  CByteSink sink;
  ASSERT_EQ(Export(74, sink), 0) << reporter.m_strLastLog;
  const Walked w = WalkFile(dir / "kept.mxf");
  std::vector<uint64_t> counters;
  for (const KlvHeader& h : w.klvs)
    if (UlEqual(h.key, MxfKeys::kAncElement)) counters.push_back(w.Be(h, 16 + 3 + 5, 2));
  ASSERT_GT(counters.size(), 100u);
  EXPECT_NE(counters[counters.size() - 1], counters[counters.size() - 2]);

  // Export 94 reads its SCC file into the cache.
  options.ExportInputFile = std::string(QUILLO_SOURCE_DIR) + "/samples/sample.scc";
  options.ExportRangeEnd = "00:00:10:00";
  CByteSink scc;
  ASSERT_EQ(Export(94, scc), 0) << reporter.m_strLastLog;
  const Walked w94 = WalkFile(dir / "kept.mxf");
  size_t n = 0;
  for (const KlvHeader& h : w94.klvs) n += UlEqual(h.key, MxfKeys::kAncElement) ? 1 : 0;
  EXPECT_EQ(n, 300u);
}
