// SMPTE 334-2 caption distribution packets: the exact layout of a built packet, build/parse round trips
// and the parse result of each kind of corruption.
#include "codec/CCdp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies only the m_nLength bytes in use, so comparing the result with an expected vector checks
// the packet's length as well as its content.
std::vector<uint8_t> Bytes(const CCdp& c) { return {c.m_data, c.m_data + c.m_nLength}; }

// Fixes the checksum after a deliberate change so that only the change itself is seen.
void Reseal(CCdp& c) {
  // The last byte held is left out of the sum and then set so that all m_nLength bytes add up to 0
  // modulo 256. The range goes by m_nLength, not by the length byte in m_data[2], so a case that
  // changes only that byte still reseals the original last byte.
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < c.m_nLength; ++i) sum = static_cast<uint8_t>(sum + c.m_data[i]);
  c.m_data[c.m_nLength - 1] = static_cast<uint8_t>(0x100 - sum);
}

}  // namespace

TEST(Cdp, LayoutAt2997WithOneField1Pair) {
  CCdp cdp;
  cdp.m_wSequenceCounter = 0x1234;
  cdp.AddTriplet(0xFC, 0x94, 0x20);  // RCL with parity on field 1
  // 73 is 7 header bytes, 2 for the cc_data section's id and count, 20 triplets of 3 and a 4-byte
  // footer. The one triplet added is padded up to the 20 of this rate.
  ASSERT_EQ(cdp.Build(CCdp::FrameRateByteForVideoRate(1)), 73u);

  // 0x49 is the length 73, and 0xF4 is the marker bits 0xE0 with the count 20. The counter 0x1234
  // stands in the header and again in the footer, and the two must agree.
  std::vector<uint8_t> expected = {0x96, 0x69, 0x49, 0x4F, 0x43, 0x12, 0x34, 0x72, 0xF4, 0xFC, 0x94, 0x20};
  for (int i = 1; i < 20; ++i) expected.insert(expected.end(), {0xFA, 0x00, 0x00});
  expected.insert(expected.end(), {0x74, 0x12, 0x34});
  uint8_t sum = 0;
  for (uint8_t b : expected) sum = static_cast<uint8_t>(sum + b);
  expected.push_back(static_cast<uint8_t>(0x100 - sum));
  EXPECT_EQ(Bytes(cdp), expected);
  EXPECT_EQ(cdp.m_wSequenceCounter, 0x1235);  // advanced for the next frame

  CCdp parsed;
  ASSERT_TRUE(parsed.SetBytes(cdp.m_data, cdp.m_nLength));
  ASSERT_EQ(parsed.Parse(), kCdpOk);
  EXPECT_EQ(parsed.GetFrameRateCode(), 4);
  // The packet carries the counter from before Build advanced it, so the parsed value is one
  // behind cdp's own.
  EXPECT_EQ(parsed.m_wSequenceCounter, 0x1234);
  ASSERT_EQ(parsed.m_nTriplets, 20);
  EXPECT_EQ(parsed.m_triplets[0], (CCdpTriplet{0xFC, 0x94, 0x20}));
  EXPECT_EQ(parsed.m_triplets[19], (CCdpTriplet{0xFA, 0x00, 0x00}));
  EXPECT_FALSE(parsed.m_serviceInfo.m_bPresent);
}

TEST(Cdp, EveryFrameRateRoundTripsWithServiceInformation) {
  struct Case {
    int nVideoRate;
    uint8_t nByte;
    int nCount;
  };
  // Rate 42 is outside the 0 to 7 of the other rows and gets the same byte and count as rate 1.
  const Case cases[] = {{0, 0x5F, 20}, {1, 0x4F, 20}, {2, 0x3F, 24}, {3, 0x2F, 25},
                        {4, 0x1F, 25}, {5, 0x6F, 12}, {6, 0x7F, 10}, {7, 0x8F, 10}, {42, 0x4F, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nVideoRate);
    EXPECT_EQ(CCdp::FrameRateByteForVideoRate(c.nVideoRate), c.nByte);
    EXPECT_EQ(CCdp::CcCountForVideoRate(c.nVideoRate), c.nCount);
    CCdp cdp;
    cdp.m_wSequenceCounter = 0xFFFF;  // wraps to 0 after the build
    cdp.AddTriplet(0xFC, 0x80, 0x80);
    cdp.AddTriplet(0xFD, 0x80, 0x80);
    cdp.AddTriplet(0xFF, 0x02, 0x21);
    cdp.AddTriplet(0xFE, 0x20, 0x41);
    cdp.m_serviceInfo.m_bStart = cdp.m_serviceInfo.m_bComplete = true;
    cdp.m_serviceInfo.AddLine21Service(1, "eng");
    cdp.m_serviceInfo.AddDigitalService(1, "eng");
    cdp.m_serviceInfo.AddDigitalService(2, "spa", true);
    const size_t n = cdp.Build(c.nByte);
    // The service information adds a 2-byte section head and 7 bytes for each of the three
    // services: a count of 20 gives 7 + 2 + 60 + 2 + 21 + 4 = 96 bytes.
    EXPECT_EQ(n, 7u + 2u + 3u * c.nCount + 2u + 3u * 7u + 4u);
    EXPECT_EQ(cdp.m_wSequenceCounter, 0);
    CCdp back;
    ASSERT_TRUE(back.SetBytes(cdp.m_data, cdp.m_nLength));
    ASSERT_EQ(back.Parse(), kCdpOk);
    EXPECT_EQ(back.m_nFrameRateByte, c.nByte);
    EXPECT_EQ(back.m_wSequenceCounter, 0xFFFF);
    ASSERT_EQ(back.m_nTriplets, c.nCount);
    // Runs over the padding too: only four triplets were added, so the later slots of the built
    // object must equal what was sent.
    for (int i = 0; i < c.nCount; ++i) EXPECT_EQ(back.m_triplets[i], cdp.m_triplets[i]) << i;
    EXPECT_EQ(back.m_serviceInfo, cdp.m_serviceInfo);
    // The language code follows one leading byte in the entry; index 2 is the third service added.
    EXPECT_EQ(std::memcmp(back.m_serviceInfo.m_entries[2].m_bytes + 1, "spa", 3), 0);
  }
}

