// The caption import of MXF files: frame counting, time-code bases, the 436M packet kinds, damaged files, and
// files other muxers made, checked against FFmpeg's own caption extraction.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <regex>
#include <sstream>

#include "codec/CCapDecoder.h"
#include "codec/CTeletextCache.h"
#include "codec/CTeletextDecoder.h"
#include "codec/CTeletextEncoder.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "document/FormatContext.h"
#include "document/ImportOptions.h"
#include "formats/FormatRegistry.h"
#include "media/CMediaCaptionLayer.h"
#include "media/mxf/CMxfFile.h"
#include "media/mxf/MxfExport.h"
#include "platform/ByteIO.h"
#include "platform/Reporter.h"
#include "platform/TextEncoding.h"
#include "tests/media/mxf/MxfTestUtil.h"

using namespace mxftest;
namespace fs = std::filesystem;

namespace {

// The header of a small OP1a file: header partition listing MPEG video and AES3 audio (or only the 436M
// label), a Timecode Component, an MPEG descriptor, then a body partition.
std::string Header(uint64_t nStart, uint16_t nBase, bool bDrop, bool bCaptionsOnly = false) {
  const std::vector<const uint8_t*> labels =
      bCaptionsOnly ? std::vector<const uint8_t*>{MxfKeys::kLabel436m}
                    : std::vector<const uint8_t*>{MxfKeys::kLabelMpegEsFrame, MxfKeys::kLabelAes3Frame};
  return Partition(2, labels) + TimecodeComponent(nStart, nBase, bDrop) + MpegDescriptor(576, 25, 1) + Fill(10) +
         Partition(3, labels);
}

// Content packages carrying the pop-on caption's pairs one a frame; the ANC element before or after the
// picture, or no pictures at all.
enum class Layout { DataFirst, PictureFirst, DataOnly };
std::string Body(Layout layout, bool bShort = false, uint8_t nWrapping = 1) {
  std::string out;
  uint16_t seq = 0;
  for (const auto& [b1, b2] : PopOnPairs()) {
    const std::string anc = AncElement({{9, nWrapping, 4, CdpPacket(b1, b2, seq++)}}, bShort);
    if (layout == Layout::DataFirst) out += anc + Picture();
    if (layout == Layout::PictureFirst) out += Picture() + anc;
    if (layout == Layout::DataOnly) out += anc;
  }
  return out + Partition(4, {});
}

struct Imported {
  int result = 0;
  std::vector<CaptionRowOut> rows;
  int nMode = -1;
};

Imported Import(const std::string& file, const std::string& start = {}) {
  CMxfMemoryInput in(file);
  CCaptionRowCollector rows;
  CCapDecoder decoder;
  decoder.Init(nullptr, &rows, 1, 0);
  decoder.BeginDecoding();
  MxfImportRequest req;
  req.strPath = "test.mxf";
  req.pDecoder = &decoder;
  req.bUseStart = !start.empty();
  req.strStart = start;
  CSilentReporter reporter;
  CMxfFile mxf;
  Imported out;
  out.result = mxf.ImportFrom(in, req, reporter);
  decoder.EndDecoding();
  out.nMode = mxf.m_nTimeCodeMode;
  for (const CaptionRowOut& r : rows.m_rows)
    if (!r.m_strText.empty()) out.rows.push_back(r);
  return out;
}

std::string StartText(const CaptionRowOut& r) { return CTimecode(r.m_nStartFrame, r.m_nTimeCodeMode).GetText(); }

}  // namespace

