// CEA-608 to CEA-708: a program encoded into caption distribution packets, with the transcoders feeding
// service 1, decodes from service 1 to the rows it decodes to from CC1, text, time and place.
#include "codec/CCapDecoder.h"
#include "codec/CCapEncoder.h"
#include "codec/CCdp.h"
#include "codec/Cea608Codes.h"
#include "codec/Cea708Encoder.h"
#include "document/CCaptionCache.h"
#include "document/CaptionEmbedSettings.h"
#include "document/CTimecode.h"
#include "tests/codec/Cea608Notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Timed {
  uint32_t nFrame;
  const char* szNotation;
};

// Encodes the store frame by frame into packets, then decodes every packet (from its bytes) with CC1 and
// service 1 selected.
std::vector<CaptionRowOut> EncodeAndDecode(const std::vector<Timed>& program, int nVideoRate, int nMode, int nFrames,
                                           std::vector<CCdp>* pPackets = nullptr) {
  CCaptionCache store;
  for (const Timed& t : program) {
    std::vector<uint8_t> b = Compile608Doubled(t.szNotation, 0);
    store.AddBytes(t.nFrame, 0, b.data(), b.size(), false);
  }
  CaptionEmbedSettings settings;  // program 0 on CC1, CC1 transcoded to service 1
  CCapEncoder enc;
  enc.Configure(nVideoRate, nMode, 0, &settings, true);
  CCaptionRowCollector rows;
  CCapDecoder dec;
  dec.Init(nullptr, &rows, 1, nMode);
  dec.SetOptions(CaptionChannelBit(kCaptionChannelCC1) | CaptionChannelBit(kCaptionChannelService1), false, false,
                 false, false, false);
  dec.BeginDecoding();
  for (int f = 0; f < nFrames; ++f) {
    const uint32_t nDocFrame = enc.Get708().CurrentDocumentFrame();
    CCdp out;
    enc.EncodeFrame(out, &store);
    CCdp in;
    EXPECT_TRUE(in.SetBytes(out.m_data, out.m_nLength));
    EXPECT_EQ(in.Parse(), kCdpOk);
    EXPECT_EQ(in.m_nTriplets, CCdp::CcCountForVideoRate(nVideoRate));
    dec.DecodeCdp(in, nDocFrame);
    if (pPackets) pPackets->push_back(in);
  }
  dec.EndDecoding();
  return rows.m_rows;
}

std::vector<CaptionRowOut> OfChannel(const std::vector<CaptionRowOut>& rows, int nChannel) {
  std::vector<CaptionRowOut> out;
  for (const CaptionRowOut& r : rows)
    if (r.m_nChannel == nChannel) out.push_back(r);
  return out;
}

const std::vector<Timed> kPopOn = {
    {10, "{RCL}{ENM}{1404}HELLO THERE{1504}SECOND LINE{EOC}"},
    {120, "{RCL}{ENM}{1500}{ITA}NEXT ONE{EOC}"},
    {260, "{RCL}{ENM}{0112}TOP {RED}RED{EOC}"},
    {400, "{EDM}"},
    {460, "{RCL}{ENM}{1208}\xC3\xA9t\xC3\xA9 \xC2\xBD{1308}{GRE}U{CYA}NDER{WHI}U{EOC}"},
    {560, "{RCL}{ENM}{1504}SWAP{EOC}"},
    {760, "{EDM}"},
};

const std::vector<Timed> kRollUp = {
    {40, "{RU2}{1500}ROLL ONE"},
    {100, "{CR}ROLL TWO"},
    {160, "{CR}{1304}ROLL THREE"},
    {220, "{RU3}{CR}FOUR"},
    {300, "{CR}FIVE"},
};

const std::vector<Timed> kPaintOn = {
    {20, "{RDC}{1004}PAINT"},
    {80, "{1104}MORE"},
    {200, "{EDM}"},
    {240, "{RDC}{0204}AGAIN{EDM}"},
};

}  // namespace

