// Builds small MXF files for the tests: partition packs, sets, picture, sound and 436M elements, and the
// ANC packets of caption distribution packets.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "codec/CCdp.h"
#include "media/mxf/MxfKlv.h"
#include "tests/TestFiles.h"

namespace mxftest {

inline std::string Be(uint64_t v, int n) {
  std::string s;
  WriteBigEndian(v, n, s);
  return s;
}

inline std::string Ul(const uint8_t* k) { return std::string(reinterpret_cast<const char*>(k), 16); }

// A KLV with a 4-byte BER length, or the short form when bShort and the value is below 128 bytes.
inline std::string Klv(const std::string& key, const std::string& value, bool bShort = false) {
  std::string out = key;
  if (bShort && value.size() < 128)
    out.push_back(static_cast<char>(value.size()));
  else
    WriteBerLength4(static_cast<uint32_t>(value.size()), out);
  return out + value;
}

inline std::string PartitionKey(int nKind) {
  const uint8_t k[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01,
                         0x01, static_cast<uint8_t>(nKind), 0x04, 0x00};
  return Ul(k);
}

// A partition pack (kind 2 header, 3 body, 4 footer) listing the labels.
inline std::string Partition(int nKind, const std::vector<const uint8_t*>& labels, uint32_t nKag = 1,
                             uint64_t nThis = 0, uint64_t nHeaderByteCount = 0, uint64_t nBodyOffset = 0) {
  std::string v = Be(1, 2) + Be(3, 2) + Be(nKag, 4) + Be(nThis, 8) + Be(0, 8) + Be(0, 8) + Be(nHeaderByteCount, 8) +
                  Be(0, 8) + Be(0, 4) + Be(nBodyOffset, 8) + Be(1, 4) + std::string(16, '\x01') +
                  Be(labels.size(), 4) + Be(16, 4);
  for (const uint8_t* l : labels) v += Ul(l);
  return Klv(PartitionKey(nKind), v);
}

inline std::string Item(uint16_t tag, const std::string& value) { return Be(tag, 2) + Be(value.size(), 2) + value; }

inline std::string TimecodeComponent(uint64_t nStart, uint16_t nBase, bool bDrop, bool bShort = true) {
  return Klv(Ul(MxfKeys::kTimecodeComponent),
             Item(0x3C0A, std::string(16, '\x07')) + Item(0x1501, Be(nStart, 8)) + Item(0x1502, Be(nBase, 2)) +
                 Item(0x1503, Be(bDrop ? 1 : 0, 1)),
             bShort);
}

inline std::string MpegDescriptor(uint32_t nHeight, uint32_t nRateNum, uint32_t nRateDen) {
  const uint8_t key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                           0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x51, 0x00};
  return Klv(Ul(key), Item(0x3001, Be(nRateNum, 4) + Be(nRateDen, 4)) + Item(0x3202, Be(nHeight, 4)) +
                          Item(0x320C, Be(1, 1)) + Item(0x3215, Be(1, 1)));
}

inline std::string Picture(size_t n = 40) {
  const uint8_t key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                           0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01};
  return Klv(Ul(key), std::string(n, '\x55'));
}

inline std::string Fill(size_t n) { return Klv(Ul(MxfKeys::kFillV2), std::string(n, '\0')); }

struct AncPacketSpec {
  uint16_t nLine = 9;
  uint8_t nWrapping = 1;
  uint8_t nCoding = 4;
  std::string payload;  // DID onwards
};

// A frame-wrapped 436M ANC element (bVbi: a VBI element) holding the packets.
inline std::string AncElement(const std::vector<AncPacketSpec>& packets, bool bShort = false, bool bVbi = false) {
  uint8_t key[16];
  std::copy(MxfKeys::kAncElement, MxfKeys::kAncElement + 16, key);
  if (bVbi) key[14] = 0x01;
  std::string v = Be(packets.size(), 2);
  for (const AncPacketSpec& p : packets) {
    const size_t padded = (p.payload.size() + 3) / 4 * 4;
    v += Be(p.nLine, 2) + Be(p.nWrapping, 1) + Be(p.nCoding, 1) + Be(p.payload.size(), 2) + Be(padded, 4) + Be(1, 4) +
         p.payload + std::string(padded - p.payload.size(), '\0');
  }
  return Klv(Ul(key), v, bShort);
}

// The ANC packet (DID 0x61 SDID 0x01, DC, CDP, checksum) of a CDP carrying one field-1 608 pair.
inline std::string CdpPacket(uint8_t b1, uint8_t b2, uint16_t nSequence = 0) {
  CCdp cdp;
  cdp.m_wSequenceCounter = nSequence;
  cdp.AddTriplet(0xFC, b1, b2);
  const size_t n = cdp.Build(CCdp::FrameRateByteForVideoRate(1));
  std::string out = {'\x61', '\x01', static_cast<char>(n)};
  out.append(reinterpret_cast<const char*>(cdp.m_data), n);
  uint16_t sum = 0;
  for (size_t i = 0; i < out.size(); ++i) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(out[i]));
  out.push_back(static_cast<char>(sum & 0xFF));
  return out;
}

// The 608 pairs of a pop-on caption "AB": RCL, the text, EOC, one pair a frame, padding after.
inline std::vector<std::pair<uint8_t, uint8_t>> PopOnPairs() {
  return {{0x94, 0x20}, {0xC1, 0xC2}, {0x94, 0x2F}, {0x80, 0x80}, {0x80, 0x80}, {0x80, 0x80}};
}

// A movie with sound as users' MXF files are made (FFmpeg's muxer): `seconds` of a 48 kHz tone with the test
// pattern at `size` and `rate` for as long (or the lavfi source `pattern`), its picture coded by `video` (MPEG-2
// 4:2:2 unless it says otherwise), its sound as `audio`, its time code starting at `timecode` and its signal
// standard `standard` when they are given.
struct MxfSource {
  int seconds = 1;
  std::string size = "720x576";
  std::string rate = "25";
  std::string pattern{};
  std::string video = "-c:v mpeg2video -pix_fmt yuv422p";
  std::string audio = "pcm_s16le";
  std::string timecode{};
  std::string standard{};
};

inline bool MakeMxfSource(const std::string& path, const MxfSource& m) {
  const std::string d = std::to_string(m.seconds);
  const std::string pattern = !m.pattern.empty() ? m.pattern : "testsrc=d=" + d + ":size=" + m.size + ":rate=" + m.rate;
  return ShellSucceeds("ffmpeg -v error -y -f lavfi -i " + pattern + " -f lavfi -i sine=d=" + d +
                       ":sample_rate=48000 -shortest " + m.video + " -c:a " + m.audio + " " +
                       (m.timecode.empty() ? "" : "-timecode '" + m.timecode + "' ") +
                       (m.standard.empty() ? "" : "-signal_standard " + m.standard + " ") + "-f mxf '" + path + "'");
}

// A scratch folder removed at the end of the test.
struct CScratch {
  std::filesystem::path path;
  CScratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillo-mxf-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~CScratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mxftest