TEST(MxfImport, FramesCountWhicheverElementComesFirst) {
  // 10:00:00:00 at 25: the caption's EOC is on the third content package.
  const uint64_t start = 10ull * 3600 * 25;
  std::string expected;
  for (Layout layout : {Layout::DataFirst, Layout::PictureFirst}) {
    for (bool bShort : {false, true}) {
      const Imported im = Import(Header(start, 25, false) + Body(layout, bShort));
      ASSERT_EQ(im.result, 0);
      ASSERT_EQ(im.rows.size(), 1u);
      EXPECT_EQ(im.rows[0].m_strText, u"AB");
      EXPECT_EQ(im.nMode, TC_MODE_PAL);
      if (expected.empty()) expected = StartText(im.rows[0]);
      EXPECT_EQ(StartText(im.rows[0]), expected) << static_cast<int>(layout) << bShort;
    }
  }
  EXPECT_EQ(expected.substr(0, 9), "10:00:00:");
  const int eocFrame = std::stoi(expected.substr(9));
  // A captions-only file (one essence container, the 436M label): frames advance by data element.
  const Imported only = Import(Header(start, 25, false, true) + Body(Layout::DataOnly));
  ASSERT_EQ(only.rows.size(), 1u);
  EXPECT_EQ(StartText(only.rows[0]), expected);
  // A captions-only stream in a file that lists video too does not advance: every packet on the first frame.
  const Imported stuck = Import(Header(start, 25, false) + Body(Layout::DataOnly));
  ASSERT_EQ(stuck.rows.size(), 1u);
  EXPECT_EQ(StartText(stuck.rows[0]), "10:00:00:00");
  EXPECT_GT(eocFrame, 0);
  // The given start time code replaces the file's.
  const Imported given = Import(Header(start, 25, false) + Body(Layout::DataFirst), "01:00:00:00");
  ASSERT_EQ(given.rows.size(), 1u);
  EXPECT_EQ(StartText(given.rows[0]), "01:00:00:" + expected.substr(9));
}

TEST(MxfImport, TimecodeBases) {
  struct Case {
    uint64_t nStart;
    uint16_t nBase;
    bool bDrop;
    int nMode;
    std::string startPrefix;
  };
  const Case cases[] = {
      {24 * 60, 24, false, TC_MODE_FILM, "00:01:00:"},
      {25 * 3600, 25, false, TC_MODE_PAL, "01:00:00:"},
      {48 * 60, 48, false, TC_MODE_FILM, "00:01:00:"},
      {180000, 50, false, TC_MODE_PAL, "01:00:00:"},  // one hour at 50 frames per second
      {60 * 60, 60, false, TC_MODE_NTSC_NDF, "00:01:00:"},
      {30 * 10, 30, true, TC_MODE_NTSC_DF, "00:00:10:"},
  };
  for (const Case& c : cases) {
    // Double-rate files carry two pictures a frame: the packets are stamped at half the counted frames.
    std::string body;
    uint16_t seq = 0;
    const bool bDouble = c.nBase == 48 || c.nBase == 50 || c.nBase == 60;
    for (const auto& [b1, b2] : PopOnPairs()) {
      body += AncElement({{9, 1, 4, CdpPacket(b1, b2, seq++)}}) + Picture();
      if (bDouble) body += AncElement({}) + Picture();  // one CDP a frame
    }
    const Imported im = Import(Header(c.nStart, c.nBase, c.bDrop) + body + Partition(4, {}));
    ASSERT_EQ(im.result, 0) << c.nBase;
    ASSERT_EQ(im.rows.size(), 1u) << c.nBase;
    EXPECT_EQ(im.nMode, c.nMode) << c.nBase;
    EXPECT_EQ(im.rows[0].m_nTimeCodeMode, c.nMode) << c.nBase;
    const std::string text = StartText(im.rows[0]);
    EXPECT_EQ(text.substr(0, 9), c.startPrefix) << c.nBase;
    // The EOC pair is the third frame (the sixth picture at double rate): frame 2 after the start, as the
    // decoder stamps it whatever the base.
    const Imported single = Import(Header(0, 25, false) + Body(Layout::DataFirst));
    EXPECT_EQ(text.substr(9), StartText(single.rows[0]).substr(9)) << c.nBase;
  }
}

TEST(MxfImport, PacketKindsThatGiveNoCaptions) {
  // HANC-wrapped CDPs are not decoded.
  const Imported hanc = Import(Header(0, 25, false) + Body(Layout::DataFirst, false, 17));
  EXPECT_EQ(hanc.result, 0);
  EXPECT_TRUE(hanc.rows.empty());
  // A payload sample count of 259 ends the element: the CDP after it is not reached.
  std::string body;
  uint16_t seq = 0;
  for (const auto& [b1, b2] : PopOnPairs())
    body += AncElement({{9, 1, 4, std::string(259, '\x60')}, {9, 1, 4, CdpPacket(b1, b2, seq++)}}) + Picture();
  const Imported big = Import(Header(0, 25, false) + body + Partition(4, {}));
  EXPECT_EQ(big.result, 0);
  EXPECT_TRUE(big.rows.empty());
  // 258 samples are taken, and the CDP that follows is decoded.
  body.clear();
  seq = 0;
  for (const auto& [b1, b2] : PopOnPairs())
    body += AncElement({{9, 1, 4, std::string(258, '\x60')}, {9, 1, 4, CdpPacket(b1, b2, seq++)}}) + Picture();
  const Imported max = Import(Header(0, 25, false) + body + Partition(4, {}));
  EXPECT_EQ(max.rows.size(), 1u);
}

