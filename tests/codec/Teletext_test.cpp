// Teletext and OP-47: Hamming protection against an independent distance oracle, the page cache, a
// subtitle page through encoder and decoder, erase pages, and the VBI line renderer.
#include "codec/CTeletextCache.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CTeletextEncoder.h"
#include "codec/CTeletextVbiRenderer.h"
#include "codec/TeletextCoding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A 41-byte display row entry: row number and 40 page bytes, blank-filled.
std::vector<uint8_t> RowEntry(int nRow, int nColumn, const std::string& bytes) {
  std::vector<uint8_t> e(41, ' ');
  e[0] = static_cast<uint8_t>(nRow);
  for (size_t i = 0; i < bytes.size() && nColumn + i < 40; ++i) e[1 + nColumn + i] = static_cast<uint8_t>(bytes[i]);
  return e;
}

// The packets of every frame from the encoder's current frame for n frames.
struct Sent {
  uint32_t nFrame;
  std::vector<uint8_t> bytes;
};
std::vector<Sent> EncodeFrames(CTeletextEncoder& enc, const CTeletextCache& cache, int nFrames) {
  std::vector<Sent> out;
  uint8_t p1[CTeletextEncoder::kMaxSdpBytes], p2[CTeletextEncoder::kMaxSdpBytes];
  for (int i = 0; i < nFrames; ++i) {
    const uint32_t f = enc.CurrentDocumentFrame();
    size_t n1 = 0, n2 = 0;
    const int n = enc.EncodeFrame(cache, p1, &n1, p2, &n2);
    if (n >= 1) out.push_back({f, {p1, p1 + n1}});
    if (n >= 2) out.push_back({f, {p2, p2 + n2}});
  }
  return out;
}

CTeletextPageSettings Settings(int nFiller = 2) {
  CTeletextPageSettings s;
  s.m_nMagazine = 1;
  s.m_nPage = 0x50;  // page 150
  s.m_nVbiLine1 = 21;
  s.m_nVbiLine2 = 334;
  s.m_nFillerType = nFiller;
  return s;
}

}  // namespace

TEST(TeletextCoding, Hamming84AgainstDistanceOracle) {
  const uint8_t kKnown[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                              0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};
  for (int v = 0; v < 16; ++v) EXPECT_EQ(TeletextHamming84Encode(v), kKnown[v]) << v;
  for (int b = 0; b < 256; ++b) {
    int nBest = -1, nDist = 9;
    for (int v = 0; v < 16; ++v) {
      const int d = std::popcount(static_cast<unsigned>(b ^ kKnown[v]));
      if (d < nDist) nDist = d, nBest = v;
    }
    EXPECT_EQ(TeletextHamming84Decode(static_cast<uint8_t>(b)), nDist <= 1 ? nBest : -1) << b;
  }
}

TEST(TeletextCoding, Hamming2418CorrectsOneErrorAndRejectsTwo) {
  std::mt19937 rng(26);
  for (int k = 0; k < 2000; ++k) {
    const uint32_t v = rng() & 0x3FFFF;
    uint8_t b[3];
    TeletextHamming2418Encode(v, b);
    ASSERT_EQ(TeletextHamming2418Decode(b), static_cast<int32_t>(v));
    const int i = rng() % 24, j = (i + 1 + rng() % 23) % 24;
    uint8_t one[3] = {b[0], b[1], b[2]};
    one[i / 8] ^= 1 << (i % 8);
    EXPECT_EQ(TeletextHamming2418Decode(one), static_cast<int32_t>(v)) << "bit " << i;
    one[j / 8] ^= 1 << (j % 8);
    EXPECT_EQ(TeletextHamming2418Decode(one), -1) << "bits " << i << "," << j;
  }
  for (int c = 0; c < 128; ++c) EXPECT_TRUE(TeletextParityOk(TeletextOddParity(static_cast<uint8_t>(c))));
}

