// CEA-708 decoder: caption channel packets and service blocks as they arrive (cut, split, padded,
// extended service numbers), the window commands and their rows, characters of every set, and the
// positions of windows on the screen.
#include "codec/CDtvccDecoder.h"
#include "codec/Cea708Charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Commands used in the cases, by name.
constexpr uint8_t CW(int n) { return static_cast<uint8_t>(0x80 + n); }
constexpr uint8_t CLW = 0x88, DSW = 0x89, HDW = 0x8A, TGW = 0x8B, DLW = 0x8C, DLY = 0x8D, SPA = 0x90, SPC = 0x91,
                  SPL = 0x92, SWA = 0x97, EXT1 = 0x10, P16 = 0x18, BS = 0x08, FF = 0x0C, CR = 0x0D, HCR = 0x0E;
// DFn: invisible unless told, absolute anchor, anchor point, rows and columns as counts.
Bytes DF(int n, bool bVisible, int nAnchorV, int nAnchorH, int nPoint, int nRows, int nCols, int nStyle = 1,
         bool bRelative = false) {
  return {static_cast<uint8_t>(0x98 + n), static_cast<uint8_t>((bVisible ? 0x20 : 0) | 0x18),
          static_cast<uint8_t>((bRelative ? 0x80 : 0) | nAnchorV), static_cast<uint8_t>(nAnchorH),
          static_cast<uint8_t>(nPoint << 4 | (nRows - 1)), static_cast<uint8_t>(nCols - 1),
          static_cast<uint8_t>(nStyle << 3 | 1)};
}
Bytes Text(const char* sz) { return Bytes(sz, sz + std::char_traits<char>::length(sz)); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One caption channel packet holding the data of each entry in service blocks of at most 31 bytes (a
// command may be cut between two blocks), sent as cc_data triplets at a frame.
void Send(CDtvccDecoder& dec, uint32_t nFrame, const std::vector<std::pair<int, Bytes>>& blocks, int nSeq = 0) {
  Bytes packet = {0};
  for (const auto& [nService, all] : blocks) {
    for (size_t off = 0; off < all.size(); off += 31) {
      const Bytes data(all.begin() + off, all.begin() + std::min(all.size(), off + 31));
      if (nService < 7) {
        packet.push_back(static_cast<uint8_t>(nService << 5 | data.size()));
      } else {
        packet.push_back(static_cast<uint8_t>(7 << 5 | data.size()));
        packet.push_back(static_cast<uint8_t>(nService));
      }
      packet.insert(packet.end(), data.begin(), data.end());
    }
  }
  if (packet.size() & 1) packet.push_back(0);
  packet[0] = static_cast<uint8_t>(nSeq << 6 | (packet.size() == 128 ? 0 : packet.size() / 2));
  for (size_t i = 0; i < packet.size(); i += 2) dec.AddTriplet(nFrame, i ? 0xFE : 0xFF, packet[i], packet[i + 1]);
}

std::string Narrow(const std::u16string& s) {
  std::string o;
  for (char16_t c : s) {
    if (c == u'\r') o += '|';
    else if (c < 0x80) o += static_cast<char>(c);
    else o += "<" + std::to_string(unsigned(c)) + ">";
  }
  return o;
}

struct Harness {
  CCaptionRowCollector rows;
  CDtvccDecoder dec;
  Harness() { dec.SetSink(&rows); }
  std::string Rows() const {
    std::string o;
    for (const CaptionRowOut& r : rows.m_rows)
      o += std::to_string(r.m_nChannel - kCaptionChannelService1 + 1) + "@" + std::to_string(r.m_nStartFrame) + ":" +
           Narrow(r.m_strText) + ";";
    return o;
  }
};

}  // namespace

TEST(Dtvcc, WindowCommandsGiveCaptionsAndClears) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, Bytes>> frames;  // service 1 data per frame
    const char* expected;
  };
  const Case cases[] = {
      {"pop-on shown and hidden", {{0, DF(0, false, 70, 0, 0, 2, 32) + Text("HI")}, {10, {DSW, 0x01}}, {40, {HDW, 0x01}}},
       "1@10:HI;1@40:;"},
      {"toggle swaps two windows without a blank",
       {{0, DF(0, false, 70, 0, 0, 1, 32) + Text("ONE") + DF(1, false, 70, 0, 0, 1, 32) + Text("TWO")},
        {5, {TGW, 0x01}},
        {20, {TGW, 0x03}},
        {30, {DLW, 0x03}}},
       "1@5:ONE;1@20:TWO;1@30:;"},
      {"paint-on starts with the command run before its text",
       {{0, DF(0, true, 70, 0, 0, 1, 32) + Text("A")}, {3, {SPL, 0, 2}}, {4, Text("B")}, {9, {CLW, 0x01}},
        {12, {SPL, 0, 0}}, {14, Text("C")}, {20, {CLW, 0x01}}},
       "1@0:A B;1@9:;1@12:C;1@20:;"},
      {"roll-up: each line at its carriage return", {{0, DF(2, true, 70, 0, 6, 2, 32, 4) + Text("L1")},
                                                    {8, {CR}}, {9, Text("L2")}, {15, {CR}}, {30, {DLW, 0x04}}},
       "1@0:L1;1@8:L2;1@30:;"},
      {"backspace, form feed and horizontal return",
       {{0, DF(0, false, 70, 0, 0, 2, 32) + Text("ABX") + Bytes{BS} + Text("C") + Bytes{CR} + Text("GONE") +
                Bytes{HCR} + Text("KEPT")},
        {2, {DSW, 0x01}},
        {6, {CW(0), FF}},
        {9, Text("NEW")},
        {12, {HDW, 0x01}}},
       "1@2:ABC|KEPT;1@6:;1@9:NEW;1@12:;"},
      {"text for a window never defined is dropped", {{0, Bytes{CW(3)} + Text("LOST") + Bytes{DSW, 0x08}}}, ""},
      {"delete of the current window stops its text",
       {{0, DF(0, true, 70, 0, 0, 1, 32) + Text("A") + Bytes{DLW, 0x01} + Text("B")}}, "1@0:A;1@0:;"},
      {"delays are ignored, the reserved codes skipped",
       {{0, DF(0, false, 70, 0, 0, 1, 32) + Bytes{DLY, 10, 0x93, 0x8E} + Text("OK")}, {4, {DSW, 0x01}}}, "1@4:OK;"},
      {"pen and window attributes leave the text alone",
       {{0, DF(0, false, 70, 0, 0, 1, 32) + Bytes{SPA, 0x05, 0xC0, SPC, 0x30, 0xC0, 0x00, SWA, 0, 0, 0x02, 0} +
                Text("RED")},
        {1, {DSW, 0x01}}},
       "1@1:RED;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    for (const auto& [nFrame, data] : c.frames) Send(h.dec, nFrame, {{1, data}});
    h.dec.Flush(100);
    EXPECT_EQ(h.Rows(), c.expected);
  }
}

