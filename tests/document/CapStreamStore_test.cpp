// The caption stream store against a plain model of it (a list of packets per slot, each packet its own byte
// copy): equal and out-of-order times across slots, takes between adds, the counts and first, earliest and
// latest times, empty packets, Clear and reuse, and a stream large enough that taken packets are dropped from a
// slot still in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "document/CCapStream.h"

namespace {

struct ModelPacket {
  std::vector<uint8_t> bytes;
  int frames;
  int mode;
};

// What the store must do, as simply as it can be said.
struct Model {
  std::array<std::deque<ModelPacket>, kCapStreamSlots> slots;
  std::array<bool, kCapStreamSlots> used{};

  void Add(int slot, const std::vector<uint8_t>& bytes, int frames, int mode) {
    auto& q = slots[slot];
    auto it = std::upper_bound(q.begin(), q.end(), frames, [](int f, const ModelPacket& p) { return f < p.frames; });
    q.insert(it, ModelPacket{bytes, frames, mode});
    used[slot] = true;
  }
};

// Empty when the store shows what the model holds, else the first difference.
std::string Differences(const CCapStream& s, const Model& m) {
  bool any = false;
  size_t maxCount = 0;
  int earliest = 0, latest = 0, earliestMode = 0, latestMode = 0;
  for (int slot = 0; slot < kCapStreamSlots; ++slot) {
    const auto& q = m.slots[slot];
    const std::string at = " of slot " + std::to_string(slot);
    if (s.IsSlotUsed(slot) != m.used[slot]) return "used flag" + at;
    if (s.GetPacketCount(slot) != q.size()) return "packet count" + at;
    CCapStreamPacketView v;
    if (s.PeekFirstPacket(slot, v) != !q.empty()) return "peek" + at;
    if (q.empty()) {
      if (s.GetFirstPacket(slot) != nullptr) return "first packet" + at;
      continue;
    }
    const ModelPacket& f = q.front();
    if (v.nFrames != f.frames || v.nMode != f.mode) return "first time" + at;
    if (std::vector<uint8_t>(v.pBytes, v.pBytes + v.nCount) != f.bytes) return "first bytes" + at;
    const CCapStreamPacket* p = s.GetFirstPacket(slot);
    if (!p || p->m_bytes != f.bytes || p->m_tc.GetFrames() != f.frames || p->m_tc.GetMode() != f.mode)
      return "first packet copy" + at;
    for (int d = -3; d <= 3; ++d) {
      if (f.frames + d < 0) continue;
      if (s.IsFirstPacketAt(CTimecode(f.frames + d, f.mode), slot) != (d >= -1 && d <= 1))
        return "first packet at " + std::to_string(d) + at;
    }
    if (!m.used[slot]) continue;
    maxCount = std::max(maxCount, q.size());
    if (!any || f.frames < earliest) earliest = f.frames, earliestMode = f.mode;
    if (!any || q.back().frames > latest) latest = q.back().frames, latestMode = q.back().mode;
    any = true;
  }
  if (s.HasPackets() != any) return "has packets";
  if (s.GetMaxPacketCount() != maxCount) return "max packet count";
  CTimecode t(12345, 2);
  if (s.GetEarliestPacketTime(t) != any) return "earliest found";
  if (any && (t.GetFrames() != earliest || t.GetMode() != earliestMode)) return "earliest time";
  if (s.GetLatestPacketTime(t) != any) return "latest found";
  if (any && (t.GetFrames() != latest || t.GetMode() != latestMode)) return "latest time";
  return "";
}

std::vector<uint8_t> BytesOf(std::mt19937& rng, size_t maxCount) {
  std::vector<uint8_t> b(std::uniform_int_distribution<size_t>(0, maxCount)(rng));
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

TEST(CCapStreamStore, EqualAndOutOfOrderTimesAcrossSlots) {
  CCapStream s;
  Model m;
  // {slot, frame, byte}: equal times keep the order they were added in, earlier times go before later ones,
  // and each slot keeps its own order.
  const int adds[][3] = {{kSlotCC1, 50, 1}, {kSlotCC3, 50, 2}, {kSlotCC1, 20, 3}, {kSlotCC1, 50, 4},
                         {kSlotCC1, 20, 5}, {kSlotT2, 10, 6}, {kSlotCC3, 10, 7}, {kSlotCC1, 60, 8},
                         {kSlotCC1, 5, 9},  {kSlotCC3, 50, 10}, {kSlotXds, 0, 11}, {kSlotCC1, 20, 12}};
  for (const auto& a : adds) {
    const std::vector<uint8_t> b = {static_cast<uint8_t>(a[2])};
    ASSERT_TRUE(s.AddPacket(a[0], b.data(), b.size(), CTimecode(a[1], 0)));
    m.Add(a[0], b, a[1], 0);
    ASSERT_EQ(Differences(s, m), "");
  }
  std::vector<int> cc1;
  while (auto p = s.TakeFirstPacket(kSlotCC1)) cc1.push_back(p->m_bytes[0]);
  EXPECT_EQ(cc1, (std::vector<int>{9, 3, 5, 12, 1, 4, 8}));
  std::vector<int> cc3;
  for (CCapStreamPacketView v; s.PeekFirstPacket(kSlotCC3, v); s.DropFirstPacket(kSlotCC3)) cc3.push_back(v.pBytes[0]);
  EXPECT_EQ(cc3, (std::vector<int>{7, 2, 10}));
  EXPECT_FALSE(s.DropFirstPacket(kSlotCC3));
  EXPECT_FALSE(s.DropFirstPacket(kCapStreamSlots));
  EXPECT_FALSE(s.DropFirstPacket(-1));
  CCapStreamPacketView v;
  EXPECT_FALSE(s.PeekFirstPacket(kCapStreamSlots, v));
}

TEST(CCapStreamStore, EmptyPacketsKeepTheirPlaceAndTime) {
  CCapStream s;
  const uint8_t b[] = {0x94, 0x2C};
  ASSERT_TRUE(s.AddPacket(kSlotCC2, nullptr, 0, CTimecode(40, TC_MODE_NTSC_DF)));
  ASSERT_TRUE(s.AddPacket(kSlotCC2, b, 2, CTimecode(40, TC_MODE_NTSC_DF)));
  ASSERT_TRUE(s.AddPacket(kSlotCC2, b, 0, CTimecode(30, TC_MODE_NTSC_DF)));
  EXPECT_EQ(s.GetPacketCount(kSlotCC2), 3u);
  CTimecode t;
  ASSERT_TRUE(s.GetEarliestPacketTime(t));
  EXPECT_EQ(t.GetText(), "00:00:01:00");  // the mode comes back with the frame count
  EXPECT_EQ(t.GetMode(), TC_MODE_NTSC_DF);
  auto p = s.TakeFirstPacket(kSlotCC2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetCount(), 0u);
  EXPECT_EQ(p->m_tc.GetFrames(), 30);
  CCapStreamPacketView v;
  ASSERT_TRUE(s.PeekFirstPacket(kSlotCC2, v));
  EXPECT_EQ(v.nCount, 0u);
  EXPECT_EQ(v.GetTime().GetFrames(), 40);
  s.DropFirstPacket(kSlotCC2);
  p = s.TakeFirstPacket(kSlotCC2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_bytes, (std::vector<uint8_t>{0x94, 0x2C}));
  EXPECT_FALSE(s.HasPackets());
  EXPECT_TRUE(s.IsSlotUsed(kSlotCC2));
}

TEST(CCapStreamStore, FirstPacketCopiesOfSlotsStandSideBySide) {
  CCapStream s;
  const uint8_t a[] = {1, 2, 3}, b[] = {4};
  s.AddPacket(kSlotCC1, a, 3, CTimecode(7, 0));
  s.AddPacket(kSlotT1, b, 1, CTimecode(9, 0));
  const CCapStreamPacket* p1 = s.GetFirstPacket(kSlotCC1);
  const CCapStreamPacket* p2 = s.GetFirstPacket(kSlotT1);
  ASSERT_TRUE(p1 && p2);
  s.AddPacket(kSlotCC1, b, 1, CTimecode(8, 0));  // a later packet leaves the copy as it was
  EXPECT_EQ(p1->m_bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(p1->m_tc.GetFrames(), 7);
  EXPECT_EQ(p2->m_bytes, (std::vector<uint8_t>{4}));
}

TEST(CCapStreamStore, ClearEmptiesAndTheStoreIsUsedAgain) {
  CCapStream s;
  Model m;
  std::mt19937 rng(7);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 500; ++i) {
      const int slot = static_cast<int>(rng() % kCapStreamSlots);
      const int frames = static_cast<int>(rng() % 200);
      const std::vector<uint8_t> b = BytesOf(rng, 6);
      ASSERT_TRUE(s.AddPacket(slot, b.data(), b.size(), CTimecode(frames, 0)));
      m.Add(slot, b, frames, 0);
      if (i % 3 == 0) {
        const int take = static_cast<int>(rng() % kCapStreamSlots);
        s.DropFirstPacket(take);
        if (!m.slots[take].empty()) m.slots[take].pop_front();
      }
    }
    ASSERT_EQ(Differences(s, m), "") << "round " << round;
    s.Clear();
    m = Model();
    ASSERT_EQ(Differences(s, m), "") << "round " << round;
  }
}

// Random adds (mostly in time order, some earlier, some at the time of the last) and takes across the slots,
// in runs long enough that a slot drops the packets taken from it while it still holds others.
TEST(CCapStreamStore, MixedAddsAndTakesMatchTheModel) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    CCapStream s;
    Model m;
    std::array<int, kCapStreamSlots> last{};
    for (int i = 0; i < 30000; ++i) {
      const int slot = rng() % 4 == 0 ? static_cast<int>(rng() % kCapStreamSlots) : int(kSlotCC1);
      const unsigned op = rng() % 100;
      if (op < 55) {
        const unsigned kind = rng() % 10;
        int frames = kind == 0   ? std::max(0, last[slot] - static_cast<int>(rng() % 50))  // earlier
                     : kind == 1 ? last[slot]                                               // same time
                                 : last[slot] + static_cast<int>(rng() % 4);
        last[slot] = std::max(last[slot], frames);
        const int mode = static_cast<int>(rng() % 4);
        frames %= CTimecode::FramesPerDay(mode);
        const std::vector<uint8_t> b = BytesOf(rng, 40);
        ASSERT_TRUE(s.AddPacket(slot, b.data(), b.size(), CTimecode(frames, mode)));
        m.Add(slot, b, frames, mode);
      } else {
        auto& q = m.slots[slot];
        if (op < 80) {
          CCapStreamPacketView v;
          ASSERT_EQ(s.PeekFirstPacket(slot, v), !q.empty());
          if (!q.empty()) {
            ASSERT_EQ(std::vector<uint8_t>(v.pBytes, v.pBytes + v.nCount), q.front().bytes) << "seed " << seed << " step " << i;
            ASSERT_TRUE(s.DropFirstPacket(slot));
          }
        } else {
          auto p = s.TakeFirstPacket(slot);
          ASSERT_EQ(p != nullptr, !q.empty());
          if (p) {
            ASSERT_EQ(p->m_bytes, q.front().bytes) << "seed " << seed << " step " << i;
            ASSERT_EQ(p->m_tc.GetFrames(), q.front().frames);
          }
        }
        if (!q.empty()) q.pop_front();
      }
      if (i % 997 == 0) {
        ASSERT_EQ(Differences(s, m), "") << "seed " << seed << " step " << i;
      }
    }
    ASSERT_EQ(Differences(s, m), "") << "seed " << seed;
  }
}