TEST(Cdp, ParseNamesTheCorruptedSection) {
  struct Case {
    const char* name;
    void (*corrupt)(CCdp&);
    int expected;
  };
  // Offsets in the 73-byte packet: 2 length, 4 flags, 7 cc_data id, 8 count, 9 to 68 triplets, 69
  // footer. With the length one short the footer would start at 68, inside the last triplet. A
  // section renamed 0x75 with length 60 ends exactly at 69, so the sections still line up and the
  // error is the flagged cc_data that was not found. Cases without Reseal either fail before the
  // checksum matters or are there to fail on it.
  const Case cases[] = {
      {"first identifier byte", [](CCdp& c) { c.m_data[0] = 0x97; }, kCdpBadIdentifier},
      {"second identifier byte", [](CCdp& c) { c.m_data[1] = 0x68; }, kCdpBadIdentifier},
      {"one byte held", [](CCdp& c) { c.m_nLength = 1; }, kCdpBadIdentifier},
      {"header cut", [](CCdp& c) { c.m_nLength = 6; }, kCdpBadLength},
      {"length beyond bytes held", [](CCdp& c) { c.m_data[2] = static_cast<uint8_t>(c.m_nLength + 1); }, kCdpBadLength},
      {"length below a bare packet", [](CCdp& c) { c.m_data[2] = 10; }, kCdpBadLength},
      {"packet cut short", [](CCdp& c) { c.m_nLength -= 1; }, kCdpBadLength},
      {"length one short", [](CCdp& c) { c.m_data[2] -= 1; Reseal(c); }, kCdpBadCcData},
      {"cc_count past the footer", [](CCdp& c) { c.m_data[8] = 0xE0 | 31; Reseal(c); }, kCdpBadCcData},
      {"cc_count marker bits", [](CCdp& c) { c.m_data[8] &= 0x7F; Reseal(c); }, kCdpBadCcData},
      {"cc_count one short", [](CCdp& c) { c.m_data[8] -= 1; Reseal(c); }, kCdpBadFooter},
      {"cc_data section id", [](CCdp& c) { c.m_data[7] = 0x70; Reseal(c); }, kCdpBadFooter},
      {"cc_data flagged, section renamed future", [](CCdp& c) { c.m_data[7] = 0x75; c.m_data[8] = 60; Reseal(c); }, kCdpBadCcData},
      {"time code flagged but absent", [](CCdp& c) { c.m_data[4] |= 0x80; Reseal(c); }, kCdpBadTimecode},
      {"service info flagged but absent", [](CCdp& c) { c.m_data[4] |= 0x20; Reseal(c); }, kCdpServiceInfoMissing},
      {"service info flagged but absent, and a bad checksum", [](CCdp& c) { c.m_data[4] |= 0x20; }, kCdpBadChecksum},
      {"footer id", [](CCdp& c) { c.m_data[c.m_nLength - 4] = 0x75; Reseal(c); }, kCdpBadFooter},
      {"footer sequence counter", [](CCdp& c) { c.m_data[c.m_nLength - 2] ^= 1; Reseal(c); }, kCdpBadFooter},
      {"checksum", [](CCdp& c) { c.m_data[c.m_nLength - 1] ^= 0x01; }, kCdpBadChecksum},
      {"a data byte", [](CCdp& c) { c.m_data[10] ^= 0x40; }, kCdpBadChecksum},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts from a freshly built packet, so no corruption carries over to the next.
    CCdp cdp;
    cdp.AddTriplet(0xFC, 0x94, 0x2C);
    cdp.Build(0x4F);
    k.corrupt(cdp);
    EXPECT_EQ(cdp.Parse(), k.expected);
  }
}