TEST(MxfImport, ClassifiesTheElementKinds) {
  struct Case {
    std::string element;
    int kind;
  };
  const Case cases[] = {
      {AncElement({{9, 1, 4, CdpPacket(0x80, 0x80)}}), Kind_AncCdp},
      // 720 samples are more than an ANC packet may hold: the element is not parsed further.
      {AncElement({{21, 1, 4, std::string(720, '\x10')}}), Kind_DataOther},
      {AncElement({{21, 1, 4, std::string(720, '\x10')}}, false, true), Kind_VbiLine21},
      {AncElement({{10, 1, 4, std::string("\x41\x05\x08\x20\0\0\0\0\0\0\0", 11)}}), Kind_DataOther},
      {Klv(Ul(MxfKeys::kAncElement), ""), Kind_DataEmpty},
      {AncElement({{9, 17, 4, CdpPacket(0x80, 0x80)}}), Kind_DataOther},
  };
  for (const Case& c : cases) {
    CMxfMemoryInput in(c.element);
    CMxfWalker w(in);
    KlvHeader h;
    ASSERT_EQ(w.Next(h), CMxfWalker::Klv);
    CMxfFile mxf;
    mxf.m_bCaptureAfd = true;
    MxfParseContext ctx;
    InitParseContext(ctx, 1);
    mxf.ParseAncPacket(ctx, in, h, {});
    EXPECT_EQ(ctx.nKind, c.kind) << c.element.size();
    if (c.element.size() == 16 + 4 + 2 + 6 + 8 + 12) {  // the AFD element: captured in the pre-scan
      EXPECT_TRUE(mxf.m_bAfdFound);
      EXPECT_EQ(mxf.m_afd[0], 0x20);
    }
  }
}

TEST(MxfImport, Op47ReachesTheTeletextDecoder) {
  // Teletext packets of one page made by the encoder, one 436M element a frame.
  CTeletextCache cache;
  std::vector<uint8_t> item(41, ' ');
  item[0] = 22;
  const char* text = "OP FORTY SEVEN";
  std::memcpy(&item[10], text, std::strlen(text));
  ASSERT_EQ(cache.AddItem(3, item.data(), item.size()), 0);
  ASSERT_EQ(cache.AddItem(20, nullptr, 0), 0);
  CTeletextPageSettings settings;
  settings.m_nMagazine = 0;
  settings.m_nPage = 0x88;
  settings.m_nVbiLine1 = 21;
  settings.m_nVbiLine2 = 334;
  CTeletextEncoder enc;
  enc.SetPageSettings(settings);
  enc.Configure(2, TC_MODE_PAL, 0);
  std::string body;
  for (int f = 0; f < 30; ++f) {
    uint8_t p1[CTeletextEncoder::kMaxSdpBytes], p2[CTeletextEncoder::kMaxSdpBytes];
    size_t n1 = 0, n2 = 0;
    const int n = enc.EncodeFrame(cache, p1, &n1, p2, &n2);
    std::vector<AncPacketSpec> packets;
    if (n >= 1) packets.push_back({21, 1, 4, std::string(reinterpret_cast<char*>(p1), n1) + '\0'});
    if (n >= 2) packets.push_back({334, 1, 4, std::string(reinterpret_cast<char*>(p2), n2) + '\0'});
    body += AncElement(packets) + Picture();
  }
  const std::string file = Header(25 * 3600, 25, false) + body + Partition(4, {});
  CMxfMemoryInput in(file);
  CCaptionRowCollector rows;
  CTeletextDecoder teletext;
  teletext.Init(&rows, 888);
  MxfImportRequest req;
  req.pTeletext = &teletext;
  CSilentReporter reporter;
  CMxfFile mxf;
  EXPECT_EQ(mxf.ImportFrom(in, req, reporter), 0);
  teletext.Finish();
  ASSERT_GE(rows.m_rows.size(), 1u);
  EXPECT_EQ(rows.m_rows[0].m_strText, u"OP FORTY SEVEN");
  EXPECT_EQ(CTimecode(rows.m_rows[0].m_nStartFrame, rows.m_rows[0].m_nTimeCodeMode).GetText(), "01:00:00:03");
}

