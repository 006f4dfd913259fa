// Faults found on real caption files, one small fixture each: CEA-608 decoding and the caption stream
// builder behind the SCC writer (rows -> 608 -> rows), caption distribution packets, the CEA-708 decoder's
// row order and the RTF reader's model. Each fixture gives an empty string when the behaviour is sound,
// else what went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "codec/CCapDecoder.h"
#include "codec/CCdp.h"
#include "codec/CDtvccDecoder.h"
#include "codec/CaptionRowDocWriter.h"
#include "devices/CaptionStreamBuilder.h"
#include "devices/capdev/CaptionDeviceLib.h"
#include "document/CCaptionCache.h"
#include "document/CCaptionEditCtrl.h"
#include "document/CQuilloDoc.h"
#include "fuzz/Dtvcc708Feed.h"
#include "platform/CAtomicFile.h"
#include "platform/TextEncoding.h"

namespace {

// One SCC-style line: the frame its bytes start on and four-digit hexadecimal words (parity bits allowed).
struct Line {
  uint32_t nFrame;
  const char* szWords;
};

std::vector<uint8_t> Words(const char* sz) {
  std::vector<uint8_t> b;
  unsigned w = 0;
  int n = 0;
  for (const char* p = sz;; ++p) {
    if (*p && std::isxdigit(static_cast<unsigned char>(*p))) {
      w = w * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10);
      if (++n == 4) {
        b.push_back(static_cast<uint8_t>((w >> 8) & 0x7F));
        b.push_back(static_cast<uint8_t>(w & 0x7F));
        w = 0;
        n = 0;
      }
    }
    if (!*p) break;
  }
  return b;
}

std::vector<CaptionRowOut> Decode(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& lines) {
  CCaptionRowCollector sink;
  CCapDecoder dec;
  dec.Init(nullptr, &sink, 1, 0);
  dec.SetOptions(0x001, false, false, false, false, false);
  dec.BeginDecoding();
  for (const auto& [frame, bytes] : lines) dec.DecodeCaptionFileData(frame, bytes.data(), bytes.size(), 0);
  dec.EndDecoding();
  return sink.m_rows;
}

std::vector<CaptionRowOut> Decode(const std::vector<Line>& lines) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> v;
  for (const Line& l : lines) v.emplace_back(l.nFrame, Words(l.szWords));
  return Decode(v);
}

// The rows into a document, built into CC1 bytes as the SCC writer builds them: one line per caption.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Build(const std::vector<CaptionRowOut>& rows) {
  CQuilloDoc doc;
  doc.RemoveRows(1, doc.GetRowCount());
  CCaptionRowDocWriter w(doc, nullptr, 1);
  for (const CaptionRowOut& r : rows) w.WriteRow(r);
  CaptionDeviceBlock block;
  CapDevInit(&block);
  PrepareFileModeBlock(block, kCapDevEegDe241cg, kCapChanCC1);
  CaptionBuildContext ctx;
  ctx.m_pBlock = &block;
  CCaptionCache cache;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
  if (!BuildCaptionStream(doc, ctx, cache, false, false, false, true, -1)) return out;
  for (const CCaptionCacheEntry& e : cache.GetEntries())
    if (!e.m_data[0].empty()) out.emplace_back(e.m_nFrame, e.m_data[0]);
  return out;
}

CaptionRowOut Row(uint32_t nFrame, int nMode, const std::u16string& text) {
  CaptionRowOut r;
  r.m_nStartFrame = nFrame;
  r.m_nDisplayMode = nMode;
  r.m_fHorzPos = 0.0f;
  r.m_fVertPos = -2.0f;
  r.m_nJustify = 1;
  r.m_strText = text;
  r.m_vecAttr.assign(text.size(), CaptionCharAttr());
  return r;
}

std::string Describe(const std::vector<CaptionRowOut>& rows) {
  std::string s;
  for (const CaptionRowOut& r : rows) {
    char head[48];
    std::snprintf(head, sizeof head, "%s%u mode %d \"", s.empty() ? "" : ", ", r.m_nStartFrame, r.m_nDisplayMode);
    s += head + Utf16ToUtf8(r.m_strText) + "\"";
  }
  return s;
}

// Start frames, modes and texts of the rows against what they must be.
std::string Expect(const std::vector<CaptionRowOut>& rows, const std::vector<CaptionRowOut>& want) {
  bool bSame = rows.size() == want.size();
  for (size_t i = 0; bSame && i < rows.size(); ++i)
    bSame = rows[i].m_nStartFrame == want[i].m_nStartFrame && rows[i].m_nDisplayMode == want[i].m_nDisplayMode &&
            rows[i].m_strText == want[i].m_strText;
  return bSame ? "" : "rows " + Describe(rows) + ", not " + Describe(want);
}