TEST(Cea708Transcoder, Service1DecodesLikeCC1) {
  struct Rate {
    int nVideoRate, nMode, nFrames;
  };
  const std::vector<Timed>* programs[] = {&kPopOn, &kRollUp, &kPaintOn};
  for (const Rate& r : {Rate{1, TC_MODE_NTSC_DF, 900}, Rate{4, TC_MODE_FILM, 760}, Rate{2, TC_MODE_PAL, 900},
                        Rate{6, TC_MODE_NTSC_DF, 1800}})
  for (size_t nProgram = 0; nProgram < 3; ++nProgram) {
    SCOPED_TRACE("rate " + std::to_string(r.nVideoRate) + " program " + std::to_string(nProgram));
    const std::vector<CaptionRowOut> rows = EncodeAndDecode(*programs[nProgram], r.nVideoRate, r.nMode, r.nFrames);
    const std::vector<CaptionRowOut> cc1 = OfChannel(rows, kCaptionChannelCC1);
    const std::vector<CaptionRowOut> s1 = OfChannel(rows, kCaptionChannelService1);
    ASSERT_GE(cc1.size(), 3u);
    ASSERT_EQ(s1.size(), cc1.size());
    for (size_t i = 0; i < cc1.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s1[i].m_strText, cc1[i].m_strText);
      EXPECT_EQ(s1[i].m_nStartFrame, cc1[i].m_nStartFrame);
      if (cc1[i].m_strText.empty()) continue;
      EXPECT_EQ(s1[i].m_nDisplayMode, cc1[i].m_nDisplayMode);
      EXPECT_EQ(s1[i].m_nScreenRow, cc1[i].m_nScreenRow);
      EXPECT_EQ(s1[i].m_nScreenColumn, cc1[i].m_nScreenColumn);
      ASSERT_EQ(s1[i].m_vecAttr.size(), cc1[i].m_vecAttr.size());
      // The look of every character (the cell of an attribute code shows as a space of either look).
      for (size_t k = 0; k < s1[i].m_vecAttr.size(); ++k) {
        if (cc1[i].m_strText[k] != u' ') {
          EXPECT_TRUE(s1[i].m_vecAttr[k].SameLook(cc1[i].m_vecAttr[k])) << k;
        }
      }
    }
  }
}

TEST(Cea708Transcoder, PacketsCarryServiceInformationAndPadding) {
  std::vector<CCdp> packets;
  EncodeAndDecode(kPopOn, 1, TC_MODE_NTSC_DF, 40, &packets);
  ASSERT_EQ(packets.size(), 40u);
  for (size_t i = 0; i < packets.size(); ++i) {
    const CCdp& p = packets[i];
    EXPECT_EQ(p.m_wSequenceCounter, i);
    EXPECT_EQ(p.m_triplets[0].m_nMarker, 0xFC);
    EXPECT_EQ(p.m_triplets[1].m_nMarker, 0xFD);
    ASSERT_TRUE(p.m_serviceInfo.m_bPresent);
    // Line 21 field 1 (CC1) and service 1, both English.
    ASSERT_EQ(p.m_serviceInfo.m_nCount, 2);
    EXPECT_EQ(p.m_serviceInfo.m_entries[0].m_bytes[4] & 0x81, 0x00);
    EXPECT_EQ(p.m_serviceInfo.m_entries[1].m_bytes[4] & 0xBF, 0x81);
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.m_serviceInfo.m_entries[k].m_bytes + 1), 3), "eng");
  }
  // Frame 0 has nothing to say: its DTVCC triplets are all padding.
  for (int i = 2; i < 20; ++i) EXPECT_EQ(packets[0].m_triplets[i], (CCdpTriplet{0xFA, 0, 0}));
}

