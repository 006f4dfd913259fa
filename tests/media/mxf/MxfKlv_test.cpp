// BER lengths, the walker, partition packs, fills, local sets held in memory and new sets being built.
#include <gtest/gtest.h>

#include <cstring>

#include "media/mxf/CMxfFile.h"
#include "media/mxf/MxfKlv.h"
#include "tests/media/mxf/MxfTestUtil.h"

using namespace mxftest;
using namespace std::string_literals;

// Each row is decoded on its own. For a good row the field size is one plus the number of length
// bytes: 0x81 0x80 announces one byte, 0x80, so the length is 128 and the field 2.
TEST(MxfBer, TableOfForms) {
  struct Case {
    std::string bytes;
    int result;
    uint64_t length;
    int field;
  };
  // The refused forms are 0x80, which gives no length, and a first byte announcing more than eight
  // length bytes. Three announced with only two present is a cut, kept apart from a bad form.
  const Case cases[] = {
      {std::string("\x00", 1), kBerOk, 0, 1},
      {"\x05"s, kBerOk, 5, 1},
      {"\x7f"s, kBerOk, 127, 1},
      {"\x81\x80"s, kBerOk, 128, 2},
      {"\x82\x01\x00"s, kBerOk, 256, 3},
      {"\x83\x01\x02\x03"s, kBerOk, 0x010203, 4},
      {"\x84\x01\x02\x03\x04"s, kBerOk, 0x01020304, 5},
      {"\x85\x01\x02\x03\x04\x05"s, kBerOk, 0x0102030405, 6},
      {"\x86\x01\x02\x03\x04\x05\x06"s, kBerOk, 0x010203040506, 7},
      {"\x87\x01\x02\x03\x04\x05\x06\x07"s, kBerOk, 0x01020304050607, 8},
      {"\x88\x01\x02\x03\x04\x05\x06\x07\x08"s, kBerOk, 0x0102030405060708, 9},
      {"\x80"s, kBerBad, 0, 0},
      {"\x89\x01\x02\x03\x04\x05\x06\x07\x08\x09"s, kBerBad, 0, 0},
      {"\x8f"s, kBerBad, 0, 0},
      {"\xff"s, kBerBad, 0, 0},
      {"\x83\x01\x02"s, kBerCut, 0, 0},
      {""s, kBerCut, 0, 0},
  };
  for (const Case& c : cases) {
    // 99 is no expected length or field size, so a decoder that returned success without writing
    // its outputs would fail the good rows.
    uint64_t len = 99;
    int field = 99;
    const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(DecodeBer(p, c.bytes.size(), len, field), c.result) << c.bytes.size();
    // The zeros in the failing rows are fillers: what the decoder leaves in len and field after a
    // failure is not checked.
    if (c.result == kBerOk) {
      EXPECT_EQ(len, c.length);
      EXPECT_EQ(field, c.field);
    }
  }
  std::string four, nine;
  // The 4-byte form is 0x83 and three length bytes, so 0xFFFFFF is the largest value it can carry;
  // the 9-byte form has room for a full 64-bit length.
  WriteBerLength4(0x123456, four);
  WriteBerLength9(0x0102030405060708ull, nine);
  EXPECT_EQ(four, std::string("\x83\x12\x34\x56"));
  EXPECT_EQ(nine, std::string("\x88\x01\x02\x03\x04\x05\x06\x07\x08"));
}