// 1. A background attribute code straight after the preamble takes no column: the 32 characters after it
//    stay (a line of a broadcast file).
std::string BackgroundCodeAfterThePreamble() {
  const auto rows = Decode({{30, "9420 94ae 94d0 10ae 49a7 6d20 64ef e96e 6720 73ef 2061 7320 e56e f468 7573 e961 "
                                 "73f4 e9e3 61ec ec79 942f"}});
  if (rows.size() != 1) return "rows " + Describe(rows);
  if (rows[0].m_strText != u"I'm doing so as enthusiastically") return "row " + Describe(rows);
  // Our own bytes for a full row on a background: a space and the code, then the 32 characters.
  CaptionRowOut full = Row(100, 0, std::u16string(32, u'A'));
  for (CaptionCharAttr& a : full.m_vecAttr) a.m_nBackground = kCaptionColourBlack;
  const auto back = Decode(Build({full}));
  if (back.empty() || back[0].m_strText != full.m_strText) return "full row on a background: " + Describe(back);
  return "";
}

// 2. An erase, a pause and a second erase before a paint-on or roll-up caption: the caption starts at the
//    second erase, and so it does after the builder, which sends such a leading erase itself.
std::string RepeatedEraseAfterAPause() {
  for (const char* szMode : {"9429", "9425"}) {
    const int nMode = szMode[3] == '9' ? 1 : 2;
    const std::string second = std::string("942c ") + szMode + " 9470 d7cf d2cc c480";
    const auto rows = Decode({{0, "9420 94ae 9470 c8c5 cccc cf80 942f"}, {60, "942c"}, {120, second.c_str()}});
    std::string why = Expect(rows, {Row(6, 0, u"HELLO"), Row(60, 0, u""), Row(120, nMode, u"WORLD")});
    if (!why.empty()) return why;
    const std::vector<CaptionRowOut> doc = {Row(30, 0, u"HELLO"), Row(60, 0, u""), Row(120, nMode, u"WORLD")};
    why = Expect(Decode(Build(doc)), doc);
    if (!why.empty()) return "after the builder: " + why;
  }
  return "";
}

// 3. A mid-row code after blank columns keeps its own column: repeated passes (decode, build) give the same
//    bytes and the same text.
std::string MidRowCodeAfterBlankColumns() {
  const auto first = Decode({{0, "9420 94ae 9470 c120 2020 9128 c280 942f"}});
  const auto bytes1 = Build(first);
  const auto second = Decode(bytes1);
  const auto bytes2 = Build(second);
  if (bytes2 != bytes1) return "the second pass changed the bytes: " + Describe(first) + " then " + Describe(second);
  if (first.size() != 1 || first[0].m_strText != u"A    B") return "first decode " + Describe(first);
  return Expect(second, first);
}

// 4. A colour change inside an italic run keeps the italics (a colour code ends them).
std::string ColourChangeInsideItalics() {
  CaptionRowOut r = Row(100, 0, u"one two");
  for (size_t i = 0; i < r.m_vecAttr.size(); ++i) {
    r.m_vecAttr[i].m_bItalic = true;
    if (i >= 4) r.m_vecAttr[i].m_nColour = kCaptionColourRed;
  }
  const auto back = Decode(Build({r}));
  if (back.size() != 1 || back[0].m_strText != r.m_strText) return "rows " + Describe(back);
  for (size_t i = 0; i < r.m_vecAttr.size(); ++i)
    if (r.m_strText[i] != u' ' && !back[0].m_vecAttr[i].SameLook(r.m_vecAttr[i]))
      return "character " + std::to_string(i) + " lost its look";
  return "";
}

// 8. A packet that flags service information it does not carry: its cc_data is taken, the missing section
//    named in the result.
std::string PacketWithoutItsFlaggedServiceInformation() {
  CCdp built;
  built.AddTriplet(0xFC, 0x94, 0x20);
  built.Build(CCdp::FrameRateByteForVideoRate(1));
  built.m_data[4] |= CCdp::kFlagSvcInfoPresent;
  uint8_t sum = 0;
  for (size_t i = 0; i + 1 < built.m_nLength; ++i) sum = static_cast<uint8_t>(sum + built.m_data[i]);
  built.m_data[built.m_nLength - 1] = static_cast<uint8_t>(0x100 - sum);
  CCdp cdp;
  cdp.SetBytes(built.m_data, built.m_nLength);
  const int nResult = cdp.Parse();
  if (nResult != kCdpServiceInfoMissing) return "parse result " + std::to_string(nResult);
  if (!CdpCcDataUsable(nResult) || cdp.m_nTriplets != 20 || !(cdp.m_triplets[0] == CCdpTriplet{0xFC, 0x94, 0x20}))
    return "cc_data not taken";
  return "";
}