TEST(TeletextCache, ItemsStayInFrameOrderAndKeepTheirFirstData) {
  CTeletextCache cache;
  const uint8_t a[41] = {1}, b[41] = {2};
  EXPECT_EQ(cache.AddItem(50, a, 41), 0);
  EXPECT_EQ(cache.AddItem(10, b, 41), 0);
  EXPECT_EQ(cache.AddItem(30, nullptr, 0), 0);  // an erase page
  EXPECT_EQ(cache.AddItem(30, a, 41), 0);       // an empty item takes data
  EXPECT_EQ(cache.AddItem(50, b, 41), 3);       // a page is never merged into another
  ASSERT_EQ(cache.Items().size(), 3u);
  EXPECT_EQ(cache.Items()[0].m_nFrame, 10u);
  EXPECT_EQ(cache.Items()[1].m_nFrame, 30u);
  EXPECT_EQ(cache.Items()[2].m_nFrame, 50u);
  EXPECT_EQ(cache.Items()[2].m_data[0], 1);
  EXPECT_EQ(cache.Items()[2].EntryCount(), 1u);
}

TEST(Teletext, TwoRowPageRoundTripsWithPositionColoursAndAccents) {
  CTeletextCache cache;
  // Row 21: yellow text centred; row 23: cyan, then white after a colour change in a space cell. Column 17
  // of row 21 holds 'E' made an E-acute by an X/26 triplet.
  std::vector<uint8_t> item;
  std::vector<uint8_t> x26(41, 0);
  x26[0] = 26;
  x26[1] = 0;
  const uint8_t trip[4][3] = {{41 + 20, 0x04, 0}, {17, 0x12, 'E'}, {63, 0x1F, 0x7F}, {63, 0x1F, 0x7F}};
  for (int t = 0; t < 13; ++t) std::memcpy(&x26[2 + 3 * t], trip[std::min(t, 3)], 3);
  item.insert(item.end(), x26.begin(), x26.end());
  const std::string r1 = "\x03" "CAFE RESUME";       // 12 cells from column 13: margins 13 and 15
  const std::string r2 = "\x06" "TWO ROWS" "\x07" "HERE";  // from column 12
  auto e1 = RowEntry(21, 13, r1);
  auto e2 = RowEntry(23, 12, r2);
  item.insert(item.end(), e1.begin(), e1.end());
  item.insert(item.end(), e2.begin(), e2.end());
  ASSERT_EQ(cache.AddItem(100, item.data(), item.size()), 0);
  ASSERT_EQ(cache.AddItem(175, nullptr, 0), 0);

  CTeletextEncoder enc;
  enc.SetPageSettings(Settings());
  enc.Configure(2, TC_MODE_PAL, 90);
  const std::vector<Sent> sent = EncodeFrames(enc, cache, 120);
  // Page 1: header, X/26 and two rows over two frames; page 2: a header alone.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].nFrame, 100u);
  EXPECT_EQ(sent[3].nFrame, 101u);
  EXPECT_EQ(sent[4].nFrame, 175u);
  for (const Sent& s : sent) {
    ASSERT_EQ(s.bytes.size(), 61u);
    EXPECT_EQ(s.bytes[2], 58);  // DC
    uint8_t sum = 0;
    for (size_t i = 3; i < s.bytes.size(); ++i) sum = static_cast<uint8_t>(sum + s.bytes[i]);
    EXPECT_EQ(sum, 0);
  }
  EXPECT_EQ(sent[0].bytes[7], 0x80 | 21);  // field 1, line 21
  EXPECT_EQ(sent[1].bytes[7], 334 - 313);  // field 2, line 21 of that field
  // The erase page: C4 set in S2, no row follows it.
  EXPECT_EQ(TeletextHamming84Decode(sent[4].bytes[3 + 12 + 5]) & 0x8, 0x8);

  CCaptionRowCollector rows;
  CTeletextDecoder dec;
  dec.Init(&rows, 150);
  for (const Sent& s : sent) {
    std::vector<uint8_t> anc = s.bytes;
    anc.push_back(0);  // the ANC checksum the carrier adds
    EXPECT_TRUE(dec.ProcessSdp(anc.data(), anc.size(), CTimecode(s.nFrame, TC_MODE_PAL)));
  }
  dec.Finish();
  ASSERT_EQ(rows.m_rows.size(), 2u);
  const CaptionRowOut& r = rows.m_rows[0];
  EXPECT_EQ(r.m_strText, u"CAF\u00C9 RESUME\rTWO ROWS HERE");
  EXPECT_EQ(r.m_nStartFrame, 100u);
  EXPECT_EQ(r.m_nTimeCodeMode, TC_MODE_PAL);
  EXPECT_FLOAT_EQ(r.m_fVertPos, 20.0f / 23.0f);
  EXPECT_EQ(r.m_nJustify, 2);
  ASSERT_EQ(r.m_vecAttr.size(), r.m_strText.size());
  EXPECT_EQ(r.m_vecAttr[0].m_nColour, kCaptionColourYellow);
  EXPECT_EQ(r.m_vecAttr[12].m_nColour, kCaptionColourCyan);   // first unit of the second line
  EXPECT_EQ(r.m_vecAttr[21].m_nColour, kCaptionColourDefault); // after the white attribute
  // The erase page clears the screen at its frame.
  EXPECT_TRUE(rows.m_rows[1].m_strText.empty());
  EXPECT_EQ(rows.m_rows[1].m_nStartFrame, 175u);
}