TEST(Cdp, SectionsOfOtherEncodersParse) {
  // A packet with a time-code section, the service information and a future section before the footer.
  std::vector<uint8_t> p = {0x96, 0x69, 0, 0x4F, 0xE3, 0x00, 0x07, 0x71, 0xC1, 0x82, 0x83, 0x04,
                            0x72, 0xE2, 0xFC, 0x80, 0x80, 0xF9, 0x80, 0x80, 0x73, 0xD1, 0x80, 'e',
                            'n', 'g', 0xC1, 0x3F, 0xFF, 0x80, 0x02, 0xAA, 0xBB, 0x74, 0x00, 0x07};
  // The checksum is not in the vector yet, hence the + 1: 36 bytes so far give a length of 37.
  p[2] = static_cast<uint8_t>(p.size() + 1);
  uint8_t sum = 0;
  for (uint8_t b : p) sum = static_cast<uint8_t>(sum + b);
  p.push_back(static_cast<uint8_t>(0x100 - sum));
  p.push_back(0x00);  // carrier padding after the packet is allowed
  CCdp cdp;
  ASSERT_TRUE(cdp.SetBytes(p.data(), p.size()));
  ASSERT_EQ(cdp.Parse(), kCdpOk);
  EXPECT_TRUE(cdp.m_bHasTimecodeSection);
  EXPECT_EQ(cdp.m_timecodeSection[0], 0xC1);
  EXPECT_EQ(cdp.m_nTriplets, 2);
  EXPECT_EQ(cdp.m_serviceInfo.m_nCount, 1);
  EXPECT_TRUE(cdp.m_serviceInfo.m_bStart);
  EXPECT_TRUE(cdp.m_serviceInfo.m_bComplete);

  // Every prefix of the packet parses to an error without reading beyond it: the rest of the packet stays in
  // the buffer behind the bytes held, so a read past them would find a valid packet.
  for (size_t n = 0; n + 1 < p.size(); ++n) {
    CCdp cut;
    ASSERT_TRUE(cut.SetBytes(p.data(), p.size()));
    // Lowering m_nLength after SetBytes leaves the later bytes in place. The loop stops at n = 36,
    // which lacks just the checksum; 37 would be the whole packet without its padding, and that is
    // valid.
    cut.m_nLength = n;
    EXPECT_NE(cut.Parse(), kCdpOk) << n;
  }

  // Corruptions of the sections other encoders add, each with the checksum made good again.
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
    int expected;
  };
  // The footer starts at 33. A count byte of 0xDF claims 15 services, 105 bytes from offset 22.
  // With 0xD0 the service section ends at 22, where 0x80 is taken for a section id and 'e' (101)
  // for its length, which again runs past the footer.
  const Case cases[] = {
      {"time-code section after the cc_data section", 12, 0x71, kCdpBadTimecode},
      {"service count past the footer", 21, 0xDF, kCdpBadServiceInfo},
      {"future section length past the footer", 30, 0x10, kCdpBadFooter},
      {"reserved section id", 29, 0x70, kCdpBadFooter},
      {"footer id inside the packet", 29, 0x74, kCdpBadFooter},
      {"time-code section present but not flagged", 4, 0x63, kCdpOk},
      {"service count one short", 21, 0xD0, kCdpBadFooter},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> q = p;
    q[k.at] = k.value;
    uint8_t s = 0;
    // Stops before the last two bytes, the checksum and the carrier padding; the new checksum
    // therefore goes to size - 2.
    for (size_t i = 0; i + 2 < q.size(); ++i) s = static_cast<uint8_t>(s + q[i]);
    q[q.size() - 2] = static_cast<uint8_t>(0x100 - s);
    CCdp c;
    ASSERT_TRUE(c.SetBytes(q.data(), q.size()));
    EXPECT_EQ(c.Parse(), k.expected);
  }
}

TEST(Cdp, FindInAncChecksTheDataCount) {
  CCdp built;
  built.Build(0x4F);
  // Two identifying bytes and the data count come before the packet, so the packet starts at
  // offset 3.
  std::vector<uint8_t> anc = {0x61, 0x01, static_cast<uint8_t>(built.m_nLength)};
  anc.insert(anc.end(), built.m_data, built.m_data + built.m_nLength);
  anc.push_back(0x00);  // ANC checksum
  CCdp cdp;
  ASSERT_EQ(cdp.FindInAnc(anc.data(), anc.size()), 0);
  // FindInAnc also loads the packet it finds, so Parse can follow without SetBytes.
  EXPECT_EQ(cdp.Parse(), kCdpOk);
  // Dropping two bytes takes away the ANC checksum and the packet's last byte, which leaves the
  // data one byte short of its count.
  EXPECT_EQ(cdp.FindInAnc(anc.data(), anc.size() - 2), 2);  // DC runs past the bytes given
  anc[1] = 0x02;
  EXPECT_EQ(cdp.FindInAnc(anc.data(), anc.size()), 1);
  // Two bytes cannot even hold the data count; the result is 1, as for a packet with other
  // identifying bytes, and not the 2 of a short one.
  EXPECT_EQ(cdp.FindInAnc(anc.data(), 2), 1);
}