TEST(MxfImport, DamagedFilesFailWithoutCrashing) {
  const std::string file = Header(0, 25, false) + Body(Layout::DataFirst);
  // Cut anywhere inside a KLV: the length runs past the file.
  int failed = 0, whole = 0;
  for (size_t cut = 17; cut < file.size(); cut += 7) {
    const Imported im = Import(file.substr(0, cut));
    EXPECT_TRUE(im.result == 0 || im.result == -1);
    (im.result == -1 ? failed : whole) += 1;
  }
  EXPECT_GT(failed, 0);
  // No header partition in the first 64 KiB.
  EXPECT_EQ(Import(std::string(70000, '\x11') + file).result, -1);
  // A run-in before the header partition is passed over.
  EXPECT_EQ(Import(std::string(100, '\x11') + file).rows.size(), 1u);
  // More than 1001 keys without 06 0E 2B 34.
  std::string noise;
  for (int i = 0; i < 1100; ++i) noise += Fill(1) + "\x01\x02\x03\x04\x05";
  EXPECT_EQ(Import(Header(0, 25, false) + noise).result, -1);
  // A 436M packet count past the element, an array past it: the element is dropped, the walk goes on.
  std::string bad = AncElement({{9, 1, 4, CdpPacket(0x80, 0x80)}});
  bad[20] = '\x7f';
  std::string badArray = AncElement({{9, 1, 4, CdpPacket(0x80, 0x80)}});
  badArray[20 + 2 + 6] = '\x40';
  EXPECT_EQ(Import(Header(0, 25, false) + bad + badArray + Body(Layout::DataFirst)).rows.size(), 1u);
}

namespace {

struct SrtCue {
  int nFrame;
  std::string text;  // letters and digits only
};

std::string Letters(const std::string& s) {
  std::string out;
  bool bTag = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '<' || c == '{') bTag = true;
    if (!bTag && std::isalnum(static_cast<unsigned char>(c))) out.push_back(c);
    if (c == '>' || c == '}') bTag = false;
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == 'h') ++i;
  }
  return out;
}

std::vector<SrtCue> ReadSrt(const std::string& srt, double dRate) {
  std::vector<SrtCue> cues;
  std::regex time(R"((\d\d):(\d\d):(\d\d),(\d\d\d) -->)");
  std::istringstream in(srt);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, time)) continue;
    const double t = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]) + std::stoi(m[4]) / 1000.0;
    SrtCue cue{static_cast<int>(t * dRate + 0.5), {}};
    while (std::getline(in, line) && !line.empty() && line != "\r") cue.text += Letters(line);
    cues.push_back(cue);
  }
  return cues;
}

}  // namespace