TEST(Dtvcc, LooksAndCharactersOfEverySet) {
  Harness h;
  Send(h.dec, 0,
       {{1, DF(0, false, 70, 0, 0, 1, 32) + Bytes{SPA, 0x05, 0xC0, SPC, 0x30, 0x00, 0x00} + Text("a") +
                Bytes{SPA, 0x05, 0x00, SPC, 0x2A, 0x00, 0x00, 0x7F, 0xE9, EXT1, 0x35, P16, 0x06, 0x27, EXT1, 0x25} +
                Bytes{DSW, 0x01}}});
  h.dec.Flush(10);
  ASSERT_EQ(h.rows.m_rows.size(), 1u);
  const CaptionRowOut& r = h.rows.m_rows[0];
  EXPECT_EQ(r.m_strText, u"a\u266A\u00E9\u2022\u0627\u2026");
  EXPECT_TRUE(r.m_vecAttr[0].m_bItalic);
  EXPECT_TRUE(r.m_vecAttr[0].m_bUnderline);
  EXPECT_EQ(r.m_vecAttr[0].m_nColour, kCaptionColourRed);
  EXPECT_EQ(r.m_vecAttr[1].m_nColour, kCaptionColourDefault);
  EXPECT_FALSE(r.m_vecAttr[1].m_bItalic);
  // Every character the encoder writes reads back as itself.
  for (char16_t ch : {u'A', u'\u266A', u'\u00E9', u'\u2022', u'\u0153', u'\u215E', u'\u0627', u'\u4E2D'}) {
    uint8_t b[3];
    const size_t n = UnicodeToCea708(ch, b);
    char16_t back = n == 1 ? Cea708BasicToUnicode(b[0]) : n == 2 ? Cea708ExtendedToUnicode(b[1])
                                                                 : static_cast<char16_t>(b[1] << 8 | b[2]);
    EXPECT_EQ(back, ch);
  }
}