TEST(CCapStreamStore, LargeStreamInTimeOrder) {
  CCapStream s;
  constexpr int kPackets = 300000;
  std::vector<uint8_t> b(64);
  for (int i = 0; i < kPackets; ++i) {
    for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>(i * 31 + k);
    ASSERT_TRUE(s.AddPacket(kSlotCC1, b.data(), static_cast<size_t>(i % 65), CTimecode(i / 3, 0)));
  }
  EXPECT_EQ(s.GetPacketCount(kSlotCC1), static_cast<size_t>(kPackets));
  CTimecode t;
  ASSERT_TRUE(s.GetLatestPacketTime(t));
  EXPECT_EQ(t.GetFrames(), (kPackets - 1) / 3);
  // Half taken, then more added behind, then everything taken in order.
  int next = 0;
  auto takeOne = [&](int expected) {
    CCapStreamPacketView v;
    ASSERT_TRUE(s.PeekFirstPacket(kSlotCC1, v));
    ASSERT_EQ(v.nCount, static_cast<size_t>(expected % 65));
    ASSERT_EQ(v.nFrames, expected / 3);
    if (v.nCount) {
      ASSERT_EQ(v.pBytes[v.nCount - 1], static_cast<uint8_t>(expected * 31 + v.nCount - 1));
    }
    s.DropFirstPacket(kSlotCC1);
  };
  for (; next < kPackets / 2; ++next) takeOne(next);
  for (int i = kPackets; i < kPackets + 1000; ++i) {
    for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>(i * 31 + k);
    ASSERT_TRUE(s.AddPacket(kSlotCC1, b.data(), static_cast<size_t>(i % 65), CTimecode(i / 3, 0)));
  }
  EXPECT_EQ(s.GetPacketCount(kSlotCC1), static_cast<size_t>(kPackets / 2 + 1000));
  for (; next < kPackets + 1000; ++next) takeOne(next);
  EXPECT_FALSE(s.HasPackets());
  EXPECT_EQ(s.GetMaxPacketCount(), 0u);
}

}  // namespace