TEST(MxfWalker, ShortAndLongFormsStayAligned) {
  // Short-form lengths (as other muxers write them) mixed with long forms: every key is met in order.
  const std::string file = Partition(2, {MxfKeys::kLabelMpegEsFrame, MxfKeys::kLabelAes3Frame}) +
                           TimecodeComponent(90000, 25, false, true) + Fill(3) + Picture(200) +
                           Klv(Ul(MxfKeys::kFillV1), std::string(1, '\0'), true);
  CMxfMemoryInput in(file);
  CMxfWalker w(in);
  KlvHeader h;
  std::vector<int64_t> positions;
  std::vector<int> forms;
  // The loop stops on every result but Klv, so the error checks after it tell a finished walk from
  // a broken one.
  while (w.Next(h) == CMxfWalker::Klv) {
    positions.push_back(h.nPos);
    forms.push_back(h.nBerBytes);
  }
  EXPECT_EQ(w.GetError(), CMxfWalker::ErrNone);
  EXPECT_EQ(w.GetStructureErrors(), 0);
  ASSERT_EQ(positions.size(), 5u);
  // The time code component is 43 bytes and asks for the short form, so its length takes one byte.
  // The picture and the first fill never ask for it and take four.
  EXPECT_EQ(forms, (std::vector<int>{4, 1, 4, 4, 1}));
  // The pack's value is 88 fixed bytes and two 16-byte labels, 120 in all, after its 16-byte key
  // and 4-byte length.
  EXPECT_EQ(positions[1], 16 + 4 + 120);
  EXPECT_EQ(w.GetNext(), static_cast<int64_t>(file.size()));
}

TEST(MxfWalker, StructureErrorsAndFaults) {
  const std::string good = Fill(4);
  {  // garbage between two KLVs: one structure error, the walk resumes at the next key
    const std::string file = good + "\x01\x02\x03\x04\x05" + good;
    CMxfMemoryInput in(file);
    CMxfWalker w(in);
    KlvHeader h;
    EXPECT_EQ(w.Next(h), CMxfWalker::Klv);
    // The five stray bytes are reported together, at the position where they begin; the following
    // call returns the KLV behind them.
    EXPECT_EQ(w.Next(h), CMxfWalker::BadKey);
    EXPECT_EQ(h.nPos, static_cast<int64_t>(good.size()));
    EXPECT_EQ(w.Next(h), CMxfWalker::Klv);
    EXPECT_EQ(h.nPos, static_cast<int64_t>(good.size() + 5));
    EXPECT_EQ(w.Next(h), CMxfWalker::End);
    EXPECT_EQ(w.GetStructureErrors(), 1);
  }
  struct Fault {
    std::string file;
    CMxfWalker::ErrorKind error;
  };
  // The third row announces 256 bytes with 20 left. The fourth announces 2^64 - 1, which would
  // wrap or turn negative if simply added to a file position. In the last the length field stops
  // before the three bytes its 0x83 announces, which counts as a cut key, not a bad length.
  const Fault faults[] = {
      {Ul(MxfKeys::kFillV1) + "\x80"s + std::string(20, '\0'), CMxfWalker::ErrBer},
      {Ul(MxfKeys::kFillV1) + "\x89"s + std::string(20, '\0'), CMxfWalker::ErrBer},
      {Ul(MxfKeys::kFillV1) + "\x83\x00\x01\x00"s + std::string(20, '\0'), CMxfWalker::ErrPastEnd},
      {Ul(MxfKeys::kFillV1) + "\x88\xff\xff\xff\xff\xff\xff\xff\xff"s, CMxfWalker::ErrPastEnd},
      {Ul(MxfKeys::kFillV1) + "\x83\x00", CMxfWalker::ErrCutKey},
  };
  for (const Fault& f : faults) {
    CMxfMemoryInput in(f.file);
    CMxfWalker w(in);
    KlvHeader h;
    EXPECT_EQ(w.Next(h), CMxfWalker::Error);
    EXPECT_EQ(w.GetError(), f.error);
  }
  // Fewer than 16 bytes after the last KLV end the walk.
  const std::string tail = good + std::string("\x06\x0e\x2b", 3);
  CMxfMemoryInput in(tail);
  CMxfWalker w(in);
  KlvHeader h;
  EXPECT_EQ(w.Next(h), CMxfWalker::Klv);
  EXPECT_EQ(w.Next(h), CMxfWalker::End);
}