TEST(Teletext, FillerKeepsTheLinesBusyAndOtherPagesAreNotTaken) {
  CTeletextCache cache;
  auto e = RowEntry(22, 0, "LEFT");
  cache.AddItem(5, e.data(), e.size());
  for (int nFiller : {0, 1}) {
    SCOPED_TRACE(nFiller);
    CTeletextEncoder enc;
    enc.SetPageSettings(Settings(nFiller));
    enc.Configure(2, TC_MODE_PAL, 0);
    const std::vector<Sent> sent = EncodeFrames(enc, cache, 10);
    EXPECT_EQ(sent.size(), 20u);  // two packets every frame
    CCaptionRowCollector mine, other;
    CTeletextDecoder d1, d2;
    d1.Init(&mine, 150);
    d2.Init(&other, 888);
    for (const Sent& s : sent) {
      d1.ProcessSdp(s.bytes.data(), s.bytes.size(), CTimecode(s.nFrame, TC_MODE_PAL));
      d2.ProcessSdp(s.bytes.data(), s.bytes.size(), CTimecode(s.nFrame, TC_MODE_PAL));
    }
    d1.Finish();
    d2.Finish();
    ASSERT_EQ(mine.m_rows.size(), 1u);
    EXPECT_EQ(mine.m_rows[0].m_strText, u"LEFT");
    EXPECT_EQ(mine.m_rows[0].m_nJustify, 1);
    EXPECT_FLOAT_EQ(mine.m_rows[0].m_fHorzPos, 0.0f);
    EXPECT_TRUE(other.m_rows.empty());
  }
}

TEST(Teletext, MalformedPacketsAreRefused) {
  CTeletextCache cache;
  auto e = RowEntry(22, 0, "X");
  cache.AddItem(0, e.data(), e.size());
  CTeletextEncoder enc;
  enc.SetPageSettings(Settings());
  enc.Configure(2, TC_MODE_PAL, 0);
  std::vector<uint8_t> good = EncodeFrames(enc, cache, 1)[0].bytes;
  CTeletextDecoder dec;
  dec.Init(nullptr, -1);
  const CTimecode tc(0, TC_MODE_PAL);
  EXPECT_TRUE(dec.ProcessSdp(good.data(), good.size(), tc));
  struct Case {
    const char* name;
    size_t nCut;
    size_t nByte;
    uint8_t nXor;
  };
  const Case cases[] = {{"DID", 0, 0, 0x01}, {"data count past the end", 0, 2, 0x40}, {"identifier", 0, 3, 0x01},
                        {"length", 0, 5, 0x80}, {"format code", 0, 6, 0x04}, {"checksum", 0, 60, 0x01},
                        {"cut short", 10, 0, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.nXor) bad[c.nByte] ^= c.nXor;
    bad.resize(bad.size() - c.nCut);
    EXPECT_FALSE(dec.ProcessSdp(bad.data(), bad.size(), tc)) << c.name;
  }
}