TEST(Cea708Encoder, PassThroughKeepsSourcePacketsWhole) {
  // A source packet of 6 bytes (three triplets) split over two frames, then one of ours queued meanwhile:
  // ours waits until the source packet is out.
  CCea708Encoder e;
  e.Configure(1, TC_MODE_NTSC_DF, 0);
  e.QueueServiceCommand(2, {'A'});
  e.AddDtvccData(0xFF, 0x03, 0x22);  // size code 3: 6 bytes
  e.AddDtvccData(0xFE, 'H', 'I');
  uint32_t t[4];
  EXPECT_EQ(e.BuildDtvccPacket(2, t), 2);
  EXPECT_EQ(Cea708TripleMarker(t[0]), 0xFF);
  EXPECT_EQ(Cea708TripleMarker(t[1]), 0xFE);
  e.AddDtvccData(0xFE, '!', 0x00);
  EXPECT_EQ(e.BuildDtvccPacket(4, t), 1 + 2);  // the rest of the source packet, then ours
  EXPECT_EQ(Cea708TripleData1(t[0]), '!');
  EXPECT_EQ(Cea708TripleMarker(t[1]), 0xFF);
  EXPECT_EQ(Cea708TripleData2(t[1]), (2 << 5) | 1);  // service 2, one byte
  EXPECT_EQ(Cea708TripleData1(t[2]), 'A');
  EXPECT_EQ(Cea708TripleMarker(t[3]), 0xFA);
  // Invalid and 608 triplets are not DTVCC data.
  e.AddDtvccData(0xFA, 1, 2);
  e.AddDtvccData(0xFC, 1, 2);
  EXPECT_FALSE(e.HasQueuedData());
}

TEST(Cea708Encoder, PassThroughAndLiveFrames) {
  CCapEncoder enc;
  enc.Configure(1, TC_MODE_NTSC_DF, 0, nullptr, true);  // no transcoders
  CCdp out;
  EXPECT_TRUE(enc.EncodeLiveFrame(out));  // nothing queued: no caption bytes
  // Source packets: a CC1 control code (the channel the pairs after it belong to) and a pair, a DTVCC
  // packet of service 3 and its descriptor.
  CCdp first;
  first.AddTriplet(0xFC, 0x94, 0x20);
  first.Build(0x4F);
  enc.PassThroughCdp(first, nullptr);
  EXPECT_FALSE(enc.EncodeLiveFrame(out));
  EXPECT_EQ(out.m_triplets[0], (CCdpTriplet{0xFC, 0x94, 0x20}));
  CCdp src;
  src.AddTriplet(0xFC, Cea608OddParity('H'), Cea608OddParity('I'));
  src.AddTriplet(0xFF, 0x02, 0x61);  // size code 2: 4 bytes, service 3 block of 1 byte
  src.AddTriplet(0xFE, 'Z', 0x00);
  src.m_serviceInfo.AddDigitalService(3, "spa");
  src.Build(0x4F);
  enc.PassThroughCdp(src, nullptr);
  EXPECT_FALSE(enc.EncodeLiveFrame(out));
  ASSERT_EQ(out.m_nTriplets, 20);
  EXPECT_EQ(out.m_triplets[0], (CCdpTriplet{0xFC, Cea608OddParity('H'), Cea608OddParity('I')}));
  EXPECT_EQ(out.m_triplets[1], (CCdpTriplet{0xFD, 0x80, 0x80}));
  EXPECT_EQ(out.m_triplets[2], (CCdpTriplet{0xFF, 0x02, 0x61}));
  EXPECT_EQ(out.m_triplets[3], (CCdpTriplet{0xFE, 'Z', 0x00}));
  EXPECT_EQ(out.m_triplets[4], (CCdpTriplet{0xFA, 0x00, 0x00}));
  ASSERT_EQ(out.m_serviceInfo.m_nCount, 1);
  EXPECT_EQ(out.m_serviceInfo.m_entries[0], src.m_serviceInfo.m_entries[0]);
  EXPECT_TRUE(enc.EncodeLiveFrame(out));
  // Live bytes of CC1 go out as pairs, and through the transcoder as service 1 once it is set up.
  CaptionEmbedSettings settings;
  enc.SetupServices(&settings);
  const std::vector<uint8_t> live = Compile608Doubled("{RCL}{ENM}{1500}LIVE{EOC}", 0);
  enc.QueueChannelBytes(0, live.data(), live.size());
  int nFrames = 0, nDtvcc = 0;
  while (!enc.EncodeLiveFrame(out) && nFrames < 100) {
    ++nFrames;
    for (int i = 2; i < out.m_nTriplets; ++i) nDtvcc += out.m_triplets[i].IsValid();
  }
  EXPECT_EQ(nFrames, static_cast<int>(live.size() / 2));
  EXPECT_GT(nDtvcc, 0);
}