TEST(MxfPartition, FieldsAndLabels) {
  std::vector<const uint8_t*> five(5, MxfKeys::kLabelAes3Frame);
  five[0] = MxfKeys::kLabelMpegEsFrame;
  const std::string pack = Partition(3, five, 512, 1000, 0, 777);
  CMxfMemoryInput in(pack);
  CMxfWalker w(in);
  KlvHeader h;
  ASSERT_EQ(w.Next(h), CMxfWalker::Klv);
  CMxfFile mxf;
  MxfParseContext ctx;
  InitParseContext(ctx, 1);
  mxf.ParseAncPacket(ctx, in, h, {});
  EXPECT_EQ(ctx.nKind, Kind_PartitionPack);
  // The pack is built with kind 3 in its key, but the context numbers it 2.
  EXPECT_EQ(ctx.nPartition, 2);
  EXPECT_EQ(ctx.nBodyKag, 512u);
  EXPECT_EQ(ctx.partition.nThisPartition, 1000u);
  EXPECT_EQ(ctx.partition.nBodyOffset, 777u);
  ASSERT_EQ(ctx.partition.labels.size(), 5u);
  EXPECT_TRUE(ctx.partition.HasLabel(MxfKeys::kLabelMpegEsFrame));
  EXPECT_FALSE(ctx.partition.HasLabel(MxfKeys::kLabel436m));
  // A label batch announcing more than the pack holds is not taken.
  PartitionPack p;
  // Dropping the 16-byte key and the 4-byte length leaves the value alone, which is what
  // ParsePartitionPack takes.
  std::string v = pack.substr(20);
  // The label count sits at offset 80, before the 4-byte element size. Nine labels would need 144
  // bytes where the five present fill 80.
  PutBigEndian(9, 4, reinterpret_cast<uint8_t*>(v.data()) + 80);
  EXPECT_FALSE(ParsePartitionPack(reinterpret_cast<const uint8_t*>(v.data()), v.size(), 2, p));
  // 87 bytes are one short of the fixed part, so the pack is refused before its labels matter.
  EXPECT_FALSE(ParsePartitionPack(reinterpret_cast<const uint8_t*>(v.data()), 87, 2, p));
}

TEST(MxfFill, EndsOnTheKagBoundary) {
  struct Case {
    uint32_t kag;
    int64_t pos;
    uint64_t length;
  };
  // Position 500 with a KAG of 512: the 20-byte header ends at 520, the next boundary is 1024, so
  // the value is 504 bytes. A value is never empty, which is why a header ending on a boundary
  // costs another KAG.
  const Case cases[] = {
      {512, 0, 492},     // 20 + 492 = 512
      {512, 492, 512},   // the header alone reaches the boundary: one whole KAG
      {512, 500, 504},
      {3, 10, 3},        // any KAG: 30 is a multiple of 3, so one whole KAG
      {3, 11, 2},
      {0, 100, 1},       // 0 counts as 1: one byte
      {1, 100, 1},
      {256, 1000, 4},    // 1020 + 4 = 1024
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillLengthFor(c.kag, c.pos), c.length) << c.kag << " " << c.pos;
    std::string out;
    WriteFillItem(c.kag, c.pos, out);
    ASSERT_EQ(out.size(), 20 + c.length);
    EXPECT_EQ(out.substr(0, 16), Ul(MxfKeys::kFillV1));
    // A KAG of 0 would divide by zero here, and with 1 every position is a boundary.
    if (c.kag > 1) {
      EXPECT_EQ((c.pos + static_cast<int64_t>(out.size())) % c.kag, 0);
    }
  }
}

