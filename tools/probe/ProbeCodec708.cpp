// quillo-probe commands of this topic: caption distribution packets and CEA-708 services.
#include "tools/probe/Probe.h"

#include "codec/CCdp.h"
#include "codec/CDtvccDecoder.h"
#include "document/CQuilloDoc.h"
#include "document/CTimecode.h"
#include "platform/TextEncoding.h"
#if QUILLO_HAVE_FFMPEG
#include "tools/probe/A53CaptionReader.h"
#endif

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
  int nHigh = -1;
  for (char ch : text) {
    if (std::isspace(static_cast<unsigned char>(ch))) continue;
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else return false;
    if (nHigh < 0) nHigh = v;
    else {
      out.push_back(static_cast<uint8_t>(nHigh << 4 | v));
      nHigh = -1;
    }
  }
  return nHigh < 0;
}

// The row form shared with decode608: start time code, display mode, vertical and horizontal position and
// the text with line breaks as \n, separated by tabs.
void PrintRow(const CaptionRowOut& row) {
  std::string strText;
  for (char16_t ch : row.m_strText) {
    if (ch == u'\r') strText += "\\n";
    else if (ch == u'\t') strText += ' ';
    else strText += Utf16ToUtf8(std::u16string(1, ch));
  }
  std::printf("%s\t%d\t%s\t%s\t%s\n", CTimecode(row.m_nStartFrame, row.m_nTimeCodeMode).GetText().c_str(),
              row.m_nDisplayMode, CQuilloDoc::FormatVertPosition(row.m_fVertPos).c_str(),
              CQuilloDoc::FormatHorzPosition(row.m_fHorzPos).c_str(), strText.c_str());
}

}  // namespace

// cdp HEX: prints the parse result, frame rate, sequence counter, triplets and services of one packet.
int ProbeCdp(const ProbeArgs& args) {
  if (args.empty()) return ProbeUsage("cdp HEX");
  std::string text;
  for (const std::string& a : args) text += a;
  std::vector<uint8_t> bytes;
  if (!ParseHex(text, bytes)) {
    std::fprintf(stderr, "not a hexadecimal byte string\n");
    return 2;
  }
  CCdp cdp;
  if (!cdp.SetBytes(bytes.data(), bytes.size())) {
    std::fprintf(stderr, "packet longer than %zu bytes\n", CCdp::kMaxBytes);
    return 2;
  }
  const int nCode = cdp.Parse();
  std::printf("code=%d (%s)", nCode, CdpParseResultName(nCode));
  if (CdpCcDataUsable(nCode)) {
    std::printf(" rate=%d seq=%u cc_count=%d triplets=", cdp.GetFrameRateCode(), cdp.m_wSequenceCounter,
                cdp.m_nTriplets);
    for (int i = 0; i < cdp.m_nTriplets; ++i)
      std::printf("%s%02X%02X%02X", i ? "," : "", cdp.m_triplets[i].m_nMarker, cdp.m_triplets[i].m_nData1,
                  cdp.m_triplets[i].m_nData2);
    std::printf(" services=");
    if (!cdp.m_serviceInfo.m_bPresent) std::printf("none");
    for (int i = 0; i < cdp.m_serviceInfo.m_nCount; ++i) {
      const uint8_t* e = cdp.m_serviceInfo.m_entries[i].m_bytes;
      const bool bDigital = (e[4] & 0x80) != 0;
      std::printf("%s%s%d:%c%c%c", i ? "," : "", bDigital ? "S" : "F", bDigital ? (e[4] & 0x3F) : (e[4] & 1) + 1,
                  e[1], e[2], e[3]);
    }
  }
  std::printf("\n");
  return nCode == kCdpOk ? 0 : 1;
}

// decode708 FILE SERVICE: the rows of one CEA-708 service of a video file's A/53 caption data.
int ProbeDecode708(const ProbeArgs& args) {
  if (args.size() != 2) return ProbeUsage("decode708 FILE.ts SERVICE");
  const int nService = std::atoi(args[1].c_str());
  if (nService < 1 || nService > CDtvccDecoder::kServices) {
    std::fprintf(stderr, "service must be 1 to 6\n");
    return 2;
  }
#if !QUILLO_HAVE_FFMPEG
  std::fprintf(stderr, "built without FFmpeg\n");
  return 2;
#else
  A53CaptionData data;
  if (!ReadA53CaptionData(args[0], data)) {
    std::fprintf(stderr, "cannot read video file %s\n", args[0].c_str());
    return 1;
  }
  // Frames of the picture rate counted in the nearest time-code mode; above 31 fps two pictures a frame.
  const double fps = data.m_fFrameRate;
  const int nMode = fps < 24.5 ? TC_MODE_FILM : fps < 25.5 ? TC_MODE_PAL : fps < 29.99 ? TC_MODE_NTSC_DF
                  : fps < 31 ? TC_MODE_NTSC_NDF : fps < 51 ? TC_MODE_PAL : fps < 59.99 ? TC_MODE_NTSC_DF : TC_MODE_NTSC_NDF;
  const int nDiv = fps > 31 ? 2 : 1;
  CCaptionRowCollector rows;
  CDtvccDecoder dec;
  dec.SetSink(&rows);
  dec.SetServiceMask(1u << (nService - 1));
  dec.SetTimeCodeMode(nMode);
  int64_t nLast = 0;
  for (const A53Picture& pic : data.m_pictures) {
    const uint32_t nFrame = static_cast<uint32_t>(pic.m_nFrame / nDiv);
    for (size_t i = 0; i + 2 < pic.m_ccData.size(); i += 3)
      dec.AddTriplet(nFrame, pic.m_ccData[i], pic.m_ccData[i + 1], pic.m_ccData[i + 2]);
    nLast = nFrame;
  }
  dec.Flush(static_cast<uint32_t>(nLast + 1));
  for (const CaptionRowOut& row : rows.m_rows) PrintRow(row);
  return 0;
#endif
}