// A file GStreamer's muxer made from the corpus video's A/53 captions (one CDP an edit unit in 436M ANC
// elements, short-form lengths): the import gives FFmpeg's captions on FFmpeg's frames.
TEST(MxfImport, GStreamerFileMatchesFfmpegExtraction) {
  const fs::path corpus = fs::path(QUILLO_CORPUS_DIR) / "caption-inspector" / "BigBuckBunny_256x144-24fps.ts";
  if (!fs::exists(corpus)) GTEST_SKIP() << "corpus missing";
  if (!ShellSucceeds("command -v gst-launch-1.0")) GTEST_SKIP() << "GStreamer missing";
  CScratch dir;
  const std::string m2v = (dir.path / "v.m2v").string(), mxf = (dir.path / "gst.mxf").string(),
                    srt = (dir.path / "ff.srt").string();
  ASSERT_TRUE(ShellSucceeds("ffmpeg -v error -y -i '" + corpus.string() + "' -t 8 -an -c:v mpeg2video -bf 0 -a53cc 1 -b:v 2M '" +
                  m2v + "'"));
  ASSERT_TRUE(GstLaunchSucceeds("-q filesrc location='" + m2v +
                  "' ! mpegvideoparse ! ccextractor name=e e.src ! queue ! mxfmux name=m ! filesink location='" + mxf +
                  "' e.caption ! ccconverter ! 'closedcaption/x-cea-708,format=cdp,framerate=24000/1001' ! queue ! "
                  "m."));
  ASSERT_TRUE(ShellSucceeds("ffmpeg -v error -y -eia608_extract 1 -i '" + mxf + "' -map 0:s '" + srt + "'"));
  const std::vector<SrtCue> oracle = ReadSrt(ReadWholeFile(srt), 24000.0 / 1001.0);
  ASSERT_GE(oracle.size(), 3u);

  // The walk meets every KLV without a structure error.
  {
    CMxfFileInput in;
    ASSERT_TRUE(in.Open(mxf));
    CMxfWalker w(in);
    KlvHeader h;
    int klvs = 0;
    CMxfWalker::Step s;
    while ((s = w.Next(h)) == CMxfWalker::Klv) ++klvs;
    EXPECT_EQ(s, CMxfWalker::End);
    EXPECT_EQ(w.GetStructureErrors(), 0);
    EXPECT_GT(klvs, 300);
  }

  // Our ANC packet of GStreamer's CDP is GStreamer's packet, checksum included.
  {
    const std::string bytes = ReadWholeFile(mxf);
    CMxfMemoryInput in(bytes);
    CMxfWalker w(in);
    KlvHeader h;
    int compared = 0;
    while (w.Next(h) == CMxfWalker::Klv && compared < 20) {
      if (!UlEqual(h.key, MxfKeys::kAncElement)) continue;
      const std::string v = bytes.substr(static_cast<size_t>(h.ValueStart()), static_cast<size_t>(h.nLength));
      const size_t s = ReadBigEndian(reinterpret_cast<const uint8_t*>(v.data()) + 6, 2);
      ASSERT_GE(v.size(), 16 + s);
      const std::string packet = v.substr(16, s);
      ASSERT_GE(packet.size(), 4u);
      const std::string cdp = packet.substr(3, static_cast<uint8_t>(packet[2]));
      EXPECT_EQ(BuildCdpAncPacket(reinterpret_cast<const uint8_t*>(cdp.data()), cdp.size()), packet);
      ++compared;
    }
    EXPECT_EQ(compared, 20);
  }

  // Batch import 72 as the format registry routes it.
  CSilentReporter reporter;
  CMediaCaptionLayer media;
  FormatContext ctx(reporter);
  ctx.pMedia = &media;
  CQuilloDoc doc;
  doc.SetTimeCodeMode(TC_MODE_FILM);
  doc.GetProgram()->RemoveAllRows();
  ImportOptions options;
  options.ImportFile = mxf;
  options.ImportService = 0;
  CByteSource none;
  ASSERT_EQ(GetDocFormatTable().FindReader(72, ctx)(none, options, doc, ctx), 0);
  std::vector<SrtCue> ours;
  for (int r = 1; r <= doc.GetRowCount(); ++r) {
    std::vector<std::u16string> lines;
    doc.GetRowTextLines(r, lines);
    std::string letters;
    for (const std::u16string& line : lines) letters += Letters(Utf16ToUtf8(line));
    if (letters.empty()) continue;
    // The decoder writes the lines of one caption at different columns as rows of the same start.
    const int frame = CTimecode(doc.GetRow(r)->GetStartTimeText(), TC_MODE_FILM).GetFrames();
    if (!ours.empty() && ours.back().nFrame == frame)
      ours.back().text += letters;
    else
      ours.push_back({frame, letters});
  }
  ASSERT_GE(ours.size(), oracle.size() - 1);
  for (size_t i = 0; i + 1 < oracle.size() && i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].nFrame, oracle[i].nFrame) << i;
    EXPECT_EQ(ours[i].text, oracle[i].text) << i;
  }
  // A file that cannot be opened.
  options.ImportFile = (dir.path / "missing.mxf").string();
  EXPECT_EQ(GetDocFormatTable().FindReader(72, ctx)(none, options, doc, ctx), kErrImportFailed);
}