// Times that pass 24 hours and wrap come back to the start of the day while the later packets are still in the
// store: taken in time order, those of one time in the order they came, as a stable sort of them gives.
TEST(CCapStreamStore, TimesThatWrapLeaveInTimeOrder) {
  for (int wraps : {1, 3}) {
    SCOPED_TRACE(wraps);
    CCapStream s;
    constexpr int kPackets = 200000;
    const int day = CTimecode::FramesPerDay(0);
    struct Sent {
      int frames;
      int n;
    };
    std::vector<Sent> sent;
    uint8_t b[4];
    for (int i = 0; i < kPackets; ++i) {
      const int frames = static_cast<int>((int64_t(i) * day * wraps / kPackets * 3 / 2) % day);
      for (int k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(i >> (8 * k));
      ASSERT_TRUE(s.AddPacket(kSlotCC1, b, 4, CTimecode(frames, 0)));
      sent.push_back({frames, i});
    }
    std::stable_sort(sent.begin(), sent.end(), [](const Sent& a, const Sent& c) { return a.frames < c.frames; });
    CTimecode t;
    ASSERT_TRUE(s.GetLatestPacketTime(t));
    EXPECT_EQ(t.GetFrames(), sent.back().frames);
    ASSERT_TRUE(s.GetEarliestPacketTime(t));
    EXPECT_EQ(t.GetFrames(), sent.front().frames);
    EXPECT_EQ(s.GetPacketCount(kSlotCC1), static_cast<size_t>(kPackets));
    for (const Sent& want : sent) {
      CCapStreamPacketView v;
      ASSERT_TRUE(s.PeekFirstPacket(kSlotCC1, v));
      ASSERT_EQ(v.nFrames, want.frames);
      ASSERT_EQ(v.nCount, 4u);
      ASSERT_EQ(v.pBytes[0] | v.pBytes[1] << 8 | v.pBytes[2] << 16, want.n & 0xFFFFFF);
      ASSERT_TRUE(s.DropFirstPacket(kSlotCC1));
    }
    EXPECT_FALSE(s.HasPackets());
  }
}

// Adds that wrap back to the day's start between takes, against the model.
TEST(CCapStreamStore, WrappingAddsBetweenTakesMatchTheModel) {
  std::mt19937 rng(24);
  CCapStream s;
  Model m;
  int clock = 0;
  for (int i = 0; i < 20000; ++i) {
    if (i % 5000 == 4999) clock = static_cast<int>(rng() % 100);  // the times wrapped
    if (rng() % 3 != 0) {
      clock += static_cast<int>(rng() % 5);
      const std::vector<uint8_t> b = BytesOf(rng, 8);
      ASSERT_TRUE(s.AddPacket(kSlotCC1, b.data(), b.size(), CTimecode(clock, 0)));
      m.Add(kSlotCC1, b, clock, 0);
    } else if (!m.slots[kSlotCC1].empty()) {
      ASSERT_TRUE(s.DropFirstPacket(kSlotCC1));
      m.slots[kSlotCC1].pop_front();
    }
    if (i % 499 == 0) {
      ASSERT_EQ(Differences(s, m), "") << "step " << i;
    }
  }
  ASSERT_EQ(Differences(s, m), "");
}
