// The floors the caption encoder tells the stream store while it fills it (no packet added afterwards lies
// before the floor), on random documents whose start times need not ascend, and the SCC writer that writes
// lines as the floors rise: its file is the one the whole stream drained at the end gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "codec/CaptionRowDocWriter.h"
#include "devices/CCaptionControl.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/ICaptionDataService.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCapStream.h"
#include "document/CQuilloDoc.h"
#include "document/ExportOptions.h"
#include "document/FormatContext.h"
#include "formats/broadcast/CSccFile.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"

namespace {

using Packet = std::tuple<int, int, std::vector<uint8_t>>;  // slot, frame, bytes

// Every packet of the stream, sorted; the stream is left as it was.
std::vector<Packet> PacketsOf(const CCapStream& s) {
  CCapStream copy = s;
  copy.SetEarlyDrain(nullptr);
  std::vector<Packet> all;
  for (int slot = 0; slot < kCapStreamSlots; ++slot)
    while (auto p = copy.TakeFirstPacket(slot)) all.emplace_back(slot, p->m_tc.GetFrames(), p->m_bytes);
  std::sort(all.begin(), all.end());
  return all;
}

// A document of random captions: start times mostly rising (far enough apart that floors rise above 0),
// some falling back or equal, every display mode, blank captions (erases) and long captions close together.
void FillDocument(CQuilloDoc& doc, std::mt19937& rng, int nRows) {
  doc.RemoveRows(1, doc.GetRowCount());
  uint32_t t = 40 + rng() % 200;
  for (int i = 0; i < nRows; ++i) {
    const unsigned k = rng() % 10;
    if (k == 0 && rng() % 4 == 0) t = rng() % 2000;                        // far back, rows after rows
    else if (k == 0) t -= std::min(t, static_cast<uint32_t>(rng() % 3000));  // earlier than the row before
    else if (k == 9) t += 3000 + rng() % 3000;                             // past what a caption leads by
    else if (k > 2) t += rng() % 600;                                      // k 1 and 2: close together
    else if (k == 2) t += rng() % 8;
    CaptionRowOut r;
    r.m_nStartFrame = t;
    r.m_nDisplayMode = static_cast<int>(rng() % 5);
    const size_t n = rng() % 4 == 0 ? 0 : 1 + rng() % 60;
    for (size_t c = 0; c < n; ++c) r.m_strText.push_back(c % 9 == 8 ? u' ' : static_cast<char16_t>(u'A' + rng() % 26));
    r.m_vecAttr.assign(r.m_strText.size(), CaptionCharAttr());
    CCaptionRowDocWriter w(doc, nullptr, doc.GetRowCount() + 1);
    ASSERT_TRUE(w.WriteRow(r));
  }
}

struct Setting {
  int mode;  // time-code mode (3: film pacing)
  bool bThreeFrame, bScc;
  uint32_t lowest;
};
const Setting kSettings[] = {{0, false, false, 0}, {1, true, true, 120}, {2, false, true, 400}, {3, true, false, 0},
                             {3, false, true, 90}};

TEST(CaptionStreamFloors, NoPacketAddedLaterLiesBeforeAFloor) {
  int nFloors = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const Setting& set = kSettings[seed % std::size(kSettings)];
    CQuilloDoc doc;
    doc.SetTimeCodeMode(set.mode);
    FillDocument(doc, rng, 20 + static_cast<int>(rng() % 200));  // over several blocks of rows
    CaptionDeviceBlock block;
    CapDevInit(&block);
    PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
    CSilentReporter rep;
    CaptionBuildContext ctx;
    ctx.m_pBlock = &block;
    ctx.m_pReporter = &rep;
    CCapStream stream;
    std::vector<std::pair<int, std::vector<Packet>>> told;  // each floor with the packets there were then
    stream.SetEarlyDrain([&](CCapStream& s, int nFloor) { told.emplace_back(nFloor, PacketsOf(s)); });
    EncodeProgramRows(doc, ctx, stream, false, true, false, set.bThreeFrame, set.bScc, -1, set.lowest);
    ASSERT_EQ(ctx.m_nErrorId, 0) << "seed " << seed;
    const std::vector<Packet> all = PacketsOf(stream);
    ASSERT_FALSE(all.empty());
    for (const auto& [nFloor, before] : told) {
      std::vector<Packet> later;
      std::set_difference(all.begin(), all.end(), before.begin(), before.end(), std::back_inserter(later));
      for (const Packet& p : later)
        ASSERT_GE(std::get<1>(p), nFloor) << "seed " << seed << " slot " << std::get<0>(p);
    }
    nFloors += static_cast<int>(told.size());
  }
  EXPECT_GT(nFloors, 100);  // the floors are told, not only kept
}