TEST(MxfLocalSet, IndexFindAndAppendToBatch) {
  // A batch is a 4-byte count, a 4-byte element size and the elements: two of 16 bytes make 40
  // bytes.
  const std::string tracks = Be(2, 4) + Be(16, 4) + std::string(16, 'a') + std::string(16, 'b');
  const std::string set = Klv(Ul(MxfKeys::kMaterialPackage),
                              Item(0x3C0A, std::string(16, 'u')) + Item(0x4403, tracks) + Item(0x4402, "xy"));
  CMxfMemoryInput in(set);
  CMxfWalker w(in);
  KlvHeader h;
  ASSERT_EQ(w.Next(h), CMxfWalker::Klv);
  KlvRecord rec;
  ASSERT_TRUE(ReadKlvRecord(in, h, rec));
  LocalSetIndex index;
  ASSERT_TRUE(IndexLocalSet(rec, index));
  EXPECT_EQ(index.nItems, 3);
  const int item = FindLocalItem(rec, index, 0x4403);
  ASSERT_EQ(item, 1);
  // The batch is 40 bytes long, so a search that asks for 41 does not find it.
  EXPECT_EQ(FindLocalItem(rec, index, 0x4403, true, 41), -1);
  const uint8_t added[16] = {'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c'};
  ASSERT_TRUE(AppendToBatchItem(rec, index, item, added, 16));
  // The append made the value 16 bytes longer and moved the items behind the batch, so positions
  // are taken from a fresh index.
  ASSERT_TRUE(IndexLocalSet(rec, index));
  const int again = FindLocalItem(rec, index, 0x4403);
  ASSERT_EQ(index.length[again], 56);
  EXPECT_EQ(ReadBigEndian(rec.value.data() + index.value[again], 4), 3u);
  // The new element starts after the 8-byte batch header and the two older elements: 8 + 2 * 16 =
  // 40.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.value.data() + index.value[again] + 40), 16),
            std::string(16, 'c'));
  EXPECT_EQ(FindLocalItem(rec, index, 0x4402), 2);  // the items after it follow
  std::string out;
  WriteKlvRecord(rec, 4, out);
  EXPECT_EQ(out.size(), 16 + 4 + rec.value.size());
  // A wrong element size, an item that is no batch: refused, the set unchanged.
  EXPECT_FALSE(AppendToBatchItem(rec, index, again, added, 8));
  EXPECT_FALSE(AppendToBatchItem(rec, index, 2, added, 16));

  // Items past their set, 49 items.
  KlvRecord bad = rec;
  bad.value.back() = 0;
  // The last item still announces two bytes but only one is left, so the whole set is refused.
  bad.value.resize(bad.value.size() - 1);
  EXPECT_FALSE(IndexLocalSet(bad, index));
  KlvRecord many;
  for (int i = 0; i < 49; ++i) {
    const std::string it = Item(static_cast<uint16_t>(0x8000 + i), "z");
    many.value.insert(many.value.end(), it.begin(), it.end());
  }
  EXPECT_FALSE(IndexLocalSet(many, index));
  // Each item is 5 bytes (tag, length, one byte of value), so this cuts exactly one item off: 48
  // are accepted where 49 were not.
  many.value.resize(48 * 5);
  EXPECT_TRUE(IndexLocalSet(many, index));
}

TEST(MxfKlvPacket, BuildsALocalSet) {
  KlvPacket p;
  const uint8_t uid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  p.AddUid(0x3C0A, uid);
  p.AddUtf16(0x3C01, u"Qu");
  p.AddTimestamp(2026, 12, 27, 1, 2, 3, 999);
  const std::string s = p.Serialize();
  EXPECT_EQ(s.substr(0, 16), Ul(MxfKeys::kIdentification));
  // 0x28 is 40: the items take 20, 8 and 12 bytes, each with 4 bytes of tag and length.
  EXPECT_EQ(s.substr(16, 4), std::string("\x83\x00\x00\x28", 4));
  // The text is big-endian UTF-16 with no terminator, so two characters give a length of 4.
  EXPECT_EQ(s.substr(40, 8), std::string("\x3c\x01\x00\x04\x00Q\x00u", 8));
  // The year 2026 is 0x07EA. Milliseconds are stored in units of four, rounded down: 999 / 4 gives
  // 249, or 0xF9.
  EXPECT_EQ(s.substr(48, 12), std::string("\x3c\x06\x00\x08\x07\xea\x0c\x1b\x01\x02\x03\xf9", 12));
  // Items are only added to local sets.
  KlvPacket other;
  // A new packet starts with the identification set's key, as the first part shows; the fill key
  // put over it makes AddUid leave the value empty.
  std::memcpy(other.key, MxfKeys::kFillV1, 16);
  other.AddUid(0x3C0A, uid);
  EXPECT_TRUE(other.value.empty());
}