TEST(Dtvcc, WindowsLandWhereTheirAnchorsSay) {
  struct Case {
    const char* name;
    Bytes define;
    int nRow, nColumn;
  };
  const Case cases[] = {
      {"absolute, top left", DF(0, true, 0, 0, 0, 1, 32), 1, 0},
      {"absolute, row 13 column 8", DF(0, true, 60, 40, 0, 1, 32), 13, 8},
      {"bottom-left anchor on the last row", DF(0, true, 70, 0, 6, 3, 32), 13, 0},
      {"relative, centre anchor", DF(0, true, 50, 50, 4, 1, 20, 1, true), 8, 6},
      {"clamped on the screen", DF(0, true, 127, 255, 0, 1, 32), 15, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    Send(h.dec, 0, {{1, c.define + Text("X")}});
    h.dec.Flush(5);
    ASSERT_EQ(h.rows.m_rows.size(), 1u);
    EXPECT_EQ(h.rows.m_rows[0].m_nScreenRow, c.nRow);
    EXPECT_EQ(h.rows.m_rows[0].m_nScreenColumn, c.nColumn);
    ASSERT_EQ(h.rows.m_rows[0].m_vecLineRows.size(), 1u);
    EXPECT_EQ(h.rows.m_rows[0].m_vecLineRows[0], c.nRow);
  }
}

TEST(Dtvcc, PacketsAndServiceBlocksAsTheyArrive) {
  // Two services in one packet, an extended service number (ignored), service 6, a masked service.
  Harness h;
  h.dec.SetServiceMask(0x3F & ~0x04);
  Send(h.dec, 0,
       {{1, DF(0, true, 70, 0, 0, 1, 32) + Text("S1")}, {12, Text("X")}, {6, DF(0, true, 70, 0, 0, 1, 32) + Text("S6")},
        {3, DF(0, true, 70, 0, 0, 1, 32) + Text("S3")}});
  // A command cut by the end of its block goes on in the next block of that service.
  Bytes split = Bytes{SPL, 0} ;
  Send(h.dec, 5, {{1, Bytes{CR} + split}});
  Send(h.dec, 6, {{1, Bytes{3} + Text("Y")}});
  h.dec.Flush(20);
  // The carriage return ends the line in view; the pen goes on from the command joined across blocks.
  EXPECT_EQ(h.Rows(), "1@0:S1;1@5:Y;6@0:S6;");
  const CDtvccWindow& w = h.dec.GetWindow(1, 0);
  EXPECT_EQ(w.m_pen.m_nColumn, 4);  // SPL 0,3 then one character
}

TEST(Dtvcc, CutAndPaddedPacketsNeverReadBeyondThemselves) {
  Harness h;
  // A packet announcing 20 bytes ends after 6 when the next packet starts: what came is decoded.
  h.dec.AddTriplet(0, 0xFF, 0x0A, 0x27);  // size code 10, service 1 block of 7 bytes: DF0
  h.dec.AddTriplet(0, 0xFE, 0x98, 0x38);
  h.dec.AddTriplet(0, 0xFE, 0x46, 0x00);
  h.dec.AddTriplet(0, 0xFE, 0x00, 0x00);
  h.dec.AddTriplet(0, 0xFE, 0x00, 0x09);
  h.dec.AddTriplet(1, 0xFF, 0x02, 0x00);  // a new packet: a null service block only
  h.dec.AddTriplet(1, 0xFE, 0x00, 0x00);
  // Data without a start and invalid triplets are ignored.
  h.dec.AddTriplet(2, 0xFE, 0x21, 0x41);
  h.dec.AddTriplet(2, 0xFA, 0x21, 0x41);
  h.dec.Flush(3);
  EXPECT_TRUE(h.dec.GetWindow(1, 0).m_bDefined);
  // A block that claims more bytes than its packet holds is cut to the packet.
  const uint8_t packet[] = {0x02, 0x3F, 'Z'};
  h.dec.DecodePacket(4, packet, sizeof packet);
  EXPECT_EQ(h.rows.m_rows.size(), 0u);
}