TEST(TeletextVbiRenderer, LinesCarryTheBitsAtTheirSamples) {
  CTeletextCache cache;
  auto e = RowEntry(1, 0, "VBI");
  cache.AddItem(0, e.data(), e.size());
  CTeletextEncoder enc;
  enc.SetPageSettings(Settings());
  enc.Configure(2, TC_MODE_PAL, 0);
  const std::vector<Sent> sent = EncodeFrames(enc, cache, 1);
  ASSERT_EQ(sent.size(), 2u);
  CTeletextVbiRenderer vbi;
  CTeletextVbiLine lines[CTeletextVbiRenderer::kMaxLines];
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(vbi.Render(sent[k].bytes.data(), sent[k].bytes.size(), lines), 1);
    EXPECT_EQ(lines[0].m_nLine, k == 0 ? 21 : 334);
    // Slice each bit at its centre and compare with the 45 bytes of the packet.
    const uint8_t* p45 = sent[k].bytes.data() + 3 + 9;
    for (int bit = 0; bit < 360; ++bit) {
      const int i = CTeletextVbiRenderer::kFirstSample + (bit * 27 + 13) / 14;
      const int v = lines[0].m_samples[i] > (vbi.GetBlack() + vbi.GetWhite()) / 2;
      ASSERT_EQ(v, (p45[bit / 8] >> (bit % 8)) & 1) << bit;
    }
    EXPECT_EQ(lines[0].m_samples[719], vbi.GetBlack());
  }
  std::vector<uint8_t> p = sent[0].bytes;
  p.resize(242);
  EXPECT_EQ(vbi.Render(p.data(), p.size(), lines), 0);
  p = sent[0].bytes;
  p[1] = 0x03;
  EXPECT_EQ(vbi.Render(p.data(), p.size(), lines), 0);
}

TEST(Teletext, PacingFollowsTheDocumentFrames) {
  // 50 frames a second against PAL time code: two video frames a document frame, packets on every second
  // video frame when the record asks for double rate; film time code against 23.976 keeps one to one.
  CTeletextCache cache;
  auto e = RowEntry(22, 0, "PACE");
  cache.AddItem(10, e.data(), e.size());
  struct Case {
    int nRate, nMode, nDoubleRate, nFrames;
    uint32_t nFirstPacketFrame;
    size_t nPackets;
  };
  for (const Case& c : {Case{5, TC_MODE_PAL, 1, 40, 10, 2}, Case{5, TC_MODE_PAL, 0, 40, 10, 2},
                        Case{4, TC_MODE_FILM, 0, 20, 10, 2}}) {
    SCOPED_TRACE(c.nRate * 10 + c.nDoubleRate);
    CTeletextPageSettings s = Settings();
    s.m_nVbiLine2 = 0;
    s.m_nDoubleRate = c.nDoubleRate;
    CTeletextEncoder enc;
    enc.SetPageSettings(s);
    enc.Configure(c.nRate, c.nMode, 0);
    std::vector<int> busy;
    uint8_t p1[CTeletextEncoder::kMaxSdpBytes], p2[CTeletextEncoder::kMaxSdpBytes];
    std::vector<Sent> sent;
    for (int f = 0; f < c.nFrames; ++f) {
      const uint32_t nDoc = enc.CurrentDocumentFrame();
      size_t n1 = 0, n2 = 0;
      if (enc.EncodeFrame(cache, p1, &n1, p2, &n2)) {
        sent.push_back({nDoc, {p1, p1 + n1}});
        busy.push_back(f);
      }
    }
    ASSERT_EQ(sent.size(), c.nPackets);  // header and one row, one packet a frame
    EXPECT_EQ(sent[0].nFrame, c.nFirstPacketFrame);
    if (c.nDoubleRate) EXPECT_EQ(busy[1] - busy[0], 2);
    else EXPECT_EQ(busy[1] - busy[0], 1);
  }
}