// 10. Inputs the fuzz targets found (kept as their seeds): the 708 decoder's rows of a service come in time
//     order, fed as triplets and as whole packets and service blocks the way the fuzz target feeds them;
//     the RTF reader's model keeps its invariants and the writer's canonical form reads back to itself.
std::string SeedFile(const char* szRelative) {
  std::string bytes;
  ReadWholeFile(std::string(QUILLO_SOURCE_DIR) + "/fuzz/seeds/" + szRelative, bytes);
  return bytes;
}

class TimeOrderSink : public ICaptionRowSink {
public:
  bool WriteRow(const CaptionRowOut& row) override {
    if (row.m_nStartFrame < m_nLast[row.m_nChannel & 15] && m_strFault.empty())
      m_strFault = "row at " + std::to_string(row.m_nStartFrame) + " after one at " +
                   std::to_string(m_nLast[row.m_nChannel & 15]);
    m_nLast[row.m_nChannel & 15] = std::max(m_nLast[row.m_nChannel & 15], row.m_nStartFrame);
    return true;
  }
  uint32_t m_nLast[16] = {};
  std::string m_strFault;
};

std::string Dtvcc708RowsInTimeOrder() {
  for (const char* szSeed : {"decoder708/row-earlier-than-the-last.bin", "decoder708/row-earlier-than-the-last-found.bin"}) {
    const std::string in = SeedFile(szSeed);
    if (in.empty()) return std::string("no seed ") + szSeed;
    const auto* data = reinterpret_cast<const uint8_t*>(in.data());
    TimeOrderSink triplets, packets;
    CDtvccDecoder a, b;
    a.SetSink(&triplets);
    b.SetSink(&packets);
    FeedDtvccTriplets(a, data, in.size());
    FeedDtvccPackets(b, data, in.size());
    if (!triplets.m_strFault.empty()) return std::string(szSeed) + " as triplets: " + triplets.m_strFault;
    if (!packets.m_strFault.empty()) return std::string(szSeed) + " as packets: " + packets.m_strFault;
  }
  return "";
}

// The model is consistent, and what the canonical writer makes of it reads back to the same bytes.
std::string RtfModelStaysConsistent() {
  for (const char* szSeed : {"rtf_reader/unicode-carriage-return.rtf", "rtf_reader/unicode-carriage-return-found.rtf",
                             "rtf_reader/colour-of-a-paragraph-mark.rtf",
                             "rtf_reader/colour-of-a-paragraph-mark-found.rtf"}) {
    const std::string in = SeedFile(szSeed);
    if (in.empty()) return std::string("no seed ") + szSeed;
    CCaptionEditCtrl ctrl;
    ctrl.SetRtf(in);
    if (!ctrl.Content().IsConsistent()) return std::string(szSeed) + ": the model is not consistent";
    const std::string once = ctrl.GetRtf();
    CCaptionEditCtrl again;
    again.SetRtf(once);
    if (again.GetRtf() != once) return std::string(szSeed) + ": written " + once + ", again " + again.GetRtf();
  }
  // The carriage return of \u13 is a paragraph mark.
  CCaptionEditCtrl ctrl;
  ctrl.SetRtf("{\\rtf1 one\\u13?two}");
  if (ctrl.GetTextEx() != u"one\rtwo" || ctrl.Content().ParagraphCount() != 2)
    return "\\u13 read as \"" + Utf16ToUtf8(ctrl.GetTextEx()) + "\"";
  return "";
}

}  // namespace

TEST(CaptionFaults, EachFixtureShowsItsMend) {
  struct Fixture {
    int nFault;
    const char* szName;
    std::function<std::string()> check;
  } const fixtures[] = {
      {1, "background code after the preamble", BackgroundCodeAfterThePreamble},
      {2, "repeated erase after a pause", RepeatedEraseAfterAPause},
      {3, "mid-row code after blank columns", MidRowCodeAfterBlankColumns},
      {4, "colour change inside italics", ColourChangeInsideItalics},
      {8, "packet without its flagged service information", PacketWithoutItsFlaggedServiceInformation},
      {10, "708 rows in time order", Dtvcc708RowsInTimeOrder},
      {10, "RTF model stays consistent", RtfModelStaysConsistent},
  };
  for (const Fixture& f : fixtures) EXPECT_EQ(f.check(), "") << "fault " << f.nFault << ": " << f.szName;
}