TEST(CaptionStreamFloors, NoFloorWhereATriggerMayComeOrTheLowestFrameIsPastADay) {
  struct Case {
    const char* name;
    bool bVChip;
    uint32_t lowest;
    bool bFloors;
  } cases[] = {{"plain", false, 0, true}, {"v-chip trigger", true, 0, false}, {"lowest past a day", false, 2592000, false}};
  for (const Case& c : cases) {
    std::mt19937 rng(5);
    CQuilloDoc doc;
    FillDocument(doc, rng, 40);
    if (c.bVChip) doc.SetVChipTrigger(doc.GetRowCount(), 1);
    CaptionDeviceBlock block;
    CapDevInit(&block);
    PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
    CaptionBuildContext ctx;
    ctx.m_pBlock = &block;
    CCapStream stream;
    int nTold = 0;
    stream.SetEarlyDrain([&](CCapStream&, int) { ++nTold; });
    EncodeProgramRows(doc, ctx, stream, false, true, false, false, true, -1, c.lowest);
    EXPECT_EQ(nTold > 0, c.bFloors) << c.name;
  }
}

// Lines written before a floor and the rest after the later packets: the same as the whole stream drained.
// A packet at the floor itself may still join the pass one frame before it.
TEST(CaptionStreamFloors, DrainBeforeAFloorThenTheRest) {
  struct P {
    int slot, frame;
  };
  struct Case {
    const char* name;
    std::vector<P> before;
    int floor;
    std::vector<P> after;
  } cases[] = {
      {"later packet at the floor joins the pass before it", {{kSlotCC1, 10}, {kSlotCC1, 20}}, 21, {{kSlotCC3, 21}}},
      {"later packet at a slot's own later time", {{kSlotCC1, 10}, {kSlotCC1, 11}}, 12, {{kSlotCC1, 12}}},
      {"equal times across slots", {{kSlotCC1, 5}, {kSlotCC2, 5}, {kSlotT2, 6}}, 30, {{kSlotCC2, 30}, {kSlotCC1, 31}}},
      {"nothing drained below the floor", {{kSlotCC1, 40}}, 41, {{kSlotCC4, 41}, {kSlotCC1, 90}}},
  };
  for (const Case& c : cases) {
    auto add = [](CCapStream& s, const std::vector<P>& ps) {
      for (const P& p : ps) {
        const uint8_t b[] = {0x14, static_cast<uint8_t>(0x20 + p.frame % 32)};
        s.AddPacket(p.slot, b, 2, CTimecode(p.frame, 0));
      }
    };
    CCapStream whole, early;
    add(whole, c.before);
    add(whole, c.after);
    std::string expected, out;
    CSccFile::DrainStream(whole, SccFormat_DvdCaption, false, false, expected);
    CSccFile::WriteHeader(out, SccFormat_DvdCaption);
    add(early, c.before);
    CSccFile::DrainBefore(early, c.floor, SccFormat_DvdCaption, false, false, out);
    add(early, c.after);
    CSccFile::DrainRest(early, SccFormat_DvdCaption, false, false, out);
    EXPECT_EQ(out, expected) << c.name;
  }
}

// The SCC writer's file against the whole stream drained at the end, for each written id and option.
TEST(CaptionStreamFloors, SccWriterWritesWhatTheWholeStreamGives) {
  for (unsigned seed = 100; seed < 130; ++seed) {
    std::mt19937 rng(seed);
    const Setting& set = kSettings[seed % std::size(kSettings)];
    CQuilloDoc doc;
    doc.SetTimeCodeMode(set.mode);
    FillDocument(doc, rng, 30 + static_cast<int>(rng() % 60));
    ExportOptions options;
    options.Export3FrameCompensation = set.bThreeFrame ? 1 : 0;
    options.SccUseSemicolonForFrames = seed % 2;
    for (int id : {SccFormat_DvdCaption, SccFormat_Gla}) {
      CSilentReporter rep;
      FormatContext ctx(rep);
      CByteSink sink;
      ASSERT_EQ(CSccFile::Write(doc, options, sink, ctx, id), 0);

      CaptionFileEncodeRequest request;
      request.nDeviceType = id == SccFormat_Gla ? -1 : kCapDevEegDe241cg;
      request.bThreeFrame = set.bThreeFrame;
      request.bScc = id == SccFormat_DvdCaption;
      request.nLowestFrame = request.bScc ? static_cast<uint32_t>(CTimecode(options.CaptionDataLowestLimit,
                                                                            doc.GetTimeCodeMode()).GetFrames())
                                          : 0;
      CCaptionControl encoder;
      CCapStream whole;
      ASSERT_EQ(encoder.EncodeProgramToStream(doc, request, whole, rep), 0);
      std::string expected;
      CSccFile::DrainStream(whole, id, options.SccUseSemicolonForFrames != 0, set.bThreeFrame, expected);
      ASSERT_EQ(sink.Bytes(), expected) << "seed " << seed << " id " << id;
    }
  }
}

}  // namespace
