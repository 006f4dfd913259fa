// What the text caption-data files share (see CaptionDataText.h).
#include "formats/broadcast/CaptionDataText.h"

#include <algorithm>
#include <ctime>

#include "codec/CCapDecoder.h"
#include "devices/CCaptionControl.h"
#include "devices/ICaptionDataService.h"

// Small independent helpers for caption data kept as text: they cut lines, feed the decoder,
// format times, map an import service to its channel, and pass encoding requests to a caption-data
// service. No state is kept between calls.
void ForEachTextLine(std::string_view all, size_t nMaxLine,
                     const std::function<bool(std::string_view line, bool bCut)>& onLine) {
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = pos;
    while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
    std::string_view line = all.substr(pos, end - pos);
    if (end < all.size() && all[end] == '\r') {
      ++end;
      if (end < all.size() && all[end] == '\n') ++end;
    } else if (end < all.size()) {
      ++end;  // LF
    }
    pos = end;
    if (line.empty()) continue;
    // The excess is dropped, not passed as another line: with a limit of 4, "ABCDEF" arrives as
    // "ABCD" with bCut set.
    const bool bCut = nMaxLine > 0 && line.size() > nMaxLine;
    if (bCut) line = line.substr(0, nMaxLine);
    if (!onLine(line, bCut)) return;
  }
}

void DecodeLineBytes(CCapDecoder& decoder, uint32_t nFrame, const std::vector<uint8_t>& bytes, int nField) {
  // 2500 bytes go out as 1052, 1052 and 396, all with the same frame and field; an empty vector
  // makes no call.
  constexpr size_t kChunk = 1052;
  for (size_t pos = 0; pos < bytes.size(); pos += kChunk)
    decoder.DecodeCaptionFileDataInParts(nFrame, bytes.data() + pos, std::min(kChunk, bytes.size() - pos), nField);
}

std::string FormatLocalTime(int64_t nSeconds, const char* pszFormat) {
  const std::time_t t = static_cast<std::time_t>(nSeconds);
  std::tm local{};
  // Fills the caller's own struct, where localtime would use a shared static one.
  localtime_r(&t, &local);
  char text[128];
  // strftime returns 0 when the text and its terminator exceed the buffer, which gives an empty
  // string.
  const size_t n = std::strftime(text, sizeof text, pszFormat, &local);
  return std::string(text, n);
}

int EncodeCaptionCache(const CQuilloDoc& doc, const CaptionCacheEncodeRequest& request, CCaptionCache& cache,
                       const FormatContext& ctx) {
  CCaptionControl own;
  // The local facade lives for this call only, so it carries nothing over to the next one.
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  return service.EncodeProgramToCache(doc, request, cache, ctx.Reporter());
}

int EncodeCaptionStream(const CQuilloDoc& doc, const CaptionFileEncodeRequest& request, CCapStream& stream,
                        const FormatContext& ctx) {
  CCaptionControl own;
  ICaptionDataService& service = ctx.pCaptionData ? *ctx.pCaptionData : own;
  return service.EncodeProgramToStream(doc, request, stream, ctx.Reporter());
}

uint32_t Cea608ServiceMask(int nService) {
  return nService == 1 ? 2u : nService == 2 ? 4u : nService == 3 ? 8u : 1u;
}

// CC3 and CC4 travel in the second field, hence 1 for services 2 and 3.
int Cea608ServiceField(int nService) { return nService == 2 || nService == 3 ? 1 : 0; }
